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
#include "platform/plainfile.h"
#include "platform/replacefile.h"
#include "platform/uiservices.h"
#include "shell/checklist.h"
#include "shell/projectlock.h"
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
#include <QScopeGuard>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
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

// A file's path in the German quotes of the questions about other programs.
QString GermanQuoted(const QString& path)
{
    return QStringLiteral("\u201E") + QDir::toNativeSeparators(path) + QStringLiteral("\u201C");
}

// Who holds the file at path, as a second opener is told.
QString HeldText(const QString& path, TProjectLock::TakeResult taken, const TLockHolder& holder)
{
    if (taken == TProjectLock::TakeResult::Undecided)
        return GermanQuoted(path) + QStringLiteral(" wird gerade von einem anderen Programm geöffnet.");
    return GermanQuoted(path) + QStringLiteral(" wird bereits von ") + holder.user + QStringLiteral(" auf ")
           + holder.host + QStringLiteral(" bearbeitet.");
}

void ShowReadOnlyRefusal(const QString& path)
{
    platform::ShowInfo(QStringLiteral("Das Projekt ") + Quoted(path)
                       + QStringLiteral(" wurde schreibgeschützt geöffnet, da ein anderes Programm es bearbeitet.\n"
                                        "Es wird nicht gespeichert."));
}

// Folder and name of a path; the folder with a trailing separator.
std::pair<QString, QString> SplitPath(const QString& path)
{
    const QFileInfo info(path);
    return {platform::WithTrailingSeparator(info.path()), info.fileName()};
}

} // namespace

namespace {

// What a member's reader and writer work on. Reading, the check list's states
// go to checkStates and are taken when the project replaces the open one, and
// version is the format version of the file being read.
struct TMemberIo {
    calc::TProject& project;
    TCheckList& checkList;
    QByteArray* checkStates = nullptr;
    std::uint8_t version = 0;
};

// One member of a project file: its name, its place in the reading order
// (members are packed, written and named in the order of the table), whether
// a progress step follows its reading and its writing, and the two.
struct TProjectMember {
    QString name;
    int readRank;
    bool readStep;
    bool writeStep;
    void (*read)(TMemberIo& io);
    void (*write)(TMemberIo& io);
};

// The members in their packing order.
const std::array<TProjectMember, 13>& ProjectMembers()
{
    static const std::array<TProjectMember, 13> members{{
        {model::TOptionList::kFileName, 0, false, true,
         [](TMemberIo& io) {
             io.project.Options().LoadFromFile(io.version);
         },
         [](TMemberIo& io) { io.project.Options().SaveToFile(); }},
        {finance::kAbuArchiveName, 3, true, true, [](TMemberIo& io) { io.project.AssetRegister().LoadFromArchive(); },
         [](TMemberIo& io) { io.project.AssetRegister().SaveToArchive(); }},
        {calc::kVariArchiveFileName, 2, true, true, [](TMemberIo& io) { io.project.Vari().LoadFromArchive(io.version); },
         [](TMemberIo& io) { io.project.Vari().SaveToArchive(); }},
        // The cost-unit tree.
        {QStringLiteral("MGSTRCT.STR"), 4, true, true,
         [](TMemberIo& io) { io.project.Strukt(StructureKind::KT).LoadFromProject(); },
         [](TMemberIo& io) { io.project.Strukt(StructureKind::KT).SaveToProject(); }},
        // The cost-centre tree.
        {QStringLiteral("KSTSTRCT.STR"), 5, true, true,
         [](TMemberIo& io) { io.project.Strukt(StructureKind::KST).LoadFromProject(); },
         [](TMemberIo& io) { io.project.Strukt(StructureKind::KST).SaveToProject(); }},
        {structure::TGlobalParamList::kFileName, 1, true, false,
         [](TMemberIo& io) { io.project.GlobalParams().LoadFromFile(); },
         [](TMemberIo& io) { io.project.GlobalParams().SaveToFile(); }},
        // The accounts tree: the global parameters name nodes of the two
        // trees read before it.
        {QStringLiteral("KASTRCT.STR"), 6, true, true,
         [](TMemberIo& io) {
             io.project.GlobalParams().ResolveReferences();
             io.project.Strukt(StructureKind::KA).LoadFromProject();
         },
         [](TMemberIo& io) { io.project.Strukt(StructureKind::KA).SaveToProject(); }},
        {QStringLiteral("CHECK.LST"), 7, true, true,
         [](TMemberIo& io) { *io.checkStates = io.checkList.ReadStates(io.project.WorkFolder()); },
         [](TMemberIo& io) { io.checkList.SaveToFile(io.project.WorkFolder()); }},
        {finance::kVdbArchiveName, 8, true, true, [](TMemberIo& io) { io.project.TransactionDB().LoadFromArchive(); },
         [](TMemberIo& io) { io.project.TransactionDB().SaveToArchive(); }},
        {calc::TKZList::kFileName, 12, true, false, [](TMemberIo& io) { io.project.KeyFigures().LoadFromFile(); },
         [](TMemberIo& io) { io.project.KeyFigures().SaveToFile(); }},
        {model::TPreisRate::kFileName, 9, true, true, [](TMemberIo& io) { io.project.PriceIndex().LoadFromFile(); },
         [](TMemberIo& io) { io.project.PriceIndex().SaveToFile(); }},
        {QStringLiteral("SINFO.STR"), 10, false, false, [](TMemberIo& io) { io.project.StruktNotes().LoadFromProject(); },
         [](TMemberIo& io) { io.project.StruktNotes().SaveToProject(); }},
        {structure::kStockArchiveName, 11, false, true, [](TMemberIo& io) { io.project.RHBList().LoadFromProject(); },
         [](TMemberIo& io) { io.project.RHBList().SaveToProject(); }},
    }};
    return members;
}

} // namespace

