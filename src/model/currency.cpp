/*
 * Holds a project's currencies with a matrix of conversion factors between them, and turns edits
 * of that matrix into applied changes and file records. TCurrencyTable is a plain value whose
 * SetFactor stores each factor with its reciprocal and re-derives others through currency 0;
 * TCurrencyTab holds one such table plus the symbol of the current currency. User edits copy the
 * table, alter the copy and hand it to Apply, whereas loading and set-up change m_table directly.
 * The free functions at the end supply unit texts and the multipliers that go with them.
 */
#include "model/currency.h"

#include "model/rulebroken.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace model {

namespace {

// Whether needle occurs within haystack; an empty needle never does.
bool OccursWithin(const QString& needle, const QString& haystack)
{
    // Every string contains the empty one, so without the first test a nameless currency would
    // match whatever name is looked up.
    return !needle.isEmpty() && haystack.contains(needle);
}

using Rows = std::vector<TRealList>;

// The matrix may be ragged when it comes from a file: a missing row or value
// reads as 0 and is made when it is first written.
Extended At(const Rows& rows, int r, int c)
{
    // Only the upper end of r is tested, so r must not be negative.
    return r < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r)].GetItem(c) : 0;
}

void Put(Rows& rows, int r, int c, Extended value)
{
    // Missing rows come in empty: writing row 3 of a matrix with one row first adds rows 1, 2 and
    // 3.
    while (static_cast<int>(rows.size()) <= r)
        rows.emplace_back(0);
    TRealList& row = rows[static_cast<std::size_t>(r)];
    if (row.Count() <= c)
        row.SetCount(c + 1);
    row.SetItem(c, value);
}

} // namespace

// ------------------------------------------------------------ TCurrencyTable

bool TCurrencyTable::operator==(const TCurrencyTable& other) const
{
    // The row counts must agree before the loop indexes other.rows with the same r. A table that
    // lacks a row therefore differs from one that stores it as zeros, although GetFactor reads
    // both alike.
    if (current != other.current || currencies != other.currencies || rows.size() != other.rows.size())
        return false;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (!rows[r].Equals(&other.rows[r]))
            return false;
    return true;
}

QString TCurrencyTable::GetName(int index) const
{
    return Valid(index) ? currencies[static_cast<std::size_t>(index)].name : QString();
}

Extended TCurrencyTable::GetFactor(int i, int j) const
{
    // The diagonal is answered here and not from the matrix, where AppendWithUnitFactors stores a
    // 1 for the new currency against itself.
    if (i == j || !Valid(i) || !Valid(j))
        return 0;
    return At(rows, i, j);
}

// The stored names are the needles: with "DM" in the table, "DM-West" gives its index, but "D"
// does not. Where several names match, the lowest index wins.
int TCurrencyTable::IndexWithin(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (OccursWithin(GetName(i), name))
            return i;
    return -1;
}

void TCurrencyTable::SetFactor(int i, int j, Extended x)
{
    if (i == j || !Valid(i) || !Valid(j))
        return;
    // Worked on a copy: a factor out of range raises before anything changes.
    Rows changed = rows;
    Put(changed, i, j, x);
    // Both directions are stored, so x = 4 gives F(j, i) = 0.25. The test keeps x = 0 from being
    // divided by.
    Put(changed, j, i, x == 0 ? 0 : 1 / x);

    // Keep the base consistent: F(0, b) = F(0, a) * F(a, b).
    const int a = std::min(i, j);
    // Whichever way round the pair was given, b is the currency whose factors are re-derived; a
    // keeps its factor from the base. With a = 0 the pair itself is the base factor and the next
    // block is skipped.
    const int b = std::max(i, j);
    if (a > 0) {
        const Extended p = At(changed, a, b);
        const Extended baseToA = At(changed, 0, a);
        // Without a factor from the base to a there is nothing to derive from.
        const Extended q = baseToA != 0 ? 1 / baseToA : 0;
        if (p > 0 && q > 0) {
            // With F(0, 1) = 2 and F(1, 2) set to 3, q is 0.5, so F(0, 2) becomes 3 / 0.5 = 6 and
            // F(2, 0) becomes 0.5 / 3.
            Put(changed, 0, b, p / q);
            Put(changed, b, 0, q / p);
        }
    }
    // And every other currency to and from b through the base.
    const Extended s = At(changed, 0, b);
    for (int k = 1; k < Count(); ++k) {
        // The pair a, b comes from the caller and must not be overwritten by a derived value.
        if (k == a || k == b)
            continue;
        const Extended t = At(changed, 0, k);
        // A currency without a positive factor from the base keeps the factors to b that it had.
        if (s > 0 && t > 0) {
            Put(changed, k, b, s / t);
            Put(changed, b, k, t / s);
        }
    }
    rows = std::move(changed);
}

