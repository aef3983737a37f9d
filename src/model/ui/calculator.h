#pragma once
// The calculator: a window "Rechner" with the formula entry panel, in which
// the user types a formula and checks it to see its value. A numeric field
// (realedit.h) opens it on its formula or value and takes over the confirmed
// result; the main window opens it on its own, where it only shows results
// ("Schließen"), or starts the system's calculator.

#include "platform/realformats.h"
#include "platform/ui/userwin.h"

#include <QString>
#include <QStringList>

class QPushButton;

namespace model {

using platform::Extended;
class TParser;

class TfrmCalculater : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // takeOver false: the first button reads "Schließen" and nothing is
    // taken over.
    TfrmCalculater(QWidget* parent, bool takeOver);

    TParser* Parser() const { return m_parser; }

private:
    void OkClick();

    TParser* m_parser = nullptr;
    QPushButton* m_okButton = nullptr;
    bool m_takeOver = true;
};

class TCalculater {
public:
    QString formula; // empty for none
    bool takeOver = true;
    Extended value = 0;

    // The formula, or without one the value in general format.
    QString GetText() const;
    // Runs the window modally on GetText(). With take-over allowed, OK first
    // checks the formula (an invalid one keeps the window open with the
    // compiler's message) and then takes over the panel's formula and value.
    // Answers whether the window was closed with OK.
    bool Execute(QWidget* parent = nullptr);
    // The main window's command: own runs the window without take-over,
    // otherwise the system's calculator starts.
    void Open(bool own, QWidget* parent = nullptr);
};

// The desktop calculators looked for, in this order.
QStringList SystemCalculatorNames();
// The first of them found on the search path (the PATH when paths is empty);
// empty when none is there.
QString FindSystemCalculator(const QStringList& paths = {});
// Starts the first calculator found, detached; without one, or when it
// cannot start, the user is told so. Answers whether it started.
bool StartSystemCalculator(const QStringList& paths = {});

} // namespace model
