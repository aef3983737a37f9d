/*
 * Lets the user edit the assets of one cost centre at a time, grouped in a tree, with the selected
 * asset's data on tab pages beside it. The edit works on the register value m_value: a change of
 * selection carries the controls into it through StoreCurrentAsset, and OK hands it as a whole to
 * TAbus::Apply. The selection is held as three ids (cost centre, group, asset) that Entry, Group
 * and Asset look up afresh. Two flags keep programmatic changes apart from the user's: m_filling
 * for grid cells and m_building for the tree. Store the current asset before rebuilding the tree,
 * because BuildTree drops the selection without saving the controls. The end of the file opens the
 * dialog for other code, either to edit or to pick an asset.
 */
#include "finance/ui/abudlg.h"

#include "finance/abuadapter.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/foerder.h"
#include "finance/kredit.h"
#include "finance/ui/abugroupdlg.h"
#include "finance/ui/abutree.h"
#include "finance/ui/umlagepage.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/tree.h"
#include "model/ui/fieldhint.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/files.h"
#include "platform/numberformat.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/kstinhalt.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "structure/ui/struktmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace finance {

namespace {

// The cost-centre tree with the row "Zwischenablage" ahead of it; both
// answer their id in kIdRole.
class TCostCentrePick : public structure::TStruktModel {
public:
    TCostCentrePick(structure::TStrukt& kst, QObject* parent) : TStruktModel(kst, Captions, parent)
    {
        InsertExtraRows(nullptr, 0, 1);
    }

protected:
    QVariant ExtraData(const model::TNode*, int, int role) const override
    {
        if (role == Qt::DisplayRole)
            return kZwischenablageName;
        if (role == structure::TStruktModel::kIdRole)
            return kKSTZwischenablage;
        // Other roles get an empty QVariant, so the view draws the extra row with its defaults.
        return {};
    }
};

QString Money(platform::Extended value)
{
    return platform::FormatNumber(value, 2);
}

// The row has to exist already, since setItem does not add rows; callers insert it first. The
// first column stays left-aligned as the name, the ones after it are right-aligned as amounts. A
// list shorter than the table leaves the remaining cells untouched.
void SetRow(QTableWidget* table, int row, const QStringList& texts)
{
    for (int column = 0; column < texts.size(); ++column)
        table->setItem(row, column, ReadOnlyCell(texts[column], column > 0));
}

} // namespace

// The table starts without rows and belongs to its parent. The last column stretches to the
// remaining width, so a width given for it does not hold: with {250, 100} the first column gets
// 250 and the second fills what is left.
QTableWidget* ReadOnlyTable(QWidget* parent, const char* name, const QStringList& headers, const QList<int>& widths)
{
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setObjectName(QLatin1String(name));
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int i = 0; i < widths.size(); ++i)
        table->setColumnWidth(i, widths[i]);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Leaving out Qt::ItemIsEditable locks the cell even if the table's edit triggers are changed
