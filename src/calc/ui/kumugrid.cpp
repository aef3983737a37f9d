/*
 * Shows a TKumuFeld table as a grid of cells and lets its rows be marked, unfolded and dragged
 * into other grids or a new table. The table and the marks are reached through m_state; whoever
 * changes the table's shape re-attaches it there, then takes over the row and column counts
 * (ApplyCounts) and measures again (AutoSizeCells), in that order. Measuring ends in a signal on
 * which the surrounding window fits itself. Mouse and paint code translate grid rows into table
 * rows first, because a row of group titles may stand above the table. A running drag is held in
 * two file-wide variables, so that the receiving grid can find its source.
 */
#include "calc/ui/kumugrid.h"

#include "calc/printrequest.h"

#include "calc/kumufeld.h"
#include "model/tree.h"
#include "shell/settings.h"
#include "platform/errors.h"
#include "platform/ui/extfont.h"
#include "platform/uiservices.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontDialog>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace calc {

using model::TNode;

namespace {

// Set while StartRowDrag runs its drag. The QPointer turns null if the grid is destroyed
// meanwhile, so SourceOf then finds no source.
QPointer<TKumuGrid> g_draggedGrid;
// Points to a local object of StartRowDrag, hence is valid only until that drag ends; it is
// cleared there and in the destructor of TKumuDrag.
TKumuDrag* g_drag = nullptr;

// Windows colour values keep red in the low byte.
QColor WinColor(std::int32_t value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QFont BoldOf(QFont font, bool bold)
{
    font.setBold(bold);
    return font;
}

// The open or closed folder of a title with children, drawn rather than
// loaded: 12 × 10 pixels at (x, y).
void DrawFolder(QPainter& painter, int x, int y, bool open)
{
    // Pen, brush and render hint set below end with the matching restore, so the cell painting
    // around this call keeps its own.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(0x80, 0x80, 0x00));
    painter.setBrush(QColor(0xFF, 0xFF, 0x80));
    painter.drawRect(x, y + 2, 11, 8);
    painter.drawRect(x, y, 5, 2);
    if (open) {
        painter.setBrush(QColor(0xFF, 0xE0, 0x40));
        const QPoint lid[] = {QPoint(x + 2, y + 5), QPoint(x + 13, y + 5), QPoint(x + 11, y + 10),
                              QPoint(x, y + 10)};
        painter.drawPolygon(lid, 4);
    }
    painter.restore();
}

// Cuts text at its end until it fits width.
QString Fitted(const QFontMetrics& metrics, QString text, int width)
{
    // Measured anew after each character cut, and no ellipsis is added. Callers raise a negative
    // width to 0 first, at which visible text is cut down to nothing.
    while (!text.isEmpty() && metrics.horizontalAdvance(text) > width)
        text.chop(1);
    return text;
}

// Takes the drop as proposed, or refuses it.
void Answer(QDropEvent* event, bool accept)
{
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace

// ===========================================================================

TKumuGrid::TKumuGrid(QWidget* parent)
    : TDrawGrid(parent)
{
    setAcceptDrops(true);
    // In a scroll area the viewport covers the inside of the widget and receives the drag events
    // there, so accepting drops on the grid alone would not be enough.
    viewport()->setAcceptDrops(true);
    SetFixedCols(1);
    SetFixedRows(1);
    ApplyCounts();
}

TKumuGrid::~TKumuGrid() = default;

// Brings the grid's counts in line with m_state. At least one row and one column stay, even when
// the state reports none. Only counts are set here: cell sizes and totals keep their old values
// until AutoSizeCells runs.
void TKumuGrid::ApplyCounts()
{
    SetColCount(std::max(m_state.ColCount(), 1));
    SetRowCount(std::max(m_state.RowCount(), 1));
    if (FixedCols() != m_state.FixedCols())
        SetFixedCols(m_state.FixedCols());
    if (FixedRows() != m_state.FixedRows())
        SetFixedRows(m_state.FixedRows());
    viewport()->update();
}

// Sets the counts but measures nothing; the caller follows with AutoSizeCells, as
// TKumuForm::NewTable does after GiveFeld.
void TKumuGrid::SetFeld(TKumuFeld* table)
{
    m_state.SetFeld(table);
    ApplyCounts();
}

// Hands the table to the caller. The counts are applied after it has left the state, so that the
// grid no longer shows rows of a table it has given away.
std::unique_ptr<TKumuFeld> TKumuGrid::TakeFeld()
{
    std::unique_ptr<TKumuFeld> table = m_state.TakeFeld();
    ApplyCounts();
    return table;
}

std::unique_ptr<TKumuFeld> TKumuGrid::GiveFeld(std::unique_ptr<TKumuFeld> table)
{
    std::unique_ptr<TKumuFeld> previous = m_state.GiveFeld(std::move(table));
    ApplyCounts();
    return previous;
}

void TKumuGrid::SetGroupTitles(bool on)
{
    m_state.SetGroupTitles(on);
    ApplyCounts();
}

// Only repaints. A text wider than its columns widens them at the next AutoSizeCells, so titles
// are best added before measuring.
void TKumuGrid::AddGroupTitle(int first, int last, const QString& text)
{
    m_state.AddGroupTitle(first, last, text);
    viewport()->update();
}

void TKumuGrid::CopyGroupTitles(const TKumuGrid& other)
{
    m_state.CopyGroupTitles(other.m_state);
    viewport()->update();
}

// Uses the width of column 1 for the whole span, which holds because AutoSizeCells gives the
// columns from 1 on one common width. A title over columns 2 to 4 at width 60 yields 3 * 60 = 180;
// the grid lines between them are not counted. An unknown title yields 0.
int TKumuGrid::GroupWidth(int n) const
{
    const TTitleObject* title = GetGroupTitle(n);
    if (!title)
        return 0;
    return (title->Last - title->First + 1) * ColWidth(1);
}

void TKumuGrid::SetAcceptDrop(bool on)
{
    m_state.SetAcceptDrop(on);
}

// row counts in table rows, as do the marks in the state; repainting needs the grid row, which
// differs when group titles take a row above.
void TKumuGrid::SetMarked(int row, bool flag)
{
    if (m_state.SetMarked(row, flag))
        InvalidateRow(GridRowOfTable(row));
}

void TKumuGrid::UnmarkAll()
{
    m_state.UnmarkAll();
    viewport()->update();
}

void TKumuGrid::DeleteMarkedRows()
{
    if (!m_state.DeleteMarkedRows())
        return;
    ApplyCounts();
    AutoSizeCells();
    emit rowsChanged();
}

// The table changes its shape behind the state's back, so the state is attached again before
// ApplyCounts reads the counts from it. Unlike DeleteMarkedRows, this emits no rowsChanged.
void TKumuGrid::Transpose()
{
    if (!Feld())
        return;
    Feld()->Transpose();
    m_state.Attach();
    ApplyCounts();
    AutoSizeCells();
}

// Takes a table row, not a grid row. Returns false and changes nothing without a table or for a
// row without children. Otherwise the number of visible rows may change, hence the attaching,
// counting and measuring again.
bool TKumuGrid::ToggleRow(int row)
{
    TNode* node = Feld() ? Feld()->GetRowNode(row) : nullptr;
    if (!node || !node->HasChildren())
        return false;
    node->SetExpanded(!node->GetExpanded());
    m_state.Attach();
    ApplyCounts();
    AutoSizeCells();
    return true;
}

bool TKumuGrid::ToggleColumn(int column)
{
    // Column 0 holds the row titles, so table column 1 belongs to column node 0; row nodes, in
    // contrast, are fetched with the table row itself.
    TNode* node = Feld() && column >= 1 ? Feld()->GetColumnNode(column - 1) : nullptr;
    if (!node || !node->HasChildren())
        return false;
    node->SetExpanded(!node->GetExpanded());
    m_state.Attach();
    ApplyCounts();
    AutoSizeCells();
    return true;
}

// ---------------------------------------------------------------------------
// Sizes

void TKumuGrid::AutoSizeCells()
{
    // Two passes over the table: the column titles give the height of the title row, then the rows
    // give their own heights and the width of the title column. Both feed one width, common,
    // shared by the columns from 1 on. The padding of 10 is added only when a size is set, so
    // common stays the bare text width.
    const int line = GridLineWidth();
    const QFont plain = BoldOf(font(), false);
    const QFontMetrics plainMetrics(plain);
    const QFontMetrics boldMetrics(BoldOf(plain, true));
    // Turned text swaps its width and height, so a long turned title makes its row taller rather
    // than its column wider.
    auto measure = [&](const QString& text, bool bold, bool turned) {
        const QFontMetrics& m = bold ? boldMetrics : plainMetrics;
        QSize size(m.horizontalAdvance(text), m.height());
        return turned ? size.transposed() : size;
    };

    TKumuFeld* table = Feld();
    const int columns = table ? table->GetColTree()->GetVisibleCount() : 0;
    const int rows = table ? table->GetVisibleCount() : 0;
    int common = 0;
    int titleHeight = 0;
    for (int c = 1; c <= columns; ++c) {
        const TNode* node = table->GetColumnNode(c - 1);
        QSize size = measure(node->GetCaption(), node->HasChildren(), !table->IsHorizontal(0, c));
        // Room beside the text for the folder and its dividing line, which DrawCell puts at the
        // right end of a title with children.
        if (node->HasChildren())
            size.rwidth() += 25;
        titleHeight = std::max(titleHeight, size.height());
        common = std::max(common, size.width());
    }
    const int titleRow = m_state.TitleRow();
    if (titleRow < RowCount())
        SetRowHeight(titleRow, titleHeight + 10);

    int titleWidth = 0;
    for (int r = 1; r <= rows; ++r) {
        const TNode* node = table->GetRowNode(r);
        const TRowObject* row = table->GetRowObject(r);
        if (!node || !row)
            continue;
        const bool bold = row->HasFlag(TRowObject::FlagTotal) || node->HasChildren();
        QSize size = measure(row->GetName(), bold, !table->IsHorizontal(r, 0));
        size.rwidth() += kIndent * node->GetLevel();
        if (node->HasChildren())
            size.rwidth() += 25;
        titleWidth = std::max(titleWidth, size.width());
        int height = size.height();
        for (int c = 1; c <= columns; ++c) {
            const QSize cell = measure(table->GetText(r, c, Decimals()), bold, !table->IsHorizontal(r, c));
            height = std::max(height, cell.height());
            common = std::max(common, cell.width());
        }
        SetRowHeight(GridRowOfTable(r), height + 10);
    }
    SetColWidth(0, titleWidth + 10);

    if (HasGroupTitles()) {
        int groupHeight = 0;
        for (const TTitleObject& title : m_state.GroupTitles()) {
            const QSize size = measure(title.Text, true, false);
            const int span = std::max(title.Last - title.First + 1, 1);
            // A group title too wide for its columns widens them all. With a text of 200, a span
            // of 3 and common 50, 3 * 60 = 180 is less than 210, so common becomes 210 / 3 - 10 =
            // 60 and the three columns of 70 hold it. Common only grows here, so titles handled
            // earlier still fit.
            if (span * (common + 10) < size.width() + 10)
                common = (size.width() + 10) / span - 10;
            groupHeight = std::max(groupHeight, size.height());
        }
        SetRowHeight(0, groupHeight + 10);
    }
    for (int c = 1; c < ColCount(); ++c)
        SetColWidth(c, common + 10);

    // Totals include the grid lines: three columns of 60 with a line of 1 make 1 + 3 * 61 = 184,
    // and four rows of 25 make 2 + 4 * 26 = 106. They are stored before TellParentToFit, since
    // TKumuForm::FitToGrid computes the window's size from them.
    int width = line;
    for (int c = 0; c < ColCount(); ++c)
        width += ColWidth(c) + line;
    int height = 2 * line;
    for (int r = 0; r < RowCount(); ++r)
        height += RowHeight(r) + line;
    m_state.SetTotalSize(width, height);
    ChooseScrollBars();
    viewport()->update();
    TellParentToFit();
}

void TKumuGrid::ChooseScrollBars()
{
    // Left to themselves, both bars could stay once shown: each takes the
    // room that would let the grid do without the other one.
    const int line = GridLineWidth();
    int rows = 0;
    for (int r = 0; r < RowCount(); ++r)
        rows += RowHeight(r) + line;
    int cols = 0;
    for (int c = 0; c < ColCount(); ++c)
        cols += ColWidth(c) + line;
    // Measured inside the frame and not on the viewport, whose size already depends on the bars
    // shown at the moment.
    const QSize room = contentsRect().size();
    bool vertical = rows > room.height();
    bool horizontal = cols > room.width();
    // A bar takes room from the other direction. With 190 pixels of columns in a room of 200 and a
    // vertical bar of 17, 190 exceeds 183, so the horizontal bar is needed too. The next line does
    // the same the other way round with the updated result; one pass is enough, as a bar added
    // there means the horizontal one is already set.
    horizontal = horizontal || (vertical && cols > room.width() - verticalScrollBar()->sizeHint().width());
    vertical = vertical || (horizontal && rows > room.height() - horizontalScrollBar()->sizeHint().height());
    // Set only when it changes: setting one lays the bars out anew, which
    // resizes the viewport, which comes back here.
    const Qt::ScrollBarPolicy verticalPolicy = vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    const Qt::ScrollBarPolicy horizontalPolicy = horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != verticalPolicy)
        setVerticalScrollBarPolicy(verticalPolicy);
    if (horizontalScrollBarPolicy() != horizontalPolicy)
        setHorizontalScrollBarPolicy(horizontalPolicy);
    // Without a bar nothing could scroll back to rows scrolled away.
    if (!vertical)
        SetTopRow(FixedRows());
    if (!horizontal)
        SetLeftCol(FixedCols());
}

void TKumuGrid::resizeEvent(QResizeEvent* event)
{
    TDrawGrid::resizeEvent(event);
    ChooseScrollBars();
}

// TKumuForm connects this signal to FitToGrid, so sizes, totals and scroll bar policies have to be
// settled before it is emitted.
void TKumuGrid::TellParentToFit()
{
    emit sizesChanged();
}

void TKumuGrid::ChooseFont()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font(), this, QStringLiteral("Schriftart"),
                                              QFontDialog::DontUseNativeDialog);
    if (ok)
        ApplyFont(chosen);
}

