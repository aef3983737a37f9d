/*
 * Checks the 6-byte and 10-byte real formats and the binary streams that carry them among integers
 * and strings. Expected bytes are mostly written out by hand, so an encoder and a decoder that
 * share a mistake cannot confirm each other. Decoding is then compared with the rounded value
 * where the format loses digits, and with the value itself where it does not. The stream tests
 * write into a byte array, check its layout and read it back in the same order, since nothing in
 * the bytes tells which kind comes next.
 */
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/realformats.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

using namespace platform;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// Encodes v and copies the six bytes out with an explicit length, because zero bytes occur inside
// most encodings and would end a C string.
QByteArray R48(Extended v)
{
    const auto b = ToReal48(v);
    return QByteArray(reinterpret_cast<const char*>(b.data()), 6);
}

} // namespace

TEST(Real48, EncodesHandWorkedBytes)
{
    struct Case { Extended value; QByteArray bytes; };
    // The first byte is the exponent plus 129, zero standing for the value 0. The other five hold
    // 39 fraction bits, low byte first, with the sign in the top bit of the last. For example 10 =
    // 1.25 * 2^3 gives 129 + 3 = 0x84, and the fraction 0.25 of 0x80 gives 0x20.
    const Case cases[] = {
        {0.0L, Bytes({0, 0, 0, 0, 0, 0})},
        {1.0L, Bytes({0x81, 0, 0, 0, 0, 0})},
        {-1.0L, Bytes({0x81, 0, 0, 0, 0, 0x80})},
        {0.5L, Bytes({0x80, 0, 0, 0, 0, 0})},
        {1.5L, Bytes({0x81, 0, 0, 0, 0, 0x40})},
        {10.0L, Bytes({0x84, 0, 0, 0, 0, 0x20})},
        {0.1L, Bytes({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C})},
        // half a step above 1 rounds away from zero, on both signs
        {1.0L + std::ldexp(1.0L, -40), Bytes({0x81, 1, 0, 0, 0, 0})},
        {-(1.0L + std::ldexp(1.0L, -40)), Bytes({0x81, 1, 0, 0, 0, 0x80})},
        {std::ldexp(1.0L, -128), Bytes({1, 0, 0, 0, 0, 0})},
        {std::ldexp(1.0L, -129), Bytes({0, 0, 0, 0, 0, 0})},
        {1e-40L, Bytes({0, 0, 0, 0, 0, 0})},
        {Real48Max(), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(R48(c.value)), Hex(c.bytes)) << static_cast<double>(c.value);
        // Compared with the rounded value, not the given one: 0.1 has no exact 6-byte form, and
        // 2^-129 comes back as 0.
        EXPECT_EQ(FromReal48(reinterpret_cast<const std::uint8_t*>(c.bytes.constData())),
                  RoundToReal48(c.value));
    }
}

TEST(Real48, ZeroExponentIsZeroWhateverTheMantissa)
{
    // The sign bit and many fraction bits are set, yet the zero in the exponent byte alone
    // decides.
    const QByteArray b = Bytes({0, 0xFF, 0x12, 0x34, 0x56, 0xFF});
    EXPECT_EQ(FromReal48(reinterpret_cast<const std::uint8_t*>(b.constData())), 0.0L);
}

TEST(Real48, OverflowRaises)
{
    // The largest value is just below 2^127, about 1.7e38, so 2e38 is out of range and 1e38 is
    // not. NaN raises the same error as infinity.
    EXPECT_THROW(ToReal48(2e38L), EOverflow);
    EXPECT_THROW(ToReal48(-2e38L), EOverflow);
    EXPECT_THROW(ToReal48(INFINITY), EOverflow);
    EXPECT_THROW(ToReal48(NAN), EOverflow);
    EXPECT_NO_THROW(ToReal48(1e38L));
}

TEST(Real48, FitsExactlyWhatTheCodecTakes)
{
    // The largest value is (2 - 2^-39) * 2^126. Half a step more is a tie, which rounds away from
    // zero to 2^127 and no longer fits, while the next Extended below it still rounds down to the
    // maximum.
    const Extended halfStepAbove = std::ldexp(2.0L - std::ldexp(1.0L, -40), 126);
    const Extended cases[] = {0.0L, 1e-45L, 1e38L, Real48Max(), std::nextafter(halfStepAbove, 0.0L),
                              halfStepAbove, 2e38L, 1e308L, INFINITY, NAN};
    for (const Extended v : cases)
        for (const Extended signed_ : {v, -v}) {
            bool codecTakes = true;
            try {
                ToReal48(signed_);
            } catch (const EOverflow&) {
                codecTakes = false;
            }
            EXPECT_EQ(FitsReal48(signed_), codecTakes) << static_cast<double>(signed_);
        }
    // The loop only shows that both functions agree; these two lines pin the answers themselves.
    EXPECT_TRUE(FitsReal48(Real48Max()));
    EXPECT_FALSE(FitsReal48(1e308L));
}

TEST(Extended, TenBytesOfOne)
{
    const auto b = ToExtendedBytes(1.0L);
    const QByteArray got(reinterpret_cast<const char*>(b.data()), 10);
    // Eight mantissa bytes come first, low byte first, with the leading 1 stored as the top bit
    // 0x80; then sign and exponent, 0x3FFF for 2^0.
    EXPECT_EQ(Hex(got), Hex(Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})));
    EXPECT_EQ(FromExtendedBytes(b.data()), 1.0L);
}

