/*
 * Builds and runs the tabbed loan dialog, which edits a private copy of the loan's value, m_all;
 * Loan() picks the entry in it that this dialog stands for. Build creates the pages, fills them
 * through Bind and connects the signals last. After that a handler writes an edit into Loan() and
 * usually calls Refresh to show the whole value again, with m_refreshing keeping Refresh's own
 * list changes from returning as edits. The restructuring flag, month and fee and the allocation
 * record reach the value only in OkClick, which applies the chain to the loan or, in a nested
 * follow-up dialog, just checks it.
 */
#include "finance/ui/kreditdlg.h"

#include "balance/bilvalues.h"
#include "finance/kredit.h"
#include "finance/ui/umlagepage.h"
#include "model/horizon.h"
#include "model/numberentry.h"
#include "model/ui/currencybox.h"
#include "model/ui/fieldhint.h"
#include "model/ui/realedit.h"
#include "model/ui/timeedit.h"
#include "platform/numberformat.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace finance {

namespace {

// The position in this list is the stored interval (0 yearly to 3 monthly): the box index goes
// straight into ChangeInterval and comes back in Refresh. kIntervalUnits and kDivisors rely on the
// same order, so change all three together.
const QStringList kIntervals{QStringLiteral("jährlich"), QStringLiteral("halbjährlich"),
                             QStringLiteral("vierteljährlich"), QStringLiteral("monatlich")};
const QStringList kIntervalUnits{QStringLiteral("Jahre"), QStringLiteral("Halbjahre"), QStringLiteral("Vierteljahre"),
                                 QStringLiteral("Monate")};
// The position is stored as payoutKind and interestKind, so reordering the entries would change
// the meaning of existing loans.
const QStringList kMonthKinds{QStringLiteral("Anfang des Monats"), QStringLiteral("Ende des Monats")};
const QString kBilValuesEditorKind = QStringLiteral("TBilValues");

model::TTimeEdit* MonthEdit(const model::TTime& time, const char* name, QWidget* parent)
{
    auto* edit = new model::TTimeEdit(time, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(7);
    return edit;
}

model::TRealEdit* RealEdit(const char* name, QWidget* parent)
{
    auto* edit = new model::TRealEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QComboBox* List(const QStringList& items, const char* name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    return box;
}

// Besides the grey look, the read-only flag has an effect in PayoutLeft, which ignores a field
// that carries it.
void ReadOnlyGrey(model::TTimeEdit* edit)
{
    edit->setReadOnly(true);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, QColor(192, 192, 192));
    edit->setPalette(palette);
}

} // namespace

// Counts the predecessors: a loan with two of them gets number 2 and reads "2. Umschuldung
// Kredit".
QString TKreditForm::CaptionOf(const TKredit& loan)
{
    int position = 0;
    for (const TKredit* previous = loan.GetPrevious(); previous; previous = previous->GetPrevious())
        ++position;
    return CaptionOf(position);
}

QString TKreditForm::CaptionOf(int number)
{
    return number == 0 ? QStringLiteral("Kredit") : QString::number(number) + QStringLiteral(". Umschuldung Kredit");
}

// Opens the dialog on the loan object itself. m_position stays 0 even if the loan has
// predecessors; in that case only m_number rises, and with it the caption and the follow-up
// layout.
TKreditForm::TKreditForm(TKredit& loan, QWidget* parent)
    : TVorgabenForm(loan, QStringLiteral("TKreditForm"), parent), m_loan(loan), m_all(loan.Values())
{
    for (const TKredit* previous = loan.GetPrevious(); previous; previous = previous->GetPrevious())
        ++m_number;
    Build();
}

// Used by NewKreditClick, where loan is still the object the first dialog was opened on and
// position leads into all.followUps. The two add up: a loan with one predecessor and position 2
// gives m_number 3.
TKreditForm::TKreditForm(TKredit& loan, const TKreditValues& all, int position, QWidget* parent)
    : TVorgabenForm(loan, QStringLiteral("TKreditForm"), parent), m_loan(loan), m_all(all), m_position(position)
{
    for (const TKredit* previous = loan.GetPrevious(); previous; previous = previous->GetPrevious())
        ++m_number;
    m_number += position;
    Build();
}

TKreditForm::~TKreditForm() = default;

// Position 0 is m_all itself and position k is followUps[k - 1], so followUps must hold at least
// m_position entries; NewKreditClick sees to that before it opens a nested dialog. The reference
// points into m_all: do not keep it across a change to the size of followUps.
TKreditValues& TKreditForm::Loan()
{
    return m_position == 0 ? m_all : m_all.followUps[std::size_t(m_position - 1)];
}

void TKreditForm::Build()
{
    setObjectName(QStringLiteral("KreditForm"));
    setWindowTitle(CaptionOf(m_number));
    setMinimumSize(298, 269);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcoMain"));
    BuildGeneralPage();
    BuildDataPage();
    BuildDatesPage();
    BuildManualPage();
    BuildRestructuringPage();
    m_umlage = MakeUmlagePage(m_loan.Model(), true);
    m_pages->addTab(m_umlage, QStringLiteral("Umlage der Zinsen"));

    const TButtonRow buttons = MakeItemButtons();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.layout);

