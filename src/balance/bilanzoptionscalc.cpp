// The calculation step of the opening balance's items: report postings,
// imputed interest, cube bookings and drill-down records.
#include "balance/bilanzoptions.h"

#include "calc/babcube.h"
#include "calc/booking.h"
#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/fmbeproperties.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/tree.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace balance {

namespace {

// The texts of the cube bookings.
const QString kTextDepreciation = QStringLiteral("kalkulatorische Abschreibungen");
const QString kTextInterest = QStringLiteral("kalkulatorische Zinsen");
const QString kTextSubsidyRelease = QStringLiteral("Auflösung Fördermittel");
const QString kTextContributionRelease = QStringLiteral("Auflösung Beiträge");
const QString kTextLoanInterest = QStringLiteral("Zinsen Fremdkapital");

// Adds to rows of the report tables of one pass; a missing table or a row
// of 0 or less takes nothing, and a row beyond the table goes nowhere.
class TPoster {
public:
    // Looks up each report table once and keeps the pointer under its report number, so the Add
    // calls inside the period loops only index an array.
    explicit TPoster(calc::TCalcResults* results)
    {
        for (int number = 0; number < calc::kReportCount; ++number)
            m_tables[std::size_t(number)] = calc::FindResultTable(results, number);
    }

    // Puts the same value into each listed row and adds nothing up by itself. A caller therefore
    // has to name the total and subtotal rows along with the detail row, or the totals miss the
    // posting.
    void Add(int report, std::initializer_list<int> rows, int column, Extended value) const
    {
        if (calc::TKumuFeld* table = m_tables[std::size_t(report)])
            for (int row : rows)
                if (row > 0)
                    table->AddValue(row, column, value);
    }

    // The liquidity plan's "SALDO".
    void AddLast(int report, int column, Extended value) const
    {
        // Rows count from 1, so the row count is also the index of the last row.
        if (calc::TKumuFeld* table = m_tables[std::size_t(report)])
            table->AddValue(table->GetRowCount(), column, value);
    }

private:
    // Borrowed pointers, not owned here. The braces start them as null, which is what Add and
    // AddLast test for.
    std::array<calc::TKumuFeld*, calc::kReportCount> m_tables{};
};

// What every item reads of the model during its step.
struct TStep {
    // Built anew in each item's Calc, so the settings are read once per item. It holds references
    // into the model, which has to outlive it.
    explicit TStep(structure::TPlanModel& model)
        : model(model),
          vari(model.Vari()),
          drillDown(model.DrillDown()),
          periods(model.Time().GetPeriodCount()),
          monthsPerPeriod(model.Time().MonthsPerPeriod()),
          interestAtStart(model.KalkKost().GetInterestDate() == model::kInterestDateStart),
          collecting(drillDown.IsActive(true))
    {
    }

    // Column of period i (from 0).
    int Column(int i) const { return vari.GetColumn(i + 1); }
    // The period's share of the yearly imputed interest rate.
    Extended Rate(int i) const { return model.KalkKost().GetInterestRate(i) * monthsPerPeriod / 12; }

