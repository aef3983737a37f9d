#include "model/archive.h"
#include "model/lzss.h"
#include "model/passwordhash.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <ostream>
#include <vector>

#include <gtest/gtest.h>

using namespace model;
using testsupport::Bytes;
using testsupport::Le32;
using testsupport::ShortStringBlock;
using testsupport::Hex;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace model {

// Failures name the answer, not its bytes.
void PrintTo(UnpackResult result, std::ostream* out)
{
    switch (result) {
    case UnpackResult::Ok: *out << "Ok"; return;
    case UnpackResult::NoArchive: *out << "NoArchive"; return;
    case UnpackResult::NotAnArchive: *out << "NotAnArchive"; return;
    case UnpackResult::Refused: *out << "Refused"; return;
    }
    *out << int(result);
}

} // namespace model

namespace {

QByteArray Entry(const QByteArray& name, bool compressed, quint32 offset, quint32 size, quint32 stored)
{
    return Le32(21 + name.size()) + Bytes({compressed ? 1 : 0}) + Le32(offset) + Le32(size)
        + Le32(stored) + Le32(name.size()) + name;
}

// Where the data starts behind a directory of these names, without an
// information record.
quint32 DataStart(const QList<QByteArray>& names)
{
    quint32 at = 512 + 1 + 4;
    for (const auto& name : names)
        at += 21 + quint32(name.size());
    return at;
}

// An archive without an information record: the entries as given, then the data.
QByteArray Archive(const QList<QByteArray>& entries, const QByteArray& data)
{
    QByteArray a = ShortStringBlock("") + ShortStringBlock("") + Bytes({0}) + Le32(quint32(entries.size()));
    for (const auto& e : entries)
        a += e;
    return a + data;
}

// Plain members laid out as the writer lays them out, so that only what a
// case changes is wrong.
QByteArray PlainMembers(const QList<std::pair<QByteArray, QByteArray>>& members)
{
    QList<QByteArray> names;
    for (const auto& m : members)
        names << m.first;
    quint32 at = DataStart(names);
    QList<QByteArray> entries;
    QByteArray data;
    for (const auto& [name, bytes] : members) {
        entries << Entry(name, false, at, quint32(bytes.size()), 0);
        data += bytes;
        at += quint32(bytes.size());
    }
    return Archive(entries, data);
}

QStringList Listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.Path()).mkdir("src"));
        ASSERT_TRUE(QDir(dir.Path()).mkdir("out"));
    }
    QString Src(const QString& name) const { return dir.File("src/" + name); }
    QString Out() const { return dir.File("out"); }
    QString Put(const QString& name, const QByteArray& bytes) const
    {
        WriteAll(Src(name), bytes);
        return Src(name);
    }
    // Unpacks a hand-made archive and expects code 2 with nothing written
    // anywhere; read in memory, the same answer, and nothing read.
    void ExpectRejected(const QByteArray& archive, const char* what)
    {
        {
            ArchiveInfo info;
            info.SetVersion(77);
            std::vector<TArchiveMember> members{{"KEEP", "me"}};
            EXPECT_EQ(ReadArchiveMembers(archive, members, {.info = &info}), UnpackResult::NotAnArchive) << what;
            EXPECT_EQ(members.size(), 1u) << what;
            EXPECT_EQ(info.GetVersion(), 77) << what;
        }
        WriteAll(dir.File("bad.tvr"), archive);
        const QStringList before = Listing(dir.Path());
        ArchiveInfo info;
        info.SetVersion(77);
        EXPECT_EQ(UnpackArchive(dir.File("bad.tvr"), Out(), {.info = &info, .eraseArchive = true}),
                  UnpackResult::NotAnArchive)
            << what;
        EXPECT_EQ(Listing(Out()), QStringList()) << what;
        EXPECT_EQ(Listing(dir.Path()), before) << what;
        EXPECT_EQ(info.GetVersion(), 77) << what;
        EXPECT_TRUE(QFile::exists(dir.File("bad.tvr"))) << what;
    }

    testsupport::TempFolder dir;
};

} // namespace

