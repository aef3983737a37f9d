/*
 * Shows a tree as a one-column Qt model in which a parent's extra rows come before its child
 * nodes. The internal pointer of an index is either a TNode or a TExtraRows block, and
 * m_extraBlocks, the set of block addresses, tells which; code that reads an index goes through
 * NodeOf or ExtrasAt for that reason. A node's row is its place among its siblings plus Offset of
 * its parent. The notifier's signals before and after a change become Qt's begin and end calls,
 * and the extra-row bookkeeping is kept in step between them.
 */
#include "model/ui/treemodel.h"

#include "model/tree.h"
#include "model/treenotifier.h"

namespace model {

TTreeItemModel::TTreeItemModel(const TTree& tree, TTreeNotifier* notifier, QObject* parent)
    : QAbstractItemModel(parent), m_tree(tree)
{
    // The top block is a member outside m_extras. Removal and reset go through m_extras only, so
    // this entry stays for the model's life.
    m_extraBlocks.insert(&m_topExtras);
    if (!notifier)
        return;
    // The nodes' rows follow their parent's extra rows.
    connect(notifier, &TTreeNotifier::nodesAboutToBeInserted, this, [this](TNode* parent, int first, int last) {
        // With two extra rows under the parent, nodes 0 to 1 are announced as rows 2 to 3.
        const int offset = Offset(parent);
        beginInsertRows(ParentIndex(parent), first + offset, last + offset);
    });
    connect(notifier, &TTreeNotifier::nodesInserted, this, [this] { endInsertRows(); });
    connect(notifier, &TTreeNotifier::nodesAboutToBeRemoved, this, [this](TNode* parent, int first, int last) {
        const TNode* under = parent ? parent : m_tree.GetRoot();
        // Collected while the nodes still hang in the tree, since their subtrees must be walked.
        // The blocks stay until the removal is over, because views may still hold indexes into
        // them.
        for (int row = first; row <= last; ++row)
            CollectExtras(under->GetChild(row), m_leaving);
        const int offset = Offset(parent);
        beginRemoveRows(ParentIndex(parent), first + offset, last + offset);
    });
    connect(notifier, &TTreeNotifier::nodesRemoved, this, [this] {
        endRemoveRows();
        // The nodes may be gone by now, so their pointers serve only as map keys and are not
        // followed. A block left behind would pass to a new node created at the same address. Its
        // address leaves m_extraBlocks before the block is freed, or a node placed there later
        // would be taken for an extra row.
        for (const TNode* node : m_leaving)
            if (const auto found = m_extras.find(node); found != m_extras.end()) {
                m_extraBlocks.erase(found->second.get());
                m_extras.erase(found);
            }
        m_leaving.clear();
    });
    connect(notifier, &TTreeNotifier::nodeAboutToBeMoved, this, [this](TNode* node, TNode* newParent, int newRow) {
        const QModelIndex from = ParentIndex(node->GetParent());
        const int row = node->GetIndex() + Offset(node->GetParent());
        // newRow gets only the offset added, so it has to be counted as Qt counts a destination:
        // the row to land in front of, with the node still in its old place. Moving child 0 behind
        // child 1 of the same parent takes 2. The node's own extra rows need no work, as they are
        // keyed by the node.
        beginMoveRows(from, row, row, ParentIndex(newParent), newRow + Offset(newParent));
    });
    connect(notifier, &TTreeNotifier::nodeMoved, this, [this] { endMoveRows(); });
    connect(notifier, &TTreeNotifier::nodeChanged, this, &TTreeItemModel::NodeChanged);
    connect(notifier, &TTreeNotifier::treeAboutToBeReset, this, [this] { beginResetModel(); });
    connect(notifier, &TTreeNotifier::treeReset, this, [this] {
        // The addresses go first, while the blocks still exist, and both go before endResetModel,
        // after which views ask for the row counts again.
        for (const auto& [node, extras] : m_extras)
            m_extraBlocks.erase(extras.get());
        m_extras.clear();
        endResetModel();
    });
}

TTreeItemModel::~TTreeItemModel() = default;

TNode* TTreeItemModel::NodeOf(const QModelIndex& index) const
{
    // An extra row's pointer leads to a TExtraRows, so it must be ruled out before the cast to
    // TNode.
    if (!index.isValid() || index.model() != this || m_extraBlocks.count(index.internalPointer()))
        return nullptr;
    return static_cast<TNode*>(index.internalPointer());
}

QModelIndex TTreeItemModel::IndexOf(const TNode* node) const
{
    // A node of another tree gets an invalid index too, as its row would mean nothing here.
    if (!node || node == m_tree.GetRoot() || node->GetTree() != &m_tree)
        return {};
    return createIndex(node->GetIndex() + Offset(node->GetParent()), 0, const_cast<TNode*>(node));
}

QModelIndex TTreeItemModel::ParentIndex(TNode* parent) const
{
    return IndexOf(parent);
}

// Looks up without creating: a node that has had no extra rows gives nullptr and gets no entry in
// m_extras.
const TTreeItemModel::TExtraRows* TTreeItemModel::ExtrasOf(const TNode* parent) const
{
    if (!parent || parent == m_tree.GetRoot())
        return &m_topExtras;
    const auto found = m_extras.find(parent);
    return found == m_extras.end() ? nullptr : found->second.get();
}

TTreeItemModel::TExtraRows& TTreeItemModel::ExtrasFor(const TNode* parent)
{
    if (!parent || parent == m_tree.GetRoot())
        return m_topExtras;
    // operator[] makes an empty entry for a new node, filled just below. The block's address is
    // entered in m_extraBlocks at once, before any index can carry it.
    std::unique_ptr<TExtraRows>& extras = m_extras[parent];
    if (!extras) {
        extras = std::make_unique<TExtraRows>();
        extras->parent = parent;
        m_extraBlocks.insert(extras.get());
    }
    return *extras;
}

const TTreeItemModel::TExtraRows* TTreeItemModel::ExtrasAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || !m_extraBlocks.count(index.internalPointer()))
        return nullptr;
    return static_cast<const TExtraRows*>(index.internalPointer());
}

