// The cell store under load. Cells are series of 10 periods (62-byte stream
// forms) over three dimensions of node ids (10 and up), written and read in a
// scattered order.
//   BM_Set/<cells>/<capacity>: every cell written once into an empty cube.
//     Counters: the memory the cube holds per cell once it is full, as the
//     counting allocator below sees it plus the tables mapped from the
//     system (bytes_per_cell, with each block's allocator overhead;
//     allocs_per_cell, blocks still live), measured on an all-cached cube
//     only.
//   BM_Get/<cells>/<capacity>: every cell read once (and released).
//   BM_Remove/<cells>/<capacity>: every cell set back to the default.
//   The capacities: all cells cached; half of them cached (the cube at twice
//   its capacity, the case of a full cache); a tenth of them cached.
//   BM_Save, BM_Load: the ".ALE" archive of a cube with overflow; after
//     loading, every cell is checked against what was written. BM_Save also
//     saves cubes of 1 to 10 million cells, all cached.

#include "model/alea.h"
#include "model/aleaobject.h"
#include "platform/db/database.h"
#include "platform/largepages.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <new>

// ------------------------------------------------------- counting allocator
// Every C++ allocation of the process goes through these; a block counts
// with the size the allocator gave it plus its 8-byte header.

namespace {
long long g_liveBytes = 0;
long long g_liveBlocks = 0;

void* Counted(void* block)
{
    if (!block)
        throw std::bad_alloc();
    g_liveBytes += static_cast<long long>(malloc_usable_size(block) + sizeof(std::size_t));
    ++g_liveBlocks;
    return block;
}

void Uncounted(void* block) noexcept
{
    if (!block)
        return;
    g_liveBytes -= static_cast<long long>(malloc_usable_size(block) + sizeof(std::size_t));
    --g_liveBlocks;
    std::free(block);
}

void* AlignedCounted(std::size_t size, std::align_val_t align)
{
    void* block = nullptr;
    if (posix_memalign(&block, std::max(sizeof(void*), static_cast<std::size_t>(align)), size ? size : 1) != 0)
        block = nullptr;
    return Counted(block);
}
} // namespace

