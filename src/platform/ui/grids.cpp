/*
 * Draws and drives cell grids on a scroll area: a base grid with fixed leading rows and columns, a
 * grid of button-like cells with clickable headers, and a two-column grid of captions and typed
 * values edited in place. The base's setters change counts, sizes or scroll position, then bring
 * the scroll bars up to date, call the LayoutChanged hook and schedule a repaint. Moving the
 * current cell first asks SelectCell, which a derived grid uses to refuse or redirect the move. In
 * the value grid the hook fits the second column and places one line edit over the current cell;
 * keys typed there are parsed into the row's item, and the cell text follows.
 */
#include "platform/ui/grids.h"

#include "model/horizon.h"
#include "model/numberentry.h"
#include "platform/uiservices.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

#include <algorithm>

namespace platform::ui {

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kGridLine(0xC0, 0xC0, 0xC0);
const QColor kFixedLine(0x80, 0x80, 0x80);

QString Empty() { return QString(); }

// Filler that TGridStrings puts into a cell it creates, until a caller sets a text of its own.
QString LeerText() { return QStringLiteral("leer"); }

QFont Bold(QFont font)
{
    font.setBold(true);
    return font;
}

// Resets a state when a handler leaves, also by an exception.
template <class F>
struct OnExit {
    // Runs in the destructor, so also while an exception unwinds; an exception thrown by f itself
    // would end the program there.
    F f;
    ~OnExit() { f(); }
};
// Lets a caller write OnExit name{lambda} without naming the lambda's type, which has no name to
// write.
template <class F>
OnExit(F) -> OnExit<F>;

} // namespace

// ===========================================================================
// TDrawGrid

TDrawGrid::TDrawGrid(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The sizes of these two vectors are the grid's counts, so the grid starts as two by two
    // without the setters and their hooks.
    m_colWidths.assign(2, m_defaultColWidth);
    m_rowHeights.assign(2, m_defaultRowHeight);
    // Without tracking, move events come only while a button is held, and neither the hover frame
    // of headers nor the divider cursor would work.
    viewport()->setMouseTracking(true);
    // paintEvent fills the whole viewport itself; a second fill by Qt would be wasted.
    viewport()->setAutoFillBackground(false);
}

// Added columns get the default width, kept ones their own. The order matters: the fixed count is
// cut first, because the current and the left column are clamped against it. Going from 5 to 3
// columns with one fixed, a current column 4 becomes 2, and so does a left column 4. With 0
// columns all three end at 0. The current column moves here without SelectCell being asked.
void TDrawGrid::SetColCount(int count)
{
    count = std::max(count, 0);
    m_colWidths.resize(size_t(count), m_defaultColWidth);
    m_fixedCols = std::min(m_fixedCols, std::max(count - 1, 0));
    m_col = std::clamp(m_col, std::min(m_fixedCols, std::max(count - 1, 0)), std::max(count - 1, 0));
    m_leftCol = std::clamp(m_leftCol, m_fixedCols, std::max(count - 1, m_fixedCols));
    UpdateScrollBars();
    LayoutChanged();
    viewport()->update();
}

// The same steps as SetColCount, for the rows: the fixed count first, then the current and the top
// row against it.
void TDrawGrid::SetRowCount(int count)
{
    count = std::max(count, 0);
    m_rowHeights.resize(size_t(count), m_defaultRowHeight);
    m_fixedRows = std::min(m_fixedRows, std::max(count - 1, 0));
    m_row = std::clamp(m_row, std::min(m_fixedRows, std::max(count - 1, 0)), std::max(count - 1, 0));
    m_topRow = std::clamp(m_topRow, m_fixedRows, std::max(count - 1, m_fixedRows));
    UpdateScrollBars();
    LayoutChanged();
    viewport()->update();
}

// Leaves at least one column that is not fixed, scrolls back to the first such column, and pushes
// the current column out of the fixed ones.
void TDrawGrid::SetFixedCols(int count)
{
    m_fixedCols = std::clamp(count, 0, std::max(ColCount() - 1, 0));
    m_leftCol = m_fixedCols;
    m_col = std::max(m_col, m_fixedCols);
    UpdateScrollBars();
    LayoutChanged();
    viewport()->update();
}

void TDrawGrid::SetFixedRows(int count)
{
    m_fixedRows = std::clamp(count, 0, std::max(RowCount() - 1, 0));
    m_topRow = m_fixedRows;
    m_row = std::max(m_row, m_fixedRows);
    UpdateScrollBars();
    LayoutChanged();
    viewport()->update();
}

// Overwrites widths set one by one with SetColWidth, not just those of columns added later.
void TDrawGrid::SetDefaultColWidth(int width)
{
    m_defaultColWidth = std::max(width, 0);
    std::fill(m_colWidths.begin(), m_colWidths.end(), m_defaultColWidth);
    UpdateScrollBars();
    LayoutChanged();
    viewport()->update();
}

void TDrawGrid::SetDefaultRowHeight(int height)
{
    m_defaultRowHeight = std::max(height, 0);
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), m_defaultRowHeight);
    UpdateScrollBars();
    LayoutChanged();
    viewport()->update();
}

// Answers 0 outside the grid, so sums over widths need no check of their own.
int TDrawGrid::ColWidth(int col) const
{
    return col >= 0 && col < ColCount() ? m_colWidths[size_t(col)] : 0;
}

int TDrawGrid::RowHeight(int row) const
{
    return row >= 0 && row < RowCount() ? m_rowHeights[size_t(row)] : 0;
}

// An unchanged width returns before LayoutChanged. A hook that sets widths itself, as TWorkGrid's
// does, therefore comes to rest instead of causing another round of layout.
void TDrawGrid::SetColWidth(int col, int width)
{
    if (col < 0 || col >= ColCount() || width < 0 || m_colWidths[size_t(col)] == width)
        return;
    m_colWidths[size_t(col)] = width;
    UpdateScrollBars();
    LayoutChanged();
    viewport()->update();
}

void TDrawGrid::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= RowCount() || height < 0 || m_rowHeights[size_t(row)] == height)
        return;
    m_rowHeights[size_t(row)] = height;
    UpdateScrollBars();
    LayoutChanged();
    viewport()->update();
}

// Rows are counted with the fixed ones, so the smallest top row is m_fixedRows, not 0. With two
// fixed rows, a wish for row 0 gives top row 2.
void TDrawGrid::SetTopRow(int row)
{
    row = std::clamp(row, m_fixedRows, std::max(RowCount() - 1, m_fixedRows));
    if (row == m_topRow)
        return;
    m_topRow = row;
    UpdateScrollBars();
    LayoutChanged();
    viewport()->update();
}

void TDrawGrid::SetLeftCol(int col)
{
    col = std::clamp(col, m_fixedCols, std::max(ColCount() - 1, m_fixedCols));
    if (col == m_leftCol)
        return;
    m_leftCol = col;
    UpdateScrollBars();
    LayoutChanged();
    viewport()->update();
}

// Answers false and changes nothing here when the cell is fixed, outside the grid, or refused by
// SelectCell. SelectCell runs while m_col and m_row still hold the old cell. The old cell is
// invalidated before they change, and LayoutChanged comes last so that an editor is placed by the
// new position and after any scrolling.
bool TDrawGrid::SetCurrentCell(int col, int row)
{
    if (col < m_fixedCols || col >= ColCount() || row < m_fixedRows || row >= RowCount())
        return false;
    if (!SelectCell(col, row))
        return false;
    InvalidateCell(m_col, m_row);
    m_col = col;
    m_row = row;
    MakeVisible(col, row);
    InvalidateCell(col, row);
    LayoutChanged();
    return true;
}

// Answers the x of the column in the viewport, or -1 when it does not exist or is scrolled out.
// Fixed columns come first, then those from m_leftCol on. With widths of 10, lines of 1, one fixed
// column and m_leftCol 3: column 0 is at 0, column 2 gives -1, column 3 is at 11 and column 4 at
// 22. A column past the right edge still gets its x; CellRect sorts that out.
int TDrawGrid::ColLeft(int col) const
{
    if (col < 0 || col >= ColCount())
        return -1;
    int x = 0;
    for (int c = 0; c < std::min(col, m_fixedCols); ++c)
        x += ColWidth(c) + m_gridLineWidth;
    if (col < m_fixedCols)
        return x;
    if (col < m_leftCol)
        return -1;
    for (int c = m_leftCol; c < col; ++c)
        x += ColWidth(c) + m_gridLineWidth;
    return x;
}

