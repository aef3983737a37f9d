// A small model built through its one owner, TPlanModel: trees, parameter
// tables, global parameters and accounts, calculated, saved, loaded into a
// fresh model in the project-open order and calculated again.

#include "structure/planmodel.h"

#include "structure/cubeitems.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"
#include "structure/units.h"

#include "calc/baboptions.h"
#include "calc/calcform.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/vari.h"
#include "model/alea.h"
#include "model/archive.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/options.h"
#include "model/projectversion.h"
#include "model/reallist.h"
#include "model/texts.h"
#include "platform/db/database.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/settings.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <array>
#include <map>

using namespace structure;
using namespace structuretest;
using testsupport::Hex;

namespace {

// What one calculation gives, by name.
using TResults = std::map<QString, V>;

class ModelTest : public ::testing::Test {
protected:
    // The account is booked on the node: a used item in the account cube.
    static void BookAccount(TPlanModel& model, TCube cube, std::int32_t node, int kind, std::int32_t account)
    {
        model::TAlea& items = model.Cube(cube);
        std::unique_ptr<model::TAleaObject> item = items.GetPrototype()->Create();
        TTabInhalt::SetAccountItemUsed(model.Accounts(), dynamic_cast<TKAItem&>(*item), kind, account, true);
        items.SetObject({node, account}, item.get());
    }

    // Everything the test checks after a calculation.
    static TResults Collect(TPlanModel& model)
    {
        TResults r;
        model::TAlea& ktResu = model.Cube(kKTResuCube);
        model::TAlea& kstResu = model.Cube(kKSTResuCube);
        model::TAlea& ekResu = model.Cube(kEKResuCube);
        model::TAlea& gkResu = model.Cube(kGKResuCube);
        const std::int32_t menge = model.KTParams().GetParam(0)->GetId();
        const std::int32_t preis = model.KTParams().GetParam(1)->GetId();
        const std::int32_t flaeche = model.KSTParams().GetParam(0)->GetId();
        const std::int32_t material = model.Accounts().GetAccountId(kKADirect, 0);
        const std::int32_t miete = model.Accounts().GetAccountId(kKAStructure, 0);
        const auto id = [&model](StructureKind kind, const char* path) {
            model::TNode* node = model.Strukt(kind).Root();
            for (const QString& part : QString::fromUtf8(path).split(QLatin1Char('/'), Qt::SkipEmptyParts))
                node = node ? ChildNamed(node, part) : nullptr;
            return node ? NodeDataOf(node)->GetId() : -1;
        };
        const std::int32_t a = id(StructureKind::KT, "Produkt A");
        const std::int32_t b = id(StructureKind::KT, "Produkt B");
        const std::int32_t ktRoot = id(StructureKind::KT, "");
        const std::int32_t f = id(StructureKind::KST, "Fertigung");
        const std::int32_t v = id(StructureKind::KST, "Verwaltung");
        const std::int32_t kstRoot = id(StructureKind::KST, "");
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
        const TGlobalParamList& globals = model.GlobalParams();
        for (int i = 0; i < globals.Count(); ++i)
            r[globals.GetParam(i)->GetName()] = Values(globals.GetParam(i)->GetValues());
        return r;
    }

