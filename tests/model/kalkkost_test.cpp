#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/projectversion.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace model;
using platform::Extended;
using testsupport::Bytes;
using testsupport::ClearWatchFlags;
using testsupport::Join;
using testsupport::ShortStringBlock;
using testsupport::Hex;

namespace {

// 6-byte reals and 10-byte extended reals, worked out by hand:
//   0.03 = 1.92 * 2^-6: exponent 123, fraction 0.92 * 2^39 = 505775348776.96,
//        rounded 0x75C28F5C29
//   0.05 = 1.6 * 2^-5: exponent 124, fraction 0x4CCCCCCCCD
//   0.07 = 1.12 * 2^-4: exponent 125, fraction 0.12 * 2^39 = 65970697666.56,
//        rounded 0x0F5C28F5C3
//   5 = 1.25 * 2^2: exponent 131, fraction bit 1/4 (0x20 in the top byte)
//   -1: exponent 129, sign bit; 1000 = 1.953125 * 2^9: exponent 138, 0x7A
const std::initializer_list<int> kR003 = {0x7B, 0x29, 0x5C, 0x8F, 0xC2, 0x75};
const std::initializer_list<int> kR005 = {0x7C, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C};
const std::initializer_list<int> kR007 = {0x7D, 0xC3, 0xF5, 0x28, 0x5C, 0x0F};
const std::initializer_list<int> kR5 = {0x83, 0, 0, 0, 0, 0x20};
const std::initializer_list<int> kR0 = {0, 0, 0, 0, 0, 0};
const std::initializer_list<int> kRMinus1 = {0x81, 0, 0, 0, 0, 0x80};
const std::initializer_list<int> kR1000 = {0x8A, 0, 0, 0, 0, 0x7A};

QByteArray TagBlock()
{
    return ShortStringBlock("TKalkKost");
}

QByteArray B(std::initializer_list<int> values)
{
    return Bytes(values);
}

// The 10-byte extended real of a positive whole number v < 2^15: the 64-bit
// mantissa is v shifted up until its top bit is set, the exponent 16383 plus
// the position of v's top bit.
QByteArray ExtendedOfInt(int v)
{
    int top = 0;
    while ((v >> (top + 1)) != 0)
        ++top;
    const std::uint64_t mantissa = static_cast<std::uint64_t>(v) << (63 - top);
    QByteArray bytes;
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>((mantissa >> (8 * i)) & 0xFF);
    const int exponent = 16383 + top;
    bytes += static_cast<char>(exponent & 0xFF);
    bytes += static_cast<char>(exponent >> 8);
    return bytes;
}

// The file form of the default rates: constant (type 6), y1 5, y2 0, growth
// -1 (1 / 5 * 0 - 1), cap 0..1000, n periods of 5.
QByteArray DefaultRates(int n)
{
    QByteArray rates = Join({B({0, 0, 0, 6, 0, 0, 1, 0}), B(kR5), B(kR0), B(kRMinus1), B(kR0), B(kR1000),
                             B({n, 0, 0, 0})});
    for (int i = 0; i < n; ++i)
        rates += ExtendedOfInt(5);
    return rates;
}

// A user-defined series as its file form: cap 0..1000, anchors (0, 0), (1, 0).
QByteArray UserRates(std::initializer_list<int> extendedValues)
{
    QByteArray rates = Join({B({0, 0, 0, 4, 0, 0, 1, 0}), B(kR0), B(kR0), B(kR0), B(kR0), B(kR1000),
                             B({static_cast<int>(extendedValues.size()), 0, 0, 0})});
    for (int v : extendedValues)
        rates += ExtendedOfInt(v);
    return rates;
}

class KalkKostTest : public testing::Test {
protected:
    KalkKostTest()
    {
        ClearWatchFlags(m_watcher);
    }
    std::uint8_t Flags() { return m_watcher.Flags(); }

    static QByteArray Section(const TKalkKost& kk)
    {
        QByteArray bytes;
        platform::BinaryWriter writer(bytes);
        kk.SaveToFile(writer);
        return bytes;
    }
    // Loads the way the option list does: a failed section gives the defaults.
    static void LoadSection(TKalkKost& kk, const QByteArray& bytes, std::uint8_t version = kCurrentFormatVersion)
    {
        ReadOptionSections(bytes, {&kk}, version);
    }

