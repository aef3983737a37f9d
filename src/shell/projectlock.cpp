#include "shell/projectlock.h"

#include "platform/codepage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

const QByteArray kLockHead = QByteArrayLiteral("Tivaro-Sperre 1");
// A lock is a few lines; anything longer is no lock of ours.
constexpr qint64 kMaxLockSize = 1024;

QString UserName()
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QString::number(::getuid()) : user;
}

QString HostName() { return QSysInfo::machineHostName(); }

// A line of the lock holds no line break.
QByteArray Line(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return platform::ToCp1252(line) + '\n';
}

// A lock file as read: its bytes, which file it is and when it was last
// renewed.
struct TLockFile {
    QByteArray bytes;
    platform::TFileId id;
    qint64 modifiedSecs = 0;
};

// The lock file at path; nothing when no plain file is there (also a link,
// a FIFO, a folder), it cannot be read or it is too long to be a lock.
std::optional<TLockFile> ReadLockFile(const QString& path)
{
    const platform::TFileHandle file = platform::OpenPlainFile(path);
    struct stat info {};
    if (!file || ::fstat(file.Get(), &info) != 0 || info.st_size > kMaxLockSize)
        return std::nullopt;
    TLockFile lock;
    lock.bytes.resize(qsizetype(info.st_size));
    if (::pread(file.Get(), lock.bytes.data(), std::size_t(lock.bytes.size()), 0) != lock.bytes.size())
        return std::nullopt;
    lock.id = file.Id();
    lock.modifiedSecs = qint64(info.st_mtim.tv_sec);
    return lock;
}

// The holder a lock file's bytes name; nothing for bytes that are no lock.
std::optional<TLockHolder> ParseLock(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() != 6 || lines[0] != kLockHead || !lines[5].isEmpty() || lines[4].size() != 32)
        return std::nullopt;
    for (const char c : lines[4]) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 pid = lines[3].toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return TLockHolder{platform::FromCp1252(lines[1]), platform::FromCp1252(lines[2]), pid};
}

qint64 NowSecs() { return QDateTime::currentSecsSinceEpoch(); }

bool IsLive(const TLockHolder& holder, qint64 modifiedSecs)
{
    if (holder.host == HostName())
        return platform::ProcessRuns(holder.pid);
    // Another machine's process cannot be asked; its holder renews the
    // lock's time while it runs. A time far ahead is no renewal but a wrong
    // clock, which would keep the project read-only until that day.
    const qint64 age = NowSecs() - modifiedSecs;
    return age > -TProjectLock::kStaleLockSeconds && age < TProjectLock::kStaleLockSeconds;
}

enum class Made { Yes, Exists, Failed };

// Writes the whole of text to fd.
bool WriteAll(int fd, const QByteArray& text)
{
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, std::size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The same on a disk that keeps no second name for a file (a FAT stick, some
// network shares): made exclusively in place, so that a reader may find it
// empty for a moment.
Made MakeInPlace(const QByteArray& name, const QByteArray& text, platform::TFileId* id)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return errno == EEXIST ? Made::Exists : Made::Failed;
    const platform::TFileHandle file(fd);
    if (!WriteAll(fd, text)) {
        ::unlink(name.constData());
        return Made::Failed;
    }
    *id = file.Id();
    return Made::Yes;
}

// Makes the file at path with the text, complete from the moment it has
// the name, failing when anything has the name already: written under a name
// of its own beside it, then linked to path. id receives the file made.
Made MakeComplete(const QString& path, const QByteArray& text, platform::TFileId* id)
{
    const QByteArray name = QFile::encodeName(path);
    QByteArray own = name + "-XXXXXX";
    const int fd = ::mkostemp(own.data(), O_CLOEXEC);
    if (fd < 0)
        return errno == EEXIST ? Made::Exists : Made::Failed;
    const platform::TFileHandle file(fd);
    // Readable to everyone who reads the folder: the next opener learns who
    // edits the project.
    if (::fchmod(fd, 0644) != 0 || !WriteAll(fd, text)) {
        ::unlink(own.constData());
        return Made::Failed;
    }
    int made = ::link(own.constData(), name.constData());
    const int error = errno;
    // Over a network share the answer of a link that was made can get lost;
    // the file then has its second name all the same.
    struct stat info {};
    if (made != 0 && error != EEXIST && ::fstat(fd, &info) == 0 && info.st_nlink == 2)
        made = 0;
    ::unlink(own.constData());
    if (made == 0) {
        *id = file.Id();
        return Made::Yes;
    }
    if (error == EEXIST)
        return Made::Exists;
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS)
        return MakeInPlace(name, text, id);
    return Made::Failed;
}

