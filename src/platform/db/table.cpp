/*
 * Gives one SQLite table file the behaviour of a record cursor. Open borrows a connection from the
 * Database, checks the fields, builds the SQL texts and reads the rowids of all rows that pass the
 * filter; moving only changes the position in that list, and LoadRow fetches a row when its values
 * are wanted. The row buffer doubles as the edit buffer: Append and Edit prepare it, SetFieldValue
 * changes it, and Post writes it or Cancel drops it. Creating, deleting and extending a table work
 * on the file and need the table closed.
 */
#include "platform/db/table.h"

#include "platform/db/connection.h"
#include "platform/db/database.h"
#include "platform/db/sqlnames.h"
#include "platform/errors.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <limits>

#include <sqlite3.h>

namespace platform::db {

namespace {

std::string Quoted(const QString& name)
{
    return QuoteIdentifier(name).toStdString();
}

// FieldValue returns a reference, so the null it gives for a missing row has to outlive the call.
const Value& NullValue()
{
    static const Value null;
    return null;
}

// Resets the statement on every way out, exceptions included. A SELECT left unfinished would keep
// its read lock on the file.
struct ResetOnExit {
    sqlite3_stmt* stmt;
    ~ResetOnExit() { sqlite3_reset(stmt); }
};

} // namespace

Table::Table(Database& db, const QString& tableFile) : m_db(&db), m_name(tableFile)
{
    m_db->Register(this);
}

// ForceClose and not Close, because Close would post an open edit and could raise from the
// destructor. After Detach there is no database left to sign off from.
Table::~Table()
{
    if (m_db) {
        ForceClose();
        m_db->Unregister(this);
    }
}

Database& Table::Db() const
{
    if (!m_db)
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" hat keine Datenbank mehr.").arg(m_name));
    return *m_db;
}

void Table::RequireActive() const
{
    if (m_state == State::Inactive)
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" ist nicht geöffnet.").arg(m_name));
}

void Table::RequireClosed() const
{
    if (m_state != State::Inactive)
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" ist noch geöffnet.").arg(m_name));
}

void Table::SetTableName(const QString& tableFile)
{
    RequireClosed();
    m_name = tableFile;
}

QString Table::FilePath() const
{
    return Db().FilePath(m_name);
}

// These serve two purposes: CreateTable makes the columns from them, and Open compares an existing
// file with them. They are checked only then, not here.
void Table::SetFieldDefs(std::vector<FieldDef> defs)
{
    m_fieldDefs = std::move(defs);
}

void Table::SetIndexDefs(std::vector<QStringList> indexes)
{
    m_indexDefs = std::move(indexes);
}

bool Table::Exists() const
{
    return Db().TableExists(m_name);
}

