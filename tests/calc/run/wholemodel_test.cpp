// The whole model calculated in one run and checked against numbers worked
// out by hand: a project made by CreateModelObjects with cost centres of
// every kind, accounts of every kind, cost units in two groups, a global
// parameter in a formula, a stock article and two variants that differ in
// one value, over three periods. The run fills the BAB and its allocation
// passes, the cost-unit cube with and without the structure costs, the
// report tables with their deviation columns and a key figure; the result
// cache brings all of it back and goes stale with its project file.
//
// The model (three periods; "Ist" and "Plan" with the deviation in percent,
// so every period has the columns Ist, Plan, deviation):
//   global parameter  "Mietsatz" 10, 10, 12
//   stock             "Stahl": opening stock 500, additions 0, 200, 400
//   cost centres      "Gebäude" general, "Werkstatt" auxiliary (both share
//                     evenly), "Fertigung" main (by rule), "Verwaltung"
//                     administration, "Vertrieb" sales
//   cost units        "Produkte" with A and B (group 2 "Standard"), C
//                     (group "Handel")
//   accounts          direct revenue "Umsatz" (materialbezogen) on C:
//                     1000 a period, in "Plan" 1300 in period 2 (the one
//                     value the variants differ in);
//                     direct cost "Material" (materialbezogen) on A 300 and
//                     on B 100 a period, drawing on "Stahl";
//                     structure cost "Miete" = Mietsatz x 30 (300, 300,
//                     360) on "Gebäude", materialbezogen, so it takes part
//                     in the allocation;
//                     structure revenue "Nebenerlöse" 200 on "Vertrieb",
//                     without attribute, so it stays there;
//                     neutral expense "Spende" 100 in period 2.
// Everything is paid in the period it is booked.

#include "calc/run/calctable.h"
#include "calc/run/keyfigures.h"
#include "calc/run/project.h"

#include "calc/babcube.h"
#include "calc/calcform.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "model/archive.h"
#include "model/handles.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "model/timedynamics.h"
#include "platform/db/table.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/cubeitems.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/stock.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace calc;
using structuretest::IdOf;
using structuretest::RefT;
using structuretest::TimeCourse;
using structuretest::V;

namespace {

constexpr int kPeriods = 3;
constexpr int kIst = 0;
constexpr int kPlan = 1;
constexpr std::int32_t kStandard = 2;

// Ids of the branches of the default accounts tree.
constexpr std::int32_t kDirectRevenues = 12;
constexpr std::int32_t kDirectCosts = 13;
constexpr std::int32_t kStructureRevenues = 15;
constexpr std::int32_t kStructureCosts = 16;
constexpr std::int32_t kNeutralExpenses = 19;

const QString kBABStep = QStringLiteral("Berechne Betriebsabrechnungsbogen (BAB) ...");

using TEntries = std::vector<std::pair<int, std::int32_t>>;

class WholeModelTest : public ::testing::Test {
protected:
    WholeModelTest()
    {
        m_project = CreateModelObjects(m_folder.Path(), kPeriods);
        QObject::connect(m_project.get(), &structure::TPlanModel::calcFormCreated, [this](TCalcForm* form) {
            ++m_formsMade;
            QObject::connect(form, &TCalcForm::progressChanged, [this](int, int, const QString& text) {
                if (text == kBABStep && !m_beforeBAB.count(Vari().GetCurrentSlot()))
                    m_beforeBAB[Vari().GetCurrentSlot()] = BABBeforeItsPasses();
            });
        });
    }
    ~WholeModelTest() override
    {
        m_project.reset();
    }

    void SetUp() override
    {
        structure::TGlobalParamList& globals = m_project->GlobalParams();
        auto rate = std::make_unique<structure::TGlobalParam>(globals);
        rate->SetName(QStringLiteral("Mietsatz"));
        rate->SetZD(TimeCourse({10, 10, 12}));
        structure::TGlobalParam* mietsatz = globals.AddParam(std::move(rate));

        structure::TRHBList& stock = m_project->RHBList();
        m_ui->inputs.push_back(QStringLiteral("Stahl"));
        ASSERT_TRUE(stock.NewArticle());
        structure::TRHB* steel = stock.GetArticle(0);
        steel->SetStartStock(500);
        model::TRealList additions(kPeriods);
        additions.SetItem(1, 200);
        additions.SetItem(2, 400);
        steel->SetAdditions(additions);
        stock.WriteAll();
        const std::int32_t steelId = stock.GetArticleId(0);
        ASSERT_GE(steelId, 0);

        m_building = AddCostCentre(QString::fromUtf8("Gebäude"), structure::kKSTGeneral);
        m_workshop = AddCostCentre(QStringLiteral("Werkstatt"), structure::kKSTAuxiliary);
        m_production = AddCostCentre(QStringLiteral("Fertigung"), structure::kKSTMain);
        m_administration = AddCostCentre(QStringLiteral("Verwaltung"), structure::kKSTAdministration);
        m_sales = AddCostCentre(QStringLiteral("Vertrieb"), structure::kKSTSales);
        ASSERT_EQ(structure::TKSTInhalt(*m_project, m_production).GetUmlage().kind, structure::kUmlageRule);

        QString groupName;
        m_ui->inputs.push_back(QStringLiteral("Handel"));
        ASSERT_TRUE(m_project->KTGroups().NewGroupe(groupName));
        m_trade = m_project->KTGroups().GetGroupe(1)->GetId();
        ASSERT_GT(m_trade, kStandard);
        m_products = AddCostUnit(KT().Root(), QStringLiteral("Produkte"), kStandard);
        m_c = AddCostUnit(KT().Root(), QStringLiteral("C"), m_trade);
        m_a = AddCostUnit(m_products, QStringLiteral("A"), kStandard);
        m_b = AddCostUnit(m_products, QStringLiteral("B"), kStandard);

        m_umsatz = AddAccount(kDirectRevenues, QStringLiteral("Umsatz"), [](structure::TKAInhalt& account) {
            account.SetAttrib(1);
        });
        m_material = AddAccount(kDirectCosts, QStringLiteral("Material"), [steelId](structure::TKAInhalt& account) {
            account.SetAttrib(1);
            account.SetUsesStock(true);
            account.SetStockArticle(steelId);
        });
        m_revenue = AddAccount(kStructureRevenues, QString::fromUtf8("Nebenerlöse"),
                               [](structure::TKAInhalt& account) {
                                   account.SetFormula(structuretest::Formula(QStringLiteral("200")));
                                   account.SetAttrib(0);
                               });
        m_rent = AddAccount(kStructureCosts, QStringLiteral("Miete"), [mietsatz](structure::TKAInhalt& account) {
            account.SetFormula(structuretest::Formula(RefT(mietsatz) + QStringLiteral(" * 30")));
            account.SetAttrib(1);
        });
        m_gift = AddAccount(kNeutralExpenses, QStringLiteral("Spende"), [](structure::TKAInhalt&) {});

        UseAccount(structure::kEKCube, m_c, m_umsatz, structure::kKADirect, true);
        UseAccount(structure::kEKCube, m_a, m_material, structure::kKADirect, true);
        UseAccount(structure::kEKCube, m_b, m_material, structure::kKADirect, true);
        UseAccount(structure::kGKCube, m_building, m_rent, structure::kKAStructure, false);
        UseAccount(structure::kGKCube, m_sales, m_revenue, structure::kKAStructure, false);

        // The time courses are the variants' own; "Plan" is current again
        // afterwards, as it was. Only slots 0 and 1 are used, so a slot is
        // also the variant's position.
        for (int slot : {kIst, kPlan}) {
            Vari().SelectVariant(slot);
            StoreCourse(structure::kEKZDCube, {IdOf(m_a), IdOf(m_material)}, {300, 300, 300});
            StoreCourse(structure::kEKZDCube, {IdOf(m_b), IdOf(m_material)}, {100, 100, 100});
            StoreCourse(structure::kEKZDCube, {IdOf(m_c), IdOf(m_umsatz)},
                        slot == kIst ? V{1000, 1000, 1000} : V{1000, 1300, 1000});
            StoreCourse(structure::kKAZDCube, {IdOf(m_gift)}, {0, 100, 0});
        }
        ASSERT_EQ(Vari().GetCurrentSlot(), kPlan);

        Vari().SetCalcSet(0x03 | kCalcSetPercent);
        Vari().NormalizeCalcSet();
        ASSERT_EQ(Vari().GetColumnsPerPeriod(), 3);
        Registry().SetCalcKTWithUmlage(false);
        testsupport::ClearWatchFlags(m_project->Watcher());
    }

