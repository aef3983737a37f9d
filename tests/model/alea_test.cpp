/*
 * Checks a cube whose cells are addressed by one element id per dimension, from the bucket rule
 * and the stored byte forms up to saving, loading and refusing archives. The fixture gives each
 * test its own folder and database; MakeCube builds a cube there, Put writes through SetObject and
 * ValueAt reads back through GetObject. Cells stay in a cache up to the capacity and the rest go
 * to a table file, so many tests pick a tiny capacity to reach both places. An object got from
 * GetObject is released once by its caller, through TAleaObjectRef or FreeIfOwned. Expected file
 * bytes are spelled out by hand, so a changed file form fails here.
 */
#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/archive.h"
#include "model/dimensions.h"
#include "platform/db/database.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

using namespace model;
using testsupport::Bytes;
using testsupport::Le32;
using testsupport::Hex;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {

// A series cell of the given values.
std::unique_ptr<TAleaRealList> Cell(std::initializer_list<double> values)
{
    // The list gets its full length first, since the loop sets items by index and does not append.
    TRealList list(int(values.size()));
    int i = 0;
    for (double v : values)
        list.SetItem(i++, v);
    return std::make_unique<TAleaRealList>(list);
}

// Lies outside the values the tests store, so a missing cell cannot be mistaken for a stored one
// or for the default 0.
constexpr double kNone = -999999;

// The first value of the cell, kNone when the cube answers none; follows the
// ownership protocol.
double ValueAt(TAlea& cube, TCoordinateView coordinate, bool withDefault = false)
{
    // The holder releases the object on return, whether it is the cache's instance or one made for
    // this call. The value leaves as a plain double, so nothing refers to the object afterwards.
    TAleaObjectRef object(cube.GetObject(coordinate, withDefault));
    if (!object)
        return kNone;
    // The cast to a reference throws std::bad_cast for a cell of another class, which fails the
    // test instead of reading wrong data.
    return double(dynamic_cast<TAleaRealList&>(*object).GetItem(0));
}
double ValueAt(TAlea& cube, std::initializer_list<std::int32_t> coordinate, bool withDefault = false)
{
    // The view only points into the braced list. That is enough because the list's array lives
    // until the caller's full expression ends.
    return ValueAt(cube, TCoordinateView(coordinate.begin(), coordinate.size()), withDefault);
}

// Runs f and returns the message of an E it throws, or "<no error>" when it returns normally.
// Callers test for the prefix "<no", so an E with an empty message still counts as raised.
// Exceptions of other types pass through and fail the test.
template <class E, class F>
QString ErrorOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// The members of an archive file, as a stream reader holds them.
std::vector<TArchiveMember> MembersOf(const QString& archive)
{
    std::vector<TArchiveMember> members;
    // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot stand in a
    // function that returns one. After a failure the caller still gets whatever the vector holds.
    EXPECT_EQ(ReadArchiveMembers(ReadAll(archive), members), UnpackResult::Ok);
    return members;
}

// A test's local cubes are destroyed before the fixture, so the base they point to outlives them.
class AleaTest : public ::testing::Test {
protected:

    // A cube of one-value series cells, default 0, with its own dimensions
    // "A" (ids 0..aCount-1) and "B" (ids 0..bCount-1).
    std::unique_ptr<TAlea> MakeCube(const QString& table, int capacity, int aCount = 10, int bCount = 10,
                                    const QString& subfolder = QString())
    {
        // The prototype and the default are two separate objects of one value each, which gives a
        // cell size of 2 + 6 = 8 bytes. The cube is on the heap so that tests can destroy it early
        // with reset and look at what remains.
        auto cube = std::make_unique<TAlea>(TAleaSetup{
            .base = &folder.Base(),
            .tableName = table,
            .folder = subfolder.isEmpty() ? folder.Path() : folder.File(subfolder),
            .dimensionNames = {"A", "B"},
            .objectClass = Cell({0}),
            .defaultValue = Cell({0}),
            .capacity = capacity,
        });
        // With a count of 0 the dimension exists but has no elements. Tests that load an archive
        // use this to show that the elements come from the file.
        for (int i = 0; i < aCount; ++i)
            cube->AddElement(cube->NewElement("A", i, QString()));
        for (int i = 0; i < bCount; ++i)
            cube->AddElement(cube->NewElement("B", i, QString()));
        return cube;
    }

    static void Put(TAlea& cube, std::initializer_list<std::int32_t> coordinate, double value)
    {
        // The temporary cell dies at the end of this statement, so the helper relies on SetObject
        // keeping a copy. A value of 0 equals the default of MakeCube's cubes and therefore
        // removes the cell.
        cube.SetObject(coordinate, Cell({value}).get());
    }

    // Every cell the cube stores, from the cache and the table.
    static int StoredCells(TAlea& cube) { return cube.Cache().Count() + cube.TableRecordCount(); }

    // Declared in the fixture and not in the tests, so that files written by one cube can be read
    // by a second cube in the same test.
    testsupport::TempBase folder;
};

// ------------------------------------------------------------------ dimensions

TEST_F(AleaTest, DimensionFileMatchesHandWorkedBytes)
{
    // The form is a shared flag, the number of dimensions, then for each dimension its name and
    // its elements as id and name. Numbers are 32-bit little-endian and a name is preceded by its
    // length in bytes. "EÄ" has length 2 because Ä is the single byte C4 in Windows-1252, and id
    // -1 is written as FF FF FF FF.
    const QByteArray expected = Bytes({0x01, 0x03, 0, 0, 0,
                                       // "KT": elements (5, "A"), (7, "")
                                       0x02, 0, 0, 0, 'K', 'T', 0x02, 0, 0, 0,
                                       0x05, 0, 0, 0, 0x01, 0, 0, 0, 'A',
                                       0x07, 0, 0, 0, 0x00, 0, 0, 0,
                                       // "" without elements
                                       0x00, 0, 0, 0, 0x00, 0, 0, 0,
                                       // "EÄ" (Windows-1252) with element (-1, "x")
                                       0x02, 0, 0, 0, 'E', 0xC4, 0x01, 0, 0, 0,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 'x'});
    TDimensionList list;
    list.SetFileName("EKDIM.XYZ");
    list.SetPath(folder.Path());
    // The extension given is replaced by DIM, and the name set before the path is joined to it.
    // The second list below sets both in the opposite order.
    EXPECT_EQ(list.GetFileName(), folder.File("EKDIM.DIM"));
    list.AddDimension("KT");
    list.AddDimension("");
    list.AddDimension(QStringLiteral("EÄ"));
    list.AddDimension("KT"); // ignored
    auto a = list.NewElement("KT", 5, "A");
    list.AddElement(a.get());
    // The temporary element is freed at the end of the line, yet its id and name appear in the
    // saved bytes, so the list keeps its own copy and the caller keeps the one it passed.
    list.AddElement(list.NewElement("KT", 7, "").get());
    list.AddElement(list.NewElement("KT", 5, "other").get()); // id present: ignored
    list.AddElement(list.NewElement(QStringLiteral("EÄ"), -1, "x").get());
    EXPECT_EQ(list.NewElement("kt", 1, "A"), nullptr); // names are case-sensitive
    list.SaveToFile();
    EXPECT_EQ(Hex(ReadAll(list.GetFileName())), Hex(expected));

    TDimensionList loaded;
    loaded.SetPath(folder.Path());
    loaded.SetFileName("EKDIM.DIM");
    loaded.LoadFromFile();
    EXPECT_TRUE(loaded.IsShared());
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.GetDimension(0)->GetElementNameById(5), "A");
    EXPECT_EQ(loaded.GetDimension(0)->GetElementId(1), 7);
    EXPECT_EQ(loaded.GetDimension(2)->Name(), QStringLiteral("EÄ"));
    // Index 3 is one past the last dimension. Reading past the end answers null here, and -1 for
    // an element index on the next line, without raising.
    EXPECT_EQ(loaded.GetDimension(3), nullptr);
    EXPECT_EQ(loaded.GetDimension(0)->GetElementId(2), -1);
    // -1 is a real id in this dimension and also the answer for an element index out of range, so
    // presence has to be asked with HasElement and not read from GetElementId.
    EXPECT_TRUE(loaded.HasElement(QStringLiteral("EÄ"), -1));
    EXPECT_EQ(loaded.ToBytes(), expected);
}

