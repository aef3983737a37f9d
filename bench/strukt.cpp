// A structure tree in the project's open and save: a cost-unit tree of n
// nodes (a root with groups of 20 leaves), saved to and loaded from its
// ".STR" member, and every node looked up by id once.
//   BM_Save/<n>, BM_Load/<n>, BM_FindNodeById/<n>

#include "structure/planmodel.h"
#include "structure/strukt.h"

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
}
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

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