    // --- building

    structure::TStrukt& KST() { return m_project->Strukt(structure::StructureKind::KST); }
    structure::TStrukt& KT() { return m_project->Strukt(structure::StructureKind::KT); }
    structure::TStrukt& KA() { return m_project->Strukt(structure::StructureKind::KA); }
    TCalcTable& Registry() { return m_project->CalcTable(); }

    model::TNode* AddCostCentre(const QString& name, std::uint8_t kind)
    {
        model::TNode* node = KST().AddChildNode(KST().Root(), name);
        structure::TKSTInhalt contents(*m_project, node);
        contents.SetArt(kind);
        contents.SetUmlageArt(0);
        contents.Commit();
        return node;
    }

    model::TNode* AddCostUnit(model::TNode* parent, const QString& name, std::int32_t group)
    {
        model::TNode* node = KT().AddChildNode(parent, name);
        structure::TKTInhalt contents(*m_project, node);
        contents.SetGroupeId(group);
        contents.Commit();
        return node;
    }

    // An account below a branch of the accounts tree, set up as the dialog
    // would do it.
    model::TNode* AddAccount(std::int32_t branch, const QString& name,
                             const std::function<void(structure::TKAInhalt&)>& set)
    {
        model::TNode* node = KA().AddChildNode(KA().FindNodeById(branch), name);
        std::unique_ptr<structure::TInhalt> contents = KA().CreateContents(node);
        auto& account = dynamic_cast<structure::TKAInhalt&>(*contents);
        set(account);
        account.Commit();
        m_project->Accounts().TakeFlags(account);
        return node;
    }

    // The account's item on a node, used in every variant; with ownCourse
    // the values come from the node's own time course of the account.
    void UseAccount(structure::TCube cube, model::TNode* node, model::TNode* account, int kind, bool ownCourse)
    {
        model::TAlea& items = m_project->Cube(cube);
        std::unique_ptr<model::TAleaObject> object = items.GetPrototype()->Create();
        auto& item = dynamic_cast<structure::TKAItem&>(*object);
        structure::TTabInhalt::SetAccountItemUsed(m_project->Accounts(), item, kind, IdOf(account), true);
        std::uint8_t bits = structure::TItemObject::kUsed;
        if (ownCourse)
            bits |= structure::TItemObject::kModeLocal | structure::TItemObject::kZDMode;
        for (int slot = 0; slot < kVariSlotCount; ++slot)
            item.ChangeStatus(slot, bits, true);
        items.SetObject({IdOf(node), IdOf(account)}, object.get());
    }

    void StoreCourse(structure::TCube cube, std::initializer_list<std::int32_t> at, const V& values)
    {
        const model::TAleaZD course(TimeCourse(values));
        m_project->Cube(cube).SetObject(at, &course);
    }

    // --- reading

    // A row of a report table over the nine columns: per period Ist, Plan
    // and the deviation.
    V Row(int report, int row)
    {
        V values;
        TKumuFeld* table = Registry().Results().Table(report);
        for (int column = 1; table && column <= 3 * kPeriods; ++column)
            values.push_back(double(table->GetValue(row, column)));
        return values;
    }

