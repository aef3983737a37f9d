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
#include <unistd.h>

using namespace platform;
using testsupport::TempFolder;

using testsupport::SetAge;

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
        {".p.tvr.GhIjKl", kMarker + "rest", 120, true},
        // Other programs' files: six letters, but no marker.
        {".p.tvr.backup", "eine Sicherung", 120, false},
        {".p.tvr.abcdef", QByteArray(600, '\0'), 120, false},
        {".p.tvr.abcdef.GHIjkl", QByteArray(600, '\0'), 120, false},
        {".p.tvr.Zeiche", QByteArray(kMarker).chopped(1), 120, false},
        {".p.tvr.leerer", QByteArray(), 120, false},
        // Names Qt never makes, the marker notwithstanding.
        {".p.tvr.abc1ef", kMarker, 120, false},
        {".p.tvr.abcdefg", kMarker, 120, false},
        {".p.tvr.abcde", kMarker, 120, false},
        {"p.tvr.MnOpQr", kMarker, 120, false},
        {".P.TVR.MnOpQr", kMarker, 120, false},
        // Other projects' temporaries.
        {".q.tvr.MnOpQr", kMarker, 120, false},
        {".p.tvr.bak.MnOpQr", kMarker, 120, false},
        // A write that may still be running; one whose packing still writes.
        {".p.tvr.StUvWx", kMarker, 5, false},
        {".p.tvr.YzAbCd", kMarker, 120, false},
        {".p.tvr.YzAbCd.EfGhIj", QByteArray(600, '\0'), 5, false},
        // Beside a temporary that is gone.
        {".p.tvr.KlMnOp.QrStUv", QByteArray(600, '\0'), 120, false},
    };
    for (const auto& f : files)
        Write(dir.File(QString::fromUtf8(f.name)), f.bytes, f.age);
    const QString link = dir.File(QStringLiteral(".p.tvr.LiNkAb"));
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

