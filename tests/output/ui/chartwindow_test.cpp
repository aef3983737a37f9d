// The chart window: its feeding protocol, the chart-type switch, the window
// list, saving and copying, and the chart command of the table windows.

#include "calc/chartfeed.h"
#include "calc/kumufeld.h"
#include "calc/ui/kumugrid.h"
#include "calc/ui/tableform.h"
#include "output/ui/chartdialogs.h"
#include "output/ui/chartwindow.h"
#include "output/ui/printpreviewform.h"
#include "output/ui/reportrender.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace output;

namespace {

// The window holds one chart and no series yet, so a test must feed it before looking at any
// series. With no list given, the unique_ptr is the sole owner. Tests of the list create their
// windows with plain new instead, because closing through the list destroys them.
std::unique_ptr<TfrmMultiGrafik> Window(TGraficList* list = nullptr)
{
    auto window = std::make_unique<TfrmMultiGrafik>(list);
    window->SetChartCount(1);
    return window;
}

// Looks the button up by object name and gives null when no child has it. The callers dereference
// the result at once, so renaming a button in the window crashes these tests rather than failing a
// check.
QToolButton* Button(QWidget& window, const char* name)
{
    return window.findChild<QToolButton*>(QString::fromLatin1(name));
}

// Fraction of the pixels of `drawn` that are no blend of the colours around
// the same place in `shown`: edges smoothed by a renderer count as the same,
// anything missing, moved or of another colour does not.
double Difference(const QImage& drawn, const QImage& shown, int tolerance = 24)
{
    // Pictures of different size count as wholly different: 1 fails every upper limit used in this
    // file. The early return also keeps the pixel loops within both images.
    if (drawn.size() != shown.size())
        return 1;
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb p = drawn.pixel(x, y);
            // The range starts inverted, so the first neighbour read sets both ends of it.
            int low[3] = {255, 255, 255};
            int high[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // At the border the neighbourhood shrinks to what exists. The middle pixel is
                    // inside in any case, since the sizes are equal, so the range is never left
                    // inverted.
                    if (!shown.rect().contains(x + dx, y + dy))
                        continue;
                    const QRgb q = shown.pixel(x + dx, y + dy);
                    const int channels[3] = {qRed(q), qGreen(q), qBlue(q)};
                    for (int c = 0; c < 3; ++c) {
                        low[c] = std::min(low[c], channels[c]);
                        high[c] = std::max(high[c], channels[c]);
                    }
                }
            const int mine[3] = {qRed(p), qGreen(p), qBlue(p)};
            // A channel passes within the neighbours' range widened by the tolerance. Where all
            // neighbours have red 200, values from 176 to 224 pass; beside a black and white edge
            // the range is 0 to 255 and anything passes. The range comes from `shown` alone, so
            // swapping the two images can change the result.
            for (int c = 0; c < 3; ++c)
                if (mine[c] < low[c] - tolerance || mine[c] > high[c] + tolerance) {
                    ++differing;
                    // One channel out of range is enough; leaving here counts the pixel once even
                    // if all three are off.
                    break;
                }
        }
    return double(differing) / (drawn.width() * drawn.height());
}

// A metafile as the print preview draws it, at one pixel per logical unit.
QImage ReadBackMetafile(const QByteArray& emf, QSize size)
{
    // The metafile takes the real preview path: a report with this one picture is laid out and its
    // first page rendered at 96 dpi, then the picture is cut out of the page. This ties the result
    // to the default page settings, as the cut assumes where the picture starts.
    TPrintPreview report;
    report.SetPageSettings(DefaultPageSettings());
    report.AddPicture(KindGrafic, emf, QStringLiteral(".EMF"));
    TReportRenderer renderer(report);
    const auto pages = renderer.Layout();
    // Without a page the null image has another size than the picture it is compared with, so
    // Difference gives 1 and the check fails.
    if (pages.empty())
        return QImage();
    const QImage page = RenderPageImage(pages[0], renderer.PaperMm(), 96);
    // The cut starts 20 mm from the left and top edges: 20 * 96 / 25.4 is 75.6, rounded to pixel
    // 76. Other default margins would shift the cut and make matching pictures differ.
    const QPoint origin(qRound(20 * 96 / 25.4), qRound(20 * 96 / 25.4));
    return page.copy(QRect(origin, size)).convertToFormat(QImage::Format_RGB32);
}

