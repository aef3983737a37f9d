/*
 * Shows a cube as a pivot table and lets the user swap its dimensions by dragging. A drag carries
 * its source's key as mime data; the drop hands source and target to SwapDimensions, which swaps
 * the keys in the descriptor list and calls Rebuild. Rebuild has the build function compute the
 * table, binds the page panels and gives the grid the table or a copy without empty rows. A second
 * path keeps the window sized to whole rows and columns: FittedSize computes, ApplyFit resizes,
 * and m_fitting keeps the resizes this causes from starting another fit. The build function has to
 * be set before SetDimensions, or no table is computed there.
 */
#include "calc/ui/aleaform.h"

#include "calc/kumufeld.h"
#include "calc/ui/kumuform.h"
#include "shell/settings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <type_traits>

namespace calc {

namespace {

// Where the page panels sit in the bottom panel.
constexpr int kPanelGap = 5;
constexpr int kPanelTop = 6;
constexpr int kPanelBottom = 4;

// The key a pivot drag carries, or nothing for any other drag.
std::optional<int> DragKey(const QMimeData* data)
{
    if (!data || !data->hasFormat(kAleaDragMimeType))
        return std::nullopt;
    // The grid's key -1 is a valid number here, so a missing or unreadable key is told by an empty
    // optional and not by a negative value.
    bool ok = false;
    const int key = QString::fromLatin1(data->data(kAleaDragMimeType)).toInt(&ok);
    return ok ? std::optional<int>(key) : std::nullopt;
}

void StartDrag(QWidget* source, int key)
{
    // The drag takes the mime data over, and Qt deletes the drag object itself. exec returns after
    // the drop, so a swap within this window runs while the source's mouse handler is still
    // active: the source widget must outlive it. Rebuild therefore rebinds the panels instead of
    // creating new ones.
    auto* drag = new QDrag(source);
    drag->setMimeData(AleaDragData(key));
    drag->exec(Qt::MoveAction);
}

// A small folder or sheet, drawn in code: the pictures of the selector items.
QPixmap ItemPicture(bool folder)
{
    QPixmap pixmap(16, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(60, 60, 60));
    if (folder) {
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(1, 4, 13, 8);
        p.drawRect(1, 2, 5, 2);
    } else {
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 9, 11);
        p.drawLine(5, 4, 10, 4);
        p.drawLine(5, 7, 10, 7);
    }
    return pixmap;
}

// An item of a selector: indented by its depth, its picture, its text.
constexpr int kItemIndent = 6;
constexpr int kPictureLeft = 2;
constexpr int kPictureGap = 6;
constexpr int kTextRight = 6;

// Paints and measures the items by their row in the box's dimension. This relies on TAleaBox::Fill
// adding the items in the order of ListedAt, so that a list row and a listed element have the same
// index.
class TAleaItemDelegate : public QStyledItemDelegate {
public:
    TAleaItemDelegate(TAleaBox& box) : QStyledItemDelegate(&box), m_box(box) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        const TDimObject* root = m_box.Root();
        // The root is null while the box is unbound; the item is then painted as a sheet without
        // indent.
        const TDimObject* element = root ? root->ListedAt(index.row()) : nullptr;
        QRect r = option.rect;
        r.setLeft(r.left() + Indent(index.row()));
        const QPixmap picture = ItemPicture(element && element->HasFolderPicture());
        painter->drawPixmap(r.left() + kPictureLeft, r.top() + (r.height() - picture.height()) / 2, picture);
        r.setLeft(r.left() + kPictureLeft + picture.width() + kPictureGap);
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, index.data().toString());
    }
    // As wide as the painted item: the list is made wide enough for it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int picture = ItemPicture(false).width();
        // These are the same offsets as in paint and must change with them. At depth 3 the indent
        // is 2 * 6 = 12, then 2 + 16 + 6 for the picture and its gaps, so the text starts at 36;
        // its width and 6 more complete the item.
        size.setWidth(Indent(index.row()) + kPictureLeft + picture + kPictureGap
                      + option.fontMetrics.horizontalAdvance(index.data().toString()) + kTextRight);
        return size;
    }

