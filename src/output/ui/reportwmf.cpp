/*
 * Converts a Windows metafile held in memory into SVG text. ReadHeader finds where the records
 * start and how large the picture is, FindWindow walks the records once for the coordinate window,
 * and a TWmfPlayer then walks them again and paints each one onto an SVG generator. Each walk goes
 * through ForEachRecord, which gives a handler a TReader confined to the parameters of one record.
 * A read past the end of such a range throws a bool, which WmfToSvg catches and turns into an
 * empty result, so a damaged record discards the whole drawing and not just one shape.
 */
#include "output/ui/reportwmf.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSvgGenerator>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace output {

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
// Upper limit for the object count a header may declare, because the player allocates that many
// slots before the first record is played.
constexpr int kMaxObjects = 4096;
// Ends the walk after 1,048,576 records, however long the input is.
constexpr int kMaxRecords = 1 << 20;

// One slot of the player's object table. None marks a free slot; Other occupies a slot without
// having an effect when it is selected.
struct TObject {
    enum Kind { None, Pen, Brush, Font, Other } kind = None;
    QPen pen;
    QBrush brush;
    QFont font;
};

// A cursor over the bytes from m_pos up to but excluding m_end. It keeps a reference to the array,
// so the array must outlive it. Reads advance the cursor and throw false when the range is too
// short.
class TReader {
public:
    TReader(const QByteArray& bytes, qsizetype from, qsizetype to) : m_bytes(bytes), m_pos(from), m_end(to) {}
    bool Has(qsizetype n) const { return m_pos + n <= m_end; }
    std::uint16_t U16()
    {
        if (!Has(2))
            throw false;
        // Low byte first, whatever the byte order of the machine: the bytes 0x34 0x12 give 0x1234.
        const auto* p = reinterpret_cast<const std::uint8_t*>(m_bytes.constData() + m_pos);
        m_pos += 2;
        return std::uint16_t(p[0] | (p[1] << 8));
    }
    std::int16_t I16() { return std::int16_t(U16()); }
    std::uint32_t U32()
    {
        // The low word is read in a statement of its own, since two reads within one expression
        // would have no guaranteed order.
        const std::uint32_t low = U16();
        return low | (std::uint32_t(U16()) << 16);
    }
    QColor Colour()
    {
        // Red is in the lowest byte, then green, then blue; the top byte is ignored. 0x000000FF is
        // pure red.
        const std::uint32_t c = U32();
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    QByteArray Bytes(qsizetype n)
    {
        if (n < 0 || !Has(n))
            throw false;
        const QByteArray part = m_bytes.mid(m_pos, n);
        m_pos += n;
        return part;
    }
    QPolygonF Points(int count)
    {
        // Checked before reserve, so a large count in a short record fails without allocating.
        // Each point takes 4 bytes, and widening to qsizetype comes before the multiplication.
        if (count < 0 || !Has(qsizetype(count) * 4))
            throw false;
        QPolygonF polygon;
        polygon.reserve(count);
        for (int i = 0; i < count; ++i) {
            // x is read into a variable first because the order in which constructor arguments are
            // evaluated is not fixed.
            const qreal x = I16();
            polygon << QPointF(x, I16());
        }
        return polygon;
    }
    qsizetype Pos() const { return m_pos; }

private:
    const QByteArray& m_bytes;
    qsizetype m_pos;
    qsizetype m_end;
};

// What the headers say: the placeable box and its units when there is one,
// where the records start and how many object slots they use.
struct TWmfHeader {
    std::optional<QRect> box;
    // Without a placeable header the value stays 96, which makes one unit one pixel at the 96 dpi
    // used for the SVG.
    int unitsPerInch = 96;
    qsizetype start = 0;
    int objectCount = 0;
};

// The placeable header (when there is one) and the metafile header; nothing
// for a file that is no metafile or a box that is empty.
std::optional<TWmfHeader> ReadHeader(const QByteArray& wmf)
{
    TWmfHeader result;
    TReader head(wmf, 0, wmf.size());
    // A file shorter than 22 bytes or with another key is treated as having no placeable header;
    // the second reader below then starts again at byte 0.
    if (head.Has(22) && head.U32() == kPlaceableKey) {
        head.U16();
        const int left = head.I16(), top = head.I16(), right = head.I16(), bottom = head.I16();
        result.unitsPerInch = head.U16();
        head.U32();
        head.U16();
        // The units are a divisor in WmfToSvg, so zero must be refused here.
        if (right <= left || bottom <= top || result.unitsPerInch <= 0)
            return std::nullopt;
        // QRect built from two points includes its bottom right corner, hence the minus one: left
        // 0 and right 100 give a width of 100.
        result.box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
        result.start = 22;
    }
    TReader header(wmf, result.start, wmf.size());
    const std::uint16_t type = header.U16();
    const std::uint16_t headerWords = header.U16();
    header.U16(); // version
    header.U32(); // size
    result.objectCount = header.U16();
    header.U32();
    header.U16();
    // A header size of 9 words is the 18 bytes that ForEachRecord skips to reach the first record.
    if ((type != 1 && type != 2) || headerWords != 9 || result.objectCount > kMaxObjects)
        return std::nullopt;
    return result;
}

// Hands every record's function and parameters to each, up to the end record.
void ForEachRecord(const QByteArray& wmf, const TWmfHeader& header,
                   const std::function<void(std::uint16_t, TReader&)>& each)
{
    qsizetype pos = header.start + 18;
    // The walk also ends quietly when fewer than 6 bytes, the size of a record header, are left.
    for (int n = 0; n < kMaxRecords && pos + 6 <= wmf.size(); ++n) {
        TReader record(wmf, pos, wmf.size());
        const std::uint32_t words = record.U32();
        const std::uint16_t function = record.U16();
        // A record has at least the 3 words of its own header. A smaller size would let the
        // position stand still or land inside the header; a larger one than the remaining bytes
        // would reach past the file.
        if (words < 3 || qint64(words) * 2 > wmf.size() - pos)
            throw false;
        if (function == 0)
            return;
        // The parameters start after the 6 header bytes and end with the record, so a handler
        // cannot read into the next one. Since the position moves by the declared size, a handler
        // may leave parameters unread.
        TReader params(wmf, pos + 6, pos + qsizetype(words) * 2);
        each(function, params);
        pos += qsizetype(words) * 2;
    }
}

// The window the records set up (origin and extent), else the placeable box;
// nothing when neither gives one.
std::optional<QRect> FindWindow(const QByteArray& wmf, const TWmfHeader& header)
{
    QPoint origin(0, 0);
    QSize extent;
    ForEachRecord(wmf, header, [&](std::uint16_t function, TReader& p) {
        // Both window records store y before x. A later record replaces the values of an earlier
        // one, and the result holds for the whole drawing, as the player ignores these two
        // functions.
        if (function == 0x020B) {
            const int y = p.I16();
            origin = QPoint(p.I16(), y);
        } else if (function == 0x020C) {
            const int y = p.I16();
            extent = QSize(p.I16(), y);
        }
    });
    if (extent.width() != 0 && extent.height() != 0)
        return QRect(origin, extent);
    return header.box;
}

// Plays the records on a painter: the object table, the drawing state and one
// step per record function.
class TWmfPlayer {
public:
    TWmfPlayer(QPainter& painter, int objectCount) : m_painter(painter), m_objects(std::size_t(objectCount))
    {
        // Shapes drawn before any pen or brush is selected get a black outline and a white
        // filling.
        m_painter.setPen(Qt::black);
        m_painter.setBrush(Qt::white);
    }

