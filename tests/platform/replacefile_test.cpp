// A file's stamp tells every change another writer can make, and the
// replacement of a file that another program may replace at the same
// instant lets at most one of them through unasked.

#include "platform/filedigest.h"
#include "platform/plainfile.h"
#include "platform/replacefile.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <future>
#include <latch>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testsupport::ReadAll;
using testsupport::TempFolder;
using testsupport::WriteAll;

namespace {

// Sets the modification time of path back to the one of before.
void KeepTime(const QString& path, const struct stat& before)
{
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct stat StatOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info;
}

// Changes another writer makes while keeping the size and the time: a byte
// past the digested head written in place, and the same bytes as a new file
// renamed over the old one.
TEST(FileStamp, AChangeOfTheSameSizeWithTheTimeKeptIsNoticed)
{
    TempFolder dir;
    const QString path = dir.File(QStringLiteral("plan.tvr"));
    QByteArray bytes(200 * 1024, 'a');
    WriteAll(path, bytes);
    const std::optional<TFileStamp> first = FileStampOf(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(FileStampOf(path), first) << "an unchanged file keeps its stamp";

    // In place, far past the first 64 KiB; the change time cannot be set back.
    const struct stat before = StatOf(path);
    ::usleep(20000);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(150 * 1024));
        ASSERT_EQ(file.write("b", 1), 1);
    }
    KeepTime(path, before);
    ASSERT_EQ(StatOf(path).st_size, before.st_size);
    const std::optional<TFileStamp> inPlace = FileStampOf(path);
    ASSERT_TRUE(inPlace);
    EXPECT_NE(*inPlace, *first);

    // A copy with the very bytes and time, renamed into place: a new file.
    const QString copy = dir.File(QStringLiteral("kopie"));
    WriteAll(copy, ReadAll(path));
    KeepTime(copy, StatOf(path));
    ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
    const std::optional<TFileStamp> renamed = FileStampOf(path);
    ASSERT_TRUE(renamed);
    EXPECT_NE(renamed->id, inPlace->id);
    EXPECT_NE(*renamed, *inPlace);

    // A FIFO or a link is no file with a stamp, and nothing waits on them.
    const QString fifo = dir.File(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(FileStampOf(fifo));
    const QString link = dir.File(QStringLiteral("link"));
    ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_FALSE(FileStampOf(link));
}

class ReplaceTest : public ::testing::Test {
protected:
    QString Target() const { return m_dir.File(QStringLiteral("plan.tvr")); }
    // A finished temporary beside the target, open.
    struct Temporary {
        QString path;
        TFileHandle file;
    };
    Temporary Make(const QByteArray& bytes, int n)
    {
        Temporary t;
        t.path = m_dir.File(QStringLiteral(".plan.tvr.neu%1").arg(n));
        WriteAll(t.path, bytes);
        t.file = OpenPlainFile(t.path);
        return t;
    }

    TempFolder m_dir;
};

TEST_F(ReplaceTest, OnlyTheStateExpectedOrNoFileIsReplaced)
{
    WriteAll(Target(), "alt");
    const std::optional<TFileStamp> old = FileStampOf(Target());
    ASSERT_TRUE(old);

    // Expected: replaced, and the stamp answered is the one the place has.
    Temporary first = Make("eins", 1);
    TReplaceOutcome outcome = ReplaceIfUnchanged(first.file.Get(), first.path, Target(), old);
    ASSERT_EQ(outcome.result, TReplaceResult::Replaced);
    EXPECT_EQ(ReadAll(Target()), QByteArray("eins"));
    EXPECT_EQ(outcome.written, FileStampOf(Target()));

    // The old state again: another file is there now, which is answered.
    Temporary second = Make("zwei", 2);
    outcome = ReplaceIfUnchanged(second.file.Get(), second.path, Target(), old);
    ASSERT_EQ(outcome.result, TReplaceResult::Changed);
    EXPECT_EQ(outcome.found, FileStampOf(Target()));
    EXPECT_EQ(ReadAll(Target()), QByteArray("eins"));
    EXPECT_TRUE(QFileInfo::exists(second.path));
    // Expecting what was found replaces it.
    outcome = ReplaceIfUnchanged(second.file.Get(), second.path, Target(), outcome.found);
    ASSERT_EQ(outcome.result, TReplaceResult::Replaced);
    EXPECT_EQ(ReadAll(Target()), QByteArray("zwei"));

    // No file expected: one that is there is a change; none is made.
    Temporary third = Make("drei", 3);
    EXPECT_EQ(ReplaceIfUnchanged(third.file.Get(), third.path, Target(), std::nullopt).result,
              TReplaceResult::Changed);
    ASSERT_TRUE(QFile::remove(Target()));
    EXPECT_EQ(ReplaceIfUnchanged(third.file.Get(), third.path, Target(), old).result, TReplaceResult::Replaced)
        << "a file that is gone has nothing to lose";
    EXPECT_EQ(ReadAll(Target()), QByteArray("drei"));

    // A link or a FIFO in the target's place is never replaced.
    const QString other = m_dir.File(QStringLiteral("anderes.tvr"));
    WriteAll(other, "anderes");
    ASSERT_TRUE(QFile::remove(Target()));
    ASSERT_EQ(::symlink(QFile::encodeName(other).constData(), QFile::encodeName(Target()).constData()), 0);
    Temporary fourth = Make("vier", 4);
    EXPECT_EQ(ReplaceIfUnchanged(fourth.file.Get(), fourth.path, Target(), FileStampOf(other)).result,
              TReplaceResult::Failed);
    EXPECT_EQ(ReadAll(other), QByteArray("anderes"));
    EXPECT_TRUE(QFileInfo(Target()).isSymLink());
}

// Two saves of the same state at one instant, many times: one replaces the
// file, the other finds the first one's and replaces nothing.
TEST_F(ReplaceTest, OfTwoReplacementsAtOneInstantAtMostOneGoesUnasked)
{
    for (int round = 0; round < 300; ++round) {
        WriteAll(Target(), "alt");
        const std::optional<TFileStamp> old = FileStampOf(Target());
        Temporary a = Make("a", 1);
        Temporary b = Make("b", 2);
        std::latch ready(2);
        auto replace = [&ready, &old, this](const Temporary& t) {
            ready.arrive_and_wait();
            return ReplaceIfUnchanged(t.file.Get(), t.path, Target(), old).result;
        };
        auto ra = std::async(std::launch::async, replace, std::cref(a));
        auto rb = std::async(std::launch::async, replace, std::cref(b));
        const TReplaceResult resultA = ra.get();
        const TReplaceResult resultB = rb.get();
        ASSERT_EQ((resultA == TReplaceResult::Replaced) + (resultB == TReplaceResult::Replaced), 1)
            << "round " << round;
        const TReplaceResult other = resultA == TReplaceResult::Replaced ? resultB : resultA;
        ASSERT_EQ(other, TReplaceResult::Changed) << "round " << round;
        EXPECT_EQ(ReadAll(Target()), resultA == TReplaceResult::Replaced ? QByteArray("a") : QByteArray("b"));
        QFile::remove(a.path);
        QFile::remove(b.path);
    }
}

} // namespace
