// The allocation passes of the two result cubes.
//
// BAB cube: the structure and other amounts that the general cost centres
// (KST0) flagged for the allocation go to the auxiliary, main and
// administration/sales cost centres, then those of the auxiliary cost
// centres (KST1, with what they received) to the main and
// administration/sales ones. Each sender passes on by its apportionment
// option: evenly, by the receivers' direct costs or by a cost-centre
// parameter. The amounts stay booked at the sender; receivers get them in D
// (revenues) and E (costs).
//
// Cost-unit cube: what the main cost centres (KST2) then hold goes onto the
// cost units as the account's item or the cost centre's record says (one
// cost unit, a cost-unit parameter, a group, or a rule weighting by direct
// costs); group bookings are shared out in the group pass, by the group's
// distribution parameter or, for a group without one, by the leaves' net
// amounts; what the administration and sales cost centres (KST3) hold goes
// onto the cost units by their manufacturing costs into VVK/VVE. These
// shares are ordinary amounts (A, C) of the cost-unit cube.
//
// Both run inside TBAB_KT::Allocate, once per variant, on the user-interface
// thread: they pump events in their loops and stop before the next sender or
// leaf once the calculation reporting to the progress object is cancelled.

#include "calc/babcube.h"
#include "calc/calcform.h"
#include "calc/drilldown.h"
#include "calc/vari.h"
#include "model/dimensions.h"
#include "model/tree.h"
#include "platform/uiservices.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

namespace calc {

using model::TNode;
using model::TRealList;

namespace {

// The members of a dimension, in element order.
std::vector<std::int32_t> Members(const TBAB_KT& cube, int position)
{
    std::vector<std::int32_t> ids;
    if (const model::TDimension* dimension = cube.Dimension(position)) {
        for (int i = 0; i < dimension->GetElementCount(); ++i) {
            const std::int32_t id = dimension->GetElementId(i);
            if (IsMemberElement(id))
                ids.push_back(id);
        }
    }
    return ids;
}

bool AnyNonZero(const TRealList* series) { return series && !series->IsZero(); }

Extended ItemOf(const TRealList* series, int period) { return series ? series->GetItem(period) : 0; }

// An account dimension's partner: costs with revenues (pairs from DK on,
// cost side first, in both cubes).
int Partner(int dimension, int firstAccountDimension)
{
    return (dimension - firstAccountDimension) % 2 == 0 ? dimension + 1 : dimension - 1;
}

// The four dimensions that are allocated, with their side.
struct TPairDimension {
    int bab;
    bool revenue;
};
constexpr TPairDimension kPairs[] = {
    {TBABDim::SK, false},
    {TBABDim::SE, true},
    {TBABDim::SOK, false},
    {TBABDim::SOE, true},
};

// The values of a series, one per period of the cube, zero in every period
// without a series: a base read once for all the shares it divides.
std::vector<Extended> Values(const TRealList* series, int periods)
{
    return series ? series->Values(periods) : std::vector<Extended>(std::size_t(std::max(periods, 0)), 0);
}

// ======================================================== BAB passes

class TBABAllocation {
public:
    TBABAllocation(TBABCube& cube, const TCubeCoordinate& zero, const TCalcForm* progress)
        : m_cube(cube), m_structure(cube.Structure()), m_zero(zero), m_periods(cube.GetPeriodCount()),
          m_progress(progress)
    {
    }

    // False when cancelled.
    bool Run()
    {
        for (int level = TBABDim::KST1; level <= TBABDim::KST3; ++level)
            m_members[level] = Members(m_cube, level);
        bool anyAccount = false;
        for (const TPairDimension& pair : kPairs)
            anyAccount = anyAccount || !Members(m_cube, pair.bab).empty();
        if (!anyAccount)
            return true;
        for (int level : {TBABDim::KST0, TBABDim::KST1}) {
            bool done = true;
            for (std::int32_t sender : Members(m_cube, level)) {
                PumpEvents(m_progress);
                done = !IsCancelled(m_progress);
                if (!done)
                    break;
                CollectSender(sender, level);
            }
            // The auxiliary cost centres pass on what they received: reading
            // their pools books the sums of this level.
            if (!done || !SharePools(level))
                return false;
        }
        return true;
    }

private:
    // The receivers of a sender's level, with their levels: the members of
    // every level below it (above KST0: KST1 only for general senders).
    struct TReceiver {
        int level;
        std::int32_t member;
    };

    std::vector<TReceiver> Receivers(int senderLevel) const
    {
        std::vector<TReceiver> receivers;
        for (int level = senderLevel + 1; level <= TBABDim::KST3; ++level) {
            for (std::int32_t member : m_members.at(level))
                receivers.push_back({level, member});
        }
        return receivers;
    }

    TCubeCoordinate At(std::initializer_list<std::pair<int, std::int32_t>> entries) const
    {
        TCubeCoordinate c = m_zero;
        for (const auto& [position, id] : entries)
            c[std::size_t(position)] = id;
        return c;
    }

    TCubeCoordinate AllAccounts(TCubeCoordinate c) const
    {
        for (int d : {TBABDim::SK, TBABDim::SE, TBABDim::SOK, TBABDim::SOE})
            c[std::size_t(d)] = kTotal;
        return c;
    }

