// The fixed-asset register in the whole-model run, on generated projects of
// 100 monthly periods: 50 leaf cost centres, each with two asset groups (one
// apportioned onto a cost unit, one by the cost centre's own apportionment),
// and N assets spread evenly over the groups. The assets differ in cost,
// date (a fifth bought before the horizon), useful life (2 to 10 years),
// payment plan (a third in two instalments) and disposal (every seventh
// sold early); one asset under construction has an addition, a transfer and
// a disposal. Nothing else books: the structure has no accounts.
//
//   BM_AssetRun/N  CalculateModel with one variant, N = 0, 1000, 5000
//       assets. Each iteration drops every result and runs. Counters: the
//       assets, the periods, and asset-months per second (N x 100 over the
//       time of a run). N = 0 is the run without assets: what it takes is
//       the run's own part, the rest of a run with N assets is theirs.
//
// The time of the asset steps grows with assets x months of their lives in
// the horizon: the per-asset work (its schedule month by month, its rows in
// reports 0 and 5, its bookings into a handful of cells) does not depend on
// how many other assets there are.
#include "calc/booking.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kPeriods = 100;
constexpr int kCostCentres = 50;
constexpr int kGroupsPerCostCentre = 2;
// January 2002.
constexpr int kFirstMonth = 2002 * 12;

std::int32_t IdOf(const model::TNode* node) { return structure::NodeDataOf(node)->GetId(); }

class TAssetProject {
public:
    explicit TAssetProject(int assets) : m_assets(assets)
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
        std::vector<std::int32_t> costCentres;
        for (int i = 0; i < kCostCentres; ++i) {
            model::TNode* node = kst.AddChildNode(kst.Root(), QStringLiteral("Kostenstelle %1").arg(i + 1));
            structure::TKSTInhalt contents(*m_project, node);
            contents.SetArt(structure::kKSTMain);
            contents.Commit();
            costCentres.push_back(IdOf(node));
        }

        const int groups = kCostCentres * kGroupsPerCostCentre;
        int made = 0;
        for (int g = 0; g < groups; ++g) {
            const int count = (assets * (g + 1)) / groups - (assets * g) / groups;
            const structure::TUmlageInfo umlage =
                g % 2 == 0 ? structure::TUmlageInfo{0, -1, calc::kRestCostUnit, IdOf(unit)}
                           : structure::TUmlageInfo{0, -1, finance::kUmlageUeberKostenstelle, -1};
            AddGroup(costCentres[std::size_t(g / kGroupsPerCostCentre)], umlage, made, count);
            made += count;
        }
        AddAssetUnderConstruction();

        m_project->Vari().SetCalcSet(std::uint8_t(1u << m_project->Vari().GetCurrentSlot()));
        m_project->Vari().NormalizeCalcSet();
        Registry().SetCalcKTWithUmlage(false);
        m_project->Watcher().SetNeedsRecalc(false);
        m_project->Watcher().SetDataChanged(false);
    }

    calc::TCalcTable& Registry() { return m_project->CalcTable(); }
    int Assets() const { return m_assets; }

