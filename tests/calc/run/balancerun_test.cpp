// The opening balance through the whole-model run: a small project with an
// opening balance, the asset register, the transaction database, sales and
// costs in two variants, and the liquidity options with a current-account
// credit. Whatever the steps book, the planned balance sheet must balance in
// every period, the liquidity plan must carry its closing balance into the
// next period, the cash of the balance sheet must be that closing balance,
// and the project must come back from its files with every cell.
//
// The model: four quarters of 2002; the imputed interest at the default
// rate. Cost centre "Werkstatt", cost unit "A" (group "Standard").
//   Sales "Umsatz" on A: 35000 a quarter; "Plan" sells nothing in Q3.
//   Costs "Material" on A: 30000 a quarter. Both paid in their quarter.
//   Liquidity: fixed-deposit rate 4 % a year (1 % a quarter) in both
//   variants; "Ist" does not balance, "Plan" draws the current-account
//   credit "Kontokorrent" (line 20000, 12 % a year, settled in December).
//   Contributions: their imputed interest relief is taken on the total
//   received (Betrag), so the Betrag of the item shows in report 6.
//
// Opening balance (1/2002), assets 61500 = liabilities 61500:
//   Sachanlagen from data   4500  "Altmaschine" in the register: 6000 from
//                                 1/2001 over 48 months, 12 x 125 written off
//   Sachanlagen manual     30000  old-asset group "Halle" (cost 60000),
//                                 written off 1500 a quarter
//   Finanzanlagen           8000  3000 of it sold in Q3 for 3500
//   Erzeugnisse             4000  +1000 in Q1, -2000 in Q4
//   Forderungen             5000  collected 3000 in Q1, 2000 in Q2
//   Guthaben               10000
//   Gezeichnetes Kapital   20000
//   Gewinnrücklagen         5000
//   Gewinnvortrag           7500
//   Beiträge manual         4000  contribution "Anschluss": 10000 received,
//                                 released 500 a quarter (cost side: 5000,
//                                 250 a quarter)
//   Rückstellungen          6000  1000 released in Q3
//   Kreditinstitute manual 15000  existing loan "Hausbank" (25000): repaid
//                                 1000 a quarter, interest 300, 280, 260, 240
//   Lieferungen             4000  paid in Q1
// In the horizon: "Fräse" 12000 bought 4/2002 over 24 months, paid at once;
// the loan "Investitionskredit" 12000 paid out 4/2002 (its first interest
// falls due after the horizon); the subsidy "Zuschuss" 6000 received 7/2002.
//
// Cash per quarter before the liquidity step (both variants up to Q2):
//   Q1  10000 + 3000 - 4000 - 1000 - 300 + 35000 - 30000 = 12700,
//       + 10000 x 1 % fixed-deposit interest = 12800
//   Q2  12800 + 2000 + 12000 - 12000 - 1000 - 280 + 5000 = 18520,
//       + 128 = 18648
//   Q3 "Plan": 18648 + 3500 + 6000 - 1000 - 260 - 30000 = -3112: the credit
//       draws 3112, then 18648 x 1 % = 186.48 interest: closes at 186.48.
//   Q4 "Plan": the draw accrued from August to the December settlement,
//       5 x 3112 x 1 % = 155.60, charged before the quarter's balancing;
//       the surplus repays the 3112, which then accrues no interest in
//       November and December: 62.24 come back, 93.36 interest in all.

#include "calc/run/calctable.h"
#include "model/projectversion.h"
#include "calc/run/project.h"

#include "balance/bilanz.h"
#include "balance/bilanzoptions.h"
#include "balance/liquiditaet.h"
#include "calc/booking.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/aburuntest.h"
#include "finance/abus.h"
#include "finance/fmbeproperties.h"
#include "finance/foerder.h"
#include "finance/kkkredit.h"
#include "finance/kredit.h"
#include "finance/vorgabendb.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/options.h"
#include "model/reallist.h"
#include "model/timedynamics.h"
#include "platform/scriptedui.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"
#include "structure/tabinhalt.h"
#include "support/balanceseries.h"
#include "support/testsupport.h"
#include "support/financeedit.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace calc;
using aburuntest::Month;
using structuretest::IdOf;
using structuretest::TimeCourse;
using V = std::vector<double>;