    void ExpectRow(int report, int row, const V& expected)
    {
        const V values = Row(report, row);
        ASSERT_EQ(values.size(), expected.size()) << "report " << report << " row " << row;
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], expected[i], 1e-9) << "report " << report << " row " << row << " column " << i + 1;
    }

    // A cube's series of the value kind at the cell (the other entries 0) in
    // the variant; zeros where nothing is stored.
    static V Cell(TBAB_KT* cube, const TEntries& entries, int kind, int slot)
    {
        if (!cube)
            return {};
        TCubeCoordinate at{};
        for (const auto& [position, id] : entries)
            at[std::size_t(position)] = id;
        at[TBAB_KT::kVariPosition] = slot;
        const std::unique_ptr<model::TRealList> series = cube->GetValueSeries(at, kind);
        return series ? structuretest::Values(series.get()) : V(kPeriods, 0);
    }
    V BAB(const TEntries& entries, int kind, int slot)
    {
        return Cell(Registry().Results().BABCube(), entries, kind, slot);
    }
    V KTCell(const TEntries& entries, int kind, int slot)
    {
        return Cell(Registry().Results().KTCube(), entries, kind, slot);
    }

    static std::int32_t Member(const model::TNode* node) { return TBAB_KT::MemberId(*node); }
    std::int32_t Element(int kind, const model::TNode* account) const
    {
        return m_project->Accounts().IndexOfAccountId(kind, IdOf(account)) + kFirstMember;
    }
    std::int32_t RentElement() const { return Element(structure::kKAStructure, m_rent); }

    // What the BAB holds of the rent when its passes are about to run.
    struct TBABState {
        V buildingCosts, buildingPool, workshopReceived, productionReceived;
    };
    TBABState BABBeforeItsPasses()
    {
        const int slot = Vari().GetCurrentSlot();
        const std::int32_t rent = RentElement();
        return {BAB({{TBABDim::KST0, Member(m_building)}, {TBABDim::SK, rent}}, 2, slot),
                BAB({{TBABDim::KST0, Member(m_building)}, {TBABDim::SK, rent}, {TBABDim::UML, 1}}, 2, slot),
                BAB({{TBABDim::KST1, Member(m_workshop)}, {TBABDim::SK, rent}}, 7, slot),
                BAB({{TBABDim::KST2, Member(m_production)}, {TBABDim::SK, rent}}, 7, slot)};
    }

    // Received costs (E) of a cost centre from a level, over all accounts.
    V Received(int from, int level, const model::TNode* costCentre, int slot)
    {
        return BAB({{from, 1}, {level, Member(costCentre)}, {TBABDim::SK, 1}, {TBABDim::SE, 1}, {TBABDim::SOK, 1},
                    {TBABDim::SOE, 1}},
                   7, slot);
    }

    // The cost-unit cube's cells this file checks, both variants, in one
    // list: what the cache must bring back.
    V KTCells()
    {
        V all;
        const std::int32_t rent = RentElement();
        for (int slot : {kIst, kPlan}) {
            for (const TEntries& entries :
                 {TEntries{{TKTDim::KT, Member(m_a)}, {TKTDim::GRP, kStandard}, {TKTDim::SK, rent}},
                  TEntries{{TKTDim::KT, Member(m_b)}, {TKTDim::GRP, kStandard}, {TKTDim::VVK, rent}},
                  TEntries{{TKTDim::KT, Member(m_c)}, {TKTDim::GRP, m_trade},
                           {TKTDim::DE, Element(structure::kKADirect, m_umsatz)}}}) {
                for (int kind : {0, 2}) {
                    const V values = KTCell(entries, kind, slot);
                    all.insert(all.end(), values.begin(), values.end());
                }
            }
        }
        return all;
    }

    // Grand total of a cost-unit node over all groups (DK to SOE 1).
    V Grand(const model::TNode* node, int kind, int slot)
    {
        TEntries entries{{TKTDim::KT, Member(node)}};
        for (int d = TKTDim::DK; d <= TKTDim::SOE; ++d)
            entries.push_back({d, 1});
        return KTCell(entries, kind, slot);
    }

    testsupport::TempFolder m_folder;
    testsupport::TempFolder m_projectFolder;
    platform::ScriptedUiGuard m_ui;
    TVari& Vari() const { return m_project->Vari(); }
    std::unique_ptr<TProject> m_project;
    std::map<int, TBABState> m_beforeBAB;
    int m_formsMade = 0;

    model::TNode *m_building = nullptr, *m_workshop = nullptr, *m_production = nullptr,
                 *m_administration = nullptr, *m_sales = nullptr;
    model::TNode *m_products = nullptr, *m_a = nullptr, *m_b = nullptr, *m_c = nullptr;
    std::int32_t m_trade = 0;
    model::TNode *m_umsatz = nullptr, *m_material = nullptr, *m_revenue = nullptr, *m_rent = nullptr,
                 *m_gift = nullptr;
};

// ------------------------------------------------------------ the run

