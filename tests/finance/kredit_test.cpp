// Loans: schedules worked out by hand (annuity, instalment and final
// repayment, each with a grace period), a restructuring with and without a
// new amount, the balance at a month and before the horizon, the coupled
// conditions, the record byte by byte (with and without the marker, with a
// follow-up) and records that must not load.
//
// The horizon is the default: five business years from January 2002
// (month 24024); period p is the year 2002 + p. No loans in the opening
// balance, so the loans' rows in the repayment and interest plans start
// after row 2 ("Kontokorrent").

#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/kredit.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "structure/planmodel.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

using namespace finance;
using testsupport::Bytes;
using testsupport::Join;
using testsupport::Le32;

namespace {

using V = std::vector<double>;

constexpr int kJan2002 = 24024;
constexpr int kJan2003 = 24036;
constexpr int kJan2004 = 24048;
constexpr int kJan2005 = 24060;

double Cents(Extended v)
{
    return std::round(double(v) * 100) / 100;
}

class KreditTest : public ::testing::Test {
protected:
    KreditTest() : m_model(m_folder.Path())
    {
        testsupport::ClearWatchFlags(m_model.Watcher());
        m_context.model = &m_model;
        m_context.loanRows = &m_rows;
    }

    // A loan paid out in January 2002, in every variant.
    std::unique_ptr<TKredit> NewLoan(Extended amount, Extended rate, int interval, std::uint8_t type)
    {
        auto loan = std::make_unique<TKredit>(m_context);
        loan->SetName(QStringLiteral("Darlehen"));
        loan->SetVariants({true, true, true, true, true});
        loan->SetLoanType(type);
        loan->SetInterval(interval);
        loan->SetAnnualRate(rate);
        loan->SetAmount(amount);
        return loan;
    }

    // The full booking of the loan in the first pass of a run.
    void Book(TKredit& loan)
    {
        calc::TVari& vari = m_model.Vari();
        for (int number : {3, 4, 7, 9, 12, 13, 14, 15, 16}) {
            m_tables[number] = calc::MakeReportTable(number, calc::TLayoutItemLists(m_model.CurrencyUnit()));
            vari.SetColumnTitles(*m_tables[number]);
            m_results.Add(std::uint8_t(number), m_tables[number].get());
        }
        vari.BeginRun();
        vari.NextCalcSlot(-1);
        int row = m_rows.GetKreditTableRow();
        EXPECT_EQ(loan.Calculate(kVorgabenBook, row, &m_results, 0), 0);
        m_lastRow = row;
        vari.EndRun();
    }

    // The five periods of a report row, to the cent.
    V Row(int report, int row) const
    {
        V values;
        for (int p = 1; p <= 5; ++p)
            values.push_back(Cents(m_tables.at(report)->GetValue(row, p)));
        return values;
    }

