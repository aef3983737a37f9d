// Contributions: the record byte by byte (current and older layout, with
// and without the balance rate) and records that must not load, the
// payment shares, the effective treatment, receivables and payments booked
// into the reports (fixed and per cost-unit parameter) with the balance
// sheet kept balanced, the balance at a month and what is handed to the
// dissolution.

#include "fmbetest.h"

#include "model/horizon.h"
#include "platform/errors.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/structuretest.h"

using namespace finance;
using namespace fmbetest;
using testsupport::Bytes;
using testsupport::Join;
using testsupport::Le32;

namespace {

class BeitragTest : public FMBEFixture {
protected:
    // A fixed contribution in every variant, paid in one instalment.
    std::unique_ptr<TBeitrag> NewContribution(Extended amount, int month)
    {
        auto item = std::make_unique<TBeitrag>(m_context);
        item->SetName(QStringLiteral("Anschluss"));
        item->SetVariants({true, true, true, true, true});
        item->SetAmount(amount);
        item->SetStartMonth(month);
        return item;
    }

    Extended At(TBeitrag& item, int month, int mode)
    {
        int row = 0;
        return item.Calculate(month, row, nullptr, mode);
    }

    // A cost-unit parameter whose values at the root of the cost-unit tree
    // are the series.
    std::int32_t ParameterWithValues(const V& values)
    {
        structure::TParamList& params = m_model.KTParams();
        params.AddParam(params.NewParam()); // id 0 cannot be stored
        structure::TParam* param = params.AddParam(params.NewParam());
        model::TNode* root = m_model.Strukt(structure::StructureKind::KT).Root();
        const std::int32_t rootId = structure::NodeDataOf(root)->GetId(), id = param->GetId();
        // The run switches to the calculated variant's cubes: there too.
        m_inRun = [this, rootId, id, values] {
            structuretest::Store(m_model.Cube(structure::kKTResuCube), {rootId, id, 0}, values);
        };
        m_inRun();
        return id;
    }
};

// ------------------------------------------------------------ record

// Subsidy part of a contribution: release at the rate, 5 %, then with the
// marker the treatment; the own part: fixed, parameter 3, shares 0.5 and
// 0.5, then with the marker the balance rate.
QByteArray SubsidyPart(bool marker)
{
    return marker ? Join({Bytes({1, 0}), kExt005, kMarker, Bytes({1})}) : Join({Bytes({1, 0}), kExt005});
}

QByteArray OwnPart(const QByteArray& rate)
{
    QByteArray part = Join({Bytes({0}), Le32(3), kExtHalf, kExtHalf, kExt0, kExt0, kExt0});
    if (!rate.isEmpty())
        part += kMarker + rate;
    return part;
}

TEST_F(BeitragTest, RecordReadsAndWritesTheHandMadeBytes)
{
    const QByteArray record = BaseRecord() + SubsidyPart(true) + OwnPart(kExt01);
    ASSERT_EQ(record.size(), 244);
    ASSERT_EQ(record.mid(224, 10), kMarker);
    auto item = TBeitrag::CreateFromBlob(m_context, Blob(record));
    EXPECT_EQ(item->GetAmount(), 1000);
    EXPECT_EQ(item->GetReleaseRate(), 0.05L);
    EXPECT_EQ(item->GetStoredBalanceTreatment(), TFoerder::kGrantIncome);
    EXPECT_EQ(item->GetContributionKind(), TBeitrag::kFixed);
    EXPECT_EQ(item->GetParameter(), 3);
    EXPECT_EQ(item->GetShare(0), 0.5L);
    EXPECT_EQ(item->GetShare(1), 0.5L);
    EXPECT_EQ(item->GetStoredBalanceRate(), 0.1L);
    EXPECT_FALSE(item->IsOldFormat());
    EXPECT_EQ(testsupport::Hex(item->SaveToBlob()), testsupport::Hex(Blob(record)));

    // The older layout: the own part 11 bytes earlier; the balance rate
    // only behind its marker, else -1. Written anew in the current layout
    // with treatment 2.
    const struct {
        const char* name;
        QByteArray record;
        QByteArray writtenRate;
    } older[] = {
        {"without the rate", BaseRecord() + SubsidyPart(false) + OwnPart({}), kExtMinus1},
        {"with the rate", BaseRecord() + SubsidyPart(false) + OwnPart(kExt01), kExt01},
    };
    for (const auto& c : older) {
        SCOPED_TRACE(c.name);
        auto old = TBeitrag::CreateFromBlob(m_context, Blob(c.record));
        EXPECT_TRUE(old->IsOldFormat());
        EXPECT_EQ(old->GetParameter(), 3);
        EXPECT_EQ(old->GetShare(1), 0.5L);
        EXPECT_EQ(old->GetStoredBalanceTreatment(), TFoerder::kAsDefault);
        QByteArray expected = BaseRecord() + SubsidyPart(true) + OwnPart(c.writtenRate);
        expected[168] = char(TFoerder::kAsDefault);
        EXPECT_EQ(testsupport::Hex(old->SaveToBlob()), testsupport::Hex(Blob(expected)));
    }
}

TEST_F(BeitragTest, DamagedRecordsLoadNothing)
{
    const QByteArray good = BaseRecord() + SubsidyPart(true) + OwnPart(kExt01);
    auto at = [&](int offset, const QByteArray& bytes) {
        QByteArray record = good;
        record.replace(offset, bytes.size(), bytes);
        return Blob(record);
    };
    const struct {
        const char* name;
        QByteArray blob;
    } cases[] = {
        {"shorter than an old record", Blob(good.left(212))},
        {"marked but cut in the shares", Blob(good.left(223))},
        {"kind 2", at(169, Bytes({2}))},
        {"a share above 1", at(174, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40}))}, // 2.0
        {"a negative share", at(184, kExtMinus1)},
        {"shares summing above 1", at(194, kExtHalf)},
        {"a share that is no number", at(174, kExtNaN)},
        {"a balance rate that is no number", at(234, kExtNaN)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(TBeitrag::CreateFromBlob(m_context, c.blob), platform::EInOutError);
    }
}

