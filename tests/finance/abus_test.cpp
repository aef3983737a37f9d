// The storage of the fixed-asset register: its tables, loading and saving
// cost centres, the Papierkorb, single assets, the project member
// "ABUS.ABU" and the conversion of older tables.
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "calc/vari.h"
#include "model/archive.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <optional>
#include <ostream>
#include <tuple>
#include <vector>

using namespace finance;
namespace db = platform::db;
using testsupport::Join;
using testsupport::Le32;

namespace {

// A row of "ABU.DB": ID, KST, GRPID and the name's column copy.
struct AssetRow {
    int id;
    int kst;
    int grpId;
    QString name;
    // EXPECT_EQ on vectors of rows compares row by row with this, so a mismatch in a column or in
    // the number of rows fails the test.
    bool operator==(const AssetRow&) const = default;
};

// googletest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of
// AssetRow; without it a failure would print the rows' raw bytes.
void PrintTo(const AssetRow& row, std::ostream* os)
{
    *os << "{" << row.id << ", " << row.kst << ", " << row.grpId << ", \"" << row.name.toStdString() << "\"}";
}

// A row of "ABUGRP.DB": ID, KST and the record's name.
struct GroupRow {
    int id;
    int kst;
    QString name;
    bool operator==(const GroupRow&) const = default;
};

void PrintTo(const GroupRow& row, std::ostream* os)
{
    *os << "{" << row.id << ", " << row.kst << ", \"" << row.name.toStdString() << "\"}";
}

// The one group row a new register has. Its id -1 sorts before the drawn ids, so the expected
// lists begin with it under ORDER BY ID.
const GroupRow kPapierkorbRow{-1, -9, QStringLiteral("Papierkorb")};

// Gives each test a new model with two KST nodes and one KT node and a register over it. Tests
// change the register through Abus() and check the result through AssetRows, GroupRows and
// AssetField, which read the tables with their own queries, so they see what is stored and not
// what is loaded.
class AbusTest : public ::testing::Test {
protected:
    AbusTest() : m_model(m_folder.Path())
    {
        structure::TStrukt& kst = m_model.Strukt(structure::StructureKind::KST);
        m_fertigung = IdOf(kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung")));
        m_vertrieb = IdOf(kst.AddChildNode(kst.Root(), QStringLiteral("Vertrieb")));
        structure::TStrukt& kt = m_model.Strukt(structure::StructureKind::KT);
        m_product = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt"));
        m_abus = std::make_unique<TAbus>(m_model);
        // Building the nodes and the register may raise watch flags; cleared last, they cannot be
        // mistaken for changes made by a test.
        testsupport::ClearWatchFlags(m_model.Watcher());
    }

    static std::int32_t IdOf(const model::TNode* node) { return structure::NodeDataOf(node)->GetId(); }
    std::int32_t ProductUses() const { return structure::NodeDataOf(m_product)->GetUseCount(); }

    TAbus& Abus() { return *m_abus; }

    QString Ref(const QString& table) const { return db::QuoteIdentifier(m_abus->FindWorkFile(table)); }

    std::vector<AssetRow> AssetRows()
    {
        std::vector<AssetRow> rows;
        db::Query query(m_model.TvrBase());
        query.SetSql(QStringLiteral("SELECT ID, KST, GRPID, Name FROM ") + Ref(kAbuTable)
                     + QStringLiteral(" ORDER BY ID"));
        for (query.Open(); !query.Eof(); query.Next())
            rows.push_back({query.FieldAt(0).AsInteger(), query.FieldAt(1).AsInteger(), query.FieldAt(2).AsInteger(),
                            query.FieldAt(3).AsString()});
        return rows;
    }

    std::vector<GroupRow> GroupRows()
    {
        std::vector<GroupRow> rows;
        db::Query query(m_model.TvrBase());
        query.SetSql(QStringLiteral("SELECT * FROM ") + Ref(kAbuGroupTable) + QStringLiteral(" ORDER BY ID"));
        for (query.Open(); !query.Eof(); query.Next()) {
            // The name is taken from the decoded VALUES record, so a damaged record makes the
            // helper throw instead of giving a wrong row.
            const auto group = TAbuGroupe::CreateFromBlob(nullptr, query.FieldByName("VALUES").AsBlob());
            rows.push_back({query.FieldByName("ID").AsInteger(), query.FieldByName("KST").AsInteger(),
                            group->GetName()});
        }
        return rows;
    }

    // One field of the asset's row.
    db::Value AssetField(std::int32_t id, const QString& field)
    {
        db::Query query(m_model.TvrBase());
        query.SetSql(QStringLiteral("SELECT * FROM ") + Ref(kAbuTable) + QStringLiteral(" WHERE ID = :ID"));
        query.SetParam(QStringLiteral("ID"), id);
        query.Open();
        return query.Eof() ? db::Value() : query.FieldByName(field).AsValue();
    }

    // The single loaded entry of a cost centre.
    TAbuKST& Load(std::int32_t kst, bool thisVariantOnly = false)
    {
        // The loaded list holds the result of the latest load, so loading another cost centre
        // leaves one entry again. The check is an EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        const auto& loaded = Abus().LoadGroups(kst, thisVariantOnly);
        EXPECT_EQ(loaded.size(), 1u);
        return *loaded.front();
    }

    // A stored group of the cost centre with assets of the given names.
    std::int32_t StoreGroup(std::int32_t kst, const QString& name, std::initializer_list<QString> assets)
    {
        TAbuKST& entry = Load(kst);
        TAbuGroupe* group = Abus().AddGroup(kst, nullptr);
        group->SetName(name);
        for (const QString& asset : assets)
            Abus().NewAsset(entry, *group)->SetName(asset);
        // Read before FreeGroups, after which group must not be used; callers get the id and load
        // the group again.
        const std::int32_t id = group->GetID();
        Abus().SaveChanges();
        Abus().FreeGroups();
        // Clears what this save marked, so a test sees the marks of its own steps alone.
        testsupport::ClearWatchFlags(m_model.Watcher());
        return id;
    }

    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
    std::int32_t m_fertigung = 0;
    std::int32_t m_vertrieb = 0;
    model::TNode* m_product = nullptr;
    // Declared last and so destroyed first: the register works on m_model and must be gone before
    // it.
    std::unique_ptr<TAbus> m_abus;
};

TEST_F(AbusTest, NewRegisterHasThePapierkorbAndEmptyTables)
{
    // The row has the fixed id -1 even though creating it moves the group counter on to 1, so the
    // first group a test adds gets id 1.
    EXPECT_EQ(GroupRows(), std::vector<GroupRow>{kPapierkorbRow});
    EXPECT_TRUE(AssetRows().empty());
    // The Papierkorb drew the first group id.
    EXPECT_EQ(Abus().GroupCounter(), 1);
    EXPECT_EQ(Abus().AssetCounter(), 0);
    for (const QString& table : {kAucTable, kAucTransactionTable})
        EXPECT_TRUE(QFileInfo(m_model.WorkFolder() + table).isFile()) << table.toStdString();

    const auto& loaded = Abus().LoadGroups(kKSTZwischenablage, false);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->GetName(), kZwischenablageName);
    ASSERT_EQ(loaded[0]->GroupCount(), 1);
    EXPECT_EQ(loaded[0]->Group(0)->GetID(), kPapierkorbGroupId);
    EXPECT_EQ(loaded[0]->Group(0)->GetUseCount(), 0);
}

TEST_F(AbusTest, SavedGroupsAndAssetsLoadBackWithTheirColumns)
{
    TAbuKST& entry = Load(m_fertigung);
    EXPECT_EQ(entry.GetName(), QStringLiteral("Fertigung"));
    TAbuGroupe* group = Abus().AddGroup(m_fertigung, nullptr);
    group->SetName(QStringLiteral("Maschinen"));
    group->SetUmlage({0, -1, 1, IdOf(m_product)});
    TAbuItem* first = Abus().NewAsset(entry, *group);
    TAbuItem* second = Abus().NewAsset(entry, *group);
    EXPECT_EQ(first->GetName(), QStringLiteral("Neue Investition"));
    // NewAsset keeps names within a group apart by adding a number, so the second default name
    // gets a "(1)".
    EXPECT_EQ(second->GetName(), QStringLiteral("Neue Investition (1)"));
    EXPECT_EQ(second->GetUmlage(), group->GetUmlage());
    first->SetInvest(1500);
    first->SetOhneZahlung(true);
    const std::int32_t groupId = group->GetID();
    const std::int32_t firstId = first->GetID();

    Abus().SaveChanges();
    EXPECT_TRUE(m_model.Watcher().GetNeedsRecalc());
    EXPECT_TRUE(m_model.Watcher().GetDataChanged());
    EXPECT_EQ(AssetRows(), (std::vector<AssetRow>{{firstId, m_fertigung, groupId, QStringLiteral("Neue Investition")},
                                                 {firstId + 1, m_fertigung, groupId,
                                                  QStringLiteral("Neue Investition (1)")}}));
    // Invest and the flags are kept twice, inside the VALUES record and as columns of their own;
    // these checks cover the columns, the load further down covers the record.
    EXPECT_EQ(AssetField(firstId, QStringLiteral("Invest")).Float(), 1500.0);
    EXPECT_EQ(AssetField(firstId, QStringLiteral("ohneZahlung")).Int(), 1);
    EXPECT_EQ(AssetField(firstId, QStringLiteral("Sonderposten")).Int(), 0);
    EXPECT_EQ(AssetField(firstId, QStringLiteral("Investdatum")).Int(), first->GetInvestdatum());

    // Saving again writes nothing twice.
    testsupport::ClearWatchFlags(m_model.Watcher());
    Abus().SaveChanges();
    // With nothing pending after the first save, the second raises no flag and adds no row; a
    // group or asset still taken for new would appear twice.
    EXPECT_FALSE(m_model.Watcher().GetDataChanged());
    EXPECT_EQ(AssetRows().size(), 2u);
    EXPECT_EQ(GroupRows().size(), 2u);

    TAbuKST& again = Load(m_fertigung);
    ASSERT_EQ(again.GroupCount(), 1);
    const TAbuGroupe* loaded = again.Group(0);
    EXPECT_EQ(loaded->GetName(), QStringLiteral("Maschinen"));
    EXPECT_FALSE(loaded->IsChanged());
    ASSERT_EQ(loaded->ItemCount(), 2);
    const TAbuItem* item = loaded->Item(0);
    EXPECT_EQ(item->GetInvest(), 1500);
    EXPECT_EQ(item->GetKST(), m_fertigung);
    // The asset's record has no field for the apportionment; on loading, the asset takes it from
    // its group.
    EXPECT_EQ(item->GetUmlage(), loaded->GetUmlage());
    EXPECT_EQ(item->GetGroup(), loaded);
    EXPECT_FALSE(item->IsChanged());
    // The other cost centre has none of them.
    EXPECT_EQ(Load(m_vertrieb).GroupCount(), 0);
}

TEST_F(AbusTest, GroupForAllCostCentresIsWrittenOnce)
{
    Abus().LoadGroups(kKSTAll, false);
    // Positions in Loaded() are used below instead of ids: 0 is the Zwischenablage, 1 Fertigung
    // and 2 Vertrieb, in the order the nodes were added.
    ASSERT_EQ(Abus().Loaded().size(), 3u); // Zwischenablage, Fertigung, Vertrieb
    TAbuGroupe tmpl(nullptr);
    tmpl.SetName(QStringLiteral("EDV"));
    tmpl.SetKST(kKSTAll);
    TAbuGroupe* group = Abus().AddGroup(kKSTAll, &tmpl);
    const std::int32_t id = group->GetID();
    // Compares pointers: the entries share one group object, so a change through one is seen in
    // the others, and the save must still write it once.
    for (const auto& entry : Abus().Loaded())
        EXPECT_EQ(entry->FindGroup(id), group);
    Abus().NewAsset(*Abus().Loaded()[1], *group)->SetName(QStringLiteral("Server"));
    Abus().SaveChanges();

    EXPECT_EQ(GroupRows(), (std::vector<GroupRow>{kPapierkorbRow, {id, kKSTAll, QStringLiteral("EDV")}}));
    ASSERT_EQ(AssetRows().size(), 1u);
    // The group's row has kKSTAll, but the asset's row has the cost centre of the entry that
    // NewAsset was given.
    EXPECT_EQ(AssetRows()[0].kst, m_fertigung);
    // Loaded again it is listed in every cost centre, with that centre's assets.
    EXPECT_EQ(Load(m_fertigung).FindGroup(id)->ItemCount(), 1);
    EXPECT_EQ(Load(m_vertrieb).FindGroup(id)->ItemCount(), 0);
}

// A group's new life reaches its assets as LifeChangeMode says: 0 none, 1
// the loaded cost centre's, 2 those of every cost centre, written within
// the Apply. With the register's save that follows, each edit is one change.
TEST_F(AbusTest, AGroupsNewLifeReachesTheAssetsItsModeNamesInOneChange)
{
    struct Case {
        std::uint8_t mode;
        std::int32_t fertigung;
        std::int32_t vertrieb;
    };
    // Both assets start with 120 taken from the group. The numbers are the lives expected after
    // the group goes to 60: mode 0 leaves both, mode 1 changes the one in the loaded Fertigung,
    // mode 2 also the one in Vertrieb, which is not loaded at that time.
    for (const Case c : {Case{0, 120, 120}, Case{1, 60, 120}, Case{2, 60, 60}}) {
        Abus().LoadGroups(kKSTAll, false);
        TAbuGroupe* group = Abus().AddGroup(kKSTAll, nullptr);
        const std::int32_t id = group->GetID();
        const std::int32_t inFertigung = Abus().NewAsset(*Abus().Loaded()[1], *group)->GetID();
        const std::int32_t inVertrieb = Abus().NewAsset(*Abus().Loaded()[2], *group)->GetID();
        Abus().SaveChanges();
        testsupport::ClearWatchFlags(m_model.Watcher());
        QSignalSpy status(&m_model.Watcher(), &shell::TWatchIt::statusChanged);

        TAbuGroupe& loaded = *Load(m_fertigung).FindGroup(id);
        // Must come before Apply, which acts on the mode while it takes over the new life.
        loaded.SetLifeChangeMode(c.mode);
        TAssetGroupValue value = loaded.Values();
        value.nutzungsdauer = 60;
        ASSERT_TRUE(loaded.Apply(value).Ok());
        Abus().SaveChanges();
        EXPECT_EQ(status.count(), 1) << int(c.mode);
        EXPECT_EQ(Abus().LoadItem(inFertigung)->GetNutzungsdauer(), c.fertigung) << int(c.mode);
        EXPECT_EQ(Abus().LoadItem(inVertrieb)->GetNutzungsdauer(), c.vertrieb) << int(c.mode);
        // The group itself has one row for all cost centres, so its life is 60 in each mode, and
        // the group seen from Vertrieb can differ from its assets.
        EXPECT_EQ(Load(m_vertrieb).FindGroup(id)->GetNutzungsdauer(), 60) << int(c.mode);
        // A rewrite gives the rest the life as one more change; after mode 2
        // it finds nothing left to do.
        Abus().RewriteGroupAssets(*Load(m_vertrieb).FindGroup(id));
        // In modes 0 and 1 the asset in Vertrieb still had 120 and its rewrite is the second
        // change; in mode 2 both assets are already at 60, so the count stays at 1.
        EXPECT_EQ(status.count(), c.mode == 2 ? 1 : 2) << int(c.mode);
        EXPECT_EQ(Abus().LoadItem(inVertrieb)->GetNutzungsdauer(), 60) << int(c.mode);
    }
}

// Pending changes of a protected project are refused as one edit: nothing
// written, nothing marked, one warning.
TEST_F(AbusTest, SavingOnAProtectedProjectWritesAndMarksNothing)
{
    const std::int32_t id = StoreGroup(m_fertigung, QStringLiteral("Maschinen"), {QStringLiteral("Presse")});
    // Takes the warning in place of a dialog and keeps its text for the check below.
    platform::ScriptedUiGuard ui;
    Load(m_fertigung).FindGroup(id)->SetName(QStringLiteral("Anlagen"));
    // Protection is switched on after the group has been renamed in memory, so it is the save that
    // meets it.
    m_model.Watcher().SetWriteAllowed(false);
    Abus().SaveChanges();
    // Gives anything queued by the save the chance to run before the messages are counted and
    // while writing is still off.
    QCoreApplication::processEvents();
    m_model.Watcher().SetWriteAllowed(true);
    EXPECT_EQ(ui->MessageTexts(), QStringList{shell::RefusedEditText()});
    EXPECT_EQ(m_model.Watcher().Flags(), 0);
    EXPECT_EQ(GroupRows(), (std::vector<GroupRow>{kPapierkorbRow, {id, m_fertigung, QStringLiteral("Maschinen")}}));
}

TEST_F(AbusTest, OnlyTheCurrentVariantsGroupsWhenAsked)
{
    const std::int32_t id = StoreGroup(m_fertigung, QStringLiteral("Maschinen"), {});
    TAbuKST& entry = Load(m_fertigung);
    std::array<bool, 5> other{};
    // Puts the group into the slot after the current one and into no other, wrapping from 4 to 0.
    other[std::size_t((m_model.Vari().GetCurrentSlot() + 1) % 5)] = true;
    entry.FindGroup(id)->SetVariants(other);
    Abus().SaveChanges();
    EXPECT_EQ(Load(m_fertigung, true).GroupCount(), 0);
    EXPECT_EQ(Load(m_fertigung, false).GroupCount(), 1);

    // CopyVariant: the target column takes the source's values.
    const int current = m_model.Vari().GetCurrentSlot();
    // The first argument is the source slot and the second the target. The source column is true
    // for this group, so copying it over the current one makes the group appear in the restricted
    // load.
    Abus().CopyVariant((current + 1) % 5, current);
    EXPECT_EQ(Load(m_fertigung, true).GroupCount(), 1);
}

TEST_F(AbusTest, DeletedStoredGroupSendsItsAssetsEverywhereToThePapierkorb)
{
    // One group for all cost centres with assets in two of them.
    Abus().LoadGroups(kKSTAll, false);
    TAbuGroupe tmpl(nullptr);
    tmpl.SetKST(kKSTAll);
    TAbuGroupe* group = Abus().AddGroup(kKSTAll, &tmpl);
    group->SetUmlage({0, -1, 1, IdOf(m_product)});
    // One group object serves both cost centres, so the second name is taken.
    const std::int32_t a = Abus().NewAsset(*Abus().Loaded()[1], *group)->GetID();
    const std::int32_t b = Abus().NewAsset(*Abus().Loaded()[2], *group)->GetID();
    const std::int32_t groupId = group->GetID();
    Abus().SaveChanges();
    // One use for the group, not one for each asset or cost centre.
    EXPECT_EQ(ProductUses(), 1);

    // Fertigung alone is loaded here, yet the asset in Vertrieb has to move as well; leaving it
    // would keep a row whose group no longer exists, and LoadItem does not load such an asset.
    Load(m_fertigung).FindGroup(groupId)->SetDeleted(true);
    Abus().SaveChanges();
    EXPECT_EQ(GroupRows(), std::vector<GroupRow>{kPapierkorbRow});
    EXPECT_EQ(AssetRows(), (std::vector<AssetRow>{{a, -9, -1, QStringLiteral("Neue Investition")},
                                                 {b, -9, -1, QStringLiteral("Neue Investition (1)")}}));
    EXPECT_EQ(ProductUses(), 0);

    // Deleting inside the Papierkorb removes the row.
    TAbuGroupe* papierkorb = Load(kKSTZwischenablage).FindGroup(kPapierkorbGroupId);
    ASSERT_EQ(papierkorb->ItemCount(), 2);
    papierkorb->Item(0)->SetDeleted(true);
    Abus().SaveChanges();
    EXPECT_EQ(AssetRows(), (std::vector<AssetRow>{{b, -9, -1, QStringLiteral("Neue Investition (1)")}}));
}

TEST_F(AbusTest, NewGroupDeletedBeforeSavingLeavesOnlyItsAssets)
{
    TAbuKST& entry = Load(m_vertrieb);
    TAbuGroupe* group = Abus().AddGroup(m_vertrieb, nullptr);
    group->SetUmlage({0.5L, IdOf(m_product), 0, -1});
    // The use is counted as soon as SetUmlage is called, before anything is saved, so dropping the
    // unsaved group has to give it back.
    EXPECT_EQ(ProductUses(), 1);
    const std::int32_t id = Abus().NewAsset(entry, *group)->GetID();
    // This group has no row to delete, but its asset is still written, straight into the
    // Papierkorb.
    group->SetDeleted(true);
    Abus().SaveChanges();

    EXPECT_EQ(GroupRows(), std::vector<GroupRow>{kPapierkorbRow});
    EXPECT_EQ(AssetRows(), (std::vector<AssetRow>{{id, -9, -1, QStringLiteral("Neue Investition")}}));
    EXPECT_EQ(ProductUses(), 0);
}

TEST_F(AbusTest, DeletedAssetMovesToThePapierkorbWithItsGroupsDepreciation)
{
    const std::int32_t groupId = StoreGroup(m_fertigung, QStringLiteral("Maschinen"), {QStringLiteral("Presse")});
    TAbuItem* item = Load(m_fertigung).FindGroup(groupId)->Item(0);
    // The asset's own value differs from what is expected after the move, so the kAfaLinear found
    // below must have been put there by the save.
    ASSERT_EQ(item->GetAfaArt(), kAfaKeine);
    item->SetDeleted(true);
    Abus().SaveChanges();
    EXPECT_EQ(AssetRows(), (std::vector<AssetRow>{{item->GetID(), -9, -1, QStringLiteral("Presse")}}));
    EXPECT_EQ(AssetField(item->GetID(), QStringLiteral("AfaArt")).Int(), kAfaLinear);
    // The column and the record are stored separately, so both are checked for the new
    // depreciation and the record for its new group id.
    const auto stored =
        TAbuItem::CreateFromBlob(nullptr, AssetField(item->GetID(), QStringLiteral("VALUES")).Blob(), nullptr);
    EXPECT_EQ(stored->GetAfaArt(), kAfaLinear);
    EXPECT_EQ(stored->GetGRPID(), kPapierkorbGroupId);
}

TEST_F(AbusTest, SingleAssetsAndMovedCostCentres)
{
    const std::int32_t groupId = StoreGroup(m_fertigung, QStringLiteral("Maschinen"), {QStringLiteral("Presse")});
    const std::int32_t id = AssetRows().at(0).id;
    EXPECT_EQ(Abus().LoadItem(id + 100), nullptr);
    EXPECT_EQ(Abus().SaveItem(nullptr), -1);

    std::unique_ptr<TAbuItem> item = Abus().LoadItem(id);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetKST(), m_fertigung);
    EXPECT_EQ(item->GetGRPID(), groupId);
    item->SetName(QStringLiteral("Stanze"));
    // The asset alone changes its cost centre; GRPID still names the group stored under Fertigung.
    item->SetKSTValue(m_vertrieb);
    EXPECT_EQ(Abus().SaveItem(item.get()), id);
    EXPECT_EQ(AssetRows(), (std::vector<AssetRow>{{id, m_vertrieb, groupId, QStringLiteral("Stanze")}}));

