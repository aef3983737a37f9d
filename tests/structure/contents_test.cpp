#include "structure/counters.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/nodepicker.h"
#include "structure/planmodel.h"
#include "structure/structuretest.h"
#include "structure/tabinhalt.h"

#include "calc/calcform.h"
#include "model/alea.h"
#include "model/horizon.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <map>

using namespace structure;
using namespace structuretest;
using platform::Extended;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// ------------------------------------------------------------ fakes

// The posting routines: what was posted, by node id, account position and
// series, and whether result tables were given.
struct TPostingLog : IAccountPosting {
    std::vector<std::tuple<std::int32_t, int, V, bool>> posted;
    void PostCostCentreAccount(TKSTInhalt& contents, int position, const model::TRealList& series,
                               calc::TCalcResults* results) override
    {
        posted.emplace_back(contents.GetId(), position, Values(&series), results != nullptr);
    }
    void PostCostUnitAccount(TKTInhalt& contents, int position, const model::TRealList& series,
                             calc::TCalcResults* results) override
    {
        posted.emplace_back(contents.GetId(), position, Values(&series), results != nullptr);
    }
};

// The cost-unit cube: present or not; what was booked, by node id.
struct TCostUnitCubeLog : ICostUnitCube {
    bool present = true;
    std::map<std::int32_t, std::pair<std::int32_t, V>> booked;
    bool HasCostUnitCube(calc::TCalcResults*) override { return present; }
    void AddToKTNodeAndAncestors(calc::TCalcResults*, TKTInhalt& contents, std::int32_t groupId,
                                 const model::TRealList& weight) override
    {
        booked[contents.GetId()] = {groupId, Values(&weight)};
    }
};

// The reports of a node with the mode they were asked for: the parameter
// table as 10 + mode, the cost report as 20 + mode.
struct TReportLog : INodeReports {
    std::vector<int> modes;
    void ShowParamTable(TTabInhalt&, int mode) override { modes.push_back(10 + mode); }
    std::unique_ptr<calc::TKumuFeld> BuildParamField(TTabInhalt&, int mode) override
    {
        modes.push_back(10 + mode);
        return nullptr;
    }
    std::unique_ptr<calc::TKumuFeld> CostReport(TKSTInhalt&, int mode, bool) override
    {
        modes.push_back(20 + mode);
        return nullptr;
    }
    std::unique_ptr<calc::TKumuFeld> CostReport(TKTInhalt&, int mode, bool show) override
    {
        EXPECT_TRUE(show);
        modes.push_back(20 + mode);
        return nullptr;
    }
};

// An account of the model's accounts tree: its node, id and node record.
struct TAccount {
    model::TNode* node = nullptr;
    std::int32_t id = 0;
    TNodeData* record = nullptr;
};

// ------------------------------------------------------------ fixture

// A model with two periods; nodes, parameters and accounts are made as the
// structure windows make them. An asset register without assets is in place.
class ContentsTest : public ModelFixture {
protected:
    void SetUp() override
    {
        m_model.Time().SetPeriodCount(2);
        m_model.SetAssetBooking(&m_assets);
    }

    // A node of a tree below the parent, as the structure window makes it;
    // without a parent the tree's root, renamed. The id is checked.
    model::TNode* AddNode(TStrukt& tree, model::TNode* parent, std::int32_t id, const QString& text)
    {
        model::TNode* node = parent ? tree.AddChildNode(parent, text) : tree.Root();
        if (!parent)
            node->SetCaption(text);
        EXPECT_EQ(IdOf(node), id) << text.toStdString();
        return node;
    }
    model::TNode* AddKT(model::TNode* parent, std::int32_t id, const QString& text)
    {
        return AddNode(KT(), parent, id, text);
    }
    model::TNode* AddKST(model::TNode* parent, std::int32_t id, const QString& text)
    {
        return AddNode(KST(), parent, id, text);
    }

    // A cost account of the kind (direct or structure) with its formula, in
    // the account list.
    TAccount AddAccount(int kind, const QString& formula)
    {
        model::TNode* branch = ChildNamed(
            ChildNamed(KA().Root(), QString::fromUtf8(kind == kKADirect ? "direkte Kosten/Erlöse"
                                                                        : "Strukturkosten/-erlöse")),
            QStringLiteral("Kosten"));
        TAccount account;
        account.node = KA().AddChildNode(branch, QStringLiteral("Konto %1").arg(KA().GetNextId()));
        account.id = IdOf(account.node);
        account.record = NodeDataOf(account.node);
        SetAccountFormula(account, formula);
        return account;
    }

    void SetAccountFormula(const TAccount& account, const QString& formula)
    {
        TKAInhalt contents(m_model, account.node);
        contents.SetFormula(Formula(formula));
        contents.Commit();
    }

    // The account is booked on the node: a used item in the cube, without
    // counting its use.
    static void BookAccount(model::TAlea& cube, std::int32_t node, std::int32_t account, std::uint8_t kind = 0)
    {
        std::unique_ptr<model::TAleaObject> item = cube.GetPrototype()->Create();
        auto& accountItem = dynamic_cast<TKAItem&>(*item);
        accountItem.SetUsed(true);
        accountItem.SetKind(kind);
        cube.SetObject({node, account}, item.get());
    }

    model::TAlea& Cube(TCube cube) { return m_model.Cube(cube); }
    TKTParamList& KTParams() { return m_model.KTParams(); }
    TKSTParamList& KSTParams() { return m_model.KSTParams(); }
    TKTGroupes& Groups() { return m_model.KTGroups(); }

    TNoAssets m_assets;
};
// ------------------------------------------------------------ records by hand