    structure::TPlanModel& model;
    const calc::TVari& vari;
    calc::TDrillDown& drillDown;
    int periods;
    // Scales the yearly rate in Rate: with 3 months per period, a yearly 0.06 becomes 0.06 * 3 /
    // 12 = 0.015.
    int monthsPerPeriod;
    // Decides whether a period's interest is taken on the capital before that period's
    // depreciation and releases (true) or after them (false).
    bool interestAtStart;
    bool collecting;
};

// The bookings of one item onto the BAB and the cost-unit cube: only when
// both cubes are among the results. While the run collects drill-down in
// the extended mode, the item's AddDrillDown hears every cost-unit booking;
// the cube's former listener comes back at the end.
class TCubeBooking {
public:
    // Without both cubes the object stays inert: no listener is exchanged, Book returns at once
    // and the destructor does nothing.
    TCubeBooking(TBilanzObjectEx& item, const TStep& step, calc::TCalcResults* results)
        : m_item(item), m_bab(calc::FindBABCube(results)), m_kt(calc::FindKTCube(results))
    {
        if (!Active())
            return;
        // The copy must be taken before the new listener is assigned, as the destructor restores
        // from it.
        m_previous = m_kt->OnBooking;
        m_installed = true;
        // The listener captures this object, so it must not stay on the cube longer than the
        // object lives. Outside the extended mode the old listener simply stays in place.
        if (step.collecting && step.drillDown.GetMode() == calc::kDrillDownExtended)
            m_kt->OnBooking = [this](calc::TKTCube& cube, std::int32_t nodeId, const model::TRealList& series,
                                     std::int32_t element) {
                // The former listener may be empty, and calling an empty one would throw. It is
                // served first, then the item.
                if (m_previous)
                    m_previous(cube, nodeId, series, element);
                m_item.AddDrillDown(true, nodeId, series, element);
            };
    }
    // Restores the listener even when it was not replaced, which then changes nothing. Callers
    // close the scope around this object so that it happens before the next item is calculated.
    ~TCubeBooking()
    {
        if (m_installed)
            m_kt->OnBooking = std::move(m_previous);
    }
    // A copy would restore the listener a second time, and the installed lambda would still point
    // at the first object.
    TCubeBooking(const TCubeBooking&) = delete;
    TCubeBooking& operator=(const TCubeBooking&) = delete;

    bool Active() const { return m_bab && m_kt; }

    // One request with the item's apportionment record first and the empty
    // record second; an all-zero series is not booked.
    void Book(std::int32_t kind, const QString& text, const model::TRealList& series, std::int32_t flags)
    {
        if (!Active() || series.IsZero())
            return;
        std::unique_ptr<calc::TCalcRec> request = calc::NewCalcRec(
            kind, text, -1, &series, m_item.GetUmlage().BookingTarget(), calc::TBookingTarget(), flags);
        // The cost-unit listener runs during the booking and leads to AddDrillDown, which reads
        // the item's context. Id, Name and Kind must therefore be set before Book is called.
        calc::BookCalcRec(request.get(), m_bab, m_kt);
        calc::FreeCalcRec(request);
    }

private:
    TBilanzObjectEx& m_item;
    calc::TBABCube* m_bab;
    calc::TKTCube* m_kt;
    calc::TBookingObserver m_previous;
    bool m_installed = false;
};

// A released subsidy in the cost accounting of an old-asset group or a
// subsidy item, only when subsidised parts are not depreciated: subtracted
// from the costs (report 6 and imputed depreciation) or, released as
// revenue, up to the limit month.
void BookSubsidyCosts(const TStep& step, const TBilanzCalcPass& pass, const TPoster& poster, TCubeBooking& cubes,
                      TDDRecord& context, const model::TRealList& releases)
{
    const TFMBEOptions& options = pass.options;
    if (options.subsidyDepreciation != 0)
        return;
    // Works on a copy because both branches below change the series, while the item's own releases
    // must stay as they are.
    model::TRealList r = releases;
    // Mode 0 treats a release as negative depreciation. After a depreciation of 500 posted by an
    // old-asset group, a release of 100 adds -100 to the same three rows, leaving 400.
    if (options.subsidyReleaseMode == 0) {
        for (int i = 0; i < r.Count(); ++i) {
            platform::Ui().ProcessEvents();
            const Extended v = -r.GetItem(i);
            r.SetItem(i, v);
            if (v != 0)
                poster.Add(calc::kReportKostenarten, {1, 2, 3}, step.Column(i), v);
        }
        // The booking kind is depreciation but the context says subsidy release. AddDrillDown
        // tells the two apart by this: it records the pair (103, 108) here and (103, 104) for the
        // real depreciation.
        context.Kind = calc::kCalcRecSubsidyRelease;
        cubes.Book(calc::kCalcRecImputedDepreciation, kTextDepreciation, r, calc::kCalcRecCosts);
        return;
    }
    if (options.releaseLimited) {
        // The first period to be cleared is that of the month after the limit, held at 0 or above
        // so that it can serve as an index. If it is 3, periods 0 to 2 keep their releases and the
        // rest become 0.
        const int from = std::max(0, step.model.Time().MonthToPeriod(options.releaseLimitMonth + 1));
        for (int i = from; i < r.Count(); ++i)
            r.SetItem(i, 0);
    }
    // In this branch the releases keep their positive sign and go to the cubes alone; no report
    // table is posted.
    context.Kind = calc::kCalcRecSubsidyRelease;
    cubes.Book(calc::kCalcRecSubsidyRelease, kTextSubsidyRelease, r, calc::kCalcRecRevenues);
}

// A subsidy release that the balance sheet shows as grant income.
void PostSubsidyRelease(const TPoster& poster, int c, Extended s)
{
    // The release is income without a payment, so the liquidity plan is left out. What row 3 of
    // the capital flow gains, row 5 loses, and the gain in row 2 of kReportAusgabewirksam is
    // likewise taken back in rows 6 and 8.
    poster.Add(calc::kReportBetriebsergebnis, {1, 2, 4}, c, s);
    poster.Add(calc::kReportKapitalfluss, {3}, c, s);
    poster.Add(calc::kReportKapitalfluss, {5}, c, -s);
    // The same rows received the opening residual value in the first column, so each release
    // reduces what was entered there.
    poster.Add(calc::kReportPlanbilanz, {12, 20, 21}, c, -s);
    poster.Add(calc::kReportGuV, {1, 2, 3, 4, 6}, c, s);
    poster.Add(calc::kReportAusgabewirksam, {2}, c, s);
    poster.Add(calc::kReportAusgabewirksam, {6, 8}, c, -s);
}

} // namespace

