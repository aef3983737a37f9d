#pragma once
// The cumulated result table: the in-memory form of every tabular result
// (reports, node tables, key-figure tables, query results, statistics).
// Rows are the nodes of a general tree, each owning a TRowObject with one cell
// per column; the column titles form a second tree (TColTree) whose nodes own
// their title cells. The calculation adds values into the cells, the table
// windows show them and the result cache stores the table in its file form.
//
// Addressing: rows are numbered from 1 in outline order through expanded
// parents; columns from 1 by cell position; row 0 is the title row and column
// 0 the row-name column.
//
// Row numbers are resolved through a cached list of the visible rows, so that
// booking a value costs the same for the last row as for the first. The list
// is rebuilt whenever the row tree's structure version has moved since it was
// made, so changes through TTree or TNode directly (adding or deleting rows,
// expanding or collapsing them, exchanging or reading the tree) are seen
// without any call from the one who made them. A row that AddRow puts behind
// every other node only extends the list, so that a table built row by row,
// each row booked right after it was added, stays linear.

#include "calc/kumugridstate.h"
#include "model/tree.h"
#include "platform/realformats.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace model {
class TRealList;
}

namespace calc {

using platform::Extended;
class TExportOptions;

// Decimal places of shown numbers where no project settings say otherwise;
// the project settings hold the project's (0 to 4).
inline constexpr int kDefaultDecimals = 2;

// Table colours as Windows colour values (red in the low byte): titles,
// total rows, negative numbers. The user chooses them for the program; the
// printed tables and the HTML pages take them from whoever prints or writes.
struct TTableColors {
    std::int32_t fixed = 0xC0C0C0;
    std::int32_t result = 0xFFFF;
    std::int32_t negative = 0xFF;
    bool operator==(const TTableColors&) const = default;
};

// One cell: a number or a text of up to 255 characters, with an orientation
// (1 horizontal, 0 turned by 90 degrees). Also the title object of a column.
class TKumuInhalt : public model::TNodeObject {
public:
    enum Kind : std::uint8_t { KindNumber = 0, KindText = 1 };

    TKumuInhalt() = default;                      // number 0, flag 0, horizontal
    explicit TKumuInhalt(const QString& text);    // a title cell (text, horizontal)
    explicit TKumuInhalt(platform::BinaryReader& file);
    TKumuInhalt(const TKumuInhalt& other);
    TKumuInhalt& operator=(const TKumuInhalt& other);
    TKumuInhalt(TKumuInhalt&&) noexcept = default;
    TKumuInhalt& operator=(TKumuInhalt&&) noexcept = default;

    // Same kind and contents, flag 0, horizontal.
    std::unique_ptr<model::TNodeObject> Clone() const override;
    void SaveToFile(platform::BinaryWriter& file) const override;

    std::uint8_t GetOrientation() const { return m_orientation; }
    void SetOrientation(std::uint8_t orientation) { m_orientation = orientation; }
    std::uint8_t GetKind() const { return m_kind; }
    std::uint8_t GetCellFlag() const { return m_cellFlag; }
    bool IsNumber() const { return m_kind == KindNumber; }
    bool IsText() const { return m_kind == KindText; }

    // The stored value of a number cell, 0 for any other kind.
    Extended GetValue() const { return m_kind == KindNumber ? StoredValue() : 0; }
    // The text of a text cell, empty for any other kind.
    QString GetText() const { return m_kind == KindText && m_text ? *m_text : QString(); }
    // Makes the cell a number cell holding value.
    void SetValue(Extended value);
    // Adds to a number cell; any other cell stays as it is.
    void AddValue(Extended value)
    {
        if (m_kind == KindNumber)
            Store(StoredValue() + value);
    }
    // Makes the cell a text cell holding the first 255 characters.
    void SetText(const QString& text);
    // An empty number cell: value 0, flag 0; the orientation stays.
    void Clear();
    // Copies kind and contents (value or text) from another cell.
    void CopyContents(const TKumuInhalt& other);
    // No text, or exactly 0 as stored (-0 included).
    bool IsEmpty() const;

private:
    Extended StoredValue() const { return platform::FromExtendedBytes(m_value.data()); }
    void Store(Extended value) { platform::StoreExtendedBytes(m_value.data(), value); }
    // An empty text is kept as none.
    void SetStoredText(const QString& text);

    // Tables hold cells by the hundred thousand: the value keeps only the
    // ten bytes of its extended form, where a long double would align the
    // cell to 16 bytes, and the rare text sits apart. A cell takes 32 bytes.
    std::unique_ptr<QString> m_text; // text cells with a text only
    platform::ExtendedBytes m_value{}; // all zero: 0
    std::uint8_t m_orientation = 1;
    std::uint8_t m_cellFlag = 0;
    std::uint8_t m_kind = KindNumber;
};

// The data of one row: its own column count, factor, name, flags and cells.
class TRowObject : public model::TNodeObject {
public:
    enum Flag : std::uint8_t { FlagMarked = 0x01, FlagTotal = 0x02, FlagEmpty = 0x04, FlagBold = 0x08 };

