#pragma once
// The answer of a Check whose rule is broken: the field it is about and the
// German message the user reads.

#include "model/edit.h"

namespace model {

template <class Field>
TApplyResult<Field> RuleBroken(Field field, const QString& message)
{
    TApplyResult<Field> result;
    result.field = field;
    result.message = message;
    return result;
}

} // namespace model