// later. The caller owns the item until a table takes it with setItem.
QTableWidgetItem* ReadOnlyCell(const QString& text, bool right)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// The order matters. BuildAnlagendatenBox creates m_pages, which the page builders use as parent;
// ConnectControls and UpdateCaptions dereference the controls, so they follow all the builders. No
// cost centre is loaded here: the tree stays empty until SetContext is called.
TfrmAbu::TfrmAbu(TAbus& abus, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmAbu")), m_abus(abus), m_model(abus.Model())
{
    setObjectName(QStringLiteral("frmAbu"));
    setWindowTitle(QStringLiteral("Anlagendaten"));
    resize(760, 520);
    auto* layout = new QVBoxLayout(this);
    BuildCostCentreRow(layout);
    BuildAnlagendatenBox(layout);
    BuildZugangPage();
    BuildAbgangPage();
    BuildKapitalPages();
    // No asset is selected yet; NodeSelected shows the pages once one is.
    m_pages->hide();
    BuildButtons(layout);
    ConnectControls();
    UpdateCaptions();
    FinishSetup();
    SetEditable(WriteAllowed());
    m_pages->setCurrentIndex(0);
}

// The cost centre, its picker and the warning under it.
void TfrmAbu::BuildCostCentreRow(QVBoxLayout* layout)
{
    auto* kstRow = new QHBoxLayout;
    auto* lblKST = new QLabel(QStringLiteral("aktuelle Kostenstelle :"), this);
    lblKST->setObjectName(QStringLiteral("lblKST"));
    m_edtKST = new QLineEdit(this);
    m_edtKST->setObjectName(QStringLiteral("edtKST"));
    m_edtKST->setReadOnly(true);
    m_edtKST->installEventFilter(this);
    m_btnTreeView = new QPushButton(QStringLiteral("..."), this);
    m_btnTreeView->setObjectName(QStringLiteral("btnTreeView"));
    m_btnTreeView->setMaximumWidth(32);
    kstRow->addWidget(lblKST);
    kstRow->addWidget(m_edtKST, 1);
    kstRow->addWidget(m_btnTreeView);
    layout->addLayout(kstRow);
    m_pickItems = new TCostCentrePick(m_model.Strukt(structure::StructureKind::KST), this);
    m_picker = new QTreeView(this);
    m_picker->setObjectName(QStringLiteral("TreeView"));
    m_picker->setModel(m_pickItems);
    m_picker->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_picker->setHeaderHidden(true);
    m_picker->setMinimumHeight(164);
    // Stays hidden until ShowPicker opens it under the cost-centre row, so it works like a
    // drop-down list.
    m_picker->hide();
    layout->addWidget(m_picker);

    auto* warning = new QLabel(
        QString::fromUtf8("ACHTUNG! Hier erfaßte Anlagegüter dürfen nicht gleichzeitig auch in der Anfangsbilanz "
                          "erfaßt werden!"),
        this);
    warning->setObjectName(QStringLiteral("lblWarning"));
    warning->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    warning->setWordWrap(true);
    layout->addWidget(warning);
}

// " Anlagendaten der aktuellen Kostenstelle ": the groups and assets, and
// the pages.
void TfrmAbu::BuildAnlagendatenBox(QVBoxLayout* layout)
{
    auto* box = new QGroupBox(QStringLiteral(" Anlagendaten der aktuellen Kostenstelle "), this);
    box->setObjectName(QStringLiteral("gboInvest"));
    auto* boxLayout = new QHBoxLayout(box);
    auto* splitter = new QSplitter(box);
    m_registerTree = new TRegisterTree(this);
    // An in-place rename in the tree reaches m_value through this callback: the model passes the
    // node and the new text, and Rename finds the asset by the tags of the node and its parents.
    m_treeItems = new TRegisterTreeModel(
        *m_registerTree, [this](const model::TNode& node, const QString& name) { return Rename(node, name); }, this);
    m_tree = new QTreeView(splitter);
    m_tree->setObjectName(QStringLiteral("tvwInvName"));
    m_tree->setModel(m_treeItems);
    m_tree->setHeaderHidden(true);
    // Renaming starts with the platform's edit key (F2 on Windows). Double clicks are left out
    // because ConnectControls uses them to open the group dialog.
    m_tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_pages = new QTabWidget(splitter);
    m_pages->setObjectName(QStringLiteral("pcoGrid"));
    splitter->setStretchFactor(1, 1);
    boxLayout->addWidget(splitter);
    layout->addWidget(box, 1);
}

void TfrmAbu::BuildZugangPage()
{
    auto* zugang = new QWidget(m_pages);
    zugang->setObjectName(QStringLiteral("tbsZugang"));
    auto* zugangLayout = new QVBoxLayout(zugang);
    m_chkIsRBW = new QCheckBox(QStringLiteral("Anlagegut wird ohne Zahlung übernommen"), zugang);
    m_chkIsRBW->setObjectName(QStringLiteral("chkIsRBW"));
    zugangLayout->addWidget(m_chkIsRBW);
    m_grid = new QTableWidget(kRowCount, 2, zugang);
    m_grid->setObjectName(QStringLiteral("ItemGrid"));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setColumnWidth(0, 260);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Nearly every click or key press opens a cell editor, so one is often still open when the
    // user turns to a button or another node. EndCellEdit exists to bring that text in first.
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    for (int row = 0; row < kRowCount; ++row) {
        auto* caption = new QTableWidgetItem;
        // Enabled but neither selectable nor editable: the first column holds captions that
        // UpdateCaptions rewrites.
        caption->setFlags(Qt::ItemIsEnabled);
        m_grid->setItem(row, 0, caption);
        auto* value = new QTableWidgetItem;
        // The heading row stands between the asset's data and the payment percentages and has no
        // value of its own, so its value cell is locked too.
        if (row == kRowHeading)
            value->setFlags(Qt::ItemIsEnabled);
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setItem(row, 1, value);
    }
    zugangLayout->addWidget(m_grid, 1);
    // Being the parent of both radio buttons, this panel makes Qt treat them as one exclusive
    // pair, so checking one clears the other. UpdateCaptions shows it while the asset is marked as
    // taken over without payment.
    m_sbRBW = new QWidget(zugang);
    m_sbRBW->setObjectName(QStringLiteral("sbRBW"));
    auto* rbwLayout = new QVBoxLayout(m_sbRBW);
    rbwLayout->addWidget(new QLabel(QStringLiteral("Bilanzielle Optionen : gegenbuchen als ..."), m_sbRBW));
    m_rbKapital = new QRadioButton(QStringLiteral("Zweckgebundene Rücklage (Zuzahlungen von Gesellschaftern)"),
                                   m_sbRBW);
    m_rbKapital->setObjectName(QStringLiteral("rbKapital"));
    m_rbKapital->setChecked(true);
    m_rbErtrag = new QRadioButton(QStringLiteral("Sonderposten für Investitionszuschüsse  (Zuschüsse von Dritten)"),
                                  m_sbRBW);
    m_rbErtrag->setObjectName(QStringLiteral("rbErtrag"));
    rbwLayout->addWidget(m_rbKapital);
    rbwLayout->addWidget(m_rbErtrag);
    rbwLayout->addWidget(
        new QLabel(QStringLiteral("Hinweis : Sonderposten werden über den Zeitraum der Nutzungsdauer aufgelöst"),
                   m_sbRBW));
    m_sbRBW->hide();
    zugangLayout->addWidget(m_sbRBW);
    auto* infoRow = new QHBoxLayout;
    infoRow->addWidget(new QLabel(QStringLiteral("zugewiesenes Abzugskapital : "), zugang));
    m_lblInfo = new QLabel(zugang);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    infoRow->addWidget(m_lblInfo);
    infoRow->addStretch();
    infoRow->addWidget(new QLabel(QStringLiteral("umgebuchtes Anlagevermögen :"), zugang));
    m_lblUmbuchInfo = new QLabel(zugang);
    m_lblUmbuchInfo->setObjectName(QStringLiteral("lblUmbuchInfo"));
    infoRow->addWidget(m_lblUmbuchInfo);
    zugangLayout->addLayout(infoRow);
    m_pages->addTab(zugang, QStringLiteral("Zugang AV"));
}

void TfrmAbu::BuildAbgangPage()
{
    auto* abgang = new QWidget(m_pages);
    abgang->setObjectName(QStringLiteral("tbsAbgang"));
    auto* abgangLayout = new QGridLayout(abgang);
    m_chkAbgang = new QCheckBox(QStringLiteral("vorzeitiger Abgang des Anlagegutes "), abgang);
    m_chkAbgang->setObjectName(QStringLiteral("chkAbgang"));
    abgangLayout->addWidget(m_chkAbgang, 0, 0, 1, 2);
    abgangLayout->addWidget(new QLabel(QStringLiteral("Datum des Anlagenabganges : "), abgang), 1, 0);
    m_edtDate = new QLineEdit(abgang);
    m_edtDate->setObjectName(QStringLiteral("edtDate"));
    m_edtDate->setMaxLength(7);
    abgangLayout->addWidget(m_edtDate, 1, 1);
    abgangLayout->addWidget(new QLabel(QStringLiteral("Verkaufserlös : "), abgang), 2, 0);
    m_edtAbgang = new QLineEdit(abgang);
    m_edtAbgang->setObjectName(QStringLiteral("edtAbgang"));
    abgangLayout->addWidget(m_edtAbgang, 2, 1);
    auto* btnRest = new QPushButton(QStringLiteral("Restbuchwert zum o.g. Datum : "), abgang);
    btnRest->setObjectName(QStringLiteral("btnRBW"));
    // Flat, so it reads as the caption of the amount next to it while a click still recalculates
    // that amount.
    btnRest->setFlat(true);
    abgangLayout->addWidget(btnRest, 3, 0);
    m_lblRBW = new QLabel(abgang);
    m_lblRBW->setObjectName(QStringLiteral("lblRBW"));
    abgangLayout->addWidget(m_lblRBW, 3, 1);
    abgangLayout->setRowStretch(4, 1);
    m_pages->addTab(abgang, QStringLiteral("Abgang AV"));
    connect(btnRest, &QPushButton::clicked, this, &TfrmAbu::ShowResidualValue);
}

// "Abzugskapital" and "umgebuchtes AV".
void TfrmAbu::BuildKapitalPages()
{
    auto* kapital = new QWidget(m_pages);
    kapital->setObjectName(QStringLiteral("TabSheet1"));
    auto* kapitalLayout = new QVBoxLayout(kapital);
    // Stays empty until the user presses the button below it: RefreshKapital reads the linked
    // subsidies and loans on demand, while ShowAsset merely clears the list.
    m_lvwKapital = ReadOnlyTable(kapital, "lvwKapital", {QStringLiteral("Bezeichnung"), QStringLiteral("Betrag")},
                                 {250, 100});
    kapitalLayout->addWidget(m_lvwKapital, 1);
    m_btnKapital = new QPushButton(QStringLiteral("Aktualisieren"), kapital);
    m_btnKapital->setObjectName(QStringLiteral("btnKapital"));
    kapitalLayout->addWidget(m_btnKapital, 0, Qt::AlignRight);
    m_pages->addTab(kapital, QStringLiteral("Abzugskapital"));

    // "umgebuchtes AV"
    auto* umbuchung = new QWidget(m_pages);
    umbuchung->setObjectName(QStringLiteral("TabSheet2"));
    auto* umbuchungLayout = new QVBoxLayout(umbuchung);
    m_dbgUmbuchung = ReadOnlyTable(umbuchung, "dbgUmbuchung",
                                   {QStringLiteral("Datum"), QStringLiteral("Betrag"), QStringLiteral("Herkunft")},
                                   {60, 100, 190});
    umbuchungLayout->addWidget(m_dbgUmbuchung);
    m_pages->addTab(umbuchung, QStringLiteral("umgebuchtes AV"));
}

void TfrmAbu::BuildButtons(QVBoxLayout* layout)
{
    auto* actions = new QHBoxLayout;
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a Qt dialog are auto-default, so Enter in a line edit could press one of
        // them. Switching this off keeps Enter from creating or deleting something by accident.
        b->setAutoDefault(false);
        actions->addWidget(b);
        return b;
    };
    m_btnNewInvest = button("btnNewInvest", QStringLiteral("Neue Anlage"));
    m_btnDelInvest = button("btnDelInvest", QStringLiteral("Anlage löschen"));
    m_btnNewGrp = button("btnNewGrp", QStringLiteral("Neue &Gruppe..."));
    m_btnChangeGrp = button("btnChangeGrp", QStringLiteral("Gruppe &ändern..."));
    m_btnDelGrp = button("btnDelGrp", QStringLiteral("Gruppe l&öschen"));
    actions->addStretch();
    layout->addLayout(actions);
    const TButtonRow buttons = MakeButtonRow();
    m_btnOK = buttons.ok;
    layout->addLayout(buttons.layout);
}

