#pragma once
// Filling the per-period series of the opening balance's movement objects in
// a test: they take a series only as a whole value (StoreValues), as their
// line's Apply stores it.

#include "balance/bilanzpos.h"

namespace testsupport {

// object: a TMovements, TEKKR or TEKGK; series: the member of its value
// (&TMovementsValue::zugang, &TEKKapitalRuecklagenOptions::aufloesung, ...).
template <class Object, class Value>
void SetPeriodValue(Object& object, model::TRealList Value::*series, int period, long double value)
{
    Value changed = object.Values();
    (changed.*series).SetItem(period, value);
    object.StoreValues(changed);
}

} // namespace testsupport
