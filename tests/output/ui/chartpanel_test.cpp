// The objects drawn over a chart: shapes drawn with the mouse, selected,
// moved, resized, formatted and deleted; the legend and title objects.

#include "calc/chartfeed.h"
#include "output/ui/chartdialogs.h"
#include "output/ui/chartpanel.h"
#include "output/ui/chartwindow.h"

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace output;

namespace {

std::unique_ptr<TfrmMultiGrafik> Fed()
{
    auto window = std::make_unique<TfrmMultiGrafik>(nullptr);
    window->Feed(calc::TChartFeed{{{QStringLiteral("Umsatz"), {10, 20, 30}}}, {}});
    window->Panel()->resize(520, 360);
    return window;
}

void Drag(QWidget* widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(widget, (from + to) / 2);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

// Draws a shape of the index (0 line, 1 rectangle, ...) with the mouse.
TShape* Draw(TfrmMultiGrafik& window, int index, QPoint from, QPoint to)
{
    // With a shape selected the command would change that shape's type.
    window.Panel()->Objects().Select(nullptr);
    window.ChooseShape(index);
    TChartPanel* panel = window.Panel();
    EXPECT_EQ(panel->InsertMode(), 2);
    Drag(panel, from, to);
    TGraficObjects& objects = panel->Objects();
    return static_cast<TShape*>(objects.GetObject(objects.Count() - 1));
}

QRect Corners(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r, b));
}

} // namespace

TEST(ChartObjects, EveryChartHasOneLegendAndOneTitleObject)
{
    auto window = Fed();
    TGraficObjects& objects = window->Panel()->Objects();
    ASSERT_EQ(objects.Count(), 2);
    TGraficObject* legend = objects.FindKind(TGraficObject::kLegend);
    TGraficObject* title = objects.FindKind(TGraficObject::kTitle);
    ASSERT_TRUE(legend && title);
    EXPECT_FALSE(legend->HasFlag(TGraficObject::kMovable));
    EXPECT_FALSE(title->HasFlag(TGraficObject::kResizable));
    EXPECT_TRUE(legend->GetVisible());
    EXPECT_FALSE(title->GetVisible());
    EXPECT_EQ(objects.CreateObject(nullptr, TGraficObject::kShape, 2), nullptr);
    EXPECT_EQ(objects.CreateObject(window->Panel(), 0, 2), nullptr);
    EXPECT_EQ(objects.CreateObject(window->Panel(), 9, 2), nullptr);

    // After a resize the legend object takes the legend's new place.
    window->ChartImage();
    const QRect before = legend->GetBounds();
    window->Panel()->resize(700, 360);
    window->ChartImage();
    EXPECT_EQ(legend->GetBounds(), window->Panel()->Chart().LegendRect());
    EXPECT_NE(legend->GetBounds(), before);
}

TEST(ChartObjects, ShapesAreDrawnWithTheMouseNormalisedExceptLines)
{
    auto window = Fed();
    TChartPanel* panel = window->Panel();
    QToolButton* shapeButton = window->findChild<QToolButton*>(QStringLiteral("spbShape"));

    // A rectangle dragged from bottom right to top left.
    window->ChooseShape(1);
    EXPECT_TRUE(shapeButton->isChecked());
    Drag(panel, QPoint(200, 150), QPoint(100, 80));
    EXPECT_FALSE(shapeButton->isChecked());
    EXPECT_EQ(panel->InsertMode(), 0);
    ASSERT_EQ(panel->Objects().Count(), 3);
    auto* rect = static_cast<TShape*>(panel->Objects().GetObject(2));
    EXPECT_EQ(rect->ShapeType(), 2);
    EXPECT_EQ(rect->GetBounds(), Corners(100, 80, 200, 150));
    EXPECT_FALSE(rect->Selected());

    // A line the same way keeps its direction.
    TShape* line = Draw(*window, 0, QPoint(300, 200), QPoint(250, 120));
    EXPECT_EQ(line->ShapeType(), 1);
    EXPECT_EQ(line->GetBounds().topLeft(), QPoint(300, 200));
    EXPECT_EQ(line->GetBounds().bottomRight(), QPoint(250, 120));

    // A click without moving makes a shape of no size, still selectable
    // within 3 pixels.
    TShape* dot = Draw(*window, 7, QPoint(400, 60), QPoint(400, 60));
    EXPECT_EQ(dot->GetBounds(), Corners(400, 60, 400, 60));
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(403, 62));
    EXPECT_EQ(panel->Objects().Selected(), dot);

    // The shape command again during insert mode cancels it.
    window->ChooseShape(2);
    window->ChooseShape(2);
    EXPECT_EQ(panel->InsertMode(), 0);
    EXPECT_FALSE(shapeButton->isChecked());

    // With a shape selected the command changes its type.
    panel->Objects().Select(rect);
    window->ChooseShape(7);
    EXPECT_EQ(rect->ShapeType(), 8);
    EXPECT_EQ(panel->InsertMode(), 0);
}

