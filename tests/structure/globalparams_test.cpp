/*
 * Checks the global parameter list of a plan model: the bytes it saves and loads, its calculation,
 * the use counts its formulas keep, and its dialogs. Record and TwoParamFile build the stored form
 * by hand, so saving and loading are each compared with fixed bytes and not just with one another.
 * The fixture sets five periods, and AddTimeCourse and AddFormula then fill the list. A loaded
 * list needs ResolveReferences before its formulas name live parameters, and GetValues has no
 * series until Calculate has run. In a calculation, node parameters reach the formulas through the
 * result cubes of their trees.
 */
#include "structure/globalparams.h"

#include "calc/kumufeld.h"
#include "model/horizon.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/counters.h"
#include "structure/kainhalt.h"
#include "structure/ktinhalt.h"
#include "structure/kstinhalt.h"
#include "structure/planmodel.h"
#include "structure/units.h"
#include "structure/structurebytes.h"
#include "structure/structuretest.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <limits>
#include <map>

using namespace structure;
using namespace structuretest;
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
    // The field order is the stored one: id, three texts, use count, one mode byte, the 1022
    // before the formula record, the formula record and the time course. A Long text takes four
    // length bytes plus its characters, so "Inflation" fills 13 bytes. BadFilesLoadNothing
    // computes its offsets from this order, so a change here must be carried over there.
    return I32(id) + Long(name) + Long(shortName) + Long(unit) + I32(useCount) + Bytes({mode}) + I32(1022)
           + SourceRec(formula) + zd;
}

// "Inflation" (time course of 10s, used once) and "Umsatz" = Inflation * 2 +
// the cost-unit parameter with id 2.
QByteArray TwoParamFile()
{
    // The two leading numbers are the next free id and the record count. A stored reference is a
    // kind digit followed by an id: #10# is global parameter 0 and #22# is cost-unit parameter 2.
    // The use count 1 of Inflation stands for the one formula that names it.
    return I32(2) + I32(2) + Record(0, "Inflation", "Inf", "%", 1, 1, "", ZDFile(kX10))
           + Record(1, "Umsatz", "", "", 0, 0, "#10#(T)*2+#22#(T)", ZDFile(kX0));
}

// ------------------------------------------------------------ helpers

TGlobalParam* AddTimeCourse(TGlobalParamList& list, const QString& name, std::initializer_list<Extended> values)
{
    // The list takes ownership through AddParam, and the returned pointer only refers to the
    // parameter there. No mode is set, because a new parameter already has mode 1, the time
    // course.
    auto param = std::make_unique<TGlobalParam>(list);
    param->SetName(name);
    // The course gets its length from the model, not from the values, so {1} fills only the first
    // of five periods. The period count must therefore be set before this is called.
    model::TZD zd(list.Model().Time().GetPeriodCount());
    int i = 0;
    for (Extended v : values)
        zd.Values().SetItem(i++, v);
    param->SetZD(zd);
    return list.AddParam(std::move(param));
}

// Adds the parameter without a formula. The tests set it afterwards, since a formula can only name
// parameters that already exist, and cycles or forward references need all of them in the list
// first.
TGlobalParam* AddFormula(TGlobalParamList& list, const QString& name)
{
    auto param = std::make_unique<TGlobalParam>(list);
    param->SetName(name);
    param->SetMode(TGlobalParam::kModeFormula);
    return list.AddParam(std::move(param));
}

// The model's parameter tables and global parameters, five periods.
class GlobalParamsTest : public ModelFixture {
protected:
    // The three references are bound to tables inside the fixture's own model, so changes made
    // through them are what Calculate and the trees see.
    GlobalParamsTest() : kt(m_model.KTParams()), kst(m_model.KSTParams()), list(m_model.GlobalParams())
    {
        // This has to come before the first time course, because AddTimeCourse sizes its course
        // from the period count.
        m_model.Time().SetPeriodCount(5);
    }

