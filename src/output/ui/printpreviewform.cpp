/*
 * Shows reports on screen and sends them to a printer, a PDF file or the spooler. The free
 * functions prepare a report, fill its tables from calculated cells and open the window, while the
 * window itself holds only a reference to the report and the pages last laid out from it. Changes
 * made through the window's load, append and page setup commands go to the report first; Rebuild()
 * then renews the pages and ResetView() returns to page 1 at 100 %. Page and zoom changes merely
 * draw a stored page again. Printing makes a layout of its own, so it does not depend on the
 * window.
 */
#include "output/ui/printpreviewform.h"

#include "calc/printrequest.h"
#include "output/paper.h"
#include "output/spooler.h"
#include "output/ui/inspector.h"
#include "output/ui/pagesetupdlg.h"
#include "output/ui/spoolerform.h"
#include "platform/errors.h"
#include "platform/uiservices.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace output {

namespace {

const QString kReportFilter = QStringLiteral("Berichte (*.ber)");

// Searches the paper codes in ascending order, so the lowest one wins if several share a page
// size. A size that matches none of the 26 codes is treated as A4.
std::uint8_t PaperCodeOf(const QPageSize& size)
{
    for (std::uint8_t code = 1; code <= 26; ++code) {
        if (PageSizeOf(code).id() == size.id())
            return code;
    }
    return kPaperA4;
}

} // namespace

// Only the paper size is taken from the default printer. The orientation starts as 0, portrait,
// and the printer index as -1, which the page setup dialog shows as the default printer.
TPageSettings DefaultPageSettings()
{
    TPageSettings settings;
    settings.LeftMargin = settings.RightMargin = settings.TopMargin = settings.BottomMargin = 20;
    settings.PaperSize = kPaperA4;
    settings.Orientation = 0;
    settings.PrinterIndex = -1;
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull()) {
        settings.PaperSize = PaperCodeOf(printer.defaultPageSize());
    }
    return settings;
}

// Blocks in a local event loop until the window is closed, so the caller has to keep the report
// alive for the whole call. A report without objects opens no window.
void ShowPreview(TPrintPreview& report, TSpooler* spooler, bool keepPageSettings)
{
    if (report.ObjectCount() == 0)
        return;
    TPageSettings settings = DefaultPageSettings();
    // Margins and orientation come from the page object, the paper from the report's settings.
    // They have to be read before SetPageSettings() below replaces the settings. The printer index
    // is not carried over and stays -1.
    if (keepPageSettings) {
        const TPageObject& page = report.Page();
        settings.LeftMargin = page.LeftMargin();
        settings.TopMargin = page.TopMargin();
        settings.RightMargin = page.RightMargin();
        settings.BottomMargin = page.BottomMargin();
        settings.Orientation = page.Orientation();
        // A paper size of 0 means that the report names none, and the default printer's paper
        // stays.
        if (report.PageSettings().PaperSize != 0)
            settings.PaperSize = report.PageSettings().PaperSize;
    }
    report.SetPageSettings(settings);
    report.PageFormatChanged = false;
    auto* window = new TfrmPrintPreview(report, spooler);
    // The window has no parent and deletes itself after closing, so the pointer must not be used
    // once the loop has ended.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QEventLoop loop;
    // Connected before the window is shown, because the closed signal is the only thing that ends
    // the loop here.
    QObject::connect(window, &TfrmPrintPreview::closed, &loop, &QEventLoop::quit);
    window->showMaximized();
    loop.exec();
}

// Lays the report out anew instead of taking pages from a preview, which lets PrintReportFile()
// use it without a window. Errors are not caught here apart from the failed PDF output, which is
// reported to the user directly.
bool PrintReport(TPrintPreview& report)
{
    TReportRenderer renderer(report);
    const std::vector<TRenderedPage> pages = renderer.Layout();
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        // Without a printer the report goes into a PDF file.
        const std::optional<QString> file = platform::Ui().SaveFileName(
            {QStringLiteral("Bericht als PDF-Datei drucken"), QString(), QStringLiteral("PDF-Dateien (*.pdf)"),
             QStringLiteral("pdf")});
        // The user cancelled the file choice; this counts as not printed and shows no message.
        if (!file)
            return false;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*file);
        if (!PrintPages(report, pages, printer)) {
            platform::ShowError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(*file));
            return false;
        }
        return true;
    }
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog is created, so that it opens with the paper and orientation of the
    // report.
    printer.setPageLayout(PageLayoutOf(report));
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Drucken"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return PrintPages(report, pages, printer);
}

