/*
 * Builds the container window and carries out its commands on the attached list. Menu actions and
 * tool buttons run the same handlers, which change the list first and then the tree and the object
 * view. Node i of the tree stands for container i, and row i of the object view for object i of
 * the shown container, so both sides must change together. m_shown holds the shown index, and
 * m_filling keeps the tree's signals from acting while the code itself changes the widgets. Attach
 * has to run before the commands do anything, as without a list they return early.
 */
#include "shell/ui/containerform.h"

#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/container.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace shell {

namespace {

const QString kFilter = QStringLiteral("Container-Dateien (*.con)");

// The list's picture of an object: a small sheet of a table, 60 × 40.
QPixmap ObjectPicture()
{
    QPixmap pixmap(60, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(0x50, 0x50, 0x50));
    p.setBrush(Qt::white);
    p.drawRect(8, 2, 44, 35);
    p.fillRect(9, 3, 43, 6, QColor(0xb8, 0xcc, 0xe8));
    // Row lines fall at y = 15, 21, 27 and 33, below the header band (y = 3 to 8) and above the
    // frame's lower edge at y = 37.
    for (int y = 15; y < 37; y += 6)
        p.drawLine(9, y, 51, y);
    p.drawLine(22, 3, 22, 36);
    return pixmap;
}

QAction* NamedAction(QMenu* menu, const QString& text, const char* name)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

// Builds the widgets and connects them, but shows no data; Attach fills them. Menus, tool bar and
// views have this window as direct or indirect parent and are deleted with it.
TContainerForm::TContainerForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ContainerForm"));
    setWindowTitle(QStringLiteral("verfügbare Container"));
    setMinimumSize(498, 294);

