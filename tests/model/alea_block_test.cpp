// The overflow block: a cube's overflow kept in memory, written by a
// snapshot's pack as one sorted, checked block of columns, and read straight
// back into memory. Its bytes are checked against bytes worked out by hand;
// a block that fails a check is a bad archive that changes nothing.

#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/archive.h"
#include "model/lzss.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

using namespace model;
using testsupport::Bytes;
using testsupport::Hex;
using testsupport::Le32;
using testsupport::ReadAll;

namespace {

// CRC-32 as zip computes it, bit by bit.
std::uint32_t Crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

std::unique_ptr<TAleaRealList> Cell(double first, double second)
{
    TRealList list(2);
    list.SetItem(0, first);
    list.SetItem(1, second);
    return std::make_unique<TAleaRealList>(list);
}

class AleaBlockTest : public ::testing::Test {
protected:
    // Cells of two series values; A takes 1 and 3, B 2 and 3; one cell
    // cached, the rest kept in memory, the rows along B.
    std::unique_ptr<TAlea> MakeCube(const QString& subfolder, bool inMemory = true)
    {
        QDir().mkpath(folder.File(subfolder));
        auto cube = std::make_unique<TAlea>(TAleaSetup{
            .base = &folder.Base(),
            .tableName = QStringLiteral("T.DB"),
            .folder = folder.File(subfolder),
            .dimensionNames = {"A", "B"},
            .objectClass = Cell(0, 0),
            .defaultValue = Cell(0, 0),
            .capacity = 1,
            .overflowInMemory = inMemory,
        });
        for (int id : {1, 3}) {
            cube->AddElement(cube->NewElement("A", id, QString()));
        }
        for (int id : {2, 3})
            cube->AddElement(cube->NewElement("B", id, QString()));
        // The count, then each value a field of its own.
        cube->SetValueFields({2, 6, 6});
        return cube;
    }
    static void Fill(TAlea& cube)
    {
        cube.SetObject({3, 3}, Cell(2, 2).get()); // cached
        cube.SetObject({1, 3}, Cell(1, 0).get());
        cube.SetObject({3, 2}, Cell(0, 4).get());
        cube.SetObject({1, 2}, Cell(4, 4).get());
    }
    // The members of the archive a snapshot of the cube packs.
    std::vector<TArchiveMember> SnapshotMembers(TAlea& cube, const QString& name)
    {
        const QString into = folder.File(name);
        EXPECT_TRUE(QDir().mkpath(into));
        cube.SnapshotArchive(into)->Pack(into + QStringLiteral("/T.ALE"));
        std::vector<TArchiveMember> members;
        EXPECT_EQ(ReadArchiveMembers(ReadAll(into + QStringLiteral("/T.ALE")), members), UnpackResult::Ok);
        return members;
    }
    static QByteArray& Member(std::vector<TArchiveMember>& members, const QString& name)
    {
        for (TArchiveMember& member : members) {
            if (member.name == name)
                return member.bytes;
        }
        static QByteArray none;
        ADD_FAILURE() << "no member " << name.toStdString();
        return none;
    }
    // The first value of each of the cube's cells, row by row; -1 for none.
    static std::vector<double> Cells(TAlea& cube)
    {
        std::vector<double> values;
        for (std::int32_t a : {1, 3}) {
            for (std::int32_t b : {2, 3}) {
                TAleaObjectRef object(cube.GetObject({a, b}, false));
                const auto* list = dynamic_cast<const TAleaRealList*>(object.get());
                values.push_back(list ? double(list->GetItem(0)) : -1);
                values.push_back(list ? double(list->GetItem(1)) : -1);
            }
        }
        return values;
    }

