// A structure tree in the project's open and save: a cost-unit tree of n
// nodes (a root with groups of 20 leaves), saved to and loaded from its
// ".STR" member, and every node looked up by id once. Loading runs at three
// sizes up to 50 000 nodes; the fitted growth is printed after them, and
// BM_TreeFromRows shows the loader's tree building alone: the nodes added in
// the table's order, each with its record, then every position read and
// the tree freed.
// BM_LoadRepeated loads one archive over and over, for profiling the load.
//   BM_Save/<n>, BM_Load/<n>, BM_TreeFromRows/<n>, BM_FindNodeById/<n>,
//   BM_LoadRepeated/50000

#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace structure;

namespace {

// The cost-unit tree of a model of its own.
struct Fixture {
    QTemporaryDir folder;
    TPlanModel planModel{folder.path()};
    TStrukt* tree = &planModel.Strukt(StructureKind::KT);

    explicit Fixture(int nodes)
    {
        model::TNode* group = nullptr;
        for (int i = 1; i < nodes; ++i) {
            auto* data = new TNodeData();
            data->SetId(tree->TakeId());
            model::TNode* parent = (i % 21 == 1) ? tree->Root() : group;
            model::TNode* node = tree->Tree().AddNode(parent, QStringLiteral("Knoten %1").arg(i), true, data);
            if (i % 21 == 1)
                group = node;
        }
    }
};

void BM_Save(benchmark::State& state)
{
    Fixture fixture(int(state.range(0)));
    for (auto _ : state)
        fixture.tree->SaveToProject();
}
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state)
{
    Fixture fixture(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        fixture.tree->SaveToProject();
        state.ResumeTiming();
        fixture.tree->LoadFromProject();
    }
    if (fixture.tree->NodeCount() != state.range(0))
        state.SkipWithError("the tree did not come back whole");
    state.SetComplexityN(state.range(0));
    state.counters["nodes"] = double(state.range(0));
}
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(50000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_TreeFromRows(benchmark::State& state)
{
    const int nodes = int(state.range(0));
    std::int64_t positions = 0;
    for (auto _ : state) {
        model::TTree tree;
        std::vector<model::TNode*> made;
        made.reserve(std::size_t(nodes));
        model::TNode* group = nullptr;
        for (int i = 0; i < nodes; ++i) {
            auto* data = new TNodeData();
            data->SetId(10 + i);
            model::TNode* parent = i == 0 ? nullptr : (i % 21 == 1 ? made.front() : group);
            model::TNode* node = tree.AddNode(parent, QStringLiteral("Knoten %1").arg(i), true, data);
            node->SetExpanded(i % 21 == 1);
            if (i % 21 == 1)
                group = node;
            made.push_back(node);
        }
        for (const model::TNode* node : made)
            positions += TStrukt::Position(node);
    }
    benchmark::DoNotOptimize(positions);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TreeFromRows)->Arg(1000)->Arg(10000)->Arg(50000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_FindNodeById(benchmark::State& state)
{
    const int nodes = int(state.range(0));
    Fixture fixture(nodes);
    for (auto _ : state) {
        for (int id = 10; id < 10 + nodes; ++id)
            benchmark::DoNotOptimize(fixture.tree->FindNodeById(id));
    }
}
BENCHMARK(BM_FindNodeById)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The same archive loaded again and again, put back between two loads
// without a save: a profile of this shows the load alone.
void BM_LoadRepeated(benchmark::State& state)
{
    Fixture fixture(int(state.range(0)));
    fixture.tree->SaveToProject();
    const QString archive = fixture.tree->GetArchiveFileName();
    const QString kept = archive + QStringLiteral(".KEEP");
    if (!QFile::copy(archive, kept)) {
        state.SkipWithError("the archive could not be kept");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(archive);
        QFile::copy(kept, archive);
        state.ResumeTiming();
        fixture.tree->LoadFromProject();
    }
}
BENCHMARK(BM_LoadRepeated)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
