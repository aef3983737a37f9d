// The flat lists of the register that the asset tools edit: what a load
// shows, what a save writes into "ABU.DB" and "ABUGRP.DB", the ids of new
// entries, groups of all cost centres and deletion.

#include "finance/abuadapter.h"

#include "finance/abuitem.h"
#include "finance/aburuntest.h"
#include "finance/abus.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "shell/watchit.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace finance;
using aburuntest::Month;
using aburuntest::TAsset;
using aburuntest::TGroup;
namespace db = platform::db;

namespace {

// The columns of a table row that the tests compare. Equality covers all three, so whole lists of
// rows can be checked in one expectation.
struct Row {
    int id;
    int kst;
    int grpId;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this function through the type's namespace and uses it to print the rows when a
// comparison fails.
void PrintTo(const Row& row, std::ostream* os) { *os << "{" << row.id << ", " << row.kst << ", " << row.grpId << "}"; }

// Fixture with a plan in a temporary folder, two cost centres below the top node, the register and
// the adapters on top of it. It offers both views needed to check a save: the bare table rows and
// the items as the register loads them.
class AbuAdapterTest : public ::testing::Test {
protected:
    AbuAdapterTest() : m_model(m_folder.Path())
    {
        structure::TStrukt& kst = m_model.Strukt(structure::StructureKind::KST);
        m_fertigung = IdOf(kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung")));
        m_vertrieb = IdOf(kst.AddChildNode(kst.Root(), QStringLiteral("Vertrieb")));
        m_abus = std::make_unique<TAbus>(m_model);
        m_adapters = std::make_unique<TAssetAdapters>(*m_abus, m_model);
        testsupport::ClearWatchFlags(m_model.Watcher());
    }
    // Taken down in the reverse order of construction: the adapters work on the register, and the
    // register on the model.
    ~AbuAdapterTest() override
    {
        m_adapters.reset();
        m_abus.reset();
    }

    static std::int32_t IdOf(const model::TNode* node) { return structure::NodeDataOf(node)->GetId(); }

    // Reads a table directly, past the adapters, so the tests see what was really written. The
    // groups' table is read with an empty column name, and its rows then carry 0 as group id.
    std::vector<Row> Rows(const QString& table, const QString& grpColumn)
    {
        std::vector<Row> rows;
        db::Query query(m_abus->Db());
        // The query needs the name of the work file behind the table, which the register supplies,
        // and quotes it as an identifier.
        query.SetSql(QStringLiteral("SELECT * FROM ") + db::QuoteIdentifier(m_abus->FindWorkFile(table)));
        for (query.Open(); !query.Eof(); query.Next())
            rows.push_back({query.FieldByName(QStringLiteral("ID")).AsInteger(),
                            query.FieldByName(QStringLiteral("KST")).AsInteger(),
                            grpColumn.isEmpty() ? 0 : query.FieldByName(grpColumn).AsInteger()});
        return rows;
    }
    std::vector<Row> AssetRows() { return Rows(kAbuTable, QStringLiteral("GRPID")); }
    std::vector<Row> GroupRows() { return Rows(kAbuGroupTable, QString()); }

    std::unique_ptr<TAbuItem> Stored(std::int32_t id) { return m_abus->LoadItem(id); }

    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
    std::int32_t m_fertigung = 0, m_vertrieb = 0;
    std::unique_ptr<TAbus> m_abus;
    std::unique_ptr<TAssetAdapters> m_adapters;
};

TEST_F(AbuAdapterTest, LoadShowsTheRegisterInTheDialogsUnits)
{
    TGroup maschinen(QStringLiteral("Maschinen"), m_fertigung, {0.25L, -1, 0, -1});
    TAsset fraese(QString::fromUtf8("Fräse"), 12000, Month(3, 2002), Month(5, 2002), 24, {60, 40});
    fraese.abgang = Month(12, 2003);
    fraese.erloes = 500;
    fraese.foerder = 1000;
    // AddGroup returns the ids of the assets it stored, here just the one.
    const std::int32_t id = aburuntest::AddGroup(*m_abus, maschinen, {fraese})[0];

    m_adapters->Load();
    TAnlageInterface& assets = m_adapters->Assets();
    ASSERT_EQ(assets.Count(), 1);
    const TAnlageItem& item = *assets.GetItem(0);
    EXPECT_EQ(item.ID, id);
    EXPECT_EQ(item.Name, QString::fromUtf8("Fräse"));
    EXPECT_EQ(item.Nummer, QStringLiteral("0"));
    EXPECT_EQ(item.GetKSTName(), QStringLiteral("Fertigung"));
    EXPECT_EQ(item.GetGroupName(), QStringLiteral("Maschinen"));
    // The register counts in months and the list in dates, so a month appears as its first day:
    // March 2002 becomes 1 March 2002.
    EXPECT_EQ(item.Investdatum, QDate(2002, 3, 1));
    EXPECT_EQ(item.Inbetriebnahme, QDate(2002, 5, 1));
    EXPECT_TRUE(item.VorzeitigerAbgang);
    EXPECT_EQ(item.Abgang, QDate(2003, 12, 1));
    EXPECT_EQ(double(item.Abgangserloes), 500);
    EXPECT_EQ(double(item.Preissteigerung), 3);
    EXPECT_EQ(double(item.GetZahlung(0)), 60);
    EXPECT_EQ(double(item.GetZahlung(1)), 40);
    EXPECT_EQ(double(item.Abzugskapital), 1000);
    EXPECT_TRUE(item.HatFoerderanteil);
    // Ids count above every row, the Papierkorb's and deleted ones too.
    EXPECT_EQ(assets.NextID(), id + 1);

    TAnlageGruppeInterface& groups = m_adapters->Groups();
    ASSERT_EQ(groups.Count(), 1); // the Papierkorb of the Zwischenablage is left out
    EXPECT_EQ(groups.GetItem(0)->Name, QStringLiteral("Maschinen"));
    EXPECT_EQ(double(groups.GetItem(0)->UmlageProzent), 75);
    EXPECT_EQ(groups.GetItem(0)->Nutzungsdauer, 120);

    // A second load gives the same ids.
    m_adapters->Load();
    // The item is fetched anew instead of through the reference above, since a load may replace
    // the items. The list itself stays the same object.
    EXPECT_EQ(assets.GetItem(0)->ID, id);
    EXPECT_EQ(assets.NextID(), id + 1);
}

// A group and an asset entered in the lists reach the tables with the
// adapters' ids; a change of the stored asset edits its row.
TEST_F(AbuAdapterTest, NewEntriesAreWrittenWithTheirIdsAndEditedInPlace)
{
    // One asset is already stored, so the new entries have to find ids beside existing ones.
    const std::int32_t old = aburuntest::AddGroup(*m_abus, TGroup(QStringLiteral("Alt"), m_vertrieb),
                                                  {TAsset(QStringLiteral("A"), 1, Month(1, 2002), Month(1, 2002), 12)})[0];
    m_adapters->Load();
    TAnlageGruppeInterface& groups = m_adapters->Groups();
    TAnlageInterface& assets = m_adapters->Assets();

    // The list object also holds the fields of the entry being edited. They are filled first, then
    // Add turns them into an item, and the new id can be read from the list afterwards.
    groups.NewTemplate();
    groups.Name = QStringLiteral("Fahrzeuge");
    groups.Kostenstelle = m_adapters->KST().FindById(m_fertigung);
    groups.Nutzungsdauer = 60;
    groups.AfaIndex = 0;
    groups.SetNew(true);
    groups.Add();
    const std::int32_t groupId = groups.ID;
    // The group is saved before the asset that refers to it, so its row is there when the asset's
    // row names its id.
    groups.Save();

    assets.ResetNew();
    assets.Name = QStringLiteral("Lkw");
    assets.Kostenstelle = m_adapters->KST().FindById(m_fertigung);
    assets.Gruppe = groups.FindById(groupId);
    // Brings the group's useful life of 60 into the asset. The test does not set it itself but
    // expects it in the stored item below.
    assets.TakeGroupDefaults(*assets.Gruppe);
    assets.Invest = 80000;
    assets.Investdatum = QDate(2002, 7, 1);
    assets.Inbetriebnahme = QDate(2002, 8, 1);
    assets.SetNew(true);
    assets.Add();
    const std::int32_t assetId = assets.ID;
    // The stored asset has the highest id so far, so the next one follows directly.
    EXPECT_EQ(assetId, old + 1);
    assets.Save();

    // The first row of the groups' table belongs to the Papierkorb, which the list leaves out.
    // Index 1 is therefore the group "Alt", and index 2 the new one.
    EXPECT_EQ(AssetRows(), (std::vector<Row>{{old, m_vertrieb, GroupRows()[1].id}, {assetId, m_fertigung, groupId}}));
    std::unique_ptr<TAbuItem> lkw = Stored(assetId);
    ASSERT_TRUE(lkw);
    EXPECT_EQ(lkw->GetName(), QStringLiteral("Lkw"));
    EXPECT_EQ(double(lkw->GetInvest()), 80000);
    // The way back from date to month: 1 July 2002 is stored as July 2002.
    EXPECT_EQ(lkw->GetInvestdatum(), Month(7, 2002));
    EXPECT_EQ(lkw->GetInbetriebnahme(), Month(8, 2002));
    EXPECT_EQ(lkw->GetNutzungsdauer(), 60);
    // No payment was entered, so the whole price falls due in the first instalment.
    EXPECT_EQ(lkw->GetZahlung(0), 100);

    // Edited after the save: the same row changes.
    assets.FindById(assetId);
    assets.LoadCurrent();
    assets.Invest = 90000;
    assets.Changed = true;
    assets.StoreCurrent();
    assets.Save();
    // Still the old asset and the new one. A third row would mean that the change was added
    // instead of edited.
    EXPECT_EQ(AssetRows().size(), 2u);
    EXPECT_EQ(double(Stored(assetId)->GetInvest()), 90000);
    // The register never hands out the adapter's ids again.
    EXPECT_GT(m_abus->NextAssetID(), assetId);
    EXPECT_GT(m_abus->NextGroupID(), groupId);
}

TEST_F(AbuAdapterTest, DeletingRemovesNewItemsAtOnceAndStoredAssetsWithTheSave)
{
    const std::int32_t id = aburuntest::AddGroup(*m_abus, TGroup(QStringLiteral("G"), m_fertigung),
                                                 {TAsset(QStringLiteral("A"), 1, Month(1, 2002), Month(1, 2002), 12)})[0];
    m_adapters->Load();
    TAnlageInterface& assets = m_adapters->Assets();
    assets.ResetNew();
    // The new asset borrows cost centre and group from the stored one, as these have to be entries
    // of the loaded lists.
    assets.Kostenstelle = assets.GetItem(0)->Kostenstelle;
    assets.Gruppe = assets.GetItem(0)->Gruppe;
    assets.SetNew(true);
    assets.Add();
    assets.FindById(assets.ID);
    ASSERT_TRUE(assets.DeleteCurrent());
    // The new item had no row yet, so it can leave the list at once and the count falls from 2
    // back to 1.
    EXPECT_EQ(assets.Count(), 1);

    assets.FindById(id);
    ASSERT_TRUE(assets.DeleteCurrent());
    // A stored asset is just marked and stays in the list, because the save still needs it to find
    // the row to remove.
    EXPECT_TRUE(assets.GetItem(0)->Deleted);
    EXPECT_EQ(AssetRows().size(), 1u); // nothing written before the save
    assets.Save();
    EXPECT_EQ(assets.Count(), 0);
    EXPECT_TRUE(AssetRows().empty());
}

// A group of all cost centres becomes one group per cost centre; an asset
// of it in another cost centre follows the copy of its cost centre.
TEST_F(AbuAdapterTest, AGroupOfAllCostCentresIsSpreadOverThem)
{
    aburuntest::AddGroup(*m_abus, TGroup(QStringLiteral("Alle"), kKSTAll), {});
    // The asset of the group sits in "Vertrieb".
    m_abus->OpenItemQuery();
    // Loading the groups of "Vertrieb" also brings in the group of all cost centres, which is how
    // an asset of that cost centre can be added to it.
    m_abus->LoadGroups(m_vertrieb, false);
    TAbuKST* entry = m_abus->Loaded()[0].get();
    ASSERT_EQ(entry->GroupCount(), 1);
    TAbuGroupe* alle = entry->Group(0);
    // The ids are copied as plain numbers, since the loaded groups are released below while the
    // checks still need to recognise both entries.
    const std::int32_t allId = alle->GetID();
    const std::int32_t assetId = m_abus->NewAsset(*entry, *alle)->GetID();
    m_abus->SaveChanges();
    m_abus->FreeGroups();
    m_abus->CloseItemQuery();

    m_adapters->Load();
    TAnlageGruppeInterface& groups = m_adapters->Groups();
    const int costCentres = m_adapters->KST().Count();
    ASSERT_EQ(costCentres, 3); // the top node and the two below it
    ASSERT_EQ(groups.Count(), costCentres);
    // The first cost centre keeps the group's old id, and the others get copies with ids of their
    // own.
    EXPECT_EQ(groups.GetItem(0)->ID, allId);
    for (int i = 0; i < costCentres; ++i) {
        EXPECT_EQ(groups.GetItem(i)->Name, QStringLiteral("Alle"));
        EXPECT_EQ(groups.GetItem(i)->Kostenstelle, m_adapters->KST().GetItem(i));
    }
    // No save was called, so the tables show that the load itself writes the spread groups.
    for (const Row& row : GroupRows())
        EXPECT_NE(row.kst, kKSTAll);
    // Three groups for the three cost centres and the one of the Papierkorb make four rows.
    EXPECT_EQ(GroupRows().size(), 1u + std::size_t(costCentres));

    // The groups follow the order of the cost centres: the top node, "Fertigung", then "Vertrieb"
    // at index 2.
    const TAnlageGruppeItem* copy = groups.GetItem(2);
    ASSERT_EQ(copy->GetKSTID(), m_vertrieb);
    ASSERT_EQ(m_adapters->Assets().Count(), 1);
    // The asset must point to the very item in the group list, not to another with the same
    // values.
    EXPECT_EQ(m_adapters->Assets().GetItem(0)->Gruppe, copy);
    // The asset keeps its id and cost centre while its group id changes to that of the copy, in
    // the table as well.
    EXPECT_EQ(AssetRows(), (std::vector<Row>{{assetId, m_vertrieb, copy->ID}}));
}

TEST_F(AbuAdapterTest, CostCentresAreCreatedBelowTheTopNodeOnlyWhereChangesAreAllowed)
{
    TKostenstellenInterface& kst = m_adapters->KST();
    // With the list emptied, the first entry shows where the numbering starts: at 10.
    kst.Clear();
    kst.SetName(QStringLiteral("Neu"));
    kst.Add();
    EXPECT_EQ(kst.GetItem(0)->ID, 10);

    // Brings back the cost centres of the plan before one is created in earnest.
    kst.Load();
    kst.SetName(QStringLiteral("Lager"));
    kst.Add();
    ASSERT_TRUE(kst.CreateCostCentre());
    structure::TStrukt& tree = m_model.Strukt(structure::StructureKind::KST);
    // The new node is looked up by the id of the last list entry, so list and tree have to agree
    // on it.
    const model::TNode* created = tree.FindNodeById(kst.GetItem(kst.Count() - 1)->ID);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->GetCaption(), QStringLiteral("Lager"));
    EXPECT_EQ(created->GetParent(), tree.Root());

    // Without permission to write, the call must report failure and leave the tree as it was,
    // which the node count taken here shows.
    m_model.Watcher().SetWriteAllowed(false);
    const int nodes = tree.NodeCount();
    kst.SetName(QStringLiteral("Nie"));
    kst.Add();
    EXPECT_FALSE(kst.CreateCostCentre());
    EXPECT_EQ(tree.NodeCount(), nodes);
    m_model.Watcher().SetWriteAllowed(true);
}

} // namespace
