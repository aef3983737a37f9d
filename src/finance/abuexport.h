#pragma once
// The asset export: one row per asset of the asset adapter, with the chosen
// columns, as a spreadsheet file or as a delimited text file.
//
// Spreadsheet file (BIFF, little-endian 16-bit words):
//     start   09 08, 08 00, 00 00, 10 00, 00 00, 00 00
//     text    04 02, L + 8, row, column, 00 00, L, then L bytes Windows-1252
//     number  03 02, 0E 00, row, column, 00 00, then the 8-byte IEEE double
//     end     0A 00, 00 00
// Row 0 holds the titles, the n-th asset row n; the column is the cell's
// place within its row. A text longer than 255 bytes is cut there.
//
// Text file: Windows-1252, rows separated by CR LF (none after the last);
// cells separated by the separator; a text cell is qualifier + text +
// qualifier, kept text for a spreadsheet program as
// platform::DelimitedTextCell keeps it (a leading apostrophe before a text
// that would begin a formula, a qualifier inside doubled); a number cell has
// 2 decimals, the decimal comma and no thousands separator. The asset
// number, the useful life and the proceeds of a disposal are numbers in text
// cells, written as they are.
//
// Only the user-interface thread uses it.

#include <QByteArray>
#include <QString>

namespace finance {

class TAnlageInterface;

struct TAssetExportFields {
    bool nummer = true;          // "Anlagennummer"
    bool invest = true;          // "Investsumme"
    bool eigenleistung = true;   // "Eigenleistung"
    bool zugang = true;          // "Anlagenzugang"
    bool inbetriebnahme = true;  // "Inbetriebnahme"
    bool nutzungsdauer = true;   // "Nutzungsdauer in Monaten"
    bool abgang = true;          // "Abgangsdatum" and "Abgangserlös"
    bool kostenstelle = true;    // "Kostenstelle"
    bool gruppe = true;          // "Anlagengruppe"
    bool afaArt = true;          // "Abschreibungsart"
    bool preissteigerung = true; // "Preissteigerung"

    // The choice as the settings keep it ("Felder"): one "0" or "1" per
    // field in the order above.
    QString ToText() const;
    static TAssetExportFields FromText(const QString& text);
};

struct TAssetExportOptions {
    TAssetExportFields fields;
    bool spreadsheet = true;
    bool titles = true;
    QString separator = QStringLiteral(";");
    QString qualifier = QStringLiteral("\"");
};

// The separator that the combo's text stands for: "Tab" is the tabulator.
QString ExportSeparator(const QString& comboText);
// The qualifier: "<kein>" is none.
QString ExportQualifier(const QString& comboText);

// The file's bytes for the assets in list order; count receives the number
// of asset rows.
QByteArray AssetExportBytes(const TAnlageInterface& assets, const TAssetExportOptions& options, int* count = nullptr);

} // namespace finance