private:
    int Indent(int row) const
    {
        const TDimObject* root = m_box.Root();
        // Depth 1 stands at the left edge, and a depth of 0 is kept from giving a negative indent.
        return std::max(0, (root ? root->ListedDepth(row) : 1) - 1) * kItemIndent;
    }
    TAleaBox& m_box;
};

} // namespace

QMimeData* AleaDragData(int key)
{
    auto* data = new QMimeData;
    data->setData(kAleaDragMimeType, QByteArray::number(key));
    return data;
}

// ------------------------------------------------------------------ grid

TAleaGrid::TAleaGrid(TfrmAlea& form, QWidget* parent) : TKumuGrid(parent), m_form(form)
{
    setObjectName(QStringLiteral("grdAlea"));
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Without tracking, move events come only while a button is held, and the hand cursor would
    // not follow the bare mouse.
    viewport()->setMouseTracking(true);
}

bool TAleaGrid::AcceptsDropFrom(const TKumuGrid&) const
{
    // Other grids are refused as sources; pivot drags are judged by AcceptsAleaDrop instead.
    return false;
}

bool TAleaGrid::AcceptsAleaDrop(int sourceKey, int col, int row) const
{
    const int headerRows = FixedRows();
    // A drag of the grid itself may only go to the other axis: with tag 0 the row dimension drops
    // on the header right of column 0, with tag 1 the column dimension drops on column 0 below the
    // header.
    if (sourceKey < 0) {
        if (tag == 0)
            return col != 0 && row < headerRows;
        return col == 0 && row >= headerRows;
    }
    // A page dimension may take either axis, but not the corner, which would name both, nor the
    // body. With two header rows, column 0 row 4 and column 2 row 1 are accepted, column 0 row 1
    // and column 2 row 3 are not.
    const bool firstRow = row < headerRows;
    return (firstRow || col == 0) && !(firstRow && col == 0);
}

bool TAleaGrid::HeaderMouseDown(int col, const QPoint&)
{
    // The tag has to be set before the drag starts, because AcceptsAleaDrop reads it while
    // StartDrag is still running.
    tag = col != 0 ? 1 : 0;
    StartDrag(this, -1);
    return true;
}

void TAleaGrid::dragEnterEvent(QDragEnterEvent* event)
{
    if (DragKey(event->mimeData())) {
        // Accepted for the whole grid, since Qt sends move events only after an accepted enter;
        // dragMoveEvent then decides cell by cell.
        event->acceptProposedAction();
        return;
    }
    TKumuGrid::dragEnterEvent(event);
}

