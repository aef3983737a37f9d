// The cell store under the load of a large cube: 100 000 cells over three
// dimensions (100 cost centres x 100 accounts x 10 properties), each a
// series of 10 periods (62-byte cells).
//   BM_Set/<capacity>, BM_Get/<capacity>: every cell written or read once;
//     capacity 100 000 keeps all cells cached, 10 000 sends 90 % of them into
//     the overflow table.
//   BM_Save, BM_Load: the ".ALE" archive of the cube with overflow; after
//     loading, every cell is checked against what was written.

#include "model/alea.h"
#include "model/aleaobject.h"
#include "platform/db/database.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace model;
namespace db = platform::db;

namespace {

constexpr int kCells = 100000;
constexpr int kPeriods = 10;

// Node ids as the trees give them (10 and up), in a scattered order.
TCoordinate CoordinateOf(int i)
{
    const int n = static_cast<int>((static_cast<long long>(i) * 7919) % kCells);
    return {10 + n / 1000, 10 + (n / 10) % 100, 10 + n % 10};
}

std::unique_ptr<TAleaRealList> CellOf(int i)
{
    auto cell = std::make_unique<TAleaRealList>(TRealList(kPeriods));
    for (int p = 0; p < kPeriods; ++p)
        cell->SetItem(p, i + p * 0.25 + 1);
    return cell;
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TAlea> cube;

    explicit Fixture(int capacity)
    {
        db::TvrBase().SetPath(dir.path());
        cube = MakeCube(capacity);
    }
    ~Fixture()
    {
        cube.reset();
        db::TvrBase().SetPath(QString());
    }

    std::unique_ptr<TAlea> MakeCube(int capacity) const
    {
        auto c = std::make_unique<TAlea>(TAleaSetup{
            .tableName = "BENCH.DB",
            .folder = dir.path(),
            .dimensionNames = {"KST", "KA", "PROP"},
            .objectClass = std::make_unique<TAleaRealList>(TRealList(kPeriods)),
            .defaultValue = std::make_unique<TAleaRealList>(TRealList(kPeriods)),
            .capacity = capacity,
        });
        for (int i = 0; i < 100; ++i) {
            c->AddElement(c->NewElement("KST", 10 + i, QString()));
            c->AddElement(c->NewElement("KA", 10 + i, QString()));
        }
        for (int i = 0; i < 10; ++i)
            c->AddElement(c->NewElement("PROP", 10 + i, QString()));
        return c;
    }

    void Fill()
    {
        db::Transaction transaction(db::TvrBase());
        for (int i = 0; i < kCells; ++i)
            cube->SetObject(CoordinateOf(i), CellOf(i).get());
        transaction.Commit();
    }
};

void BM_Set(benchmark::State& state)
{
    const int capacity = int(state.range(0));
    std::vector<TCoordinate> coordinates;
    std::vector<std::unique_ptr<TAleaRealList>> cells;
    for (int i = 0; i < kCells; ++i) {
        coordinates.push_back(CoordinateOf(i));
        cells.push_back(CellOf(i));
    }
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f(capacity);
        state.ResumeTiming();
        db::Transaction transaction(db::TvrBase());
        for (int i = 0; i < kCells; ++i)
            f.cube->SetObject(coordinates[std::size_t(i)], cells[std::size_t(i)].get());
        transaction.Commit();
        state.PauseTiming();
        f.cube.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_Set)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Get(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    f.Fill();
    std::vector<TCoordinate> coordinates;
    for (int i = 0; i < kCells; ++i)
        coordinates.push_back(CoordinateOf((i * 31) % kCells));
    for (auto _ : state) {
        double sum = 0;
        for (const TCoordinate& c : coordinates) {
            TAleaObjectRef object(f.cube->GetObject(c, true));
            sum += double(static_cast<TAleaRealList&>(*object).GetItem(0));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_Get)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state)
{
    Fixture f(10000);
    f.Fill();
    for (auto _ : state)
        f.cube->SaveToArchive(false);
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state)
{
    Fixture f(10000);
    f.Fill();
    f.cube->SaveToArchive(false);
    for (auto _ : state) {
        f.cube->LoadFromArchive(false);
        benchmark::DoNotOptimize(f.cube->Cache().Count());
    }
    state.SetItemsProcessed(state.iterations() * kCells);
    // The loaded cube answers every cell as it was written.
    for (int i = 0; i < kCells; ++i) {
        TAleaObjectRef object(f.cube->GetObject(CoordinateOf(i), false));
        if (!object || !object->Equals(CellOf(i).get())) {
            state.SkipWithError("a loaded cell differs");
            return;
        }
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

} // namespace
