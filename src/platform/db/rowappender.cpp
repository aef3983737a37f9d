/*
 * Appends rows to an open table through one prepared insert, which is bound, stepped and reset for
 * each row. A caller sets fields by index and then calls Post; a field left unset goes in as null.
 * If the table is empty and a transaction is open at construction, its indexes are dropped first
 * and built again by Finish, or by the destructor if Finish did not run. Post also updates the
 * table's own key list and cursor.
 */
#include "platform/db/rowappender.h"

#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/errors.h"

#include <sqlite3.h>

namespace platform::db {

namespace {

// Resets on a throw too. A SELECT left in the middle of its rows would make the later DROP INDEX
// fail as locked.
struct ResetOnExit {
    sqlite3_stmt* stmt;
    ~ResetOnExit() { sqlite3_reset(stmt); }
};

} // namespace

// The comma expression runs RequireActive before the connection pointer is dereferenced.
RowAppender::RowAppender(Table& table) : m_table(table), m_conn((table.RequireActive(), *table.m_conn))
{
    table.CheckBrowse();
    for (const FieldDef& def : table.m_fields) {
        if (def.kind == FieldKind::AutoInc) {
            throw EDatabaseError(
                QStringLiteral("Die Tabelle \"%1\" nummeriert ihre Datensätze selbst.").arg(table.TableName()));
        }
    }
    m_conn.RequireIdle();
    if (sqlite3_prepare_v3(m_conn.Handle(), table.m_insertSql.c_str(), int(table.m_insertSql.size()),
                           SQLITE_PREPARE_PERSISTENT, &m_insert, nullptr)
        != SQLITE_OK) {
        // A constructor that throws gets no destructor call, so the statement is freed here.
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
        m_conn.Fail();
    }
    // Only inside a transaction: its rollback brings dropped indexes back.
    if (sqlite3_get_autocommit(m_conn.Handle()) != 0)
        return;
    {
        sqlite3_stmt* any = m_conn.Statement("SELECT 1 FROM \"data\" LIMIT 1");
        ResetOnExit reset{any};
        if (m_conn.Step(any))
            return;
    }
    std::vector<std::pair<std::string, std::string>> indexes; // name, definition
    {
        // Indexes behind UNIQUE or PRIMARY KEY have null sql and cannot be dropped. The list is
        // read completely first, as each drop changes the schema table.
        sqlite3_stmt* stmt =
            m_conn.Statement("SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL "
                             "ORDER BY rowid");
        ResetOnExit reset{stmt};
        while (m_conn.Step(stmt)) {
            indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                 reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        }
    }
    try {
        for (const auto& [name, definition] : indexes) {
            // The name as the schema holds it, quoted for the statement.
            std::string quoted = "\"";
            // Inner quotes are doubled: a"b becomes "a""b".
            for (char c : name)
                quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            quoted += '"';
            m_conn.Exec(("DROP INDEX " + quoted).c_str());
            // Noted only after the drop succeeded, so a restore creates just what is gone.
            m_droppedIndexes.push_back(definition);
        }
    } catch (...) {
        RestoreIndexes();
        sqlite3_finalize(m_insert);
        throw;
    }
}

RowAppender::~RowAppender()
{
    try {
        RestoreIndexes();
    } catch (const std::exception&) {
        // Left by a failure: the caller's rollback follows.
    }
    sqlite3_finalize(m_insert);
}

void RowAppender::CheckField(int field, bool blob) const
{
    if (field < 0 || field >= int(m_table.m_fields.size())) {
        throw EDatabaseError(
            QStringLiteral("Die Tabelle \"%1\" hat kein Feld Nummer %2.").arg(m_table.TableName()).arg(field));
    }
    const FieldDef& def = m_table.m_fields[std::size_t(field)];
    if (blob ? def.kind != FieldKind::Blob : def.kind != FieldKind::Integer) {
        throw EDatabaseError(QStringLiteral("Das Feld \"%1\" der Tabelle \"%2\" hat nicht den erwarteten Typ.")
                                 .arg(def.name, m_table.TableName()));
    }
}

void RowAppender::SetInteger(int field, std::int32_t value)
{
    CheckField(field, false);
    // Parameters count from 1: field 0 is parameter 1.
    sqlite3_bind_int(m_insert, field + 1, value);
}

void RowAppender::SetBlob(int field, std::span<const char> bytes)
{
    CheckField(field, true);
    // A non-null pointer keeps an empty blob apart from null.
    const char* data = bytes.empty() ? "" : bytes.data();
    // SQLITE_STATIC makes no copy: the caller's bytes must stay alive and unchanged until Post has
    // run.
    const int rc = sqlite3_bind_blob64(m_insert, field + 1, data, sqlite3_uint64(bytes.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        detail::FailWith(rc, m_table.TableName(), QString::fromUtf8(sqlite3_errmsg(m_conn.Handle())));
}

void RowAppender::Post()
{
    m_conn.RequireIdle();
    {
        ResetOnExit reset{m_insert};
        m_conn.Step(m_insert);
    }
    // A reset keeps the bindings; without this an unset field would repeat the previous row's
    // value.
    sqlite3_clear_bindings(m_insert);
    m_table.m_keys.push_back(sqlite3_last_insert_rowid(m_conn.Handle()));
    // The cursor stands on the row appended last, as after Table::Post.
    m_table.m_pos = m_table.m_keys.size() - 1;
    m_table.m_rowLoaded = false;
}

void RowAppender::Finish()
{
    RestoreIndexes();
}

void RowAppender::RestoreIndexes()
{
    while (!m_droppedIndexes.empty()) {
        m_conn.Exec(m_droppedIndexes.front().c_str());
        // Removed only once created: after a failure the definition stays listed for the next
        // call.
        m_droppedIndexes.erase(m_droppedIndexes.begin());
    }
}

} // namespace platform::db