    // The root of the tree uses the parameter's cells with its own time
    // courses, column by column.
    void RootUses(StructureKind kind, int row, const std::vector<V>& columns)
    {
        // Fills one table row of the root, one column per entry of the outer vector. The columns
        // must already exist in the parameter table, so tests that pass two entries call AddColumn
        // first.
        TStrukt& tree = m_model.Strukt(kind);
        std::unique_ptr<TInhalt> contents = tree.CreateContents(tree.Root());
        // The cast to a reference throws std::bad_cast if the tree's contents hold no parameter
        // table, so a wrong kind stops the test here.
        auto& table = dynamic_cast<TTabInhalt&>(*contents);
        for (std::size_t column = 0; column < columns.size(); ++column)
            UseOwnValues(table, row, int(column), columns[column]);
        // The contents object dies with this function, so its changes are committed to the node
        // before it goes.
        contents->Commit();
    }

    TKTParamList& kt;
    TKSTParamList& kst;
    TGlobalParamList& list;
};

// ------------------------------------------------------------ file form

TEST_F(GlobalParamsTest, FileWrittenAsLaidOut)
{
    // The first two parameters only use up the ids 0 and 1. Menge then gets id 2, the one that
    // #22# in the expected bytes refers to.
    AddParam(kt, QStringLiteral("a"));
    AddParam(kt, QStringLiteral("b"));
    TParam* menge = AddParam(kt, QStringLiteral("Menge"));
    TGlobalParam* inflation = AddTimeCourse(list, QStringLiteral("Inflation"), {10, 10, 10, 10, 10});
    inflation->SetShortName(QStringLiteral("Inf"));
    inflation->SetUnitName(QStringLiteral("%"));
    TGlobalParam* umsatz = AddFormula(list, QStringLiteral("Umsatz"));
    umsatz->SetFormula(Formula(Ref(inflation) + QStringLiteral("(T)*2+") + Ref(menge) + QStringLiteral("(T)")));

    // The use count of Inflation was never set by hand: giving Umsatz its formula raised it to the
    // 1 that the bytes expect.
    EXPECT_EQ(Hex(list.SaveToBytes()), Hex(TwoParamFile()));
    EXPECT_EQ(list.GetKTRefs(), 1);
    EXPECT_EQ(menge->GetUseCount(), 1);
}

// Loading has two stages. LoadFromBytes keeps the formulas in their stored form, and
// ResolveReferences then turns the numbered references into references to the parameters of the
// model. Saving must give the same bytes in both states.
TEST_F(GlobalParamsTest, FileReadResolvedAndWrittenBackUnchanged)
{
    // The table needs an entry with id 2 before references are resolved, so two others are added
    // ahead of Menge as in the writing test.
    AddParam(kt, QStringLiteral("a"));
    AddParam(kt, QStringLiteral("b"));
    TParam* menge = AddParam(kt, QStringLiteral("Menge"));

    list.LoadFromBytes(TwoParamFile());
    ASSERT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.IsResolved());
    // Until the references are resolved the stored form stays as it is.
    EXPECT_EQ(Hex(list.SaveToBytes()), Hex(TwoParamFile()));

    // The cost-unit and cost-centre tables must be filled by this point, since a number that finds
    // no parameter now is lost.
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
    // Only a reference that was resolved counts, so the node reference total stays 0 although the
    // loaded formula names a cost-unit parameter.
    EXPECT_EQ(list.GetKTRefs(), 0);
    EXPECT_EQ(list.GetParam(1)->GetFormula().formula, Ref(list.GetParam(0)) + QStringLiteral("(T)*2+#0#(T)"));
    // The reference to the global parameter survives while the other becomes #0#. Its old id is no
    // longer in the saved bytes, so a later load cannot find the item again even if it exists by
    // then.
    const QByteArray expected = I32(2) + I32(2) + Record(0, "Inflation", "Inf", "%", 1, 1, "", ZDFile(kX10))
                                + Record(1, "Umsatz", "", "", 0, 0, "#10#(T)*2+#0#(T)", ZDFile(kX0));
    EXPECT_EQ(Hex(list.SaveToBytes()), Hex(expected));
}

