#pragma once
// TKreditForm "Kredit": the editor of one loan, of a head loan from the list
// dialog and of a follow-up loan from the page "Umschuldung" of its
// predecessor's dialog. The dialog edits the loan's value (with the values
// of its chain, TKreditValues): each field writes into it as the user leaves
// or changes it, and the dialog shows the recomputed values (annuity, term
// and repayment rate follow each other) without touching the loan. A value
// that breaks one of the loan's rules is not taken: the field says why and
// shows the value again. OK applies the value (model/edit.h); a value that
// still breaks a rule (one read from a file, an empty name) keeps the dialog
// open with the message and the field in front. Any other close leaves the
// loan as it was.
//
// A follow-up loan's dialog reads "n. Umschuldung Kredit" with red pages,
// no allocation page (the head's allocation serves the chain), the payout
// month fixed (it is the restructuring month) and no disagio; "Restwert als
// Kredit übernehmen" takes the remaining debt as the amount. It edits its
// place in the value of the dialog that opened it, which takes the value
// back on OK; the loan learns of it with that dialog's OK.
//
// The manual repayments and interest are edited in the period value dialog
// (registered under "TBilValues"); without it the button stays disabled.

#include "finance/kredit.h"
#include "finance/ui/vorgabenform.h"

#include <functional>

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

class TKreditForm : public TVorgabenForm {
    Q_OBJECT
public:
    explicit TKreditForm(TKredit& loan, QWidget* parent = nullptr);
    ~TKreditForm() override;

    // "1. Umschuldung Kredit" for the first follow-up, ... ; "Kredit" for a
    // head loan.
    static QString CaptionOf(const TKredit& loan);
    static QString CaptionOf(int number);

    // What the dialog holds: its loan's value with the chain's.
    const TKreditValues& EditedValues() const { return m_all; }

protected:
    bool OkClick() override;

private:
    // The dialog of the follow-up at position (1 the first) of all.
    TKreditForm(TKredit& loan, const TKreditValues& all, int position, QWidget* parent);

    void Build();
    void BuildGeneralPage();
    void BuildDataPage();
    void BuildDatesPage();
    void BuildManualPage();
    void BuildRestructuringPage();
    void Bind();
    void FollowUpLayout();
    void ConnectGeneral();
    void ConnectData();
    void ConnectDates();
    void ConnectRestructuring();

    // The value of the loan this dialog shows.
    TKreditValues& Loan();
    bool IsFollowUp() const { return m_number > 0; }
    void Refresh();
    void ModeClick();
    void PayoutLeft(model::TTimeEdit* edit);
    void ZinsBeginLeft();
    void TilgBeginLeft();
    void AnnuTilgLeft();
    void AutoHoeheClick();
    void PayTilgungClick();
    void NewKreditClick();
    void TilgZinsClick();
    void SearchInvestment();
    int ParsedNewDate();
    // Whether the loan's rule for the field allows the change; if so the
    // value takes it, if not the field says why and keeps the value's.
    bool Change(QWidget* field, TKreditField rule, const std::function<void(TKreditValues&)>& change);
    QWidget* FieldOf(TKreditField field) const;

    TKredit& m_loan;
    TKreditValues m_all;
    int m_position = 0; // 0: m_all is the loan's value; k: its k-th follow-up's
    int m_number = 0;   // the loan's place in its chain, 0 for a head
    bool m_refreshing = false;
    QTabWidget* m_pages = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_bank = nullptr;
    QComboBox* m_kreditArt = nullptr;
    QRadioButton* m_awaCalc = nullptr;
    QRadioButton* m_userCalc = nullptr;
    QWidget* m_dataAwa = nullptr;
    QWidget* m_dateAwa = nullptr;
    QWidget* m_dataUser = nullptr;
    QWidget* m_umschuld = nullptr;
    model::TRealEdit* m_height = nullptr;
    model::TCurrencyBox* m_currency = nullptr;
    QCheckBox* m_autoHoehe = nullptr;
    QLabel* m_disagioLabel = nullptr;
    model::TRealEdit* m_disagio = nullptr;
    QLabel* m_disagioUnit = nullptr;
    model::TRealEdit* m_zins = nullptr;
    QComboBox* m_periArt = nullptr;
    model::TRealEdit* m_runTime = nullptr;
    QLabel* m_runTimeUnit = nullptr;
    QLabel* m_annuTilgLabel = nullptr;
    model::TRealEdit* m_annuTilg = nullptr;
    QLabel* m_annuTilgUnit = nullptr;
    QLabel* m_dateLabel = nullptr;
    model::TTimeEdit* m_date = nullptr;
    QComboBox* m_dateArt = nullptr;
    model::TTimeEdit* m_zinsBegin = nullptr;
    model::TTimeEdit* m_tilgBegin = nullptr;
    QComboBox* m_zinsDateArt = nullptr;
    QLabel* m_userDateLabel = nullptr;
    model::TTimeEdit* m_userDate = nullptr;
    QLabel* m_heightUserLabel = nullptr;
    model::TRealEdit* m_heightUser = nullptr;
    model::TCurrencyBox* m_currencyUser = nullptr;
    QLabel* m_disagioUserLabel = nullptr;
    model::TRealEdit* m_disagioUser = nullptr;
    QLabel* m_disagioUserUnit = nullptr;
    QPushButton* m_tilgZins = nullptr;
    QCheckBox* m_umSchuld = nullptr;
    model::TTimeEdit* m_newDate = nullptr;
    model::TRealEdit* m_gebuehr = nullptr;
    QPushButton* m_newKredit = nullptr;
    QCheckBox* m_payTilgung = nullptr;
    QCheckBox* m_payZinsen = nullptr;
    TUmlageControl* m_umlage = nullptr;
};

void RegisterKreditDlg(platform::UiServices& ui);

} // namespace finance
