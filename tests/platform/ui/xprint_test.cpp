/*
 * Tests TXPrint without a real printer by swapping the backend that counts printers and sets up a
 * QPrinter. One backend has no printers and leaves the wrapper at its defaults, which suits the
 * unit conversions; the other writes A4 pages into a PDF file that the tests read back. Settings
 * such as orientation, scaling and margins come first, then BeginDoc, drawing on the canvas, and
 * EndDoc. BackendGuard restores the backend that was there before, so tests do not affect each
 * other.
 */
#include "platform/ui/xprint.h"
#include "support/testsupport.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Installs a backend for the test's lifetime.
class BackendGuard {
public:
    // SetPrinterBackend returns the backend it replaces. Keeping that one, and not a fixed
    // default, lets guards nest as long as they end in reverse order.
    explicit BackendGuard(PrinterBackend backend) : m_previous(SetPrinterBackend(std::move(backend))) {}
    ~BackendGuard() { SetPrinterBackend(std::move(m_previous)); }

private:
    PrinterBackend m_previous;
};

PrinterBackend NoPrinters()
{
    // The first function counts the printers, the second sets one up. The second throws, so a
    // wrapper that tried to use a printer despite the count of 0 would be noticed.
    return {[] { return 0; }, [](QPrinter&, int) { throw EPrinter(QStringLiteral("kein Drucker")); }};
}

// One "printer" that writes A4 pages (595 x 842 points) into a PDF file;
// 14 points all round cannot be printed.
PrinterBackend PdfPrinter(const QString& fileName)
{
    // The file name is captured by value because the backend is called long after this function
    // has returned. The index is ignored, as there is just one printer.
    return {[] { return 1; }, [fileName](QPrinter& printer, int) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(fileName);
                printer.setPageSize(QPageSize(QPageSize::A4));
                printer.setPageMargins(QMarginsF(14, 14, 14, 14), QPageLayout::Point);
            }};
}

int PdfPageCount(const QByteArray& pdf)
{
    // The lookahead leaves out "/Type /Pages", the node that groups the pages and would otherwise
    // be counted as one more.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    // Latin-1 turns each byte into one character, so the binary parts of the file cannot upset the
    // search.
    return int(QString::fromLatin1(pdf).count(page));
}

TEST(XPrintTest, WithoutPrinterEverythingIsHarmless)
{
    BackendGuard guard(NoPrinters());
    TXPrint print;
    EXPECT_EQ(print.PrinterCount(), 0);
    // The setters up to BeginDoc must neither throw nor take effect; the defaults are checked at
    // the end.
    print.SetOrientation(xpoLandscape);
    print.SetCopies(3);
    print.SetTitle(QStringLiteral("Anfangsbilanz"));
    print.SetPrinterIndex(5);
    print.SetScaling(pscMetric10);
    print.BeginDoc();
    EXPECT_FALSE(print.Printing());
    // There is a canvas even without a job, so callers can draw without asking first.
    print.Canvas()->drawText(10, 10, QStringLiteral("ins Leere"));
    print.SetFontSize(20);
    print.EndDoc();
    // Still the default although 3 was asked for; title and orientation were not taken over
    // either.
    EXPECT_EQ(print.Copies(), 1);
    EXPECT_FALSE(print.Aborted());
    EXPECT_EQ(print.Title(), QString());
    EXPECT_EQ(print.Orientation(), xpoPortrait);
    EXPECT_EQ(print.ResolutionX(), 300);
}

