/*
 * Holds working copies of a line's additions, disposals and proceeds and keeps the resulting stock
 * in step with them. Whatever changes the opening value, the additions or the disposals ends in
 * UpdateStand, which recomputes the whole stock series; proceeds do not enter it. Field exits
 * clean the typed value through Typed, store it if it differs and answer what is held. The
 * financial assets reuse all of this and replace only the caption and the dialog.
 */
#include "balance/lageroptions.h"

#include "platform/uiservices.h"

namespace balance {

// The horizon is kept by reference and must outlive this object; UpdateStand asks it for the
// period count on each call.
TUVLagerOptions::TUVLagerOptions(const model::TTime& horizon)
    : m_horizon(horizon), m_abgang(horizon.GetPeriodCount()), m_erloes(horizon.GetPeriodCount()),
      m_zugang(horizon.GetPeriodCount()), m_stand(horizon.GetPeriodCount())
{
    UpdateStand();
}

TUVLagerOptions::~TUVLagerOptions() = default;

void TUVLagerOptions::SetValue(Extended value)
{
    m_value = value;
    UpdateStand();
}

void TUVLagerOptions::SetAbgang(const model::TRealList& series)
{
    m_abgang = series;
    UpdateStand();
}

void TUVLagerOptions::SetErloes(const model::TRealList& series)
{
    m_erloes = series;
}

void TUVLagerOptions::SetZugang(const model::TRealList& series)
{
    m_zugang = series;
    UpdateStand();
}

void TUVLagerOptions::UpdateStand()
{
    const int count = m_horizon.GetPeriodCount();
    if (m_stand.Count() < count)
        m_stand.SetCount(count);
    Extended s = m_value;
    for (int i = 0; i < count; ++i) {
        // Rounding at each step makes the carried value the same as the stored one. An opening
        // value of 100 with additions 50 and 0 and disposals 30 and 140 gives 120, then -20.
        s = platform::RoundToReal48(s + m_zugang.GetItem(i) - m_abgang.GetItem(i));
        m_stand.SetItem(i, s);
    }
}

TLineResult TUVLagerOptions::Check() const
{
    // The fields go in by position, additions before disposals, which is not the order of the
    // members here.
    return TMovements::Check(TMovementsValue{m_value, m_zugang, m_abgang, m_erloes});
}

Extended TUVLagerOptions::Typed(Extended value)
{
    return value < 0 ? Extended(0) : platform::RoundToReal48(value);
}

Extended TUVLagerOptions::ZugangExit(int period, Extended typed)
{
    const Extended value = Typed(typed);
    // An unknown period stores nothing, yet the field still gets its cleaned value back.
    if (period < 0 || period >= m_zugang.Count())
        return value;
    if (value != m_zugang.GetItem(period)) {
        m_zugang.SetItem(period, value);
        UpdateStand();
    }
    return m_zugang.GetItem(period);
}

Extended TUVLagerOptions::AbgangExit(int period, Extended typed)
{
    const Extended value = Typed(typed);
    if (period < 0 || period >= m_abgang.Count())
        return value;
    // A disposal above the stock is accepted here and may turn the stock negative; Check is what
    // reports it.
    if (value != m_abgang.GetItem(period)) {
        m_abgang.SetItem(period, value);
        UpdateStand();
    }
    return m_abgang.GetItem(period);
}

Extended TUVLagerOptions::ErloesExit(int period, Extended typed)
{
    const Extended value = Typed(typed);
    if (period < 0 || period >= m_erloes.Count())
        return value;
    if (value != m_erloes.GetItem(period))
        m_erloes.SetItem(period, value);
    return m_erloes.GetItem(period);
}

QString TUVLagerOptions::StandCaption() const
{
    return QStringLiteral("Stand per ") + m_horizon.GetBeginText() + QStringLiteral(" :");
}

QString TUVLagerOptions::Caption() const
{
    return QStringLiteral("fertige und unfertige Erzeugnisse");
}

bool TUVLagerOptions::Edit()
{
    return platform::Ui().Edit(QStringLiteral("TUVLagerOptions"), *this);
}

QString TAVFinanzOptions::Caption() const
{
    return QStringLiteral("Finanzanlagen");
}

bool TAVFinanzOptions::Edit()
{
    // Needs its own override: the dialog is looked up under another name and receives *this as a
    // TAVFinanzOptions.
    return platform::Ui().Edit(QStringLiteral("TAVFinanzOptions"), *this);
}

} // namespace balance