void TAleaGrid::dragMoveEvent(QDragMoveEvent* event)
{
    if (const auto key = DragKey(event->mimeData())) {
        int col = -1, row = -1;
        const QPoint at = event->position().toPoint();
        if (MouseToCell(at, col, row) && AcceptsAleaDrop(*key, col, row))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    TKumuGrid::dragMoveEvent(event);
}

void TAleaGrid::dropEvent(QDropEvent* event)
{
    if (const auto key = DragKey(event->mimeData())) {
        int col = -1, row = -1;
        const QPoint at = event->position().toPoint();
        // The cell is checked again, so that the drop follows the same rule as the moves before
        // it.
        if (!MouseToCell(at, col, row) || !AcceptsAleaDrop(*key, col, row)) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        // SwapDimensions reads the grid's role from the tag, so for a page dimension the target
        // cell sets it. In the grid's own drag the tag already names the dragged role, and both
        // axes are swapped whatever it says.
        if (*key >= 0)
            tag = col != 0 ? 1 : 0;
        m_form.SwapDimensions(*key, -1);
        return;
    }
    TKumuGrid::dropEvent(event);
}

void TAleaGrid::mouseMoveEvent(QMouseEvent* event)
{
    int col = -1, row = -1;
    // The hand shows over the last header row from column 1 on and over column 0 below the header;
    // header rows above the last keep the arrow.
    const bool hand = MouseToCell(event->position().toPoint(), col, row)
                      && ((row == FixedRows() - 1 && col >= 1) || (col == 0 && row >= FixedRows()));
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    TKumuGrid::mouseMoveEvent(event);
}

// ------------------------------------------------------------ page panels

namespace {

bool AcceptPanelDrop(QDropEvent* event, int ownKey)
{
    // A dimension dropped on its own place is refused, as there is nothing to swap. The grid's -1
    // passes, because panel keys start at 2.
    const auto key = DragKey(event->mimeData());
    if (!key || *key == ownKey)
        return false;
    event->acceptProposedAction();
    return true;
}

bool ArmedMove(QMouseEvent* event, const QPoint& press, bool armed)
{
    // The distance is the sum of both directions: with a drag distance of 10, a move by 6 across
    // and 4 down starts the drag.
    return armed && (event->buttons() & Qt::LeftButton)
           && (event->position().toPoint() - press).manhattanLength() >= QApplication::startDragDistance();
}

} // namespace

template <class Base>
TAleaDragSource<Base>::TAleaDragSource(TfrmAlea& form, int key, QWidget* parent)
    : Base(parent)
    , m_form(form)
    , m_key(key)
{
    // The base class depends on the template parameter, so its members are found only through
    // this->.
    this->setAcceptDrops(true);
}

template <class Base>
void TAleaDragSource<Base>::mousePressEvent(QMouseEvent* event)
{
    m_press = event->position().toPoint();
    // A press of another button disarms, so that a later move cannot start a drag from an old
    // press point.
    m_armed = event->button() == Qt::LeftButton;
    // Label and panel do not pass the press on: QLabel and QFrame would ignore it, and a press on
    // the caption would then travel on to the panel behind it.
    if constexpr (std::is_base_of_v<QComboBox, Base>)
        Base::mousePressEvent(event);
}

template <class Base>
void TAleaDragSource<Base>::mouseMoveEvent(QMouseEvent* event)
{
    if (ArmedMove(event, m_press, m_armed)) {
        // Disarmed before the drag, which blocks here; the next drag needs a new press.
        m_armed = false;
        // The press may have opened the selector's list, which must not stay open during the drag.
        if constexpr (std::is_base_of_v<QComboBox, Base>)
            this->hidePopup();
        StartDrag(this, m_key);
        return;
    }
    if constexpr (std::is_base_of_v<QComboBox, Base>)
        Base::mouseMoveEvent(event);
}

template <class Base>
void TAleaDragSource<Base>::dragEnterEvent(QDragEnterEvent* event)
{
    // Caption and selector share their panel's key, so a drag refused by them is refused by the
    // panel behind them too.
    if (!AcceptPanelDrop(event, m_key))
        event->ignore();
}

template <class Base>
void TAleaDragSource<Base>::dropEvent(QDropEvent* event)
{
    // The key can be read without a test here, since AcceptPanelDrop returns true only when there
    // is one.
    if (AcceptPanelDrop(event, m_key))
        m_form.SwapDimensions(*DragKey(event->mimeData()), m_key);
}

// The member templates are defined in this file and the header declares these instantiations
// extern, so a further base class needs a line here and one there.
template class TAleaDragSource<QComboBox>;
template class TAleaDragSource<QLabel>;
template class TAleaDragSource<QFrame>;

TAleaBox::TAleaBox(TfrmAlea& form, int key, QWidget* parent) : TAleaDragSource(form, key, parent)
{
    setObjectName(QStringLiteral("cboPage%1").arg(key));
    setItemDelegate(new TAleaItemDelegate(*this));
    // activated comes from the user's choice and not from setCurrentIndex. It also comes when the
    // same item is chosen again, which then computes the table once more.
    connect(this, &QComboBox::activated, this, [this](int index) { m_form.PageChanged(m_key, index); });
}

void TAleaBox::showPopup()
{
    // The combo box sizes its list by the texts alone; the items are indented
    // by their depth and carry a picture, so the list takes their own width.
    QAbstractItemView* list = view();
    // sizeHintForColumn asks the item delegate, so indent and picture are counted. The scroll bar
    // is added only when the list has more items than it shows at once.
    int width = list->sizeHintForColumn(0) + 2 * list->frameWidth();
    if (count() > maxVisibleItems())
        width += list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setMinimumWidth(width);
    TAleaDragSource::showPopup();
}

void TAleaBox::Fill(TDimObject* root)
{
    // The root is kept as a plain pointer into the window's descriptors, so the box must be
    // refilled or deleted before they go. A null root leaves the selector empty.
    m_root = root;
    const QSignalBlocker block(this);
    clear();
    if (!root)
        return;
    for (int i = 0; i < root->CountListed(); ++i)
        addItem(root->ListedAt(i)->name);
    // The selection is an index into the listed order, the same number that PageChanged stores.
    setCurrentIndex(root->selected);
}

TAleaLabel::TAleaLabel(TfrmAlea& form, int key, QWidget* parent) : TAleaDragSource(form, key, parent)
{
    setObjectName(QStringLiteral("lblPage%1").arg(key));
    setCursor(Qt::PointingHandCursor);
}

TAleaPanel::TAleaPanel(TfrmAlea& form, int key, QWidget* parent) : TAleaDragSource(form, key, parent)
{
    setObjectName(QStringLiteral("pnlPage%1").arg(key));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    m_label = new TAleaLabel(form, key, this);
    m_box = new TAleaBox(form, key, this);
    // As high as the caption's font and the selector need.
    const int labelHeight = std::max(14, m_label->fontMetrics().height());
    const int boxHeight = std::max(24, m_box->sizeHint().height());
    m_label->setGeometry(6, 5, 228, labelHeight);
    m_box->setGeometry(6, 6 + labelHeight, 228, boxHeight);
    setFixedSize(240, std::max(50, 6 + labelHeight + boxHeight + 4));
}

void TAleaPanel::Bind(TDimObject* root)
{
    m_box->Fill(root);
    m_label->setText(root ? root->name : QString());
}

// ---------------------------------------------------------------- window

TfrmAlea::TfrmAlea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmAlea"));
    // Closing deletes the window, so a pointer kept to it is invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    // FittedSize adds up the heights of menu, lines, grid and pages without margins or spacing, so
    // both have to stay zero.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    m_mmuTable = m_menuBar->addMenu(QStringLiteral("&Tabelle"));
    m_mmuTable->setObjectName(QStringLiteral("mmuTable"));
    actPrint = m_mmuTable->addAction(QStringLiteral("&Drucken..."));
    actPrint->setObjectName(QStringLiteral("mnuPrint"));
    QMenu* exportMenu = m_mmuTable->addMenu(QStringLiteral("&Export"));
    exportMenu->setObjectName(QStringLiteral("mnuExport"));
    actExportFile = exportMenu->addAction(QStringLiteral("In &Datei..."));
    actExportFile->setObjectName(QStringLiteral("mnuExportFile"));
    actExportClipboard = exportMenu->addAction(QStringLiteral("In &Zwischenablage"));
    actExportClipboard->setObjectName(QStringLiteral("mnuExportClipboard"));
    actChart = m_mmuTable->addAction(QStringLiteral("&Grafik"));
    actChart->setObjectName(QStringLiteral("mnuChart"));
    actFont = m_mmuTable->addAction(QStringLiteral("&Schriftart ändern..."));
    actFont->setObjectName(QStringLiteral("mnuFont"));
    layout->setMenuBar(m_menuBar);

    m_banner = NewStaleBanner(this);
    layout->addWidget(m_banner);
    m_grid = new TAleaGrid(*this, this);
    layout->addWidget(m_grid, 1);
    m_pnlBottom = new QFrame(this);
    m_pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    // Without panels the bottom panel takes no room; LayOutPanels sets its height later.
    m_pnlBottom->setFixedHeight(0);
    layout->addWidget(m_pnlBottom);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setContentsMargins(4, 2, 4, 2);
    m_status->setFrameShape(QFrame::StyledPanel);
    // Cut at the window's width (the tool tip holds the whole text).
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_status->hide();
    layout->addWidget(m_status);
    resize(435, 305);
    connect(m_grid, &TKumuGrid::sizesChanged, this, &TfrmAlea::GridSizesChanged);
}

