#pragma once
// TfrmVDB "Liste": the items of one kind of the transaction database in a
// list (name, amount, start month, variants) with "&Neu...", "Löschen",
// "&Ändern..." and "Varianten...". The dialog works on the database's loaded
// list; ShowListDialog loads it, shows the dialog and writes the whole list
// back only when the dialog changed it, however it was closed. An item that
// breaks one of its rules (read so from a file) shows in red, the rule as
// its tip. Deleting asks first. On a
// write-protected project the buttons that change the list are disabled; a
// double click still shows an item in its dialog, whose OK is disabled.
//
// A red warning slides in from the right and then blinks (2500 ms shown,
// 500 ms hidden) until it is clicked: items kept here must not also be
// entered in the opening balance.
//
// RegisterFinanceDialogs installs the editors of the four kinds of item and
// of the subsidy and contribution defaults, so that their Edit opens them.

#include "platform/ui/userwin.h"

#include <QString>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {
class UiServices;
}

namespace finance {

class TVorgabenDB;
class TVorgabenObject;

class TfrmVDB : public platform::ui::TUserWin {
    Q_OBJECT
public:
    // The database's current kind; its items are loaded and listed.
    explicit TfrmVDB(TVorgabenDB& db, QWidget* parent = nullptr);
    ~TfrmVDB() override;

    // The warning animation's state: 0 before the start, 1 sliding, 2
    // blinking; the timer stops when the label is clicked in state 2.
    int WarningState() const { return m_warningState; }
    QTimer* WarningTimer() const { return m_timer; }
    // Whether an item was added, deleted, changed by its dialog or given
    // other variants: only then is the table written back.
    bool ListChanged() const { return m_changed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillRow(QTreeWidgetItem* row, TVorgabenObject& item);
    // The warning's text beside its picture, as wide as the strip leaves it
    // and as high as its lines need; the strip grows to hold it.
    void PlaceWarning();
    void UpdateButtons();
    int SelectedIndex() const;
    void NewClick();
    void DeleteClick();
    void EditClick();
    void VariantsClick();
    void TimerTick();

    TVorgabenDB& m_db;
    bool m_writeAllowed = true;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_variants = nullptr;
    QWidget* m_warningArea = nullptr;
    QLabel* m_image = nullptr;
    QLabel* m_warning = nullptr;
    QTimer* m_timer = nullptr;
    int m_warningState = 0;
    bool m_changed = false;
};

// TVorgabenDB.ShowListDialog: the list dialog of a kind; the list is written
// back (on a write-protected project it is only freed). True when closed
// with "Schließen".
bool ShowListDialog(TVorgabenDB& db, int kind, QWidget* parent = nullptr);

void RegisterFinanceDialogs(platform::UiServices& ui);

} // namespace finance