// Bold is dropped because the painting sets it itself, to tell totals and titles with children
// from the rest. Measuring comes after setFont, as AutoSizeCells reads the grid's current font.
void TKumuGrid::ApplyFont(const QFont& chosen)
{
    QFont f = chosen;
    f.setBold(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    setFont(f);
    AutoSizeCells();
}

// ---------------------------------------------------------------------------
// Output and file form

QString TKumuGrid::CopyToClipboard(bool put, const QString& mark)
{
    if (!Feld())
        return QString();
    return Feld()->CopyToClipboard(put, Decimals(), mark, m_state.GroupTitleLine());
}

bool TKumuGrid::Print(const QString& caption)
{
    if (!Feld())
        return false;
    TTablePrintRequest request;
    request.caption = caption;
    // The preview outlives nothing, but the window may close while it shows.
    QPointer<TKumuGrid> grid(this);
    request.cells = [grid](const TTableColors& colors, int& first, int& last) {
        if (!grid || !grid->Feld())
            return std::vector<TPrintRow>();
        const int columns = grid->Feld()->GetColTree()->GetVisibleCount();
        // first and last are references, so the preview learns the range really used. A range not
        // wholly inside the table is replaced, not trimmed: with 5 columns, both 0 to 0 and 3 to 7
        // become 1 to 5.
        if (first > last || first < 1 || last > columns) {
            first = 1;
            last = columns;
        }
        return grid->BuildPrintCells(first, last, colors);
    };
    return platform::Ui().Edit(kPrintPreviewKind, request);
}

std::vector<TPrintRow> TKumuGrid::BuildPrintCells(int first, int last, const TTableColors& colors) const
{
    return m_state.BuildPrintCells(first, last, colors, Decimals());
}

void TKumuGrid::SetSettings(const shell::TPropertyObject* settings)
{
    m_settings = settings;
}

const shell::TPropertyObject* TKumuGrid::Settings() const
{
    return m_settings.data();
}

// Measuring, painting, copying and printing all take their decimals from here. After a change in
// the settings AutoSizeCells has to run again, or the columns keep widths measured for the old
// texts.
int TKumuGrid::Decimals() const
{
    return m_settings ? m_settings->GetDecimals() : kDefaultDecimals;
}

void TKumuGrid::SaveToStream(platform::BinaryWriter& file) const
{
    m_state.SaveToStream(file);
}

// An exception from the state leaves before ApplyCounts, so the grid's counts stay as they were.
// On success the caller still has to measure, as TKumuForm::CreateFromStream does.
void TKumuGrid::CreateFromStream(platform::BinaryReader& file)
{
    m_state.CreateFromStream(file);
    ApplyCounts();
}

// ---------------------------------------------------------------------------
// Painting

bool TKumuGrid::InExpandArea(int col, int row, const QPoint& point) const
{
    // QRect::right() is the last pixel inside the cell, hence the + 1: in a cell of 100 pixels
    // starting at 0, an area of 20 would cover x 80 to 99. An empty rectangle never matches. The
    // height is not tested, since callers get col and row from MouseToCell.
    const QRect rect = CellRect(col, row);
    return !rect.isEmpty() && point.x() >= rect.right() + 1 - kExpandArea && point.x() <= rect.right();
}

void TKumuGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool fixed)
{
    painter.fillRect(rect, fixed ? m_fixedColor : m_color);
    const int tableRow = TableRowOfGrid(row);
    // The group title row has a negative table row and is left as background here; AfterPaint
    // draws it, because its titles span several columns. The corner above the row titles stays
    // empty as well.
    TKumuFeld* table = Feld();
    if (!table || tableRow < 0 || (col == 0 && tableRow == 0))
        return;

    QString text;
    bool bold = false;
    bool turned = false;
    const TNode* node = nullptr;
    int indent = 0;
    enum { RowTitle, ColTitle, Data } kind = Data;
    QColor pen = Qt::black;
    if (tableRow == 0) {
        kind = ColTitle;
        node = table->GetColumnNode(col - 1);
        if (!node)
            return;
        text = node->GetCaption();
        bold = node->HasChildren();
        turned = !table->IsHorizontal(0, col);
    } else {
        node = table->GetRowNode(tableRow);
        const TRowObject* object = table->GetRowObject(tableRow);
        if (!node || !object)
            return;
        const bool total = object->HasFlag(TRowObject::FlagTotal);
        bold = total || node->HasChildren() || object->HasFlag(TRowObject::FlagBold);
        if (col == 0) {
            kind = RowTitle;
            text = object->GetName();
            indent = kIndent * node->GetLevel();
        } else {
            const int decimals = Decimals();
            text = table->GetText(tableRow, col, decimals);
            turned = !table->IsHorizontal(tableRow, col);
            // The sign is judged with the same decimals as the text, so colour and shown number go
            // by one rounding setting.
            pen = WinColor(IsShownNegative(table->GetValue(tableRow, col), decimals) ? m_state.NegativeColor()
                                                                                       : m_state.PositiveColor());
            // WinColor turns 0xFFFF into red 255, green 255, blue 0, so totals stand on yellow.
            // The fill replaces the background painted at the start and must precede the text.
            if (total)
                painter.fillRect(rect, WinColor(0xFFFF));
        }
    }

    QFont f = BoldOf(font(), bold);
    painter.setFont(f);
    painter.setPen(pen);
    const QFontMetrics metrics(f);
    const bool withChildren = kind != Data && node->HasChildren();
    if (turned) {
        // Turned text reads upwards, placed from the bottom, centred across.
        const int textWidth = std::min(metrics.horizontalAdvance(text), rect.height() - 4);
        platform::ui::TExtFont turned(f);
        turned.SetOrientation(0);
        turned.GetExtHandle().TextOut(painter,
                                      QPointF(rect.left() + std::max((rect.width() - metrics.height()) / 2, 0),
                                              rect.bottom() - 4),
                                      Fitted(metrics, text, std::max(textWidth, 0)));
    } else {
        int room = rect.width();
        int x = rect.left();
        if (kind == RowTitle) {
            x += 2 + indent;
            room -= 2 + indent + (withChildren ? 26 : 0);
            text = Fitted(metrics, text, std::max(room, 0));
        } else if (kind == ColTitle) {
            const int span = rect.width() - (withChildren ? kExpandArea : 0);
            text = Fitted(metrics, text, std::max(span, 0));
            x += std::max((span - metrics.horizontalAdvance(text)) / 2, 0);
        } else {
            text = Fitted(metrics, text, std::max(room - 3, 0));
            // Numbers end 3 pixels before the right edge: in a cell from 100 to 159 a text of 30
            // starts at 159 - 3 - 30 = 126. The start never moves left of the cell.
            x = std::max(rect.right() - 3 - metrics.horizontalAdvance(text), rect.left());
        }
        // drawText takes the baseline, not the top of the text, hence the ascent. In a row of 26
        // from 20, a font of height 16 and ascent 13 gives 20 + 5 + 13 = 38.
        const int y = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
        painter.drawText(QPoint(x, y), text);
    }

    if (withChildren) {
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawLine(rect.right() - 26, rect.top() + 2, rect.right() - 26, rect.bottom() - 2);
        painter.setPen(Qt::white);
        painter.drawLine(rect.right() - 25, rect.top() + 2, rect.right() - 25, rect.bottom() - 2);
        DrawFolder(painter, rect.right() - 17, rect.top() + (rect.height() - 10) / 2, node->GetExpanded());
    }
}

