/*
 * Keeps a list of captioned value series with a start value each and applies the edits a dialog
 * makes to them. A caller fills the list with Add, runs Edit, which hands this object itself to
 * the dialog, and then reads the entries back. Access goes by index, and an index outside the list
 * gives a neutral answer instead of failing. The editing and summing methods all reach their
 * series through GetValues and rely on its nullptr for a bad index.
 */
#include "balance/bilvalues.h"

#include "platform/numberformat.h"
#include "platform/uiservices.h"

#include <algorithm>

namespace balance {

QString TBilValues::Caption() const
{
    return m_title.isEmpty() ? QStringLiteral("Werte für Anfangsbilanz") : m_title;
}

void TBilValues::Add(std::uint8_t kind, const QString& caption, const model::TRealList* series, Extended start)
{
    TBilValue entry{kind, caption, start, model::TRealList(m_periodCount)};
    // The copy brings its own length, which may differ from m_periodCount. The methods below
    // therefore take their limits from the series' Count.
    if (series)
        entry.values = *series;
    m_entries.push_back(std::move(entry));
}

std::uint8_t TBilValues::GetKind(int entry) const
{
    return entry >= 0 && entry < Count() ? m_entries[std::size_t(entry)].kind : 0;
}

QString TBilValues::GetCaption(int entry) const
{
    return entry >= 0 && entry < Count() ? m_entries[std::size_t(entry)].caption : QString();
}

Extended TBilValues::GetStart(int entry) const
{
    return entry >= 0 && entry < Count() ? m_entries[std::size_t(entry)].start : 0;
}

model::TRealList* TBilValues::GetValues(int entry)
{
    // Points into m_entries, so a later Add may move the entry and leave the pointer dangling.
    return entry >= 0 && entry < Count() ? &m_entries[std::size_t(entry)].values : nullptr;
}

const model::TRealList* TBilValues::GetValues(int entry) const
{
    return entry >= 0 && entry < Count() ? &m_entries[std::size_t(entry)].values : nullptr;
}

void TBilValues::SetStart(int entry, Extended value)
{
    if (entry >= 0 && entry < Count())
        m_entries[std::size_t(entry)].start = value;
}

QString TBilValues::GroupCaption(int entry) const
{
    return QStringLiteral(" Werte für ") + GetCaption(entry) + QLatin1Char(' ');
}

bool TBilValues::SetPeriodValue(int entry, int period, Extended value)
{
    model::TRealList* series = GetValues(entry);
    if (!series || period < 0 || period >= series->Count())
        return false;
    // The series holds 6-byte reals: a typed value equal in that form is no change.
    if (platform::RoundToReal48(value) == series->GetItem(period))
        return false;
    // Reached only for a real change. A typed 0.1 has more digits than its stored form, and
    // without the rounding above it would count as new each time the field is left.
    series->SetItem(period, value);
    return true;
}

void TBilValues::FillDown(int entry, int from, int to)
{
    model::TRealList* series = GetValues(entry);
    if (!series || from == to || from < 0 || to < 0 || from >= series->Count() || to >= series->Count())
        return;
    const Extended value = series->GetItem(from);
    const int step = to > from ? 1 : -1;
    // Ends one step past to, so to itself is filled in both directions: from 4 to 1 writes periods
    // 3, 2 and 1.
    for (int p = from + step; p != to + step; p += step)
        series->SetItem(p, value);
}

Extended TBilValues::Total(int entry) const
{
    const model::TRealList* series = GetValues(entry);
    Extended sum = 0;
    if (series)
        for (int p = 0; p < series->Count(); ++p)
            sum += series->GetItem(p);
    return sum;
}

QString TBilValues::TotalText(int entry) const
{
    return platform::FormatNumber(Total(entry), 2, true);
}

bool TBilValues::Edit()
{
    return platform::Ui().Edit(QStringLiteral("TBilValues"), *this);
}

} // namespace balance