    // The fields are filled before any signal is connected, so loading the value cannot trigger
    // the handlers that write it. FollowUpLayout comes after Bind because it may replace the
    // amount that Refresh has just shown.
    Bind();
    if (IsFollowUp())
        FollowUpLayout();
    ConnectGeneral();
    ConnectData();
    ConnectDates();
    ConnectRestructuring();

    const bool editable = WriteAllowed();
    m_umlage->SetChangesAllowed(editable);
    m_newKredit->setEnabled(editable);
    // Needs both write permission and a registered editor for the period values, since
    // TilgZinsClick depends on that editor.
    m_tilgZins->setEnabled(editable && platform::Ui().HasEditor(kBilValuesEditorKind));
    FinishItemSetup();
    SetCaption(CaptionOf(m_number));
}

void TKreditForm::BuildGeneralPage()
{
    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("tbsGeneral"));
    m_name = new QLineEdit(general);
    m_name->setObjectName(QStringLiteral("NameEdit"));
    m_name->setMaxLength(TVorgabenObject::kMaxNameLength);
    m_bank = new QLineEdit(general);
    m_bank->setObjectName(QStringLiteral("BankEdit"));
    m_bank->setMaxLength(TVorgabenObject::kMaxNameLength);
    // The position in this list is the stored loanType.
    m_kreditArt = List({QStringLiteral("Annuitäten"), QStringLiteral("Raten")}, "cboKreditArt", general);
    m_awaCalc = new QRadioButton(QStringLiteral("Kredit automatisch berechnen"), general);
    m_awaCalc->setObjectName(QStringLiteral("rboAwaCalc"));
    m_userCalc = new QRadioButton(QStringLiteral("Manuelle Eingabe von Tilgungen und Zinsen"), general);
    m_userCalc->setObjectName(QStringLiteral("rboUserCalc"));
    auto* grid = new QGridLayout(general);
    AddFormRow(grid, 0, QStringLiteral("Kredit&bezeichnung :"), m_name);
    AddFormRow(grid, 1, QStringLiteral("Kredit&geber :"), m_bank);
    AddFormRow(grid, 2, QStringLiteral("Kredit&art :"), m_kreditArt);
    grid->addWidget(m_awaCalc, 3, 0, 1, 3);
    grid->addWidget(m_userCalc, 4, 0, 1, 3);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);
    m_pages->addTab(general, QStringLiteral("Allgemein"));
}

void TKreditForm::BuildDataPage()
{
    structure::TPlanModel& model = m_loan.Model();
    m_dataAwa = new QWidget;
    m_dataAwa->setObjectName(QStringLiteral("tbsDataAwa"));
    m_height = RealEdit("HeightEdit", m_dataAwa);
    m_currency = new model::TCurrencyBox(model.CurrencyTab(), m_dataAwa);
    m_currency->setObjectName(QStringLiteral("cbxCurrency"));
    m_autoHoehe = new QCheckBox(QStringLiteral("Restwert als Kredit übernehmen"), m_dataAwa);
    m_autoHoehe->setObjectName(QStringLiteral("cbAutoHoehe"));
    m_disagio = RealEdit("DisagioEdit", m_dataAwa);
    m_disagioUnit = UnitLabel(QStringLiteral("%"), m_dataAwa);
    m_zins = RealEdit("ZinsEdit", m_dataAwa);
    m_periArt = List(kIntervals, "cboPeriArt", m_dataAwa);
    m_runTime = RealEdit("edtRunTime", m_dataAwa);
    m_runTimeUnit = UnitLabel(kIntervalUnits[0], m_dataAwa, "lblRunTime");
    m_annuTilg = RealEdit("edtAnnuTilg", m_dataAwa);
    // Kept in a QLabel pointer, but it must be created as a TCurrencyLabel: Refresh casts it back
    // to call Reload when it switches from the percent text to the currency.
    m_annuTilgUnit = new model::TCurrencyLabel(model.CurrencyTab(), m_dataAwa);
    m_annuTilgUnit->setObjectName(QStringLiteral("lblAnnuTilgUnit"));
    auto* grid = new QGridLayout(m_dataAwa);
    AddFormRow(grid, 0, QStringLiteral("&Kredithöhe :"), m_height, m_currency);
    grid->addWidget(m_autoHoehe, 1, 1, 1, 2);
    m_disagioLabel = AddFormRow(grid, 2, QStringLiteral("&Disagio :"), m_disagio, m_disagioUnit);
    AddFormRow(grid, 3, QStringLiteral("&Zinssatz :"), m_zins, UnitLabel(QStringLiteral("% p.a."), m_dataAwa));
    AddFormRow(grid, 4, QStringLiteral("&Periodenart :"), m_periArt);
    AddFormRow(grid, 5, QStringLiteral("&Laufzeit der Tilgung :"), m_runTime, m_runTimeUnit);
    m_annuTilgLabel = AddFormRow(grid, 6, QStringLiteral("&Annuität pro Periode :"), m_annuTilg, m_annuTilgUnit);
    m_annuTilgLabel->setObjectName(QStringLiteral("lblAnnuTilg"));
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(1, 1);
    // Only a follow-up loan offers this box; FollowUpLayout shows it again. For a head loan it
    // stays hidden and unchecked, so the amount field always follows the value.
    m_autoHoehe->hide();
    m_pages->addTab(m_dataAwa, QStringLiteral("Daten"));
}

