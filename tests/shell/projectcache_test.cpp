// The result cache beside a project file, through the program's own open and
// save: the calculated reports come back with the file they were saved
// with, never with another state of it, and a save with nothing calculated
// leaves no cache behind.

#include "shell/project.h"

#include "calc/reportlayouts.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "model/horizon.h"
#include "platform/plainfile.h"
#include "platform/scriptedui.h"
#include "shell/settings.h"
#include "shell/watchit.h"
#include "shell/workfolder.h"
#include "support/tempfolders.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

#include <sys/file.h>
#include <unistd.h>


using namespace shell;

namespace {

class ProjectCacheTest : public ::testing::Test {
protected:
    ProjectCacheTest()
    {
        QDir root(m_root.Path());
        root.mkdir(QStringLiteral("tmp"));
        root.mkdir(QStringLiteral("files"));
        m_work = TWorkFolder::Create(m_root.File(QStringLiteral("tmp")));
        m_files = std::make_unique<TProjectFiles>(*m_work, m_root.Path());
        testsupport::ClearWatchFlags(m_files->Project().Watcher());
    }
    ~ProjectCacheTest() override
    {
        m_files.reset();
        m_work.reset();
    }

    QString Folder() const { return m_root.File(QStringLiteral("files")) + QLatin1Char('/'); }
    QString ProjectFile() const { return Folder() + QStringLiteral("plan.tvr"); }
    QString CacheFile() const { return Folder() + QStringLiteral("plan.cal"); }
    calc::TCalcTable& Registry() { return m_files->Project().CalcTable(); }

