/*
 * Compares the first two columns of every period block in a calculated table and puts the
 * percentage or absolute difference into the block's third column.
 */
#include "calc/deviation.h"

#include "calc/kumufeld.h"
#include "model/tree.h"

namespace calc {

void FillDeviationColumns(TKumuFeld& table, int mode, int columnsPerPeriod, int periods, bool leavesOnly,
                          const std::function<void()>& perCell)
{
    if (mode != kDeviationPercent && mode != kDeviationAmount)
        return;
    const int c = columnsPerPeriod;
    const int rows = table.GetRowCount();
    for (int r = 1; r <= rows; ++r) {
        if (leavesOnly) {
            const model::TNode* node = table.GetRowNode(r);
            if (!node || node->HasChildren())
                continue;
        }
        for (int i = 0; i < periods; ++i) {
            if (perCell)
                perCell();
            // With c = 4 and i = 2, a comes from column 9, b from column 10 and the result goes to
            // column 11.
            const Extended a = table.GetValue(r, i * c + 1);
            const Extended b = table.GetValue(r, i * c + 2);
            // Equal values, two zeros included, leave the cell as it was, so "n.d." appears just
            // where a is 0 and b is not.
            if (a == b)
                continue;
            const int target = i * c + 3;
            if (mode == kDeviationAmount)
                table.SetValue(r, target, b - a);
            else if (a != 0)
                table.SetValue(r, target, (b / a - 1) * 100);
            else
                table.SetText(r, target, QStringLiteral("n.d."));
        }
    }
}

} // namespace calc