// The whole SQL text is built and checked before the old file is touched, so a bad definition
// leaves an existing table as it was.
void Table::CreateTable()
{
    RequireClosed();
    Database& db = Db();
    db.CheckClosed(m_name);
    const QString path = db.FilePath(m_name);
    auto fail = [&](const QString& reason) {
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" kann nicht angelegt werden: %2").arg(m_name, reason));
    };
    if (m_fieldDefs.empty())
        fail(QStringLiteral("sie hat keine Felder."));
    std::string sql = "CREATE TABLE \"data\" (";
    for (size_t i = 0; i < m_fieldDefs.size(); ++i) {
        const FieldDef& def = m_fieldDefs[i];
        if (def.name.trimmed().isEmpty())
            fail(QStringLiteral("ein Feld hat keinen Namen."));
        // Looks only among the fields before this one, so a field does not find itself: the third
        // is compared with the first two.
        if (FindField(std::span(m_fieldDefs).first(i), def.name) >= 0)
            fail(QStringLiteral("das Feld \"%1\" ist doppelt.").arg(def.name));
        sql += (i ? ", " : "") + Quoted(def.name) + ' ' + detail::DeclaredType(def.kind);
    }
    sql += ");\n";
    // Indexes are numbered in the order of their definitions: ix1, ix2 and so on.
    int indexNo = 0;
    for (const QStringList& index : m_indexDefs) {
        sql += "CREATE INDEX \"ix" + std::to_string(++indexNo) + "\" ON \"data\" (";
        for (int i = 0; i < index.size(); ++i) {
            if (FindField(m_fieldDefs, index[i]) < 0)
                fail(QStringLiteral("der Index nennt das unbekannte Feld \"%1\".").arg(index[i]));
            sql += (i ? ", " : "") + Quoted(index[i]);
        }
        sql += ");\n";
    }

    // An existing table is replaced together with its rows, not extended.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        fail(QStringLiteral("die vorhandene Datei lässt sich nicht löschen."));
    // An old journal beside the new file would be replayed into it.
    detail::RemoveCompanionFiles(path, m_name);
    sqlite3* handle = nullptr;
    int rc = detail::OpenHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &handle);
    QString message;
    if (rc == SQLITE_OK) {
        // A scratch table gives up its protection against a crash for speed: the journal stays in
        // memory and nothing waits for the disk.
        if (db.GetDurability() == Durability::Scratch)
            sqlite3_exec(handle, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        char* error = nullptr;
        // Table and indexes are made in one transaction, which also saves a separate commit for
        // each statement.
        rc = sqlite3_exec(handle, ("BEGIN;\n" + sql + "COMMIT;").c_str(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK)
            message = QString::fromUtf8(error ? error : "");
        // The engine allocated this text, so it is released after the copy above; a null pointer
        // is allowed.
        sqlite3_free(error);
    } else if (handle) {
        message = QString::fromUtf8(sqlite3_errmsg(handle));
    }
    // The handle is closed before the file can be removed. A failure to close turns success into
    // an error but does not replace an earlier one.
    if (detail::CloseTableHandle(handle) != SQLITE_OK && rc == SQLITE_OK)
        rc = SQLITE_ERROR;
    if (rc != SQLITE_OK) {
        // A half-made file must not stay behind, as Open would take it for a table.
        QFile::remove(path);
        if (message.isEmpty())
            fail(QStringLiteral("Schreibfehler."));
        throw EDatabaseError(detail::WithEngineDetail(
            QStringLiteral("Die Tabelle \"%1\" kann nicht angelegt werden.").arg(m_name), message));
    }
}

// A file that does not exist is no error; the table is gone either way.
void Table::DeleteTable()
{
    RequireClosed();
    Database& db = Db();
    db.CheckClosed(m_name);
    const QString path = db.FilePath(m_name);
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" kann nicht gelöscht werden.").arg(m_name));
}

void Table::EmptyTable()
{
    if (Active()) {
        // A pending edit is posted first, so that its row is deleted with the others. Left open,
        // it could be posted later into the emptied table.
        CheckBrowse();
        // Removes all rows, including those the filter hides. Fields and indexes stay.
        m_conn->Exec("DELETE FROM \"data\"");
        m_keys.clear();
        m_pos = 0;
        m_rowLoaded = false;
        return;
    }
    Database& db = Db();
    const QString path = db.FilePath(m_name);
    if (!QFileInfo(path).isFile())
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" wurde nicht gefunden.").arg(m_name));
    // A closed table borrows a connection just for this statement and gives it back on both ways
    // out.
    detail::Connection& conn = db.Acquire(path);
    try {
        conn.Exec("DELETE FROM \"data\"");
    } catch (...) {
        db.Release(conn);
        throw;
    }
    db.Release(conn);
}