void TCurrencyTable::AppendWithUnitFactors(const QString& name)
{
    const int n = Count();
    // Column n is filled in the old rows first, which also creates rows that were missing. The new
    // row then holds n + 1 values, its own diagonal included.
    for (int r = 0; r < n; ++r)
        Put(rows, r, n, 1);
    while (static_cast<int>(rows.size()) < n)
        rows.emplace_back(0);
    rows.emplace_back(n + 1);
    rows.back().Fill(1);
    currencies.push_back(TCurrencyObject{name});
}

void TCurrencyTable::AddCurrency(const QString& name, Extended x)
{
    // A row holds one value per currency, so the table cannot outgrow the longest TRealList.
    if (Count() >= TRealList::kMaxCount || IndexWithin(name) >= 0)
        return;
    // Built on a copy, since SetFactor may raise after the currency has been appended.
    TCurrencyTable added = *this;
    added.AppendWithUnitFactors(name);
    // The euro keeps the unit factors even when it is not first. For the first currency of a table
    // both indices are 0 and SetFactor ignores the call, so x has no effect there.
    if (!OccursWithin(name, kEuroSign))
        added.SetFactor(0, added.Count() - 1, x);
    *this = std::move(added);
}

bool TCurrencyTable::DeleteCurrency(int index)
{
    if (!Valid(index) || index == current)
        return false;
    currencies.erase(currencies.begin() + index);
    // The matrix may have fewer rows than there are currencies, so the row needs a bound of its
    // own.
    if (index < static_cast<int>(rows.size()))
        rows.erase(rows.begin() + index);
    for (auto& row : rows)
        row.Delete(index);
    // With current = 3 and index = 1 the project currency moves down to 2; one that stands before
    // the deleted currency keeps its index.
    if (Count() == 0)
        current = -1;
    else if (current > index)
        --current;
    return true;
}

void TCurrencyTable::MoveEuroFirst()
{
    int c = -1;
    for (int i = 0; i < Count(); ++i)
        if (OccursWithin(GetName(i), kEuroSign)) {
            c = i;
            break;
        }
    // Covers both a table without the euro and one where it is already the base.
    if (c <= 0)
        return;

    // A currency's factors are its row and its column: both trade places, so
    // F(x, y) between any two currencies is the same afterwards.
    std::swap(currencies[0], currencies[static_cast<std::size_t>(c)]);
    while (static_cast<int>(rows.size()) <= c)
        rows.emplace_back(0);
    std::swap(rows[0], rows[static_cast<std::size_t>(c)]);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const Extended first = At(rows, r, 0);
        const Extended other = At(rows, r, c);
        // Two zeros need no trade, and writing them could lengthen a short row for nothing.
        if (first != 0 || other != 0) {
            Put(rows, r, 0, other);
            Put(rows, r, c, first);
        }
    }
    if (current == 0)
        current = c;
    else if (current == c)
        current = 0;

    // Position c now holds the old base. SetFactor also re-derives its factors to the other
    // currencies, whose own base factors stay as they are.
    if (OccursWithin(GetName(c), QStringLiteral("DM")))
        SetFactor(0, c, kDMPerEuro);
}

// ------------------------------------------------------------ TCurrencyTab

TApplyResult<TCurrencyTab::TField> TCurrencyTab::Check(const TValue& value) const
{
    // What a file brought along stays as it is until the user changes it:
    // the rules hold for new names and new factors.
    QStringList stored;
    // The stored names serve two exemptions: a blank name that is already in the table passes, and
    // so does a negative factor that has not changed.
    for (const TCurrencyObject& currency : m_table.currencies)
        stored << currency.name;
    if (value.Count() > TRealList::kMaxCount)
        return RuleBroken(TField::Currency, QStringLiteral("Die Währungstabelle fasst höchstens %1 Währungen.")
                                            .arg(TRealList::kMaxCount));
    for (const TCurrencyObject& currency : value.currencies)
        if (currency.name.trimmed().isEmpty() && !stored.contains(currency.name))
            return RuleBroken(TField::Currency, QStringLiteral("Jede Währung braucht eine Bezeichnung."));
    if (value.current < -1 || value.current >= value.Count())
        return RuleBroken(TField::Current, QStringLiteral("Die Projektwährung ist in der Währungstabelle nicht vorhanden."));
    for (int i = 0; i < value.Count(); ++i)
        for (int j = 0; j < value.Count(); ++j) {
            const Extended factor = value.GetFactor(i, j);
            if (std::isfinite(static_cast<double>(factor)) && factor >= 0)
                continue;
            // The old factor is looked up by name because a deletion shifts indices: once currency
            // 1 is gone, the former 2 is at 1. A new name gives indexOf -1, for which GetFactor
            // answers 0, so a negative factor is refused there. NaN is unequal to everything and
            // is refused as well.
            const Extended before =
                m_table.GetFactor(static_cast<int>(stored.indexOf(value.GetName(i))),
                                  static_cast<int>(stored.indexOf(value.GetName(j))));
            if (factor != before)
                return RuleBroken(TField::Factor, QStringLiteral("Der Umrechnungsfaktor muss größer als 0 sein."));
        }
    return {};
}

