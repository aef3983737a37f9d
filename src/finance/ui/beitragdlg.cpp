/*
 * Edits one contribution on a copy of its values, which reaches the contribution only through
 * Apply on OK. Field handlers write what was entered into the copy, and most then call Refresh,
 * which fills the general, kind and options fields from it again, so dependent captions and the
 * second amount field follow. The balance page and the parameter box are filled once in the
 * constructor and then kept by their own handlers. A flag marks programmatic filling, so that the
 * signals it raises are not taken for user input. The allocation control keeps its own record,
 * fetched on OK.
 */
#include "finance/ui/beitragdlg.h"

#include "finance/beitrag.h"
#include "finance/fmbeproperties.h"
#include "finance/ui/umlagepage.h"
#include "model/horizon.h"
#include "model/ui/currencybox.h"
#include "model/ui/realedit.h"
#include "model/ui/timeedit.h"
#include "platform/uiservices.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace finance {

namespace {

// Position in the balance rate box, so it must match the order in which BuildBalancePage adds the
// entries; the other entry, index 1, means the defaults' rate.
constexpr int kIndividual = 0; // "individuell"
// Background of the balance rate field while it is read-only and shows the defaults' rate.
const QColor kSilver(192, 192, 192);

} // namespace

// The widgets are built first, then filled from the values, and only then connected, so the first
// filling stores nothing.
TfrmBeitrag::TfrmBeitrag(TBeitrag& contribution, QWidget* parent)
    : TVorgabenForm(contribution, QStringLiteral("TfrmBeitrag"), parent), m_item(contribution),
      m_values(contribution.Values())
{
    setObjectName(QStringLiteral("frmBeitrag"));
    setWindowTitle(QStringLiteral("Beitrag"));
    setMinimumSize(309, 285);
    structure::TPlanModel& model = contribution.Model();

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcoMain"));
    BuildGeneralPage();
    BuildOptionsPanel();
    BuildFixedPage();
    BuildParameterPage();
    BuildBalancePage();
    m_umlage = MakeUmlagePage(model, false);
    m_pages->addTab(m_umlage, QStringLiteral("Umlage der Beiträge && Auflösungen"));

    const TButtonRow buttons = MakeItemButtons();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.layout);

    // Binding.
    const structure::TKTParamList& params = model.KTParams();
    // Box positions equal positions in the parameter list, with no placeholder entry in front; the
    // handler in Connect relies on this to get from index to parameter.
    for (int i = 0; i < params.Count(); ++i)
        m_paramBox->addItem(params.GetParam(i)->GetName());
    // Adding entries to an empty box selects the first one. Clearing the selection leaves the box
    // blank when no parameter has the stored id, and that id then stays in the values until the
    // user picks another.
    m_paramBox->setCurrentIndex(-1);
    for (int i = 0; i < params.Count(); ++i)
        if (params.GetParam(i)->GetId() == m_values.parameter)
            m_paramBox->setCurrentIndex(i);
    // A stored treatment of 3 or more shows the third entry, the one that follows the defaults.
    // The value itself is left alone until the user chooses.
    m_beitragBilanz->setCurrentIndex(m_values.balanceTreatment < 3 ? m_values.balanceTreatment : 2);
    m_bilanzRate->SetValue(BalanceRate() * 100);
    m_bilanz->setCurrentIndex(m_values.balanceRate >= 0 ? kIndividual : 1);
    // BilanzChange is called here only for its display part: read-only state, colour and rate.
    // Without the flag it would also write the rate back from the field.
    m_refreshing = true;
    BilanzChange();
    m_refreshing = false;
    m_umlage->SetRecord(m_values.umlage);
    Refresh();
    Connect();

    m_umlage->SetChangesAllowed(WriteAllowed());
    FinishItemSetup();
}

TfrmBeitrag::~TfrmBeitrag() = default;

void TfrmBeitrag::BuildGeneralPage()
{
    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("tbsGeneral"));
    m_name = new QLineEdit(general);
    m_name->setObjectName(QStringLiteral("edtName"));
    m_name->setMaxLength(TVorgabenObject::kMaxNameLength);
    m_art = new QComboBox(general);
    m_art->setObjectName(QStringLiteral("cboArt"));
    // The entry order is the numbering of the contribution kind, since ArtChange stores the index
    // as the kind and Refresh selects by it.
    m_art->addItems({QStringLiteral("fester Beitrag"), QStringLiteral("Beitrag pro Kostenträgerparameter")});
    auto* generalGrid = new QGridLayout(general);
    AddFormRow(generalGrid, 0, QStringLiteral("&Bezeichnung : "), m_name);
    AddFormRow(generalGrid, 1, QStringLiteral("Beitrags&art : "), m_art);
    generalGrid->setRowStretch(2, 1);
    generalGrid->setColumnStretch(1, 1);
    m_pages->addTab(general, QStringLiteral("Allgemein"));
}