// Adds all the fields or none. Rows already stored read null in the new ones.
void Table::AddFields(const std::vector<FieldDef>& defs)
{
    RequireClosed();
    Database& db = Db();
    db.CheckClosed(m_name);
    const QString path = db.FilePath(m_name);
    if (!QFileInfo(path).isFile())
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" wurde nicht gefunden.").arg(m_name));
    auto fail = [&](const QString& reason) {
        throw EDatabaseError(
            QStringLiteral("Die Tabelle \"%1\" kann nicht erweitert werden: %2").arg(m_name, reason));
    };
    // No handle held the file, so this connection is new and closes again
    // below: the next Open reads the file's fields afresh.
    detail::Connection& conn = db.Acquire(path);
    try {
        // Grows with each accepted field, so a name that occurs twice within defs is caught as
        // well as one the file already has.
        std::vector<FieldDef> all = conn.Fields();
        // A savepoint works inside a running transaction as well as outside one, where a nested
        // BEGIN would be refused by the engine.
        std::string sql = "SAVEPOINT addfields;\n";
        for (const FieldDef& def : defs) {
            if (def.name.trimmed().isEmpty())
                fail(QStringLiteral("ein Feld hat keinen Namen."));
            if (FindField(all, def.name) >= 0)
                fail(QStringLiteral("das Feld \"%1\" ist doppelt.").arg(def.name));
            all.push_back(def);
            sql += "ALTER TABLE \"data\" ADD COLUMN " + Quoted(def.name) + ' ' + detail::DeclaredType(def.kind)
                   + ";\n";
        }
        sql += "RELEASE addfields;";
        try {
            conn.Exec(sql.c_str());
        } catch (...) {
            // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE after
            // it. The result is ignored so that the first error is the one raised.
            sqlite3_exec(conn.Handle(), "ROLLBACK TO addfields; RELEASE addfields;", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        db.Release(conn);
        throw;
    }
    db.Release(conn);
}

// Does nothing on an open table. The steps build on each other: the checks and statements need the
// field list, and the keys need the filter text. If one fails, ForceClose gives the connection
// back before the error goes on.
void Table::Open()
{
    if (Active())
        return;
    Database& db = Db();
    const QString path = db.FilePath(m_name);
    if (!QFileInfo(path).isFile())
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" wurde nicht gefunden.").arg(m_name));
    m_conn = &db.Acquire(path);
    try {
        m_fields = m_conn->Fields();
        CheckFields();
        BuildStatements();
        m_state = State::Browse;
        ReadKeys();
    } catch (...) {
        ForceClose();
        throw;
    }
}

// If posting the open edit fails, the error leaves before ForceClose: the table stays open and the
// edit can be corrected or cancelled.
void Table::Close()
{
    if (!Active())
        return;
    CheckBrowse();
    ForceClose();
}

// Drops an unposted edit and lets no error from the release out, so that the destructor and error
// paths can call it.
void Table::ForceClose()
{
    m_state = State::Inactive;
    m_keys.clear();
    m_pos = 0;
    m_row.clear();
    m_rowLoaded = false;
    if (m_conn) {
        detail::Connection* conn = m_conn;
        // Cleared before the release, so that an error in there cannot lead to a second release of
        // the same connection.
        m_conn = nullptr;
        try {
            if (m_db)
                m_db->Release(*conn);
        } catch (...) {
            // Only a failed commit of a transaction can end here; the file
            // is then closed without that transaction's part.
        }
    }
}

// The order matters: ForceClose still needs m_db to give the connection back.
void Table::Detach()
{
    ForceClose();
    m_db = nullptr;
}

// Takes in the file's present rows and goes to the first one; an unposted edit is lost. A failure
// closes the table instead of raising.
void Table::Reread()
{
    if (!Active())
        return;
    try {
        m_state = State::Browse;
        ReadKeys();
    } catch (...) {
        ForceClose();
    }
}

// Each expected field must exist with its kind. Further fields in the file, and another order, are
// accepted.
void Table::CheckFields()
{
    for (const FieldDef& def : m_fieldDefs) {
        const int index = FieldIndex(def.name);
        if (index < 0)
            FieldNotFound(def.name);
        if (m_fields[static_cast<size_t>(index)].kind != def.kind) {
            throw EDatabaseError(QStringLiteral("Das Feld \"%1\" der Tabelle \"%2\" hat nicht den erwarteten Typ.")
                                     .arg(def.name, m_name));
        }
    }
}