void TKumuGrid::AfterPaint(QPainter& painter)
{
    // Runs over the finished cells: first the group title band, which covers row 0 across column
    // borders, then the inversion of marked rows, which needs the final pixels beneath it.
    const QRect area = viewport()->rect();
    if (HasGroupTitles() && RowCount() > 0) {
        const int height = RowHeight(0);
        QRect band(0, 0, area.width(), height);
        painter.fillRect(band, m_fixedColor);
        auto raised = [&](const QRect& r, bool left, bool right) {
            painter.setPen(Qt::white);
            painter.drawLine(r.left(), r.top(), r.right(), r.top());
            if (left)
                painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
            painter.setPen(QColor(0x80, 0x80, 0x80));
            painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            if (right)
                painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
        };
        raised(band, true, true);
        const int line = GridLineWidth();
        const int step = ColWidth(1) + line;
        const int lastCol = ColCount() - 1;
        const int leftCol = LeftCol();
        const QFont bold = BoldOf(font(), true);
        painter.setFont(bold);
        for (const TTitleObject& title : m_state.GroupTitles()) {
            const int first = std::max<int>(title.First, 1);
            const int last = std::min<int>(title.Last, lastCol);
            if (first > last || last < leftCol)
                continue;
            // When the title's first column is scrolled away, the visible part starts at the
            // leftmost scrolled column and gets no raised left edge; likewise the right edge is
            // left out when the title runs past the viewport.
            const bool firstShown = first >= leftCol;
            const int left = firstShown ? ColLeft(first) : ColLeft(leftCol);
            if (left < 0 || left >= area.width())
                continue;
            const int lastLeft = ColLeft(last);
            const bool lastShown = lastLeft >= 0 && lastLeft + ColWidth(last) <= area.width();
            const int right = lastShown ? lastLeft + ColWidth(last) : area.width() - 1;
            const QRect shown(left, 0, right - left, height);
            painter.fillRect(shown, m_fixedColor);
            raised(shown, firstShown, lastShown);
            // The text is centred over the whole span, scrolled-away columns
            // included.
            const int spanLeft = firstShown ? left : left - (leftCol - first) * step;
            const QRect span(spanLeft, 0, (last - first + 1) * step - line, height);
            painter.save();
            painter.setClipRect(shown);
            painter.setPen(Qt::black);
            painter.drawText(span, Qt::AlignCenter, title.Text);
            painter.restore();
        }
    }
    // Marked rows are shown inverted.
    if (Feld() && m_state.MarkedCount() > 0) {
        painter.save();
        // XOR with white flips each colour channel: white turns black, and the yellow of a total
        // turns blue. The restore below ends this mode for whatever is painted next.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        for (int r = FixedRows(); r < RowCount(); ++r) {
            const int top = RowTop(r);
            if (top < 0 || top >= area.height())
                continue;
            if (IsMarked(TableRowOfGrid(r)))
                painter.fillRect(QRect(0, top, area.width(), RowHeight(r)), Qt::white);
        }
        painter.restore();
    }
}

