/*
 * Holds one file-level slot for each seam, with a setter that overwrites it and a getter or
 * wrapper that reads it at call time. Code that asks again after a new installation therefore gets
 * the new seam. Three wrappers supply a default themselves; the other getters hand out the slot as
 * it is, possibly null or empty.
 */
#include "structure/contentseams.h"

#include "calc/kumufeld.h"
#include "model/preisrate.h"

namespace structure {

namespace {
TContentCubes g_cubes;
TAccountSource* g_accounts = nullptr;
TStructureTrees* g_trees = nullptr;
TGlobalParamValuesFunc g_globalParams;
const model::TPreisRate* g_priceIndex = nullptr;
TCalcRunHooks g_runHooks;
TBookingHooks g_bookingHooks;
TReportHooks g_reportHooks;
TDistributeDirectCostsFunc g_distribute;
} // namespace

const TContentCubes& ContentCubes() { return g_cubes; }
// Replaces the whole set: a pointer left out of cubes becomes null, even if it was set before.
void SetContentCubes(const TContentCubes& cubes) { g_cubes = cubes; }

TAccountSource::~TAccountSource() = default;
TAccountSource* AccountSource() { return g_accounts; }
void SetAccountSource(TAccountSource* source) { g_accounts = source; }

TStructureTrees::~TStructureTrees() = default;
TStructureTrees* StructureTrees() { return g_trees; }
void SetStructureTrees(TStructureTrees* trees) { g_trees = trees; }

void SetGlobalParamValues(TGlobalParamValuesFunc func) { g_globalParams = std::move(func); }

std::unique_ptr<model::TRealList> GlobalParamValues(const model::THandleObject* item)
{
    // The function is never called with a null item.
    return g_globalParams && item ? g_globalParams(item) : nullptr;
}

void SetPriceIndex(const model::TPreisRate* index) { g_priceIndex = index; }

platform::Extended PriceFactor(int period) { return g_priceIndex ? g_priceIndex->GetFactor(period) : 1.0L; }

void SetCalcRunHooks(TCalcRunHooks hooks) { g_runHooks = std::move(hooks); }
const TCalcRunHooks& CalcRunHooks() { return g_runHooks; }
// Tested first because calling an empty std::function throws std::bad_function_call.
bool IsCalcCancelled() { return g_runHooks.cancelled && g_runHooks.cancelled(); }

void SetBookingHooks(TBookingHooks hooks) { g_bookingHooks = std::move(hooks); }
// Each member can be empty on its own, so test the one needed before calling it.
const TBookingHooks& BookingHooks() { return g_bookingHooks; }

void SetReportHooks(TReportHooks hooks) { g_reportHooks = std::move(hooks); }
const TReportHooks& ReportHooks() { return g_reportHooks; }

void SetDistributeDirectCostsHook(TDistributeDirectCostsFunc func) { g_distribute = std::move(func); }
const TDistributeDirectCostsFunc& DistributeDirectCostsHook() { return g_distribute; }

} // namespace structure
