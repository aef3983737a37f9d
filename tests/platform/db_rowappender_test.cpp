// Many rows appended through one statement: the file ends up as appends one
// by one leave it (schema, indexes, rows and their order), a failure inside
// a transaction leaves the table as it was, and fields of the wrong kind are
// refused.
#include "platform/db/database.h"
#include "platform/db/rowappender.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::db;

namespace {

struct TRow {
    int a;
    std::optional<int> b; // none: left unset
    QByteArray cell;
};

// A row with the second field unset, an empty cell and a negative id.
const std::vector<TRow> kRows = {
    {3, 7, QByteArray("\x01\x02\x03", 3)},
    {1, std::nullopt, QByteArray("zelle")},
    {2, 7, QByteArray("")},
    {-5, 0, QByteArray(300, '\x7f')},
    {3, 1, QByteArray("\x00", 1)},
};

class DbRowAppenderTest : public ::testing::Test {
protected:
    DbRowAppenderTest() : db(Durability::Scratch) { db.SetPath(folder.Path()); }

    void Define(Table& t)
    {
        t.SetFieldDefs({{"A", FieldKind::Integer}, {"B", FieldKind::Integer}, {"CELL", FieldKind::Blob}});
        t.SetIndexDefs({{"A", "B"}, {"B"}});
    }

    // Every statement of one result row joined by "|", one string per row.
    std::vector<std::string> Select(const QString& file, const char* sql)
    {
        std::vector<std::string> rows;
        sqlite3* handle = nullptr;
        EXPECT_EQ(sqlite3_open_v2(folder.File(file).toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row += (i ? "|" : "") + std::string(text ? text : "NULL");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(handle);
        return rows;
    }
    std::vector<std::string> Schema(const QString& file)
    {
        return Select(file, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY rowid");
    }
    std::vector<std::string> Rows(const QString& file)
    {
        return Select(file, "SELECT rowid, A, B, typeof(CELL), hex(CELL) FROM data ORDER BY rowid");
    }

    // The reference: the rows appended one by one through the cursor.
    void AppendOneByOne(const QString& file)
    {
        Table t(db, file);
        Define(t);
        t.CreateTable();
        t.Open();
        for (const TRow& row : kRows) {
            t.Append();
            t.FieldByName("A").SetInteger(row.a);
            if (row.b)
                t.FieldByName("B").SetInteger(*row.b);
            t.FieldByName("CELL").SetBlob(row.cell);
            t.Post();
        }
        t.Close();
    }

    static void Append(RowAppender& rows, const TRow& row)
    {
        rows.SetInteger(0, row.a);
        if (row.b)
            rows.SetInteger(1, *row.b);
        rows.SetBlob(2, row.cell);
        rows.Post();
    }

    testsupport::TempFolder folder;
    Database db;
};

TEST_F(DbRowAppenderTest, RowsLeaveTheFileThatAppendsOneByOneLeave)
{
    AppendOneByOne("ONEBYONE.DB");
    const std::vector<std::string> schema = Schema("ONEBYONE.DB");
    ASSERT_EQ(schema.size(), 3u);

    Table t(db, "BULK.DB");
    Define(t);
    t.CreateTable();
    t.Open();
    {
        Transaction transaction(db);
        RowAppender rows(t);
        for (const TRow& row : kRows)
            Append(rows, row);
        rows.Finish();
        transaction.Commit();
    }
    // The cursor runs over the new rows.
    ASSERT_EQ(t.RecordCount(), int(kRows.size()));
    t.First();
    EXPECT_EQ(t.FieldByName("A").AsInteger(), 3);
    EXPECT_EQ(t.FieldByName("CELL").AsBlob(), kRows[0].cell);
    // Lookups through the index find them.
    t.SetFilter({{"A", 3}, {"B", 1}});
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("CELL").AsBlob(), kRows[4].cell);
    t.ClearFilter();
    t.Close();

    EXPECT_EQ(Schema("BULK.DB"), schema);
    EXPECT_EQ(Rows("BULK.DB"), Rows("ONEBYONE.DB"));
    EXPECT_EQ(Select("BULK.DB", "PRAGMA integrity_check"), std::vector<std::string>{"ok"});

    // Outside a transaction, behind rows already there: the rows follow them
    // and the indexes stay as they are.
    t.Open();
    {
        RowAppender rows(t);
        Append(rows, kRows[1]);
        rows.Finish();
    }
    EXPECT_EQ(t.RecordCount(), int(kRows.size()) + 1);
    t.Close();
    const std::vector<std::string> all = Rows("BULK.DB");
    ASSERT_EQ(all.size(), kRows.size() + 1);
    EXPECT_EQ(all.back(), Rows("ONEBYONE.DB")[1].replace(0, 1, std::to_string(kRows.size() + 1)));
    EXPECT_EQ(Schema("BULK.DB"), schema);
}

TEST_F(DbRowAppenderTest, AFailureInsideATransactionLeavesTheTableAsItWas)
{
    AppendOneByOne("ONEBYONE.DB");
    Table t(db, "BULK.DB");
    Define(t);
    t.CreateTable();
    t.Open();
    try {
        Transaction transaction(db);
        RowAppender rows(t);
        Append(rows, kRows[0]);
        Append(rows, kRows[1]);
        throw EInOutError(QStringLiteral("abgebrochen"));
    } catch (const EInOutError&) {
    }
    t.Close();
    EXPECT_TRUE(Rows("BULK.DB").empty());
    EXPECT_EQ(Schema("BULK.DB"), Schema("ONEBYONE.DB"));
}

TEST_F(DbRowAppenderTest, FieldsOfAnotherKindAndNumberedTablesAreRefused)
{
    Table t(db, "BULK.DB");
    Define(t);
    t.CreateTable();
    EXPECT_THROW(RowAppender{t}, EDatabaseError); // not open
    t.Open();
    {
        RowAppender rows(t);
        EXPECT_THROW(rows.SetBlob(0, std::span<const char>("x", 1)), EDatabaseError);
        EXPECT_THROW(rows.SetInteger(2, 1), EDatabaseError);
        EXPECT_THROW(rows.SetInteger(3, 1), EDatabaseError);
    }
    EXPECT_EQ(t.RecordCount(), 0);
    t.Close();

    Table numbered(db, "NUMBERED.DB");
    numbered.SetFieldDefs({{"NR", FieldKind::AutoInc}, {"A", FieldKind::Integer}});
    numbered.CreateTable();
    numbered.Open();
    EXPECT_THROW(RowAppender{numbered}, EDatabaseError);
}

} // namespace
