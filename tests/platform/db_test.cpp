#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace platform;
using namespace platform::db;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {

class DbTest : public ::testing::Test {
protected:
    DbTest() : db(Durability::Scratch) { db.SetPath(folder.Path()); }

    // The overflow table of a cube with three dimensions.
    void MakeCells(const QString& name = QStringLiteral("ALEA.DB"))
    {
        Table t(db, name);
        t.SetFieldDefs({{"KST", FieldKind::Integer}, {"KA", FieldKind::Integer}, {"TIME", FieldKind::Integer},
                        {"CELL", FieldKind::Blob}});
        t.SetIndexDefs({{"KST", "KA", "TIME"}});
        t.CreateTable();
    }

    void AppendCell(Table& t, int kst, int ka, int time, const QByteArray& cell)
    {
        t.Append();
        t.FieldByName("KST").SetInteger(kst);
        t.FieldByName("KA").SetInteger(ka);
        t.FieldByName("TIME").SetInteger(time);
        t.FieldByName("CELL").SetBlob(cell);
        t.Post();
    }

    // The CELL blobs that the cursor runs over, in its order.
    static QList<QByteArray> Cells(Table& t)
    {
        QList<QByteArray> cells;
        for (t.First(); !t.Eof(); t.Next())
            cells.append(t.FieldByName("CELL").AsBlob());
        return cells;
    }

    template <typename F>
    static QString ErrorOf(F&& f)
    {
        try {
            f();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    }

    testsupport::TempFolder folder;
    Database db;
};

TEST_F(DbTest, RowsComeBackInInsertionOrderThroughAppendEditAndDelete)
{
    MakeCells();
    Table t(db, "ALEA.DB");
    t.Open();
    EXPECT_TRUE(t.Eof());
    AppendCell(t, 9, 0, 0, "c");
    AppendCell(t, 1, 0, 0, "a");
    AppendCell(t, 5, 0, 0, "b");
    EXPECT_EQ(Cells(t), (QList<QByteArray>{"c", "a", "b"}));

    // Deleting the last row and appending again must not reorder: the new row is last.
    t.First();
    t.Next();
    t.Next();
    t.Delete();
    EXPECT_TRUE(t.Eof());
    AppendCell(t, 0, 0, 0, "d");
    // Delete leaves the cursor on the row that followed.
    t.First();
    t.Delete();
    EXPECT_EQ(t.FieldByName("KST").AsInteger(), 1);

    t.Edit();
    t.FieldByName("CELL").SetBlob("A");
    t.Post();
    t.Close();

    t.Open();
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(Cells(t), (QList<QByteArray>{"A", "d"}));
    EXPECT_EQ(t.FieldByName("KST").AsInteger(), 0) << "reading at Eof gives null values";
}

TEST_F(DbTest, EveryFieldKindKeepsItsValue)
{
    Table t(db, "ALL.DB");
    t.SetFieldDefs({{"I", FieldKind::Integer}, {"B", FieldKind::Boolean}, {"F", FieldKind::Float},
                    {"S", FieldKind::String}, {"X", FieldKind::Blob}});
    t.CreateTable();
    t.Open();
    const QByteArray bytes("\0\1\xFF\0", 4);
    const QString text = QString::fromUtf8("Übergabe \"x\" 'y' ß€");
    t.Append();
    t.FieldByName("i").SetInteger(-2147483647 - 1);
    t.FieldByName("B").SetBoolean(true);
    t.FieldByName("F").SetFloat(0.1);
    t.FieldByName("S").SetString(text);
    t.FieldByName("X").SetBlob(bytes);
    t.Post();
    t.Append();
    t.FieldByName("X").SetBlob(QByteArray());
    t.Post();
    t.Close();

    t.Open();
    EXPECT_EQ(t.FieldByName("I").AsInteger(), -2147483647 - 1);
    EXPECT_TRUE(t.FieldByName("B").AsBoolean());
    EXPECT_EQ(t.FieldByName("F").AsFloat(), 0.1);
    EXPECT_EQ(t.FieldByName("S").AsString(), text);
    EXPECT_EQ(t.FieldByName("X").AsBlob(), bytes);
    t.Next();
    // Unset fields read as null; an empty blob stays apart from null.
    EXPECT_TRUE(t.FieldByName("I").IsNull());
    EXPECT_EQ(t.FieldByName("I").AsInteger(), 0);
    EXPECT_EQ(t.FieldByName("S").AsString(), QString());
    EXPECT_FALSE(t.FieldByName("X").IsNull());
    EXPECT_TRUE(t.FieldByName("X").AsBlob().isEmpty());

    // The field kinds come from the file when no definitions are given.
    Table plain(db, "ALL.DB");
    plain.Open();
    ASSERT_EQ(plain.FieldCount(), 5);
    EXPECT_EQ(plain.FieldDefAt(2).kind, FieldKind::Float);
    EXPECT_EQ(plain.FieldDefAt(4).name, QStringLiteral("X"));

    // Values are converted to the field's kind; what does not fit is refused.
    t.Edit();
    t.FieldByName("I").SetValue(QStringLiteral("42"));
    EXPECT_EQ(t.FieldByName("I").AsValue(), Value(42));
    t.FieldByName("F").SetInteger(3);
    EXPECT_EQ(t.FieldByName("F").AsValue(), Value(3.0));
    EXPECT_THROW(t.FieldByName("I").SetValue(5000000000LL), EDatabaseError);
    EXPECT_THROW(t.FieldByName("I").SetBlob("x"), EDatabaseError);
    t.Cancel();
    EXPECT_TRUE(t.FieldByName("I").IsNull()) << "Cancel drops the edit";
    EXPECT_THROW(t.FieldByName("I").SetInteger(1), EDatabaseError) << "not in edit mode";
    EXPECT_EQ(ErrorOf([&] { t.FieldByName("NOPE"); }),
              QStringLiteral("Die Tabelle \"ALL.DB\" hat kein Feld \"NOPE\"."));
}

TEST_F(DbTest, FieldNamesAreOneWhateverTheirCase)
{
    Table twice(db, "TWICE.DB");
    twice.SetFieldDefs({{"KST", FieldKind::Integer}, {"Name", FieldKind::String}, {"kst", FieldKind::Integer}});
    EXPECT_EQ(ErrorOf([&] { twice.CreateTable(); }),
              QStringLiteral("Die Tabelle \"TWICE.DB\" kann nicht angelegt werden: das Feld \"kst\" ist doppelt."));
    Table unknown(db, "INDEX.DB");
    unknown.SetFieldDefs({{"KST", FieldKind::Integer}});
    unknown.SetIndexDefs({{"kst", "KA"}});
    EXPECT_EQ(ErrorOf([&] { unknown.CreateTable(); }),
              QStringLiteral("Die Tabelle \"INDEX.DB\" kann nicht angelegt werden: der Index nennt das unbekannte "
                             "Feld \"KA\"."));
}

TEST_F(DbTest, FiltersOnSeveralFieldsFindOnlyMatchingRows)
{
    MakeCells();
    Table t(db, "ALEA.DB");
    t.Open();
    AppendCell(t, 1, 2, 3, "a");
    AppendCell(t, 1, 2, 4, "b");
    AppendCell(t, 1, 5, 3, "c");
    AppendCell(t, 7, 2, 3, "d");
    AppendCell(t, 1, 2, 4, "e");

    t.SetFilter({{"KST", 1}, {"KA", 2}, {"TIME", 4}});
    EXPECT_EQ(Cells(t), (QList<QByteArray>{"b", "e"}));
    t.SetFilter({{"KST", 1}, {"KA", 2}, {"TIME", 9}});
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_THROW(t.Edit(), EDatabaseError);
    t.SetFilter({{"TIME", 3}});
    EXPECT_EQ(Cells(t), (QList<QByteArray>{"a", "c", "d"}));

    // Deleting every filtered row leaves the others.
    t.First();
    while (!t.Eof())
        t.Delete();
    t.ClearFilter();
    EXPECT_EQ(Cells(t), (QList<QByteArray>{"b", "e"}));

    // A filter set before Open applies at Open; an unknown field is refused.
    t.Close();
    t.SetFilter({{"KST", 1}, {"TIME", 4}});
    t.Open();
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_THROW(t.SetFilter({{"DIM", 1}}), EDatabaseError);
    EXPECT_EQ(t.RecordCount(), 0) << "a failed filter shows nothing";
}

TEST_F(DbTest, QuotesInValuesAreDataNeverSql)
{
    Table t(db, "NAMES.DB");
    t.SetFieldDefs({{"NAME", FieldKind::String}, {"N", FieldKind::Integer}});
    t.CreateTable();
    t.Open();
    const QString evil = QStringLiteral("x' OR 1=1 --");
    const QString names[] = {QStringLiteral("x"), evil, QStringLiteral("y\" OR \"1\"=\"1"), QStringLiteral("z")};
    int n = 0;
    for (const QString& name : names) {
        t.Append();
        t.FieldByName("NAME").SetString(name);
        t.FieldByName("N").SetInteger(++n);
        t.Post();
    }
    t.SetFilter({{"NAME", evil}});
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("N").AsInteger(), 2);
    t.Close();

    Query q(db);
    q.SetSql(QStringLiteral("SELECT N FROM NAMES.DB WHERE NAME = :NAME"));
    for (const QString& name : names) {
        q.SetParam("name", name);
        q.Open();
        ASSERT_EQ(q.RecordCount(), 1) << name.toStdString();
        EXPECT_EQ(q.FieldByName("N").AsString(), QString::number(&name - names + 1));
    }
    q.SetSql(QStringLiteral("DELETE FROM NAMES.DB WHERE NAME = :NAME"));
    q.SetParam("NAME", evil);
    EXPECT_EQ(q.ExecSql(), 1);

    // A field name from code is quoted as an identifier.
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

TEST_F(DbTest, QueriesNameTablesAsTheProgramWritesThem)
{
    MakeCells("KST.DB");
    {
        Table t(db, "KST.DB");
        t.Open();
        for (int i = 0; i < 6; ++i)
            AppendCell(t, i % 3, i, 0, QByteArray::number(i));
    }
    Query q(db);
    // The cube's element delete: the full path in double quotes, the dimension quoted.
    q.SetSql("DELETE FROM " + QuoteIdentifier(db.FilePath("KST.DB")) + "\n WHERE (" + QuoteIdentifier("KST")
             + " = :DIM)");
    EXPECT_EQ(q.ParamNames(), QStringList{"DIM"});
    q.SetParam("DIM", 1);
    EXPECT_EQ(q.ExecSql(), 2);

    // Bare NAME.DB in any case, ORDER BY, and a bare name after UPDATE.
    q.SetSql(QStringLiteral("SELECT * FROM kst.db\n WHERE (KST <> :K)\n ORDER BY KST DESC, KA"));
    q.SetParam("K", 5);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 4);
    EXPECT_EQ(q.FieldCount(), 4);
    EXPECT_EQ(q.FieldDefAt(3).kind, FieldKind::Blob);
    QList<int> order;
    for (q.First(); !q.Eof(); q.Next())
        order.append(q.FieldByName("KA").AsInteger());
    EXPECT_EQ(order, (QList<int>{2, 5, 0, 3}));

    q.SetSql(QStringLiteral("UPDATE KST SET TIME = TIME + :D WHERE KST = 0"));
    q.SetParam("D", 7);
    EXPECT_EQ(q.ExecSql(), 2);
    q.SetSql(QStringLiteral("SELECT COUNT(*) AS N, SUM(TIME) AS S FROM \"KST.DB\""));
    q.Open();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 4);
    EXPECT_EQ(q.FieldByName("S").AsInteger(), 14);

    struct Case { QString sql; QString error; };
    const Case refused[] = {
        {"SELECT * FROM KST.DB WHERE KST = :X", "Kein Wert für den Parameter \"X\"."},
        {"DELETE FROM KST.DB; DROP TABLE data", "Die Abfrage darf nur eine Anweisung enthalten."},
        {"SELECT * FROM KST.DB, ALEA.DB", "Eine Abfrage kann nur eine Tabelle verwenden."},
        {"SELECT 1", "Die Abfrage nennt keine Tabelle."},
        {"SELECT * FROM NONE.DB", "Die Tabelle \"NONE.DB\" wurde nicht gefunden."},
        {"SELECT * FROM \"/etc/KST.DB\"", "Die Tabelle \"/etc/KST.DB\" liegt nicht im Ordner der Datenbank."},
        {"SELECT * FROM \"../KST.DB\"", "\"../KST.DB\" ist kein gültiger Tabellenname."},
        {"DELETE FROM KST.DB", "Die Anweisung liefert keine Datenmenge."},
    };
    MakeCells("ALEA.DB");
    for (const Case& c : refused) {
        q.SetSql(c.sql);
        EXPECT_EQ(ErrorOf([&] { q.Open(); }), c.error) << c.sql.toStdString();
    }
    q.SetSql(QStringLiteral("SELECT COUNT(*) AS N FROM KST.DB"));
    q.Open();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 4) << "nothing was deleted by the refused statements";
    EXPECT_FALSE(db.IsOpen("KST.DB")) << "a query holds its table only while it runs";
}

