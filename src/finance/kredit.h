#pragma once
// The planned loan: a financing item of kind 2 (vorgaben.h). It holds the
// loan's conditions (amount, disagio, interest rate, payment interval,
// annuity or instalment repayment, term, first interest and first repayment
// month, whether interest accrues in the payout month and in a payment
// month) or manual repayments and interest per plan period, and an optional
// restructuring: at a month the loan is replaced by a follow-up loan, which
// may be restructured again. The head of such a chain owns its follow-up,
// each follow-up the next; only the head is an item of the transaction
// database, the follow-ups live inside its record.
//
// The base's amount is the loan amount, its start month the payout month,
// its unit the money scale of the dialog (0 unit, 1 thousands, 2 millions),
// its linked investment the asset that carries the loan ("über
// Investition"), its allocation that of the interest onto cost units. Rates
// are fractions (0.05 = 5 %). Intervals: 0 yearly (12 months), 1 half-yearly
// (6), 2 quarterly (3), 3 monthly (1).
//
// Record (after the 146-byte base record; offsets from the record's start,
// little-endian, reals 10-byte extended, strings a length byte and 100
// Windows-1252 characters):
//   146  10  annuity per interval
//   156 101  lender
//   257   1  payout kind: 0 interest from the payout month on, 1 from the next
//   258  10  disagio (share of the amount withheld at payout)
//   268   1  loan type: 0 annuity, 1 instalment
//   269   1  entry mode: 0 computed schedule, 1 manual lists
//   270  10  the characters "1234554321" (no length byte)
//   280   1  pay the repayment due in the restructuring month
//   281   1  pay the accrued interest in the restructuring month
//   282   1  interval index 0..3
//   283  10  term in intervals
//   293  10  repayment rate per year (instalment loans)
//   303   4  first repayment month, int32; -1 the default
//   307  10  annual interest rate
//   317   4  first interest month, int32; -1 the default
//   321   1  interest posting kind: 0 a payment month's interest starts the
//            next interval, 1 it ends the interval just paid
//   322   4  nr, then nr manual repayments (period 0 first)
//            4  nz, then nz manual interest values
//   + 28     restructuring block: int32 chained-loan count (the head's number
//            of follow-ups, 0 in a follow-up), int32 restructuring month,
//            10 prepayment fee, byte restructured, byte reserved (0), two
//            int32 reserved (0)
//   then, in the head only, the follow-ups' records in chain order, each in
//   this same form with its own counts.
// A record without the ten characters is of the older layout: it has no
// marker and no two restructuring bytes, the interval index lies at 270 and
// every later field 12 bytes earlier; both restructuring flags read as 0.
// The follow-ups are read one after another by their own stored counts; nr
// and nz lie in 0..100, the interval index in 0..3, the chain count within
// what the bytes can hold, and the record ends exactly after the last
// follow-up. Anything else raises platform::EInOutError and nothing of the
// loan exists.
//
// Only the user-interface thread uses loans.

#include "finance/vorgaben.h"
#include "model/reallist.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace calc {
class TKumuFeld;
}

namespace finance {

class TKreditBooking;

// The rows of the loan reports during a run: the row after which the loans
// of the transaction database number their rows in the repayment plan
// (report 14) and the interest plan (report 15), and the rows of their
// payouts in report 12, made once per run and booked in every variant pass.
class TKreditRows {
public:
    // SetKreditTableRow: 2 without loans in the opening balance, else 2 +
    // their number; the run sets it before each variant pass.
    void SetKreditTableRow(int row) { m_tableRow = row; }
    int GetKreditTableRow() const { return m_tableRow; }

