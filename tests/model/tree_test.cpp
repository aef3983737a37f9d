/*
 * Builds small trees in memory, changes them through tree and node calls, and compares the outcome
 * with captions, numbers, levels, bytes and counters worked out by hand. A counting node object
 * and a tree class that can create it supply the data, while short helpers turn a tree into bytes,
 * bytes into a tree and a child list into captions. The live object counter is shared, so a test
 * that expects absolute values sets it to zero first. The last test runs long random sequences of
 * changes and holds the reported numbers against a separate walk over the children.
 */
#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace model;
using platform::BinaryReader;
using platform::BinaryWriter;
using testsupport::Bytes;
using testsupport::ShortStringBlock;
using testsupport::Hex;

namespace {

// Raised by both CountObject constructors and lowered by the destructor, so a leak leaves it too
// high and a double release too low.
int g_liveObjects = 0;

// Node data of one integer, four bytes in the file. The reading constructor has to take exactly
// what SaveToFile writes, or the fields after it would be read from the wrong offset.
class CountObject : public TNodeObject {
public:
    explicit CountObject(std::int32_t v) : value(v) { ++g_liveObjects; }
    explicit CountObject(BinaryReader& file) : value(file.ReadI32()) { ++g_liveObjects; }
    ~CountObject() override { --g_liveObjects; }
    // The clone's value is shifted, 1 becoming 1001, so a test can tell a call of Clone from a
    // shared pointer or a plain copy of the value.
    std::unique_ptr<TNodeObject> Clone() const override { return std::make_unique<CountObject>(value + 1000); }
    void SaveToFile(BinaryWriter& file) const override { file.WriteI32(value); }
    std::int32_t value;
};

// Supplies the two factories: one lets Clone produce a tree of this same type, the other lets a
// read turn object bytes back into CountObjects.
class CountTree : public TTree {
public:
    TTreeClass TreeClass() const override { return &CreateEmptyTree<CountTree>; }
    TNodeObjectClass NodeObjectClass() const override { return &CreateNodeObjectFromFile<CountObject>; }
};

QByteArray Save(const TTree& tree)
{
    QByteArray bytes;
    BinaryWriter w(bytes);
    tree.SaveToFile(w);
    return bytes;
}

// A read error leaves as an exception, and the unique_ptr then frees the partly read tree, so
// callers that expect a throw have nothing to clean up.
std::unique_ptr<CountTree> Load(const QByteArray& bytes)
{
    auto tree = std::make_unique<CountTree>();
    BinaryReader r(bytes);
    tree->ReadFromFile(r);
    return tree;
}


// Passing nullptr asks for the first child and passing a child asks for its next sibling; nullptr
// coming back ends the walk. Grandchildren are not visited, and a parent without children gives an
// empty list.
QStringList Captions(const TNode* parent)
{
    QStringList out;
    for (TNode* n = parent->GetNextChild(nullptr); n; n = parent->GetNextChild(n))
        out << n->GetCaption();
    return out;
}

} // namespace

