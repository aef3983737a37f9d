/*
 * Checks the stored form and the change reporting of TFMBEProperties. Two hand-written 29-byte
 * payloads, one with the defaults and one with other values, serve as input and as expected
 * output: an object is loaded from bytes, read through its getters and written back for comparison
 * in hex. The later tests call SetDefaults and the setters, comparing the payload before and after
 * and watching the flags of the shared TWatchIt and a counter behind the balance callback. The
 * horizon supplies the default limit month, so it has to be set before SetDefaults is called.
 */
#include "finance/fmbeproperties.h"
#include "model/horizon.h"
#include "model/projectversion.h"
#include "model/options.h"
#include "platform/errors.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <functional>

using namespace finance;
using testsupport::Bytes;
using testsupport::ClearWatchFlags;
using testsupport::ShortStringBlock;

namespace {

// Readable bytes in failure messages.
std::string Hex(const QByteArray& bytes)
{
    return testsupport::Hex(bytes).toStdString();
}

// The defaults with the horizon beginning in January 2002 (month 24024).
const QByteArray kDefaultPayload = Bytes({
    0x00, 0x00,                                                 // depreciation, release start
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // group share 0
    0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFA, 0x3F, // balance rate 0.05
    0x01, 0x01,                                                 // balance option, release mode
    0xD8, 0x5D,                                                 // limit month 24024
    0x00,                                                       // release limited
    0x00, 0x00,                                                 // contribution options
});

// Every field away from its default: depreciation 1, release start 2, group
// share 0.5, balance rate 0.1, balance option 0, release mode 0, limit month
// 7/2002 (24030), limited, contribution balance option 1, cost option 1.
const QByteArray kOtherPayload = Bytes({
    0x01, 0x02,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFE, 0x3F, // 0.5
    0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F, // 0.1
    0x00, 0x00,
    0xDE, 0x5D,
    0x01,
    0x01, 0x01,
});

// The horizon is constructed from the watcher, so the watcher must stay declared before it. gtest
// builds a new fixture for each test, so flags and a moved horizon do not carry over to the next
// one.
class FMBEPropertiesTest : public ::testing::Test {
protected:
    std::uint8_t Flags() { return m_watcher.Flags(); }

    shell::TWatchIt m_watcher;
    model::TTime m_horizon{m_watcher};

    // Puts the 256-byte name block in front of the payload and sets the version before loading,
    // because the version decides whether the two contribution options are expected. A foreign
    // name gives false, a payload too short for its version throws.
    static bool Load(TFMBEProperties& object, const QByteArray& payload,
                     std::uint8_t version = model::kCurrentFormatVersion)
    {
        platform::BinaryReader reader(ShortStringBlock("TFMBEProperties") + payload);
        reader.SetVersion(version);
        return object.LoadFromFile(reader);
    }
    // Cuts off the name block, so index n of the result is payload byte n. The writer takes
    // non-const pointers, hence the cast.
    static QByteArray Payload(const TFMBEProperties& object)
    {
        return model::WriteOptionSections({const_cast<TFMBEProperties*>(&object)}).mid(256);
    }
};

} // namespace

TEST_F(FMBEPropertiesTest, NewObjectWritesTheDefaultSection)
{
    TFMBEProperties object(m_watcher, m_horizon);
    const QByteArray section = model::WriteOptionSections({&object});
    EXPECT_EQ(Hex(section.left(256)), Hex(ShortStringBlock("TFMBEProperties")));
    EXPECT_EQ(Hex(section.mid(256)), Hex(kDefaultPayload));
    // The comparisons above pin the bytes themselves; this one ties the class's size constant to
    // the 29 bytes written.
    EXPECT_EQ(section.size(), 256 + TFMBEProperties::kPayloadSize);
}

