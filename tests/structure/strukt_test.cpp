#include "structure/strukt.h"

#include "model/archive.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "structure/paramlist.h"
#include "structure/units.h"
#include "support/testsupport.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>

using namespace structure;
using model::TNode;
using testsupport::Bytes;
using testsupport::Hex;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace db = platform::db;

namespace {

// An account's data as the accounts tree's seam fills it.
class TFakeData : public model::TAleaObject {
public:
    std::uint8_t kind = 0;
    std::uint8_t revenue = 0;
    std::uint8_t flags = 0;

    int GetStreamSize() const override { return 3; }
    std::unique_ptr<model::TAleaObject> Create() const override { return std::make_unique<TFakeData>(); }
    void ReadFromBuffer(const QByteArray& buffer) override
    {
        if (buffer.size() < 3)
            throw platform::EInOutError(platform::ReadErrorText());
        kind = std::uint8_t(buffer[0]);
        revenue = std::uint8_t(buffer[1]);
        flags = std::uint8_t(buffer[2]);
    }
    void Assign(const model::TAleaObject* other) override
    {
        if (const auto* o = dynamic_cast<const TFakeData*>(other)) {
            kind = o->kind;
            revenue = o->revenue;
            flags = o->flags;
        }
    }
    bool Equals(const model::TAleaObject* other) const override
    {
        const auto* o = dynamic_cast<const TFakeData*>(other);
        return o && o->kind == kind && o->revenue == revenue && o->flags == flags;
    }
    QByteArray SaveToBuffer() const override { return Bytes({kind, revenue, flags}); }
};

// Contents that write down what is asked of them.
class TFakeContents : public TInhalt {
public:
    TFakeContents(TNode* node, model::TAlea* store, std::vector<std::string>* log, std::string name,
                  bool failCalculate = false)
        : TInhalt(node, store), m_log(log), m_name(std::move(name)), m_fail(failCalculate)
    {
    }
    std::int32_t GetId() const override
    {
        const TNodeData* data = NodeDataOf(Node());
        return data ? data->GetId() : 0;
    }
    void SetId(std::int32_t) override {}
    void Calculate(calc::TCalcForm* form, calc::TCalcResults* results, int flags) override
    {
        m_log->push_back(m_name + " calc " + std::to_string(GetId()) + " form " +
                         std::to_string(reinterpret_cast<std::uintptr_t>(form)) + " results " +
                         std::to_string(reinterpret_cast<std::uintptr_t>(results)) + " flags " +
                         std::to_string(flags));
        if (m_fail)
            throw platform::EAbort();
    }
    std::unique_ptr<model::TAleaObject> DataClass() const override { return std::make_unique<TFakeData>(); }
    bool Edit() override { return false; }
    void Reset() override {}

private:
    std::vector<std::string>* m_log;
    std::string m_name;
    bool m_fail;
};

TContentsFactory FakeFactory(std::vector<std::string>* log, std::string name, bool fail = false)
{
    return [log, name, fail](TNode* node, model::TAlea* store) -> std::unique_ptr<TInhalt> {
        if (!node)
            return TInhalt::Create<TFakeContents>(nullptr, nullptr, log, name);
        return std::make_unique<TFakeContents>(node, store, log, name, fail);
    };
}

// One line per node: level (the root 0), text, id, flags, attributes, link and use count,
// expanded.
std::vector<std::string> Dump(const TStrukt& tree)
{
    std::vector<std::string> lines;
    std::vector<TNode*> pending{tree.Root()};
    while (!pending.empty()) {
        TNode* node = pending.back();
        pending.pop_back();
        const TNodeData* data = NodeDataOf(node);
        char line[200];
        std::snprintf(line, sizeof line, "%d %s id=%d flags=%02X attr=%X link=%d use=%d %s",
                      int(node->GetLevel()), node->GetCaption().toStdString().c_str(), data->GetId(),
                      data->GetFlags(), data->GetAttributes(), data->GetLinkCount(), data->GetUseCount(),
                      node->GetExpanded() ? "+" : "-");
        lines.emplace_back(line);
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            pending.push_back(node->GetChild(i));
    }
    return lines;
}

QByteArray Le32(std::int32_t v)
{
    QByteArray bytes;
    platform::BinaryWriter(bytes).WriteI32(v);
    return bytes;
}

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

class StruktTest : public ::testing::Test {
protected:
    StruktTest() { db::TvrBase().SetPath(m_folder.Path()); }
    ~StruktTest() override
    {
        SetStructureCalcHooks({});
        db::TvrBase().SetPath(QString());
    }

