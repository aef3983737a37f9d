#pragma once
// Helpers for tests of what the program leaves in, and removes from,
// temporary folders.

#include "support/testsupport.h"

#include <QFile>

#include <ctime>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>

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

} // namespace testsupport
