#pragma once
// The general ordered tree: nodes with a caption, flags, a tag and an optional
// data object, numbered in pre-order, with a file form of their own. Result
// tables, the check list and the key-figure table build on it.
//
// Numbers: the root is 0, the other nodes count from 1 in pre-order. A tree
// read from a file keeps the numbers stored there until its first change.
// A change that moves numbers only marks them stale; they are counted anew,
// once, when a number is next read or a node is looked up by number. A node
// added at the very end of the pre-order, or a subtree deleted from there,
// moves no other number and leaves them current, so that building a tree
// from the top down costs the same per node at any size.
//
// Ownership: a tree owns its root and thereby every node. A node's data object
// is owned by the node only while its owns flag is set (the flag can be moved,
// so the pointer stays raw); a node that does not own its data never frees it.

#include "model/blockpool.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace model {

class TTree;

// Base of the data objects that travel with a tree in its file.
class TNodeObject {
public:
    TNodeObject() = default;                              // Create
    explicit TNodeObject(platform::BinaryReader& file);   // CreateFromFile: the base reads nothing
    virtual ~TNodeObject();
    // A copy; the base answers a new empty object.
    virtual std::unique_ptr<TNodeObject> Clone() const;
    // Writes the object; the base writes nothing.
    virtual void SaveToFile(platform::BinaryWriter& file) const;
};

// The file constructor of a data-object class, as a tree names it.
using TNodeObjectClass = std::unique_ptr<TNodeObject> (*)(platform::BinaryReader& file);
template <class T>
std::unique_ptr<TNodeObject> CreateNodeObjectFromFile(platform::BinaryReader& file)
{
    return std::make_unique<T>(file);
}

// Where the nodes of a tree find it. The tree owns it, and Exchange hands it
// over with the nodes, so that no node needs to be visited.
struct TTreeAnchor {
    TTree* tree = nullptr;
};

// Nodes come from a pool of their own (blockpool.h): a large tree is made
// and freed node by node.
class TNode : public TPooled<TNode> {
public:
    enum Flag : std::uint8_t {
        FlagExpanded = 0x01,
        FlagOwnsObject = 0x02,
        FlagSavedExpanded = 0x04,
    };
    enum SortMode : std::uint8_t { SortFirst = 0, SortByCaption = 1, SortLast = 2 };

    ~TNode();
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;

    bool GetExpanded() const { return m_flags & FlagExpanded; }
    bool SetExpanded(bool flag);  // answers the old flag
    bool OwnsObject() const { return m_flags & FlagOwnsObject; }
    bool SetOwnsObject(bool flag);
    bool GetSavedExpanded() const { return m_flags & FlagSavedExpanded; }
    bool SetSavedExpanded(bool flag);

    bool HasChildren() const { return !m_children.empty(); }
    int ChildCount() const { return int(m_children.size()); }
    TNode* GetChild(int position) const;
    TNode* GetFirstChild() const;
    TNode* GetLastChild() const;
    // The child after the given one; the first child for nullptr; nullptr
    // after the last child or for a node that is no child of this one.
    TNode* GetNextChild(const TNode* child) const;

    // Copies flags, sort mode, caption and tag (not number, level, data or children).
    void CopyFrom(const TNode* node);
    // Deletes this node and its subtree through its tree (the root stays).
    void Delete();
    // The node with that number in this node's subtree, or nullptr.
    TNode* FindNode(std::int32_t number) const;

    TNodeObject* GetData() const { return m_data; }
    // Replaces the data pointer; the old one is not freed (hand it off first).
    void SetData(TNodeObject* data) { m_data = data; }
    std::uint8_t GetFlags() const { return m_flags; }
    void SetFlags(std::uint8_t flags);
    std::uint8_t GetSortMode() const { return m_sortMode; }
    void SetSortMode(std::uint8_t mode) { m_sortMode = mode; }
    std::int32_t GetNumber() const; // counts the tree's numbers anew when they are stale
    std::uint8_t GetLevel() const { return m_level; }
    const QString& GetCaption() const { return m_caption; }
    void SetCaption(const QString& caption); // cut to 255 characters
    TNode* GetParent() const { return m_parent; }
    // The position among the parent's children (0 for the hidden root).
    int GetIndex() const { return m_index; }
    std::int32_t GetTag() const { return m_tag; }
    void SetTag(std::int32_t tag) { m_tag = tag; }
    TTree* GetTree() const { return m_anchor ? m_anchor->tree : nullptr; }

private:
    friend class TTree;
    explicit TNode(TTree* tree);
    // Sets the flags and tells the tree when the expanded flag changed.
    void StoreFlags(std::uint8_t flags);