int TDrawGrid::RowTop(int row) const
{
    if (row < 0 || row >= RowCount())
        return -1;
    int y = 0;
    for (int r = 0; r < std::min(row, m_fixedRows); ++r)
        y += RowHeight(r) + m_gridLineWidth;
    if (row < m_fixedRows)
        return y;
    if (row < m_topRow)
        return -1;
    for (int r = m_topRow; r < row; ++r)
        y += RowHeight(r) + m_gridLineWidth;
    return y;
}

// The rectangle without its grid line. It is empty for a cell scrolled out or starting past the
// edge, but a cell cut by the edge gets its full size, so it can reach beyond the viewport.
QRect TDrawGrid::CellRect(int col, int row) const
{
    const int x = ColLeft(col);
    const int y = RowTop(row);
    if (x < 0 || y < 0 || x >= viewport()->width() || y >= viewport()->height())
        return {};
    return QRect(x, y, ColWidth(col), RowHeight(row));
}

bool TDrawGrid::MouseToCell(const QPoint& point, int& col, int& row) const
{
    col = -1;
    row = -1;
    if (point.x() < 0 || point.y() < 0)
        return false;
    int x = 0;
    for (int c = 0; c < ColCount(); ++c) {
        // Columns between the fixed ones and m_leftCol are scrolled out and take no room, just as
        // in ColLeft.
        if (c >= m_fixedCols && c < m_leftCol)
            continue;
        x += ColWidth(c) + m_gridLineWidth;
        if (point.x() < x) {
            col = c;
            break;
        }
    }
    int y = 0;
    for (int r = 0; r < RowCount(); ++r) {
        if (r >= m_fixedRows && r < m_topRow)
            continue;
        y += RowHeight(r) + m_gridLineWidth;
        if (point.y() < y) {
            row = r;
            break;
        }
    }
    if (col < 0 || row < 0) {
        col = -1;
        row = -1;
        return false;
    }
    return true;
}

// Counts the rows below the fixed ones that fit completely with their line. With rows of 20, lines
// of 1, one fixed row and 100 pixels, the sums 21, 42, 63, 84 fit and 105 does not: 3 rows. The
// minimum of 1 keeps the page keys moving in a very low viewport.
int TDrawGrid::VisibleRowCount() const
{
    int y = 0;
    for (int r = 0; r < m_fixedRows; ++r)
        y += RowHeight(r) + m_gridLineWidth;
    int count = 0;
    for (int r = m_topRow; r < RowCount(); ++r) {
        y += RowHeight(r) + m_gridLineWidth;
        if (y > viewport()->height())
            break;
        ++count;
    }
    return std::max(count, 1);
}

// Scrolls no further than needed. A cell before the first shown one becomes the first; for a cell
// beyond the far edge the grid advances one step at a time until it fits. The loops end at the
// latest when the cell itself is first, so one larger than the viewport shows its beginning. Fixed
// rows and columns need no scrolling and are passed over.
void TDrawGrid::MakeVisible(int col, int row)
{
    if (row >= m_fixedRows && row < RowCount()) {
        if (row < m_topRow) {
            SetTopRow(row);
        } else {
            // Scroll down until the row's bottom fits.
            while (m_topRow < row) {
                const int top = RowTop(row);
                if (top >= 0 && top + RowHeight(row) <= viewport()->height())
                    break;
                SetTopRow(m_topRow + 1);
            }
        }
    }
    if (col >= m_fixedCols && col < ColCount()) {
        if (col < m_leftCol) {
            SetLeftCol(col);
        } else {
            while (m_leftCol < col) {
                const int left = ColLeft(col);
                if (left >= 0 && left + ColWidth(col) <= viewport()->width())
                    break;
                SetLeftCol(m_leftCol + 1);
            }
        }
    }
}

// Includes the lines around the cell. The update is merely scheduled, so a state changed right
// after this call is already in the picture.
void TDrawGrid::InvalidateCell(int col, int row)
{
    const QRect rect = CellRect(col, row);
    if (!rect.isEmpty())
        viewport()->update(rect.adjusted(-1, -1, m_gridLineWidth, m_gridLineWidth));
}

void TDrawGrid::InvalidateCol(int col)
{
    const int x = ColLeft(col);
    if (x >= 0)
        viewport()->update(QRect(x, 0, ColWidth(col) + m_gridLineWidth, viewport()->height()));
}

void TDrawGrid::InvalidateRow(int row)
{
    const int y = RowTop(row);
    if (y >= 0)
        viewport()->update(QRect(0, y, viewport()->width(), RowHeight(row) + m_gridLineWidth));
}

// Hook asked before the current cell moves; false leaves it where it is. An override may move it
// elsewhere itself before it refuses.
bool TDrawGrid::SelectCell(int, int)
{
    return true;
}

void TDrawGrid::DrawCell(QPainter& painter, int, int, const QRect& rect, bool fixed)
{
    painter.fillRect(rect, fixed ? m_fixedColor : m_color);
}

// Hook for drawing across cells, called once per paint when the cells are done and their clipping
// is undone.
void TDrawGrid::AfterPaint(QPainter&) {}

// Hook called after counts, sizes, scroll position, viewport size or the current cell have
// changed.
void TDrawGrid::LayoutChanged() {}

// Each cell is drawn clipped to its own rectangle and between save and restore, so a long text
// cannot run into the neighbour and a font or pen set by DrawCell does not leak into the next
// cell.
void TDrawGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), m_color);
    const int width = viewport()->width();
    const int height = viewport()->height();
    for (int r = 0; r < RowCount(); ++r) {
        if (r >= m_fixedRows && r < m_topRow)
            continue;
        const int y = RowTop(r);
        if (y < 0 || y >= height)
            continue;
        for (int c = 0; c < ColCount(); ++c) {
            if (c >= m_fixedCols && c < m_leftCol)
                continue;
            const int x = ColLeft(c);
            if (x < 0 || x >= width)
                continue;
            const QRect rect(x, y, ColWidth(c), RowHeight(r));
            const bool fixed = c < m_fixedCols || r < m_fixedRows;
            painter.save();
            painter.setClipRect(rect);
            DrawCell(painter, c, r, rect, fixed);
            painter.restore();
            if (m_drawGridLines && m_gridLineWidth > 0) {
                painter.setPen(fixed ? kFixedLine : kGridLine);
                // QRect::right() is left + width - 1, the last pixel inside the cell; one further
                // is the gap that ColLeft leaves for the line.
                painter.drawLine(rect.right() + 1, rect.top(), rect.right() + 1, rect.bottom() + 1);
                painter.drawLine(rect.left(), rect.bottom() + 1, rect.right() + 1, rect.bottom() + 1);
            }
        }
    }
    AfterPaint(painter);
}

// How far the grid can scroll depends on the viewport's size, so the ranges are worked out again.
void TDrawGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    LayoutChanged();
}

// The bars count rows and columns, not pixels: value 3 with one fixed row means top row 4. The
// distances Qt passes are of no use for that; the position is read from the bars. The flag holds
// off the calls that UpdateScrollBars causes by setting the bars, which would otherwise overwrite
// m_topRow and m_leftCol with half-updated values.
void TDrawGrid::scrollContentsBy(int, int)
{
    if (m_updatingScroll)
        return;
    const int top = m_fixedRows + verticalScrollBar()->value();
    const int left = m_fixedCols + horizontalScrollBar()->value();
    m_topRow = std::clamp(top, m_fixedRows, std::max(RowCount() - 1, m_fixedRows));
    m_leftCol = std::clamp(left, m_fixedCols, std::max(ColCount() - 1, m_fixedCols));
    LayoutChanged();
    viewport()->update();
}

