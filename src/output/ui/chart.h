#pragma once
// The chart component: series of values drawn as points, lines, stairs or
// bars over a category axis and a value axis, with legend, title, grid lines,
// value marks and an oblique 3D view. One Draw serves the screen, pictures,
// SVG drawings and the printer.
//
// Geometry (Draw lays the chart out and keeps the result for the questions
// below): the title lines on top, the legend at its side, the axis labels and
// titles, and the plot rectangle. In 3D the plot's front face is the plot
// rectangle; the back wall lies Depth() pixels to the right and up. The
// category axis has one slot per point, point i centred in slot i; the value
// axis runs from AxisMinimum() at the plot's bottom to AxisMaximum() at its
// top. Bars of several series stand side by side in the slot, or stacked:
// positive values upwards and negative ones downwards from zero; "100 %"
// stacking scales the sum of every point's value sizes to 100.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;

namespace output {

enum class TSeriesKind { Point, Line, Bar };
enum class TMultiBar { Side, Stacked, Stacked100 };

// Pointer styles: 0 square, 1 circle, 2 triangle, 3 inverted triangle,
// 4 cross, 5 diagonal cross, 6 star, 7 diamond.
struct TPointer {
    bool visible = false;
    int style = 1;
    int horizSize = 4;
    int vertSize = 4;
    bool draw3D = true;
    QColor color; // invalid: the series colour
};

struct TMarks {
    bool visible = false;
    bool transparent = false;
    QColor backColor = QColor(255, 255, 225);
    QColor arrowColor = Qt::white;
    int arrowLength = 8;
};

// Bar styles: 0 rectangle, 1 pyramid, 2 inverted pyramid, 3 cylinder,
// 4 ellipse, 5 arrow, 6 rectangle with a colour gradient.
struct TChartSeries {
    TSeriesKind kind = TSeriesKind::Bar;
    QString title;
    QColor color;
    bool active = true;
    bool showInLegend = true;
    std::vector<double> values;
    QStringList labels;
    // Point and line series.
    TPointer pointer;
    bool stairs = false;
    // Bar series.
    TMultiBar multiBar = TMultiBar::Side;
    int barStyle = 0;
    int barWidthPercent = 70;
    int offsetPercent = 0;
    bool autoMarkPositions = true;
    TMarks marks;
};

struct TChartAxis {
    bool automatic = true;
    double minimum = 0;
    double maximum = 0;
    double increment = 0; // 0: a readable step is chosen
    QFont labelsFont;
    QString title;
    QFont titleFont;
    bool gridVisible = false;
    Qt::PenStyle gridStyle = Qt::SolidLine;
    bool axisVisible = true;
};

struct TChartTitle {
    QStringList text;
    bool visible = true;
    int alignment = 2; // 0 left, 1 right, 2 centre
    QColor fillColor = Qt::white;
    bool fillSolid = false;
    QColor frameColor = Qt::black;
    Qt::PenStyle frameStyle = Qt::SolidLine;
    int frameWidth = 1;
    bool frameVisible = true;
    QFont font;
};

struct TChartLegend {
    bool visible = true;
    int alignment = 1; // 0 left, 1 right, 2 top, 3 bottom
    QColor color = Qt::white;
    QColor frameColor = Qt::black;
    Qt::PenStyle frameStyle = Qt::SolidLine;
    int frameWidth = 1;
    QFont font;
};

class TChart {
public:
    TChart();

    // --- series (owned, in drawing order)
    int SeriesCount() const { return int(m_series.size()); }
    TChartSeries& Series(int index) { return *m_series[std::size_t(index)]; }
    const TChartSeries& Series(int index) const { return *m_series[std::size_t(index)]; }
    // Appends a series of the kind; its colour is the next of the automatic
    // palette. Answers it.
    TChartSeries& AddSeries(TSeriesKind kind);
    void AddSeries(std::unique_ptr<TChartSeries> series);
    std::unique_ptr<TChartSeries> TakeSeries(int index);
    void ClearSeries() { m_series.clear(); }
    // The automatic colour of the n-th series (from 0).
    static QColor PaletteColor(int n);

    TChartAxis& BottomAxis() { return m_bottom; }
    TChartAxis& LeftAxis() { return m_left; }
    const TChartAxis& BottomAxis() const { return m_bottom; }
    const TChartAxis& LeftAxis() const { return m_left; }
    TChartTitle& Title() { return m_title; }
    const TChartTitle& Title() const { return m_title; }
    TChartLegend& Legend() { return m_legend; }
    const TChartLegend& Legend() const { return m_legend; }

