/*
 * Puts selectable objects over a chart widget: the chart's own legend and title, and shapes drawn
 * with the mouse. A mouse press hit-tests the object list, sets the selection and starts a move, a
 * resize, a rubber band for a new shape, or a zoom or scroll of the chart; the geometry is
 * committed on release. Legend and title objects read and write their look directly in the chart,
 * while shapes hold their own brush, pen, font and text. The list owns the objects, which point
 * back to list and panel, so removal has to go through the list. Painting runs chart, objects in
 * list order, then drag outlines.
 */
#include "output/ui/chartpanel.h"

#include "output/ui/chartdialogs.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace output {

namespace {

QRect Corners(int left, int top, int right, int bottom)
{
    // The two-point QRect constructor takes inclusive corners, so right() and bottom() give back
    // exactly the values passed: Corners(0, 0, 10, 10) is 11 pixels wide.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Expects ordered edges: 10 to 20 grown by 3 becomes 7 to 23, but an inverted rectangle would
// shrink, so callers normalise first where edges may be swapped.
QRect Grown(const QRect& r, int by)
{
    return Corners(r.left() - by, r.top() - by, r.right() + by, r.bottom() + by);
}

// left <= right and top <= bottom, by swapping.
QRect Normalised(const QRect& r)
{
    return Corners(std::min(r.left(), r.right()), std::min(r.top(), r.bottom()), std::max(r.left(), r.right()),
                   std::max(r.top(), r.bottom()));
}

// A colour given to a brush or pen that draws nothing makes it draw solid;
// false when nothing changed.
template <class Tool, class Style>
bool TakeColor(Tool& tool, const QColor& color, Style none, Style solid)
{
    // An equal colour counts as no change only while the tool draws. On a NoBrush fill even the
    // same colour goes on and turns it solid.
    if (color == tool.color() && tool.style() != none)
        return false;
    tool.setColor(color);
    // Only the none style is replaced, so a dashed pen stays dashed when its colour changes.
    if (tool.style() == none)
        tool.setStyle(solid);
    return true;
}

// Takes the shape type codes of TShape::DrawOutline; 2 gives the plain rectangle used for zooming
// and for moving chart parts. The painter's state is restored, so several outlines can follow each
// other.
void DrawDragOutline(QPainter& p, int type, const QRect& r, bool dotted)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1, dotted ? Qt::DotLine : Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    TShape::DrawOutline(p, type, r);
    p.restore();
}

} // namespace

// ------------------------------------------------------------ TGraficObject

TGraficObject::TGraficObject(int kind, TChartPanel* panel) : m_kind(kind), m_panel(panel) {}

TGraficObject::~TGraficObject() = default;

// Only schedules a paint through update(), so a run of setters costs no immediate drawing. An
// object without a panel does nothing.
void TGraficObject::Repaint()
{
    if (m_panel)
        m_panel->update();
}

void TGraficObject::SetBrushColor(const QColor& color)
{
    if (TakeColor(m_fill, color, Qt::NoBrush, Qt::SolidPattern))
        Repaint();
}

void TGraficObject::SetBrushStyle(Qt::BrushStyle style)
{
    if (style == m_fill.style())
        return;
    m_fill.setStyle(style);
    Repaint();
}

// Copies the font, so the caller keeps its own. Null leaves the current font in place instead of
// clearing it.
void TGraficObject::SetFont(const QFont* font)
{
    if (!font)
        return;
    m_font = std::make_unique<QFont>(*font);
    Repaint();
}

void TGraficObject::SetFontColor(const QColor& color)
{
    if (color == m_fontColor)
        return;
    m_fontColor = color;
    Repaint();
}

void TGraficObject::SetPenColor(const QColor& color)
{
    if (TakeColor(m_line, color, Qt::NoPen, Qt::SolidLine))
        Repaint();
}

void TGraficObject::SetPenStyle(Qt::PenStyle style)
{
    if (style == m_line.style())
        return;
    m_line.setStyle(style);
    Repaint();
}

void TGraficObject::SetPenWidth(int width)
{
    if (width == m_line.width())
        return;
    m_line.setWidth(width);
    Repaint();
}

// Hiding a plain object means deleting it, and showing it has no effect. A caller must not use the
// object after passing false, since the list may have freed it.
void TGraficObject::SetVisible(bool visible)
{
    if (!visible)
        Delete();
}

// Adds the separator and the delete entry. Derived classes add their own entry first and then call
// this, which keeps deletion last in the menu.
void TGraficObject::BuildMenu(QMenu& menu)
{
    menu.addSeparator();
    QAction* remove = menu.addAction(QStringLiteral("&Löschen"));
    remove->setObjectName(QStringLiteral("popDelete"));
    // The menu may outlive the object only until it is shown again; the
    // object is looked up when the entry is chosen.
    TGraficObjects* list = m_list;
    // The pointer is only compared as an address until the list confirms it, so an entry chosen
    // after the object has gone does not dereference it.
    TGraficObject* self = this;
    QObject::connect(remove, &QAction::triggered, remove, [list, self] {
        if (!list)
            return;
        for (int i = 0; i < list->Count(); ++i)
            if (list->GetObject(i) == self) {
                // Delete may free the object and shorten the list, so the loop has to end right
                // here.
                self->Delete();
                return;
            }
    });
}