TEST_F(AleaTest, BadDimensionFilesRaiseAndChangeNothing)
{
    TDimensionList list;
    list.SetPath(folder.Path());
    list.AddDimension("KT");
    list.AddElement(list.NewElement("KT", 5, "A").get());
    // The whole state as bytes. Comparing it after each failed load shows that not even the first
    // dimensions of a bad file got into the list.
    const QByteArray before = list.ToBytes();
    const QString path = list.GetFileName();
    // The smallest useful file in 23 bytes: flag 0, one dimension "X" and one element with id 2
    // and name "e". The first bad case drops only the final 'e', so the file fails at its very
    // last read.
    const QByteArray good = Bytes({0x00, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 'X', 0x01, 0, 0, 0,
                                   0x02, 0, 0, 0, 0x01, 0, 0, 0, 'e'});
    // The lengths and counts are chosen to tempt a reader into a huge allocation or a negative
    // size: 0x7FFFFFFF dimensions, a name length of -2, and 0x10000000 elements with no bytes
    // behind them. The empty file lacks even the flag.
    const QByteArray cases[] = {
        good.left(good.size() - 1),                                 // name cut short
        Bytes({0x01, 0xFF, 0xFF, 0xFF, 0x7F}),                      // dimension count beyond the file
        Bytes({0x01, 0x01, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), // negative name length
        Bytes({0x01, 0x01, 0, 0, 0, 0x00, 0, 0, 0, 0x00, 0, 0, 0x10}),  // element count beyond the file
        Bytes({}),
    };
    for (const QByteArray& bytes : cases) {
        WriteAll(path, bytes);
        EXPECT_FALSE(ErrorOf<platform::EInOutError>([&] { list.LoadFromFile(); }).startsWith("<no"))
            << Hex(bytes).toStdString();
        EXPECT_EQ(list.ToBytes(), before);
    }
    // A dimension file that does not exist raises the same error type as a damaged one. A cube
    // without its archive behaves differently and is merely emptied.
    QFile::remove(path);
    EXPECT_THROW(list.LoadFromFile(), platform::EInOutError);
    WriteAll(path, good);
    list.LoadFromFile();
    EXPECT_TRUE(list.HasElement("X", 2));
    EXPECT_FALSE(list.IsShared()); // the file's flag replaces the list's
}

// Both dimensions have the ids 0 to 2, so {1, 3} has the right length but an unknown second id,
// while {1} and {1, 2, 0} fail on length alone.
TEST_F(AleaTest, CoordinatesNeedOneKnownIdPerDimension)
{
    auto cube = MakeCube("C.DB", 10, 3, 3);
    EXPECT_TRUE(cube->IsValidCoordinate(TCoordinate{1, 2}));
    EXPECT_FALSE(cube->IsValidCoordinate(TCoordinate{1}));
    EXPECT_FALSE(cube->IsValidCoordinate(TCoordinate{1, 2, 0}));
    EXPECT_FALSE(cube->IsValidCoordinate(TCoordinate{1, 3}));
    // Writes to an invalid coordinate are ignored, reads answer none or the
    // default's clone.
    Put(*cube, {1, 3}, 5);
    EXPECT_EQ(cube->Cache().Count(), 0);
    EXPECT_EQ(ValueAt(*cube, {1, 3}), kNone);
    EXPECT_EQ(ValueAt(*cube, {1, 3}, true), 0.0);

    // Ids summing below 0 have no bucket: treated like an invalid coordinate.
    cube->AddElement(cube->NewElement("A", -5, ""));
    // Id -5 is now a known element, so only the sum -5 + 1 = -4 keeps this cell out.
    Put(*cube, {-5, 1}, 5);
    EXPECT_EQ(cube->Cache().Count(), 0);
    EXPECT_EQ(ValueAt(*cube, {-5, 1}, true), 0.0);
}

TEST_F(AleaTest, OwnListFileNameFollowsTheCubeAndSharedListsSaveByThemselves)
{
    TAlea cube;
    // The name is cut at its first dot and gets the extension DB. The dimension file and the
    // archive take the same stem with DIM and ALE.
    cube.SetTableName("EK.xyz.DB");
    EXPECT_EQ(cube.GetTableName(), "EK.DB");
    cube.SetPath(folder.Path());
    EXPECT_EQ(cube.GetDimensionList().GetFileName(), folder.Path() + "/EK.DIM");
    EXPECT_EQ(cube.GetArchiveName(), folder.Path() + "/EK.ALE");
    EXPECT_FALSE(cube.GetDimensionList().IsShared());
    // A cube is registered with its own list too, not only with a shared one, so a list can reach
    // its cubes the same way in both cases.
    EXPECT_EQ(cube.GetDimensionList().IndexOf(&cube), 0);

    auto shared = std::make_shared<TDimensionList>();
    // From here the cube uses the shared list and no longer owns one. Cubes are numbered in the
    // order they join, so the second cube below gets index 1.
    cube.SetDimensionList(shared);
    EXPECT_FALSE(cube.OwnsDimensionList());
    EXPECT_EQ(shared->IndexOf(&cube), 0);
    {
        TAlea other;
        other.SetDimensionList(shared);
        EXPECT_EQ(shared->IndexOf(&other), 1);
    }
    // A freed cube leaves the list.
    EXPECT_EQ(shared->Cubes().size(), 1u);
}

TEST_F(AleaTest, SetupInOnePiece)
{
    auto shared = std::make_shared<TDimensionList>();
    shared->AddDimension("KST");
    // "KA" is added to the list already holding "KST", so the shared list must be in place before
    // the names are handled. The prototype has two values, which makes the cell size 2 + 2 * 6 =
    // 14.
    TAlea cube({.base = &folder.Base(),
                .tableName = "KT.x", .folder = folder.Path(), .dimensions = shared, .dimensionNames = {"KA"},
                .objectClass = Cell({0, 0}), .capacity = 7});
    EXPECT_EQ(cube.GetArchiveName(), folder.Path() + "/KT.ALE");
    EXPECT_FALSE(cube.OwnsDimensionList());
    EXPECT_EQ(shared->Count(), 2) << "the names go to the list the cube uses";
    EXPECT_EQ(cube.GetCellSize(), Cell({0, 0})->GetStreamSize());
    EXPECT_EQ(cube.GetCapacity(), 7);
    // Without a default an object cube gets a fresh object of its class.
    ASSERT_NE(cube.GetDefaultValue(), nullptr);
    // The default must be an object of its own. If it were the prototype itself, a change to one
    // would change the other.
    EXPECT_NE(cube.GetDefaultValue(), cube.GetPrototype());
    EXPECT_TRUE(cube.GetDefaultValue()->Equals(std::make_unique<TAleaRealList>(2).get())) << "the prototype's length";

    // Other kinds have no object class and so no default.
    TAlea plain({.cellType = kCellInteger});
    EXPECT_EQ(plain.GetTableName(), "ALEA.DB");
    EXPECT_TRUE(plain.OwnsDimensionList());
    EXPECT_EQ(plain.GetCellSize(), 4);
    EXPECT_EQ(plain.GetDefaultValue(), nullptr);
}

// The list, and not a cube, is told to delete the element, and both cubes must follow. Values are
// 100 * c + 10 * kst + ka + 1, so a cell names its cube and place: cube 1 at {3, 4} holds 135. The
// + 1 keeps {0, 0} of cube 0 away from the default 0, which would not be stored.
TEST_F(AleaTest, DeletingAnElementOfASharedListDeletesItsCellsInEveryCube)
{
    auto shared = std::make_shared<TDimensionList>();
    shared->AddDimension("KST");
    shared->AddDimension("KA");
    for (int i = 0; i < 6; ++i) {
        shared->AddElement(shared->NewElement("KST", i, "").get());
        shared->AddElement(shared->NewElement("KA", i, "").get());
    }
    std::unique_ptr<TAlea> cubes[2];
    for (int c = 0; c < 2; ++c) {
        cubes[c] = std::make_unique<TAlea>(TAleaSetup{
            .base = &folder.Base(),
            .tableName = c == 0 ? "ONE.DB" : "TWO.DB",
            .folder = folder.Path(),
            .dimensions = shared,
            .objectClass = Cell({0}),
            .defaultValue = Cell({0}),
            .capacity = 4, // the rest overflows
        });
        for (int kst = 0; kst < 6; ++kst)
            for (int ka = 0; ka < 6; ++ka)
                Put(*cubes[c], {kst, ka}, 100 * c + 10 * kst + ka + 1);
        ASSERT_EQ(StoredCells(*cubes[c]), 36);
    }
    shared->DeleteElement("KST", 99); // no such element: nothing happens
    EXPECT_EQ(StoredCells(*cubes[0]), 36);

    shared->DeleteElement("KST", 2);
    EXPECT_FALSE(shared->HasElement("KST", 2));
    for (int c = 0; c < 2; ++c) {
        // Six cells with KST 2 are gone from 36. The cache holds {0, 0} to {0, 3}, the first four
        // written, so here all six are table records and the cache stays at 4.
        EXPECT_EQ(StoredCells(*cubes[c]), 30);
        EXPECT_EQ(cubes[c]->Cache().Count(), 4);
        for (int kst = 0; kst < 6; ++kst)
            for (int ka = 0; ka < 6; ++ka)
                EXPECT_EQ(ValueAt(*cubes[c], {kst, ka}), kst == 2 ? kNone : 100 * c + 10 * kst + ka + 1);
    }
}

// ---------------------------------------------------------------- cell objects

TEST_F(AleaTest, RealListCellStreamForm)
{
    auto cell = Cell({1, 3});
    // A 16-bit count followed by 6 bytes per value: 2 + 2 * 6 = 14. The first byte of a value is
    // the exponent, with 0x81 for 1 up to below 2 and 0x82 for 2 up to below 4. For 3 = 2 * 1.5
    // the fraction .5 sets the bit 0x40 in the last byte, just below the sign bit.
    EXPECT_EQ(cell->GetStreamSize(), 14);
    EXPECT_EQ(Hex(cell->SaveToBuffer()),
              Hex(Bytes({0x02, 0x00, 0x81, 0, 0, 0, 0, 0, 0x82, 0, 0, 0, 0, 0x40})));
    TAleaRealList empty{TRealList(0)};
    EXPECT_EQ(empty.SaveToBuffer(), Bytes({0x00, 0x00}));

    // Read back, bytes after the form ignored; a short buffer changes nothing.
    TAleaRealList read(0);
    // The count 1 asks for 8 bytes, so the trailing 0x99 is not looked at. Exponent 0x82 with an
    // empty fraction is 2.0.
    read.ReadFromBuffer(Bytes({0x01, 0x00, 0x82, 0, 0, 0, 0, 0, 0x99}));
    EXPECT_EQ(read.Values().Count(), 1);
    EXPECT_EQ(double(read.GetItem(0)), 2.0);
    // Count 2 needs 14 bytes and only 8 are there. The first value 1.0 could be read, but the cell
    // must still answer 2.0 afterwards, so the length has to be checked before anything is
    // changed.
    EXPECT_THROW(read.ReadFromBuffer(Bytes({0x02, 0x00, 0x81, 0, 0, 0, 0, 0})), platform::EInOutError);
    EXPECT_EQ(double(read.GetItem(0)), 2.0);

    // Equality needs the same count; AssignValues needs it too.
    auto shorter = Cell({1});
    EXPECT_FALSE(shorter->Equals(cell.get()));
    EXPECT_FALSE(cell->Equals(nullptr));
    EXPECT_TRUE(cell->Equals(cell->Clone().get()));
    EXPECT_FALSE(cell->Equals(std::make_unique<TAleaZD>(2).get()));
    // The source has one value and the target two, so nothing is copied and the second value
    // remains 3.
    cell->AssignValues(shorter->Values());
    EXPECT_EQ(double(cell->GetItem(1)), 3.0);
    TAleaObject plain;
    EXPECT_EQ(plain.GetStreamSize(), 0);
    // The base class carries no data and its Equals accepts even a real list. A cell class has to
    // bring its own comparison, because a cell that equals the default is not stored.
    EXPECT_TRUE(plain.Equals(cell.get()));
}

// Storing to a coordinate that is already cached updates the object in place, so a pointer
// obtained earlier stays valid and sees the new content.
TEST_F(AleaTest, RebuildingACachedZDCellKeepsTheInstance)
{
    TAlea cube({.base = &folder.Base(),
                .folder = folder.Path(), .dimensionNames = {"KT"}, .objectClass = std::make_unique<TAleaZD>(5),
                .capacity = 5});
    cube.AddElement(cube.NewElement("KT", 3, "x"));

    TAleaZD first(5);
    first.ZD().SetCurveType(kZDConstant);
    first.ZD().SetValue1(7);
    cube.SetObject({3}, &first);
    // This hold is kept across the second SetObject on purpose. IsOwned is false because the cache
    // still owns the instance.
    TAleaObject* held = cube.GetObject({3}, false);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->IsOwned());

    TAleaZD second(5);
    second.ZD().SetCurveType(kZDConstant);
    second.ZD().SetValue1(9);
    cube.SetObject({3}, &second);
    TAleaObject* again = cube.GetObject({3}, false);
    EXPECT_EQ(again, held);
    EXPECT_FALSE(again->IsOwned());
    EXPECT_EQ(double(dynamic_cast<TAleaZD*>(held)->ZD().GetValue1()), 9.0);
    EXPECT_TRUE(dynamic_cast<TAleaZD*>(held)->ZD().Equals(&second.ZD()));
    // Two GetObject calls returned the same instance, so it is released twice. Neither release
    // frees it, and the cache still has its one cell at the end.
    again->FreeIfOwned();
    held->FreeIfOwned();
    EXPECT_EQ(cube.Cache().Count(), 1);
}

