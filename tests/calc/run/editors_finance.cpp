// The editors of the finance area, for the contract every editor keeps.

#include "editcontract.h"

namespace editcontract {

std::vector<TEditorCase> FinanceEditors()
{
    return {};
}

} // namespace editcontract
