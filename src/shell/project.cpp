#include "shell/project.h"

#include "calc/run/calctable.h"
#include "calc/run/keyfigures.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "finance/abus.h"
#include "finance/vorgabendb.h"
#include "model/archive.h"
#include "model/horizon.h"
#include "model/options.h"
#include "model/passwordhash.h"
#include "model/preisrate.h"
#include "model/reallist.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/uiservices.h"
#include "shell/checklist.h"
#include "shell/recentfiles.h"
#include "shell/settings.h"
#include "shell/watchit.h"
#include "shell/workfolder.h"
#include "structure/globalparams.h"
#include "structure/notes.h"
#include "structure/stock.h"
#include "structure/strukt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <future>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

using structure::StructureKind;

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

bool IsTemplateName(const QString& name)
{
    return name.compare(kTemplateName, Qt::CaseInsensitive) == 0
           || name.compare(kQuietTemplateName, Qt::CaseInsensitive) == 0;
}

// The text of a failed load by the archive reader's code (any exception
// counts as code 0).
QString LoadFailureText(int code, const QString& path)
{
    QString text;
    switch (code) {
    case 2:
        text = QStringLiteral("Die Datei ") + Quoted(path) + QStringLiteral("\nist keine TIVARO-Datei.");
        break;
    case 3:
        text = QStringLiteral("Ungültiges Kennwort. Die Datei\n") + Quoted(path) + QStringLiteral("\nwird nicht geladen.");
        break;
    default:
        text = QStringLiteral("Fehler beim Lesen der Datei ") + Quoted(path) + QLatin1Char('.');
        break;
    }
    return text + QStringLiteral("\n\nEin neues Projekt wird erzeugt.");
}

// A load that ends early, with the code of its message.
struct TLoadFailure {
    int code;
};

// The mode of a project file written over target.
mode_t TargetMode(const QString& target)
{
    struct stat info {};
    if (::stat(QFile::encodeName(target).constData(), &info) == 0)
        return info.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Folder and name of a path; the folder with a trailing separator.
std::pair<QString, QString> SplitPath(const QString& path)
{
    const QFileInfo info(path);
    return {platform::WithTrailingSeparator(info.path()), info.fileName()};
}

} // namespace

const QStringList& ProjectMemberNames()
{
    static const QStringList names{
        model::TOptionList::kFileName,       // "OPTIONS.OPT"
        finance::kAbuArchiveName,            // "ABUS.ABU"
        calc::kVariArchiveFileName,          // "VARIS.VAR"
        QStringLiteral("MGSTRCT.STR"),       // cost-unit tree
        QStringLiteral("KSTSTRCT.STR"),      // cost-centre tree
        structure::TGlobalParamList::kFileName, // "GPARAMS.PRM"
        QStringLiteral("KASTRCT.STR"),       // accounts tree
        QStringLiteral("CHECK.LST"),
        finance::kVdbArchiveName,            // "VDB.VDB"
        calc::TKZList::kFileName,            // "KZLST.LST"
        model::TPreisRate::kFileName,        // "PRICE.NDX"
        QStringLiteral("SINFO.STR"),
        structure::kStockArchiveName,        // "LAGER.LGR"
    };
    return names;
}

// ------------------------------------------------------------ passwords

TPasswordCheck::Answer TPasswordCheck::Try(const QString& text)
{
    if (model::PasswordMatches(text, expected)) {
        typed = text;
        return Answer::Match;
    }
    ++failures;
    return failures >= kMaxTries ? Answer::GiveUp : Answer::TryAgain;
}

std::optional<QString> AskPassword(const QString& expected)
{
    TPasswordCheck check;
    check.expected = expected;
    const bool ok = platform::Ui().Edit(QStringLiteral("TCheckPWDlg"), check);
    if (check.shown)
        return ok ? std::optional<QString>(check.typed) : std::nullopt;
    // No dialog of ours: the plain prompt, with the same three tries.
    for (;;) {
        const std::optional<QString> text =
            platform::Ui().AskPassword(QStringLiteral("Kennwortabfrage"), QStringLiteral("Kennwort :"));
        if (!text)
            return std::nullopt;
        switch (check.Try(*text)) {
        case TPasswordCheck::Answer::Match:
            return check.typed;
        case TPasswordCheck::Answer::GiveUp:
            return std::nullopt;
        case TPasswordCheck::Answer::TryAgain:
            break;
        }
    }
}