// --------------------------------------------------------------------- buckets

TEST_F(AleaTest, BucketRuleUsesCapacityPlusOne)
{
    THashList list;
    EXPECT_EQ(list.BucketOf(TCoordinate{1, 2}), -1); // no buckets
    list.SetCapacity(10);
    EXPECT_EQ(list.BucketCount(), 10);
    // The bucket is the sum of the ids modulo capacity + 1, here 11, and the remainder 10 is
    // folded into the last bucket 9. So {4, 6} with sum 10 lands in 9, {5, 6} with 11 in 0, {12,
    // 0} with 12 in 1, and {21} has remainder 10 and lands in 9 again. A negative sum answers -1.
    const struct {
        TCoordinate coordinate;
        int bucket;
    } cases[] = {{{0, 0}, 0}, {{4, 5}, 9}, {{4, 6}, 9}, {{5, 6}, 0}, {{12, 0}, 1}, {{21}, 10 - 1}, {{-5, 1}, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(list.BucketOf(c.coordinate), c.bucket) << c.coordinate[0];
    list.SetCapacity(10); // unchanged: no buckets added
    EXPECT_EQ(list.BucketCount(), 10);
}

// ------------------------------------------------------------ get, set, default

TEST_F(AleaTest, ValuesEqualToTheDefaultAreNotStored)
{
    auto cube = MakeCube("C.DB", 10);
    Put(*cube, {1, 1}, 0); // equals the default
    EXPECT_EQ(cube->Cache().Count(), 0);
    // Without the default asked for, a cell that was set to the default looks the same as one
    // never written.
    EXPECT_EQ(cube->GetObject({1, 1}, false), nullptr);

    TAleaObject* clone = cube->GetObject({1, 1}, true);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsOwned());
    // The caller gets a clone, so changing it cannot alter the cube's default.
    EXPECT_NE(clone, cube->GetDefaultValue());
    clone->FreeIfOwned(); // freed: ASan reports a leak otherwise

    Put(*cube, {1, 1}, 4);
    EXPECT_EQ(ValueAt(*cube, {1, 1}), 4.0);
    Put(*cube, {1, 1}, 5);
    // The second write to {1, 1} replaces the first; a duplicate entry would make the count 2.
    EXPECT_EQ(cube->Cache().Count(), 1);
    EXPECT_EQ(ValueAt(*cube, {1, 1}), 5.0);
    // A null object deletes the cell, just as storing the default does.
    cube->SetObject({1, 1}, nullptr);
    EXPECT_EQ(cube->Cache().Count(), 0);
    EXPECT_EQ(ValueAt(*cube, {1, 1}), kNone);

    // A cube without a default stores every object; other kinds store nothing.
    TAlea raw;
    raw.AddDimension("A");
    raw.AddElement(raw.NewElement("A", 0, ""));
    raw.SetObject({0}, Cell({1}).get());
    // Asking for the default does not help here, as the cube has none to clone.
    EXPECT_EQ(raw.GetObject({0}, true), nullptr);
}

// An instance in the cache belongs to the cache while callers merely hold it. When the cache drops
// it, ownership passes to the holders and the last FreeIfOwned deletes it. Each GetObject
// therefore needs exactly one release, and a leak or a double release shows up under a memory
// checker.
TEST_F(AleaTest, OwnershipProtocol)
{
    auto cube = MakeCube("C.DB", 10);
    auto mine = Cell({3});
    cube->SetObject({2, 2}, mine.get());
    EXPECT_TRUE(mine->IsOwned()); // the cube stored a copy; this one stays mine

    // The cache's own instance: FreeIfOwned leaves it alone.
    TAleaObject* cached = cube->GetObject({2, 2}, false);
    EXPECT_FALSE(cached->IsOwned());
    cached->FreeIfOwned();
    EXPECT_EQ(ValueAt(*cube, {2, 2}), 3.0);

    // Removed while held by two callers: handed over, freed by the last one.
    TAleaObject* first = cube->GetObject({2, 2}, false);
    TAleaObject* second = cube->GetObject({2, 2}, false);
    ASSERT_EQ(first, second);
    // Writing the default removes the cell while two holds are open, so the instance has to
    // survive although the cube no longer knows it.
    Put(*cube, {2, 2}, 0);
    EXPECT_TRUE(first->IsOwned());
    EXPECT_EQ(double(dynamic_cast<TAleaRealList*>(first)->GetItem(0)), 3.0);
    first->FreeIfOwned();
    // Read after the first holder let go: the object must still exist, so holds are counted and
    // one release does not free it.
    EXPECT_EQ(double(dynamic_cast<TAleaRealList*>(second)->GetItem(0)), 3.0);
    second->FreeIfOwned();

    // A caller may change the cached instance and store it back.
    Put(*cube, {3, 3}, 1);
    {
        TAleaObjectRef held(cube->GetObject({3, 3}, false));
        dynamic_cast<TAleaRealList&>(*held).SetItem(0, 8);
        // The cached instance of {3, 3} is stored at another coordinate, where a copy has to be
        // made, and then at its own, where source and target are the same object. The holder
        // releases it only after both.
        cube->SetObject({4, 4}, held.get());
        cube->SetObject({3, 3}, held.get());
    }
    EXPECT_EQ(ValueAt(*cube, {4, 4}), 8.0);

    // Removed with nobody holding it, cleared and freed while held: nothing
    // leaks and nothing is freed twice.
    Put(*cube, {4, 4}, 0);
    TAleaObject* kept = cube->GetObject({3, 3}, false);
    cube->Clear();
    EXPECT_TRUE(kept->IsOwned());
    Put(*cube, {5, 5}, 2);
    // Held beyond the cube's own end. The object must not need the cube any more, neither to be
    // read nor to be freed.
    TAleaObject* outlives = cube->GetObject({5, 5}, false);
    cube.reset();
    EXPECT_EQ(double(dynamic_cast<TAleaRealList*>(outlives)->GetItem(0)), 2.0);
    outlives->FreeIfOwned();
    kept->FreeIfOwned();
}

// -------------------------------------------------------------------- overflow

TEST_F(AleaTest, CellsBeyondTheCapacityOverflowIntoTheTableAndBack)
{
    auto cube = MakeCube("OV.DB", 3);
    Put(*cube, {1, 0}, 1);
    Put(*cube, {2, 0}, 2);
    Put(*cube, {3, 0}, 3);
    EXPECT_FALSE(cube->HasTable());
    // The cache is full with three cells, so this fourth one creates the table and its file. Up to
    // here no file was written for the cube.
    Put(*cube, {4, 0}, 4);
    EXPECT_TRUE(cube->HasTable());
    EXPECT_EQ(cube->TableRecordCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(folder.File("OV.DB")));

    // From the table: an object made for the caller.
    TAleaObject* fromTable = cube->GetObject({4, 0}, false);
    ASSERT_NE(fromTable, nullptr);
    // Unlike a cached cell, a table cell is built anew from its record, so the caller owns it at
    // once and changing it does not change the record.
    EXPECT_TRUE(fromTable->IsOwned());
    fromTable->FreeIfOwned();
    EXPECT_EQ(ValueAt(*cube, {5, 0}), kNone);
    EXPECT_EQ(ValueAt(*cube, {5, 0}, true), 0.0);

    // Changing a table cell edits its record.
    Put(*cube, {4, 0}, 44);
    // A new coordinate adds a second record, while the rewrite of {4, 0} just above must not add
    // one. The count of 2 proves both.
    Put(*cube, {5, 0}, 5);
    EXPECT_EQ(cube->TableRecordCount(), 2);
    EXPECT_EQ(ValueAt(*cube, {4, 0}), 44.0);

    // A table cell set to the default goes; the table stays while it has records.
    Put(*cube, {5, 0}, 0);
    EXPECT_EQ(cube->TableRecordCount(), 1);
    EXPECT_EQ(ValueAt(*cube, {5, 0}), kNone);

    // Removing a cached cell moves the table's first record into the cache and
    // deletes the emptied table's file.
    Put(*cube, {2, 0}, 0);
    EXPECT_FALSE(cube->HasTable());
    EXPECT_FALSE(QFileInfo::exists(folder.File("OV.DB")));
    // {1, 0} and {3, 0} stayed and {4, 0} came in from the table with its edited value 44, so the
    // cache is full again.
    EXPECT_EQ(cube->Cache().Count(), 3);
    EXPECT_EQ(ValueAt(*cube, {4, 0}), 44.0);
    EXPECT_EQ(ValueAt(*cube, {2, 0}), kNone);
}

// Shrinking from 20 to 5 pushes 11 of the 16 cells into the table. Growing to 30 brings them all
// back and drops the table. Values 10 * a + b + 1 run from 1 to 34, so none equals the default.
TEST_F(AleaTest, ChangingTheCapacityKeepsEveryCell)
{
    auto cube = MakeCube("CAP.DB", 20);
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            Put(*cube, {a, b}, 10 * a + b + 1);
    TAleaObject* held = cube->GetObject({3, 3}, false); // goes to the table, stays mine
    cube->SetCapacity(5);
    EXPECT_EQ(cube->Cache().Count(), 5);
    EXPECT_EQ(StoredCells(*cube), 16);
    held->FreeIfOwned();
    cube->SetCapacity(30);
    EXPECT_FALSE(cube->HasTable());
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(ValueAt(*cube, {a, b}), 10 * a + b + 1);
}

TEST_F(AleaTest, DeleteElementWithCellsCachedAndInTheTable)
{
    auto cube = MakeCube("DEL.DB", 5);
    std::map<std::pair<int, int>, double> expected;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            Put(*cube, {a, b}, 10 * a + b + 1);
            expected[{a, b}] = 10 * a + b + 1;
        }
    // Capacity 5 keeps {0, 0} to {0, 3} and {1, 0} in the cache; the other 11 of the 16 cells are
    // records.
    ASSERT_EQ(cube->TableRecordCount(), 11);

    // The cached cell and the records of b = 2 go; the freed place is
    // refilled from the table.
    cube->DeleteElement("B", 2);
    cube->DeleteElement("Z", 1); // no such dimension
    EXPECT_FALSE(cube->GetDimensionList().HasElement("B", 2));
    for (int a = 0; a < 4; ++a)
        expected.erase({a, 2});
    // Four cells have b = 2: {0, 2} in the cache and three in the table. That leaves 12, of which
    // 5 are cached and 7 are records. A cache of 4 would mean the freed place was not refilled.
    EXPECT_EQ(cube->Cache().Count(), 5);
    EXPECT_EQ(StoredCells(*cube), 12);
    // Put back the element: the deleted cells stay gone, the others answer as
    // before and each is stored once.
    cube->AddElement(cube->NewElement("B", 2, ""));
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            const auto it = expected.find({a, b});
            EXPECT_EQ(ValueAt(*cube, {a, b}), it == expected.end() ? kNone : it->second) << a << b;
        }

    // Deleting until the table runs empty drops it.
    cube->DeleteElement("A", 0);
    // Deleting A 0 takes three cells and leaves 9, and A 1 takes three more and leaves 6, so one
    // record still needs the table. A 2 then leaves the three cells of A 3, which all fit in the
    // cache.
    cube->DeleteElement("A", 1);
    EXPECT_TRUE(cube->HasTable());
    cube->DeleteElement("A", 2);
    EXPECT_FALSE(cube->HasTable());
    EXPECT_EQ(cube->Cache().Count(), 3);
    EXPECT_EQ(ValueAt(*cube, {3, 3}), 34.0);
    EXPECT_FALSE(QFileInfo::exists(folder.File("DEL.DB")));
}