void Table::FieldNotFound(const QString& name) const
{
    throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" hat kein Feld \"%2\".").arg(m_name, name));
}

// Parameters are numbered from 1 in field order, so field i is always bound at i + 1. With fields
// A and B the update reads: SET "A" = ?1, "B" = ?2 WHERE rowid = ?3.
void Table::BuildStatements()
{
    // Appended in place: a table is opened for every read of its file.
    std::string list;
    std::string params;
    std::string assignments;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const std::string name = Quoted(m_fields[i].name);
        const std::string number = std::to_string(i + 1);
        if (i) {
            list += ", ";
            params += ", ";
            assignments += ", ";
        }
        list += name;
        params.append("?").append(number);
        assignments.append(name).append(" = ?").append(number);
    }
    // The rowid takes the number after the last field, where Post binds it.
    const std::string keyParam = "?" + std::to_string(m_fields.size() + 1);
    m_rowSql = "SELECT " + list + " FROM \"data\" WHERE rowid = ?1";
    m_insertSql = "INSERT INTO \"data\" (" + list + ") VALUES (" + params + ")";
    m_updateSql = "UPDATE \"data\" SET " + assignments + " WHERE rowid = " + keyParam;
    m_deleteSql = "DELETE FROM \"data\" WHERE rowid = ?1";
    BuildFilter();
}

// Conditions are joined by AND. For A = 5, B null and C = 7 the text is "A" = ?1 AND "B" IS NULL
// AND "C" = ?2, with two bound values.
void Table::BuildFilter()
{
    m_filterBound.clear();
    std::string where;
    int paramNo = 0;
    for (const FilterCondition& condition : m_filter) {
        const int index = FieldIndex(condition.field);
        if (index < 0)
            FieldNotFound(condition.field);
        const FieldDef& def = m_fields[static_cast<size_t>(index)];
        Value value = ConvertForField(condition.value, def.kind, def.name);
        where += where.empty() ? " WHERE " : " AND ";
        // In SQL a comparison with null is never true, so null needs its own form, and that form
        // uses up no parameter number.
        if (value.IsNull()) {
            where += Quoted(def.name) + " IS NULL";
        } else {
            where += Quoted(def.name) + " = ?" + std::to_string(++paramNo);
            m_filterBound.emplace_back(index, std::move(value));
        }
    }
    // Rowid order puts newly inserted rows last, which matches Post adding their keys at the end
    // of the list.
    m_keysSql = "SELECT rowid FROM \"data\"" + where + " ORDER BY rowid";
}

void Table::ReadKeys()
{
    sqlite3_stmt* stmt = m_conn->Statement(m_keysSql);
    ResetOnExit reset{stmt};
    int paramNo = 0;
    // The values are bound in the order in which BuildFilter numbered them.
    for (const auto& bound : m_filterBound)
        detail::Bind(stmt, ++paramNo, bound.second);
    m_keys.clear();
    while (m_conn->Step(stmt))
        m_keys.push_back(sqlite3_column_int64(stmt, 0));
    m_pos = 0;
    m_rowLoaded = false;
}

// Fills the buffer for the current position, unless it is filled already or the cursor is at the
// end. m_rowLoaded still being false afterwards means there is no row.
void Table::LoadRow()
{
    if (m_rowLoaded || m_pos >= m_keys.size())
        return;
    sqlite3_stmt* stmt = m_conn->Statement(m_rowSql);
    ResetOnExit reset{stmt};
    while (m_pos < m_keys.size()) {
        // The engine refuses new bindings on a statement that has been stepped, so each round
        // starts with a reset.
        sqlite3_reset(stmt);
        sqlite3_bind_int64(stmt, 1, m_keys[m_pos]);
        if (m_conn->Step(stmt)) {
            m_row.resize(m_fields.size());
            for (size_t i = 0; i < m_fields.size(); ++i)
                m_row[i] = detail::ColumnValue(stmt, static_cast<int>(i));
            m_rowLoaded = true;
            return;
        }
        // Deleted through another handle meanwhile.
        m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(m_pos));
    }
}

