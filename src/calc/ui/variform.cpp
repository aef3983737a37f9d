/*
 * Builds the modal dialog in which the user checks variants in a list, and edits a copy of the
 * choice, not the TVari itself. SetVari fills the copy and the rows; a click changes the copy
 * first, and ShowChoice then paints the widgets from it. Setting widgets from code raises the same
 * signals as a click, so m_showing and signal blockers keep the handlers from taking a repaint for
 * input. SetCalcMode has to come before SetVari, which reads the mode. In calculation mode OK
 * hands the copy to the TVari; in item mode the caller fetches it with GetVariantSet.
 */
#include "calc/ui/variform.h"

#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace calc {

namespace {

const QString kCalcLabel = QStringLiteral("zu berechnende &Varianten :");
const QString kItemLabel = QStringLiteral("Varianten auswählen");

} // namespace

TVariForm::TVariForm(QWidget* parent) : TUserWin(parent, QStringLiteral("TVariForm"))
{
    setObjectName(QStringLiteral("VariForm"));
    setWindowTitle(QStringLiteral("Varianten"));

    m_label = new QLabel(kCalcLabel, this);
    m_label->setObjectName(QStringLiteral("lblVariBox"));
    m_variBox = new QListWidget(this);
    m_variBox->setObjectName(QStringLiteral("VariBox"));
    m_variBox->setSelectionMode(QAbstractItemView::SingleSelection);
    m_label->setBuddy(m_variBox);
    connect(m_variBox, &QListWidget::itemChanged, this, &TVariForm::VariBoxClickCheck);

    m_pcntCheck = new QCheckBox(QStringLiteral("&Abweichung berechnen"), this);
    m_pcntCheck->setObjectName(QStringLiteral("PcntCheck"));
    connect(m_pcntCheck, &QCheckBox::toggled, this, &TVariForm::PcntCheckClick);

    m_rgoPcnt = new QGroupBox(this);
    m_rgoPcnt->setObjectName(QStringLiteral("rgoPcnt"));
    m_percent = new QRadioButton(QStringLiteral("Abweichung in &Prozent"), m_rgoPcnt);
    m_percent->setObjectName(QStringLiteral("rgoPcntPercent"));
    m_amount = new QRadioButton(QStringLiteral("Abweichung als &Betrag"), m_rgoPcnt);
    m_amount->setObjectName(QStringLiteral("rgoPcntAmount"));
    auto* radios = new QVBoxLayout(m_rgoPcnt);
    radios->addWidget(m_percent);
    radios->addWidget(m_amount);
    // The two radio buttons exclude each other inside their group box, so a click on the amount
    // button also toggles this one off and one connection covers both.
    connect(m_percent, &QRadioButton::toggled, this, [this](bool on) {
        if (!m_showing)
            m_choice.percent = on;
    });

    const TButtonRow buttons = MakeButtonRow(QStringLiteral("OK"), QStringLiteral("btnhelp"));
    m_okButton = buttons.ok;
    connect(m_okButton, &QPushButton::clicked, this, &TVariForm::btnOKClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_variBox, 1);
    layout->addWidget(m_pcntCheck);
    layout->addWidget(m_rgoPcnt);
    layout->addLayout(buttons.layout);
    setMinimumSize(300, 300);

    FinishSetup();
    m_okButton->setEnabled(m_calcMode || WriteAllowed());
    ShowChoice();
}

TVariForm::~TVariForm() = default;

void TVariForm::SetCalcMode(bool calcMode)
{
    m_calcMode = calcMode;
    m_label->setText(calcMode ? kCalcLabel : kItemLabel);
    m_pcntCheck->setVisible(calcMode);
    m_rgoPcnt->setVisible(calcMode);
    // Which variants a calculation shows is no change of the project's data:
    // a protected project may choose them too. An item's variants are data.
    m_okButton->setEnabled(calcMode || WriteAllowed());
}