    static std::vector<Extended> Rates(const TKalkKost& kk)
    {
        std::vector<Extended> values;
        for (int i = 0; i < kk.GetInterestRates().Count(); ++i)
            values.push_back(kk.GetInterestRates().GetItem(i));
        return values;
    }

    platform::ScriptedUiGuard ui;
    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher}; // 5 business years from 1/2002
};

TEST_F(KalkKostTest, DefaultsGiveFivePercentInEveryPeriod)
{
    TKalkKost kk(m_watcher, m_time);
    EXPECT_EQ(kk.GetBasis(), 0);
    EXPECT_EQ(kk.GetPriceIncrease(), platform::RoundToReal48(0.03L));
    EXPECT_EQ(kk.GetLegacyInterestRate(), platform::RoundToReal48(0.05L));
    EXPECT_EQ(kk.GetInterestMethod(), 1);
    EXPECT_EQ(kk.GetInterestDate(), 1);
    EXPECT_EQ(kk.GetInterestRates().GetCurveType(), kZDConstant);
    EXPECT_EQ(Rates(kk), std::vector<Extended>(5, 5));
    for (int period : {0, 4, 5, 99})
        EXPECT_EQ(kk.GetInterestRate(period), 5 / Extended(100)) << period;
    EXPECT_EQ(kk.GetInterestRate(-1), 0);
    EXPECT_EQ(Flags(), 0); // making the defaults is no edit
}

TEST_F(KalkKostTest, InterestRateBeyondTheHorizonTakesTheLastPeriod)
{
    TKalkKost kk(m_watcher, m_time);
    LoadSection(kk, Join({TagBlock(), B({0}), B(kR003), B(kR005), B({1, 1}), UserRates({4, 5, 6})}));
    ASSERT_EQ(Rates(kk), (std::vector<Extended>{4, 5, 6}));
    EXPECT_EQ(kk.GetInterestRate(0), 4 / Extended(100));
    EXPECT_EQ(kk.GetInterestRate(2), 6 / Extended(100));
    EXPECT_EQ(kk.GetInterestRate(3), 6 / Extended(100));
    EXPECT_EQ(kk.GetInterestRate(1000), 6 / Extended(100));
    EXPECT_EQ(kk.GetInterestRate(-1), 0);
    EXPECT_EQ(kk.GetInterestRate(-1000), 0);
}

TEST_F(KalkKostTest, SectionOfTheDefaults)
{
    TKalkKost kk(m_watcher, m_time);
    const QByteArray expected = Join({TagBlock(), B({0}), B(kR003), B(kR005), B({1, 1}), DefaultRates(5)});
    EXPECT_EQ(Hex(Section(kk)), Hex(expected));
}

TEST_F(KalkKostTest, LoadsEveryFieldAndWritesTheSameBytesBack)
{
    // Replacement values at 7 % (legacy field), mean-value interest at the
    // start of the period, rates 4, 5, 6.
    const QByteArray file = Join({TagBlock(), B({1}), B(kR007), B(kR003), B({0, 0}), UserRates({4, 5, 6})});
    TKalkKost kk(m_watcher, m_time);
    LoadSection(kk, file);
    EXPECT_EQ(kk.GetBasis(), 1);
    EXPECT_EQ(kk.GetPriceIncrease(), platform::RoundToReal48(0.07L));
    EXPECT_EQ(kk.GetLegacyInterestRate(), platform::RoundToReal48(0.03L));
    EXPECT_EQ(kk.GetInterestMethod(), 0);
    EXPECT_EQ(kk.GetInterestDate(), 0);
    EXPECT_EQ(kk.GetInterestRates().GetCurveType(), kZDUserDefined);
    EXPECT_EQ(Hex(Section(kk)), Hex(file));
    EXPECT_EQ(Flags(), 0); // loading is no edit
}

