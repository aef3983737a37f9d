/*
 * Edits one TFMBEProperties object in a modal dialog with two pages, opened through a registered
 * editor function. The constructor creates the widgets, fills them from a copy of the object's
 * values, works out which are enabled and only then connects the handlers. While the dialog is
 * open the widgets alone hold the edits; the click handlers merely enable and disable. OkClick
 * takes a fresh copy of the values, overwrites it from the widgets and hands it to Apply, and a
 * refusal keeps the dialog open.
 */
#include "finance/ui/fmbedlg.h"

#include "finance/fmbeproperties.h"
#include "model/horizon.h"
#include "model/ui/realedit.h"
#include "model/ui/timeedit.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace finance {

namespace {

QRadioButton* Radio(const QString& text, const char* name, QWidget* parent)
{
    auto* radio = new QRadioButton(text, parent);
    if (name)
        radio->setObjectName(QLatin1String(name));
    return radio;
}

// A radio group of the form: its buttons numbered from 0, named group + index.
QGroupBox* RadioGroup(const QString& title, const char* name, const QStringList& items, QButtonGroup*& group,
                      QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    // The group goes back through the reference parameter and belongs to the box, so it lives as
    // long as its buttons. Nothing is checked yet: checkedId() is -1 until Check finds a button.
    group = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], box);
        radio->setObjectName(QLatin1String(name) + QString::number(i));
        // These ids are the numbers the values store, so reordering the texts at a call would
        // change what stored options mean.
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    return box;
}

// A stored number without a button, such as 2 in a group of two, checks nothing. checkedId() then
// stays -1 and OkClick keeps the stored number.
void Check(QButtonGroup* group, int id)
{
    if (QAbstractButton* button = group->button(id))
        button->setChecked(true);
}

} // namespace