TEST(Tree, FileFormWorkedOutByHand)
{
    CountTree empty;
    // Without nodes the file is a node count of 0 and a root child count of 0, four bytes each.
    EXPECT_EQ(Hex(Save(empty)), Hex(QByteArray(8, '\0')));
    EXPECT_EQ(Load(QByteArray(8, '\0'))->GetCount(), 0);

    CountTree tree;
    TNode* a = tree.AddNode(nullptr, "A", false, nullptr);
    a->SetTag(7);
    tree.AddNode(a, "B", true, new CountObject(0x11223344));
    tree.AddNode(a, "C", false, new CountObject(5)); // not owned: written without object
    // The header holds the node count 3 and the root's child count 1. A record is two bytes, a
    // four-byte number, a level byte, the 256-byte caption block, a four-byte tag and a byte
    // telling whether an object follows; then come the object, if any, and the child count.
    // Integers are stored low byte first, so 0x11223344 appears as 44 33 22 11. Children follow
    // their parent's child count directly, which puts B and C behind A's 2.
    const QByteArray expected = Bytes({3, 0, 0, 0, 1, 0, 0, 0})
        + Bytes({0x01, 0x02, 1, 0, 0, 0, 0x00}) + ShortStringBlock("A") + Bytes({7, 0, 0, 0, 0})
        + Bytes({2, 0, 0, 0})
        + Bytes({0x03, 0x02, 2, 0, 0, 0, 0x01}) + ShortStringBlock("B") + Bytes({0, 0, 0, 0, 1})
        + Bytes({0x44, 0x33, 0x22, 0x11}) + Bytes({0, 0, 0, 0})
        + Bytes({0x01, 0x02, 3, 0, 0, 0, 0x01}) + ShortStringBlock("C") + Bytes({0, 0, 0, 0, 0})
        + Bytes({0, 0, 0, 0});
    const QByteArray saved = Save(tree);
    // A node without object takes 2 + 4 + 1 + 256 + 4 + 1 + 4 = 272 bytes; the last 4 are B's
    // integer.
    ASSERT_EQ(saved.size(), 8 + 3 * 272 + 4);
    EXPECT_EQ(Hex(saved), Hex(expected));
    // The tree does not free data it does not own, so the test must, while the node still gives
    // access to the pointer.
    delete tree.FindNode(3)->GetData();

    auto back = Load(saved);
    EXPECT_EQ(back->GetCount(), 3);
    TNode* b = back->FindNode(2);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetCaption(), "B");
    EXPECT_EQ(b->GetLevel(), 1);
    EXPECT_TRUE(b->OwnsObject());
    EXPECT_EQ(static_cast<CountObject*>(b->GetData())->value, 0x11223344);
    EXPECT_EQ(back->FindNode(1)->GetTag(), 7);
    EXPECT_EQ(back->FindNode(3)->GetData(), nullptr);
    // Writing the loaded tree again must give the same bytes, which also covers the fields not
    // checked one by one above.
    EXPECT_EQ(Hex(Save(*back)), Hex(saved));
}

TEST(Tree, SortModesPlaceNewChildren)
{
    struct Case { std::uint8_t mode; QStringList order; };
    // Captions arrive as B, A, C. Mode 1 sorts them, mode 0 puts the newest first (B, then A B,
    // then C A B), and mode 2 appends.
    for (const Case& c : {Case{1, {"A", "B", "C"}}, Case{0, {"C", "A", "B"}}, Case{2, {"B", "A", "C"}}}) {
        TTree tree;
        tree.SetSortMode(c.mode);
        for (const char* s : {"B", "A", "C"})
            tree.AddNamedNode(nullptr, s);
        EXPECT_EQ(Captions(tree.GetRoot()), c.order) << int(c.mode);
    }
    // By caption: byte-wise (upper case before lower, umlauts after z), equal
    // captions keep their order with the new one after them.
    TTree tree;
    tree.SetSortMode(1);
    // Since C++17 the object expression is evaluated before the call's arguments, so GetCount
    // already includes the new node and the tags run from 1 to 5 in the order of adding.
    for (const char* tag : {"b", "Z", "\xC3\xA4", "a", "b"})
        tree.AddNamedNode(nullptr, QString::fromUtf8(tag))->SetTag(tree.GetCount());
    EXPECT_EQ(Captions(tree.GetRoot()), QStringList({"Z", "a", "b", "b", QString::fromUtf8("ä")}));
    // Z is 1, a is 2 and the two b nodes are 3 and 4; their tags 1 and 5 show that the older one
    // stands first.
    EXPECT_EQ(tree.FindNode(3)->GetTag(), 1);
    EXPECT_EQ(tree.FindNode(4)->GetTag(), 5);
    // Captions are cut to 255 characters.
    EXPECT_EQ(tree.AddNamedNode(nullptr, QString(300, 'x'))->GetCaption().size(), 255);
}

