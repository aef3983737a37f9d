/*
 * Checks how the liquidity options are stored, read, defaulted and changed, against byte images
 * written out by hand. An image is a 256-byte name block followed by a 23-byte head and a rate
 * series; Section adds the name block and Payload cuts it off again. The fixture gives each test
 * its own watcher and a horizon of three periods, and objects made from both report their changes
 * to that watcher. Most tests load a payload, then compare the getters, the bytes written back and
 * the watch flags. The payload constants are shared, so a change to the stored layout must be
 * carried through to them and to the offsets cut from them.
 */
#include "balance/liquiditaet.h"
#include "model/horizon.h"
#include "model/projectversion.h"
#include "model/options.h"
#include "model/timedynamics.h"
#include "platform/errors.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <functional>

using namespace balance;
using testsupport::Bytes;
using testsupport::ClearWatchFlags;
using testsupport::ShortStringBlock;

namespace {

// Readable bytes in failure messages.
std::string Hex(const QByteArray& bytes)
{
    return testsupport::Hex(bytes).toStdString();
}

// Stored series values take ten bytes each, so Zeros(30) stands for three values of 0.
QByteArray Zeros(int n)
{
    return QByteArray(n, '\0');
}

// Mode 0, both flags 0, share 1.0, old rate 0.
const QByteArray kDefaultHead = Bytes({
    0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x3F, // 1.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0
});

// The constant rate series 0 over three periods: start 0, cap off, type 6,
// anchors 0 and 1, y1 = y2 = growth = cap minimum = 0, cap maximum 1000.
const QByteArray kDefaultRates = Bytes({
    0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // y1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // y2
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // growth
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // cap minimum
    0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A, // cap maximum 1000
    0x03, 0x00, 0x00, 0x00,
}) + Zeros(30);

// Mode 2, surplus flag 1, take-over on, share 0.4, old rate 0.05; a
// user-defined series from period 1 with the cap on, anchors 2 and 5, y1 1,
// y2 2, growth 0.5, cap 0 to 1000, and the two values 3 and 6.
const QByteArray kOtherPayload = Bytes({
    0x02, 0x01, 0x01,
    0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFD, 0x3F, // 0.4
    0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFA, 0x3F, // 0.05
    0x01, 0x00, 0x01, 0x04, 0x02, 0x00, 0x05, 0x00,
    0x81, 0x00, 0x00, 0x00, 0x00, 0x00, // 1
    0x82, 0x00, 0x00, 0x00, 0x00, 0x00, // 2
    0x80, 0x00, 0x00, 0x00, 0x00, 0x00, // 0.5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A,
    0x02, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x40, // 3
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x01, 0x40, // 6
});

// A constant rate series over the tests' three periods, made as the dialog
// makes one.
std::unique_ptr<model::TZD> Constant(platform::Extended value)
{
    // Three values match the fixture's period count. The value is in percent: 2.5 reads back from
    // GetFestgeldzins as 0.025. The caller owns the series.
    auto zd = model::TZD::Create(3);
    zd->SetCurveType(model::kZDConstant);
    zd->SetValue1(value);
    return zd;
}

class LiquiditaetTest : public ::testing::Test {
protected:
    LiquiditaetTest()
    {
        // Must come before a test makes its object, because the default series takes its length
        // from the horizon: the 3 stored as the count in kDefaultRates.
        m_horizon.SetPeriodCount(3); // new series get three periods
    }
    std::uint8_t Flags() { return m_watcher.Flags(); }

    // Declared before the horizon, which is built with a reference to it; members are initialised
    // in the order of declaration.
    shell::TWatchIt m_watcher;
    model::TTime m_horizon{m_watcher};

    static QByteArray Section(const QByteArray& payload) { return ShortStringBlock("TLiquiditaet") + payload; }
    static QByteArray Payload(const TLiquiditaet& object)
    {
        // WriteOptionSections takes pointers to non-const objects, hence the cast. Dropping the
        // first 256 bytes removes the name block, so the result can be compared with a bare
        // payload.
        return model::WriteOptionSections({const_cast<TLiquiditaet*>(&object)}).mid(256);
    }
    // Reads through LoadFromFile and demands success, so it suits intact data only. A failed
    // ASSERT leaves just this helper; the calling test goes on.
    static void Load(TLiquiditaet& object, const QByteArray& payload,
                     std::uint8_t version = model::kCurrentFormatVersion)
    {
        platform::BinaryReader reader(Section(payload));
        // The version decides whether a rate series is expected after the head, so it is set
        // before loading.
        reader.SetVersion(version);
        ASSERT_TRUE(object.LoadFromFile(reader));
    }
};

} // namespace

