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
constexpr int kMaxObjects = 4096;
constexpr int kMaxRecords = 1 << 20;

struct TObject {
    enum Kind { None, Pen, Brush, Font, Other } kind = None;
    QPen pen;
    QBrush brush;
    QFont font;
};

class TReader {
public:
    TReader(const QByteArray& bytes, qsizetype from, qsizetype to) : m_bytes(bytes), m_pos(from), m_end(to) {}
    bool Has(qsizetype n) const { return m_pos + n <= m_end; }
    std::uint16_t U16()
    {
        if (!Has(2))
            throw false;
        const auto* p = reinterpret_cast<const std::uint8_t*>(m_bytes.constData() + m_pos);
        m_pos += 2;
        return std::uint16_t(p[0] | (p[1] << 8));
    }
    std::int16_t I16() { return std::int16_t(U16()); }
    std::uint32_t U32()
    {
        const std::uint32_t low = U16();
        return low | (std::uint32_t(U16()) << 16);
    }
    QColor Colour()
    {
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
        if (count < 0 || !Has(qsizetype(count) * 4))
            throw false;
        QPolygonF polygon;
        polygon.reserve(count);
        for (int i = 0; i < count; ++i) {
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

} // namespace

QByteArray WmfToSvg(const QByteArray& wmf)
{
    try {
        TReader head(wmf, 0, wmf.size());
        std::optional<QRect> box;
        int unitsPerInch = 96;
        qsizetype start = 0;
        if (head.Has(22) && head.U32() == kPlaceableKey) {
            head.U16();
            const int left = head.I16(), top = head.I16(), right = head.I16(), bottom = head.I16();
            unitsPerInch = head.U16();
            head.U32();
            head.U16();
            if (right <= left || bottom <= top || unitsPerInch <= 0)
                return {};
            box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
            start = 22;
        }
        TReader header(wmf, start, wmf.size());
        const std::uint16_t type = header.U16();
        const std::uint16_t headerWords = header.U16();
        header.U16(); // version
        header.U32(); // size
        const int objectCount = header.U16();
        header.U32();
        header.U16();
        if ((type != 1 && type != 2) || headerWords != 9 || objectCount > kMaxObjects)
            return {};

        // The records go through twice: first for the window, then drawn.
        QRect window = box.value_or(QRect());
        auto records = [&](const std::function<void(std::uint16_t, TReader&)>& each) {
            qsizetype pos = start + 18;
            for (int n = 0; n < kMaxRecords && pos + 6 <= wmf.size(); ++n) {
                TReader record(wmf, pos, wmf.size());
                const std::uint32_t words = record.U32();
                const std::uint16_t function = record.U16();
                if (words < 3 || qint64(words) * 2 > wmf.size() - pos)
                    throw false;
                if (function == 0)
                    return;
                TReader params(wmf, pos + 6, pos + qsizetype(words) * 2);
                each(function, params);
                pos += qsizetype(words) * 2;
            }
        };
        QPoint origin(0, 0);
        QSize extent;
        records([&](std::uint16_t function, TReader& p) {
            if (function == 0x020B) {
                const int y = p.I16();
                origin = QPoint(p.I16(), y);
            } else if (function == 0x020C) {
                const int y = p.I16();
                extent = QSize(p.I16(), y);
            }
        });
        if (!box) {
            if (extent.width() == 0 || extent.height() == 0)
                return {};
            window = QRect(origin, extent);
        } else if (extent.width() != 0 && extent.height() != 0) {
            window = QRect(origin, extent);
        }
        const QRect frame = box.value_or(window);
        const QSize pixels(qMax(1, qAbs(frame.width()) * 96 / unitsPerInch), qMax(1, qAbs(frame.height()) * 96 / unitsPerInch));
        if (pixels.width() > 20000 || pixels.height() > 20000)
            return {};

        QByteArray svg;
        QBuffer buffer(&svg);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setResolution(96);
        generator.setSize(pixels);
        generator.setViewBox(QRect(QPoint(0, 0), pixels));
        QPainter painter(&generator);
        painter.setWindow(window);
        painter.setViewport(QRect(QPoint(0, 0), pixels));
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        std::vector<TObject> objects(static_cast<std::size_t>(objectCount));
        Qt::FillRule fillRule = Qt::OddEvenFill;
        QPointF current;
        QColor textColour = Qt::black;
        auto create = [&objects](TObject object) {
            for (TObject& slot : objects) {
                if (slot.kind == TObject::None) {
                    slot = std::move(object);
                    return;
                }
            }
        };
        auto rect = [](TReader& p) {
            const int bottom = p.I16(), right = p.I16(), top = p.I16(), left = p.I16();
            return QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
        };
        records([&](std::uint16_t function, TReader& p) {
            switch (function) {
            case 0x0106: // SETPOLYFILLMODE
                fillRule = p.U16() == 2 ? Qt::WindingFill : Qt::OddEvenFill;
                break;
            case 0x0209: // SETTEXTCOLOR
                textColour = p.Colour();
                break;
            case 0x02FA: { // CREATEPENINDIRECT
                TObject object;
                object.kind = TObject::Pen;
                const std::uint16_t style = p.U16();
                const int width = p.I16();
                p.I16();
                const QColor colour = p.Colour();
                object.pen = (style & 0x0F) == 5 ? QPen(Qt::NoPen) : QPen(colour, qMax(0, width));
                object.pen.setCosmetic(width <= 1);
                create(object);
                break;
            }
            case 0x02FC: { // CREATEBRUSHINDIRECT
                TObject object;
                object.kind = TObject::Brush;
                const std::uint16_t style = p.U16();
                const QColor colour = p.Colour();
                object.brush = style == 1 ? QBrush(Qt::NoBrush) : QBrush(colour);
                create(object);
                break;
            }
            case 0x02FB: { // CREATEFONTINDIRECT
                TObject object;
                object.kind = TObject::Font;
                const int height = p.I16();
                p.I16();
                p.I16();
                p.I16();
                const int weight = p.I16();
                const QByteArray flags = p.Bytes(8);
                QByteArray face;
                while (face.size() < 32 && p.Has(1)) {
                    const char c = p.Bytes(1).at(0);
                    if (c == '\0')
                        break;
                    face.append(c);
                }
                object.font = QFont(QString::fromLatin1(face));
                object.font.setPixelSize(qMax(1, qAbs(height)));
                object.font.setBold(weight >= 600);
                object.font.setItalic(flags[0] != 0);
                object.font.setUnderline(flags[1] != 0);
                create(object);
                break;
            }
            case 0x00F7: // CREATEPALETTE
            case 0x01F9: // CREATEPATTERNBRUSH
            case 0x0142: // DIBCREATEPATTERNBRUSH
            case 0x06FF: // CREATEREGION
                create(TObject{TObject::Other, {}, {}, {}}); // takes a slot, draws nothing
                break;
            case 0x012D: { // SELECTOBJECT
                const int index = p.U16();
                if (index >= int(objects.size()))
                    break;
                const TObject& object = objects[std::size_t(index)];
                if (object.kind == TObject::Pen)
                    painter.setPen(object.pen);
                else if (object.kind == TObject::Brush)
                    painter.setBrush(object.brush);
                else if (object.kind == TObject::Font)
                    painter.setFont(object.font);
                break;
            }
            case 0x01F0: { // DELETEOBJECT
                const int index = p.U16();
                if (index < int(objects.size()))
                    objects[std::size_t(index)] = TObject{};
                break;
            }
            case 0x041B: // RECTANGLE
                painter.drawRect(rect(p));
                break;
            case 0x0418: // ELLIPSE
                painter.drawEllipse(rect(p));
                break;
            case 0x0324: { // POLYGON
                QPainterPath path;
                path.setFillRule(fillRule);
                path.addPolygon(p.Points(p.I16()));
                path.closeSubpath();
                painter.drawPath(path);
                break;
            }
            case 0x0325: // POLYLINE
                painter.drawPolyline(p.Points(p.I16()));
                break;
            case 0x0538: { // POLYPOLYGON
                const int count = p.U16();
                std::vector<int> sizes;
                for (int i = 0; i < count; ++i)
                    sizes.push_back(p.U16());
                QPainterPath path;
                path.setFillRule(fillRule);
                for (int size : sizes) {
                    path.addPolygon(p.Points(size));
                    path.closeSubpath();
                }
                painter.drawPath(path);
                break;
            }
            case 0x0214: { // MOVETO
                const qreal y = p.I16();
                current = QPointF(p.I16(), y);
                break;
            }
            case 0x0213: { // LINETO
                const qreal y = p.I16();
                const QPointF to(p.I16(), y);
                painter.drawLine(current, to);
                current = to;
                break;
            }
            case 0x0521: { // TEXTOUT
                const int length = p.I16();
                const QByteArray text = p.Bytes(length);
                if (length % 2)
                    p.Bytes(1);
                const qreal y = p.I16();
                const qreal x = p.I16();
                painter.save();
                painter.setPen(textColour);
                painter.drawText(QPointF(x, y + QFontMetricsF(painter.font()).ascent()), QString::fromLatin1(text));
                painter.restore();
                break;
            }
            default:
                break;
            }
        });
        painter.end();
        return svg;
    } catch (bool) {
        return {};
    }
}

} // namespace output
