#pragma once
// The deviation columns of a table calculated over two variants: in every
// period block of c columns, column 3 compares column 2 (the second variant)
// with column 1 (the first). The whole-model run fills them in every report
// table, the key-figure table in its own table.

#include <functional>

namespace calc {

class TKumuFeld;

// The two deviation kinds of the calculation set (TVari slots 5 and 6).
inline constexpr int kDeviationPercent = 5;
inline constexpr int kDeviationAmount = 6;

// For every row from 1 to the row count (with leavesOnly only rows without
// children) and every period block i from 0 to periods - 1, with
// a = column i*c + 1 and b = column i*c + 2: when a equals b nothing is
// written; otherwise column i*c + 3 gets, for kDeviationPercent,
// (b / a - 1) * 100 or the text "n.d." when a is 0, for kDeviationAmount
// b - a. Any other mode writes nothing. perCell, when given, is called
// before each cell (the run pumps window messages there).
void FillDeviationColumns(TKumuFeld& table, int mode, int columnsPerPeriod, int periods, bool leavesOnly,
                          const std::function<void()>& perCell = {});

} // namespace calc
