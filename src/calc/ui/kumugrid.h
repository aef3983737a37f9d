#pragma once
// The result grid: one cumulated result table (TKumuFeld) shown as a grid
// with row titles in a tree, column titles (turned by 90 degrees where the
// title cell says so), an optional row of group titles over blocks of
// columns, numbers right-aligned with negative numbers in their own colour
// and total rows bold on yellow. Rows are marked with the mouse and dragged
// into another grid (which appends copies) or onto the main window's empty
// area (which opens a new table with them).
//
// The data half (table, marks, group titles, colours, counts and the file
// form) lives in calc::TKumuGridState; the grid shows it and delegates.
//
// Ownership of the table: SetFeld attaches without any change of ownership
// (see TKumuGridState::SetFeld); GiveFeld makes the grid the owner, TakeFeld
// hands the owned table back. A table read by CreateFromStream is owned.
//
// Dropping onto the main window: while a drag of marked rows runs,
// DraggedGrid() names its source. The main window's MDI area accepts the
// drag when DraggedGrid()->CanDropToNewTable() (or just when the mime data
// carries kDragMimeType and that is true) and calls DropToNewTable() on the
// drop; the new table then goes to the source grid's new-table handler.

#include "calc/kumugridstate.h"
#include "platform/ui/grids.h"

#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QMimeData;

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace shell {
class TPropertyObject;
}

namespace calc {

class TKumuFeld;

class TKumuGrid : public platform::ui::TDrawGrid {
    Q_OBJECT
public:
    // The mime type of a drag of marked rows; the data is the source grid's
    // address, meaningful only inside this process.
    static constexpr const char* kDragMimeType = "application/x-tvr-kumurows";
    // Pixels per tree level of row titles, and the width of the expand area
    // at the right edge of a title cell with children.
    static constexpr int kIndent = 15;
    static constexpr int kExpandArea = 20;

    // (grid, column, row): a double click on a row or column title outside
    // the expand area; column and row are grid cells.
    using TDblClickHandler = std::function<void(TKumuGrid*, int, int)>;
    // (grid, new table): the rows dropped onto the main window; the handler
    // owns the table.
    using TNewTableHandler = std::function<void(TKumuGrid*, std::unique_ptr<TKumuFeld>)>;

    explicit TKumuGrid(QWidget* parent = nullptr);
    ~TKumuGrid() override;

    // --- the table (see the top of this file)
    void SetFeld(TKumuFeld* table);
    TKumuFeld* Feld() const { return m_state.Feld(); }
    std::unique_ptr<TKumuFeld> TakeFeld();
    // The table owned before is handed back, not freed.
    std::unique_ptr<TKumuFeld> GiveFeld(std::unique_ptr<TKumuFeld> table);
    TKumuGridState& State() { return m_state; }
    const TKumuGridState& State() const { return m_state; }

    // --- the project settings whose decimals the numbers show with (not
    // owned: they belong to the project of the window); without any, numbers
    // show with kDefaultDecimals.
    void SetSettings(const shell::TPropertyObject* settings);
    const shell::TPropertyObject* Settings() const;
    int Decimals() const;

    // --- group titles
    bool HasGroupTitles() const { return m_state.HasGroupTitles(); }
    void SetGroupTitles(bool on);
    void AddGroupTitle(int first, int last, const QString& text);
    void CopyGroupTitles(const TKumuGrid& other);
    int GetGroupTitleCount() const { return m_state.GetGroupTitleCount(); }
    const TTitleObject* GetGroupTitle(int n) const { return m_state.GetGroupTitle(n); }
    // The pixel width of the group title n as it is painted: span × width of
    // column 1; 0 outside the list.
    int GroupWidth(int n) const;

    // --- drops from other grids
    bool GetAcceptDrop() const { return m_state.GetAcceptDrop(); }
    void SetAcceptDrop(bool on);

    // --- marks (table rows from 1)
    bool IsMarked(int row) const { return m_state.IsMarked(row); }
    void SetMarked(int row, bool flag);
    void UnmarkAll();
    int MarkedCount() const { return m_state.MarkedCount(); }
    void DeleteMarkedRows();

    // --- layout
    void Transpose();
    // Measures every title and cell with the grid's font and sets the row
    // heights, column widths and totals; tells the parent to re-fit.
    void AutoSizeCells();
    int TotalHeight() const { return m_state.TotalHeight(); }
    int TotalWidth() const { return m_state.TotalWidth(); }
    // The font dialog (no colours, no effects) from the grid's font; on OK
    // the grid takes the chosen font without bold and re-sizes.
    void ChooseFont();
    // Takes font without bold and re-sizes (what ChooseFont does on OK).
    void ApplyFont(const QFont& font);
    // Expands or collapses the row (table row from 1) or column (from 1)
    // node, as the double click on its expand area does; false when it has
    // no children.
    bool ToggleRow(int row);
    bool ToggleColumn(int column);