namespace {

constexpr int kPeriods = 4;
constexpr int kIst = 0;
constexpr int kPlan = 1;
constexpr int kSlots[] = {kIst, kPlan};
constexpr std::int32_t kStandard = 2;
constexpr std::int32_t kDirectRevenues = 12; // branches of the default accounts tree
constexpr std::int32_t kDirectCosts = 13;

using TVariants = finance::TVorgabenObject::TVariants;
constexpr TVariants kBoth{true, true, false, false, false};

double Cents(long double v) { return std::round(double(v) * 100) / 100; }

class BalanceRunTest : public ::testing::Test {
protected:
    BalanceRunTest()
    {
        MakeProject();
    }
    ~BalanceRunTest() override
    {
        m_project.reset();
    }

    // A new project with the structure and the accounts; the same every
    // time, node ids included, so that the archives of another one fit it.
    // With variantData also both variants' sales, costs and options, which
    // a loaded project takes from its variants' archive instead.
    void MakeProject(bool variantData = true)
    {
        m_project.reset();
        m_folder = std::make_unique<testsupport::TempFolder>();
        m_project = CreateModelObjects(m_folder->Path(), kPeriods);
        // As after a project load: the balance writes its newest form.
        m_project->SetModelVersion(6);
        m_project->Time().SetPeriodType(model::kPeriodQuarter);

        structure::TStrukt& centres = m_project->Strukt(structure::StructureKind::KST);
        model::TNode* werkstatt = centres.AddChildNode(centres.Root(), QStringLiteral("Werkstatt"));
        structure::TKSTInhalt centre(*m_project, werkstatt);
        centre.SetArt(structure::kKSTMain);
        centre.SetUmlageArt(0);
        centre.Commit();
        m_werkstatt = IdOf(werkstatt);
        structure::TStrukt& units = m_project->Strukt(structure::StructureKind::KT);
        m_a = units.AddChildNode(units.Root(), QStringLiteral("A"));
        structure::TKTInhalt unit(*m_project, m_a);
        unit.SetGroupeId(kStandard);
        unit.Commit();

        model::TNode* umsatz = AddAccount(kDirectRevenues, QStringLiteral("Umsatz"));
        model::TNode* material = AddAccount(kDirectCosts, QStringLiteral("Material"));
        UseAccount(m_a, umsatz);
        UseAccount(m_a, material);
        for (int slot : kSlots) {
            if (!variantData)
                break;
            Vari().SelectVariant(slot);
            StoreCourse(umsatz, slot == kIst ? V{35000, 35000, 35000, 35000} : V{35000, 35000, 0, 35000});
            StoreCourse(material, {30000, 30000, 30000, 30000});
            balance::TLiquiditaet& liquidity = m_project->LiquiOptions();
            liquidity.SetAusgleich(slot == kIst ? balance::TLiquiditaet::kAusgleichNone
                                                : balance::TLiquiditaet::kAusgleichCredit);
            liquidity.SetFestgeldzinsen(model::TZD::CreateConstant(4, kPeriods).get());
            m_project->FMBEProperties().SetContributionCostOption(1);
        }
        ASSERT_EQ(Vari().GetCurrentSlot(), kPlan);
        // Both variants are calculated, each with two columns a period.
        Vari().SetCalcSet(std::uint8_t((1u << kIst) | (1u << kPlan)));
        Vari().NormalizeCalcSet();
        Registry().SetCalcKTWithUmlage(false);
        testsupport::ClearWatchFlags(m_project->Watcher());
    }