// The drawing is stretched over the whole image, so its own declared size does not matter to the
// comparison. An SVG that cannot be parsed leaves the image white, which then shows up as a
// difference.
QImage FromSvg(const QByteArray& svg, QSize size)
{
    QSvgRenderer renderer(svg);
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined contents, so places the drawing does not paint need a known
    // background.
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

} // namespace

// The feeding calls count charts, series and points from 1, while chart.Series() counts from 0. In
// SetPointValue the value comes before the point: (1, 1, 7, 3) puts 7 on point 3 of series 1,
// which is values[2].
TEST(ChartWindow, FeedingCallsOutsideTheDeclaredCountsDoNothing)
{
    auto window = Window();
    TChart& chart = window->Panel()->Chart();
    // A value before any point count is refused.
    window->SetSeriesCount(1, 2);
    window->SetPointValue(1, 1, 5, 1);
    EXPECT_TRUE(chart.Series(0).values.empty());

    // The point count belongs to the chart: 5 points for series 1, then 3
    // for series 2, and points 4 and 5 of series 1 take nothing more.
    window->SetPointCount(1, 1, 5);
    window->SetPointCount(1, 2, 3);
    EXPECT_EQ(window->PointCountOf(1), 3);
    window->SetPointValue(1, 1, 7, 3);
    window->SetPointValue(1, 1, 9, 4);
    window->SetPointLabel(1, 5, QStringLiteral("Mai"));
    // The first count gave series 1 five zeros, and the later count of 3 did not shorten it. The 9
    // for point 4 and the label for point 5 are refused although the series has room for them,
    // because the limit is the chart's latest count.
    EXPECT_EQ(chart.Series(0).values, (std::vector<double>{0, 0, 7, 0, 0}));
    EXPECT_EQ(chart.Series(0).labels[4], QString());

    struct Call {
        const char* name;
        std::function<void()> call;
    };
    const Call ignored[] = {
        {"chart 0", [&] { window->SetPointValue(0, 1, 1, 1); }},
        {"chart 2", [&] { window->SetPointValue(2, 1, 1, 1); }},
        {"series 0", [&] { window->SetPointValue(1, 0, 1, 1); }},
        {"series 3", [&] { window->SetPointValue(1, 3, 1, 1); }},
        {"point 0", [&] { window->SetPointValue(1, 1, 1, 0); }},
        {"title of series 3", [&] { window->SetSeriesTitle(1, 3, QStringLiteral("x")); }},
        {"label of point 0", [&] { window->SetPointLabel(1, 0, QStringLiteral("x")); }},
        {"series count of chart 2", [&] { window->SetSeriesCount(2, 4); }},
        {"point count of series 3", [&] { window->SetPointCount(1, 3, 4); }},
    };
    // The whole state is checked after each call, so a call that wrote to a wrong place is
    // reported under its own name instead of surfacing in a later one.
    for (const Call& c : ignored) {
        SCOPED_TRACE(c.name);
        c.call();
        EXPECT_EQ(chart.SeriesCount(), 2);
        EXPECT_EQ(chart.Series(0).values, (std::vector<double>{0, 0, 7, 0, 0}));
        EXPECT_EQ(chart.Series(1).values, (std::vector<double>{0, 0, 0}));
        EXPECT_EQ(chart.Series(1).title, QStringLiteral("Serie 1.2"));
    }

    // A second series count adds to the first; the count is the second's.
    window->SetSeriesCount(1, 1);
    EXPECT_EQ(chart.SeriesCount(), 3);
    EXPECT_EQ(window->SeriesCountOf(1), 1);
    EXPECT_EQ(chart.Series(2).title, QStringLiteral("Serie 1.1"));
}

