// The whole-model run on a project made by CreateModelObjects: the passes
// over the variants of the calculation set, the reports' own finishing, the
// deviation columns, the total rows, cancel and errors, and the allocation of
// the structure costs onto the cost units after a run. Values are worked out
// by hand.
//
// Two kinds of source feed the reports: a real structure account posted by a
// cost centre (structure/posting.cpp), and an asset booking of the test's
// own, which the structure calls once per leaf cost centre and pass and
// which books given values for each variant.

#include "calc/run/calctable.h"
#include "calc/run/modelrun.h"
#include "calc/run/project.h"

#include "balance/liquiditaet.h"
#include "calc/babcube.h"
#include "calc/calcform.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/fmbeproperties.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/options.h"
#include "model/reallist.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/stock.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <vector>

using namespace calc;
using structuretest::ChildNamed;
using structuretest::Formula;
using structuretest::V;

namespace {

constexpr int kPeriods = 3;
const QString kIst = QStringLiteral("Ist");
const QString kPlan = QStringLiteral("Plan");

// Values that the asset booking puts into a report for a variant: row,
// then one value per period (from period 1).
struct TBooking {
    int slot;
    int report;
    int row;
    V values;
};

// The asset register as the test wants it: it books the given values into
// the report tables of the pass being calculated, writes down the variant of
// every pass, and raises when told to.
struct TTestAssets : structure::IAssetBooking {
    std::vector<TBooking> bookings;
    std::vector<int> passes;
    std::function<void()> onPass;

