#pragma once
// The whole-model run: one run object owns one calculation of a project. It
// computes every standard report for every variant of the calculation set,
// driving the structure, the assets and financing, the opening balance and
// the liquidity options in the fixed order of the pass steps below, each
// handed the registry's results list, into whose tables and cubes they book
// by report and row number; the run then finishes the reports' own tables
// for the variant being calculated. After the variants come the deviation
// columns and the total rows of the reports that are never shown without a
// row.
//
// The report registry asks a run when a report is not calculated
// (TCalcTable::CalculateTable); the run books into the registry's results
// and marks the reports calculated when it is done, and never asks the
// registry to calculate.
//
// A variant pass, in this order:
//   PrepareVariant      rows of the asset and loan reports, the stock, the
//                       variant element of both cubes
//   CalculateStructure  the structure trees (postings, direct costs)
//   PostOpeningBalance  the opening balance
//   AssetsUnderConstruction, ImputedCosts, SubsidiesAndContributions
//                       the asset register and the transaction database
//   NeutralAccounts     the neutral expenses
//   FinishReports       the reports' own finishing (running totals, balance
//                       carry-forward, contributions, subsidies, loans)
//   AllocateBAB, AllocateCostUnits
//                       the allocations of the two cubes
//   CalculateLiquidity  the liquidity options
//
// Outcome. A run ends done, cancelled or failed:
//  - cancelled: the user answered the calculation window's question with
//    "Ja" (the cancel state is the window's progress object, TCalcForm,
//    which the steps are handed); the run leaves at its next checkpoint, and
//    the user sees no message;
//  - failed: a step raised an error; its German message ("Die Berechnung
//    kann nicht ausgeführt werden: ... fehlt.") is the run's message, and
//    the user is shown it (platform::ShowError) after the calculation window
//    has gone;
//  - done: every report of the run is calculated.
// A whole-model run that does not end done leaves every report not
// calculated; any run leaves the variant that was current before current
// again. What a run booked stays in the results until the next run.
//
// A run owns its calculation window while it lasts (the model announces it,
// TPlanModel::OpenCalcForm, so that the user interface shows it).
//
// Only the user-interface thread runs it; it pumps events between steps.

#include "calc/calcform.h"

#include <QString>

namespace calc {

class TCalcTable;
class TProject;

enum class TRunOutcome { Done, Cancelled, Failed };

class TModelRun {
public:
    // A run of the project's report registry; it starts with Calculate or
    // CalculateKTWithUmlage, once.
    explicit TModelRun(TProject& project);
    ~TModelRun();
    TModelRun(const TModelRun&) = delete;
    TModelRun& operator=(const TModelRun&) = delete;

    // CalculateModel: the whole-model run (see above).
    TRunOutcome Calculate();
    // After a run without the structure-cost allocation onto cost units: every
    // variant of the calculation set gets its allocation, each under its own
    // VARI element and with its own parameter values and group weights (the
    // variant is loaded for it); the variant that was current before is
    // current again afterwards. The BAB was allocated by the run in every
    // variant and stays as it is. The window advances 20 per variant and 10
    // at the end. A window that shows the cost-unit cube says so in its
    // caption from then on ("inkl." for the first "ohne") and rebuilds its
    // table from the cube; without one the report is shown. A cancel stops
    // the allocation of the variants still to come, and what was allocated
    // is shown all the same. Nothing to do (no cost-unit cube, or it is
    // allocated) is done at once, without a window. The cost-unit report
    // must be calculated.
    TRunOutcome CalculateKTWithUmlage();

    TRunOutcome Outcome() const { return m_outcome; }
    // The message of a failed run; empty otherwise.
    const QString& Message() const { return m_message; }
    // Whether the user cancelled the calculation; never without a window.
    bool Cancelled() const;

private:
    using TStep = void (TModelRun::*)();

    // The steps of a variant pass, in their order (see above).
    void PrepareVariant();
    void CalculateStructure();
    void PostOpeningBalance();
    void AssetsUnderConstruction();
    void ImputedCosts();
    void SubsidiesAndContributions();
    void NeutralAccounts();
    void FinishReports();
    void AllocateBAB();
    void AllocateCostUnits();
    void CalculateLiquidity();
    static const TStep kPassSteps[];

    void CalculateVariants();
    void CalculateDeviations(int slot);
    void FinishReport(int number);
    // A checkpoint: a cancelled run leaves here.
    void Checkpoint();
    // Runs the work; what it raises becomes the outcome, and false is
    // answered then.
    template <class Work>
    bool Guarded(Work&& work);
    // The first outcome other than done stays the run's.
    void Fail(const QString& message);
    // Sets the outcome of a run that was cancelled without raising, closes
    // the window and shows the message of a failed run.
    TRunOutcome Finish();

    TProject& m_project;
    TCalcTable& m_registry;
    TOwnCalcForm m_form;
    // The cancel state of the window that has gone.
    bool m_cancelled = false;
    int m_slot = -1;
    TRunOutcome m_outcome = TRunOutcome::Done;
    QString m_message;
};

} // namespace calc