// Runs in the order description, report file, job. Cancelling the description leaves nothing
// behind, as no name has been drawn and no file written by then. An empty spool directory gives
// false without a message.
bool SpoolReport(TPrintPreview& report, TSpooler& spooler, int pageCount)
{
    if (spooler.SpoolDir().isEmpty())
        return false;
    TfrmSpoolerInfo info(QApplication::activeWindow());
    if (info.exec() != QDialog::Accepted)
        return false;
    const QString name = spooler.NextReportName();
    // The parts are joined without a separator, so this relies on SpoolDir() ending in one.
    const QString path = spooler.SpoolDir() + name;
    // The report goes first: a job file always names a complete report.
    report.SaveReport(path);
    // Both ways of failing, a false result and an exception, remove the report file again.
    // Otherwise it would stay in the spool directory without a job that refers to it.
    try {
        if (!spooler.AddJob(name, pageCount, info.GetDescription(), info.GetComment())) {
            QFile::remove(path);
            return false;
        }
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    return true;
}

// The report exists only for this call. Nothing is caught, so a caller without its own handler
// lets a load error pass further up.
bool PrintReportFile(const QString& fileName)
{
    TPrintPreview report;
    report.LoadReport(fileName);
    return PrintReport(report);
}


namespace {

// Copies calculated cells into a table, choosing the alignment by cell kind. The first cell of a
// row is added with row -1, the others with the current number of rows, which is the number of the
// row just opened, counted from 1. Two rows of three cells thus pass -1, 1, 1, -1, 2, 2. A source
// row without cells adds nothing.
void AddCells(TPrintPreview& report, TTablePreview* table, const std::vector<std::vector<calc::TCellRecord>>& rows)
{
    for (const auto& row : rows) {
        bool first = true;
        for (const calc::TCellRecord& source : row) {
            TTableCell cell;
            switch (source.CellKind) {
            case calc::TCellRecord::ColumnTitle:
                cell.alignment = AlignCenter;
                break;
            case calc::TCellRecord::RowTitle:
                cell.alignment = AlignLeft;
                break;
            default:
                cell.alignment = AlignRight;
                break;
            }
            cell.background = source.Background;
            // A cell covers at least its own column, so a span of 0 is raised to 1.
            cell.span = std::max<std::uint8_t>(source.ColSpan, 1);
            // The source keeps its borders in the order left, top, right, bottom.
            cell.left = source.Borders[0];
            cell.top = source.Borders[1];
            cell.right = source.Borders[2];
            cell.bottom = source.Borders[3];
            cell.negative = source.Negative;
            cell.resultRow = source.TotalRow;
            cell.fontStyle = source.Bold ? StyleBold : 0;
            cell.text = source.Text;
            cell.fontColor = source.TextColor;
            report.AddTableCell(table, first ? -1 : int(table->SourceRows().size()), cell);
            first = false;
        }
    }
}

} // namespace

TTablePreview* AddResultTable(TPrintPreview& report, const QString& caption,
                              const std::vector<std::vector<calc::TCellRecord>>& rows,
                              const calc::TTableColors& colors)
{
    // The cast is unchecked and relies on AddObject() creating a TTablePreview for KindTable.
    auto* table = static_cast<TTablePreview*>(report.AddObject(KindTable, caption));
    table->SetColors(colors.fixed, colors.result, colors.negative);
    AddCells(report, table, rows);
    return table;
}

TTablePreview* AddResultTable(TPrintPreview& report, const QString& caption,
                              std::function<std::vector<std::vector<calc::TCellRecord>>(
                                  const calc::TTableColors&, int& first, int& last)> cells,
                              const calc::TTableColors& colors)
{
    // The callback receives the range by reference and may correct it. Starting with 1 to 999 asks
    // for all columns, and whatever the callback leaves in the variables is stored in the table as
    // its range.
    int first = 1, last = 999;
    const auto rows = cells(colors, first, last);
    TTablePreview* table = AddResultTable(report, caption, rows, colors);
    table->firstColumn = first;
    table->lastColumn = last;
    // Callback and colours are copied into the function, but the report is held by reference, so
    // refill must not be called after the report is gone. Whatever the callback itself refers to
    // has to live as long, too.
    table->refill = [&report, cells, colors](TTablePreview& target, int& from, int& to) {
        const auto again = cells(colors, from, to);
        // Checked before the content is cleared: if the new range yields no rows, the table keeps
        // its old cells and the caller gets false.
        if (again.empty())
            return false;
        target.ClearContent();
        AddCells(report, &target, again);
        return true;
    };
    return table;
}

void RegisterPrintPreview(platform::UiServices& ui, TSpooler* spooler, std::function<calc::TTableColors()> colors)
{
    // The spooler may go before the registration is replaced.
    QPointer<TSpooler> spoolerPointer(spooler);
    // The handler outlives this function, hence the captures by value. It answers false for a
    // request without a cell callback, and true once the preview has been closed again.
    ui.RegisterEditor(calc::kPrintPreviewKind, [spoolerPointer, colors](calc::TTablePrintRequest& request) {
        if (!request.cells)
            return false;
        // Asked on each request, so a changed colour setting shows in the next preview.
        const calc::TTableColors tableColors = colors ? colors() : calc::TTableColors{};
        TPrintPreview report;
        AddResultTable(report, request.caption, request.cells, tableColors);
        // The call returns after the window has closed, which is why the report can be a local
        // variable. If the spooler has been destroyed meanwhile, the pointer yields nullptr and
        // the window opens with spooling disabled.
        ShowPreview(report, spoolerPointer.data(), false);
        return true;
    });
}

// ------------------------------------------------------------ window

TfrmPrintPreview::TfrmPrintPreview(TPrintPreview& report, TSpooler* spooler, QWidget* parent)
    : QMainWindow(parent), m_report(report), m_spooler(spooler)
{
    setObjectName(QStringLiteral("frmPrintPreview"));
    setWindowTitle(QStringLiteral("Druckvorschau"));
    resize(800, 600);
    // The controls must exist first: Rebuild() draws into the page label and the status label, and
    // ResetView() also uses the zoom box and the zoom buttons.
    BuildControls();
    Rebuild();
    ResetView();
}

TfrmPrintPreview::~TfrmPrintPreview() = default;

// Creates the commands as actions first and then places them in the tool bar and the menus. Called
// once, from the constructor.
void TfrmPrintPreview::BuildControls()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("QRPreview"));
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new QLabel(m_scroll);
    m_view->setObjectName(QStringLiteral("lblPage"));
    m_scroll->setWidget(m_view);
    setCentralWidget(m_scroll);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("stbInfo"));
    m_status = new QLabel(status);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setMinimumWidth(200);
    status->addWidget(m_status);
    setStatusBar(status);

    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("tobButtons"));
    tools->setMovable(false);
    addToolBar(tools);
    auto* menu = menuBar();
    menu->setObjectName(QStringLiteral("menMain"));

    // Makes an action that calls a member function without arguments; the checked flag of the
    // triggered signal is dropped on the way. The window owns the action.
    auto command = [this](const QString& name, const QString& text, auto handler) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        action->setToolTip(text);
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    QAction* load = command(QStringLiteral("tobLoad"), QStringLiteral("Bericht laden"), &TfrmPrintPreview::tobLoadClick);
    QAction* add = command(QStringLiteral("tobAdd"), QStringLiteral("Bericht anhängen"), &TfrmPrintPreview::tobAddClick);
    QAction* save = command(QStringLiteral("tobSave"), QStringLiteral("Bericht speichern"), &TfrmPrintPreview::tobSaveClick);
    m_tobPageZoom = command(QStringLiteral("tobPageZoom"), QStringLiteral("Ganze Seite"), &TfrmPrintPreview::ZoomToPage);
    m_tobNormal = command(QStringLiteral("tobNormal"), QStringLiteral("Auf 100 % skalieren"), &TfrmPrintPreview::ResetZoom100);
    m_tobPageWidth = command(QStringLiteral("tobPageWidth"), QStringLiteral("An Seitenbreite anpassen"),
                             &TfrmPrintPreview::ZoomToWidth);
    // Qt toggles a checkable action on each click. The zoom handlers set all three states
    // afterwards through SetZoomButtons(), so clicking the active button again leaves it checked.
    for (QAction* a : {m_tobPageZoom, m_tobNormal, m_tobPageWidth})
        a->setCheckable(true);
    QAction* first = command(QStringLiteral("tobFirst"), QStringLiteral("Erste Seite"), &TfrmPrintPreview::FirstPage);
    QAction* prev = command(QStringLiteral("tobPrev"), QStringLiteral("Vorherige Seite"), &TfrmPrintPreview::PrevPage);
    QAction* next = command(QStringLiteral("tobNext"), QStringLiteral("Nächste Seite"), &TfrmPrintPreview::NextPage);
    QAction* last = command(QStringLiteral("tobLast"), QStringLiteral("Letzte Seite"), &TfrmPrintPreview::LastPage);
    QAction* setup = command(QStringLiteral("tobPrinterOptions"), QStringLiteral("Drucker einrichten"),
                             &TfrmPrintPreview::tobPrinterOptionsClick);
    QAction* print = command(QStringLiteral("tobPrint"), QStringLiteral("Bericht drucken"), &TfrmPrintPreview::tobPrintClick);
    QAction* spool = command(QStringLiteral("tobSpooler"), QStringLiteral("In Druckerspooler drucken"),
                             &TfrmPrintPreview::tobSpoolerClick);
    // Has to be settled before the menus are built, because each menu item copies the enabled
    // state of its tool button just once.
    spool->setEnabled(m_spooler != nullptr);
    QAction* inspector = command(QStringLiteral("tobInspector"), QStringLiteral("Einstellungseditor anzeigen"),
                                 &TfrmPrintPreview::tobInspectorClick);
    QAction* close = command(QStringLiteral("meiClose"), QStringLiteral("&Beenden"), &TfrmPrintPreview::CloseWindow);
    QAction* userScale = command(QStringLiteral("meiUserScale"), QStringLiteral("Ben&utzerdefiniert..."),
                                 &TfrmPrintPreview::meiUserScaleClick);

    m_cboZoom = new QComboBox(tools);
    m_cboZoom->setObjectName(QStringLiteral("cboZoom"));
    m_cboZoom->setEditable(true);
    // Typed values are not added to the list. This keeps the positions fixed, on which
    // cboZoomActivated() depends.
    m_cboZoom->setInsertPolicy(QComboBox::NoInsert);
    m_cboZoom->setFixedWidth(110);
    // The two text entries stand at positions 7 and 8, after seven percentages. cboZoomActivated()
    // tests for these numbers, so an entry added or removed before them must be followed up there.
    m_cboZoom->addItems({QStringLiteral("200"), QStringLiteral("150"), QStringLiteral("100"), QStringLiteral("75"),
                         QStringLiteral("50"), QStringLiteral("25"), QStringLiteral("10"),
                         QStringLiteral("Seitenbreite"), QStringLiteral("Ganze Seite")});
    // This signal comes from a choice by the user, not from setEditText(), so SetZoom() can write
    // to the box without starting another zoom.
    connect(m_cboZoom, &QComboBox::activated, this, &TfrmPrintPreview::cboZoomActivated);
    connect(m_cboZoom->lineEdit(), &QLineEdit::returnPressed, this, &TfrmPrintPreview::cboZoomEnter);

    tools->addActions({load, add, save});
    tools->addSeparator();
    tools->addActions({m_tobPageZoom, m_tobNormal, m_tobPageWidth});
    tools->addSeparator();
    tools->addWidget(m_cboZoom);
    tools->addSeparator();
    tools->addActions({first, prev, next, last});
    tools->addSeparator();
    tools->addActions({setup, print});
    tools->addSeparator();
    tools->addAction(spool);
    tools->addSeparator();
    tools->addAction(inspector);
    tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const std::pair<QAction*, QStyle::StandardPixmap> icons[] = {
        {load, QStyle::SP_DialogOpenButton},         {add, QStyle::SP_FileDialogNewFolder},
        {save, QStyle::SP_DialogSaveButton},         {m_tobPageZoom, QStyle::SP_TitleBarMaxButton},
        {m_tobNormal, QStyle::SP_TitleBarNormalButton}, {m_tobPageWidth, QStyle::SP_ToolBarHorizontalExtensionButton},
        {first, QStyle::SP_MediaSkipBackward},       {prev, QStyle::SP_MediaSeekBackward},
        {next, QStyle::SP_MediaSeekForward},         {last, QStyle::SP_MediaSkipForward},
        {setup, QStyle::SP_FileDialogDetailedView},  {print, QStyle::SP_DriveFDIcon},
        {spool, QStyle::SP_DirIcon},                 {inspector, QStyle::SP_FileDialogInfoView}};
    for (const auto& [action, icon] : icons)
        action->setIcon(style()->standardIcon(icon));

    // Menu items run the handlers of the tool buttons under their own names.
    auto item = [this](QMenu* menu, const QString& name, const QString& text, QAction* twin) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        action->setEnabled(twin->isEnabled());
        // Triggering the tool button's action, instead of calling the handler, keeps a single path
        // for both.
        connect(action, &QAction::triggered, twin, &QAction::trigger);
        return action;
    };
    QMenu* file = menu->addMenu(QStringLiteral("&Datei"));
    item(file, QStringLiteral("meiLoad"), QStringLiteral("Bericht &laden..."), load);
    item(file, QStringLiteral("meiAdd"), QStringLiteral("Bericht &anhängen..."), add);
    item(file, QStringLiteral("meiSave"), QStringLiteral("Bericht &speichern..."), save);
    file->addSeparator();
    item(file, QStringLiteral("meiPrinterSetup"), QStringLiteral("Drucker&einrichtung..."), setup);
    item(file, QStringLiteral("meiPrint"), QStringLiteral("&Drucken"), print);
    item(file, QStringLiteral("meiSpooler"), QStringLiteral("In Druckers&pooler drucken..."), spool);
    file->addSeparator();
    // Closing and the user-defined scale have no tool button, so their actions go into the menus
    // directly.
    file->addAction(close);
    QMenu* view = menu->addMenu(QStringLiteral("&Ansicht"));
    item(view, QStringLiteral("meiPage"), QStringLiteral("&Ganze Seite"), m_tobPageZoom);
    item(view, QStringLiteral("meiWidth"), QStringLiteral("Seiten&breite"), m_tobPageWidth);
    item(view, QStringLiteral("meiNormal"), QStringLiteral("&100 %"), m_tobNormal);
    view->addSeparator();
    view->addAction(userScale);
    QMenu* page = menu->addMenu(QStringLiteral("&Seite"));
    item(page, QStringLiteral("meiFirst"), QStringLiteral("&Erste Seite"), first);
    item(page, QStringLiteral("meiPrior"), QStringLiteral("&Vorherige Seite"), prev);
    item(page, QStringLiteral("meiNext"), QStringLiteral("&Nächste Seite"), next);
    item(page, QStringLiteral("meiLast"), QStringLiteral("&Letzte Seite"), last);
    QMenu* extras = menu->addMenu(QStringLiteral("&Extras"));
    item(extras, QStringLiteral("meiInspector"), QStringLiteral("&Druckvorschaueinstellungen anzeigen"), inspector);
}

