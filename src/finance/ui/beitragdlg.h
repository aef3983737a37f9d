#pragma once
// TfrmBeitrag "Beitrag": the editor of one contribution. Page "Allgemein":
// name and kind (fixed, or per cost-unit parameter); the page of the kind:
// "fester Beitrag" with the access month, the amount, the cost-accounting
// release rate and the five payment shares ("Zahlungsmoral [%]"), or
// "Beitrag pro Parameter" with the amount per parameter unit and the
// parameter; page "bilanzielle Optionen": the balance treatment and the
// balance release rate (its own or the defaults'); the allocation page.
//
// The unit boxes offer the money units only: index = unit - 1.

#include "finance/beitrag.h"
#include "finance/ui/vorgabenform.h"

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;

namespace model {
class TCurrencyBox;
class TRealEdit;
class TTimeEdit;
} // namespace model

namespace finance {

class TUmlageControl;

class TfrmBeitrag : public TVorgabenForm {
    Q_OBJECT
public:
    explicit TfrmBeitrag(TBeitrag& contribution, QWidget* parent = nullptr);
    ~TfrmBeitrag() override;

protected:
    bool OkClick() override;

private:
    void BuildGeneralPage();
    void BuildOptionsPanel();
    void BuildFixedPage();
    void BuildParameterPage();
    void BuildBalancePage();
    void Connect();
    void Refresh();
    // Shows the page of the kind; by the user also stores the kind.
    void ArtChange(bool byUser);
    void BilanzChange();
    TFMBESettings Settings() const;
    // The balance release rate shown: the value's own, or the defaults'.
    Extended BalanceRate() const;
    void AmountLeft(model::TRealEdit* edit, model::TCurrencyBox* unit);
    void UnitChange(model::TRealEdit* edit, model::TCurrencyBox* unit);

    TBeitrag& m_item;
    TBeitragValues m_values;
    bool m_refreshing = false;
    QTabWidget* m_pages = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_art = nullptr;
    QWidget* m_fest = nullptr;
    QWidget* m_param = nullptr;
    QWidget* m_options = nullptr;
    model::TTimeEdit* m_dateFest = nullptr;
    model::TRealEdit* m_heightFest = nullptr;
    model::TCurrencyBox* m_currencyFest = nullptr;
    model::TRealEdit* m_heightParam = nullptr;
    model::TCurrencyBox* m_currencyParam = nullptr;
    QComboBox* m_paramBox = nullptr;
    model::TRealEdit* m_rate = nullptr;
    std::array<QLabel*, 5> m_periodLabels{};
    std::array<model::TRealEdit*, 5> m_periods{};
    QComboBox* m_beitragBilanz = nullptr;
    QComboBox* m_bilanz = nullptr;
    model::TRealEdit* m_bilanzRate = nullptr;
    TUmlageControl* m_umlage = nullptr;
};

void RegisterBeitragDlg(platform::UiServices& ui);

} // namespace finance
