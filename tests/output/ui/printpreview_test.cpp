// A result table printed across several pages, checked in the PDF with a
// text extractor; page setup reflowing the pages; a report file previewing
// the same pages as the report it was saved from; the preview window and the
// spooler driven through their controls.

#include "calc/kumufeld.h"
#include "calc/kumugridstate.h"
#include "calc/ui/kumugrid.h"
#include "calc/chartfeed.h"
#include "output/spooler.h"
#include "output/ui/chartpanel.h"
#include "output/ui/chartwindow.h"
#include "output/ui/pagesetupdlg.h"
#include "output/ui/reportemf.h"
#include "output/ui/reportwmf.h"
#include "output/ui/printpreviewform.h"
#include "output/ui/reportrender.h"
#include "output/ui/spoolerform.h"
#include "platform/scriptedui.h"
#include "support/testsupport.h"

#include <QAction>
#include <QBuffer>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPainter>
#include <QPicture>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <uemf.h>
#include <uwmf.h>

#include <QSvgRenderer>

#include <gtest/gtest.h>

using namespace output;

namespace {

// These sizes spread the table over at least four pages, which the first print test demands. That
// test also looks for the last column and row by these constants, so smaller values can make it
// fail.
constexpr int kColumns = 24;
constexpr int kRows = 90;

// A calculated result table: months over many columns, rows with totals
// and negative values, as the table windows print it.
std::vector<calc::TPrintRow> ResultCells()
{
    auto table = std::make_unique<calc::TKumuFeld>();
    for (int c = 1; c <= kColumns; ++c)
        table->AddColumn(0, QStringLiteral("Monat %1").arg(c), true);
    for (int r = 1; r <= kRows; ++r)
        table->AddRow(0, QStringLiteral("Konto %1").arg(r));
    // Each value carries its own position: row 1, column 1 holds 1001, row 90, column 24 holds
    // 90024, and each seventh row is negative, so row 7, column 1 holds -7001. The print test
    // searches for exactly these figures.
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c)
            table->SetValue(r, c, (r % 7 == 0 ? -1 : 1) * (r * 1000.0 + c));
    // The last row is marked as a total but is still expected to print the value set above,
    // 90.024,00 in column 24.
    table->SetTotalRow(kRows, true);
    calc::TKumuGridState state;
    // The state takes over the table here and the local pointer is empty afterwards, so columns,
    // rows, values and the total mark must be set before this call.
    state.GiveFeld(std::move(table));
    return state.BuildPrintCells(1, kColumns, calc::TTableColors{}, 2);
}

// The report of that table with a header text and page numbers from 5.
void Compose(TPrintPreview& report)
{
    // The table is the first object added to the report, and the tests fetch such a first object
    // with GetObject(3). Adding something before it would make their casts hit the wrong object.
    AddResultTable(report, QStringLiteral("Ergebnisrechnung"), ResultCells(), calc::TTableColors{});
    report.Header().text.text = QStringLiteral("Vertraulich");
    report.Header().text.shown = 1;
    // Starting at 5 makes the printed number differ from the page's position: page 1 prints "Blatt
    // 5", page p prints p + 4. A footer that merely counted pages would be noticed.
    report.Footer().pageNumber.startNumber = 5;
    report.Footer().pageNumber.prefix = QStringLiteral("Blatt");
    report.SetPageSettings(DefaultPageSettings());
}

// Gives the text of a single page: -f and -l carry the same number, -layout keeps the columns side
// by side and "-" sends the text to standard output. If the tool cannot be started the result is
// empty, so the checks for expected words fail.
QString PdfPageText(const QString& pdf, int page)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                                QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Takes the number from pdfinfo's "Pages:" line by cutting off the six characters of the label and
// trimming the blanks. Without such a line, as when the tool does not start, it returns -1, which
// no page count can equal.
int PdfPageCount(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    process.waitForFinished(20000);
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// Lays the report out afresh and draws each page at 40 pixels per inch. The coarse scale is enough
// for comparing two reports, since both sides go through the same drawing at the same scale.
std::vector<QImage> Images(TPrintPreview& report)
{
    TReportRenderer renderer(report);
    std::vector<QImage> images;
    for (const TRenderedPage& page : renderer.Layout())
        images.push_back(RenderPageImage(page, renderer.PaperMm(), 40));
    return images;
}

} // namespace

