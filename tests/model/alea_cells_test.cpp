// The cell store's compact cache: cells kept as stream forms and made into
// objects only while held, an open-addressing index, the chain order kept as
// a counter, and the refill from the overflow table.
#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/archive.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>
#include <utility>

using namespace model;
using testsupport::Bytes;
using testsupport::Hex;
using testsupport::Le32;

namespace {

std::unique_ptr<TAleaRealList> Cell(std::initializer_list<double> values)
{
    TRealList list(int(values.size()));
    int i = 0;
    for (double v : values)
        list.SetItem(i++, v);
    return std::make_unique<TAleaRealList>(list);
}

TAleaRealList& Series(TAleaObject& object) { return dynamic_cast<TAleaRealList&>(object); }

constexpr double kNone = -999999;

// The values of the cell, {kNone} when the cube answers none.
std::vector<double> ValuesAt(TAlea& cube, std::initializer_list<std::int32_t> coordinate)
{
    TAleaObjectRef object(cube.GetObject(coordinate, false));
    if (!object)
        return {kNone};
    std::vector<double> values;
    for (int i = 0; i < Series(*object).Values().Count(); ++i)
        values.push_back(double(Series(*object).GetItem(i)));
    return values;
}

class AleaCellsTest : public ::testing::Test {
protected:

    // One-value series cells, default 0, dimensions "A" and "B" with ids
    // 0 .. count-1.
    std::unique_ptr<TAlea> MakeCube(int capacity, int count = 10)
    {
        auto cube = std::make_unique<TAlea>(TAleaSetup{
            .base = &folder.Base(),
            .tableName = "CELLS.DB",
            .folder = folder.Path(),
            .dimensionNames = {"A", "B"},
            .objectClass = Cell({0}),
            .defaultValue = Cell({0}),
            .capacity = capacity,
        });
        for (int i = 0; i < count; ++i) {
            cube->AddElement(cube->NewElement("A", i, QString()));
            cube->AddElement(cube->NewElement("B", i, QString()));
        }
        return cube;
    }

