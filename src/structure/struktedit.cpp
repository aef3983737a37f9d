// The editing commands of a structure tree (strukt.h): subdividing lives in
// strukt.cpp with the other node-making code; deleting, pasting, moving and
// the marks of leaves are here.

#include "shell/settings.h"
#include "shell/watchit.h"
#include "structure/nodeuses.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <utility>
#include <vector>

namespace structure {

using model::TNode;

namespace {

// The subtree of node in pre-order, each with the position of its parent in
// the list (-1 for node itself). Taken before the tree changes under it.
struct TSubtreeNode {
    TNode* node;
    int parent;
};
// Uses an explicit stack instead of recursion. A node is recorded before its children are pushed,
// so a parent's position is smaller than its child's; CopySubtree relies on this to find the
// copied parent. Null gives an empty list.
std::vector<TSubtreeNode> Subtree(TNode* node)
{
    std::vector<TSubtreeNode> nodes;
    if (!node)
        return nodes;
    std::vector<TSubtreeNode> pending{{node, -1}};
    while (!pending.empty()) {
        const TSubtreeNode next = pending.back();
        pending.pop_back();
        // Taken before the push_back, so it is the index this node gets and the one its children
        // name as parent.
        const int position = int(nodes.size());
        nodes.push_back(next);
        // Pushed last to first, so that the first child comes off the stack first. A with children
        // B and C, and D under B, gives A(-1), B(0), D(1), C(0).
        for (int i = next.node->ChildCount() - 1; i >= 0; --i)
            pending.push_back({next.node->GetChild(i), position});
    }
    return nodes;
}

// The tree's sort mode is what TTree::AddNode follows; it is set for one
// insertion and put back, so that loading and the default tree append.
class TSortModeScope {
public:
    TSortModeScope(model::TTree& tree, int mode) : m_tree(tree), m_previous(tree.GetSortMode())
    {
        m_tree.SetSortMode(std::uint8_t(mode));
    }
    ~TSortModeScope() { m_tree.SetSortMode(m_previous); }
    // A copy would put the mode back a second time, when its own scope ends.
    TSortModeScope(const TSortModeScope&) = delete;
    TSortModeScope& operator=(const TSortModeScope&) = delete;

private:
    model::TTree& m_tree;
    std::uint8_t m_previous;
};

} // namespace

// A stored setting outside the known range counts as append, so an odd value never reaches the
// tree as a sort mode.
int TStrukt::InsertMode() const
{
    const int mode = m_model.PropertyObject().GetInsertMode();
    return mode >= shell::kInsertBefore && mode <= shell::kInsertAppend ? mode : shell::kInsertAppend;
}

// A null parent means the root. The row has to be known before the node exists, because the
// announcing signal carries it; InsertPosition and AddNode must therefore run under the same sort
// mode. While m_resetting is set, no signals go out.
TNode* TStrukt::AddTreeNode(TNode* parent, const QString& text, bool owns, TNodeData* data, bool expanded)
{
    TNode* under = parent ? parent : m_tree.GetRoot();
    const int row = m_tree.InsertPosition(under, text);
    if (!m_resetting)
        emit nodesAboutToBeInserted(under, row, row);
    TNode* node = m_tree.AddNode(under, text, owns, data);
    // Set before nodesInserted, so that a view hears of the node in its finished state.
    node->SetExpanded(expanded);
    if (!m_resetting)
        emit nodesInserted(under, row, row);
    return node;
}

// Parent and row are read first, since the node is gone after DeleteNode and the second signal
// still needs both.
void TStrukt::RemoveTreeNode(TNode* node)
{
    TNode* parent = node->GetParent();
    const int row = node->GetIndex();
    if (!m_resetting)
        emit nodesAboutToBeRemoved(parent, row, row);
    m_tree.DeleteNode(node);
    if (!m_resetting)
        emit nodesRemoved(parent, row, row);
}

// Null is accepted, so ClickMark can pass on the result of FindNodeById untested.
void TStrukt::Changed(TNode* node)
{
    if (!m_resetting && node)
        emit nodeChanged(node);
}

void TStrukt::SetNodeExpanded(TNode* node, bool expanded)
{
    // SetExpanded is part of the condition: the state is set either way, and its return value
    // decides whether the views are told.
    if (Holds(node) && node->SetExpanded(expanded) != expanded)
        Changed(node);
}

void TStrukt::NotifyNodeChanged(TNode* node)
{
    if (Holds(node))
        Changed(node);
}

TNode* TStrukt::InsertNode(TNode* parent, const QString& text, TNodeData* data)
{
    // The settings' modes are the general tree's: first, by caption, last.
    static_assert(shell::kInsertBefore == TNode::SortFirst && shell::kInsertSorted == TNode::SortByCaption
                  && shell::kInsertAppend == TNode::SortLast);
    // Must live until AddTreeNode returns, as the row it announces and the insertion itself both
    // depend on the mode.
    const TSortModeScope scope(m_tree, InsertMode());
    return AddTreeNode(parent, text, true, data, false);
}

// Refuses null, nodes of another tree and the root. The editing commands ask this before they
// touch a node.
bool TStrukt::Holds(const TNode* node) const
{
    return node && node->GetTree() == &m_tree && node != m_tree.GetRoot();
}

// Strictly below: a node is not below itself, which is why CanPaste and CanMoveNode compare the
// two nodes separately.
bool TStrukt::IsBelow(const TNode* node, const TNode* ancestor)
{
    if (!node || !ancestor)
        return false;
    for (const TNode* n = node->GetParent(); n; n = n->GetParent())
        if (n == ancestor)
            return true;
    return false;
}

void TStrukt::ResetContents(TNode* node)
{
    if (std::unique_ptr<TInhalt> contents = CreateContents(node))
        contents->Reset();
}

// ------------------------------------------------------------ delete

bool TStrukt::CanDeleteSubtree(const TNode* node) const
{
    if (!Holds(node))
        return false;
    // The cast serves Subtree's signature; nothing is changed here. One group, one node without
    // data or one that may not go refuses the whole subtree, so a deletion never stops halfway for
    // that reason.
    for (const TSubtreeNode& entry : Subtree(const_cast<TNode*>(node))) {
        const TNodeData* data = NodeDataOf(entry.node);
        if (!data || data->IsGroup() || !data->CanDelete())
            return false;
    }
    return true;
}

bool TStrukt::DeleteSubtree(TNode* node)
{
    // Assets held by the subtree would be lost with it (nodeuses.h).
    if (!CanDeleteSubtree(node) || !SubtreeUses(*this, node).isEmpty() || !m_model.Watcher().MayChange())
        return false;
    // The losses are noted as flags and signalled after the change, when the nodes are gone and
    // the tree is consistent again.
    bool pasteSourceGone = false;
    bool marksGone = false;
    m_model.Watcher().Change([&] {
        TNode* parent = node->GetParent();
        const std::vector<TSubtreeNode> nodes = Subtree(node);
        // Children before their parents: a branch gives back what it holds once
        // its leaves have.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            TNode* n = it->node;
            // The paste source and the current node are plain pointers that would dangle after the
            // removal. The current position moves up to the parent, which lies outside the subtree
            // and stays.
            if (n == m_pasteSource) {
                m_pasteSource = nullptr;
                pasteSourceGone = true;
            }
            if (n == m_currentNode)
                m_currentNode = parent;
            // The erase stands left of the || so that it runs for each node. The other way round,
            // the first hit would skip it and leave later ids in the set.
            if (const TNodeData* data = NodeDataOf(n))
                marksGone = m_marks.erase(data->GetId()) > 0 || marksGone;
            if (std::unique_ptr<TInhalt> contents = CreateContents(n))
                contents->Delete();
        }
        RemoveTreeNode(node);
        // A parent that lost its last child is a leaf again: it closes and starts with reset
        // contents.
        if (!parent->HasChildren()) {
            parent->SetExpanded(false);
            ResetContents(parent);
        }
        Changed(parent);
    });
    emit structureChanged();
    if (pasteSourceGone)
        emit pasteSourceChanged();
    if (marksGone)
        emit marksChanged();
    return true;
}

