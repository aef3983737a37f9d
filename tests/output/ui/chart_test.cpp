// The chart as it is drawn: charts fed through the window's protocol, drawn
// into images, and the bars, points and lines found at the pixels the value
// axis gives for their values.

#include "output/ui/chartpanel.h"
#include "output/ui/chartwindow.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace output;

namespace {

constexpr QSize kSize(520, 360);

// A window fed as the table windows feed it: one series per row, one point
// per column.
std::unique_ptr<TfrmMultiGrafik> Fed(const std::vector<std::vector<double>>& rows, const QStringList& titles = {})
{
    auto window = std::make_unique<TfrmMultiGrafik>(nullptr);
    window->SetChartCount(1);
    window->SetSeriesCount(1, int(rows.size()));
    for (int k = 1; k <= int(rows.size()); ++k) {
        const std::vector<double>& values = rows[std::size_t(k - 1)];
        window->SetPointCount(1, k, int(values.size()));
        window->SetSeriesTitle(1, k, k <= titles.size() ? titles[k - 1] : QStringLiteral("Reihe %1").arg(k));
        for (int j = 1; j <= int(values.size()); ++j)
            window->SetPointValue(1, k, values[std::size_t(j - 1)], j);
    }
    for (int j = 1; j <= int(rows.front().size()); ++j)
        window->SetPointLabel(1, j, QStringLiteral("P%1").arg(j));
    window->FinishCharts();
    window->Panel()->resize(kSize);
    return window;
}

QImage Picture(TfrmMultiGrafik& window)
{
    return window.Panel()->ToImage();
}

bool Near(QRgb pixel, const QColor& color)
{
    return std::abs(qRed(pixel) - color.red()) < 40 && std::abs(qGreen(pixel) - color.green()) < 40 &&
           std::abs(qBlue(pixel) - color.blue()) < 40;
}

// The first row, scanning down column x from `from`, with the colour; -1
// for none.
int TopOf(const QImage& image, int x, const QColor& color, int from = 0)
{
    for (int y = std::max(0, from); y < image.height(); ++y)
        if (Near(image.pixel(x, y), color))
            return y;
    return -1;
}

// The last row of a run of the colour, scanning down column x from `from`;
// -1 for none.
int BottomOf(const QImage& image, int x, const QColor& color, int from)
{
    int y = TopOf(image, x, color, from);
    if (y < 0)
        return -1;
    while (y + 1 < image.height() && Near(image.pixel(x, y + 1), color))
        ++y;
    return y;
}

// Whether the colour lies within `tolerance` pixels of (x, y).
bool ColorNear(const QImage& image, double x, double y, const QColor& color, int tolerance = 2)
{
    for (int dy = -tolerance; dy <= tolerance; ++dy)
        for (int dx = -tolerance; dx <= tolerance; ++dx) {
            const int px = int(std::lround(x)) + dx;
            const int py = int(std::lround(y)) + dy;
            if (image.rect().contains(px, py) && Near(image.pixel(px, py), color))
                return true;
        }
    return false;
}

const std::vector<std::vector<double>> kRows = {{20, 50, 80}, {90, 5, 30}};

} // namespace

TEST(Chart, AFedChartStartsAsSideBySideBarsWithItsSeriesTitlesAndLabels)
{
    auto window = Fed(kRows, {QStringLiteral("Umsatz"), QStringLiteral("Kosten")});
    const TChart& chart = window->Panel()->Chart();
    ASSERT_EQ(chart.SeriesCount(), 2);
    EXPECT_EQ(window->CurrentType(), TfrmMultiGrafik::kBarsSide);
    EXPECT_EQ(chart.Series(0).kind, TSeriesKind::Bar);
    EXPECT_EQ(chart.Series(0).multiBar, TMultiBar::Side);
    EXPECT_FALSE(chart.Series(0).marks.visible);
    EXPECT_EQ(chart.Series(1).title, QStringLiteral("Kosten"));
    EXPECT_EQ(chart.Series(1).values, (std::vector<double>{90, 5, 30}));
    EXPECT_EQ(chart.Series(1).labels, (QStringList{"P1", "P2", "P3"}));
    EXPECT_TRUE(chart.View3D());
    EXPECT_TRUE(chart.Legend().visible);
    EXPECT_FALSE(chart.LeftAxis().gridVisible);
    EXPECT_FALSE(chart.BottomAxis().gridVisible);
    EXPECT_FALSE(chart.Title().visible);
}

