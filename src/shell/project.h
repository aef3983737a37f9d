#pragma once
// The open project's files: its identity (AppPath, PrjPath, FilePath,
// FileName), loading and saving it as a project file (".tvr"), the file
// commands New, Open, Reopen, Save and Save As, the save-changes question,
// the project password and the post-load action. TProjectFiles owns the open
// project (calc::TProject); everything else reaches it through Project() or
// calc::CurrentProject().
//
// A project file is a packed archive (model/archive.h): block 1 the signature
// kProjectSignature, block 2 the project's stored password value, the
// information record (first int32 the model version), then the members in
// the order of ProjectMemberNames(), followed by the comment trailer
// (trailer.h). A member whose component wrote no file is left out. One table
// in project.cpp holds the members: their names in packing order, which is
// also the order they are written in, and the order they are read in.
//
// Loading reads the file whole into a fresh project in a folder of its own
// (TWorkFolder::NewProjectFolder), beside the open project, which stays
// current meanwhile; the fresh project becomes current (MakeCurrent) and is
// handed to the windows (projectReplaced) only once it is complete, and the
// password and check-list states read with it are taken over then. A file
// that cannot be read, a refused password or a damaged member leaves
// the open project untouched until the failure message was shown; then the
// program goes on with a fresh project from the template "DEFAULT.INF"
// without asking to save the one before (or, when the template itself cannot
// be read, with the model set-up's empty project, after one message).
//
// Saving writes every member into the project's folder, packs them into a
// temporary file beside the target, appends the trailer and renames it over
// the target only when complete. A failed save says so in a German message,
// leaves the previous file as it was and the data marked as changed.
//
// Another program on the same file (another window of this program, or one
// on another machine over a shared folder):
//   - The file is remembered as it was read or last written (TOpenFile: its
//     path as opened and with its links followed, its stamp, its lock, why
//     it is read-only). A save compares the file on the disk with that
//     stamp before it writes and once more right before its file replaces
//     the old one, in one step with the replacement
//     (platform::ReplaceIfUnchanged): when another program changed the file,
//     it asks whether to overwrite the other program's version, default No;
//     No writes nothing and the save reports that it did not save.
//   - A project opened through a link is saved to the file the link leads
//     to, and the link stays; the lock, the save's temporaries and the
//     results cache lie beside that file.
//   - A project opened from a file holds the lock beside it (projectlock.h)
//     until another project replaces it or the program ends. An open that
//     finds another holder's live lock, or cannot tell whether another
//     opener takes the file at the same moment, asks whether to open the
//     file read-only; No leaves everything as it was (LoadProject answers
//     false and emits nothing). A project opened read-only (IsReadOnly) may
//     not be edited (its watcher's edit permission is off, and the main
//     window keeps it so) nor saved. Save As onto a file that another
//     program holds is refused with the holder's name, and the project
//     keeps its file, its name and its lock.

// How the main window uses it:
//   - It makes one TProjectFiles after the working folder (workfolder.h),
//     with the program folder; the constructor makes the first project
//     (CreateModelObjects), named "Unbenannt.tvr" in FilePath = AppPath.
//     Start-up must have called RegisterProjectFileDialogs and
//     RegisterPasswordDialogs (ui/projectfiledlg.h, ui/passworddlg.h) on
//     platform::Ui(); without them the core falls back to the plain file
//     and password questions of platform::Ui().
//   - Menu commands call FileNew, FileOpen, FileReOpen, FileSave, FileSaveAs
//     and OpenRecentFile(path) (the path behind a recent-file caption);
//     FormCloseQuery calls QuerySaveChanges; StartupOpen calls
//     OpenFromStart(path) for the command line or the start-up choice.
//   - Progress: progressStarted(text, maximum) shows BarPanel with the text in
//     FileLabel, progressChanged(position) moves ProgressBar, progressText
//     replaces the label, progressFinished hides BarPanel again. The same
//     positions also go to platform::Ui().SetProgress. Between steps the
//     core pumps events through platform::Ui().ProcessEvents.
//   - projectAboutToBeReplaced(old): every window that shows the old project
//     (report, chart, structure, variant windows) must close or let go of it
//     here; it is destroyed right after. projectReplaced(new) follows: the
//     windows are made anew for it, the variant menu and box rebuilt.
//   - loadFinished(ok) as the last step of every load: the main window
//     runs its settings command and the structure-cost command there.
//   - identityChanged: FilePath or FileName changed; UpdateTitle.
//   - historyChanged(path): the recent-file menus are to be rebuilt with path
//     (the core has already added it with AddToFileHistory).
//   - postLoadActionReceived: a request came through the per-user channel
//     (postloadchannel.h); the main window beeps.
//   - Questions and messages go through platform::Ui(): the save-changes
//     question (Yes/No/Cancel), the overwrite question, the error boxes.

