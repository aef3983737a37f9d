#pragma once
// The chart panel: a chart (chart.h) on the screen with its overlay objects,
// the things the user selects, formats and deletes on top of the chart: the
// legend, the title and drawn shapes (a line or a text field in one of seven
// outlines).
//
// The legend and title objects are views of the chart's own legend and title
// (their bounds are the rectangles of the chart's last layout); every panel
// has exactly one of each from its creation on, and deleting them only hides
// the legend or title. Shapes are drawn after the chart, in list order, and
// belong to the list.
//
// Bounds are kept as left, top, right, bottom (a QRect made from its corner
// points, so that left() ... bottom() answer them as stored). A line keeps
// its direction: its bounds run from its start to its end point.
//
// Mouse (see mousePressEvent and the following): in insert mode a drag draws
// the new shape; otherwise a press selects the object under the mouse and
// a drag moves it, or resizes it from one of its eight handles. The outline
// of a drag is drawn over the chart until the button is released. Where no
// object takes the drag, the chart's own handling runs: a drag with the left
// button to the lower right zooms into the dragged rectangle, one to the
// left or up shows the whole chart again, and a drag with the right button
// scrolls the chart.

#include "output/ui/chart.h"

#include <QBrush>
#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace output {

class TChartPanel;
class TGraficObjects;

class TGraficObject {
public:
    enum Kind : int { kLegend = 1, kShape = 2, kTitle = 3 };
    enum Flag : int { kMovable = 1, kResizable = 2, kPlaced = 4, kSelected = 16, kAnchored = 32 };

    TGraficObject(int kind, TChartPanel* panel);
    virtual ~TGraficObject();

    int Kind() const { return m_kind; }
    TChartPanel* Panel() const { return m_panel; }
    TGraficObjects* List() const { return m_list; }
    void SetList(TGraficObjects* list) { m_list = list; }

    // --- properties (the legend and title pass them to the chart)
    virtual int GetAlignment() const { return 0; }
    virtual QRect GetBounds() { return m_bounds; }
    virtual QColor GetBrushColor() const { return m_fill.color(); }
    virtual Qt::BrushStyle GetBrushStyle() const { return m_fill.style(); }
    virtual QFont GetFont() const { return m_font ? *m_font : QFont(); }
    virtual QColor GetFontColor() const { return m_fontColor; }
    virtual QColor GetPenColor() const { return m_line.color(); }
    virtual Qt::PenStyle GetPenStyle() const { return m_line.style(); }
    virtual int GetPenWidth() const { return m_line.width(); }
    virtual bool GetVisible() const { return true; }
    virtual void SetAlignment(int) {}
    virtual void SetBrushColor(const QColor& color);
    virtual void SetBrushStyle(Qt::BrushStyle style);
    virtual void SetFont(const QFont* font);
    virtual void SetFontColor(const QColor& color);
    virtual void SetPenColor(const QColor& color);
    virtual void SetPenStyle(Qt::PenStyle style);
    virtual void SetPenWidth(int width);
    // false deletes a shape; the legend and title hide.
    virtual void SetVisible(bool visible);

    virtual void BoundsChanged() {}
    // Adds the object's entries to its context menu.
    virtual void BuildMenu(QMenu& menu);
    virtual void UpdateBounds() {}
    virtual void Delete();
    virtual void Paint(QPainter& painter);
    virtual void PaintSelection(QPainter& painter);
    virtual bool ContainsPoint(QPoint point);
    // Opens the object's format dialog; true after OK.
    virtual bool Format() { return true; }

    void SetBounds(const QRect& bounds);
    void SetSelected(bool selected);
    bool Selected() const { return HasFlag(kSelected); }
    bool HasFlag(int flag) const { return (m_flags & flag) != 0; }
    void SetFlag(int flag, bool on);
    int Flags() const { return m_flags; }
    // The resize handle (1-8) at the point, 0 for none; only resizable
    // objects have handles.
    int HandleAt(QPoint point);
    int ActiveHandle() const { return m_activeHandle; }
    void SetActiveHandle(int handle) { m_activeHandle = handle; }

    // --- drags (the panel's mouse handling)
    void BeginMove(QPoint point);
    void TrackMove(QPoint point);
    void EndMove(QPoint point);
    void BeginResize(QPoint point);
    void TrackResize(QPoint point);
    void EndResize(QPoint point);
    QRect DragRect() const { return m_drag; }

