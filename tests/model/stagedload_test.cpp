/*
 * Checks that archives are unpacked into a staging folder beside the real files, and that those
 * files change only when a member is moved over by name. The tests pack their own archives in a
 * temporary folder and unpack them through a TStagedLoad in an inner scope; the staging folder
 * goes when that scope ends. Packing erases its sources, so the final listings show just the
 * archives and whatever was moved. Several tests repeat with a 5 MiB member, because small and
 * large archives are read in different ways.
 */
#include "model/stagedload.h"

#include "model/archive.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

using namespace model;
using testsupport::ReadAll;
using testsupport::TempFolder;
using testsupport::WriteAll;

namespace {

// Hidden and system entries are included so that a leftover staging file cannot go unnoticed;
// sorting by name makes the order comparable.
QStringList Listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Returns the message of an EInOutError, or a marker text when the action succeeds; any other
// exception passes through and fails the test.
QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::EInOutError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(StagedLoad, UnpacksAsideAndMovesOnlyWhatIsAsked)
{
    TempFolder dir;
    WriteAll(dir.File("A.LST"), "new a");
    WriteAll(dir.File("B.SIZ"), "new b");
    // Packing removes both sources, so the A.LST written next is a separate file that the stage
    // must leave alone until asked.
    ASSERT_TRUE(PackArchive({dir.File("A.LST"), dir.File("B.SIZ")}, dir.File("X.ALE"), {.eraseSources = true}));
    WriteAll(dir.File("A.LST"), "old a");

    QString folder;
    {
        TStagedLoad stage(dir.Path(), "ALE");
        folder = stage.Folder();
        EXPECT_TRUE(folder.startsWith(dir.File("ALE_"))) << folder.toStdString();
        EXPECT_TRUE(folder.endsWith('/'));
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0)
            << "the staging folder is private";

        stage.Unpack(dir.File("X.ALE"));
        EXPECT_EQ(ReadAll(stage.Path("A.LST")), "new a");
        EXPECT_EQ(ReadAll(dir.File("A.LST")), "old a") << "unpacking alone changes nothing";
        // Moving replaces the existing file and takes the member out of the stage; a name that is
        // not staged gives false instead of an exception.
        EXPECT_TRUE(stage.MoveOver("A.LST", dir.File("A.LST")));
        EXPECT_FALSE(stage.Has("A.LST"));
        EXPECT_FALSE(stage.MoveOver("C.DB", dir.File("C.DB")));
    }
    EXPECT_EQ(ReadAll(dir.File("A.LST")), "new a");
    EXPECT_FALSE(QFileInfo::exists(folder)) << "what stayed staged goes with the folder";
    EXPECT_EQ(Listing(dir.Path()), QStringList({"A.LST", "X.ALE"}));
}

