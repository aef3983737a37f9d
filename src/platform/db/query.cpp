#include "platform/db/query.h"

#include "platform/db/connection.h"
#include "platform/db/database.h"
#include "platform/db/sqlnames.h"
#include "platform/errors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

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

// The column's value as detail::ColumnValue reads it, through the engine's
// value of the column: one call into the statement per column instead of
// two or three, each of which takes the connection's lock; the reads of the
// value take none. A result of many rows spends most of its time here.
Value ColumnAsValue(sqlite3_stmt* stmt, int column)
{
    sqlite3_value* value = sqlite3_column_value(stmt, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return Value(static_cast<long long>(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        return Value(sqlite3_value_double(value));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return Value(QString::fromUtf8(text, sqlite3_value_bytes(value)));
    }
    case SQLITE_BLOB: {
        const void* data = sqlite3_value_blob(value);
        const int size = sqlite3_value_bytes(value);
        return Value(size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray(""));
    }
    default:
        return Value();
    }
}

// Bytes of the same length as those the row holds from its last step, and
// held by nobody else, are copied into them: a forward query reading a
// table of records of one size then makes no new buffer per row. Answers
// false, changing nothing, where that does not apply.
bool RefillBlob(sqlite3_stmt* stmt, int column, Value& value)
{
    if (value.GetType() != Value::Type::Blob)
        return false;
    sqlite3_value* stored = sqlite3_column_value(stmt, column);
    if (sqlite3_value_type(stored) != SQLITE_BLOB)
        return false;
    // The row owns its values; the const of the accessor only keeps callers
    // from changing them.
    auto& bytes = const_cast<QByteArray&>(value.Blob());
    const int size = sqlite3_value_bytes(stored);
    if (size <= 0 || size != bytes.size() || !bytes.isDetached())
        return false;
    std::memcpy(bytes.data(), sqlite3_value_blob(stored), std::size_t(size));
    return true;
}

} // namespace

