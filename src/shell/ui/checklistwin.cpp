/*
 * Shows a checklist in a window of its own: a tree of entries with state pictures beside a
 * read-only text field, opened from a small tool button with a band that grows from the button to
 * the window. Buttons and windows enter themselves in two static lists, through which each is
 * found by its TCheckList. The button asks the list to show itself; the form answers the list's
 * showRequested signal once Attach has connected it. Attach also builds the item model, which
 * follows the list's states. Closing hides the window, so it can be opened again.
 */
#include "shell/ui/checklistwin.h"

#include "model/ui/treemodel.h"
#include "platform/uiservices.h"
#include "shell/checklist.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace shell {

namespace {

constexpr int kZoomSteps = 50;
constexpr int kBandHeight = 10;
constexpr int kTreeWidth = 270;

// Holds plain pointers without owning them: the constructor adds a button and the destructor
// removes it. There is no lock, as widgets live in the GUI thread.
std::vector<TCheckListButton*>& Buttons()
{
    static std::vector<TCheckListButton*> buttons;
    return buttons;
}

// Same scheme as Buttons(), for the windows.
std::vector<TCheckForm*>& Forms()
{
    static std::vector<TCheckForm*> forms;
    return forms;
}

// The glyph: a sheet with three ticked lines.
QIcon Glyph()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
    // The lines sit at y = 4.5, 8 and 11.5, within the sheet that spans 1.5 to 14.5.
    for (int i = 0; i < 3; ++i) {
        const qreal y = 4.5 + 3.5 * i;
        p.setPen(QPen(QColor(0x00, 0x80, 0x00), 1.4));
        p.drawPolyline(QPolygonF{QPointF(4, y), QPointF(5.2, y + 1.2), QPointF(7, y - 1)});
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.drawLine(QPointF(8.5, y), QPointF(12, y));
    }
    return QIcon(pixmap);
}

// StateImages: done, open, partly done.
QIcon StateImage(int state)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x50, 0x50, 0x50));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    switch (state) {
    case kCheckDone:
        p.setPen(QPen(QColor(0x00, 0x90, 0x00), 2.2));
        p.drawPolyline(QPolygonF{QPointF(4, 8), QPointF(7, 11), QPointF(12, 4.5)});
        break;
    case kCheckPartly:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe0, 0xa0, 0x00));
        p.drawRect(QRectF(3, 3, 5, 10));
        break;
    // Every other state, the open one included, keeps the empty box.
    default:
        break;
    }
    return QIcon(pixmap);
}

} // namespace

// ---------------------------------------------------------------- TCheckListButton

TCheckListButton::TCheckListButton(TCheckList& list, QWidget* parent) : QToolButton(parent), m_list(list)
{
    setObjectName(QStringLiteral("TvrCheckList"));
    setAutoRaise(true);
    setFixedSize(20, 20);
    setIcon(Glyph());
    setIconSize(QSize(16, 16));
    setToolTip(QStringLiteral("Checkliste"));
    Buttons().push_back(this);
}

// Without this, ButtonOf would go through a dangling pointer on its next search.
TCheckListButton::~TCheckListButton()
{
    auto& buttons = Buttons();
    buttons.erase(std::remove(buttons.begin(), buttons.end(), this), buttons.end());
}

// Screen coordinates, since the band is a top-level window. At the fixed size of 20 by 20 the
// centre is 10, so the band starts at (2, 5) in the button and measures 16 by 10.
QRect TCheckListButton::GetZoomRect() const
{
    const int centre = height() / 2;
    const QPoint topLeft = mapToGlobal(QPoint(2, centre - kBandHeight / 2));
    return QRect(topLeft, QSize(std::max(0, width() - 4), kBandHeight));
}

// Compares addresses, not contents; with several buttons for one list the one created first wins.
TCheckListButton* TCheckListButton::ButtonOf(const TCheckList& list)
{
    for (TCheckListButton* button : Buttons())
        if (&button->m_list == &list)
            return button;
    return nullptr;
}

void TCheckListButton::mouseReleaseEvent(QMouseEvent* e)
{
    // Released outside after a press inside: no window.
    const bool inside = rect().contains(e->position().toPoint());
    // The base class goes first, so the button is no longer pressed when the list is asked to show
    // its window.
    QToolButton::mouseReleaseEvent(e);
    if (inside && e->button() == Qt::LeftButton)
        m_list.ShowList();
}

