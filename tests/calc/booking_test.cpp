// Booking requests into the two result cubes: shares, rests, the cost
// centre, revenues, and what books nothing. The cubes are the real ones on a
// small structure: one main cost centre C and the cost units A and B in
// group 2.

#include "calc/booking.h"

#include "calc/babcube.h"
#include "calc/drilldown.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "model/tree.h"
#include "platform/db/database.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using calc::TBookingTarget;
using calc::TCubeTree;
using model::TNode;
using model::TRealList;
using platform::Extended;

// The ids lie far apart from each other's trees and from the group and parameter numbers, so a
// mixed-up argument shows as a missing booking.
constexpr std::int32_t kC = 501;
constexpr std::int32_t kA = 601;
constexpr std::int32_t kB = 602;
constexpr std::int32_t kGroup = 2;
constexpr std::int32_t kParameter = 77;
// The kind serves as the element id in the cubes: under SOK for costs, under SOE for revenues.
constexpr std::int32_t kKind = calc::kCalcRecImputedInterest;

// A hand-built structure that answers the cubes' questions from two small trees and an id map.
// Most answers are constants; the ones that vary with the test are the parameter values and the
// database, both set from outside.
class Structure final : public calc::ICubeStructure {
    // Bound before the variants and the drill-down store, which are made with it.
    const model::TTime& m_horizon;

public:
    explicit Structure(const model::TTime& horizon) : m_horizon(horizon)
    {
        // The nodes are all added before either tree is renumbered, so the numbering covers the
        // complete trees.
        Add(TCubeTree::CostCentres, "C", kC);
        Add(TCubeTree::CostUnits, "A", kA);
        Add(TCubeTree::CostUnits, "B", kB);
        m_costCentres.Renumber();
        m_costUnits.Renumber();
    }

    const TNode* Node(std::int32_t id) const { return m_byId.at(id); }
    // The cost units' values of the parameter.
    void SetParameter(std::int32_t id, Extended value)
    {
        // One value is repeated over all periods. A second call for the same node replaces its
        // series.
        auto values = std::make_unique<TRealList>(m_horizon.GetPeriodCount());
        values->Fill(value);
        m_parameter[Node(id)] = std::move(values);
    }

    const model::TTree& Tree(TCubeTree tree) const override
    {
        return tree == TCubeTree::CostCentres ? m_costCentres : m_costUnits;
    }
    std::int32_t NodeId(const TNode& node) const override
    {
        // The map is keyed by id, so the way back from a node is a linear search; a node that was
        // not added gives -1.
        for (const auto& [id, n] : m_byId)
            if (n == &node)
                return id;
        return -1;
    }
    const TNode* FindNodeById(TCubeTree tree, std::int32_t id) const override
    {
        const auto it = m_byId.find(id);
        // One map holds the ids of both trees, so the node's own tree is compared too: 601 is
        // found among the cost units but gives null when asked for among the cost centres.
        return it != m_byId.end() && it->second->GetTree() == &Tree(tree) ? it->second : nullptr;
    }
    int CostCentreKind(const TNode&) const override { return 2; }
    std::int32_t CostUnitGroup(const TNode&) const override { return kGroup; }
    std::vector<std::int32_t> GroupIds() const override { return {kGroup}; }
    QString GroupName(std::int32_t) const override { return QStringLiteral("Gruppe"); }
    bool GroupHasDistributionParameter(std::int32_t) const override { return false; }
    calc::TCubeAccount Account(int, int) const override { return {}; }
    std::optional<std::pair<int, int>> FindAccount(std::int32_t) const override { return std::nullopt; }
    std::unique_ptr<TRealList> CostUnitParamValues(std::int32_t parameterId, const TNode& node) const override
    {
        // Null means no values, either because the parameter is another one or because
        // SetParameter was not called for this node. Otherwise the caller owns a clone and cannot
        // change the stored series.
        const auto it = m_parameter.find(&node);
        if (parameterId != kParameter || it == m_parameter.end())
            return nullptr;
        return it->second->Clone();
    }
    int CostCentreOption(const TNode&) const override { return 0; }
    calc::TCubeApportionment CostCentreApportionment(const TNode&) const override { return {5, 0}; }
    std::optional<calc::TCubeApportionment> StructureAccountItem(const TNode&, std::int32_t) const override
    {
        return std::nullopt;
    }
    std::unique_ptr<TRealList> CostCentreParamValues(std::int32_t, const TNode&) const override { return nullptr; }
    std::vector<const TNode*> CostUnitLeaves() const override { return {Node(kA), Node(kB)}; }
    const calc::TVari& Variants() const override { return variants; }
    calc::TDrillDown& DrillDown() const override { return drillDown; }
    // The working folder's alias, which the test's fixture sets.
    platform::db::Database* base = nullptr;
    // Dereferences base, which starts as null, so it must be set before anything asks for the
    // database.
    platform::db::Database& TvrBase() const override { return *base; }

