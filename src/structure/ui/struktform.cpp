/*
 * Shows one structure tree in a window and turns menu, mouse and drag input into edits of that
 * tree. The tree holds the nodes, their open flags, the current node and the window placement; the
 * view mirrors them through TStruktModel. User input goes to the tree, whose signals then bring
 * the view and the menus up to date. While the view is being set from the tree, m_showing keeps
 * its signals from being written back. Most commands work on CurrentNode, so the callers first
 * make the selected or clicked node current.
 */
#include "structure/ui/struktform.h"

#include "model/texts.h"
#include "platform/uiservices.h"
#include "platform/ui/owntreeview.h"
#include "shell/watchit.h"
#include "structure/nodedata.h"
#include "structure/nodeuses.h"
#include "structure/planmodel.h"
#include "structure/ui/struktmodel.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace structure {

// One window for each of the three trees. The pointers are null until CreateStructureForms and
// again after FreeStructureForms, so test them before use.
TStruktForm* KAStruktForm = nullptr;
TStruktForm* KSTStruktForm = nullptr;
TStruktForm* KTStruktForm = nullptr;

namespace {

// The menu owns the new action. An empty shortcut is not set, as for the popup's title entry,
// which passes none.
QAction* MakeAction(QMenu* menu, const char* name, const QString& text, const QKeySequence& shortcut = {})
{
    auto* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

// The triggered signal carries no modifiers, so the key state is asked of the application at the
// moment the command runs.
bool CtrlHeld()
{
    return QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
}

// Refuses a command with a message when the node is still used: its assets
// would be lost with it ("gelöscht") or hidden below a new child
// ("unterteilt"). One use a line; a long list is cut, so that the message
// stays on the screen. True when refused.
bool RefusedWhileUsed(const model::TNode* node, const QStringList& uses, const QString& done)
{
    // No uses means nothing stands in the way, and no message appears.
    if (uses.isEmpty())
        return false;
    constexpr int kShownUses = 15;
    QString text = QStringLiteral("Der Knoten >") + node->GetCaption() + QStringLiteral("< kann nicht ") + done
                   + QStringLiteral(" werden, da er noch verwendet wird:");
    for (int i = 0; i < uses.size() && i < kShownUses; ++i)
        text += QLatin1Char('\n') + uses[i];
    // With 18 uses the loop above writes 15 lines and this adds "und 3 weitere"; with exactly 15
    // nothing is added.
    if (uses.size() > kShownUses)
        text += QStringLiteral("\nund %1 weitere").arg(uses.size() - kShownUses);
    platform::ShowError(text);
    return true;
}

// A null target counts as not refused, so callers must deal with a missing node themselves.
bool RefusedSubdivision(const TStrukt& tree, const model::TNode* target)
{
    return target && RefusedWhileUsed(target, SubdivideUses(tree, target), QStringLiteral("unterteilt"));
}

// A paste or a drop makes a leaf a branch, whose values are its children's:
// what the leaf holds of its own stops counting. Asked first, "Nein" being
// the safe answer. True when the user goes on or there is nothing to lose.
bool LeafMayBecomeBranch(TStrukt& tree, model::TNode* target)
{
    // The tree reports bookings and parameter values separately, so that the question can name
    // exactly what would be lost.
    const TInhalt::TOwnValues own = tree.LeafOwnValues(target);
    if (!own.Any())
        return true;
    const QString what = own.bookings && own.parameters ? QStringLiteral("eigene Buchungen und Parameterwerte")
                         : own.bookings                 ? QStringLiteral("eigene Buchungen")
                                                        : QStringLiteral("eigene Parameterwerte");
    const QString text = QStringLiteral("Der Knoten >") + target->GetCaption() + QStringLiteral("< hat ") + what
                         + QStringLiteral(". Wenn er Unterknoten erhält, gehen sie verloren. Möchten Sie fortfahren?");
    // Only an explicit yes lets the caller go on; every other result counts as a refusal.
    return platform::Ui().ShowMessage(platform::MsgKind::Confirmation, QStringLiteral("ACHTUNG"), text,
                                      platform::MbYes | platform::MbNo | platform::MbDefaultNo)
           == platform::MbYes;
}

} // namespace

// The tree is referenced, not owned. The menus must exist before the first UpdateEditMenu, which
// sets their actions, and the first ShowTree comes after Setup because it needs the view and its
// model.
TStruktForm::TStruktForm(QWidget* owner, TStrukt& tree) : QWidget(owner), m_strukt(&tree)
{
    Setup();
    SetupMenus();
    connect(m_strukt, &TStrukt::treeReplaced, this, [this] {
        ShowTree();
        UpdateEditMenu();
    });
    // An edit can move the current node, so the selection follows first; UpdateEditMenu reads the
    // selection and must come second.
    connect(m_strukt, &TStrukt::structureChanged, this, [this] {
        ShowCurrent();
        UpdateEditMenu();
    });
    connect(m_strukt, &TStrukt::pasteSourceChanged, this, &TStruktForm::UpdateEditMenu);
    ShowTree();
    UpdateEditMenu();
}

TStruktForm::~TStruktForm() = default;

void TStruktForm::Setup()
{
    setObjectName(QStringLiteral("StruktForm"));
    setWindowTitle(m_strukt->Caption());

    m_items = new TStruktModel(*m_strukt, TStruktModel::Images | TStruktModel::Marks, this);
    m_view = new platform::ui::TOwnTreeView(this);
    m_view->setObjectName(QStringLiteral("StruktTree"));
    m_view->SetReadOnly(true);
    // The model goes in before the connections below: setModel gives the view a new selection
    // model, and a connection made to the earlier one would report nothing.
    m_view->setModel(m_items);
    // Drops are the window's own (eventFilter): the view never moves items.
    m_view->setDragEnabled(true);
    m_view->setAcceptDrops(true);
    m_view->setDragDropMode(QAbstractItemView::DragDrop);
    m_view->setDefaultDropAction(Qt::MoveAction);
    // Mouse and drop events arrive at the viewport, key-driven context menus at the view itself,
    // so both are filtered. A filter installed later runs first, which lets the form decide before
    // the view's own handling.
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    // The user opens and closes nodes in the view; the tree keeps the flag.
    connect(m_view, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        // Here the view is only repeating what the tree said; writing it back would be an echo.
        if (m_showing)
            return;
        m_strukt->SetNodeExpanded(NodeOf(index), true);
        UpdateEditMenu();
    });
    connect(m_view, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (m_showing)
            return;
        m_strukt->SetNodeExpanded(NodeOf(index), false);
        UpdateEditMenu();
    });
    // The tree opens and closes nodes by its edits; the view follows.
    connect(m_items, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft) { ShowExpanded(topLeft); });
    // New rows can bring a whole subtree with stored open flags, so each one is shown with its
    // descendants. The first child of the root also switches the root lines on.
    connect(m_items, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        for (int row = first; row <= last; ++row)
            ShowExpanded(m_items->index(row, 0, parent));
        ShowRootLines();
    });
    connect(m_items, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int, int, const QModelIndex& parent, int row) {
                ShowExpanded(m_items->index(row, 0, parent));
            });
    // Removing the root's last child takes the root lines away again.
    connect(m_items, &QAbstractItemModel::rowsRemoved, this, [this] { ShowRootLines(); });
    // StruktTreeChange.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (m_showing)
            return;
        // An index without a node leaves the tree's current node as it was.
        if (model::TNode* node = NodeOf(current))
            m_strukt->SetCurrentNode(node);
        UpdateEditMenu();
    });
    // StruktTreeDblClick.
    connect(m_view, &platform::ui::TOwnTreeView::OnDblClick, this, [this] {
        // InhaltMenuClick opens the contents of CurrentNode, so the selected node has to become
        // current first.
        if (model::TNode* node = SelectedNode())
            m_strukt->SetCurrentNode(node);
        InhaltMenuClick();
    });
}