// ----------------------------------------------------------------------- files

TEST_F(AleaTest, TinyCubeArchiveMatchesHandWorkedBytes)
{
    auto cube = MakeCube("T.DB", 2, 0, 0);
    cube->AddElement(cube->NewElement("A", 1, ""));
    cube->AddElement(cube->NewElement("A", 3, ""));
    cube->AddElement(cube->NewElement("B", 3, ""));
    Put(*cube, {1, 3}, 1); // sum 4: remainder 1, bucket 1
    Put(*cube, {3, 3}, 2); // sum 6: remainder 0, bucket 0
    // With false the member files stay beside the archive, so that they can be compared one by one
    // below.
    cube->SaveToArchive(false);

    const QByteArray dim = Bytes({0x00, 0x02, 0, 0, 0,
                                  0x01, 0, 0, 0, 'A', 0x02, 0, 0, 0,
                                  0x01, 0, 0, 0, 0x00, 0, 0, 0, 0x03, 0, 0, 0, 0x00, 0, 0, 0,
                                  0x01, 0, 0, 0, 'B', 0x01, 0, 0, 0,
                                  0x03, 0, 0, 0, 0x00, 0, 0, 0});
    // Cell size 8, a flag saying that a default follows, and the default in its stream form: count
    // 1 and six zero bytes for 0.0.
    const QByteArray siz = Bytes({0x08, 0, 0, 0, 0x01, 0x01, 0x00, 0, 0, 0, 0, 0, 0});
    // The header holds the cell count, the capacity and the bucket count. Each cell then gives its
    // number of dimensions, its ids, its size 8 and the kind byte 4 ahead of its value. Cells come
    // out bucket by bucket, so {3, 3} from bucket 0 stands before {1, 3}, although it was stored
    // later.
    const QByteArray lst = Bytes({0x02, 0, 0, 0, 0x02, 0, 0, 0, 0x02, 0, 0, 0,
                                  0x00, 0x02, 0x03, 0, 0, 0, 0x03, 0, 0, 0, 0x08, 0, 0, 0, 0x04,
                                  0x01, 0x00, 0x82, 0, 0, 0, 0, 0,
                                  0x00, 0x02, 0x01, 0, 0, 0, 0x03, 0, 0, 0, 0x08, 0, 0, 0, 0x04,
                                  0x01, 0x00, 0x81, 0, 0, 0, 0, 0});
    EXPECT_EQ(Hex(ReadAll(folder.File("T.DIM"))), Hex(dim));
    EXPECT_EQ(Hex(ReadAll(folder.File("T.SIZ"))), Hex(siz));
    EXPECT_EQ(Hex(ReadAll(folder.File("T.LST"))), Hex(lst));

    // Two empty blocks, reserved byte, three entries of 26 bytes, the data.
    const quint32 data = 512 + 1 + 4 + 3 * 26;
    auto entry = [](const char* name, quint32 offset, quint32 size) {
        // Each entry begins with its own length: five 32-bit numbers, one byte and a five-letter
        // name make 4 * 5 + 1 + 5 = 26. A name of another length would change this number and the
        // data offset.
        return Le32(26) + Bytes({0}) + Le32(offset) + Le32(size) + Le32(0) + Le32(5) + QByteArray(name);
    };
    const QByteArray archive = QByteArray(512, '\0') + Bytes({0}) + Le32(3)
        + entry("T.DIM", data, quint32(dim.size()))
        + entry("T.SIZ", data + quint32(dim.size()), quint32(siz.size()))
        + entry("T.LST", data + quint32(dim.size() + siz.size()), quint32(lst.size())) + dim + siz + lst;
    EXPECT_EQ(Hex(ReadAll(folder.File("T.ALE"))), Hex(archive));

    // Loading those bytes answers the cells.
    WriteAll(folder.File("T.ALE"), archive);
    // Built with capacity 7 and no elements, so the capacity 2 and the known ids checked below can
    // only come from the archive.
    auto loaded = MakeCube("T.DB", 7, 0, 0);
    loaded->LoadFromArchive(true);
    // Passing true removes the archive once it is loaded.
    EXPECT_FALSE(QFileInfo::exists(folder.File("T.ALE")));
    EXPECT_EQ(loaded->GetCapacity(), 2);
    EXPECT_EQ(loaded->GetCellSize(), 8);
    EXPECT_EQ(loaded->GetDimensionList().Count(), 2);
    EXPECT_EQ(ValueAt(*loaded, {1, 3}), 1.0);
    EXPECT_EQ(ValueAt(*loaded, {3, 3}), 2.0);
    EXPECT_EQ(ValueAt(*loaded, {1, 1}), kNone);
}

