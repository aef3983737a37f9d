#include "structure/ui/picklists.h"

#include "model/tree.h"
#include "platform/uiservices.h"
#include "platform/ui/owntreeview.h"
#include "structure/nodedata.h"
#include "structure/nodepicker.h"
#include "structure/references.h"
#include "structure/strukt.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

namespace structure {

namespace {

// What a copied node carries besides its text.
constexpr int kIdRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

} // namespace

// ------------------------------------------------------------ list search

TfrmListSearch::TfrmListSearch(QWidget* parent) : platform::ui::TUserWin(parent, QStringLiteral("TfrmListSearch"))
{
    setObjectName(QStringLiteral("frmListSearch"));
    m_items = new QListWidget(this);
    m_items->setObjectName(QStringLiteral("lboItems"));
    const TButtonRow buttons = MakeButtonRow();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_items, 1);
    layout->addLayout(buttons.layout);
    setMinimumSize(300, 320);

    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_items, &QListWidget::itemDoubleClicked, this, [this] {
        if (GetSelectedIndex() >= 0)
            accept();
    });
    FinishSetup();
}

TfrmListSearch::~TfrmListSearch() = default;

void TfrmListSearch::SetItems(const QStringList& items)
{
    m_items->clear();
    m_items->addItems(items);
}

int TfrmListSearch::GetSelectedIndex() const
{
    const int row = m_items->currentRow();
    // The current row of a list without a selection is no choice.
    if (row < 0 || row >= m_items->count() || !m_items->item(row)->isSelected())
        return -1;
    return row;
}

QString TfrmListSearch::GetSelectedText() const
{
    const int row = GetSelectedIndex();
    return row >= 0 ? m_items->item(row)->text() : QString();
}

void TfrmListSearch::SetSelectedIndex(int index)
{
    if (index >= 0 && index < m_items->count())
        m_items->setCurrentRow(index);
    else
        m_items->setCurrentRow(-1);
}

// ------------------------------------------------------------ tree search

TSearchInTree::TSearchInTree(bool leavesOnly, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TSearchInTree")), m_leavesOnly(leavesOnly)
{
    setObjectName(QStringLiteral("SearchInTree"));
    setWindowTitle(QStringLiteral("Eintrag auswählen"));
    m_tree = new platform::ui::TOwnTreeView(this);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->SetReadOnly(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    m_ok->setDefault(true);
    m_ok->setEnabled(false);
    QPushButton* cancel = platform::ui::MakeButton(QStringLiteral("Abbrechen"), "CancelBtn", this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
    setMinimumSize(320, 400);

    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (m_ok->isEnabled())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TSearchInTree::TreeViewChange);
    connect(m_tree, &platform::ui::TOwnTreeView::OnDblClick, this, &TSearchInTree::TreeViewDblClick);
    // Folders show open while expanded, as in the structure windows.
    const auto image = [this](QTreeWidgetItem* item) {
        if (item->data(0, kImageRole).toInt() != TStrukt::kImageLeaf)
            item->setIcon(0, style()->standardIcon(item->isExpanded() ? QStyle::SP_DirOpenIcon
                                                                      : QStyle::SP_DirClosedIcon));
    };
    connect(m_tree, &QTreeWidget::itemExpanded, this, image);
    connect(m_tree, &QTreeWidget::itemCollapsed, this, image);
    FinishSetup();
}

TSearchInTree::~TSearchInTree() = default;

void TSearchInTree::SetTree(const model::TTree& tree)
{
    m_tree->clear();
    const auto copy = [&](auto& self, const model::TNode* node, QTreeWidgetItem* parent) -> void {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, node->GetCaption());
        const TNodeData* data = NodeDataOf(node);
        item->setData(0, kIdRole, data ? data->GetId() : -1);
        item->setData(0, kImageRole, TStrukt::NodeImage(node));
        for (int i = 0; i < node->ChildCount(); ++i)
            self(self, node->GetChild(i), item);
    };
    if (const model::TNode* root = tree.GetRoot())
        for (int i = 0; i < root->ChildCount(); ++i)
            copy(copy, root->GetChild(i), nullptr);
    SetImages();
}

void TSearchInTree::SetEntries(const std::vector<TTreePickEntry>& entries)
{
    m_tree->clear();
    std::vector<QTreeWidgetItem*> open; // the last item of each level
    for (const TTreePickEntry& entry : entries) {
        const std::size_t level = std::min<std::size_t>(std::size_t(std::max(entry.level, 0)), open.size());
        auto* item = level == 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(open[level - 1]);
        item->setText(0, entry.text);
        item->setData(0, kIdRole, -1);
        item->setData(0, kImageRole, TStrukt::kImageLeaf);
        open.resize(level);
        open.push_back(item);
    }
    // An entry with children is a folder.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->childCount() > 0)
            (*it)->setData(0, kImageRole, TStrukt::kImageClosedFolder);
    SetImages();
}

void TSearchInTree::SetImages()
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        switch (item->data(0, kImageRole).toInt()) {
        case TStrukt::kImageLeaf:
            item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
            break;
        default:
            item->setIcon(0, style()->standardIcon(item->isExpanded() ? QStyle::SP_DirOpenIcon
                                                                      : QStyle::SP_DirClosedIcon));
            break;
        }
    }
}