// The PDF is checked against a second layout of the same report: the page count must agree, and
// then the text of each page is read back on its own.
TEST(PrintPreview, ResultTablePrintsAcrossAndDownWithHeaderFooterAndContinuation)
{
    testsupport::TempFolder folder;
    TPrintPreview report;
    Compose(report);
    const QString pdf = folder.File(QStringLiteral("bericht.pdf"));
    ASSERT_TRUE(PrintToPdf(report, pdf));

    TReportRenderer renderer(report);
    const int pages = int(renderer.Layout().size());
    // The layout's page count bounds the loop below, so the test stops here if the PDF disagrees
    // rather than reading pages that do not exist.
    ASSERT_EQ(PdfPageCount(pdf), pages);
    ASSERT_GE(pages, 4) << "the table needs pages across and down";

    QString all;
    for (int p = 1; p <= pages; ++p) {
        const QString text = PdfPageText(pdf, p);
        all += text;
        EXPECT_TRUE(text.contains(QStringLiteral("Vertraulich"))) << "page " << p;
        EXPECT_TRUE(text.contains(QStringLiteral("Blatt %1").arg(p + 4))) << "page " << p;
        // Pages that continue the table to the right carry no first column of their own, so
        // finding a row title there proves that the titles are printed again.
        EXPECT_TRUE(text.contains(QStringLiteral("Konto "))) << "row titles repeat on page " << p;
        if (p == 1) {
            EXPECT_TRUE(text.contains(QStringLiteral("Ergebnisrechnung")));
            EXPECT_FALSE(text.contains(QStringLiteral("Fortsetzung")));
            // The blank after "Monat 1" keeps "Monat 10" to "Monat 19" from matching. 1.001,00 is
            // the value of row 1, column 1, so the table begins with its first cell on page 1.
            EXPECT_TRUE(text.contains(QStringLiteral("Monat 1 ")) && text.contains(QStringLiteral("1.001,00")));
        } else {
            EXPECT_TRUE(text.contains(QStringLiteral("Fortsetzung Ergebnisrechnung"))) << "page " << p;
        }
    }
    // every column and every row reached the paper, negatives with sign
    EXPECT_TRUE(all.contains(QStringLiteral("Monat %1").arg(kColumns)));
    EXPECT_TRUE(all.contains(QStringLiteral("Konto %1").arg(kRows)));
    // The bottom right cell: 90 * 1000 + 24 is 90024, grouped the German way as 90.024 and
    // followed by the two decimals.
    EXPECT_TRUE(all.contains(QStringLiteral("%1,00").arg(QLocale(QLocale::German).toString(kRows * 1000 + kColumns))));
    EXPECT_TRUE(all.contains(QStringLiteral("-7.001,00")));
}

