// The drill-down store: its settings and their section, gathering records
// during a step and flushing them at its end, Clear, and the cache member
// "~~DD.CAT" written and read back, and read when damaged.

#include "calc/drilldown.h"

#include "model/archive.h"
#include "model/horizon.h"
#include "model/options.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

namespace db = platform::db;
using calc::TDrillDown;
using platform::Extended;
using testsupport::Bytes;
using testsupport::Hex;
using testsupport::Le32;

// Returns the entry names of the folder, hidden and system ones and subfolders included, so an
// empty list shows that no helper file was left behind. QDir::Name fixes the order, which puts
// "DD.DB" ahead of names starting with "~~" in the comparisons below.
QStringList Listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Serialises the settings into memory, so that a test can compare the bytes without a file.
QByteArray Section(const TDrillDown& object)
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    object.SaveToFile(writer);
    return bytes;
}

// 1.5 and 4 as 10-byte extended values.
const QByteArray kOneAndAHalf = Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F});
// Four is the sum of 1.5 and 2.5, the amounts the tests book in two steps to see that a flush adds
// to an existing row.
const QByteArray kFour = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x40});

// One table row in plain values, which stay usable after the table is closed. ReadRows fills it by
// position, so the order of the fields here has to match the braces there; the three ids come
// before the three names, unlike the columns of the table.
struct Row {
    std::int32_t vari, runId, source0, source1, id1, id2, id3, periods;
    QString name1, name2, name3;
    QByteArray values;
};

// The rows of a "DD.DB" in the folder of the database.
std::vector<Row> ReadRows(db::Database& base, const QString& table = calc::kDrillDownTableName)
{
    // The rows keep the order in which the table delivers them, and the tests index them by it:
    // the row written first is expected at 0.
    std::vector<Row> rows;
    db::Table t(base, table);
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        const auto integer = [&](const char* name) { return t.FieldByName(QString::fromLatin1(name)).AsInteger(); };
        const auto text = [&](const char* name) { return t.FieldByName(QString::fromLatin1(name)).AsString(); };
        rows.push_back({integer("VARI"), integer("RUN_ID"), integer("SOURCE_0"), integer("SOURCE_1"), integer("ID_1"),
                        integer("ID_2"), integer("ID_3"), integer("PERIODS"), text("NAME_1"), text("NAME_2"),
                        text("NAME_3"), t.FieldByName(QStringLiteral("VALUES")).AsBlob()});
    }
    // An open handle would get in the way of the store, whose Clear throws while another handle
    // holds the table.
    t.Close();
    return rows;
}

// Gives each test a store over a temporary folder of its own, with a watcher and a horizon. The
// store works with references to these, so SetUp makes it last and TearDown drops it first. Table
// and cache member both land in this folder, which is why a listing of it shows the whole state on
// disk.
class DrillDownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store = std::make_unique<TDrillDown>(m_watcher, m_horizon, &m_folder.Base());
    }
    void TearDown() override
    {
        m_store.reset();
    }

    TDrillDown& Store() { return *m_store; }
    // The tests size blobs by the horizon's own count instead of a fixed one. They use period
    // indexes up to 2, so the horizon needs at least three periods.
    int Periods() const { return m_horizon.GetPeriodCount(); }
    QString File(const QString& name) const { return m_folder.File(name); }

    // Collect on, and a run started as the whole-model run starts it.
    void StartRun()
    {
        // Both switches are needed: the setting says that information is wanted, the mark says
        // that a run is under way. Clear then removes what an earlier run left, so a test may call
        // this repeatedly.
        Store().SetOptions(calc::kDrillDownStandard, true);
        Store().SetCollecting(true);
        Store().Clear();
    }
    // One step of variant slot 1 that records 1.5 in period 0 for the key
    // (101, 102, 7, 0, 0), then a finished run.
    void RunOneStep()
    {
        // Leaves one row holding 1.5 and the variant list {1}, with the run's mark off again but
        // the collect setting still on. The mode is back at standard afterwards, whatever it was
        // before. In the AddValue call the first argument is the first source and the last one the
        // second source.
        StartRun();
        Store().BeginVariant(1);
        Store().AddValue(101, 1.5, 0, {QStringLiteral("Anlage")}, {7}, 102);
        Store().Flush();
        Store().SetCollecting(false);
    }
    std::vector<Row> Rows() { return ReadRows(m_folder.Base()); }
    // A blob of the horizon's periods: the given first value, zeros after it.
    QByteArray Blob(const QByteArray& first) const { return first + QByteArray(10 * (Periods() - 1), '\0'); }

    testsupport::TempBase m_folder;
    shell::TWatchIt m_watcher;
    model::TTime m_horizon{m_watcher};
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<TDrillDown> m_store;
};