TEST_F(KalkKostTest, OldProjectTurnsItsOneRateIntoConstantRates)
{
    // Format version 2: the payload ends after the interest date.
    TKalkKost kk(m_watcher, m_time);
    LoadSection(kk, Join({TagBlock(), B({1}), B(kR003), B(kR007), B({0, 1})}), 2);
    EXPECT_EQ(kk.GetBasis(), 1);
    EXPECT_EQ(kk.GetInterestMethod(), 0);
    EXPECT_EQ(kk.GetLegacyInterestRate(), platform::RoundToReal48(0.07L));
    EXPECT_EQ(kk.GetInterestRates().GetCurveType(), kZDConstant);
    ASSERT_EQ(kk.GetInterestRates().Count(), 5);
    // 0.07 as a 6-byte real times 100, rounded again: 7 within one unit of the
    // last place.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(static_cast<double>(kk.GetInterestRates().GetItem(i)), 7.0, 1e-10) << i;
    EXPECT_NEAR(static_cast<double>(kk.GetInterestRate(4)), 0.07, 1e-12);

    // Saved again, it has the current layout with the rates and the legacy
    // rate as it was read.
    const QByteArray saved = Section(kk);
    EXPECT_EQ(Hex(saved.mid(256, 15)), Hex(Join({B({1}), B(kR003), B(kR007), B({0, 1})})));
    TKalkKost again(m_watcher, m_time);
    LoadSection(again, saved);
    EXPECT_TRUE(again.GetInterestRates().Equals(&kk.GetInterestRates()));
}

TEST_F(KalkKostTest, UnusableSectionGivesTheDefaults)
{
    const QByteArray fields = Join({TagBlock(), B({1}), B(kR007), B(kR003), B({0, 0})});
    QByteArray rates = UserRates({4, 5, 6});
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"rates missing", fields},
        {"values cut short", fields + rates.left(rates.size() - 1)},
        {"count one beyond the values", fields + rates.left(38) + B({4, 0, 0, 0}) + rates.mid(42)},
        {"count beyond any series", fields + rates.left(38) + B({0xFF, 0xFF, 0, 0}) + rates.mid(42)},
        {"negative count", fields + rates.left(38) + B({0xFF, 0xFF, 0xFF, 0xFF}) + rates.mid(42)},
        {"fields cut short", fields.left(256 + 10)},
    };
    for (const auto& [name, bytes] : cases) {
        TKalkKost kk(m_watcher, m_time);
        kk.SetBasis(1);
        auto rates = kk.GetInterestRates().Clone();
        rates->Values().SetItem(0, 9);
        rates->SetCurveType(kZDUserDefined);
        kk.SetInterestRates(rates.get());
        LoadSection(kk, bytes);
        EXPECT_EQ(Hex(Section(kk)), Hex(Section(TKalkKost(m_watcher, m_time)))) << name;
    }
}

TEST_F(KalkKostTest, SettersReportOnlyRealChanges)
{
    struct Case {
        const char* name;
        std::function<void(TKalkKost&)> same;
        std::function<void(TKalkKost&)> other;
    };
    const std::vector<Case> cases = {
        {"basis", [](TKalkKost& k) { k.SetBasis(0); }, [](TKalkKost& k) { k.SetBasis(1); }},
        // 0.03 rounds to the stored 6-byte value, so it is no change.
        {"price", [](TKalkKost& k) { k.SetPriceIncrease(0.03L); },
         [](TKalkKost& k) { k.SetPriceIncrease(0.025L); }},
        {"method", [](TKalkKost& k) { k.SetInterestMethod(1); }, [](TKalkKost& k) { k.SetInterestMethod(0); }},
        {"date", [](TKalkKost& k) { k.SetInterestDate(1); }, [](TKalkKost& k) { k.SetInterestDate(0); }},
        {"rates",
         [](TKalkKost& k) {
             const auto copy = k.GetInterestRates().Clone();
             k.SetInterestRates(copy.get());
             k.SetInterestRates(nullptr);
         },
         [](TKalkKost& k) {
             auto copy = k.GetInterestRates().Clone();
             copy->SetValue1(6);
             k.SetInterestRates(copy.get());
         }},
    };
    for (const Case& c : cases) {
        TKalkKost kk(m_watcher, m_time);
        const QByteArray before = Section(kk);
        ClearWatchFlags(m_watcher);
        c.same(kk);
        EXPECT_EQ(Flags(), 0) << c.name;
        EXPECT_EQ(Hex(Section(kk)), Hex(before)) << c.name;
        m_watcher.SetWriteAllowed(false);
        c.other(kk);
        m_watcher.SetWriteAllowed(true);
        EXPECT_EQ(Flags(), 0) << c.name << ", protected";
        EXPECT_EQ(Hex(Section(kk)), Hex(before)) << c.name << ", protected";
        c.other(kk);
        EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged) << c.name;
        EXPECT_NE(Hex(Section(kk)), Hex(before)) << c.name;
    }

    TKalkKost kk(m_watcher, m_time);
    kk.SetPriceIncrease(0.025L);
    EXPECT_EQ(kk.GetPriceIncrease(), platform::RoundToReal48(0.025L));
    EXPECT_THROW(kk.SetInterestDate(-1), platform::EConvertError);
    EXPECT_THROW(kk.SetPriceIncrease(1e39L), platform::EOverflow);
    EXPECT_EQ(kk.GetInterestDate(), 1);
    EXPECT_EQ(kk.GetPriceIncrease(), platform::RoundToReal48(0.025L));
}