// One call calculates both variants and the deviation.
//
// BAB per period (both variants): "Gebäude" books its rent 300, 300, 360,
// flagged, and shares it evenly over the four cost centres of the levels
// below: 75, 75, 90 each. "Werkstatt" passes its 75 on to the three main,
// administration and sales cost centres: 25, 25, 30 each. So "Fertigung",
// "Verwaltung" and "Vertrieb" end with 100, 100, 120 allocated (E), in the
// UML 0 and the UML 1 cell; the senders keep their booked costs (C).
// "Nebenerlöse" (no attribute) stays at "Vertrieb" as booked revenue.
//
// Stock "Stahl", levels 500, 700, 1100: A takes 300 in every period (levels
// 200, 400, 800 -> 200, 100, 500 -> 200, 100, 200); B takes 100 in period 1
// (100, 0, 100), finds nothing in period 2, where its 100 are bought and
// owed, and takes 100 in period 3. Withdrawn: 400, 300, 400.
//
// Operating result (report 2) per period: revenues Umsatz + Nebenerlöse
// 1200 (Plan period 2: 1500), costs Material 400 + Miete 300, 300, 360:
//   row 1  500, 500, 440; Plan period 2: 800, deviation (800/500-1) x 100 = 60
//   row 3  1200; Plan period 2 1500: 25 %
//   row 8  -700, -700, -760
// Cash result (report 16): the operating result less the gift of 100 in
// period 2: 500, 400, 440; Plan 500, 700, 440: 75 %.
// Planned balance (report 3), postings per period before the carry:
//   AKTIVA      Umsatz - Material - Miete + Nebenerlöse - Spende, period 1
//               with the opening stock 500: 1000, 400, 440 (Plan p2 700);
//               the opening stock is the opening balance's only asset, so
//               its 500 start row 18 and leave period 1 a result of 500
//   R, H und B  opening stock 500 + additions 0, 200, 400 - withdrawn 400,
//               300, 400: 100, -100, 0
//   Guthaben    revenues paid 1200 less Miete, the 100 owed for B in
//               period 2, the gift and the stock bought: 900, 500, 440
//               (Plan p2 800)
//   carried:    R, H und B 100, 0, 0; Guthaben 900, 1400, 1840 (Plan 900,
//               1700, 2140); AKTIVA the same; the result of each period in
//               row 19 (500, 400, 440; Plan 500, 700, 440) and the opening
//               difference with the earlier ones in row 18 (500, 1000, 1400;
//               Plan 500, 1000, 1700).
// Liquidity plan (report 9): SALDO = Guthaben; the opening balance row 1 is
// the SALDO of the period before.
TEST_F(WholeModelTest, OneRunOverBothVariantsMatchesTheHandCalculation)
{
    ASSERT_TRUE(Registry().CalculateTable(kReportBAB));
    EXPECT_EQ(m_formsMade, 1);
    EXPECT_EQ(Vari().GetCurrentSlot(), kPlan);
    // The run calculates every report, 16 too, which its steps fill; asking
    // for it then needs no second run.
    for (int report = 0; report < kReportCount; ++report)
        EXPECT_TRUE(Registry().IsCalculated(report)) << report;
    EXPECT_TRUE(Registry().CalculateTable(kReportAusgabewirksam));
    EXPECT_EQ(m_formsMade, 1);
    ASSERT_EQ(Registry().Results().Table(kReportBetriebsergebnis)->GetColumnCount(), 3 * kPeriods);

    // --- report 1: the BAB as its passes found it, and after them
    const std::int32_t rent = RentElement();
    for (int slot : {kIst, kPlan}) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(m_beforeBAB.count(slot));
        const TBABState& before = m_beforeBAB[slot];
        // Mietsatz 10, 10, 12 x 30, all of it flagged (UML 1).
        EXPECT_EQ(before.buildingCosts, (V{300, 300, 360}));
        EXPECT_EQ(before.buildingPool, (V{300, 300, 360}));
        EXPECT_EQ(before.workshopReceived, (V{0, 0, 0}));
        EXPECT_EQ(before.productionReceived, (V{0, 0, 0}));

        // The sender keeps its booked costs and receives nothing.
        EXPECT_EQ(BAB({{TBABDim::KST0, Member(m_building)}, {TBABDim::SK, rent}}, 2, slot), (V{300, 300, 360}));
        EXPECT_EQ(BAB({{TBABDim::KST0, Member(m_building)}, {TBABDim::SK, rent}}, 7, slot), (V{0, 0, 0}));
        struct Receiver {
            int level;
            model::TNode* node;
            V allocated, fromGeneral, fromAuxiliary;
        };
        // 300 / 4 from "Gebäude" (period 3: 360 / 4), then 75 / 3 from
        // "Werkstatt" (90 / 3).
        const V general{75, 75, 90};
        const V auxiliary{25, 25, 30};
        const V both{100, 100, 120};
        for (const Receiver& r : {Receiver{TBABDim::KST1, m_workshop, general, general, {0, 0, 0}},
                                  Receiver{TBABDim::KST2, m_production, both, general, auxiliary},
                                  Receiver{TBABDim::KST3, m_administration, both, general, auxiliary},
                                  Receiver{TBABDim::KST3, m_sales, both, general, auxiliary}}) {
            const std::string name = r.node->GetCaption().toStdString();
            for (std::int32_t uml : {0, 1})
                EXPECT_EQ(BAB({{r.level, Member(r.node)}, {TBABDim::SK, rent}, {TBABDim::UML, uml}}, 7, slot),
                          r.allocated)
                    << name << " UML " << uml;
            EXPECT_EQ(Received(TBABDim::KST0, r.level, r.node, slot), r.fromGeneral) << name;
            if (r.level != TBABDim::KST1) {
                EXPECT_EQ(Received(TBABDim::KST1, r.level, r.node, slot), r.fromAuxiliary) << name;
            }
        }
        // Booked revenue, not flagged: nothing to pass on.
        const std::int32_t revenue = Element(structure::kKAStructure, m_revenue);
        EXPECT_EQ(BAB({{TBABDim::KST3, Member(m_sales)}, {TBABDim::SE, revenue}}, 0, slot), (V{200, 200, 200}));
        EXPECT_EQ(BAB({{TBABDim::KST3, Member(m_sales)}, {TBABDim::SE, revenue}, {TBABDim::UML, 1}}, 0, slot),
                  (V{0, 0, 0}));
    }

    // --- report 2 "Betriebsergebnis": per period Ist, Plan, deviation [%]
    // 1200 - 700 (period 3: 1200 - 760); Plan period 2 1500 - 700 = 800:
    // (800 / 500 - 1) x 100 = 60; equal values leave the deviation empty.
    ExpectRow(kReportBetriebsergebnis, 1, {500, 500, 0, 500, 800, 60, 440, 440, 0});
    // 1000 + 200; Plan period 2 1300 + 200: (1500 / 1200 - 1) x 100 = 25.
    ExpectRow(kReportBetriebsergebnis, 3, {1200, 1200, 0, 1200, 1500, 25, 1200, 1200, 0});
    // Material 300 + 100, Miete 300, 300, 360.
    ExpectRow(kReportBetriebsergebnis, 8, {-700, -700, 0, -700, -700, 0, -760, -760, 0});

    // --- report 16 "ausgabewirksames Ergebnis"
    // The operating result less the gift of 100 in period 2: 500 - 100;
    // Plan 800 - 100: (700 / 400 - 1) x 100 = 75.
    ExpectRow(kReportAusgabewirksam, 1, {500, 500, 0, 400, 700, 75, 440, 440, 0});
    ExpectRow(kReportAusgabewirksam, 2, {500, 500, 0, 400, 700, 75, 440, 440, 0});

    // --- report 3 "Planbilanz"; (1700/1400 - 1) x 100 = 300/14 and
    // (2140/1840 - 1) x 100 = 3000/184
    const double p2 = 300.0 / 14;
    const double p3 = 3000.0 / 184;
    // R, H und B 100 + Guthaben: 100 + 900; 0 + 900 + 500; 0 + 1400 + 440
    ExpectRow(kReportPlanbilanz, 1, {1000, 1000, 0, 1400, 1700, p2, 1840, 2140, p3});
    // 500 - 400; 100 + 200 - 300; 0 + 400 - 400
    ExpectRow(kReportPlanbilanz, 7, {100, 100, 0, 0, 0, 0, 0, 0, 0});
    // 1200 - 300; 900 + 1200 - 300 - 100 - 100 - 200; 1400 + 1200 - 360 - 400
    ExpectRow(kReportPlanbilanz, 11, {900, 900, 0, 1400, 1700, p2, 1840, 2140, p3});
    // Everything is paid at once: PASSIVA is the equity, rows 18 + 19.
    ExpectRow(kReportPlanbilanz, 12, {1000, 1000, 0, 1400, 1700, p2, 1840, 2140, p3});
    ExpectRow(kReportPlanbilanz, 18, {500, 500, 0, 1000, 1000, 0, 1400, 1700, p2});
    // 1200 - 700; 1200 - 700 - 100; 1200 - 760
    ExpectRow(kReportPlanbilanz, 19, {500, 500, 0, 400, 700, 75, 440, 440, 0});
    ExpectRow(kReportPlanbilanz, 27, {0, 0, 0, 0, 0, 0, 0, 0, 0});

    // --- report 9 "Liquiditätsplan": Miete and the 100 owed for B paid
    // (row 14), the stock bought (row 21)
    ExpectRow(kReportLiquiditaet, 14, {-300, -300, 0, -400, -400, 0, -360, -360, 0});
    ExpectRow(kReportLiquiditaet, 21, {0, 0, 0, -200, -200, 0, -400, -400, 0});
    // 1200 - 300; 900 + 1200 - 400 - 100 - 200; 1400 + 1200 - 360 - 400
    ExpectRow(kReportLiquiditaet, 22, {900, 900, 0, 1400, 1700, p2, 1840, 2140, p3});
    ExpectRow(kReportLiquiditaet, 1, {0, 0, 0, 900, 900, 0, 1400, 1700, p2});

    // --- a key figure over a report row: twice "GEWINN/VERLUST" of the
    // profit and loss (table code 37), which is the cash result above.
    TKZList& keyFigures = m_project->KeyFigures();
    TKZ* twice = keyFigures.NewKeyFigure();
    ASSERT_NE(twice, nullptr);
    twice->SetName(QStringLiteral("Doppelter Gewinn"));
    twice->SetFormula(RefT(model::Handles().Resolve(keyFigures.EncodedValueHandle(37 << 16))) + QStringLiteral(" * 2"));
    const std::unique_ptr<TKumuFeld> table = keyFigures.BuildTable(false);
    ASSERT_EQ(table->GetRowCount(), 1);
    V values;
    for (int column = 1; column <= 3 * kPeriods; ++column)
        values.push_back(double(table->GetValue(1, column)));
    // 2 x (500, 400, 440); Plan period 2: 2 x 700, (1400 / 800 - 1) x 100 = 75
    EXPECT_EQ(values, (V{1000, 1000, 0, 800, 1400, 75, 880, 880, 0}));
    EXPECT_EQ(Vari().GetCurrentSlot(), kPlan);
}