// Gives the bars their range from the last start that still fills the view to the end, then sets
// them to the current position.
void TDrawGrid::UpdateScrollBars()
{
    // The last top row (left column) that still shows the grid's end.
    auto lastStart = [](const std::vector<int>& sizes, int fixed, int room, int line) {
        int used = 0;
        for (int i = 0; i < fixed && i < int(sizes.size()); ++i)
            used += sizes[size_t(i)] + line;
        int start = int(sizes.size());
        // Adds sizes from the end backwards until the room is used up. With 6 rows of 20, lines of
        // 1, one fixed row and 100 pixels: 21 for the fixed row, then 42, 63 and 84 for rows 5, 4
        // and 3, while row 2 would make 105. So 3 is the last top row, and the bar runs from 0 to
        // 2.
        for (int i = int(sizes.size()) - 1; i >= fixed; --i) {
            used += sizes[size_t(i)] + line;
            // The last row is taken even when it is larger than the room, so it can still be
            // scrolled to.
            if (used > room && start < int(sizes.size()))
                break;
            start = i;
        }
        return std::max(start, fixed);
    };
    m_updatingScroll = true;
    const int lastTop = lastStart(m_rowHeights, m_fixedRows, viewport()->height(), m_gridLineWidth);
    const int lastLeft = lastStart(m_colWidths, m_fixedCols, viewport()->width(), m_gridLineWidth);
    verticalScrollBar()->setRange(0, std::max(lastTop - m_fixedRows, 0));
    verticalScrollBar()->setPageStep(std::max(VisibleRowCount(), 1));
    horizontalScrollBar()->setRange(0, std::max(lastLeft - m_fixedCols, 0));
    horizontalScrollBar()->setPageStep(1);
    // After the ranges, since a scroll bar cuts a value to the range it has at that moment.
    verticalScrollBar()->setValue(m_topRow - m_fixedRows);
    horizontalScrollBar()->setValue(m_leftCol - m_fixedCols);
    m_updatingScroll = false;
}

// ===========================================================================
// TGridStrings

TGridStrings::TGridStrings(int colCount, int rowCount)
{
    // Columns first, so the rows are built with the right number of entries at once.
    SetColCount(colCount);
    SetRowCount(rowCount);
}

// Keeps the rule Cell and SetCell rely on: each row list holds exactly m_colCount texts. Columns
// are added and cut at the end; RemoveCol takes one out of the middle.
void TGridStrings::SetColCount(int count)
{
    m_colCount = std::max(count, 0);
    for (QStringList& row : m_rows) {
        while (row.size() < m_colCount)
            row.append(LeerText());
        while (row.size() > m_colCount)
            row.removeLast();
    }
}

void TGridStrings::SetRowCount(int count)
{
    count = std::max(count, 0);
    while (int(m_rows.size()) > count)
        m_rows.pop_back();
    while (int(m_rows.size()) < count) {
        QStringList row;
        for (int c = 0; c < m_colCount; ++c)
            row.append(LeerText());
        m_rows.push_back(std::move(row));
    }
}

// Outside the store the answer is a null string and SetCell does nothing, so callers may pass
// indices such as -1.
QString TGridStrings::Cell(int col, int row) const
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= RowCount())
        return Empty();
    return m_rows[size_t(row)].at(col);
}

void TGridStrings::SetCell(int col, int row, const QString& text)
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= RowCount())
        return;
    m_rows[size_t(row)][col] = text;
}

void TGridStrings::AppendCol()
{
    SetColCount(m_colCount + 1);
}

void TGridStrings::AppendRow()
{
    SetRowCount(RowCount() + 1);
}

void TGridStrings::RemoveCol(int col)
{
    if (col < 0 || col >= m_colCount)
        return;
    for (QStringList& row : m_rows)
        row.removeAt(col);
    --m_colCount;
}

void TGridStrings::RemoveRow(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    m_rows.erase(m_rows.begin() + row);
}

// ===========================================================================
// TClickGrid

TClickGrid::TClickGrid(QWidget* parent)
    : TDrawGrid(parent)
{
    setFrameShape(QFrame::NoFrame);
    m_color = Qt::white;
    m_fixedColor = Qt::white;
    // These setters run while m_strings is still null, which SyncStore allows for. The store is
    // then made with the same two by two cells.
    SetColCount(2);
    SetRowCount(2);
    SetFixedCols(1);
    SetFixedRows(1);
    SetDefaultColWidth(10);
    SetDefaultRowHeight(20);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_strings = std::make_unique<TGridStrings>(2, 2);
    // The corner has no caption, so its filler text goes.
    m_strings->SetCell(0, 0, QString());
}

TClickGrid::~TClickGrid() = default;

void TClickGrid::SetHeaderColor(const QColor& color)
{
    m_headerColor = color;
    viewport()->update();
}

QString TClickGrid::GetCellText(int col, int row) const
{
    return m_strings->Cell(col, row);
}

// The text is stored first because AutoSizeColumn measures the store. If the column's width
// changes, the whole viewport is repainted anyway; otherwise the one cell is enough.
void TClickGrid::SetCellText(int col, int row, const QString& text, bool fit)
{
    m_strings->SetCell(col, row, text);
    if (!fit || !AutoSizeColumn(col))
        InvalidateCell(col, row);
}

// Fits the column to its widest text plus 10 pixels, so 40 gives 50; it can also become narrower.
// All rows are measured in bold, the header's font, although the other cells are drawn in the
// normal one. True means that the width has changed and a repaint is under way.
bool TClickGrid::AutoSizeColumn(int col)
{
    if (col < 0 || col >= ColCount())
        return false;
    const QFontMetrics metrics(Bold(font()));
    int widest = 0;
    for (int r = 0; r < m_strings->RowCount(); ++r)
        widest = std::max(widest, metrics.horizontalAdvance(m_strings->Cell(col, r)));
    const int width = widest + 10;
    if (width == ColWidth(col))
        return false;
    SetColWidth(col, width);
    return true;
}

void TClickGrid::AutoSizeColumns()
{
    for (int c = 0; c < ColCount(); ++c)
        AutoSizeColumn(c);
}

// With ask the user may edit the text, and the caller gets the answer back in it; a cancelled
// dialog answers false and leaves grid and text alone. SetColCount extends the store as well,
// filling the new cells with the filler text, so the caption can be written to row 0 of the last
// column straight after.
bool TClickGrid::AddColumn(QString& text, bool fit, bool ask)
{
    if (ask) {
        const std::optional<QString> answer = platform::Ui().InputText(
            QStringLiteral("Neuer Eintrag"), QStringLiteral("Bezeichnung des neuen Eintrages :"), text);
        if (!answer)
            return false;
        text = *answer;
    }
    SetColCount(ColCount() + 1);
    m_strings->SetCell(ColCount() - 1, 0, text);
    if (fit)
        AutoSizeColumns();
    viewport()->update();
    return true;
}

// As AddColumn, with the caption in column 0 of the new last row.
bool TClickGrid::AddRow(QString& text, bool fit, bool ask)
{
    if (ask) {
        const std::optional<QString> answer = platform::Ui().InputText(
            QStringLiteral("Neuer Eintrag"), QStringLiteral("Bezeichnung des neuen Eintrages :"), text);
        if (!answer)
            return false;
        text = *answer;
    }
    SetRowCount(RowCount() + 1);
    m_strings->SetCell(0, RowCount() - 1, text);
    if (fit)
        AutoSizeColumns();
    viewport()->update();
    return true;
}

void TClickGrid::DeleteColumn(int col)
{
    // The header column stays, and so does one data column: a grid of
    // headers only has no cell to select.
    if (col < FixedCols() || col >= ColCount() || ColCount() <= FixedCols() + 1)
        return;
    // The store goes first and by index. Had the count been reduced through this class's
    // SetColCount before, SyncStore would have cut the last column's texts instead of this one's.
    m_strings->RemoveCol(col);
    // The base drops the last width, not the one of col, so the widths no longer match their texts
    // until AutoSizeColumns below measures them again.
    TDrawGrid::SetColCount(ColCount() - 1);
    // The selection keeps its index, which now belongs to the following column, and moves only if
    // that index is gone: with 4 columns and column 3 selected, it becomes 2. OnSelectionChange is
    // not emitted for this.
    if (m_selCol >= ColCount())
        m_selCol = ColCount() - 1;
    if (m_hotCol >= ColCount())
        m_hotCol = 0;
    AutoSizeColumns();
    RepaintUncovered();
    viewport()->update();
}

void TClickGrid::DeleteRow(int row)
{
    // The same rules as for columns: no header row, and the last data row stays.
    if (row < FixedRows() || row >= RowCount() || RowCount() <= FixedRows() + 1)
        return;
    m_strings->RemoveRow(row);
    TDrawGrid::SetRowCount(RowCount() - 1);
    if (m_selRow >= RowCount())
        m_selRow = RowCount() - 1;
    if (m_hotRow >= RowCount())
        m_hotRow = 0;
    AutoSizeColumns();
    RepaintUncovered();
    viewport()->update();
}

