#pragma once
// Lays a composed report out on pages and draws them. Everything is measured
// in millimetres from the paper's top-left corner; a page is a list of draw
// items, painted the same way on screen (the preview), into images and onto
// printers, so that the preview shows exactly what prints.
//
// Order on a page: the page header inside the top margin's area, then the
// content objects one below the other (each after its space before, a page
// break before or a part that does not fit starting a new page), the page
// footer above the bottom margin. A table continues on the next page with a
// line "Fortsetzung " + its title; its strips follow one another, separated
// by an empty row or, with page break after the last row, on a new page.

#include "output/printpreview.h"

#include <QByteArray>
#include <QImage>
#include <QLineF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QPicture;
class QPrinter;
class QSvgRenderer;
class QTextDocument;
class QFont;

namespace output {

struct TDrawItem {
    enum Kind { Text, Fill, Line, Image, Svg, Document };
    Kind kind = Text;
    QRectF rect;  // mm; for text the box the text is placed in
    QRectF clip;  // mm; empty for none
    QLineF line;  // mm
    QString text;
    TFontSpec font;
    std::int32_t color = 0;
    int flags = 0; // Qt alignment flags of a text
    std::shared_ptr<QImage> image;
    std::shared_ptr<QSvgRenderer> svg;
    std::shared_ptr<QTextDocument> document;
    qreal documentTop = 0; // mm of the document shown at rect.top
};

struct TRenderedPage {
    std::vector<TDrawItem> items;
};

// The paper of a size code (paper.h); Default and Custom are A4.
QPageSize PageSizeOf(std::uint8_t paperSize);
// The page of a report: paper, orientation of the page object and its margins.
QPageLayout PageLayoutOf(const TPrintPreview& report);
QFont ToQFont(const TFontSpec& font);
QColor ToQColor(std::int32_t windowsColor);
std::int32_t FromQColor(const QColor& color);

class TReportRenderer {
public:
    explicit TReportRenderer(TPrintPreview& report);
    ~TReportRenderer();

    // Lays the report out; objects that cannot be laid out (a table whose
    // first two columns do not fit, an unreadable picture) turn invisible.
    std::vector<TRenderedPage> Layout();
    QSizeF PaperMm() const { return m_paper; }

    // Measures a text in mm, with the fonts the printer uses.
    static TTextSize Measure(const QString& text, const TFontSpec& font);

private:
    struct State;
    void NewPage(State& state);
    void AddText(State& state, const QRectF& rect, const QString& text, const TFontSpec& font, int flags);
    bool PlaceTable(State& state, TTablePreview& table);
    bool PlacePicture(State& state, TImagePreview& picture);
    bool PlaceText(State& state, TTextPreview& text);
    void PlaceTableRow(State& state, const TTablePreview& table, const TTableRow& row, qreal x0);
    Extended BandHeight(const THeaderFooter& band) const;
    void AddBand(TRenderedPage& page, const THeaderFooter& band, int pageNumber, qreal top, double now);

    TPrintPreview& m_report;
    QSizeF m_paper;
    qreal m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
};

// Draws a page onto a painter whose device has dotsPerMm device pixels per
// millimetre (fonts take their size from the device's resolution).
void PaintPage(QPainter& painter, const TRenderedPage& page, qreal dotsPerMm);
// A page as an image at the given resolution, white paper.
QImage RenderPageImage(const TRenderedPage& page, QSizeF paperMm, qreal dpi);
// Prints the pages onto a printer (its page layout is set from the report);
// false when the printer could not be started.
bool PrintPages(const TPrintPreview& report, const std::vector<TRenderedPage>& pages, QPrinter& printer);
// Lays out and prints the report into a PDF file.
bool PrintToPdf(TPrintPreview& report, const QString& pdfFile);

// A picture file's bytes as the report keeps them: bitmaps as BMP
// (".BMP"), SVG drawings as they are (".SVG"). Empty extension when the file
// is no picture this platform reads.
struct TPictureData {
    QByteArray bytes;
    QString extension;
    std::uint8_t kind = KindBitmap;
    QString error; // why a metafile was refused, for the user
};
TPictureData ReadPictureFile(const QString& path);

// The chart window's picture as a chart picture object (kind 4), kept as a
// vector drawing: an enhanced metafile recorded from the picture's drawing
// (reportemf.h). nullptr for an empty or unreadable drawing.
TImagePreview* AddChartPicture(TPrintPreview& report, const QPicture& picture);
TImagePreview* AddChartPicture(TPrintPreview& report, const QByteArray& svg);

} // namespace output