    QString Path(const QString& name) const { return m_folder.File(name); }

    // A shared list with one dimension.
    std::shared_ptr<model::TDimensionList> List(const QString& file, const QString& dimension)
    {
        auto list = std::make_shared<model::TDimensionList>();
        list->SetFileName(file);
        list->SetPath(m_folder.Path());
        list->AddDimension(dimension);
        return list;
    }

    testsupport::TempFolder m_folder;
};

// ------------------------------------------------------------ default trees

TEST_F(StruktTest, DefaultTreesAreTheFixedOnes)
{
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
        TStrukt tree(c.kind, {});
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
        EXPECT_EQ(dimension->GetElementCount(), int(c.nodes.size()));
        EXPECT_EQ(dimension->GetElementNameById(10), tree.Root()->GetCaption());
    }
}

TEST_F(StruktTest, DefaultTreesPutTheirElementsIntoTheModelAndAccountDataIntoTheStore)
{
    std::vector<std::string> log;
    model::TAlea gkResu;
    gkResu.SetTableName(QStringLiteral("GKRESU.DB"));
    gkResu.SetPath(m_folder.Path());
    gkResu.AddDimension(QStringLiteral("KST"));
    gkResu.AddDimension(QStringLiteral("PARAM"));

    TStruktEnvironment kstEnv;
    kstEnv.gkResuCube = &gkResu;
    kstEnv.gkDims = List(QStringLiteral("GK.DIM"), QStringLiteral("KST"));
    kstEnv.kstDims = List(QStringLiteral("KSTD.DIM"), QStringLiteral("KST"));
    TStrukt kst(StructureKind::KST, kstEnv);
    EXPECT_EQ(gkResu.GetDimensionList().GetDimension(0)->GetElementNameById(10), "Kostenstellen");
    EXPECT_TRUE(kstEnv.gkDims->HasElement(QStringLiteral("KST"), 10));
    EXPECT_TRUE(kstEnv.kstDims->HasElement(QStringLiteral("KST"), 10));

    TStruktEnvironment ktEnv;
    ktEnv.ekDims = List(QStringLiteral("EK.DIM"), QStringLiteral("KT"));
    ktEnv.ktDims = List(QStringLiteral("KTD.DIM"), QStringLiteral("KT"));
    TStrukt kt(StructureKind::KT, ktEnv);
    EXPECT_TRUE(ktEnv.ekDims->HasElement(QStringLiteral("KT"), 10));
    EXPECT_TRUE(ktEnv.ktDims->HasElement(QStringLiteral("KT"), 10));

    TStruktEnvironment kaEnv;
    kaEnv.gkResuCube = &gkResu;
    kaEnv.kaDims = List(QStringLiteral("KAD.DIM"), QStringLiteral("KA"));
    kaEnv.contents = FakeFactory(&log, "KA");
    kaEnv.accountData = [](model::TAleaObject& data, int kind, bool revenue, std::uint8_t flags) {
        auto& fake = dynamic_cast<TFakeData&>(data);
        fake.kind = std::uint8_t(kind);
        fake.revenue = revenue ? 1 : 0;
        fake.flags = flags;
    };
    TStrukt ka(StructureKind::KA, kaEnv);
    // The store works on the shared list of accounts.
    EXPECT_EQ(&ka.NodeStore().GetDimensionList(), kaEnv.kaDims.get());
    EXPECT_EQ(kaEnv.kaDims->GetDimension(0)->GetElementCount(), 10);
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
        model::TAleaObjectRef cell(ka.NodeStore().GetObject({id}, true));
        const auto& data = dynamic_cast<const TFakeData&>(*cell);
        EXPECT_EQ((std::array<int, 3>{data.kind, data.revenue, data.flags}), expected);
    }
    EXPECT_TRUE(log.empty());
}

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
    TStrukt tree(StructureKind::KA, {});
    for (int id = 10; id <= 19; ++id)
        ASSERT_NE(tree.FindNodeById(id), nullptr) << id;
    EXPECT_EQ(tree.FindNodeById(13)->GetCaption(), "Kosten");
    EXPECT_EQ(NodeDataOf(tree.FindNodeById(13)->GetParent())->GetId(), 11);
    EXPECT_EQ(tree.FindNodeById(20), nullptr);
    EXPECT_EQ(tree.FindNodeById(0), nullptr);

    // A node made after a lookup is found; a deleted one is not, also after
    // save and load.
    const std::int32_t id = tree.TakeId();
    auto* data = new TNodeData();
    data->SetId(id);
    TNode* added = tree.Tree().AddNode(tree.FindNodeById(13), QStringLiteral("Material"), true, data);
    EXPECT_EQ(tree.FindNodeById(id), added);
    tree.Tree().DeleteNode(tree.FindNodeById(14));
    EXPECT_EQ(tree.FindNodeById(14), nullptr);
    EXPECT_EQ(tree.FindNodeById(16), nullptr);
    // An id set on a node after it was indexed.
    NodeDataOf(added)->SetId(tree.TakeId());
    EXPECT_EQ(tree.FindNodeById(id), nullptr);
    EXPECT_EQ(tree.FindNodeById(id + 1), added);

    tree.SaveToProject();
    tree.BuildDefaultTree();
    tree.LoadFromProject();
    EXPECT_EQ(tree.FindNodeById(14), nullptr);
    EXPECT_EQ(tree.FindNodeById(id + 1)->GetCaption(), "Material");
    EXPECT_EQ(tree.GetNextId(), id + 2);
}

