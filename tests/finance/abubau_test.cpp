// The tables of the assets under construction as their window writes them:
// balances as the signed sum of the transactions, a transfer that becomes
// another kind, deletion, and a protected project; and a transaction as its
// dialog applies it, held to its rules.

#include "finance/abubau.h"

#include "calc/vari.h"
#include "finance/abus.h"
#include "model/horizon.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"
#include "support/testsupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using namespace finance;

namespace {

// Exercises the tables of the assets under construction on a project in a temporary folder.
// TAucTables changes items and transactions directly, while TAucEntry takes one transaction's
// values as a dialog hands them over; both stand on the same TAbus, so what the entry writes is
// read back through the tables. The project's watcher marks changes and can forbid them, and the
// tests read its flags and signals. Those flags have to be cleared after a test's set-up and
// before the step under test.
class AucTablesTest : public ::testing::Test {
protected:
    AucTablesTest() : m_model(m_folder.Path()), m_abus(m_model), m_tables(m_abus)
    {
        testsupport::ClearWatchFlags(m_model.Watcher());
    }

    // Reads the items anew on each call, so the balance includes the last write. An id that is not
    // listed gives -1, a value no test here expects as a balance.
    double Saldo(std::int32_t id)
    {
        for (const TAucItem& item : m_tables.Items())
            if (item.id == id)
                return double(item.saldo);
        return -1;
    }

    // Month and text have to agree: 2002 * 12 = 24024 is January 2002, so a month number is the
    // year times 12 plus the month counted from 0. A negative dest means no receiving asset and
    // leaves its name empty.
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

    // Each member is built on the one before it, so the order of declaration matters: the folder
    // is there before the model and, destroyed last, outlives it.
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
    // A new item belongs to the variant that is current when it is added and to no other, so
    // exactly one of the five flags is set.
    const std::array<bool, 5> onlyCurrent = [&] {
        std::array<bool, 5> flags{};
        flags[std::size_t(m_model.Vari().GetCurrentSlot())] = true;
        return flags;
    }();
    EXPECT_EQ(m_tables.Items().at(0).variants, onlyCurrent);

    ASSERT_TRUE(m_tables.AddTransaction(Transaction(id, 1000, kAucZugang)));
    // A transfer counts against the item that gives: 1000 - 400 = 600.
    ASSERT_TRUE(m_tables.AddTransaction(Transaction(id, 400, kAucUmbuchung, 7)));
    EXPECT_EQ(Saldo(id), 600);
    // A copy: the edits below do not reach it, but its ids still find their rows, as editing keeps
    // a row's id.
    const std::vector<TAucTransaction> rows = m_tables.Transactions(id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].sourceName, QStringLiteral("Halle im Bau"));
    EXPECT_EQ(rows[1].destId, 7);

    // The transfer becomes a disposal: still an outflow, and it receives
    // nothing any more.
    TAucTransaction changed = rows[1];
    // The value still carries the receiver 7; the edit itself has to drop it for a disposal. The
    // balance becomes 1000 - 300 = 700.
    changed.vorgang = kAucAbgang;
    changed.wert = 300;
    ASSERT_TRUE(m_tables.EditTransaction(changed));
    EXPECT_EQ(Saldo(id), 700);
    EXPECT_EQ(m_tables.Transactions(id)[1].destId, -1);
    EXPECT_TRUE(m_tables.Transactions(id)[1].destName.isEmpty());
    // A kind that is not exactly "Zugang" is an outflow.
    changed.vorgang = QStringLiteral("zugang");
    // Taken for an addition, the 300 would give 1300 instead of 700.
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
    // Adding the item and the transaction has marked the project as changed; with that mark left
    // in place the last check could not show that the refused calls marked nothing.
    testsupport::ClearWatchFlags(m_model.Watcher());
    m_model.Watcher().SetWriteAllowed(false);
    EXPECT_EQ(m_tables.AddItem(QStringLiteral("B")), -1);
    EXPECT_FALSE(m_tables.RenameItem(id, QStringLiteral("C")));
    EXPECT_FALSE(m_tables.AddTransaction(Transaction(id, 100, kAucZugang)));
    EXPECT_FALSE(m_tables.DeleteTransaction(m_tables.Transactions(id)[0].id));
    EXPECT_FALSE(m_tables.DeleteItem(id));
    TAucEntry entry(m_abus, id);
    TAucTransactionValue value = entry.Values();
    // An amount above 0 keeps to the rules, so the refusal can only come from the protection.
    value.wert = 50;
    EXPECT_TRUE(entry.Apply(value).refused);
    m_model.Watcher().SetWriteAllowed(true);
    EXPECT_EQ(m_tables.Items().size(), 1u);
    EXPECT_EQ(m_tables.Items()[0].name, QStringLiteral("A"));
    EXPECT_EQ(m_tables.Transactions(id).size(), 1u);
    EXPECT_FALSE(m_model.Watcher().GetDataChanged());
}