void TKreditForm::BuildDatesPage()
{
    const model::TTime& time = m_loan.Model().Time();
    m_dateAwa = new QWidget;
    m_dateAwa->setObjectName(QStringLiteral("tbsDateAwa"));
    m_date = MonthEdit(time, "edtDate", m_dateAwa);
    m_dateArt = List(kMonthKinds, "cboDateArt", m_dateAwa);
    m_zinsBegin = MonthEdit(time, "edtZinsBegin", m_dateAwa);
    m_tilgBegin = MonthEdit(time, "edtTilgBegin", m_dateAwa);
    m_zinsDateArt = List(kMonthKinds, "cboZinsDateArt", m_dateAwa);
    auto* grid = new QGridLayout(m_dateAwa);
    m_dateLabel = AddFormRow(grid, 0, QStringLiteral("&Auszahlungsdatum :"), m_date);
    AddFormRow(grid, 1, QStringLiteral("Aus&zahlungstermin :"), m_dateArt);
    AddFormRow(grid, 2, QStringLiteral("&Erste Zinszahlung :"), m_zinsBegin);
    AddFormRow(grid, 3, QStringLiteral("&Tilgungsbeginn :"), m_tilgBegin);
    AddFormRow(grid, 4, QStringLiteral("Zinsverrechnung :"), m_zinsDateArt);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);
    m_pages->addTab(m_dateAwa, QStringLiteral("Termine"));
}