    // Moves from the first cost centre to the second by rewriting the stored rows: no cost centre
    // is loaded at this point.
    Abus().MoveCostCentre(m_vertrieb, m_fertigung);
    EXPECT_EQ(AssetRows().at(0).kst, m_fertigung);

    // Without its group's row the asset is not loaded.
    db::Query query(m_model.TvrBase());
    // Removes the row without going through the register, leaving an asset whose GRPID points
    // nowhere.
    query.SetSql(QStringLiteral("DELETE FROM ") + Ref(kAbuGroupTable) + QStringLiteral(" WHERE ID = :ID"));
    query.SetParam(QStringLiteral("ID"), groupId);
    query.ExecSql();
    EXPECT_EQ(Abus().LoadItem(id), nullptr);
}

// ------------------------------------------------------------ the project member

// The tables of a project written by hand into a folder of their own.
struct ProjectFiles {
    QString signature = kAbuSignature;
    // Group counter 5, then asset counter 9, as four bytes each. Without a value the member is
    // left out of the archive.
    std::optional<QByteArray> idFile = Join({Le32(5), Le32(9)});
    std::vector<std::tuple<int, int, int, QByteArray>> assets; // ID, KST, GRPID, VALUES
    bool oldAucTable = false;  // abubau.db with id, name, saldo only
};