// Catches platform::Exception only; other exceptions pass through. The error ends the command at
// the point where it was thrown, so after a failed load the steps behind it, such as Rebuild(), do
// not run and the window keeps its old pages.
void TfrmPrintPreview::Guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const platform::Exception& error) {
        platform::ShowError(error.Message());
    }
}

// Must be called after any change to the report that affects the layout, since the window
// otherwise goes on showing the stored pages. Zoom and, as far as possible, the current page are
// kept.
void TfrmPrintPreview::Rebuild()
{
    TReportRenderer renderer(m_report);
    m_pages = renderer.Layout();
    m_paper = renderer.PaperMm();
    // The pages now follow the format; later edits start from it.
    m_report.PageFormatChanged = false;
    // If the report has shrunk from seven pages to four, page 7 becomes page 4. The inner maximum
    // keeps the upper limit at 1 for a report without pages, as clamp requires limits in ascending
    // order.
    m_page = std::clamp(m_page, 1, std::max(1, PageCount()));
    ShowPage();
    UpdateStatus();
}

void TfrmPrintPreview::ResetView()
{
    m_page = 1;
    SetZoomButtons(false, true, false);
    // Set directly and not through SetZoom(), so that page and zoom change together and the page
    // is drawn once.
    m_zoom = 100;
    m_cboZoom->setEditText(QStringLiteral("100"));
    ShowPage();
    UpdateStatus();
}

