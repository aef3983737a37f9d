// A small model built through the wired structure: trees, parameter tables,
// global parameters and accounts, calculated, saved, loaded into fresh
// objects in the project-open order and calculated again.

#include "structure/structurewiring.h"

#include "structure/cubeitems.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "structure/units.h"

#include "model/alea.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "platform/db/database.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <array>
#include <map>

using namespace structure;

namespace {

using V = std::vector<double>;

QString Ref(const model::THandleObject* item)
{
    return QLatin1Char('#') + QString::number(item->Handle()) + QStringLiteral("#(T)");
}

model::TSourceRec Formula(const QString& text)
{
    model::TSourceRec record;
    record.formula = text;
    return record;
}

model::TZD TimeCourse(const V& values)
{
    model::TZD zd;
    for (std::size_t i = 0; i < values.size(); ++i)
        zd.Values().SetItem(int(i), values[i]);
    return zd;
}

V Values(const model::TRealList* list)
{
    V values;
    if (list)
        for (int i = 0; i < list->Count(); ++i)
            values.push_back(double(list->GetItem(i)));
    return values;
}

V Stored(model::TAlea& cube, std::initializer_list<std::int32_t> coordinate)
{
    model::TAleaObjectRef cell(cube.GetObject(coordinate, false));
    const auto* list = dynamic_cast<const model::TAleaRealList*>(cell.get());
    return list ? Values(&list->Values()) : V{};
}

model::TNode* ChildNamed(model::TNode* parent, const QString& text)
{
    for (int i = 0; i < parent->ChildCount(); ++i)
        if (parent->GetChild(i)->GetCaption() == text)
            return parent->GetChild(i);
    return nullptr;
}

// The three trees as their windows would hold them, made after the wiring
// and registered as the program's trees.
struct TTrees {
    std::array<std::unique_ptr<TStrukt>, 3> trees;

