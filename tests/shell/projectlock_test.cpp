// The lock beside a project file under a race: openers that start at the
// same instant (threads here, each with a lock object of its own, as two
// programs have) never both hold it, whether a dead run's lock lay there or
// none; what is at the lock's name without being a lock is only looked at.

#include "shell/projectlock.h"

#include "support/tempfolders.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <future>
#include <latch>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace shell;
using testsupport::EndedProcess;
using testsupport::LockText;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {


class ProjectLockTest : public ::testing::Test {
protected:
    ProjectLockTest() { WriteAll(Plan(), "Projekt"); }

    QString Plan() const { return m_folder.File(QStringLiteral("plan.tvr")); }
    QString LockFile() const { return m_folder.File(QStringLiteral(".plan.tvr.lock")); }
    QString Mark() const { return LockFile() + QStringLiteral(".takeover"); }
    // The folder's entries besides the project file and its lock.
    QStringList Others() const
    {
        QStringList names = QDir(m_folder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                            | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("plan.tvr"));
        names.removeAll(QStringLiteral(".plan.tvr.lock"));
        return names;
    }

    testsupport::TempFolder m_folder;
};

TEST_F(ProjectLockTest, OfManyOpenersAtOneInstantExactlyOneHoldsTheLock)
{
    constexpr int kOpeners = 8;
    constexpr int kRounds = 150;
    const QString here = QSysInfo::machineHostName();
    const pid_t ended = EndedProcess();
    const struct {
        const char* what;
        QByteArray lock; // empty: none
        int age;
    } starts[] = {
        {"no lock", QByteArray(), 0},
        {"a crashed run's lock on this machine", LockText(QStringLiteral("eva"), here, ended), 5},
        {"a lock of another machine not renewed",
         LockText(QStringLiteral("eva"), here + QStringLiteral("-anderer"), 4242),
         TProjectLock::kStaleLockSeconds + 60},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        for (int round = 0; round < kRounds; ++round) {
            QFile::remove(LockFile());
            if (!start.lock.isEmpty()) {
                WriteAll(LockFile(), start.lock);
                testsupport::SetAge(LockFile(), start.age);
            }
            std::vector<std::unique_ptr<TProjectLock>> locks;
            for (int i = 0; i < kOpeners; ++i)
                locks.push_back(std::make_unique<TProjectLock>());
            std::latch ready(kOpeners);
            std::vector<std::future<TProjectLock::TakeResult>> results;
            for (auto& lock : locks) {
                results.push_back(std::async(std::launch::async, [&ready, &lock, this] {
                    ready.arrive_and_wait();
                    return lock->Take(Plan());
                }));
            }
            int taken = 0;
            int holders = 0;
            for (std::size_t i = 0; i < results.size(); ++i) {
                const TProjectLock::TakeResult result = results[i].get();
                taken += result == TProjectLock::TakeResult::Taken;
                // Never "no lock possible": that opener would edit too.
                EXPECT_NE(result, TProjectLock::TakeResult::NotPossible) << "round " << round;
                holders += locks[i]->Holds(Plan());
            }
            ASSERT_EQ(taken, 1) << "round " << round;
            ASSERT_EQ(holders, 1) << "round " << round;
            // Nothing of the race stays behind: no own names, no mark.
            ASSERT_TRUE(Others().isEmpty()) << Others().join(QLatin1Char(' ')).toStdString();
            locks.clear();
            ASSERT_FALSE(QFileInfo::exists(LockFile())) << "the holder's lock goes with it";
        }
    }
}

// A lock of another machine counts as live while its time is near now, on
// either side; far ahead it is a wrong clock's and taken over.
TEST_F(ProjectLockTest, ALockOfAnotherMachineFarInTheFutureIsStale)
{
    const QString there = QSysInfo::machineHostName() + QStringLiteral("-anderer");
    const struct {
        int age;
        bool live;
    } cases[] = {
        {30, true},
        {-60, true},
        {TProjectLock::kStaleLockSeconds + 60, false},
        {-(TProjectLock::kStaleLockSeconds + 60), false},
        {-10 * 365 * 86400, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        const QByteArray other = LockText(QStringLiteral("eva"), there, 4242);
        WriteAll(LockFile(), other);
        testsupport::SetAge(LockFile(), c.age);
        TProjectLock lock;
        const TProjectLock::TakeResult result = lock.Take(Plan());
        EXPECT_EQ(result, c.live ? TProjectLock::TakeResult::HeldByOther : TProjectLock::TakeResult::Taken);
        EXPECT_EQ(ReadAll(LockFile()) == other, c.live);
        lock.Release();
        QFile::remove(LockFile());
    }
}

// Another opener's takeover under way: who edits the file is not known
// until it ends, and an opener that cannot wait so long does not edit. A
// mark left by a run that died during its takeover goes.
TEST_F(ProjectLockTest, ATakeoverUnderWayLeavesTheOpenerUndecided)
{
    const QByteArray dead = LockText(QStringLiteral("eva"), QSysInfo::machineHostName(), EndedProcess());
    WriteAll(LockFile(), dead);
    WriteAll(Mark(), LockText(QStringLiteral("otto"), QSysInfo::machineHostName(), ::getpid()));
    TProjectLock lock;
    EXPECT_EQ(lock.Take(Plan()), TProjectLock::TakeResult::Undecided);
    EXPECT_EQ(ReadAll(LockFile()), dead);
    EXPECT_FALSE(lock.Holds(Plan()));

    testsupport::SetAge(Mark(), TProjectLock::kStaleTakeoverSeconds + 5);
    EXPECT_EQ(lock.Take(Plan()), TProjectLock::TakeResult::Taken);
    EXPECT_TRUE(lock.Holds(Plan()));
    EXPECT_FALSE(QFileInfo::exists(Mark()));
}

// A FIFO, a folder, links (to a lock of a live run, to nothing) at the
// lock's name: no lock, nothing opened past a look, nothing waited for,
// nothing removed or written through.
TEST_F(ProjectLockTest, WhatIsNoPlainFileAtTheLocksNameIsOnlyLookedAt)
{
    const QString elsewhere = m_folder.File(QStringLiteral("fremd.lock"));
    const QByteArray live = LockText(QStringLiteral("eva"), QSysInfo::machineHostName(), ::getppid());
    const QString nowhere = m_folder.File(QStringLiteral("nirgends/datei"));
    using testsupport::NoPlainFile;
    const struct {
        NoPlainFile kind;
        QString target;
    } cases[] = {
        {NoPlainFile::Fifo, {}}, {NoPlainFile::Folder, {}}, {NoPlainFile::Link, elsewhere}, {NoPlainFile::Link, nowhere}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        WriteAll(elsewhere, live);
        const struct stat before = testsupport::PutNoPlainFile(LockFile(), c.kind, c.target);
        {
            TProjectLock lock;
            EXPECT_EQ(lock.Take(Plan()), TProjectLock::TakeResult::NotPossible);
            EXPECT_FALSE(lock.Holds(Plan()));
        }
        EXPECT_TRUE(testsupport::StillThere(LockFile(), before));
        EXPECT_EQ(ReadAll(elsewhere), live);
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        QStringList others = Others();
        others.removeAll(QStringLiteral("fremd.lock"));
        EXPECT_TRUE(others.isEmpty()) << others.join(QLatin1Char(' ')).toStdString();
        testsupport::RemoveNoPlainFile(LockFile(), c.kind);
    }
}

} // namespace
