#pragma once
// The subsidy ("Fördermittel"): a financing item of kind 0 (vorgaben.h), an
// amount or a percentage of a linked investment's cost, received in a month.
// In the run it books the receipt into the planned balance sheet, the subsidy
// report, the liquidity plan and the funds-flow statement; its release, the
// imputed-interest relief and the allocation onto cost units are the
// dissolution's, to which it hands itself through TFMBERegistry. It is also
// the base of the contribution (beitrag.h), which reuses its fields and its
// record part.
//
// The base's start month is the receipt month, its amount "Förderbetrag"
// (stored multiplied out), its unit the index of the unit box: 0 percent of
// the linked asset's Invest, 1 currency unit, 2 thousands, 3 millions.
//
// Record part (after the 146-byte base record; offsets from the record's
// start, little-endian):
//   146   1  release basis: 0 over the linked asset's useful life, 1 at the rate
//   147   1  unused, written as 0
//   148  10  yearly release rate (extended fraction)
//   158  10  the characters "1234554321" (no length byte)
//   168   1  balance treatment: 0 earmarked reserve, 1 grant income, 2 as in
//            the defaults
//   169   1  option flags, bit 0 liquidity-effective (subsidies only; a
//            contribution's own part begins here)
// A record without the ten characters is of the older layout: no balance
// treatment (it stays 2) and the subsidy's option flags at 158 (when the
// record reaches it); a contribution's part then begins at 158. Records
// shorter than 158 bytes, a treatment above 2 or a rate or amount that is no
// finite number raise platform::EInOutError and nothing of the item exists.
//
// The receipt's balance-sheet item is booked by the item itself, in the same
// period as its cash and only together with it: cash into "IV.  Guthaben
// etc." and the item into "II.  Zweckgebundene Rücklage" (reserve) or
// "I.   nicht aufgelöste Fördermittel" (grant income). A subsidy that is not
// liquidity-effective, or that was received before or after the horizon,
// books neither (before the horizon the opening balance carries it). The
// dissolution therefore books only the changes of the balance after the
// receipt; TFMEntry::receiptBooked tells it whether there is one to release.
//
// Only the user-interface thread uses the items.

#include "finance/vorgaben.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace finance {

class TFMBEProperties;

// What a subsidy hands to the dissolution (the arguments of AddFM).
struct TFMEntry {
    int startMonth = 0;
    std::uint8_t treatment = 0;   // effective: 0 earmarked reserve, 1 grant income
    Extended amount = 0;          // negative: a percentage of the asset's Invest
    Extended rate = 0;            // yearly release rate
    std::int32_t investment = -1;
    std::int32_t id = -1;
    QString name;
    TUmlageInfo umlage{0, -1, 0, -1};
    bool overUsefulLife = false;  // release basis 0
    bool percent = false;         // unit 0
    // The item booked the receipt's cash and balance item in the run (see above).
    bool receiptBooked = false;
};

// What a contribution hands to the dissolution (the arguments of AddBE).
struct TBEEntry {
    int startMonth = 0;
    std::uint8_t treatment = 0;
    Extended balanceRate = 0;     // yearly release rate in the balance sheet
    Extended costRate = 0;        // yearly release rate in cost accounting
    Extended amount = 0;
    std::int32_t id = -1;
    QString name;
    TUmlageInfo umlage{0, -1, 0, -1};
    // The item booked the receivable and its balance item in the run.
    bool receiptBooked = false;
};

// The dissolution's list of one calculation: the items register with it.
class TFMBERegistry {
public:
    virtual ~TFMBERegistry() = default;
    virtual void AddFM(const TFMEntry& entry) = 0;
    virtual void AddBE(const TBEEntry& entry) = 0;
};

// The values of the defaults the items read; the defaults' own values when
// the project has no defaults object.
struct TFMBESettings {
    int subsidyBalanceOption = 1;
    int releaseStart = 0;
    int contributionBalanceOption = 0;
    Extended contributionBalanceRate = 0.05L;

    static TFMBESettings Of(const TFMBEProperties* properties);
};

// What the subsidy's dialog edits (the base fields and the subsidy's own).
struct TFoerderValues : TVorgabenValues {
    std::uint8_t releaseBasis = 0;     // TFoerder::kOverUsefulLife, kAtRate
    Extended releaseRate = 0;
    bool liquidityEffective = true;
    std::uint8_t balanceTreatment = 2; // 0, 1 or 2 (TFoerder::kAsDefault)
    bool operator==(const TFoerderValues& other) const = default;
};

class TFoerder : public TVorgabenObject {
public:
    static constexpr std::uint8_t kKind = 0;
    static constexpr int kMarkerOffset = 158;
    static constexpr int kSubsidyPartEnd = 169; // a contribution's own part begins here
    static constexpr int kRecordSize = 170;
    static constexpr int kMinRecordSize = kMarkerOffset;
    static inline const QByteArray kMarker = QByteArrayLiteral("1234554321");