// ---------------------------------------------------------------------------
// Mouse

bool TKumuGrid::HeaderMouseDown(int, const QPoint&)
{
    // False lets mousePressEvent hand the press on to TDrawGrid; true would end its handling
    // there.
    return false;
}

void TKumuGrid::mousePressEvent(QMouseEvent* event)
{
    // Marks rows and prepares a drag; the drag itself starts in mouseMoveEvent. Presses on data
    // cells, on the corner and on group titles do nothing, and a press on the folder area leaves
    // the marks alone, since a double click there unfolds.
    m_dragArmed = false;
    if (event->button() == Qt::RightButton) {
        emit popupRequested(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || !Feld()) {
        TDrawGrid::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    int col = -1;
    int row = -1;
    if (!MouseToCell(point, col, row))
        return;
    const int tableRow = TableRowOfGrid(row);
    if (tableRow < 0 || (col == 0 && tableRow == 0) || (col >= 1 && tableRow >= 1))
        return;
    if (col == 0) {
        const TNode* node = Feld()->GetRowNode(tableRow);
        if (!node || (node->HasChildren() && InExpandArea(col, row, point)))
            return;
        if (event->modifiers() & Qt::ControlModifier) {
            SetMarked(tableRow, !IsMarked(tableRow));
        } else {
            // Read before UnmarkAll wipes it. With rows 2 and 3 marked, a plain press on 5 leaves
            // only 5 marked, while one on 2 clears both.
            const bool was = IsMarked(tableRow);
            UnmarkAll();
            if (!was)
                SetMarked(tableRow, true);
        }
        // Armed only if the press left the row marked. Several rows are thus dragged from the Ctrl
        // press that marks the last of them.
        if (IsMarked(tableRow)) {
            m_dragArmed = true;
            m_pressPos = point;
        }
        return;
    }
    const TNode* node = Feld()->GetColumnNode(col - 1);
    if (node && node->HasChildren() && InExpandArea(col, row, point))
        return;
    if (HeaderMouseDown(col, point))
        return;
    TDrawGrid::mousePressEvent(event);
}

void TKumuGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    int col = -1;
    int row = -1;
    bool hand = false;
    if (Feld() && MouseToCell(point, col, row)) {
        const int tableRow = TableRowOfGrid(row);
        if (col == 0 && tableRow >= 1) {
            hand = true;
        } else if (col >= 1 && tableRow == 0) {
            const TNode* node = Feld()->GetColumnNode(col - 1);
            hand = node && node->HasChildren() && InExpandArea(col, row, point);
        }
    }
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (m_dragArmed && (event->buttons() & Qt::LeftButton)
        && (point - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Disarmed before the drag starts, because its events are handled while StartRowDrag is
        // still running and must not start a second one.
        m_dragArmed = false;
        StartRowDrag();
        return;
    }
    TDrawGrid::mouseMoveEvent(event);
}

void TKumuGrid::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragArmed = false;
    TDrawGrid::mouseReleaseEvent(event);
}

void TKumuGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_dragArmed = false;
    if (event->button() != Qt::LeftButton || !Feld())
        return;
    const QPoint point = event->position().toPoint();
    int col = -1;
    int row = -1;
    if (!MouseToCell(point, col, row))
        return;
    const int tableRow = TableRowOfGrid(row);
    const bool rowTitle = col == 0 && tableRow >= 1;
    const bool colTitle = col >= 1 && tableRow == 0;
    if (!rowTitle && !colTitle)
        return;
    const TNode* node = rowTitle ? Feld()->GetRowNode(tableRow) : Feld()->GetColumnNode(col - 1);
    if (node && node->HasChildren() && InExpandArea(col, row, point)) {
        if (rowTitle)
            ToggleRow(tableRow);
        else
            ToggleColumn(col);
        return;
    }
    // The handler gets the grid row, not the table row, and is called last.
    if (m_onDblClick)
        m_onDblClick(this, col, row);
}