TfrmAlea::~TfrmAlea()
{
    // The grid is a child widget and is destroyed after the members that own the tables, so it has
    // to let go of its table first.
    m_grid->SetFeld(nullptr);
    // Closed by itself, the window takes its MDI frame along; when the frame
    // closes it is already on its way out and no longer an MDI frame here.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->deleteLater();
}

void TfrmAlea::ClearDimensions()
{
    // The panels go before the descriptors, because their selectors still point into them.
    // Deleting a panel also removes it from the bottom panel.
    for (TAleaPanel* panel : m_panels)
        delete panel;
    m_panels.clear();
    m_dimensions.clear();
}

void TfrmAlea::SetDimensions(TDimList dimensions)
{
    // The grid lets go of the old table before the dimensions are exchanged; Rebuild gives it the
    // new one.
    m_grid->SetFeld(nullptr);
    ClearDimensions();
    m_dimensions = std::move(dimensions);
    AssignKeys(m_dimensions);
    // Keys 0 and 1 are the rows and columns in the grid; the others get a panel. Four dimensions
    // give two panels, with the keys 2 and 3.
    for (std::size_t i = 2; i < m_dimensions.size(); ++i) {
        auto* panel = new TAleaPanel(*this, int(i), m_pnlBottom);
        panel->show();
        m_panels.push_back(panel);
    }
    // Narrower than one panel the window cannot get.
    m_pnlBottom->setMinimumWidth(m_panels.empty() ? 0 : kPanelGap + m_panels.front()->width() + kPanelGap);
    // The panels are empty up to here; the full Rebuild below binds them to their dimensions.
    LayOutPanels(width());
    if (m_buildTable)
        Rebuild(true);
}