TEST_F(ArchiveTest, PlainLayoutWithoutInfoRecordWorkedOutByHand)
{
    const QStringList files{Put("A.DB", "xyz"), Src("GONE.DB"), Put("B.MB", "hello")};
    ASSERT_TRUE(PackArchive(files, dir.File("a.abu"), {.signature = "@A@B@U"}));
    // Data starts at 517 + 25 + 25 = 567; a plain entry records no stored size.
    const QByteArray expected = ShortStringBlock("@A@B@U") + ShortStringBlock("") + Bytes({0}) + Le32(2)
        + Entry("A.DB", false, 567, 3, 0) + Entry("B.MB", false, 570, 5, 0) + "xyzhello";
    EXPECT_EQ(Hex(ReadAll(dir.File("a.abu"))), Hex(expected));
    EXPECT_TRUE(QFile::exists(Src("A.DB")));
}

TEST_F(ArchiveTest, CompressedLayoutWithInfoRecordWorkedOutByHand)
{
    ArchiveInfo info;
    info.present = 1;
    info.SetVersion(0x01020304);
    ASSERT_TRUE(PackArchive({Put("N.TXT", "ABCABCABC")}, dir.File("n.arc"),
                            {.info = &info, .passwordBlock = "pw", .compress = true, .eraseSources = true}));
    // "ABCABCABC": three literals and a reference to 4078 of length 6.
    QByteArray record(10000, '\0');
    record.replace(0, 4, Bytes({0x04, 0x03, 0x02, 0x01}));
    const QByteArray expected = ShortStringBlock("") + ShortStringBlock("pw") + "ofni" + record + Bytes({1}) + Bytes({0})
        + Le32(1) + Entry("N.TXT", true, 10522 + 26, 9, 6) + Bytes({0x07, 0x41, 0x42, 0x43, 0xEE, 0xF3});
    EXPECT_EQ(Hex(ReadAll(dir.File("n.arc"))), Hex(expected));
    EXPECT_FALSE(QFile::exists(Src("N.TXT"))); // erased after the archive was complete
}

TEST_F(ArchiveTest, RoundTripsAndHandsBackTheInfoRecord)
{
    QByteArray big;
    for (int i = 0; i < 70000; ++i)
        big.append(char(i % 7 == 0 ? i * 13 : 'a' + i % 5));
    const QStringList files{Put("BIG.DB", big), Put("EMPTY.DB", ""), Put("T.TXT", "Kostenträger")};
    for (bool compress : {false, true}) {
        for (bool withInfo : {false, true}) {
            ArchiveInfo info;
            info.present = withInfo ? 1 : 0;
            info.record[9999] = 0x5A;
            info.SetVersion(410);
            const QString name = dir.File("p.tvr");
            ASSERT_TRUE(PackArchive(files, name, {.info = &info, .signature = "Tivaro", .compress = compress}));
            ArchiveInfo back;
            back.record[5] = 1;
            back.present = 9;
            ASSERT_EQ(UnpackArchive(name, Out(), {.info = &back, .signature = "Tivaro"}), UnpackResult::Ok);
            EXPECT_EQ(ReadAll(dir.File("out/BIG.DB")), big);
            EXPECT_EQ(ReadAll(dir.File("out/EMPTY.DB")), QByteArray());
            EXPECT_EQ(ReadAll(dir.File("out/T.TXT")), ReadAll(Src("T.TXT")));
            EXPECT_EQ(back.present, withInfo ? 1 : 0);
            EXPECT_EQ(back.GetVersion(), withInfo ? 410 : 0);
            EXPECT_EQ(back.record[9999], withInfo ? 0x5A : 0);
            EXPECT_EQ(back.record[5], 0);
        }
    }
    ASSERT_EQ(UnpackArchive(dir.File("p.tvr"), Out(), {.signature = "Tivaro", .eraseArchive = true}),
              UnpackResult::Ok);
    EXPECT_FALSE(QFile::exists(dir.File("p.tvr")));
}

