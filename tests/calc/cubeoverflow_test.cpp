// The result cubes when their cells outgrow the store's cache: a run of
// bookings and both allocations on a small structure, once with a cache far
// too small and once with room for everything. What sits in the cache, what
// went on to the overflow, in which order, and every amount are fixed here
// as the store produced them; both stores must hold the same cells, and a
// cube streamed and read back must answer the same values.

#include "calc/babcube.h"
#include "calc/cubetestmodel.h"
#include "model/dimensions.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include <map>
#include <string>
#include <vector>

using namespace calc;
using model::TNode;
using model::TRealList;

namespace {

using cubetest::Series;
using cubetest::Structure;
using cubetest::V;

// Every cell of a store, cached or in the overflow: coordinate -> stream form.
using Cells = std::map<std::vector<std::int32_t>, QByteArray>;

// What a store holds and where: the cached cells and the overflow's records,
// the ".LST" form's digest and the overflow records' digest in their order.
struct Layout {
    int cached = 0;
    int overflow = 0;
    std::string list;
    std::string records;
    bool operator==(const Layout&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Layout& layout)
{
    return out << layout.cached << " cached, " << layout.overflow << " in the overflow, .LST " << layout.list
               << ", records " << layout.records;
}

std::string Sha1(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16).toStdString();
}

class CubeOverflowTest : public ::testing::Test {
protected:
    CubeOverflowTest()
    {
        s.base = &folder.Base();
        time.SetPeriodCount(3);
        s.records[s.production] = {5, 0};
        s.records[s.sales] = {3, 3};
    }

    // Bookings of every kind, some cancelling others so that cells go back
    // to zero, then the allocation over both cubes.
    void Run(std::int32_t capacity)
    {
        kt.reset();
        bab.reset();
        bab = std::make_unique<TBABCube>(s);
        kt = std::make_unique<TKTCube>(s);
        bab->Store().SetCapacity(capacity);
        kt->Store().SetCapacity(capacity);
        for (TNode* node : {s.building, s.workshop, s.production, s.sales})
            bab->AddCostCentreElement(node);
        for (TNode* node : {s.top, s.products, s.a, s.b, s.c})
            kt->AddCostUnitElement(node);
        kt->AddAccountElement(nullptr, kAccountDirect, 0);
        kt->AddAccountElement(nullptr, kAccountDirect, 1);

        const auto structure = [&](TNode* costCentre, int position, const V& values, int flags = kBookAllocated) {
            const TRealList series = Series(values);
            bab->Book(costCentre, 0, &series, flags, kAccountStructure, position);
        };
        const auto directOnCostCentre = [&](TNode* costCentre, int position, const V& values) {
            const TRealList series = Series(values);
            bab->Book(costCentre, 0, &series, 0, kAccountDirect, position);
        };
        const auto directOnCostUnit = [&](TNode* costUnit, int position, const V& values) {
            const TRealList series = Series(values);
            kt->Book(costUnit, s.groups.at(costUnit), &series, 0, kAccountDirect, position);
        };
        for (int round = 0; round < 3; ++round) {
            const double r = round;
            structure(s.building, 0, {120 + r, 30, 0});
            structure(s.building, 1, {60, 0, 10.5 + r});
            structure(s.workshop, 2, {40, 50.25, 60});
            structure(s.production, 0, {100, 0, 25 + r});
            structure(s.production, 2, {7, 8, 9});
            structure(s.sales, 3, {11, 0, 13}, 0);
            structure(s.sales, 0, {0.1, 0.2, 0.3});
            directOnCostCentre(s.production, 0, {10, 30, 20 + r});
            directOnCostCentre(s.sales, 1, {5, 0, 1});
            directOnCostCentre(s.workshop, 0, {2, 2, 2});
            directOnCostUnit(s.a, 0, {300, 0, r});
            directOnCostUnit(s.b, 1, {50, 60, 70});
            directOnCostUnit(s.c, 0, {1000, 1300, 1000 + r});
        }
        // Back to zero: the cells of these bookings go.
        for (int round = 0; round < 3; ++round) {
            structure(s.building, 1, {-60, 0, -10.5 - round});
            directOnCostUnit(s.b, 1, {-50, -60, -70});
            directOnCostCentre(s.workshop, 0, {-2, -2, -2});
        }
        kt->Allocate(bab.get());
    }