// Builds the popup and the main window's edit menu, which offer largely the same commands through
// the same handlers. The popup relies on the mouse or key handling having set the current node and
// prepared its entries; the edit menu sets the node itself through onSelection.
void TStruktForm::SetupMenus()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("StruktPopup"));
    m_titelMenu = MakeAction(m_popup, "TitelMenu", QString());
    QFont bold = m_titelMenu->font();
    bold.setBold(true);
    m_titelMenu->setFont(bold);
    m_popup->addSeparator();
    m_inhaltMenu = MakeAction(m_popup, "InhaltMenu", QStringLiteral("&Inhalt..."), QKeySequence(QStringLiteral("Ctrl+I")));
    m_popup->addSeparator();
    m_insMenu = MakeAction(m_popup, "InsMenu", QStringLiteral("&Unterteilen..."), QKeySequence(QStringLiteral("Ctrl+U")));
    m_collapseMenu =
        MakeAction(m_popup, "CollapseMenu", QStringLiteral("&Einklappen"), QKeySequence(QStringLiteral("Ctrl+E")));
    m_expandMenu =
        MakeAction(m_popup, "ExpandMenu", QStringLiteral("&Ausklappen"), QKeySequence(QStringLiteral("Ctrl+A")));
    m_popup->addSeparator();
    m_delMenu = MakeAction(m_popup, "DelMenu", QStringLiteral("Löschen..."), QKeySequence(Qt::Key_Delete));

    connect(m_inhaltMenu, &QAction::triggered, this, &TStruktForm::InhaltMenuClick);
    connect(m_insMenu, &QAction::triggered, this, [this] { InsMenuClick(CtrlHeld()); });
    connect(m_collapseMenu, &QAction::triggered, this, &TStruktForm::CollapseMenuClick);
    connect(m_expandMenu, &QAction::triggered, this, &TStruktForm::ExpandMenuClick);
    connect(m_delMenu, &QAction::triggered, this, &TStruktForm::DelMenuClick);

    m_workMenu = new QMenu(QStringLiteral("&Bearbeiten"), this);
    m_workMenu->setObjectName(QStringLiteral("mmuWork"));
    m_workMenu->menuAction()->setObjectName(QStringLiteral("meiWork"));
    m_meiUndo = MakeAction(m_workMenu, "meiUndo", QStringLiteral("&Rückgängig"), QKeySequence(QStringLiteral("Ctrl+Z")));
    // The structure has no undo.
    m_meiUndo->setEnabled(false);
    m_workMenu->addSeparator();
    m_meiCut = MakeAction(m_workMenu, "meiCut", QStringLiteral("&Ausschneiden"), QKeySequence(QStringLiteral("Ctrl+X")));
    m_meiCopy = MakeAction(m_workMenu, "meiCopy", QStringLiteral("&Kopieren"), QKeySequence(QStringLiteral("Ctrl+C")));
    m_meiPaste = MakeAction(m_workMenu, "meiPaste", QStringLiteral("&Einfügen"), QKeySequence(QStringLiteral("Ctrl+V")));
    m_meiDelete = MakeAction(m_workMenu, "meiDelete", QStringLiteral("&Löschen..."), QKeySequence(Qt::Key_Delete));
    m_workMenu->addSeparator();
    m_meiInhalt = MakeAction(m_workMenu, "meiInhalt", QStringLiteral("&Inhalt..."), QKeySequence(QStringLiteral("Ctrl+I")));
    m_workMenu->addSeparator();
    m_meiInsert =
        MakeAction(m_workMenu, "meiInsert", QStringLiteral("&Unterteilen..."), QKeySequence(QStringLiteral("Ctrl+U")));
    m_meiCollapse =
        MakeAction(m_workMenu, "meiCollapse", QStringLiteral("Ei&nklappen"), QKeySequence(QStringLiteral("Ctrl+E")));
    m_meiExpand =
        MakeAction(m_workMenu, "meiExpand", QStringLiteral("Au&sklappen"), QKeySequence(QStringLiteral("Ctrl+A")));

    // The main menu acts on the selection.
    const auto onSelection = [this](auto handler) {
        // Wraps a click handler so that the selected node is current when it runs. Without a
        // selection the tree's current node stays and the handler works on that.
        return [this, handler] {
            if (model::TNode* node = SelectedNode())
                m_strukt->SetCurrentNode(node);
            handler();
        };
    };
    // These three are not wrapped because they read the selection themselves and leave the current
    // node alone.
    connect(m_meiCut, &QAction::triggered, this, &TStruktForm::Cut);
    connect(m_meiCopy, &QAction::triggered, this, &TStruktForm::Copy);
    connect(m_meiPaste, &QAction::triggered, this, &TStruktForm::Paste);
    connect(m_meiDelete, &QAction::triggered, this, onSelection([this] { DelMenuClick(); }));
    connect(m_meiInhalt, &QAction::triggered, this, onSelection([this] { InhaltMenuClick(); }));
    connect(m_meiInsert, &QAction::triggered, this, onSelection([this] { InsMenuClick(CtrlHeld()); }));
    connect(m_meiCollapse, &QAction::triggered, this, onSelection([this] { CollapseMenuClick(); }));
    connect(m_meiExpand, &QAction::triggered, this, onSelection([this] { ExpandMenuClick(); }));
    // The edit permission can change while the selection stays.
    connect(m_workMenu, &QMenu::aboutToShow, this, &TStruktForm::UpdateEditMenu);

    // The shortcuts work while the window has the focus, whether or not the
    // main window shows the menu.
    for (QAction* action : m_workMenu->actions()) {
        if (action->isSeparator())
            continue;
        // A shortcut with this context is matched against the widgets its action was added to, so
        // the addAction below is as necessary as the context. The form's children count as well,
        // which includes the focused view.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
}

