/*
 * Lays out and paints a chart of bar, line and point series, flat or as an oblique 3D box, with a
 * view that can be zoomed and scrolled. LayoutNow divides the area among title, legend, axis texts
 * and plot, and ScaleAxis sets the value range; both leave their results in members such as
 * m_plot, m_min, m_max, m_step and m_depth. The conversions between pixels and values and the
 * drawing methods read these members, so Layout or Draw has to run before them. Bars pass through
 * StackBase and Shown, which turn raw values into stack positions for both the scale and the
 * painting.
 */
#include "output/ui/chart.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace output {

namespace {

// Free pixels between the chart's edge and its contents; DrawAxes uses it again to place the title
// of the value axis.
constexpr int kMargin = 6;

// QColor::darker takes a percentage: 130 divides the brightness by 1.3 and 200 halves it.
QColor Darker(const QColor& c, int factor = 130)
{
    return c.darker(factor);
}

// German notation: 1234.5 with one decimal becomes "1.234,5".
QString ValueText(double value, int decimals)
{
    return QLocale(QLocale::German).toString(value, 'f', decimals);
}

int DecimalsOf(double step)
{
    if (step <= 0 || step >= 1)
        return 0;
    // A step of 0.05 gives 1.3, rounded up to 2 decimals. The small subtraction keeps a step such
    // as 0.001 at 3 when the logarithm comes out slightly above it. Six decimals are the limit.
    return std::min(6, int(std::ceil(-std::log10(step) - 1e-9)));
}

// A step of 1, 2 or 5 times a power of ten that gives about `ticks` steps.
double ReadableStep(double range, int ticks)
{
    // Without a positive range the logarithm below has no usable result; 1 gives callers a step
    // they can divide by.
    if (range <= 0 || ticks < 1)
        return 1;
    // For a range of 87 and 5 ticks raw is 17.4, power 10 and f 1.74, which rounds up to 2 and
    // gives a step of 20. Rounding up means the range holds no more steps than asked for.
    const double raw = range / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    const double nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
    return nice * power;
}

} // namespace

// ------------------------------------------------------------ drawing parts

void DrawPointer(QPainter& p, QPointF c, const TPointer& pointer, const QColor& color)
{
    // The sizes count from the centre outwards, so a horizSize of 4 makes a pointer 8 wide. At
    // least 1 is used, so a size of zero still leaves something to see.
    const double w = std::max(1, pointer.horizSize);
    const double h = std::max(1, pointer.vertSize);
    const QRectF r(c.x() - w, c.y() - h, 2 * w, 2 * h);
    p.save();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(color);
    if (pointer.draw3D && pointer.style != 4 && pointer.style != 5) {
        // A shadow to the lower right gives the raised look.
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(Darker(color, 200));
        p.translate(2, 2);
        if (pointer.style == 1)
            p.drawEllipse(r);
        else
            p.drawRect(r);
        p.restore();
    }
    switch (pointer.style) {
    case 0:
        p.drawRect(r);
        break;
    case 1:
        p.drawEllipse(r);
        break;
    case 2:
        p.drawPolygon(QPolygonF({QPointF(c.x(), r.top()), r.bottomRight(), r.bottomLeft()}));
        break;
    case 3:
        p.drawPolygon(QPolygonF({QPointF(c.x(), r.bottom()), r.topRight(), r.topLeft()}));
        break;
    case 4:
        // Crosses have no area for the brush to fill, so the pen takes the pointer's colour in
        // place of black.
        p.setPen(QPen(color, 1));
        p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
        p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
        break;
    case 5:
        p.setPen(QPen(color, 1));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        break;
    case 6:
        p.setPen(QPen(color, 1));
        p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
        p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        break;
    default:
        // The diamond also serves for style numbers without a case of their own.
        p.drawPolygon(QPolygonF({QPointF(c.x(), r.top()), QPointF(r.right(), c.y()), QPointF(c.x(), r.bottom()),
                                 QPointF(r.left(), c.y())}));
        break;
    }
    p.restore();
}

// Fills the front rectangle of a bar with the shape for its style. The outline is black, and save
// and restore keep pen and brush changes from the caller.
void DrawBarShape(QPainter& p, const QRectF& r, int style, const QColor& color)
{
    p.save();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(color);
    const double cx = r.center().x();
    switch (style) {
    case 1:
        p.drawPolygon(QPolygonF({QPointF(cx, r.top()), r.bottomRight(), r.bottomLeft()}));
        break;
    case 2:
        p.drawPolygon(QPolygonF({QPointF(cx, r.bottom()), r.topRight(), r.topLeft()}));
        break;
    case 3: {
        // The height of the lid's ellipse. A bar 40 wide and 100 high gets 10; one only 8 high
        // gets 4, so lid and bottom curve still fit in.
        const double cap = std::min(r.height() / 2, r.width() / 4);
        QPainterPath body;
        body.moveTo(r.left(), r.top() + cap / 2);
        body.lineTo(r.left(), r.bottom() - cap / 2);
        // Qt counts angles counter-clockwise from the right, so this arc runs from the left edge
        // through the bottom to the right. The second one goes back along the front edge of the
        // lid, and the ellipse drawn afterwards covers the open top.
        body.arcTo(QRectF(r.left(), r.bottom() - cap, r.width(), cap), 180, 180);
        body.lineTo(r.right(), r.top() + cap / 2);
        body.arcTo(QRectF(r.left(), r.top(), r.width(), cap), 0, -180);
        p.drawPath(body);
        p.setBrush(color.lighter(130));
        p.drawEllipse(QRectF(r.left(), r.top(), r.width(), cap));
        break;
    }
    case 4:
        p.drawEllipse(r);
        break;
    case 5: {
        // The head is as high as half the width, or as the whole bar if that is lower; then no
        // shaft is left. A bar 40 wide and 100 high has a head of 20 and a shaft 20 wide.
        const double head = std::min(r.height(), r.width() / 2);
        const double shaft = r.width() / 4;
        p.drawPolygon(QPolygonF({QPointF(cx, r.top()), QPointF(r.right(), r.top() + head),
                                 QPointF(cx + shaft, r.top() + head), QPointF(cx + shaft, r.bottom()),
                                 QPointF(cx - shaft, r.bottom()), QPointF(cx - shaft, r.top() + head),
                                 QPointF(r.left(), r.top() + head)}));
        break;
    }
    case 6: {
        // The gradient follows the bar's own rectangle, so each bar runs from white at its top to
        // the full colour at its bottom, whatever its height.
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, color);
        p.setBrush(gradient);
        p.drawRect(r);
        break;
    }
    default:
        p.drawRect(r);
        break;
    }
    p.restore();
}

