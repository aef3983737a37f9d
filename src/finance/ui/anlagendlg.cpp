#include "finance/ui/anlagendlg.h"

#include "calc/vari.h"
#include "finance/abubau.h"
#include "finance/abus.h"
#include "finance/ui/abudlg.h"
#include "finance/ui/umlagecontrol.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/tree.h"
#include "model/ui/fieldhint.h"
#include "model/ui/realedit.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/numberformat.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/ktgroups.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "structure/ui/struktmodel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <cmath>
#include <functional>

namespace finance {

namespace {

// The list's columns while it shows a cost centre's groups.
QStringList GroupListHeader()
{
    return {QStringLiteral("Gruppe"), QStringLiteral("Nutzung"), QStringLiteral("Preissteigerung"),
            QStringLiteral("Abschreibung")};
}

// The number in a field; a text that is none is said at the field, and its
// owner shows the stored value again.
std::optional<platform::Extended> ReadNumber(QLineEdit* field)
{
    std::optional<platform::Extended> value = platform::ParseNumber(field->text());
    if (!value)
        model::ShowFieldHint(field, model::InvalidNumberText(field->text()));
    return value;
}

constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kPointerRole = Qt::UserRole + 2;
// The id of a cost centre in the tree, and of a group there.
constexpr int kNodeIdRole = structure::TStruktModel::kIdRole;

// Pages in the order of the page control.
enum Page { kTabAuswahl, kTabZugang, kTabAbschreibung, kTabAbzug, kTabUmbuchung, kTabGruppe, kTabUmlage, kTabCount };

// "über Kostenstelle", the allocation control's one kind of the register's
// own: the rest goes by the allocation of the entry's cost centre.
constexpr std::uint8_t kUmlageKostenstelle = TUmlageControl::kFirstExtraKind;

template <class T>
T* PointerOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<T*>(item->data(0, kPointerRole).value<quintptr>()) : nullptr;
}

template <class T>
QVariant PointerData(const T* pointer)
{
    return QVariant::fromValue<quintptr>(quintptr(pointer));
}

// A month field ("MM.JJJJ").
QLineEdit* MonthField(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setMaxLength(7);
    field->setMaximumWidth(80);
    return field;
}

QComboBox* AfaBox(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems({QStringLiteral("linear"), QStringLiteral("keine")});
    return box;
}

// The caption of a life field, which switches its unit when clicked.
QToolButton* LifeLabel(QWidget* parent, const char* name)
{
    auto* label = new QToolButton(parent);
    label->setObjectName(QLatin1String(name));
    label->setText(QStringLiteral("Nutzungsdauer [Mon.] :"));
    label->setAutoRaise(true);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// The payment editor takes digits only and starts with the percentage alone.
class TPercentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("sgZahlungEditor"));
        editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), editor));
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        QString text = index.data().toString();
        text.remove(QLatin1Char('%'));
        static_cast<QLineEdit*>(editor)->setText(text.trimmed());
    }
};

} // namespace

// The cost-centre tree with the groups of every leaf cost centre as extra
// rows under it, in the adapters' order, the group items behind them. It
// shows the dialog's own images: a folder for an inner cost centre, a closed
// one for a leaf, a file for a group. A group's caption typed in the tree
// goes to the dialog's rename.
class TCostCentreItems : public structure::TStruktModel {
public:
    enum Kind { kNone = -1, kInner = 0, kLeaf = 1, kGroup = 2 };
    using TRename = std::function<bool(TAnlageGruppeItem&, const QString&)>;

    TCostCentreItems(structure::TStrukt& kst, TAnlageGruppeInterface& groups, bool editable, TRename rename,
                     QObject* parent)
        : TStruktModel(kst, Captions, parent), m_groups(groups), m_editable(editable), m_rename(std::move(rename))
    {
        QStyle* style = QApplication::style();
        m_inner = style->standardIcon(QStyle::SP_DirIcon);
        m_leaf = style->standardIcon(QStyle::SP_DirClosedIcon);
        m_group = style->standardIcon(QStyle::SP_FileIcon);
        // A replaced tree dropped the group rows.
        connect(this, &QAbstractItemModel::modelReset, this, [this] { Refresh(); });
    }

    // The group rows as the adapters hold them now. A leaf keeps the rows
    // its groups still start with (and so the selection on them) and gets
    // the rest anew.
    void Refresh()
    {
        std::unordered_set<const model::TNode*> live;
        std::function<void(const model::TNode*)> walk = [&](const model::TNode* node) {
            for (const model::TNode* child = node->GetFirstChild(); child; child = node->GetNextChild(child)) {
                live.insert(child);
                RefreshNode(child);
                walk(child);
            }
        };
        walk(Tree().GetRoot());
        for (auto it = m_rows.begin(); it != m_rows.end();)
            it = live.count(it->first) ? std::next(it) : m_rows.erase(it);
    }

    int KindOf(const QModelIndex& index) const
    {
        if (IsExtraRow(index))
            return kGroup;
        const model::TNode* node = NodeOf(index);
        return node ? node->HasChildren() ? kInner : kLeaf : kNone;
    }

    TAnlageGruppeItem* GroupOf(const QModelIndex& index) const
    {
        const model::TNode* parent = nullptr;
        int row = 0;
        if (!IsExtraRow(index, &parent, &row))
            return nullptr;
        return m_rows.at(parent)[std::size_t(row)];
    }

    QModelIndex IndexOfGroup(const TAnlageGruppeItem* group) const
    {
        for (const auto& [node, groups] : m_rows)
            for (int row = 0; row < ExtraRowCount(node); ++row)
                if (groups[std::size_t(row)] == group)
                    return ExtraIndex(node, row);
        return {};
    }

    void GroupRenamed(const TAnlageGruppeItem* group)
    {
        const QModelIndex index = IndexOfGroup(group);
        const model::TNode* parent = nullptr;
        if (IsExtraRow(index, &parent))
            ExtraRowsChanged(parent, index.row(), index.row());
    }

protected:
    QVariant NodeData(const model::TNode& node, int role) const override
    {
        if (role == Qt::DecorationRole)
            return node.HasChildren() ? m_inner : m_leaf;
        return TStruktModel::NodeData(node, role);
    }

    QVariant ExtraData(const model::TNode* parent, int row, int role) const override
    {
        const TAnlageGruppeItem* group = m_rows.at(parent)[std::size_t(row)];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return group->Name;
        case Qt::DecorationRole: return m_group;
        case kNodeIdRole: return group->ID;
        default: return {};
        }
    }

    Qt::ItemFlags ExtraFlags(const model::TNode* parent, int row) const override
    {
        const Qt::ItemFlags flags = TStruktModel::ExtraFlags(parent, row);
        return m_editable ? flags | Qt::ItemIsEditable : flags;
    }

    bool SetExtraData(const model::TNode* parent, int row, const QVariant& value) override
    {
        return m_rename(*m_rows.at(parent)[std::size_t(row)], value.toString());
    }

private:
    void RefreshNode(const model::TNode* node)
    {
        std::vector<TAnlageGruppeItem*> now;
        const structure::TNodeData* data = structure::NodeDataOf(node);
        if (data && !node->HasChildren())
            for (TAnlageGruppeItem* group : m_groups.GroupsOfKST(data->GetId()))
                if (!group->Deleted)
                    now.push_back(group);
        // The model's count says which of the rows held are shown.
        std::vector<TAnlageGruppeItem*>& held = m_rows[node];
        held.resize(std::size_t(ExtraRowCount(node)));
        std::size_t keep = 0;
        while (keep < held.size() && keep < now.size() && held[keep] == now[keep])
            ++keep;
        if (keep < held.size())
            RemoveExtraRows(node, int(keep), int(held.size() - keep), [&] { held.resize(keep); });
        if (now.size() > keep)
            InsertExtraRows(node, int(keep), int(now.size() - keep), [&] { held = now; });
        if (keep > 0) // a group kept may have been renamed
            ExtraRowsChanged(node, 0, int(keep) - 1);
    }

    TAnlageGruppeInterface& m_groups;
    const bool m_editable;
    const TRename m_rename;
    QIcon m_inner;
    QIcon m_leaf;
    QIcon m_group;
    // The groups shown under each cost centre, as many as its extra rows.
    std::unordered_map<const model::TNode*, std::vector<TAnlageGruppeItem*>> m_rows;
};