// ------------------------------------------------------------ copy and paste

bool TStrukt::CopyNode(TNode* node)
{
    if (m_kind == StructureKind::KA || !Holds(node) || !m_model.Watcher().MayChange())
        return false;
    // Remembers the node; the duplicating is done by CopySubtree when pasting.
    SetPasteSource(node);
    return true;
}

// The source's own parent is a valid target and gives a copy beside the source. The source itself
// and nodes below it are not.
bool TStrukt::CanPaste(const TNode* source, const TNode* target) const
{
    return m_model.Watcher().IsWriteAllowed() && m_kind != StructureKind::KA && Holds(source) && Holds(target)
           && target != source && !IsBelow(target, source);
}

TNode* TStrukt::PasteNode(TNode* target)
{
    // Without a target the current node takes the copy. If either pointer is null, CanPaste
    // refuses through Holds.
    return PasteFrom(m_pasteSource, target ? target : m_currentNode);
}

TNode* TStrukt::PasteFrom(TNode* source, TNode* target)
{
    if (!CanPaste(source, target) || !SubdivideUses(*this, target).isEmpty())
        return nullptr;
    TNode* copy = nullptr;
    m_model.Watcher().Change([&] {
        // Read before copying, which gives the target a child and would hide that it was a leaf.
        const bool hadChildren = target->HasChildren();
        copy = CopySubtree(source, target);
        // The leaf has become a branch: it opens, loses its mark, since IsMarkable admits leaves
        // alone, and its former contents are reset.
        if (!hadChildren) {
            target->SetExpanded(true);
            if (const TNodeData* data = NodeDataOf(target); data && m_marks.erase(data->GetId()))
                emit marksChanged();
            ResetContents(target);
        }
        Changed(target);
    });
    emit structureChanged();
    return copy;
}

