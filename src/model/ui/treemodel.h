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

#include <QAbstractItemModel>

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

private:
    QModelIndex ParentIndex(TNode* parent) const;
    void NodeChanged(TNode* node);

    const TTree& m_tree;
};

} // namespace model
