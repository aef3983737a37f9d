// The update of the opening balance from the data, on a project made by
// CreateModelObjects: the register's assets, a current-account credit of the
// transaction database and the plan values of provision accounts, before
// the first month M of the horizon. Values are worked out by hand.

#include "balance/bilanz.h"

#include "calc/calcform.h"
#include "calc/run/project.h"
#include "finance/abus.h"
#include "finance/aburuntest.h"
#include "finance/kkkredit.h"
#include "finance/vorgabendb.h"
#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "platform/scriptedui.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"
#include "structure/tabinhalt.h"
#include "support/balanceseries.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QObject>

#include <vector>

namespace {

using aburuntest::TAsset;
using aburuntest::TGroup;
using structuretest::ChildNamed;
using structuretest::IdOf;

constexpr int kPeriods = 3;

const QString kErrorText = QStringLiteral("Fehler bei der Aktualisierung der Anfangsbilanz\r\n Fehler bei ");

class UpdateFromDataTest : public ::testing::Test {
protected:
    UpdateFromDataTest()
    {
        m_project = calc::CreateModelObjects(m_folder.Path(), kPeriods);
        m_month = m_project->Time().GetBeginMonth();
        structure::TStrukt& centres = m_project->Strukt(structure::StructureKind::KST);
        m_werkstatt = centres.AddChildNode(centres.Root(), QStringLiteral("Werkstatt"));
        structure::TKSTInhalt centre(*m_project, m_werkstatt);
        centre.SetArt(structure::kKSTMain);
        centre.Commit();
        structure::TStrukt& units = m_project->Strukt(structure::StructureKind::KT);
        m_unit = units.AddChildNode(units.Root(), QStringLiteral("A"));
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    ~UpdateFromDataTest() override
    {
        m_project.reset();
    }

    balance::TBilanz& Bilanz() { return m_project->Bilanz(); }
    finance::TAbus& Assets() { return m_project->AssetRegister(); }
    std::int32_t Werkstatt() const { return IdOf(m_werkstatt); }

    // An asset alone in a new group of the cost centre.
    void AddAsset(TAsset asset, std::uint8_t afaArt = finance::kAfaLinear, std::int32_t kst = -1)
    {
        TGroup group(asset.name, kst == -1 ? Werkstatt() : kst);
        group.afaArt = afaArt;
        aburuntest::AddGroup(Assets(), group, {asset});
    }

    void Update(const QObject* form = nullptr)
    {
        Bilanz().UpdateFromData(form, Assets(), m_project->TransactionDB());
    }

    // A current-account credit drawn before the horizon.
    void AddCredit(long double drawn)
    {
        finance::TVorgabenDB& db = m_project->TransactionDB();
        db.SetKind(finance::TKKKredit::kKind);
        db.LoadItems();
        std::unique_ptr<finance::TVorgabenObject> item = db.NewItem();
        auto& credit = dynamic_cast<finance::TKKKredit&>(*item);
        credit.SetName(QStringLiteral("Kontokorrent"));
        credit.SetVariants({true, true, true, true, true});
        credit.SetAmount(50000);
        credit.SetInitialDraw(drawn);
        credit.SetRate(0.1L);
        db.Items().push_back(std::move(item));
        db.SaveItems();
    }

    testsupport::TempFolder m_folder;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<calc::TProject> m_project;
    int m_month = 0;
    model::TNode* m_werkstatt = nullptr;
    model::TNode* m_unit = nullptr;
};

// The residual book value of one asset before M. Each case adds one asset
// to the register; the sum grows by its value.
TEST_F(UpdateFromDataTest, EachAssetAddsItsResidualBookValue)
{
    const int m = m_month;
    struct Case {
        const char* name;
        TAsset asset;
        std::uint8_t afaArt;
        std::int32_t kst; // -1: "Werkstatt"
        double added;
    };
    const auto disposed = [](TAsset asset, int month) {
        asset.abgang = month;
        return asset;
    };
    const Case cases[] = {
        // 1200 - 1200 / 120 x 24
        {"linear", TAsset("Presse", 1200, m - 24, m - 24, 120), finance::kAfaLinear, -1, 960},
        // put in use only at M: not written down
        {"in use from M", TAsset("Bohrer", 90, m - 2, m, 12), finance::kAfaLinear, -1, 90},
        {"depreciation kind none", TAsset("Grund", 500, m - 24, m - 24, 60), finance::kAfaKeine, -1, 500},
        {"disposed of before M", disposed(TAsset("Alt", 600, m - 12, m - 12, 60), m - 1), finance::kAfaLinear, -1, 0},
        // 300 - 300 / 12 x 6
        {"disposed of in M", disposed(TAsset("Kran", 300, m - 6, m - 6, 12), m), finance::kAfaLinear, -1, 150},
        // 100 - 100 / 10 x 20 is below 0
        {"written off", TAsset("Laptop", 100, m - 20, m - 20, 10), finance::kAfaLinear, -1, 0},
        {"invested in M", TAsset("Neu", 999, m, m, 12), finance::kAfaLinear, -1, 0},
        {"recycle bin", TAsset("Weg", 7000, m - 3, m - 3, 12), finance::kAfaKeine, finance::kKSTZwischenablage, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double before = double(balance::SumFromAssets(Assets(), m));
        AddAsset(c.asset, c.afaArt, c.kst);
        EXPECT_NEAR(double(balance::SumFromAssets(Assets(), m)) - before, c.added, 1e-9);
    }
}

// The slots from data, with assets under construction, assets taken over
// without payment and a current-account credit:
//   tangible assets   U 50 + the assets: 960 (linear), 280 (without
//                     payment, reserve: 400 - 400 / 40 x 12), 180 (without
//                     payment, special item: 240 - 240 / 24 x 6) = 1470
//   earmarked reserve no subsidies or contributions; 400 without payment
//   special item      180
//   banks             the credit's 5000 drawn before the horizon
TEST_F(UpdateFromDataTest, TheStepsSetTheSlotsFromDataInTheirOrder)
{
    const int m = m_month;
    AddAsset(TAsset("Presse", 1200, m - 24, m - 24, 120));
    TAsset reserve("Geschenk", 400, m - 12, m - 12, 40);
    reserve.ohneZahlung = true;
    AddAsset(reserve);
    TAsset special("Zuschuss", 240, m - 6, m - 6, 24);
    special.ohneZahlung = true;
    special.sonderposten = true;
    AddAsset(special);
    TAsset deleted("Weg", 3000, m - 6, m - 6, 24);
    deleted.ohneZahlung = true;
    AddAsset(deleted, finance::kAfaLinear, finance::kKSTZwischenablage);
    const std::int32_t auc = aburuntest::AddAuc(Assets(), QStringLiteral("Halle"), {true, true, true, true, true});
    aburuntest::AddAucTransaction(Assets(), auc, m - 3, 50, QStringLiteral("Zugang"));
    aburuntest::AddAucTransaction(Assets(), auc, m, 70, QStringLiteral("Zugang"));
    AddCredit(5000);

    QStringList steps;
    int position = 0;
    m_ui->RegisterWindow(QStringLiteral("TBarForm"), [&](calc::TBarForm& bar) {
        QObject::connect(&bar, &calc::TBarForm::progressChanged, [&](int at, int, const QString& text) {
            if (!text.isEmpty() && (steps.isEmpty() || steps.back() != text))
                steps << text;
            position = at;
        });
    });

    Update();
    EXPECT_EQ(steps, (QStringList{"Anfangsbilanz.", "Berechnung Anlagen im Bau", "Berechnung Anlagenbuchhaltung",
                                  QString::fromUtf8("Fördermittelberechnung 1"),
                                  QString::fromUtf8("Fördermittelberechnung 2"), QString::fromUtf8("Kapitalrücklagen"),
                                  QString::fromUtf8("Kapitalrückstellungen"), "Sonderposten", "Beitragsberechnung 1",
                                  "Beitragsberechnung 2", "Kreditberechnung"}));
    EXPECT_EQ(position, 90);
    EXPECT_TRUE(m_ui->messages.empty());

    balance::TBilanz& bilanz = Bilanz();
    EXPECT_NEAR(double(bilanz.GetSachanlagen(0)), 1470, 1e-9);
    EXPECT_NEAR(double(bilanz.GetZweckgebundeneRuecklage(0)), 400, 1e-9);
    EXPECT_NEAR(double(bilanz.GetSonderpostenInvest()), 180, 1e-9);
    EXPECT_NEAR(double(bilanz.GetVBKKreditinstitute(0)), 5000, 1e-9);
    EXPECT_EQ(double(bilanz.GetFoerdermittel(0)), 0);
    EXPECT_EQ(double(bilanz.GetBeitraege(0)), 0);
    // Applied as one change, marked.
    EXPECT_EQ(m_project->Watcher().Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);

    // Again: the reserve starts from the subsidies each time.
    Update();
    EXPECT_NEAR(double(bilanz.GetZweckgebundeneRuecklage(0)), 400, 1e-9);
    EXPECT_NEAR(double(bilanz.GetSachanlagen(0)), 1470, 1e-9);

    // The opening balance dialog's update goes into its value only.
    balance::TBilanzValues cleared = bilanz.Values();
    cleared.sachanlagen[0] = cleared.kreditinstitute[0] = cleared.sonderpostenInvest[0] = 0;
    ASSERT_TRUE(bilanz.Apply(cleared).Ok());
    testsupport::ClearWatchFlags(m_project->Watcher());
    balance::TBilanzValues values = bilanz.Values();
    ASSERT_TRUE(bilanz.UpdateFromData(values, Assets(), m_project->TransactionDB()));
    EXPECT_NEAR(double(values.sachanlagen[0]), 1470, 1e-9);
    EXPECT_NEAR(double(values.kreditinstitute[0]), 5000, 1e-9);
    EXPECT_NEAR(double(values.sonderpostenInvest[0]), 180, 1e-9);
    EXPECT_EQ(double(bilanz.GetSachanlagen(0)), 0);
    EXPECT_EQ(double(bilanz.GetSonderpostenInvest()), 0);
    EXPECT_EQ(m_project->Watcher().Flags(), 0);
}

// With a form the user is asked first; only Yes runs the update.
TEST_F(UpdateFromDataTest, OnlyYesToTheQuestionRunsTheUpdate)
{
    AddAsset(TAsset("Grund", 500, m_month - 1, m_month - 1, 60), finance::kAfaKeine);
    QObject window;
    struct Case {
        platform::MsgButton answer;
        double sachanlagen;
    };
    for (const Case& c : {Case{platform::MbNo, 0}, Case{platform::MbCancel, 0}, Case{platform::MbYes, 500}}) {
        SCOPED_TRACE(c.answer);
        m_ui->messages.clear();
        testsupport::ClearWatchFlags(m_project->Watcher());
        m_ui->answers.push_back(c.answer);
        Update(&window);
        ASSERT_EQ(m_ui->messages.size(), 1u);
        EXPECT_EQ(m_ui->messages[0].kind, platform::MsgKind::Confirmation);
        EXPECT_EQ(m_ui->messages[0].text,
                  QString::fromUtf8("Es wurden Werte verändert die sich möglicherweise\r\nauf die (Plan-) Werte Ihrer "
                                    "Anfangsbilanz auswirken.\r\nSoll die Anfangsbilanz aktualisiert werden ?"));
        EXPECT_EQ(double(Bilanz().GetSachanlagen(0)), c.sachanlagen);
        EXPECT_EQ(m_project->Watcher().GetDataChanged(), c.sachanlagen != 0);
    }
}

// Without the loan table the last step fails: the box names it, and what
// the steps before it set stays.
TEST_F(UpdateFromDataTest, AFailingStepIsNamedAndTheEarlierStepsStay)
{
    TAsset special("Zuschuss", 240, m_month - 6, m_month - 6, 24);
    special.ohneZahlung = true;
    special.sonderposten = true;
    AddAsset(special);
    testsupport::ApplyBalance(Bilanz(), [](balance::TBilanzValues& v) { v.kreditinstitute[0] = 77; });
    ASSERT_TRUE(QFile::remove(Assets().FindWorkFile(QStringLiteral("KREDIT.DB"))));

    Update();
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].kind, platform::MsgKind::Error);
    EXPECT_EQ(m_ui->messages[0].text, kErrorText + QStringLiteral("Kreditberechnung"));
    EXPECT_NEAR(double(Bilanz().GetSachanlagen(0)), 180, 1e-9);
    EXPECT_NEAR(double(Bilanz().GetSonderpostenInvest()), 180, 1e-9);
    EXPECT_EQ(double(Bilanz().GetVBKKreditinstitute(0)), 77);
}

// The additions to provisions: the plans of the accounts marked "in
// Rückstellungen buchen", on the cells whose item is used in the current
// variant. A direct account on cost unit A plans 10, 20, 30; a structure
// account on "Werkstatt" 1, 2, 3. No addition from: the same structure
// account on "Lager" without a plan cell, on "Halle" with a plan whose
// item is not used, and an unmarked account with a used plan.
TEST_F(UpdateFromDataTest, ProvisionsAddThePlansOfUsedCellsOfMarkedAccounts)
{
    structure::TStrukt& centres = m_project->Strukt(structure::StructureKind::KST);
    model::TNode* lager = centres.AddChildNode(centres.Root(), QStringLiteral("Lager"));
    model::TNode* halle = centres.AddChildNode(centres.Root(), QStringLiteral("Halle"));
    structure::TStrukt& accounts = m_project->Strukt(structure::StructureKind::KA);
    const auto account = [&](const char* branch, const QString& name, bool provisions) {
        model::TNode* node =
            accounts.AddChildNode(ChildNamed(ChildNamed(accounts.Root(), QString::fromUtf8(branch)),
                                             QStringLiteral("Kosten")),
                                  name);
        std::unique_ptr<structure::TInhalt> contents = accounts.CreateContents(node);
        auto& ka = dynamic_cast<structure::TKAInhalt&>(*contents);
        ka.SetBooksProvisions(provisions);
        ka.Commit();
        m_project->Accounts().TakeFlags(ka);
        return IdOf(node);
    };
    const std::int32_t direct = account("direkte Kosten/Erlöse", QStringLiteral("Garantie"), true);
    const std::int32_t structural = account("Strukturkosten/-erlöse", QStringLiteral("Pensionen"), true);
    const std::int32_t plain = account("Strukturkosten/-erlöse", QStringLiteral("Miete"), false);

    const auto cell = [&](structure::TCube items, structure::TCube plans, std::int32_t node, std::int32_t id,
                          int kind, bool used, std::vector<double> values) {
        model::TAlea& itemCube = m_project->Cube(items);
        std::unique_ptr<model::TAleaObject> item = itemCube.GetPrototype()->Create();
        auto& accountItem = dynamic_cast<structure::TKAItem&>(*item);
        structure::TTabInhalt::SetAccountItemUsed(m_project->Accounts(), accountItem, kind, id, used);
        for (int slot = 0; slot < 5; ++slot)
            accountItem.ChangeStatus(slot, 0x01, used);
        itemCube.SetObject({node, id}, item.get());
        if (values.empty())
            return;
        model::TAleaZD plan(kPeriods);
        for (std::size_t p = 0; p < values.size(); ++p)
            plan.GetValues().SetItem(int(p), values[p]);
        m_project->Cube(plans).SetObject({node, id}, &plan);
    };
    using structure::kEKCube, structure::kEKZDCube, structure::kGKCube, structure::kGKZDCube;
    cell(kEKCube, kEKZDCube, IdOf(m_unit), direct, structure::kKADirect, true, {10, 20, 30});
    cell(kGKCube, kGKZDCube, Werkstatt(), structural, structure::kKAStructure, true, {1, 2, 3});
    cell(kGKCube, kGKZDCube, IdOf(lager), structural, structure::kKAStructure, true, {});
    cell(kGKCube, kGKZDCube, IdOf(halle), structural, structure::kKAStructure, false, {100, 100, 100});
    cell(kGKCube, kGKZDCube, Werkstatt(), plain, structure::kKAStructure, true, {1000, 1000, 1000});

    testsupport::ApplyBalance(Bilanz(), [](balance::TBilanzValues& v) { v.rueckstellungen.zufuehrung.SetItem(0, 5); });
    Update();
    std::vector<double> additions;
    for (int p = 0; p < kPeriods; ++p)
        additions.push_back(double(Bilanz().GetRSZufuehrung(p)));
    EXPECT_EQ(additions, (std::vector<double>{11, 22, 33}));
}

// The provisions' rule holds for the update as for a dialog: when the plan
// no longer covers a release, the whole update is refused with the rule's
// message and nothing changes, the asset's slot included.
TEST_F(UpdateFromDataTest, AnUpdateThatTakesAStandBelowZeroIsRefusedWhole)
{
    AddAsset(TAsset("Grund", 500, m_month - 1, m_month - 1, 60), finance::kAfaKeine);
    balance::TBilanzValues values = Bilanz().Values();
    values.rueckstellungen.zufuehrung.SetItem(0, 5);
    values.rueckstellungen.aufloesung.SetItem(0, 5);
    ASSERT_TRUE(Bilanz().Apply(values).Ok());
    testsupport::ClearWatchFlags(m_project->Watcher());

    Update();
    EXPECT_EQ(m_ui->MessageTexts(),
              QStringList{QStringLiteral("Die Auflösung in Periode 1 ist größer als der Stand der Rückstellungen.")});
    EXPECT_TRUE(Bilanz().Values() == values);
    EXPECT_EQ(double(Bilanz().GetSachanlagen(0)), 0);
    EXPECT_EQ(m_project->Watcher().Flags(), 0);
}

} // namespace
