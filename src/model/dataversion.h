#pragma once
// The format version of the data being read. Readers of stored records whose
// optional parts depend on the version ask it; the project loader sets it from
// the archive's info record on every load (0 when the file carries none).

#include <cstdint>

namespace model {

// 6 at program start (the current format).
extern std::uint8_t ReadVersion;

} // namespace model