void TKreditForm::BuildManualPage()
{
    structure::TPlanModel& model = m_loan.Model();
    m_dataUser = new QWidget;
    m_dataUser->setObjectName(QStringLiteral("tbsDataUser"));
    m_userDate = MonthEdit(model.Time(), "edtUserDate", m_dataUser);
    m_heightUser = RealEdit("edtHeightUser", m_dataUser);
    m_currencyUser = new model::TCurrencyBox(model.CurrencyTab(), m_dataUser);
    m_currencyUser->setObjectName(QStringLiteral("cbxCurrencyUser"));
    m_disagioUser = RealEdit("edtDisagioUser", m_dataUser);
    m_disagioUserUnit = UnitLabel(QStringLiteral("%"), m_dataUser);
    m_tilgZins = platform::ui::MakeButton(QStringLiteral("Werte für Tilgungen und Zinsen eingeben..."), "btnTilgZins", m_dataUser);
    auto* grid = new QGridLayout(m_dataUser);
    m_userDateLabel = AddFormRow(grid, 0, QStringLiteral("&Auszahlungsdatum :"), m_userDate);
    m_heightUserLabel = AddFormRow(grid, 1, QStringLiteral("&Kredithöhe :"), m_heightUser, m_currencyUser);
    m_heightUserLabel->setObjectName(QStringLiteral("lblHeightUser"));
    m_disagioUserLabel = AddFormRow(grid, 2, QStringLiteral("&Disagio :"), m_disagioUser, m_disagioUserUnit);
    grid->addWidget(m_tilgZins, 3, 0, 1, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    m_pages->addTab(m_dataUser, QStringLiteral("Manuelle Daten"));
}

void TKreditForm::BuildRestructuringPage()
{
    structure::TPlanModel& model = m_loan.Model();
    m_umschuld = new QWidget;
    m_umschuld->setObjectName(QStringLiteral("tbsUmschuld"));
    auto* group = new QGroupBox(m_umschuld);
    m_umSchuld = new QCheckBox(QStringLiteral("Kredit wurde/wird umgeschuldet"), group);
    m_umSchuld->setObjectName(QStringLiteral("chkUmSchuld"));
    m_newDate = MonthEdit(model.Time(), "edtNewDate", group);
    m_gebuehr = RealEdit("edtGebuehr", group);
    auto* feeUnit = new model::TCurrencyLabel(model.CurrencyTab(), group);
    m_newKredit = platform::ui::MakeButton(QStringLiteral("neue Kreditkonditionen..."), "btnNewKredit", group);
    m_payTilgung = new QCheckBox(QStringLiteral("ausstehende Tilgung vor Umschuldung zahlen"), group);
    m_payTilgung->setObjectName(QStringLiteral("chkPayTilgung"));
    m_payZinsen = new QCheckBox(QStringLiteral("ausstehende Zinsen vor Umschuldung zahlen"), group);
    m_payZinsen->setObjectName(QStringLiteral("chkPayZinsen"));
    // The box is kept out of sight, yet Bind and PayTilgungClick still set it along with
    // payInterest.
    m_payZinsen->hide();
    auto* grid = new QGridLayout(group);
    grid->addWidget(m_umSchuld, 0, 0, 1, 3);
    AddFormRow(grid, 1, QStringLiteral("Datum der Umschuldung :"), m_newDate);
    AddFormRow(grid, 2, QStringLiteral("Vorfälligkeitsgebühr :"), m_gebuehr, feeUnit);
    grid->addWidget(m_newKredit, 3, 1, 1, 2);
    grid->addWidget(m_payTilgung, 4, 0, 1, 3);
    grid->addWidget(m_payZinsen, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(m_umschuld);
    layout->addWidget(group);
    layout->addStretch(1);
    m_pages->addTab(m_umschuld, QStringLiteral("Umschuldung"));
}

void TKreditForm::Bind()
{
    const TKreditValues& v = Loan();
    const QString assetText = AssetTargetText(m_loan.Model(), m_loan.Context().assets, v.umlage.targetId);
    m_umlage->SetRecord(v.umlage, assetText);
    m_newDate->SetMonthText(m_loan.Model().Time().MonthToText(v.umschuldung.month, false));
    m_gebuehr->SetValue(v.umschuldung.fee);
    m_umSchuld->setChecked(v.umschuldung.restructured);
    m_payTilgung->setChecked(v.payRepayment);
    m_payZinsen->setChecked(v.payInterest);
    // setChecked does not emit clicked, and nothing is connected yet, so the coupling of the two
    // payment boxes has to be run by hand. For a loan with payRepayment set, this also sets
    // payInterest in the dialog's copy.
    PayTilgungClick();
    (v.manual == TKredit::kManual ? m_userCalc : m_awaCalc)->setChecked(true);
    ModeClick();
    Refresh();
}

// Turns the finished dialog into that of a follow-up loan. It works on the widgets of all pages,
// so it can only run once they have been built.
void TKreditForm::FollowUpLayout()
{
    QPalette red = m_pages->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    red.setColor(QPalette::Text, Qt::red);
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setPalette(red);
    // The tab is hidden, not removed: the control keeps the record given to it in Bind, and
    // OkClick writes that record back.
    m_pages->setTabVisible(m_pages->indexOf(m_umlage), false);
    m_dateLabel->setText(QStringLiteral("&Umschuldungsdatum :"));
    m_userDateLabel->setText(QStringLiteral("&Umschuldungsdatum :"));
    ReadOnlyGrey(m_date);
    ReadOnlyGrey(m_userDate);
    // Both pages have their own disagio field, label and unit, and all six are disabled so that
    // neither calculation mode offers one.
    for (QWidget* w : {static_cast<QWidget*>(m_disagioLabel), static_cast<QWidget*>(m_disagio),
                       static_cast<QWidget*>(m_disagioUnit), static_cast<QWidget*>(m_disagioUserLabel),
                       static_cast<QWidget*>(m_disagioUser), static_cast<QWidget*>(m_disagioUserUnit)})
        w->setEnabled(false);
    m_autoHoehe->show();
    // An amount of 0 opens the dialog with the box checked. AutoHoeheClick is called directly
    // because setChecked does not emit clicked.
    if (Loan().amount == 0) {
        m_autoHoehe->setChecked(true);
        AutoHoeheClick();
    }
}

void TKreditForm::ConnectGeneral()
{
    // The field already limits its length; left() applies the same limit to the text as it is
    // stored. OkClick reads both texts again, so a name still being typed is not lost.
    connect(m_name, &QLineEdit::editingFinished, this,
            [this] { Loan().name = m_name->text().left(TVorgabenObject::kMaxNameLength); });
    connect(m_bank, &QLineEdit::editingFinished, this,
            [this] { Loan().lender = m_bank->text().left(TVorgabenObject::kMaxNameLength); });
    // setCurrentIndex in Refresh emits this signal too. Without the m_refreshing test, showing the
    // value would write to it and start another Refresh; a negative index means that nothing is
    // selected.
    connect(m_kreditArt, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing || index < 0)
            return;
        Loan().loanType = std::uint8_t(index);
        Refresh();
    });
    // One connection serves both radio buttons: they share a parent and exclude each other, so
    // choosing either one toggles m_awaCalc. Which mode applies is read from m_userCalc.
    connect(m_awaCalc, &QRadioButton::toggled, this, [this] {
        if (m_refreshing)
            return;
        Loan().manual = m_userCalc->isChecked() ? TKredit::kManual : TKredit::kComputed;
        ModeClick();
    });
}