// Back to the two by two grid of the constructor, with cell 1, 1 selected and no header framed.
// The two columns left keep their widths, and OnSelectionChange is not emitted.
void TClickGrid::Clear()
{
    m_strings = std::make_unique<TGridStrings>(2, 2);
    m_strings->SetCell(0, 0, QString());
    TDrawGrid::SetColCount(2);
    TDrawGrid::SetRowCount(2);
    m_selCol = 1;
    m_selRow = 1;
    m_hotCol = 0;
    m_hotRow = 0;
    m_hotFrame = hfPlain;
    m_mouseState = msIdle;
    viewport()->update();
}

// Does not check the indices; the callers do. The row and column headers of the old and the new
// selection are repainted too, as they carry the highlight. The signal goes out after the members
// are set, so a handler reads the new selection.
void TClickGrid::SelectCellAt(int col, int row)
{
    if (col != m_selCol || row != m_selRow) {
        const int oldCol = m_selCol;
        const int oldRow = m_selRow;
        m_selCol = col;
        m_selRow = row;
        InvalidateCell(oldCol, 0);
        InvalidateCell(col, 0);
        InvalidateCell(0, oldRow);
        InvalidateCell(0, row);
        InvalidateCell(oldCol, oldRow);
        emit OnSelectionChange(this);
    }
    // Also when nothing changed, because a press on the selected cell must show its pressed face.
    // The members are read again since a handler may have selected another cell.
    InvalidateCell(m_selCol, m_selRow);
}

void TClickGrid::ActivateCell(int col, int row)
{
    // The pressed face goes before the handler opens its dialog.
    const QRect rect = CellRect(col, row);
    // repaint draws at once, while update would wait for the event loop, which a handler with a
    // dialog may hold up.
    if (!rect.isEmpty())
        viewport()->repaint(rect);
    // With no one connected the user hears a beep instead of getting no reaction at all.
    if (isSignalConnected(QMetaMethod::fromSignal(&TClickGrid::OnCellActivate)))
        emit OnCellActivate(this, col, row);
    else
        Beep();
}

// True only when renaming is allowed and the user confirmed; otherwise text is unchanged.
bool TClickGrid::AskCellName(QString& text)
{
    if (!m_renameAllowed)
        return false;
    const std::optional<QString> answer = platform::Ui().InputText(
        QStringLiteral("Zelle ändern"), QStringLiteral("Neue Bezeichnung der Zelle :"), text);
    if (!answer)
        return false;
    text = *answer;
    return true;
}

// Adds up the columns and rows that are shown and repaints what lies right of and below them,
// where removed cells were. If the columns cover 120 of 300 pixels, the strip starts at 120 and is
// 180 wide.
void TClickGrid::RepaintUncovered()
{
    int width = 0;
    for (int c = 0; c < ColCount(); ++c) {
        if (c >= FixedCols() && c < LeftCol())
            continue;
        width += ColWidth(c) + GridLineWidth();
    }
    int height = 0;
    for (int r = 0; r < RowCount(); ++r) {
        if (r >= FixedRows() && r < TopRow())
            continue;
        height += RowHeight(r) + GridLineWidth();
    }
    const QRect client = viewport()->rect();
    if (width < client.width())
        viewport()->update(QRect(width, 0, client.width() - width, client.height()));
    if (height < client.height())
        viewport()->update(QRect(0, height, client.width(), client.height() - height));
}

bool TClickGrid::SelectCell(int, int)
{
    // The selection is the grid's own; the current cell never moves.
    return false;
}

// Three kinds of cell: the empty corner, the data cells drawn as buttons, and the headers in bold,
// which take the header color when their column or row is the selected one.
void TClickGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool)
{
    if (col == 0 && row == 0) {
        painter.fillRect(rect, kSilver);
        if (m_hotCol == 0 && m_hotRow == 0 && m_hotFrame != hfPlain)
            DrawHeaderFrame(painter, 0, 0, m_hotFrame);
        return;
    }
    const QFontMetrics metrics(font());
    if (col >= 1 && row >= 1) {
        painter.fillRect(rect, kSilver);
        const bool selected = col == m_selCol && row == m_selRow;
        // Pressed only in msCellDown. Dragging off the cell changes the state to msCellOff, which
        // raises the button while the selection stays.
        const bool pressed = selected && m_mouseState == msCellDown;
        QPalette pal = palette();
        pal.setColor(QPalette::Button, kSilver);
        qDrawWinButton(&painter, rect, pal, pressed, nullptr);
        if (selected) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = rect.adjusted(3, 3, -3, -3);
            option.backgroundColor = kSilver;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
        painter.setFont(font());
        painter.setPen(Qt::black);
        const int shift = pressed ? 1 : 0;
        // Centres the text and moves it with the pressed face. A cell of 20 with a font of 13
        // gives (20 - 13) / 2 - 1 = 2 pixels above the text, 3 when pressed. drawText wants the
        // baseline, hence the ascent added below.
        const int y = rect.top() + (rect.height() - metrics.height()) / 2 - 1 + shift;
        painter.drawText(QPoint(rect.left() + 2 + shift, y + metrics.ascent()),
                         m_strings->Cell(col, row));
        return;
    }
    const bool highlighted = (row == 0 && col == m_selCol) || (col == 0 && row == m_selRow);
    painter.fillRect(rect, highlighted ? m_headerColor : kSilver);
    const QFont bold = Bold(font());
    const QFontMetrics boldMetrics(bold);
    painter.setFont(bold);
    painter.setPen(Qt::black);
    const int y = rect.top() + (rect.height() - boldMetrics.height()) / 2;
    painter.drawText(QPoint(rect.left() + 2, y + boldMetrics.ascent()), m_strings->Cell(col, row));
    if (col == m_hotCol && row == m_hotRow && m_hotFrame != hfPlain)
        DrawHeaderFrame(painter, col, row, m_hotFrame);
}

void TClickGrid::AfterPaint(QPainter&) {}

// A raised frame is light on the left and top and dark on the right and bottom; a sunken one swaps
// the two. A plain frame takes the header's own background and so cannot be seen.
void TClickGrid::DrawHeaderFrame(QPainter& painter, int col, int row, THeaderFrame frame)
{
    const QRect rect = CellRect(col, row);
    if (rect.isEmpty())
        return;
    const bool highlighted = (row == 0 && col == m_selCol && col != 0)
                             || (col == 0 && row == m_selRow && row != 0);
    const QColor background = highlighted ? m_headerColor : kSilver;
    const QColor light = frame == hfPlain ? background
                         : frame == hfRaised ? palette().color(QPalette::Light)
                                             : palette().color(QPalette::Dark);
    const QColor dark = frame == hfPlain ? background
                        : frame == hfRaised ? palette().color(QPalette::Dark)
                                            : palette().color(QPalette::Light);
    painter.save();
    painter.setClipping(false);
    painter.setPen(light);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(dark);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.restore();
}

void TClickGrid::Beep()
{
    QApplication::beep();
    emit beeped();
}

// One header at most has a frame, the one in m_hotCol and m_hotRow. Moving on repaints the old
// one, which DrawCell then draws without a frame because it is no longer the hot one.
void TClickGrid::SetHot(int col, int row, THeaderFrame frame)
{
    if (col != m_hotCol || row != m_hotRow) {
        InvalidateCell(m_hotCol, m_hotRow);
        m_hotCol = col;
        m_hotRow = row;
    }
    m_hotFrame = frame;
    InvalidateCell(m_hotCol, m_hotRow);
}

// Space activates the selected cell, the arrows move the selection among the data cells.
void TClickGrid::keyPressEvent(QKeyEvent* event)
{
    int col = m_selCol;
    int row = m_selRow;
    switch (event->key()) {
    case Qt::Key_Space:
        ActivateCell(m_selCol, m_selRow);
        event->accept();
        return;
    case Qt::Key_Left: --col; break;
    case Qt::Key_Right: ++col; break;
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    default:
        TDrawGrid::keyPressEvent(event);
        return;
    }
    // Taken even at the edge, where nothing moves; otherwise the arrow would travel on to the
    // parent widget.
    event->accept();
    if (col < 1 || col > ColCount() - 1 || row < 1 || row > RowCount() - 1)
        return;
    SelectCellAt(col, row);
    MakeVisible(col, row);
}