TEST_F(GlobalParamsTest, BadFilesLoadNothing)
{
    // The list starts with a parameter of its own, so a failed load can be seen to leave the
    // previous contents alone and not an empty or half-filled list.
    AddTimeCourse(list, QStringLiteral("Alt"), {1});
    const QByteArray good = TwoParamFile();
    const QByteArray record0 = Record(0, "Inflation", "Inf", "%", 1, 1, "", ZDFile(kX10));
    QByteArray shortFormula = good;
    // The offset is 42: 8 bytes of header, 4 of id, 13, 7 and 5 for the texts "Inflation", "Inf"
    // and "%", 4 of use count and 1 of mode. That is where the 1022 stands, which becomes 1021.
    shortFormula.replace(8 + 4 + 13 + 7 + 5 + 4 + 1, 4, I32(1021));
    QByteArray longName = good;
    // Offset 12 lies just after the header and the first id, on the length of the name. The
    // largest int32 checks that the length is compared with the bytes left before it is used.
    longName.replace(8 + 4, 4, I32(0x7FFFFFFF));
    // Builds a file with one record that is well formed apart from the use count under test.
    const auto usedBy = [](int useCount) {
        return I32(1) + I32(1) + Record(0, "Inflation", "", "", useCount, 1, "", ZDFile(kX10));
    };
    // Each entry breaks one thing. In "count beyond the bytes" three records are announced but one
    // follows, and "cut in the last record" lacks just the final byte, after the first record
    // could already be read.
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
        // All cases must end in the same exception type, whether the fault is in a count, a length
        // or a value.
        EXPECT_THROW(list.LoadFromBytes(bytes), platform::EInOutError);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.GetParam(0)->GetName(), QStringLiteral("Alt"));
        EXPECT_TRUE(list.IsResolved());
    }
}

TEST_F(GlobalParamsTest, UseCountAtTheCapCannotGrow)
{
    // The cap itself is still a valid stored value, whereas the previous test shows that one more
    // is refused on loading.
    const QByteArray file = I32(1) + I32(1) + Record(0, "Inflation", "", "", kMaxStoredCount, 1, "", ZDFile(kX10));
    list.LoadFromBytes(file);
    list.ResolveReferences();
    TGlobalParam* inflation = list.GetParam(0);
    ASSERT_EQ(inflation->GetUseCount(), kMaxStoredCount);
    // The increment throws before the count is touched, so the caller finds the old value. Going
    // down by one and up again works, which shows that the limit is the value and not a locked
    // state.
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
    // The list is given only the folder; it looks for this file name in it.
    const QString path = folder.File(QStringLiteral("GPARAMS.PRM"));
    testsupport::WriteAll(path, TwoParamFile());
    // A successful load takes the file away, so the contents live only in the list until
    // SaveToFile writes them again.
    list.LoadFromFile();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(QFile::exists(path));

    list.SaveToFile();
    EXPECT_EQ(Hex(testsupport::ReadAll(path)), Hex(TwoParamFile()));

    // Announces five records and supplies none. The file goes even though reading throws, while
    // the two parameters from the earlier load stay in the list.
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
    // Before the first calculation there is no series at all, which callers see as a null pointer
    // and not as a row of zeros.
    TGlobalParam* basis = AddTimeCourse(list, QStringLiteral("Basis"), {1, 2, 3, 4, 5});
    EXPECT_EQ(basis->GetValues(), nullptr);
    list.Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(Values(basis->GetValues()), (V{1, 2, 3, 4, 5}));
}