const QStringList& ProjectMemberNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const TProjectMember& member : ProjectMembers())
            list << member.name;
        return list;
    }();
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
    // The stored password value the prompt accepted; empty when the file has
    // none.
    QString password;
    QByteArray checkStates;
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
    m_lock = std::make_unique<TProjectLock>();
    m_lockRefresh.setInterval(TProjectLock::kRefreshLockSeconds * 1000);
    connect(&m_lockRefresh, &QTimer::timeout, this, [this] { m_lock->Refresh(); });
    m_lockRefresh.start();
    m_cacheWatch.setInterval(100);
    connect(&m_cacheWatch, &QTimer::timeout, this, [this] {
        // A load or a save under way waits for the results itself.
        if (!m_busy && m_project->CalcTable().WaitForCacheWrite(std::chrono::milliseconds(0)))
            CacheWritten();
    });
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
    IdentityChanged();
}

void TProjectFiles::IdentityChanged()
{
    // The file dialogs start beside the project's file; a project without
    // one has no folder of its own (FilePath is then the program folder).
    m_project->SetFileFolder(HasOwnFile() ? m_filePath : QString());
    emit identityChanged();
}

QString TProjectFiles::TitleName() const
{
    return IsTemplateName(m_fileName) ? kUntitledName : m_fileName;
}

bool TProjectFiles::HasOwnFile() const
{
    return TitleName().compare(kUntitledName, Qt::CaseInsensitive) != 0;
}

QString TProjectFiles::DialogFileName() const
{
    return HasOwnFile() ? FullPath() : TitleName();
}

void TProjectFiles::PostLoadAction(int wParam)
{
    m_postLoadAction = std::uint8_t((wParam & 0xFF) + 1);
    emit postLoadActionReceived();
}

// ------------------------------------------------------------ progress

void TProjectFiles::StartProgress(const QString& text)
{
    if (!m_inputHold)
        m_inputHold.emplace();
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
    m_inputHold.reset();
}

void TProjectFiles::AwaitCacheWrite()
{
    calc::TCalcTable& table = m_project->CalcTable();
    if (!table.WaitForCacheWrite(std::chrono::milliseconds(0))) {
        // A large model's results take a while to pack: the window stays
        // painted meanwhile and says what it waits for (a bar without an
        // end, as the packing tells no progress); the user's input is held,
        // as the project may be replaced next.
        const auto restore = qScopeGuard([this, busy = std::exchange(m_busy, true)] { m_busy = busy; });
        const platform::TUserInputHold hold;
        emit progressStarted(QStringLiteral("Speicher Rechenergebnisse..."), 0);
        platform::Ui().ProcessEvents();
        while (!table.WaitForCacheWrite(std::chrono::milliseconds(50)))
            platform::Ui().ProcessEvents();
        EndProgress();
    }
    CacheWritten();
}