model::TNode* TStruktForm::NodeOf(const QModelIndex& index) const
{
    return m_items->NodeOf(index);
}

QModelIndex TStruktForm::IndexOf(const model::TNode* node) const
{
    return m_items->IndexOf(node);
}

model::TNode* TStruktForm::SelectedNode() const
{
    return NodeOf(m_view->currentIndex());
}

// Brings open flags, placement and selection from the tree into the window. The guard covers the
// whole walk and the placement, since expanding nodes and setting the geometry raise signals and
// events that would otherwise write back into the tree.
void TStruktForm::ShowTree()
{
    m_showing = true;
    // Parents before children, so that an open node's parent is open first.
    std::vector<model::TNode*> pending;
    if (model::TNode* root = m_strukt->Root())
        pending.push_back(root);
    while (!pending.empty()) {
        model::TNode* node = pending.back();
        pending.pop_back();
        // A node flagged open but without children is shown closed.
        m_view->setExpanded(IndexOf(node), node->GetExpanded() && node->HasChildren());
        // Children are pushed last to first because the stack hands back the latest entry: for A,
        // B, C the order pushed is C, B, A and A is visited first.
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            pending.push_back(node->GetChild(i));
    }
    ShowRootLines();
    ApplyPlacement();
    // The guard is dropped before ShowCurrent, which raises and clears it on its own.
    m_showing = false;
    ShowCurrent();
}

