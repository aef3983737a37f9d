// Bookings combined in a TBAB_KT::TCombinedBookings scope leave the store as
// the same bookings one by one: the same cells with the same bytes, cached
// and in the overflow in the same order, also when a cell falls back to zero
// inside the scope and comes again later, when the cube is read or written
// in between and for a coordinate the cube does not know. Bookings summed in
// a TBAB_KT::TSummedBookings scope leave the same amounts (added in another
// order) and answer reads in between alike.

#include "calc/babcube.h"
#include "calc/cubetestmodel.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <map>
#include <optional>
#include <vector>

using namespace calc;
using model::TRealList;

namespace {

using cubetest::Series;
using cubetest::Structure;
using cubetest::V;

// The cached cells in the cache's order, the ".LST" form and the overflow's
// records in the table's order.
struct Contents {
    std::vector<std::pair<std::vector<std::int32_t>, QByteArray>> cached;
    QByteArray list;
    std::vector<QByteArray> records;
    bool operator==(const Contents&) const = default;
};

class CombinedBookingsTest : public ::testing::Test {
protected:
    CombinedBookingsTest()
    {
        s.base = &folder.Base();
        time.SetPeriodCount(3);
    }

    std::unique_ptr<TKTCube> NewCube()
    {
        auto cube = std::make_unique<TKTCube>(s);
        cube->Store().SetCapacity(6);
        for (model::TNode* node : {s.top, s.products, s.a, s.b, s.c})
            cube->AddCostUnitElement(node);
        cube->AddVariantElement(cube->BuildCoordinate()[TBAB_KT::kVariPosition], "Plan");
        return cube;
    }

    TCubeCoordinate At(const TKTCube& cube, std::int32_t costUnit, std::int32_t group, std::int32_t sk = 0) const
    {
        TCubeCoordinate c = cube.BuildCoordinate();
        c[TKTDim::KT] = costUnit;
        c[TKTDim::GRP] = group;
        c[TKTDim::SK] = sk;
        return c;
    }

    enum class Scope { None, Combined, Summed };

    // The bookings of a run; within a scope when asked. seen gets what
    // reads in between answered.
    void Book(TKTCube& cube, Scope kind, std::vector<double>& seen)
    {
        std::optional<TBAB_KT::TCombinedBookings> scope;
        std::optional<TBAB_KT::TSummedBookings> summed;
        if (kind == Scope::Combined)
            scope.emplace(cube);
        if (kind == Scope::Summed)
            summed.emplace(cube);
        const auto add = [&](std::int32_t costUnit, std::int32_t group, TCubeItem::Amount amount, const V& values,
                             std::int32_t sk = 0) {
            const TRealList series = Series(values);
            cube.AddSeries(At(cube, costUnit, group, sk), amount, TSeriesBooking(series, 3));
        };
        const auto read = [&](std::int32_t costUnit, std::int32_t group, int kind) {
            const std::unique_ptr<TRealList> values = cube.GetValueSeries(At(cube, costUnit, group), kind);
            for (int p = 0; p < 3; ++p)
                seen.push_back(values ? double(values->GetItem(p)) : -1.0);
        };
        // The totals again and again, leaf cells between them: more cells
        // than the cache holds.
        for (std::int32_t leaf : {102, 103, 104}) {
            add(leaf, 0, TCubeItem::AmountC, {1.5 * leaf, 0, 2});
            add(kTotal, 0, TCubeItem::AmountC, {0.1, 0.2, 0.3});
            add(101, 0, TCubeItem::AmountA, {double(leaf), 1, 0});
            add(kTotal, 0, TCubeItem::AmountA, {7, 0, 1.25});
        }
        read(kTotal, 0, 3);
        // Back to zero inside the scope, then booked anew behind newer cells.
        add(101, 0, TCubeItem::AmountA, {-(102.0 + 103 + 104), -3, 0});
        add(kTotal, 0, TCubeItem::AmountC, {-0.1, 0, 0});
        add(102, 2, TCubeItem::AmountC, {4, 5, 6});
        add(101, 0, TCubeItem::AmountA, {9, 0, 0});
        add(101, 0, TCubeItem::AmountC, {0, 1, 0});
        read(101, 0, 5);
        // A cell set directly, booked again.
        TCubeItem item;
        item.Set(TCubeItem::AmountB, 3);
        cube.SetCell(At(cube, 103, 2), item);
        add(103, 2, TCubeItem::AmountB, {1, 2, 3});
        add(kTotal, 0, TCubeItem::AmountC, {1, 1, 1});
        // A member the cube does not have.
        add(999, 0, TCubeItem::AmountA, {1, 1, 1});
        add(999, 0, TCubeItem::AmountA, {1, 1, 1});
        add(104, 3, TCubeItem::AmountC, {2, 2, 2}, 1);
        add(kTotal, 0, TCubeItem::AmountA, {-14, 0, -2.5});
    }

