/*
 * Runs overdraft credits through the liquidity calculation: money is drawn and repaid on demand,
 * and the interest follows. The list loads the current variant's credits sorted by rate, draws
 * from the cheapest and repays the dearest first. Each movement at once changes the credit's
 * interest series for the settlements still ahead, so a period's interest is a plain sum. The list
 * remembers what interest it answered per period, and the final booking puts any difference into
 * the reports. Load comes first, SetPeriod before a period's movements, and BookInterest last,
 * since it empties the list.
 */
#include "finance/kkkredit.h"

#include "calc/babcube.h"
#include "calc/booking.h"
#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace finance {

namespace {

// Months between two settlements, indexed by the stored interval: 0 is yearly, 3 monthly.
constexpr int kIntervalMonths[4] = {12, 6, 3, 1};

// Every damaged field ends in this one exception, so callers need not tell the causes apart.
[[noreturn]] void BadRecord()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

// Line, opening draw and rate enter the period series, whose numbers end at
// Real48Max: a record beyond them is damaged.
bool InRange(Extended v)
{
    // The finite test rejects NaN and infinities; the limit applies to the magnitude, so negative
    // values pass.
    return std::isfinite(v) && std::fabs(v) <= platform::Real48Max();
}

Extended ReadInRange(platform::BinaryReader& reader)
{
    const Extended v = reader.ReadExtended();
    if (!InRange(v))
        BadRecord();
    return v;
}

} // namespace

// ------------------------------------------------------------ TKKKredit

TKKKredit::TKKKredit(const TVorgabenContext& context) : TVorgabenObject(context) {}

TKKKredit::~TKKKredit() = default;

std::unique_ptr<TKKKredit> TKKKredit::CreateFromBlob(const TVorgabenContext& context, const QByteArray& blob)
{
    // When reading throws, the unique_ptr frees the half-read credit and the caller gets none.
    auto credit = std::make_unique<TKKKredit>(context);
    credit->ReadBlob(blob, kRecordSize);
    return credit;
}

QString TKKKredit::GetTag() const
{
    return QStringLiteral("TKKKredit");
}

int TKKKredit::MonthsOfInterval() const
{
    // Falls back to 12 months for an index outside the table, so the lookup stays within its four
    // elements.
    return kIntervalMonths[m_interval < 4 ? m_interval : 0];
}

void TKKKredit::ReadRecord(platform::BinaryReader& reader)
{
    TVorgabenObject::ReadRecord(reader);
    // The base part has read the credit line without this limit, so it is checked here before the
    // credit's own fields.
    if (!InRange(GetAmount()))
        BadRecord();
    m_lender = reader.ReadShortString(kNameBlockSize);
    m_interval = reader.ReadU8();
    // A stored interval above monthly makes the record invalid, whereas SetInterval just ignores
    // such a value.
    if (m_interval > kMonthly)
        BadRecord();
    m_initialDraw = ReadInRange(reader);
    m_rate = ReadInRange(reader);
    // Bytes left over mean the record does not have this layout.
    if (!reader.AtEnd())
        BadRecord();
}

void TKKKredit::WriteRecord(platform::BinaryWriter& writer) const
{
    // Order and widths must mirror ReadRecord field by field: base part, lender block, interval
    // byte, opening draw, rate.
    TVorgabenObject::WriteRecord(writer);
    writer.WriteShortString(m_lender, kNameBlockSize);
    writer.WriteU8(m_interval);
    writer.WriteExtended(m_initialDraw);
    writer.WriteExtended(m_rate);
}

std::unique_ptr<TVorgabenObject> TKKKredit::Clone() const
{
    auto copy = std::make_unique<TKKKredit>(Context());
    copy->Assign(*this);
    return copy;
}

void TKKKredit::Assign(const TVorgabenObject& other)
{
    TVorgabenObject::Assign(other);
    const auto* credit = dynamic_cast<const TKKKredit*>(&other);
    // From an item of another kind only the base fields are taken over. The running state (drawn
    // amount, interest series) is not copied either; Prepare sets it up.
    if (!credit || credit == this)
        return;
    m_lender = credit->m_lender;
    m_interval = credit->m_interval;
    m_initialDraw = credit->m_initialDraw;
    m_rate = credit->m_rate;
}

