#pragma once
// Counters that the structure files store and the program moves one by one
// afterwards: the used-account counters of the account list, the use counts
// of global parameters and cost-unit groups, the used cells of parameters and
// of table columns.
//
// Each counts things of one project that use or name an item (nodes, cells,
// formulas, groups), so a true count stays far below kMaxStoredCount: a
// million of them is beyond any project the program is built for. The cap is
// also far below INT32_MAX, so a count at the cap moved by any delta of the
// int range cannot overflow on the way.
//
// Reading: a stored counter above kMaxStoredCount cannot have been written by
// the program (every setter keeps it there) and marks the file as damaged; a
// negative one reads as 0, as the setters store it. Moving: a count that would pass the cap raises platform::EOverflow
// with a German message before anything changes; one that would drop below 0
// stops at 0, as the setters always did.

#include <cstdint>

namespace structure {

inline constexpr std::int32_t kMaxStoredCount = 1'000'000;

inline bool IsStoredCountValid(std::int64_t n)
{
    return n >= 0 && n <= kMaxStoredCount;
}

// n, at least 0; above cap raises platform::EOverflow.
std::int32_t CheckedCount(std::int64_t n, std::int32_t cap = kMaxStoredCount);
// current + delta, at least 0; above cap raises platform::EOverflow.
std::int32_t MovedCount(std::int32_t current, std::int64_t delta, std::int32_t cap = kMaxStoredCount);

} // namespace structure
