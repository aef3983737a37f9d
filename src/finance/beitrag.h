#pragma once
// The contribution ("Beitrag") the firm charges: a fixed amount from a month
// ("fester Beitrag") or an amount per unit of a cost-unit parameter per plan
// period ("Beitrag pro Kostenträgerparameter"). It falls due as a receivable
// and is paid in up to five instalments, the first in the period it falls
// due, the others in the periods after it. A financing item of kind 1,
// derived from the subsidy (foerder.h), whose release rate (here the
// cost-accounting rate), balance treatment and record part it reuses.
//
// The base's start month is the access month, its amount the contribution
// (per parameter unit for the parameter kind), its unit 1 currency unit, 2
// thousands, 3 millions.
//
// Record part (after the subsidy part, which ends at 169 in a contribution;
// offsets from the record's start, little-endian):
//   169   1  contribution kind: 0 fixed, 1 per cost-unit parameter
//   170   4  parameter id, int32 (-1 none)
//   174  50  payment shares, 5 x extended
//   224  10  the characters "1234554321"
//   234  10  balance release rate (extended; -1 as in the defaults)
// In the older layout (no marker in the subsidy part) this part begins 11
// bytes earlier, at 158. The balance release rate is read only when the
// record reaches its end and the ten characters stand before it; otherwise
// it stays -1. A kind above 1, a share outside 0..1, shares summing above 1,
// a value that is no finite number or a record too short for the shares
// raise platform::EInOutError; nothing of the item exists then.
//
// In the run the receivable and its balance item ("II.  Zweckgebundene
// Rücklage" or, for grant income, "II.  nicht aufgelöste Beiträge") land in
// the period it falls due, so the balance sheet stays balanced; a
// contribution that fell due before the horizon books neither (the opening
// balance carries it) but its payments inside the horizon. The dissolution
// books only the later changes.
//
// Only the user-interface thread uses the items.

#include "finance/foerder.h"

#include <array>
#include <cstdint>
#include <memory>

namespace model {
class TRealList;
}

namespace finance {

// What the contribution's dialog edits: the subsidy's fields it shares and
// its own.
struct TBeitragValues : TFoerderValues {
    std::uint8_t contributionKind = 0; // TBeitrag::kFixed, kPerParameter
    Extended balanceRate = -1;         // below 0: the defaults' rate
    std::int32_t parameter = -1;
    std::array<Extended, 5> shares{1, 0, 0, 0, 0};
    // The dialog's entry of a share: ignored outside 0..4; a share that lifts
    // the sum above 1 is lowered to make it exactly 1.
    void SetShare(int index, Extended share);
    bool operator==(const TBeitragValues& other) const = default;
};

class TBeitrag final : public TFoerder {
public:
    static constexpr std::uint8_t kKind = 1;
    static constexpr int kShareCount = 5;
    static constexpr int kOwnPartSize = 55;      // kind, parameter, shares
    static constexpr int kRecordSize = 244;
    static constexpr int kMinRecordSize = kMarkerOffset + kOwnPartSize; // older layout
    // Contribution kinds.
    static constexpr std::uint8_t kFixed = 0;        // "fester Beitrag"
    static constexpr std::uint8_t kPerParameter = 1; // "Beitrag pro Kostenträgerparameter"

    // Create: fixed, release at the rate, balance rate as in the defaults,
    // no parameter, everything paid in the period it falls due.
    explicit TBeitrag(const TVorgabenContext& context);
    ~TBeitrag() override;
    static std::unique_ptr<TBeitrag> CreateFromBlob(const TVorgabenContext& context, const QByteArray& blob);

    QString GetTag() const override;
    std::uint8_t GetKind() const override { return kKind; }
    std::int32_t GetRecordSize() const override;
    std::unique_ptr<TVorgabenObject> Clone() const override;
    void Assign(const TVorgabenObject& other) override;
    // -1: receivables and payments into the results of the current variant
    // (the row in the contribution report counted on row); -999: a fixed
    // contribution's amount when it fell due before the horizon; a month (fixed
    // contributions only): mode 1 the earmarked reserve, mode 2 the remaining
    // balance of grant income, another mode the amount.
    Extended Calculate(int period, int& row, calc::TCalcResults* results, int mode) override;
    void RegisterFor(TFMBERegistry& registry) override;
    // The stored treatment when 0 or 1; with 2 from the defaults' contribution
    // balance option (0 gives grant income, 1 the reserve, another 2).
    std::uint8_t GetBalanceTreatment() const override;

    std::uint8_t GetContributionKind() const { return m_contributionKind; }
    std::int32_t GetParameter() const { return m_parameter; }
    Extended GetStoredBalanceRate() const { return m_balanceRate; }
    // The balance release rate, or when below 0 the defaults' rate.
    Extended GetBalanceRate() const;
    // Share 0..4; 0 outside.
    Extended GetShare(int index) const;

    // Setters of the loader: they store.
    void SetContributionKind(std::uint8_t kind);
    void SetBalanceRate(Extended rate);
    void SetParameter(std::int32_t id);
    // Ignored outside 0..4; a share that lifts the sum above 1 is lowered to
    // make it exactly 1.
    void SetShare(int index, Extended share);

    // --- the edit (model/edit.h)
    using TValue = TBeitragValues;
    TBeitragValues Values() const;
    // The subsidy's rules (name, amount, release rate) and shares within 0 to
    // 100 % that sum to at most 100 %.
    TVorgabenCheck Check(const TBeitragValues& values) const;
    // The parameter's use count follows the edit, with the base's links.
    void StoreValues(const TBeitragValues& values);
    TVorgabenCheck Apply(const TBeitragValues& values) { return model::ApplyEdit(Watcher(), *this, values); }
    QString BrokenRule() const override;

protected:
    void ReleaseLinks() override;
    void ReadRecord(platform::BinaryReader& reader) override;
    void WriteRecord(platform::BinaryWriter& writer) const override;
    // Contributions leave the linked asset as it is.
    void MoveAssetShare(TAbuItem&, Extended, std::uint8_t, int) const override {}
    bool ShareFollowsUnit() const override { return false; }

private:
    // The parameter's values per period at the root of the cost-unit tree.
    std::unique_ptr<model::TRealList> ParameterValues() const;

    std::uint8_t m_contributionKind = kFixed;
    Extended m_balanceRate = -1;
    std::int32_t m_parameter = -1;
    std::array<Extended, kShareCount> m_shares{1, 0, 0, 0, 0};
};

} // namespace finance