void TProjectFiles::CacheWritten()
{
    m_cacheWatch.stop();
    if (!m_project->CalcTable().FinishCacheWrite())
        platform::ShowError(QStringLiteral("Die Rechenergebnisse zum Projekt ") + Quoted(m_cacheTarget)
                            + QStringLiteral(" konnten nicht gespeichert werden.\n\n")
                            + QStringLiteral("Beim nächsten Öffnen des Projekts ist eine Neuberechnung erforderlich."));
}

// ------------------------------------------------------------ load

std::optional<QString> TProjectFiles::AskStoredPassword(const QString& expected)
{
    const std::optional<QString> typed = AskPassword(expected);
    m_passwordAsked = true;
    if (!typed)
        return std::nullopt;
    // A password of the older form is stored as its hash from now on.
    return expected.isEmpty() || model::IsPasswordHash(expected) ? expected : model::HashPassword(*typed);
}

std::unique_ptr<TProjectFiles::TLoaded> TProjectFiles::ReadProject(const QString& path)
{
    auto loaded = std::make_unique<TLoaded>();
    loaded->folder = m_work.NewProjectFolder();
    try {
        ReadInto(*loaded, path);
    } catch (...) {
        // The partly read project goes with its folder; the open one was
        // never touched.
        loaded->project.reset();
        m_work.RemoveProjectFolder(loaded->folder);
        throw;
    }
    return loaded;
}

void TProjectFiles::ReadInto(TLoaded& loaded, const QString& path)
{
    // The project is read whole beside the open one, which stays current:
    // every reader works on the project it is handed.
    loaded.project = calc::CreateModelObjects(loaded.folder);
    calc::TProject& project = *loaded.project;

    model::ArchiveInfo info;
    model::TUnpackOptions options;
    options.info = &info;
    options.signature = kProjectSignature;
    options.passwordCheck = [this, &loaded](const QString& stored) {
        // A block no save of ours wrote is a damaged file: refused before
        // anyone is asked, and before its count could cost anything.
        if (model::IsRefusedPasswordHash(stored))
            throw TLoadFailure{int(model::UnpackResult::NotAnArchive)};
        const std::optional<QString> accepted = AskStoredPassword(stored);
        if (accepted)
            loaded.password = *accepted;
        return bool(accepted);
    };
    // Only a plain file is read: a FIFO would hold the open up for ever.
    if (platform::EntryKindOf(path) != platform::TEntryKind::PlainFile)
        throw TLoadFailure{int(model::UnpackResult::NoArchive)};
    // The archive ends where the trailer starts: the reader reads only the
    // bytes before it.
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

    std::vector<const TProjectMember*> order;
    for (const TProjectMember& member : ProjectMembers())
        order.push_back(&member);
    std::sort(order.begin(), order.end(),
              [](const TProjectMember* a, const TProjectMember* b) { return a->readRank < b->readRank; });
    TMemberIo io{project, m_checkList, &loaded.checkStates, version};
    for (const TProjectMember* member : order) {
        member->read(io);
        if (member->readStep)
            Step(10);
    }
    project.SetModelVersion(6);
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
}