    // Liabilities and cash stay as the schedule says: in every period the
    // change of assets less liabilities is the result in profit and loss,
    // the bank balance moves as the liquidity plan's balance, and the
    // liabilities summed up to a period's end are the loan's balance there.
    void ExpectConsistent(TKredit& loan)
    {
        const model::TTime& time = m_model.Time();
        double liabilities = 0;
        for (int p = 1; p <= 5; ++p) {
            const double assets = Cents(m_tables[3]->GetValue(1, p));
            const double passiva = Cents(m_tables[3]->GetValue(12, p));
            EXPECT_NEAR(assets - passiva, Cents(m_tables[4]->GetValue(1, p)), 0.011) << "period " << p;
            EXPECT_NEAR(Cents(m_tables[3]->GetValue(11, p)), Cents(m_tables[9]->GetValue(22, p)), 0.011)
                << "period " << p;
            liabilities += Cents(m_tables[3]->GetValue(26, p));
            int row = 0;
            const int end = time.PeriodToMonth(p) - 1;
            EXPECT_NEAR(liabilities, Cents(loan.Calculate(end, row, nullptr, 0)), 0.011) << "period " << p;
        }
    }

    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
    TKreditRows m_rows;
    TVorgabenContext m_context;
    calc::TCalcResults m_results;
    std::map<int, std::unique_ptr<calc::TKumuFeld>> m_tables;
    int m_lastRow = 0;
};

// ------------------------------------------------------------ conditions

TEST_F(KreditTest, ConditionsStayCoupled)
{
    // 100000 at 5 %, yearly, term 10: a = 100000 (0.05 + 0.05 / (1.05^10 - 1))
    // = 100000 (0.05 + 0.05 / 0.628894627) = 12950.46.
    auto loan = NewLoan(100000, 0.05L, 0, TKredit::kAnnuity);
    EXPECT_EQ(loan->GetIntervalRate(), 0.05L);
    EXPECT_EQ(Cents(loan->GetAnnuity()), 12950.46);
    EXPECT_EQ(Cents(loan->GetRepaymentRate()), 0.1);

    // One year's interest as annuity: the loan never repays.
    loan->SetAnnuity(5000);
    EXPECT_EQ(loan->GetTerm(), Extended(TKredit::kNeverRepaid));
    EXPECT_LT(loan->GetRepaymentRate(), 1e-8L);
    // Below the interest: raised to it.
    loan->SetAnnuity(12950.46L);
    loan->SetAnnuity(3000);
    EXPECT_EQ(loan->GetAnnuity(), 5000);

    // Ten yearly intervals become 120 monthly ones; one monthly interval
    // becomes one yearly, not 1/12.
    auto monthly = NewLoan(100000, 0.05L, 0, TKredit::kAnnuity);
    monthly->SetInterval(3);
    EXPECT_EQ(monthly->GetTerm(), 120);
    EXPECT_EQ(Cents(monthly->GetIntervalRate() * 1200), 5.0);
    monthly->SetTerm(1);
    monthly->SetInterval(0);
    EXPECT_EQ(monthly->GetTerm(), 1);

    // An instalment loan of 10 % p.a. quarterly runs 40 quarters; no rate,
    // no end. A rate of 0 leaves no annuity.
    auto instalment = NewLoan(100000, 0.05L, 0, TKredit::kInstalment);
    instalment->SetRepaymentRate(0.1L);
    instalment->SetInterval(2);
    EXPECT_EQ(instalment->GetTerm(), 40);
    instalment->SetRepaymentRate(0);
    EXPECT_EQ(instalment->GetTerm(), Extended(TKredit::kNeverRepaid));
    instalment->SetAnnualRate(0);
    EXPECT_EQ(instalment->GetAnnuity(), 0);

    // Months equal to the default are stored as -1.
    loan->SetRepaymentBegin(kJan2003);
    EXPECT_EQ(loan->GetStoredRepaymentBegin(), -1);
    loan->SetFirstInterest(kJan2004);
    EXPECT_EQ(loan->GetStoredFirstInterest(), kJan2004);
    EXPECT_EQ(loan->GetFirstInterest(), kJan2004);
}

// Assign copies the conditions but not the chain.
TEST_F(KreditTest, AssignLeavesTheChain)
{
    auto loan = NewLoan(100000, 0.05L, 0, TKredit::kAnnuity);
    loan->SetDisagio(0.02L);

    loan->SetFollowUp(std::make_unique<TKredit>(m_context));
    loan->SetUmschuldung({kJan2004, 500, true});
    auto copy = loan->Clone();
    auto& clone = dynamic_cast<TKredit&>(*copy);
    EXPECT_EQ(clone.GetDisagio(), 0.02L);
    EXPECT_EQ(clone.GetUmschuldung(), (TUmschuldung{kJan2004, 500, true}));
    EXPECT_EQ(clone.GetAnnuity(), loan->GetAnnuity());
    EXPECT_EQ(clone.GetNext(), nullptr);
    EXPECT_EQ(loan->GetNext()->GetPrevious(), loan.get());
}

// ------------------------------------------------------------ schedules

// Annuity loan of 100000 at 6 %, yearly, term 2, interest from the payout
// month, a payment month's interest starting the next interval, two years
// free of repayment (first repayment January 2004).
//   a = 100000 (0.06 + 0.06 / (1.06^2 - 1)) = 100000 (0.06 + 0.06 / 0.1236)
//     = 54543.689320
//   one month's interest Zm = 100000 * 0.06 / 12 = 500
//   2002: Jan (payout) .. Dec accrue 12 * 500 = 6000 expense
//   Jan 2003: due, no repayment yet: pays 6000; the month's 500 starts the
//     next interval; 2003 expense 12 * 500 = 6000
//   Jan 2004: pays 6000 and repays a - 6000 = 48543.69; R = 51456.310680,
//     Zm = 257.281553; 2004 expense 12 * 257.281553 = 3087.38
//   Jan 2005: pays 3087.38 and repays a - 3087.38 = 51456.31 = R: done.
TEST_F(KreditTest, AnnuityLoanWithGracePeriod)
{
    auto loan = NewLoan(100000, 0.06L, 0, TKredit::kAnnuity);
    loan->SetTerm(2);
    loan->SetRepaymentBegin(kJan2004);
    EXPECT_EQ(Cents(loan->GetAnnuity()), 54543.69);
    Book(*loan);

    EXPECT_EQ(loan->GetOwnRow(), 3);
    EXPECT_EQ(m_lastRow, 3);
    EXPECT_EQ(Row(14, 3), (V{0, 0, 48543.69, 51456.31, 0}));
    EXPECT_EQ(Row(15, 3), (V{0, 6000, 6000, 3087.38, 0}));
    EXPECT_EQ(Row(4, 17), (V{-6000, -6000, -3087.38, 0, 0}));
    EXPECT_EQ(Row(13, 2), Row(14, 1));
    EXPECT_EQ(Row(13, 3), Row(15, 3));
    EXPECT_EQ(Row(12, 2), (V{100000, 0, 0, 0, 0}));
    EXPECT_EQ(Row(9, 2), (V{100000, 0, 0, 0, 0}));
    EXPECT_EQ(m_tables[14]->GetRowObject(3)->GetName(),
              model::AppendCurrencyUnit(QStringLiteral("Darlehen"), m_model.CurrencyUnit()));

    int row = 0;
    EXPECT_EQ(Cents(loan->Calculate(kJan2004 - 1, row, nullptr, 0)), 106000);
    EXPECT_EQ(Cents(loan->Calculate(kJan2004, row, nullptr, 0)), 51713.59);
    EXPECT_EQ(Cents(loan->Calculate(kJan2002 - 1, row, nullptr, 0)), 0);
    EXPECT_EQ(Cents(loan->Calculate(kVorgabenBeforeHorizon, row, nullptr, 0)), 0);
    ExpectConsistent(*loan);
}

// Instalment loan of 120000 at 4 %, quarterly, 25 % a year (7500 a
// quarter), interest from the month after the payout, a payment month's
// interest ending the interval just paid, first repayment January 2003.
//   Zm = 120000 * 0.04 / 12 = 400
//   2002: Feb .. Dec expense 11 * 400 = 4400; paid Apr, Jul, Oct 3 * 1200
//   2003: Jan pays 1200, repays 7500 (R 112500, Zm 375); Apr pays 1125
//     (R 105000, Zm 350); Jul pays 1050 (R 97500, Zm 325); Oct pays 975
//     (R 90000, Zm 300); expense 400 + 3*375 + 3*350 + 3*325 + 2*300 = 4150;
//     paid 4350
//   2004: Jan pays 900 (R 82500, Zm 275); Apr 825 (R 75000, Zm 250); Jul 750
//     (R 67500, Zm 225); Oct 675 (R 60000, Zm 200); expense 300 + 825 + 750
//     + 675 + 400 = 2950; paid 3150
//   2005 and 2006 repay the rest, the last instalment in October 2006.
TEST_F(KreditTest, InstalmentLoanWithGracePeriod)
{
    auto loan = NewLoan(120000, 0.04L, 2, TKredit::kInstalment);
    loan->SetRepaymentRate(0.25L);
    loan->SetPayoutKind(TKredit::kEndOfMonth);
    loan->SetInterestKind(TKredit::kEndOfMonth);
    loan->SetRepaymentBegin(kJan2003);
    Book(*loan);

    EXPECT_EQ(Row(14, 3), (V{0, 30000, 30000, 30000, 30000}));
    EXPECT_EQ(Row(15, 3).at(0), 3600);
    EXPECT_EQ(Row(15, 3).at(1), 4350);
    EXPECT_EQ(Row(15, 3).at(2), 3150);
    EXPECT_EQ(Row(4, 17).at(0), -4400);
    EXPECT_EQ(Row(4, 17).at(1), -4150);
    EXPECT_EQ(Row(4, 17).at(2), -2950);

    int row = 0;
    EXPECT_EQ(Cents(loan->Calculate(kJan2004 - 1, row, nullptr, 0)), 90600);
    EXPECT_EQ(Cents(loan->Calculate(kJan2002, row, nullptr, 0)), 120000);
    ExpectConsistent(*loan);
}

// Final repayment: an instalment loan of 50000 at 8 %, yearly, repaying
// 100 % a year from January 2005, interest from the payout month, a
// payment month's interest ending the interval, disagio 2 %.
//   Zm = 50000 * 0.08 / 12 = 333.333333
//   2002: Jan .. Dec accrue 12 Zm = 4000
//   Jan 2003: the 13th month's interest ends the interval: pays 13 Zm =
//     4333.33; 2003 expense 12 Zm = 4000
//   Jan 2004: pays 12 Zm = 4000
//   Jan 2005: pays 4000 and repays 50000 * 12 * 1.0 / 12 = 50000; 2005
//     expense Zm = 333.33
//   Payout: 49000 cash, 50000 liability, 1000 disagio as interest expense
//   of 2002.
TEST_F(KreditTest, FinalRepaymentLoanWithGracePeriodAndDisagio)
{
    auto loan = NewLoan(50000, 0.08L, 0, TKredit::kInstalment);
    loan->SetRepaymentRate(1);
    loan->SetInterestKind(TKredit::kEndOfMonth);
    loan->SetRepaymentBegin(kJan2005);
    loan->SetDisagio(0.02L);
    Book(*loan);

    EXPECT_EQ(Row(14, 3), (V{0, 0, 0, 50000, 0}));
    EXPECT_EQ(Row(15, 3), (V{0, 4333.33, 4000, 4000, 0}));
    EXPECT_EQ(Row(4, 17), (V{-5000, -4000, -4000, -333.33, 0}));
    EXPECT_EQ(Row(9, 2), (V{49000, 0, 0, 0, 0}));
    EXPECT_EQ(Row(3, 11).at(0), 49000);
    EXPECT_EQ(Row(3, 26).at(0), 54000);
    EXPECT_EQ(Row(7, 11).at(0), 50000);
    EXPECT_EQ(Row(7, 3).at(0), -5000);
    EXPECT_EQ(Row(7, 1).at(0), 45000);
    EXPECT_EQ(Row(16, 2).at(0), -5000);
    ExpectConsistent(*loan);
}

// Manual loan: the listed repayments and interest are paid in their period;
// the balance is the amount from the payout month on.
TEST_F(KreditTest, ManualLoanBooksItsLists)
{
    auto loan = NewLoan(10000, 0.05L, 0, TKredit::kAnnuity);
    loan->SetManual(TKredit::kManual);
    model::TRealList repayments(5), interest(5);
    repayments.SetItem(1, 4000);
    repayments.SetItem(2, 8000); // only 6000 remain
    interest.SetItem(0, 300);
    interest.SetItem(1, 250);
    loan->SetManualRepayments(&repayments);
    loan->SetManualInterest(&interest);
    Book(*loan);

    EXPECT_EQ(Row(14, 3), (V{0, 4000, 6000, 0, 0}));
    EXPECT_EQ(Row(15, 3), (V{300, 250, 0, 0, 0}));
    EXPECT_EQ(Row(9, 22), (V{9700, -4250, -6000, 0, 0}));
    EXPECT_EQ(Row(16, 1), (V{-300, -4250, -6000, 0, 0}));
    int row = 0;
    EXPECT_EQ(loan->Calculate(kJan2005, row, nullptr, 0), 10000);
    EXPECT_EQ(loan->Calculate(kJan2002 - 1, row, nullptr, 0), 0);
}

// A loan paid out before the horizon: its amount, its earlier repayments
// and its unpaid interest reach the opening column of the balance sheet
// only; -999 answers its amount.
//   12000 at 12 %, yearly, 50 % a year, paid out January 2001: Zm = 120;
//   Jan 2001 .. Dec 2001 accrue 12 * 120 = 1440; nothing due before 2002.
//   Jan 2002: pays 1440, repays 6000 (R 6000, Zm 60); 2002 expense 12 * 60.
TEST_F(KreditTest, LoanPaidOutBeforeTheHorizon)
{
    auto loan = NewLoan(12000, 0.12L, 0, TKredit::kInstalment);
    loan->SetRepaymentRate(0.5L);
    loan->SetStartMonth(kJan2002 - 12);
    Book(*loan);
    EXPECT_EQ(Row(3, 26).at(0), 12000 + 1440 - 1440 - 6000 + 720);
    EXPECT_EQ(Row(12, 1), (V{0, 0, 0, 0, 0}));
    EXPECT_EQ(Row(9, 2), (V{0, 0, 0, 0, 0}));
    EXPECT_EQ(Row(14, 3), (V{6000, 6000, 0, 0, 0}));
    int row = 0;
    EXPECT_EQ(loan->Calculate(kVorgabenBeforeHorizon, row, nullptr, 0), 12000);
    EXPECT_EQ(Cents(loan->Calculate(kJan2002 - 1, row, nullptr, 0)), 13440);
}

// A loan not in the current variant keeps its rows in the plans and books
// nothing; its follow-up gets its row too.
TEST_F(KreditTest, LoanOutsideTheVariantOnlyKeepsItsRows)
{
    auto loan = NewLoan(1000, 0.05L, 0, TKredit::kAnnuity);
    loan->SetVariants({});
    loan->SetFollowUp(std::make_unique<TKredit>(m_context));
    loan->SetUmschuldung({kJan2004, 0, true});
    Book(*loan);
    EXPECT_EQ(m_lastRow, 4);
    EXPECT_EQ(m_tables[14]->GetRowCount(), 4);
    EXPECT_EQ(m_tables[15]->GetRowCount(), 4);
    EXPECT_EQ(Row(14, 1), (V{0, 0, 0, 0, 0}));
    EXPECT_EQ(Row(12, 1), (V{0, 0, 0, 0, 0}));
}

// ------------------------------------------------------------ restructuring

// The instalment loan of 100000 at 6 %, yearly, 10 % a year, is
// restructured in January 2004 with the due repayment paid and a fee of
// 500; the follow-up at 3 %, 20 % a year, begins that month.
//   Head: 2002 expense 12 * 500 = 6000; Jan 2003 pays 6000, repays 10000
//   (R 90000, Zm 450); 2003 expense 12 * 450 = 5400; Jan 2004 pays 5400,
//   repays 10000: R 80000 remains; the fee is an extraordinary expense.
//   Follow-up of 80000 (the remainder): Zm = 200 from January 2004, 2004
//   expense 2400; Jan 2005 pays 2400, repays 16000 (R 64000, Zm 160); 2005
//   expense 1920; Jan 2006 pays 1920, repays 16000.
TEST_F(KreditTest, RestructuredLoanHandsItsRemainderOn)
{
    struct Case {
        const char* name;
        Extended followUpAmount;
        V headRepayments, followUpRepayments, followUpInterest, loansReport;
    };
    // With 90000 instead of the remainder the old loan repays its 80000 and
    // the follow-up is paid out: Zm = 225, 2005 pays 2700 and repays 18000.
    const Case cases[] = {
        {"remainder", 0, {0, 10000, 10000, 0, 0}, {0, 0, 0, 16000, 16000}, {0, 0, 0, 2400, 1920},
         {100000, 0, 0, 0, 0}},
        {"new amount", 90000, {0, 10000, 90000, 0, 0}, {0, 0, 0, 18000, 18000}, {0, 0, 0, 2700, 2160},
         {100000, 0, 90000, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_tables.clear();
        m_results.Clear();
        auto loan = NewLoan(100000, 0.06L, 0, TKredit::kInstalment);
        loan->SetRepaymentRate(0.1L);
        loan->SetPayRepayment(true);
        auto next = std::make_unique<TKredit>(m_context);
        next->SetName(QStringLiteral("Anschluss"));
        next->SetStartMonth(kJan2004);
        next->SetLoanType(TKredit::kInstalment);
        next->SetAnnualRate(0.03L);
        next->SetRepaymentRate(0.2L);
        next->SetAmount(c.followUpAmount);
        loan->SetFollowUp(std::move(next));
        loan->SetUmschuldung({kJan2004, 500, true});
        Book(*loan);

        EXPECT_EQ(m_lastRow, 4);
        EXPECT_EQ(loan->GetNext()->GetOwnRow(), 4);
        EXPECT_EQ(Row(14, 3), c.headRepayments);
        EXPECT_EQ(Row(15, 3), (V{0, 6000, 5400, 0, 0}));
        EXPECT_EQ(Row(14, 4), c.followUpRepayments);
        EXPECT_EQ(Row(15, 4), c.followUpInterest);
        EXPECT_EQ(Row(13, 2), Row(14, 1));
        EXPECT_EQ(Row(12, 1), c.loansReport);
        EXPECT_EQ(Row(4, 20), (V{0, 0, -500, 0, 0}));
        EXPECT_EQ(Row(9, 15), (V{0, 0, -500, 0, 0}));
        ExpectConsistent(*loan);
    }
}

// A restructuring before the horizon: the old loan leaves the opening
// column to its follow-up, which books its amount there.
TEST_F(KreditTest, RestructuringBeforeTheHorizonOpensWithTheFollowUp)
{
    auto loan = NewLoan(100000, 0.06L, 0, TKredit::kInstalment);
    loan->SetStartMonth(kJan2002 - 24);
    auto next = std::make_unique<TKredit>(m_context);
    next->SetStartMonth(kJan2002 - 12);
    next->SetAmount(70000);
    next->SetLoanType(TKredit::kInstalment);
    next->SetRepaymentRate(0);
    next->SetAnnualRate(0);
    loan->SetFollowUp(std::move(next));
    loan->SetUmschuldung({kJan2002 - 12, 0, true});
    Book(*loan);
    EXPECT_EQ(Row(3, 26), (V{70000, 0, 0, 0, 0}));
    int row = 0;
    EXPECT_EQ(loan->Calculate(kJan2003, row, nullptr, 0), 70000);
}

// ------------------------------------------------------------ the record

// Extended values by hand: sign and exponent (bias 16383) in the last two
// bytes, the 64-bit mantissa with its integer bit before them.
const QByteArray kExt0 = QByteArray(10, '\0');
const QByteArray kExt1 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});            // 1.0
const QByteArray kExt10 = Bytes({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x02, 0x40});           // 10 = 1.25 * 2^3
const QByteArray kExt005 = Bytes({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFA, 0x3F}); // 0.05
const QByteArray kExt01 = Bytes({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F});  // 0.1
const QByteArray kExt100000 = Bytes({0, 0, 0, 0, 0, 0, 0x50, 0xC3, 0x0F, 0x40});    // 1.52587890625 * 2^16

QByteArray Block101(const QByteArray& text)
{
    QByteArray block(101, '\0');
    block[0] = char(text.size());
    block.replace(1, text.size(), text);
    return block;
}

// Base record: start month 7/2002 (24030 = 0x5DDE), 100000, unit 1, id 7,
// no investment, "Bau", 25 % onto cost unit 12, the rest by parameter 3.
QByteArray BaseRecord()
{
    return Join({Bytes({0xDE, 0x5D}), kExt100000, Bytes({0x01}), Le32(7), Le32(0xFFFFFFFF), Block101("Bau"),
                 Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFD, 0x3F}), Bytes({0, 0}), Le32(12), Bytes({2, 0, 0, 0}),
                 Le32(3)});
}