void TKKKredit::SetLender(const QString& lender)
{
    // Longer names are cut here so that the text fits the record's fixed block.
    m_lender = lender.left(kMaxNameLength);
}

void TKKKredit::SetInterval(std::uint8_t interval)
{
    if (interval <= kMonthly)
        m_interval = interval;
}

void TKKKredit::SetInitialDraw(Extended amount)
{
    m_initialDraw = amount;
}

void TKKKredit::SetRate(Extended rate)
{
    m_rate = rate;
}

// Outside the booking call it simply answers the opening draw. With kVorgabenBook it puts that
// draw among the liabilities of the first period's balance sheet and returns 0; the row counter
// and the mode are not used.
Extended TKKKredit::Calculate(int period, int&, calc::TCalcResults* results, int)
{
    const Extended draw = GetEffectiveInitialDraw();
    if (period != kVorgabenBook)
        return draw;
    const calc::TVari& vari = Model().Vari();
    calc::TKumuFeld* balance = calc::FindResultTable(results, calc::kReportPlanbilanz);
    // A credit that is not part of the current variant leaves the balance sheet untouched.
    if (!balance || draw == 0 || !IsInVariant(vari.GetCurrentSlot()))
        return 0;
    // PASSIVA, D. Verbindlichkeiten, I. gegenüber Kreditinstituten.
    for (int row : {12, 25, 26})
        balance->AddValue(row, vari.GetColumn(1), draw);
    return 0;
}

// ------------------------------------------------------------ the liquidity calculation

Extended TKKKredit::GetFreeLine() const
{
    // With an opening draw above the line the difference would be negative; it is held at 0, so
    // Draw then lends nothing.
    const Extended free = GetAmount() - m_drawn;
    return free > 0 ? free : 0;
}

// Resets the running state and must come before drawing or repaying: the series gets the horizon's
// length, and the opening draw already carries interest.
void TKKKredit::Prepare()
{
    m_drawn = GetEffectiveInitialDraw();
    m_monthlyRate = m_rate / 12;
    m_interest = model::TRealList(Model().Time().GetPeriodCount());
    if (m_drawn > 0) {
        // Period -1 makes the accrual start at the horizon's first month, since the opening draw
        // is owed from the beginning. Starting from period 0 would leave out the first month's
        // interest.
        m_period = -1;
        Accrue(m_drawn, +1);
    }
    m_period = 0;
}

template <class Settle>
void TKKKredit::ForEachSettlement(Settle settle) const
{
    const model::TTime& time = Model().Time();
    const int interval = MonthsOfInterval();
    // A movement inside the horizon bears interest from the month after the one PeriodToMonth
    // gives for the current period.
    const int first = m_period < 0 ? time.GetBeginMonth() : time.PeriodToMonth(m_period) + 1;
    const int last = time.GetEndMonth();
    int months = 0;
    for (int i = first; i <= last; ++i) {
        ++months;
        // Months without a settlement only raise the counter. With an interval of 3 and month
        // numbers 2 to 6, settle is called at 3 with 2 months and at 6 with 3 months. Months after
        // the last settlement in the horizon are not passed on.
        if (model::TTime::MonthOfIndex(i) % interval != 0)
            continue;
        settle(time.MonthToPeriod(i), months);
        months = 0;
    }
}

void TKKKredit::Accrue(Extended x, int sign)
{
    // Written as negated comparisons so that NaN also ends here and cannot enter the series.
    if (!(x > 0) || !(m_monthlyRate > 0))
        return;
    // For 12000 at 6 % a year the monthly rate is 0.005 and this is 60; a settlement over 3 months
    // then adds 180, or takes off 180 with sign -1.
    const Extended monthly = x * m_monthlyRate;
    ForEachSettlement(
        [&](int p, int months) { m_interest.SetItem(p, m_interest.GetItem(p) + sign * monthly * months); });
}

// The interest one unit drawn now causes within the current period itself. At 12 % a year with
// settlements in this period covering 2 months it is 0.02; it is 0 when no settlement ahead falls
// into the period. It walks the same settlements as Accrue, so it predicts exactly what Draw will
// add.
Extended TKKKredit::OwnPeriodShare() const
{
    if (!(m_monthlyRate > 0))
        return 0;
    int months = 0;
    ForEachSettlement([&](int p, int n) {
        if (p == m_period)
            months += n;
    });
    return m_monthlyRate * months;
}