// A value that breaks a rule names its field, and nothing is stored or
// marked.
TEST_F(AucTablesTest, ATransactionThatBreaksARuleIsRefusedAtItsField)
{
    const std::int32_t id = m_tables.AddItem(QStringLiteral("A"));
    testsupport::ClearWatchFlags(m_model.Watcher());
    TAucEntry entry(m_abus, id);
    TAucTransactionValue good = entry.Values();
    good.wert = 100;
    // The starting value has to pass the rules, or a case below could be refused for something it
    // did not break.
    ASSERT_TRUE(TAucEntry::Rules(good).Ok());
    struct Case {
        const char* what;
        std::function<void(TAucTransactionValue&)> breakIt;
        TAucField field;
        QString message;
    };
    const Case cases[] = {
        {"no month",
         [](TAucTransactionValue& v) {
             v.datum = -1;
             v.datumText = QStringLiteral("Mai");
         },
         TAucField::Datum, QStringLiteral("\"Mai\" ist kein gültiges Datum.")},
        {"no number",
         [](TAucTransactionValue& v) { v.wert = std::numeric_limits<platform::Extended>::quiet_NaN(); },
         TAucField::Betrag, QStringLiteral("Bitte geben Sie einen gültigen Betrag ein.")},
        {"zero", [](TAucTransactionValue& v) { v.wert = 0; }, TAucField::Betrag,
         QStringLiteral("Bitte geben Sie einen Betrag größer als 0 ein.")},
        {"negative", [](TAucTransactionValue& v) { v.wert = -5; }, TAucField::Betrag,
         QStringLiteral("Bitte geben Sie einen Betrag größer als 0 ein.")},
        // Booked into the results' 6-byte reals, it would stop the calculation.
        {"beyond a 6-byte real", [](TAucTransactionValue& v) { v.wert = 1e308L; }, TAucField::Betrag,
         QStringLiteral("Der Betrag liegt außerhalb des Zahlenbereichs (höchstens 1,7E+38).")},
        {"unknown kind", [](TAucTransactionValue& v) { v.vorgang = QStringLiteral("zugang"); }, TAucField::Vorgang,
         QStringLiteral("Bitte wählen Sie einen Vorgang aus.")},
        {"transfer without asset", [](TAucTransactionValue& v) { v.vorgang = kAucUmbuchung; }, TAucField::Anlage,
         QStringLiteral("Bitte wählen Sie eine Anlage aus")},
    };
    // Each case breaks a fresh copy of the valid value, so its own fault is the only one. The same
    // entry serves all cases and still has no row after them.
    for (const Case& c : cases) {
        TAucTransactionValue value = good;
        c.breakIt(value);
        const auto result = entry.Apply(value);
        EXPECT_EQ(result.message, c.message) << c.what;
        EXPECT_EQ(result.field, c.field) << c.what;
        EXPECT_FALSE(result.changed) << c.what;
    }
    EXPECT_FALSE(entry.IsStored());
    EXPECT_TRUE(m_tables.Transactions(id).empty());
    EXPECT_EQ(m_model.Watcher().Flags(), 0);
}

// A new transaction's first Apply inserts its row, the next ones edit that
// row; each is one change, an unchanged value none.
TEST_F(AucTablesTest, ANewTransactionIsInsertedOnceAndThenEdited)
{
    const std::int32_t id = m_tables.AddItem(QStringLiteral("Halle im Bau"));
    testsupport::ClearWatchFlags(m_model.Watcher());
    // Set up after the flags are cleared, so it counts just the signals of the entry's own
    // changes.
    QSignalSpy status(&m_model.Watcher(), &shell::TWatchIt::statusChanged);
    TAucEntry entry(m_abus, id);
    TAucTransactionValue value = entry.Values();
    EXPECT_EQ(value.datum, m_model.Time().GetBeginMonth());
    EXPECT_EQ(value.vorgang, kAucZugang);
    value.wert = 1000;
    value.vorgang = kAucUmbuchung;
    value.destId = 7;
    value.destName = QStringLiteral("Werk\\Presse");
    ASSERT_TRUE(entry.Apply(value).changed);
    EXPECT_TRUE(entry.IsStored());
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(m_model.Watcher().Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
    std::vector<TAucTransaction> rows = m_tables.Transactions(id);
    ASSERT_EQ(rows.size(), 1u);
    // The insert gives the entry the id of its row; without it the next Apply could not find the
    // row to edit.
    EXPECT_EQ(rows[0].id, entry.Row().id);
    EXPECT_EQ(rows[0].sourceName, QStringLiteral("Halle im Bau"));
    EXPECT_EQ(Saldo(id), -1000);

    value.vorgang = kAucZugang;
    value.destId = -1;
    value.destName.clear();
    value.wert = 400;
    ASSERT_TRUE(entry.Apply(value).changed);
    // The same value again writes nothing and sends no signal, so the count stays at 2: one
    // insert, one edit.
    EXPECT_FALSE(entry.Apply(value).changed);
    EXPECT_EQ(status.count(), 2);
    rows = m_tables.Transactions(id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(double(rows[0].wert), 400);
    EXPECT_EQ(rows[0].destId, -1);
    EXPECT_EQ(Saldo(id), 400);
}

} // namespace
