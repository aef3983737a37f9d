/*
 * Claims a numbered folder below the temporary directory for this instance, keeps a lock file in
 * it as the sign of life, and hands out numbered project folders inside it. Create lets mkdir
 * alone decide who owns a folder and takes the lock afterwards; RemoveDeadInstances probes the
 * same lock file to tell abandoned folders from live ones. RemoveProjectFolder and ClearFiles
 * first check the path against the instance's own folder. Failures to create raise EInOutError,
 * failures to delete are ignored.
 */
#include "shell/workfolder.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <unistd.h>

namespace shell {

namespace {

// Bounds the instance numbers tried by Create and also the attempts of one NewProjectFolder call.
constexpr int kMaxInstances = 10000;

QString TempRoot(const QString& root)
{
    return QDir::cleanPath(root.isEmpty() ? QDir::tempPath() : root);
}

QString CannotMakeText(const QString& folder)
{
    return QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(QDir::toNativeSeparators(folder));
}

QString NotWritableText(const QString& folder)
{
    return QStringLiteral("In den Ordner \"%1\" kann nicht geschrieben werden.").arg(QDir::toNativeSeparators(folder));
}

// Creates a real file instead of asking for permission bits; QTemporaryFile deletes it again when
// probe goes out of scope.
bool CanWriteInto(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("probe_XXXXXX.tmp")));
    return probe.open();
}

// Made with 0700 in one step: there is no moment in which another user
// could look in or put something there.
constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                              | QFileDevice::WriteUser | QFileDevice::ExeUser;

} // namespace

bool DirExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

void EnsureFolder(const QString& path)
{
    const QString folder = QDir::cleanPath(path);
    if (!DirExists(folder)) {
        // Something that exists here but failed DirExists is a file in the way, which mkpath
        // cannot turn into a folder.
        if (QFileInfo::exists(folder) || !QDir().mkpath(folder) || !DirExists(folder))
            throw platform::EInOutError(CannotMakeText(folder));
    }
    if (!CanWriteInto(folder))
        throw platform::EInOutError(NotWritableText(folder));
}

TWorkFolder::TWorkFolder(QString path, int number, std::unique_ptr<QLockFile> lock)
    : m_path(std::move(path)), m_number(number), m_lock(std::move(lock))
{
}

std::unique_ptr<TWorkFolder> TWorkFolder::Create(const QString& tempRoot)
{
    const QString root = TempRoot(tempRoot);
    const QDir rootDir(root);
    if (!DirExists(root))
        throw platform::EInOutError(platform::FolderMissingText(root));
    for (int n = 0; n < kMaxInstances; ++n) {
        const QString name = QStringLiteral("TVR%1").arg(n);
        // The mkdir is the claim: whoever makes the folder owns it; one that
        // exists (a running instance's, a crashed run's, or anything else of
        // that name) is passed over.
        if (!rootDir.mkdir(name, kPrivate)) {
            // A failed mkdir with nothing of that name present means the root refuses new entries,
            // so higher numbers would fail too. With TVR0 and TVR1 taken, the loop passes over
            // both and claims number 2.
            if (!QFileInfo::exists(rootDir.filePath(name)))
                throw platform::EInOutError(NotWritableText(root));
            continue;
        }
        const QString path = platform::WithTrailingSeparator(rootDir.filePath(name));
        auto lock = std::make_unique<QLockFile>(path + kLockName);
        // Zero switches off the age limit: the lock goes stale only when its process is gone,
        // however long the instance runs.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            QDir(path).removeRecursively();
            throw platform::EInOutError(NotWritableText(path));
        }
        return std::unique_ptr<TWorkFolder>(new TWorkFolder(path, n, std::move(lock)));
    }
    throw platform::EInOutError(CannotMakeText(rootDir.filePath(QStringLiteral("TVR"))));
}

int TWorkFolder::RemoveDeadInstances(const QString& tempRoot)
{
    const QDir root(TempRoot(tempRoot));
    static const QRegularExpression kName(QStringLiteral("^TVR\\d+$"));
    int removed = 0;
    const QFileInfoList entries = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (!kName.match(entry.fileName()).hasMatch())
            continue;
        // Only real folders of this user: a link would lead the removal
        // elsewhere, and another user's folder is not ours to judge.
        if (entry.isSymLink() || !entry.isDir() || entry.ownerId() != ::getuid())
            continue;
        const QString lockPath = QDir(entry.absoluteFilePath()).filePath(kLockName);
        // An instance that has made its folder but not yet its lock looks just like this, so such
        // a folder must stay.
        if (!QFileInfo(lockPath).isFile())
            continue;
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0);
        // A lock whose process is gone counts as stale and is taken over;
        // one held by a running instance is refused.
        if (!lock.tryLock(0))
            continue;
        lock.unlock();
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

TWorkFolder::~TWorkFolder()
{
    // Released by hand, because the member would otherwise let go only after its file was deleted
    // with the folder.
    m_lock->unlock();
    QDir(m_path).removeRecursively();
}

QString TWorkFolder::NewProjectFolder()
{
    const QDir dir(m_path);
    for (int attempts = 0; attempts < kMaxInstances; ++attempts) {
        // The counter moves on even when the name is taken or its folder was removed later: after
        // P0 and P1 comes P2, though P0 may be gone.
        const QString name = QStringLiteral("P%1").arg(m_nextProject++);
        if (dir.mkdir(name, kPrivate))
            return platform::WithTrailingSeparator(dir.filePath(name));
        if (!QFileInfo::exists(dir.filePath(name)))
            break;
    }
    throw platform::EInOutError(CannotMakeText(dir.filePath(QStringLiteral("P%1").arg(m_nextProject))));
}

// Accepts direct children only. For /tmp/TVR0, the path /tmp/TVR0/P1 passes, /tmp/TVR0/P1/x fails
// on its parent, and /tmp/TVR01 fails on the added slash.
bool TWorkFolder::IsOwnSubfolder(const QString& folder) const
{
    const QString clean = QDir::cleanPath(folder);
    const QString own = QDir::cleanPath(m_path);
    if (!clean.startsWith(own + QLatin1Char('/')))
        return false;
    const QFileInfo info(clean);
    return info.isDir() && !info.isSymLink() && info.absolutePath() == own;
}

void TWorkFolder::RemoveProjectFolder(const QString& folder)
{
    if (IsOwnSubfolder(folder))
        QDir(QDir::cleanPath(folder)).removeRecursively();
}

void TWorkFolder::ClearFiles(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (clean != QDir::cleanPath(m_path) && !IsOwnSubfolder(clean))
        return;
    QDir dir(clean);
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        // Without its lock file the folder would be skipped by RemoveDeadInstances after a crash
        // and stay behind.
        if (clean == QDir::cleanPath(m_path) && file.fileName() == kLockName)
            continue;
        QFile::remove(file.absoluteFilePath());
    }
}

} // namespace shell
