#pragma once
// The printer wrapper: draws on the printer in physical units (thousandths of
// an inch, tenths or hundredths of a millimetre) inside margins, and does
// nothing harmful when no printer is installed.
//
// Between BeginDoc and EndDoc, Canvas() is a painter on the printer whose
// coordinates run in the current units from the top-left corner inside the
// margins; PageWidth/PageHeight give the usable area in the same units. Text
// colour is the canvas pen's colour, as everywhere in Qt.

#include "platform/errors.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

namespace platform::ui {

// Units of the wrapper's coordinates.
enum TScaling {
    pscDot,       // printer pixels, no mapping
    pscMil,       // 1000 per inch
    pscMetric10,  // 254 per inch: 0.1 mm
    pscMetric100  // 2540 per inch: 0.01 mm
};

enum TXPrinterOrientation { xpoPortrait, xpoLandscape };

// A print job that could not be started or a printer that cannot be selected.
class EPrinter : public platform::Exception { public: using Exception::Exception; };

// Where the installed printers come from. The default asks the system; tests
// install one that "prints" to a PDF file, so no job ever reaches a device.
struct PrinterBackend {
    // Number of installed printers; 0 means none.
    std::function<int()> CountPrinters;
    // Points the printer at printer number index (-1 the default printer);
    // raises EPrinter when there is no such printer.
    std::function<void(QPrinter& printer, int index)> SelectPrinter;
};
// The system's printers.
PrinterBackend SystemPrinterBackend();
// Installs a backend and returns the one it replaces.
PrinterBackend SetPrinterBackend(PrinterBackend backend);

class TXPrint : public QObject {
    Q_OBJECT
public:
    explicit TXPrint(QObject* owner = nullptr);
    ~TXPrint() override;

    TScaling Scaling() const { return m_scaling; }
    void SetScaling(TScaling scaling);

    int MarginLeft() const { return m_marginLeft; }
    int MarginTop() const { return m_marginTop; }
    int MarginRight() const { return m_marginRight; }
    int MarginBottom() const { return m_marginBottom; }
    void SetMarginLeft(int value) { m_marginLeft = value; }
    void SetMarginTop(int value) { m_marginTop = value; }
    void SetMarginRight(int value) { m_marginRight = value; }
    void SetMarginBottom(int value) { m_marginBottom = value; }

    // The canvas's font.
    QFont Font() const;
    void SetFont(const QFont& font);

    bool Aborted() const;
    int Copies() const;
    void SetCopies(int copies);
    QString Title() const;
    void SetTitle(const QString& title);
    TXPrinterOrientation Orientation() const;
    void SetOrientation(TXPrinterOrientation orientation);

    // Usable width and height inside the margins in the current units (set by BeginDoc).
    int PageWidth() const { return m_pageWidth; }
    int PageHeight() const { return m_pageHeight; }

    // The drawing surface: the printer while printing, else a canvas of the
    // wrapper's own on which drawing goes nowhere.
    QPainter* Canvas();
    bool Printing() const { return m_printing; }
    int PrinterCount() const { return m_printerCount; }

    static int CountPrinters();
    void SetPrinterIndex(int index);
    void BeginDoc();
    void EndDoc();
    void SetFontSize(int size);

    int UnitsToDeviceX(int value) const;
    int UnitsToDeviceY(int value) const;
    int DeviceToUnitsX(int value) const;
    int DeviceToUnitsY(int value) const;

    void ReadDeviceCaps();

    // Device figures as last read, in printer pixels.
    int ResolutionX() const { return m_resX; }
    int ResolutionY() const { return m_resY; }

private:
    bool HasPrinter() const { return m_printerCount > 0; }
    void SetupMapping();
    void RestoreFont();

    int m_pageWidth = 0;
    int m_pageHeight = 0;
    uint16_t m_printerCount = 0;
    int m_resX = 300;
    int m_resY = 300;
    int m_physWidth = 0;
    int m_physHeight = 0;
    int m_printableWidth = 0;
    int m_printableHeight = 0;
    int m_offsetX = 0;
    int m_offsetY = 0;
    int m_unitsPerInch = 1;
    QFont m_savedFont;
    int m_lastFontSize = 0;
    bool m_printing = false;

    TScaling m_scaling = pscDot;
    int m_marginLeft = 0;
    int m_marginTop = 0;
    int m_marginRight = 0;
    int m_marginBottom = 0;

    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_printPainter;
    QImage m_ownImage;
    std::unique_ptr<QPainter> m_ownPainter;
};

} // namespace platform::ui