// Adds hand-made project members to the fixture: WriteArchive builds the tables in a folder of
// their own with plain database calls and packs them where LoadFromArchive looks, so older layouts
// can be tested that the register itself does not write.
class AbusArchiveTest : public AbusTest {
protected:
    // Packs the files as the project's "ABUS.ABU".
    void WriteArchive(const ProjectFiles& files)
    {
        // Must outlive PackArchive below, which reads the members from this folder.
        testsupport::TempFolder source;
        QStringList members;
        if (files.idFile) {
            testsupport::WriteAll(source.File(QStringLiteral("ID.NXT")), *files.idFile);
            members << source.File(QStringLiteral("ID.NXT"));
        }
        {
            // The database lives in an inner block so that it is closed before its files are
            // packed.
            db::Database base(db::Durability::Scratch);
            base.SetPath(source.Path());
            db::Table assets(base, kAbuTable);
            // The older table, without the column copies.
            assets.SetFieldDefs({{"ID", db::FieldKind::Integer},
                                 {"KST", db::FieldKind::Integer},
                                 {"GRPID", db::FieldKind::Integer},
                                 {"VALUES", db::FieldKind::Blob}});
            assets.CreateTable();
            assets.Open();
            for (const auto& [id, kst, grpId, blob] : files.assets) {
                assets.Append();
                assets.FieldByName("ID").SetInteger(id);
                assets.FieldByName("KST").SetInteger(kst);
                assets.FieldByName("GRPID").SetInteger(grpId);
                assets.FieldByName("VALUES").SetBlob(blob);
                assets.Post();
            }
            assets.Close();

            db::Table groups(base, kAbuGroupTable);
            groups.SetFieldDefs({{"ID", db::FieldKind::Integer},
                                 {"KST", db::FieldKind::Integer},
                                 {"USERS", db::FieldKind::Integer},
                                 {"VALUES", db::FieldKind::Blob},
                                 {"VARI0", db::FieldKind::Boolean},
                                 {"VARI1", db::FieldKind::Boolean},
                                 {"VARI2", db::FieldKind::Boolean},
                                 {"VARI3", db::FieldKind::Boolean},
                                 {"VARI4", db::FieldKind::Boolean}});
            groups.CreateTable();
            groups.Open();
            // The archive's one group has id 3, so the assets of a test need GRPID 3 to be found
            // under it.
            TAbuGroupe group(nullptr);
            group.SetID(3);
            group.SetName(QStringLiteral("Altbestand"));
            group.SetKST(m_fertigung);
            groups.Append();
            groups.FieldByName("ID").SetInteger(3);
            groups.FieldByName("KST").SetInteger(m_fertigung);
            // The use count is a column of its own and not part of the group's record, so it is
            // set separately from RecordBytes.
            groups.FieldByName("USERS").SetInteger(2);
            groups.FieldByName("VALUES").SetBlob(group.RecordBytes());
            groups.FieldByName("VARI0").SetBoolean(true);
            groups.Post();
            groups.Close();

            if (files.oldAucTable) {
                // The older layout lacks the columns vari0 to vari4; the conversion has to add and
                // fill them.
                db::Table auc(base, QStringLiteral("ABUBAU.DB"));
                auc.SetFieldDefs({{"id", db::FieldKind::Integer},
                                  {"name", db::FieldKind::String},
                                  {"saldo", db::FieldKind::Float}});
                auc.CreateTable();
                auc.Open();
                auc.Append();
                auc.FieldByName("id").SetInteger(1);
                auc.FieldByName("name").SetString(QStringLiteral("Neubau"));
                auc.Post();
                auc.Close();
                members << source.File(QStringLiteral("ABUBAU.DB"));
            }
        }
        members << source.File(kAbuTable) << source.File(kAbuGroupTable);
        // An archive left by an earlier case of the same test is removed first, so the load cannot
        // read the old one by mistake.
        QFile::remove(Abus().GetArchiveFileName());
        ASSERT_TRUE(model::PackArchive(members, Abus().GetArchiveFileName(), {.signature = files.signature}));
    }