void TfrmAlea::BindPanels()
{
    // A panel keeps its place and key, and a swap changes which dimension is found under that key.
    // After swapping 1 and 3, the second panel shows what was the column dimension.
    for (std::size_t i = 0; i < m_panels.size(); ++i)
        m_panels[i]->Bind(FindDimension(int(i) + 2));
}

void TfrmAlea::RefreshPages()
{
    // Fills the selectors again from the dimensions they already show, for lists that have
    // changed; unlike BindPanels it does not look at the keys.
    for (TAleaPanel* panel : m_panels)
        panel->Bind(panel->Box()->Root());
}

void TfrmAlea::RefreshAll()
{
    RefreshPages();
    Rebuild(true);
}

void TfrmAlea::Rebuild(bool full)
{
    if (!m_buildTable)
        return;
    // The order matters: the opened rows are read from the copy before it is deleted, and the grid
    // lets go before the copy is deleted and the build function may replace the table.
    TakeBackExpansion();
    m_grid->SetFeld(nullptr);
    m_shown.reset();
    m_buildTable(*this, m_table, full, m_dimensions);
    // Only a full build can follow a swap, so a plain page change leaves the selectors as they
    // are.
    if (full)
        BindPanels();
    // Group titles of the previous column dimension are cleared before the new ones are added.
    m_grid->SetGroupTitles(false);
    m_grid->SetFeld(HideZeroRows());
    const TDimObject* columns = FindDimension(1);
    if (columns && columns->HasGroups()) {
        m_grid->SetGroupTitles(true);
        for (const TGroupHeader& h : ColumnGroupHeaders(*columns))
            m_grid->AddGroupTitle(h.first, h.last, h.caption);
    }
    m_grid->AutoSizeCells();
    m_grid->viewport()->update();
}

TKumuFeld* TfrmAlea::HideZeroRows()
{
    // The result is the table itself when the settings do not suppress zero rows or when no row is
    // removed; otherwise m_shown owns the copy, and the pointer is good until the next Rebuild.
    const shell::TPropertyObject* settings = m_grid->Settings();
    if (!m_table || !settings || !settings->IsSuppressZeroRows())
        return m_table.get();
    std::unique_ptr<TKumuFeld> copy = m_table->CloneTable();
    copy->SetFactor(m_table->GetFactor());
    if (!copy->RemoveEmptyRowsKeepingIds())
        return m_table.get();
    m_shown = std::move(copy);
    return m_shown.get();
}