    testsupport::TempBase folder;
};

// The bytes of the tiny cube's block, worked out by hand.
QByteArray HandWorkedBody()
{
    return Le32(1) + Le32(3)                    // the rows' A, ascending
           + Le32(2) + Le32(1)                  // records per row
           + Le32(2) + Le32(3) + Le32(2)        // B of each record, ascending in its row
           + Bytes({0x07, 0x03, 0x05})          // the fields that are not zero
           + Bytes({0x02, 0, 0x02, 0, 0x02, 0}) // the counts
           + Bytes({0x83, 0, 0, 0, 0, 0, 0x81, 0, 0, 0, 0, 0})  // first values: 4, 1
           + Bytes({0x83, 0, 0, 0, 0, 0, 0x83, 0, 0, 0, 0, 0}); // second values: 4, 4
}

QByteArray BlockOf(const QByteArray& body, std::uint16_t version = 1, std::uint32_t rows = 2, std::uint32_t records = 3)
{
    return QByteArray("OVFB") + Bytes({version & 0xFF, version >> 8, 0x02, 0, 0x01, 0, 0x03, 0}) + Le32(rows)
           + Le32(records) + Le32(std::uint32_t(body.size())) + Le32(Crc32(body)) + Bytes({0x02, 0, 0x06, 0, 0x06, 0})
           + body;
}

QByteArray Le64(std::uint64_t value)
{
    return Le32(std::uint32_t(value)) + Le32(std::uint32_t(value >> 32));
}

TEST_F(AleaBlockTest, TinyCubeBlockMatchesHandWorkedBytesAndReadsBack)
{
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    auto cube = MakeCube(QStringLiteral("one"));
    Fill(*cube);
    std::vector<TArchiveMember> members = SnapshotMembers(*cube, QStringLiteral("snap"));
    std::vector<QString> names;
    for (const TArchiveMember& member : members)
        names.push_back(member.name);
    EXPECT_EQ(names, (std::vector<QString>{"T.DIM", "T.SIZ", "T.LST", "T.OVF"}));
    EXPECT_EQ(Hex(Member(members, QStringLiteral("T.OVF"))), Hex(BlockOf(HandWorkedBody())));

    // Read back into memory: every cell, no table.
    auto loaded = MakeCube(QStringLiteral("two"));
    loaded->LoadFromMembers(members);
    EXPECT_EQ(Cells(*loaded), Cells(*cube));
    EXPECT_EQ(loaded->CellsInMemory(), 4u);
    EXPECT_FALSE(QFileInfo::exists(loaded->GetTableFileName()));
    // The table is built when it is asked for.
    EXPECT_EQ(loaded->TableRecordCount(), 3);
    EXPECT_EQ(Cells(*loaded), Cells(*cube));

    // A cube that keeps its overflow in the table takes the records there.
    auto inTable = MakeCube(QStringLiteral("three"), false);
    inTable->LoadFromMembers(members);
    EXPECT_TRUE(QFileInfo::exists(inTable->GetTableFileName()));
    EXPECT_EQ(Cells(*inTable), Cells(*cube));
}

// Each damage is refused as a bad archive, and the cube keeps what it held.
TEST_F(AleaBlockTest, ABlockThatFailsACheckIsABadArchiveAndChangesNothing)
{
    auto source = MakeCube(QStringLiteral("source"));
    Fill(*source);
    const std::vector<TArchiveMember> members = SnapshotMembers(*source, QStringLiteral("snap"));
    const QByteArray good = BlockOf(HandWorkedBody());
    ASSERT_EQ(Hex(Member(const_cast<std::vector<TArchiveMember>&>(members), QStringLiteral("T.OVF"))), Hex(good));

    const auto withBody = [](const std::function<void(QByteArray&)>& change) {
        QByteArray body = HandWorkedBody();
        change(body);
        return BlockOf(body);
    };
    struct Case {
        const char* name;
        QByteArray block;
    };
    QByteArray flipped = good;
    flipped[good.size() - 3] = char(flipped[good.size() - 3] ^ 0x10);
    QByteArray fourIds = good;
    fourIds[6] = 0x03;
    QByteArray otherSplit = good;
    otherSplit[8] = 0x00;
    QByteArray longer = good + Bytes({0});
    QByteArray magic = good;
    magic[0] = 'X';
    const Case cases[] = {
        {"a value changed (checksum)", flipped},
        {"another version", BlockOf(HandWorkedBody(), 2)},
        {"cut short", good.left(good.size() - 1)},
        {"a byte more", longer},
        {"another magic", magic},
        {"another id count", fourIds},
        {"another row position", otherSplit},
        {"a row twice", withBody([](QByteArray& b) { b.replace(4, 4, Le32(1)); })},
        {"a column twice", withBody([](QByteArray& b) { b.replace(20, 4, Le32(2)); })},
        {"a cached cell again", withBody([](QByteArray& b) { b.replace(24, 4, Le32(3)); })},
        {"counts beyond the records", withBody([](QByteArray& b) { b.replace(8, 4, Le32(3)); })},
        {"an empty row", withBody([](QByteArray& b) { b.replace(12, 4, Le32(0)); })},
        {"a mask bit beyond the fields", withBody([](QByteArray& b) { b[28] = char(0x0F); })},
        {"a mask without its value", withBody([](QByteArray& b) { b[28] = char(0x03); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cube = MakeCube(QStringLiteral("cube"));
        cube->SetObject({1, 3}, Cell(9, 9).get());
        std::vector<TArchiveMember> bad = members;
        Member(bad, QStringLiteral("T.OVF")) = c.block;
        EXPECT_THROW(cube->LoadFromMembers(bad), platform::EInOutError);
        EXPECT_EQ(Cells(*cube), (std::vector<double>{-1, -1, 9, 9, -1, -1, -1, -1}));
    }
    // A block beside a table is no archive of ours either.
    std::vector<TArchiveMember> both = members;
    both.push_back({QStringLiteral("T.DB"), QByteArray("keine Tabelle")});
    auto cube = MakeCube(QStringLiteral("both"));
    EXPECT_THROW(cube->LoadFromMembers(both), platform::EInOutError);
}

// ------------------------------------------------------------ in parts

// The tiny cube's overflow in pieces of its rows, each piece a block of its
// own, in files beside the archive, which lists them.
class AleaPartsTest : public AleaBlockTest {
protected:
    // Packs a snapshot of the cube with its overflow in parts into folder
    // name; answers the archive's members and fills parts.
    std::vector<TArchiveMember> PackInParts(TAlea& cube, const QString& name, TOverflowParts& parts)
    {
        const QString into = folder.File(name);
        EXPECT_TRUE(QDir().mkpath(into));
        parts.folder = into;
        parts.stem = QStringLiteral("T");
        cube.SnapshotArchive(into, TAlea::TSnapshotOverflow::Frozen)->Pack(into + QStringLiteral("/T.ALE"), &parts);
        std::vector<TArchiveMember> members;
        EXPECT_EQ(ReadArchiveMembers(ReadAll(into + QStringLiteral("/T.ALE")), members), UnpackResult::Ok);
        return members;
    }
    // Opens the files by name from the map, in memory.
    static TPartOpener OpenerOf(const std::map<QString, QByteArray>& files)
    {
        return [files](const QString& name) -> std::unique_ptr<QIODevice> {
            const auto found = files.find(name);
            if (found == files.end())
                return nullptr;
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(found->second);
            buffer->open(QIODevice::ReadOnly);
            return buffer;
        };
    }
    static std::map<QString, QByteArray> FilesOf(const TOverflowParts& parts)
    {
        std::map<QString, QByteArray> files;
        for (const QString& path : parts.written)
            files[QFileInfo(path).fileName()] = ReadAll(path);
        return files;
    }
};

// Row A 1 (two records) and row A 3 (one), each a piece, worked out by hand.
QByteArray FirstPiece()
{
    const QByteArray body = Le32(1) + Le32(2) + Le32(2) + Le32(3) + Bytes({0x07, 0x03}) + Bytes({0x02, 0, 0x02, 0})
                            + Bytes({0x83, 0, 0, 0, 0, 0, 0x81, 0, 0, 0, 0, 0}) + Bytes({0x83, 0, 0, 0, 0, 0});
    return BlockOf(body, 1, 1, 2);
}

QByteArray SecondPiece()
{
    const QByteArray body = Le32(3) + Le32(1) + Le32(2) + Bytes({0x05}) + Bytes({0x02, 0}) + Bytes({0x83, 0, 0, 0, 0, 0});
    return BlockOf(body, 1, 1, 1);
}

std::uint32_t ReadLe32(const QByteArray& bytes, qsizetype at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[at + i]);
    return value;
}

// A file's pieces: each one's head (its block's size, its stored size) and
// its block expanded.
std::vector<QByteArray> PiecesOf(const QByteArray& file)
{
    std::vector<QByteArray> blocks;
    for (qsizetype at = 0; at < file.size();) {
        const QByteArray packed = file.mid(at + 8, qsizetype(ReadLe32(file, at + 4)));
        const QByteArray block = LzssExpand(packed);
        EXPECT_EQ(Hex(file.mid(at, 8)), Hex(Le32(std::uint32_t(block.size())) + Le32(std::uint32_t(packed.size()))));
        blocks.push_back(block);
        at += 8 + packed.size();
    }
    return blocks;
}

TEST_F(AleaPartsTest, PiecesAndTheirListMatchHandWorkedBytesAndReadBack)
{
    auto cube = MakeCube(QStringLiteral("one"));
    Fill(*cube);
    struct Case {
        const char* name;
        std::size_t pieceRecords;
        qint64 partBytes;
        std::vector<std::vector<QByteArray>> files; // each file's blocks
    };
    const Case cases[] = {
        {"a piece a row, a file a piece", 1, 1, {{FirstPiece()}, {SecondPiece()}}},
        {"a piece a row, both in one file", 2, 1 << 20, {{FirstPiece(), SecondPiece()}}},
        {"one piece", 3, 1 << 20, {{BlockOf(HandWorkedBody())}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOverflowParts parts;
        parts.pieceRecords = c.pieceRecords;
        parts.partBytes = c.partBytes;
        const QString name = QStringLiteral("case%1").arg(++n);
        std::vector<TArchiveMember> members = PackInParts(*cube, name, parts);
        std::vector<QString> names;
        for (const TArchiveMember& member : members)
            names.push_back(member.name);
        EXPECT_EQ(names, (std::vector<QString>{"T.DIM", "T.SIZ", "T.LST", "T.OVP"}));
        ASSERT_EQ(parts.written.size(), qsizetype(c.files.size()));
        QByteArray list = QByteArray("OVFP") + Bytes({0x01, 0, int(c.files.size()), 0}) + Le64(3);
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const QString file = QStringLiteral("T_%1.OVF").arg(i + 1);
            EXPECT_EQ(parts.written[qsizetype(i)], folder.File(name) + QLatin1Char('/') + file);
            const QByteArray bytes = ReadAll(parts.written[qsizetype(i)]);
            const std::vector<QByteArray> blocks = PiecesOf(bytes);
            ASSERT_EQ(blocks.size(), c.files[i].size());
            for (std::size_t k = 0; k < blocks.size(); ++k)
                EXPECT_EQ(Hex(blocks[k]), Hex(c.files[i][k]));
            list += Le64(std::uint64_t(bytes.size())) + Bytes({7}) + file.toLatin1();
        }
        EXPECT_EQ(Hex(Member(members, QStringLiteral("T.OVP"))), Hex(list));

        auto loaded = MakeCube(name + QStringLiteral("_loaded"));
        loaded->LoadFromMembers(members, OpenerOf(FilesOf(parts)));
        EXPECT_EQ(Cells(*loaded), Cells(*cube));
        EXPECT_EQ(loaded->CellsInMemory(), 4u);
        EXPECT_FALSE(QFileInfo::exists(loaded->GetTableFileName()));
    }
}

// A frozen snapshot holds no copy of the overflow: its pack reads the cube's.
TEST_F(AleaPartsTest, AFrozenSnapshotCopiesNothing)
{
    auto cube = MakeCube(QStringLiteral("one"));
    Fill(*cube);
    const QString into = folder.File(QStringLiteral("frozen"));
    ASSERT_TRUE(QDir().mkpath(into));
    auto snapshot = cube->SnapshotArchive(into, TAlea::TSnapshotOverflow::Frozen);
    EXPECT_EQ(snapshot->Bytes(), 0u);
    snapshot->Pack(into + QStringLiteral("/T.ALE"));
    std::vector<TArchiveMember> members;
    ASSERT_EQ(ReadArchiveMembers(ReadAll(into + QStringLiteral("/T.ALE")), members), UnpackResult::Ok);
    EXPECT_EQ(Hex(Member(members, QStringLiteral("T.OVF"))), Hex(BlockOf(HandWorkedBody())));
}

// Parts that are missing, of another size, cut, out of order or of another
// count are a bad archive: the cube keeps what it held.
TEST_F(AleaPartsTest, PartsThatFailACheckAreABadArchiveAndChangeNothing)
{
    auto source = MakeCube(QStringLiteral("source"));
    Fill(*source);
    TOverflowParts parts;
    parts.pieceRecords = 1;
    parts.partBytes = 1;
    const std::vector<TArchiveMember> members = PackInParts(*source, QStringLiteral("snap"), parts);
    const std::map<QString, QByteArray> files = FilesOf(parts);
    const QByteArray list = Member(const_cast<std::vector<TArchiveMember>&>(members), QStringLiteral("T.OVP"));
    const QByteArray first = files.at(QStringLiteral("T_1.OVF"));
    const QByteArray second = files.at(QStringLiteral("T_2.OVF"));

    struct Case {
        const char* name;
        QByteArray list;
        std::map<QString, QByteArray> files;
        bool opener = true;
    };
    // The list naming the second file first (each with its own size).
    const qsizetype firstEntry = 16;
    const qsizetype entrySize = 8 + 1 + 7;
    const QByteArray swapped =
        list.left(firstEntry) + list.mid(firstEntry + entrySize, entrySize) + list.mid(firstEntry, entrySize);
    QByteArray moreRecords = list;
    moreRecords.replace(8, 8, Le64(4));
    QByteArray otherVersion = list;
    otherVersion[4] = 0x02;
    QByteArray cutPiece = first;
    cutPiece.chop(1);
    QByteArray longerHead = first;
    longerHead.replace(4, 4, Le32(std::uint32_t(first.size())));
    QByteArray flipped = second;
    flipped[flipped.size() - 1] = char(flipped[flipped.size() - 1] ^ 0x01);
    const auto with = [&](const QString& name, const QByteArray& bytes) {
        std::map<QString, QByteArray> changed = files;
        changed[name] = bytes;
        return changed;
    };
    std::map<QString, QByteArray> missing = files;
    missing.erase(QStringLiteral("T_2.OVF"));
    const Case cases[] = {
        {"no way to open the parts", list, files, false},
        {"a file missing", list, missing},
        {"a file of another size", list, with(QStringLiteral("T_1.OVF"), first + Bytes({0}))},
        {"a piece cut short", list, with(QStringLiteral("T_1.OVF"), cutPiece)},
        {"a piece stored beyond its file", list, with(QStringLiteral("T_1.OVF"), longerHead)},
        {"a piece's bytes changed", list, with(QStringLiteral("T_2.OVF"), flipped)},
        {"the rows out of order", swapped, files},
        {"another count of records", moreRecords, files},
        {"another version", otherVersion, files},
        {"a byte more in the list", list + Bytes({0}), files},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cube = MakeCube(QStringLiteral("cube"));
        cube->SetObject({1, 3}, Cell(9, 9).get());
        std::vector<TArchiveMember> bad = members;
        Member(bad, QStringLiteral("T.OVP")) = c.list;
        EXPECT_THROW(cube->LoadFromMembers(bad, c.opener ? OpenerOf(c.files) : TPartOpener()), platform::EInOutError);
        EXPECT_EQ(Cells(*cube), (std::vector<double>{-1, -1, 9, 9, -1, -1, -1, -1}));
    }
    // A list beside a block is no archive of ours.
    std::vector<TArchiveMember> both = members;
    both.push_back({QStringLiteral("T.OVF"), BlockOf(HandWorkedBody())});
    auto cube = MakeCube(QStringLiteral("both"));
    EXPECT_THROW(cube->LoadFromMembers(both, OpenerOf(files)), platform::EInOutError);
}

// Many pieces are unpacked at once and taken in their order; a bad one in
// the middle, while the pieces after it are being unpacked, leaves the cube
// as it was.
TEST_F(AleaPartsTest, ManyPiecesReadInTheirOrderAndABadMiddleOneChangesNothing)
{
    constexpr int kRows = 40;
    const auto makeCube = [&](const QString& name) {
        QDir().mkpath(folder.File(name));
        auto cube = std::make_unique<TAlea>(TAleaSetup{
            .base = &folder.Base(),
            .tableName = QStringLiteral("T.DB"),
            .folder = folder.File(name),
            .dimensionNames = {"A", "B"},
            .objectClass = Cell(0, 0),
            .defaultValue = Cell(0, 0),
            .capacity = 1,
            .overflowInMemory = true,
        });
        for (int a = 1; a <= kRows; ++a)
            cube->AddElement(cube->NewElement("A", a, QString()));
        for (int b : {2, 3, 4})
            cube->AddElement(cube->NewElement("B", b, QString()));
        return cube;
    };
    // Row a holds (a, 2) and (a, 4); each cell's values tell it apart.
    const auto cells = [&](TAlea& cube) {
        std::vector<double> values;
        for (int a = 1; a <= kRows; ++a) {
            for (int b : {2, 3, 4}) {
                TAleaObjectRef object(cube.GetObject({a, b}, false));
                const auto* list = dynamic_cast<const TAleaRealList*>(object.get());
                values.push_back(list ? double(list->GetItem(0)) * 100 + double(list->GetItem(1)) : -1);
            }
        }
        return values;
    };
    auto source = makeCube(QStringLiteral("many"));
    for (int a = 1; a <= kRows; ++a) {
        for (int b : {2, 4})
            source->SetObject({a, b}, Cell(a, b).get());
    }
    ASSERT_EQ(source->CellsInMemory(), std::size_t(2 * kRows));

    TOverflowParts parts;
    parts.pieceRecords = 2; // a row a piece
    parts.partBytes = 1;    // a file a piece
    std::vector<TArchiveMember> members = PackInParts(*source, QStringLiteral("snap"), parts);
    std::map<QString, QByteArray> files = FilesOf(parts);
    ASSERT_GE(files.size(), std::size_t(kRows - 1));

    auto loaded = makeCube(QStringLiteral("loaded"));
    loaded->LoadFromMembers(members, OpenerOf(files));
    EXPECT_EQ(cells(*loaded), cells(*source));
    EXPECT_EQ(loaded->CellsInMemory(), std::size_t(2 * kRows));

    QByteArray& middle = files[QStringLiteral("T_%1.OVF").arg(kRows / 2)];
    middle[middle.size() - 1] = char(middle[middle.size() - 1] ^ 0x01);
    auto kept = makeCube(QStringLiteral("kept"));
    kept->SetObject({7, 3}, Cell(9, 9).get());
    const std::vector<double> before = cells(*kept);
    EXPECT_THROW(kept->LoadFromMembers(members, OpenerOf(files)), platform::EInOutError);
    EXPECT_EQ(cells(*kept), before);
    EXPECT_EQ(kept->CellsInMemory(), 1u);
}

} // namespace
