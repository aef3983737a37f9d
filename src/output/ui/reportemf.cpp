#include "output/ui/reportemf.h"

#include <QFile>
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
#include <vector>

namespace output {

namespace {

// 96 pixels per inch: 3780 pixels on 1000 mm.
constexpr int kDevicePixels = 3780;
constexpr int kDeviceMm = 1000;

U_RECTL Rect(int left, int top, int right, int bottom) { return rectl_set(point32_set(left, top), point32_set(right, bottom)); }

} // namespace

class TEmfEngine : public QPaintEngine {
public:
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
        if (emf_start(name.constData(), 1 << 16, 1 << 16, &m_et) != 0 || emf_htable_create(64, 64, &m_eht) != 0) {
            Release();
            return false;
        }
        const int w = std::max(1, m_size.width()), h = std::max(1, m_size.height());
        Append(U_EMRHEADER_set(Rect(0, 0, w, h),
                               Rect(0, 0, w * 2540 / 96, h * 2540 / 96), nullptr, 0, nullptr,
                               sizel_set(kDevicePixels, kDevicePixels), sizel_set(kDeviceMm, kDeviceMm), 0));
        Append(U_EMRSETBKMODE_set(U_TRANSPARENT));
        Append(selectobject_set(U_NULL_PEN, m_eht));
        return !m_failed;
    }

    bool end() override
    {
        if (!m_et)
            return false;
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
        m_dir.reset();
        return written;
    }

    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
    }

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
        const QImage part = image.copy(sr.toAlignedRect()).convertToFormat(QImage::Format_RGB32);
        if (part.isNull())
            return;
        const QRect target = m_transform.mapRect(r).toAlignedRect();
        const int w = part.width(), h = part.height();
        // Rows bottom-up, 32 bits per pixel: the layout of a DIB.
        QByteArray pixels;
        pixels.reserve(w * h * 4);
        for (int y = h - 1; y >= 0; --y)
            pixels.append(reinterpret_cast<const char*>(part.constScanLine(y)), w * 4);
        const U_BITMAPINFOHEADER header = bitmapinfoheader_set(w, h, 1, 32, U_BI_RGB, 0, 3780, 3780, 0, 0);
        PU_BITMAPINFO info = bitmapinfo_set(header, nullptr);
        Append(U_EMRSTRETCHDIBITS_set(Rect(target.left(), target.top(), target.right(), target.bottom()),
                                      point32_set(target.left(), target.top()),
                                      point32_set(target.width(), target.height()), point32_set(0, 0),
                                      point32_set(w, h), U_DIB_RGB_COLORS, U_SRCCOPY, info,
                                      std::uint32_t(pixels.size()), pixels.data()));
        std::free(info);
    }

    Type type() const override { return QPaintEngine::User; }

    QByteArray Bytes() const { return m_bytes; }

private:
    void Release()
    {
        if (m_et)
            emf_free(&m_et);
        if (m_eht)
            emf_htable_free(&m_eht);
        m_et = nullptr;
        m_eht = nullptr;
    }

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
        if (m_pen.isCosmetic() || m_pen.widthF() <= 0) {
            stroker.setWidth(std::max<qreal>(1, m_pen.widthF()));
            QPainterPath outline = stroker.createStroke(m_transform.map(path));
            outline.setFillRule(Qt::WindingFill);
            Fill(outline, m_pen.color());
        } else {
            QPainterPath outline = m_transform.map(stroker.createStroke(path));
            outline.setFillRule(Qt::WindingFill);
            Fill(outline, m_pen.color());
        }
    }

    void Fill(const QPainterPath& path, const QColor& color)
    {
        if (color.alpha() == 0 || path.isEmpty())
            return;
        const QList<QPolygonF> polygons = path.toFillPolygons();
        std::vector<U_POINTL> points;
        std::vector<std::uint32_t> counts;
        for (const QPolygonF& polygon : polygons) {
            if (polygon.size() < 3)
                continue;
            counts.push_back(std::uint32_t(polygon.size()));
            for (const QPointF& p : polygon)
                points.push_back(point32_set(qRound(p.x()), qRound(p.y())));
        }
        if (counts.empty())
            return;
        const QRect box = path.boundingRect().toAlignedRect();
        Append(U_EMRSETPOLYFILLMODE_set(path.fillRule() == Qt::WindingFill ? U_WINDING : U_ALTERNATE));
        std::uint32_t brush = 0;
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
    EMFTRACK* m_et = nullptr;
    EMFHANDLES* m_eht = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    QByteArray m_bytes;
    bool m_failed = false;
};

TEmfRecorder::TEmfRecorder(QSize size) : m_size(size), m_engine(std::make_unique<TEmfEngine>(size)) {}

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
    painter.translate(-bounds.topLeft());
    painter.drawPicture(0, 0, picture);
    painter.end();
    return recorder.Bytes();
}

} // namespace output