    // A sender's share of a pool goes to every receiver of its level by the
    // same weights as every other sender's of that level with the same
    // option (and parameter): the shares are linear in the pool, so the
    // pools of those senders are summed per side and element and shared out
    // once, when the level's senders are done.
    void CollectSender(std::int32_t sender, int level)
    {
        const TNode* node = m_cube.MemberNode(TCubeTree::CostCentres, sender);
        if (!node || node->HasChildren())
            return;
        const int option = m_structure.CostCentreOption(*node);
        if (option < 0 || option > 2)
            return;
        const std::int32_t parameter = option == 2 ? m_structure.CostCentreApportionment(*node).target : 0;
        for (int pairIndex = 0; pairIndex < int(std::size(kPairs)); ++pairIndex) {
            const TPairDimension& pair = kPairs[pairIndex];
            if (!HasAmounts(sender, level, pair))
                continue;
            for (std::int32_t element : Members(m_cube, pair.bab)) {
                const std::unique_ptr<TRealList> pool = Pool(sender, level, pair, element);
                if (!AnyNonZero(pool.get()))
                    continue;
                const auto [at, added] =
                    m_poolIndex.try_emplace(TPoolKey{option, parameter, pairIndex, element}, m_poolKeys.size());
                if (added) {
                    m_poolKeys.push_back(at->first);
                    m_poolValues.resize(m_poolValues.size() + std::size_t(m_periods), 0);
                }
                Extended* sum = m_poolValues.data() + at->second * std::size_t(m_periods);
                for (int p = 0; p < m_periods; ++p)
                    sum[p] += pool->GetItem(p);
            }
            PumpEvents(m_progress);
        }
    }

    // Shares out the level's summed pools in the order they were first met.
    // False when cancelled.
    bool SharePools(int level)
    {
        bool done = true;
        for (std::size_t i = 0; done && i < m_poolKeys.size(); ++i) {
            const auto& [option, parameter, pairIndex, element] = m_poolKeys[i];
            const std::span<const Extended> pool(m_poolValues.data() + i * std::size_t(m_periods),
                                                 std::size_t(m_periods));
            const TPairDimension& pair = kPairs[pairIndex];
            switch (option) {
            case 0: Evenly(level, pair, element, pool); break;
            case 1: ByDirectCosts(level, pair, element, pool); break;
            default: ByKey(level, pair, element, pool, parameter); break;
            }
            PumpEvents(m_progress);
            done = !IsCancelled(m_progress);
        }
        m_poolKeys.clear();
        m_poolIndex.clear();
        m_poolValues.clear();
        m_weights.clear();
        return done;
    }

    // The sender's own amounts on the side (its pair total), or for an
    // auxiliary cost centre what it received from the general ones.
    bool HasAmounts(std::int32_t sender, int level, const TPairDimension& pair)
    {
        const TCubeCoordinate total =
            At({{level, sender}, {pair.bab, kTotal}, {Partner(pair.bab, TBABDim::DK), kTotal}});
        if (AnyNonZero(m_cube.GetValueSeries(total, pair.revenue ? 0 : 2).get()))
            return true;
        if (level != TBABDim::KST1)
            return false;
        const TCubeCoordinate received = AllAccounts(At({{TBABDim::KST0, kTotal}, {TBABDim::KST1, sender}}));
        return AnyNonZero(m_cube.GetValueSeries(received, pair.revenue ? 6 : 7).get());
    }

    // What the sender passes on of one element: its flagged amounts, for an
    // auxiliary cost centre with what it received.
    std::unique_ptr<TRealList> Pool(std::int32_t sender, int level, const TPairDimension& pair, std::int32_t element)
    {
        const TCubeCoordinate c = At({{level, sender}, {pair.bab, element}, {TBABDim::UML, kUmlAllocated}});
        const bool general = level == TBABDim::KST0;
        const int kind = pair.revenue ? (general ? 0 : 1) : (general ? 2 : 3);
        return m_cube.GetValueSeries(c, kind);
    }

    // The share goes to the receiver's cell of the element, again under
    // UML 1, and to its total of what the sender's level sent.
    void BookShare(const TReceiver& receiver, int senderLevel, const TPairDimension& pair, std::int32_t element,
                   const TSeriesBooking& booking)
    {
        const TCubeItem::Amount amount = pair.revenue ? TCubeItem::AmountD : TCubeItem::AmountE;
        TCubeCoordinate c = At({{receiver.level, receiver.member}, {pair.bab, element}});
        m_cube.AddSeries(c, amount, booking);
        c[TBABDim::UML] = kUmlAllocated;
        m_cube.AddSeries(c, amount, booking);
        m_cube.AddSeries(AllAccounts(At({{senderLevel, kTotal}, {receiver.level, receiver.member}})), amount, booking);
    }

    // The receivers' weights of an option and parameter at a level, over
    // their base; none for evenly. Read once per level.
    struct TWeighting {
        std::unique_ptr<TRealList> base;
        std::vector<std::pair<TReceiver, std::unique_ptr<TRealList>>> weights;
    };

    // Shares the pool out over the receivers by weight / base; a receiver
    // without a weight gets nothing.
    void Weighted(int level, const TPairDimension& pair, std::int32_t element, std::span<const Extended> pool,
                  const TWeighting& weighting)
    {
        const std::vector<Extended> base = Values(weighting.base.get(), m_periods);
        TSeriesBooking share;
        for (const auto& [receiver, weight] : weighting.weights) {
            if (!weight)
                continue;
            share.Clear();
            for (int p = 0; p < m_periods; ++p) {
                const Extended b = base[std::size_t(p)];
                if (b != 0)
                    share.AddRounded(p, weight->GetItem(p) / b * pool[std::size_t(p)]);
            }
            if (!share.Empty())
                BookShare(receiver, level, pair, element, share);
            PumpEvents(m_progress);
        }
    }