// Saving without cells still writes a complete archive, and loading without an archive is no error
// but leaves the cube without cells.
TEST_F(AleaTest, EmptyCubeAndMissingArchive)
{
    auto cube = MakeCube("E.DB", 4);
    cube->SaveToArchive(true);
    EXPECT_FALSE(QFileInfo::exists(folder.File("E.LST"))); // members erased
    EXPECT_EQ(UnpackArchive(folder.File("E.ALE"), folder.Path()), UnpackResult::Ok);
    // No cells, capacity 4 and 4 buckets: the header alone, without records.
    EXPECT_EQ(Hex(ReadAll(folder.File("E.LST"))),
              Hex(Bytes({0, 0, 0, 0, 0x04, 0, 0, 0, 0x04, 0, 0, 0})));
    EXPECT_EQ(ReadAll(folder.File("E.SIZ")).size(), 4 + 1 + 8);
    EXPECT_FALSE(QFileInfo::exists(folder.File("E.DB")));

    // Gives the cube a cell to lose, since the load from a missing archive has to clear it.
    Put(*cube, {1, 1}, 1);
    QFile::remove(folder.File("E.ALE"));
    cube->LoadFromArchive(false);
    EXPECT_EQ(cube->Cache().Count(), 0);
}

TEST_F(AleaTest, CubeWithOverflowSavesAndLoadsEveryCell)
{
    const int kA = 40;
    const int kB = 50;
    auto cube = MakeCube("BIG.DB", 300, kA, kB);
    // Every eleventh or so combination yields the default 0 and is not stored: {0, 0} gives 0,
    // while {0, 1} gives 13 % 11 = 2 and so 1.5. Of the 2000 coordinates 182 are 0, which leaves
    // 1818 cells for a cache of 300. The fraction .5 is exact in a cell's 6-byte form, so values
    // can be compared with equality.
    auto valueOf = [](int a, int b) { return (a * 7 + b * 13) % 11 == 0 ? 0.0 : a * 1000.0 + b + 0.5; };
    {
        platform::db::Transaction transaction(folder.Base());
        for (int a = 0; a < kA; ++a)
            for (int b = 0; b < kB; ++b)
                Put(*cube, {a, b}, valueOf(a, b));
        transaction.Commit();
    }
    // Taken before saving and used as the target for both loads; it also catches cells that a load
    // stores twice, which reading by coordinate would not show.
    const int stored = StoredCells(*cube);
    ASSERT_GT(cube->TableRecordCount(), 1000);
    cube->SaveToArchive(false);
    EXPECT_TRUE(cube->HasTable());
    EXPECT_EQ(ValueAt(*cube, {kA - 1, kB - 1}), valueOf(kA - 1, kB - 1)); // still open after saving

    // Another cube of the same folder loads the archive.
    cube.reset(); // deletes its table file
    ASSERT_FALSE(QFileInfo::exists(folder.File("BIG.DB")));
    auto loaded = MakeCube("BIG.DB", 10, 0, 0);
    loaded->LoadFromArchive(false);
    EXPECT_EQ(loaded->GetDimensionList().GetDimension(1)->GetElementCount(), kB);
    EXPECT_EQ(StoredCells(*loaded), stored);
    for (int a = 0; a < kA; ++a)
        for (int b = 0; b < kB; ++b)
            ASSERT_EQ(ValueAt(*loaded, {a, b}, true), valueOf(a, b)) << a << " " << b;

    // The archive's members held in memory load the same cells, over a cube
    // that holds others; members of other names stay out of the folder.
    std::vector<TArchiveMember> held = MembersOf(folder.File("BIG.ALE"));
    // A member that does not belong to the cube. The load has to pass over it without raising and
    // without writing it to disk.
    held.push_back({"OPTIONS.OPT", "evil"});
    QFile::remove(folder.File("BIG.ALE"));
    loaded.reset();
    auto fromMembers = MakeCube("BIG.DB", 10, 3, 3);
    // valueOf(0, 0) is 0, so the archive has no cell here and a leftover 99 would be found by the
    // comparison below.
    Put(*fromMembers, {0, 0}, 99); // empty in the archive
    fromMembers->LoadFromMembers(held);
    EXPECT_FALSE(QFileInfo::exists(folder.File("OPTIONS.OPT")));
    EXPECT_FALSE(QFileInfo::exists(folder.File("BIG.ALE")));
    EXPECT_EQ(StoredCells(*fromMembers), stored);
    for (int a = 0; a < kA; ++a)
        for (int b = 0; b < kB; ++b)
            ASSERT_EQ(ValueAt(*fromMembers, {a, b}, true), valueOf(a, b)) << a << " " << b;
}