// ------------------------------------------------------------ TChart

TChart::TChart()
{
    m_title.visible = false;
    m_title.font.setPointSize(10);
    m_bottom.labelsFont.setPointSize(8);
    m_left.labelsFont.setPointSize(8);
    // The title fonts are copies, so they are taken after the label fonts have got their size.
    m_bottom.titleFont = m_bottom.labelsFont;
    m_left.titleFont = m_left.labelsFont;
    m_legend.font.setPointSize(8);
}

// The colours repeat after 14 entries: 14 gives the first again. Adding count before the second
// remainder brings negative numbers into range, so -1 gives the last one. QColor::fromRgb makes
// them opaque although the table holds no alpha.
QColor TChart::PaletteColor(int n)
{
    static constexpr QRgb kColors[] = {0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x808080, 0x800000,
                                       0x008080, 0x000080, 0x808000, 0x00FFFF, 0x800080, 0xC0C0C0, 0x008000};
    constexpr int count = int(sizeof(kColors) / sizeof(kColors[0]));
    return QColor::fromRgb(kColors[((n % count) + count) % count]);
}

// The series lives on the heap and the vector holds the pointer to it, so the returned reference
// stays valid when more series are added. TakeSeries does not turn the colour counter back, so a
// colour is not handed out again at once after a removal.
TChartSeries& TChart::AddSeries(TSeriesKind kind)
{
    auto series = std::make_unique<TChartSeries>();
    series->kind = kind;
    series->pointer.visible = kind == TSeriesKind::Point;
    series->color = PaletteColor(m_colorCounter++);
    m_series.push_back(std::move(series));
    return *m_series.back();
}

// The series keeps the colour it brings along but uses up a place in the palette. A null pointer
// is ignored.
void TChart::AddSeries(std::unique_ptr<TChartSeries> series)
{
    if (series) {
        ++m_colorCounter;
        m_series.push_back(std::move(series));
    }
}

// Passes ownership to the caller; an index out of range gives null. The series behind it move up
// one place, which also changes their position in a stack or bar group.
std::unique_ptr<TChartSeries> TChart::TakeSeries(int index)
{
    if (index < 0 || index >= SeriesCount())
        return nullptr;
    auto series = std::move(m_series[std::size_t(index)]);
    m_series.erase(m_series.begin() + index);
    return series;
}

// The longest series decides, inactive ones included, so switching a series off does not change
// the width of the slots. Code that takes a point number from here has to check it against the
// length of the single series.
int TChart::PointCount() const
{
    int count = 0;
    for (const auto& s : m_series)
        count = std::max(count, int(s->values.size()));
    return count;
}

// The first active bar series decides for the whole chart; the multiBar of later ones has no
// effect. Without active bars the mode is Side.
TMultiBar TChart::BarMode() const
{
    for (const auto& s : m_series)
        if (s->kind == TSeriesKind::Bar && s->active)
            return s->multiBar;
    return TMultiBar::Side;
}

// The test for kind and active is the same as in the loops that find a bar's position in DrawBars
// and DrawMarks. They have to agree, or bars would leave gaps in their group or run out of it.
int TChart::BarSeriesCount() const
{
    return int(std::count_if(m_series.begin(), m_series.end(),
                             [](const auto& s) { return s->kind == TSeriesKind::Bar && s->active; }));
}

std::vector<double> TChart::PointTotals() const
{
    // The 100 % of a point is the sum of its values' sizes, so that the
    // stacks above and below zero together span 100.
    std::vector<double> totals(std::size_t(PointCount()), 0.0);
    // The values 30, -10 and 20 make a total of 60. The index i fits totals because PointCount
    // returns the longest length.
    for (const auto& s : m_series)
        if (s->kind == TSeriesKind::Bar && s->active)
            for (std::size_t i = 0; i < s->values.size(); ++i)
                if (std::isfinite(s->values[i]))
                    totals[i] += std::abs(s->values[i]);
    return totals;
}

// Finds the axis value at which a bar's segment starts, from the active bar series before it. With
// 30, -10 and 20 at a point, the second segment starts at 0 and the third at 30, or at 50 when
// stacked to 100 %. The series index is not checked.
double TChart::StackBase(int series, int point, bool& ok) const
{
    // Stacks grow away from zero: a point's positive values upwards and its
    // negative ones downwards, each side in series order. Adding them all
    // up would let a negative value eat into the positive stack.
    ok = true;
    const TChartSeries& own = *m_series[std::size_t(series)];
    // A missing or non-finite value that is not below zero counts as upward.
    const bool down = point < int(own.values.size()) && own.values[std::size_t(point)] < 0;
    double base = 0;
    for (int i = 0; i < series; ++i) {
        const TChartSeries& s = *m_series[std::size_t(i)];
        if (s.kind != TSeriesKind::Bar || !s.active || point >= int(s.values.size()))
            continue;
        const double v = s.values[std::size_t(point)];
        if (std::isfinite(v) && (v < 0) == down)
            base += v;
    }
    if (BarMode() == TMultiBar::Stacked100) {
        const std::vector<double> totals = PointTotals();
        const double total = point < int(totals.size()) ? totals[std::size_t(point)] : 0;
        // Values that are all zero have no shares to show. The caller learns it through ok and
        // must not divide by this total.
        if (total == 0) {
            ok = false;
            return 0;
        }
        base = base / total * 100;
    }
    return base;
}