TFMBEOptions TFMBEOptions::Of(structure::TPlanModel& model)
{
    TFMBEOptions options;
    // The limit month falls back to the plan's first month. Without a properties entry the
    // remaining fields keep the defaults of the struct.
    options.releaseLimitMonth = model.Time().GetBeginMonth();
    if (const auto* p = model.Options().Find<finance::TFMBEProperties>()) {
        options.subsidyBalanceOption = p->GetSubsidyBalanceOption();
        options.contributionBalanceOption = p->GetContributionBalanceOption();
        options.contributionCostOption = p->GetContributionCostOption();
        options.subsidyDepreciation = p->GetSubsidyDepreciation();
        options.subsidyReleaseMode = p->GetSubsidyReleaseMode();
        options.releaseLimited = p->GetReleaseLimited();
        options.releaseLimitMonth = p->GetReleaseLimitMonth();
    }
    return options;
}

// ------------------------------------------------------------ drill-down

// Own records (for-cost-unit false), kind -> (SOURCE_0, SOURCE_1):
//   3 -> (2, 11), 4 -> (1, 11), 5 -> (11, 6), 7 -> (8, 11), -999 -> (61, 54),
//   -888 -> (61, 53), -777 -> (61, 52), -666 -> (12, 7)
// with the context's id and name. Cost-unit records (for-cost-unit true),
// booking kind -> pair, with the context and the node as two id/name pairs:
//   3 -> (105, 110); 4 -> (105, 111); 6 -> (104, 108 / 109 / 107 while the
//   context's kind is 3 / 4 / 6, else 0); 7 -> (103, 108 while the context's
//   kind is 3, else 104).
// Any other kind records nothing; so does a node that the cost-unit tree
// does not have.
void TBilanzObject::AddDrillDown(bool forCostUnit, std::int32_t nodeId, const model::TRealList& series,
                                 std::int32_t kind)
{
    // An item without a model has no drill-down to write to.
    if (!m_model)
        return;
    calc::TDrillDown& drillDown = m_model->DrillDown();
    if (!drillDown.IsActive(true))
        return;
    // A placeholder only: each case that reaches AddValues sets both sources, and the defaults
    // return before that.
    int source0 = -1;
    int source1 = 0;
    if (!forCostUnit) {
        switch (kind) {
        case calc::kCalcRecSubsidyRelease: source0 = 2, source1 = 11; break;
        case calc::kCalcRecContributionRelease: source0 = 1, source1 = 11; break;
        case calc::kCalcRecInterest: source0 = 11, source1 = 6; break;
        case calc::kCalcRecImputedDepreciation: source0 = 8, source1 = 11; break;
        case kDDLoanResidual: source0 = 61, source1 = 54; break;
        case kDDSubsidyResidual: source0 = 61, source1 = 53; break;
        case kDDContributionResidual: source0 = 61, source1 = 52; break;
        case kDDRepayment: source0 = 12, source1 = 7; break;
        default: return;
        }
        // An own record carries one name and one id. The node id is not used here, which is why
        // the callers pass -1.
        drillDown.AddValues(std::uint8_t(source0), &series, {m_ddContext.Name}, {m_ddContext.Id},
                            std::uint8_t(source1));
        return;
    }
    switch (kind) {
    case calc::kCalcRecSubsidyRelease: source0 = 105, source1 = 110; break;
    case calc::kCalcRecContributionRelease: source0 = 105, source1 = 111; break;
    case calc::kCalcRecImputedInterest:
        source0 = 104;
        // Tells whose interest it is, since the booking kind is the same for all items. A subsidy
        // item books with context kind 3 and gives 108, a contribution with 4 gives 109, an
        // old-asset group with 6 gives 107.
        source1 = m_ddContext.Kind == 3 ? 108 : m_ddContext.Kind == 4 ? 109 : m_ddContext.Kind == 6 ? 107 : 0;
        break;
    case calc::kCalcRecImputedDepreciation:
        source0 = 103;
        // Kind 3 marks depreciation lowered by a subsidy release, as set in BookSubsidyCosts; the
        // plain depreciation of an old-asset group ends up at 104.
        source1 = m_ddContext.Kind == 3 ? 108 : 104;
        break;
    default: return;
    }
    // The record needs the node's caption as well as its id, so the node has to be found first.
    const model::TNode* node = m_model->Strukt(structure::StructureKind::KT).FindNodeById(nodeId);
    if (!node)
        return;
    drillDown.AddValues(std::uint8_t(source0), &series, {m_ddContext.Name, node->GetCaption()},
                        {m_ddContext.Id, nodeId}, std::uint8_t(source1));
}