    testsupport::TempFolder m_folder;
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
    std::map<QString, std::int32_t> useCounts;
    {
        TPlanModel model{folder};
        model.Time().SetPeriodCount(3);
        // No assets; no direct costs go on to cost centres.
        TNoAssets assets;
        TDirectCostsLog directCosts;
        model.SetAssetBooking(&assets);
        model.SetDirectCosts(&directCosts);
        TStrukt& kt = model.Strukt(StructureKind::KT);
        TStrukt& kst = model.Strukt(StructureKind::KST);
        TStrukt& ka = model.Strukt(StructureKind::KA);
        TGlobalParamList& globals = model.GlobalParams();

        // Parameter tables.
        auto mengeParam = model.KTParams().NewParam();
        mengeParam->SetName(QStringLiteral("Menge"));
        mengeParam->SetUnitName(QStringLiteral("Stück"));
        TParam* menge = model.KTParams().AddParam(std::move(mengeParam));
        auto preisParam = model.KTParams().NewParam();
        preisParam->SetName(QStringLiteral("Preis"));
        TParam* preis = model.KTParams().AddParam(std::move(preisParam));
        TTabObject* preisCell = model.KTParams().GetCell(1, 0);
        preisCell->SetCellMode(0);
        preisCell->SetFormula(Formula(RefT(menge) + QStringLiteral(" * 2")));
        model.Units().AddUnit(QStringLiteral("Stück"));

        auto flaecheParam = model.KSTParams().NewParam();
        flaecheParam->SetName(QStringLiteral("Fläche"));
        TParam* flaeche = model.KSTParams().AddParam(std::move(flaecheParam));

        // Global parameters: "Gesamt" reads "Index" and the cost-unit parameter.
        auto indexParam = std::make_unique<TGlobalParam>(globals);
        indexParam->SetName(QStringLiteral("Index"));
        indexParam->SetZD(TimeCourse({1, 2, 3}));
        TGlobalParam* index = globals.AddParam(std::move(indexParam));
        auto gesamtParam = std::make_unique<TGlobalParam>(globals);
        gesamtParam->SetName(QStringLiteral("Gesamt"));
        gesamtParam->SetMode(TGlobalParam::kModeFormula);
        TGlobalParam* gesamt = globals.AddParam(std::move(gesamtParam));
        gesamt->SetFormula(Formula(RefT(index) + QStringLiteral(" * 100 + ") + RefT(menge)));
        EXPECT_EQ(globals.GetKTRefs(), 1);

        TTabObject* flaecheCell = model.KSTParams().GetCell(0, 0);
        flaecheCell->SetCellMode(0);
        flaecheCell->SetFormula(Formula(RefT(index) + QStringLiteral(" * 10")));

        // A cost-unit group distributed by "Menge".
        QString groupName;
        platform::ScriptedUiGuard ui;
        ui->inputs.push_back(QStringLiteral("Großserie"));
        ASSERT_TRUE(model.KTGroups().NewGroupe(groupName));
        model.KTGroups().GetGroupe(1)->SetParam(menge);

        // Cost units under the default tree.
        model::TNode* a = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt A"));
        model::TNode* b = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt B"));
        ASSERT_EQ(NodeDataOf(a)->GetId(), 11);
        ASSERT_EQ(NodeDataOf(b)->GetId(), 12);
        for (auto [node, values] : {std::pair{a, V{10, 20, 30}}, std::pair{b, V{5, 5, 5}}}) {
            TKTInhalt contents(model, node);
            UseOwnValues(contents, 0, 0, values);
            contents.SetCellUsed(1, 0, true);
            contents.Commit();
        }
        {
            TKTInhalt contents(model, b);
            contents.SetGroupeId(model.KTGroups().GetGroupe(1)->GetId());
            contents.Commit();
        }

        // Cost centres.
        model::TNode* f = kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung"));
        model::TNode* v = kst.AddChildNode(kst.Root(), QStringLiteral("Verwaltung"));
        {
            TKSTInhalt contents(model, f);
            UseOwnValues(contents, 0, 0, {100, 100, 100});
            contents.Commit();
        }
        {
            TKSTInhalt contents(model, v);
            contents.SetCellUsed(0, 0, true); // the table's rule
            contents.Commit();
        }

        // Accounts under the fixed branches "Kosten".
        model::TNode* directCostsBranch =
            ChildNamed(ChildNamed(ka.Root(), QStringLiteral("direkte Kosten/Erlöse")), QStringLiteral("Kosten"));
        model::TNode* structureCosts =
            ChildNamed(ChildNamed(ka.Root(), QStringLiteral("Strukturkosten/-erlöse")), QStringLiteral("Kosten"));
        ASSERT_NE(directCostsBranch, nullptr);
        ASSERT_NE(structureCosts, nullptr);
        const auto addAccount = [&](model::TNode* branch, const QString& name, const QString& formula) {
            model::TNode* node = ka.AddChildNode(branch, name);
            std::unique_ptr<TInhalt> contents = ka.CreateContents(node);
            auto& account = dynamic_cast<TKAInhalt&>(*contents);
            account.SetFormula(Formula(formula));
            account.Commit();
            model.Accounts().TakeFlags(account); // the account dialog's OK
            return NodeDataOf(node)->GetId();
        };
        const std::int32_t material =
            addAccount(directCostsBranch, QStringLiteral("Material"), RefT(menge) + QStringLiteral(" * 3"));
        const std::int32_t miete = addAccount(structureCosts, QStringLiteral("Miete"),
                                              RefT(flaeche) + QStringLiteral(" * 5 + ") + RefT(gesamt));
        ASSERT_EQ(model.Accounts().GetCount(kKADirect), 1);
        ASSERT_EQ(model.Accounts().GetCount(kKAStructure), 1);
        EXPECT_EQ(model.Accounts().GetAccountId(kKADirect, 0), material);
        for (std::int32_t node : {11, 12})
            BookAccount(model, kEKCube, node, kKADirect, material);
        for (std::int32_t node : {NodeDataOf(f)->GetId(), NodeDataOf(v)->GetId()})
            BookAccount(model, kGKCube, node, kKAStructure, miete);
        EXPECT_EQ(NodeDataOf(model.Accounts().GetAccountNode(kKADirect, 0))->GetLinkCount(), 2);

        CalculateStructures(model, nullptr, nullptr, kCalcDistributeDirectCosts);
        const TResults first = Collect(model);
        for (const auto& [name, values] : kExpected)
            EXPECT_EQ(first.at(name), values) << name.toStdString();
        // Both leaf cost centres asked the asset register; the direct costs
        // were emptied first and distributed after both trees.
        EXPECT_EQ(assets.booked, (std::vector<std::int32_t>{IdOf(f), IdOf(v)}));
        EXPECT_EQ(directCosts.log, (std::vector<std::string>{"clear", "distribute 10 at no form"}));

        useCounts["Index"] = index->GetUseCount();     // Gesamt, the cost-centre rule
        useCounts["Gesamt"] = gesamt->GetUseCount();   // Miete
        useCounts["Menge"] = menge->GetUseCount();     // Preis, Gesamt, Material, the group
        useCounts["Fläche"] = flaeche->GetUseCount();  // Miete
        useCounts["Preis"] = preis->GetUseCount();
        EXPECT_EQ(useCounts["Index"], 2);
        EXPECT_EQ(useCounts["Gesamt"], 1);
        EXPECT_EQ(useCounts["Menge"], 4);
        EXPECT_EQ(useCounts["Fläche"], 1);

        // The project save: every member into the working folder, in the
        // order of the save.
        model.Options().SaveToFile();
        model.Vari().SaveToArchive();
        kt.SaveToProject();
        kst.SaveToProject();
        globals.SaveToFile();
        ka.SaveToProject();
    }
    EXPECT_FALSE(HasCurrentModel());
    for (const char* member : {"OPTIONS.OPT", "VARIS.VAR", "GPARAMS.PRM", "KSTSTRCT.STR", "KASTRCT.STR",
                               "MGSTRCT.STR"})
        EXPECT_TRUE(QFileInfo(m_folder.File(QString::fromLatin1(member))).isFile()) << member;

