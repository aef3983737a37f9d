// The cache's table of entries: cells of the first cell's size sit in their
// entries, cells of other sizes in blocks beside them; a removal moves the
// cells after it, and a growing table moves all of them, held ones included.
#include "model/alea.h"
#include "model/aleaobject.h"
#include "platform/db/database.h"
#include "platform/largepages.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

using namespace model;

namespace {

using Values = std::vector<double>;
using Key = std::pair<int, int>;

std::unique_ptr<TAleaRealList> Cell(const Values& values)
{
    TRealList list(int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        list.SetItem(int(i), values[i]);
    return std::make_unique<TAleaRealList>(list);
}

TAleaRealList& Series(TAleaObject& object) { return dynamic_cast<TAleaRealList&>(object); }

Values ValuesOf(TAleaObject& object)
{
    Values values;
    for (int i = 0; i < Series(object).Values().Count(); ++i)
        values.push_back(double(Series(object).GetItem(i)));
    return values;
}

void AppendI32(QByteArray& bytes, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((std::uint32_t(value) >> (8 * i)) & 0xFF));
}

class AleaEntriesTest : public ::testing::Test {
protected:
    testsupport::TempBase folder;
};

// Cells of one, two and three values in a scattered order, some held while
// the table grows and while removals move them, some changed in size by a
// holder: the cube answers as a map does, enumerates by bucket and put order,
// and writes the ".LST" form the test assembles from its own record.
TEST_F(AleaEntriesTest, MixedSizesHeldCellsAndRemovalsAnswerLikeAMap)
{
    constexpr int kIds = 50;
    constexpr int kCapacity = 3000;
    TAlea cube({
        .base = &folder.Base(),
        .tableName = "ENTRIES.DB",
        .folder = folder.Path(),
        .dimensionNames = {"A", "B"},
        .objectClass = Cell({0}),
        .defaultValue = Cell({0}),
        .capacity = kCapacity,
    });
    for (int i = 0; i < kIds; ++i) {
        cube.AddElement(cube.NewElement("A", i, QString()));
        cube.AddElement(cube.NewElement("B", i, QString()));
    }

    std::map<Key, Values> expected;
    std::map<Key, int> putAt; // the chain order: when the cell was put
    int puts = 0;
    std::vector<std::pair<TAleaObject*, Key>> held;
    std::uint32_t random = 4711;
    const auto next = [&] { return random = random * 1103515245u + 12345u; };
    const auto check = [&] {
        ASSERT_EQ(cube.Cache().Count(), int(expected.size()));
        for (int a = 0; a < kIds; ++a)
            for (int b = 0; b < kIds; ++b) {
                TAleaObjectRef object(cube.GetObject({a, b}, false));
                const auto it = expected.find({a, b});
                ASSERT_EQ(object != nullptr, it != expected.end()) << a << " " << b;
                if (object) {
                    ASSERT_EQ(ValuesOf(*object), it->second) << a << " " << b;
                }
            }
    };

    for (int step = 0; step < 12000; ++step) {
        const std::uint32_t r = next();
        const int a = int(r >> 8) % kIds;
        const int b = int(r >> 16) % kIds;
        const auto op = (r >> 4) % 8;
        if (op < 2) {
            cube.SetObject({a, b}, nullptr);
            expected.erase({a, b});
        } else if (op == 2) {
            // Held for a while; a cached instance follows later changes.
            if (TAleaObject* object = cube.GetObject({a, b}, false))
                held.emplace_back(object, Key{a, b});
        } else if (op == 3 && expected.count({a, b})) {
            // A holder changes the size; the cell takes it when given back.
            TAleaObjectRef object(cube.GetObject({a, b}, false));
            Values values = ValuesOf(*object);
            values.resize(values.size() % 3 + 1, step % 89 + 1);
            Series(*object).Values().SetCount(int(values.size()));
            for (std::size_t i = 0; i < values.size(); ++i)
                Series(*object).SetItem(int(i), values[i]);
            expected[{a, b}] = values;
        } else {
            const Values values(std::size_t(r >> 28) % 3 + 1, double(step % 997 + 1));
            cube.SetObject({a, b}, Cell(values).get());
            if (!expected.count({a, b}))
                putAt[{a, b}] = puts++;
            expected[{a, b}] = values;
        }
        if (held.size() > 40 || step % 3001 == 3000) {
            for (auto& [object, key] : held) {
                // Still the cell's instance: it shows the cell as it is now.
                if (!object->IsOwned()) {
                    EXPECT_EQ(ValuesOf(*object), expected[key]);
                }
                object->FreeIfOwned();
            }
            held.clear();
        }
        if (step % 3001 == 3000) {
            ASSERT_NO_FATAL_FAILURE(check());
        }
    }
    for (auto& [object, key] : held)
        object->FreeIfOwned();
    ASSERT_NO_FATAL_FAILURE(check());

    // The records in bucket order (sum modulo capacity + 1), then put order.
    std::vector<std::tuple<int, int, Key>> order;
    for (const auto& [key, values] : expected)
        order.emplace_back(std::min((key.first + key.second) % (kCapacity + 1), kCapacity - 1), putAt[key], key);
    std::sort(order.begin(), order.end());
    QByteArray lst;
    AppendI32(lst, std::int32_t(expected.size()));
    AppendI32(lst, kCapacity);
    AppendI32(lst, kCapacity);
    THashList& cache = const_cast<THashList&>(cube.Cache());
    THashElement* element = cache.First();
    for (const auto& [bucket, put, key] : order) {
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->coordinate, TCoordinate({key.first, key.second}));
        element = cache.Next();
        const QByteArray value = Cell(expected[key])->SaveToBuffer();
        lst.append(char(0)).append(char(2));
        AppendI32(lst, key.first);
        AppendI32(lst, key.second);
        AppendI32(lst, std::int32_t(value.size()));
        lst.append(char(kCellObject));
        lst.append(value);
    }
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(cube.Cache().ToBytes(), lst);
}