TEST(ChartObjects, ShapesAreMovedResizedAndDeleted)
{
    auto window = Fed();
    TChartPanel* panel = window->Panel();
    TShape* shape = Draw(*window, 1, QPoint(100, 100), QPoint(200, 160));
    ASSERT_EQ(shape->GetBounds(), Corners(100, 100, 200, 160));

    // Inside: a move by the mouse's distance.
    Drag(panel, QPoint(150, 130), QPoint(170, 110));
    EXPECT_EQ(panel->Objects().Selected(), shape);
    EXPECT_EQ(shape->GetBounds(), Corners(120, 80, 220, 140));
    EXPECT_TRUE(shape->HasFlag(TGraficObject::kPlaced));

    // The bottom-right handle (5) moves right and bottom edges only; the
    // top-left one (1) past the opposite corner normalises.
    EXPECT_EQ(shape->HandleAt(QPoint(220, 140)), 5);
    Drag(panel, QPoint(220, 140), QPoint(250, 170));
    EXPECT_EQ(shape->GetBounds(), Corners(120, 80, 250, 170));
    Drag(panel, QPoint(120, 80), QPoint(300, 200));
    EXPECT_EQ(shape->GetBounds(), Corners(250, 170, 300, 200));

    // Handle table: the eight handles of (10, 10)-(30, 20), grown by 1.
    TShape* probe = Draw(*window, 1, QPoint(10, 10), QPoint(30, 20));
    const QPoint corners[8] = {{8, 8}, {18, 8}, {28, 8}, {28, 13}, {28, 17}, {18, 17}, {8, 17}, {8, 13}};
    for (int h = 0; h < 8; ++h)
        EXPECT_EQ(probe->HandleAt(corners[h] + QPoint(2, 2)), h + 1) << h;
    EXPECT_EQ(probe->HandleAt(QPoint(20, 14)), 0);

    // The newest shape wins where shapes overlap; Delete removes it.
    TShape* top = Draw(*window, 7, QPoint(260, 175), QPoint(320, 220));
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(280, 185));
    EXPECT_EQ(panel->Objects().Selected(), top);
    const int count = panel->Objects().Count();
    QTest::keyClick(window.get(), Qt::Key_Delete);
    EXPECT_EQ(panel->Objects().Count(), count - 1);
    EXPECT_EQ(panel->Objects().Selected(), nullptr);
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(280, 185));
    EXPECT_EQ(panel->Objects().Selected(), shape);
    window->findChild<QAction*>(QStringLiteral("meiDelete"))->trigger();
    EXPECT_EQ(panel->Objects().Count(), count - 2);

    // A click on nothing clears the selection; the menu commands then do
    // nothing.
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(5, 350));
    EXPECT_EQ(panel->Objects().Selected(), nullptr);
    window->findChild<QAction*>(QStringLiteral("meiDelete"))->trigger();
    EXPECT_EQ(panel->Objects().Count(), count - 2);
}

TEST(ChartObjects, ShapesAreDrawnOverTheChartWithTheirTextClipped)
{
    auto window = Fed();
    TChartPanel* panel = window->Panel();
    const QImage bare = window->ChartImage();
    TShape* shape = Draw(*window, 1, QPoint(60, 40), QPoint(160, 70));
    shape->SetLines({QStringLiteral("Ziel"), QString(), QStringLiteral("Zeile drei"), QStringLiteral("vier"),
                     QStringLiteral("fünf")});
    const QImage drawn = window->ChartImage();
    EXPECT_NE(drawn, bare);
    // The frame is black, the fill white.
    EXPECT_EQ(QColor(drawn.pixel(110, 40)), QColor(Qt::black));
    EXPECT_EQ(QColor(drawn.pixel(62, 68)), QColor(Qt::white));
    // Nothing of the text below the shape.
    for (int y = 72; y < 120; ++y)
        EXPECT_EQ(drawn.pixel(80, y), bare.pixel(80, y)) << y;
    // Saved pictures carry no selection frame.
    panel->Objects().Select(shape);
    EXPECT_EQ(window->ChartImage(), drawn);
}