// Applies the stored open flags to a node and everything below it, visiting parents first. An
// index without a node does nothing.
void TStruktForm::ShowExpanded(const QModelIndex& index)
{
    model::TNode* top = NodeOf(index);
    if (!top)
        return;
    // The former value is put back at the end instead of false, so that a call arriving while the
    // guard is already up does not lift it too early.
    const bool showing = m_showing;
    m_showing = true;
    std::vector<model::TNode*> pending{top};
    while (!pending.empty()) {
        model::TNode* node = pending.back();
        pending.pop_back();
        const QModelIndex at = IndexOf(node);
        const bool expanded = node->GetExpanded() && node->HasChildren();
        // The view is touched only where it differs from the tree, which spares needless layout
        // work on large subtrees.
        if (m_view->isExpanded(at) != expanded)
            m_view->setExpanded(at, expanded);
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            pending.push_back(node->GetChild(i));
    }
    m_showing = showing;
}

void TStruktForm::ShowRootLines()
{
    // No root lines until the root has children.
    const model::TNode* root = m_strukt->Root();
    m_view->setRootIsDecorated(root && root->HasChildren());
}

// Makes the tree's current node the view's current one and scrolls to it, even when it was
// selected already. If the node has no index, the selection stays. The guard keeps currentChanged
// from sending the node back to the tree.
void TStruktForm::ShowCurrent()
{
    const QModelIndex current = IndexOf(m_strukt->CurrentNode());
    if (!current.isValid())
        return;
    m_showing = true;
    if (m_view->currentIndex() != current)
        m_view->setCurrentIndex(current);
    m_view->scrollTo(current);
    m_showing = false;
}

// ------------------------------------------------------------ editing

TStruktForm::TEditState TStruktForm::EditState() const
{
    return {m_meiUndo->isEnabled(), m_meiCut->isEnabled(), m_meiCopy->isEnabled(), m_meiPaste->isEnabled()};
}