QString WithProjectExtension(const QString& fileName)
{
    const qsizetype at = fileName.indexOf(QStringLiteral(".tvr"));
    return (at < 0 ? fileName : fileName.left(at)) + QStringLiteral(".tvr");
}

// ------------------------------------------------------------ the object

namespace {

// The fingerprint that binds the result cache to the project file, worked
// out on a thread of its own while the load or the cache's other members go
// on: the SHA-256 of a large file costs as much as a good part of its load.
// The thread only reads the file; a thread that cannot be started leaves the
// work to the cache itself.
class TFingerprintAside {
public:
    explicit TFingerprintAside(const QString& projectFile)
    {
        try {
            m_result = std::async(std::launch::async, [projectFile] {
                           return calc::TCalcTable::CacheFingerprint(projectFile);
                       }).share();
        } catch (const std::system_error&) {
        }
    }
    // Waits for the thread and answers its result or raises its error.
    std::function<QByteArray()> Result() const
    {
        if (!m_result.valid())
            return {};
        return [result = m_result] { return result.get(); };
    }

private:
    std::shared_future<QByteArray> m_result;
};

} // namespace

struct TProjectFiles::TLoaded {
    QString folder;
    std::unique_ptr<calc::TProject> project;
};

TProjectFiles::TProjectFiles(TWorkFolder& work, const QString& appPath, QObject* parent)
    : QObject(parent), m_work(work), m_appPath(platform::WithTrailingSeparator(appPath))
{
    m_filePath = m_appPath;
    m_fileName = kUntitledName;
    m_openSave.filter = kProjectFilter;
    m_projectFolder = m_work.NewProjectFolder();
    try {
        m_project = calc::CreateModelObjects(m_projectFolder);
    } catch (...) {
        m_work.RemoveProjectFolder(m_projectFolder);
        throw;
    }
    m_project->MakeCurrent();
    ProjectCheckList().SetFolder(m_projectFolder);
}

TProjectFiles::~TProjectFiles()
{
    m_project.reset();
    m_work.RemoveProjectFolder(m_projectFolder);
}

QString TProjectFiles::PrjPath() const
{
    return m_project->WorkFolder();
}

void TProjectFiles::SetIdentity(const QString& folder, const QString& name)
{
    m_filePath = platform::WithTrailingSeparator(folder);
    m_fileName = name;
    emit identityChanged();
}

QString TProjectFiles::TitleName() const
{
    return IsTemplateName(m_fileName) ? kUntitledName : m_fileName;
}

void TProjectFiles::PostLoadAction(int wParam)
{
    m_postLoadAction = std::uint8_t((wParam & 0xFF) + 1);
    emit postLoadActionReceived();
}

// ------------------------------------------------------------ progress

void TProjectFiles::StartProgress(const QString& text)
{
    m_position = 0;
    emit progressStarted(text, kProjectProgressMax);
    platform::Ui().SetProgress(0, kProjectProgressMax);
    platform::Ui().ProcessEvents();
}

void TProjectFiles::Step(int delta)
{
    m_position += delta;
    emit progressChanged(m_position);
    platform::Ui().SetProgress(m_position, kProjectProgressMax);
}

void TProjectFiles::EndProgress()
{
    emit progressFinished();
    platform::Ui().SetProgress(0, 0);
    platform::Ui().ProcessEvents();
}

// ------------------------------------------------------------ load

bool TProjectFiles::AskProjectPassword(const QString& expected)
{
    const std::optional<QString> typed = AskPassword(expected);
    m_passwordAsked = true;
    if (!typed)
        return false;
    // A password of the older form is stored as its hash from now on.
    m_projectPassword =
        expected.isEmpty() || model::IsPasswordHash(expected) ? expected : model::HashPassword(*typed);
    return true;
}

