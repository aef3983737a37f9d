/*
 * Reads and writes the stored form of a report's objects and lays tables out in page-wide strips.
 * MakeObject creates an object from its kind number; ReadFromStream then fills it, base part
 * first, in the order in which WriteToStream puts the fields out. The stream carries no field
 * tags, so the two must change together. Readers mask or clamp small fields and throw EInOutError
 * on lengths and sizes out of range. Picture and RTF bytes do not pass through these streams. A
 * table keeps source rows apart from laid-out rows, so Layout has to run again after cells are
 * added or read.
 */
#include "output/reportobjects.h"

#include "platform/binarystream.h"
#include "platform/errors.h"

#include <QDateTime>
#include <QLocale>


#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace output {

using platform::BinaryReader;
using platform::BinaryWriter;
using platform::EInOutError;

namespace {

QString DamagedText()
{
    return QStringLiteral("Die Berichtsdatei ist beschädigt.");
}

// A length in mm from a report file: anything not finite or beyond a few
// metres cannot come from the program and would break the layout.
Extended ReadMm(BinaryReader& file)
{
    const Extended value = file.ReadExtended();
    // NaN compares false with both limits, so the isfinite test has to catch it.
    if (!std::isfinite(value) || value < -10000 || value > 10000)
        throw EInOutError(DamagedText());
    return value;
}

// Looks at the length first and then seeks back, because ReadLongString reads the length itself. A
// negative or oversized length is thus refused before the string is read.
QString ReadText(BinaryReader& file)
{
    const qint64 pos = file.Pos();
    const std::int32_t len = file.ReadI32();
    if (len < 0 || len > kMaxReportText)
        throw EInOutError(DamagedText());
    file.Seek(pos);
    return file.ReadLongString();
}

// Folds any non-zero byte to 1, so flags that were read compare equal to flags set in the program
// and are written back as 0 or 1.
std::uint8_t ReadFlag(BinaryReader& file) { return file.ReadU8() ? 1 : 0; }

// Texts of up to 30 characters stay as they are; longer ones become 33 characters, dots included.
QString Cut30(const QString& text)
{
    return text.size() > 30 ? text.left(30) + QStringLiteral("...") : text;
}

} // namespace

// ------------------------------------------------------------ records

TFontSpec TFontSpec::Bold()
{
    TFontSpec font;
    font.style = StyleBold;
    return font;
}

// The masks keep the low byte of the charset, seven bits of the pitch and the four FontStyle bits.
// Only size and name length are checked; colour, height and pixels per inch are taken as stored.
void TFontSpec::Read(BinaryReader& file)
{
    charset = file.ReadI32() & 0xFF;
    color = file.ReadI32();
    height = file.ReadI32();
    name = ReadText(file);
    pitch = file.ReadI32() & 0x7F;
    pixelsPerInch = file.ReadI32();
    size = file.ReadI32();
    style = file.ReadU8() & 0x0F;
    if (size < 1 || size > 400 || name.size() > 64)
        throw EInOutError(DamagedText());
}

void TFontSpec::Write(BinaryWriter& file) const
{
    file.WriteI32(charset);
    file.WriteI32(color);
    file.WriteI32(height);
    file.WriteLongString(name);
    file.WriteI32(pitch);
    file.WriteI32(pixelsPerInch);
    file.WriteI32(size);
    file.WriteU8(style);
}

void TTitleRecord::Read(BinaryReader& file)
{
    // An alignment above 2 is not treated as damage but becomes AlignCenter: a stored 7 reads as
    // 2.
    alignment = std::min<std::uint8_t>(file.ReadU8(), AlignCenter);
    printed = ReadFlag(file);
    shown = ReadFlag(file);
    text = ReadText(file);
    font.Read(file);
}

void TTitleRecord::Write(BinaryWriter& file) const
{
    file.WriteU8(alignment);
    file.WriteU8(printed);
    file.WriteU8(shown);
    file.WriteLongString(text);
    font.Write(file);
}

void TPageRecord::Read(BinaryReader& file)
{
    alignment = std::min<std::uint8_t>(file.ReadU8(), AlignCenter);
    shown = ReadFlag(file);
    startNumber = file.ReadI32();
    prefix = ReadText(file);
    font.Read(file);
}