// Derives the edit actions from the selected node, the edit permission and the kind of tree, then
// announces the result. In the KA tree cut, copy, paste and delete are off whatever the node.
// Without a node or its data nothing is changed or announced.
void TStruktForm::UpdateEditMenu()
{
    model::TNode* node = SelectedNode();
    const TNodeData* data = NodeDataOf(node);
    if (!node || !data)
        return;
    const bool editable = m_strukt->Model().Watcher().IsWriteAllowed();
    const bool accounts = Kind() == StructureKind::KA;
    m_meiCut->setEnabled(editable && !accounts && data->CanDelete());
    // Every path that deletes looks at the whole subtree.
    m_meiDelete->setEnabled(editable && !accounts && m_strukt->CanDeleteSubtree(node));
    m_meiCopy->setEnabled(!accounts);
    m_meiPaste->setEnabled(editable && !accounts && m_strukt->PasteSource());
    // Groups are let in too, because InhaltMenuClick offers to subdivide a KA group that has no
    // content to edit.
    m_meiInhalt->setEnabled(data->HasContent() || data->IsGroup());
    m_meiInsert->setEnabled(editable && (data->CanSubdivide() || node->HasChildren()));
    // Collapse and expand exclude each other, and for a node without children both are off.
    m_meiCollapse->setEnabled(node->HasChildren() && node->GetExpanded());
    m_meiExpand->setEnabled(node->HasChildren() && !node->GetExpanded());
    UpdateToolButtons();
}

void TStruktForm::UpdateToolButtons()
{
    const TEditState state = EditState();
    emit editStateChanged(state.undo, state.cut, state.copy, state.paste);
}

void TStruktForm::FormActivate()
{
    UpdateToolButtons();
}

// Reports everything as off while the window is inactive. The menu actions keep their state, so
// FormActivate can announce it again without working it out anew.
void TStruktForm::FormDeactivate()
{
    emit editStateChanged(false, false, false, false);
}