TEST(Chart, EveryTypePutsItsValuesAtThePixelsOfTheValueAxis)
{
    for (int type = 0; type < TfrmMultiGrafik::kChartTypeCount; ++type) {
        SCOPED_TRACE(TfrmMultiGrafik::ChartTypeCaption(type).toStdString());
        auto window = Fed(kRows);
        window->SetChartType(type);
        window->Toggle3D(); // flat, so that fronts are what is seen
        const QImage image = Picture(*window);
        const TChart& chart = window->Panel()->Chart();
        const QColor a = chart.Series(0).color;
        const QColor b = chart.Series(1).color;
        const QRect plot = chart.PlotRect();
        const double slot = double(plot.width()) / 3;
        ASSERT_GT(plot.height(), 100);

        // A readable value axis holding every value shown.
        const double step = chart.AxisIncrement();
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
            << step;

        switch (type) {
        case TfrmMultiGrafik::kBarsSide: {
            EXPECT_EQ(chart.AxisMinimum(), 0);
            EXPECT_GE(chart.AxisMaximum(), 90);
            // Two bars side by side in the middle 70 % of each slot.
            const double group = slot * 0.7;
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 2; ++k) {
                    const double x = plot.left() + j * slot + (slot - group) / 2 + (k + 0.5) * group / 2;
                    const double v = kRows[std::size_t(k)][std::size_t(j)];
                    EXPECT_NEAR(TopOf(image, int(x), k == 0 ? a : b, plot.top() - 2), chart.YPixel(v), 2)
                        << "point " << j << " series " << k;
                    // The bar stands on the zero line.
                    EXPECT_TRUE(ColorNear(image, x, chart.YPixel(0) - 3, k == 0 ? a : b, 1));
                }
            break;
        }
        case TfrmMultiGrafik::kBarsStacked:
            EXPECT_GE(chart.AxisMaximum(), 100);
            for (int j = 0; j < 3; ++j) {
                const double x = chart.XPixel(j);
                const double va = kRows[0][std::size_t(j)];
                const double vb = kRows[1][std::size_t(j)];
                // The second series sits on the first and reaches their sum.
                EXPECT_NEAR(TopOf(image, int(x), b, plot.top() - 2), chart.YPixel(va + vb), 2) << j;
                EXPECT_NEAR(TopOf(image, int(x), a, plot.top() - 2), chart.YPixel(va), 2) << j;
            }
            break;
        case TfrmMultiGrafik::kBars100:
            EXPECT_EQ(chart.AxisMaximum(), 100);
            for (int j = 0; j < 3; ++j) {
                const double x = chart.XPixel(j);
                const double va = kRows[0][std::size_t(j)];
                const double vb = kRows[1][std::size_t(j)];
                // Every stack reaches the full height.
                EXPECT_NEAR(TopOf(image, int(x), b, plot.top() - 2), chart.YPixel(100), 2) << j;
                EXPECT_NEAR(TopOf(image, int(x), a, plot.top() - 2), chart.YPixel(va / (va + vb) * 100), 2) << j;
            }
            break;
        default: {
            const bool line = type != TfrmMultiGrafik::kPoints;
            for (int k = 0; k < 2; ++k) {
                const QColor color = k == 0 ? a : b;
                const std::vector<double>& v = kRows[std::size_t(k)];
                for (int j = 0; j < 3; ++j)
                    EXPECT_TRUE(ColorNear(image, chart.XPixel(j), chart.YPixel(v[std::size_t(j)]), color))
                        << "point " << j << " series " << k;
                for (int j = 0; j < 2; ++j) {
                    const double xm = (chart.XPixel(j) + chart.XPixel(j + 1)) / 2;
                    const double straight = chart.YPixel((v[std::size_t(j)] + v[std::size_t(j + 1)]) / 2);
                    const double level = chart.YPixel(v[std::size_t(j)]);
                    if (type == TfrmMultiGrafik::kStairs) {
                        // A stair stays at the point's value until the next point.
                        EXPECT_TRUE(ColorNear(image, xm, level, color)) << j;
                        EXPECT_FALSE(ColorNear(image, xm, straight, color)) << j;
                    } else {
                        EXPECT_EQ(ColorNear(image, xm, straight, color), line) << j;
                    }
                }
            }
            break;
        }
        }
    }
}