std::unique_ptr<TProjectFiles::TLoaded> TProjectFiles::ReadProject(const QString& path)
{
    auto loaded = std::make_unique<TLoaded>();
    loaded->folder = m_work.NewProjectFolder();
    try {
        ReadInto(*loaded, path);
    } catch (...) {
        // The partly read project goes with its folder; the open one comes
        // back as it was (the caller makes it current again).
        loaded->project.reset();
        m_work.RemoveProjectFolder(loaded->folder);
        throw;
    }
    return loaded;
}

void TProjectFiles::ReadInto(TLoaded& loaded, const QString& path)
{
    loaded.project = calc::CreateModelObjects(loaded.folder);
    calc::TProject& project = *loaded.project;
    // The members' readers work on the current model (the alias of its
    // tables, the horizon, the variants).
    project.MakeCurrent();

    model::ArchiveInfo info;
    model::TUnpackOptions options;
    options.info = &info;
    options.signature = kProjectSignature;
    options.passwordCheck = [this](const QString& stored) { return AskProjectPassword(stored); };
    // The archive ends where the trailer starts: the reader reads only the
    // bytes before it.
    if (QFileInfo(path).isFile())
        options.length = TrailerStart(path);
    // The members are working copies in a private folder; the project file
    // stays the one on the disk.
    options.syncToDisk = false;
    const model::UnpackResult result = model::UnpackArchive(path, loaded.folder, options);
    if (result != model::UnpackResult::Ok)
        throw TLoadFailure{int(result)};
    // The members are read in the layout of the version that wrote them.
    const std::uint8_t version = info.present ? std::uint8_t(info.GetVersion()) : 0;
    Step(10);

    project.Options().LoadFromFile(version);
    project.GlobalParams().LoadFromFile();
    Step(10);

    project.Vari().LoadFromArchive(version);
    Step(10);
    project.AssetRegister().LoadFromArchive();
    Step(10);
    project.Strukt(StructureKind::KT).LoadFromProject();
    Step(10);
    project.Strukt(StructureKind::KST).LoadFromProject();
    Step(10);

    project.GlobalParams().ResolveReferences();
    project.Strukt(StructureKind::KA).LoadFromProject();
    Step(10);
    ProjectCheckList().SetFolder(loaded.folder);
    ProjectCheckList().LoadFromFile();
    Step(10);
    project.TransactionDB().LoadFromArchive();
    Step(10);
    project.PriceIndex().LoadFromFile();
    Step(10);

    project.StruktNotes().LoadFromProject();
    project.RHBList().LoadFromProject();
    project.KeyFigures().LoadFromFile();
    Step(10);
    platform::Ui().ProcessEvents();
}

void TProjectFiles::Replace(std::unique_ptr<calc::TProject> project, const QString& folder)
{
    emit projectAboutToBeReplaced(*m_project);
    std::unique_ptr<calc::TProject> old = std::exchange(m_project, std::move(project));
    const QString oldFolder = std::exchange(m_projectFolder, folder);
    m_project->MakeCurrent();
    old.reset();
    m_work.RemoveProjectFolder(oldFolder);
    ProjectCheckList().SetFolder(m_projectFolder);
}