void TClickGrid::mousePressEvent(QMouseEvent* event)
{
    // Busy means that a handler called from mouseReleaseEvent is still running, perhaps with a
    // dialog open; a press must not start a second action meanwhile.
    if (event->button() != Qt::LeftButton || m_mouseState == msBusy)
        return;
    setFocus(Qt::MouseFocusReason);
    int col = -1;
    int row = -1;
    if (!MouseToCell(event->position().toPoint(), col, row))
        return;
    if (col >= 1 && row >= 1) {
        // Set before SelectCellAt, whose repaint then shows the pressed face.
        m_mouseState = msCellDown;
        SelectCellAt(col, row);
        return;
    }
    if (col == 0 && row == 0)
        return;
    // Without renaming the press just selects. The state stays idle, and so the release emits no
    // header click either.
    if (m_renameAllowed) {
        m_mouseState = msHeaderDown;
        SetHot(col, row, hfSunken);
    }
    // A column header changes the column and keeps the row, a row header the other way round.
    if (row == 0)
        SelectCellAt(col, m_selRow);
    else
        SelectCellAt(m_selCol, row);
}

// Follows a press that leaves its cell or header and comes back: the pressed face shows only while
// the mouse is over it, and the state tells mouseReleaseEvent whether the click counts. Without a
// press, and with renaming allowed, the header under the mouse gets a raised frame.
void TClickGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mouseState == msBusy)
        return;
    int col = -1;
    int row = -1;
    const QPoint point = event->position().toPoint();
    const bool inside = MouseToCell(point, col, row);
    const bool onSelected = inside && col == m_selCol && row == m_selRow;
    const bool onHot = inside && col == m_hotCol && row == m_hotRow;
    switch (m_mouseState) {
    case msCellDown:
        if (!onSelected) {
            m_mouseState = msCellOff;
            InvalidateCell(m_selCol, m_selRow);
        }
        return;
    case msCellOff:
        if (onSelected) {
            m_mouseState = msCellDown;
            InvalidateCell(m_selCol, m_selRow);
        }
        return;
    case msHeaderDown:
        if (!onHot) {
            m_mouseState = msHeaderOff;
            SetHot(m_hotCol, m_hotRow, hfRaised);
        }
        return;
    case msHeaderOff:
        if (onHot) {
            m_mouseState = msHeaderDown;
            SetHot(m_hotCol, m_hotRow, hfSunken);
        }
        return;
    case msIdle:
        if (!m_renameAllowed)
            return;
        if (inside && (col == 0 || row == 0))
            SetHot(col, row, hfRaised);
        else if (m_hotFrame != hfPlain)
            SetHot(m_hotCol, m_hotRow, hfPlain);
        return;
    case msBusy:
        return;
    }
}

// A click counts when the button comes up over the cell or header where it went down.
void TClickGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_mouseState == msIdle || m_mouseState == msBusy)
        return;
    int col = -1;
    int row = -1;
    const bool inside = MouseToCell(event->position().toPoint(), col, row);
    const TMouseState state = m_mouseState;
    // The old state is kept in a local and busy set for as long as the handlers run, also when one
    // opens a dialog with its own event loop. OnExit returns to idle afterwards, even after an
    // exception, and touches members then, so the grid must outlive its handlers.
    m_mouseState = msBusy;
    OnExit idle{[this] {
        m_mouseState = msIdle;
        viewport()->update();
    }};
    if (state == msCellDown) {
        InvalidateCell(m_selCol, m_selRow);
        if (inside && col == m_selCol && row == m_selRow)
            ActivateCell(col, row);
    } else if (state == msHeaderDown) {
        // Copied because the handlers below may change the hot header before the indices are last
        // used.
        const int hotCol = m_hotCol;
        const int hotRow = m_hotRow;
        SetHot(hotCol, hotRow, hfPlain);
        if (inside && col == hotCol && row == hotRow) {
            if (hotRow == 0) {
                // A connected handler replaces the built-in renaming; without one the grid asks
                // for the new caption itself.
                if (isSignalConnected(QMetaMethod::fromSignal(&TClickGrid::OnColumnHeaderClick))) {
                    emit OnColumnHeaderClick(this, hotCol);
                } else {
                    QString text = GetCellText(hotCol, 0);
                    if (AskCellName(text))
                        SetCellText(hotCol, 0, text, true);
                }
            } else {
                if (isSignalConnected(QMetaMethod::fromSignal(&TClickGrid::OnRowHeaderClick))) {
                    emit OnRowHeaderClick(this, hotRow);
                } else {
                    QString text = GetCellText(0, hotRow);
                    if (AskCellName(text))
                        SetCellText(0, hotRow, text, true);
                }
            }
        }
    } else if (state == msHeaderOff) {
        SetHot(m_hotCol, m_hotRow, hfPlain);
    }
}

// No move event comes from outside the grid, so the frame of the last header passed would stay.
// During a press it is left to the release.
void TClickGrid::leaveEvent(QEvent* event)
{
    TDrawGrid::leaveEvent(event);
    if (m_mouseState == msIdle && m_hotFrame != hfPlain)
        SetHot(m_hotCol, m_hotRow, hfPlain);
}

void TClickGrid::SetColCount(int count)
{
    TDrawGrid::SetColCount(count);
    SyncStore();
}

void TClickGrid::SetRowCount(int count)
{
    TDrawGrid::SetRowCount(count);
    SyncStore();
}

// Brings the texts to the grid's counts after they changed. The store is still null while the
// constructor sets up the first counts.
void TClickGrid::SyncStore()
{
    if (!m_strings)
        return;
    m_strings->SetColCount(ColCount());
    m_strings->SetRowCount(RowCount());
}

// ===========================================================================
// TItemObject

TItemObject::TItemObject(std::uint8_t kind, const QString& caption)
    : m_kind(kind)
    , m_caption(caption)
{
}

// Changes how the item is read and shown but converts nothing. Dates, numbers, yes/no and text
// have fields of their own, so going back to the previous kind, which is answered, finds its value
// again.
std::uint8_t TItemObject::SetKind(std::uint8_t kind)
{
    const std::uint8_t previous = m_kind;
    m_kind = kind;
    return previous;
}

// Rounded on the way in, so the stored number has no more decimals than GetText shows.
void TItemObject::SetReal(long double value)
{
    m_real = model::RoundToDecimals(value, kRealDecimals);
}

QString TItemObject::GetText() const
{
    switch (m_kind) {
    case ikDate: return model::TTime::MonthText(m_date);
    case ikYesNo: return m_yesNo ? QStringLiteral("Ja") : QStringLiteral("Nein");
    case ikInteger: return QString::number(m_integer);
    case ikReal: return model::ShowReal(m_real, kRealDecimals);
    default: return m_text;
    }
}

// Reads typed text by the item's kind. Text that is no whole number leaves an integer as it was:
// "007" gives 7, "12a" changes nothing. For yes/no "ja" in either case is true and anything else
// false. The kinds without a case of their own take the text as it stands.
void TItemObject::SetText(const QString& text)
{
    switch (m_kind) {
    case ikDate:
        m_date = std::int16_t(model::TTime::ParseMonth(text, m_date));
        return;
    case ikYesNo:
        m_yesNo = text.toLower() == QStringLiteral("ja");
        return;
    case ikInteger: {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok, 10);
        if (ok)
            m_integer = value;
        return;
    }
    case ikReal: {
        // An emptied field is no number yet: the value stays until digits come.
        if (model::WithoutThousands(text).trimmed().isEmpty())
            return;
        if (const std::optional<long double> value = model::ReadRealText(text, kRealDecimals))
            m_real = *value;
        return;
    }
    default:
        m_text = text;
        return;
    }
}

// Takes the value from a variant by kind, by QVariant's own conversions: for an integer or date,
// one that cannot be converted gives 0.
void TItemObject::SetValue(const QVariant& value)
{
    switch (m_kind) {
    case ikDate: m_date = std::int16_t(value.toInt()); return;
    case ikYesNo: m_yesNo = value.toBool(); return;
    case ikInteger: m_integer = value.toInt(); return;
    case ikReal: SetReal(value.toDouble()); return;
    default: m_text = value.toString(); return;
    }
}

// ===========================================================================
// TWorkGrid

TWorkGrid::TWorkGrid(QWidget* parent)
    : TDrawGrid(parent)
{
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    // Not needed, since FitLastColumn makes the second column fill just the rest of the width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_fixedColor = kSilver;
    SetColCount(2);
    SetRowCount(2);
    SetFixedCols(0);
    SetFixedRows(1);
    SetDefaultRowHeight(17);
    m_cells.assign(size_t(RowCount()), QStringList{QString(), QString()});
    SetCurrentCell(1, 1);
}