// The options panel moves onto the page of the kind.
void TfrmBeitrag::BuildOptionsPanel()
{
    // Created without a parent; the Refresh in the constructor puts it on a page through
    // ArtChange. There is a single panel for both kinds, so the release rate and shares need one
    // set of fields.
    m_options = new QWidget;
    m_options->setObjectName(QStringLiteral("pnlOptions"));
    m_rate = new model::TRealEdit(m_options);
    m_rate->setObjectName(QStringLiteral("edtRate"));
    auto* rateLabel = new QLabel(QStringLiteral("&Auflösung für Kostenrechnung in % p.a. :"), m_options);
    rateLabel->setBuddy(m_rate);
    auto* moral = new QGroupBox(QStringLiteral(" Zahlungsmoral [%] "), m_options);
    auto* moralGrid = new QGridLayout(moral);
    // The label and field arrays in the class have five places, so kShareCount must not exceed
    // five.
    for (int i = 0; i < TBeitrag::kShareCount; ++i) {
        m_periodLabels[std::size_t(i)] = new QLabel(moral);
        m_periodLabels[std::size_t(i)]->setObjectName(QStringLiteral("pnlPeriod%1").arg(i + 1));
        m_periodLabels[std::size_t(i)]->setAlignment(Qt::AlignCenter);
        m_periodLabels[std::size_t(i)]->setFrameShape(QFrame::Panel);
        m_periods[std::size_t(i)] = new model::TRealEdit(moral);
        m_periods[std::size_t(i)]->setObjectName(QStringLiteral("edtPeriod%1").arg(i + 1));
        moralGrid->addWidget(m_periodLabels[std::size_t(i)], 0, i);
        moralGrid->addWidget(m_periods[std::size_t(i)], 1, i);
    }
    auto* optionsLayout = new QVBoxLayout(m_options);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(rateLabel);
    rateRow->addWidget(m_rate);
    optionsLayout->addLayout(rateRow);
    optionsLayout->addWidget(moral);
}

void TfrmBeitrag::BuildFixedPage()
{
    structure::TPlanModel& model = m_item.Model();
    m_fest = new QWidget;
    m_fest->setObjectName(QStringLiteral("tbsFest"));
    m_dateFest = new model::TTimeEdit(model.Time(), m_fest);
    m_dateFest->setObjectName(QStringLiteral("edtDateFest"));
    m_dateFest->setMaxLength(7);
    m_heightFest = new model::TRealEdit(m_fest);
    m_heightFest->setObjectName(QStringLiteral("edtHeightFest"));
    m_currencyFest = new model::TCurrencyBox(model.CurrencyTab(), m_fest);
    m_currencyFest->setObjectName(QStringLiteral("cboCurrencyFest"));
    // ArtChange casts this layout to QVBoxLayout and inserts the options panel at position 1,
    // between the grid and the stretch. Keep the type and that order.
    auto* festLayout = new QVBoxLayout(m_fest);
    auto* festGrid = new QGridLayout;
    AddFormRow(festGrid, 0, QStringLiteral("&Zugangsdatum : "), m_dateFest);
    AddFormRow(festGrid, 1, QStringLiteral("&Beitragshöhe : "), m_heightFest, m_currencyFest);
    festGrid->setColumnStretch(1, 1);
    festLayout->addLayout(festGrid);
    festLayout->addStretch(1);
    m_pages->addTab(m_fest, QStringLiteral("fester Beitrag"));
}

