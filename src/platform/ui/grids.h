#pragma once
// The program's own grids.
//
// TClickGrid: a matrix of button-like cells under clickable row and column
// headers (row 0 and column 0). Its selection is its own (never the grid's
// current cell); a data cell is activated by Space or by pressing and
// releasing the mouse on it, a header click renames the header or goes to the
// owner. The parameter tables show their parameters and types in it.
//
// TItemGrid: a two-column list of typed items (caption and value) whose value
// column is edited in place by TGridEditor, with a pick button and a pop-up
// list for yes/no items. Section rows (kind 6) span the grid and cannot be
// entered. Values are shown and stored by one rounding rule, so merely
// entering and leaving a row never changes a value.
//
// Both paint their own cells on a small draw-grid base: cell (col, row)
// coordinates, fixed leading rows and columns, and scrolling by whole cells.

#include <QAbstractScrollArea>
#include <QColor>
#include <QLineEdit>
#include <QListWidget>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace model {
class TTime;
}

namespace platform::ui {

// ---------------------------------------------------------------------------
// The draw-grid base: geometry, scrolling, current cell and per-cell painting.
class TDrawGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TDrawGrid(QWidget* parent = nullptr);

    int ColCount() const { return int(m_colWidths.size()); }
    int RowCount() const { return int(m_rowHeights.size()); }
    virtual void SetColCount(int count);
    virtual void SetRowCount(int count);
    int FixedCols() const { return m_fixedCols; }
    int FixedRows() const { return m_fixedRows; }
    void SetFixedCols(int count);
    void SetFixedRows(int count);

    int DefaultColWidth() const { return m_defaultColWidth; }
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    // Sets every column (row) to the new default.
    void SetDefaultColWidth(int width);
    void SetDefaultRowHeight(int height);
    int ColWidth(int col) const;
    int RowHeight(int row) const;
    virtual void SetColWidth(int col, int width);
    void SetRowHeight(int row, int height);
    int GridLineWidth() const { return m_gridLineWidth; }

    // The first scrollable column and row shown.
    int LeftCol() const { return m_leftCol; }
    int TopRow() const { return m_topRow; }
    void SetTopRow(int row);
    void SetLeftCol(int col);

    // The grid's current cell. SetCurrentCell asks SelectCell first.
    int Col() const { return m_col; }
    int Row() const { return m_row; }
    bool SetCurrentCell(int col, int row);

    // The cell's rectangle in viewport coordinates; empty when not visible.
    QRect CellRect(int col, int row) const;
    // The cell under a viewport point; false (and -1, -1) outside the cells.
    bool MouseToCell(const QPoint& point, int& col, int& row) const;
    // Scrolls so that the cell is visible.
    void MakeVisible(int col, int row);

    void InvalidateCell(int col, int row);
    void InvalidateCol(int col);
    void InvalidateRow(int row);

protected:
    // Asked before the current cell moves there; false refuses.
    virtual bool SelectCell(int col, int row);
    // Paints one cell; fixed tells whether it lies in a fixed row or column.
    virtual void DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool fixed);
    // Runs after all cells are painted.
    virtual void AfterPaint(QPainter& painter);
    // After the geometry or the scroll position changed.
    virtual void LayoutChanged();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

    void UpdateScrollBars();
    // The x of a column's left edge (y of a row's top), -1 when scrolled away.
    int ColLeft(int col) const;
    int RowTop(int row) const;
    // Scrollable rows that fit below the fixed rows from TopRow on.
    int VisibleRowCount() const;

    bool m_drawGridLines = true;
    QColor m_color = Qt::white;
    QColor m_fixedColor = QColor(0xC0, 0xC0, 0xC0);

private:
    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    int m_gridLineWidth = 1;
    int m_leftCol = 1;
    int m_topRow = 1;
    int m_col = 1;
    int m_row = 1;
    bool m_updatingScroll = false;
};

// ---------------------------------------------------------------------------
// The click grid's cell store: one string list per row, each with one string
// per column. A new cell holds "leer".
class TGridStrings {
public:
    TGridStrings(int colCount = 2, int rowCount = 2);

    int ColCount() const { return m_colCount; }
    int RowCount() const { return int(m_rows.size()); }
    // Grow with "leer" cells, shrink from the end.
    void SetColCount(int count);
    void SetRowCount(int count);

    // Empty outside the store.
    QString Cell(int col, int row) const;
    // Ignored outside the store.
    void SetCell(int col, int row, const QString& text);

    void AppendCol();
    void AppendRow();
    // Ignored outside the store.
    void RemoveCol(int col);
    void RemoveRow(int row);

private:
    int m_colCount = 0;
    std::vector<QStringList> m_rows;
};

class TClickGrid : public TDrawGrid {
    Q_OBJECT
public:
    // The mouse states.
    enum TMouseState : std::uint8_t {
        msIdle = 0,
        msCellOff = 1,    // pressed on the selected cell, pointer off it
        msCellDown = 2,   // pressed on the selected cell
        msHeaderOff = 3,  // pressed on a header, pointer off it
        msHeaderDown = 4, // pressed on a header
        msBusy = 5,       // a handler or dialog runs; mouse input is ignored
    };
    // Header frames.
    enum THeaderFrame { hfPlain = 0, hfRaised = 3, hfSunken = 4 };