#include "shell/checklist.h"
#include "shell/trailer.h"

#include "platform/filedigest.h"
#include "platform/uiservices.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace calc {
class TProject;
}

namespace shell {

class TProjectLock;
class TWorkFolder;

// The file of the open project as this program holds it.
struct TOpenFile {
    // Why the project may be neither edited nor saved.
    enum class ReadOnly {
        No,
        HeldByOther, // another program's live lock was there
        Undecided,   // another opener was taking the lock at the same moment
    };

    // The path as opened or saved, as the user named it; empty while the
    // project has no file of its own (new, from a template).
    QString path;
    // The file path names with its links followed: where saves write, what
    // the lock, the save's temporaries and the results cache are named after.
    QString resolved;
    // The file as this program last read or wrote it; nothing when there
    // was none.
    std::optional<platform::TFileStamp> stamp;
    ReadOnly readOnly = ReadOnly::No;

    // Whether the file at resolved is still the one read or written last
    // (the one comparison of stamps).
    bool AsFiledOnDisk() const;
    // The same, or the file is gone: a file that is gone has nothing to
    // lose.
    bool UnchangedOnDisk() const;
};

// Block 1 of every project file.
inline const QString kProjectSignature = QStringLiteral("Was hat Trelmovaski gegen meine Mutter...?");
// The name of a project that was never saved under a name of its own.
inline const QString kUntitledName = QStringLiteral("Unbenannt.tvr");
// The template of New, in the program folder; "QXW.INF" is loaded the same
// quiet way.
inline const QString kTemplateName = QStringLiteral("DEFAULT.INF");
inline const QString kQuietTemplateName = QStringLiteral("QXW.INF");
inline const QString kProjectFilter = QStringLiteral("Tivaro-Dateien|*.tvr");
// The progress maximum of a load and a save.
inline constexpr int kProjectProgressMax = 110;

// The thirteen member files of a project, in their packing order.
const QStringList& ProjectMemberNames();

// The project password prompt (the dialog TCheckPWDlg): the caller fills
// expected; the dialog offers three tries and fills typed on success.
struct TPasswordCheck {
    static constexpr int kMaxTries = 3;
    // The stored value the typed text must match (model::PasswordMatches).
    QString expected;
    // The text that matched.
    QString typed;
    int failures = 0;
    // Set by a registered dialog when it ran; without one the core asks
    // through platform::Ui().AskPassword.
    bool shown = false;

    enum class Answer { Match, TryAgain, GiveUp };
    // One try: Match, or TryAgain until the third failure, which is GiveUp.
    Answer Try(const QString& text);
};
// Asks for a password against the stored value: through the dialog registered
// for "TCheckPWDlg" (receives a TPasswordCheck&), else up to three
// platform::Ui().AskPassword questions. Answers the typed text that matched,
// or nothing when cancelled or given up.
std::optional<QString> AskPassword(const QString& expected);

// Save As' name rule: from the first ".tvr" (as written) on, the rest goes,
// then ".tvr" is appended: "plan.TVR" gives "plan.TVR.tvr", "plan.tvr.bak"
// gives "plan.tvr".
QString WithProjectExtension(const QString& fileName);

class TProjectFiles : public QObject {
    Q_OBJECT

public:
    // The identity at start: FilePath = AppPath, FileName "Unbenannt.tvr";
    // the first project is made in a new folder of work. appPath is the
    // program folder (where "DEFAULT.INF" lies). Raises what
    // CreateModelObjects raises.
    TProjectFiles(TWorkFolder& work, const QString& appPath, QObject* parent = nullptr);
    ~TProjectFiles() override;

