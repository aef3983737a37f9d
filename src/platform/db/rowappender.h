#pragma once
// Many rows appended to a table at once, for a writer that fills a table
// from memory (a cube's overflow written out): one prepared statement takes
// each row's values as they are, without the cursor's row buffer, and a row
// costs one step of the engine.
//
//   Transaction transaction(base);
//   RowAppender rows(table);                  // the table open
//   for (...) {
//       rows.SetInteger(0, id);
//       rows.SetBlob(1, bytes);
//       rows.Post();
//   }
//   rows.Finish();
//   transaction.Commit();
//
// Rows go in after the table's existing ones, in the order posted, and join
// the end of the table's cursor as Table::Append's rows do. Fields not set
// for a row are null.
//
// Inside a transaction (Database::StartTransaction) an empty table's indexes
// are dropped while the rows go in and made again from their stored
// definitions by Finish: an index built from sorted keys once costs a
// fraction of one key inserted at a time. The file then holds the same
// table, indexes and rows as appends one by one would leave. An appender
// left without Finish makes the indexes again too (the transaction's
// rollback undoes both). Outside a transaction each row is a transaction of
// its own and the indexes stay.
//
// Tables with an automatic increment are refused: Table::Append numbers
// those fields.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace platform::db {

class Table;
namespace detail {
class Connection;
}

class RowAppender {
public:
    // The table must be open, and stay open while the appender lives; an
    // edit in progress is posted first. Raises
    // EDatabaseError for a table with an automatic increment.
    explicit RowAppender(Table& table);
    ~RowAppender();
    RowAppender(const RowAppender&) = delete;
    RowAppender& operator=(const RowAppender&) = delete;

    // By field index (Table::FieldIndex). Raises EDatabaseError for a field
    // of another kind.
    void SetInteger(int field, std::int32_t value);
    // The bytes are read by Post and must stay until then.
    void SetBlob(int field, std::span<const char> bytes);
    // Appends the row; the next row starts with every field null.
    void Post();
    // Makes the dropped indexes again. Raises as the engine does.
    void Finish();

private:
    void CheckField(int field, bool blob) const;
    void RestoreIndexes();

    Table& m_table;
    detail::Connection& m_conn;
    sqlite3_stmt* m_insert = nullptr;
    // The definitions of the indexes dropped, in the order they were made.
    std::vector<std::string> m_droppedIndexes;
};

} // namespace platform::db
