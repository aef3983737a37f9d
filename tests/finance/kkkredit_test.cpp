// Current-account credits: the record byte by byte and records that must not
// load, interest of draws and repayments worked out by hand, the order of
// drawing and repaying, the free line, the opening draw in the balance sheet
// and for the opening balance, loading from the table, and a liquidity
// calculation after which the planned balance sheet is balanced in every
// period and the interest on the cost units is the interest in profit and
// loss.
//
// The horizon is the default unless a case says otherwise: five business
// years from January 2002; period p is the year 2002 + p.

#include "calc/babcube.h"
#include "calc/booking.h"
#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/kkkredit.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "structure/structuretest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using namespace finance;
using structuretest::IdOf;
using testsupport::Bytes;
using testsupport::Join;
using testsupport::Le32;

namespace {

using V = std::vector<double>;

double Cents(Extended v)
{
    return std::round(double(v) * 100) / 100;
}

V CentsOf(const model::TRealList& series)
{
    V values;
    for (int i = 0; i < series.Count(); ++i)
        values.push_back(Cents(series.GetItem(i)));
    return values;
}

class KKKreditTest : public structuretest::ModelFixture {
protected:
    KKKreditTest() { m_context.model = &m_model; }

    std::unique_ptr<TKKKredit> NewCredit(const char* name, Extended line, Extended rate,
                                         std::uint8_t interval = TKKKredit::kYearly, Extended opening = 0)
    {
        auto credit = std::make_unique<TKKKredit>(m_context);
        credit->SetName(QString::fromUtf8(name));
        credit->SetAmount(line);
        credit->SetRate(rate);
        credit->SetInterval(interval);
        credit->SetInitialDraw(opening);
        return credit;
    }

    TVorgabenContext m_context;
};

// ------------------------------------------------------------ the record

const QByteArray kExt10 = Bytes({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x02, 0x40});                      // 10
const QByteArray kExt005 = Bytes({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFA, 0x3F}); // 0.05
const QByteArray kExt100000 = Bytes({0, 0, 0, 0, 0, 0, 0x50, 0xC3, 0x0F, 0x40});               // 100000
const QByteArray kNaN = Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F});

QByteArray Block101(const QByteArray& text)
{
    QByteArray block(101, '\0');
    block[0] = char(text.size());
    block.replace(1, text.size(), text);
    return block;
}

// Base record: start month 1/2002 (24024 = 0x5DD8), line 100000, unit 1
// (thousands), id 4, no investment, "Giro", the interest wholly onto cost
// unit 12.
QByteArray BaseRecord()
{
    return Join({Bytes({0xD8, 0x5D}), kExt100000, Bytes({0x01}), Le32(4), Le32(0xFFFFFFFF), Block101("Giro"),
                 QByteArray(10, '\0'), Bytes({0, 0}), Le32(0xFFFFFFFF), Bytes({1, 0, 0, 0}), Le32(12)});
}

// Own part: lender "Sparkasse", quarterly, 10 drawn at the start, 5 %.
QByteArray OwnPart()
{
    return Join({Block101("Sparkasse"), Bytes({2}), kExt10, kExt005});
}

QByteArray Blob(const QByteArray& record)
{
    return Le32(std::uint32_t(record.size())) + record;
}

