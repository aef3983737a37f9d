// Booking into the result cubes over 100 periods, as the calculation run
// does: every leaf cost centre books each of its structure accounts into the
// BAB cube, every leaf cost unit each of its direct accounts into the
// cost-unit cube (the leaf and its two ancestors). The cubes stay alive
// across iterations, so after the first round every booking adds into cells
// that exist. The argument is the number of leaves; the larger model's
// cost-unit cube outgrows the store's cache of 50000 cells and books partly
// into its overflow table.
#include "calc/babcube.h"
#include "calc/drilldown.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "model/tree.h"
#include "platform/db/database.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr int kPeriods = 100;
constexpr int kAccounts = 5;

// Cost centres: a root with leaves of every kind. Cost units: a root, groups
// of ten leaves under branch nodes, alternating between groups 2 and 3.
class BenchStructure : public calc::ICubeStructure {
public:
    explicit BenchStructure(int leaves)
    {
        m_time.SetPeriodCount(kPeriods);
        model::TNode* kst = m_costCentres.AddNamedNode(nullptr, "Kostenstellen");
        model::TNode* kt = m_costUnits.AddNamedNode(nullptr, "Kostenträger");
        model::TNode* branch = nullptr;
        for (int i = 0; i < leaves; ++i) {
            model::TNode* centre = m_costCentres.AddNamedNode(kst, QString("KST %1").arg(i));
            m_kinds[centre] = i % 5;
            costCentres.push_back(centre);
            if (i % 10 == 0)
                branch = m_costUnits.AddNamedNode(kt, QString("Gruppe %1").arg(i / 10));
            model::TNode* unit = m_costUnits.AddNamedNode(branch, QString("KT %1").arg(i));
            m_groups[unit] = 2 + i % 2;
            costUnits.push_back(unit);
        }
    }

    int CostCentreOption(const model::TNode&) const override { return 0; }
    calc::TCubeApportionment CostCentreApportionment(const model::TNode&) const override { return {5, 0}; }
    std::optional<calc::TCubeApportionment> StructureAccountItem(const model::TNode&, std::int32_t) const override
    {
        return std::nullopt;
    }
    std::unique_ptr<model::TRealList> CostCentreParamValues(std::int32_t, const model::TNode&) const override
    {
        return nullptr;
    }
    std::vector<const model::TNode*> CostUnitLeaves() const override { return {costUnits.begin(), costUnits.end()}; }
    const model::TTime& Time() const override { return m_time; }
    const calc::TVari& Variants() const override { return variants; }
    calc::TDrillDown& DrillDown() const override { return drillDown; }

private:
    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher};

public:
    calc::TVari variants{QString(), m_watcher, m_time};
    mutable calc::TDrillDown drillDown{m_watcher, m_time};
    const model::TTree& Tree(calc::TCubeTree tree) const override
    {
        return tree == calc::TCubeTree::CostCentres ? m_costCentres : m_costUnits;
    }
    std::int32_t NodeId(const model::TNode& node) const override { return node.GetNumber() + 10; }
    const model::TNode* FindNodeById(calc::TCubeTree tree, std::int32_t id) const override
    {
        return Tree(tree).FindNode(id - 10);
    }
    int CostCentreKind(const model::TNode& node) const override
    {
        const auto it = m_kinds.find(&node);
        return it == m_kinds.end() ? 0 : it->second;
    }
    std::int32_t CostUnitGroup(const model::TNode& node) const override
    {
        const auto it = m_groups.find(&node);
        return it == m_groups.end() ? 2 : it->second;
    }
    std::vector<std::int32_t> GroupIds() const override { return {2, 3}; }
    QString GroupName(std::int32_t group) const override { return QString("Gruppe %1").arg(group); }
    bool GroupHasDistributionParameter(std::int32_t) const override { return false; }
    calc::TCubeAccount Account(int kind, int position) const override
    {
        if (position < 0 || position >= kAccounts)
            return {};
        return {true, true, position % 2 == 1, 1 + position % 2, QString("Konto %1/%2").arg(kind).arg(position)};
    }
    std::optional<std::pair<int, int>> FindAccount(std::int32_t) const override { return std::nullopt; }
    std::unique_ptr<model::TRealList> CostUnitParamValues(std::int32_t, const model::TNode&) const override
    {
        return nullptr;
    }

    platform::db::Database& TvrBase() const override { return base; }

    std::vector<model::TNode*> costCentres;
    std::vector<model::TNode*> costUnits;
    mutable platform::db::Database base{platform::db::Durability::Scratch};

private:
    model::TTree m_costCentres;
    model::TTree m_costUnits;
    std::map<const model::TNode*, int> m_kinds;
    std::map<const model::TNode*, std::int32_t> m_groups;
};

// The working folder and the structure with its horizon of 100 periods, for
// the length of one benchmark.
struct Setup {
    explicit Setup(int leaves) : structure(leaves)
    {
        structure.base.SetPath(folder.path());
        for (int p = 0; p < kPeriods; ++p)
            series.SetItem(p, 1000.0 + p);
    }

    QTemporaryDir folder;
    BenchStructure structure;
    model::TRealList series{kPeriods};
};

void BM_BABBooking(benchmark::State& state)
{
    Setup setup(int(state.range(0)));
    calc::TBABCube cube(setup.structure);
    for (model::TNode* node : setup.structure.costCentres)
        cube.AddCostCentreElement(node);
    for (int account = 0; account < kAccounts; ++account)
        cube.AddAccountElement(nullptr, calc::kAccountStructure, account);
    std::int64_t bookings = 0;
    for (auto _ : state) {
        for (model::TNode* node : setup.structure.costCentres) {
            for (int account = 0; account < kAccounts; ++account) {
                cube.Book(node, 0, &setup.series, account % 2 ? 0 : calc::kBookAllocated, calc::kAccountStructure,
                          account);
                ++bookings;
            }
        }
    }
    state.SetItemsProcessed(bookings);
    state.counters["cells"] = cube.Store().Cache().Count();
}

void BM_KTBooking(benchmark::State& state)
{
    Setup setup(int(state.range(0)));
    calc::TKTCube cube(setup.structure);
    cube.AddCostUnitElement(setup.structure.Tree(calc::TCubeTree::CostUnits).GetFirst());
    for (model::TNode* node : setup.structure.costUnits)
        cube.AddCostUnitElement(node);
    for (int account = 0; account < kAccounts; ++account)
        cube.AddAccountElement(nullptr, calc::kAccountDirect, account);
    std::int64_t bookings = 0;
    for (auto _ : state) {
        for (model::TNode* node : setup.structure.costUnits) {
            for (int account = 0; account < kAccounts; ++account) {
                cube.Book(node, setup.structure.CostUnitGroup(*node), &setup.series, 0, calc::kAccountDirect,
                          account);
                ++bookings;
            }
        }
    }
    state.SetItemsProcessed(bookings);
    state.counters["cells"] = cube.Store().Cache().Count();
    state.counters["table"] = cube.Store().HasTable() ? 1 : 0;
}

} // namespace

BENCHMARK(BM_BABBooking)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KTBooking)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);