// ------------------------------------------------------------ settings

TEST_F(DrillDownTest, SectionHoldsModeAndCollect)
{
    // Both settings differ from their defaults here, so a section written from a fresh object
    // would not match. After the name block come one byte for the mode and one for the collect
    // flag.
    Store().SetOptions(calc::kDrillDownExtended, true);
    const QByteArray section = Section(Store());
    EXPECT_EQ(Hex(section), Hex(testsupport::ShortStringBlock("TDrillDown") + Bytes({0x01, 0x01})));

    struct Case {
        const char* name;
        QByteArray payload;
        bool loads;
        std::uint8_t mode;
        bool collect;
    };
    // Each byte may hold 0 or 1. The bad payloads damage one thing at a time: the mode, the flag,
    // or the length.
    const Case cases[] = {
        {"standard, off", Bytes({0, 0}), true, 0, false},
        {"extended, on", Bytes({1, 1}), true, 1, true},
        {"unknown mode", Bytes({2, 0}), false, 0, false},
        {"collect not a flag", Bytes({0, 2}), false, 0, false},
        {"cut short", Bytes({0}), false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDrillDown read(m_watcher, m_horizon);
        // The object starts at extended and on, so a rejected section that had already stored its
        // first byte would show. "cut short", for example, carries a valid mode 0 and must still
        // leave the mode at extended.
        read.SetOptions(calc::kDrillDownExtended, true);
        read.SetCollecting(true);
        // SetOptions has just reported its own change; without clearing, the zero check at the end
        // would see those flags.
        testsupport::ClearWatchFlags(m_watcher);
        platform::BinaryReader reader(testsupport::ShortStringBlock("TDrillDown") + c.payload);
        if (c.loads) {
            EXPECT_TRUE(read.LoadFromFile(reader));
            EXPECT_EQ(read.GetMode(), c.mode);
            EXPECT_EQ(read.GetCollect(), c.collect);
        } else {
            // The section is taken as a whole or not at all: both settings keep their earlier
            // values after the throw.
            EXPECT_THROW(read.LoadFromFile(reader), platform::EInOutError);
            EXPECT_EQ(read.GetMode(), calc::kDrillDownExtended);
            EXPECT_TRUE(read.GetCollect());
        }
        // Loading never touches the run's mark nor the watcher.
        EXPECT_TRUE(read.IsCollecting());
        EXPECT_EQ(m_watcher.Flags(), 0);
    }
}

TEST_F(DrillDownTest, SetOptionsReportsWhatTheChangeNeedsOnce)
{
    // The two flags are combined as bits in one report, so a change that needs a new calculation
    // still arrives as a single signal.
    constexpr int kBoth = model::kRecalcRequired | model::kDataChanged;
    constexpr int kData = model::kDataChanged;
    struct Case {
        const char* name;
        int fromMode;
        bool fromCollect;
        int mode;
        bool collect;
        std::vector<int> reports;
    };
    // A recalculation is asked for when the new settings want information the last run did not
    // gather: collecting switched on, or the extended mode while collecting. Giving something up,
    // or changing the mode while collecting is off, merely marks the data as changed. Equal
    // settings and an unknown mode report nothing.
    const Case cases[] = {
        {"collect switched on", 0, false, 0, true, {kBoth}},
        {"collect switched off", 0, true, 0, false, {kData}},
        {"extended while collecting", 0, true, 1, true, {kBoth}},
        {"extended without collecting", 0, false, 1, false, {kData}},
        {"back to standard", 1, true, 0, true, {kData}},
        {"both at once: one change", 0, false, 1, true, {kBoth}},
        {"nothing changes", 1, true, 1, true, {}},
        {"no such mode", 0, false, 2, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDrillDown object(m_watcher, m_horizon);
        object.SetOptions(c.fromMode, c.fromCollect);
        testsupport::ClearWatchFlags(m_watcher);
        // The spy is attached after the starting settings are made, so it counts the signals of
        // the second SetOptions call alone.
        QSignalSpy changed(&object, &model::TOptionObject::changed);
        object.SetOptions(c.mode, c.collect);
        std::vector<int> reports;
        // The flags of the signals are joined and compared with the watcher's, which shows that
        // listeners and watcher are told the same.
        int all = 0;
        for (const QList<QVariant>& signal : changed) {
            reports.push_back(signal.at(0).toInt());
            all |= reports.back();
        }
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(m_watcher.Flags(), all);
        EXPECT_EQ(object.GetCollect(), c.collect);
        // Mode 2 does not exist, so that case expects the starting mode to stay.
        EXPECT_EQ(object.GetMode(), c.mode == 2 ? c.fromMode : c.mode);
    }

    // A protected project keeps both.
    TDrillDown object(m_watcher, m_horizon);
    m_watcher.SetWriteAllowed(false);
    // Both values differ from the defaults, so the two checks below would notice either of them
    // getting through the write protection.
    object.SetOptions(1, true);
    m_watcher.SetWriteAllowed(true);
    EXPECT_EQ(object.GetMode(), 0);
    EXPECT_FALSE(object.GetCollect());
}

TEST_F(DrillDownTest, ActiveWhenCollectingIsOnAndWhileTheRunCollects)
{
    // Runs through the four combinations. With false, IsActive answers from the setting alone;
    // with true, it also requires the run's mark.
    for (const bool collect : {false, true}) {
        for (const bool collecting : {false, true}) {
            TDrillDown object(m_watcher, m_horizon);
            object.SetOptions(0, collect);
            object.SetCollecting(collecting);
            EXPECT_EQ(object.IsActive(false), collect);
            EXPECT_EQ(object.IsActive(true), collect && collecting);
        }
    }
}

// ------------------------------------------------------------ gathering

TEST_F(DrillDownTest, RecordsAreKeyedByVariantSourcesAndIds)
{
    // Six calls end in three records. The key is the variant, the two sources and three ids, and
    // the records stand in the order in which their keys first appeared.
    StartRun();
    Store().BeginVariant(3);
    const QStringList names = {QStringLiteral("Konto"), QStringLiteral("Kostenträger"), QStringLiteral("Stelle")};
    Store().AddValue(102, 1, 2, names, {11, 12, 13}, 101);
    // Same key as the call before, so 1 + 2 = 3 in period 2. The names of the first call stay, and
    // the fourth id is ignored instead of forming a new key.
    Store().AddValue(102, 2, 2, {QStringLiteral("anders")}, {11, 12, 13, 99}, 101);
    // Only the third id differs, which is enough for a second record. The series below adds 0.5 to
    // each of its periods, giving 4 + 0.5 = 4.5 in period 2 and 0.5 in period 0.
    Store().AddValue(102, 4, 2, names, {11, 12, 14}, 101);
    model::TRealList series(Periods());
    series.Fill(0.5);
    Store().AddValues(102, &series, {}, {11, 12, 14}, 101);
    Store().AddValue(102, 8, Periods(), names, {11, 12, 14}, 101); // beyond the horizon
    // Missing ids count as 0 and missing names as empty, so a call without either still has a key
    // of its own.
    Store().AddValue(102, 9, 0, {}, {}, 101);

    const std::vector<calc::TTableRecord>& records = Store().Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].variant, 3);
    EXPECT_EQ(records[0].id3, 13);
    EXPECT_EQ(records[0].name1, QStringLiteral("Konto"));
    EXPECT_EQ(records[0].name3, QStringLiteral("Stelle"));
    EXPECT_EQ(records[0].values.Count(), Periods());
    EXPECT_EQ(records[0].values.GetItem(2), 3);
    EXPECT_EQ(records[1].values.GetItem(2), 4.5);
    EXPECT_EQ(records[1].values.GetItem(0), 0.5);
    EXPECT_EQ(records[2].id1, 0);
    EXPECT_EQ(records[2].name1, QString());
    EXPECT_EQ(records[2].values.GetItem(0), 9);
}

