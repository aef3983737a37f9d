#include "model/dataversion.h"

namespace model {

std::uint8_t ReadVersion = 6;

} // namespace model