    // A row made without a table: no cells, factor 1.0.
    TRowObject() = default;
    // columns empty number cells; the column count is columns (0..65535).
    TRowObject(int columns, Extended factor, const QString& name);
    explicit TRowObject(platform::BinaryReader& file);

    // Column count, name, flags and cell clones; factor 1.0.
    std::unique_ptr<model::TNodeObject> Clone() const override;
    void SaveToFile(platform::BinaryWriter& file) const override;

    std::uint16_t GetColumnCount() const { return m_columnCount; }
    void SetColumnCount(std::uint16_t count) { m_columnCount = count; }
    Extended GetFactor() const { return m_factor; }
    void SetFactor(Extended factor) { m_factor = factor; }
    const QString& GetName() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    std::uint8_t GetFlags() const { return m_flags; }
    void SetFlags(std::uint8_t flags) { m_flags = flags; }
    bool HasFlag(Flag flag) const { return m_flags & flag; }
    void SetFlag(Flag flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }

    int CellCount() const { return int(m_cells.size()); }
    // The cell at position column (from 1), or nullptr outside the cell list.
    TKumuInhalt* Cell(int column);
    const TKumuInhalt* Cell(int column) const;
    // The cell that column addresses: inside the row's column count and its
    // cell list; nullptr otherwise.
    TKumuInhalt* AddressedCell(int column);
    const TKumuInhalt* AddressedCell(int column) const;
    std::vector<TKumuInhalt>& Cells() { return m_cells; }
    const std::vector<TKumuInhalt>& Cells() const { return m_cells; }

    // The emptiness test: no cells, or every cell empty. Stores the answer in
    // the empty flag and returns it.
    bool TestEmpty();

private:
    std::uint16_t m_columnCount = 0;
    Extended m_factor = 1.0L;
    QString m_name;
    std::uint8_t m_flags = 0;
    std::vector<TKumuInhalt> m_cells;
};

// The column titles of a table: one node per column, captioned with the title
// and owning a TKumuInhalt title cell.
class TColTree : public model::TTree {
public:
    model::TTreeClass TreeClass() const override { return &model::CreateEmptyTree<TColTree>; }
    model::TNodeObjectClass NodeObjectClass() const override
    {
        return &model::CreateNodeObjectFromFile<TKumuInhalt>;
    }
};

class TKumuFeld : public model::TTree {
public:
    // Create: no rows, no columns, factor 1.0, the next serial number.
    TKumuFeld();
    ~TKumuFeld() override;
    // CreateSize: columns untitled top-level columns and rows unnamed
    // top-level rows of empty number cells (counts below 0 count as 0).
    static std::unique_ptr<TKumuFeld> CreateSize(int columns, int rows);
    // CreateFromFile: a new table read from the table stream. Raises
    // platform::EInOutError on a short or damaged stream.
    static std::unique_ptr<TKumuFeld> CreateFromFile(platform::BinaryReader& file);

    // Reads the table stream into this table. The stream is read into a fresh
    // table first; on an error this table stays exactly as it was.
    void ReadFromFile(platform::BinaryReader& file) override;
    void SaveToFile(platform::BinaryWriter& file) const override;
    model::TTreeClass TreeClass() const override { return &model::CreateEmptyTree<TKumuFeld>; }
    // A copy with a new serial number and factor 1.0 (in the table and every
    // row); the caller sets the source's factor when it needs it.
    std::unique_ptr<model::TTree> Clone() const override;
    std::unique_ptr<TKumuFeld> CloneTable() const;
    model::TNodeObjectClass NodeObjectClass() const override
    {
        return &model::CreateNodeObjectFromFile<TRowObject>;
    }

    std::int32_t GetSerial() const { return m_serial; }
    std::uint16_t GetColumnCount() const { return m_columnCount; }
    std::uint16_t GetRowCount() const { return m_rowCount; }
    Extended GetFactor() const { return m_factor; }
    TColTree* GetColTree() const { return m_colTree.get(); }

    // Reading.
    Extended GetValue(int row, int column) const;
    // Numbers with the given decimals (the project settings'); titles, row
    // names and text cells as they are.
    QString GetText(int row, int column, int decimals) const;
    QString GetText(int row, int column) const { return GetText(row, column, kDefaultDecimals); }
    // The orientation of the cell (row >= 1) or of the column's title object
    // (row 0) as a flag: 0 is vertical, anything else horizontal; true when
    // there is no such cell or object.
    bool IsHorizontal(int row, int column) const;
    TKumuInhalt* GetCell(int row, int column) const;
    // GetCell for a row object of this table, found once for many columns.
    TKumuInhalt* GetCell(TRowObject& row, int column) const;
    model::TNode* GetRowNode(int row) const;         // row from 1
    model::TNode* GetRowByIndex(int index) const;    // index from 0
    model::TNode* GetColumnNode(int index) const;    // index from 0
    // The row object of a row number, or nullptr.
    TRowObject* GetRowObject(int row) const;
    bool IsMarked(int row) const { return HasRowFlag(row, TRowObject::FlagMarked); }
    bool IsTotalRow(int row) const { return HasRowFlag(row, TRowObject::FlagTotal); }
    bool IsEmptyRow(int row) const { return HasRowFlag(row, TRowObject::FlagEmpty); }
    bool IsBoldRow(int row) const { return HasRowFlag(row, TRowObject::FlagBold); }

