/*
 * Checks how a running editor takes over a file from another start. OpenHandedOver is called
 * directly on a window for the cases with unsaved text, with scripted answers in place of message
 * boxes. The last test goes the full way: StartTvrEdit sends the path through a local channel,
 * HandOverHandler receives it, and the window loads the file. That needs two threads, because the
 * receiving side depends on this thread's event loop.
 */
#include "companions/tvredit/handover.h"

#include "platform/scriptedui.h"
#include "shell/companions.h"
#include "shell/localchannel.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

using companions::HandOverHandler;
using companions::OpenHandedOver;
using platform::MbCancel;
using platform::MbNo;
using shell::TREMainForm;
using testsupport::WriteAll;

namespace {

// Two notes files, written before the editor window starts on the first.
struct NotesFiles {
    // The members are initialised before this body runs, so the folder and both names exist when
    // the files are written. The names are built from the folder, which is why it is declared
    // first.
    NotesFiles()
    {
        WriteAll(a, "{\\rtf1 Text A}");
        WriteAll(b, "{\\rtf1 Text B}");
    }
    testsupport::TempFolder folder;
    const QString a = folder.File(QStringLiteral("a.rtf"));
    const QString b = folder.File(QStringLiteral("b \"x\"; y.rtf"));
};

// Fixture with an editor window already showing the first file. The order of the members matters:
// the files must be written and the scripted message boxes installed before the window is built,
// and they must outlast it.
class HandOverTest : public ::testing::Test {
protected:
    QString Text() const { return m_window.Editor()->toPlainText(); }

    NotesFiles m_files;
    testsupport::TempFolder& m_folder = m_files.folder;
    const QString m_a = m_files.a;
    const QString m_b = m_files.b;
    platform::ScriptedUiGuard m_ui;
    // The list has the shape of a command line, with the program name first and the file to open
    // after it.
    TREMainForm m_window{false, nullptr, {QStringLiteral("TvrEdit"), m_a}};
};

TEST_F(HandOverTest, AMinimisedEditorComesBackWithTheFile)
{
    ASSERT_EQ(Text(), QStringLiteral("Text A"));
    m_window.showMinimized();
    OpenHandedOver(m_window, m_b);
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_FALSE(m_window.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(m_window.FileName(), m_b);
    EXPECT_EQ(Text(), QStringLiteral("Text B"));
    EXPECT_TRUE(m_ui->messages.empty());
}

// The text on screen is never lost without the user saying so.
TEST_F(HandOverTest, ChangedTextIsKeptUnlessTheUserLetsItGo)
{
    struct Case {
        const char* what;
        QString path;
        std::optional<platform::MsgButton> answer; // nullopt: no question
        QString fileAfter, textAfter;
    };
    const QString changed = QStringLiteral("Text A geändert");
    const Case cases[] = {
        {"the same file again", m_a, std::nullopt, m_a, changed},
        {"another file, cancelled", m_b, MbCancel, m_a, changed},
        {"another file, changes dropped", m_b, MbNo, m_b, QStringLiteral("Text B")},
        {"a file that is not there", m_folder.File(QStringLiteral("fehlt.rtf")), std::nullopt, m_a, changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one window, so each starts again from the first file, whatever the case
        // before left on screen.
        m_window.LoadFile(m_a);
        m_window.Editor()->setPlainText(changed);
        // Setting the text from code leaves the document unmodified; without the mark the editor
        // would see nothing to lose and would not ask.
        m_window.Editor()->document()->setModified(true);
        // Cleared after the reload, so that the checks see just the messages of the handover.
        m_ui->messages.clear();
        if (c.answer)
            m_ui->answers.push_back(*c.answer);

        OpenHandedOver(m_window, c.path);
        EXPECT_EQ(m_window.FileName(), c.fileAfter);
        EXPECT_EQ(Text(), c.textAfter);
        const bool asked = !m_ui->messages.empty() && m_ui->messages.front().kind == platform::MsgKind::Confirmation;
        EXPECT_EQ(asked, c.answer.has_value());
        // An answer still waiting would mean that the expected question was not asked, and it
        // would also slip into the next case.
        EXPECT_TRUE(m_ui->answers.empty());
    }
    // The missing file was reported, not silently ignored.
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages.front().kind, platform::MsgKind::Error);
}

// The whole way from Tivaro4's call through the channel into the window.
TEST_F(HandOverTest, StartTvrEditReachesTheRunningWindow)
{
    QTemporaryDir runtime;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    {
        shell::TLocalChannel channel(HandOverHandler([this] { return &m_window; }));
        ASSERT_TRUE(channel.Listen(shell::TvrEditChannelName()));
        // The editor's folder is not Tivaro4's: the path arrives absolute.
        const QString relative = QDir::current().relativeFilePath(m_b);

        // The call waits for its answer on a second thread while this one keeps handling events.
        // Made here, it would keep the channel from being served.
        auto start = std::async(std::launch::async, [&] {
            return shell::StartTvrEdit(relative, m_folder.Path());
        });
        const QDeadlineTimer deadline(20000);
        while (start.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(start.get(), shell::TCompanionStart::HandedOver);
        // Leaves time for work the window may do after the answer has gone out.
        QTest::qWait(50);
        // The canonical paths are compared, so a temporary folder reached through a symbolic link
        // does not matter.
        EXPECT_EQ(QFileInfo(m_window.FileName()).canonicalFilePath(), QFileInfo(m_b).canonicalFilePath());
        EXPECT_EQ(Text(), QStringLiteral("Text B"));

        // A message the handler cannot read gets an empty answer.
        EXPECT_EQ(HandOverHandler([this] { return &m_window; })("Unsinn"), QByteArray());
    }
    qputenv("XDG_RUNTIME_DIR", previous);
}

} // namespace
