#include "structure/contentseams.h"
#include "structure/counters.h"
#include "structure/cubeitems.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/nodepicker.h"
#include "structure/tabinhalt.h"

#include "model/alea.h"
#include "model/horizon.h"
#include "platform/db/database.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace structure;
using platform::Extended;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// ------------------------------------------------------------ fakes

// The account list as the contents see it: the accounts of one kind, each
// named in formulas by its node record.
struct TFakeAccount {
    std::int32_t id = 0;
    std::unique_ptr<TNodeData> node = std::make_unique<TNodeData>();
    model::TSourceRec formula;
    bool zdMode = false;
    bool priceIndex = false;
};

struct TFakeAccounts : TAccountSource {
    std::map<int, std::vector<TFakeAccount*>> kinds;
    std::vector<std::tuple<int, std::int32_t, int>> linkChanges;

    int GetCount(int kind) const override { return kinds.count(kind) ? int(kinds.at(kind).size()) : 0; }
    const TFakeAccount* At(int kind, int position) const
    {
        return position >= 0 && position < GetCount(kind) ? kinds.at(kind)[std::size_t(position)] : nullptr;
    }
    std::int32_t GetAccountId(int kind, int position) const override
    {
        const TFakeAccount* a = At(kind, position);
        return a ? a->id : -1;
    }
    int IndexOfItem(int kind, const model::THandleObject* item) const override
    {
        for (int i = 0; i < GetCount(kind); ++i)
            if (kinds.at(kind)[std::size_t(i)]->node.get() == item)
                return i;
        return -1;
    }
    bool IsZDMode(int kind, int position) const override { return At(kind, position)->zdMode; }
    bool UsesPriceIndex(int kind, int position) const override { return At(kind, position)->priceIndex; }
    model::TSourceRec GetFormula(int kind, int position) const override { return At(kind, position)->formula; }
    std::unique_ptr<model::TAleaZD> GetGlobalZD(int, int) const override { return nullptr; }
    void ChangeLinkCount(int kind, std::int32_t id, int delta) override { linkChanges.emplace_back(kind, id, delta); }
};

struct TFakeTrees : TStructureTrees {
    std::map<int, const model::TTree*> trees;
    static TNodeData* Find(const model::TNode* parent, std::int32_t id)
    {
        for (int i = 0; i < parent->ChildCount(); ++i) {
            TNodeData* data = NodeDataOf(parent->GetChild(i));
            if (data && data->GetId() == id)
                return data;
            if (TNodeData* below = Find(parent->GetChild(i), id))
                return below;
        }
        return nullptr;
    }
    TNodeData* FindNodeData(int kind, std::int32_t id) const override
    {
        return trees.count(kind) ? Find(trees.at(kind)->GetRoot(), id) : nullptr;
    }
    int GetNodeCount(int kind) const override { return trees.count(kind) ? trees.at(kind)->GetCount() : 0; }
    const model::TTree* GetTree(int kind) const override { return trees.count(kind) ? trees.at(kind) : nullptr; }
};

model::TSourceRec Formula(const QString& text)
{
    model::TSourceRec record;
    record.formula = text;
    return record;
}

// A reference to an item in a formula, read in the current period.
QString Ref(const model::THandleObject* item)
{
    return QLatin1Char('#') + QString::number(item->Handle()) + QStringLiteral("#(T)");
}

std::vector<double> Values(const model::TRealList* list)
{
    std::vector<double> values;
    if (list)
        for (int i = 0; i < list->Count(); ++i)
            values.push_back(double(list->GetItem(i)));
    return values;
}

using V = std::vector<double>;

// ------------------------------------------------------------ fixture

