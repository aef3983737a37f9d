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
#include <span>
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

// Runs of cells along B, the overflow's rows, and along A (EditCellRun),
// with the object route for the cells the cube leaves to it, end as the
// same cells one at a time through objects; an id outside the dimension in
// a run changes nothing.
TEST_P(AleaEditTest, RunsOfCellsLeaveWhatTheObjectRouteLeaves)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> id(0, kSide - 1);
    std::uniform_int_distribution<int> draw(0, 19);
    TAleaObjectRef held;
    for (int round = 0; round < 700; ++round) {
        const std::int32_t a = id(random);
        const int period = draw(random) < 4 ? 1 : 0;
        // Most along B, as the overflow's rows go; some along A.
        const std::size_t position = draw(random) < 5 ? 0 : 1;
        const auto at = [&](std::int32_t run) {
            return position == 0 ? std::pair{run, a} : std::pair{a, run};
        };
        std::vector<std::int32_t> ids;
        std::vector<double> deltas;
        for (std::int32_t b = 0; b <= kSide; ++b) {
            if (draw(random) < 8)
                continue;
            ids.push_back(b); // kSide: no element
            deltas.push_back(draw(random) % 2 == 0 ? 0.5 : -0.5);
        }
        for (std::size_t k = 0; k < ids.size(); ++k)
            AddByObject(*objects, at(ids[k]).first, at(ids[k]).second, period, deltas[k]);
        const TCoordinate start{at(0).first, at(0).second};
        edited->PrefetchRun(start, position, ids);
        std::size_t k = 0;
        while (k < ids.size()) {
            k += edited->EditCellRun(
                start, position, std::span(ids).subspan(k),
                [&, first = k](std::size_t j, char* bytes, std::size_t size) {
                    TAleaRealList cell(0);
                    cell.ReadFromBuffer(QByteArray::fromRawData(bytes, qsizetype(size)));
                    cell.SetItem(period, cell.GetItem(period) + deltas[first + j]);
                    const QByteArray changed = cell.SaveToBuffer();
                    std::memcpy(bytes, changed.constData(), size);
                    ++taken;
                    return cell.Equals(edited->GetDefaultValue()) ? TAlea::TCellEdit::Default
                                                                  : TAlea::TCellEdit::Changed;
                });
            if (k < ids.size()) {
                AddByObject(*edited, at(ids[k]).first, at(ids[k]).second, period, deltas[k]);
                ++k;
            }
        }
        // Now and then a cell held by a caller for a while: the runs leave
        // it to the object route.
        if (round % 100 == 50) {
            held.reset();
            held = TAleaObjectRef(edited->GetObject({a, 2}, false));
            TAleaObjectRef(objects->GetObject({a, 2}, false));
        }
    }
    held.reset();
    EXPECT_GT(taken, 0);
    ExpectAlike("after the runs");
    EXPECT_EQ(Records(*edited), Records(*objects));
}

// ReadCell gives what GetObject hands out, without the object: the bytes of
// a cell kept as bytes, Absent where GetObject has none, Object where the
// cell is held in object form.
TEST_P(AleaEditTest, ReadCellAnswersAsGetObject)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> id(0, kSide - 1);
    for (int i = 0; i < 120; ++i)
        AddByObject(*objects, id(random), id(random), i % kPeriods, 1.5);
    TAleaObjectRef held(objects->GetObject({1, 1}, true));
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        int read = 0;
        for (std::int32_t a = 0; a <= kSide; ++a) {
            for (std::int32_t b = 0; b <= kSide; ++b) {
                QByteArray bytes;
                const TAlea::TCellRead found
                    = objects->ReadCell(TCoordinate{a, b}, [&](const char* data, std::size_t size) {
                          bytes = QByteArray(data, qsizetype(size));
                      });
                TAleaObjectRef object(objects->GetObject({a, b}, false));
                switch (found) {
                case TAlea::TCellRead::Absent: EXPECT_EQ(object, nullptr) << a << "," << b; break;
                case TAlea::TCellRead::Read:
                    ++read;
                    ASSERT_NE(object, nullptr) << a << "," << b;
                    EXPECT_EQ(bytes, object->SaveToBuffer()) << a << "," << b;
                    break;
                case TAlea::TCellRead::Object: break; // GetObject answers, whatever it is
                }
            }
        }
        EXPECT_GT(read, 0);
        // Runs along either id, the row's and the other, answer as each
        // cell alone, and stop where a cell must be had as an object.
        const std::vector<std::int32_t> ids{0, 1, 2, 3, 4, 5, kSide, -1};
        for (std::size_t position = 0; position < 2; ++position) {
            for (std::int32_t other = -1; other <= kSide; ++other) {
                const auto at = [&](std::int32_t id) {
                    return position == 0 ? TCoordinate{id, other} : TCoordinate{other, id};
                };
                std::size_t k = 0;
                while (k < ids.size()) {
                    k += objects->ReadCellRun(
                        at(0), position, std::span(ids).subspan(k),
                        [&, first = k](std::size_t j, TAlea::TCellRead found, const char* data, std::size_t size) {
                            QByteArray alone;
                            const TAlea::TCellRead expected = objects->ReadCell(
                                at(ids[first + j]), [&](const char* d, std::size_t n) { alone = QByteArray(d, qsizetype(n)); });
                            EXPECT_EQ(found, expected) << position << ":" << other << "," << ids[first + j];
                            if (found == TAlea::TCellRead::Read) {
                                EXPECT_EQ(QByteArray(data, qsizetype(size)), alone);
                            }
                        });
                    if (k < ids.size()) {
                        EXPECT_EQ(objects->ReadCell(at(ids[k]), [](const char*, std::size_t) {}),
                                  TAlea::TCellRead::Object);
                        ++k;
                    }
                }
            }
        }
    };
    check("while a cell is held");
    held.reset();
    check("after");
}

