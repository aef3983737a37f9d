#pragma once
// A table handle with a cursor, as the program's code works with tables
// (namespace platform::db):
//
//   Table t(base, "KST.DB");
//   t.SetFieldDefs({{"KST", FieldKind::Integer}, {"CELL", FieldKind::Blob}});
//   if (!t.Exists()) t.CreateTable();
//   t.SetFilter({{"KST", id}});          // equality, values bound, ANDed
//   t.Open();
//   if (t.Eof()) { t.Append(); t.FieldByName("KST").SetInteger(id); }
//   else t.Edit();
//   t.FieldByName("CELL").SetBlob(bytes);
//   t.Post();
//   for (t.First(); !t.Eof(); t.Next()) ... t.FieldByName("CELL").AsBlob() ...
//   t.Close();
//
// The cursor runs over the rows that pass the filter, in the order they were
// appended. Open (and every filter change while open) reads the row ids that
// pass; rows are read when the cursor reaches them. Appended rows join the
// end of the cursor whatever the filter; changes made through other handles
// show after the next Open or filter change.
//
// Delete removes the current row; the cursor then stands on the row that
// followed (Eof after the last), so `while (!t.Eof()) t.Delete();` empties
// the filtered rows. Moving the cursor or Close while editing posts the edit.
//
// Field definitions: CreateTable makes the file with them (replacing any
// existing file); Open checks that the file holds every defined field with
// its kind. Without definitions Open takes the fields from the file.
// Index definitions (lists of field names) make indexes with CreateTable;
// they change no result, only the speed of filters on those fields.

#include "platform/db/value.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace platform::db {

class Database;
class RowAppender;
namespace detail {
class Connection;
}

struct FilterCondition {
    QString field;
    Value value; // null matches null fields
};
using Filter = std::vector<FilterCondition>;

class Table final : private FieldSource {
public:
    enum class State { Inactive, Browse, Edit, Insert };

    // tableFile: the file name in the alias's folder, e.g. "ABU.DB".
    explicit Table(Database& db, const QString& tableFile = {});
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // --- file and structure (table closed, except the read-outs)
    void SetTableName(const QString& tableFile);
    const QString& TableName() const { return m_name; }
    QString FilePath() const;
    void SetFieldDefs(std::vector<FieldDef> defs);
    void SetIndexDefs(std::vector<QStringList> indexes);
    bool Exists() const;
    // Creates the file anew (an existing one is replaced) with the field and
    // index definitions. Raises when any handle holds the file.
    void CreateTable();
    // Deletes the file when it exists. Raises when any handle holds it.
    void DeleteTable();
    // Removes every row (open or closed).
    void EmptyTable();
    // Adds the fields at the end of the existing file's fields (ALTER TABLE
    // ... ADD); existing rows hold null in them. All or none are added.
    // Raises when any handle holds the file or a name is already a field.
    void AddFields(const std::vector<FieldDef>& defs);

    // --- opening
    void Open();
    void Close();
    bool Active() const { return m_state != State::Inactive; }
    State GetState() const { return m_state; }

    // --- filter: equality on fields, all ANDed; an empty filter shows all.
    void SetFilter(Filter filter);
    void ClearFilter() { SetFilter({}); }
    const Filter& GetFilter() const { return m_filter; }

    // --- cursor
    void First();
    void Next();
    bool Eof() const;
    // Rows that the cursor runs over.
    int RecordCount() const;

    // --- changes
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // --- fields (after Open)
    int FieldCount() const;
    const FieldDef& FieldDefAt(int index) const override;
    Field FieldByName(const QString& name);
    Field FieldAt(int index);
    // Index of a field by name (any case), -1 when absent.
    int FieldIndex(const QString& name) const;

    // Internal: used by Database.
    void Detach();
    void ForceClose();
    void Reread();

private:
    friend class RowAppender;

    const Value& FieldValue(int index) const override;
    void SetFieldValue(int index, const Value& value) override;

    Database& Db() const;
    void RequireActive() const;
    void RequireClosed() const;
    void CheckFields();
    void BuildStatements();
    void BuildFilter();
    void ReadKeys();
    void LoadRow();
    void CheckBrowse();
    void FillAutoIncrements();
    [[noreturn]] void FieldNotFound(const QString& name) const;

    Database* m_db;
    QString m_name;
    std::vector<FieldDef> m_fieldDefs;
    std::vector<QStringList> m_indexDefs;
    Filter m_filter;

    detail::Connection* m_conn = nullptr;
    State m_state = State::Inactive;
    std::vector<FieldDef> m_fields;
    std::vector<std::pair<int, Value>> m_filterBound;
    std::string m_keysSql;
    std::string m_rowSql;
    std::string m_insertSql;
    std::string m_updateSql;
    std::string m_deleteSql;
    std::vector<qint64> m_keys;
    size_t m_pos = 0;
    Row m_row;
    bool m_rowLoaded = false;
};

} // namespace platform::db