    // --- output
    // The table's clipboard text (TKumuFeld::CopyToClipboard), its group
    // titles in a line above the column titles; with put it goes onto the
    // clipboard. mark: a line before what the copy adds (a stale window's
    // marked title), empty for none. Answers the text.
    QString CopyToClipboard(bool put = true, const QString& mark = QString());
    // Print shows the table in the print preview registered for
    // kPrintPreviewKind (calc/printrequest.h), which asks BuildPrintCells
    // for the cells in the program's table colours; false without a table
    // or without a preview.
    bool Print(const QString& caption);
    std::vector<TPrintRow> BuildPrintCells(int first, int last, const TTableColors& colors) const;

    // --- file form
    void SaveToStream(platform::BinaryWriter& file) const;
    // Replaces grid and table by the file's; raises platform::EInOutError on
    // a short or damaged file and changes nothing then.
    virtual void CreateFromStream(platform::BinaryReader& file);

    // --- handlers
    void SetOnDblClick(TDblClickHandler handler) { m_onDblClick = std::move(handler); }
    const TDblClickHandler& OnDblClick() const { return m_onDblClick; }
    void SetOnNewTable(TNewTableHandler handler) { m_onNewTable = std::move(handler); }
    const TNewTableHandler& OnNewTable() const { return m_onNewTable; }

    // --- dragging
    // The source grid of the drag of marked rows in progress, or nullptr.
    static TKumuGrid* DraggedGrid();
    // The grid a mime object of a row drag came from, or nullptr (also when
    // that grid is gone).
    static TKumuGrid* SourceOf(const QMimeData* data);
    // The main window may take the rows: rows are marked and a new-table
    // handler is set.
    bool CanDropToNewTable() const;
    // The main window's drop: a new table of the marked rows goes to the
    // new-table handler. False (nothing happens) when CanDropToNewTable is.
    bool DropToNewTable();
    // Appends copies of the source's marked rows (the drop on this grid);
    // false when this grid refuses drops or nothing was marked.
    bool AcceptRowsFrom(TKumuGrid& source);
    // Whether this grid takes rows dragged from source (the source itself
    // included). The pivot grid refuses what it cannot take.
    virtual bool AcceptsDropFrom(const TKumuGrid& source) const;
    // The drop state text: 0 "Zeile ziehen", 1 "Zeile einfügen", 2 "Neue
    // Tabelle"; empty for anything else.
    virtual QString GetStateText(int state) const;

    // The grid row of a table row and back (the group-title row shifts them).
    int GridRowOfTable(int row) const { return row + m_state.TitleRow(); }
    int TableRowOfGrid(int gridRow) const { return gridRow - m_state.TitleRow(); }
    // Whether a viewport point lies in the expand area of a title cell.
    bool InExpandArea(int col, int row, const QPoint& point) const;

signals:
    // A right click: the table window pops its menu up there.
    void popupRequested(QPoint globalPos);
    // Rows were appended by a drop, or marked rows deleted.
    void rowsChanged();
    // AutoSizeCells (or Transpose) changed the totals: the window re-fits.
    void sizesChanged();

protected:
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool fixed) override;
    void AfterPaint(QPainter& painter) override;
    // A press on the header (column-title) row outside the expand area: the
    // pivot grid starts dragging its column fields there. Default: nothing,
    // false.
    virtual bool HeaderMouseDown(int col, const QPoint& point);
    // Starts the drag of the marked rows (called when the mouse moves after
    // a press that left the pressed row marked).
    virtual void StartRowDrag();
    // Syncs the widget's counts from the data half.
    void ApplyCounts();
    void resizeEvent(QResizeEvent* event) override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void TellParentToFit();
    // Shows a scroll bar only where the grid at its present size cannot show
    // all of its rows (columns), counting the room the other bar takes, and
    // scrolls back to the first row (column) where all of them fit. Runs on
    // every resize and after AutoSizeCells.
    void ChooseScrollBars();

    TKumuGridState m_state;
    QPointer<const shell::TPropertyObject> m_settings;
    TDblClickHandler m_onDblClick;
    TNewTableHandler m_onNewTable;
    bool m_dragArmed = false;
    QPoint m_pressPos;
};

// The drag of marked rows in progress: its state and the image it shows.
class TKumuDrag {
public:
    enum State { None = -1, Refused = 0, InsertRows = 1, NewTable = 2 };

    explicit TKumuDrag(TKumuGrid* source);
    virtual ~TKumuDrag();

    TKumuGrid* Source() const { return m_source; }
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    // The text for the state (the source grid's GetStateText).
    virtual QString GetStateText() const;
    // The drag image: the row symbol with the state text in bold red on a
    // silver field.
    QPixmap Image() const;

    // The drag in progress, or nullptr.
    static TKumuDrag* Current();

private:
    TKumuGrid* m_source;
    int m_state = None;
};

} // namespace calc
