#include "finance/ui/anlagendlg.h"

#include "calc/vari.h"
#include "finance/abubau.h"
#include "finance/abus.h"
#include "finance/ui/abudlg.h"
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
#include <cmath>
#include <functional>

namespace finance {

namespace {

// The number in a field; a text that is none is said at the field, and its
// owner shows the stored value again.
std::optional<platform::Extended> ReadNumber(QLineEdit* field)
{
    std::optional<platform::Extended> value = platform::ParseNumber(field->text());
    if (!value)
        model::ShowFieldHint(field, model::InvalidNumberText(field->text()));
    return value;
}

constexpr int kKindRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kPointerRole = Qt::UserRole + 2;
// The id of an allocation target, in the cost units' item model and in the
// list of parameters or groups alike.
constexpr int kTargetIdRole = structure::TStruktModel::kIdRole;

// Pages in the order of the page control.
enum Page { kTabAuswahl, kTabZugang, kTabAbschreibung, kTabAbzug, kTabUmbuchung, kTabGruppe, kTabUmlage, kTabCount };

// The adapter's allocation codes in the order of the choice list.
constexpr std::uint8_t kUmlageCodes[] = {kAdUmlageKeine, kAdUmlageKT, kAdUmlageParameter, kAdUmlageKTGruppe,
                                         kAdUmlageKostenstelle};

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
                 m_btnAlleAuswaehlen, m_btnAlleLoeschen, m_btnAnlegen, m_edtUmlage, m_cbUmlage, m_tvUmlage, m_cbKT,
                 m_tvKT, m_btnOK})
            w->setEnabled(false);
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
    m_tvKST = new QTreeWidget(left);
    m_tvKST->setObjectName(QStringLiteral("tvKST"));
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
        if (QTreeWidgetItem* first = m_tvKST->topLevelItem(0))
            first->setExpanded(true);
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