// A new object holds the defaults, so a field that loading skipped would show a value other than
// the one expected here.
TEST_F(FMBEPropertiesTest, ReadsAndWritesEveryFieldAtItsPlace)
{
    TFMBEProperties object(m_watcher, m_horizon);
    ASSERT_TRUE(Load(object, kOtherPayload));
    EXPECT_EQ(object.GetSubsidyDepreciation(), 1);
    EXPECT_EQ(object.GetReleaseStart(), 2);
    EXPECT_EQ(object.GetGroupContributionShare(), 0.5L);
    // Compared exactly: the payload holds 0.1 with the full 64-bit mantissa, which a plain double
    // literal would not match.
    EXPECT_EQ(object.GetContributionBalanceRate(), 0.1L);
    EXPECT_EQ(object.GetSubsidyBalanceOption(), 0);
    EXPECT_EQ(object.GetSubsidyReleaseMode(), 0);
    EXPECT_EQ(object.GetReleaseLimitMonth(), 24030);
    EXPECT_TRUE(object.GetReleaseLimited());
    EXPECT_EQ(object.GetContributionBalanceOption(), 1);
    EXPECT_EQ(object.GetContributionCostOption(), 1);
    EXPECT_EQ(Hex(Payload(object)), Hex(kOtherPayload));
    EXPECT_EQ(Flags(), 0) << "loading is no change";
}

TEST_F(FMBEPropertiesTest, DataBeforeVersion4HasNoContributionOptions)
{
    TFMBEProperties object(m_watcher, m_horizon);
    // Set to 1 first, so that the zeros below prove the load resets both options instead of
    // leaving them untouched.
    object.SetContributionBalanceOption(1);
    object.SetContributionCostOption(1);
    // 27 bytes end with the limited flag at offset 26; the option bytes at 27 and 28 are cut off.
    ASSERT_TRUE(Load(object, kOtherPayload.left(27), 3));
    EXPECT_EQ(object.GetContributionBalanceOption(), 0);
    EXPECT_EQ(object.GetContributionCostOption(), 0);
    EXPECT_EQ(object.GetReleaseLimitMonth(), 24030);
    // Written in full on the next save.
    QByteArray expected = kOtherPayload;
    expected[27] = 0;
    expected[28] = 0;
    EXPECT_EQ(Hex(Payload(object)), Hex(expected));
}

TEST_F(FMBEPropertiesTest, ForeignTagOrShortPayloadLeavesTheObject)
{
    TFMBEProperties object(m_watcher, m_horizon);
    // Starting away from the defaults makes a partial read of the default payload visible in the
    // comparisons below.
    ASSERT_TRUE(Load(object, kOtherPayload));

    platform::BinaryReader foreign(ShortStringBlock("TLiquiditaet") + kDefaultPayload);
    EXPECT_FALSE(object.LoadFromFile(foreign));
    EXPECT_EQ(Hex(Payload(object)), Hex(kOtherPayload));

    // The version-4 layout cut one byte short: nothing is taken over.
    EXPECT_THROW(Load(object, kDefaultPayload.left(28)), platform::EInOutError);
    EXPECT_EQ(Hex(Payload(object)), Hex(kOtherPayload));
}

TEST_F(FMBEPropertiesTest, DefaultsFollowTheHorizonAndKeepTheContributionOptions)
{
    TFMBEProperties object(m_watcher, m_horizon);
    ASSERT_TRUE(Load(object, kOtherPayload));
    // Moved after the object was built: SetDefaults takes the month the horizon has at the time of
    // the call.
    m_horizon.SetBeginMonth(24036); // 1/2003
    object.SetDefaults();
    EXPECT_EQ(object.GetReleaseLimitMonth(), 24036);
    QByteArray expected = kDefaultPayload;
    // 24036 is 0x5DE4, stored low byte first: byte 24 goes from D8 to E4 and byte 25 stays 5D.
    expected[24] = static_cast<char>(0xE4);
    // The default payload has 0 in both option bytes, but SetDefaults leaves the loaded 1s
    // standing.
    expected[27] = 1;
    expected[28] = 1;
    EXPECT_EQ(Hex(Payload(object)), Hex(expected));
}