void TfrmAbu::ConnectControls()
{
    connect(m_btnTreeView, &QPushButton::clicked, this, &TfrmAbu::ShowPicker);
    connect(m_picker, &QTreeView::clicked, this, &TfrmAbu::PickerChosen);
    // The selection model is created by setModel, so this connection has to come after it; a later
    // setModel on the tree would replace the selection model and silently lose the connection.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmAbu::NodeSelected);
    // Asking whether the button is enabled reuses the rules of UpdateButtons, so a double click on
    // the Papierkorb group or in a read-only project does nothing.
    connect(m_tree, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        const model::TNode* node = m_treeItems->NodeOf(index);
        if (node && node->GetLevel() == TRegisterTree::kGroup && m_btnChangeGrp->isEnabled())
            ChangeGroup();
    });
    connect(m_grid, &QTableWidget::cellChanged, this, &TfrmAbu::GridChanged);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        if (row == kRowLife)
            ToggleLifeUnit();
    });
    connect(m_chkIsRBW, &QCheckBox::toggled, this, &TfrmAbu::UpdateCaptions);
    // The residual value depends on the disposal date and on cells of the first page, so it is
    // recalculated both when the date field is left and when the page changes.
    connect(m_edtDate, &QLineEdit::editingFinished, this, &TfrmAbu::ShowResidualValue);
    connect(m_pages, &QTabWidget::currentChanged, this, &TfrmAbu::ShowResidualValue);
    connect(m_btnKapital, &QPushButton::clicked, this, &TfrmAbu::RefreshKapital);
    connect(m_btnNewInvest, &QPushButton::clicked, this, &TfrmAbu::NewAsset);
    connect(m_btnDelInvest, &QPushButton::clicked, this, &TfrmAbu::DeleteAsset);
    connect(m_btnNewGrp, &QPushButton::clicked, this, &TfrmAbu::NewGroup);
    connect(m_btnChangeGrp, &QPushButton::clicked, this, &TfrmAbu::ChangeGroup);
    connect(m_btnDelGrp, &QPushButton::clicked, this, &TfrmAbu::DeleteGroup);
    connect(m_btnOK, &QPushButton::clicked, this, &TfrmAbu::OkClick);
}

TfrmAbu::~TfrmAbu()
{
    // The views tell of their items' removal while they go; nothing of the
    // dialog is left to hear it.
    for (QObject* view : std::initializer_list<QObject*>{m_tree, m_tree->selectionModel(), m_grid, m_picker, m_pages,
                                                        m_chkIsRBW, m_edtDate})
        view->blockSignals(true);
    // The tree's model goes before the tree it shows.
    delete m_treeItems;
}

bool TfrmAbu::event(QEvent* event)
{
    const bool handled = platform::ui::TUserWin::event(event);
    // The base gives the buttons back the states they had when the dialog
    // lost the focus; what changed meanwhile (a group made in the group
    // dialog) decides again.
    if (event->type() == QEvent::WindowActivate)
        UpdateButtons();
    return handled;
}

// Asked afresh at each use instead of being kept in a member, so the editing methods go by the
// watcher's present answer.
bool TfrmAbu::WriteAllowed() const
{
    return m_model.Watcher().IsWriteAllowed();
}

QString TfrmAbu::MonthText(int month) const
{
    return m_model.Time().MonthToText(month, false);
}

QString TfrmAbu::Cell(int row) const
{
    const QTableWidgetItem* item = m_grid->item(row, 1);
    return item ? item->text() : QString();
}

// Writes a cell without GridChanged taking it for user input. The old flag is restored rather than
// cleared, because ShowAsset calls this in a loop with m_filling already set and needs it to stay
// set afterwards.
void TfrmAbu::SetCell(int row, const QString& text)
{
    const bool filling = m_filling;
    m_filling = true;
    m_grid->item(row, 1)->setText(text);
    m_filling = filling;
}

// The fallback comes back when the cell cannot be read as a month, so callers choose what an
// unreadable cell means, usually the asset's stored month.
int TfrmAbu::MonthOfRow(int row, int fallback) const
{
    return model::TTime::ParseMonth(Cell(row), fallback);
}

// ------------------------------------------------------------ loading

void TfrmAbu::SetContext(std::int32_t kst)
{
    // Set before the tree is built, because BuildTree takes the cost centres to list from
    // m_context. The asset on display has to be stored by the caller beforehand.
    m_context = kst;
    if (kst == kKSTAll) {
        m_edtKST->setText(QStringLiteral("alle Kostenstellen"));
    } else if (kst == kKSTZwischenablage) {
        m_edtKST->setText(kZwischenablageName);
    } else {
        // Walks from the node up to the root and puts each caption in front. The root has no
        // parent and ends the loop, so its caption is left out: B below A below the root gives
        // "A\B". An id that is not found leaves the field empty.
        QStringList path;
        for (const model::TNode* node = m_model.Strukt(structure::StructureKind::KST).FindNodeById(kst);
             node && node->GetParent(); node = node->GetParent())
            path.prepend(node->GetCaption());
        m_edtKST->setText(path.join(QLatin1Char('\\')));
    }
    // Chosen again, a cost centre shows what the edit made of it.
    m_abus.ReadValues(m_value, kst);
    BuildTree();
}

// Runs UpdateButtons at the end because the mode changes its result: it begins to record the
// selected asset as the chosen one, and OK stays usable for picking in a read-only project.
void TfrmAbu::SetPickMode(bool on)
{
    m_pickMode = on;
    m_btnOK->setText(on ? QStringLiteral("Übernehmen") : QStringLiteral("OK"));
    UpdateButtons();
}

void TfrmAbu::BuildTree(std::optional<std::int32_t> kst, std::optional<std::int32_t> group,
                        std::optional<std::int32_t> asset)
{
    // Filling the model makes the view report selection changes, which NodeSelected ignores while
    // this flag is set. The ids are cleared so that the selection made at the end finds no current
    // asset; otherwise StoreCurrentAsset would write the controls, still holding old data, over
    // the rebuilt value.
    m_building = true;
    m_entryKst.reset();
    m_groupId.reset();
    m_assetId.reset();
    m_registerTree->Fill(m_value, m_abus.CostCentresOf(m_context));
    m_tree->expandAll();
    m_building = false;
    // The selection goes as deep as the ids can be found. If asset 7 of group 3 is gone, group 3
    // is selected; if the group is gone too, its cost centre; without a match, the first node.
    // Each search runs below the node found before it, because one group can be listed under
    // several cost centres.
    const model::TNode* node = m_registerTree->Tree().GetRoot()->GetFirstChild();
    if (kst)
        if (const model::TNode* entry = m_registerTree->Find(TRegisterTree::kCostCentre, *kst)) {
            node = entry;
            if (group)
                if (const model::TNode* groupNode = m_registerTree->Find(TRegisterTree::kGroup, *group, entry)) {
                    node = groupNode;
                    if (asset)
                        if (const model::TNode* assetNode = m_registerTree->Find(TRegisterTree::kAsset, *asset, groupNode))
                            node = assetNode;
                }
        }
    Select(node);
}