TEST(PrintPreview, PageSetupChangesMarginsAndOrientationAndThePagesReflow)
{
    TPrintPreview report;
    Compose(report);
    // Laid out before the dialog changes anything, so that its page count can be compared with the
    // landscape one. The size check after it makes sure the report really starts upright.
    TReportRenderer portrait(report);
    const auto portraitPages = portrait.Layout();
    EXPECT_LT(portrait.PaperMm().width(), portrait.PaperMm().height());

    TfrmPageSetup dialog(report.PageSettings());
    QTest::mouseClick(dialog.findChild<QRadioButton*>(QStringLiteral("rbtLandscape")), Qt::LeftButton);
    auto* left = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("edtLeft"));
    // The present value is selected first so that the typed 5 replaces it instead of being
    // inserted among its digits.
    left->selectAll();
    QTest::keyClicks(left, QStringLiteral("5"));
    // exec() runs its own event loop and returns only when the dialog closes, so the click on OK
    // has to be queued beforehand; the timer fires once that loop is running.
    QTimer::singleShot(0, &dialog, [&dialog] {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    // The dialog delivers its result through Settings(), and the report takes it over with this
    // call. The true result and PageFormatChanged both say that something differed from before.
    EXPECT_TRUE(report.SetPageSettings(dialog.Settings()));
    EXPECT_TRUE(report.PageFormatChanged);
    EXPECT_EQ(report.Page().Orientation(), 1);
    EXPECT_DOUBLE_EQ(double(report.Page().LeftMargin()), 5);

    TReportRenderer landscape(report);
    const auto landscapePages = landscape.Layout();
    EXPECT_GT(landscape.PaperMm().width(), landscape.PaperMm().height());
    const auto* table = static_cast<const TTablePreview*>(report.GetObject(3));
    // The 5 is the new left margin and the 20 the right margin, which the dialog left alone. On a
    // sheet 297 mm wide the table would be 272 mm wide.
    EXPECT_NEAR(double(table->width), landscape.PaperMm().width() - 5 - 20, 0.01) << "the table takes the new width";
    EXPECT_NE(landscapePages.size(), portraitPages.size());
    // the first cell now starts 5 mm from the paper's left edge
    qreal leftmost = 1000;
    for (const TDrawItem& item : landscapePages[0].items) {
        if (item.kind == TDrawItem::Fill)
            leftmost = std::min(leftmost, item.rect.left());
    }
    EXPECT_DOUBLE_EQ(leftmost, 5);
}

TEST(PrintPreview, ReportFileLoadedAgainPreviewsTheSamePages)
{
    testsupport::TempFolder folder;
    TPrintPreview report;
    Compose(report);
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer, unlike a file, has no extension to derive it from. The
    // report receives these encoded bytes together with the extension, not the image itself.
    logo.save(&buffer, "BMP");
    report.AddPicture(KindBitmap, bmp, QStringLiteral(".BMP"))->title.text = QStringLiteral("Logo");
    const QString file = folder.File(QStringLiteral("r.ber"));
    report.SaveReport(file);

    TPrintPreview loaded;
    loaded.LoadReport(file);
    // Both reports get the same paper and margins, so a difference between the images can only
    // come from the contents that went through the file.
    loaded.SetPageSettings(report.PageSettings());
    const std::vector<QImage> before = Images(report);
    const std::vector<QImage> after = Images(loaded);
    // Equal counts are required first because the loop uses one index for both lists. The images
    // are then compared pixel by pixel, so even a small shift in a loaded object fails.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(before[i] == after[i]) << "page " << i + 1;
}

TEST(PrintPreview, WindowNavigatesAndZooms)
{
    // While the guard lives, questions and messages go to a script instead of the screen. A test
    // puts the answers into inputs or fileNames before the action that asks, and reads messages
    // after it.
    platform::ScriptedUiGuard ui;
    TPrintPreview report;
    Compose(report);
    TfrmPrintPreview window(report, nullptr);
    window.resize(900, 700);
    window.show();
    auto* status = window.findChild<QLabel*>(QStringLiteral("lblStatus"));
    const int pages = window.PageCount();
    EXPECT_EQ(status->text(), QStringLiteral("    Seite 1 von %1").arg(pages));
    // Actions are looked up by object name and triggered at once. An unknown name gives a null
    // pointer here, so a renamed action must be renamed in these calls too.
    auto trigger = [&window](const char* name) { window.findChild<QAction*>(QLatin1String(name))->trigger(); };
    trigger("tobNext");
    EXPECT_EQ(status->text(), QStringLiteral("    Seite 2 von %1").arg(pages));
    trigger("meiLast");
    EXPECT_EQ(window.CurrentPage(), pages);
    // Going forward on the last page must leave the page where it is, neither passing the end nor
    // wrapping round to page 1.
    trigger("tobNext");
    EXPECT_EQ(window.CurrentPage(), pages);
    trigger("tobFirst");
    EXPECT_EQ(window.CurrentPage(), 1);
    EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("tobSpooler"))->isEnabled()) << "no spooler given";

    auto* zoom = window.findChild<QComboBox*>(QStringLiteral("cboZoom"));
    zoom->lineEdit()->selectAll();
    QTest::keyClicks(zoom->lineEdit(), QStringLiteral("50"));
    // The typed zoom is taken over with Return. The same path is used below with letters, where
    // the box must fall back to the 50 set here.
    QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(window.Zoom(), 50);
    zoom->lineEdit()->selectAll();
    QTest::keyClicks(zoom->lineEdit(), QStringLiteral("abc"));
    QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("50")) << "letters give back the present zoom";
    // The entry is chosen by its position, so inserting an entry above it in the box changes what
    // this call selects.
    window.cboZoomActivated(7); // "Seitenbreite"
    bool number = false;
    // The zoom that fits the page width depends on the window's size, so the box is compared with
    // Zoom() instead of a fixed number. The flag is needed because toInt gives 0 for a word as
    // well.
    EXPECT_EQ(zoom->currentText().toInt(&number), window.Zoom());
    EXPECT_TRUE(number) << "the box shows the zoom number, not the word";
    EXPECT_TRUE(window.findChild<QAction*>(QStringLiteral("tobPageWidth"))->isChecked());

    ui->inputs.push_back(QStringLiteral("75"));
    trigger("meiUserScale");
    EXPECT_EQ(window.Zoom(), 75);
}

