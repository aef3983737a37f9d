#include "structure/globalparams.h"

#include "calc/kumufeld.h"
#include "model/horizon.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/counters.h"
#include "structure/units.h"
#include "structure/structurebytes.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <limits>
#include <map>

using namespace structure;
using platform::Extended;
using testsupport::Bytes;
using testsupport::Hex;
using structuretest::I16;
using structuretest::I32;
using structuretest::Long;
using structuretest::SourceRec;
using structuretest::ZDFile;
using structuretest::kR0;
using structuretest::kR1000;
using structuretest::kX0;
using structuretest::kX10;

namespace {

// ------------------------------------------------------------ bytes by hand

QByteArray Record(int id, const QByteArray& name, const QByteArray& shortName, const QByteArray& unit, int useCount,
                  int mode, const QByteArray& formula, const QByteArray& zd)
{
    return I32(id) + Long(name) + Long(shortName) + Long(unit) + I32(useCount) + Bytes({mode}) + I32(1022)
           + SourceRec(formula) + zd;
}

// "Inflation" (time course of 10s, used once) and "Umsatz" = Inflation * 2 +
// the cost-unit parameter with id 2.
QByteArray TwoParamFile()
{
    return I32(2) + I32(2) + Record(0, "Inflation", "Inf", "%", 1, 1, "", ZDFile(kX10))
           + Record(1, "Umsatz", "", "", 0, 0, "#10#(T)*2+#22#(T)", ZDFile(kX0));
}

// ------------------------------------------------------------ helpers

model::TSourceRec Formula(const QString& text)
{
    model::TSourceRec record;
    record.formula = text;
    return record;
}

QString Ref(const model::THandleObject* item)
{
    return QLatin1Char('#') + QString::number(item->Handle()) + QLatin1Char('#');
}

std::vector<Extended> Values(const model::TRealList* list)
{
    std::vector<Extended> values;
    if (list)
        for (int i = 0; i < list->Count(); ++i)
            values.push_back(list->GetItem(i));
    return values;
}

model::TRealList Series(std::initializer_list<Extended> values)
{
    model::TRealList list(0);
    for (Extended v : values)
        list.Append(v);
    return list;
}

TGlobalParam* AddTimeCourse(TGlobalParamList& list, const QString& name, std::initializer_list<Extended> values)
{
    auto param = std::make_unique<TGlobalParam>(&list);
    param->SetName(name);
    model::TZD zd;
    int i = 0;
    for (Extended v : values)
        zd.Values().SetItem(i++, v);
    param->SetZD(zd);
    return list.AddParam(std::move(param));
}

TGlobalParam* AddFormula(TGlobalParamList& list, const QString& name)
{
    auto param = std::make_unique<TGlobalParam>(&list);
    param->SetName(name);
    param->SetMode(TGlobalParam::kModeFormula);
    return list.AddParam(std::move(param));
}

TParam* AddParam(TParamList& table, const QString& name, int category = 0)
{
    auto param = table.NewParam();
    param->SetName(name);
    param->SetCategory(category);
    return table.AddParam(std::move(param));
}

// The parameter tables and the lookup for the lifetime of a test.
class GlobalParamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model::PlanTime().SetPeriodCount(5);
        SetKTParamList(&kt);
        SetKSTParamList(&kst);
        SetGlobalParamLookup(&list);
    }
    void TearDown() override
    {
        SetKTParamList(nullptr);
        SetKSTParamList(nullptr);
        SetGlobalParamLookup(nullptr);
        shell::WatchIt().SetNeedsRecalc(false);
        shell::WatchIt().SetDataChanged(false);
    }

    // The root series of the trees: log of calls, and per (tree, parameter id,
    // column id) a series.
    void InstallTrees()
    {
        TGlobalParamServices services;
        services.calculateTree = [this](int tree, calc::TCalcForm*, calc::TCalcResults*, int flags) {
            log.push_back(QStringLiteral("tree %1").arg(tree));
            treeFlags.push_back(flags);
        };
        services.rootSeries = [this](int tree, std::int32_t param, std::int32_t column) {
            log.push_back(QStringLiteral("root %1/%2/%3").arg(tree).arg(param).arg(column));
            const auto it = roots.find({tree, param, column});
            return it == roots.end() ? nullptr : std::make_unique<model::TRealList>(it->second);
        };
        services.openCalcWindow = [this](int maximum) {
            log.push_back(QStringLiteral("open %1").arg(maximum));
            return reinterpret_cast<calc::TCalcForm*>(&window);
        };
        services.showCalcText = [this](calc::TCalcForm*, const QString& text) { log.push_back(text); };
        services.stepCalcWindow = [this](calc::TCalcForm*, int step) { steps.push_back(step); };
        services.closeCalcWindow = [this](calc::TCalcForm* form) {
            log.push_back(QStringLiteral("close"));
            EXPECT_EQ(form, reinterpret_cast<calc::TCalcForm*>(&window));
        };
        list.SetServices(std::move(services));
    }

    TKTParamList kt;
    TKSTParamList kst;
    TGlobalParamList list;
    QStringList log;
    std::vector<int> steps;
    std::vector<int> treeFlags;
    std::map<std::tuple<int, int, int>, model::TRealList> roots;
    int window = 0;
};

