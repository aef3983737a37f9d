#pragma once
// The window of a structure tree: shows a tree of the model (TStrukt,
// structure/strukt.h) in the tree view StruktTree and keeps the tree's
// method names, which it hands to the tree. The model owns the tree; the
// window only shows it, and other components reach the tree through the
// model.
//
// The view shows the tree through an item model over it (TStruktModel), which
// follows every edit node by node: nothing is copied or built anew, so the
// expanded nodes, current node and selection stay over an edit. Expanding or
// collapsing a node in the view sets the node's expanded flag, the tree's own
// changes of the flag open and close the node in the view, and the current
// item is the tree's CurrentNode. The window's place and state are
// kept in the tree's placement, which the tree saves with itself.
//
// Editing. The popup StruktPopup (right button, or the context-menu key) and
// the menu WorkMenu ("&Bearbeiten", which the main window shows in its menu
// bar while this window is active) run the tree's editing commands on
// CurrentNode; their shortcuts work while the window has the focus. Leaves
// are marked by left clicks (with Ctrl one mark toggles). Nodes are dragged
// within the same tree: a plain drop moves, a drop with Ctrl copies. Every
// command asks the edit permission, through the tree, which refuses while
// the project may not be changed. The states of Undo, Cut, Copy and Paste
// for the main window's tool buttons come with editStateChanged; the main
// window binds its buttons to Cut, Copy and Paste.

#include "structure/strukt.h"

#include <QModelIndex>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;

namespace platform::ui {
class TOwnTreeView;
}

namespace structure {

class TStruktModel;

class TStruktForm : public QWidget {
    Q_OBJECT
public:
    // What the main window's spbUndo, spbCut, spbCopy and spbPaste show.
    struct TEditState {
        bool undo = false;
        bool cut = false;
        bool copy = false;
        bool paste = false;
        bool operator==(const TEditState&) const = default;
    };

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
    platform::ui::TOwnTreeView* StruktTree() const { return m_view; }
    QMenu* StruktPopup() const { return m_popup; }
    // mmuWork: the menu "&Bearbeiten" for the main window's menu bar.
    QMenu* WorkMenu() const { return m_workMenu; }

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

    // The view's model, its index of a node (invalid for none) and the node
    // of an index (nullptr for none).
    TStruktModel* Items() const { return m_items; }
    QModelIndex IndexOf(const model::TNode* node) const;
    model::TNode* NodeOf(const QModelIndex& index) const;

    // --- editing
    // The enabled states of the work menu for the selected node, then
    // UpdateToolButtons. Nothing without a selection.
    void UpdateEditMenu();
    // Emits editStateChanged with the states of meiUndo, meiCut, meiCopy and
    // meiPaste.
    void UpdateToolButtons();
    TEditState EditState() const;
    // The window became the active one: UpdateToolButtons. The main window
    // then binds its tool buttons to Cut, Copy and Paste.
    void FormActivate();
    // The window is no longer active: every tool-button state false. The
    // main window then unbinds its tool buttons.
    void FormDeactivate();

    // "Inhalt...": the contents editor of CurrentNode; on a fixed account
    // branch that may be subdivided, "Unterteilen...".
    void InhaltMenuClick();
    // "Unterteilen...": asks for the name of a new child of CurrentNode.
    // Ctrl held skips the test of the node (not the edit permission).
    void InsMenuClick(bool ctrl);
    void CollapseMenuClick();
    void ExpandMenuClick();
    // "Löschen...": CurrentNode with its subtree after a confirmation.
    void DelMenuClick();
    // Whether dropping the dragged node (CurrentNode) on target is accepted;
    // copy: Ctrl is held.
    bool StruktTreeDragOver(const model::TNode* target, bool copy) const;
    // Drops the dragged node on target: a copy with Ctrl, else a move.
    void StruktTreeDragDrop(model::TNode* target, bool copy);

public slots:
    // "Ausschneiden", "Kopieren" (both remember the selected node) and
    // "Einfügen" (a copy of it below the selection).
    void Cut();
    void Copy();
    void Paste();

signals:
    void editStateChanged(bool undo, bool cut, bool copy, bool paste);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Setup();
    void SetupMenus();
    // The expanded nodes, root lines and current node of a replaced tree,
    // then the window's place from the tree.
    void ShowTree();
    // Opens and closes the node at the index and its subtree in the view as
    // their expanded flags say.
    void ShowExpanded(const QModelIndex& index);
    void ShowRootLines();
    // Makes the tree's CurrentNode the view's current item and shows it.
    void ShowCurrent();
    void ApplyPlacement();
    void KeepPlacement();
    // The node of the view's current item, or nullptr.
    model::TNode* SelectedNode() const;
    // StruktTreeMouseDown; true when the press is used up.
    bool StruktTreeMouseDown(Qt::MouseButton button, const QPoint& position, Qt::KeyboardModifiers modifiers);
    // The popup's entries for the node; its title the node's text.
    void PreparePopup(model::TNode* node);
    // The node a drop at the position of the viewport lands on.
    model::TNode* NodeAt(const QPoint& position) const;
    void SetExpanded(model::TNode* node, bool expanded);

    TStrukt* m_strukt;
    TStruktModel* m_items = nullptr;
    platform::ui::TOwnTreeView* m_view = nullptr;
    bool m_showing = false;

    QMenu* m_popup = nullptr;
    QAction* m_titelMenu = nullptr;
    QAction* m_inhaltMenu = nullptr;
    QAction* m_insMenu = nullptr;
    QAction* m_collapseMenu = nullptr;
    QAction* m_expandMenu = nullptr;
    QAction* m_delMenu = nullptr;

    QMenu* m_workMenu = nullptr;
    QAction* m_meiUndo = nullptr;
    QAction* m_meiCut = nullptr;
    QAction* m_meiCopy = nullptr;
    QAction* m_meiPaste = nullptr;
    QAction* m_meiDelete = nullptr;
    QAction* m_meiInhalt = nullptr;
    QAction* m_meiInsert = nullptr;
    QAction* m_meiCollapse = nullptr;
    QAction* m_meiExpand = nullptr;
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