void TPageRecord::Write(BinaryWriter& file) const
{
    file.WriteU8(alignment);
    file.WriteU8(shown);
    file.WriteI32(startNumber);
    file.WriteLongString(prefix);
    font.Write(file);
}

// With start number 5, page 1 gives 1 + 4 = 5 and prints "Seite 5" under the default prefix; page
// 3 gives 7. The sum is formed in 64 bits because a start number from a file can be any int32.
QString TPageRecord::Text(int page) const
{
    const qint64 number = qint64(page) + (startNumber != 1 ? qint64(startNumber) - 1 : 0);
    const QString digits = QString::number(number);
    return prefix.isEmpty() ? digits : prefix + QLatin1Char(' ') + digits;
}

// Builds both parts and lets kind choose. Day 0 as date and time reads "Samstag, 30. Dezember
// 1899, 00:00 Uhr" in the long form and "30.12.1899, 00:00 h" in the short one. The fixed German
// locale keeps day and month names independent of the system's settings.
QString TDateTimeRecord::Text(double now) const
{
    const QDateTime moment = FromReportDate(source == 0 ? stored : now);
    static const QLocale german(QLocale::German, QLocale::Germany);
    const bool longForm = format == 0;
    const QString date = longForm ? german.toString(moment.date(), QStringLiteral("dddd, d. MMMM yyyy"))
                                  : moment.date().toString(QStringLiteral("dd.MM.yyyy"));
    // The suffix is added after formatting: inside the pattern, Qt would read its "h" as the hour.
    const QString time = moment.time().toString(QStringLiteral("hh:mm"))
                         + (longForm ? QStringLiteral(" Uhr") : QStringLiteral(" h"));
    switch (kind) {
    case Time:
        return time;
    case DateAndTime:
        return date + QStringLiteral(", ") + time;
    default:
        return date;
    }
}

// Takes the whole 32-byte block first, so the outer stream stands behind it although just 27 bytes
// are used: 10 for the width, 6 skipped, 10 for the height and 1 for the flag.
void TPictureOptions::Read(BinaryReader& file)
{
    const QByteArray block = file.ReadBytes(32);
    BinaryReader in(block);
    width = ReadMm(in);
    in.Skip(6);
    height = ReadMm(in);
    autoSize = ReadFlag(in);
}

// 10 + 6 + 10 + 1 + 5 bytes make up the 32 that Read takes; a new field has to come out of the
// zeros.
void TPictureOptions::Write(BinaryWriter& file) const
{
    file.WriteExtended(width);
    file.WriteZeros(6);
    file.WriteExtended(height);
    file.WriteU8(autoSize);
    file.WriteZeros(5);
}

// Relabels the clock time as UTC before subtracting, so a change to or from summer time neither
// adds nor drops an hour. 31.12.1899 06:00 gives 1.25.
double ToReportDate(const QDateTime& moment)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const QDateTime local(moment.date(), moment.time(), Qt::UTC);
    return double(epoch.msecsTo(local)) / 86400000.0;
}

// The inverse of ToReportDate: 1.25 gives 31.12.1899 06:00 as local clock time. Values that are
// not finite or far out of range become day 0 instead of an error, which also keeps the product
// well inside qint64.
QDateTime FromReportDate(double days)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    if (!std::isfinite(days) || days < -700000 || days > 3000000)
        days = 0;
    // Rounding to the nearest millisecond matters because a fraction of a day is rarely exact in a
    // double; cutting off could turn 06:00 into 05:59:59.999.
    const QDateTime utc = epoch.addMSecs(qint64(std::llround(days * 86400000.0)));
    return QDateTime(utc.date(), utc.time());
}

// ------------------------------------------------------------ base

TPreviewObject::TPreviewObject(std::uint8_t kind, QString title) : m_kind(kind), m_title(std::move(title)) {}

TPreviewObject::~TPreviewObject() = default;

// The setters go through Set, which raises the changed mark only when the value differs; setting
// the same value again leaves the mark alone.
void TPreviewObject::SetLeftMargin(Extended value) { Set(m_leftMargin, value); }
void TPreviewObject::SetSpaceBefore(Extended value) { Set(m_spaceBefore, value); }
void TPreviewObject::SetPageBreakBefore(bool value) { Set(m_pageBreakBefore, value); }
void TPreviewObject::SetVisible(bool value) { Set(m_visible, value); }