TEST_F(ContentsTest, ApportionmentRecordBytesByHand)
{
    TUmlageInfo record;
    record.percentage = 12.5; // 1.5625 * 2^3: exponent 0x4002, mantissa 0xC8 00..00
    record.ktNodeId = 11;
    record.kind = 3;
    record.targetId = 0x01020304;
    const QByteArray expected = Bytes({0, 0, 0, 0, 0, 0, 0, 0xC8, 0x02, 0x40, 0, 0, // percentage, padding
                                       0x0B, 0, 0, 0,                                // cost-unit node id
                                       3, 0, 0, 0,                                   // kind, padding
                                       0x04, 0x03, 0x02, 0x01});                     // target id
    EXPECT_EQ(Hex(record.ToBytes()), Hex(expected));

    // Padding is not data: whatever it holds is read past.
    QByteArray dirty = expected;
    dirty[10] = char(0xAA);
    dirty[17] = char(0xBB);
    const TUmlageInfo read = TUmlageInfo::FromBytes(dirty.constData(), dirty.size());
    EXPECT_EQ(read, record);

    TUmlageInfo negative;
    negative.ktNodeId = -1;
    negative.targetId = -1;
    EXPECT_EQ(Hex(negative.ToBytes().mid(12, 4)), Hex(Bytes({0xFF, 0xFF, 0xFF, 0xFF})));
    EXPECT_THROW(TUmlageInfo::FromBytes(expected.constData(), 23), platform::EInOutError);
}

