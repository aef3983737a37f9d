// The project open and save dialogs: the comment panel shows a file's
// comment, the save dialog edits the project's, and narrow screens get the
// plain dialog.

#include "shell/ui/projectfiledlg.h"

#include "platform/scriptedui.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace shell;

namespace {

// Two files with the same content, of which only one carries a comment, and an owner with a
// comment of its own. The three states differ, so a test can tell whether a text came from the
// file, from the project or from nowhere.
class ProjectFileDlgTest : public ::testing::Test {
protected:
    ProjectFileDlgTest()
    {
        m_commented = m_folder.File(QStringLiteral("mit.tvr"));
        m_plain = m_folder.File(QStringLiteral("ohne.tvr"));
        testsupport::WriteAll(m_plain, "ARCHIV");
        testsupport::WriteAll(m_commented, "ARCHIV");
        // A second TOpenSave writes the trailer, after the file has its content, so m_owner starts
        // without the comment that the tests expect to be read from the file.
        TOpenSave writer;
        writer.projectComment = {QStringLiteral("Werk Nord"), QStringLiteral("Stand Mai")};
        writer.WriteTrailer(m_commented);
        m_owner.filter = QStringLiteral("Tivaro-Dateien|*.tvr");
        m_owner.projectComment = {QStringLiteral("eigener Kommentar")};
    }

    testsupport::TempFolder m_folder;
    QString m_commented;
    QString m_plain;
    TOpenSave m_owner;
};

TEST_F(ProjectFileDlgTest, OpenShowsTheCommentOfTheCurrentFile)
{
    m_owner.fileName = m_plain;
    // The last argument is the screen width that decides on the comment panel: 1024 and 1600 give
    // one in these tests, 640 does not. Passing it in keeps the result independent of the screen
    // the test runs on.
    TProjectFileDialog dialog(m_owner, TOpenSave::kOpen, nullptr, 1024);
    ASSERT_TRUE(dialog.HasCommentPanel());
    EXPECT_EQ(dialog.objectName(), QStringLiteral("TOpen"));
    // The owner keeps its filter as "name|pattern", and the dialog turns it into the form Qt
    // expects, with the pattern in brackets after the name.
    EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("Tivaro-Dateien (*.tvr)")});
    QPlainTextEdit* memo = dialog.findChild<QPlainTextEdit*>(QStringLiteral("memComment"));
    ASSERT_EQ(memo, dialog.Memo());
    EXPECT_TRUE(memo->isReadOnly());
    dialog.show();

    // Called directly instead of selecting a row, so the test does not have to wait until the file
    // list is filled.
    dialog.CurrentChanged(m_commented);
    EXPECT_TRUE(memo->isVisible());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Werk Nord\nStand Mai"));
    dialog.CurrentChanged(m_plain);
    EXPECT_FALSE(memo->isVisible());
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    // A folder can become the current entry as well. It has no comment, so the memo stays hidden.
    dialog.CurrentChanged(m_folder.Path());
    EXPECT_FALSE(memo->isVisible());
    EXPECT_EQ(m_owner.projectComment, QStringList{QStringLiteral("eigener Kommentar")}) << "only shown";
}

TEST_F(ProjectFileDlgTest, OpenThroughExecuteTakesTheChosenFilesComment)
{
    platform::ScriptedUiGuard guard;
    RegisterProjectFileDialogs(guard.ui());
    m_owner.fileName = m_plain;
    // Execute blocks in the modal dialog, so the choice is queued beforehand and runs in the
    // dialog's event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TProjectFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(m_commented);
        dialog->accept();
    });
    ASSERT_TRUE(m_owner.Execute(TOpenSave::kOpen));
    EXPECT_EQ(m_owner.fileName, m_commented);
    // Opening replaces the owner's "eigener Kommentar" with the lines of the chosen file, while
    // pendingComment, which the save dialog fills, stays empty.
    EXPECT_EQ(m_owner.projectComment, (QStringList{QStringLiteral("Werk Nord"), QStringLiteral("Stand Mai")}));
    EXPECT_TRUE(m_owner.pendingComment.isEmpty());

    // Cancelled: nothing changes.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(m_owner.Execute(TOpenSave::kOpen));
    EXPECT_EQ(m_owner.fileName, m_commented);
}