    model::TNode* AddAccount(std::int32_t branch, const QString& name)
    {
        structure::TStrukt& accounts = m_project->Strukt(structure::StructureKind::KA);
        model::TNode* node = accounts.AddChildNode(accounts.FindNodeById(branch), name);
        std::unique_ptr<structure::TInhalt> contents = accounts.CreateContents(node);
        auto& account = dynamic_cast<structure::TKAInhalt&>(*contents);
        account.Commit();
        m_project->Accounts().TakeFlags(account);
        return node;
    }

    // The account on the cost unit, used in every variant with the node's
    // own time course.
    void UseAccount(model::TNode* node, model::TNode* account)
    {
        model::TAlea& items = m_project->Cube(structure::kEKCube);
        std::unique_ptr<model::TAleaObject> object = items.GetPrototype()->Create();
        auto& item = dynamic_cast<structure::TKAItem&>(*object);
        structure::TTabInhalt::SetAccountItemUsed(m_project->Accounts(), item, structure::kKADirect, IdOf(account),
                                                  true);
        const std::uint8_t bits = structure::TItemObject::kUsed | structure::TItemObject::kModeLocal
                                  | structure::TItemObject::kZDMode;
        for (int slot = 0; slot < kVariSlotCount; ++slot)
            item.ChangeStatus(slot, bits, true);
        items.SetObject({IdOf(node), IdOf(account)}, object.get());
    }

    void StoreCourse(model::TNode* account, const V& values)
    {
        const model::TAleaZD course(TimeCourse(values));
        m_project->Cube(structure::kEKZDCube).SetObject({IdOf(m_a), IdOf(account)}, &course);
    }

    template <class T>
    void Store(const QString& name, const std::function<void(T&)>& set)
    {
        testsupport::StoreNewItem<T>(m_project->TransactionDB(), name, kBoth, set);
    }

    static void SetSeries(model::TRealList& series, const V& values)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            series.SetItem(int(i), values[i]);
    }