    // A fresh model, loaded in the project-open order.
    TPlanModel model{folder};
    TNoAssets assets;
    TDirectCostsLog directCosts;
    model.SetAssetBooking(&assets);
    model.SetDirectCosts(&directCosts);
    model.Options().LoadFromFile(model::kCurrentFormatVersion);
    EXPECT_EQ(model.Time().GetPeriodCount(), 3);
    model.GlobalParams().LoadFromFile();
    model.Vari().LoadFromArchive(model::kCurrentFormatVersion);
    model.Strukt(StructureKind::KT).LoadFromProject();
    model.Strukt(StructureKind::KST).LoadFromProject();
    model.GlobalParams().ResolveReferences();
    model.Strukt(StructureKind::KA).LoadFromProject();

    ASSERT_EQ(model.KTParams().Count(), 2);
    ASSERT_EQ(model.KSTParams().Count(), 1);
    ASSERT_EQ(model.GlobalParams().Count(), 2);
    EXPECT_EQ(model.GlobalParams().GetKTRefs(), 1);
    EXPECT_EQ(model.Units().IndexOf(QStringLiteral("stück")), 0);
    ASSERT_EQ(model.KTGroups().Count(), 2);
    EXPECT_EQ(model.KTGroups().GetGroupe(1)->GetParam(), model.KTParams().GetParam(0));
    EXPECT_EQ(model.KTGroups().GetGroupe(1)->GetUseCount(), 1);
    {
        TKTInhalt b(model, model.Strukt(StructureKind::KT).FindNodeById(12));
        EXPECT_EQ(b.GetGroupeId(), model.KTGroups().GetGroupe(1)->GetId());
    }
    ASSERT_EQ(model.Accounts().GetCount(kKADirect), 1);
    ASSERT_EQ(model.Accounts().GetCount(kKAStructure), 1);
    EXPECT_EQ(model.Accounts().GetAccountName(kKAStructure, 0), QStringLiteral("Miete"));
    EXPECT_EQ(NodeDataOf(model.Accounts().GetAccountNode(kKADirect, 0))->GetLinkCount(), 2);
    // Use counts travel with the items; loading does not recount them.
    EXPECT_EQ(model.GlobalParams().GetParam(0)->GetUseCount(), useCounts["Index"]);
    EXPECT_EQ(model.GlobalParams().GetParam(1)->GetUseCount(), useCounts["Gesamt"]);
    EXPECT_EQ(model.KTParams().GetParam(0)->GetUseCount(), useCounts["Menge"]);
    EXPECT_EQ(model.KTParams().GetParam(1)->GetUseCount(), useCounts["Preis"]);
    EXPECT_EQ(model.KSTParams().GetParam(0)->GetUseCount(), useCounts["Fläche"]);