// One tree kind with everything its contents need: a node store, the
// parameter list with its dimension list, the item, result and
// time-dynamics cubes, the account cubes, and the tree.
class ContentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::db::TvrBase().SetPath(m_folder.Path());
        m_savedLength = model::SeriesLength;
        model::SeriesLength = 2;
        model::PlanTime().SetPeriodCount(2);
        shell::WatchIt().SetNeedsRecalc(false);
        shell::WatchIt().SetDataChanged(false);

        m_ktDims = SharedDims({"KT", "PARAM", "PROP"});
        m_ekDims = SharedDims({"KT", "EK"});
        m_kstDims = SharedDims({"KST", "PARAM", "PROP"});
        m_gkDims = SharedDims({"KST", "GK"});
        m_gkResDims = SharedDims({"KST", "PARAM"});
        for (auto* dims : {m_ktDims.get(), m_kstDims.get()})
            dims->AddElement(dims->NewElement(QStringLiteral("PROP"), 0, QStringLiteral("Standard")).get());
        for (std::int32_t id : {ImputedDepreciationId, ImputedInterestId})
            m_gkResDims->AddElement(m_gkResDims->NewElement(QStringLiteral("PARAM"), id, QString()).get());

        MakeCube(m_ktTab, "KTTAB", m_ktDims, std::make_unique<TKTItem>());
        MakeCube(m_ktResu, "KTRESU", m_ktDims, std::make_unique<model::TAleaRealList>());
        MakeCube(m_ktZD, "KTZD", m_ktDims, std::make_unique<model::TAleaZD>());
        MakeCube(m_ek, "EK", m_ekDims, std::make_unique<TEKObject>());
        MakeCube(m_ekResu, "EKRESU", m_ekDims, std::make_unique<model::TAleaRealList>());
        MakeCube(m_ekZD, "EKZDS", m_ekDims, std::make_unique<model::TAleaZD>());
        MakeCube(m_kstTab, "KSTTAB", m_kstDims, std::make_unique<TKSTItem>());
        MakeCube(m_kstResu, "KSTRESU", m_kstDims, std::make_unique<model::TAleaRealList>());
        MakeCube(m_kstZD, "KSTZD", m_kstDims, std::make_unique<model::TAleaZD>());
        MakeCube(m_gk, "GK", m_gkDims, std::make_unique<TGKObject>());
        MakeCube(m_gkResu, "GKRESU", m_gkResDims, std::make_unique<model::TAleaRealList>());
        MakeCube(m_gkZD, "GKZDS", m_gkDims, std::make_unique<model::TAleaZD>());
        MakeStore(m_ktStore, "KT", std::make_unique<TKTObject>());
        MakeStore(m_kstStore, "KST", std::make_unique<TKSTObject>());

        TContentCubes cubes;
        cubes.ekCube = &m_ek;
        cubes.gkCube = &m_gk;
        cubes.ktTabCube = &m_ktTab;
        cubes.kstTabCube = &m_kstTab;
        cubes.ekZDCube = &m_ekZD;
        cubes.gkZDCube = &m_gkZD;
        cubes.ktZDCube = &m_ktZD;
        cubes.kstZDCube = &m_kstZD;
        cubes.ekResuCube = &m_ekResu;
        cubes.gkResuCube = &m_gkResu;
        cubes.ktResuCube = &m_ktResu;
        cubes.kstResuCube = &m_kstResu;
        cubes.ekDims = m_ekDims.get();
        cubes.gkDims = m_gkDims.get();
        cubes.gkResDims = m_gkResDims.get();
        cubes.ktDims = m_ktDims.get();
        cubes.kstDims = m_kstDims.get();
        SetContentCubes(cubes);

        m_ktParams.SetDimensionList(m_ktDims);
        m_ktParams.SetItemCube(&m_ktTab);
        m_kstParams.SetDimensionList(m_kstDims);
        m_kstParams.SetItemCube(&m_kstTab);
        SetKTParamList(&m_ktParams);
        SetKSTParamList(&m_kstParams);
        SetKTGroups(&m_groups);
        SetAccountSource(&m_accounts);
        m_trees.trees[kKindCostUnits] = &m_ktTree;
        m_trees.trees[kKindCostCentres] = &m_kstTree;
        SetStructureTrees(&m_trees);
        TCalcRunHooks hooks;
        hooks.cancelled = [this] { return m_cancelled; };
        SetCalcRunHooks(hooks);
    }

    void TearDown() override
    {
        SetCalcRunHooks({});
        SetBookingHooks({});
        SetStructureTrees(nullptr);
        SetAccountSource(nullptr);
        SetKTGroups(nullptr);
        SetKTParamList(nullptr);
        SetKSTParamList(nullptr);
        SetContentCubes({});
        ContentDisplayMode = 0;
        for (model::TAlea* cube : {&m_ktTab, &m_ktResu, &m_ktZD, &m_ek, &m_ekResu, &m_ekZD, &m_kstTab, &m_kstResu,
                                   &m_kstZD, &m_gk, &m_gkResu, &m_gkZD, &m_ktStore, &m_kstStore})
            cube->Clear();
        model::SeriesLength = m_savedLength;
        shell::WatchIt().SetNeedsRecalc(false);
        shell::WatchIt().SetDataChanged(false);
        platform::db::TvrBase().SetPath(QString());
    }

    static std::shared_ptr<model::TDimensionList> SharedDims(std::initializer_list<const char*> names)
    {
        auto dims = std::make_shared<model::TDimensionList>();
        for (const char* name : names)
            dims->AddDimension(QString::fromLatin1(name));
        return dims;
    }

    void MakeCube(model::TAlea& cube, const char* name, const std::shared_ptr<model::TDimensionList>& dims,
                  std::unique_ptr<model::TAleaObject> prototype)
    {
        cube.SetTableName(QString::fromLatin1(name) + QStringLiteral(".DB"));
        cube.SetPath(m_folder.Path());
        cube.SetDimensionList(dims);
        cube.SetCellType(model::kCellObject);
        auto defaultValue = prototype->Create();
        cube.SetObjectClass(std::move(prototype));
        cube.SetDefaultValue(std::move(defaultValue));
        cube.SetCapacity(100);
    }

    void MakeStore(model::TAlea& store, const char* dimension, std::unique_ptr<model::TAleaObject> prototype)
    {
        store.SetTableName(QString::fromLatin1(dimension) + QStringLiteral(".DB"));
        store.SetPath(m_folder.Path());
        store.AddDimension(QString::fromLatin1(dimension));
        store.SetCellType(model::kCellObject);
        auto defaultValue = prototype->Create();
        store.SetObjectClass(std::move(prototype));
        store.SetDefaultValue(std::move(defaultValue));
        store.SetCapacity(100);
    }

    // A cost-unit node with its elements in the node store and the cubes.
    model::TNode* AddKT(model::TNode* parent, std::int32_t id, const QString& text)
    {
        auto* data = new TNodeData;
        data->SetId(id);
        model::TNode* node = m_ktTree.AddNode(parent, text, true, data);
        for (model::TDimensionList* dims : {m_ktDims.get(), m_ekDims.get()})
            dims->AddElement(dims->NewElement(QStringLiteral("KT"), id, text).get());
        m_ktStore.AddElement(m_ktStore.NewElement(QStringLiteral("KT"), id, text));
        return node;
    }

    model::TNode* AddKST(model::TNode* parent, std::int32_t id, const QString& text)
    {
        auto* data = new TNodeData;
        data->SetId(id);
        model::TNode* node = m_kstTree.AddNode(parent, text, true, data);
        for (model::TDimensionList* dims : {m_kstDims.get(), m_gkDims.get(), m_gkResDims.get()})
            dims->AddElement(dims->NewElement(QStringLiteral("KST"), id, text).get());
        m_kstStore.AddElement(m_kstStore.NewElement(QStringLiteral("KST"), id, text));
        return node;
    }

    TParam* AddParam(TParamList& list, const QString& name, int category = 0)
    {
        auto param = list.NewParam();
        param->SetName(name);
        param->SetCategory(category);
        return list.AddParam(std::move(param));
    }

    // A cell whose value comes from the table's formula.
    void SetFormulaCell(TParamList& list, int row, const QString& formula, int column = 0)
    {
        TTabObject* cell = list.GetCell(row, column);
        cell->SetCellMode(0);
        cell->SetFormula(Formula(formula));
    }

    // The node uses the cell with its own time dynamics of the given values.
    static void UseOwnValues(TTabInhalt& contents, int row, int column, const V& values)
    {
        contents.SetCellUsed(row, column, true);
        TTabItem* item = contents.GetItem(row, column);
        item->SetModeLocal(true);
        item->SetZDMode(true);
        item->SetGlobal(false);
        auto zd = std::make_unique<model::TZD>();
        for (std::size_t i = 0; i < values.size(); ++i)
            zd->Values().SetItem(int(i), values[i]);
        item->SetZD(std::move(zd));
    }

    // An account of a kind, booked (used) on the given nodes.
    TFakeAccount* AddAccount(int kind, std::int32_t id, const QString& formula)
    {
        m_accountStore.push_back(std::make_unique<TFakeAccount>());
        TFakeAccount* account = m_accountStore.back().get();
        account->id = id;
        account->node->SetId(id);
        account->formula = Formula(formula);
        m_accounts.kinds[kind].push_back(account);
        if (kind == kAccountDirect)
            m_ekDims->AddElement(m_ekDims->NewElement(QStringLiteral("EK"), id, QString()).get());
        else
            m_gkDims->AddElement(m_gkDims->NewElement(QStringLiteral("GK"), id, QString()).get());
        m_gkResDims->AddElement(m_gkResDims->NewElement(QStringLiteral("PARAM"), id, QString()).get());
        return account;
    }

    static void BookAccount(model::TAlea& cube, std::int32_t node, std::int32_t account)
    {
        std::unique_ptr<model::TAleaObject> item = cube.GetPrototype()->Create();
        dynamic_cast<TKAItem&>(*item).SetUsed(true);
        cube.SetObject({node, account}, item.get());
    }

    static V Stored(model::TAlea& cube, std::initializer_list<std::int32_t> coordinate)
    {
        model::TAleaObjectRef cell(cube.GetObject(coordinate, false));
        const auto* list = dynamic_cast<const model::TAleaRealList*>(cell.get());
        return list ? Values(&list->Values()) : V{};
    }

    testsupport::TempFolder m_folder;
    std::int16_t m_savedLength = 0;
    bool m_cancelled = false;
    std::shared_ptr<model::TDimensionList> m_ktDims, m_ekDims, m_kstDims, m_gkDims, m_gkResDims;
    model::TAlea m_ktTab, m_ktResu, m_ktZD, m_ek, m_ekResu, m_ekZD;
    model::TAlea m_kstTab, m_kstResu, m_kstZD, m_gk, m_gkResu, m_gkZD;
    model::TAlea m_ktStore, m_kstStore;
    TKTParamList m_ktParams;
    TKSTParamList m_kstParams;
    TKTGroupes m_groups;
    TFakeAccounts m_accounts;
    std::vector<std::unique_ptr<TFakeAccount>> m_accountStore;
    model::TTree m_ktTree;
    model::TTree m_kstTree;
    TFakeTrees m_trees;
};