    // The register, the transaction database and the opening balance of the
    // model above; the slots from data come from UpdateFromData. extraCash
    // is cash that the liabilities do not account for.
    void AddModel(long double extraCash = 0)
    {
        aburuntest::AddGroup(m_project->AssetRegister(),
                             {QStringLiteral("Maschinen"), m_werkstatt, {0, -1, calc::kRestCostUnit, IdOf(m_a)}},
                             {{QStringLiteral("Altmaschine"), 6000, Month(1, 2001), Month(1, 2001), 48},
                              {QString::fromUtf8("Fräse"), 12000, Month(4, 2002), Month(4, 2002), 24}});
        Store<finance::TKredit>(QStringLiteral("Investitionskredit"), [](finance::TKredit& loan) {
            loan.SetStartMonth(Month(4, 2002));
            loan.SetLoanType(finance::TKredit::kInstalment);
            loan.SetInterval(0);
            loan.SetAnnualRate(0.06L);
            loan.SetAmount(12000);
            loan.SetRepaymentRate(0.25L);
            loan.SetRepaymentBegin(Month(1, 2004));
        });
        Store<finance::TFoerder>(QStringLiteral("Zuschuss"), [this](finance::TFoerder& subsidy) {
            subsidy.SetAmount(6000);
            subsidy.SetStartMonth(Month(7, 2002));
            subsidy.SetReleaseBasis(finance::TFoerder::kAtRate);
            subsidy.SetReleaseRate(0.25L);
            subsidy.SetBalanceTreatment(finance::TFoerder::kGrantIncome);
            subsidy.SetUmlage({0, -1, finance::kVorgabenUmlageCostUnit, IdOf(m_a)});
        });
        Store<finance::TKKKredit>(QStringLiteral("Kontokorrent"), [](finance::TKKKredit& credit) {
            credit.SetAmount(20000);
            credit.SetRate(0.12L);
            credit.SetInterval(finance::TKKKredit::kYearly);
        });

        balance::TBilanz& b = m_project->Bilanz();
        b.UpdateFromData(nullptr, m_project->AssetRegister(), m_project->TransactionDB());
        testsupport::ApplyBalance(b, [&](balance::TBilanzValues& v) {
            v.sachanlagen[1] = 30000;
            v.finanz.value = 8000;
            v.finanz.abgang.SetItem(2, 3000);
            v.finanz.erloes.SetItem(2, 3500);
            v.lager.value = 4000;
            v.lager.zugang.SetItem(0, 1000);
            v.lager.abgang.SetItem(3, 2000);
            v.forderungen = 5000;
            v.forderungenWertpapiere.series.at(0).SetItem(0, 3000);
            v.forderungenWertpapiere.series.at(0).SetItem(1, 2000);
            v.guthaben = 10000 + extraCash;
            v.gezeichnetesKapital.value = 20000;
            v.gewinnruecklagen = 5000;
            v.gewinnvortrag = 7500;
            v.beitraege[1] = 4000;
            v.rueckstellungen.value = 6000;
            v.rueckstellungen.aufloesung.SetItem(2, 1000);
            v.kreditinstitute[1] = 15000;
            v.lieferungen = 4000;
            v.tilgungen.series.at(0).SetItem(0, 4000);
        });

        balance::TBilanzOptions& items = b.Options();
        auto halle = std::make_unique<balance::TAfaObject>(m_project.get());
        halle->SetName(QStringLiteral("Halle"));
        halle->SetBetrag(60000);
        halle->SetRestbuchwert(30000);
        SetSeries(halle->GetAbschreibungen(), {1500, 1500, 1500, 1500});
        items.List(balance::TBilanzListKind::Afa).Add(std::move(halle));
        auto anschluss = std::make_unique<balance::TBEObject>(m_project.get());
        anschluss->SetName(QStringLiteral("Anschluss"));
        anschluss->SetBetrag(10000);
        anschluss->SetRestwert(0, 4000);
        anschluss->SetRestwert(1, 5000);
        SetSeries(*anschluss->GetAufloesungen(0), {500, 500, 500, 500});
        SetSeries(*anschluss->GetAufloesungen(1), {250, 250, 250, 250});
        items.List(balance::TBilanzListKind::BE).Add(std::move(anschluss));
        auto hausbank = std::make_unique<balance::TKreditObject>(m_project.get());
        hausbank->SetName(QStringLiteral("Hausbank"));
        hausbank->SetBetrag(25000);
        hausbank->SetRestschuld(15000);
        SetSeries(hausbank->GetTilgungen(), {1000, 1000, 1000, 1000});
        SetSeries(hausbank->GetZinsen(), {300, 280, 260, 240});
        items.List(balance::TBilanzListKind::Kredit).Add(std::move(hausbank));
    }

    bool Run()
    {
        Registry().RecalculationRequired();
        return Registry().CalculateTable(kReportBAB);
    }

    // --- reading

    TCalcTable& Registry() { return m_project->CalcTable(); }
    TVari& Vari() const { return m_project->Vari(); }

    // The value of a cell of the variant in the slot (two columns a period).
    long double Value(int report, int row, int period, int slot)
    {
        TKumuFeld* table = Registry().Results().Table(report);
        if (!table || row < 1 || row > table->GetRowCount())
            return 0;
        return table->GetValue(row, (period - 1) * 2 + slot + 1);
    }
    V Row(int report, int row, int slot)
    {
        V values;
        for (int period = 1; period <= kPeriods; ++period)
            values.push_back(Cents(Value(report, row, period, slot)));
        return values;
    }
    int LastRow(int report)
    {
        TKumuFeld* table = Registry().Results().Table(report);
        return table ? table->GetRowCount() : 0;
    }
    QStringList RowNames(int report)
    {
        QStringList names;
        TKumuFeld* table = Registry().Results().Table(report);
        const QString unit = model::AppendCurrencyUnit(QString(), m_project->CurrencyUnit());
        for (int row = 1; table && row <= table->GetRowCount(); ++row) {
            QString name = table->GetRowObject(row)->GetName();
            if (name.endsWith(unit))
                name.chop(unit.size());
            names << name;
        }
        return names;
    }
    int NamedRow(int report, const char* name) { return int(RowNames(report).indexOf(QString::fromUtf8(name))) + 1; }

