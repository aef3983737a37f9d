// A report-sized result table: 2 000 rows (groups of 20 with 19 sub-rows
// each) over 100 periods x 5 variants. Booking adds one value per row, period
// and variant by row and column number, as the calculation run does; then the
// table's file form both ways.
// Building the rows runs at three sizes, the fitted growth printed after them:
// rows added in groups as the report layouts add them, and rows each booked
// by their number right after being added, as the key-figure table does.
#include "calc/kumufeld.h"
#include "platform/binarystream.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRows = 2000;
constexpr int kPeriods = 100;
constexpr int kVariants = 5;
constexpr int kColumns = kPeriods * kVariants;

std::unique_ptr<calc::TKumuFeld> MakeTable()
{
    auto table = std::make_unique<calc::TKumuFeld>();
    for (int p = 1; p <= kPeriods; ++p)
        for (int k = 1; k <= kVariants; ++k)
            table->AddColumn(0, k == 1 ? QString("Periode %1").arg(p) : QString(), false);
    int group = 0;
    for (int r = 0; r < kRows; ++r) {
        if (r % 20 == 0)
            group = table->AddRow(0, QString("Gruppe %1").arg(r / 20))->GetNumber();
        else
            table->AddRow(group, QString("Zeile %1").arg(r));
    }
    return table;
}

void Book(calc::TKumuFeld& table)
{
    for (int row = 1; row <= kRows; ++row)
        for (int p = 1; p <= kPeriods; ++p)
            for (int k = 1; k <= kVariants; ++k)
                table.AddValue(row, (p - 1) * kVariants + k, 0.25L * row + p);
}

void BM_KumuFeldBooking(benchmark::State& state)
{
    auto table = MakeTable();
    for (auto _ : state)
        Book(*table);
    state.SetItemsProcessed(state.iterations() * std::int64_t(kRows) * kColumns);
}

void BM_KumuFeldSave(benchmark::State& state)
{
    auto table = MakeTable();
    Book(*table);
    qint64 size = 0;
    for (auto _ : state) {
        QByteArray bytes;
        platform::BinaryWriter writer(bytes);
        table->SaveToFile(writer);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_bytes"] = double(size);
}

void BM_KumuFeldLoad(benchmark::State& state)
{
    auto table = MakeTable();
    Book(*table);
    QByteArray bytes;
    {
        platform::BinaryWriter writer(bytes);
        table->SaveToFile(writer);
    }
    for (auto _ : state) {
        platform::BinaryReader reader(bytes);
        auto back = calc::TKumuFeld::CreateFromFile(reader);
        benchmark::DoNotOptimize(back.get());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// n rows in groups of 20 (a group row, then 19 rows under it found by the
// group's number) over 12 columns; with booking, every new row takes a value
// by its row number before the next is added.
void BuildRows(calc::TKumuFeld& table, int rows, bool book)
{
    int group = 0;
    for (int r = 0; r < rows; ++r) {
        model::TNode* node = r % 20 == 0 ? table.AddRow(0, QString("Gruppe %1").arg(r / 20))
                                         : table.AddRow(group, QString("Zeile %1").arg(r));
        if (r % 20 == 0)
            group = node->GetNumber();
        if (book)
            table.AddValue(r + 1, 1 + r % 12, 1.5L);
    }
}

void RowBuilding(benchmark::State& state, bool book)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto table = calc::TKumuFeld::CreateSize(12, 0);
        state.ResumeTiming();
        BuildRows(*table, rows, book);
        benchmark::DoNotOptimize(table.get());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetComplexityN(rows);
}

void BM_KumuFeldAddRows(benchmark::State& state) { RowBuilding(state, false); }
void BM_KumuFeldAddRowsBooked(benchmark::State& state) { RowBuilding(state, true); }

} // namespace

BENCHMARK(BM_KumuFeldAddRows)->Arg(2000)->Arg(10000)->Arg(50000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KumuFeldAddRowsBooked)->Arg(2000)->Arg(10000)->Arg(50000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KumuFeldBooking)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KumuFeldSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KumuFeldLoad)->Unit(benchmark::kMillisecond);