TEST(XPrintTest, UnitConversionsAtTheStartResolution)
{
    BackendGuard guard(NoPrinters());
    TXPrint print;  // 300 x 300 until a printer is read
    struct Case { TScaling scaling; int units; int pixels; };
    // At 300 pixels to the inch, 1000 thousandths of an inch and 254 tenths of a millimetre are
    // both one inch, so both give 300. Half of that on the negative side, -127, gives -150.
    const Case cases[] = {
        {pscDot, 123, 123},
        {pscMil, 1000, 300},
        {pscMetric10, 254, 300},
        {pscMetric100, 2540, 300},
        {pscMetric10, 1, 1},        // 1.18 rounds down
        {pscMetric10, -127, -150},
        {pscMil, 5, 2},             // 1.5 rounds away from zero
    };
    for (const Case& c : cases) {
        print.SetScaling(c.scaling);
        EXPECT_EQ(print.UnitsToDeviceX(c.units), c.pixels) << int(c.scaling) << " " << c.units;
        EXPECT_EQ(print.UnitsToDeviceY(c.units), c.pixels) << int(c.scaling) << " " << c.units;
    }
    print.SetScaling(pscMetric10);
    // The way back: 300 pixels are one inch or 254 tenths of a millimetre, and 600 pixels twice
    // that.
    EXPECT_EQ(print.DeviceToUnitsX(300), 254);
    EXPECT_EQ(print.DeviceToUnitsY(600), 508);
}

TEST(XPrintTest, ScalingConvertsTheMargins)
{
    BackendGuard guard(NoPrinters());
    TXPrint print;
    print.SetScaling(pscMetric10);
    print.SetMarginLeft(254);
    print.SetMarginTop(100);
    print.SetMarginRight(0);
    print.SetMarginBottom(-254);
    // Margins are kept in the current unit, so a new scaling has to convert the numbers for the
    // distance on paper to stay the same: 254 tenths of a millimetre become 1000 mil, and the sign
    // survives.
    print.SetScaling(pscMil);
    EXPECT_EQ(print.MarginLeft(), 1000);
    // 10 mm are 393.7 mil. The tolerance of 1 allows for rounding on the way.
    EXPECT_NEAR(print.MarginTop(), 394, 1);  // 10 mm
    EXPECT_EQ(print.MarginRight(), 0);
    EXPECT_EQ(print.MarginBottom(), -1000);
    print.SetScaling(pscDot);
    EXPECT_EQ(print.MarginLeft(), 300);
}

class XPrintPdfTest : public ::testing::Test {
protected:
    // The order of these members matters: the file name needs the folder, and the guard needs the
    // file name. Destruction runs backwards, so the old backend is in place before the folder
    // object goes.
    testsupport::TempFolder m_folder;
    QString m_file = m_folder.File(QStringLiteral("bilanz.pdf"));
    BackendGuard m_guard{PdfPrinter(m_file)};
};

TEST_F(XPrintPdfTest, PrintsALandscapePageInTenthsOfAMillimetre)
{
    TXPrint print;
    ASSERT_EQ(print.PrinterCount(), 1);
    print.SetPrinterIndex(-1);
    print.SetOrientation(xpoLandscape);
    print.SetTitle(QStringLiteral("Anfangsbilanz"));
    print.SetScaling(pscMetric10);
    print.SetMarginLeft(100);
    print.SetMarginRight(100);
    print.SetMarginTop(50);
    print.SetMarginBottom(50);
    print.BeginDoc();
    ASSERT_TRUE(print.Printing());
    EXPECT_EQ(print.Orientation(), xpoLandscape);
    // The whole paper less the margins, less one printer pixel.
    EXPECT_NEAR(print.PageWidth(), 842 * 254 / 72.0 - 200, 1);
    // A4 is 595 points wide, which in landscape is the height: 595 * 254 / 72 gives 2099 tenths of
    // a millimetre, less 50 at the top and 50 at the bottom leaves 1999.
    EXPECT_NEAR(print.PageHeight(), 595 * 254 / 72.0 - 100, 1);

    QPainter* canvas = print.Canvas();
    // 100 units inside the 10 mm margin lie 20 mm from the paper's edge; the
    // device counts from the printable corner 14 points further in.
    const QPointF device = canvas->transform().map(QPointF(100, 100));
    // 14 points are 4.94 mm. The point should therefore lie 15.06 mm across (10 margin + 10 -
    // 4.94) and 10.06 mm down (5 margin + 10 - 4.94) from the printable corner.
    const double unprintable = 14 * 25.4 / 72;
    EXPECT_NEAR(device.x() / print.ResolutionX() * 25.4, 20.0 - unprintable, 0.05);
    EXPECT_NEAR(device.y() / print.ResolutionY() * 25.4, 15.0 - unprintable, 0.05);

    print.SetFontSize(16);
    canvas->drawText(100, 350, QStringLiteral("Anfangsbilanz : AKTIVA"));
    canvas->drawLine(1400, 500, 1400, 1680);
    // Ends the job and completes the PDF, so the file can be read only after this.
    print.EndDoc();
    EXPECT_FALSE(print.Printing());
    EXPECT_FALSE(print.Aborted());

    const QByteArray pdf = testsupport::ReadAll(m_file);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(PdfPageCount(pdf), 1);
}

