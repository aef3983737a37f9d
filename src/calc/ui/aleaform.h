#pragma once
// The cube pivot window: a result cube shown as a table, one dimension down
// the rows, one across the columns, every further one a page dimension whose
// chosen element filters the view. Dragging a dimension's panel, caption or
// selector, or the grid's header row, onto another dimension's place swaps
// the two roles and computes the table again. The descriptors and their
// rules live in calc/dimobject.h; the deriving windows (babktcube.h) build
// them and compute the table.

#include "calc/dimobject.h"
#include "calc/ui/kumugrid.h"
#include "calc/ui/stalemark.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QMimeData;
class QMenuBar;
class QAction;

namespace calc {

class TfrmAlea;
class TKumuFeld;

// The mime type of a pivot drag; the data is the source's role: the key of a
// page dimension, or -1 for the grid.
inline constexpr const char* kAleaDragMimeType = "application/x-tvr-aleadrag";
// The data of a pivot drag of that source; the caller owns it.
QMimeData* AleaDragData(int key);

class TAleaGrid : public TKumuGrid {
    Q_OBJECT
public:
    explicit TAleaGrid(TfrmAlea& form, QWidget* parent = nullptr);
    // 0 the row dimension was dragged or dropped on, 1 the column dimension.
    int tag = 0;
    bool AcceptsDropFrom(const TKumuGrid& source) const override;
    // Whether a pivot drag of that source (-1 the grid itself with its tag)
    // may drop on the cell.
    bool AcceptsAleaDrop(int sourceKey, int col, int row) const;

protected:
    bool HeaderMouseDown(int col, const QPoint& point) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TfrmAlea& m_form;
};

// A page dimension's panel, caption or selector: a left-button drag started
// on it carries the dimension's key, and a pivot drag of another dimension
// dropped on it swaps the two. The selector keeps its own mouse handling (its
// list still opens and closes); the panel and caption take the mouse alone.
template <class Base>
class TAleaDragSource : public Base {
public:
    TAleaDragSource(TfrmAlea& form, int key, QWidget* parent);
    int Key() const { return m_key; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    TfrmAlea& m_form;
    int m_key;

private:
    QPoint m_press;
    bool m_armed = false;
};

extern template class TAleaDragSource<QComboBox>;
extern template class TAleaDragSource<QLabel>;
extern template class TAleaDragSource<QFrame>;

// Owner-drawn selector of a page dimension.
class TAleaBox : public TAleaDragSource<QComboBox> {
    Q_OBJECT
public:
    TAleaBox(TfrmAlea& form, int key, QWidget* parent);
    void Fill(TDimObject* root);
    TDimObject* Root() const { return m_root; }
    void showPopup() override;

private:
    TDimObject* m_root = nullptr;
};

class TAleaLabel : public TAleaDragSource<QLabel> {
    Q_OBJECT
public:
    TAleaLabel(TfrmAlea& form, int key, QWidget* parent);
};

class TAleaPanel : public TAleaDragSource<QFrame> {
    Q_OBJECT
public:
    TAleaPanel(TfrmAlea& form, int key, QWidget* parent);
    void Bind(TDimObject* root);
    TAleaLabel* Label() const { return m_label; }
    TAleaBox* Box() const { return m_box; }

private:
    TAleaLabel* m_label;
    TAleaBox* m_box;
};

class TfrmAlea : public QWidget {
    Q_OBJECT
public:
    // (window, its table, full, descriptors): computes the table for the
    // current keys and page selections.
    using TBuildTable = std::function<void(TfrmAlea&, std::unique_ptr<TKumuFeld>&, bool, TDimList&)>;

    explicit TfrmAlea(QWidget* parent = nullptr);
    ~TfrmAlea() override;