// A cube loaded from its archive knows which rows its cache holds: runs
// along the rows read and change the cached cells, and add none beside them;
// the cells of the other rows go beyond the full cache.
TEST_P(AleaEditTest, ALoadedCubeFindsTheCellsItsCacheHolds)
{
    // Rows 0 and 1 fill the cache; nothing beyond it.
    for (std::int32_t a = 0; a < 2; ++a) {
        for (std::int32_t b = 0; b < kSide; ++b)
            AddByObject(*objects, a, b, 0, 1 + a + b);
    }
    objects->SaveToArchive(false);
    objects.reset();
    std::unique_ptr<TAlea> loaded = MakeCube("OBJ.DB");
    loaded->LoadFromArchive(false);
    ASSERT_EQ(loaded->Cache().Count(), 12);
    ASSERT_FALSE(loaded->HasTable());
    const std::vector<std::int32_t> ids{0, 1, 2, 3, 4, 5};
    for (std::int32_t a = 0; a < kSide; ++a) {
        std::size_t k = 0;
        while (k < ids.size()) {
            k += loaded->ReadCellRun(
                TCoordinate{a, 0}, 1, std::span(ids).subspan(k),
                [&, first = k](std::size_t j, TAlea::TCellRead found, const char* bytes, std::size_t size) {
                    if (a >= 2) {
                        EXPECT_EQ(found, TAlea::TCellRead::Absent) << a << "," << ids[first + j];
                        return;
                    }
                    ASSERT_EQ(found, TAlea::TCellRead::Read) << a << "," << ids[first + j];
                    TAleaRealList cell(0);
                    cell.ReadFromBuffer(QByteArray::fromRawData(bytes, qsizetype(size)));
                    EXPECT_EQ(cell.GetItem(0), 1 + a + ids[first + j]);
                });
            k += k < ids.size() ? 1 : 0; // a cell held as an object: GetObject's
        }
        k = 0;
        while (k < ids.size()) {
            k += loaded->EditCellRun(TCoordinate{a, 0}, 1, std::span(ids).subspan(k),
                                     [&](std::size_t, char* bytes, std::size_t size) {
                                         TAleaRealList cell(0);
                                         cell.ReadFromBuffer(QByteArray::fromRawData(bytes, qsizetype(size)));
                                         cell.SetItem(0, cell.GetItem(0) + 100);
                                         std::memcpy(bytes, cell.SaveToBuffer().constData(), size);
                                         return TAlea::TCellEdit::Changed;
                                     });
            if (k < ids.size()) {
                AddByObject(*loaded, a, ids[k], 0, 100);
                ++k;
            }
        }
    }
    EXPECT_EQ(loaded->Cache().Count(), 12);
    for (std::int32_t a = 0; a < kSide; ++a) {
        for (std::int32_t b = 0; b < kSide; ++b) {
            TAleaObjectRef cell(loaded->GetObject({a, b}, false));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(static_cast<TAleaRealList&>(*cell).GetItem(0), a < 2 ? 101 + a + b : 100) << a << "," << b;
        }
    }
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

    // Refused half-way: the ids before the refused one count as checked,
    // the refused one does not, in whichever position it stands.
    TDimensionList three;
    for (const char* name : {"A", "B", "C"})
        three.AddDimension(name);
    for (std::int32_t id : {1, 2})
        three.GetDimension(0)->AddElement(QString(), id);
    three.GetDimension(1)->AddElement(QString(), 5);
    for (std::int32_t id : {7, 8})
        three.GetDimension(2)->AddElement(QString(), id);
    const std::pair<TCoordinate, bool> cases[] = {
        {{1, 5, 7}, true},  {{2, 5, 9}, false}, {{1, 5, 9}, false}, {{2, 5, 8}, true},
        {{2, 6, 8}, false}, {{3, 5, 8}, false}, {{2, 6, 8}, false}, {{1, 5, 7}, true},
    };
    for (const auto& [coordinate, valid] : cases)
        EXPECT_EQ(three.IsValidCoordinate(coordinate), valid) << coordinate[0] << coordinate[1] << coordinate[2];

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