// Basis is a time course; C (before B in the list) = B + Basis; B = 2 Basis +
// the cost-unit parameter Menge, whose root series is 1 in column 0 and zero
// in column 1 (skipped). The root books a direct account of 5.
TEST_F(GlobalParamsTest, ParametersCalculateInTheOrderTheirReferencesNeed)
{
    TParam* menge = AddParam(kt, QStringLiteral("Menge"));
    kt.AddColumn(QStringLiteral("Typ 2"));
    // The second column is all zeros and adds nothing to Menge, so the parameter is 1 in every
    // period. The root still uses both columns, which is why its account of 5 is booked twice and
    // ends at 10.
    RootUses(StructureKind::KT, 0, {{1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}});
    TStrukt& ka = m_model.Strukt(StructureKind::KA);
    model::TNode* account = ka.AddChildNode(ka.FindNodeById(13), QStringLiteral("Material"));
    {
        // The inner scope ends the contents object once its formula is committed, before the
        // calculation reads the account.
        TKAInhalt contents(m_model, account);
        contents.SetFormula(Formula(QStringLiteral("5")));
        contents.Commit();
    }
    std::unique_ptr<model::TAleaObject> item = m_model.Cube(kEKCube).GetPrototype()->Create();
    dynamic_cast<TKAItem&>(*item).SetUsed(true);
    // The key names the root, id 10, and the account, so the used item placed here is what makes
    // the root book this account.
    m_model.Cube(kEKCube).SetObject({10, IdOf(account)}, item.get());

    TGlobalParam* basis = AddTimeCourse(list, QStringLiteral("Basis"), {10, 20, 30, 40, 50});
    TGlobalParam* c = AddFormula(list, QStringLiteral("C"));
    TGlobalParam* b = AddFormula(list, QStringLiteral("B"));
    // In the first period B is 10 * 2 + 1 = 21 and C is 21 + 10 = 31. C stands before B in the
    // list, so going through the list without following references would compute C without a value
    // for B.
    b->SetFormula(Formula(RefT(basis) + QStringLiteral("*2+") + RefT(menge)));
    c->SetFormula(Formula(RefT(b) + QStringLiteral("+") + RefT(basis)));
    EXPECT_EQ(list.GetKTRefs(), 1);

    QObject context;
    std::unique_ptr<QSignalSpy> progress, finished;
    // Calculate gets no form here and creates one during the call, so the spies are attached by
    // the signal that announces it, in time for its first report. The context object ends the
    // connection with the test body, whose local variables the lambda writes to.
    QObject::connect(&m_model, &TPlanModel::calcFormCreated, &context, [&](calc::TCalcForm* form) {
        progress = std::make_unique<QSignalSpy>(form, &calc::TCalcForm::progressChanged);
        finished = std::make_unique<QSignalSpy>(form, &calc::TCalcForm::finished);
    });
    list.Calculate(nullptr, nullptr, 0x08 | 0x01);
    EXPECT_EQ(Values(b->GetValues()), (V{21, 41, 61, 81, 101}));
    EXPECT_EQ(Values(c->GetValues()), (V{31, 61, 91, 121, 151}));
    // A form of its own (maximum 50) with its text, one tree step of 20 and
    // the last of 10, closed (the bar full) at the end.
    ASSERT_NE(progress, nullptr);
    QStringList texts;
    std::vector<int> positions;
    // A position may be reported several times with different texts, so texts are collected once
    // each and positions only when they change.
    for (const QList<QVariant>& report : *progress) {
        EXPECT_EQ(report.at(1).toInt(), 50);
        if (!texts.contains(report.at(2).toString()))
            texts << report.at(2).toString();
        if (positions.empty() || positions.back() != report.at(0).toInt())
            positions.push_back(report.at(0).toInt());
    }
    // Flag 0x08 is cleared for the tree: no message of its nodes.
    EXPECT_EQ(texts, (QStringList{QString(), QStringLiteral("Berechne Globale Parameter...")}));
    EXPECT_EQ(positions, (std::vector<int>{0, 20, 30, 50}));
    EXPECT_EQ(finished->count(), 1);
    // The tree was calculated with the other flags: the root booked its
    // account, once per column it uses.
    EXPECT_EQ(Stored(m_model.Cube(kEKResuCube), {10, IdOf(account)}), (V{10, 10, 10, 10, 10}));

    // The list's Evaluate gives the calculated series without computing again.
    const model::TRealList* calculated = b->GetValues();
    // Position 2 is B, after Basis and C. Comparing pointers shows that the very series from the
    // calculation comes back, not an equal copy.
    EXPECT_EQ(list.Evaluate(2), calculated);
}