// A file that carries more behind its archive (a project's comment) is read
// up to the given length; the bytes behind are never looked at.
TEST_F(ArchiveTest, LengthLimitsTheArchiveToTheBytesBeforeWhatFollows)
{
    const QStringList files{Put("A.DB", "Kostenstellen"), Put("B.DB", QByteArray(3000, 'b'))};
    const QString name = dir.File("c.tvr");
    ASSERT_TRUE(PackArchive(files, name, {.signature = "Tivaro", .compress = true}));
    const qint64 length = QFileInfo(name).size();
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(500, '\xFF'));
    file.close();

    EXPECT_EQ(UnpackArchive(name, Out(), {.signature = "Tivaro", .length = length}), UnpackResult::Ok);
    EXPECT_EQ(ReadAll(dir.File("out/A.DB")), QByteArray("Kostenstellen"));
    EXPECT_EQ(ReadAll(dir.File("out/B.DB")), QByteArray(3000, 'b'));
    // Cut inside the archive, the layout no longer fits.
    QDir(Out()).removeRecursively();
    EXPECT_EQ(UnpackArchive(name, Out(), {.signature = "Tivaro", .length = length - 10}), UnpackResult::NotAnArchive);
    EXPECT_EQ(Listing(Out()), QStringList());
}

TEST_F(ArchiveTest, PackRefusesWithoutWritingAndKeepsAPreviousArchive)
{
    EXPECT_FALSE(PackArchive({}, dir.File("x.arc")));
    EXPECT_FALSE(PackArchive({Put("A", "a")}, ""));
    EXPECT_FALSE(QFile::exists(dir.File("x.arc")));

    // Only missing files: a valid archive without entries.
    ASSERT_TRUE(PackArchive({Src("NONE")}, dir.File("x.arc")));
    EXPECT_EQ(Hex(ReadAll(dir.File("x.arc"))), Hex(ShortStringBlock("") + ShortStringBlock("") + Bytes({0, 0, 0, 0, 0})));

    // 51 existing files: refused, the previous archive and the sources stay.
    const QByteArray previous = ReadAll(dir.File("x.arc"));
    QStringList many;
    for (int i = 0; i < 51; ++i)
        many << Put(QString("F%1.DB").arg(i), "x");
    EXPECT_FALSE(PackArchive(many, dir.File("x.arc"), {.eraseSources = true}));
    EXPECT_EQ(ReadAll(dir.File("x.arc")), previous);
    EXPECT_TRUE(QFile::exists(many.last()));
    many.removeLast();
    EXPECT_TRUE(PackArchive(many, dir.File("y.arc")));

    // A read error half-way through: nothing replaces the previous archive,
    // no source is erased.
    const QStringList failing{Put("OK.DB", "ok"), "/proc/self/mem"};
    EXPECT_THROW(PackArchive(failing, dir.File("x.arc"), {.eraseSources = true}), platform::EInOutError);
    EXPECT_EQ(ReadAll(dir.File("x.arc")), previous);
    EXPECT_TRUE(QFile::exists(Src("OK.DB")));
    EXPECT_EQ(Listing(dir.Path()), QStringList({"out", "src", "x.arc", "y.arc"}));
}

