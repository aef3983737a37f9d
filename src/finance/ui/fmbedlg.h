#pragma once
// TfrmFMBE "Vorgaben Fördermittel und Beiträge": the subsidy and contribution
// defaults (TFMBEProperties). Page "Fördermittel": how cost accounting
// treats subsidised investment parts, from when subsidies are released and
// up to which month, and how subsidies appear in the balance sheet. Page
// "Beiträge": whether contributions are released in cost accounting and how
// they appear in the balance sheet, with the rate of grant-income
// contributions.
//
// OK stores every value through the object's setters, which report only
// what differs; without edit permission OK is disabled.

#include "platform/ui/userwin.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace model {
class TRealEdit;
class TTimeEdit;
} // namespace model

namespace platform {
class UiServices;
}

namespace finance {

class TFMBEProperties;

class TfrmFMBE : public platform::ui::TUserWin {
    Q_OBJECT
public:
    explicit TfrmFMBE(TFMBEProperties& properties, QWidget* parent = nullptr);
    ~TfrmFMBE() override;

private:
    void AfaClick();
    void SubClick();
    void RangeClick();
    void BeitragBilanzClick();
    void OkClick();

    TFMBEProperties& m_properties;
    QCheckBox* m_afa = nullptr;
    QRadioButton* m_sub = nullptr;
    QRadioButton* m_aufloes = nullptr;
    QLabel* m_aufloesLabel = nullptr;
    QComboBox* m_aufloesBox = nullptr;
    QCheckBox* m_range = nullptr;
    model::TTimeEdit* m_date = nullptr;
    QButtonGroup* m_bilanz = nullptr;
    QButtonGroup* m_beitragCalc = nullptr;
    QButtonGroup* m_beitragBilanz = nullptr;
    model::TRealEdit* m_bilRate = nullptr;
    QPushButton* m_ok = nullptr;
};

void RegisterFMBEDlg(platform::UiServices& ui);

} // namespace finance