void* operator new(std::size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new[](std::size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    void* block = std::malloc(size ? size : 1);
    if (block) {
        g_liveBytes += static_cast<long long>(malloc_usable_size(block) + sizeof(std::size_t));
        ++g_liveBlocks;
    }
    return block;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) { return AlignedCounted(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AlignedCounted(size, align); }
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { Uncounted(block); }
void operator delete(void* block, std::align_val_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Uncounted(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Uncounted(block); }

using namespace model;
namespace db = platform::db;

namespace {

constexpr int kPeriods = 10;
constexpr int kDistinctCells = 4096;

// The coordinates of n cells over 100 x 100 x (n / 10000) elements, flat,
// in a scattered order (7919 is prime to every n used here).
std::vector<std::int32_t> Coordinates(int n, int stride = 7919)
{
    std::vector<std::int32_t> ids;
    ids.reserve(std::size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
        const int c = static_cast<int>((static_cast<long long>(i) * stride) % n);
        ids.push_back(10 + c / 10000);
        ids.push_back(10 + (c / 100) % 100);
        ids.push_back(10 + c % 100);
    }
    return ids;
}

TCoordinateView At(const std::vector<std::int32_t>& ids, int i) { return {ids.data() + 3 * i, 3}; }

std::unique_ptr<TAleaRealList> CellOf(int i)
{
    auto cell = std::make_unique<TAleaRealList>(TRealList(kPeriods));
    for (int p = 0; p < kPeriods; ++p)
        cell->SetItem(p, i + p * 0.25 + 1);
    return cell;
}

// Cell values repeat after kDistinctCells; the cube stores copies anyway.
const std::vector<std::unique_ptr<TAleaRealList>>& Cells()
{
    static const auto cells = [] {
        std::vector<std::unique_ptr<TAleaRealList>> all;
        for (int i = 0; i < kDistinctCells; ++i)
            all.push_back(CellOf(i));
        return all;
    }();
    return cells;
}
const TAleaRealList* CellFor(int i) { return Cells()[std::size_t(i % kDistinctCells)].get(); }

struct Fixture {
    QTemporaryDir dir;
    // The working folder's alias, as a model keeps it: it goes after the cube.
    mutable db::Database base{db::Durability::Scratch};
    std::unique_ptr<TAlea> cube;

    Fixture(int cells, int capacity)
    {
        base.SetPath(dir.path());
        cube = MakeCube(cells, capacity);
    }

    std::unique_ptr<TAlea> MakeCube(int cells, int capacity) const
    {
        auto c = std::make_unique<TAlea>(TAleaSetup{
            .base = &base,
            .tableName = "BENCH.DB",
            .folder = dir.path(),
            .dimensionNames = {"KST", "KA", "PROP"},
            .objectClass = std::make_unique<TAleaRealList>(TRealList(kPeriods)),
            .defaultValue = std::make_unique<TAleaRealList>(TRealList(kPeriods)),
            .capacity = capacity,
        });
        for (int i = 0; i < std::max(1, cells / 10000); ++i)
            c->AddElement(c->NewElement("KST", 10 + i, QString()));
        for (int i = 0; i < 100; ++i) {
            c->AddElement(c->NewElement("KA", 10 + i, QString()));
            c->AddElement(c->NewElement("PROP", 10 + i, QString()));
        }
        return c;
    }

    void Fill(const std::vector<std::int32_t>& ids)
    {
        db::Transaction transaction(base);
        for (int i = 0; i < int(ids.size() / 3); ++i)
            cube->SetObject(At(ids, i), CellFor(i));
        transaction.Commit();
    }
};

void BM_Set(benchmark::State& state)
{
    const int cells = int(state.range(0));
    const int capacity = int(state.range(1));
    const std::vector<std::int32_t> ids = Coordinates(cells);
    Cells();
    long long bytes = 0;
    long long blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f(cells, capacity);
        const long long bytesBefore = g_liveBytes + platform::MappedBytes();
        const long long blocksBefore = g_liveBlocks;
        state.ResumeTiming();
        db::Transaction transaction(f.base);
        for (int i = 0; i < cells; ++i)
            f.cube->SetObject(At(ids, i), CellFor(i));
        transaction.Commit();
        state.PauseTiming();
        bytes = g_liveBytes + platform::MappedBytes() - bytesBefore;
        blocks = g_liveBlocks - blocksBefore;
        f.cube.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * cells);
    if (capacity >= cells) {
        state.counters["bytes_per_cell"] = double(bytes) / cells;
        state.counters["allocs_per_cell"] = double(blocks) / cells;
    }
}

void BM_Get(benchmark::State& state)
{
    const int cells = int(state.range(0));
    Fixture f(cells, int(state.range(1)));
    f.Fill(Coordinates(cells));
    const std::vector<std::int32_t> ids = Coordinates(cells, 31);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < cells; ++i) {
            TAleaObjectRef object(f.cube->GetObject(At(ids, i), true));
            sum += double(static_cast<TAleaRealList&>(*object).GetItem(0));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * cells);
}

void BM_Remove(benchmark::State& state)
{
    const int cells = int(state.range(0));
    const int capacity = int(state.range(1));
    const std::vector<std::int32_t> ids = Coordinates(cells);
    const std::vector<std::int32_t> order = Coordinates(cells, 31);
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f(cells, capacity);
        f.Fill(ids);
        state.ResumeTiming();
        db::Transaction transaction(f.base);
        for (int i = 0; i < cells; ++i)
            f.cube->SetObject(At(order, i), nullptr);
        transaction.Commit();
        state.PauseTiming();
        if (f.cube->Cache().Count() != 0 || f.cube->HasTable())
            state.SkipWithError("cells left behind");
        f.cube.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * cells);
}

void CubeSizes(benchmark::internal::Benchmark* b)
{
    b->Args({100000, 100000})->Args({1000000, 1000000})->Args({20000, 10000})->Args({100000, 10000});
}
BENCHMARK(BM_Set)->Apply(CubeSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Get)->Apply(CubeSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remove)->Args({100000, 100000})->Args({20000, 10000})->Unit(benchmark::kMillisecond);

constexpr int kArchiveCells = 100000;

// BM_Save/<cells>/<capacity>: a cube with overflow, and cubes of 1 to 10
// million cells all cached, whose ".LST" form is most of the archive; the
// time per cell is fitted against the cells (the cached ones only).
void BM_Save(benchmark::State& state)
{
    const int cells = int(state.range(0));
    const int capacity = int(state.range(1));
    Fixture f(cells, capacity);
    f.Fill(Coordinates(cells));
    // The first save reads every stored cell back once to learn that its
    // bytes are its object's: every save after it takes them as they are,
    // and each iteration measures such a save.
    f.cube->SaveToArchive(false);
    for (auto _ : state)
        f.cube->SaveToArchive(false);
    state.SetItemsProcessed(state.iterations() * cells);
    if (capacity >= cells)
        state.SetComplexityN(cells);
}
BENCHMARK(BM_Save)->Args({kArchiveCells, 10000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)
    ->Args({1000000, 1000000})
    ->Args({2000000, 2000000})
    ->Args({4000000, 4000000})
    ->Args({10000000, 10000000})
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state)
{
    Fixture f(kArchiveCells, 10000);
    const std::vector<std::int32_t> ids = Coordinates(kArchiveCells);
    f.Fill(ids);
    f.cube->SaveToArchive(false);
    for (auto _ : state) {
        f.cube->LoadFromArchive(false);
        benchmark::DoNotOptimize(f.cube->Cache().Count());
    }
    state.SetItemsProcessed(state.iterations() * kArchiveCells);
    // The loaded cube answers every cell as it was written.
    for (int i = 0; i < kArchiveCells; ++i) {
        TAleaObjectRef object(f.cube->GetObject(At(ids, i), false));
        if (!object || !object->Equals(CellFor(i))) {
            state.SkipWithError("a loaded cell differs");
            return;
        }
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

} // namespace
