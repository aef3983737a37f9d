// The per-variant option sections of the liquidity options and the subsidy and
// contribution defaults, together in one "OPTIONS.VAR".

#include "balance/liquiditaet.h"
#include "finance/fmbeproperties.h"
#include "model/horizon.h"
#include "model/projectversion.h"
#include "model/options.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using testsupport::Bytes;
using testsupport::ShortStringBlock;

namespace {

// Readable bytes in failure messages.
std::string Hex(const QByteArray& bytes)
{
    return testsupport::Hex(bytes).toStdString();
}

// Subsidy and contribution defaults: depreciation 1, release start 2, group
// share 0.5, balance rate 0.1, balance option 0, release mode 0, limit month
// 24030, limited, both contribution options 1.
const QByteArray kFmbePayload = Bytes({
    0x01, 0x02,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFE, 0x3F,
    0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F,
    0x00, 0x00, 0xDE, 0x5D, 0x01, 0x01, 0x01,
});

// Liquidity options: mode 2, take-over of 40 %, a constant rate series of 0 %
// over two periods.
const QByteArray kLiquiPayload = Bytes({
    0x02, 0x00, 0x01,
    0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFD, 0x3F, // 0.4
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A,
    0x02, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
});

// A two-period horizon, so that series made after it get two periods.
struct ShortSeries {
    explicit ShortSeries(shell::TWatchIt& watcher) : horizon(watcher) { horizon.SetPeriodCount(2); }
    model::TTime horizon;
};

class VariantOptionsTest : public ::testing::Test {
protected:
    std::vector<model::TOptionObject*> Objects() { return {&fmbe, &liqui}; }

    // Puts both objects at the values of the payloads above.
    void SetOtherValues()
    {
        platform::BinaryReader fr(ShortStringBlock("TFMBEProperties") + kFmbePayload);
        fr.SetVersion(model::kCurrentFormatVersion);
        ASSERT_TRUE(fmbe.LoadFromFile(fr));
        liqui.SetAusgleich(balance::TLiquiditaet::kAusgleichCredit);
        liqui.SetUebernahme(1);
        liqui.SetUebernahmeAnteil(0.4L);
    }

    QByteArray Payload(model::TOptionObject& object) { return model::WriteOptionSections({&object}).mid(256); }

    shell::TWatchIt m_watcher;
    ShortSeries shortSeries{m_watcher};
    testsupport::TempFolder folder;
    finance::TFMBEProperties fmbe{m_watcher, shortSeries.horizon};
    balance::TLiquiditaet liqui{m_watcher, shortSeries.horizon};
};

} // namespace

TEST_F(VariantOptionsTest, BothSectionsRoundTripThroughTheFile)
{
    SetOtherValues();
    model::SaveVariantOptions(folder.Path(), Objects());
    const QByteArray expected =
        ShortStringBlock("TFMBEProperties") + kFmbePayload + ShortStringBlock("TLiquiditaet") + kLiquiPayload;
    EXPECT_EQ(Hex(testsupport::ReadAll(folder.File("OPTIONS.VAR"))), Hex(expected));

    finance::TFMBEProperties fmbe2(m_watcher, shortSeries.horizon);
    balance::TLiquiditaet liqui2(m_watcher, shortSeries.horizon);
    ASSERT_TRUE(model::LoadVariantOptions(folder.Path(), {&fmbe2, &liqui2}, model::kCurrentFormatVersion));
    EXPECT_EQ(Hex(Payload(fmbe2)), Hex(kFmbePayload));
    EXPECT_EQ(Hex(Payload(liqui2)), Hex(kLiquiPayload));
}

TEST_F(VariantOptionsTest, MissingFileLeavesBothObjects)
{
    SetOtherValues();
    EXPECT_FALSE(model::LoadVariantOptions(folder.Path(), Objects(), model::kCurrentFormatVersion));
    EXPECT_EQ(Hex(Payload(fmbe)), Hex(kFmbePayload));
    EXPECT_EQ(Hex(Payload(liqui)), Hex(kLiquiPayload));
}

TEST_F(VariantOptionsTest, DamagedSectionFallsBackToDefaultsAndSparesTheOther)
{
    balance::TLiquiditaet defaultLiqui(m_watcher, shortSeries.horizon);
    const QByteArray liquiDefaults = Payload(defaultLiqui);

    // The subsidy section cut in its rate: its object takes the defaults (the
    // contribution options keep what they were), the liquidity section loads.
    SetOtherValues();
    testsupport::WriteAll(folder.File("OPTIONS.VAR"),
                          ShortStringBlock("TFMBEProperties") + kFmbePayload.left(15) + ShortStringBlock("TLiquiditaet")
                              + kLiquiPayload);
    fmbe.SetContributionCostOption(0);
    ASSERT_TRUE(model::LoadVariantOptions(folder.Path(), Objects(), model::kCurrentFormatVersion));
    EXPECT_EQ(fmbe.GetSubsidyDepreciation(), 0);
    EXPECT_EQ(fmbe.GetContributionBalanceRate(), 0.05L);
    EXPECT_EQ(fmbe.GetReleaseLimitMonth(), shortSeries.horizon.GetBeginMonth());
    EXPECT_EQ(fmbe.GetContributionBalanceOption(), 1);
    EXPECT_EQ(fmbe.GetContributionCostOption(), 0);
    EXPECT_EQ(Hex(Payload(liqui)), Hex(kLiquiPayload));

    // The liquidity section with a value count beyond the file: its object takes
    // the defaults, the subsidy section before it loads.
    QByteArray badLiqui = kLiquiPayload;
    badLiqui[23 + 38] = 0x40;
    testsupport::WriteAll(folder.File("OPTIONS.VAR"),
                          ShortStringBlock("TFMBEProperties") + kFmbePayload + ShortStringBlock("TLiquiditaet") + badLiqui);
    ASSERT_TRUE(model::LoadVariantOptions(folder.Path(), Objects(), model::kCurrentFormatVersion));
    EXPECT_EQ(Hex(Payload(fmbe)), Hex(kFmbePayload));
    EXPECT_EQ(Hex(Payload(liqui)), Hex(liquiDefaults));
}
