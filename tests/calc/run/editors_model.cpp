// The editors of the model area, for the contract every editor keeps.

#include "editcontract.h"

namespace editcontract {

std::vector<TEditorCase> ModelEditors()
{
    return {};
}

} // namespace editcontract
