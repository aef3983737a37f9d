#pragma once
// The project-wide option of the cost-centre sheet: what "proportional der
// direkten Kosten" means when structure costs are allocated. The allocation
// passes take their rule from each cost centre's own apportionment record,
// which offers the same three choices; no calculation reads this option.
//
// Payload after the 256-byte tag block: 1 byte basis (kBABBasisCosts, ...),
// carried as read.
//
// The dialog "Vorgaben Kostenstellen" is the editor that the user interface
// registers under the tag "TBABOptions"; it receives a TBABOptions& and
// applies the value with the chosen item on OK.

#include "model/options.h"

#include <cstdint>

namespace calc {

inline constexpr int kBABBasisCosts = 0;    // "proportional der direkten &Kosten"
inline constexpr int kBABBasisRevenues = 1; // "proportional der direkten &Erlöse"
inline constexpr int kBABBasisTotal = 2;    // "proportional der direkten &Gesamtkosten (= Kosten - Erlöse)"

class TBABOptions final : public model::TOptionObject {
public:
    static constexpr int kPayloadSize = 1;

    explicit TBABOptions(shell::TWatchIt& watcher);
    ~TBABOptions() override;

    QString GetTag() const override;
    // Basis kBABBasisCosts.
    void SetDefaults() override;
    // The editor registered under "TBABOptions" with this object; true on OK.
    bool Edit() override;

    // What the dialog edits. A basis outside the three choices is refused,
    // unless it is the one stored (a file may carry another, which stays until
    // the user picks one).
    struct TValue {
        int basis = kBABBasisCosts;
        bool operator==(const TValue&) const = default;
    };
    enum class TField { Basis };
    TValue Values() const { return {m_basis}; }
    model::TApplyResult<TField> Check(const TValue& value) const;
    void StoreValues(const TValue& value);
    // One change: a recalculation and a data change.
    auto Apply(const TValue& value) { return ApplyValues(*this, value); }

    int GetBasis() const { return m_basis; }
    // A differing basis is stored and reported as a recalculation and a data
    // change, when the project may be changed (TOptionObject::Store). A value
    // outside the three choices raises platform::EConvertError and changes
    // nothing.
    void SetBasis(int basis);

protected:
    void WritePayload(platform::BinaryWriter& writer) const override;
    void ReadPayload(platform::BinaryReader& reader) override;

private:
    std::uint8_t m_basis = kBABBasisCosts;
};

} // namespace calc
