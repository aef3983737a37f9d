/*
 * Keeps the chosen basis as one byte with three ways in: the dialog goes through Check and
 * StoreValues, code calls SetBasis, and loading takes the byte without a range test.
 */
#include "calc/baboptions.h"

#include "platform/errors.h"
#include "platform/uiservices.h"

namespace calc {

TBABOptions::TBABOptions(shell::TWatchIt& watcher) : TOptionObject(watcher)
{
    SetDefaults();
}

TBABOptions::~TBABOptions() = default;

QString TBABOptions::GetTag() const
{
    return QStringLiteral("TBABOptions");
}

void TBABOptions::SetDefaults()
{
    m_basis = kBABBasisCosts;
}

bool TBABOptions::Edit()
{
    return platform::Ui().Edit(GetTag(), *this);
}

model::TApplyResult<TBABOptions::TField> TBABOptions::Check(const TValue& value) const
{
    model::TApplyResult<TField> result;
    if ((value.basis < kBABBasisCosts || value.basis > kBABBasisTotal) && value.basis != m_basis)
        result.message = QStringLiteral("Bitte wählen Sie, was \"proportional der direkten Kosten\" bedeutet.");
    result.field = TField::Basis;
    return result;
}

void TBABOptions::StoreValues(const TValue& value)
{
    // After Check the value is 0 to 2 or equals the stored byte, so the cast loses nothing.
    m_basis = static_cast<std::uint8_t>(value.basis);
}

void TBABOptions::SetBasis(int basis)
{
    // Tested before narrowing, because 256 would turn into 0. Unlike Check, this refuses an
    // out-of-range value even when it is the stored one.
    if (basis < kBABBasisCosts || basis > kBABBasisTotal)
        throw platform::EConvertError(QStringLiteral("%1 ist kein gültiger Wert.").arg(basis));
    Store(m_basis, static_cast<std::uint8_t>(basis));
}

void TBABOptions::WritePayload(platform::BinaryWriter& writer) const
{
    writer.WriteU8(m_basis);
}

void TBABOptions::ReadPayload(platform::BinaryReader& reader)
{
    m_basis = reader.ReadU8();
}

} // namespace calc
