// Subsidies: the record byte by byte (with and without the marker) and
// records that must not load, the receipt booked into the reports (a table
// of treatments, liquidity, dates and a percentage of a linked asset) with
// the balance sheet kept balanced, the balance at a month by release basis,
// release start and mode, the share kept on the linked asset, and what is
// handed to the dissolution.

#include "fmbetest.h"

#include "platform/errors.h"

using namespace finance;
using namespace fmbetest;
using testsupport::Bytes;

namespace {

class FoerderTest : public FMBEFixture {
protected:
    // A liquidity-effective subsidy in every variant.
    std::unique_ptr<TFoerder> NewSubsidy(Extended amount, int month)
    {
        auto item = std::make_unique<TFoerder>(m_context);
        item->SetName(QStringLiteral("Zuschuss"));
        item->SetVariants({true, true, true, true, true});
        item->SetAmount(amount);
        item->SetStartMonth(month);
        return item;
    }

    Extended At(TFoerder& item, int month, int mode)
    {
        int row = 0;
        return item.Calculate(month, row, nullptr, mode);
    }
};

// The rows the bookings rely on carry these captions.
TEST_F(FoerderTest, LayoutRowsAreTheOnesBookedInto)
{
    Book({});
    const struct {
        int report, row;
        const char* caption;
    } rows[] = {
        {3, 1, "AKTIVA"}, {3, 5, "B. Umlaufvermögen"}, {3, 9, "II.  Forderungen"},
        {3, 11, "IV.  Guthaben etc."}, {3, 12, "PASSIVA"}, {3, 13, "A. Eigenkapital"},
        {3, 15, "II.  Zweckgebundene Rücklage"}, {3, 20, "B. Ertragszuschüsse"},
        {3, 21, "I.   nicht aufgelöste Fördermittel"}, {3, 22, "II.  nicht aufgelöste Beiträge"},
        {4, 1, "GEWINN/VERLUST"}, {7, 1, "VERÄNDERUNG NETTOGELDVERMÖGEN"}, {7, 10, "AUSSENFINANZIERUNG"},
        {7, 14, "Zugang Zweckgeb. Rücklage/Ertragszuschüsse"}, {9, 4, "EINZAHLUNGEN"}, {9, 6, "Fördermittel"},
        {9, 7, "Beiträge"}, {9, 22, "SALDO"}, {10, 1, "GESAMT"}, {11, 1, "GESAMT"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.caption);
        ASSERT_NE(m_tables[r.report]->GetRowObject(r.row), nullptr);
        // Money rows carry the currency unit.
        const QString name = m_tables[r.report]->GetRowObject(r.row)->GetName();
        const QString caption = QString::fromUtf8(r.caption);
        EXPECT_TRUE(name == caption || name == model::AppendCurrencyUnit(caption, m_model.CurrencyUnit()))
            << name.toStdString();
    }
    EXPECT_EQ(m_tables[9]->GetRowCount(), 22);
}

// ------------------------------------------------------------ record

QByteArray SubsidyPart(bool marker, std::uint8_t treatment, std::uint8_t flags)
{
    using testsupport::Join;
    if (!marker)
        return Join({Bytes({1, 0}), kExt005, Bytes({flags})});
    return Join({Bytes({1, 0}), kExt005, kMarker, Bytes({treatment, flags})});
}

TEST_F(FoerderTest, RecordReadsAndWritesTheHandMadeBytes)
{
    const QByteArray record = BaseRecord() + SubsidyPart(true, 1, 0);
    ASSERT_EQ(record.size(), 170);
    ASSERT_EQ(record.mid(TFoerder::kMarkerOffset, 10), kMarker);
    auto item = TFoerder::CreateFromBlob(m_context, Blob(record));
    EXPECT_EQ(item->GetStartMonth(), kJul2002);
    EXPECT_EQ(item->GetAmount(), 1000);
    EXPECT_EQ(item->GetID(), 7);
    EXPECT_EQ(item->GetInvestment(), 4);
    EXPECT_EQ(item->GetName(), QStringLiteral("Zuschuss"));
    EXPECT_EQ(item->GetReleaseBasis(), TFoerder::kAtRate);
    EXPECT_EQ(item->GetReleaseRate(), 0.05L);
    EXPECT_EQ(item->GetStoredBalanceTreatment(), TFoerder::kGrantIncome);
    EXPECT_FALSE(item->IsLiquidityEffective());
    EXPECT_FALSE(item->IsOldFormat());
    EXPECT_EQ(testsupport::Hex(item->SaveToBlob()), testsupport::Hex(Blob(record)));

    // The older layout: the option flags at 158, no treatment; written anew
    // with the marker and treatment 2. Without the flag byte the default
    // (liquidity-effective) stays.
    const struct {
        const char* name;
        QByteArray record;
        std::uint8_t writtenFlags;
    } older[] = {
        {"with flags", BaseRecord() + SubsidyPart(false, 0, 0), 0},
        {"without flags", (BaseRecord() + SubsidyPart(false, 0, 0)).left(158), 1},
    };
    for (const auto& c : older) {
        SCOPED_TRACE(c.name);
        auto old = TFoerder::CreateFromBlob(m_context, Blob(c.record));
        EXPECT_TRUE(old->IsOldFormat());
        EXPECT_EQ(old->GetStoredBalanceTreatment(), TFoerder::kAsDefault);
        EXPECT_EQ(testsupport::Hex(old->SaveToBlob()),
                  testsupport::Hex(Blob(BaseRecord() + SubsidyPart(true, 2, c.writtenFlags))));
    }
}

TEST_F(FoerderTest, DamagedRecordsLoadNothing)
{
    const QByteArray good = BaseRecord() + SubsidyPart(true, 1, 1);
    auto at = [&](int offset, const QByteArray& bytes) {
        QByteArray record = good;
        record.replace(offset, bytes.size(), bytes);
        return Blob(record);
    };
    const struct {
        const char* name;
        QByteArray blob;
    } cases[] = {
        {"no size", Bytes({1, 2})},
        {"size beyond the bytes", testsupport::Le32(good.size() + 1) + good},
        {"negative size", testsupport::Le32(0xFFFFFFFF) + good},
        {"shorter than the rate", Blob(good.left(157))},
        {"treatment 3", at(168, Bytes({3}))},
        {"rate that is no number", at(148, kExtNaN)},
        {"amount that is no number", at(2, kExtNaN)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(TFoerder::CreateFromBlob(m_context, c.blob), platform::EInOutError);
    }
}

// A new subsidy and its setters: a treatment above 2 is ignored; the
// treatment 2 follows the defaults.
TEST_F(FoerderTest, NewSubsidySettersAndClone)
{
    TFoerder item(m_context);
    EXPECT_EQ(item.GetUnit(), TFoerder::kUnitCurrency);
    EXPECT_EQ(item.GetReleaseBasis(), TFoerder::kOverUsefulLife);
    EXPECT_EQ(item.GetReleaseRate(), 0.05L);
    EXPECT_TRUE(item.IsLiquidityEffective());
    EXPECT_EQ(item.GetStoredBalanceTreatment(), TFoerder::kAsDefault);
    EXPECT_EQ(item.GetRecordSize(), 170);

    item.SetBalanceTreatment(7);
    EXPECT_EQ(item.GetStoredBalanceTreatment(), TFoerder::kAsDefault);
    item.SetLiquidityEffective(false);
    EXPECT_FALSE(item.IsLiquidityEffective());

    m_properties->SetSubsidyBalanceOption(0);
    EXPECT_EQ(item.GetBalanceTreatment(), TFoerder::kReserve);
    m_properties->SetSubsidyBalanceOption(1);
    EXPECT_EQ(item.GetBalanceTreatment(), TFoerder::kGrantIncome);
    item.SetBalanceTreatment(TFoerder::kReserve);
    EXPECT_EQ(item.GetBalanceTreatment(), TFoerder::kReserve);

    item.SetReleaseBasis(TFoerder::kAtRate);
    auto copy = item.Clone();
    auto& clone = dynamic_cast<TFoerder&>(*copy);
    EXPECT_EQ(clone.GetReleaseBasis(), TFoerder::kAtRate);
    EXPECT_FALSE(clone.IsLiquidityEffective());
    EXPECT_EQ(clone.GetStoredBalanceTreatment(), TFoerder::kReserve);
}

// ------------------------------------------------------------ booking

// A subsidy of 12000 (or 20 % of an asset of 50000) received in a month:
// cash and its balance item land in the receipt's period, the subsidy
// report shows it, and the balance sheet stays balanced.
TEST_F(FoerderTest, ReceiptIsBookedBalanced)
{
    const std::int32_t asset = NewAsset(50000, 120);
    struct Case {
        const char* name;
        int month;
        std::uint8_t treatment;
        bool liquid;
        bool percent;
        V cash, reserve, grant, report;
    };
    const V none{0, 0, 0, 0, 0};
    const V year2{0, 12000, 0, 0, 0};
    const Case cases[] = {
        {"reserve", kJul2003, TFoerder::kReserve, true, false, year2, year2, none, year2},
        {"grant income", kJul2003, TFoerder::kGrantIncome, true, false, year2, none, year2, year2},
        // No cash, no balance item; the subsidy report still shows it.
        {"not liquidity-effective", kJul2003, TFoerder::kReserve, false, false, none, none, none, year2},
        // The opening balance carries it.
        {"before the horizon", kJan2001, TFoerder::kReserve, true, false, none, none, none, none},
        {"after the horizon", kJan2007, TFoerder::kReserve, true, false, none, none, none, none},
        {"20 % of the asset", kJul2002, TFoerder::kReserve, true, true, V{10000, 0, 0, 0, 0},
         V{10000, 0, 0, 0, 0}, none, V{10000, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = NewSubsidy(c.percent ? 20 : 12000, c.month);
        item->SetBalanceTreatment(c.treatment);
        item->SetLiquidityEffective(c.liquid);
        if (c.percent) {
            item->SetUnit(TFoerder::kUnitPercent);
            item->SetInvestment(asset);
        }
        Book({item.get()});
        EXPECT_EQ(m_row, 2);
        EXPECT_EQ(m_tables[11]->GetRowObject(2)->GetName(),
                  model::AppendCurrencyUnit(QStringLiteral("Zuschuss"), m_model.CurrencyUnit()));
        EXPECT_EQ(Row(3, 11), c.cash);
        EXPECT_EQ(Row(3, 15), c.reserve);
        EXPECT_EQ(Row(3, 21), c.grant);
        EXPECT_EQ(Row(11, 2), c.report);
        EXPECT_EQ(Row(11, 1), c.report);
        EXPECT_EQ(Row(9, 6), c.cash);
        EXPECT_EQ(Row(7, 14), c.cash);
        ExpectBalanced();
    }
}

// Items outside the variant keep their row, so the rows of the items after
// them stay where the first pass made them; a percentage without its asset
// is worth nothing.
TEST_F(FoerderTest, RowsAreCountedForEveryItem)
{
    auto outside = NewSubsidy(500, kJul2002);
    outside->SetVariants({});
    auto orphan = NewSubsidy(20, kJul2002);
    orphan->SetUnit(TFoerder::kUnitPercent);
    orphan->SetInvestment(4711);
    auto booked = NewSubsidy(800, kJul2002);
    Book({outside.get(), orphan.get(), booked.get()});
    EXPECT_EQ(m_row, 4);
    EXPECT_EQ(m_tables[11]->GetRowCount(), 4);
    EXPECT_EQ(Row(11, 2), (V{0, 0, 0, 0, 0}));
    EXPECT_EQ(Row(11, 3), (V{0, 0, 0, 0, 0}));
    EXPECT_EQ(Row(11, 4), (V{800, 0, 0, 0, 0}));
    EXPECT_EQ(Row(11, 1), (V{800, 0, 0, 0, 0}));
    EXPECT_EQ(orphan->GetValue(), 0);
    ExpectBalanced();
}

// ------------------------------------------------------------ balance

// 12000 received January 2002, released at 5 % a year: 50 a month.
TEST_F(FoerderTest, BalanceAtAMonth)
{
    const std::int32_t shortLived = NewAsset(1000, 24);
    struct Case {
        const char* name;
        Extended amount;
        std::uint8_t basis;
        int releaseStart;
        std::int32_t asset;
        int month;
        double balance;
    };
    const Case cases[] = {
        {"before the receipt", 12000, TFoerder::kAtRate, 0, -1, kJan2002 - 1, 0},
        {"the receipt month", 12000, TFoerder::kAtRate, 0, -1, kJan2002, 11950},
        {"end of year 1", 12000, TFoerder::kAtRate, 0, -1, kJan2003 - 1, 11400},
        {"half in the receipt period", 12000, TFoerder::kAtRate, 1, -1, kJan2003 - 1, 11400},
        {"next period: nothing in year 1", 12000, TFoerder::kAtRate, 2, -1, kJan2003 - 1, 12000},
        {"next period: first release", 12000, TFoerder::kAtRate, 2, -1, kJan2003, 11950},
        // 24 months of life: 0.5 a year, 1200 lose 50 a month.
        {"over the useful life", 1200, TFoerder::kOverUsefulLife, 0, shortLived, kJan2003 - 1, 600},
        {"life ends at 0", 1200, TFoerder::kOverUsefulLife, 0, shortLived, kJan2002 + 30, 0},
        {"no asset: the rate", 12000, TFoerder::kOverUsefulLife, 0, -1, kJan2003 - 1, 11400},
        {"negative towards 0", -1200, TFoerder::kOverUsefulLife, 0, shortLived, kJan2003 - 1, -600},
        {"negative stops at 0", -1200, TFoerder::kOverUsefulLife, 0, shortLived, kJan2002 + 24, 0},
        {"unknown basis: no release", 12000, 5, 0, -1, kJan2003 - 1, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_properties->SetReleaseStart(std::uint8_t(c.releaseStart));
        auto item = NewSubsidy(c.amount, kJan2002);
        item->SetReleaseBasis(c.basis);
        item->SetInvestment(c.asset);
        item->SetBalanceTreatment(TFoerder::kGrantIncome);
        EXPECT_EQ(Cents(At(*item, c.month, TFoerder::kModeBalance)), c.balance);
    }
}

// Mode 1 the reserve (never released), mode 2 the rest of grant income,
// -999 the value received before the horizon.
TEST_F(FoerderTest, ModesAndTheValueBeforeTheHorizon)
{
    auto item = NewSubsidy(12000, kJan2002);
    item->SetReleaseBasis(TFoerder::kAtRate);
    const int end = kJan2003 - 1;
    item->SetBalanceTreatment(TFoerder::kReserve);
    EXPECT_EQ(At(*item, end, TFoerder::kModeReserve), 12000);
    EXPECT_EQ(At(*item, end, TFoerder::kModeGrant), 0);
    EXPECT_EQ(Cents(At(*item, end, TFoerder::kModeBalance)), 11400);
    item->SetBalanceTreatment(TFoerder::kGrantIncome);
    EXPECT_EQ(At(*item, end, TFoerder::kModeReserve), 0);
    EXPECT_EQ(Cents(At(*item, end, TFoerder::kModeGrant)), 11400);

    EXPECT_EQ(At(*item, kVorgabenBeforeHorizon, 0), 0);
    item->SetStartMonth(kJan2001);
    EXPECT_EQ(At(*item, kVorgabenBeforeHorizon, 0), 12000);
    EXPECT_EQ(Cents(At(*item, kJan2002 - 1, TFoerder::kModeGrant)), 11400);
}

// ------------------------------------------------------------ links

// In percent the subsidy keeps amount / 100 in the share element of its
// asset; turned into an absolute amount it moves to the absolute element.
TEST_F(FoerderTest, AssetKeepsTheSubsidisedShare)
{
    const std::int32_t asset = NewAsset(50000, 120);
    auto share = [&](int i) { return m_abus.LoadItem(asset)->GetFoerderanteil(i); };
    TFoerder item(m_context);
    item.SetName(QStringLiteral("Zuschuss"));
    TFoerderValues v = item.Values();
    v.unit = TFoerder::kUnitPercent;
    v.amount = 20;
    v.investment = asset;
    EXPECT_TRUE(item.Apply(v).Ok());
    EXPECT_EQ(share(1), 0.2L);
    EXPECT_EQ(share(0), 0);

    v.unit = TFoerder::kUnitCurrency;
    EXPECT_TRUE(item.Apply(v).Ok());
    EXPECT_EQ(share(1), 0);
    EXPECT_EQ(share(0), 20);
    item.Detach();
    EXPECT_EQ(share(0), 0);
}

// The dissolution gets a percentage as a negative amount and learns whether
// the receipt's balance item was booked.
TEST_F(FoerderTest, RegistersForTheDissolution)
{
    Registry registry;
    auto percent = NewSubsidy(20, kJul2002);
    percent->SetUnit(TFoerder::kUnitPercent);
    percent->SetInvestment(NewAsset(50000, 120));
    percent->SetReleaseBasis(TFoerder::kAtRate);
    percent->SetBalanceTreatment(TFoerder::kReserve);
    percent->RegisterFor(registry);
    auto early = NewSubsidy(900, kJan2001);
    early->RegisterFor(registry);
    auto cashless = NewSubsidy(900, kJul2002);
    cashless->SetLiquidityEffective(false);
    cashless->RegisterFor(registry);
    ASSERT_EQ(registry.fm.size(), 3u);
    EXPECT_EQ(registry.fm[0].amount, -20);
    EXPECT_TRUE(registry.fm[0].percent);
    EXPECT_FALSE(registry.fm[0].overUsefulLife);
    EXPECT_EQ(registry.fm[0].treatment, TFoerder::kReserve);
    EXPECT_EQ(registry.fm[0].investment, percent->GetInvestment());
    EXPECT_TRUE(registry.fm[0].receiptBooked);
    EXPECT_EQ(registry.fm[1].amount, 900);
    EXPECT_TRUE(registry.fm[1].overUsefulLife);
    EXPECT_EQ(registry.fm[1].treatment, TFoerder::kGrantIncome);
    EXPECT_FALSE(registry.fm[1].receiptBooked);
    EXPECT_FALSE(registry.fm[2].receiptBooked);
    EXPECT_TRUE(registry.be.empty());
}

} // namespace