    void Evenly(int level, const TPairDimension& pair, std::int32_t element, std::span<const Extended> pool)
    {
        const std::vector<TReceiver> receivers = Receivers(level);
        const int count = int(receivers.size());
        if (count < 1)
            return;
        TSeriesBooking share;
        for (int p = 0; p < m_periods; ++p)
            share.AddRounded(p, pool[std::size_t(p)] / count);
        if (share.Empty())
            return;
        for (const TReceiver& receiver : receivers) {
            BookShare(receiver, level, pair, element, share);
            PumpEvents(m_progress);
        }
    }

    // The weighting of the option and parameter, read when first asked for
    // at the level; nullptr where the sender shares evenly instead.
    const TWeighting* Weighting(int level, int option, std::int32_t parameter)
    {
        auto [at, added] = m_weights.try_emplace({option, parameter});
        if (!added)
            return at->second.get();
        auto weighting = std::make_unique<TWeighting>();
        if (option == 1) {
            // The direct costs of every cost centre of the receiving levels.
            weighting->base = std::make_unique<TRealList>(m_periods);
            for (int receiving = level + 1; receiving <= TBABDim::KST3; ++receiving) {
                const auto costs = m_cube.GetValueSeries(
                    At({{receiving, kTotal}, {TBABDim::DK, kTotal}, {TBABDim::DE, kTotal}}), 2);
                weighting->base->Add(costs.get());
            }
            if (weighting->base->IsZero())
                return nullptr;
            for (const TReceiver& receiver : Receivers(level)) {
                weighting->weights.emplace_back(
                    receiver, m_cube.GetValueSeries(
                                  At({{receiver.level, receiver.member}, {TBABDim::DK, kTotal}, {TBABDim::DE, kTotal}}),
                                  2));
            }
        } else {
            // By the cost-centre parameter, over its value on the whole
            // tree: what the tree holds outside the receivers stays
            // unallocated.
            const TNode* top = m_structure.Tree(TCubeTree::CostCentres).GetFirst();
            weighting->base = top ? m_structure.CostCentreParamValues(parameter, *top) : nullptr;
            if (!weighting->base)
                return nullptr;
            for (const TReceiver& receiver : Receivers(level)) {
                const TNode* node = m_cube.MemberNode(TCubeTree::CostCentres, receiver.member);
                weighting->weights.emplace_back(
                    receiver, node ? m_structure.CostCentreParamValues(parameter, *node) : nullptr);
            }
        }
        at->second = std::move(weighting);
        return at->second.get();
    }

    void ByDirectCosts(int level, const TPairDimension& pair, std::int32_t element, std::span<const Extended> pool)
    {
        if (const TWeighting* weighting = Weighting(level, 1, 0))
            Weighted(level, pair, element, pool, *weighting);
        else
            Evenly(level, pair, element, pool);
    }

    void ByKey(int level, const TPairDimension& pair, std::int32_t element, std::span<const Extended> pool,
               std::int32_t parameter)
    {
        if (const TWeighting* weighting = Weighting(level, 2, parameter))
            Weighted(level, pair, element, pool, *weighting);
        else
            Evenly(level, pair, element, pool);
    }

    TBABCube& m_cube;
    const ICubeStructure& m_structure;
    const TCubeCoordinate m_zero;
    const int m_periods;
    const TCalcForm* m_progress;
    std::map<int, std::vector<std::int32_t>> m_members;
    // The level's pools summed by option, parameter, pair and element, in
    // the order met, one value per period each.
    using TPoolKey = std::tuple<int, std::int32_t, int, std::int32_t>;
    std::map<TPoolKey, std::size_t> m_poolIndex;
    std::vector<TPoolKey> m_poolKeys;
    std::vector<Extended> m_poolValues;
    // The level's weightings by option and parameter (none: evenly).
    std::map<std::pair<int, std::int32_t>, std::unique_ptr<TWeighting>> m_weights;
};

// ============================================ allocation onto cost units

// What the drill-down recorder is told of the amount being allocated.
struct TAllocationContext {
    bool groupPass = false;
    // The cost unit booked; none while TKTCube::Book climbs (its node id
    // names it then).
    const TNode* target = nullptr;
    bool revenue = false;
    // kAccountStructure or kAccountOther.
    int sourceKind = kAccountStructure;
    std::int32_t element = 0;
    QString elementName;
    const TNode* sender = nullptr;
};

// The drill-down records of the allocation onto cost units (extended mode).
// Source codes: a structure account 102 and 101 (revenue) or 102 (cost),
// keyed by the account's node id, the cost unit and the sending cost centre;
// other items by their element with a text of their own instead of an
// account.
class TAllocationRecorder {
public:
    TAllocationRecorder(const ICubeStructure& structure, TDrillDown& drillDown, const TAllocationContext& context)
        : m_structure(structure), m_drillDown(drillDown), m_context(context)
    {
    }

