#pragma once
// TBilOptForm, "Werte für Anfangsbilanz" (or the caller's title): the named
// period series of a TBilValues, one at a time chosen in "&Wertart : ", with
// its start value, ten period rows and their total "Gesamt :". Each value
// field's popup menu offers "Wert übernehmen bis...": the field's value goes
// into its period, and the next click on a value field copies it into every
// period up to the clicked one.
//
// The entries are edited in place; OK is disabled while the project may not
// be changed, so a caller only ever takes over what a user may write.
//
// RegisterBilValuesDlg installs it as the editor "TBilValues".

#include "platform/ui/userwin.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace model {
class TRealEdit;
class TTime;
} // namespace model

namespace platform {
class UiServices;
}

namespace balance {

class TBilValues;
class TPeriodRows;

class TBilOptForm : public platform::ui::TUserWin {
    Q_OBJECT

public:
    TBilOptForm(TBilValues& values, const model::TTime& horizon, bool writeAllowed, QWidget* parent = nullptr);

    int Entry() const { return m_entry; }
    int FillFrom() const { return m_fillFrom; }
    // What the popup item does on the value field of the period.
    void StartFill(int period);
    // What a click on the value field of the period does.
    void ValueClicked(int period);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseEntry(int entry);
    void ShowRows();
    void ShowTotal();
    void OkClick();

    TBilValues& m_values;
    int m_entry = -1;
    int m_fillFrom = -1;
    int m_menuPeriod = -1;
    QComboBox* m_artBox = nullptr;
    model::TRealEdit* m_startEdit = nullptr;
    QGroupBox* m_group = nullptr;
    TPeriodRows* m_rows = nullptr;
    QLabel* m_total = nullptr;
    QMenu* m_menu = nullptr;
    QPushButton* m_ok = nullptr;
};

void RegisterBilValuesDlg(platform::UiServices& ui);

} // namespace balance
