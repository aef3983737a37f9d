#pragma once
// An item model over a general tree (model/tree.h): one column, one row per
// node, the nodes themselves behind the indexes (no copy). The tree's hidden
// root is the model's invisible root, so its children are the top rows.
//
// A tree that changes tells the model through a model::TTreeNotifier (the
// structure trees are one); the model passes each change on to its views as
// the matching begin/end pair, so that a view keeps its expanded rows,
// current row and selection over every edit. A tree without a notifier must
// not change while the model shows it.
//
// What a node shows beyond its caption (an image, a check mark) and how a
// caption typed in the view is taken, a subclass says in NodeData, NodeFlags
// and RenameNode.
//
// A subclass may show rows of its own among the nodes (the asset groups of a
// cost centre, a clip-board row at the top): extra rows under a node, or
// under nullptr for the top, ahead of the node's children. The model counts
// them, so that it can tell its views of every change: the subclass changes
// them only through InsertExtraRows, RemoveExtraRows (its own data changing
// in the change they run, between their begin and end) and
// ExtraRowsChanged, and answers for them in ExtraData, ExtraFlags and
// SetExtraData. Extra rows
// have no children. A node that leaves the tree takes its extra rows along;
// a reset of the tree drops those under nodes (the top ones stay).

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace model {

class TNode;
class TTree;
class TTreeNotifier;

class TTreeItemModel : public QAbstractItemModel {
    Q_OBJECT
public:
    TTreeItemModel(const TTree& tree, TTreeNotifier* notifier, QObject* parent = nullptr);
    ~TTreeItemModel() override;

    const TTree& Tree() const { return m_tree; }
    // The node behind an index; nullptr for an invalid one.
    TNode* NodeOf(const QModelIndex& index) const;
    // The index of a node of the tree; invalid for nullptr and the hidden root.
    QModelIndex IndexOf(const TNode* node) const;

    // The extra rows under a node (nullptr or the hidden root: the top).
    int ExtraRowCount(const TNode* parent) const;
    QModelIndex ExtraIndex(const TNode* parent, int row) const;
    // Whether the index is an extra row; if so, parent (nullptr for the top)
    // and row say which.
    bool IsExtraRow(const QModelIndex& index, const TNode** parent = nullptr, int* row = nullptr) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

protected:
    // Display and edit show the caption; other roles answer nothing here.
    virtual QVariant NodeData(const TNode& node, int role) const;
    // Enabled, selectable, draggable and a drop target; editable only
    // where RenameNode may take a caption.
    virtual Qt::ItemFlags NodeFlags(const TNode& node) const;
    // Whether captions typed in a view are taken at all.
    virtual bool CanRename(const TNode&) const { return false; }
    // Takes a caption typed in a view; false leaves the node as it was.
    virtual bool RenameNode(TNode&, const QString&) { return false; }

    // Extra rows first..first+count-1 under parent come / go; change brings
    // the subclass's data to the new rows while the views wait for them.
    void InsertExtraRows(const TNode* parent, int first, int count, const std::function<void()>& change = {});
    void RemoveExtraRows(const TNode* parent, int first, int count, const std::function<void()>& change = {});
    // What extra rows first..last under parent show changed.
    void ExtraRowsChanged(const TNode* parent, int first, int last);
    virtual QVariant ExtraData(const TNode* /*parent*/, int /*row*/, int /*role*/) const { return {}; }
    // Enabled and selectable.
    virtual Qt::ItemFlags ExtraFlags(const TNode* parent, int row) const;
    // A value typed in a view for an extra row; false leaves it as it was.
    virtual bool SetExtraData(const TNode* /*parent*/, int /*row*/, const QVariant& /*value*/) { return false; }

private:
    // The extra rows under one node; its address is the internal pointer
    // of their indexes.
    struct TExtraRows {
        const TNode* parent = nullptr; // nullptr: the top
        int count = 0;
    };

    QModelIndex ParentIndex(TNode* parent) const;
    void NodeChanged(TNode* node);
    const TExtraRows* ExtrasOf(const TNode* parent) const;
    TExtraRows& ExtrasFor(const TNode* parent);
    const TExtraRows* ExtrasAt(const QModelIndex& index) const;
    int Offset(const TNode* parent) const;
    void CollectExtras(const TNode* node, std::vector<const TNode*>& into) const;

    const TTree& m_tree;
    TExtraRows m_topExtras;
    std::unordered_map<const TNode*, std::unique_ptr<TExtraRows>> m_extras;
    std::unordered_set<const void*> m_extraBlocks;
    // Nodes whose extra rows go with the removal under way.
    std::vector<const TNode*> m_leaving;
};

} // namespace model
