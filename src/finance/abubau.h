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
// Only the user-interface thread uses it.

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
    // Inserts the transaction of its item (the source name is the item's).
    bool AddTransaction(TAucTransaction transaction);
    // Edits the row in place; the source name stays. A transaction that is
    // no transfer receives nothing: its receiving asset is cleared.
    bool EditTransaction(const TAucTransaction& transaction);
    bool DeleteTransaction(std::int32_t id);
    // Every item's balance from its transactions.
    void RecomputeBalances();

private:
    QString Table(const QString& name) const;

    TAbus& m_abus;
};

} // namespace finance