TEST_F(DrillDownTest, NothingIsGatheredOutsideACollectingRunOrBeforeItsFirstVariant)
{
    // Two gates are tried in turn. First the run collects but has no variant yet, then a variant
    // is begun while the run's mark is off. The second must not enter the variant list either,
    // hence the count of 0.
    Store().SetOptions(0, true);
    Store().SetCollecting(true);
    Store().AddValue(101, 1, 0, {}, {1}, 101); // no variant begun
    Store().SetCollecting(false);
    Store().BeginVariant(1);
    Store().AddValue(101, 1, 0, {}, {1}, 101);
    EXPECT_TRUE(Store().Records().empty());
    EXPECT_EQ(Store().VariantIds().Count(), 0);

    // Collect off: a whole run leaves nothing.
    Store().SetOptions(0, false);
    // The run's mark alone is not enough. The complete sequence of a run, flush included, must not
    // even create a file while the setting is off.
    Store().SetCollecting(true);
    Store().Clear();
    Store().BeginVariant(1);
    Store().AddValue(101, 1, 0, {}, {1}, 101);
    Store().Flush();
    EXPECT_FALSE(Store().HasTable());
    EXPECT_TRUE(Listing(m_folder.Path()).isEmpty());
}

// ------------------------------------------------------------ flushing