// Gives the axis value at which a point is drawn. For lines, points and bars side by side that is
// the value itself; in a stack it is the far end of the segment. FullScale, DrawBars and DrawMarks
// all use it, so scale and picture agree.
double TChart::Shown(int series, int point) const
{
    const TChartSeries& s = *m_series[std::size_t(series)];
    const double v = point < int(s.values.size()) ? s.values[std::size_t(point)] : 0;
    if (s.kind != TSeriesKind::Bar || BarMode() == TMultiBar::Side)
        return v;
    bool ok = true;
    const double base = StackBase(series, point, ok);
    // A value that is not finite ends where it starts, which gives a segment without height.
    if (!ok || !std::isfinite(v))
        return base;
    // The total is not zero here, as StackBase has reported through ok. For 30, -10 and 20 the
    // third segment ends at 50 + 33.3 = 83.3 and the second at -16.7, together a span of 100.
    if (BarMode() == TMultiBar::Stacked100)
        return base + v / PointTotals()[std::size_t(point)] * 100;
    return base + v;
}

void TChart::ScaleAxis()
{
    const int height = std::max(20, m_plot.height());
    // The full scale is worked out for a zoomed view too, because m_floor depends on it.
    FullScale(height, m_min, m_max, m_step);
    // The floor of the 3D box stands at the bottom of the whole chart's
    // axis; a zoomed view shows it only where that value is in view.
    m_floor = m_min;
    if (m_zoomed) {
        m_min = m_viewBottom;
        m_max = m_viewTop;
        // About one step for each 40 pixels and at least two: a height of 300 asks for 7. A set
        // increment is left aside here, as it was chosen for the full range.
        m_step = ReadableStep(m_max - m_min, std::max(2, height / 40));
    }
}