    // The 5 x 5 squares of the eight handles of a rectangle, in order 1-8.
    static std::vector<QRect> HandleRects(const QRect& around);

protected:
    void Repaint();
    std::unique_ptr<QFont> m_font;
    QColor m_fontColor = Qt::black;
    QBrush m_fill{Qt::white, Qt::SolidPattern};
    QPen m_line{Qt::black, 1, Qt::SolidLine};
    QRect m_bounds;

private:
    void MoveEdges(QRect& rect, QPoint delta) const;
    int m_kind;
    TChartPanel* m_panel;
    TGraficObjects* m_list = nullptr;
    int m_flags = kMovable | kResizable;
    QRect m_drag;
    QPoint m_last;
    int m_activeHandle = 0;

public:
    // Data coordinates of an anchored object: left X, right X, top Y, bottom Y.
    double anchor[4] = {0, 0, 0, 0};
};

// The chart's legend or title as an object (Part is its record in the chart,
// which keeps its look): can be selected, formatted and hidden, never moved.
template <class Part>
class TChartPartObject : public TGraficObject {
public:
    ~TChartPartObject() override;
    QRect GetBounds() override;
    QFont GetFont() const override;
    QColor GetPenColor() const override;
    Qt::PenStyle GetPenStyle() const override;
    int GetPenWidth() const override;
    bool GetVisible() const override;
    void SetFont(const QFont* font) override;
    void SetPenColor(const QColor& color) override;
    void SetPenStyle(Qt::PenStyle style) override;
    void SetPenWidth(int width) override;
    void SetVisible(bool visible) override;
    void BuildMenu(QMenu& menu) override;
    void UpdateBounds() override;
    void Delete() override;
    void PaintSelection(QPainter& painter) override;
    bool ContainsPoint(QPoint point) override;
    bool Format() override;

protected:
    TChartPartObject(int kind, TChartPanel* panel);
    // The field of the chart's record, or the fallback without a panel.
    template <class T>
    T Read(T Part::*field, T fallback) const;
    // Stores the value in the chart's record and repaints (nothing without a panel).
    template <class T>
    void Store(T Part::*field, const T& value);
};

extern template class TChartPartObject<TChartLegend>;
extern template class TChartPartObject<TChartTitle>;

class TLegend : public TChartPartObject<TChartLegend> {
public:
    explicit TLegend(TChartPanel* panel);
    QColor GetBrushColor() const override;
    Qt::BrushStyle GetBrushStyle() const override { return Qt::SolidPattern; }
    void SetBrushColor(const QColor& color) override;
    void SetBrushStyle(Qt::BrushStyle) override {}
};

class TTitle : public TChartPartObject<TChartTitle> {
public:
    explicit TTitle(TChartPanel* panel);
    int GetAlignment() const override;
    QColor GetBrushColor() const override;
    Qt::BrushStyle GetBrushStyle() const override;
    void SetAlignment(int alignment) override;
    void SetBrushColor(const QColor& color) override;
    void SetBrushStyle(Qt::BrushStyle style) override;
};

// A drawn shape: 1 line, 2 rectangle, 3 rounded rectangle, 4 hexagon,
// 5 diamond, 6 triangle, 7 inverted triangle, 8 ellipse (any other value
// draws a rectangle). Every type but the line carries text lines.
class TShape : public TGraficObject {
public:
    TShape(TChartPanel* panel, int shapeType, const QRect& bounds);
    int GetAlignment() const override { return m_alignment; }
    void SetAlignment(int alignment) override;
    void BoundsChanged() override { Repaint(); }
    void BuildMenu(QMenu& menu) override;
    void Paint(QPainter& painter) override;
    bool Format() override;

    int ShapeType() const { return m_shapeType; }
    void SetShapeType(int type);
    QStringList Lines() const { return m_lines; }
    void SetLines(const QStringList& lines);

    // The outline of a shape type in a rectangle, drawn with the painter's
    // pen and brush; and the region text is clipped to.
    static void DrawOutline(QPainter& painter, int type, const QRect& r);
    static QPainterPath OutlinePath(int type, const QRect& r);

private:
    QRect PaintRect();
    int m_alignment = 2;
    int m_shapeType;
    QStringList m_lines;
};

class TGraficObjects {
public:
    TGraficObjects() = default;
    ~TGraficObjects();
    TGraficObjects(const TGraficObjects&) = delete;
    TGraficObjects& operator=(const TGraficObjects&) = delete;