TfrmFMBE::TfrmFMBE(TFMBEProperties& properties, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmFMBE")), m_properties(properties)
{
    setObjectName(QStringLiteral("frmFMBE"));
    setWindowTitle(QStringLiteral("Vorgaben Fördermittel und Beiträge"));
    setMinimumSize(429, 340);

    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pcoMain"));

    // "Fördermittel"
    auto* fm = new QWidget;
    fm->setObjectName(QStringLiteral("tbsFM"));
    auto* costGroup = new QGroupBox(QStringLiteral(" Optionen für die Kostenrechnung "), fm);
    costGroup->setObjectName(QStringLiteral("grpKostenrechnung"));
    // Checked means that the subsidised part is not depreciated. The box also governs the rest of
    // this group, whose radio buttons finish its sentence.
    m_afa = new QCheckBox(QStringLiteral("geförderte Investitionsanteile &nicht abschreiben, sondern ..."), costGroup);
    m_afa->setObjectName(QStringLiteral("chkAfa"));
    m_sub = Radio(QStringLiteral("von Anschaffungs- und Herstellkosten ab&ziehen"), "rboSub", costGroup);
    m_aufloes = Radio(QStringLiteral("&ertragswirksam auflösen"), "rboAufloes", costGroup);
    m_aufloesBox = new QComboBox(costGroup);
    m_aufloesBox->setObjectName(QStringLiteral("cboAufloes"));
    m_aufloesBox->addItems({QStringLiteral("Zugangsperiode"), QStringLiteral("Hälfte in Zugangsperiode"),
                            QStringLiteral("Folgeperiode")});
    m_aufloesLabel = new QLabel(QStringLiteral("Au&flösung ab :"), costGroup);
    m_aufloesLabel->setBuddy(m_aufloesBox);
    m_range = new QCheckBox(QStringLiteral("begrenzte Auflösung bis"), costGroup);
    m_range->setObjectName(QStringLiteral("chkRange"));
    m_date = new model::TTimeEdit(properties.Horizon(), costGroup);
    m_date->setObjectName(QStringLiteral("edtDate"));
    m_date->setMaxLength(7);
    m_date->setMaximumWidth(80);
    auto* costLayout = new QGridLayout(costGroup);
    costLayout->addWidget(m_afa, 0, 0, 1, 3);
    costLayout->addWidget(m_sub, 1, 1, 1, 2);
    costLayout->addWidget(m_aufloes, 2, 1, 1, 2);
    costLayout->addWidget(m_aufloesLabel, 3, 1);
    costLayout->addWidget(m_aufloesBox, 3, 2);
    costLayout->addWidget(m_range, 4, 1);
    costLayout->addWidget(m_date, 4, 2);
    costLayout->setColumnMinimumWidth(0, 16);
    costLayout->setColumnStretch(2, 1);
    QGroupBox* bilanz = RadioGroup(QStringLiteral(" Optionen für die Bilanz "), "rgrBilanz",
                                   {QStringLiteral("erhaltene Fördermittel sind zweckgeb. Rücklagen und werden nicht "
                                                   "aufgelöst"),
                                    QStringLiteral("erhaltene Fördermittel sind Ertragszuschüsse und werden aufgelöst")},
                                   m_bilanz, fm);
    auto* fmLayout = new QVBoxLayout(fm);
    fmLayout->addWidget(costGroup);
    fmLayout->addWidget(bilanz);
    fmLayout->addStretch(1);
    pages->addTab(fm, QStringLiteral("Fördermittel"));

    // "Beiträge"
    auto* be = new QWidget;
    be->setObjectName(QStringLiteral("tbsBE"));
    QGroupBox* beCalc = RadioGroup(QStringLiteral(" Optionen für die Kostenrechnung "), "rgrBeitragCalc",
                                   {QStringLiteral("Beiträge werden aufgelöst"),
                                    QStringLiteral("Beiträge werden nicht aufgelöst")},
                                   m_beitragCalc, be);
    QGroupBox* beBilanz = RadioGroup(QStringLiteral(" Optionen für die Bilanz "), "rgrBeitragBilanz",
                                     {QStringLiteral("Beiträge sind Ertragszuschüsse und werden aufgelöst mit ...%"),
                                      QStringLiteral("Beiträge sind Zweckgeb. Rücklagen und werden nicht aufgelöst")},
                                     m_beitragBilanz, be);
    m_bilRate = new model::TRealEdit(beBilanz);
    m_bilRate->setObjectName(QStringLiteral("edtBilRate"));
    m_bilRate->setMaximumWidth(80);
    m_bilRate->setText(QStringLiteral("5,00"));
    auto* rateRow = new QHBoxLayout;
    rateRow->addSpacing(20);
    rateRow->addWidget(m_bilRate);
    rateRow->addWidget(new QLabel(QStringLiteral("% p.a."), beBilanz));
    rateRow->addStretch(1);
    // Position 1 lies between the two radio buttons, so the rate stands directly below the option
    // with id 0, whose text ends in "mit ...%". The cast holds because RadioGroup gives its box a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(beBilanz->layout())->insertLayout(1, rateRow);
    auto* beLayout = new QVBoxLayout(be);
    beLayout->addWidget(beCalc);
    beLayout->addWidget(beBilanz);
    beLayout->addStretch(1);
    pages->addTab(be, QStringLiteral("Beiträge"));

    const TButtonRow buttons = MakeButtonRow();
    m_ok = buttons.ok;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons.layout);

    // The value as it is when the dialog opens.
    const TFMBEValues v = properties.Values();
    m_afa->setChecked(v.subsidyDepreciation == TFMBEProperties::kSubsidyNotDepreciated);
    (v.subsidyReleaseMode != 0 ? m_aufloes : m_sub)->setChecked(true);
    // A number beyond the three entries selects nothing; currentIndex() is then -1 and OkClick
    // leaves releaseStart as it was.
    m_aufloesBox->setCurrentIndex(v.releaseStart);
    m_range->setChecked(v.releaseLimited != 0);
    m_date->SetMonthText(properties.Horizon().MonthToText(v.releaseLimitMonth, false));
    Check(m_bilanz, v.subsidyBalanceOption);
    Check(m_beitragCalc, v.contributionCostOption);
    Check(m_beitragBilanz, v.contributionBalanceOption);
    m_bilRate->SetValue(v.contributionBalanceRate * 100);
    RangeClick();
    SubClick();
    AfaClick();
    BeitragBilanzClick();

    // Connected after the widgets are filled, so setting the opening state runs no handler; the
    // four direct calls above do that work.
    connect(m_afa, &QCheckBox::toggled, this, &TfrmFMBE::AfaClick);
    // The two radio buttons share a parent and exclude each other, so choosing either one toggles
    // m_sub and one connection is enough.
    connect(m_sub, &QRadioButton::toggled, this, &TfrmFMBE::SubClick);
    connect(m_range, &QCheckBox::toggled, this, &TfrmFMBE::RangeClick);
    connect(m_beitragBilanz, &QButtonGroup::idToggled, this, &TfrmFMBE::BeitragBilanzClick);
    connect(m_ok, &QPushButton::clicked, this, &TfrmFMBE::OkClick);

    // Long option texts keep their whole line.
    setMinimumWidth(std::max(minimumWidth(), pages->sizeHint().width() + 24));
    const bool editable = properties.Watcher().IsWriteAllowed();
    FinishSetup();
    SetEditable(editable);
    m_ok->setEnabled(editable);
}

