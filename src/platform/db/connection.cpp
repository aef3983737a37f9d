#include "platform/db/connection.h"

#include "platform/db/sqlnames.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>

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
    // An integer affinity, so that the engine keeps the values as integers.
    case FieldKind::AutoInc: return "AUTOINT";
    }
    return "BLOB";
}

bool KindOfDeclaredType(const QString& declared, FieldKind& kind)
{
    for (FieldKind k : {FieldKind::Integer, FieldKind::Boolean, FieldKind::Float, FieldKind::String,
                        FieldKind::Blob, FieldKind::AutoInc}) {
        if (declared.compare(QLatin1String(DeclaredType(k)), Qt::CaseInsensitive) == 0) {
            kind = k;
            return true;
        }
    }
    return false;
}

namespace {

// Length limits of every connection. The largest values the program stores
// are the blobs of cube cells and node contents and of the drill-down and
// fixed-asset records: a few series of 10-byte values per period, kilobytes
// to some hundred kilobytes even for long horizons. 64 MB leaves them room
// and keeps a foreign file or statement from asking for gigabytes at once
// (the engine's own bound is 1 GB). The program's statements are a few
// hundred bytes with a few dozen fields and parameters, filters of a few
// ANDed conditions; the user's free queries are of the same order.
constexpr std::pair<int, int> kLimits[] = {
    {SQLITE_LIMIT_LENGTH, 64 * 1024 * 1024},
    {SQLITE_LIMIT_SQL_LENGTH, 1024 * 1024},
    {SQLITE_LIMIT_COLUMN, 500},
    {SQLITE_LIMIT_EXPR_DEPTH, 100},
    {SQLITE_LIMIT_COMPOUND_SELECT, 50},
    {SQLITE_LIMIT_VDBE_OP, 100000},
    {SQLITE_LIMIT_FUNCTION_ARG, 32},
    // Every statement works on the one file it was given; nothing attaches others.
    {SQLITE_LIMIT_ATTACHED, 0},
    // LIKE and GLOB take time of pattern length times text length in one step.
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 200},
    // Above the column limit: an insert binds every field and the row id.
    {SQLITE_LIMIT_VARIABLE_NUMBER, 1000},
    // Triggers never run (see HardenConnection); should one, it nests no further.
    {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
    {SQLITE_LIMIT_WORKER_THREADS, 0},
};

// The guarded file layer. SQLite replays a hot rollback journal when it
// opens a file; when the journal names a super-journal (the record of a
// transaction over several files), SQLite reads that file and deletes it
// once no journal it lists points back to it, wherever it lies. The program
// never writes a transaction over several files (nothing is attached), so
// this layer opens no super-journal, and it deletes no file but the journal
// and WAL of a table file opened through it. Everything else goes to the
// system's default layer.
constexpr const char* kGuardName = "tvr-guard";

struct Guard {
    sqlite3_vfs vfs{};
    sqlite3_vfs* base = nullptr;
    std::mutex mutex;
    // The table files open now, by full path as SQLite names them, with the
    // number of connections on each. A path goes when its last connection
    // closes: staged loads open files under ever new random names, and a
    // long program run would otherwise keep every one of them.
    std::map<std::string, int> tableFiles;
};

Guard& TheGuard()
{
    static Guard guard;
    return guard;
}

int GuardOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    Guard& guard = TheGuard();
    if (flags & SQLITE_OPEN_SUPER_JOURNAL) {
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    const int rc = guard.base->xOpen(guard.base, name, file, flags, outFlags);
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && name) {
        std::lock_guard<std::mutex> lock(guard.mutex);
        ++guard.tableFiles[name];
    }
    return rc;
}

void ReleaseTableFile(const std::string& name)
{
    Guard& guard = TheGuard();
    std::lock_guard<std::mutex> lock(guard.mutex);
    const auto it = guard.tableFiles.find(name);
    if (it != guard.tableFiles.end() && --it->second <= 0)
        guard.tableFiles.erase(it);
}

int GuardDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    Guard& guard = TheGuard();
    const std::string path = name ? name : "";
    bool companion = false;
    for (const std::string suffix : {"-journal", "-wal"}) {
        if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            std::lock_guard<std::mutex> lock(guard.mutex);
            companion = guard.tableFiles.count(path.substr(0, path.size() - suffix.size())) != 0;
            break;
        }
    }
    if (!companion)
        return SQLITE_IOERR_DELETE;
    return guard.base->xDelete(guard.base, name, syncDir);
}

const char* GuardedVfs()
{
    static const char* name = [] {
        // No page cache is set up in bulk: a table opens on every read of
        // its file, and most files are a few pages, for which the engine
        // would otherwise take some 80 KiB at each open.
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        sqlite3_initialize();
        Guard& guard = TheGuard();
        guard.base = sqlite3_vfs_find(nullptr);
        guard.vfs = *guard.base; // the default layer's other methods ignore the layer they are called for
        guard.vfs.pNext = nullptr;
        guard.vfs.zName = kGuardName;
        guard.vfs.xOpen = GuardOpen;
        guard.vfs.xDelete = GuardDelete;
        sqlite3_vfs_register(&guard.vfs, 0);
        return kGuardName;
    }();
    return name;
}

bool IsCompanionSuffix(QAnyStringView suffix)
{
    for (const char* known : {"-journal", "-wal", "-shm"}) {
        if (QAnyStringView::compare(suffix, QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

void HardenConnection(sqlite3* db)
{
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // fts3_tokenizer hands out and takes raw function pointers.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    for (const auto& [limit, value] : kLimits)
        sqlite3_limit(db, limit, value);
    // Sorting and temporary tables stay in memory, where a query's bounds
    // see them, instead of filling the temporary folder.
    sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
}

int OpenHandle(const QString& filePath, int flags, sqlite3** db)
{
    *db = nullptr;
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), db, flags | SQLITE_OPEN_NOMUTEX, GuardedVfs());
    if (rc == SQLITE_OK)
        HardenConnection(*db);
    return rc;
}

int CloseTableHandle(sqlite3* db)
{
    if (!db)
        return SQLITE_OK;
    // The name the file was opened under, as the file layer was given it.
    const char* opened = sqlite3_db_filename(db, "main");
    const std::string name = opened ? opened : "";
    const int rc = sqlite3_close(db);
    if (rc == SQLITE_OK && !name.empty())
        ReleaseTableFile(name);
    return rc;
}

std::size_t OpenTableFileCount()
{
    Guard& guard = TheGuard();
    std::lock_guard<std::mutex> lock(guard.mutex);
    return guard.tableFiles.size();
}

namespace {

bool IsAscii(const char* text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualAsciiIgnoringCase(const char* a, const char* b, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// Whether a folder entry is the file name in any case, decided as for a
// companion file (below).
bool IsNameOf(const char* entry, const QByteArray& fileName, bool fileNameAscii, const QString& name)
{
    const std::size_t size = std::strlen(entry);
    if (fileNameAscii && IsAscii(entry, size))
        return size == std::size_t(fileName.size()) && EqualAsciiIgnoringCase(entry, fileName.constData(), size);
    return QFile::decodeName(entry).compare(name, Qt::CaseInsensitive) == 0;
}

// Whether a folder entry is a companion file of the table file name. Both
// names plain ASCII, the bytes decide, as folding case would; any other
// character takes the full comparison, where more than ASCII letters fold.
bool IsCompanionOf(const char* entry, const QByteArray& fileName, bool fileNameAscii)
{
    const std::size_t size = std::strlen(entry);
    const auto nameSize = static_cast<std::size_t>(fileName.size());
    if (fileNameAscii && IsAscii(entry, size)) {
        if (size <= nameSize || !EqualAsciiIgnoringCase(entry, fileName.constData(), nameSize))
            return false;
        return IsCompanionSuffix(QLatin1String(entry + nameSize, qsizetype(size - nameSize)));
    }
    const QString decoded = QFile::decodeName(entry);
    const QString name = QFile::decodeName(fileName);
    return decoded.size() > name.size() && decoded.startsWith(name, Qt::CaseInsensitive)
           && IsCompanionSuffix(QStringView(decoded).mid(name.size()));
}

} // namespace

QString FileNameIgnoringCase(const QString& folder, const QString& name)
{
    // Compared here rather than through a name filter, which would compile
    // a pattern on every look-up and read "[" or "*" in a name as one. The
    // folder is read as bytes: most of its entries are some other name.
    const QByteArray fileName = QFile::encodeName(name);
    const bool fileNameAscii = IsAscii(fileName.constData(), std::size_t(fileName.size()));
    QString found;
    platform::FolderEntries entries(folder);
    while (const char* entry = entries.Next()) {
        if (!IsNameOf(entry, fileName, fileNameAscii, name))
            continue;
        const QString decoded = QFile::decodeName(entry);
        if ((found.isEmpty() || decoded < found) && QFileInfo(folder + QLatin1Char('/') + decoded).isFile())
            found = decoded;
    }
    return found;
}

void RemoveCompanionFiles(const QString& filePath, const QString& tableName)
{
    // SQLite looks for the exact name plus "-journal"; other cases are
    // the same file where names ignore case, and harmless to remove here.
    // The folder is read as bytes: a table opens on every read of its file,
    // and only the rare companion needs a name of its own.
    const QFileInfo table(filePath);
    const QByteArray fileName = QFile::encodeName(table.fileName());
    const bool fileNameAscii = IsAscii(fileName.constData(), std::size_t(fileName.size()));
    const QString folder = table.path();
    QStringList companions;
    platform::FolderEntries entries(folder);
    while (const char* name = entries.Next()) {
        if (IsCompanionOf(name, fileName, fileNameAscii))
            companions.append(QFile::decodeName(name));
    }
    for (const QString& entry : companions) {
        if (!QFile::remove(folder + QLatin1Char('/') + entry)) {
            throw EDatabaseError(
                QStringLiteral("Die Tabelle \"%1\" kann nicht geöffnet werden: die fremde Datei \"%2\" daneben "
                               "lässt sich nicht entfernen.")
                    .arg(tableName, entry));
        }
    }
}

QString WithEngineDetail(const QString& text, const QString& engineMessage)
{
    if (engineMessage.trimmed().isEmpty())
        return text;
    return text + QStringLiteral("\n\nMeldung der Datenbank: ") + engineMessage.trimmed();
}

[[noreturn]] void FailWith(int code, const QString& tableName, const QString& engineMessage)
{
    // Each code the user may meet says in German what went wrong; the
    // engine's own text, which is English, follows only where ours stays
    // general.
    QString text;
    bool detail = false;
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
    case SQLITE_TOOBIG:
        text = QStringLiteral("Ein Wert der Tabelle \"%1\" ist zu groß.");
        break;
    case SQLITE_NOMEM:
        text = QStringLiteral("Für die Tabelle \"%1\" reicht der Arbeitsspeicher nicht.");
        break;
    case SQLITE_AUTH:
    case SQLITE_PERM:
        text = QStringLiteral("Die Anweisung an die Tabelle \"%1\" ist nicht erlaubt.");
        detail = true;
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text = QStringLiteral("Die Tabelle \"%1\" ist gesperrt.");
        break;
    case SQLITE_CONSTRAINT:
        text = QStringLiteral("Der Datensatz verletzt eine Regel der Tabelle \"%1\".");
        detail = true;
        break;
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
        text = QStringLiteral("Ein Wert passt nicht zu einem Feld der Tabelle \"%1\".");
        detail = true;
        break;
    case SQLITE_INTERRUPT:
    case SQLITE_ABORT:
        text = QStringLiteral("Der Zugriff auf die Tabelle \"%1\" wurde abgebrochen.");
        break;
    default:
        // Above all SQLITE_ERROR: a statement the engine cannot run (a
        // syntax error, a nesting too deep, a limit reached).
        text = QStringLiteral("Die Anweisung an die Tabelle \"%1\" kann nicht ausgeführt werden.");
        detail = true;
        break;
    }
    text = text.arg(tableName);
    throw EDatabaseError(detail ? WithEngineDetail(text, engineMessage) : text);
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

QString ColumnText(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// The schemas that passed the whole check, by the rows of sqlite_schema
// that define them, with the fields they give. The check reads nothing but
// those rows (the engine's reading of the table follows from their text on
// every connection, all being set up alike), so the same rows pass again
// with the same fields. A program run meets a few dozen schemas and opens
// their files again and again; the oldest is forgotten first. Tables are
// opened on the packing thread too.
class CheckedSchemas {
public:
    bool Find(const QString& rows, std::vector<FieldDef>& fields)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [known, knownFields] : m_entries) {
            if (known == rows) {
                fields = knownFields;
                return true;
            }
        }
        return false;
    }

    void Add(const QString& rows, const std::vector<FieldDef>& fields)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_entries.size() >= kMaxEntries)
            m_entries.pop_front();
        m_entries.emplace_back(rows, fields);
    }

private:
    static constexpr std::size_t kMaxEntries = 32;
    std::mutex m_mutex;
    std::deque<std::pair<QString, std::vector<FieldDef>>> m_entries;
};

CheckedSchemas& TheCheckedSchemas()
{
    static CheckedSchemas schemas;
    return schemas;
}

// Appends a text to a key of texts, its length first, so that no two lists
// of texts give the same key.
void AppendKeyPart(QString& key, const QString& text)
{
    key += QString::number(text.size());
    key += QLatin1Char(':');
    key += text;
}

} // namespace