// Every item of the window's menus is reached by Alt and a letter: one "&"
// per caption, and no letter twice within one menu.
TEST(PrintPreview, MenuItemsHaveOneAcceleratorEachUniqueInTheirMenu)
{
    platform::ScriptedUiGuard ui;
    TPrintPreview report;
    Compose(report);
    TfrmPrintPreview window(report, nullptr);
    auto* bar = window.findChild<QMenuBar*>(QStringLiteral("menMain"));
    ASSERT_NE(bar, nullptr);
    QStringList menus;
    for (QAction* menuAction : bar->actions()) {
        QMenu* menu = menuAction->menu();
        ASSERT_NE(menu, nullptr);
        menus << menu->title();
        // The set starts empty for each menu, since a letter has to be unique only among the items
        // that are open together.
        QSet<QChar> letters;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator())
                continue;
            const QString text = item->text();
            SCOPED_TRACE(text.toStdString());
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            ASSERT_GE(at, 0) << "no accelerator";
            // An "&" at the very end marks no letter. This check also keeps the access to the next
            // character below within the text.
            ASSERT_LT(at + 1, text.size());
            // A doubled "&&", which Qt shows as a plain ampersand, counts as a second mark too, so
            // a caption containing one would fail here.
            EXPECT_EQ(text.indexOf(QLatin1Char('&'), at + 1), -1) << "more than one accelerator";
            // Upper and lower case are the same key with Alt, so "&Datei" and "&drucken" in one
            // menu would both take the letter d and count as a clash.
            const QChar letter = text.at(at + 1).toLower();
            EXPECT_FALSE(letters.contains(letter)) << "letter taken twice in " << menu->title().toStdString();
            letters.insert(letter);
        }
    }
    EXPECT_EQ(menus, (QStringList{QStringLiteral("&Datei"), QStringLiteral("&Ansicht"), QStringLiteral("&Seite"),
                                  QStringLiteral("&Extras")}));
}

TEST(PrintPreview, SpoolingSavesReportAndJobThatPrintsAndDeletes)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "a printer is installed: printing would open the print dialog";
    platform::ScriptedUiGuard ui;
    testsupport::TempFolder folder;
    TSpooler spooler;
    spooler.SetSpoolDir(folder.Path());
    TPrintPreview report;
    Compose(report);
    TfrmPrintPreview window(report, &spooler);

    // the description dialog is answered through its controls
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TfrmSpoolerInfo*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("edtName")), QStringLiteral("Plan 2027"));
        QTest::keyClicks(dialog->findChild<QPlainTextEdit*>(QStringLiteral("mmoData")), QStringLiteral("an den Beirat"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    window.findChild<QAction*>(QStringLiteral("tobSpooler"))->trigger();
    ASSERT_EQ(spooler.JobCount(), 1);
    EXPECT_TRUE(QFile::exists(folder.File(QStringLiteral("0.ber"))));
    const auto job = spooler.ReadJob(0);
    EXPECT_EQ(job->description, QStringLiteral("Plan 2027"));
    EXPECT_EQ(job->pageCount, window.PageCount());

    // after a restart the job is there and prints (into a PDF: no printer)
    TSpooler restarted;
    restarted.SetSpoolDir(folder.Path());
    TfrmSpooler spoolerWindow(restarted);
    spoolerWindow.Fill();
    ASSERT_EQ(spoolerWindow.EntryCount(), 1);
    // No entry is selected by hand here: filling the list is expected to show the comment of its
    // job already.
    EXPECT_EQ(spoolerWindow.ShownComment(), QStringLiteral("an den Beirat"));
    const QString pdf = folder.File(QStringLiteral("druck.pdf"));
    // With no printer installed, printing asks for a file to write to, and this is the answer. It
    // must be queued before the button is pressed.
    ui->fileNames.push_back(pdf);
    spoolerWindow.btnPrintClick();
    // The printed pages come from the report file in the spool folder, so an equal count shows
    // that saving and loading kept the page division.
    EXPECT_EQ(PdfPageCount(pdf), window.PageCount());
    // Deleting has to clear three places together: the entry in the window, the job in the spooler
    // and the report file in the folder.
    spoolerWindow.btnDeleteClick();
    EXPECT_EQ(spoolerWindow.EntryCount(), 0);
    EXPECT_EQ(restarted.JobCount(), 0);
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("0.ber"))));
}