Extended TKKKredit::Draw(Extended x)
{
    // The request is cut to the free line, and the return value is what was really lent; callers
    // must go on with that amount.
    x = std::min(x, GetFreeLine());
    if (!(x > 0))
        return 0;
    m_drawn += x;
    Accrue(x, +1);
    return x;
}

Extended TKKKredit::Repay(Extended x)
{
    // No more than the drawn amount can be repaid, so the debt does not fall below zero. The
    // negative accrual undoes interest only from the current period's settlements onwards.
    x = std::min(x, m_drawn);
    if (!(x > 0))
        return 0;
    m_drawn -= x;
    Accrue(x, -1);
    return x;
}

// ------------------------------------------------------------ TKKKreditList

TKKKreditList::TKKKreditList(const TVorgabenContext& context) : m_context(context) {}

TKKKreditList::~TKKKreditList() = default;

void TKKKreditList::Clear()
{
    // The record of charged interest goes together with the credits; kept alone, it would be
    // offset against the next calculation's interest.
    m_items.clear();
    m_charged.clear();
    m_period = 0;
}

void TKKKreditList::Insert(std::unique_ptr<TKKKredit> credit)
{
    // The first dearer credit marks the place, so rates ascend and credits of equal rate keep the
    // order in which they came. Draw and Repay rely on this order.
    const auto at = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const auto& item) { return item->GetRate() > credit->GetRate(); });
    credit->Prepare();
    // Has to follow Prepare, which sets the credit's period back to 0.
    credit->SetCurrentPeriod(m_period);
    m_items.insert(at, std::move(credit));
}

void TKKKreditList::Load()
{
    Clear();
    structure::TPlanModel& model = *m_context.model;
    platform::db::Database& db = model.TvrBase();
    if (!db.TableExists(kTableName))
        return;
    const int slot = model.Vari().GetCurrentSlot();
    // The credits are collected here and inserted after the table is closed; a record that throws
    // leaves the list empty and not half filled.
    std::vector<std::unique_ptr<TKKKredit>> read;
    {
        platform::db::Table table(db, kTableName);
        // Each variant slot has its own flag column, for example VARI1 for slot 1.
        table.SetFilter({{QStringLiteral("VARI%1").arg(slot), platform::db::Value(true)}});
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            platform::Ui().ProcessEvents();
            auto credit = TKKKredit::CreateFromBlob(m_context, table.FieldByName(QStringLiteral("VALUES")).AsBlob());
            credit->SetID(table.FieldByName(QStringLiteral("ID")).AsInteger());
            read.push_back(std::move(credit));
        }
        table.Close();
    }
    for (auto& credit : read)
        Insert(std::move(credit));
}

void TKKKreditList::SetPeriod(int period)
{
    if (period == m_period)
        return;
    m_period = period;
    // The credits hold their own copy of the period, from which accrual starts; it must always
    // equal the list's.
    for (auto& credit : m_items)
        credit->SetCurrentPeriod(period);
}

// Goes from the cheapest credit upwards. With free lines of 500 and 1000 a request for 800 takes
// 500 and 300; the result is below the request when all lines are used up.
Extended TKKKreditList::Draw(Extended x)
{
    Extended total = 0;
    for (auto& credit : m_items) {
        if (!(x > 0))
            break;
        const Extended a = credit->Draw(x);
        x -= a;
        total += a;
    }
    return total;
}