    // Every cell of the report tables, by report, row number and name.
    std::map<std::pair<int, QString>, std::vector<long double>> AllCells()
    {
        std::map<std::pair<int, QString>, std::vector<long double>> cells;
        for (int report = 0; report < kReportCount; ++report) {
            TKumuFeld* table = Registry().Results().Table(report);
            if (!table)
                continue;
            const QStringList names = RowNames(report);
            for (int row = 1; row <= names.size(); ++row) {
                std::vector<long double> values;
                for (int column = 1; column <= table->GetColumnCount(); ++column)
                    values.push_back(table->GetValue(row, column));
                cells[{report, QString::number(row) + QLatin1Char(' ') + names[row - 1]}] = values;
            }
        }
        return cells;
    }

    // What must hold in every period of both variants.
    void ExpectIdentities()
    {
        const int saldo = LastRow(kReportLiquiditaet);
        ASSERT_GT(saldo, 1);
        for (int slot : kSlots) {
            for (int p = 1; p <= kPeriods; ++p) {
                SCOPED_TRACE(testing::Message() << "slot " << slot << ", period " << p);
                const double closing = Cents(Value(kReportLiquiditaet, saldo, p, slot));
                EXPECT_EQ(Cents(Value(kReportPlanbilanz, 1, p, slot)), Cents(Value(kReportPlanbilanz, 12, p, slot)))
                    << "AKTIVA = PASSIVA";
                EXPECT_EQ(Cents(Value(kReportPlanbilanz, 11, p, slot)), closing) << "Guthaben = SALDO";
                EXPECT_EQ(Cents(Value(kReportPlanbilanz, 19, p, slot)), Cents(Value(kReportGuV, 1, p, slot)))
                    << "result of the sheet = GEWINN/VERLUST";
                if (p < kPeriods) {
                    EXPECT_EQ(Cents(Value(kReportLiquiditaet, 1, p + 1, slot)), closing) << "carried SALDO";
                }
                if (slot == kPlan) {
                    EXPECT_GE(closing, 0) << "the credit covers every shortfall";
                }
            }
        }
    }

    testsupport::TempFolder m_archiveFolder;
    std::unique_ptr<testsupport::TempFolder> m_folder;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<TProject> m_project;
    model::TNode* m_a = nullptr;
    std::int32_t m_werkstatt = 0;
};

// ------------------------------------------------------------ the run

