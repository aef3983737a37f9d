#pragma once
// TfrmFoerder "Fördermittel": the editor of one subsidy. Page "Daten": name,
// amount with its unit (percent of the linked investment's cost or a money
// unit) and the receipt month; page "Investition": the subsidised asset,
// picked in the asset register's dialog; page "Optionen": the release (over
// the asset's useful life or at a rate of its own), the balance treatment
// and whether the receipt is liquidity-effective; the allocation page with
// "über Investition". The dialog edits the subsidy's value; OK applies it.

#include "finance/foerder.h"
#include "finance/ui/vorgabenform.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace model {
class TCurrencyBox;
class TRealEdit;
class TTimeEdit;
} // namespace model

namespace finance {

class TUmlageControl;

class TfrmFoerder : public TVorgabenForm {
    Q_OBJECT
public:
    explicit TfrmFoerder(TFoerder& subsidy, QWidget* parent = nullptr);
    ~TfrmFoerder() override;

protected:
    bool OkClick() override;

private:
    void BuildDataPage();
    void BuildInvestPage();
    void BuildOptionsPage();
    void Connect();
    void Refresh();
    void SearchInvestClick();
    // The asset's "Kostenstelle\Anlage", empty when it or its cost centre is gone.
    QString AssetText() const;

    TFoerder& m_subsidy;
    // What the dialog edits; its investment is the linked asset shown and
    // chosen (-1 none).
    TFoerderValues m_values;
    bool m_refreshing = false;
    QTabWidget* m_pages = nullptr;
    QLineEdit* m_name = nullptr;
    model::TRealEdit* m_height = nullptr;
    model::TCurrencyBox* m_currency = nullptr;
    model::TTimeEdit* m_date = nullptr;
    QLabel* m_kst = nullptr;
    QLabel* m_invest = nullptr;
    QPushButton* m_searchInvest = nullptr;
    QRadioButton* m_useTime = nullptr;
    QRadioButton* m_user = nullptr;
    QLabel* m_rateLabel = nullptr;
    model::TRealEdit* m_rate = nullptr;
    QLabel* m_rateUnit = nullptr;
    QComboBox* m_bilanz = nullptr;
    QCheckBox* m_liqui = nullptr;
    TUmlageControl* m_umlage = nullptr;
};

void RegisterFoerderDlg(platform::UiServices& ui);

} // namespace finance
