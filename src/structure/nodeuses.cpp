/*
 * Gathers the texts of whatever the upper layers still hold for a node and refuses nothing itself.
 * NodeUses asks the role objects that are direct Qt children of the model; SubtreeUses calls it
 * for each node with data below a start node, and SubdivideUses narrows that to a target without
 * children.
 */
#include "structure/nodeuses.h"

#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <vector>

namespace structure {

namespace {

// What one node of a tree of the kind is called in a message.
QString NodeNoun(StructureKind kind)
{
    switch (kind) {
    case StructureKind::KST:
        return QStringLiteral("Kostenstelle");
    case StructureKind::KT:
        return QStringLiteral("Kostenträger");
    case StructureKind::KA:
        break;
    }
    return QStringLiteral("Konto");
}

} // namespace

INodeUses::INodeUses(TPlanModel& model) : QObject(&model) {}

INodeUses::~INodeUses() = default;

QStringList NodeUses(const TPlanModel& model, StructureKind kind, std::int32_t nodeId)
{
    QStringList uses;
    for (INodeUses* role : model.findChildren<INodeUses*>(QString(), Qt::FindDirectChildrenOnly))
        uses += role->UsesOf(kind, nodeId);
    return uses;
}

QStringList SubtreeUses(const TStrukt& tree, const model::TNode* node)
{
    QStringList uses;
    // A node of another tree yields no uses, because its id would be looked up under this tree's
    // kind.
    if (!node || node->GetTree() != &tree.Tree())
        return uses;
    std::vector<const model::TNode*> pending{node};
    while (!pending.empty()) {
        const model::TNode* next = pending.back();
        pending.pop_back();
        // Children go on the stack last to first, so the first child is popped next and the result
        // comes in pre-order.
        for (int i = next->ChildCount() - 1; i >= 0; --i)
            pending.push_back(next->GetChild(i));
        const TNodeData* data = NodeDataOf(next);
        if (!data)
            continue;
        const QStringList own = NodeUses(tree.Model(), tree.Kind(), data->GetId());
        // The start node's texts stay bare, since the caller knows which node was asked about.
        if (next == node) {
            uses += own;
            continue;
        }
        const QString where = NodeNoun(tree.Kind()) + QStringLiteral(" >") + next->GetCaption() + QStringLiteral("<: ");
        for (const QString& use : own)
            uses << where + use;
    }
    return uses;
}

QStringList SubdivideUses(const TStrukt& tree, const model::TNode* target)
{
    if (!target || target->HasChildren())
        return {};
    return SubtreeUses(tree, target);
}

} // namespace structure
