/*
 * Tests the store of project variants, TVari, together with the cubes and option objects
 * registered with it. The fixture builds a small project in a temporary folder, and each fixture
 * test drives TVari through its public calls while a scripted user interface supplies queued
 * inputs and answers and records prompts and messages. Switching a variant writes the shown cubes
 * and options to that slot's folder and reads the other slot's, so most tests write cells, switch
 * or save, and read the cells back. Menu calls take positions among the used slots, whereas the
 * calculation set and the file data work with fixed slot numbers 0 to 4. In the calculation set,
 * bits 0 to 4 stand for slots, bit 5 for the deviation in percent and bit 6 for the deviation as
 * amount.
 */
#include "calc/vari.h"

#include "balance/liquiditaet.h"
#include "calc/kumufeld.h"
#include "finance/fmbeproperties.h"
#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/archive.h"
#include "model/dimensions.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/options.h"
#include "model/projectversion.h"
#include "model/reallist.h"
#include "model/timedynamics.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <memory>
#include <vector>

// Readable texts in failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace calc;
using model::TAlea;
using model::TAleaObjectRef;
using model::TAleaRealList;
using model::TAleaZD;
using testsupport::Bytes;
using testsupport::ClearWatchFlags;
using testsupport::Hex;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {

using Values = std::vector<double>;

// The values of a cube's cell at (kt, ek); empty when the cube has none.
Values CellValues(TAlea& cube, std::int32_t kt, std::int32_t ek, bool withDefault = false)
{
    // With withDefault the cube may answer with its default object for a cell that was never
    // stored, which lets a test see how many periods the default has.
    TAleaObjectRef object(cube.GetObject({kt, ek}, withDefault));
    Values values;
    // An empty result means no stored object. A stored course of zeros comes back as that many
    // zeros, so the tests can tell the two apart.
    if (!object)
        return values;
    // Both cell classes are reduced to plain doubles. An object of another class would also give
    // an empty list.
    if (auto* zd = dynamic_cast<TAleaZD*>(object.get())) {
        for (int i = 0; i < zd->GetValues().Count(); ++i)
            values.push_back(double(zd->GetValues().GetItem(i)));
    } else if (auto* list = dynamic_cast<TAleaRealList*>(object.get())) {
        for (int i = 0; i < list->Values().Count(); ++i)
            values.push_back(double(list->Values().GetItem(i)));
    }
    return values;
}

// Stores a time course in one cell. The number of values sets the number of periods of the cell,
// so callers pass one value per period of the horizon, five in the fixture's initial state.
void PutZD(TAlea& cube, std::int32_t kt, std::int32_t ek, const Values& values)
{
    TAleaZD cell(int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        cell.GetValues().SetItem(int(i), values[i]);
    cube.SetObject({kt, ek}, &cell);
}

// Does the same for a result cube, whose cells hold a plain list of reals, so the values go
// through a TRealList first.
void PutSeries(TAlea& cube, std::int32_t kt, std::int32_t ek, const Values& values)
{
    model::TRealList list(int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        list.SetItem(int(i), values[i]);
    TAleaRealList cell(list);
    cube.SetObject({kt, ek}, &cell);
}

// User-defined interest rates of the given values.
std::unique_ptr<model::TZD> Rates(const Values& values)
{
    // The caller owns the result. The tests pass get() of the temporary to SetInterestRates, so
    // the pointer is valid only until the end of that statement.
    auto zd = std::make_unique<model::TZD>(int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        zd->Values().SetItem(int(i), values[i]);
    return zd;
}

// Reads the rates back in period order, so that one comparison checks both their number and their
// values.
Values RateValues(const model::TKalkKost& kalk)
{
    Values values;
    for (int i = 0; i < kalk.GetInterestRates().Values().Count(); ++i)
        values.push_back(double(kalk.GetInterestRates().Values().GetItem(i)));
    return values;
}

// Lists plain files sorted by name, leaving out subfolders. Expected lists must therefore be in
// name order, and the VARI_n folders do not show up.
QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A project with two time-course cubes (one that overflows into its table
// after two cells), one result cube and the three per-variant option objects,
// on a horizon of five business years from January 2003.
class VariTest : public ::testing::Test {
protected:
    VariTest()
    {
        // The horizon has to be set before the cubes are made, because their prototypes are sized
        // with the period count read at that moment.
        time.SetPeriodType(model::kPeriodYear);
        time.SetPeriodCount(5);
        time.SetBeginMonth(model::TTime::MonthIndex(1, 2003));
        ClearWatchFlags(watcher);

        dims = std::make_shared<model::TDimensionList>();
        dims->AddDimension("KT");
        dims->AddDimension("EK");
        // Elements 0 to 9 exist in both dimensions, so cell coordinates in the tests must stay
        // within that range.
        for (int id = 0; id < 10; ++id) {
            dims->AddElement(dims->NewElement("KT", id, QString()).get());
            dims->AddElement(dims->NewElement("EK", id, QString()).get());
        }
        // The last argument is the capacity. With 100 the cells of a test stay in the cache, while
        // the 2 of the next cube sends the third cell on into its database table.
        ekzd = MakeCube("EKZDS.DB", std::make_unique<TAleaZD>(time.GetPeriodCount()), 100);
        kstzd = MakeCube("KSTZD.DB", std::make_unique<TAleaZD>(time.GetPeriodCount()), 2);
        resu = MakeCube("EKRESU.DB", std::make_unique<TAleaRealList>(time.GetPeriodCount()), 100);
        MakeVari();
    }

    ~VariTest() override
    {
        // TVari goes first because it was given raw pointers to the cubes. The cubes follow before
        // the members are destroyed, since they were built on the base that belongs to folder.
        vari.reset();
        ekzd.reset();
        kstzd.reset();
        resu.reset();
    }

    // The prototype defines the class and period count of the cube's cells. The cube gets a raw
    // pointer to folder's base and shares the dimension list with the other cubes.
    std::unique_ptr<TAlea> MakeCube(const QString& table, std::unique_ptr<model::TAleaObject> prototype,
                                    int capacity)
    {
        return std::make_unique<TAlea>(model::TAleaSetup{
            .base = &folder.Base(), .tableName = table, .dimensions = dims, .objectClass = std::move(prototype), .capacity = capacity});
    }

    // Starts a new session on the same folder and the same cubes. A test that calls it again gets
    // a store with default slots and calculation set, showing slot 1.
    void MakeVari()
    {
        // Without this reset the new store would be constructed while the old one still exists,
        // because the assignment below destroys the old object last.
        vari.reset();
        vari = std::make_unique<TVari>(folder.Path(), watcher, time);
        vari->RegisterCube(ekzd.get(), TVariCubeKind::TimeCourse);
        vari->RegisterCube(kstzd.get(), TVariCubeKind::TimeCourse);
        vari->RegisterCube(resu.get(), TVariCubeKind::Result);
        // kalk holds one interest rate per period, so it is registered with a callback that
        // receives the shift, the old and the new period count. The two other option objects are
        // registered without one.
        vari->RegisterOptionObject(&kalk, [this](int s, int o, int n) { kalk.AdaptPeriods(s, o, n); });
        vari->RegisterOptionObject(&liqui);
        vari->RegisterOptionObject(&fmbe);
    }

    // Adds a variant through the menu command.
    void AddVariant(const QString& name)
    {
        // NewVariant asks for the name, and the scripted interface answers with the next queued
        // input. A failing ASSERT leaves this helper but not the calling test.
        ui->inputs.push_back(name);
        ASSERT_TRUE(vari->NewVariant());
    }

    // Joins without a separator, since the slot folder name already ends with a slash.
    QString SlotFile(int slot, const QString& name) const { return vari->GetSlotDir(slot) + name; }

    testsupport::TempBase folder;
    // inputs and answers are queues that a test fills before the command that asks. prompts,
    // messages and processEventsCalls record what the command showed.
    platform::ScriptedUiGuard ui;
    shell::TWatchIt watcher;
    model::TTime horizon{watcher};
    // A second name for horizon, so changes made through time are the ones seen by the option
    // objects and by TVari, which were given the same object.
    model::TTime& time = horizon;
    std::shared_ptr<model::TDimensionList> dims;
    std::unique_ptr<TAlea> ekzd;
    std::unique_ptr<TAlea> kstzd;
    std::unique_ptr<TAlea> resu;
    model::TKalkKost kalk{watcher, time};
    balance::TLiquiditaet liqui{watcher, time};
    finance::TFMBEProperties fmbe{watcher, time};
    std::unique_ptr<TVari> vari;
};

// ---------------------------------------------------------------- VARI.OPT

const QByteArray kDefaultVariOpt = Bytes({
    0x01, 0, 0, 0,       // current slot 1
    0x01, 0, 0, 0,       // one column per period
    0x01,                // calculation set {0}
    0x00,                // not interactive
    0x06, 0x03, 0, 0, 0, 'I', 's', 't', 0x00,       // used, loaded
    0x02, 0x04, 0, 0, 0, 'P', 'l', 'a', 'n', 0x01,  // used
    0x01, 0x00, 0, 0, 0, 0x02,                       // deletable, unused
    0x01, 0x00, 0, 0, 0, 0x03,
    0x01, 0x00, 0, 0, 0, 0x04,
});

// Pins the byte layout of VARI.OPT in both directions: a 10-byte header (slot, columns, set,
// interactive flag), then five records of flags, name length, name and slot number.
TEST_F(VariTest, DefaultsAndVariOptMatchHandWorkedBytes)
{
    EXPECT_EQ(vari->GetCurrentSlot(), 1);
    EXPECT_EQ(vari->GetUsedCount(), 2);
    EXPECT_TRUE(QFileInfo(folder.File("VARI_0")).isDir());
    EXPECT_TRUE(QFileInfo(folder.File("VARI_1")).isDir());
    // A folder exists for each used slot, and a free slot gets none until a variant is made in it.
    EXPECT_FALSE(QFileInfo(folder.File("VARI_2")).exists());
    EXPECT_EQ(vari->GetVariantDir(), folder.Path() + "/VARI_1/");
    EXPECT_EQ(vari->GetArchiveFileName(), folder.Path() + "/VARIS.VAR");
    EXPECT_EQ(Hex(vari->GetFileData().ToBytes()), Hex(kDefaultVariOpt));

    // A third variant "Übel" (Windows-1252 0xDC), calculated with "Ist" and
    // the deviation as amount: {0, 2} + bit 6, three columns per period.
    AddVariant(QStringLiteral("Übel"));
    // 0x45 is 1 + 4 + 64, which is slot 0, slot 2 and the deviation as amount. That makes three
    // passes, so three columns per period are needed.
    vari->SetCalcSet(0x45);
    vari->SetColumnsPerPeriod(3);
    const QByteArray expected = Bytes({
        0x01, 0, 0, 0, 0x03, 0, 0, 0, 0x45, 0x00,
        0x06, 0x03, 0, 0, 0, 'I', 's', 't', 0x00,
        0x02, 0x04, 0, 0, 0, 'P', 'l', 'a', 'n', 0x01,
        0x03, 0x04, 0, 0, 0, 0xDC, 'b', 'e', 'l', 0x02,
        0x01, 0x00, 0, 0, 0, 0x03,
        0x01, 0x00, 0, 0, 0, 0x04,
    });
    // The name takes four bytes because the umlaut is one byte in this code page. In UTF-8 it
    // would take five, and the length field would differ.
    EXPECT_EQ(Hex(vari->GetFileData().ToBytes()), Hex(expected));

    const TVariFileData read = TVariFileData::FromBytes(expected);
    EXPECT_EQ(read.currentSlot, 1);
    EXPECT_EQ(read.columnsPerPeriod, 3);
    EXPECT_EQ(read.calcSet, 0x45);
    EXPECT_EQ(read.records[2].name, QStringLiteral("Übel"));
    // Deletable and used, but without the loaded bit 0x04, since the new variant has been neither
    // shown nor saved.
    EXPECT_EQ(read.records[2].flags, 0x03);
}

// Saving nests archives: each saved slot is packed into a file named after its number, and these
// are packed with VARI.OPT into the project member. The test unpacks both levels.
TEST_F(VariTest, SavedProjectMemberHoldsVariOptAndTheSlotArchives)
{
    PutZD(*ekzd, 1, 1, {1, 2, 3, 4, 5});
    vari->SaveToArchive();
    EXPECT_FALSE(QFileInfo(folder.File("VARI.OPT")).exists()); // packed and erased
    EXPECT_FALSE(QFileInfo(SlotFile(1, "1.VAR")).exists());

    QTemporaryDir out;
    ASSERT_EQ(model::UnpackArchive(vari->GetArchiveFileName(), out.path()), model::UnpackResult::Ok);
    // Slot 0 has never been saved, so it has nothing to pack.
    EXPECT_EQ(FilesIn(out.path()), QStringList({"1.VAR", "VARI.OPT"}));
    // The shown variant was saved, so slot 1 counts as loaded now.
    QByteArray expected = kDefaultVariOpt;
    // Offset 19 holds the flags of "Plan": 10 header bytes plus the 9 bytes of the "Ist" record (1
    // flag, 4 length, 3 name, 1 slot number). Setting the loaded bit turns 0x02 into 0x06.
    expected[19] = 0x06;
    EXPECT_EQ(Hex(ReadAll(out.filePath("VARI.OPT"))), Hex(expected));

    QTemporaryDir slot;
    ASSERT_EQ(model::UnpackArchive(out.filePath("1.VAR"), slot.path()), model::UnpackResult::Ok);
    // The result cube's EKRESU.ALE is absent, because results are not part of the saved project.
    EXPECT_EQ(FilesIn(slot.path()), QStringList({"EKZDS.ALE", "KSTZD.ALE", "OPTIONS.VAR"}));
    // The time-course archives stay in the slot folder (the working copy).
    EXPECT_TRUE(QFileInfo(SlotFile(1, "EKZDS.ALE")).isFile());
    EXPECT_EQ(CellValues(*ekzd, 1, 1), Values({1, 2, 3, 4, 5}));
}

// Each case damages one place of a valid file and expects FromBytes to throw, so that a bad count
// or length never reaches the slots.
TEST_F(VariTest, VariOptWithBadCountsOrLengthsIsRefused)
{
    struct Case {
        const char* what;
        int offset;
        std::vector<int> bytes; // replaces the bytes from offset on
        bool cut = false;       // or cuts the file there
    };
    // Offsets follow the default bytes: slot at 0, columns at 4, set at 8, flags of "Ist" at 10,
    // its name length at 11, its name at 15 and its slot number at 18. The last case sets 0x03,
    // two slots and so two passes, while the header still allows one column per period.
    const std::vector<Case> cases = {
        {"ends inside the header", 7, {}, true},
        {"ends inside a name", 15, {}, true},
        {"ends before the last slot number", int(kDefaultVariOpt.size()) - 1, {}, true},
        {"name longer than the file", 11, {0xFF, 0xFF, 0, 0}},
        {"negative name length", 11, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"slot number of another record", 18, {0x01}},
        {"current slot beyond 4", 0, {0x05, 0, 0, 0}},
        {"negative current slot", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"current slot not used", 0, {0x02, 0, 0, 0}},
        {"no column per period", 4, {0x00, 0, 0, 0}},
        {"seven columns per period", 4, {0x07, 0, 0, 0}},
        {"bit 7 in the calculation set", 8, {0x81}},
        {"unused slot in the calculation set", 8, {0x04}},
        {"more passes than columns", 8, {0x03}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the changes of one from hiding or causing the refusal
        // of the next.
        QByteArray bytes = kDefaultVariOpt;
        if (c.cut)
            bytes.truncate(c.offset);
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            bytes[c.offset + int(i)] = char(c.bytes[i]);
        EXPECT_THROW(TVariFileData::FromBytes(bytes), platform::EInOutError) << c.what;
    }
    // The unchanged bytes must be accepted, which shows that the refusals above come from the
    // changes.
    EXPECT_NO_THROW(TVariFileData::FromBytes(kDefaultVariOpt));
}

// --------------------------------------------------------------- positions

TEST_F(VariTest, PositionsCountOnlyUsedSlots)
{
    AddVariant("Zwei");
    AddVariant("Drei");
    AddVariant("Vier");
    // The answer must be queued before DeleteVariant, which asks for confirmation. All five slots
    // are used here, so position 2 is still slot 2.
    ui->answers.push_back(platform::MbYes);
    ASSERT_TRUE(vari->DeleteVariant(2)); // slot 2 "Zwei"
    // Used: 0 "Ist", 1 "Plan", 3 "Drei", 4 "Vier".
    EXPECT_EQ(vari->GetUsedCount(), 4);
    // Position 2 maps to slot 3 because slot 2 is free. Position 4 lies past the four used slots
    // and gives -1, an empty name and not deletable.
    const int slotOf[] = {0, 1, 3, 4, -1};
    const char* names[] = {"Ist", "Plan", "Drei", "Vier", ""};
    const bool deletable[] = {false, false, true, true, false};
    for (int position = 0; position < 5; ++position) {
        EXPECT_EQ(vari->IndexToNumber(position), slotOf[position]) << position;
        EXPECT_EQ(vari->GetVariantNumber(position), slotOf[position]) << position;
        EXPECT_EQ(vari->GetName(position), QString(names[position])) << position;
        EXPECT_EQ(vari->CanDelete(position), deletable[position]) << position;
    }
    EXPECT_EQ(vari->IndexToNumber(-1), -1);
    EXPECT_EQ(vari->GetName(-1), QString());

    vari->SelectVariant(2);
    EXPECT_EQ(vari->GetCurrentSlot(), 3);
    EXPECT_EQ(vari->GetCurrentIndex(), 2);

    // These flags are indexed by slot, not by position: flag 3 yields "Drei", while flag 2 belongs
    // to the free slot and is skipped. With nothing but free slots the text for an empty choice
    // comes back.
    EXPECT_EQ(vari->GetSetNames({true, false, true, true, false}), QStringLiteral("Ist | Drei"));
    EXPECT_EQ(vari->GetSetNames({false, false, true, false, false}), QStringLiteral("- keine -"));
    // Elements 0, 3 and 4 give 1 + 8 + 16 = 0x19, and the next line turns it back.
    EXPECT_EQ(VariArrayToSet({true, false, false, true, true}), 0x19);
    EXPECT_EQ(VariSetToArray(0x19), TVariArray({true, false, false, true, true}));
}

// ----------------------------------------------------------------- switching

TEST_F(VariTest, SwitchingKeepsEachVariantsCubesAndOptionsApart)
{
    // "Plan" (shown): time courses, four cells of which two overflow into
    // the table, a result and its own options.
    PutZD(*ekzd, 1, 1, {1, 2, 3, 4, 5});
    for (int i = 0; i < 4; ++i)
        PutZD(*kstzd, i, i, {double(10 + i), 0, 0, 0, 0});
    // Confirms that the overflow really happened: capacity 2, four cells, so two lie in the table.
    // Without it the test would not cover saving and loading table cells.
    ASSERT_EQ(kstzd->TableRecordCount(), 2);
    PutSeries(*resu, 2, 3, {7, 7, 7, 7, 7});
    kalk.SetPriceIncrease(0.01L);
    kalk.SetInterestRates(Rates({4, 4, 5, 5, 6}).get());
    liqui.SetAusgleich(2);
    fmbe.SetSubsidyDepreciation(1);

    vari->SelectVariant(0); // "Ist": nothing stored yet
    EXPECT_EQ(vari->GetCurrentSlot(), 0);
    EXPECT_TRUE(CellValues(*ekzd, 1, 1).empty());
    // Cells may lie in the cache or in the table, so both counts are added to show that the cube
    // is empty.
    EXPECT_EQ(kstzd->Cache().Count() + kstzd->TableRecordCount(), 0);
    EXPECT_TRUE(CellValues(*resu, 2, 3).empty());
    // Without "OPTIONS.VAR" of its own "Ist" starts with the options shown.
    EXPECT_EQ(liqui.GetAusgleich(), 2);

    PutZD(*ekzd, 1, 1, {9, 9, 9, 9, 9});
    // Cell (4, 4) is set in "Ist" alone. If loading "Plan" did not empty the cube first, this cell
    // would survive the switch.
    PutZD(*ekzd, 4, 4, {1, 0, 0, 0, 0});
    kalk.SetPriceIncrease(0.02L);
    kalk.SetInterestRates(Rates({3, 3, 3, 3, 3}).get());
    liqui.SetAusgleich(0);
    fmbe.SetSubsidyDepreciation(0);

    // The first round reads the files written when the test first left each variant. The second
    // reads files written from a loaded state, which shows that loading and saving again loses
    // nothing.
    for (int round = 0; round < 2; ++round) {
        vari->SelectVariant(1);
        EXPECT_EQ(CellValues(*ekzd, 1, 1), Values({1, 2, 3, 4, 5}));
        EXPECT_TRUE(CellValues(*ekzd, 4, 4).empty());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(CellValues(*kstzd, i, i), Values({double(10 + i), 0, 0, 0, 0})) << i;
        EXPECT_EQ(kstzd->TableRecordCount(), 2);
        EXPECT_EQ(CellValues(*resu, 2, 3), Values({7, 7, 7, 7, 7}));
        // 0.01 has no exact binary form and changes its width on the way, so it is compared with a
        // tolerance. The whole numbers elsewhere are exact.
        EXPECT_NEAR(double(kalk.GetPriceIncrease()), 0.01, 1e-9);
        EXPECT_EQ(RateValues(kalk), Values({4, 4, 5, 5, 6}));
        EXPECT_EQ(liqui.GetAusgleich(), 2);
        EXPECT_EQ(fmbe.GetSubsidyDepreciation(), 1);

        vari->SelectVariant(0);
        EXPECT_EQ(CellValues(*ekzd, 1, 1), Values({9, 9, 9, 9, 9}));
        EXPECT_EQ(CellValues(*ekzd, 4, 4), Values({1, 0, 0, 0, 0}));
        EXPECT_EQ(kstzd->Cache().Count() + kstzd->TableRecordCount(), 0);
        EXPECT_TRUE(CellValues(*resu, 2, 3).empty());
        EXPECT_NEAR(double(kalk.GetPriceIncrease()), 0.02, 1e-9);
        EXPECT_EQ(RateValues(kalk), Values({3, 3, 3, 3, 3}));
        EXPECT_EQ(liqui.GetAusgleich(), 0);
        EXPECT_EQ(fmbe.GetSubsidyDepreciation(), 0);
    }
    // Each variant's files lie in its own folder; the shown variant's
    // overflow table is closed and erased with the switch.
    EXPECT_TRUE(QFileInfo(SlotFile(1, "KSTZD.ALE")).isFile());
    // Results do get a file in the slot folder when switching, unlike in the project archive, so
    // they survive a switch within a session.
    EXPECT_TRUE(QFileInfo(SlotFile(1, "EKRESU.ALE")).isFile());
    EXPECT_TRUE(QFileInfo(SlotFile(1, "OPTIONS.VAR")).isFile());
    EXPECT_FALSE(QFileInfo(SlotFile(1, "KSTZD.DB")).exists());
    // "Ist" has no cells in the overflow cube, so after the last switch no table needs to be open.
    EXPECT_TRUE(folder.Base().OpenTables().isEmpty());
}

// A failed load must not leave the previous variant's cells in the cubes, because the next switch
// would then save them under the wrong slot.
TEST_F(VariTest, AVariantThatCannotBeLoadedStartsEmpty)
{
    PutZD(*ekzd, 1, 1, {1, 2, 3, 4, 5});
    PutZD(*kstzd, 1, 1, {1, 2, 3, 4, 5});
    WriteAll(SlotFile(0, "EKZDS.ALE"), QByteArray("damaged"));
    // The slot has already changed when the exception arrives. "Plan" was saved before the load
    // began, which is why it can be read back complete at the end.
    EXPECT_THROW(vari->SelectVariant(0), platform::EInOutError);
    // Nothing of "Plan" is left in the cubes of "Ist".
    EXPECT_EQ(vari->GetCurrentSlot(), 0);
    EXPECT_TRUE(CellValues(*ekzd, 1, 1).empty());
    EXPECT_TRUE(CellValues(*kstzd, 1, 1).empty());
    vari->SelectVariant(1);
    EXPECT_EQ(CellValues(*ekzd, 1, 1), Values({1, 2, 3, 4, 5}));
    EXPECT_EQ(CellValues(*kstzd, 1, 1), Values({1, 2, 3, 4, 5}));
}

// Progress is counted through the number of processEvents calls, so the steps of saving and
// loading are part of the tested behaviour. A further registered cube would add one step to saving
// and two to loading.
TEST_F(VariTest, InteractiveSwitchShowsItsProgressAndAsksForARecalculation)
{
    vari->SelectVariant(1); // the current one: nothing
    EXPECT_EQ(ui->processEventsCalls, 0);
    vari->SelectVariant(0); // not interactive: no window, no request
    EXPECT_EQ(ui->processEventsCalls, 0);
    EXPECT_FALSE(watcher.GetNeedsRecalc());

    vari->SetInteractive(true);
    vari->SelectVariant(1);
    // Open, save text + three cubes, load text + two steps per cube, one more.
    EXPECT_EQ(ui->processEventsCalls, 1 + 4 + 7 + 1);
    EXPECT_TRUE(watcher.GetNeedsRecalc());

    // Calling save and load directly shows their steps without the extra ones of the switch: 1
    // text + 3 cubes = 4, then 1 text + 2 * 3 = 7 more on the same counter, which gives 11.
    TVariProgress progress("TIVARO", 29);
    vari->SaveVariant(&progress);
    EXPECT_EQ(progress.Text(), QStringLiteral("Sicher Variante  >Plan<  ..."));
    EXPECT_EQ(progress.Position(), 4);
    vari->LoadVariant(0, &progress);
    EXPECT_EQ(progress.Text(), QStringLiteral("Lade Variante  >Ist<  ..."));
    EXPECT_EQ(progress.Position(), 11);
}

// When the set holds just the shown variant, selecting another moves the set along. Any other set
// is a deliberate choice and must stay as it is.
TEST_F(VariTest, SelectingFollowsACalculationOfOnlyTheShownVariant)
{
    struct Case {
        std::uint8_t before;
        int position;
        std::uint8_t after;
    };
    const Case cases[] = {
        {0x02, 0, 0x01}, // only "Plan" calculated: "Ist" follows
        {0x03, 0, 0x03}, // {0, 1} stays
        {0x01, 0, 0x01}, // "Ist" calculated while "Plan" shown stays
        {0x21, 0, 0x21},
    };
    for (const Case& c : cases) {
        // Each case needs a new store so that it starts with "Plan" shown, whatever the case
        // before selected.
        MakeVari();
        vari->SetCalcSet(c.before);
        vari->SelectVariant(c.position);
        EXPECT_EQ(vari->GetCalcSet(), c.after) << int(c.before);
    }
    // And back from "Ist" alone to "Plan".
    MakeVari();
    vari->SetCalcSet(0x01);
    // The set {0} is left alone here because "Plan" is shown. In the next switch it names exactly
    // the shown variant and so becomes {1}, or 0x02.
    vari->SelectVariant(0);
    vari->SelectVariant(1);
    EXPECT_EQ(vari->GetCalcSet(), 0x02);
}

// --------------------------------------------------------- calculation run

TEST_F(VariTest, CalculationPassesVisitTheSetAndComeBack)
{
    PutZD(*ekzd, 1, 1, {1, 1, 1, 1, 1}); // "Plan"
    vari->SetCalcSet(0x43);                // {0, 1} + deviation as amount
    vari->SetColumnsPerPeriod(3);
    vari->BeginRun();
    // The set 0x43 has bits 0, 1 and 6, so the calls return 0, 1, 6 and then 7. For 0 and 1 the
    // variant's data is loaded, as the cells below show.
    EXPECT_EQ(vari->NextCalcSlot(7), 0);
    EXPECT_EQ(vari->GetCurrentSlot(), 0);
    EXPECT_TRUE(CellValues(*ekzd, 1, 1).empty()); // "Ist" is loaded
    // The column is (period - 1) * columns per period + pass number, here 0 * 3 + 1 = 1.
    EXPECT_EQ(vari->GetColumn(1), 1);
    EXPECT_EQ(vari->NextCalcSlot(0), 1);
    EXPECT_EQ(CellValues(*ekzd, 1, 1), Values({1, 1, 1, 1, 1}));
    // With three columns per period, period 2 begins after column 3, so pass 2 lands in 1 * 3 + 2
    // = 5.
    EXPECT_EQ(vari->GetColumn(2), 5); // period 2 of pass 2
    // Bit 6 is no slot but the deviation. It still takes a pass of its own and so fills the third
    // column of each period.
    EXPECT_EQ(vari->NextCalcSlot(1), 6);
    EXPECT_EQ(vari->GetColumn(1), 3);
    EXPECT_EQ(vari->NextCalcSlot(6), 7);
    // The pass number rises with the closing call as well, so after three real passes it stands at
    // 4 until EndRun sets it back to 0.
    EXPECT_EQ(vari->GetPassNumber(), 4);
    vari->EndRun();
    EXPECT_EQ(vari->GetPassNumber(), 0);
    EXPECT_EQ(vari->GetCurrentSlot(), 1);

    // Shown "Plan", calculated "Ist" alone: the run comes back to "Plan".
    vari->SetCalcSet(0x01);
    vari->SetColumnsPerPeriod(1);
    vari->BeginRun();
    EXPECT_EQ(vari->NextCalcSlot(7), 0);
    EXPECT_EQ(vari->GetColumn(4), 4);
    EXPECT_EQ(vari->NextCalcSlot(0), 7);
    vari->EndRun();
    // The run loaded "Ist", so EndRun has to bring back the variant that was shown at BeginRun,
    // including its cells.
    EXPECT_EQ(vari->GetCurrentSlot(), 1);
    EXPECT_EQ(CellValues(*ekzd, 1, 1), Values({1, 1, 1, 1, 1}));
}

// With one column per period the titles are the period captions. With more, the names of the set
// repeat for each period, so three columns and two periods give six titles.
TEST_F(VariTest, ColumnTitlesAndNamesForTheCalculationSet)
{
    AddVariant("Zwei");
    AddVariant("Drei");
    struct Case {
        std::uint8_t set;
        int columns;
        int periodKind;
        int periods;
        QStringList titles;
        QStringList names;
    };
    const Case cases[] = {
        // One column per period: the period captions.
        {0x01, 1, model::kPeriodYear, 3, {"2003", "2004", "2005"}, {"Ist"}},
        {0x02, 1, model::kPeriodQuarter, 2, {"1/2003 - 3/2003", "4/2003 - 6/2003"}, {"Plan"}},
        // {0, 1} + amount: Ist, Plan, Abweichung per period.
        {0x43, 3, model::kPeriodYear, 2,
         {"Ist", "Plan", "Abweichung", "Ist", "Plan", "Abweichung"}, {"Ist", "Plan", "Abweichung"}},
        // {1, 3} + percent.
        {0x2A, 3, model::kPeriodYear, 2,
         {"Plan", "Drei", "Abweichung [%]", "Plan", "Drei", "Abweichung [%]"},
         {"Plan", "Drei", "Abweichung [%]"}},
        // {0, 2, 3} without deviation.
        {0x0D, 3, model::kPeriodYear, 2, {"Ist", "Zwei", "Drei", "Ist", "Zwei", "Drei"}, {"Ist", "Zwei", "Drei"}},
    };
    for (const Case& c : cases) {
        // The store reads the horizon through the object it was given, so changing time here is
        // enough to change the titles.
        time.SetPeriodType(c.periodKind);
        time.SetPeriodCount(c.periods);
        vari->SetCalcSet(c.set);
        vari->SetColumnsPerPeriod(c.columns);
        TKumuFeld table;
        // The row is added before the titles are set, because the check below is about whether an
        // existing row gets the new columns too.
        table.AddRow(0, "Zeile");
        vari->SetColumnTitles(table);
        QStringList titles;
        // Columns count from 1, and the titles stand in row 0.
        for (int column = 1; column <= table.GetColumnCount(); ++column)
            titles << table.GetText(0, column);
        EXPECT_EQ(titles, c.titles) << int(c.set);
        // The rows grow with the columns.
        table.SetValue(1, table.GetColumnCount(), 2.5);
        EXPECT_EQ(double(table.GetValue(1, table.GetColumnCount())), 2.5) << int(c.set);
        EXPECT_EQ(vari->GetColumnNames(), c.names) << int(c.set);
    }
    // 0x2A is 2 + 8 + 32, which is slots 1 and 3 and the deviation in percent. The argument of
    // GetSlotCaption is a bit number, so 5 and 6 name the two kinds of deviation and 7 names
    // nothing.
    vari->SetCalcSet(0x2A);
    EXPECT_EQ(vari->GetSlotCaption(1), QStringLiteral("Plan"));
    EXPECT_EQ(vari->GetSlotCaption(5), QStringLiteral("Abweichung [%]"));
    EXPECT_EQ(vari->GetSlotCaption(0), QString()); // not in the set
    EXPECT_EQ(vari->GetSlotCaption(6), QString());
    EXPECT_EQ(vari->GetSlotCaption(7), QString());
}

// ------------------------------------------------------------------ the menu

TEST_F(VariTest, NewVariantTakesTheFirstFreeSlotAndNeedsAName)
{
    ui->inputs.push_back(std::nullopt); // cancelled
    EXPECT_FALSE(vari->NewVariant());
    ui->inputs.push_back(QString()); // empty: warned, nothing made
    EXPECT_FALSE(vari->NewVariant());
    // One message after two attempts: cancelling stays silent, and the empty name alone is warned
    // about.
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, QStringLiteral("Bitte geben Sie eine Bezeichnung ein !"));
    EXPECT_EQ(ui->messages[0].kind, platform::MsgKind::Warning);
    EXPECT_EQ(vari->GetUsedCount(), 2);
    EXPECT_FALSE(watcher.GetDataChanged());
    EXPECT_EQ(ui->prompts.first(), QStringLiteral("TIVARO Control: Name der neuen Variante :"));

    // Set before the variant is made, so that the check at the end can tell the shown options from
    // the defaults.
    kalk.SetPriceIncrease(0.04L);
    AddVariant("Zwei");
    EXPECT_TRUE(watcher.GetDataChanged());
    EXPECT_TRUE(QFileInfo(folder.File("VARI_2")).isDir());
    EXPECT_EQ(vari->GetName(2), QStringLiteral("Zwei"));
    EXPECT_EQ(vari->GetCurrentSlot(), 1); // not selected
    AddVariant("Drei");
    AddVariant("Vier");
    EXPECT_EQ(vari->GetUsedCount(), 5);
    // No input is queued for this call. With all five slots used, the command has to give up and
    // return false.
    EXPECT_FALSE(vari->NewVariant()); // no sixth
    EXPECT_TRUE(ui->inputs.empty());

    // A new variant is empty and starts with the options shown.
    PutZD(*ekzd, 1, 1, {1, 2, 3, 4, 5});
    vari->SelectVariant(2);
    EXPECT_TRUE(CellValues(*ekzd, 1, 1).empty());
    EXPECT_NEAR(double(kalk.GetPriceIncrease()), 0.04, 1e-9);
}

// Renaming marks the data as changed when the name really differs. A recalculation is requested in
// addition when the variant is in the calculation set, since its name appears in the results.
TEST_F(VariTest, RenamingReportsTheChange)
{
    ui->inputs.push_back(std::nullopt);
    EXPECT_FALSE(vari->RenameVariant(1));
    ui->inputs.push_back(QStringLiteral("Plan"));
    EXPECT_TRUE(vari->RenameVariant(1));
    // Confirming the old name counts as success, yet it must not mark the project as changed.
    EXPECT_FALSE(watcher.GetDataChanged()); // same name
    ui->inputs.push_back(QStringLiteral("Budget"));
    EXPECT_TRUE(vari->RenameVariant(1));
    EXPECT_EQ(vari->GetName(1), QStringLiteral("Budget"));
    EXPECT_TRUE(watcher.GetDataChanged());
    EXPECT_FALSE(watcher.GetNeedsRecalc()) << "no result names \"Plan\": only \"Ist\" is calculated";
    EXPECT_EQ(ui->prompts.last(), QStringLiteral("TIVARO Control: Neuer Name der Variante :"));
    EXPECT_FALSE(vari->RenameVariant(2)); // no such position

    // The results name the variants they were calculated for.
    ClearWatchFlags(watcher);
    ui->inputs.push_back(QStringLiteral("Ist"));
    EXPECT_TRUE(vari->RenameVariant(0));
    EXPECT_FALSE(watcher.GetNeedsRecalc()) << "the same name";
    ui->inputs.push_back(QStringLiteral("Ist 2026"));
    EXPECT_TRUE(vari->RenameVariant(0));
    EXPECT_TRUE(watcher.GetNeedsRecalc());
    EXPECT_TRUE(watcher.GetDataChanged());
}

// Covers refusal, a declined question, deleting a variant that is not shown and deleting the shown
// one. After either deletion slot 0 is shown.
TEST_F(VariTest, DeletingKeepsTheShownVariantAndFitsTheColumns)
{
    AddVariant("Zwei");
    AddVariant("Drei");
    vari->SelectVariant(3); // "Drei"
    PutZD(*ekzd, 3, 3, {3, 3, 3, 3, 3});
    vari->SelectVariant(1); // "Plan", edited and not saved yet
    PutZD(*ekzd, 1, 1, {1, 2, 3, 4, 5});
    kalk.SetPriceIncrease(0.05L);
    // {1, 3} + deviation in percent, three columns per period.
    vari->SetCalcSet(0x2A);
    vari->SetColumnsPerPeriod(3);
    // Selecting and setting up may have left flags behind, and the checks after the deletion must
    // see just what the deletion sets.
    ClearWatchFlags(watcher);

    EXPECT_FALSE(vari->DeleteVariant(0)); // "Ist" and "Plan" stay
    EXPECT_FALSE(vari->DeleteVariant(1));
    // The two fixed variants are refused without a question, so no message may have appeared.
    EXPECT_TRUE(ui->messages.empty());
    ui->answers.push_back(platform::MbNo);
    EXPECT_FALSE(vari->DeleteVariant(3));
    EXPECT_EQ(ui->messages.back().text, QStringLiteral("Soll die Variante  >Drei<  wirklich gelöscht werden?"));
    EXPECT_EQ(ui->messages.back().title, QStringLiteral("ACHTUNG"));
    EXPECT_EQ(vari->GetUsedCount(), 4);

    ui->answers.push_back(platform::MbYes);
    ASSERT_TRUE(vari->DeleteVariant(3));
    EXPECT_EQ(vari->GetUsedCount(), 3);
    EXPECT_FALSE(QFileInfo(folder.File("VARI_3")).exists());
    EXPECT_EQ(vari->GetCurrentSlot(), 0);
    // 0x2A loses slot 3 and keeps slot 1. A deviation needs two variants, so its bit goes as well,
    // which leaves 0x02 and one column.
    EXPECT_EQ(vari->GetCalcSet(), 0x02);
    EXPECT_EQ(vari->GetColumnsPerPeriod(), 1);
    EXPECT_TRUE(watcher.GetDataChanged());
    EXPECT_TRUE(watcher.GetNeedsRecalc());
    // Both flags must be cleared, or a later variant in this slot would begin with the state of
    // the deleted one.
    EXPECT_FALSE(vari->Slot(3).IsUsed());
    EXPECT_FALSE(vari->Slot(3).IsLoaded());

    // "Plan" was saved before "Ist" was loaded.
    vari->SelectVariant(1);
    EXPECT_EQ(CellValues(*ekzd, 1, 1), Values({1, 2, 3, 4, 5}));
    EXPECT_NEAR(double(kalk.GetPriceIncrease()), 0.05, 1e-9);

    // Deleting the shown variant drops its data, also its overflow table.
    vari->SelectVariant(2); // "Zwei"
    for (int i = 0; i < 4; ++i)
        PutZD(*kstzd, i, i, {1, 0, 0, 0, 0});
    // Two of the four cells fill the cache and the others lie in a table file inside the slot
    // folder. The table has to be closed and dropped before that folder can disappear.
    ASSERT_TRUE(QFileInfo(SlotFile(2, "KSTZD.DB")).isFile());
    ui->answers.push_back(platform::MbYes);
    ASSERT_TRUE(vari->DeleteVariant(2));
    EXPECT_FALSE(QFileInfo(folder.File("VARI_2")).exists());
    EXPECT_EQ(vari->GetCurrentSlot(), 0);
    EXPECT_EQ(kstzd->Cache().Count() + kstzd->TableRecordCount(), 0);
    EXPECT_TRUE(folder.Base().OpenTables().isEmpty());

    // The slot is free again and starts empty.
    AddVariant("Neu");
    // Slots 2 and 3 are both free, and the lower one is taken.
    EXPECT_EQ(vari->IndexToNumber(2), 2);
    vari->SelectVariant(2);
    EXPECT_EQ(kstzd->Cache().Count(), 0);
}

// Deleting a variant also cleans the calculation set: bits of free slots go, a deviation without
// two variants goes, and the columns shrink to the remaining passes.
TEST_F(VariTest, NormalizingKeepsOnlyUsedSlotsAndTheirColumns)
{
    AddVariant("Zwei");
    vari->SetCalcSet(0x45); // {0, 2} + amount
    vari->SetColumnsPerPeriod(3);
    ui->answers.push_back(platform::MbYes);
    ASSERT_TRUE(vari->DeleteVariant(2));
    // 0x45 without slot 2 would be slot 0 plus the amount bit. With one variant left that bit is
    // dropped too, so 0x01 and one column remain.
    EXPECT_EQ(vari->GetCalcSet(), 0x01);
    EXPECT_EQ(vari->GetColumnsPerPeriod(), 1);

    // Nothing used left in the set: the current variant is calculated.
    AddVariant("Zwei");
    vari->SelectVariant(2);
    // Here the set names just the variant to be deleted. Nothing would be left to calculate, so
    // the variant shown after the deletion, slot 0, takes its place.
    vari->SetCalcSet(0x04);
    ui->answers.push_back(platform::MbYes);
    ASSERT_TRUE(vari->DeleteVariant(2));
    EXPECT_EQ(vari->GetCalcSet(), 0x01);
    EXPECT_EQ(vari->GetColumnsPerPeriod(), 1);
}

// Under write protection the commands return false before they ask anything. Both queued inputs
// are still there at the end, and no message was shown.
TEST_F(VariTest, AProtectedProjectRefusesTheMenuCommands)
{
    AddVariant("Zwei");
    watcher.SetWriteAllowed(false);
    ui->inputs.push_back(QStringLiteral("Drei"));
    ui->inputs.push_back(QStringLiteral("Anders"));
    EXPECT_FALSE(vari->NewVariant());
    EXPECT_FALSE(vari->RenameVariant(2));
    EXPECT_FALSE(vari->DeleteVariant(2));
    EXPECT_EQ(vari->GetUsedCount(), 3);
    EXPECT_EQ(vari->GetName(2), QStringLiteral("Zwei"));
    EXPECT_EQ(ui->inputs.size(), 2u);
    EXPECT_TRUE(ui->messages.empty());
    watcher.SetWriteAllowed(true);
}

// ------------------------------------------------------------ the dialog

TEST_F(VariTest, TheDialogStateFollowsTheCalculationSet)
{
    AddVariant("Zwei");
    // None of the used slots in the set: the current variant is checked.
    vari->SetCalcSet(0x00);
    TVariCalcChoice choice = vari->GetCalcChoice();
    EXPECT_EQ(choice.names, QStringList({"Ist", "Plan", "Zwei"}));
    EXPECT_EQ(choice.checked, std::vector<bool>({false, true, false}));
    EXPECT_FALSE(choice.deviationEnabled);

    // 0x25 is 1 + 4 + 32, so the rows for slots 0 and 2 are checked and the deviation is in
    // percent. Two checked variants are what enables the deviation.
    vari->SetCalcSet(0x25); // {0, 2} + percent
    choice = vari->GetCalcChoice();
    EXPECT_EQ(choice.checked, std::vector<bool>({true, false, true}));
    EXPECT_TRUE(choice.deviationEnabled);
    EXPECT_TRUE(choice.deviationChecked);
    EXPECT_TRUE(choice.percent);
    EXPECT_TRUE(choice.PercentEnabled());

    // A third check disables the deviation; none checks the current again.
    choice.checked[1] = true;
    // Assigning to checked alone changes nothing else. ClickCheck has to follow so that the
    // deviation and the fallback to the current variant are worked out again.
    choice.ClickCheck();
    EXPECT_FALSE(choice.deviationEnabled);
    EXPECT_FALSE(choice.deviationChecked);
    choice.checked = {false, false, false};
    choice.ClickCheck();
    EXPECT_EQ(choice.checked, std::vector<bool>({false, true, false}));

    // OK: {1, 2} with the deviation as amount, three columns.
    choice.checked = {false, true, true};
    choice.ClickCheck();
    EXPECT_TRUE(choice.deviationEnabled);
    choice.deviationChecked = true;
    choice.percent = false;
    ClearWatchFlags(watcher);
    vari->ApplyCalcChoice(choice);
    // Slots 1 and 2 plus the amount bit give 2 + 4 + 64 = 0x46, and two variants plus a deviation
    // need three columns.
    EXPECT_EQ(vari->GetCalcSet(), 0x46);
    EXPECT_EQ(vari->GetColumnsPerPeriod(), 3);
    EXPECT_TRUE(watcher.GetNeedsRecalc());
    EXPECT_TRUE(watcher.GetDataChanged());

    // Item mode: five-flag arrays in and out, unused slots false.
    choice.SetVariantSet({true, false, true, true, true});
    EXPECT_EQ(choice.checked, std::vector<bool>({true, false, true}));
    EXPECT_EQ(choice.GetVariantSet(), TVariArray({true, false, true, false, false}));

    // The dialog itself comes from the user interface.
    EXPECT_FALSE(vari->EditCalcVariants());
    bool opened = false;
    // The address comparison shows that the editor receives this very store and not a copy. The
    // lambda refers to local variables, so it may run only while this test does.
    platform::Ui().RegisterEditor("TVariForm", [&](TVari& edited) {
        opened = &edited == vari.get();
        return true;
    });
    EXPECT_TRUE(vari->EditCalcVariants());
    EXPECT_TRUE(opened);
}

// Which variants to calculate is no edit of the data: open on a protected
// project without a question, one mark per choice, none for the same choice.
TEST_F(VariTest, TheCalculationChoiceIsOpenOnAProtectedProject)
{
    AddVariant("Zwei");
    watcher.SetWriteAllowed(false);
    ClearWatchFlags(watcher);
    // The spies are made after the flags are cleared, so signals from the setup are not counted.
    QSignalSpy status(&watcher, &shell::TWatchIt::statusChanged);
    QSignalSpy refused(&watcher, &shell::TWatchIt::editRefused);
    TVariCalcChoice choice = vari->GetCalcChoice();
    choice.checked = {true, true, false};
    choice.ClickCheck();
    choice.deviationChecked = true;
    vari->ApplyCalcChoice(choice);
    EXPECT_EQ(vari->GetColumnsPerPeriod(), 3);
    // The set and the column count both change, but applying them together must report once.
    // Setting them one after the other would show here as two.
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(watcher.Flags(), shell::TWatchIt::kNeedsRecalc) << "a protected project never counts as changed";
    vari->ApplyCalcChoice(choice);
    vari->SetCalcSet(vari->GetCalcSet());
    vari->SetColumnsPerPeriod(3);
    EXPECT_EQ(status.count(), 1) << "the same choice again changes nothing";
    // A column count that differs from the current one is a new choice and reports again.
    vari->SetColumnsPerPeriod(2);
    EXPECT_EQ(vari->GetColumnsPerPeriod(), 2);
    EXPECT_EQ(status.count(), 2);
    EXPECT_EQ(refused.count(), 0);
    watcher.SetWriteAllowed(true);
}

// ----------------------------------------------------------- project files

TEST_F(VariTest, AProjectOpensWithItsCurrentVariantLoaded)
{
    AddVariant("Zwei");
    AddVariant("Drei");
    ui->answers.push_back(platform::MbYes);
    ASSERT_TRUE(vari->DeleteVariant(2)); // used: 0, 1, 3
    vari->SelectVariant(0);
    PutZD(*ekzd, 0, 0, {5, 5, 5, 5, 5});
    kalk.SetPriceIncrease(0.01L);
    vari->SelectVariant(2); // "Drei"
    PutZD(*ekzd, 3, 3, {3, 3, 3, 3, 3});
    for (int i = 0; i < 4; ++i)
        PutZD(*kstzd, i, i, {double(i + 1), 0, 0, 0, 0});
    PutSeries(*resu, 1, 1, {1, 1, 1, 1, 1});
    kalk.SetPriceIncrease(0.03L);
    // 0x09 is slots 0 and 3, two passes without a deviation, hence two columns.
    vari->SetCalcSet(0x09);
    vari->SetColumnsPerPeriod(2);
    vari->SaveToArchive();
    // Saving keeps the shown variant working: its table stays open.
    EXPECT_EQ(kstzd->TableRecordCount(), 2);
    EXPECT_EQ(CellValues(*ekzd, 3, 3), Values({3, 3, 3, 3, 3}));
    // The bytes are kept in memory and written back later, so the new session can be set up in the
    // same folder before it meets the project.
    const QByteArray project = ReadAll(vari->GetArchiveFileName());

    // A new session: defaults, then the project member is read.
    MakeVari();
    vari->SelectVariant(0);
    // This cell and the price increase below are traces of the session before loading. Both must
    // be gone or replaced afterwards.
    PutZD(*ekzd, 9, 9, {9, 9, 9, 9, 9}); // replaced by the load
    kalk.SetPriceIncrease(0.09L);
    WriteAll(vari->GetArchiveFileName(), project);
    vari->LoadFromArchive(model::kCurrentFormatVersion);

    // Loading uses up the archive: its contents now lie in the slot folders, and the file itself
    // is erased.
    EXPECT_FALSE(QFileInfo(vari->GetArchiveFileName()).exists());
    EXPECT_EQ(vari->GetCurrentSlot(), 3);
    EXPECT_EQ(vari->GetCurrentIndex(), 2);
    EXPECT_EQ(vari->GetUsedCount(), 3);
    EXPECT_EQ(vari->GetName(2), QStringLiteral("Drei"));
    EXPECT_EQ(vari->GetCalcSet(), 0x09);
    EXPECT_EQ(vari->GetColumnsPerPeriod(), 2);
    EXPECT_EQ(CellValues(*ekzd, 3, 3), Values({3, 3, 3, 3, 3}));
    EXPECT_TRUE(CellValues(*ekzd, 9, 9).empty());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CellValues(*kstzd, i, i), Values({double(i + 1), 0, 0, 0, 0})) << i;
    EXPECT_TRUE(CellValues(*resu, 1, 1).empty()); // results are not stored
    // The result cube is empty but keeps its cell layout for five periods, 2 + 6 * 5 = 32 bytes.
    EXPECT_EQ(resu->GetCellSize(), 2 + 6 * 5);
    EXPECT_NEAR(double(kalk.GetPriceIncrease()), 0.03, 1e-9);
    EXPECT_FALSE(QFileInfo(folder.File("VARI_2")).exists());
    EXPECT_EQ(FilesIn(folder.Path()), QStringList()); // nothing left beside
    EXPECT_FALSE(QFileInfo(SlotFile(3, "3.VAR")).exists());

    // Variants that are not shown were unpacked too, and selecting them reads their data from the
    // slot folders.
    vari->SelectVariant(0);
    EXPECT_EQ(CellValues(*ekzd, 0, 0), Values({5, 5, 5, 5, 5}));
    EXPECT_TRUE(CellValues(*ekzd, 3, 3).empty());
    EXPECT_NEAR(double(kalk.GetPriceIncrease()), 0.01, 1e-9);
    vari->SelectVariant(1); // "Plan" never held anything
    EXPECT_TRUE(CellValues(*ekzd, 0, 0).empty());
}

// Loading has to check everything in a staging folder before it touches the working slots. Each
// step below fails at a later point than the one before and must leave the same state behind.
TEST_F(VariTest, ABadProjectMemberChangesNothing)
{
    PutZD(*ekzd, 1, 1, {1, 2, 3, 4, 5});
    // The archives below know no slot 2. If a failed load had begun to take over their slots, the
    // folder VARI_2 or its record would be missing.
    AddVariant("Zwei");
    const QByteArray before = vari->GetFileData().ToBytes();
    // Compares the slot table, a cell of the shown cube and the folders. Hidden entries are
    // included so that a leftover staging folder cannot go unnoticed.
    const auto unchanged = [&](const char* what) {
        EXPECT_EQ(Hex(vari->GetFileData().ToBytes()), Hex(before)) << what;
        EXPECT_EQ(CellValues(*ekzd, 1, 1), Values({1, 2, 3, 4, 5})) << what;
        EXPECT_TRUE(QFileInfo(folder.File("VARI_2")).isDir()) << what;
        EXPECT_EQ(QDir(folder.Path()).entryList({"VARIS_*"}, QDir::AllEntries | QDir::Hidden), QStringList())
            << what << ": the staging folder stays behind";
    };

    EXPECT_THROW(vari->LoadFromArchive(model::kCurrentFormatVersion), platform::EInOutError); // missing
    unchanged("missing");

    WriteAll(vari->GetArchiveFileName(), QByteArray("no archive at all"));
    EXPECT_THROW(vari->LoadFromArchive(model::kCurrentFormatVersion), platform::EInOutError);
    unchanged("no archive");

    // A "VARI.OPT" whose first name runs past the end.
    QTemporaryDir source;
    QByteArray bad = kDefaultVariOpt;
    // Offset 11 is the low byte of the first name length. It turns 3 into 127, more than the whole
    // 47-byte file holds.
    bad[11] = char(0x7F);
    WriteAll(source.filePath("VARI.OPT"), bad);
    ASSERT_TRUE(model::PackArchive({source.filePath("VARI.OPT")}, vari->GetArchiveFileName()));
    EXPECT_THROW(vari->LoadFromArchive(model::kCurrentFormatVersion), platform::EInOutError);
    unchanged("bad VARI.OPT");

    // A slot archive that is none.
    WriteAll(source.filePath("VARI.OPT"), kDefaultVariOpt);
    // Now VARI.OPT is valid and the failure comes from the archive of slot 0, so the slot table
    // has been read by then and still must not be taken over.
    WriteAll(source.filePath("0.VAR"), QByteArray("damaged"));
    ASSERT_TRUE(model::PackArchive({source.filePath("VARI.OPT"), source.filePath("0.VAR")},
                                   vari->GetArchiveFileName()));
    EXPECT_THROW(vari->LoadFromArchive(model::kCurrentFormatVersion), platform::EInOutError);
    unchanged("bad slot archive");
}

// Each slot's option file has to be read in the layout it was written in. After loading an older
// project the slots differ: one that was shown is rewritten in the current layout, the others keep
// the old one.
TEST_F(VariTest, SlotFilesOfAnOlderProjectAreReadInItsLayout)
{
    // Format version 2: the imputed-cost section ends after the interest
    // date; its one legacy rate stands for the whole horizon.
    const auto optionsVar = [](double legacyRate) {
        // The section name is a length byte followed by the text in a field of 256 bytes. The
        // replacement is nine characters for nine, so the field keeps its size and the writer
        // appends right behind it.
        QByteArray bytes(256, '\0');
        bytes[0] = 9;
        bytes.replace(1, 9, "TKalkKost");
        platform::BinaryWriter writer(bytes); // appends
        writer.WriteU8(0);
        writer.WriteReal48(0.03L);
        writer.WriteReal48(legacyRate);
        writer.WriteU8(1);
        writer.WriteU8(1);
        return bytes;
    };
    QTemporaryDir source;
    for (int slot = 0; slot < 2; ++slot) {
        // Both files must be called OPTIONS.VAR inside their archives, so each slot gets a source
        // folder of its own.
        const QString dir = source.filePath(QString::number(slot));
        QDir().mkpath(dir);
        WriteAll(dir + "/OPTIONS.VAR", optionsVar(slot == 0 ? 0.07 : 0.08));
        ASSERT_TRUE(model::PackArchive({dir + "/OPTIONS.VAR"}, source.filePath(QString::number(slot) + ".VAR")));
    }
    QByteArray variOpt = kDefaultVariOpt;
    variOpt[19] = 0x06; // "Plan" loaded
    WriteAll(source.filePath("VARI.OPT"), variOpt);
    ASSERT_TRUE(model::PackArchive({source.filePath("VARI.OPT"), source.filePath("0.VAR"), source.filePath("1.VAR")},
                                   vari->GetArchiveFileName()));

    vari->LoadFromArchive(2); // the version the project loader found
    // Slot 1 is the current one in the file, so its rate of 0.08 is loaded at once. Slot 0 carries
    // 0.07, which tells the two apart.
    EXPECT_NEAR(double(kalk.GetInterestRate(0)), 0.08, 1e-9);

    vari->SelectVariant(0); // its file still has the project's layout
    // Index 4 is the last of the five periods and shows that the single old rate was spread over
    // the whole horizon.
    EXPECT_NEAR(double(kalk.GetInterestRate(4)), 0.07, 1e-9);
    vari->SelectVariant(1); // written anew by the switch
    EXPECT_NEAR(double(kalk.GetInterestRate(4)), 0.08, 1e-9);
    EXPECT_NEAR(double(kalk.GetLegacyInterestRate()), 0.08, 1e-9);
}

// ------------------------------------------------------------- the horizon

TEST_F(VariTest, AnEarlierBeginMovesEveryVariantsTimeCoursesOnce)
{
    // "Plan" shown; "Ist" and "Zwei" (never shown) behind it.
    AddVariant("Zwei");
    vari->SelectVariant(0);
    PutZD(*ekzd, 1, 1, {10, 20, 30, 40, 50});
    kalk.SetInterestRates(Rates({1, 2, 3, 4, 5}).get());
    vari->SelectVariant(1);
    PutZD(*ekzd, 1, 1, {1, 2, 3, 4, 5});
    for (int i = 0; i < 4; ++i)
        PutZD(*kstzd, i, i, {double(i + 1), 0, 0, 0, 0});
    PutSeries(*resu, 1, 1, {1, 1, 1, 1, 1});
    kalk.SetInterestRates(Rates({6, 7, 8, 9, 10}).get());
    // A time-course cell takes 40 bytes plus 6 per period, so 70 for five periods and 76 for six.
    ASSERT_EQ(ekzd->GetCellSize(), 40 + 6 * 5);

    // Five business years from January 2003 become six from January 2002:
    // every time course moves one period later. A user-defined course gets 0
    // in the new first period and keeps all its values.
    const model::TTime::TValue before = time.Values();
    time.SetBeginMonth(model::TTime::MonthIndex(1, 2002));
    time.SetPeriodCount(6);
    ASSERT_EQ(model::TTime::HorizonShift(before, time.Values()), 1);
    kalk.AdaptPeriods(1, 5, 6); // the horizon's followers adapt the shown options
    // The arguments are the shift, the old and the new period count. The shown options were
    // already moved by the line above, so this call must leave them alone. The registered callback
    // serves the options of the other variants.
    vari->ShiftPeriods(1, 5, 6);

    // The stored variants are handled along the way, and "Plan" has to be the shown one again
    // afterwards.
    EXPECT_EQ(vari->GetCurrentSlot(), 1);
    EXPECT_EQ(CellValues(*ekzd, 1, 1), Values({0, 1, 2, 3, 4, 5}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CellValues(*kstzd, i, i), Values({0, double(i + 1), 0, 0, 0, 0})) << i;
    EXPECT_EQ(ekzd->GetCellSize(), 40 + 6 * 6);
    EXPECT_EQ(kstzd->GetCellSize(), 40 + 6 * 6);
    // Cell (5, 5) was never set, so this reads the default, which must have grown to six periods
    // as well.
    EXPECT_EQ(CellValues(*ekzd, 5, 5, true).size(), 6u); // the default too
    // Results of the old horizon are dropped instead of moved, while the cell layout grows to 2 +
    // 6 * 6 = 38 bytes.
    EXPECT_TRUE(CellValues(*resu, 1, 1).empty());
    EXPECT_EQ(resu->GetCellSize(), 2 + 6 * 6);
    EXPECT_EQ(CellValues(*resu, 5, 5, true).size(), 6u);
    EXPECT_EQ(RateValues(kalk), Values({0, 6, 7, 8, 9, 10}));

    vari->SelectVariant(0);
    // "Ist" was not shown during the shift. Its course and its rates come from the slot folder and
    // have moved by one period all the same.
    EXPECT_EQ(CellValues(*ekzd, 1, 1), Values({0, 10, 20, 30, 40, 50}));
    EXPECT_EQ(ekzd->GetCellSize(), 40 + 6 * 6);
    EXPECT_EQ(RateValues(kalk), Values({0, 1, 2, 3, 4, 5}));

    // "Zwei" had no files of its own: empty, with the options it was given.
    vari->SelectVariant(2);
    EXPECT_TRUE(CellValues(*ekzd, 1, 1).empty());
    EXPECT_EQ(CellValues(*ekzd, 5, 5, true).size(), 6u);
    EXPECT_EQ(ekzd->GetCellSize(), 40 + 6 * 6);
    EXPECT_EQ(RateValues(kalk).size(), 6u);

    vari->SelectVariant(1);
    EXPECT_EQ(CellValues(*ekzd, 1, 1), Values({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(RateValues(kalk), Values({0, 6, 7, 8, 9, 10}));

    // An unchanged horizon does nothing.
    vari->ShiftPeriods(0, 6, 6);
    EXPECT_EQ(CellValues(*ekzd, 1, 1), Values({0, 1, 2, 3, 4, 5}));
}

// ------------------------------------------------------------------ detached

TEST(VariDetached, AStoreWithoutAWorkingFolderAnswersAtItsDefaults)
{
    shell::TWatchIt watcher;
    const model::TTime time(watcher);
    TVari detached{QString(), watcher, time};
    EXPECT_EQ(detached.GetCurrentSlot(), kPlanSlot);
    // Pass 0 and one column per period give (3 - 1) * 1 + 0 = 2, one less than in the first pass
    // of a run.
    EXPECT_EQ(detached.GetColumn(3), 2); // outside a run the pass is 0
    EXPECT_EQ(detached.GetName(0), QStringLiteral("Ist"));
    detached.SelectVariant(0); // no files anywhere
    EXPECT_EQ(detached.GetCurrentSlot(), 0);
}

} // namespace
