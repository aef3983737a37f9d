#include "finance/ui/abudlg.h"

#include "finance/abuadapter.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/foerder.h"
#include "finance/kredit.h"
#include "finance/ui/abugroupdlg.h"
#include "finance/ui/umlagepage.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/tree.h"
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
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace finance {

namespace {

constexpr int kKindRole = Qt::UserRole;
constexpr int kPointerRole = Qt::UserRole + 1;
constexpr int kIdRole = Qt::UserRole + 2;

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
        return {};
    }
};

QString Money(platform::Extended value)
{
    return platform::FormatNumber(value, 2);
}

void SetRow(QTableWidget* table, int row, const QStringList& texts)
{
    for (int column = 0; column < texts.size(); ++column)
        table->setItem(row, column, ReadOnlyCell(texts[column], column > 0));
}

} // namespace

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

QTableWidgetItem* ReadOnlyCell(const QString& text, bool right)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

struct TfrmAbu::TSavedUmlage {
    TAbuGroupe* group;
    std::int32_t id;
    structure::TUmlageInfo umlage;
};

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
    m_tree = new QTreeWidget(splitter);
    m_tree->setObjectName(QStringLiteral("tvwInvName"));
    m_tree->setHeaderHidden(true);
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
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    for (int row = 0; row < kRowCount; ++row) {
        auto* caption = new QTableWidgetItem;
        caption->setFlags(Qt::ItemIsEnabled);
        m_grid->setItem(row, 0, caption);
        auto* value = new QTableWidgetItem;
        if (row == kRowHeading)
            value->setFlags(Qt::ItemIsEnabled);
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setItem(row, 1, value);
    }
    zugangLayout->addWidget(m_grid, 1);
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
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TfrmAbu::NodeSelected);
    connect(m_tree, &QTreeWidget::itemChanged, this, &TfrmAbu::ItemRenamed);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->data(0, kKindRole).toInt() == kNodeGroup && m_btnChangeGrp->isEnabled())
            ChangeGroup();
    });
    connect(m_grid, &QTableWidget::cellChanged, this, &TfrmAbu::GridChanged);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        if (row == kRowLife)
            ToggleLifeUnit();
    });
    connect(m_chkIsRBW, &QCheckBox::toggled, this, &TfrmAbu::UpdateCaptions);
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
    for (QObject* view : std::initializer_list<QObject*>{m_tree, m_grid, m_picker, m_pages, m_chkIsRBW, m_edtDate})
        view->blockSignals(true);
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

void TfrmAbu::SetCell(int row, const QString& text)
{
    const bool filling = m_filling;
    m_filling = true;
    m_grid->item(row, 1)->setText(text);
    m_filling = filling;
}

int TfrmAbu::MonthOfRow(int row, int fallback) const
{
    return model::TTime::ParseMonth(Cell(row), fallback);
}

// ------------------------------------------------------------ loading

void TfrmAbu::SetContext(std::int32_t kst)
{
    m_context = kst;
    if (kst == kKSTAll) {
        m_edtKST->setText(QStringLiteral("alle Kostenstellen"));
    } else if (kst == kKSTZwischenablage) {
        m_edtKST->setText(kZwischenablageName);
    } else {
        QStringList path;
        for (const model::TNode* node = m_model.Strukt(structure::StructureKind::KST).FindNodeById(kst);
             node && node->GetParent(); node = node->GetParent())
            path.prepend(node->GetCaption());
        m_edtKST->setText(path.join(QLatin1Char('\\')));
    }
    Reload(false);
}

void TfrmAbu::SetPickMode(bool on)
{
    m_pickMode = on;
    m_btnOK->setText(on ? QStringLiteral("Übernehmen") : QStringLiteral("OK"));
    UpdateButtons();
}

void TfrmAbu::Reload(bool save)
{
    m_asset = nullptr;
    m_group = nullptr;
    m_entry = nullptr;
    if (save) {
        m_abus.SaveChanges();
        m_savedUmlage.clear();
    }
    m_abus.OpenItemQuery();
    m_abus.LoadGroups(m_context, false);
    BuildTree();
}

