// The whole-model run: one run computes every standard report for every
// variant of the calculation set. It drives the structure, the assets and
// financing, the opening balance and the liquidity options in a fixed order,
// handing each the results list, into whose tables and cubes they book by
// report and row number; the calculation callbacks of the reports finish
// their own table for the variant being calculated. After the variants come
// the deviation columns and the total rows of the reports that are never
// shown without a row.
//
// A run owns its calculation window while it lasts (the model announces it,
// so that the user interface shows it); the window's cancel sets
// CalcCancelled, and the run leaves at its next checkpoint through
// ECalcException. Every error that reaches the run ends it the same way: the
// run answers false, the variant that was current before is current again,
// and the user sees no message.

#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/run/reportwindows.h"

#include "balance/runsteps.h"
#include "calc/babcube.h"
#include "calc/calcform.h"
#include "calc/deviation.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/abus.h"
#include "finance/runsteps.h"
#include "finance/vorgabendb.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "platform/uiservices.h"
#include "structure/globalparams.h"
#include "structure/kalist.h"
#include "structure/planmodel.h"
#include "structure/stock.h"
#include "structure/strukt.h"
#include "structure/tabinhalt.h"

#include <array>
#include <bit>
#include <initializer_list>
#include <optional>

namespace calc {

namespace {

// The structure calculation of a pass: postings into the results, one step
// per node in the window, the direct costs distributed onto cost centres.
constexpr int kStructureFlags = structure::kCalcDistributeDirectCosts | structure::kCalcShowNodes;
static_assert(kStructureFlags == 9);

// A checkpoint of the run: a cancelled run leaves here.
void Checkpoint()
{
    if (CalcCancelled())
        throw ECalcException(QString());
}

void Pump()
{
    platform::Ui().ProcessEvents();
}

// What a run needs at hand in every step. The asset register and the
// transaction database are the project's; a bare model (without them) runs
// without the asset and financing steps.
struct TRun {
    TCalcTable& table;
    structure::TPlanModel& model;
    TCalcForm& form;
    finance::TAbus* assets;
    finance::TVorgabenDB* transactions;