    explicit TClickGrid(QWidget* parent = nullptr);
    ~TClickGrid() override;

    int SelectedCol() const { return m_selCol; }
    int SelectedRow() const { return m_selRow; }
    QColor HeaderColor() const { return m_headerColor; }
    void SetHeaderColor(const QColor& color);
    bool RenameAllowed() const { return m_renameAllowed; }
    void SetRenameAllowed(bool allowed) { m_renameAllowed = allowed; }
    int HotCol() const { return m_hotCol; }
    int HotRow() const { return m_hotRow; }
    TMouseState MouseState() const { return m_mouseState; }
    const TGridStrings& Strings() const { return *m_strings; }
    // The store follows the grid's size.
    void SetColCount(int count) override;
    void SetRowCount(int count) override;

    // The stored text; empty outside the store.
    QString GetCellText(int col, int row) const;
    // Stores the text; with fit the column is sized to its widest text.
    void SetCellText(int col, int row, const QString& text, bool fit);
    // Width := widest text of the column in bold + 10; true when it changed.
    bool AutoSizeColumn(int col);
    void AutoSizeColumns();
    // With ask, "Neuer Eintrag" edits the text first (Cancel answers false);
    // appends a column (row) whose header is the text.
    bool AddColumn(QString& text, bool fit, bool ask);
    bool AddRow(QString& text, bool fit, bool ask);
    // Ignored outside the grid; keeps the selection inside it.
    void DeleteColumn(int col);
    void DeleteRow(int row);
    // Back to 2 x 2 cells, selection (1, 1), no hot header, idle.
    void Clear();
    void SelectCellAt(int col, int row);
    // Repaints the cell, pumps pending events, then OnCellActivate, or a beep
    // when nothing listens.
    void ActivateCell(int col, int row);
    // "Zelle ändern": the new text of a header; false when cancelled or when
    // renaming is not allowed.
    bool AskCellName(QString& text);
    // Invalidates the client area right of the last column and below the last row.
    void RepaintUncovered();

signals:
    void OnCellActivate(platform::ui::TClickGrid* sender, int col, int row);
    void OnColumnHeaderClick(platform::ui::TClickGrid* sender, int col);
    void OnRowHeaderClick(platform::ui::TClickGrid* sender, int row);
    void OnSelectionChange(platform::ui::TClickGrid* sender);
    // A system beep was given.
    void beeped();

protected:
    bool SelectCell(int col, int row) override;
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool fixed) override;
    void AfterPaint(QPainter& painter) override;
    void DrawHeaderFrame(QPainter& painter, int col, int row, THeaderFrame frame);

    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Beep();
    void SetHot(int col, int row, THeaderFrame frame);
    void SyncStore();

    int m_selCol = 1;
    int m_selRow = 1;
    QColor m_headerColor = QColor(0x00, 0xFF, 0x00);
    bool m_renameAllowed = true;
    int m_hotCol = 0;
    int m_hotRow = 0;
    THeaderFrame m_hotFrame = hfPlain;
    TMouseState m_mouseState = msIdle;
    std::unique_ptr<TGridStrings> m_strings;
};

// ---------------------------------------------------------------------------
// The item grid's items. Not the cube item of the model of the same name.
class TItemObject {
public:
    enum TItemKind : std::uint8_t {
        ikDate = 0,    // a month index
        ikYesNo = 1,   // "Ja" / "Nein"
        ikInteger = 2,
        ikReal = 3,    // shown and stored with 2 decimals
        ikText = 4,
        ikChoice = 5,  // the index of the chosen pick-list entry
        ikSection = 6, // a section caption across the grid
    };
    static constexpr int kRealDecimals = 2;

    TItemObject(std::uint8_t kind, const QString& caption);

    std::uint8_t GetKind() const { return m_kind; }
    // Answers the previous kind.
    std::uint8_t SetKind(std::uint8_t kind);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }

    // The value text by kind.
    QString GetText() const;
    // Parses edited text; text that cannot be read keeps the value.
    void SetText(const QString& text);
    // The initial value: a month index, boolean, integer, real or text.
    void SetValue(const QVariant& value);

    QString TextValue() const { return m_text; }
    bool YesNo() const { return m_yesNo; }
    std::int16_t Date() const { return m_date; }
    std::int32_t Integer() const { return m_integer; }
    long double Real() const { return m_real; }
    void SetDate(int monthIndex) { m_date = std::int16_t(monthIndex); }
    void SetInteger(std::int32_t value) { m_integer = value; }
    // Stored rounded to kRealDecimals, as shown.
    void SetReal(long double value);
    void SetYesNo(bool value) { m_yesNo = value; }

