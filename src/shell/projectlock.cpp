#include "shell/projectlock.h"

#include "platform/codepage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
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

// The lock file's bytes; empty when it is not there, cannot be read or is
// too long to be a lock.
QByteArray ReadLock(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLockSize)
        return {};
    return file.read(kMaxLockSize);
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

bool ProcessRuns(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

enum class Made { Yes, Exists, Failed };

// Makes the file with the text, failing when anything has its name.
Made MakeExclusive(const QString& path, const QByteArray& text)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return errno == EEXIST ? Made::Exists : Made::Failed;
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, std::size_t(text.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    const bool closed = ::close(fd) == 0;
    if (done != text.size() || !closed) {
        ::unlink(name.constData());
        return Made::Failed;
    }
    return Made::Yes;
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
    const QString path = LockFileOf(projectFile);
    // A second try after a dead run's lock went: another opener may have
    // made its own in between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (MakeExclusive(path, m_text)) {
        case Made::Yes:
            m_path = path;
            return TakeResult::Taken;
        case Made::Failed:
            return TakeResult::NotPossible;
        case Made::Exists:
            break;
        }
        const QByteArray found = ReadLock(path);
        const std::optional<TLockHolder> holder = ParseLock(found);
        if (!holder)
            return TakeResult::NotPossible;
        bool live = false;
        if (holder->host == HostName()) {
            live = ProcessRuns(holder->pid);
        } else {
            // Another machine's process cannot be asked; its holder renews
            // the lock's time while it runs.
            const QDateTime changed = QFileInfo(path).lastModified();
            live = changed.isValid() && changed.secsTo(QDateTime::currentDateTime()) < kStaleLockSeconds;
        }
        if (live) {
            m_other = *holder;
            return TakeResult::HeldByOther;
        }
        // The dead run's lock goes, as long as it is still the one read.
        if (ReadLock(path) != found || !QFile::remove(path))
            return TakeResult::NotPossible;
    }
    return TakeResult::NotPossible;
}

void TProjectLock::Release()
{
    if (!m_path.isEmpty() && ReadLock(m_path) == m_text)
        QFile::remove(m_path);
    m_path.clear();
}

void TProjectLock::Refresh()
{
    if (m_path.isEmpty())
        return;
    if (ReadLock(m_path) != m_text) {
        m_path.clear();
        return;
    }
    ::utimensat(AT_FDCWD, QFile::encodeName(m_path).constData(), nullptr, 0);
}

bool TProjectLock::Holds(const QString& projectFile) const
{
    return !m_path.isEmpty() && m_path == LockFileOf(projectFile) && ReadLock(m_path) == m_text;
}

} // namespace shell