TEST_F(ArchiveTest, ResultCodesBeforeExtraction)
{
    ASSERT_TRUE(PackArchive({Put("A.DB", "a")}, dir.File("s.arc"), {.signature = "@A@B@U", .passwordBlock = "secret"}));
    int calls = 0;
    QString seen;
    const PasswordCheck refuse = [&](const QString& block) { ++calls; seen = block; return false; };
    const PasswordCheck accept = [&](const QString&) { ++calls; return true; };
    const auto unpack = [&](const QString& archive, const QString& signature, const PasswordCheck& check) {
        return UnpackArchive(archive, Out(), {.signature = signature, .passwordCheck = check});
    };

    EXPECT_EQ(unpack("", "@A@B@U", refuse), UnpackResult::NoArchive);
    EXPECT_EQ(unpack(dir.File("none.arc"), "@A@B@U", refuse), UnpackResult::NoArchive);
    // Same characters as far as they go, but another length byte.
    EXPECT_EQ(unpack(dir.File("s.arc"), "@A@B", refuse), UnpackResult::NotAnArchive);
    EXPECT_EQ(unpack(dir.File("s.arc"), "@A@B@U@", refuse), UnpackResult::NotAnArchive);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(unpack(dir.File("s.arc"), "@A@B@U", refuse), UnpackResult::Refused);
    EXPECT_EQ(seen, "secret");
    EXPECT_EQ(Listing(Out()), QStringList());
    EXPECT_EQ(unpack(dir.File("s.arc"), "@A@B@U", nullptr), UnpackResult::Ok);
    EXPECT_EQ(unpack(dir.File("s.arc"), "@A@B@U", accept), UnpackResult::Ok);
    EXPECT_EQ(Listing(Out()), QStringList({"A.DB"}));

    // An empty block 2 never asks.
    calls = 0;
    ASSERT_TRUE(PackArchive({Src("A.DB")}, dir.File("e.arc")));
    EXPECT_EQ(unpack(dir.File("e.arc"), "", refuse), UnpackResult::Ok);
    EXPECT_EQ(calls, 0);

    // Too short: 512 bytes are two empty blocks and nothing else.
    WriteAll(dir.File("short.arc"), QByteArray(512, '\0'));
    EXPECT_EQ(UnpackArchive(dir.File("short.arc"), Out()), UnpackResult::NotAnArchive);
}

TEST_F(ArchiveTest, CraftedArchivesWriteNothingInsideOrOutside)
{
    const QByteArray blocks = ShortStringBlock("") + ShortStringBlock("");
    // A good member first, so a reader that extracts before checking would write it.
    const auto withGood = [](const QByteArray& name) { return PlainMembers({{"OK.DB", "ok"}, {name, "xyz"}}); };
    const quint32 at = DataStart({"OK.DB", "x"});
    const QByteArray good = Entry("OK.DB", false, at, 2, 0);
    struct Case { const char* what; QByteArray bytes; };
    const Case cases[] = {
        {"parent folder", withGood("../x")},
        {"absolute", withGood("/tmp/x")},
        {"backslash", withGood("..\\x")},
        {"dot dot", withGood("..")},
        {"empty name", withGood("")},
        {"control character", withGood(QByteArray("a\0b", 3))},
        {"size beyond the end", Archive({good, Entry("x", false, at + 2, 100, 0)}, "okxyz")},
        {"offset beyond the end", Archive({good, Entry("x", false, 0xFFFFFFF0u, 1, 0)}, "okxyz")},
        {"stored size beyond the end", Archive({good, Entry("x", true, at + 2, 1, 0x7FFFFFFF)}, "okxyz")},
        {"51 entries", blocks + Bytes({0}) + Le32(51) + QByteArray(51 * 22, 'a')},
        {"negative count", blocks + Bytes({0}) + Le32(0xFFFFFFFFu) + QByteArray(40, '\0')},
        {"directory beyond the end", blocks + Bytes({0}) + Le32(2) + good},
        {"name length beyond the end", blocks + Bytes({0}) + Le32(1) + good.left(17) + Le32(200) + "abc"},
        {"name length 300", Archive({Le32(321) + Bytes({0}) + Le32(0) + Le32(0) + Le32(0) + Le32(300)
                                     + QByteArray(300, 'n')},
                                    "")},
        {"info record cut", blocks + "ofni" + QByteArray(500, '\0')},
    };
    for (const auto& c : cases)
        ExpectRejected(c.bytes, c.what);

    // Compressed data that expands to more or less than the recorded size;
    // the bad member comes after a good one of several blocks, whose staged
    // copy must not stay behind either.
    QByteArray big;
    for (int i = 0; i < 70000; ++i)
        big.append(char(i % 11 == 0 ? i * 7 : 'k' + i % 3));
    const QByteArray bigPacked = LzssCompress(big);
    const QByteArray packed = LzssCompress("ABCABCABC"); // 6 bytes, expands to 9
    const quint32 a = DataStart({"BIG", "x"});
    const quint32 x = a + quint32(bigPacked.size());
    const auto twoMembers = [&](quint32 size, const QByteArray& stored) {
        return Archive({Entry("BIG", true, a, quint32(big.size()), quint32(bigPacked.size())),
                        Entry("x", true, x, size, quint32(stored.size()))},
                       bigPacked + stored);
    };
    ExpectRejected(twoMembers(8, packed), "expands to more");
    ExpectRejected(twoMembers(10, packed), "expands to less");
    ExpectRejected(twoMembers(9, packed.left(5)), "stream cut");
    // The big member itself one byte short, or one byte long.
    ExpectRejected(Archive({Entry("BIG", true, DataStart({"BIG"}), quint32(big.size()) - 1,
                                  quint32(bigPacked.size()))},
                           bigPacked),
                   "big member expands to more");
    ExpectRejected(Archive({Entry("BIG", true, DataStart({"BIG"}), quint32(big.size()) + 1,
                                  quint32(bigPacked.size()))},
                           bigPacked),
                   "big member expands to less");

    // A compressed member takes its stored size in the file, the plain one
    // after it starts there.
    const quint32 y = DataStart({"x", "y"});
    WriteAll(dir.File("ok.arc"),
             Archive({Entry("x", true, y, 9, 6), Entry("y", false, y + 6, 3, 0)}, packed + "def"));
    EXPECT_EQ(UnpackArchive(dir.File("ok.arc"), Out()), UnpackResult::Ok);
    EXPECT_EQ(ReadAll(dir.File("out/x")), QByteArray("ABCABCABC"));
    EXPECT_EQ(ReadAll(dir.File("out/y")), QByteArray("def"));
    WriteAll(dir.File("ok.arc"), twoMembers(9, packed));
    EXPECT_EQ(UnpackArchive(dir.File("ok.arc"), Out()), UnpackResult::Ok);
    EXPECT_EQ(ReadAll(dir.File("out/BIG")), big);
}