private:
    // A group of the cost centre with count assets, the n-th of all from
    // first on.
    void AddGroup(std::int32_t kst, const structure::TUmlageInfo& umlage, int first, int count)
    {
        finance::TAbus& abus = m_project->AssetRegister();
        abus.OpenItemQuery();
        abus.LoadGroups(kst, false);
        finance::TAbuGroupe* group = abus.AddGroup(kst, nullptr);
        group->SetName(QStringLiteral("Gruppe %1").arg(first));
        group->SetUmlage(umlage);
        finance::TAbuKST* entry = nullptr;
        for (const auto& loaded : abus.Loaded())
            if (loaded->FindGroup(group->GetID()))
                entry = loaded.get();
        for (int n = first; n < first + count; ++n) {
            finance::TAbuItem* item = abus.NewAsset(*entry, *group);
            item->SetName(QStringLiteral("Anlage %1").arg(n + 1));
            item->SetInvest(1000.0 + 37.0 * (n % 97));
            // A fifth before the horizon, the rest over its first six years.
            const int bought = n % 5 == 0 ? kFirstMonth - 1 - n % 36 : kFirstMonth + n % 72;
            item->SetInvestdatum(bought);
            item->SetInbetriebnahme(bought + n % 3);
            item->SetNutzungsdauer(24 + 12 * (n % 9));
            if (n % 3 == 0) {
                item->SetZahlung(0, 50);
                item->SetZahlung(1, 50);
            }
            if (n % 7 == 0) {
                finance::TAbgang abgang = item->GetAbgang();
                abgang.vorzeitig = true;
                abgang.month = std::uint16_t(bought + 18);
                abgang.erloes = 400;
                item->SetAbgang(abgang);
            }
        }
        abus.SaveChanges();
        abus.FreeGroups();
        abus.CloseItemQuery();
    }

    void AddAssetUnderConstruction()
    {
        finance::TAbus& abus = m_project->AssetRegister();
        namespace db = platform::db;
        {
            db::Table items(abus.Db(), abus.FindWorkFile(finance::kAucTable));
            items.Open();
            items.Append();
            items.FieldByName(QStringLiteral("name")).SetString(QStringLiteral("Neubau"));
            for (int slot = 0; slot < 5; ++slot)
                items.FieldByName(QStringLiteral("vari%1").arg(slot)).SetBoolean(true);
            items.Post();
        }
        db::Table transactions(abus.Db(), abus.FindWorkFile(finance::kAucTransactionTable));
        transactions.Open();
        const struct {
            int month;
            double wert;
            const char* vorgang;
            std::int32_t dest;
        } rows[] = {{kFirstMonth + 3, 50000, "Zugang", -1},
                    {kFirstMonth + 20, 20000, "Umbuchung", abus.GetLastAssetID()},
                    {kFirstMonth + 30, 1000, "Abgang", -1}};
        for (const auto& row : rows) {
            transactions.Append();
            transactions.FieldByName(QStringLiteral("item")).SetInteger(1);
            transactions.FieldByName(QStringLiteral("datum")).SetInteger(row.month);
            transactions.FieldByName(QStringLiteral("wert")).SetFloat(row.wert);
            transactions.FieldByName(QStringLiteral("vorgang")).SetString(QString::fromUtf8(row.vorgang));
            transactions.FieldByName(QStringLiteral("dest_id")).SetInteger(row.dest);
            transactions.Post();
        }
    }

    QTemporaryDir m_folder;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<calc::TProject> m_project;
    int m_assets;
};

// One project at a time: the first one made is the current model, so a new
// size replaces the old one. The last goes at the end of main, before the
// statics of the layers beneath it.
std::unique_ptr<TAssetProject>& Holder()
{
    static std::unique_ptr<TAssetProject> project;
    return project;
}

TAssetProject& Project(int assets)
{
    std::unique_ptr<TAssetProject>& project = Holder();
    if (!project || project->Assets() != assets) {
        project.reset();
        project = std::make_unique<TAssetProject>(assets);
    }
    return *project;
}

void BM_AssetRun(benchmark::State& state)
{
    TAssetProject& project = Project(int(state.range(0)));
    for (auto _ : state) {
        calc::TCalcTable& registry = project.Registry();
        registry.RecalculationRequired();
        if (!registry.CalculateModel()) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    state.counters["assets"] = project.Assets();
    state.counters["periods"] = kPeriods;
    state.counters["asset_months_per_s"] = benchmark::Counter(double(project.Assets()) * kPeriods,
                                                              benchmark::Counter::kIsIterationInvariantRate);
}

const bool g_registered = [] {
    for (int assets : {0, 1000, 5000})
        benchmark::RegisterBenchmark("BM_AssetRun", BM_AssetRun)
            ->Arg(assets)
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