void TfrmAbu::Select(const model::TNode* node)
{
    // Setting the index that is already current emits no signal, so NodeSelected is called
    // directly in that case. Without it the ids cleared by BuildTree would stay empty and the
    // pages would not follow.
    const QModelIndex index = m_treeItems->IndexOf(node);
    if (index.isValid() && index != m_tree->currentIndex())
        m_tree->setCurrentIndex(index); // NodeSelected follows
    else
        NodeSelected();
}

// Looked up by id on each call, since pointers into the register do not outlast a change to its
// lists. Fetch the pointer again after adding or removing entries instead of keeping it. Null
// means nothing is selected or the id is no longer there.
TRegisterCostCentre* TfrmAbu::Entry()
{
    return m_entryKst ? m_value.CostCentre(*m_entryKst) : nullptr;
}

TRegisterGroup* TfrmAbu::Group()
{
    return m_groupId ? m_value.Group(*m_groupId) : nullptr;
}

// An asset needs all three ids: it is searched within its cost centre by group and asset id
// together. With a group or cost centre selected the answer is null, which callers use as the test
// for "no asset shown".
TRegisterAsset* TfrmAbu::Asset()
{
    TRegisterCostCentre* entry = Entry();
    return entry && m_groupId && m_assetId ? entry->Asset(*m_groupId, *m_assetId) : nullptr;
}

void TfrmAbu::NodeSelected()
{
    if (m_building)
        return;
    // Has to run before the ids are cleared: they still name the asset being left, whose data the
    // controls hold. The tree has already moved on, so a refusal is reported to the user but does
    // not bring the selection back.
    StoreCurrentAsset();
    m_entryKst.reset();
    m_groupId.reset();
    m_assetId.reset();
    const model::TNode* node = m_treeItems->NodeOf(m_tree->currentIndex());
    // Climbing from the selected node fills the ids of each level passed. An asset node sets all
    // three, a group node sets group and cost centre, a cost-centre node sets just its own.
    for (const model::TNode* n = node; n && n->GetLevel() != 255; n = n->GetParent()) {
        if (n->GetLevel() == TRegisterTree::kCostCentre)
            m_entryKst = n->GetTag();
        else if (n->GetLevel() == TRegisterTree::kGroup)
            m_groupId = n->GetTag();
        else if (n->GetLevel() == TRegisterTree::kAsset)
            m_assetId = n->GetTag();
    }
    if (Asset()) {
        m_pages->show();
        ShowAsset();
    } else {
        m_pages->hide();
    }
    const TRegisterGroup* group = Group();
    // The choice of a Sonderposten is offered for groups with linear depreciation, so it has to be
    // decided again with each selection.
    m_rbErtrag->setEnabled(WriteAllowed() && group && group->value.afaArt == kAfaLinear);
    UpdateButtons();
}

QString TfrmAbu::ValueText(int row) const
{
    // Asset() is not const because other callers change what it returns; here the asset is just
    // read.
    const TRegisterAsset* asset = const_cast<TfrmAbu*>(this)->Asset();
    if (!asset)
        return QString();
    const TAssetValue& a = asset->value;
    switch (row) {
    case kRowInvest: return Money(a.invest);
    case kRowEigen: return Money(a.eigenleistung);
    case kRowZugang: return MonthText(a.investdatum);
    case kRowInbetrieb: return MonthText(a.inbetriebnahme);
    case kRowLife:
        // The stored life is in months; m_years affects the display alone. 30 months appear as 2.5
        // years.
        return m_years ? platform::FormatNumber(a.nutzungsdauer / 12.0, -1, false) : QString::number(a.nutzungsdauer);
    default: break;
    }
    if (row >= kRowFirstPayment && row < kRowFirstPayment + TAbuItem::kPaymentPeriods)
        return QString::number(a.zahlung[std::size_t(row - kRowFirstPayment)]);
    return QString();
}

// Expects a selected asset; NodeSelected checks that before calling. The text comes from the
// stored value, so whatever the controls held before is overwritten.
void TfrmAbu::ShowAsset()
{
    const TRegisterAsset* asset = Asset();
    // Kept set until the end so that no cell written here is checked as user input. m_years is
    // reset before the cells are filled, because ValueText formats the life by it: each asset
    // opens in months.
    m_filling = true;
    m_years = false;
    const TAssetValue& a = asset->value;
    for (int row = 0; row < kRowCount; ++row)
        if (row != kRowHeading)
            SetCell(row, ValueText(row));
    m_lblInfo->setText(Money(asset->abzugskapital));
    m_lvwKapital->setRowCount(0);
    // Without deducted capital on the asset there is nothing to list, so the button is offered for
    // a non-zero amount only.
    m_btnKapital->setEnabled(asset->abzugskapital != 0);
    m_chkIsRBW->setChecked(a.ohneZahlung);
    m_rbErtrag->setChecked(a.sonderposten);
    m_rbKapital->setChecked(!a.sonderposten);
    m_chkAbgang->setChecked(a.abgang.vorzeitig);
    m_edtDate->setText(MonthText(a.abgang.month));
    m_edtAbgang->setText(Money(a.abgang.erloes));
    m_lblRBW->clear();

    // Transfers from assets under construction onto this asset.
    m_dbgUmbuchung->setRowCount(0);
    platform::db::Query query(m_abus.Db());
    query.SetSql(QStringLiteral("SELECT * FROM ")
                 + platform::db::QuoteIdentifier(m_abus.FindWorkFile(kAucTransactionTable))
                 + QStringLiteral(" WHERE (dest_id = :dest_id) ORDER BY datum"));
    query.SetParam(QStringLiteral("dest_id"), asset->id);
    // Added up while the rows are listed, so the total on the first page matches the amounts in
    // this table.
    platform::Extended sum = 0;
    for (query.Open(); !query.Eof(); query.Next()) {
        const int row = m_dbgUmbuchung->rowCount();
        m_dbgUmbuchung->insertRow(row);
        const platform::Extended wert = query.FieldByName(QStringLiteral("wert")).AsFloat();
        sum += wert;
        SetRow(m_dbgUmbuchung, row,
               {query.FieldByName(QStringLiteral("datum_text")).AsString(), Money(wert),
                query.FieldByName(QStringLiteral("source_name")).AsString()});
    }
    m_lblUmbuchInfo->setText(Money(sum));
    // Comes after the cells and the check box are filled, since the captions depend on both: the
    // payment periods start at the acquisition month, and the wording follows the check box.
    UpdateCaptions();
    m_filling = false;
}

