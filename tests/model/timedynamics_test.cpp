#include "model/horizon.h"
#include "model/timedynamics.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace model;
using platform::Extended;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// A horizon of its own for every test, and a random source that answers a
// fixed list of numbers (cycling), so random curves are repeatable.
class ZDTest : public testing::Test {
protected:
    void SetUp() override { Periods(6); }
    void TearDown() override { SetZDRandomSource({}); }
    void Periods(int count) { m_time.SetPeriodCount(count); }
    void Randoms(std::vector<Extended> numbers)
    {
        SetZDRandomSource([numbers, next = std::size_t(0)]() mutable { return numbers[next++ % numbers.size()]; });
    }

    // A curve through (t1, y1) and (t2, y2) of the given type.
    TZD Curve(int type, int t1, Extended y1, int t2, Extended y2)
    {
        TZD zd(m_time.GetPeriodCount());
        zd.SetPeriod1(t1);
        zd.SetPeriod2(t2);
        zd.SetValue1(y1);
        zd.SetValue2(y2);
        zd.SetCurveType(type);
        return zd;
    }
    TZD UserValues(const std::vector<Extended>& values)
    {
        TZD zd(m_time.GetPeriodCount());
        zd.Values().SetCount(static_cast<int>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            zd.Values().SetItem(static_cast<int>(i), values[i]);
        return zd;
    }
    static std::vector<Extended> ValuesOf(const TZD& zd)
    {
        std::vector<Extended> v;
        for (int i = 0; i < zd.Count(); ++i)
            v.push_back(zd.GetItem(i));
        return v;
    }
    static void ExpectNear(const TZD& zd, const std::vector<Extended>& expected, Extended tolerance)
    {
        ASSERT_EQ(zd.Count(), static_cast<int>(expected.size()));
        for (int i = 0; i < zd.Count(); ++i)
            EXPECT_NEAR(static_cast<double>(zd.GetItem(i)), static_cast<double>(expected[i]),
                        static_cast<double>(tolerance))
                << "period " << i;
    }

    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher};
};

using Values = std::vector<Extended>;

} // namespace

// ------------------------------------------------------------ a new record

TEST_F(ZDTest, NewRecordIsAUserDefinedZeroSeriesOfTheHorizon)
{
    Periods(7);
    const TZD zd(m_time.GetPeriodCount());
    EXPECT_EQ(zd.GetCurveType(), kZDUserDefined);
    EXPECT_EQ(zd.Count(), 7);
    EXPECT_TRUE(zd.Values().IsZero());
    EXPECT_EQ(zd.GetStartPeriod(), 0);
    EXPECT_FALSE(zd.GetCapFlag());
    EXPECT_EQ(zd.GetPeriod1(), 0);
    EXPECT_EQ(zd.GetPeriod2(), 1);
    EXPECT_EQ(zd.GetValue1(), 0);
    EXPECT_EQ(zd.GetValue2(), 0);
    EXPECT_EQ(zd.GetGrowth(), 0);
    EXPECT_EQ(zd.GetCapMin(), 0);
    EXPECT_EQ(zd.GetCapMax(), 1000);
}

// ------------------------------------------------------------ curves

