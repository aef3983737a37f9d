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
// the tag "TCurrencyTab". The dialog reports its own changes (Changed with both
// bits) after a factor edit or an added EU currency, because SetFactor,
// AddCurrency and MoveEuroFirst do not report.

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
};

class TCurrencyTab final : public TOptionObject {
public:
    explicit TCurrencyTab(shell::TWatchIt& watcher) : TOptionObject(watcher) { SetDefaults(); }

    QString GetTag() const override { return QStringLiteral("TCurrencyTab"); }

    int Count() const { return static_cast<int>(m_currencies.size()); }
    // Empty for an invalid index.
    QString GetName(int index) const;
    // F(i, j); 0 when i = j or either index is invalid.
    Extended GetFactor(int i, int j) const;
    // The project currency's index, -1 for none.
    int GetCurrent() const { return m_current; }
    // The project currency's symbol, at most 20 characters: the euro sign at
    // first, then the name of the currency last made current (SetCurrent,
    // SetEuroDefaults) or read as the current one.
    const QString& Symbol() const { return m_symbol; }

    // F(i, j) := x and F(j, i) := 1 / x (0 for x = 0); then the factors from
    // the base and between the other currencies follow. Ignored when i = j or
    // an index is invalid. Does not report a change. A factor beyond the range
    // of the 6-byte reals raises platform::EOverflow and changes nothing.
    void SetFactor(int i, int j, Extended x);
    // Ignored when equal to the current index, negative or too large, and on a
    // protected project. Otherwise makes it current, takes its name as the
    // symbol and reports both change bits.
    void SetCurrent(int index);
    // Nothing when an existing currency's name occurs within the name.
    // Otherwise appends it with factor 1 to and from every other currency; then,
    // unless it is the euro, one unit of the base is worth x of it.
    void AddCurrency(const QString& name, Extended x);
    // A protected project: -1 without a question. Asks for the name
    // ("WÄHRUNG"); cancel or an empty text: -1. Otherwise appends the currency
    // with factor 1 to and from every other currency, makes currency 0 current
    // when none was, reports both change bits once and answers the new index.
    int NewCurrency();
    // Refused (false) for an invalid index, the current currency or a protected
    // project. Otherwise removes the currency with its row and column; the
    // current index keeps naming the same currency; reports both change bits.
    bool DeleteCurrency(int index);
    // The euro and the D-Mark at its fixed rate; the D-Mark is current.
    void SetEuroDefaults();
    // Brings the euro to position 0, the base. Its row and column trade places
    // with those of the old base, so every factor between two currencies stays
    // as it was. A D-Mark that lands on the old euro position gets its fixed
    // rate.
    void MoveEuroFirst();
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
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    // The current index and the symbol, unreported.
    void MakeCurrent(int index);
    // The symbol becomes the name, cut to 20 characters.
    void SetSymbol(const QString& name);
    // Appends a currency with factor 1 to and from every other one.
    void AppendWithUnitFactors(const QString& name);
    void ShapeRows();

    int m_current = -1;
    QString m_symbol = kEuroSign;
    std::vector<TCurrencyObject> m_currencies;
    std::vector<TRealList> m_rows; // one per currency, one value per currency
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