    void Record(std::int32_t nodeId, const TRealList& series)
    {
        const TAllocationContext& c = m_context;
        const TNode* unit = c.target ? c.target : m_structure.FindNodeById(TCubeTree::CostUnits, nodeId);
        const std::int32_t unitId = unit ? m_structure.NodeId(*unit) : nodeId;
        const QString unitName = unit ? unit->GetCaption() : QString();
        const std::int32_t senderId = c.sender ? m_structure.NodeId(*c.sender) : 0;
        const QString senderName = c.sender ? c.sender->GetCaption() : QString();

        if (c.sourceKind == kAccountStructure) {
            const TCubeAccount account = m_structure.Account(kAccountStructure, c.element - kFirstMember);
            const QString name = account.exists ? account.name : c.elementName;
            m_drillDown.AddValues(102, &series, {name, unitName, senderName}, {account.id, unitId, senderId},
                                  c.revenue ? 101 : 102);
            return;
        }
        struct TOther {
            std::uint8_t source0, source1;
            std::int32_t groupId;
            const char* groupText;
            std::int32_t babId;
            const char* babText;
        };
        TOther other{};
        switch (c.element) {
        case 3: other = {105, 110, -6, "Auflösung FM aus Gruppenumlage", -7, "Auflösung FM aus BAB"}; break;
        case 4: other = {105, 111, -5, "Auflösung BE aus Gruppenumlage", -5, "Auflösung BE aus Gruppenumlage"}; break;
        case 6: other = {104, 106, -3, "kalk. Zinsen aus Gruppenumlage", -4, "kalk. Zinsen aus BAB"}; break;
        case 7: other = {103, 103, -1, "kalk. Afa aus Gruppenumlage", -2, "kalk. Afa aus BAB"}; break;
        default: return;
        }
        const std::int32_t id = c.groupPass ? other.groupId : other.babId;
        const QString text = QString::fromUtf8(c.groupPass ? other.groupText : other.babText);
        m_drillDown.AddValues(other.source0, &series, {text, unitName, senderName}, {id, unitId, senderId},
                              other.source1);
    }

private:
    const ICubeStructure& m_structure;
    TDrillDown& m_drillDown;
    const TAllocationContext& m_context;
};

// A group of the cost-unit cube and its net series (value kind 5 of
// KT = 0, GRP = the group); no series when it is zero throughout.
struct TGroupeCalc {
    std::int32_t group = 0;
    std::unique_ptr<TRealList> net;
};

// One TGroupeCalc for every member of GRP, made when the group pass starts.
class TGroupeCalcList {
public:
    void Add(std::int32_t group, std::unique_ptr<TRealList> net)
    {
        m_groups[group] = TGroupeCalc{group, std::move(net)};
    }
    // nullptr for a group that is no member.
    const TGroupeCalc* Find(std::int32_t group) const
    {
        const auto it = m_groups.find(group);
        return it == m_groups.end() ? nullptr : &it->second;
    }

private:
    std::map<std::int32_t, TGroupeCalc> m_groups;
};

class TKTAllocation {
public:
    TKTAllocation(TKTCube& cube, TBABCube& bab, const TCubeCoordinate& zero, const TCalcForm* progress)
        : m_cube(cube), m_bab(bab), m_structure(cube.Structure()), m_zero(zero), m_periods(cube.GetPeriodCount()),
          m_progress(progress)
    {
    }

    // False when cancelled.
    bool Run(const TGroupeList& groupBookings)
    {
        TDrillDown& drillDown = m_structure.DrillDown();
        const bool recording = drillDown.IsActive(true) && drillDown.GetMode() == kDrillDownExtended;
        TAllocationRecorder recorder(m_structure, drillDown, m_context);
        // The observer points into this object: it must not outlive it.
        struct TObserverEnd {
            TKTCube& cube;
            bool set;
            ~TObserverEnd()
            {
                if (set)
                    cube.OnBooking = nullptr;
            }
        } observerEnd{m_cube, recording};
        if (recording) {
            m_cube.OnBooking = [&recorder](TKTCube&, std::int32_t nodeId, const TRealList& series, std::int32_t) {
                recorder.Record(nodeId, series);
            };
        }
        // The records name each sender: its pools are shared out on their own.
        m_sumPools = !recording;
        bool done = false;
        {
            // The shares go into the same cells for every leaf below them.
            TBAB_KT::TSummedBookings summed(m_cube);
            done = RunPasses(groupBookings);
        }
        if (recording)
            drillDown.Flush();
        return done;
    }

private:
    struct TLeaf {
        const TNode* node;
        std::int32_t group;
    };

    bool RunPasses(const TGroupeList& groupBookings)
    {
        m_leafCount = int(m_structure.CostUnitLeaves().size());
        for (std::int32_t id : Members(m_cube, TKTDim::KT)) {
            const TNode* node = m_cube.MemberNode(TCubeTree::CostUnits, id);
            if (node && !node->HasChildren())
                m_leaves.push_back({node, m_structure.CostUnitGroup(*node)});
        }
        bool anyAccount = false;
        for (const TPairDimension& pair : kPairs)
            anyAccount = anyAccount || !Members(m_bab, pair.bab).empty();
        if (!anyAccount)
            return true;

        // Each pass reads cells of the passes before it (the group pass the
        // leaves' own cells and the groups' nets, the administration pass
        // the manufacturing totals); reading a cell books what was summed
        // before.
        const std::vector<std::int32_t> mainCentres = Members(m_bab, TBABDim::KST2);
        if (!mainCentres.empty()) {
            m_materialBase = DirectCosts(kTotal, kNotSplit, 1);
            m_productionBase = DirectCosts(kTotal, kNotSplit, 2);
            m_directBase = DirectCosts(kTotal, kNotSplit, kNotSplit);
            bool done = true;
            for (std::int32_t sender : mainCentres) {
                PumpEvents(m_progress);
                done = !IsCancelled(m_progress) && MainPass(sender);
                if (!done)
                    break;
            }
            if (!done || !SharePools())
                return false;
        }
        if (!GroupPass(groupBookings))
            return false;
        const std::vector<std::int32_t> administration = Members(m_bab, TBABDim::KST3);
        if (!administration.empty()) {
            m_manufacturingBase = Manufacturing(kTotal, kNotSplit);
            bool done = true;
            for (std::int32_t sender : administration) {
                PumpEvents(m_progress);
                done = !IsCancelled(m_progress) && AdministrationPass(sender);
                if (!done)
                    break;
            }
            if (!done || !SharePools())
                return false;
        }
        return true;
    }

    // --- reading the cubes

    TCubeCoordinate At(std::int32_t costUnit, std::int32_t group) const
    {
        TCubeCoordinate c = m_zero;
        c[TKTDim::KT] = costUnit;
        c[TKTDim::GRP] = group;
        return c;
    }

