// The transaction database: ids, the tables of the four kinds written and
// read back, "VDB.VDB" packed and unpacked (and refused whole when damaged),
// the loans' payout rows in a run over two variants, the registration for
// the dissolution, the variant copy and the statistics.
//
// The horizon is the default: five business years from January 2002
// (month 24024). The default variants are slot 0 "Ist" and slot 1 "Plan",
// slot 1 current.

#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/beitrag.h"
#include "finance/foerder.h"
#include "finance/kkkredit.h"
#include "finance/kredit.h"
#include "finance/vorgabendb.h"
#include "model/archive.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "structure/planmodel.h"
#include "structure/roles.h"
#include "platform/scriptedui.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace finance;

namespace {

// Months are counted as year times 12 plus a zero-based month: 2002 * 12 + 0 = 24024.
constexpr int kJan2002 = 24024;
// 2003 * 12 = 24036, plus 2 for March gives 24038, a month in the second business year.
constexpr int kMar2003 = 24038;

using TVariants = TVorgabenObject::TVariants;
// The flags are indexed by variant slot. This set also covers the slots beyond the two default
// variants.
constexpr TVariants kAll{true, true, true, true, true};
constexpr TVariants kOnlyIst{true, false, false, false, false};
constexpr TVariants kOnlyPlan{false, true, false, false, false};

// Records the calls instead of opening windows. The table passed to ShowTable is owned by the
// unnamed parameter and dies when the call ends, so a test can check only the kind and the title.
struct TShownTables : structure::ITableWindows {
    std::vector<std::pair<int, QString>> shown;
    bool CanShowTables() const override { return true; }
    void ShowTable(int kind, const QString& title, std::unique_ptr<calc::TKumuFeld>) override
    {
        shown.emplace_back(kind, title);
    }
};

// Both callbacks append to one list with a prefix, so a test sees which callback an item came
// through and also the order across the two.
struct TRecordingRegistry : TFMBERegistry {
    QStringList names;
    void AddFM(const TFMEntry& entry) override { names << QStringLiteral("FM ") + entry.name; }
    void AddBE(const TBEEntry& entry) override { names << QStringLiteral("BE ") + entry.name; }
};

// Sets up a project in a temporary folder with its asset register and the transaction database
// under test. Each test gets a fresh folder, so ids start at 0 and no archive exists until the
// test saves one.
class VorgabenDBTest : public ::testing::Test {
protected:
    VorgabenDBTest() : m_model(m_folder.Path()), m_abus(m_model), m_db(m_model, &m_abus)
    {
        testsupport::ClearWatchFlags(m_model.Watcher());
        m_model.SetTableWindows(&m_windows);
    }
    ~VorgabenDBTest() override
    {
        // m_windows is declared after m_model and therefore destroyed before it. Without this
        // reset the model would point to a dead object while it is torn down itself.
        m_model.SetTableWindows(nullptr);
    }

    // A new item of the kind, stored in its table beside the ones there.
    std::int32_t Store(int kind, const QString& name, Extended amount, const TVariants& variants,
                       const std::function<void(TVorgabenObject&)>& set = {})
    {
        // SaveItems writes the loaded list back as the whole table. The existing items must be
        // loaded first, or storing a second one would drop the first.
        m_db.SetKind(kind);
        m_db.LoadItems();
        std::unique_ptr<TVorgabenObject> item = m_db.NewItem();
        item->SetName(name);
        item->SetAmount(amount);
        item->SetVariants(variants);
        // The default argument is an empty std::function, and calling that would throw. The
        // callback runs after the common fields are set, so it can read them (a start month, for
        // instance) or overwrite them.
        if (set)
            set(*item);
        // The id has to be read here, as the pointer is empty once the item has been moved into
        // the list.
        const std::int32_t id = item->GetID();
        m_db.Items().push_back(std::move(item));
        m_db.SaveItems();
        return id;
    }

