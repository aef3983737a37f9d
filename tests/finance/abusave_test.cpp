// Saves of the asset lists that touch many cost centres at once: the register
// loads them together and writes them with one save, which must store what
// loading and saving them one cost centre after the other stores, row for
// row; a save that fails half-way stores nothing.

#include "finance/abuadapter.h"
#include "finance/abuimport.h"
#include "finance/abuitem.h"
#include "finance/aburuntest.h"
#include "finance/abus.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/errors.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace finance;
using aburuntest::Month;
using aburuntest::TAsset;
using aburuntest::TGroup;
namespace db = platform::db;

namespace {

std::int32_t IdOf(const model::TNode* node) { return structure::NodeDataOf(node)->GetId(); }

// A project with the cost centres "A", "B" and "C"; B holds the stored group
// "Alt" with the assets "Alt 1" and "Alt 2".
class TProject {
public:
    TProject() : m_model(m_folder.Path(), 3)
    {
        structure::TStrukt& tree = m_model.Strukt(structure::StructureKind::KST);
        for (const char* name : {"A", "B", "C"})
            m_kst.push_back(IdOf(tree.AddChildNode(tree.Root(), QString::fromLatin1(name))));
        m_abus = std::make_unique<TAbus>(m_model);
        m_old = aburuntest::AddGroup(*m_abus, TGroup(QStringLiteral("Alt"), m_kst[1]),
                                     {TAsset(QStringLiteral("Alt 1"), 100, Month(1, 2002), Month(1, 2002), 12),
                                      TAsset(QStringLiteral("Alt 2"), 200, Month(2, 2002), Month(2, 2002), 24)});
        m_adapters = std::make_unique<TAssetAdapters>(*m_abus, m_model);
        m_adapters->Load();
    }
    ~TProject()
    {
        m_adapters.reset();
        m_abus.reset();
    }

    TAssetAdapters& Adapters() { return *m_adapters; }
    TAbus& Register() { return *m_abus; }
    structure::TPlanModel& Model() { return m_model; }
    std::int32_t Kst(int index) const { return m_kst[std::size_t(index)]; }
    // The stored assets "Alt 1" and "Alt 2".
    std::int32_t Old(int index) const { return m_old[std::size_t(index)]; }

    void NewGroup(int kst, const QString& name, std::int32_t life)
    {
        TAnlageGruppeInterface& groups = m_adapters->Groups();
        groups.NewTemplate();
        groups.Name = name;
        groups.Kostenstelle = m_adapters->KST().FindById(Kst(kst));
        groups.Nutzungsdauer = life;
        groups.SetNew(true);
        groups.Add();
    }

    TAnlageGruppeItem* Group(const QString& name)
    {
        TAnlageGruppeInterface& groups = m_adapters->Groups();
        for (int i = 0; i < groups.Count(); ++i)
            if (groups.GetItem(i)->Name == name)
                return groups.GetItem(i);
        return nullptr;
    }

    void NewAsset(int kst, const QString& group, const QString& name, double invest)
    {
        TAnlageInterface& assets = m_adapters->Assets();
        assets.ResetNew();
        assets.Name = name;
        assets.Kostenstelle = m_adapters->KST().FindById(Kst(kst));
        assets.Gruppe = Group(group);
        assets.TakeGroupDefaults(*assets.Gruppe);
        assets.Invest = invest;
        assets.Investdatum = QDate(2002, 3, 1);
        assets.Inbetriebnahme = QDate(2002, 4, 1);
        assets.SetNew(true);
        assets.Add();
    }