// A table past a large page is mapped and grows by moving its pages to the
// end of the larger block and placing its cells from there: cells of the
// entry size and of others, held ones among them, come through every growth,
// and the enumeration keeps the put order of one bucket.
TEST_F(AleaEntriesTest, LargeTableGrowsInItsOwnPages)
{
    constexpr int kA = 400;
    constexpr int kB = 500;
    constexpr int kCells = 100000;
    TAlea cube({
        .base = &folder.Base(),
        .tableName = "GROWING.DB",
        .folder = folder.Path(),
        .dimensionNames = {"A", "B"},
        .objectClass = Cell({0}),
        .defaultValue = Cell({0}),
        .capacity = kA * kB,
    });
    for (int i = 0; i < kA; ++i)
        cube.AddElement(cube.NewElement("A", i, QString()));
    for (int i = 0; i < kB; ++i)
        cube.AddElement(cube.NewElement("B", i, QString()));

    // Every cell i of a scattered order, with values that tell it apart;
    // each 13th of another size. Cells of 40 values make a table of some
    // 30 MB that grows four times in its pages, twice by more than a few
    // large pages.
    const auto keyOf = [](int i) {
        const int c = int((long long)(i) * 7919 % (kA * kB));
        return Key{c / kB, c % kB};
    };
    const auto valuesOf = [](int i) {
        Values values(i % 13 == 0 ? 41 : 40, double(i % 10007) + 0.5);
        values.back() = double(i);
        return values;
    };
    const std::int64_t mappedBefore = platform::MappedBytes();
    std::vector<TAleaObject*> held;
    for (int i = 0; i < kCells; ++i) {
        const Key key = keyOf(i);
        cube.SetObject({key.first, key.second}, Cell(valuesOf(i)).get());
        if (i % 10000 == 0)
            held.push_back(cube.GetObject({key.first, key.second}, false));
    }
    EXPECT_GE(platform::MappedBytes() - mappedBefore, std::int64_t(24) << 20);
    ASSERT_EQ(cube.Cache().Count(), kCells);
    for (std::size_t h = 0; h < held.size(); ++h) {
        const int i = int(h) * 10000;
        EXPECT_FALSE(held[h]->IsOwned());
        EXPECT_EQ(ValuesOf(*held[h]), valuesOf(i));
        // The holder's change reaches the cell it holds now.
        Series(*held[h]).SetItem(0, -1.0 - double(h));
        held[h]->FreeIfOwned();
    }
    for (int i = 0; i < kCells; ++i) {
        const Key key = keyOf(i);
        TAleaObjectRef object(cube.GetObject({key.first, key.second}, false));
        ASSERT_NE(object, nullptr) << i;
        Values values = valuesOf(i);
        if (i % 10000 == 0)
            values[0] = -1.0 - double(i / 10000);
        ASSERT_EQ(ValuesOf(*object), values) << i;
    }
    // Within a bucket the cells come in put order.
    std::map<int, int> lastPut;
    std::map<Key, int> putOf;
    for (int i = 0; i < kCells; ++i)
        putOf[keyOf(i)] = i;
    THashList& cache = const_cast<THashList&>(cube.Cache());
    int seen = 0;
    int lastBucket = -1;
    for (THashElement* element = cache.First(); element; element = cache.Next(), ++seen) {
        const Key key{element->coordinate[0], element->coordinate[1]};
        const int bucket = std::min((key.first + key.second) % (kA * kB + 1), kA * kB - 1);
        ASSERT_GE(bucket, lastBucket);
        const int put = putOf.at(key);
        if (bucket == lastBucket) {
            ASSERT_GT(put, lastPut[bucket]);
        }
        lastPut[bucket] = put;
        lastBucket = bucket;
    }
    EXPECT_EQ(seen, kCells);
}

} // namespace
