/*
 * Exercises the behaviour that dialogs inherit from TUserWin: the marked caption of a read-only
 * project, the help topic looked up in "Hlp.DB", the help window, and buttons that go dead while
 * their window is inactive. TSampleDlg stands for the program's dialogs, and the fixture points
 * the process-wide data and help folders at temporary ones for the length of a test. HelpRows and
 * SetTopic open the help table themselves, so a test builds a dialog to create its row, changes
 * that row, then builds another dialog that reads it. The last test shows real message boxes, so
 * whatever is to close a box must be queued before the blocking call that opens it.
 */
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/scriptedui.h"
#include "shell/assistanttexts.h"
#include "platform/ui/assistant.h"
#include "platform/ui/helpwindow.h"
#include "platform/ui/qtui.h"
#include "platform/ui/userwin.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

using namespace platform::ui;

namespace {

// A dialog as the program's dialogs are built: controls first, then
// FinishSetup. The help button sits in a button box, as in most dialogs.
class TSampleDlg : public TUserWin {
public:
    // The key identifies the dialog's context and its row in the help table. It is compared in
    // lower case: "TSampleDlg" comes back as "tsampledlg". Passing another key gives this same
    // class a second row.
    explicit TSampleDlg(QWidget* parent = nullptr, const QString& key = QStringLiteral("TSampleDlg"))
        : TUserWin(parent, key)
    {
        // Set before FinishSetup, so the caption tests can expect this text, plain or marked, as
        // soon as the constructor returns.
        setWindowTitle(QStringLiteral("Zeitvorgaben"));
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
        auto* box = new QDialogButtonBox(this);
        ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("btnOK"));
        del = box->addButton(QStringLiteral("&Löschen"), QDialogButtonBox::ActionRole);
        del->setObjectName(QStringLiteral("btnDelete"));
        help = box->addButton(QStringLiteral("&Hilfe"), QDialogButtonBox::HelpRole);
        help->setObjectName(QStringLiteral("btnHelp"));
        layout->addWidget(box);
        FinishSetup();
    }
    // Public so that tests can click and inspect the controls directly. Qt's parent chain owns
    // them, so they die with the dialog and are not to be deleted.
    QLineEdit* edit;
    QPushButton* ok;
    QPushButton* del;
    QPushButton* help;
};

// Gives each row as "key=topic" in table order. A row whose topic has not been filled in shows as
// "tsampledlg=", which tells it apart from a row that is not there.
QStringList HelpRows(const QString& folder)
{
    platform::db::Database db;
    db.SetPath(folder);
    platform::db::Table table(db, QStringLiteral("Hlp.DB"));
    table.Open();
    QStringList rows;
    for (table.First(); !table.Eof(); table.Next())
        rows << table.FieldByName(QStringLiteral("dlg_name")).AsString() + QLatin1Char('=')
                + table.FieldByName(QStringLiteral("topic_id")).AsString();
    return rows;
}

// Fills in the topic of a row that exists already, so a dialog with that key must have been built
// before. The key is given as stored, in lower case.
void SetTopic(const QString& folder, const QString& key, const QString& topic)
{
    platform::db::Database db;
    db.SetPath(folder);
    platform::db::Table table(db, QStringLiteral("Hlp.DB"));
    // The filter leaves only this dialog's row, so Edit works on it without a search.
    table.SetFilter({{QStringLiteral("dlg_name"), key}});
    table.Open();
    table.Edit();
    table.FieldByName(QStringLiteral("topic_id")).SetString(topic);
    table.Post();
}