// ---------------------------------------------------------------- TZoomWindow

TZoomWindow::TZoomWindow(const QRect& bounds)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("ZoomWindow"));
    // The band must not take the focus from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The band has no content; its background in the highlight colour is all that is seen.
    pal.setColor(QPalette::Window, pal.color(QPalette::Active, QPalette::Highlight));
    setPalette(pal);
    setGeometry(bounds);
}

// ---------------------------------------------------------------- TCheckItems

// The list's entries with their state pictures. A state changes only the
// pictures, so a change of states repaints every row and moves none.
class TCheckItems : public model::TTreeItemModel {
public:
    TCheckItems(TCheckList& list, QObject* parent) : TTreeItemModel(list.Entries(), &list, parent), m_list(list)
    {
        // The invalid index stands for the root, so the walk covers the whole tree. With this
        // model as context, the connection ends when the model is deleted.
        connect(&list, &TCheckList::statesChanged, this, [this] { StatesChanged(QModelIndex()); });
    }

protected:
    // The picture is asked from the list by the entry's number at each request; no state is kept
    // here that could go stale.
    QVariant NodeData(const model::TNode& node, int role) const override
    {
        if (role == Qt::DecorationRole)
            return QVariant::fromValue(StateImage(m_list.State(node.GetNumber())));
        return TTreeItemModel::NodeData(node, role);
    }
    Qt::ItemFlags NodeFlags(const model::TNode&) const override
    {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    // dataChanged covers rows of one parent only, hence one signal per parent and then the
    // descent. Three top entries, one of them with two children, give two signals: rows 0 to 2 and
    // rows 0 to 1. Entries without children end the recursion.
    void StatesChanged(const QModelIndex& parent)
    {
        const int rows = rowCount(parent);
        if (rows == 0)
            return;
        emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), {Qt::DecorationRole});
        for (int row = 0; row < rows; ++row)
            StatesChanged(index(row, 0, parent));
    }

    TCheckList& m_list;
};

// ---------------------------------------------------------------- TCheckForm

TCheckForm::TCheckForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("CheckForm"));
    setWindowTitle(QStringLiteral("Checkliste"));
    Forms().push_back(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A header view takes its sections from a model; this one has two columns and no rows and only
    // supplies the titles.
    auto* sections = new QStandardItemModel(0, 2, this);
    sections->setHorizontalHeaderLabels({QStringLiteral("Einträge"), QStringLiteral("Bemerkungen")});
    m_header = new QHeaderView(Qt::Horizontal, this);
    m_header->setObjectName(QStringLiteral("HeaderControl"));
    m_header->setModel(sections);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // One pixel more than the tree: SplitterMoved adds it and HeaderSectionResized takes it off
    // again, and both must stay in step.
    m_header->resizeSection(0, kTreeWidth + 1);
    // Far wider than the window, so that the second title reaches the right edge even when the
    // window is enlarged, without stretching the section.
    m_header->resizeSection(1, 1000);
    // Ignored across, so the header's own width has no say in the window's width.
    m_header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_header->setFixedHeight(m_header->sizeHint().height());
    layout->addWidget(m_header);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter"));
    m_splitter->setChildrenCollapsible(false);
    m_tree = new QTreeView(m_splitter);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setIndentation(19);
    // A double click runs the entry; it should not fold the branch as well.
    m_tree->setExpandsOnDoubleClick(false);

    auto* panel1 = new QWidget(m_splitter);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QVBoxLayout(panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_info = new QPlainTextEdit(panel1);
    m_info->setObjectName(QStringLiteral("InfoMemo"));
    m_info->setReadOnly(true);
    QPalette memo = m_info->palette();
    memo.setColor(QPalette::Base, memo.color(QPalette::Button));
    m_info->setPalette(memo);
    panelLayout->addWidget(m_info, 1);
    auto* panel2 = new QWidget(panel1);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto* buttonRow = new QHBoxLayout(panel2);
    buttonRow->setContentsMargins(4, 4, 4, 4);
    buttonRow->addStretch();
    m_update = new QPushButton(QStringLiteral("Aktualisieren"), panel2);
    m_update->setObjectName(QStringLiteral("UpdateButton"));
    buttonRow->addWidget(m_update);
    panelLayout->addWidget(panel2);

    // The tree must be at index 0 and the panel at index 1: the stretch factor, the initial sizes
    // and HeaderSectionResized count on this order.
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(panel1);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kTreeWidth, 513 - kTreeWidth});
    layout->addWidget(m_splitter, 1);

    // Connected after the set-up: the header sections are sized above before the splitter exists,
    // and HeaderSectionResized uses the splitter.
    connect(m_splitter, &QSplitter::splitterMoved, this, &TCheckForm::SplitterMoved);
    connect(m_header, &QHeaderView::sectionResized, this, &TCheckForm::HeaderSectionResized);
    connect(m_tree, &QTreeView::doubleClicked, this, [this] { TreeViewDblClick(); });

    resize(513, 325);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Leaves both sides clean: the list learns that its window is gone, and FormOf no longer finds
