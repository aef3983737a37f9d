/*
 * Spreads subsidies and contributions over the planning periods and books the outcome into reports
 * and cost units. TFMBECalcList turns each accepted entry into an object and runs the objects in
 * order; each computes its series month by month in ComputeSeries, books the balance-sheet side if
 * it counts as grant income, then the cost-accounting side. The series, the start month and the
 * duration are shared state which the cost side may recompute or overwrite. The balance-sheet
 * booking therefore has to come first, and a subsidy or contribution object is good for one
 * Calculate only.
 */
#include "finance/fmbecalc.h"

#include "calc/babcube.h"
#include "calc/booking.h"
#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/fmbeproperties.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/tree.h"
#include "platform/uiservices.h"
#include "structure/kstinhalt.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

namespace finance {

namespace {

// The defaults' values the dissolution reads; the defaults' own values when
// the project has no defaults object.
struct TDissolutionSettings {
    int subsidyDepreciation = TFMBEProperties::kSubsidyNotDepreciated;
    int releaseStart = TFMBEProperties::kReleaseInAccessPeriod;
    int contributionCostOption = 0;
    int subsidyReleaseMode = 1;
    bool releaseLimited = false;
    int releaseLimitMonth = 0;
};

// Copies the options into a plain struct, so callers need no null check for a project without
// them. Nothing is cached: each call reads the options anew.
TDissolutionSettings SettingsOf(structure::TPlanModel& model)
{
    TDissolutionSettings settings;
    settings.releaseLimitMonth = model.Time().GetBeginMonth();
    if (const auto* p = model.Options().Find<TFMBEProperties>()) {
        settings.subsidyDepreciation = p->GetSubsidyDepreciation();
        settings.releaseStart = p->GetReleaseStart();
        settings.contributionCostOption = p->GetContributionCostOption();
        settings.subsidyReleaseMode = p->GetSubsidyReleaseMode();
        settings.releaseLimited = p->GetReleaseLimited();
        settings.releaseLimitMonth = p->GetReleaseLimitMonth();
    }
    return settings;
}

// Release mode of subsidised parts in cost accounting.
constexpr int kReleaseSubtractFromCost = 0; // "von Anschaffungs- und Herstellkosten abziehen"

constexpr int kTreatmentReserve = 0;
constexpr int kTreatmentGrant = 1;

constexpr std::uint8_t kUmlageRule = 5;

// The allocation names a target: a share onto a cost unit or a rest kind
// with its target.
bool HasTarget(const TUmlageInfo& u)
{
    return (u.percentage > 0 && u.ktNodeId != -1) || (u.kind != kVorgabenUmlageNone && u.targetId != -1);
}

} // namespace

std::int32_t ReleaseMonths(Extended yearlyRate)
{
    // The negated comparison also sends a NaN rate to 0, and it keeps the division below away from
    // zero.
    if (!(yearlyRate > 0))
        return 0;
    const Extended months = 12 / yearlyRate;
    // A tiny rate can give more months than an int32 holds, or infinity; converting such a value
    // below would be undefined behaviour, so it is cut here first.
    if (!(months < Extended(std::numeric_limits<std::int32_t>::max())))
        return std::numeric_limits<std::int32_t>::max();
    // Halves go to the even neighbour: 12 / 0.08 = 150, 12 / 0.096 = 125.
    const int saved = std::fegetround();
    // nearbyint follows the thread's current rounding mode, so the mode is forced for this one
    // call and put back for the surrounding calculations.
    std::fesetround(FE_TONEAREST);
    const Extended rounded = std::nearbyint(months);
    std::fesetround(saved);
    return std::int32_t(rounded);
}

// ------------------------------------------------------------ TFMBEObject

TFMBEObject::TFMBEObject(structure::TPlanModel& model) : m_model(model) {}

TFMBEObject::~TFMBEObject() = default;

void TFMBEObject::Calculate(calc::TCalcResults*, int flags)
{
    ComputeSeries(flags);
}

int TFMBEObject::ReceiptPeriod() const
{
    const model::TTime& time = m_model.Time();
    const int p = time.MonthToPeriod(m_startMonth);
    return p < 0 ? -1 : std::min(p, time.GetPeriodCount());
}

// The result is one month's interest, held for a block of twelve months. With the mean-value
// method, a rate of 0.06 and an amount of 1200, every month gives 0.06 * 600 / 12 = 3, however
// much has been released; the other methods start from the remaining amount.
Extended TFMBEObject::MonthlyInterest(int month, Extended remaining, Extended monthlyRelease) const
{
    const model::TKalkKost& kalk = m_model.KalkKost();
    // The callers pass the month before a block begins, so month + 12 is the block's last month,
    // and the period of that month supplies the rate for the whole block.
    const Extended rate = kalk.GetInterestRate(m_model.Time().MonthToPeriod(month + 12));
    Extended base = 0;
    if (kalk.GetInterestMethod() == model::kInterestMeanValue)
        base = m_amount / 2;
    else if (kalk.GetInterestDate() == model::kInterestDateStart)
        base = remaining;
    else if (kalk.GetInterestDate() == 2) // stored by older data, not offered by the dialog
        base = remaining - 6 * monthlyRelease;
    else
        base = remaining - 12 * monthlyRelease;
    // The base can change sign in a last, incomplete block: 1800 over 18 months releases 100 a
    // month, so the second block starts with 600 remaining and its year-end base is 600 - 12 * 100
    // = -600. With a positive rate the interest is then negative and is set to 0 below.
    Extended interest = rate * base / 12;
    // The financed capital only ever relieves the imputed interest.
    if (m_amount > 0 ? interest < 0 : interest > 0)
        interest = 0;
    return interest;
}

// Walks the months from the receipt and adds each one to its period. Example with yearly periods:
// 2400 over 24 months, received in the seventh month of period 0, releases 600, 1200 and 600; the
// balance changes are 2400 - 600 = 1800, -1200 and -600. The release series is made for every flag
// set, the other two only when their flags ask for them.
void TFMBEObject::ComputeSeries(int flags)
{
    m_release.reset();
    m_balance.reset();
    m_interest.reset();
    const model::TTime& time = m_model.Time();
    const int count = time.GetPeriodCount();
    const int perPeriod = time.MonthsPerPeriod();

    Extended monthly = 0;
    // Without a duration nothing is released, but the walk still runs for one period more than the
    // horizon has, so that interest on the undiminished amount can accrue.
    qint64 months = qint64(perPeriod) * (count + 1);
    if (m_duration > 0) {
        months = m_duration;
        monthly = m_amount / m_duration;
    }
    m_months = std::int32_t(months);

    // Two clocks run side by side: m with its period q places the release and the balance, r with
    // its period s places the interest. They part only when the release starts in the next period;
    // the interest still counts from the receipt.
    int m = m_startMonth;
    int q = time.MonthToPeriod(m);
    int r = m_startMonth;
    int s = q;
    if ((flags & kFMBESubsidyBalance) && SettingsOf(m_model).releaseStart == TFMBEProperties::kReleaseInNextPeriod) {
        ++q;
        m = time.PeriodToMonth(q);
    }

    Extended remaining = m_amount;
    m_release = std::make_unique<model::TRealList>(count);
    const bool balanceOn = (flags & (kFMBEContributionBalance | kFMBESubsidyBalance)) != 0;
    const bool costOn = (flags & (kFMBEContributionCost | kFMBESubsidyCost)) != 0;
    if (balanceOn) {
        m_balance = std::make_unique<model::TRealList>(count);
        // A receipt before the horizon puts the amount into period 0, where the loop also deducts
        // the months released before the horizon, leaving the remainder at its start. A receipt
        // after the horizon leaves the series at 0.
        if (q >= 0 && q < count)
            m_balance->SetItem(q, m_amount);
        else if (q < 0)
            m_balance->SetItem(0, m_amount);
    }
    Extended interest = 0;
    if (costOn) {
        // With this option the cost accounting releases nothing and the interest stays on the full
        // amount. The change reaches the release and balance of the same computation too, so
        // TBEObject::Calculate combines the two sides only for a reserve.
        if ((flags & kFMBEContributionCost) && SettingsOf(m_model).contributionCostOption == 1) {
            monthly = 0;
            months = qint64(perPeriod) * (count + 1);
            m_months = std::int32_t(months);
        }
        m_interest = std::make_unique<model::TRealList>(count);
        // The interest of the first block has to exist before the loop, which renews it only after
        // each twelfth month.
        interest = MonthlyInterest(r - 1, remaining, monthly);
    }

    int block = 1;
    // The horizon bounds the walk as well as the duration does: even the largest duration
    // ReleaseMonths can return stops once both clocks have passed the last period.
    for (qint64 j = 1; j <= months && (q < count || s < count); ++j) {
        platform::Ui().ProcessEvents();
        remaining -= monthly;
        if (q >= 0 && q < count) {
            m_release->SetItem(q, m_release->GetItem(q) + monthly);
            if (balanceOn)
                m_balance->SetItem(q, m_balance->GetItem(q) - monthly);
        } else if (q < 0 && balanceOn) {
            m_balance->SetItem(0, m_balance->GetItem(0) - monthly);
        }
        // Subtracted because the financed capital lowers the imputed interest: 3 a month over a
        // full yearly period is stored as -36.
        if (costOn && s >= 0 && s < count)
            m_interest->SetItem(s, m_interest->GetItem(s) - interest);
        ++block;
        // r still names the last month of the finished block here, which is the month before the
        // next one, as MonthlyInterest expects; the increment must stay below this step.
        if (block > 12 && costOn) {
            interest = MonthlyInterest(r, remaining, monthly);
            block = 1;
        }
        ++m;
        ++r;
        q = time.MonthToPeriod(m);
        s = time.MonthToPeriod(r);
    }
}

void TFMBEObject::RecordDrillDown(const model::TRealList* series, std::uint8_t source0, std::uint8_t source1) const
{
    if (!series || series->IsZero())
        return;
    m_model.DrillDown().AddValues(source0, series, {m_name}, {m_id}, source1);
}

// Reads the release as ComputeSeries left it and ReceiptPeriod from the start month, so it must
// run before the cost side changes either. The early returns leave the balance series as changes
// per period, not as accumulated balances.
void TFMBEObject::BookGrantRelease(calc::TCalcResults* results, int balanceRow, bool contribution)
{
    if (!m_release)
        return;
    // Received inside the horizon without its balance item: nothing to release.
    if (!m_receiptBooked && ReceiptPeriod() >= 0)
        return;
    calc::TDrillDown& drillDown = m_model.DrillDown();
    const bool collecting = drillDown.IsActive(true);
    if (collecting)
        RecordDrillDown(m_release.get(), contribution ? 1 : 2, 1);
    const calc::TVari& vari = m_model.Vari();
    for (int i = 0; i < m_release->Count(); ++i) {
        const Extended d = m_release->GetItem(i);
        if (d == 0)
            continue;
        // The series count periods from 0, the report columns are asked for from 1.
        const int c = vari.GetColumn(i + 1);
        detail::AddToRows(results, calc::kReportBetriebsergebnis, {1, 2, 4}, c, d);
        detail::AddToRows(results, calc::kReportGuV, {1, 2, 3, 4, 6}, c, d);
        detail::AddToRows(results, calc::kReportAusgabewirksam, {2}, c, d);
        detail::AddToRows(results, calc::kReportAusgabewirksam, {6, contribution ? 7 : 8}, c, -d);
        detail::AddToRows(results, calc::kReportKapitalfluss, {3}, c, d);
        detail::AddToRows(results, calc::kReportKapitalfluss, {5}, c, -d);
        // The balance item loses what the result gains; the receipt and what
        // was released before the horizon lie in the item's or the opening
        // balance's bookings.
        detail::AddToRows(results, calc::kReportPlanbilanz, {12, 20, balanceRow}, c, -d);
    }
    if (m_balance) {
        // A running sum in place, which needs ascending order because each item builds on its
        // finished predecessor: 1800, -1200, -600 becomes 1800, 600, 0. The first item already is
        // a balance.
        for (int i = 1; i < m_balance->Count(); ++i)
            m_balance->SetItem(i, m_balance->GetItem(i) + m_balance->GetItem(i - 1));
        if (collecting)
            RecordDrillDown(m_balance.get(), 61, contribution ? 52 : 53);
    }
}

void TFMBEObject::BookInterestReport(calc::TCalcResults* results) const
{
    if (!m_interest)
        return;
    const calc::TVari& vari = m_model.Vari();
    for (int i = 0; i < m_interest->Count(); ++i)
        if (const Extended v = m_interest->GetItem(i); v != 0)
            detail::AddToRows(results, calc::kReportKostenarten, {1, 2, 4}, vari.GetColumn(i + 1), v);
}

// Books each part through the cost-centre and cost-unit cubes together, and does nothing when
// either is absent. In extended drill-down mode an observer on the cost-unit cube records the
// shares while the bookings run.
void TFMBEObject::BookCostUnits(calc::TCalcResults* results, std::int32_t costCentre, const TUmlageInfo& first,
                                const TUmlageInfo& second, std::initializer_list<TCostPart> parts) const
{
    calc::TBABCube* bab = calc::FindBABCube(results);
    calc::TKTCube* kt = calc::FindKTCube(results);
    if (!bab || !kt)
        return;
    calc::TDrillDown& drillDown = m_model.DrillDown();
    const calc::TBookingObserver previous = kt->OnBooking;
    if (drillDown.IsActive(true) && drillDown.GetMode() == calc::kDrillDownExtended) {
        structure::TStrukt& units = m_model.Strukt(structure::StructureKind::KT);
        // The new observer calls the earlier one first, so whoever listened before still hears
        // each booking. It captures references to this call's surroundings and therefore must not
        // stay on the cube after the function ends.
        kt->OnBooking = [this, &units, &drillDown, previous](calc::TKTCube& cube, std::int32_t nodeId,
                                                             const model::TRealList& series, std::int32_t element) {
            if (previous)
                previous(cube, nodeId, series, element);
            std::uint8_t source0 = 0;
            std::uint8_t source1 = 0;
            const model::TNode* node = units.FindNodeById(nodeId);
            // The cube tells every ancestor too; the share is the leaf's.
            if (node && node->ChildCount() == 0 && CostUnitSources(element, source0, source1))
                drillDown.AddValues(source0, &series, {m_name, node->GetCaption()}, {m_id, nodeId}, source1);
        };
    }
    // Restoring in a destructor puts the earlier observer back even when a booking throws.
    struct TRestore {
        calc::TKTCube* cube;
        calc::TBookingObserver observer;
        ~TRestore() { cube->OnBooking = observer; }
    } restore{kt, previous};
    for (const TCostPart& part : parts) {
        // A null series is allowed and skipped, so callers can pass a series without checking that
        // it was computed.
        if (!part.series || part.series->IsZero())
            continue;
        std::unique_ptr<calc::TCalcRec> request =
            calc::NewCalcRec(part.kind, calc::CalcRecText(part.kind), costCentre, part.series,
                             first.BookingTarget(), second.BookingTarget(), part.flags);
        calc::BookCalcRec(request.get(), bab, kt);
        calc::FreeCalcRec(request);
    }
}

// ------------------------------------------------------------ TFMObject

bool TFMObject::Prepare(TAbus* assets, bool overUsefulLife)
{
    std::unique_ptr<TAbuItem> asset;
    if (m_investment != -1 && assets)
        asset = assets->LoadItem(m_investment);

    // A percentage arrives as a negative amount: -20 with an investment of 50000 becomes 20 / 100
    // * 50000 = 10000. A negative amount without the percent mark is left as it is.
    if (m_amount < 0 && m_percent) {
        if (!asset)
            return false;
        m_amount = -m_amount / 100 * asset->GetInvest();
        if (!(m_amount > 0))
            return false;
    }

    if (asset) {
        // The asset's useful life replaces the duration that came from the entry's rate.
        if (overUsefulLife)
            m_duration = asset->GetNutzungsdauer();
        m_commissioningMonth = asset->GetInbetriebnahme();
        m_costCentre = asset->GetKST();
    } else {
        m_commissioningMonth = m_startMonth;
        m_costCentre = -1;
    }

    // "über Investition": the asset's allocation of its imputed costs, and
    // where that goes "über Kostenstelle" the asset's cost centre's.
    if (m_umlage.kind == kVorgabenUmlageInvestment) {
        if (asset) {
            const TUmlageInfo& own = asset->GetUmlage();
            // Three cases: a subsidy without a share of its own takes over the asset's allocation
            // whole; if both name a share, the subsidy's stays first and the asset's becomes the
            // second; if the asset has no share, only its rule for the rest is adopted.
            if (m_umlage.percentage == 0 || m_umlage.ktNodeId == -1) {
                m_umlage = own;
            } else if (own.percentage != 0 && own.ktNodeId != -1) {
                m_umlage.kind = kVorgabenUmlageNone;
                m_secondUmlage = own;
            } else {
                m_umlage.kind = own.kind;
                m_umlage.targetId = own.targetId;
            }
            if (m_umlage.kind == kUmlageUeberKostenstelle || m_secondUmlage.kind == kUmlageUeberKostenstelle) {
                if (model::TNode* node = m_model.Strukt(structure::StructureKind::KST).FindNodeById(asset->GetKST())) {
                    const TUmlageInfo rule = structure::TKSTInhalt(m_model, node).GetUmlage();
                    for (TUmlageInfo* u : {&m_umlage, &m_secondUmlage})
                        if (u->kind == kUmlageUeberKostenstelle) {
                            u->kind = rule.kind;
                            u->targetId = rule.targetId;
                        }
                }
            }
            // Resolution stops after one step. An allocation that still points to the cost centre,
            // because the node was not found or its own rule says the same, loses its rest rule
            // but keeps any share.
            for (TUmlageInfo* u : {&m_umlage, &m_secondUmlage})
                if (u->kind == kUmlageUeberKostenstelle)
                    u->kind = kVorgabenUmlageNone;
        } else {
            m_umlage.kind = kVorgabenUmlageNone;
        }
    }

    m_flags = kFMBESubsidyBalance | kFMBESubsidyCost;
    // The rule kind books cost units even when it names no target, which HasTarget alone would
    // refuse.
    if (HasTarget(m_umlage) || m_umlage.kind == kUmlageRule)
        m_flags |= kFMBEBookCostUnits;
    return true;
}

// False for another kind makes the observer in BookCostUnits record nothing; the booking itself is
// unaffected.
bool TFMObject::CostUnitSources(std::int32_t kind, std::uint8_t& source0, std::uint8_t& source1) const
{
    switch (kind) {
    case calc::kCalcRecSubsidyRelease:
        source0 = 105, source1 = 110;
        return true;
    case calc::kCalcRecImputedInterest:
        source0 = 104, source1 = 108;
        return true;
    case calc::kCalcRecImputedDepreciation:
        source0 = 103, source1 = 108;
        return true;
    default:
        return false;
    }
}

void TFMObject::Calculate(calc::TCalcResults* results, int)
{
    const TDissolutionSettings settings = SettingsOf(m_model);
    // The cost accounting follows the asset: when it is commissioned in
    // another month than the subsidy arrives, its interest is computed apart.
    int flags = m_flags & ~kFMBESubsidyCost;
    if ((m_flags & kFMBESubsidyCost) && m_startMonth == m_commissioningMonth)
        flags |= kFMBESubsidyCost;
    ComputeSeries(flags);

    // Has to precede the cost side, which may move the start month, negate the release or clear
    // part of it. A reserve skips this booking.
    if (m_treatment == kTreatmentGrant)
        BookGrantRelease(results, 21, false);

    if (m_flags & kFMBESubsidyCost) {
        if (!(flags & kFMBESubsidyCost)) {
            m_startMonth = m_commissioningMonth;
            // The second computation counts from the commissioning month and would replace the
            // release with one dated from there. Setting the first release aside keeps it dated
            // from the receipt, while only the interest follows the asset. The balance series is
            // dropped, having served its booking.
            std::unique_ptr<model::TRealList> release = std::move(m_release);
            ComputeSeries(kFMBESubsidyCost);
            m_release = std::move(release);
        }
        const model::TTime& time = m_model.Time();
        const calc::TVari& vari = m_model.Vari();
        const bool notDepreciated = settings.subsidyDepreciation == TFMBEProperties::kSubsidyNotDepreciated;
        if (notDepreciated) {
            if (settings.subsidyReleaseMode == kReleaseSubtractFromCost) {
                // Lowers the imputed depreciation instead of earning revenue.
                m_release->Scale(-1);
                for (int i = 0; i < m_release->Count(); ++i)
                    if (const Extended v = m_release->GetItem(i); v != 0)
                        detail::AddToRows(results, calc::kReportKostenarten, {1, 2, 3}, vari.GetColumn(i + 1), v);
            } else if (settings.releaseLimited) {
                // Clearing starts with the period holding the month after the limit. With yearly
                // periods, a limit in the last month of period 1 clears from period 2 on; a limit
                // in the middle of period 1 clears period 1 as well. A limit before the horizon
                // clears everything, the index being raised to 0.
                const int from = std::max(0, time.MonthToPeriod(settings.releaseLimitMonth + 1));
                for (int i = from; i < m_release->Count(); ++i)
                    m_release->SetItem(i, 0);
            }
        }
        BookInterestReport(results);
        if (m_flags & kFMBEBookCostUnits) {
            // When the subsidy does reduce the depreciation basis, its release has no place in the
            // cost accounting, and the interest is the one part booked.
            if (!notDepreciated)
                BookCostUnits(results, m_costCentre, m_umlage, m_secondUmlage,
                              {{calc::kCalcRecImputedInterest, m_interest.get(), calc::kCalcRecCosts}});
            else if (settings.subsidyReleaseMode == kReleaseSubtractFromCost)
                BookCostUnits(results, m_costCentre, m_umlage, m_secondUmlage,
                              {{calc::kCalcRecImputedDepreciation, m_release.get(), calc::kCalcRecCosts},
                               {calc::kCalcRecImputedInterest, m_interest.get(), calc::kCalcRecCosts}});
            else
                BookCostUnits(results, m_costCentre, m_umlage, m_secondUmlage,
                              {{calc::kCalcRecSubsidyRelease, m_release.get(), calc::kCalcRecRevenues},
                               {calc::kCalcRecImputedInterest, m_interest.get(), calc::kCalcRecCosts}});
        }
    }
    if (m_model.DrillDown().IsActive(true))
        m_model.DrillDown().Flush();
}

// ------------------------------------------------------------ TBEObject

bool TBEObject::CostUnitSources(std::int32_t kind, std::uint8_t& source0, std::uint8_t& source1) const
{
    switch (kind) {
    case calc::kCalcRecContributionRelease:
        source0 = 105, source1 = 111;
        return true;
    case calc::kCalcRecImputedInterest:
        source0 = 104, source1 = 109;
        return true;
    case calc::kCalcRecImputedDepreciation:
        source0 = 103, source1 = 108;
        return true;
    default:
        return false;
    }
}

void TBEObject::Calculate(calc::TCalcResults* results, int)
{
    const int costOption = SettingsOf(m_model).contributionCostOption;
    // One computation serves both when the balance sheet and the cost
    // accounting release alike.
    int flags = m_flags & ~kFMBEContributionCost;
    // Option 0 releases over the cost duration, which matches a grant of equal duration; option 1
    // releases nothing, which matches a reserve. Other pairings need a computation of their own.
    if ((m_flags & kFMBEContributionCost) && m_duration == m_costDuration &&
        ((costOption == 0 && m_treatment == kTreatmentGrant) || (costOption == 1 && m_treatment == kTreatmentReserve)))
        flags |= kFMBEContributionCost;
    ComputeSeries(flags);

    // An earmarked reserve stays as the item or the opening balance booked it.
    if (m_treatment == kTreatmentGrant)
        BookGrantRelease(results, 22, true);

    if (m_flags & kFMBEContributionCost) {
        if (!(flags & kFMBEContributionCost)) {
            // Overwrites the balance-sheet duration and, through ComputeSeries, the release, which
            // is why the grant booking above must already be done.
            m_duration = m_costDuration;
            ComputeSeries(kFMBEContributionCost);
        }
        BookInterestReport(results);
        if (m_flags & kFMBEBookCostUnits) {
            // Option 0 earns the release as revenue beside the interest; otherwise the release is
            // all 0 and only the interest is booked. A contribution has no cost centre and no
            // second allocation, hence the -1 and the empty allocation.
            if (costOption == 0)
                BookCostUnits(results, -1, m_umlage, TUmlageInfo{0, -1, 0, -1},
                              {{calc::kCalcRecContributionRelease, m_release.get(), calc::kCalcRecRevenues},
                               {calc::kCalcRecImputedInterest, m_interest.get(), calc::kCalcRecCosts}});
            else
                BookCostUnits(results, -1, m_umlage, TUmlageInfo{0, -1, 0, -1},
                              {{calc::kCalcRecImputedInterest, m_interest.get(), calc::kCalcRecCosts}});
        }
    }
    if (m_model.DrillDown().IsActive(true))
        m_model.DrillDown().Flush();
}

// ------------------------------------------------------------ TFMBECalcList

TFMBECalcList::TFMBECalcList(structure::TPlanModel& model, TAbus* assets) : m_model(model), m_assets(assets) {}

TFMBECalcList::~TFMBECalcList() = default;

// Negative amounts pass, since a percentage is stored that way. The fields are filled before
// Prepare because it works on them, and an object it rejects is destroyed here without entering
// the list.
void TFMBECalcList::AddFM(const TFMEntry& entry)
{
    if (entry.amount == 0)
        return;
    auto object = std::make_unique<TFMObject>(m_model);
    object->m_startMonth = entry.startMonth;
    object->m_treatment = entry.treatment;
    object->m_duration = ReleaseMonths(entry.rate);
    object->m_amount = entry.amount;
    object->m_investment = entry.investment;
    object->m_percent = entry.percent;
    object->m_name = entry.name;
    object->m_id = entry.id;
    object->m_umlage = entry.umlage;
    object->m_receiptBooked = entry.receiptBooked;
    if (object->Prepare(m_assets, entry.overUsefulLife))
        m_objects.push_back(std::move(object));
}

void TFMBECalcList::AddBE(const TBEEntry& entry)
{
    // Stricter than for subsidies: negative and NaN amounts are refused as well, as contributions
    // know no percentage form.
    if (!(entry.amount > 0))
        return;
    auto object = std::make_unique<TBEObject>(m_model);
    object->m_startMonth = entry.startMonth;
    object->m_commissioningMonth = entry.startMonth;
    object->m_treatment = entry.treatment;
    object->m_duration = ReleaseMonths(entry.balanceRate);
    object->m_amount = entry.amount;
    object->m_costDuration = ReleaseMonths(entry.costRate);
    object->m_name = entry.name;
    object->m_id = entry.id;
    object->m_umlage = entry.umlage;
    object->m_receiptBooked = entry.receiptBooked;
    object->m_flags = kFMBEContributionBalance | kFMBEContributionCost;
    if (HasTarget(entry.umlage))
        object->m_flags |= kFMBEBookCostUnits;
    m_objects.push_back(std::move(object));
}

void TFMBECalcList::Calculate(calc::TCalcResults* results)
{
    // The pending messages run in the middle of this iteration, so nothing they trigger may add to
    // m_objects: a growing vector would invalidate the loop.
    for (const auto& object : m_objects) {
        platform::Ui().ProcessEvents();
        object->Calculate(results, 0);
    }
}

} // namespace finance