    void SetBuildTable(TBuildTable build) { m_buildTable = std::move(build); }
    // Takes the list over; each root gets its position as key.
    void SetDimensions(TDimList dimensions);
    TDimObject* FindDimension(int key) const { return calc::FindDimension(m_dimensions, key); }
    TDimList& Dimensions() { return m_dimensions; }
    void Rebuild(bool full);
    virtual void RefreshPages();
    void RefreshAll();
    void BindPanels();
    void FitToGrid();
    // Shows the window fitted to its grid; grow lets it first take the room
    // the whole grid needs (a window put back where it was keeps its size).
    void ShowFitted(bool grow = true);
    void ClearDimensions();
    // A selector chose another element.
    void PageChanged(int key, int index);
    // A drop of sourceKey on targetKey (-1 the grid: swaps rows and columns
    // when both are the grid, else the grid's tag names its role).
    void SwapDimensions(int sourceKey, int targetKey);

    TAleaGrid* Grid() const { return m_grid; }
    TKumuFeld* Table() const { return m_table.get(); }
    // The table on screen: while the project's settings of the grid suppress
    // zero rows, a copy of Table() without its empty rows (rows keep their
    // ids in Table(), TKumuFeld::SourceRowId); else Table() itself.
    TKumuFeld* ShownTable() const { return m_grid->Feld(); }
    // The status line at the window's foot ("lblStatus"): shown while it has
    // a text.
    void SetStatusText(const QString& text);
    QString StatusText() const;
    // The window's caption, without the stale mark that the title on screen
    // carries (windowTitle).
    QString Title() const { return m_title.Caption(); }
    // The title with the stale mark, as on screen: what the table is printed
    // and exported under.
    QString ShownTitle() const { return m_title.Shown(); }
    void SetTitle(const QString& title) { m_title.SetCaption(title); }
    // The numbers shown are not the project's current results any more: the
    // title carries the mark and the banner ("lblStale") stands above the
    // grid (calc/ui/stalemark.h). The window keeps its size: the grid makes
    // the room and gets it back when the banner goes.
    void SetStaleMark(bool stale);
    bool HasStaleMark() const { return m_title.IsStale(); }
    QFrame* BottomPanel() const { return m_pnlBottom; }
    const std::vector<TAleaPanel*>& Panels() const { return m_panels; }
    QMenu* TableMenu() const { return m_mmuTable; }
    QMenuBar* MenuBar() const { return m_menuBar; }

    // The menu items the deriving windows give their actions.
    QAction* actPrint = nullptr;
    QAction* actExportFile = nullptr;
    QAction* actExportClipboard = nullptr;
    QAction* actChart = nullptr;
    QAction* actFont = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    std::unique_ptr<TKumuFeld> m_table;

private:
    std::unique_ptr<TKumuFeld> m_shown;
    // The window size that shows whole rows and columns of the grid within
    // the client size, with the page panels in full.
    // bars, when given, tells whether a horizontal and a vertical scroll bar
    // are needed.
    QSize FittedSize(const QSize& client, bool* bars = nullptr) const;
    void ApplyFit(const QSize& client);
    // The page panels flow from left to right and onto further lines, so
    // that every one stays inside the window at any width; the bottom panel
    // is as high as its lines need at that width.
    void LayOutPanels(int width);
    int PagesHeight(int width) const;
    // The width that shows the panels on one line.
    int PagesWidth() const;
    void GridSizesChanged();
    // The copy without empty rows, when there is one to show.
    TKumuFeld* HideZeroRows();
    // The rows the user opened or closed in the copy stay so in the table,
    // which keeps them over the next computation.
    void TakeBackExpansion();
    // Sizes the window to show its whole grid, as far as the room allows.
    void GrowToGrid();
    // Shows or hides the status line, the window growing or shrinking by it.
    void ShowLine(QLabel* line, bool show);

    QMenuBar* m_menuBar;
    QMenu* m_mmuTable;
    QFrame* m_pnlBottom;
    QLabel* m_banner;
    QLabel* m_status;
    TMarkedTitle m_title{*this, QString()};
    TDimList m_dimensions;
    std::vector<TAleaPanel*> m_panels;
    TBuildTable m_buildTable;
    TAleaGrid* m_grid;
    bool m_fitting = false;
    bool m_fitPending = false;
    // The last fit showed the whole grid.
    bool m_showsWhole = false;
};

} // namespace calc