// The loan part: annuity 10, lender "Bank", payout at the month's end, no
// disagio, instalments, computed, [marker, pay the repayment, not the
// interest], quarterly, term 10, 10 % a year, default first repayment, 5 %,
// first interest 10/2002 (24033 = 0x5DE1), posting at the month's end,
// repayments [1, 0], interest [0], not restructured, month 1/2003.
QByteArray LoanPart(bool withMarker, std::int32_t chainCount = 0)
{
    return Join({kExt10, Block101("Bank"), Bytes({1}), kExt0, Bytes({1, 0}),
                 withMarker ? Join({QByteArray("1234554321"), Bytes({1, 0})}) : QByteArray(), Bytes({2}), kExt10,
                 kExt01, Le32(0xFFFFFFFF), kExt005, Le32(24033), Bytes({1}), Le32(2), kExt1, kExt0, Le32(1), kExt0,
                 Le32(std::uint32_t(chainCount)), Le32(24036), kExt0, Bytes({0, 0}), QByteArray(8, '\0')});
}

QByteArray Blob(const QByteArray& record)
{
    return Le32(std::uint32_t(record.size())) + record;
}

TEST_F(KreditTest, RecordReadsAndWritesTheHandMadeBytes)
{
    const QByteArray record = BaseRecord() + LoanPart(true);
    ASSERT_EQ(BaseRecord().size(), 146);
    ASSERT_EQ(record.size(), 146 + 212 + 30);
    ASSERT_EQ(record.mid(TKredit::kMarkerOffset, 10), QByteArray("1234554321"));

    auto loan = TKredit::CreateFromBlob(m_context, Blob(record));
    EXPECT_EQ(loan->GetStartMonth(), 24030);
    EXPECT_EQ(loan->GetAmount(), 100000);
    EXPECT_EQ(loan->GetUnit(), 1);
    EXPECT_EQ(loan->GetID(), 7);
    EXPECT_EQ(loan->GetInvestment(), -1);
    EXPECT_EQ(loan->GetName(), QStringLiteral("Bau"));
    EXPECT_EQ(loan->GetUmlage(), (TUmlageInfo{0.25L, 12, 2, 3}));
    EXPECT_EQ(loan->GetAnnuity(), 10);
    EXPECT_EQ(loan->GetLender(), QStringLiteral("Bank"));
    EXPECT_EQ(loan->GetPayoutKind(), 1);
    EXPECT_EQ(loan->GetLoanType(), TKredit::kInstalment);
    EXPECT_TRUE(loan->GetPayRepayment());
    EXPECT_FALSE(loan->GetPayInterest());
    EXPECT_EQ(loan->GetInterval(), 2);
    EXPECT_EQ(loan->GetIntervalRate(), 3 * 0.05L / 12);
    EXPECT_EQ(loan->GetRepaymentBegin(), 24033);
    EXPECT_EQ(loan->GetFirstInterest(), 24033);
    EXPECT_EQ(loan->GetInterestKind(), 1);
    EXPECT_EQ(loan->GetManualRepayments().Count(), 2);
    EXPECT_EQ(loan->GetManualRepayments().GetItem(0), 1);
    EXPECT_EQ(loan->GetManualInterest().Count(), 1);
    EXPECT_EQ(loan->GetUmschuldung(), (TUmschuldung{24036, 0, false}));
    EXPECT_FALSE(loan->IsOldFormat());
    EXPECT_EQ(loan->GetStoredRecordSize(), record.size());
    EXPECT_EQ(testsupport::Hex(loan->SaveToBlob()), testsupport::Hex(Blob(record)));

    // The older layout: no marker, no restructuring flags; written anew in
    // the current one with both flags off.
    const QByteArray old = BaseRecord() + LoanPart(false);
    ASSERT_EQ(old.size(), record.size() - 12);
    auto older = TKredit::CreateFromBlob(m_context, Blob(old));
    EXPECT_TRUE(older->IsOldFormat());
    EXPECT_FALSE(older->GetPayRepayment());
    EXPECT_FALSE(older->GetPayInterest());
    EXPECT_EQ(older->GetInterval(), 2);
    EXPECT_EQ(older->GetFirstInterest(), 24033);
    QByteArray expected = record;
    expected[280] = 0;
    EXPECT_EQ(testsupport::Hex(older->SaveToBlob()), testsupport::Hex(Blob(expected)));
}