void Table::SetFilter(Filter filter)
{
    // On a closed table the filter is only stored; a wrong field name shows up at Open.
    if (!Active()) {
        m_filter = std::move(filter);
        return;
    }
    CheckBrowse();
    Filter previous = std::move(m_filter);
    m_filter = std::move(filter);
    try {
        BuildFilter();
        ReadKeys();
    } catch (...) {
        // The old filter comes back, but the key list is emptied: the table stays open and shows
        // no rows until the keys are read again.
        m_filter = std::move(previous);
        BuildFilter();
        m_keys.clear();
        m_pos = 0;
        m_rowLoaded = false;
        throw;
    }
}

// Every move of the cursor goes through here first, so leaving a row saves it. If Post raises, the
// move does not take place.
void Table::CheckBrowse()
{
    if (m_state == State::Edit || m_state == State::Insert)
        Post();
}

void Table::First()
{
    RequireActive();
    CheckBrowse();
    m_pos = 0;
    m_rowLoaded = false;
}

void Table::Next()
{
    RequireActive();
    CheckBrowse();
    // The position may go one past the last key, which is the end Eof reports, and no further.
    if (m_pos < m_keys.size())
        ++m_pos;
    m_rowLoaded = false;
}

bool Table::Eof() const
{
    RequireActive();
    // A row being inserted is current even when the table has no others.
    if (m_state == State::Insert)
        return false;
    return m_pos >= m_keys.size();
}

// Counts the keys read, not the file's rows: filtered rows are missing, and a row deleted
// elsewhere counts until LoadRow comes upon it.
int Table::RecordCount() const
{
    RequireActive();
    return static_cast<int>(m_keys.size());
}

// The position stays where it was, so Cancel returns to the row that was current before.
void Table::Append()
{
    RequireActive();
    CheckBrowse();
    m_row.assign(m_fields.size(), Value());
    m_rowLoaded = false;
    m_state = State::Insert;
}

void Table::Edit()
{
    RequireActive();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    // The stored row is loaded first because Post writes all fields back; those not changed must
    // hold their old values.
    LoadRow();
    if (m_pos >= m_keys.size())
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" hat keinen aktuellen Datensatz.").arg(m_name));
    m_state = State::Edit;
}

// Does nothing in browse state. If the engine refuses the row, the state and the buffer stay as
// they are, so the values can be corrected and posted again.
void Table::Post()
{
    RequireActive();
    if (m_state == State::Insert) {
        FillAutoIncrements();
        sqlite3_stmt* stmt = m_conn->Statement(m_insertSql);
        ResetOnExit reset{stmt};
        for (size_t i = 0; i < m_fields.size(); ++i)
            detail::Bind(stmt, static_cast<int>(i + 1), m_row[i]);
        m_conn->Step(stmt);
        // Must follow the insert directly, as the engine keeps only the connection's latest rowid.
        // The key is added even if the row does not pass the filter.
        m_keys.push_back(sqlite3_last_insert_rowid(m_conn->Handle()));
        m_pos = m_keys.size() - 1;
        m_rowLoaded = true;
        m_state = State::Browse;
    } else if (m_state == State::Edit) {
        sqlite3_stmt* stmt = m_conn->Statement(m_updateSql);
        ResetOnExit reset{stmt};
        for (size_t i = 0; i < m_fields.size(); ++i)
            detail::Bind(stmt, static_cast<int>(i + 1), m_row[i]);
        sqlite3_bind_int64(stmt, static_cast<int>(m_fields.size() + 1), m_keys[m_pos]);
        m_conn->Step(stmt);
        m_rowLoaded = true;
        m_state = State::Browse;
    }
}

