#pragma once
// A small structure of the result cubes' own for the cube tests: four cost
// centres, five cost units in two groups, two direct and four structure
// accounts; the maps below let a test give cost centres options,
// apportionment records, structure-account items and parameter values.

#include "calc/babcube.h"
#include "calc/drilldown.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "model/tree.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace cubetest {

using calc::ICubeStructure;
using calc::TCubeAccount;
using calc::TCubeApportionment;
using calc::TCubeTree;
using model::TNode;
using model::TRealList;

using V = std::vector<double>;

// Cost centres (member id, node id):       Cost units (member id, node id):
//   Kostenstellen 100 10                      Kostenträger 100 50
//     Gebäude    101 11 general (KST0)          Produkte   101 51 group 2
//     Werkstatt  102 12 auxiliary (KST1)          A        102 52 group 2
//     Fertigung  103 13 main (KST2)               B        103 53 group 2
//     Vertrieb   104 14 sales (KST3)            C          104 54 group 3
// Accounts (position, node id): direct 0 "Material" attribute 1 (20), 1
// "Löhne" attribute 2 (21); structure 0 "Miete" attribute 1 (30),
// 1 "Mieterträge" a revenue, attribute 1 (31), 2 "Energie" attribute 2
// (32), 3 "Porto" attribute 0 (33).
class Structure : public ICubeStructure {
    // Bound before the variants and the drill-down store, which are made with it.
    const model::TTime& m_horizon;

public:
    explicit Structure(const model::TTime& horizon) : m_horizon(horizon)
    {
        TNode* kst = Add(costCentres, nullptr, "Kostenstellen", 10);
        building = Add(costCentres, kst, "Gebäude", 11);
        workshop = Add(costCentres, kst, "Werkstatt", 12);
        production = Add(costCentres, kst, "Fertigung", 13);
        sales = Add(costCentres, kst, "Vertrieb", 14);
        kinds = {{building, 0}, {workshop, 1}, {production, 2}, {sales, 4}};

        top = Add(costUnits, nullptr, "Kostenträger", 50);
        products = Add(costUnits, top, "Produkte", 51);
        a = Add(costUnits, products, "A", 52);
        b = Add(costUnits, products, "B", 53);
        c = Add(costUnits, top, "C", 54);
        groups = {{top, 2}, {products, 2}, {a, 2}, {b, 2}, {c, 3}};

        accounts[{1, 0}] = {true, true, false, 1, "Material", 20};
        accounts[{1, 1}] = {true, true, false, 2, "Löhne", 21};
        accounts[{2, 0}] = {true, true, false, 1, "Miete", 30};
        accounts[{2, 1}] = {true, true, true, 1, "Mieterträge", 31};
        accounts[{2, 2}] = {true, true, false, 2, "Energie", 32};
        accounts[{2, 3}] = {true, true, false, 0, "Porto", 33};
    }