void TfrmAbu::BuildTree()
{
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    m_asset = nullptr;
    m_group = nullptr;
    m_entry = nullptr;
    for (const std::unique_ptr<TAbuKST>& entry : m_abus.Loaded()) {
        auto* top = new QTreeWidgetItem(m_tree, {entry->GetName()});
        top->setData(0, kKindRole, kNodeEntry);
        top->setData(0, kPointerRole, QVariant::fromValue<quintptr>(quintptr(entry.get())));
        for (int g = 0; g < entry->GroupCount(); ++g) {
            TAbuGroupe* group = entry->Group(g);
            if (group->IsDeleted())
                continue;
            if (entry->GetID() == kKSTZwischenablage && group->GetID() != kPapierkorbGroupId)
                continue;
            auto* groupNode = new QTreeWidgetItem(top, {group->GetName()});
            groupNode->setData(0, kKindRole, kNodeGroup);
            groupNode->setData(0, kPointerRole, QVariant::fromValue<quintptr>(quintptr(group)));
            groupNode->setData(0, kIdRole, group->GetID());
            for (const auto& asset : group->Items()) {
                if (asset->IsDeleted())
                    continue;
                auto* assetNode = new QTreeWidgetItem(groupNode, {asset->GetName()});
                assetNode->setData(0, kKindRole, kNodeAsset);
                assetNode->setData(0, kPointerRole, QVariant::fromValue<quintptr>(quintptr(asset.get())));
                assetNode->setData(0, kIdRole, asset->GetID());
                if (WriteAllowed())
                    assetNode->setFlags(assetNode->flags() | Qt::ItemIsEditable);
            }
        }
    }
    m_tree->expandAll();
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    NodeSelected();
}

void TfrmAbu::NodeSelected()
{
    StoreCurrentAsset();
    m_asset = nullptr;
    m_group = nullptr;
    m_entry = nullptr;
    QTreeWidgetItem* node = m_tree->currentItem();
    const int kind = node ? node->data(0, kKindRole).toInt() : 0;
    QTreeWidgetItem* entryNode = node;
    while (entryNode && entryNode->parent())
        entryNode = entryNode->parent();
    if (entryNode)
        m_entry = reinterpret_cast<TAbuKST*>(entryNode->data(0, kPointerRole).value<quintptr>());
    if (kind == kNodeAsset) {
        m_group = reinterpret_cast<TAbuGroupe*>(node->parent()->data(0, kPointerRole).value<quintptr>());
        m_asset = reinterpret_cast<TAbuItem*>(node->data(0, kPointerRole).value<quintptr>());
    } else if (kind == kNodeGroup) {
        m_group = reinterpret_cast<TAbuGroupe*>(node->data(0, kPointerRole).value<quintptr>());
    }
    if (m_asset) {
        m_pages->show();
        ShowAsset();
    } else {
        m_pages->hide();
    }
    m_rbErtrag->setEnabled(WriteAllowed() && m_group && m_group->GetAfaArt() == kAfaLinear);
    UpdateButtons();
}