TAnlagenDlg::TAnlagenDlg(TAssetAdapters& adapters, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TAnlagenDlg")), m_adapters(adapters), m_model(adapters.Register().Model())
{
    setObjectName(QStringLiteral("AnlagenDlg"));
    setWindowTitle(QStringLiteral("Anlagenbuchhaltung"));
    resize(1040, 560);
    auto* layout = new QVBoxLayout(this);
    BuildNameRow(layout);
    auto* body = new QSplitter(Qt::Horizontal, this);
    BuildTreeAndList(body);
    m_pages = new QTabWidget(body);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    body->setStretchFactor(1, 1);
    body->setSizes({300, 600});
    layout->addWidget(body, 1);
    auto* auswahl = new QWidget(m_pages);
    auswahl->setObjectName(QStringLiteral("tsAuswahl"));
    m_pages->addTab(auswahl, QStringLiteral("Auswahl"));
    BuildZugangPage();
    BuildAbschreibungPage();
    BuildAbzugPages();
    BuildGruppendatenPage();
    BuildUmlagePage();
    BuildButtons(layout);
    ConnectFields();

    FinishSetup();
    SetEditable(WriteAllowed());
    if (!WriteAllowed()) {
        for (QWidget* w : std::initializer_list<QWidget*>{
                 m_edtName, m_cbOhneZahlung, m_redtInvest, m_redtEigenleistung, m_teZugang, m_teInbetriebnahme,
                 m_cbAbschreibungsart, m_edtNutzung, m_edtPreissteigerung, m_panelAbgang, m_cbAbschreibungsartGruppe,
                 m_edtNutzungGruppe, m_edtPreissteigerungGruppe, m_cblVarianten, m_cblKostenstellen,
                 m_btnAlleAuswaehlen, m_btnAlleLoeschen, m_btnAnlegen, m_umlage, m_btnOK})
            w->setEnabled(false);
        m_umlage->SetChangesAllowed(false);
        m_sgZahlung->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_lvAnlagen->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_lvSymbole->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }

    m_adapters.Assets().ImportProgress = nullptr;
    BuildTree();
    ClearFields();
    SetPageMode(kPageNone);
    m_tracking = true;
}


void TAnlagenDlg::BuildNameRow(QVBoxLayout* layout)
{
    auto* nameRow = new QHBoxLayout;
    m_lblName = new QLabel(QStringLiteral("Anlagename :"), this);
    m_lblName->setObjectName(QStringLiteral("lblName"));
    m_lblName->setMinimumWidth(110);
    m_edtName = new QLineEdit(this);
    m_edtName->setObjectName(QStringLiteral("edtName"));
    nameRow->addWidget(m_lblName);
    nameRow->addWidget(m_edtName, 1);
    layout->addLayout(nameRow);
}

void TAnlagenDlg::BuildTreeAndList(QSplitter* body)
{
    auto* left = new QSplitter(Qt::Vertical, body);
    m_kstItems = new TCostCentreItems(
        m_model.Strukt(structure::StructureKind::KST), m_adapters.Groups(), WriteAllowed(),
        [this](TAnlageGruppeItem& group, const QString& text) { return TreeRenamed(group, text); }, this);
    m_tvKST = new QTreeView(left);
    m_tvKST->setObjectName(QStringLiteral("tvKST"));
    m_tvKST->setModel(m_kstItems);
    m_tvKST->setHeaderHidden(true);
    m_tvKST->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tvKST->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* refresh = new QAction(QStringLiteral("Aktualisieren"), m_tvKST);
    refresh->setObjectName(QStringLiteral("mnuAktualisieren"));
    m_tvKST->addAction(refresh);
    // The list in its report view, and an icon and list view of the same
    // rows with the same selection.
    m_listStack = new QStackedWidget(left);
    m_listStack->setObjectName(QStringLiteral("ListStack"));
    m_lvAnlagen = new QTreeWidget(m_listStack);
    m_lvAnlagen->setObjectName(QStringLiteral("lvAnlagen"));
    m_lvAnlagen->setRootIsDecorated(false);
    m_lvAnlagen->setColumnCount(4);
    // Until a node is chosen the empty list is that of a cost centre's
    // groups, not one of numbered columns.
    m_lvAnlagen->setHeaderLabels(GroupListHeader());
    m_lvAnlagen->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_lvSymbole = new QListView(m_listStack);
    m_lvSymbole->setObjectName(QStringLiteral("lvSymbole"));
    m_lvSymbole->setModel(m_lvAnlagen->model());
    m_lvSymbole->setSelectionModel(m_lvAnlagen->selectionModel());
    m_lvSymbole->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_lvSymbole->setResizeMode(QListView::Adjust);
    m_listStack->addWidget(m_lvAnlagen);
    m_listStack->addWidget(m_lvSymbole);
    auto* viewMenu = new QMenu(QStringLiteral("Ansicht"), this);
    viewMenu->setObjectName(QStringLiteral("mnuAnsicht"));
    struct TViewStyle {
        const char* caption;
        const char* name;
        int style;
    };
    static const TViewStyle kViewStyles[] = {{"Große Symbol", "mnuGrosseSymbole", 0},
                                             {"Kleine Symbole", "mnuKleineSymbole", 1},
                                             {"Liste", "mnuListe", 2},
                                             {"Details", "mnuDetails", 3}};
    for (const TViewStyle& view : kViewStyles) {
        QAction* action = viewMenu->addAction(QString::fromUtf8(view.caption));
        action->setObjectName(QLatin1String(view.name));
        connect(action, &QAction::triggered, this, [this, style = view.style] { SetViewStyle(style); });
    }
    for (QWidget* view : std::initializer_list<QWidget*>{m_lvAnlagen, m_lvSymbole}) {
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
        view->addAction(viewMenu->menuAction());
    }
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 2);

    connect(refresh, &QAction::triggered, this, [this] {
        BuildTree();
        m_tvKST->expand(m_kstItems->index(0, 0));
    });
}

void TAnlagenDlg::BuildZugangPage()
{
    const QString symbol = m_model.CurrencyTab().Symbol();
    auto* zugang = new QWidget(m_pages);
    zugang->setObjectName(QStringLiteral("tsZugang"));
    auto* zugangLayout = new QGridLayout(zugang);
    m_cbOhneZahlung = new QCheckBox(QStringLiteral("Anlagegut wird ohne Zahlung als Restbuchwert übernommen"), zugang);
    m_cbOhneZahlung->setObjectName(QStringLiteral("cbOhneZahlung"));
    zugangLayout->addWidget(m_cbOhneZahlung, 0, 0, 1, 4);
    m_lblInvest = new QLabel(QStringLiteral("Investitionssumme :"), zugang);
    m_lblInvest->setObjectName(QStringLiteral("lblInvest"));
    m_redtInvest = new model::TRealEdit(zugang);
    m_redtInvest->setObjectName(QStringLiteral("redtInvest"));
    zugangLayout->addWidget(m_lblInvest, 1, 0);
    zugangLayout->addWidget(m_redtInvest, 1, 1);
    zugangLayout->addWidget(new QLabel(symbol, zugang), 1, 2);
    zugangLayout->addWidget(new QLabel(QStringLiteral("aktivierte Eigenleistung : "), zugang), 2, 0);
    m_redtEigenleistung = new model::TRealEdit(zugang);
    m_redtEigenleistung->setObjectName(QStringLiteral("redtEigenleistung"));
    zugangLayout->addWidget(m_redtEigenleistung, 2, 1);
    zugangLayout->addWidget(new QLabel(symbol, zugang), 2, 2);
    zugangLayout->addWidget(new QLabel(QStringLiteral("Zugang : "), zugang), 3, 0);
    m_teZugang = MonthField(zugang, "teZugang");
    zugangLayout->addWidget(m_teZugang, 3, 1);
    zugangLayout->addWidget(new QLabel(QStringLiteral("Inbetriebnahme :"), zugang), 4, 0);
    m_teInbetriebnahme = MonthField(zugang, "teInbetriebnahme");
    zugangLayout->addWidget(m_teInbetriebnahme, 4, 1);
    zugangLayout->addWidget(new QLabel(QStringLiteral("zugewiesenes Abzugskapital : "), zugang), 5, 0);
    m_lblAbzug = new QLabel(zugang);
    m_lblAbzug->setObjectName(QStringLiteral("lblAbzug"));
    zugangLayout->addWidget(m_lblAbzug, 5, 1);
    zugangLayout->addWidget(new QLabel(QStringLiteral("umgebuchtes Anlagevermögen :"), zugang), 6, 0);
    m_lblUmbuchung = new QLabel(zugang);
    m_lblUmbuchung->setObjectName(QStringLiteral("lblUmbuchung"));
    zugangLayout->addWidget(m_lblUmbuchung, 6, 1);
    m_lblZahlung = new QLabel(QStringLiteral("Zahlung erfolgt zu ... % in Periode :"), zugang);
    m_lblZahlung->setObjectName(QStringLiteral("lblZahlung"));
    zugangLayout->addWidget(m_lblZahlung, 7, 0, 1, 2);
    m_lblOffen = new QLabel(zugang);
    m_lblOffen->setObjectName(QStringLiteral("lblOffen"));
    zugangLayout->addWidget(m_lblOffen, 7, 2, 1, 2);
    m_sgZahlung = new QTableWidget(TAnlageItem::kPaymentPeriods, 3, zugang);
    m_sgZahlung->setObjectName(QStringLiteral("sgZahlung"));
    m_sgZahlung->setHorizontalHeaderLabels({QStringLiteral(" Datum"), QStringLiteral(" Zahlung"), QStringLiteral(" Betrag")});
    m_sgZahlung->verticalHeader()->hide();
    m_sgZahlung->verticalHeader()->setDefaultSectionSize(18);
    m_sgZahlung->setColumnWidth(0, 76);
    m_sgZahlung->setColumnWidth(1, 87);
    m_sgZahlung->setColumnWidth(2, 110);
    m_sgZahlung->setMinimumWidth(300);
    m_sgZahlung->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sgZahlung->setItemDelegateForColumn(1, new TPercentDelegate(m_sgZahlung));
    for (int row = 0; row < TAnlageItem::kPaymentPeriods; ++row)
        for (int column = 0; column < 3; ++column) {
            auto* item = ReadOnlyCell(QString(), column > 0);
            item->setFlags(column == 1 ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                       : Qt::ItemIsEnabled);
            m_sgZahlung->setItem(row, column, item);
        }
    zugangLayout->addWidget(m_sgZahlung, 8, 0, 1, 4);
    zugangLayout->setColumnStretch(3, 1);
    zugangLayout->setRowStretch(8, 1);
    m_pages->addTab(zugang, QStringLiteral("Zugang"));
}

