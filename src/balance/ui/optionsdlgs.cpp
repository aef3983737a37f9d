/*
 * Builds two modal option dialogs and registers them as editors. Both work on something other than
 * the caller's object while open and write to it only in OkClick, so Cancel leaves it as it was.
 * TfrmUVOptions lets an apportionment panel hold the record and fetches it back on OK. TfrmLiqui
 * keeps a copy in m_value, which the rates form also updates, and hands one complete value to
 * TLiquiditaet::Apply, whose result decides whether the dialog may close.
 */
#include "balance/ui/optionsdlgs.h"

#include "balance/bilanzpos.h"
#include "balance/liquiditaet.h"
#include "finance/ui/umlagecontrol.h"
#include "model/horizon.h"
#include "model/ui/realedit.h"
#include "model/ui/zdform.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace balance {

namespace {

// Enter closes while a field still has the focus: what it holds counts.
bool LeaveFocusedField(QWidget* dialog)
{
    // TRealEdit fields are found by this cast too, as they derive from TIntEdit. The result is
    // false only when an editable field refuses to be left; the OK handlers then stop and the
    // dialog stays open.
    auto* field = qobject_cast<model::TIntEdit*>(dialog->focusWidget());
    return !field || field->isReadOnly() || field->LeaveField();
}

} // namespace

// ------------------------------------------------------------ imputed interest on current assets

TfrmUVOptions::TfrmUVOptions(TUVOptions& options, structure::TPlanModel& model, bool writeAllowed, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmUVOptions")), m_options(options)
{
    setObjectName(QStringLiteral("frmUVOptions"));
    setWindowTitle(QStringLiteral("Kalkulatorische Zinsen für Umlaufvermögen"));
    auto* pages = new QTabWidget(this);
    // There is a single page, so its tab would offer no choice; the bar is hidden and the page
    // title with it.
    pages->tabBar()->hide();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tbsUmlage"));
    m_panel = new finance::TUmlageControl(model, finance::TUmlageControl::Arrangement::Panel, {}, page);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(m_panel);
    pages->addTab(page, QStringLiteral("Umlage der kalkulat. Zinsen"));
    m_panel->SetRecord(options.umlage);

    const TButtonRow buttons = MakeButtonRow();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons.layout);
    connect(buttons.ok, &QPushButton::clicked, this, &TfrmUVOptions::OkClick);
    buttons.ok->setEnabled(writeAllowed);
    FinishSetup();
}

void TfrmUVOptions::OkClick()
{
    if (!LeaveFocusedField(this))
        return;
    // The record is taken over only after the focused field has been left, so that the last input
    // is part of it.
    m_options.umlage = m_panel->Record();
    accept();
}

// ------------------------------------------------------------ liquidity options

TfrmLiqui::TfrmLiqui(TLiquiditaet& options, const model::TTime& horizon, bool writeAllowed, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmLiqui")), m_options(options), m_horizon(horizon),
      m_writeAllowed(writeAllowed), m_value(options.Values())
{
    setObjectName(QStringLiteral("frmLiqui"));
    setWindowTitle(QStringLiteral("Vorgaben Liquiditätsplanung"));

    auto* modeGroup = new QGroupBox(QStringLiteral(" Liquiditätsbedarf ausgleichen durch "), this);
    modeGroup->setObjectName(QStringLiteral("rgpLiqui"));
    m_noneRadio = new QRadioButton(QStringLiteral("&nicht ausgleichen"), modeGroup);
    m_noneRadio->setObjectName(QStringLiteral("rbNone"));
    m_creditRadio = new QRadioButton(QStringLiteral("&automatische Kreditaufnahme (Kontokorrentkredit)"), modeGroup);
    m_creditRadio->setObjectName(QStringLiteral("rbCredit"));
    auto* modeLayout = new QVBoxLayout(modeGroup);
    modeLayout->addWidget(m_noneRadio);
    modeLayout->addWidget(m_creditRadio);

    m_takeBox = new QCheckBox(QStringLiteral("Werte aus Kostenträgerrechnung als Erträge übernehmen zu"), this);
    m_takeBox->setObjectName(QStringLiteral("chkTake"));
    m_takeEdit = new model::TRealEdit(this);
    m_takeEdit->setObjectName(QStringLiteral("edtTakePcnt"));
    m_takeEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_takeEdit->setMaximumWidth(90);
    m_percentLabel = new QLabel(QStringLiteral("%"), this);
    auto* takeRow = new QHBoxLayout;
    takeRow->addWidget(m_takeBox);
    takeRow->addWidget(m_takeEdit);
    takeRow->addWidget(m_percentLabel);
    takeRow->addStretch(1);

    auto* ratesButton = new QPushButton(QStringLiteral("Festgeldzinsen..."), this);
    ratesButton->setObjectName(QStringLiteral("btnZins"));
    // A focused auto-default button reacts to Enter in a Qt dialog. With this off, Enter does not
    // open the rates form.
    ratesButton->setAutoDefault(false);
    auto* ratesRow = new QHBoxLayout;
    ratesRow->addWidget(ratesButton);
    ratesRow->addStretch(1);

    const TButtonRow buttons = MakeButtonRow();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modeGroup);
    layout->addLayout(takeRow);
    layout->addLayout(ratesRow);
    layout->addStretch(1);
    layout->addLayout(buttons.layout);

    (m_value.ausgleich == TLiquiditaet::kAusgleichCredit ? m_creditRadio : m_noneRadio)->setChecked(true);
    m_takeBox->setChecked(m_value.uebernahme != 0);
    // The share is stored as a fraction and shown in percent: 0.25 appears as 25. OkClick divides
    // by 100 again.
    m_takeEdit->SetValue(m_value.uebernahmeAnteil * 100);
    // Called directly because toggled is not connected yet, and setChecked would not emit it
    // anyway if the box already had that state.
    TakeClick();

    connect(m_takeBox, &QCheckBox::toggled, this, &TfrmLiqui::TakeClick);
    connect(ratesButton, &QPushButton::clicked, this, &TfrmLiqui::RatesClick);
    connect(buttons.ok, &QPushButton::clicked, this, &TfrmLiqui::OkClick);
    buttons.ok->setEnabled(writeAllowed);
    FinishSetup();
}

