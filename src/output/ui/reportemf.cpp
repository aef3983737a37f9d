/*
 * Replays a recorded Qt picture as an enhanced metafile held in memory. PictureToEmf opens a
 * QPainter on TEmfRecorder, whose engine turns the painter's calls into EMF records and lets
 * libuemf append them to a file in a temporary directory. When the painter ends, the engine closes
 * the metafile, reads it back and keeps the bytes for Bytes(). Shapes and lines meet in Fill as
 * solid polygons, images become bitmaps, and upright text stays text. A record that cannot be
 * built or appended sets m_failed, which leaves the result empty.
 */
#include "output/ui/reportemf.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPicture>
#include <QPixmap>
#include <QTemporaryDir>

#include <uemf.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace output {

namespace {

// 96 pixels per inch: 3780 pixels on 1000 mm.
constexpr int kDevicePixels = 3780;
constexpr int kDeviceMm = 1000;
// Logical units per device pixel: whole logical units would round every
// point of a curve or a glyph to the screen's pixel grid, which a printer
// shows as jagged edges.
constexpr int kUnits = 16;

// Rounds to the nearest sixteenth of a pixel: 10.3 pixels become 164.8 and so 165 units.
int Units(qreal pixels) { return qRound(pixels * kUnits); }

U_RECTL Rect(int left, int top, int right, int bottom) { return rectl_set(point32_set(left, top), point32_set(right, bottom)); }

} // namespace

// Keeps its own copy of the painter's pen, brush and transformation and maps coordinates itself
// before writing them, so the metafile needs no transformation records. Rectangles, lines and
// ellipses have no override here: Qt's base class passes them on to drawPath or drawPolygon.
class TEmfEngine : public QPaintEngine {
public:
    // Claiming all features stops QPainter from emulating any of them, so coordinates arrive
    // untransformed and m_transform has to be applied here.
    explicit TEmfEngine(QSize size) : QPaintEngine(QPaintEngine::AllFeatures), m_size(size) {}
    ~TEmfEngine() override { Release(); }

