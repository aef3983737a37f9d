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

const QStringList kIntervals{QStringLiteral("jährlich"), QStringLiteral("halbjährlich"),
                             QStringLiteral("vierteljährlich"), QStringLiteral("monatlich")};
const QStringList kIntervalUnits{QStringLiteral("Jahre"), QStringLiteral("Halbjahre"), QStringLiteral("Vierteljahre"),
                                 QStringLiteral("Monate")};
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

void ReadOnlyGrey(model::TTimeEdit* edit)
{
    edit->setReadOnly(true);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, QColor(192, 192, 192));
    edit->setPalette(palette);
}

} // namespace

QString TKreditForm::CaptionOf(const TKredit& loan)
{
    int position = 0;
    for (const TKredit* previous = loan.GetPrevious(); previous; previous = previous->GetPrevious())
        ++position;
    return position == 0 ? QStringLiteral("Kredit") : QString::number(position) + QStringLiteral(". Umschuldung Kredit");
}

TKreditForm::TKreditForm(TKredit& loan, QWidget* parent)
    : TVorgabenForm(loan, QStringLiteral("TKreditForm"), parent), m_loan(loan)
{
    setObjectName(QStringLiteral("KreditForm"));
    setWindowTitle(CaptionOf(loan));
    setMinimumSize(298, 269);
    structure::TPlanModel& model = loan.Model();
    const model::TTime& time = model.Time();

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcoMain"));

    // "Allgemein"
    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("tbsGeneral"));
    m_name = new QLineEdit(general);
    m_name->setObjectName(QStringLiteral("NameEdit"));
    m_name->setMaxLength(TVorgabenObject::kMaxNameLength);
    m_bank = new QLineEdit(general);
    m_bank->setObjectName(QStringLiteral("BankEdit"));
    m_bank->setMaxLength(TVorgabenObject::kMaxNameLength);
    m_kreditArt = List({QStringLiteral("Annuitäten"), QStringLiteral("Raten")}, "cboKreditArt", general);
    m_awaCalc = new QRadioButton(QStringLiteral("Kredit automatisch berechnen"), general);
    m_awaCalc->setObjectName(QStringLiteral("rboAwaCalc"));
    m_userCalc = new QRadioButton(QStringLiteral("Manuelle Eingabe von Tilgungen und Zinsen"), general);
    m_userCalc->setObjectName(QStringLiteral("rboUserCalc"));
    auto* generalGrid = new QGridLayout(general);
    AddFormRow(generalGrid, 0, QStringLiteral("Kredit&bezeichnung :"), m_name);
    AddFormRow(generalGrid, 1, QStringLiteral("Kredit&geber :"), m_bank);
    AddFormRow(generalGrid, 2, QStringLiteral("Kredit&art :"), m_kreditArt);
    generalGrid->addWidget(m_awaCalc, 3, 0, 1, 3);
    generalGrid->addWidget(m_userCalc, 4, 0, 1, 3);
    generalGrid->setRowStretch(5, 1);
    generalGrid->setColumnStretch(1, 1);
    m_pages->addTab(general, QStringLiteral("Allgemein"));

    // "Daten"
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
    m_annuTilgUnit = new model::TCurrencyLabel(model.CurrencyTab(), m_dataAwa);
    m_annuTilgUnit->setObjectName(QStringLiteral("lblAnnuTilgUnit"));
    auto* dataGrid = new QGridLayout(m_dataAwa);
    AddFormRow(dataGrid, 0, QStringLiteral("&Kredithöhe :"), m_height, m_currency);
    dataGrid->addWidget(m_autoHoehe, 1, 1, 1, 2);
    m_disagioLabel = AddFormRow(dataGrid, 2, QStringLiteral("&Disagio :"), m_disagio, m_disagioUnit);
    AddFormRow(dataGrid, 3, QStringLiteral("&Zinssatz :"), m_zins, UnitLabel(QStringLiteral("% p.a."), m_dataAwa));
    AddFormRow(dataGrid, 4, QStringLiteral("&Periodenart :"), m_periArt);
    AddFormRow(dataGrid, 5, QStringLiteral("&Laufzeit der Tilgung :"), m_runTime, m_runTimeUnit);
    m_annuTilgLabel = AddFormRow(dataGrid, 6, QStringLiteral("&Annuität pro Periode :"), m_annuTilg, m_annuTilgUnit);
    m_annuTilgLabel->setObjectName(QStringLiteral("lblAnnuTilg"));
    dataGrid->setRowStretch(7, 1);
    dataGrid->setColumnStretch(1, 1);
    m_autoHoehe->hide();
    m_pages->addTab(m_dataAwa, QStringLiteral("Daten"));

    // "Termine"
    m_dateAwa = new QWidget;
    m_dateAwa->setObjectName(QStringLiteral("tbsDateAwa"));
    m_date = MonthEdit(time, "edtDate", m_dateAwa);
    m_dateArt = List(kMonthKinds, "cboDateArt", m_dateAwa);
    m_zinsBegin = MonthEdit(time, "edtZinsBegin", m_dateAwa);
    m_tilgBegin = MonthEdit(time, "edtTilgBegin", m_dateAwa);
    m_zinsDateArt = List(kMonthKinds, "cboZinsDateArt", m_dateAwa);
    auto* dateGrid = new QGridLayout(m_dateAwa);
    m_dateLabel = AddFormRow(dateGrid, 0, QStringLiteral("&Auszahlungsdatum :"), m_date);
    AddFormRow(dateGrid, 1, QStringLiteral("Aus&zahlungstermin :"), m_dateArt);
    AddFormRow(dateGrid, 2, QStringLiteral("&Erste Zinszahlung :"), m_zinsBegin);
    AddFormRow(dateGrid, 3, QStringLiteral("&Tilgungsbeginn :"), m_tilgBegin);
    AddFormRow(dateGrid, 4, QStringLiteral("Zinsverrechnung :"), m_zinsDateArt);
    dateGrid->setRowStretch(5, 1);
    dateGrid->setColumnStretch(1, 1);
    m_pages->addTab(m_dateAwa, QStringLiteral("Termine"));

    // "Manuelle Daten"
    m_dataUser = new QWidget;
    m_dataUser->setObjectName(QStringLiteral("tbsDataUser"));
    m_userDate = MonthEdit(time, "edtUserDate", m_dataUser);
    m_heightUser = RealEdit("edtHeightUser", m_dataUser);
    m_currencyUser = new model::TCurrencyBox(model.CurrencyTab(), m_dataUser);
    m_currencyUser->setObjectName(QStringLiteral("cbxCurrencyUser"));
    m_disagioUser = RealEdit("edtDisagioUser", m_dataUser);
    m_disagioUserUnit = UnitLabel(QStringLiteral("%"), m_dataUser);
    m_tilgZins = platform::ui::MakeButton(QStringLiteral("Werte für Tilgungen und Zinsen eingeben..."), "btnTilgZins", m_dataUser);
    auto* userGrid = new QGridLayout(m_dataUser);
    m_userDateLabel = AddFormRow(userGrid, 0, QStringLiteral("&Auszahlungsdatum :"), m_userDate);
    m_heightUserLabel = AddFormRow(userGrid, 1, QStringLiteral("&Kredithöhe :"), m_heightUser, m_currencyUser);
    m_heightUserLabel->setObjectName(QStringLiteral("lblHeightUser"));
    m_disagioUserLabel = AddFormRow(userGrid, 2, QStringLiteral("&Disagio :"), m_disagioUser, m_disagioUserUnit);
    userGrid->addWidget(m_tilgZins, 3, 0, 1, 3);
    userGrid->setRowStretch(4, 1);
    userGrid->setColumnStretch(1, 1);
    m_pages->addTab(m_dataUser, QStringLiteral("Manuelle Daten"));

    // "Umschuldung"
    m_umschuld = new QWidget;
    m_umschuld->setObjectName(QStringLiteral("tbsUmschuld"));
    auto* umschuldGroup = new QGroupBox(m_umschuld);
    m_umSchuld = new QCheckBox(QStringLiteral("Kredit wurde/wird umgeschuldet"), umschuldGroup);
    m_umSchuld->setObjectName(QStringLiteral("chkUmSchuld"));
    m_newDate = MonthEdit(time, "edtNewDate", umschuldGroup);
    m_gebuehr = RealEdit("edtGebuehr", umschuldGroup);
    auto* feeUnit = new model::TCurrencyLabel(model.CurrencyTab(), umschuldGroup);
    m_newKredit = platform::ui::MakeButton(QStringLiteral("neue Kreditkonditionen..."), "btnNewKredit", umschuldGroup);
    m_payTilgung = new QCheckBox(QStringLiteral("ausstehende Tilgung vor Umschuldung zahlen"), umschuldGroup);
    m_payTilgung->setObjectName(QStringLiteral("chkPayTilgung"));
    m_payZinsen = new QCheckBox(QStringLiteral("ausstehende Zinsen vor Umschuldung zahlen"), umschuldGroup);
    m_payZinsen->setObjectName(QStringLiteral("chkPayZinsen"));
    m_payZinsen->hide();
    auto* umschuldGrid = new QGridLayout(umschuldGroup);
    umschuldGrid->addWidget(m_umSchuld, 0, 0, 1, 3);
    AddFormRow(umschuldGrid, 1, QStringLiteral("Datum der Umschuldung :"), m_newDate);
    AddFormRow(umschuldGrid, 2, QStringLiteral("Vorfälligkeitsgebühr :"), m_gebuehr, feeUnit);
    umschuldGrid->addWidget(m_newKredit, 3, 1, 1, 2);
    umschuldGrid->addWidget(m_payTilgung, 4, 0, 1, 3);
    umschuldGrid->addWidget(m_payZinsen, 5, 0, 1, 3);
    umschuldGrid->setColumnStretch(1, 1);
    auto* umschuldLayout = new QVBoxLayout(m_umschuld);
    umschuldLayout->addWidget(umschuldGroup);
    umschuldLayout->addStretch(1);
    m_pages->addTab(m_umschuld, QStringLiteral("Umschuldung"));

    m_umlage = new TUmlagePage(model, true);
    m_pages->addTab(m_umlage, QStringLiteral("Umlage der Zinsen"));

    const TButtonRow buttons = MakeItemButtons();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.layout);

    // Loading.
    const QString assetText = AssetTargetText(model, loan.Context().assets, loan.GetUmlage().targetId);
    m_umlage->Bind(loan.GetUmlage(), assetText);
    const TUmschuldung& block = loan.GetUmschuldung();
    m_newDate->SetMonthText(time.MonthToText(block.month, false));
    m_gebuehr->SetValue(block.fee);
    m_umSchuld->setChecked(block.restructured);
    m_payTilgung->setChecked(loan.GetPayRepayment());
    m_payZinsen->setChecked(loan.GetPayInterest());
    PayTilgungClick();
    (loan.GetManual() == TKredit::kManual ? m_userCalc : m_awaCalc)->setChecked(true);
    ModeClick();
    Refresh();

    // The follow-up layout.
    if (!loan.IsHead()) {
        QPalette red = m_pages->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        red.setColor(QPalette::Text, Qt::red);
        for (int i = 0; i < m_pages->count(); ++i)
            m_pages->widget(i)->setPalette(red);
        m_pages->setTabVisible(m_pages->indexOf(m_umlage), false);
        m_dateLabel->setText(QStringLiteral("&Umschuldungsdatum :"));
        m_userDateLabel->setText(QStringLiteral("&Umschuldungsdatum :"));
        ReadOnlyGrey(m_date);
        ReadOnlyGrey(m_userDate);
        for (QWidget* w : {static_cast<QWidget*>(m_disagioLabel), static_cast<QWidget*>(m_disagio),
                           static_cast<QWidget*>(m_disagioUnit), static_cast<QWidget*>(m_disagioUserLabel),
                           static_cast<QWidget*>(m_disagioUser), static_cast<QWidget*>(m_disagioUserUnit)})
            w->setEnabled(false);
        m_autoHoehe->show();
        if (loan.GetAmount() == 0) {
            m_autoHoehe->setChecked(true);
            AutoHoeheClick();
        }
    }

    connect(m_name, &QLineEdit::editingFinished, this, [this] { m_loan.SetName(m_name->text()); });
    connect(m_bank, &QLineEdit::editingFinished, this, [this] { m_loan.SetLender(m_bank->text()); });
    connect(m_kreditArt, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing || index < 0)
            return;
        m_loan.SetLoanType(std::uint8_t(index));
        Refresh();
    });
    connect(m_awaCalc, &QRadioButton::toggled, this, [this] {
        if (m_refreshing)
            return;
        m_loan.SetManual(m_userCalc->isChecked() ? TKredit::kManual : TKredit::kComputed);
        ModeClick();
    });
    auto amountLeft = [this](model::TRealEdit* edit, model::TCurrencyBox* unit) {
        const Extended amount = edit->GetValue() * unit->GetFactor();
        if (Allowed(edit, TKreditField::Amount, [amount](TKreditValues& v) { v.amount = amount; }))
            m_loan.SetAmount(amount);
        Refresh();
    };
    connect(m_height, &model::TRealEdit::left, this, [=, this] {
        if (!m_autoHoehe->isChecked())
            amountLeft(m_height, m_currency);
    });
    connect(m_heightUser, &model::TRealEdit::left, this, [=, this] { amountLeft(m_heightUser, m_currencyUser); });
    auto unitChange = [this](model::TRealEdit* edit, model::TCurrencyBox* unit) {
        if (m_refreshing || unit->currentIndex() < 0)
            return;
        m_loan.SetAmount(edit->GetValue() * unit->GetFactor());
        m_loan.SetUnit(std::uint8_t(unit->currentIndex()));
        Refresh();
    };
    connect(m_currency, &QComboBox::currentIndexChanged, this, [=, this] { unitChange(m_height, m_currency); });
    connect(m_currencyUser, &QComboBox::currentIndexChanged, this, [=, this] { unitChange(m_heightUser, m_currencyUser); });
    auto disagioLeft = [this](model::TRealEdit* edit) {
        const Extended disagio = edit->GetValue() / 100;
        if (Allowed(edit, TKreditField::Disagio, [disagio](TKreditValues& v) { v.disagio = disagio; }))
            m_loan.SetDisagio(disagio);
        Refresh();
    };
    connect(m_disagio, &model::TRealEdit::left, this, [=, this] { disagioLeft(m_disagio); });
    connect(m_disagioUser, &model::TRealEdit::left, this, [=, this] { disagioLeft(m_disagioUser); });
    connect(m_zins, &model::TRealEdit::left, this, [this] {
        m_loan.SetAnnualRate(m_zins->GetValue() / 100);
        Refresh();
    });
    connect(m_annuTilg, &model::TRealEdit::left, this, &TKreditForm::AnnuTilgLeft);
    connect(m_periArt, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing || index < 0)
            return;
        m_loan.SetInterval(index);
        Refresh();
    });
    connect(m_runTime, &model::TRealEdit::left, this, [this] {
        const Extended term = m_runTime->GetValue();
        if (Allowed(m_runTime, TKreditField::Term, [term](TKreditValues& v) { v.term = term; }))
            m_loan.SetTerm(term);
        Refresh();
    });
    connect(m_date, &model::TTimeEdit::left, this, [this] { PayoutLeft(m_date); });
    connect(m_userDate, &model::TTimeEdit::left, this, [this] { PayoutLeft(m_userDate); });
    connect(m_dateArt, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing || index < 0)
            return;
        m_loan.SetPayoutKind(std::uint8_t(index));
        Refresh();
    });
    connect(m_zinsBegin, &model::TTimeEdit::left, this, &TKreditForm::ZinsBeginLeft);
    connect(m_tilgBegin, &model::TTimeEdit::left, this, &TKreditForm::TilgBeginLeft);
    connect(m_zinsDateArt, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing || index < 0)
            return;
        m_loan.SetInterestKind(std::uint8_t(index));
        Refresh();
    });
    connect(m_tilgZins, &QPushButton::clicked, this, &TKreditForm::TilgZinsClick);
    connect(m_payTilgung, &QCheckBox::clicked, this, [this] {
        m_loan.SetPayRepayment(m_payTilgung->isChecked());
        PayTilgungClick();
    });
    connect(m_payZinsen, &QCheckBox::clicked, this, [this] { m_loan.SetPayInterest(m_payZinsen->isChecked()); });
    connect(m_autoHoehe, &QCheckBox::clicked, this, &TKreditForm::AutoHoeheClick);
    connect(m_newKredit, &QPushButton::clicked, this, &TKreditForm::NewKreditClick);
    m_umlage->OnKindChanged = [this](int) { m_loan.SetInvestment(-1); };
    m_umlage->OnSearchInvestment = [this] { SearchInvestment(); };
    m_annuTilg->OnShowCalculater = [this](model::TRealEdit&, QString& formula) {
        if (m_loan.GetLoanType() == TKredit::kAnnuity && (QApplication::keyboardModifiers() & Qt::ControlModifier)) {
            static const char* const kDivisors[] = {"", " / 2", " / 4", " / 12"};
            formula = QStringLiteral("(") + platform::FormatNumber(m_loan.GetAnnualRate() * 100, 4, false)
                      + QStringLiteral(" + Anfangs_Tilgung_In_Prozent) * ")
                      + platform::FormatNumber(m_loan.GetAmount(), 4, false)
                      + QLatin1String(kDivisors[std::min(std::max(m_loan.GetInterval(), 0), 3)]);
        }
        return true;
    };

    const bool editable = WriteAllowed();
    m_umlage->SetChangesAllowed(editable);
    m_newKredit->setEnabled(editable);
    m_tilgZins->setEnabled(editable && platform::Ui().HasEditor(kBilValuesEditorKind));
    FinishItemSetup();
    SetCaption(CaptionOf(loan));
}