Connection::Connection(const QString& filePath, Durability durability, int pageCacheKiB)
    : m_filePath(filePath), m_name(QFileInfo(filePath).fileName())
{
    if (durability == Durability::Scratch)
        RemoveCompanionFiles(m_filePath, m_name);
    const int rc = OpenHandle(filePath, SQLITE_OPEN_READWRITE, &m_db);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        CloseTableHandle(m_db);
        m_db = nullptr;
        FailWith(rc, m_name, message);
    }
    try {
        // One call for all settings: each call of its own costs a run of
        // the engine, and a table opens on every read of its file.
        std::string settings;
        if (durability == Durability::Scratch) {
            // The working folder is private to this program run: keep the
            // file locked while open instead of locking per statement.
            settings += "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; "
                        "PRAGMA cache_size=-32768; ";
        }
        if (pageCacheKiB > 0)
            settings += "PRAGMA cache_size=-" + std::to_string(pageCacheKiB) + "; ";
        settings += "PRAGMA cell_size_check=ON";
        Exec(settings.c_str());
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
    CloseTableHandle(m_db);
    m_db = nullptr;
}

void Connection::CheckSchema()
{
    // Only what Table::CreateTable writes opens. Anything more in a file
    // would run the file's own code when rows are read or written: a
    // generated column or a default (which PRAGMA table_info leaves out),
    // a check, an index on an expression; or change what a write does.
    QString tableSql;
    bool found = false;
    std::vector<std::pair<QString, QString>> indexes; // name, definition
    QString rows;
    {
        sqlite3_stmt* stmt = Statement("SELECT type, name, tbl_name, sql FROM sqlite_schema");
        ResetOnExit reset{stmt};
        while (Step(stmt)) {
            const QString type = ColumnText(stmt, 0);
            const QString name = ColumnText(stmt, 1);
            const QString table = ColumnText(stmt, 2);
            if (sqlite3_column_type(stmt, 3) != SQLITE_TEXT || table != QLatin1String(kDataTable))
                Foreign(m_name);
            const QString sql = ColumnText(stmt, 3);
            for (const QString* part : {&type, &name, &table, &sql})
                AppendKeyPart(rows, *part);
            if (type == QLatin1String("table") && name == QLatin1String(kDataTable) && !found) {
                found = true;
                tableSql = sql;
            } else if (type == QLatin1String("index")) {
                indexes.emplace_back(name, sql);
            } else {
                Foreign(m_name);
            }
        }
    }
    if (TheCheckedSchemas().Find(rows, m_fields))
        return;
    QString tableName;
    std::vector<PlainColumn> columns;
    if (!found || !ParsePlainCreateTable(tableSql, tableName, columns) || tableName != QLatin1String(kDataTable))
        Foreign(m_name);
    for (const PlainColumn& column : columns) {
        FieldDef def{column.name, FieldKind::Blob};
        if (!KindOfDeclaredType(column.type, def.kind))
            Foreign(m_name);
        m_fields.push_back(def);
    }
    // The engine's own reading of the table must be the same, hidden
    // columns included.
    {
        sqlite3_stmt* stmt = Statement("PRAGMA table_xinfo(\"data\")");
        ResetOnExit reset{stmt};
        size_t i = 0;
        while (Step(stmt)) {
            const bool plain = i < columns.size() && ColumnText(stmt, 1) == columns[i].name
                               && ColumnText(stmt, 2) == columns[i].type && sqlite3_column_int(stmt, 3) == 0
                               && sqlite3_column_type(stmt, 4) == SQLITE_NULL && sqlite3_column_int(stmt, 5) == 0
                               && sqlite3_column_int(stmt, 6) == 0;
            if (!plain)
                Foreign(m_name);
            ++i;
        }
        if (i != columns.size())
            Foreign(m_name);
    }
    for (const auto& [name, sql] : indexes) {
        QString indexName;
        QString table;
        QStringList indexColumns;
        if (!ParsePlainCreateIndex(sql, indexName, table, indexColumns) || indexName != name
            || table != QLatin1String(kDataTable))
            Foreign(m_name);
        for (const QString& column : indexColumns) {
            if (FindField(m_fields, column) < 0)
                Foreign(m_name);
        }
    }
    if (m_fields.empty())
        Foreign(m_name);
    TheCheckedSchemas().Add(rows, m_fields);
}

