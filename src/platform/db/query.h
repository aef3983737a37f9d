#pragma once
// Parameterised SQL on the tables of an alias (namespace platform::db).
//
//   Query q(base);
//   q.SetSql("DELETE FROM " + QuoteIdentifier(base.FilePath("KST.DB"))
//            + " WHERE (" + QuoteIdentifier(dimension) + " = :DIM)");
//   q.SetParam("DIM", id);
//   q.ExecSql();
//
//   q.SetSql("SELECT * FROM DD.DB\n WHERE (VARI = :VARI)\n ORDER BY ID_1");
//   q.SetParam("VARI", slot);
//   for (q.Open(); !q.Eof(); q.Next()) ... q.FieldByName("VALUES").AsBlob() ...
//
// The text is SQLite SQL. Tables are named as the program names their files:
// DD.DB or abubauvg.db without quotes, "ABU.DB" or the file's full path in
// double quotes (the folder must be the alias's), or a bare name after FROM,
// JOIN, UPDATE or INTO ("UPDATE ABU SET ...") when that name plus ".DB" is a
// table of the alias. These names are mapped here onto the file; one
// statement uses one table. Values always go in as ":NAME" parameters (never
// into the text); names that come from code go in through QuoteIdentifier.
// Parameter names are matched in any case. A text of more than one statement
// is refused.
//
// Open runs a statement with a result and keeps all its rows in memory, so
// the table file is held only while the statement runs. OpenForward instead
// steps the statement as the cursor moves and keeps only the current row:
// for reading a large result once from the first row to the last, e.g.
//
//   for (q.OpenForward(); !q.Eof(); q.Next()) ... q.FieldByName("NR") ...
//
// Its table file is held, and its connection busy, until the end is reached
// or the query is closed; the row count is not known beforehand. For rows
// that are to be changed one by one (a "live" query), use a Table with a
// filter.
//
// With SetReadOnly(true) (the user's own queries) only reading statements
// are accepted: one SELECT or WITH statement; no PRAGMA, ATTACH or change,
// and no function that hands out or takes raw pointers. Such a statement is
// also bounded (QueryBounds): beyond any bound it stops with a German
// EDatabaseError, and the connection it ran on is as before, whatever other
// handles share it.
//
// Any statement can be cancelled: the cancel check (SetCancelCheck) is asked
// now and then while it runs, and RequestCancel stops it at the next step;
// it then raises EDatabaseError "Die Abfrage wurde abgebrochen.".

#include "platform/db/value.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform::db {

class Database;

// The bounds of a read-only query. A drill-down table of a long horizon
// with many variants is some ten thousand rows of some kilobytes, which a
// query reads, groups and sorts in a few million steps well within these.
struct QueryBounds {
    // Engine steps (virtual machine instructions): some seconds of work.
    qint64 steps = 200'000'000;
    // Time, for statements whose single steps are slow (long texts compared).
    qint64 milliseconds = 30'000;
    // One text or blob, in the text and in every intermediate result; a
    // single step works on values of this size at most.
    int valueBytes = 256 * 1024;
    // What the engine's memory grows by while the statement runs (sorting,
    // grouping, temporary tables, all kept in memory).
    qint64 memoryBytes = 256 * 1024 * 1024;
    // The kept result rows.
    qint64 resultBytes = 256 * 1024 * 1024;
};

class Query final : private FieldSource {
public:
    explicit Query(Database& db);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Closes the query; the parameters stay.
    void SetSql(const QString& sql);
    const QString& Sql() const { return m_sql; }
    // The ":NAME" parameters of the text, without colon, in order of use.
    QStringList ParamNames() const;
    void SetParam(const QString& name, const Value& value);
    void ClearParams() { m_params.clear(); }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }
    void SetBounds(const QueryBounds& bounds) { m_bounds = bounds; }
    const QueryBounds& Bounds() const { return m_bounds; }
    // Asked about every 64,000 engine steps while a statement runs; true
    // stops it. The check may pump events, but nothing it runs may use the
    // table that the query reads (that is refused while the query runs);
    // an exception it raises stops the statement and is raised again.
    void SetCancelCheck(std::function<bool()> cancelled) { m_cancelCheck = std::move(cancelled); }
    // Stops the running statement at its next step; for the cancel check or
    // another thread. Each ExecSql and Open starts uncancelled.
    void RequestCancel() { m_cancelRequested = true; }

    // Runs a statement and answers the number of rows it changed.
    int ExecSql();

    // Runs a statement with a result and keeps its rows.
    void Open();
    // Runs a statement with a result and stands on its first row, reading
    // each next row from the engine as Next moves there (see above). First
    // and RecordCount raise EDatabaseError; an error while stepping closes
    // the query and is raised from Next.
    void OpenForward();
    // Takes another text and opens it as OpenForward does. A table file the
    // query holds now stays held until the new statement runs, so reading
    // the same file once more (in another order) does not open it again.
    void ReopenForward(const QString& sql);
    void Close();
    bool Active() const { return m_active; }
    void First();
    void Next();
    bool Eof() const;
    int RecordCount() const;

    int FieldCount() const;
    const FieldDef& FieldDefAt(int index) const override;
    Field FieldByName(const QString& name);
    Field FieldAt(int index);
    int FieldIndex(const QString& name) const;

private:
    class Running;

    const Value& FieldValue(int index) const override;
    void SetFieldValue(int index, const Value& value) override;
    void RequireActive() const;
    // Prepares the statement with its parameters bound, on a busy and
    // watched connection.
    std::unique_ptr<Running> Start();
    // Runs the statement; with collect set, keeps its result.
    int Run(bool collect);
    // The result's fields, as the statement declares them.
    void ReadFieldDefs(Running& running);
    // The current row of the statement into row.
    void ReadRow(Running& running, Row& row);
    // OpenForward: the next row into the kept one, or the end.
    void Fetch();

    Database& m_db;
    QString m_sql;
    std::map<QString, Value> m_params; // by upper-case name
    bool m_readOnly = false;
    QueryBounds m_bounds;
    std::function<bool()> m_cancelCheck;
    std::atomic<bool> m_cancelRequested = false;

    bool m_active = false;
    std::vector<FieldDef> m_fields;
    std::vector<bool> m_kindKnown;
    int m_kindsOpen = 0; // fields whose kind is not yet known
    qint64 m_resultBytes = 0;
    std::vector<Row> m_rows;
    size_t m_pos = 0;
    // OpenForward: the statement until its end, and the rows stepped.
    std::unique_ptr<Running> m_running;
    bool m_forward = false;
    qint64 m_rowsRead = 0;
};

} // namespace platform::db