void TfrmBeitrag::BuildParameterPage()
{
    m_param = new QWidget;
    m_param->setObjectName(QStringLiteral("tbsParam"));
    m_heightParam = new model::TRealEdit(m_param);
    m_heightParam->setObjectName(QStringLiteral("edtHeightParam"));
    m_currencyParam = new model::TCurrencyBox(m_item.Model().CurrencyTab(), m_param);
    m_currencyParam->setObjectName(QStringLiteral("cboCurrencyParam"));
    m_paramBox = new QComboBox(m_param);
    m_paramBox->setObjectName(QStringLiteral("cboParam"));
    // Same layout contract as the fixed page: a vertical box with the grid first and the stretch
    // second, so the options panel fits in at position 1.
    auto* paramLayout = new QVBoxLayout(m_param);
    auto* paramGrid = new QGridLayout;
    AddFormRow(paramGrid, 0, QStringLiteral("&Beitragshöhe : "), m_heightParam, m_currencyParam);
    AddFormRow(paramGrid, 1, QStringLiteral("pro &Parameter :"), m_paramBox);
    paramGrid->setColumnStretch(1, 1);
    paramLayout->addLayout(paramGrid);
    paramLayout->addStretch(1);
    m_pages->addTab(m_param, QStringLiteral("Beitrag pro Parameter"));
}

void TfrmBeitrag::BuildBalancePage()
{
    auto* balance = new QWidget;
    balance->setObjectName(QStringLiteral("tbsBilanz"));
    m_beitragBilanz = new QComboBox(balance);
    m_beitragBilanz->setObjectName(QStringLiteral("cboBeitragBilanz"));
    // Read once while the page is built, so the caption of the third entry names the default in
    // force when the dialog opened.
    const bool grantDefault = Settings().contributionBalanceOption == 0;
    m_beitragBilanz->addItems({QStringLiteral("Zweckgebundene Rücklage"), QStringLiteral("Ertragszuschuß"),
                               QStringLiteral("wie in der Vorgabe, aktuell : ")
                                   + (grantDefault ? QStringLiteral("Ertragszuschuß")
                                                   : QStringLiteral("Zweckgeb. Rücklage"))});
    m_bilanz = new QComboBox(balance);
    m_bilanz->setObjectName(QStringLiteral("cboBilanz"));
    m_bilanz->addItems({QStringLiteral("individuell"), QStringLiteral("wie in der Vorgabe definiert")});
    m_bilanzRate = new model::TRealEdit(balance);
    m_bilanzRate->setObjectName(QStringLiteral("edtBilanz"));
    auto* balanceLayout = new QVBoxLayout(balance);
    auto* treatmentLabel = new QLabel(QStringLiteral("bilanzielle Behandlung : "), balance);
    treatmentLabel->setBuddy(m_beitragBilanz);
    balanceLayout->addWidget(treatmentLabel);
    balanceLayout->addWidget(m_beitragBilanz);
    auto* rateCaption = new QLabel(QStringLiteral("bilanzielle Auflösungsrate, wenn Ertragszuschuß : "), balance);
    rateCaption->setBuddy(m_bilanz);
    balanceLayout->addWidget(rateCaption);
    auto* bilanzRow = new QHBoxLayout;
    bilanzRow->addWidget(m_bilanz, 1);
    bilanzRow->addWidget(m_bilanzRate);
    bilanzRow->addWidget(new QLabel(QStringLiteral("% p.a."), balance));
    balanceLayout->addLayout(bilanzRow);
    balanceLayout->addStretch(1);
    m_pages->addTab(balance, QStringLiteral("bilanzielle Optionen"));
}

