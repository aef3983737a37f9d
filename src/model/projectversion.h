#pragma once
// The format version of the project data being read. The project loader sets
// it from the information record of the project archive on every load (0 when
// the file carries none); the variant loader sets it before it reads a
// variant's files. Readers of member files that changed their layout between
// versions ask it which layout they have before them.

#include <cstdint>

namespace model {

// 6 at program start: the layout the program writes.
inline constexpr std::uint8_t kCurrentFormatVersion = 6;

extern std::uint8_t ReadVersion;

} // namespace model