// Assigns the fields directly and not through the setters, so loading does not raise the changed
// mark. Derived classes call this first, since the base part leads their stored form.
void TPreviewObject::ReadFromStream(BinaryReader& file)
{
    // The title is the kind's own; a stored one only has to be readable.
    ReadText(file);
    m_leftMargin = ReadMm(file);
    m_pageBreakBefore = file.ReadU8() != 0;
    m_visible = file.ReadU8() != 0;
    m_spaceBefore = ReadMm(file);
}

void TPreviewObject::WriteToStream(BinaryWriter& file) const
{
    file.WriteLongString(m_title);
    file.WriteExtended(m_leftMargin);
    file.WriteU8(m_pageBreakBefore ? 1 : 0);
    file.WriteU8(m_visible ? 1 : 0);
    file.WriteExtended(m_spaceBefore);
}

// ------------------------------------------------------------ page

TPageObject::TPageObject(std::uint8_t orientation)
    : TPreviewObject(KindPage, QStringLiteral("Seiteneinstellungen")), m_orientation(orientation)
{
    // The base keeps the left and top page margins as its indent and space before. Setting them
    // from 0 to 20 raises the changed mark, hence the ClearChanged after it: a new page object
    // counts as unchanged.
    SetLeftMargin(20);
    SetSpaceBefore(20);
    ClearChanged();
}

void TPageObject::ReadFromStream(BinaryReader& file)
{
    TPreviewObject::ReadFromStream(file);
    m_bottomMargin = ReadMm(file);
    m_orientation = file.ReadU8() ? 1 : 0;
    m_rightMargin = ReadMm(file);
}

void TPageObject::WriteToStream(BinaryWriter& file) const
{
    TPreviewObject::WriteToStream(file);
    file.WriteExtended(m_bottomMargin);
    file.WriteU8(m_orientation);
    file.WriteExtended(m_rightMargin);
}

// ------------------------------------------------------------ header, footer

THeaderFooter::THeaderFooter(std::uint8_t kind, double created)
    : TPreviewObject(kind, kind == KindHeader ? QStringLiteral("Kopfzeile") : QStringLiteral("Fußzeile"))
{
    dateTime.stored = created;
    // A new footer shows date and page number, a new header neither. Free text starts hidden in
    // both and takes the plain font of the page number in place of the bold one a title record
    // begins with.
    const bool footer = kind == KindFooter;
    dateTime.shown = footer ? 1 : 0;
    pageNumber.shown = footer ? 1 : 0;
    text.alignment = AlignCenter;
    text.font = pageNumber.font;
    text.shown = 0;
}

// Date and page number count by their flag alone, as they always have something to print. Text and
// logo also need content: with the flag set but no text or no picture bytes they do not count.
bool THeaderFooter::HasItems() const
{
    return dateTime.shown || pageNumber.shown || (text.shown && !text.text.isEmpty())
           || (logoShown && !logo.isEmpty());
}

// Does not fill logo, so after loading logoShown can be 1 while HasItems still ignores the logo
// until its bytes are set.
void THeaderFooter::ReadFromStream(BinaryReader& file)
{
    TPreviewObject::ReadFromStream(file);
    dateTime.alignment = std::min<std::uint8_t>(file.ReadU8(), AlignCenter);
    dateTime.kind = std::min<std::uint8_t>(file.ReadU8(), TDateTimeRecord::DateAndTime);
    dateTime.format = ReadFlag(file);
    dateTime.source = ReadFlag(file);
    dateTime.shown = ReadFlag(file);
    // Taken unchecked; FromReportDate deals with impossible values when the date is formatted.
    dateTime.stored = file.ReadDouble();
    dateTime.font.Read(file);
    logoAlignment = std::min<std::uint8_t>(file.ReadU8(), AlignCenter);
    logoShown = ReadFlag(file);
    logoOptions.Read(file);
    pageNumber.Read(file);
    text.Read(file);
}