    bool View3D() const { return m_view3D; }
    void SetView3D(bool on) { m_view3D = on; }
    int Chart3DPercent() const { return m_percent3D; }
    void SetChart3DPercent(int percent) { m_percent3D = percent < 1 ? 1 : percent > 100 ? 100 : percent; }
    QColor BackColor() const { return m_back; }
    void SetBackColor(const QColor& color) { m_back = color; }
    bool Border() const { return m_border; }
    void SetBorder(bool on) { m_border = on; }

    // Draws the whole chart into the rectangle of the painter's device.
    void Draw(QPainter& painter, const QRect& area);
    // Only the layout, as Draw makes it; texts measured on the device (none:
    // the screen).
    void Layout(const QRect& area, const QPaintDevice* device = nullptr);

    // --- the last layout
    QRect PlotRect() const { return m_plot; }
    QRect LegendRect() const { return m_legendRect; }
    QRect TitleRect() const { return m_titleRect; }
    int Depth() const { return m_depth; }
    double AxisMinimum() const { return m_min; }
    double AxisMaximum() const { return m_max; }
    double AxisIncrement() const { return m_step; }
    int PointCount() const;
    // The pixel of a value on the value axis and the centre of a point's slot.
    double YPixel(double value) const;
    double XPixel(double point) const;
    // Back from pixels, for shapes anchored to data values.
    double YValue(double pixel) const;
    double XValue(double pixel) const;

    // --- the view: the full view shows every point and the value axis as
    // set; zooming and scrolling show a part of the data, in data values, so
    // that the part stays when the chart is resized.
    bool Zoomed() const { return m_zoomed; }
    // Shows what lies in the rectangle (pixels of the last layout).
    void ZoomRect(const QRect& pixels);
    // Moves the view with the mouse: the data follows the pixel distance.
    void ScrollBy(QPoint pixels);
    void UndoZoom() { m_zoomed = false; }
    // The points' range across the plot, from its left to its right edge.
    double ViewLeft() const;
    double ViewRight() const;

private:
    struct BarBox {
        QRectF front;
        int series;
        int point;
    };
    void LayoutNow(const QRect& area); // on m_device
    TMultiBar BarMode() const;
    int BarSeriesCount() const;
    void ScaleAxis();
    // The value axis of the whole chart (not zoomed) for a plot of that
    // height.
    void FullScale(int height, double& min, double& max, double& step) const;
    double SlotWidth() const;  // one point's width in pixels
    double FirstTick() const;  // the first value axis mark
    double StackBase(int series, int point, bool& ok) const;
    std::vector<double> PointTotals() const;
    void DrawWalls(QPainter& p);
    void DrawAxes(QPainter& p);
    // sign: -1 only the values below zero, 1 only the others, 0 all.
    void DrawBars(QPainter& p, int series, int sign);
    void DrawLine(QPainter& p, int series);
    void DrawMarks(QPainter& p, int series);
    void DrawLegend(QPainter& p);
    void DrawTitle(QPainter& p);
    double Shown(int series, int point) const; // the value as plotted (stacking)

    std::vector<std::unique_ptr<TChartSeries>> m_series;
    int m_colorCounter = 0;
    TChartAxis m_bottom;
    TChartAxis m_left;
    TChartTitle m_title;
    TChartLegend m_legend;
    bool m_view3D = true;
    int m_percent3D = 15;
    QColor m_back = Qt::white;
    bool m_border = true;

    const QPaintDevice* m_device = nullptr; // while laying out and drawing
    QRect m_area;
    QRect m_plot;
    QRect m_legendRect;
    int m_legendEntries = 0;   // entries that fit
    int m_legendTextWidth = 0; // widest title shown
    bool m_legendAlignmentVertical() const { return m_legend.alignment < 2; }
    QRect m_titleRect;
    int m_depth = 0;
    double m_min = 0;
    double m_max = 1;
    double m_step = 1;
    double m_floor = 0; // the value the 3D floor stands at
    bool m_zoomed = false;
    double m_viewLeft = 0;
    double m_viewRight = 1;
    double m_viewBottom = 0;
    double m_viewTop = 1;
};

// Draws a pointer of the style centred at the point.
void DrawPointer(QPainter& painter, QPointF centre, const TPointer& pointer, const QColor& color);
// Draws a bar of the style into the rectangle.
void DrawBarShape(QPainter& painter, const QRectF& rect, int style, const QColor& color);

} // namespace output
