/*
 * Reads and writes the two tables of assets under construction through SQL and table handles, and
 * keeps each item's stored balance in step with its transactions. Writes run inside a change of
 * the model's watcher; those that touch a single transaction end by recomputing the balances
 * within that same change. On top of this sits the editing of one transaction: its value is
 * checked by rules, then stored as an insert the first time and as an update afterwards. The
 * entry's own row is replaced only after the table call has returned, so that it carries the id
 * the next update needs.
 */
#include "finance/abubau.h"

#include "finance/abus.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/realformats.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"
#include "calc/vari.h"
#include "model/horizon.h"

#include <cmath>

namespace finance {

namespace db = platform::db;

// Resolves the work file for the table name and quotes it, because the result is pasted into SQL
// text. The db::Table handles below take the same path unquoted.
QString TAucTables::Table(const QString& name) const
{
    return db::QuoteIdentifier(m_abus.FindWorkFile(name));
}

std::vector<TAucItem> TAucTables::Items() const
{
    std::vector<TAucItem> items;
    db::Query query(m_abus.Db());
    query.SetSql(QStringLiteral("SELECT * FROM ") + Table(kAucTable) + QStringLiteral(" ORDER BY id"));
    for (query.Open(); !query.Eof(); query.Next()) {
        TAucItem item;
        item.id = query.FieldByName(QStringLiteral("id")).AsInteger();
        item.name = query.FieldByName(QStringLiteral("name")).AsString();
        item.saldo = query.FieldByName(QStringLiteral("saldo")).AsFloat();
        // The five variant flags lie in columns vari0 to vari4, so slot 2 is read from vari2 into
        // variants[2].
        for (int slot = 0; slot < 5; ++slot)
            item.variants[std::size_t(slot)] = query.FieldByName(QStringLiteral("vari%1").arg(slot)).AsBoolean();
        items.push_back(item);
    }
    return items;
}

std::vector<TAucTransaction> TAucTables::Transactions(std::int32_t item) const
{
    std::vector<TAucTransaction> rows;
    db::Query query(m_abus.Db());
    // The id as second sort key gives transactions of the same month a fixed order.
    query.SetSql(QStringLiteral("SELECT * FROM ") + Table(kAucTransactionTable)
                 + QStringLiteral(" WHERE (item = :id) ORDER BY datum, id"));
    query.SetParam(QStringLiteral("id"), item);
    for (query.Open(); !query.Eof(); query.Next()) {
        TAucTransaction t;
        t.id = query.FieldByName(QStringLiteral("id")).AsInteger();
        t.item = query.FieldByName(QStringLiteral("item")).AsInteger();
        t.datum = query.FieldByName(QStringLiteral("datum")).AsInteger();
        t.datumText = query.FieldByName(QStringLiteral("datum_text")).AsString();
        t.wert = query.FieldByName(QStringLiteral("wert")).AsFloat();
        t.vorgang = query.FieldByName(QStringLiteral("vorgang")).AsString();
        t.marks = query.FieldByName(QStringLiteral("marks")).AsString();
        t.destId = query.FieldByName(QStringLiteral("dest_id")).AsInteger();
        t.destName = query.FieldByName(QStringLiteral("dest_name")).AsString();
        t.sourceName = query.FieldByName(QStringLiteral("source_name")).AsString();
        rows.push_back(t);
    }
    return rows;
}

std::int32_t TAucTables::AddItem(const QString& name)
{
    // Stays -1 when the watcher refuses the change, since only the body below assigns it.
    std::int32_t id = -1;
    const int current = m_abus.Model().Vari().GetCurrentSlot();
    m_abus.Model().Watcher().Change([&] {
        // Through the table, which numbers the row.
        {
            // The inner block ends the table handle's life before the query below reads the same
            // file for the new id.
            db::Table table(m_abus.Db(), m_abus.FindWorkFile(kAucTable));
            table.Open();
            table.Append();
            table.FieldByName(QStringLiteral("name")).SetString(name);
            table.FieldByName(QStringLiteral("saldo")).SetFloat(0);
            // Exactly one flag becomes true: with slot 1 current, the row gets vari1 = true and
            // the other four false.
            for (int slot = 0; slot < 5; ++slot)
                table.FieldByName(QStringLiteral("vari%1").arg(slot)).SetBoolean(slot == current);
            table.Post();
        }
        db::Query last(m_abus.Db());
        // The highest id is taken to be the row just posted, so nothing else may insert between
        // the two steps.
        last.SetSql(QStringLiteral("SELECT MAX(id) AS ID FROM ") + Table(kAucTable));
        last.Open();
        id = last.FieldByName(QStringLiteral("ID")).AsInteger();
    });
    return id;
}

bool TAucTables::RenameItem(std::int32_t id, const QString& name)
{
    return m_abus.Model().Watcher().Change([&] {
        db::Query query(m_abus.Db());
        query.SetSql(QStringLiteral("UPDATE ") + Table(kAucTable) + QStringLiteral(" SET name = :name WHERE id = :id"));
        query.SetParam(QStringLiteral("name"), name);
        query.SetParam(QStringLiteral("id"), id);
        query.ExecSql();
    });
}

// Both deletes share one change, the transactions going first so that no row is left pointing to a
// missing item. The other balances need no recomputing, because each is summed only from the
// item's own transactions.
bool TAucTables::DeleteItem(std::int32_t id)
{
    return m_abus.Model().Watcher().Change([&] {
        db::Query query(m_abus.Db());
        query.SetSql(QStringLiteral("DELETE FROM ") + Table(kAucTransactionTable) + QStringLiteral(" WHERE item = :id"));
        query.SetParam(QStringLiteral("id"), id);
        query.ExecSql();
        query.SetSql(QStringLiteral("DELETE FROM ") + Table(kAucTable) + QStringLiteral(" WHERE id = :id"));
        query.SetParam(QStringLiteral("id"), id);
        query.ExecSql();
    });
}

bool TAucTables::SetVariants(std::int32_t id, const std::array<bool, 5>& variants)
{
    return m_abus.Model().Watcher().Change([&] {
        db::Query query(m_abus.Db());
        // One UPDATE per slot, because a column name cannot be bound as a parameter and has to be
        // part of the SQL text. The parameters are set again after each new text.
        for (int slot = 0; slot < 5; ++slot) {
            query.SetSql(QStringLiteral("UPDATE ") + Table(kAucTable) + QStringLiteral(" SET ")
                         + db::QuoteIdentifier(QStringLiteral("vari%1").arg(slot))
                         + QStringLiteral(" = :vari WHERE id = :id"));
            query.SetParam(QStringLiteral("vari"), variants[std::size_t(slot)]);
            query.SetParam(QStringLiteral("id"), id);
            query.ExecSql();
        }
    });
}

// Takes the transaction by value, so the clearing below does not reach the caller. The id and
// source name in it are ignored: the table numbers the row, and the name is looked up from the
// item.
bool TAucTables::AddTransaction(TAucTransaction t, std::int32_t* id)
{
    if (t.vorgang != kAucUmbuchung) {
        t.destId = -1;
        t.destName.clear();
    }
    return m_abus.Model().Watcher().Change([&] {
        // Remains empty when the item has no row; the transaction is inserted all the same.
        QString source;
        {
            db::Query name(m_abus.Db());
            name.SetSql(QStringLiteral("SELECT name FROM ") + Table(kAucTable) + QStringLiteral(" WHERE id = :id"));
            name.SetParam(QStringLiteral("id"), t.item);
            name.Open();
            if (!name.Eof())
                source = name.FieldByName(QStringLiteral("name")).AsString();
        }
        db::Table table(m_abus.Db(), m_abus.FindWorkFile(kAucTransactionTable));
        table.Open();
        table.Append();
        table.FieldByName(QStringLiteral("item")).SetInteger(t.item);
        table.FieldByName(QStringLiteral("datum")).SetInteger(t.datum);
        table.FieldByName(QStringLiteral("datum_text")).SetString(t.datumText);
        table.FieldByName(QStringLiteral("wert")).SetFloat(double(t.wert));
        table.FieldByName(QStringLiteral("vorgang")).SetString(t.vorgang);
        table.FieldByName(QStringLiteral("marks")).SetString(t.marks);
        table.FieldByName(QStringLiteral("dest_id")).SetInteger(t.destId);
        table.FieldByName(QStringLiteral("dest_name")).SetString(t.destName);
        table.FieldByName(QStringLiteral("source_name")).SetString(source);
        table.Post();
        table.Close();
        // Written only inside the change, so a refused insert leaves the caller's variable as it
        // was.
        if (id) {
            db::Query last(m_abus.Db());
            last.SetSql(QStringLiteral("SELECT MAX(id) AS ID FROM ") + Table(kAucTransactionTable));
            last.Open();
            *id = last.FieldByName(QStringLiteral("ID")).AsInteger();
        }
        RecomputeBalances();
    });
}

// The row is found by its id alone. Its item is not among the updated columns, so an edit cannot
// move a transaction to another item.
bool TAucTables::EditTransaction(const TAucTransaction& given)
{
    TAucTransaction t = given;
    if (t.vorgang != kAucUmbuchung) {
        t.destId = -1;
        t.destName.clear();
    }
    return m_abus.Model().Watcher().Change([&] {
        db::Query update(m_abus.Db());
        update.SetSql(QStringLiteral("UPDATE ") + Table(kAucTransactionTable)
                      + QStringLiteral(" SET wert = :wert, datum = :datum, datum_text = :datum_text, vorgang = :vorgang,"
                                       " marks = :marks, dest_id = :dest_id, dest_name = :dest_name WHERE id = :id"));
        update.SetParam(QStringLiteral("wert"), double(t.wert));
        update.SetParam(QStringLiteral("datum"), t.datum);
        update.SetParam(QStringLiteral("datum_text"), t.datumText);
        update.SetParam(QStringLiteral("vorgang"), t.vorgang);
        update.SetParam(QStringLiteral("marks"), t.marks);
        update.SetParam(QStringLiteral("dest_id"), t.destId);
        update.SetParam(QStringLiteral("dest_name"), t.destName);
        update.SetParam(QStringLiteral("id"), t.id);
        update.ExecSql();
        RecomputeBalances();
    });
}

bool TAucTables::DeleteTransaction(std::int32_t id)
{
    return m_abus.Model().Watcher().Change([&] {
        db::Query query(m_abus.Db());
        query.SetSql(QStringLiteral("DELETE FROM ") + Table(kAucTransactionTable) + QStringLiteral(" WHERE (id = :id)"));
        query.SetParam(QStringLiteral("id"), id);
        query.ExecSql();
        RecomputeBalances();
    });
}

// Sums each item afresh instead of adjusting the old balance, so it does not matter which
// transaction changed or how. Additions of 1000 with an "Abgang" of 300 and an "Umbuchung" of 200
// give 500. An item without transactions goes back to 0.
void TAucTables::RecomputeBalances()
{
    // The updates below open no change of their own, so the write permission has to be asked here
    // for callers outside one.
    if (!m_abus.Model().Watcher().IsWriteAllowed())
        return;
    for (const TAucItem& item : Items()) {
        platform::Extended saldo = 0;
        for (const TAucTransaction& t : Transactions(item.id))
            saldo += t.vorgang == kAucZugang ? t.wert : -t.wert;
        // Only balances that differ are written, which spares an UPDATE for each untouched item.
        if (saldo == item.saldo)
            continue;
        db::Query update(m_abus.Db());
        update.SetSql(QStringLiteral("UPDATE ") + Table(kAucTable) + QStringLiteral(" SET saldo = :saldo WHERE id = :id"));
        update.SetParam(QStringLiteral("saldo"), double(saldo));
        update.SetParam(QStringLiteral("id"), item.id);
        update.ExecSql();
    }
}

// ------------------------------------------------------------ TAucEntry

TAucEntry::TAucEntry(TAbus& abus, std::int32_t item) : m_tables(abus)
{
    // The id keeps its default and m_stored stays false, so the first store inserts the row and
    // fetches its real id.
    m_row.item = item;
    m_row.datum = abus.Model().Time().GetBeginMonth();
    m_row.datumText = model::TTime::MonthText(m_row.datum);
}

// Marked as stored from the start: the id in the row must be that of an existing record, since
// storing updates by it.
TAucEntry::TAucEntry(TAbus& abus, const TAucTransaction& row) : m_tables(abus), m_row(row), m_stored(true) {}

TAucTransactionValue TAucEntry::Values() const
{
    // Filled by position, so the order must follow the declaration of TAucTransactionValue;
    // swapping two neighbouring strings would still compile. Id, item and source name are left out
    // because the dialog does not edit them.
    return {m_row.datum, m_row.datumText, m_row.wert, m_row.vorgang, m_row.marks, m_row.destId, m_row.destName};
}

// Stops at the first rule broken and names the field concerned; the empty result at the end means
// that the value passed.
model::TApplyResult<TAucField> TAucEntry::Rules(const TAucTransactionValue& value)
{
    using F = TAucField;
    if (value.datum < 0)
        return {QStringLiteral("\"%1\" ist kein gültiges Datum.").arg(value.datumText), F::Datum};
    // Comes before the comparison with 0, which NaN would also fail, so that an unusable number
    // gets its own message rather than the one about size.
    if (std::isnan(double(value.wert)) || std::isinf(double(value.wert)))
        return {QStringLiteral("Bitte geben Sie einen gültigen Betrag ein."), F::Betrag};
    if (!(value.wert > 0))
        return {QStringLiteral("Bitte geben Sie einen Betrag größer als 0 ein."), F::Betrag};
    // The calculation books the amount into the 6-byte reals of the results.
    if (!platform::FitsReal48(value.wert))
        return {QStringLiteral("Der Betrag liegt außerhalb des Zahlenbereichs (höchstens 1,7E+38)."), F::Betrag};
    if (value.vorgang != kAucZugang && value.vorgang != kAucUmbuchung && value.vorgang != kAucAbgang)
        return {QStringLiteral("Bitte wählen Sie einen Vorgang aus."), F::Vorgang};
    // Only negative ids count as "no asset chosen"; 0 passes.
    if (value.vorgang == kAucUmbuchung && value.destId < 0)
        return {QStringLiteral("Bitte wählen Sie eine Anlage aus"), F::Anlage};
    return {};
}

// Builds the new row in a copy, so that m_row keeps its old content if the table call throws. Id,
// item and source name carry over from m_row.
void TAucEntry::StoreValues(const TAucTransactionValue& value)
{
    TAucTransaction row = m_row;
    row.datum = value.datum;
    row.datumText = value.datumText;
    row.wert = value.wert;
    row.vorgang = value.vorgang;
    row.marks = value.marks;
    // The table methods clear the receiving asset too, but only in their own copies; doing it here
    // keeps m_row equal to what is stored.
    row.destId = value.vorgang == kAucUmbuchung ? value.destId : -1;
    row.destName = value.vorgang == kAucUmbuchung ? value.destName : QString();
    // Within the Apply's change: the table's own changes are marked with it.
    if (m_stored) {
        m_tables.EditTransaction(row);
    } else {
        // The new id arrives in the local row and reaches m_row below, where the next store uses
        // it for its update.
        m_tables.AddTransaction(row, &row.id);
        m_stored = true;
    }
    m_row = row;
}

model::TApplyResult<TAucField> TAucEntry::Apply(const TAucTransactionValue& value)
{
    // Passes the same watcher that the table methods use, so their changes nest within this one.
    return model::ApplyEdit(m_tables.Abus().Model().Watcher(), *this, value);
}

} // namespace finance
