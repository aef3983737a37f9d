/*
 * Looks at, opens, reads and removes files by name while insisting on regular files. Names are
 * examined with lstat, open files through their descriptor, and both yield the same device and
 * inode pair, so a caller can later tell whether a name still means the file it read. Reading
 * builds on opening, and removal on the look at the name. Failures come back as empty values or
 * false, not as exceptions.
 */
#include "platform/plainfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <limits>
#include <utility>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

TFileId IdOf(const struct stat& info)
{
    return TFileId{quint64(info.st_dev), quint64(info.st_ino)};
}

} // namespace

TEntryKind EntryKindOf(const QString& path, TFileId* id)
{
    struct stat info {};
    // ENOTDIR means a step before the last is no folder, so nothing can have the name. Other
    // errors, such as a folder without search permission, leave that open and must not count as
    // Missing. id is written only for a plain file.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? TEntryKind::Missing : TEntryKind::Other;
    if (!S_ISREG(info.st_mode))
        return TEntryKind::Other;
    if (id)
        *id = IdOf(info);
    return TEntryKind::PlainFile;
}

TFileHandle::~TFileHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source is left with -1, so its destructor does not close the descriptor a second time.
TFileHandle::TFileHandle(TFileHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

TFileId TFileHandle::Id() const
{
    struct stat info {};
    // An empty handle or a failed fstat gives the default id, with both numbers 0.
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return {};
    return IdOf(info);
}

TFileHandle OpenPlainFile(const QString& path, int access)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the
    // descriptor of a plain file then goes back to blocking reads.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (access & O_ACCMODE) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    // The handle owns the descriptor before the checks, so each early return below closes it. The
    // type is asked of the open file and not of the name, which could stand for another file by
    // now.
    TFileHandle handle(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return {};
    return handle;
}

std::optional<QByteArray> ReadPlainFile(const QString& path, qint64 maxSize, TFileId* id)
{
    const TFileHandle file = OpenPlainFile(path);
    if (!file)
        return std::nullopt;
    // One byte more than allowed tells a file that is too long.
    QByteArray bytes(maxSize + 1, Qt::Uninitialized);
    qint64 done = 0;
    // A read may deliver less than asked, so the loop runs until the buffer is full or the file
    // ends. With maxSize 100 the buffer holds 101 bytes: a file of 100 ends by itself, a longer
    // one fills it and is refused. An empty file gives an empty array, not nullopt.
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.Get(), bytes.data() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += n;
    }
    if (done > maxSize)
        return std::nullopt;
    bytes.truncate(done);
    if (id)
        *id = file.Id();
    return bytes;
}

bool RemovePlainFile(const QString& path, const TFileId& id)
{
    TFileId found;
    if (EntryKindOf(path, &found) != TEntryKind::PlainFile || found != id)
        return false;
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

bool ProcessRuns(qint64 pid)
{
    // To kill, 0 and negative numbers mean process groups, and a number too large for pid_t would
    // change in the cast. Signal 0 delivers nothing and only tests whether the process exists.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // EPERM: it runs, under another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString ResolvedFilePath(const QString& path)
{
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    // canonicalFilePath is empty when the path leads to no existing file.
    return resolved.isEmpty() ? info.absoluteFilePath() : resolved;
}

} // namespace platform