    TTrees()
    {
        for (StructureKind kind : {StructureKind::KST, StructureKind::KA, StructureKind::KT}) {
            trees[std::size_t(kind)] = std::make_unique<TStrukt>(kind);
            SetStrukt(kind, trees[std::size_t(kind)].get());
        }
    }
    TStrukt& KST() { return *trees[0]; }
    TStrukt& KA() { return *trees[1]; }
    TStrukt& KT() { return *trees[2]; }
};

// What one calculation gives, by name.
using TResults = std::map<QString, V>;

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::db::TvrBase().SetPath(m_folder.Path());
        m_savedLength = model::SeriesLength;
        model::SeriesLength = 3;
        model::PlanTime().SetPeriodCount(3);
        ForgetLists();
    }

    void TearDown() override
    {
        ForgetLists();
        model::SeriesLength = m_savedLength;
        shell::WatchIt().SetNeedsRecalc(false);
        shell::WatchIt().SetDataChanged(false);
        platform::db::TvrBase().SetPath(QString());
    }

    // The program-wide lists as a program start leaves them.
    static void ForgetLists()
    {
        GlobalParams().Clear();
        KAList().Clear();
        UnitList().Clear();
    }

    // A cost-unit or cost-centre leaf uses the parameter's column 0 with its
    // own time course.
    static void UseOwnValues(TTabInhalt& contents, int row, const V& values)
    {
        contents.SetCellUsed(row, 0, true);
        TTabItem* item = contents.GetItem(row, 0);
        item->SetModeLocal(true);
        item->SetZDMode(true);
        item->SetGlobal(false);
        item->SetZD(std::make_unique<model::TZD>(TimeCourse(values)));
    }

    // The account is booked on the node: a used item in the account cube.
    static void BookAccount(model::TAlea& cube, std::int32_t node, int kind, std::int32_t account)
    {
        std::unique_ptr<model::TAleaObject> item = cube.GetPrototype()->Create();
        TTabInhalt::SetAccountItemUsed(dynamic_cast<TKAItem&>(*item), kind, account, true);
        cube.SetObject({node, account}, item.get());
    }

    // Everything the test checks after a calculation.
    TResults Collect(TStructureModel& model, TTrees& trees)
    {
        TResults r;
        model::TAlea& ktResu = model.GetCube(TStructureModel::kKTResuCube);
        model::TAlea& kstResu = model.GetCube(TStructureModel::kKSTResuCube);
        model::TAlea& ekResu = model.GetCube(TStructureModel::kEKResuCube);
        model::TAlea& gkResu = model.GetCube(TStructureModel::kGKResuCube);
        const std::int32_t menge = model.ktParams.GetParam(0)->GetId();
        const std::int32_t preis = model.ktParams.GetParam(1)->GetId();
        const std::int32_t flaeche = model.kstParams.GetParam(0)->GetId();
        const std::int32_t material = KAList().GetAccountId(kKADirect, 0);
        const std::int32_t miete = KAList().GetAccountId(kKAStructure, 0);
        const auto id = [](TStrukt& tree, const char* path) {
            model::TNode* node = tree.Root();
            for (const QString& part : QString::fromUtf8(path).split(QLatin1Char('/'), Qt::SkipEmptyParts))
                node = node ? ChildNamed(node, part) : nullptr;
            return node ? NodeDataOf(node)->GetId() : -1;
        };
        const std::int32_t a = id(trees.KT(), "Produkt A");
        const std::int32_t b = id(trees.KT(), "Produkt B");
        const std::int32_t ktRoot = id(trees.KT(), "");
        const std::int32_t f = id(trees.KST(), "Fertigung");
        const std::int32_t v = id(trees.KST(), "Verwaltung");
        const std::int32_t kstRoot = id(trees.KST(), "");
        r["Menge A"] = Stored(ktResu, {a, menge, 0});
        r["Menge B"] = Stored(ktResu, {b, menge, 0});
        r["Menge Wurzel"] = Stored(ktResu, {ktRoot, menge, 0});
        r["Preis A"] = Stored(ktResu, {a, preis, 0});
        r["Preis Wurzel"] = Stored(ktResu, {ktRoot, preis, 0});
        r["Fläche F"] = Stored(kstResu, {f, flaeche, 0});
        r["Fläche V"] = Stored(kstResu, {v, flaeche, 0});
        r["Fläche Wurzel"] = Stored(kstResu, {kstRoot, flaeche, 0});
        r["Material A"] = Stored(ekResu, {a, material});
        r["Material B"] = Stored(ekResu, {b, material});
        r["Material Wurzel"] = Stored(ekResu, {ktRoot, material});
        r["Miete F"] = Stored(gkResu, {f, miete});
        r["Miete V"] = Stored(gkResu, {v, miete});
        r["Miete Wurzel"] = Stored(gkResu, {kstRoot, miete});
        for (int i = 0; i < GlobalParams().Count(); ++i)
            r[GlobalParams().GetParam(i)->GetName()] = Values(GlobalParams().GetParam(i)->GetValues());
        return r;
    }

    testsupport::TempFolder m_folder;
    std::int16_t m_savedLength = 0;
};