bool TProjectFiles::LoadProject(const QString& folderIn, const QString& nameIn)
{
    // A command reached while a load or a save pumps events waits for it.
    if (m_busy)
        return false;
    m_passwordAsked = false;
    m_postLoadAction = 0;
    const QString folder = platform::WithTrailingSeparator(folderIn);
    QString name = nameIn;
    const bool quiet = IsTemplateName(name);
    QString text;
    if (!quiet) {
        // The name as the disk has it; a file that is not there keeps the
        // name asked for, so that the message names it.
        const QString found = platform::FindFileIgnoringCase(folder, name);
        if (!found.isEmpty())
            name = QFileInfo(found).fileName();
        AddToFileHistory(folder + name);
        text = QStringLiteral("Lade Datei ") + (folder + name).toLower() + QStringLiteral("...");
    } else {
        text = QStringLiteral("Erzeuge neues Projekt...");
    }
    const QString path = folder + name;
    StartProgress(text);

    // What a failed load must put back: the fresh project is read beside the
    // open one, which stays current until the new one is whole.
    const QString savedPassword = m_projectPassword;
    const QString savedCheckFolder = ProjectCheckList().Folder();
    std::unique_ptr<TLoaded> loaded;
    int failure = -1;
    // A cache beside the file is checked against the file once it is open.
    std::optional<TFingerprintAside> fingerprint;
    if (QFileInfo(calc::TCalcTable::ChangeFileExtension(QStringLiteral("cal"), path)).isFile())
        fingerprint.emplace(path);
    m_busy = true;
    try {
        loaded = ReadProject(path);
    } catch (const TLoadFailure& f) {
        failure = f.code;
    } catch (const std::exception&) {
        failure = 0;
    }
    m_busy = false;

    if (failure >= 0) {
        m_project->MakeCurrent();
        m_projectPassword = savedPassword;
        ProjectCheckList().SetFolder(savedCheckFolder);
        EndProgress();
        platform::Ui().ShowMessage(platform::MsgKind::Error, QStringLiteral("Fehler"), LoadFailureText(failure, path),
                                   platform::MbOk);
        // A template that cannot be read is not tried again: the program
        // goes on with the set-up's empty project.
        if (quiet)
            NewEmptyProject();
        else
            NewAfterFailure();
        emit loadFinished(false);
        return false;
    }

    if (!m_passwordAsked)
        m_projectPassword.clear();
    Replace(std::move(loaded->project), loaded->folder);
    m_filePath = folder;
    m_fileName = name;
    emit identityChanged();
    WatchIt().SetNeedsRecalc(true);
    WatchIt().SetDataChanged(false);
    emit progressText(QStringLiteral("Lade Daten für Projekt ") + path.toLower() + QStringLiteral("..."));
    platform::Ui().ProcessEvents();
    m_project->CalcTable().LoadCalcCache(m_project->WorkFolder(), path,
                                         fingerprint ? fingerprint->Result() : std::function<QByteArray()>{});
    m_project->SetModelVersion(6);
    emit projectReplaced(*m_project);
    EndProgress();
    // A request that came while the load pumped events.
    if (m_postLoadAction == 2 || m_postLoadAction == 3)
        SaveProject();
    emit loadFinished(true);
    return true;
}

void TProjectFiles::NewEmptyProject()
{
    const QString folder = m_work.NewProjectFolder();
    std::unique_ptr<calc::TProject> project;
    try {
        project = calc::CreateModelObjects(folder);
    } catch (...) {
        m_work.RemoveProjectFolder(folder);
        throw;
    }
    Replace(std::move(project), folder);
    m_projectPassword.clear();
    m_fileName = kUntitledName;
    emit identityChanged();
    WatchIt().SetNeedsRecalc(true);
    WatchIt().SetDataChanged(false);
    emit projectReplaced(*m_project);
}

void TProjectFiles::NewAfterFailure()
{
    if (!LoadTemplate())
        NewEmptyProject();
}

bool TProjectFiles::LoadTemplate()
{
    if (!QFileInfo(m_appPath + kTemplateName).isFile()) {
        platform::Ui().ShowMessage(platform::MsgKind::Error, QStringLiteral("Fehler"),
                                   QStringLiteral("Die Datei >DEFAULT.INF< konnte nicht gefunden werden.\n"
                                                  "Installieren Sie diese Datei bitte in das "
                                                  "TIVARO-Programmverzeichnis."),
                                   platform::MbOk);
        return false;
    }
    // A template that fails has put the empty project in place itself.
    if (LoadProject(m_appPath, kTemplateName)) {
        m_fileName = kUntitledName;
        emit identityChanged();
    }
    return true;
}

// ------------------------------------------------------------ save

