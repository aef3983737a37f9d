/*
 * Prints through Qt in physical units and turns into a no-op when no printer is installed. The
 * constructor counts the printers through a replaceable backend and, if there are some, creates a
 * QPrinter pointed at the default one. BeginDoc reads the device figures, opens a painter on the
 * printer and derives page size and coordinate mapping from scaling and margins; EndDoc closes
 * that painter and goes back to a one-pixel canvas of its own. Two states steer the methods:
 * whether there is a printer, and whether a job is running, which locks scaling, orientation,
 * title, copies and printer choice.
 */
#include "platform/ui/xprint.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTransform>

#include <algorithm>
#include <cstdlib>

namespace platform::ui {

namespace {

// One backend for the whole process, created on first use, so it is ready whenever the first
// TXPrint is constructed.
PrinterBackend& CurrentBackend()
{
    static PrinterBackend backend = SystemPrinterBackend();
    return backend;
}

// a * b / c, rounded half away from zero, as the device conversions have
// always rounded; 64 bits inside so large page sizes cannot overflow.
int MulDiv(int a, int b, int c)
{
    // A zero divisor yields 0 instead of a division error.
    if (c == 0)
        return 0;
    const int64_t product = int64_t(a) * b;
    int64_t quotient = product / c;
    const int64_t remainder = product % c;
    // Integer division truncates towards zero, so a remainder of at least half the divisor moves
    // the quotient one step outwards: 5 / 2 gives 2 rest 1 and becomes 3, -5 / 2 gives -2 rest -1
    // and becomes -3.
    if (2 * std::llabs(remainder) >= std::llabs(int64_t(c)))
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    return int(std::clamp<int64_t>(quotient, INT32_MIN, INT32_MAX));
}

int UnitsPerInch(TScaling scaling)
{
    switch (scaling) {
    case pscMil: return 1000;
    case pscMetric10: return 254;
    case pscMetric100: return 2540;
    case pscDot: break;
    }
    // Dots have no physical size. The 1 keeps m_unitsPerInch a valid divisor, although the
    // conversions bypass it for pscDot.
    return 1;
}

double ScreenDpiY()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96.0;
}

} // namespace

PrinterBackend SystemPrinterBackend()
{
    PrinterBackend backend;
    backend.CountPrinters = [] { return int(QPrinterInfo::availablePrinterNames().size()); };
    backend.SelectPrinter = [](QPrinter& printer, int index) {
        const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
        QPrinterInfo info;
        if (index == -1) {
            info = QPrinterInfo::defaultPrinter();
            // A system can have printers without naming a default; the first one in the list then
            // stands in.
            if (info.isNull() && !all.isEmpty())
                info = all.first();
        } else if (index >= 0 && index < all.size()) {
            info = all.at(index);
        }
        // Reached for an index out of range as well as for a system without printers, since info
        // stays null in both cases.
        if (info.isNull())
            throw EPrinter(QStringLiteral("Der gewählte Drucker ist nicht vorhanden."));
        // Format before name: when Qt switches to the native format it selects the default
        // printer, which would undo a name set earlier.
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(info.printerName());
    };
    return backend;
}

PrinterBackend SetPrinterBackend(PrinterBackend backend)
{
    // The old functions are moved out before the slot is refilled, so the caller can hand them
    // back later. Existing TXPrint objects keep their printer count and meet the new backend at
    // their next SetPrinterIndex.
    PrinterBackend previous = std::move(CurrentBackend());
    CurrentBackend() = std::move(backend);
    return previous;
}

TXPrint::TXPrint(QObject* owner)
    : QObject(owner)
{
    // A snapshot taken at construction: printers added or removed later do not change it.
    // HasPrinter rests on this count, so it must be set before the test below.
    m_printerCount = uint16_t(std::clamp(CountPrinters(), 0, 0xFFFF));
    // The painter needs a real device to hold a font and accept drawing calls; one pixel is
    // enough, as nothing drawn here is shown.
    m_ownImage = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    m_ownPainter = std::make_unique<QPainter>(&m_ownImage);
    if (HasPrinter()) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        try {
            CurrentBackend().SelectPrinter(*m_printer, -1);
        } catch (const platform::Exception&) {
            // A printer that vanished between counting and selecting: behave
            // as without one rather than fail the caller's window.
            m_printer.reset();
            // HasPrinter is the guard before m_printer is used, so the count has to drop to 0
            // together with the pointer.
            m_printerCount = 0;
        }
    }
}

TXPrint::~TXPrint()
{
    // BeginDoc sets m_printing after both the printer and its painter exist, so neither pointer is
    // null here.
    if (m_printing) {
        // A job left open by a failed drawing is cancelled where the device allows it.
        m_printer->abort();
        m_printPainter->end();
    }
    // Painters go before the devices they paint on; a QPainter must not outlive its paint device.
    m_printPainter.reset();
    m_ownPainter.reset();
}

