/*
 * Lets the user edit the imputed-cost defaults on two tab pages and writes them back as one
 * change. The constructor copies the object's values into m_value, builds and connects the
 * widgets, and ShowValue fills them from that copy. Click handlers grey out inputs the chosen
 * radio button does not use, and a confirmed rates dialog replaces the rates in m_value. The other
 * inputs stay in their widgets until OkClick merges them into a second copy and applies it. A
 * refused field leads to ShowField, which brings up its page.
 */
#include "model/ui/kalkkostdlg.h"

#include "model/kalkkost.h"
#include "model/ui/applyvalue.h"
#include "model/ui/realedit.h"
#include "model/ui/zdform.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace model {

namespace {

// The parent matters beyond ownership: radio buttons sharing one parent widget exclude each other,
// so each group box holds an independent pair.
QRadioButton* Radio(const QString& text, const char* name, QWidget* parent)
{
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(QLatin1String(name));
    return radio;
}

} // namespace

TKalkKostDlg::TKalkKostDlg(TKalkKost& kalkKost, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TKalkKostDlg")), m_kalkKost(kalkKost), m_value(kalkKost.Values())
{
    setObjectName(QStringLiteral("KalkKostDlg"));
    setWindowTitle(QStringLiteral("Vorgaben kalkulatorische Kosten"));

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    // ShowField picks the pages by position, 0 for depreciation and 1 for interest, so the order
    // here must match it. The builders return widgets without a parent, and addTab hands them to
    // the tab widget.
    m_pages->addTab(BuildDepreciationPage(), QStringLiteral("Abschreibungen"));
    m_pages->addTab(BuildInterestPage(), QStringLiteral("kalkulatorische Zinsen"));

    const TButtonRow buttons = MakeButtonRow();
    m_okButton = buttons.ok;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.layout);

    // One button of each pair is enough, since checking its partner unchecks it and so toggles it
    // as well. The builders must have run before, because they create the senders.
    connect(m_akRadio, &QRadioButton::toggled, this, &TKalkKostDlg::BasisClick);
    connect(m_mwRadio, &QRadioButton::toggled, this, &TKalkKostDlg::InterestMethodClick);
    connect(m_ratesButton, &QPushButton::clicked, this, &TKalkKostDlg::RatesClick);
    connect(m_okButton, &QPushButton::clicked, this, &TKalkKostDlg::OkClick);

    ShowValue();
    const bool editable = m_kalkKost.Watcher().IsWriteAllowed();
    m_okButton->setEnabled(editable);
    FinishSetup();
    SetEditable(editable);
}

QWidget* TKalkKostDlg::BuildDepreciationPage()
{
    auto* depreciation = new QWidget;
    depreciation->setObjectName(QStringLiteral("AfaSheet"));
    auto* basisGroup = new QGroupBox(QStringLiteral(" Wertbasis "), depreciation);
    basisGroup->setObjectName(QStringLiteral("BasisGroup"));
    m_akRadio = Radio(QStringLiteral("&Anschaffungswerte"), "AKRadio", basisGroup);
    m_wbRadio = Radio(QStringLiteral("&Wiederbeschaffungszeitwerte"), "WBRadio", basisGroup);
    auto* basisLayout = new QVBoxLayout(basisGroup);
    basisLayout->addWidget(m_akRadio);
    basisLayout->addWidget(m_wbRadio);
    m_priceEdit = new TRealEdit(depreciation);
    m_priceEdit->setObjectName(QStringLiteral("PriceEdit"));
    m_priceEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_priceLabel = new QLabel(QStringLiteral("Vorgabe &Preissteigerung : "), depreciation);
    m_priceLabel->setObjectName(QStringLiteral("PriceLabel"));
    m_priceLabel->setBuddy(m_priceEdit);
    m_percentLabel = new QLabel(QStringLiteral("% p. a."), depreciation);
    m_percentLabel->setObjectName(QStringLiteral("PercentLabel"));
    auto* priceRow = new QHBoxLayout;
    priceRow->addWidget(m_priceLabel);
    priceRow->addWidget(m_priceEdit);
    priceRow->addWidget(m_percentLabel);
    priceRow->addStretch(1);
    auto* depreciationLayout = new QVBoxLayout(depreciation);
    depreciationLayout->addWidget(basisGroup);
    depreciationLayout->addLayout(priceRow);
    depreciationLayout->addStretch(1);
    return depreciation;
}