// Whether a list is shared depends on how the cube got it, not on the flag byte in a file. The
// saved archive must go on carrying OWN.DIM, and no dimension file under the default name ALEA may
// appear.
TEST_F(AleaTest, AnOwnListStaysOwnWhateverItsFileSays)
{
    auto cube = MakeCube("OWN.DB", 4, 2, 2);
    Put(*cube, {1, 1}, 5);
    cube->SaveToArchive(true);
    std::vector<TArchiveMember> members = MembersOf(folder.File("OWN.ALE"));
    for (TArchiveMember& member : members) {
        if (member.name == "OWN.DIM")
            member.bytes[0] = 1; // the shared flag
    }
    cube->LoadFromMembers(members);
    EXPECT_FALSE(cube->GetDimensionList().IsShared());
    cube->SaveToArchive(true);
    EXPECT_FALSE(QFileInfo::exists(folder.File("ALEA.DIM")));
    QStringList names;
    for (const TArchiveMember& member : MembersOf(folder.File("OWN.ALE")))
        names << member.name;
    // Sorted because the archive keeps another order. There is no table member, as the single cell
    // fits within the capacity 4.
    names.sort();
    EXPECT_EQ(names, QStringList({"OWN.DIM", "OWN.LST", "OWN.SIZ"}));
    EXPECT_EQ(ValueAt(*cube, {1, 1}), 5.0);
}