// ------------------------------------------------------------ file form

TEST_F(GlobalParamsTest, FileWrittenAsLaidOut)
{
    AddParam(kt, QStringLiteral("a"));
    AddParam(kt, QStringLiteral("b"));
    TParam* menge = AddParam(kt, QStringLiteral("Menge"));
    TGlobalParam* inflation = AddTimeCourse(list, QStringLiteral("Inflation"), {10, 10, 10, 10, 10});
    inflation->SetShortName(QStringLiteral("Inf"));
    inflation->SetUnitName(QStringLiteral("%"));
    TGlobalParam* umsatz = AddFormula(list, QStringLiteral("Umsatz"));
    umsatz->SetFormula(Formula(Ref(inflation) + QStringLiteral("(T)*2+") + Ref(menge) + QStringLiteral("(T)")));

    EXPECT_EQ(Hex(list.SaveToBytes()), Hex(TwoParamFile()));
    EXPECT_EQ(list.GetKTRefs(), 1);
    EXPECT_EQ(menge->GetUseCount(), 1);
}

TEST_F(GlobalParamsTest, FileReadResolvedAndWrittenBackUnchanged)
{
    AddParam(kt, QStringLiteral("a"));
    AddParam(kt, QStringLiteral("b"));
    TParam* menge = AddParam(kt, QStringLiteral("Menge"));

    list.LoadFromBytes(TwoParamFile());
    ASSERT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.IsResolved());
    // Until the references are resolved the stored form stays as it is.
    EXPECT_EQ(Hex(list.SaveToBytes()), Hex(TwoParamFile()));

    list.ResolveReferences();
    const TGlobalParam* inflation = list.GetParam(0);
    const TGlobalParam* umsatz = list.GetParam(1);
    EXPECT_EQ(list.GetNextGlobalId(), 2);
    EXPECT_EQ(inflation->GetName(), QStringLiteral("Inflation"));
    EXPECT_EQ(inflation->GetShortName(), QStringLiteral("Inf"));
    EXPECT_EQ(inflation->GetUnitName(), QStringLiteral("%"));
    EXPECT_EQ(inflation->GetUseCount(), 1);
    EXPECT_EQ(inflation->GetMode(), 1);
    EXPECT_EQ(inflation->GetZD().GetItem(4), 10);
    EXPECT_EQ(umsatz->GetId(), 1);
    EXPECT_EQ(umsatz->GetPosition(), 1);
    EXPECT_EQ(umsatz->GetMode(), 0);
    EXPECT_EQ(umsatz->GetFormula().formula,
              Ref(inflation) + QStringLiteral("(T)*2+") + Ref(menge) + QStringLiteral("(T)"));
    // Loading does not recount the uses; it counts the node references.
    EXPECT_EQ(menge->GetUseCount(), 0);
    EXPECT_EQ(list.GetKTRefs(), 1);
    EXPECT_EQ(list.GetKSTRefs(), 0);
    EXPECT_EQ(Hex(list.SaveToBytes()), Hex(TwoParamFile()));
}

