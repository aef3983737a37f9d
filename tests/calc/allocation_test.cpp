// The allocation passes of the result cubes on a small structure of their
// own: amounts worked out by hand, the cells each pass books, the drill-down
// records of the allocation onto cost units, and cancelling.

#include "calc/babcube.h"
#include "calc/calcform.h"
#include "calc/drilldown.h"
#include "model/dimensions.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "model/tree.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "calc/cubetestmodel.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

using namespace calc;
using model::TNode;
using model::TRealList;

namespace {

using cubetest::Series;
using cubetest::Structure;
using cubetest::V;

using Entries = std::vector<std::pair<int, std::int32_t>>;

class AllocationTest : public ::testing::Test {
protected:
    AllocationTest()
    {
        time.SetPeriodCount(3);
        s.UseBase(folder.Base());
    }

    // The cubes as the layouts make them: every leaf cost centre, every cost
    // unit, the direct accounts and the "kalkulatorische Zinsen".
    void MakeCubes()
    {
        kt.reset();
        bab.reset();
        bab = std::make_unique<TBABCube>(s);
        kt = std::make_unique<TKTCube>(s);
        for (TNode* node : {s.building, s.workshop, s.production, s.sales})
            bab->AddCostCentreElement(node);
        for (TNode* node : {s.top, s.products, s.a, s.b, s.c})
            kt->AddCostUnitElement(node);
        kt->AddAccountElement(nullptr, kAccountDirect, 0);
        kt->AddAccountElement(nullptr, kAccountDirect, 1);
        bab->AddOtherElement(6, "kalkulatorische Zinsen", false);
    }

    // A structure cost or revenue flagged for the allocation.
    void BookStructure(TNode* costCentre, int position, const V& values, int flags = kBookAllocated)
    {
        const TRealList series = Series(values);
        bab->Book(costCentre, 0, &series, flags, kAccountStructure, position);
    }
    void BookDirectOnCostCentre(TNode* costCentre, const V& values)
    {
        const TRealList series = Series(values);
        bab->Book(costCentre, 0, &series, 0, kAccountDirect, 0);
    }
    void BookDirectOnCostUnit(TNode* costUnit, int position, const V& values)
    {
        const TRealList series = Series(values);
        kt->Book(costUnit, s.groups.at(costUnit), &series, 0, kAccountDirect, position);
    }

    static V Read(TBAB_KT& cube, const Entries& entries, int kind)
    {
        TCubeCoordinate c = cube.BuildCoordinate();
        for (const auto& [position, id] : entries)
            c[std::size_t(position)] = id;
        const std::unique_ptr<TRealList> series = cube.GetValueSeries(c, kind);
        V values(3, 0.0);
        for (int p = 0; series && p < 3; ++p)
            values[std::size_t(p)] = double(series->GetItem(p));
        return values;
    }

    // The cells of the cost-unit cube in period 0 with their C: "KT=102
    // GRP=2 SK=100" (entries that are 0 left out).
    std::map<std::string, double> CostsInFirstPeriod()
    {
        std::map<std::string, double> cells;
        model::THashList& cache = const_cast<model::THashList&>(kt->Store().Cache());
        for (model::THashElement* e = cache.First(); e; e = cache.Next()) {
            if (e->coordinate[TBAB_KT::kTimePosition] != 0)
                continue;
            const double cost = double(static_cast<const TCubeItem&>(*e->value).Get(TCubeItem::AmountC));
            if (cost != 0)
                cells[Key(e->coordinate)] = cost;
        }
        return cells;
    }
    static std::string Key(std::span<const std::int32_t> coordinate)
    {
        static const char* const names[] = {"KT", "GRP", "KA", "DK", "DE", "SK", "SE", "VVK", "VVE", "SOK", "SOE"};
        std::string key;
        for (int position = 0; position < TBAB_KT::kTimePosition; ++position) {
            if (coordinate[std::size_t(position)] == 0)
                continue;
            key += (key.empty() ? "" : " ") + std::string(names[position]) + "="
                   + std::to_string(coordinate[std::size_t(position)]);
        }
        return key;
    }