TEST_F(AleaTest, BadArchivesRaiseAndChangeNothing)
{
    auto cube = MakeCube("BAD.DB", 2);
    Put(*cube, {1, 1}, 1);
    Put(*cube, {2, 2}, 2);
    // One cell beyond the capacity, so that the checks for an unchanged cube cover a table record
    // as well as the cache.
    Put(*cube, {3, 3}, 3); // in the table
    cube->SaveToArchive(false);
    const QByteArray dim = ReadAll(folder.File("BAD.DIM"));
    const QByteArray siz = ReadAll(folder.File("BAD.SIZ"));
    const QByteArray lst = ReadAll(folder.File("BAD.LST"));
    const QByteArray table = ReadAll(folder.File("BAD.DB"));

    // A good archive passes the check, which leaves the cube and the file.
    Put(*cube, {1, 1}, 9);
    EXPECT_NO_THROW(cube->CheckArchive());
    EXPECT_EQ(ValueAt(*cube, {1, 1}), 9.0);
    EXPECT_TRUE(QFileInfo::exists(folder.File("BAD.ALE")));
    Put(*cube, {1, 1}, 1);

    // Builds one list record by hand for a cell with two dimensions, so that single fields can be
    // bent in the cases below.
    auto record = [](int a, int b, double v) {
        return Bytes({0, 2}) + Le32(quint32(a)) + Le32(quint32(b)) + Le32(8) + Bytes({4}) + Cell({v})->SaveToBuffer();
    };
    // One cell, capacity 2 and two buckets, which is valid by itself. The cases that use it fail
    // in the record that follows.
    const QByteArray header = Le32(1) + Le32(2) + Le32(2);
    struct Case {
        const char* what;
        QByteArray dim, siz, lst;
    };
    // Each case spoils one member and keeps the other two good, so a refusal points to that one
    // fault. In "value count beyond the cell" the cell claims 2 bytes but its count 5 would need 2
    // + 5 * 6 = 32. Lengths of 0xFFFFFFFF are read as -1.
    const Case cases[] = {
        {"lst cut short", dim, siz, lst.left(lst.size() - 3)},
        {"more cells than the capacity", dim, siz, Le32(3) + Le32(2) + Le32(2) + record(1, 1, 5)},
        {"count beyond the file", dim, siz, Le32(0x7FFFFFFF) + Le32(0x7FFFFFFF) + Le32(2)},
        {"negative capacity", dim, siz, Le32(0) + Le32(0xFFFFFFFF) + Le32(2)},
        {"cell size beyond the file", dim, siz, header + Bytes({0, 2}) + Le32(1) + Le32(1) + Le32(0x10000) + Bytes({4})},
        {"value count beyond the cell", dim, siz,
         header + Bytes({0, 2}) + Le32(1) + Le32(1) + Le32(2) + Bytes({4, 0x05, 0x00})},
        {"a coordinate twice", dim, siz, Le32(2) + Le32(2) + Le32(2) + record(1, 1, 5) + record(1, 1, 6)},
        {"no buckets", dim, siz, Le32(1) + Le32(2) + Le32(0) + record(1, 1, 5)},
        {"another kind", dim, siz, header + Bytes({0, 2}) + Le32(1) + Le32(1) + Le32(0) + Bytes({2, 0, 0, 0, 0, 0, 0})},
        {"default beyond the file", dim, Le32(8) + Bytes({1, 1, 0}), lst},
        {"negative cell size", dim, Le32(0xFFFFFFFF) + Bytes({0}), lst},
        {"dimensions cut short", dim.left(dim.size() - 2), siz, lst},
        {"no lst", dim, siz, QByteArray()},
    };
    // All cases run against the same cube, so damage left by one would also show in the ones after
    // it.
    for (const Case& c : cases) {
        // The bad members are prepared in a separate folder, because the cube's own files of the
        // same names, its open table among them, lie in the main one.
        const QString staging = folder.File("staging");
        QDir(staging).removeRecursively();
        QDir().mkpath(staging);
        QStringList files;
        const std::pair<const char*, QByteArray> members[] = {
            {"BAD.DIM", c.dim}, {"BAD.SIZ", c.siz}, {"BAD.LST", c.lst}};
        for (const auto& [name, bytes] : members) {
            // An empty list stands for a member that is absent, so it is left out and not packed
            // with zero bytes.
            if (QByteArray(name) == "BAD.LST" && bytes.isEmpty())
                continue;
            WriteAll(staging + "/" + name, bytes);
            files << staging + "/" + name;
        }
        ASSERT_TRUE(PackArchive(files, folder.File("BAD.ALE")));
        EXPECT_THROW(cube->CheckArchive(), platform::EInOutError) << c.what;
        EXPECT_FALSE(ErrorOf<platform::EInOutError>([&] { cube->LoadFromArchive(false); }).startsWith("<no"))
            << c.what;
        // The same members held in memory are refused alike.
        std::vector<TArchiveMember> held;
        for (const auto& [name, bytes] : members) {
            if (QByteArray(name) != "BAD.LST" || !bytes.isEmpty())
                held.push_back({name, bytes});
        }
        EXPECT_FALSE(ErrorOf<platform::EInOutError>([&] { cube->LoadFromMembers(held); }).startsWith("<no"))
            << c.what;
        // {1, 1} is read from the cache and {3, 3} from the table. Together with the capacity and
        // the element count they show that a refused load replaced no part of the cube.
        EXPECT_EQ(ValueAt(*cube, {1, 1}), 1.0) << c.what;
        EXPECT_EQ(ValueAt(*cube, {3, 3}), 3.0) << c.what;
        EXPECT_EQ(cube->GetCapacity(), 2) << c.what;
        EXPECT_EQ(cube->GetDimensionList().GetDimension(0)->GetElementCount(), 10) << c.what;
    }
    // Not an archive at all.
    WriteAll(folder.File("BAD.ALE"), QByteArray(600, 'x'));
    EXPECT_THROW(cube->LoadFromArchive(false), platform::EInOutError);
    EXPECT_EQ(ValueAt(*cube, {3, 3}), 3.0);

    // A table member without the dimension fields.
    {
        const QString staging = folder.File("staging2");
        QDir().mkpath(staging);
        platform::db::Database other;
        other.SetPath(staging);
        platform::db::Table table(other, "BAD.DB");
        table.SetFieldDefs({{"X", platform::db::FieldKind::Integer}});
        table.CreateTable();
        // Table and database are closed before packing, so that the file is released and holds the
        // finished table.
        table.Close();
        other.CloseAll();
        WriteAll(staging + "/BAD.DIM", dim);
        WriteAll(staging + "/BAD.LST", lst);
        // No BAD.SIZ is packed. A missing one is accepted, as a later test shows, so the refusal
        // comes from the table.
        ASSERT_TRUE(PackArchive({staging + "/BAD.DIM", staging + "/BAD.LST", staging + "/BAD.DB"},
                                folder.File("BAD.ALE")));
    }
    EXPECT_THROW(cube->CheckArchive(), platform::EInOutError);
    EXPECT_THROW(cube->LoadFromArchive(false), platform::EInOutError);
    EXPECT_THROW(cube->LoadFromMembers(MembersOf(folder.File("BAD.ALE"))), platform::EInOutError);
    EXPECT_EQ(ValueAt(*cube, {3, 3}), 3.0);

    // A table member whose fields are there but whose rows cannot be read
    // (the page after the schema, the table's first, damaged): the check
    // reads them all.
    {
        const QString staging = folder.File("staging3");
        QDir().mkpath(staging);
        // Makes sure that the second 4096-byte page, bytes 4096 to 8191, lies inside the file
        // before its first byte is overwritten.
        ASSERT_GT(table.size(), 8192);
        QByteArray damaged = table;
        damaged[4096] = char(0xFF);
        WriteAll(staging + "/BAD.DB", damaged);
        WriteAll(staging + "/BAD.DIM", dim);
        WriteAll(staging + "/BAD.SIZ", siz);
        WriteAll(staging + "/BAD.LST", lst);
        ASSERT_TRUE(PackArchive({staging + "/BAD.DIM", staging + "/BAD.SIZ", staging + "/BAD.LST",
                                 staging + "/BAD.DB"},
                                folder.File("BAD.ALE")));
    }
    EXPECT_THROW(cube->CheckArchive(), platform::EInOutError);
    EXPECT_THROW(cube->LoadFromArchive(false), platform::EInOutError);
    EXPECT_THROW(cube->LoadFromMembers(MembersOf(folder.File("BAD.ALE"))), platform::EInOutError);
    EXPECT_EQ(ValueAt(*cube, {3, 3}), 3.0);
}

