// The password dialogs: three tries against a stored hash or an old plain
// value, and setting a password only after the old one was typed.

#include "shell/ui/passworddlg.h"

#include "model/passwordhash.h"
#include "platform/scriptedui.h"
#include "shell/project.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace shell;

namespace {

// The assistant switch is a static of TUserWin and so outlasts a single test. The constructor
// turns it off before a test body creates a dialog, and the destructor sets it to true, whatever
// it was before.
class PasswordDlgTest : public ::testing::Test {
protected:
    PasswordDlgTest() { platform::ui::TUserWin::SetAssistantEnabled(false); }
    ~PasswordDlgTest() override { platform::ui::TUserWin::SetAssistantEnabled(true); }
};

// The search goes by object name through all descendants, so an edit inside a panel or group is
// found too. It gives null when no line edit has the name.
QLineEdit* Edit(QWidget& dialog, const char* name)
{
    return dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Each row types its entries one after another and looks at the dialog only after the last one.
// Wrong entries one and two must leave it open, and the third must close it as rejected.
TEST_F(PasswordDlgTest, CheckAllowsThreeTries)
{
    const QString hash = model::HashPassword(QStringLiteral("Geheim"));
    struct Case {
        const char* name;
        QString expected;
        QStringList typed;
        // A dialog that was never finished also reports Rejected, so this value has to be read
        // together with stillOpen: Rejected and open means another try, Rejected and closed means
        // the tries are used up.
        QDialog::DialogCode result; // after the last entry
        bool stillOpen;
    } cases[] = {
        {"empty expected, empty input", QString(), {QString()}, QDialog::Accepted, false},
        {"hash, right at once", hash, {QStringLiteral("Geheim")}, QDialog::Accepted, false},
        {"hash, case counts", hash, {QStringLiteral("geheim")}, QDialog::Rejected, true},
        {"two wrong, then right", hash, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Geheim")},
         QDialog::Accepted, false},
        {"three wrong", hash, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QDialog::Rejected,
         false},
        {"old plain value compared as typed", QStringLiteral("alt"), {QStringLiteral("alt")}, QDialog::Accepted,
         false},
        {"hash typed for a hash is no password", hash, {hash}, QDialog::Rejected, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each row, so that wrong tries of one row do not count towards the three
        // of the next.
        TCheckPWDlg dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kennwortabfrage"));
        dialog.SetExpected(c.expected);
        dialog.show();
        QLineEdit* edit = Edit(dialog, "PWEdit");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        for (const QString& text : c.typed) {
            edit->setText(text);
            dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        }
        EXPECT_EQ(dialog.isVisible(), c.stillOpen);
        EXPECT_EQ(dialog.result(), c.result);
        if (c.stillOpen) {
            // Another try: the text is selected in the edit.
            EXPECT_EQ(dialog.focusWidget(), edit);
            // The selection is expected to reach no further than 20 characters, which matters for
            // the row that types a hash. A short entry such as "geheim" is compared whole.
            EXPECT_EQ(edit->selectedText(), c.typed.last().left(20));
        }
        if (c.result == QDialog::Accepted) {
            EXPECT_EQ(dialog.Check().typed, c.typed.last());
        }
    }
}

TEST_F(PasswordDlgTest, ProjectPromptRunsTheRegisteredDialog)
{
    platform::ScriptedUiGuard guard;
    RegisterPasswordDialogs(guard.ui());
    const QString hash = model::HashPassword(QStringLiteral("pw"));
    int shown = 0;
    // The answer has to be queued before AskPassword is called, because that call blocks in the
    // modal dialog and the timer fires in the dialog's own event loop. The text is captured by
    // value, as the parameter is gone by then; the locals captured by reference are still alive.
    const auto answer = [&](const QString& text) {
        QTimer::singleShot(0, [&, text] {
            auto* dialog = qobject_cast<TCheckPWDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ++shown;
            Edit(*dialog, "PWEdit")->setText(text);
            dialog->OKClick();
            // A wrong password leaves the dialog open for another try. Without this reject
            // AskPassword would not return, and its nullopt for "falsch" comes from here.
            if (dialog->isVisible())
                dialog->reject();
        });
    };
    answer(QStringLiteral("pw"));
    EXPECT_EQ(AskPassword(hash), std::optional<QString>(QStringLiteral("pw")));
    answer(QStringLiteral("falsch"));
    EXPECT_EQ(AskPassword(hash), std::nullopt);
    // Counts the dialogs the timers really found, one for each call.
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(guard.ui().prompts.isEmpty()) << "the plain prompt was not used";
}

TEST_F(PasswordDlgTest, NewPasswordNeedsTheOldOneAndAConfirmation)
{
    const QString old = model::HashPassword(QStringLiteral("alt"));
    TGetPWDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kennwort eingeben"));
    dialog.show();
    QLineEdit* oldEdit = Edit(dialog, "OldEdit");
    QLineEdit* newEdit = Edit(dialog, "NewEdit");
    QLineEdit* checkEdit = Edit(dialog, "CheckEdit");
    // True only if both edits and both labels are enabled. A false result therefore says that at
    // least one of the four is disabled, not that all are.
    const auto newOpen = [&] {
        return newEdit->isEnabled() && checkEdit->isEnabled()
               && dialog.findChild<QLabel*>(QStringLiteral("lblNew"))->isEnabled()
               && dialog.findChild<QLabel*>(QStringLiteral("lblCheck"))->isEnabled();
    };

    // No password yet: only the new fields.
    EXPECT_FALSE(oldEdit->isEnabled());
    EXPECT_TRUE(newOpen());

    dialog.SetOldPassword(old);
    // Until a new password is accepted, Result() hands back the stored value unchanged, so a
    // caller may write it back after Cancel.
    EXPECT_EQ(dialog.Result(), old);
    EXPECT_TRUE(oldEdit->isEnabled());
    EXPECT_FALSE(newOpen());
    // Differs from "alt" in the case of one letter only, which must not open the new fields.
    oldEdit->setText(QStringLiteral("Alt"));
    EXPECT_FALSE(newOpen());
    oldEdit->setText(QStringLiteral("alt"));
    EXPECT_TRUE(newOpen());
    oldEdit->setText(QStringLiteral("al"));
    EXPECT_FALSE(newOpen()) << "closes again when it no longer matches";
    oldEdit->setText(QStringLiteral("alt"));

    // A differing confirmation keeps the dialog open, focus in it.
    newEdit->setText(QStringLiteral("neu"));
    checkEdit->setText(QStringLiteral("nue"));
    dialog.OKClick();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), checkEdit);
    checkEdit->setText(QStringLiteral("neu"));
    dialog.OKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The result is a hash of "neu", not the typed text; each hash is checked through
    // PasswordMatches, not by comparing strings.
    EXPECT_TRUE(model::IsPasswordHash(dialog.Result()));
    EXPECT_TRUE(model::PasswordMatches(QStringLiteral("neu"), dialog.Result()));

    // An empty new password removes it; OK with the new fields closed is
    // Cancel.
    TGetPWDlg remove;
    // Here the stored value is a plain one, not a hash. Both new fields stay empty, so they agree
    // with each other and OK yields an empty result.
    remove.SetOldPassword(QStringLiteral("plain"));
    Edit(remove, "OldEdit")->setText(QStringLiteral("plain"));
    remove.OKClick();
    EXPECT_EQ(remove.result(), QDialog::Accepted);
    EXPECT_TRUE(remove.Result().isEmpty());
    TGetPWDlg closed;
    closed.SetOldPassword(old);
    closed.show();
    closed.OKClick();
    // The old password was never typed, so the new fields are closed. Their being empty must not
    // be taken as a wish to remove the password, which is why the stored value is checked as well.
    EXPECT_EQ(closed.result(), QDialog::Rejected);
    EXPECT_EQ(closed.Result(), old);
}

} // namespace
