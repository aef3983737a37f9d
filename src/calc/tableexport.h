#pragma once
// The file forms of the table exports, built in memory so that the writers in
// TKumuFeld only ask, write and open (kumufeld.h declares them).
//
// Spreadsheet file (BIFF, little-endian):
//     BOF    09 08 08 00 00 00 10 00 00 00 00 00
//     LABEL  04 02, uint16 text length + 8, uint16 row, uint16 column,
//            uint16 format 0, uint16 text length, the text in Windows-1252
//     NUMBER 03 02 0E 00, uint16 row, uint16 column, uint16 format 0,
//            the value as an 8-byte IEEE double
//     EOF    0A 00 00 00
// Row 0 column 0 holds the title, row 1 the group titles (the periods over
// their variant columns, each at the first written column it spans), row 2
// the column titles, and every row node (collapsed or not) sits at row
// number + 2 with its name indented by two blanks per level plus two.
// Numbers are number records, rounded to the decimals the window shows, so
// that a spreadsheet computes with them; text cells and values that are not
// finite are labels with the window's text.
//
// Labels are text to a spreadsheet program, whatever they begin with; the
// clipboard's tab-separated text keeps a text cell text as
// platform::DelimitedTextCell does.
//
// HTML page: Windows-1252 text, declared in its head
// (platform::kHtmlCharsetMeta); every text from the table or the user is
// escaped (platform/htmltext.h), and then its first euro sign becomes
// "&euro;". Every attribute value stands in double quotes, the names of the
// form's inputs too; the key handler's script string and the spreadsheet
// file's address are escaped for their script strings. The correction form
// is written only when a server address is set ("HTMLExport/Server" in the
// user settings, empty at first) and the options do not leave it out; the
// program itself never connects to that server.

#include "calc/exportoptions.h"
#include "calc/kumugridstate.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace calc {

class TKumuFeld;

// The settings key of the web server that takes the correction form, for
// example "https://www.example.com"; empty writes no form.
inline constexpr const char* kHtmlServerKey = "HTMLExport/Server";
QString HtmlFormServer();

// The name the pages give the project: its file's name without the folder
// and the extension.
QString HtmlProjectName(const QString& projectFileName);

// The spreadsheet bytes of the given columns (numbers from 1), numbers with
// the given decimals, with the group titles the window shows over them.
QByteArray BiffBytes(const TKumuFeld& table, const QString& title, const std::vector<int>& columns, int decimals,
                     const std::vector<TTitleObject>& groupTitles = {});

enum class HtmlWriter {
    Interactive, // a table window's export (ExportHTML)
    Batch,       // the export of all reports (WriteHTML)
};

struct THtmlPageRequest {
    HtmlWriter writer = HtmlWriter::Batch;
    QString title;
    QString projectName;
    QString server;          // empty: no correction form
    QString sideFileName;    // the spreadsheet file's name without folder; empty: none
    bool visibleRowsOnly = false;
    int decimals = 2;         // of the numbers (the project settings')
    std::vector<int> columns; // numbers from 1
    const TExportOptions* options = nullptr;
};

// The text of the page; the file holds it in Windows-1252.
QString HtmlPageText(const TKumuFeld& table, const THtmlPageRequest& request);
// The Windows-1252 bytes of a page text; characters the code page lacks
// become numeric character references.
QByteArray HtmlPageBytes(const QString& text);

// Whether the HTML export dialog exists, so that a table window can offer
// its HTML export.
bool CanExportHTML();

} // namespace calc
