// The private working folder: one folder per instance, made with one mkdir,
// locked while the instance lives; dead instances' folders go at start-up,
// nothing else does.

#include "shell/workfolder.h"

#include "platform/errors.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <sys/wait.h>
#include <unistd.h>

using namespace shell;
using testsupport::WriteAll;

namespace {

// A lock file as a run that ended without cleaning up leaves it: the PID of a
// process that is gone.
void WriteDeadLock(const QString& folder)
{
    // A child that has ended and been waited for supplies a PID that was real but belongs to no
    // process any more. Without waitpid it would remain a zombie, whose PID still counts as
    // existing.
    const pid_t child = ::fork();
    // _exit leaves at once, so the child neither runs the test program's exit handlers nor flushes
    // its copy of the output buffers.
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    QDir().mkpath(folder);
    // Application and host name are those of the running test program, so the PID alone marks the
    // owner as dead.
    WriteAll(QDir(folder).filePath(TWorkFolder::kLockName),
             QByteArray::number(child) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n'
                 + QSysInfo::machineHostName().toUtf8() + '\n');
}

TEST(WorkFolder, EachInstanceTakesTheNextFreeNumberPrivately)
{
    testsupport::TempFolder root;
    // A crashed run's folder is passed over, never reused.
    WriteDeadLock(root.File(QStringLiteral("TVR0")));
    // This file would vanish if Create emptied or took over TVR0.
    WriteAll(root.File(QStringLiteral("TVR0/alt.db")), "x");
    std::unique_ptr<TWorkFolder> first = TWorkFolder::Create(root.Path());
    std::unique_ptr<TWorkFolder> second = TWorkFolder::Create(root.Path());
    // TVR0 exists already, so the first instance gets 1; from then on TVR1 exists too, and the
    // second gets 2.
    EXPECT_EQ(first->Number(), 1);
    EXPECT_EQ(second->Number(), 2);
    EXPECT_EQ(first->Path(), root.File(QStringLiteral("TVR1/")));
    EXPECT_TRUE(QFileInfo::exists(root.File(QStringLiteral("TVR0/alt.db"))));
    // 0x0077 covers the group bits (0x0070) and the bits for others (0x0007) of QFile's
    // permissions, so both sets must be empty. The owner's bits lie higher and are not masked in.
    EXPECT_EQ(QFileInfo(first->Path()).permissions() & 0x0077, QFile::Permissions());
    EXPECT_TRUE(QFileInfo(first->Path()).permissions().testFlag(QFile::WriteOwner));
    EXPECT_TRUE(QFileInfo::exists(first->Path() + TWorkFolder::kLockName));

    // The instance's folder goes with it, and only that one.
    const QString path = first->Path();
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(second->Path()));
    EXPECT_TRUE(QFileInfo::exists(root.File(QStringLiteral("TVR0"))));
}

TEST(WorkFolder, StartUpRemovesOnlyDeadInstancesOfThisUser)
{
    testsupport::TempFolder root;
    testsupport::TempFolder elsewhere;
    WriteAll(elsewhere.File(QStringLiteral("wichtig.txt")), "bleibt");
    std::unique_ptr<TWorkFolder> running = TWorkFolder::Create(root.Path()); // TVR0
    WriteDeadLock(root.File(QStringLiteral("TVR5")));
    // A nested folder with a file in it makes sure that removal goes all the way down, since a
    // plain rmdir works only on empty folders.
    QDir().mkpath(root.File(QStringLiteral("TVR5/sub")));
    WriteAll(root.File(QStringLiteral("TVR5/sub/KST.DB")), "x");
    QDir(root.Path()).mkdir(QStringLiteral("TVR6")); // no lock: not known to be ours
    QDir(root.Path()).mkdir(QStringLiteral("TVRX7"));
    // With a dead lock inside, the name is the only thing that spares TVRX7.
    WriteDeadLock(root.File(QStringLiteral("TVRX7")));
    QFile::link(elsewhere.Path(), root.File(QStringLiteral("TVR8")));
    // Seen through the link TVR8, this folder now has a fitting name and a dead lock. Were the
    // link followed, wichtig.txt would be deleted.
    WriteDeadLock(elsewhere.Path());

    // Only TVR5 counts: TVR0 has a living owner, TVR6 no lock, TVRX7 a name that does not fit, and
    // TVR8 is a link.
    EXPECT_EQ(TWorkFolder::RemoveDeadInstances(root.Path()), 1);
    EXPECT_FALSE(QFileInfo::exists(root.File(QStringLiteral("TVR5"))));
    EXPECT_TRUE(QFileInfo::exists(running->Path() + TWorkFolder::kLockName));
    EXPECT_TRUE(QFileInfo::exists(root.File(QStringLiteral("TVR6"))));
    EXPECT_TRUE(QFileInfo::exists(root.File(QStringLiteral("TVRX7"))));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.File(QStringLiteral("wichtig.txt"))));
}