TEST_F(BalanceRunTest, TheOpeningBalanceRunsThroughBothVariantsAndKeepsTheSheetBalanced)
{
    AddModel();
    balance::TBilanz& b = m_project->Bilanz();
    // The register's asset as it stands at 1/2002: 6000 - 12 x 125.
    EXPECT_EQ(Cents(b.GetSachanlagen(0)), 4500);
    EXPECT_EQ(Cents(b.GetVBKKreditinstitute(0)), 0);
    EXPECT_EQ(Cents(b.GetAktivaSum()), 61500);
    EXPECT_EQ(Cents(b.GetPassivaSum()), 61500);
    ASSERT_TRUE(Run());
    ASSERT_EQ(Vari().GetColumnsPerPeriod(), 2);
    ExpectIdentities();

    // --- period 1 by hand (both variants alike)
    // Sachanlagen 30000 + 4500 less the quarter's depreciation 1500 + 375.
    // Cash 12800 (above); Erzeugnisse 4000 + 1000; Forderungen 5000 - 3000.
    // Beiträge 4000 - 500; bank 15000 - 1000. Gewinnvortrag: the opening
    // balance balances, so row 18 starts with its own 7500.
    // Result: 35000 - 30000 - 1875 + 1000 - 300 + 500 + 100 = 4425.
    struct Cell {
        int report;
        int row;
        double value;
    };
    const Cell firstQuarter[] = {
        {kReportPlanbilanz, 3, 32625}, {kReportPlanbilanz, 4, 8000},  {kReportPlanbilanz, 8, 5000},
        {kReportPlanbilanz, 9, 2000},  {kReportPlanbilanz, 11, 12800}, {kReportPlanbilanz, 1, 60425},
        {kReportPlanbilanz, 14, 20000}, {kReportPlanbilanz, 17, 5000}, {kReportPlanbilanz, 18, 7500},
        {kReportPlanbilanz, 19, 4425}, {kReportPlanbilanz, 22, 3500}, {kReportPlanbilanz, 24, 6000},
        {kReportPlanbilanz, 26, 14000}, {kReportPlanbilanz, 27, 0},   {kReportLiquiditaet, 1, 10000},
        {kReportLiquiditaet, 5, 100},  {kReportGuV, 11, -1875},      {kReportGuV, 1, 4425},
    };
    for (int slot : kSlots) {
        for (const Cell& cell : firstQuarter) {
            EXPECT_EQ(Cents(Value(cell.report, cell.row, 1, slot)), cell.value)
                << "slot " << slot << ", report " << cell.report << ", row " << cell.row;
        }
    }

    // The old-asset group in report 0, 30000 less 1500 a quarter, as the
    // running total of the register's report.
    const int halle = NamedRow(kReportAnlagevermoegen, "Halle");
    ASSERT_GT(halle, 0) << RowNames(kReportAnlagevermoegen).join(", ").toStdString();
    EXPECT_EQ(Row(kReportAnlagevermoegen, halle, kPlan), (V{28500, 27000, 25500, 24000}));
    // The existing loan in the repayment and interest plans.
    const int hausbank = NamedRow(kReportTilgungsplan, "Hausbank");
    ASSERT_GT(hausbank, 0) << RowNames(kReportTilgungsplan).join(", ").toStdString();
    EXPECT_EQ(Row(kReportTilgungsplan, hausbank, kIst), (V{1000, 1000, 1000, 1000}));
    EXPECT_EQ(Row(kReportZinsplan, NamedRow(kReportZinsplan, "Hausbank"), kIst), (V{300, 280, 260, 240}));

    // --- the credit of "Plan": drawn in Q3, charged and repaid in Q4
    EXPECT_EQ(Row(kReportLiquiditaet, 3, kIst), (V{0, 0, 0, 0}));
    EXPECT_EQ(Row(kReportLiquiditaet, 3, kPlan), (V{0, 0, 3112, 0}));
    EXPECT_EQ(Cents(Value(kReportLiquiditaet, LastRow(kReportLiquiditaet), 3, kPlan)), 186.48);
    EXPECT_EQ(Row(kReportLiquiditaet, 18, kPlan), (V{0, 0, 0, -3112}));
    // 155.60 charged before the repayment, 62.24 of it back after it.
    EXPECT_EQ(Row(kReportLiquiditaet, 19, kPlan), (V{0, 0, 0, -93.36}));
    // The credit is a bank liability while it is drawn: the variants differ
    // in Q3 by the credit alone.
    for (int row : {25, 26}) {
        V difference;
        for (int p = 1; p <= kPeriods; ++p)
            difference.push_back(Cents(Value(kReportPlanbilanz, row, p, kPlan) - Value(kReportPlanbilanz, row, p, kIst)));
        EXPECT_EQ(difference, (V{0, 0, 3112, 0})) << "row " << row;
    }
}