// Draws so much that x remains after the additional interest this drawing causes in the current
// period.
Extended TKKKreditList::DrawCoveringInterest(Extended x)
{
    if (!(x > 0))
        return 0;
    // Interest already due before this draw is not part of the need; only the increase over it is
    // covered.
    const Extended due = SumInterest(m_period);
    Extended total = 0;
    // Each credit draws what is missing grossed up by its own share, so one
    // round covers the need exactly; the next rounds take up what rounding
    // or a credit too dear to pay its own interest left, and end when
    // nothing is missing or nothing more can be drawn. A credit whose
    // interest in the period reaches what it lends only draws for the need:
    // drawing more from it would lower the cash.
    for (int round = 0; round < 8; ++round) {
        // In the first round this is x itself; later it is the need plus the interest added so
        // far, less everything drawn.
        Extended missing = x + (SumInterest(m_period) - due) - total;
        Extended drawn = 0;
        for (auto& credit : m_items) {
            if (!(missing > 0))
                break;
            const Extended share = credit->OwnPeriodShare();
            if (share >= 1 && round > 0)
                continue;
            // With 1000 missing and a share of 0.02 it draws 1020.41; 20.41 of that goes into
            // interest and 1000 remains. At a share of 1 or more the division would have no usable
            // result, so the plain amount is drawn.
            const Extended a = credit->Draw(share < 1 ? missing / (1 - share) : missing);
            missing -= share < 1 ? a * (1 - share) : a;
            drawn += a;
        }
        const Extended last = total;
        total += drawn;
        // The second test ends the loop when the amount drawn is too small to change the total.
        if (!(drawn > 0) || total == last)
            break;
    }
    return total;
}

Extended TKKKreditList::Repay(Extended x)
{
    Extended total = 0;
    // Backwards through the ascending rates, so the most expensive debt shrinks first.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (!(x > 0))
            break;
        const Extended a = (*it)->Repay(x);
        x -= a;
        total += a;
    }
    return total;
}

Extended TKKKreditList::SumInterest(int period) const
{
    Extended sum = 0;
    for (const auto& credit : m_items)
        sum += credit->GetInterest().GetItem(period);
    return sum;
}

// Not a plain getter: the answer is noted as charged, on the understanding that the caller pays
// it. Interest that changes for this period afterwards remains as a difference for BookRest.
Extended TKKKreditList::GetInterest(int period)
{
    const Extended sum = SumInterest(period);
    if (period >= 0 && period < m_context.model->Time().GetPeriodCount()) {
        // Skipped periods are filled with 0, so their interest counts as not charged.
        if (std::size_t(period) >= m_charged.size())
            m_charged.resize(std::size_t(period) + 1, 0);
        m_charged[std::size_t(period)] = sum;
    }
    return sum;
}

void TKKKreditList::BookInterest(calc::TCalcResults* results)
{
    // Must run before Clear, because it needs both the credits and the charged amounts.
    BookRest(results);
    calc::TBABCube* bab = calc::FindBABCube(results);
    calc::TKTCube* kt = calc::FindKTCube(results);
    for (const auto& credit : m_items) {
        const model::TRealList& interest = credit->GetInterest();
        if (interest.IsZero() || !bab || !kt)
            continue;
        // Credits have no investment: an allocation through one books the
        // interest onto no cost unit.
        TUmlageInfo first = credit->GetUmlage();
        // The kind is changed only in the local copy; the credit keeps its setting.
        if (first.kind > kVorgabenUmlageGroup)
            first.kind = kVorgabenUmlageNone;
        // The credits pass their own interest text, spelt as users have
        // always seen it in the booking records.
        auto request = calc::NewCalcRec(calc::kCalcRecInterest, QStringLiteral("Zinsen Frendkapital"), -1, &interest,
                                        first.BookingTarget(), calc::TBookingTarget(), calc::kCalcRecCosts);
        calc::BookCalcRec(request.get(), bab, kt);
        calc::FreeCalcRec(request);
    }
    // The booking records point into the credits' interest series, so the credits go only after
    // the last booking.
    Clear();
}