    // A record written by the program.
    static QByteArray AssetBlob(const QString& name, Extended eigenleistung, bool ohneZahlung)
    {
        TAbuItem item(nullptr, nullptr);
        item.SetName(name);
        item.SetInvest(800);
        item.SetEigenleistung(eigenleistung);
        item.SetOhneZahlung(ohneZahlung);
        item.SetSonderposten(ohneZahlung);
        return item.RecordBytes();
    }

    // The same record as older versions wrote it, without Eigenleistung.
    static QByteArray OldAssetBlob(const QString& name, bool ohneZahlung)
    {
        const QByteArray blob = AssetBlob(name, 0, ohneZahlung);
        // Recomputes the size without the ten bytes of Eigenleistung at the end: for "Altanlage",
        // 143 + 9 = 152 instead of 162. name.size() counts characters and fits the byte length
        // here because the names are plain ASCII.
        const int size = TAbuItem::kOldRecordBase + int(name.size());
        return Le32(std::uint32_t(size)) + blob.mid(4, size);
    }
};

TEST_F(AbusArchiveTest, SaveAndLoadGiveBackTablesAndCounters)
{
    const std::int32_t groupId = StoreGroup(m_fertigung, QStringLiteral("Maschinen"), {QStringLiteral("Presse")});
    const std::vector<AssetRow> assets = AssetRows();
    const std::int32_t groupCounter = Abus().GroupCounter();
    const std::int32_t assetCounter = Abus().AssetCounter();

    Abus().SaveToArchive();
    EXPECT_FALSE(QFileInfo::exists(m_model.WorkFolder() + QStringLiteral("ID.NXT")));
    const QByteArray archive = testsupport::ReadAll(Abus().GetArchiveFileName());
    // The archive begins with the signature's length, 6, and its six characters.
    EXPECT_EQ(archive.left(7), QByteArray("\x06@A@B@U"));

    // "ID.NXT" inside: the group counter, then the asset counter.
    testsupport::TempFolder unpacked;
    ASSERT_EQ(model::UnpackArchive(Abus().GetArchiveFileName(), unpacked.Path(), {.signature = kAbuSignature}),
              model::UnpackResult::Ok);
    EXPECT_EQ(testsupport::Hex(testsupport::ReadAll(unpacked.File(QStringLiteral("ID.NXT")))),
              testsupport::Hex(Join({Le32(std::uint32_t(groupCounter)), Le32(std::uint32_t(assetCounter))})));
    for (const QString& member : {kAbuTable, kAbuGroupTable, kAucTable, kAucTransactionTable})
        EXPECT_TRUE(QFileInfo(unpacked.File(member)).isFile()) << member.toStdString();

    // Whatever happened meanwhile, the load brings the saved state back.
    Abus().CreateTables();
    Abus().NextAssetID();
    ASSERT_TRUE(AssetRows().empty());
    Abus().LoadFromArchive();
    EXPECT_EQ(AssetRows(), assets);
    EXPECT_EQ(GroupRows(), (std::vector<GroupRow>{kPapierkorbRow, {groupId, m_fertigung, QStringLiteral("Maschinen")}}));
    EXPECT_EQ(Abus().GroupCounter(), groupCounter);
    EXPECT_EQ(Abus().AssetCounter(), assetCounter);
    EXPECT_FALSE(QFileInfo::exists(m_model.WorkFolder() + QStringLiteral("ID.NXT")));
    EXPECT_EQ(Load(m_fertigung).FindGroup(groupId)->Item(0)->GetName(), QStringLiteral("Presse"));
}