// Without pages the total is shown as a question mark, giving "Seite 1 von ?".
void TfrmPrintPreview::UpdateStatus()
{
    m_status->setText(QStringLiteral("    Seite %1 von %2")
                          .arg(m_page)
                          .arg(m_pages.empty() ? QStringLiteral("?") : QString::number(PageCount())));
}

// Renders the current page afresh for the zoom instead of scaling a finished picture, so text
// stays sharp. At 100 % it uses 96 dpi, at 150 % 144 dpi. Pages count from 1, the vector from 0.
void TfrmPrintPreview::ShowPage()
{
    if (m_pages.empty()) {
        m_view->clear();
        return;
    }
    const qreal dpi = 96.0 * m_zoom / 100.0;
    const QImage image = RenderPageImage(m_pages[std::size_t(m_page - 1)], m_paper, dpi);
    m_view->setPixmap(QPixmap::fromImage(image));
    // The scroll area does not resize its widget by default, so the label has to take the size of
    // the new picture itself for the scroll range to fit.
    m_view->resize(image.size());
}

// Numbers out of range are pulled to the first or last page. The previous and next commands rely
// on this and pass their page without a check.
void TfrmPrintPreview::GoToPage(int page)
{
    if (m_pages.empty())
        return;
    m_page = std::clamp(page, 1, PageCount());
    ShowPage();
    UpdateStatus();
}