void TfrmAbu::UpdateCaptions()
{
    const bool rbw = m_chkIsRBW->isChecked();
    const QString unit = m_model.CurrencyUnit();
    const QString lifeUnit = m_years ? QStringLiteral("[Jahre]") : QStringLiteral("[Mon.]");
    auto caption = [this](int row, const QString& text) {
        const bool filling = m_filling;
        m_filling = true;
        m_grid->item(row, 0)->setText(text);
        m_filling = filling;
    };
    caption(kRowInvest, model::AppendCurrencyUnit(rbw ? QStringLiteral("    (Rest-)Buchwert") : QStringLiteral("    AHK"),
                                                  unit));
    caption(kRowEigen, model::AppendCurrencyUnit(QStringLiteral("    aktivierte Eigenleistungen"), unit));
    caption(kRowZugang, QStringLiteral("    Zugangsdatum"));
    caption(kRowInbetrieb, QStringLiteral("    Inbetriebnahme"));
    caption(kRowLife, (rbw ? QStringLiteral("    Restnutzungsdauer ") : QStringLiteral("    Nutzungsdauer ")) + lifeUnit);
    caption(kRowHeading, QStringLiteral("Zahlung der Investition erfolgt zu ... % in Periode :"));
    // The first payment period starts in the acquisition month as typed, or in the first month of
    // the plan if that cell cannot be read. With three months per period the captions name the
    // months first, first + 3, first + 6 and so on.
    const int first = MonthOfRow(kRowZugang, m_model.Time().GetBeginMonth());
    for (int i = 0; i < TAbuItem::kPaymentPeriods; ++i)
        caption(kRowFirstPayment + i,
                QStringLiteral("     ") + MonthText(first + i * m_model.Time().MonthsPerPeriod()));
    // Relies on the heading and the payment rows being the last rows of the grid. They are hidden,
    // not cleared: StoreCurrentAsset still reads their cells, so the percentages are back when the
    // box is unchecked.
    for (int row = kRowHeading; row < kRowCount; ++row)
        m_grid->setRowHidden(row, rbw);
    m_sbRBW->setVisible(rbw);
}

void TfrmAbu::UpdateButtons()
{
    const TRegisterGroup* group = Group();
    const bool papierkorb = group && group->id == kPapierkorbGroupId;
    m_btnChangeGrp->setEnabled(group && !papierkorb);
    // A group still in use cannot be deleted. The Papierkorb group is the exception, because there
    // the button empties the group instead of removing it, as the changed caption says.
    m_btnDelGrp->setEnabled(group && (group->useCount == 0 || papierkorb));
    m_btnDelGrp->setText(papierkorb ? QStringLiteral("Papierkorb leeren") : QStringLiteral("Gruppe l&öschen"));
    m_btnNewInvest->setEnabled(group && !papierkorb && m_context != kKSTZwischenablage);
    m_btnDelInvest->setEnabled(Asset() != nullptr);
    m_btnNewGrp->setEnabled(m_context != kKSTZwischenablage);
    // The last asset selected stays the chosen one when the user then clicks on a group or cost
    // centre, since m_chosen is overwritten only by another asset.
    if (m_pickMode)
        if (const TRegisterAsset* asset = Asset())
            m_chosen = asset->id;
    // Has to stay last, because the lines above enable buttons by selection alone. OK remains
    // enabled in pick mode: choosing an asset writes nothing.
    if (!WriteAllowed()) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_btnNewInvest, m_btnDelInvest, m_btnNewGrp, m_btnChangeGrp,
                                                         m_btnDelGrp, m_chkAbgang, m_edtDate, m_edtAbgang, m_rbKapital,
                                                         m_rbErtrag, m_chkIsRBW})
            w->setEnabled(false);
        if (!m_pickMode)
            m_btnOK->setEnabled(false);
        m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}

// ------------------------------------------------------------ editing

// A cell that cannot be read is refused at once: it shows the asset's value
// again and the user hears why.
void TfrmAbu::GridChanged(int row, int column)
{
    const TRegisterAsset* asset = Asset();
    if (m_filling || column != 1 || !asset)
        return;
    const QString text = Cell(row);
    // ParseMonth returns its second argument for text it cannot read, so passing -1 turns that
    // result into the sign of an invalid entry.
    constexpr int kNoMonth = -1;
    QString refusal;
    if (row == kRowInvest || row == kRowEigen || row == kRowLife) {
        if (!platform::ParseNumber(text))
            refusal = model::InvalidNumberText(text.trimmed());
    } else if (row == kRowZugang || row == kRowInbetrieb) {
        if (model::TTime::ParseMonth(text, kNoMonth) == kNoMonth)
            refusal = model::InvalidMonthText(text.trimmed());
    } else if (row >= kRowFirstPayment && !text.trimmed().isEmpty()) {
        if (!platform::ParseDecimalInt(text.trimmed()))
            refusal = model::InvalidNumberText(text.trimmed());
    }
    if (!refusal.isEmpty()) {
        // ValueText reads the asset, which the refused text has not reached, so the cell falls
        // back to the last stored value, for the life in the unit currently displayed.
        SetCell(row, ValueText(row));
        // Told after the cell's editor has closed. OK, or whatever else ends
        // the asset's edit, tells it at once instead (EndCellEdit) and stops:
        // a dialog that closes takes this call with it.
        m_refusal = refusal;
        QTimer::singleShot(0, this, [this] {
            if (!m_refusal.isEmpty())
                platform::ShowError(std::exchange(m_refusal, QString()));
        });
        return;
    }
    if (row == kRowZugang || row == kRowInbetrieb) {
        // Commissioning may not precede acquisition, whichever of the two cells was changed. With
        // acquisition in month 30 and commissioning in month 26, the commissioning cell becomes
        // month 30. SetCell suppresses the signal, so the correction does not call this method
        // again.
        const int zugang = MonthOfRow(kRowZugang, asset->value.investdatum);
        const int inbetrieb = MonthOfRow(kRowInbetrieb, asset->value.inbetriebnahme);
        if (inbetrieb < zugang)
            SetCell(kRowInbetrieb, MonthText(zugang));
        // A new acquisition month shifts the captions of the payment periods, which start from it.
        if (row == kRowZugang)
            UpdateCaptions();
    }
}

// Converts the text in the cell, not the stored life, so a number typed but not yet stored
// survives the switch. 24 months become 2 years and 24 again on the next double click. Going back
// to months rounds to whole ones, so 2.04 years (24.48) gives 24. Unreadable text counts as 0.
void TfrmAbu::ToggleLifeUnit()
{
    if (!Asset())
        return;
    const std::optional<platform::Extended> value = platform::ParseNumber(Cell(kRowLife));
    const double v = value ? double(*value) : 0;
    m_years = !m_years;
    if (m_years)
        SetCell(kRowLife, platform::FormatNumber(v / 12, -1, false));
    else
        SetCell(kRowLife, QString::number(std::lround(v * 12)));
    UpdateCaptions();
}