void THeaderFooter::WriteToStream(BinaryWriter& file) const
{
    TPreviewObject::WriteToStream(file);
    file.WriteU8(dateTime.alignment);
    file.WriteU8(dateTime.kind);
    file.WriteU8(dateTime.format);
    file.WriteU8(dateTime.source);
    file.WriteU8(dateTime.shown);
    file.WriteDouble(dateTime.stored);
    dateTime.font.Write(file);
    file.WriteU8(logoAlignment);
    file.WriteU8(logoShown);
    logoOptions.Write(file);
    pageNumber.Write(file);
    text.Write(file);
}

// ------------------------------------------------------------ table

void TTableCell::Read(BinaryReader& file)
{
    rowHeight = ReadMm(file);
    x = ReadMm(file);
    width = ReadMm(file);
    displayText = ReadText(file);
    alignment = std::min<std::uint8_t>(file.ReadU8(), AlignCenter);
    background = file.ReadI32();
    // A span of 0 must not get through: MeasureColumns divides the text width by it and moves on
    // by it.
    span = std::max<std::uint8_t>(file.ReadU8(), 1);
    drawText = ReadFlag(file);
    left = ReadFlag(file);
    right = ReadFlag(file);
    top = ReadFlag(file);
    bottom = ReadFlag(file);
    negative = ReadFlag(file);
    resultRow = ReadFlag(file);
    piece = file.ReadU8();
    fontStyle = file.ReadU8() & 0x0F;
    fontColor = file.ReadI32();
    pieceWidth = ReadMm(file);
    spanWidth = ReadMm(file);
    text = ReadText(file);
}

void TTableCell::Write(BinaryWriter& file) const
{
    file.WriteExtended(rowHeight);
    file.WriteExtended(x);
    file.WriteExtended(width);
    file.WriteLongString(displayText);
    file.WriteU8(alignment);
    file.WriteI32(background);
    file.WriteU8(span);
    file.WriteU8(drawText);
    file.WriteU8(left);
    file.WriteU8(right);
    file.WriteU8(top);
    file.WriteU8(bottom);
    file.WriteU8(negative);
    file.WriteU8(resultRow);
    file.WriteU8(piece);
    file.WriteU8(fontStyle);
    file.WriteI32(fontColor);
    file.WriteExtended(pieceWidth);
    file.WriteExtended(spanWidth);
    file.WriteLongString(text);
}

// The title starts in the cell font with bold added, so its face and size match the cells until
// one of the two is changed.
TTablePreview::TTablePreview(const QString& caption) : TPreviewObject(KindTable, QStringLiteral("Tabelle"))
{
    title.text = caption;
    title.font = tableFont;
    title.font.style |= StyleBold;
}

QString TTablePreview::GetCaption() const
{
    return Title() + QStringLiteral(" : ") + (title.text.isEmpty() ? QStringLiteral("ohne Titel") : Cut30(title.text));
}

// Row numbers count from 1, so row 1 is m_sourceRows[0]. A cell for row 0, for a row that does not
// exist or for a negative number other than -1 is dropped without an error. Laid-out rows are not
// touched.
void TTablePreview::AddCell(int row, const TTableCell& cell)
{
    m_hasSourceRows = true;
    TTableRow* target = nullptr;
    if (row == -1) {
        m_sourceRows.emplace_back();
        target = &m_sourceRows.back();
    } else if (row >= 1 && row <= int(m_sourceRows.size())) {
        target = &m_sourceRows[std::size_t(row - 1)];
    }
    if (!target)
        return;
    TTableCell copy = cell;
    copy.displayText = cell.text;
    // The layout works out the geometry on its own copies; source cells keep zeros here, whatever
    // the caller passed.
    copy.rowHeight = copy.x = copy.width = 0;
    target->cells.emplace_back(std::move(copy));
}

// The colours reach the cells in Layout, so rows already laid out keep the old ones until it runs
// again.
void TTablePreview::SetColors(std::int32_t fixed, std::int32_t result, std::int32_t negative)
{
    fixedColor = fixed;
    resultColor = result;
    negativeColor = negative;
}

// Drops source and laid-out rows together, so no layout of the old cells remains. Title, fonts,
// colours and width stay for a refill.
void TTablePreview::ClearContent()
{
    m_sourceRows.clear();
    m_hasSourceRows = false;
    m_layoutRows.clear();
    nextRow = 0;
}

