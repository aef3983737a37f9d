#pragma once
// Filling the opening balance in a test as the program fills it: the
// balance through its value and Apply, a lone position (a record test)
// through its part of the value, a movement object through its own value.

#include "balance/bilanz.h"
#include "balance/bilanzpos.h"

#include <gtest/gtest.h>

#include <functional>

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

// The balance's value changed by change and applied; the change keeps every
// rule and the project may be changed.
inline void ApplyBalance(balance::TBilanz& balance, const std::function<void(balance::TBilanzValues&)>& change)
{
    balance::TBilanzValues values = balance.Values();
    change(values);
    const balance::TBilanz::TResult result = balance.Apply(values);
    EXPECT_TRUE(result.Ok()) << result.message.toStdString();
}

// A position of its own (no balance around it) filled through its part of
// the balance's value, as the balance's Apply stores it.
inline void FillPosition(balance::TBilanzPos& position, const std::function<void(balance::TBilanzValues&)>& change)
{
    balance::TBilanzValues values;
    position.ReadInto(values);
    change(values);
    position.StoreFrom(values);
}

} // namespace testsupport