TWorkGrid::~TWorkGrid() = default;

QString TWorkGrid::Cell(int col, int row) const
{
    if (col < 0 || col >= 2 || row < 0 || row >= int(m_cells.size()))
        return {};
    return m_cells[size_t(row)].at(col);
}

// Also brings the open editor up to date when its cell is written. The comparison matters: most
// calls come from the editor's own typing, and setText on an equal text would throw the cursor to
// the end.
void TWorkGrid::SetCell(int col, int row, const QString& text)
{
    if (col < 0 || col >= 2 || row < 0 || row >= RowCount())
        return;
    if (row >= int(m_cells.size()))
        m_cells.resize(size_t(row) + 1, QStringList{QString(), QString()});
    m_cells[size_t(row)][col] = text;
    InvalidateCell(col, row);
    if (m_editor && col == Col() && row == Row() && m_editor->text() != text)
        m_editor->setText(text);
}

void TWorkGrid::SetRowCount(int count)
{
    // Before the base's call, whose LayoutChanged reaches the editor, and that reads cell texts.
    m_cells.resize(size_t(std::max(count, 0)), QStringList{QString(), QString()});
    TDrawGrid::SetRowCount(count);
}

void TWorkGrid::SetColWidth(int col, int width)
{
    TDrawGrid::SetColWidth(col, width);
    FitLastColumn();
}

// The second column gets what the first leaves: in a viewport of 300 with a first column of 100
// and a line of 1, that is 199, and at least 8. A width set for column 1 from outside is therefore
// replaced.
void TWorkGrid::FitLastColumn()
{
    if (m_fitting || ColCount() < 2)
        return;
    // TDrawGrid::SetColWidth calls LayoutChanged, which leads back here; the flag ends that round.
    m_fitting = true;
    const int width = std::max(viewport()->width() - ColWidth(0) - GridLineWidth(), 8);
    TDrawGrid::SetColWidth(1, width);
    m_fitting = false;
}

// Fitting comes first, so the editor is placed on the final cell rectangle.
void TWorkGrid::LayoutChanged()
{
    FitLastColumn();
    PlaceEditor();
}

TGridEditor* TWorkGrid::CreateEditor()
{
    return new TGridEditor(this);
}

// Creates the editor at the first layout, which happens during construction, and then shows it
// while the current cell is a value cell below the fixed rows.
void TWorkGrid::PlaceEditor()
{
    if (!m_editor) {
        m_editor = CreateEditor();
        m_editor->setObjectName(QStringLiteral("gridEditor"));
    }
    const int row = Row();
    if (row < FixedRows() || row >= RowCount() || Col() != 1) {
        m_editor->hide();
        return;
    }
    m_editor->BoundsChanged();
}

// Only the value column can be current, so keys and clicks change just the row.
bool TWorkGrid::SelectCell(int col, int)
{
    return col == 1;
}

void TWorkGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool fixed)
{
    painter.fillRect(rect, fixed ? m_fixedColor : m_color);
    QFont f = font();
    if (col == 0 || (row == 0 && FixedRows() > 0))
        f.setBold(true);
    const QFontMetrics metrics(f);
    painter.setFont(f);
    painter.setPen(palette().color(QPalette::Text));
    const int y = rect.top() + (rect.height() - metrics.height()) / 2;
    painter.drawText(QPoint(rect.left() + 2, y + metrics.ascent()), Cell(col, row));
}

void TWorkGrid::mousePressEvent(QMouseEvent* event)
{
    int col = -1;
    int row = -1;
    // Outside the cells both are -1, and that is also what m_pressedCol then says.
    MouseToCell(event->position().toPoint(), col, row);
    m_pressedCol = col;
    if (event->button() != Qt::LeftButton || col < 0)
        return;
    // A caption stands for its value: pressing it enters the value cell.
    if (row >= FixedRows())
        SetCurrentCell(1, row);
    // The visible editor does the typing, so it gets the focus in place of the grid.
    if (m_editor && m_editor->isVisible())
        m_editor->setFocus(Qt::MouseFocusReason);
    else
        setFocus(Qt::MouseFocusReason);
}

void TWorkGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    int col = -1;
    int row = -1;
    MouseToCell(event->position().toPoint(), col, row);
    m_pressedCol = col;
    if (col == 0)
        emit OnDblClick();
}

// Page keys move by the rows that fit and stop at the first or last row. A grid that refuses a
// row, as TItemGrid does with sections, may pick another one in SelectCell.
void TWorkGrid::keyPressEvent(QKeyEvent* event)
{
    int row = Row();
    switch (event->key()) {
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_PageUp: row -= VisibleRowCount(); break;
    case Qt::Key_PageDown: row += VisibleRowCount(); break;
    default:
        TDrawGrid::keyPressEvent(event);
        return;
    }
    event->accept();
    row = std::clamp(row, FixedRows(), RowCount() - 1);
    if (row != Row())
        SetCurrentCell(1, row);
}

// Reaching the grid by Tab thus leads straight into the value.
void TWorkGrid::focusInEvent(QFocusEvent* event)
{
    TDrawGrid::focusInEvent(event);
    if (m_editor && m_editor->isVisible())
        m_editor->setFocus(event->reason());
}

// ===========================================================================
// TItemGrid

TItemGrid::TItemGrid(const model::TTime& horizon, QWidget* parent)
    : TWorkGrid(parent)
    , m_horizon(horizon)
{
    SetFixedCols(1);
    SetFixedRows(0);
    // One row is there even without items; AddItem fills it with the first one.
    SetRowCount(1);
    SetCurrentCell(1, 0);
    m_lastRow = 0;
}

TItemGrid::~TItemGrid() = default;

// Null for a row without an item, including the first row of an empty grid. The grid keeps
// ownership.
TItemObject* TItemGrid::Item(int row) const
{
    return row >= 0 && row < GetCount() ? m_items[size_t(row)].get() : nullptr;
}

// Appends an item with its row. The items are held by pointer, so the address that the editor
// keeps in m_item stays good when the vector grows.
void TItemGrid::AddItem(std::uint8_t kind, const QString& caption, const QVariant& initial)
{
    auto item = std::make_unique<TItemObject>(kind, caption);
    item->SetValue(initial);
    m_items.push_back(std::move(item));
    const int row = GetCount() - 1;
    // The first item uses the row from the constructor; from the second on a row is added.
    if (GetCount() > 1)
        SetRowCount(RowCount() + 1);
    // A section has no cell texts; AfterPaint writes its caption across the row.
    if (kind != TItemObject::ikSection) {
        SetCell(0, row, caption);
        SetCell(1, row, m_items.back()->GetText());
        const int width = QFontMetrics(Bold(font())).horizontalAdvance(caption) + 30;
        // The caption column only grows here: captions of 80, 60 and 120 pixels make it 110, leave
        // it, then make it 150.
        if (width > m_widestCaption) {
            m_widestCaption = width;
            SetColWidth(0, width);
        }
    }
    // The editor may already stand on this row, set up for plain text because there was no item;
    // now it takes the item's kind and value.
    if (row == Row())
        PlaceEditor();
}

// This and the getters below answer 0, false or an empty text for a row without an item. They read
// the field asked for whatever the item's kind is.
int TItemGrid::GetDate(int row) const
{
    const TItemObject* item = Item(row);
    return item ? item->Date() : 0;
}

std::int32_t TItemGrid::GetInteger(int row) const
{
    const TItemObject* item = Item(row);
    return item ? item->Integer() : 0;
}

long double TItemGrid::GetFloat(int row) const
{
    const TItemObject* item = Item(row);
    return item ? item->Real() : 0;
}

bool TItemGrid::GetYesNo(int row) const
{
    const TItemObject* item = Item(row);
    return item && item->YesNo();
}

QString TItemGrid::GetText(int row) const
{
    const TItemObject* item = Item(row);
    return item ? item->GetText() : QString();
}

// Sets the date field but shows GetText, which goes by the kind: on an integer row the cell keeps
// showing the integer. SetInteger and SetFloat work the same way.
void TItemGrid::SetDate(int row, int monthIndex)
{
    if (TItemObject* item = Item(row)) {
        item->SetDate(monthIndex);
        SetCell(1, row, item->GetText());
    }
}

