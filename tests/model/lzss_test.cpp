#include "model/lzss.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

using namespace model;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// Text, binary records and runs, the kinds of bytes the members hold.
QByteArray MixedData(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        switch (rng.bounded(4)) {
        case 0:
            out.append("Kostenstelle Vertrieb Nord; Konto 4711 Personalkosten\r\n");
            break;
        case 1:
            for (int i = 0; i < 24; ++i)
                out.append(char(rng.bounded(256)));
            break;
        case 2:
            out.append(QByteArray(rng.bounded(1, 300), char(rng.bounded(3) * 0x20)));
            break;
        default: {
            const quint32 id = rng.bounded(1000u);
            out.append(reinterpret_cast<const char*>(&id), 4);
            out.append(QByteArray(6, char(id & 0x7F)));
        }
        }
    }
    out.truncate(size);
    return out;
}

} // namespace

// Expected streams traced by hand through the ring and its search tree.
TEST(Lzss, CompressesSmallInputsLikeTheClassicEncoder)
{
    struct Case { const char* name; QByteArray input; QByteArray expected; };
    const Case cases[] = {
        {"empty", QByteArray(), QByteArray()},
        {"one byte", QByteArray("A"), Bytes({0x01, 0x41})},
        // Nine distinct bytes: a full group of literals, then a partial one.
        {"literals", QByteArray("ABCDEFGHI"),
         Bytes({0xFF, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x01, 0x49})},
        // Three literals, then one overlapping reference (4078, length 6).
        {"repeat", QByteArray("ABCABCABC"), Bytes({0x07, 0x41, 0x42, 0x43, 0xEE, 0xF3})},
        // The last "ABC" goes left of 4078 in the tree and never meets the
        // later copy at 4082: both references name 4078.
        {"older match", QByteArray("ABCxABCyABC"),
         Bytes({0x2F, 0x41, 0x42, 0x43, 0x78, 0xEE, 0xF0, 0x79, 0xEE, 0xF0})},
        // The pre-filled blanks: the strings 4077 down to 4060 are entered in
        // that order, each replacing the last, so the match is at 4060 (0xFDC);
        // the two blanks left are too short for a reference.
        {"20 blanks", QByteArray(20, ' '), Bytes({0x06, 0xDC, 0xFF, 0x20, 0x20})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(LzssCompress(c.input)), Hex(c.expected)) << c.name;
        EXPECT_EQ(LzssExpand(c.expected), c.input) << c.name;
    }
}

TEST(Lzss, ExpandsReferencesThroughTheRing)
{
    // Position 4078 is where output starts: copying from it repeats "X".
    EXPECT_EQ(LzssExpand(Bytes({0x01, 0x58, 0xEE, 0xF0})), QByteArray("XXXX"));
    // Before it the ring holds blanks, from it on zeros until written.
    EXPECT_EQ(LzssExpand(Bytes({0x00, 0x00, 0x00})), QByteArray(3, ' '));
    EXPECT_EQ(LzssExpand(Bytes({0x00, 0xEE, 0xF0})), QByteArray(3, '\0'));
    // Positions wrap at 4096: 0xFFF (still zero), then 0 and 1 (blanks).
    EXPECT_EQ(LzssExpand(Bytes({0x00, 0xFF, 0xF0})), Bytes({0x00, 0x20, 0x20}));
}

TEST(Lzss, TruncatedOrCappedStreamsStopInsideTheirBuffers)
{
    const QByteArray source = MixedData(50000, 7);
    const QByteArray packed = LzssCompress(source);
    for (int cut : {1, 2, 3, 17}) {
        const QByteArray part = LzssExpand(packed.left(packed.size() - cut));
        EXPECT_TRUE(source.startsWith(part)) << cut;
        EXPECT_LT(part.size(), source.size()) << cut;
    }
    EXPECT_EQ(LzssExpand(packed, 1000), source.left(1000));
    EXPECT_EQ(LzssExpand(packed, 0), QByteArray());
    EXPECT_EQ(LzssExpandedSize(packed, 1 << 30), source.size());
    EXPECT_EQ(LzssExpandedSize(packed, 1000), 1001);
    // A flag byte alone, and a reference missing its second byte, give nothing.
    EXPECT_EQ(LzssExpand(Bytes({0x00})), QByteArray());
    EXPECT_EQ(LzssExpand(Bytes({0x00, 0xEE})), QByteArray());
    EXPECT_EQ(LzssExpandedSize(Bytes({0x00, 0xEE}), 100), 0);
}

