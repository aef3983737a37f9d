// Formula compile and evaluate: the per-period cost of the interpreter on
// typical calculation rules over a 100-period horizon, and beside it the
// muparser library on the same expressions in its own syntax (double
// arithmetic, one Eval per period), when the build found the library.
#include "model/compiler.h"
#include "model/interpreter.h"

#include <benchmark/benchmark.h>

#ifdef TVR_HAVE_MUPARSER
#include <muParser.h>
#endif

#include <vector>

using namespace model;

namespace {

constexpr int kPeriods = 100;

// One expression in both languages.
struct Expression {
    const char* ours;
    const char* muparser;
};

constexpr Expression kLinear{"T*2+1", "T*2+1"};
constexpr Expression kPolynomial{"(T+1)*2,5-T/3+T^2*0,01", "(T+1)*2.5-T/3+T^2*0.01"};
constexpr Expression kCondition{"WENN((T>2) ODER (T<1);1;0)", "(T>2 || T<1) ? 1 : 0"};
constexpr Expression kNestedCondition{
    "WENN((T < 10) ODER (T >= 90) ODER (T = 50); T * 2; WENN(T <> 20; 1; 0))",
    "(T<10 || T>=90 || T==50) ? T*2 : (T!=20 ? 1 : 0)"};
constexpr Expression kFunctions{"SIN(T)*EXP(T/50)+SQRT(T+1)", "sin(T)*exp(T/50)+sqrt(T+1)"};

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

void Ours(benchmark::State& state, Expression e)
{
    EvaluateFormula(state, e.ours);
}

#ifdef TVR_HAVE_MUPARSER
// The library's ordinary use: the variable T bound once, one Eval per period,
// the values into a fresh array as ours go into a fresh series.
void MuParser(benchmark::State& state, Expression e)
{
    double t = 0;
    mu::Parser parser;
    try {
        parser.DefineVar("T", &t);
        parser.SetExpr(e.muparser);
        parser.Eval(); // parses and builds the byte code once
    } catch (const mu::Parser::exception_type& error) {
        state.SkipWithError(error.GetMsg().c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<double> result(kPeriods);
        for (int i = 0; i < kPeriods; ++i) {
            t = i;
            result[static_cast<size_t>(i)] = parser.Eval();
        }
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
    }
    CountPeriods(state);
}
#endif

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

// Compiling and setting up the interpreter, as every calculated item does once.
static void BM_SetFormula(benchmark::State& state)
{
    const QString text = QStringLiteral(
        "WENN((#101#(T) > 1000) ODER (T >= 5); #101#(T) * 1,05 + #102#(T-1) / 12; 0) + SQRT(|T - 3|)");
    for (auto _ : state) {
        TInterpreter interpreter;
        interpreter.OnGetSeries = [](std::int32_t) { return std::make_unique<TRealList>(kPeriods); };
        interpreter.SetFormula(text);
        benchmark::DoNotOptimize(interpreter.Tree());
    }
}
BENCHMARK(BM_SetFormula);

BENCHMARK_CAPTURE(Ours, Linear, kLinear);
BENCHMARK_CAPTURE(Ours, Polynomial, kPolynomial);
BENCHMARK_CAPTURE(Ours, Condition, kCondition);
BENCHMARK_CAPTURE(Ours, NestedCondition, kNestedCondition);
BENCHMARK_CAPTURE(Ours, Functions, kFunctions);
#ifdef TVR_HAVE_MUPARSER
BENCHMARK_CAPTURE(MuParser, Linear, kLinear);
BENCHMARK_CAPTURE(MuParser, Polynomial, kPolynomial);
BENCHMARK_CAPTURE(MuParser, Condition, kCondition);
BENCHMARK_CAPTURE(MuParser, NestedCondition, kNestedCondition);
BENCHMARK_CAPTURE(MuParser, Functions, kFunctions);
#endif

static void BM_EvaluateReferences(benchmark::State& state)
{
    EvaluateFormula(state, "#101#(T) * 1,05 + #102#(T-1) - #101#(T-1) / 4");
}
BENCHMARK(BM_EvaluateReferences);

static void BM_EvaluateReferencesInCondition(benchmark::State& state)
{
    EvaluateFormula(state, "WENN((#101#(T) > 1500) ODER (T >= 5); #101#(T) * 1,05 + #102#(T-1) / 12; 0) + SQRT(|T - 3|)");
}
BENCHMARK(BM_EvaluateReferencesInCondition);
