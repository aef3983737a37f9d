#pragma once
// The program's private working folder and the folder test of start-up.
//
// Every running instance owns one folder QDir::tempPath() + "/TVR" + n: made
// with a single mkdir (mode 0700) for the first n whose mkdir succeeds, so
// two instances never share one and a folder left behind by a crashed run is
// never reused. The folder holds the lock file "TVR.LCK" (a QLockFile with the
// instance's PID) for as long as the instance lives; at start-up the folders
// "TVR" + n whose lock is no longer held by a running process are removed
// (RemoveDeadInstances), and nothing else in the temporary folder is touched.
//
// Inside it each open project gets a folder of its own ("P" + n, made by
// NewProjectFolder): a project being loaded is read whole into a fresh folder
// and only then replaces the open one, whose folder goes afterwards. PrjPath of
// the program is the open project's folder.
//
// How the main window uses it:
//   - FormCreate: shell::TWorkFolder::RemoveDeadInstances(); then
//     m_work = shell::TWorkFolder::Create() (raises platform::EInOutError with
//     a German text when no folder can be made; start-up shows it and ends);
//     the project object (project.h) takes it by reference.
//   - Shut-down: destroying the TWorkFolder removes its folder with everything
//     in it, after the project object went (which closes the tables).
//   - The spool folder and other folders the program must have: EnsureFolder.

#include <QString>

#include <memory>

class QLockFile;

namespace shell {

// The folder test: true only when path names an existing folder (a file of
// that name is no folder). Nothing is created.
bool DirExists(const QString& path);

// Makes the folder (with its parents) unless DirExists; raises
// platform::EInOutError with a German text naming the folder when it cannot
// be made, when a file of that name is in the way, or when nothing can be
// written into it.
void EnsureFolder(const QString& path);

class TWorkFolder {
public:
    // The name of the lock file inside an instance's folder.
    static inline const QString kLockName = QStringLiteral("TVR.LCK");

    // Makes the instance's folder below tempRoot (QDir::tempPath() when
    // empty): "TVR" + n for the first n whose mkdir succeeds, mode 0700, and
    // locks it. An unwritable tempRoot, or no free n below 10000, raises
    // platform::EInOutError naming tempRoot.
    static std::unique_ptr<TWorkFolder> Create(const QString& tempRoot = QString());

    // Removes every "TVR" + n folder below tempRoot (QDir::tempPath() when
    // empty) that is a real folder of this user whose lock file exists and
    // is not held by a running process. Folders without a lock file, links
    // and other users' folders are left alone. Answers how many went.
    static int RemoveDeadInstances(const QString& tempRoot = QString());

    // Removes the folder and everything in it (failures ignored).
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;

    // The instance's folder, with a trailing separator.
    const QString& Path() const { return m_path; }
    // The n of "TVR" + n.
    int Number() const { return m_number; }

    // A new empty folder "P" + k inside (k counting up), with a trailing
    // separator; raises platform::EInOutError when it cannot be made.
    QString NewProjectFolder();
    // Removes a folder made by NewProjectFolder with everything in it
    // (failures ignored). Any other path is left alone.
    void RemoveProjectFolder(const QString& folder);
    // Deletes every file directly in the folder (each failure ignored); only
    // paths inside this instance's folder are touched, subfolders stay.
    void ClearFiles(const QString& folder);

private:
    TWorkFolder(QString path, int number, std::unique_ptr<QLockFile> lock);
    bool IsOwnSubfolder(const QString& folder) const;

    QString m_path;
    int m_number = 0;
    int m_nextProject = 0;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace shell
