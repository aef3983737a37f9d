#pragma once
// Helpers for tests of what the program leaves in, and removes from,
// temporary folders.

#include "support/testsupport.h"

#include <QFile>

#include <ctime>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// The system's temporary folder (QDir::tempPath) is a private one while the
// object lives, so that what a test leaves or removes there touches no
// other process.
class PrivateTempPath {
public:
    PrivateTempPath() : m_old(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(m_dir.Path()));
    }
    ~PrivateTempPath()
    {
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }
    PrivateTempPath(const PrivateTempPath&) = delete;
    PrivateTempPath& operator=(const PrivateTempPath&) = delete;
    QString File(const QString& name) const { return m_dir.File(name); }

private:
    TempFolder m_dir;
    QByteArray m_old;
    bool m_had = false;
};

// Makes a file or folder (a link itself, not its target) look last changed
// seconds ago.
inline void SetAge(const QString& path, int seconds)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set the time of " + path.toStdString());
}

// The process number of a process that has ended.
inline pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A project lock as another run writes it (shell/projectlock.h).
inline QByteArray LockText(const QString& user, const QString& host, qint64 pid)
{
    return QByteArrayLiteral("Tivaro-Sperre 1\n") + user.toLatin1() + '\n' + host.toLatin1() + '\n'
           + QByteArray::number(pid) + '\n' + QByteArray(32, 'c') + '\n';
}

// What a shared folder may hold at a name where the program expects a plain
// file of its own: a FIFO, a folder, or a symbolic link to target (which
// need not exist).
enum class NoPlainFile { Fifo, Folder, Link };

// Puts one at path and answers how it stands there.
inline struct stat PutNoPlainFile(const QString& path, NoPlainFile kind, const QString& target = QString())
{
    const QByteArray name = QFile::encodeName(path);
    int made = -1;
    switch (kind) {
    case NoPlainFile::Fifo:
        made = ::mkfifo(name.constData(), 0600);
        break;
    case NoPlainFile::Folder:
        made = ::mkdir(name.constData(), 0700);
        break;
    case NoPlainFile::Link:
        made = ::symlink(QFile::encodeName(target).constData(), name.constData());
        break;
    }
    struct stat info {};
    if (made != 0 || ::lstat(name.constData(), &info) != 0)
        throw std::runtime_error("cannot make " + path.toStdString());
    return info;
}

// Whether the entry at path is still the one before describes.
inline bool StillThere(const QString& path, const struct stat& before)
{
    struct stat now {};
    return ::lstat(QFile::encodeName(path).constData(), &now) == 0 && now.st_ino == before.st_ino
           && now.st_mode == before.st_mode;
}

inline void RemoveNoPlainFile(const QString& path, NoPlainFile kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == NoPlainFile::Folder)
        ::rmdir(name.constData());
    else
        ::unlink(name.constData());
}

} // namespace testsupport
