/*
 * Tests how the companion programs calcdone and TvrEdit are started and how a running editor is
 * asked to open a file over a local channel. Shell scripts take the place of the programs and
 * record their arguments in a file, which the tests then wait for. Asking a channel blocks until
 * the answer comes, while the channel needs the event loop of the thread it lives on, so
 * WhileServing does the asking on a second thread. A private runtime folder for each test keeps
 * the channel names apart from those of the user's session.
 */
#include "shell/companions.h"
#include "shell/localchannel.h"

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <future>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace shell;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {

// Runs `work` on another thread while this one serves the channels that
// live on it, and answers its result.
template <class F>
auto WhileServing(F work)
{
    // The work blocks on an answer that only this thread's event loop can produce. Called directly
    // it would wait for itself.
    auto result = std::async(std::launch::async, std::move(work));
    // Limits how long the channels are served. After that get() still waits for the work, whose
    // own timeout then has to end it.
    const QDeadlineTimer deadline(20000);
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return result.get();
}

// Every test gets a runtime folder of its own, so no channel of a real
// editor of this user is reached, and none is left behind.
class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Channel names are formed from this folder, so it has to be set before a test asks for a
        // name.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_previousRuntime); }

    QTemporaryDir m_runtime; // made with mode 0700
    QByteArray m_previousRuntime;
};

