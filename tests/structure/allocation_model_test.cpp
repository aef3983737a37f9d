// The allocation passes of the result cubes over a whole model: cost
// centres of every kind with their options and records, a cost-centre
// parameter rolled up over the tree, accounts with attributes and cost units
// in two groups, read through the model's cube structure. Amounts by hand.

#include "calc/babcube.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "platform/scriptedui.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/paramlist.h"
#include "structuretest.h"

#include <memory>
#include <vector>

using namespace structure;
using namespace structuretest;
using calc::TBABDim;
using calc::TKTDim;

namespace {

using Entries = std::vector<std::pair<int, std::int32_t>>;

// Two periods. Cost centres below "Kostenstellen": "Gebäude" general,
// "Werkstatt" auxiliary, "Fertigung" main, "Vertrieb" sales, all sharing
// evenly. Cost units below "Kostenträger": "Produkte" (group 2 "Standard")
// with A and B, "Handel" (group 3) with C and D. Accounts: the structure cost
// "Miete" and the direct cost "Material", both "materialbezogen".
class AllocationModelTest : public ModelFixture {
protected:
    AllocationModelTest()
    {
        m_model.Time().SetPeriodCount(2);
        m_rent = AddAccount(QString::fromUtf8("Strukturkosten/-erlöse"), QStringLiteral("Miete"));
        m_material = AddAccount(QString::fromUtf8("direkte Kosten/Erlöse"), QStringLiteral("Material"));
        m_rentPosition = m_model.Accounts().IndexOfAccountId(kKAStructure, IdOf(m_rent));
        m_materialPosition = m_model.Accounts().IndexOfAccountId(kKADirect, IdOf(m_material));

        m_building = AddCostCentre(QString::fromUtf8("Gebäude"), kKSTGeneral);
        m_workshop = AddCostCentre(QStringLiteral("Werkstatt"), kKSTAuxiliary);
        m_production = AddCostCentre(QStringLiteral("Fertigung"), kKSTMain);
        m_sales = AddCostCentre(QStringLiteral("Vertrieb"), kKSTSales);

        QString name;
        platform::ScriptedUiGuard ui;
        ui->inputs.push_back(QStringLiteral("Handel"));
        EXPECT_TRUE(m_model.KTGroups().NewGroupe(name));
        m_trade = m_model.KTGroups().GetGroupe(1)->GetId();
        model::TNode* products = AddCostUnit(KT().Root(), QStringLiteral("Produkte"), 2);
        m_a = AddCostUnit(products, QStringLiteral("A"), 2);
        m_b = AddCostUnit(products, QStringLiteral("B"), 2);
        model::TNode* trade = AddCostUnit(KT().Root(), QStringLiteral("Handel"), m_trade);
        m_c = AddCostUnit(trade, QStringLiteral("C"), m_trade);
        m_d = AddCostUnit(trade, QStringLiteral("D"), m_trade);
        m_costUnits = {KT().Root(), products, m_a, m_b, trade, m_c, m_d};
        MakeCubes();
    }

    model::TNode* AddAccount(const QString& branch, const QString& text)
    {
        model::TNode* node = KA().AddChildNode(ChildNamed(ChildNamed(KA().Root(), branch), QStringLiteral("Kosten")),
                                               text);
        TKAInhalt contents(m_model, node);
        contents.SetAttrib(1);
        contents.Commit();
        return node;
    }

    model::TNode* AddCostCentre(const QString& text, std::uint8_t kind)
    {
        model::TNode* node = KST().AddChildNode(KST().Root(), text);
        TKSTInhalt contents(m_model, node);
        contents.SetArt(kind);
        contents.SetUmlageArt(0);
        contents.Commit();
        return node;
    }

    void SetApportionment(model::TNode* costCentre, std::uint8_t option, std::uint8_t kind, std::int32_t target)
    {
        TKSTInhalt contents(m_model, costCentre);
        contents.SetUmlageArt(option);
        TUmlageInfo record = contents.GetUmlage();
        record.kind = kind;
        record.targetId = target;
        contents.SetUmlage(record);
        contents.Commit();
        ASSERT_EQ(contents.GetUmlage().kind, kind);
    }

    model::TNode* AddCostUnit(model::TNode* parent, const QString& text, std::int32_t group)
    {
        model::TNode* node = KT().AddChildNode(parent, text);
        TKTInhalt contents(m_model, node);
        contents.SetGroupeId(group);
        contents.Commit();
        return node;
    }