    testsupport::TempBase folder;
    shell::TWatchIt watcher;
    model::TTime time{watcher};
    Structure s{time};
    std::unique_ptr<TBABCube> bab;
    std::unique_ptr<TKTCube> kt;
};

// ------------------------------------------------------------- BAB passes

// "Gebäude" shares by direct costs: 120 of rent and 60 of rent income,
// flagged, over direct costs of 10, 30 and 20 in period 0 (60 in period 1 on
// "Fertigung" alone, nothing in period 2); its unflagged 50 stay. The
// auxiliary "Werkstatt" then passes what it received evenly on to the main
// and the sales cost centre.
TEST_F(AllocationTest, GeneralAndAuxiliaryCostCentresPassTheirFlaggedAmountsOn)
{
    MakeCubes();
    s.options[s.building] = 1;
    BookStructure(s.building, 0, {120, 120, 120});
    BookStructure(s.building, 0, {50, 50, 50}, 0);
    BookStructure(s.building, 1, {60, 60, 60});
    BookDirectOnCostCentre(s.workshop, {10, 0, 0});
    BookDirectOnCostCentre(s.production, {30, 60, 0});
    BookDirectOnCostCentre(s.sales, {20, 0, 0});
    bab->Allocate(nullptr);
    EXPECT_TRUE(bab->IsAllocated());

    using D = TBABDim;
    const int E = 7, Dk = 6;
    // The sender keeps what it booked.
    EXPECT_EQ(Read(*bab, {{D::KST0, 101}, {D::SK, 100}}, 2), (V{170, 170, 170}));
    EXPECT_EQ(Read(*bab, {{D::KST0, 101}, {D::SK, 100}}, E), (V{0, 0, 0}));
    struct Case {
        int level;
        std::int32_t member;
        V costs, revenues;
    };
    for (const Case& c : {Case{D::KST1, 102, {20, 0, 0}, {10, 0, 0}}, Case{D::KST2, 103, {70, 120, 0}, {35, 60, 0}},
                          Case{D::KST3, 104, {50, 0, 0}, {25, 0, 0}}}) {
        for (std::int32_t uml : {0, 1}) {
            EXPECT_EQ(Read(*bab, {{c.level, c.member}, {D::SK, 100}, {D::UML, uml}}, E), c.costs) << c.member;
            EXPECT_EQ(Read(*bab, {{c.level, c.member}, {D::SE, 101}, {D::UML, uml}}, Dk), c.revenues) << c.member;
        }
    }
    // What each received from each level.
    auto received = [&](int from, int level, std::int32_t member, int kind) {
        return Read(*bab,
                    {{from, 1}, {level, member}, {D::SK, 1}, {D::SE, 1}, {D::SOK, 1}, {D::SOE, 1}}, kind);
    };
    EXPECT_EQ(received(D::KST0, D::KST1, 102, E), (V{20, 0, 0}));
    EXPECT_EQ(received(D::KST0, D::KST2, 103, E), (V{60, 120, 0}));
    EXPECT_EQ(received(D::KST0, D::KST2, 103, Dk), (V{30, 60, 0}));
    EXPECT_EQ(received(D::KST1, D::KST2, 103, E), (V{10, 0, 0}));
    EXPECT_EQ(received(D::KST1, D::KST3, 104, Dk), (V{5, 0, 0}));
}

// Senders of one level that share the same way are passed on together,
// those that share otherwise on their own: "Gebäude" and "Hof" evenly (120
// and 60 of rent), "Kantine" by the direct costs 10, 30 and 20 (120). The
// auxiliary "Werkstatt" then passes its 80 evenly on.
TEST_F(AllocationTest, GeneralCostCentresThatShareAlikeArePassedOnTogether)
{
    TNode* root = s.costCentres.GetFirst();
    TNode* yard = s.costCentres.AddNamedNode(root, "Hof");
    TNode* canteen = s.costCentres.AddNamedNode(root, "Kantine");
    s.kinds[yard] = 0;
    s.kinds[canteen] = 0;
    s.options[canteen] = 1;
    MakeCubes();
    bab->AddCostCentreElement(yard);
    bab->AddCostCentreElement(canteen);
    BookStructure(s.building, 0, {120, 0, 0});
    BookStructure(yard, 0, {60, 0, 0});
    BookStructure(canteen, 0, {120, 0, 0});
    BookDirectOnCostCentre(s.workshop, {10, 0, 0});
    BookDirectOnCostCentre(s.production, {30, 0, 0});
    BookDirectOnCostCentre(s.sales, {20, 0, 0});
    bab->Allocate(nullptr);

    using D = TBABDim;
    const int E = 7;
    auto received = [&](int from, int level, std::int32_t member) {
        return Read(*bab, {{from, 1}, {level, member}, {D::SK, 1}, {D::SE, 1}, {D::SOK, 1}, {D::SOE, 1}}, E)[0];
    };
    // 40 + 20 + 20, 40 + 20 + 60, 40 + 20 + 40.
    EXPECT_EQ(received(D::KST0, D::KST1, 102), 80);
    EXPECT_EQ(received(D::KST0, D::KST2, 103), 120);
    EXPECT_EQ(received(D::KST0, D::KST3, 104), 100);
    EXPECT_EQ(received(D::KST1, D::KST2, 103), 40);
    EXPECT_EQ(received(D::KST1, D::KST3, 104), 40);
    EXPECT_EQ(Read(*bab, {{D::KST2, 103}, {D::SK, 100}, {D::UML, 1}}, E)[0], 160);
    EXPECT_EQ(Read(*bab, {{D::KST3, 104}, {D::SK, 100}, {D::UML, 1}}, E)[0], 140);
}

// Flagged direct costs alone give nothing to allocate; a cancelled
// calculation allocates nothing in either cube.
TEST_F(AllocationTest, NothingIsAllocatedWithoutStructureItemsOrWhenCancelled)
{
    MakeCubes();
    const TRealList direct = Series({100, 100, 100});
    bab->Book(s.building, 0, &direct, kBookAllocated, kAccountDirect, 0);
    const int stored = bab->Store().Cache().Count();
    bab->Allocate(nullptr);
    EXPECT_TRUE(bab->IsAllocated());
    EXPECT_EQ(bab->Store().Cache().Count(), stored);

    MakeCubes();
    BookStructure(s.building, 0, {300, 0, 0});
    BookStructure(s.production, 0, {100, 0, 0});
    BookDirectOnCostUnit(s.a, 0, {10, 0, 0});
    const int babCells = bab->Store().Cache().Count();
    const int ktCells = kt->Store().Cache().Count();
    TCalcForm cancelled;
    cancelled.Cancel(true);
    kt->Allocate(bab.get(), &cancelled);
    EXPECT_TRUE(kt->IsAllocated());
    EXPECT_EQ(bab->Store().Cache().Count(), babCells);
    EXPECT_EQ(kt->Store().Cache().Count(), ktCells);
}

// ------------------------------------------------- onto the cost units

// "Fertigung" passes 120 of one structure account on as its record or the
// account's item says. Direct costs: A material 300; B material 100 and
// labour 100; C labour 200. The material base is 400, the production base
// 300, group 2 holds net amounts of 500 (A 300, B 200); the cost-unit
// parameter 9 is 1 on A and 3 on C.
TEST_F(AllocationTest, MainCostCentresPassOnByTheirRecordOrTheAccountsItem)
{
    s.costUnitParams.insert_or_assign({9, s.a}, Series({1, 1, 1}));
    s.costUnitParams.insert_or_assign({9, s.c}, Series({3, 3, 3}));
    const std::int32_t rent = 30;
    struct Case {
        const char* what;
        int position;
        TCubeApportionment record;
        std::optional<TCubeApportionment> item;
        V shares; // A, B, C
    };
    const Case cases[] = {
        {"rule, material", 0, {5, 0}, std::nullopt, {90, 30, 0}},
        {"rule, production", 2, {5, 0}, std::nullopt, {0, 40, 80}},
        {"rule, no attribute", 3, {5, 0}, std::nullopt, {0, 0, 0}},
        {"one cost unit", 0, {1, 54}, std::nullopt, {0, 0, 120}},
        {"unknown cost unit", 0, {1, 99}, std::nullopt, {0, 0, 0}},
        {"cost-unit parameter", 0, {2, 9}, std::nullopt, {30, 0, 90}},
        {"group by net amounts", 0, {3, 2}, std::nullopt, {72, 48, 0}},
        {"none", 0, {0, -1}, std::nullopt, {0, 0, 0}},
        {"item: none", 0, {1, 54}, TCubeApportionment{0, -1}, {0, 0, 0}},
        {"item: the cost centre's", 0, {1, 54}, TCubeApportionment{4, 0}, {0, 0, 120}},
        {"item: a group", 0, {1, 54}, TCubeApportionment{3, 2}, {72, 48, 0}},
    };
    for (const Case& c : cases) {
        s.records[s.production] = c.record;
        s.items.clear();
        if (c.item)
            s.items[{s.production, rent}] = *c.item;
        MakeCubes();
        BookDirectOnCostUnit(s.a, 0, {300, 0, 0});
        BookDirectOnCostUnit(s.b, 0, {100, 0, 0});
        BookDirectOnCostUnit(s.b, 1, {100, 0, 0});
        BookDirectOnCostUnit(s.c, 1, {200, 0, 0});
        BookStructure(s.production, c.position, {120, 0, 0});
        kt->Allocate(bab.get());

        V shares;
        for (TNode* leaf : {s.a, s.b, s.c}) {
            shares.push_back(Read(*kt,
                                  {{TKTDim::KT, TBAB_KT::MemberId(*leaf)},
                                   {TKTDim::GRP, s.groups.at(leaf)},
                                   {TKTDim::SK, 100 + c.position}},
                                  2)[0]);
        }
        EXPECT_EQ(shares, c.shares) << c.what;
        EXPECT_TRUE(kt->GroupBookings().Empty()) << c.what;
    }
}

// Two main cost centres share by rule: 120 and 80 of rent go together over
// the material base (A 300, B 100), evenly in period 2 without a base (9);
// 60 of energy over the production base (B 100, C 200). The same in the
// extended drill-down mode, where each sender is shared out on its own.
TEST_F(AllocationTest, MainCostCentresThatShareAlikeArePassedOnTogether)
{
    TNode* assembly = s.costCentres.AddNamedNode(s.costCentres.GetFirst(), "Montage");
    s.kinds[assembly] = 2;
    s.ids[assembly] = 15;
    for (std::uint8_t mode : {kDrillDownStandard, kDrillDownExtended}) {
        s.drillDown->SetOptions(mode, true);
        s.drillDown->SetCollecting(true);
        s.drillDown->Clear();
        s.drillDown->BeginVariant(1);
        MakeCubes();
        bab->AddCostCentreElement(assembly);
        BookDirectOnCostUnit(s.a, 0, {300, 0, 0});
        BookDirectOnCostUnit(s.b, 0, {100, 0, 0});
        BookDirectOnCostUnit(s.b, 1, {100, 0, 0});
        BookDirectOnCostUnit(s.c, 1, {200, 0, 0});
        BookStructure(s.production, 0, {120, 0, 0});
        BookStructure(assembly, 0, {80, 0, 9});
        BookStructure(assembly, 2, {60, 0, 0});
        kt->Allocate(bab.get());

        struct Case {
            int position;
            V a, b, c;
        };
        for (const Case& c : {Case{0, {150, 0, 3}, {50, 0, 3}, {0, 0, 3}}, Case{2, {0, 0, 0}, {20, 0, 0}, {40, 0, 0}}}) {
            for (const auto& [leaf, expected] : {std::pair{s.a, c.a}, std::pair{s.b, c.b}, std::pair{s.c, c.c}}) {
                EXPECT_EQ(Read(*kt,
                               {{TKTDim::KT, TBAB_KT::MemberId(*leaf)},
                                {TKTDim::GRP, s.groups.at(leaf)},
                                {TKTDim::SK, 100 + c.position}},
                               2),
                          expected)
                    << c.position << " " << leaf->GetCaption().toStdString() << " " << int(mode);
            }
        }
        // The root's cell holds what every leaf got, under each group and
        // under GRP 0.
        EXPECT_EQ(Read(*kt, {{TKTDim::KT, 100}, {TKTDim::SK, 100}}, 2), (V{200, 0, 9})) << int(mode);
        EXPECT_EQ(Read(*kt, {{TKTDim::KT, 100}, {TKTDim::GRP, 3}, {TKTDim::SK, 100}}, 2), (V{0, 0, 3}))
            << int(mode);
    }
    s.drillDown->SetCollecting(false);
}

// By rule other items are weighted by all direct costs, whatever their
// attribute: 40 of interest over A's material 300 and C's labour 100.
TEST_F(AllocationTest, OtherItemsGoByAllDirectCosts)
{
    MakeCubes();
    BookDirectOnCostUnit(s.a, 0, {300, 0, 0});
    BookDirectOnCostUnit(s.c, 1, {100, 0, 0});
    const TRealList interest = Series({40, 0, 0});
    bab->Book(s.production, 0, &interest, kBookOther | kBookAllocated, kAccountOther, 6);
    kt->Allocate(bab.get());
    EXPECT_EQ(Read(*kt, {{TKTDim::KT, 102}, {TKTDim::GRP, 2}, {TKTDim::SOK, 6}}, 2), (V{30, 0, 0}));
    EXPECT_EQ(Read(*kt, {{TKTDim::KT, 104}, {TKTDim::GRP, 3}, {TKTDim::SOK, 6}}, 2), (V{10, 0, 0}));
    EXPECT_EQ(kt->Dimension(TKTDim::SOK)->GetElementNameById(6), "kalkulatorische Zinsen");
}

// Each pass books its share of 120 on the one leaf with a weight (A, direct
// material costs of 300 in group 2) into its own set of cells: for the leaf
// and its ancestors under the group and under GRP 0, and some cells for the
// leaf alone.
TEST_F(AllocationTest, EachPassBooksItsCells)
{
    using Cells = std::map<std::string, double>;
    auto at = [&](std::int32_t costUnit, std::int32_t group, const Entries& more) {
        TCubeCoordinate c{};
        c[TKTDim::KT] = costUnit;
        c[TKTDim::GRP] = group;
        for (const auto& [position, id] : more)
            c[std::size_t(position)] = id;
        return Key(c);
    };
    const Entries manufacturing = {{TKTDim::DK, 1}, {TKTDim::DE, 1}, {TKTDim::SK, 1},
                                   {TKTDim::SE, 1}, {TKTDim::SOK, 1}, {TKTDim::SOE, 1}};
    Entries grand = manufacturing;
    grand.push_back({TKTDim::VVK, 1});
    grand.push_back({TKTDim::VVE, 1});
    // The cells of the leaf and each ancestor, each under group 2 and GRP 0.
    auto climb = [&](Cells& cells, const std::vector<Entries>& entries) {
        for (std::int32_t node : {102, 101, 100}) {
            for (std::int32_t group : {2, 0}) {
                for (const Entries& e : entries)
                    cells[at(node, group, e)] += 120;
            }
        }
    };

    Cells rule, group, administration;
    climb(rule, {{{TKTDim::SK, 100}}, {{TKTDim::SK, 1}, {TKTDim::SE, 1}}, manufacturing, grand});
    rule[at(1, 0, manufacturing)] += 120;
    for (std::int32_t g : {2, 0}) {
        rule[at(102, g, {})] += 120;
        rule[at(0, g, {})] += 120;
    }
    climb(group, {{{TKTDim::SK, 100}}, {{TKTDim::SK, 1}, {TKTDim::SE, 1}}, manufacturing, grand});
    group[at(1, 0, manufacturing)] += 120;
    climb(administration, {{{TKTDim::VVK, 100}}, {{TKTDim::VVK, 1}, {TKTDim::VVE, 1}}, grand});

    struct Case {
        const char* what;
        TNode* sender;
        TCubeApportionment record;
        const Cells& expected;
    };
    for (const Case& c : {Case{"rule", s.production, {5, 0}, rule}, Case{"group", s.production, {3, 2}, group},
                          Case{"administration and sales", s.sales, {5, 0}, administration}}) {
        s.records[c.sender] = c.record;
        MakeCubes();
        BookDirectOnCostUnit(s.a, 0, {300, 0, 0});
        const Cells before = CostsInFirstPeriod();
        BookStructure(c.sender, 0, {120, 0, 0});
        kt->Allocate(bab.get());
        Cells changed;
        for (const auto& [key, cost] : CostsInFirstPeriod()) {
            const auto it = before.find(key);
            const double delta = cost - (it == before.end() ? 0 : it->second);
            if (delta != 0)
                changed[key] = delta;
        }
        EXPECT_EQ(changed, c.expected) << c.what;
    }
}

// A group whose leaves hold no net amounts shares evenly over its counted
// leaves; a group without leaves gets nothing.
TEST_F(AllocationTest, GroupsWithoutNetAmountsShareEvenlyOverTheirLeaves)
{
    s.records[s.production] = {3, 2};
    MakeCubes();
    BookStructure(s.production, 0, {100, 0, 40});
    kt->Allocate(bab.get());
    for (std::int32_t leaf : {102, 103})
        EXPECT_EQ(Read(*kt, {{TKTDim::KT, leaf}, {TKTDim::GRP, 2}, {TKTDim::SK, 100}}, 2), (V{50, 0, 20}));

    s.records[s.production] = {3, 7};
    MakeCubes();
    BookStructure(s.production, 0, {100, 0, 40});
    const int stored = kt->Store().Cache().Count();
    kt->Allocate(bab.get());
    EXPECT_EQ(kt->Store().Cache().Count(), stored);
}

// A group with a distribution parameter is shared by its leaves' weights
// (amount B, booked by the cost units' run), not by their net amounts: A
// weighs 1 and B 3 while their net amounts are 300 and 100. Where the
// leaves weigh alike, or nothing (period 3), they share evenly.
TEST_F(AllocationTest, GroupsWithADistributionParameterShareByTheLeavesWeights)
{
    s.records[s.production] = {3, 2};
    s.distributed.insert(2);
    MakeCubes();
    BookDirectOnCostUnit(s.a, 0, {300, 300, 300});
    BookDirectOnCostUnit(s.b, 0, {100, 100, 100});
    const TRealList weightA = Series({1, 2, 0});
    const TRealList weightB = Series({3, 2, 0});
    kt->AddToKTNodeAndAncestors(s.a, 2, &weightA);
    kt->AddToKTNodeAndAncestors(s.b, 2, &weightB);
    BookStructure(s.production, 0, {100, 100, 40});
    kt->Allocate(bab.get());
    EXPECT_EQ(Read(*kt, {{TKTDim::KT, 102}, {TKTDim::GRP, 2}, {TKTDim::SK, 100}}, 2), (V{25, 50, 20}));
    EXPECT_EQ(Read(*kt, {{TKTDim::KT, 103}, {TKTDim::GRP, 2}, {TKTDim::SK, 100}}, 2), (V{75, 50, 20}));
}

// ------------------------------------------------------------ drill-down

// In the extended mode every cost-unit node that receives a share is
// recorded: rent that the account's item sends onto C (recorded by the
// booking's climb, which names nodes by id), and interest that the record
// sends onto group 2, where only A holds net amounts.
TEST_F(AllocationTest, TheAllocationOntoCostUnitsIsRecordedInTheExtendedMode)
{
    TDrillDown& drillDown = *s.drillDown;
    s.items[{s.production, 30}] = {1, 54};
    s.records[s.production] = {3, 2};

    using Row = std::tuple<int, int, int, int, int, QString, QString, QString, V>;
    auto rows = [&] {
        std::vector<Row> found;
        if (!drillDown.HasTable())
            return found;
        platform::db::Table t(folder.Base(), kDrillDownTableName);
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            auto integer = [&](const char* name) { return t.FieldByName(QString::fromLatin1(name)).AsInteger(); };
            auto text = [&](const char* name) { return t.FieldByName(QString::fromLatin1(name)).AsString(); };
            V values;
            for (Extended v : TDrillDown::ValuesFromBlob(t.FieldByName("VALUES").AsBlob(), integer("PERIODS")))
                values.push_back(double(v));
            found.emplace_back(integer("SOURCE_0"), integer("SOURCE_1"), integer("ID_1"), integer("ID_2"),
                               integer("ID_3"), text("NAME_1"), text("NAME_2"), text("NAME_3"), values);
        }
        t.Close();
        std::sort(found.begin(), found.end());
        return found;
    };

