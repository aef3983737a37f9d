/*
 * Turns the asset list into the bytes of one export file, either BIFF records or delimited text.
 * AssetExportBytes builds each row as a vector of cells, first the optional titles and then one
 * row per asset, and hands it to the writer, which picks the format from the options and keeps the
 * running row number. Title row and asset rows test the same flags in the same order, so a column
 * added or moved in one must change in the other. The writer's Finish comes after the last row,
 * because it appends the end record.
 */
#include "finance/abuexport.h"

#include "finance/abuadapter.h"
#include "platform/binarystream.h"
#include "platform/codepage.h"
#include "platform/delimitedtext.h"
#include "platform/numberformat.h"

#include <QLocale>

#include <vector>

namespace finance {

namespace {

constexpr int kMaxTextBytes = 255;

// One cell: a text, a number, or a number the program wrote as text.
struct TCell {
    bool number = false;
    QString text;
    double value = 0;
    // Matters in the text file only, where it bypasses DelimitedTextCell; a BIFF file writes such
    // a cell like any other text.
    bool figure = false;
};

// An invalid date gives an empty text, so the cell stays blank but keeps its column.
QString ShortDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

class TWriter {
public:
    // The options are held by reference and must outlive the writer. The BIFF start record goes
    // out here, ahead of any row.
    explicit TWriter(const TAssetExportOptions& options) : m_options(options), m_out(m_bytes)
    {
        if (m_options.spreadsheet) {
            for (int word : {0x0809, 8, 0, 0x0010, 0, 0})
                m_out.WriteU16(std::uint16_t(word));
        }
    }

    void Row(const std::vector<TCell>& cells)
    {
        for (std::size_t column = 0; column < cells.size(); ++column) {
            const TCell& cell = cells[column];
            if (m_options.spreadsheet)
                Biff(cell, int(column));
            else
                Text(cell, column == 0);
        }
        ++m_row;
    }

    // Call it once: in a BIFF file each call would append another end record. The text file gets
    // nothing more, hence no line break after its last row.
    QByteArray Finish()
    {
        if (m_options.spreadsheet) {
            m_out.WriteU16(0x000A);
            m_out.WriteU16(0);
        }
        return m_bytes;
    }

private:
    void Biff(const TCell& cell, int column)
    {
        if (cell.number) {
            // The record length 14 is three words (row, column, 0) plus the 8-byte double; the
            // type and length words themselves don't count.
            for (int word : {0x0203, 14, m_row, column, 0})
                m_out.WriteU16(std::uint16_t(word));
            m_out.WriteDouble(cell.value);
            return;
        }
        // Cut after the conversion, so the limit counts bytes as stored in the file.
        const QByteArray text = platform::ToCp1252(cell.text).left(kMaxTextBytes);
        // The 8 covers the four words before the text: "abc" gives a record length of 11 and a
        // text length of 3.
        for (int word : {0x0204, int(text.size()) + 8, m_row, column, 0, int(text.size())})
            m_out.WriteU16(std::uint16_t(word));
        m_out.WriteBytes(text);
    }

    void Text(const TCell& cell, bool first)
    {
        // The break is written ahead of a row's first cell, and the first row has none.
        if (first && m_row > 0)
            m_out.WriteBytes(QByteArrayLiteral("\r\n"));
        if (!first)
            m_out.WriteBytes(platform::ToCp1252(m_options.separator));
        if (cell.number)
            m_out.WriteBytes(platform::ToCp1252(platform::FormatNumber(cell.value, 2, false)));
        else if (cell.figure)
            m_out.WriteBytes(platform::ToCp1252(m_options.qualifier + cell.text + m_options.qualifier));
        else
            m_out.WriteBytes(
                platform::ToCp1252(platform::DelimitedTextCell(cell.text, m_options.separator, m_options.qualifier)));
    }

