#include "platform/db/connection.h"

#include "platform/errors.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace platform::db::detail {

const char* DeclaredType(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Integer: return "INTEGER";
    case FieldKind::Boolean: return "BOOLEAN";
    case FieldKind::Float: return "FLOAT";
    case FieldKind::String: return "TEXT";
    case FieldKind::Blob: return "BLOB";
    }
    return "BLOB";
}

bool KindOfDeclaredType(const QString& declared, FieldKind& kind)
{
    for (FieldKind k : {FieldKind::Integer, FieldKind::Boolean, FieldKind::Float, FieldKind::String,
                        FieldKind::Blob}) {
        if (declared.compare(QLatin1String(DeclaredType(k)), Qt::CaseInsensitive) == 0) {
            kind = k;
            return true;
        }
    }
    return false;
}

void HardenConnection(sqlite3* db)
{
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Every statement works on the one file it was given; nothing attaches others.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
}

[[noreturn]] void FailWith(int code, const QString& tableName, const QString& engineMessage)
{
    QString text;
    switch (code & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        text = QStringLiteral("Die Tabelle \"%1\" ist beschädigt oder keine Tabellendatei.");
        break;
    case SQLITE_CANTOPEN:
        text = QStringLiteral("Die Tabelle \"%1\" kann nicht geöffnet werden.");
        break;
    case SQLITE_READONLY:
        text = QStringLiteral("Die Tabelle \"%1\" ist schreibgeschützt.");
        break;
    case SQLITE_FULL:
        text = QStringLiteral("Die Tabelle \"%1\" kann nicht geschrieben werden: der Datenträger ist voll.");
        break;
    case SQLITE_IOERR:
        text = QStringLiteral("Fehler beim Lesen oder Schreiben der Tabelle \"%1\".");
        break;
    default:
        throw EDatabaseError(QStringLiteral("Datenbankfehler in der Tabelle \"%1\": %2")
                                 .arg(tableName, engineMessage));
    }
    throw EDatabaseError(text.arg(tableName));
}

namespace {

struct ResetOnExit {
    sqlite3_stmt* stmt;
    ~ResetOnExit() { sqlite3_reset(stmt); }
};

[[noreturn]] void Foreign(const QString& name)
{
    FailWith(SQLITE_NOTADB, name, {});
}

} // namespace

Connection::Connection(const QString& filePath, Durability durability)
    : m_filePath(filePath), m_name(QFileInfo(filePath).fileName())
{
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        sqlite3_close(m_db);
        m_db = nullptr;
        FailWith(rc, m_name, message);
    }
    HardenConnection(m_db);
    try {
        if (durability == Durability::Scratch) {
            // The working folder is private to this program run: keep the
            // file locked while open instead of locking per statement.
            Exec("PRAGMA locking_mode=EXCLUSIVE");
            Exec("PRAGMA journal_mode=MEMORY");
            Exec("PRAGMA synchronous=OFF");
            Exec("PRAGMA cache_size=-32768");
        }
        Exec("PRAGMA cell_size_check=ON");
        CheckSchema();
    } catch (...) {
        CloseHandle();
        throw;
    }
}

Connection::~Connection()
{
    CloseHandle();
}

void Connection::CloseHandle()
{
    for (auto& entry : m_statements)
        sqlite3_finalize(entry.second);
    m_statements.clear();
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

void Connection::CheckSchema()
{
    bool found = false;
    {
        sqlite3_stmt* stmt = Statement("SELECT type, name, tbl_name FROM sqlite_schema");
        ResetOnExit reset{stmt};
        while (Step(stmt)) {
            const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
            const QString table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
            if (type == QLatin1String("table") && name == QLatin1String(kDataTable))
                found = true;
            else if (!(type == QLatin1String("index") && table == QLatin1String(kDataTable)))
                Foreign(m_name);
        }
    }
    if (!found)
        Foreign(m_name);
    sqlite3_stmt* stmt = Statement("PRAGMA table_info(\"data\")");
    ResetOnExit reset{stmt};
    while (Step(stmt)) {
        FieldDef def;
        def.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        const QString declared = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
        if (def.name.isEmpty() || !KindOfDeclaredType(declared, def.kind))
            Foreign(m_name);
        m_fields.push_back(def);
    }
    if (m_fields.empty())
        Foreign(m_name);
}

sqlite3_stmt* Connection::Statement(const std::string& sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        Fail();
    }
    m_statements.emplace(sql, stmt);
    return stmt;
}

void Connection::Exec(const char* sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        FailWith(rc, m_name, message);
    }
}

bool Connection::Step(sqlite3_stmt* stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(stmt);
    FailWith(rc, m_name, message);
}

void Connection::Fail() const
{
    FailWith(sqlite3_extended_errcode(m_db), m_name, QString::fromUtf8(sqlite3_errmsg(m_db)));
}

void Bind(sqlite3_stmt* stmt, int index, const Value& value)
{
    switch (value.GetType()) {
    case Value::Type::Null:
        sqlite3_bind_null(stmt, index);
        break;
    case Value::Type::Integer:
        sqlite3_bind_int64(stmt, index, value.Int());
        break;
    case Value::Type::Float:
        sqlite3_bind_double(stmt, index, value.Float());
        break;
    case Value::Type::String: {
        const QByteArray utf8 = value.String().toUtf8();
        sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Type::Blob: {
        // A non-null pointer keeps an empty blob apart from null.
        const QByteArray& bytes = value.Blob();
        sqlite3_bind_blob(stmt, index, bytes.isEmpty() ? "" : bytes.constData(),
                          static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

Value ColumnValue(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return Value(static_cast<long long>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return Value(QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(stmt, column);
        const int size = sqlite3_column_bytes(stmt, column);
        return Value(size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray(""));
    }
    default:
        return Value();
    }
}

} // namespace platform::db::detail