// A statement while it runs: its table's connection acquired, busy and
// watched, the statement prepared. It ends in the reverse order: the watch
// first, then the statement, then the connection.
class Query::Running {
public:
    Running(Database& db, detail::Connection& conn, bool readOnly, int valueBytes)
        : db(db), conn(conn), handle(conn.Handle()), readOnly(readOnly), valueBytes(valueBytes)
    {
    }
    ~Running()
    {
        scope.reset();
        sqlite3_finalize(stmt);
        try {
            db.Release(conn);
        } catch (...) {
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    [[noreturn]] void Fail(int rc) const
    {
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
        if (readOnly && (rc & 0xFF) == SQLITE_TOOBIG) {
            throw EDatabaseError(QStringLiteral("Die Abfrage wurde abgebrochen, weil ein Wert größer als %1 KB wurde.")
                                     .arg(valueBytes / 1024));
        }
        detail::FailWith(rc, conn.Name(), QString::fromUtf8(sqlite3_errmsg(handle)));
    }

    // True on a row, false at the end.
    bool Step()
    {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            Fail(rc);
        return false;
    }

    Database& db;
    detail::Connection& conn;
    sqlite3* handle;
    bool readOnly;
    int valueBytes;
    Watch watch;
    sqlite3_stmt* stmt = nullptr;
    std::optional<RunScope> scope;
};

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
    try {
        Run(true);
    } catch (...) {
        Close();
        throw;
    }
    m_active = true;
    m_pos = 0;
}

void Query::OpenForward()
{
    Close();
    try {
        m_running = Start();
        ReadFieldDefs(*m_running);
    } catch (...) {
        Close();
        throw;
    }
    m_forward = true;
    m_active = true;
    m_rows.assign(1, Row(m_fields.size()));
    m_pos = 0;
    Fetch();
}

void Query::ReopenForward(const QString& sql)
{
    detail::Connection* held = m_running ? &m_db.Acquire(m_running->conn.FilePath()) : nullptr;
    try {
        SetSql(sql);
        OpenForward();
    } catch (...) {
        if (held) {
            try {
                m_db.Release(*held);
            } catch (...) {
            }
        }
        throw;
    }
    if (held)
        m_db.Release(*held);
}

void Query::Close()
{
    m_running.reset();
    m_forward = false;
    m_rowsRead = 0;
    m_active = false;
    m_fields.clear();
    m_kindKnown.clear();
    m_kindsOpen = 0;
    m_resultBytes = 0;
    m_rows.clear();
    m_pos = 0;
}

std::unique_ptr<Query::Running> Query::Start()
{
    m_cancelRequested = false;
    const MappedSql mapped = MapTableNames(m_db, m_sql);
    detail::Connection& conn = m_db.Acquire(mapped.filePath);
    std::unique_ptr<Running> running;
    try {
        running = std::make_unique<Running>(m_db, conn, m_readOnly, m_bounds.valueBytes);
    } catch (...) {
        m_db.Release(conn);
        throw;
    }
    Running& r = *running;
    r.watch.bounds = m_readOnly ? &m_bounds : nullptr;
    r.watch.cancelCheck = &m_cancelCheck;
    r.watch.cancelRequested = &m_cancelRequested;
    // Ends before the statement is finalized and the connection released.
    r.scope.emplace(conn, r.watch, m_readOnly, m_bounds.valueBytes);

    const QByteArray utf8 = mapped.sql.toUtf8();
    const char* tail = nullptr;
    Refusal refusal;
    if (m_readOnly)
        sqlite3_set_authorizer(r.handle, ReadOnlyAuthorizer, &refusal);
    const int rc = sqlite3_prepare_v2(r.handle, utf8.constData(), static_cast<int>(utf8.size()), &r.stmt, &tail);
    if (m_readOnly)
        sqlite3_set_authorizer(r.handle, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (!refusal.function.isEmpty())
            throw EDatabaseError(
                QStringLiteral("Die Funktion \"%1\" ist in Abfragen nicht erlaubt.").arg(refusal.function));
        if ((rc & 0xFF) == SQLITE_AUTH)
            throw EDatabaseError(QStringLiteral("Erlaubt ist nur eine lesende Abfrage (SELECT)."));
        r.Fail(rc);
    }
    if (!r.stmt)
        throw EDatabaseError(QStringLiteral("Die Abfrage ist leer."));
    if (tail && !IsBlankSql(QString::fromUtf8(tail)))
        throw EDatabaseError(QStringLiteral("Die Abfrage darf nur eine Anweisung enthalten."));
    if (m_readOnly && !sqlite3_stmt_readonly(r.stmt))
        throw EDatabaseError(QStringLiteral("Erlaubt ist nur eine lesende Abfrage (SELECT)."));

    const int paramCount = sqlite3_bind_parameter_count(r.stmt);
    for (int i = 1; i <= paramCount; ++i) {
        const char* rawName = sqlite3_bind_parameter_name(r.stmt, i);
        const QString name = rawName ? QString::fromUtf8(rawName + 1) : QStringLiteral("?");
        auto it = m_params.find(name.toUpper());
        if (!rawName || it == m_params.end())
            throw EDatabaseError(QStringLiteral("Kein Wert für den Parameter \"%1\".").arg(name));
        detail::Bind(r.stmt, i, it->second);
    }
    return running;
}

int Query::Run(bool collect)
{
    const std::unique_ptr<Running> running = Start();
    if (!collect) {
        while (running->Step()) {
        }
        return sqlite3_changes(running->handle);
    }
    ReadFieldDefs(*running);
    std::vector<Row> rows;
    while (running->Step()) {
        Row row(m_fields.size());
        ReadRow(*running, row);
        rows.push_back(std::move(row));
    }
    m_rows = std::move(rows);
    return 0;
}

void Query::ReadFieldDefs(Running& running)
{
    const int columns = sqlite3_column_count(running.stmt);
    if (columns == 0)
        throw EDatabaseError(QStringLiteral("Die Anweisung liefert keine Datenmenge."));
    m_fields.assign(static_cast<size_t>(columns), FieldDef{});
    m_kindKnown.assign(static_cast<size_t>(columns), false);
    m_resultBytes = 0;
    for (int c = 0; c < columns; ++c) {
        m_fields[c].name = QString::fromUtf8(sqlite3_column_name(running.stmt, c));
        m_fields[c].kind = FieldKind::String;
        if (const char* declared = sqlite3_column_decltype(running.stmt, c))
            m_kindKnown[c] = detail::KindOfDeclaredType(QString::fromUtf8(declared), m_fields[c].kind);
    }
    m_kindsOpen = static_cast<int>(std::count(m_kindKnown.begin(), m_kindKnown.end(), false));
}

void Query::ReadRow(Running& running, Row& row)
{
    const int columns = static_cast<int>(m_fields.size());
    // Most results have every kind declared: then no value is looked at
    // for its kind.
    const bool kindsOpen = m_kindsOpen > 0;
    for (int c = 0; c < columns; ++c) {
        Value& value = row[c];
        if (!RefillBlob(running.stmt, c, value))
            value = ColumnAsValue(running.stmt, c);
        if (kindsOpen && !m_kindKnown[c] && !value.IsNull()) {
            m_fields[c].kind = KindOfValue(value);
            m_kindKnown[c] = true;
            --m_kindsOpen;
        }
        m_resultBytes += static_cast<qint64>(sizeof(Value));
        if (value.GetType() == Value::Type::String)
            m_resultBytes += 2 * value.String().size();
        else if (value.GetType() == Value::Type::Blob)
            m_resultBytes += value.Blob().size();
    }
    if (m_readOnly && m_resultBytes > m_bounds.resultBytes)
        throw EDatabaseError(QStringLiteral("Die Abfrage wurde abgebrochen, weil ihr Ergebnis zu groß wurde."));
}

void Query::Fetch()
{
    try {
        if (m_running->Step()) {
            ReadRow(*m_running, m_rows.front());
            ++m_rowsRead;
            return;
        }
    } catch (...) {
        Close();
        throw;
    }
    // The end: the table is free again.
    m_running.reset();
    m_rows.clear();
}

void Query::RequireActive() const
{
    if (!m_active)
        throw EDatabaseError(QStringLiteral("Die Abfrage ist nicht geöffnet."));
}

void Query::First()
{
    RequireActive();
    if (m_forward && m_rowsRead > 1)
        throw EDatabaseError(QStringLiteral("Die Abfrage kann nur vorwärts gelesen werden."));
    m_pos = 0;
}

void Query::Next()
{
    RequireActive();
    if (m_forward) {
        if (m_running)
            Fetch();
        return;
    }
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
    if (m_forward) {
        if (m_running)
            throw EDatabaseError(QStringLiteral("Die Zahl der Zeilen ist erst am Ende der Abfrage bekannt."));
        return static_cast<int>(m_rowsRead);
    }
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

namespace {
const Value kNullValue;
} // namespace

const Value& Query::FieldValue(int index) const
{
    // Asked once per field and row: the check that raises is called only
    // when it will.
    if (!m_active)
        RequireActive();
    if (m_pos >= m_rows.size())
        return kNullValue;
    return m_rows[m_pos].at(static_cast<size_t>(index));
}

void Query::SetFieldValue(int, const Value&)
{
    throw EDatabaseError(QStringLiteral("Die Ergebnisse einer Abfrage können nicht geändert werden."));
}

} // namespace platform::db
