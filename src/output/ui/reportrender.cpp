/*
 * Lays a report out as pages of drawing items in millimetres and paints them on an image, a
 * printer or into a PDF file. Layout() sends the visible objects down the page through a shared
 * State, opens new pages as room runs out, and adds the header and footer bands at the end.
 * PaintPage only scales the finished items to the device, so preview and print break at the same
 * places. Picture files are read and checked here as well, and charts are turned into metafiles
 * for the report.
 */
#include "output/ui/reportrender.h"

#include "output/emfcheck.h"
#include "output/paper.h"
#include "output/ui/reportemf.h"
#include "output/ui/reportwmf.h"
#include "platform/ui/rtf.h"
#include "platform/uiservices.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCache>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QPicture>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>


namespace output {

namespace {

// An enhanced metafile as SVG; empty when it is refused or cannot be read
// (error, when given, says why). The reading program runs once per picture:
// a report is laid out again at every change of its preview.
QByteArray EmfToSvg(const QByteArray& emf, QString* error = nullptr)
{
    struct TCached {
        QByteArray svg;
        QString error;
    };
    // Costs in KiB; refusals are kept too, so that a hostile picture is not
    // read again at every layout.
    static QCache<QByteArray, TCached> converted(64 * 1024);
    // The hash stands for the picture in the cache, so the cache does not have to hold the
    // metafile's bytes as well.
    const QByteArray key = QCryptographicHash::hash(emf, QCryptographicHash::Sha256);
    TCached result;
    // The cache owns the object and may drop it at a later insert, so its contents are copied out
    // at once.
    if (const TCached* cached = converted.object(key)) {
        result = *cached;
    } else {
        TEmfConversion conversion = ConvertEmf(emf);
        result = {std::move(conversion.svg), std::move(conversion.error)};
        // The cache takes ownership and deletes an entry costing more than its limit immediately,
        // which is why the function goes on with its own copy. The cost is at least 1: an SVG of
        // 300 bytes, or an empty one, would otherwise count as 0 and never fill the cache.
        converted.insert(key, new TCached(result), std::max<qsizetype>(result.svg.size() / 1024, 1));
    }
    if (error)
        *error = result.error;
    return result.svg;
}

// Extensions are compared in upper case with their dot; bytes of any other kind, such as SVG, pass
// through unchanged.
QByteArray MetafileToSvg(const QString& extension, const QByteArray& bytes)
{
    if (extension == QLatin1String(".EMF"))
        return EmfToSvg(bytes);
    if (extension == QLatin1String(".WMF"))
        return WmfToSvg(bytes);
    return bytes;
}

// Text is measured on a device of printer resolution, so that what fits on
// paper is decided by the printer's metrics, not the screen's.
constexpr qreal kMeasureDpi = 600;
// About 23.62 dots per millimetre; dividing a measured length by it gives millimetres.
constexpr qreal kMeasureDpmm = kMeasureDpi / 25.4;

QImage& MeasureDevice()
{
    // One small image per thread of drawing; only the user-interface thread
    // lays out reports.
    thread_local QImage device = [] {
        // One pixel is enough, since nothing is drawn on it: font metrics only ask the device for
        // its resolution.
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(kMeasureDpi / 0.0254));
        image.setDotsPerMeterY(qRound(kMeasureDpi / 0.0254));
        return image;
    }();
    return device;
}

int HAlign(std::uint8_t alignment)
{
    switch (alignment) {
    case AlignRight:
        return Qt::AlignRight;
    case AlignCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace

// The stored number is the position in this table, so entries must not be reordered or removed: 5
// gives Legal, and 28 or more falls back to A4.
QPageSize PageSizeOf(std::uint8_t paperSize)
{
    static const QPageSize::PageSizeId ids[] = {
        QPageSize::A4,        QPageSize::Letter,     QPageSize::Letter,     QPageSize::Tabloid,
        QPageSize::Ledger,    QPageSize::Legal,      QPageSize::Statement,  QPageSize::Executive,
        QPageSize::A3,        QPageSize::A4,         QPageSize::A4,         QPageSize::A5,
        QPageSize::JisB4,     QPageSize::JisB5,      QPageSize::Folio,      QPageSize::Quarto,
        QPageSize::Imperial10x14, QPageSize::Ledger, QPageSize::Letter,     QPageSize::Envelope9,
        QPageSize::Envelope10, QPageSize::Envelope11, QPageSize::Envelope12, QPageSize::Envelope14,
        QPageSize::AnsiC,     QPageSize::AnsiD,      QPageSize::AnsiE,      QPageSize::A4};
    return QPageSize(paperSize < std::size(ids) ? ids[paperSize] : QPageSize::A4);
}

// The margins are in millimetres and the minimum margins zero, so the report's own margins are not
// held to a printer's limits. With landscape the full rectangle of the layout comes out with its
// sides exchanged.
QPageLayout PageLayoutOf(const TPrintPreview& report)
{
    const TPageObject& page = report.Page();
    return QPageLayout(PageSizeOf(report.PageSettings().PaperSize),
                       page.Orientation() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(double(page.LeftMargin()), double(page.TopMargin()), double(page.RightMargin()),
                                 double(page.BottomMargin())),
                       QPageLayout::Millimeter, QMarginsF());
}

QFont ToQFont(const TFontSpec& spec)
{
    QFont font(spec.name);
    font.setPointSizeF(spec.size);
    font.setBold(spec.style & StyleBold);
    font.setItalic(spec.style & StyleItalic);
    font.setUnderline(spec.style & StyleUnderline);
    font.setStrikeOut(spec.style & StyleStrikeOut);
    return font;
}

// Red is in the lowest byte and blue in the third: 0x0000FF is red, 0xFF0000 is blue.
QColor ToQColor(std::int32_t c)
{
    if (c < 0) // system colours: the report prints them black on white
        return Qt::black;
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The reverse of ToQColor for ordinary colours; alpha is not stored.
std::int32_t FromQColor(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// Returns millimetres. The width gets one extra dot, about 0.04 mm, so that it is a little more
// than the bare advance; the height is that of the font's line and does not depend on the text.
TTextSize TReportRenderer::Measure(const QString& text, const TFontSpec& font)
{
    const QFontMetricsF metrics(ToQFont(font), &MeasureDevice());
    return {Extended((metrics.horizontalAdvance(text) + 1) / kMeasureDpmm), Extended(metrics.height() / kMeasureDpmm)};
}

// ------------------------------------------------------------ layout

struct TReportRenderer::State {
    std::vector<TRenderedPage> pages;
    // The next free position on the current page, in millimetres from the paper's upper edge.
    qreal y = 0;
    qreal contentTop = 0;
    qreal contentBottom = 0;
    qreal bandWidth = 0;
    // True until body content is placed on the page. Break decisions test it, so that an object
    // too tall for any page does not leave blank pages in front of it.
    bool pageEmpty = true;
    // The reference holds only until the next NewPage(), which may move the pages in memory.
    TRenderedPage& Page() { return pages.back(); }
};

TReportRenderer::TReportRenderer(TPrintPreview& report) : m_report(report) {}
TReportRenderer::~TReportRenderer() = default;

void TReportRenderer::NewPage(State& state)
{
    state.pages.emplace_back();
    state.y = state.contentTop;
    state.pageEmpty = true;
}

void TReportRenderer::AddText(State& state, const QRectF& rect, const QString& text, const TFontSpec& font, int flags)
{
    TDrawItem item;
    item.kind = TDrawItem::Text;
    item.rect = rect;
    item.text = text;
    item.font = font;
    item.color = font.color;
    item.flags = flags;
    state.Page().items.push_back(std::move(item));
}

// Height to keep free for a band: its tallest part plus 10 mm, or 0 when it shows nothing. Parts
// of 5 mm and 12 mm give 22 mm. The conditions match those in AddBand, so room is reserved for
// what is drawn there.
Extended TReportRenderer::BandHeight(const THeaderFooter& band) const
{
    if (!band.Visible() || !band.HasItems())
        return 0;
    Extended tallest = 0;
    // A single digit will do, since only the font decides the height.
    if (band.dateTime.shown)
        tallest = std::max(tallest, Measure(QStringLiteral("0"), band.dateTime.font).height);
    if (band.pageNumber.shown)
        tallest = std::max(tallest, Measure(QStringLiteral("0"), band.pageNumber.font).height);
    if (band.text.shown && !band.text.text.isEmpty())
        tallest = std::max(tallest, Measure(band.text.text, band.text.font).height);
    if (band.logoShown && !band.logo.isEmpty())
        tallest = std::max(tallest, band.logoOptions.height);
    return tallest + 10;
}

// The parts all start at the same upper edge and are set apart only by their alignment; two with
// the same alignment lie on top of each other.
void TReportRenderer::AddBand(TRenderedPage& page, const THeaderFooter& band, int pageNumber, qreal top, double now)
{
    const QRectF area(m_left, top, m_paper.width() - m_left - m_right, double(BandHeight(band)));
    auto text = [&](const QString& value, const TFontSpec& font, std::uint8_t alignment) {
        TDrawItem item;
        item.kind = TDrawItem::Text;
        item.rect = QRectF(area.left(), area.top(), area.width(), double(Measure(value, font).height));
        item.text = value;
        item.font = font;
        item.color = font.color;
        item.flags = HAlign(alignment) | Qt::AlignTop;
        page.items.push_back(std::move(item));
    };
    if (band.dateTime.shown)
        text(band.dateTime.Text(now), band.dateTime.font, band.dateTime.alignment);
    if (band.pageNumber.shown)
        text(band.pageNumber.Text(pageNumber), band.pageNumber.font, band.pageNumber.alignment);
    if (band.text.shown && !band.text.text.isEmpty())
        text(band.text.text, band.text.font, band.text.alignment);
    if (band.logoShown && !band.logo.isEmpty()) {
        auto image = std::make_shared<QImage>(QImage::fromData(band.logo));
        if (!image->isNull()) {
            qreal w = band.logoOptions.width, h = band.logoOptions.height;
            // Without a usable size the logo is taken at 96 pixels per inch: 192 pixels become
            // 50.8 mm.
            if (band.logoOptions.autoSize || w <= 0 || h <= 0) {
                w = image->width() * 25.4 / 96;
                h = image->height() * 25.4 / 96;
            }
            qreal x = area.left();
            if (band.logoAlignment == AlignRight)
                x = area.right() - w;
            else if (band.logoAlignment == AlignCenter)
                x = area.left() + area.width() / 2 - w / 2;
            TDrawItem item;
            item.kind = TDrawItem::Image;
            item.rect = QRectF(x, area.top(), w, h);
            item.image = image;
            page.items.push_back(std::move(item));
        }
    }
}

std::vector<TRenderedPage> TReportRenderer::Layout()
{
    const QPageLayout layout = PageLayoutOf(m_report);
    // The measures of the paper and the margins are members because AddBand reads them too; they
    // have to be set before any band is added.
    m_paper = layout.fullRect(QPageLayout::Millimeter).size();
    const TPageObject& pageObject = m_report.Page();
    m_left = pageObject.LeftMargin();
    m_top = pageObject.TopMargin();
    m_right = pageObject.RightMargin();
    m_bottom = pageObject.BottomMargin();

    const THeaderFooter& header = m_report.Header();
    const THeaderFooter& footer = m_report.Footer();
    State state;
    // The body lies between the two bands. Both limits are fixed before the first page is opened,
    // as NewPage() starts at contentTop.
    state.contentTop = m_top + double(BandHeight(header));
    state.contentBottom = m_paper.height() - m_bottom - double(BandHeight(footer));
    state.bandWidth = m_paper.width() - m_left - m_right;
    NewPage(state);

    for (int i = 0; i < m_report.ObjectCount(); ++i) {
        TPreviewObject* object = m_report.GetObject(i);
        if (object->IsFixed() || !object->Visible())
            continue;
        // A break before the first content of a page would only leave an empty page behind.
        if (object->PageBreakBefore() && !state.pageEmpty)
            NewPage(state);
        bool ok = false;
        // The kind decides which class the object is cast to; whatever is neither table nor text
        // is handled as a picture.
        switch (object->Kind()) {
        case KindTable:
            ok = PlaceTable(state, static_cast<TTablePreview&>(*object));
            break;
        case KindText:
            ok = PlaceText(state, static_cast<TTextPreview&>(*object));
            break;
        default:
            ok = PlacePicture(state, static_cast<TImagePreview&>(*object));
            break;
        }
        // An object that cannot be placed is hidden in the report itself, so later layouts skip it
        // from the start.
        if (!ok)
            object->SetVisible(false);
    }

    // Read once, so that every page shows the same moment even if the clock moves on during the
    // loop.
    const double now = ToReportDate(QDateTime::currentDateTime());
    const int count = int(state.pages.size());
    for (int p = 0; p < count; ++p) {
        if (header.Visible() && header.HasItems())
            AddBand(state.pages[std::size_t(p)], header, p + 1, m_top, now);
        if (footer.Visible() && footer.HasItems())
            AddBand(state.pages[std::size_t(p)], footer, p + 1, state.contentBottom, now);
    }
    // A member of a local object is not moved by a plain return; without std::move all pages would
    // be copied.
    return std::move(state.pages);
}

void TReportRenderer::PlaceTableRow(State& state, const TTablePreview& table, const TTableRow& row, qreal x0)
{
    const qreal top = state.y;
    const qreal height = table.RowHeight();
    // The reference stays good because a row never opens a page; the caller has checked that it
    // fits.
    std::vector<TDrawItem>& items = state.Page().items;
    // Position of the first value column: text of a span cut off by the
    // strip's left edge stays inside the pieces of this strip.
    const qreal valueLeft = row.cells.size() > 1 && row.cells[1] ? x0 + double(row.cells[1]->x) : x0;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        if (!row.cells[i])
            continue;
        const TTableCell& cell = *row.cells[i];
        const QRectF piece(x0 + double(cell.x), top, double(cell.width), height);
        // The background goes in first, since items are painted in their order and text and
        // borders have to lie on top.
        TDrawItem fill;
        fill.kind = TDrawItem::Fill;
        fill.rect = piece;
        fill.color = cell.background;
        items.push_back(fill);
        if (cell.drawText && !cell.displayText.isEmpty()) {
            TFontSpec font = table.tableFont;
            font.style = std::uint8_t(font.style | cell.fontStyle);
            font.color = cell.fontColor;
            const qreal spanRight = piece.right();
            // The text is attached to the last piece of its span, so the span's left edge is found
            // by going back from the right. With a right edge at 80, a pieceWidth of 50 and a
            // spanWidth of 80 the box runs from 30 to 110, while the clip ends at 80.
            const qreal spanLeft = spanRight - double(cell.pieceWidth);
            const qreal spanWidth = double(cell.spanWidth);
            QRectF box;
            int flags = Qt::AlignVCenter;
            switch (cell.alignment) {
            case AlignRight:
                // Left and right aligned text keeps 1 mm from its edge; centred text uses the
                // whole span.
                box = QRectF(spanLeft, top, spanWidth - 1, height);
                flags |= Qt::AlignRight;
                break;
            case AlignCenter:
                box = QRectF(spanLeft, top, spanWidth, height);
                flags |= Qt::AlignHCenter;
                break;
            default:
                box = QRectF(spanLeft + 1, top, spanWidth - 1, height);
                flags |= Qt::AlignLeft;
                break;
            }
            TDrawItem text;
            text.kind = TDrawItem::Text;
            text.rect = box;
            // The first column is clipped to its own cell. Text of the other columns may reach
            // back over earlier pieces, but not into the first column.
            const qreal clipLeft = i == 0 ? piece.left() : std::max(spanLeft, valueLeft);
            text.clip = QRectF(clipLeft, top, spanRight - clipLeft, height);
            text.text = cell.displayText;
            text.font = font;
            text.color = font.color;
            text.flags = flags;
            items.push_back(std::move(text));
        }
        auto line = [&](QPointF a, QPointF b) {
            TDrawItem item;
            item.kind = TDrawItem::Line;
            item.line = QLineF(a, b);
            items.push_back(item);
        };
        if (cell.left)
            line(piece.bottomLeft(), piece.topLeft());
        if (cell.right)
            line(piece.topRight(), piece.bottomRight());
        if (cell.top)
            line(piece.topLeft(), piece.topRight());
        if (cell.bottom)
            line(piece.bottomRight(), piece.bottomLeft());
    }
    state.y += height;
    state.pageEmpty = false;
}

// Places the title and the rows, going on to new pages as needed. False means that the table could
// not be laid out or that a single row does not fit on an empty page; Layout() then hides it.
bool TReportRenderer::PlaceTable(State& state, TTablePreview& table)
{
    // The width has to be settled first, as the table divides its columns by it. Measure is passed
    // in so that the table judges its texts by the printer's metrics.
    table.SetWidth(table.width, state.bandWidth);
    if (!table.Layout(&TReportRenderer::Measure, state.bandWidth))
        return false;
    table.nextRow = 0;
    table.title.printed = 0;
    const qreal x0 = m_left + double(table.LeftMargin());
    const qreal rowHeight = table.RowHeight();
    const bool withTitle = table.title.shown && !table.title.text.isEmpty();
    const qreal textWidth = state.bandWidth - double(table.LeftMargin());

    state.y += double(table.SpaceBefore());
    if (withTitle) {
        const qreal height = double(Measure(table.title.text, table.title.font).height) + 2.5;
        // The title stays with at least one row: at y 262 with a title of 7, a row of 5 and an end
        // at 270, the sum of 274 moves both to the next page. The space before the table is
        // dropped there, since y starts again at contentTop.
        if (state.y + height + rowHeight > state.contentBottom && !state.pageEmpty)
            NewPage(state);
        AddText(state, QRectF(x0, state.y, textWidth, height), table.title.text, table.title.font,
                HAlign(table.title.alignment) | Qt::AlignVCenter);
        state.y += height;
        state.pageEmpty = false;
    }
    // Repeats the title at the head of each further page, one row high; a table without a title
    // has nothing to repeat. It moves y, so the room for the next row has to be tested again
    // afterwards.
    auto continuation = [&]() {
        if (!withTitle)
            return;
        TFontSpec font = table.title.font;
        AddText(state, QRectF(x0, state.y, textWidth, rowHeight),
                QStringLiteral("Fortsetzung ") + table.title.text, font, Qt::AlignLeft | Qt::AlignVCenter);
        state.y += rowHeight;
        state.pageEmpty = false;
    };
    const auto& rows = table.LayoutRows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        table.nextRow = std::int32_t(r);
        // A null entry is a gap in the table: a new page if the table asks for it, otherwise the
        // height of one blank row.
        if (!rows[r]) {
            if (table.pageBreakAfter) {
                NewPage(state);
                continuation();
            } else {
                state.y += rowHeight;
            }
            continue;
        }
        // The small tolerance absorbs rounding in the summed heights, so that a row ending exactly
        // at the limit stays on the page.
        if (state.y + rowHeight > state.contentBottom + 1e-6) {
            NewPage(state);
            continuation();
            if (state.y + rowHeight > state.contentBottom + 1e-6)
                return false; // not even one row fits on a page
        }
        PlaceTableRow(state, table, *rows[r], x0);
    }
    table.nextRow = 0;
    return true;
}

// Works out the picture's natural size in millimetres, fits it to the page if asked to, and places
// it together with its title. Vector formats all end up as an SVG renderer, the others as an
// image. False means that the picture could not be read.
bool TReportRenderer::PlacePicture(State& state, TImagePreview& picture)
{
    TDrawItem item;
    QSizeF natural;
    if (picture.extension == QLatin1String(".SVG") || picture.extension == QLatin1String(".EMF")
        || picture.extension == QLatin1String(".WMF")) {
        QString refusal;
        auto svg = std::make_shared<QSvgRenderer>(picture.extension == QLatin1String(".EMF")
                                                      ? EmfToSvg(picture.picture, &refusal)
                                                      : MetafileToSvg(picture.extension, picture.picture));
        if (!svg->isValid()) {
            // Said once: the picture is hidden from then on. Not from inside
            // the layout, which a message box's events could re-enter.
            if (!refusal.isEmpty())
                QTimer::singleShot(0, [refusal] {
                    platform::ShowError(QStringLiteral("Ein Bild des Berichts wird nicht gezeigt.\n") + refusal);
                });
            return false;
        }
        // The view box counts as pixels at 96 per inch: 960 wide is 254 mm.
        const QRectF box = svg->viewBoxF();
        natural = QSizeF(box.width() * 25.4 / 96, box.height() * 25.4 / 96);
        item.kind = TDrawItem::Svg;
        item.svg = std::move(svg);
    } else {
        auto image = std::make_shared<QImage>(QImage::fromData(picture.picture));
        if (image->isNull())
            return false;
        // Uses the resolution stored in the image where there is one: at 3780 dots per metre 378
        // pixels are 100 mm. A file without it is taken at 96 per inch, which also avoids dividing
        // by zero.
        const qreal dpmX = image->dotsPerMeterX() > 0 ? image->dotsPerMeterX() / 1000.0 : 96 / 25.4;
        const qreal dpmY = image->dotsPerMeterY() > 0 ? image->dotsPerMeterY() / 1000.0 : 96 / 25.4;
        natural = QSizeF(image->width() / dpmX, image->height() / dpmY);
        item.kind = TDrawItem::Image;
        item.image = std::move(image);
    }
    const bool withTitle = picture.title.shown && !picture.title.text.isEmpty();
    const qreal titleHeight = withTitle ? double(Measure(picture.title.text, picture.title.font).height) + 2.5 : 0;
    if (picture.options.autoSize) {
        // Never enlarged, but shrunk to the room on a page: a chart of a
        // wide window would otherwise be cut off at the paper's edge.
        const qreal roomWidth = state.bandWidth - double(picture.LeftMargin());
        const qreal roomHeight = state.contentBottom - state.contentTop - double(picture.SpaceBefore()) - titleHeight;
        qreal scale = 1;
        if (natural.width() > roomWidth && roomWidth > 0)
            scale = roomWidth / natural.width();
        // Tests the height already reduced for the width, so both limits hold. A picture of 300 x
        // 200 in a room of 150 x 80 first gets 0.5, which leaves 100 in height, and then 0.4,
        // which makes it 120 x 80.
        if (natural.height() * scale > roomHeight && roomHeight > 0)
            scale = roomHeight / natural.height();
        // The size is written back to the report's object, so a layout changes the report as well
        // as reading it.
        picture.options.width = natural.width() * scale;
        picture.options.height = natural.height() * scale;
    }
    const qreal w = double(picture.options.width);
    const qreal h = double(picture.options.height);
    const qreal x0 = m_left + double(picture.LeftMargin());
    state.y += double(picture.SpaceBefore());
    // Title and picture are never separated. On an empty page they are placed even if too tall, as
    // another page would offer no more room.
    if (state.y + titleHeight + h > state.contentBottom && !state.pageEmpty)
        NewPage(state);
    if (withTitle) {
        AddText(state, QRectF(x0, state.y, state.bandWidth - double(picture.LeftMargin()), titleHeight),
                picture.title.text, picture.title.font, HAlign(picture.title.alignment) | Qt::AlignVCenter);
        state.y += titleHeight;
    }
    item.rect = QRectF(x0, state.y, w, h);
    state.Page().items.push_back(std::move(item));
    state.y += h;
    state.pageEmpty = false;
    return true;
}

bool TReportRenderer::PlaceText(State& state, TTextPreview& text)
{
    // A margin wider than the band leaves no place for the text, so the object is refused.
    if (text.LeftMargin() > state.bandWidth)
        return false;
    text.SetWidth(text.width, state.bandWidth);
    // Shared, because a text running over several pages is one document from which each page shows
    // a strip.
    auto document = std::make_shared<QTextDocument>();
    // Set before the text is laid out, so that lines break by the metrics of the 600 dpi device;
    // the width and height below are therefore converted to and from its dots.
    document->documentLayout()->setPaintDevice(&MeasureDevice());
    if (!text.rtf.isEmpty())
        platform::ui::LoadRichText(*document, text.rtf);
    document->setDocumentMargin(0);
    document->setTextWidth(double(text.width) * kMeasureDpmm);
    const qreal height = document->size().height() / kMeasureDpmm;
    const qreal x0 = m_left + double(text.LeftMargin());
    state.y += double(text.SpaceBefore());
    qreal shown = 0;
    // Cuts the document into strips: with 100 mm left on this page and 250 mm on the following
    // ones, a height of 400 mm gives strips of 100, 250 and 50. The tolerance prevents a last
    // strip of nothing but rounding error.
    while (shown < height - 1e-6) {
        qreal room = state.contentBottom - state.y;
        // Less than 5 mm is not worth starting in, unless the page is still empty and a new one
        // would offer no more.
        if (room < 5 && !state.pageEmpty) {
            NewPage(state);
            room = state.contentBottom - state.y;
        }
        const qreal part = std::min(room, height - shown);
        TDrawItem item;
        item.kind = TDrawItem::Document;
        item.rect = QRectF(x0, state.y, double(text.width), part);
        item.document = document;
        // Tells PaintPage how many millimetres of the document earlier strips have already shown.
        item.documentTop = shown;
        state.Page().items.push_back(std::move(item));
        shown += part;
        state.y += part;
        state.pageEmpty = false;
        if (shown < height - 1e-6)
            NewPage(state);
    }
    return true;
}

// ------------------------------------------------------------ painting

void PaintPage(QPainter& painter, const TRenderedPage& page, qreal dpmm)
{
    auto px = [dpmm](const QRectF& r) {
        return QRectF(r.left() * dpmm, r.top() * dpmm, r.width() * dpmm, r.height() * dpmm);
    };
    const bool printer = painter.device() && painter.device()->devType() == QInternal::Printer;
    QPen pen(Qt::black);
    // Lines are 0.2 mm on a printer and 0.1 mm elsewhere, but at least one dot: at 96 dpi 0.1 mm
    // would be only 0.38 of a pixel.
    pen.setWidthF(std::max<qreal>(1, dpmm * (printer ? 0.2 : 0.1)));
    for (const TDrawItem& item : page.items) {
        // Clip, pen and transformation of one item must not reach the next, so each is painted
        // between save() and restore().
        painter.save();
        switch (item.kind) {
        case TDrawItem::Fill:
            painter.fillRect(px(item.rect), ToQColor(item.color));
            break;
        case TDrawItem::Line:
            painter.setPen(pen);
            painter.drawLine(QLineF(item.line.p1() * dpmm, item.line.p2() * dpmm));
            break;
        case TDrawItem::Text:
            // An empty clip stands for none; table cells set one, titles and bands do not.
            if (!item.clip.isEmpty())
                painter.setClipRect(px(item.clip));
            painter.setFont(ToQFont(item.font));
            painter.setPen(ToQColor(item.color));
            painter.drawText(px(item.rect), item.flags | Qt::TextSingleLine, item.text);
            break;
        case TDrawItem::Image:
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(px(item.rect), *item.image);
            break;
        case TDrawItem::Svg:
            item.svg->render(&painter, px(item.rect));
            break;
        case TDrawItem::Document: {
            const QRectF target = px(item.rect);
            // The clip has to be set before the painter is moved and scaled, as the target is in
            // device coordinates.
            painter.setClipRect(target);
            // The document is laid out in 600 dpi dots and is drawn scaled, not laid out again: at
            // 96 dpi the factor is 0.16. Line breaks thus stay the same on every device.
            const qreal scale = dpmm / kMeasureDpmm;
            // Moves the document up by the part already shown, so that this strip begins at the
            // target's upper edge.
            painter.translate(target.left(), target.top() - item.documentTop * dpmm);
            painter.scale(scale, scale);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, item.documentTop * kMeasureDpmm, item.rect.width() * kMeasureDpmm,
                                  item.rect.height() * kMeasureDpmm);
            item.document->documentLayout()->draw(&painter, context);
            break;
        }
        }
        painter.restore();
    }
}

// Paints one page on white at the given resolution; A4 at 96 dpi becomes 794 x 1123 pixels.
QImage RenderPageImage(const TRenderedPage& page, QSizeF paperMm, qreal dpi)
{
    const qreal dpmm = dpi / 25.4;
    QImage image(qMax(1, qRound(paperMm.width() * dpmm)), qMax(1, qRound(paperMm.height() * dpmm)),
                 QImage::Format_RGB32);
    // Fonts are set in points and converted by the image's resolution, so without these two lines
    // the text would not grow with the dpi as the rectangles do.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    // A new QImage has undefined contents until it is filled.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintPage(painter, page, dpmm);
    return image;
}

// Prints pages that are already laid out. The items carry the report's margins and count from the
// paper's corner, so the printer gets a full page without margins; otherwise everything would be
// shifted by them a second time.
bool PrintPages(const TPrintPreview& report, const std::vector<TRenderedPage>& pages, QPrinter& printer)
{
    QPageLayout layout = PageLayoutOf(report);
    layout.setMinimumMargins(QMarginsF());
    layout.setMargins(QMarginsF());
    printer.setFullPage(true);
    // Paper and orientation have to be in place before the painter begins on the printer.
    printer.setPageLayout(layout);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const qreal dpmm = printer.resolution() / 25.4;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Beginning the painter already opens the first page, so a page is only added between two.
        if (i > 0)
            printer.newPage();
        PaintPage(painter, pages[i], dpmm);
    }
    return painter.end();
}

// The report is not const here because the layout may hide objects and change picture sizes in it.
bool PrintToPdf(TPrintPreview& report, const QString& pdfFile)
{
    TReportRenderer renderer(report);
    const std::vector<TRenderedPage> pages = renderer.Layout();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfFile);
    return PrintPages(report, pages, printer);
}