    // Nothing is calculated before the calculation.
    EXPECT_EQ(Collect(model).at(QStringLiteral("Miete Wurzel")), V{});
    CalculateStructures(model, nullptr, nullptr, kCalcDistributeDirectCosts);
    const TResults second = Collect(model);
    for (const auto& [name, values] : kExpected)
        EXPECT_EQ(second.at(name), values) << name.toStdString();
}

// The model set-up: the option objects in their record order, the cubes with
// their tables, folders and item classes, the variants that move the nine
// per-variant cubes, the default currencies and trees.
TEST_F(ModelTest, OneConstructorMakesTheWholeSetUp)
{
    TPlanModel model{m_folder.Path()};
    EXPECT_EQ(model.ModelVersion(), 5);
    const std::vector<std::pair<const char*, const model::TOptionObject*>> options = {
        {"TTime", &model.Time()},
        {"TCurrencyTab", &model.CurrencyTab()},
        {"TKalkKost", &model.KalkKost()},
        {"TUserInfo", &model.UserInfo()},
        {"TPropertyObject", &model.PropertyObject()},
        {"TMoreInfo", &model.MoreInfo()},
        {"TBABOptions", &model.BABSettings()},
        {"TDrillDown", &model.DrillDown()},
    };
    ASSERT_EQ(model.Options().Count(), int(options.size()));
    for (int i = 0; i < model.Options().Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(model.Options().At(i).GetTag(), QString::fromLatin1(options[std::size_t(i)].first));
        EXPECT_EQ(&model.Options().At(i), options[std::size_t(i)].second);
    }
    EXPECT_EQ(model.DrillDown().TablePath(), model.WorkFolder() + QStringLiteral("DD.DB"));
    EXPECT_EQ(model.Options().GetFileName(), model.WorkFolder() + QStringLiteral("OPTIONS.OPT"));
    // The euro and the D-Mark, the D-Mark current.
    EXPECT_EQ(model.CurrencyTab().Count(), 2);
    EXPECT_EQ(model.CurrencyTab().GetCurrent(), 1);

    struct Cube {
        TCube index;
        const char* archive;
        bool perVariant;
    };
    const Cube cubes[] = {{kEKCube, "EK.ALE", false},         {kGKCube, "GK.ALE", false},
                          {kKTTabCube, "KTTAB.ALE", false},   {kKSTTabCube, "KSTTAB.ALE", false},
                          {kEKZDCube, "EKZDS.ALE", true},     {kGKZDCube, "GKZDS.ALE", true},
                          {kKAZDCube, "KAZDS.ALE", true},     {kKTZDCube, "KTZD.ALE", true},
                          {kKSTZDCube, "KSTZD.ALE", true},    {kEKResuCube, "EKRESU.ALE", true},
                          {kGKResuCube, "GKRESU.ALE", true},  {kKTResuCube, "KTRESU.ALE", true},
                          {kKSTResuCube, "KSTRESU.ALE", true}};
    for (const Cube& c : cubes) {
        SCOPED_TRACE(c.archive);
        const QString folder = c.perVariant ? model.Vari().GetVariantDir() : model.WorkFolder();
        EXPECT_EQ(model.Cube(c.index).GetArchiveName(), folder + QString::fromLatin1(c.archive));
    }
    EXPECT_EQ(model.Vari().GetVariantDir(), model.WorkFolder() + QStringLiteral("VARI_1/"));
    // Items: the default of GKCube is a cost-centre item of kind 4 and target
    // -1, that of EKCube a cost-unit item of kind 0.
    model::TAleaObjectRef gk(model.Cube(kGKCube).GetObject({10, 10}, true));
    ASSERT_NE(dynamic_cast<const TGKObject*>(gk.get()), nullptr);
    EXPECT_EQ(dynamic_cast<const TGKObject&>(*gk).GetKind(), 4);
    EXPECT_EQ(dynamic_cast<const TGKObject&>(*gk).GetTargetId(), -1);
    model::TAleaObjectRef ek(model.Cube(kEKCube).GetObject({10, 10}, true));
    ASSERT_NE(dynamic_cast<const TEKObject*>(ek.get()), nullptr);
    EXPECT_EQ(dynamic_cast<const TEKObject&>(*ek).GetKind(), 0);
    gk.reset();
    ek.reset();

    // A variant switch takes the per-variant cubes into the other slot's
    // folder and brings back what each variant holds; the others stay.
    model.KTParams().AddParam(model.KTParams().NewParam());
    const model::TAleaZD zd(TimeCourse({7}));
    model.Cube(kKTZDCube).SetObject({10, 0, 0}, &zd);
    model.Vari().SelectVariant(0);
    EXPECT_EQ(model.Cube(kKTZDCube).GetArchiveName(), model.WorkFolder() + QStringLiteral("VARI_0/KTZD.ALE"));
    EXPECT_EQ(model.Cube(kKTResuCube).GetArchiveName(), model.WorkFolder() + QStringLiteral("VARI_0/KTRESU.ALE"));
    EXPECT_EQ(model.Cube(kKTTabCube).GetArchiveName(), model.WorkFolder() + QStringLiteral("KTTAB.ALE"));
    EXPECT_EQ(model::TAleaObjectRef(model.Cube(kKTZDCube).GetObject({10, 0, 0}, false)), nullptr);
    model.Vari().SelectVariant(1);
    model::TAleaObjectRef back(model.Cube(kKTZDCube).GetObject({10, 0, 0}, false));
    ASSERT_NE(dynamic_cast<const model::TAleaZD*>(back.get()), nullptr);
    EXPECT_EQ(dynamic_cast<const model::TAleaZD&>(*back).ZD().GetItem(0), 7);

    // The parameter tables' column "Standard" is an element of their lists.
    EXPECT_TRUE(model.KTDims()->HasElement(QStringLiteral("PROP"), 0));
    EXPECT_TRUE(model.KSTDims()->HasElement(QStringLiteral("PROP"), 0));
    // The default trees.
    EXPECT_EQ(model.Strukt(StructureKind::KA).NodeCount(), 10);
    EXPECT_EQ(model.Strukt(StructureKind::KST).NodeCount(), 1);
    EXPECT_EQ(model.Strukt(StructureKind::KT).NodeCount(), 1);
    EXPECT_EQ(model.Accounts().AccountTree(), &model.Strukt(StructureKind::KA).Tree());
}

// One model is current: the first made, until it goes or another is made
// current. The global names and the lower layers' doors follow it.
TEST_F(ModelTest, TheCurrentModelAndItsDoors)
{
    EXPECT_FALSE(HasCurrentModel());
    EXPECT_THROW(CurrentModel(), platform::Exception);
    try {
        KAList();
        ADD_FAILURE() << "no error without a model";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Es ist kein Modell geöffnet."));
    }

    testsupport::TempFolder otherFolder;
    {
        TPlanModel first{m_folder.Path()};
        EXPECT_TRUE(first.IsCurrent());
        {
            TPlanModel second{otherFolder.Path()};
            EXPECT_TRUE(first.IsCurrent());
            EXPECT_FALSE(second.IsCurrent());
            EXPECT_EQ(&KAList(), &first.Accounts());
            EXPECT_EQ(&GlobalParams(), &first.GlobalParams());
            EXPECT_EQ(&UnitList(), &first.Units());
            EXPECT_EQ(&KTParamList(), &first.KTParams());
            EXPECT_EQ(&KSTParamList(), &first.KSTParams());
            EXPECT_EQ(&KTGroups(), &first.KTGroups());
            EXPECT_EQ(&KSTStrukt(), &first.Strukt(StructureKind::KST));
            EXPECT_EQ(&KAStrukt(), &first.Strukt(StructureKind::KA));
            EXPECT_EQ(&KTStrukt(), &first.Strukt(StructureKind::KT));
            EXPECT_EQ(&PropertyObject(), &first.PropertyObject());
            EXPECT_EQ(&UserInfo(), &first.UserInfo());
            EXPECT_EQ(&BABSettings(), &first.BABSettings());
            EXPECT_EQ(PrjPath(), first.WorkFolder());
            EXPECT_TRUE(PrjPath().endsWith(QLatin1Char('/')));

            second.MakeCurrent();
            EXPECT_EQ(&CurrentModel(), &second);
            EXPECT_EQ(&Strukt(StructureKind::KT), &second.Strukt(StructureKind::KT));
            // Each model keeps its tables on an alias of its own folder,
            // current or not.
            EXPECT_EQ(second.TvrBase().Path(), second.WorkFolder());
            EXPECT_EQ(first.TvrBase().Path(), first.WorkFolder());
            first.MakeCurrent();
        }
        EXPECT_TRUE(first.IsCurrent());
    }
    EXPECT_FALSE(HasCurrentModel());
}

// The calculation form that a calculation makes of its own through the
// model: announced before it starts; a position beyond the maximum holds at
// the maximum, and one that does not move reports and pumps nothing; the
// answers to the cancel question.
TEST_F(ModelTest, TheCalculationFormOfTheModel)
{
    TPlanModel model{m_folder.Path()};
    QObject context;
    std::vector<bool> runningWhenAnnounced;
    QObject::connect(&model, &TPlanModel::calcFormCreated, &context,
                     [&](calc::TCalcForm* form) { runningWhenAnnounced.push_back(form->IsRunning()); });
    platform::ScriptedUiGuard ui;
    int pumps = 0;
    ui->onProcessEvents = [&] { ++pumps; };

    const calc::TOwnCalcForm form = model.OpenCalcForm(30);
    EXPECT_EQ(runningWhenAnnounced, std::vector<bool>{false});
    EXPECT_TRUE(form->IsRunning());
    EXPECT_EQ(form->Maximum(), 30);
    EXPECT_EQ(form->Position(), 0);
    QSignalSpy progress(form.get(), &calc::TCalcForm::progressChanged);
    form->ShowStep(QStringLiteral("Berechne Tabellen ..."), 20);
    EXPECT_EQ(form->Position(), 20);
    EXPECT_EQ(progress.last(), (QList<QVariant>{20, 30, QStringLiteral("Berechne Tabellen ...")}));
    form->StepBy(20);
    EXPECT_EQ(form->Position(), 30);
    const int pumped = pumps;
    const qsizetype reported = progress.count();
    form->StepBy(10);
    EXPECT_EQ(pumps, pumped);
    EXPECT_EQ(progress.count(), reported);

    // "Nein" lets the calculation go on, "Ja" stops it; a new start clears
    // the flag. Without a form nothing is ever cancelled.
    form->Cancel(false);
    EXPECT_FALSE(form->Cancelled());
    form->Cancel();
    EXPECT_TRUE(calc::IsCancelled(form.get()));
    EXPECT_FALSE(calc::IsCancelled(nullptr));
    QSignalSpy finished(form.get(), &calc::TCalcForm::finished);
    form->Close();
    form->Close();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(form->IsRunning());
    form->Start(10);
    EXPECT_FALSE(form->Cancelled());
    EXPECT_EQ(form->Position(), 10);
}

// A calculation that needs a role which is not registered says what is
// missing and calculates nothing further; a calculation that does not need
// it runs without it.
TEST_F(ModelTest, AMissingRoleIsAnErrorOnlyWhereItIsNeeded)
{
    TPlanModel model{m_folder.Path()};
    model.SetAccountPosting(nullptr);
    model.SetCostUnitCube(nullptr);
    model.SetDirectCosts(nullptr);
    model.Time().SetPeriodCount(3);
    TStrukt& kst = model.Strukt(StructureKind::KST);
    model::TNode* leaf = kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung"));

    // Without postings nothing books; without direct accounts nothing is
    // distributed.
    EXPECT_NO_THROW(CalculateStructures(model, nullptr, nullptr, 0));
    // A leaf cost centre that books asks the asset register.
    try {
        CalculateStructures(model, nullptr, nullptr, kCalcDistributeDirectCosts);
        ADD_FAILURE() << "no error without the asset register";
    } catch (const calc::ECalcException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Die Berechnung kann nicht ausgeführt werden: die Anlagenbuchung "
                                              "der Kostenstellen fehlt."));
    }
    TNoAssets assets;
    model.SetAssetBooking(&assets);
    EXPECT_NO_THROW(CalculateStructures(model, nullptr, nullptr, kCalcDistributeDirectCosts));
    EXPECT_EQ(assets.booked, std::vector<std::int32_t>{IdOf(leaf)});

    // A direct account: now the distribution is needed.
    TStrukt& ka = model.Strukt(StructureKind::KA);
    ka.AddChildNode(ChildNamed(ChildNamed(ka.Root(), QStringLiteral("direkte Kosten/Erlöse")),
                               QStringLiteral("Kosten")),
                    QStringLiteral("Material"));
    EXPECT_THROW(CalculateStructures(model, nullptr, nullptr, kCalcDistributeDirectCosts), calc::ECalcException);

    // Reports and tables of a node, and the global parameters' table window.
    TKSTInhalt contents(model, leaf);
    EXPECT_THROW(contents.ShowTable(1), calc::ECalcException);
    EXPECT_THROW(contents.ShowTable(3), calc::ECalcException);
    EXPECT_THROW(model.GlobalParams().ShowTable(), calc::ECalcException);
}