    // Every column of every row, in the order of the rows.
    QStringList Table(const QString& table)
    {
        QStringList rows;
        db::Query query(m_abus->Db());
        query.SetSql(QStringLiteral("SELECT * FROM ") + db::QuoteIdentifier(m_abus->FindWorkFile(table)));
        for (query.Open(); !query.Eof(); query.Next()) {
            QStringList columns;
            for (int i = 0; i < query.FieldCount(); ++i) {
                const db::Field field = query.FieldAt(i);
                columns << (field.Kind() == db::FieldKind::Blob ? QString::fromLatin1(field.AsBlob().toHex())
                                                                : field.AsString());
            }
            rows << columns.join(QLatin1Char('|'));
        }
        return rows;
    }

private:
    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
    std::vector<std::int32_t> m_kst;
    std::vector<std::int32_t> m_old;
    std::unique_ptr<TAbus> m_abus;
    std::unique_ptr<TAssetAdapters> m_adapters;
};

// What is loaded, entry by entry: "kst:name" then per group "  id:name" and
// per asset "    id:grpid".
QStringList LoadedText(const TAbus& abus)
{
    QStringList out;
    for (const std::unique_ptr<TAbuKST>& entry : abus.Loaded()) {
        out << QStringLiteral("%1:%2").arg(entry->GetID()).arg(entry->GetName());
        for (int g = 0; g < entry->GroupCount(); ++g) {
            const TAbuGroupe* group = entry->Group(g);
            out << QStringLiteral("  %1:%2").arg(group->GetID()).arg(group->GetName());
            for (const std::unique_ptr<TAbuItem>& item : group->Items())
                out << QStringLiteral("    %1:%2").arg(item->GetID()).arg(item->GetGRPID());
        }
    }
    return out;
}

// Loading several cost centres at once holds what loading each in turn
// holds: a group of all cost centres in each, an asset whose GRPID is the
// Zwischenablage's in every group of its cost centre, the Zwischenablage,
// and nothing for an id that is no cost centre.
TEST(AbuSave, CostCentresLoadTogetherAsOneByOne)
{
    TProject p;
    aburuntest::AddGroup(p.Register(), TGroup(QStringLiteral("Alle"), kKSTAll), {});
    const std::int32_t extra =
        aburuntest::AddGroup(p.Register(), TGroup(QStringLiteral("Neu"), p.Kst(1)),
                             {TAsset(QStringLiteral("X"), 1, Month(1, 2002), Month(1, 2002), 12),
                              TAsset(QStringLiteral("Y"), 1, Month(1, 2002), Month(1, 2002), 12)})[1];
    {
        db::Query odd(p.Register().Db());
        odd.SetSql(QStringLiteral("UPDATE ") + db::QuoteIdentifier(p.Register().FindWorkFile(kAbuTable))
                   + QStringLiteral(" SET GRPID = :Z WHERE ID = :ID"));
        odd.SetParam(QStringLiteral("Z"), kKSTZwischenablage);
        odd.SetParam(QStringLiteral("ID"), extra);
        odd.ExecSql();
    }
    const std::vector<std::int32_t> ksts = {p.Kst(1), 4711, kKSTZwischenablage, p.Kst(0), p.Kst(1)};

    QStringList oneByOne;
    for (const std::int32_t kst : ksts) {
        p.Register().OpenItemQuery();
        p.Register().LoadGroups(kst, false);
        oneByOne << LoadedText(p.Register());
        p.Register().CloseItemQuery();
    }
    p.Register().LoadCostCentres(ksts);
    EXPECT_EQ(LoadedText(p.Register()), oneByOne);
    EXPECT_EQ(p.Register().Loaded().size(), 4u);
    EXPECT_EQ(p.Register().ContextKST(), p.Kst(1));
    p.Register().FreeGroups();
}

// Groups and assets changed in three cost centres, among them new groups of
// A, B and A again, an edited group and asset and a deleted asset: one save
// of everything stores the same rows in the same order, with the same ids,
// as saves after each group and after each cost centre's assets.
TEST(AbuSave, OneSaveStoresWhatSavesCostCentreByCostCentreStore)
{
    TProject together;
    TProject oneByOne;
    const auto changeGroups = [](TProject& p, bool saveEach) {
        const auto step = [&] {
            if (saveEach)
                p.Adapters().Groups().Save();
        };
        TAnlageGruppeItem* alt = p.Group(QStringLiteral("Alt"));
        alt->Name = QStringLiteral("Alt neu");
        alt->Nutzungsdauer = 48;
        alt->Changed = true;
        step();
        p.NewGroup(0, QStringLiteral("G1"), 36);
        step();
        p.NewGroup(1, QStringLiteral("G2"), 60);
        step();
        p.NewGroup(0, QStringLiteral("G3"), 72);
        step();
        p.NewGroup(2, QStringLiteral("G4"), 84);
        p.Adapters().Groups().Save();
    };
    changeGroups(together, false);
    changeGroups(oneByOne, true);

    const auto changeAssets = [](TProject& p, bool saveEach) {
        const auto step = [&] {
            if (saveEach)
                p.Adapters().Assets().Save();
        };
        TAnlageInterface& assets = p.Adapters().Assets();
        assets.FindById(p.Old(0));
        assets.LoadCurrent();
        assets.Invest = 777;
        assets.Changed = true;
        assets.StoreCurrent();
        assets.FindById(p.Old(1));
        ASSERT_TRUE(assets.DeleteCurrent());
        p.NewAsset(1, QStringLiteral("Alt neu"), QStringLiteral("b1"), 10);
        p.NewAsset(1, QStringLiteral("G2"), QStringLiteral("b2"), 20);
        step();
        p.NewAsset(0, QStringLiteral("G1"), QStringLiteral("a1"), 30);
        p.NewAsset(0, QStringLiteral("G3"), QStringLiteral("a2"), 40);
        step();
        p.NewAsset(2, QStringLiteral("G4"), QStringLiteral("c1"), 50);
        assets.Save();
    };
    changeAssets(together, false);
    changeAssets(oneByOne, true);

    const QStringList groups = together.Table(kAbuGroupTable);
    const QStringList assets = together.Table(kAbuTable);
    EXPECT_EQ(groups, oneByOne.Table(kAbuGroupTable));
    EXPECT_EQ(assets, oneByOne.Table(kAbuTable));
    // Papierkorb, "Alt", then G1 to G4 in the order they were entered; the
    // deleted asset went for good.
    ASSERT_EQ(groups.size(), 6);
    ASSERT_EQ(assets.size(), 6);
    EXPECT_EQ(together.Register().GroupCounter(), oneByOne.Register().GroupCounter());
    EXPECT_EQ(together.Register().AssetCounter(), oneByOne.Register().AssetCounter());

    together.Adapters().Load();
    QStringList shown;
    for (int i = 0; i < together.Adapters().Assets().Count(); ++i) {
        const TAnlageItem& a = *together.Adapters().Assets().GetItem(i);
        shown << QStringLiteral("%1|%2|%3|%4").arg(a.Name, a.GetKSTName(), a.GetGroupName()).arg(double(a.Invest));
    }
    EXPECT_EQ(shown, (QStringList{"Alt 1|B|Alt neu|777", "b1|B|Alt neu|10", "b2|B|G2|20", "a1|A|G1|30",
                                  "a2|A|G3|40", "c1|C|G4|50"}));
}

// An import into three new cost centres stores what three imports of one
// cost centre each store.
TEST(AbuSave, AnImportIntoManyCostCentresStoresWhatImportsOfOneEachStore)
{
    TImportMapping mapping;
    mapping.Assign(1, kImpName);
    mapping.Assign(2, kImpInvest);
    mapping.Assign(3, kImpZugang);
    mapping.Assign(4, kImpNutzungsdauer);
    mapping.Assign(5, kImpKostenstelle);
    const QStringList header{QStringLiteral("N;I;Z;ND;K")};
    const std::vector<QStringList> perCostCentre = {
        {"P1;100;1.2002;60;Halle 1", "P2;200;2.2002;60;Halle 1", "P3;300;3.2002;36;Halle 1"},
        {"Q1;400;4.2002;60;Halle 2"},
        {"R1;500;5.2002;12;Halle 3", "R2;600;6.2002;12;Halle 3"}};
    const auto import = [&](TProject& p, const QStringList& rows) {
        p.Adapters().Load();
        return RunAssetImport(p.Adapters(), p.Model().Time(), SplitImportFile(header + rows, QStringLiteral(";"), true),
                              mapping)
            .imported;
    };

    TProject together;
    QStringList all;
    for (const QStringList& rows : perCostCentre)
        all << rows;
    EXPECT_EQ(import(together, all), 6);
    TProject oneByOne;
    for (const QStringList& rows : perCostCentre)
        EXPECT_EQ(import(oneByOne, rows), rows.size());

    EXPECT_EQ(together.Table(kAbuGroupTable), oneByOne.Table(kAbuGroupTable));
    EXPECT_EQ(together.Table(kAbuTable), oneByOne.Table(kAbuTable));
    EXPECT_EQ(together.Table(kAbuTable).size(), 2 + 6);
}

// An asset that cannot be stored (an amount that is no number) in the second
// cost centre of a save: the first cost centre's assets are not stored
// either, and every change stays marked, so that the save after the repair
// stores them all.
TEST(AbuSave, ASaveThatFailsStoresNothingAndKeepsItsChanges)
{
    TProject p;
    p.NewGroup(0, QStringLiteral("G1"), 36);
    p.Adapters().Groups().Save();
    const QStringList before = p.Table(kAbuTable);

    p.NewAsset(0, QStringLiteral("G1"), QStringLiteral("a1"), 30);
    p.NewAsset(1, QStringLiteral("Alt"), QStringLiteral("b1"), 40);
    TAnlageInterface& assets = p.Adapters().Assets();
    TAnlageItem* broken = assets.GetItem(assets.Count() - 1);
    broken->Kreditanteil = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(assets.Save(), platform::Exception);
    EXPECT_EQ(p.Table(kAbuTable), before);
    for (int i = 0; i < assets.Count(); ++i)
        EXPECT_EQ(assets.GetItem(i)->Changed, assets.GetItem(i)->New) << assets.GetItem(i)->Name.toStdString();
    EXPECT_TRUE(broken->New);

    broken->Kreditanteil = 0;
    assets.Save();
    p.Adapters().Load();
    QStringList names;
    for (int i = 0; i < assets.Count(); ++i)
        names << assets.GetItem(i)->Name;
    EXPECT_EQ(names, (QStringList{"Alt 1", "Alt 2", "a1", "b1"}));
}

} // namespace