    // Writing.
    void SetValue(int row, int column, Extended value);
    void AddValue(int row, int column, Extended value);
    void AddValues(int row, const model::TRealList* values, int step, int start);
    void SetText(int row, int column, const QString& text);
    void SetMarked(int row, bool flag) { SetRowFlag(row, TRowObject::FlagMarked, flag); }
    void SetTotalRow(int row, bool flag) { SetRowFlag(row, TRowObject::FlagTotal, flag); }
    void SetBoldRow(int row, bool flag) { SetRowFlag(row, TRowObject::FlagBold, flag); }
    void SetFactor(Extended factor);

    // Structure. Parents are node ids of the row or column tree (0: top level).
    model::TNode* AddColumn(int parent, const QString& title, bool extend);
    model::TNode* AddRow(int parent, const QString& name);
    void DeleteRow(int id);
    void ClearColumns(bool dropCells);
    void DeleteColumnsEvery(int start, int step);
    void ClearValues();
    void UnmarkAll();
    // Nothing happens unless force is set: a caller that follows the project
    // settings passes their zero-row switch.
    void RemoveEmptyRows(bool force);
    // RemoveEmptyRows(true) on a copy shown in place of a table: every row
    // first keeps its id in that table as its node tag (a tag set before
    // stays, so a copy of such a copy still knows the first table's ids).
    // Answers whether any row went.
    bool RemoveEmptyRowsKeepingIds();
    // The id a row (from 1) has in the table it was copied from before
    // RemoveEmptyRowsKeepingIds; its own id when nothing was removed; 0 for
    // a missing row.
    int SourceRowId(int row) const;
    int CountEmptyRows(bool all);
    void Transpose();

    // Exports (tableexport.cpp, file forms in tableexport.h). CopyToClipboard
    // builds the tab-separated text of the marked rows with their expanded
    // descendants (when none is marked, of every row not below a collapsed
    // one), after the clipboard's old text when the user keeps it, else after
    // a title line; with put it becomes the clipboard text. The text is
    // returned either way. Numbers go with the given decimals (the project
    // settings') in every export. mark: a line that stands first in what the
    // copy adds, after kept text too (a stale window's marked title), empty
    // for none; headLines: lines that stand above the title line and go
    // with it (a window's group titles).
    QString CopyToClipboard(bool put, int decimals, const QString& mark = QString(),
                            const QString& headLines = QString()) const;
    // Asks for a file name and writes the spreadsheet file, with the group
    // titles the window shows over the columns; WriteXLS writes it without
    // asking.
    void ExportXLS(const QString& title, int decimals, const std::vector<TTitleObject>& groupTitles = {}) const;
    void WriteXLS(const TExportOptions& options, const QString& fileName, const QString& title, int decimals) const;
    // Opens the HTML export dialog and writes the page it asks for; WriteHTML
    // writes the page without asking. The page names the project after its
    // file (HtmlProjectName).
    void ExportHTML(const QString& title, int decimals, const QString& projectFileName) const;
    void WriteHTML(const TExportOptions& options, const QString& fileName, const QString& title, int decimals,
                   const QString& projectFileName) const;

    // Drops the cached row list; the next row lookup rebuilds it. Not needed
    // after changes to the row tree, which the table notices by itself.
    void RowsChanged() { m_rowsValid = false; }

private:
    bool HasRowFlag(int row, TRowObject::Flag flag) const;
    void SetRowFlag(int row, TRowObject::Flag flag, bool on);
    const std::vector<model::TNode*>& VisibleRows() const;
    template <class F> void ForEachRow(F&& f) const; // every row object, pre-order
    void TakeOver(TKumuFeld& other);                 // swaps the whole contents

    std::unique_ptr<TColTree> m_colTree;
    std::int32_t m_serial = 0;
    std::uint16_t m_columnCount = 0;
    std::uint16_t m_rowCount = 0;
    Extended m_factor = 1.0L;

    mutable std::vector<model::TNode*> m_visibleRows;
    mutable bool m_rowsValid = false;
    mutable std::uint64_t m_rowsVersion = 0; // the structure version m_visibleRows was made at
};

// Tables read from a file keep their stored serial numbers, which an older
// session handed out; the reader raises the counter past each of them, so that
// no table made afterwards takes a number that is already in use.
void RaiseSerialCounter(std::int32_t serial);

// The text of a number in a result table: German separators, thousands
// grouping, 15 significant digits and the given number of decimals.
QString FormatTableNumber(Extended value, int decimals);

} // namespace calc
