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

#include <QIcon>
#include <QModelIndex>
#include <QStringList>

#include <cstdint>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QAbstractItemModel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStandardItemModel;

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
    using TNodeFilter = std::function<bool(const QModelIndex& node)>;

    explicit TSearchInTree(bool leavesOnly = false, QWidget* parent = nullptr);
    ~TSearchInTree() override;

    bool LeavesOnly() const { return m_leavesOnly; }
    void SetNodeFilter(TNodeFilter filter) { m_nodeFilter = std::move(filter); }

    // Shows every node of the structure tree, which must not change while
    // the dialog shows it: texts, node images and node ids (NodeId). The
    // view shows the tree itself through an item model, no copy.
    void SetTree(const model::TTree& tree);
    // The nodes of a pick request: entries in pre-order with their levels.
    // An entry below a level it cannot hang under goes to the deepest one
    // that is open.
    void SetEntries(const std::vector<TTreePickEntry>& entries);
    // A " - Keine - " entry (or the text given) at the top of the entries
    // of SetEntries; it has no id. Invalid over a tree of SetTree.
    QModelIndex AddNoneEntry(const QString& text = QStringLiteral(" - Keine - "));

    // Expands every collapsed ancestor of the node and selects it; nothing
    // for an invalid index.
    void SelectNode(const QModelIndex& node);
    // Selects the node at the absolute position (pre-order from 0), clamped
    // to the last node, 0 for a negative position.
    void SelectPosition(int position);
    // Expands all nodes and shows the dialog modally.
    int Execute();

    // The selected node; invalid when LeavesOnly is set and it has children.
    QModelIndex GetSelectedNode() const;
    // The absolute position of the selected node, -1 for none.
    int GetSelectedPosition() const;
    // The node at the absolute position (pre-order from 0), clamped to the
    // last node; invalid for an empty dialog.
    QModelIndex NodeAt(int position) const;
    // The texts from the top ancestor down to the node, joined by "\".
    static QString NodePath(const QModelIndex& node);
    // The image the view shows for a node: folders open while expanded, as
    // in the structure windows, and leaves the leaf.
    QIcon NodeImage(const QModelIndex& node) const;
    // The id of a tree's node; -1 for entries without one.
    static std::int32_t NodeId(const QModelIndex& node);

    platform::ui::TOwnTreeView* TreeView() const { return m_tree; }

private:
    void TreeViewChange();
    void TreeViewDblClick();
    void Show(QAbstractItemModel* items);
    // Every node in pre-order.
    std::vector<QModelIndex> Nodes() const;

    bool m_leavesOnly = false;
    TNodeFilter m_nodeFilter;
    platform::ui::TOwnTreeView* m_tree = nullptr;
    // What the view shows: the entries of a request, or a tree.
    QStandardItemModel* m_entries = nullptr;
    std::unique_ptr<QAbstractItemModel> m_treeItems;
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