    void Play(std::uint16_t function, TReader& p)
    {
        switch (function) {
        case 0x0106: // SETPOLYFILLMODE
            m_fillRule = p.U16() == 2 ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case 0x0209: // SETTEXTCOLOR
            m_textColour = p.Colour();
            break;
        case 0x02FA: // CREATEPENINDIRECT
            Create(ReadPen(p));
            break;
        case 0x02FC: // CREATEBRUSHINDIRECT
            Create(ReadBrush(p));
            break;
        case 0x02FB: // CREATEFONTINDIRECT
            Create(ReadFont(p));
            break;
        case 0x00F7: // CREATEPALETTE
        case 0x01F9: // CREATEPATTERNBRUSH
        case 0x0142: // DIBCREATEPATTERNBRUSH
        case 0x06FF: // CREATEREGION
            // Later records address objects by slot number, so a kind that isn't drawn must still
            // use up its number or the following objects would be selected wrongly.
            Create(TObject{TObject::Other, {}, {}, {}}); // takes a slot, draws nothing
            break;
        case 0x012D: // SELECTOBJECT
            Select(p.U16());
            break;
        case 0x01F0: { // DELETEOBJECT
            const int index = p.U16();
            // Emptying the slot makes it available to the next Create. The painter holds its own
            // copy of a selected pen, brush or font, so deleting the object doesn't change the
            // drawing state.
            if (index < int(m_objects.size()))
                m_objects[std::size_t(index)] = TObject{};
            break;
        }
        case 0x041B: // RECTANGLE
            m_painter.drawRect(ReadRect(p));
            break;
        case 0x0418: // ELLIPSE
            m_painter.drawEllipse(ReadRect(p));
            break;
        case 0x0324: // POLYGON
            DrawPolygons(p, {p.I16()});
            break;
        case 0x0325: // POLYLINE
            m_painter.drawPolyline(p.Points(p.I16()));
            break;
        case 0x0538: // POLYPOLYGON
            DrawPolygons(p, ReadPolygonSizes(p));
            break;
        case 0x0214: { // MOVETO
            const qreal y = p.I16();
            m_current = QPointF(p.I16(), y);
            break;
        }
        case 0x0213: { // LINETO
            const qreal y = p.I16();
            const QPointF to(p.I16(), y);
            m_painter.drawLine(m_current, to);
            m_current = to;
            break;
        }
        case 0x0521: // TEXTOUT
            TextOut(p);
            break;
        default:
            break;
        }
    }

private:
    // A new object takes the first free slot; without one it is dropped.
    void Create(TObject object)
    {
        // Slot numbers come from this search: after objects 0, 1 and 2 are created and 1 is
        // deleted, the next object becomes 1 again.
        for (TObject& slot : m_objects) {
            if (slot.kind == TObject::None) {
                slot = std::move(object);
                return;
            }
        }
    }