    TNodeObject* m_data = nullptr;
    std::uint8_t m_flags = 0;
    std::uint8_t m_sortMode = SortLast;
    std::int32_t m_number = 0;
    std::uint8_t m_level = 0;
    std::vector<std::unique_ptr<TNode>> m_children;
    QString m_caption;
    TNode* m_parent = nullptr;
    std::int32_t m_tag = 0;
    TTreeAnchor* m_anchor = nullptr;
    int m_index = 0; // position among the parent's children
};

class TTree;
// The constructor of an empty tree of a tree class, as a tree names it.
using TTreeClass = std::unique_ptr<TTree> (*)();
template <class T>
std::unique_ptr<TTree> CreateEmptyTree()
{
    return std::make_unique<T>();
}

class TTree {
public:
    TTree(); // Create: an empty tree whose root is expanded with sort mode 2
    virtual ~TTree();
    TTree(const TTree&) = delete;
    TTree& operator=(const TTree&) = delete;

    // CreateFromFile for the base class. A descendant reads itself with
    // ReadFromFile on an empty instance of its own class.
    static std::unique_ptr<TTree> CreateFromFile(platform::BinaryReader& file);
    // Reads the tree's file form into this (empty) tree. Raises
    // platform::EInOutError on a short or inconsistent file.
    virtual void ReadFromFile(platform::BinaryReader& file);
    virtual void SaveToFile(platform::BinaryWriter& file) const;
    virtual TTreeClass TreeClass() const { return &CreateEmptyTree<TTree>; }
    virtual std::unique_ptr<TTree> Clone() const;
    virtual TNodeObjectClass NodeObjectClass() const { return &CreateNodeObjectFromFile<TNodeObject>; }

    // Adds a child under parent (nullptr: the top level). With owns set the
    // node takes over data and frees it with itself.
    TNode* AddNode(TNode* parent, const QString& caption, bool owns, TNodeObject* data);
    TNode* AddNamedNode(TNode* parent, const QString& caption);
    // Where AddNode would put a child with the caption among parent's
    // children (nullptr: the top level) under the tree's sort mode.
    int InsertPosition(const TNode* parent, const QString& caption) const;
    // Deletes the node with its subtree; ignored for nullptr, the root and a
    // node of another tree.
    void DeleteNode(TNode* node);
    // Hangs node with its subtree below newParent, where InsertPosition puts
    // it; the nodes stay the same objects with their data, flags and tags.
    // Answers false, changing nothing, for nullptr, the root, a node or
    // parent of another tree, and a parent inside node's own subtree.
    bool MoveNode(TNode* node, TNode* newParent);
    // -1 gives the root.
    TNode* FindNode(std::int32_t number) const;

    std::int32_t GetCount() const { return m_count; }
    TNode* GetFirst() const;
    TNode* GetRoot() const { return m_root.get(); }
    std::uint8_t GetSortMode() const;
    void SetSortMode(std::uint8_t mode);

    int GetVisibleCount() const;
    TNode* GetVisibleNode(int n) const;
    TNode* GetNextVisible(const TNode* node) const;

    void ExpandAll();
    void SaveExpanded();
    void RestoreExpanded();
    // Counts the numbers in pre-order now, also numbers read from a file.
    void Renumber();
    void Exchange(TTree* other);

    // Grows with every change of which nodes the tree holds, of their order
    // or of an expanded flag (through the tree or through its nodes), so that
    // a list derived from the visible nodes knows in O(1) whether it is still
    // right: equal values mean an unchanged structure. Captions, tags, data,
    // numbers and sort modes do not count. Never goes back, also not through
    // Exchange.
    std::uint64_t GetStructureVersion() const { return m_structureVersion; }

private:
    friend class TNode;
    // What the nodes' numbers are: the pre-order count, the numbers a file
    // gave (no change since the read), or out of date.
    enum class Numbers : std::uint8_t { PreOrder, AsRead, Stale };

    void StructureChanged() { ++m_structureVersion; }
    void NumberIfStale() const
    {
        if (m_numbers == Numbers::Stale)
            CountNumbers();
    }
    void CountNumbers() const;
    // Whether node's subtree ends the pre-order while the numbers are the
    // pre-order count: then adding behind it or deleting it moves no number.
    bool EndsPreOrder(const TNode* node) const;
    TNode* AppendRead(TNode* parent, std::unique_ptr<TNode> node);
    template <class F> void ForEachNode(F&& f) const; // pre-order, root excluded

    std::int32_t m_count = 0;
    // Made before the root and freed after it.
    std::unique_ptr<TTreeAnchor> m_anchor;
    std::unique_ptr<TNode> m_root;
    std::uint64_t m_structureVersion = 0;
    mutable Numbers m_numbers = Numbers::PreOrder;
};

// The nodes below root without children, in pre-order (root itself never).
std::vector<const TNode*> LeafNodes(const TNode* root);

inline std::int32_t TNode::GetNumber() const
{
    if (TTree* tree = GetTree())
        tree->NumberIfStale();
    return m_number;
}

} // namespace model
