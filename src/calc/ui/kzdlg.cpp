/*
 * Puts up three dialogs for key figures: one for the whole list with its groups, one for a single
 * key figure and its formula, and a picker that puts together a reference text for that formula.
 * The list dialog changes the key figure list at once on each click and then refills its views
 * from the list, so a view row is also a list position. The single dialog keeps the input in its
 * widgets until OK, checks the formula and hands all values over in one call. The picker changes
 * nothing and returns a text that goes into the formula. Whether changes are allowed is asked of
 * the model's watcher, both when buttons are enabled and again in the handlers that change data.
 * RegisterKZDialogs ties the first two dialogs to the UI services.
 */
#include "calc/ui/kzdlg.h"

#include "calc/run/keyfigures.h"
#include "model/tree.h"
#include "model/ui/formulapanel.h"
#include "model/ui/treemodel.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "platform/ui/named.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace calc {

using platform::ui::Named;

namespace {

QPushButton* Button(const QString& text, const char* name, QWidget* parent)
{
    auto* button = Named(new QPushButton(text, parent), name);
    // Push buttons in a dialog are auto-default in Qt, so the Enter key would press whichever has
    // the focus. Switched off here, Enter stays with the dialog's real default button.
    button->setAutoDefault(false);
    return button;
}

QToolButton* Arrow(Qt::ArrowType arrow, const char* name, QWidget* parent)
{
    auto* button = Named(new QToolButton(parent), name);
    button->setArrowType(arrow);
    return button;
}

// A catalogue entry's position in the item.
constexpr int kEntryRole = Qt::UserRole;

} // namespace

// ------------------------------------------------------------ TfrmKZList

TfrmKZList::TfrmKZList(TKZList& keyFigures, QWidget* parent)
    : TUserWin(parent, QStringLiteral("TfrmKZList")), m_list(keyFigures), m_groups(keyFigures.Groups())
{
    // m_groups is fetched once from the list and may be null; the group handlers and the fill loop
    // test it for that reason.
    setObjectName(QStringLiteral("frmKZList"));
    setWindowTitle(QStringLiteral("Kennzahlen"));

    m_titleEdit = Named(new QLineEdit(this), "edtTitle");
    auto* titleLabel = new QLabel(QStringLiteral("Titel der Kennzahlentabelle : "), this);
    titleLabel->setBuddy(m_titleEdit);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(m_titleEdit, 1);

    m_pages = Named(new QTabWidget(this), "PageControl");
    m_pages->addTab(BuildKZPage(), QStringLiteral("Kennzahlen"));
    m_pages->addTab(BuildGroupePage(), QStringLiteral("Kennzahlengruppen"));

    m_load = Button(QStringLiteral("Kennzahlen laden..."), "btnLoad", this);
    m_save = Button(QStringLiteral("Kennzahlen sichern..."), "btnSave", this);
    auto* close = Named(new QPushButton(QStringLiteral("Schließen"), this), "btnOK");
    close->setDefault(true);
    auto* help = Button(QStringLiteral("&Hilfe"), "btnHelp", this);
    connect(m_load, &QPushButton::clicked, this, &TfrmKZList::LoadClick);
    connect(m_save, &QPushButton::clicked, this, &TfrmKZList::SaveClick);
    // Closing only ends the dialog. The changes made on the pages are already in the list, so
    // leaving with Escape does not take them back either.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_load);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(titleRow);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    setMinimumSize(560, 380);

    // The fills come after both pages and m_load exist, because each ends in UpdateButtons, which
    // touches the buttons of both pages and m_load. The same holds for the selection signals
    // connected in the page builders: they stay quiet while the views are empty.
    FillKZ(0);
    FillGroupes(0);
    FinishSetup();
    m_titleEdit->setFocus();
}

TfrmKZList::~TfrmKZList() = default;