    static TObject ReadPen(TReader& p)
    {
        TObject object;
        object.kind = TObject::Pen;
        const std::uint16_t style = p.U16();
        const int width = p.I16();
        p.I16();
        const QColor colour = p.Colour();
        // Style 5 draws no outline; the other styles, dashed ones included, become solid lines.
        object.pen = (style & 0x0F) == 5 ? QPen(Qt::NoPen) : QPen(colour, qMax(0, width));
        // Widths 0 and 1 keep their thickness when the window is scaled to the viewport, while
        // wider pens scale with the drawing.
        object.pen.setCosmetic(width <= 1);
        return object;
    }

    static TObject ReadBrush(TReader& p)
    {
        TObject object;
        object.kind = TObject::Brush;
        const std::uint16_t style = p.U16();
        const QColor colour = p.Colour();
        // Style 1 leaves shapes unfilled; every other style fills with the plain colour.
        object.brush = style == 1 ? QBrush(Qt::NoBrush) : QBrush(colour);
        return object;
    }

    static TObject ReadFont(TReader& p)
    {
        TObject object;
        object.kind = TObject::Font;
        const int height = p.I16();
        p.I16();
        p.I16();
        p.I16();
        const int weight = p.I16();
        const QByteArray flags = p.Bytes(8);
        QByteArray face;
        // The face name ends at a zero byte, after 32 bytes or at the end of the record, whichever
        // comes first.
        while (face.size() < 32 && p.Has(1)) {
            const char c = p.Bytes(1).at(0);
            if (c == '\0')
                break;
            face.append(c);
        }
        object.font = QFont(QString::fromLatin1(face));
        // The height may be negative, so its absolute value is used; at least 1, because Qt does
        // not accept a pixel size of zero.
        object.font.setPixelSize(qMax(1, qAbs(height)));
        object.font.setBold(weight >= 600);
        object.font.setItalic(flags[0] != 0);
        object.font.setUnderline(flags[1] != 0);
        return object;
    }

