/*
 * Builds, edits, stores and walks an ordered tree in which each parent holds its children by
 * unique_ptr and each child knows its parent, its position and, through a shared anchor, its tree.
 * Adding, moving and deleting follow one pattern: change the child list, renew m_index of the
 * siblings behind the spot, report StructureChanged, then decide whether the pre-order numbers
 * still hold. Stale numbers are counted again only when GetNumber, FindNode or SaveToFile needs
 * them. Walks use an explicit stack or a loop instead of recursion, so depth costs heap and not
 * call stack.
 */
#include "model/tree.h"

#include "platform/binarystream.h"
#include "platform/codepage.h"
#include "platform/errors.h"

#include <algorithm>
#include <utility>

namespace model {

namespace {

constexpr int kCaptionMax = 255;
// Serves both as the size given to the short-string calls and as the caption's share of
// kMinNodeBytes, which comes to 272. Reading and writing must use the same value.
constexpr int kCaptionBlock = 256;
// A node record without its object, plus its own child count.
constexpr qint64 kMinNodeBytes = 1 + 1 + 4 + 1 + kCaptionBlock + 4 + 1 + 4;

// Strictly greater, so InsertPosition steps past equal captions and a duplicate lands behind those
// already there.
bool CaptionGreater(const QByteArray& a, const QByteArray& b)
{
    // Byte-wise: QByteArray compares as unsigned bytes.
    return a > b;
}

} // namespace

// ---------------------------------------------------------------- TNodeObject

TNodeObject::TNodeObject(platform::BinaryReader&) {}

TNodeObject::~TNodeObject() = default;

// TTree::Clone stores whatever this returns, so a descendant that does not override it turns into
// a plain TNodeObject in the copied tree.
std::unique_ptr<TNodeObject> TNodeObject::Clone() const
{
    return std::make_unique<TNodeObject>();
}

// The file holds no length for an object. A descendant must write exactly the bytes its file
// constructor reads, because the child count follows directly.
void TNodeObject::SaveToFile(platform::BinaryWriter&) const {}

// ---------------------------------------------------------------- TNode

TNode::TNode(TTree* tree) : m_anchor(tree->m_anchor.get()) {}

TNode::~TNode()
{
    if (OwnsObject())
        delete m_data;
    // Freed without recursion, so that a deep tree read from a file cannot
    // exhaust the stack.
    std::vector<std::unique_ptr<TNode>> pending = std::move(m_children);
    // Each node hands its children to the list before it dies, so the destructor that runs for it
    // finds none and the nesting stays one level deep.
    while (!pending.empty()) {
        std::unique_ptr<TNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->m_children)
            pending.push_back(std::move(child));
        // The moved-from pointers are null but still in the vector. Left there, the node's own
        // destructor would put them on its list and dereference them.
        node->m_children.clear();
    }
}

void TNode::StoreFlags(std::uint8_t flags)
{
    // The XOR leaves only the bits that differ: 0x03 to 0x02 gives 0x01 and counts as a structure
    // change, 0x03 to 0x01 gives 0x02 and does not.
    if (((m_flags ^ flags) & FlagExpanded) && GetTree())
        GetTree()->StructureChanged();
    m_flags = flags;
}

void TNode::SetFlags(std::uint8_t flags)
{
    StoreFlags(flags);
}

bool TNode::SetExpanded(bool flag)
{
    const bool old = GetExpanded();
    StoreFlags(flag ? (m_flags | FlagExpanded) : (m_flags & ~FlagExpanded));
    return old;
}

bool TNode::SetOwnsObject(bool flag)
{
    const bool old = OwnsObject();
    // Written directly, since ownership does not affect which nodes are visible. Once the flag is
    // cleared, the destructor leaves the data alone and someone else must free it.
    m_flags = flag ? (m_flags | FlagOwnsObject) : (m_flags & ~FlagOwnsObject);
    return old;
}

bool TNode::SetSavedExpanded(bool flag)
{
    const bool old = GetSavedExpanded();
    m_flags = flag ? (m_flags | FlagSavedExpanded) : (m_flags & ~FlagSavedExpanded);
    return old;
}

