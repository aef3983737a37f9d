/*
 * Checks the series of 6-byte reals, the list of integers and a few shared routines for clamping,
 * colours and files. Series and Values translate between plain numbers and a TRealList, so most
 * tests build a series, change it and compare the decoded values. Where the stored form matters,
 * the raw bytes are compared instead. The recurring rules are that an index outside the list is
 * harmless, that a value too large for the format raises, and that a rejected call leaves the old
 * content in place.
 */
#include "model/reallist.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace model;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

TRealList Series(std::initializer_list<Extended> values)
{
    // The list needs its full length before the loop, because SetItem ignores an index outside the
    // list and does not extend it.
    TRealList s(static_cast<int>(values.size()));
    int i = 0;
    for (Extended v : values)
        s.SetItem(i++, v);
    return s;
}

std::vector<Extended> Values(const TRealList& s)
{
    std::vector<Extended> out;
    for (int i = 0; i < s.Count(); ++i)
        out.push_back(s.GetItem(i));
    return out;
}

} // namespace

TEST(TRealList, NewSeriesHasTheLengthItIsMadeWith)
{
    EXPECT_EQ(TRealList(7).Count(), 7);
    EXPECT_TRUE(TRealList(7).IsZero());
    EXPECT_EQ(TRealList::CreateSized(3)->Count(), 3);
    EXPECT_EQ(TRealList(0).Count(), 0);
    EXPECT_EQ(TRealList(-1).Count(), 0) << "a negative length gives an empty series";
}

TEST(TRealList, OutsideIndexesReadZeroAndIgnoreWrites)
{
    TRealList s = Series({1, 2, 3});
    const QByteArray before = s.RawBlock();
    // Covers the first index past the end, a negative one and two large ones. Reading gives 0,
    // while writing and deleting do nothing; comparing the raw bytes afterwards also shows that no
    // neighbouring cell was hit.
    for (int index : {3, 65535, -1, 32767}) {
        EXPECT_EQ(s.GetItem(index), 0) << index;
        s.SetItem(index, 9);
        s.Delete(index);
    }
    EXPECT_EQ(s.RawBlock(), before);
}

