// The overflow kept in memory stores a row of cells (coordinates that differ
// only at the row position) with the row's other ids once, and each stream
// form without its zero words. Through many changes, removals and the
// compaction they cause, every cell keeps its bytes and the records keep the
// order the table would have given them: first put first, a changed record
// in its place, the cache refilled from the front.

#include "model/alea.h"
#include "model/aleaobject.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace model;

namespace {

using TKey = std::array<std::int32_t, 3>;

constexpr int kCapacity = 10;
constexpr int kA = 6, kT = 24, kB = 3;

// The cache and the overflow as the cube must keep them.
struct TModel {
    std::set<TKey> cached;
    std::list<TKey> overflow; // in record order
    std::map<TKey, std::vector<double>> values;

    void Put(const TKey& key, const std::vector<double>& cell)
    {
        values[key] = cell;
        if (cached.count(key) || std::find(overflow.begin(), overflow.end(), key) != overflow.end())
            return;
        if (cached.size() < std::size_t(kCapacity))
            cached.insert(key);
        else
            overflow.push_back(key);
    }
    void Remove(const TKey& key)
    {
        values.erase(key);
        if (cached.erase(key)) {
            if (!overflow.empty()) {
                cached.insert(overflow.front());
                overflow.pop_front();
            }
            return;
        }
        overflow.remove(key);
    }
};

struct TRowCase {
    const char* name;
    int length;      // reals per cell: 2 makes a short stream form, 12 a long one
    int rowPosition; // -1: the last
    // The ids of element i: firstId + i * idStep. Ids far apart leave gaps
    // between the groups of a row's neighbouring ids.
    std::int32_t firstId = 0;
    std::int32_t idStep = 1;
};

class AleaRowsTest : public ::testing::TestWithParam<TRowCase> {};

TEST_P(AleaRowsTest, CellsKeepTheirBytesAndRecordsTheirOrderThroughChangesAndCompaction)
{
    const TRowCase c = GetParam();
    testsupport::TempBase folder;
    auto cube = std::make_unique<TAlea>(TAleaSetup{
        .base = &folder.Base(),
        .tableName = "ROWS.DB",
        .folder = folder.Path(),
        .dimensionNames = {"A", "T", "B"},
        .objectClass = std::make_unique<TAleaRealList>(TRealList(c.length)),
        .defaultValue = std::make_unique<TAleaRealList>(TRealList(c.length)),
        .capacity = kCapacity,
        .overflowInMemory = true,
        .rowPosition = c.rowPosition,
    });
    const auto id = [&c](std::int32_t i) { return c.firstId + i * c.idStep; };
    for (int i = 0; i < kT; ++i) {
        for (const char* dimension : {"A", "T", "B"})
            cube->AddElement(cube->NewElement(dimension, id(i), QString()));
    }

    TModel model;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> a(0, kA - 1), t(0, kT - 1), b(0, kB - 1);
    std::uniform_int_distribution<int> kind(0, 9);
    // Enough removals and changes of which words are 0 that dead records and
    // stream forms are dropped more than once.
    for (int step = 0; step < 14000; ++step) {
        const TKey key{a(random), t(random), b(random)};
        const int k = kind(random);
        if (k < 4) {
            model.Remove(key);
            cube->SetObject({id(key[0]), id(key[1]), id(key[2])}, nullptr);
            continue;
        }
        // Some items 0, so that the cell's zero words change from put to put.
        std::vector<double> cell(std::size_t(c.length), 0.0);
        for (int i = 0; i < c.length; ++i) {
            if ((step + i * k) % 3 != 0)
                cell[std::size_t(i)] = step * 0.5 + i - k;
        }
        if (std::all_of(cell.begin(), cell.end(), [](double v) { return v == 0; }))
            cell[0] = 1;
        TRealList values(c.length);
        for (int i = 0; i < c.length; ++i)
            values.SetItem(i, cell[std::size_t(i)]);
        const TAleaRealList object(values);
        model.Put(key, cell);
        cube->SetObject({id(key[0]), id(key[1]), id(key[2])}, &object);
    }

    ASSERT_EQ(cube->CellsInMemory(), model.values.size());
    for (std::int32_t ia = 0; ia < kA; ++ia) {
        for (std::int32_t it = 0; it < kT; ++it) {
            for (std::int32_t ib = 0; ib < kB; ++ib) {
                const TKey key{ia, it, ib};
                TAleaObjectRef got(cube->GetObject({id(ia), id(it), id(ib)}, false));
                const auto expected = model.values.find(key);
                ASSERT_EQ(got != nullptr, expected != model.values.end()) << ia << "," << it << "," << ib;
                if (!got)
                    continue;
                const auto& list = static_cast<const TAleaRealList&>(*got);
                for (int i = 0; i < c.length; ++i)
                    ASSERT_EQ(double(list.GetItem(i)), expected->second[std::size_t(i)])
                        << ia << "," << it << "," << ib << " item " << i;
            }
        }
    }

    // Written out, the records stand in the order the table would hold.
    cube->SaveToArchive(false);
    std::vector<TKey> written;
    const auto index = [&c](std::int32_t value) { return std::int32_t((value - c.firstId) / c.idStep); };
    platform::db::Table rows(folder.Base(), cube->GetTableName());
    rows.Open();
    for (rows.First(); !rows.Eof(); rows.Next())
        written.push_back(TKey{index(rows.FieldByName("A").AsInteger()), index(rows.FieldByName("T").AsInteger()),
                               index(rows.FieldByName("B").AsInteger())});
    rows.Close();
    EXPECT_EQ(written, std::vector<TKey>(model.overflow.begin(), model.overflow.end()));
    cube.reset();
}

INSTANTIATE_TEST_SUITE_P(Rows, AleaRowsTest,
                         ::testing::Values(TRowCase{"ShortFormRowInTheMiddle", 2, 1},
                                           TRowCase{"LongFormRowInTheMiddle", 12, 1},
                                           TRowCase{"ShortFormRowLast", 2, -1},
                                           TRowCase{"SparseIds", 2, 1, 3, 37}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
