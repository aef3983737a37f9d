#include "model/currency.h"

#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace model {

namespace {

// Whether needle occurs within haystack; an empty needle never does.
bool OccursWithin(const QString& needle, const QString& haystack)
{
    return !needle.isEmpty() && haystack.contains(needle);
}

using Rows = std::vector<TRealList>;

// The matrix may be ragged when it comes from a file: a missing row or value
// reads as 0 and is made when it is first written.
Extended At(const Rows& rows, int r, int c)
{
    return r < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r)].GetItem(c) : 0;
}

void Put(Rows& rows, int r, int c, Extended value)
{
    while (static_cast<int>(rows.size()) <= r)
        rows.emplace_back(0);
    TRealList& row = rows[static_cast<std::size_t>(r)];
    if (row.Count() <= c)
        row.SetCount(c + 1);
    row.SetItem(c, value);
}

} // namespace

// ------------------------------------------------------------ TCurrencyTab

QString TCurrencyTab::GetName(int index) const
{
    return Valid(index) ? m_currencies[static_cast<std::size_t>(index)].name : QString();
}

Extended TCurrencyTab::GetFactor(int i, int j) const
{
    if (i == j || !Valid(i) || !Valid(j))
        return 0;
    return At(m_rows, i, j);
}

void TCurrencyTab::SetFactor(int i, int j, Extended x)
{
    if (i == j || !Valid(i) || !Valid(j))
        return;
    // Worked on a copy: a factor out of range raises before anything changes.
    Rows rows = m_rows;
    Put(rows, i, j, x);
    Put(rows, j, i, x == 0 ? 0 : 1 / x);

    // Keep the base consistent: F(0, b) = F(0, a) * F(a, b).
    const int a = std::min(i, j);
    const int b = std::max(i, j);
    if (a > 0) {
        const Extended p = At(rows, a, b);
        const Extended baseToA = At(rows, 0, a);
        // Without a factor from the base to a there is nothing to derive from.
        const Extended q = baseToA != 0 ? 1 / baseToA : 0;
        if (p > 0 && q > 0) {
            Put(rows, 0, b, p / q);
            Put(rows, b, 0, q / p);
        }
    }
    // And every other currency to and from b through the base.
    const Extended s = At(rows, 0, b);
    for (int k = 1; k < Count(); ++k) {
        if (k == a || k == b)
            continue;
        const Extended t = At(rows, 0, k);
        if (s > 0 && t > 0) {
            Put(rows, k, b, s / t);
            Put(rows, b, k, t / s);
        }
    }
    m_rows = std::move(rows);
}

void TCurrencyTab::SetCurrent(int index)
{
    if (index == m_current || index < 0 || index >= Count())
        return;
    ApplyChange([&] { MakeCurrent(index); });
}

void TCurrencyTab::MakeCurrent(int index)
{
    m_current = index;
    SetSymbol(GetName(index));
}

void TCurrencyTab::SetSymbol(const QString& name)
{
    QString cut = name.left(kCurrencySymbolLength);
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    m_symbol = cut;
}

void TCurrencyTab::AppendWithUnitFactors(const QString& name)
{
    const int n = Count();
    for (int r = 0; r < n; ++r)
        Put(m_rows, r, n, 1);
    while (static_cast<int>(m_rows.size()) < n)
        m_rows.emplace_back(0);
    m_rows.emplace_back(n + 1);
    m_rows.back().Fill(1);
    m_currencies.push_back(TCurrencyObject{name});
}

void TCurrencyTab::AddCurrency(const QString& name, Extended x)
{
    if (Count() >= TRealList::kMaxCount)
        return;
    for (const auto& currency : m_currencies)
        if (OccursWithin(currency.name, name))
            return;
    const auto currencies = m_currencies;
    const auto rows = m_rows;
    AppendWithUnitFactors(name);
    if (!OccursWithin(name, kEuroSign)) {
        try {
            SetFactor(0, Count() - 1, x);
        } catch (...) {
            m_currencies = currencies;
            m_rows = rows;
            throw;
        }
    }
}

int TCurrencyTab::NewCurrency()
{
    // No name is asked for that could not be added.
    if (!Watcher().MayChange())
        return -1;
    const std::optional<QString> name = platform::Ui().InputText(
        QStringLiteral("WÄHRUNG"), QStringLiteral("Bezeichnung der neuen Währung eingeben : "), QString());
    if (!name || name->isEmpty() || Count() >= TRealList::kMaxCount)
        return -1;
    const bool added = ApplyChange([&] {
        AppendWithUnitFactors(*name);
        if (m_current < 0)
            MakeCurrent(0);
    });
    return added ? Count() - 1 : -1;
}

bool TCurrencyTab::DeleteCurrency(int index)
{
    if (!Valid(index) || index == m_current)
        return false;
    return ApplyChange([&] {
        m_currencies.erase(m_currencies.begin() + index);
        if (index < static_cast<int>(m_rows.size()))
            m_rows.erase(m_rows.begin() + index);
        for (auto& row : m_rows)
            row.Delete(index);
        if (Count() == 0)
            m_current = -1;
        else if (m_current > index)
            --m_current;
    });
}