// The account list travels inside the accounts tree's member and names its
// nodes by position: it is checked against the tree being loaded, so a bad
// list is found before anything is replaced.
TEST_F(ModelTest, AccountListIsCheckedAgainstTheTreeBeingLoaded)
{
    TPlanModel model{m_folder.Path()};
    TStrukt& ka = model.Strukt(StructureKind::KA);
    TKAList& accounts = model.Accounts();
    model::TNode* costs =
        ChildNamed(ChildNamed(ka.Root(), QStringLiteral("direkte Kosten/Erlöse")), QStringLiteral("Kosten"));
    model::TNode* material = ka.AddChildNode(costs, QStringLiteral("Material"));
    ASSERT_EQ(accounts.GetCount(kKADirect), 1);
    const QByteArray good = accounts.SaveToBytes();
    // Counters (16 bytes), no key accounts (4), one direct account (4 + 10:
    // attribute, flags, id, then at 30 its absolute index: 4, below
    // "Konten", "direkte Kosten/Erlöse", "Erlöse" and "Kosten"), no
    // structure and no neutral accounts. The tree has 11 nodes.
    ASSERT_EQ(good.size(), 42);
    ASSERT_EQ(good.mid(30, 4), testsupport::Bytes({4, 0, 0, 0}));
    ka.SaveToProject();

    // Absolute indexes count from the root "Konten", also in a tree made anew.
    ka.BuildDefaultTree();
    EXPECT_EQ(accounts.AbsoluteIndex(ka.Root()), 0);
    EXPECT_EQ(accounts.AbsoluteIndex(material), -1);

    // The member with a list that names a node beyond the tree (index 11 of
    // 11 nodes): nothing is replaced.
    const QString stage = m_folder.File(QStringLiteral("stage"));
    ASSERT_TRUE(QDir().mkpath(stage));
    ASSERT_EQ(model::UnpackArchive(ka.GetArchiveFileName(), stage), model::UnpackResult::Ok);
    QByteArray beyond = good;
    beyond[30] = char(11);
    testsupport::WriteAll(stage + QStringLiteral("/KALIST.LST"), beyond);
    QStringList members;
    for (const char* name : {"KASTRCT.TRE", "KADIM.DIM", "KALIST.LST", "KA.ALE"})
        members << stage + QLatin1Char('/') + QString::fromLatin1(name);
    ASSERT_TRUE(model::PackArchive(members, ka.GetArchiveFileName()));
    EXPECT_THROW(ka.LoadFromProject(), platform::EInOutError);
    EXPECT_EQ(ka.NodeCount(), 10);
    EXPECT_EQ(accounts.GetCount(kKADirect), 1);

    // A member without its list is damaged too.
    members.removeAt(2);
    ASSERT_TRUE(model::PackArchive(members, ka.GetArchiveFileName()));
    EXPECT_THROW(ka.LoadFromProject(), platform::EInOutError);

    // The good list loads with its tree.
    testsupport::WriteAll(stage + QStringLiteral("/KALIST.LST"), good);
    members.insert(2, stage + QStringLiteral("/KALIST.LST"));
    ASSERT_TRUE(model::PackArchive(members, ka.GetArchiveFileName()));
    ka.LoadFromProject();
    EXPECT_EQ(ka.NodeCount(), 11);
    EXPECT_EQ(accounts.GetAccountName(kKADirect, 0), QStringLiteral("Material"));
    EXPECT_EQ(accounts.SaveToBytes(), good);
}