TNode* TNode::GetChild(int position) const
{
    // Callers rely on nullptr here: GetLastChild passes -1 for a node without children, and
    // GetNextChild and GetNextVisible pass one past the last position.
    if (position < 0 || position >= ChildCount())
        return nullptr;
    return m_children[position].get();
}

TNode* TNode::GetFirstChild() const { return GetChild(0); }

TNode* TNode::GetLastChild() const { return GetChild(ChildCount() - 1); }

TNode* TNode::GetNextChild(const TNode* child) const
{
    if (!child)
        return GetFirstChild();
    if (child->m_parent != this)
        return nullptr;
    return GetChild(child->m_index + 1);
}

void TNode::CopyFrom(const TNode* node)
{
    if (!node)
        return;
    // The owns bit comes along and then applies to this node's own data pointer, which is not
    // copied.
    StoreFlags(node->m_flags);
    m_sortMode = node->m_sortMode;
    m_caption = node->m_caption;
    m_tag = node->m_tag;
}

void TNode::Delete()
{
    // DeleteNode frees this very object, so no member may be touched after the call. A caller's
    // pointer to the node is dead as well.
    if (TTree* tree = GetTree())
        tree->DeleteNode(this);
}

// Goes down one level per round with a binary search among the siblings, which needs their numbers
// to ascend. With siblings 1, 4 and 6, a search for 5 finds 6 as the first greater one, steps back
// to 4 and goes on among its children.
TNode* TNode::FindNode(std::int32_t number) const
{
    if (TTree* tree = GetTree())
        tree->NumberIfStale();
    const TNode* node = this;
    for (;;) {
        if (node->m_number == number)
            return const_cast<TNode*>(node);
        const auto& kids = node->m_children;
        // The last child whose number is not greater than the one sought.
        auto it = std::upper_bound(kids.begin(), kids.end(), number,
                                   [](std::int32_t n, const std::unique_ptr<TNode>& c) {
                                       return n < c->m_number;
                                   });
        // Either there are no children or the first one already has a greater number, so the
        // number is not in this subtree.
        if (it == kids.begin())
            return nullptr;
        node = std::prev(it)->get();
    }
}

// The node keeps its position even in a tree sorted by caption; only AddNode and MoveNode ask
// InsertPosition.
void TNode::SetCaption(const QString& caption)
{
    // Most captions are short: they are shared as they are.
    m_caption = caption.size() > kCaptionMax ? caption.left(kCaptionMax) : caption;
}

// ---------------------------------------------------------------- TTree

TTree::TTree() : m_anchor(std::make_unique<TTreeAnchor>(TTreeAnchor{this})), m_root(new TNode(this))
{
    // GetNextVisible moves on to a sibling only below an expanded parent, so a collapsed root
    // would end the visible list after the first top-level node and what shows below it.
    m_root->m_flags = TNode::FlagExpanded;
    // The root's sort mode is the mode of the whole tree, see GetSortMode.
    m_root->m_sortMode = TNode::SortLast;
    // Levels are 8 bits wide and a child gets its parent's level plus one, so 255 + 1 wraps to 0
    // and top-level nodes have level 0.
    m_root->m_level = 255;
}

TTree::~TTree() = default;

// Calls f on a node before its children. f may change flags or numbers but must not add, move or
// remove nodes, since the stack remembers positions in the child lists.
template <class F>
void TTree::ForEachNode(F&& f) const
{
    std::vector<std::pair<TNode*, int>> stack{{m_root.get(), 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next >= node->ChildCount()) {
            stack.pop_back();
            continue;
        }
        // The position advances before the emplace_back below, which may move the stack's storage
        // and leave node and next dangling.
        TNode* child = node->m_children[next++].get();
        f(child);
        stack.emplace_back(child, 0);
    }
}

std::unique_ptr<TTree> TTree::CreateFromFile(platform::BinaryReader& file)
{
    auto tree = std::make_unique<TTree>();
    tree->ReadFromFile(file);
    return tree;
}