TEST_F(GlobalParamsTest, ReferenceToAMissingItemIsDroppedOnSave)
{
    // No cost-unit parameter with id 2 exists.
    list.LoadFromBytes(TwoParamFile());
    list.ResolveReferences();
    EXPECT_EQ(list.GetKTRefs(), 0);
    EXPECT_EQ(list.GetParam(1)->GetFormula().formula, Ref(list.GetParam(0)) + QStringLiteral("(T)*2+#0#(T)"));
    const QByteArray expected = I32(2) + I32(2) + Record(0, "Inflation", "Inf", "%", 1, 1, "", ZDFile(kX10))
                                + Record(1, "Umsatz", "", "", 0, 0, "#10#(T)*2+#0#(T)", ZDFile(kX0));
    EXPECT_EQ(Hex(list.SaveToBytes()), Hex(expected));
}

TEST_F(GlobalParamsTest, BadFilesLoadNothing)
{
    AddTimeCourse(list, QStringLiteral("Alt"), {1});
    const QByteArray good = TwoParamFile();
    const QByteArray record0 = Record(0, "Inflation", "Inf", "%", 1, 1, "", ZDFile(kX10));
    QByteArray shortFormula = good;
    shortFormula.replace(8 + 4 + 13 + 7 + 5 + 4 + 1, 4, I32(1021));
    QByteArray longName = good;
    longName.replace(8 + 4, 4, I32(0x7FFFFFFF));
    const auto usedBy = [](int useCount) {
        return I32(1) + I32(1) + Record(0, "Inflation", "", "", useCount, 1, "", ZDFile(kX10));
    };
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"count beyond the bytes", I32(1) + I32(3) + record0},
        {"negative count", I32(1) + I32(-1)},
        {"cut in the last record", good.left(good.size() - 1)},
        {"formula record too short", shortFormula},
        {"name longer than the file", longName},
        {"use count at the top of int32", usedBy(std::numeric_limits<std::int32_t>::max())},
        {"use count above the cap", usedBy(kMaxStoredCount + 1)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(list.LoadFromBytes(bytes), platform::EInOutError);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.GetParam(0)->GetName(), QStringLiteral("Alt"));
        EXPECT_TRUE(list.IsResolved());
    }
}

TEST_F(GlobalParamsTest, UseCountAtTheCapCannotGrow)
{
    const QByteArray file = I32(1) + I32(1) + Record(0, "Inflation", "", "", kMaxStoredCount, 1, "", ZDFile(kX10));
    list.LoadFromBytes(file);
    list.ResolveReferences();
    TGlobalParam* inflation = list.GetParam(0);
    ASSERT_EQ(inflation->GetUseCount(), kMaxStoredCount);
    EXPECT_THROW(inflation->ChangeUseCount(+1), platform::EOverflow);
    EXPECT_EQ(inflation->GetUseCount(), kMaxStoredCount);
    inflation->ChangeUseCount(-1);
    EXPECT_EQ(inflation->GetUseCount(), kMaxStoredCount - 1);
    inflation->ChangeUseCount(+1);
    EXPECT_EQ(Hex(list.SaveToBytes()), Hex(file));
}

TEST_F(GlobalParamsTest, FileIsErasedAfterReadingEvenWhenBad)
{
    testsupport::TempFolder folder;
    list.SetFolder(folder.Path());
    const QString path = folder.File(QStringLiteral("GPARAMS.PRM"));
    testsupport::WriteAll(path, TwoParamFile());
    list.LoadFromFile();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(QFile::exists(path));

    list.SaveToFile();
    EXPECT_EQ(Hex(testsupport::ReadAll(path)), Hex(TwoParamFile()));

    testsupport::WriteAll(path, I32(0) + I32(5));
    EXPECT_THROW(list.LoadFromFile(), platform::EInOutError);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(list.Count(), 2);
    // No file at all is a read error too.
    EXPECT_THROW(list.LoadFromFile(), platform::EInOutError);
}