TEST_F(KKKreditTest, RecordReadsAndWritesTheHandMadeBytes)
{
    const QByteArray record = BaseRecord() + OwnPart();
    ASSERT_EQ(record.size(), 268);
    ASSERT_EQ(record.at(247), 2);

    auto credit = TKKKredit::CreateFromBlob(m_context, Blob(record));
    EXPECT_EQ(credit->GetKind(), 3);
    EXPECT_EQ(credit->GetRecordSize(), 268);
    EXPECT_EQ(credit->GetAmount(), 100000);
    EXPECT_EQ(credit->GetUnit(), 1);
    EXPECT_EQ(credit->GetID(), 4);
    EXPECT_EQ(credit->GetName(), QStringLiteral("Giro"));
    EXPECT_EQ(credit->GetUmlage(), (TUmlageInfo{0, -1, 1, 12}));
    EXPECT_EQ(credit->GetLender(), QStringLiteral("Sparkasse"));
    EXPECT_EQ(credit->GetInterval(), TKKKredit::kQuarterly);
    EXPECT_EQ(credit->MonthsOfInterval(), 3);
    EXPECT_EQ(credit->GetInitialDraw(), 10);
    EXPECT_EQ(credit->GetRate(), 0.05L);
    EXPECT_EQ(testsupport::Hex(credit->SaveToBlob()), testsupport::Hex(Blob(record)));

    // A clone carries the own part; a new credit its defaults.
    auto clone = credit->Clone();
    EXPECT_EQ(testsupport::Hex(clone->SaveToBlob()), testsupport::Hex(Blob(record)));
    auto fresh = std::make_unique<TKKKredit>(m_context);
    EXPECT_EQ(fresh->GetRate(), 0.1L);
    EXPECT_EQ(fresh->GetInterval(), TKKKredit::kYearly);
    EXPECT_EQ(fresh->GetInitialDraw(), 0);
    EXPECT_TRUE(fresh->GetLender().isEmpty());
}

// Records that must not load: each raises the read error.
TEST_F(KKKreditTest, DamagedRecordsLoadNothing)
{
    const QByteArray good = BaseRecord() + OwnPart();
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
        {"size beyond the bytes", Le32(good.size() + 1) + good},
        {"only the base record", Blob(BaseRecord())},
        {"a byte after the record", Blob(good + Bytes({0}))},
        {"interval 4", at(247, Bytes({4}))},
        {"an opening draw that is no number", at(248, kNaN)},
        {"a rate that is no number", at(258, kNaN)},
        {"a line that is no number", at(2, kNaN)},
        {"an opening draw beyond a series' numbers (2^145)", at(248, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x90, 0x40}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(TKKKredit::CreateFromBlob(m_context, c.blob), platform::EInOutError);
    }
}

// The lender is cut to 100 characters, an interval above 3 is ignored, in
// the setters and in the applied value alike.
TEST_F(KKKreditTest, LenderIsCutAndAnIntervalAbove3Ignored)
{
    auto credit = NewCredit("K", 1000, 0.1L);
    credit->SetInterval(4);
    EXPECT_EQ(credit->GetInterval(), TKKKredit::kYearly);
    TKKKreditValues v = credit->Values();
    v.lender = QString(120, QLatin1Char('x'));
    v.interval = 7;
    v.rate = 0.09L;
    EXPECT_TRUE(credit->Apply(v).Ok());
    EXPECT_EQ(credit->GetLender().size(), 100);
    EXPECT_EQ(credit->GetInterval(), TKKKredit::kYearly);
    EXPECT_EQ(credit->GetRate(), 0.09L);
}

// ------------------------------------------------------------ interest

