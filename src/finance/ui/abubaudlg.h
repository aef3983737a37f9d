#pragma once
// The window "Anlagen im Bau" (TfrmAbuBau) with the assets under
// construction and the transactions of the selected one, and the dialog
// "Vorgang für Anlagen im Bau" (TfrmAbuBauVorgang) that edits one
// transaction. Every action of the window writes through to the tables at
// once (finance/abubau.h); the dialog edits the value of its transaction and
// applies it on OK, and a value that breaks a rule keeps it open at the
// field. On a protected project every editing button is disabled and the
// double clicks do nothing.
//
// Only the user-interface thread uses it.

#include "finance/abubau.h"
#include "platform/ui/userwin.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;

namespace finance {

class TAbus;

class TfrmAbuBauVorgang : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // Shows the entry's value; OK applies the edited one to the entry.
    TfrmAbuBauVorgang(TAbus& abus, TAucEntry& entry, QWidget* parent = nullptr);

    // The value as the controls hold it.
    TAucTransactionValue EditedValue() const;

private:
    void ShowValue(const TAucTransactionValue& value);
    void KindChanged();
    void PickAsset();
    void OkClick();

    TAbus& m_abus;
    TAucEntry& m_entry;
    // The receiving asset chosen last (-1 none).
    std::int32_t m_destId = -1;
    QLineEdit* m_edtDatum = nullptr;
    QLineEdit* m_edtBetrag = nullptr;
    QComboBox* m_cboVorgang = nullptr;
    QPushButton* m_btnPick = nullptr;
    QLabel* m_lblKST = nullptr;
    QLabel* m_lblInvest = nullptr;
    QPlainTextEdit* m_memo = nullptr;
};

class TfrmAbuBau : public platform::ui::TUserWin {
    Q_OBJECT

public:
    TfrmAbuBau(TAbus& abus, QWidget* parent = nullptr);
    ~TfrmAbuBau() override;

    void SetReadOnly();
    // Recomputes the balances and lists the items again.
    void Refresh();
    std::int32_t CurrentItem() const;

protected:
    bool event(QEvent* event) override;

private:
    void ItemSelected();
    void ShowTransactions();
    void NewItem();
    void ChangeItem();
    void DeleteItem();
    void Variants();
    void NewTransaction();
    void ChangeTransaction();
    void DeleteTransaction();
    void UpdateButtons();

    TAbus& m_abus;
    TAucTables m_tables;
    bool m_readOnly = false;
    std::vector<TAucTransaction> m_rows;
    QTreeWidget* m_list = nullptr;
    QTableWidget* m_grid = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_btnNew = nullptr;
    QPushButton* m_btnChange = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnVari = nullptr;
    QPushButton* m_btnNewVorgang = nullptr;
    QPushButton* m_btnChangeVorgang = nullptr;
    QPushButton* m_btnDelVorgang = nullptr;
};

} // namespace finance