// ------------------------------------------------------------ cost units

// Without the structure-cost allocation the cost-unit cube holds only the
// direct bookings: Material 300 on A and 100 on B (the material base 400),
// Umsatz on C under "Handel"; net over the tree 400 - 1000 = -600 (Plan
// period 2: -900).
//
// CalculateKTWithUmlage then allocates each variant:
//   "Fertigung" passes its 100, 100, 120 of rent by the material costs
//   300 : 100: A 75, 75, 90 and B 25, 25, 30 (SK), "Produkte" and the top
//   the sum; C has no material and gets nothing.
//   "Verwaltung" and "Vertrieb" pass their 100, 100, 120 each by the
//   manufacturing costs (A 375, B 125 of 500; period 3: 390, 130 of 520):
//   A 75 + 75, B 25 + 25 (period 3: 90 + 90, 30 + 30) into VVK.
//   Manufacturing total: 400 + 100 = 500 (period 3: 520); everything over
//   the tree: 400 + 300 = 700 (760), which is all the rent of the BAB.
TEST_F(WholeModelTest, TheCostUnitCubeWithAndWithoutTheStructureCosts)
{
    ASSERT_TRUE(Registry().CalculateTable(kReportKostentraeger));
    TKTCube* cube = Registry().Results().KTCube();
    ASSERT_NE(cube, nullptr);
    EXPECT_FALSE(cube->IsAllocated());
    const std::int32_t rent = RentElement();
    const std::int32_t material = Element(structure::kKADirect, m_material);
    const std::int32_t umsatz = Element(structure::kKADirect, m_umsatz);
    const TEntries materialBase{{TKTDim::KT, 1}, {TKTDim::KA, 1}, {TKTDim::DK, 1}, {TKTDim::DE, 1}};
    TEntries manufacturing{{TKTDim::KT, 1}};
    for (int d = TKTDim::DK; d <= TKTDim::SOE; ++d)
        if (d != TKTDim::VVK && d != TKTDim::VVE)
            manufacturing.push_back({d, 1});
    const V nothing{0, 0, 0};

    for (int slot : {kIst, kPlan}) {
        SCOPED_TRACE(slot);
        const V umsatzOfC = slot == kIst ? V{1000, 1000, 1000} : V{1000, 1300, 1000};
        EXPECT_EQ(KTCell({{TKTDim::KT, Member(m_a)}, {TKTDim::GRP, kStandard}, {TKTDim::DK, material}}, 2, slot),
                  (V{300, 300, 300}));
        EXPECT_EQ(KTCell({{TKTDim::KT, Member(m_b)}, {TKTDim::DK, material}}, 2, slot), (V{100, 100, 100}));
        EXPECT_EQ(KTCell({{TKTDim::KT, Member(m_c)}, {TKTDim::GRP, m_trade}, {TKTDim::DE, umsatz}}, 0, slot),
                  umsatzOfC);
        EXPECT_EQ(KTCell(materialBase, 3, slot), (V{400, 400, 400}));
        EXPECT_EQ(KTCell(manufacturing, 3, slot), (V{400, 400, 400}));
        for (model::TNode* node : {m_a, m_b, m_products, KT().Root()})
            EXPECT_EQ(KTCell({{TKTDim::KT, Member(node)}, {TKTDim::SK, rent}}, 2, slot), nothing);
        EXPECT_EQ(KTCell({{TKTDim::KT, Member(m_a)}, {TKTDim::VVK, rent}}, 2, slot), nothing);
        EXPECT_EQ(Grand(KT().Root(), 5, slot), (V{-600, slot == kIst ? -600.0 : -900.0, -600}));
    }

    ASSERT_TRUE(Registry().CalculateKTWithUmlage());
    EXPECT_TRUE(cube->IsAllocated());
    EXPECT_EQ(Registry().Results().KTCube(), cube);
    EXPECT_EQ(Vari().GetCurrentSlot(), kPlan);

    for (int slot : {kIst, kPlan}) {
        SCOPED_TRACE(slot);
        struct Case {
            model::TNode* node;
            std::int32_t group;
            int dimension;
            V costs;
        };
        // SK: 100 x 300 / 400 and x 100 / 400 (period 3: 120); VVK: twice
        // 100 x 375 / 500 and x 125 / 500 (period 3: 120 x 390 / 520 and
        // x 130 / 520).
        const Case cases[] = {
            {m_a, kStandard, TKTDim::SK, {75, 75, 90}},
            {m_a, 0, TKTDim::SK, {75, 75, 90}},
            {m_b, kStandard, TKTDim::SK, {25, 25, 30}},
            {m_b, 0, TKTDim::SK, {25, 25, 30}},
            {m_c, m_trade, TKTDim::SK, nothing},
            {m_products, kStandard, TKTDim::SK, {100, 100, 120}},
            {KT().Root(), 0, TKTDim::SK, {100, 100, 120}},
            {KT().Root(), m_trade, TKTDim::SK, nothing},
            {m_a, kStandard, TKTDim::VVK, {150, 150, 180}},
            {m_a, 0, TKTDim::VVK, {150, 150, 180}},
            {m_b, kStandard, TKTDim::VVK, {50, 50, 60}},
            {m_c, m_trade, TKTDim::VVK, nothing},
            {KT().Root(), 0, TKTDim::VVK, {200, 200, 240}},
        };
        for (const Case& c : cases)
            EXPECT_EQ(KTCell({{TKTDim::KT, Member(c.node)}, {TKTDim::GRP, c.group}, {c.dimension, rent}}, 2, slot),
                      c.costs)
                << c.node->GetCaption().toStdString() << " group " << c.group << " dimension " << c.dimension;
        // The allocation is ordinary costs: nothing in D or E.
        EXPECT_EQ(KTCell({{TKTDim::KT, Member(m_a)}, {TKTDim::GRP, kStandard}, {TKTDim::SK, rent}}, 7, slot),
                  nothing);
        // Material 400 + the rent of "Fertigung" 100, 100, 120.
        EXPECT_EQ(KTCell(manufacturing, 3, slot), (V{500, 500, 520}));
        EXPECT_EQ(KTCell(materialBase, 3, slot), (V{400, 400, 400}));
        // Material 400 + all the rent 300, 300, 360; net of Umsatz 1000
        // (Plan period 2: 1300).
        EXPECT_EQ(Grand(KT().Root(), 2, slot), (V{700, 700, 760}));
        EXPECT_EQ(Grand(KT().Root(), 5, slot), (V{-300, slot == kIst ? -300.0 : -600.0, -240}));
        // 300 + 75 + 150; period 3: 300 + 90 + 180.
        EXPECT_EQ(Grand(m_a, 2, slot), (V{525, 525, 570}));
    }

    // Allocated once: a second call does nothing.
    EXPECT_FALSE(Registry().CalculateKTWithUmlage());
    EXPECT_TRUE(m_ui->messages.empty());
}

