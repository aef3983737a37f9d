#pragma once
// The dialogs of a currency change, made once at start-up and shown without
// being modal over the settings dialog (they take the input while shown):
//   TCalcNewCurrencyDlg "Währungsumstellung": the warning before a project
//     currency change; its OK makes the chosen currency current and opens
//     the parameter list, whose OK runs the full conversion;
//   TCurrencyChangeListDlg "Parameterumrechnung": the money parameters with
//     check boxes and their old and new units;
//   TCurrencyChangeDlg "Werte wandeln": the source currency of a conversion
//     of the parameters alone;
//   TCalcCurrencyDlg "Währungsumrechnung": the progress of a conversion.
// The conversion itself is shell/currencychange.h.

#include "shell/currencychange.h"

#include "platform/ui/userwin.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;

namespace shell {

class TPropertyDlg;
class TCurrencyChangeListDlg;

class TCalcCurrencyDlg : public QDialog, public ICurrencyProgress {
    Q_OBJECT
public:
    explicit TCalcCurrencyDlg(QWidget* parent = nullptr);
    void Start(int maximum) override;
    void Phase(const QString& text) override;
    void Label(const QString& text) override;
    void Finish() override;
    QProgressBar* Bar() const { return m_bar; }

private:
    QLabel* m_phase = nullptr;
    QProgressBar* m_bar = nullptr;
};

class TCalcNewCurrencyDlg : public platform::ui::TUserWin {
    Q_OBJECT
public:
    TCalcNewCurrencyDlg(TCurrencyChangeListDlg& list, QWidget* parent = nullptr);
    // Shown for the settings dialog's choice.
    void ShowFor(TPropertyDlg& settings);
    QTextEdit* Warning() const { return m_text; }

protected:
    void reject() override;

private:
    void OkClick();
    TCurrencyChangeListDlg& m_list;
    QPointer<TPropertyDlg> m_settings;
    QString m_oldName, m_newName;
    QTextEdit* m_text = nullptr;
};

// One row of the list.
struct TParamBoxListEntry {
    TParameterListenItem* item = nullptr;
    QCheckBox* check = nullptr;
    QLabel* name = nullptr;
    QLabel* oldUnit = nullptr;
    QLabel* newUnit = nullptr;
    QLineEdit* editor = nullptr;
};

class TCurrencyChangeListDlg : public platform::ui::TUserWin {
    Q_OBJECT
public:
    explicit TCurrencyChangeListDlg(TCalcCurrencyDlg& progress, QWidget* parent = nullptr);
    ~TCurrencyChangeListDlg() override;

    // Shows the parameters for the change; full: OK runs the full conversion
    // and cancelling restores the old currency; otherwise OK converts the
    // parameters alone and cancelling just closes.
    void ShowFor(std::unique_ptr<TCurrencyChange> change, bool full, TPropertyDlg* settings);
    TCurrencyChange* Change() const { return m_change.get(); }
    const std::vector<TParamBoxListEntry>& Rows() const { return m_rows; }
    // The check box clicked (the row's flag flips as the user sees it).
    void CheckClicked(int row);
    void OpenEditor(int row);
    void CommitEditor(int row);
    void CancelEditor(int row);

signals:
    // After a conversion: the project's currency for status panel 10.
    void currencyStatus(const QString& text);

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void OkClick();
    void BuildRows();
    void ClearRows();
    void SetRow(int row, bool ticked, const QString& newUnit);

    TCalcCurrencyDlg& m_progress;
    std::unique_ptr<TCurrencyChange> m_change;
    bool m_full = true;
    QPointer<TPropertyDlg> m_settings;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_box = nullptr;
    std::vector<TParamBoxListEntry> m_rows;
    bool m_committing = false;
};

class TCurrencyChangeDlg : public platform::ui::TUserWin {
    Q_OBJECT
public:
    TCurrencyChangeDlg(TCurrencyChangeListDlg& list, QWidget* parent = nullptr);
    void ShowFor(TPropertyDlg& settings);

private:
    void OkClick();
    TCurrencyChangeListDlg& m_list;
    QPointer<TPropertyDlg> m_settings;
    QComboBox* m_currencies = nullptr;
    QLabel* m_target = nullptr;
};

// The four dialogs of the program.
struct TCurrencyDialogs {
    TCalcCurrencyDlg* progress = nullptr;
    TCurrencyChangeListDlg* list = nullptr;
    TCalcNewCurrencyDlg* change = nullptr;
    TCurrencyChangeDlg* reconvert = nullptr;
};
// Makes the four dialogs once (owned by parent); later calls answer them.
TCurrencyDialogs& CurrencyDialogs(QWidget* parent = nullptr);
// Frees the four dialogs (a parent frees them itself; call it before the
// parent goes only when it should be earlier).
void FreeCurrencyDialogs();
// Connects a settings dialog's currencyChosen and convertValuesRequested to
// the dialogs (made on first use).
void ConnectCurrencyDialogs(TPropertyDlg& settings);

} // namespace shell
