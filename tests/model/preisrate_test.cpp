#include "model/horizon.h"
#include "model/preisrate.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <vector>

using namespace model;
using platform::Extended;
using testsupport::Bytes;
using testsupport::ClearWatchFlags;
using testsupport::Join;
using testsupport::Hex;

namespace {

// Worked out by hand. 6-byte reals: exponent byte (biased by 129), then the
// 39 fraction bits from the lowest byte up, the sign in the top bit of the
// last byte. 10-byte extended reals: the 64-bit mantissa with its leading 1,
// then the exponent biased by 16383.
const QByteArray kR0 = Bytes({0, 0, 0, 0, 0, 0});
const QByteArray kR1 = Bytes({0x81, 0, 0, 0, 0, 0});
const QByteArray kRMinus1 = Bytes({0x81, 0, 0, 0, 0, 0x80});
const QByteArray kR125 = Bytes({0x81, 0, 0, 0, 0, 0x20});   // 1.25 = 1.01b
const QByteArray kR025 = Bytes({0x7F, 0, 0, 0, 0, 0});      // 0.25 = 2^-2
const QByteArray kR1000 = Bytes({0x8A, 0, 0, 0, 0, 0x7A});  // 1.953125 * 2^9
const QByteArray kX1 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});
const QByteArray kX125 = Bytes({0, 0, 0, 0, 0, 0, 0, 0xA0, 0xFF, 0x3F});
const QByteArray kX15 = Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F});
const QByteArray kX175 = Bytes({0, 0, 0, 0, 0, 0, 0, 0xE0, 0xFF, 0x3F});
const QByteArray kX2 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40});

// A new index: constant (type 6), anchors (0, 1) and (1, 0), growth
// 1 / 1 * 0 - 1 = -1, cap 0..1000 off, start period 0, 5 values of 1.
QByteArray NewIndexFile()
{
    return Join({Bytes({0, 0, 0, 6, 0, 0, 1, 0}), kR1, kR0, kRMinus1, kR0, kR1000, Bytes({5, 0, 0, 0}), kX1,
                 kX1, kX1, kX1, kX1});
}

// A linear index through (0, 1) and (1, 1.25), growth 0.25, over 5 periods:
// 1, 1.25, 1.5, 1.75, 2.
QByteArray LinearIndexFile()
{
    return Join({Bytes({0, 0, 0, 0, 0, 0, 1, 0}), kR1, kR125, kR025, kR0, kR1000, Bytes({5, 0, 0, 0}), kX1, kX125,
                 kX15, kX175, kX2});
}

class PreisRateTest : public testing::Test {
protected:
    PreisRateTest()
    {
        ClearWatchFlags(m_watcher);
        rate.SetFolder(folder.Path());
    }
    std::uint8_t Flags() { return m_watcher.Flags(); }

    std::vector<Extended> Factors(int from, int to) const
    {
        std::vector<Extended> factors;
        for (int i = from; i <= to; ++i)
            factors.push_back(rate.GetFactor(i));
        return factors;
    }
    QString File() const { return folder.File(QStringLiteral("PRICE.NDX")); }
    void LoadLinear()
    {
        testsupport::WriteAll(File(), LinearIndexFile());
        rate.LoadFromFile();
    }

    platform::ScriptedUiGuard ui;
    testsupport::TempFolder folder;
    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher}; // 5 business years from 1/2002
    TPreisRate rate{m_watcher, m_time};
};

TEST_F(PreisRateTest, NewIndexIsOneEverywhere)
{
    EXPECT_EQ(Factors(-1, 6), std::vector<Extended>(8, 1));
    EXPECT_EQ(rate.GetFactor(1000), 1);
    EXPECT_EQ(rate.GetIndex().GetCurveType(), kZDConstant);
    EXPECT_EQ(rate.GetIndex().Count(), 5);
}

TEST_F(PreisRateTest, FileName)
{
    EXPECT_EQ(rate.GetFileName(), File());
    rate.SetFolder(QStringLiteral("/tmp/TVR0/"));
    EXPECT_EQ(rate.GetFileName(), QStringLiteral("/tmp/TVR0/PRICE.NDX"));
}

TEST_F(PreisRateTest, SavesTheNewIndex)
{
    rate.SaveToFile();
    EXPECT_EQ(Hex(testsupport::ReadAll(File())), Hex(NewIndexFile()));
}

TEST_F(PreisRateTest, LoadReadsTheIndexAndErasesTheFile)
{
    LoadLinear();
    EXPECT_FALSE(QFile::exists(File()));
    EXPECT_EQ(Factors(0, 4), (std::vector<Extended>{1, 1.25L, 1.5L, 1.75L, 2}));
    EXPECT_EQ(rate.GetFactor(5), 1);
    EXPECT_EQ(rate.GetFactor(-1), 1);
    EXPECT_EQ(rate.GetIndex().GetCurveType(), kZDLinear);

    // The next save writes it again, byte for byte.
    rate.SaveToFile();
    EXPECT_EQ(Hex(testsupport::ReadAll(File())), Hex(LinearIndexFile()));
    EXPECT_EQ(Flags(), 0);
}

