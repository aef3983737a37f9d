// What killed writes leave behind goes; other programs' files, however alike
// their names, and whatever a running write still uses stay.

#include "platform/files.h"
#include "platform/leftovers.h"
#include "support/tempfolders.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using testsupport::PrivateTempPath;
using testsupport::TempFolder;

using testsupport::SetAge;

using testsupport::EndedProcess;

namespace {

const QByteArray kMarker("\x07Zeichen", 8);

void Write(const QString& path, const QByteArray& bytes, int age)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    SetAge(path, age);
}


} // namespace

TEST(Leftovers, TemporarySuffixIsWhatQtMakesOfXXXXXX)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/muster.XXXXXX"));
    ASSERT_TRUE(file.open());
    EXPECT_TRUE(IsTemporarySuffix(QStringView(file.fileName()).right(7))) << file.fileName().toStdString();
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/muster-XXXXXX"));
    EXPECT_TRUE(IsTemporarySuffix(QStringView(dir.path()).right(7), QLatin1Char('-'))) << dir.path().toStdString();
    for (const char* other : {".abcde", ".abcdefg", ".abc1ef", ".abc-ef", "-abcdef", ".äbcdef"})
        EXPECT_FALSE(IsTemporarySuffix(QString::fromUtf8(other))) << other;
}

TEST(Leftovers, OnlyAKilledWritesOwnTemporariesGo)
{
    TempFolder dir;
    const QString target = dir.File(QStringLiteral("p.tvr"));
    Write(target, "das Projekt", 600);

    // A write killed while it packed: its temporary, opened with the marker,
    // and the one the packing wrote beside it, still zeros at its start.
    QString killed, killedBeside;
    {
        QTemporaryFile temporary;
        ASSERT_TRUE(OpenHiddenTemporary(temporary, target, kMarker));
        temporary.setAutoRemove(false);
        killed = temporary.fileName();
        // The program's own mark in the name tells it from the user's copies.
        EXPECT_TRUE(QFileInfo(killed).fileName().startsWith(QStringLiteral(".p.tvr.tivaro-save-")))
            << killed.toStdString();
        QTemporaryFile beside(killed + QStringLiteral(".XXXXXX"));
        ASSERT_TRUE(beside.open());
        beside.write(QByteArray(512, '\0'));
        beside.setAutoRemove(false);
        killedBeside = beside.fileName();
    }
    SetAge(killed, 120);
    SetAge(killedBeside, 120);

    const QString other = dir.File(QStringLiteral("elsewhere"));
    Write(other, kMarker + "ziel", 600);
    const struct {
        const char* name;
        QByteArray bytes;
        int age;
        bool removed;
    } files[] = {
        // A finished archive whose write was killed before its rename.
        {".p.tvr.tivaro-save-GhIjKl", kMarker + "rest", 120, true},
        // The user's copies of the file beside it: they begin as it does,
        // and some have six letters, as temporaries of earlier versions had.
        {".p.tvr.backup", kMarker + "rest", 120, false},
        {".p.tvr.sicher", kMarker + "rest", 120, false},
        {".p.tvr.kopie1", kMarker + "rest", 120, false},
        {".p.tvr.GhIjKl", kMarker + "rest", 120, false},
        {".p.tvr.GhIjKl.MnOpQr", QByteArray(600, '\0'), 120, false},
        // The lock of the open project beside it.
        {".p.tvr.lock", kMarker + "rest", 120, false},
        // Other programs' files: six letters, but no marker.
        {".p.tvr.tivaro-save-backup", "eine Sicherung", 120, false},
        {".p.tvr.tivaro-save-abcdef", QByteArray(600, '\0'), 120, false},
        {".p.tvr.tivaro-save-abcdef.GHIjkl", QByteArray(600, '\0'), 120, false},
        {".p.tvr.tivaro-save-Zeiche", QByteArray(kMarker).chopped(1), 120, false},
        {".p.tvr.tivaro-save-leerer", QByteArray(), 120, false},
        // Names Qt never makes, the marker notwithstanding.
        {".p.tvr.tivaro-save-abc1ef", kMarker, 120, false},
        {".p.tvr.tivaro-save-abcdefg", kMarker, 120, false},
        {".p.tvr.tivaro-save-abcde", kMarker, 120, false},
        {".p.tvr.tivaro-saveXabcdef", kMarker, 120, false},
        {"p.tvr.tivaro-save-MnOpQr", kMarker, 120, false},
        {".P.TVR.tivaro-save-MnOpQr", kMarker, 120, false},
        // Other projects' temporaries.
        {".q.tvr.tivaro-save-MnOpQr", kMarker, 120, false},
        {".p.tvr.bak.tivaro-save-MnOpQr", kMarker, 120, false},
        // A write that may still be running; one whose packing still writes.
        {".p.tvr.tivaro-save-StUvWx", kMarker, 5, false},
        {".p.tvr.tivaro-save-YzAbCd", kMarker, 120, false},
        {".p.tvr.tivaro-save-YzAbCd.EfGhIj", QByteArray(600, '\0'), 5, false},
        // Beside a temporary that is gone.
        {".p.tvr.tivaro-save-KlMnOp.QrStUv", QByteArray(600, '\0'), 120, false},
    };
    for (const auto& f : files)
        Write(dir.File(QString::fromUtf8(f.name)), f.bytes, f.age);
    const QString link = dir.File(QStringLiteral(".p.tvr.tivaro-save-LiNkAb"));
    ASSERT_EQ(::symlink(QFile::encodeName(other).constData(), QFile::encodeName(link).constData()), 0);
    SetAge(link, 120);

    QTemporaryFile next;
    ASSERT_TRUE(OpenHiddenTemporary(next, target, kMarker));
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo::exists(killedBeside));
    for (const auto& f : files)
        EXPECT_EQ(QFileInfo::exists(dir.File(QString::fromUtf8(f.name))), !f.removed) << f.name;
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo::exists(target));

    // The new temporary carries the marker from its first moment.
    QFile written(next.fileName());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), kMarker);
}