// Works out the axis for the whole data, whatever the zoom. A fixed axis returns early with its
// own limits; an automatic one collects the drawn values, adds what bars need and widens the range
// to whole steps.
void TChart::FullScale(int height, double& min, double& max, double& step) const
{
    if (!m_left.automatic) {
        min = m_left.minimum;
        // Keeps the range above zero, since YPixel divides by it.
        max = m_left.maximum > m_left.minimum ? m_left.maximum : m_left.minimum + 1;
        // The set increment holds for up to 1000 steps. For 0 to 100 an increment of 0.05 would
        // mean 2000 marks, so a readable step replaces it.
        step = m_left.increment > 0 && (max - min) / m_left.increment <= 1000
                   ? m_left.increment
                   : ReadableStep(max - min, std::max(2, height / 40));
        return;
    }
    bool any = false;
    double lo = 0;
    double hi = 0;
    bool bars = false;
    for (int i = 0; i < SeriesCount(); ++i) {
        const TChartSeries& s = Series(i);
        if (!s.active)
            continue;
        bars = bars || s.kind == TSeriesKind::Bar;
        for (int j = 0; j < int(s.values.size()); ++j) {
            // Stacked bars enter with the end of their segment, not with their raw value;
            // otherwise the stacks would grow out of the plot.
            const double v = Shown(i, j);
            if (!std::isfinite(v))
                continue;
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
    }
    // Bars start at zero, so zero has to be on the axis even when all values lie on one side of
    // it.
    if (bars) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    if (bars && BarMode() == TMultiBar::Stacked100) {
        // From the lowest stack below zero to the highest above it; a chart
        // of positive values keeps its 0 to 100.
        lo = std::max(lo, -100.0);
        // With 30, -10 and 20 at the only point, the range is -16.7 to 83.3 before it is widened
        // to whole steps.
        hi = lo < 0 ? std::min(hi, 100.0) : 100.0;
    }
    // A chart without any finite value still gets a usable axis from 0 to 1.
    if (!any && !bars) {
        lo = 0;
        hi = 1;
    }
    // A single value or a constant series has no range of its own: 5 gets the axis 5 to 6.
    if (hi <= lo)
        hi = lo + 1;
    step = m_left.increment > 0 && (hi - lo) / m_left.increment <= 1000
               ? m_left.increment
               : ReadableStep(hi - lo, std::max(2, height / 40));
    // Both ends move outwards to multiples of the step. Values from 3 to 87 at a height of 200
    // give a step of 20 and an axis from 0 to 100. The 1e-9 keeps an end that already lies on a
    // multiple from slipping to the next one through rounding.
    min = std::floor(lo / step + 1e-9) * step;
    max = std::ceil(hi / step - 1e-9) * step;
    if (max <= min)
        max = min + step;
}

// QRect::bottom() is the last row inside, so the lower edge is one more. With the top at 10 and a
// height of 100, m_min falls on 110 and m_max on 10. Values outside the range give pixels outside
// the plot; nothing is clamped.
double TChart::YPixel(double value) const
{
    return m_plot.bottom() + 1 - (value - m_min) / (m_max - m_min) * m_plot.height();
}

// Points lie on whole numbers with half a slot on either side, so an unzoomed view of four points
// reaches from -0.5 to 3.5.
double TChart::ViewLeft() const
{
    return m_zoomed ? m_viewLeft : -0.5;
}

double TChart::ViewRight() const
{
    // A chart without points is given one slot, which keeps the divisor in SlotWidth above zero.
    return m_zoomed ? m_viewRight : std::max(1, PointCount()) - 0.5;
}

double TChart::SlotWidth() const
{
    return m_plot.width() / (ViewRight() - ViewLeft());
}

// With m_min at 13 and a step of 5 the first mark of a zoomed axis is 15.
double TChart::FirstTick() const
{
    // A zoomed axis starts anywhere; its marks stay on multiples of the step.
    return m_zoomed ? std::ceil(m_min / m_step - 1e-9) * m_step : m_min;
}

// Takes fractions as well: DrawBars passes j - 0.5 for the left edge of a slot. With the plot's
// left at 50 and slots of 100 pixels, point 0 of an unzoomed chart lies at 100.
double TChart::XPixel(double point) const
{
    return m_plot.left() + (point - ViewLeft()) * SlotWidth();
}

// The inverse of YPixel; a change to one needs the same change in the other.
double TChart::YValue(double pixel) const
{
    return m_min + (m_plot.bottom() + 1 - pixel) / std::max(1, m_plot.height()) * (m_max - m_min);
}

// The inverse of XPixel, with the result in point numbers: 1.5 is halfway between the second and
// the third point.
double TChart::XValue(double pixel) const
{
    return ViewLeft() + (pixel - m_plot.left()) / SlotWidth();
}

// Makes the marked pixels the new view, using the scale of the last layout. The value axis follows
// at the next layout, when ScaleAxis takes over the new limits.
void TChart::ZoomRect(const QRect& pixels)
{
    const QRect r = pixels.normalized();
    // A rectangle may be drawn in any direction, but an empty one would make a view without range
    // and is ignored.
    if (r.width() < 1 || r.height() < 1)
        return;
    // All four limits are worked out before any is stored, because in a zoomed chart XValue reads
    // m_viewLeft and m_viewRight. The + 1 takes the outer edge of the last pixel.
    const double left = XValue(r.left());
    const double right = XValue(r.right() + 1);
    const double bottom = YValue(r.bottom() + 1);
    const double top = YValue(r.top());
    m_viewLeft = left;
    m_viewRight = right;
    m_viewBottom = bottom;
    m_viewTop = top;
    m_zoomed = true;
}

void TChart::ScrollBy(QPoint pixels)
{
    // The first scroll turns the full view into a zoomed one with the same limits. The flag is set
    // last, since ViewLeft and ViewRight would otherwise return the old stored limits.
    if (!m_zoomed) {
        m_viewLeft = ViewLeft();
        m_viewRight = ViewRight();
        m_viewBottom = m_min;
        m_viewTop = m_max;
        m_zoomed = true;
    }
    // The content follows the movement. With slots of 100 pixels, 50 to the right moves the view
    // half a point to the left; with 0 to 100 on 200 pixels, 20 downwards raises it by 10. Both
    // ends shift alike, so the zoom stays the same.
    const double dx = pixels.x() / SlotWidth();
    const double dy = pixels.y() * (m_max - m_min) / std::max(1, m_plot.height());
    m_viewLeft -= dx;
    m_viewRight -= dx;
    m_viewBottom += dy;
    m_viewTop += dy;
    // The current scale moves along, so that another scroll or a conversion before the next layout
    // works with the new view.
    m_min = m_viewBottom;
    m_max = m_viewTop;
}

// Makes the layout without painting, so that the conversions can be used. The device serves for
// measuring texts and is forgotten afterwards, so no pointer to it is kept beyond the call.
void TChart::Layout(const QRect& area, const QPaintDevice* device)
{
    m_device = device;
    LayoutNow(area);
    m_device = nullptr;
}

void TChart::LayoutNow(const QRect& area)
{
    // Texts are measured as the device draws them: a font keeps its point
    // size, so on a printer it takes more pixels than on the screen.
    m_area = area;
    QRect room = area.adjusted(kMargin, kMargin, -kMargin, -kMargin);

    // Title lines on top.
    const QFontMetrics titleMetrics(m_title.font, m_device);
    int titleWidth = 0;
    for (const QString& line : m_title.text)
        titleWidth = std::max(titleWidth, titleMetrics.horizontalAdvance(line));
    // At least one line is reckoned, so an empty title has a rectangle too. The extra 4 pixels
    // here and 8 in the width are the padding that DrawTitle leaves around the text.
    const int titleHeight = int(std::max<qsizetype>(1, m_title.text.size())) * titleMetrics.height() + 4;
    titleWidth += 8;
    const int titleLeft = m_title.alignment == 0   ? room.left()
                          : m_title.alignment == 1 ? room.right() - titleWidth
                                                   : room.center().x() - titleWidth / 2;
    m_titleRect = QRect(titleLeft, room.top(), titleWidth, titleHeight);
    // Only a title that will be drawn takes space from the rest; its rectangle is set in either
    // case.
    if (m_title.visible && !m_title.text.isEmpty())
        room.setTop(room.top() + titleHeight + 4);

    // The legend at its side.
    const QFontMetrics legendMetrics(m_legend.font, m_device);
    const int entryHeight = legendMetrics.height() + 2;
    const int symbol = 14;
    // A legend takes at most 40 % of the width (longer titles are cut with
    // "...") and as many entries as fit into the height.
    m_legendTextWidth = std::max(40, room.width() * 2 / 5 - symbol - 16);
    int entries = 0;
    int textWidth = 0;
    int rowWidth = 0;
    for (const auto& s : m_series) {
        if (!s->showInLegend)
            continue;
        ++entries;
        const int w = std::min(m_legendTextWidth, legendMetrics.horizontalAdvance(s->title));
        textWidth = std::max(textWidth, w);
        // Symbol, gap, text and distance to the next entry; DrawLegend moves on by the same sum,
        // so both have to change together.
        rowWidth += symbol + 4 + w + 10;
    }
    m_legendEntries = entries;
    if (m_legendAlignmentVertical())
        m_legendEntries = std::min(entries, std::max(1, (room.height() - 8) / entryHeight));
    // From here on the capped number counts: it sets the height of the box, and DrawLegend stops
    // at it.
    entries = m_legendEntries;
    rowWidth = std::min(rowWidth, room.width() - 8);
    // Alignment 0 is left, 1 right, 2 top, and higher values are bottom. At top and bottom the
    // entries stand in one row, at the sides below each other. A hidden legend gets its rectangle
    // but takes nothing from the room.
    if (m_legend.alignment >= 2) {
        const QSize size(rowWidth + 8, entryHeight + 8);
        const int left = room.center().x() - size.width() / 2;
        if (m_legend.alignment == 2) {
            m_legendRect = QRect(QPoint(left, room.top()), size);
            if (m_legend.visible)
                room.setTop(room.top() + size.height() + 4);
        } else {
            m_legendRect = QRect(QPoint(left, room.bottom() - size.height() + 1), size);
            if (m_legend.visible)
                room.setBottom(room.bottom() - size.height() - 4);
        }
    } else {
        const QSize size(symbol + 4 + textWidth + 12, entries * entryHeight + 8);
        if (m_legend.alignment == 0) {
            m_legendRect = QRect(QPoint(room.left(), room.top()), size);
            if (m_legend.visible)
                room.setLeft(room.left() + size.width() + 6);
        } else {
            m_legendRect = QRect(QPoint(room.right() - size.width() + 1, room.top()), size);
            if (m_legend.visible)
                room.setRight(room.right() - size.width() - 6);
        }
    }

    // Axis labels and titles: the value scale is needed for the labels'
    // width, and the plot's height for a readable step, so the scale is
    // made once on the room and once more on the plot.
    m_plot = room;
    ScaleAxis();
    const QFontMetrics leftMetrics(m_left.labelsFont, m_device);
    const int decimals = DecimalsOf(m_step);
    // The label at one end of the axis is taken as the widest, the lower end often being longer
    // through its minus sign.
    int labelWidth = std::max(leftMetrics.horizontalAdvance(ValueText(m_min, decimals)),
                              leftMetrics.horizontalAdvance(ValueText(m_max, decimals)));
    int leftSpace = labelWidth + 8;
    if (!m_left.title.isEmpty())
        leftSpace += QFontMetrics(m_left.titleFont, m_device).height() + 4;
    int bottomSpace = QFontMetrics(m_bottom.labelsFont, m_device).height() + 8;
    if (!m_bottom.title.isEmpty())
        bottomSpace += QFontMetrics(m_bottom.titleFont, m_device).height() + 4;
    QRect plot = room.adjusted(leftSpace, 4, -4, -bottomSpace);
    const int depthBase = std::min(plot.width(), plot.height());
    // With a shorter side of 300 and 15 percent the depth is 22 pixels. It is at least 1 in the 3D
    // view, because the drawing methods recognise that view by a depth above zero.
    m_depth = m_view3D ? std::max(1, int(depthBase * m_percent3D / 200.0)) : 0;
    // The back wall is shifted by the depth to the right and upwards, so the front gives up that
    // much there to keep the box inside the room.
    plot.adjust(0, m_depth, -m_depth, 0);
    // In a very small area the plot keeps 10 pixels each way, so the conversions do not divide by
    // zero or a negative size; it may then reach beyond the area.
    if (plot.width() < 10)
        plot.setWidth(10);
    if (plot.height() < 10)
        plot.setHeight(10);
    m_plot = plot;
    ScaleAxis();
}

// Makes a fresh layout for the painter's device and paints from back to front: walls, axes,
// series, marks, then legend and title. The painter's state is saved and restored around it.
void TChart::Draw(QPainter& p, const QRect& area)
{
    m_device = p.device();
    LayoutNow(area);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(area, m_back);
    if (m_border) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws right and bottom lines one pixel beyond the rectangle's size, so
        // it is made smaller to keep the frame inside the area.
        p.drawRect(area.adjusted(0, 0, -1, -1));
    }
    DrawWalls(p);
    DrawAxes(p);
    // A zoomed view shows only what lies within the plot and its depth.
    const QRect inside(m_plot.left(), m_plot.top() - m_depth, m_plot.width() + m_depth, m_plot.height() + m_depth + 1);
    // The full view leaves 20 pixels at the sides and the top for pointers and thick lines that
    // stick out, but cuts at the plot's lower edge.
    p.setClipRect(m_zoomed ? inside : m_plot.adjusted(-20, -m_depth - 20, m_depth + 20, 1));
    // Bars first (back to front in 3D stacking they share one depth), then
    // lines and points over them.
    if (BarMode() == TMultiBar::Side) {
        // Side by side no bar stands on another, so sign 0 draws all values in one pass.
        for (int i = 0; i < SeriesCount(); ++i)
            if (Series(i).active && Series(i).kind == TSeriesKind::Bar)
                DrawBars(p, i, 0);
    } else {
        // Stacked, a segment's top face lies on the front of the segment
        // next towards zero, so the segments far from zero come first: the
        // stacks below zero from their bottom up, then those above from
        // zero up.
        for (int i = SeriesCount() - 1; i >= 0; --i)
            if (Series(i).active && Series(i).kind == TSeriesKind::Bar)
                DrawBars(p, i, -1);
        // Zero and values that are not finite belong to this pass, so no value is drawn twice.
        for (int i = 0; i < SeriesCount(); ++i)
            if (Series(i).active && Series(i).kind == TSeriesKind::Bar)
                DrawBars(p, i, 1);
    }
    for (int i = 0; i < SeriesCount(); ++i)
        if (Series(i).active && Series(i).kind != TSeriesKind::Bar)
            DrawLine(p, i);
    // In the full view marks may rise above the clip area, so clipping is off for them. In a
    // zoomed view it stays on and hides marks of points out of sight.
    p.setClipping(m_zoomed);
    for (int i = 0; i < SeriesCount(); ++i)
        if (Series(i).active && Series(i).marks.visible)
            DrawMarks(p, i);
    p.setClipping(false);
    if (m_legend.visible)
        DrawLegend(p);
    if (m_title.visible && !m_title.text.isEmpty())
        DrawTitle(p);
    p.restore();
    m_device = nullptr;
}

