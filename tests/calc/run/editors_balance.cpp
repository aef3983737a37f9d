// The editors of the balance area, for the contract every editor keeps.

#include "editcontract.h"

namespace editcontract {

std::vector<TEditorCase> BalanceEditors()
{
    return {};
}

} // namespace editcontract
