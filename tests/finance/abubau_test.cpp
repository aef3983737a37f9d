// The tables of the assets under construction as their window writes them:
// balances as the signed sum of the transactions, a transfer that becomes
// another kind, deletion, and a protected project.

#include "finance/abubau.h"

#include "calc/vari.h"
#include "finance/abus.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace finance;

namespace {

class AucTablesTest : public ::testing::Test {
protected:
    AucTablesTest() : m_model(m_folder.Path()), m_abus(m_model), m_tables(m_abus)
    {
        testsupport::ClearWatchFlags(m_model.Watcher());
    }

    double Saldo(std::int32_t id)
    {
        for (const TAucItem& item : m_tables.Items())
            if (item.id == id)
                return double(item.saldo);
        return -1;
    }

    TAucTransaction Transaction(std::int32_t item, double wert, const QString& vorgang, std::int32_t dest = -1)
    {
        TAucTransaction t;
        t.item = item;
        t.datum = 2002 * 12;
        t.datumText = QStringLiteral("1/2002");
        t.wert = wert;
        t.vorgang = vorgang;
        t.destId = dest;
        t.destName = dest < 0 ? QString() : QStringLiteral("Werk\\Presse");
        return t;
    }

    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
    TAbus m_abus;
    TAucTables m_tables;
};

TEST_F(AucTablesTest, TheBalanceIsTheSignedSumOfTheTransactions)
{
    const std::int32_t id = m_tables.AddItem(QStringLiteral("Halle im Bau"));
    ASSERT_GE(id, 0);
    EXPECT_TRUE(m_model.Watcher().GetDataChanged());
    const std::array<bool, 5> onlyCurrent = [&] {
        std::array<bool, 5> flags{};
        flags[std::size_t(m_model.Vari().GetCurrentSlot())] = true;
        return flags;
    }();
    EXPECT_EQ(m_tables.Items().at(0).variants, onlyCurrent);

    ASSERT_TRUE(m_tables.AddTransaction(Transaction(id, 1000, kAucZugang)));
    ASSERT_TRUE(m_tables.AddTransaction(Transaction(id, 400, kAucUmbuchung, 7)));
    EXPECT_EQ(Saldo(id), 600);
    const std::vector<TAucTransaction> rows = m_tables.Transactions(id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].sourceName, QStringLiteral("Halle im Bau"));
    EXPECT_EQ(rows[1].destId, 7);

    // The transfer becomes a disposal: still an outflow, and it receives
    // nothing any more.
    TAucTransaction changed = rows[1];
    changed.vorgang = kAucAbgang;
    changed.wert = 300;
    ASSERT_TRUE(m_tables.EditTransaction(changed));
    EXPECT_EQ(Saldo(id), 700);
    EXPECT_EQ(m_tables.Transactions(id)[1].destId, -1);
    EXPECT_TRUE(m_tables.Transactions(id)[1].destName.isEmpty());
    // A kind that is not exactly "Zugang" is an outflow.
    changed.vorgang = QStringLiteral("zugang");
    m_tables.EditTransaction(changed);
    EXPECT_EQ(Saldo(id), 700);

    ASSERT_TRUE(m_tables.DeleteTransaction(rows[1].id));
    EXPECT_EQ(Saldo(id), 1000);

    const std::int32_t other = m_tables.AddItem(QStringLiteral("B"));
    m_tables.AddTransaction(Transaction(other, 5, kAucZugang));
    ASSERT_TRUE(m_tables.DeleteItem(id));
    EXPECT_TRUE(m_tables.Transactions(id).empty());
    EXPECT_EQ(m_tables.Items().size(), 1u);
    EXPECT_EQ(m_tables.Transactions(other).size(), 1u);
}

TEST_F(AucTablesTest, AProtectedProjectRefusesEveryChange)
{
    const std::int32_t id = m_tables.AddItem(QStringLiteral("A"));
    m_tables.AddTransaction(Transaction(id, 100, kAucZugang));
    testsupport::ClearWatchFlags(m_model.Watcher());
    m_model.Watcher().SetWriteAllowed(false);
    EXPECT_EQ(m_tables.AddItem(QStringLiteral("B")), -1);
    EXPECT_FALSE(m_tables.RenameItem(id, QStringLiteral("C")));
    EXPECT_FALSE(m_tables.AddTransaction(Transaction(id, 100, kAucZugang)));
    EXPECT_FALSE(m_tables.DeleteTransaction(m_tables.Transactions(id)[0].id));
    EXPECT_FALSE(m_tables.DeleteItem(id));
    m_model.Watcher().SetWriteAllowed(true);
    EXPECT_EQ(m_tables.Items().size(), 1u);
    EXPECT_EQ(m_tables.Items()[0].name, QStringLiteral("A"));
    EXPECT_EQ(m_tables.Transactions(id).size(), 1u);
    EXPECT_FALSE(m_model.Watcher().GetDataChanged());
}

} // namespace
