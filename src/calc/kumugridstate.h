#pragma once
// The data half of the result grid (TKumuGrid in calc/ui/kumugrid.h): the
// shown table, the marks, the group titles over blocks of columns, the
// colours and the grid's counts, with the grid's file form; the row copies
// of a drop and the printed cell records. The widget paints and measures;
// everything here works without a window.
//
// Row numbers are table rows from 1 (TKumuFeld's numbering through expanded
// parents); grid rows add the group-title row when it is shown.

#include "platform/realformats.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace calc {

class TKumuFeld;
struct TTableColors;

// A caption over the columns First to Last (from 1). Not the chart's class of
// the same name.
struct TTitleObject {
    std::int32_t First = 0;
    std::int32_t Last = 0;
    QString Text;

    bool operator==(const TTitleObject&) const = default;
};

// One printed table cell, in the field order of the print preview's table
// object.
struct TCellRecord {
    enum Kind : std::int32_t { RowTitle = 0, Value = 1, ColumnTitle = 2 };

    std::int32_t CellKind = Value;
    std::int32_t Background = 0xFFFFFF;   // Windows colour value
    std::uint8_t ColSpan = 1;
    std::uint8_t Reserved1 = 0;
    std::uint8_t Borders[4] = {1, 1, 1, 1}; // left, top, right, bottom
    std::uint8_t Negative = 0;
    std::uint8_t TotalRow = 0;
    std::uint8_t Reserved2 = 0;
    std::uint8_t Bold = 0;
    QString Text;
    std::int32_t TextColor = 0;
};
using TPrintRow = std::vector<TCellRecord>;

// Whether a value shows as a negative number: below 0 after rounding to the
// decimals it is shown with (the project settings').
bool IsShownNegative(platform::Extended value, int decimals);

// Row copies of a drop. Each marked row of source, in row order, is appended
// at the top level of target with its name, copies of its cells and its flags
// without the mark and total bits; its visible sub-rows follow under the copy
// (a marked sub-row is not copied a second time). source and target may be
// the same table: the rows to copy are chosen before anything is appended.
// Answers the number of rows appended (sub-rows included).
int CopyMarkedRows(const TKumuFeld& source, TKumuFeld& target);
// A new table with a copy of the source's column tree and column count and
// the marked rows copied as above; nullptr when no row is marked.
std::unique_ptr<TKumuFeld> NewTableFromMarked(const TKumuFeld& source);

class TKumuGridState {
public:
    enum Flag : std::uint8_t { FlagGroupTitles = 0x01, FlagAcceptDrop = 0x02 };
    // Upper bound of group titles and of title text bytes read from a file.
    static constexpr std::int32_t kMaxGroupTitles = 0xFFFF;
    static constexpr std::int32_t kMaxTitleLength = 0xFFFF;

    TKumuGridState();
    ~TKumuGridState();
    TKumuGridState(const TKumuGridState&) = delete;
    TKumuGridState& operator=(const TKumuGridState&) = delete;

    // --- the table
    // The table shown, or nullptr.
    TKumuFeld* Feld() const { return m_feld; }
    // Shows table (nullptr: nothing) without any change of ownership: a table
    // the grid owns stays owned (shown or not) until TakeFeld, GiveFeld or the
    // grid's end; any other table stays the caller's, who keeps it alive while
    // it is shown. Recomputes the counts.
    void SetFeld(TKumuFeld* table);
    // Hands the owned table to the caller (nullptr when the grid owns none);
    // when it was shown, the grid shows nothing afterwards.
    std::unique_ptr<TKumuFeld> TakeFeld();
    // The grid owns table from now on and shows it. The table owned before is
    // not freed here: it is handed back.
    std::unique_ptr<TKumuFeld> GiveFeld(std::unique_ptr<TKumuFeld> table);
    bool OwnsFeld() const { return m_owned && m_owned.get() == m_feld; }
    // Column count := visible columns + 1; row count := visible rows + 1,
    // plus the group-title row; fixed rows 1 plus the group-title row.
    void Attach();

    // --- flags
    std::uint8_t Flags() const { return m_flags; }
    bool HasGroupTitles() const { return m_flags & FlagGroupTitles; }
    // Off frees every group title. Adjusts row and fixed-row count.
    void SetGroupTitles(bool on);
    bool GetAcceptDrop() const { return m_flags & FlagAcceptDrop; }
    void SetAcceptDrop(bool on);

    // --- group titles
    // Ignored while the group-title row is off.
    void AddGroupTitle(int first, int last, const QString& text);
    void CopyGroupTitles(const TKumuGridState& other);
    int GetGroupTitleCount() const { return int(m_groupTitles.size()); }
    // nullptr outside the list.
    const TTitleObject* GetGroupTitle(int n) const;
    const std::vector<TTitleObject>& GroupTitles() const { return m_groupTitles; }
    // The clipboard's first line with group titles: for each title a tab and
    // its text once per column it spans, then CR LF; empty without the row.
    QString GroupTitleLine() const;

    // --- marks (table rows from 1)
    bool IsMarked(int row) const;
    // Answers whether the mark changed (false for the current state and for a
    // row that does not exist).
    bool SetMarked(int row, bool flag);
    void UnmarkAll();
    std::int32_t MarkedCount() const { return m_markedCount; }
    // Deletes every marked row node with its sub-rows, from the last id to
    // the first, and re-attaches; false (nothing changed) when none is marked.
    bool DeleteMarkedRows();

    // --- sizes, colours, counts
    std::int32_t TotalHeight() const { return m_totalHeight; }
    std::int32_t TotalWidth() const { return m_totalWidth; }
    void SetTotalSize(std::int32_t width, std::int32_t height);
    std::int32_t NegativeColor() const { return m_negColor; }
    std::int32_t PositiveColor() const { return m_posColor; }
    void SetNegativeColor(std::int32_t color) { m_negColor = color; }
    void SetPositiveColor(std::int32_t color) { m_posColor = color; }
    std::uint8_t Reserved() const { return m_reserved; }
    int ColCount() const { return m_colCount; }
    int RowCount() const { return m_rowCount; }
    int FixedCols() const { return m_fixedCols; }
    int FixedRows() const { return m_fixedRows; }
    // The grid row of table row 0 (the column titles): 1 with group titles.
    int TitleRow() const { return HasGroupTitles() ? 1 : 0; }

    // --- printing
    // The printed cells of columns first..last (1 .. last column when out of
    // order or out of bounds), row by row; only marked rows when any are.
    // Colours: fixed, result and negative as given (the table colours);
    // numbers with the given decimals (the project settings').
    std::vector<TPrintRow> BuildPrintCells(int first, int last, const TTableColors& colors, int decimals) const;

    // --- file form
    void SaveToStream(platform::BinaryWriter& file) const;
    // Reads the whole form first and changes this state only when it was
    // complete; raises platform::EInOutError otherwise. The grid owns the
    // table read.
    void CreateFromStream(platform::BinaryReader& file);

private:
    std::uint8_t m_flags = FlagAcceptDrop;
    std::int32_t m_markedCount = 0;
    std::int32_t m_totalHeight = 0;
    std::int32_t m_totalWidth = 0;
    std::int32_t m_negColor = 0xFF;
    std::int32_t m_posColor = 0;
    std::uint8_t m_reserved = 0;
    std::unique_ptr<TKumuFeld> m_owned;
    TKumuFeld* m_feld = nullptr;
    std::vector<TTitleObject> m_groupTitles;
    int m_colCount = 1;
    int m_rowCount = 1;
    int m_fixedCols = 1;
    int m_fixedRows = 1;
};

} // namespace calc