// A staged load unpacks without waiting for the disk: the same members come
// out, an existing file is replaced, and a member that does not expand to
// its size leaves nothing behind, also not the one before it.
TEST_F(ArchiveTest, UnpackingWithoutSyncKeepsTheSameRules)
{
    QByteArray big;
    for (int i = 0; i < 70000; ++i)
        big.append(char(i % 13 == 0 ? i * 5 : 'p' + i % 4));
    const QByteArray bigPacked = LzssCompress(big);
    const QByteArray packed = LzssCompress("ABCABCABC"); // expands to 9
    const quint32 a = DataStart({"BIG", "x"});
    const quint32 x = a + quint32(bigPacked.size());
    const auto twoMembers = [&](quint32 size) {
        return Archive({Entry("BIG", true, a, quint32(big.size()), quint32(bigPacked.size())),
                        Entry("x", true, x, size, quint32(packed.size()))},
                       bigPacked + packed);
    };
    for (const quint32 size : {8u, 10u}) {
        WriteAll(dir.File("bad.arc"), twoMembers(size));
        EXPECT_EQ(UnpackArchive(dir.File("bad.arc"), Out(), {.syncToDisk = false}), UnpackResult::NotAnArchive)
            << size;
        EXPECT_EQ(Listing(Out()), QStringList()) << size;
    }
    WriteAll(dir.File("out/x"), "old");
    WriteAll(dir.File("ok.arc"), twoMembers(9));
    EXPECT_EQ(UnpackArchive(dir.File("ok.arc"), Out(), {.syncToDisk = false}), UnpackResult::Ok);
    EXPECT_EQ(Listing(Out()), QStringList({"BIG", "x"}));
    EXPECT_EQ(ReadAll(dir.File("out/BIG")), big);
    EXPECT_EQ(ReadAll(dir.File("out/x")), QByteArray("ABCABCABC"));
}