void TCurrencyTab::SetEuroDefaults()
{
    AddCurrency(kEuroSign, 1);
    AddCurrency(QStringLiteral("DM"), kDMPerEuro);
    m_current = 1;
    // "DM" for the standard pair; the symbol follows the current currency.
    SetSymbol(GetName(1));
}

void TCurrencyTab::MoveEuroFirst()
{
    int c = -1;
    for (int i = 0; i < Count(); ++i)
        if (OccursWithin(GetName(i), kEuroSign)) {
            c = i;
            break;
        }
    if (c <= 0)
        return;

    // A currency's factors are its row and its column: both trade places, so
    // F(x, y) between any two currencies is the same afterwards.
    std::swap(m_currencies[0], m_currencies[static_cast<std::size_t>(c)]);
    while (static_cast<int>(m_rows.size()) <= c)
        m_rows.emplace_back(0);
    std::swap(m_rows[0], m_rows[static_cast<std::size_t>(c)]);
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
        const Extended first = At(m_rows, r, 0);
        const Extended other = At(m_rows, r, c);
        if (first != 0 || other != 0) {
            Put(m_rows, r, 0, other);
            Put(m_rows, r, c, first);
        }
    }
    if (m_current == 0)
        m_current = c;
    else if (m_current == c)
        m_current = 0;

    if (OccursWithin(GetName(c), QStringLiteral("DM")))
        SetFactor(0, c, kDMPerEuro);
}

void TCurrencyTab::Clear()
{
    m_currencies.clear();
    m_rows.clear();
    m_current = -1;
}

void TCurrencyTab::SetDefaults()
{
    m_current = -1;
}

bool TCurrencyTab::LoadFromFile(platform::BinaryReader& reader)
{
    Clear();
    return TOptionObject::LoadFromFile(reader);
}

void TCurrencyTab::WritePayload(platform::BinaryWriter& writer) const
{
    writer.WriteI32(m_current);
    writer.WriteI32(Count());
    for (const auto& currency : m_currencies)
        writer.WriteLongString(currency.name);
    writer.WriteI32(static_cast<std::int32_t>(m_rows.size()));
    for (const auto& row : m_rows) {
        writer.WriteI32(row.Count());
        for (int j = 0; j < row.Count(); ++j)
            writer.WriteExtended(row.GetItem(j));
    }
}

void TCurrencyTab::ReadPayload(platform::BinaryReader& reader)
{
    const std::int32_t current = reader.ReadI32();

    // Each name takes at least its 4-byte length, each row its 4-byte count,
    // each factor 10 bytes; a row holds at most one series.
    const std::int32_t count = reader.ReadCount(
        static_cast<std::int32_t>(std::min<qint64>(TRealList::kMaxCount, reader.Remaining() / 4)));
    std::vector<TCurrencyObject> currencies;
    currencies.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        currencies.push_back(TCurrencyObject{reader.ReadLongString()});

    const std::int32_t rowCount = reader.ReadCount(
        static_cast<std::int32_t>(std::min<qint64>(TRealList::kMaxCount, reader.Remaining() / 4)));
    Rows rows;
    rows.reserve(static_cast<std::size_t>(rowCount));
    for (std::int32_t r = 0; r < rowCount; ++r) {
        const std::int32_t n = reader.ReadCount(
            static_cast<std::int32_t>(std::min<qint64>(TRealList::kMaxCount, reader.Remaining() / 10)));
        TRealList row(n);
        for (std::int32_t j = 0; j < n; ++j)
            row.SetItem(j, reader.ReadExtended()); // rounded to 6 bytes; NaN or too large raises
        rows.push_back(std::move(row));
    }
    // Rows past the last currency belong to none.
    if (static_cast<int>(rows.size()) > count)
        rows.resize(static_cast<std::size_t>(count), TRealList(0));

    m_currencies = std::move(currencies);
    m_rows = std::move(rows);
    m_current = Valid(current) ? current : -1;

    if (rowCount == 0) {
        SetEuroDefaults();
        return;
    }
    if (m_current >= 0)
        SetSymbol(GetName(m_current));
}

// ------------------------------------------------------------ display texts

QString AppendCurrencyUnit(const QString& text, const QString& unit)
{
    return text + QStringLiteral(" [") + unit + QStringLiteral("]");
}

QStringList CurrencyBoxItems(bool withPcnt, const QString& symbol)
{
    QStringList items;
    if (withPcnt)
        items << QStringLiteral("%");
    items << symbol << QStringLiteral("T") + symbol << QStringLiteral("M") + symbol;
    return items;
}

Extended CurrencyBoxFactor(bool withPcnt, int itemIndex)
{
    // "%" and the plain unit count 1, "T" thousands, "M" millions.
    const int unit = withPcnt ? itemIndex - 1 : itemIndex;
    switch (unit) {
    case 1:
        return 1000;
    case 2:
        return 1000000;
    default:
        return 1;
    }
}

} // namespace model
