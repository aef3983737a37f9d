#include "platform/db/connection.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <ostream>

// Failure messages show texts as texts.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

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

// Whatever the engine refuses reaches the user in German: the engine's own
// (English) text may follow on a detail line, never inside the sentence.
TEST_F(DbTest, EngineRefusalsReachTheUserInGerman)
{
    MakeCells("DD.DB");
    const QString deep = QStringLiteral("SELECT * FROM DD.DB WHERE ") + QString(2000, u'(') + u'1' + QString(2000, u')');
    const struct {
        QString sql;
        bool readOnly;
        const char* engine; // what the engine says, on the detail line
    } cases[] = {
        {QStringLiteral("SELEC * FROM DD.DB"), true, "syntax error"},
        {QStringLiteral("SELECT NOSUCH FROM DD.DB"), true, "no such column"},
        {deep, true, "parser stack overflow"},
        {QStringLiteral("SELECT load_extension('x') FROM DD.DB"), true, nullptr},
        {QStringLiteral("PRAGMA DD.DB.table_info"), true, nullptr},
        {QStringLiteral("DELETE FROM DD.DB"), true, nullptr},
        {QStringLiteral("ATTACH 'DD.DB' AS y"), false, nullptr},
        {QStringLiteral("INSERT INTO DD.DB (NOSUCH) VALUES (1)"), false, "NOSUCH"},
        {QStringLiteral("SELECT * FROM DD.DB WHERE ") + deep.mid(26), false, "parser stack overflow"},
    };
    static const QRegularExpression english(
        QStringLiteral("\\b(syntax|error|overflow|authorized|attached|such|near|too many|database)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QString detail = QStringLiteral("\n\nMeldung der Datenbank: ");
    Query q(db);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.left(60).toStdString());
        q.SetReadOnly(c.readOnly);
        q.SetSql(c.sql);
        const QString message = ErrorOf([&] { c.readOnly ? q.Open() : (void)q.ExecSql(); });
        ASSERT_NE(message, QStringLiteral("<no error>"));
        const QString sentence = message.section(detail, 0, 0);
        EXPECT_FALSE(sentence.contains(english)) << message.toStdString();
        EXPECT_TRUE(sentence.startsWith(QStringLiteral("Die ")) || sentence.startsWith(QStringLiteral("Erlaubt ")))
            << message.toStdString();
        if (c.engine) {
            EXPECT_TRUE(message.section(detail, 1).contains(QString::fromLatin1(c.engine))) << message.toStdString();
        }
    }

    // A table the engine cannot make (more fields than a connection allows)
    // says so in German too.
    std::vector<FieldDef> fields;
    for (int i = 0; i < 600; ++i)
        fields.push_back({QStringLiteral("F%1").arg(i), FieldKind::Integer});
    Table bad(db, QStringLiteral("BAD.DB"));
    bad.SetFieldDefs(fields);
    const QString message = ErrorOf([&] { bad.CreateTable(); });
    EXPECT_EQ(message.section(detail, 0, 0),
              QStringLiteral("Die Tabelle \"BAD.DB\" kann nicht angelegt werden."));
    EXPECT_TRUE(message.section(detail, 1).contains(QStringLiteral("too many columns"))) << message.toStdString();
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
    for (const char* outside : {"../A.DB", "VARI_1/../../A.DB", "/etc/A.DB", "", "VARI_1/"}) {
        EXPECT_THROW(db.FilePath(QString::fromUtf8(outside)), EDatabaseError) << outside;
        // Also while no table is open, when the answer needs no look at the folder.
        db.CloseAll();
        EXPECT_THROW(db.CheckClosed(QString::fromUtf8(outside)), EDatabaseError) << outside;
    }
}