// Worked out by hand, periods 1 to 3:
//   global parameter "Index" (time course)            1    2    3
//   cost units, "Menge" own time courses:  A         10   20   30
//                                          B          5    5    5
//                                          root      15   25   35
//   "Preis" = Menge * 2 (the table's rule):  A       20   40   60
//                                          root      30   50   70
//   global "Gesamt" = Index * 100 + Menge at the cost-unit root
//                                                   115  225  335
//   cost centres, "Fläche": Fertigung own time course 100 100 100
//                          Verwaltung = Index * 10 (the table's rule)
//                                                    10   20   30
//                          root                     110  120  130
//   direct account "Material" = Menge * 3:  A        30   60   90
//                                          B         15   15   15
//                                          root      45   75  105
//   structure account "Miete" = Fläche * 5 + Gesamt:
//                          Fertigung                615  725  835
//                          Verwaltung               165  325  485
//                          root                     780 1050 1320
const TResults kExpected = {
    {QStringLiteral("Index"), {1, 2, 3}},
    {QStringLiteral("Gesamt"), {115, 225, 335}},
    {QStringLiteral("Menge A"), {10, 20, 30}},
    {QStringLiteral("Menge B"), {5, 5, 5}},
    {QStringLiteral("Menge Wurzel"), {15, 25, 35}},
    {QStringLiteral("Preis A"), {20, 40, 60}},
    {QStringLiteral("Preis Wurzel"), {30, 50, 70}},
    {QStringLiteral("Fläche F"), {100, 100, 100}},
    {QStringLiteral("Fläche V"), {10, 20, 30}},
    {QStringLiteral("Fläche Wurzel"), {110, 120, 130}},
    {QStringLiteral("Material A"), {30, 60, 90}},
    {QStringLiteral("Material B"), {15, 15, 15}},
    {QStringLiteral("Material Wurzel"), {45, 75, 105}},
    {QStringLiteral("Miete F"), {615, 725, 835}},
    {QStringLiteral("Miete V"), {165, 325, 485}},
    {QStringLiteral("Miete Wurzel"), {780, 1050, 1320}},
};

