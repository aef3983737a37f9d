#pragma once
// The project's defaults for imputed costs: the value basis of imputed
// depreciation, the yearly price increase of replacement values, the method and
// date of imputed interest and the imputed interest rates over the horizon.
// An option object: a section of "OPTIONS.OPT" and, per variant, the first
// section of "OPTIONS.VAR".
//
// Payload after the 256-byte tag block (little-endian):
//    0  uint8  basis (0 acquisition values, 1 replacement values)
//    1  6      price increase, a fraction per year (6-byte real)
//    7  6      legacy interest rate, a fraction (6-byte real)
//   13  uint8  interest method (0 mean value, 1 residual value)
//   14  uint8  interest date (0 start of the period, 1 end of the period)
//   15  any    interest rates in percent, time dynamics in its file form;
//              missing in projects of format version 2 and older, which keep
//              their one rate in the legacy field
//
// The legacy rate is only carried: read from old files and written back as it
// was read.
//
// The dialog "Vorgaben kalkulatorische Kosten" is the editor that the user
// interface registers under the tag "TKalkKost" (TOptionObject::Edit). It
// edits the object's value (TValue) and applies it on OK as one change.

#include "model/horizon.h"
#include "model/options.h"
#include "model/timedynamics.h"

#include <cstdint>
#include <memory>

namespace model {

inline constexpr int kBasisAcquisition = 0; // "Anschaffungswerte"
inline constexpr int kBasisReplacement = 1; // "Wiederbeschaffungszeitwerte"
inline constexpr int kInterestMeanValue = 0;     // "Mittelwertverzinsung"
inline constexpr int kInterestResidualValue = 1; // "Restwertverzinsung"
inline constexpr int kInterestDateStart = 0; // "Anfang der Periode"
inline constexpr int kInterestDateEnd = 1;   // "Ende der Periode"

class TKalkKost final : public TOptionObject {
public:
    // horizon: the horizon of the project the object belongs to; its rate
    // series made anew cover its periods.
    TKalkKost(shell::TWatchIt& watcher, const TTime& horizon);
    const TTime& Horizon() const { return m_horizon; }
    ~TKalkKost() override;

    QString GetTag() const override;
    // Basis 0, price increase 0.03, legacy rate 0.05, residual-value interest
    // at the end of the period, and new interest rates: constant 5 % over the
    // current horizon.
    void SetDefaults() override;

    int GetBasis() const { return m_basis; }
    Extended GetPriceIncrease() const { return m_priceIncrease; }
    Extended GetLegacyInterestRate() const { return m_legacyRate; }
    int GetInterestMethod() const { return m_interestMethod; }
    int GetInterestDate() const { return m_interestDate; }
    // The interest rates in percent; never null.
    const TZD& GetInterestRates() const { return *m_rates; }

    // The rate of a period as a fraction: the period's value / 100; a period at
    // or beyond the last takes the last period's value, a negative one gives 0.
    Extended GetInterestRate(int period) const;

    // What the dialog edits. The rules: basis and method are one of their
    // two choices, the date too unless it is the one stored (a file may carry
    // another, which OK keeps); the price increase is a number a 6-byte real
    // holds. Stored, the price increase is rounded to a 6-byte real.
    struct TValue {
        int basis = kBasisAcquisition;
        Extended priceIncrease = 0;
        int interestMethod = kInterestResidualValue;
        int interestDate = kInterestDateEnd;
        TZD rates;
        bool operator==(const TValue& other) const;
    };
    enum class TField { Basis, PriceIncrease, InterestMethod, InterestDate };
    TValue Values() const;
    TApplyResult<TField> Check(const TValue& value) const;
    void StoreValues(const TValue& value);
    // One change: a recalculation and a data change.
    auto Apply(const TValue& value) { return ApplyValues(*this, value); }

    // Each stores the value only when it differs (the price increase rounded to
    // a 6-byte real first) and the project may be changed, and then reports a
    // recalculation and a data change (TOptionObject::Store). A value that does
    // not fit its byte, or a price increase beyond what a 6-byte real holds,
    // raises and changes nothing.
    void SetBasis(int basis);
    void SetPriceIncrease(Extended fraction);
    void SetInterestMethod(int method);
    void SetInterestDate(int date);
    // Nothing for nullptr, rates equal to the current ones or a protected
    // project; otherwise the current rates are replaced by a copy and the
    // change is reported as above.
    void SetInterestRates(const TZD* rates);

    // Follows a change of the planning horizon (TZD::AdaptToHorizon). Reports
    // nothing: the horizon's edit reports the change.
    void AdaptPeriods(int shift, int oldCount, int newCount);
    // The periods whose values AdaptPeriods would carry; the rate a new
    // project brings (a constant 5 %) is nobody's value and marks none.
    void MarkValuedPeriods(TValuedPeriods& periods) const;

protected:
    void WritePayload(platform::BinaryWriter& writer) const override;
    // Reads the layout of the reader's format version. The object
    // changes only when the whole payload was read.
    void ReadPayload(platform::BinaryReader& reader) override;

private:
    static std::uint8_t ToByte(int value);

    const TTime& m_horizon;
    std::uint8_t m_basis = kBasisAcquisition;
    Extended m_priceIncrease = 0;
    Extended m_legacyRate = 0;
    std::uint8_t m_interestMethod = kInterestResidualValue;
    std::uint8_t m_interestDate = kInterestDateEnd;
    std::unique_ptr<TZD> m_rates;
};

} // namespace model