// ------------------------------------------------------------ fields

TEST_F(BeitragTest, NewContributionAndItsShares)
{
    TBeitrag item(m_context);
    EXPECT_EQ(item.GetReleaseBasis(), TFoerder::kAtRate);
    EXPECT_EQ(item.GetUnit(), 1);
    EXPECT_EQ(item.GetStoredBalanceRate(), -1);
    EXPECT_EQ(item.GetBalanceRate(), 0.05L);
    EXPECT_EQ(item.GetShare(0), 1);
    EXPECT_EQ(item.GetRecordSize(), 244);

    // 0.5, 0.3, then 0.4 typed for the third: stored as 0.2, the sum is 1.
    item.SetShare(0, 0.5L);
    item.SetShare(1, 0.3L);
    item.SetShare(2, 0.4L);
    EXPECT_EQ(Cents(item.GetShare(2) * 100), 20);
    EXPECT_EQ(Cents((item.GetShare(0) + item.GetShare(1) + item.GetShare(2)) * 100), 100);
    const QByteArray before = item.RecordBytes();
    item.SetShare(5, 1);
    item.SetShare(-1, 1);
    item.SetShare(1, item.GetShare(1));
    EXPECT_EQ(item.GetShare(5), 0);
    EXPECT_EQ(item.RecordBytes(), before);

    item.SetBalanceRate(0.1L);
    item.SetParameter(9);
    item.SetContributionKind(TBeitrag::kPerParameter);
    auto copy = item.Clone();
    auto& clone = dynamic_cast<TBeitrag&>(*copy);
    EXPECT_EQ(clone.GetBalanceRate(), 0.1L);
    EXPECT_EQ(clone.GetParameter(), 9);
    EXPECT_EQ(clone.GetContributionKind(), TBeitrag::kPerParameter);
    EXPECT_EQ(clone.GetShare(2), item.GetShare(2));
}