void TProjectFiles::WriteProject(const QString& target)
{
    calc::TProject& project = *m_project;
    project.Options().SaveToFile();
    Step(10);
    project.AssetRegister().SaveToArchive();
    Step(10);
    project.Vari().SaveToArchive();
    Step(10);
    project.Strukt(StructureKind::KT).SaveToProject();
    Step(10);
    project.Strukt(StructureKind::KST).SaveToProject();
    Step(10);
    project.GlobalParams().SaveToFile();
    project.Strukt(StructureKind::KA).SaveToProject();
    Step(10);
    ProjectCheckList().SaveToFile();
    Step(10);
    project.TransactionDB().SaveToArchive();
    Step(10);
    project.KeyFigures().SaveToFile();
    project.PriceIndex().SaveToFile();
    Step(10);
    project.StruktNotes().SaveToProject();
    project.RHBList().SaveToProject();
    Step(10);

    QStringList members;
    for (const QString& name : ProjectMemberNames())
        members << project.WorkFolder() + name;

    model::ArchiveInfo info;
    info.SetVersion(project.ModelVersion());
    info.present = 1;
    model::TPackOptions options;
    options.info = &info;
    options.signature = kProjectSignature;
    options.passwordBlock = m_projectPassword;
    options.compress = project.PropertyObject().IsCompress();
    options.eraseSources = true;
    // Synced once below, with its trailer.
    options.syncToDisk = false;

    // The archive and its trailer are made whole under a name of their own
    // beside the target, which they replace in one rename.
    const QFileInfo targetInfo(target);
    QTemporaryFile temporary(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
                             + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        throw platform::EInOutError(platform::FileWriteErrorText(target));
    const QString temporaryName = temporary.fileName();
    temporary.close();
    if (!model::PackArchive(members, temporaryName, options))
        throw platform::EInOutError(platform::FileWriteErrorText(target));
    m_openSave.WriteTrailer(temporaryName);
    {
        // The file keeps the permissions of the one it replaces; a new one
        // gets the user's usual ones, not the temporary file's private mode.
        QFile written(temporaryName);
        if (!written.open(QIODevice::ReadOnly) || ::fchmod(written.handle(), TargetMode(target)) != 0
            || ::fsync(written.handle()) != 0)
            throw platform::EInOutError(platform::FileWriteErrorText(target));
    }
    if (std::rename(QFile::encodeName(temporaryName).constData(), QFile::encodeName(target).constData()) != 0)
        throw platform::EInOutError(platform::FileWriteErrorText(target));
    temporary.setAutoRemove(false);
}

bool TProjectFiles::SaveProject()
{
    if (m_busy)
        return false;
    const QString target = FullPath();
    AddToFileHistory(target);
    StartProgress(QStringLiteral("Speicher Datei ") + target + QStringLiteral("..."));
    m_busy = true;
    try {
        WriteProject(target);
        m_busy = false;
    } catch (const std::exception& error) {
        m_busy = false;
        // Member files written so far stay in the working folder, where the
        // next save writes them anew; the file on disk is the one before.
        EndProgress();
        const auto* own = dynamic_cast<const platform::Exception*>(&error);
        platform::ShowError(QStringLiteral("Das Projekt ") + Quoted(target)
                            + QStringLiteral(" konnte nicht gespeichert werden.")
                            + (own ? QStringLiteral("\n\n") + own->Message() : QString()));
        return false;
    }
    emit progressText(QStringLiteral("Speicher Daten für Projekt ") + target + QStringLiteral("..."));
    platform::Ui().ProcessEvents();
    try {
        calc::TCalcTable& registry = m_project->CalcTable();
        std::optional<TFingerprintAside> fingerprint;
        if (registry.HasCacheContents())
            fingerprint.emplace(target);
        registry.SaveCalcCache(m_project->WorkFolder(), target,
                               fingerprint ? fingerprint->Result() : std::function<QByteArray()>{});
    } catch (const platform::Exception&) {
        // The cache only spares a calculation: one that could not be written
        // no longer matches the saved file and is ignored when it is opened.
    }
    Step(10);
    EndProgress();
    WatchIt().SetDataChanged(false);
    return true;
}

// ------------------------------------------------------------ commands

bool TProjectFiles::QuerySaveChanges()
{
    if (!WatchIt().GetDataChanged())
        return true;
    const platform::MsgButton answer = platform::Ui().ShowMessage(
        platform::MsgKind::Confirmation, QStringLiteral("Bestätigung"),
        QStringLiteral("Das Projekt ") + Quoted(FullPath()) + QStringLiteral(" wurde geändert.\n\n")
            + QStringLiteral("Sollen die Änderungen gespeichert werden?"),
        platform::MbYes | platform::MbNo | platform::MbCancel);
    switch (answer) {
    case platform::MbYes:
    case platform::MbOk:
        FileSave();
        return !WatchIt().GetDataChanged();
    case platform::MbNo:
        return true;
    default:
        return false;
    }
}

void TProjectFiles::FileNew()
{
    if (QuerySaveChanges())
        LoadTemplate();
}

void TProjectFiles::FileOpen()
{
    if (!QuerySaveChanges())
        return;
    m_openSave.fileName = FullPath();
    m_openSave.filter = kProjectFilter;
    if (!m_openSave.Execute(TOpenSave::kOpen))
        return;
    const QString path = m_openSave.fileName;
    AddToFileHistory(path);
    const auto [folder, name] = SplitPath(path);
    LoadProject(folder, name);
    emit historyChanged(folder + name);
}

void TProjectFiles::FileReOpen()
{
    if (QuerySaveChanges())
        LoadProject(m_filePath, m_fileName);
}

void TProjectFiles::OpenRecentFile(const QString& path)
{
    if (!QuerySaveChanges())
        return;
    const QFileInfo info(path);
    if (path.isEmpty() || !path.contains(QLatin1Char('/')) || info.fileName().isEmpty())
        return;
    const auto [folder, name] = SplitPath(path);
    if (LoadProject(folder, name) && QFileInfo(path).isFile())
        m_openSave.ReadTrailer(path, true);
    emit historyChanged(path);
}

bool TProjectFiles::OpenFromStart(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    const auto [folder, name] = SplitPath(path);
    if (LoadProject(folder, name))
        m_openSave.ReadTrailer(path, true);
    return true;
}

bool TProjectFiles::SaveWithProtection()
{
    // The prompt must not change the project's own password.
    const QString saved = m_projectPassword;
    const bool ok = AskProjectPassword(m_project->PropertyObject().GetStoredPassword());
    m_projectPassword = saved;
    if (!ok)
        platform::ShowInfo(QStringLiteral("Falsches Kennwort. Das Projekt wird nicht gespeichert."));
    return ok;
}

void TProjectFiles::FileSave()
{
    if (!IsWriteAllowed() && m_project->PropertyObject().HasPassword() && !SaveWithProtection())
        return;
    if (m_fileName.compare(kUntitledName, Qt::CaseInsensitive) != 0)
        SaveProject();
    else
        FileSaveAs(false);
}

void TProjectFiles::FileSaveAs()
{
    FileSaveAs(true);
}

void TProjectFiles::FileSaveAs(bool askProtection)
{
    if (askProtection && !IsWriteAllowed() && !SaveWithProtection())
        return;
    m_openSave.fileName = FullPath();
    m_openSave.filter = kProjectFilter;
    if (!m_openSave.Execute(TOpenSave::kSave))
        return;
    const QFileInfo chosen(m_openSave.fileName);
    const QString folder = platform::WithTrailingSeparator(chosen.absolutePath());
    const QString name = WithProjectExtension(chosen.fileName());
    if (QFileInfo::exists(folder + name)
        && platform::Ui().ShowMessage(platform::MsgKind::Confirmation, QStringLiteral("Bestätigung"),
                                      QStringLiteral("Die Datei ") + Quoted(folder + name)
                                          + QStringLiteral(" existiert bereits.\nSoll sie überschrieben werden?"),
                                      platform::MbYes | platform::MbNo)
               != platform::MbYes)
        return;
    m_filePath = folder;
    m_fileName = name;
    emit historyChanged(FullPath());
    SaveProject();
    emit identityChanged();
}

} // namespace shell