TEST(WorkFolder, ProjectFoldersAndClearingStayInside)
{
    testsupport::TempFolder root;
    testsupport::TempFolder outside;
    WriteAll(outside.File(QStringLiteral("fremd.txt")), "x");
    std::unique_ptr<TWorkFolder> work = TWorkFolder::Create(root.Path());
    const QString a = work->NewProjectFolder();
    const QString b = work->NewProjectFolder();
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(work->Path()));
    WriteAll(a + QStringLiteral("OPTIONS.OPT"), "x");
    // The subfolder must outlive ClearFiles(a), which takes the files directly in the folder and
    // does not descend.
    QDir().mkdir(a + QStringLiteral("0"));
    WriteAll(a + QStringLiteral("0/EK.DB"), "x");

    work->ClearFiles(a);
    EXPECT_FALSE(QFileInfo::exists(a + QStringLiteral("OPTIONS.OPT")));
    EXPECT_TRUE(QFileInfo::exists(a + QStringLiteral("0/EK.DB")));
    work->ClearFiles(work->Path());
    EXPECT_TRUE(QFileInfo::exists(work->Path() + TWorkFolder::kLockName)) << "the lock stays";

    // Paths outside the instance's folder are not touched.
    work->ClearFiles(outside.Path());
    work->RemoveProjectFolder(outside.Path());
    work->RemoveProjectFolder(work->Path());
    // This path begins with the instance's own path and climbs out again through "..", so
    // comparing the beginning of the text alone would let it pass.
    work->RemoveProjectFolder(a + QStringLiteral("../../"));
    EXPECT_TRUE(QFileInfo::exists(outside.File(QStringLiteral("fremd.txt"))));
    EXPECT_TRUE(QFileInfo::exists(work->Path() + TWorkFolder::kLockName));

    work->RemoveProjectFolder(a);
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b));
}

TEST(WorkFolder, FolderTestAndFailures)
{
    testsupport::TempFolder root;
    WriteAll(root.File(QStringLiteral("datei")), "x");
    EXPECT_TRUE(DirExists(root.Path()));
    EXPECT_FALSE(DirExists(root.File(QStringLiteral("datei"))));
    EXPECT_FALSE(DirExists(root.File(QStringLiteral("fehlt"))));
    EXPECT_FALSE(DirExists(QString()));
    EXPECT_FALSE(QFileInfo::exists(root.File(QStringLiteral("fehlt")))) << "the test creates nothing";

    EnsureFolder(root.File(QStringLiteral("neu/SPL")));
    EXPECT_TRUE(DirExists(root.File(QStringLiteral("neu/SPL"))));
    // A folder that exists already is no error, so callers need not ask first.
    EnsureFolder(root.File(QStringLiteral("neu/SPL")));
    EXPECT_THROW(EnsureFolder(root.File(QStringLiteral("datei"))), platform::EInOutError);

    // A temporary folder that is missing, or a file: a message, not a loop.
    EXPECT_THROW(TWorkFolder::Create(root.File(QStringLiteral("fehlt"))), platform::EInOutError);
    EXPECT_THROW(TWorkFolder::Create(root.File(QStringLiteral("datei"))), platform::EInOutError);
    // An unwritable one (not for the superuser, who writes anywhere).
    QFile::setPermissions(root.Path(), QFile::ReadOwner | QFile::ExeOwner);
    if (::geteuid() != 0) {
        EXPECT_THROW(TWorkFolder::Create(root.Path()), platform::EInOutError);
        EXPECT_THROW(EnsureFolder(root.File(QStringLiteral("neu2"))), platform::EInOutError);
    }
    // Entries can be removed from a folder only with write permission on it, so the right must be
    // back before root is cleaned up.
    QFile::setPermissions(root.Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