// Appends at the end whatever the sort mode says, so the order of the file or of the cloned tree
// is kept. The callers look after m_count and the numbers themselves.
TNode* TTree::AppendRead(TNode* parent, std::unique_ptr<TNode> node)
{
    node->m_parent = parent;
    node->m_anchor = m_anchor.get();
    node->m_index = parent->ChildCount();
    parent->m_children.push_back(std::move(node));
    StructureChanged();
    return parent->m_children.back().get();
}

void TTree::ReadFromFile(platform::BinaryReader& file)
{
    m_root->m_children.clear();
    m_count = 0;
    StructureChanged();
    // The stored numbers stay, also those of a file that ends early. When
    // they are the pre-order count, the tree knows it.
    m_numbers = Numbers::AsRead;
    bool preOrder = true;
    file.ReadI32(); // the stored count; the nodes actually read are counted instead
    const TNodeObjectClass objectClass = NodeObjectClass();

    // Frames of (node, children still to read).
    std::vector<std::pair<TNode*, std::int32_t>> stack;
    // The limit is the number of smallest records that the remaining bytes can hold: 2720 bytes
    // left allow 10. It is capped at INT32_MAX before it is narrowed to 32 bits.
    stack.emplace_back(m_root.get(), file.ReadCount(std::int32_t(
                                         qMin<qint64>(file.Remaining() / kMinNodeBytes, INT32_MAX))));
    while (!stack.empty()) {
        auto& [parent, left] = stack.back();
        if (left == 0) {
            stack.pop_back();
            continue;
        }
        // Counted down before the new frame is pushed, because the push may invalidate both
        // references into the stack.
        --left;
        TNode* const into = parent;
        auto node = std::unique_ptr<TNode>(new TNode(this));
        node->m_flags = file.ReadU8();
        node->m_sortMode = file.ReadU8();
        node->m_number = file.ReadI32();
        node->m_level = file.ReadU8();
        node->m_caption = file.ReadShortString(kCaptionBlock);
        node->m_tag = file.ReadI32();
        if (file.ReadU8() == 1) {
            std::unique_ptr<TNodeObject> object = objectClass(file);
            node->m_data = object.release();
            // Set whatever the stored flags say, because the node has just taken over the object
            // and must free it.
            node->m_flags |= TNode::FlagOwnsObject;
        } else {
            // Without an object nothing can be owned; a stray owns bit stays
            // as stored but refers to no data.
            node->m_data = nullptr;
        }
        TNode* added = AppendRead(into, std::move(node));
        ++m_count;
        // Holds only while the nodes carry 1, 2, 3 and so on in reading order; a single deviation
        // leaves the tree at AsRead.
        preOrder = preOrder && added->m_number == m_count;
        const std::int32_t children = file.ReadCount(
            std::int32_t(qMin<qint64>(file.Remaining() / kMinNodeBytes, INT32_MAX)));
        stack.emplace_back(added, children);
    }
    if (preOrder)
        m_numbers = Numbers::PreOrder;
}

void TTree::SaveToFile(platform::BinaryWriter& file) const
{
    // Only stale numbers are counted again. Numbers kept from a file go back out as they were
    // read.
    NumberIfStale();
    file.WriteI32(m_count);
    // Of the root only the child count is written. Its sort mode, and so that of the tree, is not
    // part of the file.
    file.WriteI32(m_root->ChildCount());
    std::vector<std::pair<const TNode*, int>> stack{{m_root.get(), 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next >= node->ChildCount()) {
            stack.pop_back();
            continue;
        }
        const TNode* child = node->m_children[next++].get();
        file.WriteU8(child->m_flags);
        file.WriteU8(child->m_sortMode);
        file.WriteI32(child->m_number);
        file.WriteU8(child->m_level);
        file.WriteShortString(child->m_caption, kCaptionBlock);
        file.WriteI32(child->m_tag);
        // Data the node does not own is left out, and the node reads back without an object.
        const bool hasObject = child->m_data && child->OwnsObject();
        file.WriteU8(hasObject ? 1 : 0);
        if (hasObject)
            child->m_data->SaveToFile(file);
        file.WriteI32(child->ChildCount());
        stack.emplace_back(child, 0);
    }
}