// The members tile the file from the end of the directory to its end: with
// overlaps a small file could expand into many large ones (fifty entries on
// one block), and bytes outside every member mean a damaged file.
TEST_F(ArchiveTest, MembersFollowEachOtherWithoutGapOrOverlap)
{
    const quint32 at = DataStart({"A", "B"});
    const auto ab = [](quint32 a, quint32 b, const QByteArray& data) {
        return Archive({Entry("A", false, a, 3, 0), Entry("B", false, b, 3, 0)}, data);
    };
    struct Case { const char* what; QByteArray bytes; };
    const Case cases[] = {
        {"overlapping", ab(at, at + 2, "abcde")},
        {"both on one block", ab(at, at, "abc")},
        {"in reverse order", ab(at + 3, at, "defabc")},
        {"gap", ab(at, at + 4, "abc-def")},
        {"trailing bytes", ab(at, at + 3, "abcdef!")},
        {"first member late", ab(at + 1, at + 4, "-abcdef")},
        {"first member inside the directory", ab(at - 1, at + 2, "bcdef")},
        {"no members, trailing bytes", Archive({}, "x")},
        {"info record, first member at the directory's offset without it",
         ShortStringBlock("") + ShortStringBlock("") + "ofni" + QByteArray(10000, '\0') + Bytes({1, 0}) + Le32(1)
             + Entry("A", false, at - 22, 3, 0) + "abc"},
    };
    for (const auto& c : cases)
        ExpectRejected(c.bytes, c.what);

    // The same layouts done right, an empty member between the two.
    WriteAll(dir.File("ok.arc"), Archive({Entry("A", false, DataStart({"A", "E", "B"}), 3, 0),
                                          Entry("E", false, DataStart({"A", "E", "B"}) + 3, 0, 0),
                                          Entry("B", false, DataStart({"A", "E", "B"}) + 3, 3, 0)},
                                         "abcdef"));
    ASSERT_EQ(UnpackArchive(dir.File("ok.arc"), Out()), UnpackResult::Ok);
    EXPECT_EQ(ReadAll(dir.File("out/A")) + "|" + ReadAll(dir.File("out/E")) + "|" + ReadAll(dir.File("out/B")),
              QByteArray("abc||def"));
    WriteAll(dir.File("ok.arc"), ShortStringBlock("") + ShortStringBlock("") + "ofni" + QByteArray(10000, '\0')
                                     + Bytes({1, 0}) + Le32(1) + Entry("A", false, 10522 + 22, 3, 0) + "abc");
    ArchiveInfo info;
    ASSERT_EQ(UnpackArchive(dir.File("ok.arc"), Out(), {.info = &info}), UnpackResult::Ok);
    EXPECT_EQ(info.present, 1);
    WriteAll(dir.File("none.arc"), Archive({}, ""));
    EXPECT_EQ(UnpackArchive(dir.File("none.arc"), Out()), UnpackResult::Ok);
}

// SQLite replays a rollback journal or write-ahead log that it finds beside
// a table when the table opens; a crafted one can delete files anywhere.
TEST_F(ArchiveTest, CompanionFilesOfTablesAreNeitherPackedNorUnpacked)
{
    for (const char* name : {"X.DB-journal", "x.db-WAL", "X.DB-Shm", "-journal"}) {
        ExpectRejected(PlainMembers({{"X.DB", "table"}, {name, "replay me"}}), name);
        const QStringList files{Put("X.DB", "table"), Put(name, "replay me")};
        EXPECT_THROW(PackArchive(files, dir.File("c.arc"), {.eraseSources = true}), platform::EInOutError)
            << name;
        EXPECT_FALSE(QFile::exists(dir.File("c.arc"))) << name;
        EXPECT_TRUE(QFile::exists(Src("X.DB"))) << name;
        QFile::remove(Src(name));
    }

    // Names that only contain the endings are ordinary members.
    const QStringList fine{Put("JOURNAL.DB", "j"), Put("X-wal.DB", "w"), Put("X.DB-shm.bak", "s")};
    ASSERT_TRUE(PackArchive(fine, dir.File("ok.arc"), {.compress = true}));
    ASSERT_EQ(UnpackArchive(dir.File("ok.arc"), Out()), UnpackResult::Ok);
    EXPECT_EQ(ReadAll(dir.File("out/JOURNAL.DB")) + ReadAll(dir.File("out/X-wal.DB"))
                  + ReadAll(dir.File("out/X.DB-shm.bak")),
              QByteArray("jws"));
}

