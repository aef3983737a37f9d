// Cells changed in their stream form (TAlea::EditCell) end as cells changed
// through objects: the same sequence of changes on two cubes, one through
// EditCell and one through GetObject and SetObject, leaves the same cache
// byte for byte, the same cells and the same overflow records in the same
// order, with the overflow in memory or in the table, with cells held by a
// caller and cells going back to the default. Beside it the membership tests
// of the dimensions, which the cube runs on every access.

#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/dimensions.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "support/testsupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace model;

namespace {

constexpr int kSide = 6;
constexpr int kPeriods = 3;

// Adds delta to one period of the cell at (a, b), as a caller of the object
// route does: the cell is stored again when it is a copy or equals the
// default.
void AddByObject(TAlea& cube, std::int32_t a, std::int32_t b, int period, double delta)
{
    TAleaObjectRef object(cube.GetObject({a, b}, true));
    if (!object)
        return;
    auto& cell = static_cast<TAleaRealList&>(*object);
    cell.SetItem(period, cell.GetItem(period) + delta);
    if (object->IsOwned() || cell.Equals(cube.GetDefaultValue()))
        cube.SetObject({a, b}, &cell);
}

// The same through the stream form; the object route where the cube
// declines. Answers whether the cube took the edit.
bool AddByEdit(TAlea& cube, std::int32_t a, std::int32_t b, int period, double delta)
{
    const TCoordinate coordinate{a, b};
    const std::uint32_t hash = cube.PrefetchCell(coordinate);
    cube.PrefetchCellData(hash);
    const bool taken = cube.EditCell(coordinate, hash, [&](char* bytes, std::size_t size) {
        TAleaRealList cell(0); // the stored values replace the empty series
        cell.ReadFromBuffer(QByteArray::fromRawData(bytes, qsizetype(size)));
        cell.SetItem(period, cell.GetItem(period) + delta);
        const QByteArray changed = cell.SaveToBuffer();
        if (std::size_t(changed.size()) != size)
            return TAlea::TCellEdit::Declined;
        std::memcpy(bytes, changed.constData(), size);
        return cell.Equals(cube.GetDefaultValue()) ? TAlea::TCellEdit::Default : TAlea::TCellEdit::Changed;
    });
    if (!taken)
        AddByObject(cube, a, b, period, delta);
    return taken;
}

class AleaEditTest : public ::testing::TestWithParam<bool> {
protected:
    AleaEditTest()
    {
        objects = MakeCube("OBJ.DB");
        edited = MakeCube("EDIT.DB");
    }
    ~AleaEditTest() override
    {
        objects.reset();
        edited.reset();
    }

    std::unique_ptr<TAlea> MakeCube(const QString& name)
    {
        auto cube = std::make_unique<TAlea>(TAleaSetup{
            .base = &folder.Base(),
            .tableName = name,
            .folder = folder.Path(),
            .dimensionNames = {"A", "B"},
            .objectClass = std::make_unique<TAleaRealList>(TRealList(kPeriods)),
            .defaultValue = std::make_unique<TAleaRealList>(TRealList(kPeriods)),
            .capacity = 12,
            .overflowInMemory = GetParam(),
        });
        for (int i = 0; i < kSide; ++i) {
            cube->AddElement(cube->NewElement("A", i, QString()));
            cube->AddElement(cube->NewElement("B", i, QString()));
        }
        return cube;
    }

    void Add(std::int32_t a, std::int32_t b, int period, double delta)
    {
        AddByObject(*objects, a, b, period, delta);
        if (AddByEdit(*edited, a, b, period, delta))
            ++taken;
    }

    void ExpectAlike(const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(edited->Cache().ToBytes(), objects->Cache().ToBytes());
        EXPECT_EQ(edited->HasTable(), objects->HasTable());
        for (std::int32_t a = 0; a < kSide; ++a) {
            for (std::int32_t b = 0; b < kSide; ++b) {
                TAleaObjectRef expected(objects->GetObject({a, b}, false));
                TAleaObjectRef actual(edited->GetObject({a, b}, false));
                ASSERT_EQ(actual == nullptr, expected == nullptr) << a << "," << b;
                if (expected) {
                    EXPECT_EQ(actual->IsOwned(), expected->IsOwned()) << a << "," << b;
                    EXPECT_EQ(actual->SaveToBuffer(), expected->SaveToBuffer()) << a << "," << b;
                }
            }
        }
    }

