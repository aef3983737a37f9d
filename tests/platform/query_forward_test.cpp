// Queries read forward: the statement steps as the cursor moves.

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <QFileInfo>
#include <QList>

#include <gtest/gtest.h>

using namespace platform::db;
using platform::EDatabaseError;

namespace {

// Gives each test its own folder with a table of 3000 rows, where KST counts up from 0 and NAME
// holds KST modulo 7 as text. The Table that fills it is local to the constructor, so the IsOpen
// checks in the tests see what the queries themselves hold open.
class QueryForwardTest : public ::testing::Test {
protected:
    QueryForwardTest() : db(Durability::Scratch)
    {
        db.SetPath(folder.Path());
        Table t(db, "KST.DB");
        t.SetFieldDefs({{"KST", FieldKind::Integer}, {"NAME", FieldKind::String}});
        t.CreateTable();
        t.Open();
        Transaction transaction(db);
        for (int i = 0; i < kRows; ++i) {
            t.Append();
            t.FieldByName("KST").SetInteger(i);
            t.FieldByName("NAME").SetString(QString::number(i % 7));
            t.Post();
        }
        transaction.Commit();
    }

    static constexpr int kRows = 3000;
    // Declared before db, so the folder is destroyed after the database that works in it.
    testsupport::TempFolder folder;
    Database db;
};

TEST_F(QueryForwardTest, ReadsWhatOpenReadsAndHoldsTheTableUntilTheEnd)
{
    const QString sql = QStringLiteral("SELECT * FROM KST.DB WHERE NAME = :N ORDER BY KST DESC");
    Query kept(db);
    kept.SetSql(sql);
    kept.SetParam("N", "3");
    kept.Open();
    QList<int> expected;
    for (; !kept.Eof(); kept.Next())
        expected.append(kept.FieldByName("KST").AsInteger());
    // 428 full groups of seven hold the remainder 3 once each, and the last four rows, 2996 to
    // 2999, hold it once more: 429.
    ASSERT_EQ(expected.size(), 429);

    Query q(db);
    q.SetSql(sql);
    q.SetParam("N", "3");
    q.OpenForward();
    EXPECT_EQ(q.FieldCount(), 2);
    EXPECT_EQ(q.FieldDefAt(1).kind, FieldKind::String);
    EXPECT_TRUE(db.IsOpen("KST.DB"));
    // The count is refused while rows are still unread; the same call succeeds below, once the
    // cursor has passed the last row.
    EXPECT_THROW(q.RecordCount(), EDatabaseError);
    EXPECT_NO_THROW(q.First()) << "still on the first row";
    // Taken once, before the loop: the field follows the cursor, reads the current row each time
    // and is null after the end.
    const Field kst = q.FieldByName("KST");
    QList<int> read;
    for (; !q.Eof(); q.Next()) {
        read.append(kst.AsInteger());
        // The second row is current here, so going back to the first would need a restart, which a
        // forward reading refuses. The comparison after the loop also shows that the refused call
        // did not disturb the reading.
        if (read.size() == 2) {
            EXPECT_THROW(q.First(), EDatabaseError);
        }
    }
    EXPECT_EQ(read, expected);
    EXPECT_FALSE(db.IsOpen("KST.DB")) << "the end frees the table";
    EXPECT_EQ(q.RecordCount(), 429);
    EXPECT_TRUE(kst.IsNull());
    q.Next();
    EXPECT_TRUE(q.Eof());

    // No rows: at the end at once. Closed on the way: the table is free.
    q.SetParam("N", "x");
    // NAME holds only "0" to "6", so "x" matches no row.
    q.OpenForward();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecordCount(), 0);
    q.SetParam("N", "1");
    q.OpenForward();
    // One step into 429 rows leaves the reading unfinished, so it is Close that must free the
    // table, not the end of the rows.
    q.Next();
    EXPECT_FALSE(q.Eof());
    q.Close();
    EXPECT_FALSE(db.IsOpen("KST.DB"));
    EXPECT_THROW(q.Eof(), EDatabaseError);
}