// However the stream is cut into pieces, even between the two bytes of a
// reference, the expander gives what one whole expansion gives, and hands it
// on as it goes instead of gathering it.
TEST(Lzss, ExpandsInPiecesLikeInOne)
{
    const QByteArray source = MixedData(70000, 11);
    const QByteArray packed = LzssCompress(source);
    const QByteArray run(100000, 'z');
    const QByteArray packedRun = LzssCompress(run);
    struct Stream { const char* what; QByteArray packed; QByteArray plain; };
    const Stream streams[] = {
        {"mixed", packed, source},
        {"run", packedRun, run},
        {"cut in a reference", packed.left(packed.size() - 1), LzssExpand(packed.left(packed.size() - 1))},
    };
    for (const auto& s : streams) {
        for (int piece : {1, 2, 3, 7, 10000, int(s.packed.size())}) {
            for (qint64 cap : {-1, 0, 1000, 40001}) {
                const QString what = QString("%1, pieces of %2, cap %3").arg(s.what).arg(piece).arg(cap);
                QByteArray out;
                bool badBlock = false;
                LzssExpander expander(
                    [&](QByteArrayView block) {
                        badBlock |= block.isEmpty() || block.size() > kLzssExpandBlock;
                        out.append(block);
                    },
                    cap);
                bool gathers = false;
                const QByteArrayView stream(s.packed);
                for (qsizetype at = 0; at < stream.size(); at += piece) {
                    expander.Feed(stream.sliced(at, qMin<qsizetype>(piece, stream.size() - at)));
                    gathers |= expander.Produced() - out.size() > kLzssExpandBlock;
                }
                expander.Finish();
                const QByteArray expected = cap < 0 ? s.plain : s.plain.left(cap);
                ASSERT_EQ(out, expected) << qPrintable(what);
                EXPECT_EQ(out, LzssExpand(s.packed, cap)) << qPrintable(what);
                EXPECT_EQ(expander.Produced(), expected.size()) << qPrintable(what);
                EXPECT_EQ(expander.Full(), cap >= 0) << qPrintable(what);
                EXPECT_FALSE(badBlock) << qPrintable(what);
                EXPECT_FALSE(gathers) << qPrintable(what);
            }
        }
    }

    // A reference whose second byte comes with the next piece; a first byte
    // that never gets its second gives nothing.
    QByteArray out;
    LzssExpander expander([&](QByteArrayView block) { out.append(block); });
    expander.Feed(Bytes({0x01, 0x58, 0xEE}));
    expander.Feed(Bytes({0xF0}));
    expander.Feed(Bytes({0xEE}));
    expander.Finish();
    EXPECT_EQ(out, QByteArray("XXXX"));
    EXPECT_EQ(expander.Produced(), 4);
}

TEST(Lzss, MixedDataRoundTrips)
{
    for (int size : {1, 17, 18, 19, 4095, 4096, 4097, 70000, 300000}) {
        const QByteArray source = MixedData(size, quint32(size));
        const QByteArray packed = LzssCompress(source);
        EXPECT_EQ(LzssExpandedSize(packed, size), size) << size;
        ASSERT_EQ(LzssExpand(packed), source) << size;
    }
    QByteArray allBytes;
    for (int i = 0; i < 256 * 40; ++i)
        allBytes.append(char((i * 7) ^ (i >> 8)));
    EXPECT_EQ(LzssExpand(LzssCompress(allBytes)), allBytes);
    const QByteArray run(100000, 'z');
    const QByteArray packedRun = LzssCompress(run);
    EXPECT_LT(packedRun.size(), run.size() / 8); // 2 bytes and a flag bit per 18
    EXPECT_EQ(LzssExpand(packedRun), run);
}