    for (std::uint8_t mode : {kDrillDownStandard, kDrillDownExtended}) {
        drillDown.SetOptions(mode, true);
        drillDown.SetCollecting(true);
        drillDown.Clear();
        drillDown.BeginVariant(1);
        MakeCubes();
        BookDirectOnCostUnit(s.a, 0, {300, 0, 0});
        BookStructure(s.production, 0, {120, 0, 0});
        const TRealList interest = Series({30, 0, 0});
        bab->Book(s.production, 0, &interest, kBookOther | kBookAllocated, kAccountOther, 6);
        kt->Allocate(bab.get());
        EXPECT_FALSE(kt->OnBooking);
        EXPECT_TRUE(drillDown.Records().empty());

        std::vector<Row> expected;
        if (mode == kDrillDownExtended) {
            const QString rent = "Miete", sender = "Fertigung";
            const QString zinsen = "kalk. Zinsen aus Gruppenumlage";
            expected = {
                {102, 102, 30, 50, 13, rent, "Kostenträger", sender, {120, 0, 0}},
                {102, 102, 30, 54, 13, rent, "C", sender, {120, 0, 0}},
                {104, 106, -3, 50, 13, zinsen, "Kostenträger", sender, {30, 0, 0}},
                {104, 106, -3, 51, 13, zinsen, "Produkte", sender, {30, 0, 0}},
                {104, 106, -3, 52, 13, zinsen, "A", sender, {30, 0, 0}},
            };
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(rows(), expected) << int(mode);
    }
    drillDown.SetCollecting(false);
}

} // namespace