    const TAssetExportOptions& m_options;
    // Declared before m_out, which is constructed on it: members are initialised in declaration
    // order.
    QByteArray m_bytes;
    platform::BinaryWriter m_out;
    // Counts title and asset rows alike, so with titles off the first asset takes row 0.
    int m_row = 0;
};

TCell Text(const QString& text) { return {false, text, 0}; }
TCell Number(double value) { return {true, QString(), value}; }
// A number the export writes in a text cell (the asset number, the life,
// the proceeds): the program formats it itself, so it holds no formula, and
// it goes as it is, a minus and all; an apostrophe would make a negative
// proceeds text in a spreadsheet program.
TCell Figure(const QString& text) { return {false, text, 0, true}; }

} // namespace

// The position is the only key to a field, so this order must match the array in FromText. It is
// not the column order of the file, where the cost centre comes last.
QString TAssetExportFields::ToText() const
{
    QString text;
    for (bool on : {nummer, invest, eigenleistung, zugang, inbetriebnahme, nutzungsdauer, abgang, kostenstelle,
                    gruppe, afaArt, preissteigerung})
        text += on ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

// A character other than "1" switches its field off, while fields beyond the text's end keep their
// default, on. So "10" leaves the number on, turns the cost off and keeps the other nine on;
// surplus characters are ignored.
TAssetExportFields TAssetExportFields::FromText(const QString& text)
{
    TAssetExportFields fields;
    bool* all[] = {&fields.nummer, &fields.invest, &fields.eigenleistung, &fields.zugang, &fields.inbetriebnahme,
                   &fields.nutzungsdauer, &fields.abgang, &fields.kostenstelle, &fields.gruppe, &fields.afaArt,
                   &fields.preissteigerung};
    for (int i = 0; i < int(std::size(all)) && i < text.size(); ++i)
        *all[i] = text[i] == QLatin1Char('1');
    return fields;
}

QString ExportSeparator(const QString& comboText)
{
    return comboText == QStringLiteral("Tab") ? QStringLiteral("\t") : comboText;
}

QString ExportQualifier(const QString& comboText)
{
    return comboText == QStringLiteral("<kein>") ? QString() : comboText;
}

QByteArray AssetExportBytes(const TAnlageInterface& assets, const TAssetExportOptions& options, int* count)
{
    const TAssetExportFields& f = options.fields;
    TWriter writer(options);
    if (options.titles) {
        std::vector<TCell> titles{Text(QStringLiteral("Anlagename"))};
        auto title = [&](bool on, const char* text) {
            if (on)
                titles.push_back(Text(QString::fromUtf8(text)));
        };
        title(f.nummer, "Anlagennummer");
        title(f.invest, "Investsumme");
        title(f.eigenleistung, "Eigenleistung");
        title(f.zugang, "Anlagenzugang");
        title(f.inbetriebnahme, "Inbetriebnahme");
        title(f.nutzungsdauer, "Nutzungsdauer in Monaten");
        // One flag governs two columns, date and proceeds, here and in the asset rows.
        title(f.abgang, "Abgangsdatum");
        title(f.abgang, "Abgangserlös");
        title(f.gruppe, "Anlagengruppe");
        title(f.afaArt, "Abschreibungsart");
        title(f.preissteigerung, "Preissteigerung");
        title(f.kostenstelle, "Kostenstelle");
        writer.Row(titles);
    }
    for (int i = 0; i < assets.Count(); ++i) {
        const TAnlageItem& a = *assets.GetItem(i);
        std::vector<TCell> cells{Text(a.Name)};
        if (f.nummer)
            cells.push_back(Figure(QString::number(a.ID)));
        if (f.invest)
            cells.push_back(Number(double(a.Invest)));
        if (f.eigenleistung)
            cells.push_back(Number(double(a.Eigenleistung)));
        if (f.zugang)
            cells.push_back(Text(ShortDate(a.Investdatum)));
        if (f.inbetriebnahme)
            cells.push_back(Text(ShortDate(a.Inbetriebnahme)));
        if (f.nutzungsdauer)
            cells.push_back(Figure(QString::number(a.Nutzungsdauer)));
        if (f.abgang) {
            // The flag decides, not the date: the import fills Abgang with the horizon's end month
            // for an asset without disposal. Both cells are still added when empty, or the later
            // columns would slip under the wrong titles.
            cells.push_back(Text(a.VorzeitigerAbgang ? ShortDate(a.Abgang) : QString()));
            cells.push_back(
                Figure(a.VorzeitigerAbgang ? platform::FormatNumber(a.Abgangserloes, 2, false) : QString()));
        }
        if (f.gruppe)
            cells.push_back(Text(a.GetGroupName()));
        // Read from the group, not from the asset; an asset without a group counts as linear.
        if (f.afaArt)
            cells.push_back(Text(a.Gruppe && a.Gruppe->AfaIndex == 1 ? QStringLiteral("keine")
                                                                      : QStringLiteral("linear")));
        if (f.preissteigerung)
            cells.push_back(Number(double(a.Preissteigerung)));
        if (f.kostenstelle)
            cells.push_back(Text(a.GetKSTName()));
        writer.Row(cells);
    }
    // The title row is not counted.
    if (count)
        *count = assets.Count();
    return writer.Finish();
}

} // namespace finance