TKreditForm::~TKreditForm() = default;

void TKreditForm::ModeClick()
{
    const bool manual = m_userCalc->isChecked();
    m_pages->setTabVisible(m_pages->indexOf(m_dataUser), manual);
    m_pages->setTabVisible(m_pages->indexOf(m_dataAwa), !manual);
    m_pages->setTabVisible(m_pages->indexOf(m_dateAwa), !manual);
}

void TKreditForm::Refresh()
{
    m_refreshing = true;
    const model::TTime& time = m_loan.Model().Time();
    m_name->setText(m_loan.GetName());
    m_bank->setText(m_loan.GetLender());
    m_name->setCursorPosition(0);
    m_bank->setCursorPosition(0);
    m_kreditArt->setCurrentIndex(m_loan.GetLoanType());
    if (m_loan.GetLoanType() == TKredit::kAnnuity) {
        m_annuTilgLabel->setText(QStringLiteral("&Annuität pro Periode :"));
        static_cast<model::TCurrencyLabel*>(m_annuTilgUnit)->Reload();
        m_annuTilg->SetValue(m_loan.GetAnnuity());
    } else {
        m_annuTilgLabel->setText(QStringLiteral("&Tilgung :"));
        m_annuTilgUnit->setText(QStringLiteral("% p.a"));
        m_annuTilg->SetValue(m_loan.GetRepaymentRate() * 100);
    }
    m_disagio->SetValue(m_loan.GetDisagio() * 100);
    m_zins->SetValue(m_loan.GetAnnualRate() * 100);
    m_periArt->setCurrentIndex(m_loan.GetInterval());
    const int unit = m_loan.GetUnit() < m_currency->count() ? m_loan.GetUnit() : 0;
    m_currency->setCurrentIndex(unit);
    if (!m_autoHoehe->isChecked())
        m_height->SetValue(m_loan.GetAmount() / m_currency->GetFactor());
    m_runTime->SetValue(m_loan.GetTerm());
    m_runTimeUnit->setText(kIntervalUnits.value(m_loan.GetInterval()));
    m_date->SetMonthText(time.MonthToText(m_loan.GetStartMonth(), false));
    m_dateArt->setCurrentIndex(m_loan.GetPayoutKind());
    m_zinsBegin->SetMonthText(time.MonthToText(m_loan.GetFirstInterest(), false));
    m_tilgBegin->SetMonthText(time.MonthToText(m_loan.GetRepaymentBegin(), false));
    m_zinsDateArt->setCurrentIndex(m_loan.GetInterestKind());
    m_userDate->SetMonthText(time.MonthToText(m_loan.GetStartMonth(), false));
    m_currencyUser->setCurrentIndex(unit);
    m_heightUser->SetValue(m_loan.GetAmount() / m_currencyUser->GetFactor());
    m_disagioUser->SetValue(m_loan.GetDisagio() * 100);
    m_heightUserLabel->setText(m_loan.GetStartMonth() < time.GetBeginMonth() ? QStringLiteral("Restschuld : ")
                                                                               : QStringLiteral("&Kredithöhe :"));
    m_refreshing = false;
}