TEST_F(ProjectFileDlgTest, SaveEditsTheProjectComment)
{
    // This file is never created. The name stands for a new project, for which the memo is hidden
    // further down.
    m_owner.fileName = m_folder.File(QStringLiteral("neu.tvr"));
    {
        // Confirmed untouched: the project comment stays.
        TProjectFileDialog dialog(m_owner, TOpenSave::kSave, nullptr, 1024);
        QPlainTextEdit* memo = dialog.Memo();
        ASSERT_NE(memo, nullptr);
        EXPECT_FALSE(memo->isReadOnly());
        // The memo starts with the project's comment, not with that of a file in the folder,
        // because saving will write the project's.
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("eigener Kommentar"));
        dialog.show();
        dialog.CurrentChanged(m_commented);
        EXPECT_TRUE(memo->isVisible());
        dialog.CurrentChanged(m_folder.File(QStringLiteral("neu.tvr")));
        EXPECT_FALSE(memo->isVisible());
        dialog.selectFile(m_folder.File(QStringLiteral("neu.tvr")));
        dialog.accept();
        // Although the memo was hidden at the end, accepting still hands over the project's
        // comment; otherwise saving under a new name would lose it.
        EXPECT_EQ(m_owner.pendingComment, m_owner.projectComment);
    }
    {
        // Edited: the memo's lines, without a line for the final break.
        TProjectFileDialog dialog(m_owner, TOpenSave::kSave, nullptr, 1024);
        dialog.show();
        dialog.CurrentChanged(m_commented);
        dialog.Memo()->setPlainText(QStringLiteral("erste\n\ndritte\n"));
        // The text "erste", break, break, "dritte", break gives three entries: the empty line in
        // the middle counts, the final break adds none. The list already follows the memo here,
        // before the dialog is accepted.
        EXPECT_EQ(m_owner.pendingComment, (QStringList{QStringLiteral("erste"), QString(), QStringLiteral("dritte")}));
        dialog.Memo()->clear();
        // An empty memo gives an empty list, not a list with one empty line.
        EXPECT_TRUE(m_owner.pendingComment.isEmpty());
    }
}

// The comment box goes by its label, which Alt+K follows into it, and
// Escape there cancels the dialog as anywhere else in it: the comment typed
// is not taken, the project's stays.
TEST_F(ProjectFileDlgTest, CommentBoxHasItsLabelAndEscapeInItCancels)
{
    platform::ScriptedUiGuard guard;
    RegisterProjectFileDialogs(guard.ui());
    for (const TOpenSave::Kind kind : {TOpenSave::kSave, TOpenSave::kOpen}) {
        SCOPED_TRACE(kind == TOpenSave::kSave ? "save" : "open");
        m_owner.fileName = m_commented;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TProjectFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no dialog";
                return;
            }
            // A dialog that Escape leaves open ends here, not with the test.
            const auto close = qScopeGuard([dialog] {
                // Execute returns only when the dialog closes. The guard also covers an early end
                // of this handler, so that a failed check cannot leave the test hanging in the
                // modal loop.
                if (dialog->isVisible()) {
                    ADD_FAILURE() << "Escape left the dialog open";
                    dialog->reject();
                }
            });
            // Shortcuts and keyboard focus work only in the active window, so the key presses
            // below have to wait for it.
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lblComment"))) {
                EXPECT_EQ(label->text(), QStringLiteral("&Kommentar:"));
                EXPECT_EQ(label->buddy(), dialog->Memo());
                EXPECT_TRUE(label->isVisible());
            } else {
                ADD_FAILURE() << "no label";
            }
            // The key goes to whatever widget has the focus at the start, not to the memo. The
            // label's mnemonic then moves the focus to its buddy, which is the memo.
            QTest::keyClick(dialog->focusWidget(), Qt::Key_K, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), dialog->Memo());
            // In the save dialog this changes the memo, and the text must be dropped by Escape. In
            // the open dialog the memo is read-only, and the round checks that Escape still
            // reaches the dialog from there.
            QTest::keyClicks(dialog->Memo(), QStringLiteral("verworfen"));
            QTest::keyClick(dialog->Memo(), Qt::Key_Escape);
            EXPECT_FALSE(dialog->isVisible());
        });
        EXPECT_FALSE(m_owner.Execute(kind));
        EXPECT_EQ(m_owner.projectComment, QStringList{QStringLiteral("eigener Kommentar")});
        EXPECT_EQ(m_owner.fileName, m_commented);
    }
}