    testsupport::TempBase folder;
};

// A holder may change the cached instance without storing it back; the cell
// keeps what the instance held when the last holder is done, also when the
// stream form grows and the cell's block has to move.
TEST_F(AleaCellsTest, WhatAHolderChangesStaysInTheCell)
{
    auto cube = MakeCube(2);
    cube->SetObject({1, 1}, Cell({3}).get());
    cube->SetObject({0, 1}, Cell({4}).get());
    {
        TAleaObjectRef held(cube->GetObject({1, 1}, false));
        Series(*held).SetItem(0, 9);
    }
    EXPECT_EQ(ValuesAt(*cube, {1, 1}), std::vector<double>({9}));
    {
        TAleaObjectRef held(cube->GetObject({1, 1}, false));
        Series(*held).Values().SetCount(3);
        Series(*held).SetItem(2, 5);
    }
    EXPECT_EQ(ValuesAt(*cube, {1, 1}), std::vector<double>({9, 0, 5}));
    EXPECT_EQ(ValuesAt(*cube, {0, 1}), std::vector<double>({4}));

    // {1, 1}: sum 2, remainder 2 of 3, in the last of two buckets; {0, 1}
    // in bucket 1 too, after it.
    const QByteArray expected = Le32(2) + Le32(2) + Le32(2)
                                + Bytes({0x00, 0x02, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x14, 0, 0, 0, 0x04,
                                         0x03, 0x00, 0x84, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0,
                                         0x83, 0, 0, 0, 0, 0x20})
                                + Bytes({0x00, 0x02, 0, 0, 0, 0, 0x01, 0, 0, 0, 0x08, 0, 0, 0, 0x04,
                                         0x01, 0x00, 0x83, 0, 0, 0, 0, 0});
    EXPECT_EQ(Hex(cube->Cache().ToBytes()), Hex(expected));

    // Stored again while held, with another size: the holder's instance
    // takes the new data and the cell keeps it.
    TAleaObject* held = cube->GetObject({1, 1}, false);
    cube->SetObject({1, 1}, Cell({2, 2}).get());
    EXPECT_EQ(Series(*held).Values().Count(), 2);
    EXPECT_EQ(cube->GetObject({1, 1}, false), held);
    held->FreeIfOwned();
    held->FreeIfOwned();
    EXPECT_EQ(ValuesAt(*cube, {1, 1}), std::vector<double>({2, 2}));
    EXPECT_EQ(ValuesAt(*cube, {0, 1}), std::vector<double>({4}));
}

// Enumeration runs in bucket order and, inside a bucket, in the order the
// cells were put; its elements show the cells' own instances.
TEST_F(AleaCellsTest, EnumerationFollowsBucketsAndChains)
{
    auto cube = MakeCube(4); // four buckets, sums modulo 5
    cube->SetObject({0, 1}, Cell({1}).get()); // bucket 1
    cube->SetObject({1, 0}, Cell({2}).get()); // bucket 1
    cube->SetObject({0, 0}, Cell({3}).get()); // bucket 0
    cube->SetObject({0, 1}, nullptr);
    cube->SetObject({0, 1}, Cell({4}).get()); // bucket 1 again, now after {1, 0}
    cube->SetObject({2, 2}, Cell({5}).get()); // remainder 4: the last bucket, 3

    THashList& cache = const_cast<THashList&>(cube->Cache());
    std::vector<std::pair<TCoordinate, double>> seen;
    for (THashElement* e = cache.First(); e; e = cache.Next()) {
        seen.emplace_back(e->coordinate, double(Series(*e->value).GetItem(0)));
        if (e->coordinate == TCoordinate{1, 0}) {
            // Changing the shown instance, and a later cell through a holder
            // so that its block moves while the enumeration stands.
            Series(*e->value).SetItem(0, 20);
            TAleaObjectRef later(cube->GetObject({2, 2}, false));
            Series(*later).Values().SetCount(2);
            Series(*later).SetItem(1, 50);
        }
    }
    const std::vector<std::pair<TCoordinate, double>> expected = {
        {{0, 0}, 3}, {{1, 0}, 2}, {{0, 1}, 4}, {{2, 2}, 5}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(cache.Next(), nullptr);
    EXPECT_EQ(ValuesAt(*cube, {1, 0}), std::vector<double>({20}));
    EXPECT_EQ(ValuesAt(*cube, {2, 2}), std::vector<double>({5, 50}));

    // A change to the cache ends an enumeration.
    ASSERT_NE(cache.First(), nullptr);
    cube->SetObject({2, 2}, nullptr);
    EXPECT_EQ(cache.Next(), nullptr);
}

// Many puts, changes and removals in a scattered order, some cells held
// while removed, and the capacity cut and raised again: the cube answers
// what a plain map of the same operations holds.
TEST_F(AleaCellsTest, IndexAnswersLikeAMapThroughPutsAndRemovals)
{
    auto cube = MakeCube(4000, 60);
    std::map<std::pair<int, int>, double> expected;
    std::vector<TAleaObject*> held;
    std::uint32_t random = 12345;
    for (int step = 0; step < 20000; ++step) {
        random = random * 1103515245u + 12345u;
        const int a = int(random >> 8) % 60;
        const int b = int(random >> 16) % 60;
        if ((random >> 4) % 3 == 0) {
            if (step % 50 == 0)
                held.push_back(cube->GetObject({a, b}, false)); // nullptr when absent
            cube->SetObject({a, b}, nullptr);
            expected.erase({a, b});
        } else {
            const double value = step % 997 + 1;
            cube->SetObject({a, b}, Cell({value}).get());
            expected[{a, b}] = value;
        }
    }
    ASSERT_EQ(cube->Cache().Count(), int(expected.size()));
    for (TAleaObject* object : held) {
        if (object)
            object->FreeIfOwned();
    }
    {
        platform::db::Transaction transaction(folder.Base());
        cube->SetCapacity(300);
        EXPECT_EQ(cube->Cache().Count(), 300);
        EXPECT_EQ(cube->TableRecordCount(), int(expected.size()) - 300);
        cube->SetCapacity(5000);
        transaction.Commit();
    }
    EXPECT_FALSE(cube->HasTable());
    EXPECT_EQ(cube->Cache().Count(), int(expected.size()));
    for (int a = 0; a < 60; ++a)
        for (int b = 0; b < 60; ++b) {
            const auto it = expected.find({a, b});
            ASSERT_EQ(ValuesAt(*cube, {a, b}), std::vector<double>({it == expected.end() ? kNone : it->second}))
                << a << " " << b;
        }
}

// Without a prototype an object cube keeps its cells as objects of the
// stored class, one instance per cell.
TEST_F(AleaCellsTest, CellsOfACubeWithoutPrototypeStayObjects)
{
    TAlea cube({.base = &folder.Base(),
                .folder = folder.Path(), .dimensionNames = {"A"}, .cellType = kCellObject, .capacity = 4});
    cube.AddElement(cube.NewElement("A", 1, ""));
    cube.SetObject({1}, Cell({7}).get());
    TAleaObject* first = cube.GetObject({1}, false);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->IsOwned());
    EXPECT_EQ(double(Series(*first).GetItem(0)), 7.0);
    first->FreeIfOwned();
    TAleaObject* again = cube.GetObject({1}, false);
    EXPECT_EQ(again, first);
    cube.SetObject({1}, Cell({8}).get());
    EXPECT_EQ(double(Series(*again).GetItem(0)), 8.0);
    again->FreeIfOwned();
    cube.SetObject({1}, nullptr);
    EXPECT_EQ(cube.Cache().Count(), 0);
}

// A record whose cell size says more than the series holds reads as the
// series; written again, the record carries the series' own size.
TEST_F(AleaCellsTest, DriftedRecordIsWrittenAsItsCellReads)
{
    const QByteArray header = Le32(1) + Le32(3) + Le32(3);
    const QByteArray read = header + Bytes({0x00, 0x01, 0x02, 0, 0, 0, 0x0A, 0, 0, 0, 0x04,
                                            0x01, 0x00, 0x82, 0, 0, 0, 0, 0, 0xEE, 0xEE});
    const QByteArray written = header + Bytes({0x00, 0x01, 0x02, 0, 0, 0, 0x08, 0, 0, 0, 0x04,
                                               0x01, 0x00, 0x82, 0, 0, 0, 0, 0});
    const TAleaRealList prototype(0);
    THashList cache = THashList::FromBytes(read, nullptr, kCellObject, &prototype);
    EXPECT_EQ(Hex(cache.ToBytes()), Hex(written));
    THashElement* cell = cache.First();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->cellSize, 10);
    EXPECT_EQ(double(Series(*cell->value).GetItem(0)), 2.0);
    EXPECT_EQ(cache.Next(), nullptr);
    EXPECT_EQ(Hex(cache.ToBytes()), Hex(written));
}