    // The payout row of a loan (head id, place in its chain) under row 1
    // ("GESAMT") of report 12: made with the caption (the loan's name with
    // the money unit) in the first pass and whenever the table has none for
    // the loan yet, found again in later passes.
    int PayoutRow(calc::TKumuFeld& table, int passNumber, std::int32_t loanId, int chainIndex,
                  const QString& caption);

private:
    int m_tableRow = 2;
    std::int32_t m_tableSerial = -1;
    std::map<std::pair<std::int32_t, int>, int> m_payoutRows;
};

// The restructuring block.
struct TUmschuldung {
    std::int32_t month = 0;   // "Datum der Umschuldung"
    Extended fee = 0;         // "Vorfälligkeitsgebühr"
    bool restructured = false; // "Kredit wurde/wird umgeschuldet"
    bool operator==(const TUmschuldung& other) const = default;
};

// A manual series in a value: compared by its numbers.
struct TKreditSeries {
    model::TRealList list{0};
    bool operator==(const TKreditSeries& other) const { return list.Equals(&other.list); }
};

// What the loan dialog edits of a loan, as one value: the base fields (the
// start month is the payout month), the loan's own and the follow-ups of its
// chain. Months are month indices; the first interest and first repayment
// months are the effective ones (a month equal to its default, payout month
// plus the months of the interval, is stored as the default and follows the
// payout and the interval).
struct TKreditValues : TVorgabenValues {
    QString lender;
    std::uint8_t loanType = 0;
    std::uint8_t manual = 0;
    Extended disagio = 0;
    Extended annualRate = 0;
    int interval = 0;
    Extended term = 0;
    Extended annuity = 0;
    Extended repaymentRate = 0;
    std::uint8_t payoutKind = 0;
    int firstInterest = 0;
    int firstRepayment = 0;
    std::uint8_t interestKind = 0;
    bool payRepayment = false;
    bool payInterest = false;
    TUmschuldung umschuldung;
    TKreditSeries manualRepayments;
    TKreditSeries manualInterest;
    // The loans after this one in its chain, in order; their own followUps
    // stay empty.
    std::vector<TKreditValues> followUps;

    int MonthsOfInterval() const;
    Extended IntervalRate() const;
    // The default first interest and first repayment month.
    int DefaultFirstMonth() const { return startMonth + MonthsOfInterval(); }

    // The conditions as the dialog enters them: an equal value changes
    // nothing; a different one is taken and the coupled conditions follow
    // (rate, annuity, term and repayment rate stay consistent).
    void ChangeAmount(Extended amount);       // annuity
    void ChangeAnnuity(Extended annuity);     // not below the interest; term and repayment rate from it
    void ChangeAnnualRate(Extended rate);     // annuity
    void ChangeInterval(int interval);        // term converted, annuity; default months follow
    void ChangeTerm(Extended term);           // repayment rate, annuity
    void ChangeRepaymentRate(Extended rate);  // term, annuity
    // The payout moves to month: a first interest or first repayment month
    // at its default or not after the payout returns to the default, and
    // the first repayment does not come before the first interest.
    void MovePayout(int month);
    // The first interest month; a first repayment before it moves with it.
    void ChangeFirstInterest(int month);
    // Each follow-up is paid out in its predecessor's restructuring month.
    void FollowRestructurings();

    bool operator==(const TKreditValues& other) const = default;
};

// The field a loan's rule is about.
enum class TKreditField { None, Name, Amount, Disagio, Term, Repayment, FirstInterest, FirstRepayment,
                          Restructuring, Fee };
using TKreditApplyResult = TApplyResult<TKreditField>;

class TKredit final : public TVorgabenObject {
public:
    static constexpr std::uint8_t kKind = 2;
    static constexpr int kFixedPartSize = 212;      // own part without the manual series
    static constexpr int kOldFixedPartSize = 200;   // the same in the older layout
    static constexpr int kMinRecordSize = kBaseRecordSize + kOldFixedPartSize;
    static constexpr int kMarkerOffset = 270;
    static constexpr int kMaxManualCount = 100;
    static constexpr std::int32_t kNeverRepaid = 2147483647; // term of a loan that never repays
    static inline const QByteArray kMarker = QByteArrayLiteral("1234554321");

    // Loan types, entry modes, payout and posting kinds.
    static constexpr std::uint8_t kAnnuity = 0;     // "Annuitäten"
    static constexpr std::uint8_t kInstalment = 1;  // "Raten"
    static constexpr std::uint8_t kComputed = 0;    // "Kredit automatisch berechnen"
    static constexpr std::uint8_t kManual = 1;      // "Manuelle Eingabe von Tilgungen und Zinsen"
    static constexpr std::uint8_t kBeginOfMonth = 0; // "Anfang des Monats"
    static constexpr std::uint8_t kEndOfMonth = 1;   // "Ende des Monats"

    // Create: a new loan (5 % p.a., yearly, annuity, term 10, 10 % p.a.
    // repayment, manual series of the horizon's length, restructuring month
    // the default first repayment month).
    explicit TKredit(const TVorgabenContext& context);
    ~TKredit() override;
    // CreateFromBlob: a loan and its follow-ups read from a VALUES blob.
    static std::unique_ptr<TKredit> CreateFromBlob(const TVorgabenContext& context, const QByteArray& blob);