TEST(StagedLoad, ArchivesInsideArchivesAndTheirErrors)
{
    // A project member that carries one archive per slot, as the variants do.
    TempFolder dir;
    WriteAll(dir.File("OPTIONS.VAR"), "o");
    ASSERT_TRUE(PackArchive({dir.File("OPTIONS.VAR")}, dir.File("1.VAR"), {.eraseSources = true}));
    // Carries the name of an archive but is only 600 plain bytes, so unpacking it has to report
    // damage.
    WriteAll(dir.File("2.VAR"), QByteArray(600, 'x'));
    ASSERT_TRUE(PackArchive({dir.File("1.VAR"), dir.File("2.VAR")}, dir.File("VARIS.VAR"), {.eraseSources = true}));
    WriteAll(dir.File("SIGNED.TVR"), "s");
    ASSERT_TRUE(PackArchive({dir.File("SIGNED.TVR")}, dir.File("P.TVR"), {.signature = "Tivaro", .eraseSources = true}));

    QString folder;
    {
        TStagedLoad stage(dir.Path(), "VARIS");
        folder = stage.Folder();
        stage.Unpack(dir.File("VARIS.VAR"));
        // The inner archive is read from the stage, while shownName sets the path that an error
        // message would name instead.
        stage.Unpack(stage.Path("1.VAR"), {.subfolder = "1", .shownName = dir.File("1.VAR")});
        EXPECT_EQ(ReadAll(stage.Path("1/OPTIONS.VAR")), "o");

        struct Case {
            const char* what;
            QString archive;
            TStageOptions options;
            QString expected;
        };
        const Case cases[] = {
            {"missing", dir.File("NONE.VAR"), {}, platform::FileMissingText(dir.File("NONE.VAR"))},
            {"no archive, named by its place in the project", stage.Path("2.VAR"),
             {.subfolder = "2", .shownName = dir.File("2.VAR")}, platform::FileDamagedText(dir.File("2.VAR"))},
            {"another signature", dir.File("P.TVR"), {.subfolder = "3"}, platform::FileDamagedText(dir.File("P.TVR"))},
        };
        for (const Case& c : cases)
            EXPECT_EQ(ErrorOf([&] { stage.Unpack(c.archive, c.options); }), c.expected) << c.what;
        // Nothing came out of the failed ones.
        EXPECT_EQ(Listing(stage.Folder()), QStringList({"1", "1.VAR", "2", "2.VAR", "3"}));
        // Folders 2 and 3 exist although unpacking into them failed; they stay empty and go with
        // the stage.
        EXPECT_EQ(Listing(stage.Path("2")) + Listing(stage.Path("3")), QStringList());
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(Listing(dir.Path()), QStringList({"P.TVR", "VARIS.VAR"}));
}

TEST(StagedLoad, SmallAndLargeArchivesComeOutAlike)
{
    // Small archives are read whole, large ones block by block; a member
    // that replaces a longer one of an earlier archive keeps no tail of it.
    TempFolder dir;
    // Five MiB, enough for the block by block path; the array starts uninitialized, so a fixed
    // formula sets every byte.
    QByteArray large(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) >> 5);
    for (const QByteArray& big : {QByteArray(3000, 'x'), large}) {
        WriteAll(dir.File("A.LST"), "a long first text");
        WriteAll(dir.File("B.DB"), big);
        // Only the small case is compressed (3000 < 10000); the large member is stored as it is,
        // so that its archive stays large.
        ASSERT_TRUE(PackArchive({dir.File("A.LST"), dir.File("B.DB")}, dir.File("FIRST.ARC"),
                                {.compress = big.size() < 10000, .eraseSources = true}));
        WriteAll(dir.File("A.LST"), "short");
        ASSERT_TRUE(PackArchive({dir.File("A.LST")}, dir.File("SECOND.ARC"), {.eraseSources = true}));

        TStagedLoad stage(dir.Path(), "STR");
        stage.Unpack(dir.File("FIRST.ARC"));
        EXPECT_EQ(ReadAll(stage.Path("A.LST")), "a long first text");
        // Compared as a bool so that a failure prints the size and not megabytes of data.
        EXPECT_TRUE(ReadAll(stage.Path("B.DB")) == big) << big.size();
        stage.Unpack(dir.File("SECOND.ARC"));
        // Writing 5 characters over the earlier 17 without cutting the file would leave "shortg
        // first text".
        EXPECT_EQ(ReadAll(stage.Path("A.LST")), "short") << big.size();
        EXPECT_EQ(Listing(stage.Folder()), QStringList({"A.LST", "B.DB"}));
    }
}