std::unique_ptr<TTree> TTree::Clone() const
{
    // The first call picks the constructor, the second runs it. A descendant must override
    // TreeClass to get a copy of its own class.
    std::unique_ptr<TTree> copy = TreeClass()();
    // A structural copy in pre-order. Each copied node is added after its
    // earlier siblings and takes the source's flags, sort mode, caption and
    // tag; a parent then takes the copy's sort mode, as adding a child to it
    // would. Only owned data is cloned.
    const std::uint8_t copyMode = copy->GetSortMode();
    std::vector<std::pair<const TNode*, TNode*>> stack{{m_root.get(), copy->m_root.get()}};
    std::vector<std::pair<const TNode*, TNode*>> next;
    while (!stack.empty()) {
        auto [source, target] = stack.back();
        stack.pop_back();
        if (source->HasChildren())
            target->m_sortMode = copyMode;
        next.clear();
        for (const auto& child : source->m_children) {
            auto node = std::unique_ptr<TNode>(new TNode(copy.get()));
            node->CopyFrom(child.get());
            node->m_level = std::uint8_t(target->m_level + 1);
            // Data that is not owned is not shared with the copy either: the new node's pointer
            // stays null.
            if (child->OwnsObject() && child->m_data)
                node->m_data = child->m_data->Clone().release();
            TNode* added = copy->AppendRead(target, std::move(node));
            ++copy->m_count;
            next.emplace_back(child.get(), added);
        }
        // Pushed in reverse, so that the first child comes off the stack next.
        stack.insert(stack.end(), next.rbegin(), next.rend());
    }
    // AppendRead leaves every number at 0 while a new tree counts as numbered in pre-order.
    // Without this call those zeros would pass for current numbers.
    copy->Renumber();
    return copy;
}

TNode* TTree::AddNode(TNode* parent, const QString& caption, bool owns, TNodeObject* data)
{
    if (!parent)
        parent = m_root.get();
    // The caller has handed over owned data even when the call fails, so it is freed here and must
    // not be used again.
    if (parent->GetTree() != this) {
        if (owns)
            delete data;
        return nullptr;
    }
    parent->m_sortMode = GetSortMode();

    auto node = std::unique_ptr<TNode>(new TNode(this));
    node->m_flags = TNode::FlagExpanded | (owns ? TNode::FlagOwnsObject : 0);
    node->m_sortMode = GetSortMode();
    node->SetCaption(caption);
    node->m_data = data;
    node->m_parent = parent;
    node->m_level = std::uint8_t(parent->m_level + 1);

    auto& kids = parent->m_children;
    // Decided before the node joins: a last child behind a subtree that ends
    // the pre-order takes the next number and moves no other.
    const bool appended = EndsPreOrder(parent);
    const std::size_t pos = std::size_t(InsertPosition(parent, node->m_caption));
    TNode* added = node.get();
    kids.insert(kids.begin() + std::ptrdiff_t(pos), std::move(node));
    // Siblings before pos keep their index; the new node and those behind it get theirs here.
    for (std::size_t i = pos; i < kids.size(); ++i)
        kids[i]->m_index = int(i);
    ++m_count;
    StructureChanged();
    // In a tree of five nodes, one added behind number 5 becomes 6 and the numbers stay current.
    // Any other place shifts later numbers, or the numbers were not a pre-order count to begin
    // with.
    if (appended && pos + 1 == kids.size())
        added->m_number = m_count;
    else
        m_numbers = Numbers::Stale;
    return added;
}