// The band limit comes first, then the indent. With a band of 170 and an indent of 20, a width of
// 0 becomes 170 and then 150. The old value is compared at the end, so a passing step through 170
// does not mark the object changed when it was 150 before.
void TTablePreview::SetWidth(Extended w, Extended bandWidth)
{
    const Extended old = width;
    width = w;
    if (w == 0 || w > bandWidth)
        width = bandWidth;
    if (width + LeftMargin() > bandWidth)
        width = bandWidth - LeftMargin();
    if (width != old)
        MarkChanged();
}

namespace {

using TPieceRows = std::vector<std::vector<TTableCell>>;

// Every column as wide as its widest cell (spans share their width out), the
// value columns all as wide as the widest of them, with an allowance around
// every text; and one height for all rows.
std::vector<Extended> MeasureColumns(const std::vector<TTableRow>& rows, const TFontSpec& tableFont,
                                     const TMeasure& measure, Extended& rowHeight)
{
    // Grows with the longest row. Earlier cells of a row have filled the entries up to column, so
    // push_back below lands exactly on index c.
    std::vector<Extended> widths;
    Extended maxHeight = 0;
    for (const TTableRow& row : rows) {
        std::size_t column = 0;
        for (const auto& cell : row.cells) {
            // An empty cell ends its row here and in SplitSpans, so both see the same columns.
            if (!cell)
                break;
            TFontSpec font = tableFont;
            // Cell styles are added to the table font's; a cell cannot take bold away from a bold
            // table.
            font.style = std::uint8_t(font.style | cell->fontStyle);
            const TTextSize size = measure(cell->text, font);
            // A text 40 mm wide over two columns asks for 20 mm of each.
            const Extended w = size.width / cell->span;
            for (std::size_t c = column; c < column + cell->span; ++c) {
                if (c >= widths.size())
                    widths.push_back(w);
                else
                    widths[c] = std::max(widths[c], w);
            }
            maxHeight = std::max(maxHeight, size.height);
            column += cell->span;
        }
    }
    // Entry 0 is the title column and keeps its own width. Measured widths of 30, 12 and 18 become
    // 30, 18 and 18, and with the allowance 32, 20 and 20.
    if (widths.size() >= 2) {
        const Extended common = *std::max_element(widths.begin() + 1, widths.end());
        std::fill(widths.begin() + 1, widths.end(), common);
    }
    for (Extended& w : widths)
        w += 2; // allowance around every text
    rowHeight = maxHeight + 2;
    return widths;
}

// One piece per column: spans become pieces that know their part of it.
TPieceRows SplitSpans(const std::vector<TTableRow>& rows, const std::vector<Extended>& widths)
{
    TPieceRows work;
    for (const TTableRow& row : rows) {
        std::vector<TTableCell> pieces;
        std::size_t column = 0;
        for (const auto& cell : row.cells) {
            if (!cell)
                break;
            const int span = cell->span;
            if (span < 2) {
                TTableCell copy = *cell;
                // Outside a span the piece is the whole cell, so both widths are the column's.
                copy.pieceWidth = copy.spanWidth = column < widths.size() ? widths[column] : 0;
                pieces.push_back(copy);
                ++column;
                continue;
            }
            Extended total = 0;
            for (int k = 0; k < span && column + std::size_t(k) < widths.size(); ++k)
                total += widths[column + std::size_t(k)];
            // Runs along the span, so pieceWidth is the distance from the span's left edge to the
            // right edge of this piece. Over three columns of 20 mm the pieces get 20, 40 and 60,
            // each with a spanWidth of 60.
            Extended upTo = 0;
            for (int k = 0; k < span; ++k) {
                TTableCell copy = *cell;
                upTo += column < widths.size() ? widths[column] : 0;
                copy.piece = std::uint8_t(k + 1);
                copy.pieceWidth = upTo;
                copy.spanWidth = total;
                // Edges inside the span are switched off so that its pieces look like one cell;
                // Layout switches them on again where a strip cuts the span.
                if (k > 0)
                    copy.left = 0;
                if (k < span - 1)
                    copy.right = 0;
                pieces.push_back(copy);
                ++column;
            }
        }
        work.push_back(std::move(pieces));
    }
    return work;
}

// How many columns fit beside the indent: the title column plus as many value
// columns.
int FittingColumns(const std::vector<Extended>& widths, Extended leftMargin, Extended width)
{
    // With no indent, a width of 100 and columns of 30, 20, 20, 20 and 20, the sums 30, 50, 70 and
    // 90 fit and 110 does not, which gives 4: the title column and three value columns. The small
    // tolerance keeps a column that fills the width exactly from being lost to rounding.
    int fit = 0;
    Extended used = leftMargin;
    for (Extended w : widths) {
        if (used + w > width + 1e-9)
            break;
        used += w;
        ++fit;
    }
    return fit;
}

// The strips the value columns are printed in, each as its first column and
// column count. A strip ends before a column group that it would cut, so that
// the group is printed whole on the next strip; a group wider than a strip
// is cut where the strip is full.
std::vector<std::pair<int, int>> Strips(const TPieceRows& work, int columns, int fit)
{
    // Needs fit to be at least 2: with 1, end would equal start and the loop would never advance.
    // With 7 columns and fit 4, the strips are (1, 3) and (4, 3). If a group covers columns 3 and
    // 4, the first strip ends before it and the result is (1, 2), (3, 3) and (6, 1).
    std::vector<std::pair<int, int>> strips;
    for (int start = 1; start < columns;) {
        int end = std::min(columns, start + fit - 1);
        bool moved = true;
        // Moving the end back for one row may cut a group in another, so the rows are gone through
        // again until nothing moves. This ends because end only shrinks and always stays above
        // start.
        while (moved && end < columns) {
            moved = false;
            for (const std::vector<TTableCell>& pieces : work) {
                if (std::size_t(end) >= pieces.size())
                    continue;
                const TTableCell& next = pieces[std::size_t(end)];
                // The piece number leads back to the first column of the group: piece 2 at column
                // 4 means that the group starts at column 3.
                const int groupStart = end - (next.piece - 1);
                if (next.span >= 2 && next.piece > 1 && groupStart > start) {
                    end = groupStart;
                    moved = true;
                }
            }
        }
        strips.emplace_back(start, end - start);
        start = end;
    }
    return strips;
}

} // namespace