void TAnlagenDlg::BuildAbschreibungPage()
{
    auto* abschreibung = new QWidget(m_pages);
    abschreibung->setObjectName(QStringLiteral("tsAbschreibung"));
    auto* abLayout = new QGridLayout(abschreibung);
    abLayout->addWidget(new QLabel(QStringLiteral("Abschreibungsart :"), abschreibung), 0, 0);
    m_cbAbschreibungsart = AfaBox(abschreibung, "cbAbschreibungsart");
    abLayout->addWidget(m_cbAbschreibungsart, 0, 1);
    m_lblNutzungsdauer = LifeLabel(abschreibung, "lblNutzungsdauer");
    abLayout->addWidget(m_lblNutzungsdauer, 1, 0);
    m_edtNutzung = new QLineEdit(abschreibung);
    m_edtNutzung->setObjectName(QStringLiteral("edtNutzung"));
    abLayout->addWidget(m_edtNutzung, 1, 1);
    m_lblNutzungEinheit = new QLabel(QStringLiteral("Monate"), abschreibung);
    abLayout->addWidget(m_lblNutzungEinheit, 1, 2);
    abLayout->addWidget(new QLabel(QStringLiteral("Preissteigerung für Wiederbeschaffungszeitwert :"), abschreibung), 2, 0);
    m_edtPreissteigerung = new QLineEdit(abschreibung);
    m_edtPreissteigerung->setObjectName(QStringLiteral("edtPreissteigerung"));
    abLayout->addWidget(m_edtPreissteigerung, 2, 1);
    abLayout->addWidget(new QLabel(QStringLiteral("% p.a."), abschreibung), 2, 2);
    m_panelAbgang = new QWidget(abschreibung);
    m_panelAbgang->setObjectName(QStringLiteral("PanelAbgang"));
    auto* panel = new QGridLayout(m_panelAbgang);
    m_cbAbgang = new QCheckBox(QStringLiteral("vorzeitiger Abgang des Anlagegutes"), m_panelAbgang);
    m_cbAbgang->setObjectName(QStringLiteral("cbAbgang"));
    panel->addWidget(m_cbAbgang, 0, 0, 1, 3);
    panel->addWidget(new QLabel(QStringLiteral("Datum :"), m_panelAbgang), 1, 0);
    m_teAbgang = MonthField(m_panelAbgang, "teAbgang");
    panel->addWidget(m_teAbgang, 1, 1);
    panel->addWidget(new QLabel(QStringLiteral("Verkaufserlös : "), m_panelAbgang), 2, 0);
    m_redtErloes = new model::TRealEdit(m_panelAbgang);
    m_redtErloes->setObjectName(QStringLiteral("redtErloes"));
    panel->addWidget(m_redtErloes, 2, 1);
    panel->addWidget(new QLabel(QStringLiteral("Aktueller Restwert zu o.g. Datum :"), m_panelAbgang), 3, 0);
    m_lblRestDatum = new QLabel(m_panelAbgang);
    m_lblRestDatum->setObjectName(QStringLiteral("lblRestDatum"));
    panel->addWidget(m_lblRestDatum, 3, 1);
    panel->setColumnStretch(2, 1);
    abLayout->addWidget(m_panelAbgang, 3, 0, 1, 4);
    abLayout->setColumnStretch(3, 1);
    abLayout->setRowStretch(4, 1);
    m_pages->addTab(abschreibung, QStringLiteral("Abschreibungen und Abgang"));
}

void TAnlagenDlg::BuildAbzugPages()
{
    auto* abzug = new QWidget(m_pages);
    abzug->setObjectName(QStringLiteral("tsAbzug"));
    auto* abzugLayout = new QVBoxLayout(abzug);
    m_lvAbzug = ReadOnlyTable(abzug, "lvAbzug", {QStringLiteral("Bezeichnung"), QStringLiteral("Betrag")}, {423, 190});
    abzugLayout->addWidget(m_lvAbzug);
    m_pages->addTab(abzug, QStringLiteral("Abzugskapital"));
    auto* umbuchung = new QWidget(m_pages);
    umbuchung->setObjectName(QStringLiteral("tsUmbuchung"));
    auto* umbuchungLayout = new QVBoxLayout(umbuchung);
    m_lvUmbuchung = ReadOnlyTable(umbuchung, "lvUmbuchung",
                               {QStringLiteral("Datum"), QStringLiteral("Betrag"), QStringLiteral("Herkunft")},
                               {120, 120, 373});
    umbuchungLayout->addWidget(m_lvUmbuchung);
    m_pages->addTab(umbuchung, QStringLiteral("umgebuchtes AV"));
}

void TAnlagenDlg::BuildGruppendatenPage()
{
    auto* gruppe = new QWidget(m_pages);
    gruppe->setObjectName(QStringLiteral("tsGruppe"));
    auto* grLayout = new QGridLayout(gruppe);
    grLayout->addWidget(new QLabel(QStringLiteral("Abschreibungsart :"), gruppe), 0, 0);
    m_cbAbschreibungsartGruppe = AfaBox(gruppe, "cbAbschreibungsartGruppe");
    grLayout->addWidget(m_cbAbschreibungsartGruppe, 0, 1);
    m_lblNutzungsdauerGruppe = LifeLabel(gruppe, "lblNutzungsdauerGruppe");
    grLayout->addWidget(m_lblNutzungsdauerGruppe, 1, 0);
    m_edtNutzungGruppe = new QLineEdit(gruppe);
    m_edtNutzungGruppe->setObjectName(QStringLiteral("edtNutzungGruppe"));
    grLayout->addWidget(m_edtNutzungGruppe, 1, 1);
    m_lblNutzungEinheitGruppe = new QLabel(QStringLiteral("Monate"), gruppe);
    grLayout->addWidget(m_lblNutzungEinheitGruppe, 1, 2);
    grLayout->addWidget(new QLabel(QStringLiteral("Preissteigerung :"), gruppe), 2, 0);
    m_edtPreissteigerungGruppe = new QLineEdit(gruppe);
    m_edtPreissteigerungGruppe->setObjectName(QStringLiteral("edtPreissteigerungGruppe"));
    grLayout->addWidget(m_edtPreissteigerungGruppe, 2, 1);
    grLayout->addWidget(new QLabel(QStringLiteral("% p.a."), gruppe), 2, 2);
    grLayout->addWidget(new QLabel(QStringLiteral("Varianten :"), gruppe), 3, 0, 1, 3);
    m_cblVarianten = new QListWidget(gruppe);
    m_cblVarianten->setObjectName(QStringLiteral("cblVarianten"));
    grLayout->addWidget(m_cblVarianten, 4, 0, 1, 3);
    auto* kstLabel = new QLabel(QStringLiteral("Kostenstellen auswählen denen die Gruppe zugeordnet ist :"), gruppe);
    kstLabel->setWordWrap(true);
    grLayout->addWidget(kstLabel, 0, 3, 2, 1);
    m_cblKostenstellen = new QListWidget(gruppe);
    m_cblKostenstellen->setObjectName(QStringLiteral("cblKostenstellen"));
    grLayout->addWidget(m_cblKostenstellen, 2, 3, 3, 1);
    auto* kstTools = new QHBoxLayout;
    m_btnAlleAuswaehlen = platform::ui::MakeButton(QStringLiteral("alle auswählen"), "btnAlleAuswaehlen", gruppe);
    m_btnAlleLoeschen = platform::ui::MakeButton(QStringLiteral("alle löschen"), "btnAlleLoeschen", gruppe);
    m_btnAnlegen = platform::ui::MakeButton(QStringLiteral("anlegen"), "btnAnlegen", gruppe);
    kstTools->addWidget(m_btnAlleAuswaehlen);
    kstTools->addWidget(m_btnAlleLoeschen);
    kstTools->addWidget(m_btnAnlegen);
    grLayout->addLayout(kstTools, 5, 3);
    grLayout->setColumnStretch(3, 1);
    grLayout->setRowStretch(4, 1);
    m_pages->addTab(gruppe, QStringLiteral("Gruppendaten"));
}

