#pragma once
// TfrmBilanz, "Anfangsbilanz per M/YYYY": the opening balance sheet with the
// assets on the left and the liabilities on the right, live totals, the
// "···" buttons of the lines with per-period movements, the update from the
// asset and transaction data ("Werte aus Vorgangsdatenbank aktualisieren";
// with Ctrl held the reconciliation, which changes nothing), the items of
// the opening balance ("Werte manuell eingeben...") and a one-page print.
//
// The dialog edits one value of the whole balance (TBilanzValues), read when
// it opens: the fields, the lines' detail dialogs, the update from the data
// and the sums taken from the items all change only that value, never the
// balance. OK applies it once (after asking when the sides differ as shown);
// a broken rule of a line keeps the dialog open with the rule's message and
// the line's field in front. "Abbrechen" or closing changes nothing. What
// the stock articles' and the items' own dialogs change is theirs, applied
// by them. Only what the user types enters the value: a field left as it
// was shown keeps the digits its display rounds away. A write-protected
// project shows the balance with OK disabled.
//
// RegisterBalanceDialogs installs this dialog as the editor of TBilanz and
// every other dialog of the balance.

#include "balance/bilanzpos.h"
#include "platform/realformats.h"
#include "platform/ui/userwin.h"

#include <map>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;

namespace model {
class TRealEdit;
}

namespace platform {
class UiServices;
}

namespace balance {

using platform::Extended;

class TBilanz;

class TfrmBilanz final : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TfrmBilanz(TBilanz& balance, QWidget* parent = nullptr);

    // Fills the twelve fields from the dialog's value (the opening values).
    void ShowValues();
    // Recomputes the fourteen total labels from the dialog's value.
    void UpdateTotals();
    // What the dialog holds now; the balance takes it on OK.
    const TBilanzValues& Value() const { return m_value; }
    // The capital-reserve and subscribed-capital buttons by the model version.
    void ShowVersionButtons(int modelVersion);
    // The printed sheet's title: the project file's name, the caption and
    // the currency.
    QString PrintTitle() const;

private:
    // The builders of the sides and the options box, by their captions.
    QGroupBox* BuildAktiva(const std::vector<model::TRealEdit*>& fields, const QString& unit);
    QGroupBox* BuildPassiva(const std::vector<model::TRealEdit*>& fields, const QString& unit);
    QGroupBox* BuildOptionen();
    // The "···" buttons and the interest button open the lines' dialogs on
    // the dialog's value.
    void ConnectLineButtons();
    // The field or button of a line a rule is about (TBilanzField::id).
    QWidget* FieldOfLine(int id) const;
    // A total label, kept by its name.
    QLabel* Total(const char* name);
    void FieldChanged(model::TRealEdit* field);
    void CalcButtonClick();
    void ManualButtonClick();
    void PrintClick();
    void OkClick();

    TBilanz& m_balance;
    TBilanzValues m_value;
    bool m_writeAllowed;
    // The fields by their tag (0..11).
    std::map<model::TRealEdit*, int> m_tags;
    std::map<QString, QLabel*> m_totals;
    QGroupBox* m_aktiva = nullptr;
    QGroupBox* m_passiva = nullptr;
    QPushButton* m_gkButton = nullptr;
    QPushButton* m_krButton = nullptr;
    QPushButton* m_ok = nullptr;
};

void RegisterBalanceDialogs(platform::UiServices& ui);

} // namespace balance
