// The list of direct costs sent on to cost centres and its distribution over
// the cost-centre tree, with amounts worked out by hand.

#include "calc/babcube.h"
#include "calc/calcresults.h"
#include "model/horizon.h"
#include "structure/directcosts.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structuretest.h"

using namespace structure;
using namespace structuretest;

namespace {

model::TRealList Series(const V& values)
{
    model::TRealList list(int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        list.SetItem(int(i), values[i]);
    return list;
}

TEST(EKListTest, KeysAddUpAndAreFoundRemovedAndListed)
{
    TEKList list;
    const model::TRealList hundred = Series({100, 0, 5});
    list.AddSeries(7, kDirectToCostCentre, 11, &hundred);
    list.AddSeries(7, kDirectToCostCentre, 11, &hundred);
    list.AddSeries(8, kDirectToCostCentre, 11, &hundred);
    list.AddSeries(7, kDirectToParameter, 11, &hundred);
    list.AddSeries(9, kDirectToCostCentre, 12, nullptr);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(Values(&list.At(0).series), (V{200, 0, 10}));

    EXPECT_EQ(list.Find(-1, kDirectToCostCentre, 11), &list.At(0));
    EXPECT_EQ(list.Find(8, kDirectToCostCentre, 11), &list.At(1));
    EXPECT_EQ(list.Find(-1, kDirectToCostCentre, 12), nullptr);

    std::vector<TEKEntry> forNode = list.EntriesForNode(11);
    ASSERT_EQ(forNode.size(), 2u);
    EXPECT_EQ(forNode[1].accountId, 8);
    EXPECT_EQ(list.EntriesForParam(11).size(), 1u);
    EXPECT_TRUE(list.EntriesForParam(12).empty());

    list.RemoveEntries(7, kDirectToCostCentre, 11);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Find(-1, kDirectToCostCentre, 11)->accountId, 8);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
}

// Root > Werk > (A, B), Root > C; one direct cost account "Material".
class DirectCostsTest : public ModelFixture {
protected:
    DirectCostsTest()
    {
        m_model.Time().SetPeriodCount(3);
        TStrukt& ka = KA();
        model::TNode* costs =
            ChildNamed(ChildNamed(ka.Root(), QStringLiteral("direkte Kosten/Erlöse")), QStringLiteral("Kosten"));
        account = IdOf(ka.AddChildNode(costs, QStringLiteral("Material")));
        werk = KST().AddChildNode(KST().Root(), QStringLiteral("Werk"));
        a = KST().AddChildNode(werk, QStringLiteral("A"));
        b = KST().AddChildNode(werk, QStringLiteral("B"));
        c = KST().AddChildNode(KST().Root(), QStringLiteral("C"));
    }

    V Result(model::TNode* node) { return Stored(m_model.Cube(kGKResuCube), {IdOf(node), account}); }

    void DistributeAll(calc::TCalcResults* results = nullptr)
    {
        TKSTInhalt root(m_model, KST().Root());
        m_model.OwnDirectCosts().Distribute(root, nullptr, results);
    }

    TEKList& List() { return m_model.OwnDirectCosts().List(); }