    auto* menuBar = new QMenuBar(this);
    QMenu* fileMenu = menuBar->addMenu(QStringLiteral("&Datei"));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));
    QAction* load = NamedAction(fileMenu, QStringLiteral("&Öffnen..."), "LoadMenu");
    QAction* save = NamedAction(fileMenu, QStringLiteral("&Speichern"), "SaveMenu");
    QAction* add = NamedAction(fileMenu, QStringLiteral("&Hinzufügen..."), "AddMenu");
    fileMenu->addSeparator();
    QAction* close = NamedAction(fileMenu, QStringLiteral("&Beenden"), "CloseMenu");
    QMenu* containerMenu = menuBar->addMenu(QStringLiteral("&Container"));
    containerMenu->setObjectName(QStringLiteral("ContainerMenu"));
    QAction* newMenu = NamedAction(containerMenu, QStringLiteral("Neu..."), "NewMenu");
    QAction* del = NamedAction(containerMenu, QStringLiteral("Löschen"), "DelMenu");
    QAction* restore = NamedAction(containerMenu, QStringLiteral("Wiederherstellen"), "RestoreMenu");
    containerMenu->addSeparator();
    m_defMenu = NamedAction(containerMenu, QStringLiteral("als Standard definieren"), "DefMenu");
    m_defMenu->setCheckable(true);
    QMenu* objectMenu = menuBar->addMenu(QStringLiteral("&Objekt"));
    objectMenu->setObjectName(QStringLiteral("ObjectMenu"));
    QAction* delItem = NamedAction(objectMenu, QStringLiteral("Löschen"), "DelItemMenu");
    QAction* restoreItem = NamedAction(objectMenu, QStringLiteral("Wiederherstellen"), "RestoreItemMenu");
    QMenu* help = menuBar->addMenu(QStringLiteral("Hilfe"));
    help->setObjectName(QStringLiteral("HelpMenu"));

    connect(load, &QAction::triggered, this, &TContainerForm::LoadMenuClick);
    connect(save, &QAction::triggered, this, &TContainerForm::SaveMenuClick);
    connect(add, &QAction::triggered, this, &TContainerForm::AddMenuClick);
    // Closing accepts the dialog. The commands change the list at once, so nothing is left to be
    // taken over here.
    connect(close, &QAction::triggered, this, &QDialog::accept);
    connect(newMenu, &QAction::triggered, this, &TContainerForm::NewMenuClick);
    connect(del, &QAction::triggered, this, &TContainerForm::DelMenuClick);
    connect(restore, &QAction::triggered, this, &TContainerForm::RestoreMenuClick);
    // The check mark follows the default flag, never the click itself.
    connect(m_defMenu, &QAction::triggered, this, &TContainerForm::DefMenuClick);
    connect(delItem, &QAction::triggered, this, &TContainerForm::DelItemMenuClick);
    connect(restoreItem, &QAction::triggered, this, &TContainerForm::RestoreItemMenuClick);

    // The tool bar: five flat buttons with their captions under the pictures.
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("tobMain"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(20, 20));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_toolBar->setFont(small);
    // Each entry pairs a button with the member function its menu counterpart is connected to, so
    // both ways run the same code.
    struct ToolEntry {
        const char* name;
        QString text;
        QStyle::StandardPixmap icon;
        void (TContainerForm::*slot)();
    };
    const ToolEntry tools[] = {
        {"tbnNew", QStringLiteral("Neuer Container"), QStyle::SP_FileDialogNewFolder, &TContainerForm::NewMenuClick},
        {"tbnDel", QStringLiteral("Container löschen"), QStyle::SP_TrashIcon, &TContainerForm::DelMenuClick},
        {"tbnRestore", QStringLiteral("Container wiederh."), QStyle::SP_BrowserReload, &TContainerForm::RestoreMenuClick},
        {"tbnDelItem", QStringLiteral("Objekt löschen"), QStyle::SP_DialogDiscardButton, &TContainerForm::DelItemMenuClick},
        {"tbnRestoreItem", QStringLiteral("Objekt wiederh."), QStyle::SP_ArrowUp, &TContainerForm::RestoreItemMenuClick},
    };
    for (const ToolEntry& t : tools) {
        QAction* action = m_toolBar->addAction(style()->standardIcon(t.icon), t.text);
        connect(action, &QAction::triggered, this, t.slot);
        if (QWidget* button = m_toolBar->widgetForAction(action))
            button->setObjectName(QLatin1String(t.name));
    }

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 2, 4);
    leftLayout->addWidget(new QLabel(QStringLiteral("verfügbare Container"), left));
    m_tree = new QTreeWidget(left);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                            | QAbstractItemView::DoubleClicked);
    leftLayout->addWidget(m_tree, 1);
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(2, 4, 4, 4);
    rightLayout->addWidget(new QLabel(QStringLiteral("verfügbare Objekte"), right));
    m_objects = new QListWidget(right);
    m_objects->setObjectName(QStringLiteral("ListView"));
    m_objects->setViewMode(QListView::IconMode);
    m_objects->setIconSize(QSize(60, 40));
    m_objects->setResizeMode(QListView::Adjust);
    m_objects->setMovement(QListView::Static);
    rightLayout->addWidget(m_objects, 1);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    // Both tree signals also come when the program changes the tree, not just on user input. That
    // is why their handlers test m_filling first.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { TreeViewChange(); });
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { TreeViewEdited(item); });
    connect(m_objects, &QListWidget::itemDoubleClicked, this, [this] { RestoreItemMenuClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(splitter, 1);
}

TContainerForm::~TContainerForm() = default;

// Rebuilds the whole window from the list, and serves again after a file was read. The form keeps
// only the pointer and does not own the list. With a null or empty list, both views stay empty and
// m_shown stays -1.
void TContainerForm::Attach(TContainerList* list)
{
    m_list = list;
    // Without this reset, ShowContainer(0) would return early if container 0 was shown before, and
    // the object view just cleared would stay empty.
    m_shown = -1;
    m_filling = true;
    m_tree->clear();
    m_objects->clear();
    m_defMenu->setChecked(false);
    if (m_list)
        for (int i = 0; i < m_list->Count(); ++i) {
            auto* node = new QTreeWidgetItem(m_tree, QStringList{m_list->GetContainer(i)->Name()});
            // Changing a node's flags makes the tree report itemChanged. With m_filling set,
            // TreeViewEdited does not take that for a rename.
            node->setFlags(node->flags() | Qt::ItemIsEditable);
        }
    m_filling = false;
    if (m_list && !m_list->IsEmpty())
        ShowContainer(0);
}

// Fills the object view for one container and moves the tree's selection to its node. An index
// already shown returns at once, which also ends the round trip when TreeViewChange calls back
// with the same node. An index for which the list gives no container clears the view and sets
// m_shown to -1.
void TContainerForm::ShowContainer(int index)
{
    if (index == m_shown)
        return;
    m_shown = index;
    // setCurrentItem below raises currentItemChanged, and the flag stops TreeViewChange from
    // calling in here again. It is a plain flag and not a counter: this method leaves it false, so
    // callers must not rely on it being set afterwards.
    m_filling = true;
    m_objects->clear();
    TContainer* container = m_list ? m_list->GetContainer(index) : nullptr;
    if (!container) {
        m_shown = -1;
        m_tree->setCurrentItem(nullptr);
        m_tree->clearSelection();
        m_objects->clearSelection();
        m_defMenu->setChecked(false);
    } else {
        m_defMenu->setChecked(container->IsDefault());
        const QPixmap picture = ObjectPicture();
        // Items are added in the container's order, because the delete and restore commands use
        // the row as the object's index.
        for (int i = 0; i < container->Count(); ++i)
            new QListWidgetItem(QIcon(picture), container->GetObject(i)->Caption(), m_objects);
        m_tree->setCurrentItem(m_tree->topLevelItem(index));
        if (m_objects->count() > 0)
            m_objects->setCurrentRow(0);
    }
    m_filling = false;
}

void TContainerForm::TreeViewChange()
{
    if (m_filling)
        return;
    QTreeWidgetItem* item = m_tree->currentItem();
    if (item)
        ShowContainer(m_tree->indexOfTopLevelItem(item));
}

// Writes the node's new text to the container at the same position. Changes made while the code
// fills the tree are ignored.
void TContainerForm::TreeViewEdited(QTreeWidgetItem* item)
{
    if (m_filling || !m_list || !item)
        return;
    // The node edited is the shown container's.
    if (TContainer* container = m_list->GetContainer(m_tree->indexOfTopLevelItem(item)))
        container->SetName(item->text(0));
}

// Gives the row of the current object, or -1. Qt can keep an item current after its selection is
// gone, so both are tested and an object no longer marked is not deleted or restored.
int TContainerForm::SelectedObject() const
{
    QListWidgetItem* item = m_objects->currentItem();
    return item && item->isSelected() ? m_objects->row(item) : -1;
}

// Shared by opening and adding, which differ only in the list method passed in. Cancelling the
// dialog, or an empty name, returns before anything is changed.
void TContainerForm::ReadFile(void (TContainerList::*read)(const QString&))
{
    if (!m_list)
        return;
    platform::FileDialogRequest request;
    request.filter = kFilter;
    const std::optional<QString> name = platform::Ui().OpenFileName(request);
    if (!name || name->isEmpty())
        return;
    try {
        (m_list->*read)(*name);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
    // Runs after a failed read too, so the window shows whatever the list holds by then. The view
    // goes back to container 0.
    Attach(m_list);
}

void TContainerForm::LoadMenuClick()
{
    ReadFile(&TContainerList::LoadFromFile);
}

// An empty list returns before the dialog is opened, so no file is written for it.
void TContainerForm::SaveMenuClick()
{
    if (!m_list || m_list->IsEmpty())
        return;
    platform::FileDialogRequest request;
    request.filter = kFilter;
    std::optional<QString> name = platform::Ui().SaveFileName(request);
    if (!name || name->isEmpty())
        return;
    if (!name->contains(QStringLiteral(".con"), Qt::CaseSensitive))
        name->append(QStringLiteral(".con"));
    try {
        m_list->SaveToFile(*name);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
}

void TContainerForm::AddMenuClick()
{
    ReadFile(&TContainerList::AddFromFile);
}

// Adds a container, shows it and opens its name for editing. When no container was shown before,
// the new one also becomes the default, so the first container made in an empty window is the
// default one.
void TContainerForm::NewMenuClick()
{
    if (!m_list)
        return;
    const bool noneShown = m_shown < 0;
    TContainer* container = m_list->NewContainer(QStringLiteral("Neuer Container"));
    if (noneShown)
        m_list->SetDefaultContainer(container);
    m_list->UpdateGlyph();
    m_filling = true;
    auto* node = new QTreeWidgetItem(m_tree, QStringList{container->Name()});
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    m_filling = false;
    const int index = m_list->IndexOf(container);
    ShowContainer(index);
    m_tree->setCurrentItem(node);
    // Opens the editor in the tree; the name typed there reaches the container through
    // TreeViewEdited. m_filling must be false by now, or the new name would be dropped.
    m_tree->editItem(node, 0);
}

// Removes the shown container and then shows the last one left. With three containers, deleting
// index 0 leaves two, and index 1 is shown. After the last deletion the index is -1, and
// ShowContainer clears the window.
void TContainerForm::DelMenuClick()
{
    if (!m_list || m_shown < 0)
        return;
    const int index = m_shown;
    // The container stays alive in taken until its node and its objects' items are gone from the
    // views.
    std::unique_ptr<TContainer> taken = m_list->TakeContainer(index);
    m_list->UpdateGlyph();
    // Taking out the current node makes the tree choose another one. Unguarded, TreeViewChange
    // would then show a container in the middle of the deletion.
    m_filling = true;
    delete m_tree->takeTopLevelItem(index);
    m_objects->clear();
    m_filling = false;
    taken.reset();
    // With two containers and index 0 deleted, the next index to show is 0 again. Had m_shown
    // stayed 0, ShowContainer would return early and leave the object view empty.
    m_shown = -2; // nothing shown, and not -1, so the next call always shows
    ShowContainer(m_list->Count() - 1);
}

void TContainerForm::RestoreMenuClick()
{
    if (!m_list || m_shown < 0)
        return;
    try {
        m_list->GetContainer(m_shown)->RestoreAll();
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
}

// Makes the shown container the default. Choosing it again does not take the default away, as
// there is no branch that clears it.
void TContainerForm::DefMenuClick()
{
    TContainer* container = m_list ? m_list->GetContainer(m_shown) : nullptr;
    if (container)
        m_list->SetDefaultContainer(container);
    // Qt has already toggled the checkable action when this runs. Setting the mark from the
    // container's state undoes a toggle that does not match.
    m_defMenu->setChecked(container && container->IsDefault());
}

void TContainerForm::DelItemMenuClick()
{
    TContainer* container = m_list ? m_list->GetContainer(m_shown) : nullptr;
    const int row = SelectedObject();
    if (!container || row < 0 || row >= container->Count())
        return;
    // The object leaves the container and the view under the same row, which keeps the later rows
    // matched to their objects.
    container->RemoveObject(row);
    m_filling = true;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_objects->takeItem(row);
    m_filling = false;
    // The selection returns to the first object. After deleting the second of three, the first is
    // selected, and the next delete would take that one.
    if (m_objects->count() > 0)
        m_objects->setCurrentRow(0);
}

// Restores the selected object only; a double click in the object view comes here as well. A
// failure is shown as a message and the window stays open.
void TContainerForm::RestoreItemMenuClick()
{
    TContainer* container = m_list ? m_list->GetContainer(m_shown) : nullptr;
    const int row = SelectedObject();
    if (!container || row < 0)
        return;
    if (TContainerObject* object = container->GetObject(row)) {
        try {
            object->Restore();
        } catch (const platform::Exception& e) {
            platform::ShowError(e.Message());
        }
    }
}

void ShowContainers(TContainerList& list, QWidget* parent)
{
    // The form lives on the stack and is destroyed when exec has returned. Its destructor takes it
    // off the parent's child list, so the parent does not delete it a second time.
    TContainerForm form(parent);
    form.Attach(&list);
    form.exec();
}

} // namespace shell