    QString GetTag() const override;
    std::uint8_t GetKind() const override { return kKind; }
    // This loan's record and, for the head, its follow-ups' records.
    std::int32_t GetRecordSize() const override;
    std::unique_ptr<TVorgabenObject> Clone() const override;
    // Base fields; from a loan also every own field, both manual series and
    // the restructuring month, fee and flag, but not the chain.
    void Assign(const TVorgabenObject& other) override;
    // -1: the full booking of the loan and its chain into the results
    // (rows counted on row); -999: the amount when paid out before the
    // horizon; a month: the balance after that month (principal and unpaid
    // interest; manual loans: the amount from the payout month on).
    Extended Calculate(int period, int& row, calc::TCalcResults* results, int mode) override;
    // The manual series follow a change of the horizon; the follow-up too.
    void ShiftPeriods(int shift, int oldCount, int newCount) override;
    void MarkValuedPeriods(model::TValuedPeriods& periods) const override;

    // --- conditions
    Extended GetIntervalRate() const { return m_intervalRate; }
    Extended GetAnnuity() const { return m_annuity; }
    const QString& GetLender() const { return m_lender; }
    std::uint8_t GetPayoutKind() const { return m_payoutKind; }
    Extended GetDisagio() const { return m_disagio; }
    std::uint8_t GetLoanType() const { return m_loanType; }
    std::uint8_t GetManual() const { return m_manual; }
    bool GetPayRepayment() const { return m_payRepayment != 0; }
    bool GetPayInterest() const { return m_payInterest != 0; }
    int GetInterval() const { return m_interval; }
    int MonthsOfInterval() const;
    Extended GetTerm() const { return m_term; }
    Extended GetRepaymentRate() const { return m_repaymentRate; }
    Extended GetAnnualRate() const { return m_annualRate; }
    std::uint8_t GetInterestKind() const { return m_interestKind; }
    // The stored month, or the default payout month + months of the interval.
    int GetRepaymentBegin() const;
    int GetFirstInterest() const;
    std::int32_t GetStoredRepaymentBegin() const { return m_firstRepayment; }
    std::int32_t GetStoredFirstInterest() const { return m_firstInterest; }
    const model::TRealList& GetManualRepayments() const { return m_manualRepayments; }
    const model::TRealList& GetManualInterest() const { return m_manualInterest; }
    const TUmschuldung& GetUmschuldung() const { return m_umschuldung; }
    std::int32_t GetChainCount() const { return m_chainCount; }

    // Setters: an equal value changes nothing; a different one is stored.
    // The coupled conditions follow as in TKreditValues.
    void SetAmount(Extended amount) override;  // annuity
    void SetAnnuity(Extended annuity);         // term and repayment rate from it
    void SetAnnualRate(Extended rate);         // interval rate, annuity
    void SetInterval(int interval);            // term converted, rate, annuity
    void SetTerm(Extended term);               // repayment rate, annuity
    void SetRepaymentRate(Extended rate);      // term, annuity
    void SetLoanType(std::uint8_t type);
    void SetManual(std::uint8_t mode);
    void SetPayoutKind(std::uint8_t kind);
    void SetInterestKind(std::uint8_t kind);
    void SetDisagio(Extended disagio);
    void SetLender(const QString& lender);     // cut to 100 characters
    void SetPayRepayment(bool on);
    void SetPayInterest(bool on);
    // -1 is stored when the month equals the default.
    void SetRepaymentBegin(int month);
    void SetFirstInterest(int month);
    // A missing series is ignored.
    void SetManualRepayments(const model::TRealList* series);
    void SetManualInterest(const model::TRealList* series);
    void SetUmschuldung(const TUmschuldung& block);
    // The payout moves (TKreditValues::MovePayout).
    void MovePayout(int month);

