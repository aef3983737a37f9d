// A snapshot of a cube's archive, packed later on another thread, gives the
// archive that SaveToArchive writes at the moment of the snapshot, whatever
// the cube does meanwhile, but for an overflow kept in memory, which goes as
// its block in place of the table and loads back into the same cells; the
// cube stays as it was. A snapshot that cannot be packed leaves the archive
// it was to replace.

#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/archive.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

using namespace model;

namespace {

constexpr int kSide = 12;

class AleaSnapshotTest : public ::testing::Test {
protected:
    std::unique_ptr<TAlea> MakeCube(const QString& folderPath, bool inMemory)
    {
        auto cube = std::make_unique<TAlea>(TAleaSetup{
            .base = &folder.Base(),
            .tableName = QStringLiteral("CUBE.DB"),
            .folder = Root() + folderPath,
            .dimensionNames = {"A", "B"},
            .objectClass = std::make_unique<TAleaRealList>(TRealList(2)),
            .defaultValue = std::make_unique<TAleaRealList>(TRealList(2)),
            .capacity = 10,
            .overflowInMemory = inMemory,
        });
        for (int i = 0; i < kSide; ++i) {
            cube->AddElement(cube->NewElement("A", i, QString()));
            cube->AddElement(cube->NewElement("B", i, QString()));
        }
        return cube;
    }

    static void Put(TAlea& cube, std::int32_t a, std::int32_t b, double value)
    {
        TRealList values(2);
        values.SetItem(0, value);
        values.SetItem(1, -value);
        const TAleaRealList cell(values);
        cube.SetObject({a, b}, &cell);
    }
    // Cells beyond the cache of ten, changed and removed on the way.
    static void Fill(TAlea& cube, int cells)
    {
        for (int i = 0; i < cells; ++i)
            Put(cube, i % kSide, (i * 5) % kSide, i + 1);
        Put(cube, 3, 3, 0);
        Put(cube, 7, 11, 100);
    }

    // The archive's members by extension; a table as its records in order.
    std::map<QString, std::string> Members(const QString& archive)
    {
        const QString into = Root() + QStringLiteral("unpacked_%1/").arg(++m_unpacked);
        EXPECT_TRUE(QDir().mkpath(into));
        EXPECT_EQ(UnpackArchive(archive, into), UnpackResult::Ok);
        std::map<QString, std::string> members;
        for (const QString& name : QDir(into).entryList(QDir::Files)) {
            const QString extension = name.mid(name.indexOf(QLatin1Char('.')));
            if (extension != QStringLiteral(".DB")) {
                members[extension] = testsupport::ReadAll(into + name).toHex().toStdString();
                continue;
            }
            platform::db::Table rows(folder.Base(), QStringLiteral("unpacked_%1/").arg(m_unpacked) + name);
            rows.Open();
            std::string records;
            for (rows.First(); !rows.Eof(); rows.Next())
                records += std::to_string(rows.FieldByName("A").AsInteger()) + ","
                           + std::to_string(rows.FieldByName("B").AsInteger()) + "="
                           + rows.FieldByName("CELL").AsBlob().toHex().toStdString() + " ";
            rows.Close();
            members[extension] = records;
        }
        return members;
    }

    QString Root() const { return folder.Path() + QLatin1Char('/'); }

    // Both cubes answer the same cell, or none, at every coordinate.
    static void ExpectSameCells(TAlea& one, TAlea& other)
    {
        for (std::int32_t a = 0; a < kSide; ++a) {
            for (std::int32_t b = 0; b < kSide; ++b) {
                TAleaObjectRef mine(one.GetObject({a, b}, false));
                TAleaObjectRef theirs(other.GetObject({a, b}, false));
                ASSERT_EQ(mine == nullptr, theirs == nullptr) << a << "," << b;
                if (mine) {
                    EXPECT_TRUE(mine->Equals(theirs.get())) << a << "," << b;
                }
            }
        }
    }