TEST_F(ContentsTest, CostCentreAndCostUnitRecordsByHand)
{
    // A new cost centre: kind 2, reserved 0, number 0, a record of kind 5
    // with rule 0, option 0.
    const QByteArray newKst = Bytes({2}) + QByteArray(4, '\0') + QByteArray(4, '\0') + QByteArray(10, '\0')
                              + QByteArray(2, '\0') + QByteArray(4, '\0') + Bytes({5}) + QByteArray(3, '\0')
                              + QByteArray(4, '\0') + Bytes({0});
    EXPECT_EQ(newKst.size(), 34);
    EXPECT_EQ(Hex(TKSTObject().SaveToBuffer()), Hex(newKst));

    // The reserved field goes back as it came.
    QByteArray stored = Bytes({4, 0xEF, 0xBE, 0xAD, 0xDE, 0x2A, 0, 0, 0}) + QByteArray(10, '\0')
                        + QByteArray(2, '\0') + Bytes({0x0C, 0, 0, 0, 1, 0, 0, 0, 0x0C, 0, 0, 0, 2});
    TKSTObject kst;
    kst.ReadFromBuffer(stored);
    EXPECT_EQ(kst.GetKind(), 4);
    EXPECT_EQ(kst.GetReserved(), std::int32_t(0xDEADBEEF));
    EXPECT_EQ(kst.GetNumber(), 42);
    EXPECT_EQ(kst.GetUmlage().kind, 1);
    EXPECT_EQ(kst.GetUmlage().targetId, 12);
    EXPECT_EQ(kst.GetOption(), 2);
    EXPECT_EQ(Hex(kst.SaveToBuffer()), Hex(stored));
    EXPECT_THROW(kst.ReadFromBuffer(stored.left(33)), platform::EInOutError);
    EXPECT_EQ(kst.GetNumber(), 42);

    EXPECT_EQ(Hex(TKTObject().SaveToBuffer()), Hex(Bytes({2, 0, 0, 0, 0, 0, 0, 0})));
    TKTObject kt;
    kt.ReadFromBuffer(Bytes({5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(kt.GetGroupId(), 5);
    EXPECT_EQ(kt.GetNumber(), -1);
    EXPECT_THROW(kt.ReadFromBuffer(Bytes({5, 0, 0, 0, 0, 0, 0})), platform::EInOutError);
}

TEST_F(ContentsTest, AccountItemRecordByHand)
{
    QByteArray expected = QByteArray(5, '\0');
    for (int slot = 0; slot < 5; ++slot)
        expected += Bytes({100}) + QByteArray(24, '\0');
    expected += Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Hex(TEKObject().SaveToBuffer()), Hex(expected));
    EXPECT_EQ(TGKObject().GetKind(), 4);
    EXPECT_EQ(Hex(TKTItem().SaveToBuffer()), Hex(Bytes({0x40, 0x40, 0x40, 0x40, 0x40})));

    // Slot 1 is current: a new split reaches every slot that has none of its own.
    TKAItem item;
    item.ChangeStatus(3, TItemObject::kSharesSet, true);
    TKAItem::TShares shares{};
    shares[0] = 60;
    shares[1] = 40;
    item.SetPaymentShares(shares);
    for (int slot : {0, 1, 2, 4})
        EXPECT_EQ(item.GetShares(slot), shares) << slot;
    EXPECT_EQ(item.GetShares(3)[0], 100);
    EXPECT_EQ(item.SumPaymentShares(), 100);
    EXPECT_FALSE(item.TestStatus(5, 0));
    EXPECT_FALSE(item.TestStatus(-1, 0));
}

// ------------------------------------------------------------ roll-up

// Root 10 with the branch 11 (leaves 12 and 13) and the leaf 14; two periods.
// Parameters in list order: "Doppelt" (category 1, formula: twice "Menge"),
// "Menge" (category 1, the leaves' own values), "Summe" (category 0). Leaf 14
// uses "Menge" with zeros and has an item of "Doppelt" that it does not use.
TEST_F(ContentsTest, LeavesRollUpIntoEveryAncestor)
{
    TParam* doppelt = AddParam(KTParams(), QStringLiteral("Doppelt"), 1);
    TParam* menge = AddParam(KTParams(), QStringLiteral("Menge"), 1);
    TParam* summe = AddParam(KTParams(), QStringLiteral("Summe"));
    SetFormulaCell(KTParams(), 0, RefT(menge) + QStringLiteral(" * 2"));
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* branch = AddKT(root, 11, QStringLiteral("Gruppe"));
    model::TNode* leaf12 = AddKT(branch, 12, QStringLiteral("A"));
    model::TNode* leaf13 = AddKT(branch, 13, QStringLiteral("B"));
    model::TNode* leaf14 = AddKT(root, 14, QStringLiteral("C"));

    struct Leaf {
        model::TNode* node;
        V menge;
        V summe; // empty: not used
        bool doppelt;
    };
    for (const Leaf& leaf : {Leaf{leaf12, {10, 12}, {1, 2}, true}, Leaf{leaf13, {20, 30}, {3, 4}, true},
                             Leaf{leaf14, {0, 0}, {}, false}}) {
        TKTInhalt contents(m_model, leaf.node);
        contents.SetCellUsed(0, 0, true);
        if (!leaf.doppelt) {
            // Used in the variant "Ist" only; the current variant is "Plan".
            contents.SetCellUsed(0, 0, false);
            contents.GetItem(0, 0)->ChangeStatus(0, TItemObject::kUsed, true);
        }
        UseOwnValues(contents, 1, 0, leaf.menge);
        if (!leaf.summe.empty())
            UseOwnValues(contents, 2, 0, leaf.summe);
        contents.Commit();
    }
    EXPECT_EQ(menge->GetUsedCells(), 3);
    EXPECT_EQ(KTParams().GetProperty(0)->usedCells, 7);
    model::TAleaObjectRef unused(Cube(kKTTabCube).GetObject({14, doppelt->GetId(), 0}, false));
    ASSERT_NE(unused, nullptr);
    EXPECT_FALSE(dynamic_cast<TKTItem&>(*unused).IsUsed());
    unused.reset();

    TKTInhalt(m_model, root).Calculate(nullptr, nullptr, 0);

    model::TAlea& resu = Cube(kKTResuCube);
    const std::int32_t d = doppelt->GetId(), m = menge->GetId(), s = summe->GetId();
    EXPECT_EQ(Stored(resu, {12, d, 0}), (V{20, 24}));
    EXPECT_EQ(Stored(resu, {13, d, 0}), (V{40, 60}));
    EXPECT_EQ(Stored(resu, {14, d, 0}), V{});
    // Category 1: the mean over the leaves that use the cell, a zero one too.
    EXPECT_EQ(Stored(resu, {11, m, 0}), (V{15, 21}));
    EXPECT_EQ(Stored(resu, {10, m, 0}), (V{10, 14}));
    // Category 0: the plain sum; an unused cell adds nothing.
    EXPECT_EQ(Stored(resu, {11, s, 0}), (V{4, 6}));
    EXPECT_EQ(Stored(resu, {10, s, 0}), (V{4, 6}));
    // A leaf whose item is not used is not counted.
    EXPECT_EQ(Stored(resu, {11, d, 0}), (V{30, 42}));
    EXPECT_EQ(Stored(resu, {10, d, 0}), (V{30, 42}));
    // An all-zero cell leaves no record.
    EXPECT_EQ(Stored(resu, {14, m, 0}), V{});

    TKTInhalt rootContents(m_model, root);
    EXPECT_EQ(Values(rootContents.GetParamValues(m, 0, true).get()), (V{10, 14}));
    EXPECT_EQ(Values(rootContents.GetParamValues(1, -1, false).get()), (V{10, 14}));
    EXPECT_EQ(rootContents.GetParamValues(7, 0, false), nullptr);
    EXPECT_EQ(rootContents.GetParamValues(1, 1, false), nullptr);
}

TEST_F(ContentsTest, CellsOfOneLeaf)
{
    TParam* a = AddParam(KTParams(), QStringLiteral("A"));
    TParam* b = AddParam(KTParams(), QStringLiteral("B"));
    TParam* rounded = AddParam(KTParams(), QStringLiteral("Gerundet"));
    rounded->SetRound(true);
    // A and B refer to each other: B, evaluated second, gets nothing for A.
    SetFormulaCell(KTParams(), 0, RefT(b) + QStringLiteral(" + 1"));
    SetFormulaCell(KTParams(), 1, RefT(a) + QStringLiteral(" + 1"));
    model::TNode* leaf = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    {
        TKTInhalt contents(m_model, leaf);
        contents.SetCellUsed(0, 0, true);
        contents.SetCellUsed(1, 0, true);
        UseOwnValues(contents, 2, 0, {2.5, 3.5});
        contents.Commit();
    }
    TKTInhalt(m_model, leaf).Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(Stored(Cube(kKTResuCube), {10, a->GetId(), 0}), (V{2, 2}));
    EXPECT_EQ(Stored(Cube(kKTResuCube), {10, b->GetId(), 0}), (V{1, 1}));
    // Halves to the even neighbour.
    EXPECT_EQ(Stored(Cube(kKTResuCube), {10, rounded->GetId(), 0}), (V{2, 4}));

    TKTInhalt contents(m_model, leaf);
    EXPECT_EQ(contents.GetCellValues(0, 1), nullptr);
    EXPECT_EQ(contents.GetCellValues(3, 0), nullptr);
    EXPECT_EQ(contents.GetCellValues(0, -2), nullptr);
    EXPECT_EQ(contents.GetCellZD(3, 0), nullptr);
}

TEST_F(ContentsTest, GlobalParametersGiveTheirCalculatedValues)
{
    TParam* menge = AddParam(KTParams(), QStringLiteral("Menge"));
    TGlobalParamList& globals = m_model.GlobalParams();
    auto param = std::make_unique<TGlobalParam>(globals);
    param->SetZD(TimeCourse({4, 5}));
    TGlobalParam* global = globals.AddParam(std::move(param));
    // Anything that is no global parameter gives nothing.
    struct TOther : model::THandleObject {} other;
    SetFormulaCell(KTParams(), 0, RefT(global) + QStringLiteral(" * 2 + ") + RefT(&other));
    model::TNode* leaf = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    TKTInhalt contents(m_model, leaf);
    contents.SetCellUsed(0, 0, true);
    contents.Commit();
    // Not calculated yet: no values.
    TKTInhalt(m_model, leaf).Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(Stored(Cube(kKTResuCube), {10, menge->GetId(), 0}), V{});
    globals.Calculate(nullptr, nullptr, 0);
    TKTInhalt(m_model, leaf).Calculate(nullptr, nullptr, 0);
    EXPECT_EQ(Stored(Cube(kKTResuCube), {10, menge->GetId(), 0}), (V{8, 10}));
}

TEST_F(ContentsTest, CalculationFormAndDisplayModes)
{
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    AddKT(root, 11, QStringLiteral("A"));
    // The forms a calculation makes of its own, each watched from the moment
    // the model announces it.
    QObject context;
    std::vector<std::unique_ptr<QSignalSpy>> progress, finished;
    QObject::connect(&m_model, &TPlanModel::calcFormCreated, &context, [&](calc::TCalcForm* form) {
        progress.push_back(std::make_unique<QSignalSpy>(form, &calc::TCalcForm::progressChanged));
        finished.push_back(std::make_unique<QSignalSpy>(form, &calc::TCalcForm::finished));
    });
    const QStringList steps{QStringLiteral("Berechne Kostenträger > Kostenträger < ..."),
                            QStringLiteral("Berechne Kostenträger > A < ...")};

    // Without flag 0x04 no form of its own.
    TKTInhalt(m_model, root).Calculate(nullptr, nullptr, kCalcShowNodes);
    EXPECT_TRUE(progress.empty());

    // With it the root makes one: maximum cost-centre nodes (1) + cost-unit
    // nodes (2) + 10, a step of 10 per node, full and closed at the end.
    TKTInhalt(m_model, root).Calculate(nullptr, nullptr, kCalcMakeWindow | kCalcShowNodes);
    ASSERT_EQ(progress.size(), 1u);
    QStringList texts;
    for (const QList<QVariant>& report : *progress[0]) {
        EXPECT_EQ(report.at(1).toInt(), 13);
        if (!report.at(2).toString().isEmpty() && !texts.contains(report.at(2).toString()))
            texts << report.at(2).toString();
    }
    EXPECT_EQ(texts, steps);
    EXPECT_EQ(progress[0]->last().at(0).toInt(), 13);
    EXPECT_EQ(finished[0]->count(), 1);

    // A form handed in is used and left open.
    calc::TCalcForm given;
    given.Start(100);
    QSignalSpy givenProgress(&given, &calc::TCalcForm::progressChanged);
    QSignalSpy givenFinished(&given, &calc::TCalcForm::finished);
    TKTInhalt(m_model, root).Calculate(&given, nullptr, kCalcMakeWindow | kCalcShowNodes);
    EXPECT_EQ(progress.size(), 1u);
    EXPECT_EQ(given.Position(), 20);
    EXPECT_EQ(given.Text(), steps.last());
    EXPECT_EQ(givenFinished.count(), 0);
    EXPECT_TRUE(given.IsRunning());

    TReportLog reports;
    m_model.SetNodeReports(&reports);
    TKTInhalt contents(m_model, root);
    for (int mode : {1, 2, 3, 4})
        contents.ShowTable(mode);
    EXPECT_EQ(reports.modes, (std::vector<int>{11, 12, 23, 24}));
}

TEST_F(ContentsTest, CellTimeDynamicsComeFromTheTableOrTheNode)
{
    AddParam(KTParams(), QStringLiteral("Menge"));
    KTParams().GetCell(0, 0)->GetZD().Values().SetItem(0, 7);
    model::TNode* leaf = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    TKTInhalt contents(m_model, leaf);
    // No item: the node's own time dynamics, a default one without.
    EXPECT_EQ(Values(&contents.GetCellZD(0, 0)->GetValues()), (V{0, 0}));
    contents.SetCellUsed(0, 0, true); // a new item uses the table's
    EXPECT_EQ(Values(&contents.GetCellZD(0, 0)->GetValues()), (V{7, 0}));
    EXPECT_EQ(Values(contents.GetCellValues(0, 0).get()), (V{7, 0}));
}

TEST_F(ContentsTest, CancelStopsBeforeTheNextChildAndKeepsWhatWasComputed)
{
    TParam* menge = AddParam(KTParams(), QStringLiteral("Menge"));
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* first = AddKT(root, 11, QStringLiteral("A"));
    model::TNode* second = AddKT(root, 12, QStringLiteral("B"));
    for (auto [node, value] : {std::pair{first, 1.0}, std::pair{second, 2.0}}) {
        TKTInhalt contents(m_model, node);
        UseOwnValues(contents, 0, 0, {value, value});
        contents.Commit();
    }
    // The user cancels in the window while the first child is done.
    calc::TCalcForm form;
    form.Start(100);
    platform::ScriptedUiGuard ui;
    ui->onProcessEvents = [&] {
        if (!Stored(Cube(kKTResuCube), {11, menge->GetId(), 0}).empty())
            form.Cancel();
    };
    TKTInhalt(m_model, root).Calculate(&form, nullptr, 0);
    EXPECT_TRUE(form.Cancelled());
    EXPECT_EQ(Stored(Cube(kKTResuCube), {12, menge->GetId(), 0}), V{});
    EXPECT_EQ(Stored(Cube(kKTResuCube), {10, menge->GetId(), 0}), (V{1, 1}));

    // Answering "No" lets the next run go through.
    ui->onProcessEvents = {};
    form.Cancel(false);
    TKTInhalt(m_model, root).Calculate(&form, nullptr, 0);
    EXPECT_EQ(Stored(Cube(kKTResuCube), {10, menge->GetId(), 0}), (V{3, 3}));
}

// ------------------------------------------------------------ accounts

TEST_F(ContentsTest, AccountsArePostedAndAddedIntoAncestors)
{
    TParam* menge = AddParam(KTParams(), QStringLiteral("Menge"));
    const TAccount material = AddAccount(kKADirect, RefT(menge) + QStringLiteral(" * 3"));
    // A parameter read after an account in the same formula is still read in
    // the column being evaluated.
    const TAccount fracht = AddAccount(kKADirect, RefT(material.record) + QStringLiteral(" + ") + RefT(menge));
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* a = AddKT(root, 11, QStringLiteral("A"));
    model::TNode* b = AddKT(root, 12, QStringLiteral("B"));
    for (auto [node, value] : {std::pair{a, 1.0}, std::pair{b, 2.0}}) {
        TKTInhalt contents(m_model, node);
        UseOwnValues(contents, 0, 0, {value, value + 1});
        contents.Commit();
    }
    for (std::int32_t node : {11, 12}) {
        BookAccount(Cube(kEKCube), node, material.id);
        BookAccount(Cube(kEKCube), node, fracht.id);
    }
    // What an earlier run left on the root goes; only this run's leaves count.
    Store(Cube(kEKResuCube), {10, material.id}, {99, 99});

    // Without result tables nothing is posted, and no posting is needed.
    TKTInhalt(m_model, root).Calculate(nullptr, nullptr, kCalcPostings);
    EXPECT_EQ(Stored(Cube(kEKResuCube), {11, material.id}), (V{3, 6}));
    EXPECT_EQ(Stored(Cube(kEKResuCube), {10, material.id}), (V{9, 15}));
    EXPECT_EQ(Stored(Cube(kEKResuCube), {10, fracht.id}), (V{12, 20}));

    // With result tables the posting and the cost-unit cube are needed.
    m_model.SetAccountPosting(nullptr);
    m_model.SetCostUnitCube(nullptr);
    EXPECT_THROW(TKTInhalt(m_model, root).Calculate(nullptr, ResultTables(), kCalcPostings), calc::ECalcException);
    TPostingLog posting;
    TCostUnitCubeLog cube;
    cube.present = false;
    m_model.SetAccountPosting(&posting);
    m_model.SetCostUnitCube(&cube);
    TKTInhalt(m_model, root).Calculate(nullptr, ResultTables(), kCalcPostings);
    using TPosted = std::vector<std::tuple<std::int32_t, int, V, bool>>;
    EXPECT_EQ(posting.posted, (TPosted{{11, 0, {3, 6}, true}, {11, 1, {4, 8}, true}, {12, 0, {6, 9}, true},
                                       {12, 1, {8, 12}, true}}));
    EXPECT_EQ(Stored(Cube(kEKResuCube), {10, material.id}), (V{9, 15}));

    // The evaluation for a parameter table posts nothing.
    posting.posted.clear();
    TKTInhalt(m_model, root).Calculate(nullptr, ResultTables(), kCalcPostings | kCalcParamTable);
    EXPECT_TRUE(posting.posted.empty());
    EXPECT_EQ(Stored(Cube(kEKResuCube), {10, material.id}), (V{9, 15}));

    // An item that sends its amounts on to a cost centre (kind 1) is posted
    // also without result tables, so that the cost centre gets them.
    BookAccount(Cube(kEKCube), 12, material.id, 1);
    TKTInhalt(m_model, root).Calculate(nullptr, nullptr, kCalcPostings);
    EXPECT_EQ(posting.posted, (TPosted{{12, 0, {6, 9}, false}}));
}

TEST_F(ContentsTest, AccountsThatReferToEachOtherReadNothingForTheFirst)
{
    const TAccount x = AddAccount(kKADirect, QString());
    const TAccount y = AddAccount(kKADirect, RefT(x.record) + QStringLiteral(" + 1"));
    SetAccountFormula(x, RefT(y.record) + QStringLiteral(" + 1"));
    model::TNode* leaf = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    BookAccount(Cube(kEKCube), 10, x.id);
    BookAccount(Cube(kEKCube), 10, y.id);
    // The second run must not read what the first one stored.
    for (int run = 0; run < 2; ++run) {
        TKTInhalt(m_model, leaf).Calculate(nullptr, nullptr, kCalcPostings);
        EXPECT_EQ(Stored(Cube(kEKResuCube), {10, x.id}), (V{2, 2})) << run;
        EXPECT_EQ(Stored(Cube(kEKResuCube), {10, y.id}), (V{1, 1})) << run;
    }
}

TEST_F(ContentsTest, CostCentreAccountReadsTheDirectAccountOnTheCostUnitRoot)
{
    const TAccount material = AddAccount(kKADirect, QString());
    const TAccount umlage = AddAccount(kKAStructure, RefT(material.record) + QStringLiteral(" / 2"));
    AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    Store(Cube(kEKResuCube), {10, material.id}, {40, 60});

    model::TNode* kst = AddKST(nullptr, 10, QStringLiteral("Kostenstellen"));
    BookAccount(Cube(kGKCube), 10, umlage.id);
    Store(Cube(kGKResuCube), {10, material.id}, {40, 60}); // direct costs of an earlier run
    TKSTInhalt(m_model, kst).Calculate(nullptr, nullptr, kCalcPostings);
    EXPECT_EQ(Stored(Cube(kGKResuCube), {10, umlage.id}), (V{20, 30}));
    // The direct accounts' results on the cost centre are booked afresh later.
    EXPECT_EQ(Stored(Cube(kGKResuCube), {10, material.id}), V{});
    EXPECT_EQ(m_assets.booked, std::vector<std::int32_t>{10});
}

TEST_F(ContentsTest, ImputedCostsOfLeavesReachTheAncestors)
{
    model::TNode* root = AddKST(nullptr, 10, QStringLiteral("Kostenstellen"));
    AddKST(root, 11, QStringLiteral("A"));
    AddKST(root, 12, QStringLiteral("B"));
    Store(Cube(kGKResuCube), {10, ImputedDepreciationId}, {99, 99});
    struct TAssets : IAssetBooking {
        void BookCostCentre(TKSTInhalt& contents, calc::TCalcResults*, model::TRealList& depreciation,
                            model::TRealList& interest) override
        {
            depreciation.Fill(contents.GetId() - 10);
            interest.SetItem(1, 5);
        }
    } assets;
    m_model.SetAssetBooking(&assets);
    TKSTInhalt(m_model, root).Calculate(nullptr, nullptr, kCalcPostings);
    EXPECT_EQ(Stored(Cube(kGKResuCube), {11, ImputedDepreciationId}), (V{1, 1}));
    EXPECT_EQ(Stored(Cube(kGKResuCube), {10, ImputedDepreciationId}), (V{3, 3}));
    EXPECT_EQ(Stored(Cube(kGKResuCube), {10, ImputedInterestId}), (V{0, 10}));
}

// ------------------------------------------------------------ group weight

TEST_F(ContentsTest, GroupWeightOfCostUnits)
{
    TParam* stueck = AddParam(KTParams(), QStringLiteral("Stück"));
    KTParams().AddColumn(QStringLiteral("Typ 2"));
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* a = AddKT(root, 11, QStringLiteral("A"));
    AddKT(root, 12, QStringLiteral("B"));
    QString name;
    platform::ScriptedUiGuard ui;
    ui->inputs.push_back(QStringLiteral("Verteilt"));
    ASSERT_TRUE(Groups().NewGroupe(name));
    TKTGroupe* group = Groups().GetGroupe(1);
    group->SetParam(stueck);
    {
        TKTInhalt contents(m_model, a);
        contents.SetGroupeId(group->GetId());
        UseOwnValues(contents, 0, 0, {3, 1});
        UseOwnValues(contents, 0, 1, {4, 0});
        contents.Commit();
    }
    TCostUnitCubeLog cube;
    m_model.SetCostUnitCube(&cube);

    // Without result tables nothing is booked.
    TKTInhalt(m_model, root).Calculate(nullptr, nullptr, kCalcPostings);
    EXPECT_TRUE(cube.booked.empty());

    TKTInhalt(m_model, root).Calculate(nullptr, ResultTables(), kCalcPostings);
    // The distribution parameter's columns add up; a group without one weighs 1.
    EXPECT_EQ(cube.booked[11], (std::pair<std::int32_t, V>{group->GetId(), {7, 1}}));
    EXPECT_EQ(cube.booked[12], (std::pair<std::int32_t, V>{2, {1, 1}}));
    EXPECT_EQ(cube.booked.count(10), 0u);

    // Result tables without the cube: nothing.
    cube.booked.clear();
    cube.present = false;
    TKTInhalt(m_model, root).Calculate(nullptr, ResultTables(), kCalcPostings);
    EXPECT_TRUE(cube.booked.empty());
}

// ------------------------------------------------------------ use counts

TEST_F(ContentsTest, ApportionmentMovesUseCounts)
{
    TParam* ktParam = AddParam(KTParams(), QStringLiteral("Stück"));
    model::TNode* ktRoot = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* kst = AddKST(nullptr, 10, QStringLiteral("Kostenstellen"));
    TKTGroupe* standard = Groups().FindGroupeById(2);
    const int standardUses = standard->GetUseCount();

    TKSTInhalt contents(m_model, kst);
    EXPECT_EQ(contents.GetArt(), kKSTMain);
    EXPECT_EQ(contents.GetUmlage().kind, kUmlageRule);

    TUmlageInfo record;
    record.kind = kUmlageKTParam;
    record.targetId = ktParam->GetId();
    contents.SetUmlage(record);
    EXPECT_EQ(ktParam->GetUseCount(), 1);
    EXPECT_EQ(contents.ChangeBits(), TInhalt::kChangeRecalc | TInhalt::kChangeData);
    contents.Commit();

    // Same kind and target: nothing, whatever else differs.
    record.percentage = 50;
    record.ktNodeId = 10;
    contents.SetUmlage(record);
    EXPECT_EQ(contents.ChangeBits(), 0);
    EXPECT_EQ(contents.GetUmlage().percentage, 0);

    record.kind = kUmlageKTGroup;
    record.targetId = 2;
    contents.SetUmlage(record);
    EXPECT_EQ(ktParam->GetUseCount(), 0);
    EXPECT_EQ(standard->GetUseCount(), standardUses + 1);

    // A cost unit that does not exist: kind 5, target 0.
    record.kind = kUmlageCostUnit;
    record.targetId = 99;
    contents.SetUmlage(record);
    EXPECT_EQ(standard->GetUseCount(), standardUses);
    EXPECT_EQ(contents.GetUmlage().kind, kUmlageRule);
    EXPECT_EQ(contents.GetUmlage().targetId, 0);

    record.targetId = 10;
    contents.SetUmlage(record);
    EXPECT_EQ(NodeDataOf(ktRoot)->GetUseCount(), 1);
    EXPECT_FALSE(NodeDataOf(ktRoot)->CanDelete());
    contents.Commit();

    // Deleting the cost centre gives the use back.
    TKSTInhalt(m_model, kst).Delete();
    EXPECT_EQ(NodeDataOf(ktRoot)->GetUseCount(), 0);
    EXPECT_FALSE(KST().NodeStore().GetDimensionList().HasElement(QStringLiteral("KST"), 10));
    EXPECT_FALSE(m_model.KSTDims()->HasElement(QStringLiteral("KST"), 10));
}

TEST_F(ContentsTest, CostCentreKindAndOptionFollowTheNodeAttributes)
{
    model::TNode* kst = AddKST(nullptr, 10, QStringLiteral("Kostenstellen"));
    TNodeData* data = NodeDataOf(kst);
    data->SetAttribute(3, true);
    data->SetAttribute(11, true);
    TKSTInhalt contents(m_model, kst);
    contents.SetArt(kKSTAuxiliary);
    contents.SetUmlageArt(2);
    EXPECT_FALSE(data->HasAttribute(3));
    EXPECT_TRUE(data->HasAttribute(2));
    EXPECT_FALSE(data->HasAttribute(11));
    EXPECT_TRUE(data->HasAttribute(13));
    contents.SetNr(7);
    contents.SetName(QStringLiteral("Fertigung"));
    EXPECT_EQ(kst->GetCaption(), QStringLiteral("Fertigung"));
    contents.Commit();
    EXPECT_TRUE(Watcher().GetNeedsRecalc());

    TKSTInhalt again(m_model, kst);
    EXPECT_EQ(again.GetArt(), kKSTAuxiliary);
    EXPECT_EQ(again.GetUmlageArt(), 2);
    EXPECT_EQ(again.GetNr(), 7);
}

TEST_F(ContentsTest, CostUnitGroupUses)
{
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* leaf = AddKT(root, 11, QStringLiteral("A"));
    QString name;
    platform::ScriptedUiGuard ui;
    ui->inputs.push_back(QStringLiteral("Neu"));
    ASSERT_TRUE(Groups().NewGroupe(name));
    TKTGroupe* standard = Groups().FindGroupeById(2);
    TKTGroupe* other = Groups().GetGroupe(1);
    const int standardUses = standard->GetUseCount();

    // A new node starts belonging to the standard group.
    TKTInhalt(m_model, leaf).Assign(nullptr);
    EXPECT_EQ(standard->GetUseCount(), standardUses + 1);

    TKTInhalt contents(m_model, leaf);
    EXPECT_EQ(contents.GetGroupeId(), 2);
    contents.SetGroupeId(2);
    EXPECT_EQ(contents.ChangeBits(), 0);
    contents.SetGroupeId(other->GetId());
    EXPECT_EQ(standard->GetUseCount(), standardUses);
    EXPECT_EQ(other->GetUseCount(), 1);
    EXPECT_FALSE(other->CanDelete());
    EXPECT_EQ(contents.ChangeBits(), TInhalt::kChangeRecalc | TInhalt::kChangeData);
    contents.Commit();

    TKTInhalt(m_model, leaf).Delete();
    EXPECT_EQ(other->GetUseCount(), 0);
    EXPECT_TRUE(other->CanDelete());
    EXPECT_FALSE(m_model.KTDims()->HasElement(QStringLiteral("KT"), 11));
    EXPECT_FALSE(m_model.EKDims()->HasElement(QStringLiteral("KT"), 11));
}

TEST_F(ContentsTest, UsedCellsAndAccountLinksRiseAndFall)
{
    TParam* menge = AddParam(KTParams(), QStringLiteral("Menge"));
    const TAccount material = AddAccount(kKADirect, QString());
    AddAccount(kKADirect, QString());
    model::TNode* leaf = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    {
        TKTInhalt contents(m_model, leaf);
        contents.SetCellUsed(0, 0, true);
        contents.SetCellUsed(0, 0, true); // once only
        contents.Commit();
    }
    EXPECT_EQ(menge->GetUsedCells(), 1);
    EXPECT_EQ(KTParams().GetProperty(0)->usedCells, 1);

    // The account's node record counts the node once; the list counts the
    // account as used.
    TEKObject item;
    TTabInhalt::SetAccountItemUsed(m_model.Accounts(), item, kKADirect, material.id, true);
    TTabInhalt::SetAccountItemUsed(m_model.Accounts(), item, kKADirect, material.id, true);
    Cube(kEKCube).SetObject({10, material.id}, &item);
    EXPECT_EQ(material.record->GetLinkCount(), 1);
    EXPECT_EQ(m_model.Accounts().GetUsedCount(kKADirect), 1);

    TKTInhalt(m_model, leaf).Delete();
    EXPECT_EQ(menge->GetUsedCells(), 0);
    EXPECT_EQ(KTParams().GetProperty(0)->usedCells, 0);
    EXPECT_EQ(material.record->GetLinkCount(), 0);
    EXPECT_EQ(m_model.Accounts().GetUsedCount(kKADirect), 0);
    // The node's cells went with its elements.
    EXPECT_EQ(model::TAleaObjectRef(Cube(kEKCube).GetObject({10, material.id}, false)), nullptr);
}

TEST_F(ContentsTest, CountsAtTheirCapRaiseBeforeAnythingChanges)
{
    TParam* menge = AddParam(KTParams(), QStringLiteral("Menge"));
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* leaf = AddKT(root, 11, QStringLiteral("A"));
    model::TNode* kst = AddKST(nullptr, 10, QStringLiteral("Kostenstellen"));
    QString name;
    platform::ScriptedUiGuard ui;
    ui->inputs.push_back(QStringLiteral("Voll"));
    ASSERT_TRUE(Groups().NewGroupe(name));
    TKTGroupe* standard = Groups().FindGroupeById(2);
    TKTGroupe* full = Groups().GetGroupe(1);
    full->SetUseCount(kMaxStoredCount);
    const int standardUses = standard->GetUseCount();

    // The parameter's used cells at the cap: the cell stays unused, the
    // column's count as it was.
    menge->SetUsedCells(kMaxStoredCount);
    TKTInhalt unit(m_model, leaf);
    EXPECT_THROW(unit.SetCellUsed(0, 0, true), platform::EOverflow);
    EXPECT_FALSE(unit.GetItem(0, 0) && unit.GetItem(0, 0)->IsUsed());
    EXPECT_EQ(menge->GetUsedCells(), kMaxStoredCount);
    EXPECT_EQ(KTParams().GetProperty(0)->usedCells, 0);

    // A cost unit moved into a full group stays in its own.
    EXPECT_THROW(unit.SetGroupeId(full->GetId()), platform::EOverflow);
    EXPECT_EQ(unit.GetGroupeId(), 2);
    EXPECT_EQ(standard->GetUseCount(), standardUses);
    EXPECT_EQ(full->GetUseCount(), kMaxStoredCount);
    EXPECT_EQ(unit.ChangeBits(), 0);

    // An apportionment onto the full group keeps the parameter it had.
    TKSTInhalt centre(m_model, kst);
    TUmlageInfo record;
    record.kind = kUmlageKTParam;
    record.targetId = menge->GetId();
    centre.SetUmlage(record);
    ASSERT_EQ(menge->GetUseCount(), 1);
    record.kind = kUmlageKTGroup;
    record.targetId = full->GetId();
    EXPECT_THROW(centre.SetUmlage(record), platform::EOverflow);
    EXPECT_EQ(centre.GetUmlage().kind, kUmlageKTParam);
    EXPECT_EQ(menge->GetUseCount(), 1);
    EXPECT_EQ(full->GetUseCount(), kMaxStoredCount);
}

// ------------------------------------------------------------ commit

TEST_F(ContentsTest, CommitStoresItemsAndTheirTimeDynamics)
{
    TParam* menge = AddParam(KTParams(), QStringLiteral("Menge"));
    TParam* preis = AddParam(KTParams(), QStringLiteral("Preis"));
    model::TNode* leaf = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    {
        TKTInhalt contents(m_model, leaf);
        UseOwnValues(contents, 0, 0, {1, 2});
        UseOwnValues(contents, 1, 0, {3, 4});
        contents.Commit();
    }
    model::TAlea& zd = Cube(kKTZDCube);
    EXPECT_NE(model::TAleaObjectRef(zd.GetObject({10, preis->GetId(), 0}, false)), nullptr);
    {
        TKTInhalt contents(m_model, leaf);
        ASSERT_NE(contents.GetItem(1, 0), nullptr);
        contents.SetCellUsed(1, 0, false);
        contents.Commit();
        EXPECT_EQ(contents.GetItem(1, 0), nullptr);
    }
    // The unused item gave up its own mode and time dynamics.
    model::TAleaObjectRef stored(Cube(kKTTabCube).GetObject({10, preis->GetId(), 0}, false));
    const auto* item = dynamic_cast<const TKTItem*>(stored.get());
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsUsed());
    EXPECT_FALSE(item->IsModeLocal());
    EXPECT_TRUE(item->IsGlobal());
    EXPECT_EQ(model::TAleaObjectRef(zd.GetObject({10, preis->GetId(), 0}, false)), nullptr);
    model::TAleaObjectRef kept(zd.GetObject({10, menge->GetId(), 0}, false));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Values(&dynamic_cast<model::TAleaZD&>(*kept).GetValues()), (V{1, 2}));
}

