#pragma once
// Internal to the table layer: one SQLite connection on one table file,
// shared by every handle of a Database on that file.

#include "platform/db/database.h"
#include "platform/db/value.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::db::detail {

// The name of the one table inside every table file.
inline constexpr const char* kDataTable = "data";

// The declared column type of a field kind, and back (false: unknown type).
const char* DeclaredType(FieldKind kind);
bool KindOfDeclaredType(const QString& declared, FieldKind& kind);

// Safety settings of every connection we open: no trusted schema, no
// triggers or views of a foreign file run, defensive mode, length limits
// fitted to the program's own data, temporary storage in memory.
void HardenConnection(sqlite3* db);

// Opens a table file as every connection of the layer does: through the
// guarded file layer (see connection.cpp), hardened. Answers the SQLite
// result; on failure *db may hold a handle for the message, to be closed.
int OpenHandle(const QString& filePath, int flags, sqlite3** db);
// Closes a handle of OpenHandle (null: nothing) and, once closed, lets the
// file layer forget the file. Answers sqlite3_close's result.
int CloseTableHandle(sqlite3* db);
// How many distinct table files are open through OpenHandle now.
std::size_t OpenTableFileCount();

// The name of the file in folder whose name equals name ignoring case; empty
// when there is none. Where names keep their case, of several spellings the
// first in name order wins, whatever order the folder lists them in.
QString FileNameIgnoringCase(const QString& folder, const QString& name);

// A journal, WAL or shared-memory file beside the table file, in any case
// of its name ("ABU.DB-journal", "abu.db-WAL"), is removed. Raises
// EDatabaseError naming the table when one cannot be removed.
void RemoveCompanionFiles(const QString& filePath, const QString& tableName);

class Connection {
public:
    // Opens an existing table file and checks that it is one of ours:
    // an SQLite file with exactly the table "data" and maybe indexes on it,
    // each defined as Table::CreateTable writes it, whose columns have known
    // types. In the working folder (Durability::Scratch) companion files
    // beside the table are removed first: the program keeps its journals in
    // memory there, so they came from outside. A page cache of 0 KiB keeps
    // the durability's.
    Connection(const QString& filePath, Durability durability, int pageCacheKiB = 0);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Handle() const { return m_db; }
    const QString& FilePath() const { return m_filePath; }
    // The file name for messages ("ABU.DB").
    const QString& Name() const { return m_name; }
    const std::vector<FieldDef>& Fields() const { return m_fields; }

    // A prepared statement for the text, kept for reuse; reset with its
    // bindings cleared. Raises EDatabaseError when it cannot be prepared,
    // and while the connection is busy.
    sqlite3_stmt* Statement(const std::string& sql);
    // Runs a statement without results. Raises while busy.
    void Exec(const char* sql);
    // Steps a statement; true for a row, false when done; raises otherwise.
    bool Step(sqlite3_stmt* stmt);
    // Raises EDatabaseError from the connection's last error.
    [[noreturn]] void Fail() const;

    // Raises EDatabaseError while a query runs on the connection.
    void RequireIdle() const;

    int refs = 0;
    bool inTransaction = false;
    // Set while a Query's statement runs. SQLite forbids using the
    // connection from inside its progress handler, where a query's cancel
    // check may pump events; whatever those events try on this file is refused.
    bool busy = false;

private:
    void CheckSchema();
    void CloseHandle();

    QString m_filePath;
    QString m_name;
    sqlite3* m_db = nullptr;
    std::vector<FieldDef> m_fields;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

// Raises EDatabaseError for an SQLite result code on a table: a German text,
// followed by the engine's own (English) text on a line of its own where the
// German one stays general.
[[noreturn]] void FailWith(int code, const QString& tableName, const QString& engineMessage);
// The text with the engine's own text below it as a detail line ("Meldung
// der Datenbank: ..."); the text alone when the engine said nothing.
QString WithEngineDetail(const QString& text, const QString& engineMessage);

// Bind a value to a statement parameter (1-based). Raises EDatabaseError
// when the engine refuses it (a value beyond the length limit).
void Bind(sqlite3_stmt* stmt, int index, const Value& value);
// Read a result column.
Value ColumnValue(sqlite3_stmt* stmt, int column);

} // namespace platform::db::detail