TEST_F(PreisRateTest, DamagedFileKeepsThePreviousIndex)
{
    LoadLinear();
    const QByteArray good = LinearIndexFile();
    QByteArray huge = good.left(42) + kX1; // a value beyond any 6-byte real
    huge[42 + 9] = 0x7F;                   // exponent 0x7FFF: infinity
    huge[42 + 8] = static_cast<char>(0xFF);
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"header cut short", good.left(37)},
        {"count missing", good.left(40)},
        {"last value cut short", good.left(good.size() - 1)},
        {"count one beyond the values", good.left(38) + Bytes({6, 0, 0, 0}) + good.mid(42)},
        {"negative count", good.left(38) + Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + good.mid(42)},
        {"count beyond any series", good.left(38) + Bytes({0, 0, 0, 0x40}) + good.mid(42)},
        {"infinite value", good.left(38) + Bytes({1, 0, 0, 0}) + huge.mid(42)},
    };
    for (const auto& [name, bytes] : cases) {
        testsupport::WriteAll(File(), bytes);
        EXPECT_THROW(rate.LoadFromFile(), platform::EInOutError) << name;
        EXPECT_EQ(Factors(0, 5), (std::vector<Extended>{1, 1.25L, 1.5L, 1.75L, 2, 1})) << name;
        EXPECT_EQ(rate.GetIndex().GetCurveType(), kZDLinear) << name;
    }

    QFile::remove(File());
    EXPECT_THROW(rate.LoadFromFile(), platform::EInOutError); // missing
    EXPECT_EQ(rate.GetFactor(4), 2);
}

TEST_F(PreisRateTest, EditStoresOnlyAChangedResult)
{
    EXPECT_FALSE(rate.Edit()); // no dialog registered

    TPreisRateEditRequest seen;
    bool confirm = true;
    std::function<void(TZD&)> change = [](TZD&) {};
    platform::Ui().RegisterEditor(kPreisRateEditorKind, [&](TPreisRateEditRequest& request) {
        seen.caption = request.caption;
        seen.pageMask = request.pageMask;
        seen.zdMode = request.zdMode;
        seen.index = request.index;
        request.result = request.index->Clone();
        change(*request.result);
        return confirm;
    });

    // Confirmed without a change: nothing is reported.
    EXPECT_TRUE(rate.Edit());
    EXPECT_EQ(seen.caption, QStringLiteral("Preissteigerung"));
    EXPECT_EQ(seen.pageMask, 1);
    EXPECT_TRUE(seen.zdMode);
    EXPECT_EQ(seen.index, &rate.GetIndex());
    EXPECT_EQ(Flags(), 0);

    // Cancelled after a change: nothing is stored.
    change = [](TZD& zd) { zd.SetValue1(1.5L); };
    confirm = false;
    EXPECT_FALSE(rate.Edit());
    EXPECT_EQ(rate.GetFactor(0), 1);
    EXPECT_EQ(Flags(), 0);

    // A write-protected project keeps its index even when the dialog says OK.
    confirm = true;
    m_watcher.SetWriteAllowed(false);
    EXPECT_FALSE(rate.Edit());
    EXPECT_EQ(rate.GetFactor(0), 1);
    m_watcher.SetWriteAllowed(true);

    // Confirmed with a change: stored and reported with both flags.
    EXPECT_TRUE(rate.Edit());
    EXPECT_EQ(Factors(0, 4), std::vector<Extended>(5, 1.5L));
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
}

TEST_F(PreisRateTest, FollowsTheHorizon)
{
    // The linear index 1, 1.25, ..., 2; the horizon begins one year earlier
    // and gets 6 periods: the anchors move to periods 1 and 2, the curve is
    // recomputed over the new length: 0.75, 1, 1.25, 1.5, 1.75, 2.
    LoadLinear();
    rate.AdaptPeriods(1, 5, 6);
    EXPECT_EQ(Factors(0, 6), (std::vector<Extended>{0.75L, 1, 1.25L, 1.5L, 1.75L, 2, 1}));
    EXPECT_EQ(rate.GetIndex().GetPeriod1(), 1);

    // Two years later and 4 periods: anchors at -1 and 0, cut and recomputed:
    // 1.25, 1.5, 1.75, 2; period 4 is beyond the index.
    rate.AdaptPeriods(-2, 6, 4);
    EXPECT_EQ(Factors(0, 4), (std::vector<Extended>{1.25L, 1.5L, 1.75L, 2, 1}));

    // The new index stays 1 over a longer horizon.
    TPreisRate fresh(m_watcher, m_time);
    fresh.AdaptPeriods(0, 5, 7);
    EXPECT_EQ(fresh.GetIndex().Count(), 7);
    EXPECT_EQ(fresh.GetFactor(6), 1);
    EXPECT_EQ(Flags(), 0);
}

} // namespace