// ------------------------------------------------------------ records by hand

TEST_F(ContentsTest, ApportionmentRecordBytesByHand)
{
    TUmlageInfo record;
    record.percentage = 12.5; // 1.5625 * 2^3: exponent 0x4002, mantissa 0xC8 00..00
    record.ktNodeId = 11;
    record.kind = 3;
    record.targetId = 0x01020304;
    const QByteArray expected = Bytes({0, 0, 0, 0, 0, 0, 0, 0xC8, 0x02, 0x40, 0, 0, // percentage, padding
                                       0x0B, 0, 0, 0,                                // cost-unit node id
                                       3, 0, 0, 0,                                   // kind, padding
                                       0x04, 0x03, 0x02, 0x01});                     // target id
    EXPECT_EQ(Hex(record.ToBytes()), Hex(expected));

    // Padding is not data: whatever it holds is read past.
    QByteArray dirty = expected;
    dirty[10] = char(0xAA);
    dirty[17] = char(0xBB);
    const TUmlageInfo read = TUmlageInfo::FromBytes(dirty.constData(), dirty.size());
    EXPECT_EQ(read, record);

    TUmlageInfo negative;
    negative.ktNodeId = -1;
    negative.targetId = -1;
    EXPECT_EQ(Hex(negative.ToBytes().mid(12, 4)), Hex(Bytes({0xFF, 0xFF, 0xFF, 0xFF})));
    EXPECT_THROW(TUmlageInfo::FromBytes(expected.constData(), 23), platform::EInOutError);
}