// The stored treatment, or with 2 the defaults' contribution balance option.
TEST_F(BeitragTest, EffectiveTreatment)
{
    const struct {
        std::uint8_t stored;
        std::uint8_t option;
        std::uint8_t effective;
    } cases[] = {
        {0, 0, 0}, {1, 1, 1}, {2, 0, TFoerder::kGrantIncome}, {2, 1, TFoerder::kReserve}, {2, 7, 2},
    };
    TBeitrag item(m_context);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.stored) << "/" << int(c.option));
        item.SetBalanceTreatment(c.stored);
        m_properties->SetContributionBalanceOption(c.option);
        EXPECT_EQ(item.GetBalanceTreatment(), c.effective);
    }
}

// The contribution leaves its linked asset as it is; the parameter's use
// count follows the edit and the deletion.
TEST_F(BeitragTest, LinksOfAnEdit)
{
    const std::int32_t asset = NewAsset(50000, 120);
    structure::TParamList& params = m_model.KTParams();
    params.AddParam(params.NewParam());
    structure::TParam* param = params.AddParam(params.NewParam());
    const std::int32_t before = param->GetUseCount();

    TBeitrag item(m_context);
    item.SetName(QStringLiteral("Beitrag"));
    TBeitragValues v = item.Values();
    v.investment = asset;
    v.amount = 900;
    v.parameter = param->GetId();
    EXPECT_TRUE(item.Apply(v).Ok());
    EXPECT_EQ(m_abus.LoadItem(asset)->GetFoerderanteil(0), 0);
    EXPECT_EQ(param->GetUseCount(), before + 1);
    item.Detach();
    EXPECT_EQ(param->GetUseCount(), before);
}

// ------------------------------------------------------------ booking