TEST_F(DrillDownTest, FlushWritesOneRowPerKeyAndAddsToIt)
{
    StartRun();
    Store().BeginVariant(1);
    Store().AddValue(101, 1.5, 0, {QStringLiteral("Anlage"), QString(), QStringLiteral("Gruppe")}, {7, 0, 9}, 102);
    // The name is twice as long as its column allows; the row is expected to hold exactly
    // kDrillDownNameLength characters instead of the flush failing.
    Store().AddValue(103, 1.5, 0, {QString(2 * calc::kDrillDownNameLength, QLatin1Char('x'))}, {8}, 103);
    Store().Flush();
    // A flush hands its records over and closes the table again. Records left behind would be
    // added a second time by the next flush.
    EXPECT_TRUE(Store().Records().empty());
    EXPECT_TRUE(m_folder.Base().OpenTables().isEmpty());

    // The same key again in a later step adds to its row.
    Store().AddValue(101, 2.5, 0, {QStringLiteral("neu")}, {7, 0, 9}, 102);
    Store().Flush();

    const std::vector<Row> rows = Rows();
    // Two rows after three bookings: the repeated key gave 1.5 + 2.5 = 4 in its existing row,
    // which also keeps the name "Anlage" although the later call said "neu".
    ASSERT_EQ(rows.size(), 2u);
    const Row& row = rows[0];
    EXPECT_EQ(row.vari, 1);
    EXPECT_EQ(row.runId, 0);
    EXPECT_EQ(row.source0, 101);
    EXPECT_EQ(row.source1, 102);
    EXPECT_EQ(row.id1, 7);
    EXPECT_EQ(row.id2, 0);
    EXPECT_EQ(row.id3, 9);
    EXPECT_EQ(row.name1, QStringLiteral("Anlage"));
    EXPECT_EQ(row.name3, QStringLiteral("Gruppe"));
    EXPECT_EQ(row.periods, Periods());
    EXPECT_EQ(Hex(row.values), Hex(Blob(kFour)));
    EXPECT_EQ(Hex(rows[1].values), Hex(Blob(kOneAndAHalf)));
    EXPECT_EQ(rows[1].name1.size(), calc::kDrillDownNameLength);
}