void TAnlagenDlg::BuildUmlagePage()
{
    auto* umlage = new QWidget(m_pages);
    umlage->setObjectName(QStringLiteral("tsUmlage"));
    auto* layout = new QVBoxLayout(umlage);
    layout->setContentsMargins(0, 0, 0, 0);
    m_umlage = new TUmlageControl(m_model, TUmlageControl::Arrangement::Trees, {QStringLiteral("über Kostenstelle")},
                                  umlage);
    layout->addWidget(m_umlage);
    m_pages->addTab(umlage, QStringLiteral("Umlage kalk. Kosten"));
}

void TAnlagenDlg::BuildButtons(QVBoxLayout* layout)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnUebernehmen = platform::ui::MakeButton(QStringLiteral("Übernehmen"), "btnUebernehmen", this);
    m_btnOK = platform::ui::MakeButton(QStringLiteral("OK"), "btnOK", this);
    m_btnOK->setDefault(true);
    QPushButton* cancel = platform::ui::MakeButton(QStringLiteral("Abbruch"), "btnCancel", this);
    QPushButton* help = platform::ui::MakeButton(QStringLiteral("Hilfe"), "btnHelp", this);
    for (QPushButton* button : {m_btnUebernehmen, m_btnOK, cancel, help})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &TAnlagenDlg::reject);
}

void TAnlagenDlg::ConnectFields()
{
    connect(m_tvKST->selectionModel(), &QItemSelectionModel::currentChanged, this, &TAnlagenDlg::TreeSelected);
    connect(m_lvAnlagen, &QTreeWidget::currentItemChanged, this, &TAnlagenDlg::ListSelected);
    connect(m_lvAnlagen, &QTreeWidget::itemDoubleClicked, this, &TAnlagenDlg::ListDoubleClicked);
    connect(m_lvSymbole, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { ListDoubleClicked(m_lvAnlagen->topLevelItem(index.row())); });
    connect(m_lvAnlagen, &QTreeWidget::itemChanged, this, &TAnlagenDlg::ListRenamed);
    connect(m_edtName, &QLineEdit::editingFinished, this, &TAnlagenDlg::NameLeft);

    for (QLineEdit* field : std::initializer_list<QLineEdit*>{m_redtInvest, m_redtEigenleistung, m_edtPreissteigerung,
                                                              m_edtNutzung, m_edtPreissteigerungGruppe,
                                                              m_edtNutzungGruppe, m_teZugang, m_teInbetriebnahme,
                                                              m_teAbgang, m_redtErloes, m_edtName})
        connect(field, &QLineEdit::textEdited, this, &TAnlagenDlg::Aenderung);
    for (QLineEdit* field : std::initializer_list<QLineEdit*>{m_teZugang, m_teInbetriebnahme, m_teAbgang,
                                                              m_edtPreissteigerung, m_edtNutzung,
                                                              m_edtPreissteigerungGruppe, m_edtNutzungGruppe,
                                                              m_umlage->findChild<QLineEdit*>(QStringLiteral("edtUmlage"))})
        field->installEventFilter(this);
    connect(m_redtInvest, &QLineEdit::editingFinished, this, &TAnlagenDlg::InvestLeft);
    connect(m_redtEigenleistung, &QLineEdit::editingFinished, this, &TAnlagenDlg::InvestLeft);
    connect(m_redtErloes, &QLineEdit::editingFinished, this, &TAnlagenDlg::ErloesLeft);
    for (QLineEdit* field : {m_teZugang, m_teInbetriebnahme, m_teAbgang})
        connect(field, &QLineEdit::editingFinished, this, [this, field] { MonthLeft(field); });
    connect(m_cbOhneZahlung, &QCheckBox::clicked, this, &TAnlagenDlg::OhneZahlungClicked);
    connect(m_cbAbgang, &QCheckBox::clicked, this, &TAnlagenDlg::AbgangClicked);
    connect(m_edtPreissteigerung, &QLineEdit::editingFinished, this, &TAnlagenDlg::PreissteigerungLeft);
    connect(m_edtNutzung, &QLineEdit::editingFinished, this, [this] { NutzungLeft(false); });
    connect(m_edtNutzungGruppe, &QLineEdit::editingFinished, this, [this] { NutzungLeft(true); });
    connect(m_edtPreissteigerungGruppe, &QLineEdit::editingFinished, this, &TAnlagenDlg::PreissteigerungGruppeLeft);
    connect(m_cbAbschreibungsart, &QComboBox::activated, this, [this](int index) {
        Aenderung();
        m_asset->AfaIndex = std::uint8_t(index);
        RefreshDisposal();
    });
    connect(m_cbAbschreibungsartGruppe, &QComboBox::activated, this, [this](int index) {
        Aenderung();
        m_group->AfaIndex = std::uint8_t(index);
    });
    connect(m_lblNutzungsdauer, &QToolButton::clicked, this, &TAnlagenDlg::ToggleLifeUnit);
    connect(m_lblNutzungsdauerGruppe, &QToolButton::clicked, this, &TAnlagenDlg::ToggleLifeUnit);
    connect(m_umlage, &TUmlageControl::changed, this, &TAnlagenDlg::UmlageChanged);
    // "über Kostenstelle" goes to the cost centre the entry belongs to.
    m_umlage->OnKindChanged = [this](int index) {
        if (index != kUmlageKostenstelle)
            return;
        const std::int32_t kst = m_pageMode == kPageGroup ? m_group->GetKSTID() : m_asset->GetKSTID();
        const TKostenstellenItem* item = m_adapters.KST().FindById(kst);
        if (item)
            m_umlage->SetKindAndTarget(kUmlageKostenstelle, kst, item->Name);
    };
    connect(m_cblVarianten, &QListWidget::itemChanged, this, [this] {
        if (!m_filling)
            VariantsClicked();
    });
    connect(m_btnAlleAuswaehlen, &QPushButton::clicked, this, [this] { SelectAllCostCentres(true); });
    connect(m_btnAlleLoeschen, &QPushButton::clicked, this, [this] { SelectAllCostCentres(false); });
    connect(m_btnAnlegen, &QPushButton::clicked, this, &TAnlagenDlg::CreateGroupCopies);
    connect(m_sgZahlung, &QTableWidget::cellChanged, this, &TAnlagenDlg::PaymentEdited);
    connect(m_btnUebernehmen, &QPushButton::clicked, this, &TAnlagenDlg::Apply);
    connect(m_btnOK, &QPushButton::clicked, this, &TAnlagenDlg::OkClick);
}

TAnlagenDlg::~TAnlagenDlg()
{
    // The views tell of their items' removal while they go; nothing of the
    // dialog is left to hear it.
    // A field that loses the focus while the dialog goes would report it.
    for (QObject* child : findChildren<QObject*>())
        child->blockSignals(true);
}

bool TAnlagenDlg::WriteAllowed() const
{
    return m_model.Watcher().IsWriteAllowed();
}

QString TAnlagenDlg::MonthText(const QDate& date) const
{
    return date.isValid() ? m_model.Time().DateToText(date) : QString();
}

QString TAnlagenDlg::Money(platform::Extended value) const
{
    return platform::FormatNumber(value, 2);
}

bool TAnlagenDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in a field moves on to the next one.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto* field = qobject_cast<QWidget*>(watched);
            const QList<QWidget*> siblings = field->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            QList<QWidget*> candidates;
            for (QWidget* w : siblings)
                if (w->focusPolicy() & Qt::TabFocus && w->isEnabled() && w->isVisible())
                    candidates << w;
            const qsizetype at = candidates.indexOf(field);
            if (at >= 0 && candidates.size() > 1)
                candidates[(at + 1) % candidates.size()]->setFocus(Qt::TabFocusReason);
            else
                field->clearFocus();
            return true;
        }
    }
    return platform::ui::TUserWin::eventFilter(watched, event);
}

// ------------------------------------------------------------ tree and list