// A head with two follow-ups: their records follow the head's, the head
// counts them, each follow-up counts 0; read back, the chain is whole.
TEST_F(KreditTest, FollowUpsAreStoredInTheHeadsRecord)
{
    const QByteArray head = BaseRecord() + LoanPart(true, 2);
    const QByteArray follow = BaseRecord() + LoanPart(true, 0);
    auto loan = TKredit::CreateFromBlob(m_context, Blob(head + follow + follow));
    ASSERT_NE(loan->GetNext(), nullptr);
    ASSERT_NE(loan->GetNext()->GetNext(), nullptr);
    EXPECT_EQ(loan->GetNext()->GetNext()->GetNext(), nullptr);
    EXPECT_EQ(loan->GetNext()->GetNext()->GetPrevious(), loan->GetNext());
    EXPECT_EQ(loan->GetChainCount(), 2);
    EXPECT_EQ(loan->GetRecordSize(), 3 * head.size());
    EXPECT_EQ(testsupport::Hex(loan->SaveToBlob()), testsupport::Hex(Blob(head + follow + follow)));
}

// Values that no loan can mean are refused by Apply with a message naming
// the field, and the loan stays exactly as it was; conditions the entry
// mode does not use are not held to the rules.
TEST_F(KreditTest, ApplyRefusesValuesThatBreakARuleAndChangesNothing)
{
    auto loan = NewLoan(100000, 0.06L, 0, TKredit::kAnnuity);
    loan->SetName(QStringLiteral("Darlehen"));
    testsupport::ClearWatchFlags(m_model.Watcher());
    const QByteArray before = loan->RecordBytes();
    using F = TKreditField;
    const struct {
        const char* name;
        std::function<void(TKreditValues&)> change;
        F field;
        const char* message;
    } cases[] = {
        {"empty name", [](auto& v) { v.name = QString(); }, F::Name, "Bitte geben Sie eine Kreditbezeichnung ein."},
        {"blank name", [](auto& v) { v.name = QStringLiteral("   "); }, F::Name, nullptr},
        {"negative amount", [](auto& v) { v.amount = -1; }, F::Amount, "Die Kredithöhe darf nicht negativ sein."},
        {"disagio of 100 %", [](auto& v) { v.disagio = 1; }, F::Disagio, nullptr},
        {"negative disagio", [](auto& v) { v.disagio = -0.01L; }, F::Disagio, nullptr},
        {"negative term", [](auto& v) { v.term = -5; }, F::Term, "Die Laufzeit der Tilgung muss größer als 0 sein."},
        {"term 0", [](auto& v) { v.term = 0; }, F::Term, nullptr},
        {"term that is no number", [](auto& v) { v.term = std::nanl(""); }, F::Term, nullptr},
        {"negative instalment",
         [](auto& v) {
             v.loanType = TKredit::kInstalment;
             v.repaymentRate = -0.1L;
         },
         F::Repayment, "Die Tilgung darf nicht negativ sein."},
        {"first interest in the payout month", [](auto& v) { v.firstInterest = v.startMonth; }, F::FirstInterest,
         "Die erste Zinszahlung muss nach dem Auszahlungsdatum liegen."},
        {"repayment before the payout",
         [](auto& v) {
             v.firstInterest = v.startMonth + 1;
             v.firstRepayment = v.startMonth - 1;
         },
         F::FirstRepayment, "Der Tilgungsbeginn muss nach dem Auszahlungsdatum liegen."},
        {"repayment before the first interest",
         [](auto& v) {
             v.firstInterest = v.startMonth + 6;
             v.firstRepayment = v.startMonth + 3;
         },
         F::FirstRepayment, "Der Tilgungsbeginn darf nicht vor der ersten Zinszahlung liegen."},
        {"restructured before the payout",
         [](auto& v) {
             v.umschuldung.restructured = true;
             v.umschuldung.month = v.startMonth;
         },
         F::Restructuring, "Das Datum der Umschuldung muss nach dem Auszahlungsdatum liegen."},
        {"negative fee", [](auto& v) { v.umschuldung.fee = -1; }, F::Fee,
         "Die Vorfälligkeitsgebühr darf nicht negativ sein."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TKreditValues values = loan->Values();
        c.change(values);
        const TKreditApplyResult result = loan->Apply(values);
        EXPECT_EQ(result.field, c.field);
        EXPECT_FALSE(result.Ok());
        if (c.message) {
            EXPECT_EQ(result.message, QString::fromUtf8(c.message));
        }
        EXPECT_EQ(loan->RecordBytes(), before);
        EXPECT_FALSE(m_model.Watcher().GetDataChanged());
    }

    // A manual loan keeps the computed conditions it does not use.
    TKreditValues manual = loan->Values();
    manual.manual = TKredit::kManual;
    manual.term = -5;
    manual.firstInterest = manual.startMonth;
    EXPECT_TRUE(loan->Check(manual).Ok());
    // A follow-up shows its predecessor's name and needs none of its own.
    loan->SetFollowUp(std::make_unique<TKredit>(m_context));
    TKreditValues next = loan->GetNext()->Values();
    EXPECT_TRUE(next.name.isEmpty());
    EXPECT_TRUE(loan->GetNext()->Check(next).Ok());
}

// Apply takes every value the dialog edits, marks the change once, and
// marks nothing for values equal to the loan's.
TEST_F(KreditTest, ApplyTakesTheValuesAndMarksOnlyAChange)
{
    auto loan = NewLoan(100000, 0.06L, 0, TKredit::kAnnuity);
    loan->SetName(QStringLiteral("Darlehen"));
    testsupport::ClearWatchFlags(m_model.Watcher());
    EXPECT_TRUE(loan->Apply(loan->Values()).Ok());
    EXPECT_FALSE(m_model.Watcher().GetDataChanged());

    // The values of another loan, its coupled conditions as its setters left them.
    auto other = NewLoan(50000, 0.04L, 2, TKredit::kInstalment);
    other->SetName(QStringLiteral("Betriebsmittel"));
    other->SetLender(QStringLiteral("Sparkasse"));
    other->SetRepaymentRate(0.2L);
    other->SetStartMonth(kJan2003);
    other->SetFirstInterest(kJan2003 + 4);
    other->SetRepaymentBegin(kJan2004);
    other->SetDisagio(0.02L);
    other->SetUmschuldung({kJan2005, 250, true});
    const TKreditValues values = other->Values();
    EXPECT_TRUE(loan->Apply(values).Ok());
    EXPECT_EQ(loan->Values(), values);
    EXPECT_EQ(loan->GetIntervalRate(), other->GetIntervalRate());
    EXPECT_EQ(loan->GetStoredFirstInterest(), kJan2003 + 4);
    EXPECT_EQ(loan->GetStoredRepaymentBegin(), kJan2004);
    EXPECT_TRUE(m_model.Watcher().GetDataChanged());
    EXPECT_TRUE(m_model.Watcher().GetNeedsRecalc());
}

// A loan stored before the rules held still loads as it was; the dialog
// asks for the correction when it is next confirmed.
TEST_F(KreditTest, LoanThatBreaksARuleStillLoads)
{
    auto broken = NewLoan(100000, 0.06L, 0, TKredit::kAnnuity);
    broken->SetName(QString());
    broken->SetTerm(-5);
    const QByteArray blob = broken->SaveToBlob();
    auto loan = TKredit::CreateFromBlob(m_context, blob);
    EXPECT_EQ(loan->GetTerm(), -5);
    EXPECT_EQ(loan->Check(loan->Values()).field, TKreditField::Name);
    EXPECT_EQ(loan->SaveToBlob(), blob);
}

// A later payout takes stored months that no longer follow it back to their
// defaults; the first repayment never comes before the first interest.
TEST_F(KreditTest, MovingThePayoutKeepsTheMonthsInOrder)
{
    auto loan = NewLoan(100000, 0.06L, 0, TKredit::kAnnuity);
    loan->SetFirstInterest(kJan2003 + 5);
    loan->SetRepaymentBegin(kJan2004);
    loan->MovePayout(kJan2003 + 6);
    EXPECT_EQ(loan->GetStoredFirstInterest(), -1);
    EXPECT_EQ(loan->GetFirstInterest(), kJan2004 + 6);
    EXPECT_EQ(loan->GetRepaymentBegin(), kJan2004 + 6);
    EXPECT_TRUE(loan->Check(loan->Values()).Ok());
}

// Records that must not load: each raises the read error and no loan
// comes to exist.
TEST_F(KreditTest, DamagedRecordsLoadNothing)
{
    const QByteArray good = BaseRecord() + LoanPart(true);
    auto at = [&](int offset, const QByteArray& bytes) {
        QByteArray record = good;
        record.replace(offset, bytes.size(), bytes);
        return Blob(record);
    };
    const int nr = 322;
    const int chain = 322 + 4 + 20 + 4 + 10;
    const struct {
        const char* name;
        QByteArray blob;
    } cases[] = {
        {"no size", Bytes({1, 2})},
        {"size beyond the bytes", Le32(good.size() + 1) + good},
        {"size below a loan's", Blob(BaseRecord())},
        {"interval index 4", at(282, Bytes({4}))},
        {"negative repayment count", at(nr, Le32(0xFFFFFFFF))},
        {"101 repayments", at(nr, Le32(101))},
        {"repayments beyond the bytes", at(nr, Le32(90))},
        {"a value that is no number", at(nr + 4, QByteArray(10, char(0xFF)))},
        {"a follow-up that is missing", at(chain, Le32(1))},
        {"a negative chain", at(chain, Le32(0xFFFFFFFF))},
        {"bytes after the record", Blob(good + Bytes({0}))},
        {"a follow-up cut short", Blob(BaseRecord() + LoanPart(true, 1) + (BaseRecord() + LoanPart(true)).left(300))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(TKredit::CreateFromBlob(m_context, c.blob), platform::EInOutError);
    }
}

// A reserved byte that is not 0 is warned about, and the loan still loads.
TEST_F(KreditTest, ReservedByteWarnsAndReads)
{
    platform::ScriptedUiGuard ui;
    QByteArray record = BaseRecord() + LoanPart(true);
    record[322 + 4 + 20 + 4 + 10 + 4 + 4 + 10 + 1] = 7;
    auto loan = TKredit::CreateFromBlob(m_context, Blob(record));
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].kind, platform::MsgKind::Warning);
    EXPECT_TRUE(ui->messages[0].text.contains(QStringLiteral("FKreditRec")));
    EXPECT_EQ(loan->GetAmount(), 100000);
}