// ---------------------------------------------------------------------------
// Dragging

TKumuGrid* TKumuGrid::DraggedGrid()
{
    return g_draggedGrid.data();
}

TKumuGrid* TKumuGrid::SourceOf(const QMimeData* data)
{
    if (!data || !data->hasFormat(QLatin1String(kDragMimeType)) || !g_draggedGrid)
        return nullptr;
    // The number in the mime data is only compared with the address of the grid being dragged and
    // never used as a pointer. Unreadable data converts to 0, which matches no grid.
    const quintptr address = data->data(QLatin1String(kDragMimeType)).toULongLong();
    return address == quintptr(g_draggedGrid.data()) ? g_draggedGrid.data() : nullptr;
}

bool TKumuGrid::CanDropToNewTable() const
{
    return Feld() && m_state.MarkedCount() > 0 && bool(m_onNewTable);
}

bool TKumuGrid::DropToNewTable()
{
    if (!CanDropToNewTable())
        return false;
    std::unique_ptr<TKumuFeld> table = NewTableFromMarked(*Feld());
    if (!table)
        return false;
    // The handler may close this grid's window; it is called last.
    TNewTableHandler handler = m_onNewTable;
    // Called through the local copy, as m_onNewTable would go away with the grid if the handler
    // closed its window.
    handler(this, std::move(table));
    return true;
}