// The order matters: OnDelete runs while the object is still whole and can read its kind, then the
// selection is dropped, and only then is the object freed. Without a list nothing is removed.
void TGraficObject::Delete()
{
    TGraficObjects* list = m_list;
    if (list && list->OnDelete)
        list->OnDelete(this);
    if (!list)
        return;
    // Deselecting through Select also resets the format toolbar, which Remove alone would not do.
    if (list->Selected() == this)
        list->Select(nullptr);
    // Kept in a local because the members are gone once Remove returns.
    TChartPanel* panel = m_panel;
    list->Remove(this); // frees this object
    if (panel)
        panel->update();
}

// The base draws nothing but the selection. TShape::Paint calls it last so that the frame and
// handles lie on top of the shape.
void TGraficObject::Paint(QPainter& painter)
{
    if (Selected())
        PaintSelection(painter);
}

// Returns eight 5 by 5 squares clockwise from the top left corner. Their order must match the
// cases of MoveEdges, because HandleAt returns the index plus 1. With left 10 and right 50, mx is
// 10 + 20 - 2 = 28, so the middle handle covers 28 to 32, centred on 30.
std::vector<QRect> TGraficObject::HandleRects(const QRect& around)
{
    const int L = around.left();
    const int T = around.top();
    const int R = around.right();
    const int B = around.bottom();
    const int mx = L + (R - L) / 2 - 2;
    const int my = T + (B - T) / 2 - 2;
    const QPoint corners[8] = {{L - 1, T - 1}, {mx, T - 1},     {R - 3, T - 1}, {R - 3, my},
                               {R - 3, B - 4}, {mx, B - 4},     {L - 1, B - 4}, {L - 1, my}};
    std::vector<QRect> rects;
    for (const QPoint& c : corners)
        rects.emplace_back(c, QSize(5, 5));
    return rects;
}

