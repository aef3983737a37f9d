// The encoder's exact output, fixed for inputs that take every path through
// the ring and its search trees. The bytes and digests were taken from the
// plain tree-search encoder, byte for byte like the classic one, before it
// was made faster; a faster encoder has to give the same bytes.
#include "model/lzss.h"
#include "support/testsupport.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

using namespace model;
using testsupport::Hex;

namespace {

// A generator of our own, so the inputs cannot change with a library.
class Lcg {
public:
    explicit Lcg(std::uint64_t seed) : m_state(seed) {}
    std::uint32_t Next()
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(m_state >> 33);
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
    char Byte() { return char(Next() >> 8); }

private:
    std::uint64_t m_state;
};

QByteArray Random(qsizetype size, std::uint64_t seed)
{
    Lcg rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = rng.Byte();
    return out;
}

QByteArray Text(qsizetype size, std::uint64_t seed)
{
    static const char* const kWords[] = {
        "Kostenstelle", "Vertrieb", "Nord", "Konto", "4711", "Personalkosten", "Periode",
        "Umsatzerl\xF6se", "Abschreibungen", "Zinsen", "Planung", "Ist", "Abweichung",
        "Gesch\xE4" "ftsjahr", "Materialaufwand", "Summe", "\r\n", "; ", "1.234,56", "0,00",
    };
    Lcg rng(seed);
    QByteArray out;
    while (out.size() < size) {
        out.append(kWords[rng.Below(std::size(kWords))]);
        out.append(' ');
    }
    out.truncate(size);
    return out;
}

// Text, records with random fields, runs of blanks and zeros, repeats of
// earlier bytes at every distance the ring holds.
QByteArray Mixed(qsizetype size, std::uint64_t seed)
{
    Lcg rng(seed);
    QByteArray out;
    out.reserve(size + 4096);
    while (out.size() < size) {
        switch (rng.Below(5)) {
        case 0:
            out.append(Text(20 + rng.Below(200), rng.Next()));
            break;
        case 1:
            for (int i = 0; i < 28; ++i)
                out.append(i < 4 || (i >= 12 && i < 16) ? rng.Byte() : char(i < 12 ? 0 : rng.Below(3)));
            break;
        case 2:
            out.append(QByteArray(1 + rng.Below(300), rng.Below(2) ? ' ' : '\0'));
            break;
        case 3:
            out.append(Random(1 + rng.Below(40), rng.Next()));
            break;
        default:
            if (!out.isEmpty()) {
                const qsizetype back = 1 + rng.Below(std::uint32_t(qMin<qsizetype>(out.size(), 4200)));
                const qsizetype length = qMin<qsizetype>(back, 1 + rng.Below(60));
                out.append(out.mid(out.size() - back, length));
            }
        }
    }
    out.truncate(size);
    return out;
}

// Blanks, zeros and a letter, starting with a blank: the strings entered
// before the first byte meet these.
QByteArray BlanksAndZeros(qsizetype size, std::uint64_t seed)
{
    Lcg rng(seed);
    QByteArray out(" ");
    while (out.size() < size)
        out.append(" \0a"[rng.Below(rng.Below(4) == 0 ? 3 : 2)]);
    return out;
}

// A block repeated at a distance near the ring's size: references reach back
// across the ring's end and into the mirrored bytes after it.
QByteArray Wrapping(int period, int copies, std::uint64_t seed)
{
    const QByteArray block = Random(period, seed);
    QByteArray out;
    for (int i = 0; i < copies; ++i) {
        out.append(block);
        out[out.size() - 1 - i % period] = char(i); // a change per copy, so matches end
    }
    return out;
}

// Strings that match exactly kLzssMaxMatch bytes, one more, one fewer.
QByteArray LongestMatches(std::uint64_t seed)
{
    Lcg rng(seed);
    const QByteArray word = Random(40, seed + 1);
    QByteArray out;
    for (int i = 0; i < 600; ++i) {
        const int length = kLzssMaxMatch - 1 + int(rng.Below(3));
        out.append(word.left(length));
        out.append(rng.Byte());
    }
    return out;
}

// Cells of a calculated cube as the result cache stores them: records of a
// fixed shape, mostly zeros, with descending ids, counters and reals of a
// slowly changing series. Strings agree with the record before for up to all
// eighteen bytes but the last, so the searches meet long common prefixes.
QByteArray CubeCells(qsizetype size, std::uint64_t seed)
{
    Lcg rng(seed);
    const auto appendU32 = [](QByteArray& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.append(char(v >> (8 * i)));
    };
    QByteArray out;
    std::uint32_t id = 0x33B08644u;
    std::uint64_t real = 0x400C000000000000ull;
    while (out.size() < size) {
        const int records = 5 + int(rng.Below(60));
        const bool wide = rng.Below(2) != 0;
        for (int k = 0; k < records; ++k) {
            real = real + rng.Below(1u << 20) - (1u << 19); // a drifting real
            appendU32(out, std::uint32_t(real));
            appendU32(out, std::uint32_t(real >> 32));
            out.append(QByteArray(wide ? 28 : 20, '\0'));
            appendU32(out, id--);
            if (wide) {
                appendU32(out, 0x32);
                appendU32(out, 4);
                out.append(char(0x72 + rng.Below(2)));
                out.append(QByteArray(15, '\0'));
            } else {
                out.append("\x0f\x01\x08\x08\x08\x08\x08\x08\x01\x08\x08\x08\x01\x08\x70\x67\x75", 17);
                out.append(char(id));
                out.append(QByteArray(22, '\0'));
            }
        }
    }
    out.truncate(size);
    return out;
}

// The compressed streams of every prefix of `source` whose length lies in one
// of the ranges, one after the other with their sizes. The end of the input
// is where the encoder compares with stale ring bytes and cuts matches.
QByteArray Prefixes(const QByteArray& source, std::initializer_list<std::pair<int, int>> ranges)
{
    QByteArray out;
    for (const auto& [from, to] : ranges) {
        for (int n = from; n <= to; ++n) {
            const QByteArray packed = LzssCompress(QByteArrayView(source).first(n));
            out.append(QByteArray::number(packed.size())).append(':').append(packed);
        }
    }
    return out;
}

// Strings, so that a failure prints readably.
std::string Sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

std::string HexOf(const QByteArray& bytes)
{
    return Hex(bytes).toStdString();
}

} // namespace