    void BookCostCentre(structure::TKSTInhalt& contents, TCalcResults* results, model::TRealList&,
                        model::TRealList&) override
    {
        const TVari& vari = contents.Model().Vari();
        const int slot = vari.GetCurrentSlot();
        passes.push_back(slot);
        if (onPass)
            onPass();
        for (const TBooking& booking : bookings) {
            TKumuFeld* table = FindResultTable(results, booking.report);
            if (booking.slot != slot || !table)
                continue;
            for (std::size_t i = 0; i < booking.values.size(); ++i)
                table->AddValue(booking.row, vari.GetColumn(int(i) + 1), booking.values[i]);
        }
    }
};

class CalcModelTest : public ::testing::Test {
protected:
    CalcModelTest()
    {
        m_project = CreateModelObjects(m_folder.Path(), kPeriods);
        m_project->SetAssetBooking(&m_assets);
        QObject::connect(m_project.get(), &structure::TPlanModel::calcFormCreated, [this](TCalcForm* form) {
            ++m_formsMade;
            QObject::connect(form, &TCalcForm::variantChanged,
                             [this](const QString& name) { m_variantLines << name; });
            QObject::connect(form, &TCalcForm::finished, [this, form] { m_maximum = form->Maximum(); });
            if (m_onForm)
                m_onForm(*form);
        });
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    ~CalcModelTest() override
    {
        m_project.reset();
    }

    TCalcTable& Registry() { return m_project->CalcTable(); }
    TKumuFeld* Table(int report) { return Registry().Results().Table(report); }
    structure::TStrukt& KST() { return m_project->Strukt(structure::StructureKind::KST); }
    structure::TStrukt& KT() { return m_project->Strukt(structure::StructureKind::KT); }
    structure::TStrukt& KA() { return m_project->Strukt(structure::StructureKind::KA); }

    // The values of a row over the columns first to last.
    V Row(int report, int row, int first = 1, int last = kPeriods)
    {
        V values;
        TKumuFeld* table = Table(report);
        for (int column = first; table && column <= last; ++column)
            values.push_back(double(table->GetValue(row, column)));
        return values;
    }

    // Both used variants, "Ist" and "Plan", with or without a deviation
    // column; the columns per period follow the set.
    void CalculateBothVariants(std::uint8_t deviation = 0)
    {
        Vari().SetCalcSet(std::uint8_t(0x03 | deviation));
        Vari().NormalizeCalcSet();
        testsupport::ClearWatchFlags(m_project->Watcher());
    }

    // A leaf cost centre under the root.
    model::TNode* AddCostCentre(const QString& name) { return KST().AddChildNode(KST().Root(), name); }

    // A structure cost account with a constant formula, booked on the cost
    // centre (its item used there); attribute 1 ("materialbezogen") lets
    // its amounts take part in the allocation.
    std::int32_t AddStructureCost(model::TNode* costCentre, const QString& name, const QString& formula,
                                  int attribute = 0)
    {
        model::TNode* branch = ChildNamed(ChildNamed(KA().Root(), QStringLiteral("Strukturkosten/-erlöse")),
                                          QStringLiteral("Kosten"));
        model::TNode* node = KA().AddChildNode(branch, name);
        std::unique_ptr<structure::TInhalt> contents = KA().CreateContents(node);
        auto& account = dynamic_cast<structure::TKAInhalt&>(*contents);
        account.SetFormula(Formula(formula));
        account.SetAttrib(attribute);
        account.Commit();
        m_project->Accounts().TakeFlags(account);
        const std::int32_t id = structure::NodeDataOf(node)->GetId();
        model::TAlea& items = m_project->Cube(structure::kGKCube);
        std::unique_ptr<model::TAleaObject> item = items.GetPrototype()->Create();
        auto& accountItem = dynamic_cast<structure::TKAItem&>(*item);
        structure::TTabInhalt::SetAccountItemUsed(m_project->Accounts(), accountItem, structure::kKAStructure, id,
                                                 true);
        // Used in every variant.
        for (int slot = 0; slot < kVariSlotCount; ++slot)
            accountItem.ChangeStatus(slot, 0x01, true);
        items.SetObject({structure::NodeDataOf(costCentre)->GetId(), id}, item.get());
        return id;
    }

    testsupport::TempFolder m_folder;
    platform::ScriptedUiGuard m_ui;
    TTestAssets m_assets;
    TVari& Vari() const { return m_project->Vari(); }

    std::unique_ptr<TProject> m_project;
    int m_formsMade = 0;
    int m_maximum = -1;
    QStringList m_variantLines;
    std::function<void(TCalcForm&)> m_onForm;
};

// ------------------------------------------------------------ the project

TEST_F(CalcModelTest, TheProjectCompletesTheOptionListAndIsTheCurrentModel)
{
    const model::TOptionList& options = m_project->Options();
    QStringList tags;
    for (int index = 0; index < options.Count(); ++index)
        tags << options.At(index).GetTag();
    EXPECT_EQ(tags, (QStringList{"TTime", "TCurrencyTab", "TBilanz", "TKalkKost", "TUserInfo", "TPropertyObject",
                                 "TLiquiditaet", "TMoreInfo", "TFMBEProperties", "TBABOptions", "TDrillDown"}));
    EXPECT_EQ(&CurrentProject(), m_project.get());
    EXPECT_EQ(&CalcTable(), &Registry());
    EXPECT_EQ(&balance::LiquiOptions(), &m_project->LiquiOptions());
    EXPECT_EQ(&finance::FMBEProperties(), &m_project->FMBEProperties());

    // Both are kept per variant, each variant with its own values.
    balance::TLiquiditaet& liqui = m_project->LiquiOptions();
    finance::TFMBEProperties& fmbe = m_project->FMBEProperties();
    liqui.SetAusgleich(balance::TLiquiditaet::kAusgleichCredit);
    fmbe.SetReleaseStart(finance::TFMBEProperties::kReleaseInNextPeriod);
    Vari().SelectVariant(0);
    liqui.SetAusgleich(balance::TLiquiditaet::kAusgleichNone);
    fmbe.SetReleaseStart(finance::TFMBEProperties::kReleaseHalfInAccessPeriod);
    Vari().SelectVariant(1);
    EXPECT_EQ(liqui.GetAusgleich(), balance::TLiquiditaet::kAusgleichCredit);
    EXPECT_EQ(fmbe.GetReleaseStart(), finance::TFMBEProperties::kReleaseInNextPeriod);
    Vari().SelectVariant(0);
    EXPECT_EQ(liqui.GetAusgleich(), balance::TLiquiditaet::kAusgleichNone);
    EXPECT_EQ(fmbe.GetReleaseStart(), finance::TFMBEProperties::kReleaseHalfInAccessPeriod);

    // The registry is told of a required recalculation of its project.
    ASSERT_TRUE(Registry().CalculateTable(kReportBetriebsergebnis));
    m_project->Watcher().SetNeedsRecalc(true);
    EXPECT_FALSE(Registry().IsCalculated(kReportBetriebsergebnis));
    m_project.reset();
    EXPECT_THROW(CurrentProject(), platform::Exception);
}

// ------------------------------------------------------------ one variant

// One cost centre with rent of 100 per period, paid at once, over three
// periods, the current variant "Plan" only (one column per period):
//   operating result  row 1 "BETRIEBSERGEBNIS" and row 8 -100 each period
//   liquidity plan    row 14 payments -100; the closing balance (row 22)
//                     carries: -100, -200, -300, and row 1 (opening
//                     balance) 0, -100, -200
//   planned balance   the payables (12, 25, 27) are paid at once, the bank
//                     balance (11) falls by 100 and carries: -100, -200,
//                     -300, and with it AKTIVA (1); each period's result
//                     -100 enters row 19, and the results before it row 18
//                     (0, -100, -200); PASSIVA (12) follows AKTIVA.
TEST_F(CalcModelTest, OneVariantFillsColumnOneOfEachPeriodAndCarriesTheBalances)
{
    model::TNode* production = AddCostCentre(QStringLiteral("Fertigung"));
    AddStructureCost(production, QStringLiteral("Miete"), QStringLiteral("100"));
    Vari().SetCalcSet(0x02);
    testsupport::ClearWatchFlags(m_project->Watcher());

    ASSERT_TRUE(Registry().CalculateTable(kReportPlanbilanz));
    EXPECT_EQ(m_assets.passes, std::vector<int>{1});
    EXPECT_EQ(m_variantLines, QStringList{kPlan});
    EXPECT_EQ(Vari().GetCurrentSlot(), 1);
    for (int report : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
        EXPECT_TRUE(Registry().IsCalculated(report)) << report;

    // One column per period, nothing beyond.
    ASSERT_EQ(Table(kReportBetriebsergebnis)->GetColumnCount(), kPeriods);
    EXPECT_EQ(Row(kReportBetriebsergebnis, 1), (V{-100, -100, -100}));
    EXPECT_EQ(Row(kReportBetriebsergebnis, 8), (V{-100, -100, -100}));

    const int saldo = Table(kReportLiquiditaet)->GetRowCount();
    ASSERT_EQ(saldo, 22);
    EXPECT_EQ(Row(kReportLiquiditaet, 14), (V{-100, -100, -100}));
    EXPECT_EQ(Row(kReportLiquiditaet, saldo), (V{-100, -200, -300}));
    EXPECT_EQ(Row(kReportLiquiditaet, 1), (V{0, -100, -200}));

    EXPECT_EQ(Row(kReportPlanbilanz, 11), (V{-100, -200, -300}));
    EXPECT_EQ(Row(kReportPlanbilanz, 1), (V{-100, -200, -300}));
    EXPECT_EQ(Row(kReportPlanbilanz, 27), (V{0, 0, 0}));
    EXPECT_EQ(Row(kReportPlanbilanz, 12), (V{-100, -200, -300}));
    EXPECT_EQ(Row(kReportPlanbilanz, 13), (V{-100, -200, -300}));
    EXPECT_EQ(Row(kReportPlanbilanz, 18), (V{0, -100, -200}));
    EXPECT_EQ(Row(kReportPlanbilanz, 19), (V{-100, -100, -100}));

    // The calculation window: per variant (nodes of both trees + 2) x 10
    // + 120: (2 cost centres + 1 cost unit + 2) x 10 + 120.
    EXPECT_EQ(m_formsMade, 1);
    EXPECT_EQ(KST().NodeCount(), 2);
    EXPECT_EQ(KT().NodeCount(), 1);
    EXPECT_EQ(m_maximum, 170);
    EXPECT_TRUE(m_ui->messages.empty());
}

// The opening balance posts the stock: an article with an opening stock of
// 100 and additions of 10, 0 and -20, bought and sold for cash.
//   planned balance  row 7 "R, H, und B" holds the stock levels 110, 110,
//                    90; the bank balance (11) -10, -10, +10; AKTIVA stays
//                    100. The opening stock is an asset of the opening
//                    balance, whose liabilities side is empty: the
//                    difference, 100, starts row 18 in every period, and no
//                    period has a result (row 19).
//   liquidity plan   the closing balance -10, -10 (carried), +10; row 1
//                    opens with 0, -10, -10.
TEST_F(CalcModelTest, TheStockReachesTheBalanceAndTheLiquidityPlan)
{
    structure::TRHBList& stock = m_project->RHBList();
    m_ui->inputs.push_back(QStringLiteral("Stahl"));
    ASSERT_TRUE(stock.NewArticle());
    structure::TRHB* article = stock.GetArticle(0);
    article->SetStartStock(100);
    model::TRealList additions(kPeriods);
    additions.SetItem(0, 10);
    additions.SetItem(2, -20);
    article->SetAdditions(additions);
    stock.WriteAll();
    stock.ClearArticles(false);

    ASSERT_TRUE(Registry().CalculateTable(kReportLiquiditaet));
    EXPECT_EQ(Row(kReportPlanbilanz, 7), (V{110, 110, 90}));
    EXPECT_EQ(Row(kReportPlanbilanz, 11), (V{-10, -10, 10}));
    EXPECT_EQ(Row(kReportPlanbilanz, 1), (V{100, 100, 100}));
    EXPECT_EQ(Row(kReportPlanbilanz, 12), (V{100, 100, 100}));
    EXPECT_EQ(Row(kReportPlanbilanz, 18), (V{100, 100, 100}));
    EXPECT_EQ(Row(kReportPlanbilanz, 19), (V{0, 0, 0}));
    EXPECT_EQ(Row(kReportLiquiditaet, 22), (V{-10, -10, 10}));
    EXPECT_EQ(Row(kReportLiquiditaet, 1), (V{0, -10, -10}));
}

// Reports 0, 10, 11, 5, 14 and 15 without any value keep one row, the total
// "GESAMT" with the currency unit; the other reports keep their rows.
TEST_F(CalcModelTest, EmptyReportsEndWithTheSingleTotalRow)
{
    ASSERT_TRUE(Registry().CalculateTable(kReportBAB));
    const QString gesamt = model::AppendCurrencyUnit(QStringLiteral("GESAMT"), m_project->CurrencyUnit());
    EXPECT_TRUE(gesamt.startsWith(QStringLiteral("GESAMT [")));
    for (int report : {0, 10, 11, 5, 14, 15}) {
        TKumuFeld* table = Table(report);
        ASSERT_NE(table, nullptr) << report;
        EXPECT_EQ(table->GetRowCount(), 1) << report;
        EXPECT_EQ(table->GetText(1, 0), gesamt) << report;
        EXPECT_TRUE(table->IsTotalRow(1)) << report;
    }
    EXPECT_EQ(Table(kReportPlanbilanz)->GetRowCount(), 27);
    EXPECT_EQ(Table(kReportSchuldendienst)->GetRowCount(), 3);
}

// ------------------------------------------------------------ two variants

// "Ist" books 10, 20, 30 into the asset report's total row, "Plan" 1, 2, 3;
// with two columns per period each variant's running totals stay in its own
// column: 10, 30, 60 and 1, 3, 6. The liquidity plan's closing balance of 100
// in period 1 of "Plan" opens period 2 and enters its closing balance, and so
// on into period 3; "Ist" has none.
TEST_F(CalcModelTest, EachVariantFinishesItsOwnColumns)
{
    AddCostCentre(QStringLiteral("Fertigung"));
    CalculateBothVariants();
    ASSERT_EQ(Vari().GetColumnsPerPeriod(), 2);
    m_assets.bookings = {
        {0, kReportAnlagevermoegen, 1, {10, 20, 30}},
        {1, kReportAnlagevermoegen, 1, {1, 2, 3}},
        {1, kReportLiquiditaet, 22, {100, 0, 0}},
    };

    ASSERT_TRUE(Registry().CalculateTable(kReportAnlagevermoegen));
    EXPECT_EQ(m_assets.passes, (std::vector<int>{0, 1}));
    EXPECT_EQ(m_variantLines, (QStringList{kIst, kPlan}));
    EXPECT_EQ(Vari().GetCurrentSlot(), 1);

    // Row 2 "Anlagen im Bau" stayed empty and went.
    ASSERT_EQ(Table(kReportAnlagevermoegen)->GetRowCount(), 1);
    EXPECT_EQ(Row(kReportAnlagevermoegen, 1, 1, 6), (V{10, 1, 30, 3, 60, 6}));
    EXPECT_EQ(Row(kReportLiquiditaet, 22, 1, 6), (V{0, 100, 0, 100, 0, 100}));
    EXPECT_EQ(Row(kReportLiquiditaet, 1, 1, 6), (V{0, 0, 0, 100, 0, 100}));
    // Two passes: 2 x ((2 + 1 + 2) x 10 + 120).
    EXPECT_EQ(m_maximum, 340);
}

// The deviation column compares "Plan" (column 2) with "Ist" (column 1) of
// every period, in every table of the results; equal values leave it empty.
TEST_F(CalcModelTest, TheDeviationColumnComparesTheTwoVariants)
{
    AddCostCentre(QStringLiteral("Fertigung"));
    m_assets.bookings = {
        // operating result, row 2: 200 -> 250, 250 -> 200, 100 -> 100
        {0, kReportBetriebsergebnis, 2, {200, 250, 100}},
        {1, kReportBetriebsergebnis, 2, {250, 200, 100}},
        // row 3: 0 -> 250 in period 1
        {1, kReportBetriebsergebnis, 3, {250, 0, 0}},
        // a report at the end of the results list
        {0, kReportZinsplan, 1, {200, 0, 0}},
        {1, kReportZinsplan, 1, {250, 0, 0}},
    };
    struct Case {
        const char* what;
        std::uint8_t deviation;
        QString caption;
        V row2;     // columns 3, 6, 9
        QString row3; // column 3, as text or number
        double zinsplan;
    };
    const Case cases[] = {
        {"percent", kCalcSetPercent, QStringLiteral("Abweichung [%]"), {25, -20, 0}, QStringLiteral("n.d."), 25},
        {"amount", kCalcSetAmount, QStringLiteral("Abweichung"), {50, -50, 0}, QStringLiteral("250"), 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CalculateBothVariants(c.deviation);
        ASSERT_EQ(Vari().GetColumnsPerPeriod(), 3);
        m_project->Watcher().SetNeedsRecalc(true);
        m_variantLines.clear();

        ASSERT_TRUE(Registry().CalculateTable(kReportBetriebsergebnis));
        EXPECT_EQ(m_variantLines, (QStringList{kIst, kPlan, c.caption}));
        EXPECT_EQ(Row(kReportBetriebsergebnis, 2, 1, 9), (V{200, 250, c.row2[0], 250, 200, c.row2[1], 100, 100, 0}));
        TKumuFeld* table = Table(kReportBetriebsergebnis);
        EXPECT_TRUE(table->GetCell(2, 9)->IsNumber());
        const TKumuInhalt* cell = table->GetCell(3, 3);
        if (cell->IsText())
            EXPECT_EQ(cell->GetText(), c.row3);
        else
            EXPECT_EQ(QString::number(double(cell->GetValue())), c.row3);
        EXPECT_EQ(Row(kReportZinsplan, 1, 1, 3), (V{200, 250, c.zinsplan}));
        // Two passes and a step per entry of the results list.
        EXPECT_EQ(m_maximum, 3 * ((2 + 1 + 2) * 10 + 120) + 10 * 17);
        EXPECT_EQ(Vari().GetCurrentSlot(), 1);
    }
}

// ------------------------------------------------------------ cancel and errors

// Cancelled in the pass of "Plan": the run ends cancelled without a word,
// adds no total rows, leaves every report not calculated and loads "Ist"
// again, which was current before. The next run starts afresh.
TEST_F(CalcModelTest, ACancelledRunRestoresTheVariantAndAddsNoTotalRow)
{
    AddCostCentre(QStringLiteral("Fertigung"));
    Vari().SelectVariant(0);
    CalculateBothVariants();
    ASSERT_EQ(Vari().GetCurrentSlot(), 0);
    m_onForm = [](TCalcForm& form) {
        QObject::connect(&form, &TCalcForm::variantChanged, [&form](const QString& name) {
            if (name == kPlan)
                form.Cancel(true);
        });
    };

    TModelRun run(*m_project);
    EXPECT_EQ(run.Calculate(), TRunOutcome::Cancelled);
    EXPECT_EQ(run.Outcome(), TRunOutcome::Cancelled);
    EXPECT_TRUE(run.Cancelled());
    EXPECT_TRUE(run.Message().isEmpty());
    EXPECT_EQ(m_assets.passes, std::vector<int>{0});
    EXPECT_EQ(Vari().GetCurrentSlot(), 0);
    for (int report = 0; report < kReportCount; ++report)
        EXPECT_FALSE(Registry().IsCalculated(report)) << report;
    // The layout's rows "GESAMT" and "Anlagen im Bau", not the single total row.
    EXPECT_EQ(Table(kReportAnlagevermoegen)->GetRowCount(), 2);
    EXPECT_EQ(Table(kReportTilgungsplan)->GetRowCount(), 2);
    EXPECT_TRUE(m_ui->messages.empty());
    EXPECT_FALSE(CalculationRunning());

    m_onForm = nullptr;
    TModelRun again(*m_project);
    EXPECT_EQ(again.Calculate(), TRunOutcome::Done);
    EXPECT_FALSE(again.Cancelled());
    for (int report = 0; report < kReportCount; ++report)
        EXPECT_TRUE(Registry().IsCalculated(report)) << report;
    EXPECT_EQ(Table(kReportAnlagevermoegen)->GetRowCount(), 1);
    EXPECT_EQ(m_formsMade, 2);
    EXPECT_EQ(m_assets.passes, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(Vari().GetCurrentSlot(), 0);
    EXPECT_TRUE(m_ui->messages.empty());
}

// A run that fails ends failed with the reason of its error, which the user
// is shown once, as an error, after the calculation window has gone; no
// report counts as calculated, and the variant that was current before is
// current again. The registry answers false.
TEST_F(CalcModelTest, AFailedRunTellsTheUserWhy)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString message;
    };
    const Case cases[] = {
        {"a missing role", [this] { m_project->SetAssetBooking(nullptr); },
         QStringLiteral("Die Berechnung kann nicht ausgeführt werden: die Anlagenbuchung der Kostenstellen fehlt.")},
        {"an error in the pass of Plan",
         [this] {
             m_assets.onPass = [this] {
                 if (Vari().GetCurrentSlot() == 1)
                     throw platform::EInOutError(QStringLiteral("Lesefehler"));
             };
         },
         QStringLiteral("Lesefehler")},
    };
    AddCostCentre(QStringLiteral("Fertigung"));
    CalculateBothVariants();
    std::size_t messagesAtClose = 0;
    m_onForm = [&](TCalcForm& form) {
        QObject::connect(&form, &TCalcForm::finished, [&] { messagesAtClose = m_ui->messages.size(); });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_project->SetAssetBooking(&m_assets);
        m_assets.onPass = nullptr;
        m_ui->messages.clear();
        m_project->Watcher().SetNeedsRecalc(true);
        c.arrange();

        {
            TModelRun run(*m_project);
            EXPECT_EQ(run.Calculate(), TRunOutcome::Failed);
            EXPECT_EQ(run.Message(), c.message);
            EXPECT_FALSE(run.Cancelled());
        }
        ASSERT_EQ(m_ui->messages.size(), 1u);
        EXPECT_EQ(m_ui->messages[0].kind, platform::MsgKind::Error);
        EXPECT_EQ(m_ui->messages[0].text, c.message);
        EXPECT_EQ(messagesAtClose, 0u);
        EXPECT_EQ(Vari().GetCurrentSlot(), 1);
        for (int report = 0; report < kReportCount; ++report)
            EXPECT_FALSE(Registry().IsCalculated(report)) << report;
        EXPECT_FALSE(CalculationRunning());

        m_ui->messages.clear();
        EXPECT_FALSE(Registry().CalculateTable(kReportBetriebsergebnis));
        EXPECT_EQ(m_ui->MessageTexts(), QStringList{c.message});
    }

    // With the role back the same project calculates.
    m_project->SetAssetBooking(&m_assets);
    m_assets.onPass = nullptr;
    m_ui->messages.clear();
    EXPECT_TRUE(Registry().CalculateTable(kReportBetriebsergebnis));
    EXPECT_TRUE(m_ui->messages.empty());
}

// ------------------------------------------------------------ structure costs onto cost units

// A main cost centre passes its rent of 100 per period onto one cost unit
// (its apportionment record). A run without the allocation onto cost units
// leaves the cost-unit cube without it in both variants;
// CalculateKTWithUmlage then allocates "Ist" and "Plan", each under its own
// variant element, and "Plan" is current again. A second call finds the cube
// allocated, answers false and opens no calculation window.
TEST_F(CalcModelTest, TheAllocationOntoCostUnitsFollowsEveryVariant)
{
    QString groupName;
    m_ui->inputs.push_back(QStringLiteral("Serie"));
    ASSERT_TRUE(m_project->KTGroups().NewGroupe(groupName));
    const std::int32_t group = m_project->KTGroups().GetGroupe(1)->GetId();
    ASSERT_GT(group, 1);
    model::TNode* product = KT().AddChildNode(KT().Root(), QStringLiteral("Produkt"));
    {
        structure::TKTInhalt contents(*m_project, product);
        contents.SetGroupeId(group);
        contents.Commit();
    }
    model::TNode* production = AddCostCentre(QStringLiteral("Fertigung"));
    {
        structure::TKSTInhalt contents(*m_project, production);
        ASSERT_EQ(contents.GetArt(), structure::kKSTMain);
        structure::TUmlageInfo record;
        record.kind = structure::kUmlageCostUnit;
        record.targetId = structure::NodeDataOf(product)->GetId();
        contents.SetUmlage(record);
        contents.Commit();
    }
    AddStructureCost(production, QStringLiteral("Miete"), QStringLiteral("100"), 1);
    CalculateBothVariants();
    Registry().SetCalcKTWithUmlage(false);

    const auto rentOfProduct = [&](int slot) {
        TKTCube* cube = Registry().Results().KTCube();
        V values;
        for (int period = 0; period < kPeriods && cube; ++period) {
            TCubeCoordinate at{};
            at[TKTDim::KT] = TBAB_KT::MemberId(*product);
            at[TKTDim::GRP] = group;
            at[TKTDim::SK] = kFirstMember; // the first structure account
            at[TKTDim::TIME] = period;
            at[TKTDim::VARI] = slot;
            values.push_back(double(cube->GetCell(at).GetValue(2)));
        }
        return values;
    };

    ASSERT_TRUE(Registry().CalculateTable(kReportKostentraeger));
    ASSERT_NE(Registry().Results().KTCube(), nullptr);
    EXPECT_FALSE(Registry().Results().KTCube()->IsAllocated());
    EXPECT_EQ(rentOfProduct(0), (V{0, 0, 0}));
    EXPECT_EQ(rentOfProduct(1), (V{0, 0, 0}));
    EXPECT_EQ(m_formsMade, 1);

    m_variantLines.clear();
    EXPECT_TRUE(Registry().CalculateKTWithUmlage());
    EXPECT_EQ(m_formsMade, 2);
    EXPECT_EQ(m_variantLines, (QStringList{kIst, kPlan}));
    EXPECT_TRUE(Registry().Results().KTCube()->IsAllocated());
    EXPECT_EQ(rentOfProduct(0), (V{100, 100, 100}));
    EXPECT_EQ(rentOfProduct(1), (V{100, 100, 100}));
    EXPECT_EQ(Vari().GetCurrentSlot(), 1);
    EXPECT_EQ(m_maximum, 2 * 20 + 10);

    EXPECT_FALSE(Registry().CalculateKTWithUmlage());
    EXPECT_EQ(m_formsMade, 2);
    EXPECT_TRUE(m_ui->messages.empty());
}

} // namespace