// Limits the zoom to 5 to 500 % and writes the value really used back into the box, so an entry of
// 900 turns into 500. The zoom buttons are left alone; callers set them afterwards.
void TfrmPrintPreview::SetZoom(int percent)
{
    m_zoom = std::clamp(percent, 5, 500);
    m_cboZoom->setEditText(QString::number(m_zoom));
    ShowPage();
}

void TfrmPrintPreview::SetZoomButtons(bool page, bool normal, bool width)
{
    m_tobPageZoom->setChecked(page);
    m_tobNormal->setChecked(normal);
    m_tobPageWidth->setChecked(width);
}

// Converts the paper width from millimetres to pixels at 96 dpi and fits it into the visible area
// less 20 pixels. A4 is 210 mm or about 793.7 pixels wide; with a viewport of 1000 pixels, 980 *
// 100 / 793.7 gives 123 %. The fraction is dropped so that the page does not exceed the room. The
// fit is calculated once and does not follow a later change of the window size.
void TfrmPrintPreview::ZoomToWidth()
{
    const qreal widthPx = m_paper.width() / 25.4 * 96.0;
    const int room = m_scroll->viewport()->width() - 20;
    SetZoom(widthPx > 0 ? int(room * 100 / widthPx) : 100);
    SetZoomButtons(false, false, true);
}