    bool begin(QPaintDevice*) override
    {
        m_bytes.clear();
        m_failed = false;
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        m_file = m_dir->filePath(QStringLiteral("picture.emf"));
        const QByteArray name = QFile::encodeName(m_file);
        // Both the file buffer and the handle table start at the given size and grow in steps of
        // the same size. If only one of the two is created, Release() gives it back.
        if (emf_start(name.constData(), 1 << 16, 1 << 16, &m_et) != 0 || emf_htable_create(64, 64, &m_eht) != 0) {
            Release();
            return false;
        }
        const int w = std::max(1, m_size.width()), h = std::max(1, m_size.height());
        // The first rectangle is in device pixels, the second in hundredths of a millimetre: a
        // width of 960 pixels gives 960 * 2540 / 96 = 25400, that is 254 mm. Multiplying before
        // dividing keeps the integer result exact to one hundredth.
        Append(U_EMRHEADER_set(Rect(0, 0, w, h),
                               Rect(0, 0, w * 2540 / 96, h * 2540 / 96), nullptr, 0, nullptr,
                               sizel_set(kDevicePixels, kDevicePixels), sizel_set(kDeviceMm, kDeviceMm), 0));
        // The window is kUnits times as large as the viewport, so 16 logical units cover one
        // pixel. The two extents only take effect in a mapping mode that lets them be set freely,
        // so the mode comes first.
        Append(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
        Append(U_EMRSETWINDOWEXTEX_set(sizel_set(w * kUnits, h * kUnits)));
        Append(U_EMRSETVIEWPORTEXTEX_set(sizel_set(w, h)));
        Append(U_EMRSETBKMODE_set(U_TRANSPARENT));
        // Qt passes the left end of the baseline as a text's position, and the metafile has to
        // read it the same way.
        Append(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
        // Without the null pen a player would draw its default black outline around every polygon
        // that Fill writes.
        Append(selectobject_set(U_NULL_PEN, m_eht));
        return !m_failed;
    }

    bool end() override
    {
        if (!m_et)
            return false;
        // The end record has to be the last one; emf_finish then completes the file, so nothing
        // may be appended after this.
        Append(U_EMREOF_set(0, nullptr, m_et));
        const bool written = !m_failed && emf_finish(m_et, m_eht) == 0;
        emf_free(&m_et);
        emf_htable_free(&m_eht);
        m_et = nullptr;
        m_eht = nullptr;
        if (written) {
            QFile file(m_file);
            if (file.open(QIODevice::ReadOnly))
                m_bytes = file.readAll();
        }
        // Deletes the directory together with the metafile, so it has to come after the bytes have
        // been read.
        m_dir.reset();
        return written;
    }

    // Qt marks what has changed since the last call; the other parts keep the values stored
    // earlier.
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
        if (state.state() & DirtyHints)
            m_aliased = !(state.renderHints() & QPainter::Antialiasing);
    }

    // The fill takes the path already mapped to the device, while Stroke gets it unmapped, because
    // the pen's width may have to be scaled along with it. The stroke comes second and so lies on
    // top of the fill.
    void drawPath(const QPainterPath& path) override
    {
        if (m_brush.style() != Qt::NoBrush)
            Fill(m_transform.map(path), m_brush.color());
        Stroke(path);
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        // An open line is only stroked, even when a brush is set; the other modes are closed and
        // go through drawPath for fill and outline.
        if (mode == PolylineMode) {
            Stroke(path);
            return;
        }
        path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        drawPath(path);
    }

    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& sr) override
    {
        drawImage(r, pixmap.toImage(), sr, Qt::AutoColor);
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override
    {
        // The source rectangle is widened to whole pixels, and RGB32 gives four bytes per pixel,
        // so its rows need no padding to meet the DIB's four-byte alignment.
        const QImage part = image.copy(sr.toAlignedRect()).convertToFormat(QImage::Format_RGB32);
        if (part.isNull())
            return;
        const QRectF mapped = m_transform.mapRect(r);
        // QRect counts its last column and row as inside, hence the -1: from 0 to 10 pixels gives
        // 0 to 159, and width() is again 160.
        const QRect target(QPoint(Units(mapped.left()), Units(mapped.top())),
                           QPoint(Units(mapped.right()) - 1, Units(mapped.bottom()) - 1));
        const int w = part.width(), h = part.height();
        // Rows bottom-up, 32 bits per pixel: the layout of a DIB.
        QByteArray pixels;
        pixels.reserve(w * h * 4);
        for (int y = h - 1; y >= 0; --y)
            pixels.append(reinterpret_cast<const char*>(part.constScanLine(y)), w * 4);
        const U_BITMAPINFOHEADER header = bitmapinfoheader_set(w, h, 1, 32, U_BI_RGB, 0, 3780, 3780, 0, 0);
        // The record gets its own copy of this header, so the block is freed once the record has
        // been appended.
        PU_BITMAPINFO info = bitmapinfo_set(header, nullptr);
        Append(U_EMRSTRETCHDIBITS_set(Rect(target.left(), target.top(), target.right(), target.bottom()),
                                      point32_set(target.left(), target.top()),
                                      point32_set(target.width(), target.height()), point32_set(0, 0),
                                      point32_set(w, h), U_DIB_RGB_COLORS, U_SRCCOPY, info,
                                      std::uint32_t(pixels.size()), pixels.data()));
        std::free(info);
    }

    // Text stays text, in a font of its point size: the printer draws it in
    // its own resolution. Turned text goes as outlines (in fine units), as
    // the metafile reader misplaces turned text.
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QString text = item.text();
        if (text.isEmpty())
            return;
        // A font record carries a single height here, so only an upright, unmirrored
        // transformation with equal scale in both directions can be written as text.
        const bool turned = std::abs(m_transform.m12()) > 1e-9 || std::abs(m_transform.m21()) > 1e-9
                            || m_transform.m11() <= 0 || std::abs(m_transform.m11() - m_transform.m22()) > 1e-9;
        if (turned || m_pen.style() == Qt::NoPen) {
            // The base class turns the glyphs into a path and fills it with the painter, which
            // brings them back to this engine through drawPath.
            QPaintEngine::drawTextItem(p, item);
            return;
        }
        const QFont font = item.font();
        // pixelSize() is -1 for a font set in points; then 12 pt become 12 * 96 / 72 = 16 pixels,
        // which at scale 1 are 256 units of height.
        const qreal size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
        const int height = std::max(1, Units(size * m_transform.m11()));
        // The face name is a fixed field of 32 code units including its terminating zero, so at
        // most 31 are kept and the rest is filled with zeros. QFontInfo names the family really
        // used, which may be a substitute for the one asked for.
        std::u16string face = QFontInfo(font).family().left(31).toStdU16String();
        face.resize(32, u'\0');
        // A negative height asks for the size of the characters themselves; a positive one would
        // include the internal leading and give smaller letters.
        const U_LOGFONT logFont = logfont_set(-height, 0, 0, 0, font.bold() ? U_FW_BOLD : U_FW_NORMAL,
                                              font.italic() ? 1 : 0, 0, 0, U_DEFAULT_CHARSET, U_OUT_DEFAULT_PRECIS,
                                              U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH,
                                              reinterpret_cast<uint16_t*>(face.data()));
        std::uint32_t handle = 0;
        Append(extcreatefontindirectw_set(&handle, m_eht, reinterpret_cast<const char*>(&logFont), nullptr));
        Append(selectobject_set(handle, m_eht));
        const QColor color = m_pen.color();
        Append(U_EMRSETTEXTCOLOR_set(colorref3_set(std::uint8_t(color.red()), std::uint8_t(color.green()),
                                                   std::uint8_t(color.blue()))));
        // Advances of the code units, as the layout placed them.
        const QFontMetricsF metrics(font);
        // The text record needs one advance for each UTF-16 code unit, so this vector must stay as
        // long as the text.
        std::vector<std::uint32_t> advances;
        advances.reserve(std::size_t(text.size()));
        for (QChar c : text)
            advances.push_back(std::uint32_t(std::max(0, Units(metrics.horizontalAdvance(c) * m_transform.m11()))));
        const QPointF at = m_transform.map(p);
        std::u16string units = text.toStdU16String();
        char* record = emrtext_set(point32_set(Units(at.x()), Units(at.y())), U_NUM_STR(units.size()), 2,
                                   units.data(), U_ETO_NONE, U_RCL_DEF, advances.data());
        if (!record) {
            m_failed = true;
        } else {
            Append(U_EMREXTTEXTOUTW_set(U_RCL_DEF, U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(record)));
            std::free(record);
        }
        Append(deleteobject_set(&handle, m_eht));
    }