TEST_F(DbTest, ReadOnlyQueriesOnlyRead)
{
    MakeCells("DD.DB");
    Query q(db);
    q.SetReadOnly(true);
    q.SetSql(QStringLiteral("WITH t AS (SELECT * FROM DD.DB) SELECT COUNT(*) FROM t"));
    q.Open();
    EXPECT_EQ(q.FieldAt(0).AsInteger(), 0);
    for (const char* sql : {"DELETE FROM DD.DB", "PRAGMA DD.DB.table_info", "INSERT INTO DD.DB (KST) VALUES (1)",
                            "ATTACH 'x.DB' AS DD", "UPDATE DD.DB SET KST = 1"}) {
        q.SetSql(QString::fromUtf8(sql));
        EXPECT_THROW(q.Open(), EDatabaseError) << sql;
        EXPECT_THROW(q.ExecSql(), EDatabaseError) << sql;
    }
}

TEST_F(DbTest, DamagedOrForeignFilesRaiseAGermanError)
{
    MakeCells();
    const QString expected = QStringLiteral("Die Tabelle \"ALEA.DB\" ist beschädigt oder keine Tabellendatei.");
    auto openAndReadAll = [&] {
        Table t(db, "ALEA.DB");
        t.Open();
        Cells(t);
    };
    {
        Table t(db, "ALEA.DB");
        t.Open();
        Transaction tx(db);
        for (int i = 0; i < 3000; ++i)
            AppendCell(t, i, i, i, QByteArray(60, 'x'));
        tx.Commit();
    }
    const QByteArray good = ReadAll(db.FilePath("ALEA.DB"));
    ASSERT_GT(good.size(), 8 * 4096);

    WriteAll(db.FilePath("ALEA.DB"), QByteArray("Paradox table, not ours") + QByteArray(5000, '\x07'));
    EXPECT_EQ(ErrorOf(openAndReadAll), expected);

    // Cut in the middle, and garbage over the pages after the first.
    WriteAll(db.FilePath("ALEA.DB"), good.left(good.size() / 2 + 100));
    EXPECT_EQ(ErrorOf(openAndReadAll), expected);
    QByteArray scrambled = good;
    for (qsizetype i = 4096; i < scrambled.size(); i += 7)
        scrambled[i] = static_cast<char>(i * 31);
    WriteAll(db.FilePath("ALEA.DB"), scrambled);
    EXPECT_EQ(ErrorOf(openAndReadAll), expected);
    WriteAll(db.FilePath("ALEA.DB"), QByteArray());
    EXPECT_EQ(ErrorOf(openAndReadAll), expected);
    EXPECT_TRUE(db.OpenTables().isEmpty());

    // SQLite files that are not our tables.
    auto writeForeign = [&](const char* sql) {
        QFile::remove(db.FilePath("ALEA.DB"));
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db.FilePath("ALEA.DB").toUtf8().constData(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(h);
    };
    writeForeign("CREATE TABLE other (KST INTEGER)");
    EXPECT_EQ(ErrorOf(openAndReadAll), expected);
    writeForeign("CREATE TABLE data (KST INTEGER, CELL BLOB);"
                 "CREATE TRIGGER t AFTER INSERT ON data BEGIN DELETE FROM data; END");
    EXPECT_EQ(ErrorOf(openAndReadAll), expected);
    writeForeign("CREATE TABLE data (KST INTEGER, CELL VARCHAR)");
    EXPECT_EQ(ErrorOf(openAndReadAll), expected);

    // One of ours, but without the fields the caller expects.
    writeForeign("CREATE TABLE data (KST INTEGER, KA INTEGER, TIME INTEGER)");
    Table t(db, "ALEA.DB");
    t.SetFieldDefs({{"KST", FieldKind::Integer}, {"CELL", FieldKind::Blob}});
    EXPECT_EQ(ErrorOf([&] { t.Open(); }), QStringLiteral("Die Tabelle \"ALEA.DB\" hat kein Feld \"CELL\"."));
    t.SetFieldDefs({{"KST", FieldKind::Float}});
    EXPECT_EQ(ErrorOf([&] { t.Open(); }),
              QStringLiteral("Das Feld \"KST\" der Tabelle \"ALEA.DB\" hat nicht den erwarteten Typ."));
    EXPECT_FALSE(t.Active());

    Table missing(db, "GONE.DB");
    EXPECT_EQ(ErrorOf([&] { missing.Open(); }), QStringLiteral("Die Tabelle \"GONE.DB\" wurde nicht gefunden."));
}

TEST_F(DbTest, EveryHandleClosesBeforeTheFilesArePackedOrDeleted)
{
    MakeCells("A.DB");
    MakeCells("B.DB");
    Table a(db, "A.DB");
    Table a2(db, "A.DB");
    Table b(db, "B.DB");
    a.Open();
    a2.Open();
    b.Open();
    AppendCell(a, 1, 1, 1, "one");
    b.Append();
    b.FieldByName("CELL").SetBlob("pending");
    EXPECT_EQ(db.OpenTables().size(), 2);
    EXPECT_EQ(ErrorOf([&] { db.CheckClosed("A.DB"); }), QStringLiteral("Die Tabelle \"A.DB\" ist noch geöffnet."));
    EXPECT_THROW(a.CreateTable(), EDatabaseError);

    a.Close();
    EXPECT_TRUE(db.IsOpen("A.DB")) << "the second handle still holds it";
    db.CloseAll();
    EXPECT_FALSE(db.IsOpen("A.DB"));
    EXPECT_FALSE(db.IsOpen("B.DB"));
    EXPECT_NO_THROW(db.CheckClosed("A.DB"));
    EXPECT_FALSE(a2.Active());

    // The closed file is complete: a copy of it reads back, the edit pending at CloseAll included.
    ASSERT_TRUE(QFile::copy(db.FilePath("B.DB"), folder.File("COPY.DB")));
    ASSERT_TRUE(QFile::remove(db.FilePath("B.DB")));
    EXPECT_FALSE(db.TableExists("B.DB"));
    Table copy(db, "COPY.DB");
    copy.Open();
    EXPECT_EQ(Cells(copy), QList<QByteArray>{"pending"});

    // Table files lie in the folder or below it, found in any case.
    EXPECT_EQ(db.FilePath("copy.db"), folder.File("COPY.DB"));
    EXPECT_EQ(db.FilePath("VARI_1\\EKZDS.DB"), folder.File("VARI_1/EKZDS.DB"));
    EXPECT_EQ(db.FilePath(folder.File("VARI_1/EKZDS.DB")), folder.File("VARI_1/EKZDS.DB"));
    for (const char* outside : {"../A.DB", "VARI_1/../../A.DB", "/etc/A.DB", "", "VARI_1/"})
        EXPECT_THROW(db.FilePath(QString::fromUtf8(outside)), EDatabaseError) << outside;
}

TEST_F(DbTest, TablesInAVariantFolderWorkByFullPath)
{
    ASSERT_TRUE(QDir(folder.Path()).mkdir("VARI_2"));
    const QString path = folder.File("VARI_2/EKZDS.DB");
    MakeCells(path);
    Table t(db, path);
    t.Open();
    AppendCell(t, 4, 0, 0, "v");
    AppendCell(t, 5, 0, 0, "w");
    EXPECT_EQ(db.OpenTables(), QStringList{"VARI_2/EKZDS.DB"});
    // A query on a file that a table holds runs on the table's connection.
    Query q(db);
    q.SetSql("DELETE FROM " + QuoteIdentifier(path) + " WHERE (" + QuoteIdentifier("KST") + " = :DIM)");
    q.SetParam("DIM", 4);
    EXPECT_EQ(q.ExecSql(), 1);
    t.ClearFilter();
    EXPECT_EQ(Cells(t), QList<QByteArray>{"w"});
}

TEST_F(DbTest, TransactionsCommitOrRollBackTheRowsOfEveryFile)
{
    MakeCells();
    Table t(db, "ALEA.DB");
    t.Open();
    {
        Transaction tx(db);
        AppendCell(t, 1, 1, 1, "kept");
        tx.Commit();
    }
    try {
        Transaction tx(db);
        AppendCell(t, 2, 2, 2, "dropped");
        throw EAbort();
    } catch (const EAbort&) {
    }
    EXPECT_EQ(Cells(t), QList<QByteArray>{"kept"});

    // A file closed inside a transaction commits its part, so that it can be packed.
    {
        Transaction tx(db);
        AppendCell(t, 3, 3, 3, "closed");
        t.Close();
        EXPECT_FALSE(db.IsOpen("ALEA.DB"));
    }
    t.Open();
    EXPECT_EQ(Cells(t), (QList<QByteArray>{"kept", "closed"}));
    t.EmptyTable();
    EXPECT_EQ(t.RecordCount(), 0);
}

TEST(SqlNames, FindsTableNamesOutsideStringsAndComments)
{
    const QString sql = QStringLiteral(
        "SELECT 'DD.DB', \"a.DB\" FROM \"/w/KST.DB\" -- B.DB\n JOIN x.db ON 1 /* C.DB */ WHERE y IN (SELECT * FROM"
        " ABU) AND main.data.z AND [Q.DB] AND :P.DB");
    QStringList names;
    for (const SqlTableRef& ref : FindTableRefs(sql))
        names.append(ref.name + (ref.bare ? "?" : "") + "@" + sql.mid(ref.begin, ref.end - ref.begin));
    EXPECT_EQ(names, (QStringList{"a.DB@\"a.DB\"", "/w/KST.DB@\"/w/KST.DB\"", "x.db@x.db", "ABU?@ABU"}));
    EXPECT_EQ(FindParamNames(QStringLiteral("a = :VARI AND b = ':X' AND c = :vari OR d = :ID_1")),
              (QStringList{"VARI", "ID_1"}));
}

} // namespace
