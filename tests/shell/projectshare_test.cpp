// Two programs on one project file: two project objects in one process stand
// for two windows of the program, and files written by hand for another
// program or a run on another machine. A save over a file that another
// program changed asks first (default No); a second opener is told who edits
// the file and opens it read-only or not at all; a crashed run's lock is
// taken over without a word.

#include "shell/project.h"

#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "platform/scriptedui.h"
#include "shell/projectlock.h"
#include "shell/settings.h"
#include "shell/watchit.h"
#include "shell/workfolder.h"
#include "support/tempfolders.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shell;
using testsupport::EndedProcess;
using testsupport::LockText;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {

class SharedFileTest : public ::testing::Test {
protected:
    SharedFileTest()
    {
        QDir root(m_root.Path());
        for (const char* folder : {"tmpA", "tmpB", "app", "files"})
            root.mkdir(QString::fromLatin1(folder));
        m_workA = TWorkFolder::Create(m_root.File(QStringLiteral("tmpA")));
        m_workB = TWorkFolder::Create(m_root.File(QStringLiteral("tmpB")));
        m_a = std::make_unique<TProjectFiles>(*m_workA, m_root.File(QStringLiteral("app")));
        m_b = std::make_unique<TProjectFiles>(*m_workB, m_root.File(QStringLiteral("app")));
        // The template of New: a fresh project.
        m_a->SetIdentity(m_root.File(QStringLiteral("app")), kTemplateName);
        EXPECT_TRUE(m_a->SaveProject());
        testsupport::ClearWatchFlags(m_a->Project().Watcher());
        testsupport::ClearWatchFlags(m_b->Project().Watcher());
    }
    ~SharedFileTest() override
    {
        m_b.reset();
        m_a.reset();
        m_workB.reset();
        m_workA.reset();
    }

    QString Folder() const { return m_root.File(QStringLiteral("files")) + QLatin1Char('/'); }
    QString Plan() const { return Folder() + QStringLiteral("plan.tvr"); }
    QString LockFile() const { return Folder() + QStringLiteral(".plan.tvr.lock"); }
    platform::ScriptedUi& Ui() { return m_ui.ui(); }
    QString Messages() { return m_ui.ui().MessageTexts().join(QStringLiteral(" | ")); }

    // The project of a, with decimals to tell its states apart, saved as
    // "plan.tvr".
    void SaveA(int decimals)
    {
        m_a->Project().PropertyObject().SetDecimals(decimals);
        m_a->SetIdentity(Folder(), QStringLiteral("plan.tvr"));
        ASSERT_TRUE(m_a->SaveProject()) << Messages().toStdString();
    }
    // An edit of files: the data changed.
    static void Edit(TProjectFiles& files, int decimals)
    {
        files.Project().PropertyObject().SetDecimals(decimals);
        ASSERT_TRUE(files.Project().Watcher().GetDataChanged());
    }
    // What "plan.tvr" holds, read by a third program object.
    int DecimalsOnDisk()
    {
        TProjectFiles reader(*m_workB, m_root.File(QStringLiteral("app")));
        const QString copy = Folder() + QStringLiteral("kopie.tvr");
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(Plan(), copy));
        EXPECT_TRUE(reader.LoadProject(Folder(), QStringLiteral("kopie.tvr")));
        QFile::remove(copy);
        const int decimals = reader.Project().PropertyObject().GetDecimals();
        // The reader's project was the current one.
        m_a->Project().MakeCurrent();
        return decimals;
    }

    // The question of an opener that finds the lock of user on host.
    QString LockQuestion(const QString& user, const QString& host) const
    {
        return QStringLiteral("\u201E") + Plan() + QStringLiteral("\u201C wird bereits von ") + user
               + QStringLiteral(" auf ") + host + QStringLiteral(" bearbeitet. Schreibgeschützt öffnen?");
    }
    QString ChangedQuestion() const
    {
        return QStringLiteral("Die Datei \u201E") + Plan()
               + QStringLiteral("\u201C wurde seit dem Öffnen von einem anderen Programm geändert.\n"
                                "Trotzdem überschreiben und die andere Fassung verwerfen?");
    }

    testsupport::TempFolder m_root;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<TWorkFolder> m_workA;
    std::unique_ptr<TWorkFolder> m_workB;
    std::unique_ptr<TProjectFiles> m_a;
    std::unique_ptr<TProjectFiles> m_b;
};


