/*
 * Shows two calculation options, a check box and a choice of mode, and applies them together. The
 * constructor reads the current value once into m_value and fills the controls from it; OkClick
 * starts from that copy, puts the controls' state over it and hands the result to Apply in a
 * single call. Write permission is asked once, when the dialog is built, and decides whether the
 * controls and OK can be used.
 */
#include "calc/ui/drilldownoptdlg.h"

#include "calc/drilldown.h"
#include "model/ui/applyvalue.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace calc {

// The options object is held by reference and must outlive the dialog.
TfrmDrillDown::TfrmDrillDown(TDrillDown& options, QWidget* parent)
    : TUserWin(parent, QStringLiteral("TfrmDrillDown")), m_options(options), m_value(options.Values())
{
    setObjectName(QStringLiteral("frmDrillDown"));
    setWindowTitle(QStringLiteral("Optionen für Drill-Down"));

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlMain"));
    m_collect = new QCheckBox(QStringLiteral("Drill-Down-Informationen berechnen"), panel);
    m_collect->setObjectName(QStringLiteral("chkCalcDD"));
    auto* group = new QGroupBox(QStringLiteral(" Optionen "), panel);
    group->setObjectName(QStringLiteral("rgrDD"));
    m_mode = new QButtonGroup(this);
    const char* const items[] = {
        "&Standard (ohne Informationen für Kostenträger)",
        "&Erweitert (mit Informationen für Kostenträger)",
    };
    auto* groupLayout = new QVBoxLayout(group);
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(items[i]), group);
        radio->setObjectName(QStringLiteral("rgrDD%1").arg(i));
        // The button's id is the mode value itself, so the order of the captions must match the
        // mode numbers 0 and 1.
        m_mode->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(m_collect);
    panelLayout->addWidget(group);

    const TButtonRow buttons = MakeButtonRow();
    m_okButton = buttons.ok;
    connect(m_okButton, &QPushButton::clicked, this, &TfrmDrillDown::OkClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons.layout);
    setMinimumSize(300, 193);

    m_collect->setChecked(m_value.collect);
    // A stored mode other than 0 or 1 has no button; both then stay unselected.
    if (QAbstractButton* stored = m_mode->button(m_value.mode))
        stored->setChecked(true);
    const bool editable = m_options.Watcher().IsWriteAllowed();
    m_okButton->setEnabled(editable);
    FinishSetup();
    SetEditable(editable);
}

TfrmDrillDown::~TfrmDrillDown() = default;

bool TfrmDrillDown::Execute()
{
    return exec() == QDialog::Accepted;
}

void TfrmDrillDown::OkClick()
{
    // Starting from the value read at opening keeps whatever the controls do not express.
    TDrillDown::TValue value = m_value;
    value.collect = m_collect->isChecked();
    // checkedId is -1 while no button is selected, so an unknown stored mode survives OK unless
    // the user picks another.
    if (m_mode->checkedId() >= 0)
        value.mode = m_mode->checkedId();
    // The callback does not look at the field it is given; the focus goes to the first mode button
    // in each case.
    model::CloseOnApplied(*this, m_options.Apply(value), [this](TDrillDown::TField) {
        if (QAbstractButton* first = m_mode->button(kDrillDownStandard))
            first->setFocus();
    });
}

void RegisterDrillDownOptionsDlg(platform::UiServices& ui)
{
    // The dialog lives only for this call, and the editor reports true only when it was closed as
    // accepted.
    ui.RegisterEditor(QStringLiteral("TDrillDown"), [](TDrillDown& options) {
        TfrmDrillDown dialog(options, QApplication::activeWindow());
        return dialog.Execute();
    });
}

} // namespace calc