void TfrmBeitrag::Connect()
{
    // The handlers below store into the values first and call Refresh afterwards; the other way
    // round, Refresh would overwrite the input with the old value.
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        m_values.name = m_name->text().left(TVorgabenObject::kMaxNameLength);
        Refresh();
    });
    // Refresh sets this box too. Without the check its call would count as a user's choice and
    // start another Refresh from within the first.
    connect(m_art, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_refreshing)
            ArtChange(true);
    });
    // A new start month also moves the captions of the payment shares for a fixed contribution,
    // which Refresh rebuilds.
    connect(m_dateFest, &model::TTimeEdit::left, this, [this] {
        m_values.startMonth = model::TTime::ParseMonth(m_dateFest->text(), m_values.startMonth);
        Refresh();
    });
    connect(m_heightFest, &model::TRealEdit::left, this, [this] { AmountLeft(m_heightFest, m_currencyFest); });
    connect(m_heightParam, &model::TRealEdit::left, this, [this] { AmountLeft(m_heightParam, m_currencyParam); });
    connect(m_currencyFest, &QComboBox::currentIndexChanged, this, [this] { UnitChange(m_heightFest, m_currencyFest); });
    connect(m_currencyParam, &QComboBox::currentIndexChanged, this,
            [this] { UnitChange(m_heightParam, m_currencyParam); });
    // Rates and shares are stored as fractions and shown in percent: 5 in the field is stored as
    // 0.05, and Refresh shows it as 5 again.
    connect(m_rate, &model::TRealEdit::left, this, [this] {
        m_values.releaseRate = m_rate->GetValue() / 100;
        Refresh();
    });
    for (int i = 0; i < TBeitrag::kShareCount; ++i)
        connect(m_periods[std::size_t(i)], &model::TRealEdit::left, this, [this, i] {
            m_values.SetShare(i, m_periods[std::size_t(i)]->GetValue() / 100);
            Refresh();
        });
    // Needs no check of the flag, because Refresh does not touch this box. Where the list gives no
    // parameter for the index, -1 is stored.
    connect(m_paramBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const structure::TParam* param = m_item.Model().KTParams().GetParam(index);
        m_values.parameter = param ? param->GetId() : -1;
    });
    connect(m_bilanz, &QComboBox::currentIndexChanged, this, &TfrmBeitrag::BilanzChange);
    // The field can be left while it shows the defaults' rate. Storing it then would turn the
    // default into an own rate, so only the individual setting writes.
    connect(m_bilanzRate, &model::TRealEdit::left, this, [this] {
        if (m_bilanz->currentIndex() == kIndividual)
            m_values.balanceRate = m_bilanzRate->GetValue() / 100;
    });
    connect(m_beitragBilanz, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1, no selection, must be kept out: the cast to an unsigned byte would make it
        // 255.
        if (index >= 0 && index <= TFoerder::kAsDefault)
            m_values.balanceTreatment = std::uint8_t(index);
    });
}

// Looked up in the model's options at every call and not kept in the dialog.
TFMBESettings TfrmBeitrag::Settings() const
{
    return TFMBESettings::Of(m_item.Model().Options().Find<TFMBEProperties>());
}

// A negative stored rate means "use the defaults"; zero is a valid own rate. The result is a
// fraction: with -1 stored and a default of 0.05, the callers show 5.
Extended TfrmBeitrag::BalanceRate() const
{
    return m_values.balanceRate >= 0 ? m_values.balanceRate : Settings().contributionBalanceRate;
}

// The amount is stored independent of the unit, as the number shown times the unit's factor: 25 at
// a factor of 1000 gives 25000. Both kinds share this one amount, so Refresh updates the field on
// the other page as well.
void TfrmBeitrag::AmountLeft(model::TRealEdit* edit, model::TCurrencyBox* unit)
{
    m_values.amount = edit->GetValue() * unit->GetFactor();
    Refresh();
}

// A change of unit keeps the number shown and changes the amount; nothing is converted. With 25 in
// the field, going from factor 1 to factor 1000 turns 25 into 25000. The box already has the new
// selection when this runs, so GetFactor gives the new factor.
void TfrmBeitrag::UnitChange(model::TRealEdit* edit, model::TCurrencyBox* unit)
{
    // Refresh selects the units itself; without this check, that would recompute the amount from a
    // field not yet brought up to date.
    if (m_refreshing || unit->currentIndex() < 0)
        return;
    m_values.amount = edit->GetValue() * unit->GetFactor();
    m_values.unit = std::uint8_t(unit->currentIndex() + 1);
    Refresh();
}