TEST_F(ContentsTest, CostCentreAndCostUnitRecordsByHand)
{
    // A new cost centre: kind 2, reserved 0, number 0, a record of kind 5
    // with rule 0, option 0.
    const QByteArray newKst = Bytes({2}) + QByteArray(4, '\0') + QByteArray(4, '\0') + QByteArray(10, '\0')
                              + QByteArray(2, '\0') + QByteArray(4, '\0') + Bytes({5}) + QByteArray(3, '\0')
                              + QByteArray(4, '\0') + Bytes({0});
    EXPECT_EQ(newKst.size(), 34);
    EXPECT_EQ(Hex(TKSTObject().SaveToBuffer()), Hex(newKst));

    // The reserved field goes back as it came.
    QByteArray stored = Bytes({4, 0xEF, 0xBE, 0xAD, 0xDE, 0x2A, 0, 0, 0}) + QByteArray(10, '\0')
                        + QByteArray(2, '\0') + Bytes({0x0C, 0, 0, 0, 1, 0, 0, 0, 0x0C, 0, 0, 0, 2});
    TKSTObject kst;
    kst.ReadFromBuffer(stored);
    EXPECT_EQ(kst.GetKind(), 4);
    EXPECT_EQ(kst.GetReserved(), std::int32_t(0xDEADBEEF));
    EXPECT_EQ(kst.GetNumber(), 42);
    EXPECT_EQ(kst.GetUmlage().kind, 1);
    EXPECT_EQ(kst.GetUmlage().targetId, 12);
    EXPECT_EQ(kst.GetOption(), 2);
    EXPECT_EQ(Hex(kst.SaveToBuffer()), Hex(stored));
    EXPECT_THROW(kst.ReadFromBuffer(stored.left(33)), platform::EInOutError);
    EXPECT_EQ(kst.GetNumber(), 42);

    EXPECT_EQ(Hex(TKTObject().SaveToBuffer()), Hex(Bytes({2, 0, 0, 0, 0, 0, 0, 0})));
    TKTObject kt;
    kt.ReadFromBuffer(Bytes({5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(kt.GetGroupId(), 5);
    EXPECT_EQ(kt.GetNumber(), -1);
    EXPECT_THROW(kt.ReadFromBuffer(Bytes({5, 0, 0, 0, 0, 0, 0})), platform::EInOutError);
}

TEST_F(ContentsTest, AccountItemRecordByHand)
{
    QByteArray expected = QByteArray(5, '\0');
    for (int slot = 0; slot < 5; ++slot)
        expected += Bytes({100}) + QByteArray(24, '\0');
    expected += Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Hex(TEKObject().SaveToBuffer()), Hex(expected));
    EXPECT_EQ(TGKObject().GetKind(), 4);
    EXPECT_EQ(Hex(TKTItem().SaveToBuffer()), Hex(Bytes({0x40, 0x40, 0x40, 0x40, 0x40})));

    // Slot 1 is current: a new split reaches every slot that has none of its own.
    TKAItem item;
    item.ChangeStatus(3, TItemObject::kSharesSet, true);
    TKAItem::TShares shares{};
    shares[0] = 60;
    shares[1] = 40;
    item.SetPaymentShares(shares);
    for (int slot : {0, 1, 2, 4})
        EXPECT_EQ(item.GetShares(slot), shares) << slot;
    EXPECT_EQ(item.GetShares(3)[0], 100);
    EXPECT_EQ(item.SumPaymentShares(), 100);
    EXPECT_FALSE(item.TestStatus(5, 0));
    EXPECT_FALSE(item.TestStatus(-1, 0));
}

// ------------------------------------------------------------ roll-up

// Root 10 with the branch 11 (leaves 12 and 13) and the leaf 14; two periods.
// Parameters in list order: "Doppelt" (category 1, formula: twice "Menge"),
// "Menge" (category 1, the leaves' own values), "Summe" (category 0). Leaf 14
// uses "Menge" with zeros and has an item of "Doppelt" that it does not use.
TEST_F(ContentsTest, LeavesRollUpIntoEveryAncestor)
{
    TParam* doppelt = AddParam(m_ktParams, QStringLiteral("Doppelt"), 1);
    TParam* menge = AddParam(m_ktParams, QStringLiteral("Menge"), 1);
    TParam* summe = AddParam(m_ktParams, QStringLiteral("Summe"));
    SetFormulaCell(m_ktParams, 0, Ref(menge) + QStringLiteral(" * 2"));
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* branch = AddKT(root, 11, QStringLiteral("Gruppe"));
    model::TNode* leaf12 = AddKT(branch, 12, QStringLiteral("A"));
    model::TNode* leaf13 = AddKT(branch, 13, QStringLiteral("B"));
    model::TNode* leaf14 = AddKT(root, 14, QStringLiteral("C"));

    struct Leaf {
        model::TNode* node;
        V menge;
        V summe; // empty: not used
        bool doppelt;
    };
    for (const Leaf& leaf : {Leaf{leaf12, {10, 12}, {1, 2}, true}, Leaf{leaf13, {20, 30}, {3, 4}, true},
                             Leaf{leaf14, {0, 0}, {}, false}}) {
        TKTInhalt contents(leaf.node, &m_ktStore);
        contents.SetCellUsed(0, 0, true);
        if (!leaf.doppelt) {
            // Used in the variant "Ist" only; the current variant is "Plan".
            contents.SetCellUsed(0, 0, false);
            contents.GetItem(0, 0)->ChangeStatus(0, TItemObject::kUsed, true);
        }
        UseOwnValues(contents, 1, 0, leaf.menge);
        if (!leaf.summe.empty())
            UseOwnValues(contents, 2, 0, leaf.summe);
        contents.Commit();
    }
    EXPECT_EQ(menge->GetUsedCells(), 3);
    EXPECT_EQ(m_ktParams.GetProperty(0)->usedCells, 7);
    model::TAleaObjectRef unused(m_ktTab.GetObject({14, doppelt->GetId(), 0}, false));
    ASSERT_NE(unused, nullptr);
    EXPECT_FALSE(dynamic_cast<TKTItem&>(*unused).IsUsed());
    unused.reset();

    TKTInhalt(root, &m_ktStore).Calculate(nullptr, nullptr, 0);

    const std::int32_t d = doppelt->GetId(), m = menge->GetId(), s = summe->GetId();
    EXPECT_EQ(Stored(m_ktResu, {12, d, 0}), (V{20, 24}));
    EXPECT_EQ(Stored(m_ktResu, {13, d, 0}), (V{40, 60}));
    EXPECT_EQ(Stored(m_ktResu, {14, d, 0}), V{});
    // Category 1: the mean over the leaves that use the cell, a zero one too.
    EXPECT_EQ(Stored(m_ktResu, {11, m, 0}), (V{15, 21}));
    EXPECT_EQ(Stored(m_ktResu, {10, m, 0}), (V{10, 14}));
    // Category 0: the plain sum; an unused cell adds nothing.
    EXPECT_EQ(Stored(m_ktResu, {11, s, 0}), (V{4, 6}));
    EXPECT_EQ(Stored(m_ktResu, {10, s, 0}), (V{4, 6}));
    // A leaf whose item is not used is not counted.
    EXPECT_EQ(Stored(m_ktResu, {11, d, 0}), (V{30, 42}));
    EXPECT_EQ(Stored(m_ktResu, {10, d, 0}), (V{30, 42}));
    // An all-zero cell leaves no record.
    EXPECT_EQ(Stored(m_ktResu, {14, m, 0}), V{});

    TKTInhalt rootContents(root, &m_ktStore);
    EXPECT_EQ(Values(rootContents.GetParamValues(m, 0, true).get()), (V{10, 14}));
    EXPECT_EQ(Values(rootContents.GetParamValues(1, -1, false).get()), (V{10, 14}));
    EXPECT_EQ(rootContents.GetParamValues(7, 0, false), nullptr);
    EXPECT_EQ(rootContents.GetParamValues(1, 1, false), nullptr);
}

TEST_F(ContentsTest, CellsOfOneLeaf)
{
    TParam* a = AddParam(m_ktParams, QStringLiteral("A"));
    TParam* b = AddParam(m_ktParams, QStringLiteral("B"));
    TParam* rounded = AddParam(m_ktParams, QStringLiteral("Gerundet"));
    rounded->SetRound(true);
    // A and B refer to each other: B, evaluated second, gets nothing for A.
    SetFormulaCell(m_ktParams, 0, Ref(b) + QStringLiteral(" + 1"));
    SetFormulaCell(m_ktParams, 1, Ref(a) + QStringLiteral(" + 1"));
    model::TNode* leaf = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    {
        TKTInhalt contents(leaf, &m_ktStore);
        contents.SetCellUsed(0, 0, true);
        contents.SetCellUsed(1, 0, true);
        UseOwnValues(contents, 2, 0, {2.5, 3.5});
        contents.Commit();
    }
    TKTInhalt(leaf, &m_ktStore).Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(Stored(m_ktResu, {10, a->GetId(), 0}), (V{2, 2}));
    EXPECT_EQ(Stored(m_ktResu, {10, b->GetId(), 0}), (V{1, 1}));
    // Halves to the even neighbour.
    EXPECT_EQ(Stored(m_ktResu, {10, rounded->GetId(), 0}), (V{2, 4}));

    TKTInhalt contents(leaf, &m_ktStore);
    EXPECT_EQ(contents.GetCellValues(0, 1), nullptr);
    EXPECT_EQ(contents.GetCellValues(3, 0), nullptr);
    EXPECT_EQ(contents.GetCellValues(0, -2), nullptr);
    EXPECT_EQ(contents.GetCellZD(3, 0), nullptr);
}

TEST_F(ContentsTest, GlobalParametersGiveTheirCalculatedValues)
{
    TParam* menge = AddParam(m_ktParams, QStringLiteral("Menge"));
    struct TGlobal : model::THandleObject {} global, other;
    SetGlobalParamValues([&](const model::THandleObject* item) -> std::unique_ptr<model::TRealList> {
        if (item != &global)
            return nullptr;
        auto values = std::make_unique<model::TRealList>(2);
        values->SetItem(0, 4);
        values->SetItem(1, 5);
        return values;
    });
    SetFormulaCell(m_ktParams, 0, Ref(&global) + QStringLiteral(" * 2 + ") + Ref(&other));
    model::TNode* leaf = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    TKTInhalt contents(leaf, &m_ktStore);
    contents.SetCellUsed(0, 0, true);
    contents.Commit();
    TKTInhalt(leaf, &m_ktStore).Calculate(nullptr, nullptr, 0);
    SetGlobalParamValues({});
    EXPECT_EQ(Stored(m_ktResu, {10, menge->GetId(), 0}), (V{8, 10}));
}

TEST_F(ContentsTest, CalculationWindowAndDisplayModes)
{
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    AddKT(root, 11, QStringLiteral("A"));
    AddKST(nullptr, 10, QStringLiteral("Kostenstellen"));
    int windows = 0;
    int maximum = 0;
    int closed = 0;
    QStringList steps;
    auto* form = reinterpret_cast<calc::TCalcForm*>(&windows);
    TCalcRunHooks hooks = CalcRunHooks();
    hooks.openWindow = [&](int max) {
        ++windows;
        maximum = max;
        return form;
    };
    hooks.showStep = [&](calc::TCalcForm* shown, const QString& text, int advance) {
        EXPECT_EQ(shown, form);
        EXPECT_EQ(advance, 10);
        steps << text;
    };
    hooks.closeWindow = [&](calc::TCalcForm*) { ++closed; };
    SetCalcRunHooks(hooks);

    TKTInhalt(root, &m_ktStore).Calculate(nullptr, nullptr, kCalcShowNodes);
    EXPECT_EQ(windows, 0);
    TKTInhalt(root, &m_ktStore).Calculate(nullptr, nullptr, kCalcMakeWindow | kCalcShowNodes);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(maximum, 1 + 2 + 10);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("Berechne Kostenträger > Kostenträger < ..."),
                                  QStringLiteral("Berechne Kostenträger > A < ...")}));

    std::vector<int> modes;
    TReportHooks reports;
    reports.showParamTable = [&](TTabInhalt&, int mode) { modes.push_back(mode * 10 + ContentDisplayMode); };
    reports.ktCostReport = [&](TKTInhalt&, int mode, bool show) -> std::unique_ptr<calc::TKumuFeld> {
        EXPECT_TRUE(show);
        modes.push_back(mode * 10 + ContentDisplayMode);
        return nullptr;
    };
    SetReportHooks(reports);
    TKTInhalt contents(root, &m_ktStore);
    for (int mode : {1, 2, 3, 4})
        contents.ShowTable(mode);
    SetReportHooks({});
    EXPECT_EQ(modes, (std::vector<int>{11, 22, 33, 44}));
    EXPECT_EQ(ContentDisplayMode, 0);
}

