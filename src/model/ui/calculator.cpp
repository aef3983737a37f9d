/*
 * Offers a calculator in two ways: a dialog around the formula panel, or a calculator program
 * installed on the desktop. TCalculater carries the formula and value into the dialog and, when
 * takeOver is set and the dialog is accepted, back out. Open chooses between the two ways.
 */
#include "model/ui/calculator.h"

#include "model/numberentry.h"
#include "model/ui/formulapanel.h"
#include "platform/uiservices.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace model {

TfrmCalculater::TfrmCalculater(QWidget* parent, bool takeOver)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmCalculater")), m_takeOver(takeOver)
{
    setObjectName(QStringLiteral("frmCalculater"));
    setWindowTitle(QStringLiteral("Rechner"));

    m_parser = new TParser(this);
    m_parser->setObjectName(QStringLiteral("pnlParser"));
    m_parser->SetShowResult(true);

    const TButtonRow buttons = MakeButtonRow(takeOver ? QStringLiteral("Übernehmen") : QStringLiteral("Schließen"));
    m_okButton = buttons.ok;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_parser, 1);
    layout->addLayout(buttons.layout);

    connect(m_okButton, &QPushButton::clicked, this, &TfrmCalculater::OkClick);
    FinishSetup();
}

void TfrmCalculater::OkClick()
{
    // Empty text passes unchecked, so an empty entry can be taken over. Without takeover the
    // window closes whatever it holds.
    if (m_takeOver && m_parser->GetTextLength() > 0) {
        // What is taken over must be a formula the compiler reads.
        m_parser->CheckClick();
        // CheckClick leaves its verdict in the panel. On failure the window stays open for a
        // correction.
        if (!m_parser->Checked()) {
            QApplication::beep();
            return;
        }
    }
    accept();
}

QString TCalculater::GetText() const
{
    // The formula wins over the bare value, so reopening the dialog shows how the number came
    // about.
    return formula.isEmpty() ? GeneralText(value) : formula;
}

bool TCalculater::Execute(QWidget* parent)
{
    TfrmCalculater window(parent, takeOver);
    window.Parser()->SetFormula(GetText());
    const bool ok = window.exec() == QDialog::Accepted;
    // After a cancel, or without takeover, the former formula and value stay untouched.
    if (ok && takeOver) {
        formula = window.Parser()->GetFormula();
        value = window.Parser()->GetValue();
    }
    return ok;
}

void TCalculater::Open(bool own, QWidget* parent)
{
    if (own) {
        // Stays off after the call, so a later Execute on this object copies nothing back until
        // the caller sets it again.
        takeOver = false;
        Execute(parent);
    } else {
        StartSystemCalculator();
    }
}

QStringList SystemCalculatorNames()
{
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
            QStringLiteral("mate-calc"), QStringLiteral("xcalc")};
}

QString FindSystemCalculator(const QStringList& paths)
{
    // The order is the preference: the first name found wins. With empty paths, Qt searches the
    // PATH variable.
    for (const QString& name : SystemCalculatorNames()) {
        const QString found = QStandardPaths::findExecutable(name, paths);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

bool StartSystemCalculator(const QStringList& paths)
{
    const QString program = FindSystemCalculator(paths);
    if (program.isEmpty()) {
        platform::ShowInfo(QStringLiteral("Es wurde kein Taschenrechner gefunden.\r\n"
                                          "Installieren Sie z. B. gnome-calculator, kcalc, galculator, "
                                          "mate-calc oder xcalc."));
        return false;
    }
    // The program runs on its own and outlives this application; true says only that it was
    // started.
    if (!QProcess::startDetached(program, {})) {
        platform::ShowError(QStringLiteral("Der Taschenrechner \"%1\" konnte nicht gestartet werden.").arg(program));
        return false;
    }
    return true;
}

} // namespace model