void TGraficObject::PaintSelection(QPainter& painter)
{
    if (!Selected() || HasFlag(kAnchored))
        return;
    // A line may run from right to left or upwards, so its bounds are put in order before they are
    // grown.
    const QRect frame = Grown(Normalised(GetBounds()), 3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    if (HasFlag(kResizable)) {
        // With a one pixel pen drawRect would come out a pixel wider and higher; without a pen the
        // handles keep their 5 by 5 size.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (const QRect& handle : HandleRects(frame))
            painter.drawRect(handle);
    }
    painter.restore();
}

// Tests the bounding box with 3 pixels of tolerance, not the outline: bounds from x 10 to 50 are
// hit from 7 to 53, and a line is hit anywhere in its box.
bool TGraficObject::ContainsPoint(QPoint point)
{
    const QRect r = Grown(Normalised(GetBounds()), 3);
    return point.x() >= r.left() && point.x() <= r.right() && point.y() >= r.top() && point.y() <= r.bottom();
}

// BoundsChanged runs only after a real change. EndMove and EndResize ask for the repaint
// themselves.
void TGraficObject::SetBounds(const QRect& bounds)
{
    if (bounds.topLeft() == m_bounds.topLeft() && bounds.bottomRight() == m_bounds.bottomRight())
        return;
    m_bounds = bounds;
    BoundsChanged();
}

void TGraficObject::SetSelected(bool selected)
{
    SetFlag(kSelected, selected);
    // Selecting leaves the handle alone, because HitTest has stored it just before Select is
    // called. Deselecting clears it so that no old handle stays behind.
    if (!selected)
        m_activeHandle = 0;
}

// Flags are bits, so several can be switched in one call, as TChartPartObject does with kMovable |
// kResizable.
void TGraficObject::SetFlag(int flag, bool on)
{
    m_flags = on ? (m_flags | flag) : (m_flags & ~flag);
}

// Answers 1 to 8 for a handle and 0 for none or for an object that cannot be resized. Where
// handles overlap on a tiny object, the first in HandleRects' order wins.
int TGraficObject::HandleAt(QPoint point)
{
    if (!HasFlag(kResizable))
        return 0;
    const std::vector<QRect> handles = HandleRects(Grown(Normalised(GetBounds()), 1));
    for (int i = 0; i < 8; ++i)
        if (handles[std::size_t(i)].contains(point))
            return i + 1;
    return 0;
}

// From here on the drag works on m_drag, a copy; m_bounds keeps the old place until EndMove, so
// the object stays put while only its outline follows the mouse.
void TGraficObject::BeginMove(QPoint point)
{
    m_drag = GetBounds();
    m_last = point;
    Repaint();
}

void TGraficObject::TrackMove(QPoint point)
{
    // Each step adds the distance since the previous point: from (100, 100) to (105, 103) shifts
    // the outline by 5 and 3. m_last must therefore be updated every time.
    m_drag.translate(point - m_last);
    m_last = point;
    Repaint();
}

void TGraficObject::EndMove(QPoint point)
{
    // The release point can differ from the last tracked one, so the remaining distance is added
    // before the bounds are stored.
    m_drag.translate(point - m_last);
    m_last = point;
    // Set before SetBounds, so the flag is already there when BoundsChanged runs. A click without
    // movement sets it too.
    SetFlag(kPlaced, true);
    SetBounds(m_drag);
    Repaint();
}

// Handle numbers run clockwise from 1 at the top left; odd ones are corners and move two edges,
// even ones move one. Handle 3 with a delta of (4, -2) moves the right edge by 4 and the top edge
// up by 2. Edges may cross during the drag, which leaves the rectangle inverted.
void TGraficObject::MoveEdges(QRect& r, QPoint delta) const
{
    switch (m_activeHandle) {
    case 1: r.setLeft(r.left() + delta.x()); r.setTop(r.top() + delta.y()); break;
    case 2: r.setTop(r.top() + delta.y()); break;
    case 3: r.setRight(r.right() + delta.x()); r.setTop(r.top() + delta.y()); break;
    case 4: r.setRight(r.right() + delta.x()); break;
    case 5: r.setRight(r.right() + delta.x()); r.setBottom(r.bottom() + delta.y()); break;
    case 6: r.setBottom(r.bottom() + delta.y()); break;
    case 7: r.setLeft(r.left() + delta.x()); r.setBottom(r.bottom() + delta.y()); break;
    case 8: r.setLeft(r.left() + delta.x()); break;
    default: break;
    }
}

void TGraficObject::BeginResize(QPoint point)
{
    BeginMove(point);
}

void TGraficObject::TrackResize(QPoint point)
{
    MoveEdges(m_drag, point - m_last);
    m_last = point;
    Repaint();
}

void TGraficObject::EndResize(QPoint point)
{
    MoveEdges(m_drag, point - m_last);
    m_last = point;
    // A line's direction lives in the order of its corners, so it is stored as dragged.
    // Normalising (10, 40)-(50, 10) would give (10, 10)-(50, 40) and tilt a rising line the other
    // way. The kind is checked first because only a shape may be cast to TShape.
    const bool line = m_kind == kShape && static_cast<TShape*>(this)->ShapeType() == 1;
    SetBounds(line ? m_drag : Normalised(m_drag));
    Repaint();
}

// ------------------------------------------------------------ TChartPartObject

namespace {

// Where each part lives in the chart and how it is formatted.
template <class Part>
struct TPartOf;

// A further chart part would need its own specialisation with these members and an explicit
// instantiation of TChartPartObject below.
template <>
struct TPartOf<TChartLegend> {
    static TChartLegend& In(TChart& chart) { return chart.Legend(); }
    static QRect Rect(const TChart& chart) { return chart.LegendRect(); }
    static constexpr int kPage = kPageLegend;
    static QString MenuText() { return QStringLiteral("Legende &formatieren"); }
};

template <>
struct TPartOf<TChartTitle> {
    static TChartTitle& In(TChart& chart) { return chart.Title(); }
    static QRect Rect(const TChart& chart) { return chart.TitleRect(); }
    static constexpr int kPage = kPageTitle;
    static QString MenuText() { return QStringLiteral("Titel &formatieren"); }
};

} // namespace

template <class Part>
TChartPartObject<Part>::TChartPartObject(int kind, TChartPanel* panel) : TGraficObject(kind, panel)
{
    // With neither flag a press selects the part but starts no move or resize; TChartPanel then
    // begins a zoom drag instead.
    SetFlag(kMovable | kResizable, false);
}

template <class Part>
TChartPartObject<Part>::~TChartPartObject()
{
    // Destroying the object hides its part, so the panel's chart must still exist at this point.
    // The field is written directly, not through Store, which avoids asking for a repaint during
    // teardown.
    if (Panel())
        TPartOf<Part>::In(Panel()->Chart()).visible = false;
}

// Reads one field of the part through a member pointer, or gives the fallback without a panel. T
// is deduced from both arguments, so their types must match exactly.
template <class Part>
template <class T>
T TChartPartObject<Part>::Read(T Part::*field, T fallback) const
{
    return Panel() ? TPartOf<Part>::In(Panel()->Chart()).*field : fallback;
}

// Writes straight into the chart and repaints even when the value is the same. Without a panel the
// value is dropped.
template <class Part>
template <class T>
void TChartPartObject<Part>::Store(T Part::*field, const T& value)
{
    if (Panel()) {
        TPartOf<Part>::In(Panel()->Chart()).*field = value;
        Repaint();
    }
}

template <class Part>
QRect TChartPartObject<Part>::GetBounds()
{
    // The chart's layout decides where the part lies, so the rectangle is fetched anew on each
    // call; without a panel the last one stays.
    UpdateBounds();
    return m_bounds;
}

template <class Part>
QFont TChartPartObject<Part>::GetFont() const
{
    return Read(&Part::font, QFont());
}

template <class Part>
QColor TChartPartObject<Part>::GetPenColor() const
{
    return Read(&Part::frameColor, QColor());
}

template <class Part>
Qt::PenStyle TChartPartObject<Part>::GetPenStyle() const
{
    return Read(&Part::frameStyle, Qt::NoPen);
}

template <class Part>
int TChartPartObject<Part>::GetPenWidth() const
{
    return Read(&Part::frameWidth, 1);
}

template <class Part>
bool TChartPartObject<Part>::GetVisible() const
{
    return Read(&Part::visible, false);
}

template <class Part>
void TChartPartObject<Part>::SetFont(const QFont* font)
{
    if (font)
        Store(&Part::font, *font);
}

template <class Part>
void TChartPartObject<Part>::SetPenColor(const QColor& color)
{
    Store(&Part::frameColor, color);
}

template <class Part>
void TChartPartObject<Part>::SetPenStyle(Qt::PenStyle style)
{
    Store(&Part::frameStyle, style);
}

template <class Part>
void TChartPartObject<Part>::SetPenWidth(int width)
{
    Store(&Part::frameWidth, width);
}

// Unlike the base class this keeps the object in the list when it is hidden, so the part can be
// shown again later. A call that changes nothing returns before it touches the selection.
template <class Part>
void TChartPartObject<Part>::SetVisible(bool visible)
{
    if (!Panel() || visible == GetVisible())
        return;
    SetSelected(false);
    if (List() && List()->Selected() == this && !visible)
        List()->Select(nullptr);
    Store(&Part::visible, visible);
}

template <class Part>
void TChartPartObject<Part>::BuildMenu(QMenu& menu)
{
    TGraficObjects* list = List();
    const int kind = Kind();
    QAction* format = menu.addAction(TPartOf<Part>::MenuText());
    // Captures the kind, not the object, and looks the part up when the entry is chosen. This
    // works because Attach adds a legend or title only when the list has none.
    QObject::connect(format, &QAction::triggered, format, [list, kind] {
        if (TGraficObject* part = list ? list->FindKind(kind) : nullptr)
            part->Format();
    });
    TGraficObject::BuildMenu(menu);
}

template <class Part>
void TChartPartObject<Part>::UpdateBounds()
{
    if (Panel())
        m_bounds = TPartOf<Part>::Rect(Panel()->Chart());
}

// The part is reported as deleted but only hidden; it stays in the list and is not freed.
template <class Part>
void TChartPartObject<Part>::Delete()
{
    if (List() && List()->OnDelete)
        List()->OnDelete(this);
    SetVisible(false);
}

template <class Part>
void TChartPartObject<Part>::PaintSelection(QPainter& painter)
{
    // A dotted frame only: no handles, as the part is never resized.
    if (!Selected())
        return;
    painter.save();
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(Grown(GetBounds(), 3));
    painter.restore();
}

template <class Part>
bool TChartPartObject<Part>::ContainsPoint(QPoint point)
{
    UpdateBounds();
    return TGraficObject::ContainsPoint(point);
}

template <class Part>
bool TChartPartObject<Part>::Format()
{
    if (!Panel())
        return false;
    // The dialog gets this part's page alone and writes into the chart itself on OK, so nothing is
    // copied back here.
    const bool ok = EditChartOptions(Panel()->Chart(), TPartOf<Part>::kPage, Panel());
    if (ok && List()) {
        // Select ignores the object that is already selected, so it is deselected first; that
        // makes the format toolbar read the new font and alignment.
        if (List()->Selected() == this) {
            List()->Select(nullptr);
            List()->Select(this);
        } else {
            Repaint();
        }
        if (List()->OnChange)
            List()->OnChange(this);
    }
    return ok;
}

// The member bodies are defined in this source file only, so other files can link against them
// only through these instantiations.
template class TChartPartObject<TChartLegend>;
template class TChartPartObject<TChartTitle>;

// ------------------------------------------------------------ TLegend

TLegend::TLegend(TChartPanel* panel) : TChartPartObject(kLegend, panel)
{
    // Creating the object overwrites the chart's legend alignment and makes the legend visible, so
    // settings that should last have to be applied afterwards.
    if (panel) {
        TChartLegend& legend = panel->Chart().Legend();
        legend.alignment = 1;
        legend.visible = true;
        m_bounds = legend.visible ? panel->Chart().LegendRect() : QRect();
    }
}

QColor TLegend::GetBrushColor() const { return Read(&TChartLegend::color, QColor()); }

void TLegend::SetBrushColor(const QColor& color)
{
    Store(&TChartLegend::color, color);
}

// ------------------------------------------------------------ TTitle

TTitle::TTitle(TChartPanel* panel) : TChartPartObject(kTitle, panel)
{
    // The title's settings are reset as well: it starts hidden, with no solid fill and with a
    // NoPen frame, until a setter or the options dialog changes that.
    if (panel) {
        TChartTitle& title = panel->Chart().Title();
        title.alignment = 2;
        title.fillColor = Qt::white;
        title.fillSolid = false;
        title.frameColor = Qt::black;
        title.frameStyle = Qt::NoPen;
        title.frameWidth = 1;
        title.frameVisible = true;
        title.visible = false;
        m_bounds = panel->Chart().TitleRect();
    }
}

int TTitle::GetAlignment() const { return Read(&TChartTitle::alignment, 2); }
QColor TTitle::GetBrushColor() const { return Read(&TChartTitle::fillColor, QColor()); }
Qt::BrushStyle TTitle::GetBrushStyle() const
{
    return Read(&TChartTitle::fillSolid, false) ? Qt::SolidPattern : Qt::NoBrush;
}

void TTitle::SetAlignment(int alignment)
{
    Store(&TChartTitle::alignment, alignment);
}

void TTitle::SetBrushColor(const QColor& color)
{
    Store(&TChartTitle::fillColor, color);
}

void TTitle::SetBrushStyle(Qt::BrushStyle style)
{
    // The chart keeps only a yes or no for the fill, so a pattern such as Qt::Dense4Pattern reads
    // back as Qt::SolidPattern.
    Store(&TChartTitle::fillSolid, style != Qt::NoBrush);
}

// ------------------------------------------------------------ TShape

TShape::TShape(TChartPanel* panel, int shapeType, const QRect& bounds)
    : TGraficObject(kShape, panel), m_shapeType(shapeType)
{
    m_font = std::make_unique<QFont>();
    // Stored directly, so BoundsChanged does not run for a new shape.
    m_bounds = bounds;
}

// 0 is left, 1 is right and other values centre the text, as Paint evaluates them. A line draws no
// text and needs no repaint.
void TShape::SetAlignment(int alignment)
{
    m_alignment = alignment;
    if (m_shapeType != 1)
        Repaint();
}

void TShape::SetShapeType(int type)
{
    if (type == m_shapeType)
        return;
    m_shapeType = type;
    // Type 1 has no text to align, so the shape is selected afresh to let the toolbar enable or
    // disable its alignment buttons.
    if (Selected() && List()) {
        List()->Select(nullptr);
        List()->Select(this);
    }
    Repaint();
}

void TShape::SetLines(const QStringList& lines)
{
    m_lines = lines;
    Repaint();
}

void TShape::BuildMenu(QMenu& menu)
{
    QAction* format = menu.addAction((m_shapeType == 1 ? QStringLiteral("Linie") : QStringLiteral("Textfeld")) +
                                     QStringLiteral(" &formatieren"));
    format->setObjectName(QStringLiteral("popFormat"));
    TGraficObjects* list = List();
    TGraficObject* self = this;
    // The shape is searched by address when the entry is chosen, so the entry does nothing once
    // the shape has left the list.
    QObject::connect(format, &QAction::triggered, format, [list, self] {
        for (int i = 0; list && i < list->Count(); ++i)
            if (list->GetObject(i) == self) {
                self->Format();
                return;
            }
    });
    TGraficObject::BuildMenu(menu);
}

// Types are 1 line, 3 rounded rectangle, 4 hexagon, 5 diamond, 6 triangle pointing up, 7 triangle
// pointing down and 8 ellipse; anything else, 2 included, gives a rectangle. The midpoints use
// integer division and so fall on whole pixels.
QPainterPath TShape::OutlinePath(int type, const QRect& rect)
{
    const int L = rect.left();
    const int T = rect.top();
    const int R = rect.right();
    const int B = rect.bottom();
    const int w = R - L;
    const int mx = L + w / 2;
    const int my = T + (B - T) / 2;
    QPainterPath path;
    auto polygon = [&](std::initializer_list<QPointF> points) {
        path.addPolygon(QPolygonF(QList<QPointF>(points)));
        // addPolygon leaves the figure open; without this the edge from the last point to the
        // first would be missing from the frame.
        path.closeSubpath();
    };
    switch (type) {
    case 1:
        path.moveTo(L, T);
        path.lineTo(R, B);
        break;
    case 3:
        path.addRoundedRect(QRectF(QPointF(L, T), QPointF(R, B)), 5, 5);
        break;
    case 4:
        // The slanted sides take a third of the width each: with w = 90 the top edge runs from L +
        // 30 to R - 30.
        polygon({QPointF(L + w / 3, T), QPointF(R - w / 3, T), QPointF(R, my), QPointF(R - w / 3, B),
                 QPointF(L + w / 3, B), QPointF(L, my)});
        break;
    case 5:
        polygon({QPointF(mx, T), QPointF(L, my), QPointF(mx, B), QPointF(R, my)});
        break;
    case 6:
        polygon({QPointF(mx, T), QPointF(R, B), QPointF(L, B)});
        break;
    case 7:
        polygon({QPointF(mx, B), QPointF(R, T), QPointF(L, T)});
        break;
    case 8:
        path.addEllipse(QRectF(QPointF(L, T), QPointF(R, B)));
        break;
    default:
        path.addRect(QRectF(QPointF(L, T), QPointF(R, B)));
        break;
    }
    return path;
}

// Shared by the painted shapes and the drag outlines, so both have the same geometry. The caller
// sets pen and brush.
void TShape::DrawOutline(QPainter& painter, int type, const QRect& r)
{
    if (type == 1)
        painter.drawLine(r.topLeft(), r.bottomRight());
    else
        painter.drawPath(OutlinePath(type, r));
}

QRect TShape::PaintRect()
{
    if (!HasFlag(kAnchored) || !Panel())
        return m_bounds;
    const TChart& chart = Panel()->Chart();
    // anchor holds the two x values at 0 and 1 and the two y values at 2 and 3, in chart
    // coordinates. They are converted at each paint, so m_bounds plays no part for an anchored
    // shape.
    return Corners(int(chart.XPixel(anchor[0])), int(chart.YPixel(anchor[2])), int(chart.XPixel(anchor[1])),
                   int(chart.YPixel(anchor[3])));
}

void TShape::Paint(QPainter& painter)
{
    const QRect r = PaintRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(m_line);
    painter.setBrush(m_shapeType == 1 ? QBrush(Qt::NoBrush) : m_fill);
    DrawOutline(painter, m_shapeType, r);
    if (m_shapeType != 1) {
        painter.setBrush(Qt::NoBrush);
        // Clips to the outline so that long lines or too many of them cannot run out of the shape.
        painter.setClipPath(OutlinePath(m_shapeType, r), Qt::IntersectClip);
        const QFont font = m_font ? *m_font : QFont();
        painter.setFont(font);
        const QFontMetrics metrics(font);
        // One height is measured for the font and used for each line, so an empty line takes as
        // much room as a filled one.
        const int lineHeight = metrics.boundingRect(QStringLiteral("B")).height();
        int y = r.top() + 2;
        painter.save();
        painter.setPen(m_fontColor);
        for (const QString& line : m_lines) {
            if (!line.isEmpty()) {
                const int width = metrics.horizontalAdvance(line);
                // With left 10, right 110 and a text 40 wide, x is 12 for left, 68 for right and
                // 10 + (50 - 20) = 40 for centred.
                const int x = m_alignment == 0   ? r.left() + 2
                              : m_alignment == 1 ? r.right() - width - 2
                                                 : r.left() + ((r.right() - r.left()) / 2 - width / 2);
                // drawText expects the baseline, while y is the top of the line, so the ascent is
                // added.
                painter.drawText(QPoint(x, y + metrics.ascent()), line);
            }
            y += lineHeight;
        }
        painter.restore();
        // Drawn a second time, now without a fill, so that the frame lies over text that touches
        // it.
        DrawOutline(painter, m_shapeType, r);
        painter.setClipping(false);
    }
    painter.restore();
    // Comes after the restore, so the selection frame outside the shape is not clipped.
    TGraficObject::Paint(painter);
}

bool TShape::Format()
{
    TfrmShape dialog(Panel());
    dialog.SetMode(m_shapeType == 1 ? 0 : 2);
    dialog.SetBackColor(m_fill.color());
    dialog.SetBackStyle(m_fill.style() == Qt::NoBrush ? 1 : 0);
    dialog.SetFrameColor(m_line.color());
    // The dialog keeps line style and "no frame" apart: a NoPen shape passes line style 0 and
    // frame style 5, so a switch to a custom frame begins with a solid line.
    dialog.SetFrameLineStyle(m_line.style() == Qt::NoPen ? 0 : PenStyleIndex(m_line.style()));
    dialog.SetFrameStyle(m_line.style() == Qt::NoPen ? 5 : 0);
    dialog.SetText(m_lines);
    dialog.SetFont(m_font ? *m_font : QFont());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The members are set directly, since SetBrushColor would turn a transparent fill solid. A
    // cancelled dialog has returned before this and leaves the shape as it was.
    m_fill.setColor(dialog.BackColor());
    m_fill.setStyle(dialog.IsTransparent() ? Qt::NoBrush : Qt::SolidPattern);
    m_line.setColor(dialog.FrameColor());
    const int frame = dialog.GetFrameStyle();
    m_line.setStyle(frame == 5 ? Qt::NoPen : IndexPenStyle(frame));
    m_lines = dialog.GetText();
    m_font = std::make_unique<QFont>(dialog.Font());
    if (List()) {
        if (List()->Selected() == this) {
            List()->Select(nullptr);
            List()->Select(this);
        } else {
            Repaint();
        }
        if (List()->OnChange)
            List()->OnChange(this);
    }
    return true;
}

// ------------------------------------------------------------ TGraficObjects

TGraficObjects::~TGraficObjects()
{
    m_selected = nullptr;
    // The menu's entries hold a plain pointer to this list, so the menu must go before the list
    // does.
    if (m_popup)
        delete m_popup.data();
    // Runs the legend and title destructors, which write to the panel's chart; the panel has to be
    // usable until then.
    m_objects.clear();
}

// Can be called again without making duplicates. The title is created after the legend and
// therefore paints above it and is hit first.
void TGraficObjects::Attach(TChartPanel* panel)
{
    m_panel = panel;
    if (!HasKind(TGraficObject::kLegend))
        CreateObject(panel, TGraficObject::kLegend, 0);
    if (!HasKind(TGraficObject::kTitle))
        CreateObject(panel, TGraficObject::kTitle, 0);
}

// Returns a pointer the list keeps owning, or null without a panel or for an unknown kind. Only a
// shape uses shapeType, and it takes its bounds from m_rubber, so the rubber band has to be
// finished first.
TGraficObject* TGraficObjects::CreateObject(TChartPanel* panel, int kind, int shapeType)
{
    if (!panel || kind == 0)
        return nullptr;
    std::unique_ptr<TGraficObject> object;
    switch (kind) {
    case TGraficObject::kLegend:
        object = std::make_unique<TLegend>(panel);
        break;
    case TGraficObject::kShape:
        object = std::make_unique<TShape>(panel, shapeType, m_rubber);
        break;
    case TGraficObject::kTitle:
        object = std::make_unique<TTitle>(panel);
        break;
    default:
        return nullptr;
    }
    object->SetList(this);
    // Appending puts the new object on top, as PaintAll goes forwards and HitTest backwards.
    m_objects.push_back(std::move(object));
    panel->update();
    return m_objects.back().get();
}

TGraficObject* TGraficObjects::FindKind(int kind) const
{
    for (const auto& object : m_objects)
        if (object->Kind() == kind)
            return object.get();
    return nullptr;
}

TGraficObject* TGraficObjects::GetObject(int index) const
{
    return index >= 0 && index < Count() ? m_objects[std::size_t(index)].get() : nullptr;
}

// Erasing the entry destroys the object, so the caller's pointer is invalid afterwards. A pointer
// that is not in the list is ignored.
void TGraficObjects::Remove(TGraficObject* object)
{
    if (object == m_selected)
        m_selected = nullptr;
    const auto it = std::find_if(m_objects.begin(), m_objects.end(),
                                 [object](const auto& o) { return o.get() == object; });
    if (it != m_objects.end())
        m_objects.erase(it);
}

// The selection is held twice, in m_selected and as a flag in the object. Changing it here keeps
// the two in step and updates the toolbar.
void TGraficObjects::Select(TGraficObject* object)
{
    if (object == m_selected)
        return;
    if (m_selected)
        m_selected->SetSelected(false);
    m_selected = object;
    if (object)
        object->SetSelected(true);
    FollowFormatToolBar(object);
    if (m_panel)
        m_panel->update();
}

void TGraficObjects::FollowFormatToolBar(TGraficObject* object)
{
    if (!m_formatBar)
        return;
    const QFont font = object ? object->GetFont() : QFont();
    const int alignment = object ? object->GetAlignment() : -1;
    const bool aligns = object && (object->Kind() == TGraficObject::kTitle
                                   || (object->Kind() == TGraficObject::kShape
                                       && static_cast<TShape*>(object)->ShapeType() != 1));
    // An action's integer data says what it shows: 10 bold, 11 italic, 12 underline, 13 to 15
    // alignment 0 to 2, so alignment 2 checks tag 15. Actions without a number are skipped.
    // setChecked emits toggled but not triggered, so slots on triggered do not run.
    for (QAction* action : m_formatBar->actions()) {
        bool ok = false;
        const int tag = action->data().toInt(&ok);
        if (!ok)
            continue;
        switch (tag) {
        case 10:
            action->setChecked(object && font.bold());
            break;
        case 11:
            action->setChecked(object && font.italic());
            break;
        case 12:
            action->setChecked(object && font.underline());
            break;
        case 13:
        case 14:
        case 15:
            action->setEnabled(aligns);
            action->setChecked(aligns && alignment == tag - 13);
            break;
        default:
            break;
        }
    }
}

// Goes from the last object to the first because later ones are painted on top. It also stores the
// handle under the point in the object found, which mousePressEvent uses to choose between resize
// and move.
TGraficObject* TGraficObjects::HitTest(QPoint point)
{
    for (int i = Count() - 1; i >= 0; --i) {
        TGraficObject* object = m_objects[std::size_t(i)].get();
        if (object->GetVisible() && object->ContainsPoint(point)) {
            object->SetActiveHandle(object->HandleAt(point));
            return object;
        }
    }
    return nullptr;
}

void TGraficObjects::ShowContextMenu(TGraficObject* object, QPoint globalPoint)
{
    if (m_popup)
        m_popup->deleteLater();
    if (!object || !m_panel)
        return;
    auto* menu = new QMenu(m_panel);
    menu->setObjectName(QStringLiteral("popObject"));
    object->BuildMenu(*menu);
    m_popup = menu;
    // popup() returns at once, so the menu lives on the heap and its entries must look their
    // object up later.
    menu->popup(globalPoint);
}

void TGraficObjects::PaintAll(QPainter& painter, bool withSelection)
{
    for (const auto& object : m_objects) {
        // After a resize each object renews its bounds once, just before it is painted; the flag
        // is cleared after the loop.
        if (m_resized)
            object->UpdateBounds();
        if (withSelection) {
            object->Paint(painter);
        } else {
            const bool selected = object->Selected();
            // The bare flag is switched off and back on. SetSelected(false) would also reset the
            // active handle and so disturb a drag in progress.
            object->SetFlag(TGraficObject::kSelected, false);
            object->Paint(painter);
            object->SetFlag(TGraficObject::kSelected, selected);
        }
    }
    m_resized = false;
}

void TGraficObjects::BeginRubberBand(QPoint point, int mode, int shapeType)
{
    m_rubberMode = m_panel ? mode : 0;
    m_rubberType = shapeType;
    // Starts with a tiny square, for example (10, 10) to (12, 12), so a click without a drag still
    // leaves a shape with some size.
    if (m_rubberMode == 2)
        m_rubber = Corners(point.x(), point.y(), point.x() + 2, point.y() + 2);
    if (m_panel)
        m_panel->update();
}

void TGraficObjects::TrackRubberBand(QPoint point)
{
    // Only the second corner follows the mouse, so the rectangle may be inverted until
    // EndRubberBand.
    m_rubber.setBottomRight(point);
    if (m_panel)
        m_panel->update();
}

void TGraficObjects::EndRubberBand(QPoint point)
{
    m_rubber.setBottomRight(point);
    // A line keeps the direction it was drawn in; the other types get ordered corners.
    if (m_rubberType != 1)
        m_rubber = Normalised(m_rubber);
    if (m_panel)
        m_panel->update();
}

// ------------------------------------------------------------ TChartPanel

TChartPanel::TChartPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChartPanel"));
    // Move events arrive only while a button is held, which is what mouseMoveEvent expects.
    setMouseTracking(false);
    // Qt does not clear the background with this attribute, so painting has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 90);
    // The chart gets a first layout before Attach, because the legend and title objects read their
    // rectangles from it when they are made.
    m_chart.Layout(QRect(0, 0, 586, 340));
    m_objects.Attach(this);
    m_objects.OnDelete = [this](TGraficObject* object) {
        if (object->Kind() == TGraficObject::kLegend)
            emit legendDeleted();
    };
    m_objects.OnChange = [this](TGraficObject*) { emit objectChanged(); };
}