bool TTablePreview::Layout(const TMeasure& measure, Extended bandWidth)
{
    // Cleared first, so a layout that returns false leaves no outdated rows behind.
    m_layoutRows.clear();
    if (m_sourceRows.empty())
        return false;
    // Covers a table that has not been given a width yet. SetWidth may raise the changed mark
    // here.
    if (width <= 0 || width > bandWidth)
        SetWidth(width, bandWidth);
    const std::vector<Extended> widths = MeasureColumns(m_sourceRows, tableFont, measure, m_rowHeight);
    const TPieceRows work = SplitSpans(m_sourceRows, widths);
    const int fit = FittingColumns(widths, LeftMargin(), width);
    // Also protects Strips, which cannot advance when no value column fits beside the title
    // column.
    if (fit < 2)
        return false;
    const int columns = int(widths.size());
    const std::vector<std::pair<int, int>> strips = Strips(work, columns, fit);

    for (const auto& strip : strips) {
        // Named copies: the lambda below takes them by reference, which a
        // structured binding does not allow in every compiler.
        const int start = strip.first;
        const int last = strip.second + 1; // the strip's last position
        // The first strip starts at column 1, so the separator stands between strips and not
        // before the first.
        if (start > 1)
            m_layoutRows.emplace_back(std::nullopt);
        for (std::size_t r = 0; r < work.size(); ++r) {
            const std::vector<TTableCell>& pieces = work[r];
            TTableRow out;
            Extended x = 0;
            auto place = [&](const TTableCell& source, bool header, int position) {
                // Works on a copy because the pieces are used again: the title column is placed on
                // each strip.
                TTableCell cell = source;
                // The first row and the title column take the fixed colour and skip the negative
                // and result colours, so the title cell of a result row keeps the look of the
                // title column.
                if (header) {
                    cell.background = fixedColor;
                } else {
                    if (cell.negative)
                        cell.fontColor = negativeColor;
                    if (cell.resultRow)
                        cell.background = resultColor;
                }
                cell.rowHeight = m_rowHeight;
                cell.x = x;
                cell.displayText = cell.text;
                // Position 1 is the title column; position 2 is the first value column of the
                // strip. For a strip starting at column 4, positions 2 and 3 are columns 4 and 5.
                const int column = position == 1 ? 0 : start + position - 2;
                cell.width = column < columns ? widths[std::size_t(column)] : 0;
                // Closes the outer edges of the strip's value columns, which SplitSpans may have
                // switched off inside a span.
                if (position == last)
                    cell.right = 1;
                if (position == 2)
                    cell.left = 1;
                // One piece per strip draws the text of a span: its last piece, or the one at the
                // end of the strip when the span goes on. A span of three cut after two pieces
                // draws at piece 2 and again at piece 3 on the next strip.
                cell.drawText = (cell.span < 2 || cell.piece == cell.span || position == last) ? 1 : 0;
                x += cell.width;
                out.cells.emplace_back(std::move(cell));
            };
            if (!pieces.empty()) {
                place(pieces[0], true, 1);
                for (int p = 2; p <= last; ++p) {
                    const std::size_t index = std::size_t(start + p - 2);
                    // Rows may be shorter than the widest one; they end early, and an empty row
                    // still gets its entry, so each strip has as many rows as the source.
                    if (index >= pieces.size())
                        break;
                    place(pieces[index], r == 0, p);
                }
            }
            m_layoutRows.emplace_back(std::move(out));
        }
    }
    return true;
}