TEST(ChartObjects, TheLegendIsSelectedButNotMovedAndItsMenuHidesIt)
{
    auto window = Fed();
    TChartPanel* panel = window->Panel();
    window->ChartImage();
    TGraficObject* legend = panel->Objects().FindKind(TGraficObject::kLegend);
    const QRect bounds = legend->GetBounds();
    const QPoint inside = bounds.center();
    Drag(panel, inside, inside + QPoint(-40, 30));
    EXPECT_EQ(panel->Objects().Selected(), legend);
    EXPECT_EQ(legend->GetBounds(), bounds);
    EXPECT_EQ(legend->HandleAt(bounds.topLeft()), 0);

    // Right button: its menu, without selecting; "&Löschen" hides it.
    panel->Objects().Select(nullptr);
    QTest::mousePress(panel, Qt::RightButton, Qt::NoModifier, inside);
    QMenu* menu = panel->Objects().PopupMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(panel->Objects().Selected(), nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{"Legende &formatieren", "", "&Löschen"}));
    menu->actions().back()->trigger();
    menu->close();
    EXPECT_FALSE(legend->GetVisible());
    EXPECT_FALSE(window->findChild<QToolButton*>(QStringLiteral("spbLegend"))->isChecked());
    window->findChild<QToolButton*>(QStringLiteral("spbLegend"))->click();
    EXPECT_TRUE(legend->GetVisible());
}

TEST(ChartObjects, FormattingAShapeTakesTheDialogsAnswers)
{
    auto window = Fed();
    TChartPanel* panel = window->Panel();
    TShape* shape = Draw(*window, 3, QPoint(60, 40), QPoint(200, 120));
    panel->Objects().Select(shape);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TfrmShape*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->findChild<QRadioButton*>(QStringLiteral("rboNoBack"))->click();
        dialog->findChild<QRadioButton*>(QStringLiteral("rboNoFrame"))->click();
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("mmoText"))->setPlainText(QStringLiteral("Hinweis\nzwei"));
        dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    window->findChild<QAction*>(QStringLiteral("meiFormat"))->trigger();
    EXPECT_EQ(shape->GetBrushStyle(), Qt::NoBrush);
    EXPECT_EQ(shape->GetPenStyle(), Qt::NoPen);
    EXPECT_EQ(shape->Lines(), (QStringList{"Hinweis", "zwei"}));
    EXPECT_EQ(panel->Objects().Selected(), shape);

    // Cancel keeps what the shape had.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TfrmShape*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->findChild<QRadioButton*>(QStringLiteral("rboUserBack"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    EXPECT_FALSE(shape->Format());
    EXPECT_EQ(shape->GetBrushStyle(), Qt::NoBrush);
}

namespace {

void RightDrag(QWidget* widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, from);
    QTest::mouseMove(widget, (from + to) / 2);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, to);
}

bool HasColor(const QImage& image, int x, int fromY, int toY, const QColor& color)
{
    for (int y = std::max(0, fromY); y <= std::min(image.height() - 1, toY); ++y) {
        const QRgb p = image.pixel(x, y);
        if (std::abs(qRed(p) - color.red()) < 40 && std::abs(qGreen(p) - color.green()) < 40
            && std::abs(qBlue(p) - color.blue()) < 40)
            return true;
    }
    return false;
}

} // namespace