TEST_F(LiquiditaetTest, NewObjectWritesTheDefaultSection)
{
    TLiquiditaet object(m_watcher, m_horizon);
    // Compares the whole section, name block included, where the other tests compare payloads.
    EXPECT_EQ(Hex(model::WriteOptionSections({&object})), Hex(Section(kDefaultHead + kDefaultRates)));
    EXPECT_EQ(object.GetUebernahmeAnteil(), 1.0L);
    EXPECT_EQ(object.GetFestgeldzinsen().GetCurveType(), model::kZDConstant);
}

TEST_F(LiquiditaetTest, ReadsAndWritesEveryFieldAtItsPlace)
{
    TLiquiditaet object(m_watcher, m_horizon);
    Load(object, kOtherPayload);
    EXPECT_EQ(object.GetAusgleich(), TLiquiditaet::kAusgleichCredit);
    EXPECT_TRUE(object.GetAusgleichUeberschuss());
    EXPECT_TRUE(object.GetUebernahme());
    // Exact comparison works here because the ten stored bytes hold the full extended value, so
    // 0.4 loses nothing on the way.
    EXPECT_EQ(object.GetUebernahmeAnteil(), 0.4L);
    EXPECT_EQ(object.GetAltZinssatz(), 0.05L);
    const model::TZD& rates = object.GetFestgeldzinsen();
    EXPECT_EQ(rates.GetStartPeriod(), 1);
    EXPECT_TRUE(rates.GetCapFlag());
    EXPECT_EQ(rates.GetCurveType(), model::kZDUserDefined);
    EXPECT_EQ(rates.GetPeriod1(), 2);
    EXPECT_EQ(rates.GetPeriod2(), 5);
    // These series parameters are stored in six bytes; 1, 2, 0.5 and 1000 are exact in that form
    // and need no tolerance.
    EXPECT_EQ(rates.GetValue1(), 1.0L);
    EXPECT_EQ(rates.GetValue2(), 2.0L);
    EXPECT_EQ(rates.GetGrowth(), 0.5L);
    EXPECT_EQ(rates.GetCapMax(), 1000.0L);
    EXPECT_EQ(rates.Count(), 2) << "the series gets exactly the stored values";
    EXPECT_EQ(Hex(Payload(object)), Hex(kOtherPayload));
    EXPECT_EQ(Flags(), 0) << "loading is no change";
}

TEST_F(LiquiditaetTest, FixedDepositRateIsTheSeriesValueAsAFraction)
{
    TLiquiditaet object(m_watcher, m_horizon);
    Load(object, kOtherPayload);
    // The argument counts stored values from 0. The series' start period of 1 does not shift it:
    // index 0 gives the first value, 3 %, as 0.03.
    EXPECT_EQ(object.GetFestgeldzins(0), 3.0L / 100);
    EXPECT_EQ(object.GetFestgeldzins(1), 6.0L / 100);
    // Only two values are stored although the horizon has three periods; an index past the end or
    // below 0 gives 0.
    EXPECT_EQ(object.GetFestgeldzins(2), 0);
    EXPECT_EQ(object.GetFestgeldzins(-1), 0);
}

TEST_F(LiquiditaetTest, DataOfVersion2GetsAConstantRateFromTheOldRate)
{
    // An old rate of 0.04 loads as a constant 4 %.
    const QByteArray oldHead = Bytes({
        0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x3F,
        0x0A, 0xD7, 0xA3, 0x70, 0x3D, 0x0A, 0xD7, 0xA3, 0xFA, 0x3F, // 0.04
    });
    TLiquiditaet object(m_watcher, m_horizon);
    // Version 2 data ends after the 23-byte head. The series is derived from the old rate, a
    // fraction, times 100: 0.04 becomes 4 in each of the three periods.
    Load(object, oldHead, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(object.GetFestgeldzinsen().GetItem(i), 4.0L);
    EXPECT_EQ(object.GetFestgeldzins(2), 4.0L / 100);

    // Written in full: y1 4, y2 0, growth R(R(1/4) * 0 - 1) = -1, three values 4.
    const QByteArray rates = Bytes({
        0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x01, 0x00,
        0x83, 0x00, 0x00, 0x00, 0x00, 0x00, // 4
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x81, 0x00, 0x00, 0x00, 0x00, 0x80, // -1
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A,
        0x03, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x40,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x40,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x40,
    });
    EXPECT_EQ(Hex(Payload(object)), Hex(oldHead + rates));
}

TEST_F(LiquiditaetTest, DamagedSectionFallsBackToTheDefaults)
{
    // The head is 3 single bytes and two ten-byte numbers, 23 bytes in all.
    const QByteArray head = kOtherPayload.left(23);
    // The next 38 bytes are 8 bytes of settings and five six-byte numbers. They stop just before
    // the four-byte count, so that each case can supply its own.
    const QByteArray zdHeader = kOtherPayload.mid(23, 38);
    QByteArray nanValue = kOtherPayload;
    // The first value starts 42 bytes into the series, after the 38 header bytes and the count.
    // Only this value becomes a NaN; the 6 after it stays valid, yet the whole section must be
    // dropped.
    nanValue.replace(23 + 42, 10, Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}));
    struct Case {
        const char* name;
        int version;
        QByteArray payload;
    };
    // Each case breaks one thing. A count of 3 needs 30 bytes but finds 20; the huge count is
    // 2147483647, whose size in bytes no longer fits 32 bits.
    const Case cases[] = {
        {"ends in the head", 6, kOtherPayload.left(12)},
        {"ends in the series header", 6, kOtherPayload.left(40)},
        {"negative count", 6, head + zdHeader + Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"count beyond the section", 6, head + zdHeader + Bytes({0x03, 0x00, 0x00, 0x00}) + Zeros(20)},
        {"huge count", 6, head + zdHeader + Bytes({0xFF, 0xFF, 0xFF, 0x7F}) + Zeros(40)},
        {"value that is no number", 6, nanValue},
        {"old rate beyond a series", 2,
         kOtherPayload.left(13) + Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLiquiditaet object(m_watcher, m_horizon);
        // Loading other values first shows that a damaged section really resets the object, rather
        // than leaving it as it was.
        Load(object, kOtherPayload);
        model::ReadOptionSections(Section(c.payload), {&object}, static_cast<std::uint8_t>(c.version));
        // The head goes back to its defaults too, even where only the series is damaged.
        EXPECT_EQ(Hex(Payload(object)), Hex(kDefaultHead + kDefaultRates));
    }
}