TEST(StagedLoad, ANestedArchiveComesOutInItsPlace)
{
    // The tree archive inside a structure member; the outer archive small
    // (read whole) and large (block by block). A missing or damaged nested
    // archive is named by its place in the stage, after the outer members
    // came out.
    TempFolder dir;
    WriteAll(dir.File("T.NDX"), "index");
    WriteAll(dir.File("T.DB"), "rows");
    ASSERT_TRUE(PackArchive({dir.File("T.NDX"), dir.File("T.DB")}, dir.File("T.TRE"), {.eraseSources = true}));
    // The bytes are kept in memory because each pack call erases T.TRE along with the other
    // sources.
    const QByteArray tree = ReadAll(dir.File("T.TRE"));
    QByteArray large(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) >> 5);
    for (const QByteArray& side : {QByteArray("side"), large}) {
        // Builds X.STR anew from the given tree bytes. A null array, unlike an empty one, means
        // that the archive has no T.TRE at all.
        const auto pack = [&](const QByteArray& treeBytes) {
            WriteAll(dir.File("T.TRE"), treeBytes);
            WriteAll(dir.File("S.LST"), side);
            QStringList members{dir.File("S.LST")};
            if (!treeBytes.isNull())
                members.prepend(dir.File("T.TRE"));
            else
                QFile::remove(dir.File("T.TRE"));
            // An ASSERT inside a lambda leaves only the lambda, so the test itself goes on after a
            // failed pack.
            ASSERT_TRUE(PackArchive(members, dir.File("X.STR"), {.compress = false, .eraseSources = true}));
        };
        pack(tree);
        {
            TStagedLoad stage(dir.Path(), "STR");
            // T.TRE is unpacked in place: its two members are listed beside S.LST, and the nested
            // archive itself is not.
            stage.Unpack(dir.File("X.STR"), {.nested = "T.TRE"});
            EXPECT_EQ(Listing(stage.Folder()), QStringList({"S.LST", "T.DB", "T.NDX"})) << side.size();
            EXPECT_EQ(ReadAll(stage.Path("T.NDX")) + ReadAll(stage.Path("T.DB")), "indexrows");
            EXPECT_TRUE(ReadAll(stage.Path("S.LST")) == side);
        }
        for (const QByteArray& bad : {QByteArray("no archive"), QByteArray()}) {
            pack(bad);
            TStagedLoad stage(dir.Path(), "STR");
            const QString expected = bad.isNull() ? platform::FileMissingText(stage.Path("T.TRE"))
                                                  : platform::FileDamagedText(stage.Path("T.TRE"));
            EXPECT_EQ(ErrorOf([&] { stage.Unpack(dir.File("X.STR"), {.nested = "T.TRE"}); }), expected)
                << side.size();
            EXPECT_TRUE(ReadAll(stage.Path("S.LST")) == side);
        }
    }
    EXPECT_EQ(Listing(dir.Path()), QStringList({"X.STR"}));
}

TEST(StagedLoad, HeldMembersStayInMemoryForSmallAndLargeArchives)
{
    // Held members never show in the folder, small archive (read whole) or
    // large (block by block, read back), and answer Has and Bytes as if
    // staged; in a subfolder by their path there; a later archive's member
    // takes the place of an earlier one's.
    TempFolder dir;
    QByteArray large(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) >> 5);
    for (const QByteArray& table : {QByteArray("rows"), large}) {
        WriteAll(dir.File("I.INF"), "first");
        WriteAll(dir.File("T.DB"), table);
        WriteAll(dir.File("T.MB"), "blob");
        ASSERT_TRUE(PackArchive({dir.File("I.INF"), dir.File("T.DB"), dir.File("T.MB")}, dir.File("C.CAT"),
                                {.eraseSources = true}));
        WriteAll(dir.File("I.INF"), "second");
        ASSERT_TRUE(PackArchive({dir.File("I.INF")}, dir.File("D.CAT"), {.eraseSources = true}));

        TStagedLoad stage(dir.Path(), "DD");
        // NONE.LST is in neither archive: holding an absent name is no error, and Has then answers
        // false.
        const QStringList held{"I.INF", "T.MB", "NONE.LST"};
        stage.Unpack(dir.File("C.CAT"), {.held = held});
        // Held members are kept under their path, so this copy is 1/I.INF and the later D.CAT
        // replaces only the one without the folder.
        stage.Unpack(dir.File("C.CAT"), {.subfolder = "1", .held = held});
        stage.Unpack(dir.File("D.CAT"), {.held = held});
        EXPECT_EQ(Listing(stage.Folder()), QStringList({"1", "T.DB"})) << table.size();
        EXPECT_EQ(Listing(stage.Path("1")), QStringList({"T.DB"})) << table.size();
        EXPECT_TRUE(stage.Has("I.INF") && stage.Has("1/T.MB") && stage.Has("T.DB"));
        EXPECT_FALSE(stage.Has("NONE.LST") || stage.Has("1/NONE.LST"));
        EXPECT_EQ(stage.Bytes("I.INF"), "second");
        // The subfolder still has the first text, and T.MB survives because D.CAT carries no
        // member of that name.
        EXPECT_EQ(stage.Bytes("1/I.INF") + stage.Bytes("T.MB"), "firstblob");
        EXPECT_TRUE(stage.Bytes("T.DB") == table);
        EXPECT_FALSE(stage.MoveOver("I.INF", dir.File("I.INF"))) << "a held member has no file to move";
        // For a name neither held nor staged, Bytes throws where Has just answers false.
        EXPECT_NE(ErrorOf([&] { (void)stage.Bytes("NONE.LST"); }), "<no error>");
    }
    EXPECT_EQ(Listing(dir.Path()), QStringList({"C.CAT", "D.CAT"}));
}