void TfrmLiqui::TakeClick()
{
    // Disabling the field keeps its content. OkClick reads the share whether or not the box is
    // ticked, so switching the take-over off does not lose the percentage.
    m_takeEdit->setEnabled(m_takeBox->isChecked());
    m_percentLabel->setEnabled(m_takeBox->isChecked());
}

void TfrmLiqui::RatesClick()
{
    model::TZDForm form(m_horizon, this);
    form.SetCaption(QStringLiteral("Festgeldzinsen"));
    form.SetPages(1);
    form.SetZD(&m_value.festgeldzinsen);
    form.SetZDMode(true);
    form.SetWriteAllowed(m_writeAllowed);
    // Accepted rates go into the dialog's copy only. They reach the options with OK, and
    // cancelling the outer dialog drops them.
    if (form.exec() == QDialog::Accepted && form.EditedZD())
        m_value.festgeldzinsen = *form.EditedZD();
}

void TfrmLiqui::OkClick()
{
    // The write permission is tested first, so in a protected project the handler ends before it
    // leaves a field or calls Apply.
    if (!m_writeAllowed || !LeaveFocusedField(this))
        return;
    // Changes go into a second copy. If Apply turns them down, m_value still holds the share read
    // at opening, which the comparison below needs on the next attempt; the edited rates come
    // along with the copy.
    TLiquiditaet::TValue value = m_value;
    value.ausgleich = m_creditRadio->isChecked() ? TLiquiditaet::kAusgleichCredit : TLiquiditaet::kAusgleichNone;
    // This dialog has no control for the surplus setting; OK writes 0 whatever was stored before.
    value.ausgleichUeberschuss = 0;
    value.uebernahme = m_takeBox->isChecked() ? 1 : 0;
    // As long as the field shows what it showed at opening, the stored share
    // keeps the digits the display rounded away.
    const platform::Extended shown = m_takeEdit->GetValue();
    // The unseen field sends the opening share through the same SetValue and GetValue as the
    // visible one, so both are rounded alike. If the display kept two decimals, a stored 0.123456
    // would give 12.35 on both sides and stay as it is, while typing 12.5 would store 0.125.
    model::TRealEdit probe;
    probe.SetValue(m_value.uebernahmeAnteil * 100);
    if (shown != probe.GetValue())
        value.uebernahmeAnteil = shown / 100;
    const TLiquiditaet::TResult result = m_options.Apply(value);
    // A message means a broken rule: it is shown, the dialog stays open with the input intact, and
    // the focus moves to the percent field if the rule is about the share.
    if (!result.message.isEmpty()) {
        platform::ShowError(result.message);
        if (result.field == TLiquiditaet::Field::UebernahmeAnteil)
            m_takeEdit->setFocus();
        return;
    }
    // A refusal without a message also keeps the dialog open, but shows nothing.
    if (result.refused)
        return;
    accept();
}

// ------------------------------------------------------------ registration

void RegisterOptionsDialogs(platform::UiServices& ui)
{
    // The dialog holds references to the options and the model. That works because exec() returns
    // only after the dialog has closed, while both still exist.
    ui.RegisterEditor(QStringLiteral("TUVOptions"), [](TUVOptions& options) {
        structure::TPlanModel& model = structure::CurrentModel();
        TfrmUVOptions dialog(options, model, model.Watcher().IsWriteAllowed(), QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
    // This editor is registered for the base type TOptionObject, so the object has to be cast
    // first; one of another type gives false, just as Cancel does. The write permission comes from
    // the options' own watcher, the horizon from the current model.
    ui.RegisterEditor(QStringLiteral("TLiquiditaet"), [](model::TOptionObject& object) {
        auto* options = dynamic_cast<TLiquiditaet*>(&object);
        if (!options)
            return false;
        structure::TPlanModel& model = structure::CurrentModel();
        TfrmLiqui dialog(*options, model.Time(), options->Watcher().IsWriteAllowed(), QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace balance
