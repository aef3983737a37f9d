#pragma once
// The print preview window "Druckvorschau": the laid-out pages of a report
// with zoom, page navigation, loading, appending and saving report files,
// page setup, printing, spooling and the settings editor.
//
// ShowPreview is the composer's preview: it sets the page up, opens the
// window and returns when the window has been closed.

#include "output/printpreview.h"
#include "output/ui/reportrender.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QPrinter;
class QScrollArea;
class QStatusBar;
class QToolBar;

namespace calc {
struct TCellRecord;
struct TTableColors;
} // namespace calc

namespace platform {
class UiServices;
}

namespace output {

class TSpooler;
class TfrmInspector;

// The page settings a new preview starts with: margins of 20 mm, paper and
// orientation of the default printer (A4 portrait without printer).
TPageSettings DefaultPageSettings();

// The composer's preview. keepPageSettings: the page object's margins and
// orientation stay (a loaded report); otherwise the margins become 20 mm.
void ShowPreview(TPrintPreview& report, TSpooler* spooler, bool keepPageSettings);

// Prints a report: on the system's printer through the print dialog, or,
// with no printer installed, into a PDF file the user names. false when
// nothing was printed.
bool PrintReport(TPrintPreview& report);

// Spools the report: the description dialog, then the report file and the
// job. false when cancelled or without spooler.
bool SpoolReport(TPrintPreview& report, TSpooler& spooler, int pageCount);

// Prints a stored report file without preview; raises platform::EInOutError
// for an unreadable file.
bool PrintReportFile(const QString& fileName);

// A table object from printed cells of a result table: the header row
// centred, row titles left, values right.
TTablePreview* AddResultTable(TPrintPreview& report, const QString& caption,
                              const std::vector<std::vector<calc::TCellRecord>>& rows,
                              const calc::TTableColors& colors);

// A table object that refills its column range from the maker of a table
// window (calc::TTablePrintRequest::cells), all columns at first.
TTablePreview* AddResultTable(TPrintPreview& report, const QString& caption,
                              std::function<std::vector<std::vector<calc::TCellRecord>>(
                                  const calc::TTableColors&, int& first, int& last)> cells,
                              const calc::TTableColors& colors);

// Registers the preview of result tables for their "Drucken" (the editor
// kind "TPrintPreview" on calc::TTablePrintRequest). The spooler (may be
// nullptr) takes spooled reports; colors answers the program's table
// colours (the defaults when empty).
void RegisterPrintPreview(platform::UiServices& ui, TSpooler* spooler,
                          std::function<calc::TTableColors()> colors = {});

class TfrmPrintPreview : public QMainWindow {
    Q_OBJECT
public:
    TfrmPrintPreview(TPrintPreview& report, TSpooler* spooler, QWidget* parent = nullptr);
    ~TfrmPrintPreview() override;

    // Lays the report out again and shows the current page.
    void Rebuild();
    // Page 1, zoom 100.
    void ResetView();
    void UpdateStatus();

    int PageCount() const { return int(m_pages.size()); }
    int CurrentPage() const { return m_page; }
    int Zoom() const { return m_zoom; }
    const std::vector<TRenderedPage>& Pages() const { return m_pages; }
    QSizeF PaperMm() const { return m_paper; }
    TPrintPreview& Report() { return m_report; }

    void GoToPage(int page);
    void SetZoom(int percent);
    void ZoomToWidth();
    void ZoomToPage();

    // The handlers of the commands.
    void tobLoadClick();
    void tobAddClick();
    void tobSaveClick();
    void tobPrinterOptionsClick();
    void tobPrintClick();
    void tobSpoolerClick();
    void tobInspectorClick();
    TfrmInspector* Inspector() const;
    void cboZoomActivated(int index);
    void cboZoomEnter();
    void meiUserScaleClick();
    void FirstPage();
    void PrevPage();
    void NextPage();
    void LastPage();
    void ResetZoom100();
    void CloseWindow();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void ShowPage();
    void SetZoomButtons(bool page, bool normal, bool width);
    // Runs a command that may fail on a file; the error is shown.
    void Guarded(const std::function<void()>& command);

    TPrintPreview& m_report;
    TSpooler* m_spooler;
    std::vector<TRenderedPage> m_pages;
    QSizeF m_paper;
    int m_page = 1;
    int m_zoom = 100;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_view = nullptr;
    QLabel* m_status = nullptr;
    QComboBox* m_cboZoom = nullptr;
    QAction* m_tobPageZoom = nullptr;
    QAction* m_tobNormal = nullptr;
    QAction* m_tobPageWidth = nullptr;
    QPointer<TfrmInspector> m_inspector;
};

} // namespace output