// After a change of the horizon the manual lists move and grow.
TEST_F(KreditTest, ShiftPeriodsMovesTheManualLists)
{
    auto loan = NewLoan(1000, 0.05L, 0, TKredit::kAnnuity);
    model::TRealList values(3);
    for (int i = 0; i < 3; ++i)
        values.SetItem(i, i + 1);
    loan->SetManualRepayments(&values);
    loan->SetFollowUp(std::make_unique<TKredit>(m_context));
    loan->GetNext()->SetManualInterest(&values);
    loan->ShiftPeriods(-1, 3, 5); // one period earlier, two more
    const auto values5 = [](const model::TRealList& list) {
        V v;
        for (int i = 0; i < list.Count(); ++i)
            v.push_back(double(list.GetItem(i)));
        return v;
    };
    EXPECT_EQ(values5(loan->GetManualRepayments()), (V{2, 3, 3, 3, 3}));
    EXPECT_EQ(values5(loan->GetNext()->GetManualInterest()), (V{2, 3, 3, 3, 3}));
    loan->ShiftPeriods(2, 5, 5);
    EXPECT_EQ(values5(loan->GetManualRepayments()), (V{0, 0, 2, 3, 3}));
}

// The rows this file's bookings name, with their captions in our layouts.
TEST(KreditLayoutTest, BookedRowsCarryTheirCaptions)
{
    const struct {
        int report, row;
        const char* caption;
    } rows[] = {
        {3, 1, "AKTIVA"}, {3, 5, "B. Umlaufvermögen"}, {3, 11, "IV.  Guthaben etc."}, {3, 12, "PASSIVA"},
        {3, 25, "D. Verbindlichkeiten"}, {3, 26, "I.   gegenüber Kreditinstituten"},
        {4, 1, "GEWINN/VERLUST"}, {4, 2, "Ergebnis d. gew. Geschäftstätigkeit"}, {4, 13, "Finanzergebnis"},
        {4, 17, "Zinsaufwand"}, {4, 18, "außerordentliches Ergebnis"}, {4, 20, "außerordentliche Aufwendungen"},
        {7, 1, "VERÄNDERUNG NETTOGELDVERMÖGEN"}, {7, 2, "INNENFINANZIERUNG"}, {7, 3, "Jahresergebnis"},
        {7, 6, "a.o. Erträge/Aufwendungen"}, {7, 10, "AUSSENFINANZIERUNG"}, {7, 11, "Darlehensaufnahme"},
        {7, 12, "Darlehenstilgung"}, {7, 13, "a.o. Erträge/Aufwendungen"},
        {9, 2, "Kreditaufnahme"}, {9, 12, "AUSZAHLUNGEN"}, {9, 15, "a.o. Aufwendungen"},
        {9, 16, "Kredittilgungen"}, {9, 17, "Kreditzinsen"}, {9, 22, "SALDO"},
        {12, 1, "GESAMT"}, {13, 1, "GESAMT"}, {13, 2, "Tilgungen"}, {13, 3, "Zinsen"}, {14, 1, "GESAMT"},
        {15, 1, "GESAMT"}, {16, 1, "ausgabewirksames Ergebnis"}, {16, 2, "Jahresergebnis nach Umlagen"},
    };
    for (const auto& r : rows) {
        auto table = calc::MakeReportTable(r.report, calc::TLayoutItemLists());
        ASSERT_TRUE(table) << r.report;
        EXPECT_EQ(table->GetRowObject(r.row)->GetName(),
                  model::AppendCurrencyUnit(QString::fromUtf8(r.caption), model::kEuroSign))
            << r.report << '/' << r.row;
    }
    EXPECT_EQ(calc::MakeReportTable(9, calc::TLayoutItemLists())->GetRowCount(), 22);
}

} // namespace