    // Stores the panel and gives the list its legend and title objects.
    void Attach(TChartPanel* panel);
    TChartPanel* Panel() const { return m_panel; }

    // kind 1 legend, 2 shape (of the type, bounds the rubber band), 3 title;
    // nullptr without a panel or for another kind.
    TGraficObject* CreateObject(TChartPanel* panel, int kind, int shapeType);
    bool HasKind(int kind) const { return FindKind(kind) != nullptr; }
    TGraficObject* FindKind(int kind) const;
    TGraficObject* GetObject(int index) const;
    int Count() const { return int(m_objects.size()); }
    // Takes the object out of the list and frees it.
    void Remove(TGraficObject* object);

    TGraficObject* Selected() const { return m_selected; }
    void Select(TGraficObject* object);
    TGraficObject* HitTest(QPoint point);
    // Builds the object's context menu and shows it at the global point.
    void ShowContextMenu(TGraficObject* object, QPoint globalPoint);
    QMenu* PopupMenu() const { return m_popup.data(); }
    void PaintAll(QPainter& painter, bool withSelection = true);

    // The rubber band of a shape being drawn.
    void BeginRubberBand(QPoint point, int mode, int shapeType);
    void TrackRubberBand(QPoint point);
    void EndRubberBand(QPoint point);
    QRect RubberBand() const { return m_rubber; }
    int RubberBandMode() const { return m_rubberMode; }
    int RubberBandShapeType() const { return m_rubberType; }

    void SetResized() { m_resized = true; }

    // A tool bar whose buttons follow the selected object, found by their
    // action's data as tag: 10 bold, 11 italic, 12 underline from its font
    // style; 13 left, 14 right, 15 centred from its alignment, enabled for
    // titles and shapes other than lines. None by default.
    void SetFormatToolBar(QWidget* toolBar) { m_formatBar = toolBar; }
    QWidget* FormatToolBar() const { return m_formatBar.data(); }

    // After an object's format dialog closed with OK; before an object goes.
    std::function<void(TGraficObject*)> OnChange;
    std::function<void(TGraficObject*)> OnDelete;

private:
    std::vector<std::unique_ptr<TGraficObject>> m_objects;
    TChartPanel* m_panel = nullptr;
    TGraficObject* m_selected = nullptr;
    void FollowFormatToolBar(TGraficObject* object);
    QPointer<QMenu> m_popup;
    QPointer<QWidget> m_formatBar;
    int m_rubberMode = 0;
    int m_rubberType = 0;
    QRect m_rubber;
    bool m_resized = false;
};

class TChartPanel : public QWidget {
    Q_OBJECT
public:
    enum MouseMode : int { kIdle = 0, kDrawing = 1, kMoving = 3, kResizing = 4 };

    explicit TChartPanel(QWidget* parent = nullptr);
    ~TChartPanel() override;

    TChart& Chart() { return m_chart; }
    const TChart& Chart() const { return m_chart; }
    TGraficObjects& Objects() { return m_objects; }

    int MouseModeNow() const { return m_mouseMode; }
    // A drag shorter than this, in pixels, neither zooms nor undoes a zoom.
    static constexpr int kZoomPixels = 16;
    int InsertMode() const { return m_insertMode; }
    int InsertShapeType() const { return m_insertType; }
    // Insert mode 2: the next drag draws a shape of the type (1-8).
    void SetInsertMode(int shapeType);
    // Ends insert mode; a rubber band being drawn goes.
    void CancelInsert();

    // Draws the chart and its objects into the rectangle; selection frames
    // and drag outlines only with `screen`.
    void Render(QPainter& painter, const QRect& area, bool screen);
    // The chart as a picture of the panel's size on white.
    QImage ToImage();

signals:
    // The legend object was deleted (its button pops up).
    void legendDeleted();
    // A shape was drawn; insert mode has ended.
    void shapeInserted();
    // An object's format dialog closed with OK.
    void objectChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class ChartDrag { None, Zoom, Scroll };
    void BeginChartDrag(ChartDrag drag, QPoint point);
    void TrackChartDrag(QPoint point);
    void EndChartDrag(QPoint point);

    TChart m_chart;
    TGraficObjects m_objects;
    int m_mouseMode = kIdle;
    int m_insertMode = 0;
    int m_insertType = 0;
    // The chart's own drag, where no object takes the mouse.
    ChartDrag m_chartDrag = ChartDrag::None;
    QPoint m_dragStart;
    QPoint m_dragLast;
};

} // namespace output