void TCurrencyTab::StoreValues(const TValue& value)
{
    m_table = value;
    // Without a current currency the earlier symbol stays in use.
    if (m_table.current >= 0)
        SetSymbol(m_table.GetName(m_table.current));
}

void TCurrencyTab::SetCurrent(int index)
{
    if (index == m_table.current || !m_table.Valid(index))
        return;
    // Only the copy is altered here; the new state reaches the table through Apply.
    TValue value = m_table;
    value.current = index;
    Apply(value);
}

void TCurrencyTab::SetSymbol(const QString& name)
{
    QString cut = name.left(kCurrencySymbolLength);
    // A character outside the 16-bit range takes two units. If the cut falls between them, the
    // first half is dropped too, which leaves 19 units instead of a broken character.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    m_symbol = cut;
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
    TValue value = m_table;
    value.AppendWithUnitFactors(*name);
    if (value.current < 0)
        value.current = 0;
    const auto result = Apply(value);
    if (!result.message.isEmpty())
        platform::ShowError(result.message);
    // The currency was appended at the end, so after a successful change its index is the last
    // one.
    return result.changed ? Count() - 1 : -1;
}

bool TCurrencyTab::DeleteCurrency(int index)
{
    TValue value = m_table;
    // When the copy refuses the deletion, Apply is not reached and no change is made.
    return value.DeleteCurrency(index) && Apply(value).changed;
}

void TCurrencyTab::SetEuroDefaults()
{
    // On an empty table the euro lands at 0 and the D-Mark at 1, with F(0, 1) = 1.95583 and F(1,
    // 0) about 0.5113. The 1 passed for the euro is not used.
    AddCurrency(kEuroSign, 1);
    AddCurrency(QStringLiteral("DM"), kDMPerEuro);
    m_table.current = 1;
    // "DM" for the standard pair; the symbol follows the current currency.
    SetSymbol(GetName(1));
}

void TCurrencyTab::Clear()
{
    // The symbol is not part of the table and survives the clearing.
    m_table = TCurrencyTable();
}

void TCurrencyTab::SetDefaults()
{
    m_table.current = -1;
}

bool TCurrencyTab::LoadFromFile(platform::BinaryReader& reader)
{
    Clear();
    return TOptionObject::LoadFromFile(reader);
}

void TCurrencyTab::WritePayload(platform::BinaryWriter& writer) const
{
    // The order must match ReadPayload. Each row carries its own count, so a ragged matrix is
    // written as it stands.
    writer.WriteI32(m_table.current);
    writer.WriteI32(Count());
    for (const auto& currency : m_table.currencies)
        writer.WriteLongString(currency.name);
    writer.WriteI32(static_cast<std::int32_t>(m_table.rows.size()));
    for (const auto& row : m_table.rows) {
        writer.WriteI32(row.Count());
        for (int j = 0; j < row.Count(); ++j)
            writer.WriteExtended(row.GetItem(j));
    }
}

void TCurrencyTab::ReadPayload(platform::BinaryReader& reader)
{
    // Kept aside, because the index can only be judged once the currencies are known.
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
        // With 35 bytes left, the limit passed is 3 factors, provided a series may hold that many.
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

    // The currencies must be in place before Valid is asked, as it counts m_table.currencies.
    m_table.currencies = std::move(currencies);
    m_table.rows = std::move(rows);
    m_table.current = m_table.Valid(current) ? current : -1;

    if (rowCount == 0) {
        SetEuroDefaults();
        return;
    }
    if (m_table.current >= 0)
        SetSymbol(GetName(m_table.current));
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
    // The symbol "DM" gives "DM", "TDM" and "MDM". CurrencyBoxFactor depends on this order.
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