// Records of the overflow table whose coordinate is cached already (a
// damaged archive) are deleted without taking a place; the next ones fill it.
TEST_F(AleaCellsTest, RefillSkipsTableRecordsOfCachedCells)
{
    const QString staging = folder.File("staging");
    QDir().mkpath(staging);
    {
        platform::db::Database other;
        other.SetPath(staging);
        platform::db::Table table(other, "D.DB");
        table.SetFieldDefs({{"A", platform::db::FieldKind::Integer}, {"CELL", platform::db::FieldKind::Blob}});
        table.CreateTable();
        table.Open();
        const std::pair<int, QByteArray> records[] = {
            {1, Bytes({0x01, 0x00, 0x83, 0, 0, 0, 0, 0x40})},  // 6
            {1, Bytes({0x01, 0x00, 0x83, 0, 0, 0, 0, 0x60})},  // 7
            {2, Bytes({0x01, 0x00, 0x84, 0, 0, 0, 0, 0x00})},  // 8
            {3, Bytes({0x01, 0x00, 0x84, 0, 0, 0, 0, 0x10})}}; // 9
        for (const auto& [id, cell] : records) {
            table.Append();
            table.FieldByName("A").SetInteger(id);
            table.FieldByName("CELL").SetBlob(cell);
            table.Post();
        }
        table.Close();
        other.CloseAll();
    }
    testsupport::WriteAll(staging + "/D.DIM", Bytes({0x00, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 'A', 0x03, 0, 0, 0,
                                                     0x01, 0, 0, 0, 0x00, 0, 0, 0, 0x02, 0, 0, 0, 0x00, 0, 0, 0,
                                                     0x03, 0, 0, 0, 0x00, 0, 0, 0}));
    testsupport::WriteAll(staging + "/D.SIZ", Bytes({0x08, 0, 0, 0, 0x00}));
    // {1} = 5 cached, room for one more.
    testsupport::WriteAll(staging + "/D.LST", Le32(1) + Le32(2) + Le32(2)
                                                  + Bytes({0x00, 0x01, 0x01, 0, 0, 0, 0x08, 0, 0, 0, 0x04,
                                                           0x01, 0x00, 0x83, 0, 0, 0, 0, 0x20}));
    ASSERT_TRUE(PackArchive({staging + "/D.DIM", staging + "/D.SIZ", staging + "/D.LST", staging + "/D.DB"},
                            folder.File("D.ALE")));

    TAlea cube({.base = &folder.Base(),
                .tableName = "D.DB", .folder = folder.Path(), .objectClass = Cell({0}), .defaultValue = Cell({0}),
                .capacity = 2});
    cube.LoadFromArchive(false);
    EXPECT_EQ(cube.Cache().Count(), 2);
    EXPECT_EQ(ValuesAt(cube, {1}), std::vector<double>({5}));
    EXPECT_EQ(ValuesAt(cube, {2}), std::vector<double>({8}));
    EXPECT_EQ(cube.TableRecordCount(), 1);
    EXPECT_EQ(ValuesAt(cube, {3}), std::vector<double>({9}));

    // Removing a cached cell takes the last record; the emptied table goes.
    cube.SetObject({2}, nullptr);
    EXPECT_EQ(ValuesAt(cube, {3}), std::vector<double>({9}));
    EXPECT_EQ(cube.Cache().Count(), 2);
    EXPECT_FALSE(cube.HasTable());
    EXPECT_FALSE(QFileInfo::exists(folder.File("D.DB")));
}