TEST(Tree, NumbersLevelsAndFind)
{
    TTree tree;
    TNode* first = tree.AddNamedNode(nullptr, "first");
    TNode* second = tree.AddNamedNode(nullptr, "second");
    TNode* child = tree.AddNamedNode(first, "child");
    // Numbers follow the pre-order, not the order of adding: second was added before child but is
    // numbered after it.
    EXPECT_EQ(first->GetNumber(), 1);
    EXPECT_EQ(child->GetNumber(), 2);
    EXPECT_EQ(second->GetNumber(), 3);
    EXPECT_EQ(tree.FindNode(2), child);
    EXPECT_EQ(tree.FindNode(3), second);
    EXPECT_EQ(tree.FindNode(-1), tree.GetRoot());
    EXPECT_EQ(tree.FindNode(0), tree.GetRoot());
    EXPECT_EQ(tree.FindNode(4), nullptr);
    // A lookup from a node stays in its own subtree. Here that covers 1 and 2, while 3 belongs to
    // the sibling.
    EXPECT_EQ(first->FindNode(3), nullptr);
    // The file keeps the level in one byte, where 255 plus one wraps to 0, the level of the nodes
    // directly below the root.
    EXPECT_EQ(tree.GetRoot()->GetLevel(), 255);
    EXPECT_EQ(first->GetLevel(), 0);
    EXPECT_EQ(child->GetLevel(), 1);
    // child hangs under first, so the root has no sibling to offer after it and answers nullptr.
    EXPECT_EQ(tree.GetRoot()->GetNextChild(child), nullptr);
    EXPECT_EQ(tree.GetRoot()->GetNextChild(first), second);
    EXPECT_EQ(tree.GetFirst(), first);
}

// A move takes the node itself with its subtree, data and flags; numbers,
// levels and positions follow, and a move into its own subtree is refused.
TEST(Tree, MoveNodeKeepsTheNodesAndRenumbers)
{
    CountTree tree;
    TNode* a = tree.AddNode(nullptr, "A", true, new CountObject(1));
    TNode* b = tree.AddNamedNode(a, "B");
    TNode* c = tree.AddNamedNode(b, "C");
    TNode* d = tree.AddNamedNode(nullptr, "D");
    TNode* e = tree.AddNamedNode(a, "E");
    // A new node is expanded and has tag 0, so these other values show whether the move carries
    // flags and tag along.
    b->SetExpanded(false);
    b->SetTag(7);
    // Compared with the count after the move, which may neither clone nor free data. A difference
    // is enough here, so the counter is not reset.
    const int live = g_liveObjects;

    // C lies inside A, so hanging A below it would close a ring that the root no longer reaches.
    EXPECT_FALSE(tree.MoveNode(a, c)) << "into its own subtree";
    EXPECT_FALSE(tree.MoveNode(tree.GetRoot(), d));
    CountTree other;
    EXPECT_FALSE(tree.MoveNode(b, other.AddNamedNode(nullptr, "X")));

    tree.SetSortMode(TNode::SortByCaption);
    EXPECT_EQ(tree.InsertPosition(d, "B"), 0);
    ASSERT_TRUE(tree.MoveNode(b, d));
    EXPECT_EQ(b->GetParent(), d);
    EXPECT_EQ(c->GetParent(), b);
    EXPECT_EQ(b->GetIndex(), 0);
    // E was A's second child and moves up to index 0 once B has left.
    EXPECT_EQ(e->GetIndex(), 0);
    EXPECT_EQ(b->GetLevel(), 1);
    EXPECT_EQ(c->GetLevel(), 2);
    EXPECT_FALSE(b->GetExpanded());
    EXPECT_EQ(b->GetTag(), 7);
    EXPECT_EQ(g_liveObjects, live);
    EXPECT_EQ(tree.GetCount(), 5);
    // A: 1, E: 2, D: 3, B: 4, C: 5.
    EXPECT_EQ(e->GetNumber(), 2);
    EXPECT_EQ(c->GetNumber(), 5);
    EXPECT_EQ(tree.FindNode(4), b);

    // Sorted among the new siblings; to the top level with nullptr.
    tree.AddNamedNode(d, "A2");
    tree.AddNamedNode(d, "Z");
    // D holds A2, B and Z by now, so E has to land at index 2: the sort mode rules moves as well
    // as additions.
    ASSERT_TRUE(tree.MoveNode(e, d));
    EXPECT_EQ(Captions(d), (QStringList{"A2", "B", "E", "Z"}));
    ASSERT_TRUE(tree.MoveNode(c, nullptr));
    EXPECT_EQ(Captions(tree.GetRoot()), (QStringList{"A", "C", "D"}));
    EXPECT_EQ(c->GetLevel(), 0);
}