void TfrmAlea::TakeBackExpansion()
{
    if (!m_shown || !m_table)
        return;
    // Walks the copy with a stack of its own and finds each node's counterpart by its tag, which
    // works because the copy's rows keep their ids.
    std::vector<const model::TNode*> open{m_shown->GetRoot()};
    while (!open.empty()) {
        const model::TNode* node = open.back();
        open.pop_back();
        for (int i = 0; i < node->ChildCount(); ++i)
            open.push_back(node->GetChild(i));
        // The root and nodes without children in the copy are passed over, so the table keeps its
        // own state for them.
        if (node == m_shown->GetRoot() || !node->HasChildren())
            continue;
        if (model::TNode* own = m_table->FindNode(node->GetTag()))
            own->SetExpanded(node->GetExpanded());
    }
}

void TfrmAlea::PageChanged(int key, int index)
{
    TDimObject* root = FindDimension(key);
    if (!root)
        return;
    // Stored before the rebuild, which reads the selection from the descriptors.
    root->selected = index;
    // With a dependent dimension the choice can change what the other selectors list, so they are
    // filled again and the table is built in full.
    if (root->IsDependent()) {
        RefreshPages();
        Rebuild(true);
    } else {
        Rebuild(false);
    }
}

void TfrmAlea::SwapDimensions(int sourceKey, int targetKey)
{
    if (!m_buildTable)
        return;
    // With both ends on the grid, rows and columns change places. Otherwise -1 is replaced by the
    // grid's tag: page 3 dropped on the header has set it to 1, so the keys 3 and 1 are swapped.
    if (sourceKey < 0 && targetKey < 0) {
        SwapKeys(m_dimensions, 0, 1);
    } else {
        const int a = sourceKey < 0 ? m_grid->tag : sourceKey;
        const int b = targetKey < 0 ? m_grid->tag : targetKey;
        if (!SwapKeys(m_dimensions, a, b))
            return;
    }
    Rebuild(true);
}

int TfrmAlea::PagesWidth() const
{
    // A gap stands before the first panel and after each one: three panels of 240 need 5 + 3 * 245
    // = 740.
    int width = kPanelGap;
    for (const TAleaPanel* panel : m_panels)
        width += panel->width() + kPanelGap;
    return width;
}

int TfrmAlea::PagesHeight(int width) const
{
    if (m_panels.empty())
        return 0;
    const int panelWidth = m_panels.front()->width() + kPanelGap;
    // This has to agree with the wrapping in LayOutPanels. At width 500, (500 - 5) / 245 gives 2
    // panels per line, so 3 panels take 2 lines; with panels 50 high that is 6 + 100 + 5 + 4 =
    // 115. At least one panel counts per line, however narrow the window.
    const int perLine = std::max(1, (width - kPanelGap) / panelWidth);
    const int lines = (int(m_panels.size()) + perLine - 1) / perLine;
    const int panelHeight = m_panels.front()->height();
    return kPanelTop + lines * panelHeight + (lines - 1) * kPanelGap + kPanelBottom;
}

void TfrmAlea::LayOutPanels(int width)
{
    int left = kPanelGap;
    int top = kPanelTop;
    for (TAleaPanel* panel : m_panels) {
        // The first panel of a line never wraps, or a window narrower than a panel would get empty
        // lines.
        if (left > kPanelGap && left + panel->width() + kPanelGap > width) {
            left = kPanelGap;
            top += panel->height() + kPanelGap;
        }
        panel->move(left, top);
        left += panel->width() + kPanelGap;
    }
    const int height = PagesHeight(width);
    // The minimum is compared too, since the height can match while the fixed height set earlier
    // differs. Setting it only on a change avoids needless layout passes.
    if (m_pnlBottom->height() != height || m_pnlBottom->minimumHeight() != height)
        m_pnlBottom->setFixedHeight(height);
}