TEST(LzssBytes, SmallInputsGiveTheirFixedStreams)
{
    struct Case { const char* name; QByteArray input; std::string expected; };
    const Case cases[] = {
        {"empty", QByteArray(), ""},
        {"one byte", QByteArray("\xFF", 1), "01 ff"},
        {"three zeros", QByteArray(3, '\0'), "07 00 00 00"},
        {"blank run of 40", QByteArray(40, ' '), "00 dc ff ff ff 11 01"},
        {"zero run of 40", QByteArray(40, '\0'), "01 00 ee ff 00 0f 04 00"},
        // The strings before the first byte all begin with blanks.
        {"blank, zero, letter", QByteArray(" \0a", 3), "07 20 00 61"},
        // Short enough that the mirror behind the ring still holds zeros
        // where the ring's start holds blanks, when a string reaches over
        // the ring's end and the next starts it again.
        {"mirror not yet written", QByteArray::fromHex("200000000000000000000000202000200020202020202020"),
         "03 20 00 ef f7 ed f0 fb f0 dc f3"},
        {"short text", QByteArray("Kostenstelle Vertrieb Nord; Kostenstelle Vertrieb S\xFC" "d"),
         "bf 4b 6f 73 74 65 6e f0 f0 6c ff 6c 65 20 56 65 72 74 72 ff "
         "69 65 62 20 4e 6f 72 64 39 3b ed ff ff f2 53 fc 64"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexOf(LzssCompress(c.input)), c.expected) << c.name;
        EXPECT_EQ(LzssExpand(LzssCompress(c.input)), c.input) << c.name;
    }
}