// this form.
TCheckForm::~TCheckForm()
{
    if (m_list) {
        m_list->SetWindowAttached(false);
        // A list that goes with the window's children must not reach back.
        disconnect(m_list, nullptr, this, nullptr);
    }
    auto& forms = Forms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

TCheckForm* TCheckForm::FormOf(const TCheckList& list)
{
    for (TCheckForm* form : Forms())
        if (form->m_list == &list)
            return form;
    return nullptr;
}

// May be called repeatedly. A different list is first let go, signals are connected only when the
// list changes, so no slot runs twice, and the model is rebuilt only when it shows another entry
// tree. Expanding and selecting the first entry happen on each call.
void TCheckForm::Attach(TCheckList& list)
{
    if (m_list && m_list != &list) {
        m_list->SetWindowAttached(false);
        disconnect(m_list, nullptr, this, nullptr);
    }
    if (m_list != &list) {
        m_list = &list;
        connect(&list, &TCheckList::statesChanged, this, &TCheckForm::RefreshStates);
        connect(&list, &TCheckList::showRequested, this, &TCheckForm::ZoomOpen);
        // The view lets go of the entries with the list.
        connect(&list, &QObject::destroyed, this, [this] {
            // The view drops the model before it is deleted; the model holds a reference to the
            // list that is going away.
            m_tree->setModel(nullptr);
            delete m_items;
            m_items = nullptr;
        });
    }
    list.SetWindowAttached(true);

    if (!m_items || &m_items->Tree() != &list.Entries()) {
        auto* items = new TCheckItems(list, this);
        // The new model is set before the old one is deleted, so the view never points at a
        // deleted model.
        m_tree->setModel(items);
        delete m_items;
        m_items = items;
        // New entries show expanded, as the whole list does.
        connect(m_items, &QAbstractItemModel::rowsInserted, m_tree, [this](const QModelIndex& parent) {
            if (parent.isValid())
                m_tree->expand(parent);
        });
    }
    m_tree->expandAll();
    // An empty list has no first index, and nothing is selected.
    if (const QModelIndex first = m_items->index(0, 0); first.isValid())
        m_tree->setCurrentIndex(first);
}

void TCheckForm::RefreshStates()
{
    // The pictures follow the list's states by themselves.
    m_tree->viewport()->update();
}

// Returns 0 when there is no model or no entry behind the index.
int TCheckForm::NodeId(const QModelIndex& node) const
{
    const model::TNode* entry = m_items ? m_items->NodeOf(node) : nullptr;
    return entry ? entry->GetNumber() : 0;
}

// Counts from 0, while the list's Entry is asked with numbers from 1: index 0 asks for Entry(1).
QModelIndex TCheckForm::NodeAt(int absoluteIndex) const
{
    return m_items && m_list ? m_items->IndexOf(m_list->Entry(absoluteIndex + 1)) : QModelIndex();
}

// The index must be valid, as its model is used at once. A childless entry 5 below entry 2 gives
// (2, 5). An entry at the top level, or one with children at any depth, gives its own number and
// -1.
QPair<int, int> TCheckForm::EntryIds(const TCheckForm& form, const QModelIndex& node)
{
    if (!node.model()->hasChildren(node) && node.parent().isValid())
        return {form.NodeId(node.parent()), form.NodeId(node)};
    return {form.NodeId(node), -1};
}

void TCheckForm::TreeViewDblClick()
{
    const QModelIndex node = m_tree->currentIndex();
    if (!node.isValid() || !m_list)
        return;
    const QPair<int, int> ids = EntryIds(*this, node);
    m_list->RunEntry(ids.first, ids.second);
}

// Example: from x 100, y 50, width 20 to x 600, y 300, width 520, the left edge moves 10 a step,
// the right 20 and the top 5. Step 1 is at (110, 55), 30 wide; step 50 is at (600, 300), 520 wide.
// The target's height is not used, the band stays 10 high. Truncation goes towards the start in
// either direction, so opening and closing behave alike.
QList<QRect> TCheckForm::ZoomSteps(const QRect& start, const QRect& target)
{
    // Edges as the old frame counted them: right is one past the last pixel.
    const double leftStep = double(target.left() - start.left()) / kZoomSteps;
    const double rightStep = double((target.right() + 1) - (start.right() + 1)) / kZoomSteps;
    const double topStep = double(target.top() - start.top()) / kZoomSteps;
    QList<QRect> steps;
    for (int i = 1; i <= kZoomSteps; ++i) {
        const int left = start.left() + int(std::trunc(i * leftStep));
        const int right = start.right() + 1 + int(std::trunc(i * rightStep));
        const int top = start.top() + int(std::trunc(i * topStep));
        steps << QRect(left, top, right - left, kBandHeight);
    }
    return steps;
}

QRect TCheckForm::ZoomSourceRect() const
{
    if (m_list)
        if (TCheckListButton* button = TCheckListButton::ButtonOf(*m_list))
            return button->GetZoomRect();
    // Without a button the band starts from a 20-pixel piece at the middle of the window's upper
    // edge.
    const QRect bounds = geometry();
    return QRect(bounds.center().x() - 10, bounds.top(), 20, kBandHeight);
}

void TCheckForm::RunZoom(const QRect& from, const QRect& to)
{
    TZoomWindow band(from);
    band.show();
    for (const QRect& step : ZoomSteps(from, to)) {
        band.setGeometry(step);
        // Lets the band be painted at its new place; without it the loop would run through with
        // nothing seen in between. The band vanishes on return, as it is a local object.
        platform::Ui().ProcessEvents();
    }
}

// A visible window only comes to the front. A hidden one appears after the band has reached its
// place.
void TCheckForm::ZoomOpen()
{
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    RunZoom(ZoomSourceRect(), geometry());
    show();
}

void TCheckForm::closeEvent(QCloseEvent* e)
{
    // The window stays for the next ShowList; it only hides.
    e->ignore();
    // A close request for a window already hidden plays no band.
    if (isHidden())
        return;
    RunZoom(geometry(), ZoomSourceRect());
    hide();
}

void TCheckForm::SplitterMoved()
{
    if (m_syncingWidths)
        return;
    // Resizing the section emits sectionResized; the flag keeps HeaderSectionResized from moving
    // the splitter in turn.
    m_syncingWidths = true;
    m_header->resizeSection(0, m_tree->width() + 1);
    m_syncingWidths = false;
}

void TCheckForm::HeaderSectionResized(int section, int, int newSize)
{
    if (section != 0 || m_syncingWidths)
        return;
    m_syncingWidths = true;
    // The total stays the same, so the panel gives what the tree gains: with 270 and 240, a
    // section dragged to 301 gives 300 and 210. The lower bound of 1 keeps either side from
    // reaching zero or below.
    const int total = m_splitter->sizes().value(0) + m_splitter->sizes().value(1);
    const int tree = std::max(1, newSize - 1);
    m_splitter->setSizes({tree, std::max(1, total - tree)});
    m_syncingWidths = false;
}

// Must run before a "TCheckForm" window is requested from the user interface. A list that already
// has a form gets that one again, otherwise a new form is made.
void RegisterCheckListWindow(platform::UiServices& ui)
{
    ui.RegisterWindow(QStringLiteral("TCheckForm"), [](TCheckList& list) {
        if (TCheckForm* form = TCheckForm::FormOf(list)) {
            // Attach comes first, as it connects the showRequested signal that brings up the form
            // through ZoomOpen.
            form->Attach(list);
            list.ShowList();
            return;
        }
        // The window goes with the main window that carries the button;
        // without a button it goes when the program ends.
        TCheckListButton* button = TCheckListButton::ButtonOf(list);
        auto* form = new TCheckForm(button ? button->window() : nullptr);
        // The form may already have gone with its list when the program ends; the QPointer is then
        // null and the delete does nothing.
        if (!button)
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [form = QPointer<TCheckForm>(form)] {
                delete form.data();
            });
        QObject::connect(&list, &QObject::destroyed, form, &QObject::deleteLater);
        form->Attach(list);
        form->show();
    });
}

} // namespace shell