TEST(Tree, VisibleNodesFollowExpandedFlags)
{
    TTree tree;
    TNode* a = tree.AddNamedNode(nullptr, "a");
    TNode* a1 = tree.AddNamedNode(a, "a1");
    tree.AddNamedNode(a1, "a11");
    TNode* b = tree.AddNamedNode(nullptr, "b");
    EXPECT_EQ(tree.GetVisibleCount(), 4);
    EXPECT_TRUE(a->SetExpanded(false));
    // Collapsing a hides its whole subtree, although a1 keeps its own expanded flag. What remains
    // is a at position 0 and b at position 1.
    EXPECT_EQ(tree.GetVisibleCount(), 2);
    EXPECT_EQ(tree.GetVisibleNode(1), b);
    EXPECT_EQ(tree.GetVisibleNode(2), nullptr);
    EXPECT_EQ(tree.GetVisibleNode(-1), nullptr);
    EXPECT_EQ(tree.GetNextVisible(a), b);
    EXPECT_EQ(tree.GetNextVisible(b), nullptr);

    // Must come before ExpandAll, which overwrites the flags. The saved state is a collapsed and
    // a1 expanded.
    tree.SaveExpanded();
    tree.ExpandAll();
    EXPECT_EQ(tree.GetVisibleCount(), 4);
    EXPECT_EQ(tree.GetVisibleNode(2)->GetCaption(), "a11");
    tree.RestoreExpanded();
    EXPECT_FALSE(a->GetExpanded());
    EXPECT_TRUE(a1->GetExpanded());
}

TEST(Tree, DeleteFreesOwnedDataOnly)
{
    g_liveObjects = 0;
    // Lives on the stack and outside the block, so it outlives the tree; a tree that deleted it
    // would release memory that never came from the heap.
    CountObject shared(1); // owned elsewhere
    {
        TTree tree;
        TNode* a = tree.AddNode(nullptr, "a", true, new CountObject(2));
        tree.AddNode(a, "a1", true, new CountObject(3));
        tree.AddNode(a, "a2", false, &shared);
        TNode* b = tree.AddNamedNode(nullptr, "b");
        EXPECT_EQ(g_liveObjects, 3);

        // The root, nullptr and a node of another tree are ignored, so the count stays at 4.
        tree.DeleteNode(tree.GetRoot());
        tree.DeleteNode(nullptr);
        TTree other;
        tree.DeleteNode(other.AddNamedNode(nullptr, "x"));
        EXPECT_EQ(tree.GetCount(), 4);

        a->Delete();
        EXPECT_EQ(tree.GetCount(), 1);
        // The subtree took objects 2 and 3 with it, and 3 - 2 leaves the shared one.
        EXPECT_EQ(g_liveObjects, 1);
        EXPECT_EQ(b->GetNumber(), 1);
        tree.AddNode(b, "b1", true, new CountObject(4));
        EXPECT_EQ(g_liveObjects, 2);
    }
    // The tree's destructor freed object 4 at the end of the block, bringing 2 down to 1.
    EXPECT_EQ(g_liveObjects, 1);
}

