#pragma once
// TTimeForm: the dialog "Zeitvorgaben", in which the user edits the planning
// horizon: period kind, first month, number of periods and last month.
//
// The dialog edits the horizon's value, read when it is bound: as the user
// leaves each field it works out the others and shows all three values again,
// so the user sees at once what a new kind or end month makes of them. A
// value that breaks the horizon's rules (TTime::Check: 2 to 100 periods, an
// end not after 12/2730) is refused as the field is left: the rule's message,
// the fields show the value before, and the focus stays in the field. OK
// applies the value as one change (TTime::Apply, which also moves every
// per-period value of the project); Cancel leaves the horizon untouched.
//
// On a project that may not be changed the dialog shows the values read-only,
// its caption carries the read-only marks and OK stays disabled.

#include "model/horizon.h"
#include "platform/ui/userwin.h"
#include "shell/watchit.h"

class QComboBox;
class QPushButton;

namespace platform {
class UiServices;
} // namespace platform

namespace model {

class TIntEdit;
class TTimeEdit;

class TTimeForm : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // Bound to the horizon (see SetData) until SetData binds another one.
    explicit TTimeForm(TTime& horizon, QWidget* parent = nullptr);
    ~TTimeForm() override;

    // Binds the horizon (which must outlive the dialog), reads and shows its
    // value and takes over the project's edit permission.
    void SetData(TTime& horizon);
    // Shows the edited value's first month, count and last month.
    void Refresh();
    // The value as edited so far.
    TTime::TValue EditedValue() const { return m_edited.Values(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PeriodChosen(int kind);
    void BeginLeft();
    void CountLeft();
    void EndLeft();
    // Takes the value a field made of the edited one, unless it breaks a
    // rule of the horizon: then the message, the earlier value shown again
    // and the focus back in the field.
    bool Take(const TTime::TValue& value, QWidget* field);
    void OkClick();
    void ShowField(TTime::TField field);
    bool CanWrite() const;

    TTime* m_time = nullptr;
    // The edited value, held in a horizon of the dialog's own so that the
    // fields work it out and the month fields step through its periods; it
    // belongs to no project and marks nothing.
    shell::TWatchIt m_ownWatcher;
    TTime m_edited{m_ownWatcher};
    bool m_refreshing = false;
    // A field's value was refused since OK was pressed.
    bool m_refused = false;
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
