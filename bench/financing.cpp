// Loans and subsidies in the whole-model run, on generated projects of 100
// monthly periods: one cost centre, one cost unit, and N loans and N
// subsidies in the project's transaction database. The loans mix the kinds
// (annuity, instalment, final repayment), intervals, a grace period for
// every other one, and a fifth paid out before the horizon; every eighth is
// restructured into a follow-up loan of its own amount. The subsidies are
// released at 5 % to 50 % a year, as grant income or earmarked reserve,
// most of them liquidity-effective, half of them with their interest relief
// onto the cost unit.
//
//   BM_FinancingRun/N  CalculateModel with one variant, N = 0, 100, 1000
//       loans and as many subsidies. Each iteration drops every result and
//       runs. Counters: the items (2N), and item-months per second (2N x
//       100 over the time of a run). N = 0 is the run without items: what it
//       takes is the run's own part, the rest of a run with items is theirs.
//
// A loan's schedule runs month by month from its payout to the horizon's
// end, a subsidy's dissolution month by month over its release; neither
// depends on the other items, so the time should grow with the items.
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "finance/foerder.h"
#include "finance/kredit.h"
#include "finance/vorgabendb.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

using finance::Extended;

constexpr int kPeriods = 100;
// January 2002.
constexpr int kFirstMonth = 2002 * 12;

std::int32_t IdOf(const model::TNode* node) { return structure::NodeDataOf(node)->GetId(); }

class TFinancingProject {
public:
    explicit TFinancingProject(int items) : m_items(items)
    {
        m_project = calc::CreateModelObjects(m_folder.path() + QStringLiteral("/work"), kPeriods);
        model::TTime& time = m_project->Time();
        time.SetPeriodType(model::kPeriodMonth);
        time.SetPeriodCount(kPeriods);
        time.SetBeginMonth(kFirstMonth);

        structure::TStrukt& kt = m_project->Strukt(structure::StructureKind::KT);
        model::TNode* unit = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt"));
        structure::TKTInhalt unitContents(*m_project, unit);
        unitContents.SetGroupeId(2);
        unitContents.Commit();
        structure::TStrukt& kst = m_project->Strukt(structure::StructureKind::KST);
        structure::TKSTInhalt centre(*m_project, kst.AddChildNode(kst.Root(), QStringLiteral("Werkstatt")));
        centre.SetArt(structure::kKSTMain);
        centre.Commit();
        m_ontoUnit = {0, -1, finance::kVorgabenUmlageCostUnit, IdOf(unit)};

        AddLoans();
        AddSubsidies();

        m_project->Vari().SetCalcSet(std::uint8_t(1u << m_project->Vari().GetCurrentSlot()));
        m_project->Vari().NormalizeCalcSet();
        Registry().SetCalcKTWithUmlage(false);
        m_project->Watcher().SetNeedsRecalc(false);
        m_project->Watcher().SetDataChanged(false);
    }

    calc::TCalcTable& Registry() { return m_project->CalcTable(); }
    int Items() const { return m_items; }

private:
    finance::TVorgabenDB& Transactions() { return m_project->TransactionDB(); }

    static void SetConditions(finance::TKredit& loan, int n, int payout)
    {
        loan.SetStartMonth(payout);
        loan.SetInterval(n % 4);
        loan.SetAnnualRate(0.02L + 0.005L * (n % 9));
        loan.SetAmount(10000.0L + 250.0L * (n % 41));
        switch (n % 3) {
        case 0: // annuity over 5 to 15 years
            loan.SetLoanType(finance::TKredit::kAnnuity);
            loan.SetTerm(Extended(5 + n % 11) * 12 / loan.MonthsOfInterval());
            break;
        case 1: // instalments of 10 % to 25 % a year
            loan.SetLoanType(finance::TKredit::kInstalment);
            loan.SetRepaymentRate(0.1L + 0.05L * (n % 4));
            break;
        default: // repaid at once
            loan.SetLoanType(finance::TKredit::kInstalment);
            loan.SetRepaymentRate(1);
            break;
        }
        if (n % 2 == 1)
            loan.SetRepaymentBegin(payout + 12 * (1 + n % 3));
        loan.SetPayoutKind(std::uint8_t(n % 5 == 2));
        loan.SetInterestKind(std::uint8_t(n % 7 == 3));
    }

