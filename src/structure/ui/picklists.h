#pragma once
// The three small modal pickers of the structure and its neighbours:
//
// TfrmListSearch picks one text out of a list (parameters, cost-unit groups,
// lists of the finance and balance windows). It serves SelectFromList
// (references.h) under kListSearchEditorKind.
//
// TSearchInTree "Eintrag auswählen" picks a node out of a copy of a
// structure tree. LeavesOnly (given when it is made) lets only nodes without
// children be chosen; a NodeFilter, when set, decides alone. It serves
// SelectStructureNode (nodepicker.h) under kTreePickEditorKind.
//
// TfrmInhaltData "Auswertungsoptionen" asks whether a node evaluation covers
// the node alone (0) or its whole subtree (1); AskEvaluationScope is the way
// the node dialogs ask it.
//
// RegisterPickLists installs the first two as editors of their requests.

#include "platform/ui/userwin.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QButtonGroup;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

namespace model {
class TNode;
class TTree;
} // namespace model

namespace platform {
class UiServices;
}

namespace platform::ui {
class TOwnTreeView;
}

namespace structure {

struct TTreePickEntry;

// ------------------------------------------------------------ list search

class TfrmListSearch : public platform::ui::TUserWin {
    Q_OBJECT
public:
    explicit TfrmListSearch(QWidget* parent = nullptr);
    ~TfrmListSearch() override;

    // The list takes a copy of the texts; an empty list empties it.
    void SetItems(const QStringList& items);
    // The selected position, -1 for none.
    int GetSelectedIndex() const;
    // The selected text; empty when nothing valid is selected.
    QString GetSelectedText() const;
    // Selects the position (none outside the list).
    void SetSelectedIndex(int index);

private:
    QListWidget* m_items = nullptr;
};

// ------------------------------------------------------------ tree search

class TSearchInTree : public platform::ui::TUserWin {
    Q_OBJECT
public:
    // Answers for a node whether it may be chosen.
    using TNodeFilter = std::function<bool(const QTreeWidgetItem* item)>;

    explicit TSearchInTree(bool leavesOnly = false, QWidget* parent = nullptr);
    ~TSearchInTree() override;

    bool LeavesOnly() const { return m_leavesOnly; }
    void SetNodeFilter(TNodeFilter filter) { m_nodeFilter = std::move(filter); }

    // Empties the dialog's tree and copies every node of the structure tree:
    // texts, node images and node ids (NodeId).
    void SetTree(const model::TTree& tree);
    // The nodes of a pick request: entries in pre-order with their levels.
    // An entry below a level it cannot hang under goes to the deepest one
    // that is open.
    void SetEntries(const std::vector<TTreePickEntry>& entries);
    // A " - Keine - " entry (or the text given) at the top; it has no id.
    QTreeWidgetItem* AddNoneEntry(const QString& text = QStringLiteral(" - Keine - "));

    // Expands every collapsed ancestor of the node and selects it; nothing
    // for nullptr.
    void SelectNode(QTreeWidgetItem* item);
    // Selects the node at the absolute position (pre-order from 0), clamped
    // to the last node, 0 for a negative position.
    void SelectPosition(int position);
    // Expands all nodes and shows the dialog modally.
    int Execute();

    // The selected node; nullptr when LeavesOnly is set and it has children.
    QTreeWidgetItem* GetSelectedNode() const;
    // The absolute position of the selected node, -1 for none.
    int GetSelectedPosition() const;
    // The texts from the top ancestor down to the node, joined by "\".
    static QString NodePath(const QTreeWidgetItem* item);
    // The node id a copied node carries; -1 for entries without one.
    static std::int32_t NodeId(const QTreeWidgetItem* item);

    platform::ui::TOwnTreeView* TreeView() const { return m_tree; }

private:
    void TreeViewChange();
    void TreeViewDblClick();
    QTreeWidgetItem* ItemAt(int position) const;
    void SetImages();

    bool m_leavesOnly = false;
    TNodeFilter m_nodeFilter;
    platform::ui::TOwnTreeView* m_tree = nullptr;
    QPushButton* m_ok = nullptr;
};

// ------------------------------------------------------------ evaluation scope

class TfrmInhaltData : public platform::ui::TUserWin {
    Q_OBJECT
public:
    explicit TfrmInhaltData(QWidget* parent = nullptr);
    ~TfrmInhaltData() override;

    // 0 the node alone, 1 the node and its subtree.
    int GetScope() const;

private:
    QButtonGroup* m_scope = nullptr;
};

// Asks TfrmInhaltData: 0 or 1 after OK, -1 when cancelled.
int AskEvaluationScope(QWidget* parent);

void RegisterPickLists(platform::UiServices& ui);

} // namespace structure