    shell::TWatchIt watcher;
    calc::TVari variants{QString(), watcher, m_horizon};
    // Mutable because DrillDown() is const but hands out a reference that can be written to.
    mutable calc::TDrillDown drillDown{watcher, m_horizon};

private:
    void Add(TCubeTree tree, const char* caption, std::int32_t id)
    {
        model::TTree& t = tree == TCubeTree::CostCentres ? m_costCentres : m_costUnits;
        // The null parent puts the node at the top level. The map keeps just a pointer to it, so
        // the trees must outlive any use of the map.
        m_byId[id] = t.AddNamedNode(nullptr, QString::fromLatin1(caption));
    }

    model::TTree m_costCentres;
    model::TTree m_costUnits;
    std::map<std::int32_t, TNode*> m_byId;
    std::map<const TNode*, std::unique_ptr<TRealList>> m_parameter;

    const model::TTime& Time() const override { return m_horizon; }
};

class BookingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeCubes();
    }
    // Fresh cubes on a fresh structure.
    void MakeCubes()
    {
        // The cubes were made with the old structure, so they go before emplace destroys it.
        m_kt.reset();
        m_bab.reset();
        m_structure.emplace(m_horizon);
        // Set before the cubes are built, since they reach the database through the structure.
        m_structure->base = &m_folder.Base();
        m_bab = std::make_unique<calc::TBABCube>(*m_structure);
        m_kt = std::make_unique<calc::TKTCube>(*m_structure);
        // A and B must be elements of the cost unit cube before a booking can be read back under
        // their member ids.
        m_kt->AddCostUnitElement(m_structure->Node(kA));
        m_kt->AddCostUnitElement(m_structure->Node(kB));
        // As the run does before it calculates the variant.
        for (calc::TBAB_KT* cube : {static_cast<calc::TBAB_KT*>(m_bab.get()), static_cast<calc::TBAB_KT*>(m_kt.get())})
            cube->AddVariantElement(m_structure->Variants().GetCurrentSlot(), QStringLiteral("Plan"));
    }
    void TearDown() override
    {
        m_kt.reset();
        m_bab.reset();
    }

    int Periods() const { return m_horizon.GetPeriodCount(); }
    TRealList Series(Extended value) const
    {
        TRealList series(Periods());
        series.Fill(value);
        return series;
    }
    std::unique_ptr<calc::TCalcRec> Request(const TBookingTarget& target1, const TBookingTarget& target2 = {},
                                            std::int32_t kstNodeId = kC, std::int32_t flags = calc::kCalcRecCosts,
                                            Extended value = 1000)
    {
        // This series ends with the function. The request stays usable because NewCalcRec takes
        // its own copy.
        const TRealList values = Series(value);
        return calc::NewCalcRec(kKind, QStringLiteral("kalkulatorische Zinsen"), kstNodeId, &values, target1,
                                target2, flags);
    }
    // The cost centre cube comes first and the cost unit cube second; swapped, BookCalcRec books
    // nothing and still answers true.
    bool Book(calc::TCalcRec* request) { return calc::BookCalcRec(request, m_bab.get(), m_kt.get()); }

    // What the cubes hold under the request's kind in the last period, costs
    // (or revenues) booked directly; 0 when nothing is there.
    Extended Last(calc::TBAB_KT& cube, calc::TCubeCoordinate c, int valueKind) const
    {
        // A missing series reads as 0, just like a booked zero. Tests that need to tell them apart
        // ask HasElement as well.
        const std::unique_ptr<TRealList> series = cube.GetValueSeries(c, valueKind);
        return series ? series->GetItem(Periods() - 1) : 0;
    }
    Extended CostUnit(std::int32_t id, bool revenue = false)
    {
        // Dimensions not set here keep what BuildCoordinate gives them. Costs are read with value
        // kind 2 under SOK, revenues with value kind 0 under SOE.
        calc::TCubeCoordinate c = m_kt->BuildCoordinate();
        c[calc::TKTDim::KT] = calc::TBAB_KT::MemberId(*m_structure->Node(id));
        c[calc::TKTDim::GRP] = kGroup;
        c[revenue ? calc::TKTDim::SOE : calc::TKTDim::SOK] = kKind;
        return Last(*m_kt, c, revenue ? 0 : 2);
    }
    Extended CostCentre(int uml = 0, bool revenue = false)
    {
        calc::TCubeCoordinate c = m_bab->BuildCoordinate();
        c[calc::TBABDim::KST2] = calc::TBAB_KT::MemberId(*m_structure->Node(kC));
        c[revenue ? calc::TBABDim::SOE : calc::TBABDim::SOK] = kKind;
        // With uml 0 this reads the direct booking; kUmlAllocated reads the amount that is set
        // aside for the rule.
        c[calc::TBABDim::UML] = uml;
        return Last(*m_bab, c, revenue ? 0 : 2);
    }

    testsupport::TempBase m_folder;
    shell::TWatchIt m_watcher;
    model::TTime m_horizon{m_watcher};
    // Optional so that MakeCubes can replace it within a test. It is declared before the cubes, so
    // it is also destroyed after them.
    std::optional<Structure> m_structure;
    std::unique_ptr<calc::TBABCube> m_bab;
    std::unique_ptr<calc::TKTCube> m_kt;
};