TEST(Tree, CloneCopiesStructureAndOwnedData)
{
    g_liveObjects = 0;
    CountObject shared(9);
    CountTree tree;
    TNode* a = tree.AddNode(nullptr, "a", true, new CountObject(1));
    a->SetTag(11);
    tree.AddNode(a, "a1", false, &shared);
    tree.AddNamedNode(nullptr, "b")->SetExpanded(false);

    std::unique_ptr<TTree> copy = tree.Clone();
    ASSERT_TRUE(dynamic_cast<CountTree*>(copy.get()));
    EXPECT_EQ(copy->GetCount(), 3);
    TNode* ca = copy->FindNode(1);
    EXPECT_EQ(ca->GetTag(), 11);
    EXPECT_TRUE(ca->OwnsObject());
    EXPECT_EQ(static_cast<CountObject*>(ca->GetData())->value, 1001);
    EXPECT_EQ(copy->FindNode(2)->GetCaption(), "a1");
    // Data that is not owned is left out of the copy, which therefore holds no pointer to an
    // object whose lifetime it does not control.
    EXPECT_EQ(copy->FindNode(2)->GetData(), nullptr);
    EXPECT_EQ(copy->FindNode(2)->GetLevel(), 1);
    EXPECT_FALSE(copy->FindNode(3)->GetExpanded());
    EXPECT_EQ(Save(*copy).size(), Save(tree).size());
    copy.reset();
    // The clone's own object is gone; the shared one and the source tree's remain.
    EXPECT_EQ(g_liveObjects, 2);
}

TEST(Tree, ExchangeSwapsNodesAndOwners)
{
    TTree one, two;
    TNode* a = one.AddNamedNode(nullptr, "a");
    one.AddNamedNode(a, "a1");
    two.AddNamedNode(nullptr, "x");
    one.Exchange(&two);
    // nullptr is ignored, so the counts below still describe the first swap.
    one.Exchange(nullptr);
    EXPECT_EQ(one.GetCount(), 1);
    EXPECT_EQ(two.GetCount(), 2);
    EXPECT_EQ(a->GetTree(), &two);
    EXPECT_EQ(a->GetFirstChild()->GetTree(), &two);
    a->Delete(); // goes through its new tree
    EXPECT_EQ(two.GetCount(), 0);
    EXPECT_EQ(one.GetFirst()->GetCaption(), "x");
}

TEST(Tree, BadFilesRaiseAndDeepFilesDoNotOverflow)
{
    // Ends inside a record; a child count beyond the file; a negative count.
    const QByteArray record = Bytes({1, 2, 1, 0, 0, 0, 0}) + ShortStringBlock("n") + Bytes({0, 0, 0, 0, 0});
    // The header alone needs eight bytes, so three are too few. The second input cuts its 268-byte
    // record inside the caption, the third promises two top-level nodes and brings one, and four
    // FF bytes read as -1.
    for (const QByteArray& bad : {Bytes({0, 0, 0}), Bytes({1, 0, 0, 0, 1, 0, 0, 0}) + record.left(100),
                                  Bytes({1, 0, 0, 0, 2, 0, 0, 0}) + record + Bytes({0, 0, 0, 0}),
                                  Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})}) {
        EXPECT_THROW(Load(bad), platform::EInOutError) << Hex(bad.left(16)).toStdString();
    }
    // A chain of 20000 nodes, each the only child of the one before.
    const int depth = 20000;
    // The header states 0 nodes, yet the loaded tree must count 20000, so the count comes from the
    // records read and not from this field.
    QByteArray deep = Bytes({0, 0, 0, 0, 1, 0, 0, 0});
    for (int i = 0; i < depth; ++i)
        deep += record + Bytes({i + 1 < depth ? 1 : 0, 0, 0, 0});
    // Loading and the steps below must not need a stack frame per level, or a chain this deep
    // could exhaust the stack.
    auto tree = Load(deep);
    EXPECT_EQ(tree->GetCount(), depth);
    // The records all carry number 1, so finding a node by its place in the chain needs a fresh
    // count first.
    tree->Renumber();
    EXPECT_EQ(tree->FindNode(depth)->GetNumber(), depth);
    EXPECT_EQ(Save(*tree).size(), deep.size());
    EXPECT_EQ(tree->Clone()->GetCount(), depth);
}