// The page's allocation ("a share on one cost unit, the rest by a rule")
// is built here alone, so that a shared allocation control can take its
// place.
void TAnlagenDlg::BuildUmlagePage()
{
    auto* umlage = new QWidget(m_pages);
    umlage->setObjectName(QStringLiteral("tsUmlage"));
    auto* umLayout = new QGridLayout(umlage);
    auto* pcntRow = new QHBoxLayout;
    pcntRow->addWidget(new QLabel(QStringLiteral("Umlage der kalkulatorischen Kosten zu"), umlage));
    m_edtUmlage = new QLineEdit(umlage);
    m_edtUmlage->setObjectName(QStringLiteral("edtUmlage"));
    m_edtUmlage->setMaximumWidth(90);
    pcntRow->addWidget(m_edtUmlage);
    pcntRow->addWidget(new QLabel(QStringLiteral("% "), umlage));
    m_cbUmlage = new QComboBox(umlage);
    m_cbUmlage->setObjectName(QStringLiteral("cbUmlage"));
    m_cbUmlage->addItems({QStringLiteral("keine Umlage"), QStringLiteral("auf Kostenträger ..."),
                          QStringLiteral("nach Kostenträgerparameter ..."), QStringLiteral("auf Kostenträgergruppe ..."),
                          QStringLiteral("über Kostenstelle")});
    pcntRow->addWidget(m_cbUmlage, 1);
    umLayout->addLayout(pcntRow, 0, 0, 1, 2);
    m_lblUmlage = new QLabel(umlage);
    m_lblUmlage->setObjectName(QStringLiteral("lblUmlage"));
    umLayout->addWidget(m_lblUmlage, 1, 0);
    m_cbKT = new QCheckBox(QStringLiteral("Umlage des Restbetrages auf Kostenträger..."), umlage);
    m_cbKT->setObjectName(QStringLiteral("cbKT"));
    umLayout->addWidget(m_cbKT, 1, 1);
    // The cost units as the structure's item model shows them, followed as
    // the tree changes; the parameters and cost-unit groups as a list.
    m_ktModel = new structure::TStruktModel(m_model.Strukt(structure::StructureKind::KT),
                                            structure::TStruktModel::Captions, this);
    m_targetList = new QStandardItemModel(this);
    m_tvUmlage = new QTreeView(umlage);
    m_tvUmlage->setObjectName(QStringLiteral("tvUmlage"));
    m_tvUmlage->setHeaderHidden(true);
    m_tvUmlage->setEditTriggers(QAbstractItemView::NoEditTriggers);
    umLayout->addWidget(m_tvUmlage, 2, 0);
    m_lblKT = new QLabel(umlage);
    m_lblKT->setObjectName(QStringLiteral("lblKT"));
    m_tvKT = new QTreeView(umlage);
    m_tvKT->setObjectName(QStringLiteral("tvKT"));
    m_tvKT->setHeaderHidden(true);
    m_tvKT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* ktColumn = new QVBoxLayout;
    ktColumn->addWidget(m_lblKT);
    ktColumn->addWidget(m_tvKT, 1);
    umLayout->addLayout(ktColumn, 2, 1);
    umLayout->setRowStretch(2, 1);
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
    connect(m_tvKST, &QTreeWidget::currentItemChanged, this, &TAnlagenDlg::TreeSelected);
    connect(m_tvKST, &QTreeWidget::itemChanged, this, &TAnlagenDlg::TreeRenamed);
    connect(m_lvAnlagen, &QTreeWidget::currentItemChanged, this, &TAnlagenDlg::ListSelected);
    connect(m_lvAnlagen, &QTreeWidget::itemDoubleClicked, this, &TAnlagenDlg::ListDoubleClicked);
    connect(m_lvSymbole, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { ListDoubleClicked(m_lvAnlagen->topLevelItem(index.row())); });
    connect(m_lvAnlagen, &QTreeWidget::itemChanged, this, &TAnlagenDlg::ListRenamed);
    connect(m_edtName, &QLineEdit::editingFinished, this, &TAnlagenDlg::NameLeft);

    for (QLineEdit* field : std::initializer_list<QLineEdit*>{m_redtInvest, m_redtEigenleistung, m_edtPreissteigerung,
                                                              m_edtNutzung, m_edtPreissteigerungGruppe,
                                                              m_edtNutzungGruppe, m_edtUmlage, m_teZugang,
                                                              m_teInbetriebnahme, m_teAbgang, m_redtErloes, m_edtName})
        connect(field, &QLineEdit::textEdited, this, &TAnlagenDlg::Aenderung);
    for (QLineEdit* field : std::initializer_list<QLineEdit*>{m_teZugang, m_teInbetriebnahme, m_teAbgang,
                                                              m_edtPreissteigerung, m_edtNutzung,
                                                              m_edtPreissteigerungGruppe, m_edtNutzungGruppe,
                                                              m_edtUmlage})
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
    connect(m_edtUmlage, &QLineEdit::editingFinished, this, &TAnlagenDlg::UmlageLeft);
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
    connect(m_cbUmlage, &QComboBox::activated, this, &TAnlagenDlg::UmlageKindChanged);
    connect(m_tvUmlage, &QTreeView::clicked, this, &TAnlagenDlg::UmlageTargetChosen);
    connect(m_cbKT, &QCheckBox::clicked, this, &TAnlagenDlg::KTClicked);
    connect(m_tvKT, &QTreeView::clicked, this, &TAnlagenDlg::KTChosen);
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
    const QSignalBlocker block(m_tvKST);
    const TAnlageGruppeItem* selected =
        m_tvKST->currentItem() && m_tvKST->currentItem()->data(0, kKindRole).toInt() == kNodeGroup
            ? PointerOf<TAnlageGruppeItem>(m_tvKST->currentItem())
            : nullptr;
    const std::int32_t selectedId =
        m_tvKST->currentItem() ? m_tvKST->currentItem()->data(0, kIdRole).toInt() : std::int32_t(-1);
    const int selectedKind = m_tvKST->currentItem() ? m_tvKST->currentItem()->data(0, kKindRole).toInt() : -1;
    m_tvKST->clear();
    const QIcon inner = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon leaf = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon group = style()->standardIcon(QStyle::SP_FileIcon);
    std::function<void(const model::TNode*, QTreeWidgetItem*)> copy = [&](const model::TNode* node,
                                                                          QTreeWidgetItem* parent) {
        for (const model::TNode* child = node->GetFirstChild(); child; child = node->GetNextChild(child)) {
            auto* item = parent ? new QTreeWidgetItem(parent, {child->GetCaption()})
                                : new QTreeWidgetItem(m_tvKST, {child->GetCaption()});
            const structure::TNodeData* data = structure::NodeDataOf(child);
            const std::int32_t id = data ? data->GetId() : -1;
            item->setData(0, kIdRole, id);
            if (child->HasChildren()) {
                item->setData(0, kKindRole, kNodeInner);
                item->setIcon(0, inner);
                copy(child, item);
                continue;
            }
            item->setData(0, kKindRole, kNodeLeaf);
            item->setIcon(0, leaf);
            for (TAnlageGruppeItem* g : m_adapters.Groups().GroupsOfKST(id)) {
                if (g->Deleted)
                    continue;
                auto* groupNode = new QTreeWidgetItem(item, {g->Name});
                groupNode->setData(0, kKindRole, kNodeGroup);
                groupNode->setData(0, kIdRole, g->ID);
                groupNode->setData(0, kPointerRole, PointerData(g));
                groupNode->setIcon(0, group);
                if (WriteAllowed())
                    groupNode->setFlags(groupNode->flags() | Qt::ItemIsEditable);
            }
        }
    };
    copy(m_model.Strukt(structure::StructureKind::KST).Tree().GetRoot(), nullptr);
    m_tvKST->expandAll();
    // The node that was selected stays selected.
    for (QTreeWidgetItem* item : m_tvKST->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive)) {
        const int kind = item->data(0, kKindRole).toInt();
        if ((selected && kind == kNodeGroup && PointerOf<TAnlageGruppeItem>(item) == selected)
            || (!selected && kind == selectedKind && kind != kNodeGroup && item->data(0, kIdRole).toInt() == selectedId)) {
            m_tvKST->setCurrentItem(item);
            break;
        }
    }
}

