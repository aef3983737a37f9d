// Formula compile and evaluate: the per-period cost of the interpreter on
// typical calculation rules over a 100-period horizon.
#include "model/compiler.h"
#include "model/interpreter.h"

#include <benchmark/benchmark.h>

using namespace model;

namespace {

constexpr int kPeriods = 100;

void CountPeriods(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kPeriods);
    // Seconds per period (shown with an SI prefix, e.g. "85n").
    state.counters["per_period"] = benchmark::Counter(
        kPeriods, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::unique_ptr<TRealList> Ramp(Extended start, Extended step)
{
    auto s = std::make_unique<TRealList>(kPeriods);
    for (int i = 0; i < kPeriods; ++i)
        s->SetItem(i, start + step * i);
    return s;
}

void EvaluateFormula(benchmark::State& state, const char* formula)
{
    TInterpreter interpreter;
    interpreter.OnGetSeries = [](std::int32_t id) -> std::unique_ptr<TRealList> {
        return id == 101 ? Ramp(1000, 12.5L) : Ramp(-50, 3);
    };
    interpreter.SetFormula(QString::fromLatin1(formula));
    if (!interpreter.Tree()) {
        state.SkipWithError("formula does not compile");
        return;
    }
    for (auto _ : state) {
        auto result = interpreter.Evaluate(kPeriods);
        benchmark::DoNotOptimize(result);
    }
    CountPeriods(state);
}

} // namespace

static void BM_Compile(benchmark::State& state)
{
    const QString text = QStringLiteral(
        "WENN((#101#(T) > 1000) ODER (T >= 5); #101#(T) * 1,05 + #102#(T-1) / 12; 0) + SQRT(|T - 3|)");
    for (auto _ : state) {
        TCompiler compiler;
        auto tree = compiler.Compile(text);
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(BM_Compile);

static void BM_EvaluateArithmeticOnT(benchmark::State& state)
{
    EvaluateFormula(state, "(T + 1) * 2,5 - T / 3 + T ^ 2 * 0,01");
}
BENCHMARK(BM_EvaluateArithmeticOnT);

static void BM_EvaluateWennOder(benchmark::State& state)
{
    EvaluateFormula(state, "WENN((T < 10) ODER (T >= 90) ODER (T = 50); T * 2; WENN(T <> 20; 1; 0))");
}
BENCHMARK(BM_EvaluateWennOder);

static void BM_EvaluateReferences(benchmark::State& state)
{
    EvaluateFormula(state, "#101#(T) * 1,05 + #102#(T-1) - #101#(T-1) / 4");
}
BENCHMARK(BM_EvaluateReferences);