TEST_F(LiquiditaetTest, SettersReportOnlyRealChanges)
{
    auto otherRates = [this] {
        TLiquiditaet source(m_watcher, m_horizon);
        platform::BinaryReader reader(ShortStringBlock("TLiquiditaet") + kOtherPayload);
        reader.SetVersion(model::kCurrentFormatVersion);
        source.LoadFromFile(reader);
        // The source object dies at the end of this lambda, so the series has to leave it as a
        // clone.
        return source.GetFestgeldzinsen().Clone();
    }();
    struct Case {
        const char* name;
        std::function<void(TLiquiditaet&)> set;
    };
    // Each value differs from the default of a new object, so the first permitted call is a real
    // change. The last case passes the same pointer on every call, and otherRates stays its owner.
    const Case cases[] = {
        {"Ausgleich", [](TLiquiditaet& o) { o.SetAusgleich(TLiquiditaet::kAusgleichCredit); }},
        {"AusgleichUeberschuss", [](TLiquiditaet& o) { o.SetAusgleichUeberschuss(1); }},
        {"Uebernahme", [](TLiquiditaet& o) { o.SetUebernahme(1); }},
        {"UebernahmeAnteil", [](TLiquiditaet& o) { o.SetUebernahmeAnteil(0.4L); }},
        {"Festgeldzinsen", [&](TLiquiditaet& o) { o.SetFestgeldzinsen(otherRates.get()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLiquiditaet object(m_watcher, m_horizon);
        const QByteArray before = Payload(object);
        // The watcher is shared by all cases; without clearing it, flags from the case before
        // would show up here.
        ClearWatchFlags(m_watcher);
        m_watcher.SetWriteAllowed(false);
        c.set(object);
        m_watcher.SetWriteAllowed(true);
        EXPECT_EQ(Payload(object), before) << "a protected project keeps its value";
        EXPECT_EQ(Flags(), 0);

        c.set(object);
        EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
        EXPECT_NE(Payload(object), before);

        // Cleared again so that the flags can only come from the repeated call, which sets the
        // value already held.
        ClearWatchFlags(m_watcher);
        c.set(object);
        EXPECT_EQ(Flags(), 0);
    }
}

TEST_F(LiquiditaetTest, RateSeriesIsStoredAsItsOwnCopy)
{
    TLiquiditaet object(m_watcher, m_horizon);
    auto rates = Constant(2.5L);
    object.SetFestgeldzinsen(rates.get());
    EXPECT_NE(&object.GetFestgeldzinsen(), rates.get());
    // Destroys the caller's series; the rate read next can only come from the object's own copy.
    rates.reset();
    EXPECT_EQ(object.GetFestgeldzins(0), 2.5L / 100);

    // An equal series and no series change nothing.
    ClearWatchFlags(m_watcher);
    // A different object with equal content, so equality goes by value and not by address. The
    // temporary lives until the end of this statement.
    object.SetFestgeldzinsen(Constant(2.5L).get());
    object.SetFestgeldzinsen(nullptr);
    EXPECT_EQ(Flags(), 0);
    EXPECT_EQ(object.GetFestgeldzins(0), 2.5L / 100);
}