    // Costs including allocation of (KT, GRP, KA, DK = DE = 1).
    std::unique_ptr<TRealList> DirectCosts(std::int32_t costUnit, std::int32_t group, std::int32_t attribute)
    {
        TCubeCoordinate c = At(costUnit, group);
        c[TKTDim::KA] = attribute;
        c[TKTDim::DK] = kTotal;
        c[TKTDim::DE] = kTotal;
        return m_cube.GetValueSeries(c, 3);
    }

    // The manufacturing costs: DK to SOE all 1 but VVK and VVE.
    std::unique_ptr<TRealList> Manufacturing(std::int32_t costUnit, std::int32_t group)
    {
        return m_cube.GetValueSeries(ManufacturingTotal(At(costUnit, group)), 3);
    }

    static TCubeCoordinate GrandTotal(TCubeCoordinate c)
    {
        for (int d = TKTDim::DK; d <= TKTDim::SOE; ++d)
            c[std::size_t(d)] = kTotal;
        return c;
    }

    static TCubeCoordinate ManufacturingTotal(TCubeCoordinate c)
    {
        c = GrandTotal(c);
        c[TKTDim::VVK] = kNotSplit;
        c[TKTDim::VVE] = kNotSplit;
        return c;
    }

    // The pool of one element of a sender: its flagged amounts with what it
    // received in the BAB passes.
    std::unique_ptr<TRealList> Pool(int level, std::int32_t sender, const TPairDimension& pair, std::int32_t element)
    {
        TCubeCoordinate c = m_bab.BuildCoordinate();
        c[std::size_t(level)] = sender;
        c[std::size_t(pair.bab)] = element;
        c[TBABDim::UML] = kUmlAllocated;
        return m_bab.GetValueSeries(c, pair.revenue ? 1 : 3);
    }

    // The cost-unit dimension a BAB dimension's amounts go to: the same
    // dimension for main cost centres, VVK/VVE for administration and sales.
    static int TargetDimension(int babDimension, bool administration)
    {
        if (administration)
            return babDimension == TBABDim::SK || babDimension == TBABDim::SOK ? TKTDim::VVK : TKTDim::VVE;
        switch (babDimension) {
        case TBABDim::SK: return TKTDim::SK;
        case TBABDim::SE: return TKTDim::SE;
        case TBABDim::SOK: return TKTDim::SOK;
        default: return TKTDim::SOE;
        }
    }

    QString BABElementName(int babDimension, std::int32_t element) const
    {
        const model::TDimension* dimension = m_bab.Dimension(babDimension);
        return dimension ? dimension->GetElementNameById(element) : QString();
    }

    void RequireElement(int dimension, std::int32_t element, const QString& name)
    {
        if (!m_cube.HasElement(dimension, element))
            m_cube.AddElement(dimension, element, name);
    }

    // --- booking shares

    enum class TCells { Rule, Administration, Group };

    // Adds the share into the cells of the set for the leaf and each of its
    // ancestors under the leaf's group, each again under GRP 0; the
    // observer hears every node's element booking.
    void BookShare(const TLeaf& leaf, const TSeriesBooking& booking, int target, std::int32_t element, bool revenue,
                   TCells cells)
    {
        const TCubeItem::Amount amount = revenue ? TCubeItem::AmountA : TCubeItem::AmountC;
        const std::int32_t group = leaf.group;
        auto twice = [&](TCubeCoordinate c) {
            if (group > kTotal) {
                c[TKTDim::GRP] = group;
                m_cube.AddSeries(c, amount, booking);
            }
            c[TKTDim::GRP] = kNotSplit;
            m_cube.AddSeries(c, amount, booking);
        };
        // The observer's list, made once for the leaf's nodes.
        std::optional<TRealList> share;
        for (const TNode* node = leaf.node; node && node->GetParent(); node = node->GetParent()) {
            const bool isLeaf = node == leaf.node;
            const std::int32_t costUnit = TBAB_KT::MemberId(*node);
            RequireElement(TKTDim::KT, costUnit, node->GetCaption());
            if (m_cube.OnBooking) {
                m_context.target = node;
                if (!share)
                    share = booking.ToList(m_periods);
                m_cube.OnBooking(m_cube, m_structure.NodeId(*node), *share, element);
                m_context.target = nullptr;
            }
            const TCubeCoordinate base = At(costUnit, kNotSplit);
            TCubeCoordinate c = base;
            c[std::size_t(target)] = element;
            twice(c);
            if (cells == TCells::Administration) {
                c = base;
                c[TKTDim::VVK] = kTotal;
                c[TKTDim::VVE] = kTotal;
                twice(c);
                twice(GrandTotal(base));
                continue;
            }
            c[std::size_t(target)] = kTotal;
            c[std::size_t(Partner(target, TKTDim::DK))] = kTotal;
            twice(c);
            twice(ManufacturingTotal(base));
            twice(GrandTotal(base));
            if (!isLeaf)
                continue;
            m_cube.AddSeries(ManufacturingTotal(At(kTotal, kNotSplit)), amount, booking);
            if (cells == TCells::Rule) {
                twice(base);
                twice(At(kNotSplit, kNotSplit));
            }
        }
    }