void TAnlagenDlg::BuildTree()
{
    // The group selected stays selected, also when its rows come anew; the
    // pages stay as they are.
    const TAnlageGruppeItem* selected = m_kstItems->GroupOf(m_tvKST->currentIndex());
    m_buildingTree = true;
    m_kstItems->Refresh();
    if (selected && !m_kstItems->GroupOf(m_tvKST->currentIndex()))
        if (const QModelIndex again = m_kstItems->IndexOfGroup(selected); again.isValid())
            m_tvKST->setCurrentIndex(again);
    m_buildingTree = false;
    m_tvKST->expandAll();
}

void TAnlagenDlg::TreeSelected()
{
    if (m_buildingTree)
        return;
    {
        const QSignalBlocker block(m_lvAnlagen);
        m_lvAnlagen->clear();
    }
    const QModelIndex node = m_tvKST->currentIndex();
    const int kind = m_kstItems->KindOf(node);
    if (kind == TCostCentreItems::kNone || kind == TCostCentreItems::kInner) {
        SetPageMode(node.isValid() ? kPageInner : kPageNone);
        return;
    }
    if (kind == TCostCentreItems::kLeaf) {
        m_kstId = node.data(kNodeIdRole).toInt();
        SetPageMode(kPageLeaf);
        SetListMode(kListGroups);
        FillGroupList();
        return;
    }
    m_kstId = node.parent().data(kNodeIdRole).toInt();
    m_group = m_kstItems->GroupOf(node);
    m_groupId = m_group->ID;
    SetPageMode(kPageGroup);
    SetListMode(kListAssets);
    FillAssetList();
    ShowData();
}

void TAnlagenDlg::SetPageMode(int mode)
{
    m_pageMode = mode;
    const bool group = mode == kPageGroup;
    const bool asset = mode == kPageAsset;
    for (int tab : {kTabZugang, kTabAbschreibung, kTabAbzug, kTabUmbuchung})
        m_pages->setTabVisible(tab, asset);
    for (int tab : {kTabGruppe, kTabUmlage})
        m_pages->setTabVisible(tab, group);
    m_pages->setCurrentIndex(kTabAuswahl);
    m_lblName->setText(group ? QStringLiteral(" Gruppenname :") : asset ? QStringLiteral(" Anlagenname :") : QString());
    m_edtName->setEnabled((group || asset) && WriteAllowed());
    if (!group && !asset) {
        const bool tracking = m_tracking;
        m_tracking = false;
        m_edtName->clear();
        m_tracking = tracking;
    }
    m_tvKST->setEditTriggers((group || asset) && WriteAllowed() ? QAbstractItemView::EditKeyPressed
                                                                : QAbstractItemView::NoEditTriggers);
}

void TAnlagenDlg::SetListMode(int mode)
{
    m_listMode = mode;
    if (mode == kListGroups)
        m_lvAnlagen->setHeaderLabels(GroupListHeader());
    else
        m_lvAnlagen->setHeaderLabels({QStringLiteral("Anlage"),
                                      QStringLiteral("Investition [") + m_model.CurrencyTab().Symbol() + QLatin1Char(']'),
                                      QStringLiteral("Zugang"), QStringLiteral("Inbetriebnahme")});
    // A fresh own buffer stands in for what the pages do not edit now.
    if (m_pageMode == kPageGroup) {
        m_ownAsset.Reset();
        m_asset = &m_ownAsset;
    } else {
        m_ownGroup.Reset();
        m_group = &m_ownGroup;
    }
}

void TAnlagenDlg::FillGroupList()
{
    const QSignalBlocker block(m_lvAnlagen);
    m_lvAnlagen->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (TAnlageGruppeItem* g : m_adapters.Groups().GroupsOfKST(m_kstId)) {
        if (g->Deleted)
            continue;
        auto* row = new QTreeWidgetItem(m_lvAnlagen, {g->Name, QString::number(g->Nutzungsdauer),
                                                      platform::FormatNumber(g->Preissteigerung, 2),
                                                      g->AfaIndex == 1 ? QStringLiteral("keine") : QStringLiteral("linear")});
        row->setIcon(0, icon);
        row->setData(0, kPointerRole, PointerData(g));
        if (WriteAllowed())
            row->setFlags(row->flags() | Qt::ItemIsEditable);
    }
    for (int column = 0; column < 4; ++column)
        m_lvAnlagen->resizeColumnToContents(column);
}

void TAnlagenDlg::FillAssetList()
{
    const QSignalBlocker block(m_lvAnlagen);
    m_lvAnlagen->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    const std::int32_t groupId = m_group ? m_group->ID : -1;
    for (TAnlageItem* asset : m_adapters.Assets().AssetsOfKST(m_kstId)) {
        if (asset->Deleted || !asset->Gruppe || asset->Gruppe->ID != groupId)
            continue;
        auto* row = new QTreeWidgetItem(m_lvAnlagen, {asset->Name, Money(asset->Invest),
                                                      asset->Investdatum.toString(QStringLiteral("dd.MM.yyyy")),
                                                      asset->Inbetriebnahme.toString(QStringLiteral("dd.MM.yyyy"))});
        row->setIcon(0, icon);
        row->setData(0, kPointerRole, PointerData(asset));
        for (int column = 1; column < 4; ++column)
            row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        if (WriteAllowed())
            row->setFlags(row->flags() | Qt::ItemIsEditable);
    }
    for (int column = 0; column < 4; ++column)
        m_lvAnlagen->resizeColumnToContents(column);
}

void TAnlagenDlg::SetViewStyle(int style)
{
    if (style == 3) {
        m_listStack->setCurrentWidget(m_lvAnlagen);
        return;
    }
    const int size = style == 0 ? 32 : 16;
    m_lvSymbole->setViewMode(style == 0 ? QListView::IconMode : QListView::ListMode);
    m_lvSymbole->setIconSize(QSize(size, size));
    m_lvSymbole->setFlow(style == 2 ? QListView::TopToBottom : QListView::LeftToRight);
    m_lvSymbole->setWrapping(true);
    m_listStack->setCurrentWidget(m_lvSymbole);
}

void TAnlagenDlg::ListSelected()
{
    QTreeWidgetItem* row = m_lvAnlagen->currentItem();
    if (!row)
        return;
    if (m_listMode == kListAssets) {
        m_asset = PointerOf<TAnlageItem>(row);
        m_assetId = m_asset->ID;
        SetPageMode(kPageAsset);
        SetListMode(kListAssets);
    } else {
        m_group = PointerOf<TAnlageGruppeItem>(row);
        m_groupId = m_group->ID;
        SetPageMode(kPageGroup);
    }
    ShowData();
}

void TAnlagenDlg::ListDoubleClicked(QTreeWidgetItem* row)
{
    if (!row || m_listMode != kListGroups || m_pageMode != kPageGroup)
        return;
    if (const QModelIndex node = m_kstItems->IndexOfGroup(PointerOf<TAnlageGruppeItem>(row)); node.isValid())
        m_tvKST->setCurrentIndex(node);
}

// ------------------------------------------------------------ showing