bool TProjectFiles::LoadProject(const QString& folderIn, const QString& nameIn)
{
    // A command reached while a load or a save pumps events waits for it.
    if (m_busy)
        return false;
    // The cache of the last save, when it is still being packed, is in place
    // before a cache beside the file is looked for.
    AwaitCacheWrite();
    m_passwordAsked = false;
    m_postLoadAction = 0;
    const QString folder = platform::WithTrailingSeparator(folderIn);
    QString name = nameIn;
    const bool quiet = IsTemplateName(name);
    if (!quiet) {
        // The name as the disk has it; a file that is not there keeps the
        // name asked for, so that the message names it.
        const QString found = platform::FindFileIgnoringCase(folder, name);
        if (!found.isEmpty())
            name = QFileInfo(found).fileName();
    }
    const QString path = folder + name;
    // A project opened through a link is the file the link leads to.
    const QString resolved = platform::ResolvedFilePath(path);

    // The file's lock, unless this program holds it already (the project
    // opened again); a file that another program edits is opened
    // read-only, or not at all.
    std::unique_ptr<TProjectLock> lock;
    TOpenFile::ReadOnly readOnly = TOpenFile::ReadOnly::No;
    if (!quiet && platform::EntryKindOf(resolved) == platform::TEntryKind::PlainFile && !m_lock->Holds(resolved)) {
        lock = std::make_unique<TProjectLock>();
        const TProjectLock::TakeResult taken = lock->Take(resolved);
        if (taken == TProjectLock::TakeResult::HeldByOther || taken == TProjectLock::TakeResult::Undecided) {
            if (platform::Ui().ShowMessage(platform::MsgKind::Confirmation, QStringLiteral("Bestätigung"),
                                           HeldText(path, taken, lock->Holder())
                                               + QStringLiteral(" Schreibgeschützt öffnen?"),
                                           platform::MbYes | platform::MbNo)
                != platform::MbYes)
                return false;
            readOnly = taken == TProjectLock::TakeResult::HeldByOther ? TOpenFile::ReadOnly::HeldByOther
                                                                      : TOpenFile::ReadOnly::Undecided;
        }
    }

    QString text;
    if (!quiet) {
        AddToFileHistory(path);
        text = QStringLiteral("Lade Datei ") + path.toLower() + QStringLiteral("...");
    } else {
        text = QStringLiteral("Erzeuge neues Projekt...");
    }
    // Whichever way the load ends, the user's input comes back.
    const auto releaseInput = qScopeGuard([this] { m_inputHold.reset(); });
    StartProgress(text);

    std::unique_ptr<TLoaded> loaded;
    int failure = -1;
    // The file as it is before it is read: a save over it asks when another
    // program changes it meanwhile.
    const std::optional<platform::TFileStamp> stamp =
        quiet ? std::nullopt : platform::FileStampOf(resolved);
    // A cache beside the file is checked against the file once it is open.
    std::optional<TFingerprintAside> fingerprint;
    if (calc::TCalcTable::IsCacheFile(calc::TCalcTable::CacheFileOf(resolved)))
        fingerprint.emplace(resolved);
    m_busy = true;
    try {
        loaded = ReadProject(resolved);
    } catch (const TLoadFailure& f) {
        failure = f.code;
    } catch (const std::exception&) {
        failure = 0;
    }
    m_busy = false;

    if (failure >= 0) {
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

    m_projectPassword = loaded->password;
    m_checkList.TakeStates(loaded->checkStates);
    Replace(std::move(loaded->project), loaded->folder);
    m_filePath = folder;
    m_fileName = name;
    if (quiet) {
        LeaveFile();
    } else {
        // The lock of the file before goes with it; a project opened
        // read-only holds none.
        if (readOnly != TOpenFile::ReadOnly::No)
            m_lock->Release();
        else if (lock)
            m_lock = std::move(lock);
        m_file = TOpenFile{path, resolved, stamp, readOnly};
    }
    if (IsReadOnly())
        m_project->Watcher().SetWriteAllowed(false);
    IdentityChanged();
    m_project->Watcher().SetNeedsRecalc(true);
    m_project->Watcher().SetFiled();
    emit progressText(QStringLiteral("Lade Daten für Projekt ") + path.toLower() + QStringLiteral("..."));
    platform::Ui().ProcessEvents();
    m_project->CalcTable().LoadCalcCache(m_project->WorkFolder(), resolved,
                                         fingerprint ? fingerprint->Result() : std::function<QByteArray()>{});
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
    // The old project waits for its cache when it goes.
    AwaitCacheWrite();
    const QString folder = m_work.NewProjectFolder();
    std::unique_ptr<calc::TProject> project;
    try {
        project = calc::CreateModelObjects(folder);
    } catch (...) {
        m_work.RemoveProjectFolder(folder);
        throw;
    }
    Replace(std::move(project), folder);
    LeaveFile();
    m_projectPassword.clear();
    m_fileName = kUntitledName;
    IdentityChanged();
    m_project->Watcher().SetNeedsRecalc(true);
    m_project->Watcher().SetFiled();
    emit projectReplaced(*m_project);
}

void TProjectFiles::LeaveFile()
{
    m_lock->Release();
    m_file = TOpenFile{};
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
        IdentityChanged();
    }
    return true;
}