QSize TfrmAlea::FittedSize(const QSize& client, bool* bars) const
{
    const int line = m_grid->GridLineWidth();
    const int frame = 2 * m_grid->frameWidth();
    const int menu = m_menuBar->sizeHint().height();
    int status = 0;
    for (const QLabel* line : {m_banner, m_status})
        if (!line->isHidden())
            status += LineHeight(*line, client.width());
    // The pages like one line; where the client is narrower they wrap, and
    // never below one panel's width.
    const int pagesMin = m_pnlBottom->minimumWidth();
    const int pagesWidth = std::max(pagesMin, std::min(PagesWidth(), client.width()));
    const int across = client.width() - frame;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);

    struct Fit {
        int w = 0, h = 0;
        bool horizontal = false, vertical = false;
    };
    auto fit = [&](int pages) {
        Fit f;
        const int available = client.height() - menu - pages - status - frame;
        f.h = m_grid->TotalHeight();
        // Adds rows until one no longer fits and takes that one off again: with 100 available and
        // rows of 21 including their line, the fifth makes 105 and four rows, 84, remain. The
        // columns below work the same way.
        if (f.h > available) {
            f.vertical = true;
            int sum = 0, last = 0;
            for (int row = 0; row < m_grid->RowCount() && sum <= available; ++row) {
                last = m_grid->RowHeight(row) + line;
                sum += last;
            }
            f.h = std::max(0, sum - last);
        }
        f.w = m_grid->TotalWidth();
        if (f.w > across) {
            f.horizontal = true;
            int sum = 0, last = 0;
            for (int col = 0; col < m_grid->ColCount() && sum <= across; ++col) {
                last = m_grid->ColWidth(col) + line;
                sum += last;
            }
            f.w = std::max(0, sum - last);
        }
        // The horizontal bar adds to the height, the vertical bar to the width. Besides the bars,
        // the width gets 3 pixels with no bar or only the vertical one, and 1 pixel as soon as
        // there is a horizontal bar.
        if (f.horizontal) {
            f.h += bar;
            if (!f.vertical)
                f.w += 1;
        } else {
            f.w += 2;
        }
        if (f.vertical)
            f.w += bar + 1;
        else if (!f.horizontal)
            f.w += 1;
        f.w += frame;
        f.h += frame;
        if (!m_panels.empty())
            f.w = std::max(f.w, pagesWidth);
        return f;
    };
    int pages = PagesHeight(pagesWidth);
    Fit f = fit(pages);
    // A grid wider than the pages wants may leave them fewer lines.
    if (const int wider = PagesHeight(f.w); wider != pages) {
        // Repeated once and not until it settles, so the calculation always ends.
        pages = wider;
        f = fit(pages);
    }
    if (bars) {
        bars[0] = f.horizontal;
        bars[1] = f.vertical;
    }
    // Never lower than the layout lets the grid get above the pages.
    const int lowest = layout()->minimumSize().height() - m_pnlBottom->height() + pages;
    // The layout's minimum contains the bottom panel at its present height, which is why lowest
    // takes that out and puts the new pages height in.
    return {f.w, std::max(lowest, menu + pages + status + f.h + 2)};
}

void TfrmAlea::SetStatusText(const QString& text)
{
    // The text is set before the line is shown, because ShowLine measures the label to know how
    // far the window has to grow.
    m_status->setText(text);
    m_status->setToolTip(text);
    ShowLine(m_status, !text.isEmpty());
}

void TfrmAlea::SetStaleMark(bool stale)
{
    // The banner takes its room from the grid: a window that grew by it
    // would cover the title bar of the window below it in the area.
    if (m_title.SetStale(stale))
        m_banner->setHidden(!stale);
}

void TfrmAlea::ShowLine(QLabel* line, bool show)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QWidget* frame = sub ? static_cast<QWidget*>(sub) : this;
    // Without a change, or when the window is hidden, maximised or minimised, the line is just
    // switched and the window's size is left alone.
    if (show == !line->isHidden() || !isVisible() || frame->isMaximized() || frame->isMinimized()) {
        line->setHidden(!show);
        return;
    }
    // The window grows or shrinks by the line, so that the grid keeps its
    // rows. The grid is never squeezed on the way: scroll bars it showed
    // meanwhile could stay.
    const int gridHeight = m_grid->height();
    // Keeps the resizes below from queuing fits of their own; it has to be false again before
    // FitToGrid, which otherwise returns at once.
    m_fitting = true;
    if (show)
        frame->resize(frame->width(), frame->height() + LineHeight(*line, width()));
    line->setHidden(!show);
    layout()->activate();
    // Corrects the window by what the grid gained or lost: if it was 200 high and has 224 after a
    // line of 24 was hidden, the window shrinks by 24.
    frame->resize(frame->width(), frame->height() + gridHeight - m_grid->height());
    m_fitting = false;
    FitToGrid();
    if (sub)
        KeepInArea(sub);
}

