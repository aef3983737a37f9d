#include "platform/startfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {

std::function<QString()>& ProjectFolderSource()
{
    static std::function<QString()> source;
    return source;
}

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
    return !program.isEmpty() && QFileInfo(folder).canonicalFilePath() == program;
}

// A folder a dialog may start in.
bool IsUsable(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir() && !IsProgramFolder(folder);
}

} // namespace

void SetProjectFolderSource(std::function<QString()> source)
{
    ProjectFolderSource() = std::move(source);
}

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

QString FileDialogStartFolder()
{
    const std::function<QString()>& source = ProjectFolderSource();
    for (const QString& folder : {source ? source() : QString(), ChosenFolder()}) {
        if (IsUsable(folder))
            return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? QDir::cleanPath(documents) : QDir::homePath();
}

QString FileDialogStartPath(const QString& requested)
{
    if (requested.isEmpty())
        return FileDialogStartFolder();
    const QFileInfo wish(requested);
    if (wish.isAbsolute()) {
        if (wish.isDir())
            return IsUsable(requested) ? QDir::cleanPath(requested) : FileDialogStartFolder();
        if (IsUsable(wish.absolutePath()))
            return QDir::cleanPath(requested);
    }
    const QString name = wish.fileName();
    return name.isEmpty() ? FileDialogStartFolder() : QDir(FileDialogStartFolder()).filePath(name);
}

} // namespace platform
