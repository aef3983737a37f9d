// Spool jobs: the job file's bytes, the numbering of jobs, restarts, and job
// files that try to name another file than a report in the spool folder.

#include "output/spooler.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace output;
using testsupport::Bytes;
using testsupport::Hex;
using testsupport::Join;
using testsupport::Le32;

TEST(Spooler, JobFileBytes)
{
    testsupport::TempFolder folder;
    TSpooler spooler;
    spooler.SetSpoolDir(folder.Path());
    // The report 0.ber is not in the folder; adding a job writes only the job file and does not
    // need it. The first job in an empty folder gets number 0.
    ASSERT_TRUE(spooler.AddJob(QStringLiteral("0.ber"), 7, QString(), QStringLiteral("abc")));
    const QByteArray bytes = testsupport::ReadAll(folder.File(QStringLiteral("0.spl")));
    // name, "Unbenannt" for the empty description, pages, 8 bytes of time,
    // comment with its zero byte counted
    EXPECT_EQ(Hex(bytes.left(4 + 5 + 4 + 9 + 4)),
              Hex(Join({Le32(5), "0.ber", Le32(9), "Unbenannt", Le32(7)})));
    // The eight bytes from offset 26 are skipped because the time differs on each run. The comment
    // starts at 34 with length 4 for "abc", three letters and the zero byte.
    EXPECT_EQ(Hex(bytes.mid(4 + 5 + 4 + 9 + 4 + 8)), Hex(Join({Le32(4), "abc", Bytes({0})})));

    ASSERT_TRUE(spooler.AddJob(QStringLiteral("1.ber"), 1, QStringLiteral("Plan"), QString()));
    EXPECT_EQ(Hex(testsupport::ReadAll(folder.File(QStringLiteral("1.spl"))).right(4)), Hex(Le32(0)))
        << "an empty comment has length 0 and no bytes";
    const auto job = spooler.ReadJob(1);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->description, QStringLiteral("Plan"));
    EXPECT_FALSE(job->hasComment);
}

TEST(Spooler, NumbersFillTheFirstGapAndJobsSurviveARestart)
{
    testsupport::TempFolder folder;
    // Reports and jobs are numbered separately, each taking the lowest free number. With 0.ber and
    // 2.ber present the next report is 1.ber, whatever job files exist.
    testsupport::WriteAll(folder.File(QStringLiteral("0.ber")), "r");
    testsupport::WriteAll(folder.File(QStringLiteral("2.ber")), "r");
    {
        TSpooler spooler;
        spooler.SetSpoolDir(folder.Path());
        EXPECT_EQ(spooler.Hint(), QStringLiteral("Druckerspooler : Keine Objekte"));
        ASSERT_TRUE(spooler.AddJob(QStringLiteral("0.ber"), 1, QStringLiteral("a"), QString()));
        ASSERT_TRUE(spooler.AddJob(QStringLiteral("2.ber"), 1, QStringLiteral("b"), QString()));
        // Removed behind the spooler's back to open a gap: job "b" stays in 1.spl. Job "c" then
        // goes into 0.spl although its report is 1.ber, so the two numbers need not match.
        QFile::remove(folder.File(QStringLiteral("0.spl")));
        EXPECT_EQ(spooler.NextReportName(), QStringLiteral("1.ber"));
        testsupport::WriteAll(folder.File(QStringLiteral("1.ber")), "r");
        ASSERT_TRUE(spooler.AddJob(QStringLiteral("1.ber"), 1, QStringLiteral("c"), QStringLiteral("zwei")));
        EXPECT_TRUE(QFile::exists(folder.File(QStringLiteral("0.spl")))) << "the first free job number";
    }
    TSpooler restarted;
    // Connected before the folder is set, or the signal sent by SetSpoolDir would be missed. One
    // signal is expected for the whole folder, not one per job found.
    QSignalSpy changed(&restarted, &TSpooler::jobsChanged);
    restarted.SetSpoolDir(folder.Path());
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(restarted.JobCount(), 2);
    EXPECT_EQ(restarted.Hint(), QStringLiteral("Druckerspooler : 2 Objekte"));
    // Jobs are listed in the order of their file numbers, not in the order they were added: "c" in
    // 0.spl comes before the older "b" in 1.spl.
    EXPECT_EQ(restarted.ReadJob(0)->comment, QStringLiteral("zwei"));
    EXPECT_EQ(restarted.ReadJob(1)->description, QStringLiteral("b"));

    // Deletes the job file and the report named in it, here 1.ber and not 0.ber. The job in 1.spl
    // then moves up to index 0, so an index held from before a deletion no longer fits.
    restarted.DeleteJob(0);
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("1.ber"))));
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("0.spl"))));
    ASSERT_EQ(restarted.JobCount(), 1);
    EXPECT_EQ(restarted.ReadJob(0)->description, QStringLiteral("b"));
}