TBookingTarget Target(Extended share, std::int32_t shareCostUnit, std::uint8_t restKind, std::int32_t restTarget)
{
    return {.share = share, .shareCostUnit = shareCostUnit, .restKind = restKind, .restTarget = restTarget};
}

TEST(BookingTarget, LaysOutTheApportionmentRecord)
{
    // 0.25 as an extended: mantissa 0x8000000000000000, exponent 0x3FFD.
    const QByteArray quarter = testsupport::Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFD, 0x3F, 0, 0, 0x11, 0, 0, 0, 0x01,
                                                   0, 0, 0, 0x2A, 0, 0, 0});
    // The 24 bytes are the share in bytes 0 to 9, the share cost unit 17 (0x11) at 12, the rest
    // kind at 16 and the rest target 42 (0x2A) at 20, low byte first. The exponent follows from
    // 0.25 = 2^-2: 0x3FFF - 2 = 0x3FFD.
    EXPECT_EQ(testsupport::Hex(Target(0.25, 17, 1, 42).ToBytes()), testsupport::Hex(quarter));
    EXPECT_EQ(TBookingTarget::FromBytes(quarter.constData(), quarter.size()), Target(0.25, 17, 1, 42));
    // The empty target.
    const QByteArray empty = testsupport::Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                                 0xFF, 0xFF, 0xFF, 0xFF});
    // An empty target has share 0 and rest kind 0, with -1 for both ids, so no node is meant by
    // it.
    EXPECT_EQ(testsupport::Hex(TBookingTarget().ToBytes()), testsupport::Hex(empty));
    // Padding is not read.
    QByteArray padded = quarter;
    // Bytes 10 and 17 lie in the gaps after the share and after the rest kind.
    padded[10] = 'x';
    padded[17] = 'y';
    EXPECT_EQ(TBookingTarget::FromBytes(padded.constData(), padded.size()), Target(0.25, 17, 1, 42));
    // One byte short of the record is refused with an exception instead of being read in part.
    EXPECT_THROW(TBookingTarget::FromBytes(quarter.constData(), 23), platform::EInOutError);
}

TEST_F(BookingTest, NewCalcRecKeepsItsOwnCopies)
{
    TRealList values = Series(5);
    auto request = calc::NewCalcRec(kKind, QStringLiteral("t"), kC, &values, Target(0.5, kA, 1, kB), {},
                                    calc::kCalcRecRevenues);
    // Changing the source afterwards must not reach the request, which still holds 5.
    values.Fill(9);
    ASSERT_NE(request->Values, nullptr);
    EXPECT_EQ(request->Values->GetItem(0), 5);
    EXPECT_TRUE(request->IsRevenue());
    EXPECT_EQ(request->Target1, Target(0.5, kA, 1, kB));
    EXPECT_EQ(request->Target2, TBookingTarget());

    auto none = calc::NewCalcRec(kKind, QStringLiteral("t"), kC, nullptr, {}, {}, calc::kCalcRecCosts);
    EXPECT_EQ(none->Values, nullptr);
    // FreeCalcRec also clears the caller's pointer, which is what makes the second call harmless.
    calc::FreeCalcRec(request);
    EXPECT_EQ(request, nullptr);
    calc::FreeCalcRec(request); // nothing to free
}

