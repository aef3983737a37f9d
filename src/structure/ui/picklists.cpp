/*
 * Modal pickers whose result is read after they close: a text list, a tree and a two-way scope
 * question. The first two are registered as editors that load a request into the dialog and write
 * the choice back only after OK. The tree picker shows either its own m_entries or a model over a
 * live tree; Show swaps the two and ties the OK button to the current node. Positions come from a
 * pre-order walk of the model being shown, so an entry's position is its index in the request.
 * Contents must be set before a selection, because filling replaces what was selected.
 */
#include "structure/ui/picklists.h"

#include "model/tree.h"
#include "model/ui/treemodel.h"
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
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace structure {

namespace {

// What a copied node carries besides its text.
constexpr int kIdRole = Qt::UserRole;
// Both item models of the tree picker answer these two roles, so NodeId and NodeImage need not
// know which model the view shows.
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
        // A double click closes the dialog only when a row is really selected. The OK button has
        // no such condition, so an accepted dialog can still report -1.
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

namespace {

// A tree's nodes for the picker: the node image and id besides the caption.
class TPickTreeModel : public model::TTreeItemModel {
public:
    explicit TPickTreeModel(const model::TTree& tree) : TTreeItemModel(tree, nullptr) {}

protected:
    QVariant NodeData(const model::TNode& node, int role) const override
    {
        if (role == kIdRole) {
            // NodeDataOf may give null; such a node gets -1, the same id as an entry that has
            // none.
            const TNodeData* data = NodeDataOf(&node);
            return data ? data->GetId() : -1;
        }
        if (role == kImageRole)
            return TStrukt::NodeImage(&node);
        return TTreeItemModel::NodeData(node, role);
    }
    Qt::ItemFlags NodeFlags(const model::TNode&) const override
    {
        // The editable, drag and drop flags are left out, so the live tree cannot be altered
        // through this view.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
};

// Draws each node with the dialog's image of it.
class TPickImages : public QStyledItemDelegate {
public:
    explicit TPickImages(const TSearchInTree& dialog, QObject* parent)
        : QStyledItemDelegate(parent), m_dialog(dialog)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Set after the base call, which fills the option from the model and would otherwise
        // overwrite the icon. Asking the dialog each time lets a folder's icon follow its expanded
        // state without any change in the model.
        option->icon = m_dialog.NodeImage(index);
        option->features |= QStyleOptionViewItem::HasDecoration;
    }

private:
    const TSearchInTree& m_dialog;
};

QStandardItem* EntryItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    // An item starts as a leaf without an id; SetEntries turns it into a folder as soon as a child
    // is hung under it.
    item->setData(-1, kIdRole);
    item->setData(TStrukt::kImageLeaf, kImageRole);
    return item;
}

} // namespace

TSearchInTree::TSearchInTree(bool leavesOnly, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TSearchInTree")), m_leavesOnly(leavesOnly)
{
    setObjectName(QStringLiteral("SearchInTree"));
    setWindowTitle(QStringLiteral("Eintrag auswählen"));
    m_entries = new QStandardItemModel(this);
    m_tree = new platform::ui::TOwnTreeView(this);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->SetReadOnly(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setItemDelegate(new TPickImages(*this, m_tree));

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
    connect(m_tree, &platform::ui::TOwnTreeView::OnDblClick, this, &TSearchInTree::TreeViewDblClick);
    // Must come after m_ok is made, because Show ends in TreeViewChange, which sets that button's
    // state. From here on the view has a model, which Nodes and TreeViewChange use without a null
    // check.
    Show(m_entries);
    FinishSetup();
}

// Members are destroyed before the child widgets, which the base class deletes. Without the switch
// to m_entries, m_treeItems would be gone while m_tree still pointed at it.
TSearchInTree::~TSearchInTree()
{
    // The view lets go of the tree's model before it goes.
    m_tree->setModel(m_entries);
}

void TSearchInTree::Show(QAbstractItemModel* items)
{
    m_tree->setModel(items);
    // Setting a different model gives the view a new selection model, so the connection has to be
    // made after the swap. The direct call that follows brings the OK button in step, since the
    // swap itself need not signal a change of the current node.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TSearchInTree::TreeViewChange);
    TreeViewChange();
}

void TSearchInTree::SetTree(const model::TTree& tree)
{
    auto items = std::make_unique<TPickTreeModel>(tree);
    // The view moves to the new model first; only then does the assignment destroy the model of an
    // earlier SetTree. In the reverse order the view would briefly show a deleted model.
    Show(items.get());
    m_treeItems = std::move(items);
    m_entries->clear();
}

void TSearchInTree::SetEntries(const std::vector<TTreePickEntry>& entries)
{
    m_entries->clear();
    std::vector<QStandardItem*> open; // the last item of each level
    for (const TTreePickEntry& entry : entries) {
        // The level is cut to the number of open items, and a negative one counts as 0. Levels 0,
        // 1, 3 give a root, its child, and a third item at level 2 under that child, because only
        // two items are open by then.
        const std::size_t level = std::min<std::size_t>(std::size_t(std::max(entry.level, 0)), open.size());
        QStandardItem* item = EntryItem(entry.text);
        (level == 0 ? m_entries->invisibleRootItem() : open[level - 1])->appendRow(item);
        // An entry with children is a folder.
        if (level > 0)
            open[level - 1]->setData(TStrukt::kImageClosedFolder, kImageRole);
        // Closes the branches at this level and below, so the next entry can hang under this item
        // or under one of its ancestors, but not under an earlier sibling.
        open.resize(level);
        open.push_back(item);
    }
    Show(m_entries);
    // The tree model may go only now that the view shows the entries.
    m_treeItems.reset();
}

QModelIndex TSearchInTree::AddNoneEntry(const QString& text)
{
    // The new row moves each existing position up by one: what was position 0 is 1 afterwards. It
    // has to be added after SetEntries, which clears the model.
    if (m_tree->model() != m_entries)
        return {};
    m_entries->insertRow(0, EntryItem(text));
    return m_entries->index(0, 0);
}

void TSearchInTree::SelectNode(const QModelIndex& node)
{
    // An index taken before SetTree or SetEntries swapped the model belongs to the other model and
    // is ignored here.
    if (!node.isValid() || node.model() != m_tree->model())
        return;
    for (QModelIndex parent = node.parent(); parent.isValid(); parent = parent.parent())
        if (!m_tree->isExpanded(parent))
            m_tree->expand(parent);
    m_tree->setCurrentIndex(node);
    m_tree->scrollTo(node);
}

std::vector<QModelIndex> TSearchInTree::Nodes() const
{
    std::vector<QModelIndex> nodes;
    const QAbstractItemModel* items = m_tree->model();
    std::vector<QModelIndex> pending;
    // Rows are pushed last to first, so the first one is popped next and its children come before
    // its siblings. A with children A1 and A2, followed by B, gives A, A1, A2, B. The explicit
    // stack avoids recursion in deep trees.
    for (int row = items->rowCount() - 1; row >= 0; --row)
        pending.push_back(items->index(row, 0));
    while (!pending.empty()) {
        const QModelIndex node = pending.back();
        pending.pop_back();
        nodes.push_back(node);
        for (int row = items->rowCount(node) - 1; row >= 0; --row)
            pending.push_back(items->index(row, 0, node));
    }
    return nodes;
}

QModelIndex TSearchInTree::NodeAt(int position) const
{
    const std::vector<QModelIndex> nodes = Nodes();
    // Has to come before the clamp, whose upper bound would be -1 for an empty list.
    if (nodes.empty())
        return {};
    return nodes[std::size_t(std::clamp(position, 0, int(nodes.size()) - 1))];
}

void TSearchInTree::SelectPosition(int position)
{
    SelectNode(NodeAt(position));
}

int TSearchInTree::Execute()
{
    // Expanding moves the rows, so the current node is scrolled into view afterwards, even if
    // SelectNode has already done it.
    m_tree->expandAll();
    if (m_tree->currentIndex().isValid())
        m_tree->scrollTo(m_tree->currentIndex());
    return exec();
}

QModelIndex TSearchInTree::GetSelectedNode() const
{
    const QModelIndex node = m_tree->currentIndex();
    if (!node.isValid() || (m_leavesOnly && m_tree->model()->hasChildren(node)))
        return {};
    return node;
}

int TSearchInTree::GetSelectedPosition() const
{
    const QModelIndex selected = GetSelectedNode();
    if (!selected.isValid())
        return -1;
    // Builds the whole node list on each call, so the cost grows with the tree; better not called
    // in a loop over nodes.
    const std::vector<QModelIndex> nodes = Nodes();
    const auto it = std::find(nodes.begin(), nodes.end(), selected);
    return it == nodes.end() ? -1 : int(it - nodes.begin());
}

QString TSearchInTree::NodePath(const QModelIndex& node)
{
    QStringList parts;
    // Walks upwards and puts each text in front: for C under B under A the list grows from C to B,
    // C to A, B, C and gives A\B\C. An invalid index gives an empty text.
    for (QModelIndex at = node; at.isValid(); at = at.parent())
        parts.prepend(at.data().toString());
    return parts.join(QLatin1Char('\\'));
}

QIcon TSearchInTree::NodeImage(const QModelIndex& node) const
{
    QStyle* style = m_tree->style();
    // An image other than the leaf is drawn as a folder. Whether it is open comes from the view,
    // not from the stored image number.
    if (node.data(kImageRole).toInt() == TStrukt::kImageLeaf)
        return style->standardIcon(QStyle::SP_FileIcon);
    return style->standardIcon(m_tree->isExpanded(node) ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
}

std::int32_t TSearchInTree::NodeId(const QModelIndex& node)
{
    return node.isValid() ? node.data(kIdRole).toInt() : -1;
}

void TSearchInTree::TreeViewChange()
{
    const QModelIndex node = m_tree->currentIndex();
    bool enabled = node.isValid();
    // A filter replaces the leaves-only rule for the button instead of adding to it. It is asked
    // only for a valid node, so it need not handle an invalid index.
    if (enabled && m_nodeFilter)
        enabled = m_nodeFilter(node);
    else if (enabled && m_leavesOnly)
        enabled = !m_tree->model()->hasChildren(node);
    m_ok->setEnabled(enabled);
}

void TSearchInTree::TreeViewDblClick()
{
    // A leaf the filter refuses is not chosen by a double click either.
    const QModelIndex node = m_tree->currentIndex();
    // A node with children is not accepted here, since a double click in a tree view normally
    // opens or closes it; choosing one takes the OK button.
    if (node.isValid() && !m_tree->model()->hasChildren(node) && m_ok->isEnabled())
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
        // The loop index becomes the button id, which GetScope returns, so the order of the texts
        // fixes the meaning of 0 and 1.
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
    // checkedId gives -1 when no button is checked; that counts as 0, the node alone, which keeps
    // -1 free for a cancelled question.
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
        // Follows SetItems because the index is checked against the rows present; on the still
        // empty list it would select nothing.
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
        // The position is clamped to the entries just set: with five entries, 9 selects position 4
        // and -1 selects position 0.
        dialog.SelectPosition(request.selected);
        if (dialog.Execute() != QDialog::Accepted)
            return false;
        const int position = dialog.GetSelectedPosition();
        // Without a selected node, OK counts as a cancel, and the request keeps its old position.
        if (position < 0)
            return false;
        request.selected = position;
        return true;
    });
}

} // namespace structure
