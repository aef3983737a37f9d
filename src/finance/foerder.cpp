/*
 * Models a subsidy received for an investment: what it is worth, how much of it is still
 * unreleased in a given month, and which report rows its receipt fills. The value is a fixed
 * amount or a percentage of the linked asset's investment, so the asset is loaded when needed.
 * Calculate answers both kinds of question, chosen by its period argument, while RegisterFor
 * passes the same data to a registry as one entry. Project defaults are looked up at each use, so
 * a changed default takes effect without touching the items. Records exist in two layouts, told
 * apart by a marker.
 */
#include "finance/foerder.h"

#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/fmbeproperties.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "platform/errors.h"
#include "structure/planmodel.h"

#include <cmath>

namespace finance {

namespace {

[[noreturn]] void BadRecord()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

} // namespace

// ------------------------------------------------------------ helpers

namespace detail {

void AddToRows(calc::TCalcResults* results, int report, std::initializer_list<int> rows, int column,
               Extended value)
{
    if (calc::TKumuFeld* table = calc::FindResultTable(results, report))
        for (int r : rows)
            table->AddValue(r, column, value);
}

void AddToLastRow(calc::TCalcResults* results, int report, int column, Extended value)
{
    if (calc::TKumuFeld* table = calc::FindResultTable(results, report))
        table->AddValue(table->GetRowCount(), column, value);
}

// The counter advances in every pass, but the table row is added only in the first. Later passes
// find the same rows only if the items are visited in the same order. With row 3 on entry, the
// item gets row 4.
int ItemRow(calc::TCalcResults* results, int report, int passNumber, const QString& name, const QString& unit,
            int& row)
{
    if (passNumber <= 1)
        if (calc::TKumuFeld* table = calc::FindResultTable(results, report))
            table->AddRow(1, model::AppendCurrencyUnit(name, unit));
    return ++row;
}

} // namespace detail

TFMBESettings TFMBESettings::Of(const TFMBEProperties* properties)
{
    TFMBESettings settings;
    // Without properties the settings keep their initial values, so callers need no null check.
    if (properties) {
        settings.subsidyBalanceOption = properties->GetSubsidyBalanceOption();
        settings.releaseStart = properties->GetReleaseStart();
        settings.contributionBalanceOption = properties->GetContributionBalanceOption();
        settings.contributionBalanceRate = properties->GetContributionBalanceRate();
    }
    return settings;
}

// ------------------------------------------------------------ TFoerder

TFoerder::TFoerder(const TVorgabenContext& context) : TFoerder(context, kOverUsefulLife) {}

TFoerder::TFoerder(const TVorgabenContext& context, std::uint8_t releaseBasis)
    : TVorgabenObject(context), m_releaseBasis(releaseBasis)
{
    SetUnit(kUnitCurrency);
}

TFoerder::~TFoerder() = default;

std::unique_ptr<TFoerder> TFoerder::CreateFromBlob(const TVorgabenContext& context, const QByteArray& blob)
{
    auto item = std::make_unique<TFoerder>(context);
    // The minimum size is demanded, not the full one, because ReadRecord copes with records that
    // lack the later fields.
    item->ReadBlob(blob, kMinRecordSize);
    return item;
}

QString TFoerder::GetTag() const
{
    return QStringLiteral("TFoerder");
}

std::int32_t TFoerder::GetRecordSize() const
{
    return kRecordSize;
}

std::unique_ptr<TVorgabenObject> TFoerder::Clone() const
{
    auto copy = std::make_unique<TFoerder>(Context());
    copy->Assign(*this);
    return copy;
}

void TFoerder::Assign(const TVorgabenObject& other)
{
    TVorgabenObject::Assign(other);
    // An item of another class hands over its base part only; the release fields here then stay as
    // they are.
    if (const auto* subsidy = dynamic_cast<const TFoerder*>(&other)) {
        m_releaseBasis = subsidy->m_releaseBasis;
        m_releaseRate = subsidy->m_releaseRate;
        m_optionFlags = subsidy->m_optionFlags;
        m_balanceTreatment = subsidy->m_balanceTreatment;
    }
}

TFMBESettings TFoerder::Settings() const
{
    return TFMBESettings::Of(Model().Options().Find<TFMBEProperties>());
}

int TFoerder::PlanPeriod(int month) const
{
    const model::TTime& time = Model().Time();
    const int p = time.MonthToPeriod(month);
    // Period indexes start at 0. With 10 periods, 9 is the last one accepted, and 10 gives -1.
    return p >= 0 && p < time.GetPeriodCount() ? p : -1;
}

std::uint8_t TFoerder::GetBalanceTreatment() const
{
    // Resolves kAsDefault to the project's option. Calculations use this result, while the record
    // and the edit keep the raw value.
    if (m_balanceTreatment != kAsDefault)
        return m_balanceTreatment;
    return std::uint8_t(Settings().subsidyBalanceOption);
}

// ------------------------------------------------------------ setters

void TFoerder::SetReleaseBasis(std::uint8_t basis)
{
    m_releaseBasis = basis;
}

void TFoerder::SetReleaseRate(Extended rate)
{
    m_releaseRate = rate;
}

void TFoerder::SetLiquidityEffective(bool on)
{
    // Changes its own bit only; other bits read from a record survive to the next save.
    m_optionFlags = on ? (m_optionFlags | kLiquidityEffective) : (m_optionFlags & ~kLiquidityEffective);
}

void TFoerder::SetBalanceTreatment(std::uint8_t treatment)
{
    // kAsDefault is the highest valid value. A greater one is ignored and the old treatment stays.
    if (treatment <= kAsDefault)
        m_balanceTreatment = treatment;
}

// ------------------------------------------------------------ record

void TFoerder::ReadRecord(platform::BinaryReader& reader)
{
    // Position plus remainder is the whole record length, comparable with offsets counted from the
    // record's start.
    const qint64 size = reader.Pos() + reader.Remaining();
    TVorgabenObject::ReadRecord(reader);
    // A NaN or infinite amount would spread through every sum it is added to, so the record is
    // refused.
    if (!std::isfinite(GetAmount()))
        BadRecord();
    m_releaseBasis = reader.ReadU8();
    reader.Skip(1);
    m_releaseRate = reader.ReadExtended();
    if (!std::isfinite(m_releaseRate))
        BadRecord();
    const bool subsidy = GetKind() == kKind;
    // The length is tested first, so a short record is never read past its end for the marker.
    if (size >= kSubsidyPartEnd && reader.ReadBytes(kMarker.size()) == kMarker) {
        SetOldFormat(false);
        m_balanceTreatment = reader.ReadU8();
        if (m_balanceTreatment > kAsDefault)
            BadRecord();
        // The flags byte belongs to this kind only; other kinds sharing this layout end without
        // it.
        if (subsidy && size >= kRecordSize)
            m_optionFlags = reader.ReadU8();
    } else {
        // The marker test may have consumed bytes. In the old layout the flags stand at that very
        // offset, so reading goes back there.
        reader.Seek(kMarkerOffset);
        SetOldFormat(true);
        m_balanceTreatment = kAsDefault;
        if (subsidy && size > kMarkerOffset)
            m_optionFlags = reader.ReadU8();
    }
}

void TFoerder::WriteRecord(platform::BinaryWriter& writer) const
{
    TVorgabenObject::WriteRecord(writer);
    writer.WriteU8(m_releaseBasis);
    // Fills the byte that ReadRecord skips; without it the rate would shift by one.
    writer.WriteU8(0);
    writer.WriteExtended(m_releaseRate);
    writer.WriteBytes(kMarker);
    writer.WriteU8(m_balanceTreatment);
    if (GetKind() == kKind)
        writer.WriteU8(m_optionFlags);
}

// ------------------------------------------------------------ the asset

void TFoerder::MoveAssetShare(TAbuItem& asset, Extended amount, std::uint8_t unit, int sign) const
{
    // A percentage goes to share 1 as a fraction, a currency amount to share 0. An amount of 30
    // percent with sign -1 lowers share 1 by 0.3.
    if (unit == kUnitPercent)
        asset.SetFoerderanteil(1, asset.GetFoerderanteil(1) + sign * amount / 100);
    else
        asset.SetFoerderanteil(0, asset.GetFoerderanteil(0) + sign * amount);
}

std::unique_ptr<TAbuItem> TFoerder::LinkedAsset() const
{
    // -1 stands for no investment. The caller owns the loaded item.
    if (GetInvestment() == -1 || !Context().assets)
        return nullptr;
    return Context().assets->LoadItem(GetInvestment());
}

Extended TFoerder::ValueWith(const TAbuItem* asset) const
{
    if (GetUnit() != kUnitPercent)
        return GetAmount();
    // 30 percent of an investment of 200000 gives 60000; without an asset there is no base and the
    // value is 0.
    return asset ? GetAmount() / 100 * asset->GetInvest() : 0;
}

Extended TFoerder::GetValue() const
{
    // A currency amount needs no asset, which spares the load.
    const std::unique_ptr<TAbuItem> asset = GetUnit() == kUnitPercent ? LinkedAsset() : nullptr;
    return ValueWith(asset.get());
}

// ------------------------------------------------------------ Calculate

Extended TFoerder::Calculate(int period, int& row, calc::TCalcResults* results, int mode)
{
    const model::TTime& time = Model().Time();
    // The comparison is unsigned: a start month of -1 becomes 65535 and so does not count as
    // before the horizon.
    if (period == kVorgabenBeforeHorizon)
        return std::uint16_t(GetStartMonth()) < std::uint16_t(time.GetBeginMonth()) ? GetValue() : 0;

    // From here to the end of the block, period is a month index, and the result is the balance
    // left at that month.
    if (period != kVorgabenBook) {
        if (period < GetStartMonth())
            return 0;
        const std::unique_ptr<TAbuItem> asset = LinkedAsset();
        const Extended value = ValueWith(asset.get());
        const std::uint8_t treatment = GetBalanceTreatment();
        // A reserve is not released, so its full value stands; each of these two modes gets 0 for
        // an item of the other treatment.
        if (mode == kModeReserve)
            return treatment == kGrantIncome ? 0 : value;
        if (mode == kModeGrant && treatment != kGrantIncome)
            return 0;
        if (value == 0)
            return 0;
        Extended rate = 0;
        // The rate is a fraction per year. A useful life of 120 months gives 12 / 120 = 0.1;
        // without an asset the item's own rate serves instead.
        if (m_releaseBasis == kAtRate)
            rate = m_releaseRate;
        else if (m_releaseBasis == kOverUsefulLife)
            rate = asset ? (asset->GetNutzungsdauer() != 0 ? Extended(12) / asset->GetNutzungsdauer() : 0)
                         : m_releaseRate;
        // No release takes place, for example with a useful life of 0, so the value stays whole.
        if (!(rate > 0))
            return value;
        const Extended monthly = value * rate / 12;
        int first = 0;
        switch (Settings().releaseStart) {
        case TFMBEProperties::kReleaseInAccessPeriod:
        case TFMBEProperties::kReleaseHalfInAccessPeriod:
            first = GetStartMonth();
            break;
        case TFMBEProperties::kReleaseInNextPeriod:
            first = time.PeriodToMonth(time.MonthToPeriod(GetStartMonth()) + 1);
            break;
        default:
            break;
        }
        // The balance loses one release a month from the first release month
        // through the month asked; it stops at 0 instead of crossing it.
        const qint64 months = qint64(period) - first + 1;
        if (months <= 0)
            return value;
        // With 60000 at 0.1 a year, 500 go each month: first month 12 and month 17 make 6 releases
        // and leave 57000. After 121 releases the result would be -500; the changed sign turns it
        // into 0. Comparing signs also covers negative values.
        const Extended balance = value - Extended(months) * monthly;
        if (balance == 0 || (balance < 0) != (value < 0))
            return 0;
        return balance;
    }

    if (!results)
        return 0;
    const calc::TVari& vari = Model().Vari();
    // The row is claimed before any early return, so an item that books nothing still keeps its
    // place and the rows of later items do not shift.
    const int ownRow = detail::ItemRow(results, calc::kReportFoerdermittel, vari.GetPassNumber(), GetName(),
                                         Model().CurrencyUnit(), row);
    if (!IsInVariant(vari.GetCurrentSlot()))
        return 0;
    const Extended value = GetValue();
    const int p = PlanPeriod(GetStartMonth());
    // Received before or after the horizon: the opening balance carries it
    // or it lies beyond the plan.
    if (value == 0 || p < 0)
        return 0;
    // p counts from 0, while GetColumn is given the period counted from 1.
    const int c = vari.GetColumn(p + 1);
    if (IsLiquidityEffective()) {
        // The cash and the balance item of the receipt in one period, so the
        // balance sheet stays balanced; the dissolution releases the item.
        detail::AddToRows(results, calc::kReportPlanbilanz, {1, 5, 11}, c, value);
        if (GetBalanceTreatment() == kGrantIncome)
            detail::AddToRows(results, calc::kReportPlanbilanz, {12, 20, 21}, c, value);
        else
            detail::AddToRows(results, calc::kReportPlanbilanz, {12, 13, 15}, c, value);
    }
    calc::TDrillDown& drillDown = Model().DrillDown();
    if (drillDown.IsActive(true)) {
        drillDown.AddValue(51, value, p, {GetName()}, {GetID()}, 53);
        drillDown.Flush();
    }
    // The subsidy report shows every receipt; the liquidity and cash flow reports below take only
    // those that count as cash.
    detail::AddToRows(results, calc::kReportFoerdermittel, {1, ownRow}, c, value);
    if (IsLiquidityEffective()) {
        detail::AddToRows(results, calc::kReportLiquiditaet, {4, 6}, c, value);
        detail::AddToLastRow(results, calc::kReportLiquiditaet, c, value);
        detail::AddToRows(results, calc::kReportKapitalfluss, {1, 10, 14}, c, value);
    }
    // Booking delivers its result through the tables, not the return value.
    return 0;
}

void TFoerder::RegisterFor(TFMBERegistry& registry)
{
    TFMEntry entry;
    entry.startMonth = GetStartMonth();
    entry.treatment = GetBalanceTreatment();
    // A percentage is passed as a negative number: 30 percent becomes -30, a currency amount keeps
    // its sign.
    entry.amount = GetUnit() == kUnitPercent ? -GetAmount() : GetAmount();
    entry.rate = m_releaseRate;
    entry.investment = GetInvestment();
    entry.id = GetID();
    entry.name = GetName();
    entry.umlage = GetUmlage();
    entry.overUsefulLife = m_releaseBasis == kOverUsefulLife;
    entry.percent = GetUnit() == kUnitPercent;
    // Repeats conditions under which Calculate books the balance sheet rows; a change there has to
    // be made here too.
    entry.receiptBooked = IsLiquidityEffective() && PlanPeriod(GetStartMonth()) >= 0 && GetValue() != 0;
    registry.AddFM(entry);
}

// ------------------------------------------------------------ the edit

TFoerderValues TFoerder::SubsidyValues() const
{
    TFoerderValues v;
    static_cast<TVorgabenValues&>(v) = BaseValues();
    v.releaseBasis = m_releaseBasis;
    v.releaseRate = m_releaseRate;
    v.liquidityEffective = IsLiquidityEffective();
    // The raw value is taken, as the resolved one would turn "as default" into a fixed choice on
    // storing.
    v.balanceTreatment = m_balanceTreatment;
    return v;
}

void TFoerder::StoreSubsidyValues(const TFoerderValues& v)
{
    StoreBaseValues(v);
    m_releaseBasis = v.releaseBasis;
    m_releaseRate = v.releaseRate;
    SetLiquidityEffective(v.liquidityEffective);
    SetBalanceTreatment(v.balanceTreatment);
}

TVorgabenCheck TFoerder::CheckSubsidyRules(const TFoerderValues& v, const QString& negativeAmount)
{
    if (v.name.trimmed().isEmpty())
        return {QStringLiteral("Bitte geben Sie eine Bezeichnung ein."), TVorgabenField::Name};
    // Written as a negation so that NaN fails too; 0 is allowed.
    if (!(v.amount >= 0))
        return {negativeAmount, TVorgabenField::Amount};
    // Checked only where the rate is the chosen basis. It is a fraction, so 5 % is 0.05.
    if (v.releaseBasis == kAtRate && !(v.releaseRate >= 0 && v.releaseRate <= 1))
        return {QStringLiteral("Die Auflösung muss zwischen 0 und 100 % p.a. liegen."), TVorgabenField::Rate};
    return {};
}

TFoerderValues TFoerder::Values() const
{
    return SubsidyValues();
}

TVorgabenCheck TFoerder::Check(const TFoerderValues& v) const
{
    return CheckSubsidyRules(v, QStringLiteral("Der Förderbetrag darf nicht negativ sein."));
}

void TFoerder::StoreValues(const TFoerderValues& v)
{
    StoreSubsidyValues(v);
}

QString TFoerder::BrokenRule() const
{
    // Puts the stored values through the edit's own check; an empty text means that no rule is
    // broken.
    return Check(Values()).message;
}

} // namespace finance