// A line of 1200 at 12 %: 12 a month on 1200 drawn, 6 on 600.
//   yearly settlement, drawn in 2002: February .. December 11 * 12 = 132
//     in 2002, 144 each later year;
//   600 repaid in 2003: -6 from February 2003: 144 - 66 = 78, then 72;
//   drawn before the horizon: from January 2002, 144 every year;
//   quarters, quarterly settlement, drawn in the first quarter: February
//     and March 24, then 36 a quarter;
//   quarters, half-yearly settlement: June 2002 5 * 12 = 60, December 72;
//     January .. March 2003 accrue 36 after the last settlement: dropped.
TEST_F(KKKreditTest, InterestPerPeriodWorkedOutByHand)
{
    struct Event {
        int period;
        double amount; // above 0 drawn, below 0 repaid
    };
    const struct Case {
        const char* name;
        int periodKind;
        std::uint8_t interval;
        Extended opening;
        std::vector<Event> events;
        V interest;
    } cases[] = {
        {"yearly", model::kPeriodYear, TKKKredit::kYearly, 0, {{0, 1200}}, {132, 144, 144, 144, 144}},
        {"monthly settlement, yearly periods", model::kPeriodYear, TKKKredit::kMonthly, 0, {{0, 1200}},
         {132, 144, 144, 144, 144}},
        {"repaid half in the second year", model::kPeriodYear, TKKKredit::kYearly, 0, {{0, 1200}, {1, -600}},
         {132, 78, 72, 72, 72}},
        {"drawn before the horizon", model::kPeriodYear, TKKKredit::kYearly, 1200, {}, {144, 144, 144, 144, 144}},
        {"quarterly", model::kPeriodQuarter, TKKKredit::kQuarterly, 0, {{0, 1200}}, {24, 36, 36, 36, 36}},
        {"half-yearly in quarters", model::kPeriodQuarter, TKKKredit::kHalfYearly, 0, {{0, 1200}},
         {0, 60, 0, 72, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_model.Time().SetPeriodType(c.periodKind);
        TKKKreditList list(m_context);
        list.Insert(NewCredit("K", 1200, 0.12L, c.interval, c.opening));
        for (const Event& e : c.events) {
            list.SetPeriod(e.period);
            if (e.amount > 0)
                EXPECT_EQ(list.Draw(e.amount), e.amount);
            else
                EXPECT_EQ(list.Repay(-e.amount), -e.amount);
        }
        EXPECT_EQ(CentsOf(list.Item(0).GetInterest()), c.interest);
        for (int p = 0; p < 5; ++p)
            EXPECT_EQ(Cents(list.GetInterest(p)), c.interest[std::size_t(p)]) << p;
    }
}

// Two lines of 100 at 8 % and 12 %: a need of 150 draws 100 at 8 % and 50
// at 12 %; a surplus of 60 repays the 50 at 12 % first, then 10 at 8 %.
// Equal rates keep their order; what the lines cannot give stays undrawn.
TEST_F(KKKreditTest, CheapestDrawnFirstDearestRepaidFirst)
{
    TKKKreditList list(m_context);
    list.Insert(NewCredit("teuer", 100, 0.12L));
    list.Insert(NewCredit("billig", 100, 0.08L));
    list.Insert(NewCredit("auch billig", 100, 0.08L));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(0).GetName(), QStringLiteral("billig"));
    EXPECT_EQ(list.Item(1).GetName(), QStringLiteral("auch billig"));
    EXPECT_EQ(list.Item(2).GetName(), QStringLiteral("teuer"));

    EXPECT_EQ(list.Draw(0), 0);
    EXPECT_EQ(list.Draw(-5), 0);
    EXPECT_EQ(list.Draw(250), 250);
    EXPECT_EQ(list.Item(2).GetDrawn(), 50);
    list.SetPeriod(1);
    EXPECT_EQ(list.Item(2).GetCurrentPeriod(), 1);
    EXPECT_EQ(list.Repay(60), 60);
    EXPECT_EQ(list.Item(2).GetDrawn(), 0);
    EXPECT_EQ(list.Item(1).GetDrawn(), 90);
    EXPECT_EQ(list.Item(0).GetDrawn(), 100);
    EXPECT_EQ(list.Draw(1000), 110);
    EXPECT_EQ(list.Repay(1000), 300);
    EXPECT_EQ(list.Repay(1), 0);
}

// Drawing for a need of 200 in the first period and for the interest these
// draws cost in that period. Quarters settled quarterly: a draw pays
// February and March, 2 % of it at 12 %, 4 % at 24 %. The 12 % line of 100
// brings 98 net, the 24 % line the other 102 with 102 / 0.96 = 106.25:
// 206.25 drawn, 2 + 4.25 = 6.25 interest, 200 left. Settled yearly (in
// December, a later quarter) nothing is due in the quarter. At 120 % settled
// monthly in business years a draw would cost 110 % of itself by December:
// drawing more only costs more, so the need alone is drawn. Lines of 150 in
// all give 150.
TEST_F(KKKreditTest, DrawCoveringInterestPaysTheDrawsOwnInterest)
{
    struct Line {
        Extended line;
        Extended rate;
    };
    const struct {
        const char* name;
        int periodKind;
        std::uint8_t interval;
        std::vector<Line> lines;
        V drawn; // per credit, cheapest first
        double interest;
    } cases[] = {
        {"two lines", model::kPeriodQuarter, TKKKredit::kQuarterly, {{1000, 0.24L}, {100, 0.12L}}, {100, 106.25},
         6.25},
        {"settled after the period", model::kPeriodQuarter, TKKKredit::kYearly, {{1000, 0.12L}}, {200}, 0},
        {"interest above the draw", model::kPeriodYear, TKKKredit::kMonthly, {{1000, 1.2L}}, {200}, 220},
        {"lines run out", model::kPeriodQuarter, TKKKredit::kQuarterly, {{50, 0.24L}, {100, 0.12L}}, {100, 50}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_model.Time().SetPeriodType(c.periodKind);
        TKKKreditList list(m_context);
        for (const Line& l : c.lines)
            list.Insert(NewCredit("K", l.line, l.rate, c.interval));
        list.SetPeriod(0);
        double total = 0;
        for (double d : c.drawn)
            total += d;
        EXPECT_EQ(Cents(list.DrawCoveringInterest(200)), total);
        V drawn;
        for (int k = 0; k < list.Count(); ++k)
            drawn.push_back(Cents(list.Item(k).GetDrawn()));
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(Cents(list.GetInterest(0)), c.interest);
        EXPECT_EQ(list.DrawCoveringInterest(0), 0);
    }
}

// An opening draw above the line leaves no free line (never a negative
// one), and the whole draw can be repaid. 1500 at 12 %: 15 a month from
// January 2002; repaid in 2002, -15 from February: 180 - 165 = 15.
TEST_F(KKKreditTest, FreeLineIsNeverNegative)
{
    TKKKreditList list(m_context);
    list.Insert(NewCredit("K", 1000, 0.12L, TKKKredit::kYearly, 1500));
    TKKKredit& credit = list.Item(0);
    EXPECT_EQ(credit.GetFreeLine(), 0);
    EXPECT_EQ(list.Draw(100), 0);
    EXPECT_EQ(credit.GetFreeLine(), 0);
    EXPECT_EQ(list.Repay(600), 600);
    EXPECT_EQ(credit.GetFreeLine(), 100);
    EXPECT_EQ(list.Repay(2000), 900);
    EXPECT_EQ(credit.GetFreeLine(), 1000);
    EXPECT_EQ(CentsOf(credit.GetInterest()), (V{15, 0, 0, 0, 0}));
}

// ------------------------------------------------------------ Calculate

// -999 and a month answer the opening draw in every variant; -1 books it
// into the first period's bank liabilities of the current variant only.
TEST_F(KKKreditTest, OpeningDrawForTheBalanceAndTheOpeningBalance)
{
    calc::TVari& vari = m_model.Vari();
    const struct {
        const char* name;
        Extended opening;
        bool inVariant;
        double booked;
    } cases[] = {
        {"drawn", 700, true, 700},
        {"other variant", 700, false, 0},
        {"nothing drawn", 0, true, 0},
        {"a negative draw counts as none", -50, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = calc::MakeReportTable(calc::kReportPlanbilanz, calc::TLayoutItemLists(m_model.CurrencyUnit()));
        vari.SetColumnTitles(*table);
        calc::TCalcResults results;
        results.Add(calc::kReportPlanbilanz, table.get());
        vari.BeginRun();
        vari.NextCalcSlot(-1);
        // Made in the variant being calculated.
        auto credit = NewCredit("K", 1000, 0.1L, TKKKredit::kYearly, c.opening);
        if (!c.inVariant)
            credit->SetVariants({});
        int row = 7;
        EXPECT_EQ(credit->Calculate(kVorgabenBook, row, &results, 0), 0);
        EXPECT_EQ(credit->Calculate(kVorgabenBook, row, nullptr, 0), 0);
        vari.EndRun();
        EXPECT_EQ(row, 7);
        for (int r : {12, 25, 26}) {
            EXPECT_EQ(Cents(table->GetValue(r, 1)), c.booked) << r;
            EXPECT_EQ(Cents(table->GetValue(r, 2)), 0) << r;
        }
        EXPECT_EQ(Cents(table->GetValue(1, 1)), 0);
        const double answer = c.opening > 0 ? double(c.opening) : 0;
        EXPECT_EQ(Cents(credit->Calculate(kVorgabenBeforeHorizon, row, nullptr, 0)), answer);
        EXPECT_EQ(Cents(credit->Calculate(m_model.Time().GetBeginMonth() - 1, row, nullptr, 1)), answer);
    }
}

// ------------------------------------------------------------ Load

class KKKreditTableTest : public KKKreditTest {
protected:
    KKKreditTableTest() : m_table(m_model.TvrBase(), TKKKreditList::kTableName)
    {
        using K = platform::db::FieldKind;
        std::vector<platform::db::FieldDef> fields{{QStringLiteral("ID"), K::Integer},
                                                   {QStringLiteral("INVID"), K::Integer},
                                                   {QStringLiteral("VALUES"), K::Blob}};
        for (int slot = 0; slot < 5; ++slot)
            fields.push_back({QStringLiteral("VARI%1").arg(slot), K::Boolean});
        m_table.SetFieldDefs(fields);
        m_table.CreateTable();
    }
    ~KKKreditTableTest() override { m_table.Close(); }

    void Append(std::int32_t id, const QByteArray& blob, bool inVariant)
    {
        m_table.Open();
        m_table.Append();
        m_table.FieldByName(QStringLiteral("ID")).SetInteger(id);
        m_table.FieldByName(QStringLiteral("INVID")).SetInteger(-1);
        m_table.FieldByName(QStringLiteral("VALUES")).SetBlob(blob);
        const int slot = m_model.Vari().GetCurrentSlot();
        for (int s = 0; s < 5; ++s)
            m_table.FieldByName(QStringLiteral("VARI%1").arg(s)).SetBoolean(inVariant && s == slot);
        m_table.Post();
        m_table.Close();
    }

    platform::db::Table m_table;
};

// The current variant's credits by rate, equal rates in the table's order;
// a second Load gives the same list, not a doubled one; a damaged credit
// raises the read error and leaves the list empty.
TEST_F(KKKreditTableTest, LoadSortsByRateAndNeverDoubles)
{
    Append(0, NewCredit("teuer", 100, 0.12L)->SaveToBlob(), true);
    Append(1, NewCredit("billig", 100, 0.08L)->SaveToBlob(), true);
    Append(2, NewCredit("andere Variante", 100, 0.01L)->SaveToBlob(), false);
    Append(3, NewCredit("auch billig", 100, 0.08L, TKKKredit::kYearly, 40)->SaveToBlob(), true);

    TKKKreditList list(m_context);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        list.Load();
        ASSERT_EQ(list.Count(), 3);
        EXPECT_EQ(list.Item(0).GetName(), QStringLiteral("billig"));
        EXPECT_EQ(list.Item(1).GetName(), QStringLiteral("auch billig"));
        EXPECT_EQ(list.Item(1).GetID(), 3);
        EXPECT_EQ(list.Item(1).GetFreeLine(), 60);
        EXPECT_EQ(list.Item(2).GetName(), QStringLiteral("teuer"));
        EXPECT_EQ(list.Draw(1000), 260);
    }

    Append(4, Blob(BaseRecord()), true);
    EXPECT_THROW(list.Load(), platform::EInOutError);
    EXPECT_EQ(list.Count(), 0);
}

// ------------------------------------------------------------ the liquidity calculation

// The liquidity calculation as the balancing runs it, on reports already
// carried forward: per period the interest charged so far, then the draw
// or repayment of the period's cash need, each booked with its carry into
// the later periods; at the end BookInterest. A line of 1200 at 12 %,
// monthly settlement, onto cost unit A: 1200 drawn in 2002, 600 repaid in
// 2003. The interest (132, 78, 72, 72, 72) has parts that arise in their own
// period after the charge (132 in 2002, -66 in 2003): BookInterest books
// those, so that in every period the balance sheet balances, the bank
// balance is the closing balance of the liquidity plan, the period's result
// is profit and loss's, and the cost units bear the interest in profit and
// loss.
class KKKreditRunTest : public KKKreditTest {
protected:
    KKKreditRunTest()
    {
        m_a = KT().AddChildNode(KT().Root(), QStringLiteral("A"));
        calc::TVari& vari = m_model.Vari();
        for (int number : {3, 4, 7, 9, 13, 14, 15, 16}) {
            m_tables[number] = calc::MakeReportTable(number, calc::TLayoutItemLists(m_model.CurrencyUnit()));
            vari.SetColumnTitles(*m_tables[number]);
            m_results.Add(std::uint8_t(number), m_tables[number].get());
        }
        m_bab = std::make_unique<calc::TBABCube>(m_model.CubeStructure());
        m_kt = std::make_unique<calc::TKTCube>(m_model.CubeStructure());
        m_kt->AddCostUnitElement(KT().Root());
        m_kt->AddCostUnitElement(m_a);
        m_results.Add(1, m_bab.get());
        m_results.Add(8, m_kt.get());
    }

    void Add(int report, std::initializer_list<int> rows, int period, Extended value)
    {
        for (int row : rows)
            m_tables[report]->AddValue(row, period, value);
    }
    void CarryCash(int p, Extended v)
    {
        Add(9, {22}, p, v);
        for (int q = p + 1; q <= 5; ++q)
            Add(9, {1, 22}, q, v);
    }
    void CarryBalance(int p, Extended v, bool liability)
    {
        for (int q = p; q <= 5; ++q) {
            Add(3, {1, 5, 11, 12}, q, v);
            if (liability)
                Add(3, {25, 26}, q, v);
            else
                Add(3, {13, 18}, q, v);
        }
    }

    // need[i] above 0: cash short by that much, below 0: left over.
    void Balance(TKKKreditList& list, const V& need)
    {
        for (int p = 1; p <= 5; ++p) {
            const int i = p - 1;
            const Extended kkInt = -list.GetInterest(i);
            list.SetPeriod(i);
            Extended credit = 0;
            if (need[std::size_t(i)] > 0)
                credit = list.Draw(need[std::size_t(i)]);
            else if (need[std::size_t(i)] < 0)
                credit = -list.Repay(-need[std::size_t(i)]);
            if (credit > 0)
                Add(9, {3}, p, credit);
            if (credit < 0) {
                Add(9, {12, 18}, p, credit);
                Add(13, {1, 2}, p, -credit);
                Add(14, {1, 2}, p, -credit);
            }
            if (kkInt != 0) {
                Add(9, {12, 19}, p, kkInt);
                Add(3, {1, 5, 11, 12, 13, 19}, p, kkInt);
                CarryBalance(p + 1, kkInt, false);
                Add(4, {1, 2, 13, 17}, p, kkInt);
                Add(16, {1, 2}, p, kkInt);
                Add(13, {1, 3}, p, -kkInt);
                Add(15, {1, 2}, p, -kkInt);
                Add(7, {1, 2, 3}, p, kkInt);
            }
            if (credit != 0) {
                Add(3, {1, 5, 11, 12, 25, 26}, p, credit);
                CarryBalance(p + 1, credit, true);
                Add(7, {1, 10, credit > 0 ? 11 : 12}, p, credit);
            }
            if (credit + kkInt != 0)
                CarryCash(p, credit + kkInt);
        }
        list.BookInterest(&m_results);
    }

    V Row(int report, int row) const
    {
        V values;
        for (int p = 1; p <= 5; ++p)
            values.push_back(Cents(m_tables.at(report)->GetValue(row, p)));
        return values;
    }

    model::TNode* m_a = nullptr;
    calc::TCalcResults m_results;
    std::map<int, std::unique_ptr<calc::TKumuFeld>> m_tables;
    std::unique_ptr<calc::TBABCube> m_bab;
    std::unique_ptr<calc::TKTCube> m_kt;
};

TEST_F(KKKreditRunTest, BalanceSheetStaysBalancedInEveryPeriod)
{
    auto credit = NewCredit("Giro", 1200, 0.12L, TKKKredit::kMonthly);
    TKKKreditValues v = credit->Values();
    v.umlage = TUmlageInfo{0, -1, kVorgabenUmlageCostUnit, IdOf(m_a)};
    ASSERT_TRUE(credit->Apply(v).Ok());
    ASSERT_EQ(credit->GetUmlage(), (TUmlageInfo{0, -1, kVorgabenUmlageCostUnit, IdOf(m_a)}));
    TKKKreditList list(m_context);
    list.Insert(std::move(credit));

    calc::TVari& vari = m_model.Vari();
    vari.BeginRun();
    vari.NextCalcSlot(-1);
    Balance(list, {1200, -600, 0, 0, 0});
    EXPECT_EQ(list.Count(), 0);

    const V interest{132, 78, 72, 72, 72};
    V negated;
    for (double v : interest)
        negated.push_back(-v);
    EXPECT_EQ(Row(4, 17), negated);
    EXPECT_EQ(Row(9, 19), negated);
    EXPECT_EQ(Row(13, 3), interest);
    EXPECT_EQ(Row(15, 2), interest);
    EXPECT_EQ(Row(16, 2), negated);
    EXPECT_EQ(Row(7, 3), negated);
    EXPECT_EQ(Row(9, 3), (V{1200, 0, 0, 0, 0}));
    EXPECT_EQ(Row(9, 18), (V{0, -600, 0, 0, 0}));
    // The liability: 1200, then 600.
    EXPECT_EQ(Row(3, 26), (V{1200, 600, 600, 600, 600}));

    for (int p = 1; p <= 5; ++p) {
        SCOPED_TRACE(p);
        const auto& balance = *m_tables[3];
        EXPECT_EQ(Cents(balance.GetValue(1, p)), Cents(balance.GetValue(12, p)));
        EXPECT_EQ(Cents(balance.GetValue(11, p)), Cents(m_tables[9]->GetValue(22, p)));
        EXPECT_EQ(Cents(balance.GetValue(19, p)), Cents(m_tables[4]->GetValue(1, p)));
        // Cash opens with what the period before closed with.
        if (p > 1) {
            EXPECT_EQ(Cents(m_tables[9]->GetValue(1, p)), Cents(m_tables[9]->GetValue(22, p - 1)));
        }
    }

    calc::TCubeCoordinate c = m_kt->BuildCoordinate();
    c[calc::TKTDim::KT] = calc::TBAB_KT::MemberId(*m_a);
    c[calc::TKTDim::GRP] = m_kt->Structure().CostUnitGroup(*m_a);
    c[calc::TKTDim::SOK] = calc::kCalcRecInterest;
    const auto onA = m_kt->GetValueSeries(c, 2);
    vari.EndRun();
    ASSERT_TRUE(onA);
    EXPECT_EQ(CentsOf(*onA), interest);
}

// The rows this file's bookings name, with their captions in our layouts.
TEST(KKKreditLayoutTest, BookedRowsCarryTheirCaptions)
{
    const struct {
        int report, row;
        const char* caption;
    } rows[] = {
        {3, 1, "AKTIVA"}, {3, 5, "B. Umlaufvermögen"}, {3, 11, "IV.  Guthaben etc."}, {3, 12, "PASSIVA"},
        {3, 13, "A. Eigenkapital"}, {3, 18, "V.   Gewinnvortrag/Verlustvortrag"},
        {3, 19, "VI.  Überschuß/Fehlbetrag"}, {3, 25, "D. Verbindlichkeiten"},
        {3, 26, "I.   gegenüber Kreditinstituten"},
        {4, 1, "GEWINN/VERLUST"}, {4, 2, "Ergebnis d. gew. Geschäftstätigkeit"}, {4, 13, "Finanzergebnis"},
        {4, 17, "Zinsaufwand"},
        {7, 1, "VERÄNDERUNG NETTOGELDVERMÖGEN"}, {7, 2, "INNENFINANZIERUNG"}, {7, 3, "Jahresergebnis"},
        {9, 1, "Zahlungsmittelanfangsbestand"}, {9, 12, "AUSZAHLUNGEN"}, {9, 19, "Zinsen Kontokorrentkredit"},
        {9, 22, "SALDO"},
        {13, 1, "GESAMT"}, {13, 3, "Zinsen"}, {15, 1, "GESAMT"}, {15, 2, "Kontokorrent"},
        {16, 1, "ausgabewirksames Ergebnis"}, {16, 2, "Jahresergebnis nach Umlagen"},
    };
    for (const auto& r : rows) {
        auto table = calc::MakeReportTable(r.report, calc::TLayoutItemLists());
        ASSERT_TRUE(table) << r.report;
        EXPECT_EQ(table->GetRowObject(r.row)->GetName(),
                  model::AppendCurrencyUnit(QString::fromUtf8(r.caption), model::kEuroSign))
            << r.report << '/' << r.row;
    }
}

} // namespace