void TChart::DrawWalls(QPainter& p)
{
    const QRectF plot(m_plot);
    const double d = m_depth;
    p.save();
    p.setPen(QPen(Qt::black, 1));
    // The walls stand on the floor, and the floor belongs to a value: the
    // bottom of the whole chart's axis. A zoomed or scrolled view shows it
    // where that value lies, the walls going on below the view when it lies
    // below, and no box at all when the view lies below the floor.
    const double floorY = m_zoomed ? std::round(YPixel(m_floor)) : plot.bottom();
    if (m_zoomed)
        p.setClipRect(QRectF(plot.left(), plot.top() - d, plot.width() + d, plot.height() + d + 1));
    // The floor at or above the plot's upper edge means that the whole view lies below it.
    const bool box = floorY > plot.top();
    if (d > 0 && box) {
        const QPointF back(d, -d);
        const QPointF bottomLeft(plot.left(), floorY);
        const QPointF bottomRight(plot.right(), floorY);
        // Left wall and floor, then the back wall, all in the oblique view.
        p.setBrush(QColor(224, 224, 224));
        p.drawPolygon(QPolygonF({plot.topLeft(), plot.topLeft() + back, bottomLeft + back, bottomLeft}));
        p.drawPolygon(QPolygonF({bottomLeft, bottomLeft + back, bottomRight + back, bottomRight}));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(plot.topLeft(), bottomRight).translated(back));
    } else if (d <= 0) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(plot);
    }
    // Grid lines on the back wall.
    if (m_left.gridVisible && m_step > 0 && (d <= 0 || box)) {
        p.setPen(QPen(Qt::gray, 1, m_left.gridStyle));
        // Adding up steps gathers rounding errors, and without the small allowance the line at
        // m_max could be lost.
        for (double v = FirstTick(); v <= m_max + m_step * 1e-6; v += m_step) {
            const double y = std::round(YPixel(v));
            if (d > 0 && y > floorY)
                continue;
            // In the flat chart d is 0, so this is a plain line across the plot. With depth it
            // lies on the back wall, and the short line after it joins it to the axis across the
            // left wall.
            p.drawLine(QPointF(plot.left() + d, y - d), QPointF(plot.right() + d, y - d));
            if (d > 0)
                p.drawLine(QPointF(plot.left(), y), QPointF(plot.left() + d, y - d));
        }
    }
    if (m_bottom.gridVisible && (d <= 0 || box)) {
        p.setPen(QPen(Qt::gray, 1, m_bottom.gridStyle));
        const double bottom = d > 0 ? floorY : plot.bottom();
        // A vertical line for each point, and with depth its continuation across the floor. Points
        // outside a zoomed view are passed over.
        for (int i = 0; i < PointCount(); ++i) {
            const double x = std::round(XPixel(i));
            if (x < plot.left() || x > plot.right())
                continue;
            p.drawLine(QPointF(x + d, plot.top() - d), QPointF(x + d, bottom - d));
            if (d > 0)
                p.drawLine(QPointF(x, bottom), QPointF(x + d, bottom - d));
        }
    }
    p.restore();
}