// ------------------------------------------------------------ TAfaObject

void TAfaObject::Calc(const TBilanzCalcPass& pass, int index, std::int32_t sourceId)
{
    if (!Model())
        return;
    const TStep step(*Model());
    const TPoster poster(pass.results);
    const TFMBEOptions& options = pass.options;
    // With a first row of 5, the group at index 2 posts to row 7, and the row just above the
    // groups is 4. Without a first row both become 0, which TPoster skips.
    const int groupRow = pass.afaFirstRow > 0 ? pass.afaFirstRow + index : 0;
    const int oldAssetsRow = pass.afaFirstRow > 0 ? pass.afaFirstRow - 1 : 0;

    // Opening values.
    const int c1 = step.Column(0);
    // Opening values go into the first column alone; the loop below then posts the movements to
    // the same rows with the opposite sign.
    if (m_restbuchwert != 0) {
        poster.Add(calc::kReportAnlagevermoegen, {1, oldAssetsRow, groupRow}, c1, m_restbuchwert);
        poster.Add(calc::kReportPlanbilanz, {1, 2, 3}, c1, m_restbuchwert);
    }
    // Option 0 shows the full subsidy amount and never reduces it, option 1 shows the residual
    // value and releases it period by period. Other values post nothing to the balance sheet.
    if (options.subsidyBalanceOption == 0 && m_fmSumme != 0)
        poster.Add(calc::kReportPlanbilanz, {12, 13, 15}, c1, m_fmSumme);
    else if (options.subsidyBalanceOption == 1 && m_fmRestwert != 0)
        poster.Add(calc::kReportPlanbilanz, {12, 20, 21}, c1, m_fmRestwert);

    // The subsidies lower the capital that bears imputed interest; their
    // releases raise it again, whatever the balance sheet makes of them.
    Extended t = m_restbuchwert - m_fmRestwert;
    Extended z = 0;
    model::TRealList interest(step.periods);
    model::TRealList residual(step.periods);
    Extended lastResidual = m_fmRestwert;
    // The order within a period matters. With book value 1000, subsidy residual 200 and a period
    // rate of 0.01, interest at the start is 800 * 0.01 = 8. If depreciation of 100 and a release
    // of 20 come first, the capital is 720 and the interest 7.2.
    for (int i = 0; i < step.periods; ++i) {
        const int c = step.Column(i);
        if (step.interestAtStart) {
            // Where the subsidies exceed the book value the capital is negative; the lower bound
            // of 0 keeps this from turning into negative costs.
            z = std::max<Extended>(t * step.Rate(i), 0);
            interest.SetItem(i, z);
        }
        if (const Extended a = m_abschreibungen.GetItem(i); a != 0) {
            poster.Add(calc::kReportAnlagevermoegen, {1, oldAssetsRow, groupRow}, c, -a);
            poster.Add(calc::kReportBetriebsergebnis, {1, 9}, c, -a);
            // Depreciation is positive in the cost report and negative in the result reports above
            // and below.
            poster.Add(calc::kReportKostenarten, {1, 2, 3}, c, a);
            poster.Add(calc::kReportKapitalfluss, {3}, c, -a);
            poster.Add(calc::kReportKapitalfluss, {4}, c, a);
            poster.Add(calc::kReportPlanbilanz, {1, 2, 3}, c, -a);
            poster.Add(calc::kReportGuV, {1, 2, 3, 11}, c, -a);
            poster.Add(calc::kReportAusgabewirksam, {2}, c, -a);
            poster.Add(calc::kReportAusgabewirksam, {3, 4}, c, a);
            t -= a;
        }
        const Extended s = m_aufloesungen.GetItem(i);
        // The capital follows the release under every balance option; only the balance and result
        // postings depend on option 1.
        if (s != 0) {
            t += s;
            if (options.subsidyBalanceOption == 1)
                PostSubsidyRelease(poster, c, s);
        }
        // Tracks the subsidy still unreleased at the end of each period, for the drill-down record
        // only.
        lastResidual -= s;
        residual.SetItem(i, lastResidual);
        if (!step.interestAtStart) {
            z = std::max<Extended>(step.Rate(i) * t, 0);
            interest.SetItem(i, z);
        }
        if (z != 0)
            poster.Add(calc::kReportKostenarten, {1, 2, 4}, c, z);
    }

    TDDRecord& context = Context();
    // AddDrillDown takes id and name from the context, so both are set before the first record.
    // Own records ignore the context's kind.
    if (step.collecting) {
        context.Id = sourceId;
        context.Name = GetName();
        AddDrillDown(false, -1, m_abschreibungen, calc::kCalcRecImputedDepreciation);
        AddDrillDown(false, -1, m_aufloesungen, calc::kCalcRecSubsidyRelease);
        AddDrillDown(false, -1, residual, kDDSubsidyResidual);
    }

    {
        // The extra scope ends the cube bookings, and with them the listener, before the
        // drill-down is flushed.
        TCubeBooking cubes(*this, step, pass.results);
        if (cubes.Active()) {
            context.Id = sourceId;
            context.Name = GetName();
            context.Kind = calc::kCalcRecImputedDepreciation;
            cubes.Book(calc::kCalcRecImputedDepreciation, kTextDepreciation, m_abschreibungen, calc::kCalcRecCosts);
            // Needed before the interest booking: with kind 6 AddDrillDown records 107 as the
            // second source.
            context.Kind = calc::kCalcRecImputedInterest;
            cubes.Book(calc::kCalcRecImputedInterest, kTextInterest, interest, calc::kCalcRecCosts);
            BookSubsidyCosts(step, pass, poster, cubes, context, m_aufloesungen);
        }
    }
    // Comes last because the cube bookings above may still add records for this item.
    if (step.collecting)
        step.drillDown.Flush();
}