int TTree::InsertPosition(const TNode* parent, const QString& caption) const
{
    if (!parent)
        parent = m_root.get();
    const auto& kids = parent->m_children;
    switch (GetSortMode()) {
    case TNode::SortFirst:
        return 0;
    case TNode::SortByCaption: {
        // The key is cut as SetCaption cuts the stored captions, so both sides compare alike.
        // Among A, C, C a new B goes to position 1 and a new C to 3. By byte value, Z sorts before
        // a.
        const QByteArray key = platform::ToCp1252(caption.left(kCaptionMax));
        for (std::size_t i = 0; i < kids.size(); ++i)
            if (CaptionGreater(platform::ToCp1252(kids[i]->m_caption), key))
                return int(i);
        return int(kids.size());
    }
    // SortLast and any mode value without a case of its own append.
    default:
        return int(kids.size());
    }
}

bool TTree::MoveNode(TNode* node, TNode* newParent)
{
    if (!newParent)
        newParent = m_root.get();
    if (!node || node == m_root.get() || node->GetTree() != this || newParent->GetTree() != this)
        return false;
    // Climbs from the new parent to the root. Meeting node on the way, or at the start, means the
    // move would hang it below itself and cut the subtree off the tree.
    for (const TNode* n = newParent; n; n = n->m_parent)
        if (n == node)
            return false;
    TNode* oldParent = node->m_parent;
    auto& oldKids = oldParent->m_children;
    // Ownership is taken out first, as erasing a filled slot would free the subtree.
    std::unique_ptr<TNode> owned = std::move(oldKids[std::size_t(node->m_index)]);
    oldKids.erase(oldKids.begin() + node->m_index);
    for (std::size_t i = std::size_t(node->m_index); i < oldKids.size(); ++i)
        oldKids[i]->m_index = int(i);

    // As AddNode: the new parent and the node take the tree's sort mode.
    newParent->m_sortMode = GetSortMode();
    node->m_sortMode = GetSortMode();
    // Asked after the removal, so that a move within one parent counts only the remaining
    // siblings: moving A in A, B, C with SortLast gives 2, the end of B, C.
    const std::size_t pos = std::size_t(InsertPosition(newParent, node->m_caption));
    auto& kids = newParent->m_children;
    node->m_parent = newParent;
    kids.insert(kids.begin() + std::ptrdiff_t(pos), std::move(owned));
    for (std::size_t i = pos; i < kids.size(); ++i)
        kids[i]->m_index = int(i);

    // A node's level is set before its children are queued, so each child reads a parent level
    // that is already right.
    std::vector<TNode*> pending{node};
    while (!pending.empty()) {
        TNode* n = pending.back();
        pending.pop_back();
        n->m_level = std::uint8_t(n->m_parent->m_level + 1);
        for (const auto& child : n->m_children)
            pending.push_back(child.get());
    }
    StructureChanged();
    m_numbers = Numbers::Stale;
    return true;
}

TNode* TTree::AddNamedNode(TNode* parent, const QString& caption)
{
    return AddNode(parent, caption, false, nullptr);
}

void TTree::DeleteNode(TNode* node)
{
    if (!node || node == m_root.get() || node->GetTree() != this)
        return;
    std::int32_t removed = 1;
    std::vector<const TNode*> pending{node};
    while (!pending.empty()) {
        const TNode* n = pending.back();
        pending.pop_back();
        for (const auto& child : n->m_children) {
            ++removed;
            pending.push_back(child.get());
        }
    }
    // The numbers before the subtree stay; none come after it at the end.
    const bool atEnd = EndsPreOrder(node);
    TNode* parent = node->m_parent;
    auto& kids = parent->m_children;
    const int pos = node->m_index;
    std::unique_ptr<TNode> owned = std::move(kids[pos]);
    kids.erase(kids.begin() + pos);
    for (std::size_t i = std::size_t(pos); i < kids.size(); ++i)
        kids[i]->m_index = int(i);
    owned.reset(); // the subtree, each node with its owned data
    // With ten nodes and the subtree 8 to 10 deleted, m_count becomes 7, the number of the node
    // that is now last.
    m_count -= removed;
    StructureChanged();
    if (!atEnd)
        m_numbers = Numbers::Stale;
}

TNode* TTree::FindNode(std::int32_t number) const
{
    // 0 finds the root too, as that is its own number.
    if (number == -1)
        return m_root.get();
    return m_root->FindNode(number);
}