    TCalcResults* Results() { return &table.Results(); }
};

// SetBilanzTableRows: the counters of the last used rows of the asset and
// loan reports, from the opening balance, and the rows of the opening
// balance's own old-asset groups and loans. The old-asset groups follow
// "Altanlagen aus Anfangsbilanz" in report 0, which the rows of the assets
// under construction (added under row 2 in the passes before) move on.
void SetBilanzTableRows(structure::TPlanModel& model, finance::TAbus* assets, finance::TVorgabenDB* transactions)
{
    TLayoutItemLists items;
    balance::FillOpeningBalanceItems(model, items);
    const TBilanzTableRows rows = BilanzTableRows(items);
    if (assets)
        finance::SetAVTableRows(*assets, rows.assetRow0, rows.assetRow5);
    if (transactions)
        finance::SetKreditTableRow(*transactions, rows.loanRow);
    const int aucRows = assets ? assets->AucRowCount() : 0;
    const int firstOldAssetRow =
        items.manualTangibleAssets ? rows.assetRow0 - int(items.oldAssetGroups.size()) + 1 + aucRows : 0;
    const int firstLoanRow = items.bankLiabilities ? rows.loanRow - int(items.existingLoans.size()) + 1 : 0;
    balance::SetOpeningBalanceRows(model, firstOldAssetRow, firstLoanRow);
}

// One pass of the run for the variant in slot (loaded and current).
void CalculateVariantPass(TRun& run, int slot)
{
    TCalcTable& table = run.table;
    structure::TPlanModel& model = run.model;
    TCalcForm& form = run.form;
    TCalcResults* results = run.Results();
    TVari& vari = model.Vari();

    SetBilanzTableRows(model, run.assets, run.transactions);
    model.RHBList().PrepareCalculation();

    const QString caption = vari.GetSlotCaption(slot);
    form.SetVariantName(caption);
    form.SetMessage(QStringLiteral("Bereite Berechnung vor ..."));
    model.DrillDown().BeginVariant(vari.GetCurrentSlot());
    TBABCube* bab = results->BABCube(kReportBAB);
    TKTCube* kt = results->KTCube(kReportKostentraeger);
    for (TBAB_KT* cube : std::initializer_list<TBAB_KT*>{bab, kt}) {
        if (!cube)
            continue;
        cube->AddVariantElement(vari.GetCurrentSlot(), caption);
        cube->SetAllocated(false);
    }
    form.StepBy(10);
    Checkpoint();

    structure::CalculateStructures(model, &form, results, kStructureFlags);
    form.StepBy(10);
    Checkpoint();

    form.SetMessage(QStringLiteral("Berechne Anfangsbilanz..."));
    Checkpoint();
    balance::PostOpeningBalance(model, results);
    form.StepBy(10);
    Checkpoint();

    form.SetMessage(QStringLiteral("Berechne Anlagen im Bau ..."));
    if (run.assets)
        finance::CalculateAnlagenImBau(*run.assets, results);
    form.StepBy(10);
    Checkpoint();

    form.SetMessage(QStringLiteral("Verteile kalkulatorische Kosten..."));
    if (run.assets)
        finance::DistributeGroupCalcList(*run.assets, results);
    form.StepBy(10);
    Checkpoint();

    form.SetMessage(QStringLiteral("Berechne Beiträge und Fördermittel..."));
    if (run.transactions)
        finance::CalculateFMBE(*run.transactions, results);
    form.StepBy(10);
    Checkpoint();

    form.SetMessage(QStringLiteral("Berechne neutrale Aufwendungen ..."));
    model.Accounts().BookNeutralAccounts(results);
    Checkpoint();
    form.StepBy(10);

    // The reports' own finishing runs through their calculation callbacks;
    // the BAB counts as calculated from here on, so that those callbacks
    // never start a second run.
    form.SetMessage(QStringLiteral("Berechne Tabellen ..."));
    if (!CalcCancelled())
        table.SetCalculated(kReportBAB, true);
    for (int number : {0, 2, 10, 3, 11, 4, 5, 6, 7, 12, 8, 9, 14, 13, 15})
        table.SetCalculated(number, false);
    Checkpoint();
    for (int number : {0, 2, 10, 11, 5}) {
        table.CalculateTable(number);
        Checkpoint();
    }
    table.CalculateTable(kReportKostenarten);
    form.SetMessage(QStringLiteral("Berechne Kredite ..."));
    Checkpoint();
    table.CalculateTable(kReportKredite);
    form.SetMessage(QStringLiteral("Berechne Tabellen ..."));
    Checkpoint();
    for (int number : {3, 4, 7, 9, 14, 13}) {
        table.CalculateTable(number);
        Checkpoint();
    }
    table.CalculateTable(kReportZinsplan);
    form.StepBy(10);
    Checkpoint();

    form.SetMessage(QStringLiteral("Berechne Betriebsabrechnungsbogen (BAB) ..."));
    if (bab)
        bab->Allocate(nullptr);
    form.StepBy(10);

    if (table.GetCalcKTWithUmlage() && !CalcCancelled()) {
        form.SetMessage(QStringLiteral("Berechne Strukturkostenumlage auf Kostenträger ..."));
        if (kt)
            kt->Allocate(bab);
        form.StepBy(10);
    }

    table.SetCalculated(kReportKostentraeger, true);
    Checkpoint();

    balance::CalculateLiquidity(model, results, run.transactions);
    form.StepBy(10);
}

// The deviation pass (slot 5: in percent, slot 6: as amount): column 3 of
// every period block compares the second variant with the first, in every
// table of the results.
void CalculateDeviations(TRun& run, int slot)
{
    TVari& vari = run.model.Vari();
    run.form.SetVariantName(vari.GetSlotCaption(slot));
    run.form.SetMessage(QStringLiteral("Berechne Abweichungen ..."));
    const int columns = vari.GetColumnsPerPeriod();
    const int periods = run.model.Time().GetPeriodCount();
    for (const TResultEntry& entry : run.Results()->Entries()) {
        run.form.StepBy(10);
        if (TKumuFeld* table = entry.result.Table())
            FillDeviationColumns(*table, slot, columns, periods, false, Pump);
        Checkpoint();
    }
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
void RunningTotals(TKumuFeld& table, const TVari& vari, int periods)
{
    for (int row = 1; row <= table.GetRowCount(); ++row) {
        Pump();
        for (int period = 2; period <= periods; ++period) {
            Pump();
            table.AddValue(row, vari.GetColumn(period), table.GetValue(row, vari.GetColumn(period - 1)));
        }
    }
}

// Report 9: the closing balance of a period (the last row) is the opening
// balance (row 1) of the next and enters its closing balance. The last
// period has no next column.
void CarryClosingBalance(TKumuFeld& table, const TVari& vari, int periods)
{
    const int last = table.GetRowCount();
    if (last < 1)
        return;
    for (int period = 1; period <= periods; ++period) {
        Pump();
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
void CarryBalance(TKumuFeld& table, structure::TPlanModel& model, TCalcResults* results)
{
    const TVari& vari = model.Vari();
    const int periods = model.Time().GetPeriodCount();
    Extended carry = balance::GetGewinnvortrag(model) + balance::GetJahresueberschuss(model)
                     + balance::GetAktivaSum(model) - balance::GetPassivaSum(model);
    for (int period = 1; period <= periods; ++period) {
        Pump();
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
    balance::CalcUVZinsen(model, results);
}

// The finishing of a report for the variant being calculated.
void FinishReport(int number, structure::TPlanModel& model, TCalcResults* results)
{
    const TVari& vari = model.Vari();
    const int periods = model.Time().GetPeriodCount();
    TKumuFeld* table = results->Table(number);
    auto* project = dynamic_cast<TProject*>(&model);
    finance::TVorgabenDB* transactions = project ? &project->TransactionDB() : nullptr;
    switch (number) {
    case kReportAnlagevermoegen:
        if (table)
            RunningTotals(*table, vari, periods);
        break;
    case kReportPlanbilanz:
        if (table)
            CarryBalance(*table, model, results);
        break;
    case kReportLiquiditaet:
        if (table)
            CarryClosingBalance(*table, vari, periods);
        break;
    case kReportBeitraege:
        if (transactions)
            finance::CalculateTransactions(*transactions, finance::TTransactionKind::Contributions, results);
        break;
    case kReportFoerdermittel:
        if (transactions)
            finance::CalculateTransactions(*transactions, finance::TTransactionKind::Subsidies, results);
        break;
    case kReportKredite:
        if (transactions) {
            finance::CalculateTransactions(*transactions, finance::TTransactionKind::Loans, results);
            finance::CalculateTransactions(*transactions, finance::TTransactionKind::CurrentAccountCredits, results);
        }
        break;
    default: // the steps of the run fill them
        break;
    }
}

// The variant loop of a calculation: BeginRun, and EndRun (the variant that
// was current before is loaded again) by End or, after an error, when the
// loop goes; an error of that EndRun counts as a cancel.
class TVariantLoop {
public:
    explicit TVariantLoop(TVari& vari) : m_vari(vari) { m_vari.BeginRun(); }
    ~TVariantLoop()
    {
        if (m_ended)
            return;
        try {
            m_vari.EndRun();
        } catch (...) {
            SetCalcCancelled(true);
        }
    }
    TVariantLoop(const TVariantLoop&) = delete;
    TVariantLoop& operator=(const TVariantLoop&) = delete;
    void End()
    {
        m_ended = true;
        m_vari.EndRun();
    }

private:
    TVari& m_vari;
    bool m_ended = false;
};

} // namespace

bool TCalcTable::CalculateModel()
{
    // A run never starts inside another.
    if (CalcCancelled() || m_runInProgress)
        return false;
    try {
        RebuildResultList(true);
    } catch (...) {
        SetCalcCancelled(true);
        return false;
    }

    TDrillDown& drillDown = m_model.DrillDown();
    TVari& vari = m_model.Vari();
    TOwnCalcForm form = m_model.OpenCalcForm(RunMaximum(m_model, m_results));
    auto* project = dynamic_cast<TProject*>(&m_model);
    TRun run{*this, m_model, *form, project ? &project->AssetRegister() : nullptr,
             project ? &project->TransactionDB() : nullptr};

    bool variantsBegun = false;
    std::optional<finance::TAssetTables> assetTables;
    try {
        assetTables.emplace(run.assets);
        drillDown.SetCollecting(true);
        drillDown.Clear();
        m_runInProgress = 1;
        vari.BeginRun();
        variantsBegun = true;
        int slot = vari.NextCalcSlot(kRunOverSlot);
        while (!CalcCancelled() && slot >= 0 && slot < kVariSlotCount) {
            CalculateVariantPass(run, slot);
            slot = vari.NextCalcSlot(slot);
        }
        if (!CalcCancelled() && (slot == kDeviationPercentSlot || slot == kDeviationAmountSlot))
            CalculateDeviations(run, slot);
        Checkpoint();
        form->SetVariantVisible(false);
        form->ShowStep(QStringLiteral("Erzeuge Tabellen ..."), 10);
    } catch (...) {
        SetCalcCancelled(true);
    }

    if (!CalcCancelled()) {
        try {
            for (int number : {0, 10, 11, 5, 14, 15})
                EnsureGesamtRow(m_results.Table(number), m_model.CurrencyUnit());
        } catch (...) {
            SetCalcCancelled(true);
        }
    }

    assetTables.reset();
    drillDown.SetCollecting(false);
    if (variantsBegun) {
        try {
            vari.EndRun();
        } catch (...) {
            SetCalcCancelled(true);
        }
    }
    m_runInProgress = 0;
    form.reset();
    return !CalcCancelled();
}

bool TCalcTable::CalculateReport(int number)
{
    if (number == kReportInvestitionsplan || number == kReportKostentraeger) {
        SetCalculated(number, true);
        CalculateTable(kReportBAB);
        SetCalculated(number, !CalcCancelled());
        return !CalcCancelled();
    }
    if (!m_runInProgress) {
        CalculateTable(kReportBAB);
    } else if (!CalcCancelled()) {
        SetCalculated(number, true);
        // An error of the finishing ends the run like a cancel; the run
        // leaves at its checkpoint after this report.
        try {
            FinishReport(number, m_model, &m_results);
        } catch (...) {
            SetCalcCancelled(true);
        }
    }
    SetCalculated(number, !CalcCancelled());
    return !CalcCancelled();
}

// After a run without the structure-cost allocation onto cost units: every
// variant of the calculation set gets its allocation, each under its own
// VARI element and with its own parameter values and group weights (the
// variant is loaded for it); the variant that was current before is current
// again afterwards. The BAB was allocated by the run in every variant and
// stays as it is. The window advances 20 per variant and 10 at the end.
//
// A window that shows the cost-unit cube says so in its caption from then on
// ("inkl." for the first "ohne") and rebuilds its table from the cube.
bool TCalcTable::CalculateKTWithUmlage()
{
    CalculateTable(kReportKostentraeger);
    if (!IsCalculated(kReportKostentraeger))
        return false;
    TKTCube* kt = m_results.KTCube(kReportKostentraeger);
    if (!kt || kt->IsAllocated())
        return false;
    TBABCube* bab = m_results.BABCube(kReportBAB);

    TVari& vari = m_model.Vari();
    const int variants = std::popcount(unsigned(vari.GetCalcSet() & kCalcSetSlots));
    TOwnCalcForm form = m_model.OpenCalcForm(variants * 20 + 10);
    try {
        TVariantLoop loop(vari);
        for (int slot = vari.NextCalcSlot(kRunOverSlot); slot >= 0 && slot < kVariSlotCount;
             slot = vari.NextCalcSlot(slot)) {
            form->SetVariantName(vari.GetSlotCaption(slot));
            if (bab) {
                form->SetMessage(QStringLiteral("Berechne BAB ..."));
                bab->Allocate(nullptr);
                form->StepBy(10);
            }
            form->SetMessage(QStringLiteral("Berechne Strukturkostenumlage auf Kostenträger ..."));
            kt->SetAllocated(false);
            kt->Allocate(bab);
            form->StepBy(10);
        }
        loop.End();
    } catch (...) {
        SetCalcCancelled(true);
        return false;
    }

    form->SetVariantVisible(false);
    form->SetMessage(QStringLiteral("Erzeuge Tabelle ..."));
    if (IReportWindow* window = WindowShowing(kt)) {
        QString caption = window->Caption();
        const int at = caption.indexOf(QStringLiteral("ohne"));
        if (at >= 0)
            caption.replace(at, 4, QStringLiteral("inkl."));
        window->SetCaption(caption);
        window->Refresh();
    } else {
        ShowTable(kReportKostentraeger);
    }
    form.reset();
    return true;
}

} // namespace calc