TEST(Spooler, JobNamingAnotherFileIsRefusedAndCanBeDeleted)
{
    testsupport::TempFolder outside;
    testsupport::TempFolder folder;
    const QString victim = outside.File(QStringLiteral("x"));
    testsupport::WriteAll(victim, "keep");
    const QString relative = QStringLiteral("../") + QFileInfo(outside.Path()).fileName() + QStringLiteral("/x");
    // A step out of the folder, a relative and an absolute path to the victim, and a plain name
    // that merely contains ".ber" without ending in it.
    for (const QString& name : {QStringLiteral("../x"), relative, victim, QStringLiteral("0.ber.txt")}) {
        const QByteArray raw = name.toUtf8();
        // Apart from the name the job is well formed, with description, one page, eight bytes of
        // time and no comment, so the name alone must cause the refusal.
        testsupport::WriteAll(folder.File(QStringLiteral("0.spl")),
                              Join({Le32(std::uint32_t(raw.size())), raw, Le32(1), "d", Le32(1), QByteArray(8, 0),
                                    Le32(0)}));
        TSpooler spooler;
        spooler.SetSpoolDir(folder.Path());
        // The unreadable job is still counted, so that it can be chosen and deleted. Deleting it
        // must remove the job file without following the name in it.
        ASSERT_EQ(spooler.JobCount(), 1);
        EXPECT_THROW(spooler.ReadJob(0), platform::EInOutError) << name.toStdString();
        spooler.DeleteJob(0);
        EXPECT_EQ(spooler.JobCount(), 0);
        EXPECT_TRUE(QFile::exists(victim)) << name.toStdString();
    }
}

TEST(Spooler, DamagedLengthsAreRefused)
{
    testsupport::TempFolder folder;
    // In each case a length promises more bytes than follow: 2,147,483,647 with five there, five
    // with three there, and a huge comment after fields that are all valid. The last one shows
    // that a good beginning does not spare the later lengths their check.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"huge name", Join({Le32(0x7FFFFFFF), "0.ber"})},
                 {"short", Join({Le32(5), "0.b"})},
                 {"huge comment", Join({Le32(5), "0.ber", Le32(1), "d", Le32(1), QByteArray(8, 0), Le32(0x7FFFFFF0)})}};
    for (const Case& c : cases) {
        testsupport::WriteAll(folder.File(QStringLiteral("0.spl")), c.bytes);
        TSpooler spooler;
        spooler.SetSpoolDir(folder.Path());
        EXPECT_THROW(spooler.ReadJob(0), platform::EInOutError) << c.name;
    }
}

TEST(Spooler, JobWithMissingReportCanBeDeleted)
{
    testsupport::TempFolder folder;
    TSpooler spooler;
    spooler.SetSpoolDir(folder.Path());
    // No 0.ber is ever written. A missing report must not stop the deletion, or the job would stay
    // in the list for good.
    ASSERT_TRUE(spooler.AddJob(QStringLiteral("0.ber"), 1, QString(), QString()));
    spooler.DeleteJob(0);
    EXPECT_EQ(spooler.JobCount(), 0);
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("0.spl"))));
}
