#pragma once
// The format version of project data. The project loader takes it from the
// information record of the project archive (0 when the file carries none);
// the variant store keeps the version each variant's files were written in.
// Both hand it to the readers they call (platform::BinaryReader::Version for
// option sections), and readers of member files that changed their layout
// between versions ask it which layout they have before them.

#include <cstdint>

namespace model {

// The layout the program writes.
inline constexpr std::uint8_t kCurrentFormatVersion = 6;

} // namespace model