    // The allocation taken as the dialog's edit takes it, with its use counts.
    template <class T>
    void TakeUmlage(T& item)
    {
        typename T::TValue value = item.Values();
        value.umlage = m_ontoUnit;
        item.Watcher().Change([&] { item.StoreValues(value); });
    }

    void AddLoans()
    {
        finance::TVorgabenDB& db = Transactions();
        db.SetKind(finance::TKredit::kKind);
        db.LoadItems();
        for (int n = 0; n < m_items; ++n) {
            std::unique_ptr<finance::TVorgabenObject> item = db.NewItem();
            auto& loan = static_cast<finance::TKredit&>(*item);
            loan.SetName(QStringLiteral("Kredit %1").arg(n + 1));
            loan.SetVariants({true, true, true, true, true});
            // A fifth paid out before the horizon, the rest over its first
            // six years.
            const int payout = n % 5 == 0 ? kFirstMonth - 1 - n % 48 : kFirstMonth + n % 72;
            SetConditions(loan, n, payout);
            if (n % 8 == 4) {
                auto next = std::make_unique<finance::TKredit>(db.Context());
                next->SetName(QStringLiteral("Anschluss %1").arg(n + 1));
                SetConditions(*next, n + 1, payout + 36);
                next->SetAmount(Extended(n % 16 == 4 ? 0 : 8000));
                loan.SetFollowUp(std::move(next));
                loan.SetUmschuldung({payout + 36, Extended(100 + n % 10), true});
            }
            if (n % 4 == 0)
                TakeUmlage(loan);
            db.Items().push_back(std::move(item));
        }
        db.SaveItems();
    }

    void AddSubsidies()
    {
        finance::TVorgabenDB& db = Transactions();
        db.SetKind(finance::TFoerder::kKind);
        db.LoadItems();
        for (int n = 0; n < m_items; ++n) {
            std::unique_ptr<finance::TVorgabenObject> item = db.NewItem();
            auto& subsidy = static_cast<finance::TFoerder&>(*item);
            subsidy.SetName(QStringLiteral("Zuschuss %1").arg(n + 1));
            subsidy.SetVariants({true, true, true, true, true});
            subsidy.SetAmount(5000.0L + 100.0L * (n % 53));
            subsidy.SetStartMonth(n % 6 == 0 ? kFirstMonth - 1 - n % 24 : kFirstMonth + n % 90);
            subsidy.SetReleaseBasis(finance::TFoerder::kAtRate);
            subsidy.SetReleaseRate(0.05L + 0.05L * (n % 10));
            subsidy.SetBalanceTreatment(std::uint8_t(n % 3 == 0 ? finance::TFoerder::kReserve
                                                                : finance::TFoerder::kGrantIncome));
            subsidy.SetLiquidityEffective(n % 5 != 0);
            if (n % 2 == 0)
                TakeUmlage(subsidy);
            db.Items().push_back(std::move(item));
        }
        db.SaveItems();
    }

    QTemporaryDir m_folder;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<calc::TProject> m_project;
    structure::TUmlageInfo m_ontoUnit{0, -1, 0, -1};
    int m_items;
};

// One project at a time: the first one made is the current model, so a new
// size replaces the old one. The last goes at the end of main, before the
// statics of the layers beneath it.
std::unique_ptr<TFinancingProject>& Holder()
{
    static std::unique_ptr<TFinancingProject> project;
    return project;
}

TFinancingProject& Project(int items)
{
    std::unique_ptr<TFinancingProject>& project = Holder();
    if (!project || project->Items() != items) {
        project.reset();
        project = std::make_unique<TFinancingProject>(items);
    }
    return *project;
}

void BM_FinancingRun(benchmark::State& state)
{
    TFinancingProject& project = Project(int(state.range(0)));
    for (auto _ : state) {
        calc::TCalcTable& registry = project.Registry();
        registry.RecalculationRequired();
        if (!registry.CalculateModel()) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    const double items = 2.0 * project.Items();
    state.counters["items"] = items;
    state.counters["item_months_per_s"] =
        benchmark::Counter(items * kPeriods, benchmark::Counter::kIsIterationInvariantRate);
}

const bool g_registered = [] {
    for (int items : {0, 100, 1000})
        benchmark::RegisterBenchmark("BM_FinancingRun", BM_FinancingRun)
            ->Arg(items)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();

} // namespace

// The project goes before the statics of the layers beneath it.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    Holder().reset();
    benchmark::Shutdown();
    return 0;
}