    Type type() const override { return QPaintEngine::User; }

    QByteArray Bytes() const { return m_bytes; }

private:
    // Serves a failed begin() and the destructor; the pointers are null afterwards, so a second
    // call does nothing.
    void Release()
    {
        if (m_et)
            emf_free(&m_et);
        if (m_eht)
            emf_htable_free(&m_eht);
        m_et = nullptr;
        m_eht = nullptr;
    }

    // Hands the record over: U_REC_FREE lets libuemf free it after appending. A null record counts
    // as a failure too, so callers can pass the result of a record builder straight in without
    // testing it.
    void Append(char* record)
    {
        if (!record || !m_et || emf_append(reinterpret_cast<PU_ENHMETARECORD>(record), m_et, U_REC_FREE) != 0)
            m_failed = true;
    }

    // Lines become the filled outline of the pen; a cosmetic pen is one
    // pixel wide on the device whatever the transformation.
    void Stroke(const QPainterPath& path)
    {
        if (m_pen.style() == Qt::NoPen || m_pen.brush().style() == Qt::NoBrush)
            return;
        QPainterPathStroker stroker(m_pen);
        QPainterPath outline;
        // A cosmetic pen is applied after mapping, so the scale leaves its width alone. Any other
        // pen is applied first and mapped with the path: width 2 at scale 3 comes out 6 pixels
        // wide.
        if (m_pen.isCosmetic() || m_pen.widthF() <= 0) {
            stroker.setWidth(std::max<qreal>(1, m_pen.widthF()));
            outline = stroker.createStroke(m_transform.map(path));
        } else {
            outline = m_transform.map(stroker.createStroke(path));
        }
        // Without antialiasing a line on a whole coordinate fills the pixels
        // right of and below it, as on the screen; centred on it, it would
        // fall half into two rows of pixels.
        if (m_aliased)
            outline.translate(0.5, 0.5);
        // The outline of a stroke can overlap itself at joins and crossings; the odd-even rule
        // would leave holes there.
        outline.setFillRule(Qt::WindingFill);
        Fill(outline, m_pen.color());
    }