TEST_F(ZDTest, ExactCurves)
{
    struct Case {
        const char* name;
        int type, t1;
        Extended y1;
        int t2;
        Extended y2;
        Values expected;
    };
    const Case cases[] = {
        {"linear", kZDLinear, 2, 100, 4, 200, {0, 50, 100, 150, 200, 250}},
        {"linear, negative first anchor", kZDLinear, -1, 10, 1, 30, {20, 30, 40, 50, 60, 70}},
        {"linear, equal anchor periods", kZDLinear, 3, 10, 3, 30, {10, 10, 10, 10, 10, 10}},
        {"step", kZDStep, 0, 10, 2, 20, {10, 10, 20, 20, 30, 30}},
        {"step, anchors before the horizon", kZDStep, -2, 10, 0, 20, {20, 20, 30, 30, 40, 40}},
        {"step, anchors after period 0", kZDStep, 3, 10, 5, 20, {-10, 0, 0, 10, 10, 20}},
        {"step, falling", kZDStep, 0, 10, 3, 4, {10, 10, 10, 4, 4, 4}},
        // Equal anchor periods give no step length: no jumps, y1 throughout.
        {"step, equal anchor periods", kZDStep, 1, 10, 1, 20, {10, 10, 10, 10, 10, 10}},
        // Anchors in reverse order are taken in the order of their periods.
        {"step, reversed anchors", kZDStep, 2, 20, 0, 10, {10, 10, 20, 20, 30, 30}},
        {"progressive, no first value", kZDProgressive, 0, 0, 2, 121, {0, 0, 0, 0, 0, 0}},
        {"progressive, equal values", kZDProgressive, 0, 7, 2, 7, {7, 7, 7, 7, 7, 7}},
        // Equal anchor periods: root of order 0 is 0, so the rate is -1 and
        // the guarded division gives 0 on the way back to period 0.
        {"progressive, equal anchor periods", kZDProgressive, 1, 100, 1, 200, {0, 0, 0, 0, 0, 0}},
        {"constant", kZDConstant, 3, 42.5L, 4, 99, {42.5L, 42.5L, 42.5L, 42.5L, 42.5L, 42.5L}},
        {"degressive, equal anchor periods", kZDDegressive, 2, 5, 2, 9, {5, 5, 5, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TZD zd = Curve(c.type, c.t1, c.y1, c.t2, c.y2);
        EXPECT_EQ(ValuesOf(zd), c.expected);
    }
}

TEST_F(ZDTest, ProgressiveGrowsGeometrically)
{
    // Rate: the square root of 1.21 less 1, about 0.1; each value rounded.
    TZD zd = Curve(kZDProgressive, 0, 100, 2, 121);
    ExpectNear(zd, {100, 110, 121, 133.1L, 146.41L, 161.051L}, 1e-7L);
    EXPECT_EQ(zd.GetItem(0), 100);
    // The first anchor after period 0: the curve is divided back to period 0.
    zd = Curve(kZDProgressive, 1, 110, 2, 121);
    ExpectNear(zd, {100, 110, 121, 133.1L, 146.41L, 161.051L}, 1e-7L);
    // Before period 0: multiplied forward.
    zd = Curve(kZDProgressive, -1, 100, 1, 121);
    ExpectNear(zd, {110, 121, 133.1L, 146.41L, 161.051L, 177.1561L}, 1e-7L);
}

TEST_F(ZDTest, DegressiveRunsThroughBothAnchors)
{
    Periods(4);
    // Rising: k = 1, a = 10 / ln 3, b = 0; period i gets a ln(i + 1).
    const TZD rising = Curve(kZDDegressive, 0, 0, 2, 10);
    ExpectNear(rising, {0, 6.309297535714574L, 10, 12.618595071429148L}, 1e-9L);

    // Falling, mirrored at the end: q1 = 3, q2 = 1, k = 1, a = 10 / ln 2,
    // b = -10; period 3 - j gets b + a ln(j + 1).
    TZD falling = Curve(kZDDegressive, 0, 10, 2, 0);
    ExpectNear(falling, {10, 5.849625007211562L, 0, -10}, 1e-9L);
    falling.SetCapFlag(true);
    ExpectNear(falling, {10, 5.849625007211562L, 0, 0}, 1e-9L);

    // Equal values: nothing is computed, the values stay.
    TZD flat = UserValues({1, 2, 3, 4});
    flat.SetValue1(5);
    flat.SetValue2(5);
    flat.SetCurveType(kZDDegressive);
    EXPECT_EQ(ValuesOf(flat), (Values{1, 2, 3, 4}));
}

TEST_F(ZDTest, RandomValuesStayInTheCapRange)
{
    Periods(5);
    // 1 - 2^-60 rounds onto the maximum: that draw is repeated.
    Randoms({0, 0.5L, 1 - 0x1p-60L, 0.25L, 0.75L, 0.125L});
    TZD zd(m_time.GetPeriodCount());
    zd.SetCurveType(kZDRandom);
    EXPECT_EQ(ValuesOf(zd), (Values{0, 500, 250, 750, 125}));

    // The range counts without the cap flag, too.
    Randoms({0.5L});
    zd.SetCapMin(100);
    zd.SetCapMax(200);
    zd.SetCurveType(kZDRandom);
    EXPECT_EQ(ValuesOf(zd), (Values{150, 150, 150, 150, 150}));

    // A generator stuck on the maximum gives the minimum.
    Randoms({1 - 0x1p-60L});
    zd.Recompute();
    EXPECT_EQ(ValuesOf(zd), (Values{100, 100, 100, 100, 100}));

    // The program's own generator.
    SetZDRandomSource({});
    zd.SetCapMin(-3);
    zd.SetCapMax(-2);
    for (int round = 0; round < 50; ++round) {
        zd.Recompute();
        for (int i = 0; i < zd.Count(); ++i) {
            EXPECT_GE(zd.GetItem(i), -3);
            EXPECT_LT(zd.GetItem(i), -2);
        }
    }
}

TEST_F(ZDTest, StartPeriodKeepsEarlierValues)
{
    TZD zd = UserValues({1, 2, 3, 4, 5, 6});
    zd.SetStartPeriod(3);
    zd.SetValue1(7);
    const int types[] = {kZDLinear, kZDStep, kZDProgressive, kZDDegressive, kZDConstant, kZDRandom};
    Randoms({0.5L});
    for (int type : types) {
        SCOPED_TRACE(type);
        zd.SetCurveType(type);
        EXPECT_EQ(zd.GetItem(0), 1);
        EXPECT_EQ(zd.GetItem(1), 2);
        EXPECT_EQ(zd.GetItem(2), 3);
    }
    zd.SetCurveType(kZDConstant);
    EXPECT_EQ(ValuesOf(zd), (Values{1, 2, 3, 7, 7, 7}));
}

TEST_F(ZDTest, ConstantOverTheHorizon)
{
    const auto zd = TZD::CreateConstant(2.5L, m_time.GetPeriodCount());
    EXPECT_EQ(zd->GetCurveType(), kZDConstant);
    EXPECT_EQ(ValuesOf(*zd), (Values{2.5L, 2.5L, 2.5L, 2.5L, 2.5L, 2.5L}));
    EXPECT_THROW(TZD::CreateConstant(1e39L, m_time.GetPeriodCount()), platform::EOverflow);
}

TEST_F(ZDTest, CapFlag)
{
    // A computed curve is limited on every recomputation.
    TZD zd = Curve(kZDLinear, 0, -100, 1, 300);
    EXPECT_EQ(ValuesOf(zd), (Values{-100, 300, 700, 1100, 1500, 1900}));
    zd.SetCapFlag(true);
    EXPECT_EQ(ValuesOf(zd), (Values{0, 300, 700, 1000, 1000, 1000}));
    zd.SetCapMax(500);
    EXPECT_EQ(ValuesOf(zd), (Values{0, 300, 500, 500, 500, 500}));
    // A maximum below the minimum wins.
    zd.SetCapMin(600);
    EXPECT_EQ(ValuesOf(zd), (Values{500, 500, 500, 500, 500, 500}));

    // A user-defined curve is clamped at once; switching off restores nothing.
    TZD user = UserValues({-5, 500, 2000});
    user.SetCapFlag(true);
    EXPECT_EQ(ValuesOf(user), (Values{0, 500, 1000}));
    user.SetCapFlag(false);
    EXPECT_EQ(ValuesOf(user), (Values{0, 500, 1000}));
}

TEST_F(ZDTest, GrowthAndSecondValue)
{
    TZD zd(m_time.GetPeriodCount());
    zd.SetValue1(100);
    zd.SetValue2(110);
    EXPECT_NEAR(static_cast<double>(zd.GetGrowth()), 0.1, 1e-11);
    EXPECT_EQ(zd.GetGrowth(), platform::RoundToReal48(zd.GetGrowth()));

    zd.SetGrowth(0.05L);
    EXPECT_NEAR(static_cast<double>(zd.GetValue2()), 105, 1e-9);
    zd.SetValue1(200);
    zd.SetGrowth(0.1L);
    EXPECT_NEAR(static_cast<double>(zd.GetValue2()), 220, 1e-9);

    // No first value: no growth, and a growth gives no second value.
    zd.SetValue1(0);
    EXPECT_EQ(zd.GetGrowth(), 0);
    zd.SetGrowth(0.5L);
    EXPECT_EQ(zd.GetValue2(), 0);
    // Equal values: no growth.
    zd.SetValue1(8);
    zd.SetValue2(8);
    EXPECT_EQ(zd.GetGrowth(), 0);
}

TEST_F(ZDTest, OverflowLeavesTheRecordAsItWas)
{
    TZD zd = UserValues({1, 2, 3, 4, 5, 6});
    zd.SetValue1(1e38L);
    zd.SetValue2(1.5e38L);
    const TZD before = zd;
    EXPECT_THROW(zd.SetCurveType(kZDLinear), platform::EOverflow);
    EXPECT_TRUE(zd.Equals(&before));
    EXPECT_THROW(zd.SetValue1(1e39L), platform::EOverflow);
    EXPECT_TRUE(zd.Equals(&before));
}

// ------------------------------------------------------------ copies

TEST_F(ZDTest, AssignCloneEquals)
{
    TZD a = Curve(kZDLinear, 1, 20, 3, 30); // 15, 20, 25, 30, 35, 40
    a.SetCapFlag(true);
    a.SetStartPeriod(1);
    TZD b(m_time.GetPeriodCount());
    EXPECT_FALSE(b.Equals(&a));
    EXPECT_FALSE(a.Equals(nullptr));
    b.Assign(&a);
    EXPECT_TRUE(b.Equals(&a));
    const auto c = a.Clone();
    EXPECT_TRUE(c->Equals(&a));
    c->Values().SetItem(5, 1);
    EXPECT_FALSE(c->Equals(&a));

    // Every field counts.
    TZD d = a;
    d.SetCapMax(999);
    EXPECT_FALSE(d.Equals(&a));
    d = a;
    d.Values().SetCount(5);
    EXPECT_FALSE(d.Equals(&a));

    // Nothing: values from the start period on become 0, then user-defined.
    a.Assign(nullptr);
    EXPECT_EQ(ValuesOf(a), (Values{15, 0, 0, 0, 0, 0}));
    EXPECT_EQ(a.GetCurveType(), kZDUserDefined);
    EXPECT_EQ(a.GetStartPeriod(), 0);
    EXPECT_FALSE(a.GetCapFlag());
    EXPECT_EQ(a.GetPeriod1(), 0);
    EXPECT_EQ(a.GetPeriod2(), 1);
    EXPECT_EQ(a.GetValue1(), 0);
    EXPECT_EQ(a.GetGrowth(), 0);
    EXPECT_EQ(a.GetCapMax(), 1000);
}

// ------------------------------------------------------------ file and buffer

namespace {

// start 1, cap flag 1, type 4, t1 2, t2 4, y1 100, y2 200, growth 1, cap 0..1000.
QByteArray HeaderBytes()
{
    return Bytes({0x01, 0x00, 0x01, 0x04, 0x02, 0x00, 0x04, 0x00,
                  0x87, 0x00, 0x00, 0x00, 0x00, 0x48,   // 100 = 1.5625 * 2^6
                  0x88, 0x00, 0x00, 0x00, 0x00, 0x48,   // 200
                  0x81, 0x00, 0x00, 0x00, 0x00, 0x00,   // 1
                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // 0
                  0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A}); // 1000 = 1.953125 * 2^9
}

QByteArray FileBytes()
{
    return HeaderBytes() + Bytes({0x02, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x05, 0x40,  // 100
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x96, 0x06, 0x40}); // 150
}

QByteArray BufferBytes()
{
    return HeaderBytes() + Bytes({0x02, 0x00,
                                  0x87, 0x00, 0x00, 0x00, 0x00, 0x48,  // 100
                                  0x88, 0x00, 0x00, 0x00, 0x00, 0x16}); // 150 = 1.171875 * 2^7
}

} // namespace

TEST_F(ZDTest, FileAndBufferForms)
{
    TZD zd(m_time.GetPeriodCount());
    zd.SetPeriod1(2);
    zd.SetPeriod2(4);
    zd.SetValue1(100);
    zd.SetGrowth(1); // y2 = 200
    zd.SetStartPeriod(1);
    zd.SetCapFlag(true);
    zd.Values().SetCount(2);
    zd.Values().SetItem(0, 100);
    zd.Values().SetItem(1, 150);

    QByteArray file;
    {
        platform::BinaryWriter w(file);
        zd.SaveToFile(w);
    }
    EXPECT_EQ(Hex(file), Hex(FileBytes()));
    EXPECT_EQ(zd.GetBufferSize(), 52);
    EXPECT_EQ(Hex(zd.SaveToBuffer()), Hex(BufferBytes()));

    platform::BinaryReader r(FileBytes() + Bytes({0x77}));
    const auto fromFile = TZD::CreateFromFile(r);
    EXPECT_TRUE(fromFile->Equals(&zd));
    EXPECT_EQ(r.Remaining(), 1); // stops at the record's end
    const auto fromBuffer = TZD::CreateFromBuffer(BufferBytes());
    EXPECT_TRUE(fromBuffer->Equals(&zd));
    EXPECT_EQ(fromBuffer->GetPeriod2(), 4);
    EXPECT_EQ(fromBuffer->GetCapMax(), 1000);
}

TEST_F(ZDTest, BadFileAndBufferAreRefused)
{
    const auto withCount = [](QByteArray bytes, std::initializer_list<int> count) {
        return bytes.left(TZD::kHeaderSize) + Bytes(count) + bytes.mid(TZD::kHeaderSize + int(count.size()));
    };
    const QByteArray badFiles[] = {
        FileBytes().left(30),                                  // short header
        FileBytes().left(FileBytes().size() - 1),              // short values
        withCount(FileBytes(), {0x03, 0x00, 0x00, 0x00}),      // three values, two stored
        withCount(FileBytes(), {0xFF, 0xFF, 0xFF, 0xFF}),      // negative count
        withCount(FileBytes(), {0x00, 0x00, 0x01, 0x00}),      // 65536 values
        FileBytes().left(42 + 10) + Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}), // infinity
        FileBytes().left(42 + 10) + Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F}), // beyond a 6-byte real
    };
    for (const auto& bytes : badFiles) {
        SCOPED_TRACE(Hex(bytes).toStdString());
        platform::BinaryReader r(bytes);
        EXPECT_THROW(TZD::CreateFromFile(r), platform::EInOutError);
    }
    const QByteArray badBuffers[] = {
        BufferBytes().left(39),                    // short header
        withCount(BufferBytes(), {0x03, 0x00}),    // three values, two stored
        withCount(BufferBytes(), {0xFF, 0xFF}),    // more than a series holds
    };
    for (const auto& bytes : badBuffers) {
        SCOPED_TRACE(Hex(bytes).toStdString());
        EXPECT_THROW(TZD::CreateFromBuffer(bytes), platform::EInOutError);
    }
    EXPECT_THROW(TZD::CreateFromBuffer(nullptr, 100), platform::EInOutError);
}

