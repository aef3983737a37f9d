#pragma once
// What a table window shows in place of the table it was given: the table
// summed up into coarser periods (months into quarters, quarters into
// years, ...) and the table with some variant columns left out. Both work on
// copies; the table given is never changed (only its expanded rows are
// opened for the work and closed again as they were).
//
// Column layout of a report table: one block of c calculation columns per
// period (c = TVari::GetColumnsPerPeriod), the variants of the calculation
// set in slot order and, with two variants, the deviation as the last one.

#include "calc/kumufeld.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace calc {

class TVari;

// The deviation column of a block, as the calculation set asks for it.
enum class TDeviationMode : std::uint8_t { None, Percent, Amount };

// The calculation columns of a period block.
struct TColumnSet {
    int columnsPerPeriod = 1;
    // One title per calculation column (variant names, the deviation's
    // title last); missing titles stay empty.
    QStringList titles;
    TDeviationMode deviation = TDeviationMode::None;
};

// The column set the variants give at present.
TColumnSet ColumnSetOf(const TVari& vari);

// The horizon the table was calculated with.
struct TPeriodFrame {
    int calcKind = 0;    // period kind of the columns (0 year ... 3 month)
    int periodCount = 0; // periods calculated
    int beginMonth = 0;  // month index of the first month
};

// The caption of period `period` (from 0) of a horizon of the kind that
// begins with beginMonth, as the report columns show it ("2002",
// "1/2002 - 3/2002").
QString PeriodCaption(int kind, int beginMonth, int period);

// How many old periods make one new one: months of the new kind / months of
// the old kind; 0 when the new kind is not coarser than the old.
int PeriodsPerNewPeriod(int oldKind, int newKind);

// A new table with the columns of the source summed into periods of newKind.
// Only whole new periods are made: 7 quarters give one year, the seventh
// quarter stays out. Reports 0 "Anlagevermögen", 3 "Planbilanz" and 9
// "Liquiditätsplan" hold stocks in some rows, which take the first or the
// last old period of each new period instead of the sum (only with one
// column per period, as those reports are calculated). Deviation columns are
// worked out again from the summed variant columns. nullptr when newKind is
// not coarser than frame.calcKind or the source has not one whole new
// period. The copy has factor 1; the caller gives it the display factor.
std::unique_ptr<TKumuFeld> ConvertPeriodKind(int number, TKumuFeld& source, int newKind, const TPeriodFrame& frame,
                                             const TColumnSet& columns);

// --- hiding variant columns

// One variant column of a table window.
struct TVariRecord {
    QString name;
    std::uint8_t visible = 1;
};

// When no record is visible, the first one becomes visible.
void EnsureOneVisible(std::vector<TVariRecord>& records);
// baseCaption + " - " + the name of the only visible record, or baseCaption
// when there are none or several.
QString VariantCaption(const QString& baseCaption, const std::vector<TVariRecord>& records);

struct TGroupTitle {
    int first = 0; // columns from 1
    int last = 0;
    QString caption;
};

struct TReducedTable {
    std::unique_ptr<TKumuFeld> table;
    bool groupTitles = false;
    std::vector<TGroupTitle> titles;
};

// A copy of the source (its rows fully expanded) holding, in each period
// block of records.size() columns, only the visible records' cells. With
// fewer than two visible records one column per period titled with the
// period caption and no group titles; otherwise a group title per period
// over its block and the variants' names as column titles. The table's
// factor is the source's. records should have passed EnsureOneVisible.
TReducedTable ReduceVariantColumns(TKumuFeld& source, const std::vector<TVariRecord>& records,
                                   const TPeriodFrame& frame);

} // namespace calc