    void Save(const QString& name = QStringLiteral("plan.tvr"))
    {
        m_files->SetIdentity(Folder(), name);
        ASSERT_TRUE(m_files->SaveProject()) << m_ui.ui().MessageTexts().join(QStringLiteral(" | ")).toStdString();
        // The cache is packed aside; the checks look at it once it is there.
        ASSERT_TRUE(Registry().FinishCacheWrite());
    }
    void Open(const QString& name = QStringLiteral("plan.tvr"))
    {
        ASSERT_TRUE(m_files->LoadProject(Folder(), name)) << m_ui.ui().MessageTexts().join(QStringLiteral(" | ")).toStdString();
    }
    QStringList FilesBeside() const { return QDir(Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    void ClearFolder()
    {
        for (const QString& name : FilesBeside())
            QFile::remove(Folder() + name);
    }
    // As the program's calculation command: the report, and the model
    // counts as calculated.
    void Calculate()
    {
        ASSERT_TRUE(Registry().CalculateTable(calc::kReportBetriebsergebnis));
        m_files->Project().Watcher().SetNeedsRecalc(false);
    }
    bool Calculated() { return Registry().IsCalculated(calc::kReportBetriebsergebnis); }

    testsupport::TempFolder m_root;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<TWorkFolder> m_work;
    std::unique_ptr<TProjectFiles> m_files;
};

TEST_F(ProjectCacheTest, ResultsComeBackOnlyWithTheFileTheyWereSavedWith)
{
    Calculate();
    Save();
    ASSERT_TRUE(QFileInfo::exists(CacheFile()));
    const QByteArray cacheOfFirst = testsupport::ReadAll(CacheFile());
    Open();
    EXPECT_TRUE(Calculated());
    EXPECT_FALSE(m_files->Project().Watcher().GetNeedsRecalc());

    // Another state of the file, saved calculated, then given the cache of
    // the first state back.
    m_files->Project().PropertyObject().SetDecimals(3);
    Calculate();
    Save();
    ASSERT_TRUE(QFileInfo::exists(CacheFile()));
    testsupport::WriteAll(CacheFile(), cacheOfFirst);
    Open();
    EXPECT_FALSE(Calculated());
    EXPECT_TRUE(m_files->Project().Watcher().GetNeedsRecalc());
    EXPECT_EQ(m_files->Project().PropertyObject().GetDecimals(), 3);

    // Saved with nothing calculated: no cache, not even the one before.
    Save();
    EXPECT_FALSE(QFileInfo::exists(CacheFile()));
    Open();
    EXPECT_FALSE(Calculated());
    EXPECT_TRUE(m_files->Project().Watcher().GetNeedsRecalc());
    EXPECT_TRUE(Registry().GetCalcKTWithUmlage());
    // Beside the file only its lock, which the open project holds.
    EXPECT_EQ(FilesBeside(), (QStringList{QStringLiteral(".plan.tvr.lock"), QStringLiteral("plan.tvr")}));
}

// A project file named as a cache would be ("Angebot.cal") is its own
// cache's name: it keeps no cache, so its saves, with results and without,
// leave the project file itself, which opens again.
TEST_F(ProjectCacheTest, AProjectNamedLikeACacheKeepsNoneAndSurvivesItsSaves)
{
    for (const char* name : {"Angebot.cal", "x.CAL", "x.tvr.cal"}) {
        SCOPED_TRACE(name);
        const QString file = QString::fromUtf8(name);
        ClearFolder();
        for (const bool calculated : {true, false, true}) {
            SCOPED_TRACE(calculated ? "calculated" : "not calculated");
            if (calculated)
                Calculate();
            else
                m_files->Project().Watcher().SetNeedsRecalc(true);
            m_files->Project().PropertyObject().SetDecimals(calculated ? 3 : 4);
            Save(file);
            Save(file);
            // Beside the file only its lock, which the open project holds.
            EXPECT_EQ(FilesBeside(), (QStringList{QLatin1Char('.') + file + QStringLiteral(".lock"), file}));
            Open(file);
            EXPECT_EQ(m_files->Project().PropertyObject().GetDecimals(), calculated ? 3 : 4);
            EXPECT_FALSE(Calculated());
        }
    }
}

// A file at the cache's name that is not a cache, another project's or
// another program's, is neither replaced nor removed: the project keeps no
// cache then, and opens asking for a recalculation.
TEST_F(ProjectCacheTest, AnotherFileAtTheCachesNameStays)
{
    // Another project, saved as "x.cal"; a user's own file named so.
    Save(QStringLiteral("x.cal"));
    const QByteArray otherProject = testsupport::ReadAll(Folder() + QStringLiteral("x.cal"));
    const struct {
        const char* project;
        QByteArray atCacheName;
    } cases[] = {
        {"x", otherProject},
        {"x.tvr", otherProject},
        {"x.tvr", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"},
        {"x.tvr", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project);
        ClearFolder();
        const QString cache = Folder() + QStringLiteral("x.cal");
        testsupport::WriteAll(cache, c.atCacheName);
        const QString project = QString::fromUtf8(c.project);
        for (const bool calculated : {true, false}) {
            if (calculated)
                Calculate();
            else
                m_files->Project().Watcher().SetNeedsRecalc(true);
            Save(project);
            EXPECT_EQ(testsupport::ReadAll(cache), c.atCacheName);
            Open(project);
            EXPECT_FALSE(Calculated());
            EXPECT_TRUE(m_files->Project().Watcher().GetNeedsRecalc());
        }
        if (c.atCacheName == otherProject)
            Open(QStringLiteral("x.cal"));
    }

    // A project without an extension keeps its cache at "x.cal" while no
    // other file is there.
    ClearFolder();
    Calculate();
    Save(QStringLiteral("x"));
    ASSERT_TRUE(QFileInfo::exists(Folder() + QStringLiteral("x.cal")));
    Open(QStringLiteral("x"));
    EXPECT_TRUE(Calculated());
}

// What is no plain file at the cache's name (a FIFO, a link to another
// project's cache, a link to nowhere, a folder): a save with results and one
// without keep no results aside, write through no link, create nothing where
// a link leads, wait on no FIFO, and leave the name as it was.
TEST_F(ProjectCacheTest, NothingButAPlainCacheFileAtTheCachesNameIsTouched)
{
    // Another project's cache, in a folder of its own.
    const QString otherFolder = m_root.File(QStringLiteral("other")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(otherFolder));
    Calculate();
    m_files->SetIdentity(otherFolder, QStringLiteral("fremd.tvr"));
    ASSERT_TRUE(m_files->SaveProject());
    ASSERT_TRUE(Registry().FinishCacheWrite());
    const QString otherCache = otherFolder + QStringLiteral("fremd.cal");
    const QByteArray otherBytes = testsupport::ReadAll(otherCache);
    ASSERT_TRUE(calc::TCalcTable::IsCacheFile(otherCache));
    const QString nowhere = otherFolder + QStringLiteral("neu.cal");

    using testsupport::NoPlainFile;
    const struct {
        NoPlainFile kind;
        QString target;
    } cases[] = {{NoPlainFile::Fifo, {}},
                 {NoPlainFile::Link, otherCache},
                 {NoPlainFile::Link, nowhere},
                 {NoPlainFile::Folder, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        ClearFolder();
        const struct stat before = testsupport::PutNoPlainFile(CacheFile(), c.kind, c.target);
        for (const bool calculated : {true, false}) {
            SCOPED_TRACE(calculated ? "with results" : "without results");
            if (calculated)
                Calculate();
            else
                m_files->Project().Watcher().SetNeedsRecalc(true);
            Save();
            EXPECT_TRUE(testsupport::StillThere(CacheFile(), before));
            EXPECT_EQ(testsupport::ReadAll(otherCache), otherBytes);
            EXPECT_FALSE(QFileInfo::exists(nowhere));
            EXPECT_EQ(FilesBeside().filter(QStringLiteral("tivaro-save")), QStringList());
            Open();
            EXPECT_FALSE(Calculated());
        }
        testsupport::RemoveNoPlainFile(CacheFile(), c.kind);
    }
}

// A load right after a save: the results of the save are still being
// packed, and the load waits for them with the window painted (events
// pumped, the wait shown as a bar without an end, the user's input held),
// refusing other file commands meanwhile; then the results come back with
// the file.
TEST_F(ProjectCacheTest, ALoadRightAfterASaveWaitsForTheResultsWithoutLockingTheWindow)
{
    Calculate();
    m_files->SetIdentity(Folder(), QStringLiteral("plan.tvr"));
    ASSERT_TRUE(m_files->SaveProject());

    std::vector<int> maxima;
    bool waitEnded = false;
    QObject::connect(m_files.get(), &TProjectFiles::progressStarted, [&](const QString&, int maximum) {
        maxima.push_back(maximum);
        waitEnded = false;
    });
    QObject::connect(m_files.get(), &TProjectFiles::progressFinished, [&] { waitEnded = true; });
    int refused = 0;
    int pumps = 0;
    int pumpsTakingInput = 0;
    m_ui.ui().onProcessEvents = [&] {
        ++pumps;
        if (m_ui.ui().inputHolds <= 0)
            ++pumpsTakingInput;
        if (m_files->IsBusy() && !maxima.empty() && maxima.back() == 0 && !m_files->SaveProject())
            ++refused;
    };
    Open();
    m_ui.ui().onProcessEvents = nullptr;

    // The pack is seldom done before the load asks: then the wait came
    // first, with every save tried meanwhile refused.
    if (!maxima.empty() && maxima.front() == 0) {
        EXPECT_GT(refused, 0);
        EXPECT_GE(maxima.size(), 2u); // the load's own progress after it
    }
    EXPECT_TRUE(waitEnded);
    EXPECT_GT(pumps, 0);
    // No edit reached the project while it was replaced, and the input is
    // back afterwards.
    EXPECT_EQ(pumpsTakingInput, 0);
    EXPECT_EQ(m_ui.ui().inputHolds, 0);
    EXPECT_FALSE(m_files->IsBusy());
    EXPECT_TRUE(Calculated());
    EXPECT_FALSE(m_files->Project().Watcher().GetNeedsRecalc());
}


// Results that cannot be put in place after a save are told to the user
// while he goes on, once, and the cache of the file before the save is not
// left behind: the project then opens asking for a recalculation. Here
// another program writes the cache while this one packs its own (held back
// by the other's lock on the cache until the other has written).
TEST_F(ProjectCacheTest, ResultsThatCannotBeWrittenAreToldAndLeaveNoCache)
{
    Calculate();
    Save();
    ASSERT_TRUE(QFileInfo(CacheFile()).isFile());

    m_files->Project().PropertyObject().SetDecimals(3);
    Calculate();
    const platform::TFileHandle other = platform::OpenPlainFile(CacheFile(), O_RDWR);
    ASSERT_TRUE(other);
    ASSERT_EQ(::flock(other.Get(), LOCK_EX), 0);
    m_files->SetIdentity(Folder(), QStringLiteral("plan.tvr"));
    ASSERT_TRUE(m_files->SaveProject());
    ASSERT_EQ(::pwrite(other.Get(), "x", 1, 600), 1);
    ASSERT_EQ(::flock(other.Get(), LOCK_UN), 0);
    const QString told = QStringLiteral("Die Rechenergebnisse zum Projekt");
    const auto toldCount = [&] {
        return std::count_if(m_ui.ui().messages.begin(), m_ui.ui().messages.end(),
                             [&](const platform::ScriptedUi::Shown& shown) { return shown.text.startsWith(told); });
    };
    // Told by the program's own event loop, without a further command.
    for (QDeadlineTimer deadline(10000); toldCount() == 0 && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(toldCount(), 1);
    const platform::ScriptedUi::Shown& shown = m_ui.ui().messages.back();
    EXPECT_EQ(shown.kind, platform::MsgKind::Error);
    EXPECT_TRUE(shown.text.contains(QStringLiteral("Neuberechnung erforderlich"))) << shown.text.toStdString();
    m_files->AwaitCacheWrite();
    EXPECT_EQ(toldCount(), 1);

    EXPECT_FALSE(QFileInfo::exists(CacheFile()));
    Open();
    EXPECT_FALSE(Calculated());
    EXPECT_TRUE(m_files->Project().Watcher().GetNeedsRecalc());
}

} // namespace