TChartPanel::~TChartPanel() = default;

// Arms a single insertion: the next release of the left button switches the mode off again.
void TChartPanel::SetInsertMode(int shapeType)
{
    m_insertMode = 2;
    m_insertType = shapeType;
}

void TChartPanel::CancelInsert()
{
    m_insertMode = 0;
    m_mouseMode = kIdle;
    update();
}

void TChartPanel::Render(QPainter& painter, const QRect& area, bool screen)
{
    m_chart.Draw(painter, area);
    m_objects.PaintAll(painter, screen);
    // An image gets neither the selection nor the outlines of a drag in progress.
    if (!screen)
        return;
    if (m_chartDrag == ChartDrag::Zoom)
        DrawDragOutline(painter, 2, QRect(m_dragStart, m_dragLast).normalized(), false);
    if (m_insertMode == 2 && m_mouseMode == kDrawing)
        DrawDragOutline(painter, m_objects.RubberBandShapeType(), m_objects.RubberBand(), false);
    TGraficObject* selected = m_objects.Selected();
    if (selected && (m_mouseMode == kMoving || m_mouseMode == kResizing)) {
        const int type = selected->Kind() == TGraficObject::kShape ? static_cast<TShape*>(selected)->ShapeType() : 2;
        DrawDragOutline(painter, type, selected->DragRect(), true);
    }
}