TEST_F(AbusArchiveTest, OldTablesAreConvertedFromTheirRecords)
{
    ProjectFiles files;
    files.oldAucTable = true;
    // Id 4 has the shorter record without Eigenleistung and id 6 the current one, so one load has
    // to read both forms.
    files.assets = {{4, m_fertigung, 3, OldAssetBlob(QStringLiteral("Altanlage"), true)},
                    {6, m_fertigung, 3, AssetBlob(QStringLiteral("Neuanlage"), 250, false)}};
    WriteArchive(files);
    Abus().LoadFromArchive();

    // Both counters come from ID.NXT and are not worked out from the rows, whose highest asset id
    // is 6.
    EXPECT_EQ(Abus().GroupCounter(), 5);
    EXPECT_EQ(Abus().AssetCounter(), 9);
    EXPECT_EQ(AssetRows(), (std::vector<AssetRow>{{4, m_fertigung, 3, QStringLiteral("Altanlage")},
                                                 {6, m_fertigung, 3, QStringLiteral("Neuanlage")}}));
    EXPECT_EQ(AssetField(4, QStringLiteral("ohneZahlung")).Int(), 1);
    EXPECT_EQ(AssetField(4, QStringLiteral("Sonderposten")).Int(), 1);
    EXPECT_EQ(AssetField(4, QStringLiteral("Eigenleistung")).Float(), 0.0);
    EXPECT_EQ(AssetField(4, QStringLiteral("Invest")).Float(), 800.0);
    EXPECT_EQ(AssetField(6, QStringLiteral("ohneZahlung")).Int(), 0);
    EXPECT_EQ(AssetField(6, QStringLiteral("Eigenleistung")).Float(), 250.0);
    EXPECT_EQ(AssetField(6, QStringLiteral("Nutzungsdauer")).Int(), 12);
    // The records themselves stay as they were.
    EXPECT_EQ(AssetField(4, QStringLiteral("VALUES")).Blob(), OldAssetBlob(QStringLiteral("Altanlage"), true));

    // The old assets under construction exist in the current variant only.
    db::Query query(m_model.TvrBase());
    query.SetSql(QStringLiteral("SELECT * FROM ") + Ref(kAucTable));
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1);
    const int current = m_model.Vari().GetCurrentSlot();
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(query.FieldByName(QStringLiteral("vari%1").arg(slot)).AsBoolean(), slot == current) << slot;
    // WriteArchive packed no transaction table, so the load has to create it.
    EXPECT_TRUE(QFileInfo(Abus().FindWorkFile(kAucTransactionTable)).isFile());

    // The 2 is the value WriteArchive put into USERS.
    EXPECT_EQ(Load(m_fertigung).FindGroup(3)->GetUseCount(), 2);
}