bool TKumuGrid::AcceptsDropFrom(const TKumuGrid&) const
{
    return GetAcceptDrop();
}

bool TKumuGrid::AcceptRowsFrom(TKumuGrid& source)
{
    if (!AcceptsDropFrom(source) || !Feld() || !source.Feld() || source.MarkedCount() <= 0)
        return false;
    // Copying no row counts as a refusal: the grid is left as it is, and dropEvent ignores the
    // drop. rowsChanged follows the measuring, so listeners meet a grid with its new sizes.
    if (CopyMarkedRows(*source.Feld(), *Feld()) == 0)
        return false;
    m_state.Attach();
    ApplyCounts();
    AutoSizeCells();
    emit rowsChanged();
    return true;
}

QString TKumuGrid::GetStateText(int state) const
{
    switch (state) {
    case TKumuDrag::Refused:
        return QStringLiteral("Zeile ziehen");
    case TKumuDrag::InsertRows:
        return QStringLiteral("Zeile einfügen");
    case TKumuDrag::NewTable:
        return QStringLiteral("Neue Tabelle");
    default:
        return QString();
    }
}

void TKumuGrid::StartRowDrag()
{
    if (g_drag || MarkedCount() <= 0)
        return;
    TKumuDrag drag(this);
    g_drag = &drag;
    g_draggedGrid = this;
    drag.SetState(TKumuDrag::Refused);
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kDragMimeType), QByteArray::number(quintptr(this)));
    QPointer<QDrag> qdrag = new QDrag(this);
    qdrag->setMimeData(mime);
    qdrag->setPixmap(drag.Image());
    // A negative hot spot places the picture 8 pixels to the right of and below the pointer, so it
    // does not hide the target.
    qdrag->setHotSpot(QPoint(-8, -8));
    // Returns when the drag has ended. Afterwards only the file-wide variables are reset, and no
    // member of this grid is read.
    qdrag->exec(Qt::CopyAction);
    g_drag = nullptr;
    g_draggedGrid = nullptr;
}

