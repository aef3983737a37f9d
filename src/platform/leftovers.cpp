#include "platform/leftovers.h"

#include "platform/plainfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ctime>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A save writes its temporary within seconds of the last change; one
// untouched for a minute belongs to no save still running.
constexpr qint64 kStaleFileSeconds = 60;
// A folder of a process that has ended, untouched for this long, is no
// other running process's either.
constexpr std::time_t kStaleFolderSeconds = 10 * 60;
// Earlier versions named no process: a day untouched outlasts any report
// they read or wrote.
constexpr std::time_t kStaleLegacyFolderSeconds = 24 * 60 * 60;

bool IsPlainFile(const QFileInfo& info) { return info.isFile() && !info.isSymLink(); }

bool BeginsWith(const QString& path, const QByteArray& marker)
{
    const TFileHandle file = OpenPlainFile(path);
    QByteArray head(marker.size(), Qt::Uninitialized);
    return file && ::pread(file.Get(), head.data(), std::size_t(head.size()), 0) == head.size() && head == marker;
}

// The process a folder of MakePrivateTempFolder names after its prefix
// ("1234-XXXXXX"); 0 for a name of no such folder.
pid_t FolderProcess(QStringView rest)
{
    if (rest.size() < 8 || !IsTemporarySuffix(rest.right(7), QLatin1Char('-')))
        return 0;
    const QStringView digits = rest.chopped(7);
    if (digits.size() > 9 || digits.front() == u'0')
        return 0;
    pid_t pid = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
        pid = pid * 10 + (c.unicode() - u'0');
    }
    return pid;
}

bool ProcessEnded(pid_t pid) { return pid != ::getpid() && !ProcessRuns(pid); }

// When a folder and its entries last changed; -1 for a folder that is not
// the user's own and private, or that holds anything but plain files named
// memberPrefix....
std::time_t LastChangeOfPrivateFolder(const QString& path, QStringView memberPrefix)
{
    struct stat folder {};
    if (::lstat(QFile::encodeName(path).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode)
        || folder.st_uid != ::getuid() || (folder.st_mode & 077) != 0)
        return -1;
    std::time_t last = folder.st_mtime;
    const QDir dir(path);
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat file {};
        if (!entry.startsWith(memberPrefix)
            || ::lstat(QFile::encodeName(dir.filePath(entry)).constData(), &file) != 0 || !S_ISREG(file.st_mode))
            return -1;
        last = std::max(last, file.st_mtime);
    }
    return last;
}

} // namespace

bool IsTemporarySuffix(QStringView suffix, QChar separator)
{
    // Qt fills a temporary name's "XXXXXX" with ASCII letters only.
    if (suffix.size() != 7 || suffix[0] != separator)
        return false;
    for (const QChar c : suffix.mid(1)) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')))
            return false;
    }
    return true;
}

void RemoveStaleTemporaries(const QString& target, const QByteArray& marker)
{
    if (marker.isEmpty())
        return;
    const QFileInfo info(target);
    // The mark without its last character, which stands as the separator
    // of the random part.
    const QString prefix = QLatin1Char('.') + info.fileName() + kHiddenTemporaryMark.chopped(1).toString();
    const QChar separator = kHiddenTemporaryMark.back();
    const QDir folder = info.absoluteDir();
    // Each temporary with the ones written beside it: those count as a
    // killed write's only through the temporary that carries the marker.
    std::map<QString, QStringList> writes;
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!entry.startsWith(prefix))
            continue;
        const QStringView rest = QStringView(entry).mid(prefix.size());
        if (IsTemporarySuffix(rest, separator))
            writes[entry];
        else if (rest.size() == 14 && IsTemporarySuffix(rest.left(7), separator) && IsTemporarySuffix(rest.mid(7)))
            writes[entry.left(prefix.size() + 7)].append(entry);
    }
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-kStaleFileSeconds);
    for (const auto& [name, beside] : writes) {
        const QFileInfo temporary(folder.filePath(name));
        if (!IsPlainFile(temporary) || temporary.lastModified() >= stale
            || !BeginsWith(temporary.filePath(), marker))
            continue;
        // A write still running changes the file beside its temporary.
        QStringList removed;
        bool running = false;
        for (const QString& other : beside) {
            const QFileInfo file(folder.filePath(other));
            if (!IsPlainFile(file))
                continue;
            running = running || file.lastModified() >= stale;
            removed << file.filePath();
        }
        if (running)
            continue;
        for (const QString& path : removed)
            QFile::remove(path);
        QFile::remove(temporary.filePath());
    }
}

std::unique_ptr<QTemporaryDir> MakePrivateTempFolder(const QString& prefix)
{
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + prefix + QLatin1Char('-')
                                               + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    if (!dir->isValid())
        return nullptr;
    return dir;
}

void RemoveStaleTempFolders(const QString& prefix, QStringView memberPrefix)
{
    const QDir temp(QDir::tempPath());
    const std::time_t now = std::time(nullptr);
    for (const QString& entry : temp.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!entry.startsWith(prefix))
            continue;
        const QStringView rest = QStringView(entry).mid(prefix.size());
        std::time_t untouched = kStaleLegacyFolderSeconds;
        if (!IsTemporarySuffix(rest, QLatin1Char('-'))) {
            const pid_t pid = rest.startsWith(u'-') ? FolderProcess(rest.mid(1)) : 0;
            if (pid <= 0 || !ProcessEnded(pid))
                continue;
            untouched = kStaleFolderSeconds;
        }
        const QString path = temp.filePath(entry);
        const std::time_t last = LastChangeOfPrivateFolder(path, memberPrefix);
        if (last < 0 || now - last < untouched)
            continue;
        QDir(path).removeRecursively();
    }
}

} // namespace platform
