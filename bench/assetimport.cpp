// The asset import from a delimited text file into a project's register.
//
//   BM_AssetImport/N/K  N rows into a project that has only the cost centre
//       "Fertigung": the rows name K new cost centres ("Halle 1" ..), row i
//       the cost centre i mod K, with lives of 1 to 10 years (row i: 1 +
//       i mod 10) and without groups, so that the import makes the cost
//       centres and the groups ("ND = ..", or "<cost centre> - Rest" for a
//       cost centre's only row of a life) itself.
//       N x K = 1 000 x 20, 10 000 x 20 and 100 000 x 20 show the growth
//       with the rows; 10 000 x 1, x 100, x 1 000 and x 10 000 the growth
//       with the cost centres: K = 10 000 gives every row a cost centre and
//       a group of its own.
//   Each iteration starts from an empty register and runs the whole import:
//   split, validation, cost centres, groups, assets and the register's
//   save. Counters: rows per second, the cost centres and the groups made.
//
//   BM_AssetListsLoad/N/K  The asset tools' lists (TAssetAdapters::Load) of
//       the register that BM_AssetImport/N/K leaves: cost centres, groups
//       and assets read and tied together. Counter: rows per second.
//
// An import of a register of a few thousand assets, which firms have, is to
// take seconds however many cost centres it names: the time grows with the
// rows and the cost centres, not with their product or their squares.
#include "finance/abuadapter.h"
#include "finance/abuimport.h"
#include "finance/abus.h"
#include "platform/scriptedui.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QStringList ImportLines(int rows, int costCentres)
{
    QStringList lines{QStringLiteral("Name;Invest;Zugang;ND;KST")};
    lines.reserve(rows + 1);
    for (int i = 0; i < rows; ++i)
        lines << QStringLiteral("Anlage %1;%2;%3.2002;%4;Halle %5")
                     .arg(i + 1)
                     .arg(1000 + i % 977)
                     .arg(1 + i % 12)
                     .arg(12 * (1 + i % 10))
                     .arg(1 + i % costCentres);
    return lines;
}

finance::TImportMapping Mapping()
{
    finance::TImportMapping mapping;
    mapping.Assign(1, finance::kImpName);
    mapping.Assign(2, finance::kImpInvest);
    mapping.Assign(3, finance::kImpZugang);
    mapping.Assign(4, finance::kImpNutzungsdauer);
    mapping.Assign(5, finance::kImpKostenstelle);
    return mapping;
}

void BM_AssetImport(benchmark::State& state)
{
    platform::ScriptedUiGuard ui;
    const int rows = int(state.range(0));
    const int costCentres = int(state.range(1));
    const QStringList lines = ImportLines(rows, costCentres);
    const finance::TImportMapping mapping = Mapping();
    int madeCostCentres = 0;
    int madeGroups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto model = std::make_unique<structure::TPlanModel>(folder.path(), 3);
        structure::TStrukt& kst = model->Strukt(structure::StructureKind::KST);
        kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung"));
        auto abus = std::make_unique<finance::TAbus>(*model);
        auto adapters = std::make_unique<finance::TAssetAdapters>(*abus, *model);
        state.ResumeTiming();

        adapters->Load();
        const int costCentresBefore = adapters->KST().Count();
        const int groupsBefore = adapters->Groups().Count();
        const finance::TImportResult result = finance::RunAssetImport(
            *adapters, model->Time(), finance::SplitImportFile(lines, QStringLiteral(";"), true), mapping);
        if (result.imported != rows)
            state.SkipWithError("not every row was imported");

        state.PauseTiming();
        madeCostCentres = adapters->KST().Count() - costCentresBefore;
        madeGroups = adapters->Groups().Count() - groupsBefore;
        adapters.reset();
        abus.reset();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cost_centres"] = madeCostCentres;
    state.counters["groups"] = madeGroups;
}
BENCHMARK(BM_AssetImport)
    ->ArgNames({"rows", "kst"})
    ->Args({1000, 20})
    ->Args({10000, 20})
    ->Args({100000, 20})
    ->Args({10000, 1})
    ->Args({10000, 100})
    ->Args({10000, 1000})
    ->Args({10000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_AssetListsLoad(benchmark::State& state)
{
    platform::ScriptedUiGuard ui;
    const int rows = int(state.range(0));
    QTemporaryDir folder;
    structure::TPlanModel model(folder.path(), 3);
    structure::TStrukt& kst = model.Strukt(structure::StructureKind::KST);
    kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung"));
    finance::TAbus abus(model);
    finance::TAssetAdapters adapters(abus, model);
    adapters.Load();
    const finance::TImportResult result = finance::RunAssetImport(
        adapters, model.Time(),
        finance::SplitImportFile(ImportLines(rows, int(state.range(1))), QStringLiteral(";"), true), Mapping());
    if (result.imported != rows)
        state.SkipWithError("not every row was imported");
    for (auto _ : state) {
        adapters.Load();
        if (adapters.Assets().Count() != rows)
            state.SkipWithError("not every asset was loaded");
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AssetListsLoad)
    ->ArgNames({"rows", "kst"})
    ->Args({10000, 1})
    ->Args({10000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