TEST(PrintPreview, DeletingTheSecondOfThreeJobsKeepsTheCommentsInPlace)
{
    platform::ScriptedUiGuard ui;
    testsupport::TempFolder folder;
    TSpooler spooler;
    spooler.SetSpoolDir(folder.Path());
    // The comments differ so that a slip in position shows: once "zwei" at index 1 is gone, "eins"
    // stays at 0 and "drei" moves from 2 to 1.
    for (const char* comment : {"eins", "zwei", "drei"})
        ASSERT_TRUE(spooler.AddJob(spooler.NextReportName(), 1, QString(), QString::fromLatin1(comment)));
    TfrmSpooler window(spooler);
    window.Fill();
    window.Select(1);
    window.btnDeleteClick();
    ASSERT_EQ(window.EntryCount(), 2);
    window.Select(0);
    EXPECT_EQ(window.ShownComment(), QStringLiteral("eins"));
    window.Select(1);
    EXPECT_EQ(window.ShownComment(), QStringLiteral("drei"));

    // The button is made while two jobs remain, so it starts with the full glyph. Later the window
    // empties the spooler and the test tells the button nothing, so the button has to follow the
    // spooler by itself.
    TPrintSpooler button(spooler);
    EXPECT_EQ(button.property("glyph").toString(), QStringLiteral("SPOOL_FULL"));
    window.btnDelAllClick();
    EXPECT_EQ(window.EntryCount(), 0);
    EXPECT_EQ(button.property("glyph").toString(), QStringLiteral("SPOOL_EMPTY"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Druckerspooler : Keine Objekte"));
    button.click();
    // Exactly one message also means that the deletions before the click left none in the script.
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, QStringLiteral("Es sind keine Druckobjekte im Druckerspooler vorhanden."));
}

TEST(PrintPreview, ResultGridPrintsThroughThePreviewInTheProgramsColours)
{
    platform::ScriptedUiGuard ui;
    calc::TTableColors colours;
    colours.fixed = 0x00FF00;
    // Connects printing from a grid with the preview window. The function supplies the program's
    // colours, and the fixed colour it returns must arrive unchanged in the printed table.
    RegisterPrintPreview(ui.ui(), nullptr, [colours] { return colours; });
    calc::TKumuGrid grid;
    auto table = std::make_unique<calc::TKumuFeld>();
    table->AddColumn(0, QStringLiteral("Jan"), true);
    table->AddRow(0, QStringLiteral("Umsatz"));
    table->SetValue(1, 1, 12.5);
    grid.GiveFeld(std::move(table));

    QString caption;
    std::int32_t fixed = 0;
    int pages = 0;
    // Print() creates the preview itself and holds until it is closed, so the test reaches the
    // window only from this timer. It searches the top-level widgets, copies what it needs into
    // the outer variables and then closes the window so that Print() can return.
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<TfrmPrintPreview*>(widget);
            if (!preview || !preview->isVisible())
                continue;
            const auto* object = static_cast<const TTablePreview*>(preview->Report().GetObject(3));
            caption = object->title.text;
            fixed = object->fixedColor;
            pages = preview->PageCount();
            preview->close();
        }
    });
    EXPECT_TRUE(grid.Print(QStringLiteral("Ergebnis")));
    EXPECT_EQ(caption, QStringLiteral("Ergebnis"));
    EXPECT_EQ(fixed, 0x00FF00);
    EXPECT_EQ(pages, 1);
}

TEST(PrintPreview, ChartPictureIsKeptAsDrawingAndPrinted)
{
    QPicture chart;
    {
        // The painter lives in its own block because the recording is complete only when it ends;
        // the picture is not used before that.
        QPainter painter(&chart);
        painter.fillRect(QRect(0, 0, 200, 100), Qt::red);
    }
    TPrintPreview report;
    report.SetPageSettings(DefaultPageSettings());
    TImagePreview* picture = AddChartPicture(report, chart);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Kind(), KindGrafic);
    EXPECT_EQ(picture->extension, QStringLiteral(".EMF"));
    // The length 4 is given explicitly because the expected bytes contain zeros, and without it
    // the byte array would end at the first of them.
    EXPECT_EQ(picture->picture.left(4), QByteArray("\x01\0\0\0", 4)) << "an EMF header record";
    EXPECT_EQ(AddChartPicture(report, QByteArray("kein svg")), nullptr);

    TReportRenderer renderer(report);
    const auto pages = renderer.Layout();
    ASSERT_EQ(pages.size(), 1u);
    // 200 x 100 pixels at 96 per inch, drawn at the page's top-left margin
    EXPECT_NEAR(double(picture->options.width), 200 * 25.4 / 96, 0.01);
    const QImage image = RenderPageImage(pages[0], renderer.PaperMm(), 96);
    // A point 10 mm right of and 5 mm below the margin corner at 20 mm: 30 mm and 25 mm become
    // pixel 113 and 94 at 96 per inch. The picture is about 52.9 by 26.5 mm, so the point lies
    // well inside.
    const QPoint inside(qRound((20 + 10) * 96 / 25.4), qRound((20 + 5) * 96 / 25.4));
    EXPECT_EQ(image.pixelColor(inside), QColor(Qt::red));
}