TEST_F(AleaTest, LoadingKeepsOrReplacesTheDefaultAndKeepsForeignMembersOut)
{
    // An archive whose ".SIZ" has no default: dimension "A" with ids 1 and 2,
    // cell size 8, one cell {1} = 5.
    {
        const QString staging = folder.File("nodefault");
        QDir().mkpath(staging);
        WriteAll(staging + "/D.DIM", Bytes({0x00, 0x01, 0, 0, 0,
                                            0x01, 0, 0, 0, 'A', 0x02, 0, 0, 0,
                                            0x01, 0, 0, 0, 0x00, 0, 0, 0, 0x02, 0, 0, 0, 0x00, 0, 0, 0}));
        WriteAll(staging + "/D.SIZ", Bytes({0x08, 0, 0, 0, 0x00}));
        // One cell, capacity 3 and three buckets, then the cell with a single dimension, id 1,
        // size 8, kind 4 and the value 5.
        WriteAll(staging + "/D.LST", Le32(1) + Le32(3) + Le32(3)
                                         + Bytes({0x00, 0x01}) + Le32(1) + Le32(8) + Bytes({0x04})
                                         + Cell({5})->SaveToBuffer());
        ASSERT_TRUE(PackArchive({staging + "/D.DIM", staging + "/D.SIZ", staging + "/D.LST"}, folder.File("D.ALE")));
    }
    // The prototype has two values and so asks for 14 bytes, while the archive says 8. That makes
    // the origin of the cell size visible after loading.
    TAlea cube({.base = &folder.Base(),
                .tableName = "D.DB", .folder = folder.Path(), .objectClass = Cell({0, 0}), .defaultValue = Cell({42}),
                .capacity = 3});
    const TAleaObject* configured = cube.GetDefaultValue();
    cube.LoadFromArchive(false);
    // The configured default stays, the cell size is the file's.
    EXPECT_EQ(cube.GetDefaultValue(), configured);
    EXPECT_EQ(cube.GetCellSize(), 8);
    EXPECT_EQ(ValueAt(cube, {1}, true), 5.0);
    EXPECT_EQ(ValueAt(cube, {2}, true), 42.0);
    EXPECT_EQ(ValueAt(cube, {2}), kNone);
    cube.SetObject({2}, Cell({42}).get()); // equal to the default: not stored
    EXPECT_EQ(cube.Cache().Count(), 1);
    // Saved again, the kept default goes into the ".SIZ".
    cube.SaveToArchive(false);
    EXPECT_EQ(Hex(ReadAll(folder.File("D.SIZ"))), Hex(Bytes({0x08, 0, 0, 0, 0x01}) + Cell({42})->SaveToBuffer()));

    // Saved with a default: the loaded one replaces the current one.
    cube.SetDefaultValue(Cell({7}));
    cube.SaveToArchive(false);
    // The current default differs from the saved one, so the 7 read below can only come from the
    // file.
    cube.SetDefaultValue(Cell({1}));
    cube.LoadFromArchive(false);
    EXPECT_EQ(ValueAt(cube, {2}, true), 7.0);

    // Members other than the cube's own stay out of the folder.
    QDir().mkpath(folder.File("x"));
    WriteAll(folder.File("x/OPTIONS.OPT"), "evil");
    WriteAll(folder.File("x/D.DIM"), ReadAll(folder.File("D.DIM")));
    WriteAll(folder.File("x/D.LST"), ReadAll(folder.File("D.LST")));
    // D.SIZ is left out on purpose, so this load tests the missing size file together with the
    // foreign member.
    ASSERT_TRUE(PackArchive({folder.File("x/D.DIM"), folder.File("x/D.LST"), folder.File("x/OPTIONS.OPT")},
                            folder.File("D.ALE")));
    cube.LoadFromArchive(false);
    EXPECT_FALSE(QFileInfo::exists(folder.File("OPTIONS.OPT")));
    EXPECT_EQ(ValueAt(cube, {2}, true), 7.0); // no ".SIZ": cell size and default stay
}

TEST_F(AleaTest, ResizingCellsConvertsCacheTableAndDefault)
{
    auto cube = MakeCube("RS.DB", 2);
    Put(*cube, {1, 1}, 1);
    Put(*cube, {2, 2}, 2);
    Put(*cube, {3, 3}, 3);
    // The cube calls this for each cell it converts and passes the new size in bytes. For 20 bytes
    // the list gets (20 - 2) / 6 = 3 values, and a size that is not 2 plus a multiple of 6 would
    // not match the resulting cell.
    cube->OnResizeCell = [](const THashElement*, TAleaObject& cell, int, int newSize) {
        dynamic_cast<TAleaRealList&>(cell).Values().SetCount((newSize - 2) / 6);
    };
    cube->ResizeCells(2 + 6 * 3);
    EXPECT_EQ(cube->GetCellSize(), 20);
    // The default is converted along with the cells. With its old length it could no longer equal
    // a cell of the new size, and default values would then be stored.
    EXPECT_EQ(cube->GetDefaultValue()->GetStreamSize(), 20);
    // Cells 1 and 2 are in the cache and cell 3 is in the table, so both ways of converting are
    // covered. The first value of each has to survive the growth.
    for (int i = 1; i <= 3; ++i) {
        TAleaObjectRef cell(cube->GetObject({i, i}, false));
        EXPECT_EQ(cell->GetStreamSize(), 20) << i;
        EXPECT_EQ(double(dynamic_cast<TAleaRealList&>(*cell).GetItem(0)), i);
    }
    cube->OnResizeCell = nullptr;
    // With no handler to convert them the cells cannot be carried over, so the resize empties the
    // cache and the table.
    cube->ResizeCells(8);
    EXPECT_EQ(StoredCells(*cube), 0);
}

} // namespace