void TfrmAbu::ShowAsset()
{
    m_filling = true;
    m_years = false;
    SetCell(kRowInvest, Money(m_asset->GetInvest()));
    SetCell(kRowEigen, Money(m_asset->GetEigenleistung()));
    SetCell(kRowZugang, MonthText(m_asset->GetInvestdatum()));
    SetCell(kRowInbetrieb, MonthText(m_asset->GetInbetriebnahme()));
    SetCell(kRowLife, QString::number(m_asset->GetNutzungsdauer()));
    for (int i = 0; i < TAbuItem::kPaymentPeriods; ++i)
        SetCell(kRowFirstPayment + i, QString::number(m_asset->GetZahlung(i)));
    m_lblInfo->setText(Money(m_asset->GetAbzugskapital()));
    m_lvwKapital->setRowCount(0);
    m_btnKapital->setEnabled(m_asset->GetAbzugskapital() != 0);
    m_chkIsRBW->setChecked(m_asset->IsOhneZahlung());
    m_rbErtrag->setChecked(m_asset->IsSonderposten());
    m_rbKapital->setChecked(!m_asset->IsSonderposten());
    m_chkAbgang->setChecked(m_asset->GetAbgang().vorzeitig);
    m_edtDate->setText(MonthText(m_asset->GetAbgang().month));
    m_edtAbgang->setText(Money(m_asset->GetAbgang().erloes));
    m_lblRBW->clear();

    // Transfers from assets under construction onto this asset.
    m_dbgUmbuchung->setRowCount(0);
    platform::db::Query query(m_abus.Db());
    query.SetSql(QStringLiteral("SELECT * FROM ")
                 + platform::db::QuoteIdentifier(m_abus.FindWorkFile(kAucTransactionTable))
                 + QStringLiteral(" WHERE (dest_id = :dest_id) ORDER BY datum"));
    query.SetParam(QStringLiteral("dest_id"), m_asset->GetID());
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
    const int first = MonthOfRow(kRowZugang, m_model.Time().GetBeginMonth());
    for (int i = 0; i < TAbuItem::kPaymentPeriods; ++i)
        caption(kRowFirstPayment + i,
                QStringLiteral("     ") + MonthText(first + i * m_model.Time().MonthsPerPeriod()));
    for (int row = kRowHeading; row < kRowCount; ++row)
        m_grid->setRowHidden(row, rbw);
    m_sbRBW->setVisible(rbw);
}

void TfrmAbu::UpdateButtons()
{
    const bool papierkorb = m_group && m_group->GetID() == kPapierkorbGroupId;
    m_btnChangeGrp->setEnabled(m_group && !papierkorb);
    m_btnDelGrp->setEnabled(m_group && (m_group->GetUseCount() == 0 || papierkorb));
    m_btnDelGrp->setText(papierkorb ? QStringLiteral("Papierkorb leeren") : QStringLiteral("Gruppe l&öschen"));
    m_btnNewInvest->setEnabled(m_group && !papierkorb && m_context != kKSTZwischenablage);
    m_btnDelInvest->setEnabled(m_asset != nullptr);
    m_btnNewGrp->setEnabled(m_context != kKSTZwischenablage);
    if (m_pickMode && m_asset)
        m_chosen = m_asset->GetID();
    if (!WriteAllowed()) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_btnNewInvest, m_btnDelInvest, m_btnNewGrp, m_btnChangeGrp,
                                                         m_btnDelGrp, m_chkAbgang, m_edtDate, m_edtAbgang, m_rbKapital,
                                                         m_rbErtrag, m_chkIsRBW})
            w->setEnabled(false);
        if (!m_pickMode)
            m_btnOK->setEnabled(false);
        m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}

// ------------------------------------------------------------ editing

void TfrmAbu::GridChanged(int row, int column)
{
    if (m_filling || column != 1 || !m_asset)
        return;
    if (row == kRowZugang || row == kRowInbetrieb) {
        const int zugang = MonthOfRow(kRowZugang, m_asset->GetInvestdatum());
        const int inbetrieb = MonthOfRow(kRowInbetrieb, m_asset->GetInbetriebnahme());
        if (inbetrieb < zugang)
            SetCell(kRowInbetrieb, MonthText(zugang));
        if (row == kRowZugang)
            UpdateCaptions();
    }
}