// ------------------------------------------------------------ save

std::optional<platform::TFileStamp> TProjectFiles::WriteProject(const QString& target,
                                                                std::optional<platform::TFileStamp> expected)
{
    calc::TProject& project = *m_project;
    TMemberIo io{project, m_checkList};
    for (const TProjectMember& member : ProjectMembers()) {
        member.write(io);
        if (member.writeStep)
            Step(10);
    }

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
    QTemporaryFile temporary;
    if (!platform::OpenHiddenTemporary(temporary, target, model::ArchiveHead(kProjectSignature)))
        throw platform::EInOutError(platform::FileWriteErrorText(target));
    const QString temporaryName = temporary.fileName();
    temporary.close();
    if (!model::PackArchive(members, temporaryName, options))
        throw platform::EInOutError(platform::FileWriteErrorText(target));
    m_openSave.WriteTrailer(temporaryName);
    // The file keeps the permissions of the one it replaces; a new one gets
    // the user's usual ones, not the temporary file's private mode.
    const platform::TFileHandle written = platform::OpenPlainFile(temporaryName);
    if (!written || ::fchmod(written.Get(), TargetMode(target)) != 0 || ::fsync(written.Get()) != 0)
        throw platform::EInOutError(platform::FileWriteErrorText(target));
    // Another program may have saved while this one wrote: the check and the
    // replacement are one step, and a version that came meanwhile is
    // overwritten only when the user says so.
    for (;;) {
        const platform::TReplaceOutcome outcome =
            platform::ReplaceIfUnchanged(written.Get(), temporaryName, target, expected);
        switch (outcome.result) {
        case platform::TReplaceResult::Replaced:
            temporary.setAutoRemove(false);
            return outcome.written;
        case platform::TReplaceResult::Failed:
            throw platform::EInOutError(platform::FileWriteErrorText(target));
        case platform::TReplaceResult::Changed:
            // A file that cannot even be looked at is not overwritten blind.
            if (!outcome.found)
                throw platform::EInOutError(platform::FileWriteErrorText(target));
            if (!AskOverwriteChanged(target))
                return std::nullopt;
            expected = outcome.found;
            break;
        }
    }
}

bool TOpenFile::AsFiledOnDisk() const
{
    const std::optional<platform::TFileStamp> now = platform::FileStampOf(resolved);
    return now && stamp && *now == *stamp;
}

bool TOpenFile::UnchangedOnDisk() const
{
    return AsFiledOnDisk() || platform::EntryKindOf(resolved) == platform::TEntryKind::Missing;
}

bool TProjectFiles::AskOverwriteChanged(const QString& shownPath)
{
    return platform::Ui().ShowMessage(
               platform::MsgKind::Confirmation, QStringLiteral("Bestätigung"),
               QStringLiteral("Die Datei ") + GermanQuoted(shownPath)
                   + QStringLiteral(" wurde seit dem Öffnen von einem anderen Programm geändert.\n"
                                    "Trotzdem überschreiben und die andere Fassung verwerfen?"),
               platform::MbYes | platform::MbNo | platform::MbDefaultNo)
           == platform::MbYes;
}

std::optional<std::unique_ptr<TProjectLock>> TProjectFiles::TakeTargetLock(const QString& shownPath,
                                                                           const QString& resolved)
{
    auto lock = std::make_unique<TProjectLock>();
    const TProjectLock::TakeResult taken = lock->Take(resolved);
    switch (taken) {
    case TProjectLock::TakeResult::Taken:
        return lock;
    case TProjectLock::TakeResult::NotPossible:
        return std::unique_ptr<TProjectLock>();
    case TProjectLock::TakeResult::HeldByOther:
    case TProjectLock::TakeResult::Undecided:
        break;
    }
    platform::ShowError(HeldText(shownPath, taken, lock->Holder())
                        + QStringLiteral("\nDas Projekt wird nicht unter diesem Namen gespeichert."));
    return std::nullopt;
}

