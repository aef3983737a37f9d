/*
 * Models one contribution from editing and storage to its bookings in a plan run. An edit copies
 * the item with Values, tests the copy with Check and writes it back with StoreValues, which also
 * moves the use count of the linked cost-unit parameter; ReadRecord applies the same limits to the
 * shares. Calculate either answers a question about one month or books receivables and payments
 * into the reports of the current variant. RegisterFor hands the same amounts to the registry as
 * entries. Both take the amounts per period from ParameterValues when the contribution depends on
 * a parameter.
 */
#include "finance/beitrag.h"

#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "platform/errors.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <algorithm>
#include <cmath>

namespace finance {

namespace {

[[noreturn]] void BadRecord()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

// Sums of shares a little above 1 from rounding in older data still load.
constexpr Extended kShareTolerance = 1e-9L;

} // namespace

TBeitrag::TBeitrag(const TVorgabenContext& context) : TFoerder(context, kAtRate) {}

TBeitrag::~TBeitrag() = default;

// The minimum length is that of the older layout, so shorter records without a balance rate still
// load. If reading throws, the unique_ptr destroys the half-filled item.
std::unique_ptr<TBeitrag> TBeitrag::CreateFromBlob(const TVorgabenContext& context, const QByteArray& blob)
{
    auto item = std::make_unique<TBeitrag>(context);
    item->ReadBlob(blob, kMinRecordSize);
    return item;
}

QString TBeitrag::GetTag() const
{
    return QStringLiteral("TBeitrag");
}

// Must stay in step with WriteRecord: 169 bytes of subsidy part, 55 of kind, parameter and shares,
// 10 of marker and 10 of rate give 244.
std::int32_t TBeitrag::GetRecordSize() const
{
    return kRecordSize;
}

std::unique_ptr<TVorgabenObject> TBeitrag::Clone() const
{
    auto copy = std::make_unique<TBeitrag>(Context());
    copy->Assign(*this);
    return copy;
}

void TBeitrag::Assign(const TVorgabenObject& other)
{
    TFoerder::Assign(other);
    // Another kind of item passes on only what the base takes over; the contribution's own fields
    // then keep their values.
    if (const auto* contribution = dynamic_cast<const TBeitrag*>(&other)) {
        m_contributionKind = contribution->m_contributionKind;
        m_balanceRate = contribution->m_balanceRate;
        m_parameter = contribution->m_parameter;
        m_shares = contribution->m_shares;
    }
}

// Can still return kAsDefault when the option is neither 0 nor 1. Calculate tests only for
// kGrantIncome, so such an item is booked like a reserve.
std::uint8_t TBeitrag::GetBalanceTreatment() const
{
    const std::uint8_t stored = GetStoredBalanceTreatment();
    if (stored == kReserve || stored == kGrantIncome)
        return stored;
    switch (Settings().contributionBalanceOption) {
    case 0:
        return kGrantIncome;
    case 1:
        return kReserve;
    default:
        return kAsDefault;
    }
}

Extended TBeitrag::GetBalanceRate() const
{
    return m_balanceRate >= 0 ? m_balanceRate : Settings().contributionBalanceRate;
}

Extended TBeitrag::GetShare(int index) const
{
    return index >= 0 && index < kShareCount ? m_shares[std::size_t(index)] : 0;
}

// ------------------------------------------------------------ setters

void TBeitrag::SetContributionKind(std::uint8_t kind)
{
    m_contributionKind = kind;
}

void TBeitrag::SetBalanceRate(Extended rate)
{
    m_balanceRate = rate;
}

// Stores the id without touching the parameter's use count; a change that must be counted goes
// through StoreValues.
void TBeitrag::SetParameter(std::int32_t id)
{
    m_parameter = id;
}

void TBeitrag::SetShare(int index, Extended share)
{
    TBeitragValues v;
    v.shares = m_shares;
    v.SetShare(index, share);
    m_shares = v.shares;
}

void TBeitragValues::SetShare(int index, Extended share)
{
    if (index < 0 || index >= int(shares.size()))
        return;
    Extended& stored = shares[std::size_t(index)];
    stored = share;
    Extended sum = 0;
    for (Extended s : shares)
        sum += s;
    // Only the share just set gives way, never the others. From the initial shares 1, 0, 0, 0, 0,
    // setting share 1 to 0.3 makes the sum 1.3 and stores 0.3 - 0.3 = 0, so the first share has to
    // be lowered before another can rise.
    if (sum > 1)
        stored = share - (sum - 1);
}

// ------------------------------------------------------------ the edit

TBeitragValues TBeitrag::Values() const
{
    TBeitragValues v;
    // Assigns just the base part of the value struct; the contribution's own fields follow one by
    // one.
    static_cast<TFoerderValues&>(v) = SubsidyValues();
    v.contributionKind = m_contributionKind;
    v.balanceRate = m_balanceRate;
    v.parameter = m_parameter;
    v.shares = m_shares;
    return v;
}

TVorgabenCheck TBeitrag::Check(const TBeitragValues& v) const
{
    TVorgabenCheck check = CheckSubsidyRules(v, QStringLiteral("Die Beitragshöhe darf nicht negativ sein."));
    if (!check.Ok())
        return check;
    Extended sum = 0;
    for (Extended share : v.shares) {
        // Written as a negated range so that a NaN, which fails every comparison, is rejected too.
        if (!(share >= 0 && share <= 1))
            return {QStringLiteral("Jeder Anteil der Zahlungsmoral muss zwischen 0 und 100 % liegen."),
                    TVorgabenField::Shares};
        sum += share;
    }
    if (sum > 1 + kShareTolerance)
        return {QStringLiteral("Die Anteile der Zahlungsmoral dürfen zusammen nicht mehr als 100 % betragen."),
                TVorgabenField::Shares};
    return {};
}

void TBeitrag::StoreValues(const TBeitragValues& v)
{
    // Has to run before m_parameter is overwritten below, since the old id is needed to give back
    // its use. An unchanged id leaves the count alone, and -1 stands for no parameter and is never
    // counted.
    if (v.parameter != m_parameter) {
        if (m_parameter != -1)
            structure::ChangeUmlageTargetUse(Model(), structure::kUmlageKTParam, m_parameter, -1);
        if (v.parameter != -1)
            structure::ChangeUmlageTargetUse(Model(), structure::kUmlageKTParam, v.parameter, +1);
    }
    StoreSubsidyValues(v);
    m_contributionKind = v.contributionKind;
    m_balanceRate = v.balanceRate;
    m_parameter = v.parameter;
    m_shares = v.shares;
}

QString TBeitrag::BrokenRule() const
{
    return Check(Values()).message;
}

void TBeitrag::ReleaseLinks()
{
    if (m_parameter != -1)
        structure::ChangeUmlageTargetUse(Model(), structure::kUmlageKTParam, m_parameter, -1);
    TVorgabenObject::ReleaseLinks();
}

// ------------------------------------------------------------ record

void TBeitrag::ReadRecord(platform::BinaryReader& reader)
{
    TFoerder::ReadRecord(reader);
    // Checked once for the 55 bytes of kind, parameter and shares, which the reads up to the end
    // of the share loop consume.
    if (reader.Remaining() < kOwnPartSize)
        BadRecord();
    m_contributionKind = reader.ReadU8();
    if (m_contributionKind > kPerParameter)
        BadRecord();
    m_parameter = reader.ReadI32();
    Extended sum = 0;
    for (Extended& share : m_shares) {
        share = reader.ReadExtended();
        // The finite test is needed because a NaN would pass both range comparisons.
        if (!std::isfinite(share) || share < 0 || share > 1)
            BadRecord();
        sum += share;
    }
    if (sum > 1 + kShareTolerance)
        BadRecord();
    // Set before the optional tail is tried, so a record without it falls back to the defaults'
    // rate. The length test comes first and asks for marker and rate together, 20 bytes, so that
    // neither read runs past the end.
    m_balanceRate = -1;
    if (reader.Remaining() >= 2 * qint64(kMarker.size()) && reader.ReadBytes(kMarker.size()) == kMarker) {
        m_balanceRate = reader.ReadExtended();
        if (!std::isfinite(m_balanceRate))
            BadRecord();
    }
}

void TBeitrag::WriteRecord(platform::BinaryWriter& writer) const
{
    TFoerder::WriteRecord(writer);
    writer.WriteU8(m_contributionKind);
    writer.WriteI32(m_parameter);
    for (Extended share : m_shares)
        writer.WriteExtended(share);
    // Written even when the rate is -1, because ReadRecord takes the rate only behind this marker.
    writer.WriteBytes(kMarker);
    writer.WriteExtended(m_balanceRate);
}

// ------------------------------------------------------------ Calculate

std::unique_ptr<model::TRealList> TBeitrag::ParameterValues() const
{
    // Null means there is nothing to book: no parameter is linked or the cost-unit tree has no
    // root. Both callers test for it.
    if (m_parameter == -1)
        return nullptr;
    model::TNode* root = Model().Strukt(structure::StructureKind::KT).Root();
    if (!root)
        return nullptr;
    return structure::TKTInhalt(Model(), root).GetParamValues(m_parameter, -1, true);
}

// The period selects the job: the value before the horizon, the booking run, or otherwise a month
// whose balance is asked for. Only the booking run writes to results, and it returns 0.
Extended TBeitrag::Calculate(int period, int& row, calc::TCalcResults* results, int mode)
{
    const model::TTime& time = Model().Time();
    if (period == kVorgabenBeforeHorizon)
        return m_contributionKind == kFixed && GetStartMonth() < time.GetBeginMonth() ? GetAmount() : 0;

    if (period != kVorgabenBook) {
        if (period < GetStartMonth() || m_contributionKind != kFixed)
            return 0;
        const Extended value = GetAmount();
        const std::uint8_t treatment = GetBalanceTreatment();
        if (mode == kModeReserve)
            return treatment == kGrantIncome ? 0 : value;
        if (mode != kModeGrant)
            return value;
        if (treatment != kGrantIncome)
            return 0;
        const Extended rate = GetBalanceRate();
        // Without a positive rate nothing is released, so the full amount remains.
        if (!(value > 0) || !(rate > 0))
            return value;
        // One release a month from the access month through the month asked,
        // down to 0.
        const Extended left = value - Extended(qint64(period) - GetStartMonth() + 1) * (value * rate / 12);
        // With a value of 1200 and a rate of 0.1, 10 is released per month: 1190 is left in the
        // access month itself and 0 from the 120th month on.
        return left > 0 ? left : 0;
    }

    if (!results)
        return 0;
    const calc::TVari& vari = Model().Vari();
    // Fetched ahead of the exits below, so an item outside the variant or without a positive
    // amount still passes through the row count.
    const int ownRow = detail::ItemRow(results, calc::kReportBeitraege, vari.GetPassNumber(), GetName(),
                                         Model().CurrencyUnit(), row);
    if (!IsInVariant(vari.GetCurrentSlot()) || !(GetAmount() > 0))
        return 0;

    const int count = time.GetPeriodCount();
    const bool grant = GetBalanceTreatment() == kGrantIncome;
    calc::TDrillDown& drillDown = Model().DrillDown();
    const bool collecting = drillDown.IsActive(true);

    // The receivable and its balance item in the period it falls due.
    auto receivable = [&](int k, Extended v) {
        // Periods count from 0 here, while GetColumn is given numbers from 1.
        const int c = vari.GetColumn(k + 1);
        detail::AddToRows(results, calc::kReportPlanbilanz, {1, 5, 9}, c, v);
        if (grant)
            detail::AddToRows(results, calc::kReportPlanbilanz, {12, 20, 22}, c, v);
        else
            detail::AddToRows(results, calc::kReportPlanbilanz, {12, 13, 15}, c, v);
    };
    // A payment turns receivable into cash.
    auto payment = [&](int q, Extended s) {
        if (collecting)
            drillDown.AddValue(51, s, q, {GetName()}, {GetID()}, 52);
        const int c = vari.GetColumn(q + 1);
        detail::AddToRows(results, calc::kReportBeitraege, {1, ownRow}, c, s);
        // Rows 9 and 11 change by opposite amounts and rows 1 and 5 are left alone, as a payment
        // only moves value that the receivable has already added there.
        detail::AddToRows(results, calc::kReportPlanbilanz, {9}, c, -s);
        detail::AddToRows(results, calc::kReportPlanbilanz, {11}, c, s);
        detail::AddToRows(results, calc::kReportKapitalfluss, {1, 10, 14}, c, s);
        detail::AddToRows(results, calc::kReportLiquiditaet, {4, 7}, c, s);
        detail::AddToLastRow(results, calc::kReportLiquiditaet, c, s);
    };

    if (m_contributionKind == kFixed) {
        const int p = PlanPeriod(GetStartMonth());
        // The due period and each instalment are tested separately, so a contribution due before
        // the horizon can still book its later payments.
        if (p >= 0)
            receivable(p, GetAmount());
        for (int i = 0; i < kShareCount; ++i) {
            const Extended s = m_shares[std::size_t(i)] * GetAmount();
            if (!(s > 0))
                continue;
            const int q = PlanPeriod(GetStartMonth() + i * time.MonthsPerPeriod());
            if (q >= 0)
                payment(q, s);
        }
    } else if (const std::unique_ptr<model::TRealList> values = ParameterValues()) {
        const int last = std::min<int>(values->Count(), count);
        for (int k = 0; k < last; ++k) {
            const Extended v = values->GetItem(k) * GetAmount();
            if (!(v > 0))
                continue;
            // Booked in full even if the shares sum to less than 1. With shares 0.6 and 0.3, a
            // tenth of the amount is never paid and stays in the receivables.
            receivable(k, v);
            // Instalments beyond the last period are dropped: with 5 periods, an amount due in
            // period 3 books only shares 0 and 1.
            for (int i = 0; i < kShareCount && k + i < count; ++i) {
                const Extended s = m_shares[std::size_t(i)] * v;
                if (s > 0)
                    payment(k + i, s);
            }
        }
    }
    if (collecting)
        drillDown.Flush();
    return 0;
}

void TBeitrag::RegisterFor(TFMBERegistry& registry)
{
    if (GetAmount() == 0)
        return;
    TBEEntry entry;
    entry.treatment = GetBalanceTreatment();
    entry.balanceRate = GetBalanceRate();
    entry.costRate = GetReleaseRate();
    entry.id = GetID();
    entry.name = GetName();
    entry.umlage = GetUmlage();
    if (m_contributionKind == kFixed) {
        entry.startMonth = GetStartMonth();
        entry.amount = GetAmount();
        // Matches the condition under which Calculate books the receivable of a fixed
        // contribution, so both must change together.
        entry.receiptBooked = GetAmount() > 0 && PlanPeriod(GetStartMonth()) >= 0;
        registry.AddBE(entry);
        return;
    }
    const std::unique_ptr<model::TRealList> values = ParameterValues();
    if (!values)
        return;
    const int last = std::min<int>(values->Count(), Model().Time().GetPeriodCount());
    // One entry per period with an amount; the fields filled above stay the same and only month,
    // amount and receipt flag change. An amount of 50 and a parameter value of 200 in period 3
    // give an entry of 10000 at that period's month.
    for (int k = 0; k < last; ++k) {
        const Extended v = values->GetItem(k) * GetAmount();
        if (v == 0)
            continue;
        entry.startMonth = Model().Time().PeriodToMonth(k);
        entry.amount = v;
        entry.receiptBooked = v > 0;
        registry.AddBE(entry);
    }
}

} // namespace finance
