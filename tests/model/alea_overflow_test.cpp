// A cube that keeps its overflow in memory behaves as one that keeps it in
// its table: the same operations leave the same cache, byte for byte, the
// same cells, and once written the same records in the same order. Until it
// is written, its table file never exists.

#include "model/alea.h"
#include "model/aleaobject.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "support/testsupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace model;

namespace {

constexpr int kSide = 12;

class AleaOverflowTest : public ::testing::Test {
protected:
    AleaOverflowTest()
    {
        table = MakeCube("TAB.DB", false);
        memory = MakeCube("MEM.DB", true);
    }
    ~AleaOverflowTest() override
    {
        table.reset();
        memory.reset();
    }

    std::unique_ptr<TAlea> MakeCube(const QString& name, bool inMemory)
    {
        auto cube = std::make_unique<TAlea>(TAleaSetup{
            .base = &folder.Base(),
            .tableName = name,
            .folder = folder.Path(),
            .dimensionNames = {"A", "B"},
            .objectClass = std::make_unique<TAleaRealList>(TRealList(2)),
            .defaultValue = std::make_unique<TAleaRealList>(TRealList(2)),
            .capacity = 10,
            .overflowInMemory = inMemory,
        });
        for (int i = 0; i < kSide; ++i) {
            cube->AddElement(cube->NewElement("A", i, QString()));
            cube->AddElement(cube->NewElement("B", i, QString()));
        }
        return cube;
    }

    // The same change on both cubes: a value, or 0 (the default) to remove.
    void Put(std::int32_t a, std::int32_t b, double value)
    {
        TRealList values(2);
        values.SetItem(0, value);
        values.SetItem(1, -value);
        const TAleaRealList cell(values);
        table->SetObject({a, b}, &cell);
        memory->SetObject({a, b}, &cell);
    }

    // Both cubes answer alike for every coordinate and hold the same cache.
    void ExpectAlike(const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(memory->Cache().ToBytes(), table->Cache().ToBytes());
        EXPECT_EQ(memory->HasTable(), table->HasTable());
        for (std::int32_t a = 0; a < kSide; ++a) {
            for (std::int32_t b = 0; b < kSide; ++b) {
                TAleaObjectRef fromTable(table->GetObject({a, b}, false));
                TAleaObjectRef fromMemory(memory->GetObject({a, b}, false));
                ASSERT_EQ(fromMemory == nullptr, fromTable == nullptr) << a << "," << b;
                if (fromTable) {
                    EXPECT_EQ(fromMemory->IsOwned(), fromTable->IsOwned()) << a << "," << b;
                    EXPECT_TRUE(fromMemory->Equals(fromTable.get())) << a << "," << b;
                }
            }
        }
    }

    // The table's records in their order: "a,b=value".
    std::vector<std::string> Records(TAlea& cube)
    {
        std::vector<std::string> records;
        platform::db::Table rows(folder.Base(), cube.GetTableName());
        rows.Open();
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const auto cell = TAleaRealList(0).CreateFromBuffer(rows.FieldByName("CELL").AsBlob());
            records.push_back(std::to_string(rows.FieldByName("A").AsInteger()) + ","
                              + std::to_string(rows.FieldByName("B").AsInteger()) + "="
                              + std::to_string(double(static_cast<TAleaRealList&>(*cell).GetItem(0))));
        }
        rows.Close();
        return records;
    }

    testsupport::TempBase folder;
    std::unique_ptr<TAlea> table;
    std::unique_ptr<TAlea> memory;
};

TEST_F(AleaOverflowTest, TheSameChangesLeaveTheSameCubeWithoutItsTable)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> id(0, kSide - 1);
    std::uniform_int_distribution<int> value(-3, 9); // below 1: removed
    for (int step = 0; step < 600; ++step) {
        const int v = value(random);
        Put(id(random), id(random), v < 1 ? 0 : v + step);
    }
    ExpectAlike("after the changes");
    EXPECT_TRUE(memory->HasTable());
    EXPECT_FALSE(QFileInfo::exists(memory->GetTableFileName()));

    // A held cell beyond a smaller capacity, then room for all again.
    const std::int32_t a = id(random), b = id(random);
    TAleaObjectRef heldInTable(table->GetObject({a, b}, false));
    TAleaObjectRef heldInMemory(memory->GetObject({a, b}, false));
    table->SetCapacity(4);
    memory->SetCapacity(4);
    ExpectAlike("smaller");
    table->SetCapacity(12);
    memory->SetCapacity(12);
    ExpectAlike("larger");
    EXPECT_FALSE(QFileInfo::exists(memory->GetTableFileName()));

    // Emptied down to the cache: the overflow is gone in both.
    for (std::int32_t a = 0; a < kSide; ++a)
        for (std::int32_t b = 0; b < kSide; b += 2)
            Put(a, b, 0);
    ExpectAlike("emptied");
}

TEST_F(AleaOverflowTest, WritingOrAskingForTheTableWritesTheRecordsInTheirOrder)
{
    for (int i = 0; i < 40; ++i)
        Put(i % kSide, (i * 5) % kSide, i + 1);
    Put(3, 3, 0);
    Put(7, 11, 100); // changed in place
    ASSERT_FALSE(QFileInfo::exists(memory->GetTableFileName()));

    table->SaveToArchive(false);
    memory->SaveToArchive(false);
    ASSERT_TRUE(QFileInfo::exists(memory->GetTableFileName()));
    EXPECT_EQ(Records(*memory), Records(*table));
    EXPECT_EQ(memory->TableRecordCount(), table->TableRecordCount());

    // On from the table, as any cube.
    Put(1, 1, 0);
    Put(2, 9, 5);
    table->DeleteElement("B", 5);
    memory->DeleteElement("B", 5);
    ExpectAlike("after the table was written");
    EXPECT_EQ(Records(*memory), Records(*table));
}

TEST_F(AleaOverflowTest, DeletingAnElementOrCountingRecordsWritesTheOverflowFirst)
{
    for (int i = 0; i < 30; ++i)
        Put(i % kSide, i / kSide, i + 1);
    table->DeleteElement("A", 4);
    memory->DeleteElement("A", 4);
    ExpectAlike("after deleting an element");
    EXPECT_EQ(Records(*memory), Records(*table));

    auto counted = MakeCube("MEM2.DB", true);
    for (int i = 0; i < 30; ++i) {
        TRealList values(2);
        values.SetItem(0, i + 1);
        values.SetItem(1, -(i + 1));
        const TAleaRealList cell(values);
        counted->SetObject({i % kSide, i / kSide}, &cell);
    }
    EXPECT_EQ(counted->TableRecordCount(), 20);
    EXPECT_TRUE(QFileInfo::exists(counted->GetTableFileName()));
    counted->Clear();
    EXPECT_FALSE(counted->HasTable());
    EXPECT_FALSE(QFileInfo::exists(counted->GetTableFileName()));
}

} // namespace