// Creates the page without a parent; addTab in the constructor gives it to the tab widget, which
// then owns it.
QWidget* TfrmKZList::BuildKZPage()
{
    auto* page = Named(new QWidget, "tshKZ");
    m_kzView = Named(new QTreeWidget(page), "lvwKZ");
    m_kzView->setRootIsDecorated(false);
    m_kzView->setHeaderLabels({QStringLiteral("Bezeichnung"), QStringLiteral("Abkürzung"), QStringLiteral("Einheit")});
    m_kzView->setColumnWidth(0, 200);
    m_kzView->setColumnWidth(1, 100);
    m_kzView->setColumnWidth(2, 100);
    m_kzView->setMinimumWidth(404);
    connect(m_kzView, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    // A double click works without write access too, like the define button: the key figure can
    // then be looked at with its fields disabled.
    connect(m_kzView, &QTreeWidget::itemDoubleClicked, this, [this] { DefineKZClick(); });

    m_newKZ = Button(QStringLiteral("Neue Kennzahl"), "btnNewKZ", page);
    m_deleteKZ = Button(QStringLiteral("Kennzahl löschen"), "btnDeleteKZ", page);
    m_defineKZ = Button(QStringLiteral("Kennzahl definieren..."), "btnDefineKZ", page);
    m_kzUp = Arrow(Qt::UpArrow, "btnKZUp", page);
    m_kzDown = Arrow(Qt::DownArrow, "btnKZDown", page);
    m_calc = Named(new QToolButton(page), "btnCalc");
    m_calc->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_calc->setToolTip(QStringLiteral("Kennzahlen berechnen"));
    connect(m_newKZ, &QPushButton::clicked, this, &TfrmKZList::NewKZClick);
    connect(m_deleteKZ, &QPushButton::clicked, this, &TfrmKZList::DeleteKZClick);
    connect(m_defineKZ, &QPushButton::clicked, this, &TfrmKZList::DefineKZClick);
    // The tool buttons share one handler and differ in the step: -1 towards the top, 1 towards the
    // end of the list.
    connect(m_kzUp, &QToolButton::clicked, this, [this] { MoveKZ(-1); });
    connect(m_kzDown, &QToolButton::clicked, this, [this] { MoveKZ(1); });
    connect(m_calc, &QToolButton::clicked, this, &TfrmKZList::CalcClick);

    auto* side = new QVBoxLayout;
    side->addWidget(m_newKZ);
    side->addWidget(m_deleteKZ);
    side->addWidget(m_defineKZ);
    auto* arrows = new QHBoxLayout;
    arrows->addWidget(m_kzUp);
    arrows->addWidget(m_kzDown);
    arrows->addStretch(1);
    side->addLayout(arrows);
    side->addStretch(1);
    side->addWidget(m_calc);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(m_kzView, 1);
    layout->addLayout(side);
    return page;
}

QWidget* TfrmKZList::BuildGroupePage()
{
    auto* page = Named(new QWidget, "tshGroupes");
    m_groupeBox = Named(new QListWidget(page), "lbxGroupes");
    connect(m_groupeBox, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(m_groupeBox, &QListWidget::itemDoubleClicked, this, [this] { RenameGroupeClick(); });
    m_newGroupe = Button(QStringLiteral("Neue Gruppe..."), "btnNewGroupe", page);
    m_deleteGroupe = Button(QStringLiteral("Gruppe löschen"), "btnDeleteGroupe", page);
    m_renameGroupe = Button(QStringLiteral("Gruppe umbenennen..."), "btnRenameGroupe", page);
    m_groupeUp = Arrow(Qt::UpArrow, "btnGroupeUp", page);
    m_groupeDown = Arrow(Qt::DownArrow, "btnGroupeDown", page);
    connect(m_newGroupe, &QPushButton::clicked, this, &TfrmKZList::NewGroupeClick);
    connect(m_deleteGroupe, &QPushButton::clicked, this, &TfrmKZList::DeleteGroupeClick);
    connect(m_renameGroupe, &QPushButton::clicked, this, &TfrmKZList::RenameGroupeClick);
    connect(m_groupeUp, &QToolButton::clicked, this, [this] { MoveGroupe(-1); });
    connect(m_groupeDown, &QToolButton::clicked, this, [this] { MoveGroupe(1); });
    auto* side = new QVBoxLayout;
    side->addWidget(m_newGroupe);
    side->addWidget(m_deleteGroupe);
    side->addWidget(m_renameGroupe);
    auto* arrows = new QHBoxLayout;
    arrows->addWidget(m_groupeUp);
    arrows->addWidget(m_groupeDown);
    arrows->addStretch(1);
    side->addLayout(arrows);
    side->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(m_groupeBox, 1);
    layout->addLayout(side);
    // Without a group list the page stays visible but takes no input.
    page->setEnabled(m_groups != nullptr);
    return page;
}

QString TfrmKZList::Title() const
{
    return m_titleEdit->text();
}

// Gives the list position of the current row, or -1 without one. Callers may pass the -1 on to
// GetItem, since they test the answer for null before they use it.
int TfrmKZList::CurrentKZ() const
{
    QTreeWidgetItem* item = m_kzView->currentItem();
    return item ? m_kzView->indexOfTopLevelItem(item) : -1;
}

int TfrmKZList::CurrentGroupe() const
{
    return m_groupeBox->currentRow();
}

// Rebuilds all rows in list order, which keeps row index and list position equal; the moves and
// the deletion depend on that. A select outside the rows, such as 0 on an empty list, leaves no
// row current.
void TfrmKZList::FillKZ(int select)
{
    m_kzView->clear();
    for (int i = 0; i < m_list.Count(); ++i) {
        const TKZ* kz = m_list.GetItem(i);
        // The item adds itself to the view given as its parent, and the view owns it.
        new QTreeWidgetItem(m_kzView, {kz->GetName(), kz->GetShortName(), kz->GetUnit()});
    }
    if (QTreeWidgetItem* item = m_kzView->topLevelItem(select))
        m_kzView->setCurrentItem(item);
    // Called directly because the selection signal does not come when no row was made current, as
    // after deleting the last key figure.
    UpdateButtons();
}

// Same scheme as FillKZ, also usable without a group list: the loop condition then ends at once
// and the box stays empty.
void TfrmKZList::FillGroupes(int select)
{
    m_groupeBox->clear();
    for (int i = 0; m_groups && i < m_groups->Count(); ++i)
        m_groupeBox->addItem(m_groups->GetItem(i)->GetName());
    if (select >= 0 && select < m_groupeBox->count())
        m_groupeBox->setCurrentRow(select);
    UpdateButtons();
}

// Sets the buttons from the write permission and the two selections. Runs after each fill and on
// each change of the current row, so it must cope with no selection and with no group list.
void TfrmKZList::UpdateButtons()
{
    const bool writable = m_list.Model().Watcher().IsWriteAllowed();
    const int kz = CurrentKZ();
    const TKZ* selected = m_list.GetItem(kz);
    m_newKZ->setEnabled(writable);
    // A key figure that is still in use, with a use count above 0, cannot be deleted.
    m_deleteKZ->setEnabled(writable && selected && selected->GetUseCount() == 0);
    m_defineKZ->setEnabled(selected != nullptr);
    m_kzUp->setEnabled(writable && kz > 0);
    // The ends of the list limit the moves. With three rows, row 0 can only go down (0 > 0 fails),
    // row 1 both ways, and row 2 only up (2 < 2 fails).
    m_kzDown->setEnabled(writable && selected && kz < m_list.Count() - 1);
    m_load->setEnabled(writable);

    const int g = CurrentGroupe();
    const TKZGroupe* groupe = m_groups ? m_groups->GetItem(g) : nullptr;
    m_newGroupe->setEnabled(writable && m_groups);
    // A group can be deleted only when it has no members left, the counterpart of the use count
    // above.
    m_deleteGroupe->setEnabled(writable && groupe && groupe->GetMemberCount() == 0);
    m_renameGroupe->setEnabled(writable && groupe);
    m_groupeUp->setEnabled(writable && groupe && g > 0);
    // Reading m_groups without a test is possible here because groupe is non-null only when
    // m_groups is.
    m_groupeDown->setEnabled(writable && groupe && g < m_groups->Count() - 1);
}

void TfrmKZList::NewKZClick()
{
    // The permission is tested first, so no key figure is created on a protected project.
    if (!m_list.Model().Watcher().IsWriteAllowed() || !m_list.NewKeyFigure())
        return;
    // Selects the last row, where the new key figure is expected.
    FillKZ(m_list.Count() - 1);
}

void TfrmKZList::DeleteKZClick()
{
    const TKZ* kz = m_list.GetItem(CurrentKZ());
    // Repeats the conditions of the button, so the deletion does not depend on the button state
    // being current.
    if (!m_list.Model().Watcher().IsWriteAllowed() || !kz || kz->GetUseCount() != 0)
        return;
    m_list.Delete(CurrentKZ());
    FillKZ(0);
}

// Runs the editor of the selected key figure and refills both views whatever the outcome,
// including after an error.
void TfrmKZList::DefineKZClick()
{
    const int position = CurrentKZ();
    TKZ* kz = m_list.GetItem(position);
    if (!kz)
        return;
    try {
        kz->Edit();
    } catch (const platform::Exception& error) {
        platform::ShowError(error.Message());
    }
    // Other rows' use counts may have moved with the formula.
    FillKZ(position);
    // The editor can also change the key figure's group and with it the member counts that decide
    // about deletion. CurrentGroupe is evaluated before FillGroupes clears the box, so the
    // selection survives.
    FillGroupes(CurrentGroupe());
}

// Swaps the selected key figure with its neighbour and lets the selection follow it.
void TfrmKZList::MoveKZ(int delta)
{
    const int position = CurrentKZ();
    const int other = position + delta;
    // Both positions need a test. On row 0 with delta -1 the neighbour is -1; with no selection
    // and delta 1 the neighbour would be row 0, a real one, and only the test of position -1 stops
    // the swap.
    if (!m_list.GetItem(position) || !m_list.GetItem(other))
        return;
    // The swap goes through the watcher's Change as a change of data only. When Change answers
    // false the view keeps its rows and selection.
    if (m_list.Model().Watcher().Change([&] { m_list.Exchange(position, other); }, shell::ChangeKind::DataOnly))
        FillKZ(other);
}

void TfrmKZList::CalcClick()
{
    // Set before accept, because EditKZList asks for this choice once exec has returned; the
    // calculation itself starts there, after the dialog has closed.
    m_calculate = true;
    accept();
}

void TfrmKZList::NewGroupeClick()
{
    if (!m_groups || !m_list.Model().Watcher().IsWriteAllowed() || !m_groups->NewGroup())
        return;
    FillGroupes(m_groups->Count() - 1);
}

void TfrmKZList::DeleteGroupeClick()
{
    const int position = CurrentGroupe();
    if (!m_groups || !m_list.Model().Watcher().IsWriteAllowed())
        return;
    // Refills only when Delete reports success; otherwise the rows and the selection stay as they
    // are.
    if (m_groups->Delete(position))
        FillGroupes(0);
}

void TfrmKZList::RenameGroupeClick()
{
    const int position = CurrentGroupe();
    TKZGroupe* groupe = m_groups ? m_groups->GetItem(position) : nullptr;
    if (!groupe || !m_list.Model().Watcher().IsWriteAllowed())
        return;
    // The group keeps its position when renamed, so the same row is selected again.
    if (groupe->Rename())
        FillGroupes(position);
}

// Works like MoveKZ, with the additional test for a missing group list.
void TfrmKZList::MoveGroupe(int delta)
{
    const int position = CurrentGroupe();
    const int other = position + delta;
    if (!m_groups || !m_groups->GetItem(position) || !m_groups->GetItem(other))
        return;
    if (m_list.Model().Watcher().Change([&] { m_groups->Exchange(position, other); }, shell::ChangeKind::DataOnly))
        FillGroupes(other);
}

void TfrmKZList::LoadClick()
{
    if (!m_list.Model().Watcher().IsWriteAllowed())
        return;
    const std::optional<QString> name = platform::Ui().OpenFileName(
        {QStringLiteral("Kennzahlen laden"), QString(), QStringLiteral("Kennzahlen (*.knz)"), QStringLiteral("knz")});
    // No name, or an empty one, means that nothing was chosen, and the list stays untouched.
    if (!name || name->isEmpty())
        return;
    try {
        // The load runs inside Change like the moves do. An exception from it ends in the message
        // below instead of leaving the click handler.
        m_list.Model().Watcher().Change([&] { m_list.LoadFromFile(*name); }, shell::ChangeKind::DataOnly);
    } catch (const platform::Exception& error) {
        platform::ShowError(error.Message());
    }
    // Refilled after a failed load as well, so the views show what the list holds at that moment.
    FillKZ(0);
    FillGroupes(0);
}

// Needs no write permission, since it only writes the list to a file; UpdateButtons therefore
// leaves the save button alone.
void TfrmKZList::SaveClick()
{
    const std::optional<QString> name = platform::Ui().SaveFileName(
        {QStringLiteral("Kennzahlen sichern"), QString(), QStringLiteral("Kennzahlen (*.knz)"), QStringLiteral("knz")});
    if (!name || name->isEmpty())
        return;
    try {
        m_list.SaveToFile(*name);
    } catch (const platform::Exception& error) {
        platform::ShowError(error.Message());
    }
}

// ------------------------------------------------------------ TfrmKZ

TfrmKZ::TfrmKZ(TKZ& keyFigure, QWidget* parent)
    : TUserWin(parent, QStringLiteral("TfrmKZ")), m_kz(keyFigure), m_list(*keyFigure.GetOwner()),
      m_catalogue(BuildKZCatalogue(m_list, &keyFigure, ReadKZList()))
{
    // The key figure must have an owner, because the initialisers dereference GetOwner; the
    // registered editor tests this before it creates the dialog. The catalogue is built once here,
    // and the tree and the parser callbacks both work on it.
    setObjectName(QStringLiteral("frmKZ"));
    setWindowTitle(QStringLiteral("Kennzahl"));

    m_nameEdit = Named(new QLineEdit(keyFigure.GetName(), this), "edtName");
    m_shortNameEdit = Named(new QLineEdit(keyFigure.GetShortName(), this), "edtShortName");
    m_unitEdit = Named(new QLineEdit(keyFigure.GetUnit(), this), "edtUnitName");
    m_groupeBox = Named(new QComboBox(this), "cboGroupe");
    if (const TKZGroupeList* groups = m_list.Groups()) {
        // Each entry carries the group's id as its data, and its row equals the position in the
        // group list. With groups of ids 7 and 3, a key figure in group 3 selects row 1, and
        // OkClick reads the 3 back from the data.
        for (int i = 0; i < groups->Count(); ++i)
            m_groupeBox->addItem(groups->GetItem(i)->GetName(), groups->GetItem(i)->GetId());
        m_groupeBox->setCurrentIndex(groups->IndexOfId(keyFigure.GetGroup()));
    } else {
        m_groupeBox->setCurrentIndex(-1);
    }
    auto* fields = new QGridLayout;
    const auto row = [&](int at, const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        fields->addWidget(label, at, 0);
        fields->addWidget(field, at, 1);
    };
    row(0, QStringLiteral("Bezeichnung : "), m_nameEdit);
    row(1, QStringLiteral("Abkürzung : "), m_shortNameEdit);
    row(2, QStringLiteral("Einheit : "), m_unitEdit);
    row(3, QStringLiteral("Kennzahlengruppe :"), m_groupeBox);

    auto* definition = Named(new QGroupBox(QStringLiteral(" Definition der Kennzahl "), this), "gbxDefinition");
    m_parser = Named(new model::TParser(definition), "KZ_Parser");
    // The parser asks the catalogue to turn names into handles and handles into names. Both
    // callbacks are set before SetFormula below passes in the stored formula.
    m_parser->OnNameToId = [this](const QString& name) { return m_catalogue.NameToId(name, m_list); };
    m_parser->OnIdToName = [this](std::int32_t handle) { return m_catalogue.IdToName(handle, m_list); };
    auto* definitionLayout = new QVBoxLayout(definition);
    definitionLayout->addWidget(m_parser);

    auto* available = Named(new QGroupBox(QStringLiteral(" verfügbare Grunddaten "), this), "gbxParam");
    m_tree = Named(new QTreeWidget(available), "tvwParam");
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumWidth(280);
    m_take = Button(QStringLiteral("<<  übernehmen"), "btnTake", available);
    m_kt = Button(QStringLiteral("KT..."), "btnKT", available);
    m_kst = Button(QStringLiteral("KST..."), "btnKST", available);
    connect(m_take, &QPushButton::clicked, this, &TfrmKZ::TakeClick);
    connect(m_kt, &QPushButton::clicked, this, [this] { MoreClick(false); });
    connect(m_kst, &QPushButton::clicked, this, [this] { MoreClick(true); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateTake(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { TakeClick(); });
    auto* availableLayout = new QVBoxLayout(available);
    availableLayout->addWidget(m_tree, 1);
    availableLayout->addWidget(m_take);
    auto* more = new QHBoxLayout;
    more->addWidget(m_kt);
    more->addWidget(m_kst);
    availableLayout->addLayout(more);

    auto* body = new QHBoxLayout;
    body->addWidget(definition, 1);
    body->addWidget(available);

    const TButtonRow buttons = MakeButtonRow();
    m_ok = buttons.ok;
    // OK leads to OkClick, which accepts only after the formula and the values have been taken; a
    // wrong input keeps the dialog open.
    connect(m_ok, &QPushButton::clicked, this, &TfrmKZ::OkClick);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(body, 1);
    layout->addLayout(buttons.layout);
    setMinimumSize(640, 440);

    FillTree();
    m_parser->SetFormula(keyFigure.GetFormula());
    // On a protected project the fields, the parser and the picker buttons are disabled. The tree
    // stays usable for browsing, while UpdateTake keeps its take button off.
    const bool writable = m_list.Model().Watcher().IsWriteAllowed();
    for (QWidget* w : {static_cast<QWidget*>(m_nameEdit), static_cast<QWidget*>(m_shortNameEdit),
                       static_cast<QWidget*>(m_unitEdit), static_cast<QWidget*>(m_groupeBox),
                       static_cast<QWidget*>(m_parser), static_cast<QWidget*>(m_kt), static_cast<QWidget*>(m_kst)})
        w->setEnabled(writable);
    m_ok->setEnabled(writable);
    UpdateTake();
    FinishSetup();
    m_nameEdit->setFocus();
}

TfrmKZ::~TfrmKZ() = default;

// Builds the tree of what a formula can refer to. Leaves carry their position in the catalogue's
// references; headings carry no data, and that is how the take functions tell the two apart.
void TfrmKZ::FillTree()
{
    const auto top = [this](const QString& text) { return new QTreeWidgetItem(m_tree, {text}); };
    const auto leaves = [this](QTreeWidgetItem* parent, const std::vector<int>& positions) {
        for (int position : positions) {
            const structure::TReferenceEntry& entry = m_catalogue.references[std::size_t(position)];
            auto* item = new QTreeWidgetItem(parent, {entry.prefix + entry.text});
            // Stores the position instead of the text, so TakeClick can get back to the entry
            // itself.
            item->setData(0, kEntryRole, position);
        }
    };
    leaves(top(QStringLiteral("Kennzahlen")), m_catalogue.keyFigures);
    leaves(top(QStringLiteral("Globale Parameter")), m_catalogue.globals);
    leaves(top(QStringLiteral("Kostenträgerparameter")), m_catalogue.costUnitParams);
    leaves(top(QStringLiteral("Kostenstellenparameter")), m_catalogue.costCentreParams);
    QTreeWidgetItem* accounts = top(QStringLiteral("Kostenarten"));
    leaves(new QTreeWidgetItem(accounts, {QStringLiteral("Direkte Kosten")}), m_catalogue.directAccounts);
    leaves(new QTreeWidgetItem(accounts, {QStringLiteral("Strukturkosten")}), m_catalogue.structureAccounts);
    QTreeWidgetItem* tables = top(QStringLiteral("Daten aus Tivaro-Tabellen"));
    // Entries of a first category without a name hang directly below the tables heading; the other
    // categories get a node of their own. With a nameless category followed by "Plan", the first
    // one's entries sit beside the node "Plan".
    for (const TKZCatalogue::TCategory& category : m_catalogue.tables)
        leaves(category.name.isEmpty() && &category == &m_catalogue.tables.front() ? tables
                                                                                   : new QTreeWidgetItem(tables, {category.name}),
               category.entries);
}

// Allows taking over only for leaves: data for kEntryRole is valid on them and invalid on
// headings.
void TfrmKZ::UpdateTake()
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    m_take->setEnabled(m_list.Model().Watcher().IsWriteAllowed() && item && item->data(0, kEntryRole).isValid());
}

void TfrmKZ::TakeClick()
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    // Tested again because a double click arrives here without passing the button, and also on a
    // heading.
    if (!m_list.Model().Watcher().IsWriteAllowed() || !item || !item->data(0, kEntryRole).isValid())
        return;
    const structure::TReferenceEntry& entry = m_catalogue.references[std::size_t(item->data(0, kEntryRole).toInt())];
    // Inserts the same text that the leaf shows, prefix included.
    m_parser->InsertReference(entry.prefix + entry.text);
    m_parser->setFocus();
}

void TfrmKZ::MoreClick(bool costCentres)
{
    if (!m_list.Model().Watcher().IsWriteAllowed())
        return;
    // The picker is modal and local, so its Result is read while its trees still exist. An empty
    // result counts as no choice, even after an accept.
    TfrmMoreKZ picker(m_list, costCentres, this);
    if (picker.exec() != QDialog::Accepted || picker.Result().isEmpty())
        return;
    m_parser->InsertReference(picker.Result());
    m_parser->setFocus();
}

// Checks the formula, then applies all fields together. Until Apply is called the key figure is
// unchanged, so leaving the dialog earlier needs no undo.
void TfrmKZ::OkClick()
{
    QString formula;
    // An empty formula is allowed: it skips the check, and formula stays empty.
    if (m_parser->GetTextLength() > 0) {
        bool valid = false;
        try {
            // CheckFormula fills the same string in both cases: with the formula to store when it
            // is valid, otherwise with the text for the status line.
            valid = m_parser->CheckFormula(formula);
        } catch (const platform::Exception& error) {
            // valid is still false after an exception, so its message takes the same way to the
            // status line.
            formula = error.Message();
        }
        if (!valid) {
            m_parser->SetStatusText(formula);
            m_parser->setFocus();
            return;
        }
    }
    // Starts from the present values, so whatever this dialog has no field for is passed back
    // unchanged.
    TKZ::TValue value = m_kz.Values();
    value.name = m_nameEdit->text();
    value.shortName = m_shortNameEdit->text();
    value.unit = m_unitEdit->text();
    // -1 stands for no group, when nothing is selected in the box; otherwise the id stored with
    // the entry is used, not its row.
    value.groupId = m_groupeBox->currentIndex() < 0 ? -1 : m_groupeBox->currentData().toInt();
    value.formula = formula;
    const auto result = m_kz.Apply(value);
    // A message means that a value was refused: the focus goes to the name, or for another field
    // to the group box, and the dialog stays open for a correction.
    if (!result.message.isEmpty()) {
        platform::ShowError(result.message);
        (result.field == TKZ::TField::Name ? static_cast<QWidget*>(m_nameEdit) : m_groupeBox)->setFocus();
        return;
    }
    if (result.Ok())
        accept();
    else
        reject(); // refused on a protected project
}

// ------------------------------------------------------------ TfrmMoreKZ

namespace {

// The nodes of a structure tree, a leaf with the leaf image; it follows the
// tree's edits.
class TNodeItems : public model::TTreeItemModel {
public:
    // The tree is handed to the base class twice, as the nodes to show and as the structure they
    // belong to; the model's parent decides how long it lives.
    TNodeItems(structure::TStrukt& tree, const QIcon& leafIcon, QObject* parent)
        : TTreeItemModel(tree.Tree(), &tree, parent), m_leafIcon(leafIcon)
    {
    }

protected:
    QVariant NodeData(const model::TNode& node, int role) const override
    {
        // Asks the node each time, so a leaf that gains children loses the leaf image at the next
        // query. Other roles go to the base class.
        if (role == Qt::DecorationRole)
            return node.HasChildren() ? QVariant() : QVariant::fromValue(m_leafIcon);
        return TTreeItemModel::NodeData(node, role);
    }
    Qt::ItemFlags NodeFlags(const model::TNode&) const override
    {
        // No editable or drag flag is given, so nodes can be selected in the picker but not
        // renamed or moved there.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    QIcon m_leafIcon;
};

} // namespace

// Shows the nodes of one structure beside the values available for them. costCentres chooses the
// structure, the values, the labels and later the prefix of the result, so these must agree.
TfrmMoreKZ::TfrmMoreKZ(TKZList& keyFigures, bool costCentres, QWidget* parent)
    : TUserWin(parent, QStringLiteral("TfrmMoreKZ")), m_costCentres(costCentres)
{
    setObjectName(QStringLiteral("frmMoreKZ"));
    setWindowTitle(QStringLiteral("Werte der ") +
                   (costCentres ? QStringLiteral("Kostenstellen") : QStringLiteral("Kostenträger")));

    m_nodeTree = Named(new QTreeView(this), "tvwKT");
    m_nodeTree->setHeaderHidden(true);
    // A view does not own its model, so the model gets the view as parent and is deleted with it.
    m_nodeTree->setModel(new TNodeItems(
        keyFigures.Model().Strukt(costCentres ? structure::StructureKind::KST : structure::StructureKind::KT),
        style()->standardIcon(QStyle::SP_FileIcon), m_nodeTree));
    m_valueTree = Named(new QTreeWidget(this), "tvwKA");
    m_valueTree->setHeaderHidden(true);
    const TKZPickerItems items = KZPickerItems(keyFigures, costCentres);
    auto* parameters = new QTreeWidgetItem(m_valueTree, {QStringLiteral("Parameter")});
    for (const QString& text : items.parameters)
        new QTreeWidgetItem(parameters, {text});
    auto* accounts = new QTreeWidgetItem(m_valueTree, {QStringLiteral("Kostenarten")});
    for (const QString& text : items.accounts)
        new QTreeWidgetItem(accounts, {text});
    m_nodeTree->expandAll();
    // Gives Result a node from the start. In an empty structure this index is invalid and Result
    // stays empty.
    m_nodeTree->setCurrentIndex(m_nodeTree->model()->index(0, 0));
    m_nodeTree->setMinimumSize(220, 260);
    m_valueTree->expandAll();
    // The current item is the heading at first, so the user has to pick a value before the take
    // button is enabled.
    m_valueTree->setCurrentItem(m_valueTree->topLevelItem(0));
    m_valueTree->setMinimumSize(220, 260);
    // Connected after the first selection, because UpdateTake uses m_take, which is created only
    // further down. The call near the end of the constructor sets the first state instead.
    connect(m_valueTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateTake(); });

    auto* nodeLabel = new QLabel(costCentres ? QStringLiteral("Kostenstellen :") : QStringLiteral("Kostenträger :"), this);
    nodeLabel->setBuddy(m_nodeTree);
    auto* valueLabel = new QLabel(QStringLiteral("Parameter und Kostenarten :"), this);
    valueLabel->setBuddy(m_valueTree);
    auto* trees = new QGridLayout;
    trees->addWidget(nodeLabel, 0, 0);
    trees->addWidget(valueLabel, 0, 1);
    trees->addWidget(m_nodeTree, 1, 0);
    trees->addWidget(m_valueTree, 1, 1);

    const TButtonRow buttons = MakeButtonRow(QStringLiteral("Übernehmen"));
    m_take = buttons.ok;
    connect(m_take, &QPushButton::clicked, this, [this] {
        // The button state follows the value tree alone; this test also covers a missing node.
        if (!Result().isEmpty())
            accept();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(trees, 1);
    layout->addLayout(buttons.layout);
    UpdateTake();
    FinishSetup();
}

TfrmMoreKZ::~TfrmMoreKZ() = default;

void TfrmMoreKZ::UpdateTake()
{
    const QTreeWidgetItem* item = m_valueTree->currentItem();
    // A value has a parent and no children. The parent test is needed for a heading without
    // entries, which has no children either.
    m_take->setEnabled(item && item->parent() && item->childCount() == 0);
}

// Puts the chosen node and value together as reference text, or answers an empty string when
// either is missing or the value is a heading. With costCentres, node "Lager" and value "Miete"
// give "KST : Lager, Miete".
QString TfrmMoreKZ::Result() const
{
    const QModelIndex node = m_nodeTree->currentIndex();
    const QTreeWidgetItem* value = m_valueTree->currentItem();
    if (!node.isValid() || !value || !value->parent() || value->childCount() > 0)
        return QString();
    return (m_costCentres ? QStringLiteral("KST : ") : QStringLiteral("KT : ")) + node.data().toString() +
           QStringLiteral(", ") + value->text(0);
}

// ------------------------------------------------------------ wiring

bool EditKZList(TKZList& keyFigures, QWidget* parent)
{
    TfrmKZList dialog(keyFigures, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Runs after the dialog has closed but while the object still exists, so the title can be read
    // from its edit field. The positions are renewed before the table is shown.
    if (dialog.CalculateChosen()) {
        keyFigures.RenewPositions();
        keyFigures.ShowTable(dialog.Title());
    }
    return true;
}

void RegisterKZDialogs(platform::UiServices& ui)
{
    // The parent window is determined at each call, not at registration, so the dialog appears
    // over the window active at that time.
    ui.RegisterEditor(TKZList::kEditorKind,
                      [](TKZList& keyFigures) { return EditKZList(keyFigures, QApplication::activeWindow()); });
    ui.RegisterEditor(TKZ::kEditorKind, [](TKZ& keyFigure) {
        // TfrmKZ works on the owning list and cannot be built without one; such a key figure
        // counts as not edited.
        if (!keyFigure.GetOwner())
            return false;
        TfrmKZ dialog(keyFigure, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace calc