TEST_F(DbTest, ATableNameIsFoundInAnyCaseButOnlyAsAFile)
{
    MakeCells("Hlp.db");
    MakeCells(".Versteckt.DB");
    MakeCells("Übersicht.db");
    ASSERT_TRUE(QDir(folder.Path()).mkdir("abu.db"));
    EXPECT_EQ(db.FilePath("HLP.DB"), folder.File("Hlp.db"));
    EXPECT_EQ(db.FilePath(".VERSTECKT.db"), folder.File(".Versteckt.DB"));
    // Letters beyond ASCII fold too; a name that merely looks alike does not match.
    EXPECT_EQ(db.FilePath("üBERSICHT.DB"), folder.File("Übersicht.db"));
    EXPECT_FALSE(db.TableExists("UBERSICHT.DB"));
    // A folder of that name is no table file: the name stays as asked.
    EXPECT_EQ(db.FilePath("ABU.DB"), folder.File("ABU.DB"));
    EXPECT_FALSE(db.TableExists("ABU.DB"));
    // Where names keep their case, two spellings of one name give the same
    // answer however the folder happens to list them.
    ASSERT_TRUE(QFile::copy(folder.File("Hlp.db"), folder.File("HLP.db")));
    EXPECT_EQ(db.FilePath("hlp.DB"), folder.File("HLP.db"));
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

// A rollback journal of the table at `tablePath`, taken from the disk while
// a transaction that emptied the table ran, so that SQLite finds it hot.
// When superJournal is given, the record of a super-journal that names it is
// appended as SQLite writes one at the end of a journal: 4-byte page number,
// the name, 4-byte name length, 4-byte checksum (the name's bytes added as
// signed chars), the 8 magic bytes; all numbers big-endian.
QByteArray HotJournal(const QString& tablePath, const QByteArray& superJournal = {})
{
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open(tablePath.toUtf8().constData(), &h), SQLITE_OK);
    // Without syncing, the journal header carries its magic from the start.
    EXPECT_EQ(sqlite3_exec(h, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; BEGIN; DELETE FROM data",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    QByteArray journal = ReadAll(tablePath + "-journal");
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    EXPECT_GT(journal.size(), 512);
    if (superJournal.isEmpty())
        return journal;
    auto be32 = [](quint32 v) {
        return testsupport::Bytes({int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)});
    };
    quint32 checksum = 0;
    for (char c : superJournal)
        checksum += static_cast<quint32>(static_cast<qint32>(static_cast<signed char>(c)));
    return journal + be32(0x40000000 / 4096 + 1) + superJournal + be32(quint32(superJournal.size()))
           + be32(checksum) + testsupport::Bytes({0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7});
}

TEST_F(DbTest, StrayJournalsBesideATableNeitherReplayNorDeleteOtherFiles)
{
    // A file of the user's outside the working folder, named by a crafted
    // journal as its super-journal: SQLite deletes a super-journal whose
    // children no longer point back to it.
    testsupport::TempFolder outside;
    const QString victim = outside.File("Bilanz 2024.txt");
    WriteAll(victim, "wichtige Zahlen\n");

    MakeCells();
    {
        Table t(db, "ALEA.DB");
        t.Open();
        AppendCell(t, 1, 2, 3, "committed");
    }
    const QString table = db.FilePath("ALEA.DB");
    const QByteArray journal = HotJournal(table, victim.toUtf8());

    // The working folder: whatever lies beside a table came with a project
    // file (the program keeps its journals in memory there) and goes.
    WriteAll(table + "-journal", journal);
    WriteAll(table + "-wal", QByteArray(4096, '\x01'));
    WriteAll(folder.File("ALEA.db-JOURNAL"), journal);
    {
        Table t(db, "ALEA.DB");
        t.Open();
        EXPECT_EQ(Cells(t), QList<QByteArray>{"committed"});
    }
    EXPECT_EQ(ReadAll(victim), "wichtige Zahlen\n");
    for (const char* stray : {"ALEA.DB-journal", "ALEA.DB-wal", "ALEA.db-JOURNAL"})
        EXPECT_FALSE(QFileInfo::exists(folder.File(stray))) << stray;

    // A table created anew never meets an old journal either.
    WriteAll(table + "-journal", journal);
    MakeCells();
    EXPECT_FALSE(QFileInfo::exists(table + "-journal"));

    // Elsewhere a journal may be the program's own after a crash and is
    // replayed, but no file besides the table's own journal is deleted: the
    // replay that would delete the named file fails, and the next open shows
    // the committed rows.
    testsupport::TempFolder dataFolder;
    Database durable;
    durable.SetPath(dataFolder.Path());
    {
        Table t(durable, "HLP.DB");
        t.SetFieldDefs({{"CELL", FieldKind::Blob}});
        t.CreateTable();
        t.Open();
        t.Append();
        t.FieldByName("CELL").SetBlob("kept");
        t.Post();
    }
    WriteAll(durable.FilePath("HLP.DB") + "-journal", HotJournal(durable.FilePath("HLP.DB"), victim.toUtf8()));
    auto readAll = [&] {
        Table t(durable, "HLP.DB");
        t.Open();
        return Cells(t);
    };
    EXPECT_EQ(ErrorOf(readAll), QStringLiteral("Die Tabelle \"HLP.DB\" kann nicht geöffnet werden."));
    EXPECT_EQ(ReadAll(victim), "wichtige Zahlen\n");
    EXPECT_EQ(readAll(), QList<QByteArray>{"kept"});
}

TEST_F(DbTest, TheFileLayerForgetsATableOnceItsLastConnectionCloses)
{
    // Staged loads open tables under ever new folder names; a long run must
    // not keep one entry for each.
    const std::size_t before = detail::OpenTableFileCount();
    for (int i = 0; i < 20; ++i) {
        testsupport::TempFolder stage;
        Database staged(Durability::Scratch);
        staged.SetPath(stage.Path());
        Table t(staged, "LAGER.DB");
        t.SetFieldDefs({{"ID", FieldKind::Integer}});
        t.CreateTable();
        t.Open();
        EXPECT_EQ(detail::OpenTableFileCount(), before + 1);
        {
            // A second connection on the same file keeps it known after the first closes.
            Database other(Durability::Scratch);
            other.SetPath(stage.Path());
            Table second(other, "LAGER.DB");
            second.Open();
            EXPECT_EQ(detail::OpenTableFileCount(), before + 1);
        }
        EXPECT_EQ(detail::OpenTableFileCount(), before + 1);
    }
    EXPECT_EQ(detail::OpenTableFileCount(), before);

    // A file that fails its checks is forgotten as well.
    WriteAll(folder.File("FREMD.DB"), QByteArray(4096, 'x'));
    EXPECT_FALSE(ErrorOf([&] {
                     Table t(db, "FREMD.DB");
                     t.Open();
                 }).isEmpty());
    EXPECT_EQ(detail::OpenTableFileCount(), before);
}

TEST_F(DbTest, OnlyTheDefinitionsThatTheTableLayerWritesOpen)
{
    const QString damaged = QStringLiteral("Die Tabelle \"X.DB\" ist beschädigt oder keine Tabellendatei.");
    auto writeFile = [&](const char* sql) {
        QFile::remove(db.FilePath("X.DB"));
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db.FilePath("X.DB").toUtf8().constData(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(h);
    };
    // Each would run code of the file's when a row is read or written: a
    // generated column of 300 MB for every row, a default, a check, an index
    // on an expression; or change what a write does.
    const char* foreign[] = {
        "CREATE TABLE data (KST INTEGER, CELL BLOB, BIG BLOB AS (zeroblob(300000000)))",
        "CREATE TABLE data (KST INTEGER, CELL BLOB GENERATED ALWAYS AS (zeroblob(3)) STORED)",
        "CREATE TABLE data (KST INTEGER, CELL BLOB DEFAULT (zeroblob(300000000)))",
        "CREATE TABLE data (KST INTEGER CHECK (KST > 0), CELL BLOB)",
        "CREATE TABLE data (KST INTEGER NOT NULL, CELL BLOB)",
        "CREATE TABLE data (KST INTEGER UNIQUE, CELL BLOB)",
        "CREATE TABLE data (KST INTEGER PRIMARY KEY, CELL BLOB)",
        "CREATE TABLE data (KST INTEGER, CELL TEXT COLLATE NOCASE)",
        "CREATE TABLE data (KST INTEGER PRIMARY KEY, CELL BLOB) WITHOUT ROWID",
        "CREATE TABLE data (KST INTEGER, CELL BLOB) STRICT",
        "CREATE TABLE data (KST INTEGER, CELL BLOB); CREATE INDEX i ON data (length(CELL))",
        "CREATE TABLE data (KST INTEGER, CELL BLOB); CREATE UNIQUE INDEX i ON data (KST)",
        "CREATE TABLE data (KST INTEGER, CELL BLOB); CREATE INDEX i ON data (KST) WHERE KST > 0",
        "CREATE TABLE data (KST INTEGER, CELL BLOB); CREATE INDEX i ON data (KST DESC)",
        "CREATE TABLE data (KST INTEGER, CELL BLOB); CREATE INDEX i ON data (KST COLLATE NOCASE)",
        "CREATE TABLE data (KST INTEGER, CELL BLOB); ANALYZE; INSERT INTO data VALUES (1, x'00');"
        " CREATE INDEX i ON data (KST); ANALYZE",
        "CREATE TABLE data (KST INTEGER, CELL BLOB, FOREIGN KEY (KST) REFERENCES data (KST))",
        "CREATE TABLE \"DATA\" (KST INTEGER, CELL BLOB)",
    };
    for (const char* sql : foreign) {
        writeFile(sql);
        EXPECT_EQ(ErrorOf([&] { Table(db, "X.DB").Open(); }), damaged) << sql;
        Query q(db);
        q.SetSql(QStringLiteral("SELECT * FROM X.DB"));
        EXPECT_EQ(ErrorOf([&] { q.Open(); }), damaged) << sql;
    }

    // What the layer writes, and the same written bare, open.
    writeFile("CREATE TABLE data (KST INTEGER, CELL BLOB); CREATE INDEX ix1 ON data (KST, CELL)");
    EXPECT_EQ(ErrorOf([&] { Table(db, "X.DB").Open(); }), QStringLiteral("<no error>"));
    Table ours(db, "X.DB");
    ours.SetFieldDefs({{"K\"ST", FieldKind::Integer}, {"CELL", FieldKind::Blob}});
    ours.SetIndexDefs({{"CELL", "K\"ST"}, {"CELL"}});
    ours.CreateTable();
    EXPECT_EQ(ErrorOf([&] { ours.Open(); }), QStringLiteral("<no error>"));
}

TEST_F(DbTest, ValuesAreBoundedOnEveryConnection)
{
    // Neither a statement nor a row asks for more than 64 MB at once; a
    // value that is too big is refused with nothing written.
    MakeCells();
    Table t(db, "ALEA.DB");
    t.Open();
    AppendCell(t, 1, 1, 1, "small");
    const QString tooBig = QStringLiteral("Ein Wert der Tabelle \"ALEA.DB\" ist zu groß.");
    t.Append();
    t.FieldByName("CELL").SetBlob(QByteArray(64 * 1024 * 1024 + 1, 'x'));
    EXPECT_EQ(ErrorOf([&] { t.Post(); }), tooBig);
    t.Cancel();
    t.Close();
    t.Open();
    EXPECT_EQ(Cells(t), QList<QByteArray>{"small"});

    Query q(db);
    q.SetSql(QStringLiteral("SELECT zeroblob(999999999) AS Z FROM ALEA.DB"));
    EXPECT_EQ(ErrorOf([&] { q.Open(); }), tooBig);
    // Up to the bound, values of any size are the program's own business.
    q.SetSql(QStringLiteral("SELECT length(zeroblob(5000000)) AS Z FROM ALEA.DB"));
    q.Open();
    EXPECT_EQ(q.FieldByName("Z").AsInteger(), 5000000);
}

TEST_F(DbTest, FreeQueriesAreBoundedAndCanBeCancelled)
{
    MakeCells("DD.DB");
    Table t(db, "DD.DB");
    t.Open();
    for (int i = 0; i < 3; ++i)
        AppendCell(t, i, i, i, "c");
    // The table stays open: the free queries share its connection.
    const QString endless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"
                                           " SELECT count(*) FROM c WHERE x > (SELECT count(*) FROM DD.DB)");
    auto numbers = [](int count, const char* select) {
        return QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) %2")
            .arg(count)
            .arg(QString::fromUtf8(select));
    };
    const QString tooLong = QStringLiteral("Die Abfrage wurde abgebrochen, weil sie zu lange lief.");
    const QString cancelled = QStringLiteral("Die Abfrage wurde abgebrochen.");
    Query q(db);
    q.SetReadOnly(true);
    QueryBounds tight;
    tight.memoryBytes = 16 * 1024 * 1024;
    tight.resultBytes = 4 * 1024 * 1024;
    struct Case {
        QString sql;
        QueryBounds bounds;
        QString error;
    };
    const Case cases[] = {
        {endless, {}, tooLong},
        {endless, {.steps = 1'000'000'000, .milliseconds = 200}, tooLong},
        {QStringLiteral("SELECT zeroblob(999999999) FROM DD.DB"), {},
         QStringLiteral("Die Abfrage wurde abgebrochen, weil ein Wert größer als 256 KB wurde.")},
        {QStringLiteral("SELECT group_concat(hex(zeroblob(1000))) FROM DD.DB, (") + numbers(1000, "SELECT x FROM c)"),
         {}, QStringLiteral("Die Abfrage wurde abgebrochen, weil ein Wert größer als 256 KB wurde.")},
        // Sorting keeps every row in memory; the result keeps every row too.
        {numbers(100000, "SELECT randomblob(100000) AS R FROM c, DD.DB ORDER BY x DESC"), tight,
         QStringLiteral("Die Abfrage wurde abgebrochen, weil sie zu viel Speicher brauchte.")},
        {numbers(100000, "SELECT randomblob(100000) AS R FROM c, DD.DB"), tight,
         QStringLiteral("Die Abfrage wurde abgebrochen, weil ihr Ergebnis zu groß wurde.")},
        {QStringLiteral("SELECT fts3_tokenizer('simple') FROM DD.DB"), {},
         QStringLiteral("Die Funktion \"fts3_tokenizer\" ist in Abfragen nicht erlaubt.")},
    };
    for (const Case& c : cases) {
        q.SetSql(c.sql);
        q.SetBounds(c.bounds);
        EXPECT_EQ(ErrorOf([&] { q.Open(); }), c.error) << c.sql.toStdString();
        EXPECT_FALSE(q.Active());
    }
    q.SetBounds({});

    // The dialog's cancel check stops it, by its answer or through RequestCancel.
    q.SetSql(endless);
    int asked = 0;
    q.SetCancelCheck([&] { return ++asked == 3; });
    EXPECT_EQ(ErrorOf([&] { q.Open(); }), cancelled);
    EXPECT_EQ(asked, 3);
    q.SetCancelCheck([&] {
        q.RequestCancel();
        return false;
    });
    EXPECT_EQ(ErrorOf([&] { q.Open(); }), cancelled);
    // Whatever the check's events try on the table being read is refused,
    // as the engine demands; the error ends the query.
    q.SetCancelCheck([&] {
        t.Append();
        t.Post();
        return false;
    });
    EXPECT_EQ(ErrorOf([&] { q.Open(); }),
              QStringLiteral("Die Tabelle \"DD.DB\" wird gerade von einer Abfrage gelesen."));
    t.Cancel();
    q.SetCancelCheck({});

    // Afterwards the shared connection is as before: the program's own
    // values have their usual bound and can be written and read again.
    AppendCell(t, 7, 7, 7, QByteArray(1024 * 1024, 'x'));
    Query own(db);
    own.SetSql(QStringLiteral("SELECT length(CELL) AS L FROM DD.DB WHERE KST = 7"));
    own.Open();
    EXPECT_EQ(own.FieldByName("L").AsInteger(), 1024 * 1024);
    EXPECT_EQ(Cells(t).size(), 4);
    q.SetSql(QStringLiteral("SELECT CELL FROM DD.DB WHERE KST = :K"));
    q.SetParam("K", 7);
    EXPECT_EQ(ErrorOf([&] { q.Open(); }),
              QStringLiteral("Die Abfrage wurde abgebrochen, weil ein Wert größer als 256 KB wurde."));
    q.SetParam("K", 2);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("CELL").AsBlob(), "c");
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
