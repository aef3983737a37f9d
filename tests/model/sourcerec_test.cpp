/*
 * Checks the 1022-byte stream form of a source record and the functions that clear, assign and
 * compare it or collect the ids in its formula. Write and Read turn a record into bytes and back;
 * the layout is checked against bytes worked out by hand, other cases by round trips. The raw
 * buffer and binary stream calls must produce the same block.
 */
#include "model/sourcerec.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace model;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

QByteArray Write(const TSourceRec& r)
{
    // The filler 0x55 shows up in the comparison wherever the writer leaves a byte unset, such as
    // in the zeros after the text.
    QByteArray out(SourceRecStreamSize(), '\x55');
    WriteSourceRec(r, reinterpret_cast<std::uint8_t*>(out.data()));
    return out;
}

TSourceRec Read(const QByteArray& bytes)
{
    TSourceRec r;
    ReadSourceRec(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size(), r);
    return r;
}

TSourceRec Sample()
{
    TSourceRec r;
    r.formula = QStringLiteral("#12#(T-1)*ä");
    r.minimum = 1;
    r.maximum = 10;
    r.clamp = true;
    r.mode = kModeDifference;
    r.startValue = -1.5;
    return r;
}

} // namespace

TEST(TSourceRec, StreamFormMatchesHandWorkedBytes)
{
    // The text takes 1002 bytes: a little-endian length, here 11, then one byte per character (ä
    // is E4), padded with zeros to 1000.
    QByteArray expected = Bytes({11, 0});
    expected += QByteArray("#12#(T-1)*\xE4");
    expected += QByteArray(1000 - 11, '\0');
    // A 6-byte real has its exponent plus 129 in the first byte and the sign in the top bit of the
    // last: 10 = 1.25 * 2^3 gives 0x84 and 0x20.
    expected += Bytes({0x81, 0, 0, 0, 0, 0});    // minimum 1
    expected += Bytes({0x84, 0, 0, 0, 0, 0x20}); // maximum 10
    expected += Bytes({1, 2});                   // clamp, mode
    expected += Bytes({0x81, 0, 0, 0, 0, 0xC0}); // start value -1.5
    ASSERT_EQ(expected.size(), 1022);

    const QByteArray written = Write(Sample());
    EXPECT_EQ(Hex(written), Hex(expected));
    EXPECT_TRUE(SourceRecEquals(Read(expected), Sample()));
}

TEST(TSourceRec, LongTextsAreCutToThousandCharacters)
{
    TSourceRec r;
    r.formula = QString(1200, QLatin1Char('1'));
    const QByteArray written = Write(r);
    EXPECT_EQ(Hex(written.left(2)), Hex(Bytes({0xE8, 0x03})));
    EXPECT_EQ(Read(written).formula, QString(1000, QLatin1Char('1')));

    // A stored length above 1000 reads at most 1000 characters.
    QByteArray bad = written;
    bad[0] = '\xFF';
    bad[1] = '\xFF';
    EXPECT_EQ(Read(bad).formula.size(), 1000);
}

TEST(TSourceRec, ClearedRecordRoundTripsAndNilBuffers)
{
    TSourceRec cleared;
    EXPECT_EQ(Hex(Write(cleared)), Hex(QByteArray(1022, '\0')));
    EXPECT_TRUE(SourceRecEquals(Read(Write(cleared)), cleared));

    TSourceRec r = Sample();
    ReadSourceRec(nullptr, 0, r);
    EXPECT_TRUE(SourceRecEquals(r, cleared));
    WriteSourceRec(Sample(), nullptr); // does nothing

    r = Sample();
    ClearSourceRec(r);
    EXPECT_TRUE(SourceRecEquals(r, cleared));
}

TEST(TSourceRec, ShortBuffersAreRefused)
{
    const QByteArray full = Write(Sample());
    TSourceRec r = Sample();
    r.formula = QStringLiteral("unchanged");
    // One byte short is enough to be refused, and before the formula is touched.
    EXPECT_THROW(ReadSourceRec(reinterpret_cast<const std::uint8_t*>(full.constData()), 1021, r),
                 platform::EInOutError);
    EXPECT_EQ(r.formula, QStringLiteral("unchanged"));

    platform::BinaryReader reader(full.left(1000));
    EXPECT_THROW(ReadSourceRec(reader, r), platform::EInOutError);
}

TEST(TSourceRec, BinaryStreamFormIsTheSameBlock)
{
    QByteArray bytes;
    {
        platform::BinaryWriter writer(bytes);
        WriteSourceRec(Sample(), writer);
        WriteSourceRec(TSourceRec{}, writer);
    }
    EXPECT_EQ(bytes.left(1022), Write(Sample()));
    platform::BinaryReader reader(bytes);
    // The second record reads correctly only if the first read advances exactly 1022 bytes.
    TSourceRec a, b;
    ReadSourceRec(reader, a);
    ReadSourceRec(reader, b);
    EXPECT_TRUE(SourceRecEquals(a, Sample()));
    EXPECT_TRUE(SourceRecEquals(b, TSourceRec{}));
}

TEST(TSourceRec, EqualityComparesEveryField)
{
    const TSourceRec base = Sample();
    // Each variant differs from the base in one field, so a comparison that skipped that field
    // would fail here.
    std::vector<TSourceRec> variants(6, base);
    variants[0].formula = base.formula.toLower(); // letter case counts
    variants[1].minimum = 2;
    variants[2].maximum = 11;
    variants[3].clamp = false;
    variants[4].mode = kModeCumulate;
    variants[5].startValue = 0;
    for (const auto& v : variants)
        EXPECT_FALSE(SourceRecEquals(base, v)) << v.formula.toStdString();
    TSourceRec copy;
    AssignSourceRec(base, copy);
    EXPECT_TRUE(SourceRecEquals(base, copy));
}

TEST(TSourceRec, IdsBetweenHashMarks)
{
    TSourceRec r;
    r.formula = QStringLiteral("#12#(T) + #7#(T-1) * #12#(0)");
    // Ids come in formula order with repeats kept; numbers outside the marks, such as the 0 in the
    // last parentheses, are not ids.
    EXPECT_EQ(GetSourceRecIds(r).Items(), (std::vector<std::int32_t>{12, 7, 12}));
    r.formula = QStringLiteral("T * 2");
    EXPECT_EQ(GetSourceRecIds(r).Count(), 0);

    // Text that is no number, a mark without its partner and an empty pair each refuse the whole
    // formula, even after a valid id.
    for (const char* bad : {"#x#(T)", "#12#(T) + #3", "##(T)"}) {
        r.formula = QString::fromLatin1(bad);
        EXPECT_THROW(GetSourceRecIds(r), platform::EConvertError) << bad;
    }
}