TfrmFMBE::~TfrmFMBE() = default;

// Settles the whole cost group from the outside in, each step narrowing the one before. With m_afa
// and m_aufloes on but m_range off, everything is enabled first, SubClick leaves it so, and
// RangeClick then greys the date alone.
void TfrmFMBE::AfaClick()
{
    const bool on = m_afa->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_sub), static_cast<QWidget*>(m_aufloes),
                       static_cast<QWidget*>(m_aufloesLabel), static_cast<QWidget*>(m_aufloesBox),
                       static_cast<QWidget*>(m_range), static_cast<QWidget*>(m_date)})
        w->setEnabled(on);
    if (on)
        SubClick();
}

void TfrmFMBE::SubClick()
{
    // m_afa counts here too, because the constructor also calls this while that option may be off,
    // and the release inputs must then stay disabled.
    const bool on = m_aufloes->isChecked() && m_afa->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_aufloesLabel), static_cast<QWidget*>(m_aufloesBox),
                       static_cast<QWidget*>(m_range), static_cast<QWidget*>(m_date)})
        w->setEnabled(on);
    if (on)
        RangeClick();
}

void TfrmFMBE::RangeClick()
{
    // isEnabled() carries over what AfaClick and SubClick decided: a checked but greyed m_range
    // leaves the date disabled.
    m_date->setEnabled(m_range->isChecked() && m_range->isEnabled());
}

void TfrmFMBE::BeitragBilanzClick()
{
    // Id 0 is the option that releases contributions at a rate. With id 1, or -1 for nothing
    // checked, the rate cannot be edited.
    m_bilRate->setEnabled(m_beitragBilanz->checkedId() == 0);
}

void TfrmFMBE::OkClick()
{
    TFMBEProperties& p = m_properties;
    if (!p.Watcher().IsWriteAllowed())
        return;
    // Starting from the object's current values passes back unchanged whatever the widgets cannot
    // express. Greyed widgets are read as well, so switching m_afa off does not clear the release
    // mode, its start or its limit.
    TFMBEValues v = p.Values();
    v.subsidyDepreciation = m_afa->isChecked() ? TFMBEProperties::kSubsidyNotDepreciated
                                               : TFMBEProperties::kSubsidyDepreciated;
    v.subsidyReleaseMode = m_sub->isChecked() ? 0 : 1;
    if (m_aufloesBox->currentIndex() >= 0)
        v.releaseStart = std::uint8_t(m_aufloesBox->currentIndex());
    v.releaseLimited = m_range->isChecked() ? 1 : 0;
    // The casts keep the low 16 bits, so a month of -1 would end up as 65535.
    v.releaseLimitMonth = std::uint16_t(std::int16_t(model::TTime::ParseMonth(m_date->text(), v.releaseLimitMonth)));
    if (m_bilanz->checkedId() >= 0)
        v.subsidyBalanceOption = std::uint8_t(m_bilanz->checkedId());
    if (m_beitragCalc->checkedId() >= 0)
        v.contributionCostOption = std::uint8_t(m_beitragCalc->checkedId());
    if (m_beitragBilanz->checkedId() >= 0)
        v.contributionBalanceOption = std::uint8_t(m_beitragBilanz->checkedId());
    // The rate as shown at opening keeps the stored fraction.
    const Extended shown = m_bilRate->GetValue();
    {
        // The probe is given the stored rate and read back, which tells what the visible field
        // showed for it. If the field rounded to two places, a stored 0.051234 would read 5.12 in
        // both and stay 0.051234, while typing 6 would store 0.06. Comparing with the stored rate
        // directly would take such rounding for an edit.
        model::TRealEdit probe;
        probe.SetValue(v.contributionBalanceRate * 100);
        if (probe.GetValue() != shown)
            v.contributionBalanceRate = shown / 100;
    }
    if (p.Apply(v).refused)
        return;
    accept();
}

void RegisterFMBEDlg(platform::UiServices& ui)
{
    ui.RegisterEditor(QStringLiteral("TFMBEProperties"), [](model::TOptionObject& object) {
        auto* properties = dynamic_cast<TFMBEProperties*>(&object);
        if (!properties)
            return false;
        // The dialog keeps a reference to the object, which therefore has to last until exec()
        // returns. By the time the result is Accepted, OkClick has already applied the values.
        TfrmFMBE dialog(*properties, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace finance