// ------------------------------------------------------------ options

// A stand-in for the option objects of higher layers, which the project
// object of the run inserts: a tag and one byte.
class TStandIn final : public model::TOptionObject {
public:
    TStandIn(shell::TWatchIt& watcher, const char* tag) : TOptionObject(watcher), m_tag(QString::fromLatin1(tag)) {}
    QString GetTag() const override { return m_tag; }
    void SetDefaults() override { value = 0; }
    std::uint8_t value = 0;

protected:
    void WritePayload(platform::BinaryWriter& writer) const override { writer.WriteU8(value); }
    void ReadPayload(platform::BinaryReader& reader) override { value = reader.ReadU8(); }

private:
    QString m_tag;
};

// "OPTIONS.OPT" is read by place, each section checked by its tag: a file
// without the section of "TBABOptions" opens with basis 0, and so does every
// object after the place where the section is missing. The three objects of
// higher layers go in at the places the model names, before a file is read.
TEST_F(ModelTest, OptionsFileIsReadByPlaceAndCheckedByTag)
{
    TPlanModel model{m_folder.Path()};
    model::TOptionList withoutBAB(model.Watcher());
    model::TTime& time = withoutBAB.Register<model::TTime>();
    time.SetPeriodCount(3);
    withoutBAB.Register<model::TCurrencyTab>();
    withoutBAB.Register<model::TKalkKost>(time);
    withoutBAB.Register<shell::TUserInfo>();
    withoutBAB.Register<shell::TPropertyObject>().SetDecimals(3);
    withoutBAB.Register<model::TMoreInfo>();
    withoutBAB.Register<calc::TDrillDown>(time, &model.TvrBase()).SetOptions(1, true);
    model.BABSettings().SetBasis(calc::kBABBasisTotal);
    model.DrillDown().SetOptions(1, true);
    model.Options().LoadFromBytes(withoutBAB.SaveToBytes(), model::kCurrentFormatVersion);
    EXPECT_EQ(model.Time().GetPeriodCount(), 3);
    EXPECT_EQ(model.PropertyObject().GetDecimals(), 3);
    EXPECT_EQ(model.BABSettings().GetBasis(), calc::kBABBasisCosts);
    EXPECT_EQ(model.DrillDown().GetCollect(), calc::TDrillDown(model.Watcher(), time).GetCollect()) << "its place lies beyond the file";
    EXPECT_EQ(model.DrillDown().GetMode(), calc::TDrillDown(model.Watcher(), time).GetMode());

    const QByteArray eight = model.Options().SaveToBytes();
    model::TOptionList& options = model.Options();
    options.Insert<TStandIn>(options.IndexOf(model.KalkKost()), "TBilanz").value = 1;
    options.Insert<TStandIn>(options.IndexOf(model.MoreInfo()), "TLiquiditaet").value = 2;
    options.Insert<TStandIn>(options.IndexOf(model.BABSettings()), "TFMBEProperties").value = 3;
    EXPECT_THROW(options.Insert<TStandIn>(12, "TZuWeit"), std::out_of_range);
    QStringList tags;
    for (int i = 0; i < options.Count(); ++i)
        tags << options.At(i).GetTag();
    EXPECT_EQ(tags.join(QLatin1Char(' ')),
              QStringLiteral("TTime TCurrencyTab TBilanz TKalkKost TUserInfo TPropertyObject TLiquiditaet "
                             "TMoreInfo TFMBEProperties TBABOptions TDrillDown"));
    EXPECT_EQ(options.IndexOf(TStandIn(model.Watcher(), "TFremd")), -1);

    // All eleven round-trip.
    const QByteArray eleven = options.SaveToBytes();
    model.PropertyObject().SetDecimals(1);
    options.LoadFromBytes(eleven, model::kCurrentFormatVersion);
    EXPECT_EQ(model.PropertyObject().GetDecimals(), 3);
    EXPECT_EQ(dynamic_cast<TStandIn&>(options.At(6)).value, 2);

    // The file of eight: from the first inserted place on, every section is
    // foreign to the object at its place.
    options.LoadFromBytes(eight, model::kCurrentFormatVersion);
    EXPECT_EQ(model.Time().GetPeriodCount(), 3);
    EXPECT_EQ(dynamic_cast<TStandIn&>(options.At(2)).value, 0);
    EXPECT_EQ(model.PropertyObject().GetDecimals(), 2);
}