    // The overflow records in their order, once written: "a,b=hex".
    std::vector<std::string> Records(TAlea& cube)
    {
        cube.SaveToArchive(false);
        std::vector<std::string> records;
        if (!QFileInfo::exists(cube.GetTableFileName()))
            return records;
        platform::db::Table rows(folder.Base(), cube.GetTableName());
        rows.Open();
        for (rows.First(); !rows.Eof(); rows.Next()) {
            records.push_back(std::to_string(rows.FieldByName("A").AsInteger()) + ","
                              + std::to_string(rows.FieldByName("B").AsInteger()) + "="
                              + rows.FieldByName("CELL").AsBlob().toHex().toStdString());
        }
        rows.Close();
        return records;
    }

    testsupport::TempBase folder;
    std::unique_ptr<TAlea> objects;
    std::unique_ptr<TAlea> edited;
    int taken = 0;
};

TEST_P(AleaEditTest, EditsInTheStreamFormLeaveWhatTheObjectRouteLeaves)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> id(0, kSide - 1);
    std::uniform_int_distribution<int> draw(0, 19);
    // Steps of ±0.5, mostly in the first period, so that cells often go back
    // to the default and the overflow refills the cache; now and then a step
    // of 0, which leaves an absent cell absent.
    const auto step = [&] {
        const int d = draw(random);
        Add(id(random), id(random), d < 4 ? 1 + d % 2 : 0, d == 19 ? 0.0 : d % 2 == 0 ? 0.5 : -0.5);
    };
    for (int i = 0; i < 4000; ++i)
        step();
    ExpectAlike("after the edits");
    EXPECT_GT(taken, 0);

    // A cell a caller holds stays with the object route; the holder sees
    // what the edits did.
    Add(2, 3, 0, 7);
    TAleaObjectRef heldObject(objects->GetObject({2, 3}, false));
    TAleaObjectRef heldEdited(edited->GetObject({2, 3}, false));
    ASSERT_TRUE(heldObject && heldEdited);
    const bool cached = !heldEdited->IsOwned();
    const int before = taken;
    Add(2, 3, 1, 1.5);
    Add(2, 3, 0, -7);
    if (cached) {
        EXPECT_EQ(taken, before);
        EXPECT_EQ(heldEdited->SaveToBuffer(), heldObject->SaveToBuffer());
    }
    heldObject.reset();
    heldEdited.reset();
    ExpectAlike("after the held cell");

    // An invalid coordinate changes nothing and counts as done.
    const std::uint32_t hash = edited->PrefetchCell(TCoordinate{kSide, 0});
    EXPECT_TRUE(edited->EditCell(TCoordinate{kSide, 0}, hash, [](char*, std::size_t) {
        ADD_FAILURE() << "edited an invalid coordinate";
        return TAlea::TCellEdit::Changed;
    }));
    // A declined edit changes nothing.
    for (int a = 0; a < kSide; ++a) {
        const TCoordinate coordinate{a, 1};
        EXPECT_FALSE(edited->EditCell(coordinate, edited->PrefetchCell(coordinate),
                                      [](char*, std::size_t) { return TAlea::TCellEdit::Declined; }));
    }
    ExpectAlike("after declined edits");

    EXPECT_EQ(Records(*edited), Records(*objects));
    // Once the table is written the cubes go on with it.
    for (int i = 0; i < 300; ++i)
        step();
    ExpectAlike("after the table");
    EXPECT_EQ(Records(*edited), Records(*objects));
}

INSTANTIATE_TEST_SUITE_P(Overflow, AleaEditTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("InMemory") : std::string("InTable");
                         });

TEST(AleaEditWithoutDefault, TheCubeLeavesTheCellToTheObjectRoute)
{
    TAlea cube(TAleaSetup{
        .dimensionNames = {"A"},
        .objectClass = std::make_unique<TAleaRealList>(TRealList(1)),
        .capacity = 4,
    });
    cube.AddElement(cube.NewElement("A", 0, QString()));
    cube.SetDefaultValue(nullptr);
    const TCoordinate coordinate{0};
    EXPECT_FALSE(cube.EditCell(coordinate, cube.PrefetchCell(coordinate), [](char*, std::size_t) {
        ADD_FAILURE() << "edited without a default";
        return TAlea::TCellEdit::Changed;
    }));
}