TEST_F(ModelTest, BuildCalculateSaveLoadAndCalculateAgain)
{
    const QString folder = m_folder.Path();
    const QStringList timeCourseCubes = {QStringLiteral("EKZDS.ALE"), QStringLiteral("GKZDS.ALE"),
                                         QStringLiteral("KAZDS.ALE"), QStringLiteral("KTZD.ALE"),
                                         QStringLiteral("KSTZD.ALE")};
    std::map<QString, std::int32_t> useCounts;
    {
        TStructureModel model(folder);
        WireStructure(model);
        TTrees trees;

        // Parameter tables.
        auto mengeParam = model.ktParams.NewParam();
        mengeParam->SetName(QStringLiteral("Menge"));
        mengeParam->SetUnitName(QStringLiteral("Stück"));
        TParam* menge = model.ktParams.AddParam(std::move(mengeParam));
        auto preisParam = model.ktParams.NewParam();
        preisParam->SetName(QStringLiteral("Preis"));
        TParam* preis = model.ktParams.AddParam(std::move(preisParam));
        TTabObject* preisCell = model.ktParams.GetCell(1, 0);
        preisCell->SetCellMode(0);
        preisCell->SetFormula(Formula(Ref(menge) + QStringLiteral(" * 2")));
        UnitList().AddUnit(QStringLiteral("Stück"));

        auto flaecheParam = model.kstParams.NewParam();
        flaecheParam->SetName(QStringLiteral("Fläche"));
        TParam* flaeche = model.kstParams.AddParam(std::move(flaecheParam));

        // Global parameters: "Gesamt" reads "Index" and the cost-unit parameter.
        auto indexParam = std::make_unique<TGlobalParam>(&GlobalParams());
        indexParam->SetName(QStringLiteral("Index"));
        indexParam->SetZD(TimeCourse({1, 2, 3}));
        TGlobalParam* index = GlobalParams().AddParam(std::move(indexParam));
        auto gesamtParam = std::make_unique<TGlobalParam>(&GlobalParams());
        gesamtParam->SetName(QStringLiteral("Gesamt"));
        gesamtParam->SetMode(TGlobalParam::kModeFormula);
        TGlobalParam* gesamt = GlobalParams().AddParam(std::move(gesamtParam));
        gesamt->SetFormula(Formula(Ref(index) + QStringLiteral(" * 100 + ") + Ref(menge)));
        EXPECT_EQ(GlobalParams().GetKTRefs(), 1);

        TTabObject* flaecheCell = model.kstParams.GetCell(0, 0);
        flaecheCell->SetCellMode(0);
        flaecheCell->SetFormula(Formula(Ref(index) + QStringLiteral(" * 10")));

        // A cost-unit group distributed by "Menge".
        QString groupName;
        platform::ScriptedUiGuard ui;
        ui->inputs.push_back(QStringLiteral("Großserie"));
        ASSERT_TRUE(model.ktGroups.NewGroupe(groupName));
        model.ktGroups.GetGroupe(1)->SetParam(menge);

        // Cost units under the default tree.
        model::TNode* a = trees.KT().AddChildNode(trees.KT().Root(), QStringLiteral("Produkt A"));
        model::TNode* b = trees.KT().AddChildNode(trees.KT().Root(), QStringLiteral("Produkt B"));
        ASSERT_EQ(NodeDataOf(a)->GetId(), 11);
        ASSERT_EQ(NodeDataOf(b)->GetId(), 12);
        for (auto [node, values] : {std::pair{a, V{10, 20, 30}}, std::pair{b, V{5, 5, 5}}}) {
            TKTInhalt contents(node, &trees.KT().NodeStore());
            UseOwnValues(contents, 0, values);
            contents.SetCellUsed(1, 0, true);
            contents.Commit();
        }
        {
            TKTInhalt contents(b, &trees.KT().NodeStore());
            contents.SetGroupeId(model.ktGroups.GetGroupe(1)->GetId());
            contents.Commit();
        }

        // Cost centres.
        model::TNode* f = trees.KST().AddChildNode(trees.KST().Root(), QStringLiteral("Fertigung"));
        model::TNode* v = trees.KST().AddChildNode(trees.KST().Root(), QStringLiteral("Verwaltung"));
        {
            TKSTInhalt contents(f, &trees.KST().NodeStore());
            UseOwnValues(contents, 0, {100, 100, 100});
            contents.Commit();
        }
        {
            TKSTInhalt contents(v, &trees.KST().NodeStore());
            contents.SetCellUsed(0, 0, true); // the table's rule
            contents.Commit();
        }

        // Accounts under the fixed branches "Kosten".
        model::TNode* ka = trees.KA().Root();
        model::TNode* directCosts = ChildNamed(ChildNamed(ka, QStringLiteral("direkte Kosten/Erlöse")),
                                               QStringLiteral("Kosten"));
        model::TNode* structureCosts = ChildNamed(ChildNamed(ka, QStringLiteral("Strukturkosten/-erlöse")),
                                                  QStringLiteral("Kosten"));
        ASSERT_NE(directCosts, nullptr);
        ASSERT_NE(structureCosts, nullptr);
        const auto addAccount = [&](model::TNode* branch, const QString& name, const QString& formula) {
            model::TNode* node = trees.KA().AddChildNode(branch, name);
            std::unique_ptr<TInhalt> contents = trees.KA().CreateContents(node);
            auto& account = dynamic_cast<TKAInhalt&>(*contents);
            account.SetFormula(Formula(formula));
            account.Commit();
            KAList().TakeFlags(account); // the account dialog's OK
            return NodeDataOf(node)->GetId();
        };
        const std::int32_t material = addAccount(directCosts, QStringLiteral("Material"),
                                                 Ref(menge) + QStringLiteral(" * 3"));
        const std::int32_t miete = addAccount(structureCosts, QStringLiteral("Miete"),
                                              Ref(flaeche) + QStringLiteral(" * 5 + ") + Ref(gesamt));
        ASSERT_EQ(KAList().GetCount(kKADirect), 1);
        ASSERT_EQ(KAList().GetCount(kKAStructure), 1);
        EXPECT_EQ(KAList().GetAccountId(kKADirect, 0), material);
        for (std::int32_t node : {11, 12})
            BookAccount(model.GetCube(TStructureModel::kEKCube), node, kKADirect, material);
        for (std::int32_t node : {NodeDataOf(f)->GetId(), NodeDataOf(v)->GetId()})
            BookAccount(model.GetCube(TStructureModel::kGKCube), node, kKAStructure, miete);
        EXPECT_EQ(NodeDataOf(KAList().GetAccountNode(kKADirect, 0))->GetLinkCount(), 2);

        CalculateStructures(nullptr, nullptr, kCalcDistributeDirectCosts);
        const TResults first = Collect(model, trees);
        for (const auto& [name, values] : kExpected)
            EXPECT_EQ(first.at(name), values) << name.toStdString();

        useCounts["Index"] = index->GetUseCount();     // Gesamt, the cost-centre rule
        useCounts["Gesamt"] = gesamt->GetUseCount();   // Miete
        useCounts["Menge"] = menge->GetUseCount();     // Preis, Gesamt, Material, the group
        useCounts["Fläche"] = flaeche->GetUseCount();  // Miete
        useCounts["Preis"] = preis->GetUseCount();
        EXPECT_EQ(useCounts["Index"], 2);
        EXPECT_EQ(useCounts["Gesamt"], 1);
        EXPECT_EQ(useCounts["Menge"], 4);
        EXPECT_EQ(useCounts["Fläche"], 1);

        // The project save: every member into the working folder. The
        // variant store keeps the time-course cubes of the shown variant.
        GlobalParams().SaveToFile();
        trees.KT().SaveToProject();
        trees.KST().SaveToProject();
        trees.KA().SaveToProject();
        for (const QString& name : timeCourseCubes)
            for (int cube = TStructureModel::kEKZDCube; cube <= TStructureModel::kKSTZDCube; ++cube)
                if (model.GetCube(TStructureModel::Cube(cube)).GetArchiveName().endsWith(name))
                    model.GetCube(TStructureModel::Cube(cube)).SaveToArchive(false);
        ForgetLists(); // the lists would name nodes that go with the trees
    }
    for (const char* member : {"GPARAMS.PRM", "KSTSTRCT.STR", "KASTRCT.STR", "MGSTRCT.STR"})
        EXPECT_TRUE(QFileInfo(m_folder.File(QString::fromLatin1(member))).isFile()) << member;

    // Fresh objects, loaded in the project-open order.
    TStructureModel model(folder);
    WireStructure(model);
    TTrees trees;
    GlobalParams().LoadFromFile();
    trees.KT().LoadFromProject();
    trees.KST().LoadFromProject();
    GlobalParams().ResolveReferences();
    trees.KA().LoadFromProject();
    for (int cube = TStructureModel::kEKZDCube; cube <= TStructureModel::kKSTZDCube; ++cube)
        model.GetCube(TStructureModel::Cube(cube)).LoadFromArchive(true);

    ASSERT_EQ(model.ktParams.Count(), 2);
    ASSERT_EQ(model.kstParams.Count(), 1);
    ASSERT_EQ(GlobalParams().Count(), 2);
    EXPECT_EQ(GlobalParams().GetKTRefs(), 1);
    EXPECT_EQ(UnitList().IndexOf(QStringLiteral("stück")), 0);
    ASSERT_EQ(model.ktGroups.Count(), 2);
    EXPECT_EQ(model.ktGroups.GetGroupe(1)->GetParam(), model.ktParams.GetParam(0));
    EXPECT_EQ(model.ktGroups.GetGroupe(1)->GetUseCount(), 1);
    {
        TKTInhalt b(trees.KT().FindNodeById(12), &trees.KT().NodeStore());
        EXPECT_EQ(b.GetGroupeId(), model.ktGroups.GetGroupe(1)->GetId());
    }
    ASSERT_EQ(KAList().GetCount(kKADirect), 1);
    ASSERT_EQ(KAList().GetCount(kKAStructure), 1);
    EXPECT_EQ(KAList().GetAccountName(kKAStructure, 0), QStringLiteral("Miete"));
    EXPECT_EQ(NodeDataOf(KAList().GetAccountNode(kKADirect, 0))->GetLinkCount(), 2);
    // Use counts travel with the items; loading does not recount them.
    EXPECT_EQ(GlobalParams().GetParam(0)->GetUseCount(), useCounts["Index"]);
    EXPECT_EQ(GlobalParams().GetParam(1)->GetUseCount(), useCounts["Gesamt"]);
    EXPECT_EQ(model.ktParams.GetParam(0)->GetUseCount(), useCounts["Menge"]);
    EXPECT_EQ(model.ktParams.GetParam(1)->GetUseCount(), useCounts["Preis"]);
    EXPECT_EQ(model.kstParams.GetParam(0)->GetUseCount(), useCounts["Fläche"]);

    // Nothing is calculated before the calculation.
    EXPECT_EQ(Collect(model, trees).at(QStringLiteral("Miete Wurzel")), V{});
    CalculateStructures(nullptr, nullptr, kCalcDistributeDirectCosts);
    const TResults second = Collect(model, trees);
    for (const auto& [name, values] : kExpected)
        EXPECT_EQ(second.at(name), values) << name.toStdString();
}