TEST(PasswordHash, StoredValueIsASaltedHashThatFitsTheBlock)
{
    const QString a = HashPassword("geheim");
    const QString b = HashPassword("geheim");
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith("$pbkdf2-sha256$100000$"));
    EXPECT_LE(a.size(), 255);
    EXPECT_FALSE(a.contains("geheim"));
    EXPECT_TRUE(IsPasswordHash(a));
    EXPECT_TRUE(PasswordMatches("geheim", a));
    EXPECT_FALSE(PasswordMatches("Geheim", a));
    EXPECT_FALSE(PasswordMatches("", a));
    EXPECT_EQ(HashPassword(""), QString());

    // Older files hold the password itself; malformed hashes count as such.
    EXPECT_FALSE(IsPasswordHash("geheim"));
    EXPECT_TRUE(PasswordMatches("geheim", "geheim"));
    EXPECT_FALSE(PasswordMatches("geheim", "Geheim"));
    EXPECT_TRUE(PasswordMatches("", ""));
    EXPECT_FALSE(IsRefusedPasswordHash("geheim"));
    EXPECT_FALSE(IsRefusedPasswordHash(a));

    // A declared count beyond four times ours (or below the least) is no hash
    // we wrote: refused, and never derived, so it costs nothing.
    for (const char* count : {"400001", "10000000", "999999999", "999"}) {
        const QString costly = QString(a).replace("$100000$", QStringLiteral("$%1$").arg(count));
        EXPECT_FALSE(IsPasswordHash(costly)) << count;
        EXPECT_TRUE(IsRefusedPasswordHash(costly)) << count;
        EXPECT_FALSE(PasswordMatches("geheim", costly)) << count;
        EXPECT_FALSE(PasswordMatches(costly, costly)) << count;
    }
}

TEST_F(ArchiveTest, PasswordBlockCarriesTheHash)
{
    const QString stored = HashPassword("Plan2024");
    ASSERT_TRUE(PackArchive({Put("A.DB", "a")}, dir.File("p.tvr"),
                            {.signature = "Tivaro", .passwordBlock = stored, .compress = true}));
    const QByteArray bytes = ReadAll(dir.File("p.tvr"));
    EXPECT_EQ(bytes.mid(256, 256), ShortStringBlock(stored.toLatin1()));
    const auto check = [](const QString& typed) {
        return [typed](const QString& block) { return PasswordMatches(typed, block); };
    };
    EXPECT_EQ(UnpackArchive(dir.File("p.tvr"), Out(), {.signature = "Tivaro", .passwordCheck = check("plan2024")}),
              UnpackResult::Refused);
    EXPECT_EQ(UnpackArchive(dir.File("p.tvr"), Out(), {.signature = "Tivaro", .passwordCheck = check("Plan2024")}),
              UnpackResult::Ok);
}