    void Select(int index)
    {
        if (index >= int(m_objects.size()))
            return;
        const TObject& object = m_objects[std::size_t(index)];
        if (object.kind == TObject::Pen)
            m_painter.setPen(object.pen);
        else if (object.kind == TObject::Brush)
            m_painter.setBrush(object.brush);
        else if (object.kind == TObject::Font)
            m_painter.setFont(object.font);
    }

    static QRectF ReadRect(TReader& p)
    {
        // The record stores the corners in the order bottom, right, top, left. Normalizing swaps
        // edges given the wrong way round, so width and height aren't negative.
        const int bottom = p.I16(), right = p.I16(), top = p.I16(), left = p.I16();
        return QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
    }

    static std::vector<int> ReadPolygonSizes(TReader& p)
    {
        // The point counts of all polygons come before the first point, so they must be read
        // completely before DrawPolygons takes the points.
        const int count = p.U16();
        std::vector<int> sizes;
        for (int i = 0; i < count; ++i)
            sizes.push_back(p.U16());
        return sizes;
    }

    // Closed polygons of the given point counts as one path, filled by the
    // fill mode set last.
    void DrawPolygons(TReader& p, const std::vector<int>& sizes)
    {
        // One shared path lets overlapping polygons cut holes: with the odd-even rule, a square
        // inside another stays empty.
        QPainterPath path;
        path.setFillRule(m_fillRule);
        for (int size : sizes) {
            path.addPolygon(p.Points(size));
            path.closeSubpath();
        }
        m_painter.drawPath(path);
    }

    void TextOut(TReader& p)
    {
        const int length = p.I16();
        const QByteArray text = p.Bytes(length);
        // The string is padded to whole words: 5 characters are followed by one filler byte, which
        // must be skipped before the position is read.
        if (length % 2)
            p.Bytes(1);
        const qreal y = p.I16();
        const qreal x = p.I16();
        m_painter.save();
        m_painter.setPen(m_textColour);
        // The position is taken as the top of the text, but drawText expects the baseline, so the
        // font's ascent is added.
        m_painter.drawText(QPointF(x, y + QFontMetricsF(m_painter.font()).ascent()), QString::fromLatin1(text));
        m_painter.restore();
    }

    QPainter& m_painter;
    std::vector<TObject> m_objects;
    Qt::FillRule m_fillRule = Qt::OddEvenFill;
    QPointF m_current;
    QColor m_textColour = Qt::black;
};

} // namespace

QByteArray WmfToSvg(const QByteArray& wmf)
{
    try {
        const std::optional<TWmfHeader> header = ReadHeader(wmf);
        if (!header)
            return {};
        // The records go through twice: first for the window, then drawn.
        const std::optional<QRect> window = FindWindow(wmf, *header);
        if (!window)
            return {};
        // The placeable box decides the size of the picture, while the window decides which
        // coordinates fill it; without a box the window serves for both.
        const QRect frame = header->box.value_or(*window);
        const int unitsPerInch = header->unitsPerInch;
        // Converts units to pixels at 96 dpi: a box 2880 wide at 1440 units per inch gives 192
        // pixels. Extents may be negative for mirrored axes, hence the absolute values, and a tiny
        // picture still gets one pixel.
        const QSize pixels(qMax(1, qAbs(frame.width()) * 96 / unitsPerInch),
                           qMax(1, qAbs(frame.height()) * 96 / unitsPerInch));
        if (pixels.width() > 20000 || pixels.height() > 20000)
            return {};

        // The order of declaration matters: the painter must be destroyed before the generator,
        // and that before the buffer and its array, also when a record throws.
        QByteArray svg;
        QBuffer buffer(&svg);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setResolution(96);
        generator.setSize(pixels);
        generator.setViewBox(QRect(QPoint(0, 0), pixels));
        QPainter painter(&generator);
        painter.setWindow(*window);
        painter.setViewport(QRect(QPoint(0, 0), pixels));
        TWmfPlayer player(painter, header->objectCount);
        ForEachRecord(wmf, *header, [&player](std::uint16_t function, TReader& p) { player.Play(function, p); });
        // The generator completes the SVG when painting ends, so this has to come before svg is
        // returned.
        painter.end();
        return svg;
    } catch (bool) {
        return {};
    }
}

} // namespace output