TEST(ChartView, ADragOutsideTheObjectsZoomsIntoItsRectangleAndOneBackShowsAll)
{
    auto window = Fed(); // bars of 10, 20 and 30
    TChartPanel* panel = window->Panel();
    TChart& chart = panel->Chart();
    chart.SetView3D(false);
    window->ChartImage();
    const QPoint from(int(chart.XPixel(0.6)), int(chart.YPixel(25)));
    const QPoint to(int(chart.XPixel(1.4)), int(chart.YPixel(5)));

    // A short twitch is a click: the view stays.
    Drag(panel, from, from + QPoint(6, 6));
    EXPECT_FALSE(chart.Zoomed());

    Drag(panel, from, to);
    ASSERT_TRUE(chart.Zoomed());
    const QImage image = window->ChartImage();
    const double pointPerPixel = 3.0 / chart.PlotRect().width();
    const double valuePerPixel = 30.0 / chart.PlotRect().height() * 2;
    EXPECT_NEAR(chart.ViewLeft(), 0.6, 3 * pointPerPixel);
    EXPECT_NEAR(chart.ViewRight(), 1.4, 3 * pointPerPixel);
    EXPECT_NEAR(chart.AxisMinimum(), 5, 3 * valuePerPixel);
    EXPECT_NEAR(chart.AxisMaximum(), 25, 3 * valuePerPixel);
    // The middle bar now ends at 20 of the zoomed axis; the first bar lies
    // left of the view and is not drawn over the axis.
    const QRect plot = chart.PlotRect();
    const QColor red = chart.Series(0).color;
    EXPECT_FALSE(HasColor(image, int(chart.XPixel(1)), plot.top(), int(chart.YPixel(20)) - 3, red));
    EXPECT_TRUE(HasColor(image, int(chart.XPixel(1)), int(chart.YPixel(20)) + 2, plot.bottom() - 2, red));
    EXPECT_FALSE(HasColor(image, plot.left() + 2, plot.top(), plot.bottom(), red));
    EXPECT_FALSE(HasColor(image, plot.left() - 30, 0, image.height() - 1, red));

    // A drag to the upper left shows the whole chart again.
    Drag(panel, to, from);
    EXPECT_FALSE(chart.Zoomed());
    window->ChartImage();
    EXPECT_EQ(chart.AxisMinimum(), 0);
    EXPECT_GE(chart.AxisMaximum(), 30);
    EXPECT_DOUBLE_EQ(chart.ViewLeft(), -0.5);

    // A drag that an object takes moves the object, not the view.
    TShape* shape = Draw(*window, 1, QPoint(100, 100), QPoint(200, 160));
    Drag(panel, QPoint(150, 130), QPoint(190, 170));
    EXPECT_EQ(shape->GetBounds(), Corners(140, 140, 240, 200));
    EXPECT_FALSE(chart.Zoomed());
}

TEST(ChartView, ADragWithTheRightButtonScrollsTheChart)
{
    auto window = Fed();
    TChartPanel* panel = window->Panel();
    TChart& chart = panel->Chart();
    window->ChartImage();
    const double slot = chart.PlotRect().width() / 3.0;
    const double valuePerPixel = (chart.AxisMaximum() - chart.AxisMinimum()) / chart.PlotRect().height();
    const double bottom = chart.AxisMinimum();
    const QPoint from = chart.PlotRect().center();

    // The data follows the mouse: to the right and down by one slot and 40
    // pixels shows the points one slot further left and higher values.
    RightDrag(panel, from, from + QPoint(int(std::lround(slot)), 40));
    window->ChartImage();
    EXPECT_TRUE(chart.Zoomed());
    EXPECT_NEAR(chart.ViewLeft(), -1.5, 0.02);
    EXPECT_NEAR(chart.AxisMinimum(), bottom + 40 * valuePerPixel, valuePerPixel);

    // The view stays through a resize; a drag back to the upper left ends it.
    panel->resize(600, 400);
    window->ChartImage();
    EXPECT_NEAR(chart.ViewLeft(), -1.5, 0.02);
    Drag(panel, from, from - QPoint(40, 40));
    EXPECT_FALSE(chart.Zoomed());
}

TEST(ChartObjects, AFormatToolBarFollowsTheSelectedObject)
{
    auto window = Fed();
    TGraficObjects& objects = window->Panel()->Objects();
    EXPECT_EQ(objects.FormatToolBar(), nullptr);
    QToolBar bar;
    QAction* actions[6];
    for (int i = 0; i < 6; ++i) {
        actions[i] = bar.addAction(QString::number(10 + i));
        actions[i]->setCheckable(true);
        actions[i]->setData(10 + i);
    }
    objects.SetFormatToolBar(&bar);
    auto checked = [&] {
        QString marks;
        for (QAction* action : actions)
            marks += !action->isEnabled() ? QLatin1Char('-') : action->isChecked() ? QLatin1Char('x') : QLatin1Char('.');
        return marks;
    };

    TShape* text = Draw(*window, 1, QPoint(100, 100), QPoint(200, 160));
    QFont font;
    font.setBold(true);
    font.setUnderline(true);
    text->SetFont(&font);
    text->SetAlignment(1);
    TShape* line = Draw(*window, 0, QPoint(60, 60), QPoint(90, 90));
    line->SetFont(&font);
    // bold, italic, underline; left, right, centred
    objects.Select(text);
    EXPECT_EQ(checked(), QStringLiteral("x.x.x."));
    objects.Select(line);
    EXPECT_EQ(checked(), QStringLiteral("x.x---"));
    objects.Select(objects.FindKind(TGraficObject::kTitle));
    EXPECT_EQ(checked().mid(3), QStringLiteral("..x"));
    objects.Select(nullptr);
    EXPECT_EQ(checked(), QStringLiteral("...---"));
}