void Connection::RequireIdle() const
{
    if (busy)
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" wird gerade von einer Abfrage gelesen.").arg(m_name));
}

sqlite3_stmt* Connection::Statement(const std::string& sql)
{
    RequireIdle();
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
    RequireIdle();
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
    int rc = SQLITE_OK;
    switch (value.GetType()) {
    case Value::Type::Null:
        rc = sqlite3_bind_null(stmt, index);
        break;
    case Value::Type::Integer:
        rc = sqlite3_bind_int64(stmt, index, value.Int());
        break;
    case Value::Type::Float:
        rc = sqlite3_bind_double(stmt, index, value.Float());
        break;
    case Value::Type::String: {
        const QByteArray utf8 = value.String().toUtf8();
        rc = sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case Value::Type::Blob: {
        // A non-null pointer keeps an empty blob apart from null.
        const QByteArray& bytes = value.Blob();
        rc = sqlite3_bind_blob64(stmt, index, bytes.isEmpty() ? "" : bytes.constData(),
                                 static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK) {
        // Unchecked, the parameter would stay null and a row lose its value.
        sqlite3* db = sqlite3_db_handle(stmt);
        FailWith(rc, QFileInfo(QString::fromUtf8(sqlite3_db_filename(db, "main"))).fileName(),
                 QString::fromUtf8(sqlite3_errstr(rc)));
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
