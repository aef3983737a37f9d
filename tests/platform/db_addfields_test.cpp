// Growing an existing table file by fields, and the automatic increment.
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::db;

namespace {

class DbAddFieldsTest : public ::testing::Test {
protected:
    DbAddFieldsTest() : db(Durability::Scratch) { db.SetPath(folder.Path()); }

    // An old table of two rows with three fields.
    void MakeOld()
    {
        Table t(db, QStringLiteral("abubau.db"));
        t.SetFieldDefs({{"id", FieldKind::Integer}, {"name", FieldKind::String}, {"saldo", FieldKind::Float}});
        t.CreateTable();
        t.Open();
        for (int id : {1, 2}) {
            t.Append();
            t.FieldByName("id").SetInteger(id);
            t.FieldByName("name").SetString(QStringLiteral("Halle %1").arg(id));
            t.Post();
        }
        t.Close();
    }

    testsupport::TempFolder folder;
    Database db;
};

TEST_F(DbAddFieldsTest, AddedFieldsFollowTheOldOnesAndTheRowsStay)
{
    MakeOld();
    Table t(db, QStringLiteral("ABUBAU.DB")); // found whatever the case
    t.AddFields({{"vari0", FieldKind::Boolean}, {"vari1", FieldKind::Boolean}});
    t.Open();
    ASSERT_EQ(t.FieldCount(), 5);
    EXPECT_EQ(t.FieldDefAt(3).name, QStringLiteral("vari0"));
    EXPECT_EQ(t.FieldDefAt(4).kind, FieldKind::Boolean);
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_TRUE(t.FieldByName("vari1").IsNull());
    t.Close();

    // The file still opens as one of ours, and the new field takes values
    // from bound parameters.
    Query q(db);
    q.SetSql(QStringLiteral("UPDATE abubau SET vari1 = :V"));
    q.SetParam(QStringLiteral("V"), true);
    EXPECT_EQ(q.ExecSql(), 2);
    q.SetSql(QStringLiteral("SELECT COUNT(*) AS N FROM abubau.db WHERE vari1"));
    q.Open();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 2);
}

TEST_F(DbAddFieldsTest, RefusesWhatWouldHalfChangeTheFile)
{
    MakeOld();
    Table t(db, QStringLiteral("abubau.db"));
    // A duplicate anywhere in the list: nothing is added.
    EXPECT_THROW(t.AddFields({{"vari0", FieldKind::Boolean}, {"SALDO", FieldKind::Float}}), EDatabaseError);
    {
        Table held(db, QStringLiteral("abubau.db"));
        held.Open();
        EXPECT_EQ(held.FieldCount(), 3);
        // A handle holds the file.
        EXPECT_THROW(t.AddFields({{"vari0", FieldKind::Boolean}}), EDatabaseError);
    }
    Table missing(db, QStringLiteral("NONE.DB"));
    EXPECT_THROW(missing.AddFields({{"x", FieldKind::Integer}}), EDatabaseError);
}

TEST_F(DbAddFieldsTest, AutoIncrementFillsOnlyEmptyValuesAndSurvivesReopening)
{
    {
        Table t(db, QStringLiteral("abubauvg.db"));
        t.SetFieldDefs({{"id", FieldKind::AutoInc}, {"item", FieldKind::Integer}});
        t.SetIndexDefs({{"id"}});
        t.CreateTable();
    }
    Table t(db, QStringLiteral("abubauvg.db"));
    t.SetFieldDefs({{"id", FieldKind::AutoInc}, {"item", FieldKind::Integer}});
    t.Open();
    auto append = [&](const Value& id) {
        t.Append();
        if (!id.IsNull())
            t.FieldByName("id").SetValue(id);
        t.FieldByName("item").SetInteger(7);
        t.Post();
        return t.FieldByName("id").AsInteger();
    };
    EXPECT_EQ(append(Value()), 1);
    EXPECT_EQ(append(Value()), 2);
    EXPECT_EQ(append(Value(40)), 40); // a value given is kept
    EXPECT_EQ(append(Value()), 41);
    t.Close();

    // The kind is part of the file.
    Table again(db, QStringLiteral("abubauvg.db"));
    again.Open();
    EXPECT_EQ(again.FieldDefAt(0).kind, FieldKind::AutoInc);
    again.Append();
    again.Post();
    EXPECT_EQ(again.FieldByName("id").AsInteger(), 42);
}

} // namespace