TEST_F(DrillDownTest, VariantsOfOneRunShareTheTableWhichTheFirstMakesAnew)
{
    // The file bears the table's name but is no table, and this test leaves out Clear on purpose.
    // The run's first variant therefore has to replace the file instead of opening it.
    QFile stale(File(calc::kDrillDownTableName));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("kein Tabellenformat");
    stale.close();

    Store().SetOptions(0, true);
    Store().SetCollecting(true);
    Store().BeginVariant(0);
    Store().AddValue(101, 1.5, 0, {}, {7}, 102);
    Store().Flush();
    // The second variant must not make the table anew, or the row of variant 0 would be lost.
    // Sources and ids are the same in both, so the variant alone keeps the rows apart.
    Store().BeginVariant(4);
    Store().AddValue(101, 1.5, 0, {}, {7}, 102);
    Store().Flush();

    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].vari, 0);
    EXPECT_EQ(rows[1].vari, 4);
    EXPECT_EQ(Store().VariantIds().Items(), (std::vector<std::int32_t>{0, 4}));
}

TEST_F(DrillDownTest, AFailedFlushLeavesTheTableAsItWas)
{
    RunOneStep();
    // The run goes on without Clear, so the row of 1.5 for id 7 stays and variant 1 still applies.
    // The two new records cover both ways of writing: adding to that row and appending one for id
    // 8.
    Store().SetCollecting(true);
    Store().AddValue(101, 1.5, 0, {}, {7}, 102);
    Store().AddValue(101, 1.5, 0, {}, {8}, 102);
    int calls = 0;
    // Flush lets the interface process events while it works. Throwing at the second of these
    // calls stops it partway instead of before it has begun.
    m_ui->onProcessEvents = [&] {
        if (++calls == 2)
            throw platform::EAbort();
    };
    EXPECT_THROW(Store().Flush(), platform::EAbort);
    // The handler refers to a local counter, while the fixture member holding it outlives this
    // test body.
    m_ui->onProcessEvents = nullptr;
    // The records of the failed step are dropped, not kept for another try. That is why the next
    // step arrives at 1.5 + 2.5 = 4 and not at 5.5.
    EXPECT_TRUE(Store().Records().empty());
    EXPECT_TRUE(m_folder.Base().OpenTables().isEmpty());
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Hex(rows[0].values), Hex(Blob(kOneAndAHalf)));

    // The next step writes as usual.
    Store().AddValue(101, 2.5, 0, {}, {7}, 102);
    Store().Flush();
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Hex(rows[0].values), Hex(Blob(kFour)));
}

TEST_F(DrillDownTest, ClearRemovesTheWholeStoreButNotTheSettings)
{
    // Sets up something of each kind that Clear has to remove: table, cache member, blob file,
    // variant list file, variant ids and a record not yet flushed. The contents of the two planted
    // files do not matter.
    RunOneStep();
    Store().SaveToCache();
    testsupport::WriteAll(File(calc::kDrillDownBlobName), "alt");
    testsupport::WriteAll(File(calc::kDrillDownInfoName), Le32(0));
    Store().SetCollecting(true);
    Store().AddValue(101, 1, 0, {}, {1}, 101);

    Store().Clear();
    EXPECT_TRUE(Listing(m_folder.Path()).isEmpty());
    EXPECT_EQ(Store().VariantIds().Count(), 0);
    EXPECT_TRUE(Store().Records().empty());
    EXPECT_TRUE(Store().GetCollect());

    // A table held by another handle is not pulled away under it.
    RunOneStep();
    // The second handle stands for a reader that is still looking at the table. Clear has to
    // report this with an exception.
    db::Table holder(m_folder.Base(), calc::kDrillDownTableName);
    holder.Open();
    EXPECT_THROW(Store().Clear(), platform::EInOutError);
    holder.Close();
}

// ------------------------------------------------------------ the cache member