// The label goes with the memo: the save dialog's memo shows only for an
// existing file, the open dialog's only for a file with a comment.
TEST_F(ProjectFileDlgTest, TheCommentLabelShowsWithItsMemo)
{
    for (const TOpenSave::Kind kind : {TOpenSave::kSave, TOpenSave::kOpen}) {
        SCOPED_TRACE(kind == TOpenSave::kSave ? "save" : "open");
        m_owner.fileName = m_commented;
        TProjectFileDialog dialog(m_owner, kind, nullptr, 1024);
        dialog.show();
        auto* label = dialog.findChild<QLabel*>(QStringLiteral("lblComment"));
        ASSERT_NE(label, nullptr);
        // What counts as having nothing to show depends on the kind: for saving a file that does
        // not exist, for opening an existing file without a comment.
        const QString none = kind == TOpenSave::kSave ? m_folder.File(QStringLiteral("neu.tvr")) : m_plain;
        // The commented file comes first and last, so the label has to disappear and also to come
        // back.
        for (const QString& path : {m_commented, none, m_commented}) {
            dialog.CurrentChanged(path);
            EXPECT_EQ(label->isVisible(), path == m_commented) << path.toStdString();
            EXPECT_EQ(label->isVisible(), dialog.Memo()->isVisible());
        }
    }
}

TEST_F(ProjectFileDlgTest, NarrowScreensGetThePlainDialog)
{
    m_owner.fileName = m_commented;
    for (const TOpenSave::Kind kind : {TOpenSave::kOpen, TOpenSave::kSave}) {
        TProjectFileDialog dialog(m_owner, kind, nullptr, 640);
        EXPECT_FALSE(dialog.HasCommentPanel());
        EXPECT_EQ(dialog.findChild<QFrame*>(QStringLiteral("pnlComment")), nullptr);
        // Without a panel there is no memo to fill, and a change of the current file must pass
        // without one.
        dialog.CurrentChanged(m_commented);
        if (kind == TOpenSave::kSave) {
            dialog.selectFile(m_commented);
            dialog.accept();
            // Accepting hands over the project's comment even though the user never saw it, so
            // saving on a narrow screen keeps it.
            EXPECT_EQ(m_owner.pendingComment, m_owner.projectComment);
        }
    }
}

} // namespace

TEST_F(ProjectFileDlgTest, TheCommentPanelLeavesTheFileListItsWidth)
{
    for (const TOpenSave::Kind kind : {TOpenSave::kSave, TOpenSave::kOpen}) {
        SCOPED_TRACE(kind == TOpenSave::kSave ? "save" : "open");
        m_owner.fileName = m_plain;
        TProjectFileDialog dialog(m_owner, kind, nullptr, 1600);
        ASSERT_TRUE(dialog.HasCommentPanel());
        dialog.show();
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(view);
        // The file list is filled in the background. The loop waits for the fixture's two files,
        // at most 500 times 10 ms, about five seconds, and goes on as soon as both rows are there.
        for (int i = 0; i < 500 && view->model()->rowCount(view->rootIndex()) < 2; ++i)
            QTest::qWait(10);
        // A little more time after the rows have arrived, so that the column widths and the scroll
        // bar can settle before they are measured.
        QTest::qWait(50);
        // Every column whole beside the panel, at the dialog's first size.
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
        // The list must not get its room by squeezing the panel below its own width.
        EXPECT_GE(dialog.findChild<QFrame*>(QStringLiteral("pnlComment"))->width(), TProjectFileDialog::kPanelWidth);
    }
}
