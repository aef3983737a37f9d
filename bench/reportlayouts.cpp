// The report layouts of a large model: 500 cost centres, 2 000 accounts and
// 300 cost units as generated item lists, ten old-asset groups and five
// existing loans. One pass builds all 17 layouts the way the run does: report
// 0 with its chain (0 to 9 and 16), then 10 to 15. The cubes belong to their
// own classes; here their report objects only take the members, so the pass
// measures the tables and the member lists. Report 6 alone shows how the
// account rows scale, and the results list its lookups.
#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using calc::TLayoutNode;

// A tree of exactly count nodes in pre-order: the root, then groups of
// groupSize leaves each under the root (the last group may be shorter).
std::vector<TLayoutNode> GenerateTree(const char* prefix, int count, int groupSize)
{
    std::vector<TLayoutNode> tree;
    tree.reserve(std::size_t(count));
    tree.push_back(TLayoutNode{10, -1, QString("%1 gesamt").arg(prefix)});
    int group = -1;
    while (int(tree.size()) < count) {
        const int position = int(tree.size());
        if (group < 0 || position - group > groupSize) {
            group = position;
            tree.push_back(TLayoutNode{10 + position, 0, QString("%1 Gruppe %2").arg(prefix).arg(position)});
        } else {
            tree.push_back(TLayoutNode{10 + position, group, QString("%1 %2").arg(prefix).arg(position),
                                       position % 6, 2 + position % 4});
        }
    }
    return tree;
}

calc::TLayoutItemLists GenerateItems()
{
    calc::TLayoutItemLists items;
    items.costCentres = GenerateTree("Kostenstelle", 500, 19);
    items.accounts = GenerateTree("Konto", 2000, 39);
    items.costUnits = GenerateTree("Kostenträger", 300, 24);
    items.manualTangibleAssets = true;
    for (int i = 1; i <= 10; ++i)
        items.oldAssetGroups << QString("Altanlagengruppe %1").arg(i);
    items.bankLiabilities = true;
    for (int i = 1; i <= 5; ++i)
        items.existingLoans << QString("Altdarlehen %1").arg(i);
    return items;
}

// The registry's part: builds a report while it is not marked, keeps the
// tables, and lets the cube reports count their members.
struct BenchRegistry : calc::ILayoutTables {
    explicit BenchRegistry(const calc::ILayoutItems& items)
        : layouts(*this, items)
    {
    }

    calc::TReportLayouts layouts;
    std::array<bool, calc::kReportCount> marked{};
    std::array<std::unique_ptr<calc::TKumuFeld>, calc::kReportCount> tables;
    std::size_t cubeMembers = 0;

    void SetLayoutBuilt(int number, bool flag) override { marked[std::size_t(number)] = flag; }
    void BuildLayout(int number) override
    {
        if (marked[std::size_t(number)])
            return;
        if (number == calc::kReportBAB)
            layouts.BuildBABCube();
        else if (number == calc::kReportKostentraeger)
            layouts.BuildKTCube();
        else
            tables[std::size_t(number)] = layouts.BuildTable(number);
    }
    calc::TBABCube* NewBABCube(const std::vector<calc::TCubeMember>& leaves) override
    {
        cubeMembers += leaves.size();
        return nullptr;
    }
    calc::TKTCube* NewKTCube(const std::vector<calc::TCubeMember>& nodes) override
    {
        cubeMembers += nodes.size();
        return nullptr;
    }
    int Rows() const
    {
        int rows = 0;
        for (const auto& table : tables)
            rows += table ? table->GetCount() : 0;
        return rows;
    }
};

void BM_BuildAllLayouts(benchmark::State& state)
{
    const calc::TLayoutItemLists items = GenerateItems();
    int rows = 0;
    std::size_t members = 0;
    for (auto _ : state) {
        BenchRegistry registry(items);
        registry.BuildLayout(calc::kReportAnlagevermoegen);
        for (int n = 10; n <= 15; ++n)
            registry.BuildLayout(n);
        rows = registry.Rows();
        members = registry.cubeMembers;
        benchmark::DoNotOptimize(registry.tables.data());
    }
    state.counters["rows"] = rows;
    state.counters["cube members"] = double(members);
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_AccountLayout(benchmark::State& state)
{
    calc::TLayoutItemLists items;
    items.accounts = GenerateTree("Konto", int(state.range(0)), 39);
    for (auto _ : state) {
        auto table = calc::MakeReportTable(calc::kReportKostenarten, items);
        benchmark::DoNotOptimize(table.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_FindResultField(benchmark::State& state)
{
    std::array<calc::TKumuFeld, calc::kReportCount> tables;
    calc::TCalcResults list;
    list.Rebuild([&](int n) { return calc::TResultRef(&tables[std::size_t(n)]); });
    for (auto _ : state) {
        for (int n = 0; n <= 18; ++n)
            benchmark::DoNotOptimize(calc::FindResultTable(&list, n));
    }
    state.SetItemsProcessed(state.iterations() * 19);
}

} // namespace

BENCHMARK(BM_BuildAllLayouts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccountLayout)->RangeMultiplier(4)->Range(125, 8000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindResultField);