TEST_F(DrillDownTest, TheCacheCarriesTheTableAndTheVariants)
{
    // Two variants with values in different periods, so that a mixed-up row or period would show
    // after the round trip.
    StartRun();
    Store().BeginVariant(1);
    Store().AddValue(101, 1.5, 0, {QStringLiteral("Anlage")}, {7}, 102);
    Store().Flush();
    Store().BeginVariant(3);
    Store().AddValue(101, 2.5, 1, {}, {7}, 102);
    Store().Flush();
    Store().SetCollecting(false);
    const std::vector<Row> before = Rows();

    const QString cache = Store().SaveToCache();
    EXPECT_EQ(cache, File(calc::kDrillDownCacheName));
    // The variant list is written as a file for packing, and this listing shows that it is gone
    // again while the table stays in place.
    EXPECT_EQ(Listing(m_folder.Path()), QStringList({calc::kDrillDownTableName, calc::kDrillDownCacheName}));
    const QByteArray archive = testsupport::ReadAll(cache);
    // Empty signature and password blocks.
    EXPECT_EQ(archive.left(512), QByteArray(512, '\0'));

    testsupport::TempFolder unpacked;
    ASSERT_EQ(model::UnpackArchive(cache, unpacked.Path()), model::UnpackResult::Ok);
    EXPECT_EQ(Listing(unpacked.Path()), QStringList({calc::kDrillDownTableName, calc::kDrillDownInfoName}));
    // The list is a count followed by that many slots, here 2, then 1 and 3.
    EXPECT_EQ(Hex(testsupport::ReadAll(unpacked.File(calc::kDrillDownInfoName))),
              Hex(Le32(2) + Le32(1) + Le32(3)));

    // Into another project's store, whose own table is stale.
    testsupport::TempBase other;
    TDrillDown loaded(m_watcher, m_horizon, &other.Base());
    ASSERT_TRUE(QFile::copy(cache, other.File(calc::kDrillDownCacheName)));
    testsupport::WriteAll(other.File(calc::kDrillDownTableName), "alt");
    loaded.LoadFromCache();
    EXPECT_EQ(loaded.VariantIds().Items(), (std::vector<std::int32_t>{1, 3}));
    // Loading replaces the stale table and uses up the cache member; neither it nor the unpacked
    // variant list remains beside the table.
    EXPECT_EQ(Listing(other.Path()), QStringList({calc::kDrillDownTableName}));
    const std::vector<Row> after = ReadRows(other.Base());
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].vari, before[i].vari);
        EXPECT_EQ(after[i].name1, before[i].name1);
        EXPECT_EQ(Hex(after[i].values), Hex(before[i].values));
    }
    // A step that records into the loaded store adds to its rows.
    loaded.SetOptions(calc::kDrillDownStandard, true);
    // Neither Clear nor BeginVariant is called, so the record goes to variant 3, the last one in
    // the loaded list.
    loaded.SetCollecting(true);
    loaded.AddValue(101, 1.5, 1, {}, {7}, 102);
    loaded.Flush();
    const std::vector<Row> added = ReadRows(other.Base());
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1].vari, 3);
    // Period 0 is empty, period 1 holds 2.5 + 1.5 = 4, and the rest are zeros of 10 bytes each.
    EXPECT_EQ(Hex(added[1].values), Hex(QByteArray(10, '\0') + kFour + QByteArray(10 * (Periods() - 2), '\0')));
    loaded.Clear();
}

TEST_F(DrillDownTest, AStoreWithoutTableTravelsToo)
{
    // Collect off: the cache holds only the empty variant list.
    const QString cache = Store().SaveToCache();
    testsupport::TempFolder unpacked;
    ASSERT_EQ(model::UnpackArchive(cache, unpacked.Path()), model::UnpackResult::Ok);
    EXPECT_EQ(Listing(unpacked.Path()), QStringList({calc::kDrillDownInfoName}));
    // An empty list is still written, as a count of 0, so a cache without a table differs from one
    // that lacks its list, which is rejected as damaged.
    EXPECT_EQ(Hex(testsupport::ReadAll(unpacked.File(calc::kDrillDownInfoName))), Hex(Le32(0)));

    // Read over a store that has a table: the table goes.
    const QByteArray bytes = testsupport::ReadAll(cache);
    // The run begins with Clear, which deletes the cache member too. Its bytes were therefore read
    // beforehand and are put back afterwards.
    RunOneStep();
    testsupport::WriteAll(cache, bytes);
    Store().LoadFromCache();
    EXPECT_TRUE(Listing(m_folder.Path()).isEmpty());
    EXPECT_EQ(Store().VariantIds().Count(), 0);
}