void TItemGrid::SetInteger(int row, std::int32_t value)
{
    if (TItemObject* item = Item(row)) {
        item->SetInteger(value);
        SetCell(1, row, item->GetText());
    }
}

void TItemGrid::SetFloat(int row, long double value)
{
    if (TItemObject* item = Item(row)) {
        item->SetReal(value);
        SetCell(1, row, item->GetText());
    }
}

// If the row is being edited, the editor changes its permitted characters and pick button at once.
// The cell's text stays until something writes it again, such as RefreshValue.
void TItemGrid::SetItemKind(int row, std::uint8_t kind)
{
    if (TItemObject* item = Item(row)) {
        item->SetKind(kind);
        if (row == Row())
            PlaceEditor();
        viewport()->update();
    }
}

void TItemGrid::SetCaption(int row, const QString& text)
{
    if (TItemObject* item = Item(row)) {
        item->SetCaption(text);
        SetCell(0, row, text);
    }
}

// -1 shows all items again and rewrites their texts. A smaller count than the present one hides
// the rows behind it but keeps their items: with 10 items, 4 shows items 0 to 3. Other counts
// change nothing.
void TItemGrid::UpdateRows(int count)
{
    if (count == -1) {
        SetRowCount(GetCount());
        for (int r = 0; r < GetCount(); ++r) {
            const TItemObject* item = Item(r);
            if (item->GetKind() == TItemObject::ikSection)
                continue;
            SetCell(0, r, item->Caption());
            SetCell(1, r, item->GetText());
        }
    } else if (count >= 0 && count < RowCount()) {
        SetRowCount(count);
    }
    viewport()->update();
}

// Replaces what was typed by the item's own form of the value: "007" in an integer row becomes
// "7".
void TItemGrid::RefreshValue(int row)
{
    const TItemObject* item = Item(row);
    if (item && item->GetKind() != TItemObject::ikSection)
        SetCell(1, row, item->GetText());
}

bool TItemGrid::SelectCell(int col, int row)
{
    if (col < 1)
        return false;
    const TItemObject* item = Item(row);
    if (item && item->GetKind() == TItemObject::ikSection) {
        // Skips the section in the direction of travel, then refuses the section itself. Going
        // down from row 2 onto a section in row 3 enters row 4; several sections in a row are
        // passed by the nested calls. If none but sections remain up to the edge, the current row
        // stays.
        const int next = row > Row() ? row + 1 : row - 1;
        if (next != Row() && next >= FixedRows() && next < RowCount())
            SetCurrentCell(col, next);
        return false;
    }
    const int previous = m_lastRow;
    // The row being left shows its value in its final form. Both signals go out before the base
    // stores the new cell, so in a handler Row() is still the old row. Entering the same row
    // again, as by a second click, emits them as well.
    RefreshValue(previous);
    m_lastRow = row;
    emit OnRowLeave(this, 0, previous);
    emit OnRowEnter(this, 0, row);
    return true;
}

// Sections are drawn here and not in DrawCell because their caption runs over both columns and
// covers the line between them.
void TItemGrid::AfterPaint(QPainter& painter)
{
    const QFont bold = Bold(font());
    const QFontMetrics metrics(bold);
    for (int r = TopRow(); r < RowCount(); ++r) {
        const TItemObject* item = Item(r);
        if (!item || item->GetKind() != TItemObject::ikSection)
            continue;
        const int y = RowTop(r);
        // Further rows lie even lower, so the loop can end.
        if (y < 0 || y >= viewport()->height())
            break;
        const QRect rect(0, y, viewport()->width(), RowHeight(r));
        painter.fillRect(rect, m_color);
        painter.setFont(bold);
        painter.setPen(palette().color(QPalette::Text));
        const int x = (rect.width() - metrics.horizontalAdvance(item->Caption())) / 2;
        painter.drawText(QPoint(x, y + 2 + metrics.ascent()), item->Caption());
    }
    if (m_dividerDrag) {
        QPen pen(Qt::black);
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.drawLine(m_dividerPos, 0, m_dividerPos, viewport()->height());
    }
}

TGridEditor* TItemGrid::CreateEditor()
{
    return new TGridEditor(this);
}

// Two pixels to either side count: with a first column of 100, x from 98 to 102.
bool TItemGrid::NearDivider(int x) const
{
    const int edge = ColWidth(0);
    return std::abs(x - edge) <= 2;
}

void TItemGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && NearDivider(point.x())) {
        m_dividerDrag = true;
        // Keeps the distance between mouse and edge, so the divider does not jump. Pressed at 98
        // with a width of 100, the offset is 2, and moving to 120 puts the divider at 122. The
        // base is not called, so the current row stays.
        m_dragOffset = ColWidth(0) - point.x();
        m_dividerPos = point.x() + m_dragOffset;
        m_pressedCol = 0;
        viewport()->update();
        return;
    }
    TWorkGrid::mousePressEvent(event);
}

void TItemGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_dividerDrag) {
        // The column keeps its width during the drag; just the position is noted, held inside the
        // viewport.
        m_dividerPos = std::clamp(point.x() + m_dragOffset, 0, std::max(viewport()->width() - 1, 0));
        viewport()->update();
        return;
    }
    if (NearDivider(point.x()))
        viewport()->setCursor(Qt::SplitHCursor);
    else
        viewport()->unsetCursor();
    TWorkGrid::mouseMoveEvent(event);
}

void TItemGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dividerDrag && event->button() == Qt::LeftButton) {
        m_dividerDrag = false;
        // Now the width changes, and with it the second column and the editor through
        // LayoutChanged.
        SetColWidth(0, std::max(m_dividerPos, 0));
        viewport()->update();
        return;
    }
    TWorkGrid::mouseReleaseEvent(event);
}

void TItemGrid::keyPressEvent(QKeyEvent* event)
{
    TWorkGrid::keyPressEvent(event);
}

// ===========================================================================
// TPickButton, TPopupListBox

TPickButton::TPickButton(QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("pickButton"));
    setArrowType(Qt::DownArrow);
    // A child widget without a cursor of its own shows its parent's, here the split cursor the
    // viewport may have.
    setCursor(Qt::ArrowCursor);
    // A click on the button must not take the focus away from the editor.
    setFocusPolicy(Qt::NoFocus);
}

TPopupListBox::TPopupListBox(QWidget* parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("pickList"));
    // As a popup the list is a window of its own: it may reach beyond the grid, and a click
    // outside closes it.
    setWindowFlags(Qt::Popup);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TPopupListBox::hideEvent(QHideEvent* event)
{
    QListWidget::hideEvent(event);
    emit hidden();
}

void TPopupListBox::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    hide();
}

// ===========================================================================
// TGridEditor

TGridEditor::TGridEditor(TWorkGrid* grid)
    : QLineEdit(grid->viewport())
    , m_grid(grid)
{
    setFrame(false);
    hide();
    // textEdited comes from the user's typing and not from setText, so texts set by the program
    // are not sent back to the grid.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_row >= 0)
            m_grid->SetCell(1, m_row, text);
    });
}