bool TKreditForm::Allowed(QWidget* field, TKreditField rule, const std::function<void(TKreditValues&)>& change)
{
    TKreditValues candidate = m_loan.Values();
    change(candidate);
    const TKreditApplyResult verdict = m_loan.Check(candidate, rule);
    if (!verdict.Ok())
        model::ShowFieldHint(field, verdict.message);
    return verdict.Ok();
}

void TKreditForm::PayoutLeft(model::TTimeEdit* edit)
{
    if (edit->isReadOnly())
        return;
    m_loan.MovePayout(model::TTime::ParseMonth(edit->text(), m_loan.GetStartMonth()));
    Refresh();
}

void TKreditForm::ZinsBeginLeft()
{
    const int month = model::TTime::ParseMonth(m_zinsBegin->text(), m_loan.GetFirstInterest());
    if (Allowed(m_zinsBegin, TKreditField::FirstInterest, [month](TKreditValues& v) { v.firstInterest = month; })) {
        m_loan.SetFirstInterest(month);
        if (m_loan.GetRepaymentBegin() < m_loan.GetFirstInterest())
            m_loan.SetRepaymentBegin(m_loan.GetFirstInterest());
    }
    Refresh();
}

void TKreditForm::TilgBeginLeft()
{
    const int month = model::TTime::ParseMonth(m_tilgBegin->text(), m_loan.GetRepaymentBegin());
    if (Allowed(m_tilgBegin, TKreditField::FirstRepayment, [month](TKreditValues& v) { v.firstRepayment = month; }))
        m_loan.SetRepaymentBegin(month);
    Refresh();
}

