// The table layer under the load of a large cube's overflow table: 100 000
// cells of three integer coordinates and a 60-byte cell.

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace platform::db;

namespace {

constexpr int kRows = 100000;
const QByteArray kCell(60, '\x5A');

struct Coordinate {
    int kst, ka, time;
};

// 100 cost centres x 100 accounts x 10 periods, in a scattered order.
Coordinate CoordinateOf(int i)
{
    const int n = static_cast<int>((static_cast<long long>(i) * 7919) % kRows);
    return {n / 1000, (n / 10) % 100, n % 10};
}

struct Fixture {
    QTemporaryDir dir;
    Database db{Durability::Scratch};
    Fixture() { db.SetPath(dir.path()); }

    void Create(bool index)
    {
        Table t(db, "ALEA.DB");
        t.SetFieldDefs({{"KST", FieldKind::Integer}, {"KA", FieldKind::Integer}, {"TIME", FieldKind::Integer},
                        {"CELL", FieldKind::Blob}});
        if (index)
            t.SetIndexDefs({{"KST", "KA", "TIME"}});
        t.CreateTable();
    }

    void Fill(int rows)
    {
        Table t(db, "ALEA.DB");
        t.Open();
        Transaction tx(db);
        for (int i = 0; i < rows; ++i)
            Append(t, CoordinateOf(i));
        tx.Commit();
    }

    static void Append(Table& t, const Coordinate& c)
    {
        t.Append();
        t.FieldAt(0).SetInteger(c.kst);
        t.FieldAt(1).SetInteger(c.ka);
        t.FieldAt(2).SetInteger(c.time);
        t.FieldAt(3).SetBlob(kCell);
        t.Post();
    }
};

// Appending 100 000 rows; arg 1 inside one transaction, arg 0 one commit per row.
void BM_Append(benchmark::State& state)
{
    const bool inTransaction = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f;
        f.Create(true);
        state.ResumeTiming();
        Table t(f.db, "ALEA.DB");
        t.Open();
        if (inTransaction)
            f.db.StartTransaction();
        for (int i = 0; i < kRows; ++i)
            Fixture::Append(t, CoordinateOf(i));
        if (inTransaction)
            f.db.Commit();
        t.Close();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Append)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The cube's write path for cells beyond its capacity: filter to the
// coordinate, append when absent, else edit; one commit per cell.
void BM_OverflowSetCell(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f;
        f.Create(true);
        state.ResumeTiming();
        Table t(f.db, "ALEA.DB");
        t.Open();
        for (int i = 0; i < kRows; ++i) {
            const Coordinate c = CoordinateOf(i);
            t.SetFilter({{"KST", c.kst}, {"KA", c.ka}, {"TIME", c.time}});
            if (t.Eof()) {
                Fixture::Append(t, c);
            } else {
                t.Edit();
                t.FieldAt(3).SetBlob(kCell);
                t.Post();
            }
        }
        t.Close();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OverflowSetCell)->Unit(benchmark::kMillisecond)->Iterations(1);

// Looking every one of the 100 000 cells up by its three coordinates and
// reading its cell; arg 1 with the index on the three fields, arg 0 without
// (then only 1 000 lookups, each a full scan).
void BM_LookupByThreeFields(benchmark::State& state)
{
    const bool index = state.range(0) != 0;
    const int lookups = index ? kRows : 1000;
    Fixture f;
    f.Create(index);
    f.Fill(kRows);
    Table t(f.db, "ALEA.DB");
    t.Open();
    for (auto _ : state) {
        qint64 bytes = 0;
        for (int i = 0; i < lookups; ++i) {
            const Coordinate c = CoordinateOf(i * 13);
            t.SetFilter({{"KST", c.kst}, {"KA", c.ka}, {"TIME", c.time}});
            bytes += t.FieldAt(3).AsBlob().size();
        }
        if (bytes != static_cast<qint64>(lookups) * kCell.size())
            state.SkipWithError("cell missing");
    }
    state.SetItemsProcessed(state.iterations() * lookups);
}
BENCHMARK(BM_LookupByThreeFields)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Deleting the cells of one element (1 000 rows) by a parameterised query,
// for 10 elements, from a table of 100 000 rows; arg 0 by the first
// dimension (the index helps), arg 1 by the second (a scan per element).
void BM_DeleteByField(benchmark::State& state)
{
    const QString field = state.range(0) == 0 ? QStringLiteral("KST") : QStringLiteral("KA");
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f;
        f.Create(true);
        f.Fill(kRows);
        Query q(f.db);
        q.SetSql("DELETE FROM ALEA.DB WHERE (" + QuoteIdentifier(field) + " = :DIM)");
        state.ResumeTiming();
        for (int element = 0; element < 10; ++element) {
            q.SetParam("DIM", element);
            if (q.ExecSql() != 1000)
                state.SkipWithError("wrong row count");
        }
    }
}
BENCHMARK(BM_DeleteByField)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading all 100 000 rows through the cursor.
void BM_ReadAll(benchmark::State& state)
{
    Fixture f;
    f.Create(true);
    f.Fill(kRows);
    for (auto _ : state) {
        Table t(f.db, "ALEA.DB");
        t.Open();
        qint64 bytes = 0;
        for (t.First(); !t.Eof(); t.Next())
            bytes += t.FieldAt(3).AsBlob().size() + t.FieldAt(0).AsInteger();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadAll)->Unit(benchmark::kMillisecond);

} // namespace
