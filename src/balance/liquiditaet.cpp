/*
 * Holds the project's options for liquidity planning, guards their ranges and stores them in the
 * project file. Each setter copies the current state with Values, changes one field and passes the
 * whole to Apply of the base class; Check names the first rule a value breaks, and StoreValues
 * takes a value over. The series of rates is in percent, whereas GetFestgeldzins answers a
 * fraction. ReadPayload and WritePayload must agree on the order of the fields.
 */
#include "balance/liquiditaet.h"

#include "platform/errors.h"
#include "structure/planmodel.h"

namespace balance {

// Looks the options up in the current model at each call and throws if they are absent, so callers
// need no null test. The object stays with the model; do not keep the reference beyond it.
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
    // Creates the series of rates, which the other methods dereference without a test. It needs
    // m_horizon, set in the initializer list before.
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
    // Percent to fraction: a stored 2.5 is answered as 0.025.
    return m_festgeldzinsen->GetItem(period) / 100;
}

bool TLiquiditaet::TValue::operator==(const TValue& other) const
{
    // The series are compared by content. m_altZinssatz is not part of TValue, so it plays no role
    // in comparing or editing.
    return ausgleich == other.ausgleich && ausgleichUeberschuss == other.ausgleichUeberschuss &&
           uebernahme == other.uebernahme && uebernahmeAnteil == other.uebernahmeAnteil &&
           festgeldzinsen.Equals(&other.festgeldzinsen);
}

TLiquiditaet::TValue TLiquiditaet::Values() const
{
    // The series is copied, so changes to the returned value do not touch the options. The order
    // must match the fields of TValue.
    return {m_ausgleich, m_ausgleichUeberschuss, m_uebernahme, m_uebernahmeAnteil, *m_festgeldzinsen};
}

TLiquiditaet::TResult TLiquiditaet::Check(const TValue& value) const
{
    if (value.ausgleich > kAusgleichCredit)
        return {QStringLiteral("Diese Art des Ausgleichs gibt es nicht."), Field::Ausgleich};
    if (value.ausgleichUeberschuss > 1)
        return {QStringLiteral("Der Ausgleich des Überschusses ist entweder ein- oder ausgeschaltet."),
                Field::AusgleichUeberschuss};
    if (value.uebernahme > 1)
        return {QStringLiteral("Die Übernahme der Werte aus der Kostenträgerrechnung ist entweder ein- oder "
                               "ausgeschaltet."),
                Field::Uebernahme};
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well. 0 and 1 are allowed, 1.01 is not.
    if (!(value.uebernahmeAnteil >= 0 && value.uebernahmeAnteil <= 1))
        return {QStringLiteral("Der Anteil der übernommenen Werte muss zwischen 0 und 100 % liegen."),
                Field::UebernahmeAnteil};
    return {};
}

void TLiquiditaet::StoreValues(const TValue& value)
{
    m_ausgleich = value.ausgleich;
    m_ausgleichUeberschuss = value.ausgleichUeberschuss;
    m_uebernahme = value.uebernahme;
    m_uebernahmeAnteil = value.uebernahmeAnteil;
    // An equal series keeps the present object; a different one is replaced by a copy, so the
    // caller's value remains its own.
    if (!m_festgeldzinsen->Equals(&value.festgeldzinsen))
        m_festgeldzinsen = value.festgeldzinsen.Clone();
}

void TLiquiditaet::SetAusgleich(std::uint8_t value)
{
    TValue edited = Values();
    edited.ausgleich = value;
    Apply(edited);
}

void TLiquiditaet::SetAusgleichUeberschuss(std::uint8_t value)
{
    TValue edited = Values();
    edited.ausgleichUeberschuss = value;
    Apply(edited);
}

void TLiquiditaet::SetUebernahme(std::uint8_t value)
{
    TValue edited = Values();
    edited.uebernahme = value;
    Apply(edited);
}

void TLiquiditaet::SetUebernahmeAnteil(Extended value)
{
    TValue edited = Values();
    edited.uebernahmeAnteil = value;
    Apply(edited);
}

void TLiquiditaet::AdaptPeriods(int shift, int oldCount, int newCount)
{
    // Works on a clone, so the options keep their old rates until the adapted series goes through
    // Apply like any other edit.
    std::unique_ptr<model::TZD> rates = m_festgeldzinsen->Clone();
    rates->AdaptToHorizon(shift, oldCount, newCount);
    SetFestgeldzinsen(rates.get());
}

void TLiquiditaet::SetFestgeldzinsen(const model::TZD* rates)
{
    if (!rates)
        return;
    TValue edited = Values();
    edited.festgeldzinsen = *rates;
    Apply(edited);
}

void TLiquiditaet::WritePayload(platform::BinaryWriter& writer) const
{
    writer.WriteU8(m_ausgleich);
    writer.WriteU8(m_ausgleichUeberschuss);
    writer.WriteU8(m_uebernahme);
    writer.WriteExtended(m_uebernahmeAnteil);
    // No longer used for calculating from version 3 on, but it keeps its place in the data because
    // ReadPayload reads it for each version.
    writer.WriteExtended(m_altZinssatz);
    m_festgeldzinsen->SaveToFile(writer);
}

void TLiquiditaet::ReadPayload(platform::BinaryReader& reader)
{
    // Everything is read into locals first and assigned at the end, so a read that throws halfway
    // leaves the options as they were.
    const std::uint8_t ausgleich = reader.ReadU8();
    const std::uint8_t ausgleichUeberschuss = reader.ReadU8();
    const std::uint8_t uebernahme = reader.ReadU8();
    const Extended uebernahmeAnteil = reader.ReadExtended();
    const Extended altZinssatz = reader.ReadExtended();
    // Before version 3 the data held one rate for all periods.
    std::unique_ptr<model::TZD> festgeldzinsen;
    if (reader.Version() < 3) {
        try {
            // The old rate is a fraction and the series wants percent: 0.04 becomes 4 in each
            // period.
            festgeldzinsen = model::TZD::CreateConstant(altZinssatz * 100, m_horizon.GetPeriodCount());
        } catch (const platform::EOverflow&) {
            // A rate too large for the series can only come from damaged data, so it is reported
            // as a read error like other unreadable input.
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