// Members held in memory pack to the same bytes as files of those names and
// contents, and read back as they unpack: plain, compressed, with a record
// and a password block, and limited to the bytes before what follows.
TEST_F(ArchiveTest, MembersInMemoryPackAndReadLikeFiles)
{
    QByteArray big;
    for (int i = 0; i < 70000; ++i)
        big.append(char(i % 11 == 0 ? i * 3 : 'a' + i % 5));
    const std::vector<TArchiveMember> members{{"A.DB", "xyz"}, {"E.LST", ""}, {"BIG.DIM", big}};
    ArchiveInfo info;
    info.SetVersion(4711);
    info.present = 1;
    const TPackOptions variants[] = {
        {},
        {.info = &info, .signature = "@A@B@U", .passwordBlock = "pw", .compress = true},
        {.compress = true, .fastCompress = true},
    };
    for (const TPackOptions& options : variants) {
        QStringList files;
        for (const TArchiveMember& member : members)
            files << Put(member.name, member.bytes);
        ASSERT_TRUE(PackArchive(files, dir.File("files.arc"), options));
        ASSERT_TRUE(PackArchiveMembers(members, dir.File("memory.arc"), options));
        const QByteArray packed = ReadAll(dir.File("memory.arc"));
        EXPECT_EQ(packed, ReadAll(dir.File("files.arc"))) << options.compress;

        std::vector<TArchiveMember> read;
        ArchiveInfo readInfo;
        ASSERT_EQ(ReadArchiveMembers(packed + "comment", read,
                                     {.info = &readInfo, .signature = options.signature, .length = packed.size()}),
                  UnpackResult::Ok);
        ASSERT_EQ(read.size(), members.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].name, members[i].name);
            EXPECT_EQ(read[i].bytes, members[i].bytes) << read[i].name.toStdString();
        }
        EXPECT_EQ(readInfo.GetVersion(), options.info ? 4711 : 0);
    }
    std::vector<TArchiveMember> read;
    EXPECT_EQ(ReadArchiveMembers(ReadAll(dir.File("memory.arc")), read, {.signature = "@A@B"}),
              UnpackResult::NotAnArchive);
    ASSERT_TRUE(PackArchiveMembers(members, dir.File("pw.arc"), {.passwordBlock = "pw"}));
    EXPECT_EQ(ReadArchiveMembers(ReadAll(dir.File("pw.arc")), read,
                                 {.passwordCheck = [](const QString& block) { return block != "pw"; }}),
              UnpackResult::Refused);
    EXPECT_TRUE(read.empty());

    // Nothing to pack, or more than the directory holds: no archive.
    EXPECT_FALSE(PackArchiveMembers({}, dir.File("none.arc")));
    EXPECT_FALSE(PackArchiveMembers(std::vector<TArchiveMember>(51, {"X", "x"}), dir.File("none.arc")));
    EXPECT_FALSE(QFile::exists(dir.File("none.arc")));
    EXPECT_THROW(PackArchiveMembers({{"X.DB-journal", "x"}}, dir.File("none.arc")), platform::EInOutError);
}


// A member stored as it is in a compressed archive, left in place when it is
// unpacked and read where it lies; the other is compressed and unpacked.
TEST_F(ArchiveTest, AMemberStoredAsItIsIsReadWhereItLies)
{
    const QString stored = Put("P_1.OVF", "ABCABCABC");
    ASSERT_TRUE(PackArchive({Put("N.TXT", "ABCABCABC"), stored}, dir.File("n.arc"),
                            {.compress = true, .storedAsIs = {stored}}));
    // Data starts at 517 + 26 + 28 = 571: the compressed member's 6 bytes,
    // then the stored one's 9.
    const QByteArray expected = ShortStringBlock("") + ShortStringBlock("") + Bytes({0}) + Le32(2)
        + Entry("N.TXT", true, 571, 9, 6) + Entry("P_1.OVF", false, 577, 9, 0)
        + Bytes({0x07, 0x41, 0x42, 0x43, 0xEE, 0xF3}) + "ABCABCABC";
    EXPECT_EQ(Hex(ReadAll(dir.File("n.arc"))), Hex(expected));

    std::vector<TFileHeader> left;
    const auto inPlace = [](const QString& name) { return name.endsWith(QStringLiteral(".OVF")) || name == "N.TXT"; };
    ASSERT_EQ(UnpackArchive(dir.File("n.arc"), Out(), {.leaveInPlace = inPlace, .leftInPlace = &left}),
              UnpackResult::Ok);
    // A compressed member is unpacked whatever the caller asks.
    EXPECT_EQ(Listing(Out()), QStringList{"N.TXT"});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, QStringLiteral("P_1.OVF"));
    EXPECT_EQ(left[0].offset, 577u);
    std::unique_ptr<QIODevice> member = OpenArchiveRange(dir.File("n.arc"), left[0].offset, left[0].size);
    EXPECT_EQ(member->size(), 9);
    EXPECT_EQ(member->read(4), QByteArray("ABCA"));
    EXPECT_EQ(member->readAll(), QByteArray("BCABC"));
    EXPECT_TRUE(member->atEnd());
    // A range beyond the file cannot be opened.
    EXPECT_THROW(OpenArchiveRange(dir.File("n.arc"), 580, 9), platform::EInOutError);
}