// The interest of a period that its GetInterest did not answer, paid in
// cash in that period.
void TKKKreditList::BookRest(calc::TCalcResults* results)
{
    structure::TPlanModel& model = *m_context.model;
    const calc::TVari& vari = model.Vari();
    const int periods = model.Time().GetPeriodCount();
    calc::TKumuFeld* liquidity = calc::FindResultTable(results, calc::kReportLiquiditaet);
    calc::TKumuFeld* balance = calc::FindResultTable(results, calc::kReportPlanbilanz);
    // Skips a report that the results do not contain, so each one is booked independently of the
    // others.
    const auto add = [&](int number, std::initializer_list<int> rows, int period, Extended value) {
        if (calc::TKumuFeld* table = calc::FindResultTable(results, number))
            for (int row : rows)
                table->AddValue(row, vari.GetColumn(period), value);
    };
    calc::TDrillDown& drillDown = model.DrillDown();
    bool collected = false;
    for (int i = 0; i < periods; ++i) {
        const Extended interest = SumInterest(i);
        // Periods beyond the end of the list were never asked for and count as charged with 0.
        const Extended charged = std::size_t(i) < m_charged.size() ? m_charged[std::size_t(i)] : 0;
        // With interest of 300 and 250 charged, 50 is left and cash falls by 50. A negative rest,
        // when too much was charged, reverses all the signs below.
        const Extended rest = interest - charged;
        if (rest == 0)
            continue;
        const Extended k = -rest; // what cash and result change by
        // Interest series and drill-down count periods from 0, the report columns from 1.
        const int p = i + 1;
        // Liquidity plan: AUSZAHLUNGEN, Zinsen Kontokorrentkredit, SALDO;
        // the later periods open and close with less.
        if (liquidity) {
            // The closing balance is the table's last row, whose number depends on how many rows
            // the table has.
            const int last = liquidity->GetRowCount();
            add(calc::kReportLiquiditaet, {12, 19, last}, p, k);
            for (int q = p + 1; q <= periods; ++q)
                add(calc::kReportLiquiditaet, {1, last}, q, k);
        }
        // Planned balance sheet: less cash, less equity; the result of the
        // period goes on as carried profit.
        if (balance) {
            add(calc::kReportPlanbilanz, {1, 5, 11, 12, 13, 19}, p, k);
            // The own period changes row 19, the later ones row 18 instead; the other rows are the
            // same in both.
            for (int q = p + 1; q <= periods; ++q)
                add(calc::kReportPlanbilanz, {1, 5, 11, 12, 13, 18}, q, k);
        }
        add(calc::kReportGuV, {1, 2, 13, 17}, p, k);
        add(calc::kReportAusgabewirksam, {1, 2}, p, k);
        add(calc::kReportKapitalfluss, {1, 2, 3}, p, k);
        // These two reports show the payment as a positive amount, hence rest and not k.
        add(calc::kReportSchuldendienst, {1, 3}, p, rest);
        add(calc::kReportZinsplan, {1, 2}, p, rest);
        if (drillDown.IsActive(true)) {
            drillDown.AddValue(10, k, i, {}, {-1}, 6);
            drillDown.AddValue(9, k, i, {}, {-1}, 6);
            collected = true;
        }
    }
    // Flushes only when this run added records.
    if (collected)
        drillDown.Flush();
}

// ------------------------------------------------------------ rules

TKKKreditValues TKKKredit::Values() const
{
    TKKKreditValues v;
    static_cast<TVorgabenValues&>(v) = BaseValues();
    v.lender = m_lender;
    v.interval = m_interval;
    v.initialDraw = m_initialDraw;
    v.rate = m_rate;
    return v;
}

// Returns the first rule broken, in the order name, line, opening draw, with the field it
// concerns.
TVorgabenCheck TKKKredit::Check(const TKKKreditValues& v) const
{
    if (v.name.trimmed().isEmpty())
        return {QStringLiteral("Bitte geben Sie eine Kreditbezeichnung ein."), TVorgabenField::Name};
    // The negated form also rejects NaN, which a test for less than 0 would let through.
    if (!(v.amount >= 0))
        return {QStringLiteral("Die Kreditlinie darf nicht negativ sein."), TVorgabenField::Amount};
    if (!(v.initialDraw <= v.amount))
        return {QStringLiteral("Der zu Projektbeginn bereits aufgenommene Betrag darf die Kreditlinie "
                               "nicht übersteigen."),
                TVorgabenField::InitialDraw};
    return {};
}

void TKKKredit::StoreValues(const TKKKreditValues& v)
{
    StoreBaseValues(v);
    SetLender(v.lender);
    // An interval out of range leaves the old one in place; a lender's name that is too long is
    // cut by its setter.
    SetInterval(v.interval);
    m_initialDraw = v.initialDraw;
    m_rate = v.rate;
}

QString TKKKredit::BrokenRule() const
{
    // Applies the dialog's rules to the stored values, so a loaded credit is judged like an edited
    // one.
    return Check(Values()).message;
}

} // namespace finance
