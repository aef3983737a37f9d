#pragma once
// The chart window "Grafik": rows of a result table as a chart, with a tool
// bar and the menu "&Grafik" to switch the chart type, 3D, grid lines and
// legend, to draw text fields and lines, to edit the chart in its options
// dialogs, to save it as a picture, to copy it and to hand it to the print
// preview.
//
// Feeding protocol (all numbers count from 1; a number of 0 or above the
// declared count makes the call do nothing):
//
//     auto* window = new TfrmMultiGrafik(&list);
//     window->SetChartCount(1);
//     window->SetSeriesCount(1, n);
//     for k = 1..n: SetPointCount(1, k, m); SetSeriesTitle(1, k, caption);
//                   SetPointValue(1, k, value, j) for j = 1..m
//     SetPointLabel(1, j, label) for j = 1..m
//     window->FinishCharts();
//
// The point count belongs to the chart: the last SetPointCount of any of its
// series decides which points take values and labels.
//
// TGraficList keeps the open chart windows so that all of them can be closed
// (when a project is loaded, and by the window menu) or minimised at once.
// RegisterChartWindows makes the result windows' chart command open a chart
// window fed from a calc::TChartFeed (calc/chartfeed.h).

#include "output/spooler.h"
#include "output/ui/chartpanel.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QMdiArea;
class QMenu;
class QMenuBar;
class QToolButton;
class QVBoxLayout;

namespace calc {
struct TChartFeed;
}

namespace platform {
class UiServices;
}

namespace output {

class TfrmMultiGrafik;

class TGraficList : public QObject {
    Q_OBJECT
public:
    TGraficList() = default;
    ~TGraficList() override;

    void Register(TfrmMultiGrafik* window);
    // Removes the entry; frees the window when asked and still there.
    void Remove(int index, bool free);
    int IndexOf(const TfrmMultiGrafik* window) const;
    int Count() const { return int(m_windows.size()); }
    TfrmMultiGrafik* Window(int index) const;
    void CloseAll();
    void MinimizeAll();

private:
    std::vector<QPointer<TfrmMultiGrafik>> m_windows;
};

class TfrmMultiGrafik : public QWidget {
    Q_OBJECT
public:
    // The chart types: index = menu tag = picker position.
    enum ChartType : int {
        kPoints = 0, kLinePoints, kLines, kStairs, kBarsSide, kBars100, kBarsStacked, kChartTypeCount
    };
    static QString ChartTypeCaption(int type);
    static QString ChartTypeHint(int type);
    // The type's picture; `picker` gives the picker's variant.
    static QPixmap ChartTypeGlyph(int type, bool picker = false);
    static QString ShapeHint(int index);
    static QPixmap ShapeGlyph(int index);

    // Registers the window in the list (nullptr: in none).
    explicit TfrmMultiGrafik(TGraficList* list, QWidget* parent = nullptr);
    ~TfrmMultiGrafik() override;

    // --- feeding
    void SetChartCount(int n);
    void SetSeriesCount(int chart, int n);
    void SetSeriesTitle(int chart, int series, const QString& title);
    void SetPointCount(int chart, int series, int n);
    void SetPointLabel(int chart, int point, const QString& label);
    void SetPointValue(int chart, int series, double value, int point);
    void FinishCharts();
    // The whole protocol for one chart from a feed.
    void Feed(const calc::TChartFeed& feed);

    int ChartCount() const { return int(m_charts.size()); }
    // The chart (from 1) or nullptr.
    TChartPanel* Panel(int chart = 1) const;
    int SeriesCountOf(int chart) const;
    int PointCountOf(int chart) const;
    int CurrentType() const { return m_type; }

    // --- commands, on the first chart
    void SetChartType(int type);
    void Toggle3D();
    void ToggleHorzGrid();
    void ToggleVertGrid();
    void ToggleLegend();
    // Shape index 0-7 (line, rectangle, ...); -1 cancels.
    void ChooseShape(int index);
    void FormatSelected();
    void DeleteSelected();
    // Runs the options dialog on the pages of the mask.
    void EditOptions(int pageMask);
    void SyncButtons();
    // The extension of the file name decides the format: ".bmp", ".png",
    // ".svg", ".emf"; any other (or none) is replaced by ".emf", the
    // preselected type.
    // Raises platform::EInOutError when the file cannot be written.
    void SaveTo(const QString& fileName);
    void SaveMenuClick();
    void CopyBitmap();
    void CopyMetafile();
    // Hands the chart to the report composer as a chart picture (a
    // metafile recorded from its drawing) and shows the print preview until
    // it is closed.
    void PreviewClick();
    // Where the preview's spooled reports go (nullptr: none).
    void SetSpooler(TSpooler* spooler) { m_spooler = spooler; }

    // The chart as a picture of the panel's size on white, and as an SVG
    // drawing.
    QImage ChartImage() const;
    QByteArray ChartSvg() const;
    // The chart as an enhanced metafile; empty when it cannot be recorded.
    QByteArray ChartEmf() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Entry {
        std::unique_ptr<TChartPanel> panel;
        int seriesCount = 0;
        int pointCount = 0;
    };
    Entry* EntryOf(int chart);
    void BuildMenus();
    void BuildToolBar();
    void ArtClick();
    void ShapeClick();

    QPointer<TGraficList> m_list;
    QPointer<TSpooler> m_spooler;
    std::vector<Entry> m_charts;
    int m_type = kBarsSide;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_chartArea = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QToolButton* m_spbPreview = nullptr;
    QToolButton* m_spbArt = nullptr;
    QToolButton* m_spb3D = nullptr;
    QToolButton* m_spbHorzGrid = nullptr;
    QToolButton* m_spbVertGrid = nullptr;
    QToolButton* m_spbLegend = nullptr;
    QToolButton* m_spbShape = nullptr;
    QToolButton* m_spbDialog = nullptr;
    QAction* m_mei3D = nullptr;
    QAction* m_typeItems[kChartTypeCount] = {};
};

// The chart command of the result windows: a chart window for each feed, in
// the area (top-level without one), listed in the list; its print preview
// spools into the spooler.
void RegisterChartWindows(platform::UiServices& ui, QMdiArea* area, TGraficList* list,
                          TSpooler* spooler = nullptr);

} // namespace output
