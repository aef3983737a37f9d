#pragma once
// The dialog "Optionen für Drill-Down" (TfrmDrillDown): whether the next
// calculations record where their amounts come from, and whether they also
// record them per cost unit. OK applies both as one value (TDrillDown::Apply),
// which marks the change once; a protected project shows read-only with OK
// disabled.

#include "calc/drilldown.h"
#include "platform/ui/userwin.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;

namespace platform {
class UiServices;
}

namespace calc {

class TfrmDrillDown : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TfrmDrillDown(TDrillDown& options, QWidget* parent = nullptr);
    ~TfrmDrillDown() override;

    // Modal; true on OK.
    bool Execute();

private:
    void OkClick();

    TDrillDown& m_options;
    TDrillDown::TValue m_value; // as read when the dialog opened
    QCheckBox* m_collect = nullptr;
    QButtonGroup* m_mode = nullptr;
    QPushButton* m_okButton = nullptr;
};

// Registers the dialog as the editor of TDrillDown.
void RegisterDrillDownOptionsDlg(platform::UiServices& ui);

} // namespace calc