// ------------------------------------------------------------ TFMObject

void TFMObject::Calc(const TBilanzCalcPass& pass, int, std::int32_t sourceId)
{
    if (!Model())
        return;
    const TStep step(*Model());
    const TPoster poster(pass.results);
    const TFMBEOptions& options = pass.options;
    // Governs the balance sheet and the drill-down records. The interest relief and the cost
    // bookings take place either way.
    const bool released = options.subsidyBalanceOption == 1;

    const int c1 = step.Column(0);
    if (options.subsidyBalanceOption == 0 && m_fmSumme != 0)
        poster.Add(calc::kReportPlanbilanz, {12, 13, 15}, c1, m_fmSumme);
    else if (released && m_fmRestwert != 0)
        poster.Add(calc::kReportPlanbilanz, {12, 20, 21}, c1, m_fmRestwert);

    // The subsidy's residual relieves the imputed interest.
    Extended f = m_fmRestwert;
    Extended g = 0;
    model::TRealList interest(step.periods);
    model::TRealList residual(step.periods);
    // Without release the series is filled too but never recorded, as the drill-down block below
    // requires the same flag.
    Extended lastResidual = released ? m_fmRestwert : 0;
    for (int i = 0; i < step.periods; ++i) {
        const int c = step.Column(i);
        if (step.interestAtStart) {
            // The bound is applied before the sign is turned, so the result is never above 0. A
            // residual of 500 at a period rate of 0.01 gives -5, which lowers the interest costs.
            g = -std::max<Extended>(f * step.Rate(i), 0);
            interest.SetItem(i, g);
        }
        const Extended s = m_aufloesungen.GetItem(i);
        if (s != 0) {
            // Each release shrinks the residual and so the relief of the following periods, and of
            // this one if interest is taken at the end.
            f -= s;
            if (released)
                PostSubsidyRelease(poster, c, s);
        }
        lastResidual -= s;
        residual.SetItem(i, lastResidual);
        if (!step.interestAtStart) {
            g = -std::max<Extended>(f * step.Rate(i), 0);
            interest.SetItem(i, g);
        }
        if (g != 0)
            poster.Add(calc::kReportKostenarten, {1, 2, 4}, c, g);
    }

    TDDRecord& context = Context();
    // Stricter than for old assets: a subsidy that the balance sheet does not release leaves no
    // own records.
    if (step.collecting && released) {
        context.Id = sourceId;
        context.Name = GetName();
        AddDrillDown(false, -1, m_aufloesungen, calc::kCalcRecSubsidyRelease);
        AddDrillDown(false, -1, residual, kDDSubsidyResidual);
    }

    {
        TCubeBooking cubes(*this, step, pass.results);
        if (cubes.Active()) {
            // Set again because the block above is skipped when nothing is released, while the
            // cube listener may still need id and name.
            context.Id = sourceId;
            context.Name = GetName();
            // Kind 3 makes AddDrillDown file the interest under (104, 108), apart from that of
            // contributions and old assets.
            context.Kind = calc::kCalcRecSubsidyRelease;
            cubes.Book(calc::kCalcRecImputedInterest, kTextInterest, interest, calc::kCalcRecCosts);
            BookSubsidyCosts(step, pass, poster, cubes, context, m_aufloesungen);
        }
    }
    if (step.collecting)
        step.drillDown.Flush();
}