TEST_F(ContentsTest, CellTimeDynamicsComeFromTheTableOrTheNode)
{
    AddParam(m_ktParams, QStringLiteral("Menge"));
    m_ktParams.GetCell(0, 0)->GetZD().Values().SetItem(0, 7);
    model::TNode* leaf = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    TKTInhalt contents(leaf, &m_ktStore);
    // No item: the node's own time dynamics, a default one without.
    EXPECT_EQ(Values(&contents.GetCellZD(0, 0)->GetValues()), (V{0, 0}));
    contents.SetCellUsed(0, 0, true); // a new item uses the table's
    EXPECT_EQ(Values(&contents.GetCellZD(0, 0)->GetValues()), (V{7, 0}));
    EXPECT_EQ(Values(contents.GetCellValues(0, 0).get()), (V{7, 0}));
}

TEST_F(ContentsTest, CancelStopsBeforeTheNextChildAndKeepsWhatWasComputed)
{
    TParam* menge = AddParam(m_ktParams, QStringLiteral("Menge"));
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* first = AddKT(root, 11, QStringLiteral("A"));
    model::TNode* second = AddKT(root, 12, QStringLiteral("B"));
    for (auto [node, value] : {std::pair{first, 1.0}, std::pair{second, 2.0}}) {
        TKTInhalt contents(node, &m_ktStore);
        UseOwnValues(contents, 0, 0, {value, value});
        contents.Commit();
    }
    platform::ScriptedUiGuard ui;
    ui->onProcessEvents = [&] {
        if (!Stored(m_ktResu, {11, menge->GetId(), 0}).empty())
            m_cancelled = true;
    };
    TKTInhalt(root, &m_ktStore).Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(Stored(m_ktResu, {12, menge->GetId(), 0}), V{});
    EXPECT_EQ(Stored(m_ktResu, {10, menge->GetId(), 0}), (V{1, 1}));
}

// ------------------------------------------------------------ accounts

TEST_F(ContentsTest, AccountsArePostedAndAddedIntoAncestors)
{
    TParam* menge = AddParam(m_ktParams, QStringLiteral("Menge"));
    TFakeAccount* material = AddAccount(kAccountDirect, 500, Ref(menge) + QStringLiteral(" * 3"));
    // A parameter read after an account in the same formula is still read in
    // the column being evaluated.
    TFakeAccount* fracht =
        AddAccount(kAccountDirect, 501, Ref(material->node.get()) + QStringLiteral(" + ") + Ref(menge));
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* a = AddKT(root, 11, QStringLiteral("A"));
    model::TNode* b = AddKT(root, 12, QStringLiteral("B"));
    for (auto [node, value] : {std::pair{a, 1.0}, std::pair{b, 2.0}}) {
        TKTInhalt contents(node, &m_ktStore);
        UseOwnValues(contents, 0, 0, {value, value + 1});
        contents.Commit();
    }
    for (std::int32_t node : {11, 12}) {
        BookAccount(m_ek, node, material->id);
        BookAccount(m_ek, node, fracht->id);
    }
    // What an earlier run left on the root goes; only this run's leaves count.
    model::TRealList old(2);
    old.Fill(99);
    const model::TAleaRealList oldCell(old);
    m_ekResu.SetObject({10, material->id}, &oldCell);

    std::vector<std::tuple<std::int32_t, int, V>> posted;
    TBookingHooks hooks;
    hooks.ktPosting = [&](TTabInhalt& contents, int position, const model::TRealList& series, calc::TCalcResults*) {
        posted.emplace_back(contents.GetId(), position, Values(&series));
    };
    SetBookingHooks(hooks);

    TKTInhalt(root, &m_ktStore).Calculate(nullptr, nullptr, kCalcPostings);
    EXPECT_EQ(posted, (std::vector<std::tuple<std::int32_t, int, V>>{
                          {11, 0, {3, 6}}, {11, 1, {4, 8}}, {12, 0, {6, 9}}, {12, 1, {8, 12}}}));
    EXPECT_EQ(Stored(m_ekResu, {11, 500}), (V{3, 6}));
    EXPECT_EQ(Stored(m_ekResu, {10, 500}), (V{9, 15}));
    EXPECT_EQ(Stored(m_ekResu, {10, 501}), (V{12, 20}));

    // In display modes 1 and 2 nothing is evaluated or posted.
    posted.clear();
    ContentDisplayMode = 1;
    TKTInhalt(root, &m_ktStore).Calculate(nullptr, nullptr, kCalcPostings);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(Stored(m_ekResu, {10, 500}), (V{9, 15}));
}

