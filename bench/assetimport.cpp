// The asset import from a delimited text file into a project's register.
//
//   BM_AssetImport/N  N rows (1 000, 10 000, 100 000) into a project with
//       the cost centre "Fertigung": the rows name 20 cost centres (19 of
//       them new), lives of 1 to 10 years without groups, so that the import
//       makes the cost centres and the groups "ND = ..." itself. Each
//       iteration starts from an empty register and runs the whole import:
//       split, validation, cost centres, groups, assets and the register's
//       save. Counter: rows per second.
//
// An import of a register of a few thousand assets, which firms have, is to
// take seconds: the time grows with the rows, not with their square.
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

QStringList ImportLines(int rows)
{
    QStringList lines{QStringLiteral("Name;Invest;Zugang;ND;KST")};
    lines.reserve(rows + 1);
    for (int i = 0; i < rows; ++i)
        lines << QStringLiteral("Anlage %1;%2;%3.2002;%4;%5")
                     .arg(i + 1)
                     .arg(1000 + i % 977)
                     .arg(1 + i % 12)
                     .arg(12 * (1 + i % 10))
                     .arg(i % 20 == 0 ? QStringLiteral("Fertigung") : QStringLiteral("Halle %1").arg(i % 20));
    return lines;
}

void BM_AssetImport(benchmark::State& state)
{
    platform::ScriptedUiGuard ui;
    const int rows = int(state.range(0));
    const QStringList lines = ImportLines(rows);
    finance::TImportMapping mapping;
    mapping.Assign(1, finance::kImpName);
    mapping.Assign(2, finance::kImpInvest);
    mapping.Assign(3, finance::kImpZugang);
    mapping.Assign(4, finance::kImpNutzungsdauer);
    mapping.Assign(5, finance::kImpKostenstelle);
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
        const finance::TImportResult result = finance::RunAssetImport(
            *adapters, model->Time(), finance::SplitImportFile(lines, QStringLiteral(";"), true), mapping);
        if (result.imported != rows)
            state.SkipWithError("not every row was imported");

        state.PauseTiming();
        adapters.reset();
        abus.reset();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AssetImport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
