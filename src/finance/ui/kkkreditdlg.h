#pragma once
// TfrmKontoKorrent "Kontokorrentkredit": the editor of one current-account
// credit. Page "Daten" holds name, lender, the credit line with its unit,
// the rate, the settlement interval and what was drawn before the horizon;
// page "Umlage der Zinsen" the allocation of the interest (kinds 0 to 3).
//
// OK refuses a negative line and an opening draw above the line with a
// message and keeps the dialog open.

#include "finance/kkkredit.h"
#include "finance/ui/vorgabenform.h"

class QComboBox;
class QLineEdit;
class QTabWidget;

namespace model {
class TCurrencyBox;
class TRealEdit;
} // namespace model

namespace finance {

class TUmlageControl;

class TfrmKontoKorrent : public TVorgabenForm {
    Q_OBJECT
public:
    explicit TfrmKontoKorrent(TKKKredit& credit, QWidget* parent = nullptr);
    ~TfrmKontoKorrent() override;

protected:
    bool OkClick() override;

private:
    Extended Factor() const;

    TKKKredit& m_credit;
    TKKKreditValues m_values;
    QTabWidget* m_pages = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_bank = nullptr;
    model::TRealEdit* m_height = nullptr;
    model::TCurrencyBox* m_currency = nullptr;
    model::TRealEdit* m_zins = nullptr;
    QComboBox* m_periArt = nullptr;
    model::TRealEdit* m_begin = nullptr;
    TUmlageControl* m_umlage = nullptr;
};

} // namespace finance