QWidget* TKalkKostDlg::BuildInterestPage()
{
    auto* interest = new QWidget;
    interest->setObjectName(QStringLiteral("ZinsSheet"));
    m_ratesButton = new QPushButton(QStringLiteral("kalkulatorische Zinssätze..."), interest);
    m_ratesButton->setObjectName(QStringLiteral("btnZins"));
    m_ratesButton->setAutoDefault(false);
    m_ratesButton->setMinimumWidth(m_ratesButton->sizeHint().width() + 16);
    auto* methodGroup = new QGroupBox(QStringLiteral(" Berechnungsverfahren "), interest);
    methodGroup->setObjectName(QStringLiteral("MethodGroup"));
    m_mwRadio = Radio(QStringLiteral("&Mittelwertverzinsung"), "MWZinsRadio", methodGroup);
    m_rwRadio = Radio(QStringLiteral("&Restwertverzinsung"), "RWZinsRadio", methodGroup);
    m_dateBox = new QComboBox(methodGroup);
    m_dateBox->setObjectName(QStringLiteral("cboZinsDate"));
    // The position in the list is the stored interestDate, 0 for the start and 1 for the end of
    // the period, so reordering the entries would change what stored values mean.
    m_dateBox->addItems({QStringLiteral("Anfang der Periode"), QStringLiteral("Ende der Periode")});
    m_dateLabel = new QLabel(QStringLiteral("Verzinsungstermin :"), methodGroup);
    m_dateLabel->setObjectName(QStringLiteral("ZinsDateLabel"));
    m_dateLabel->setBuddy(m_dateBox);
    auto* methodLayout = new QGridLayout(methodGroup);
    methodLayout->addWidget(m_mwRadio, 0, 0, 1, 2);
    methodLayout->addWidget(m_rwRadio, 1, 0, 1, 2);
    methodLayout->addWidget(m_dateLabel, 2, 0);
    methodLayout->addWidget(m_dateBox, 2, 1);
    methodLayout->setColumnStretch(2, 1);
    auto* ratesRow = new QHBoxLayout;
    ratesRow->addWidget(m_ratesButton);
    ratesRow->addStretch(1);
    auto* interestLayout = new QVBoxLayout(interest);
    interestLayout->addLayout(ratesRow);
    interestLayout->addWidget(methodGroup);
    interestLayout->addStretch(1);
    return interest;
}

void TKalkKostDlg::ShowValue()
{
    (m_value.basis == kBasisAcquisition ? m_akRadio : m_wbRadio)->setChecked(true);
    // The object holds a fraction and the field shows percent, so 0.025 appears as 2.5. Reading
    // the field back gives the rounded value that OkClick compares with.
    m_priceEdit->SetValue(m_value.priceIncrease * 100);
    m_shownPrice = m_priceEdit->GetValue();
    (m_value.interestMethod == kInterestMeanValue ? m_mwRadio : m_rwRadio)->setChecked(true);
    // A date the list does not know shows no entry and is kept on OK.
    const int date = m_value.interestDate;
    m_dateBox->setCurrentIndex(date >= 0 && date < m_dateBox->count() ? date : -1);
    // Called directly because setChecked emits toggled only on a change: with replacement values
    // chosen, the acquisition button starts unchecked and stays so, and no signal would set the
    // enabled states.
    BasisClick();
    InterestMethodClick();
}

TKalkKostDlg::~TKalkKostDlg() = default;