// A table cell read, changed and stored back is looked up once; what a
// rolled-back transaction wrote is gone for the next lookup all the same.
TEST_F(AleaCellsTest, TableLookupsFollowARolledBackTransaction)
{
    auto cube = MakeCube(1);
    cube->SetObject({1, 1}, Cell({1}).get()); // cached
    cube->SetObject({2, 2}, Cell({2}).get()); // in the table
    {
        platform::db::Transaction transaction(folder.Base());
        cube->SetObject({3, 3}, Cell({3}).get());
        TAleaObjectRef cell(cube->GetObject({3, 3}, false));
        ASSERT_NE(cell, nullptr);
        Series(*cell).SetItem(0, 30);
        cube->SetObject({3, 3}, cell.get());
        EXPECT_EQ(ValuesAt(*cube, {3, 3}), std::vector<double>({30}));
    }
    EXPECT_EQ(ValuesAt(*cube, {3, 3}), std::vector<double>({kNone}));
    EXPECT_EQ(cube->TableRecordCount(), 1);
    cube->SetObject({3, 3}, Cell({4}).get());
    EXPECT_EQ(ValuesAt(*cube, {3, 3}), std::vector<double>({4}));
    EXPECT_EQ(cube->TableRecordCount(), 2);

    // Removing the cached cell takes the table's first record.
    cube->SetObject({1, 1}, nullptr);
    EXPECT_EQ(ValuesAt(*cube, {2, 2}), std::vector<double>({2}));
    EXPECT_EQ(cube->TableRecordCount(), 1);
    cube->SetObject({3, 3}, nullptr);
    EXPECT_FALSE(cube->HasTable());
}

} // namespace