    const model::TTree& Tree(TCubeTree tree) const override
    {
        return tree == TCubeTree::CostCentres ? costCentres : costUnits;
    }
    std::int32_t NodeId(const TNode& node) const override
    {
        const auto it = ids.find(&node);
        return it == ids.end() ? -1 : it->second;
    }
    const TNode* FindNodeById(TCubeTree tree, std::int32_t id) const override
    {
        for (const auto& [node, nodeId] : ids) {
            if (nodeId == id && node->GetTree() == &Tree(tree))
                return node;
        }
        return nullptr;
    }
    int CostCentreKind(const TNode& node) const override
    {
        const auto it = kinds.find(&node);
        return it == kinds.end() ? 0 : it->second;
    }
    std::int32_t CostUnitGroup(const TNode& node) const override { return groups.at(&node); }
    std::vector<std::int32_t> GroupIds() const override { return {2, 3}; }
    QString GroupName(std::int32_t group) const override { return group == 2 ? "Standard" : "Export"; }
    bool GroupHasDistributionParameter(std::int32_t group) const override { return distributed.count(group) > 0; }
    TCubeAccount Account(int kind, int position) const override
    {
        const auto it = accounts.find({kind, position});
        return it == accounts.end() ? TCubeAccount{} : it->second;
    }
    std::optional<std::pair<int, int>> FindAccount(std::int32_t nodeId) const override
    {
        for (const auto& [key, account] : accounts) {
            if (account.id == nodeId)
                return key;
        }
        return std::nullopt;
    }
    std::unique_ptr<TRealList> CostUnitParamValues(std::int32_t parameter, const TNode& node) const override
    {
        return Find(costUnitParams, parameter, node);
    }
    int CostCentreOption(const TNode& node) const override
    {
        const auto it = options.find(&node);
        return it == options.end() ? 0 : it->second;
    }
    TCubeApportionment CostCentreApportionment(const TNode& node) const override
    {
        const auto it = records.find(&node);
        return it == records.end() ? TCubeApportionment{5, 0} : it->second;
    }
    std::optional<TCubeApportionment> StructureAccountItem(const TNode& costCentre,
                                                           std::int32_t accountId) const override
    {
        const auto it = items.find({&costCentre, accountId});
        return it == items.end() ? std::nullopt : std::optional(it->second);
    }
    std::unique_ptr<TRealList> CostCentreParamValues(std::int32_t parameter, const TNode& node) const override
    {
        return Find(costCentreParams, parameter, node);
    }
    std::vector<const TNode*> CostUnitLeaves() const override { return {a, b, c}; }
    const calc::TVari& Variants() const override { return variants; }
    calc::TDrillDown& DrillDown() const override { return *drillDown; }

    shell::TWatchIt watcher;
    calc::TVari variants{QString(), watcher, m_horizon};
    // Without files until UseBase gives it the working folder's alias.
    std::unique_ptr<calc::TDrillDown> drillDown = std::make_unique<calc::TDrillDown>(watcher, m_horizon);

    model::TTree costCentres;
    model::TTree costUnits;
    TNode *building, *workshop, *production, *sales;
    TNode *top, *products, *a, *b, *c;
    std::map<const TNode*, std::int32_t> ids;
    std::map<const TNode*, int> kinds;
    std::map<const TNode*, std::int32_t> groups;
    std::map<std::pair<int, int>, TCubeAccount> accounts;
    std::map<const TNode*, int> options;
    // The groups that have a distribution parameter.
    std::set<std::int32_t> distributed;
    std::map<const TNode*, TCubeApportionment> records;
    std::map<std::pair<const TNode*, std::int32_t>, TCubeApportionment> items;
    using Params = std::map<std::pair<std::int32_t, const TNode*>, TRealList>;
    Params costUnitParams;
    Params costCentreParams;
    // The working folder's alias, which the test's fixture sets; the
    // drill-down store keeps its table there.
    void UseBase(platform::db::Database& workBase)
    {
        base = &workBase;
        drillDown = std::make_unique<calc::TDrillDown>(watcher, m_horizon, base);
    }
    platform::db::Database* base = nullptr;
    platform::db::Database& TvrBase() const override { return *base; }

private:
    TNode* Add(model::TTree& tree, TNode* parent, const char* text, std::int32_t id)
    {
        TNode* node = tree.AddNamedNode(parent, QString::fromUtf8(text));
        ids[node] = id;
        return node;
    }
    static std::unique_ptr<TRealList> Find(const Params& params, std::int32_t parameter, const TNode& node)
    {
        const auto it = params.find({parameter, &node});
        return it == params.end() ? nullptr : std::make_unique<TRealList>(it->second);
    }

    const model::TTime& Time() const override { return m_horizon; }
};

inline TRealList Series(const V& values)
{
    TRealList list(3);
    for (std::size_t i = 0; i < values.size(); ++i)
        list.SetItem(int(i), values[i]);
    return list;
}

} // namespace cubetest