// A takeover mark of a run that died while it held it goes.
void RemoveStaleMark(const QString& mark)
{
    const std::optional<TLockFile> found = ReadLockFile(mark);
    if (found && std::abs(NowSecs() - found->modifiedSecs) > TProjectLock::kStaleTakeoverSeconds)
        platform::RemovePlainFile(mark, found->id);
}

} // namespace

TProjectLock::TProjectLock()
{
    m_text = kLockHead + '\n' + Line(UserName()) + Line(HostName()) + QByteArray::number(qint64(::getpid())) + '\n'
             + QUuid::createUuid().toByteArray(QUuid::Id128) + '\n';
}

TProjectLock::~TProjectLock() { Release(); }

QString TProjectLock::LockFileOf(const QString& projectFile)
{
    const QFileInfo info(projectFile);
    const QString folder = projectFile.left(projectFile.size() - info.fileName().size());
    return folder + QLatin1Char('.') + info.fileName() + QStringLiteral(".lock");
}

TProjectLock::TakeResult TProjectLock::Take(const QString& projectFile)
{
    if (Holds(projectFile))
        return TakeResult::Taken;
    Release();
    m_other = {};
    const QString path = LockFileOf(projectFile);
    const QString mark = path + QStringLiteral(".takeover");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDecideMilliseconds);
    // A lock that a disk without links has made in place is empty for a
    // moment; an empty file that stays so is no lock.
    const auto writtenBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (int round = 0;; ++round) {
        if (round > 0) {
            if (std::chrono::steady_clock::now() >= until)
                return TakeResult::Undecided;
            // Openers that started together look again at different times.
            std::this_thread::sleep_for(std::chrono::microseconds(500 + QRandomGenerator::global()->bounded(2000)));
        }
        switch (MakeComplete(path, m_text, &m_id)) {
        case Made::Yes:
            m_path = path;
            return TakeResult::Taken;
        case Made::Failed:
            return TakeResult::NotPossible;
        case Made::Exists:
            break;
        }
        const std::optional<TLockFile> found = ReadLockFile(path);
        if (!found) {
            // Gone since (released, or taken over), or no plain file at all.
            if (platform::EntryKindOf(path) != platform::TEntryKind::Other)
                continue;
            return TakeResult::NotPossible;
        }
        const std::optional<TLockHolder> holder = ParseLock(found->bytes);
        if (!holder) {
            if (found->bytes.isEmpty() && std::chrono::steady_clock::now() < writtenBy
                && std::abs(NowSecs() - found->modifiedSecs) <= 2)
                continue;
            return TakeResult::NotPossible;
        }
        m_other = *holder;
        if (IsLive(*holder, found->modifiedSecs))
            return TakeResult::HeldByOther;
        // A dead run's lock: removed only under the takeover mark, and only
        // while it is still the very lock read, so that no opener removes
        // the fresh lock of another.
        platform::TFileId markId;
        switch (MakeComplete(mark, m_text, &markId)) {
        case Made::Yes:
            break;
        case Made::Failed:
            return TakeResult::NotPossible;
        case Made::Exists:
            RemoveStaleMark(mark);
            continue;
        }
        const std::optional<TLockFile> again = ReadLockFile(path);
        if (again && again->id == found->id && again->bytes == found->bytes)
            platform::RemovePlainFile(path, found->id);
        const Made made = MakeComplete(path, m_text, &m_id);
        platform::RemovePlainFile(mark, markId);
        if (made == Made::Yes) {
            m_path = path;
            return TakeResult::Taken;
        }
        if (made == Made::Failed)
            return TakeResult::NotPossible;
        // Another opener made its lock while the name was free.
    }
}

bool TProjectLock::StillOwn() const
{
    const std::optional<TLockFile> found = ReadLockFile(m_path);
    return found && found->id == m_id && found->bytes == m_text;
}

void TProjectLock::Release()
{
    if (!m_path.isEmpty() && StillOwn())
        platform::RemovePlainFile(m_path, m_id);
    m_path.clear();
}

void TProjectLock::Refresh()
{
    if (m_path.isEmpty())
        return;
    if (!StillOwn()) {
        m_path.clear();
        return;
    }
    ::utimensat(AT_FDCWD, QFile::encodeName(m_path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
}

bool TProjectLock::Holds(const QString& projectFile) const
{
    return !m_path.isEmpty() && m_path == LockFileOf(projectFile) && StillOwn();
}

} // namespace shell