TEST(Tree, StructureVersionMovesWithEveryStructuralChangeOnly)
{
    // a (expanded) with a1, b (collapsed); nothing saved as expanded yet.
    struct Fixture {
        CountTree tree;
        TNode* a;
        TNode* a1;
        TNode* b;
        // Each case gets a new fixture, because a change may free nodes and leave these pointers
        // dangling.
        Fixture()
        {
            a = tree.AddNamedNode(nullptr, "a");
            a1 = tree.AddNamedNode(a, "a1");
            b = tree.AddNamedNode(nullptr, "b");
            b->SetExpanded(false);
        }
    };
    struct Case {
        const char* name;
        std::function<void(Fixture&)> change;
        // True means the version must rise, by whatever amount; false means it must stay exactly
        // the same.
        bool structural;
    };
    const QByteArray otherFile = [] {
        CountTree other;
        other.AddNamedNode(nullptr, "x");
        return Save(other);
    }();
    // The cases lean on the fixture's state. The expanding ones work on b, the collapsed node, and
    // RestoreExpanded counts as a change because nothing was saved as expanded, so it collapses a.
    const Case cases[] = {
        {"AddNode", [](Fixture& f) { f.tree.AddNamedNode(f.b, "b1"); }, true},
        {"DeleteNode", [](Fixture& f) { f.tree.DeleteNode(f.a1); }, true},
        {"TNode::Delete", [](Fixture& f) { f.b->Delete(); }, true},
        {"collapse", [](Fixture& f) { f.a->SetExpanded(false); }, true},
        {"expand", [](Fixture& f) { f.b->SetExpanded(true); }, true},
        {"SetFlags with the expanded bit",
         [](Fixture& f) { f.b->SetFlags(f.b->GetFlags() | TNode::FlagExpanded); }, true},
        {"CopyFrom an expanded node", [](Fixture& f) { f.b->CopyFrom(f.a); }, true},
        {"ExpandAll", [](Fixture& f) { f.tree.ExpandAll(); }, true},
        {"RestoreExpanded", [](Fixture& f) { f.tree.RestoreExpanded(); }, true},
        {"ReadFromFile",
         [&otherFile](Fixture& f) {
             BinaryReader r(otherFile);
             f.tree.ReadFromFile(r);
         },
         true},
        {"Exchange",
         [](Fixture& f) {
             // The old nodes pass to this local tree and die with it, so the fixture's node
             // pointers must not be used after this case.
             CountTree other;
             f.tree.Exchange(&other);
         },
         true},
        {"expand an expanded node", [](Fixture& f) { f.a->SetExpanded(true); }, false},
        {"SetFlags without the expanded bit",
         [](Fixture& f) { f.a->SetFlags(f.a->GetFlags() | TNode::FlagSavedExpanded); }, false},
        {"caption, tag, sort mode", [](Fixture& f) {
             f.a->SetCaption("z");
             f.a->SetTag(5);
             f.tree.SetSortMode(TNode::SortByCaption);
         }, false},
        {"Renumber and SaveExpanded", [](Fixture& f) {
             f.tree.Renumber();
             f.tree.SaveExpanded();
         }, false},
        {"ignored deletes", [](Fixture& f) {
             f.tree.DeleteNode(nullptr);
             f.tree.DeleteNode(f.tree.GetRoot());
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::uint64_t before = f.tree.GetStructureVersion();
        c.change(f);
        if (c.structural)
            EXPECT_GT(f.tree.GetStructureVersion(), before);
        else
            EXPECT_EQ(f.tree.GetStructureVersion(), before);
    }

    // Exchange moves both trees on, whichever had seen more changes.
    Fixture f;
    CountTree other;
    const std::uint64_t mine = f.tree.GetStructureVersion();
    const std::uint64_t theirs = other.GetStructureVersion();
    // If the versions were swapped along with the nodes, one tree could show a lower value than
    // before, and a reader comparing it with a remembered one could miss the change.
    f.tree.Exchange(&other);
    EXPECT_GT(f.tree.GetStructureVersion(), mine);
    EXPECT_GT(other.GetStructureVersion(), theirs);
    // A node that changed trees tells its new tree.
    const std::uint64_t otherNow = other.GetStructureVersion();
    f.a->SetExpanded(false);
    EXPECT_GT(other.GetStructureVersion(), otherNow);
}

namespace {

// Every node of the tree but the root, in pre-order, found through children.
std::vector<TNode*> PreOrderNodes(const TTree& tree)
{
    std::vector<TNode*> out;
    std::vector<TNode*> stack{tree.GetRoot()};
    while (!stack.empty()) {
        TNode* node = stack.back();
        stack.pop_back();
        if (node != tree.GetRoot())
            out.push_back(node);
        // Pushed last to first, so the first child is popped next and its subtree is finished
        // before its siblings. No number is read here, which keeps the walk independent of what it
        // is meant to check.
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            stack.push_back(node->GetChild(i));
    }
    return out;
}

// The numbers a tree shows, reached first through the given door, against a
// fresh count in pre-order.
void ExpectPreOrderNumbers(const TTree& tree, int door)
{
    const std::vector<TNode*> nodes = PreOrderNodes(tree);
    ASSERT_EQ(tree.GetCount(), int(nodes.size()));
    // The first read matters because it may be the one that has to bring the numbers up to date;
    // reads after it would find that already done.
    switch (door) {
    case 0: // the file form first: it carries the numbers
        if (!nodes.empty()) {
            // Loaded numbers stay as read, so they show what Save wrote before anything here asked
            // the original for a number.
            auto back = Load(Save(tree));
            const std::vector<TNode*> read = PreOrderNodes(*back);
            ASSERT_EQ(read.size(), nodes.size());
            for (std::size_t i = 0; i < read.size(); ++i)
                ASSERT_EQ(read[i]->GetNumber(), int(i) + 1) << "saved number of node " << i + 1;
        }
        break;
    case 1: // a lookup from a node below the root
        if (!nodes.empty()) {
            EXPECT_EQ(nodes.front()->FindNode(1), nodes.front());
        }
        break;
    case 2: // a lookup through the tree
        EXPECT_EQ(tree.FindNode(int(nodes.size()) + 1), nullptr);
        break;
    default: // a node's own number, the last one first
        if (!nodes.empty()) {
            EXPECT_EQ(nodes.back()->GetNumber(), int(nodes.size()));
        }
        break;
    }
    EXPECT_EQ(tree.GetRoot()->GetNumber(), 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        ASSERT_EQ(nodes[i]->GetNumber(), int(i) + 1) << "node " << i + 1;
        ASSERT_EQ(tree.FindNode(int(i) + 1), nodes[i]) << "find " << i + 1;
    }
}

} // namespace

TEST(Tree, NumbersAfterMixedChangesEqualAFreshPreOrderCount)
{
    // Changes at the end of the pre-order keep the numbers current, all
    // others leave them to be counted on the next read; the reads come after
    // runs of changes of random length, through each door that reads them.
    // Besides adding (under any node, at the end, first or by caption) and
    // deleting (anywhere, or the last subtree), whole node sets move between
    // trees, a file's own numbers come in, and copies take the tree's place.
    // A file numbering x (with y under it) and z as 5, 9 and 3: the last
    // node's number is the count, the others are not where a count puts them.
    auto record = [](int number) {
        return Bytes({1, 2, number, 0, 0, 0, 0}) + ShortStringBlock("f") + Bytes({0, 0, 0, 0, 0});
    };
    const QByteArray foreignNumbers = Bytes({3, 0, 0, 0, 2, 0, 0, 0}) + record(5) + Bytes({1, 0, 0, 0}) + record(9)
        + Bytes({0, 0, 0, 0}) + record(3) + Bytes({0, 0, 0, 0});
    for (std::uint32_t seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE(seed);
        std::uint32_t state = seed;
        auto next = [&state](std::uint32_t n) {
            // The unsigned product wraps at 32 bits, so a seed gives the same sequence on each
            // run. The shift drops the low bits, which repeat quickly in such a generator. The
            // result lies in 0 to n - 1, so n must not be 0.
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % n;
        };
        CountTree tree, other;
        other.AddNamedNode(nullptr, "o");
        auto lastPath = [](const TTree& t) { // the root down to the last node in pre-order
            std::vector<TNode*> path{t.GetRoot()};
            while (path.back()->HasChildren())
                path.push_back(path.back()->GetLastChild());
            return path;
        };
        for (int step = 0; step < 600; ++step) {
            TTree& target = next(8) == 0 ? static_cast<TTree&>(other) : static_cast<TTree&>(tree);
            // Collected anew on each step, since the change before may have freed nodes.
            const std::vector<TNode*> nodes = PreOrderNodes(target);
            const QString caption(QChar('a' + int(next(26))));
            switch (next(12)) {
            case 0:
            case 1:
            case 2: { // under any node
                // The range is one larger than the list; the extra value stands for the top level.
                const std::size_t pick = next(std::uint32_t(nodes.size()) + 1);
                target.AddNamedNode(pick == nodes.size() ? nullptr : nodes[pick], caption);
                break;
            }
            case 3:
            case 4: { // behind everything
                const std::vector<TNode*> path = lastPath(target);
                target.AddNamedNode(path[next(std::uint32_t(path.size()))], caption);
                break;
            }
            case 5:
                target.SetSortMode(std::uint8_t(next(3)));
                break;
            case 6:
                if (!nodes.empty())
                    target.DeleteNode(nodes[next(std::uint32_t(nodes.size()))]);
                break;
            case 7: {
                const std::vector<TNode*> path = lastPath(target);
                // Entry 0 is the root, which cannot be deleted, so the pick starts at 1 and needs
                // a path of at least two.
                if (path.size() > 1)
                    target.DeleteNode(path[1 + next(std::uint32_t(path.size()) - 1)]);
                break;
            }
            case 8:
                tree.Exchange(&other);
                break;
            case 9:
                if (next(2) == 0) {
                    BinaryReader r(foreignNumbers);
                    target.ReadFromFile(r);
                    // Read numbers stay as they are until the first change,
                    // even one behind everything.
                    EXPECT_EQ(target.FindNode(1), nullptr);
                    EXPECT_EQ(target.GetFirst()->GetLastChild()->GetNumber(), 9);
                    // With this mode both possible parents, the root and z, put the new node
                    // behind z. A count then gives 1, 2, 3 and 4; merely numbering the new node 4
                    // would leave 5 and 9 standing.
                    target.SetSortMode(TNode::SortLast);
                    target.AddNamedNode(next(2) ? nullptr : target.GetRoot()->GetLastChild(), caption);
                } else {
                    const QByteArray saved = Save(&target == &tree ? other : tree);
                    BinaryReader r(saved);
                    target.ReadFromFile(r);
                }
                break;
            case 10: {
                std::unique_ptr<TTree> copy = target.Clone();
                // The old nodes end up in the copy and are freed with it at the end of this case.
                target.Exchange(copy.get());
                break;
            }
            default:
                // Only the value 11 gets here, so about one step in twelve checks, after a run of
                // unchecked changes.
                ExpectPreOrderNumbers(target, int(next(4)));
                break;
            }
            // A failed ASSERT in the helper returns from the helper alone, so the loop has to stop
            // itself.
            if (HasFatalFailure())
                return;
        }
        ExpectPreOrderNumbers(tree, 0);
        ExpectPreOrderNumbers(other, 3);
    }
}
