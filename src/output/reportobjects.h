#pragma once
// The objects of a composed report: the page object with the margins and the
// orientation, the page header and footer, tables, pictures and rich texts.
// This half holds what an object is and how it is stored; drawing lives in
// output/ui (reportrender.*).
//
// Stream forms (little-endian; an extended is the 10-byte float, a string an
// int32 length and that many Windows-1252 bytes):
//   base part    title string, left indent (10), page break before (1),
//                visible (1), space before (10)
//   font         charset (4), colour (4), height (4), face name string,
//                pitch (4), pixels per inch (4), size in points (4), style (1)
//   title        alignment (1), printed flag (1), shown (1), text, font
//   page number  alignment (1), shown (1), start number (4), prefix, font
//   picture opt. 32 bytes: width (10) at 0, height (10) at 16, auto-size (1)
//                at 26; the rest zero
//   page         base, bottom margin (10), orientation (1), right margin (10)
//   header/footer base, date (alignment, kind, format, source, shown: 1 each;
//                stored date: double, days since 30.12.1899; font), logo
//                (alignment 1, shown 1, picture options 32), page number,
//                free text (title form); the logo picture is not stored
//   picture      base, side-file extension string, picture options, title
//   text         base, print width (10)
//   table        base, next row (4), page break after (1), fixed colour (4),
//                negative colour (4), result colour (4), print width (10),
//                cell font, title, rows present (1), row count (4) and per
//                row: present (1), cell count (4), per cell: present (1) and
//                the cell form (see TTableCell::Write)

#include "calc/kumugridstate.h"
#include "platform/realformats.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace output {

using platform::Extended;

class TPrintPreview;

enum ObjectKind : std::uint8_t {
    KindBitmap = 0,
    KindMetaFile = 1,
    KindTable = 2,
    KindText = 3,
    KindGrafic = 4,
    KindHeader = 5,
    KindFooter = 6,
    KindPage = 7,
};

enum Alignment : std::uint8_t { AlignLeft = 0, AlignRight = 1, AlignCenter = 2 };

enum FontStyle : std::uint8_t { StyleBold = 1, StyleItalic = 2, StyleUnderline = 4, StyleStrikeOut = 8 };

// Longest text or name a report file may carry; longer lengths mark a damaged
// file.
inline constexpr std::int32_t kMaxReportText = 1 << 20;
// Most rows and cells per row of a stored table.
inline constexpr std::int32_t kMaxTableRows = 1 << 20;
inline constexpr std::int32_t kMaxTableCells = 4096;

// A font as the report stores it. Colours are Windows colour values (red in
// the low byte).
struct TFontSpec {
    std::int32_t charset = 1;
    std::int32_t color = 0;
    std::int32_t height = -13;
    QString name = QStringLiteral("Arial");
    std::int32_t pitch = 0;
    std::int32_t pixelsPerInch = 96;
    std::int32_t size = 10;
    std::uint8_t style = 0;

    bool operator==(const TFontSpec&) const = default;
    void Read(platform::BinaryReader& file);
    void Write(platform::BinaryWriter& file) const;
    static TFontSpec Bold();
};

struct TTitleRecord {
    std::uint8_t alignment = AlignLeft;
    TFontSpec font = TFontSpec::Bold();
    std::uint8_t printed = 0;
    std::uint8_t shown = 1;
    QString text;

    bool operator==(const TTitleRecord&) const = default;
    void Read(platform::BinaryReader& file);
    void Write(platform::BinaryWriter& file) const;
};

struct TPageRecord {
    std::uint8_t alignment = AlignRight;
    TFontSpec font;
    std::uint8_t shown = 0;
    std::int32_t startNumber = 1;
    QString prefix = QStringLiteral("Seite");

    bool operator==(const TPageRecord&) const = default;
    void Read(platform::BinaryReader& file);
    void Write(platform::BinaryWriter& file) const;
    // The printed text of page number page (from 1): shifted by the start
    // number, with the prefix and a blank in front when there is one.
    QString Text(int page) const;
};

struct TDateTimeRecord {
    enum Kind : std::uint8_t { Date = 0, Time = 1, DateAndTime = 2 };
    std::uint8_t alignment = AlignLeft;
    std::uint8_t kind = Date;
    std::uint8_t format = 1; // 0 long, 1 short
    std::uint8_t source = 0; // 0 the stored date, 1 the moment of printing
    TFontSpec font;
    std::uint8_t shown = 0;
    double stored = 0;       // days since 30.12.1899

    bool operator==(const TDateTimeRecord&) const = default;
    // The printed text for the moment now (used with source 1).
    QString Text(double now) const;
};