// Laid-out rows are not stored, so Layout has to run after loading. An exception on the way leaves
// the object partly filled.
void TTablePreview::ReadFromStream(BinaryReader& file)
{
    TPreviewObject::ReadFromStream(file);
    nextRow = file.ReadI32();
    pageBreakAfter = ReadFlag(file);
    fixedColor = file.ReadI32();
    negativeColor = file.ReadI32();
    resultColor = file.ReadI32();
    width = ReadMm(file);
    tableFont.Read(file);
    title.Read(file);
    m_sourceRows.clear();
    m_layoutRows.clear();
    m_hasSourceRows = file.ReadU8() != 0;
    if (!m_hasSourceRows)
        return;
    // Every row takes at least one byte, every cell at least one: counts
    // beyond what remains mark a damaged file before anything is reserved.
    const std::int32_t rows = file.ReadCount(std::int32_t(std::min<qint64>(kMaxTableRows, file.Remaining())));
    for (std::int32_t r = 0; r < rows; ++r) {
        TTableRow row;
        if (file.ReadU8()) {
            // The minimum is taken in 64 bits before the cast, so a very large remainder cannot
            // wrap around in int32.
            const std::int32_t cells =
                file.ReadCount(std::int32_t(std::min<qint64>(kMaxTableCells, file.Remaining())));
            for (std::int32_t c = 0; c < cells; ++c) {
                if (!file.ReadU8()) {
                    row.cells.emplace_back(std::nullopt);
                    continue;
                }
                TTableCell cell;
                cell.Read(file);
                row.cells.emplace_back(std::move(cell));
            }
        }
        // A row marked as absent is kept as an empty one, so the numbers of the rows behind it do
        // not shift.
        m_sourceRows.push_back(std::move(row));
    }
}

// Stores the source rows but neither the layout nor the refill function with its column range.
// Without source rows the stream ends after the flag, just where ReadFromStream stops.
void TTablePreview::WriteToStream(BinaryWriter& file) const
{
    TPreviewObject::WriteToStream(file);
    file.WriteI32(nextRow);
    file.WriteU8(pageBreakAfter);
    file.WriteI32(fixedColor);
    file.WriteI32(negativeColor);
    file.WriteI32(resultColor);
    file.WriteExtended(width);
    tableFont.Write(file);
    title.Write(file);
    file.WriteU8(m_hasSourceRows ? 1 : 0);
    if (!m_hasSourceRows)
        return;
    file.WriteI32(std::int32_t(m_sourceRows.size()));
    for (const TTableRow& row : m_sourceRows) {
        file.WriteU8(1);
        file.WriteI32(std::int32_t(row.cells.size()));
        for (const auto& cell : row.cells) {
            // Empty cells are written as a single 0, which keeps the cells behind them in place.
            file.WriteU8(cell ? 1 : 0);
            if (cell)
                cell->Write(file);
        }
    }
}