int TTreeItemModel::Offset(const TNode* parent) const
{
    const TExtraRows* extras = ExtrasOf(parent);
    return extras ? extras->count : 0;
}

// Goes through the whole subtree, the node itself included, because removing a node takes its
// descendants' extra rows along.
void TTreeItemModel::CollectExtras(const TNode* node, std::vector<const TNode*>& into) const
{
    if (!node)
        return;
    if (m_extras.count(node))
        into.push_back(node);
    for (const TNode* child = node->GetFirstChild(); child; child = node->GetNextChild(child))
        CollectExtras(child, into);
}

int TTreeItemModel::ExtraRowCount(const TNode* parent) const
{
    return Offset(parent);
}

QModelIndex TTreeItemModel::ExtraIndex(const TNode* parent, int row) const
{
    const TExtraRows* extras = ExtrasOf(parent);
    if (!extras || row < 0 || row >= extras->count)
        return {};
    return createIndex(row, 0, const_cast<TExtraRows*>(extras));
}

bool TTreeItemModel::IsExtraRow(const QModelIndex& index, const TNode** parent, int* row) const
{
    const TExtraRows* extras = ExtrasAt(index);
    if (!extras)
        return false;
    if (parent)
        *parent = extras->parent;
    if (row)
        *row = index.row();
    return true;
}

void TTreeItemModel::InsertExtraRows(const TNode* parent, int first, int count, const std::function<void()>& change)
{
    TExtraRows& extras = ExtrasFor(parent);
    // first may equal the present count, which appends. A call out of range returns without
    // running change, so the subclass must not count on its data having been altered.
    if (count <= 0 || first < 0 || first > extras.count)
        return;
    beginInsertRows(IndexOf(extras.parent), first, first + count - 1);
    if (change)
        change();
    // Raised after change and before endInsertRows, when views read the new row count. Inserting 3
    // rows at 2 into a block of 2 announces rows 2 to 4, makes the count 5 and moves the child
    // nodes down by 3.
    extras.count += count;
    endInsertRows();
}