void TKreditForm::AnnuTilgLeft()
{
    const Extended value = m_annuTilg->GetValue();
    // The field shows the value rounded to cents: passing through it must not
    // hand the rounded value back and shift the term.
    const bool instalment = m_loan.GetLoanType() == TKredit::kInstalment;
    const Extended shown = instalment ? m_loan.GetRepaymentRate() * 100 : m_loan.GetAnnuity();
    if (value == model::RoundToDecimals(shown, m_annuTilg->Decimals())) {
        Refresh();
        return;
    }
    if (instalment) {
        if (Allowed(m_annuTilg, TKreditField::Repayment, [value](TKreditValues& v) { v.repaymentRate = value / 100; }))
            m_loan.SetRepaymentRate(value / 100);
    } else {
        m_loan.SetAnnuity(value);
    }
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
        m_height->SetValue(m_loan.GetAmount() / m_currency->GetFactor());
}

void TKreditForm::PayTilgungClick()
{
    if (m_payTilgung->isChecked()) {
        m_loan.SetPayInterest(true);
        m_payZinsen->setChecked(true);
        m_payZinsen->setEnabled(false);
    } else {
        m_payZinsen->setEnabled(true);
    }
}

int TKreditForm::ParsedNewDate() const
{
    return model::TTime::ParseMonth(m_newDate->text(), m_loan.GetUmschuldung().month);
}