int TXPrint::CountPrinters()
{
    // Failure means "no printer": an empty function, a negative count and an exception all end up
    // as 0, so the constructor cannot fail here.
    try {
        const PrinterBackend& backend = CurrentBackend();
        return backend.CountPrinters ? std::max(0, backend.CountPrinters()) : 0;
    } catch (...) {
        return 0;
    }
}

QPainter* TXPrint::Canvas()
{
    return m_printing ? m_printPainter.get() : m_ownPainter.get();
}

QFont TXPrint::Font() const
{
    // During a job in scaled units this is the converted size from SetFontSize, not the size asked
    // for on paper.
    return m_printing ? m_printPainter->font() : m_ownPainter->font();
}

void TXPrint::SetFont(const QFont& font)
{
    Canvas()->setFont(font);
}

bool TXPrint::Aborted() const
{
    return HasPrinter() && m_printer->printerState() == QPrinter::Aborted;
}

int TXPrint::Copies() const
{
    return HasPrinter() ? m_printer->copyCount() : 1;
}

void TXPrint::SetCopies(int copies)
{
    if (HasPrinter() && !m_printing && copies >= 1)
        m_printer->setCopyCount(copies);
}

QString TXPrint::Title() const
{
    return HasPrinter() ? m_printer->docName() : QString();
}

void TXPrint::SetTitle(const QString& title)
{
    if (HasPrinter() && !m_printing)
        m_printer->setDocName(title);
}

TXPrinterOrientation TXPrint::Orientation() const
{
    if (!HasPrinter())
        return xpoPortrait;
    return m_printer->pageLayout().orientation() == QPageLayout::Landscape ? xpoLandscape : xpoPortrait;
}

void TXPrint::SetOrientation(TXPrinterOrientation orientation)
{
    // The page size may not change under a running job: its mapping is fixed.
    if (!HasPrinter() || m_printing)
        return;
    m_printer->setPageOrientation(orientation == xpoLandscape ? QPageLayout::Landscape
                                                              : QPageLayout::Portrait);
}

// Converts the margins so that they keep their place on paper, to the nearest printer pixel. At
// 300 dpi a margin of 100 in pscMetric10 is 118 pixels and becomes 393 in pscMil. The resolution
// used is the one last read, or the initial 300 before any reading. The pixel values must be taken
// before m_scaling and m_unitsPerInch change, because the conversions depend on both.
void TXPrint::SetScaling(TScaling scaling)
{
    if (m_printing || scaling == m_scaling)
        return;
    // Through printer pixels: the old units out, the new units in.
    const int left = UnitsToDeviceX(m_marginLeft);
    const int top = UnitsToDeviceY(m_marginTop);
    const int right = UnitsToDeviceX(m_marginRight);
    const int bottom = UnitsToDeviceY(m_marginBottom);
    m_scaling = scaling;
    m_unitsPerInch = UnitsPerInch(scaling);
    m_marginLeft = DeviceToUnitsX(left);
    m_marginTop = DeviceToUnitsY(top);
    m_marginRight = DeviceToUnitsX(right);
    m_marginBottom = DeviceToUnitsY(bottom);
}

// Lengths only, without margin or paper offset: 254 in pscMetric10 is one inch, so 254 * 300 / 254
// gives 300 pixels at 300 dpi.
int TXPrint::UnitsToDeviceX(int value) const
{
    return m_scaling == pscDot ? value : MulDiv(value, m_resX, m_unitsPerInch);
}

int TXPrint::UnitsToDeviceY(int value) const
{
    return m_scaling == pscDot ? value : MulDiv(value, m_resY, m_unitsPerInch);
}

int TXPrint::DeviceToUnitsX(int value) const
{
    return m_scaling == pscDot ? value : MulDiv(value, m_unitsPerInch, m_resX);
}

int TXPrint::DeviceToUnitsY(int value) const
{
    return m_scaling == pscDot ? value : MulDiv(value, m_unitsPerInch, m_resY);
}

void TXPrint::SetPrinterIndex(int index)
{
    if (!HasPrinter() || m_printing)
        return;
    // The range is checked against the count from construction; the backend checks again against
    // the printers it finds now.
    if (index < -1 || index >= m_printerCount)
        throw EPrinter(QStringLiteral("Der gewählte Drucker ist nicht vorhanden."));
    CurrentBackend().SelectPrinter(*m_printer, index);
    // Resolution and paper differ between printers, so the unit conversions would otherwise go on
    // using the old printer's figures.
    ReadDeviceCaps();
}

