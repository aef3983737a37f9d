// The companion programs as the user gets them: real processes on the
// offscreen platform, each test with a runtime folder of its own so that no
// editor of the user running the tests is reached.

#include "shell/companions.h"
#include "shell/localchannel.h"

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace shell;
using testsupport::WriteAll;

namespace {

// Qt programs under the sanitizers start slowly.
constexpr int kStartMs = 30000;

// Fixture that starts the companion programs as real processes. The test process and its children
// share one temporary runtime folder, so both sides derive the same channel name from it while the
// user's own folder stays out of play.
class ProgramsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        // The variable is changed in this process too, not just in the children's environment,
        // because the tests call TvrEditChannelName and StartTvrEdit here and must meet the editor
        // on the same channel.
        m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }

    void TearDown() override
    {
        // A test that stops at a failed ASSERT leaves its programs running. They are ended here,
        // while the fixture's members and with them the runtime folder still exist.
        for (const auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
    }

    // Starts a program on the offscreen platform and keeps it until the fixture goes. The
    // reference stays valid when later calls enlarge the vector, since that moves the pointers and
    // not the processes.
    QProcess& Start(const QString& program, const QStringList& arguments)
    {
        // A missing program is recorded as a failure without leaving the function, because a fatal
        // assertion cannot be used where a value is returned.
        if (!QFileInfo(program).isExecutable())
            ADD_FAILURE() << program.toStdString() << " is not built";
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        process->setProcessEnvironment(environment);
        // What the program writes to its error channel appears in the test's own output, which
        // helps when it fails to start.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
        process->waitForStarted(kStartMs);
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // Polls until somebody answers on the editor's channel. A started process is not enough: a
    // second start made before the first one listens would find no editor to hand its file to.
    static bool WaitUntilListening(QProcess& process)
    {
        const QDeadlineTimer deadline(kStartMs);
        while (!deadline.hasExpired() && process.state() == QProcess::Running) {
            if (ChannelListening(TvrEditChannelName(), 200))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QTemporaryDir m_runtime;
    QByteArray m_previousRuntime;
    testsupport::TempFolder m_files;
    // Declared last and therefore destroyed first, before the runtime folder and the files the
    // programs work with are removed.
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(ProgramsTest, ASecondTvrEditHandsItsFileOverAndEnds)
{
    const QString first = m_files.File(QStringLiteral("Projekt A.rtf"));
    // Spaces, quotes and a semicolon must reach the program as part of one argument and survive
    // the handover.
    const QString second = m_files.File(QStringLiteral("Projekt \"B\"; C.rtf"));
    WriteAll(first, "{\\rtf1 A}");
    WriteAll(second, "{\\rtf1 B}");

    QProcess& running = Start(TvrEditProgram(), {first});
    ASSERT_TRUE(WaitUntilListening(running));

    QProcess& again = Start(TvrEditProgram(), {second});
    // The second process has to end by itself with code 0; being ended from outside or crashing
    // would not count as a handover.
    ASSERT_TRUE(again.waitForFinished(kStartMs));
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_EQ(running.state(), QProcess::Running);

    // Tivaro4's way in: no new editor either.
    EXPECT_EQ(StartTvrEdit(first), TCompanionStart::HandedOver);
    QThread::msleep(300);
    EXPECT_EQ(running.state(), QProcess::Running);
}

#ifdef Q_OS_UNIX
// An editor that was killed leaves its channel behind. The next start must
// become the editor, not hand its file to nobody and end.
TEST_F(ProgramsTest, AKilledEditorsChannelIsTakenOverByTheNextStart)
{
    const QString notes = m_files.File(QStringLiteral("Notizen.rtf"));
    WriteAll(notes, "{\\rtf1 N}");
    QProcess& killed = Start(TvrEditProgram(), {notes});
    ASSERT_TRUE(WaitUntilListening(killed));
    // On Unix this is SIGKILL, which a program cannot catch, so the editor gets no chance to
    // remove its channel.
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(5000));
    // The precondition of the whole test: with no file left behind, the next start would have
    // nothing to take over and the checks below would prove little.
    ASSERT_TRUE(QFileInfo::exists(TvrEditChannelName()));

    QProcess& next = Start(TvrEditProgram(), {notes});
    ASSERT_TRUE(WaitUntilListening(next));
    EXPECT_FALSE(next.waitForFinished(500));
    // Listening alone does not show that the new editor serves its channel, so a file is handed to
    // it as well.
    EXPECT_EQ(StartTvrEdit(notes), TCompanionStart::HandedOver);
}
#endif

// Each program stays with its window until the user ends it, whatever its
// command line holds.
TEST_F(ProgramsTest, CalcdoneAndNoticeboxKeepTheirWindowOpen)
{
    struct Case {
        QString program;
        QStringList arguments;
    };
    // The noticebox is looked up beside the test program, while the path of calcdone comes from
    // the function in the shell.
    const QString folder = QCoreApplication::applicationDirPath();
    const Case cases[] = {
        {CalcDoneProgram(), {}},
        {CalcDoneProgram(), {QStringLiteral("<b>Projekt</b> \"A\"; B.tvr"), QStringLiteral("x")}},
        {QDir(folder).filePath(QStringLiteral("noticebox")), {}},
        {QDir(folder).filePath(QStringLiteral("noticebox")),
         {QStringLiteral("<h1>Achtung</h1> & mehr"), QStringLiteral("Titel; \"x\""), QStringLiteral("Weiter"),
          QStringLiteral("übrig")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((QFileInfo(c.program).fileName() + QLatin1Char(' ') + c.arguments.join(QLatin1Char('|'))).toStdString());
        QProcess& process = Start(c.program, c.arguments);
        // waitForFinished also returns false for a process that is not running. This check comes
        // first so that the false below means 1.5 seconds passed with the window still open.
        EXPECT_EQ(process.state(), QProcess::Running);
        EXPECT_FALSE(process.waitForFinished(1500)) << "ended with " << process.exitCode();
    }
}

} // namespace