void TKreditForm::ConnectData()
{
    // Amounts are stored multiplied by the currency's factor and divided by it for display. With a
    // factor of 1000, an entry of 25 is stored as 25000 and Refresh shows 25 again.
    auto amountLeft = [this](model::TRealEdit* edit, model::TCurrencyBox* unit) {
        const Extended amount = edit->GetValue() * unit->GetFactor();
        Change(edit, TKreditField::Amount, [amount](TKreditValues& v) { v.ChangeAmount(amount); });
        Refresh();
    };
    // While the box is checked the field shows 0, and leaving it must not write that 0 as the
    // amount.
    connect(m_height, &model::TRealEdit::left, this, [=, this] {
        if (!m_autoHoehe->isChecked())
            amountLeft(m_height, m_currency);
    });
    connect(m_heightUser, &model::TRealEdit::left, this, [=, this] { amountLeft(m_heightUser, m_currencyUser); });
    // Choosing another currency keeps the number in the field and reinterprets it with the new
    // factor: 100 at a factor of 1 becomes 100000 at a factor of 1000. The amount is set directly,
    // without the rule check that amountLeft makes. Refresh then brings the currency boxes of both
    // pages into line.
    auto unitChange = [this](model::TRealEdit* edit, model::TCurrencyBox* unit) {
        if (m_refreshing || unit->currentIndex() < 0)
            return;
        Loan().ChangeAmount(edit->GetValue() * unit->GetFactor());
        Loan().unit = std::uint8_t(unit->currentIndex());
        Refresh();
    };
    connect(m_currency, &QComboBox::currentIndexChanged, this, [=, this] { unitChange(m_height, m_currency); });
    connect(m_currencyUser, &QComboBox::currentIndexChanged, this, [=, this] { unitChange(m_heightUser, m_currencyUser); });
    // Percent in the field, a fraction in the value: 2.5 is stored as 0.025. The interest rate and
    // the repayment rate are converted in the same way.
    auto disagioLeft = [this](model::TRealEdit* edit) {
        const Extended disagio = edit->GetValue() / 100;
        Change(edit, TKreditField::Disagio, [disagio](TKreditValues& v) { v.disagio = disagio; });
        Refresh();
    };
    connect(m_disagio, &model::TRealEdit::left, this, [=, this] { disagioLeft(m_disagio); });
    connect(m_disagioUser, &model::TRealEdit::left, this, [=, this] { disagioLeft(m_disagioUser); });
    connect(m_zins, &model::TRealEdit::left, this, [this] {
        Loan().ChangeAnnualRate(m_zins->GetValue() / 100);
        Refresh();
    });
    connect(m_annuTilg, &model::TRealEdit::left, this, &TKreditForm::AnnuTilgLeft);
    connect(m_periArt, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing || index < 0)
            return;
        Loan().ChangeInterval(index);
        Refresh();
    });
    connect(m_runTime, &model::TRealEdit::left, this, [this] {
        const Extended term = m_runTime->GetValue();
        Change(m_runTime, TKreditField::Term, [term](TKreditValues& v) { v.ChangeTerm(term); });
        Refresh();
    });
    connect(m_tilgZins, &QPushButton::clicked, this, &TKreditForm::TilgZinsClick);
    // With Ctrl held on an annuity loan, the calculator gets a formula text made from the current
    // rate, amount and interval. In all other cases the formula is left as it was passed in.
    m_annuTilg->OnShowCalculater = [this](model::TRealEdit&, QString& formula) {
        const TKreditValues& v = Loan();
        if (v.loanType == TKredit::kAnnuity && (QApplication::keyboardModifiers() & Qt::ControlModifier)) {
            // Ordered like kIntervals, so interval 3 (monthly) appends " / 12" and interval 0
            // appends nothing. The index is clamped to 0 to 3, so an odd interval cannot read past
            // the table.
            static const char* const kDivisors[] = {"", " / 2", " / 4", " / 12"};
            formula = QStringLiteral("(") + platform::FormatNumber(v.annualRate * 100, 4, false)
                      + QStringLiteral(" + Anfangs_Tilgung_In_Prozent) * ")
                      + platform::FormatNumber(v.amount, 4, false)
                      + QLatin1String(kDivisors[std::min(std::max(v.interval, 0), 3)]);
        }
        return true;
    };
}