// ------------------------------------------------------------ pictures

TImagePreview::TImagePreview(std::uint8_t kind, QString title) : TPreviewObject(kind, std::move(title))
{
    // A starting value: every kind but the bitmap begins with .EMF, and ReadFromStream replaces it
    // with the stored extension.
    extension = kind == KindBitmap ? QStringLiteral(".BMP") : QStringLiteral(".EMF");
}

// The comparison is exact: upper case with the leading dot, so ".png" or "PNG" is not accepted.
bool TImagePreview::IsPictureExtension(const QString& ext)
{
    static const QStringList known = {QStringLiteral(".BMP"), QStringLiteral(".EMF"), QStringLiteral(".WMF"),
                                      QStringLiteral(".SVG"), QStringLiteral(".PNG"), QStringLiteral(".JPG")};
    return known.contains(ext);
}

QString TImagePreview::GetCaption() const
{
    return Title() + QStringLiteral(" : ") + (title.text.isEmpty() ? QStringLiteral("ohne Titel") : Cut30(title.text));
}

void TImagePreview::ReadFromStream(BinaryReader& file)
{
    TPreviewObject::ReadFromStream(file);
    extension = ReadText(file);
    // SideExtension hands this text on as the side file's extension, so anything outside the known
    // list is refused here. The picture bytes come separately through SetSideData.
    if (!IsPictureExtension(extension))
        throw EInOutError(DamagedText());
    options.Read(file);
    title.Read(file);
}

void TImagePreview::WriteToStream(BinaryWriter& file) const
{
    TPreviewObject::WriteToStream(file);
    file.WriteLongString(extension);
    options.Write(file);
    title.Write(file);
}

// ------------------------------------------------------------ text

TTextPreview::TTextPreview() : TPreviewObject(KindText, QStringLiteral("Text")) {}

QString TTextPreview::GetCaption() const
{
    return Title() + QStringLiteral(" : ") + (firstLine.isEmpty() ? QStringLiteral("ohne Titel") : Cut30(firstLine));
}

// Restores neither the RTF bytes nor firstLine. SetSideData supplies the bytes but does not derive
// firstLine, so the caption says "ohne Titel" until firstLine is set.
void TTextPreview::ReadFromStream(BinaryReader& file)
{
    TPreviewObject::ReadFromStream(file);
    width = ReadMm(file);
}

void TTextPreview::WriteToStream(BinaryWriter& file) const
{
    TPreviewObject::WriteToStream(file);
    file.WriteExtended(width);
}

// Follows the same rule as the table's SetWidth: a width of 150 with an indent of 30 in a band of
// 170 is cut to 140.
void TTextPreview::SetWidth(Extended w, Extended bandWidth)
{
    const Extended old = width;
    width = w;
    if (w == 0 || w > bandWidth)
        width = bandWidth;
    if (width + LeftMargin() > bandWidth)
        width = bandWidth - LeftMargin();
    if (width != old)
        MarkChanged();
}

// ------------------------------------------------------------ factory

std::unique_ptr<TPreviewObject> MakeObject(std::uint8_t kind)
{
    // The stored date of a new header or footer. With the default source 0 that date is the one
    // printed, until ReadFromStream puts the date from the file in its place.
    const double now = ToReportDate(QDateTime::currentDateTime());
    switch (kind) {
    case KindBitmap:
        return std::make_unique<TImagePreview>(KindBitmap, QStringLiteral("Bitmap"));
    case KindMetaFile:
        return std::make_unique<TImagePreview>(KindMetaFile, QStringLiteral("Metafile"));
    case KindGrafic:
        return std::make_unique<TImagePreview>(KindGrafic, QStringLiteral("Grafik"));
    case KindTable:
        return std::make_unique<TTablePreview>();
    case KindText:
        return std::make_unique<TTextPreview>();
    case KindHeader:
    case KindFooter:
        return std::make_unique<THeaderFooter>(kind, now);
    case KindPage:
        return std::make_unique<TPageObject>();
    default:
        // A kind number from a file may be unknown, so callers have to test the result before
        // using it.
        return nullptr;
    }
}

} // namespace output
