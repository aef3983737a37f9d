#pragma once
// The assets under construction as their window edits them: the rows of
// "abubau.db" (id, name, saldo, vari0..vari4) and of their transactions in
// "abubauvg.db" (abus.h lists the columns). Every change goes through the
// model's change watcher: on a protected project nothing is written and the
// operations answer false; a change marks "recalculation required" and
// "data changed". The balance of an item is the sum of its transactions,
// additions ("Zugang", compared exactly) positive and everything else
// negative.
//
// A transaction as its dialog edits it is a TAucEntry: a value held to its
// rules and applied as one change (model/edit.h).
//
// Only the user-interface thread uses it.

#include "model/edit.h"
#include "platform/realformats.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace finance {

class TAbus;

inline const QString kAucZugang = QStringLiteral("Zugang");
inline const QString kAucUmbuchung = QStringLiteral("Umbuchung");
inline const QString kAucAbgang = QStringLiteral("Abgang");

struct TAucItem {
    std::int32_t id = 0;
    QString name;
    platform::Extended saldo = 0;
    std::array<bool, 5> variants{};
};

struct TAucTransaction {
    std::int32_t id = 0;
    std::int32_t item = 0;
    int datum = 0;
    QString datumText;
    platform::Extended wert = 0;
    QString vorgang = kAucZugang;
    QString marks;
    std::int32_t destId = -1;
    QString destName;
    QString sourceName;
};

class TAucTables {
public:
    explicit TAucTables(TAbus& abus) : m_abus(abus) {}

    std::vector<TAucItem> Items() const;
    // The item's transactions by month.
    std::vector<TAucTransaction> Transactions(std::int32_t item) const;

    // A new item in the current variant only; its id, -1 when refused.
    std::int32_t AddItem(const QString& name);
    bool RenameItem(std::int32_t id, const QString& name);
    // The item with all its transactions.
    bool DeleteItem(std::int32_t id);
    bool SetVariants(std::int32_t id, const std::array<bool, 5>& variants);
    // Inserts the transaction of its item (the source name is the item's);
    // id, when given, receives the new row's id.
    bool AddTransaction(TAucTransaction transaction, std::int32_t* id = nullptr);
    // Edits the row in place; the source name stays. A transaction that is
    // no transfer receives nothing: its receiving asset is cleared.
    bool EditTransaction(const TAucTransaction& transaction);
    bool DeleteTransaction(std::int32_t id);
    // Every item's balance from its transactions.
    void RecomputeBalances();

    TAbus& Abus() const { return m_abus; }

private:
    QString Table(const QString& name) const;

    TAbus& m_abus;
};

// The fields of a transaction that its rules speak about.
enum class TAucField { Datum, Betrag, Vorgang, Anlage };

// What the transaction dialog edits of one transaction: the month (-1 for a
// text that names none) with its text as typed, the amount as typed (its kind
// gives the sign), the kind, the remarks and, for a transfer, the receiving
// fixed asset with its "Kostenstelle\Anlage" caption.
struct TAucTransactionValue {
    int datum = 0;
    QString datumText;
    platform::Extended wert = 0;
    QString vorgang = kAucZugang;
    QString marks;
    std::int32_t destId = -1;
    QString destName;
    bool operator==(const TAucTransactionValue& other) const = default;
};

// One transaction of an asset under construction as its dialog edits it: a
// stored row, or a new one of an item, which its first Apply inserts.
class TAucEntry {
public:
    // A new transaction of the item: the first month of the plan, amount 0,
    // an addition.
    TAucEntry(TAbus& abus, std::int32_t item);
    // A stored transaction.
    TAucEntry(TAbus& abus, const TAucTransaction& row);

    using TValue = TAucTransactionValue;
    TValue Values() const;
    // The rules of a transaction: a month, an amount above 0 (the kind gives
    // the sign, so a negative one would turn an addition into an outflow),
    // one of the three kinds, and a receiving asset for a transfer.
    static model::TApplyResult<TAucField> Rules(const TValue& value);
    model::TApplyResult<TAucField> Check(const TValue& value) const { return Rules(value); }
    // Inserts or edits the row; a kind other than a transfer receives
    // nothing.
    void StoreValues(const TValue& value);
    model::TApplyResult<TAucField> Apply(const TValue& value);

    bool IsStored() const { return m_stored; }
    const TAucTransaction& Row() const { return m_row; }

private:
    TAucTables m_tables;
    TAucTransaction m_row;
    bool m_stored = false;
};

} // namespace finance