void TKreditForm::ConnectDates()
{
    // The payout month has a field on the automatic page and one on the manual page. Both write
    // the same startMonth, and the Refresh that follows updates the other.
    connect(m_date, &model::TTimeEdit::left, this, [this] { PayoutLeft(m_date); });
    connect(m_userDate, &model::TTimeEdit::left, this, [this] { PayoutLeft(m_userDate); });
    connect(m_dateArt, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing || index < 0)
            return;
        Loan().payoutKind = std::uint8_t(index);
        Refresh();
    });
    connect(m_zinsBegin, &model::TTimeEdit::left, this, &TKreditForm::ZinsBeginLeft);
    connect(m_tilgBegin, &model::TTimeEdit::left, this, &TKreditForm::TilgBeginLeft);
    connect(m_zinsDateArt, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing || index < 0)
            return;
        Loan().interestKind = std::uint8_t(index);
        Refresh();
    });
}

void TKreditForm::ConnectRestructuring()
{
    // clicked, unlike toggled, is emitted for user actions only, so the setChecked calls in Bind
    // and PayTilgungClick do not come back here.
    connect(m_payTilgung, &QCheckBox::clicked, this, [this] {
        Loan().payRepayment = m_payTilgung->isChecked();
        PayTilgungClick();
    });
    connect(m_payZinsen, &QCheckBox::clicked, this, [this] { Loan().payInterest = m_payZinsen->isChecked(); });
    connect(m_autoHoehe, &QCheckBox::clicked, this, &TKreditForm::AutoHoeheClick);
    connect(m_newKredit, &QPushButton::clicked, this, &TKreditForm::NewKreditClick);
    // A new allocation kind drops the chosen investment; -1 stands for none. SearchInvestment has
    // to allow for this reset.
    m_umlage->OnKindChanged = [this](int) { Loan().investment = -1; };
    m_umlage->OnSearchExtra = [this](int) { SearchInvestment(); };
}

// Shows either the manual page or the two automatic ones. The hidden fields stay filled, since
// Refresh updates both sets whatever the mode.
void TKreditForm::ModeClick()
{
    const bool manual = m_userCalc->isChecked();
    m_pages->setTabVisible(m_pages->indexOf(m_dataUser), manual);
    m_pages->setTabVisible(m_pages->indexOf(m_dataAwa), !manual);
    m_pages->setTabVisible(m_pages->indexOf(m_dateAwa), !manual);
}

// Shows the complete value rather than the one changed field, because one edit can alter several
// others, and because a refused entry must give way to the value still in force.
void TKreditForm::Refresh()
{
    m_refreshing = true;
    const TKreditValues& v = Loan();
    const model::TTime& time = m_loan.Model().Time();
    m_name->setText(v.name);
    m_bank->setText(v.lender);
    m_name->setCursorPosition(0);
    m_bank->setCursorPosition(0);
    m_kreditArt->setCurrentIndex(v.loanType);
    // The same field serves two quantities: the annuity as a currency amount, or for other loan
    // types the repayment rate in percent. AnnuTilgLeft makes the same distinction when it reads
    // the field.
    if (v.loanType == TKredit::kAnnuity) {
        m_annuTilgLabel->setText(QStringLiteral("&Annuität pro Periode :"));
        static_cast<model::TCurrencyLabel*>(m_annuTilgUnit)->Reload();
        m_annuTilg->SetValue(v.annuity);
    } else {
        m_annuTilgLabel->setText(QStringLiteral("&Tilgung :"));
        m_annuTilgUnit->setText(QStringLiteral("% p.a"));
        m_annuTilg->SetValue(v.repaymentRate * 100);
    }
    m_disagio->SetValue(v.disagio * 100);
    m_zins->SetValue(v.annualRate * 100);
    m_periArt->setCurrentIndex(v.interval);
    // A stored unit beyond the end of the currency list is shown as entry 0: with three
    // currencies, unit 5 gives 0. The stored unit itself is not changed here.
    const int unit = v.unit < m_currency->count() ? v.unit : 0;
    // The currency must be selected before the amount is set, because GetFactor belongs to the
    // selected entry. The manual page keeps the same order.
    m_currency->setCurrentIndex(unit);
    if (!m_autoHoehe->isChecked())
        m_height->SetValue(v.amount / m_currency->GetFactor());
    m_runTime->SetValue(v.term);
    // QStringList::value returns an empty text for an index outside the list, where the operator
    // [] would not be allowed.
    m_runTimeUnit->setText(kIntervalUnits.value(v.interval));
    m_date->SetMonthText(time.MonthToText(v.startMonth, false));
    m_dateArt->setCurrentIndex(v.payoutKind);
    m_zinsBegin->SetMonthText(time.MonthToText(v.firstInterest, false));
    m_tilgBegin->SetMonthText(time.MonthToText(v.firstRepayment, false));
    m_zinsDateArt->setCurrentIndex(v.interestKind);
    m_userDate->SetMonthText(time.MonthToText(v.startMonth, false));
    m_currencyUser->setCurrentIndex(unit);
    m_heightUser->SetValue(v.amount / m_currencyUser->GetFactor());
    m_disagioUser->SetValue(v.disagio * 100);
    // A loan paid out before the plan's first month is labelled with its remaining debt instead of
    // its original amount.
    m_heightUserLabel->setText(v.startMonth < time.GetBeginMonth() ? QStringLiteral("Restschuld : ")
                                                                   : QStringLiteral("&Kredithöhe :"));
    m_refreshing = false;
}

