#pragma once
// The window of a structure tree: shows a tree of the model (TStrukt,
// structure/strukt.h) in the tree view StruktTree and keeps the tree's
// method names, which it hands to the tree. The model owns the tree; the
// window only shows it, and other components reach the tree through the
// model.
//
// The view follows the tree: it is built anew whenever the tree is replaced
// (default tree, cleared, loaded), expanding or collapsing a node sets the
// node's expanded flag, and the current item is the tree's CurrentNode. The
// window's place and state are kept in the tree's placement, which the tree
// saves with itself.

#include "structure/strukt.h"

#include <QHash>
#include <QIcon>
#include <QWidget>

#include <memory>

class QTreeWidgetItem;

namespace shell {
class TOwnTreeView;
}

namespace structure {

class TStruktForm : public QWidget {
    Q_OBJECT
public:
    // The window of a tree of the model, which must outlive the window.
    TStruktForm(QWidget* owner, TStrukt& tree);
    ~TStruktForm() override;

    TStrukt& Strukt() { return *m_strukt; }
    StructureKind Kind() const { return m_strukt->Kind(); }
    const QString& FileBase() const { return m_strukt->FileBase(); }
    std::int32_t NextId() const { return m_strukt->GetNextId(); }
    model::TAlea& NodeStore() { return m_strukt->NodeStore(); }
    model::TNode* CurrentNode() const { return m_strukt->CurrentNode(); }
    model::TNode* PasteSource() const { return m_strukt->PasteSource(); }
    shell::TOwnTreeView* StruktTree() const { return m_view; }

    void BuildDefaultTree() { m_strukt->BuildDefaultTree(); }
    void ClearTree() { m_strukt->ClearTree(); }
    model::TNode* FindNodeById(std::int32_t id) const { return m_strukt->FindNodeById(id); }
    void LoadFromProject() { m_strukt->LoadFromProject(); }
    void SaveToProject();
    QString GetArchiveFileName() const { return m_strukt->GetArchiveFileName(); }
    void CalculateTree(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags)
    {
        m_strukt->CalculateTree(calcForm, results, flags);
    }
    void DistributeDirectCosts(calc::TCalcForm* calcForm, calc::TCalcResults* results)
    {
        m_strukt->DistributeDirectCosts(calcForm, results);
    }

    // The view's item of a node, nullptr for none.
    QTreeWidgetItem* ItemOf(const model::TNode* node) const { return m_items.value(node); }
    model::TNode* NodeOf(const QTreeWidgetItem* item) const;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Setup();
    // The view anew from the tree, then the window's place from the tree.
    void ShowTree();
    void ApplyPlacement();
    void KeepPlacement();
    void UpdateImage(QTreeWidgetItem* item);

    TStrukt* m_strukt;
    shell::TOwnTreeView* m_view = nullptr;
    QIcon m_images[3];
    QHash<const model::TNode*, QTreeWidgetItem*> m_items;
    bool m_showing = false;
};

// The three windows, nullptr until CreateStructureForms made them.
extern TStruktForm* KAStruktForm;
extern TStruktForm* KSTStruktForm;
extern TStruktForm* KTStruktForm;

// Makes KAStruktForm, KSTStruktForm and KTStruktForm, in this order, without
// an owner, for the trees of the current model (once, when the main window is
// first shown).
void CreateStructureForms();
// Frees the three windows at the end of the program.
void FreeStructureForms();

} // namespace structure