TEST_F(ContentsTest, AccountsThatReferToEachOtherReadNothingForTheFirst)
{
    TFakeAccount* x = AddAccount(kAccountDirect, 500, QString());
    TFakeAccount* y = AddAccount(kAccountDirect, 501, Ref(x->node.get()) + QStringLiteral(" + 1"));
    x->formula = Formula(Ref(y->node.get()) + QStringLiteral(" + 1"));
    model::TNode* leaf = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    BookAccount(m_ek, 10, x->id);
    BookAccount(m_ek, 10, y->id);
    // The second run must not read what the first one stored.
    for (int run = 0; run < 2; ++run) {
        TKTInhalt(leaf, &m_ktStore).Calculate(nullptr, nullptr, kCalcPostings);
        EXPECT_EQ(Stored(m_ekResu, {10, x->id}), (V{2, 2})) << run;
        EXPECT_EQ(Stored(m_ekResu, {10, y->id}), (V{1, 1})) << run;
    }
}

TEST_F(ContentsTest, CostCentreAccountReadsTheDirectAccountOnTheCostUnitRoot)
{
    TFakeAccount* material = AddAccount(kAccountDirect, 500, QString());
    TFakeAccount* umlage = AddAccount(kAccountStructure, 600, Ref(material->node.get()) + QStringLiteral(" / 2"));
    AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TRealList total(2);
    total.SetItem(0, 40);
    total.SetItem(1, 60);
    const model::TAleaRealList totalCell(total);
    m_ekResu.SetObject({10, material->id}, &totalCell);

    model::TNode* kst = AddKST(nullptr, 10, QStringLiteral("Kostenstellen"));
    BookAccount(m_gk, 10, umlage->id);
    m_gkResu.SetObject({10, material->id}, &totalCell); // direct costs of an earlier run
    TKSTInhalt(kst, &m_kstStore).Calculate(nullptr, nullptr, kCalcPostings);
    EXPECT_EQ(Stored(m_gkResu, {10, umlage->id}), (V{20, 30}));
    // The direct accounts' results on the cost centre are booked afresh later.
    EXPECT_EQ(Stored(m_gkResu, {10, material->id}), V{});
}

TEST_F(ContentsTest, ImputedCostsOfLeavesReachTheAncestors)
{
    model::TNode* root = AddKST(nullptr, 10, QStringLiteral("Kostenstellen"));
    AddKST(root, 11, QStringLiteral("A"));
    AddKST(root, 12, QStringLiteral("B"));
    model::TRealList old(2);
    old.Fill(99);
    const model::TAleaRealList oldCell(old);
    m_gkResu.SetObject({10, ImputedDepreciationId}, &oldCell);
    TBookingHooks hooks;
    hooks.kstAssetBooking = [](TKSTInhalt& contents, calc::TCalcResults*, model::TRealList& depreciation,
                               model::TRealList& interest) {
        depreciation.Fill(contents.GetId() - 10);
        interest.SetItem(1, 5);
    };
    SetBookingHooks(hooks);
    TKSTInhalt(root, &m_kstStore).Calculate(nullptr, nullptr, kCalcPostings);
    EXPECT_EQ(Stored(m_gkResu, {11, ImputedDepreciationId}), (V{1, 1}));
    EXPECT_EQ(Stored(m_gkResu, {10, ImputedDepreciationId}), (V{3, 3}));
    EXPECT_EQ(Stored(m_gkResu, {10, ImputedInterestId}), (V{0, 10}));
}

// ------------------------------------------------------------ group weight

TEST_F(ContentsTest, GroupWeightOfCostUnits)
{
    TParam* stueck = AddParam(m_ktParams, QStringLiteral("Stück"));
    m_ktParams.AddColumn(QStringLiteral("Typ 2"));
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* a = AddKT(root, 11, QStringLiteral("A"));
    model::TNode* b = AddKT(root, 12, QStringLiteral("B"));
    QString name;
    m_groups.SetFolder(m_folder.Path());
    platform::ScriptedUiGuard ui;
    ui->inputs.push_back(QStringLiteral("Verteilt"));
    ASSERT_TRUE(m_groups.NewGroupe(name));
    TKTGroupe* group = m_groups.GetGroupe(1);
    group->SetParam(stueck);
    {
        TKTInhalt contents(a, &m_ktStore);
        contents.SetGroupeId(group->GetId());
        UseOwnValues(contents, 0, 0, {3, 1});
        UseOwnValues(contents, 0, 1, {4, 0});
        contents.Commit();
    }

    std::map<std::int32_t, std::pair<std::int32_t, V>> booked;
    TBookingHooks hooks;
    hooks.hasCostUnitCube = [](calc::TCalcResults* results) { return results != nullptr; };
    hooks.addToKTNodeAndAncestors = [&](calc::TCalcResults*, TKTInhalt& contents, std::int32_t groupId,
                                        const model::TRealList& weight) {
        booked[contents.GetId()] = {groupId, Values(&weight)};
    };
    SetBookingHooks(hooks);
    int tables = 0;
    auto* results = reinterpret_cast<calc::TCalcResults*>(&tables);

    // Without result tables nothing is booked.
    TKTInhalt(root, &m_ktStore).Calculate(nullptr, nullptr, kCalcPostings);
    EXPECT_TRUE(booked.empty());

    TKTInhalt(root, &m_ktStore).Calculate(nullptr, results, kCalcPostings);
    // The distribution parameter's columns add up; a group without one weighs 1.
    EXPECT_EQ(booked[11], (std::pair<std::int32_t, V>{group->GetId(), {7, 1}}));
    EXPECT_EQ(booked[12], (std::pair<std::int32_t, V>{2, {1, 1}}));
    EXPECT_EQ(booked.count(10), 0u);
    (void)b;
}

