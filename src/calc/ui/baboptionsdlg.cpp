/*
 * Lets the user pick the basis of a cost-centre option in a modal dialog around an options object
 * that the caller owns. The constructor copies the stored values, builds one radio button per
 * basis and checks the stored one. OkClick puts the choice into a copy of those values, hands it
 * to Apply and passes the result to CloseOnApplied. The editor registered at the end creates a
 * dialog for each call and returns what Execute reports.
 */
#include "calc/ui/baboptionsdlg.h"

#include "calc/baboptions.h"
#include "model/ui/applyvalue.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace calc {

TfrmBABOptions::TfrmBABOptions(TBABOptions& options, QWidget* parent)
    : TUserWin(parent, QStringLiteral("TfrmBABOptions")), m_options(options), m_value(options.Values())
{
    setObjectName(QStringLiteral("frmBABOptions"));
    setWindowTitle(QStringLiteral("Vorgaben Kostenstellen"));

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlMain"));
    m_group = new QGroupBox(QStringLiteral(" proportional der direkten Kosten bedeutet "), panel);
    m_group->setObjectName(QStringLiteral("rgoBAB"));
    m_basis = new QButtonGroup(this);
    const char* const items[] = {
        "proportional der direkten &Kosten",
        "proportional der direkten &Erlöse",
        "proportional der direkten &Gesamtkosten (= Kosten - Erlöse)",
    };
    auto* groupLayout = new QVBoxLayout(m_group);
    // The basis value is both the index into items and the button id, so the texts must stand in
    // the order of the constants.
    for (int i = kBABBasisCosts; i <= kBABBasisTotal; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(items[i]), m_group);
        radio->setObjectName(QStringLiteral("rgoBAB%1").arg(i));
        m_basis->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(m_group);

    const TButtonRow buttons = MakeButtonRow();
    m_okButton = buttons.ok;
    connect(m_okButton, &QPushButton::clicked, this, &TfrmBABOptions::OkClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons.layout);
    setMinimumSize(346, 168);

    // button() returns null for an id that no radio button has. checkedId() is then -1, which
    // OkClick tests for.
    if (QAbstractButton* stored = m_basis->button(m_value.basis))
        stored->setChecked(true);
    const bool editable = m_options.Watcher().IsWriteAllowed();
    m_okButton->setEnabled(editable);
    FinishSetup();
    SetEditable(editable);
}

TfrmBABOptions::~TfrmBABOptions() = default;

bool TfrmBABOptions::Execute()
{
    return exec() == QDialog::Accepted;
}

int TfrmBABOptions::CheckedBasis() const
{
    return m_basis->checkedId();
}

void TfrmBABOptions::OkClick()
{
    // A basis read from a file beyond the three choices checks no item;
    // OK then keeps it.
    TBABOptions::TValue value = m_value;
    if (CheckedBasis() >= 0)
        value.basis = CheckedBasis();
    model::CloseOnApplied(*this, m_options.Apply(value), [this](TBABOptions::TField) { m_group->setFocus(); });
}

void RegisterBABOptionsDlg(platform::UiServices& ui)
{
    ui.RegisterEditor(QStringLiteral("TBABOptions"), [](TBABOptions& options) {
        // The dialog lives on the stack, so its reference to options is needed only until Execute
        // returns.
        TfrmBABOptions dialog(options, QApplication::activeWindow());
        return dialog.Execute();
    });
}

} // namespace calc
