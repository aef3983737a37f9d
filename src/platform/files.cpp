/*
 * Reads and writes whole files and looks up names in folders. A file is replaced by one route: the
 * bytes go to a temporary beside the target, which is renamed over it only after the writes have
 * succeeded, so a reader finds either the old file or the complete new one. FolderEntries instead
 * walks a folder through the raw Linux directory call, refilling one block in the object that its
 * position fields index.
 */
#include "platform/files.h"

#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    // Read straight into the answer: a buffered file would first take a
    // block of 16 KiB, while most files read here are a few hundred bytes.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EInOutError(FileOpenErrorText(path));
    QByteArray bytes = file.readAll();
    // readAll() returns what it got before a failure, so only error() tells a broken read from a
    // file that is short or empty.
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(ReadErrorText());
    return bytes;
}

void WriteFileBytes(const QString& path, const QByteArray& bytes, FileSync sync)
{
    if (sync == FileSync::ToDisk) {
        QSaveFile file(path);
        // The order counts: commit() syncs and renames, and is reached only after a full write.
        // Otherwise the destructor discards the temporary and the target stays untouched.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw EInOutError(WriteErrorText());
        return;
    }
    // The template extends the target's own path because rename() works only within one file
    // system.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size() || !PlaceTemporaryFile(file, path))
        throw EInOutError(WriteErrorText());
}

bool PlaceTemporaryFile(QTemporaryFile& file, const QString& target)
{
    // Pushes Qt's buffer out while a write error can still stop the rename.
    if (!file.flush())
        return false;
    file.close();
    if (file.error() != QFileDevice::NoError
        || std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // The name is free again and may go to another file.
    file.setAutoRemove(false);
    return true;
}

bool OpenHiddenTemporary(QTemporaryFile& file, const QString& target, const QByteArray& marker)
{
    RemoveStaleTemporaries(target, marker);
    const QFileInfo info(target);
    file.setFileTemplate(info.absoluteDir().filePath(QLatin1Char('.') + info.fileName()
                                                     + kHiddenTemporaryMark.toString() + QStringLiteral("XXXXXX")));
    // The marker tells the temporary from other programs' files should
    // this write be killed.
    return file.open() && file.write(marker) == marker.size() && file.flush();
}

void MoveFileOver(const QString& source, const QString& target)
{
    // rename() replaces the target in one step: removing it first would lose
    // it whenever the rename then fails.
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        throw EInOutError(FileWriteErrorText(target));
}

QString WithTrailingSeparator(const QString& folder)
{
    // Empty stays empty because "/" would turn a path relative to the current folder into one from
    // the root.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

QString FindFileIgnoringCase(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    // An exact match also saves listing the folder.
    if (QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return {};
}

void CopyFileInto(QFile& file, qint64 size, BinaryWriter& writer)
{
    constexpr qint64 kBlock = qint64(1) << 20;
    QByteArray block(std::min(size, kBlock), Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        // With 2.5 MiB left the reads ask for 1, 1 and 0.5 MiB. A read may return less, so the
        // count goes by what arrived.
        const qint64 read = file.read(block.data(), std::min(left, kBlock));
        if (read <= 0)
            throw EInOutError(FileReadErrorText(file.fileName()));
        writer.WriteBytes(block.constData(), read);
        left -= read;
    }
}

FolderEntries::FolderEntries(const QString& folder)
    : m_fd(::open(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    static_assert(alignof(dirent64) <= 8);
}

FolderEntries::~FolderEntries()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

const char* FolderEntries::Next()
{
    while (m_fd >= 0 && !m_done) {
        // Both start at 0, so the first call reads a block too. A result of 0 or below ends the
        // walk for good.
        if (m_at >= m_got) {
            m_got = long(::getdents64(m_fd, m_block, sizeof m_block));
            m_at = 0;
            m_done = m_got <= 0;
            continue;
        }
        const auto* entry = reinterpret_cast<const dirent64*>(m_block + m_at);
        // Records vary in length, so the step comes from the record itself, and is taken before
        // the name test so that skipped entries are passed as well.
        m_at += entry->d_reclen;
        const char* name = entry->d_name;
        // Only "." and ".." are skipped; ".a" and "..a" are returned.
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
            return name;
    }
    return nullptr;
}

} // namespace platform