void TChart::DrawAxes(QPainter& p)
{
    p.setPen(QPen(Qt::black, 1));
    const int decimals = DecimalsOf(m_step);
    // Value axis labels and ticks.
    p.setFont(m_left.labelsFont);
    const QFontMetrics lm(m_left.labelsFont, m_device);
    if (m_step > 0)
        for (double v = FirstTick(); v <= m_max + m_step * 1e-6; v += m_step) {
            const int y = int(std::round(YPixel(v)));
            p.drawLine(m_plot.left() - 4, y, m_plot.left(), y);
            // Steps added up across zero can leave a tiny rest, which might be shown as "-0"; it
            // is set to zero first.
            const QString text = ValueText(std::abs(v) < m_step * 1e-9 ? 0.0 : v, decimals);
            // Right-aligned up to 6 pixels before the plot, which leaves 2 between the text and
            // the tick.
            p.drawText(QRect(m_area.left(), y - lm.height() / 2, m_plot.left() - 6 - m_area.left(), lm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, text);
        }
    if (!m_left.title.isEmpty()) {
        p.save();
        p.setFont(m_left.titleFont);
        const QFontMetrics tm(m_left.titleFont, m_device);
        // After the turn the text runs upwards, so moving back by half its width centres it on the
        // plot's height. The ascent places the baseline so that the letters start at the margin.
        p.translate(m_area.left() + kMargin + tm.ascent(), m_plot.center().y());
        p.rotate(-90);
        p.drawText(QPointF(-tm.horizontalAdvance(m_left.title) / 2.0, 0), m_left.title);
        p.restore();
    }
    // Category labels; every k-th where they would overlap.
    p.setFont(m_bottom.labelsFont);
    const QFontMetrics bm(m_bottom.labelsFont, m_device);
    const int count = PointCount();
    QStringList labels;
    // The longest list of labels serves the whole axis; among equally long ones the first series
    // wins.
    for (const auto& s : m_series)
        if (s->labels.size() > labels.size())
            labels = s->labels;
    int widest = 1;
    for (const QString& label : labels)
        widest = std::max(widest, bm.horizontalAdvance(label) + 6);
    const double slot = SlotWidth();
    // With a widest label of 50 pixels and slots of 20 every third point gets a mark and label: 0,
    // 3, 6. A point without a label keeps its mark.
    const int every = std::max(1, int(std::ceil(widest / std::max(1.0, slot))));
    for (int i = 0; i < count; i += every) {
        const QString text = i < labels.size() ? labels[i] : QString();
        const int x = int(std::round(XPixel(i)));
        if (x < m_plot.left() || x > m_plot.right())
            continue;
        p.drawLine(x, m_plot.bottom(), x, m_plot.bottom() + 4);
        // Centred under its mark, but never reaching left into the value
        // axis' labels, whose lowest one hangs below the plot.
        const int textWidth = bm.horizontalAdvance(text);
        const int left = std::max(x - textWidth / 2, m_plot.left() - 2);
        p.drawText(QRect(left, m_plot.bottom() + 5, textWidth + 1, bm.height()), Qt::AlignLeft, text);
    }
    if (!m_bottom.title.isEmpty()) {
        p.setFont(m_bottom.titleFont);
        const QFontMetrics tm(m_bottom.titleFont, m_device);
        p.drawText(QRect(m_plot.left(), m_plot.bottom() + 8 + bm.height(), m_plot.width(), tm.height()),
                   Qt::AlignHCenter, m_bottom.title);
    }
}

// Draws one bar series. A negative sign takes only values below zero, a positive one the rest and
// 0 all of them; Draw needs this split to stack in the right order.
void TChart::DrawBars(QPainter& p, int index, int sign)
{
    const TChartSeries& s = Series(index);
    const TMultiBar mode = BarMode();
    int position = 0;
    for (int i = 0; i < index; ++i)
        if (Series(i).active && Series(i).kind == TSeriesKind::Bar)
            ++position;
    const int bars = std::max(1, BarSeriesCount());
    const double slot = SlotWidth();
    // The group is the part of the slot that bars cover. With a slot of 100, 80 percent and two
    // series side by side, each bar is 40 wide; they start 10 and 50 pixels into the slot. Stacked
    // bars take the full 80.
    const double group = slot * std::clamp(s.barWidthPercent, 1, 100) / 100.0;
    const double width = mode == TMultiBar::Side ? group / bars : group;
    const double d = m_depth;
    for (int j = 0; j < int(s.values.size()); ++j) {
        double left = XPixel(j - 0.5) + (slot - group) / 2;
        if (mode == TMultiBar::Side)
            left += position * width;
        // The offset is a percentage of the bar's own width.
        left += width * s.offsetPercent / 100.0;
        const double value = s.values[std::size_t(j)];
        if ((sign < 0 && !(value < 0)) || (sign > 0 && value < 0))
            continue;
        bool ok = true;
        const double base = mode == TMultiBar::Side ? 0 : StackBase(index, j, ok);
        // All values of this point are zero, so there is no share to draw.
        if (!ok)
            continue;
        const double top = Shown(index, j);
        // Ordered so that the rectangle has its top above its bottom for negative values as well.
        const double y1 = YPixel(std::max(base, top));
        const double y2 = YPixel(std::min(base, top));
        const QRectF front(QPointF(std::round(left), std::round(y1)), QPointF(std::round(left + width), std::round(y2)));
        // The slanted top and right faces fit a rectangular front, so only these two styles get
        // them. The right face is darker than the top, and the front drawn last covers the shared
        // edges.
        if (d > 0 && (s.barStyle == 0 || s.barStyle == 6)) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Darker(s.color));
            p.drawPolygon(QPolygonF({front.topLeft(), front.topLeft() + QPointF(d, -d),
                                     front.topRight() + QPointF(d, -d), front.topRight()}));
            p.setBrush(Darker(s.color, 160));
            p.drawPolygon(QPolygonF({front.topRight(), front.topRight() + QPointF(d, -d),
                                     front.bottomRight() + QPointF(d, -d), front.bottomRight()}));
        }
        DrawBarShape(p, front, s.barStyle, s.color);
    }
}