    void Fill(const QPainterPath& path, const QColor& color)
    {
        if (color.alpha() == 0 || path.isEmpty())
            return;
        const QList<QPolygonF> polygons = path.toFillPolygons();
        std::vector<U_POINTL> points;
        std::vector<std::uint32_t> counts;
        for (const QPolygonF& polygon : polygons) {
            // Fewer than three points enclose no area. Skipping them here, before either list
            // grows, keeps the sum of counts equal to the number of points, which the record
            // relies on.
            if (polygon.size() < 3)
                continue;
            counts.push_back(std::uint32_t(polygon.size()));
            for (const QPointF& p : polygon)
                points.push_back(point32_set(Units(p.x()), Units(p.y())));
        }
        if (counts.empty())
            return;
        const QRectF bounds = path.boundingRect();
        const QRect box(QPoint(Units(bounds.left()), Units(bounds.top())),
                        QPoint(Units(bounds.right()), Units(bounds.bottom())));
        Append(U_EMRSETPOLYFILLMODE_set(path.fillRule() == Qt::WindingFill ? U_WINDING : U_ALTERNATE));
        std::uint32_t brush = 0;
        // A brush lives for one polygon record only: it is created, selected, used and deleted, so
        // its slot in the handle table becomes free for the next.
        Append(createbrushindirect_set(
            &brush, m_eht,
            logbrush_set(U_BS_SOLID, colorref3_set(std::uint8_t(color.red()), std::uint8_t(color.green()),
                                                   std::uint8_t(color.blue())),
                         U_HS_SOLIDCLR)));
        Append(selectobject_set(brush, m_eht));
        Append(U_EMRPOLYPOLYGON_set(Rect(box.left(), box.top(), box.right(), box.bottom()), std::uint32_t(counts.size()),
                                    counts.data(), std::uint32_t(points.size()), points.data()));
        Append(deleteobject_set(&brush, m_eht));
    }

    QSize m_size;
    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
    bool m_aliased = true;
    // Set by begin() and null again after end() or Release(); end() takes a null m_et as nothing
    // to finish.
    EMFTRACK* m_et = nullptr;
    EMFHANDLES* m_eht = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    QByteArray m_bytes;
    // Stays set until the next begin(); one lost record therefore discards the whole metafile.
    bool m_failed = false;
};

TEmfRecorder::TEmfRecorder(QSize size) : m_size(size), m_engine(std::make_unique<TEmfEngine>(size)) {}

// Defined here because the header only declares TEmfEngine, and unique_ptr needs the complete type
// to delete it.
TEmfRecorder::~TEmfRecorder() = default;

QPaintEngine* TEmfRecorder::paintEngine() const { return m_engine.get(); }

QByteArray TEmfRecorder::Bytes() const { return m_engine->Bytes(); }

int TEmfRecorder::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    case PdmWidthMM:
        // 254 / 960 is 25.4 / 96 in whole numbers: 960 pixels are 254 mm. This has to agree with
        // the 96 dots per inch reported below.
        return m_size.width() * 254 / 960;
    case PdmHeightMM:
        return m_size.height() * 254 / 960;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 96;
    case PdmDepth:
        return 32;
    case PdmNumColors:
        return 0x7FFFFFFF;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
}

QByteArray PictureToEmf(const QPicture& picture)
{
    const QRect bounds = picture.boundingRect();
    if (bounds.isEmpty())
        return {};
    TEmfRecorder recorder(bounds.size());
    QPainter painter;
    if (!painter.begin(&recorder))
        return {};
    // The metafile's frame starts at 0,0 while a picture's bounds may start elsewhere, so the
    // drawing is shifted by its top left corner.
    painter.translate(-bounds.topLeft());
    painter.drawPicture(0, 0, picture);
    // Ending the painter calls the engine's end(), which fills the bytes; asked for earlier they
    // would be empty.
    painter.end();
    return recorder.Bytes();
}

} // namespace output