TEST(LzssBytes, LargerInputsGiveTheirFixedDigests)
{
    struct Case { const char* name; QByteArray input; qsizetype size; std::string sha256; };
    const Case cases[] = {
        {"run of z", QByteArray(100000, 'z'), 11808,
         "2b21d7e6a47c657c5e58cd74b26a6dbe34a76bc9295b83c163972406ebd197f9"},
        {"run of blanks", QByteArray(5000, ' '), 591,
         "9815f0be24a9520739128159dc597a1a1d579b9498a27e22abad76461522a087"},
        {"run of zeros", QByteArray(5000, '\0'), 592,
         "c0d4db9b5a34fb67efa3a97a8499c7693f1fac5da20718b06179ed94d20f79a7"},
        {"two-byte pattern", QByteArray("ab").repeated(3000), 712,
         "1ec8239fd01e1261aab9277b9f67fe19d286cce53c8ae73308f83ea2dcbe51b2"},
        {"text", Text(65536, 1), 10899,
         "a22e26609b7f565bfb183b259748b6962b733d6a843b5bbc584de92c25911570"},
        {"random", Random(65536, 2), 73715,
         "8d1bf104a6c046d1012160113816151b17d587207540a2294fdfce65aaf178bd"},
        {"mixed 1 MB", Mixed(1 << 20, 3), 265742,
         "ca0a7af83556e1f195c2723258c50caba09edf58860da39f5eb99a66c3e41a2e"},
        // 4078 is the farthest a reference reaches back, 4079 one too far.
        {"wrap at 4078", Wrapping(4078, 5, 4), 6528,
         "8ebc03d517267f422f2b0fdde74f5d4a611d1823ad6371a4995dca7b4af04317"},
        {"wrap at 4079", Wrapping(4079, 5, 5), 22934,
         "b01770bf74cd3b990c1866c7cf51c898bd3d1980f6f913bd55a3f4b81a257e16"},
        {"wrap at 4096", Wrapping(4096, 5, 6), 23040,
         "a55b15c074e7f48f742a578478205ee0eb7c3d79fe882a1fdca6b354716aee36"},
        {"wrap at 3000", Wrapping(3000, 7, 7), 5520,
         "1f79af43b2b3e68078eaf70e3fbd8945db00f3f99d5274b7a1e30b6c37dfc97e"},
        {"longest matches", LongestMatches(8), 2007,
         "d39c77733e79c6665ae49c084d532ce5ca1f59ddf0422c4a232baceeb4ebf231"},
    };
    for (const auto& c : cases) {
        const QByteArray packed = LzssCompress(c.input);
        EXPECT_EQ(packed.size(), c.size) << c.name;
        EXPECT_EQ(Sha256Hex(packed), c.sha256) << c.name;
        EXPECT_EQ(LzssExpand(packed), c.input) << c.name;
    }
}

// Every prefix length around the ring's size and twice it: the tail of the
// input is where the encoder cuts matches and compares with stale ring bytes.
TEST(LzssBytes, PrefixesAtTheEdgesGiveTheirFixedDigests)
{
    struct Case { const char* name; QByteArray streams; qsizetype size; std::string sha256; };
    const Case cases[] = {
        {"mixed",
         Prefixes(Mixed(9000, 5), {{0, 40}, {4060, 4120}, {8170, 8210}}), 152588,
         "0dfb0f1930268ef9353812dfb41c5fd1c19db63b204e615963c7fe7d83bbda24"},
        {"blanks and zeros", Prefixes(BlanksAndZeros(60, 9), {{0, 60}}), 1435,
         "6df86574d0dc482cd1dd1bc94e4e950abe0b656f42fca774bc4e9b98b295a602"},
        {"run",
         Prefixes(QByteArray(4200, 'q'), {{1, 40}, {4070, 4110}}), 20344,
         "d8f7cc0e72e3a3393d7d0e933bc367430fa93678e671863767b71349f0dc19cf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.streams.size(), c.size) << c.name;
        EXPECT_EQ(Sha256Hex(c.streams), c.sha256) << c.name;
    }
}

// The result cache's cube cells: deep search trees whose strings share up to
// seventeen bytes, so the comparisons come down to the last byte again and
// again, and many walks end in a full match.
TEST(LzssBytes, CubeCellsGiveTheirFixedDigest)
{
    const QByteArray input = CubeCells(200000, 11);
    const QByteArray packed = LzssCompress(input);
    EXPECT_EQ(packed.size(), 43080);
    EXPECT_EQ(Sha256Hex(packed), "e155dc4406818cfe72749e52a192fa11f56dfb0e276a21158d6706c58fce4957");
    EXPECT_EQ(LzssExpand(packed), input);
}