TNode* TTree::GetFirst() const { return m_root->GetFirstChild(); }

std::uint8_t TTree::GetSortMode() const { return m_root->m_sortMode; }

// Children already in place are not sorted again; the mode counts for later additions and moves.
void TTree::SetSortMode(std::uint8_t mode) { m_root->m_sortMode = mode; }

TNode* TTree::GetNextVisible(const TNode* node) const
{
    if (!node)
        return GetFirst();
    if (node->GetExpanded() && node->HasChildren())
        return node->GetFirstChild();
    // Climbs until an ancestor has a next sibling below an expanded parent. A node hidden in a
    // collapsed branch thus leads to the first visible node behind that branch.
    for (const TNode* n = node; n && n != m_root.get(); n = n->m_parent) {
        const TNode* parent = n->m_parent;
        if (parent && parent->GetExpanded()) {
            if (TNode* sibling = parent->GetChild(n->m_index + 1))
                return sibling;
        }
    }
    return nullptr;
}

int TTree::GetVisibleCount() const
{
    int count = 0;
    for (const TNode* n = GetNextVisible(nullptr); n; n = GetNextVisible(n))
        ++count;
    return count;
}

// n counts from 0. The walk starts at the top each time, so the cost grows with n, and an n past
// the end gives nullptr.
TNode* TTree::GetVisibleNode(int n) const
{
    if (n < 0)
        return nullptr;
    TNode* node = GetNextVisible(nullptr);
    for (int i = 0; node && i < n; ++i)
        node = GetNextVisible(node);
    return node;
}

void TTree::ExpandAll()
{
    ForEachNode([](TNode* n) { n->SetExpanded(true); });
}

void TTree::SaveExpanded()
{
    // Saving leaves the structure version alone, while ExpandAll and RestoreExpanded raise it once
    // per flag that really changes. The saved bit also goes into the file with the other flags.
    ForEachNode([](TNode* n) { n->SetSavedExpanded(n->GetExpanded()); });
}

void TTree::RestoreExpanded()
{
    ForEachNode([](TNode* n) { n->SetExpanded(n->GetSavedExpanded()); });
}

void TTree::Renumber()
{
    CountNumbers();
}

// Const because reading a number may trigger it. The root takes 0, so the last node ends up with
// m_count, which EndsPreOrder relies on.
void TTree::CountNumbers() const
{
    std::int32_t number = 0;
    m_root->m_number = number++;
    ForEachNode([&number](TNode* n) { n->m_number = number++; });
    m_numbers = Numbers::PreOrder;
}

bool TTree::EndsPreOrder(const TNode* node) const
{
    if (m_numbers != Numbers::PreOrder)
        return false;
    // The subtree's last node in pre-order is the last of the whole tree
    // exactly when it carries the highest number.
    while (node->HasChildren())
        node = node->m_children.back().get();
    // In an empty tree the root's 0 equals the count 0, so the first node added gets 1 without a
    // recount.
    return node->m_number == m_count;
}

void TTree::Exchange(TTree* other)
{
    if (!other || other == this)
        return;
    std::swap(m_root, other->m_root);
    std::swap(m_count, other->m_count);
    std::swap(m_numbers, other->m_numbers);
    // The anchors travel with the nodes, then each is pointed at its new tree. Without that,
    // GetTree on a swapped node would answer the former tree.
    std::swap(m_anchor, other->m_anchor);
    m_anchor->tree = this;
    other->m_anchor->tree = other;
    StructureChanged();
    other->StructureChanged();
}

std::vector<const TNode*> LeafNodes(const TNode* root)
{
    std::vector<const TNode*> leaves;
    if (!root)
        return leaves;
    std::vector<const TNode*> open{root};
    while (!open.empty()) {
        const TNode* node = open.back();
        open.pop_back();
        // Children in reverse, so that they come off in tree order.
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            open.push_back(node->GetChild(i));
        // A root without children gives an empty list, not itself.
        if (!node->HasChildren() && node != root)
            leaves.push_back(node);
    }
    return leaves;
}

} // namespace model