    // --- the edit (model/edit.h)
    using TValue = TKreditValues;
    // This loan's values and those of the follow-ups after it.
    TKreditValues Values() const;
    // The loan's rules (CheckLoan, as a head or a follow-up), then each
    // follow-up's, whose message names its place in the chain and whose
    // field is the restructuring. With only, just the rules of that field of
    // this loan count (a field's check as it is left).
    TKreditApplyResult Check(const TKreditValues& values, TKreditField only = TKreditField::None) const;
    // A head loan has a name (a follow-up shows its predecessor's); amount,
    // fee and term are not negative, the term not 0, the disagio below
    // 100 %; a computed loan pays its first interest after the payout and
    // starts repaying after the payout, not before the first interest; a
    // restructuring lies after the payout. Conditions that the entry mode
    // does not use are not held to them.
    static TKreditApplyResult CheckLoan(const TKreditValues& values, bool head,
                                        TKreditField only = TKreditField::None);
    // Takes the values of the loan and its chain: follow-ups are made or
    // dropped to match; the coupled conditions are taken as given (the
    // value's Change functions keep them consistent); the links move with
    // the base fields (vorgaben.h).
    void StoreValues(const TKreditValues& values);
    TKreditApplyResult Apply(const TKreditValues& values) { return model::ApplyEdit(Watcher(), *this, values); }
    QString BrokenRule() const override;

    // --- the chain
    TKredit* GetNext() const { return m_next.get(); }
    TKredit* GetPrevious() const { return m_previous; }
    bool IsHead() const { return m_previous == nullptr; }
    // Attaches the follow-up (the rest of a former chain goes with the old
    // one); nullptr removes it.
    void SetFollowUp(std::unique_ptr<TKredit> next);
    std::unique_ptr<TKredit> TakeFollowUp();
    // Restructured and with a follow-up.
    bool HasRestructuring() const { return m_umschuldung.restructured && m_next; }

    // The row of this loan in reports 14 and 15 in the last booking.
    int GetOwnRow() const { return m_ownRow; }

protected:
    void ReadRecord(platform::BinaryReader& reader) override;
    void WriteRecord(platform::BinaryWriter& writer) const override;
    // The loan's asset share is its Kreditanteil.
    void MoveAssetShare(TAbuItem& asset, Extended amount, std::uint8_t unit, int sign) const override;

private:
    friend class TKreditBooking;

    // This loan alone: base record and own part, with the chained count as
    // given.
    void ReadOwnRecord(platform::BinaryReader& reader);
    void WriteOwnRecord(platform::BinaryWriter& writer, std::int32_t chainCount) const;
    std::int32_t OwnRecordSize() const;

    void RecalcRate();
    // This loan's values without its chain, and their storing.
    TKreditValues OwnValues() const;
    void StoreOwnValues(const TKreditValues& values);
    // The coupled conditions of a value that a Change function moved.
    void StoreConditions(const TKreditValues& values);
    // A setter of the conditions: change on this loan's value, stored.
    void ChangeConditions(const std::function<void(TKreditValues&)>& change);
    // The next due month after the month i just processed.
    int NextDue(int i, bool started) const;

    // The computed schedule from the payout month through lastMonth; with a
    // booking the full booking. Answers the balance (R + Zacc), or the
    // follow-up's when the loop ended at the restructuring.
    Extended RunSchedule(int lastMonth, TKreditBooking* booking);
    Extended RunManual(TKreditBooking& booking);
    // The follow-up takes over in month with the old loan's remaining
    // principal; answers its result.
    Extended HandOver(int month, Extended remaining, TKreditBooking* booking, int lastMonth);
    // The full booking of this loan (head or follow-up) within booking.
    void Book(TKreditBooking& booking, bool payoutInPlan);
    // Start of every Calculate: flags the chain sets before it runs.
    void PrepareRun();

    Extended m_intervalRate = 0.05L;
    Extended m_annuity = 0;
    QString m_lender;
    std::uint8_t m_payoutKind = kBeginOfMonth;
    Extended m_disagio = 0;
    std::uint8_t m_loanType = kAnnuity;
    std::uint8_t m_manual = kComputed;
    std::uint8_t m_payRepayment = 0;
    std::uint8_t m_payInterest = 1;
    std::uint8_t m_interval = 0;
    Extended m_term = 10;
    Extended m_repaymentRate = 0.1L;
    std::int32_t m_firstRepayment = -1;
    Extended m_annualRate = 0.05L;
    std::int32_t m_firstInterest = -1;
    std::uint8_t m_interestKind = kBeginOfMonth;
    model::TRealList m_manualRepayments;
    model::TRealList m_manualInterest;
    std::int32_t m_chainCount = 0;
    TUmschuldung m_umschuldung;
    std::uint8_t m_reserved = 0;
    std::unique_ptr<TKredit> m_next;
    TKredit* m_previous = nullptr;
    int m_ownRow = 0;
};

} // namespace finance