// ------------------------------------------------------------ files

// The tiny tree: the cost-unit root and one child, with the units list as
// side file.
class StruktFileTest : public StruktTest {
protected:
    StruktFileTest()
    {
        m_units.SetFolder(m_folder.Path());
        m_units.AddUnit(QStringLiteral("kg"));
        TStruktEnvironment env;
        env.units = &m_units;
        m_tree = std::make_unique<TStrukt>(StructureKind::KT, env);
        auto* data = new TNodeData();
        data->SetId(m_tree->TakeId());
        data->SetUseCount(2);
        data->SetAttribute(1, true);
        m_tree->Tree().AddNode(m_tree->Root(), QStringLiteral("Ä"), true, data)->SetExpanded(false);
        m_tree->Root()->SetExpanded(true);
    }

    TUnitList m_units;
    std::unique_ptr<TStrukt> m_tree;
};

TEST_F(StruktFileTest, SaveWritesTheMemberAsWorkedOutByHand)
{
    m_tree->SaveToProject();
    const QByteArray str = ReadAll(Path("MGSTRCT.STR"));
    // Only the archive stays.
    for (const char* name : {"MGSTRCT.NDX", "MGSTRCT.DB", "MGSTRCT.TRE", "UNITS.LST", "KT.ALE"})
        EXPECT_FALSE(QFileInfo::exists(Path(name))) << name;

    // Two empty blocks, the reserved byte, three entries: the tree archive,
    // the units, the store's archive; the data from 517 + 32 + 30 + 27.
    EXPECT_EQ(Hex(str.left(512)), Hex(QByteArray(512, '\0')));
    const int treSize = platform::BinaryReader(str.mid(517 + 9, 4)).ReadI32();
    const QByteArray directory = Bytes({0, 3, 0, 0, 0}) + Le32(32) + Bytes({0}) + Le32(606) + Le32(treSize) +
                                 Le32(0) + Le32(11) + "MGSTRCT.TRE" + Le32(30) + Bytes({0}) +
                                 Le32(606 + treSize) + Le32(10) + Le32(0) + Le32(9) + "UNITS.LST" + Le32(27) +
                                 Bytes({0}) + Le32(616 + treSize);
    EXPECT_EQ(Hex(str.mid(512, directory.size())), Hex(directory));
    EXPECT_EQ(str.mid(512 + directory.size() + 8, 10), Le32(6) + "KT.ALE");
    EXPECT_EQ(Hex(str.mid(606 + treSize, 10)), Hex(Bytes({1, 0, 0, 0, 2, 0, 0, 0, 'k', 'g'})));

    // The tree archive: the index file (21 bytes from 517 + 32 + 31) and the
    // node table.
    const QByteArray tre = str.mid(606, treSize);
    EXPECT_EQ(Hex(tre.mid(512, 5)), Hex(Bytes({0, 2, 0, 0, 0})));
    EXPECT_EQ(tre.mid(517 + 21, 11), "MGSTRCT.NDX");
    EXPECT_EQ(tre.mid(517 + 32 + 21, 10), "MGSTRCT.DB");
    const QByteArray ndx = Le32(12) + Le32(300) + Le32(0) + Le32(550) + Le32(200) + Bytes({0});
    EXPECT_EQ(Hex(tre.mid(517 + 5, 8)), Hex(Le32(580) + Le32(21)));
    EXPECT_EQ(Hex(tre.mid(580, 21)), Hex(ndx));

    const QString stage = Path("stage/");
    ASSERT_TRUE(QDir().mkpath(stage));
    WriteAll(stage + "MGSTRCT.DB", tre.mid(601));
    db::Query rows(db::TvrBase());
    rows.SetSql("SELECT NODE, EXPANDED, NR, PARENT, DATASIZE, DATA FROM " +
                db::QuoteIdentifier(stage + "MGSTRCT.DB") + "\n ORDER BY NR");
    rows.Open();
    ASSERT_EQ(rows.RecordCount(), 2);
    EXPECT_EQ(rows.FieldByName("NODE").AsString(), "Kostenträger");
    EXPECT_TRUE(rows.FieldByName("EXPANDED").AsBoolean());
    EXPECT_EQ(rows.FieldByName("NR").AsInteger(), 0);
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
    for (const char* text : {"b1", "b2", "b3"}) {
        auto* data = new TNodeData();
        data->SetId(m_tree->TakeId());
        data->SetLinkCount(3);
        data->SetGroup(true);
        data->SetAttribute(32, true);
        m_tree->Tree().AddNode(child, QString::fromUtf8(text), true, data);
    }
    m_tree->Tree().DeleteNode(m_tree->FindNodeById(13));
    child->SetExpanded(true);
    m_tree->SetPlacement({-5, 7, 400, 300, 2});
    m_units.AddUnit(QStringLiteral("Stück"));

    const std::vector<std::string> before = Dump(*m_tree);
    const std::int32_t nextId = m_tree->GetNextId();
    m_tree->SaveToProject();

    m_tree->BuildDefaultTree();
    m_units.Clear();
    m_tree->LoadFromProject();
    EXPECT_EQ(Dump(*m_tree), before);
    EXPECT_EQ(m_tree->GetNextId(), nextId);
    EXPECT_EQ(m_tree->Placement(), (TStruktPlacement{-5, 7, 400, 300, 2}));
    EXPECT_EQ(m_units.Units(), (QStringList{"kg", "Stück"}));
    EXPECT_EQ(m_tree->CurrentNode(), m_tree->Root());
    EXPECT_FALSE(QFileInfo::exists(Path("MGSTRCT.STR")));

    // And once more round.
    m_tree->SaveToProject();
    m_tree->LoadFromProject();
    EXPECT_EQ(Dump(*m_tree), before);
}