// The fast encoder writes the same format with other bytes: every stream
// expands to its input, whole and in pieces; it references only bytes it
// wrote, at most 4078 back, and compresses about as well as the classic one.
TEST(Lzss, FastEncoderStreamsExpandToTheirInput)
{
    // Three literals, then six bytes from ring position 4078 (0xFEE), the
    // copy overlapping what it writes.
    EXPECT_EQ(Hex(LzssCompressFast("abcabcabc")), Hex(Bytes({0x07, 0x61, 0x62, 0x63, 0xEE, 0xF3})));
    EXPECT_TRUE(LzssCompressFast(QByteArray()).isEmpty());

    QRandomGenerator rng(7);
    QByteArray block(20, Qt::Uninitialized);
    for (char& c : block)
        c = char('A' + rng.bounded(26));
    // The filler shares no byte with the block and matches all along, so
    // the encoder searches where the second block begins.
    auto farApart = [&](int distance) {
        QByteArray filler = QByteArray("0123456789").repeated(distance / 10 + 1);
        filler.truncate(distance - block.size());
        return block + filler + block;
    };
    // At the window's edge the repeat is a reference, one byte further not.
    const QByteArray atEdge = farApart(4078);
    const QByteArray pastEdge = farApart(4079);
    EXPECT_LT(LzssCompressFast(atEdge).size(), LzssCompressFast(pastEdge).size());

    auto random = [&](int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(rng.bounded(256));
        return bytes;
    };
    // Runs of every length up to past F, each ended by another byte: the
    // searches that align run ends and move candidates back within runs.
    QByteArray runs;
    for (int round = 0; round < 3; ++round)
        for (int length = 1; length <= 40; ++length)
            runs += QByteArray(length, '\0') + char(length);
    // A repeat whose first byte the decoder's ring holds at 4090, so its 18
    // bytes wrap around the ring's end.
    const QByteArray repeat = random(18);
    const QByteArray acrossRingEnd = random(12) + repeat + random(1) + repeat;
    // A stretch of random bytes, searched less and less often, then text
    // that must still be found.
    QByteArray afterNoise = random(20000);
    for (int i = 0; i < 200; ++i)
        afterNoise += "Kostenstelle Vertrieb Nord; Konto 4711\r\n";
    std::vector<QByteArray> inputs = {atEdge, pastEdge, QByteArray(100000, 'z'), QByteArray(1, 'x'),
                                      // Repeats cut off by the input's end, shorter than F.
                                      block + block.left(2), block + block.left(3), block + block.left(17),
                                      QByteArray("aaaaab") + QByteArray("aaaaab"), runs, acrossRingEnd, afterNoise};
    for (int size : {2, 3, 18, 19, 4095, 4097, 300000})
        inputs.push_back(MixedData(size, quint32(size)));
    for (const QByteArray& input : inputs) {
        const QByteArray packed = LzssCompressFast(input);
        ASSERT_EQ(LzssExpand(packed), input) << input.size();
        QByteArray pieces;
        LzssExpander expander([&pieces](QByteArrayView b) { pieces.append(b.data(), b.size()); });
        for (qsizetype at = 0; at < packed.size(); at += 1001)
            expander.Feed(QByteArrayView(packed).sliced(at, qMin<qsizetype>(1001, packed.size() - at)));
        expander.Finish();
        EXPECT_EQ(pieces, input) << input.size();
    }
    const QByteArray mixed = MixedData(300000, 300000);
    EXPECT_LT(double(LzssCompressFast(mixed).size()), 1.05 * double(LzssCompress(mixed).size()));
    EXPECT_LT(LzssCompressFast(QByteArray(100000, 'z')).size(), 100000 / 8);
    // The repeat is one reference after 31 literals, in four groups.
    EXPECT_EQ(LzssCompressFast(acrossRingEnd).size(), 31 + 2 + 4);
    EXPECT_LT(LzssCompressFast(afterNoise).size(), 20000 * 9 / 8 + 2000);
}

TEST(Lzss, FileRoutinesWriteTargetsAndEraseSources)
{
    testsupport::TempFolder dir;
    const QByteArray source = MixedData(25000, 3);
    testsupport::WriteAll(dir.File("a.db"), source);
    LzssCompressFile(dir.File("a.db"), dir.File("a.lz"), false);
    EXPECT_TRUE(QFile::exists(dir.File("a.db")));
    EXPECT_EQ(testsupport::ReadAll(dir.File("a.lz")), LzssCompress(source));
    LzssDecompressFile(dir.File("a.lz"), dir.File("b.db"), true);
    EXPECT_FALSE(QFile::exists(dir.File("a.lz")));
    EXPECT_EQ(testsupport::ReadAll(dir.File("b.db")), source);

    testsupport::WriteAll(dir.File("empty"), QByteArray());
    LzssCompressFile(dir.File("empty"), dir.File("empty.lz"), true);
    EXPECT_FALSE(QFile::exists(dir.File("empty")));
    EXPECT_EQ(testsupport::ReadAll(dir.File("empty.lz")), QByteArray());
    LzssDecompressFile(dir.File("empty.lz"), dir.File("empty.out"), false);
    EXPECT_EQ(testsupport::ReadAll(dir.File("empty.out")), QByteArray());

    EXPECT_THROW(LzssCompressFile(dir.File("missing"), dir.File("x"), false), platform::EInOutError);
    EXPECT_FALSE(QFile::exists(dir.File("x")));
}