// The type goes to bars, to a line and back to bars, so a setting has to survive both directions
// to count as kept. Bar width is changed on series 1 and pointer size on series 0, each before a
// switch away from the kind in force.
TEST(ChartWindow, SwitchingTheTypeKeepsValuesColoursAndTitlesButNotBarOrPointerSettings)
{
    auto window = Window();
    window->Feed(calc::TChartFeed{{{QStringLiteral("Umsatz"), {1, 2}}, {QStringLiteral("Kosten"), {3, 4}}},
                                  {QStringLiteral("2024"), QStringLiteral("2025")}});
    TChart& chart = window->Panel()->Chart();
    chart.Series(1).color = Qt::darkCyan;
    chart.Series(1).barWidthPercent = 30;
    chart.Series(1).active = false;
    window->SetChartType(TfrmMultiGrafik::kBarsStacked);
    window->SetChartType(TfrmMultiGrafik::kLinePoints);
    EXPECT_EQ(chart.Series(0).kind, TSeriesKind::Line);
    EXPECT_TRUE(chart.Series(0).pointer.visible);
    chart.Series(0).pointer.horizSize = 9;
    window->SetChartType(TfrmMultiGrafik::kBarsStacked);

    ASSERT_EQ(chart.SeriesCount(), 2);
    const TChartSeries& s = chart.Series(1);
    EXPECT_EQ(s.kind, TSeriesKind::Bar);
    EXPECT_EQ(s.multiBar, TMultiBar::Stacked);
    EXPECT_EQ(s.values, (std::vector<double>{3, 4}));
    EXPECT_EQ(s.labels, (QStringList{"2024", "2025"}));
    EXPECT_EQ(s.color, QColor(Qt::darkCyan));
    EXPECT_EQ(s.title, QStringLiteral("Kosten"));
    EXPECT_FALSE(s.active);
    // The width of 30 and, below, the pointer size of 9 are gone: both are back at the values a
    // newly switched series starts with.
    EXPECT_EQ(s.barWidthPercent, 70);
    EXPECT_EQ(chart.Series(0).pointer.horizSize, 4);
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("meiType6"))->isChecked());

    // The type picker: a click on "Treppen" makes stairs; a click beside it
    // changes nothing.
    QTimer::singleShot(0, [] {
        QWidget* picker = QApplication::activePopupWidget();
        ASSERT_TRUE(picker);
        auto* stairs = picker->findChild<QToolButton*>(QStringLiteral("btnSelect3"));
        ASSERT_TRUE(stairs);
        EXPECT_EQ(stairs->toolTip(), QStringLiteral("Treppen"));
        stairs->click();
    });
    Button(*window, "spbArt")->click();
    EXPECT_TRUE(chart.Series(0).stairs);
    EXPECT_FALSE(Button(*window, "spbArt")->isChecked());
    // Closing the popup stands in for the click beside it: the picker ends without a choice and
    // the stairs picked before remain.
    QTimer::singleShot(0, [] { QApplication::activePopupWidget()->close(); });
    Button(*window, "spbArt")->click();
    EXPECT_TRUE(chart.Series(0).stairs);
}

// Chart, tool button and menu item show the same state, so the test changes it from one side and
// checks the others.
TEST(ChartWindow, ButtonsFollowTheChart)
{
    auto window = Window();
    window->Feed(calc::TChartFeed{{{QStringLiteral("Umsatz"), {1, 2}}}, {}});
    QToolButton* threeD = Button(*window, "spb3D");
    QToolButton* legend = Button(*window, "spbLegend");
    EXPECT_TRUE(threeD->isChecked());
    EXPECT_TRUE(legend->isChecked());
    EXPECT_FALSE(Button(*window, "spbHorzGrid")->isChecked());
    EXPECT_TRUE(Button(*window, "spbPreview")->isEnabled());

    threeD->click();
    EXPECT_FALSE(window->Panel()->Chart().View3D());
    EXPECT_FALSE(threeD->isChecked());
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("mei3D"))->isChecked());
    Button(*window, "spbHorzGrid")->click();
    EXPECT_TRUE(window->Panel()->Chart().LeftAxis().gridVisible);
    Button(*window, "spbVertGrid")->click();
    EXPECT_TRUE(window->Panel()->Chart().BottomAxis().gridVisible);

    // Delete with the legend selected hides it and pops its button up; the
    // button shows it again.
    TGraficObjects& objects = window->Panel()->Objects();
    objects.Select(objects.FindKind(TGraficObject::kLegend));
    // The key goes to the window, not to the panel. The legend object stays in the object list and
    // is merely hidden, which is what lets the button bring it back.
    QTest::keyClick(window.get(), Qt::Key_Delete);
    EXPECT_FALSE(window->Panel()->Chart().Legend().visible);
    EXPECT_FALSE(legend->isChecked());
    EXPECT_TRUE(objects.HasKind(TGraficObject::kLegend));
    legend->click();
    EXPECT_TRUE(window->Panel()->Chart().Legend().visible);
    EXPECT_TRUE(legend->isChecked());
}

