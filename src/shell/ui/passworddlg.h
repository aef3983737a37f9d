#pragma once
// The two password dialogs.
//
// TCheckPWDlg "Kennwortabfrage" asks for a password and compares it with an
// expected stored value (shell::TPasswordCheck, project.h): a hash through
// the hash of the text, any other value (the older file form, an access
// code, an empty value) by exact comparison. Three wrong entries close it
// with Cancel; before that the text is selected for another try.
//
// TGetPWDlg "Kennwort eingeben" sets or changes a password: with a stored
// value only the old password can be typed, and the new fields open while it
// matches; OK answers the hash of the new password (empty: none).
//
// RegisterPasswordDialogs installs TCheckPWDlg as the editor "TCheckPWDlg"
// (receives a shell::TPasswordCheck&), which the project's password prompt
// uses; start-up calls it once. The password command of the menu calls
// ChangeProjectPassword.

#include "shell/project.h"
#include "platform/ui/userwin.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class UiServices;
}

namespace shell {

class TCheckPWDlg : public platform::ui::TUserWin {
    Q_OBJECT
public:
    explicit TCheckPWDlg(QWidget* parent = nullptr);
    ~TCheckPWDlg() override;

    // The stored value the text must match; the tries start again.
    void SetExpected(const QString& expected);
    const TPasswordCheck& Check() const { return m_check; }

    // OK: closes with OK on a match; otherwise counts the failure and closes
    // with Cancel after the third, else selects the text for another try.
    void OKClick();

private:
    TPasswordCheck m_check;
    QLineEdit* m_edit = nullptr;
};

class TGetPWDlg : public platform::ui::TUserWin {
    Q_OBJECT
public:
    explicit TGetPWDlg(QWidget* parent = nullptr);
    ~TGetPWDlg() override;

    // The old stored value and the result := value; with a value only the
    // old password field is open, without one only the new fields.
    void SetOldPassword(const QString& value);
    // The stored value to keep after OK: the hash of the new password, or
    // empty for none.
    const QString& Result() const { return m_result; }

    // OK: Cancel while the new fields are closed; stays open with the focus
    // in the confirmation while it differs; else takes the new password.
    void OKClick();

private:
    // The new fields open exactly while the old password matches.
    void OldEditChanged();
    void EnableNew(bool on);

    QString m_old;
    QString m_result;
    QLabel* m_oldLabel = nullptr;
    QLabel* m_newLabel = nullptr;
    QLabel* m_checkLabel = nullptr;
    QLineEdit* m_oldEdit = nullptr;
    QLineEdit* m_newEdit = nullptr;
    QLineEdit* m_checkEdit = nullptr;
};

void RegisterPasswordDialogs(platform::UiServices& ui);

// The password command: TGetPWDlg with the project's stored value; a result
// that differs becomes the project's password and marks the project changed.
// True when the password changed.
bool ChangeProjectPassword(TProjectFiles& files, QWidget* parent = nullptr);

} // namespace shell