    // The names of the kind's items in id order.
    QStringList Names(int kind)
    {
        m_db.SetKind(kind);
        QStringList names;
        for (const auto& item : m_db.LoadItems())
            names << item->GetName();
        // The names were copied into the list above, so they stay valid when the loaded items are
        // released.
        m_db.FreeItems();
        return names;
    }

    // An asset of a new group in the Zwischenablage; its id.
    std::int32_t NewAsset(Extended invest)
    {
        // The list must not be empty, since its front element is dereferenced for the new asset
        // below.
        const auto& loaded = m_abus.LoadGroups(kKSTZwischenablage, false);
        TAbuGroupe* group = m_abus.AddGroup(kKSTZwischenablage, nullptr);
        TAbuItem* asset = m_abus.NewAsset(*loaded.front(), *group);
        asset->SetInvest(invest);
        asset->SetNutzungsdauer(60);
        // The asset is only a raw pointer into the register's groups. Its id is copied before
        // FreeGroups, and the pointer must not be used afterwards.
        const std::int32_t id = asset->GetID();
        m_abus.SaveChanges();
        m_abus.FreeGroups();
        return id;
    }

    // The order of these members matters: the model takes the folder's path, and the register and
    // the database take the model. Destruction runs in reverse, so the folder goes after
    // everything that works in it.
    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
    TAbus m_abus;
    TVorgabenDB m_db;
    TShownTables m_windows;
};

// ------------------------------------------------------------ ids and tables

TEST_F(VorgabenDBTest, IdsCountPerKindAndAreNeverReused)
{
    for (int kind = 0; kind < TVorgabenDB::kKindCount; ++kind) {
        // Asking for the next id does not use it up: the first items stored below still get id 0.
        EXPECT_EQ(m_db.NextID(kind), 0) << kind;
        EXPECT_TRUE(QFileInfo(m_folder.File(TVorgabenDB::TableName(kind))).isFile()) << kind;
    }
    // The loop asked about each kind by number, which leaves the selected kind alone.
    EXPECT_EQ(m_db.GetKind(), TKredit::kKind);

    EXPECT_EQ(Store(TKredit::kKind, QStringLiteral("A"), 1000, kAll), 0);
    // Each kind has its own counter, so the first subsidy gets id 0 although a loan already has
    // it.
    EXPECT_EQ(Store(TFoerder::kKind, QStringLiteral("F"), 10, kAll), 0);
    // Item 0 is deleted: the list is written back without it.
    m_db.SetKind(TKredit::kKind);
    // LoadItems answers the live list, not a copy. Clearing it and saving writes an empty table,
    // yet "B" gets id 1: ids come from a counter, not from the rows present.
    m_db.LoadItems().clear();
    m_db.SaveItems();
    EXPECT_EQ(Store(TKredit::kKind, QStringLiteral("B"), 1000, kAll), 1);
    // A new item that was cancelled keeps its id used.
    m_db.SetKind(TKredit::kKind);
    // The returned item is a temporary and dies at the end of this statement without being saved.
    // Id 2 is spent all the same, so "C" gets 3.
    EXPECT_EQ(m_db.NewItem()->GetID(), 2);
    EXPECT_EQ(Store(TKredit::kKind, QStringLiteral("C"), 1000, kAll), 3);
    EXPECT_EQ(Names(TKredit::kKind), (QStringList{"B", "C"}));
    EXPECT_EQ(m_db.NextID(TFoerder::kKind), 1);
}

// One item of each kind with everything the table keeps beside the record:
// the factory makes the kind's class again, the record comes back byte for
// byte, and the variant filter loads only the current variant's items.
TEST_F(VorgabenDBTest, EachKindRoundTripsThroughItsTable)
{
    // One real asset serves the items of all kinds, so the stored link names an asset that exists.
    const std::int32_t asset = NewAsset(5000);
    for (int kind = 0; kind < TVorgabenDB::kKindCount; ++kind) {
        SCOPED_TRACE(kind);
        m_db.SetKind(kind);
        m_db.LoadItems();
        std::unique_ptr<TVorgabenObject> item = m_db.NewItem();
        ASSERT_EQ(item->GetKind(), kind);
        item->SetName(QStringLiteral("Posten Ä"));
        item->SetAmount(1234.5L);
        item->SetStartMonth(kMar2003);
        item->SetVariants(kOnlyIst);
        item->SetInvestment(asset);
        // Taken after the last setter and before the item is moved away; this is the reference for
        // the comparison after reading.
        const QByteArray record = item->RecordBytes();
        m_db.Items().push_back(std::move(item));
        m_db.SaveItems();
        // Store loads the table and writes it back, so the first item passes through reading and
        // writing once more before its record is compared.
        Store(kind, QStringLiteral("Plan"), 1, kOnlyPlan);

        m_db.SetKind(kind);
        const TVorgabenDB::TItems& all = m_db.LoadItems();
        ASSERT_EQ(all.size(), 2u);
        const TVorgabenObject& read = *all[0];
        EXPECT_EQ(read.GetKind(), kind);
        EXPECT_EQ(read.GetID(), 0);
        EXPECT_EQ(read.GetInvestment(), asset);
        EXPECT_EQ(read.GetName(), QStringLiteral("Posten Ä"));
        EXPECT_EQ(read.GetStartMonth(), kMar2003);
        EXPECT_EQ(read.GetVariants(), kOnlyIst);
        EXPECT_EQ(read.RecordBytes(), record);
        EXPECT_EQ(all[1]->GetName(), QStringLiteral("Plan"));

        // Slot 1 is current, so the item belonging only to slot 0 is left out. This load refills
        // the same list, so the references "all" and "read" must not be used from here on.
        const TVorgabenDB::TItems& current = m_db.LoadItems(true);
        ASSERT_EQ(current.size(), 1u);
        EXPECT_EQ(current[0]->GetName(), QStringLiteral("Plan"));
        m_db.FreeItems();
    }
}

// The target slot's flag is overwritten with the source's, not merged with it. Copying 0 to 2 adds
// "in 0" to slot 2 and takes "in 2" out of it; that item then belongs to no variant but stays in
// the table.
TEST_F(VorgabenDBTest, CopyVariantTakesTheSourceMembershipIntoTheTarget)
{
    Store(TBeitrag::kKind, QStringLiteral("in 0"), 1, {true, false, false, false, false});
    Store(TBeitrag::kKind, QStringLiteral("in 2"), 1, {false, false, true, false, false});
    Store(TBeitrag::kKind, QStringLiteral("in 0 und 2"), 1, {true, false, true, false, false});
    m_db.CopyVariant(TBeitrag::kKind, 0, 2);
    m_db.SetKind(TBeitrag::kKind);
    std::vector<TVariants> sets;
    for (const auto& item : m_db.LoadItems())
        sets.push_back(item->GetVariants());
    m_db.FreeItems();
    EXPECT_EQ(sets, (std::vector<TVariants>{{true, false, true, false, false},
                                            {false, false, false, false, false},
                                            {true, false, true, false, false}}));
    // Valid slots are 0 to 4, so 5 is the first one outside.
    EXPECT_THROW(m_db.CopyVariant(TBeitrag::kKind, 0, 5), platform::Exception);
}

// ------------------------------------------------------------ archive

TEST_F(VorgabenDBTest, ArchiveBringsBackItemsAndIds)
{
    Store(TFoerder::kKind, QStringLiteral("Zuschuss"), 500, kAll);
    Store(TKKKredit::kKind, QStringLiteral("Linie"), 20000, kAll);
    m_db.SetKind(TKKKredit::kKind);
    // This id leaves no row behind. The next id of 2 expected after loading can therefore come
    // only from the archived counters; counting on from the highest stored id would give 1.
    m_db.NewItem(); // id 1 used, not saved
    m_db.SaveToArchive();
    EXPECT_FALSE(QFileInfo(m_folder.File(QStringLiteral("ID.NXT"))).exists());

    m_db.CreateTables();
    // Stored after the archive was written, so loading must remove both this loan and the id it
    // used: the archive replaces the working tables and does not add to them.
    Store(TKredit::kKind, QStringLiteral("danach"), 1, kAll);
    m_db.LoadFromArchive();
    EXPECT_EQ(Names(TFoerder::kKind), QStringList{"Zuschuss"});
    EXPECT_EQ(Names(TKKKredit::kKind), QStringList{"Linie"});
    EXPECT_TRUE(Names(TKredit::kKind).isEmpty());
    EXPECT_EQ(m_db.NextID(TFoerder::kKind), 1);
    EXPECT_EQ(m_db.NextID(TKKKredit::kKind), 2);
    EXPECT_EQ(m_db.NextID(TKredit::kKind), 0);
    EXPECT_FALSE(QFileInfo(m_folder.File(QStringLiteral("ID.NXT"))).exists());
}

// Items that break a rule of their kind (a file of an older program) open
// with their values as stored, and one warning names each with its rule;
// a project whose items keep them opens without one.
TEST_F(VorgabenDBTest, ArchiveWithItemsThatBreakARuleLoadsThemAndNamesThemOnce)
{
    // Installed before the load so that the warning ends up in ui->messages, where it can be
    // counted.
    platform::ScriptedUiGuard ui;
    // The first interest payment falls in the payout month itself. The rule asks for a later
    // month, so equality already breaks it. Store saves the item without going through Apply,
    // which is how such a value gets into the table.
    Store(TKredit::kKind, QStringLiteral("Darlehen"), 1000, kAll,
          [](TVorgabenObject& item) { static_cast<TKredit&>(item).SetFirstInterest(item.GetStartMonth()); });
    Store(TKredit::kKind, QStringLiteral("richtig"), 1000, kAll);
    Store(TKKKredit::kKind, QStringLiteral("Linie"), 100, kAll,
          [](TVorgabenObject& item) { static_cast<TKKKredit&>(item).SetInitialDraw(500); });
    Store(TFoerder::kKind, QStringLiteral("Zuschuss"), -1, kAll);
    m_db.SaveToArchive();
    m_db.LoadFromArchive();
    // The comparison includes the order: the subsidy comes first although it was stored last. The
    // loan "richtig" must not appear.
    const QStringList expected{
        QStringLiteral("Fördermittel \u201EZuschuss\u201C: Der Förderbetrag darf nicht negativ sein."),
        QStringLiteral("Kredite \u201EDarlehen\u201C: Die erste Zinszahlung muss nach dem Auszahlungsdatum liegen."),
        QStringLiteral("Kontokorrentkredite \u201ELinie\u201C: Der zu Projektbeginn bereits aufgenommene Betrag "
                       "darf die Kreditlinie nicht übersteigen."),
    };
    EXPECT_EQ(m_db.RuleBreaches(), expected);
    // Three broken rules, but a single message box that holds all three lines.
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].kind, platform::MsgKind::Warning);
    for (const QString& line : expected)
        EXPECT_TRUE(ui->messages[0].text.contains(line)) << line.toStdString();
    m_db.SetKind(TKredit::kKind);
    const auto& loans = m_db.LoadItems();
    ASSERT_EQ(loans.size(), 2u);
    EXPECT_EQ(loans[0]->GetName(), QStringLiteral("Darlehen"));
    EXPECT_EQ(static_cast<TKredit&>(*loans[0]).GetFirstInterest(), loans[0]->GetStartMonth());
    m_db.FreeItems();
    EXPECT_EQ(Names(TFoerder::kKind), QStringList{QStringLiteral("Zuschuss")});

    // Drops the earlier warning, so that the check for no messages below speaks only of the second
    // load.
    ui->messages.clear();
    m_db.CreateTables();
    Store(TKredit::kKind, QStringLiteral("richtig"), 1000, kAll);
    m_db.SaveToArchive();
    m_db.LoadFromArchive();
    // The three lines of the load before must not carry over.
    EXPECT_TRUE(m_db.RuleBreaches().isEmpty());
    EXPECT_TRUE(ui->messages.empty());
}