struct TPictureOptions {
    Extended width = 0;
    Extended height = 0;
    std::uint8_t autoSize = 1;

    bool operator==(const TPictureOptions&) const = default;
    void Read(platform::BinaryReader& file);
    void Write(platform::BinaryWriter& file) const;
};

// Days since 30.12.1899 and back.
double ToReportDate(const QDateTime& moment);
QDateTime FromReportDate(double days);

// The base of every report object: kind, title, indent, space before, page
// break, visibility and the changed mark of the setters.
class TPreviewObject {
public:
    TPreviewObject(std::uint8_t kind, QString title);
    virtual ~TPreviewObject();
    TPreviewObject(const TPreviewObject&) = delete;
    TPreviewObject& operator=(const TPreviewObject&) = delete;

    std::uint8_t Kind() const { return m_kind; }
    bool IsFixed() const { return m_kind >= KindHeader; }
    const QString& Title() const { return m_title; }
    virtual QString GetCaption() const { return m_title; }

    virtual void ReadFromStream(platform::BinaryReader& file);
    virtual void WriteToStream(platform::BinaryWriter& file) const;
    // Pictures and texts carry a side file next to their stream: its
    // extension (".BMP", ".EMF", ".RTF", ...) and bytes; empty for the rest.
    virtual QString SideExtension() const { return {}; }
    virtual QByteArray SideData() const { return {}; }
    virtual void SetSideData(const QByteArray&) {}

    std::int32_t fileNumber = 0;

    Extended LeftMargin() const { return m_leftMargin; }
    Extended SpaceBefore() const { return m_spaceBefore; }
    bool PageBreakBefore() const { return m_pageBreakBefore; }
    bool Visible() const { return m_visible; }
    void SetLeftMargin(Extended value);
    void SetSpaceBefore(Extended value);
    void SetPageBreakBefore(bool value);
    void SetVisible(bool value);
    bool Changed() const { return m_changed; }
    void ClearChanged() { m_changed = false; }

protected:
    void MarkChanged() { m_changed = true; }
    template <class T>
    void Set(T& field, const T& value)
    {
        if (!(field == value)) {
            field = value;
            m_changed = true;
        }
    }

private:
    std::uint8_t m_kind;
    QString m_title;
    Extended m_leftMargin = 0;
    bool m_pageBreakBefore = false;
    bool m_visible = true;
    Extended m_spaceBefore = 0;
    bool m_changed = false;
};

// Kind 7: the page margins (left in the base's indent, top in its space
// before) and the orientation.
class TPageObject : public TPreviewObject {
public:
    explicit TPageObject(std::uint8_t orientation = 0);
    void ReadFromStream(platform::BinaryReader& file) override;
    void WriteToStream(platform::BinaryWriter& file) const override;

    Extended TopMargin() const { return SpaceBefore(); }
    Extended BottomMargin() const { return m_bottomMargin; }
    Extended RightMargin() const { return m_rightMargin; }
    std::uint8_t Orientation() const { return m_orientation; }
    void SetBottomMargin(Extended value) { Set(m_bottomMargin, value); }
    void SetRightMargin(Extended value) { Set(m_rightMargin, value); }
    void SetOrientation(std::uint8_t value) { Set(m_orientation, value); }

private:
    Extended m_bottomMargin = 20;
    std::uint8_t m_orientation = 0;
    Extended m_rightMargin = 20;
};

// Kinds 5 and 6: date, logo, page number and free text on every page.
class THeaderFooter : public TPreviewObject {
public:
    THeaderFooter(std::uint8_t kind, double created);
    void ReadFromStream(platform::BinaryReader& file) override;
    void WriteToStream(platform::BinaryWriter& file) const override;
    // Whether the object prints anything (its logo picture lives in the
    // drawing half and counts there).
    bool HasItems() const;

    TDateTimeRecord dateTime;
    std::uint8_t logoAlignment = AlignRight;
    std::uint8_t logoShown = 0;
    TPictureOptions logoOptions;
    QByteArray logo; // picture file bytes, not stored in report files
    TPageRecord pageNumber;
    TTitleRecord text;
};

// One table cell as the caller gives it and as the layout places it.
struct TTableCell {
    std::uint8_t alignment = AlignLeft;
    std::int32_t background = 0xFFFFFF;
    std::uint8_t span = 1;
    std::uint8_t drawText = 0;
    std::uint8_t left = 1, right = 1, top = 1, bottom = 1;
    std::uint8_t negative = 0;
    std::uint8_t resultRow = 0;
    std::uint8_t piece = 0;
    std::uint8_t fontStyle = 0;
    QString text;
    std::int32_t fontColor = 0;
    Extended pieceWidth = 0;
    Extended spanWidth = 0;
    // Geometry set by the layout, in mm from the table's left edge.
    Extended rowHeight = 0;
    Extended x = 0;
    QString displayText;
    Extended width = 0;

