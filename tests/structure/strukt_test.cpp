/*
 * Checks the trees of a plan model, for cost centres (KST), cost units (KT) and accounts (KA),
 * from their default form through saving and loading to the calculation run over them. Most tests
 * change a tree, send it through SaveToProject and LoadFromProject, and compare the text lines
 * Dump makes of it before and after. The file tests read the archive byte by byte with Directory,
 * and the damage tests build an archive by hand and expect a refused load to leave tree, ids,
 * placement and units as they were. A load consumes the archive, so every further load needs a new
 * save or a newly written member. The calculation tests replace direct costs and asset booking by
 * logging fakes and watch each progress form the model announces.
 */
#include "structure/strukt.h"

#include "model/archive.h"
#include "model/horizon.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "structure/kainhalt.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/structuretest.h"
#include "structure/units.h"
#include "support/testsupport.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>

using namespace structure;
using namespace structuretest;
using model::TNode;
using testsupport::Bytes;
using testsupport::Hex;
using testsupport::Le32;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace db = platform::db;

namespace {

// One line per node: level (the root 0), text, id, flags, attributes, link and use count,
// expanded.
std::vector<std::string> Dump(const TStrukt& tree)
{
    // Walks the tree with a stack of its own instead of recursion and yields the nodes in
    // pre-order, the order in which the node table numbers its rows. Two trees with equal dumps
    // therefore agree in shape, in sibling order and in every value printed here.
    std::vector<std::string> lines;
    std::vector<TNode*> pending{tree.Root()};
    while (!pending.empty()) {
        TNode* node = pending.back();
        pending.pop_back();
        const TNodeData* data = NodeDataOf(node);
        // snprintf cuts a line at 199 characters, so a very long node text loses the end of its
        // line but cannot write past the buffer.
        char line[200];
        std::snprintf(line, sizeof line, "%d %s id=%d flags=%02X attr=%X link=%d use=%d %s",
                      int(node->GetLevel()), node->GetCaption().toStdString().c_str(), data->GetId(),
                      data->GetFlags(), data->GetAttributes(), data->GetLinkCount(), data->GetUseCount(),
                      node->GetExpanded() ? "+" : "-");
        lines.emplace_back(line);
        // Children are pushed last to first, because the stack gives back the newest entry first.
        // For children a, b, c the pushes are c, b, a and the visits a, b, c.
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            pending.push_back(node->GetChild(i));
    }
    return lines;
}

// The directory of an archive: from 517 on, entries of entry length (4),
// flag (1), offset, size, stored size, name length (4 each), name.
struct TMember {
    // The name is what remains of an entry after its 21 fixed bytes; offset counts from the start
    // of the archive, so the pair offset and size can go straight into QByteArray::mid.
    QString name;
    int offset = 0;
    int size = 0;
};
std::vector<TMember> Directory(const QByteArray& archive)
{
    // Reads the directory without the program's own unpacking, so that the tests judge the written
    // bytes and not a matching pair of writer and reader.
    platform::BinaryReader reader(archive);
    // 513 is the two empty blocks of 256 bytes plus the reserved byte. The int32 entry count lies
    // there, and the first entry follows at 517.
    reader.Seek(513);
    const std::int32_t count = reader.ReadI32();
    std::vector<TMember> members;
    for (std::int32_t i = 0; i < count; ++i) {
        // The entry length counts itself: 4 (length) + 1 (flag) + 4 (offset) + 4 (size) + 4
        // (stored size) + 4 (name length) = 21, then the name. MGSTRCT.TRE with its 11 characters
        // gives 32.
        const std::int32_t length = reader.ReadI32();
        reader.Skip(1);
        TMember member;
        member.offset = reader.ReadI32();
        member.size = reader.ReadI32();
        // Passes over stored size and name length; the length of the name is taken from the entry
        // length instead.
        reader.Skip(8);
        member.name = QString::fromLatin1(reader.ReadBytes(length - 21));
        members.push_back(member);
    }
    return members;
}

// Runs a call that should fail and returns the message of its EInOutError. A call that goes
// through returns a marker text, so a comparison with the expected message fails visibly.
// Exceptions of other types are not caught here and fail the test by themselves.
template <class F>
QString ReadError(F&& f)
{
    try {
        f();
    } catch (const platform::EInOutError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// The trees of a model.
class StruktTest : public ModelFixture {
protected:
    QString Path(const QString& name) const { return m_folder.File(name); }
};

// ------------------------------------------------------------ default trees

TEST_F(StruktTest, DefaultTreesAreTheFixedOnes)
{
    // nextId is one above the highest id in the default tree: 11 where the root with id 10 stands
    // alone, 20 for the accounts with ids 10 to 19. The bounds are four window coordinates
    // followed by the window state.
    struct Case {
        StructureKind kind;
        const char* caption;
        const char* fileBase;
        TStruktPlacement bounds;
        std::int32_t nextId;
        std::vector<std::string> nodes;
    };
    const Case cases[] = {
        {StructureKind::KST, "Kostenstellenplan", "KSTSTRCT", {0, 0, 250, 200, 0}, 11,
         {"0 Kostenstellen id=10 flags=1C attr=404 link=0 use=0 -"}},
        {StructureKind::KT, "Kostenträgerstruktur", "MGSTRCT", {300, 0, 550, 200, 0}, 11,
         {"0 Kostenträger id=10 flags=1C attr=0 link=0 use=0 -"}},
        {StructureKind::KA, "Konten (Kosten / Erlöse)", "KASTRCT", {200, 220, 450, 420, 0}, 20,
         {"0 Konten id=10 flags=28 attr=0 link=0 use=0 +",
          "1 direkte Kosten/Erlöse id=11 flags=28 attr=0 link=0 use=0 +",
          "2 Erlöse id=12 flags=2C attr=0 link=0 use=0 -",
          "2 Kosten id=13 flags=2C attr=0 link=0 use=0 -",
          "1 Strukturkosten/-erlöse id=14 flags=28 attr=0 link=0 use=0 +",
          "2 Erlöse id=15 flags=2C attr=0 link=0 use=0 -",
          "2 Kosten id=16 flags=2C attr=0 link=0 use=0 -",
          "1 neutrale Aufwendungen/Erträge id=17 flags=28 attr=0 link=0 use=0 +",
          "2 a.o. Erträge id=18 flags=2C attr=0 link=0 use=0 -",
          "2 a.o. Aufwendungen id=19 flags=2C attr=0 link=0 use=0 -"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TStrukt& tree = m_model.Strukt(c.kind);
        EXPECT_EQ(tree.Caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(tree.FileBase(), QString::fromUtf8(c.fileBase));
        EXPECT_EQ(tree.Placement(), c.bounds);
        EXPECT_EQ(tree.GetNextId(), c.nextId);
        EXPECT_EQ(Dump(tree), c.nodes);
        EXPECT_EQ(tree.NodeCount(), int(c.nodes.size()));
        EXPECT_EQ(tree.CurrentNode(), tree.Root());
        EXPECT_EQ(tree.GetArchiveFileName(), m_folder.Path() + "/" + c.fileBase + ".STR");
        // The node store has one element per node, named by its text.
        const model::TDimension* dimension = tree.NodeStore().GetDimensionList().GetDimension(0);
        ASSERT_NE(dimension, nullptr);
        // Elements are looked up by node id, so store and tree have to agree on the ids as well as
        // on the number of nodes.
        EXPECT_EQ(dimension->GetElementCount(), int(c.nodes.size()));
        EXPECT_EQ(dimension->GetElementNameById(10), tree.Root()->GetCaption());
    }
}

// Building the default trees has effects outside the trees themselves: node ids turn up as
// elements in the dimension lists of the model and of the result cube, and the accounts get their
// cell data. Cubes are addressed by these ids.
TEST_F(StruktTest, DefaultTreesPutTheirElementsIntoTheModelAndAccountDataIntoTheStore)
{
    model::TAlea& gkResu = m_model.Cube(kGKResuCube);
    EXPECT_EQ(gkResu.GetDimensionList().GetDimension(0)->GetElementNameById(10), "Kostenstellen");
    EXPECT_TRUE(m_model.GKDims()->HasElement(QStringLiteral("KST"), 10));
    EXPECT_TRUE(m_model.KSTDims()->HasElement(QStringLiteral("KST"), 10));
    EXPECT_TRUE(m_model.EKDims()->HasElement(QStringLiteral("KT"), 10));
    EXPECT_TRUE(m_model.KTDims()->HasElement(QStringLiteral("KT"), 10));

    TStrukt& ka = KA();
    // The store works on the shared list of accounts.
    EXPECT_EQ(&ka.NodeStore().GetDimensionList(), m_model.KADims().get());
    EXPECT_EQ(m_model.KADims()->GetDimension(0)->GetElementCount(), 10);
    const model::TDimension* param = gkResu.GetDimensionList().FindDimension(QStringLiteral("PARAM"));
    EXPECT_EQ(param->GetElementNameById(0), "AFA");
    EXPECT_EQ(param->GetElementNameById(1), "ZINS");
    EXPECT_EQ(param->GetElementNameById(17), "neutrale Aufwendungen/Erträge");

    // id -> kind, revenue, account flags
    const std::map<int, std::array<int, 3>> accounts = {
        {10, {0, 0, 0}}, {11, {0, 0, 0}}, {12, {1, 1, 0}}, {13, {1, 0, 0}}, {14, {0, 0, 0}},
        {15, {2, 1, 0}}, {16, {2, 0, 0}}, {17, {0, 0, 0}}, {18, {3, 1, 1}}, {19, {3, 0, 1}}};
    for (const auto& [id, expected] : accounts) {
        SCOPED_TRACE(id);
        // The cast to a reference throws std::bad_cast for a cell of another type, so a wrong kind
        // of data ends the test instead of being read as an account.
        model::TAleaObjectRef cell(ka.NodeStore().GetObject({id}, true));
        const auto& data = dynamic_cast<const TKAObject&>(*cell);
        // The revenue bit is split off and compared by itself, which leaves the remaining flags
        // for the third number. Account 18 expects {3, 1, 1}: kind 3, revenue, and 1 once
        // kKAFlagErloes is masked out; account 19 differs only in the revenue bit.
        const int revenue = (data.flags & kKAFlagErloes) ? 1 : 0;
        EXPECT_EQ((std::array<int, 3>{data.kind, revenue, data.flags & ~kKAFlagErloes}), expected);
    }
    // The other trees' stores hold the data of their kind.
    model::TAleaObjectRef kst(KST().NodeStore().GetObject({10}, true));
    EXPECT_NE(dynamic_cast<const TKSTObject*>(kst.get()), nullptr);
    model::TAleaObjectRef kt(KT().NodeStore().GetObject({10}, true));
    EXPECT_NE(dynamic_cast<const TKTObject*>(kt.get()), nullptr);
}

// The image depends on three things: a node with children shows a folder, open or closed by its
// expansion; a group shows a closed folder even while it is empty; a childless node that is no
// group is a leaf.
TEST(StruktImage, FollowsChildrenExpansionAndGroup)
{
    model::TTree tree;
    auto* group = new TNodeData();
    group->SetGroup(true);
    TNode* parent = tree.AddNode(nullptr, QStringLiteral("p"), true, new TNodeData());
    TNode* emptyGroup = tree.AddNode(nullptr, QStringLiteral("g"), true, group);
    TNode* leaf = tree.AddNode(parent, QStringLiteral("l"), true, new TNodeData());
    parent->SetExpanded(true);
    EXPECT_EQ(TStrukt::NodeImage(parent), TStrukt::kImageOpenFolder);
    parent->SetExpanded(false);
    EXPECT_EQ(TStrukt::NodeImage(parent), TStrukt::kImageClosedFolder);
    EXPECT_EQ(TStrukt::NodeImage(emptyGroup), TStrukt::kImageClosedFolder);
    EXPECT_EQ(TStrukt::NodeImage(leaf), TStrukt::kImageLeaf);
}

// ------------------------------------------------------------ FindNodeById

TEST_F(StruktTest, FindNodeByIdFollowsTheTreeAndForgetsDeletedIds)
{
    TStrukt& tree = KA();
    for (int id = 10; id <= 19; ++id)
        ASSERT_NE(tree.FindNodeById(id), nullptr) << id;
    EXPECT_EQ(tree.FindNodeById(13)->GetCaption(), "Kosten");
    EXPECT_EQ(NodeDataOf(tree.FindNodeById(13)->GetParent())->GetId(), 11);
    // 20 is the id the tree will hand out next, so no node has it yet; ids start at 10, so 0
    // belongs to no node either.
    EXPECT_EQ(tree.FindNodeById(20), nullptr);
    EXPECT_EQ(tree.FindNodeById(0), nullptr);

    // A node made after a lookup is found; a deleted one is not, also after
    // save and load.
    const std::int32_t id = tree.TakeId();
    auto* data = new TNodeData();
    data->SetId(id);
    TNode* added = tree.Tree().AddNode(tree.FindNodeById(13), QStringLiteral("Material"), true, data);
    EXPECT_EQ(tree.FindNodeById(id), added);
    // Node 14 is the parent of 15 and 16. Deleting it removes the whole branch, so the lookup has
    // to forget 16 too, though only 14 was named in the call.
    tree.Tree().DeleteNode(tree.FindNodeById(14));
    EXPECT_EQ(tree.FindNodeById(14), nullptr);
    EXPECT_EQ(tree.FindNodeById(16), nullptr);
    // An id set on a node after it was indexed.
    NodeDataOf(added)->SetId(tree.TakeId());
    // The second TakeId gave id + 1, so the node moved from 20 to 21. A lookup that trusted an
    // older index would still find it under 20.
    EXPECT_EQ(tree.FindNodeById(id), nullptr);
    EXPECT_EQ(tree.FindNodeById(id + 1), added);

    tree.SaveToProject();
    // The default tree brings node 14 back and drops Material. The checks after the load therefore
    // hold only if the load really replaced the tree by the saved one.
    tree.BuildDefaultTree();
    tree.LoadFromProject();
    EXPECT_EQ(tree.FindNodeById(14), nullptr);
    EXPECT_EQ(tree.FindNodeById(id + 1)->GetCaption(), "Material");
    // Two ids were taken, 20 and 21, so the next is 22. The count is saved with the tree, which
    // keeps the unused 20 from being given out again.
    EXPECT_EQ(tree.GetNextId(), id + 2);
}

// ------------------------------------------------------------ files

// The tiny tree: the cost-unit root and one child, with the units list as
// side file.
class StruktFileTest : public StruktTest {
protected:
    StruktFileTest() : m_units(m_model.Units()), m_tree(&KT())
    {
        // One unit is enough to show that the side file travels along: kg must turn up in the
        // saved bytes, and must survive a load that is refused.
        m_units.AddUnit(QStringLiteral("kg"));
        auto* data = new TNodeData();
        // The child gets id 11, which leaves 12 as the next id. Both numbers come back in the
        // expected bytes and in the checks after a refused load.
        data->SetId(m_tree->TakeId());
        data->SetUseCount(2);
        data->SetAttribute(1, true);
        m_tree->Tree().AddNode(m_tree->Root(), QStringLiteral("Ä"), true, data)->SetExpanded(false);
        m_tree->Root()->SetExpanded(true);
    }

    TUnitList& m_units;
    // Points to the tree inside the model, which the fixture owns and which outlives this pointer.
    TStrukt* m_tree;
};

TEST_F(StruktFileTest, SaveWritesTheMemberAsWorkedOutByHand)
{
    // Everything below is compared with numbers worked out from the file layout, so a change of
    // the format shows up here even if saving and loading still fit each other.
    m_tree->SaveToProject();
    const QByteArray str = ReadAll(Path("MGSTRCT.STR"));
    // Only the archive stays.
    for (const char* name : {"MGSTRCT.NDX", "MGSTRCT.DB", "MGSTRCT.TRE", "UNITS.LST", "KT.ALE"})
        EXPECT_FALSE(QFileInfo::exists(Path(name))) << name;

    // Two empty blocks, the reserved byte, nine entries: the tree archive,
    // the side files of the cost units in their order, the store's archive;
    // the data from 517 + the nine entries (21 bytes and the name each), one
    // member after the other.
    EXPECT_EQ(Hex(str.left(512)), Hex(QByteArray(512, '\0')));
    const std::vector<TMember> members = Directory(str);
    QStringList names;
    for (const TMember& member : members)
        names << member.name;
    EXPECT_EQ(names, (QStringList{"MGSTRCT.TRE", "EK.ALE", "EKDIM.DIM", "KTTAB.ALE", "KTDIM.DIM", "KTPARAMS.PRM",
                                  "KTGRP.GRP", "UNITS.LST", "KT.ALE"}));
    // The sum takes the names in directory order: 9 x 21 = 189 fixed bytes and 80 bytes of names
    // after 517 give 786. A new or renamed side file moves this start.
    const int dataStart = 517 + 9 * 21 + 11 + 6 + 9 + 9 + 9 + 12 + 9 + 9 + 6;
    ASSERT_EQ(dataStart, 786);
    // The size lies 9 bytes into the entry, behind entry length (4), flag (1) and offset (4). It
    // is read from the file and not worked out, because it depends on the size of the database
    // table.
    const int treSize = platform::BinaryReader(str.mid(517 + 9, 4)).ReadI32();
    // In order: the reserved byte and the count 9, then the first entry with length 32, flag 0,
    // offset, size, stored size 0, name length 11 and the name.
    const QByteArray first = Bytes({0, 9, 0, 0, 0}) + Le32(32) + Bytes({0}) + Le32(dataStart) + Le32(treSize) +
                             Le32(0) + Le32(11) + "MGSTRCT.TRE";
    EXPECT_EQ(Hex(str.mid(512, first.size())), Hex(first));
    // Each member has to begin where the one before it ends, which also confirms the tree
    // archive's size that was taken from the file above.
    for (std::size_t i = 1; i < members.size(); ++i)
        EXPECT_EQ(members[i].offset, members[i - 1].offset + members[i - 1].size) << members[i].name.toStdString();
    const TMember& units = members[7];
    // The units file holds an int32 count and then, for each unit, an int32 length and the text:
    // one unit, two characters, kg.
    EXPECT_EQ(Hex(str.mid(units.offset, units.size)), Hex(Bytes({1, 0, 0, 0, 2, 0, 0, 0, 'k', 'g'})));

    // The tree archive: the index file (21 bytes from 517 + 32 + 31) and the
    // node table.
    const QByteArray tre = str.mid(dataStart, treSize);
    EXPECT_EQ(Hex(tre.mid(512, 5)), Hex(Bytes({0, 2, 0, 0, 0})));
    // The name stands behind the 21 fixed bytes of its entry. The first entry is 21 + 11 = 32
    // bytes long, so the name of the second begins at 517 + 32 + 21.
    EXPECT_EQ(tre.mid(517 + 21, 11), "MGSTRCT.NDX");
    EXPECT_EQ(tre.mid(517 + 32 + 21, 10), "MGSTRCT.DB");
    // The index file is the next id 12, four window coordinates and one byte of window state: 5 x
    // 4 + 1 = 21 bytes. With directory entries of 32 and 31 bytes its data begin at 517 + 63 =
    // 580.
    const QByteArray ndx = Le32(12) + Le32(300) + Le32(0) + Le32(550) + Le32(200) + Bytes({0});
    EXPECT_EQ(Hex(tre.mid(517 + 5, 8)), Hex(Le32(580) + Le32(21)));
    EXPECT_EQ(Hex(tre.mid(580, 21)), Hex(ndx));

    const QString stage = Path("stage/");
    ASSERT_TRUE(QDir().mkpath(stage));
    // The node table begins at 580 + 21 = 601 and runs to the end of the tree archive. It is
    // written out as a file of its own so that its rows can be read by a query instead of being
    // compared byte by byte.
    WriteAll(stage + "MGSTRCT.DB", tre.mid(601));
    db::Query rows(m_model.TvrBase());
    rows.SetSql("SELECT NODE, EXPANDED, NR, PARENT, DATASIZE, DATA FROM " +
                db::QuoteIdentifier(stage + "MGSTRCT.DB") + "\n ORDER BY NR");
    rows.Open();
    ASSERT_EQ(rows.RecordCount(), 2);
    EXPECT_EQ(rows.FieldByName("NODE").AsString(), "Kostenträger");
    EXPECT_TRUE(rows.FieldByName("EXPANDED").AsBoolean());
    EXPECT_EQ(rows.FieldByName("NR").AsInteger(), 0);
    // PARENT holds the NR of the parent row and not its node id; -1 marks the root. The child
    // therefore has 0 here, although the root's id is 10.
    EXPECT_EQ(rows.FieldByName("PARENT").AsInteger(), -1);
    EXPECT_EQ(rows.FieldByName("DATASIZE").AsInteger(), 13);
    EXPECT_EQ(Hex(rows.FieldByName("DATA").AsBlob()), Hex(Bytes({0, 0, 0x1C, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    rows.Next();
    EXPECT_EQ(rows.FieldByName("NODE").AsString(), "Ä");
    EXPECT_FALSE(rows.FieldByName("EXPANDED").AsBoolean());
    EXPECT_EQ(rows.FieldByName("NR").AsInteger(), 1);
    EXPECT_EQ(rows.FieldByName("PARENT").AsInteger(), 0);
    EXPECT_EQ(rows.FieldByName("DATASIZE").AsInteger(), 13);
    // Use count 2 clears the not-in-use bits 0x02 and 0x08 of 0x5F.
    EXPECT_EQ(Hex(rows.FieldByName("DATA").AsBlob()), Hex(Bytes({0, 0, 0x55, 11, 0, 0, 0, 1, 0, 0, 0, 2, 0})));
}

TEST_F(StruktFileTest, SaveAndLoadGiveTheSameTreeAgain)
{
    // More shape: a deleted id, a collapsed branch, flags, counts, a store
    // cell, the window's place.
    TNode* child = m_tree->Root()->GetFirstChild();
    // The three nodes get the ids 12, 13 and 14. Attribute 32 appears as attr=20 in the dump,
    // which prints attributes in hexadecimal.
    for (const char* text : {"b1", "b2", "b3"}) {
        auto* data = new TNodeData();
        data->SetId(m_tree->TakeId());
        data->SetLinkCount(3);
        data->SetGroup(true);
        data->SetAttribute(32, true);
        m_tree->Tree().AddNode(child, QString::fromUtf8(text), true, data);
    }
    // 13 is b2, the middle one, so the saved tree has a hole in its ids. The next id stays 15 and
    // must not fall back to fill the hole.
    m_tree->Tree().DeleteNode(m_tree->FindNodeById(13));
    child->SetExpanded(true);
    m_tree->SetPlacement({-5, 7, 400, 300, 2});
    m_units.AddUnit(QStringLiteral("Stück"));

    const std::vector<std::string> before = Dump(*m_tree);
    const std::int32_t nextId = m_tree->GetNextId();
    m_tree->SaveToProject();

    // Tree and units are emptied first, so that what the checks find can only come from the
    // archive.
    m_tree->BuildDefaultTree();
    m_units.Clear();
    m_tree->LoadFromProject();
    EXPECT_EQ(Dump(*m_tree), before);
    EXPECT_EQ(m_tree->GetNextId(), nextId);
    EXPECT_EQ(m_tree->Placement(), (TStruktPlacement{-5, 7, 400, 300, 2}));
    EXPECT_EQ(m_units.Units(), (QStringList{"kg", "Stück"}));
    EXPECT_EQ(m_tree->CurrentNode(), m_tree->Root());
    // A successful load takes the archive away. That is why the second round below has to save
    // again before it can load.
    EXPECT_FALSE(QFileInfo::exists(Path("MGSTRCT.STR")));

    // And once more round.
    m_tree->SaveToProject();
    m_tree->LoadFromProject();
    EXPECT_EQ(Dump(*m_tree), before);
}

// The cells of a tree's store are saved in its archive: the number 7 at node 10 is gone after the
// default tree is built and is back after the load.
TEST_F(StruktTest, NodeStoreCellsTravelWithTheTree)
{
    TStrukt& tree = KST();
    TKSTObject data;
    data.SetNumber(7);
    tree.NodeStore().SetObject({10}, &data);
    tree.SaveToProject();
    tree.BuildDefaultTree();
    {
        model::TAleaObjectRef cell(tree.NodeStore().GetObject({10}, true));
        EXPECT_EQ(dynamic_cast<const TKSTObject&>(*cell).GetNumber(), 0);
    }
    tree.LoadFromProject();
    model::TAleaObjectRef cell(tree.NodeStore().GetObject({10}, true));
    EXPECT_EQ(dynamic_cast<const TKSTObject&>(*cell).GetNumber(), 7);
}

QStringList MemberNames(const QByteArray& archive)
{
    QStringList names;
    for (const TMember& member : Directory(archive))
        names << member.name;
    return names;
}

TEST_F(StruktTest, CostCentreSideFilesTravelInTheirOrder)
{
    TStrukt& tree = KST();
    model::TAlea& gk = m_model.Cube(kGKCube);
    TKSTParamList& params = m_model.KSTParams();
    // A structure account, whose item a cost centre holds.
    model::TNode* miete = KA().AddChildNode(KA().FindNodeById(16), QStringLiteral("Miete"));
    auto* data = new TNodeData();
    data->SetId(tree.TakeId());
    tree.Tree().AddNode(tree.Root(), QStringLiteral("Verwaltung"), true, data);
    // A cell of this cube is addressed by the cost centre's id and then the account's id, here the
    // root 10 and the new account Miete.
    TGKObject item;
    item.SetTargetId(42);
    gk.SetObject({10, IdOf(miete)}, &item);
    params.AddParam(params.NewParam())->SetName(QStringLiteral("Fläche"));
    tree.SaveToProject();
    EXPECT_EQ(MemberNames(ReadAll(tree.GetArchiveFileName())),
              (QStringList{"KSTSTRCT.TRE", "GK.ALE", "GKDIM.DIM", "KSTTAB.ALE", "KSTDIM.DIM", "KSTPARAM.PRM",
                           "KST.ALE"}));

    // Cube, parameters and dimension list are emptied by hand, because they live in the model
    // beside the tree. Without this the checks could pass on values that never left memory.
    gk.Clear();
    params.ClearAll();
    m_model.KSTDims()->Clear(false);
    tree.BuildDefaultTree();
    tree.LoadFromProject();
    EXPECT_EQ(tree.FindNodeById(11)->GetCaption(), "Verwaltung");
    {
        model::TAleaObjectRef loaded(gk.GetObject({10, IdOf(miete)}, false));
        // The cell is fetched with false and may be empty. The assertion ends the test before the
        // next line would dereference it.
        ASSERT_TRUE(loaded);
        EXPECT_EQ(dynamic_cast<const TGKObject&>(*loaded).GetTargetId(), 42);
    }
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params.GetParam(0)->GetName(), "Fläche");
    EXPECT_TRUE(m_model.KSTDims()->HasElement(QStringLiteral("KST"), 10));
    // Loading rebuilds the result cube's elements from the tree.
    const model::TDimensionList& resu = m_model.Cube(kGKResuCube).GetDimensionList();
    EXPECT_EQ(resu.FindDimension(QStringLiteral("KST"))->GetElementNameById(11), "Verwaltung");
    EXPECT_EQ(resu.FindDimension(QStringLiteral("PARAM"))->GetElementNameById(1), "ZINS");
}

// A member made by hand: index bytes, node rows, side files.
struct TRow {
    // One row of the node table as a test wants it stored. dataSize is kept apart from data so
    // that a case can make the two contradict each other.
    QString text;
    bool expanded;
    std::int32_t nr;
    std::int32_t parent;
    std::int32_t dataSize;
    QByteArray data;
};

QByteArray NodeBytes(std::int32_t id, std::uint8_t flags = 0x5F)
{
    // The 13 bytes of a node's data: two zero bytes, the flags, the id (4), the attributes (4) and
    // the use count (2). With id 11 and flags 0x55 in place of 0x5F, only attributes and use count
    // would differ from the saved child above.
    return Bytes({0, 0, flags}) + Le32(id) + Le32(0) + Bytes({0, 0});
}

class StruktDamageTest : public StruktFileTest {
protected:
    // Builds the archive in two stages like the program does: index file and node table go into
    // MGSTRCT.TRE, and this goes with the side files into MGSTRCT.STR. The assertions inside leave
    // only this function when they fail; the calling test goes on.
    void WriteMember(const QByteArray& ndx, const std::vector<TRow>& rows, const QByteArray& units)
    {
        WriteAll(Path("MGSTRCT.NDX"), ndx);
        {
            // The table object lives only in this block, so it is gone before PackArchive reads
            // the file it wrote.
            db::Table table(m_model.TvrBase(), QStringLiteral("MGSTRCT.DB"));
            table.SetFieldDefs({{"NODE", db::FieldKind::String},
                                {"EXPANDED", db::FieldKind::Boolean},
                                {"NR", db::FieldKind::Integer},
                                {"PARENT", db::FieldKind::Integer},
                                {"DATASIZE", db::FieldKind::Integer},
                                {"DATA", db::FieldKind::Blob}});
            table.CreateTable();
            table.Open();
            for (const TRow& row : rows) {
                table.Append();
                table.FieldByName("NODE").SetString(row.text);
                table.FieldByName("EXPANDED").SetBoolean(row.expanded);
                table.FieldByName("NR").SetInteger(row.nr);
                table.FieldByName("PARENT").SetInteger(row.parent);
                table.FieldByName("DATASIZE").SetInteger(row.dataSize);
                table.FieldByName("DATA").SetBlob(row.data);
                table.Post();
            }
        }
        ASSERT_TRUE(model::PackArchive({Path("MGSTRCT.NDX"), Path("MGSTRCT.DB")}, Path("MGSTRCT.TRE"),
                                       {.eraseSources = true}));
        // The side files the program writes, and the units by hand. Files
        // that do not exist are not packed.
        m_model.EKDims()->SaveToFile();
        m_model.KTDims()->SaveToFile();
        m_model.KTParams().SaveToFile();
        m_model.KTGroups().SaveToFile();
        // A units file left in the folder would be packed as well. Removing it first makes empty
        // units mean a member without UNITS.LST.
        QFile::remove(Path("UNITS.LST"));
        if (!units.isEmpty())
            WriteAll(Path("UNITS.LST"), units);
        // Only six of the nine members are packed. Those left out, EK.ALE, KTTAB.ALE and KT.ALE,
        // may be missing and the member still loads; a missing UNITS.LST is refused.
        ASSERT_TRUE(model::PackArchive({Path("MGSTRCT.TRE"), Path("EKDIM.DIM"), Path("KTDIM.DIM"),
                                        Path("KTPARAMS.PRM"), Path("KTGRP.GRP"), Path("UNITS.LST")},
                                       Path("MGSTRCT.STR"), {.eraseSources = true}));
    }

    // Next id 20, window coordinates 1 to 4, window state 1. All differ from the values of the
    // fixture's tree, so a load and a refusal can be told apart.
    const QByteArray m_ndx = Le32(20) + Le32(1) + Le32(2) + Le32(3) + Le32(4) + Bytes({1});
    const QByteArray m_units1 = Bytes({1, 0, 0, 0, 1, 0, 0, 0, 't'});
    std::vector<TRow> GoodRows() const
    {
        // R has the children a and c, and b lies below a. Each row's place in the list equals its
        // NR, which the tests use when they pick a row by index. The ids jump from 12 to 15,
        // because gaps in the ids are allowed while gaps in NR are not.
        return {{"R", true, 0, -1, 13, NodeBytes(10, 0x1C)},
                {"a", true, 1, 0, 13, NodeBytes(11)},
                {"b", false, 2, 1, 13, NodeBytes(12)},
                {"c", false, 3, 0, 13, NodeBytes(15)}};
    }
};

TEST_F(StruktDamageTest, AMemberMadeByHandLoads)
{
    WriteMember(m_ndx, GoodRows(), m_units1);
    m_tree->LoadFromProject();
    EXPECT_EQ(Dump(*m_tree), (std::vector<std::string>{"0 R id=10 flags=1C attr=0 link=0 use=0 +",
                                                       "1 a id=11 flags=5F attr=0 link=0 use=0 +",
                                                       "2 b id=12 flags=5F attr=0 link=0 use=0 -",
                                                       "1 c id=15 flags=5F attr=0 link=0 use=0 -"}));
    EXPECT_EQ(m_tree->GetNextId(), 20);
    EXPECT_EQ(m_tree->Placement(), (TStruktPlacement{1, 2, 3, 4, 1}));
    EXPECT_EQ(m_units.Units(), QStringList{"t"});
    // No store archive: the store starts empty.
    EXPECT_EQ(m_tree->NodeStore().Cache().Count(), 0);
}

// The program writes the rows in pre-order; rows stored in another order
// load as the rows sorted by NR, and damage found among them still loads
// nothing.
TEST_F(StruktDamageTest, RowsInAnotherOrderLoadSortedByNumber)
{
    const std::vector<TRow> good = GoodRows();
    // Builds a row list from places in the good list; since place and NR agree, {3, 2, 1, 0}
    // stores the rows by falling NR.
    const auto inOrder = [&good](std::initializer_list<int> order) {
        std::vector<TRow> rows;
        for (const int i : order)
            rows.push_back(good[std::size_t(i)]);
        return rows;
    };
    // The first order puts every child before its parent, the second swaps only the last two rows,
    // and the third puts b before its parent a. All three must give the same tree as the sorted
    // rows.
    for (const auto& rows : {inOrder({3, 2, 1, 0}), inOrder({0, 1, 3, 2}), inOrder({0, 2, 1, 3})}) {
        WriteMember(m_ndx, rows, m_units1);
        m_tree->LoadFromProject();
        EXPECT_EQ(Dump(*m_tree), (std::vector<std::string>{"0 R id=10 flags=1C attr=0 link=0 use=0 +",
                                                           "1 a id=11 flags=5F attr=0 link=0 use=0 +",
                                                           "2 b id=12 flags=5F attr=0 link=0 use=0 -",
                                                           "1 c id=15 flags=5F attr=0 link=0 use=0 -"}));
    }

    const std::vector<std::string> before = Dump(*m_tree);
    std::vector<TRow> twice = inOrder({0, 1, 3, 2});
    // Place 3 of this order is row b with NR 2. It gets id 11, which a already has, so the
    // repeated id sits in rows that also need sorting.
    twice[3].data = NodeBytes(11);
    std::vector<TRow> duplicateNr = inOrder({0, 1, 2, 3});
    // A second copy of row b makes the numbers 0, 1, 2, 3, 2, so sorting them cannot give an
    // unbroken sequence.
    duplicateNr.push_back(good[2]);
    for (const auto& rows : {twice, duplicateNr}) {
        WriteMember(m_ndx, rows, m_units1);
        EXPECT_EQ(ReadError([&] { m_tree->LoadFromProject(); }), platform::ReadErrorText());
        EXPECT_EQ(Dump(*m_tree), before);
        QFile::remove(Path("MGSTRCT.STR"));
    }
}

TEST_F(StruktDamageTest, ADamagedMemberLoadsNothing)
{
    // Returns the good rows with a single one changed, so that each case carries exactly one kind
    // of damage and the refusal can be put down to it.
    const auto rowsWith = [this](int index, auto change) {
        std::vector<TRow> rows = GoodRows();
        change(rows[std::size_t(index)]);
        return rows;
    };
    struct Case {
        const char* what;
        QByteArray ndx;
        std::vector<TRow> rows;
        QByteArray units;
    };
    // The cases mark the limits of a valid member. The index file needs all 21 bytes and a window
    // state below 3. A parent's NR must be smaller than the row's own, and -1 belongs to the root
    // alone. Ids run from 10 up to one below the next id, so with 20 in the index file 19 would
    // pass and 20 does not. The damaged units file announces five texts and holds one.
    const std::vector<Case> cases = {
        {"short index file", m_ndx.left(20), GoodRows(), m_units1},
        {"window state 3", m_ndx.left(20) + Bytes({3}), GoodRows(), m_units1},
        {"no rows", m_ndx, {}, m_units1},
        {"DATASIZE 12", m_ndx, rowsWith(2, [](TRow& r) { r.dataSize = 12; }), m_units1},
        {"DATA of 12 bytes", m_ndx, rowsWith(2, [](TRow& r) { r.data.chop(1); }), m_units1},
        {"PARENT = NR", m_ndx, rowsWith(2, [](TRow& r) { r.parent = 2; }), m_units1},
        {"PARENT -1 below the root", m_ndx, rowsWith(3, [](TRow& r) { r.parent = -1; }), m_units1},
        {"root with a parent", m_ndx, rowsWith(0, [](TRow& r) { r.parent = 0; }), m_units1},
        {"gap in NR", m_ndx, rowsWith(3, [](TRow& r) { r.nr = 4; }), m_units1},
        {"id twice", m_ndx, rowsWith(3, [](TRow& r) { r.data = NodeBytes(11); }), m_units1},
        {"id from beyond NextId", m_ndx, rowsWith(3, [](TRow& r) { r.data = NodeBytes(20); }), m_units1},
        {"id below 10", m_ndx, rowsWith(3, [](TRow& r) { r.data = NodeBytes(1); }), m_units1},
        {"damaged side file", m_ndx, GoodRows(), Bytes({5, 0, 0, 0, 1, 0, 0, 0, 't'})},
        {"missing side file", m_ndx, GoodRows(), QByteArray()},
    };

    // The tree as it stands, with a store cell, is what must stay.
    const std::vector<std::string> before = Dump(*m_tree);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteMember(c.ndx, c.rows, c.units);
        EXPECT_EQ(ReadError([&] { m_tree->LoadFromProject(); }), platform::ReadErrorText());
        EXPECT_EQ(Dump(*m_tree), before);
        // The fixture's values must stay: next id 12 and not 20 from the index file, the default
        // window and not 1 to 4. In the last two cases the tree itself is in order and only the
        // units fail, and still neither may change.
        EXPECT_EQ(m_tree->GetNextId(), 12);
        EXPECT_EQ(m_tree->Placement(), (TStruktPlacement{300, 0, 550, 200, 0}));
        EXPECT_EQ(m_units.Units(), QStringList{"kg"});
        QFile::remove(Path("MGSTRCT.STR"));
    }
}

TEST_F(StruktDamageTest, NoArchiveOrAForeignFileLoadsNothing)
{
    const std::vector<std::string> before = Dump(*m_tree);
    EXPECT_EQ(ReadError([&] { m_tree->LoadFromProject(); }), platform::ReadErrorText());
    // 700 bytes reach beyond the place where the directory would begin, so the file is not refused
    // merely for being too short to hold one.
    WriteAll(Path("MGSTRCT.STR"), QByteArray(700, 'x'));
    EXPECT_EQ(ReadError([&] { m_tree->LoadFromProject(); }), platform::ReadErrorText());
    // A node table that is no table.
    WriteAll(Path("MGSTRCT.NDX"), m_ndx);
    WriteAll(Path("MGSTRCT.DB"), QByteArray("no table"));
    ASSERT_TRUE(model::PackArchive({Path("MGSTRCT.NDX"), Path("MGSTRCT.DB")}, Path("MGSTRCT.TRE"),
                                   {.eraseSources = true}));
    ASSERT_TRUE(model::PackArchive({Path("MGSTRCT.TRE")}, Path("MGSTRCT.STR"), {.eraseSources = true}));
    EXPECT_EQ(ReadError([&] { m_tree->LoadFromProject(); }), platform::ReadErrorText());
    EXPECT_EQ(Dump(*m_tree), before);
}

TEST_F(StruktTest, ADamagedNodeStoreLoadsNothing)
{
    TStrukt& tree = KT();
    tree.SaveToProject();
    // Replace the store's archive in the member by one that is no archive.
    const QStringList names = MemberNames(ReadAll(tree.GetArchiveFileName()));
    // The store's archive is the last member; the test relies on the name to replace this file and
    // no other.
    ASSERT_EQ(names.last(), "KT.ALE");
    const QString stage = Path("stage");
    ASSERT_TRUE(QDir().mkpath(stage));
    ASSERT_EQ(model::UnpackArchive(tree.GetArchiveFileName(), stage, {.eraseArchive = true}),
              model::UnpackResult::Ok);
    QStringList members;
    for (const QString& name : names)
        members << stage + "/" + name;
    // The genuine bytes are kept for the counter-check at the end, which shows that the exchanged
    // store alone caused the refusal.
    const QByteArray good = ReadAll(stage + "/KT.ALE");
    WriteAll(stage + "/KT.ALE", QByteArray(600, '\x01'));
    // The sources are not erased here, because the same staged files are packed a second time
    // below.
    ASSERT_TRUE(model::PackArchive(members, tree.GetArchiveFileName()));
    auto* data = new TNodeData();
    data->SetId(tree.TakeId());
    // The extra node makes the tree in memory differ from the saved one: two nodes against one.
    // Two after the refused load means nothing was taken over, and one at the end means the load
    // went through.
    tree.Tree().AddNode(tree.Root(), QStringLiteral("x"), true, data);
    EXPECT_EQ(ReadError([&] { tree.LoadFromProject(); }), platform::ReadErrorText());
    EXPECT_EQ(tree.NodeCount(), 2);
    EXPECT_EQ(tree.GetNextId(), 12);

    // The same member with the store's own archive loads.
    WriteAll(stage + "/KT.ALE", good);
    ASSERT_TRUE(model::PackArchive(members, tree.GetArchiveFileName()));
    tree.LoadFromProject();
    EXPECT_EQ(tree.NodeCount(), 1);
}

// ------------------------------------------------------------ calculation

// Cost centres 3 nodes, cost units 1; a global parameter that refers to a
// cost-unit and a cost-centre parameter. The direct costs and an asset
// register without assets are in place.
class StruktCalcTest : public StruktTest {
protected:
    StruktCalcTest()
    {
        m_model.Time().SetPeriodCount(2);
        // The two new cost centres get the ids 11 and 12 below the root 10. They share the text k,
        // so their progress texts are alike.
        for (int i = 0; i < 2; ++i)
            KST().AddChildNode(KST().Root(), QStringLiteral("k"));
        m_model.SetDirectCosts(&m_directCosts);
        m_model.SetAssetBooking(&m_assets);
        menge = AddParam(m_model.KTParams(), QStringLiteral("Menge"));
        flaeche = AddParam(m_model.KSTParams(), QStringLiteral("Fläche"));
        TGlobalParamList& globals = m_model.GlobalParams();
        global = globals.AddParam(std::make_unique<TGlobalParam>(globals));
        global->SetMode(TGlobalParam::kModeFormula);
        // The spies are attached as soon as a form is announced, so that they catch its first
        // progress report, from which MaximumOf reads. m_context ends the connection when the
        // fixture is destroyed, before the spy lists the lambda writes to are used any further.
        QObject::connect(&m_model, &TPlanModel::calcFormCreated, &m_context, [this](calc::TCalcForm* form) {
            m_created.push_back(std::make_unique<QSignalSpy>(form, &calc::TCalcForm::progressChanged));
            m_closed.push_back(std::make_unique<QSignalSpy>(form, &calc::TCalcForm::finished));
        });
    }

    // The maximum of the form made at position i, and whether it was closed.
    int MaximumOf(std::size_t i) const { return m_created.at(i)->first().at(1).toInt(); }
    bool Closed(std::size_t i) const { return m_closed.at(i)->count() == 1; }

    // The texts a form showed, each once, in order.
    static QStringList Texts(const QSignalSpy& progress)
    {
        // Reports with an empty text are passed over and repeated ones kept once, so the list
        // shows the order of the steps and not their number: two cost centres named k leave one
        // entry.
        QStringList texts;
        for (const QList<QVariant>& report : progress)
            if (!report.at(2).toString().isEmpty() && !texts.contains(report.at(2).toString()))
                texts << report.at(2).toString();
        return texts;
    }

    // Puts an account below node 13, the costs under the direct costs and revenues. The default
    // tree has only group nodes there, and without such an account nothing is distributed.
    void AddDirectAccount() { KA().AddChildNode(KA().FindNodeById(13), QStringLiteral("Material")); }

    // Declared before the spy lists and the fakes, and used only as the receiver that the
    // connection in the constructor is bound to.
    QObject m_context;
    std::vector<std::unique_ptr<QSignalSpy>> m_created;
    std::vector<std::unique_ptr<QSignalSpy>> m_closed;
    TDirectCostsLog m_directCosts;
    TNoAssets m_assets;
    TParam* menge = nullptr;
    TParam* flaeche = nullptr;
    TGlobalParam* global = nullptr;
};

TEST_F(StruktCalcTest, CalculateStructuresRunsItsStepsInOrder)
{
    AddDirectAccount();
    // The formula names one cost-unit and one cost-centre parameter. Each of the two references
    // adds 2 x 10 to the maximum, as the later run with only the cost-unit parameter shows: 70
    // instead of 90.
    global->SetFormula(Formula(RefT(menge) + QStringLiteral("+") + RefT(flaeche)));

    // Its own form: (3 + 1 + 1 + 2 + 2) x 10; the global parameters and the
    // trees report to it, the cost units before the cost centres; the direct
    // costs are emptied first and distributed last; the form is closed.
    CalculateStructures(m_model, nullptr, nullptr, kCalcDistributeDirectCosts | kCalcOwnWindow | kCalcShowNodes);
    ASSERT_EQ(m_created.size(), 1u);
    EXPECT_EQ(MaximumOf(0), 90);
    EXPECT_EQ(Texts(*m_created[0]),
              (QStringList{"Berechne Globale Parameter...", "Berechne Kostenträger > Kostenträger < ...",
                           "Berechne Kostenstelle > Kostenstellen < ...", "Berechne Kostenstelle > k < ..."}));
    // Global parameters 4 x 10 + 10, then 10 per node: 90 at the distribution.
    EXPECT_EQ(m_directCosts.log, (std::vector<std::string>{"clear", "distribute 10 at 90"}));
    EXPECT_TRUE(Closed(0));
    // Only the leaves 11 and 12 are booked with the asset register; the root 10 has children and
    // is left out. The distribution of direct costs, in contrast, gets the root.
    EXPECT_EQ(m_assets.booked, (std::vector<std::int32_t>{11, 12}));

    // A form handed in is used and not closed; without bit 0x01 nothing is
    // distributed.
    for (int flags : {0x05, 0x04}) {
        SCOPED_TRACE(flags);
        m_directCosts.log.clear();
        calc::TCalcForm given;
        // The form's range is larger than the run needs, so the position found in the log is the
        // steps really taken and not a stop at the maximum.
        given.Start(1000);
        CalculateStructures(m_model, &given, nullptr, flags);
        EXPECT_EQ(m_created.size(), 1u);
        EXPECT_TRUE(given.IsRunning());
        EXPECT_EQ(given.Text(), QStringLiteral("Berechne Globale Parameter..."));
        // The position is 50, the share of the global parameters, and their text is still the last
        // one shown. In these runs, without kCalcShowNodes, the trees neither moved the form on
        // nor wrote to it.
        EXPECT_EQ(m_directCosts.log, flags & 0x01 ? (std::vector<std::string>{"clear", "distribute 10 at 50"})
                                                  : (std::vector<std::string>{"clear"}));
    }

    // Without bit 0x04 only the global parameters make a form of their own.
    CalculateStructures(m_model, nullptr, nullptr, 0);
    ASSERT_EQ(m_created.size(), 2u);
    // The global parameters' own form covers (1 + 2 + 2) x 10 = 50; the 3 + 1 tree nodes that made
    // it 90 are not part of it.
    EXPECT_EQ(MaximumOf(1), 50);
    // Global parameters that refer to cost-unit parameters only: (3 + 1 + 1 +
    // 2) x 10.
    global->SetFormula(Formula(RefT(menge)));
    CalculateStructures(m_model, nullptr, nullptr, kCalcOwnWindow);
    ASSERT_EQ(m_created.size(), 3u);
    EXPECT_EQ(MaximumOf(2), 70);
}

TEST_F(StruktCalcTest, WithoutADirectAccountNothingIsDistributed)
{
    CalculateStructures(m_model, nullptr, nullptr, kCalcDistributeDirectCosts);
    // The list is emptied even so, which keeps results of an earlier run from standing beside an
    // accounts tree that has no direct account left.
    EXPECT_EQ(m_directCosts.log, std::vector<std::string>{"clear"});
}

TEST_F(StruktCalcTest, AnOwnFormIsClosedWhenAStepRaises)
{
    // Result tables without the cost-unit cube: the cost units raise.
    m_model.SetCostUnitCube(nullptr);
    EXPECT_THROW(CalculateStructures(m_model, nullptr, ResultTables(), kCalcDistributeDirectCosts | kCalcOwnWindow),
                 calc::ECalcException);
    ASSERT_EQ(m_created.size(), 1u);
    // The global parameter has no formula in this test, so no references are added: (3 + 1 + 1) x
    // 10 = 50.
    EXPECT_EQ(MaximumOf(0), 50);
    EXPECT_TRUE(Closed(0));
    // Emptying the direct costs comes before the step that raises and the distribution after it,
    // so the log stops at the first entry. No cost centre is booked, because the cost units are
    // calculated first.
    EXPECT_EQ(m_directCosts.log, std::vector<std::string>{"clear"});
    EXPECT_TRUE(m_assets.booked.empty());
}

TEST_F(StruktCalcTest, TheAccountsTreeCalculatesNothingAndOnlyCostCentresDistribute)
{
    KA().CalculateTree(nullptr, nullptr, kCalcOwnWindow);
    KT().CalculateTree(nullptr, nullptr, kCalcOwnWindow);
    // Both calls ask for a form of their own, but only the cost units make one; the accounts tree
    // returns without any.
    EXPECT_EQ(m_created.size(), 1u);
    KA().DistributeDirectCosts(nullptr, nullptr);
    KT().DistributeDirectCosts(nullptr, nullptr);
    EXPECT_TRUE(m_directCosts.log.empty());
    KST().DistributeDirectCosts(nullptr, nullptr);
    EXPECT_EQ(m_directCosts.log, std::vector<std::string>{"distribute 10 at no form"});
}

} // namespace
