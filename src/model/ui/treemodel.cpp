#include "model/ui/treemodel.h"

#include "model/tree.h"
#include "model/treenotifier.h"

namespace model {

TTreeItemModel::TTreeItemModel(const TTree& tree, TTreeNotifier* notifier, QObject* parent)
    : QAbstractItemModel(parent), m_tree(tree)
{
    if (!notifier)
        return;
    connect(notifier, &TTreeNotifier::nodesAboutToBeInserted, this, [this](TNode* parent, int first, int last) {
        beginInsertRows(ParentIndex(parent), first, last);
    });
    connect(notifier, &TTreeNotifier::nodesInserted, this, [this] { endInsertRows(); });
    connect(notifier, &TTreeNotifier::nodesAboutToBeRemoved, this, [this](TNode* parent, int first, int last) {
        beginRemoveRows(ParentIndex(parent), first, last);
    });
    connect(notifier, &TTreeNotifier::nodesRemoved, this, [this] { endRemoveRows(); });
    connect(notifier, &TTreeNotifier::nodeAboutToBeMoved, this, [this](TNode* node, TNode* newParent, int newRow) {
        const QModelIndex from = ParentIndex(node->GetParent());
        beginMoveRows(from, node->GetIndex(), node->GetIndex(), ParentIndex(newParent), newRow);
    });
    connect(notifier, &TTreeNotifier::nodeMoved, this, [this] { endMoveRows(); });
    connect(notifier, &TTreeNotifier::nodeChanged, this, &TTreeItemModel::NodeChanged);
    connect(notifier, &TTreeNotifier::treeAboutToBeReset, this, [this] { beginResetModel(); });
    connect(notifier, &TTreeNotifier::treeReset, this, [this] { endResetModel(); });
}

TTreeItemModel::~TTreeItemModel() = default;

TNode* TTreeItemModel::NodeOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<TNode*>(index.internalPointer());
}

QModelIndex TTreeItemModel::IndexOf(const TNode* node) const
{
    if (!node || node == m_tree.GetRoot() || node->GetTree() != &m_tree)
        return {};
    return createIndex(node->GetIndex(), 0, const_cast<TNode*>(node));
}

QModelIndex TTreeItemModel::ParentIndex(TNode* parent) const
{
    return IndexOf(parent);
}

QModelIndex TTreeItemModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const TNode* under = parent.isValid() ? NodeOf(parent) : m_tree.GetRoot();
    if (!under)
        return {};
    TNode* child = under->GetChild(row);
    return child ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex TTreeItemModel::parent(const QModelIndex& index) const
{
    const TNode* node = NodeOf(index);
    return node ? IndexOf(node->GetParent()) : QModelIndex();
}

int TTreeItemModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const TNode* node = parent.isValid() ? NodeOf(parent) : m_tree.GetRoot();
    return node ? node->ChildCount() : 0;
}

int TTreeItemModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TTreeItemModel::data(const QModelIndex& index, int role) const
{
    const TNode* node = NodeOf(index);
    return node ? NodeData(*node, role) : QVariant();
}

QVariant TTreeItemModel::NodeData(const TNode& node, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return node.GetCaption();
    return {};
}

Qt::ItemFlags TTreeItemModel::flags(const QModelIndex& index) const
{
    const TNode* node = NodeOf(index);
    return node ? NodeFlags(*node) : Qt::ItemFlags();
}

Qt::ItemFlags TTreeItemModel::NodeFlags(const TNode& node) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (CanRename(node))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TTreeItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TNode* node = NodeOf(index);
    if (!node || role != Qt::EditRole || !CanRename(*node))
        return false;
    // A notifier tells of the new caption; without one the model does.
    const QString before = node->GetCaption();
    if (!RenameNode(*node, value.toString()))
        return false;
    if (node->GetCaption() != before)
        emit dataChanged(index, index);
    return true;
}

Qt::DropActions TTreeItemModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions TTreeItemModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

void TTreeItemModel::NodeChanged(TNode* node)
{
    const QModelIndex index = IndexOf(node);
    if (index.isValid())
        emit dataChanged(index, index);
}

} // namespace model