// The chart window's picture goes into the report as a metafile; its axis
// texts go in as text in their fonts, which the printer draws in its own
// resolution, not as outlines traced on the screen's pixel grid.
TEST(PrintPreview, AChartsTextsGoIntoTheMetafileAsText)
{
    TfrmMultiGrafik window(nullptr);
    window.Feed(calc::TChartFeed{{{QStringLiteral("Ergebnis"), {-400000, 150000, 300000}}},
                                 {QStringLiteral("7/2026"), QStringLiteral("8/2026"), QStringLiteral("9/2026")}});
    window.Panel()->resize(586, 340);
    QPicture picture;
    {
        QPainter painter(&picture);
        painter.fillRect(window.Panel()->rect(), Qt::white);
        window.Panel()->Render(painter, window.Panel()->rect(), false);
    }
    TPrintPreview report;
    report.SetPageSettings(DefaultPageSettings());
    const TImagePreview* chart = AddChartPicture(report, picture);
    ASSERT_NE(chart, nullptr);
    // Metafile text is stored as UTF-16, two bytes per character, so the search uses the same
    // bytes. The byte array copies them, which matters because the string ends with the lambda.
    auto utf16 = [](const char* text) {
        const QString s = QString::fromLatin1(text);
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    // A label is found only if its characters lie next to each other in the file. Text turned into
    // outlines or written letter by letter would not match.
    for (const char* text : {"-400.000", "300.000", "7/2026", "9/2026", "Ergebnis"})
        EXPECT_TRUE(chart->picture.contains(utf16(text))) << text;
    // The font info names the family really used. The family asked for may not be installed, and
    // then the metafile would carry the name of its substitute.
    const QByteArray family = utf16(QFontInfo(window.Panel()->Chart().LeftAxis().labelsFont).family().toLatin1());
    EXPECT_TRUE(chart->picture.contains(family)) << "the font is named";
}

// A chart wider than the page, as from a maximised chart window, is shrunk
// to the page's width in its own proportions instead of being cut off.
TEST(PrintPreview, AChartWiderThanThePageIsShrunkToIt)
{
    QPicture chart;
    {
        QPainter painter(&chart);
        painter.fillRect(QRect(0, 0, 1200, 400), Qt::red);
    }
    TPrintPreview report;
    report.SetPageSettings(DefaultPageSettings());
    TImagePreview* picture = AddChartPicture(report, chart);
    ASSERT_NE(picture, nullptr);
    TReportRenderer renderer(report);
    const auto pages = renderer.Layout();
    ASSERT_EQ(pages.size(), 1u);
    // The drawing would be 1200 * 25.4 / 96 = 317.5 mm wide. On a sheet 210 mm wide the band is
    // 170 mm, and at three to one the height becomes about 56.7 mm.
    const double band = renderer.PaperMm().width() - 40; // margins of 20 mm
    EXPECT_NEAR(double(picture->options.width), band, 0.01);
    EXPECT_NEAR(double(picture->options.height), band / 3, 0.01);
    const QImage image = RenderPageImage(pages[0], renderer.PaperMm(), 96);
    // Half of the height band / 3 is band / 6, so this row runs through the middle of the picture.
    // One mm inside the right margin must be red and one mm outside it white.
    const int y = qRound((20 + band / 6) * 96 / 25.4);
    EXPECT_EQ(image.pixelColor(qRound((20 + band - 1) * 96 / 25.4), y), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(qRound((20 + band + 1) * 96 / 25.4), y), QColor(Qt::white));
}

TEST(PrintPreview, EnhancedMetafileOfAnotherLibraryDraws)
{
    testsupport::TempFolder folder;
    const QString path = folder.File(QStringLiteral("rot.emf"));
    const QByteArray name = QFile::encodeName(path);
    EMFTRACK* et = nullptr;
    EMFHANDLES* eht = nullptr;
    ASSERT_EQ(emf_start(name.constData(), 4096, 1024, &et), 0);
    ASSERT_EQ(emf_htable_create(32, 32, &eht), 0);
    const U_RECTL bounds = rectl_set(point32_set(0, 0), point32_set(199, 99));
    // The bounds include their last pixel, so 0 to 199 is 200 pixels, which at 96 per inch is
    // 52.92 mm or 5292 hundredths; 100 pixels give 2646.
    const U_RECTL frame = rectl_set(point32_set(0, 0), point32_set(5292, 2646)); // hundredths of a mm
    // U_REC_FREE hands the record over to the library, which frees it after copying, so a record
    // must not be touched again once appended.
    auto append = [et](char* record) { ASSERT_EQ(emf_append(reinterpret_cast<PU_ENHMETARECORD>(record), et, U_REC_FREE), 0); };
    // The device sizes agree with the frame: 508 mm over 1920 pixels is 0.2646 mm per pixel, the
    // same as 25.4 / 96. The header has to be the first record.
    append(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(1920, 1080), sizel_set(508, 286), 0));
    std::uint32_t brush = 0;
    // Creating the brush stores its handle in the variable, so it must come before the selection,
    // and the selection before the rectangle that is to be filled with it.
    append(createbrushindirect_set(&brush, eht, logbrush_set(U_BS_SOLID, colorref3_set(255, 0, 0), U_HS_SOLIDCLR)));
    append(selectobject_set(brush, eht));
    append(U_EMRRECTANGLE_set(bounds));
    append(U_EMREOF_set(0, nullptr, et));
    // Finishing completes the header and writes the file, so the path can be read only after this.
    ASSERT_EQ(emf_finish(et, eht), 0);
    emf_free(&et);
    emf_htable_free(&eht);

    const TPictureData data = ReadPictureFile(path);
    ASSERT_EQ(data.extension, QStringLiteral(".EMF"));
    // A metafile read from a file is of kind KindMetaFile, whereas a chart picture added by the
    // program is of kind KindGrafic, although both carry the extension .EMF.
    EXPECT_EQ(data.kind, KindMetaFile);
    TPrintPreview report;
    report.SetPageSettings(DefaultPageSettings());
    report.AddPicture(data.kind, data.bytes, data.extension);
    TReportRenderer renderer(report);
    const auto pages = renderer.Layout();
    ASSERT_TRUE(report.GetObject(3)->Visible()) << "the metafile was read";
    const QImage image = RenderPageImage(pages[0], renderer.PaperMm(), 96);
    const TImagePreview& picture = static_cast<const TImagePreview&>(*report.GetObject(3));
    const QPoint inside(qRound((20 + double(picture.options.width) / 2) * 96 / 25.4),
                        qRound((20 + double(picture.options.height) / 2) * 96 / 25.4));
    EXPECT_EQ(image.pixelColor(inside), QColor(Qt::red));

    // The name still ends in .emf, so the refusal must come from looking at the contents.
    testsupport::WriteAll(path, "kein Metafile");
    EXPECT_TRUE(ReadPictureFile(path).bytes.isEmpty());
}

