// The editors of the calc area, for the contract every editor keeps.

#include "editcontract.h"

namespace editcontract {

std::vector<TEditorCase> CalcEditors()
{
    return {};
}

} // namespace editcontract
