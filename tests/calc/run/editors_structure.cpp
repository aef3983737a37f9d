// The editors of the structure area, for the contract every editor keeps.

#include "editcontract.h"

namespace editcontract {

std::vector<TEditorCase> StructureEditors()
{
    return {};
}

} // namespace editcontract
