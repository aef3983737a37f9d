/*
 * Answers the report layouts' questions from the open model. Each structure tree is flattened by
 * one shared helper, which takes the node data from the model's cube structure, so layouts and
 * result cubes agree on the ids. Nothing is cached: each call reads the model as it is at that
 * moment.
 */
#include "calc/run/layoutitems.h"

#include "balance/runsteps.h"
#include "calc/babcube.h"
#include "structure/planmodel.h"

namespace calc {

namespace {

// The tree of a structure as the layouts list it; node id, kind and group as
// the result cubes read them.
std::vector<TLayoutNode> TreeOf(structure::TPlanModel& model, structure::StructureKind kind)
{
    const ICubeStructure& structure = model.CubeStructure();
    // The callback completes each listed node. Kind is set only for cost centres and group only
    // for cost units; elsewhere both keep what LayoutNodes gave them.
    return LayoutNodes(model.Strukt(kind).Root(), [&](const model::TNode& node, TLayoutNode& entry) {
        entry.id = structure.NodeId(node);
        if (kind == structure::StructureKind::KST)
            entry.kind = structure.CostCentreKind(node);
        else if (kind == structure::StructureKind::KT)
            entry.group = structure.CostUnitGroup(node);
    });
}

} // namespace

TLayoutItemLists TModelLayoutItems::OpeningBalance() const
{
    TLayoutItemLists items;
    balance::FillOpeningBalanceItems(m_model, items);
    return items;
}

std::vector<TLayoutNode> TModelLayoutItems::AccountTree() const
{
    return TreeOf(m_model, structure::StructureKind::KA);
}

std::vector<TLayoutNode> TModelLayoutItems::CostCentreTree() const
{
    return TreeOf(m_model, structure::StructureKind::KST);
}

QString TModelLayoutItems::CurrencyUnit() const { return m_model.CurrencyUnit(); }

std::vector<TLayoutNode> TModelLayoutItems::CostUnitTree() const
{
    return TreeOf(m_model, structure::StructureKind::KT);
}

} // namespace calc