void TKalkKostDlg::BasisClick()
{
    // The price increase only makes replacement values.
    const bool replacement = !m_akRadio->isChecked();
    m_priceLabel->setEnabled(replacement);
    m_priceEdit->setEnabled(replacement);
    m_percentLabel->setEnabled(replacement);
}

void TKalkKostDlg::InterestMethodClick()
{
    // Mean-value interest has no date.
    const bool residual = !m_mwRadio->isChecked();
    m_dateLabel->setEnabled(residual);
    m_dateBox->setEnabled(residual);
}

// The result goes into m_value only after a confirmed round that has one. The object itself stays
// untouched until OkClick, so cancelling the outer dialog drops confirmed rates too.
void TKalkKostDlg::RatesClick()
{
    TZDForm form(m_kalkKost.Horizon(), this);
    form.SetCaption(QStringLiteral("kalkulatorische Zinsen"));
    form.SetPages(1);
    form.SetZD(&m_value.rates);
    form.SetZDMode(true);
    form.SetWriteAllowed(m_kalkKost.Watcher().IsWriteAllowed());
    if (form.exec() == QDialog::Accepted && form.EditedZD())
        m_value.rates = *form.EditedZD();
}

void TKalkKostDlg::OkClick()
{
    // Enter presses OK while the field has the focus: what it holds counts.
    if (m_priceEdit->hasFocus() && !m_priceEdit->LeaveField())
        return;
    // Merging into a fresh copy leaves m_value as it was, so a refused attempt leaves nothing
    // behind for the next OK.
    TKalkKost::TValue value = m_value;
    value.basis = m_akRadio->isChecked() ? kBasisAcquisition : kBasisReplacement;
    // As long as the field shows what it showed at opening, the fraction
    // stays as read, whatever digits lie beyond the shown ones.
    const Extended shown = m_priceEdit->GetValue();
    // With two decimals, a stored 0.012345 shows as 1.23; left alone it stays 0.012345 instead of
    // becoming 0.0123, while a typed 1.50 stores 0.015. Both sides of the comparison come from
    // GetValue on the same field.
    if (shown != m_shownPrice)
        value.priceIncrease = shown / 100;
    value.interestMethod = m_mwRadio->isChecked() ? kInterestMeanValue : kInterestResidualValue;
    // Index -1 means the stored date is not in the list, and value keeps the one copied from
    // m_value. The box is read even while mean-value interest disables it, so a date chosen
    // earlier is stored with either method.
    if (m_dateBox->currentIndex() >= 0)
        value.interestDate = m_dateBox->currentIndex();
    CloseOnApplied(*this, m_kalkKost.Apply(value), [this](TKalkKost::TField field) { ShowField(field); });
}

// The page has to be in front before setFocus, since a widget on a hidden page cannot take the
// keyboard focus. For a radio pair the focus goes to the first button, whichever is checked.
void TKalkKostDlg::ShowField(TKalkKost::TField field)
{
    switch (field) {
    case TKalkKost::TField::Basis:
        m_pages->setCurrentIndex(0);
        m_akRadio->setFocus();
        break;
    case TKalkKost::TField::PriceIncrease:
        m_pages->setCurrentIndex(0);
        m_priceEdit->setFocus();
        break;
    case TKalkKost::TField::InterestMethod:
        m_pages->setCurrentIndex(1);
        m_mwRadio->setFocus();
        break;
    case TKalkKost::TField::InterestDate:
        m_pages->setCurrentIndex(1);
        m_dateBox->setFocus();
        break;
    }
}

void RegisterKalkKostDlg(platform::UiServices& ui)
{
    // The callback answers false for an object of another type, without showing a dialog. The
    // dialog keeps a reference to the object, which must therefore outlive the modal exec.
    ui.RegisterEditor(QStringLiteral("TKalkKost"), [](TOptionObject& object) {
        auto* kalkKost = dynamic_cast<TKalkKost*>(&object);
        if (!kalkKost)
            return false;
        TKalkKostDlg dialog(*kalkKost, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace model