TEST(Chart, AFixedAxisScalesAsSet)
{
    auto window = Fed({{25, 50}});
    TChart& chart = window->Panel()->Chart();
    chart.LeftAxis().automatic = false;
    chart.LeftAxis().minimum = 0;
    chart.LeftAxis().maximum = 200;
    chart.LeftAxis().increment = 50;
    chart.SetView3D(false);
    const QImage image = Picture(*window);
    EXPECT_EQ(chart.AxisMinimum(), 0);
    EXPECT_EQ(chart.AxisMaximum(), 200);
    EXPECT_EQ(chart.AxisIncrement(), 50);
    // 50 of 200 is a quarter of the plot's height above its bottom.
    const QRect plot = chart.PlotRect();
    const int top = TopOf(image, int(chart.XPixel(1)), chart.Series(0).color, plot.top());
    EXPECT_NEAR(plot.bottom() + 1 - top, plot.height() / 4.0, 2);
}

TEST(Chart, TogglesChangeThePicture)
{
    auto window = Fed(kRows);
    const QImage plain = Picture(*window);
    struct Toggle {
        const char* name;
        void (TfrmMultiGrafik::*command)();
    };
    const Toggle toggles[] = {{"3D", &TfrmMultiGrafik::Toggle3D},
                              {"horizontal grid", &TfrmMultiGrafik::ToggleHorzGrid},
                              {"vertical grid", &TfrmMultiGrafik::ToggleVertGrid},
                              {"legend", &TfrmMultiGrafik::ToggleLegend}};
    for (const Toggle& toggle : toggles) {
        SCOPED_TRACE(toggle.name);
        (window.get()->*toggle.command)();
        EXPECT_NE(Picture(*window), plain);
        (window.get()->*toggle.command)();
        EXPECT_EQ(Picture(*window), plain);
    }

    // Flat, the bars have no top faces: nothing of a darker red above a bar.
    const TChart& chart = window->Panel()->Chart();
    window->Toggle3D();
    const QImage flat = Picture(*window);
    const double x = chart.XPixel(2);
    const int top = TopOf(flat, int(x) - 10, chart.Series(0).color, chart.PlotRect().top() - 2);
    EXPECT_NEAR(top, chart.YPixel(80), 2);
    EXPECT_EQ(chart.Depth(), 0);
    window->Toggle3D();
    Picture(*window);
    EXPECT_GT(chart.Depth(), 0);
}

TEST(Chart, TheLegendListsTheSeriesTitlesInOrder)
{
    auto window = Fed(kRows, {QStringLiteral("Umsatzerlöse"), QStringLiteral("Materialkosten")});
    const QString svg = QString::fromUtf8(window->ChartSvg());
    const int first = svg.indexOf(QStringLiteral("Umsatzerlöse"));
    const int second = svg.indexOf(QStringLiteral("Materialkosten"));
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);

    // A series left out of the legend, and a hidden legend, show no title.
    window->Panel()->Chart().Series(1).showInLegend = false;
    EXPECT_FALSE(QString::fromUtf8(window->ChartSvg()).contains(QStringLiteral("Materialkosten")));
    window->ToggleLegend();
    EXPECT_FALSE(QString::fromUtf8(window->ChartSvg()).contains(QStringLiteral("Umsatzerlöse")));
}

