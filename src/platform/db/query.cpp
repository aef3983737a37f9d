#include "platform/db/query.h"

#include "platform/db/connection.h"
#include "platform/db/database.h"
#include "platform/db/sqlnames.h"
#include "platform/errors.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace platform::db {

namespace {

int ReadOnlyAuthorizer(void*, int action, const char*, const char*, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// The table file that the statement names, and the text with every mention
// of it replaced by the table inside the file.
struct MappedSql {
    QString filePath;
    QString displayName;
    QString sql;
};

MappedSql MapTableNames(const Database& db, const QString& sql)
{
    db.RequirePath();
    MappedSql mapped;
    mapped.sql = sql;
    const std::vector<SqlTableRef> refs = FindTableRefs(sql);
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        QString fileName = it->name;
        if (it->bare) {
            if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
                continue;
            fileName += QStringLiteral(".DB");
            if (!db.TableExists(fileName))
                continue;
        }
        const QString path = db.FilePath(fileName);
        if (!mapped.filePath.isEmpty() && mapped.filePath != path)
            throw EDatabaseError(QStringLiteral("Eine Abfrage kann nur eine Tabelle verwenden."));
        mapped.filePath = path;
        mapped.displayName = it->name;
        mapped.sql.replace(it->begin, it->end - it->begin, QStringLiteral("\"data\""));
    }
    if (mapped.filePath.isEmpty())
        throw EDatabaseError(QStringLiteral("Die Abfrage nennt keine Tabelle."));
    if (!QFileInfo(mapped.filePath).isFile())
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" wurde nicht gefunden.").arg(mapped.displayName));
    return mapped;
}

FieldKind KindOfValue(const Value& v)
{
    switch (v.GetType()) {
    case Value::Type::Integer: return FieldKind::Integer;
    case Value::Type::Float: return FieldKind::Float;
    case Value::Type::Blob: return FieldKind::Blob;
    default: return FieldKind::String;
    }
}

} // namespace

Query::Query(Database& db) : m_db(db) {}

Query::~Query() = default;

void Query::SetSql(const QString& sql)
{
    Close();
    m_sql = sql;
}

QStringList Query::ParamNames() const
{
    return FindParamNames(m_sql);
}

void Query::SetParam(const QString& name, const Value& value)
{
    m_params[name.toUpper()] = value;
}

int Query::ExecSql()
{
    Close();
    return Run(false);
}

void Query::Open()
{
    Close();
    Run(true);
    m_active = true;
    m_pos = 0;
}

void Query::Close()
{
    m_active = false;
    m_fields.clear();
    m_rows.clear();
    m_pos = 0;
}