TEST(PrintPreview, MetafileWrittenByTheProgramReadsBackToTheSamePicture)
{
    // A small chart: bars, an axis line, a pen-drawn outline and a label.
    QPicture chart;
    {
        QPainter painter(&chart);
        painter.fillRect(QRect(0, 0, 240, 160), Qt::white);
        const QColor colours[] = {QColor(0x33, 0x66, 0xcc), QColor(0xdc, 0x39, 0x12), QColor(0x10, 0x96, 0x18)};
        // The bars stand on y = 140 and grow by 35: the first is 35 high with its top at 105, the
        // third 105 high with its top at 35.
        for (int i = 0; i < 3; ++i)
            painter.fillRect(QRect(30 + i * 60, 140 - (i + 1) * 35, 40, (i + 1) * 35), colours[i]);
        painter.setPen(QPen(Qt::black, 3));
        painter.drawLine(20, 140, 230, 140);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRect(190, 10, 40, 30));
    }
    const QByteArray emf = PictureToEmf(chart);
    ASSERT_FALSE(emf.isEmpty());

    TPrintPreview report;
    report.SetPageSettings(DefaultPageSettings());
    report.AddPicture(KindGrafic, emf, QStringLiteral(".EMF"));
    TReportRenderer renderer(report);
    const auto pages = renderer.Layout();
    const QImage page = RenderPageImage(pages[0], renderer.PaperMm(), 96);
    // 20 mm is 75.6 pixels at 96 per inch, rounded to 76. The true corner can thus lie a fraction
    // of a pixel off, which is one reason why the comparison below allows for differing edges.
    const QPoint origin(qRound(20 * 96 / 25.4), qRound(20 * 96 / 25.4));
    const QImage read = page.copy(QRect(origin, QSize(240, 160)));

    QImage expected(240, 160, QImage::Format_RGB32);
    // A new image has undefined contents, so it is filled before the same recorded drawing is
    // played into it directly, without the way through the metafile.
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        painter.drawPicture(0, 0, chart);
    }
    int differing = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) {
            const QColor a = read.pixelColor(x, y), b = expected.pixelColor(x, y);
            // The differences of the three colour channels are added up: 30 in each makes 90 and
            // still passes, so slightly different smoothing is not counted.
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 90)
                ++differing;
        }
    // The limit is 768 of 38400 pixels. Edges may differ within that, but a bar that is missing or
    // misplaced exceeds it.
    EXPECT_LT(differing, 240 * 160 / 50) << "more than 2 % of the pixels differ";
}