TEST(Chart, BarAndPointerStylesDrawDifferently)
{
    // Each style leaves its own picture; none leaves the plot empty.
    auto window = Fed({{60, 80, 40}});
    TChart& chart = window->Panel()->Chart();
    chart.SetView3D(false);
    std::vector<QImage> pictures;
    for (int style = 0; style <= 6; ++style) {
        chart.Series(0).barStyle = style;
        pictures.push_back(Picture(*window));
        EXPECT_TRUE(ColorNear(pictures.back(), chart.XPixel(1), chart.YPixel(4), chart.Series(0).color, 4)) << style;
    }
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;

    window->SetChartType(TfrmMultiGrafik::kPoints);
    chart.Series(0).pointer.horizSize = 8;
    chart.Series(0).pointer.vertSize = 8;
    std::vector<QImage> pointers;
    for (int style = 0; style <= 7; ++style) {
        chart.Series(0).pointer.style = style;
        pointers.push_back(Picture(*window));
    }
    for (std::size_t i = 0; i < pointers.size(); ++i)
        for (std::size_t j = i + 1; j < pointers.size(); ++j)
            EXPECT_NE(pointers[i], pointers[j]) << i << " " << j;
}

TEST(Chart, MarksShowTheValuesAboveThePoints)
{
    auto window = Fed({{33, 67}}, {QStringLiteral("Umsatz")});
    TChart& chart = window->Panel()->Chart();
    EXPECT_FALSE(QString::fromUtf8(window->ChartSvg()).contains(QStringLiteral(">33<")));
    chart.Series(0).marks.visible = true;
    const QString svg = QString::fromUtf8(window->ChartSvg());
    EXPECT_TRUE(svg.contains(QStringLiteral(">33<")));
    EXPECT_TRUE(svg.contains(QStringLiteral(">67<")));
}

TEST(Chart, AMuchFilledLegendStaysWithinTheChart)
{
    // Forty rows with long captions, as a table with group titles gives.
    std::vector<std::vector<double>> rows(40, std::vector<double>{1, 2});
    QStringList titles;
    for (int k = 1; k <= 40; ++k)
        titles << QStringLiteral("Sonstige betriebliche Aufwendungen der Verwaltung %1, Plan").arg(k);
    auto window = Fed(rows, titles);
    Picture(*window);
    const TChart& chart = window->Panel()->Chart();
    const QRect area(QPoint(0, 0), kSize);
    EXPECT_TRUE(area.contains(chart.LegendRect())) << chart.LegendRect().height();
    EXPECT_LE(chart.LegendRect().width(), kSize.width() / 2);
    EXPECT_GT(chart.PlotRect().width(), kSize.width() / 3);
    // The entries that do not fit are left out, not drawn below.
    const QString svg = QString::fromUtf8(window->ChartSvg());
    const int entries = int(svg.count(QStringLiteral("Sonstige")));
    EXPECT_GT(entries, 5);
    EXPECT_LT(entries, 40);
}