// Sets the popup for the node it is about to open on; it must run before each popup call, since
// the entries keep the state of the node shown last. Without a node the title is empty.
void TStruktForm::PreparePopup(model::TNode* node)
{
    const TNodeData* data = NodeDataOf(node);
    const bool editable = m_strukt->Model().Watcher().IsWriteAllowed();
    QString title = node ? node->GetCaption() : QString();
    // A single & would be taken as a mnemonic mark and vanish: "A & B" has to be set as "A && B"
    // to read correctly.
    m_titelMenu->setText(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
    const bool children = node && node->HasChildren();
    m_collapseMenu->setEnabled(children && node->GetExpanded());
    m_expandMenu->setEnabled(children && !node->GetExpanded());
    m_delMenu->setEnabled(editable && m_strukt->CanDeleteSubtree(node));
    m_inhaltMenu->setEnabled(data && data->HasContent());
    // Having children is enough here only for nodes that are not groups; a group must allow
    // subdivision itself.
    m_insMenu->setEnabled(editable && data && (data->CanSubdivide() || (children && !data->IsGroup())));
}

void TStruktForm::InhaltMenuClick()
{
    model::TNode* node = CurrentNode();
    const TNodeData* data = NodeDataOf(node);
    if (!data)
        return;
    // The editor runs first and the tree is notified afterwards, so that the view and the menus
    // show the node as the editor left it. When no contents object is created, only the
    // notification and the menu update remain.
    if (data->HasContent()) {
        if (std::unique_ptr<TInhalt> contents = m_strukt->CreateContents(node))
            contents->Edit();
        // The editor may have renamed the node or changed what it holds.
        m_strukt->NotifyNodeChanged(node);
        UpdateEditMenu();
        return;
    }
    // A fixed branch of the accounts tree gets its accounts this way.
    if (Kind() == StructureKind::KA && data->IsGroup() && data->CanSubdivide())
        InsMenuClick(false);
}

// Asks for a name and adds a child to the current node. With ctrl the node need neither allow
// subdivision nor have children already; the edit permission and the check for uses apply in both
// cases.
void TStruktForm::InsMenuClick(bool ctrl)
{
    model::TNode* node = CurrentNode();
    const TNodeData* data = NodeDataOf(node);
    if (!data || !m_strukt->Model().Watcher().IsWriteAllowed())
        return;
    if (!ctrl && !data->CanSubdivide() && !node->HasChildren())
        return;
    if (RefusedSubdivision(*m_strukt, node))
        return;
    const std::optional<QString> name = platform::Ui().InputText(
        QStringLiteral("TIVARO Control"), QStringLiteral("Name des neuen Knotens :"), QString());
    // A cancelled prompt gives no value and ends quietly, whereas a confirmed empty name gets a
    // warning; neither adds a node.
    if (!name)
        return;
    if (name->isEmpty()) {
        platform::Ui().ShowMessage(platform::MsgKind::Warning, QStringLiteral("Warnung"),
                                   QStringLiteral("Bitte geben Sie eine Bezeichnung ein !"), platform::MbCancel);
        return;
    }
    m_strukt->AddChildNode(node, *name);
}

void TStruktForm::SetExpanded(model::TNode* node, bool expanded)
{
    if (!node || !node->HasChildren())
        return;
    m_view->setExpanded(IndexOf(node), expanded); // the view's signal sets the node
    // Needed when the view already stood this way: it then emits no signal, and the node would
    // keep its old flag.
    m_strukt->SetNodeExpanded(node, expanded);
}

void TStruktForm::CollapseMenuClick()
{
    SetExpanded(CurrentNode(), false);
}

void TStruktForm::ExpandMenuClick()
{
    SetExpanded(CurrentNode(), true);
}

void TStruktForm::DelMenuClick()
{
    model::TNode* node = CurrentNode();
    // Permission and deletability are tested again here, independently of how the menu entries
    // were last set.
    if (!m_strukt->Model().Watcher().IsWriteAllowed() || !m_strukt->CanDeleteSubtree(node))
        return;
    // Assets and what hangs on them live above the structure and count no
    // use on the node: they are asked for here, so that a cost centre never
    // takes its assets with it unseen.
    if (RefusedWhileUsed(node, SubtreeUses(*m_strukt, node), QStringLiteral("gelöscht")))
        return;
    // The # stands for the node and is replaced below by its caption in angle marks, so a node
    // Lager is asked about as >Lager<. Nodes with children get the wording that names them too.
    const QString text = node->HasChildren()
                             ? QStringLiteral("Soll der Knoten # einschließlich\rseiner Unterknoten wirklich gelöscht werden?")
                             : QStringLiteral("Soll der Knoten # wirklich gelöscht werden?");
    if (!platform::Confirm(model::ReplaceHashMark(text, QLatin1Char('>') + node->GetCaption() + QLatin1Char('<'))))
        return;
    m_strukt->DeleteSubtree(node);
}

void TStruktForm::Cut()
{
    m_strukt->CopyNode(SelectedNode());
}

void TStruktForm::Copy()
{
    m_strukt->CopyNode(SelectedNode());
}

void TStruktForm::Paste()
{
    // The selection takes precedence, and the tree's current node serves when nothing is selected.
    model::TNode* target = SelectedNode() ? SelectedNode() : m_strukt->CurrentNode();
    // The order matters: CanPaste refuses silently, then uses are reported, and only then is the
    // question asked. Since the chain stops at the first refusal, the user sees at most one
    // dialog.
    if (!m_strukt->CanPaste(m_strukt->PasteSource(), target) || RefusedSubdivision(*m_strukt, target)
        || !LeafMayBecomeBranch(*m_strukt, target))
        return;
    m_strukt->PasteNode(target);
}

// Decides whether the current node may be dropped on the target. The dragged node is the current
// one because the left press that starts a drag made it so. It runs on each drag move and
// therefore asks and changes nothing.
bool TStruktForm::StruktTreeDragOver(const model::TNode* target, bool copy) const
{
    const model::TNode* dragged = CurrentNode();
    const TNodeData* data = NodeDataOf(dragged);
    if (!target || !data || Kind() == StructureKind::KA || !m_strukt->Model().Watcher().IsWriteAllowed() || !data->CanDrag())
        return false;
    if (copy)
        return true;
    return m_strukt->CanMoveNode(dragged, target);
}

void TStruktForm::StruktTreeDragDrop(model::TNode* target, bool copy)
{
    // The same test as during dragging is repeated for the final target, which also rules out a
    // drop on empty space.
    if (!StruktTreeDragOver(target, copy))
        return;
    model::TNode* dragged = CurrentNode();
    // A copy is accepted anywhere while dragging; where the paste refuses
    // it, nothing is asked.
    if (copy && !m_strukt->CanPaste(dragged, target))
        return;
    // A move has passed CanMoveNode by now and a copy CanPaste, so these dialogs appear only for a
    // drop the tree would take.
    if (RefusedSubdivision(*m_strukt, target) || !LeafMayBecomeBranch(*m_strukt, target))
        return;
    if (copy)
        m_strukt->PasteFrom(dragged, target);
    else
        m_strukt->MoveNode(dragged, target);
}

// The position is in viewport coordinates, as indexAt expects and as the viewport's mouse and drop
// events deliver it.
model::TNode* TStruktForm::NodeAt(const QPoint& position) const
{
    return NodeOf(m_view->indexAt(position));
}

// Returns whether the press is used up. The node is made current before the view sees a left
// press, because a drag may follow from it and works on the current node.
bool TStruktForm::StruktTreeMouseDown(Qt::MouseButton button, const QPoint& position,
                                      Qt::KeyboardModifiers modifiers)
{
    model::TNode* node = NodeAt(position);
    if (button == Qt::LeftButton) {
        // A left press beside the nodes counts for the selected one; without a selection the view
        // alone handles it.
        if (!node)
            node = SelectedNode();
        if (!node)
            return false;
        m_strukt->SetCurrentNode(node);
        m_strukt->ClickMark(node, modifiers & Qt::ControlModifier);
        return false; // the view selects and may start a drag
    }
    if (button == Qt::RightButton) {
        if (!node)
            return true;
        // The node becomes current before the popup opens, as the popup's commands run later and
        // work on CurrentNode.
        m_strukt->SetCurrentNode(node);
        PreparePopup(node);
        m_popup->popup(m_view->viewport()->mapToGlobal(position));
        return true;
    }
    return false;
}

bool TStruktForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view->viewport() && watched != m_view)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (watched == m_view->viewport()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            return StruktTreeMouseDown(mouse->button(), mouse->position().toPoint(), mouse->modifiers());
        }
        break;
    case QEvent::ContextMenu: {
        // The right button opened the popup on its press already; the key
        // opens it for the selection.
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        // Context menu events with another reason fall through to the return below and are
        // swallowed, which keeps the popup from opening twice.
        if (menuEvent->reason() == QContextMenuEvent::Keyboard) {
            if (model::TNode* node = SelectedNode()) {
                m_strukt->SetCurrentNode(node);
                PreparePopup(node);
                const QRect rect = m_view->visualRect(IndexOf(node));
                m_popup->popup(m_view->viewport()->mapToGlobal(rect.bottomLeft()));
            }
        }
        return true;
    }
    case QEvent::DragEnter: {
        // Only drags from this view; where they may land decide the moves.
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // The enter event has to be accepted for move events to follow at all, so the target is
        // not judged yet.
        if (drag->source() == m_view)
            drag->accept();
        else
            drag->ignore();
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const bool copy = drag->modifiers() & Qt::ControlModifier;
        if (drag->source() == m_view && StruktTreeDragOver(NodeAt(drag->position().toPoint()), copy)) {
            // Ctrl is read anew on each move, so the cursor changes between copy and move while
            // the drag is under way.
            drag->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->source() != m_view) {
            drop->ignore();
            return true;
        }
        StruktTreeDragDrop(NodeAt(drop->position().toPoint()), drop->modifiers() & Qt::ControlModifier);
        // The view would take the items out of itself after a move; the
        // tree has moved its nodes and the view shows them anew.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Restores the stored rectangle first and the window state after it, so that a maximized or
// minimized window has its normal size to return to. State 1 is minimized, 2 maximized and
// anything else normal; other window state flags are kept.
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

// Records the window's placement in the tree. It does nothing while the tree is being shown, since
// ApplyPlacement would otherwise overwrite the stored values with intermediate ones.
void TStruktForm::KeepPlacement()
{
    if (m_showing)
        return;
    // Starting from the stored placement keeps the last normal rectangle while the window is
    // minimized or maximized; only the state changes then.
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
        // The edge is left plus width, not QRect::right(), which is one less. Left 10 and width
        // 200 store 210, and ApplyPlacement gets 210 - 10 = 200 back; with QRect::right() the
        // window would shrink by one at each round.
        placement.right = r.left() + r.width();
        placement.bottom = r.top() + r.height();
    }
    m_strukt->SetPlacement(placement);
}

void TStruktForm::SaveToProject()
{
    // The placement is taken first so that the tree saves the present one.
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
    // Change events also report fonts, styles, titles and more; only a new window state concerns
    // the placement.
    if (event->type() == QEvent::WindowStateChange)
        KeepPlacement();
}

// Creates the windows that do not exist yet, so a repeated call keeps the present ones. They get
// no parent widget, which leaves their deletion to FreeStructureForms.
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

// Each pointer is cleared after its delete, so a second call does no harm and CreateStructureForms
// can build the windows again.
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