// Finishes a cell edit that is still open and returns false if its text was refused. Callers about
// to use or leave the asset go through this first, because until the editor commits, the cell
// still holds the old text.
bool TfrmAbu::EndCellEdit()
{
    const QModelIndex current = m_grid->currentIndex();
    if (QWidget* editor = current.isValid() ? m_grid->indexWidget(current) : nullptr) {
        // As the editor does when it loses the focus.
        QAbstractItemDelegate* delegate = m_grid->itemDelegateForIndex(current);
        // Committing writes the text into the cell, which runs GridChanged at once; a refusal is
        // therefore already in m_refusal when it is tested below.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (m_refusal.isEmpty())
        return true;
    // The exchange empties m_refusal, so the timer started by GridChanged finds nothing left to
    // report and the user sees the message once.
    platform::ShowError(std::exchange(m_refusal, QString()));
    return false;
}

// Carries the controls into the current asset of m_value; the tables are not touched. It returns
// false when an entry was refused, after telling the user, and callers then stop. Having no asset
// selected or no right to write counts as success, since there is nothing to store.
bool TfrmAbu::StoreCurrentAsset()
{
    if (!EndCellEdit())
        return false;
    TRegisterAsset* asset = Asset();
    if (!asset || !WriteAllowed())
        return true;
    auto number = [this](int row, platform::Extended fallback) {
        const std::optional<platform::Extended> value = platform::ParseNumber(Cell(row));
        return value ? *value : fallback;
    };
    // Edited as a copy and assigned at the very end, so a refusal halfway leaves the asset as it
    // was.
    TAssetValue value = asset->value;
    value.invest = number(kRowInvest, value.invest);
    value.eigenleistung = number(kRowEigen, value.eigenleistung);
    value.investdatum = MonthOfRow(kRowZugang, value.investdatum);
    value.inbetriebnahme = MonthOfRow(kRowInbetrieb, value.inbetriebnahme);
    // The fallback is given in the unit of the cell, because the next line converts either source
    // alike: 2.5 years become 30 months. A negative life is raised to 0.
    const double life = double(number(kRowLife, m_years ? value.nutzungsdauer / 12.0 : value.nutzungsdauer));
    std::int32_t months = std::int32_t(std::max(0L, m_years ? std::lround(life * 12) : std::lround(life)));
    const TRegisterGroup* group = Group();
    // Linear groups need a life of at least 6 months, so a shorter one is raised instead of
    // refused. The cell is corrected as well, to 0.5 in years or 6 in months, so that it matches
    // what is stored.
    if (months < 6 && group && group->value.afaArt == kAfaLinear) {
        months = 6;
        platform::ShowInfo(QString::fromUtf8("Die Nutzungsdauer von Anlagegütern muß mindestens 6 Monate betragen. "
                                             "Der Wert wird korrigiert."));
        SetCell(kRowLife, m_years ? platform::FormatNumber(0.5, -1, false) : QStringLiteral("6"));
    }
    value.nutzungsdauer = months;
    value.ohneZahlung = m_chkIsRBW->isChecked();
    value.sonderposten = m_rbErtrag->isChecked();
    std::array<int, TAbuItem::kPaymentPeriods> percents{};
    for (int i = 0; i < TAbuItem::kPaymentPeriods; ++i)
        percents[std::size_t(i)] = platform::ParseDecimalInt(Cell(kRowFirstPayment + i).trimmed()).value_or(0);
    value.zahlung = CappedPaymentPlan(percents);
    value.abgang.vorzeitig = m_chkAbgang->isChecked();
    value.abgang.month = std::uint16_t(model::TTime::ParseMonth(m_edtDate->text(), value.abgang.month));
    // Proceeds typed but not readable are refused, not passed over: the
    // asset would keep its old proceeds while the field shows the new ones.
    const QString erloesText = m_edtAbgang->text().trimmed();
    if (const std::optional<platform::Extended> erloes = platform::ParseNumber(erloesText)) {
        value.abgang.erloes = *erloes;
    } else if (!erloesText.isEmpty()) {
        platform::ShowError(model::InvalidNumberText(erloesText));
        return false;
    }
    // Checked on the finished copy, because rules can concern several fields together; the
    // assignment follows only if they hold.
    if (const auto broken = TAbuItem::Rules(value); !broken.Ok()) {
        // The edit keeps what the asset had; the user hears why.
        platform::ShowError(broken.message);
        return false;
    }
    asset->value = value;
    return true;
}

// Works from the controls rather than the stored asset, so it reflects entries not yet stored. It
// changes nothing but its label. For a group without linear depreciation it shows the full amount.
void TfrmAbu::ShowResidualValue()
{
    const TRegisterAsset* asset = Asset();
    if (!asset)
        return;
    const platform::Extended invest = platform::ParseNumber(Cell(kRowInvest)).value_or(asset->value.invest);
    platform::Extended value = invest;
    const TRegisterGroup* group = Group();
    if (group && group->value.afaArt == kAfaLinear) {
        const double life = double(platform::ParseNumber(Cell(kRowLife)).value_or(0));
        const long months = m_years ? std::lround(life * 12) : std::lround(life);
        const int month = model::TTime::ParseMonth(m_edtDate->text(), asset->value.abgang.month);
        // Counts the months from commissioning to disposal with both ends included. An asset of
        // 12000 with a life of 60 months, disposed of in the eleventh month after the
        // commissioning month, gives d = 12 and 12000 - 12 * 12000 / 60 = 9600.
        const int d = month - MonthOfRow(kRowInbetrieb, asset->value.inbetriebnahme) + 1;
        // Without a life there is nothing to divide by.
        value = months <= 0 ? 0 : invest - d * invest / months;
        // Keeps the result between 0 and the amount. A date past the end of the life would give a
        // negative value, and one before commissioning makes d negative and the value larger than
        // the amount.
        if (value < 0)
            value = 0;
        if (value > invest)
            value = invest;
    }
    m_lblRBW->setText(Money(value));
}

void TfrmAbu::RefreshKapital()
{
    m_lvwKapital->setRowCount(0);
    m_btnKapital->setEnabled(false);
    const TRegisterAsset* asset = Asset();
    if (!asset)
        return;
    // Uses the stored amount, so percentage subsidies follow a newly typed one once the asset has
    // been stored.
    FillAbzugskapital(m_abus, *m_lvwKapital, asset->id, asset->value.invest);
    m_btnKapital->setEnabled(true);
}

// Lists the subsidies and then the loans linked to an asset, each section under a heading that
// carries its sum. The list is cleared first. The amount invest serves only to turn percentage
// subsidies into money.
void FillAbzugskapital(TAbus& abus, QTableWidget& list, std::int32_t assetId, platform::Extended invest)
{
    structure::TPlanModel& model = abus.Model();
    list.setRowCount(0);
    const TVorgabenContext context{&model, &abus, nullptr};
    auto section = [&](const QString& table, const QString& heading, bool subsidies) {
        platform::db::Query query(abus.Db());
        // The table is looked up without regard to case, for file systems that tell the cases
        // apart. If the file does not exist, the section is left out and the other one is still
        // listed.
        const QString file = platform::FindFileIgnoringCase(model.WorkFolder(), table);
        if (file.isEmpty())
            return;
        query.SetSql(QStringLiteral("SELECT * FROM ") + platform::db::QuoteIdentifier(file)
                     + QStringLiteral(" WHERE (INVID = :INVID)"));
        query.SetParam(QStringLiteral("INVID"), assetId);
        query.Open();
        // Tested before the heading is inserted, so a section without linked entries leaves no
        // empty heading behind.
        if (query.Eof())
            return;
        // The heading row is reserved now and filled after the loop, because its sum is known only
        // then; rows are appended below it, so its number stays valid.
        const int headingRow = list.rowCount();
        list.insertRow(headingRow);
        platform::Extended sum = 0;
        for (; !query.Eof(); query.Next()) {
            const QByteArray blob = query.FieldByName(QStringLiteral("VALUES")).AsBlob();
            QString name;
            QString amountText;
            platform::Extended amount = 0;
            if (subsidies) {
                const std::unique_ptr<TFoerder> item = TFoerder::CreateFromBlob(context, blob);
                name = item->GetName();
                // Unit 0 means a percentage of the invested amount, other units an absolute sum. A
                // subsidy of 20 % on 50000 adds 10000 and is listed with both figures; the
                // absolute value keeps the result positive.
                if (item->GetUnit() != 0) {
                    amount = item->GetAmount();
                    amountText = Money(amount);
                } else {
                    amount = std::fabs(double(item->GetAmount() / 100 * invest));
                    amountText = platform::FormatNumber(item->GetAmount(), 2) + QStringLiteral(" % = ") + Money(amount);
                }
            } else {
                const std::unique_ptr<TKredit> item = TKredit::CreateFromBlob(context, blob);
                name = item->GetName();
                amount = item->GetAmount();
                amountText = Money(amount);
            }
            sum += amount;
            const int row = list.rowCount();
            list.insertRow(row);
            SetRow(&list, row, {QStringLiteral("    ") + name.left(104), amountText});
        }
        SetRow(&list, headingRow, {heading, Money(sum)});
    };
    // The list shows what is linked; the asset's own subsidy share stays as
    // it was entered.
    section(QStringLiteral("FOERDER.DB"), QStringLiteral("Fördermittel"), true);
    section(QStringLiteral("KREDIT.DB"), QStringLiteral("Kredite"), false);
}

// ------------------------------------------------------------ cost-centre picker

void TfrmAbu::ShowPicker()
{
    // Opening the picker is a step away from the asset, so an open cell edit is ended and the
    // controls are stored first. Pressing the button a second time closes the picker without
    // changing the cost centre.
    StoreCurrentAsset();
    if (m_picker->isVisible()) {
        m_picker->hide();
        return;
    }
    // "Zwischenablage" is an extra row and not a node of the cost-centre structure, so it has to
    // be found by position instead of by id. If the context has no row, the picker opens with its
    // current row unchanged.
    const QModelIndex context = m_context == kKSTZwischenablage ? m_pickItems->ExtraIndex(nullptr, 0)
                                                                : m_pickItems->IndexOfId(m_context);
    if (context.isValid())
        m_picker->setCurrentIndex(context);
    m_picker->expandAll();
    m_picker->show();
}

// Only a cost centre without children, or "Zwischenablage", is chosen; the
// edit goes on in it, nothing is written.
void TfrmAbu::PickerChosen(const QModelIndex& index)
{
    // A click on a row with children leaves the picker open, so the user can go on to a cost
    // centre below it.
    if (!index.isValid() || m_pickItems->rowCount(index) > 0)
        return;
    const std::int32_t kst = index.data(structure::TStruktModel::kIdRole).toInt();
    m_picker->hide();
    // A refused entry keeps the old cost centre and its asset on display, so the user can correct
    // the field; the test for the same cost centre avoids reloading it for nothing.
    if (kst == m_context || !StoreCurrentAsset())
        return;
    m_assetId.reset();
    SetContext(kst);
}

// Takes the same route as a click in the picker, with the same checks. The picker is opened first
// only if it is hidden, since ShowPicker would otherwise close it. An id without a row changes
// nothing in the edit.
void TfrmAbu::ChooseCostCentre(std::int32_t kst)
{
    if (!m_picker->isVisible())
        ShowPicker();
    const QModelIndex found = kst == kKSTZwischenablage ? m_pickItems->ExtraIndex(nullptr, 0) : m_pickItems->IndexOfId(kst);
    if (found.isValid()) {
        m_picker->setCurrentIndex(found);
        PickerChosen(found);
    }
}

// ------------------------------------------------------------ buttons

void TfrmAbu::NewAsset()
{
    TRegisterCostCentre* entry = Entry();
    const TRegisterGroup* group = Group();
    // Storing comes last in the test, so it runs only if an asset can really be added. It changes
    // the current asset in place, so the entry and group fetched above stay valid.
    if (!entry || !group || !WriteAllowed() || !StoreCurrentAsset())
        return;
    TRegisterAsset asset;
    // A provisional id identifies the asset until OK; Apply then reports the final one through its
    // id map.
    asset.id = m_value.TakeProvisionalId();
    asset.groupId = group->id;
    asset.isNew = true;
    asset.value = m_abus.NewAssetValue(group->value);
    // A name the group has already gets a number.
    const QString base = asset.value.name;
    auto taken = [&](const QString& name) {
        return std::any_of(entry->assets.begin(), entry->assets.end(), [&](const TRegisterAsset& other) {
            return other.groupId == asset.groupId && !other.deleted && other.value.name == name;
        });
    };
    // If "X" and "X (1)" are taken, the new asset becomes "X (2)". Only the same group in this
    // cost centre counts, and names of deleted assets are free again.
    for (int counter = 1; taken(asset.value.name); ++counter)
        asset.value.name = base + QStringLiteral(" (%1)").arg(counter);
    entry->assets.push_back(asset);
    model::TNode* entryNode = m_registerTree->Find(TRegisterTree::kCostCentre, entry->kst);
    model::TNode* groupNode = m_registerTree->Find(TRegisterTree::kGroup, asset.groupId, entryNode);
    if (!groupNode)
        return;
    m_assetId.reset(); // stored above; the new asset is selected next
    model::TNode* node = m_registerTree->AddAsset(groupNode, asset.id, asset.value.name);
    m_tree->expand(m_treeItems->IndexOf(groupNode));
    Select(node);
}

void TfrmAbu::DeleteAsset()
{
    TRegisterCostCentre* entry = Entry();
    TRegisterAsset* asset = Asset();
    if (!entry || !asset || !WriteAllowed())
        return;
    // Copied before the removal, because erasing from the vector invalidates the asset pointer.
    const std::int32_t id = asset->id;
    const std::int32_t groupId = asset->groupId;
    // An asset created in this edit is unknown to the tables and can simply vanish from the value.
    // An existing one is only marked, so the deletion is still there for Apply to carry out.
    if (asset->isNew)
        entry->assets.erase(entry->assets.begin() + (asset - entry->assets.data()));
    else
        asset->deleted = true;
    // Cleared before the tree changes; otherwise the next selection would store the controls of
    // the deleted asset.
    m_assetId.reset();
    model::TNode* groupNode =
        m_registerTree->Find(TRegisterTree::kGroup, groupId, m_registerTree->Find(TRegisterTree::kCostCentre, entry->kst));
    if (model::TNode* node = m_registerTree->Find(TRegisterTree::kAsset, id, groupNode)) {
        // Removing the current row makes the view choose another one by itself. The flag hides
        // that step from NodeSelected, and Select afterwards settles on the group.
        m_building = true;
        m_registerTree->Remove(node);
        m_building = false;
    }
    Select(groupNode);
}

void TfrmAbu::NewGroup()
{
    if (m_context == kKSTZwischenablage || !WriteAllowed() || !StoreCurrentAsset())
        return;
    TAbuGroupEdit edit;
    // The number the group gets when it is written.
    edit.id = m_abus.GroupCounter()
              + std::int32_t(std::count_if(m_value.groups.begin(), m_value.groups.end(),
                                           [](const TRegisterGroup& g) { return g.isNew; }));
    edit.isNew = true;
    edit.contextKst = m_context;
    edit.value = m_abus.NewGroupValue(m_context);
    // Cancelling leaves m_value unchanged, because the group is added only after this point.
    if (!EditAbuGroup(m_model, edit, this))
        return;
    TRegisterGroup group;
    group.id = m_value.TakeProvisionalId();
    group.isNew = true;
    group.value = edit.value;
    m_value.groups.push_back(group);
    std::optional<std::int32_t> shownIn;
    // A group for all cost centres is entered in each one loaded except "Zwischenablage", any
    // other group just in its own. The first match is the one to show, unless the cost centre
    // selected at the moment is among them, which then takes precedence.
    for (TRegisterCostCentre& costCentre : m_value.costCentres)
        if (group.value.kst == costCentre.kst || (group.value.kst == kKSTAll && costCentre.kst != kKSTZwischenablage)) {
            costCentre.groups.push_back(group.id);
            if (!shownIn || (m_entryKst && costCentre.kst == *m_entryKst))
                shownIn = costCentre.kst;
        }
    m_assetId.reset();
    BuildTree(shownIn, group.id);
}

void TfrmAbu::ChangeGroup()
{
    TRegisterGroup* group = Group();
    if (!group || group->id == kPapierkorbGroupId || !WriteAllowed() || !StoreCurrentAsset())
        return;
    TAbuGroupEdit edit;
    // A new group has just a provisional id, which means nothing to the user, so the dialog gets 0
    // instead.
    edit.id = group->isNew ? 0 : group->id;
    edit.isNew = group->isNew;
    edit.contextKst = m_entryKst.value_or(m_context);
    edit.value = group->value;
    if (!EditAbuGroup(m_model, edit, this))
        return;
    // Fetched again after the modal dialog instead of relying on the pointer from before it.
    group = Group();
    group->value = edit.value;
    // Whose assets take the new life: those of the cost centre shown, or
    // besides them every one of the group, which the Apply rewrites.
    if (edit.lifeChangeMode != 0)
        for (TRegisterCostCentre& costCentre : m_value.costCentres)
            if (edit.lifeChangeMode == 2 || (m_entryKst && costCentre.kst == *m_entryKst))
                for (TRegisterAsset& asset : costCentre.assets)
                    if (asset.groupId == group->id)
                        asset.value.nutzungsdauer = group->value.nutzungsdauer;
    // Mode 1 is finished by the loop above and leaves nothing to remember. Mode 2 has to reach
    // Apply, and the maximum keeps it: a change with mode 2 followed by one with mode 1 stays 2.
    group->lifeChangeMode = std::max(group->lifeChangeMode, std::uint8_t(edit.lifeChangeMode == 2 ? 2 : 0));
    // Rebuilding returns to the same selection and shows the asset with its new life. As BuildTree
    // clears the ids first, the old life still in the grid is not stored over it.
    BuildTree(m_entryKst, m_groupId, m_assetId);
}

void TfrmAbu::DeleteGroup()
{
    TRegisterCostCentre* entry = Entry();
    TRegisterGroup* group = Group();
    if (!entry || !group || !WriteAllowed())
        return;
    if (group->value.kst == kKSTAll
        && platform::Ui().ShowMessage(
               platform::MsgKind::Confirmation, QStringLiteral("ACHTUNG"),
               QStringLiteral("Die Gruppe ist in allen Kostenstellen vorhanden.\n\rWenn Sie diese löschen werden "
                              "Anlagen in anderen Kostenstellen\n\rdie der Gruppe zugeordnet sind ebenfalls "
                              "gelöscht.\n\rMöchten Sie fortfahren ?"),
               platform::MbYes | platform::MbNo)
               != platform::MbYes)
        return;
    if (!StoreCurrentAsset())
        return;
    m_assetId.reset();
    // Emptying marks the Papierkorb assets of this cost centre alone and keeps the group, which is
    // selected again afterwards.
    if (group->id == kPapierkorbGroupId) {
        for (TRegisterAsset& asset : entry->assets)
            if (asset.groupId == kPapierkorbGroupId)
                asset.deleted = true;
        BuildTree(entry->kst, group->id);
        return;
    }
    // Repeats the condition of UpdateButtons, so the rule holds even if this is reached without
    // the button.
    if (group->useCount != 0)
        return;
    group->deleted = true;
    BuildTree(entry->kst);
}

// Goes by the tags of the node and its parents, not by the current selection. The name goes
// straight into the register value; StoreCurrentAsset starts from a copy of that value and so
// preserves it. Groups and cost centres are refused.
bool TfrmAbu::Rename(const model::TNode& node, const QString& name)
{
    if (!WriteAllowed() || node.GetLevel() != TRegisterTree::kAsset)
        return false;
    const model::TNode* groupNode = node.GetParent();
    TRegisterCostCentre* entry = m_value.CostCentre(groupNode->GetParent()->GetTag());
    TRegisterAsset* asset = entry ? entry->Asset(groupNode->GetTag(), node.GetTag()) : nullptr;
    if (!asset)
        return false;
    asset->value.name = name;
    return true;
}

void TfrmAbu::ShowBroken(const TAbusField& place, const QString& message)
{
    // The context is switched only if the place lies outside the cost centres on display, so the
    // user's view is kept where possible. The message follows the selection, so the place
    // concerned is visible behind it.
    const std::vector<std::int32_t> shown = m_abus.CostCentresOf(m_context);
    if (std::find(shown.begin(), shown.end(), place.kst) == shown.end())
        SetContext(place.kst);
    if (place.assetId != TAbusField::kNoAsset)
        BuildTree(place.kst, place.groupId, place.assetId);
    else
        BuildTree(place.kst, place.groupId);
    platform::ShowError(message);
}

void TfrmAbu::OkClick()
{
    const bool write = WriteAllowed();
    // Without write access OK has a meaning only in pick mode, where it confirms the choice and
    // skips both storing and Apply.
    if (!write && !m_pickMode)
        return;
    if (write) {
        if (!StoreCurrentAsset())
            return;
        TAbusIdMap ids;
        const auto result = m_abus.Apply(m_value, &ids);
        // The dialog stays open with the edit intact after a failure. An empty message means there
        // is nothing to tell here, so only a result with text moves the selection to its field.
        if (!result.Ok()) {
            if (!result.message.isEmpty())
                ShowBroken(result.field, result.message);
            return;
        }
        // A new asset chosen in pick mode answers the id it was given.
        if (const auto given = ids.find(m_chosen); given != ids.end())
            m_chosen = given->second;
    }
    accept();
}

// ------------------------------------------------------------ TAbus.ShowDialog

bool ShowAbuDialog(TAbus& abus, QWidget* parent, std::int32_t kst, bool pickMode, const QString& caption,
                   std::int32_t* pickedAsset)
{
    // Preset to -1, so a caller sees "none" if the dialog is cancelled.
    if (pickedAsset)
        *pickedAsset = -1;
    TfrmAbu dialog(abus, parent);
    if (!caption.isEmpty())
        dialog.SetCaption(caption);
    dialog.SetContext(kst);
    dialog.SetPickMode(pickMode);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok && pickedAsset)
        *pickedAsset = dialog.ChosenAsset();
    return ok;
}