    static constexpr std::uint8_t kUnitPercent = 0;
    static constexpr std::uint8_t kUnitCurrency = 1;
    // Release basis.
    static constexpr std::uint8_t kOverUsefulLife = 0; // "nach Nutzungsdauer"
    static constexpr std::uint8_t kAtRate = 1;         // "benutzerdefiniert"
    // Balance treatment.
    static constexpr std::uint8_t kReserve = 0;        // "Zweckgebundene Rücklage"
    static constexpr std::uint8_t kGrantIncome = 1;    // "Ertragszuschuß"
    static constexpr std::uint8_t kAsDefault = 2;      // "wie in der Vorgabe"
    // Option flags.
    static constexpr std::uint8_t kLiquidityEffective = 0x01;
    // Modes of Calculate for a month.
    static constexpr int kModeBalance = 0; // remaining balance, whatever the treatment
    static constexpr int kModeReserve = 1; // amount held as earmarked reserve
    static constexpr int kModeGrant = 2;   // remaining balance of grant income

    // Create: a new subsidy (release over the useful life, 5 % p.a.,
    // liquidity-effective, treatment as in the defaults, unit currency).
    explicit TFoerder(const TVorgabenContext& context);
    ~TFoerder() override;
    static std::unique_ptr<TFoerder> CreateFromBlob(const TVorgabenContext& context, const QByteArray& blob);

    QString GetTag() const override;
    std::uint8_t GetKind() const override { return kKind; }
    // 170 for a subsidy, 169 for the subsidy part of a contribution.
    std::int32_t GetRecordSize() const override;
    std::unique_ptr<TVorgabenObject> Clone() const override;
    void Assign(const TVorgabenObject& other) override;
    // -1: the receipt into the results of the current variant (the row in
    // the subsidy report counted on row); -999: the value when received
    // before the horizon; a month: by mode (kMode...), the balance at the
    // end of that month.
    Extended Calculate(int period, int& row, calc::TCalcResults* results, int mode) override;
    // Hands the subsidy to the dissolution (a contribution: its own entries).
    virtual void RegisterFor(TFMBERegistry& registry);

    // The value: the amount, or in percent the share of the linked asset's
    // Invest (0 without the asset).
    Extended GetValue() const;

    std::uint8_t GetReleaseBasis() const { return m_releaseBasis; }
    Extended GetReleaseRate() const { return m_releaseRate; }
    std::uint8_t GetOptionFlags() const { return m_optionFlags; }
    bool IsLiquidityEffective() const { return (m_optionFlags & kLiquidityEffective) != 0; }
    std::uint8_t GetStoredBalanceTreatment() const { return m_balanceTreatment; }
    // The effective treatment: the stored one, or with 2 the defaults'
    // subsidy balance option.
    virtual std::uint8_t GetBalanceTreatment() const;

    // Setters of the loader: they store.
    void SetReleaseBasis(std::uint8_t basis);
    void SetReleaseRate(Extended rate);
    void SetLiquidityEffective(bool on);
    // 0, 1 or 2; another value is ignored.
    void SetBalanceTreatment(std::uint8_t treatment);

    // --- the edit (model/edit.h)
    using TValue = TFoerderValues;
    TFoerderValues Values() const;
    // A name, an amount that is not negative, and a rate of release within
    // 0 to 100 % when the release goes by the rate.
    TVorgabenCheck Check(const TFoerderValues& values) const;
    void StoreValues(const TFoerderValues& values);
    TVorgabenCheck Apply(const TFoerderValues& values) { return model::ApplyEdit(Watcher(), *this, values); }
    QString BrokenRule() const override;

protected:
    TFoerder(const TVorgabenContext& context, std::uint8_t releaseBasis);

    // Leaves the reader where a contribution's part begins (169, or 158 in
    // the older layout).
    void ReadRecord(platform::BinaryReader& reader) override;
    void WriteRecord(platform::BinaryWriter& writer) const override;
    // The subsidy's share of its asset: in percent element 1 (amount / 100),
    // else element 0.
    void MoveAssetShare(TAbuItem& asset, Extended amount, std::uint8_t unit, int sign) const override;
    bool ShareFollowsUnit() const override { return true; }

    TFMBESettings Settings() const;
    // The subsidy's own fields, read and stored; the rules with the kind's
    // text for a negative amount.
    TFoerderValues SubsidyValues() const;
    void StoreSubsidyValues(const TFoerderValues& values);
    static TVorgabenCheck CheckSubsidyRules(const TFoerderValues& values, const QString& negativeAmount);
    // The period of a month in the horizon, or -1 outside it.
    int PlanPeriod(int month) const;

private:
    // The value with the linked asset already loaded (or nullptr).
    Extended ValueWith(const TAbuItem* asset) const;
    std::unique_ptr<TAbuItem> LinkedAsset() const;

    std::uint8_t m_releaseBasis = kOverUsefulLife;
    Extended m_releaseRate = 0.05L;
    std::uint8_t m_optionFlags = kLiquidityEffective;
    std::uint8_t m_balanceTreatment = kAsDefault;
};

namespace detail {
// Adds value to the rows of a report at a column; nothing without the table.
void AddToRows(calc::TCalcResults* results, int report, std::initializer_list<int> rows, int column,
               Extended value);
// Adds value to the last row of a report (the liquidity plan's "SALDO").
void AddToLastRow(calc::TCalcResults* results, int report, int column, Extended value);
// The row of an item in its report (10 or 11): made under "GESAMT" with the
// item's name and the money unit in the first pass; row counts the items in
// every pass.
int ItemRow(calc::TCalcResults* results, int report, int passNumber, const QString& name, const QString& unit,
            int& row);
} // namespace detail

} // namespace finance
