/*
 * Answers the result cubes' questions about the structure by passing each one on to the plan
 * model. Nothing is cached here, so an answer reflects the model at the time of the call.
 * Questions about a node's contents build a short-lived TKSTInhalt or TKTInhalt around the node
 * and read one value from it. What can't be found comes back as -1, an empty name, false, nullptr
 * or an empty optional, depending on the method, and callers have to test for it.
 */
#include "structure/cubestructure.h"

#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/tree.h"
#include "structure/cubeitems.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"

namespace structure {

namespace {

// Every value other than CostCentres is taken as the cost-unit tree, so a further tree kind would
// need its own case here.
StructureKind KindOf(calc::TCubeTree tree)
{
    return tree == calc::TCubeTree::CostCentres ? StructureKind::KST : StructureKind::KT;
}

} // namespace

// The methods are const, yet this one and DrillDown hand out mutable references: m_model is a
// reference, and constness of this object doesn't extend to what it refers to.
platform::db::Database& TCubeStructure::TvrBase() const { return m_model.TvrBase(); }
const model::TTime& TCubeStructure::Time() const { return m_model.Time(); }

const model::TTree& TCubeStructure::Tree(calc::TCubeTree tree) const { return m_model.Strukt(KindOf(tree)).Tree(); }

// A node without node data answers -1, which StructureAccountItem treats as having no stored item.
std::int32_t TCubeStructure::NodeId(const model::TNode& node) const
{
    const TNodeData* data = NodeDataOf(&node);
    return data ? data->GetId() : -1;
}

const model::TNode* TCubeStructure::FindNodeById(calc::TCubeTree tree, std::int32_t id) const
{
    return m_model.Strukt(KindOf(tree)).FindNodeById(id);
}

int TCubeStructure::CostCentreKind(const model::TNode& node) const
{
    // The contents class takes a mutable node, hence the cast. Only a getter is called on it here;
    // a call that changes the node would break the const promise of the interface.
    TKSTInhalt contents(m_model, const_cast<model::TNode*>(&node));
    return contents.GetArt();
}

std::int32_t TCubeStructure::CostUnitGroup(const model::TNode& node) const
{
    TKTInhalt contents(m_model, const_cast<model::TNode*>(&node));
    return contents.GetGroupeId();
}

std::vector<std::int32_t> TCubeStructure::GroupIds() const
{
    std::vector<std::int32_t> ids;
    const TKTGroupes& groups = m_model.KTGroups();
    for (int i = 0; i < groups.Count(); ++i)
        ids.push_back(groups.GetGroupe(i)->GetId());
    return ids;
}

QString TCubeStructure::GroupName(std::int32_t group) const
{
    const TKTGroupe* found = m_model.KTGroups().FindGroupeById(group);
    return found ? found->GetName() : QString();
}

// False both for an unknown group and for a known one without a parameter; callers can't tell the
// two apart.
bool TCubeStructure::GroupHasDistributionParameter(std::int32_t group) const
{
    const TKTGroupe* found = m_model.KTGroups().FindGroupeById(group);
    return found && found->GetParam();
}

calc::TCubeAccount TCubeStructure::Account(int kind, int position) const
{
    const TKAList& accounts = m_model.Accounts();
    calc::TCubeAccount account;
    const model::TNode* node = accounts.GetAccountNode(kind, position);
    // With no node at this position the account goes back with its default values, so exists has
    // to be tested before the other fields are used.
    if (!node)
        return account;
    account.exists = true;
    account.leaf = !node->HasChildren();
    account.revenue = accounts.IsErloes(kind, position);
    account.attribute = accounts.GetAttrib(kind, position);
    account.name = accounts.GetAccountName(kind, position);
    account.id = accounts.GetAccountId(kind, position);
    return account;
}

std::optional<std::pair<int, int>> TCubeStructure::FindAccount(std::int32_t nodeId) const
{
    return m_model.Accounts().FindAccount(nodeId);
}

// The caller owns the returned series.
std::unique_ptr<model::TRealList> TCubeStructure::CostUnitParamValues(std::int32_t parameterId,
                                                                      const model::TNode& node) const
{
    TKTInhalt contents(m_model, const_cast<model::TNode*>(&node));
    return contents.GetParamValues(parameterId, -1, true);
}

int TCubeStructure::CostCentreOption(const model::TNode& costCentre) const
{
    TKSTInhalt contents(m_model, const_cast<model::TNode*>(&costCentre));
    return contents.GetUmlageArt();
}

calc::TCubeApportionment TCubeStructure::CostCentreApportionment(const model::TNode& costCentre) const
{
    TKSTInhalt contents(m_model, const_cast<model::TNode*>(&costCentre));
    const TUmlageInfo record = contents.GetUmlage();
    return {record.kind, record.targetId};
}

// Empty in three cases: the cost centre has no usable id, nothing is stored at the key, or the
// stored object is not an account item. The cast accepts TGKObject too, since it derives from
// TKAItem. The key order is node first, then account, as in the result cube that TDirectCosts
// fills.
std::optional<calc::TCubeApportionment> TCubeStructure::StructureAccountItem(const model::TNode& costCentre,
                                                                             std::int32_t accountId) const
{
    const std::int32_t id = NodeId(costCentre);
    if (id < 0)
        return std::nullopt;
    model::TAleaObjectRef stored(m_model.Cube(kGKCube).GetObject({id, accountId}, false));
    const auto* item = dynamic_cast<const TKAItem*>(stored.get());
    if (!item)
        return std::nullopt;
    return calc::TCubeApportionment{item->GetKind(), item->GetTargetId()};
}

std::unique_ptr<model::TRealList> TCubeStructure::CostCentreParamValues(std::int32_t parameterId,
                                                                        const model::TNode& node) const
{
    TKSTInhalt contents(m_model, const_cast<model::TNode*>(&node));
    // The same arguments as in TDirectCosts, which computes leaf shares from these series; change
    // them together, or the cubes and the distribution will work from different values.
    return contents.GetParamValues(parameterId, -1, true);
}

std::vector<const model::TNode*> TCubeStructure::CostUnitLeaves() const
{
    return model::LeafNodes(Tree(calc::TCubeTree::CostUnits).GetRoot());
}

const calc::TVari& TCubeStructure::Variants() const
{
    return m_model.Vari();
}

calc::TDrillDown& TCubeStructure::DrillDown() const
{
    return m_model.DrillDown();
}

} // namespace structure