// 1000 per period, the second target empty unless the case says otherwise.
TEST_F(BookingTest, SharesAndRestsReachTheCubes)
{
    struct Case {
        const char* name;
        TBookingTarget target1;
        std::int32_t costCentre;
        // Expected amounts: a and b on the cost units, c booked directly on the cost centre,
        // cForRule on it under kUmlAllocated, and left for what the request's own series holds
        // afterwards.
        Extended a, b, c, cForRule, left;
    };
    // In the first case 0.25 of 1000 puts 250 on A and the rest of 750 on B, while the cost centre
    // gets 250 + 750 = 1000. Booking the share takes it out of the request's series, the rest does
    // not, so 750 is left. If the share's cost unit is gone, no share is taken and the rest is the
    // full 1000. If the rest's cost unit is gone, the cost centre is still booked. Rest kind 4 and
    // the empty target reach neither cube.
    const Case cases[] = {
        {"share onto A, rest onto B", Target(0.25, kA, calc::kRestCostUnit, kB), kC, 250, 750, 1000, 0, 750},
        {"the whole amount as share", Target(1, kA, calc::kRestCostUnit, kB), kC, 1000, 0, 1000, 0, 0},
        {"share cost unit gone", Target(0.25, 999, calc::kRestCostUnit, kB), kC, 0, 1000, 1000, 0, 1000},
        {"rest cost unit gone", Target(0, -1, calc::kRestCostUnit, 999), kC, 0, 0, 1000, 0, 1000},
        {"rest by the rule", Target(0, -1, calc::kRestRule, 0), kC, 0, 0, 1000, 1000, 1000},
        {"no cost centre", Target(0.25, kA, calc::kRestCostUnit, kB), -1, 250, 750, 0, 0, 750},
        {"unknown cost centre", Target(0, -1, calc::kRestCostUnit, kB), 4711, 0, 1000, 0, 0, 1000},
        {"rest kind 4", Target(0, -1, 4, kB), kC, 0, 0, 0, 0, 1000},
        {"empty target", TBookingTarget(), kC, 0, 0, 0, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bookings add up in the cubes, so each case needs fresh ones.
        MakeCubes();
        auto request = Request(c.target1, {}, c.costCentre);
        // The answer is true even for the cases that book nothing, so it does not tell whether an
        // amount arrived.
        EXPECT_TRUE(Book(request.get()));
        EXPECT_EQ(CostUnit(kA), c.a);
        EXPECT_EQ(CostUnit(kB), c.b);
        EXPECT_EQ(CostCentre(), c.c);
        EXPECT_EQ(CostCentre(calc::kUmlAllocated), c.cForRule);
        EXPECT_EQ(request->Values->GetItem(0), c.left);
        // A cube that got nothing has not got the kind either.
        EXPECT_EQ(m_kt->HasElement(calc::TKTDim::SOK, kKind), c.a != 0 || c.b != 0);
        EXPECT_EQ(m_bab->HasElement(calc::TBABDim::SOK, kKind), c.c != 0);
    }
}

TEST_F(BookingTest, RestByParameterFollowsTheCostUnitsShares)
{
    // The values act as weights: of the sum 1 + 3 = 4, A gets 1000 * 1/4 = 250 and B gets 1000 *
    // 3/4 = 750.
    m_structure->SetParameter(kA, 1);
    m_structure->SetParameter(kB, 3);
    auto request = Request(Target(0, -1, calc::kRestParameter, kParameter));
    Book(request.get());
    EXPECT_EQ(CostUnit(kA), 250);
    EXPECT_EQ(CostUnit(kB), 750);
    EXPECT_EQ(CostCentre(), 1000);
}

TEST_F(BookingTest, RestOntoAGroupIsDeferredWithTheCostCentreAsSender)
{
    // Differs from kGroup, the group of A and B, so the check below shows that the target's group
    // is recorded and not that of a cost unit.
    constexpr std::int32_t kTargetGroup = 20;
    auto request = Request(Target(0, -1, calc::kRestGroup, kTargetGroup));
    Book(request.get());
    // The cost unit cube keeps the amount in its list of group bookings. An assertion that ends
    // the test is needed here because the first entry is read next.
    ASSERT_EQ(m_kt->GroupBookings().Count(), 1);
    const calc::TGroupeObject& booking = m_kt->GroupBookings()[0];
    EXPECT_EQ(booking.group, kTargetGroup);
    EXPECT_EQ(booking.element, kKind);
    EXPECT_EQ(booking.node, m_structure->Node(kC));
    EXPECT_EQ(booking.flags, calc::kBookOther);
    EXPECT_EQ(booking.series.GetItem(0), 1000);
    // The kind's element and its text are already in the cube although the amount is still
    // waiting, and the cost centre is booked at once.
    EXPECT_EQ(m_kt->Dimension(calc::TKTDim::SOK)->GetElementNameById(kKind), QStringLiteral("kalkulatorische Zinsen"));
    EXPECT_EQ(CostCentre(), 1000);
}

TEST_F(BookingTest, SecondTargetWorksOnWhatTheFirstShareLeft)
{
    // 500 to A and the rest 500 to B; then half of the 500 left to A and
    // that rest, 250, to B again: a rest is never taken out.
    const TBookingTarget half = Target(0.5, kA, calc::kRestCostUnit, kB);
    auto request = Request(half, half);
    Book(request.get());
    EXPECT_EQ(CostUnit(kA), 750);
    EXPECT_EQ(CostUnit(kB), 750);
    // Both targets book their share and rest on the cost centre: 500 + 500 from the first, 250 +
    // 250 from the second. The sum of 1500 exceeds the request's 1000 because the first rest stays
    // in the series. What remains is 1000 - 500 - 250 = 250.
    EXPECT_EQ(CostCentre(), 1500);
    EXPECT_EQ(request->Values->GetItem(0), 250);
}

TEST_F(BookingTest, RevenuesGoToOtherRevenuesOfBothCubes)
{
    auto request = Request(Target(0.25, kA, calc::kRestCostUnit, kB), {}, kC, calc::kCalcRecRevenues);
    Book(request.get());
    EXPECT_EQ(CostUnit(kA, true), 250);
    EXPECT_EQ(CostUnit(kB, true), 750);
    EXPECT_EQ(CostCentre(0, true), 1000);
    // The same coordinates read on the cost side must stay at 0, and the cost centre cube must not
    // even gain the kind under SOK.
    EXPECT_EQ(CostUnit(kA), 0);
    EXPECT_EQ(CostCentre(), 0);
    EXPECT_FALSE(m_bab->HasElement(calc::TBABDim::SOK, kKind));
}

TEST_F(BookingTest, TheFirstTextOfAKindStays)
{
    auto first = Request(Target(0, -1, calc::kRestCostUnit, kA));
    Book(first.get());
    // The second request has the same kind but another text and an amount of 1, which is easy to
    // tell from the 1000 of the first.
    const TRealList values = Series(1);
    auto second = calc::NewCalcRec(kKind, QStringLiteral("anders"), kC, &values, Target(0, -1, 1, kB), {},
                                   calc::kCalcRecCosts);
    Book(second.get());
    EXPECT_EQ(m_kt->Dimension(calc::TKTDim::SOK)->GetElementNameById(kKind), QStringLiteral("kalkulatorische Zinsen"));
    EXPECT_EQ(m_bab->Dimension(calc::TBABDim::SOK)->GetElementNameById(kKind), QStringLiteral("kalkulatorische Zinsen"));
    // Keeping the old text does not stop the booking: the second amount still arrives on B.
    EXPECT_EQ(CostUnit(kB), 1);
}

TEST_F(BookingTest, NothingIsBookedWithoutAmountsOrWithCubesOfTheWrongKind)
{
    const TBookingTarget target = Target(0.25, kA, calc::kRestCostUnit, kB);
    // A series of zeros and a missing series are separate ways of having no amounts; neither may
    // create the kind in a cube.
    auto zero = Request(target, {}, kC, calc::kCalcRecCosts, 0);
    auto none = calc::NewCalcRec(kKind, QStringLiteral("x"), kC, nullptr, target, {}, calc::kCalcRecCosts);
    auto request = Request(target);
    EXPECT_TRUE(Book(zero.get()));
    EXPECT_TRUE(Book(none.get()));
    EXPECT_TRUE(Book(nullptr));
    // Each cube is valid but stands in the other's place. The next call leaves out the cost unit
    // cube altogether.
    EXPECT_TRUE(calc::BookCalcRec(request.get(), m_kt.get(), m_bab.get()));
    EXPECT_TRUE(calc::BookCalcRec(request.get(), m_bab.get(), nullptr));
    // Still the full 1000: the share of 250 was not taken out, so the refused calls left the
    // request as it was.
    EXPECT_EQ(request->Values->GetItem(0), 1000);
    EXPECT_FALSE(m_kt->HasElement(calc::TKTDim::SOK, kKind));
    EXPECT_FALSE(m_bab->HasElement(calc::TBABDim::SOK, kKind));
}

} // namespace