// The account list follows the registered accounts tree and its node store:
// a tree made anew, and a tree that goes.
TEST_F(ModelTest, AccountListFollowsTheRegisteredAccountsTree)
{
    TStructureModel model(m_folder.Path());
    WireStructure(model);
    {
        TTrees trees;
        EXPECT_EQ(KAList().AccountTree(), &trees.KA().Tree());
        EXPECT_EQ(KAServices().nodeStore, &trees.KA().NodeStore());
        trees.KA().BuildDefaultTree(); // a new node store
        EXPECT_EQ(KAServices().nodeStore, &trees.KA().NodeStore());
        // Absolute indexes count from the root "Konten".
        EXPECT_EQ(KAList().AbsoluteIndex(trees.KA().Root()), 0);
        EXPECT_EQ(TStrukt::Position(trees.KA().Root()), 0);
    }
    EXPECT_EQ(KAList().AccountTree(), nullptr);
    EXPECT_EQ(KAServices().nodeStore, nullptr);
}

// The account list travels inside the accounts tree's member and names its
// nodes by position: it is checked against the tree being loaded, so a bad
// list is found before anything is replaced.
TEST_F(ModelTest, AccountListIsCheckedAgainstTheTreeBeingLoaded)
{
    TStructureModel model(m_folder.Path());
    WireStructure(model);
    TTrees trees;
    model::TNode* costs = ChildNamed(ChildNamed(trees.KA().Root(), QStringLiteral("direkte Kosten/Erlöse")),
                                     QStringLiteral("Kosten"));
    trees.KA().AddChildNode(costs, QStringLiteral("Material"));
    ASSERT_EQ(KAList().GetCount(kKADirect), 1);
    const QByteArray good = KAList().SaveToBytes();
    // Counters (16 bytes), no key accounts (4), one direct account (4 + 10:
    // attribute, flags, id, then at 30 its absolute index: 4, below
    // "Konten", "direkte Kosten/Erlöse", "Erlöse" and "Kosten"), no
    // structure and no neutral accounts. The tree has 11 nodes.
    ASSERT_EQ(good.size(), 42);
    ASSERT_EQ(good.mid(30, 4), testsupport::Bytes({4, 0, 0, 0}));
    QByteArray beyond = good;
    beyond[30] = char(11);

    const TSideFile side = StruktEnvironment(StructureKind::KA).accountList;
    ASSERT_TRUE(side.checkWithTree);
    const auto check = [&](const QByteArray& bytes) {
        const QString path = m_folder.File(QStringLiteral("CHECK.LST"));
        testsupport::WriteAll(path, bytes);
        side.checkWithTree(path, trees.KA().Tree());
    };
    EXPECT_NO_THROW(check(good));
    EXPECT_THROW(check(beyond), platform::EInOutError);
    // A missing list is a damaged member.
    EXPECT_THROW(side.checkWithTree(m_folder.File(QStringLiteral("NONE.LST")), trees.KA().Tree()),
                 platform::EInOutError);
    // The list itself was not touched.
    EXPECT_EQ(KAList().SaveToBytes(), good);
}

} // namespace