// Runs each setter three times with one value: while writing is forbidden, when it is allowed, and
// once more as a repeat.
TEST_F(FMBEPropertiesTest, SettersReportOnlyRealChanges)
{
    struct Case {
        const char* name;
        std::function<void(TFMBEProperties&)> set;
        bool updatesBalance;
    };
    // Each value must differ from the new object's default, or the permitted call would change
    // nothing. SubsidyBalanceOption therefore gets 0, since it starts at 1.
    const Case cases[] = {
        {"SubsidyDepreciation", [](TFMBEProperties& o) { o.SetSubsidyDepreciation(1); }, false},
        {"ReleaseStart", [](TFMBEProperties& o) { o.SetReleaseStart(2); }, false},
        {"ContributionBalanceOption", [](TFMBEProperties& o) { o.SetContributionBalanceOption(1); }, true},
        {"ContributionCostOption", [](TFMBEProperties& o) { o.SetContributionCostOption(1); }, false},
        {"ContributionBalanceRate", [](TFMBEProperties& o) { o.SetContributionBalanceRate(0.1L); }, false},
        {"SubsidyBalanceOption", [](TFMBEProperties& o) { o.SetSubsidyBalanceOption(0); }, true},
        {"SubsidyReleaseMode", [](TFMBEProperties& o) { o.SetSubsidyReleaseMode(0); }, false},
        {"ReleaseLimitMonth", [](TFMBEProperties& o) { o.SetReleaseLimitMonth(24030); }, false},
        {"ReleaseLimited", [](TFMBEProperties& o) { o.SetReleaseLimited(1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per case brings back the defaults; the watcher is shared by the cases, so
        // its flags are cleared separately.
        TFMBEProperties object(m_watcher, m_horizon);
        int updates = 0;
        object.SetBalanceUpdate([&] { ++updates; });
        const QByteArray before = Payload(object);
        ClearWatchFlags(m_watcher);
        m_watcher.SetWriteAllowed(false);
        c.set(object);
        m_watcher.SetWriteAllowed(true);
        EXPECT_EQ(Payload(object), before) << "a protected project keeps its value";
        EXPECT_EQ(Flags(), 0);
        EXPECT_EQ(updates, 0);

        c.set(object);
        // Compared for equality, so a setter that raised a further flag would fail as well.
        EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
        EXPECT_NE(Payload(object), before);
        // Just the two balance options call back; a new contribution balance rate marks the data
        // but leaves the count at 0.
        EXPECT_EQ(updates, c.updatesBalance ? 1 : 0);

        // The same value again marks nothing and recomputes nothing.
        ClearWatchFlags(m_watcher);
        c.set(object);
        EXPECT_EQ(Flags(), 0);
        EXPECT_EQ(updates, c.updatesBalance ? 1 : 0);
    }
}

// Writing stays allowed here, so it is the comparison with the current value that keeps the flags
// at 0.
TEST_F(FMBEPropertiesTest, TheSettersOfTheDefaultsMarkNothing)
{
    // What a dialog confirmed without changes writes back.
    TFMBEProperties object(m_watcher, m_horizon);
    int updates = 0;
    object.SetBalanceUpdate([&] { ++updates; });
    object.SetSubsidyDepreciation(0);
    object.SetReleaseStart(0);
    object.SetContributionBalanceOption(0);
    object.SetContributionCostOption(0);
    // The L suffix gives the same extended value as the stored default; a double 0.05 is a
    // slightly different number.
    object.SetContributionBalanceRate(0.05L);
    object.SetSubsidyBalanceOption(1);
    object.SetSubsidyReleaseMode(1);
    object.SetReleaseLimitMonth(24024);
    object.SetReleaseLimited(0);
    EXPECT_EQ(Flags(), 0);
    EXPECT_EQ(updates, 0);
}