// A fixed contribution of 1000 paid in two halves; the receivable and its
// balance item land in the period it falls due, the payments turn the
// receivable into cash; payments after the horizon are dropped, and one
// that fell due before the horizon books its payments only.
TEST_F(BeitragTest, FixedContributionIsBookedBalanced)
{
    struct Case {
        const char* name;
        int month;
        std::uint8_t treatment;
        V receivable, cash, reserve, grant;
    };
    const V none{0, 0, 0, 0, 0};
    const Case cases[] = {
        {"reserve", kJul2002, TFoerder::kReserve, {500, -500, 0, 0, 0}, {500, 500, 0, 0, 0}, {1000, 0, 0, 0, 0},
         none},
        {"grant income", kJul2002, TFoerder::kGrantIncome, {500, -500, 0, 0, 0}, {500, 500, 0, 0, 0}, none,
         {1000, 0, 0, 0, 0}},
        {"second half after the horizon", kJul2006, TFoerder::kReserve, {0, 0, 0, 0, 500}, {0, 0, 0, 0, 500},
         {0, 0, 0, 0, 1000}, none},
        {"due before the horizon", kJan2001, TFoerder::kReserve, {-500, 0, 0, 0, 0}, {500, 0, 0, 0, 0}, none,
         none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = NewContribution(1000, c.month);
        item->SetShare(0, 0.5L);
        item->SetShare(1, 0.5L);
        item->SetBalanceTreatment(c.treatment);
        Book({item.get()});
        EXPECT_EQ(m_row, 2);
        EXPECT_EQ(m_tables[10]->GetRowObject(2)->GetName(),
                  model::AppendCurrencyUnit(QStringLiteral("Anschluss"), m_model.CurrencyUnit()));
        EXPECT_EQ(Row(3, 9), c.receivable);
        EXPECT_EQ(Row(3, 11), c.cash);
        EXPECT_EQ(Row(3, 15), c.reserve);
        EXPECT_EQ(Row(3, 22), c.grant);
        EXPECT_EQ(Row(10, 2), c.cash);
        EXPECT_EQ(Row(10, 1), c.cash);
        EXPECT_EQ(Row(9, 7), c.cash);
        EXPECT_EQ(Row(7, 14), c.cash);
        ExpectBalanced();
    }
}

// Per parameter: values 2 and 3 in periods 0 and 1, 10 per unit: receivables
// of 20 and 30, paid 60 % at once and 40 % a period later; the dissolution
// gets one entry starting in each period.
TEST_F(BeitragTest, ContributionPerParameter)
{
    auto item = NewContribution(10, kJan2002);
    item->SetContributionKind(TBeitrag::kPerParameter);
    item->SetParameter(ParameterWithValues({2, 3}));
    item->SetShare(0, 0.6L);
    item->SetShare(1, 0.4L);
    item->SetBalanceTreatment(TFoerder::kReserve);
    Book({item.get()});
    EXPECT_EQ(Row(3, 15), (V{20, 30, 0, 0, 0}));
    EXPECT_EQ(Row(3, 11), (V{12, 26, 12, 0, 0}));
    EXPECT_EQ(Row(3, 9), (V{8, 4, -12, 0, 0}));
    EXPECT_EQ(Row(10, 2), (V{12, 26, 12, 0, 0}));
    ExpectBalanced();

    // Balances answer only for fixed contributions.
    EXPECT_EQ(At(*item, kJan2003, 0), 0);
    EXPECT_EQ(At(*item, kVorgabenBeforeHorizon, 0), 0);

    Registry registry;
    item->RegisterFor(registry);
    ASSERT_EQ(registry.be.size(), 2u);
    EXPECT_EQ(registry.be[0].startMonth, kJan2002);
    EXPECT_EQ(registry.be[0].amount, 20);
    EXPECT_EQ(registry.be[1].startMonth, kJan2003);
    EXPECT_EQ(registry.be[1].amount, 30);
    EXPECT_TRUE(registry.be[1].receiptBooked);
    EXPECT_TRUE(registry.fm.empty());

    // A parameter that is gone books nothing.
    item->SetParameter(4711);
    Book({item.get()});
    EXPECT_EQ(Row(3, 1), (V{0, 0, 0, 0, 0}));
}

// ------------------------------------------------------------ balance

// 1200 of grant income at a balance rate of 0.1: 10 a month from the access
// month; the reserve is never released.
TEST_F(BeitragTest, BalanceAtAMonth)
{
    auto item = NewContribution(1200, kJan2002);
    item->SetBalanceRate(0.1L);
    item->SetBalanceTreatment(TFoerder::kGrantIncome);
    const struct {
        int month, mode;
        double value;
    } grant[] = {
        {kJan2002 - 1, 2, 0}, {kJan2002, 2, 1190}, {kJan2003 - 1, 2, 1080}, {kJan2002 + 200, 2, 0},
        {kJan2003, 1, 0},     {kJan2003, 0, 1200},
    };
    for (const auto& c : grant) {
        SCOPED_TRACE(testing::Message() << c.month << " mode " << c.mode);
        EXPECT_EQ(Cents(At(*item, c.month, c.mode)), c.value);
    }
    item->SetBalanceTreatment(TFoerder::kReserve);
    EXPECT_EQ(At(*item, kJan2003, 1), 1200);
    EXPECT_EQ(At(*item, kJan2003, 2), 0);

    EXPECT_EQ(At(*item, kVorgabenBeforeHorizon, 0), 0);
    item->SetStartMonth(kJan2001);
    EXPECT_EQ(At(*item, kVorgabenBeforeHorizon, 0), 1200);

    Registry registry;
    item->SetBalanceRate(-1);
    item->RegisterFor(registry);
    ASSERT_EQ(registry.be.size(), 1u);
    EXPECT_EQ(registry.be[0].balanceRate, 0.05L);
    EXPECT_EQ(registry.be[0].costRate, 0.05L);
    EXPECT_FALSE(registry.be[0].receiptBooked);
}

} // namespace
