#pragma once
// TKalkKostDlg: the dialog "Vorgaben kalkulatorische Kosten" over the
// project's imputed-cost defaults (TKalkKost).
//
// Page "Abschreibungen": the value basis of imputed depreciation and the
// yearly price increase in percent, which only replacement values use. Page
// "kalkulatorische Zinsen": the interest rates over the horizon (edited in the
// time-dynamics dialog on a copy), the interest method and, for residual-value
// interest, the interest date.
//
// The dialog edits the object's value read at opening; OK (only while the
// project may be changed) applies it as one change (TKalkKost::Apply), which
// marks nothing when nothing differs; a refused rule keeps the dialog open at
// its field. The price increase is shown in percent at the field's decimals;
// as long as the field shows what it showed at opening, the stored fraction
// stays as it was, whatever digits lie beyond.
//
// RegisterKalkKostDlg installs the dialog as the editor of TKalkKost::Edit.

#include "model/kalkkost.h"
#include "platform/ui/userwin.h"

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace platform {
class UiServices;
}

namespace model {

class TRealEdit;

class TKalkKostDlg : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TKalkKostDlg(TKalkKost& kalkKost, QWidget* parent = nullptr);
    ~TKalkKostDlg() override;

    // The interest rates the dialog stores on OK: the object's at opening,
    // replaced by each confirmed round of "kalkulatorische Zinssätze...".
    const TZD& EditedRates() const { return m_value.rates; }

private:
    QWidget* BuildDepreciationPage();
    QWidget* BuildInterestPage();
    void ShowValue();
    void ShowField(TKalkKost::TField field);
    void BasisClick();
    void InterestMethodClick();
    void RatesClick();
    void OkClick();

    TKalkKost& m_kalkKost;
    // The value being edited; the rates are replaced by each confirmed round
    // of "kalkulatorische Zinssätze...".
    TKalkKost::TValue m_value;
    // The field's value as shown at opening.
    Extended m_shownPrice = 0;

    QTabWidget* m_pages = nullptr;
    QRadioButton* m_akRadio = nullptr;
    QRadioButton* m_wbRadio = nullptr;
    QLabel* m_priceLabel = nullptr;
    TRealEdit* m_priceEdit = nullptr;
    QLabel* m_percentLabel = nullptr;
    QPushButton* m_ratesButton = nullptr;
    QRadioButton* m_mwRadio = nullptr;
    QRadioButton* m_rwRadio = nullptr;
    QLabel* m_dateLabel = nullptr;
    QComboBox* m_dateBox = nullptr;
    QPushButton* m_okButton = nullptr;
};

// Registers the dialog under the tag "TKalkKost"; the editor answers true when
// the dialog was closed with OK.
void RegisterKalkKostDlg(platform::UiServices& ui);

} // namespace model