TNode* TStrukt::CopySubtree(TNode* source, TNode* newParent)
{
    if (m_kind == StructureKind::KA || !Holds(source) || !Holds(newParent))
        return nullptr;
    // Complete before the first insertion, so the new nodes are never visited themselves.
    const std::vector<TSubtreeNode> nodes = Subtree(source);
    const TStruktKindInfo& info = KindInfo(m_kind);
    std::vector<TNode*> copies;
    copies.reserve(nodes.size());
    for (const TSubtreeNode& entry : nodes) {
        const TNodeData* sourceData = NodeDataOf(entry.node);
        const QString text = entry.node->GetCaption();
        auto data = std::make_unique<TNodeData>();
        const std::int32_t id = m_nextId.TakeId();
        data->SetId(id);
        // A cost centre's attributes say its kind and apportionment, which
        // its contents take over below.
        if (sourceData)
            data->SetAttributes(sourceData->GetAttributes());
        // The top copy goes in by the user's insertion mode, the nodes below it in list order
        // under the tree's standing mode. As copies runs parallel to nodes, entry.parent is also
        // the index of the copied parent.
        TNode* copy = entry.parent < 0 ? InsertNode(newParent, text, data.release())
                                       : AddNode(copies[std::size_t(entry.parent)], text, std::move(data), false);
        copies.push_back(copy);

        // The new id becomes an element of the dimension before the contents are assigned, because
        // these write cells under that id.
        m_nodeStore->AddElement(m_nodeStore->NewElement(info.dimension, id, text));
        AddNodeElements(id, text);
        std::unique_ptr<TInhalt> from = CreateContents(entry.node);
        if (std::unique_ptr<TInhalt> contents = CreateContents(copy))
            contents->Assign(from.get());
    }
    return copies.empty() ? nullptr : copies.front();
}

TInhalt::TOwnValues TStrukt::LeafOwnValues(TNode* node)
{
    // A branch, a foreign node or one without contents answers with a default value.
    if (!Holds(node) || node->HasChildren())
        return {};
    const std::unique_ptr<TInhalt> contents = CreateContents(node);
    return contents ? contents->OwnValues() : TInhalt::TOwnValues{};
}