TEST(ChartWindow, TheListForgetsClosedWindowsAndClosesTheRest)
{
    TGraficList list;
    list.CloseAll(); // empty: nothing happens
    // A QPointer turns null when its window is destroyed, so the later checks tell a deleted
    // window from one that was only hidden or taken off the list.
    QPointer<TfrmMultiGrafik> first = new TfrmMultiGrafik(&list);
    QPointer<TfrmMultiGrafik> second = new TfrmMultiGrafik(&list);
    QPointer<TfrmMultiGrafik> third = new TfrmMultiGrafik(&list);
    ASSERT_EQ(list.Count(), 3);

    // Closed by its close box: out of the list, gone.
    second->show();
    second->close();
    // Closing only posts the deletion, and no event loop runs here to carry it out, so the posted
    // event is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Window(0), first.data());
    EXPECT_EQ(list.Window(1), third.data());

    list.Remove(7, true); // outside: ignored
    EXPECT_EQ(list.Count(), 2);
    // No events are delivered after this call, yet both pointers must be null: CloseAll has to
    // destroy the windows before it returns.
    list.CloseAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(first);
    EXPECT_FALSE(third);

    // Windows in an area go with their frames; destroying the list closes
    // what it still holds.
    QMdiArea area;
    QPointer<TfrmMultiGrafik> inArea;
    {
        // The list lives in a block of its own so that its destructor runs while the area still
        // exists. The window and the frame around it must both be gone afterwards.
        TGraficList scoped;
        inArea = new TfrmMultiGrafik(&scoped);
        calc::PlaceWindow(inArea, &area);
        EXPECT_EQ(area.subWindowList().size(), 1);
    }
    EXPECT_FALSE(inArea);
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

TEST(ChartWindow, SavedPicturesReadBackToTheChart)
{
    platform::ScriptedUiGuard ui;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder whose name looks like a picture's must not decide the type.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("bilder.bmp")));
    auto window = Window();
    window->Feed(calc::TChartFeed{{{QStringLiteral("Umsatz"), {10, 30, 20}}, {QStringLiteral("Kosten"), {5, 25, 15}}},
                                  {QStringLiteral("2024"), QStringLiteral("2025"), QStringLiteral("2026")}});
    window->Panel()->resize(480, 320);
    // This picture is the reference for all formats, so the chart and the panel size must not
    // change during the loop.
    const QImage shown = window->ChartImage();

    struct Case {
        QString given;
        QString written;
    };
    // The last two cases settle the extension: an unknown one is replaced by .emf, and a missing
    // one is added even though the folder's name contains a dot.
    const Case cases[] = {
        {QStringLiteral("grafik.bmp"), QStringLiteral("grafik.bmp")},
        {QStringLiteral("grafik.png"), QStringLiteral("grafik.png")},
        {QStringLiteral("grafik.svg"), QStringLiteral("grafik.svg")},
        {QStringLiteral("grafik.emf"), QStringLiteral("grafik.emf")},
        {QStringLiteral("bericht.txt"), QStringLiteral("bericht.emf")},
        {QStringLiteral("bilder.bmp/grafik"), QStringLiteral("bilder.bmp/grafik.emf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        // Each entry answers one file dialog, so it must be queued before the save command is
        // triggered.
        ui->fileNames.push_back(dir.filePath(c.given));
        window->findChild<QAction*>(QStringLiteral("meiSave"))->trigger();
        const QString path = dir.filePath(c.written);
        ASSERT_TRUE(QFileInfo::exists(path));
        if (c.written.endsWith(QLatin1String(".emf"))) {
            // Read back as the print preview reads metafiles.
            const TPictureData read = ReadPictureFile(path);
            ASSERT_EQ(read.extension, QStringLiteral(".EMF"));
            // The limit of 2 percent allows 3072 of the 480 * 320 = 153600 pixels to differ; the
            // SVG below gets half of that.
            EXPECT_LT(Difference(ReadBackMetafile(read.bytes, shown.size()), shown), 0.02);
        } else if (c.written.endsWith(QLatin1String(".svg"))) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The vector drawing shows the same picture (edges may differ).
            EXPECT_LT(Difference(FromSvg(file.readAll(), shown.size()), shown), 0.01);
        } else {
            // Bitmaps keep each pixel, so here equality is required. The format is converted first
            // because a loaded file may come in another pixel format, and images of different
            // formats do not compare equal.
            EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), shown);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("bericht.txt"))));

    // A cancelled dialog writes nothing; a file that cannot be written says so.
    const int files = QDir(dir.path()).entryList(QDir::Files).size();
    // An empty optional is the cancelled dialog.
    ui->fileNames.push_back(std::nullopt);
    window->findChild<QAction*>(QStringLiteral("meiSave"))->trigger();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), files);
    // The folder "fehlt" was never created, so opening the file fails. SaveTo is called directly
    // to let the exception reach the test.
    EXPECT_THROW(window->SaveTo(dir.filePath(QStringLiteral("fehlt/grafik.bmp"))), platform::EInOutError);
}