private:
    QString m_text;
    std::uint8_t m_kind = ikText;
    bool m_yesNo = false;
    std::int16_t m_date = 0;
    std::int32_t m_integer = 0;
    long double m_real = 0;
    QString m_caption;
};

// ---------------------------------------------------------------------------
// The two-column string grid: captions in column 0, values in column 1, which
// fills the rest of the width. Only cells of column 1 become current.
class TGridEditor;

class TWorkGrid : public TDrawGrid {
    Q_OBJECT
public:
    explicit TWorkGrid(QWidget* parent = nullptr);
    ~TWorkGrid() override;

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    void SetRowCount(int count) override;
    void SetColWidth(int col, int width) override;
    // The column pressed last.
    int PressedCol() const { return m_pressedCol; }
    TGridEditor* Editor() const { return m_editor; }
    // The horizon whose periods the editor steps date items by; none for a
    // grid without dates.
    virtual const model::TTime* Horizon() const { return nullptr; }

signals:
    void OnDblClick();

protected:
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool fixed) override;
    void LayoutChanged() override;
    bool SelectCell(int col, int row) override;
    void FitLastColumn();
    // Places the in-place editor over the current cell.
    void PlaceEditor();
    virtual TGridEditor* CreateEditor();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

    int m_pressedCol = -1;
    TGridEditor* m_editor = nullptr;

private:
    std::vector<QStringList> m_cells;
    bool m_fitting = false;
};

class TItemGrid : public TWorkGrid {
    Q_OBJECT
public:
    // horizon: the project's; the editor steps date items by its periods.
    // It must outlive the grid.
    explicit TItemGrid(const model::TTime& horizon, QWidget* parent = nullptr);
    ~TItemGrid() override;
    const model::TTime* Horizon() const override { return &m_horizon; }

    // Appends an item; from the second item on a row is added.
    void AddItem(std::uint8_t kind, const QString& caption, const QVariant& initial);
    int GetCount() const { return int(m_items.size()); }
    // nullptr outside the list.
    TItemObject* Item(int row) const;

    // 0 outside the list.
    int GetDate(int row) const;
    std::int32_t GetInteger(int row) const;
    long double GetFloat(int row) const;
    bool GetYesNo(int row) const;
    QString GetText(int row) const;
    // Ignored outside the list; store the value and show its text.
    void SetDate(int row, int monthIndex);
    void SetInteger(int row, std::int32_t value);
    void SetFloat(int row, long double value);
    void SetItemKind(int row, std::uint8_t kind);
    void SetCaption(int row, const QString& text);
    // -1: one row per item, every non-section row written again; 0 .. row
    // count - 1: only sets the row count; other values are ignored.
    void UpdateRows(int count);

    int LastRow() const { return m_lastRow; }
    int CaptionWidth() const { return m_widestCaption; }
    // Writes the row's value text from its item again.
    void RefreshValue(int row);

signals:
    void OnRowEnter(platform::ui::TItemGrid* sender, int col, int row);
    void OnRowLeave(platform::ui::TItemGrid* sender, int col, int row);

protected:
    bool SelectCell(int col, int row) override;
    void AfterPaint(QPainter& painter) override;
    TGridEditor* CreateEditor() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool NearDivider(int x) const;

    const model::TTime& m_horizon;
    bool m_dividerDrag = false;
    std::vector<std::unique_ptr<TItemObject>> m_items;
    int m_widestCaption = 0;
    int m_lastRow = 0;
    int m_dividerPos = 0;
    int m_dragOffset = 0;
};

// ---------------------------------------------------------------------------
// The pick button and the pick list of yes/no items. Not the property
// inspector's controls of the same names.
class TPickButton : public QToolButton {
    Q_OBJECT
public:
    explicit TPickButton(QWidget* parent = nullptr);
};

class TPopupListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TPopupListBox(QWidget* parent = nullptr);

signals:
    void hidden();

protected:
    void hideEvent(QHideEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The in-place editor of the item grid's value column.
class TGridEditor : public QLineEdit {
    Q_OBJECT
public:
    explicit TGridEditor(TWorkGrid* grid);

    // At each move to a cell: takes the row's item, remembers the text for
    // Escape, shows the pick button for choices, sets the allowed characters.
    void BoundsChanged();
    TItemObject* CurrentItem() const { return m_item; }
    int CurrentRow() const { return m_row; }
    int Period() const { return m_period; }
    // Created on first need (nullptr before).
    TPickButton* PickButton() const { return m_pickButton; }
    TPopupListBox* PickList() const { return m_pickList; }
    // Shows or hides the pick list.
    void TogglePickList();

signals:
    void beeped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Parse();
    void EnsurePickControls();
    void PickEntry(int index);
    bool IsAllowed(QChar c) const;

    TWorkGrid* m_grid = nullptr;
    TItemObject* m_item = nullptr;
    TPickButton* m_pickButton = nullptr;
    TPopupListBox* m_pickList = nullptr;
    int m_row = -1;
    QString m_startText;
    int m_period = 0;
    QString m_allowed; // empty: every character
};

} // namespace platform::ui
