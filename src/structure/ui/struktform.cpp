#include "structure/ui/struktform.h"

#include "shell/ui/owntreeview.h"
#include "structure/planmodel.h"

#include <QEvent>
#include <QStyle>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace structure {

TStruktForm* KAStruktForm = nullptr;
TStruktForm* KSTStruktForm = nullptr;
TStruktForm* KTStruktForm = nullptr;

namespace {

constexpr int kNodeRole = Qt::UserRole;

} // namespace

TStruktForm::TStruktForm(QWidget* owner, TStrukt& tree) : QWidget(owner), m_strukt(&tree)
{
    Setup();
    connect(m_strukt, &TStrukt::treeReplaced, this, &TStruktForm::ShowTree);
    ShowTree();
}

TStruktForm::~TStruktForm() = default;

void TStruktForm::Setup()
{
    setObjectName(QStringLiteral("StruktForm"));
    setWindowTitle(m_strukt->Caption());

    m_images[TStrukt::kImageClosedFolder] = style()->standardIcon(QStyle::SP_DirClosedIcon);
    m_images[TStrukt::kImageOpenFolder] = style()->standardIcon(QStyle::SP_DirOpenIcon);
    m_images[TStrukt::kImageLeaf] = style()->standardIcon(QStyle::SP_FileIcon);

    m_view = new shell::TOwnTreeView(this);
    m_view->setObjectName(QStringLiteral("StruktTree"));
    m_view->SetReadOnly(true);
    m_view->setHeaderHidden(true);
    m_view->setColumnCount(1);
    m_view->setDragEnabled(true);
    m_view->setDragDropMode(QAbstractItemView::DragOnly);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_view, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (m_showing)
            return;
        if (model::TNode* node = NodeOf(item))
            node->SetExpanded(true);
        UpdateImage(item);
    });
    connect(m_view, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (m_showing)
            return;
        if (model::TNode* node = NodeOf(item))
            node->SetExpanded(false);
        UpdateImage(item);
    });
    connect(m_view, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        if (m_showing)
            return;
        if (model::TNode* node = NodeOf(current))
            m_strukt->SetCurrentNode(node);
    });
}

model::TNode* TStruktForm::NodeOf(const QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    auto* node = reinterpret_cast<model::TNode*>(item->data(0, kNodeRole).value<quintptr>());
    // Only nodes the view shows now.
    return m_items.value(node) == item ? node : nullptr;
}

void TStruktForm::UpdateImage(QTreeWidgetItem* item)
{
    if (const model::TNode* node = NodeOf(item))
        item->setIcon(0, m_images[TStrukt::NodeImage(node)]);
}

void TStruktForm::ShowTree()
{
    m_showing = true;
    m_view->setUpdatesEnabled(false);
    m_view->clear();
    m_items.clear();

    model::TNode* root = m_strukt->Root();
    if (root) {
        // Parents before children: pre-order with the item of the parent at hand.
        std::vector<std::pair<model::TNode*, QTreeWidgetItem*>> pending{{root, nullptr}};
        while (!pending.empty()) {
            auto [node, parentItem] = pending.back();
            pending.pop_back();
            auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_view);
            item->setText(0, node->GetCaption());
            item->setData(0, kNodeRole, QVariant::fromValue(quintptr(node)));
            item->setIcon(0, m_images[TStrukt::NodeImage(node)]);
            m_items.insert(node, item);
            for (int i = node->ChildCount() - 1; i >= 0; --i)
                pending.emplace_back(node->GetChild(i), item);
        }
        // Expanded states once every item has its children.
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
            it.value()->setExpanded(it.key()->GetExpanded() && it.key()->HasChildren());
    }
    // No root lines until the root has children.
    m_view->setRootIsDecorated(root && root->HasChildren());
    if (QTreeWidgetItem* current = ItemOf(m_strukt->CurrentNode()))
        m_view->setCurrentItem(current);
    m_view->setUpdatesEnabled(true);
    ApplyPlacement();
    m_showing = false;
}

void TStruktForm::ApplyPlacement()
{
    const TStruktPlacement placement = m_strukt->Placement();
    setGeometry(placement.left, placement.top, placement.right - placement.left, placement.bottom - placement.top);
    Qt::WindowStates state = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (placement.state == 1)
        state |= Qt::WindowMinimized;
    else if (placement.state == 2)
        state |= Qt::WindowMaximized;
    setWindowState(state);
}

void TStruktForm::KeepPlacement()
{
    if (m_showing)
        return;
    TStruktPlacement placement = m_strukt->Placement();
    const Qt::WindowStates state = windowState();
    if (state & Qt::WindowMinimized) {
        placement.state = 1;
    } else if (state & Qt::WindowMaximized) {
        placement.state = 2;
    } else {
        placement.state = 0;
        const QRect r = geometry();
        placement.left = r.left();
        placement.top = r.top();
        placement.right = r.left() + r.width();
        placement.bottom = r.top() + r.height();
    }
    m_strukt->SetPlacement(placement);
}

void TStruktForm::SaveToProject()
{
    KeepPlacement();
    m_strukt->SaveToProject();
}

void TStruktForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    KeepPlacement();
}

void TStruktForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    KeepPlacement();
}

void TStruktForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        KeepPlacement();
}

void CreateStructureForms()
{
    TPlanModel& model = CurrentModel();
    if (!KAStruktForm)
        KAStruktForm = new TStruktForm(nullptr, model.Strukt(StructureKind::KA));
    if (!KSTStruktForm)
        KSTStruktForm = new TStruktForm(nullptr, model.Strukt(StructureKind::KST));
    if (!KTStruktForm)
        KTStruktForm = new TStruktForm(nullptr, model.Strukt(StructureKind::KT));
}

void FreeStructureForms()
{
    delete KTStruktForm;
    KTStruktForm = nullptr;
    delete KSTStruktForm;
    KSTStruktForm = nullptr;
    delete KAStruktForm;
    KAStruktForm = nullptr;
}

} // namespace structure