TEST_F(AbusArchiveTest, BadMemberRaisesAndLeavesEmptyTables)
{
    struct Case {
        const char* what;
        ProjectFiles files;
        bool noArchive = false;
    };
    ProjectFiles signature;
    signature.signature = QStringLiteral("@X@Y@Z");
    ProjectFiles noIdFile;
    noIdFile.idFile.reset();
    ProjectFiles shortIdFile;
    // Two counters need eight bytes; seven cut the second one short.
    shortIdFile.idFile = QByteArray(7, '\0');
    ProjectFiles negativeCounter;
    // 0xFFFFFFFF reads as -1 in a signed 32-bit counter.
    negativeCounter.idFile = Join({Le32(5), Le32(0xFFFFFFFF)});
    ProjectFiles badRecord;
    // The record announces 500 bytes but 20 follow, so the reader refuses it.
    badRecord.assets = {{1, m_fertigung, 3, Le32(500) + QByteArray(20, 'x')}};
    const Case cases[] = {
        {"no archive", {}, true},
        {"another signature", signature},
        {"no ID.NXT", noIdFile},
        {"short ID.NXT", shortIdFile},
        {"negative counter", negativeCounter},
        {"damaged record", badRecord},
    };
    for (const Case& c : cases) {
        // Stores a group and an asset before each case, so the empty tables below show that the
        // failed load removed them and not that nothing had been there.
        StoreGroup(m_vertrieb, QStringLiteral("Vorher"), {QStringLiteral("Vorher")});
        if (c.noArchive)
            QFile::remove(Abus().GetArchiveFileName());
        else
            WriteArchive(c.files);
        EXPECT_THROW(Abus().LoadFromArchive(), platform::EInOutError) << c.what;
        // A failed load ends in the state of a new register: no asset, the Papierkorb's row alone,
        // and no ID.NXT left in the work folder.
        EXPECT_TRUE(AssetRows().empty()) << c.what;
        EXPECT_EQ(GroupRows(), std::vector<GroupRow>{kPapierkorbRow}) << c.what;
        EXPECT_FALSE(QFileInfo::exists(m_model.WorkFolder() + QStringLiteral("ID.NXT"))) << c.what;
    }
}

} // namespace