// Before SetVari there is no watcher to ask, so the base window's IsEditable stands in.
bool TVariForm::WriteAllowed() const
{
    return m_vari ? m_vari->Watcher().IsWriteAllowed() : IsEditable();
}

void TVariForm::SetVari(TVari& vari)
{
    m_vari = &vari;
    SetEditable(vari.Watcher().IsWriteAllowed());
    m_okButton->setEnabled(m_calcMode || WriteAllowed());
    m_choice = vari.GetCalcChoice();
    if (!m_calcMode) {
        // An item's variants are the caller's: nothing is checked until it
        // hands them over, and the calculation's deviation plays no part.
        m_choice.checked.assign(m_choice.entrySlots.size(), false);
        m_choice.deviationEnabled = false;
        m_choice.deviationChecked = false;
    }
    {
        // Without the blocker each setCheckState below would reach VariBoxClickCheck while
        // m_showing is false, and the new unchecked row would overwrite its entry in
        // m_choice.checked.
        const QSignalBlocker blocker(m_variBox);
        m_variBox->clear();
        for (const QString& name : m_choice.names) {
            auto* item = new QListWidgetItem(name, m_variBox);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    ShowChoice();
    if (m_variBox->count() > 0)
        m_variBox->setCurrentRow(0);
}

void TVariForm::SetVariantSet(const TVariArray& flags)
{
    // Flags are matched to the listed slots, which SetVari supplies; called earlier, this would
    // find no entry to check.
    m_choice.SetVariantSet(flags);
    ShowChoice();
}

TVariArray TVariForm::GetVariantSet() const
{
    return m_choice.GetVariantSet();
}

void TVariForm::ShowChoice()
{
    m_showing = true;
    {
        const QSignalBlocker blocker(m_variBox);
        for (int row = 0; row < m_variBox->count(); ++row) {
            const bool on = std::size_t(row) < m_choice.checked.size() && m_choice.checked[std::size_t(row)];
            m_variBox->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_pcntCheck->setEnabled(m_choice.deviationEnabled);
    m_pcntCheck->setChecked(m_choice.deviationChecked);
    m_rgoPcnt->setEnabled(m_choice.PercentEnabled());
    (m_choice.percent ? m_percent : m_amount)->setChecked(true);
    m_showing = false;
}

void TVariForm::VariBoxClickCheck(QListWidgetItem* item)
{
    if (m_showing || !item)
        return;
    // The row is an index into the used variants, not a slot number: with slots 0, 1 and 3 in use,
    // row 2 is slot 3.
    const int row = m_variBox->row(item);
    if (row < 0 || std::size_t(row) >= m_choice.checked.size())
        return;
    m_choice.checked[std::size_t(row)] = item->checkState() == Qt::Checked;
    if (m_calcMode)
        m_choice.ClickCheck();
    // ClickCheck may have checked the current variant again or switched the deviation off, so all
    // the widgets are painted anew.
    ShowChoice();
}

void TVariForm::PcntCheckClick()
{
    if (m_showing)
        return;
    // Only the radio group depends on this box, so it is updated alone instead of through
    // ShowChoice.
    m_choice.deviationChecked = m_pcntCheck->isChecked();
    m_rgoPcnt->setEnabled(m_choice.PercentEnabled());
}

void TVariForm::btnOKClick()
{
    if (!m_calcMode && !WriteAllowed())
        return;
    if (m_calcMode && m_vari)
        m_vari->ApplyCalcChoice(m_choice);
    accept();
}

void RegisterVariForm(platform::UiServices& ui)
{
    ui.RegisterEditor(QStringLiteral("TVariForm"), [](TVari& vari) {
        TVariForm form(QApplication::activeWindow());
        form.SetCalcMode(true);
        form.SetVari(vari);
        // Cancelling drops the form together with its copy of the choice, so the TVari keeps its
        // old set.
        return form.exec() == QDialog::Accepted;
    });
}

} // namespace calc
