#include "balance/liquiditaet.h"

#include "platform/errors.h"
#include "structure/planmodel.h"

namespace balance {

TLiquiditaet& LiquiOptions()
{
    if (auto* liquiOptions = structure::CurrentModel().Options().Find<TLiquiditaet>())
        return *liquiOptions;
    throw platform::Exception(QStringLiteral("Die Vorgaben der Liquiditätsplanung fehlen im Projekt."));
}

// ------------------------------------------------------------ TLiquiditaet

TLiquiditaet::TLiquiditaet(shell::TWatchIt& watcher, const model::TTime& horizon)
    : TOptionObject(watcher), m_horizon(horizon)
{
    SetDefaults();
}

TLiquiditaet::~TLiquiditaet() = default;

QString TLiquiditaet::GetTag() const
{
    return QStringLiteral("TLiquiditaet");
}

void TLiquiditaet::SetDefaults()
{
    m_ausgleich = kAusgleichNone;
    m_ausgleichUeberschuss = 0;
    m_uebernahme = 0;
    m_uebernahmeAnteil = 1;
    m_altZinssatz = 0;
    m_festgeldzinsen = model::TZD::CreateConstant(0, m_horizon.GetPeriodCount());
    TOptionObject::SetDefaults();
}

Extended TLiquiditaet::GetFestgeldzins(int period) const
{
    return m_festgeldzinsen->GetItem(period) / 100;
}

void TLiquiditaet::SetAusgleich(std::uint8_t value)
{
    Store(m_ausgleich, value);
}

void TLiquiditaet::SetAusgleichUeberschuss(std::uint8_t value)
{
    Store(m_ausgleichUeberschuss, value);
}

void TLiquiditaet::SetUebernahme(std::uint8_t value)
{
    Store(m_uebernahme, value);
}

void TLiquiditaet::SetUebernahmeAnteil(Extended value)
{
    Store(m_uebernahmeAnteil, value);
}

void TLiquiditaet::AdaptPeriods(int shift, int oldCount, int newCount)
{
    std::unique_ptr<model::TZD> rates = m_festgeldzinsen->Clone();
    rates->AdaptToHorizon(shift, oldCount, newCount);
    SetFestgeldzinsen(rates.get());
}

void TLiquiditaet::SetFestgeldzinsen(const model::TZD* rates)
{
    if (!rates || m_festgeldzinsen->Equals(rates))
        return;
    ApplyChange([&] { m_festgeldzinsen = rates->Clone(); });
}

void TLiquiditaet::WritePayload(platform::BinaryWriter& writer) const
{
    writer.WriteU8(m_ausgleich);
    writer.WriteU8(m_ausgleichUeberschuss);
    writer.WriteU8(m_uebernahme);
    writer.WriteExtended(m_uebernahmeAnteil);
    writer.WriteExtended(m_altZinssatz);
    m_festgeldzinsen->SaveToFile(writer);
}

void TLiquiditaet::ReadPayload(platform::BinaryReader& reader)
{
    const std::uint8_t ausgleich = reader.ReadU8();
    const std::uint8_t ausgleichUeberschuss = reader.ReadU8();
    const std::uint8_t uebernahme = reader.ReadU8();
    const Extended uebernahmeAnteil = reader.ReadExtended();
    const Extended altZinssatz = reader.ReadExtended();
    // Before version 3 the data held one rate for all periods.
    std::unique_ptr<model::TZD> festgeldzinsen;
    if (reader.Version() < 3) {
        try {
            festgeldzinsen = model::TZD::CreateConstant(altZinssatz * 100, m_horizon.GetPeriodCount());
        } catch (const platform::EOverflow&) {
            throw platform::EInOutError(platform::ReadErrorText()); // no rate a series can hold
        }
    } else {
        festgeldzinsen = model::TZD::CreateFromFile(reader);
    }

    m_ausgleich = ausgleich;
    m_ausgleichUeberschuss = ausgleichUeberschuss;
    m_uebernahme = uebernahme;
    m_uebernahmeAnteil = uebernahmeAnteil;
    m_altZinssatz = altZinssatz;
    m_festgeldzinsen = std::move(festgeldzinsen);
}

} // namespace balance
