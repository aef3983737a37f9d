#pragma once
// TfrmBilanz, "Anfangsbilanz per M/YYYY": the opening balance sheet with the
// assets on the left and the liabilities on the right, live totals, the
// "···" buttons of the lines with per-period movements, the update from the
// asset and transaction data ("Werte aus Vorgangsdatenbank aktualisieren";
// with Ctrl held the reconciliation, which changes nothing), the items of
// the opening balance ("Werte manuell eingeben...") and a one-page print.
//
// Only what the user types is written: filling the fields writes nothing,
// so opening and cancelling leaves the project as it was. Every change runs
// in the balance's edit transaction: OK commits it (after asking when the
// sides differ as shown), Cancel or closing reverts it. A write-protected
// project shows the balance with OK disabled.
//
// RegisterBalanceDialogs installs this dialog as the editor of TBilanz and
// every other dialog of the balance.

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

    // Fills the twelve fields from the balance (the opening values).
    void ShowValues();
    // Recomputes the fourteen total labels.
    void UpdateTotals();
    // The capital-reserve and subscribed-capital buttons by the model version.
    void ShowVersionButtons(int modelVersion);
    // The printed sheet's title: the project file's name, the caption and
    // the currency.
    QString PrintTitle() const;
    void reject() override;

private:
    // The builders of the sides and the options box, by their captions.
    QGroupBox* BuildAktiva(const std::vector<model::TRealEdit*>& fields, const QString& unit);
    QGroupBox* BuildPassiva(const std::vector<model::TRealEdit*>& fields, const QString& unit);
    QGroupBox* BuildOptionen();
    // The "···" buttons and the interest button open the lines' dialogs.
    void ConnectLineButtons();
    // A total label, kept by its name.
    QLabel* Total(const char* name);
    void FieldChanged(model::TRealEdit* field);
    void CalcButtonClick();
    void ManualButtonClick();
    void PrintClick();
    void OkClick();

    TBilanz& m_balance;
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