void TfrmAbu::ToggleLifeUnit()
{
    if (!m_asset)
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

bool TfrmAbu::StoreCurrentAsset()
{
    if (!m_asset || !WriteAllowed())
        return true;
    auto number = [this](int row, platform::Extended fallback) {
        const std::optional<platform::Extended> value = platform::ParseNumber(Cell(row));
        return value ? *value : fallback;
    };
    TAssetValue value = m_asset->Values();
    value.invest = number(kRowInvest, value.invest);
    value.eigenleistung = number(kRowEigen, value.eigenleistung);
    value.investdatum = MonthOfRow(kRowZugang, value.investdatum);
    value.inbetriebnahme = MonthOfRow(kRowInbetrieb, value.inbetriebnahme);
    const double life = double(number(kRowLife, m_years ? value.nutzungsdauer / 12.0 : value.nutzungsdauer));
    std::int32_t months = std::int32_t(std::max(0L, m_years ? std::lround(life * 12) : std::lround(life)));
    if (months < 6 && m_group && m_group->GetAfaArt() == kAfaLinear) {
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
    if (const std::optional<platform::Extended> erloes = platform::ParseNumber(m_edtAbgang->text()))
        value.abgang.erloes = *erloes;
    m_asset->SetReserved(false);
    const auto result = m_asset->Apply(value);
    if (!result.message.isEmpty()) {
        // The asset keeps what it had; the user hears why.
        platform::ShowError(result.message);
        return false;
    }
    return result.Ok();
}

void TfrmAbu::ShowResidualValue()
{
    if (!m_asset)
        return;
    const platform::Extended invest = platform::ParseNumber(Cell(kRowInvest)).value_or(m_asset->GetInvest());
    platform::Extended value = invest;
    if (m_group && m_group->GetAfaArt() == kAfaLinear) {
        const double life = double(platform::ParseNumber(Cell(kRowLife)).value_or(0));
        const long months = m_years ? std::lround(life * 12) : std::lround(life);
        const int month = model::TTime::ParseMonth(m_edtDate->text(), m_asset->GetAbgang().month);
        const int d = month - MonthOfRow(kRowInbetrieb, m_asset->GetInbetriebnahme()) + 1;
        // Without a life there is nothing to divide by.
        value = months <= 0 ? 0 : invest - d * invest / months;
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
    if (!m_asset)
        return;
    FillAbzugskapital(m_abus, *m_lvwKapital, m_asset->GetID(), m_asset->GetInvest());
    m_btnKapital->setEnabled(true);
}

void FillAbzugskapital(TAbus& abus, QTableWidget& list, std::int32_t assetId, platform::Extended invest)
{
    structure::TPlanModel& model = abus.Model();
    list.setRowCount(0);
    const TVorgabenContext context{&model, &abus, nullptr};
    auto section = [&](const QString& table, const QString& heading, bool subsidies) {
        platform::db::Query query(abus.Db());
        const QString file = platform::FindFileIgnoringCase(model.WorkFolder(), table);
        if (file.isEmpty())
            return;
        query.SetSql(QStringLiteral("SELECT * FROM ") + platform::db::QuoteIdentifier(file)
                     + QStringLiteral(" WHERE (INVID = :INVID)"));
        query.SetParam(QStringLiteral("INVID"), assetId);
        query.Open();
        if (query.Eof())
            return;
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
    StoreCurrentAsset();
    if (m_picker->isVisible()) {
        m_picker->hide();
        return;
    }
    const QModelIndex context = m_context == kKSTZwischenablage ? m_pickItems->ExtraIndex(nullptr, 0)
                                                                : m_pickItems->IndexOfId(m_context);
    if (context.isValid())
        m_picker->setCurrentIndex(context);
    m_picker->expandAll();
    m_picker->show();
}

// Only a cost centre without children, or "Zwischenablage", is chosen.
void TfrmAbu::PickerChosen(const QModelIndex& index)
{
    if (!index.isValid() || m_pickItems->rowCount(index) > 0)
        return;
    const std::int32_t kst = index.data(structure::TStruktModel::kIdRole).toInt();
    m_picker->hide();
    if (kst == m_context)
        return;
    StoreCurrentAsset();
    m_asset = nullptr;
    m_abus.SaveChanges();
    m_savedUmlage.clear();
    SetContext(kst);
}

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
    if (!m_entry || !m_group || !WriteAllowed())
        return;
    StoreCurrentAsset();
    QTreeWidgetItem* groupNode = m_tree->currentItem();
    if (groupNode && groupNode->data(0, kKindRole).toInt() == kNodeAsset)
        groupNode = groupNode->parent();
    TAbuItem* asset = m_abus.NewAsset(*m_entry, *m_group);
    m_asset = nullptr;
    const QSignalBlocker block(m_tree);
    auto* node = new QTreeWidgetItem(groupNode, {asset->GetName()});
    node->setData(0, kKindRole, kNodeAsset);
    node->setData(0, kPointerRole, QVariant::fromValue<quintptr>(quintptr(asset)));
    node->setData(0, kIdRole, asset->GetID());
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    groupNode->setExpanded(true);
    m_tree->setCurrentItem(node);
    NodeSelected();
}

void TfrmAbu::DeleteAsset()
{
    if (!m_asset || !WriteAllowed())
        return;
    TAbuItem* asset = m_asset;
    m_asset = nullptr;
    asset->SetDeleted(true);
    QTreeWidgetItem* node = m_tree->currentItem();
    QTreeWidgetItem* parent = node ? node->parent() : nullptr;
    {
        const QSignalBlocker block(m_tree);
        delete node;
        m_tree->setCurrentItem(parent);
    }
    NodeSelected();
}

void TfrmAbu::RememberUmlage(TAbuGroupe& group)
{
    for (const TSavedUmlage& saved : m_savedUmlage)
        if (saved.id == group.GetID())
            return;
    m_savedUmlage.push_back({&group, group.GetID(), group.GetUmlage()});
}

void TfrmAbu::RestoreUmlage()
{
    // Groups that were changed are still loaded: the dialog reloads only
    // after saving, which commits what was remembered.
    for (const TSavedUmlage& saved : m_savedUmlage)
        if (saved.group && saved.group->GetUmlage() != saved.umlage)
            saved.group->SetUmlage(saved.umlage);
    m_savedUmlage.clear();
}

void TfrmAbu::NewGroup()
{
    if (m_context == kKSTZwischenablage || !WriteAllowed())
        return;
    StoreCurrentAsset();
    TAbuGroupe tmpl(&m_abus);
    tmpl.SetKST(m_context);
    tmpl.SetUmlageValue({0, -1, 0, -1});
    const structure::TUmlageInfo before = tmpl.GetUmlage();
    if (!EditAbuGroup(m_model, tmpl, m_context, this)) {
        m_abus.GiveBackGroupID(tmpl.GetID());
        return;
    }
    TAbuGroupe* added = m_abus.AddGroup(tmpl.GetKST(), &tmpl);
    // The template moved the use counts to its targets; the added group
    // holds them now and gives them back when the dialog is cancelled.
    m_savedUmlage.push_back({added, added->GetID(), before});
    const std::int32_t id = added->GetID();
    BuildTree();
    for (QTreeWidgetItem* item : m_tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
        if (item->data(0, kKindRole).toInt() == kNodeGroup && item->data(0, kIdRole).toInt() == id) {
            m_tree->setCurrentItem(item);
            break;
        }
}

void TfrmAbu::ChangeGroup()
{
    if (!m_group || m_group->GetID() == kPapierkorbGroupId || !WriteAllowed())
        return;
    StoreCurrentAsset();
    TAbuGroupe* group = m_group;
    RememberUmlage(*group);
    if (!EditAbuGroup(m_model, *group, m_entry ? m_entry->GetID() : m_context, this))
        return;
    const std::uint8_t mode = group->GetLifeChangeMode();
    group->SetLifeChangeMode(0);
    if (mode == 2) {
        // The group's Apply has written the loaded cost centre and given
        // every cost centre's assets the new life: read it again.
        m_asset = nullptr;
        m_savedUmlage.clear();
        Reload(false);
        return;
    }
    const QString name = group->GetName();
    const std::int32_t id = group->GetID();
    const QSignalBlocker block(m_tree);
    for (QTreeWidgetItem* item : m_tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
        if (item->data(0, kKindRole).toInt() == kNodeGroup && item->data(0, kIdRole).toInt() == id)
            item->setText(0, name);
    if (m_asset && mode == 1)
        ShowAsset();
}

void TfrmAbu::DeleteGroup()
{
    if (!m_group || !WriteAllowed())
        return;
    TAbuGroupe* group = m_group;
    if (group->GetKST() == kKSTAll
        && platform::Ui().ShowMessage(
               platform::MsgKind::Confirmation, QStringLiteral("ACHTUNG"),
               QStringLiteral("Die Gruppe ist in allen Kostenstellen vorhanden.\n\rWenn Sie diese löschen werden "
                              "Anlagen in anderen Kostenstellen\n\rdie der Gruppe zugeordnet sind ebenfalls "
                              "gelöscht.\n\rMöchten Sie fortfahren ?"),
               platform::MbYes | platform::MbNo)
               != platform::MbYes)
        return;
    StoreCurrentAsset();
    m_asset = nullptr;
    if (group->GetID() == kPapierkorbGroupId) {
        for (const auto& asset : group->Items())
            asset->SetDeleted(true);
        BuildTree();
        return;
    }
    if (group->GetUseCount() != 0)
        return;
    group->SetDeleted(true);
    BuildTree();
}

void TfrmAbu::ItemRenamed(QTreeWidgetItem* item, int column)
{
    if (column != 0 || !item || !WriteAllowed())
        return;
    const int kind = item->data(0, kKindRole).toInt();
    const QString text = item->text(0).trimmed();
    if (text.isEmpty())
        return;
    if (kind == kNodeAsset)
        reinterpret_cast<TAbuItem*>(item->data(0, kPointerRole).value<quintptr>())->SetName(text);
    else if (kind == kNodeGroup)
        reinterpret_cast<TAbuGroupe*>(item->data(0, kPointerRole).value<quintptr>())->SetName(text);
}

void TfrmAbu::OkClick()
{
    if (!WriteAllowed() && !m_pickMode)
        return;
    if (!StoreCurrentAsset())
        return;
    m_savedUmlage.clear();
    accept();
}

void TfrmAbu::reject()
{
    RestoreUmlage();
    platform::ui::TUserWin::reject();
}

// ------------------------------------------------------------ TAbus.ShowDialog

bool ShowAbuDialog(TAbus& abus, QWidget* parent, std::int32_t kst, bool pickMode, const QString& caption,
                   std::int32_t* pickedAsset)
{
    if (pickedAsset)
        *pickedAsset = -1;
    bool ok = false;
    try {
        TfrmAbu dialog(abus, parent);
        if (!caption.isEmpty())
            dialog.SetCaption(caption);
        dialog.SetContext(kst);
        dialog.SetPickMode(pickMode);
        ok = dialog.exec() == QDialog::Accepted;
        if (ok) {
            abus.SaveChanges();
            if (pickedAsset)
                *pickedAsset = dialog.ChosenAsset();
        }
    } catch (...) {
        abus.FreeGroups();
        abus.CloseItemQuery();
        throw;
    }
    abus.FreeGroups();
    abus.CloseItemQuery();
    return ok;
}

void RegisterAbuPick(platform::UiServices& ui)
{
    ui.RegisterEditor(kAbuPickEditorKind, [](TAbuPickRequest& request) {
        if (!request.assets)
            return false;
        // The dialog opens on the cost centre of the preset asset.
        std::int32_t kst = kKSTZwischenablage;
        if (request.assetId >= 0) {
            if (const std::unique_ptr<TAbuItem> asset = request.assets->LoadItem(request.assetId))
                kst = asset->GetKST();
        }
        std::int32_t picked = -1;
        if (!ShowAbuDialog(*request.assets, QApplication::activeWindow(), kst, true, request.caption, &picked))
            return false;
        request.assetId = picked;
        return true;
    });
}

} // namespace finance
