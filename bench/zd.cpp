// Computing a time dynamics over the longest horizon (100 periods), once per
// curve type: what every setter of the time-dynamics dialog costs, and what a
// horizon change costs per record.
#include "model/horizon.h"
#include "model/timedynamics.h"

#include <benchmark/benchmark.h>

namespace {

// The longest horizon.
struct LongestHorizon {
    LongestHorizon() { time.SetPeriodCount(100); }

    shell::TWatchIt watcher;
    model::TTime time{watcher};
};

void ComputeCurve(benchmark::State& state)
{
    LongestHorizon horizon;
    horizon.time.SetPeriodType(model::kPeriodMonth);

    const int type = static_cast<int>(state.range(0));
    model::TZD zd(horizon.time.GetPeriodCount());
    zd.SetPeriod1(2);
    zd.SetPeriod2(14);
    zd.SetValue1(1000);
    zd.SetValue2(1250);
    zd.SetCapMin(0);
    zd.SetCapMax(5000);
    zd.SetCapFlag(true);
    zd.SetCurveType(type);
    for (auto _ : state) {
        zd.Recompute();
        benchmark::DoNotOptimize(zd.Values().RawData());
    }
    state.SetLabel(type == model::kZDLinear        ? "linear"
                   : type == model::kZDStep        ? "step"
                   : type == model::kZDProgressive ? "progressive"
                   : type == model::kZDDegressive  ? "degressive"
                   : type == model::kZDUserDefined ? "user-defined"
                   : type == model::kZDRandom      ? "random"
                                                   : "constant");
    state.SetItemsProcessed(state.iterations() * zd.Count());
}
BENCHMARK(ComputeCurve)->DenseRange(0, 6);

void FallingDegressive(benchmark::State& state)
{
    LongestHorizon horizon;
    model::TZD zd(horizon.time.GetPeriodCount());
    zd.SetPeriod1(0);
    zd.SetPeriod2(40);
    zd.SetValue1(900);
    zd.SetValue2(100);
    zd.SetCurveType(model::kZDDegressive);
    for (auto _ : state) {
        zd.Recompute();
        benchmark::DoNotOptimize(zd.Values().RawData());
    }
    state.SetItemsProcessed(state.iterations() * zd.Count());
}
BENCHMARK(FallingDegressive);

// A horizon change on a linear curve: shift by one period, same length.
void AdaptLinear(benchmark::State& state)
{
    LongestHorizon horizon;
    model::TZD zd(horizon.time.GetPeriodCount());
    zd.SetValue1(10);
    zd.SetValue2(20);
    zd.SetCurveType(model::kZDLinear);
    int shift = 1;
    for (auto _ : state) {
        zd.AdaptToHorizon(shift, 100, 100);
        shift = -shift;
    }
}
BENCHMARK(AdaptLinear);

} // namespace