    // --- the open project and its identity
    calc::TProject& Project() const { return *m_project; }
    // The program folder, with a trailing separator.
    const QString& AppPath() const { return m_appPath; }
    // The open project's working folder, with a trailing separator.
    QString PrjPath() const;
    // Folder of the project file, with a trailing separator.
    const QString& FilePath() const { return m_filePath; }
    const QString& FileName() const { return m_fileName; }
    QString FullPath() const { return m_filePath + m_fileName; }
    // Names the project file without saving (tools that write a project to
    // a path of their choice); folder gets a trailing separator.
    void SetIdentity(const QString& folder, const QString& name);
    // FileName for the title: "Unbenannt.tvr" in place of the templates.
    QString TitleName() const;
    // Whether the project was loaded from or saved to a file of its own
    // (not new, not from a template).
    bool HasOwnFile() const;
    // Whether the project was opened read-only because another program
    // edits its file: it is neither edited nor saved.
    bool IsReadOnly() const { return m_file.readOnly != TOpenFile::ReadOnly::No; }
    // The project's file as this program holds it.
    const TOpenFile& OpenFile() const { return m_file; }
    // The comment and the project file dialogs (trailer.h).
    TOpenSave& OpenSaveDialogs() { return m_openSave; }
    // The check list of the open project (checklist.h): its states come with
    // each project read and go into each project saved.
    TCheckList& CheckList() { return m_checkList; }

    // The stored password value of the open project (a hash, in files of the
    // older form the password itself; empty: none). The password command
    // sets it and marks the project changed itself.
    const QString& ProjectPassword() const { return m_projectPassword; }
    void SetProjectPassword(const QString& stored) { m_projectPassword = stored; }
    // Whether the password prompt ran during the last load.
    bool PasswordAsked() const { return m_passwordAsked; }

    // --- load and save
    // LoadProject(folder, name): see the top of this file. Answers whether
    // the file was loaded (false: the message was shown and a new project
    // made). Emits loadFinished either way. While another load or a save is
    // under way it does nothing and answers false; so does SaveProject. So
    // does it when the user declines to open a file that another program
    // edits read-only.
    bool LoadProject(const QString& folder, const QString& name);
    // Saves to FilePath + FileName. False after a failure (shown to the user).
    bool SaveProject();
    // Saves to folder (with a trailing separator) + name, which name the
    // project once the file is written. A failed save leaves the project's
    // name and the recent files as they were. False, with nothing written,
    // on a project opened read-only and when the user keeps a file that
    // another program changed (see the top of this file).
    bool SaveProjectAs(const QString& folder, const QString& name);
    // Waits until the results of the last save are packed, pumping events
    // and showing the wait (progressStarted with maximum 0) when they are
    // not yet; load, save, a new project and the end of the program wait so.
    // Commands reached meanwhile are refused as during a load.
    void AwaitCacheWrite();
    // A load, a save or AwaitCacheWrite is under way.
    bool IsBusy() const { return m_busy; }

    // --- commands
    // True when the caller may go on: nothing changed, saved, or "No".
    // Unchanged, the results calculated since the file was read or saved go
    // beside it (KeepResults); no question is asked for them.
    bool QuerySaveChanges();
    // Packs the watcher's results to keep beside the unchanged project file,
    // as a save would, when that file is still the one read or saved.
    void KeepResults();
    void FileNew();
    void FileOpen();
    void FileReOpen();
    void FileSave();
    void FileSaveAs();
    // A recent-file entry's path: loaded with its comment; nothing for a path
    // without a folder.
    void OpenRecentFile(const QString& path);
    // The start-up open of a path (command line, last file): load, then its
    // comment. False when the file does not exist (nothing happens).
    bool OpenFromStart(const QString& path);