QImage TChartPanel::ToImage()
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    Render(painter, image.rect(), false);
    return image;
}

void TChartPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Render(painter, rect(), true);
}

void TChartPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The chart is laid out now, while the objects follow at the next paint through SetResized.
    m_chart.Layout(rect());
    m_objects.SetResized();
}

void TChartPanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    m_chartDrag = ChartDrag::None;
    if (event->button() == Qt::RightButton) {
        if (TGraficObject* object = m_objects.HitTest(point))
            m_objects.ShowContextMenu(object, event->globalPosition().toPoint());
        else
            BeginChartDrag(ChartDrag::Scroll, point);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_mouseMode = kIdle;
    if (m_insertMode != 0) {
        m_objects.Select(nullptr);
        m_mouseMode = kDrawing;
        m_objects.BeginRubberBand(point, m_insertMode, m_insertType);
        return;
    }
    // HitTest runs first and stores the handle; a click on empty space gives null and clears the
    // selection.
    m_objects.Select(m_objects.HitTest(point));
    TGraficObject* selected = m_objects.Selected();
    if (selected && selected->ActiveHandle() != 0 && selected->HasFlag(TGraficObject::kResizable)) {
        m_mouseMode = kResizing;
        selected->BeginResize(point);
    } else if (selected && selected->ActiveHandle() == 0 && selected->HasFlag(TGraficObject::kMovable)) {
        m_mouseMode = kMoving;
        selected->BeginMove(point);
    } else {
        // Reached with nothing selected and also for a selected legend, title or other object that
        // cannot be moved.
        BeginChartDrag(ChartDrag::Zoom, point);
    }
}

