// The dissolution of subsidies and contributions: items booked and then
// dissolved in one pass, worked out by hand over the five yearly periods of
// the fixture (imputed interest: the default 5 % on the residual value at
// the end of the period); the planned balance sheet stays balanced with the
// items' own bookings; the cost-accounting releases and the interest relief
// arrive on the cost unit; percentages of a linked asset and the options of
// the defaults.

#include "fmbetest.h"

#include "calc/babcube.h"
#include "calc/booking.h"
#include "finance/fmbecalc.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "support/financeedit.h"

using namespace finance;
using namespace fmbetest;

namespace {

constexpr int kReportsHere[] = {2, 3, 4, 6, 7, 9, 10, 11, 16};

V Series(const model::TRealList* series)
{
    V values;
    for (int p = 0; p < 5; ++p)
        values.push_back(series ? Cents(series->GetItem(p)) : 0);
    return values;
}

class FMBECalcTest : public FMBEFixture {
protected:
    FMBECalcTest()
    {
        structure::TStrukt& units = m_model.Strukt(structure::StructureKind::KT);
        m_unit = units.AddChildNode(units.Root(), QStringLiteral("Produkt"));
        m_unitId = structure::NodeDataOf(m_unit)->GetId();
    }

    std::unique_ptr<TFoerder> NewSubsidy(Extended amount, int month, std::uint8_t treatment)
    {
        auto item = std::make_unique<TFoerder>(m_context);
        item->SetName(QStringLiteral("Zuschuss"));
        item->SetVariants({true, true, true, true, true});
        item->SetAmount(amount);
        item->SetStartMonth(month);
        item->SetReleaseBasis(TFoerder::kAtRate);
        item->SetReleaseRate(0.05L);
        item->SetBalanceTreatment(treatment);
        Allocate(*item);
        return item;
    }

    std::unique_ptr<TBeitrag> NewContribution(Extended amount, int month, std::uint8_t treatment)
    {
        auto item = std::make_unique<TBeitrag>(m_context);
        item->SetName(QStringLiteral("Beitrag"));
        item->SetVariants({true, true, true, true, true});
        item->SetAmount(amount);
        item->SetStartMonth(month);
        item->SetBalanceRate(0.1L);  // 120 months: 600 a year of 6000
        item->SetReleaseRate(0.2L);  // 60 months in cost accounting: 1200 a year
        item->SetBalanceTreatment(treatment);
        Allocate(*item);
        return item;
    }

    // The allocation onto the cost unit, committed as by the dialog.
    void Allocate(TFoerder& item)
    {
        testsupport::StoreEdited<TFoerder>(item, [this](TFoerder& edited) { edited.SetUmlage(OntoUnit()); });
        ASSERT_EQ(item.GetUmlage(), OntoUnit());
    }

    TUmlageInfo OntoUnit() const { return TUmlageInfo{0, -1, kVorgabenUmlageCostUnit, m_unitId}; }

    // The pass: the items book, register, and the list dissolves them.
    void Run(std::initializer_list<TFoerder*> items)
    {
        m_tables.clear();
        m_results.Clear();
        m_bab = std::make_unique<calc::TBABCube>(m_model.CubeStructure());
        m_kt = std::make_unique<calc::TKTCube>(m_model.CubeStructure());
        structure::TStrukt& units = m_model.Strukt(structure::StructureKind::KT);
        for (model::TNode* node : {units.Root(), m_unit})
            m_kt->AddCostUnitElement(node);
        m_results.Add(1, m_bab.get());
        m_results.Add(8, m_kt.get());
        calc::TVari& vari = m_model.Vari();
        for (int number : kReportsHere) {
            m_tables[number] = calc::MakeReportTable(number, calc::TLayoutItemLists(m_model.CurrencyUnit()));
            vari.SetColumnTitles(*m_tables[number]);
            m_results.Add(std::uint8_t(number), m_tables[number].get());
        }
        vari.BeginRun();
        vari.NextCalcSlot(-1);
        m_slot = vari.GetCurrentSlot();
        m_row = 1;
        for (TFoerder* item : items)
            item->Calculate(kVorgabenBook, m_row, &m_results, 0);
        m_list = std::make_unique<TFMBECalcList>(m_model, &m_abus);
        for (TFoerder* item : items)
            item->RegisterFor(*m_list);
        m_list->Calculate(&m_results);
        vari.EndRun();
    }