TEST_F(GlobalParamsTest, BothTreesAndParametersCalculateTwice)
{
    TParam* menge = AddParam(kt, QStringLiteral("Menge"));
    TParam* flaeche = AddParam(kst, QStringLiteral("Fläche"));
    // The root series are 3 for Menge and 4 for Fläche, so the sum shows which trees took part: 7
    // for both and 4 for the cost centres alone.
    RootUses(StructureKind::KT, 0, {{3, 3, 3, 3, 3}});
    RootUses(StructureKind::KST, 0, {{4, 4, 4, 4, 4}});
    TGlobalParam* summe = AddFormula(list, QStringLiteral("Summe"));
    summe->SetFormula(Formula(RefT(menge) + QStringLiteral("+") + RefT(flaeche)));
    EXPECT_EQ(list.GetKTRefs(), 1);
    EXPECT_EQ(list.GetKSTRefs(), 1);

    // At every step of the form: which roots hold their series.
    model::TAlea& ktResu = m_model.Cube(kKTResuCube);
    model::TAlea& kstResu = m_model.Cube(kKSTResuCube);
    // Records what had been stored when a position was reached, which makes the order of the tree
    // calculations visible. The defaulted comparison lets whole vectors of steps be compared.
    struct Step {
        int position;
        bool costUnits;
        bool costCentres;
        bool operator==(const Step&) const = default;
    };
    // The form serves as the connection's context, so the connection ends with it. Only the first
    // report at each position is kept, since later ones at the same position could already see
    // more results.
    const auto trace = [&](calc::TCalcForm& form, std::vector<Step>& steps) {
        QObject::connect(&form, &calc::TCalcForm::progressChanged, &form,
                         [&steps, &ktResu, &kstResu, menge, flaeche](int position, int, const QString&) {
            if (!steps.empty() && steps.back().position == position)
                return;
            steps.push_back({position, !Stored(ktResu, {10, menge->GetId(), 0}).empty(),
                             !Stored(kstResu, {10, flaeche->GetId(), 0}).empty()});
        });
    };

    // The cost units first, then the cost centres, then the parameters, all
    // twice: four tree steps of 10 and the last of 10, in the form given.
    calc::TCalcForm form;
    form.Start(100);
    std::vector<Step> steps;
    trace(form, steps);
    // The first cost-unit run ends at 10 and the first cost-centre run at 20; 30 and 40 are the
    // second round, and 50 follows the parameters. With a form passed in, the list moves it from
    // its current position but neither closes it nor fills it to 100.
    list.Calculate(&form, nullptr, 0);
    EXPECT_EQ(steps, (std::vector<Step>{{0, false, false}, {10, true, false}, {20, true, true}, {30, true, true},
                                        {40, true, true}, {50, true, true}}));
    EXPECT_EQ(form.Text(), QStringLiteral("Berechne Globale Parameter..."));
    EXPECT_TRUE(form.IsRunning());
    EXPECT_EQ(Values(summe->GetValues()), (V{7, 7, 7, 7, 7}));

    // A flag that keeps one tree out: once, no tree of that kind, steps of 20.
    ktResu.Clear();
    kstResu.Clear();
    calc::TCalcForm second;
    second.Start(100);
    steps.clear();
    trace(second, steps);
    // The flag 0x10 leaves out the cost units. Their cube stays empty, Menge contributes nothing,
    // and Summe is 0 + 4 = 4.
    list.Calculate(&second, nullptr, 0x10);
    EXPECT_EQ(steps, (std::vector<Step>{{0, false, false}, {20, false, true}, {30, false, true}}));
    EXPECT_EQ(Values(summe->GetValues()), (V{4, 4, 4, 4, 4}));
}