// The folders and the assistant switch are static settings that outlive a test. SetUp and TearDown
// therefore change them in pairs, and a setting added to one needs its counterpart in the other.
class UserWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell::SetUserDataFolder(m_data.Path());
        SetHelpFolder(m_help.Path());
        TUserWin::SetAssistantEnabled(false);
    }
    void TearDown() override
    {
        // A help window without a living dialog would reach into the next test. Deleting null does
        // nothing, so tests that opened no help pass here too.
        delete CurrentHelpWindow();
        shell::SetUserDataFolder({});
        SetHelpFolder({});
        TUserWin::SetAssistantEnabled(true);
        // Dialogs local to the test body are destroyed before TearDown runs, so a context that is
        // still registered here belongs to a dialog that did not sign off.
        ASSERT_TRUE(AssistantTexts().Contexts().empty()) << "a dialog left its context behind";
    }

    // As members, both folders are there before SetUp and last until after TearDown, when the
    // settings no longer name them.
    testsupport::TempFolder m_data;
    testsupport::TempFolder m_help;
    platform::ScriptedUiGuard m_ui;
};

TEST_F(UserWinTest, ReadOnlyProjectMarksTheCaptionOfEachDialog)
{
    testsupport::TempFolder work;
    structure::TPlanModel project(work.Path());
    // The dialogs below are not handed the project. They depend on it being the current one, so
    // the test stops here if it is not.
    ASSERT_TRUE(project.IsCurrent());
    // Must come before the dialogs are built, because they are expected to carry the marks
    // straight from construction.
    project.Watcher().SetWriteAllowed(false);
    TSampleDlg first;
    TSampleDlg second;
    // Each dialog decides for itself: the second is marked although the
    // first already applied the same state.
    EXPECT_EQ(first.windowTitle(), QStringLiteral("!  -  Zeitvorgaben  -  !"));
    EXPECT_EQ(second.windowTitle(), QStringLiteral("!  -  Zeitvorgaben  -  !"));
    // The marks belong to the window title only; the caption text stays the bare one, so setting
    // it again cannot pile up marks.
    EXPECT_EQ(first.GetCaptionText(), QStringLiteral("Zeitvorgaben"));

    // The new text is passed without marks and gets them because the dialog is still read-only.
    first.SetCaption(QStringLiteral("Zeile 3"));
    EXPECT_EQ(first.windowTitle(), QStringLiteral("!  -  Zeile 3  -  !"));
    EXPECT_EQ(first.GetCaptionText(), QStringLiteral("Zeile 3"));

    // Changes this one dialog and not the project: the second keeps its marks. Going back to false
    // marks the current caption "Zeile 3", not the one from construction.
    first.SetEditable(true);
    EXPECT_EQ(first.windowTitle(), QStringLiteral("Zeile 3"));
    EXPECT_EQ(second.windowTitle(), QStringLiteral("!  -  Zeitvorgaben  -  !"));
    first.SetEditable(false);
    EXPECT_EQ(first.windowTitle(), QStringLiteral("!  -  Zeile 3  -  !"));

    // The change is checked on a dialog built afterwards, which starts with a plain title.
    project.Watcher().SetWriteAllowed(true);
    TSampleDlg third;
    EXPECT_EQ(third.windowTitle(), QStringLiteral("Zeitvorgaben"));
    EXPECT_TRUE(third.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

TEST_F(UserWinTest, HelpTableCollectsEachDialogOnceAndGivesItsTopic)
{
    // Nothing but a dialog creates the table here, so the file must not exist before the first one
    // is built.
    EXPECT_FALSE(QFile::exists(m_data.File(QStringLiteral("Hlp.DB"))));
    {
        TSampleDlg dialog;
        EXPECT_EQ(dialog.ContextKey(), QStringLiteral("tsampledlg"));
        EXPECT_TRUE(dialog.HelpTopic().isEmpty());
    }
    // The row is written with an empty topic, to be filled in later, as SetTopic does below.
    EXPECT_EQ(HelpRows(m_data.Path()), QStringList{QStringLiteral("tsampledlg=")});
    { TSampleDlg again; }
    { TSampleDlg other(nullptr, QStringLiteral("TfrmDrillDown")); }
    // Building TSampleDlg a second time added no row, while the new key added one behind it.
    EXPECT_EQ(HelpRows(m_data.Path()),
              (QStringList{QStringLiteral("tsampledlg="), QStringLiteral("tfrmdrilldown=")}));

    SetTopic(m_data.Path(), QStringLiteral("tsampledlg"), QStringLiteral("zeit"));
    // Built after the edit, so it finds the topic that the first dialog did not have.
    TSampleDlg dialog;
    EXPECT_EQ(dialog.HelpTopic(), QStringLiteral("zeit"));
}

TEST_F(UserWinTest, HelpTableFoundInAnyCaseAndDamagedOneGivesNoTopic)
{
    { TSampleDlg dialog; }
    // Where file names are case-sensitive, "Hlp.DB" no longer matches exactly. SetTopic still asks
    // for that spelling, so the next line needs the lookup in any case just as the dialog does.
    ASSERT_TRUE(QFile::rename(m_data.File(QStringLiteral("Hlp.DB")), m_data.File(QStringLiteral("hlp.db"))));
    SetTopic(m_data.Path(), QStringLiteral("tsampledlg"), QStringLiteral("zeit"));
    { TSampleDlg dialog; EXPECT_EQ(dialog.HelpTopic(), QStringLiteral("zeit")); }

    // Overwrites the table with plain text. The dialog must still come up, with an empty topic and
    // a help button that works.
    testsupport::WriteAll(m_data.File(QStringLiteral("hlp.db")), QByteArray("kein Tabellenformat"));
    TSampleDlg dialog;
    EXPECT_TRUE(dialog.HelpTopic().isEmpty());
    QTest::mouseClick(dialog.help, Qt::LeftButton);
    ASSERT_NE(CurrentHelpWindow(), nullptr);
    EXPECT_TRUE(CurrentHelpWindow()->CurrentTopic().isEmpty()) << "no topic: the contents page";
}

TEST_F(UserWinTest, HelpButtonOpensTheTopicPage)
{
    // The file name starts with a capital while the topic is "zeit", so the first case passes only
    // if the page is found regardless of case.
    testsupport::WriteAll(m_help.File(QStringLiteral("Zeit.html")),
                          "<html><body><h1>Zeitvorgaben</h1><p>Perioden</p></body></html>");
    testsupport::WriteAll(m_help.File(QStringLiteral("index.html")), "<html><body>Inhalt</body></html>");
    { TSampleDlg first; }

    // "missing" is whether the window reports a page it could not find, and "shows" is a part of
    // the text it must display, not the whole of it.
    struct Case {
        const char* topic;
        bool missing;
        const char* shows;
    };
    const Case cases[] = {
        {"zeit", false, "Perioden"},                        // found in any case
        {"fehlt", true, "Zum Thema „fehlt“ gibt es keine Hilfeseite."},
        {"../zeit", true, "keine Hilfeseite"},              // no page outside the folder
        {"", false, "Inhalt"},                              // no topic: contents
    };
    for (const Case& c : cases) {
        // The row comes from the dialog built and closed before the loop. The case strings are
        // UTF-8 because of the German quotation marks, hence fromUtf8.
        SetTopic(m_data.Path(), QStringLiteral("tsampledlg"), QString::fromUtf8(c.topic));
        // A new dialog for each case, since the topic has just been changed. Its end also closes
        // the help window, so no case sees the window of the one before.
        TSampleDlg dialog;
        dialog.show();
        QTest::mouseClick(dialog.help, Qt::LeftButton);
        THelpWindow* window = CurrentHelpWindow();
        ASSERT_NE(window, nullptr) << c.topic;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Hilfe"));
        EXPECT_EQ(window->ShowsMissingPage(), c.missing) << c.topic;
        EXPECT_TRUE(window->Browser()->toPlainText().contains(QString::fromUtf8(c.shows)))
            << c.topic << ": " << window->Browser()->toPlainText().toStdString();
        // The window belongs to the dialog, which a modal dialog needs.
        EXPECT_EQ(window->parentWidget(), &dialog);
    }
    // The last dialog went out of scope with the loop body and took its child window along, and
    // the pointer to the current window was cleared.
    EXPECT_EQ(CurrentHelpWindow(), nullptr) << "went with its dialog";
}

TEST_F(UserWinTest, MissingContentsPageSaysSo)
{
    // The help folder is empty and the dialog has no topic, so help falls back to the contents
    // page, which is not there either. The text must name the file that was looked for.
    TSampleDlg dialog;
    dialog.ShowHelp();
    ASSERT_NE(CurrentHelpWindow(), nullptr);
    EXPECT_TRUE(CurrentHelpWindow()->ShowsMissingPage());
    EXPECT_TRUE(CurrentHelpWindow()->Browser()->toPlainText().contains(QStringLiteral("index.html")));
}

TEST_F(UserWinTest, ButtonsDisabledWhileInactiveGetTheirOwnStateBack)
{
    TSampleDlg dialog;
    // The one button that is off beforehand. It shows whether activation restores each button's
    // own state or simply enables them all.
    dialog.del->setEnabled(false);
    dialog.show();
    dialog.activateWindow();
    // Activation comes from the window system, so the test has to wait for it. It is an assertion
    // because everything after it relies on the dialog having been active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    // An ordinary window that is no TUserWin takes the activation away.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(dialog.ok->isEnabled()) << "no click into an inactive dialog";
    EXPECT_FALSE(dialog.help->isEnabled());

    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_TRUE(dialog.ok->isEnabled());
    EXPECT_TRUE(dialog.help->isEnabled());
    EXPECT_FALSE(dialog.del->isEnabled()) << "disabled before, disabled after";

    // A nested dialog's buttons are its own: the parent leaves them alone.
    TSampleDlg child(&dialog, QStringLiteral("TChildDlg"));
    child.show();
    // Sent by hand and delivered at once to the parent alone. The child gets no event of its own,
    // so its buttons could change only if the parent reached into them.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&dialog, &deactivate);
    EXPECT_FALSE(dialog.ok->isEnabled());
    EXPECT_TRUE(child.ok->isEnabled());
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&dialog, &activate);
    EXPECT_TRUE(dialog.ok->isEnabled());
    EXPECT_FALSE(dialog.del->isEnabled());
}

// What the program sets while the dialog is inactive (a row added once a
// nested dialog closed, the last row deleted after its question) is what
// the buttons show when the dialog is active again.
TEST_F(UserWinTest, ButtonStatesSetWhileInactiveHoldAfterActivation)
{
    TSampleDlg dialog;
    dialog.del->setEnabled(false);
    dialog.show();
    QEvent activate(QEvent::WindowActivate);
    QEvent deactivate(QEvent::WindowDeactivate);
    // Events sent directly make the order certain without waiting for the window system. The
    // activation comes first so that the deactivation starts from an active dialog.
    QApplication::sendEvent(&dialog, &activate);
    QApplication::sendEvent(&dialog, &deactivate);
    ASSERT_FALSE(dialog.ok->isEnabled());
    // Both buttons are turned around while the dialog is inactive: "del" from off to on, "help"
    // from on to off. Restoring the states remembered at deactivation would undo both; "ok", left
    // alone, must come back enabled.
    dialog.del->setEnabled(true);
    dialog.help->setEnabled(false);
    QApplication::sendEvent(&dialog, &activate);
    EXPECT_TRUE(dialog.ok->isEnabled());
    EXPECT_TRUE(dialog.del->isEnabled());
    EXPECT_FALSE(dialog.help->isEnabled());
}

// Acts on the next message box once it is up.
void OnNextBox(std::function<void(QMessageBox&)> act)
{
    // Polls, because the caller is about to block inside the box's own event loop, where this
    // timer keeps firing. It has no parent and deletes itself once it has found a box.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // The cast gives null for any other modal window, and the timer then simply tries again 5
        // ms later.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before acting, so the action runs once even if it lets further events through.
        // The deletion is deferred because this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        act(*box);
    });
    timer->start();
}