// Each model's settings give its own currency unit, current or not, and a
// read brings the stored ones.
TEST_F(ModelTest, EachModelsSettingsGiveItsCurrencyUnit)
{
    TPlanModel first{m_folder.Path()};
    shell::TPropertyObject& settings = first.PropertyObject();
    settings.SetFactorText(QStringLiteral("M"));
    EXPECT_EQ(first.CurrencyUnit(), QStringLiteral("DM")) << "without factor output";
    settings.SetFactorOutput(true);
    EXPECT_EQ(first.CurrencyUnit(), QStringLiteral("MDM"));

    testsupport::TempFolder otherFolder;
    TPlanModel second{otherFolder.Path()};
    second.MakeCurrent();
    EXPECT_EQ(second.CurrencyUnit(), QStringLiteral("DM"));

    // A read sets it too.
    second.Options().LoadFromBytes(first.Options().SaveToBytes(), model::kCurrentFormatVersion);
    EXPECT_EQ(second.CurrencyUnit(), QStringLiteral("MDM"));
}

// ------------------------------------------------------------ cube items

TEST_F(ModelTest, AccountItemsKeepTheirStreamFormAndStatusPerSlot)
{
    TPlanModel model{m_folder.Path()};
    ASSERT_EQ(model.Vari().GetCurrentSlot(), 1);

    // Five zero status bytes, 100 at the start of each slot's split, kind 0,
    // filler 0, target -1.
    QByteArray expected(138, '\0');
    for (int slot = 0; slot < 5; ++slot)
        expected[5 + 25 * slot] = char(100);
    expected.replace(134, 4, testsupport::Le32(0xFFFFFFFF));
    const TKAItem item;
    EXPECT_EQ(Hex(item.SaveToBuffer()).toStdString(), Hex(expected).toStdString());
    QByteArray gk = expected;
    gk[130] = char(4);
    EXPECT_EQ(Hex(TGKObject().SaveToBuffer()).toStdString(), Hex(gk).toStdString());
    QByteArray status(5, char(TItemObject::kGlobal));
    EXPECT_EQ(TItemObject().SaveToBuffer(), status);

    // The filler is carried through a read and a copy; equality ignores it.
    QByteArray read = gk;
    read[0] = char(TItemObject::kUsed);
    read.replace(131, 3, testsupport::Bytes({1, 2, 3}));
    read.replace(134, 4, testsupport::Le32(77));
    TGKObject loaded;
    loaded.ReadFromBuffer(read);
    EXPECT_EQ(loaded.GetTargetId(), 77);
    const std::unique_ptr<model::TAleaObject> clone = loaded.Clone();
    ASSERT_NE(dynamic_cast<TGKObject*>(clone.get()), nullptr);
    EXPECT_EQ(clone->SaveToBuffer(), read);
    EXPECT_TRUE(clone->Equals(&loaded));
    TGKObject withoutFiller;
    withoutFiller.ReadFromBuffer(gk);
    withoutFiller.ChangeStatus(0, TItemObject::kUsed, true);
    withoutFiller.SetTargetId(77);
    EXPECT_TRUE(withoutFiller.Equals(&loaded));
    withoutFiller.SetKind(0);
    EXPECT_FALSE(withoutFiller.Equals(&loaded));
    EXPECT_THROW(loaded.ReadFromBuffer(read.left(137)), platform::EInOutError);
    EXPECT_EQ(loaded.SaveToBuffer(), read) << "a short buffer changes nothing";

    // Status bits outside the five slots: never set, never changed.
    TKAItem bounds;
    for (int slot : {-1, 5}) {
        SCOPED_TRACE(slot);
        bounds.ChangeStatus(slot, TItemObject::kUsed, true);
        EXPECT_FALSE(bounds.TestStatus(slot, 0));
        bounds.CopyStatus(slot, 0);
        bounds.CopyStatus(0, slot);
    }
    EXPECT_EQ(bounds.SaveToBuffer(), expected);
    bounds.ChangeStatus(4, TItemObject::kUsed | TItemObject::kCalculated, true);
    EXPECT_TRUE(bounds.TestStatus(4, TItemObject::kUsed | TItemObject::kCalculated));
    EXPECT_FALSE(bounds.TestStatus(4, TItemObject::kUsed | TItemObject::kGlobal));
    bounds.CopyStatus(4, 1);
    EXPECT_TRUE(bounds.IsCalculated()) << "slot 1 is current";
}