// ------------------------------------------------------------ use counts

TEST_F(ContentsTest, ApportionmentMovesUseCounts)
{
    TParam* ktParam = AddParam(m_ktParams, QStringLiteral("Stück"));
    model::TNode* ktRoot = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* kst = AddKST(nullptr, 10, QStringLiteral("Kostenstellen"));
    TKTGroupe* standard = m_groups.FindGroupeById(2);
    const int standardUses = standard->GetUseCount();

    TKSTInhalt contents(kst, &m_kstStore);
    EXPECT_EQ(contents.GetArt(), kKSTMain);
    EXPECT_EQ(contents.GetUmlage().kind, kUmlageRule);

    TUmlageInfo record;
    record.kind = kUmlageKTParam;
    record.targetId = ktParam->GetId();
    contents.SetUmlage(record);
    EXPECT_EQ(ktParam->GetUseCount(), 1);
    EXPECT_EQ(contents.ChangeBits(), TInhalt::kChangeRecalc | TInhalt::kChangeData);
    contents.Commit();

    // Same kind and target: nothing, whatever else differs.
    record.percentage = 50;
    record.ktNodeId = 10;
    contents.SetUmlage(record);
    EXPECT_EQ(contents.ChangeBits(), 0);
    EXPECT_EQ(contents.GetUmlage().percentage, 0);

    record.kind = kUmlageKTGroup;
    record.targetId = 2;
    contents.SetUmlage(record);
    EXPECT_EQ(ktParam->GetUseCount(), 0);
    EXPECT_EQ(standard->GetUseCount(), standardUses + 1);

    // A cost unit that does not exist: kind 5, target 0.
    record.kind = kUmlageCostUnit;
    record.targetId = 99;
    contents.SetUmlage(record);
    EXPECT_EQ(standard->GetUseCount(), standardUses);
    EXPECT_EQ(contents.GetUmlage().kind, kUmlageRule);
    EXPECT_EQ(contents.GetUmlage().targetId, 0);

    record.targetId = 10;
    contents.SetUmlage(record);
    EXPECT_EQ(NodeDataOf(ktRoot)->GetUseCount(), 1);
    EXPECT_FALSE(NodeDataOf(ktRoot)->CanDelete());
    contents.Commit();

    // Deleting the cost centre gives the use back.
    TKSTInhalt(kst, &m_kstStore).Delete();
    EXPECT_EQ(NodeDataOf(ktRoot)->GetUseCount(), 0);
    EXPECT_FALSE(m_kstStore.GetDimensionList().HasElement(QStringLiteral("KST"), 10));
    EXPECT_FALSE(m_kstDims->HasElement(QStringLiteral("KST"), 10));
}

TEST_F(ContentsTest, CostCentreKindAndOptionFollowTheNodeAttributes)
{
    model::TNode* kst = AddKST(nullptr, 10, QStringLiteral("Kostenstellen"));
    TNodeData* data = NodeDataOf(kst);
    data->SetAttribute(3, true);
    data->SetAttribute(11, true);
    TKSTInhalt contents(kst, &m_kstStore);
    contents.SetArt(kKSTAuxiliary);
    contents.SetUmlageArt(2);
    EXPECT_FALSE(data->HasAttribute(3));
    EXPECT_TRUE(data->HasAttribute(2));
    EXPECT_FALSE(data->HasAttribute(11));
    EXPECT_TRUE(data->HasAttribute(13));
    contents.SetNr(7);
    contents.SetName(QStringLiteral("Fertigung"));
    EXPECT_EQ(kst->GetCaption(), QStringLiteral("Fertigung"));
    contents.Commit();
    EXPECT_TRUE(shell::WatchIt().GetNeedsRecalc());

    TKSTInhalt again(kst, &m_kstStore);
    EXPECT_EQ(again.GetArt(), kKSTAuxiliary);
    EXPECT_EQ(again.GetUmlageArt(), 2);
    EXPECT_EQ(again.GetNr(), 7);
}

TEST_F(ContentsTest, CostUnitGroupUses)
{
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* leaf = AddKT(root, 11, QStringLiteral("A"));
    QString name;
    platform::ScriptedUiGuard ui;
    ui->inputs.push_back(QStringLiteral("Neu"));
    ASSERT_TRUE(m_groups.NewGroupe(name));
    TKTGroupe* standard = m_groups.FindGroupeById(2);
    TKTGroupe* other = m_groups.GetGroupe(1);
    const int standardUses = standard->GetUseCount();

    // A new node starts belonging to the standard group.
    TKTInhalt(leaf, &m_ktStore).Assign(nullptr);
    EXPECT_EQ(standard->GetUseCount(), standardUses + 1);

    TKTInhalt contents(leaf, &m_ktStore);
    EXPECT_EQ(contents.GetGroupeId(), 2);
    contents.SetGroupeId(2);
    EXPECT_EQ(contents.ChangeBits(), 0);
    contents.SetGroupeId(other->GetId());
    EXPECT_EQ(standard->GetUseCount(), standardUses);
    EXPECT_EQ(other->GetUseCount(), 1);
    EXPECT_FALSE(other->CanDelete());
    EXPECT_EQ(contents.ChangeBits(), TInhalt::kChangeRecalc | TInhalt::kChangeData);
    contents.Commit();

    TKTInhalt(leaf, &m_ktStore).Delete();
    EXPECT_EQ(other->GetUseCount(), 0);
    EXPECT_TRUE(other->CanDelete());
    EXPECT_FALSE(m_ktDims->HasElement(QStringLiteral("KT"), 11));
    EXPECT_FALSE(m_ekDims->HasElement(QStringLiteral("KT"), 11));
}

TEST_F(ContentsTest, UsedCellsAndAccountLinksRiseAndFall)
{
    TParam* menge = AddParam(m_ktParams, QStringLiteral("Menge"));
    TFakeAccount* material = AddAccount(kAccountDirect, 500, QString());
    AddAccount(kAccountDirect, 501, QString());
    model::TNode* leaf = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    {
        TKTInhalt contents(leaf, &m_ktStore);
        contents.SetCellUsed(0, 0, true);
        contents.SetCellUsed(0, 0, true); // once only
        contents.Commit();
    }
    EXPECT_EQ(menge->GetUsedCells(), 1);
    EXPECT_EQ(m_ktParams.GetProperty(0)->usedCells, 1);

    TEKObject item;
    TTabInhalt::SetAccountItemUsed(item, kAccountDirect, material->id, true);
    TTabInhalt::SetAccountItemUsed(item, kAccountDirect, material->id, true);
    m_ek.SetObject({10, material->id}, &item);
    EXPECT_EQ(m_accounts.linkChanges, (std::vector<std::tuple<int, std::int32_t, int>>{{1, 500, 1}}));

    TKTInhalt(leaf, &m_ktStore).Delete();
    EXPECT_EQ(menge->GetUsedCells(), 0);
    EXPECT_EQ(m_ktParams.GetProperty(0)->usedCells, 0);
    EXPECT_EQ(m_accounts.linkChanges,
              (std::vector<std::tuple<int, std::int32_t, int>>{{1, 500, 1}, {1, 500, -1}}));
    // The node's cells went with its elements.
    EXPECT_EQ(model::TAleaObjectRef(m_ek.GetObject({10, material->id}, false)), nullptr);
}