TEST_F(StruktTest, NodeStoreCellsTravelWithTheTree)
{
    std::vector<std::string> log;
    TStruktEnvironment env;
    env.contents = FakeFactory(&log, "KST");
    TStrukt tree(StructureKind::KST, env);
    TFakeData data;
    data.kind = 7;
    tree.NodeStore().SetObject({10}, &data);
    tree.SaveToProject();
    tree.BuildDefaultTree();
    {
        model::TAleaObjectRef cell(tree.NodeStore().GetObject({10}, true));
        EXPECT_EQ(dynamic_cast<const TFakeData&>(*cell).kind, 0);
    }
    tree.LoadFromProject();
    model::TAleaObjectRef cell(tree.NodeStore().GetObject({10}, true));
    EXPECT_EQ(dynamic_cast<const TFakeData&>(*cell).kind, 7);
}

// The names in an archive's directory: from 517 on, entries of entry length
// (4), flag (1), offset, size, stored size, name length (4 each), name.
QStringList MemberNames(const QByteArray& archive)
{
    platform::BinaryReader reader(archive);
    reader.Seek(513);
    const std::int32_t count = reader.ReadI32();
    QStringList names;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t length = reader.ReadI32();
        reader.Skip(17);
        names << QString::fromLatin1(reader.ReadBytes(length - 21));
    }
    return names;
}

