/*
 * Defines a mutable global version number that starts at 6.
 */
#include "model/projectversion.h"

namespace model {

std::uint8_t ReadVersion = kCurrentFormatVersion;

} // namespace model