    // What the cost unit holds of a booking kind per period in the run's
    // variant; releases are revenues, which the cube answers as costs less
    // revenues: turned back here.
    V OnUnit(std::int32_t kind) const
    {
        calc::TCubeCoordinate c = m_kt->BuildCoordinate();
        c[calc::TKTDim::VARI] = m_slot;
        c[calc::TKTDim::KT] = calc::TBAB_KT::MemberId(*m_unit);
        c[calc::TKTDim::GRP] = m_kt->Structure().CostUnitGroup(*m_unit);
        c[Revenue(kind) ? calc::TKTDim::SOE : calc::TKTDim::SOK] = kind;
        const auto series = m_kt->GetValueSeries(c, 5);
        V values = Series(series.get());
        if (Revenue(kind))
            for (double& v : values)
                v = v == 0 ? 0 : -v;
        return values;
    }
    static bool Revenue(std::int32_t kind)
    {
        return kind == calc::kCalcRecSubsidyRelease || kind == calc::kCalcRecContributionRelease;
    }
    bool Booked(std::int32_t kind) const
    {
        return m_kt->HasElement(Revenue(kind) ? calc::TKTDim::SOE : calc::TKTDim::SOK, kind);
    }

    model::TNode* m_unit = nullptr;
    std::int32_t m_unitId = -1;
    std::unique_ptr<calc::TBABCube> m_bab;
    std::unique_ptr<calc::TKTCube> m_kt;
    std::unique_ptr<TFMBECalcList> m_list;
    int m_slot = 0;
};

const V kNone{0, 0, 0, 0, 0};

// 12000 at 5 % a year: 240 months of 50, 600 a period. The interest relief
// is 5 % of the amount left at the end of each 12-month block (11400, 10800,
// ...) a year. Grant income releases into the results and lowers the balance
// item the item booked with its cash; a reserve stays; a receipt the item did
// not book (not liquidity-effective) has no balance item to release; a receipt
// before the horizon releases from what the opening balance carries.
TEST_F(FMBECalcTest, SubsidyReleasesByPeriod)
{
    struct Case {
        const char* name;
        int month;
        std::uint8_t treatment;
        bool liquid;
        int releaseStart;
        V released;     // report 4 "GEWINN/VERLUST"
        V item;         // report 3 "I.   nicht aufgelöste Fördermittel"
        V reserve;      // report 3 "II.  Zweckgebundene Rücklage"
        V interest;     // report 6 "Kalkulatorische Zinsen"
        V remaining;    // the accumulated balance series
    };
    const V release{600, 600, 600, 600, 600};
    const V interest{-570, -540, -510, -480, -450};
    const Case cases[] = {
        {"grant income", kJan2002, TFoerder::kGrantIncome, true, 0, release, {11400, -600, -600, -600, -600}, kNone,
         interest, {11400, 10800, 10200, 9600, 9000}},
        {"Folgeperiode", kJan2002, TFoerder::kGrantIncome, true, 2, {0, 600, 600, 600, 600},
         {12000, -600, -600, -600, -600}, kNone, interest, {0, 11400, 10800, 10200, 9600}},
        {"reserve", kJan2002, TFoerder::kReserve, true, 0, kNone, kNone, {12000, 0, 0, 0, 0}, interest, kNone},
        {"not liquidity-effective", kJan2002, TFoerder::kGrantIncome, false, 0, kNone, kNone, kNone, interest,
         kNone},
        {"before the horizon", kJan2001, TFoerder::kGrantIncome, true, 0, release, {-600, -600, -600, -600, -600},
         kNone, {-540, -510, -480, -450, -420}, {10800, 10200, 9600, 9000, 8400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_properties->SetReleaseStart(std::uint8_t(c.releaseStart));
        auto item = NewSubsidy(12000, c.month, c.treatment);
        item->SetLiquidityEffective(c.liquid);
        Run({item.get()});
        ASSERT_EQ(m_list->Count(), 1);
        const TFMBEObject& object = m_list->Object(0);
        EXPECT_EQ(object.GetDuration(), 240);
        EXPECT_EQ(Row(4, 1), c.released);
        EXPECT_EQ(Row(3, 21), c.item);
        EXPECT_EQ(Row(3, 15), c.reserve);
        EXPECT_EQ(Row(6, 4), c.interest);
        if (c.treatment == TFoerder::kGrantIncome && c.released != kNone) {
            EXPECT_EQ(Series(object.Balance()), c.remaining);
        }
        ExpectBalanced();
        // The cost accounting releases as revenue onto the cost unit whatever
        // the balance sheet does, and the interest relief goes with it.
        const V costRelease = c.releaseStart == 2 ? V{0, 600, 600, 600, 600} : release;
        EXPECT_EQ(OnUnit(calc::kCalcRecSubsidyRelease), costRelease);
        EXPECT_EQ(OnUnit(calc::kCalcRecImputedInterest), c.interest);
    }
}

// 6000 of a fixed contribution: the balance sheet releases 600 a year (10 %),
// the cost accounting 1200 (20 %), the interest relief follows the cost
// accounting's remaining amount (4800, 3600, 2400, 1200, 0 at 5 %). Without
// the cost-accounting release the relief stays on the whole amount.
TEST_F(FMBECalcTest, ContributionReleasesByPeriod)
{
    struct Case {
        const char* name;
        std::uint8_t treatment;
        int costOption;
        V released;  // report 4 "GEWINN/VERLUST"
        V item;      // report 3 "II.  nicht aufgelöste Beiträge"
        V reserve;   // report 3 "II.  Zweckgebundene Rücklage"
        V costRelease;
        V interest;
    };
    const V release{600, 600, 600, 600, 600};
    const Case cases[] = {
        {"grant income", TFoerder::kGrantIncome, 0, release, {5400, -600, -600, -600, -600}, kNone,
         {1200, 1200, 1200, 1200, 1200}, {-240, -180, -120, -60, 0}},
        {"reserve", TFoerder::kReserve, 0, kNone, kNone, {6000, 0, 0, 0, 0}, {1200, 1200, 1200, 1200, 1200},
         {-240, -180, -120, -60, 0}},
        {"Beiträge werden nicht aufgelöst", TFoerder::kGrantIncome, 1, release, {5400, -600, -600, -600, -600},
         kNone, kNone, {-300, -300, -300, -300, -300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_properties->SetContributionCostOption(std::uint8_t(c.costOption));
        auto item = NewContribution(6000, kJan2002, c.treatment);
        Run({item.get()});
        ASSERT_EQ(m_list->Count(), 1);
        EXPECT_EQ(Row(4, 1), c.released);
        EXPECT_EQ(Row(3, 22), c.item);
        EXPECT_EQ(Row(3, 15), c.reserve);
        EXPECT_EQ(Row(16, 7), (c.released == kNone ? kNone : V{-600, -600, -600, -600, -600}));
        EXPECT_EQ(Row(6, 4), c.interest);
        ExpectBalanced();
        EXPECT_EQ(OnUnit(calc::kCalcRecContributionRelease), c.costRelease);
        EXPECT_EQ(Booked(calc::kCalcRecContributionRelease), c.costOption == 0);
        EXPECT_EQ(OnUnit(calc::kCalcRecImputedInterest), c.interest);
    }
}

// Both kinds in one pass, one received in mid-year: the balance sheet stays
// balanced in every period with all bookings together.
TEST_F(FMBECalcTest, SubsidyAndContributionTogetherStayBalanced)
{
    auto subsidy = NewSubsidy(12000, kJul2002, TFoerder::kGrantIncome);
    auto contribution = NewContribution(6000, kJul2003, TFoerder::kGrantIncome);
    contribution->SetShare(0, 0.5L);
    contribution->SetShare(1, 0.5L);
    Run({subsidy.get(), contribution.get()});
    ASSERT_EQ(m_list->Count(), 2);
    EXPECT_EQ(Row(4, 1), (V{300, 600 + 300, 1200, 1200, 1200}));
    ExpectBalanced();
}

// A percentage of the linked asset is dissolved as its share of the asset's
// cost, over the asset's useful life when asked; without the asset there is
// nothing to dissolve. Without the defaults' limit the subsidy released
// "von Anschaffungs- und Herstellkosten abziehen" lowers the imputed
// depreciation instead of earning revenue.
TEST_F(FMBECalcTest, PercentOfAssetAndReleaseModes)
{
    const std::int32_t asset = NewAsset(50000, 120);
    TFMBECalcList list(m_model, &m_abus);
    TFMEntry entry;
    entry.startMonth = kJan2002;
    entry.treatment = TFoerder::kGrantIncome;
    entry.amount = -20;
    entry.percent = true;
    entry.rate = 0.05L;
    entry.investment = asset;
    entry.overUsefulLife = true;
    list.AddFM(entry);
    entry.investment = -1;
    list.AddFM(entry); // no asset: dropped
    entry.investment = asset;
    entry.amount = 0;
    list.AddFM(entry); // nothing to dissolve
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(double(list.Object(0).GetAmount()), 10000);
    EXPECT_EQ(list.Object(0).GetDuration(), 120);

    TBEEntry none;
    none.amount = -5;
    list.AddBE(none);
    EXPECT_EQ(list.Count(), 1);

    // Subtracted from the imputed depreciation: report 6 "Kalkulatorische
    // Abschreibungen" and kind 7 on the cost unit, no revenue.
    m_properties->SetSubsidyReleaseMode(0);
    auto item = NewSubsidy(12000, kJan2002, TFoerder::kGrantIncome);
    Run({item.get()});
    EXPECT_EQ(Row(6, 3), (V{-600, -600, -600, -600, -600}));
    EXPECT_EQ(OnUnit(calc::kCalcRecImputedDepreciation), (V{-600, -600, -600, -600, -600}));
    EXPECT_FALSE(Booked(calc::kCalcRecSubsidyRelease));

    // Limited to 2003: revenue on the cost unit up to that period only.
    m_properties->SetSubsidyReleaseMode(1);
    m_properties->SetReleaseLimited(1);
    m_properties->SetReleaseLimitMonth(std::int16_t(kJan2003 + 11));
    Run({item.get()});
    EXPECT_EQ(OnUnit(calc::kCalcRecSubsidyRelease), (V{600, 600, 0, 0, 0}));
    EXPECT_EQ(Row(4, 1), (V{600, 600, 600, 600, 600}));
}

// The yearly rate becomes whole months, halves to the even neighbour.
TEST(FMBEReleaseMonths, RoundsToMonths)
{
    EXPECT_EQ(ReleaseMonths(0.05L), 240);
    EXPECT_EQ(ReleaseMonths(0.07L), 171);
    EXPECT_EQ(ReleaseMonths(8), 2);  // 1.5
    EXPECT_EQ(ReleaseMonths(24), 0); // 0.5
    EXPECT_EQ(ReleaseMonths(0), 0);
    EXPECT_EQ(ReleaseMonths(-0.1L), 0);
    EXPECT_EQ(ReleaseMonths(1e-30L), std::numeric_limits<std::int32_t>::max());
}

} // namespace