// Shows the values without changing them. The flag is a plain bool that is cleared at the end, so
// Refresh must not be called from within itself; ArtChange(false) at the end keeps to that.
void TfrmBeitrag::Refresh()
{
    m_refreshing = true;
    const model::TTime& time = m_item.Model().Time();
    m_name->setText(m_values.name);
    m_art->setCurrentIndex(m_values.contributionKind);
    m_dateFest->SetMonthText(time.MonthToText(m_values.startMonth, false));
    // Units 1 to 3 map to indexes 0 to 2. Any other stored unit shows the first entry, while the
    // value keeps its unit until the user selects one.
    const int unitIndex = m_values.unit >= 1 && m_values.unit <= 3 ? m_values.unit - 1 : 0;
    for (model::TCurrencyBox* box : {m_currencyFest, m_currencyParam})
        box->setCurrentIndex(unitIndex);
    // The unit boxes have to be set before this, as the factor comes from their selection. An
    // amount of 25000 at factor 1000 shows as 25.
    m_heightFest->SetValue(m_values.amount / m_currencyFest->GetFactor());
    m_heightParam->SetValue(m_values.amount / m_currencyParam->GetFactor());
    m_rate->SetValue(m_values.releaseRate * 100);
    const bool fixed = m_values.contributionKind == TBeitrag::kFixed;
    for (int i = 0; i < TBeitrag::kShareCount; ++i) {
        m_periods[std::size_t(i)]->SetValue(m_values.shares[std::size_t(i)] * 100);
        // A fixed contribution has calendar captions, one period apart: with start month 24 and 12
        // months per period they stand for months 24, 36, 48, 60 and 72. Per parameter there is no
        // fixed start, so the periods are numbered from 0.
        m_periodLabels[std::size_t(i)]->setText(
            fixed ? time.MonthToText(m_values.startMonth + i * time.MonthsPerPeriod(), false)
                  : QStringLiteral("Periode ") + QString::number(i));
    }
    ArtChange(false);
    m_refreshing = false;
}

// Updates the page display in both cases; only a user's choice goes on to store the kind and
// refresh. Since that Refresh calls back with false, the recursion ends after one round.
void TfrmBeitrag::ArtChange(bool byUser)
{
    const int index = m_art->currentIndex();
    const int festTab = m_pages->indexOf(m_fest);
    const int paramTab = m_pages->indexOf(m_param);
    m_pages->setTabVisible(festTab, index == TBeitrag::kFixed);
    m_pages->setTabVisible(paramTab, index == TBeitrag::kPerParameter);
    QWidget* page = index == TBeitrag::kPerParameter ? m_param : m_fest;
    // Inserting the panel makes the page its new parent and takes it out of the other page's
    // layout. If it is already there, nothing is moved.
    if (m_options->parentWidget() != page)
        static_cast<QVBoxLayout*>(page->layout())->insertWidget(1, m_options);
    if (byUser && index >= 0) {
        m_values.contributionKind = std::uint8_t(index);
        Refresh();
    }
}

// Choosing the individual setting takes over the rate on display as a starting value: a default
// shown as 5 becomes an own rate of 0.05. Going back stores -1, and the field shows the defaults'
// rate again.
void TfrmBeitrag::BilanzChange()
{
    const bool individual = m_bilanz->currentIndex() == kIndividual;
    // Must read the field before the last line of this method writes to it.
    if (!m_refreshing)
        m_values.balanceRate = individual ? m_bilanzRate->GetValue() / 100 : Extended(-1);
    m_bilanzRate->setReadOnly(!individual);
    QPalette palette = m_bilanzRate->palette();
    palette.setColor(QPalette::Base, individual ? QApplication::palette().color(QPalette::Base) : kSilver);
    m_bilanzRate->setPalette(palette);
    m_bilanzRate->SetValue(BalanceRate() * 100);
}

bool TfrmBeitrag::OkClick()
{
    // Each kind has its own amount field and the other one's page is hidden, so a message about
    // the amount has to point to the visible field.
    QWidget* amount = m_values.contributionKind == TBeitrag::kFixed ? m_heightFest : m_heightParam;
    // Changes on the allocation page are not copied over while editing, so the record has to be
    // fetched before Apply.
    m_values.umlage = m_umlage->Record();
    // Pairs the fields that Apply can report with their widgets; the five shares are represented
    // by the first one.
    return Taken(m_item.Apply(m_values), {{TVorgabenField::Name, m_name},
                                           {TVorgabenField::Amount, amount},
                                           {TVorgabenField::Rate, m_rate},
                                           {TVorgabenField::Shares, m_periods[0]}});
}

// Registers the dialog as editor under the class name "TBeitrag". An object of another type is
// refused with false.
void RegisterBeitragDlg(platform::UiServices& ui)
{
    ui.RegisterEditor(QStringLiteral("TBeitrag"), [](model::TOptionObject& object) {
        auto* contribution = dynamic_cast<TBeitrag*>(&object);
        if (!contribution)
            return false;
        // The dialog is created only when EditItem calls the function, so the parent is the window
        // active at that time. The function holds a bare pointer, so the contribution must outlive
        // the editing.
        return EditItem([contribution] {
            return std::unique_ptr<TVorgabenForm>(new TfrmBeitrag(*contribution, QApplication::activeWindow()));
        });
    });
}

} // namespace finance