    Contents ContentsOf(TKTCube& cube)
    {
        model::TAlea& store = cube.Store();
        store.SaveToArchive(false);
        Contents contents;
        auto& cache = const_cast<model::THashList&>(store.Cache());
        for (model::THashElement* e = cache.First(); e; e = cache.Next())
            contents.cached.emplace_back(e->coordinate, e->value->SaveToBuffer());
        contents.list = testsupport::ReadAll(store.GetFolder() + store.GetTableBaseName() + ".LST");
        if (QFile::exists(store.GetTableFileName())) {
            platform::db::Table table(folder.Base(), store.GetTableName());
            table.Open();
            for (table.First(); !table.Eof(); table.Next()) {
                QByteArray record;
                for (int i = 0; i < kCubeDimensionCount; ++i)
                    record += QByteArray::number(table.FieldAt(i).AsInteger()) + ',';
                contents.records.push_back(record + table.FieldByName("CELL").AsBlob().toHex());
            }
            table.Close();
        }
        return contents;
    }

    testsupport::TempBase folder;
    shell::TWatchIt watcher;
    model::TTime time{watcher};
    Structure s{time};
};

TEST_F(CombinedBookingsTest, TheStoreEndsAsWithBookingsOneByOne)
{
    std::vector<double> seenOneByOne, seenCombined;
    Contents oneByOne, combined;
    {
        std::unique_ptr<TKTCube> cube = NewCube();
        Book(*cube, Scope::None, seenOneByOne);
        oneByOne = ContentsOf(*cube);
    }
    {
        std::unique_ptr<TKTCube> cube = NewCube();
        Book(*cube, Scope::Combined, seenCombined);
        combined = ContentsOf(*cube);
    }
    // The run fills the cache and overflows.
    EXPECT_EQ(oneByOne.cached.size(), 6u);
    EXPECT_GE(oneByOne.records.size(), 3u);
    EXPECT_EQ(combined, oneByOne);
    // The reads inside the scope saw every booking before them.
    ASSERT_EQ(seenOneByOne.size(), 6u);
    EXPECT_NE(seenOneByOne[0], -1.0);
    EXPECT_EQ(seenCombined, seenOneByOne);
}

// Every cell's five amounts, from the store's stream forms.
std::map<std::vector<std::int32_t>, std::vector<double>> Amounts(const Contents& contents)
{
    std::map<std::vector<std::int32_t>, std::vector<double>> amounts;
    const auto take = [&](std::vector<std::int32_t> coordinate, const QByteArray& bytes) {
        TCubeItem item;
        item.ReadFromBuffer(bytes);
        for (int amount = 0; amount < TCubeItem::kAmountCount; ++amount)
            amounts[coordinate].push_back(double(item.Get(TCubeItem::Amount(amount))));
    };
    for (const auto& [coordinate, bytes] : contents.cached)
        take(coordinate, bytes);
    for (const QByteArray& record : contents.records) {
        const QList<QByteArray> fields = record.split(',');
        std::vector<std::int32_t> coordinate;
        for (int i = 0; i < kCubeDimensionCount; ++i)
            coordinate.push_back(fields[i].toInt());
        take(coordinate, QByteArray::fromHex(fields.back()));
    }
    return amounts;
}

TEST_F(CombinedBookingsTest, SummedBookingsLeaveTheSameAmounts)
{
    std::vector<double> seenOneByOne, seenSummed;
    Contents oneByOne, summed;
    {
        std::unique_ptr<TKTCube> cube = NewCube();
        Book(*cube, Scope::None, seenOneByOne);
        oneByOne = ContentsOf(*cube);
    }
    {
        std::unique_ptr<TKTCube> cube = NewCube();
        Book(*cube, Scope::Summed, seenSummed);
        summed = ContentsOf(*cube);
    }
    const auto expected = Amounts(oneByOne);
    const auto actual = Amounts(summed);
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [coordinate, amounts] : expected) {
        ASSERT_EQ(actual.count(coordinate), 1u) << coordinate[0] << "," << coordinate[1];
        for (int i = 0; i < TCubeItem::kAmountCount; ++i)
            EXPECT_NEAR(actual.at(coordinate)[std::size_t(i)], amounts[std::size_t(i)], 1e-12) << i;
    }
    ASSERT_EQ(seenSummed.size(), seenOneByOne.size());
    for (std::size_t i = 0; i < seenOneByOne.size(); ++i)
        EXPECT_NEAR(seenSummed[i], seenOneByOne[i], 1e-12) << i;
}