void TfrmPrintPreview::ZoomToPage()
{
    const qreal widthPx = m_paper.width() / 25.4 * 96.0;
    const qreal heightPx = m_paper.height() / 25.4 * 96.0;
    const QSize room = m_scroll->viewport()->size() - QSize(20, 20);
    if (widthPx <= 0 || heightPx <= 0)
        return;
    // The smaller factor wins, so that both directions fit. For A4 portrait in a viewport of 1000
    // × 700, the width allows 123 % and the height, 680 * 100 / 1122.5, only 60 %, so 60 is used.
    SetZoom(int(std::min(room.width() * 100 / widthPx, room.height() * 100 / heightPx)));
    SetZoomButtons(true, false, false);
}

void TfrmPrintPreview::ResetZoom100()
{
    SetZoom(100);
    SetZoomButtons(false, true, false);
}

void TfrmPrintPreview::FirstPage() { GoToPage(1); }
void TfrmPrintPreview::PrevPage() { GoToPage(m_page - 1); }
void TfrmPrintPreview::NextPage() { GoToPage(m_page + 1); }
void TfrmPrintPreview::LastPage() { GoToPage(PageCount()); }
void TfrmPrintPreview::CloseWindow() { close(); }

void TfrmPrintPreview::cboZoomActivated(int index)
{
    // Positions 7 and 8 are the entries "Seitenbreite" and "Ganze Seite". The others are plain
    // percentages, already in the edit field at this point, and are read from there like typed
    // input.
    if (index == 7) {
        ZoomToWidth();
        return;
    }
    if (index == 8) {
        ZoomToPage();
        return;
    }
    cboZoomEnter();
}