QString TfrmAlea::StatusText() const
{
    return m_status->text();
}

void TfrmAlea::ApplyFit(const QSize& client)
{

    bool bars[2] = {false, false};
    const QSize size = FittedSize(client, bars);
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    const QWidget* frame = sub ? static_cast<QWidget*>(sub) : this;
    // A maximised or minimised window keeps the size its state gives it. The
    // grid chooses its scroll bars for whatever size it gets.
    if (frame->isMaximized() || frame->isMinimized())
        return;
    // Set only after the state check, so a maximised window keeps the answer from its last fit for
    // the time it is restored.
    m_showsWhole = !bars[0] && !bars[1];
    // In the MDI area the frame around the window takes the change; its
    // own margins stay as they are.
    if (sub) {
        // The frame changes by the difference only: to take the window from 400 to 420 wide, the
        // frame grows by 20, whatever its margins.
        sub->resize(sub->size() + size - this->size());
        // A frame that had not laid the window out yet gets it right the
        // second time.
        if (this->size() != size)
            sub->resize(sub->size() + size - this->size());
    } else {
        resize(size);
    }
}

void TfrmAlea::FitToGrid()
{
    if (!m_grid || m_fitting)
        return;
    m_fitting = true;
    // Offers the present size as the room, so the window snaps to what fits in it; GrowToGrid
    // offers more.
    ApplyFit(size());
    m_fitting = false;
}

void TfrmAlea::GridSizesChanged()
{
    // Sizes that change while the window is being fitted (the grid measures
    // its cells anew once it is shown) are fitted once that fit is through.
    if (m_fitting) {
        QMetaObject::invokeMethod(this, &TfrmAlea::GridSizesChanged, Qt::QueuedConnection);
        return;
    }
    // A window that showed its whole grid goes on showing it when the grid
    // grows (a rebuilt table, other texts); otherwise the fit only snaps.
    if (m_showsWhole && isVisible())
        GrowToGrid();
    else
        FitToGrid();
}

void TfrmAlea::ShowFitted(bool grow)
{
    // Frame and window are shown before the fit, which works out the frame's margins from the
    // sizes of the two.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (sub)
        sub->show();
    show();
    if (!grow) {
        FitToGrid();
        if (sub)
            KeepInArea(sub);
        return;
    }
    GrowToGrid();
}

void TfrmAlea::GrowToGrid()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    const QWidget* frame = sub ? static_cast<QWidget*>(sub) : this;
    if (frame->isMaximized() || frame->isMinimized())
        return;
    // The window may grow up to its whole grid, as far as the MDI area (or
    // the screen) leaves room; the fits that follow a resize only snap.
    QSize room(std::max(m_grid->TotalWidth() + 200, PagesWidth()), m_grid->TotalHeight() + 200);
    // In the area the frame's margins are taken off the room. A window of its own gets nine tenths
    // of the screen's available size, so 1000 pixels allow 900.
    if (QMdiArea* area = sub ? sub->mdiArea() : nullptr)
        room = room.boundedTo(area->viewport()->size() - (sub->size() - size()));
    else if (const QScreen* screen = this->screen())
        room = room.boundedTo(screen->availableGeometry().size() * 9 / 10);
    m_fitting = true;
    ApplyFit(room);
    m_fitting = false;
    if (sub)
        KeepInArea(sub);
}

void TfrmAlea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Runs during a fit as well, since the panels' lines depend on the width, whoever changed it.
    LayOutPanels(width());
    // The window snaps to whole rows and columns of its grid and never grows
    // beyond it. The fit runs after the resize that caused it has finished:
    // in the MDI area that resize comes from the frame.
    if (m_fitting || m_fitPending || !isVisible() || !m_grid->Feld())
        return;
    // Several resizes before the event loop runs again share one queued fit. With the window as
    // context, the call is dropped if the window is deleted first.
    m_fitPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fitPending = false;
            FitToGrid();
        },
        Qt::QueuedConnection);
}

} // namespace calc