enum class Close { Enter, Escape, Click };

// One way to close one kind of box: "name" labels a failure, and "answer" is what ShowMessage has
// to return for it.
struct BoxCase {
    const char* name;
    platform::MsgKind kind;
    platform::MsgButtons buttons;
    Close way;
    platform::MsgButton answer;
};

// However a box over a modal dialog closes, the dialog's buttons come back
// with their own states and the dialog is active again: a dialog left with
// disabled buttons can only be escaped.
TEST_F(UserWinTest, MessageBoxClosedAnyWayGivesTheOwnerItsButtonsBack)
{
    using namespace platform;
    // Enter and a click give the default answer. Escape gives the most cautious one on offer: No
    // for Yes/No, Cancel once there is a Cancel, and OK when that is all there is.
    const BoxCase cases[] = {
        {"error, Enter", MsgKind::Error, MbOk, Close::Enter, MbOk},
        {"error, Escape", MsgKind::Error, MbOk, Close::Escape, MbOk},
        {"information, click", MsgKind::Information, MbOk, Close::Click, MbOk},
        {"warning, Enter", MsgKind::Warning, MbOk, Close::Enter, MbOk},
        {"question, Enter", MsgKind::Confirmation, MbYes | MbNo, Close::Enter, MbYes},
        {"question, Escape", MsgKind::Confirmation, MbYes | MbNo, Close::Escape, MbNo},
        {"question, click", MsgKind::Confirmation, MbYes | MbNo, Close::Click, MbYes},
        {"three answers, Enter", MsgKind::Confirmation, MbYes | MbNo | MbCancel, Close::Enter, MbYes},
        {"three answers, Escape", MsgKind::Confirmation, MbYes | MbNo | MbCancel, Close::Escape, MbCancel},
        {"three answers, click", MsgKind::Confirmation, MbYes | MbNo | MbCancel, Close::Click, MbYes},
    };
    // Called directly, so that a real QMessageBox appears for OnNextBox to find.
    TQtUi ui;
    TSampleDlg dialog;
    dialog.del->setEnabled(false);
    // Qt applies a change of modality only when a window is shown, so this has to precede show().
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    const auto closeBox = [](Close way) {
        // Captures the way by value, since the returned function runs later, from the timer.
        return [way](QMessageBox& box) {
            switch (way) {
            case Close::Enter: QTest::keyClick(&box, Qt::Key_Return); break;
            case Close::Escape: QTest::keyClick(&box, Qt::Key_Escape); break;
            // Clicks the default button, which is why each click case expects the same answer as
            // its Enter case.
            case Close::Click: QTest::mouseClick(box.defaultButton(), Qt::LeftButton); break;
            }
        };
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        // As after a booking: a nested dialog closes with Enter and the
        // question comes at once, before the window system caught up.
        TSampleDlg nested(&dialog, QStringLiteral("TNestedDlg"));
        // The constructor of TSampleDlg connects nothing to accept(), so without this the nested
        // dialog would not close on OK.
        QObject::connect(nested.ok, &QPushButton::clicked, &nested, &QDialog::accept);
        // Queued before exec(), which blocks; the timer fires inside its event loop and sends the
        // key once the dialog is on screen.
        QTimer::singleShot(0, &nested, [&nested] {
            (void)QTest::qWaitForWindowExposed(&nested);
            QTest::keyClick(&nested, Qt::Key_Return);
        });
        // Return sent to a dialog presses its default button, so OK must be that button.
        nested.ok->setDefault(true);
        ASSERT_EQ(nested.exec(), QDialog::Accepted);

        // Has to be set up first, because ShowMessage does not return until the box is closed.
        OnNextBox(closeBox(c.way));
        EXPECT_EQ(ui.ShowMessage(c.kind, QStringLiteral("ACHTUNG"), QStringLiteral("Weiter?"), c.buttons), c.answer);
        // The owner's activation arrives through the window system some time after the box has
        // gone, so the state is polled for up to two seconds instead of being read once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.ok->isEnabled() && dialog.help->isEnabled(); }, 2000))
            << "the owner's buttons stay disabled";
        EXPECT_FALSE(dialog.del->isEnabled()) << "disabled before, disabled after";
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isActiveWindow(); }, 2000));
    }
}

} // namespace