void TfrmPrintPreview::cboZoomEnter()
{
    bool ok = false;
    const int value = m_cboZoom->currentText().trimmed().toInt(&ok);
    // Text that is not a whole positive number is replaced by the zoom in force. This includes
    // "120 %", since the conversion accepts no percent sign.
    if (!ok || value <= 0) {
        m_cboZoom->setEditText(QString::number(m_zoom));
        return;
    }
    SetZoom(value);
    // Compares the zoom after limiting, so the 100 % button lights up exactly when that zoom is in
    // effect. A typed value clears both fitting buttons.
    SetZoomButtons(false, m_zoom == 100, false);
}

void TfrmPrintPreview::meiUserScaleClick()
{
    const std::optional<QString> input =
        platform::Ui().InputText(QStringLiteral("Druckvorschau"), QStringLiteral("Darstellung in % : "), QString());
    if (!input)
        return;
    // Passing the input through the zoom box reuses its checks; an invalid entry just restores the
    // old number.
    m_cboZoom->setEditText(*input);
    cboZoomEnter();
}

void TfrmPrintPreview::tobLoadClick()
{
    const std::optional<QString> file = platform::Ui().OpenFileName(
        {QStringLiteral("Bericht laden"), QString(), kReportFilter, QStringLiteral("ber")});
    if (!file)
        return;
    Guarded([&] {
        m_report.LoadReport(*file);
        TPageSettings settings = m_report.PageSettings();
        // A file without a paper size gets that of the default printer. This has to happen before
        // Rebuild(), which lays the pages out on the paper.
        if (settings.PaperSize == 0)
            settings.PaperSize = DefaultPageSettings().PaperSize;
        m_report.SetPageSettings(settings);
        Rebuild();
        ResetView();
        // An inspector that is already open has to read the changed report again; without one
        // there is nothing to do.
        if (m_inspector)
            m_inspector->Reload();
    });
}

void TfrmPrintPreview::tobAddClick()
{
    const std::optional<QString> file = platform::Ui().OpenFileName(
        {QStringLiteral("Bericht laden"), QString(), kReportFilter, QStringLiteral("ber")});
    if (!file)
        return;
    // Unlike loading, appending sets no page settings here. The whole report is laid out again and
    // the view returns to page 1, not to the first appended page.
    Guarded([&] {
        m_report.AddReport(*file);
        Rebuild();
        ResetView();
        if (m_inspector)
            m_inspector->Reload();
    });
}

void TfrmPrintPreview::tobSaveClick()
{
    const std::optional<QString> file = platform::Ui().SaveFileName(
        {QStringLiteral("Bericht speichern"), QString(), kReportFilter, QStringLiteral("ber")});
    if (!file)
        return;
    Guarded([&] { m_report.SaveReport(*file); });
}

// The dialog works on a copy of the settings, so cancelling leaves the report untouched. A new
// layout is made only if SetPageSettings() answers true; otherwise page and zoom stay as they are.
void TfrmPrintPreview::tobPrinterOptionsClick()
{
    TfrmPageSetup dialog(m_report.PageSettings(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (m_report.SetPageSettings(dialog.Settings())) {
        m_report.PageFormatChanged = false;
        Rebuild();
        ResetView();
        if (m_inspector)
            m_inspector->Reload();
    }
}

void TfrmPrintPreview::tobPrintClick()
{
    if (m_pages.empty())
        return;
    // The result is ignored, because false may simply mean that the user cancelled.
    Guarded([&] { PrintReport(m_report); });
}

void TfrmPrintPreview::tobSpoolerClick()
{
    // The button is disabled without a spooler, but the method is public and can be called
    // directly.
    if (!m_spooler)
        return;
    // The page count handed to the job is that of the layout last made by this window.
    Guarded([&] { SpoolReport(m_report, *m_spooler, PageCount()); });
}

TfrmInspector* TfrmPrintPreview::Inspector() const { return m_inspector.data(); }

void TfrmPrintPreview::tobInspectorClick()
{
    // Created on first use and then shown again. The QPointer becomes null if the inspector is
    // destroyed, in which case the next click makes a new one.
    if (!m_inspector)
        m_inspector = new TfrmInspector(m_report, this);
    m_inspector->show();
    m_inspector->raise();
    m_inspector->activateWindow();
}

void TfrmPrintPreview::closeEvent(QCloseEvent* event)
{
    // Ends the event loop in ShowPreview(). The loop only returns after the current event has been
    // handled, so the base class still gets to process the close.
    emit closed();
    QMainWindow::closeEvent(event);
}

} // namespace output