    // Writes the store's members (the overflow into its table) and reads
    // them back.
    Layout LayoutOf(TBAB_KT& cube, Cells& cells)
    {
        model::TAlea& store = cube.Store();
        store.SaveToArchive(false);
        Layout layout;
        model::THashList& cache = const_cast<model::THashList&>(store.Cache());
        for (model::THashElement* e = cache.First(); e; e = cache.Next()) {
            cells[e->coordinate] = e->value->SaveToBuffer();
            ++layout.cached;
        }
        layout.list = Sha1(testsupport::ReadAll(store.GetFolder() + store.GetTableBaseName() + ".LST"));
        QByteArray records;
        if (QFile::exists(store.GetTableFileName())) {
            platform::db::Table table(folder.Base(), store.GetTableName());
            table.Open();
            for (table.First(); !table.Eof(); table.Next()) {
                std::vector<std::int32_t> coordinate;
                for (int i = 0; i < kCubeDimensionCount; ++i) {
                    coordinate.push_back(std::int32_t(table.FieldAt(i).AsInteger()));
                    records += QByteArray::number(coordinate.back()) + ',';
                }
                const QByteArray cell = table.FieldByName("CELL").AsBlob();
                records += cell.toHex() + '\n';
                EXPECT_EQ(cells.count(coordinate), 0u) << "a coordinate twice";
                cells[coordinate] = cell;
                ++layout.overflow;
            }
            table.Close();
        }
        layout.records = Sha1(records);
        return layout;
    }

    // The values of every cell, read through the cube.
    static std::map<std::vector<std::int32_t>, std::vector<double>> Values(TBAB_KT& cube, const Cells& cells)
    {
        std::map<std::vector<std::int32_t>, std::vector<double>> values;
        for (const auto& [coordinate, bytes] : cells) {
            TCubeCoordinate c{};
            std::copy(coordinate.begin(), coordinate.end(), c.begin());
            const TCubeItem item = cube.GetCell(c);
            auto& row = values[coordinate];
            for (int amount = 0; amount < TCubeItem::kAmountCount; ++amount)
                row.push_back(double(item.Get(TCubeItem::Amount(amount))));
        }
        return values;
    }

    testsupport::TempBase folder;
    shell::TWatchIt watcher;
    model::TTime time{watcher};
    Structure s{time};
    std::unique_ptr<TBABCube> bab;
    std::unique_ptr<TKTCube> kt;
};

TEST_F(CubeOverflowTest, CellsBeyondTheCacheKeepTheirPlaceOrderAndAmounts)
{
    Run(40);
    Cells babCells, ktCells;
    const Layout babLayout = LayoutOf(*bab, babCells);
    const Layout ktLayout = LayoutOf(*kt, ktCells);
    EXPECT_EQ(babLayout, (Layout{40, 49, "18ef18c747958eae", "30a7e30e53f6f2ef"}));
    EXPECT_EQ(ktLayout, (Layout{40, 298, "537ee7081ea39237", "d7afc7861a6210e8"}));

    // The same cells when everything fits.
    const auto babValues = Values(*bab, babCells);
    const auto ktValues = Values(*kt, ktCells);
    Run(100000);
    Cells babAll, ktAll;
    const Layout babRoomy = LayoutOf(*bab, babAll);
    const Layout ktRoomy = LayoutOf(*kt, ktAll);
    EXPECT_EQ(babRoomy.overflow, 0);
    EXPECT_EQ(ktRoomy.overflow, 0);
    EXPECT_EQ(babAll, babCells);
    EXPECT_EQ(ktAll, ktCells);
    EXPECT_EQ(Values(*bab, babAll), babValues);
    EXPECT_EQ(Values(*kt, ktAll), ktValues);
}

// A cube streamed with its overflow and read back answers every cell alike.
TEST_F(CubeOverflowTest, AStreamedCubeWithOverflowReadsBackAlike)
{
    Run(40);
    Cells before;
    LayoutOf(*kt, before);
    const auto values = Values(*kt, before);
    QByteArray stream;
    {
        platform::BinaryWriter writer(stream);
        kt->SaveToStream(writer);
    }
    kt.reset();
    platform::BinaryReader reader(stream);
    std::unique_ptr<TKTCube> back = TKTCube::CreateFromStream(s, reader);
    Cells after;
    LayoutOf(*back, after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(Values(*back, after), values);
}

} // namespace