bool TProjectFiles::SaveProject()
{
    return SaveProjectAs(m_filePath, m_fileName);
}

bool TProjectFiles::SaveProjectAs(const QString& folder, const QString& name)
{
    if (m_busy)
        return false;
    // The last save's cache is in place before this save clears what killed
    // saves left beside the file.
    AwaitCacheWrite();
    const QString target = folder + name;
    if (IsReadOnly()) {
        ShowReadOnlyRefusal(FullPath());
        return false;
    }
    // Saved through a link, the file the link leads to gets the project,
    // and the link stays.
    const QString resolved = platform::ResolvedFilePath(target);
    const bool sameFile = !m_file.path.isEmpty() && resolved == m_file.resolved;
    // The project edited under a name of its own holds that file's lock,
    // unless another program does: then it keeps its own file.
    const bool ownFile = !IsTemplateName(name) && name.compare(kUntitledName, Qt::CaseInsensitive) != 0;
    std::unique_ptr<TProjectLock> targetLock;
    if (ownFile && !sameFile) {
        std::optional<std::unique_ptr<TProjectLock>> taken = TakeTargetLock(target, resolved);
        if (!taken)
            return false;
        targetLock = std::move(*taken);
    }
    // The file as this program last saw it: the one read or written last,
    // or for another file the one there now (which the user agreed to
    // replace).
    std::optional<platform::TFileStamp> expected = sameFile ? m_file.stamp : platform::FileStampOf(resolved);
    if (sameFile && !m_file.UnchangedOnDisk()) {
        if (!AskOverwriteChanged(target))
            return false;
        expected = platform::FileStampOf(resolved);
    }
    const auto releaseInput = qScopeGuard([this] { m_inputHold.reset(); });
    StartProgress(QStringLiteral("Speicher Datei ") + target + QStringLiteral("..."));
    m_busy = true;
    std::optional<platform::TFileStamp> stamp;
    try {
        stamp = WriteProject(resolved, expected);
        m_busy = false;
    } catch (const std::exception& error) {
        m_busy = false;
        // Member files written so far stay in the working folder, where the
        // next save writes them anew; the file on disk is the one before, and
        // the project keeps its name and the recent files their entries.
        EndProgress();
        const auto* own = dynamic_cast<const platform::Exception*>(&error);
        platform::ShowError(QStringLiteral("Das Projekt ") + Quoted(target)
                            + QStringLiteral(" konnte nicht gespeichert werden.")
                            + (own ? QStringLiteral("\n\n") + own->Message() : QString()));
        return false;
    }
    if (!stamp) {
        // The other program's version stays, and so does everything here.
        EndProgress();
        return false;
    }
    // Only a file that exists names the project and enters the recent files.
    AddToFileHistory(target);
    if (folder != m_filePath || name != m_fileName) {
        m_filePath = folder;
        m_fileName = name;
        IdentityChanged();
    }
    // The file written is the one a later save compares with; the lock of
    // the file before goes (a template written holds none).
    if (targetLock)
        m_lock = std::move(targetLock);
    else if (ownFile)
        m_lock->Take(resolved);
    else
        m_lock->Release();
    if (ownFile)
        m_file = TOpenFile{target, resolved, stamp, TOpenFile::ReadOnly::No};
    else
        m_file = TOpenFile{};
    emit progressText(QStringLiteral("Speicher Daten für Projekt ") + target + QStringLiteral("..."));
    platform::Ui().ProcessEvents();
    try {
        calc::TCalcTable& registry = m_project->CalcTable();
        std::optional<TFingerprintAside> fingerprint;
        if (registry.HasCacheContents() && !calc::TCalcTable::CacheFileOf(resolved).isEmpty())
            fingerprint.emplace(resolved);
        // Packed and compressed beside the user's next steps.
        registry.SaveCalcCache(m_project->WorkFolder(), resolved,
                               fingerprint ? fingerprint->Result() : std::function<QByteArray()>{}, true);
        m_cacheTarget = target;
        m_cacheWatch.start();
    } catch (const platform::Exception&) {
        // The cache only spares a calculation: one that could not be written
        // no longer matches the saved file and is ignored when it is opened.
    }
    Step(10);
    EndProgress();
    m_project->Watcher().SetFiled();
    return true;
}