    // A leaf's weight, read from the cube once per pass and kept: every
    // sender and element asks for it again, and the cells it comes from are
    // not booked while the passes that read them run (see the callers).
    using TWeightKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
    using TKeptSeries = std::map<TWeightKey, std::unique_ptr<TRealList>>;
    static const TRealList* Kept(TKeptSeries& weights, const TWeightKey& key,
                                 const std::function<std::unique_ptr<TRealList>()>& read)
    {
        auto [at, added] = weights.try_emplace(key);
        if (added)
            at->second = read();
        return at->second.get();
    }
    // DirectCosts of a leaf. Direct amounts are booked by the postings only,
    // never by the allocation.
    const TRealList* DirectWeight(const TLeaf& leaf, std::int32_t group, std::int32_t attribute)
    {
        const std::int32_t costUnit = TBAB_KT::MemberId(*leaf.node);
        return Kept(m_directWeights, {costUnit, group, attribute},
                    [&] { return DirectCosts(costUnit, group, attribute); });
    }

    // Shares the pool over the leaves by weight / base, or evenly over the
    // leaves of the tree in periods without a base. False when cancelled.
    bool ShareByWeight(std::span<const Extended> pool, const TRealList* base,
                       const std::function<const TRealList*(const TLeaf&)>& weightOf, int target,
                       std::int32_t element, bool revenue, TCells cells)
    {
        const std::vector<Extended> bases = Values(base, m_periods);
        TSeriesBooking share;
        for (const TLeaf& leaf : m_leaves) {
            PumpEvents(m_progress);
            if (IsCancelled(m_progress))
                return false;
            const TRealList* weight = weightOf(leaf);
            share.Clear();
            for (int p = 0; p < m_periods; ++p) {
                const Extended b = bases[std::size_t(p)];
                if (b != 0)
                    share.AddRounded(p, ItemOf(weight, p) / b * pool[std::size_t(p)]);
                else if (m_leafCount > 0)
                    share.AddRounded(p, pool[std::size_t(p)] / m_leafCount);
            }
            if (!share.Empty())
                BookShare(leaf, share, target, element, revenue, cells);
        }
        return true;
    }

    // --- pools summed before they are shared out

    // How a pool is shared over the leaves: its base and the leaves'
    // weights.
    enum class TWeights { Direct, Material, Production, Manufacturing };

    bool Share(TWeights weights, std::span<const Extended> pool, int target, std::int32_t element, bool revenue)
    {
        switch (weights) {
        case TWeights::Direct:
            return ShareByWeight(
                pool, m_directBase.get(),
                [this](const TLeaf& leaf) { return DirectWeight(leaf, leaf.group, kNotSplit); }, target, element,
                revenue, TCells::Rule);
        case TWeights::Material:
        case TWeights::Production: {
            const int attribute = weights == TWeights::Material ? 1 : 2;
            return ShareByWeight(
                pool, attribute == 1 ? m_materialBase.get() : m_productionBase.get(),
                [this, attribute](const TLeaf& leaf) { return DirectWeight(leaf, kNotSplit, attribute); },
                target, element, revenue, TCells::Rule);
        }
        case TWeights::Manufacturing:
            return ShareByWeight(
                pool, m_manufacturingBase.get(),
                [this](const TLeaf& leaf) {
                    const std::int32_t costUnit = TBAB_KT::MemberId(*leaf.node);
                    return Kept(m_manufacturingWeights, {costUnit, leaf.group, 0},
                                [&] { return Manufacturing(costUnit, leaf.group); });
                },
                target, element, revenue, TCells::Administration);
        }
        return true;
    }

    // A share is weight / base × pool in each period (or pool / leaves), so
    // the pools of every sender that shares one element the same way are
    // summed and shared out once, when the pass's senders are done
    // (SharePools). Shared out at once while the senders are recorded.
    bool SharePool(TWeights weights, const TRealList& pool, int target, std::int32_t element, bool revenue)
    {
        if (!m_sumPools)
            return Share(weights, pool.Values(m_periods), target, element, revenue);
        const auto [at, added] =
            m_poolIndex.try_emplace(TPoolKey{int(weights), target, element, revenue}, m_poolKeys.size());
        if (added) {
            m_poolKeys.push_back(at->first);
            m_poolValues.resize(m_poolValues.size() + std::size_t(m_periods), 0);
        }
        Extended* sum = m_poolValues.data() + at->second * std::size_t(m_periods);
        for (int p = 0; p < m_periods; ++p)
            sum[p] += pool.GetItem(p);
        return true;
    }

    // The same for pools shared by a cost-unit parameter.
    void ShareByParameter(std::int32_t parameter, std::int32_t account, const TRealList& pool, int flags,
                          int accountKind)
    {
        if (!m_sumPools) {
            m_cube.DistributeByParameter(parameter, account, &pool, flags, accountKind);
            return;
        }
        const auto [at, added] = m_parameterIndex.try_emplace(
            TParameterKey{parameter, account, flags, accountKind}, m_parameterPools.size());
        if (added)
            m_parameterPools.push_back({at->first, pool});
        else
            m_parameterPools[at->second].second.Add(&pool);
    }

    // Shares out the summed pools in the order they were first met. False
    // when cancelled.
    bool SharePools()
    {
        for (const auto& [key, pool] : m_parameterPools) {
            const auto& [parameter, account, flags, accountKind] = key;
            m_cube.DistributeByParameter(parameter, account, &pool, flags, accountKind);
            PumpEvents(m_progress);
        }
        m_parameterPools.clear();
        m_parameterIndex.clear();
        bool done = true;
        for (std::size_t i = 0; done && i < m_poolKeys.size(); ++i) {
            const auto& [weights, target, element, revenue] = m_poolKeys[i];
            const std::span<const Extended> pool(m_poolValues.data() + i * std::size_t(m_periods),
                                                 std::size_t(m_periods));
            if (std::any_of(pool.begin(), pool.end(), [](Extended v) { return v != 0; }))
                done = Share(TWeights(weights), pool, target, element, revenue);
        }
        m_poolKeys.clear();
        m_poolIndex.clear();
        m_poolValues.clear();
        return done;
    }

    // --- main cost centres

