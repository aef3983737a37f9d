// The whole-model run (modelrun.h).

#include "calc/run/modelrun.h"

#include "balance/runsteps.h"
#include "calc/babcube.h"
#include "calc/calcform.h"
#include "calc/deviation.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/run/reportwindows.h"
#include "calc/vari.h"
#include "finance/abus.h"
#include "finance/runsteps.h"
#include "finance/vorgabendb.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "structure/globalparams.h"
#include "structure/kalist.h"
#include "structure/planmodel.h"
#include "structure/stock.h"
#include "structure/strukt.h"
#include "structure/tabinhalt.h"

#include <array>
#include <bit>
#include <exception>
#include <initializer_list>
#include <optional>

namespace calc {

namespace {

// The structure calculation of a pass: postings into the results, one step
// per node in the window, the direct costs distributed onto cost centres.
constexpr int kStructureFlags = structure::kCalcDistributeDirectCosts | structure::kCalcShowNodes;
static_assert(kStructureFlags == 9);

// What a checkpoint raises in a cancelled run; no error, so nothing but the
// run catches it as such.
struct TRunCancelled {};

// The message of a failure that brings none of its own.
QString FailedText()
{
    return QStringLiteral("Die Berechnung ist fehlgeschlagen.");
}

// A small step of the run's finishing pumps by the clock through the form.
void Pump(const TCalcForm* form)
{
    PumpEvents(form);
}

// SetBilanzTableRows: the counters of the last used rows of the asset and
// loan reports, from the opening balance, and the rows of the opening
// balance's own old-asset groups and loans. The old-asset groups follow
// "Altanlagen aus Anfangsbilanz" in report 0, which the rows of the assets
// under construction (added under row 2 in the passes before) move on.
void SetBilanzTableRows(TProject& project)
{
    finance::TAbus& assets = project.AssetRegister();
    TLayoutItemLists items;
    balance::FillOpeningBalanceItems(project, items);
    const TBilanzTableRows rows = BilanzTableRows(items);
    finance::SetAVTableRows(assets, rows.assetRow0, rows.assetRow5);
    finance::SetKreditTableRow(project.TransactionDB(), rows.loanRow);
    const int aucRows = assets.AucRowCount();
    const int firstOldAssetRow =
        items.manualTangibleAssets ? rows.assetRow0 - int(items.oldAssetGroups.size()) + 1 + aucRows : 0;
    const int firstLoanRow = items.bankLiabilities ? rows.loanRow - int(items.existingLoans.size()) + 1 : 0;
    balance::SetOpeningBalanceRows(project.Bilanz(), firstOldAssetRow, firstLoanRow);
}

// EnsureGesamtRow: the report keeps only its rows with values; without any,
// it shows the single total row "GESAMT" with the money unit.
void EnsureGesamtRow(TKumuFeld* table, const QString& unit)
{
    if (!table)
        return;
    table->RemoveEmptyRows(true);
    if (table->GetRoot()->HasChildren())
        return;
    table->AddRow(0, model::AppendCurrencyUnit(QStringLiteral("GESAMT"), unit));
    table->SetTotalRow(1, true);
}

// The progress maximum of a run: per variant the nodes of both trees with
// the global parameters' references, and the steps of a pass; the deviation
// pass adds a step per result.
int RunMaximum(structure::TPlanModel& model, const TCalcResults& results)
{
    const TVari& vari = model.Vari();
    const structure::TGlobalParamList& globals = model.GlobalParams();
    int maximum = (model.Strukt(structure::StructureKind::KST).NodeCount()
                   + model.Strukt(structure::StructureKind::KT).NodeCount() + 2)
                  * 10;
    if (globals.GetKTRefs() > 0)
        maximum += 20;
    if (globals.GetKSTRefs() > 0)
        maximum += 20;
    maximum = vari.GetColumnsPerPeriod() * (maximum + 120);
    if (vari.GetCalcSet() & kCalcSetDeviation)
        maximum += 10 * results.Count();
    return maximum;
}

// --- the reports' own finishing

// Report 0: every period ends with the sum of all periods up to it.
void RunningTotals(TKumuFeld& table, const TVari& vari, int periods, const TCalcForm* form)
{
    for (int row = 1; row <= table.GetRowCount(); ++row) {
        Pump(form);
        for (int period = 2; period <= periods; ++period) {
            Pump(form);
            table.AddValue(row, vari.GetColumn(period), table.GetValue(row, vari.GetColumn(period - 1)));
        }
    }
}

// Report 9: the closing balance of a period (the last row) is the opening
// balance (row 1) of the next and enters its closing balance. The last
// period has no next column.
void CarryClosingBalance(TKumuFeld& table, const TVari& vari, int periods, const TCalcForm* form)
{
    const int last = table.GetRowCount();
    if (last < 1)
        return;
    for (int period = 1; period <= periods; ++period) {
        Pump(form);
        const Extended value = table.GetValue(last, vari.GetColumn(period));
        const int next = vari.GetColumn(period + 1);
        if (next > table.GetColumnCount())
            continue;
        table.AddValue(1, next, value);
        table.AddValue(last, next, value);
    }
}

// Report 3: the rows that carry their balance into the next period, each
// with the rows it is added to (itself and its sums), 0 after the last.
struct TCarriedRow {
    int source;
    std::array<int, 4> targets;
};
constexpr std::array<TCarriedRow, 17> kCarriedRows{{
    {3, {1, 2, 3}},
    {4, {1, 2, 4}},
    {7, {1, 5, 6, 7}},
    {8, {1, 5, 6, 8}},
    {9, {1, 5, 9}},
    {10, {1, 5, 10}},
    {11, {1, 5, 11}},
    {14, {12, 13, 14}},
    {15, {12, 13, 15}},
    {16, {12, 13, 16}},
    {17, {12, 13, 17}},
    {21, {12, 20, 21}},
    {22, {12, 20, 22}},
    {23, {12, 20, 23}},
    {24, {12, 24}},
    {26, {12, 25, 26}},
    {27, {12, 25, 27}},
}};
constexpr int kRowAktiva = 1;
constexpr int kRowPassiva = 12;
constexpr int kRowEigenkapital = 13;
constexpr int kRowGewinnvortrag = 18;
constexpr int kRowUeberschuss = 19;

// Report 3: the balance carry-forward. The result of each period enters
// row 19 ("Überschuß/Fehlbetrag"); the sum of all earlier results, with the
// opening balance's difference, enters row 18 ("Gewinnvortrag") through
// carry. Then the imputed interest on current assets.
void CarryBalance(TKumuFeld& table, TProject& project, TCalcResults* results, const TCalcForm* form)
{
    const TVari& vari = project.Vari();
    const int periods = project.Time().GetPeriodCount();
    Extended carry = balance::OpeningCarry(project.Bilanz());
    for (int period = 1; period <= periods; ++period) {
        Pump(form);
        const int current = vari.GetColumn(period);
        if (period > 1) {
            const int previous = vari.GetColumn(period - 1);
            for (const TCarriedRow& row : kCarriedRows) {
                const Extended value = table.GetValue(row.source, previous);
                for (int target : row.targets)
                    if (target > 0)
                        table.AddValue(target, current, value);
            }
        }
        for (int row : {kRowPassiva, kRowEigenkapital, kRowGewinnvortrag})
            table.AddValue(row, current, carry);
        const Extended difference = table.GetValue(kRowAktiva, current) - table.GetValue(kRowPassiva, current);
        for (int row : {kRowPassiva, kRowEigenkapital, kRowUeberschuss})
            table.AddValue(row, current, difference);
        carry += difference;
    }
    balance::CalcUVZinsen(project.Bilanz(), results);
}

} // namespace

// ------------------------------------------------------------ the run

const TModelRun::TStep TModelRun::kPassSteps[] = {
    &TModelRun::PrepareVariant,
    &TModelRun::CalculateStructure,
    &TModelRun::PostOpeningBalance,
    &TModelRun::AssetsUnderConstruction,
    &TModelRun::ImputedCosts,
    &TModelRun::SubsidiesAndContributions,
    &TModelRun::NeutralAccounts,
    &TModelRun::FinishReports,
    &TModelRun::AllocateBAB,
    &TModelRun::AllocateCostUnits,
    &TModelRun::CalculateLiquidity,
};

TModelRun::TModelRun(TProject& project) : m_project(project), m_registry(project.CalcTable())
{
    // A cache packed aside reads the cubes' stores, which a run changes.
    m_registry.WaitForCacheWrite();
}

TModelRun::~TModelRun() = default;

bool TModelRun::Cancelled() const
{
    return m_cancelled || IsCancelled(m_form.get());
}

void TModelRun::Checkpoint()
{
    if (Cancelled())
        throw TRunCancelled{};
}

template <class Work>
bool TModelRun::Guarded(Work&& work)
{
    try {
        work();
        return true;
    } catch (const TRunCancelled&) {
        if (m_outcome == TRunOutcome::Done)
            m_outcome = TRunOutcome::Cancelled;
    } catch (const platform::Exception& e) {
        Fail(e.Message());
    } catch (const std::exception&) {
        Fail(QString());
    }
    return false;
}

void TModelRun::Fail(const QString& message)
{
    if (m_outcome != TRunOutcome::Done)
        return;
    m_outcome = TRunOutcome::Failed;
    m_message = message.isEmpty() ? FailedText() : message;
}

TRunOutcome TModelRun::Finish()
{
    m_cancelled = Cancelled();
    if (m_outcome == TRunOutcome::Done && m_cancelled)
        m_outcome = TRunOutcome::Cancelled;
    // The message shows once the calculation window has gone.
    m_form.reset();
    if (m_outcome == TRunOutcome::Failed)
        platform::ShowError(m_message);
    return m_outcome;
}

TRunOutcome TModelRun::Calculate()
{
    // Every report counts as not calculated until the run is done.
    for (int number = 0; number < kReportCount; ++number)
        m_registry.SetCalculated(number, false);
    if (!Guarded([this] { m_registry.RebuildResultList(true); }))
        return Finish();

    TDrillDown& drillDown = m_project.DrillDown();
    TVari& vari = m_project.Vari();
    m_form = m_project.OpenCalcForm(RunMaximum(m_project, m_registry.Results()));

    bool variantsBegun = false;
    std::optional<finance::TAssetTables> assetTables;
    Guarded([&] {
        assetTables.emplace(m_project.AssetRegister());
        drillDown.SetCollecting(true);
        drillDown.Clear();
        vari.BeginRun();
        variantsBegun = true;
        CalculateVariants();
        m_form->SetVariantVisible(false);
        m_form->ShowStep(QStringLiteral("Erzeuge Tabellen ..."), 10);
    });
    if (m_outcome == TRunOutcome::Done && !Cancelled()) {
        Guarded([this] {
            for (TReportNumber number : {kReportAnlagevermoegen, kReportBeitraege, kReportFoerdermittel,
                                         kReportInvestitionsplan, kReportTilgungsplan, kReportZinsplan})
                EnsureGesamtRow(m_registry.Results().Table(number), m_project.CurrencyUnit());
        });
    }

    assetTables.reset();
    drillDown.SetCollecting(false);
    if (variantsBegun)
        Guarded([&vari] { vari.EndRun(); });
    const TRunOutcome outcome = Finish();
    if (outcome == TRunOutcome::Done)
        for (int number = 0; number < kReportCount; ++number)
            m_registry.SetCalculated(number, true);
    return outcome;
}

void TModelRun::CalculateVariants()
{
    TVari& vari = m_project.Vari();
    int slot = vari.NextCalcSlot(kRunOverSlot);
    while (slot >= 0 && slot < kVariSlotCount) {
        m_slot = slot;
        for (TStep step : kPassSteps)
            (this->*step)();
        Checkpoint();
        slot = vari.NextCalcSlot(slot);
    }
    if (slot == kDeviationPercentSlot || slot == kDeviationAmountSlot)
        CalculateDeviations(slot);
    Checkpoint();
}

// ------------------------------------------------------------ the pass steps

void TModelRun::PrepareVariant()
{
    TVari& vari = m_project.Vari();
    SetBilanzTableRows(m_project);
    m_project.RHBList().PrepareCalculation();

    const QString caption = vari.GetSlotCaption(m_slot);
    m_form->SetVariantName(caption);
    m_form->SetMessage(QStringLiteral("Bereite Berechnung vor ..."));
    m_project.DrillDown().BeginVariant(vari.GetCurrentSlot());
    TCalcResults& results = m_registry.Results();
    for (TBAB_KT* cube : std::initializer_list<TBAB_KT*>{results.BABCube(kReportBAB),
                                                         results.KTCube(kReportKostentraeger)}) {
        if (!cube)
            continue;
        cube->AddVariantElement(vari.GetCurrentSlot(), caption);
        cube->SetAllocated(false);
    }
    m_form->StepBy(10);
    Checkpoint();
}

void TModelRun::CalculateStructure()
{
    // Every posting goes into the cells of its node and of each node above
    // it, and into the totals: the cubes sum them per cell before the store
    // takes them (a read of a cube books what was summed first).
    TCalcResults& results = m_registry.Results();
    std::optional<TBAB_KT::TSummedBookings> summedBAB, summedKT;
    if (TBABCube* cube = results.BABCube(kReportBAB))
        summedBAB.emplace(*cube);
    if (TKTCube* cube = results.KTCube(kReportKostentraeger))
        summedKT.emplace(*cube);
    structure::CalculateStructures(m_project, m_form.get(), &results, kStructureFlags);
    m_form->StepBy(10);
    Checkpoint();
}

void TModelRun::PostOpeningBalance()
{
    m_form->SetMessage(QStringLiteral("Berechne Anfangsbilanz..."));
    Checkpoint();
    balance::PostOpeningBalance(m_project.Bilanz(), &m_registry.Results());
    m_form->StepBy(10);
    Checkpoint();
}

void TModelRun::AssetsUnderConstruction()
{
    m_form->SetMessage(QStringLiteral("Berechne Anlagen im Bau ..."));
    finance::CalculateAnlagenImBau(m_project.AssetRegister(), &m_registry.Results());
    m_form->StepBy(10);
    Checkpoint();
}

void TModelRun::ImputedCosts()
{
    m_form->SetMessage(QStringLiteral("Verteile kalkulatorische Kosten..."));
    finance::DistributeGroupCalcList(m_project.AssetRegister(), &m_registry.Results());
    m_form->StepBy(10);
    Checkpoint();
}

void TModelRun::SubsidiesAndContributions()
{
    m_form->SetMessage(QStringLiteral("Berechne Beiträge und Fördermittel..."));
    finance::CalculateFMBE(m_project.TransactionDB(), &m_registry.Results());
    m_form->StepBy(10);
    Checkpoint();
}

void TModelRun::NeutralAccounts()
{
    m_form->SetMessage(QStringLiteral("Berechne neutrale Aufwendungen ..."));
    m_project.Accounts().BookNeutralAccounts(&m_registry.Results());
    Checkpoint();
    m_form->StepBy(10);
}

void TModelRun::FinishReports()
{
    m_form->SetMessage(QStringLiteral("Berechne Tabellen ..."));
    Checkpoint();
    for (TReportNumber number : {kReportAnlagevermoegen, kReportBetriebsergebnis, kReportBeitraege,
                                 kReportFoerdermittel, kReportInvestitionsplan, kReportKostenarten})
        FinishReport(number);
    m_form->SetMessage(QStringLiteral("Berechne Kredite ..."));
    FinishReport(kReportKredite);
    m_form->SetMessage(QStringLiteral("Berechne Tabellen ..."));
    for (TReportNumber number : {kReportPlanbilanz, kReportGuV, kReportKapitalfluss, kReportLiquiditaet,
                                 kReportTilgungsplan, kReportSchuldendienst, kReportZinsplan})
        FinishReport(number);
    m_form->StepBy(10);
    Checkpoint();
}

void TModelRun::AllocateBAB()
{
    m_form->SetMessage(QStringLiteral("Berechne Betriebsabrechnungsbogen (BAB) ..."));
    if (TBABCube* bab = m_registry.Results().BABCube(kReportBAB))
        bab->Allocate(nullptr, m_form.get());
    m_form->StepBy(10);
}

void TModelRun::AllocateCostUnits()
{
    if (m_registry.GetCalcKTWithUmlage() && !Cancelled()) {
        m_form->SetMessage(QStringLiteral("Berechne Strukturkostenumlage auf Kostenträger ..."));
        if (TKTCube* kt = m_registry.Results().KTCube(kReportKostentraeger))
            kt->Allocate(m_registry.Results().BABCube(kReportBAB), m_form.get());
        m_form->StepBy(10);
    }
    Checkpoint();
}

void TModelRun::CalculateLiquidity()
{
    balance::CalculateLiquidity(m_project.LiquiOptions(), m_project, &m_registry.Results(), m_project.TransactionDB());
    m_form->StepBy(10);
}

// The deviation pass (slot 5: in percent, slot 6: as amount): column 3 of
// every period block compares the second variant with the first, in every
// table of the results.
void TModelRun::CalculateDeviations(int slot)
{
    TVari& vari = m_project.Vari();
    m_form->SetVariantName(vari.GetSlotCaption(slot));
    m_form->SetMessage(QStringLiteral("Berechne Abweichungen ..."));
    const int columns = vari.GetColumnsPerPeriod();
    const int periods = m_project.Time().GetPeriodCount();
    for (const TResultEntry& entry : m_registry.Results().Entries()) {
        m_form->StepBy(10);
        if (TKumuFeld* table = entry.result.Table())
            FillDeviationColumns(*table, slot, columns, periods, false, [this] { Pump(m_form.get()); });
        Checkpoint();
    }
}

// The finishing of a report for the variant being calculated; a cancelled
// run leaves before it.
void TModelRun::FinishReport(int number)
{
    Checkpoint();
    TCalcResults* results = &m_registry.Results();
    const TVari& vari = m_project.Vari();
    const int periods = m_project.Time().GetPeriodCount();
    TKumuFeld* table = results->Table(number);
    finance::TVorgabenDB& transactions = m_project.TransactionDB();
    switch (number) {
    case kReportAnlagevermoegen:
        if (table)
            RunningTotals(*table, vari, periods, m_form.get());
        break;
    case kReportPlanbilanz:
        if (table)
            CarryBalance(*table, m_project, results, m_form.get());
        break;
    case kReportLiquiditaet:
        if (table)
            CarryClosingBalance(*table, vari, periods, m_form.get());
        break;
    case kReportBeitraege:
        finance::CalculateTransactions(transactions, finance::TTransactionKind::Contributions, results);
        break;
    case kReportFoerdermittel:
        finance::CalculateTransactions(transactions, finance::TTransactionKind::Subsidies, results);
        break;
    case kReportKredite:
        finance::CalculateTransactions(transactions, finance::TTransactionKind::Loans, results);
        finance::CalculateTransactions(transactions, finance::TTransactionKind::CurrentAccountCredits, results);
        break;
    default: // the steps of the run fill them
        break;
    }
}

// ------------------------------------------------------------ structure costs onto cost units

TRunOutcome TModelRun::CalculateKTWithUmlage()
{
    TCalcResults& results = m_registry.Results();
    TKTCube* kt = results.KTCube(kReportKostentraeger);
    if (!kt || kt->IsAllocated())
        return m_outcome;
    TBABCube* bab = results.BABCube(kReportBAB);

    TVari& vari = m_project.Vari();
    const int variants = std::popcount(unsigned(vari.GetCalcSet() & kCalcSetSlots));
    m_form = m_project.OpenCalcForm(variants * 20 + 10);
    bool variantsBegun = false;
    const bool allocated = Guarded([&] {
        vari.BeginRun();
        variantsBegun = true;
        for (int slot = vari.NextCalcSlot(kRunOverSlot); slot >= 0 && slot < kVariSlotCount;
             slot = vari.NextCalcSlot(slot)) {
            m_form->SetVariantName(vari.GetSlotCaption(slot));
            if (bab) {
                m_form->SetMessage(QStringLiteral("Berechne BAB ..."));
                bab->Allocate(nullptr, m_form.get());
                m_form->StepBy(10);
            }
            m_form->SetMessage(QStringLiteral("Berechne Strukturkostenumlage auf Kostenträger ..."));
            kt->SetAllocated(false);
            kt->Allocate(bab, m_form.get());
            m_form->StepBy(10);
        }
    });
    if (variantsBegun)
        Guarded([&vari] { vari.EndRun(); });
    if (!allocated || m_outcome != TRunOutcome::Done)
        return Finish();

    m_form->SetVariantVisible(false);
    m_form->SetMessage(QStringLiteral("Erzeuge Tabelle ..."));
    if (IReportWindow* window = m_registry.WindowShowing(kt)) {
        QString caption = window->Caption();
        const int at = caption.indexOf(QStringLiteral("ohne"));
        if (at >= 0)
            caption.replace(at, 4, QStringLiteral("inkl."));
        window->SetCaption(caption);
        window->Refresh();
    } else {
        m_registry.ShowTable(kReportKostentraeger);
    }
    return Finish();
}

} // namespace calc