// A new split in the current slot goes to every slot that has none of its
// own (bit 0x10), and marks the current one.
TEST_F(ModelTest, PaymentSharesGoToEverySlotWithoutItsOwn)
{
    TPlanModel model{m_folder.Path()};
    TKAItem item(&model.Vari());
    TKAItem::TShares own{};
    own[0] = 50;
    own[1] = 50;
    item.ChangeStatus(3, TItemObject::kSharesSet, true);
    model.Vari().SelectVariant(0);
    item.SetPaymentShares(own);
    model.Vari().SelectVariant(1);

    TKAItem::TShares unchanged = item.GetShares(1);
    item.SetPaymentShares(unchanged);
    EXPECT_FALSE(item.TestStatus(1, TItemObject::kSharesSet)) << "the same split changes nothing";

    TKAItem::TShares split{};
    split[0] = 200;
    split[24] = 100;
    item.SetPaymentShares(split);
    EXPECT_TRUE(item.TestStatus(1, TItemObject::kSharesSet));
    EXPECT_EQ(item.GetShares(0), own) << "slot 0 has its own";
    EXPECT_EQ(item.GetShares(1), split);
    EXPECT_EQ(item.GetShares(2), split);
    EXPECT_EQ(item.GetShares(3)[0], 100) << "slot 3 has its own";
    EXPECT_EQ(item.GetShares(4), split);
    EXPECT_EQ(item.GetPaymentShare(24), 100);
    EXPECT_EQ(item.GetPaymentShare(25), 0);
    EXPECT_EQ(item.GetPaymentShare(-1), 0);
    EXPECT_EQ(item.SumPaymentShares(), (200 + 100) % 256);
}

// ------------------------------------------------------------ set-up

// A working folder that takes no files: the set-up says which table cannot
// be made, and no model comes to exist; the current one stays.
TEST_F(ModelTest, AFolderThatTakesNoFilesStopsTheSetUp)
{
    testsupport::TempFolder currentFolder;
    TPlanModel current{currentFolder.Path()};
    const QString file = m_folder.File(QStringLiteral("datei"));
    testsupport::WriteAll(file, "x");
    ASSERT_TRUE(QDir().mkpath(m_folder.File(QStringLiteral("work"))));
    testsupport::WriteAll(m_folder.File(QStringLiteral("work/VARI_1")), "x");

    struct Case {
        const char* name;
        QString workFolder;
        QString table;
        QString folder;
    };
    const Case cases[] = {
        {"working folder below a file", file + QStringLiteral("/work"), QStringLiteral("EK.DB"),
         file + QStringLiteral("/work/")},
        {"a file in place of the variant's folder", m_folder.File(QStringLiteral("work")),
         QStringLiteral("EKZDS.DB"), m_folder.File(QStringLiteral("work/VARI_1/"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TPlanModel model{c.workFolder};
            ADD_FAILURE() << "no error";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Die Tabelle \"%1\" kann nicht angelegt werden: in den Ordner "
                                                  "\"%2\" kann nicht geschrieben werden.")
                                       .arg(c.table, QDir::toNativeSeparators(c.folder)));
        }
        EXPECT_EQ(&CurrentModel(), &current);
        EXPECT_EQ(current.TvrBase().Path(), current.WorkFolder());
    }
    EXPECT_TRUE(QFileInfo(m_folder.File(QStringLiteral("work/VARI_1"))).isFile());
}

// ------------------------------------------------------------ texts

TEST(ReplaceHashMark, ReplacesTheFirstMarkOnly)
{
    struct Case {
        const char* text;
        const char* word;
        const char* expected;
    };
    const Case cases[] = {
        {"Soll der Knoten # wirklich gelöscht werden?", ">Fertigung<",
         "Soll der Knoten >Fertigung< wirklich gelöscht werden?"},
        {"# und #", "Anlagegüter", "Anlagegüter und #"},
        {"ohne Zeichen", "Wort", "ohne Zeichen"},
        {"#", "", ""},
        {"a # b", "#", "a # b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(model::ReplaceHashMark(QString::fromUtf8(c.text), QString::fromUtf8(c.word)),
                  QString::fromUtf8(c.expected));
    }
}


// Two models side by side: what each makes follows its own horizon and its
// own currency, whichever of them is current.
TEST_F(ModelTest, EachModelsObjectsFollowItsOwnHorizonAndCurrency)
{
    TPlanModel first{m_folder.Path(), 3};
    testsupport::TempFolder otherFolder;
    TPlanModel second{otherFolder.Path(), 7};
    ASSERT_TRUE(first.IsCurrent());
    for (const auto& [model, periods] : {std::pair<TPlanModel*, int>{&first, 3}, {&second, 7}}) {
        SCOPED_TRACE(periods);
        EXPECT_EQ(model->Time().GetPeriodCount(), periods);
        EXPECT_EQ(model->KalkKost().GetInterestRates().Count(), periods);
        EXPECT_EQ(model->PriceIndex().GetIndex().Count(), periods);
        const auto* resultDefault =
            dynamic_cast<const model::TAleaRealList*>(model->Cube(kEKResuCube).GetDefaultValue());
        ASSERT_NE(resultDefault, nullptr);
        EXPECT_EQ(resultDefault->Values().Count(), periods);
        TKTParamList& table = model->KTParams();
        table.AddParam(table.NewParam());
        EXPECT_EQ(table.GetCell(0, 0)->GetZD().Count(), periods);
    }

    second.CurrencyTab().SetCurrent(0);
    second.PropertyObject().SetFactorText(QStringLiteral("T"));
    second.PropertyObject().SetFactorOutput(true);
    EXPECT_EQ(second.CurrencyUnit(), QStringLiteral("T") + model::kEuroSign);
    EXPECT_EQ(first.CurrencyUnit(), QStringLiteral("DM")) << "the other model keeps its own";
}

} // namespace