// ------------------------------------------------------------ horizon changes

TEST_F(ZDTest, UserDefinedFollowsTheHorizon)
{
    struct Case {
        int shift, oldCount, newCount;
        Values expected;
    };
    const Case cases[] = {
        {-1, 5, 5, {2, 3, 4, 5, 5}},
        {1, 5, 5, {0, 1, 2, 3, 4}},
        {0, 5, 7, {1, 2, 3, 4, 5, 5, 5}},
        {0, 5, 3, {1, 2, 3}},
        {-2, 5, 3, {3, 4, 5}},
        {2, 5, 6, {0, 0, 1, 2, 3, 4}}, // the moved horizon still covers old period 3
        {1, 5, 6, {0, 1, 2, 3, 4, 5}}, // one year earlier, same end: nothing is lost
        {1, 5, 7, {0, 1, 2, 3, 4, 5, 5}},
        {0, 5, 5, {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shift << ", " << c.oldCount << ", " << c.newCount);
        TZD zd = UserValues({1, 2, 3, 4, 5});
        zd.AdaptToHorizon(c.shift, c.oldCount, c.newCount);
        EXPECT_EQ(ValuesOf(zd), c.expected);
    }
    // A negative shift fills with the old last value limited to the cap range.
    TZD capped = UserValues({1, 2, 3, 4, 5});
    capped.SetCapMax(4);
    capped.SetCapFlag(true);
    capped.AdaptToHorizon(-2, 5, 5);
    EXPECT_EQ(ValuesOf(capped), (Values{3, 4, 4, 4, 4}));
}

TEST_F(ZDTest, ComputedCurvesMoveTheirAnchors)
{
    Periods(5);
    // The same line seen from a begin one period later.
    TZD zd = Curve(kZDLinear, 0, 0, 1, 10);
    zd.AdaptToHorizon(-1, 5, 5);
    EXPECT_EQ(zd.GetPeriod1(), -1);
    EXPECT_EQ(zd.GetPeriod2(), 0);
    EXPECT_EQ(ValuesOf(zd), (Values{10, 20, 30, 40, 50}));

    // One period earlier and two periods more: recomputed over the new length.
    zd = Curve(kZDLinear, 0, 0, 1, 10);
    zd.AdaptToHorizon(1, 5, 7);
    EXPECT_EQ(ValuesOf(zd), (Values{-10, 0, 10, 20, 30, 40, 50}));

    // The start period moves, and not below 0; a start period 0 stays.
    zd = Curve(kZDConstant, 0, 3, 1, 3);
    zd.SetStartPeriod(2);
    zd.AdaptToHorizon(1, 5, 5);
    EXPECT_EQ(zd.GetStartPeriod(), 3);
    zd.AdaptToHorizon(-5, 5, 5);
    EXPECT_EQ(zd.GetStartPeriod(), 0);
    zd.AdaptToHorizon(2, 5, 5);
    EXPECT_EQ(zd.GetStartPeriod(), 0);

    // A shorter horizon: recomputed, then cut.
    zd = Curve(kZDStep, 0, 10, 2, 20);
    zd.AdaptToHorizon(-1, 5, 3);
    EXPECT_EQ(ValuesOf(zd), (Values{10, 20, 20}));
}

TEST_F(ZDTest, FallingDegressiveKeepsItsAnchorsWhenTheHorizonShrinks)
{
    // t1 = 1 and t2 = 3 over 6 periods; the begin moves one period later and
    // the horizon loses two periods: the anchors are then periods 0 and 2.
    TZD zd = Curve(kZDDegressive, 1, 10, 3, 0);
    m_time.SetPeriodCount(4);
    zd.AdaptToHorizon(-1, 6, 4);
    ASSERT_EQ(zd.Count(), 4);
    EXPECT_NEAR(static_cast<double>(zd.GetItem(0)), 10, 1e-9);
    EXPECT_NEAR(static_cast<double>(zd.GetItem(2)), 0, 1e-9);
    // Computed over the old length, mirrored at its end (q1 = 5, q2 = 3,
    // a = 10 / ln 1.5), then cut: period 1 is 10 ln(5/4) / ln 1.5.
    EXPECT_NEAR(static_cast<double>(zd.GetItem(1)), 5.5033971321320845, 1e-9);
}

TEST_F(ZDTest, RandomCurveDrawsForTheGainedPeriods)
{
    Periods(4);
    Randoms({0.125L, 0.25L, 0.5L, 0.75L, 0.375L, 0.625L, 0.875L});
    TZD zd(m_time.GetPeriodCount());
    zd.SetCurveType(kZDRandom);
    EXPECT_EQ(ValuesOf(zd), (Values{125, 250, 500, 750}));
    zd.AdaptToHorizon(1, 4, 4); // period 0 is new
    EXPECT_EQ(ValuesOf(zd), (Values{375, 125, 250, 500}));
    zd.AdaptToHorizon(-1, 4, 6); // period 3 is new, then periods 4 and 5
    EXPECT_EQ(ValuesOf(zd), (Values{125, 250, 500, 625, 875, 125}));
}