void TChartPanel::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_insertMode != 0 && m_mouseMode != kIdle) {
        m_objects.TrackRubberBand(point);
        return;
    }
    TGraficObject* selected = m_objects.Selected();
    // The object can be deleted in the middle of a drag; going idle keeps the calls below from
    // using a null pointer.
    if (m_mouseMode != kIdle && !selected)
        m_mouseMode = kIdle;
    if (m_mouseMode == kIdle) {
        TrackChartDrag(point);
        return;
    }
    if (m_mouseMode == kMoving)
        selected->TrackMove(point);
    else if (m_mouseMode == kResizing)
        selected->TrackResize(point);
}

void TChartPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        if (m_chartDrag == ChartDrag::Scroll)
            EndChartDrag(point);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_insertMode != 0) {
        // Remembered because both modes are reset before the shape is made, so a slot on
        // shapeInserted finds the panel idle. A release without a press creates nothing.
        const int mode = m_mouseMode;
        if (mode != kIdle)
            m_objects.EndRubberBand(point);
        m_insertMode = 0;
        m_mouseMode = kIdle;
        if (mode == kDrawing) {
            m_objects.CreateObject(this, TGraficObject::kShape, m_objects.RubberBandShapeType());
            emit shapeInserted();
        }
        update();
        return;
    }
    TGraficObject* selected = m_objects.Selected();
    if (selected && m_mouseMode == kMoving)
        selected->EndMove(point);
    else if (selected && m_mouseMode == kResizing)
        selected->EndResize(point);
    else
        EndChartDrag(point);
    m_mouseMode = kIdle;
    update();
}