    std::int32_t account = 0;
    model::TNode* werk = nullptr;
    model::TNode* a = nullptr;
    model::TNode* b = nullptr;
    model::TNode* c = nullptr;
};

// Two cost units send 100 each to A: one entry of 200 arrives at A and at
// each of its ancestors, and is consumed.
TEST_F(DirectCostsTest, EntriesForACostCentreReachItAndItsAncestorsOnce)
{
    const model::TRealList hundred = Series({100, 0, 100});
    List().AddSeries(account, kDirectToCostCentre, IdOf(a), &hundred);
    List().AddSeries(account, kDirectToCostCentre, IdOf(a), &hundred);
    DistributeAll();
    EXPECT_EQ(Result(a), (V{200, 0, 200}));
    EXPECT_EQ(Result(werk), (V{200, 0, 200}));
    EXPECT_EQ(Result(KST().Root()), (V{200, 0, 200}));
    EXPECT_EQ(Result(b), V{});
    EXPECT_EQ(Result(c), V{});
    EXPECT_TRUE(List().IsEmpty());

    // Consumed: a second walk adds nothing.
    DistributeAll();
    EXPECT_EQ(Result(a), (V{200, 0, 200}));
}

// A parameter with leaf values A 20, B 30, C 0 in period 1 (sum 50), A 10,
// B 0, C 10 in period 2, all 0 in period 3; the root holds a mean, which
// plays no part. An entry of 100 per period goes 40/60/0, then 50/0/50, and
// nothing in period 3.
TEST_F(DirectCostsTest, EntriesForAParameterAreSharedByTheLeavesValues)
{
    TParam* param = AddParam(m_model.KSTParams(), QStringLiteral("Fläche"));
    const std::int32_t column = m_model.KSTParams().GetProperty(0)->columnId;
    model::TAlea& values = m_model.Cube(kKSTResuCube);
    Store(values, {IdOf(a), param->GetId(), column}, {20, 10, 0});
    Store(values, {IdOf(b), param->GetId(), column}, {30, 0, 0});
    Store(values, {IdOf(c), param->GetId(), column}, {0, 10, 0});
    Store(values, {IdOf(KST().Root()), param->GetId(), column}, {50.0 / 3, 20.0 / 3, 0});

    const model::TRealList entry = Series({100, 100, 100});
    List().AddSeries(account, kDirectToParameter, param->GetId(), &entry);
    // One entry aimed at A itself as well: A accumulates both, the ancestors
    // take each increment once.
    const model::TRealList own = Series({1, 2, 3});
    List().AddSeries(account, kDirectToCostCentre, IdOf(a), &own);
    DistributeAll();

    EXPECT_EQ(Result(a), (V{41, 52, 3}));
    EXPECT_EQ(Result(b), (V{60, 0, 0}));
    EXPECT_EQ(Result(c), (V{0, 50, 0}));
    EXPECT_EQ(Result(werk), (V{101, 52, 3}));
    EXPECT_EQ(Result(KST().Root()), (V{101, 102, 3}));
    // Parameter entries stay for every leaf; the one for A is consumed.
    EXPECT_EQ(List().Count(), 1);
    EXPECT_NE(List().Find(account, kDirectToParameter, param->GetId()), nullptr);
}

// A single leaf whose value equals the root's takes the whole entry; a
// parameter without stored values distributes nothing.
TEST_F(DirectCostsTest, ASingleLeafTakesTheWholeEntry)
{
    TParam* param = AddParam(m_model.KSTParams(), QStringLiteral("Köpfe"));
    TParam* empty = AddParam(m_model.KSTParams(), QStringLiteral("leer"));
    const std::int32_t column = m_model.KSTParams().GetProperty(0)->columnId;
    model::TNode* solo = KST().AddChildNode(c, QStringLiteral("Solo"));
    (void)solo;
    // Leaves now: A, B, Solo. Only Solo has values.
    Store(m_model.Cube(kKSTResuCube), {IdOf(solo), param->GetId(), column}, {4, 4, 4});
    const model::TRealList entry = Series({7, 8, 9});
    List().AddSeries(account, kDirectToParameter, param->GetId(), &entry);
    List().AddSeries(account, kDirectToParameter, empty->GetId(), &entry);
    DistributeAll();
    EXPECT_EQ(Result(solo), (V{7, 8, 9}));
    EXPECT_EQ(Result(c), (V{7, 8, 9}));
    EXPECT_EQ(Result(a), V{});
}

// With the BAB cube each booking gets the increment of its entry: A's cell
// of the account holds the sum of what arrived, not the first entry twice.
TEST_F(DirectCostsTest, TheBABCubeGetsEachIncrementOnce)
{
    TParam* param = AddParam(m_model.KSTParams(), QStringLiteral("Fläche"));
    const std::int32_t column = m_model.KSTParams().GetProperty(0)->columnId;
    Store(m_model.Cube(kKSTResuCube), {IdOf(a), param->GetId(), column}, {1, 1, 1});
    Store(m_model.Cube(kKSTResuCube), {IdOf(b), param->GetId(), column}, {1, 1, 1});

    calc::TBABCube cube(m_model.CubeStructure());
    calc::TCalcResults results;
    results.Add(1, &cube);

    const model::TRealList own = Series({10, 0, 0});
    const model::TRealList shared = Series({100, 0, 0});
    List().AddSeries(account, kDirectToCostCentre, IdOf(a), &own);
    List().AddSeries(account, kDirectToParameter, param->GetId(), &shared);
    DistributeAll(&results);
    EXPECT_EQ(Result(a), (V{60, 0, 0}));

    // A is tree index 2 (root 0, Werk 1), a new cost centre is a main one
    // (KST2); "Material" is the first direct account.
    const int position = m_model.Accounts().IndexOfAccountId(kKADirect, account);
    ASSERT_EQ(position, 0);
    const std::int32_t entries[] = {0, 0, 102, 0, 100};
    calc::TCubeCoordinate at = cube.BuildCoordinate(entries);
    at[calc::TBABDim::TIME] = 0;
    EXPECT_EQ(double(cube.GetCell(at).Get(calc::TCubeItem::AmountC)), 60.0);
    at[calc::TBABDim::KST2] = 103; // B
    EXPECT_EQ(double(cube.GetCell(at).Get(calc::TCubeItem::AmountC)), 50.0);
}

} // namespace