// ------------------------------------------------------------ result cache

// The results saved beside a project file come back into a registry that
// holds nothing, value for value; once the project file is another, the
// cache is stale: nothing counts as calculated and the recalculation is
// required.
TEST_F(WholeModelTest, TheResultCacheBringsTheResultsBackUntilTheProjectFileChanges)
{
    ASSERT_TRUE(Registry().CalculateTable(kReportBAB));
    ASSERT_TRUE(Registry().CalculateKTWithUmlage());
    testsupport::ClearWatchFlags(m_project->Watcher());
    std::vector<bool> states;
    for (int report = 0; report < kReportCount; ++report)
        states.push_back(Registry().IsCalculated(report));

    const auto snapshot = [this] {
        V all;
        for (const auto& [report, row] : {std::pair{kReportBetriebsergebnis, 1}, std::pair{kReportPlanbilanz, 1},
                                          std::pair{kReportPlanbilanz, 19}, std::pair{kReportLiquiditaet, 22},
                                          std::pair{kReportAusgabewirksam, 1}}) {
            const V values = Row(report, row);
            all.insert(all.end(), values.begin(), values.end());
        }
        for (int slot : {kIst, kPlan}) {
            const V values = BAB({{TBABDim::KST2, Member(m_production)}, {TBABDim::SK, RentElement()}}, 7, slot);
            all.insert(all.end(), values.begin(), values.end());
        }
        const V cells = KTCells();
        all.insert(all.end(), cells.begin(), cells.end());
        return all;
    };
    const V calculated = snapshot();
    ASSERT_EQ(calculated.size(), 5 * 9 + 2 * 3 + 2 * 3 * 2 * 3u);
    // Spot checks of the hand-worked values among them.
    EXPECT_EQ(Row(kReportAusgabewirksam, 1)[4], 700);
    EXPECT_EQ(KTCell({{TKTDim::KT, Member(m_a)}, {TKTDim::GRP, kStandard}, {TKTDim::SK, RentElement()}}, 2, kIst),
              (V{75, 75, 90}));

    const QString projectFile = m_projectFolder.File(QStringLiteral("Modell.tvr"));
    testsupport::WriteAll(projectFile, "das gespeicherte Projekt");
    Registry().SaveCalcCache(m_project->WorkFolder(), projectFile);
    EXPECT_TRUE(QFileInfo::exists(m_projectFolder.File(QStringLiteral("Modell.cal"))));

    Registry().ResetTables();
    for (int report = 0; report < kReportCount; ++report)
        ASSERT_FALSE(Registry().IsCalculated(report)) << report;
    Registry().SetCalcKTWithUmlage(true);
    m_project->Watcher().SetNeedsRecalc(true);

    Registry().LoadCalcCache(m_project->WorkFolder(), projectFile);
    EXPECT_FALSE(m_project->Watcher().GetNeedsRecalc());
    EXPECT_FALSE(Registry().GetCalcKTWithUmlage());
    for (int report = 0; report < kReportCount; ++report)
        EXPECT_EQ(Registry().IsCalculated(report), states[std::size_t(report)]) << report;
    EXPECT_TRUE(Registry().IsCalculated(kReportBAB));
    ASSERT_NE(Registry().Results().KTCube(), nullptr);
    EXPECT_TRUE(Registry().Results().KTCube()->IsAllocated());
    EXPECT_EQ(snapshot(), calculated);

    // Saved again, the project file is another one.
    testsupport::WriteAll(projectFile, "das Projekt nach einer Änderung");
    testsupport::ClearWatchFlags(m_project->Watcher());
    Registry().LoadCalcCache(m_project->WorkFolder(), projectFile);
    EXPECT_TRUE(m_project->Watcher().GetNeedsRecalc());
    for (int report = 0; report < kReportCount; ++report)
        EXPECT_FALSE(Registry().IsCalculated(report)) << report;
    EXPECT_TRUE(Registry().GetCalcKTWithUmlage());
}