void TChart::DrawLine(QPainter& p, int index)
{
    const TChartSeries& s = Series(index);
    QPolygonF points;
    for (int j = 0; j < int(s.values.size()); ++j) {
        const QPointF point(XPixel(j), YPixel(s.values[std::size_t(j)]));
        // Stairs keep the old value up to the new point and then jump, so a corner with the new x
        // and the old y goes in between.
        if (s.kind == TSeriesKind::Line && s.stairs && !points.isEmpty())
            points << QPointF(point.x(), points.back().y());
        points << point;
    }
    const double d = m_depth;
    if (s.kind == TSeriesKind::Line && points.size() > 1) {
        if (d > 0) {
            // A ribbon into the depth behind the line.
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Darker(s.color));
            // One four-sided piece for each stretch between neighbouring points, stairs' corners
            // included.
            for (int i = 0; i + 1 < points.size(); ++i)
                p.drawPolygon(QPolygonF({points[i], points[i + 1], points[i + 1] + QPointF(d, -d),
                                         points[i] + QPointF(d, -d)}));
        }
        p.setPen(QPen(s.color, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(points);
    }
    // A Point series shows its pointers even if pointer.visible is off, since it has nothing else
    // to show.
    const bool pointers = s.kind == TSeriesKind::Point || s.pointer.visible;
    if (pointers) {
        const QColor color = s.pointer.color.isValid() ? s.pointer.color : s.color;
        // Goes through the values again and not through points, which may hold the corners of
        // stairs.
        for (int j = 0; j < int(s.values.size()); ++j)
            DrawPointer(p, QPointF(XPixel(j), YPixel(s.values[std::size_t(j)])), s.pointer, color);
    }
}

void TChart::DrawMarks(QPainter& p, int index)
{
    const TChartSeries& s = Series(index);
    p.setFont(m_left.labelsFont);
    const QFontMetrics fm(m_left.labelsFont, m_device);
    for (int j = 0; j < int(s.values.size()); ++j) {
        const double v = s.values[std::size_t(j)];
        double x = XPixel(j);
        // Side by side each bar needs its own mark, so the position in the group is worked out as
        // in DrawBars; changes there belong here too. In the example given there the second bar's
        // mark stands 70 pixels into the slot.
        if (s.kind == TSeriesKind::Bar && BarMode() == TMultiBar::Side) {
            const int bars = std::max(1, BarSeriesCount());
            int position = 0;
            for (int i = 0; i < index; ++i)
                if (Series(i).active && Series(i).kind == TSeriesKind::Bar)
                    ++position;
            const double slot = SlotWidth();
            const double group = slot * std::clamp(s.barWidthPercent, 1, 100) / 100.0;
            x = XPixel(j - 0.5) + (slot - group) / 2 + (position + 0.5) * group / bars;
        }
        // A stacked bar has its mark at the end of its segment, while the text gives the raw
        // value. Half the depth lifts the mark to the middle of the bar's top face.
        const double y = YPixel(s.kind == TSeriesKind::Bar ? Shown(index, j) : v) - m_depth / 2.0;
        // Whole numbers appear without decimals, others with two: 12 becomes "12" and 12.5 becomes
        // "12,50".
        const QString text = QLocale(QLocale::German).toString(v, 'f', std::abs(v - std::round(v)) < 1e-9 ? 0 : 2);
        const double top = y - s.marks.arrowLength;
        p.setPen(QPen(s.marks.arrowColor, 1));
        p.drawLine(QPointF(x, y), QPointF(x, top));
        const QRectF box(x - fm.horizontalAdvance(text) / 2.0 - 3, top - fm.height() - 2,
                         fm.horizontalAdvance(text) + 6, fm.height() + 2);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(s.marks.transparent ? QBrush(Qt::NoBrush) : QBrush(s.marks.backColor));
        p.drawRect(box);
        p.drawText(box, Qt::AlignCenter, text);
    }
}

// Fills the rectangle made by LayoutNow and relies on its m_legendEntries and m_legendTextWidth.
// The entry height is worked out the same way in both places and must stay equal.
void TChart::DrawLegend(QPainter& p)
{
    p.setPen(m_legend.frameStyle == Qt::NoPen ? QPen(Qt::NoPen)
                                              : QPen(m_legend.frameColor, m_legend.frameWidth, m_legend.frameStyle));
    p.setBrush(m_legend.color);
    p.drawRect(m_legendRect);
    p.setFont(m_legend.font);
    const QFontMetrics fm(m_legend.font, m_device);
    const int entryHeight = fm.height() + 2;
    int x = m_legendRect.left() + 4;
    int y = m_legendRect.top() + 4;
    int shown = 0;
    for (const auto& s : m_series) {
        if (!s->showInLegend)
            continue;
        if (shown++ >= m_legendEntries)
            break;
        const QString title = fm.elidedText(s->title, Qt::ElideRight, m_legendTextWidth);
        const int textWidth = fm.horizontalAdvance(title);
        // A row ends at the first title that no longer fits, even if a shorter one follows.
        if (m_legend.alignment >= 2 && x + 18 + textWidth > m_legendRect.right())
            break;
        const QRect symbol(x, y + (entryHeight - 10) / 2, 14, 10);
        if (s->kind == TSeriesKind::Bar) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(s->color);
            p.drawRect(symbol);
        } else {
            p.setPen(QPen(s->color, 2));
            p.drawLine(symbol.left(), symbol.center().y(), symbol.right(), symbol.center().y());
            if (s->kind == TSeriesKind::Point || s->pointer.visible) {
                // A copy is made smaller for the legend, so the pointer in the chart keeps its
                // size.
                TPointer small = s->pointer;
                small.horizSize = small.vertSize = 3;
                small.draw3D = false;
                DrawPointer(p, symbol.center(), small, s->pointer.color.isValid() ? s->pointer.color : s->color);
            }
        }
        // Inactive series stay in the legend, in grey.
        p.setPen(s->active ? Qt::black : Qt::gray);
        p.drawText(QRect(x + 18, y, textWidth + 4, entryHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
        if (m_legend.alignment >= 2)
            x += 14 + 4 + textWidth + 10;
        else
            y += entryHeight;
    }
}

void TChart::DrawTitle(QPainter& p)
{
    const TChartTitle& t = m_title;
    p.setPen(t.frameVisible && t.frameStyle != Qt::NoPen ? QPen(t.frameColor, t.frameWidth, t.frameStyle)
                                                          : QPen(Qt::NoPen));
    p.setBrush(t.fillSolid ? QBrush(t.fillColor) : QBrush(Qt::NoBrush));
    p.drawRect(m_titleRect);
    p.setFont(t.font);
    // Set again after the frame, because with Qt::NoPen the text would not be drawn.
    p.setPen(Qt::black);
    const QFontMetrics fm(t.font, m_device);
    const int flags = t.alignment == 0 ? Qt::AlignLeft : t.alignment == 1 ? Qt::AlignRight : Qt::AlignHCenter;
    int y = m_titleRect.top() + 2;
    for (const QString& line : t.text) {
        p.drawText(QRect(m_titleRect.left() + 4, y, m_titleRect.width() - 8, fm.height()), flags, line);
        y += fm.height();
    }
}

} // namespace output
