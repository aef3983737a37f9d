#include "calc/periodconvert.h"

#include "calc/deviation.h"
#include "calc/vari.h"
#include "model/horizon.h"

#include <algorithm>

namespace calc {

namespace {

// Report numbers whose stock rows do not add up over time.
constexpr int kAssets = 0;
constexpr int kBalance = 3;
constexpr int kLiquidity = 9;
// "V. Gewinnvortrag/Verlustvortrag" carries the opening value of a period,
// "VI. Überschuß/Fehlbetrag" is the period's flow.
constexpr int kBalanceCarryRow = 18;
constexpr int kBalanceResultRow = 19;

enum class TTake { Sum, First, Last };

TTake TakeOf(int number, int row, int rowCount)
{
    switch (number) {
    case kAssets:
        return TTake::Last;
    case kBalance:
        if (row == kBalanceCarryRow)
            return TTake::First;
        return row == kBalanceResultRow ? TTake::Sum : TTake::Last;
    case kLiquidity:
        // The opening balance in row 1, the closing balance in the last row.
        if (row == 1)
            return TTake::First;
        return row == rowCount ? TTake::Last : TTake::Sum;
    default:
        return TTake::Sum;
    }
}

Extended CellValue(const TRowObject& row, int position)
{
    const TKumuInhalt* cell = row.Cell(position);
    return cell ? cell->GetValue() : 0;
}

// Every row of a fully expanded table, in outline order.
std::vector<TRowObject*> RowsOf(const TKumuFeld& table)
{
    std::vector<TRowObject*> rows;
    const int count = table.GetVisibleCount();
    rows.reserve(std::size_t(std::max(count, 0)));
    for (int r = 1; r <= count; ++r)
        rows.push_back(table.GetRowObject(r));
    return rows;
}

// Gives a row the cells and a column count that fits them.
void SetRowCells(TRowObject& row, std::vector<TKumuInhalt> cells)
{
    const bool hadColumns = row.GetColumnCount() > 0;
    row.SetColumnCount(hadColumns ? std::uint16_t(cells.size()) : 0);
    row.Cells() = std::move(cells);
}

// Opens every row for the work and closes them again as they were.
class TExpandedForWork {
public:
    explicit TExpandedForWork(TKumuFeld& table) : m_table(table)
    {
        m_table.SaveExpanded();
        m_table.ExpandAll();
    }
    ~TExpandedForWork() { m_table.RestoreExpanded(); }
    TExpandedForWork(const TExpandedForWork&) = delete;
    TExpandedForWork& operator=(const TExpandedForWork&) = delete;

private:
    TKumuFeld& m_table;
};

} // namespace

TColumnSet ColumnSetOf(const TVari& vari)
{
    TColumnSet set;
    set.columnsPerPeriod = std::max(1, vari.GetColumnsPerPeriod());
    set.titles = vari.GetColumnNames();
    const std::uint8_t calcSet = vari.GetCalcSet();
    if (set.columnsPerPeriod > 1 && (calcSet & kCalcSetDeviation))
        set.deviation = (calcSet & kCalcSetPercent) ? TDeviationMode::Percent : TDeviationMode::Amount;
    return set;
}

QString PeriodCaption(int kind, int beginMonth, int period)
{
    // A private horizon: the captions must not move the open project's, and
    // its settings mark no project's watcher.
    shell::TWatchIt watcher;
    model::TTime time(watcher);
    time.SetPeriodType(kind);
    time.SetBeginMonth(beginMonth);
    return time.PeriodToText(period, true);
}

int PeriodsPerNewPeriod(int oldKind, int newKind)
{
    if (oldKind < 0 || oldKind >= model::kPeriodKindCount || newKind < 0 || newKind >= model::kPeriodKindCount)
        return 0;
    const int oldMonths = model::MonthsPerPeriodOfKind(oldKind);
    const int newMonths = model::MonthsPerPeriodOfKind(newKind);
    if (newMonths <= oldMonths)
        return 0;
    return newMonths / oldMonths;
}

std::unique_ptr<TKumuFeld> ConvertPeriodKind(int number, TKumuFeld& source, int newKind, const TPeriodFrame& frame,
                                             const TColumnSet& columns)
{
    const int e = PeriodsPerNewPeriod(frame.calcKind, newKind);
    if (e < 2)
        return nullptr;
    const int c = std::max(1, columns.columnsPerPeriod);
    int oldPeriods = source.GetColumnCount() / c;
    if (frame.periodCount > 0)
        oldPeriods = std::min(oldPeriods, frame.periodCount);
    // Only whole new periods: what is left over at the end stays out.
    const int newPeriods = oldPeriods / e;
    if (newPeriods < 1)
        return nullptr;
    const bool deviation = c > 1 && columns.deviation != TDeviationMode::None;
    // The deviation is the last column of a block and is worked out anew.
    const int summed = deviation ? c - 1 : c;

    TExpandedForWork sourceOpen(source);
    // The copy takes the source's opened rows and, with them, the states
    // saved before; it gets them back at the end as the source does.
    std::unique_ptr<TKumuFeld> table = source.CloneTable();
    table->ClearColumns(false);

    const std::vector<TRowObject*> sourceRows = RowsOf(source);
    const std::vector<TRowObject*> rows = RowsOf(*table);
    const int rowCount = int(rows.size());
    for (int r = 0; r < rowCount && r < int(sourceRows.size()); ++r) {
        if (!rows[std::size_t(r)] || !sourceRows[std::size_t(r)])
            continue;
        const TRowObject& from = *sourceRows[std::size_t(r)];
        const TTake take = TakeOf(number, r + 1, rowCount);
        std::vector<TKumuInhalt> cells(std::size_t(newPeriods * c));
        for (int p = 0; p < newPeriods; ++p) {
            for (int k = 0; k < summed; ++k) {
                // Old period j of the block sits at (p * e + j) * c + k + 1.
                auto at = [&](int j) { return (p * e + j) * c + k + 1; };
                Extended value = 0;
                if (take == TTake::First)
                    value = CellValue(from, at(0));
                else if (take == TTake::Last)
                    value = CellValue(from, at(e - 1));
                else
                    for (int j = 0; j < e; ++j)
                        value += CellValue(from, at(j));
                cells[std::size_t(p * c + k)].SetValue(value);
            }
        }
        SetRowCells(*rows[std::size_t(r)], std::move(cells));
    }

    for (int p = 0; p < newPeriods; ++p) {
        for (int k = 0; k < c; ++k) {
            QString title;
            if (c == 1)
                title = PeriodCaption(newKind, frame.beginMonth, p);
            else if (k < columns.titles.size())
                title = columns.titles[k];
            table->AddColumn(0, title, false);
        }
    }
    if (deviation)
        FillDeviationColumns(*table, columns.deviation == TDeviationMode::Percent ? kDeviationPercent : kDeviationAmount,
                             c, newPeriods, false);
    table->RestoreExpanded();
    return table;
}

void EnsureOneVisible(std::vector<TVariRecord>& records)
{
    if (records.empty())
        return;
    if (std::none_of(records.begin(), records.end(), [](const TVariRecord& v) { return v.visible != 0; }))
        records.front().visible = 1;
}

QString VariantCaption(const QString& baseCaption, const std::vector<TVariRecord>& records)
{
    const TVariRecord* only = nullptr;
    int visible = 0;
    for (const TVariRecord& record : records) {
        if (record.visible) {
            ++visible;
            only = &record;
        }
    }
    if (visible == 1)
        return baseCaption + QStringLiteral(" - ") + only->name;
    return baseCaption;
}

TReducedTable ReduceVariantColumns(TKumuFeld& source, const std::vector<TVariRecord>& records,
                                   const TPeriodFrame& frame)
{
    TReducedTable reduced;
    source.ExpandAll();
    reduced.table = source.CloneTable();
    TKumuFeld& table = *reduced.table;
    table.SetFactor(source.GetFactor());
    table.ClearColumns(false);

    // Going through the records of a block: a visible one moves the position
    // on, a hidden one takes its cell out of every block, which shortens the
    // blocks by one.
    int position = 1;
    int remaining = int(records.size());
    QStringList visibleNames;
    for (const TVariRecord& record : records) {
        if (record.visible) {
            ++position;
            visibleNames << record.name;
        } else {
            table.DeleteColumnsEvery(position, remaining);
            --remaining;
        }
    }
    const int visible = int(visibleNames.size());
    const int periods = std::max(0, frame.periodCount);

    // The rows' column counts follow their cells.
    for (TRowObject* row : RowsOf(table)) {
        if (row && row->GetColumnCount() > 0)
            row->SetColumnCount(std::uint16_t(std::min<int>(row->CellCount(), 0xFFFF)));
    }

    for (int p = 0; p < periods; ++p) {
        const QString caption = PeriodCaption(frame.calcKind, frame.beginMonth, p);
        if (visible < 2) {
            table.AddColumn(0, caption, false);
            continue;
        }
        const int first = table.GetColumnCount() + 1;
        for (const QString& name : visibleNames)
            table.AddColumn(0, name, false);
        reduced.titles.push_back({first, table.GetColumnCount(), caption});
    }
    reduced.groupTitles = visible >= 2;
    return reduced;
}

} // namespace calc