TEST_F(VorgabenDBTest, ProjectWithoutArchiveShowsNoOldItems)
{
    // This item is in the working folder only. Loading without an archive raises no error but must
    // still empty the tables and set the counters back to 0.
    Store(TKredit::kKind, QStringLiteral("altes Projekt"), 1000, kAll);
    ASSERT_FALSE(QFileInfo(m_db.GetArchiveFileName()).exists());
    m_db.LoadFromArchive();
    for (int kind = 0; kind < TVorgabenDB::kKindCount; ++kind) {
        EXPECT_TRUE(Names(kind).isEmpty()) << kind;
        EXPECT_EQ(m_db.NextID(kind), 0) << kind;
    }
}

// A good archive is unpacked into a side folder, damaged there and packed
// again; loading it raises the read error and leaves every table empty
// (also the ones the archive held intact) and the ids at 0.
TEST_F(VorgabenDBTest, DamagedArchiveLoadsNothing)
{
    namespace db = platform::db;
    // Each case changes the unpacked files in its own way. The folder is passed with a trailing
    // slash, because the cases append file names to it directly.
    struct TCase {
        const char* name;
        std::function<void(const QString& folder)> damage; // nullptr: not an archive at all
    };
    // The bytes are captured by value, as the returned function runs long after this call has
    // ended.
    const auto setIdFile = [](const QByteArray& bytes) {
        return [bytes](const QString& folder) {
            QFile file(folder + QStringLiteral("ID.NXT"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };
    };
    // The id file holds four 32-bit numbers, 16 bytes in all, so this is one byte short.
    const QByteArray fifteen(15, '\0');
    QByteArray negative;
    {
        platform::BinaryWriter writer(negative);
        // The length is right and only the third number is negative, so a check of the size alone
        // would let this file through.
        for (std::int32_t id : {1, 0, -1, 0})
            writer.WriteI32(id);
    }
    const std::vector<TCase> cases = {
        {"not an archive", nullptr},
        {"id file too short", setIdFile(fifteen)},
        {"negative next id", setIdFile(negative)},
        {"table missing", [](const QString& folder) { QFile::remove(folder + QStringLiteral("KREDIT.DB")); }},
        {"loan record cut short",
         [](const QString& folder) {
             db::Database side(db::Durability::Scratch);
             side.SetPath(folder);
             db::Table table(side, QStringLiteral("KREDIT.DB"));
             table.Open();
             table.Edit();
             const QByteArray blob = table.FieldByName(QStringLiteral("VALUES")).AsBlob();
             // The row stays a valid database row and only the record inside it is shortened, so
             // the damage shows when the record itself is read. The table holds one loan, so the
             // row reached on opening is "Darlehen".
             table.FieldByName(QStringLiteral("VALUES")).SetBlob(blob.left(60));
             table.Post();
             table.Close();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_db.CreateTables();
        Store(TFoerder::kKind, QStringLiteral("Zuschuss"), 500, kAll);
        Store(TKredit::kKind, QStringLiteral("Darlehen"), 1000, kAll);
        m_db.SaveToArchive();
        const QString archive = m_db.GetArchiveFileName();
        if (c.damage) {
            testsupport::TempFolder side;
            const QString folder = side.Path() + QLatin1Char('/');
            ASSERT_EQ(model::UnpackArchive(archive, folder, {.signature = kVdbSignature}), model::UnpackResult::Ok);
            c.damage(folder);
            // The list is made from what is left in the folder. With KREDIT.DB removed, the new
            // archive is well formed and merely lacks that table.
            QStringList files;
            for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
                files << folder + name;
            ASSERT_TRUE(model::PackArchive(files, archive, {.signature = kVdbSignature}));
        } else {
            QFile file(archive);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("@V@D@B und sonst nichts");
        }
        // What the working folder holds before must go as well.
        Store(TBeitrag::kKind, QStringLiteral("vorher"), 1, kAll);

        EXPECT_THROW(m_db.LoadFromArchive(), platform::EInOutError);
        for (int kind = 0; kind < TVorgabenDB::kKindCount; ++kind) {
            EXPECT_TRUE(Names(kind).isEmpty()) << kind;
            EXPECT_EQ(m_db.NextID(kind), 0) << kind;
        }
        // The unpacked id file must be gone after a failed load too, not only after a successful
        // one.
        EXPECT_FALSE(QFileInfo(m_folder.File(QStringLiteral("ID.NXT"))).exists());
        QFile::remove(archive);
    }
}

// ------------------------------------------------------------ run

// One loan of 1000 paid out in January 2002 in both variants, calculated
// in a run over "Ist" and "Plan" (two columns per period): report 12 gets
// one payout row, booked in both passes' columns of 2002.
TEST_F(VorgabenDBTest, LoanPayoutRowIsMadeOncePerRun)
{
    Store(TKredit::kKind, QStringLiteral("Darlehen"), 1000, kAll,
          [](TVorgabenObject& item) { item.SetStartMonth(kJan2002); });
    calc::TVari& vari = m_model.Vari();
    // One bit per slot: 0x03 sets bits 0 and 1, for "Ist" and "Plan".
    vari.SetCalcSet(0x03);
    vari.SetColumnsPerPeriod(2);
    // The map owns the tables and the results get plain pointers to them. Declared first, the map
    // is destroyed last.
    std::map<int, std::unique_ptr<calc::TKumuFeld>> tables;
    calc::TCalcResults results;
    for (int number : {3, 4, 7, 9, 12, 13, 14, 15, 16}) {
        tables[number] = calc::MakeReportTable(number, calc::TLayoutItemLists(m_model.CurrencyUnit()));
        vari.SetColumnTitles(*tables[number]);
        results.Add(std::uint8_t(number), tables[number].get());
    }
    // The layout may bring rows of its own, so the test counts the increase and not the total.
    const int rowsBefore = tables[12]->GetRowCount();

    vari.BeginRun();
    int passes = 0;
    // Starting from kRunOverSlot gives the first slot of the set. Each further call gives the one
    // after it, and a result outside the slot range ends the run: here slot 0, slot 1, end.
    for (int slot = vari.NextCalcSlot(calc::kRunOverSlot); slot >= 0 && slot < calc::kVariSlotCount;
         slot = vari.NextCalcSlot(slot)) {
        ++passes;
        m_db.SetKreditTableRow(2);
        EXPECT_EQ(m_db.Calculate(TKredit::kKind, kVorgabenBook, &results), 0);
        // Calculate leaves no items loaded behind it, so the next pass starts from the table
        // again.
        EXPECT_FALSE(m_db.HasItems());
    }
    vari.EndRun();
    ASSERT_EQ(passes, 2);

    calc::TKumuFeld& loans = *tables[12];
    // Two passes, one additional row: the second pass has to find the row made by the first and
    // book into its own column.
    ASSERT_EQ(loans.GetRowCount(), rowsBefore + 1);
    // Rows are counted from 1, so the row count is also the index of the last row.
    const int row = loans.GetRowCount();
    EXPECT_EQ(loans.GetRowObject(row)->GetName(),
              model::AppendCurrencyUnit(QStringLiteral("Darlehen"), m_model.CurrencyUnit()));
    // 2002 is period 1: columns 1 ("Ist") and 2 ("Plan").
    EXPECT_EQ(double(loans.GetValue(row, 1)), 1000.0);
    EXPECT_EQ(double(loans.GetValue(row, 2)), 1000.0);
}

// Slot 1 is current, so the subsidy that belongs only to "Ist" is left out. Subsidies arrive
// through AddFM and contributions through AddBE, while the loan is handed on through neither.
TEST_F(VorgabenDBTest, RegisterFMBEHandsOnTheCurrentVariantsItems)
{
    Store(TFoerder::kKind, QStringLiteral("Zuschuss Plan"), 100, kOnlyPlan);
    Store(TFoerder::kKind, QStringLiteral("Zuschuss Ist"), 100, kOnlyIst);
    Store(TBeitrag::kKind, QStringLiteral("Beitrag"), 50, kAll);
    Store(TKredit::kKind, QStringLiteral("Darlehen"), 1000, kAll);
    TRecordingRegistry registry;
    m_db.RegisterFMBE(registry);
    EXPECT_EQ(registry.names, (QStringList{"FM Zuschuss Plan", "BE Beitrag"}));
    EXPECT_FALSE(m_db.HasItems());
}

// ------------------------------------------------------------ statistics

TEST_F(VorgabenDBTest, StatisticsListEveryItemAndNeedOne)
{
    // With no items of the kind there is no table, and ShowStatistics answers false without
    // opening a window.
    EXPECT_FALSE(m_db.ShowStatistics(TFoerder::kKind));
    EXPECT_EQ(m_db.GetStatisticsTable(TFoerder::kKind), nullptr);
    EXPECT_TRUE(m_windows.shown.empty());

    const std::int32_t asset = NewAsset(5000);
    Store(TFoerder::kKind, QStringLiteral("fest"), 1000, kOnlyIst,
          [](TVorgabenObject& item) { item.SetUnit(TFoerder::kUnitCurrency); item.SetStartMonth(kMar2003); });
    Store(TFoerder::kKind, QStringLiteral("Anteil"), 10, kOnlyPlan, [asset](TVorgabenObject& item) {
        item.SetUnit(TFoerder::kUnitPercent);
        item.SetInvestment(asset);
    });
    // The percentage refers to an asset id that does not exist, so there is no amount to take 10 %
    // of and the item counts as 0.
    Store(TFoerder::kKind, QStringLiteral("Anteil ohne Anlage"), 10, kAll, [](TVorgabenObject& item) {
        item.SetUnit(TFoerder::kUnitPercent);
        item.SetInvestment(4711);
    });
    const std::unique_ptr<calc::TKumuFeld> table = m_db.GetStatisticsTable(TFoerder::kKind);
    ASSERT_TRUE(table);
    // One total row and three items. Their variants differ and "fest" is not in the current one,
    // so the statistics do not filter by variant.
    ASSERT_EQ(table->GetRowCount(), 4);
    EXPECT_EQ(table->GetRowObject(1)->GetName(), QStringLiteral("GESAMT"));
    // 1000 fixed, plus 10 % of the asset's 5000 = 500, plus 0 for the item without an asset.
    EXPECT_EQ(double(table->GetValue(1, 1)), 1500.0);
    EXPECT_EQ(table->GetText(1, 2), QString());
    EXPECT_EQ(double(table->GetValue(2, 1)), 1000.0);
    EXPECT_EQ(table->GetText(2, 2), m_model.Time().MonthToText(kMar2003, false));
    EXPECT_EQ(table->GetText(3, 1), QStringLiteral("10,00 % = 500,00"));
    // The cell may be absent or hold a plain number, but it must not hold a "percent = amount"
    // text like the row above. The pointer is therefore tested before it is used.
    const calc::TKumuInhalt* withoutAsset = table->GetCell(4, 1);
    EXPECT_TRUE(!withoutAsset || !withoutAsset->IsText());
    EXPECT_EQ(double(table->GetValue(4, 1)), 0.0);

    EXPECT_TRUE(m_db.ShowStatistics(TFoerder::kKind));
    ASSERT_EQ(m_windows.shown.size(), 1u);
    EXPECT_EQ(m_windows.shown[0], std::make_pair(18, QString::fromUtf8("Statistik Fördermittel")));
}

} // namespace
