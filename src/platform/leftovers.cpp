#include "platform/leftovers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

namespace platform {

namespace {

// A save writes its temporary within seconds of the last change; one
// untouched for a minute belongs to no save still running.
constexpr qint64 kStaleFileSeconds = 60;

bool IsPlainFile(const QFileInfo& info) { return info.isFile() && !info.isSymLink(); }

bool BeginsWith(const QString& path, const QByteArray& marker)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(marker.size()) == marker;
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
    const QString prefix = QLatin1Char('.') + info.fileName();
    const QDir folder = info.absoluteDir();
    // Each temporary with the ones written beside it: those count as a
    // killed write's only through the temporary that carries the marker.
    std::map<QString, QStringList> writes;
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!entry.startsWith(prefix))
            continue;
        const QStringView rest = QStringView(entry).mid(prefix.size());
        if (IsTemporarySuffix(rest))
            writes[entry];
        else if (rest.size() == 14 && IsTemporarySuffix(rest.left(7)) && IsTemporarySuffix(rest.mid(7)))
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

} // namespace platform