    testsupport::TempBase folder;
    int m_unpacked = 0;
};

// Twin cubes with the same cells: one's snapshot, packed on a thread while
// that cube changes on, against the other's archive written at once.
TEST_F(AleaSnapshotTest, ASnapshotPacksTheArchiveOfItsMomentWhileTheCubeGoesOn)
{
    struct Case {
        const char* name;
        bool inMemory;
        int cells;
        bool written; // the table written before (a loaded or saved cube)
    };
    for (const Case& c : {Case{"overflow in memory", true, 40, false}, Case{"overflow in the table", false, 40, false},
                          Case{"overflow written, then more", true, 30, true}, Case{"no overflow", true, 6, false}}) {
        SCOPED_TRACE(c.name);
        const QString stem = QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString one = stem + QStringLiteral("_one/");
        const QString two = stem + QStringLiteral("_two/");
        ASSERT_TRUE(QDir().mkpath(Root() + one) && QDir().mkpath(Root() + two));
        auto cube = MakeCube(one, c.inMemory);
        auto twin = MakeCube(two, c.inMemory);
        for (TAlea* each : {cube.get(), twin.get()}) {
            Fill(*each, c.cells);
            if (c.written) {
                each->SaveToArchive(false);
                Put(*each, 0, 1, 7);
                Put(*each, 11, 4, 8);
            }
        }
        const bool tableBefore = QFileInfo::exists(cube->GetTableFileName());
        const QByteArray cacheBefore = cube->Cache().ToBytes();

        const QString snapshotFolder = Root() + one + QStringLiteral("snapshot");
        ASSERT_TRUE(QDir().mkpath(snapshotFolder));
        auto snapshot = cube->SnapshotArchive(snapshotFolder);
        EXPECT_EQ(cube->Cache().ToBytes(), cacheBefore);
        EXPECT_EQ(QFileInfo::exists(cube->GetTableFileName()), tableBefore);
        // A copy of the overflow only where it is kept in memory.
        EXPECT_EQ(snapshot->Bytes() > 0, c.inMemory && !c.written && c.cells > 10);

        const QString archive = snapshotFolder + QStringLiteral("/later.ALE");
        auto packed = std::async(std::launch::async, [&] { snapshot->Pack(archive); });
        // The cube changes on meanwhile; the snapshot holds none of it.
        for (int i = 0; i < 20; ++i)
            Put(*cube, i % kSide, (i * 7) % kSide, 1000 + i);
        packed.get();
        EXPECT_EQ(snapshot->Bytes(), 0u);
        EXPECT_EQ(QDir(snapshotFolder).entryList(QDir::Files), QStringList{QStringLiteral("later.ALE")});

        // Loaded into a third cube, the snapshot's archive gives the twin's
        // cells.
        const QString three = stem + QStringLiteral("_three/");
        ASSERT_TRUE(QDir().mkpath(Root() + three));
        auto loaded = MakeCube(three, c.inMemory);
        ASSERT_TRUE(QFile::copy(archive, loaded->GetArchiveName()));
        loaded->LoadFromArchive(true);
        EXPECT_EQ(loaded->Cache().ToBytes(), cacheBefore);
        ExpectSameCells(*loaded, *twin);
        // The block comes back into memory: no table until one is asked for.
        const bool block = c.inMemory && !c.written && c.cells > 10;
        EXPECT_EQ(QFileInfo::exists(loaded->GetTableFileName()), !block && c.cells > 10);

        twin->SaveToArchive(false);
        auto expected = Members(twin->GetArchiveName());
        EXPECT_EQ(expected.count(QStringLiteral(".DB")), c.cells > 10 ? 1u : 0u);
        auto members = Members(archive);
        EXPECT_EQ(members.count(QStringLiteral(".OVF")), block ? 1u : 0u);
        if (block) {
            members.erase(QStringLiteral(".OVF"));
            expected.erase(QStringLiteral(".DB"));
        }
        EXPECT_EQ(members, expected);

        // The cube answers as its twin after the same changes.
        for (int i = 0; i < 20; ++i)
            Put(*twin, i % kSide, (i * 7) % kSide, 1000 + i);
        EXPECT_EQ(cube->Cache().ToBytes(), twin->Cache().ToBytes());
        ExpectSameCells(*cube, *twin);
    }
}

// The overflow's block cannot be written (a folder where its file goes): the
// pack raises, and the archive it was to replace stays.
TEST_F(AleaSnapshotTest, ABlockThatCannotBeWrittenLeavesTheOldArchive)
{
    auto cube = MakeCube(QString(), true);
    Fill(*cube, 40);
    const QString snapshotFolder = Root() + QStringLiteral("snapshot");
    ASSERT_TRUE(QDir().mkpath(snapshotFolder));
    auto snapshot = cube->SnapshotArchive(snapshotFolder);
    ASSERT_TRUE(QDir().mkpath(snapshotFolder + QStringLiteral("/CUBE.OVF")));
    const QString archive = Root() + QStringLiteral("old.ALE");
    testsupport::WriteAll(archive, "das alte Archiv");
    EXPECT_ANY_THROW(snapshot->Pack(archive));
    EXPECT_EQ(testsupport::ReadAll(archive), QByteArray("das alte Archiv"));
}

} // namespace