TEST_F(StruktTest, CostCentreSideFilesTravelInTheirOrder)
{
    model::TAlea gkResu;
    gkResu.SetTableName(QStringLiteral("GKRESU.DB"));
    gkResu.SetPath(m_folder.Path());
    gkResu.AddDimension(QStringLiteral("KST"));
    gkResu.AddDimension(QStringLiteral("PARAM"));
    TStruktEnvironment env;
    env.gkResuCube = &gkResu;
    env.gkDims = List(QStringLiteral("GKDIMS.DIM"), QStringLiteral("KST"));
    env.kstDims = List(QStringLiteral("KSTDIMS.DIM"), QStringLiteral("KST"));
    // A cube on a shared list and one with its own.
    model::TAlea gk;
    gk.SetTableName(QStringLiteral("GK.DB"));
    gk.SetPath(m_folder.Path());
    gk.SetDimensionList(env.gkDims);
    gk.SetCellType(model::kCellObject);
    gk.SetObjectClass<model::TAleaRealList>();
    gk.SetCapacity(10);
    model::TAlea kstTab;
    kstTab.SetTableName(QStringLiteral("KSTTAB.DB"));
    kstTab.SetPath(m_folder.Path());
    kstTab.AddDimension(QStringLiteral("X"));
    kstTab.SetCellType(model::kCellObject);
    kstTab.SetObjectClass<model::TAleaRealList>();
    kstTab.SetCapacity(10);
    TKSTParamList params;
    params.SetFolder(m_folder.Path());
    env.gkCube = &gk;
    env.kstTabCube = &kstTab;
    env.kstParams = &params;

    TStrukt tree(StructureKind::KST, env);
    auto* data = new TNodeData();
    data->SetId(tree.TakeId());
    tree.Tree().AddNode(tree.Root(), QStringLiteral("Verwaltung"), true, data);
    model::TAleaRealList cell(model::TRealList(1));
    cell.SetItem(0, 42);
    gk.SetObject({10}, &cell);
    params.AddParam(params.NewParam())->SetName(QStringLiteral("Fläche"));
    tree.SaveToProject();
    EXPECT_EQ(MemberNames(ReadAll(tree.GetArchiveFileName())),
              (QStringList{"KSTSTRCT.TRE", "GK.ALE", "GKDIMS.DIM", "KSTTAB.ALE", "KSTDIMS.DIM", "KSTPARAM.PRM",
                           "KST.ALE"}));

    gk.Clear();
    params.ClearAll();
    env.kstDims->Clear(false);
    tree.BuildDefaultTree();
    tree.LoadFromProject();
    EXPECT_EQ(tree.FindNodeById(11)->GetCaption(), "Verwaltung");
    {
        model::TAleaObjectRef loaded(gk.GetObject({10}, false));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(double(dynamic_cast<const model::TAleaRealList&>(*loaded).GetItem(0)), 42.0);
    }
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params.GetParam(0)->GetName(), "Fläche");
    EXPECT_TRUE(env.kstDims->HasElement(QStringLiteral("KST"), 10));
    // Loading rebuilds the result cube's elements from the tree.
    const model::TDimensionList& resu = gkResu.GetDimensionList();
    EXPECT_EQ(resu.FindDimension(QStringLiteral("KST"))->GetElementNameById(11), "Verwaltung");
    EXPECT_EQ(resu.FindDimension(QStringLiteral("PARAM"))->GetElementNameById(1), "ZINS");
}

// A member made by hand: index bytes, node rows, side files.
struct TRow {
    QString text;
    bool expanded;
    std::int32_t nr;
    std::int32_t parent;
    std::int32_t dataSize;
    QByteArray data;
};

QByteArray NodeBytes(std::int32_t id, std::uint8_t flags = 0x5F)
{
    return Bytes({0, 0, flags}) + Le32(id) + Le32(0) + Bytes({0, 0});
}