void TKreditForm::NewKreditClick()
{
    if (!WriteAllowed())
        return;
    TKredit* next = m_loan.GetNext();
    const bool created = next == nullptr;
    if (created) {
        m_loan.SetFollowUp(std::make_unique<TKredit>(m_loan.Context()));
        next = m_loan.GetNext();
    }
    next->MovePayout(ParsedNewDate());
    if (!next->Edit() && created)
        m_loan.TakeFollowUp();
}

void TKreditForm::TilgZinsClick()
{
    balance::TBilValues values(m_loan.Model().Time().GetPeriodCount());
    values.SetTitle(QStringLiteral("Tilgungen und Zinsen"));
    values.Add(0, QStringLiteral("Tilgungen"), &m_loan.GetManualRepayments(), m_loan.GetAmount());
    values.Add(0, QStringLiteral("Zinsen"), &m_loan.GetManualInterest(), m_loan.GetAmount());
    if (!values.Edit())
        return;
    m_loan.SetManualRepayments(values.GetValues(0));
    m_loan.SetManualInterest(values.GetValues(1));
}

void TKreditForm::SearchInvestment()
{
    if (!WriteAllowed())
        return;
    TAbuPickRequest request;
    request.assets = m_loan.Context().assets;
    request.assetId = m_loan.GetInvestment();
    request.caption = QStringLiteral("Anlagedaten");
    if (!PickAsset(request))
        return;
    const QString text = AssetTargetText(m_loan.Model(), m_loan.Context().assets, request.assetId);
    if (text.isEmpty()) {
        m_umlage->SetKindAndTarget(kVorgabenUmlageNone, -1, QString());
        return;
    }
    m_umlage->SetKindAndTarget(kVorgabenUmlageInvestment, request.assetId, text);
    m_loan.SetInvestment(request.assetId);
}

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

bool TKreditForm::OkClick()
{
    TKreditValues values = m_loan.Values();
    values.name = m_name->text();
    values.lender = m_bank->text();
    values.umschuldung.month = ParsedNewDate();
    values.umschuldung.fee = m_gebuehr->GetValue();
    values.umschuldung.restructured = m_umSchuld->isChecked();
    const TKreditApplyResult result = m_loan.Apply(values);
    if (!result.Ok())
        return RefuseOk(result.message, FieldOf(result.field));
    m_loan.SetUmlage(m_umlage->Pending());
    if (TKredit* next = m_loan.GetNext())
        next->MovePayout(values.umschuldung.month);
    return true;
}

void RegisterKreditDlg(platform::UiServices& ui)
{
    ui.RegisterEditor(QStringLiteral("TKredit"), [](model::TOptionObject& object) {
        auto* loan = dynamic_cast<TKredit*>(&object);
        if (!loan)
            return false;
        return EditItem(*loan, [loan] {
            return std::unique_ptr<TVorgabenForm>(new TKreditForm(*loan, QApplication::activeWindow()));
        });
    });
}

} // namespace finance