// Numbers only the fields left null; a value set by the caller stays. With 41 as the highest
// number the row gets 42, and in an empty table it gets 1.
void Table::FillAutoIncrements()
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].kind != FieldKind::AutoInc || !m_row[i].IsNull())
            continue;
        sqlite3_stmt* stmt =
            m_conn->Statement("SELECT COALESCE(MAX(" + Quoted(m_fields[i].name) + "), 0) + 1 FROM \"data\"");
        ResetOnExit reset{stmt};
        m_conn->Step(stmt);
        const sqlite3_int64 next = sqlite3_column_int64(stmt, 0);
        // Field values are 32-bit: after 2147483647 the next number no longer fits and the row is
        // refused.
        if (next < 1 || next > std::numeric_limits<std::int32_t>::max()) {
            throw EDatabaseError(
                QStringLiteral("Die Tabelle \"%1\" hat keine freie Nummer mehr für das Feld \"%2\".")
                    .arg(m_name, m_fields[i].name));
        }
        m_row[i] = Value(static_cast<int>(next));
    }
}

void Table::Cancel()
{
    RequireActive();
    if (m_state == State::Edit || m_state == State::Insert) {
        m_state = State::Browse;
        // The buffer may hold changed values, so the row is read again when next asked for.
        m_rowLoaded = false;
    }
}

// During an insert there is no stored row yet, so dropping the buffer is all it takes. During an
// edit the changes are dropped and the stored row is deleted.
void Table::Delete()
{
    RequireActive();
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    Cancel();
    LoadRow();
    if (m_pos >= m_keys.size())
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" hat keinen aktuellen Datensatz.").arg(m_name));
    sqlite3_stmt* stmt = m_conn->Statement(m_deleteSql);
    ResetOnExit reset{stmt};
    sqlite3_bind_int64(stmt, 1, m_keys[m_pos]);
    m_conn->Step(stmt);
    // The following row moves into this position and becomes current, so a loop that deletes must
    // not call Next as well.
    m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(m_pos));
    m_rowLoaded = false;
}

int Table::FieldCount() const
{
    return static_cast<int>(m_fields.size());
}

const FieldDef& Table::FieldDefAt(int index) const
{
    return m_fields.at(static_cast<size_t>(index));
}

int Table::FieldIndex(const QString& name) const
{
    return FindField(m_fields, name);
}

Field Table::FieldByName(const QString& name)
{
    RequireActive();
    const int index = FieldIndex(name);
    if (index < 0)
        FieldNotFound(name);
    return Field(*this, index);
}

Field Table::FieldAt(int index)
{
    RequireActive();
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" hat kein Feld Nummer %2.").arg(m_name).arg(index));
    return Field(*this, index);
}

// Reading may have to load the row first, which changes the cursor's cache in a const method.
// While editing, the buffer is read as it is. At the end of the table each field is null. The
// reference holds only until the buffer changes.
const Value& Table::FieldValue(int index) const
{
    RequireActive();
    auto* self = const_cast<Table*>(this);
    if (m_state == State::Browse) {
        self->LoadRow();
        if (!m_rowLoaded)
            return NullValue();
    }
    return m_row.at(static_cast<size_t>(index));
}

void Table::SetFieldValue(int index, const Value& value)
{
    RequireActive();
    if (m_state != State::Edit && m_state != State::Insert)
        throw EDatabaseError(
            QStringLiteral("Die Tabelle \"%1\" ist nicht im Bearbeitungs- oder Einfügemodus.").arg(m_name));
    const FieldDef& def = m_fields.at(static_cast<size_t>(index));
    // Converted to the field's kind before it is stored, so a value that cannot be converted
    // leaves the old one in place. Nothing reaches the file until Post.
    m_row.at(static_cast<size_t>(index)) = ConvertForField(value, def.kind, def.name);
}

} // namespace platform::db