TEST(Chart, StackedBarsOfMixedSignsGrowAwayFromZero)
{
    // The first point holds -100, 100, -200 and 50: the negative values
    // stack downwards from zero, the positive ones upwards, and for 100 %
    // all four sizes (450) make the 100. The second point is all positive.
    const std::vector<std::vector<double>> rows = {{-100, 40}, {100, 30}, {-200, 20}, {50, 10}};
    struct Stack {
        double lower;
        double upper;
    };
    const Stack stacks[] = {{-100, 0}, {0, 100}, {-300, -100}, {100, 150}};
    struct Case {
        int type;
        bool view3D;
    };
    const Case cases[] = {{TfrmMultiGrafik::kBarsStacked, false},
                          {TfrmMultiGrafik::kBarsStacked, true},
                          {TfrmMultiGrafik::kBars100, false},
                          {TfrmMultiGrafik::kBars100, true}};
    for (const Case& c : cases) {
        const bool percent = c.type == TfrmMultiGrafik::kBars100;
        SCOPED_TRACE(std::string(percent ? "100 %" : "stacked") + (c.view3D ? " 3D" : " flat"));
        auto window = Fed(rows);
        window->SetChartType(c.type);
        TChart& chart = window->Panel()->Chart();
        chart.SetView3D(c.view3D);
        const QImage image = Picture(*window);
        const double scale = percent ? 100.0 / 450 : 1;

        // The axis holds the lowest stack below zero and the highest above.
        EXPECT_LE(chart.AxisMinimum(), -300 * scale);
        EXPECT_GE(chart.AxisMaximum(), percent ? 100 : 150);
        if (percent) {
            EXPECT_GE(chart.AxisMinimum(), -100);
            EXPECT_LE(chart.AxisMaximum(), 100);
        }

        const int x = int(chart.XPixel(0));
        const int from = chart.PlotRect().top() - chart.Depth() - 2;
        for (int k = 0; k < 4; ++k) {
            const QColor color = chart.Series(k).color;
            const Stack& stack = stacks[k];
            EXPECT_NEAR(TopOf(image, x, color, from), chart.YPixel(stack.upper * scale), 2) << "series " << k;
            EXPECT_NEAR(BottomOf(image, x, color, from), chart.YPixel(stack.lower * scale), 2) << "series " << k;
        }
        // The all-positive point still fills the whole 100 %.
        if (percent)
            EXPECT_NEAR(TopOf(image, int(chart.XPixel(1)), chart.Series(3).color, from), chart.YPixel(100), 2);
    }
}

namespace {

// The floor's grey in the gap between the first two bars of a single
// series, in the rows of the depth above y (a floor standing at y).
int FloorPixels(const QImage& image, const TChart& chart, double y)
{
    const double slot = chart.XPixel(1) - chart.XPixel(0);
    const int left = int(std::ceil(chart.XPixel(0) + 0.35 * slot)) + chart.Depth() + 2;
    const int right = int(std::floor(chart.XPixel(1) - 0.35 * slot)) - 2;
    const int bottom = int(std::lround(y));
    EXPECT_LT(left, right);
    int count = 0;
    for (int py = bottom - chart.Depth() + 2; py <= bottom - 2; ++py)
        for (int px = left; px <= right; ++px)
            count += image.pixel(px, py) == qRgb(224, 224, 224) ? 1 : 0;
    return count;
}

} // namespace

// The 3D floor stands at the bottom of the whole chart's axis. A view
// zoomed or scrolled into the bars shows no floor at its own bottom, where
// the bars go on; scrolled below the data, the floor stands under them.
TEST(Chart, TheFloorOfAZoomedOrScrolledChartStaysUnderTheData)
{
    auto window = Fed({{-40000, -30000, -35000}});
    TChart& chart = window->Panel()->Chart();
    ASSERT_TRUE(chart.View3D());
    QImage image = Picture(*window);
    ASSERT_GT(chart.Depth(), 6);
    const double fullMinimum = chart.AxisMinimum();
    EXPECT_GT(FloorPixels(image, chart, chart.PlotRect().bottom() + 1), 0) << "the whole chart has its floor";

    // A left drag around -20 000 to -27 300.
    const QRect plot = chart.PlotRect();
    chart.ZoomRect(QRect(QPoint(plot.left(), int(chart.YPixel(-20000))),
                         QPoint(plot.right(), int(chart.YPixel(-27300)))));
    image = Picture(*window);
    ASSERT_TRUE(chart.Zoomed());
    EXPECT_NEAR(chart.AxisMinimum(), -27300, 300);
    EXPECT_EQ(FloorPixels(image, chart, chart.PlotRect().bottom() + 1), 0) << "zoomed into the bars";

    // A right drag from the whole chart: the data follows the mouse down.
    chart.UndoZoom();
    Picture(*window);
    chart.ScrollBy(QPoint(0, 60));
    image = Picture(*window);
    ASSERT_GT(chart.AxisMinimum(), fullMinimum);
    EXPECT_EQ(FloorPixels(image, chart, chart.PlotRect().bottom() + 1), 0) << "scrolled into the bars";

    // And up: the floor stands under the data, not at the view's bottom.
    chart.UndoZoom();
    Picture(*window);
    chart.ScrollBy(QPoint(0, -60));
    image = Picture(*window);
    ASSERT_LT(chart.AxisMinimum(), fullMinimum);
    const double floor = chart.YPixel(fullMinimum);
    EXPECT_NEAR(floor, chart.PlotRect().bottom() + 1 - 60, 3);
    EXPECT_GT(FloorPixels(image, chart, floor), 0) << "the floor under the bars";
    EXPECT_EQ(FloorPixels(image, chart, chart.PlotRect().bottom() + 1), 0) << "none at the view's bottom";
}