void TXPrint::ReadDeviceCaps()
{
    if (!HasPrinter())
        return;
    // A device that reports no resolution leaves the previous value standing, which keeps m_resX
    // and m_resY positive as divisors.
    if (m_printer->logicalDpiX() > 0)
        m_resX = m_printer->logicalDpiX();
    if (m_printer->logicalDpiY() > 0)
        m_resY = m_printer->logicalDpiY();
    const QRect paper = m_printer->paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = m_printer->pageRect(QPrinter::DevicePixel).toRect();
    m_physWidth = paper.width();
    m_physHeight = paper.height();
    m_printableWidth = page.width();
    m_printableHeight = page.height();
    // Width of the unprintable strip at the left and top edge, which SetupMapping subtracts
    // because the painter's origin lies inside it.
    m_offsetX = page.left() - paper.left();
    m_offsetY = page.top() - paper.top();
}

void TXPrint::BeginDoc()
{
    if (!HasPrinter() || m_printing)
        return;
    // Read afresh for each job, since orientation may have changed since the last reading.
    ReadDeviceCaps();
    QFont font = m_ownPainter->font();
    // Held locally until begin succeeds: if it fails, the exception leaves m_printing false and
    // the own canvas in use.
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(m_printer.get()))
        throw EPrinter(QStringLiteral("Der Druckauftrag konnte nicht gestartet werden."));
    m_printPainter = std::move(painter);
    m_printing = true;
    // Needs m_printing and m_printPainter set, and must precede SetFontSize, whose result is only
    // right under this mapping.
    SetupMapping();
    // The size is kept in points, so that the printer's own resolution applies.
    if (font.pointSizeF() <= 0 && font.pixelSize() > 0)
        font.setPointSizeF(font.pixelSize() * 72.0 / ScreenDpiY());
    m_printPainter->setFont(font);
    // Saved before SetFontSize replaces the size by a converted one, so that EndDoc restores the
    // real point size.
    m_savedFont = font;
    SetFontSize(qRound(font.pointSizeF()));
}

void TXPrint::EndDoc()
{
    if (!HasPrinter() || !m_printing)
        return;
    // The state is cleared before the result is examined, so after a failed job the object is back
    // on its own canvas and can start another.
    const bool finished = m_printPainter->end();
    m_printPainter.reset();
    m_printing = false;
    RestoreFont();
    if (!finished)
        throw EPrinter(QStringLiteral("Der Druckauftrag konnte nicht abgeschlossen werden."));
}

void TXPrint::RestoreFont()
{
    m_ownPainter->setFont(m_savedFont);
}

// Takes the size in points and ignores its sign. Under a mapping the size is divided by the scale
// factor: 12 points in pscMetric10 at 300 dpi are set as 12 * 254 / 300 = 10.16, which the mapping
// enlarges by 300 / 254 back to 12.
void TXPrint::SetFontSize(int size)
{
    if (!HasPrinter())
        return;
    m_lastFontSize = size;
    const int points = std::abs(size);
    if (points == 0)
        return; // no size at all: the font keeps the one it has
    QFont font = Canvas()->font();
    if (m_printing && m_scaling != pscDot)
        // The mapping scales everything drawn by resolution / units per inch;
        // this size comes out at the asked number of points on paper.
        font.setPointSizeF(double(points) * m_unitsPerInch / m_resY);
    else
        font.setPointSize(points);
    Canvas()->setFont(font);
}

// Runs once per job, so margins changed while printing take effect at the next BeginDoc.
void TXPrint::SetupMapping()
{
    if (!m_printing)
        return;
    if (m_scaling == pscDot) {
        m_pageWidth = m_physWidth - m_marginLeft - m_marginRight - 1;
        m_pageHeight = m_physHeight - m_marginTop - m_marginBottom - 1;
        m_printPainter->resetTransform();
        return;
    }
    const int left = UnitsToDeviceX(m_marginLeft);
    const int top = UnitsToDeviceY(m_marginTop);
    // Subtraction happens in pixels, then the rest is converted. Paper 2480 pixels wide at 300 dpi
    // with margins of 100 in pscMetric10 leaves 2480 - 118 - 118 - 1 = 2243 pixels, or 1899 units.
    m_pageWidth = DeviceToUnitsX(m_physWidth - left - UnitsToDeviceX(m_marginRight) - 1);
    m_pageHeight = DeviceToUnitsY(m_physHeight - top - UnitsToDeviceY(m_marginBottom) - 1);
    // Device origin is the printable area's corner; units count from the
    // paper's corner plus the margins.
    QTransform mapping;
    // QTransform applies the later call first, so points are scaled and then shifted by whole
    // device pixels. With a left margin of 118 pixels and an offset of 50, unit 0 lands on device
    // pixel 68, which is 118 from the paper's edge.
    mapping.translate(left - m_offsetX, top - m_offsetY);
    mapping.scale(double(m_resX) / m_unitsPerInch, double(m_resY) / m_unitsPerInch);
    m_printPainter->setTransform(mapping);
}

} // namespace platform::ui