// Tries the change on a copy and checks just the one rule named by the caller, so a fault
// elsewhere in the loan does not block this field. If the check fails, Loan() is untouched.
// Callers ignore the result and call Refresh, which shows the new value or restores the old one.
bool TKreditForm::Change(QWidget* field, TKreditField rule, const std::function<void(TKreditValues&)>& change)
{
    TKreditValues candidate = Loan();
    change(candidate);
    if (!FieldKeepsRule(field, TKredit::CheckLoan(candidate, !IsFollowUp(), rule).message))
        return false;
    Loan() = std::move(candidate);
    return true;
}

// In a follow-up loan the month is fixed by the restructuring and the field is read-only, so
// leaving it must not move the payout.
void TKreditForm::PayoutLeft(model::TTimeEdit* edit)
{
    if (edit->isReadOnly())
        return;
    Loan().MovePayout(model::TTime::ParseMonth(edit->text(), Loan().startMonth));
    Refresh();
}

void TKreditForm::ZinsBeginLeft()
{
    const int month = model::TTime::ParseMonth(m_zinsBegin->text(), Loan().firstInterest);
    Change(m_zinsBegin, TKreditField::FirstInterest, [month](TKreditValues& v) { v.ChangeFirstInterest(month); });
    Refresh();
}

void TKreditForm::TilgBeginLeft()
{
    const int month = model::TTime::ParseMonth(m_tilgBegin->text(), Loan().firstRepayment);
    Change(m_tilgBegin, TKreditField::FirstRepayment, [month](TKreditValues& v) { v.firstRepayment = month; });
    Refresh();
}

void TKreditForm::AnnuTilgLeft()
{
    const Extended value = m_annuTilg->GetValue();
    // The field shows the value rounded to cents: passing through it must not
    // hand the rounded value back and shift the term.
    const bool instalment = Loan().loanType == TKredit::kInstalment;
    const Extended shown = instalment ? Loan().repaymentRate * 100 : Loan().annuity;
    // Compares at the precision of the field. With two decimals, an annuity of 1234.5678 shows as
    // 1234.57, and leaving the field at 1234.57 counts as no change. Refresh still runs, to
    // restore the usual format of the text.
    if (value == model::RoundToDecimals(shown, m_annuTilg->Decimals())) {
        Refresh();
        return;
    }
    // Only the repayment rate goes through the rule check at this point; an annuity is handed
    // directly to ChangeAnnuity.
    if (instalment)
        Change(m_annuTilg, TKreditField::Repayment, [value](TKreditValues& v) { v.ChangeRepaymentRate(value / 100); });
    else
        Loan().ChangeAnnuity(value);
    Refresh();
}

void TKreditForm::AutoHoeheClick()
{
    const bool on = m_autoHoehe->isChecked();
    m_height->setEnabled(!on);
    m_currency->setEnabled(!on);
    if (on)
        m_height->SetValue(0);
    else
        m_height->SetValue(Loan().amount / m_currency->GetFactor());
}

// Paying the outstanding repayment includes paying the interest, so payInterest is set and its box
// locked. Clearing the repayment box only unlocks the other one; payInterest keeps its value.
void TKreditForm::PayTilgungClick()
{
    if (m_payTilgung->isChecked()) {
        Loan().payInterest = true;
        m_payZinsen->setChecked(true);
        m_payZinsen->setEnabled(false);
    } else {
        m_payZinsen->setEnabled(true);
    }
}

// The field has no handler of its own, so its text is parsed when needed: for a new follow-up's
// payout and on OK.
int TKreditForm::ParsedNewDate()
{
    return model::TTime::ParseMonth(m_newDate->text(), Loan().umschuldung.month);
}

void TKreditForm::NewKreditClick()
{
    if (!WriteAllowed())
        return;
    // The follow-up's dialog edits a copy: what it confirms comes back here,
    // a cancel leaves the chain as it was.
    TKreditValues all = m_all;
    // The follow-up of the loan at m_position is followUps[m_position]. In a head loan's dialog
    // with an empty chain, one default entry is added and the nested dialog opens at position 1,
    // which is followUps[0]. One entry is always enough, as the chain already reaches this
    // dialog's own position.
    if (int(all.followUps.size()) <= m_position)
        all.followUps.push_back(TKredit(m_loan.Context()).Values());
    // Must come before the nested dialog is built, which shows this month in a read-only field.
    all.followUps[std::size_t(m_position)].MovePayout(ParsedNewDate());
    TKreditForm next(m_loan, all, m_position + 1, this);
    // Takes the whole chain back, including later follow-ups entered in dialogs nested further
    // down. Nothing has reached m_loan yet; that waits for OK in the outermost dialog.
    if (next.exec() == QDialog::Accepted)
        m_all = next.m_all;
}

