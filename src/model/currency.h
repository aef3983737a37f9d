#pragma once
// The currency table: the project's currencies, the factors between them and
// the project currency, whose symbol labels every money amount (after the
// scale text of the project settings, shell::TPropertyObject::ScaleText).
//
// Currency 0 is the base: changing a factor keeps the others consistent through
// it. With the standard set the base is the euro.
//
// Section "TCurrencyTab" of "OPTIONS.OPT", payload after the tag block
// (little-endian):
//   int32 current index (-1 none)
//   int32 C, then per currency: int32 L and L Windows-1252 bytes of the name
//   int32 R, then per row: int32 n and n 10-byte extended factors
// Row i, value j is F(i, j): the units of currency j worth one unit of
// currency i. In memory the factors are 6-byte reals.
//
// The dialog "Währungstabelle" edits the table through TOptionObject::Edit: the
// user interface registers it with platform::UiServices::RegisterEditor under
// the tag "TCurrencyTab". It edits the table's value (TCurrencyTable) and
// applies it on OK as one change; the project currency chosen in the settings
// and the currency change's way back go through the same Apply.

#include "model/options.h"
#include "model/reallist.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace model {

// The euro sign (byte 0x80 in the program's files).
inline const QString kEuroSign = QString(QChar(0x20AC));
// The fixed conversion rate of the D-Mark, units per euro.
inline constexpr Extended kDMPerEuro = 1.95583L;
// The longest currency symbol.
inline constexpr int kCurrencySymbolLength = 20;

struct TCurrencyObject {
    QString name; // the symbol the user sees
    bool operator==(const TCurrencyObject&) const = default;
};

// The table as a value: the currencies, the factors between them and the
// project currency. What the dialog edits, and what the option object holds.
struct TCurrencyTable {
    int current = -1; // the project currency's index, -1 for none
    std::vector<TCurrencyObject> currencies;
    std::vector<TRealList> rows; // one per currency, one value per currency

    bool operator==(const TCurrencyTable& other) const;

    int Count() const { return static_cast<int>(currencies.size()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    // Empty for an invalid index.
    QString GetName(int index) const;
    // F(i, j); 0 when i = j or either index is invalid.
    Extended GetFactor(int i, int j) const;
    // The index of the first currency whose name occurs within name, -1 when
    // none does.
    int IndexWithin(const QString& name) const;

    // F(i, j) := x and F(j, i) := 1 / x (0 for x = 0); then the factors from
    // the base and between the other currencies follow. Ignored when i = j or
    // an index is invalid. A factor beyond the range of the 6-byte reals
    // raises platform::EOverflow and changes nothing.
    void SetFactor(int i, int j, Extended x);
    // Nothing when an existing currency's name occurs within the name or the
    // table is full. Otherwise appends it with factor 1 to and from every
    // other currency; then, unless it is the euro, one unit of the base is
    // worth x of it. A factor out of range raises and changes nothing.
    void AddCurrency(const QString& name, Extended x);
    // Appends a currency with factor 1 to and from every other one.
    void AppendWithUnitFactors(const QString& name);
    // False for an invalid index or the current currency. Otherwise removes
    // the currency with its row and column; the current index keeps naming
    // the same currency.
    bool DeleteCurrency(int index);
    // Brings the euro to position 0, the base. Its row and column trade places
    // with those of the old base, so every factor between two currencies stays
    // as it was. A D-Mark that lands on the old euro position gets its fixed
    // rate.
    void MoveEuroFirst();
};

class TCurrencyTab final : public TOptionObject {
public:
    explicit TCurrencyTab(shell::TWatchIt& watcher) : TOptionObject(watcher) { SetDefaults(); }

    QString GetTag() const override { return QStringLiteral("TCurrencyTab"); }

    // The edit of the whole table. The rules: every currency has a name, the
    // project currency is one of them (or none), the table holds
    // at most as many currencies as a series has values, and no factor is
    // negative or no number. The symbol follows the project currency. One
    // change: a recalculation and a data change.
    using TValue = TCurrencyTable;
    enum class TField { Currency, Current, Factor };
    const TValue& Values() const { return m_table; }
    TApplyResult<TField> Check(const TValue& value) const;
    void StoreValues(const TValue& value);
    auto Apply(const TValue& value) { return ApplyValues(*this, value); }

    int Count() const { return m_table.Count(); }
    // Empty for an invalid index.
    QString GetName(int index) const { return m_table.GetName(index); }
    // F(i, j); 0 when i = j or either index is invalid.
    Extended GetFactor(int i, int j) const { return m_table.GetFactor(i, j); }
    // The project currency's index, -1 for none.
    int GetCurrent() const { return m_table.current; }
    // The project currency's symbol, at most 20 characters: the euro sign at
    // first, then the name of the currency last made current (SetCurrent,
    // SetEuroDefaults) or read as the current one.
    const QString& Symbol() const { return m_symbol; }

    // The table's own edits, unmarked (a loader's, the set-up's): see
    // TCurrencyTable.
    void SetFactor(int i, int j, Extended x) { m_table.SetFactor(i, j, x); }
    void AddCurrency(const QString& name, Extended x) { m_table.AddCurrency(name, x); }
    void MoveEuroFirst() { m_table.MoveEuroFirst(); }
    // Ignored when equal to the current index, negative or too large.
    // Otherwise applies the table with it as the project currency (the
    // symbol follows).
    void SetCurrent(int index);
    // A protected project: -1 without a question. Asks for the name
    // ("WÄHRUNG"); cancel or an empty text: -1. Otherwise applies the table
    // with the currency appended (factor 1 to and from every other one) and
    // currency 0 current when none was, and answers the new index.
    int NewCurrency();
    // Refused (false) for an invalid index, the current currency or a protected
    // project. Otherwise applies the table without the currency.
    bool DeleteCurrency(int index);
    // The euro and the D-Mark at its fixed rate; the D-Mark is current.
    void SetEuroDefaults();
    // Removes every currency; none is current.
    void Clear();
    // No current currency; the currencies stay.
    void SetDefaults() override;

    // Empties the table, also for a foreign section, then reads it (see
    // ReadPayload).
    bool LoadFromFile(platform::BinaryReader& reader) override;

protected:
    void WritePayload(platform::BinaryWriter& writer) const override;
    // Reads the whole payload before anything is kept, so a bad section leaves
    // the table empty. A current index outside the table counts as none. Every
    // row is made one value per currency (missing factors 0). A table without
    // rows gets the euro defaults.
    void ReadPayload(platform::BinaryReader& reader) override;

private:
    // The symbol becomes the name, cut to 20 characters.
    void SetSymbol(const QString& name);

    TCurrencyTable m_table;
    QString m_symbol = kEuroSign;
};

// text + " [" + unit + "]": unit is the money unit of the project, its
// settings' scale text and its currency's symbol (TPlanModel::CurrencyUnit).
QString AppendCurrencyUnit(const QString& text, const QString& unit);

// The money-unit chooser: its items and the factor of each. With withPcnt the
// items are "%", the symbol, "T" + symbol, "M" + symbol (factors 1, 1, 1000,
// 1000000); without it the last three. No choice (-1) or an index past the
// items gives 1.
QStringList CurrencyBoxItems(bool withPcnt, const QString& symbol);
Extended CurrencyBoxFactor(bool withPcnt, int itemIndex);

} // namespace model