// An opening balance whose assets exceed its liabilities: the difference
// enters row 18 with the carried profit, and the sheet still balances.
TEST_F(BalanceRunTest, TheDifferenceOfTheOpeningBalanceEntersTheCarriedProfit)
{
    AddModel(1000);
    EXPECT_EQ(Cents(m_project->Bilanz().GetAktivaSum() - m_project->Bilanz().GetPassivaSum()), 1000);
    ASSERT_TRUE(Run());
    ExpectIdentities();
    for (int slot : kSlots) {
        EXPECT_EQ(Cents(Value(kReportPlanbilanz, 18, 1, slot)), 8500);
        // 12800 + 1000, and 1 % fixed-deposit interest on the 1000.
        EXPECT_EQ(Cents(Value(kReportPlanbilanz, 11, 1, slot)), 13810);
    }
}

// ------------------------------------------------------------ save and load

// The option sections, the register, the transaction database and the
// variants saved, then loaded into a fresh project: the balance with its
// items (their Betrag among them) and every cell of the reports come back.
TEST_F(BalanceRunTest, TheProjectComesBackFromItsFilesWithEveryCell)
{
    AddModel();
    ASSERT_TRUE(Run());
    const auto before = AllCells();
    ASSERT_FALSE(before.empty());

    const QByteArray options = m_project->Options().SaveToBytes();
    m_project->TransactionDB().SaveToArchive();
    m_project->AssetRegister().SaveToArchive();
    Vari().SaveToArchive();
    const std::map<QString, QString> archives{
        {finance::kVdbArchiveName, m_project->TransactionDB().GetArchiveFileName()},
        {finance::kAbuArchiveName, m_project->AssetRegister().GetArchiveFileName()},
        {QStringLiteral("VARIS.VAR"), Vari().GetArchiveFileName()},
    };
    for (const auto& [name, from] : archives)
        ASSERT_TRUE(QFile::copy(from, m_archiveFolder.File(name))) << name.toStdString();

    MakeProject(false);
    const std::map<QString, QString> targets{
        {finance::kVdbArchiveName, m_project->TransactionDB().GetArchiveFileName()},
        {finance::kAbuArchiveName, m_project->AssetRegister().GetArchiveFileName()},
        {QStringLiteral("VARIS.VAR"), Vari().GetArchiveFileName()},
    };
    for (const auto& [name, to] : targets) {
        QFile::remove(to);
        ASSERT_TRUE(QFile::copy(m_archiveFolder.File(name), to)) << name.toStdString();
    }
    m_project->Options().LoadFromBytes(options, model::kCurrentFormatVersion);
    m_project->AssetRegister().LoadFromArchive();
    m_project->TransactionDB().LoadFromArchive();
    Vari().LoadFromArchive(model::kCurrentFormatVersion);

    const balance::TBilanz& b = m_project->Bilanz();
    EXPECT_EQ(Cents(b.GetAktivaSum()), 61500);
    EXPECT_EQ(Cents(b.GetSachanlagen(0)), 4500);
    const balance::TBilanzOptions& items = b.Options();
    ASSERT_EQ(items.AfaObjects().size(), 1u);
    ASSERT_EQ(items.BEObjects().size(), 1u);
    ASSERT_EQ(items.KreditObjects().size(), 1u);
    EXPECT_EQ(items.AfaObjects()[0]->GetBetrag(), 60000);
    EXPECT_EQ(items.BEObjects()[0]->GetBetrag(), 10000);
    EXPECT_EQ(items.KreditObjects()[0]->GetBetrag(), 25000);
    EXPECT_EQ(m_project->LiquiOptions().GetAusgleich(), balance::TLiquiditaet::kAusgleichCredit);

    ASSERT_TRUE(Run());
    ExpectIdentities();
    const auto after = AllCells();
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [key, values] : before) {
        const auto found = after.find(key);
        if (found == after.end()) {
            ADD_FAILURE() << "report " << key.first << " lost row " << key.second.toStdString();
            continue;
        }
        EXPECT_EQ(found->second, values) << "report " << key.first << ", row " << key.second.toStdString();
    }
}

} // namespace