TEST_F(KalkKostTest, RatesAreACopy)
{
    TKalkKost kk(m_watcher, m_time);
    auto rates = kk.GetInterestRates().Clone();
    rates->SetValue1(8);
    kk.SetInterestRates(rates.get());
    rates->SetValue1(9);
    EXPECT_EQ(kk.GetInterestRate(0), 8 / Extended(100));
}

TEST_F(KalkKostTest, FollowsTheHorizon)
{
    // User-defined rates 4..8 over 5 business years; the horizon begins one
    // year later and gets 6 periods: shift -1, the vacated last period keeps
    // 8, the new sixth one gets 8 as well.
    TKalkKost kk(m_watcher, m_time);
    LoadSection(kk, Join({TagBlock(), B({0}), B(kR003), B(kR005), B({1, 1}), UserRates({4, 5, 6, 7, 8})}));
    ClearWatchFlags(m_watcher);
    kk.AdaptPeriods(-1, 5, 6);
    EXPECT_EQ(Rates(kk), (std::vector<Extended>{5, 6, 7, 8, 8, 8}));
    EXPECT_EQ(kk.GetInterestRate(0), 5 / Extended(100));
    EXPECT_EQ(kk.GetInterestRate(9), 8 / Extended(100));
    EXPECT_EQ(Flags(), 0); // the horizon's own edit reports the change

    // The constant defaults stay constant over a longer, earlier horizon.
    TKalkKost defaults(m_watcher, m_time);
    defaults.AdaptPeriods(2, 5, 8);
    EXPECT_EQ(Rates(defaults), std::vector<Extended>(8, 5));
}

TEST_F(KalkKostTest, KeptPerVariant)
{
    TKalkKost kk(m_watcher, m_time);
    kk.SetBasis(1);
    kk.SetInterestDate(0);
    testsupport::TempFolder folder;
    SaveVariantOptions(folder.Path(), {&kk});
    EXPECT_EQ(Hex(testsupport::ReadAll(VariantOptionsFileName(folder.Path()))), Hex(Section(kk)));
    TKalkKost other(m_watcher, m_time);
    ASSERT_TRUE(LoadVariantOptions(folder.Path(), {&other}, kCurrentFormatVersion));
    EXPECT_EQ(Hex(Section(other)), Hex(Section(kk)));
}

TEST_F(KalkKostTest, EditOpensTheRegisteredDialog)
{
    TKalkKost kk(m_watcher, m_time);
    EXPECT_FALSE(kk.Edit()); // no dialog registered
    TOptionObject* received = nullptr;
    platform::Ui().RegisterEditor(QStringLiteral("TKalkKost"), [&](TOptionObject& object) {
        received = &object;
        return true;
    });
    EXPECT_TRUE(kk.Edit());
    EXPECT_EQ(received, &kk);
}

} // namespace
