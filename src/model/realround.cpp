/*
 * Raises EOverflow for RoundReal48, which calls it for unrepresentable values.
 */
#include "model/realround.h"

namespace model {

void RaiseReal48Overflow()
{
    throw platform::EOverflow(QStringLiteral("Gleitkommaüberlauf"));
}

} // namespace model
