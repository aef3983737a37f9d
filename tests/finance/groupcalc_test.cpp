// The imputed asset costs on their way to the cost-centre sheet and the cost
// units: the list per group and cost centre, the apportionment "über
// Kostenstelle", the booking requests of kinds 7 and 6, the drill-down asset
// list and the records per cost unit. Two periods; the cost units A and B
// (group 2) under the tree's top; the cost centres "Fertigung", which
// apportions its rest onto A, "Lager" (by the rule of the sheet) and "Büro"
// (no apportionment).

#include "calc/babcube.h"
#include "calc/booking.h"
#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/groupcalc.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "structure/kstinhalt.h"
#include "structure/structuretest.h"

#include <gtest/gtest.h>

#include <optional>

using namespace finance;
using structuretest::IdOf;
using structuretest::V;

namespace {

constexpr std::int32_t kAfa = calc::kCalcRecImputedDepreciation;
constexpr std::int32_t kZins = calc::kCalcRecImputedInterest;
constexpr std::int32_t kGroup = 2;

model::TRealList Series(const V& values)
{
    model::TRealList series(int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        series.SetItem(int(i), values[i]);
    return series;
}

TUmlageInfo Umlage(platform::Extended share, std::int32_t shareNode, std::uint8_t kind, std::int32_t target)
{
    return TUmlageInfo{share, shareNode, kind, target};
}

class GroupCalcTest : public structuretest::ModelFixture {
protected:
    GroupCalcTest()
    {
        m_model.Time().SetPeriodCount(2);
        m_a = KT().AddChildNode(KT().Root(), QStringLiteral("A"));
        m_b = KT().AddChildNode(KT().Root(), QStringLiteral("B"));
        m_production = CostCentre(QStringLiteral("Fertigung"), structure::kUmlageCostUnit, IdOf(m_a));
        m_store = CostCentre(QStringLiteral("Lager"), structure::kUmlageRule, 0);
        m_office = CostCentre(QString::fromUtf8("Büro"), structure::kUmlageNone, -1);
        MakeCubes();
    }

    model::TNode* CostCentre(const QString& text, std::uint8_t kind, std::int32_t target)
    {
        model::TNode* node = KST().AddChildNode(KST().Root(), text);
        structure::TKSTInhalt contents(m_model, node);
        contents.SetArt(structure::kKSTMain);
        TUmlageInfo record = contents.GetUmlage();
        record.kind = kind;
        record.targetId = target;
        contents.SetUmlage(record);
        contents.Commit();
        EXPECT_EQ(structure::TKSTInhalt(m_model, node).GetUmlage().kind, kind);
        return node;
    }

    void MakeCubes()
    {
        m_results.Clear();
        m_kt.reset();
        m_bab.reset();
        m_bab = std::make_unique<calc::TBABCube>(m_model.CubeStructure());
        m_kt = std::make_unique<calc::TKTCube>(m_model.CubeStructure());
        for (model::TNode* node : {m_production, m_store, m_office})
            m_bab->AddCostCentreElement(node);
        for (model::TNode* node : {KT().Root(), m_a, m_b})
            m_kt->AddCostUnitElement(node);
        m_results.Add(1, m_bab.get());
        m_results.Add(8, m_kt.get());
    }

    // What a cost centre or cost unit holds of a kind in the last period.
    double Sheet(model::TNode* costCentre, std::int32_t kind)
    {
        calc::TCubeCoordinate c = m_bab->BuildCoordinate();
        c[calc::TBABDim::KST2] = calc::TBAB_KT::MemberId(*costCentre);
        c[calc::TBABDim::SOK] = kind;
        const auto series = m_bab->GetValueSeries(c, 2);
        return series ? double(series->GetItem(1)) : 0;
    }
    double CostUnit(model::TNode* costUnit, std::int32_t kind)
    {
        calc::TCubeCoordinate c = m_kt->BuildCoordinate();
        c[calc::TKTDim::KT] = calc::TBAB_KT::MemberId(*costUnit);
        c[calc::TKTDim::GRP] = kGroup;
        c[calc::TKTDim::SOK] = kind;
        const auto series = m_kt->GetValueSeries(c, 2);
        return series ? double(series->GetItem(1)) : 0;
    }
    bool Booked(std::int32_t kind) const
    {
        return m_bab->HasElement(calc::TBABDim::SOK, kind) || m_kt->HasElement(calc::TKTDim::SOK, kind);
    }

    TAbus m_abus{m_model};
    model::TNode *m_a = nullptr, *m_b = nullptr;
    model::TNode *m_production = nullptr, *m_store = nullptr, *m_office = nullptr;
    std::unique_ptr<calc::TBABCube> m_bab;
    std::unique_ptr<calc::TKTCube> m_kt;
    calc::TCalcResults m_results;
};

// One entry per group and cost centre: two groups in one cost centre and one
// group in two cost centres are separate entries; registering again keeps
// the first entry; series go only to an existing entry.
TEST_F(GroupCalcTest, OneEntryPerGroupAndCostCentre)
{
    TGrpCalcList list(m_model.Time().GetPeriodCount());
    list.Register(1, 10, Umlage(0, -1, 1, 5), m_production);
    list.Register(2, 10, Umlage(0, -1, 2, 6), m_production);
    list.Register(1, 20, Umlage(0, -1, 3, 7), m_store);
    list.Register(1, 10, Umlage(0, -1, 3, 8), m_store);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Find(1, 10), &list.Entry(0));
    EXPECT_EQ(list.Entry(0).umlage, Umlage(0, -1, 1, 5));
    EXPECT_EQ(list.Entry(0).node, m_production);
    EXPECT_EQ(list.Find(2, 20), nullptr);

    const model::TRealList afa = Series({100, 200});
    list.AddAfa(1, 10, &afa);
    list.AddAfa(1, 10, &afa);
    list.AddZins(1, 20, &afa);
    list.AddAfa(3, 10, &afa); // no entry: nothing
    list.AddZins(2, 10, nullptr);
    auto firstTwo = [](const model::TRealList& series) {
        return V{double(series.GetItem(0)), double(series.GetItem(1))};
    };
    EXPECT_EQ(firstTwo(list.Entry(0).afa), (V{200, 400}));
    EXPECT_TRUE(list.Entry(0).zins.IsZero());
    EXPECT_EQ(firstTwo(list.Entry(2).zins), (V{100, 200}));
    EXPECT_TRUE(list.Entry(1).afa.IsZero());
    EXPECT_EQ(list.Count(), 3);
}

// "über Kostenstelle" takes kind and target of the cost centre's own
// apportionment; the share onto one cost unit stays; the second target is
// always empty.
TEST_F(GroupCalcTest, ResolveUmlageTakesTheCostCentresRest)
{
    struct Case {
        const char* name;
        TUmlageInfo umlage;
        model::TNode* node;
        TUmlageInfo resolved;
    };
    const Case cases[] = {
        {"onto a cost unit", Umlage(0.25, IdOf(m_b), 4, -1), m_production, Umlage(0.25, IdOf(m_b), 1, IdOf(m_a))},
        {"by the rule", Umlage(0, -1, 4, -1), m_store, Umlage(0, -1, 5, 0)},
        {"none", Umlage(0, -1, 4, -1), m_office, Umlage(0, -1, 0, -1)},
        {"without a node", Umlage(0, -1, 4, -1), nullptr, Umlage(0, -1, 0, -1)},
        {"the group's own kind", Umlage(0, -1, 3, 2), m_production, Umlage(0, -1, 3, 2)},
    };
    for (const Case& c : cases) {
        TUmlageInfo umlage = c.umlage;
        EXPECT_EQ(ResolveUmlage(umlage, c.node), Umlage(0, -1, 0, -1)) << c.name;
        EXPECT_EQ(umlage, c.resolved) << c.name;
    }
}

// A group's series booked as kind 7 and kind 6 on its cost centre and by its
// apportionment; 100 depreciation and 10 interest a period unless the case
// says otherwise.
TEST_F(GroupCalcTest, BookReachesTheSheetAndTheCostUnits)
{
    struct Case {
        const char* name;
        TUmlageInfo umlage;
        model::TNode* costCentre;
        V afa, zins;
        double sheet7, sheet6, a7, a6, b7, b6;
    };
    const Case cases[] = {
        {"über Kostenstelle onto A", Umlage(0, -1, 4, -1), m_production, {100, 100}, {10, 10}, 100, 10, 100, 10, 0, 0},
        {"a quarter onto B, the rest über Kostenstelle", Umlage(0.25, IdOf(m_b), 4, -1), m_production, {100, 100},
         {10, 10}, 100, 10, 75, 7.5, 25, 2.5},
        {"the group's own target B", Umlage(0, -1, 1, IdOf(m_b)), m_production, {100, 100}, {10, 10}, 100, 10, 0, 0,
         100, 10},
        {"über Kostenstelle by the rule", Umlage(0, -1, 4, -1), m_store, {100, 100}, {10, 10}, 100, 10, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeCubes();
        TGroupeCalc entry(m_model.Time().GetPeriodCount());
        entry.groupId = 1;
        entry.kst = IdOf(c.costCentre);
        entry.node = c.costCentre;
        entry.umlage = c.umlage;
        entry.afa = Series(c.afa);
        entry.zins = Series(c.zins);
        entry.Book(&m_results);
        EXPECT_DOUBLE_EQ(Sheet(c.costCentre, kAfa), c.sheet7);
        EXPECT_DOUBLE_EQ(Sheet(c.costCentre, kZins), c.sheet6);
        EXPECT_DOUBLE_EQ(CostUnit(m_a, kAfa), c.a7);
        EXPECT_DOUBLE_EQ(CostUnit(m_a, kZins), c.a6);
        EXPECT_DOUBLE_EQ(CostUnit(m_b, kAfa), c.b7);
        EXPECT_DOUBLE_EQ(CostUnit(m_b, kZins), c.b6);
        // The entry keeps the group's own record.
        EXPECT_EQ(entry.umlage, c.umlage);
    }
}

// Interest without depreciation books kind 6 only; all zero books nothing,
// not even a booking kind's element; without both cubes nothing is booked.
TEST_F(GroupCalcTest, ZeroSeriesBookNothing)
{
    const model::TRealList zero = Series({0, 0});
    const model::TRealList interest = Series({0, 10});
    const TUmlageInfo onA = Umlage(0, -1, 1, IdOf(m_a));

    BookImputedCosts(&zero, &interest, IdOf(m_production), onA, &m_results);
    EXPECT_FALSE(Booked(kAfa));
    EXPECT_DOUBLE_EQ(Sheet(m_production, kZins), 10);
    EXPECT_DOUBLE_EQ(CostUnit(m_a, kZins), 10);

    MakeCubes();
    BookImputedCosts(&zero, &zero, IdOf(m_production), onA, &m_results);
    BookImputedCosts(nullptr, nullptr, IdOf(m_production), onA, &m_results);
    EXPECT_FALSE(Booked(kAfa));
    EXPECT_FALSE(Booked(kZins));

    calc::TCalcResults sheetOnly;
    sheetOnly.Add(1, m_bab.get());
    TGroupeCalc entry(m_model.Time().GetPeriodCount());
    entry.kst = IdOf(m_production);
    entry.node = m_production;
    entry.umlage = onA;
    entry.afa = interest;
    entry.Book(&sheetOnly);
    entry.Book(nullptr);
    EXPECT_FALSE(Booked(kAfa));
}

// The run's step books every entry of the register's list and drops it.
TEST_F(GroupCalcTest, DistributeBooksEveryEntryAndDropsTheList)
{
    TGrpCalcList& list = m_abus.EnsureGroupCalcList();
    const model::TRealList hundred = Series({100, 100});
    const model::TRealList forty = Series({40, 40});
    const model::TRealList seven = Series({7, 7});
    list.Register(1, IdOf(m_production), Umlage(0, -1, 4, -1), m_production);
    list.AddAfa(1, IdOf(m_production), &hundred);
    list.Register(2, IdOf(m_production), Umlage(0, -1, 1, IdOf(m_b)), m_production);
    list.AddAfa(2, IdOf(m_production), &forty);
    list.Register(1, IdOf(m_store), Umlage(0, -1, 4, -1), m_store);
    list.AddZins(1, IdOf(m_store), &seven);

    m_abus.DistributeGroupCalcList(&m_results);
    EXPECT_EQ(m_abus.GroupCalcList(), nullptr);
    EXPECT_DOUBLE_EQ(Sheet(m_production, kAfa), 140);
    EXPECT_DOUBLE_EQ(CostUnit(m_a, kAfa), 100);
    EXPECT_DOUBLE_EQ(CostUnit(m_b, kAfa), 40);
    EXPECT_DOUBLE_EQ(Sheet(m_store, kZins), 7);
    EXPECT_EQ(CostUnit(m_a, kZins), 0);

    // Without results nothing is booked, and the list goes all the same.
    MakeCubes();
    m_abus.EnsureGroupCalcList().Register(1, IdOf(m_production), Umlage(0, -1, 4, -1), m_production);
    m_abus.GroupCalcList()->AddAfa(1, IdOf(m_production), &hundred);
    m_abus.DistributeGroupCalcList(nullptr);
    EXPECT_EQ(m_abus.GroupCalcList(), nullptr);
    EXPECT_FALSE(Booked(kAfa));
    m_abus.DistributeGroupCalcList(&m_results); // no list: nothing
}

// The drill-down asset list: its current entry answers for indices outside
// the list; without one the answers are empty.
TEST_F(GroupCalcTest, DrillDownAssetList)
{
    TDDList list(m_model.Time().GetPeriodCount());
    EXPECT_EQ(list.Current(), -1);
    list.AddEntry(11, QStringLiteral("Presse"), false, m_production);
    EXPECT_EQ(list.Current(), -1);
    EXPECT_EQ(list.GetID(-1), -1);
    EXPECT_EQ(list.GetName(3), QString());
    EXPECT_EQ(list.GetAfa(-1), nullptr);
    EXPECT_EQ(list.GetNode(-1), nullptr);
    list.AddValues(-1, 0, 1, 2); // no current entry: nothing
    EXPECT_TRUE(list.GetAfa(0)->IsZero());

    TDDObject& second = list.AddEntry(12, QStringLiteral("Stanze"), true, m_store);
    EXPECT_EQ(list.Current(), 1);
    EXPECT_EQ(&second.afa, list.GetAfa(7));
    EXPECT_EQ(list.GetID(0), 11);
    EXPECT_EQ(list.GetID(-5), 12);
    EXPECT_EQ(list.GetName(2), QStringLiteral("Stanze"));
    EXPECT_EQ(list.GetNode(0), m_production);
    list.SetCurrent(2); // outside: refused
    EXPECT_EQ(list.Current(), 1);
    list.SetCurrent(0);
    EXPECT_EQ(list.GetID(-1), 11);

    list.AddValues(-1, 1, 3, 4);
    list.AddValues(-1, 1, 3, 4);
    list.AddValues(1, 0, 5, 6);
    list.AddValues(9, 0, 1, 1); // the current entry
    EXPECT_EQ(structuretest::Values(list.GetAfa(0)).at(1), 6);
    EXPECT_EQ(structuretest::Values(list.GetZins(0)).at(1), 8);
    EXPECT_EQ(structuretest::Values(list.GetAfa(0)).at(0), 1);
    EXPECT_EQ(structuretest::Values(list.GetAfa(1)).at(0), 5);
    EXPECT_EQ(structuretest::Values(list.GetZins(1)).at(0), 6);
}

// Asset by asset: while the cost-unit cube reports each cost unit it books
// to the group, every share becomes a drill-down record with the current
// asset, the cost unit and the cost centre: kind 7 as 103/103, kind 6 as
// 104/106, any other kind as 1/1. An unknown cost unit or a missing asset
// list gives no record.
TEST_F(GroupCalcTest, RecordsPerCostUnit)
{
    calc::TDrillDown& drillDown = m_model.DrillDown();
    drillDown.SetOptions(calc::kDrillDownExtended, true);
    drillDown.SetCollecting(true);
    drillDown.BeginVariant(m_model.Vari().GetCurrentSlot());

    TAbuGroupe group(&m_abus);
    TDDList& list = m_abus.CreateDDList();
    list.AddEntry(501, QStringLiteral("Presse"), true, m_production);
    m_kt->OnBooking = [&group](calc::TKTCube&, std::int32_t nodeId, const model::TRealList& series,
                               std::int32_t element) { group.BookDrillDownKT(nodeId, series, element); };
    const model::TRealList afa = Series({100, 100});
    const model::TRealList zins = Series({10, 10});
    BookImputedCosts(&afa, &zins, IdOf(m_production), Umlage(0.25, IdOf(m_b), 1, IdOf(m_a)), &m_results);
    m_kt->OnBooking = nullptr;

    struct Record {
        int source0, source1;
        std::int32_t costUnit;
        QString costUnitName;
        double value;
    };
    auto find = [&](int source0, std::int32_t costUnit) -> const calc::TTableRecord* {
        for (const calc::TTableRecord& r : drillDown.Records())
            if (r.source0 == source0 && r.id2 == costUnit)
                return &r;
        return nullptr;
    };
    for (const Record& want : {Record{103, 103, IdOf(m_a), QStringLiteral("A"), 75},
                               Record{103, 103, IdOf(m_b), QStringLiteral("B"), 25},
                               Record{104, 106, IdOf(m_a), QStringLiteral("A"), 7.5},
                               Record{104, 106, IdOf(m_b), QStringLiteral("B"), 2.5}}) {
        const calc::TTableRecord* r = find(want.source0, want.costUnit);
        ASSERT_NE(r, nullptr) << want.source0 << " " << want.costUnitName.toStdString();
        EXPECT_EQ(r->source1, want.source1);
        EXPECT_EQ(r->id1, 501);
        EXPECT_EQ(r->name1, QStringLiteral("Presse"));
        EXPECT_EQ(r->name2, want.costUnitName);
        EXPECT_EQ(r->id3, IdOf(m_production));
        EXPECT_EQ(r->name3, QStringLiteral("Fertigung"));
        EXPECT_DOUBLE_EQ(double(r->values.GetItem(0)), want.value);
        EXPECT_DOUBLE_EQ(double(r->values.GetItem(1)), want.value);
    }

    const std::size_t before = drillDown.Records().size();
    group.BookDrillDownKT(IdOf(m_a), afa, calc::kCalcRecInterest);
    ASSERT_EQ(drillDown.Records().size(), before + 1);
    EXPECT_EQ(drillDown.Records().back().source0, 1);
    EXPECT_EQ(drillDown.Records().back().source1, 1);
    group.BookDrillDownKT(987654, afa, kAfa);
    m_abus.FreeDDList();
    group.BookDrillDownKT(IdOf(m_a), afa, kAfa);
    EXPECT_EQ(drillDown.Records().size(), before + 1);
    drillDown.SetCollecting(false);
}

} // namespace