void TKumuGrid::dragEnterEvent(QDragEnterEvent* event)
{
    TKumuGrid* source = SourceOf(event->mimeData());
    const bool accept = source && AcceptsDropFrom(*source);
    if (g_drag)
        g_drag->SetState(accept ? TKumuDrag::InsertRows : TKumuDrag::Refused);
    Answer(event, accept);
}

void TKumuGrid::dragMoveEvent(QDragMoveEvent* event)
{
    TKumuGrid* source = SourceOf(event->mimeData());
    Answer(event, source && AcceptsDropFrom(*source));
}

void TKumuGrid::dropEvent(QDropEvent* event)
{
    TKumuGrid* source = SourceOf(event->mimeData());
    // The rows are copied first and the event answered by the result, so a drop that brought in
    // nothing is not reported as accepted.
    Answer(event, source && AcceptRowsFrom(*source));
}

// ===========================================================================

TKumuDrag::TKumuDrag(TKumuGrid* source)
    : m_source(source)
{
}

TKumuDrag::~TKumuDrag()
{
    // Clears the variable only if it still refers to this object; after a normal drag StartRowDrag
    // has already done so.
    if (g_drag == this)
        g_drag = nullptr;
}

TKumuDrag* TKumuDrag::Current()
{
    return g_drag;
}

QString TKumuDrag::GetStateText() const
{
    return m_source ? m_source->GetStateText(m_state) : QString();
}

QPixmap TKumuDrag::Image() const
{
    // The row symbol: a small table row with a grip, and the state text in
    // bold red 8-point Arial on a silver field from (26, 3).
    QPixmap image(120, 22);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(0, 0, image.width() - 1, image.height() - 1);
    painter.fillRect(QRect(3, 5, 18, 12), QColor(0x00, 0x00, 0x80));
    // Leaves a border of 3 pixels: 120 - 3 - 26 = 91 wide and 22 - 3 - 3 = 16 high.
    painter.fillRect(QRect(26, 3, image.width() - 3 - 26, image.height() - 3 - 3), QColor(0xC0, 0xC0, 0xC0));
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(Qt::red);
    const QFontMetrics metrics(f);
    painter.drawText(QPoint(26, 6 + metrics.ascent()), GetStateText());
    return image;
}

} // namespace calc