// ------------------------------------------------------------ calculation

TEST_F(GlobalParamsTest, TimeCourseCalculatesToItsValues)
{
    TGlobalParam* basis = AddTimeCourse(list, QStringLiteral("Basis"), {1, 2, 3, 4, 5});
    EXPECT_EQ(basis->GetValues(), nullptr);
    list.Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(Values(basis->GetValues()), (std::vector<Extended>{1, 2, 3, 4, 5}));
}

// Basis is a time course; C (before B in the list) = B + Basis; B = 2 Basis +
// the cost-unit parameter Menge, whose root series is 1 in column 0 and zero
// in column 1 (skipped).
TEST_F(GlobalParamsTest, ParametersCalculateInTheOrderTheirReferencesNeed)
{
    TParam* menge = AddParam(kt, QStringLiteral("Menge"));
    kt.AddColumn(QStringLiteral("Typ 2"));
    roots[{kTreeCostUnits, menge->GetId(), 0}] = Series({1, 1, 1, 1, 1});
    roots[{kTreeCostUnits, menge->GetId(), 1}] = Series({0, 0, 0, 0, 0});
    InstallTrees();

    TGlobalParam* basis = AddTimeCourse(list, QStringLiteral("Basis"), {10, 20, 30, 40, 50});
    TGlobalParam* c = AddFormula(list, QStringLiteral("C"));
    TGlobalParam* b = AddFormula(list, QStringLiteral("B"));
    b->SetFormula(Formula(Ref(basis) + QStringLiteral("(T)*2+") + Ref(menge) + QStringLiteral("(T)")));
    c->SetFormula(Formula(Ref(b) + QStringLiteral("(T)+") + Ref(basis) + QStringLiteral("(T)")));
    EXPECT_EQ(list.GetKTRefs(), 1);

    list.Calculate(nullptr, nullptr, 0x08 | 0x01);
    EXPECT_EQ(Values(b->GetValues()), (std::vector<Extended>{21, 41, 61, 81, 101}));
    EXPECT_EQ(Values(c->GetValues()), (std::vector<Extended>{31, 61, 91, 121, 151}));
    // The cost-unit tree first (flag 0x08 cleared), then the parameters; a
    // window of its own with one tree step of 20 and the last of 10.
    EXPECT_EQ(log, (QStringList{"open 50", "Berechne Globale Parameter...", "tree 2", "root 2/0/0", "root 2/0/1",
                                "close"}));
    EXPECT_EQ(treeFlags, (std::vector<int>{0x01}));
    EXPECT_EQ(steps, (std::vector<int>{20, 10}));

    // The list's Evaluate gives the calculated series without computing again.
    log.clear();
    EXPECT_EQ(list.Evaluate(2), b->GetValues());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(GlobalParamsTest, BothTreesAndParametersCalculateTwice)
{
    TParam* menge = AddParam(kt, QStringLiteral("Menge"));
    TParam* flaeche = AddParam(kst, QStringLiteral("Fläche"));
    roots[{kTreeCostUnits, menge->GetId(), 0}] = Series({3, 3, 3, 3, 3});
    roots[{kTreeCostCentres, flaeche->GetId(), 0}] = Series({4, 4, 4, 4, 4});
    InstallTrees();
    TGlobalParam* summe = AddFormula(list, QStringLiteral("Summe"));
    summe->SetFormula(Formula(Ref(menge) + QStringLiteral("(T)+") + Ref(flaeche) + QStringLiteral("(T)")));
    EXPECT_EQ(list.GetKTRefs(), 1);
    EXPECT_EQ(list.GetKSTRefs(), 1);

    int form = 0;
    list.Calculate(reinterpret_cast<calc::TCalcForm*>(&form), nullptr, 0);
    EXPECT_EQ(log, (QStringList{"Berechne Globale Parameter...", "tree 2", "tree 0", "root 2/0/0", "root 0/0/0",
                                "tree 2", "tree 0", "root 2/0/0", "root 0/0/0"}));
    EXPECT_EQ(steps, (std::vector<int>{10, 10, 10, 10, 10}));
    EXPECT_EQ(Values(summe->GetValues()), (std::vector<Extended>{7, 7, 7, 7, 7}));

    // A flag that keeps one tree out: once, no tree of that kind, steps of 20.
    log.clear();
    steps.clear();
    list.Calculate(reinterpret_cast<calc::TCalcForm*>(&form), nullptr, 0x10);
    EXPECT_EQ(log, (QStringList{"Berechne Globale Parameter...", "tree 0", "root 2/0/0", "root 0/0/0"}));
    EXPECT_EQ(steps, (std::vector<int>{20, 10}));
}

TEST_F(GlobalParamsTest, NodeParameterSumsOrAveragesItsColumns)
{
    kt.AddColumn(QStringLiteral("Typ 2"));
    kt.AddColumn(QStringLiteral("Typ 3"));
    InstallTrees();
    struct Case {
        const char* name;
        int category;
        Extended col0, col1, col2;
        std::vector<Extended> expected;
    };
    const std::vector<Case> cases = {
        {"general quantity: the sum", 0, 2, 4, 0, {6, 6}},
        {"specific quantity: the mean of two columns", 1, 2, 4, 0, {3, 3}},
        {"specific quantity, one column: that column", 1, 2, 0, 0, {2, 2}},
        {"nothing anywhere: no series", 1, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TParam* param = AddParam(kt, QString::fromLatin1(c.name), c.category);
        roots[{kTreeCostUnits, param->GetId(), 0}] = Series({c.col0, c.col0});
        roots[{kTreeCostUnits, param->GetId(), 1}] = Series({c.col1, c.col1});
        roots[{kTreeCostUnits, param->GetId(), 2}] = Series({c.col2, c.col2});
        EXPECT_EQ(Values(list.ResolveReference(param).get()), c.expected);
    }
    // Anything that is neither a global nor a node parameter gives nothing.
    TGlobalParamList other;
    TGlobalParam* foreign = AddTimeCourse(other, QStringLiteral("fremd"), {1});
    EXPECT_EQ(list.ResolveReference(foreign), nullptr);
    EXPECT_EQ(list.ResolveReference(nullptr), nullptr);
}

// A = B + 1 and B = A * 2. Calculating A (first in the list) reaches B, whose
// formula reaches A again while A is under way: B reads A's previous values
// (none the first time), then A reads the new B.
TEST_F(GlobalParamsTest, ReferenceCycleTakesThePreviousValues)
{
    TGlobalParam* a = AddFormula(list, QStringLiteral("A"));
    TGlobalParam* b = AddFormula(list, QStringLiteral("B"));
    a->SetFormula(Formula(Ref(b) + QStringLiteral("(T)+1")));
    b->SetFormula(Formula(Ref(a) + QStringLiteral("(T)*2")));

    list.Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(Values(b->GetValues()), (std::vector<Extended>{0, 0, 0, 0, 0}));
    EXPECT_EQ(Values(a->GetValues()), (std::vector<Extended>{1, 1, 1, 1, 1}));
    list.Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(Values(b->GetValues()), (std::vector<Extended>{2, 2, 2, 2, 2}));
    EXPECT_EQ(Values(a->GetValues()), (std::vector<Extended>{3, 3, 3, 3, 3}));

    // A parameter that names itself reads its own previous values.
    a->SetFormula(Formula(Ref(a) + QStringLiteral("(T)+1")));
    list.Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(Values(a->GetValues()), (std::vector<Extended>{4, 4, 4, 4, 4}));
}

TEST_F(GlobalParamsTest, LongChainOfReferencesCalculates)
{
    TGlobalParam* previous = AddTimeCourse(list, QStringLiteral("P0"), {1, 1, 1, 1, 1});
    std::vector<TGlobalParam*> chain;
    for (int i = 1; i <= 3000; ++i)
        chain.push_back(AddFormula(list, QStringLiteral("P%1").arg(i)));
    // P1 = P2 + 1, ..., the last = P0 + 1: evaluating P1 first walks the chain.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const TGlobalParam* next = i + 1 < chain.size() ? chain[i + 1] : previous;
        chain[i]->SetFormula(Formula(Ref(next) + QStringLiteral("(T)+1")));
    }
    list.Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(chain.front()->GetValues()->GetItem(0), 3001);
}

// ------------------------------------------------------------ use counts

TEST_F(GlobalParamsTest, UseCountsFollowTheFormulas)
{
    TParam* menge = AddParam(kt, QStringLiteral("Menge"));
    TParam* flaeche = AddParam(kst, QStringLiteral("Fläche"));
    TGlobalParam* basis = AddTimeCourse(list, QStringLiteral("Basis"), {1});
    TGlobalParam* b = AddFormula(list, QStringLiteral("B"));
    TGlobalParam* c = AddFormula(list, QStringLiteral("C"));

    b->SetFormula(Formula(Ref(basis) + QStringLiteral("(T)*") + Ref(basis) + QStringLiteral("(T)+") + Ref(menge)
                          + QStringLiteral("(T)")));
    c->SetFormula(Formula(Ref(basis) + QStringLiteral("(T)+") + Ref(flaeche) + QStringLiteral("(T)")));
    EXPECT_EQ(basis->GetUseCount(), 2);
    EXPECT_EQ(menge->GetUseCount(), 1);
    EXPECT_EQ(flaeche->GetUseCount(), 1);
    EXPECT_EQ(list.GetKTRefs(), 1);
    EXPECT_EQ(list.GetKSTRefs(), 1);

    // An item the old and the new formula name keeps its count.
    c->SetFormula(Formula(Ref(basis) + QStringLiteral("(T)*3")));
    EXPECT_EQ(basis->GetUseCount(), 2);
    EXPECT_EQ(flaeche->GetUseCount(), 0);
    EXPECT_EQ(list.GetKSTRefs(), 0);

    // A parameter in use cannot be deleted; one that is not can, and its
    // references stop.
    EXPECT_FALSE(list.DeleteParam(0));
    EXPECT_FALSE(list.DeleteParam(3));
    EXPECT_TRUE(list.DeleteParam(1));
    EXPECT_EQ(basis->GetUseCount(), 1);
    EXPECT_EQ(menge->GetUseCount(), 0);
    EXPECT_EQ(list.GetKTRefs(), 0);
    EXPECT_EQ(c->GetPosition(), 1);
    EXPECT_TRUE(list.DeleteParam(1));
    EXPECT_EQ(basis->GetUseCount(), 0);
    EXPECT_TRUE(list.DeleteParam(0));
    EXPECT_EQ(list.Count(), 0);
    // Ids are never given twice.
    EXPECT_EQ(AddTimeCourse(list, QStringLiteral("neu"), {1})->GetId(), 3);
}

TEST_F(GlobalParamsTest, SettersReportOnlyChanges)
{
    TGlobalParam* basis = AddTimeCourse(list, QStringLiteral("Basis"), {1});
    shell::WatchIt().SetNeedsRecalc(false);
    shell::WatchIt().SetDataChanged(false);
    basis->SetName(QStringLiteral("Basis"));
    basis->SetMode(1);
    basis->SetZD(basis->GetZD());
    basis->SetUseCount(5);
    basis->SetUseCount(-2);
    EXPECT_EQ(basis->GetUseCount(), 0);
    EXPECT_EQ(shell::WatchIt().Flags(), 0);
    basis->SetUnitName(QStringLiteral("Stk"));
    EXPECT_EQ(shell::WatchIt().Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
}

// ------------------------------------------------------------ dialogs

TEST_F(GlobalParamsTest, DefineDialogStoresThroughTheSetters)
{
    platform::ScriptedUiGuard ui;
    TParam* menge = AddParam(kt, QStringLiteral("Menge"));
    AddParam(kst, QStringLiteral("Fläche"));
    TGlobalParam* basis = AddTimeCourse(list, QStringLiteral("Basis"), {1});
    AddTimeCourse(list, QStringLiteral("Zins"), {1});
    UnitList().Clear();

    TReferenceList offered;
    ui->RegisterEditor(kGlobalParamEditorKind, [&](TGlobalParamEditRequest& request) {
        offered = request.operands;
        request.name = QStringLiteral("Umsatz");
        request.unitName = QStringLiteral("EUR");
        request.mode = TGlobalParam::kModeFormula;
        request.formula.formula = Ref(basis) + QStringLiteral("(T)*") + Ref(menge) + QStringLiteral("(T)");
        return true;
    });
    TGlobalParam* umsatz = list.NewParamByDialog();
    ASSERT_NE(umsatz, nullptr);
    EXPECT_EQ(umsatz->GetId(), 2);
    EXPECT_EQ(umsatz->GetName(), QStringLiteral("Umsatz"));
    EXPECT_EQ(umsatz->GetMode(), TGlobalParam::kModeFormula);
    EXPECT_EQ(basis->GetUseCount(), 1);
    EXPECT_EQ(list.GetKTRefs(), 1);
    EXPECT_EQ(UnitList().IndexOf(QStringLiteral("EUR")), 0);
    QStringList labels;
    for (const TReferenceEntry& entry : offered)
        labels << entry.prefix + entry.text;
    EXPECT_EQ(labels, (QStringList{"GP : Basis", "GP : Zins", "KT : Menge", "KST : Fläche"}));

    // Without edit permission nothing is stored.
    shell::SetProjectEditable(false);
    EXPECT_FALSE(basis->Edit());
    shell::SetProjectEditable(true);
    EXPECT_EQ(basis->GetName(), QStringLiteral("Basis"));
    UnitList().Clear();
}

TEST_F(GlobalParamsTest, ParamTableShowsOneRowPerParameter)
{
    platform::ScriptedUiGuard ui;
    std::unique_ptr<calc::TKumuFeld> shown;
    QString title;
    int kind = 0;
    TGlobalParamServices services;
    services.showTable = [&](int windowKind, const QString& text, std::unique_ptr<calc::TKumuFeld> table) {
        kind = windowKind;
        title = text;
        shown = std::move(table);
    };
    list.SetServices(std::move(services));
    AddTimeCourse(list, QStringLiteral("Basis"), {1, 2, 3, 4, 5})->SetUnitName(QStringLiteral("%"));
    AddTimeCourse(list, QStringLiteral("Zins"), {6, 7, 8, 9, 10});
    ui->RegisterEditor(kGlobalParamsEditorKind, [&](TGlobalParamsEditRequest& request) {
        request.list->ExchangeParams(0, 1);
        request.showTable = true;
        return false;
    });
    EXPECT_TRUE(list.EditParams());
    EXPECT_EQ(list.GetParam(0)->GetPosition(), 0);
    EXPECT_EQ(kind, 18);
    EXPECT_EQ(title, QStringLiteral("Globale Parameter"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetColumnCount(), 5);
    EXPECT_EQ(shown->GetText(0, 1), model::PlanTime().PeriodToText(0, true));
    EXPECT_EQ(shown->GetText(1, 0), QStringLiteral("Zins"));
    EXPECT_EQ(shown->GetText(2, 0), QStringLiteral("Basis [%]"));
    EXPECT_EQ(shown->GetValue(1, 5), 10);
    EXPECT_EQ(shown->GetValue(2, 3), 3);
}

} // namespace