    // --- post-load action
    // The per-user channel's request: the field := low byte + 1. A load
    // clears it first; a load that ends with 2 or 3 in it saves at once.
    void PostLoadAction(int wParam);
    std::uint8_t PostLoadActionValue() const { return m_postLoadAction; }

signals:
    void progressStarted(const QString& text, int maximum);
    void progressText(const QString& text);
    void progressChanged(int position);
    void progressFinished();
    void projectAboutToBeReplaced(calc::TProject& old);
    void projectReplaced(calc::TProject& project);
    void loadFinished(bool ok);
    void identityChanged();
    void historyChanged(const QString& path);
    void postLoadActionReceived();

private:
    // FilePath or FileName changed: the model learns its file's folder, the
    // windows the new name.
    void IdentityChanged();
    struct TLoaded;
    // The password prompt of the archive reader and of protected saves: the
    // value to store for the project (expected, or the hash of the typed
    // password when expected is of the older form), nothing when refused.
    // Sets PasswordAsked.
    std::optional<QString> AskStoredPassword(const QString& expected);
    // Reads the file into a fresh project; raises on any failure with the
    // reader's code.
    std::unique_ptr<TLoaded> ReadProject(const QString& path);
    void ReadInto(TLoaded& loaded, const QString& path);
    void Replace(std::unique_ptr<calc::TProject> project, const QString& folder);
    // Writes the project over target (a path with its links followed),
    // expected to be in the state expected (nothing: no file). Answers the
    // stamp of the file written; nothing when another program changed the
    // target and the user keeps that version.
    std::optional<platform::TFileStamp> WriteProject(const QString& target,
                                                     std::optional<platform::TFileStamp> expected);
    // The question whether to overwrite the version of target that another
    // program wrote; true for Yes.
    bool AskOverwriteChanged(const QString& shownPath);
    // Save As onto a file that another program holds: refused after the
    // message; otherwise the target's lock, taken (empty when none can be
    // made).
    std::optional<std::unique_ptr<TProjectLock>> TakeTargetLock(const QString& shownPath, const QString& resolved);
    // The project no longer has a file of its own (new, from a template):
    // the lock of the one before goes.
    void LeaveFile();
    // The write-protection password before a save; false (after the
    // message) when refused.
    bool SaveWithProtection();
    void FileSaveAs(bool askProtection);
    // What the open and save dialogs start with: the project's file, or
    // only its name while it has no file (the dialogs pick the folder).
    QString DialogFileName() const;
    // After a failed load: the template, else the empty project.
    void NewAfterFailure();
    // New without the question: false when the template is missing (after
    // the message).
    bool LoadTemplate();
    void NewEmptyProject();
    // The results of the last save are packed: the watch for them ends, and
    // when they could not be written the user is told that the project
    // will open asking for a recalculation.
    void CacheWritten();
    void Step(int delta);
    void StartProgress(const QString& text);
    void EndProgress();

    TWorkFolder& m_work;
    QString m_appPath;
    QString m_filePath;
    QString m_fileName;
    QString m_projectPassword;
    bool m_passwordAsked = false;
    std::uint8_t m_postLoadAction = 0;
    int m_position = 0;
    // A load or a save is under way (they pump events).
    bool m_busy = false;
    // Looks now and then whether the results packed aside are written, so
    // that a failure is told while the user goes on, not only at the next
    // save; the file they belong to.
    QTimer m_cacheWatch;
    QString m_cacheTarget;
    // The user's input waits from the start of a load's or a save's progress
    // to its end: an edit in between would go with the project replaced.
    std::optional<platform::TUserInputHold> m_inputHold;
    // The project's file; its lock beside it, renewed now and then.
    TOpenFile m_file;
    std::unique_ptr<TProjectLock> m_lock;
    QTimer m_lockRefresh;
    TOpenSave m_openSave;
    TCheckList m_checkList;
    QString m_projectFolder;
    std::unique_ptr<calc::TProject> m_project;
};

} // namespace shell