TEST_F(ContentsTest, CountsAtTheirCapRaiseBeforeAnythingChanges)
{
    TParam* menge = AddParam(m_ktParams, QStringLiteral("Menge"));
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* leaf = AddKT(root, 11, QStringLiteral("A"));
    model::TNode* kst = AddKST(nullptr, 10, QStringLiteral("Kostenstellen"));
    QString name;
    platform::ScriptedUiGuard ui;
    ui->inputs.push_back(QStringLiteral("Voll"));
    ASSERT_TRUE(m_groups.NewGroupe(name));
    TKTGroupe* standard = m_groups.FindGroupeById(2);
    TKTGroupe* full = m_groups.GetGroupe(1);
    full->SetUseCount(kMaxStoredCount);
    const int standardUses = standard->GetUseCount();

    // The parameter's used cells at the cap: the cell stays unused, the
    // column's count as it was.
    menge->SetUsedCells(kMaxStoredCount);
    TKTInhalt unit(leaf, &m_ktStore);
    EXPECT_THROW(unit.SetCellUsed(0, 0, true), platform::EOverflow);
    EXPECT_FALSE(unit.GetItem(0, 0) && unit.GetItem(0, 0)->IsUsed());
    EXPECT_EQ(menge->GetUsedCells(), kMaxStoredCount);
    EXPECT_EQ(m_ktParams.GetProperty(0)->usedCells, 0);

    // A cost unit moved into a full group stays in its own.
    EXPECT_THROW(unit.SetGroupeId(full->GetId()), platform::EOverflow);
    EXPECT_EQ(unit.GetGroupeId(), 2);
    EXPECT_EQ(standard->GetUseCount(), standardUses);
    EXPECT_EQ(full->GetUseCount(), kMaxStoredCount);
    EXPECT_EQ(unit.ChangeBits(), 0);

    // An apportionment onto the full group keeps the parameter it had.
    TKSTInhalt centre(kst, &m_kstStore);
    TUmlageInfo record;
    record.kind = kUmlageKTParam;
    record.targetId = menge->GetId();
    centre.SetUmlage(record);
    ASSERT_EQ(menge->GetUseCount(), 1);
    record.kind = kUmlageKTGroup;
    record.targetId = full->GetId();
    EXPECT_THROW(centre.SetUmlage(record), platform::EOverflow);
    EXPECT_EQ(centre.GetUmlage().kind, kUmlageKTParam);
    EXPECT_EQ(menge->GetUseCount(), 1);
    EXPECT_EQ(full->GetUseCount(), kMaxStoredCount);
}

// ------------------------------------------------------------ commit

TEST_F(ContentsTest, CommitStoresItemsAndTheirTimeDynamics)
{
    TParam* menge = AddParam(m_ktParams, QStringLiteral("Menge"));
    TParam* preis = AddParam(m_ktParams, QStringLiteral("Preis"));
    model::TNode* leaf = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    {
        TKTInhalt contents(leaf, &m_ktStore);
        UseOwnValues(contents, 0, 0, {1, 2});
        UseOwnValues(contents, 1, 0, {3, 4});
        contents.Commit();
    }
    EXPECT_NE(model::TAleaObjectRef(m_ktZD.GetObject({10, preis->GetId(), 0}, false)), nullptr);
    {
        TKTInhalt contents(leaf, &m_ktStore);
        ASSERT_NE(contents.GetItem(1, 0), nullptr);
        contents.SetCellUsed(1, 0, false);
        contents.Commit();
        EXPECT_EQ(contents.GetItem(1, 0), nullptr);
    }
    // The unused item gave up its own mode and time dynamics.
    model::TAleaObjectRef stored(m_ktTab.GetObject({10, preis->GetId(), 0}, false));
    const auto* item = dynamic_cast<const TKTItem*>(stored.get());
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsUsed());
    EXPECT_FALSE(item->IsModeLocal());
    EXPECT_TRUE(item->IsGlobal());
    EXPECT_EQ(model::TAleaObjectRef(m_ktZD.GetObject({10, preis->GetId(), 0}, false)), nullptr);
    model::TAleaObjectRef kept(m_ktZD.GetObject({10, menge->GetId(), 0}, false));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Values(&dynamic_cast<model::TAleaZD&>(*kept).GetValues()), (V{1, 2}));
}

// ------------------------------------------------------------ picker

TEST_F(ContentsTest, SelectKTNodeWithTheNoneEntry)
{
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* branch = AddKT(root, 11, QStringLiteral("Gruppe"));
    AddKT(branch, 12, QStringLiteral("A"));
    AddKT(root, 13, QStringLiteral("B"));
    platform::ScriptedUiGuard ui;
    TTreePickRequest seen;
    int answer = 1;
    ui->RegisterEditor(kTreePickEditorKind, [&](TTreePickRequest& request) {
        seen.caption = request.caption;
        seen.entries = request.entries;
        seen.selected = request.selected;
        request.selected = answer;
        return answer >= 0;
    });

    QString text = QStringLiteral("vorher");
    EXPECT_EQ(SelectKTNode(-1, text, true), 1);
    EXPECT_EQ(text, QStringLiteral("Kostenträger"));
    EXPECT_EQ(seen.caption, QStringLiteral("Kostenträger auswählen"));
    ASSERT_EQ(seen.entries.size(), 5u);
    EXPECT_EQ(seen.entries[0].text, QStringLiteral(" - Keiner - "));
    EXPECT_EQ(seen.selected, 0);

    answer = 3;
    EXPECT_EQ(SelectKTNode(99, text, true), 3);
    EXPECT_EQ(seen.selected, 4);
    EXPECT_EQ(text, QStringLiteral("Kostenträger\\Gruppe\\A"));

    answer = -1; // cancelled
    EXPECT_EQ(SelectKTNode(-1, text, true), -1);
    EXPECT_EQ(text, QStringLiteral("Kostenträger\\Gruppe\\A"));
}

} // namespace
