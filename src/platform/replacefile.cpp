#include "platform/replacefile.h"

#include "platform/plainfile.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// Another replacement holds the target only for its check and its rename;
// one that holds it far longer is no save of ours.
constexpr auto kLockWait = std::chrono::seconds(10);
// A target replaced again and again between the look and the lock is looked
// at anew this often before the replacement gives up.
constexpr int kRounds = 50;

enum class Locked { Yes, Busy, Unsupported };

Locked LockExclusive(int fd)
{
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Locked::Yes;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            // A disk that takes no locks (some network shares): the check
            // still comes right before the rename.
            return Locked::Unsupported;
        if (std::chrono::steady_clock::now() >= until)
            return Locked::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

enum class Placed { Yes, Taken, Failed };

// Puts temporary at target, where no file was a moment ago, failing when one
// appeared meanwhile.
Placed PlaceWhereNone(const QByteArray& temporary, const QByteArray& target)
{
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Placed::Yes;
    if (errno == EEXIST)
        return Placed::Taken;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return Placed::Failed;
    // A disk without the exclusive rename: a new link fails as well when the
    // name is taken.
    if (::link(temporary.constData(), target.constData()) == 0) {
        ::unlink(temporary.constData());
        return Placed::Yes;
    }
    return errno == EEXIST ? Placed::Taken : Placed::Failed;
}

TReplaceOutcome Outcome(TReplaceResult result, std::optional<TFileStamp> stamp = std::nullopt)
{
    TReplaceOutcome outcome;
    outcome.result = result;
    if (result == TReplaceResult::Changed)
        outcome.found = std::move(stamp);
    else
        outcome.written = std::move(stamp);
    return outcome;
}

} // namespace

TReplaceOutcome ReplaceIfUnchanged(int temporaryFd, const QString& temporary, const QString& target,
                                   const std::optional<TFileStamp>& expected)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target);
    for (int round = 0; round < kRounds; ++round) {
        switch (EntryKindOf(target)) {
        case TEntryKind::Other:
            return Outcome(TReplaceResult::Failed);
        case TEntryKind::Missing:
            switch (PlaceWhereNone(from, to)) {
            case Placed::Yes:
                return Outcome(TReplaceResult::Replaced, FileStampOf(temporaryFd));
            case Placed::Taken:
                continue;
            case Placed::Failed:
                return Outcome(TReplaceResult::Failed);
            }
            continue;
        case TEntryKind::PlainFile:
            break;
        }
        if (!expected)
            return Outcome(TReplaceResult::Changed, FileStampOf(target));
        // The lock goes with the file in the target's place; a file that can
        // only be read is locked through a descriptor for reading.
        TFileHandle guard = OpenPlainFile(target, O_RDWR);
        if (!guard)
            guard = OpenPlainFile(target, O_RDONLY);
        if (!guard)
            continue;
        if (LockExclusive(guard.Get()) == Locked::Busy)
            return Outcome(TReplaceResult::Failed);
        // A save that replaced the file while this one waited for the lock
        // has left this lock on a file no longer in the target's place.
        TFileId now;
        if (EntryKindOf(target, &now) != TEntryKind::PlainFile || now != guard.Id())
            continue;
        const std::optional<TFileStamp> found = FileStampOf(guard.Get());
        if (!found || *found != *expected)
            return Outcome(TReplaceResult::Changed, found);
        if (std::rename(from.constData(), to.constData()) != 0)
            return Outcome(TReplaceResult::Failed);
        // The rename sets the file's change time: its stamp is taken after.
        return Outcome(TReplaceResult::Replaced, FileStampOf(temporaryFd));
    }
    return Outcome(TReplaceResult::Failed);
}

} // namespace platform