TEST(Leftovers, FoldersOfEndedProcessesGoOthersStay)
{
    PrivateTempPath temp;
    const QString prefix = QStringLiteral("tvr-report");
    const pid_t ended = EndedProcess();
    const QString endedName = QStringLiteral("tvr-report-%1-").arg(ended);
    const QString ownName = QStringLiteral("tvr-report-%1-").arg(::getpid());

    // The folder a killed process left, made as the program makes them.
    QString killed;
    {
        const pid_t child = ::fork();
        if (child == 0) {
            const auto dir = MakePrivateTempFolder(prefix);
            if (!dir)
                ::_exit(1);
            QFile file(dir->filePath(QStringLiteral("~~~1.SAV")));
            file.open(QIODevice::WriteOnly);
            file.write("halb");
            file.close();
            // Ended as a kill ends it: nothing cleans up.
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const QStringList made = QDir(temp.File(QString())).entryList({QStringLiteral("tvr-report-%1-*").arg(child)},
                                                                      QDir::Dirs | QDir::Hidden);
        ASSERT_EQ(made.size(), 1);
        killed = temp.File(made[0]);
        EXPECT_EQ(QFileInfo(killed).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
        SetAge(killed + QStringLiteral("/~~~1.SAV"), 900);
        SetAge(killed, 900);
    }

    const struct {
        QString name;
        QStringList files;
        int age;
        mode_t mode;
        bool removed;
    } folders[] = {
        {endedName + QStringLiteral("AbCdEf"), {QStringLiteral("~~0.SAV"), QStringLiteral("~~~2.BMP.qWeRtY")}, 900, 0700, true},
        // Made and killed before anything was written.
        {endedName + QStringLiteral("LeErEs"), {}, 900, 0700, true},
        // As earlier versions named them: a day decides.
        {QStringLiteral("tvr-report-AlTaLt"), {QStringLiteral("~~0.SAV")}, 2 * 86400, 0700, true},
        {QStringLiteral("tvr-report-NeUaLt"), {QStringLiteral("~~0.SAV")}, 3600, 0700, false},
        // A process that has not ended, or one that ended moments ago.
        {ownName + QStringLiteral("LaEuFt"), {QStringLiteral("~~0.SAV")}, 900, 0700, false},
        {endedName + QStringLiteral("FrIsCh"), {QStringLiteral("~~0.SAV")}, 60, 0700, false},
        // Not this program's: other contents, open to others, other names.
        {endedName + QStringLiteral("FrEmDe"), {QStringLiteral("~~0.SAV"), QStringLiteral("notiz.txt")}, 900, 0700, false},
        {endedName + QStringLiteral("OfFeNn"), {QStringLiteral("~~0.SAV")}, 900, 0755, false},
        {endedName + QStringLiteral("abc1ef"), {QStringLiteral("~~0.SAV")}, 900, 0700, false},
        {QStringLiteral("tvr-report-0%1-AbCdEf").arg(ended), {QStringLiteral("~~0.SAV")}, 900, 0700, false},
        {QStringLiteral("tvr-reports-%1-AbCdEf").arg(ended), {QStringLiteral("~~0.SAV")}, 900, 0700, false},
    };
    for (const auto& f : folders) {
        const QString path = temp.File(f.name);
        ASSERT_TRUE(QDir().mkdir(path)) << f.name.toStdString();
        for (const QString& file : f.files)
            Write(path + QLatin1Char('/') + file, "x", f.age);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), f.mode), 0);
        SetAge(path, f.age);
    }
    // A subfolder, and a link in place of a folder.
    const QString nested = temp.File(endedName + QStringLiteral("NeStEd"));
    ASSERT_TRUE(QDir().mkpath(nested + QStringLiteral("/~~inner")));
    ::chmod(QFile::encodeName(nested).constData(), 0700);
    SetAge(nested + QStringLiteral("/~~inner"), 900);
    SetAge(nested, 900);
    const QString target = temp.File(QStringLiteral("ziel"));
    ASSERT_TRUE(QDir().mkdir(target));
    Write(target + QStringLiteral("/~~0.SAV"), "x", 900);
    ::chmod(QFile::encodeName(target).constData(), 0700);
    SetAge(target, 900);
    const QString link = temp.File(endedName + QStringLiteral("LiNkEd"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    SetAge(link, 900);

    RemoveStaleTempFolders(prefix, u"~~");

    EXPECT_FALSE(QFileInfo::exists(killed)) << killed.toStdString();
    for (const auto& f : folders)
        EXPECT_EQ(QFileInfo::exists(temp.File(f.name)), !f.removed) << f.name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(nested + QStringLiteral("/~~inner")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/~~0.SAV")));
}