TEST_F(GlobalParamsTest, NodeParameterSumsOrAveragesItsColumns)
{
    kt.AddColumn(QStringLiteral("Typ 2"));
    kt.AddColumn(QStringLiteral("Typ 3"));
    struct Case {
        const char* name;
        int category;
        double col0, col1, col2;
        V expected;
    };
    // Category 0 adds the columns, 2 + 4 = 6, and category 1 divides by the columns that hold
    // something, 6 / 2 = 3. The third column is zero in each case; if it were counted, the mean
    // would be 2.
    const std::vector<Case> cases = {
        {"general quantity: the sum", 0, 2, 4, 0, {6, 6}},
        {"specific quantity: the mean of two columns", 1, 2, 4, 0, {3, 3}},
        {"specific quantity, one column: that column", 1, 2, 0, 0, {2, 2}},
        {"nothing anywhere: no series", 1, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parameter per case has an id of its own, so series stored for one case cannot
        // reach the next.
        TParam* param = AddParam(kt, QString::fromLatin1(c.name), c.category);
        // The root's series in the result cube, column by column.
        Store(m_model.Cube(kKTResuCube), {10, param->GetId(), 0}, {c.col0, c.col0});
        Store(m_model.Cube(kKTResuCube), {10, param->GetId(), 1}, {c.col1, c.col1});
        Store(m_model.Cube(kKTResuCube), {10, param->GetId(), 2}, {c.col2, c.col2});
        EXPECT_EQ(Values(list.ResolveReference(param).get()), c.expected);
    }
    // Anything that is neither a global nor a node parameter gives nothing.
    TGlobalParamList other(m_model);
    // A global parameter is only known to the list that holds it. This one has values in its
    // course, but it belongs to another list and resolves to nothing, like a null pointer.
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

    // In the first run B is 0 * 2 = 0 and A is 0 + 1 = 1. The second run starts from that 1, so B
    // becomes 2 and A becomes 3. The result of a cycle therefore depends on how often the list was
    // calculated.
    list.Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(Values(b->GetValues()), (V{0, 0, 0, 0, 0}));
    EXPECT_EQ(Values(a->GetValues()), (V{1, 1, 1, 1, 1}));
    list.Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(Values(b->GetValues()), (V{2, 2, 2, 2, 2}));
    EXPECT_EQ(Values(a->GetValues()), (V{3, 3, 3, 3, 3}));

    // A parameter that names itself reads its own previous values.
    a->SetFormula(Formula(Ref(a) + QStringLiteral("(T)+1")));
    // Changing the formula did not discard the calculated values: A still holds 3 from the run
    // before and becomes 3 + 1 = 4.
    list.Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(Values(a->GetValues()), (V{4, 4, 4, 4, 4}));
}

TEST_F(GlobalParamsTest, LongChainOfReferencesCalculates)
{
    TGlobalParam* previous = AddTimeCourse(list, QStringLiteral("P0"), {1, 1, 1, 1, 1});
    std::vector<TGlobalParam*> chain;
    // All parameters are created before any formula is set, because each formula names the one
    // after it.
    for (int i = 1; i <= 3000; ++i)
        chain.push_back(AddFormula(list, QStringLiteral("P%1").arg(i)));
    // P1 = P2 + 1, ..., the last = P0 + 1: evaluating P1 first walks the chain.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const TGlobalParam* next = i + 1 < chain.size() ? chain[i + 1] : previous;
        chain[i]->SetFormula(Formula(Ref(next) + QStringLiteral("(T)+1")));
    }
    // P1 comes before the parameters it depends on, so 3000 evaluations are open at once before P0
    // supplies its 1. Each adds 1 on the way back, which gives 3001.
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

    // Basis appears twice in this formula but counts once for it. With the formula of C the count
    // is 2, so the number tells how many formulas use a parameter, not how often it is written.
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
    // Three parameters occupy the positions 0 to 2, so 3 is past the end and is refused without an
    // exception.
    EXPECT_FALSE(list.DeleteParam(3));
    // Deleting B takes back its use of Basis and Menge and moves C from position 2 to 1. Basis can
    // go only after C, its last user, is deleted too.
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
    // Adding the parameter already marked the project as changed, so both flags are cleared before
    // the setters are tried.
    Watcher().SetNeedsRecalc(false);
    Watcher().SetDataChanged(false);
    basis->SetName(QStringLiteral("Basis"));
    // Mode 1 is the value a new parameter starts with, so this is no change, just as the name and
    // the time course passed here equal the present ones.
    basis->SetMode(1);
    basis->SetZD(basis->GetZD());
    // Use counts are bookkeeping: setting them marks nothing, even when the number does change. A
    // negative value is stored as 0.
    basis->SetUseCount(5);
    basis->SetUseCount(-2);
    EXPECT_EQ(basis->GetUseCount(), 0);
    EXPECT_EQ(Watcher().Flags(), 0);
    basis->SetUnitName(QStringLiteral("Stk"));
    EXPECT_EQ(Watcher().Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
}

// ------------------------------------------------------------ dialogs

TEST_F(GlobalParamsTest, DefineDialogAppliesItsValue)
{
    platform::ScriptedUiGuard ui;
    TParam* menge = AddParam(kt, QStringLiteral("Menge"));
    AddParam(kst, QStringLiteral("Fläche"));
    TGlobalParam* basis = AddTimeCourse(list, QStringLiteral("Basis"), {1});
    AddTimeCourse(list, QStringLiteral("Zins"), {1});
    TReferenceList offered;
    // The scripted editor plays the user. It keeps the offered operands for later and calls Apply
    // itself, since filling in the request alone stores nothing; its return value tells whether
    // the dialog was accepted.
    ui->RegisterEditor(kGlobalParamEditorKind, [&](TGlobalParamEditRequest& request) {
        offered = request.operands;
        request.name = QStringLiteral("Umsatz");
        request.unitName = QStringLiteral("EUR");
        request.mode = TGlobalParam::kModeFormula;
        request.formula.formula = Ref(basis) + QStringLiteral("(T)*") + Ref(menge) + QStringLiteral("(T)");
        return request.param->Apply(request).Ok();
    });
    TGlobalParam* umsatz = list.NewParamByDialog();
    ASSERT_NE(umsatz, nullptr);
    EXPECT_EQ(umsatz->GetId(), 2);
    EXPECT_EQ(umsatz->GetName(), QStringLiteral("Umsatz"));
    EXPECT_EQ(umsatz->GetMode(), TGlobalParam::kModeFormula);
    EXPECT_EQ(basis->GetUseCount(), 1);
    EXPECT_EQ(list.GetKTRefs(), 1);
    EXPECT_EQ(m_model.Units().IndexOf(QStringLiteral("EUR")), 0);
    QStringList labels;
    for (const TReferenceEntry& entry : offered)
        labels << entry.prefix + entry.text;
    // Global parameters come first, then those of the cost units and of the cost centres. The
    // parameter being defined is not among them.
    EXPECT_EQ(labels, (QStringList{"GP : Basis", "GP : Zins", "KT : Menge", "KST : Fläche"}));

    // Without edit permission nothing is stored.
    Watcher().SetWriteAllowed(false);
    // The editor registered above is still active and would rename Basis to Umsatz, so the
    // unchanged name shows that its answer was not applied.
    EXPECT_FALSE(basis->Edit());
    Watcher().SetWriteAllowed(true);
    EXPECT_EQ(basis->GetName(), QStringLiteral("Basis"));
}

TEST_F(GlobalParamsTest, NewParameterTakenWithItsDefaultsIsAChange)
{
    platform::ScriptedUiGuard ui;
    // This editor accepts without calling Apply, so nothing sets a value. Adding the parameter
    // must mark the change by itself.
    ui->RegisterEditor(kGlobalParamEditorKind, [](TGlobalParamEditRequest&) { return true; });
    const int before = list.Count();
    ASSERT_NE(list.NewParamByDialog(), nullptr);
    EXPECT_EQ(list.Count(), before + 1);
    EXPECT_TRUE(Watcher().GetDataChanged());
}

TEST_F(GlobalParamsTest, ParamTableShowsOneRowPerParameter)
{
    platform::ScriptedUiGuard ui;
    // Stands in for the windows of the program and keeps the table it is handed, so its cells can
    // be read after EditParams has returned.
    struct TWindows : ITableWindows {
        std::unique_ptr<calc::TKumuFeld> shown;
        QString title;
        int kind = 0;
        bool CanShowTables() const override { return true; }
        void ShowTable(int windowKind, const QString& text, std::unique_ptr<calc::TKumuFeld> table) override
        {
            kind = windowKind;
            title = text;
            shown = std::move(table);
        }
    } windows;
    m_model.SetTableWindows(&windows);
    std::unique_ptr<calc::TKumuFeld>& shown = windows.shown;
    const QString& title = windows.title;
    const int& kind = windows.kind;
    AddTimeCourse(list, QStringLiteral("Basis"), {1, 2, 3, 4, 5})->SetUnitName(QStringLiteral("%"));
    AddTimeCourse(list, QStringLiteral("Zins"), {6, 7, 8, 9, 10});
    // The exchange takes effect in the list at once, while the editor itself returns false.
    // EditParams still answers true, and the table is shown because the request asks for it.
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
    // Row 0 and column 0 hold the headings and names, so the values start at 1. Cell (1, 5) is the
    // fifth period of Zins, 10, and cell (2, 3) the third of Basis, 3. A unit is added in brackets
    // only where one is set.
    EXPECT_EQ(shown->GetColumnCount(), 5);
    EXPECT_EQ(shown->GetText(0, 1), m_model.Time().PeriodToText(0, true));
    EXPECT_EQ(shown->GetText(1, 0), QStringLiteral("Zins"));
    EXPECT_EQ(shown->GetText(2, 0), QStringLiteral("Basis [%]"));
    EXPECT_EQ(shown->GetValue(1, 5), 10);
    EXPECT_EQ(shown->GetValue(2, 3), 3);
}

} // namespace