TEST_F(XPrintPdfTest, FontSizeIsConvertedWhilePrintingAndRestoredAfter)
{
    TXPrint print;
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(10);
    print.SetFont(arial);
    print.SetScaling(pscMetric10);
    print.BeginDoc();
    const int res = print.ResolutionY();

    // The canvas enlarges everything by resolution / 254, and the font would grow with it. The
    // size is divided by the same factor beforehand: at a resolution of 1200, 12 points are set as
    // 2.54.
    print.SetFontSize(12);
    EXPECT_DOUBLE_EQ(print.Font().pointSizeF(), 12.0 * 254 / res);
    // On paper the em height is 12 points, 42.3 tenths of a millimetre.
    EXPECT_NEAR(print.Font().pointSizeF() * res / 72.0, 12 * 254 / 72.0, 1e-9);
    print.SetFontSize(-12);
    EXPECT_DOUBLE_EQ(print.Font().pointSizeF(), 12.0 * 254 / res) << "the absolute value counts";

    // Scaling stays as it is while printing, margins too.
    print.SetMarginLeft(254);
    print.SetScaling(pscMil);
    EXPECT_EQ(print.Scaling(), pscMetric10);
    // This is the value set two lines above; a conversion to mil would have made it 1000.
    EXPECT_EQ(print.MarginLeft(), 254);

    print.EndDoc();
    EXPECT_EQ(print.Font().pointSize(), 10) << "the font before printing is back";
    EXPECT_EQ(print.Font().family(), QStringLiteral("Arial"));
}

TEST_F(XPrintPdfTest, DotScalingLeavesTheCanvasUnmapped)
{
    TXPrint print;
    print.SetMarginLeft(100);
    print.SetMarginRight(100);
    print.BeginDoc();
    EXPECT_TRUE(print.Canvas()->transform().isIdentity());
    const int res = print.ResolutionX();
    // 201 is both margins of 100 dots and the one printer pixel that is always taken off. No
    // conversion is needed, since a unit is a pixel here.
    EXPECT_NEAR(print.PageWidth(), 595 * res / 72.0 - 201, 1);
    print.SetFontSize(-9);
    // With dots as units the canvas does not scale, so the size stays 9 and only the sign is
    // dropped.
    EXPECT_EQ(print.Font().pointSize(), 9);
    print.EndDoc();
    EXPECT_EQ(PdfPageCount(testsupport::ReadAll(m_file)), 1);
}

TEST_F(XPrintPdfTest, FreedInTheMiddleOfAJobEndsItCleanly)
{
    {
        // Leaves the block without EndDoc, so the destructor has to end the job.
        TXPrint print;
        print.BeginDoc();
        print.Canvas()->drawText(100, 100, QStringLiteral("abgebrochen"));
    }  // a drawing step failed and the caller frees the wrapper
    TXPrint next;
    next.BeginDoc();
    EXPECT_TRUE(next.Printing()) << "the printer is free for the next job";
    next.EndDoc();
}

TEST(XPrintFailureTest, AJobThatCannotStartRaisesAndChangesNothing)
{
    testsupport::TempFolder folder;
    // The folders in this path do not exist, so the PDF file cannot be opened and the job fails at
    // its start.
    BackendGuard guard(PdfPrinter(folder.File(QStringLiteral("fehlt/nicht/da.pdf"))));
    TXPrint print;
    EXPECT_THROW(print.BeginDoc(), EPrinter);
    EXPECT_FALSE(print.Printing());
    // One printer means that 0 is the highest index. Without any printer, an index of 5 was
    // accepted silently; here one past the end raises.
    EXPECT_THROW(print.SetPrinterIndex(1), EPrinter);
}

} // namespace