void TTreeItemModel::RemoveExtraRows(const TNode* parent, int first, int count, const std::function<void()>& change)
{
    const TExtraRows* found = ExtrasOf(parent);
    // Tested on the ExtrasOf result, so that a refused call creates no block. Here too change is
    // then not run.
    if (!found || count <= 0 || first < 0 || first + count > found->count)
        return;
    TExtraRows& extras = ExtrasFor(parent);
    beginRemoveRows(IndexOf(extras.parent), first, first + count - 1);
    if (change)
        change();
    // A block that drops to 0 rows stays registered for reuse until its node leaves the tree or
    // the tree is reset.
    extras.count -= count;
    endRemoveRows();
}

void TTreeItemModel::ExtraRowsChanged(const TNode* parent, int first, int last)
{
    const QModelIndex from = ExtraIndex(parent, first);
    const QModelIndex to = ExtraIndex(parent, last);
    // If either end lies outside the extra rows, nothing is emitted, not even for the part that is
    // inside.
    if (from.isValid() && to.isValid())
        emit dataChanged(from, to);
}

Qt::ItemFlags TTreeItemModel::ExtraFlags(const TNode*, int) const
{
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QModelIndex TTreeItemModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || ExtrasAt(parent))
        return {};
    const TNode* under = parent.isValid() ? NodeOf(parent) : m_tree.GetRoot();
    if (!under)
        return {};
    const int offset = Offset(under);
    if (row < offset)
        return ExtraIndex(under, row);
    // Takes the extra rows off again: under a parent with two of them, row 3 is child 1.
    TNode* child = under->GetChild(row - offset);
    return child ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex TTreeItemModel::parent(const QModelIndex& index) const
{
    if (const TExtraRows* extras = ExtrasAt(index))
        return IndexOf(extras->parent);
    const TNode* node = NodeOf(index);
    // For a top node the parent is the hidden root, which IndexOf turns into the invalid index
    // that Qt expects there.
    return node ? IndexOf(node->GetParent()) : QModelIndex();
}

int TTreeItemModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children. The invalid index that stands for the root
    // has column -1 and passes.
    if (parent.column() > 0 || ExtrasAt(parent))
        return 0;
    const TNode* node = parent.isValid() ? NodeOf(parent) : m_tree.GetRoot();
    return node ? Offset(node) + node->ChildCount() : 0;
}

int TTreeItemModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TTreeItemModel::data(const QModelIndex& index, int role) const
{
    if (const TExtraRows* extras = ExtrasAt(index))
        return ExtraData(extras->parent, index.row(), role);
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
    if (const TExtraRows* extras = ExtrasAt(index))
        return ExtraFlags(extras->parent, index.row());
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
    if (const TExtraRows* extras = ExtrasAt(index)) {
        // The tests run in this order, so SetExtraData is not called for a row whose flags do not
        // allow editing.
        if (role != Qt::EditRole || !(ExtraFlags(extras->parent, index.row()) & Qt::ItemIsEditable)
            || !SetExtraData(extras->parent, index.row(), value))
            return false;
        emit dataChanged(index, index);
        return true;
    }
    TNode* node = NodeOf(index);
    if (!node || role != Qt::EditRole || !CanRename(*node))
        return false;
    // A notifier tells of the new caption; without one the model does.
    const QString before = node->GetCaption();
    if (!RenameNode(*node, value.toString()))
        return false;
    // A rename that is taken but leaves the same caption still answers true, with no signal from
    // here.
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
    // The hidden root has no index, so a change to it is not passed on to views.
    if (index.isValid())
        emit dataChanged(index, index);
}

} // namespace model
