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

void TBABOptions::SetBasis(int basis)
{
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