    bool MainPass(std::int32_t sender)
    {
        const TNode* node = m_bab.MemberNode(TCubeTree::CostCentres, sender);
        if (!node || node->HasChildren())
            return true;
        const TCubeApportionment own = m_structure.CostCentreApportionment(*node);
        m_context = TAllocationContext{};
        m_context.sender = node;
        for (const TPairDimension& pair : kPairs) {
            const bool other = pair.bab == TBABDim::SOK || pair.bab == TBABDim::SOE;
            for (std::int32_t element : Members(m_bab, pair.bab)) {
                PumpEvents(m_progress);
                const std::unique_ptr<TRealList> pool = Pool(TBABDim::KST2, sender, pair, element);
                if (!AnyNonZero(pool.get()))
                    continue;
                TCubeApportionment how = own;
                if (!other) {
                    const TCubeAccount account = m_structure.Account(kAccountStructure, element - kFirstMember);
                    const auto item =
                        account.exists ? m_structure.StructureAccountItem(*node, account.id) : std::nullopt;
                    if (item && item->kind != 4)
                        how = *item;
                }
                m_context.revenue = pair.revenue;
                m_context.sourceKind = other ? kAccountOther : kAccountStructure;
                m_context.element = element;
                m_context.elementName = BABElementName(pair.bab, element);
                if (!PassOn(*node, pair, other, element, how, *pool))
                    return false;
            }
        }
        return true;
    }

    bool PassOn(const TNode& sender, const TPairDimension& pair, bool other, std::int32_t element,
                const TCubeApportionment& how, const TRealList& pool)
    {
        const int accountKind = other ? kAccountOther : kAccountStructure;
        // Other items name their element; accounts their list position.
        const std::int32_t account = other ? element : element - kFirstMember;
        const int flags = other ? kBookOther | (pair.revenue ? kBookRevenue : 0) : 0;
        switch (how.kind) {
        case 1:
            if (const TNode* unit = m_structure.FindNodeById(TCubeTree::CostUnits, how.target))
                m_cube.Book(unit, m_structure.CostUnitGroup(*unit), &pool, flags, accountKind, account);
            return true;
        case 2: ShareByParameter(how.target, account, pool, flags, accountKind); return true;
        case 3:
            m_cube.Book(&sender, how.target, &pool, flags | kBookGroup | (pair.revenue ? kBookRevenue : 0),
                        accountKind, account);
            return true;
        case 5: break;
        default: return true;
        }

        const int target = TargetDimension(pair.bab, false);
        RequireElement(target, element, m_context.elementName);
        if (other)
            return SharePool(TWeights::Direct, pool, target, element, pair.revenue);
        const int attribute = m_structure.Account(kAccountStructure, account).attribute;
        if (attribute != 1 && attribute != 2)
            return true;
        return SharePool(attribute == 1 ? TWeights::Material : TWeights::Production, pool, target, element,
                         pair.revenue);
    }

    // --- deferred group bookings

    bool GroupPass(const TGroupeList& bookings)
    {
        TGroupeCalcList groupNet;
        for (std::int32_t group : Members(m_cube, TKTDim::GRP))
            groupNet.Add(group, m_cube.GetValueSeries(At(kNotSplit, group), 5));

        // A share is linear in the booking's series: the bookings of one
        // group, element and side are summed and shared out once (each on
        // its own while the senders are recorded).
        struct TGroupShare {
            const TGroupeObject* booking;
            std::vector<Extended> series;
        };
        std::vector<TGroupShare> shares;
        std::map<std::tuple<std::int32_t, int, std::int32_t, bool>, std::size_t> merged;
        for (const TGroupeObject& booking : bookings) {
            if (booking.series.IsZero())
                continue;
            const bool revenue = (booking.flags & kBookRevenue) != 0;
            const bool structure = booking.accountKind == kAccountStructure;
            const int target = (structure ? TKTDim::SK : TKTDim::SOK) + (revenue ? 1 : 0);
            RequireElement(target, booking.element, booking.elementName);
            const auto [at, added] =
                merged.try_emplace({booking.group, target, booking.element, revenue}, shares.size());
            if (added || !m_sumPools) {
                shares.push_back({&booking, booking.series.Values(m_periods)});
                continue;
            }
            std::vector<Extended>& sum = shares[at->second].series;
            for (int p = 0; p < m_periods; ++p)
                sum[std::size_t(p)] += booking.series.GetItem(p);
        }

        for (const auto& [first, series] : shares) {
            const TGroupeObject& booking = *first;
            const bool revenue = (booking.flags & kBookRevenue) != 0;
            const bool structure = booking.accountKind == kAccountStructure;
            const int target = (structure ? TKTDim::SK : TKTDim::SOK) + (revenue ? 1 : 0);
            const int n = m_cube.GroupLeafCount(booking.group);
            // A group with a distribution parameter is shared by it, as the
            // user set the group up: each leaf by its weight (amount B of
            // its cell under the group, booked by the cost units' run) over
            // the weights of the group's leaves. Without one the leaves'
            // net amounts weigh.
            const bool byParameter = m_structure.GroupHasDistributionParameter(booking.group);
            std::vector<Extended> totals;
            if (byParameter) {
                totals = GroupWeightTotal(booking.group);
            } else {
                const TGroupeCalc* found = groupNet.Find(booking.group);
                totals = Values(found ? found->net.get() : nullptr, m_periods);
            }

            m_context = TAllocationContext{};
            m_context.groupPass = true;
            m_context.revenue = revenue;
            m_context.sourceKind = structure ? kAccountStructure : kAccountOther;
            m_context.element = booking.element;
            m_context.elementName = booking.elementName;
            m_context.sender = booking.node;

            TSeriesBooking share;
            for (const TLeaf& leaf : m_leaves) {
                if (leaf.group != booking.group)
                    continue;
                PumpEvents(m_progress);
                if (IsCancelled(m_progress))
                    return false;
                const TRealList* weight = byParameter ? GroupWeight(leaf) : OwnNet(leaf);
                if (!weight && n <= 0)
                    continue;
                share.Clear();
                for (int p = 0; p < m_periods; ++p) {
                    const Extended total = totals[std::size_t(p)];
                    if (total != 0)
                        share.AddRounded(p, ItemOf(weight, p) / total * series[std::size_t(p)]);
                    else if (n > 0)
                        share.AddRounded(p, series[std::size_t(p)] / n);
                }
                if (!share.Empty())
                    BookShare(leaf, share, target, booking.element, revenue, TCells::Group);
            }
        }
        return true;
    }