TEST_F(QueryForwardTest, AnErrorWhileSteppingClosesTheQuery)
{
    Query q(db);
    q.SetSql(QStringLiteral("SELECT * FROM KST.DB"));
    q.OpenForward();
    q.Next();
    q.RequestCancel();
    QString error;
    try {
        // The cancellation may surface at a later step than the very next one, so the loop keeps
        // stepping. The bound of kRows ends it in any case, and error then stays empty and fails
        // the comparison.
        for (int i = 0; i < kRows && !q.Eof(); ++i)
            q.Next();
    } catch (const EDatabaseError& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, QStringLiteral("Die Abfrage wurde abgebrochen."));
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(db.IsOpen("KST.DB"));

    q.SetSql(QStringLiteral("SELECT * FROM NONE.DB"));
    EXPECT_THROW(q.OpenForward(), EDatabaseError);
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.FieldCount(), 0);
}

TEST_F(QueryForwardTest, ReopeningKeepsTheTableOpenBetweenTheReadings)
{
    // A fresh connection in the working folder removes a journal it finds
    // beside the table; one kept open never looks again.
    const QString stray = folder.File("KST.DB-journal");
    Query q(db);
    q.SetSql(QStringLiteral("SELECT * FROM KST.DB"));
    q.OpenForward();
    q.Next();
    // Written only after the first opening, which would have removed it. From here on the file
    // shows whether the table gets opened again.
    testsupport::WriteAll(stray, "x");
    q.ReopenForward(QStringLiteral("SELECT * FROM KST.DB ORDER BY KST DESC"));
    EXPECT_EQ(q.FieldByName("KST").AsInteger(), kRows - 1);
    EXPECT_TRUE(QFileInfo::exists(stray)) << "the table was not opened again";
    EXPECT_TRUE(db.IsOpen("KST.DB"));

    // A closed query opens the table anew; one that fails lets it go.
    q.Close();
    EXPECT_FALSE(db.IsOpen("KST.DB"));
    q.ReopenForward(QStringLiteral("SELECT * FROM KST.DB"));
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_THROW(q.ReopenForward(QStringLiteral("SELECT * FROM KST.DB ORDER BY NONE")), EDatabaseError);
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(db.IsOpen("KST.DB"));
}

} // namespace

// Rows of bytes read one after the other: each row shows its own bytes,
// also where the length repeats, and bytes taken from an earlier row keep
// what that row held.
TEST(QueryForwardBlobs, EachRowShowsItsOwnBytesAndTakenBytesStay)
{
    testsupport::TempFolder folder;
    Database db(Durability::Scratch);
    db.SetPath(folder.Path());
    // Neighbours of equal length, a repeated value, a null, a change of length and an embedded
    // zero byte follow each other, so bytes left over from the row before would show up.
    const QList<QByteArray> stored{QByteArray("abc"), QByteArray("xyz"), QByteArray("xyz"), QByteArray(),
                                   QByteArray("12345"), QByteArray("q\0r", 3), QByteArray("stu")};
    Table t(db, "B.DB");
    t.SetFieldDefs({{"NR", FieldKind::Integer}, {"DATA", FieldKind::Blob}});
    t.CreateTable();
    t.Open();
    for (int i = 0; i < stored.size(); ++i) {
        t.Append();
        t.FieldByName("NR").SetInteger(i);
        // The null entry leaves DATA unset, so that row stores no value at all.
        if (!stored[i].isNull())
            t.FieldByName("DATA").SetBlob(stored[i]);
        t.Post();
    }
    t.Close();

    Query q(db);
    q.SetSql(QStringLiteral("SELECT * FROM B.DB ORDER BY NR"));
    q.OpenForward();
    const Field data = q.FieldByName("DATA");
    QList<QByteArray> seen;
    QByteArray taken; // held across the next row of the same length
    for (; !q.Eof(); q.Next()) {
        const QByteArray& current = data.AsValue().IsNull() ? QByteArray() : data.AsValue().Blob();
        // Built from pointer and length, this is a separate copy that keeps the zero byte in
        // "q\0r" and shares no storage with the field. Only taken holds on to what the field
        // handed out.
        seen.append(QByteArray(current.constData(), current.size()));
        if (seen.size() == 1)
            taken = data.AsBlob();
    }
    EXPECT_EQ(taken, QByteArray("abc"));
    ASSERT_EQ(seen.size(), stored.size());
    for (int i = 0; i < stored.size(); ++i)
        EXPECT_EQ(seen[i], stored[i].isNull() ? QByteArray() : stored[i]) << i;
}