// Other code opens the dialog through a request handed to the UI services, without depending on
// this window. One editor picks an asset, the other edits the register; both answer false without
// a register or when the dialog is cancelled.
void RegisterAbuPick(platform::UiServices& ui)
{
    ui.RegisterEditor(kAbuPickEditorKind, [](TAbuPickRequest& request) {
        if (!request.assets)
            return false;
        // The dialog opens on the cost centre of the preset asset.
        std::int32_t kst = kKSTZwischenablage;
        // A negative id stands for no preset. Then, or if the asset cannot be loaded, the dialog
        // opens on "Zwischenablage".
        if (request.assetId >= 0) {
            if (const std::unique_ptr<TAbuItem> asset = request.assets->LoadItem(request.assetId))
                kst = asset->GetKST();
        }
        // Kept apart from the request until OK, so cancelling leaves the preset asset as it was.
        std::int32_t picked = -1;
        if (!ShowAbuDialog(*request.assets, QApplication::activeWindow(), kst, true, request.caption, &picked))
            return false;
        request.assetId = picked;
        return true;
    });
    ui.RegisterEditor(kAbusEditorKind, [](TAbusEditRequest& request) {
        return request.assets
               && ShowAbuDialog(*request.assets, QApplication::activeWindow(), request.kst, false, request.caption);
    });
}

} // namespace finance