TEST(Chart, OnAPrinterResolutionTheLabelsKeepTheirRoomAndClearTheMarks)
{
    // Twelve periods down to -400.000 drawn at 600 dots per inch: a font
    // keeps its point size there, so the layout has to make its room from
    // the device's measures, not the screen's.
    std::vector<double> values;
    for (int j = 0; j < 12; ++j)
        values.push_back(j == 0 ? -400000 : 25000.0 * j);
    auto window = Fed({values});
    TChart& chart = window->Panel()->Chart();
    QStringList labels;
    for (int j = 0; j < 12; ++j)
        labels << QStringLiteral("%1/2026").arg(j + 1);
    chart.Series(0).labels = labels;
    chart.SetView3D(false);
    chart.SetBorder(false);
    chart.Legend().visible = false;

    QImage image(3000, 2000, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(600 / 0.0254));
    image.setDotsPerMeterY(qRound(600 / 0.0254));
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        chart.Draw(painter, image.rect());
    }
    const QRect plot = chart.PlotRect();
    const QFontMetrics metrics(chart.LeftAxis().labelsFont, &image);
    ASSERT_LE(chart.AxisMinimum(), -400000);
    auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    // The box of the dark pixels in a region; empty for none.
    auto inkIn = [&](const QRect& region) {
        QRect box;
        const QRect r = region & image.rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (dark(x, y))
                    box |= QRect(x, y, 1, 1);
        return box;
    };

    // The value labels stand whole left of the marks, none cut by the edge.
    const QRect valueLabels = inkIn(QRect(0, 0, plot.left() - 4, image.height()));
    ASSERT_FALSE(valueLabels.isEmpty());
    EXPECT_GT(valueLabels.left(), 0);
    EXPECT_GT(valueLabels.width(), metrics.horizontalAdvance(QStringLiteral("-400.000")) * 9 / 10);
    EXPECT_TRUE(inkIn(QRect(plot.left() - 5, 0, 1, image.height())).isEmpty()) << "a gap before the marks";

    // The period labels stand whole below the marks under the plot.
    const QRect marks(plot.left(), plot.bottom() + 2, plot.width(), 3); // below the plot's frame
    const QRect periods = inkIn(QRect(plot.left() - 4, plot.bottom() + 5, plot.width() + 8, image.height()));
    ASSERT_FALSE(periods.isEmpty());
    EXPECT_LT(periods.bottom(), image.height() - 1) << "cut by the edge";
    EXPECT_GE(periods.height(), metrics.ascent() / 2);
    for (int x = marks.left(); x <= marks.right(); ++x) {
        const double point = chart.XValue(x);
        if (std::abs(point - std::round(point)) * chart.PlotRect().width() / 12 > 3) // away from a mark
            ASSERT_TRUE(inkIn(QRect(x, marks.top(), 1, marks.height())).isEmpty()) << x;
    }

    // "-400.000" hangs below the plot's bottom; no period label reaches
    // under it.
    const QRect underLowest(0, plot.bottom() + 5, plot.left() - 4, image.height());
    const QRect lowest = inkIn(underLowest);
    EXPECT_TRUE(lowest.isEmpty() || lowest.bottom() <= plot.bottom() + metrics.height())
        << lowest.bottom() << " " << plot.bottom();
    EXPECT_TRUE(inkIn(QRect(0, plot.bottom() + metrics.height() + 2, plot.left() - 4, image.height())).isEmpty());
}