// Reads a picture and keeps it only if it can be shown. If not, the result has no bytes; for
// metafiles error may hold a reason.
TPictureData ReadPictureFile(const QString& path)
{
    TPictureData data;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return data;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("emf") || suffix == QLatin1String("wmf")) {
        // The size is checked before the file is read, so that an oversized metafile is never
        // loaded into memory.
        data.error = CheckEmfSize(file.size());
        if (!data.error.isEmpty())
            return data;
        const QByteArray bytes = file.readAll();
        const QString extension = QLatin1Char('.') + suffix.toUpper();
        const QByteArray svg = extension == QLatin1String(".EMF") ? EmfToSvg(bytes, &data.error) : WmfToSvg(bytes);
        // The SVG only serves as a test; the metafile's original bytes go into the report and are
        // converted again at layout.
        if (QSvgRenderer(svg).isValid()) {
            data.bytes = bytes;
            data.extension = extension;
            data.kind = KindMetaFile;
        }
        return data;
    }
    const QByteArray bytes = file.readAll();
    if (suffix == QLatin1String("svg")) {
        QSvgRenderer svg(bytes);
        if (svg.isValid()) {
            data.bytes = bytes;
            data.extension = QStringLiteral(".SVG");
            data.kind = KindMetaFile;
        }
        return data;
    }
    // Any raster format that Qt can read is stored as BMP, so the report has to deal with only
    // one; the buffer writes straight into data.bytes.
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return data;
    QBuffer buffer(&data.bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    data.extension = QStringLiteral(".BMP");
    data.kind = KindBitmap;
    return data;
}

// Returns null when the picture is empty or the metafile could not be written, and then leaves the
// report as it was.
TImagePreview* AddChartPicture(TPrintPreview& report, const QPicture& picture)
{
    const QByteArray emf = PictureToEmf(picture);
    if (emf.isEmpty())
        return nullptr;
    return report.AddPicture(KindGrafic, emf, QStringLiteral(".EMF"));
}

TImagePreview* AddChartPicture(TPrintPreview& report, const QByteArray& svg)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return nullptr;
    QPicture picture;
    QPainter painter(&picture);
    // Drawn at the SVG's own size, which sets the bounds of the picture and so the size of the
    // metafile.
    renderer.render(&painter, QRectF(QPointF(0, 0), renderer.defaultSize()));
    // The picture is complete only once its painter has ended, so this comes before it is handed
    // on.
    painter.end();
    return AddChartPicture(report, picture);
}

} // namespace output