TEST(TRealList, RawBlockIsSixBytesPerPeriodInOrder)
{
    TRealList s = Series({1, -1.5, 0});
    // The first byte is the exponent biased by 129, the last one holds the sign in its top bit.
    // For -1.5 the exponent is 0x81 (2^0), and 0xC0 is the sign 0x80 plus 0x40 for the fraction
    // 0.5.
    EXPECT_EQ(Hex(s.RawBlock()), Hex(Bytes({0x81, 0, 0, 0, 0, 0, //
                                            0x81, 0, 0, 0, 0, 0xC0, //
                                            0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(s.RawSize(), 18);

    TRealList t(0);
    // 0x84 stands for 2^3 and 0x20 for the fraction 0.25, so the first cell is 1.25 * 8 = 10. The
    // second is 2^1 with the sign bit set, -2.
    const QByteArray raw = Bytes({0x84, 0, 0, 0, 0, 0x20, 0x82, 0, 0, 0, 0, 0x80});
    t.SetRaw(raw.constData(), raw.size(), 2);
    EXPECT_EQ(Values(t), (std::vector<Extended>{10, -2}));

    // The list reused for other cells: fewer, more, and its own bytes again.
    t.SetRaw(raw.constData() + 6, 6, 1);
    EXPECT_EQ(Values(t), std::vector<Extended>{-2});
    t.SetRaw(s.RawData(), s.RawSize(), 3);
    EXPECT_EQ(Values(t), (std::vector<Extended>{1, -1.5, 0}));
    // Source and target are the same buffer here, shifted by one cell. SetRaw must not release or
    // overwrite its storage before the bytes have been taken over.
    t.SetRaw(t.RawData() + 6, t.RawSize() - 6, 2);
    EXPECT_EQ(Values(t), (std::vector<Extended>{-1.5, 0}));
}

TEST(TRealList, SetRawChecksTheCount)
{
    TRealList s = Series({5});
    const QByteArray raw(12, '\0');
    // Twelve bytes hold two values, so 3 is already one too many. The count is checked before
    // anything is stored, and the series still holds its 5 afterwards.
    for (int count : {-1, 3, 40000})
        EXPECT_THROW(s.SetRaw(raw.constData(), raw.size(), count), platform::EInOutError) << count;
    EXPECT_THROW(s.SetRaw(nullptr, 0, 1), platform::EInOutError);
    EXPECT_EQ(Values(s), std::vector<Extended>{5});
    // A null pointer is allowed when the count is 0 and simply empties the series.
    s.SetRaw(nullptr, 0, 0);
    EXPECT_EQ(s.Count(), 0);
}

TEST(TRealList, SetCountKeepsValuesAndPadsWithZeros)
{
    TRealList s = Series({1, 2, 3, 4, 5});
    s.SetCount(8);
    EXPECT_EQ(Values(s), (std::vector<Extended>{1, 2, 3, 4, 5, 0, 0, 0}));
    s.SetCount(3);
    EXPECT_EQ(Values(s), (std::vector<Extended>{1, 2, 3}));
}

TEST(TRealList, ShiftMovesValuesAndFills)
{
    // A positive n moves values to later periods, a negative one to earlier periods, and the
    // length never changes. Shifting 1, 2, 3, 4 by 2 with fill 7 gives 7, 7, 1, 2. Once n reaches
    // the length in either direction, only the fill value is left.
    struct Case { int n; Extended fill; std::vector<Extended> expected; };
    const Case cases[] = {
        {0, 9, {1, 2, 3, 4}},
        {-2, 0, {3, 4, 0, 0}},
        {1, 0, {0, 1, 2, 3}},
        {2, 7, {7, 7, 1, 2}},
        {-1, 7, {2, 3, 4, 7}},
        {4, 0, {0, 0, 0, 0}},
        {-7, 0, {0, 0, 0, 0}},
        {5, 6, {6, 6, 6, 6}},
    };
    for (const auto& c : cases) {
        TRealList s = Series({1, 2, 3, 4});
        s.Shift(c.n, c.fill);
        EXPECT_EQ(Values(s), c.expected) << "shift " << c.n;
    }
}

TEST(TRealList, ScaleByOneLeavesTheBytesUntouched)
{
    // A zero with stray mantissa bytes: only an untouched series keeps them.
    const QByteArray raw = Bytes({0, 1, 2, 3, 4, 5, 0x82, 0, 0, 0, 0, 0});
    TRealList s(0);
    s.SetRaw(raw.constData(), raw.size(), 2);
    // An exponent byte of 0 means zero whatever the other bytes hold. Scaling by 1 must therefore
    // skip the decoding and encoding, which would clear the stray bytes.
    s.Scale(1);
    EXPECT_EQ(s.RawBlock(), raw);
    s.Scale(2);
    EXPECT_EQ(Values(s), (std::vector<Extended>{0, 4}));
}

TEST(TRealList, ComparesValuesNotBytes)
{
    const QByteArray raw = Bytes({0, 1, 2, 3, 4, 5});
    TRealList strayZero(0);
    strayZero.SetRaw(raw.constData(), raw.size(), 1);
    EXPECT_TRUE(strayZero.IsZero());
    const TRealList zero = Series({0});
    EXPECT_TRUE(strayZero.Equals(&zero));

    const TRealList empty(0), a = Series({1, 2}), longer = Series({1, 2, 0}), other = Series({1, 3});
    EXPECT_TRUE(empty.IsZero());
    EXPECT_TRUE(empty.Equals(&empty));
    EXPECT_TRUE(TRealList(0).Equals(&empty));
    EXPECT_FALSE(empty.Equals(nullptr));
    // The length counts as well: an extra period makes two series unequal even when its value is
    // 0. A null pointer equals no series, not even an empty one.
    EXPECT_FALSE(a.Equals(&longer));
    EXPECT_FALSE(a.Equals(&other));
    EXPECT_FALSE(Series({0, -1}).IsZero());
}

TEST(TRealList, RangeOfTheSixByteFormat)
{
    TRealList s(2);
    // The format ends just above 1.7e38, so 2e38 raises, and the failed Append must not leave an
    // extra cell behind. At the other end, 1e-40 is too small and becomes 0 without an error.
    EXPECT_THROW(s.SetItem(0, 2e38L), platform::EOverflow);
    EXPECT_THROW(s.Append(2e38L), platform::EOverflow);
    EXPECT_EQ(s.Count(), 2);
    s.SetItem(1, 1e-40L);
    EXPECT_TRUE(s.IsZero());
    s.SetItem(0, 0.1L);
    EXPECT_EQ(s.GetItem(0), platform::RoundToReal48(0.1L));
    // 0.1 has no finite binary form, so the shorter mantissa stores a slightly different number.
    // Comparisons have to use the rounded value.
    EXPECT_NE(s.GetItem(0), 0.1L);
}

TEST(TRealList, EditingOperations)
{
    TRealList one = Series({4});
    one.Delete(0);
    EXPECT_EQ(one.Count(), 0);

    TRealList s = Series({1, 2, 3});
    s.Delete(1);
    EXPECT_EQ(Values(s), (std::vector<Extended>{1, 3}));
    s.Append(8);
    EXPECT_EQ(Values(s), (std::vector<Extended>{1, 3, 8}));

    const TRealList shorter = Series({10, 20});
    // Adds period by period up to the end of the shorter series: 1 + 10, 3 + 20, and the 8 stays.
    // The target keeps its length.
    s.Add(&shorter);
    EXPECT_EQ(Values(s), (std::vector<Extended>{11, 23, 8}));
    s.Add(nullptr);
    s.Assign(nullptr);
    EXPECT_EQ(Values(s), (std::vector<Extended>{11, 23, 8}));

    auto copy = s.Clone();
    s.Fill(-2);
    EXPECT_EQ(Values(s), (std::vector<Extended>{-2, -2, -2}));
    EXPECT_EQ(Values(*copy), (std::vector<Extended>{11, 23, 8}));
    s.Assign(copy.get());
    EXPECT_TRUE(s.Equals(copy.get()));
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.RawSize(), 0);
}

TEST(TIntList, EntriesAndOutsideIndexes)
{
    TIntList list(3);
    EXPECT_EQ(list.Count(), 3);
    list.SetItem(1, 42);
    list.SetItem(3, 7);
    list.SetItem(-1, 7);
    EXPECT_EQ(list.Items(), (std::vector<std::int32_t>{0, 42, 0}));
    EXPECT_EQ(list.GetItem(1), 42);
    EXPECT_EQ(list.GetItem(3), 0);
    EXPECT_EQ(list.GetItem(-1), 0);
    // Add appends an entry here, whereas in TRealList it sums two series. Fill then covers the
    // appended entry too.
    list.Add(-5);
    list.Fill(9);
    EXPECT_EQ(list.Items(), (std::vector<std::int32_t>{9, 9, 9, 9}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(SharedRoutines, ClampMinAndPalette)
{
    // With the lower limit 10 above the upper limit 3, the upper one wins.
    EXPECT_EQ(ClampReal(5, 10, 3), 3);
    EXPECT_EQ(ClampReal(5, 0, 3), 3);
    EXPECT_EQ(ClampReal(-1, 0, 3), 0);
    EXPECT_EQ(ClampReal(2, 0, 3), 2);
    EXPECT_EQ(MinInt(-3, 2), -3);

    EXPECT_EQ(DefaultPaletteColor(0), 0x000000);
    EXPECT_EQ(DefaultPaletteColor(1), 0x000080); // dark red, red in the low byte
    EXPECT_EQ(DefaultPaletteColor(13), 0x0000FF);
    EXPECT_EQ(DefaultPaletteColor(19), 0xFFFFFF);
    // Valid palette indexes run from 0 to 19; anything outside gives 0, which is also the colour
    // of index 0.
    EXPECT_EQ(DefaultPaletteColor(20), 0);
    EXPECT_EQ(DefaultPaletteColor(-1), 0);
}

TEST(SharedRoutines, CopyFileBlocks)
{
    testsupport::TempFolder dir;
    QByteArray content;
    // The length is odd, so copying in blocks of an even size ends with a partial block. The
    // target starts out longer than the source, so leftover bytes would show if it were not cut.
    for (int i = 0; i < 25003; ++i)
        content.append(static_cast<char>(i * 7));
    testsupport::WriteAll(dir.File("a.bin"), content);
    testsupport::WriteAll(dir.File("b.bin"), QByteArray(40000, 'x'));

    CopyFileBlocks(dir.File("a.bin"), dir.File("b.bin"));
    EXPECT_EQ(testsupport::ReadAll(dir.File("b.bin")), content);

    // A missing source is passed over silently and creates no target, while a target that cannot
    // be written raises.
    CopyFileBlocks(dir.File("missing.bin"), dir.File("c.bin"));
    EXPECT_FALSE(QFile::exists(dir.File("c.bin")));

    // A target that cannot be written raises and leaves nothing behind.
    EXPECT_THROW(CopyFileBlocks(dir.File("a.bin"), dir.File("no/such/folder/d.bin")),
                 platform::EInOutError);
}

TEST(SharedRoutines, GetStoredFileNameGivesTheStoredSpelling)
{
    testsupport::TempFolder dir;
    testsupport::WriteAll(dir.File("Mein Projekt.TVR"), "x");
    EXPECT_EQ(GetStoredFileName(dir.File("Mein Projekt.TVR")), QStringLiteral("Mein Projekt.TVR"));
    // The lookup ignores case but returns the name as it is on disk, without the folder. A file
    // that is not there gives an empty string.
    EXPECT_EQ(GetStoredFileName(dir.File("mein projekt.tvr")), QStringLiteral("Mein Projekt.TVR"));
    EXPECT_EQ(GetStoredFileName(dir.File("other.tvr")), QString());
}