// More cells than the sums keep in one block, each booked in rounds with
// reads in between (each read flushes the sums, which give their blocks back
// and take them again in the next round): the reads and the cells end as
// with bookings one by one.
TEST_F(CombinedBookingsTest, SummedBookingsOfManyCellsAnswerAndEndAlike)
{
    constexpr int kCells = 9000;
    const auto run = [&](Scope kind, std::vector<double>& seen) {
        std::unique_ptr<TKTCube> cube = NewCube();
        for (int k = 0; k < kCells; ++k)
            cube->AddElement(TKTDim::SK, kFirstMember + k, QString::number(k));
        const auto read = [&](int k) {
            const std::unique_ptr<TRealList> values = cube->GetValueSeries(At(*cube, 102, 0, kFirstMember + k), 5);
            for (int p = 0; p < 3; ++p)
                seen.push_back(values ? double(values->GetItem(p)) : -1.0);
        };
        {
            std::optional<TBAB_KT::TSummedBookings> summed;
            if (kind == Scope::Summed)
                summed.emplace(*cube);
            for (const auto& [amount, values] : {std::pair{TCubeItem::AmountC, V{1.25, 0, 3}},
                                                 std::pair{TCubeItem::AmountA, V{0.5, 2, 0}},
                                                 std::pair{TCubeItem::AmountC, V{-1.25, 1, 0}}}) {
                for (int k = 0; k < kCells; ++k) {
                    const TRealList series = Series({values[0] * k, values[1], values[2] + k});
                    cube->AddSeries(At(*cube, 102, 0, kFirstMember + k), amount, TSeriesBooking(series, 3));
                }
                for (int k = 0; k < kCells; k += 97)
                    read(k);
            }
        }
        for (int k = 0; k < kCells; ++k)
            read(k);
    };
    std::vector<double> oneByOne, summed;
    run(Scope::None, oneByOne);
    run(Scope::Summed, summed);
    ASSERT_EQ(summed.size(), oneByOne.size());
    for (std::size_t i = 0; i < oneByOne.size(); ++i)
        EXPECT_NEAR(summed[i], oneByOne[i], 1e-9) << i;
    // The last cell: C 0, 1, 3 + 2k; A 0.5k, 2, k (k = 8999); net C - A.
    const std::vector<double> last(summed.end() - 3, summed.end());
    EXPECT_EQ(last, (std::vector<double>{-4499.5, -1, 9002}));
}

} // namespace
