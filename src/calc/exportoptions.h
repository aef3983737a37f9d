#pragma once
// The settings of one HTML export of result tables, and what the interactive
// export of one table hands to the HTML export dialog and takes back from it.
//
// TExportOptions holds its fields in this order: result colour, fixed colour,
// negative colour (int32 Windows colour values, red in the low byte), without
// correction form (byte, 1 leaves the form out), recipient, one sheet for all
// columns (byte), the period flags (string list), the number of listed
// periods, the column list, the four counters (exported periods + 1, table
// entries, table mask, checked tables), the overview's period kind (byte and
// 16-bit copy), flags, and the spreadsheet side file (byte). The page writers
// read the colours, the form switch, the recipient, the column list and the
// side-file switch; the rest belongs to the HTML export dialog.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace model {
class TTime;
}

namespace calc {

class TExportOptions {
public:
    // Create: every field zero or empty, two empty string lists.
    TExportOptions() = default;
    static std::unique_ptr<TExportOptions> Create() { return std::make_unique<TExportOptions>(); }
    // CreateCopy: every field and both string lists copied.
    static std::unique_ptr<TExportOptions> CreateCopy(const TExportOptions& other)
    {
        return std::make_unique<TExportOptions>(other);
    }

    std::int32_t resultColor = 0;     // background of total rows
    std::int32_t fixedColor = 0;      // background of title cells and row titles
    std::int32_t negativeColor = 0;   // font colour of negative numbers
    std::uint8_t withoutForm = 0;     // 1: no correction form
    QString recipient;                // where the correction form sends to
    std::uint8_t oneSheet = 0;        // one sheet for all columns
    QStringList periodFlags;          // per listed period "exp" or "noe"
    std::int32_t periodCount = 0;     // listed periods
    QStringList columns;              // per table column "exp" (exported) or "noe"
    std::int32_t exportedPeriods = 0; // exported periods + 1
    std::int32_t tableEntries = 0;
    std::int32_t tableMask = 0;       // bit i: table entry i chosen
    std::int32_t checkedTables = 0;
    std::uint8_t periodKind = 0;      // period kind of the overview
    std::uint16_t periodKindWord = 0; // its 16-bit copy
    std::uint8_t flags = 0;
    std::uint8_t sideFile = 0;        // 1: also a spreadsheet file next to the page

    // Whether the column at index (from 0) is exported: its list entry
    // contains "exp"; a column without an entry is not.
    bool IsColumnExported(int index) const;
    // The exported columns as column numbers from 1, up to columnCount.
    std::vector<int> ExportedColumns(int columnCount) const;
};

// "#RRGGBB" of a Windows colour value (red in the low byte), upper case.
QString HtmlColor(std::int32_t color);

// The interactive HTML export of one table and the HTML export dialog meet
// here: the table fills the column titles (all checked) and the dialog, the
// editor registered as "THTMLExportDlg" for this type, answers with its
// settings, the ticks of the columns and its switches.
struct THtmlExportRequest {
    int pageMask = 9;                  // the column page and the options page
    QStringList columnTitles;          // in column order
    std::vector<bool> columnChecked;   // one per title; the dialog unticks
    TExportOptions options;            // the dialog's settings after OK
    bool dontExportCollapsedRows = false; // "eingeklappte Zeilen nicht exportieren"
    bool preview = true;               // "Vorschau im Internet Browser"
    // The export of a whole project: the horizon whose periods the dialog
    // lists (not owned, nullptr for one table), the extra pages the user
    // lists with the project's (full paths), and the folders the dialog
    // starts in and keeps.
    const model::TTime* horizon = nullptr;
    QStringList extraFiles;
    QString htmlPath;
    QString exportPath;
};

} // namespace calc