void TAnlagenDlg::ShowData()
{
    m_tracking = false;
    m_filling = true;
    const TAnlageItem& a = *m_asset;
    const TAnlageGruppeItem& g = *m_group;
    m_edtName->setText(m_pageMode == kPageGroup ? g.Name : m_pageMode == kPageAsset ? a.Name : QString());

    m_cbOhneZahlung->setChecked(a.ohneZahlung);
    m_redtInvest->SetValue(a.Invest);
    m_redtEigenleistung->SetValue(a.Eigenleistung);
    m_teZugang->setText(MonthText(a.Investdatum));
    m_teInbetriebnahme->setText(MonthText(a.Inbetriebnahme));
    m_cbAbgang->setChecked(a.VorzeitigerAbgang);
    m_teAbgang->setText(a.Abgang.isValid() ? MonthText(a.Abgang) : MonthText(QDate::currentDate()));
    m_edtPreissteigerung->setText(platform::FormatNumber(a.Preissteigerung, 1));
    m_redtErloes->SetValue(a.Abgangserloes);
    m_cbAbschreibungsart->setCurrentIndex(a.AfaIndex == 1 ? 1 : 0);
    m_lblAbzug->setText(Money(a.Abzugskapital));
    RefreshDisposal();

    m_cbAbschreibungsartGruppe->setCurrentIndex(g.AfaIndex == 1 ? 1 : 0);
    m_edtPreissteigerungGruppe->setText(platform::FormatNumber(g.Preissteigerung, 2));
    UpdateLifeCaptions();

    // Cost centres that have a group of this name already are left alone.
    m_cblKostenstellen->clear();
    std::function<void(const model::TNode*)> leaves = [&](const model::TNode* node) {
        for (const model::TNode* child = node->GetFirstChild(); child; child = node->GetNextChild(child)) {
            if (child->HasChildren()) {
                leaves(child);
                continue;
            }
            const structure::TNodeData* data = structure::NodeDataOf(child);
            const std::int32_t id = data ? data->GetId() : -1;
            bool has = false;
            for (int i = 0; i < m_adapters.Groups().Count(); ++i) {
                const TAnlageGruppeItem* other = m_adapters.Groups().GetItem(i);
                has = has || (!other->Deleted && other->GetKSTID() == id && other->Name == g.Name);
            }
            auto* item = new QListWidgetItem(child->GetCaption(), m_cblKostenstellen);
            item->setData(kIdRole, id);
            item->setFlags(has ? Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(has ? Qt::Checked : Qt::Unchecked);
        }
    };
    leaves(m_model.Strukt(structure::StructureKind::KST).Tree().GetRoot());

    // The variants in use, each bound to its slot.
    m_cblVarianten->clear();
    const calc::TVari& vari = m_model.Vari();
    for (int position = 0; position < vari.GetUsedCount(); ++position) {
        const int slot = vari.IndexToNumber(position);
        auto* item = new QListWidgetItem(vari.GetName(position), m_cblVarianten);
        item->setData(kIdRole, slot);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(slot >= 0 && (g.Varianten >> slot) & 1u ? Qt::Checked : Qt::Unchecked);
    }

    DrawPaymentGrid();
    FillUmlagePage();
    FillUmbuchung();
    m_filling = false;
    m_tracking = true;
    FillAbzug();
}

void TAnlagenDlg::ClearFields()
{
    const bool tracking = m_tracking;
    m_tracking = false;
    m_filling = true;
    m_edtName->clear();
    m_redtInvest->SetValue(0);
    m_redtEigenleistung->SetValue(0);
    const QString now = MonthText(QDate::currentDate());
    for (QLineEdit* field : {m_teZugang, m_teInbetriebnahme, m_teAbgang})
        field->setText(now);
    m_years = false;
    m_cbOhneZahlung->setChecked(false);
    m_lblAbzug->setText(QStringLiteral("0,00"));
    m_lblUmbuchung->setText(QStringLiteral("0,00"));
    m_cbAbgang->setChecked(false);
    m_lblRestDatum->setText(QStringLiteral("0,00"));
    m_edtPreissteigerung->setText(QStringLiteral("0,00"));
    m_redtErloes->SetValue(0);
    m_cbAbschreibungsart->setCurrentIndex(0);
    m_cbAbschreibungsartGruppe->setCurrentIndex(0);
    m_edtNutzung->setText(QStringLiteral("0"));
    m_edtNutzungGruppe->setText(QStringLiteral("0"));
    m_edtPreissteigerungGruppe->setText(QStringLiteral("0,00"));
    m_lvAbzug->setRowCount(0);
    m_lvUmbuchung->setRowCount(0);
    m_cblKostenstellen->clear();
    // Nothing by a rule, so all of it on no cost unit: "0,00".
    m_umlage->SetRecord({1, -1, 0, -1});
    m_cblVarianten->clear();
    m_lblOffen->clear();
    m_pending = false;
    m_btnUebernehmen->setEnabled(false);
    UpdateLifeCaptions();
    m_filling = false;
    m_tracking = tracking;
}

void TAnlagenDlg::UpdateLifeCaptions()
{
    const bool rbw = m_cbOhneZahlung->isChecked();
    const QString unit = m_years ? QStringLiteral("[Jahre]") : QStringLiteral("[Mon]");
    m_lblInvest->setText(rbw ? QStringLiteral("Restbuchwert ") : QStringLiteral("Investitionssumme "));
    m_lblNutzungsdauer->setText((rbw ? QStringLiteral("Restnutzungsdauer ") : QStringLiteral("Nutzungsdauer ")) + unit);
    m_lblNutzungsdauerGruppe->setText(QStringLiteral("Nutzungsdauer ") + unit);
    const QString fieldUnit = m_years ? QStringLiteral("Jahre") : QStringLiteral("Monate");
    m_lblNutzungEinheit->setText(fieldUnit);
    m_lblNutzungEinheitGruppe->setText(fieldUnit);
    for (QWidget* w : std::initializer_list<QWidget*>{m_sgZahlung, m_lblZahlung, m_lblOffen})
        w->setVisible(!rbw);
    // Years keep their fraction, so that leaving the field loses no month.
    auto lifeText = [this](std::int32_t months) {
        return m_years ? platform::FormatNumber(months / 12.0, -1, false) : QString::number(months);
    };
    const bool filling = m_filling;
    m_filling = true;
    m_edtNutzung->setText(lifeText(m_asset->Nutzungsdauer));
    m_edtNutzungGruppe->setText(lifeText(m_group->Nutzungsdauer));
    m_filling = filling;
}

void TAnlagenDlg::DrawPaymentGrid(bool toFirstRow)
{
    const bool filling = m_filling;
    m_filling = true;
    const TAnlageItem& a = *m_asset;
    const int months = m_model.Time().MonthsPerPeriod();
    const QString symbol = m_model.CurrencyTab().Symbol();
    long sum = 0;
    for (int row = 0; row < TAnlageItem::kPaymentPeriods; ++row) {
        const long percent = std::lround(double(a.GetZahlung(row)));
        sum += percent;
        const QDate date = a.Investdatum.isValid() ? a.Investdatum.addMonths(row * months) : QDate();
        m_sgZahlung->item(row, 0)->setText(QStringLiteral(" ") + date.toString(QStringLiteral("MM.yyyy")));
        m_sgZahlung->item(row, 1)->setText(QStringLiteral(" %1 %").arg(percent));
        m_sgZahlung->item(row, 2)->setText(
            QStringLiteral(" ") + Money((a.Invest - a.Eigenleistung) * platform::Extended(percent) / 100) + QLatin1Char(' ')
            + symbol);
    }
    m_lblOffen->setText(QStringLiteral("( noch %1 % )").arg(100 - sum));
    if (toFirstRow)
        m_sgZahlung->setCurrentCell(0, 1);
    m_filling = filling;
}

void TAnlagenDlg::PaymentEdited(int row, int column)
{
    if (m_filling || column != 1 || !WriteAllowed())
        return;
    if (!m_pending)
        Aenderung();
    QString text = m_sgZahlung->item(row, 1)->text();
    text.remove(QLatin1Char('%'));
    text.remove(QLatin1Char(' '));
    // An empty cell pays nothing (the editor takes digits only); a share that
    // would pay more than the whole is refused and the cell shows the share
    // it had.
    const std::optional<std::int32_t> value = text.isEmpty() ? 0 : platform::ParseDecimalInt(text);
    if (!value)
        model::ShowFieldHint(m_sgZahlung, model::InvalidNumberText(text));
    else if (AssetAllowed(m_sgZahlung, [&](TAnlageItem& a) { a.SetZahlung(row, platform::Extended(*value)); }))
        m_asset->SetZahlung(row, platform::Extended(*value));
    DrawPaymentGrid(false);
    // The view closes its editor after this; then the cursor moves on.
    QTimer::singleShot(0, m_sgZahlung, [grid = m_sgZahlung, row] {
        grid->setCurrentCell(std::min(row + 1, TAnlageItem::kPaymentPeriods - 1), 1);
    });
}

void TAnlagenDlg::RefreshDisposal()
{
    const bool on = m_cbAbgang->isChecked();
    for (QWidget* w : m_panelAbgang->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != m_cbAbgang)
            w->setEnabled(on && WriteAllowed());
    m_lblRestDatum->setEnabled(on);
    const TAnlageItem& a = *m_asset;
    platform::Extended value = 0;
    if (on) {
        if (a.AfaIndex == 1) {
            value = a.Invest;
        } else if (a.Nutzungsdauer > 0 && a.Abgang.isValid() && a.Inbetriebnahme.isValid()) {
            const int k = std::max(0, model::TTime::DateToMonth(a.Abgang) - model::TTime::DateToMonth(a.Inbetriebnahme));
            if (k <= a.Nutzungsdauer)
                value = a.Invest - k * a.Invest / a.Nutzungsdauer;
        }
    }
    m_lblRestDatum->setText(Money(value));
}

void TAnlagenDlg::FillUmlagePage()
{
    const structure::TUmlageInfo record = UmlageOwner().Info();
    QString costCentre;
    if (record.kind == kUmlageKostenstelle)
        if (const TKostenstellenItem* kst = m_adapters.KST().FindById(record.targetId))
            costCentre = kst->Name;
    m_umlage->SetRecord(record, costCentre);
}

void TAnlagenDlg::FillAbzug()
{
    m_lvAbzug->setRowCount(0);
    if (m_pageMode != kPageAsset)
        return;
    FillAbzugskapital(m_adapters.Register(), *m_lvAbzug, m_assetId, m_asset->Invest);
}

void TAnlagenDlg::FillUmbuchung()
{
    m_lvUmbuchung->setRowCount(0);
    m_lblUmbuchung->setText(QStringLiteral("0,00"));
    if (m_pageMode != kPageAsset)
        return;
    TAbus& abus = m_adapters.Register();
    const QString transfers = abus.FindWorkFile(kAucTransactionTable);
    const QString items = abus.FindWorkFile(kAucTable);
    if (!QFileInfo(transfers).isFile() || !QFileInfo(items).isFile())
        return;
    // The names of the assets under construction, read once: a query runs
    // on one table file, so the transfers cannot join them.
    QHash<std::int32_t, QString> sources;
    for (const TAucItem& item : TAucTables(abus).Items())
        sources.insert(item.id, item.name);
    platform::db::Query query(abus.Db());
    query.SetSql(QStringLiteral("SELECT item, datum, wert FROM ") + platform::db::QuoteIdentifier(transfers)
                 + QStringLiteral(" WHERE (dest_id = :DEST_ID) ORDER BY datum"));
    query.SetParam(QStringLiteral("DEST_ID"), m_assetId);
    const QString symbol = m_model.CurrencyTab().Symbol();
    platform::Extended sum = 0;
    for (query.Open(); !query.Eof(); query.Next()) {
        const platform::Extended wert = query.FieldByName(QStringLiteral("wert")).AsFloat();
        sum += wert;
        const int row = m_lvUmbuchung->rowCount();
        m_lvUmbuchung->insertRow(row);
        m_lvUmbuchung->setItem(
            row, 0, ReadOnlyCell(m_model.Time().MonthToText(query.FieldByName(QStringLiteral("datum")).AsInteger(), false), false));
        m_lvUmbuchung->setItem(row, 1, ReadOnlyCell(Money(wert) + QLatin1Char(' ') + symbol, true));
        m_lvUmbuchung->setItem(row, 2, ReadOnlyCell(sources.value(query.FieldByName(QStringLiteral("item")).AsInteger()), false));
    }
    m_lblUmbuchung->setText(Money(sum));
}

// ------------------------------------------------------------ editing

TAdapterUmlage& TAnlagenDlg::UmlageOwner()
{
    if (m_pageMode == kPageGroup)
        return *m_group;
    return *m_asset;
}

void TAnlagenDlg::Aenderung()
{
    if (!m_tracking || m_filling || !WriteAllowed())
        return;
    m_pending = true;
    m_btnUebernehmen->setEnabled(true);
    if (m_pageMode == kPageGroup)
        m_group->Changed = true;
    else
        m_asset->Changed = true;
}

bool TAnlagenDlg::AssetAllowed(QWidget* field, const std::function<void(TAnlageItem&)>& change)
{
    TAnlageItem candidate = *m_asset;
    change(candidate);
    // A rule the asset broke already (read so from the project) does not
    // hold up a change of another field.
    const auto broken = candidate.CheckRules();
    if (broken.Ok() || broken.message == m_asset->CheckRules().message)
        return true;
    model::ShowFieldHint(field, broken.message);
    return false;
}

void TAnlagenDlg::InvestLeft()
{
    if (!WriteAllowed() || m_filling)
        return;
    const Extended invest = m_redtInvest->GetValue();
    const Extended own = m_redtEigenleistung->GetValue();
    QWidget* field = sender() == m_redtEigenleistung ? m_redtEigenleistung : m_redtInvest;
    if (AssetAllowed(field, [=](TAnlageItem& a) {
            a.Invest = invest;
            a.Eigenleistung = own;
        })) {
        m_asset->Invest = invest;
        m_asset->Eigenleistung = own;
    }
    const bool filling = m_filling;
    m_filling = true;
    m_redtInvest->SetValue(m_asset->Invest);
    m_redtEigenleistung->SetValue(m_asset->Eigenleistung);
    m_filling = filling;
    DrawPaymentGrid();
    RefreshDisposal();
}

void TAnlagenDlg::ErloesLeft()
{
    if (!WriteAllowed() || m_filling)
        return;
    m_asset->Abgangserloes = m_redtErloes->GetValue();
}

void TAnlagenDlg::MonthLeft(QLineEdit* field)
{
    if (!WriteAllowed() || m_filling)
        return;
    QDate TAnlageItem::*member = field == m_teZugang            ? &TAnlageItem::Investdatum
                                 : field == m_teInbetriebnahme ? &TAnlageItem::Inbetriebnahme
                                                               : &TAnlageItem::Abgang;
    QDate& date = m_asset->*member;
    constexpr int kNone = -1;
    const int month = model::TTime::ParseMonth(field->text(), kNone);
    const QDate parsed = month == kNone ? QDate() : QDate(month / 12, month % 12 + 1, 1);
    if (!parsed.isValid() || month / 12 <= 0)
        model::ShowFieldHint(field, model::InvalidMonthText(field->text()));
    else if (AssetAllowed(field, [=](TAnlageItem& a) { a.*member = parsed; }))
        date = parsed;
    // What cannot be read shows the stored month again.
    field->setText(date.isValid() ? MonthText(date) : MonthText(QDate::currentDate()));
    if (field == m_teZugang)
        DrawPaymentGrid();
    RefreshDisposal();
}

void TAnlagenDlg::OhneZahlungClicked()
{
    Aenderung();
    if (WriteAllowed())
        m_asset->ohneZahlung = m_cbOhneZahlung->isChecked();
    UpdateLifeCaptions();
}

void TAnlagenDlg::AbgangClicked()
{
    Aenderung();
    if (WriteAllowed())
        m_asset->VorzeitigerAbgang = m_cbAbgang->isChecked();
    RefreshDisposal();
}

void TAnlagenDlg::PreissteigerungLeft()
{
    if (!WriteAllowed() || m_filling)
        return;
    if (const std::optional<platform::Extended> value = ReadNumber(m_edtPreissteigerung))
        if (AssetAllowed(m_edtPreissteigerung, [&](TAnlageItem& a) { a.Preissteigerung = *value; }))
            m_asset->Preissteigerung = *value;
    m_edtPreissteigerung->setText(platform::FormatNumber(m_asset->Preissteigerung, 1));
}

void TAnlagenDlg::NutzungLeft(bool group)
{
    if (!WriteAllowed() || m_filling)
        return;
    QLineEdit* field = group ? m_edtNutzungGruppe : m_edtNutzung;
    if (const std::optional<platform::Extended> value = ReadNumber(field)) {
        // A life beyond what a month count holds breaks the rules as well.
        const double typed = double(*value) * (m_years ? 12 : 1);
        const std::int32_t months = !std::isfinite(typed) || typed > kMaxAssetLife ? kMaxAssetLife + 1
                                    : typed < 0                                    ? -1
                                                                                   : std::int32_t(std::lround(typed));
        if (!group) {
            if (AssetAllowed(field, [&](TAnlageItem& a) { a.Nutzungsdauer = months; }))
                m_asset->Nutzungsdauer = months;
        } else {
            TAnlageGruppeItem candidate = *m_group;
            candidate.Nutzungsdauer = months;
            const auto broken = candidate.CheckRules();
            if (broken.Ok() || broken.message == m_group->CheckRules().message)
                m_group->Nutzungsdauer = months;
            else
                platform::ShowError(broken.message);
        }
    }
    UpdateLifeCaptions();
    if (!group)
        RefreshDisposal();
}

void TAnlagenDlg::PreissteigerungGruppeLeft()
{
    if (!WriteAllowed() || m_filling)
        return;
    if (const std::optional<platform::Extended> value = ReadNumber(m_edtPreissteigerungGruppe))
        m_group->Preissteigerung = *value;
    m_edtPreissteigerungGruppe->setText(platform::FormatNumber(m_group->Preissteigerung, 2));
}

void TAnlagenDlg::Rename(const QString& name)
{
    const bool filling = m_filling;
    m_filling = true;
    const QSignalBlocker blockList(m_lvAnlagen);
    if (m_pageMode == kPageGroup) {
        m_group->Name = name;
        m_kstItems->GroupRenamed(m_group);
        if (m_listMode == kListGroups)
            for (int i = 0; i < m_lvAnlagen->topLevelItemCount(); ++i)
                if (PointerOf<TAnlageGruppeItem>(m_lvAnlagen->topLevelItem(i)) == m_group)
                    m_lvAnlagen->topLevelItem(i)->setText(0, name);
    } else if (m_pageMode == kPageAsset) {
        m_asset->Name = name;
        for (int i = 0; i < m_lvAnlagen->topLevelItemCount(); ++i)
            if (PointerOf<TAnlageItem>(m_lvAnlagen->topLevelItem(i)) == m_asset)
                m_lvAnlagen->topLevelItem(i)->setText(0, name);
    }
    m_edtName->setText(name);
    m_filling = filling;
}

void TAnlagenDlg::NameLeft()
{
    if (!WriteAllowed() || m_filling || (m_pageMode != kPageGroup && m_pageMode != kPageAsset))
        return;
    const QString name = m_edtName->text().trimmed();
    const QString& stored = m_pageMode == kPageGroup ? m_group->Name : m_asset->Name;
    // An empty name would leave nothing to find the entry by.
    if (name.isEmpty() || name == stored) {
        m_edtName->setText(stored);
        return;
    }
    Aenderung();
    Rename(name);
}

void TAnlagenDlg::ListRenamed(QTreeWidgetItem* row, int column)
{
    if (m_filling || column != 0 || !row || !WriteAllowed())
        return;
    const QString name = row->text(0).trimmed();
    if (m_listMode == kListAssets) {
        m_asset = PointerOf<TAnlageItem>(row);
        m_assetId = m_asset->ID;
        if (m_pageMode != kPageAsset)
            SetPageMode(kPageAsset);
    } else {
        m_group = PointerOf<TAnlageGruppeItem>(row);
        m_groupId = m_group->ID;
        if (m_pageMode != kPageGroup)
            SetPageMode(kPageGroup);
    }
    const QString stored = m_listMode == kListAssets ? m_asset->Name : m_group->Name;
    if (name.isEmpty()) {
        const QSignalBlocker block(m_lvAnlagen);
        row->setText(0, stored);
        return;
    }
    Aenderung();
    Rename(name);
}

bool TAnlagenDlg::TreeRenamed(TAnlageGruppeItem& group, const QString& text)
{
    if (m_filling || !WriteAllowed())
        return false;
    m_group = &group;
    const QString name = text.trimmed();
    if (name.isEmpty())
        return false;
    // A group renamed in the tree is renamed for good.
    const int mode = m_pageMode;
    m_pageMode = kPageGroup;
    Aenderung();
    Rename(name);
    m_pageMode = mode;
    return true;
}

void TAnlagenDlg::ToggleLifeUnit()
{
    m_years = !m_years;
    UpdateLifeCaptions();
}

void TAnlagenDlg::UmlageChanged()
{
    if (!WriteAllowed() || m_filling)
        return;
    Aenderung();
    UmlageOwner().SetInfo(m_umlage->Record());
}

void TAnlagenDlg::VariantsClicked()
{
    if (!WriteAllowed())
        return;
    for (int i = 0; i < m_cblVarianten->count(); ++i) {
        const QListWidgetItem* item = m_cblVarianten->item(i);
        const int slot = item->data(kIdRole).toInt();
        if (slot < 0 || slot > 7)
            continue;
        const auto bit = std::uint8_t(1u << slot);
        if (item->checkState() == Qt::Checked)
            m_group->Varianten = std::uint8_t(m_group->Varianten | bit);
        else
            m_group->Varianten = std::uint8_t(m_group->Varianten & ~bit);
    }
    Aenderung();
}

void TAnlagenDlg::SelectAllCostCentres(bool check)
{
    for (int i = 0; i < m_cblKostenstellen->count(); ++i) {
        QListWidgetItem* item = m_cblKostenstellen->item(i);
        if (item->flags() & Qt::ItemIsEnabled)
            item->setCheckState(check ? Qt::Checked : Qt::Unchecked);
    }
}

void TAnlagenDlg::CreateGroupCopies()
{
    if (!WriteAllowed() || m_pageMode != kPageGroup || m_group == &m_ownGroup)
        return;
    if (!platform::Confirm(QStringLiteral("Sollen die Gruppen in den Kostenstellen angelegt werden"))) {
        SelectAllCostCentres(false);
        return;
    }
    Aenderung();
    TAnlageGruppeInterface& groups = m_adapters.Groups();
    const TAnlageGruppeItem source = *m_group;
    for (int i = 0; i < m_cblKostenstellen->count(); ++i) {
        const QListWidgetItem* item = m_cblKostenstellen->item(i);
        if (!(item->flags() & Qt::ItemIsEnabled) || item->checkState() != Qt::Checked)
            continue;
        TKostenstellenItem* kst = m_adapters.KST().FindById(item->data(kIdRole).toInt());
        if (!kst)
            continue;
        groups.NewTemplate();
        groups.Assign(source);
        groups.SetNew(true);
        groups.Kostenstelle = kst;
        groups.Add();
    }
    BuildTree();
    ShowData();
}

QWidget* TAnlagenDlg::AssetFieldWidget(TAssetField field) const
{
    switch (field) {
    case TAssetField::Name:
        return m_edtName;
    case TAssetField::Invest:
        return m_redtInvest;
    case TAssetField::Eigenleistung:
        return m_redtEigenleistung;
    case TAssetField::Investdatum:
        return m_teZugang;
    case TAssetField::Inbetriebnahme:
        return m_teInbetriebnahme;
    case TAssetField::Nutzungsdauer:
        return m_edtNutzung;
    case TAssetField::Preissteigerung:
        return m_edtPreissteigerung;
    case TAssetField::Abgang:
        return m_teAbgang;
    case TAssetField::Erloes:
        return m_redtErloes;
    case TAssetField::Zahlung:
        break;
    }
    return m_sgZahlung;
}

void TAnlagenDlg::ShowBrokenRule(const TAnlageGruppeItem* group, const TAnlageItem* asset, const QString& message,
                                 QWidget* field)
{
    // The entry that breaks the rule comes to the front: its group in the
    // tree, the asset in the list, the field on its page.
    if (const QModelIndex node = m_kstItems->IndexOfGroup(group); node.isValid() && m_tvKST->currentIndex() != node)
        m_tvKST->setCurrentIndex(node);
    if (asset)
        for (int i = 0; i < m_lvAnlagen->topLevelItemCount(); ++i)
            if (PointerOf<TAnlageItem>(m_lvAnlagen->topLevelItem(i)) == asset) {
                m_lvAnlagen->setCurrentItem(m_lvAnlagen->topLevelItem(i));
                break;
            }
    for (int tab = 0; tab < m_pages->count(); ++tab)
        if (m_pages->widget(tab)->isAncestorOf(field))
            m_pages->setCurrentIndex(tab);
    platform::ShowError(message);
    field->setFocus(Qt::OtherFocusReason);
}

bool TAnlagenDlg::ChangesKeepRules()
{
    TAnlageGruppeInterface& groups = m_adapters.Groups();
    for (int i = 0; i < groups.Count(); ++i) {
        const TAnlageGruppeItem* group = groups.GetItem(i);
        if (!group->Changed || group->Deleted)
            continue;
        if (const auto broken = group->CheckRules(); !broken.Ok()) {
            QWidget* field = broken.field == TAssetGroupField::Name     ? static_cast<QWidget*>(m_edtName)
                             : broken.field == TAssetGroupField::Umlage ? m_umlage->ShareField()
                                                                        : m_edtNutzungGruppe;
            ShowBrokenRule(group, nullptr, broken.message, field);
            return false;
        }
    }
    TAnlageInterface& assets = m_adapters.Assets();
    for (int i = 0; i < assets.Count(); ++i) {
        const TAnlageItem* asset = assets.GetItem(i);
        if (!asset->Changed || asset->Deleted)
            continue;
        if (const auto broken = asset->CheckRules(); !broken.Ok()) {
            ShowBrokenRule(asset->Gruppe, asset, broken.message, AssetFieldWidget(broken.field));
            return false;
        }
    }
    return true;
}

bool TAnlagenDlg::Apply()
{
    if (!WriteAllowed())
        return false;
    // A field still being typed in counts.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        if (auto* field = qobject_cast<QLineEdit*>(focus))
            emit field->editingFinished();
    // Every changed entry keeps its rules before anything is written.
    if (!ChangesKeepRules())
        return false;
    m_adapters.Groups().FindById(m_groupId);
    m_adapters.Assets().FindById(m_assetId);
    // The groups and assets go in as one change, marked once.
    const bool applied = m_model.Watcher().Change(
        [this] {
            m_adapters.Groups().Save();
            m_adapters.Assets().Save();
        },
        shell::ChangeKind::Uncommitted);
    if (!applied)
        return false;
    m_pending = false;
    m_btnUebernehmen->setEnabled(false);
    return true;
}

void TAnlagenDlg::OkClick()
{
    if (!WriteAllowed())
        return;
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        if (auto* field = qobject_cast<QLineEdit*>(focus))
            emit field->editingFinished();
    if (m_pending && !Apply())
        return;
    accept();
}

// ------------------------------------------------------------ ShowDialog

bool ShowAnlagenDialog(TAbus& abus, QWidget* parent)
{
    TAssetAdapters adapters(abus, abus.Model());
    adapters.KST().Load();
    QCoreApplication::processEvents();
    adapters.Groups().Load();
    QCoreApplication::processEvents();
    adapters.Assets().Load();
    QCoreApplication::processEvents();
    TAnlagenDlg dialog(adapters, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace finance