// ------------------------------------------------------------ dimensions

TEST(DimensionMembership, IdsInAndBeyondTheSmallRangeAndTheirRemoval)
{
    TDimension dimension("D");
    const std::int32_t ids[] = {0, 63, 64, 65535, 65536, -1, INT32_MIN, INT32_MAX};
    for (std::int32_t id : ids)
        dimension.AddElement(QString::number(id), id);
    for (std::int32_t id : ids)
        EXPECT_TRUE(dimension.HasElement(id)) << id;
    for (std::int32_t id : {1, 62, 65, 65534, 65537, -2, 1 << 20})
        EXPECT_FALSE(dimension.HasElement(id)) << id;
    for (std::int32_t id : ids) {
        dimension.RemoveElement(id);
        EXPECT_FALSE(dimension.HasElement(id)) << id;
    }
    dimension.AddElement("again", 64);
    EXPECT_TRUE(dimension.HasElement(64));
    dimension.ClearElements();
    EXPECT_FALSE(dimension.HasElement(64));
}

// A file may carry an id twice: it stays a member until both are removed.
TEST(DimensionMembership, AnIdReadTwiceGoesWithItsLastElement)
{
    QByteArray bytes;
    {
        platform::BinaryWriter writer(bytes);
        writer.WriteLongString("D");
        writer.WriteI32(3);
        for (std::int32_t id : {7, 7, 70000}) {
            writer.WriteI32(id);
            writer.WriteLongString("x");
        }
    }
    platform::BinaryReader reader(bytes);
    const std::unique_ptr<TDimension> dimension = TDimension::CreateFromFile(reader);
    ASSERT_EQ(dimension->GetElementCount(), 3);
    dimension->RemoveElement(7);
    EXPECT_TRUE(dimension->HasElement(7));
    dimension->RemoveElement(7);
    EXPECT_FALSE(dimension->HasElement(7));
    EXPECT_TRUE(dimension->HasElement(70000));
}

// A coordinate found valid is checked again once an element of it is gone,
// whichever way it went.
TEST(DimensionMembership, AValidCoordinateTurnsInvalidWhenItsElementGoes)
{
    TDimensionList list;
    list.AddDimension("A");
    list.AddDimension("B");
    for (std::int32_t id : {1, 2})
        list.GetDimension(0)->AddElement(QString(), id);
    list.GetDimension(1)->AddElement(QString(), 5);

    EXPECT_TRUE(list.IsValidCoordinate(TCoordinate{1, 5}));
    EXPECT_TRUE(list.IsValidCoordinate(TCoordinate{2, 5}));
    EXPECT_FALSE(list.IsValidCoordinate(TCoordinate{3, 5}));
    EXPECT_TRUE(list.IsValidCoordinate(TCoordinate{2, 5}));

    list.GetDimension(0)->RemoveElement(2);
    EXPECT_FALSE(list.IsValidCoordinate(TCoordinate{2, 5}));
    EXPECT_TRUE(list.IsValidCoordinate(TCoordinate{1, 5}));

    list.GetDimension(1)->ClearElements();
    EXPECT_FALSE(list.IsValidCoordinate(TCoordinate{1, 5}));
    list.GetDimension(1)->AddElement(QString(), 5);
    EXPECT_TRUE(list.IsValidCoordinate(TCoordinate{1, 5}));

    list.Clear(false);
    EXPECT_FALSE(list.IsValidCoordinate(TCoordinate{1, 5}));

    // Through a cube: a cell on a deleted element is no longer stored.
    TAlea cube(TAleaSetup{
        .dimensionNames = {"A", "B"},
        .objectClass = std::make_unique<TAleaRealList>(TRealList(1)),
        .capacity = 4,
    });
    cube.AddElement(cube.NewElement("A", 1, QString()));
    cube.AddElement(cube.NewElement("B", 5, QString()));
    TRealList values(1);
    values.SetItem(0, 3);
    const TAleaRealList cell(values);
    cube.SetObject({1, 5}, &cell);
    EXPECT_TRUE(cube.Cache().Contains(TCoordinate{1, 5}));
    cube.DeleteElement("B", 5);
    cube.SetObject({1, 5}, &cell);
    EXPECT_FALSE(cube.Cache().Contains(TCoordinate{1, 5}));
}

} // namespace