TEST(PrintPreview, WindowsMetafileOfAnotherLibraryDraws)
{
    testsupport::TempFolder folder;
    const QString path = folder.File(QStringLiteral("gruen.wmf"));
    const QByteArray name = QFile::encodeName(path);
    WMFTRACK* wt = nullptr;
    WMFHANDLES* wht = nullptr;
    ASSERT_EQ(wmf_start(name.constData(), 4096, 1024, &wt), 0);
    ASSERT_EQ(wmf_htable_create(32, 32, &wht), 0);
    auto append = [wt](char* record) { ASSERT_EQ(wmf_append(reinterpret_cast<U_METARECORD*>(record), wt, U_REC_FREE), 0); };
    U_PAIRF* size = U_PAIRF_set(2.0f, 1.0f); // inches
    // The header has its own append function and must come first. Two inches at 1000 units per
    // inch give the 2000 by 1000 window set below, so the rectangle fills the whole picture.
    ASSERT_EQ(wmf_header_append(reinterpret_cast<U_METARECORD*>(U_WMRHEADER_set(size, 1000)), wt, U_REC_FREE), 0);
    std::free(size);
    append(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    append(U_WMRSETWINDOWEXT_set(point16_set(2000, 1000)));
    std::uint32_t brush = 0;
    append(wcreatebrushindirect_set(&brush, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 160, 0), U_HS_SOLIDCLR)));
    append(wselectobject_set(brush, wht));
    append(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(0, 0), point16_set(2000, 1000))));
    append(U_WMREOF_set());
    // As with the enhanced metafile, finishing writes the file, and the structures are freed only
    // afterwards.
    ASSERT_EQ(wmf_finish(wt), 0);
    wmf_free(&wt);
    wmf_htable_free(&wht);

    const TPictureData data = ReadPictureFile(path);
    ASSERT_EQ(data.extension, QStringLiteral(".WMF"));
    TPrintPreview report;
    report.SetPageSettings(DefaultPageSettings());
    report.AddPicture(data.kind, data.bytes, data.extension);
    TReportRenderer renderer(report);
    const auto pages = renderer.Layout();
    const auto& picture = static_cast<const TImagePreview&>(*report.GetObject(3));
    EXPECT_NEAR(double(picture.options.width), 2 * 25.4, 0.5) << "two inches wide";
    const QImage image = RenderPageImage(pages[0], renderer.PaperMm(), 96);
    EXPECT_EQ(image.pixelColor(qRound((20 + 25.4) * 96 / 25.4), qRound((20 + 12.7) * 96 / 25.4)), QColor(0, 160, 0));

    // damaged: cut inside a record, a record longer than the file
    const QByteArray bytes = testsupport::ReadAll(path);
    // Tries each shorter length, from the empty file to one byte short of the whole. The results
    // are not looked at: the test is that the call returns.
    for (qsizetype n = 0; n < bytes.size(); ++n)
        WmfToSvg(bytes.left(n)); // answers or refuses, never reads beyond
    QByteArray longRecord = bytes;
    // The file header takes 22 bytes and the metafile header 18, so offset 40 is the low half of
    // the first record's length. It now claims 65535 words of two bytes, or 131070 bytes, far more
    // than the file holds.
    longRecord[22 + 18] = char(0xFF);
    longRecord[22 + 19] = char(0xFF);
    EXPECT_TRUE(WmfToSvg(longRecord).isEmpty() || QSvgRenderer(WmfToSvg(longRecord)).isValid());
}

// A metafile the check refuses, inserted by the user or read with a report
// file: the file is refused with the reason; in a report the picture is left
// out, said once, and the rest of the report stays.
TEST(PrintPreview, AHostileMetafileIsLeftOutWithItsReason)
{
    platform::ScriptedUiGuard ui;
    // The first record claims to be a header of 88 bytes and the remaining bytes are zero, so the
    // record following it at offset 88 has the length 0.
    QByteArray hostile(120, '\0');
    hostile[0] = 1;
    hostile[4] = char(88);
    testsupport::TempFolder folder;
    const QString file = folder.File(QStringLiteral("bild.emf"));
    testsupport::WriteAll(file, hostile);
    const TPictureData data = ReadPictureFile(file);
    EXPECT_TRUE(data.bytes.isEmpty());
    EXPECT_TRUE(data.error.contains(QStringLiteral("beschädigt"))) << data.error.toStdString();

    TPrintPreview report;
    report.SetPageSettings(DefaultPageSettings());
    TImagePreview* picture = report.AddPicture(KindGrafic, hostile, QStringLiteral(".EMF"));
    TReportRenderer renderer(report);
    EXPECT_EQ(renderer.Layout().size(), 1u);
    // The message is expected through the event loop, not during the layout, so pending events are
    // handled before the script is read. The count of one checks that it is not repeated.
    QCoreApplication::processEvents();
    ASSERT_EQ(ui->MessageTexts().size(), 1);
    EXPECT_TRUE(ui->MessageTexts()[0].startsWith(QStringLiteral("Ein Bild des Berichts wird nicht gezeigt.")))
        << ui->MessageTexts()[0].toStdString();
    ASSERT_NE(picture, nullptr);
    // The picture object stays in the report and is merely hidden, so the pointer returned by
    // AddPicture can still be used after the layout.
    EXPECT_FALSE(picture->Visible());
}
