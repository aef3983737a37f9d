/*
 * Holds one set of options in compact form, the three choices as bytes and the price increase
 * rounded to a 6-byte real, next to an owned rate series in percent. A dialog value goes out
 * through Values, is judged by Check and comes back through StoreValues, while the single setters
 * go through Store or ApplyChange. ReadPayload and AdaptPeriods write the members directly.
 * SetDefaults creates the series during construction, and the other methods dereference it without
 * a test.
 */
#include "model/kalkkost.h"

#include "model/projectversion.h"
#include "model/rulebroken.h"
#include "platform/errors.h"

#include <cmath>

namespace model {

namespace {

// The first format version whose payload carries the interest rates as a time
// dynamics.
constexpr int kFirstVersionWithRates = 3;

constexpr Extended kDefaultPriceIncrease = 0.03L;
constexpr Extended kDefaultLegacyRate = 0.05L;
// In percent, unlike the two fractions above. MarkValuedPeriods compares against it exactly.
constexpr Extended kDefaultRatePercent = 5;

} // namespace

TKalkKost::TKalkKost(shell::TWatchIt& watcher, const TTime& horizon) : TOptionObject(watcher), m_horizon(horizon)
{
    // The series pointer is null until this call, which needs m_horizon to be bound already. The
    // class is final, so the virtual call reaches this override.
    SetDefaults();
}

TKalkKost::~TKalkKost() = default;

QString TKalkKost::GetTag() const
{
    return QStringLiteral("TKalkKost");
}

std::uint8_t TKalkKost::ToByte(int value)
{
    // Without the test the cast would wrap, and 256 would be stored as 0, a valid choice. Whether
    // a byte names a known choice is left to Check.
    if (value < 0 || value > 255)
        throw platform::EConvertError(QStringLiteral("%1 ist kein gültiger Wert.").arg(value));
    return static_cast<std::uint8_t>(value);
}

void TKalkKost::SetDefaults()
{
    m_basis = kBasisAcquisition;
    m_priceIncrease = platform::RoundToReal48(kDefaultPriceIncrease);
    m_legacyRate = platform::RoundToReal48(kDefaultLegacyRate);
    m_interestMethod = kInterestResidualValue;
    m_interestDate = kInterestDateEnd;
    m_rates = TZD::CreateConstant(kDefaultRatePercent, m_horizon.GetPeriodCount());
}

Extended TKalkKost::GetInterestRate(int period) const
{
    if (period < 0)
        return 0;
    const int count = m_rates->Count();
    // With 12 periods, period 15 reads index 11; a value of 5 there gives 0.05.
    if (period >= count)
        period = count - 1;
    return m_rates->GetItem(period) / 100;
}

bool TKalkKost::TValue::operator==(const TValue& other) const
{
    return basis == other.basis && priceIncrease == other.priceIncrease && interestMethod == other.interestMethod
        && interestDate == other.interestDate && rates.Equals(&other.rates);
}

TKalkKost::TValue TKalkKost::Values() const
{
    // The order must follow the fields of TValue. The series is copied, so edits to the result
    // leave the object alone.
    return {m_basis, m_priceIncrease, m_interestMethod, m_interestDate, *m_rates};
}

TApplyResult<TKalkKost::TField> TKalkKost::Check(const TValue& value) const
{
    if (value.basis != kBasisAcquisition && value.basis != kBasisReplacement)
        return RuleBroken(TField::Basis, QStringLiteral("Bitte wählen Sie die Wertbasis."));
    if (!std::isfinite(static_cast<double>(value.priceIncrease)))
        return RuleBroken(TField::PriceIncrease, QStringLiteral("Die Preissteigerung ist keine Zahl."));
    // The rounded result is dropped; the call only shows whether the number fits.
    try {
        platform::RoundToReal48(value.priceIncrease);
    } catch (const platform::EOverflow&) {
        return RuleBroken(TField::PriceIncrease, QStringLiteral("Die Preissteigerung ist zu groß."));
    }
    if (value.interestMethod != kInterestMeanValue && value.interestMethod != kInterestResidualValue)
        return RuleBroken(TField::InterestMethod, QStringLiteral("Bitte wählen Sie das Berechnungsverfahren."));
    // ReadPayload takes the date byte unchecked. If a file brought 7, then 7 passes here but 8 is
    // refused.
    if (value.interestDate != kInterestDateStart && value.interestDate != kInterestDateEnd
        && value.interestDate != m_interestDate)
        return RuleBroken(TField::InterestDate, QStringLiteral("Bitte wählen Sie den Verzinsungstermin."));
    return {};
}

void TKalkKost::StoreValues(const TValue& value)
{
    // Expects a value that Check has passed, so that no conversion throws after earlier members
    // were already set.
    m_basis = ToByte(value.basis);
    m_priceIncrease = platform::RoundToReal48(value.priceIncrease);
    m_interestMethod = ToByte(value.interestMethod);
    m_interestDate = ToByte(value.interestDate);
    if (!value.rates.Equals(m_rates.get()))
        m_rates = value.rates.Clone();
}

void TKalkKost::SetBasis(int basis)
{
    Store(m_basis, ToByte(basis));
}

void TKalkKost::SetPriceIncrease(Extended fraction)
{
    // Rounded before the comparison in Store, so setting 0.03 twice is no second change.
    Store(m_priceIncrease, platform::RoundToReal48(fraction));
}

void TKalkKost::SetInterestMethod(int method)
{
    Store(m_interestMethod, ToByte(method));
}

void TKalkKost::SetInterestDate(int date)
{
    Store(m_interestDate, ToByte(date));
}

void TKalkKost::SetInterestRates(const TZD* rates)
{
    if (!rates || rates->Equals(m_rates.get()))
        return;
    ApplyChange([&] { m_rates = rates->Clone(); });
}

void TKalkKost::AdaptPeriods(int shift, int oldCount, int newCount)
{
    m_rates->AdaptToHorizon(shift, oldCount, newCount);
}

void TKalkKost::MarkValuedPeriods(TValuedPeriods& periods) const
{
    // A constant 6 or a non-constant curve gets marked; a constant 5 is skipped, even if someone
    // entered it.
    if (m_rates->GetCurveType() != kZDConstant || m_rates->GetValue1() != kDefaultRatePercent)
        m_rates->MarkValuedPeriods(periods);
}

void TKalkKost::WritePayload(platform::BinaryWriter& writer) const
{
    writer.WriteU8(m_basis);
    writer.WriteReal48(m_priceIncrease);
    writer.WriteReal48(m_legacyRate);
    writer.WriteU8(m_interestMethod);
    writer.WriteU8(m_interestDate);
    m_rates->SaveToFile(writer);
}

void TKalkKost::ReadPayload(platform::BinaryReader& reader)
{
    // Everything is read into locals first, so a read that throws leaves the members untouched.
    // For old versions a legacy rate of 0.05 becomes a constant 5 percent, and no series is read
    // from the stream.
    const std::uint8_t basis = reader.ReadU8();
    const Extended priceIncrease = reader.ReadReal48();
    const Extended legacyRate = reader.ReadReal48();
    const std::uint8_t interestMethod = reader.ReadU8();
    const std::uint8_t interestDate = reader.ReadU8();
    // Older projects knew one rate for the whole horizon.
    std::unique_ptr<TZD> rates = reader.Version() < kFirstVersionWithRates
        ? TZD::CreateConstant(legacyRate * 100, m_horizon.GetPeriodCount())
        : TZD::CreateFromFile(reader);
    m_basis = basis;
    m_priceIncrease = priceIncrease;
    m_legacyRate = legacyRate;
    m_interestMethod = interestMethod;
    m_interestDate = interestDate;
    m_rates = std::move(rates);
}

} // namespace model