QTreeWidgetItem* TSearchInTree::AddNoneEntry(const QString& text)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    item->setData(0, kIdRole, -1);
    item->setData(0, kImageRole, TStrukt::kImageLeaf);
    item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    m_tree->insertTopLevelItem(0, item);
    return item;
}

void TSearchInTree::SelectNode(QTreeWidgetItem* item)
{
    if (!item || item->treeWidget() != m_tree)
        return;
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
        if (!parent->isExpanded())
            parent->setExpanded(true);
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
}

QTreeWidgetItem* TSearchInTree::ItemAt(int position) const
{
    int n = 0;
    QTreeWidgetItem* last = nullptr;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it, ++n) {
        if (n == position)
            return *it;
        last = *it;
    }
    return last;
}

void TSearchInTree::SelectPosition(int position)
{
    SelectNode(ItemAt(std::max(position, 0)));
}

int TSearchInTree::Execute()
{
    m_tree->expandAll();
    if (QTreeWidgetItem* item = m_tree->currentItem())
        m_tree->scrollToItem(item);
    return exec();
}

QTreeWidgetItem* TSearchInTree::GetSelectedNode() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || (m_leavesOnly && item->childCount() > 0))
        return nullptr;
    return item;
}

int TSearchInTree::GetSelectedPosition() const
{
    const QTreeWidgetItem* selected = GetSelectedNode();
    if (!selected)
        return -1;
    int n = 0;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it, ++n)
        if (*it == selected)
            return n;
    return -1;
}

QString TSearchInTree::NodePath(const QTreeWidgetItem* item)
{
    QStringList parts;
    for (; item; item = item->parent())
        parts.prepend(item->text(0));
    return parts.join(QLatin1Char('\\'));
}

std::int32_t TSearchInTree::NodeId(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kIdRole).toInt() : -1;
}

void TSearchInTree::TreeViewChange()
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    bool enabled = item != nullptr;
    if (item && m_nodeFilter)
        enabled = m_nodeFilter(item);
    else if (item && m_leavesOnly)
        enabled = item->childCount() == 0;
    m_ok->setEnabled(enabled);
}

void TSearchInTree::TreeViewDblClick()
{
    // A leaf the filter refuses is not chosen by a double click either.
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (item && item->childCount() == 0 && m_ok->isEnabled())
        accept();
}

// ------------------------------------------------------------ evaluation scope

TfrmInhaltData::TfrmInhaltData(QWidget* parent) : platform::ui::TUserWin(parent, QStringLiteral("TfrmInhaltData"))
{
    setObjectName(QStringLiteral("frmInhaltData"));
    setWindowTitle(QStringLiteral("Auswertungsoptionen"));

    auto* group = new QGroupBox(QStringLiteral(" Darstellung der Daten ... "), this);
    group->setObjectName(QStringLiteral("rgrData"));
    m_scope = new QButtonGroup(this);
    auto* groupLayout = new QVBoxLayout(group);
    const QStringList entries{QStringLiteral("nur für aktuellen Knoten"),
                              QStringLiteral("für aktuellen Knoten und alle untergeordneten Knoten")};
    for (int i = 0; i < entries.size(); ++i) {
        auto* radio = new QRadioButton(entries[i], group);
        radio->setObjectName(QStringLiteral("rgrData%1").arg(i));
        m_scope->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    m_scope->button(0)->setChecked(true);

    const TButtonRow buttons = MakeButtonRow();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
    layout->addLayout(buttons.layout);
    setMinimumWidth(360);
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
    FinishSetup();
}

TfrmInhaltData::~TfrmInhaltData() = default;

int TfrmInhaltData::GetScope() const
{
    return std::max(m_scope->checkedId(), 0);
}

int AskEvaluationScope(QWidget* parent)
{
    TfrmInhaltData dialog(parent);
    return dialog.exec() == QDialog::Accepted ? dialog.GetScope() : -1;
}

// ------------------------------------------------------------ registration

void RegisterPickLists(platform::UiServices& ui)
{
    ui.RegisterEditor(kListSearchEditorKind, [](TListSearchRequest& request) {
        TfrmListSearch dialog(QApplication::activeWindow());
        if (!request.caption.isEmpty())
            dialog.SetCaption(request.caption);
        dialog.SetItems(request.items);
        dialog.SetSelectedIndex(request.selected);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        request.selected = dialog.GetSelectedIndex();
        return true;
    });
    ui.RegisterEditor(kTreePickEditorKind, [](TTreePickRequest& request) {
        TSearchInTree dialog(false, QApplication::activeWindow());
        if (!request.caption.isEmpty())
            dialog.SetCaption(request.caption);
        dialog.SetEntries(request.entries);
        dialog.SelectPosition(request.selected);
        if (dialog.Execute() != QDialog::Accepted)
            return false;
        const int position = dialog.GetSelectedPosition();
        if (position < 0)
            return false;
        request.selected = position;
        return true;
    });
}

} // namespace structure