TEST(ChartWindow, CopiesPutABitmapAndADrawingOnTheClipboard)
{
    auto window = Window();
    window->Feed(calc::TChartFeed{{{QStringLiteral("Umsatz"), {10, 30}}}, {}});
    window->Panel()->resize(300, 200);
    window->findChild<QAction*>(QStringLiteral("meiBMP"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), window->ChartImage());
    window->findChild<QAction*>(QStringLiteral("meiWMF"))->trigger();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    const QByteArray svg = data->data(QStringLiteral("image/svg+xml"));
    EXPECT_TRUE(svg.contains("<svg"));
    EXPECT_LT(Difference(FromSvg(svg, QSize(300, 200)), window->ChartImage()), 0.01);
    // The comparison sees another picture: the same chart flat.
    const QImage threeD = window->ChartImage();
    window->Toggle3D();
    EXPECT_GT(Difference(FromSvg(window->ChartSvg(), QSize(300, 200)), threeD), 0.01);
}

TEST(ChartWindow, TheChartGoesIntoThePrintPreviewAsADrawingAndPrints)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("grafik.pdf"));
    auto window = Window();
    window->Feed(calc::TChartFeed{{{QStringLiteral("Umsatzerlöse"), {10, 30}}}, {QStringLiteral("2024"), QStringLiteral("2025")}});
    window->Panel()->resize(400, 260);
    bool seen = false;
    // The preview holds the click until it is closed, so all work on it is queued beforehand and
    // runs while it is open. Capturing by reference is sound because the click returns only after
    // the lambda has closed the preview.
    QTimer::singleShot(0, [&] {
        TfrmPrintPreview* preview = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TfrmPrintPreview*>(widget); p && p->isVisible())
                preview = p;
        ASSERT_TRUE(preview);
        TPrintPreview& report = preview->Report();
        TPreviewObject* chart = nullptr;
        for (int i = 0; i < report.ObjectCount(); ++i)
            if (report.GetObject(i)->Kind() == KindGrafic)
                chart = report.GetObject(i);
        ASSERT_TRUE(chart);
        // A vector drawing: the chart recorded as a metafile.
        EXPECT_EQ(static_cast<TImagePreview*>(chart)->extension, QStringLiteral(".EMF"));
        EXPECT_LT(Difference(ReadBackMetafile(static_cast<TImagePreview*>(chart)->picture, QSize(400, 260)),
                             window->ChartImage()),
                  0.02);
        EXPECT_TRUE(PrintToPdf(report, pdf));
        // Set after the last ASSERT of the lambda, since a failed one would only leave the lambda.
        // The test checks the flag before it looks for the PDF.
        seen = true;
        preview->close();
    });
    Button(*window, "spbPreview")->click();
    ASSERT_TRUE(seen);
    // The printed page shows the chart's bars.
    QProcess raster;
    // This needs the pdftoppm program on the path; without it the wait below fails. The
    // -singlefile option keeps a page number out of the name, so the result is exactly seite.png.
    raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("30"),
                                              QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("seite"))});
    ASSERT_TRUE(raster.waitForFinished(10000));
    const QImage page(dir.filePath(QStringLiteral("seite.png")));
    ASSERT_FALSE(page.isNull());
    // Only pixels of exactly the series colour count, so smoothed edges are left out. At 30 dpi a
    // chart 400 pixels wide at 96 dpi is about 125 pixels wide, which leaves plenty of room above
    // the limit of 100 pixels.
    const QColor bar = window->Panel()->Chart().Series(0).color;
    int barPixels = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (QColor(page.pixel(x, y)) == bar)
                ++barPixels;
    EXPECT_GT(barPixels, 100);
}

