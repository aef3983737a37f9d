#include "platform/db/query.h"

#include "platform/db/connection.h"
#include "platform/db/database.h"
#include "platform/db/sqlnames.h"
#include "platform/errors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <exception>

#include <sqlite3.h>

namespace platform::db {

namespace {

// Functions that no query of the user's may call: they hand out or take
// raw pointers, or inspect the file's pages.
bool IsRefusedFunction(const char* name)
{
    if (!name)
        return true;
    for (const char* refused : {"fts3_tokenizer", "fts5", "load_extension", "rtreenode", "rtreedepth", "rtreecheck"}) {
        if (sqlite3_stricmp(name, refused) == 0)
            return true;
    }
    return false;
}

// Collects what the authorizer refused, for the message.
struct Refusal {
    QString function;
};

int ReadOnlyAuthorizer(void* data, int action, const char*, const char* name, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (!IsRefusedFunction(name))
            return SQLITE_OK;
        static_cast<Refusal*>(data)->function = QString::fromUtf8(name ? name : "");
        return SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

// Engine steps between two calls of the progress handler, and calls between
// two questions to the cancel check.
constexpr int kProgressSteps = 1000;
constexpr int kCancelEvery = 64;

// Watches a running statement from the engine's progress handler and keeps
// why it stopped it.
struct Watch {
    enum class Stop { None, Cancelled, Steps, Time, Memory };

    const QueryBounds* bounds = nullptr; // null: the program's own SQL, unbounded
    const std::function<bool()>* cancelCheck = nullptr;
    std::atomic<bool>* cancelRequested = nullptr;
    qint64 steps = 0;
    int calls = 0;
    sqlite3_int64 memoryBase = 0;
    QElapsedTimer clock;
    Stop stop = Stop::None;
    std::exception_ptr error;

    bool Check()
    {
        steps += kProgressSteps;
        if (bounds) {
            if (steps > bounds->steps)
                stop = Stop::Steps;
            else if (clock.elapsed() > bounds->milliseconds)
                stop = Stop::Time;
            // The engine counts the memory of all its connections; what it
            // grew by since the start is this statement's, as only one
            // thread uses the tables.
            else if (sqlite3_memory_used() - memoryBase > bounds->memoryBytes)
                stop = Stop::Memory;
        }
        if (stop == Stop::None && *cancelCheck && ++calls % kCancelEvery == 0) {
            try {
                if ((*cancelCheck)())
                    stop = Stop::Cancelled;
            } catch (...) {
                error = std::current_exception();
                stop = Stop::Cancelled;
            }
        }
        if (stop == Stop::None && cancelRequested->load())
            stop = Stop::Cancelled;
        return stop != Stop::None;
    }
};

int OnProgress(void* data)
{
    return static_cast<Watch*>(data)->Check() ? 1 : 0;
}

// While a statement runs: the connection is busy, watched, and for a
// read-only query query-only with the tighter value bound. Everything comes
// back when the statement ends, since the program's tables may share the
// connection.
class RunScope {
public:
    RunScope(detail::Connection& conn, Watch& watch, bool readOnly, int valueBytes)
        : m_conn(conn), m_handle(conn.Handle()), m_readOnly(readOnly)
    {
        conn.RequireIdle();
        if (m_readOnly) {
            conn.Exec("PRAGMA query_only=ON");
            m_length = sqlite3_limit(m_handle, SQLITE_LIMIT_LENGTH, valueBytes);
        }
        conn.busy = true;
        watch.clock.start();
        watch.memoryBase = sqlite3_memory_used();
        sqlite3_progress_handler(m_handle, kProgressSteps, OnProgress, &watch);
    }
    ~RunScope()
    {
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
        m_conn.busy = false;
        if (m_readOnly) {
            sqlite3_limit(m_handle, SQLITE_LIMIT_LENGTH, m_length);
            sqlite3_exec(m_handle, "PRAGMA query_only=OFF", nullptr, nullptr, nullptr);
        }
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    detail::Connection& m_conn;
    sqlite3* m_handle;
    bool m_readOnly;
    int m_length = 0;
};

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
    m_cancelRequested = false;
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

    Watch watch;
    watch.bounds = m_readOnly ? &m_bounds : nullptr;
    watch.cancelCheck = &m_cancelCheck;
    watch.cancelRequested = &m_cancelRequested;
    // Ends before the statement is finalized and the connection released.
    RunScope scope(conn, watch, m_readOnly, m_bounds.valueBytes);

    auto fail = [&](int rc) {
        if (watch.error)
            std::rethrow_exception(watch.error);
        switch (watch.stop) {
        case Watch::Stop::Cancelled:
            throw EDatabaseError(QStringLiteral("Die Abfrage wurde abgebrochen."));
        case Watch::Stop::Steps:
        case Watch::Stop::Time:
            throw EDatabaseError(QStringLiteral("Die Abfrage wurde abgebrochen, weil sie zu lange lief."));
        case Watch::Stop::Memory:
            throw EDatabaseError(
                QStringLiteral("Die Abfrage wurde abgebrochen, weil sie zu viel Speicher brauchte."));
        case Watch::Stop::None:
            break;
        }
        if (m_readOnly && (rc & 0xFF) == SQLITE_TOOBIG) {
            throw EDatabaseError(QStringLiteral("Die Abfrage wurde abgebrochen, weil ein Wert größer als %1 KB wurde.")
                                     .arg(m_bounds.valueBytes / 1024));
        }
        detail::FailWith(rc, conn.Name(), QString::fromUtf8(sqlite3_errmsg(handle)));
    };
    auto step = [&] {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(rc);
        return false;
    };

    const QByteArray utf8 = mapped.sql.toUtf8();
    const char* tail = nullptr;
    Refusal refusal;
    if (m_readOnly)
        sqlite3_set_authorizer(handle, ReadOnlyAuthorizer, &refusal);
    const int rc = sqlite3_prepare_v2(handle, utf8.constData(), static_cast<int>(utf8.size()), &stmt, &tail);
    if (m_readOnly)
        sqlite3_set_authorizer(handle, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (!refusal.function.isEmpty())
            throw EDatabaseError(
                QStringLiteral("Die Funktion \"%1\" ist in Abfragen nicht erlaubt.").arg(refusal.function));
        if ((rc & 0xFF) == SQLITE_AUTH)
            throw EDatabaseError(QStringLiteral("Erlaubt ist nur eine lesende Abfrage (SELECT)."));
        fail(rc);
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
        while (step()) {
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
    qint64 resultBytes = 0;
    while (step()) {
        Row row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            row[c] = detail::ColumnValue(stmt, c);
            if (!kindKnown[c] && !row[c].IsNull()) {
                fields[c].kind = KindOfValue(row[c]);
                kindKnown[c] = true;
            }
            resultBytes += static_cast<qint64>(sizeof(Value));
            if (row[c].GetType() == Value::Type::String)
                resultBytes += 2 * row[c].String().size();
            else if (row[c].GetType() == Value::Type::Blob)
                resultBytes += row[c].Blob().size();
        }
        if (m_readOnly && resultBytes > m_bounds.resultBytes)
            throw EDatabaseError(QStringLiteral("Die Abfrage wurde abgebrochen, weil ihr Ergebnis zu groß wurde."));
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