// Another program writes the file: other bytes of the same size, and the
// time the file had before, as a disk with coarse times would show it; or
// a file of its own, renamed over it.
enum class OtherWrite { SameSizeAndTime, Replaced };

void WriteAsAnotherProgram(const QString& path, OtherWrite how)
{
    QByteArray bytes = ReadAll(path);
    if (how == OtherWrite::Replaced) {
        const QString other = path + QStringLiteral(".neu");
        WriteAll(other, bytes + "anders");
        ASSERT_EQ(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        return;
    }
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    // A byte of the information record, which the head holds.
    bytes[600] = char(bytes[600] ^ 0x5A);
    WriteAll(path, bytes);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST_F(SharedFileTest, ASaveOverAFileAnotherProgramChangedAsksFirstDefaultNo)
{
    SaveA(2);
    // The program's own saves one after the other ask nothing.
    Edit(*m_a, 3);
    ASSERT_TRUE(m_a->SaveProject());
    EXPECT_TRUE(Ui().messages.empty()) << Messages().toStdString();

    for (const OtherWrite how : {OtherWrite::SameSizeAndTime, OtherWrite::Replaced}) {
        SCOPED_TRACE(how == OtherWrite::Replaced ? "replaced" : "same size and time");
        const bool first = how == OtherWrite::SameSizeAndTime;
        ASSERT_TRUE(m_a->LoadProject(Folder(), QStringLiteral("plan.tvr")));
        Edit(*m_a, first ? 4 : 1);
        WriteAsAnotherProgram(Plan(), how);
        const QByteArray theirs = ReadAll(Plan());

        // No, and the question's own default: nothing written, not saved,
        // still changed; closing the project is held up too.
        for (const bool answered : {true, false}) {
            Ui().messages.clear();
            if (answered)
                Ui().answers = {platform::MbNo};
            EXPECT_FALSE(m_a->SaveProject());
            ASSERT_EQ(Ui().messages.size(), 1u) << Messages().toStdString();
            EXPECT_EQ(Ui().messages[0].text, ChangedQuestion());
            EXPECT_EQ(Ui().messages[0].buttons, platform::MbYes | platform::MbNo | platform::MbDefaultNo);
            EXPECT_EQ(ReadAll(Plan()), theirs);
            EXPECT_TRUE(m_a->Project().Watcher().GetDataChanged());
        }
        Ui().messages.clear();
        Ui().answers = {platform::MbYes, platform::MbNo};
        EXPECT_FALSE(m_a->QuerySaveChanges());
        EXPECT_EQ(ReadAll(Plan()), theirs);

        // Yes: the other version goes, and the next save asks nothing.
        Ui().messages.clear();
        Ui().answers = {platform::MbYes};
        EXPECT_TRUE(m_a->SaveProject());
        EXPECT_FALSE(m_a->Project().Watcher().GetDataChanged());
        EXPECT_EQ(DecimalsOnDisk(), first ? 4 : 1);
        Edit(*m_a, first ? 0 : 3);
        Ui().messages.clear();
        EXPECT_TRUE(m_a->SaveProject());
        EXPECT_TRUE(Ui().messages.empty()) << Messages().toStdString();
    }

    // A file that is gone has nothing to lose; Save As onto another file
    // asks its own question only.
    ASSERT_TRUE(QFile::remove(Plan()));
    Edit(*m_a, 2);
    Ui().messages.clear();
    EXPECT_TRUE(m_a->SaveProject());
    EXPECT_TRUE(Ui().messages.empty()) << Messages().toStdString();
    EXPECT_EQ(DecimalsOnDisk(), 2);
}

TEST_F(SharedFileTest, ASecondOpenerIsToldAndOpensReadOnlyOrNotAtAll)
{
    SaveA(2);
    ASSERT_TRUE(m_a->LoadProject(Folder(), QStringLiteral("plan.tvr")));
    // The lock names who edits the file.
    const QList<QByteArray> lines = ReadAll(LockFile()).split('\n');
    ASSERT_EQ(lines.size(), 6) << ReadAll(LockFile()).toStdString();
    EXPECT_EQ(lines[0], QByteArrayLiteral("Tivaro-Sperre 1"));
    EXPECT_EQ(lines[2], QSysInfo::machineHostName().toLatin1());
    EXPECT_EQ(lines[3], QByteArray::number(qint64(::getpid())));
    const QString user = QString::fromLatin1(lines[1]);
    EXPECT_FALSE(user.isEmpty());
    const QByteArray lockOfA = ReadAll(LockFile());

    // No: the second program keeps what it had.
    Ui().answers = {platform::MbNo};
    EXPECT_FALSE(m_b->LoadProject(Folder(), QStringLiteral("plan.tvr")));
    ASSERT_EQ(Ui().messages.size(), 1u) << Messages().toStdString();
    EXPECT_EQ(Ui().messages[0].text, LockQuestion(user, QSysInfo::machineHostName()));
    EXPECT_EQ(m_b->FileName(), kUntitledName);
    EXPECT_FALSE(m_b->IsReadOnly());
    EXPECT_EQ(ReadAll(LockFile()), lockOfA);

    // Yes: read-only, neither edited nor saved, and the lock stays a's.
    Ui().messages.clear();
    Ui().answers = {platform::MbYes};
    ASSERT_TRUE(m_b->LoadProject(Folder(), QStringLiteral("plan.tvr")));
    EXPECT_TRUE(m_b->IsReadOnly());
    EXPECT_EQ(m_b->Project().PropertyObject().GetDecimals(), 2);
    EXPECT_FALSE(m_b->Project().Watcher().IsWriteAllowed());
    m_b->Project().PropertyObject().SetDecimals(4);
    EXPECT_FALSE(m_b->Project().Watcher().GetDataChanged());
    const QByteArray saved = ReadAll(Plan());
    Ui().messages.clear();
    m_b->FileSave();
    m_b->FileSaveAs();
    EXPECT_FALSE(m_b->SaveProject());
    EXPECT_EQ(Ui().messages.size(), 3u) << Messages().toStdString();
    for (const platform::ScriptedUi::Shown& shown : Ui().messages)
        EXPECT_TRUE(shown.text.contains(QStringLiteral("schreibgeschützt geöffnet"))) << shown.text.toStdString();
    EXPECT_TRUE(Ui().fileRequests.empty());
    EXPECT_EQ(ReadAll(Plan()), saved);
    EXPECT_EQ(ReadAll(LockFile()), lockOfA);

    // a saves and reopens as the holder, without a question.
    Edit(*m_a, 3);
    Ui().messages.clear();
    ASSERT_TRUE(m_a->SaveProject());
    ASSERT_TRUE(m_a->LoadProject(Folder(), QStringLiteral("plan.tvr")));
    EXPECT_TRUE(Ui().messages.empty()) << Messages().toStdString();
    EXPECT_EQ(ReadAll(LockFile()), lockOfA);

    // a goes to a new project: its lock goes, and b, opening again, edits.
    m_a->FileNew();
    EXPECT_FALSE(QFileInfo::exists(LockFile()));
    ASSERT_TRUE(m_b->LoadProject(Folder(), QStringLiteral("plan.tvr")));
    EXPECT_FALSE(m_b->IsReadOnly());
    EXPECT_TRUE(m_b->Project().Watcher().IsWriteAllowed());
    EXPECT_EQ(m_b->Project().PropertyObject().GetDecimals(), 3);
    const QByteArray lockOfB = ReadAll(LockFile());
    EXPECT_NE(lockOfB, lockOfA);

    // A lock is removed only while it is its holder's: b's end leaves one
    // that another run put in its place.
    const QByteArray other = LockText(QStringLiteral("jemand"), QStringLiteral("anderswo"), 4242);
    WriteAll(LockFile(), other);
    m_b.reset();
    EXPECT_EQ(ReadAll(LockFile()), other);
}

TEST_F(SharedFileTest, ALockIsLiveWhileItsRunIsElseTakenOverSilently)
{
    SaveA(2);
    m_a->FileNew();
    ASSERT_FALSE(QFileInfo::exists(LockFile()));
    const QString here = QSysInfo::machineHostName();
    const QString there = here + QStringLiteral("-anderer-rechner");
    const struct {
        const char* name;
        QByteArray lock;
        int age;
        bool asked;
    } cases[] = {
        {"a crashed run on this machine", LockText(QStringLiteral("eva"), here, EndedProcess()), 5, false},
        {"a run on another machine", LockText(QStringLiteral("eva"), there, 99999), 30, true},
        {"a run on another machine that ended long ago", LockText(QStringLiteral("eva"), there, 99999),
         TProjectLock::kStaleLockSeconds + 60, false},
        // A run of this machine that goes on is live however old its lock.
        {"a run on this machine", LockText(QStringLiteral("eva"), here, ::getppid()), 86400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(LockFile(), c.lock);
        testsupport::SetAge(LockFile(), c.age);
        Ui().messages.clear();
        Ui().answers = {platform::MbYes};
        ASSERT_TRUE(m_a->LoadProject(Folder(), QStringLiteral("plan.tvr")));
        ASSERT_EQ(Ui().messages.size(), c.asked ? 1u : 0u) << Messages().toStdString();
        if (c.asked) {
            EXPECT_EQ(Ui().messages[0].text,
                      LockQuestion(QStringLiteral("eva"), c.lock.split('\n')[2]));
        }
        EXPECT_EQ(m_a->IsReadOnly(), c.asked);
        EXPECT_EQ(ReadAll(LockFile()) == c.lock, c.asked);
        m_a->FileNew();
        EXPECT_EQ(QFileInfo::exists(LockFile()), c.asked);
    }
}

// A file at the lock's name that is no lock is neither read as one nor
// removed: the project opens as always, without a lock.
TEST_F(SharedFileTest, AFileThatIsNoLockStays)
{
    SaveA(2);
    m_a->FileNew();
    for (const QByteArray& bytes : {QByteArray("meine Notizen"), QByteArray(),
                                    LockText(QStringLiteral("eva"), QStringLiteral("x"), 12).replace("Sperre", "Sperrx")}) {
        WriteAll(LockFile(), bytes);
        Ui().messages.clear();
        ASSERT_TRUE(m_a->LoadProject(Folder(), QStringLiteral("plan.tvr")));
        EXPECT_TRUE(Ui().messages.empty()) << Messages().toStdString();
        EXPECT_FALSE(m_a->IsReadOnly());
        Edit(*m_a, m_a->Project().PropertyObject().GetDecimals() == 3 ? 4 : 3);
        ASSERT_TRUE(m_a->SaveProject());
        m_a->FileNew();
        EXPECT_EQ(ReadAll(LockFile()), bytes);
    }
}

// "Speichern unter" onto a file that another program edits: refused with the
// holder's name before anything is asked of the file, and the project keeps
// its file, its name and its lock.
TEST_F(SharedFileTest, SaveAsOntoAFileAnotherProgramHoldsIsRefused)
{
    SaveA(2);
    const QByteArray lockOfA = ReadAll(LockFile());
    const QString user = QString::fromLatin1(lockOfA.split('\n')[1]);
    const QByteArray saved = ReadAll(Plan());
    m_b->Project().PropertyObject().SetDecimals(1);
    m_b->SetIdentity(Folder(), QStringLiteral("b.tvr"));
    ASSERT_TRUE(m_b->SaveProject());
    const QString lockOfB = Folder() + QStringLiteral(".b.tvr.lock");
    const QByteArray bLock = ReadAll(lockOfB);
    Edit(*m_b, 0);

    const QString refusal = QStringLiteral("\u201E") + Plan() + QStringLiteral("\u201C wird bereits von ") + user
                            + QStringLiteral(" auf ") + QSysInfo::machineHostName()
                            + QStringLiteral(" bearbeitet.\nDas Projekt wird nicht unter diesem Namen gespeichert.");
    for (const bool throughDialog : {true, false}) {
        SCOPED_TRACE(throughDialog ? "Speichern unter" : "SaveProjectAs");
        Ui().messages.clear();
        if (throughDialog) {
            Ui().fileNames = {Plan()};
            m_b->FileSaveAs();
        } else {
            EXPECT_FALSE(m_b->SaveProjectAs(Folder(), QStringLiteral("plan.tvr")));
        }
        ASSERT_EQ(Ui().messages.size(), 1u) << Messages().toStdString();
        EXPECT_EQ(Ui().messages[0].text, refusal);
        EXPECT_EQ(ReadAll(Plan()), saved);
        EXPECT_EQ(ReadAll(LockFile()), lockOfA);
        EXPECT_EQ(m_b->FileName(), QStringLiteral("b.tvr"));
        EXPECT_EQ(ReadAll(lockOfB), bLock);
        EXPECT_TRUE(m_b->Project().Watcher().GetDataChanged());
    }

    // Once a has let go, the same Save As goes through, and b's old lock goes.
    m_a->FileNew();
    Ui().messages.clear();
    Ui().fileNames = {Plan()};
    Ui().answers = {platform::MbYes};
    m_b->FileSaveAs();
    EXPECT_EQ(m_b->FileName(), QStringLiteral("plan.tvr"));
    EXPECT_EQ(DecimalsOnDisk(), 0);
    EXPECT_FALSE(QFileInfo::exists(lockOfB));
    EXPECT_TRUE(QFileInfo::exists(LockFile()));
}

// Two programs that both edit the file (no lock could be made: a note of the
// user's has its name) save at one instant: b's save lands while a's is
// under way, after a's first look at the file. a asks before it replaces
// b's version; No keeps b's.
TEST_F(SharedFileTest, OfTwoSavesAtOneInstantOnlyOneGoesUnasked)
{
    SaveA(2);
    m_a->FileNew();
    WriteAll(LockFile(), "meine Notizen");
    ASSERT_TRUE(m_a->LoadProject(Folder(), QStringLiteral("plan.tvr")));
    ASSERT_TRUE(m_b->LoadProject(Folder(), QStringLiteral("plan.tvr")));
    ASSERT_FALSE(m_a->IsReadOnly());
    ASSERT_FALSE(m_b->IsReadOnly());
    Edit(*m_a, 3);
    Edit(*m_b, 4);

    bool bSaved = false;
    // Once a's save holds the user's input, it has looked at the file.
    Ui().onProcessEvents = [this, &bSaved] {
        if (bSaved || Ui().inputHolds == 0)
            return;
        bSaved = true;
        EXPECT_TRUE(m_b->SaveProject());
    };
    Ui().messages.clear();
    Ui().answers = {platform::MbNo};
    EXPECT_FALSE(m_a->SaveProject());
    Ui().onProcessEvents = nullptr;
    ASSERT_TRUE(bSaved);
    ASSERT_EQ(Ui().messages.size(), 1u) << Messages().toStdString();
    EXPECT_EQ(Ui().messages[0].text, ChangedQuestion());
    EXPECT_TRUE(m_a->Project().Watcher().GetDataChanged());
    EXPECT_FALSE(m_b->Project().Watcher().GetDataChanged());
    m_a->Project().MakeCurrent();
    EXPECT_EQ(DecimalsOnDisk(), 4);
    EXPECT_EQ(ReadAll(LockFile()), QByteArray("meine Notizen"));
    // Nothing of a's write stays beside the file.
    const QStringList left = QDir(Folder()).entryList({QStringLiteral(".plan.tvr.tivaro-save-*")},
                                                      QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// Opened through a link: the save goes to the file the link leads to, the
// link stays a link, and the lock lies beside the real file, where a program
// that opens that file finds it.
TEST_F(SharedFileTest, AProjectBehindALinkIsSavedToItsTarget)
{
    const QString real = Folder() + QStringLiteral("real/");
    ASSERT_TRUE(QDir().mkpath(real));
    m_a->Project().PropertyObject().SetDecimals(2);
    m_a->SetIdentity(real, QStringLiteral("p.tvr"));
    ASSERT_TRUE(m_a->SaveProject());
    m_a->FileNew();
    const QString link = Folder() + QStringLiteral("link.tvr");
    ASSERT_EQ(::symlink("real/p.tvr", QFile::encodeName(link).constData()), 0);

    ASSERT_TRUE(m_a->LoadProject(Folder(), QStringLiteral("link.tvr")));
    EXPECT_EQ(m_a->FileName(), QStringLiteral("link.tvr"));
    EXPECT_TRUE(QFileInfo::exists(real + QStringLiteral(".p.tvr.lock")));
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral(".link.tvr.lock")));
    Edit(*m_a, 3);
    Ui().messages.clear();
    ASSERT_TRUE(m_a->SaveProject()) << Messages().toStdString();
    EXPECT_TRUE(Ui().messages.empty()) << Messages().toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(real + QStringLiteral("p.tvr")).absoluteFilePath());
    // A second save asks nothing either: the stamp is the target's.
    Edit(*m_a, 4);
    ASSERT_TRUE(m_a->SaveProject());
    EXPECT_TRUE(Ui().messages.empty()) << Messages().toStdString();
    const QStringList beside = QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(beside, (QStringList{QStringLiteral("link.tvr"), QStringLiteral("real")}));

    // The real file holds the change, and its opener is told who edits it.
    Ui().answers = {platform::MbNo};
    EXPECT_FALSE(m_b->LoadProject(real, QStringLiteral("p.tvr")));
    ASSERT_EQ(Ui().messages.size(), 1u) << Messages().toStdString();
    EXPECT_TRUE(Ui().messages[0].text.contains(QStringLiteral(" bearbeitet. Schreibgeschützt öffnen?")));
    m_a->FileNew();
    ASSERT_TRUE(m_b->LoadProject(real, QStringLiteral("p.tvr")));
    EXPECT_EQ(m_b->Project().PropertyObject().GetDecimals(), 4);
}

// A FIFO at the lock's name: the open neither waits on it nor takes it for
// a lock, and it stays.
TEST_F(SharedFileTest, AFifoAtTheLocksNameHoldsNothingUp)
{
    SaveA(2);
    m_a->FileNew();
    ASSERT_EQ(::mkfifo(QFile::encodeName(LockFile()).constData(), 0600), 0);
    Ui().messages.clear();
    ASSERT_TRUE(m_a->LoadProject(Folder(), QStringLiteral("plan.tvr")));
    EXPECT_TRUE(Ui().messages.empty()) << Messages().toStdString();
    EXPECT_FALSE(m_a->IsReadOnly());
    Edit(*m_a, 3);
    ASSERT_TRUE(m_a->SaveProject());
    m_a->FileNew();
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(LockFile()).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Another opener is taking over a dead run's lock at this moment: who will
// edit is not known, and this opener is asked whether to open read-only;
// it never edits unasked.
TEST_F(SharedFileTest, AnOpenerThatCannotDecideOpensReadOnlyOrNotAtAll)
{
    SaveA(2);
    m_a->FileNew();
    const QByteArray dead = LockText(QStringLiteral("eva"), QSysInfo::machineHostName(), EndedProcess());
    WriteAll(LockFile(), dead);
    WriteAll(LockFile() + QStringLiteral(".takeover"),
             LockText(QStringLiteral("otto"), QSysInfo::machineHostName(), ::getpid()));
    const QString question = QStringLiteral("\u201E") + Plan()
                             + QStringLiteral("\u201C wird gerade von einem anderen Programm geöffnet. "
                                              "Schreibgeschützt öffnen?");
    Ui().messages.clear();
    Ui().answers = {platform::MbNo};
    EXPECT_FALSE(m_a->LoadProject(Folder(), QStringLiteral("plan.tvr")));
    ASSERT_EQ(Ui().messages.size(), 1u) << Messages().toStdString();
    EXPECT_EQ(Ui().messages[0].text, question);
    Ui().messages.clear();
    Ui().answers = {platform::MbYes};
    ASSERT_TRUE(m_a->LoadProject(Folder(), QStringLiteral("plan.tvr")));
    EXPECT_TRUE(m_a->IsReadOnly());
    EXPECT_FALSE(m_a->Project().Watcher().IsWriteAllowed());
    EXPECT_EQ(ReadAll(LockFile()), dead);
}

} // namespace
