/*
 * Turns a tree of descriptors into a flat, numbered list in which groups are passed over but their
 * descendants count. Walk alone defines that order; counting, lookup by index and depth all run on
 * it, so an index means the same element in each. The functions on a list of roots find and
 * exchange dimensions by key, and the group headers translate the tree's first level into column
 * ranges.
 */
#include "calc/dimobject.h"

#include <utility>

namespace calc {

namespace {

// Walks the listed elements below a node; depth counts the listed nodes on
// the path. Returns true when f asked to stop.
template <class F> bool Walk(const TDimObject& node, int depth, F&& f)
{
    for (const auto& child : node.Children()) {
        // A group hands its own depth on unchanged, so an element in a group directly below the
        // root has depth 1, as it would without the group.
        const int childDepth = child->IsGroup() ? depth : depth + 1;
        if (!child->IsGroup() && f(*child, childDepth))
            return true;
        // The stop is passed up through every level, so no further element is visited once f has
        // answered true.
        if (Walk(*child, childDepth, f))
            return true;
    }
    return false;
}

} // namespace

TDimObject::TDimObject(std::int32_t id_, const QString& name_, int kind_, TDimObject* link_)
    : link(link_), kind(kind_)
{
    // Both fields belong to TElemObject, so they cannot stand in the initializer list above.
    id = id_;
    name = name_;
}

TDimObject* TDimObject::Add(std::int32_t childId, const QString& childName, int childKind, TDimObject* childLink)
{
    m_children.push_back(std::make_unique<TDimObject>(childId, childName, childKind, childLink));
    // The children are held by pointer, so this address stays valid when later calls make the
    // vector grow.
    return m_children.back().get();
}

int TDimObject::CountListed() const
{
    int count = 0;
    Walk(*this, 0, [&](const TDimObject&, int) {
        ++count;
        return false;
    });
    return count;
}

bool TDimObject::HasGroups() const
{
    for (const auto& child : m_children) {
        if (child->IsGroup())
            return true;
    }
    return false;
}

const TDimObject* TDimObject::ListedAt(int index) const
{
    if (index < 0)
        return this;
    const TDimObject* found = nullptr;
    int at = 0;
    Walk(*this, 0, [&](const TDimObject& node, int) {
        if (at++ == index) {
            found = &node;
            return true;
        }
        return false;
    });
    return found;
}

TDimObject* TDimObject::ListedAt(int index)
{
    return const_cast<TDimObject*>(std::as_const(*this).ListedAt(index));
}

int TDimObject::ListedDepth(int index) const
{
    if (index < 0)
        return 0;
    int depth = 0;
    int at = 0;
    Walk(*this, 0, [&](const TDimObject&, int d) {
        if (at++ == index) {
            depth = d;
            return true;
        }
        return false;
    });
    return depth;
}

void AssignKeys(TDimList& dimensions)
{
    for (std::size_t i = 0; i < dimensions.size(); ++i)
        dimensions[i]->key = std::int32_t(i);
}

TDimObject* FindDimension(const TDimList& dimensions, int key)
{
    for (const auto& root : dimensions) {
        if (root->key == key)
            return root.get();
    }
    return nullptr;
}

bool SwapKeys(TDimList& dimensions, int keyA, int keyB)
{
    TDimObject* a = FindDimension(dimensions, keyA);
    TDimObject* b = FindDimension(dimensions, keyB);
    if (!a || !b || a == b)
        return false;
    // Only the keys change places; both roots keep their positions in the list, which is why
    // lookups go through FindDimension.
    std::swap(a->key, b->key);
    return true;
}

const TDimObject* SelectedElement(const TDimObject& root)
{
    const TDimObject* element = root.selected >= 0 ? root.ListedAt(root.selected) : nullptr;
    return element ? element : root.ListedAt(0);
}

std::vector<TGroupHeader> ColumnGroupHeaders(const TDimObject& columns)
{
    std::vector<TGroupHeader> headers;
    if (!columns.HasGroups())
        return headers;
    int counter = 1;
    for (const auto& child : columns.Children()) {
        if (child->IsGroup()) {
            const int n = child->CountListed();
            if (n > 0)
                headers.push_back({counter, counter + n - 1, child->name});
            // The counter moves on by the group's size: after one plain child, a group of 3 covers
            // columns 2 to 4 and the next child starts at 5.
            counter += n;
        } else {
            counter += 1;
        }
    }
    return headers;
}

} // namespace calc