// ------------------------------------------------------------ TBEObject

void TBEObject::Calc(const TBilanzCalcPass& pass, int, std::int32_t sourceId)
{
    if (!Model())
        return;
    const TStep step(*Model());
    const TPoster poster(pass.results);
    const TFMBEOptions& options = pass.options;
    // Here option 0 means release, whereas for subsidies it is option 1. Balance sheet and cost
    // accounting are switched separately, so one may release while the other does not.
    const bool released = options.contributionBalanceOption == 0;
    const bool costReleased = options.contributionCostOption == 0;
    // Index 0 of releases and residual values serves the balance sheet, index 1 the cost
    // accounting; the two must not be mixed.
    const model::TRealList& l0 = m_aufloesungen[0];
    const model::TRealList& l1 = m_aufloesungen[1];

    const int c1 = step.Column(0);
    model::TRealList residual(step.periods);
    if (released) {
        if (m_restwert[0] != 0)
            poster.Add(calc::kReportPlanbilanz, {12, 20, 22}, c1, m_restwert[0]);
    } else if (options.contributionBalanceOption == 1) {
        if (GetBetrag() != 0)
            poster.Add(calc::kReportPlanbilanz, {12, 13, 15}, c1, GetBetrag());
        // A reserve is never released: the amount stands at the start alone.
        residual.SetItem(0, GetBetrag());
    }

    // With release the relieving capital starts at the residual value and falls; without it the
    // full amount counts in every period. At a period rate of 0.01 and interest at the end, 600
    // with releases of 50 gives -5.5, then -5, while an unreleased 600 stays at -6.
    Extended k = costReleased ? m_restwert[1] : GetBetrag();
    Extended g = 0;
    model::TRealList interest(step.periods);
    Extended lastResidual = m_restwert[0];
    for (int i = 0; i < step.periods; ++i) {
        const int c = step.Column(i);
        if (step.interestAtStart) {
            g = -std::max<Extended>(k * step.Rate(i), 0);
            interest.SetItem(i, g);
        }
        // Outside this branch the residual series is left alone, so a reserve keeps the entry made
        // before the loop.
        if (released) {
            const Extended b = l0.GetItem(i);
            if (b != 0) {
                poster.Add(calc::kReportBetriebsergebnis, {1, 2, 4}, c, b);
                poster.Add(calc::kReportKapitalfluss, {3}, c, b);
                poster.Add(calc::kReportKapitalfluss, {5}, c, -b);
                poster.Add(calc::kReportPlanbilanz, {12, 20, 22}, c, -b);
                poster.Add(calc::kReportGuV, {1, 2, 3, 4, 6}, c, b);
                poster.Add(calc::kReportAusgabewirksam, {2}, c, b);
                poster.Add(calc::kReportAusgabewirksam, {6, 7}, c, -b);
            }
            lastResidual -= b;
            residual.SetItem(i, lastResidual);
        }
        // Uses the cost releases, not those of the balance sheet, and has to precede the interest
        // taken at the period's end.
        if (costReleased)
            k -= l1.GetItem(i);
        if (!step.interestAtStart) {
            g = -std::max<Extended>(k * step.Rate(i), 0);
            interest.SetItem(i, g);
        }
        if (g != 0)
            poster.Add(calc::kReportKostenarten, {1, 2, 4}, c, g);
    }

    TDDRecord& context = Context();
    if (step.collecting) {
        context.Id = sourceId;
        context.Name = GetName();
        if (released)
            AddDrillDown(false, -1, l0, calc::kCalcRecContributionRelease);
        // Recorded in either case, so a reserve shows up with its amount even though it has no
        // releases to record.
        AddDrillDown(false, -1, residual, kDDContributionResidual);
    }

    {
        TCubeBooking cubes(*this, step, pass.results);
        if (cubes.Active()) {
            context.Id = sourceId;
            context.Name = GetName();
            // One kind serves both bookings below: the interest becomes (104, 109), and the
            // release is filed by its booking kind alone.
            context.Kind = calc::kCalcRecContributionRelease;
            cubes.Book(calc::kCalcRecImputedInterest, kTextInterest, interest, calc::kCalcRecCosts);
            if (costReleased)
                cubes.Book(calc::kCalcRecContributionRelease, kTextContributionRelease, l1, calc::kCalcRecRevenues);
        }
    }
    if (step.collecting)
        step.drillDown.Flush();
}