// Edits both series in one table. The order of the Add calls fixes the indices used below: 0 for
// repayments, 1 for interest.
void TKreditForm::TilgZinsClick()
{
    TKreditValues& v = Loan();
    balance::TBilValues values(m_loan.Model().Time().GetPeriodCount());
    values.SetTitle(QStringLiteral("Tilgungen und Zinsen"));
    values.Add(0, QStringLiteral("Tilgungen"), &v.manualRepayments.list, v.amount);
    values.Add(0, QStringLiteral("Zinsen"), &v.manualInterest.list, v.amount);
    if (!values.Edit())
        return;
    // GetValues may return null, in which case the loan keeps its present list.
    if (const model::TRealList* repayments = values.GetValues(0))
        v.manualRepayments.list = *repayments;
    if (const model::TRealList* interest = values.GetValues(1))
        v.manualInterest.list = *interest;
}

void TKreditForm::SearchInvestment()
{
    if (!WriteAllowed())
        return;
    TAbuPickRequest request;
    request.assets = m_loan.Context().assets;
    request.assetId = Loan().investment;
    request.caption = QStringLiteral("Anlagedaten");
    if (!PickAsset(request))
        return;
    const QString text = AssetTargetText(m_loan.Model(), m_loan.Context().assets, request.assetId);
    // No text for the picked asset means there is nothing to show as a target, so the allocation
    // goes back to none.
    if (text.isEmpty()) {
        m_umlage->SetKindAndTarget(kVorgabenUmlageNone, -1, QString());
        return;
    }
    m_umlage->SetKindAndTarget(kVorgabenUmlageInvestment, request.assetId, text);
    // Written after SetKindAndTarget, so that a reset to -1 through OnKindChanged cannot wipe out
    // the new choice.
    Loan().investment = request.assetId;
}

// Maps a broken rule to the widget that shows it. Amount and disagio exist on two pages, and the
// current mode decides which one is visible. For None the result is null.
QWidget* TKreditForm::FieldOf(TKreditField field) const
{
    const bool manual = m_userCalc->isChecked();
    switch (field) {
    case TKreditField::Name: return m_name;
    case TKreditField::Amount: return manual ? m_heightUser : m_height;
    case TKreditField::Disagio: return manual ? m_disagioUser : m_disagio;
    case TKreditField::Term: return m_runTime;
    case TKreditField::Repayment: return m_annuTilg;
    case TKreditField::FirstInterest: return m_zinsBegin;
    case TKreditField::FirstRepayment: return m_tilgBegin;
    case TKreditField::Restructuring: return m_newDate;
    case TKreditField::Fee: return m_gebuehr;
    case TKreditField::None: break;
    }
    return nullptr;
}

// Reads the fields once more before checking, as some of them have no handler and others may still
// hold an unfinished entry.
bool TKreditForm::OkClick()
{
    TKreditValues& v = Loan();
    v.name = m_name->text().left(TVorgabenObject::kMaxNameLength);
    v.lender = m_bank->text().left(TVorgabenObject::kMaxNameLength);
    v.umschuldung.month = ParsedNewDate();
    v.umschuldung.fee = m_gebuehr->GetValue();
    v.umschuldung.restructured = m_umSchuld->isChecked();
    v.umlage = m_umlage->Record();
    // Runs over the whole chain once this dialog's fields are in it and before the check, so that
    // the check sees the adjusted values.
    m_all.FollowRestructurings();
    // Only the dialog at position 0 writes to the loan. A nested one merely checks its own entry
    // as a follow-up, and NewKreditClick in the opener then takes over m_all.
    const TKreditApplyResult result = m_position == 0 ? m_loan.Apply(m_all) : TKredit::CheckLoan(Loan(), false);
    // A refusal keeps the dialog open without a message from here; a broken rule is reported by
    // RefuseOk together with its field.
    if (result.refused)
        return false;
    if (!result.Ok())
        return RefuseOk(result.message, FieldOf(result.field));
    return true;
}

void RegisterKreditDlg(platform::UiServices& ui)
{
    // Returns false for an object that is not a TKredit. The form is created inside the callback
    // given to EditItem, so the active window is looked up at that moment, not at registration.
    ui.RegisterEditor(QStringLiteral("TKredit"), [](model::TOptionObject& object) {
        auto* loan = dynamic_cast<TKredit*>(&object);
        if (!loan)
            return false;
        return EditItem([loan] {
            return std::unique_ptr<TVorgabenForm>(new TKreditForm(*loan, QApplication::activeWindow()));
        });
    });
}

} // namespace finance