// ------------------------------------------------------------ move

bool TStrukt::CanMoveNode(const TNode* node, const TNode* target) const
{
    if (!m_model.Watcher().IsWriteAllowed() || m_kind == StructureKind::KA || !Holds(node) || !Holds(target))
        return false;
    const TNodeData* data = NodeDataOf(node);
    const TNodeData* targetData = NodeDataOf(target);
    // The present parent is refused because nothing would move, and a node below the moved one
    // because the subtree would hang from itself.
    return data && data->CanDrag() && targetData && targetData->CanSubdivide() && target != node
           && target != node->GetParent() && !IsBelow(target, node);
}

TNode* TStrukt::MoveNode(TNode* node, TNode* target)
{
    if (!CanMoveNode(node, target) || !SubdivideUses(*this, target).isEmpty())
        return nullptr;
    m_model.Watcher().Change([&] {
        TNode* oldParent = node->GetParent();
        const bool targetHadChildren = target->HasChildren();
        if (!targetHadChildren)
            target->SetExpanded(true);
        {
            // The block keeps the mode for the announced row and for the move alike, and puts it
            // back before the contents are reset.
            const TSortModeScope scope(m_tree, InsertMode());
            emit nodeAboutToBeMoved(node, target, m_tree.InsertPosition(target, node->GetCaption()));
            m_tree.MoveNode(node, target);
            emit nodeMoved(node);
        }
        if (!targetHadChildren) {
            if (const TNodeData* data = NodeDataOf(target); data && m_marks.erase(data->GetId()))
                emit marksChanged();
            ResetContents(target);
        }
        const TNodeData* oldParentData = NodeDataOf(oldParent);
        // An emptied parent turns into a leaf. A group stays as it is, and the root is left out by
        // Holds.
        if (Holds(oldParent) && !oldParent->HasChildren() && !(oldParentData && oldParentData->IsGroup())) {
            oldParent->SetExpanded(false);
            ResetContents(oldParent);
        }
        Changed(target);
        Changed(oldParent);
    });
    emit structureChanged();
    // The same node, with its id and data, unlike pasting, which takes new ids.
    return node;
}

// ------------------------------------------------------------ marks

bool TStrukt::IsMarkable(const TNode* node)
{
    const TNodeData* data = NodeDataOf(node);
    return data && !node->HasChildren() && !data->IsGroup();
}

bool TStrukt::IsMarked(const TNode* node) const
{
    // Marks are kept by id, not by pointer, so a move does not lose them.
    const TNodeData* data = NodeDataOf(node);
    return data && m_marks.count(data->GetId()) > 0;
}

// With marks {3, 5}, a toggling click on 5 leaves {3}. A plain click on 7 leaves {7}, and a plain
// click on 5, which was marked, leaves none.
void TStrukt::ClickMark(TNode* node, bool toggle)
{
    if (!Holds(node) || !IsMarkable(node))
        return;
    const std::int32_t id = NodeDataOf(node)->GetId();
    // The nodes whose mark changes, for the views.
    std::vector<std::int32_t> changed{id};
    if (toggle) {
        if (!m_marks.erase(id))
            m_marks.insert(id);
    } else {
        const bool wasUnmarked = m_marks.count(id) == 0;
        // Collected before the set is cleared; id itself is in the list already.
        for (const std::int32_t marked : m_marks)
            if (marked != id)
                changed.push_back(marked);
        m_marks.clear();
        if (wasUnmarked)
            m_marks.insert(id);
    }
    // Told after the set is final, so that a view asking IsMarked gets the new state.
    for (const std::int32_t changedId : changed)
        Changed(FindNodeById(changedId));
    emit marksChanged();
}

void TStrukt::ForgetMarks()
{
    // Without marks there is nothing to tell, and no signal goes out.
    if (m_marks.empty())
        return;
    m_marks.clear();
    emit marksChanged();
}

} // namespace structure