    bool operator==(const TTableCell&) const = default;
    void Read(platform::BinaryReader& file);
    void Write(platform::BinaryWriter& file) const;
};

struct TTableRow {
    std::vector<std::optional<TTableCell>> cells;
    bool operator==(const TTableRow&) const = default;
};

// Text size in mm of a cell text in the table font plus the given style bits;
// the drawing half measures with the printer's fonts.
struct TTextSize {
    Extended width = 0;
    Extended height = 0;
};
using TMeasure = std::function<TTextSize(const QString& text, const TFontSpec& font)>;

// Kind 2: a grid of text cells laid out in page-wide strips.
class TTablePreview : public TPreviewObject {
public:
    explicit TTablePreview(const QString& caption = {});
    QString GetCaption() const override;
    void ReadFromStream(platform::BinaryReader& file) override;
    void WriteToStream(platform::BinaryWriter& file) const override;

    // Row -1 appends a new row; a row from 1 adds to that row when it exists.
    void AddCell(int row, const TTableCell& cell);
    void SetColors(std::int32_t fixed, std::int32_t result, std::int32_t negative);
    void ClearContent();

    // The width clamped to the band: 0 or wider than the band is the band,
    // and width plus indent stays inside it.
    void SetWidth(Extended width, Extended bandWidth);
    // Lays the source rows out for a band bandWidth mm wide; false when there
    // are no rows or not even the title column and one value column fit.
    bool Layout(const TMeasure& measure, Extended bandWidth);

    const std::vector<TTableRow>& SourceRows() const { return m_sourceRows; }
    // Laid-out rows; nullopt between strips.
    const std::vector<std::optional<TTableRow>>& LayoutRows() const { return m_layoutRows; }
    Extended RowHeight() const { return m_rowHeight; }

    // Tables of a table window refill a column range (from 1): the
    // operation clears the table, may correct the pair and adds the cells
    // again; false when it could not (the window is gone).
    using TRefill = std::function<bool(TTablePreview& table, int& first, int& last)>;
    TRefill refill;
    std::int32_t firstColumn = 1;
    std::int32_t lastColumn = 999;

    std::int32_t nextRow = 0;
    std::uint8_t pageBreakAfter = 0;
    std::int32_t fixedColor = 0xC0C0C0;
    std::int32_t negativeColor = 0x0000FF;
    std::int32_t resultColor = 0x00FFFF;
    Extended width = 0;
    TFontSpec tableFont;
    TTitleRecord title;

private:
    std::vector<TTableRow> m_sourceRows;
    bool m_hasSourceRows = false;
    std::vector<std::optional<TTableRow>> m_layoutRows;
    Extended m_rowHeight = 0;
};

// Kinds 0, 1 and 4: a picture with an optional title above it. The picture
// is kept as the bytes of its file; the extension names the format.
class TImagePreview : public TPreviewObject {
public:
    TImagePreview(std::uint8_t kind, QString title);
    QString GetCaption() const override;
    void ReadFromStream(platform::BinaryReader& file) override;
    void WriteToStream(platform::BinaryWriter& file) const override;
    QString SideExtension() const override { return extension; }
    QByteArray SideData() const override { return picture; }
    void SetSideData(const QByteArray& bytes) override { picture = bytes; }

    // The side-file extensions a report file may name for a picture.
    static bool IsPictureExtension(const QString& extension);

    QString extension; // ".BMP", ".EMF", ".WMF", ".SVG"
    QByteArray picture;
    TPictureOptions options;
    TTitleRecord title;
};

// Kind 3: rich text, kept as RTF bytes.
class TTextPreview : public TPreviewObject {
public:
    TTextPreview();
    QString GetCaption() const override;
    void ReadFromStream(platform::BinaryReader& file) override;
    void WriteToStream(platform::BinaryWriter& file) const override;
    QString SideExtension() const override { return QStringLiteral(".RTF"); }
    QByteArray SideData() const override { return rtf; }
    void SetSideData(const QByteArray& bytes) override { rtf = bytes; }
    void SetWidth(Extended value, Extended bandWidth);

    QByteArray rtf;
    QString firstLine; // the caption's text, set by whoever sets the text
    Extended width = 0;
};

// A new object of a kind (0-7); nullptr for other kinds.
std::unique_ptr<TPreviewObject> MakeObject(std::uint8_t kind);

} // namespace output