// ------------------------------------------------------------ picker

TEST_F(ContentsTest, SelectKTNodeWithTheNoneEntry)
{
    model::TNode* root = AddKT(nullptr, 10, QStringLiteral("Kostenträger"));
    model::TNode* branch = AddKT(root, 11, QStringLiteral("Gruppe"));
    AddKT(branch, 12, QStringLiteral("A"));
    AddKT(root, 13, QStringLiteral("B"));
    platform::ScriptedUiGuard ui;
    TTreePickRequest seen;
    int answer = 1;
    ui->RegisterEditor(kTreePickEditorKind, [&](TTreePickRequest& request) {
        seen.caption = request.caption;
        seen.entries = request.entries;
        seen.selected = request.selected;
        request.selected = answer;
        return answer >= 0;
    });

    QString text = QStringLiteral("vorher");
    EXPECT_EQ(SelectKTNode(m_model, -1, text, true), 1);
    EXPECT_EQ(text, QStringLiteral("Kostenträger"));
    EXPECT_EQ(seen.caption, QStringLiteral("Kostenträger auswählen"));
    ASSERT_EQ(seen.entries.size(), 5u);
    EXPECT_EQ(seen.entries[0].text, QStringLiteral(" - Keiner - "));
    EXPECT_EQ(seen.selected, 0);

    answer = 3;
    EXPECT_EQ(SelectKTNode(m_model, 99, text, true), 3);
    EXPECT_EQ(seen.selected, 4);
    EXPECT_EQ(text, QStringLiteral("Kostenträger\\Gruppe\\A"));

    answer = -1; // cancelled
    EXPECT_EQ(SelectKTNode(m_model, -1, text, true), -1);
    EXPECT_EQ(text, QStringLiteral("Kostenträger\\Gruppe\\A"));
}

} // namespace