// ------------------------------------------------------------ TKreditObject

void TKreditObject::Calc(const TBilanzCalcPass& pass, int index, std::int32_t sourceId)
{
    if (!Model())
        return;
    const TStep step(*Model());
    const TPoster poster(pass.results);
    // A first row of 8 puts the loan at index 1 into row 9 of the repayment and interest plans.
    // With no first row only their row 1 is posted.
    const int loanRow = pass.kreditFirstRow > 0 ? pass.kreditFirstRow + index : 0;

    if (m_restschuld != 0)
        poster.Add(calc::kReportPlanbilanz, {12, 25, 26}, step.Column(0), m_restschuld);

    model::TRealList residual(step.periods);
    Extended lastResidual = m_restschuld;
    for (int i = 0; i < step.periods; ++i) {
        const int c = step.Column(i);
        const Extended t = m_tilgungen.GetItem(i);
        // A repayment is a payment that also reduces the debt. One of 100 takes 100 from the
        // liquidity plan and from both groups of balance rows, 1, 5, 11 and 12, 25, 26, while the
        // repayment and debt service plans show it as +100.
        if (t != 0) {
            poster.Add(calc::kReportKapitalfluss, {1, 10, 12}, c, -t);
            poster.Add(calc::kReportLiquiditaet, {12, 16}, c, -t);
            poster.AddLast(calc::kReportLiquiditaet, c, -t);
            poster.Add(calc::kReportTilgungsplan, {1, loanRow}, c, t);
            poster.Add(calc::kReportPlanbilanz, {1, 5, 11, 12, 25, 26}, c, -t);
            poster.Add(calc::kReportSchuldendienst, {1, 2}, c, t);
            poster.Add(calc::kReportAusgabewirksam, {1, 9, 10}, c, -t);
        }
        // The residual is taken after the period's repayment: 10000 with repayments of 2500 gives
        // 7500, then 5000.
        lastResidual -= t;
        residual.SetItem(i, lastResidual);
        // The interest series is used as it stands, not derived from the residual debt.
        const Extended z = m_zinsen.GetItem(i);
        if (z != 0) {
            poster.Add(calc::kReportKapitalfluss, {1, 2, 3}, c, -z);
            poster.Add(calc::kReportLiquiditaet, {12, 17}, c, -z);
            poster.AddLast(calc::kReportLiquiditaet, c, -z);
            poster.Add(calc::kReportZinsplan, {1, loanRow}, c, z);
            // Interest leaves the debt rows 12, 25 and 26 untouched, unlike a repayment; it
            // reduces rows 1, 5 and 11 and goes through the profit and loss report.
            poster.Add(calc::kReportPlanbilanz, {1, 5, 11}, c, -z);
            poster.Add(calc::kReportGuV, {1, 2, 13, 17}, c, -z);
            poster.Add(calc::kReportAusgabewirksam, {1, 2}, c, -z);
            poster.Add(calc::kReportSchuldendienst, {1, 3}, c, z);
        }
    }

    TDDRecord& context = Context();
    if (step.collecting) {
        context.Id = sourceId;
        context.Name = GetName();
        // Interest and repayments are outflows: recorded with the sign reversed.
        model::TRealList reversed = m_zinsen;
        // Scales a copy, because the cube booking below needs the item's interest with its
        // positive sign.
        reversed.Scale(-1);
        AddDrillDown(false, -1, reversed, calc::kCalcRecInterest);
        reversed = m_tilgungen;
        reversed.Scale(-1);
        AddDrillDown(false, -1, reversed, kDDRepayment);
        AddDrillDown(false, -1, residual, kDDLoanResidual);
    }

    {
        TCubeBooking cubes(*this, step, pass.results);
        if (cubes.Active()) {
            context.Id = sourceId;
            context.Name = GetName();
            context.Kind = calc::kCalcRecInterest;
            // Only interest is a cost; repayments are not booked on the cubes. AddDrillDown has no
            // cost-unit case for this kind, so the listener records nothing for it.
            cubes.Book(calc::kCalcRecInterest, kTextLoanInterest, m_zinsen, calc::kCalcRecCosts);
        }
    }
    if (step.collecting)
        step.drillDown.Flush();
}

// ------------------------------------------------------------ TBilanzOptions

void TBilanzOptions::CalcAll(calc::TCalcResults* results)
{
    if (!m_model)
        return;
    TBilanzCalcPass pass;
    pass.results = results;
    pass.afaFirstRow = m_afaFirstRow;
    pass.kreditFirstRow = m_kreditFirstRow;
    // Read once for the whole pass, so all items are calculated under the same options.
    pass.options = TFMBEOptions::Of(*m_model);
    // Counts down across all lists without a restart, so no two items of a pass share an id. If
    // two lists hold 2 and 3 items, the second list starts at kFirstSourceId - 2. Changing the
    // order of lists or items changes the ids.
    std::int32_t sourceId = kFirstSourceId;
    for (TBilanzList& list : m_lists)
        for (int i = 0; i < list.Count(); ++i)
            list.Item(i)->Calc(pass, i, sourceId--);
}

} // namespace balance
