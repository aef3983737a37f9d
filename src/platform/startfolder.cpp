/*
 * Picks the folder or path a file dialog opens with. NoteChosenFile stores a folder in one static
 * string that later calls share without a lock. FileDialogStartFolder tries the project's folder,
 * then that one, then the documents folder, and FileDialogStartPath falls back on it when the
 * caller's wish cannot be used as it stands.
 */
#include "platform/startfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {

QString& ChosenFolder()
{
    static QString folder;
    return folder;
}

bool IsProgramFolder(const QString& folder)
{
    if (!QCoreApplication::instance())
        return false;
    const QString program = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    // Canonical paths resolve links and ".." and are empty for a path that does not exist; the
    // test of program keeps two empty results from counting as equal.
    return !program.isEmpty() && QFileInfo(folder).canonicalFilePath() == program;
}

// A folder a dialog may start in.
bool IsUsable(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir() && !IsProgramFolder(folder);
}

} // namespace

void NoteChosenFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    ChosenFolder() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void ForgetChosenFolder()
{
    ChosenFolder().clear();
}

QString FileDialogStartFolder(const QString& projectFolder)
{
    for (const QString& folder : {projectFolder, ChosenFolder()}) {
        if (IsUsable(folder))
            return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? QDir::cleanPath(documents) : QDir::homePath();
}

QString FileDialogStartPath(const QString& requested, const QString& projectFolder)
{
    if (requested.isEmpty())
        return FileDialogStartFolder(projectFolder);
    const QFileInfo wish(requested);
    if (wish.isAbsolute()) {
        if (wish.isDir())
            return IsUsable(requested) ? QDir::cleanPath(requested) : FileDialogStartFolder(projectFolder);
        if (IsUsable(wish.absolutePath()))
            return QDir::cleanPath(requested);
    }
    // A wish that ends in a separator has an empty file name, so the start folder alone is
    // returned.
    const QString name = wish.fileName();
    const QString start = FileDialogStartFolder(projectFolder);
    return name.isEmpty() ? start : QDir(start).filePath(name);
}

} // namespace platform