TEST_F(DrillDownTest, NoCacheMemberLeavesAnEmptyStore)
{
    // The table of the earlier run must not survive a load that finds no cache, as it would pass
    // for the information of the loaded project.
    RunOneStep();
    ASSERT_TRUE(Store().HasTable());
    Store().LoadFromCache();
    EXPECT_FALSE(Store().HasTable());
    EXPECT_EQ(Store().VariantIds().Count(), 0);
}

// A bad cache member is read aside and dropped whole: none of its files
// reach the working folder, the store ends empty as after a run without
// drill-down information, the settings stay, and no message is shown.
TEST_F(DrillDownTest, ADamagedCacheChangesNothingButEmptiesTheStore)
{
    // The members are built apart from the store's folder, so whatever turns up there can only
    // have come from the load.
    testsupport::TempFolder scratch;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        testsupport::WriteAll(scratch.File(name), bytes);
        return scratch.File(name);
    };
    // A "DD.DB" made with the given fields and rows (VARI, PERIODS, blob).
    struct TableRow {
        std::int32_t vari;
        std::int32_t periods;
        QByteArray values;
    };
    // Builds a real table, so the cases fail on its contents and not on its format. Without the
    // VALUES column it still opens, but lacks what a row needs. Fields other than VARI, PERIODS
    // and VALUES are left unset.
    const auto table = [&](bool withValues, std::vector<TableRow> rows) {
        db::Database base(db::Durability::Scratch);
        base.SetPath(scratch.Path());
        db::Table t(base, calc::kDrillDownTableName);
        std::vector<db::FieldDef> fields = {{QStringLiteral("VARI"), db::FieldKind::Integer},
                                            {QStringLiteral("RUN_ID"), db::FieldKind::Integer},
                                            {QStringLiteral("SOURCE_0"), db::FieldKind::Integer},
                                            {QStringLiteral("SOURCE_1"), db::FieldKind::Integer},
                                            {QStringLiteral("ID_1"), db::FieldKind::Integer},
                                            {QStringLiteral("NAME_1"), db::FieldKind::String},
                                            {QStringLiteral("ID_2"), db::FieldKind::Integer},
                                            {QStringLiteral("NAME_2"), db::FieldKind::String},
                                            {QStringLiteral("ID_3"), db::FieldKind::Integer},
                                            {QStringLiteral("NAME_3"), db::FieldKind::String},
                                            {QStringLiteral("PERIODS"), db::FieldKind::Integer}};
        if (withValues)
            fields.push_back({QStringLiteral("VALUES"), db::FieldKind::Blob});
        t.SetFieldDefs(fields);
        t.CreateTable();
        t.Open();
        for (const TableRow& row : rows) {
            t.Append();
            t.FieldByName(QStringLiteral("VARI")).SetInteger(row.vari);
            t.FieldByName(QStringLiteral("PERIODS")).SetInteger(row.periods);
            if (withValues)
                t.FieldByName(QStringLiteral("VALUES")).SetBlob(row.values);
            t.Post();
        }
        // The table has to be closed before its file is packed and removed.
        t.Close();
        return scratch.File(calc::kDrillDownTableName);
    };
    // A valid list with the single slot 1. The table cases use it so that the table is the one
    // thing wrong with them.
    const QByteArray goodInfo = Le32(1) + Le32(1);

    struct Case {
        const char* name;
        // A function and not a ready list, because the cases share file names: each one writes its
        // files when its turn comes.
        std::function<QStringList()> members;
        QString signature;
    };
    // Each case breaks one rule. A count of 3 is followed by one slot, and 0xFFFFFFFF reads as -1.
    // Three periods need 30 bytes but get 20, while the 101 periods do have their 1010 bytes, so
    // there the number itself is what is refused. Slots 5 and 9 lie outside the variants. The
    // signature case has a valid list and fails for the signature alone.
    const Case cases[] = {
        {"no variant list", [&] { return QStringList{table(true, {})}; }, {}},
        {"count beyond the bytes", [&] { return QStringList{write("~~DD.INF", Le32(3) + Le32(1))}; }, {}},
        {"negative count", [&] { return QStringList{write("~~DD.INF", Le32(0xFFFFFFFF))}; }, {}},
        {"bytes after the list", [&] { return QStringList{write("~~DD.INF", goodInfo + Bytes({0}))}; }, {}},
        {"no variant slot", [&] { return QStringList{write("~~DD.INF", Le32(1) + Le32(5))}; }, {}},
        {"table no table", [&] { return QStringList{write("~~DD.INF", goodInfo), write("DD.DB", "kaputt")}; }, {}},
        {"table without values",
         [&] { return QStringList{write("~~DD.INF", goodInfo), table(false, {{1, 0, {}}})}; }, {}},
        {"values shorter than the periods",
         [&] { return QStringList{write("~~DD.INF", goodInfo), table(true, {{1, 3, QByteArray(20, '\0')}})}; }, {}},
        {"more periods than a horizon has",
         [&] { return QStringList{write("~~DD.INF", goodInfo), table(true, {{1, 101, QByteArray(1010, '\0')}})}; },
         {}},
        {"row of no variant slot",
         [&] { return QStringList{write("~~DD.INF", goodInfo), table(true, {{9, 1, QByteArray(10, '\0')}})}; }, {}},
        {"a signature", [&] { return QStringList{write("~~DD.INF", goodInfo)}; }, QStringLiteral("TIVARO")},
        {"not an archive", [&] { return QStringList(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the store a table and a variant again, since the case before left it empty and
        // emptying would otherwise prove nothing. It also resets the mode, so extended is set
        // after it.
        RunOneStep();
        Store().SetOptions(calc::kDrillDownExtended, true);
        const QStringList members = c.members();
        const QString cache = File(calc::kDrillDownCacheName);
        // An empty member list stands for the case without an archive. Its 600 bytes are longer
        // than the 512 of the leading signature and password blocks, so the file is not refused
        // merely for being shorter than those.
        if (members.isEmpty())
            testsupport::WriteAll(cache, QByteArray(600, 'x'));
        else
            ASSERT_TRUE(model::PackArchive(members, cache, {.signature = c.signature}));
        // Clears the scratch folder, so that the next case can create its table under the same
        // name.
        for (const QString& member : members)
            QFile::remove(member);

        Store().LoadFromCache();
        EXPECT_TRUE(Listing(m_folder.Path()).isEmpty());
        EXPECT_EQ(Store().VariantIds().Count(), 0);
        EXPECT_EQ(Store().GetMode(), calc::kDrillDownExtended);
        EXPECT_TRUE(Store().GetCollect());
        EXPECT_TRUE(m_ui->messages.empty());
    }
}

TEST(DrillDownValues, BlobHoldsExactlyItsPeriods)
{
    // Each period takes 10 bytes, and the blob carries no count of its own. The reader is given
    // the number of periods and insists on exactly that length.
    EXPECT_EQ(Hex(TDrillDown::ValuesToBlob({1.5, 0})), Hex(kOneAndAHalf + QByteArray(10, '\0')));
    EXPECT_EQ(TDrillDown::ValuesFromBlob(kFour + kOneAndAHalf, 2), (std::vector<Extended>{4, 1.5}));
    EXPECT_TRUE(TDrillDown::ValuesFromBlob(QByteArray(), 0).empty());
    // One value for two periods, two values for one, and a negative count all throw; nothing is
    // padded or cut to fit.
    EXPECT_THROW(TDrillDown::ValuesFromBlob(kFour, 2), platform::EInOutError);
    EXPECT_THROW(TDrillDown::ValuesFromBlob(kFour + kFour, 1), platform::EInOutError);
    EXPECT_THROW(TDrillDown::ValuesFromBlob(QByteArray(), -1), platform::EInOutError);
}

} // namespace