    // The leaf's net amounts in its own cell under its group: the main pass
    // booked them, the group pass books no such cell.
    const TRealList* OwnNet(const TLeaf& leaf)
    {
        const std::int32_t costUnit = TBAB_KT::MemberId(*leaf.node);
        return Kept(m_ownCells, {costUnit, leaf.group, 0},
                    [&] { return m_cube.GetValueSeries(At(costUnit, leaf.group), 5); });
    }

    // The leaf's weight in its group (amount B of the same cell); no
    // allocation books it.
    const TRealList* GroupWeight(const TLeaf& leaf)
    {
        const std::int32_t costUnit = TBAB_KT::MemberId(*leaf.node);
        return Kept(m_groupWeights, {costUnit, leaf.group, 0},
                    [&] { return m_cube.GetValueSeries(At(costUnit, leaf.group), 4); });
    }

    // The weights of the group's leaves added up, per period.
    std::vector<Extended> GroupWeightTotal(std::int32_t group)
    {
        std::vector<Extended> total(std::size_t(m_periods), 0);
        for (const TLeaf& leaf : m_leaves) {
            if (leaf.group != group)
                continue;
            if (const TRealList* weight = GroupWeight(leaf))
                for (int p = 0; p < m_periods; ++p)
                    total[std::size_t(p)] += ItemOf(weight, p);
        }
        return total;
    }

    // --- administration and sales

    bool AdministrationPass(std::int32_t sender)
    {
        const TNode* node = m_bab.MemberNode(TCubeTree::CostCentres, sender);
        m_context = TAllocationContext{};
        m_context.sender = node;
        for (const TPairDimension& pair : kPairs) {
            const bool other = pair.bab == TBABDim::SOK || pair.bab == TBABDim::SOE;
            for (std::int32_t element : Members(m_bab, pair.bab)) {
                PumpEvents(m_progress);
                const std::unique_ptr<TRealList> pool = Pool(TBABDim::KST3, sender, pair, element);
                if (!AnyNonZero(pool.get()))
                    continue;
                const int target = TargetDimension(pair.bab, true);
                m_context.revenue = pair.revenue;
                m_context.sourceKind = other ? kAccountOther : kAccountStructure;
                m_context.element = element;
                m_context.elementName = BABElementName(pair.bab, element);
                RequireElement(target, element, m_context.elementName);
                // The manufacturing totals are complete before this pass,
                // which books beside them (VVK, VVE).
                if (!SharePool(TWeights::Manufacturing, *pool, target, element, pair.revenue))
                    return false;
            }
        }
        return true;
    }

    TKTCube& m_cube;
    TBABCube& m_bab;
    const ICubeStructure& m_structure;
    const TCubeCoordinate m_zero;
    const int m_periods;
    const TCalcForm* m_progress;
    // The leaves among the cost-unit members, in element order, with their
    // groups; the number of leaves of the tree.
    std::vector<TLeaf> m_leaves;
    int m_leafCount = 0;
    std::unique_ptr<TRealList> m_materialBase, m_productionBase, m_directBase, m_manufacturingBase;
    // The leaves' weights of the passes, by cost unit, group and attribute.
    TKeptSeries m_directWeights, m_ownCells, m_groupWeights, m_manufacturingWeights;
    TAllocationContext m_context;
    // The pools summed in a pass (SharePool): by weights, target dimension,
    // element and side, in the order met, one value per period each.
    bool m_sumPools = true;
    using TPoolKey = std::tuple<int, int, std::int32_t, bool>;
    std::map<TPoolKey, std::size_t> m_poolIndex;
    std::vector<TPoolKey> m_poolKeys;
    std::vector<Extended> m_poolValues;
    // The pools shared by a cost-unit parameter, by parameter, account,
    // flags and account kind, in the order met.
    using TParameterKey = std::tuple<std::int32_t, std::int32_t, int, int>;
    std::map<TParameterKey, std::size_t> m_parameterIndex;
    std::vector<std::pair<TParameterKey, TRealList>> m_parameterPools;
};

} // namespace

bool TBABCube::RunAllocationPasses(TBAB_KT*, const TCalcForm* progress)
{
    // The shares go into the same totals for every receiver.
    TSummedBookings summed(*this);
    return TBABAllocation(*this, BookingCoordinate(), progress).Run();
}

bool TKTCube::RunAllocationPasses(TBAB_KT* other, const TCalcForm* progress)
{
    auto* bab = dynamic_cast<TBABCube*>(other);
    if (!bab)
        return true;
    // Bookings left from a variant whose allocation did not run are not this
    // variant's.
    const int slot = Structure().Variants().GetCurrentSlot();
    m_groupBookings.KeepVariant(slot);
    RecountGroupLeaves();
    return TKTAllocation(*this, *bab, BookingCoordinate(), progress).Run(m_groupBookings);
}

} // namespace calc