void TChartPanel::BeginChartDrag(ChartDrag drag, QPoint point)
{
    m_chartDrag = drag;
    m_dragStart = m_dragLast = point;
}

void TChartPanel::TrackChartDrag(QPoint point)
{
    if (m_chartDrag == ChartDrag::Scroll) {
        m_chart.ScrollBy(point - m_dragLast);
        update();
    } else if (m_chartDrag == ChartDrag::Zoom) {
        update();
    }
    // update() paints later, so Render already sees this point when it draws the zoom frame.
    m_dragLast = point;
}

void TChartPanel::EndChartDrag(QPoint point)
{
    // Resets the drag first, so the paint that follows shows no zoom frame.
    const ChartDrag drag = std::exchange(m_chartDrag, ChartDrag::None);
    if (drag == ChartDrag::Scroll) {
        m_chart.ScrollBy(point - m_dragLast);
    } else if (drag == ChartDrag::Zoom) {
        // A click, or a twitch of the hand, leaves the view.
        const QPoint moved = point - m_dragStart;
        if (std::max(std::abs(moved.x()), std::abs(moved.y())) >= kZoomPixels) {
            // Dragging down and to the right zooms in: (100, 100) to (200, 180) gives a rectangle
            // of 100 by 80, since QRect includes its last pixel. A drag in another direction, even
            // a purely horizontal one, undoes the zoom.
            if (moved.x() > 0 && moved.y() > 0)
                m_chart.ZoomRect(QRect(m_dragStart, point - QPoint(1, 1)));
            else
                m_chart.UndoZoom();
        }
    }
    update();
}

} // namespace output