void TAnlagenDlg::TreeSelected()
{
    {
        const QSignalBlocker block(m_lvAnlagen);
        m_lvAnlagen->clear();
    }
    QTreeWidgetItem* node = m_tvKST->currentItem();
    const int kind = node ? node->data(0, kKindRole).toInt() : -1;
    if (!node || kind == kNodeInner) {
        SetPageMode(node ? kPageInner : kPageNone);
        return;
    }
    if (kind == kNodeLeaf) {
        m_kstId = node->data(0, kIdRole).toInt();
        SetPageMode(kPageLeaf);
        SetListMode(kListGroups);
        FillGroupList();
        return;
    }
    m_kstId = node->parent()->data(0, kIdRole).toInt();
    m_groupId = node->data(0, kIdRole).toInt();
    m_group = PointerOf<TAnlageGruppeItem>(node);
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
        m_lvAnlagen->setHeaderLabels({QStringLiteral("Gruppe"), QStringLiteral("Nutzung"),
                                      QStringLiteral("Preissteigerung"), QStringLiteral("Abschreibung")});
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
    const auto* group = PointerOf<TAnlageGruppeItem>(row);
    for (QTreeWidgetItem* node : m_tvKST->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
        if (node->data(0, kKindRole).toInt() == kNodeGroup && PointerOf<TAnlageGruppeItem>(node) == group) {
            m_tvKST->setCurrentItem(node);
            break;
        }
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
    m_edtUmlage->setText(QStringLiteral("0,00"));
    m_cbUmlage->setCurrentIndex(0);
    m_tvUmlage->setModel(nullptr);
    m_lblUmlage->clear();
    m_lblKT->clear();
    m_tvKT->setModel(nullptr);
    m_cbKT->setChecked(false);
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
    long value = platform::ParseDecimalInt(text).value_or(0);
    long others = 0;
    for (int r = 0; r < TAnlageItem::kPaymentPeriods; ++r)
        if (r != row)
            others += std::lround(double(m_asset->GetZahlung(r)));
    value = std::clamp(value, 0L, std::max(0L, 100 - others));
    m_asset->SetZahlung(row, platform::Extended(value));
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
    const TAdapterUmlage& u = UmlageOwner();
    m_edtUmlage->setText(platform::FormatNumber(u.UmlageProzent, 2));
    const model::TNode* restNode = nullptr;
    if (u.RestKT >= 0)
        restNode = m_model.Strukt(structure::StructureKind::KT).FindNodeById(u.RestKT);
    m_cbKT->setChecked(u.RestKT >= 0);
    m_lblKT->setText(restNode ? restNode->GetCaption() : QString());
    FillKTTree();
    int index = 0;
    for (int i = 0; i < int(std::size(kUmlageCodes)); ++i)
        if (kUmlageCodes[i] == u.UmlageArt)
            index = i;
    m_cbUmlage->setCurrentIndex(index);
    FillUmlageTree();
    // The chosen target, by its id.
    QString target;
    if (u.UmlageZiel >= 0) {
        const QModelIndexList found =
            m_tvUmlage->model() ? m_tvUmlage->model()->match(m_tvUmlage->model()->index(0, 0), kTargetIdRole,
                                                             u.UmlageZiel, 1, Qt::MatchExactly | Qt::MatchRecursive)
                                : QModelIndexList();
        if (!found.isEmpty())
            target = found.first().data().toString();
        else if (u.UmlageArt == kAdUmlageKostenstelle)
            if (const TKostenstellenItem* kst = m_adapters.KST().FindById(u.UmlageZiel))
                target = kst->Name;
    }
    m_lblUmlage->setText(target);
}

void TAnlagenDlg::FillUmlageTree()
{
    const int index = m_cbUmlage->currentIndex();
    if (index == 1) {
        m_tvUmlage->setModel(m_ktModel);
        m_tvUmlage->expandAll();
    } else if (index == 2 || index == 3) {
        m_targetList->clear();
        const auto add = [this](const QString& name, std::int32_t id) {
            auto* row = new QStandardItem(name);
            row->setData(id, kTargetIdRole);
            m_targetList->appendRow(row);
        };
        if (index == 2)
            for (int i = 0; i < m_model.KTParams().Count(); ++i)
                add(m_model.KTParams().GetParam(i)->GetName(), m_model.KTParams().GetParam(i)->GetId());
        else
            for (int i = 0; i < m_model.KTGroups().Count(); ++i)
                add(m_model.KTGroups().GetGroupe(i)->GetName(), m_model.KTGroups().GetGroupe(i)->GetId());
        m_tvUmlage->setModel(m_targetList);
    } else {
        m_tvUmlage->setModel(nullptr);
    }
    m_tvUmlage->setEnabled(index >= 1 && index <= 3 && WriteAllowed());
}

void TAnlagenDlg::FillKTTree()
{
    const bool on = m_cbKT->isChecked();
    m_tvKT->setEnabled(on && WriteAllowed());
    m_tvKT->setModel(on ? m_ktModel : nullptr);
    if (on)
        m_tvKT->expandAll();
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
        m_asset->Preissteigerung = std::clamp<platform::Extended>(*value, 0, 100);
    m_edtPreissteigerung->setText(platform::FormatNumber(m_asset->Preissteigerung, 1));
}

void TAnlagenDlg::NutzungLeft(bool group)
{
    if (!WriteAllowed() || m_filling)
        return;
    QLineEdit* field = group ? m_edtNutzungGruppe : m_edtNutzung;
    std::int32_t& life = group ? m_group->Nutzungsdauer : m_asset->Nutzungsdauer;
    const std::optional<platform::Extended> value = ReadNumber(field);
    if (value && std::isfinite(double(*value)) && *value >= 0 && *value <= 100000) {
        const long months = m_years ? std::lround(double(*value) * 12) : std::lround(double(*value));
        // A group without a life would leave its assets nothing to spread
        // their cost over.
        if (group && months == 0)
            platform::ShowError(QString::fromUtf8("Bitte geben Sie eine Nutzungsdauer größer als 0 ein."));
        else
            life = std::int32_t(months);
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

void TAnlagenDlg::UmlageLeft()
{
    if (!WriteAllowed() || m_filling)
        return;
    TAdapterUmlage& owner = UmlageOwner();
    if (const std::optional<platform::Extended> value = ReadNumber(m_edtUmlage))
        owner.UmlageProzent = *value;
    m_edtUmlage->setText(platform::FormatNumber(owner.UmlageProzent, 2));
}

void TAnlagenDlg::Rename(const QString& name)
{
    const bool filling = m_filling;
    m_filling = true;
    const QSignalBlocker blockList(m_lvAnlagen);
    const QSignalBlocker blockTree(m_tvKST);
    if (m_pageMode == kPageGroup) {
        m_group->Name = name;
        for (QTreeWidgetItem* node : m_tvKST->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
            if (node->data(0, kKindRole).toInt() == kNodeGroup && PointerOf<TAnlageGruppeItem>(node) == m_group)
                node->setText(0, name);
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

void TAnlagenDlg::TreeRenamed(QTreeWidgetItem* node, int column)
{
    if (m_filling || column != 0 || !node || node->data(0, kKindRole).toInt() != kNodeGroup || !WriteAllowed())
        return;
    m_group = PointerOf<TAnlageGruppeItem>(node);
    const QString name = node->text(0).trimmed();
    if (name.isEmpty()) {
        const QSignalBlocker block(m_tvKST);
        node->setText(0, m_group->Name);
        return;
    }
    // A group renamed in the tree is renamed for good.
    const int mode = m_pageMode;
    m_pageMode = kPageGroup;
    Aenderung();
    Rename(name);
    m_pageMode = mode;
}

void TAnlagenDlg::ToggleLifeUnit()
{
    m_years = !m_years;
    UpdateLifeCaptions();
}

void TAnlagenDlg::UmlageKindChanged(int index)
{
    if (!WriteAllowed())
        return;
    Aenderung();
    TAdapterUmlage& owner = UmlageOwner();
    owner.UmlageArt = kUmlageCodes[std::clamp(index, 0, int(std::size(kUmlageCodes)) - 1)];
    // "über Kostenstelle" goes to the cost centre the entry belongs to.
    owner.UmlageZiel = -1;
    if (owner.UmlageArt == kAdUmlageKostenstelle)
        owner.UmlageZiel = m_pageMode == kPageGroup ? m_group->GetKSTID() : m_asset->GetKSTID();
    FillUmlageTree();
    m_lblUmlage->clear();
}

void TAnlagenDlg::UmlageTargetChosen()
{
    const QModelIndex node = m_tvUmlage->currentIndex();
    if (!node.isValid() || !WriteAllowed())
        return;
    Aenderung();
    m_lblUmlage->setText(node.data().toString());
    UmlageOwner().UmlageZiel = node.data(kTargetIdRole).toInt();
}

void TAnlagenDlg::KTClicked()
{
    if (!WriteAllowed())
        return;
    Aenderung();
    if (!m_cbKT->isChecked()) {
        m_lblKT->clear();
        UmlageOwner().RestKT = -1;
    }
    FillKTTree();
}

void TAnlagenDlg::KTChosen()
{
    const QModelIndex node = m_tvKT->currentIndex();
    if (!node.isValid() || !WriteAllowed())
        return;
    Aenderung();
    m_lblKT->setText(node.data().toString());
    UmlageOwner().RestKT = node.data(kTargetIdRole).toInt();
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
    for (QTreeWidgetItem* node : m_tvKST->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
        if (node->data(0, kKindRole).toInt() == kNodeGroup && PointerOf<TAnlageGruppeItem>(node) == group) {
            if (m_tvKST->currentItem() != node)
                m_tvKST->setCurrentItem(node);
            break;
        }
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
            ShowBrokenRule(group, nullptr, broken.message,
                           broken.field == TAssetGroupField::Name ? static_cast<QWidget*>(m_edtName) : m_edtNutzungGruppe);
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