class StruktDamageTest : public StruktFileTest {
protected:
    void WriteMember(const QByteArray& ndx, const std::vector<TRow>& rows, const QByteArray& units)
    {
        WriteAll(Path("MGSTRCT.NDX"), ndx);
        {
            db::Table table(db::TvrBase(), QStringLiteral("MGSTRCT.DB"));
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
        ASSERT_TRUE(model::PackArchive(nullptr, {}, {}, {Path("MGSTRCT.NDX"), Path("MGSTRCT.DB")},
                                       Path("MGSTRCT.TRE"), false, true));
        // Files that do not exist are not packed.
        QFile::remove(Path("UNITS.LST"));
        if (!units.isEmpty())
            WriteAll(Path("UNITS.LST"), units);
        ASSERT_TRUE(model::PackArchive(nullptr, {}, {}, {Path("MGSTRCT.TRE"), Path("UNITS.LST")},
                                       Path("MGSTRCT.STR"), false, true));
    }

    const QByteArray m_ndx = Le32(20) + Le32(1) + Le32(2) + Le32(3) + Le32(4) + Bytes({1});
    const QByteArray m_units1 = Bytes({1, 0, 0, 0, 1, 0, 0, 0, 't'});
    std::vector<TRow> GoodRows() const
    {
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

TEST_F(StruktDamageTest, ADamagedMemberLoadsNothing)
{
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
    WriteAll(Path("MGSTRCT.STR"), QByteArray(700, 'x'));
    EXPECT_EQ(ReadError([&] { m_tree->LoadFromProject(); }), platform::ReadErrorText());
    // A node table that is no table.
    WriteAll(Path("MGSTRCT.NDX"), m_ndx);
    WriteAll(Path("MGSTRCT.DB"), QByteArray("no table"));
    ASSERT_TRUE(model::PackArchive(nullptr, {}, {}, {Path("MGSTRCT.NDX"), Path("MGSTRCT.DB")},
                                   Path("MGSTRCT.TRE"), false, true));
    ASSERT_TRUE(model::PackArchive(nullptr, {}, {}, {Path("MGSTRCT.TRE")}, Path("MGSTRCT.STR"), false, true));
    EXPECT_EQ(ReadError([&] { m_tree->LoadFromProject(); }), platform::ReadErrorText());
    EXPECT_EQ(Dump(*m_tree), before);
}

TEST_F(StruktTest, ADamagedNodeStoreLoadsNothing)
{
    TStrukt tree(StructureKind::KT, {});
    tree.SaveToProject();
    // Replace the store's archive in the member by one that is no archive.
    const QString stage = Path("stage");
    ASSERT_TRUE(QDir().mkpath(stage));
    ASSERT_EQ(model::UnpackArchive(nullptr, {}, tree.GetArchiveFileName(), stage, true, {}), model::UnpackOk);
    WriteAll(stage + "/KT.ALE", QByteArray(600, '\x01'));
    ASSERT_TRUE(model::PackArchive(nullptr, {}, {}, {stage + "/MGSTRCT.TRE", stage + "/KT.ALE"},
                                   tree.GetArchiveFileName(), false, false));
    auto* data = new TNodeData();
    data->SetId(tree.TakeId());
    tree.Tree().AddNode(tree.Root(), QStringLiteral("x"), true, data);
    EXPECT_EQ(ReadError([&] { tree.LoadFromProject(); }), platform::ReadErrorText());
    EXPECT_EQ(tree.NodeCount(), 2);
    EXPECT_EQ(tree.GetNextId(), 12);
}

// ------------------------------------------------------------ calculation

class StruktCalcTest : public StruktTest {
protected:
    StruktCalcTest()
    {
        TStruktEnvironment kstEnv;
        kstEnv.contents = FakeFactory(&m_log, "KST");
        m_kst = std::make_unique<TStrukt>(StructureKind::KST, kstEnv);
        TStruktEnvironment ktEnv;
        ktEnv.contents = FakeFactory(&m_log, "KT");
        m_kt = std::make_unique<TStrukt>(StructureKind::KT, ktEnv);
        for (int i = 0; i < 2; ++i) {
            auto* data = new TNodeData();
            data->SetId(m_kst->TakeId());
            m_kst->Tree().AddNode(m_kst->Root(), QStringLiteral("k"), true, data);
        }
        SetStrukt(StructureKind::KST, m_kst.get());
        SetStrukt(StructureKind::KT, m_kt.get());
    }

    TStructureCalcHooks RecordingHooks(bool referKST, bool referKT, bool direct)
    {
        TStructureCalcHooks hooks;
        hooks.clearDirectCostList = [this] { m_log.push_back("clear direct costs"); };
        hooks.startCalcWindow = [this](int maximum) {
            m_log.push_back("start window " + std::to_string(maximum));
            return m_ownForm;
        };
        hooks.closeCalcWindow = [this](calc::TCalcForm* form) {
            m_log.push_back("close window " + std::to_string(reinterpret_cast<std::uintptr_t>(form)));
        };
        hooks.globalParamsReferToKST = [referKST] { return referKST; };
        hooks.globalParamsReferToKT = [referKT] { return referKT; };
        hooks.calculateGlobalParams = [this](calc::TCalcForm* form) {
            m_log.push_back("global params form " + std::to_string(reinterpret_cast<std::uintptr_t>(form)));
        };
        hooks.hasDirectAccounts = [direct] { return direct; };
        hooks.distributeDirectCosts = [this](TInhalt& root, calc::TCalcForm* form, calc::TCalcResults*) {
            m_log.push_back("distribute " + std::to_string(root.GetId()) + " form " +
                            std::to_string(reinterpret_cast<std::uintptr_t>(form)));
        };
        return hooks;
    }

    std::vector<std::string> m_log;
    std::unique_ptr<TStrukt> m_kst;
    std::unique_ptr<TStrukt> m_kt;
    calc::TCalcForm* m_ownForm = reinterpret_cast<calc::TCalcForm*>(std::uintptr_t(0x100));
    calc::TCalcForm* m_givenForm = reinterpret_cast<calc::TCalcForm*>(std::uintptr_t(0x200));
    calc::TCalcResults* m_results = reinterpret_cast<calc::TCalcResults*>(std::uintptr_t(0x300));
};

TEST_F(StruktCalcTest, CalculateStructuresRunsItsStepsInOrder)
{
    // Cost centres 3 nodes, cost units 1: (3 + 1 + 1 + 2 + 2) x 10.
    SetStructureCalcHooks(RecordingHooks(true, true, true));
    m_log.clear();
    CalculateStructures(nullptr, m_results, 0x05);
    EXPECT_EQ(m_log, (std::vector<std::string>{"clear direct costs", "start window 90", "global params form 256",
                                               "KT calc 10 form 256 results 768 flags 5",
                                               "KST calc 10 form 256 results 768 flags 5",
                                               "distribute 10 form 256", "close window 256"}));

    // A given window is used and not closed; without bit 0x01, or without a
    // direct account, nothing is distributed.
    SetStructureCalcHooks(RecordingHooks(false, true, false));
    for (int flags : {0x05, 0x04}) {
        m_log.clear();
        CalculateStructures(m_givenForm, m_results, flags);
        EXPECT_EQ(m_log, (std::vector<std::string>{"clear direct costs", "global params form 512",
                                                   "KT calc 10 form 512 results 768 flags " + std::to_string(flags),
                                                   "KST calc 10 form 512 results 768 flags " + std::to_string(flags)}));
    }
    // Without bit 0x04 no window is made.
    m_log.clear();
    CalculateStructures(nullptr, m_results, 0);
    EXPECT_EQ(m_log.at(1), "global params form 0");
    // (3 + 1 + 1 + 2) x 10.
    m_log.clear();
    CalculateStructures(nullptr, m_results, 0x04);
    EXPECT_EQ(m_log.at(1), "start window 70");
}

TEST_F(StruktCalcTest, AnOwnWindowIsClosedWhenAStepRaises)
{
    TStruktEnvironment ktEnv;
    ktEnv.contents = FakeFactory(&m_log, "KT", true);
    TStrukt failing(StructureKind::KT, ktEnv);
    SetStrukt(StructureKind::KT, &failing);
    SetStructureCalcHooks(RecordingHooks(false, false, true));
    m_log.clear();
    EXPECT_THROW(CalculateStructures(nullptr, m_results, 0x05), platform::EAbort);
    EXPECT_EQ(m_log, (std::vector<std::string>{"clear direct costs", "start window 50", "global params form 256",
                                               "KT calc 10 form 256 results 768 flags 5", "close window 256"}));
    SetStrukt(StructureKind::KT, m_kt.get());
}

TEST_F(StruktCalcTest, TheAccountsTreeCalculatesNothingAndOnlyCostCentresDistribute)
{
    std::vector<std::string> log;
    TStruktEnvironment env;
    env.contents = FakeFactory(&log, "KA");
    TStrukt ka(StructureKind::KA, env);
    SetStructureCalcHooks(RecordingHooks(false, false, true));
    ka.CalculateTree(nullptr, nullptr, 0);
    ka.DistributeDirectCosts(nullptr, nullptr);
    m_kt->DistributeDirectCosts(nullptr, nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(m_log.empty());
}

TEST_F(StruktTest, ATreeIsTheProgramsTreeOfItsKindUntilItGoes)
{
    {
        TStrukt tree(StructureKind::KT, {});
        SetStrukt(StructureKind::KT, &tree);
        EXPECT_EQ(KTStrukt(), &tree);
        EXPECT_EQ(KSTStrukt(), nullptr);
    }
    EXPECT_EQ(KTStrukt(), nullptr);
}

} // namespace