// Saved aside, the cache of cubes whose cells lie mostly beyond their caches
// is the one a save in one go writes, byte for byte, whatever follows at
// once: a recalculation that frees the cubes, a second save, the end of the
// registry; neither save writes the cubes' tables; and so is the cache of
// cubes that hold their overflow in their tables.
TEST_F(WholeModelTest, ACacheSavedAsideIsTheOneSavedInOneGoWhateverFollows)
{
    const QString projectFile = m_projectFolder.File(QStringLiteral("Modell.tvr"));
    testsupport::WriteAll(projectFile, "das gespeicherte Projekt");
    const auto calculate = [this] {
        ASSERT_TRUE(Registry().CalculateTable(kReportBAB));
        ASSERT_TRUE(Registry().CalculateKTWithUmlage());
        testsupport::ClearWatchFlags(m_project->Watcher());
        // Most cells go beyond the caches, into the overflow kept in memory.
        for (int report : {kReportBAB, kReportKostentraeger}) {
            model::TAlea& store = Registry().HeldCube(report)->Store();
            store.SetCapacity(3);
            ASSERT_TRUE(store.HasTable());
            ASSERT_FALSE(QFileInfo::exists(store.GetTableFileName()));
        }
    };
    const auto save = [&](bool aside) {
        Registry().SaveCalcCache(m_project->WorkFolder(), projectFile, {}, aside);
    };
    const auto members = [&] {
        testsupport::TempFolder folder;
        EXPECT_EQ(model::UnpackArchive(m_projectFolder.File(QStringLiteral("Modell.cal")), folder.Path()),
                  model::UnpackResult::Ok);
        std::map<QString, QByteArray> read;
        for (const QString& name : QDir(folder.Path()).entryList(QDir::Files))
            read[name] = testsupport::ReadAll(folder.File(name));
        return read;
    };

    const QString cacheFile = m_projectFolder.File(QStringLiteral("Modell.cal"));
    calculate();
    save(true);
    save(true);
    ASSERT_TRUE(Registry().FinishCacheWrite());
    const auto first = members();
    ASSERT_TRUE(first.count(QStringLiteral("VALUES.CAT")));
    for (int report : {kReportBAB, kReportKostentraeger})
        EXPECT_FALSE(QFileInfo::exists(Registry().HeldCube(report)->Store().GetTableFileName()));

    ASSERT_TRUE(QFile::remove(cacheFile));
    save(true);
    Registry().RecalculationRequired();
    calculate();
    ASSERT_TRUE(Registry().FinishCacheWrite());
    EXPECT_EQ(members(), first);

    // The recalculated cubes, aside and in one go; then, once something
    // asked for the tables, aside and in one go from the tables.
    save(true);
    ASSERT_TRUE(Registry().FinishCacheWrite());
    const auto recalculated = members();
    save(false);
    EXPECT_EQ(members(), recalculated);
    for (int report : {kReportBAB, kReportKostentraeger}) {
        model::TAlea& store = Registry().HeldCube(report)->Store();
        EXPECT_FALSE(QFileInfo::exists(store.GetTableFileName()));
        EXPECT_GT(store.TableRecordCount(), 0);
        ASSERT_TRUE(QFileInfo::exists(store.GetTableFileName()));
    }
    save(false);
    const auto second = members();
    EXPECT_NE(second, recalculated);
    ASSERT_TRUE(QFile::remove(cacheFile));
    save(true);
    ASSERT_TRUE(Registry().FinishCacheWrite());
    EXPECT_EQ(members(), second);

    ASSERT_TRUE(QFile::remove(cacheFile));
    save(true);
    m_project.reset();
    EXPECT_EQ(members(), second);
}

