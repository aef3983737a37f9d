// A drill-down on a calculated model lists the bookings behind a report cell,
// and they sum to it: the depreciation of a small fixed-asset register
// (two assets, a yearly horizon of three periods) in "Betriebsergebnis",
// "Gewinn- und Verlustrechnung" and "Kapitalflußrechnung".

#include "calc/run/calctable.h"
#include "calc/run/project.h"

#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/tabledrilldown.h"
#include "calc/vari.h"
#include "finance/abus.h"
#include "finance/aburuntest.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "platform/db/database.h"
#include "platform/scriptedui.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>


using namespace calc;
using aburuntest::Month;
using structuretest::IdOf;
using structuretest::V;

namespace {

// Length of the horizon and number of columns read from a table. The expected figures below are
// written for three periods, 2002 to 2004, so a change here needs new ones.
constexpr int kPeriods = 3;

// Builds a calculable project around one asset group: a cost centre owns the group, a cost unit
// takes its cost, and the calculation is narrowed to one set. A test calls Run first, then
// compares rows of the stored reports with freshly made drill-down tables.
class DrillDownReportTest : public ::testing::Test {
protected:
    DrillDownReportTest()
    {
        m_project = CreateModelObjects(m_folder.Path(), kPeriods);
        m_project->KalkKost().SetInterestMethod(0);
        structure::TStrukt& kst = m_project->Strukt(structure::StructureKind::KST);
        model::TNode* werkstatt = kst.AddChildNode(kst.Root(), QStringLiteral("Werkstatt"));
        {
            // Values set on a contents object reach the node with Commit; the block ends the
            // object before the next tree is edited.
            structure::TKSTInhalt contents(*m_project, werkstatt);
            contents.SetArt(structure::kKSTMain);
            contents.SetUmlageArt(0);
            contents.Commit();
        }
        structure::TStrukt& kt = m_project->Strukt(structure::StructureKind::KT);
        model::TNode* a = kt.AddChildNode(kt.Root(), QStringLiteral("A"));
        {
            structure::TKTInhalt contents(*m_project, a);
            contents.SetGroupeId(2);
            contents.Commit();
        }
        // The set is a bit mask: 1u << 1 is 2, so bit 1 alone is on.
        Vari().SetCalcSet(std::uint8_t(1u << 1));
        Vari().NormalizeCalcSet();
        m_project->CalcTable().SetCalcKTWithUmlage(false);
        // Fräse 12000 over 24 months from 1/2002, Altmaschine 6000 over 48
        // months from 1/2001 (a year before the horizon).
        aburuntest::AddGroup(m_project->AssetRegister(),
                             {QStringLiteral("Maschinen"), IdOf(werkstatt), {0, -1, kRestCostUnit, IdOf(a)},
                              {true, true, false, false, false}},
                             {{QString::fromUtf8("Fräse"), 12000, Month(1, 2002), Month(1, 2002), 24},
                              {QStringLiteral("Altmaschine"), 6000, Month(1, 2001), Month(1, 2001), 48}});
        m_project->DrillDown().SetOptions(kDrillDownStandard, true);
        // Comes last, so that marks left by the edits above do not carry over into the test.
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    ~DrillDownReportTest() override
    {
        // Ends the project while the folder and the scripted UI still exist. Destruction in
        // reverse order of declaration would do the same, as m_project is declared last.
        m_project.reset();
    }

    bool Run()
    {
        // Requests the recalculation first, so that CalculateTable works on the model as set up.
        // Its argument names one report, yet the results also hold the others that ReportRow
        // reads.
        m_project->CalcTable().RecalculationRequired();
        return m_project->CalcTable().CalculateTable(kReportBAB);
    }

    // The values of the report row of that caption (currency unit aside).
    V ReportRow(int report, const QString& caption)
    {
        const TKumuFeld* table = m_project->CalcTable().Results().Table(report);
        const QString name = model::AppendCurrencyUnit(caption, m_project->CurrencyUnit());
        for (int row = 1; table && row <= table->GetRowCount(); ++row)
            if (table->GetRowObject(row)->GetName() == name)
                return Values(*table, row);
        // A missing table or caption gives an empty vector, which differs from any row of three
        // values and so fails the comparison.
        return {};
    }
    static V Values(const TKumuFeld& table, int row)
    {
        V values;
        // Value columns count from 1, as rows do.
        for (int column = 1; column <= kPeriods; ++column)
            values.push_back(double(table.GetValue(row, column)));
        return values;
    }

    testsupport::TempFolder m_folder;
    platform::ScriptedUiGuard m_ui;
    TVari& Vari() const { return m_project->Vari(); }

    // Made anew for each call from the project's current variants and drill-down options.
    TTableDrillDown Drill() const { return TTableDrillDown(m_project->Vari(), m_project->DrillDown()); }

    std::unique_ptr<TProject> m_project;
};

TEST_F(DrillDownReportTest, TheItemsOfADepreciationRowSumToTheReportCell)
{
    ASSERT_TRUE(Run());
    const V depreciation = ReportRow(kReportBetriebsergebnis, QStringLiteral("Abschreibungen"));
    // Fräse costs 12000 / 24 = 500 a month, 6000 in 2002 and in 2003. Altmaschine costs 6000 / 48
    // = 125 a month, 1500 a year until 2004. Together 7500, 7500 and 1500, negative as an expense.
    ASSERT_EQ(depreciation, (V{-7500, -7500, -1500}));

    const auto table = Drill().DrillBetriebsergebnis(9, QStringLiteral("Tabelle : Betriebsergebnis, Zeile : Abschreibungen"));
    ASSERT_TRUE(table);
    EXPECT_TRUE(m_ui->messages.empty());
    EXPECT_EQ(table->GetRowObject(1)->GetName(), QStringLiteral("GESAMT"));
    EXPECT_EQ(Values(*table, 1), depreciation);
    // Under the group the two assets, whose rows add up to the group's.
    ASSERT_EQ(table->GetRowCount(), 4);
    // Row 1 is the total and row 2 the only group, so both carry the same figures.
    EXPECT_EQ(Values(*table, 2), depreciation);
    V items(kPeriods, 0);
    for (int row = 3; row <= 4; ++row) {
        const V values = Values(*table, row);
        for (int i = 0; i < kPeriods; ++i)
            items[std::size_t(i)] += values[std::size_t(i)];
    }
    // The assets add up per period: 6000 + 1500, 6000 + 1500 and 0 + 1500, with the report's
    // negative sign.
    EXPECT_EQ(items, depreciation);

    const auto guv = Drill().DrillGuV(11, QStringLiteral("GuV"));
    ASSERT_TRUE(guv);
    EXPECT_EQ(Values(*guv, 1), ReportRow(kReportGuV, QStringLiteral("Abschreibungen")));

    const auto cashFlow = Drill().DrillKapitalfluss(4, QStringLiteral("KFR"));
    ASSERT_TRUE(cashFlow);
    // Same amounts with the opposite sign: depreciation is no outflow, so a cash flow statement
    // adds it back.
    EXPECT_EQ(Values(*cashFlow, 1), (V{7500, 7500, 1500}));
}

} // namespace