void TProjectFiles::KeepResults()
{
    TWatchIt& watcher = m_project->Watcher();
    if (!watcher.ResultsToKeep() || !HasOwnFile() || m_busy || IsReadOnly())
        return;
    watcher.ResultsKept();
    const QString target = FullPath();
    // Only beside the very file the results were calculated from: another
    // program's version would take them for its own.
    if (m_file.path != target || !m_file.AsFiledOnDisk() || calc::TCalcTable::CacheFileOf(m_file.resolved).isEmpty())
        return;
    try {
        TFingerprintAside fingerprint(m_file.resolved);
        m_project->CalcTable().SaveCalcCache(m_project->WorkFolder(), m_file.resolved, fingerprint.Result(), true);
        m_cacheTarget = target;
        m_cacheWatch.start();
    } catch (const platform::Exception&) {
        // The cache only spares a calculation.
    }
}

// ------------------------------------------------------------ commands

bool TProjectFiles::QuerySaveChanges()
{
    if (!m_project->Watcher().GetDataChanged()) {
        KeepResults();
        return true;
    }
    const platform::MsgButton answer = platform::Ui().ShowMessage(
        platform::MsgKind::Confirmation, QStringLiteral("Bestätigung"),
        QStringLiteral("Das Projekt ") + Quoted(FullPath()) + QStringLiteral(" wurde geändert.\n\n")
            + QStringLiteral("Sollen die Änderungen gespeichert werden?"),
        platform::MbYes | platform::MbNo | platform::MbCancel);
    switch (answer) {
    case platform::MbYes:
    case platform::MbOk:
        FileSave();
        return !m_project->Watcher().GetDataChanged();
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
    m_openSave.fileName = DialogFileName();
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
    // The answer is not kept: the project's own password stays.
    const bool ok = AskStoredPassword(m_project->PropertyObject().GetStoredPassword()).has_value();
    if (!ok)
        platform::ShowInfo(QStringLiteral("Falsches Kennwort. Das Projekt wird nicht gespeichert."));
    return ok;
}

void TProjectFiles::FileSave()
{
    if (IsReadOnly()) {
        ShowReadOnlyRefusal(FullPath());
        return;
    }
    if (!m_project->Watcher().IsWriteAllowed() && m_project->PropertyObject().HasPassword() && !SaveWithProtection())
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
    if (IsReadOnly()) {
        ShowReadOnlyRefusal(FullPath());
        return;
    }
    if (askProtection && !m_project->Watcher().IsWriteAllowed() && !SaveWithProtection())
        return;
    m_openSave.fileName = DialogFileName();
    m_openSave.filter = kProjectFilter;
    if (!m_openSave.Execute(TOpenSave::kSave))
        return;
    const QFileInfo chosen(m_openSave.fileName);
    const QString folder = platform::WithTrailingSeparator(chosen.absolutePath());
    const QString name = WithProjectExtension(chosen.fileName());
    // A file that another program edits is refused before anything is
    // asked of it; the save takes the lock itself.
    const QString resolved = platform::ResolvedFilePath(folder + name);
    if (resolved != m_file.resolved && !TakeTargetLock(folder + name, resolved))
        return;
    if (QFileInfo::exists(folder + name)
        && platform::Ui().ShowMessage(platform::MsgKind::Confirmation, QStringLiteral("Bestätigung"),
                                      QStringLiteral("Die Datei ") + Quoted(folder + name)
                                          + QStringLiteral(" existiert bereits.\nSoll sie überschrieben werden?"),
                                      platform::MbYes | platform::MbNo)
               != platform::MbYes)
        return;
    if (SaveProjectAs(folder, name))
        emit historyChanged(FullPath());
}

} // namespace shell