// A folder with stand-ins for calcdone and TvrEdit that write the arguments
// they receive, each ended by a NUL, into "<name>.args".
class CompanionsTest : public ChannelTest {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so the private runtime folder has to be set up
        // explicitly, and before any program could look for a channel.
        ChannelTest::SetUp();
#ifndef Q_OS_UNIX
        GTEST_SKIP() << "the stand-in programs are shell scripts";
#endif
        for (const QString& program : {CalcDoneProgram(m_folder.Path()), TvrEditProgram(m_folder.Path())}) {
            // "$0" is the script's own path, so each program writes beside itself. The arguments
            // go into a temporary file that is renamed when complete, so whoever sees the ".args"
            // file can read all of it.
            WriteAll(program, QByteArrayLiteral("#!/bin/sh\n"
                                                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.tmp\"\n"
                                                "mv \"$0.tmp\" \"$0.args\"\n"));
            // A newly written file is not executable, and starting it would fail.
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // The arguments the stand-in received; nullopt when it did not run.
    std::optional<QStringList> ReceivedBy(const QString& program, int waitMs = 10000)
    {
        const QString path = program + QStringLiteral(".args");
        const QDeadlineTimer deadline(waitMs);
        // Starting a program does not wait for it to run, so the file may appear some time later.
        while (!QFileInfo::exists(path) && !deadline.hasExpired())
            QThread::msleep(10);
        if (!QFileInfo::exists(path))
            return std::nullopt;
        // Each argument ends with a NUL, so splitting leaves one empty string at the end: "a", NUL
        // gives "a" and "". An argument that is empty itself is kept.
        QStringList arguments = QString::fromUtf8(ReadAll(path)).split(QChar(0));
        arguments.removeLast(); // after the last NUL
        return arguments;
    }

    testsupport::TempFolder m_folder;
};

TEST_F(CompanionsTest, ArgumentsReachTheProgramsUntouched)
{
    // Each name would change or do something if a shell or a joined command line came in between:
    // spaces split it, quotes and semicolons end it, "$(...)" and backticks run commands, the star
    // expands, and "-h" looks like an option.
    const QString names[] = {
        QStringLiteral("Projekt mit Leerzeichen.tvr"),
        QStringLiteral("Anführungs\"zeichen' und ; Semikolon.tvr"),
        QStringLiteral("$(touch pwned) `touch pwned2` | x & y > z.tvr"),
        QStringLiteral("*.tvr"),
        QStringLiteral("-h"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        for (const QString& program : {CalcDoneProgram(m_folder.Path()), TvrEditProgram(m_folder.Path())}) {
            // Removes the record of the previous name; otherwise ReceivedBy would find it at once
            // and compare the wrong run.
            QFile::remove(program + QStringLiteral(".args"));
            const TCompanionStart start = program.endsWith(QStringLiteral("calcdone"))
                                              ? StartCalcDone(name, m_folder.Path())
                                              : StartTvrEdit(name, m_folder.Path());
            EXPECT_EQ(start, TCompanionStart::Started);
            EXPECT_EQ(ReceivedBy(program), QStringList{name});
        }
    }
    // If the commands in the third name were run, they would leave this file in the working
    // folder, or in the program folder if the start changes to it.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(QFileInfo::exists(m_folder.File(QStringLiteral("pwned"))));
}

TEST_F(CompanionsTest, AMissingProgramIsAFailedStartAndNothingElse)
{
    QFile::remove(CalcDoneProgram(m_folder.Path()));
    // The file is there but no longer executable, which must count as a failed start just like the
    // file that is gone.
    QFile::setPermissions(TvrEditProgram(m_folder.Path()), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(StartCalcDone(QStringLiteral("a.tvr"), m_folder.Path()), TCompanionStart::Failed);
    EXPECT_EQ(StartTvrEdit(QStringLiteral("a.rtf"), m_folder.Path()), TCompanionStart::Failed);
    EXPECT_EQ(StartCalcDone(QStringLiteral("a.tvr"), m_folder.File(QStringLiteral("nirgends"))),
              TCompanionStart::Failed);
}

// A running editor takes the file over when it accepts; one that answers
// anything else gets a new editor started beside it.
TEST_F(CompanionsTest, StartTvrEditHandsOverToTheRunningEditor)
{
    struct Case {
        QByteArray answer;
        TCompanionStart expected;
    };
    for (const Case& c : {Case{TvrEditAccepted(), TCompanionStart::HandedOver},
                          Case{QByteArray(), TCompanionStart::Started}}) {
        SCOPED_TRACE(c.answer.toStdString());
        const QString program = TvrEditProgram(m_folder.Path());
        QFile::remove(program + QStringLiteral(".args"));
        // Filled by the channel on this thread, within WhileServing, and read after that returns,
        // so no lock is needed.
        QList<QByteArray> requests;
        TLocalChannel running([&](const QByteArray& request) {
            requests << request;
            return c.answer;
        });
        ASSERT_TRUE(running.Listen(TvrEditChannelName()));
        const QString notes = m_folder.File(QStringLiteral("Projekt; \"A\".rtf"));

        EXPECT_EQ(WhileServing([&] { return StartTvrEdit(notes, m_folder.Path()); }), c.expected);
        // The editor is asked exactly once in both cases, even when its answer is not an
        // acceptance.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(TvrEditOpenPath(requests.first()), notes);
        // After a handover no new editor may start. That can only be shown by waiting the full
        // time, so it is kept to half a second.
        if (c.expected == TCompanionStart::HandedOver)
            EXPECT_EQ(ReceivedBy(program, 500), std::nullopt);
        else
            EXPECT_EQ(ReceivedBy(program), QStringList{notes});
    }
}

TEST(TvrEditRequest, CarriesAnAbsolutePathAndRejectsAnythingElse)
{
    // A request is the word "open", a line break and the path. This path contains a line break of
    // its own, so only the first one may separate.
    const QString odd = QStringLiteral("/tmp/Notizen mit \"Zeichen\";\n und Zeilenumbruch.rtf");
    EXPECT_EQ(TvrEditOpenPath(TvrEditOpenRequest(odd)), odd);
    EXPECT_EQ(TvrEditOpenPath(TvrEditOpenRequest(QString())), QString());
    // A relative path is made absolute on the sender's side, because the running editor may have
    // another working folder.
    EXPECT_EQ(TvrEditOpenPath(TvrEditOpenRequest(QStringLiteral("notes.rtf"))),
              QFileInfo(QStringLiteral("notes.rtf")).absoluteFilePath());

    // In order: another command, a space where the line break belongs, bytes that are not UTF-8, a
    // NUL inside the path, and nothing at all. The NUL case states its length of 16, since without
    // it the text would end at the NUL and pass as "/tmp/a".
    const QByteArray bad[] = {
        QByteArrayLiteral("save\n/tmp/a.rtf"),
        QByteArrayLiteral("open /tmp/a.rtf"),
        QByteArrayLiteral("open\n/tmp/\xff\xfe.rtf"),
        QByteArray("open\n/tmp/a\0.tvr", 16),
        QByteArray(),
    };
    for (const QByteArray& request : bad)
        EXPECT_EQ(TvrEditOpenPath(request), std::nullopt) << testsupport::Hex(request).toStdString();
}

using LocalChannelTest = ChannelTest;

TEST_F(LocalChannelTest, NamesLieInTheUsersPrivateFolderAndSocketsAreTheOwnersOnly)
{
    // The name depends only on the user and the program, so two processes arrive at the same one
    // without arranging it.
    const QString editor = UserChannelName(QStringLiteral("TvrEdit"));
    EXPECT_NE(editor, UserChannelName(QStringLiteral("Tivaro4")));
    EXPECT_EQ(editor, UserChannelName(QStringLiteral("TvrEdit")));
#ifdef Q_OS_UNIX
    EXPECT_EQ(QFileInfo(editor).absolutePath(), QFileInfo(m_runtime.path()).absoluteFilePath());
    TLocalChannel channel([](const QByteArray&) { return QByteArray(); });
    ASSERT_TRUE(channel.Listen(editor));
    // The permission bits of everyone but the owner; the socket file must have none of them.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(editor).permissions() & others, QFileDevice::Permissions());
#endif
}

TEST_F(LocalChannelTest, OneListenerPerNameAndTheNameIsFreeAgainAfterIt)
{
    const QString name = UserChannelName(QStringLiteral("Probe"));
    // The prefixes show which of the two channels gave an answer.
    auto first = std::make_unique<TLocalChannel>([](const QByteArray& r) { return "1:" + r; });
    ASSERT_TRUE(first->Listen(name));
    TLocalChannel second([](const QByteArray& r) { return "2:" + r; });
    // A name in use is refused and not taken away: the next line still gets its answer from the
    // first channel.
    EXPECT_FALSE(second.Listen(name));
    EXPECT_EQ(WhileServing([&] { return AskChannel(name, "x"); }), QByteArray("1:x"));

    first.reset();
    // Nobody is listening any more, so no event loop has to be served and the question can be
    // asked from this thread.
    EXPECT_EQ(AskChannel(name, "x", 500), std::nullopt);
    ASSERT_TRUE(second.Listen(name));
    EXPECT_EQ(WhileServing([&] { return AskChannel(name, "y"); }), QByteArray("2:y"));
}

#ifdef Q_OS_UNIX
// A process that was killed leaves its socket file behind; the next one
// must take the name over instead of handing its work to nobody.
TEST_F(LocalChannelTest, ASocketLeftByAKilledProcessIsTakenOver)
{
    const QString name = UserChannelName(QStringLiteral("Probe"));
    // Binding creates the socket file, and closing the descriptor does not remove it. That leaves
    // the same state behind as a killed process.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    // Strictly smaller, so that one zero byte remains after the path to end it.
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(name));

    // The file exists but nothing accepts connections on it, so its existence alone must not count
    // as a listener.
    EXPECT_FALSE(ChannelListening(name));
    TLocalChannel channel([](const QByteArray& r) { return r; });
    ASSERT_TRUE(channel.Listen(name));
    EXPECT_EQ(WhileServing([&] { return AskChannel(name, "da"); }), QByteArray("da"));
}
#endif

TEST_F(LocalChannelTest, MisbehavingClientsDoNotStopTheChannel)
{
    const QString name = UserChannelName(QStringLiteral("Probe"));
    int served = 0;
    TLocalChannel channel([&](const QByteArray& r) {
        ++served;
        return r.toUpper();
    });
    ASSERT_TRUE(channel.Listen(name));

    // One announces more than a message may hold, one sends half a frame and
    // waits, one connects and says nothing.
    QLocalSocket oversized;
    oversized.connectToServer(name);
    ASSERT_TRUE(oversized.waitForConnected(1000));
    // A message starts with its length in four bytes, highest byte first.
    QByteArray header(4, '\0');
    // Announces the largest length four bytes can hold, with only three bytes following. The
    // channel has to decide by the header and not wait for the rest.
    qToBigEndian<quint32>(0xFFFFFFFFu, header.data());
    oversized.write(header + "xyz");
    oversized.flush();
    QLocalSocket halfway;
    halfway.connectToServer(name);
    ASSERT_TRUE(halfway.waitForConnected(1000));
    // Announces ten bytes and sends three, so this message stays incomplete. The header can be
    // reused because the earlier write passed on a copy.
    qToBigEndian<quint32>(10u, header.data());
    halfway.write(header + "abc");
    halfway.flush();
    QLocalSocket silent;
    silent.connectToServer(name);
    ASSERT_TRUE(silent.waitForConnected(1000));

    // The three other clients are still around, so an answer here shows that none of them holds up
    // the channel.
    EXPECT_EQ(WhileServing([&] { return AskChannel(name, "gut"); }), QByteArray("GUT"));
    // Only the complete message reached the handler.
    EXPECT_EQ(served, 1);
    // One byte more than a message may hold gets no answer and does not reach the handler.
    EXPECT_EQ(AskChannel(name, QByteArray(kMaxChannelMessage + 1, 'x'), 500), std::nullopt);
    EXPECT_EQ(served, 1);
    // The oversized one has been dropped unanswered.
    EXPECT_TRUE(oversized.state() == QLocalSocket::UnconnectedState || !oversized.waitForReadyRead(200));
    EXPECT_EQ(oversized.bytesAvailable(), 0);
}

} // namespace