// Fits the editor to the current row: hides it on a section or where the cell is out of view,
// loads the text when the row or item is new, then sets the permitted characters, the pick button
// and the geometry.
void TGridEditor::BoundsChanged()
{
    // Asked anew on each call: the first ones come from the constructor of TWorkGrid, when a
    // TItemGrid is not yet one and the cast gives null.
    auto* itemGrid = qobject_cast<TItemGrid*>(m_grid);
    const int row = m_grid->Row();
    TItemObject* item = itemGrid ? itemGrid->Item(row) : nullptr;
    // A resize or scroll moves the editor but keeps the edit going.
    const bool moved = row != m_row || item != m_item || !isVisible();
    m_row = row;
    m_item = item;
    const std::uint8_t kind = m_item ? m_item->GetKind() : std::uint8_t(TItemObject::ikText);
    const QRect cellRect = m_grid->CellRect(1, m_row);
    if (kind == TItemObject::ikSection || cellRect.isEmpty()) {
        hide();
        if (m_pickButton)
            m_pickButton->hide();
        if (m_pickList)
            m_pickList->hide();
        return;
    }
    if (moved) {
        const QString cell = m_grid->Cell(1, m_row);
        if (text() != cell)
            setText(cell);
        // What Escape brings back. It is taken on entry only, so scrolling in the middle of an
        // edit does not lose it.
        m_startText = cell;
        if (m_pickList)
            m_pickList->hide();
        if (kind == TItemObject::ikDate && m_grid->Horizon())
            m_period = m_grid->Horizon()->MonthToPeriod(m_item->Date());
    }
    // Empty means that any character is permitted, which also covers yes/no, text and choice.
    switch (kind) {
    case TItemObject::ikDate: m_allowed = QStringLiteral("/0123456789"); break;
    case TItemObject::ikInteger: m_allowed = QStringLiteral("0123456789"); break;
    case TItemObject::ikReal: m_allowed = QStringLiteral("0123456789,"); break;
    default: m_allowed.clear(); break;
    }
    // A choice is made in the pick list; typing changes nothing.
    setReadOnly(kind == TItemObject::ikChoice);

    QRect rect = cellRect;
    if (kind == TItemObject::ikChoice) {
        EnsurePickControls();
        constexpr int kButtonWidth = 16;
        // In a cell 100 wide starting at 0 the editor covers 0 to 81 and the button 84 to 99, with
        // two pixels between them.
        rect.setWidth(std::max(cellRect.width() - kButtonWidth - 2, 1));
        m_pickButton->setGeometry(cellRect.right() - kButtonWidth + 1, cellRect.top(), kButtonWidth,
                                  cellRect.height() + 1);
        m_pickButton->show();
        m_pickButton->raise();
    } else if (m_pickButton) {
        m_pickButton->hide();
    }
    setGeometry(rect);
    show();
    raise();
    // On entry the first key replaces the old value; later calls leave cursor and selection alone.
    if (moved)
        selectAll();
}

// Makes the button and the list at the first choice row and then reuses them. The list's current
// entry follows the item's integer, 0 for "Ja" and 1 for "Nein", with values outside brought to
// the nearest.
void TGridEditor::EnsurePickControls()
{
    if (!m_pickButton) {
        m_pickButton = new TPickButton(m_grid->viewport());
        connect(m_pickButton, &QToolButton::clicked, this, &TGridEditor::TogglePickList);
    }
    if (!m_pickList) {
        m_pickList = new TPopupListBox(this);
        m_pickList->addItems({QStringLiteral("Ja"), QStringLiteral("Nein")});
        connect(m_pickList, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { PickEntry(m_pickList->row(item)); });
        // Where a single click also activates, PickEntry runs twice for it; the second run writes
        // the same entry again.
        connect(m_pickList, &QListWidget::itemActivated, this,
                [this](QListWidgetItem* item) { PickEntry(m_pickList->row(item)); });
    }
    if (m_item)
        m_pickList->setCurrentRow(std::clamp(m_item->Integer(), 0, m_pickList->count() - 1));
}

void TGridEditor::TogglePickList()
{
    EnsurePickControls();
    if (m_pickList->isVisible()) {
        m_pickList->hide();
        return;
    }
    // A text that is not in the list starts at the first entry. The editor shows that entry at
    // once, but item and cell get it only through PickEntry.
    const QList<QListWidgetItem*> found = m_pickList->findItems(text(), Qt::MatchExactly);
    const int index = found.isEmpty() ? 0 : m_pickList->row(found.first());
    m_pickList->setCurrentRow(index);
    setText(m_pickList->item(index)->text());
    // Room for all entries, since the list has no scroll bars: two of 17 pixels make 38.
    int height = 4;
    for (int i = 0; i < m_pickList->count(); ++i)
        height += m_pickList->sizeHintForRow(i);
    // In screen coordinates, because a popup is not placed within the viewport.
    const QPoint below = mapToGlobal(QPoint(0, this->height()));
    m_pickList->setGeometry(below.x(), below.y(), width() + (m_pickButton ? m_pickButton->width() : 0),
                            height);
    m_pickList->show();
    // focusOutEvent knows this reason and leaves the list open.
    m_pickList->setFocus(Qt::PopupFocusReason);
}

// Stores a choice twice, as text for display and as index for Integer(), then writes the cell.
void TGridEditor::PickEntry(int index)
{
    if (!m_pickList || index < 0 || index >= m_pickList->count())
        return;
    m_pickList->hide();
    const QString entry = m_pickList->item(index)->text();
    setText(entry);
    if (m_item) {
        m_item->SetText(entry);
        m_item->SetInteger(index);
    }
    if (m_row >= 0)
        m_grid->SetCell(1, m_row, entry);
}

// Backspace and Enter arrive with a character of their own and must get through in number fields
// too.
bool TGridEditor::IsAllowed(QChar c) const
{
    return m_allowed.isEmpty() || m_allowed.contains(c) || c == QChar(0x08) || c == QChar('\r')
           || c == QChar('\n');
}

// Gives the text to the item, then to the cell. Text the item cannot read stays visible while the
// item keeps its old value; leaving the row sets that right.
void TGridEditor::Parse()
{
    if (!m_item)
        return;
    m_item->SetText(text());
    if (m_row >= 0 && m_grid->Cell(1, m_row) != text())
        m_grid->SetCell(1, m_row, text());
}

void TGridEditor::keyPressEvent(QKeyEvent* event)
{
    const std::uint8_t kind = m_item ? m_item->GetKind() : std::uint8_t(TItemObject::ikText);
    if (kind == TItemObject::ikSection) {
        event->ignore();
        return;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();

    // With Ctrl a date steps by one period or by a year's worth of them. This has to stand before
    // the row keys below, which are the same keys without Ctrl.
    if (kind == TItemObject::ikDate && m_grid->Horizon() && (mods & Qt::ControlModifier)) {
        int steps = 0;
        const model::TTime& time = *m_grid->Horizon();
        switch (key) {
        case Qt::Key_PageUp: steps = -time.PeriodsPerYear(); break;
        case Qt::Key_PageDown: steps = time.PeriodsPerYear(); break;
        case Qt::Key_Up: steps = -1; break;
        case Qt::Key_Down: steps = 1; break;
        default: break;
        }
        if (steps != 0) {
            setText(time.StepMonthText(text(), m_period, steps));
            Parse();
            event->accept();
            return;
        }
    }

    // Moving between rows belongs to the grid.
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        // The item must be current first, as leaving the row rewrites its cell from the item.
        // After the grid has handled the key, the editor may already stand on another row, so
        // nothing more is done with its text.
        Parse();
        QCoreApplication::sendEvent(m_grid, event);
        return;
    }

    if (hasSelectedText() && !(mods & Qt::ShiftModifier)) {
        // The caret leaves the selection by one more step. With "23" selected in "12345", start is
        // 1 and end 3: Left goes to 0, Right to 4. -1 means another key, which goes on below.
        const int start = selectionStart();
        const int end = start + int(selectedText().size());
        int caret = -1;
        switch (key) {
        case Qt::Key_End: caret = int(text().size()); break;
        case Qt::Key_Home: caret = 0; break;
        case Qt::Key_Left: caret = std::max(start - 1, 0); break;
        case Qt::Key_Right: caret = std::min(end + 1, int(text().size())); break;
        default: break;
        }
        if (caret >= 0) {
            deselect();
            setCursorPosition(caret);
            event->accept();
            return;
        }
    }

    const QString typed = event->text();
    // Delete carries a character as well but is an editing key, and Ctrl or Alt combinations are
    // commands; both go to the line edit unchecked.
    const bool isChar = !typed.isEmpty() && key != Qt::Key_Delete
                        && !(mods & (Qt::ControlModifier | Qt::AltModifier));
    if (isChar) {
        if (kind == TItemObject::ikChoice) {
            // Enter and Escape still reach the dialog.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
                event->ignore();
            else
                event->accept();
            return;
        }
        if (key == Qt::Key_Escape) {
            // A restored text ends the edit; an unchanged one lets the dialog
            // have its Escape.
            if (text() == m_startText) {
                event->ignore();
                return;
            }
            setText(m_startText);
            Parse();
            event->accept();
            return;
        }
        if (!IsAllowed(typed.at(0))) {
            QApplication::beep();
            emit beeped();
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
    // After each key, so the item has the value before the focus or the row changes.
    Parse();
}

// The list closes when the editor loses the focus to something other than the list. The value
// needs no storing here, as the typing has already done that.
void TGridEditor::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (m_pickList && m_pickList->isVisible() && event->reason() != Qt::PopupFocusReason
        && !m_pickList->hasFocus())
        m_pickList->hide();
}

} // namespace platform::ui
