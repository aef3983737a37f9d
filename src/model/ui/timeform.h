#pragma once
// TTimeForm: the dialog "Zeitvorgaben", in which the user edits the planning
// horizon: period kind, first month, number of periods and last month.
//
// The dialog writes into the horizon it is bound to as the user leaves each
// field, and shows all three values again after each change, so the user sees
// at once what a new kind or end month makes of the others. Undoing a
// cancelled dialog is the caller's part: TTime::Edit starts an edit before the
// dialog runs and restores the old values when it is not confirmed.
//
// On a project that may not be changed the dialog shows the values read-only,
// its caption carries the read-only marks and OK stays disabled.

#include "platform/ui/userwin.h"

class QComboBox;
class QPushButton;

namespace platform {
class UiServices;
} // namespace platform

namespace model {

class TIntEdit;
class TTime;
class TTimeEdit;

class TTimeForm : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // Bound to the horizon (see SetData) until SetData binds another one.
    explicit TTimeForm(TTime& horizon, QWidget* parent = nullptr);
    ~TTimeForm() override;

    // Binds the horizon (which must outlive the dialog), shows its values and
    // takes over the project's edit permission.
    void SetData(TTime& horizon);
    // Shows the bound horizon's first month, count and last month.
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PeriodChosen(int kind);
    void BeginLeft();
    void CountLeft();
    void EndLeft();
    void OkClick();
    bool CanWrite() const;

    TTime* m_time = nullptr;
    bool m_refreshing = false;
    bool m_centred = false;

    QComboBox* m_periodBox = nullptr;
    TTimeEdit* m_beginEdit = nullptr;
    TIntEdit* m_countEdit = nullptr;
    TTimeEdit* m_endEdit = nullptr;
    QPushButton* m_okButton = nullptr;
};

// Registers the dialog as the editor of the planning horizon ("TTime"), the
// dialog that TTime::Edit runs; it answers whether OK closed it.
void RegisterTimeForm(platform::UiServices& ui);

} // namespace model