    // The cubes as the layouts make them.
    void MakeCubes()
    {
        m_kt.reset();
        m_bab.reset();
        m_bab = std::make_unique<calc::TBABCube>(m_model.CubeStructure());
        m_kt = std::make_unique<calc::TKTCube>(m_model.CubeStructure());
        for (model::TNode* node : {m_building, m_workshop, m_production, m_sales})
            m_bab->AddCostCentreElement(node);
        for (model::TNode* node : m_costUnits)
            m_kt->AddCostUnitElement(node);
    }

    static model::TRealList Series(const V& values)
    {
        model::TRealList series(int(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            series.SetItem(int(i), values[i]);
        return series;
    }

    void BookRent(model::TNode* costCentre, const V& values, int flags = calc::kBookAllocated)
    {
        const model::TRealList series = Series(values);
        m_bab->Book(costCentre, 0, &series, flags, calc::kAccountStructure, m_rentPosition);
    }
    void BookMaterial(model::TNode* costUnit, const V& values)
    {
        const model::TRealList series = Series(values);
        TKTInhalt contents(m_model, costUnit);
        m_kt->Book(costUnit, contents.GetGroupeId(), &series, 0, calc::kAccountDirect, m_materialPosition);
    }

    // The value series of a cell (the current variant unless a slot is
    // given), zeros where it holds nothing.
    static V Read(calc::TBAB_KT& cube, const Entries& entries, int kind, int slot = -1)
    {
        calc::TCubeCoordinate c = cube.BuildCoordinate();
        for (const auto& [position, id] : entries)
            c[std::size_t(position)] = id;
        if (slot >= 0)
            c[calc::TBAB_KT::kVariPosition] = slot;
        const std::unique_ptr<model::TRealList> series = cube.GetValueSeries(c, kind);
        return series ? Values(series.get()) : V{0, 0};
    }
    static std::int32_t Member(const model::TNode* node) { return calc::TBAB_KT::MemberId(*node); }
    std::int32_t RentElement() const { return m_rentPosition + calc::kFirstMember; }

    // Allocated costs (E) received by a cost centre from a level.
    V Received(int from, int level, model::TNode* costCentre)
    {
        return Read(*m_bab,
                    {{from, 1}, {level, Member(costCentre)}, {TBABDim::SK, 1}, {TBABDim::SE, 1}, {TBABDim::SOK, 1},
                     {TBABDim::SOE, 1}},
                    7);
    }

    model::TNode *m_rent, *m_material;
    int m_rentPosition = -1, m_materialPosition = -1;
    model::TNode *m_building, *m_workshop, *m_production, *m_sales;
    std::int32_t m_trade = 0;
    model::TNode *m_a, *m_b, *m_c, *m_d;
    std::vector<model::TNode*> m_costUnits;
    std::unique_ptr<calc::TBABCube> m_bab;
    std::unique_ptr<calc::TKTCube> m_kt;
};

// ------------------------------------------------------------- BAB passes

// "Gebäude" shares 300 of flagged rent evenly: 100 to each of the three
// others; its unflagged 40 stay with it. "Werkstatt" passes the 100 on, 50
// each to "Fertigung" and "Vertrieb", in the second period with its own
// flagged 20: 60 each. A second call changes nothing.
TEST_F(AllocationModelTest, GeneralThenAuxiliaryCostCentresShareEvenly)
{
    BookRent(m_building, {300, 300});
    BookRent(m_building, {40, 40}, 0);
    BookRent(m_workshop, {0, 20});
    for (int call = 0; call < 2; ++call) {
        m_bab->Allocate(nullptr);
        const std::int32_t rent = RentElement();
        EXPECT_EQ(Read(*m_bab, {{TBABDim::KST0, Member(m_building)}, {TBABDim::SK, rent}}, 3), (V{340, 340}));
        struct Case {
            int level;
            model::TNode* costCentre;
            V allocated;
        };
        for (const Case& c : {Case{TBABDim::KST1, m_workshop, {100, 100}},
                              Case{TBABDim::KST2, m_production, {150, 160}},
                              Case{TBABDim::KST3, m_sales, {150, 160}}}) {
            for (std::int32_t uml : {0, 1}) {
                EXPECT_EQ(Read(*m_bab, {{c.level, Member(c.costCentre)}, {TBABDim::SK, rent}, {TBABDim::UML, uml}}, 7),
                          c.allocated)
                    << c.costCentre->GetCaption().toStdString() << " UML " << uml << " call " << call;
            }
            EXPECT_EQ(Received(TBABDim::KST0, c.level, c.costCentre), (V{100, 100}));
        }
        EXPECT_EQ(Received(TBABDim::KST1, TBABDim::KST2, m_production), (V{50, 60}));
    }
}

// "Gebäude" by direct costs while no cost centre has any: even shares. By
// the cost-centre parameter "Fläche" (100 on "Gebäude" itself, 100, 200 and
// 100 on the receivers; 500 over the tree): 60, 120, 60, and 60 of the 300
// stay unallocated.
TEST_F(AllocationModelTest, DirectCostsFallBackToEvenSharesAndAKeyLeavesARemainder)
{
    TParam* area = AddParam(m_model.KSTParams(), QString::fromUtf8("Fläche"));
    for (auto [node, value] : {std::pair{m_building, 100.0}, std::pair{m_workshop, 100.0},
                               std::pair{m_production, 200.0}, std::pair{m_sales, 100.0}}) {
        TKSTInhalt contents(m_model, node);
        UseOwnValues(contents, 0, 0, {value, value});
        contents.Commit();
    }
    TKSTInhalt(m_model, KST().Root()).Calculate(nullptr, nullptr, 0);

    struct Case {
        const char* what;
        std::uint8_t option, kind;
        std::int32_t target;
        V workshop, production, sales;
    };
    const Case cases[] = {
        {"by direct costs", 1, kUmlageRule, 0, {100, 100}, {100, 100}, {100, 100}},
        {"by key", 2, kUmlageKSTParam, area->GetId(), {60, 60}, {120, 120}, {60, 60}},
    };
    for (const Case& c : cases) {
        SetApportionment(m_building, c.option, c.kind, c.target);
        MakeCubes();
        BookRent(m_building, {300, 300});
        m_bab->Allocate(nullptr);
        EXPECT_EQ(Received(TBABDim::KST0, TBABDim::KST1, m_workshop), c.workshop) << c.what;
        EXPECT_EQ(Received(TBABDim::KST0, TBABDim::KST2, m_production), c.production) << c.what;
        EXPECT_EQ(Received(TBABDim::KST0, TBABDim::KST3, m_sales), c.sales) << c.what;
    }
}

// ------------------------------------------------- onto the cost units

// "Fertigung" shares 1000 of material-related rent by rule: in period 1 by
// the material costs 300 of A and 100 of B, in period 2, where no cost unit
// has any, 250 to each of the four leaves. Every share is booked under the
// leaf's group and again under GRP 0, on the leaf and on each node above.
// Allocating again changes nothing.
TEST_F(AllocationModelTest, RuleSharesByMaterialCostsOrEvenlyOverTheLeaves)
{
    BookMaterial(m_a, {300, 0});
    BookMaterial(m_b, {100, 0});
    BookRent(m_production, {1000, 1000});
    model::TNode* products = m_a->GetParent();
    model::TNode* trade = m_c->GetParent();
    struct Case {
        model::TNode* node;
        std::int32_t group;
        V rent;
    };
    const Case cases[] = {
        {m_a, 2, {750, 250}},          {m_a, 0, {750, 250}},        {m_b, 2, {250, 250}},
        {m_b, 0, {250, 250}},          {m_c, m_trade, {0, 250}},    {m_d, 0, {0, 250}},
        {products, 2, {1000, 500}},    {products, 0, {1000, 500}},  {trade, m_trade, {0, 500}},
        {KT().Root(), 2, {1000, 500}}, {KT().Root(), m_trade, {0, 500}}, {KT().Root(), 0, {1000, 1000}},
    };
    for (int call = 0; call < 2; ++call) {
        m_kt->Allocate(m_bab.get());
        for (const Case& c : cases) {
            EXPECT_EQ(Read(*m_kt, {{TKTDim::KT, Member(c.node)}, {TKTDim::GRP, c.group}, {TKTDim::SK, RentElement()}},
                           2),
                      c.rent)
                << c.node->GetCaption().toStdString() << " group " << c.group << " call " << call;
        }
    }
}

// "Fertigung" sends 600 of rent onto D. "Vertrieb" then passes 120 on by the
// manufacturing costs, D's rent among them (A 300, B 100, C 200, D 600):
// 30, 10, 20 and 60 in VVK. They count in the grand total, not in the
// manufacturing total.
TEST_F(AllocationModelTest, AdministrationAndSalesCostsStayOutOfTheManufacturingTotal)
{
    SetApportionment(m_production, 0, kUmlageCostUnit, IdOf(m_d));
    BookMaterial(m_a, {300, 300});
    BookMaterial(m_b, {100, 100});
    BookMaterial(m_c, {200, 200});
    BookRent(m_production, {600, 600});
    BookRent(m_sales, {120, 120});
    m_kt->Allocate(m_bab.get());

    const std::int32_t rent = RentElement();
    struct Case {
        model::TNode* leaf;
        std::int32_t group;
        V share;
    };
    for (const Case& c : {Case{m_a, 2, {30, 30}}, Case{m_b, 2, {10, 10}}, Case{m_c, m_trade, {20, 20}},
                          Case{m_d, m_trade, {60, 60}}}) {
        EXPECT_EQ(Read(*m_kt, {{TKTDim::KT, Member(c.leaf)}, {TKTDim::GRP, c.group}, {TKTDim::VVK, rent}}, 2),
                  c.share)
            << c.leaf->GetCaption().toStdString();
    }
    EXPECT_EQ(Read(*m_kt, {{TKTDim::KT, Member(m_d)}, {TKTDim::SK, rent}}, 2), (V{600, 600}));
    Entries grand{{TKTDim::KT, Member(KT().Root())}};
    for (int d = TKTDim::DK; d <= TKTDim::SOE; ++d)
        grand.push_back({d, 1});
    EXPECT_EQ(Read(*m_kt, grand, 2), (V{1320, 1320}));
    Entries manufacturing = grand;
    manufacturing[std::size_t(1 + TKTDim::VVK - TKTDim::DK)].second = 0;
    manufacturing[std::size_t(1 + TKTDim::VVE - TKTDim::DK)].second = 0;
    EXPECT_EQ(Read(*m_kt, manufacturing, 2), (V{1200, 1200}));
    manufacturing[0].second = 1;
    EXPECT_EQ(Read(*m_kt, manufacturing, 2), (V{1200, 1200}));
}

// A booking of 100 from "Fertigung" onto the group "Handel" (deferred, as the
// calculation's bookings make it), whose leaves C and D have no amounts: 50
// each, in the variant "Ist" and again in "Plan". A group booking left over
// from a variant whose allocation did not run is not allocated with the
// next variant's.
TEST_F(AllocationModelTest, EachVariantAllocatesItsOwnGroupBookingsAlike)
{
    calc::TVari& vari = m_model.Vari();
    vari.SetCalcSet(0x03);

    // One run over both variants; allocateFirst false leaves the first
    // variant's booking unallocated.
    auto run = [&](bool allocateFirst) {
        MakeCubes();
        m_bab->AddAccountElement(nullptr, calc::kAccountStructure, m_rentPosition);
        vari.BeginRun();
        for (int slot = vari.NextCalcSlot(-1); slot < calc::kVariSlotCount; slot = vari.NextCalcSlot(slot)) {
            for (calc::TBAB_KT* cube : std::initializer_list<calc::TBAB_KT*>{m_bab.get(), m_kt.get()}) {
                cube->AddVariantElement(slot, vari.Slot(slot).VariName);
                cube->SetAllocated(false);
            }
            const model::TRealList series = Series({100, 100});
            m_kt->Book(m_production, m_trade, &series, calc::kBookGroup, calc::kAccountStructure, m_rentPosition);
            if (slot == 1 || allocateFirst)
                m_kt->Allocate(m_bab.get());
        }
        vari.EndRun();
    };
    auto share = [&](model::TNode* leaf, int slot) {
        return Read(*m_kt, {{TKTDim::KT, Member(leaf)}, {TKTDim::GRP, m_trade}, {TKTDim::SK, RentElement()}}, 2,
                    slot);
    };

    run(true);
    for (int slot : {0, 1}) {
        EXPECT_EQ(share(m_c, slot), (V{50, 50})) << slot;
        EXPECT_EQ(share(m_d, slot), (V{50, 50})) << slot;
    }
    run(false);
    EXPECT_EQ(share(m_c, 0), (V{0, 0}));
    EXPECT_EQ(share(m_c, 1), (V{50, 50}));
    EXPECT_EQ(share(m_d, 1), (V{50, 50}));
}

} // namespace