// Every cell of a cube's store by coordinate, with its stream form: all of
// them taken beyond the cache and asked for as the table.
std::map<std::vector<std::int32_t>, QByteArray> AllCells(TBAB_KT& cube)
{
    model::TAlea& store = cube.Store();
    store.SetCapacity(0);
    std::map<std::vector<std::int32_t>, QByteArray> cells;
    if (store.TableRecordCount() == 0)
        return cells;
    platform::db::Table rows(cube.Structure().TvrBase(), store.GetTableFileName());
    rows.Open();
    const model::TDimensionList& dimensions = store.GetDimensionList();
    for (rows.First(); !rows.Eof(); rows.Next()) {
        std::vector<std::int32_t> coordinate;
        for (int i = 0; i < dimensions.Count(); ++i)
            coordinate.push_back(rows.FieldByName(dimensions.GetDimension(i)->Name()).AsInteger());
        EXPECT_TRUE(cells.emplace(coordinate, rows.FieldByName(QStringLiteral("CELL")).AsBlob()).second);
    }
    rows.Close();
    return cells;
}

// Run, saved aside with most cells beyond the cubes' caches, and read back
// from the cache: every cell of both cubes comes back, byte for byte, and
// the cubes keep their overflow in memory. A cache whose cube pieces are
// damaged, or listed in a later version, is refused: nothing counts as
// calculated and the recalculation is required.
TEST_F(WholeModelTest, EveryCellComesBackFromTheCacheAndADamagedBlockAsksForARecalculation)
{
    const QString projectFile = m_projectFolder.File(QStringLiteral("Modell.tvr"));
    const QString cacheFile = m_projectFolder.File(QStringLiteral("Modell.cal"));
    testsupport::WriteAll(projectFile, "das gespeicherte Projekt");
    ASSERT_TRUE(Registry().CalculateTable(kReportBAB));
    ASSERT_TRUE(Registry().CalculateKTWithUmlage());
    testsupport::ClearWatchFlags(m_project->Watcher());
    for (int report : {kReportBAB, kReportKostentraeger})
        Registry().HeldCube(report)->Store().SetCapacity(3);
    Registry().SaveCalcCache(m_project->WorkFolder(), projectFile, {}, true);
    ASSERT_TRUE(Registry().FinishCacheWrite());
    const QByteArray cache = testsupport::ReadAll(cacheFile);

    const auto reload = [&] {
        Registry().ResetTables();
        m_project->Watcher().SetNeedsRecalc(true);
        Registry().LoadCalcCache(m_project->WorkFolder(), projectFile);
    };
    reload();
    ASSERT_FALSE(m_project->Watcher().GetNeedsRecalc());
    std::map<int, std::map<std::vector<std::int32_t>, QByteArray>> loaded;
    for (int report : {kReportBAB, kReportKostentraeger}) {
        model::TAlea& store = Registry().HeldCube(report)->Store();
        EXPECT_TRUE(store.HasTable()) << report;
        EXPECT_FALSE(QFileInfo::exists(store.GetTableFileName())) << report;
        loaded[report] = AllCells(*Registry().HeldCube(report));
    }
    Registry().RecalculationRequired();
    ASSERT_TRUE(Registry().CalculateTable(kReportBAB));
    ASSERT_TRUE(Registry().CalculateKTWithUmlage());
    for (int report : {kReportBAB, kReportKostentraeger}) {
        const auto calculated = AllCells(*Registry().HeldCube(report));
        EXPECT_GT(calculated.size(), 10u) << report;
        EXPECT_TRUE(calculated == loaded[report]) << report;
    }

    // The cache with one byte of a cube's piece changed, or the version of
    // the list of its pieces; the cubes' pieces packed as the registry packs
    // them, or compressed once more.
    const auto damaged = [&](const std::function<void(const QString& folder, QStringList& files, QStringList& parts)>& change) {
        testsupport::TempFolder folder;
        EXPECT_EQ(model::UnpackArchive(cacheFile, folder.Path()), model::UnpackResult::Ok);
        QStringList files;
        for (const QString& name : {QStringLiteral("INFO.CAT"), QStringLiteral("VALUES.CAT")})
            files << folder.File(name);
        QStringList parts;
        for (const QString& name : QDir(folder.Path()).entryList(QDir::Files)) {
            if (name.endsWith(QStringLiteral(".OVF")))
                parts << folder.File(name);
            else if (!files.contains(folder.File(name)))
                files << folder.File(name);
        }
        EXPECT_EQ(parts.size(), 2);
        change(folder.Path(), files, parts);
        EXPECT_TRUE(model::PackArchive(files + parts, cacheFile,
                                       {.compress = true, .fastCompress = true, .storedAsIs = parts}));
    };
    const std::function<void(const QString&, QStringList&, QStringList&)> changes[] = {
        [](const QString&, QStringList&, QStringList& parts) {
            // A byte in the middle of the first piece's stored bytes.
            QByteArray bytes = testsupport::ReadAll(parts[0]);
            const qsizetype stored = qsizetype(quint8(bytes[4]) | quint8(bytes[5]) << 8 | quint8(bytes[6]) << 16);
            bytes[8 + stored / 2] = char(bytes[8 + stored / 2] ^ 0x01);
            testsupport::WriteAll(parts[0], bytes);
        },
        [](const QString& folder, QStringList&, QStringList&) {
            const QString valuesFile = folder + QStringLiteral("/VALUES.CAT");
            QByteArray values = testsupport::ReadAll(valuesFile);
            const qsizetype list = values.indexOf("OVFP");
            EXPECT_GT(list, 0);
            values[list + 4] = 2;
            testsupport::WriteAll(valuesFile, values);
        },
        [](const QString&, QStringList& files, QStringList& parts) {
            // Compressed once more by the archive: read as well.
            files << parts;
            parts.clear();
        },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        testsupport::WriteAll(cacheFile, cache);
        damaged(changes[i]);
        reload();
        if (i == 2) {
            EXPECT_FALSE(m_project->Watcher().GetNeedsRecalc());
            EXPECT_TRUE(Registry().IsCalculated(kReportBAB));
            continue;
        }
        EXPECT_TRUE(m_project->Watcher().GetNeedsRecalc());
        for (int report = 0; report < kReportCount; ++report)
            EXPECT_FALSE(Registry().IsCalculated(report)) << report;
    }
}

} // namespace