// A chart opens in the main window's area at its own size, with room for
// the chart, and inside a small area it keeps to the area.
TEST(ChartWindow, AChartOpensInTheAreaAtItsOwnSize)
{
    platform::ScriptedUiGuard ui;
    TGraficList list;
    QMdiArea area;
    // Registration ties the chart window kind to this area and list; ShowWindow below then creates
    // the window from the feed and enters it in the list.
    RegisterChartWindows(ui.ui(), &area, &list);
    calc::TChartFeed feed{{{QStringLiteral("Umsatz"), {10, 30}}}, {QStringLiteral("2024"), QStringLiteral("2025")}};
    for (const QSize room : {QSize(1000, 700), QSize(420, 300)}) {
        SCOPED_TRACE(room.width());
        area.resize(room);
        area.show();
        platform::Ui().ShowWindow(QString::fromLatin1(calc::kChartWindowKind), feed);
        ASSERT_EQ(list.Count(), 1);
        TfrmMultiGrafik* window = list.Window(0);
        auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        ASSERT_TRUE(frame);
        EXPECT_TRUE(area.viewport()->rect().contains(frame->geometry()));
        // The minimum sizes hold only for the large area; 420 by 300 cannot take a window of 586
        // by 375. Lying wholly inside the viewport is required of both.
        if (room.width() > 600) {
            EXPECT_GE(window->width(), 586);
            EXPECT_GE(window->height(), 375);
            EXPECT_GT(window->Panel()->height(), 250);
        }
        // Each pass expects exactly one window, so this one has to go before the next.
        list.CloseAll();
    }
}

// Rows become series and columns become points. Row 2 gets no values and is left out, so three
// rows give two series and the chart's second series is row 3 with 80 and 90.
TEST(ChartWindow, TheTableWindowsChartCommandOpensAChartOfItsRows)
{
    platform::ScriptedUiGuard ui;
    TGraficList list;
    RegisterChartWindows(ui.ui(), nullptr, &list);

    auto table = std::make_unique<calc::TKumuFeld>();
    table->AddColumn(0, QStringLiteral("2024"), false);
    table->AddColumn(0, QStringLiteral("2025"), false);
    table->AddRow(0, QStringLiteral("Umsatz"));
    table->AddRow(0, QStringLiteral("leer"));
    table->AddRow(0, QStringLiteral("Kosten"));
    table->SetValue(1, 1, 100);
    table->SetValue(1, 2, 120);
    table->SetValue(3, 1, 80);
    table->SetValue(3, 2, 90);
    auto* form = new calc::TTableForm(calc::kFreeTableNumber, nullptr, calc::TPeriodFrame{});
    // The form takes the table over, and `table` is empty from here on. The form itself is created
    // with plain new and deleted at the end of the test.
    form->GiveTable(std::move(table));
    QAction* command = form->findChild<QAction*>(QStringLiteral("meiGrafic"));
    ASSERT_TRUE(command);
    ASSERT_TRUE(command->isEnabled());
    // The popup's entry is found by position, so an item inserted before it would make this line
    // check another command.
    EXPECT_TRUE(form->PreparePopup()->actions()[4]->isEnabled());

    command->trigger();
    ASSERT_EQ(list.Count(), 1);
    TfrmMultiGrafik* chart = list.Window(0);
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("Grafik"));
    const TChart& c = chart->Panel()->Chart();
    ASSERT_EQ(c.SeriesCount(), 2);
    EXPECT_EQ(c.Series(0).title, QStringLiteral("Umsatz"));
    EXPECT_EQ(c.Series(1).values, (std::vector<double>{80, 90}));
    EXPECT_EQ(c.Series(1).labels, (QStringList{"2024", "2025"}));
    EXPECT_TRUE(ui->messages.empty());

    // Only marked rows; none left gives no window.
    form->Grid()->SetMarked(2, true);
    command->trigger();
    EXPECT_EQ(list.Count(), 1);

    // A feed cut to 255 rows or points says so.
    calc::TChartFeed cut{{{QStringLiteral("Umsatz"), {1}}}, {QStringLiteral("2024")}, true};
    ASSERT_TRUE(ui->ShowWindow(QString::fromLatin1(calc::kChartWindowKind), cut));
    EXPECT_EQ(ui->MessageTexts(), QStringList{calc::ChartTruncatedText()});
    EXPECT_EQ(list.Count(), 2);

    list.CloseAll();
    delete form;
}