TEST(Extended, StoredInPlaceTouchingTenBytesOnly)
{
    // -2.5: sign and exponent 0xC000, mantissa 0xA000000000000000; then a
    // value beyond a double's precision and the smallest denormal.
    struct Case {
        Extended value;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {-2.5L, {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}},
        {1.0L + std::ldexp(1.0L, -63), {1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {std::ldexp(1.0L, -16445), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // One guard byte before the ten and two after. An Extended takes more than ten bytes in
        // memory, so storing it whole would overwrite the guards behind.
        std::uint8_t buffer[13];
        std::memset(buffer, 0xEE, sizeof buffer);
        StoreExtendedBytes(buffer + 1, c.value);
        EXPECT_EQ(buffer[0], 0xEE);
        EXPECT_EQ(buffer[11], 0xEE);
        EXPECT_EQ(buffer[12], 0xEE);
        EXPECT_EQ(std::vector<std::uint8_t>(buffer + 1, buffer + 11), c.bytes);
        EXPECT_EQ(FromExtendedBytes(buffer + 1), c.value);
    }
}

TEST(BinaryStream, RoundTripOfEveryKind)
{
    QByteArray buf;
    {
        BinaryWriter w(buf);
        w.WriteU8(0xAB);
        w.WriteI16(-2);
        w.WriteI32(-123456);
        w.WriteReal48(0.1L);
        w.WriteExtended(1.0L / 3.0L);
        w.WriteShortString(QStringLiteral("Kostenstelle ä€"));
        w.WriteLongString(QStringLiteral("Größe"));
    }
    // In order: U8, I16, I32, Real48, Extended, a short string that fills 256 bytes whatever its
    // length, and a long string with a 4-byte length and one byte per character.
    ASSERT_EQ(buf.size(), 1 + 2 + 4 + 6 + 10 + 256 + 4 + 5);
    EXPECT_EQ(buf.mid(0, 3), Bytes({0xAB, 0xFE, 0xFF}));
    // The short string starts at 1 + 2 + 4 + 6 + 10 = 23 with its length byte, so its 15th and
    // last character is at 23 + 15.
    EXPECT_EQ(buf.mid(23, 3), Bytes({15, 'K', 'o'}));
    EXPECT_EQ(static_cast<unsigned char>(buf[23 + 15]), 0x80); // the euro sign in Windows-1252

    BinaryReader r(buf);
    EXPECT_EQ(r.ReadU8(), 0xAB);
    EXPECT_EQ(r.ReadI16(), -2);
    EXPECT_EQ(r.ReadI32(), -123456);
    EXPECT_EQ(r.ReadReal48(), RoundToReal48(0.1L));
    EXPECT_EQ(r.ReadExtended(), 1.0L / 3.0L);
    EXPECT_EQ(r.ReadShortString(), QStringLiteral("Kostenstelle ä€"));
    EXPECT_EQ(r.ReadLongString(), QStringLiteral("Größe"));
    EXPECT_TRUE(r.AtEnd());
}

TEST(BinaryStream, ShortReadsAndBadLengthsRaise)
{
    {
        BinaryReader r(Bytes({1, 2, 3}));
        EXPECT_THROW(r.ReadI32(), EInOutError);
    }
    {
        BinaryReader r(Bytes({10, 0, 0, 0, 'a'})); // length 10, one byte there
        EXPECT_THROW(r.ReadLongString(), EInOutError);
    }
    {
        BinaryReader r(Bytes({0xFF, 0xFF, 0xFF, 0xFF})); // negative length
        EXPECT_THROW(r.ReadLongString(), EInOutError);
    }
    {
        BinaryReader r(Bytes({5, 'a'}));
        EXPECT_THROW(r.ReadShortString(), EInOutError);
    }
}

TEST(BinaryStream, ShortStringIsCutTo255AndPaddedWithZeros)
{
    QByteArray buf;
    BinaryWriter(buf).WriteShortString(QString(300, QLatin1Char('x')));
    ASSERT_EQ(buf.size(), 256);
    EXPECT_EQ(static_cast<unsigned char>(buf[0]), 255);
    QByteArray small;
    BinaryWriter(small).WriteShortString(QStringLiteral("ab"));
    // What remains after the length byte and two characters: 256 - 3 = 253.
    EXPECT_EQ(small.mid(3), QByteArray(253, '\0'));
}

// Byte streams are read and written in memory until someone asks for their
// device; the device then carries on where the memory left off.
TEST(BinaryStream, DeviceTakesOverWhereMemoryLeftOff)
{
    QByteArray bytes("head");
    {
        BinaryWriter w(bytes);
        // The writer appends to what the array already holds, so positions count from its start.
        EXPECT_EQ(w.Pos(), 4);
        w.WriteU16(0x0201);
        EXPECT_EQ(w.Pos(), 6);
        QIODevice& device = w.Device();
        EXPECT_EQ(device.pos(), 6);
        w.WriteLongString(QStringLiteral("ä"));
        // Six bytes so far, plus a 4-byte length and one character: 11. Writes made after the
        // device was handed out still advance Pos.
        EXPECT_EQ(w.Pos(), 11);
    }
    EXPECT_EQ(bytes, QByteArray("head") + Bytes({0x01, 0x02, 1, 0, 0, 0, 0xE4}));

    QByteArray source = bytes;
    BinaryReader r(source);
    source[0] = 'X'; // the reader keeps its own copy
    r.Skip(4);
    EXPECT_EQ(r.ReadU16(), 0x0201);
    EXPECT_EQ(r.Remaining(), 5);
    QIODevice& device = r.Device();
    EXPECT_EQ(device.pos(), 6);
    EXPECT_EQ(r.ReadLongString(), QStringLiteral("ä"));
    EXPECT_TRUE(r.AtEnd());
    r.Seek(0);
    EXPECT_EQ(r.ReadBytes(4), QByteArray("head"));
    // The data ends at 11, so 12 lies beyond it.
    EXPECT_THROW(r.Seek(12), EInOutError);
}