int Query::Run(bool collect)
{
    const MappedSql mapped = MapTableNames(m_db, m_sql);
    detail::Connection& conn = m_db.Acquire(mapped.filePath);
    sqlite3* handle = conn.Handle();
    sqlite3_stmt* stmt = nullptr;
    struct Cleanup {
        Database& db;
        detail::Connection& conn;
        sqlite3_stmt*& stmt;
        ~Cleanup()
        {
            sqlite3_finalize(stmt);
            try {
                db.Release(conn);
            } catch (...) {
            }
        }
    } cleanup{m_db, conn, stmt};

    const QByteArray utf8 = mapped.sql.toUtf8();
    const char* tail = nullptr;
    if (m_readOnly)
        sqlite3_set_authorizer(handle, ReadOnlyAuthorizer, nullptr);
    const int rc = sqlite3_prepare_v2(handle, utf8.constData(), static_cast<int>(utf8.size()), &stmt, &tail);
    if (m_readOnly)
        sqlite3_set_authorizer(handle, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if ((rc & 0xFF) == SQLITE_AUTH)
            throw EDatabaseError(QStringLiteral("Erlaubt ist nur eine lesende Abfrage (SELECT)."));
        conn.Fail();
    }
    if (!stmt)
        throw EDatabaseError(QStringLiteral("Die Abfrage ist leer."));
    if (tail && !IsBlankSql(QString::fromUtf8(tail)))
        throw EDatabaseError(QStringLiteral("Die Abfrage darf nur eine Anweisung enthalten."));
    if (m_readOnly && !sqlite3_stmt_readonly(stmt))
        throw EDatabaseError(QStringLiteral("Erlaubt ist nur eine lesende Abfrage (SELECT)."));

    const int paramCount = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= paramCount; ++i) {
        const char* rawName = sqlite3_bind_parameter_name(stmt, i);
        const QString name = rawName ? QString::fromUtf8(rawName + 1) : QStringLiteral("?");
        auto it = m_params.find(name.toUpper());
        if (!rawName || it == m_params.end())
            throw EDatabaseError(QStringLiteral("Kein Wert für den Parameter \"%1\".").arg(name));
        detail::Bind(stmt, i, it->second);
    }

    const int columns = sqlite3_column_count(stmt);
    if (!collect) {
        while (conn.Step(stmt)) {
        }
        return sqlite3_changes(handle);
    }
    if (columns == 0)
        throw EDatabaseError(QStringLiteral("Die Anweisung liefert keine Datenmenge."));
    std::vector<FieldDef> fields(static_cast<size_t>(columns));
    std::vector<bool> kindKnown(static_cast<size_t>(columns), false);
    for (int c = 0; c < columns; ++c) {
        fields[c].name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        fields[c].kind = FieldKind::String;
        if (const char* declared = sqlite3_column_decltype(stmt, c))
            kindKnown[c] = detail::KindOfDeclaredType(QString::fromUtf8(declared), fields[c].kind);
    }
    std::vector<Row> rows;
    while (conn.Step(stmt)) {
        Row row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            row[c] = detail::ColumnValue(stmt, c);
            if (!kindKnown[c] && !row[c].IsNull()) {
                fields[c].kind = KindOfValue(row[c]);
                kindKnown[c] = true;
            }
        }
        rows.push_back(std::move(row));
    }
    m_fields = std::move(fields);
    m_rows = std::move(rows);
    return 0;
}

void Query::RequireActive() const
{
    if (!m_active)
        throw EDatabaseError(QStringLiteral("Die Abfrage ist nicht geöffnet."));
}

void Query::First()
{
    RequireActive();
    m_pos = 0;
}

void Query::Next()
{
    RequireActive();
    if (m_pos < m_rows.size())
        ++m_pos;
}

bool Query::Eof() const
{
    RequireActive();
    return m_pos >= m_rows.size();
}

int Query::RecordCount() const
{
    RequireActive();
    return static_cast<int>(m_rows.size());
}

int Query::FieldCount() const
{
    return static_cast<int>(m_fields.size());
}

const FieldDef& Query::FieldDefAt(int index) const
{
    return m_fields.at(static_cast<size_t>(index));
}

int Query::FieldIndex(const QString& name) const
{
    return FindField(m_fields, name);
}

Field Query::FieldByName(const QString& name)
{
    RequireActive();
    const int index = FieldIndex(name);
    if (index < 0)
        throw EDatabaseError(QStringLiteral("Die Abfrage hat kein Feld \"%1\".").arg(name));
    return Field(*this, index);
}

Field Query::FieldAt(int index)
{
    RequireActive();
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(QStringLiteral("Die Abfrage hat kein Feld Nummer %1.").arg(index));
    return Field(*this, index);
}

const Value& Query::FieldValue(int index) const
{
    RequireActive();
    static const Value null;
    if (m_pos >= m_rows.size())
        return null;
    return m_rows[m_pos].at(static_cast<size_t>(index));
}

void Query::SetFieldValue(int, const Value&)
{
    throw EDatabaseError(QStringLiteral("Die Ergebnisse einer Abfrage können nicht geändert werden."));
}

} // namespace platform::db
