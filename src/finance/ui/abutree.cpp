/*
 * Mirrors the asset register as a tree of cost centres, their groups and the groups' assets, and
 * offers it to Qt views as an item model. Each node carries the id of its entry as its tag, which
 * is how Find gets from an id back to a node. Changes go through TRegisterTree, which sends
 * signals around them so that listeners can keep step.
 */
#include "finance/ui/abutree.h"

#include "finance/abus.h"

namespace finance {

// Rebuilds the whole tree in the order of costCentres, skipping numbers the register does not
// hold. Node pointers kept from before are invalid afterwards.
void TRegisterTree::Fill(const TAbusValues& value, const std::vector<std::int32_t>& costCentres)
{
    emit treeAboutToBeReset();
    model::TNode* root = m_tree.GetRoot();
    while (root->HasChildren())
        m_tree.DeleteNode(root->GetLastChild());
    for (const std::int32_t kst : costCentres) {
        const TRegisterCostCentre* costCentre = nullptr;
        for (const TRegisterCostCentre& c : value.costCentres)
            if (c.kst == kst)
                costCentre = &c;
        if (!costCentre)
            continue;
        model::TNode* top = m_tree.AddNode(nullptr, costCentre->name, false, nullptr);
        top->SetTag(kst);
        for (const std::int32_t groupId : costCentre->groups) {
            const TRegisterGroup* group = nullptr;
            for (const TRegisterGroup& g : value.groups)
                if (g.id == groupId)
                    group = &g;
            // Under kKSTZwischenablage only the group kPapierkorbGroupId is shown; deleted groups
            // appear nowhere.
            if (!group || group->deleted || (kst == kKSTZwischenablage && groupId != kPapierkorbGroupId))
                continue;
            model::TNode* groupNode = m_tree.AddNode(top, group->value.name, false, nullptr);
            groupNode->SetTag(groupId);
            for (const TRegisterAsset& asset : costCentre->assets)
                if (asset.groupId == groupId && !asset.deleted)
                    m_tree.AddNode(groupNode, asset.value.name, false, nullptr)->SetTag(asset.id);
        }
    }
    emit treeReset();
}

model::TNode* TRegisterTree::AddAsset(model::TNode* group, std::int32_t id, const QString& name)
{
    // The row is announced before the node exists, which relies on AddNode appending at the end:
    // with three children the new one is row 3.
    const int row = group->ChildCount();
    emit nodesAboutToBeInserted(group, row, row);
    model::TNode* node = m_tree.AddNode(group, name, false, nullptr);
    node->SetTag(id);
    emit nodesInserted(group, row, row);
    return node;
}

void TRegisterTree::Remove(model::TNode* node)
{
    // Parent and index are read first because the node is gone after DeleteNode.
    model::TNode* parent = node->GetParent();
    const int row = node->GetIndex();
    emit nodesAboutToBeRemoved(parent, row, row);
    m_tree.DeleteNode(node);
    emit nodesRemoved(parent, row, row);
}

void TRegisterTree::Rename(model::TNode* node, const QString& caption)
{
    node->SetCaption(caption);
    emit nodeChanged(node);
}

// Searches depth first and returns the first match. The level is compared too, since ids of
// different kinds may coincide. A group can stand under several cost centres, so pass the cost
// centre's node as under to get a particular one.
model::TNode* TRegisterTree::Find(int level, std::int32_t id, const model::TNode* under) const
{
    if (!under)
        under = m_tree.GetRoot();
    for (int i = 0; i < under->ChildCount(); ++i) {
        model::TNode* child = under->GetChild(i);
        if (child->GetLevel() == level && child->GetTag() == id)
            return child;
        if (child->GetLevel() < level)
            if (model::TNode* found = Find(level, id, child))
                return found;
    }
    return nullptr;
}

TRegisterTreeModel::TRegisterTreeModel(TRegisterTree& tree, TRename rename, QObject* parent)
    : model::TTreeItemModel(tree.Tree(), &tree, parent), m_registerTree(tree), m_rename(std::move(rename))
{
}

Qt::ItemFlags TRegisterTreeModel::NodeFlags(const model::TNode& node) const
{
    // Nothing moves by dragging: a group's assets stay with it.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (CanRename(node))
        flags |= Qt::ItemIsEditable;
    return flags;
}

// Without a rename function the whole tree is read-only; with one, only assets can be renamed.
bool TRegisterTreeModel::CanRename(const model::TNode& node) const
{
    return m_rename && node.GetLevel() == TRegisterTree::kAsset;
}

// The tree changes only after m_rename has accepted the trimmed name, so a refused name leaves the
// old caption. A name of blanks alone is refused without asking.
bool TRegisterTreeModel::RenameNode(model::TNode& node, const QString& caption)
{
    const QString name = caption.trimmed();
    if (name.isEmpty() || !m_rename(node, name))
        return false;
    m_registerTree.Rename(&node, name);
    return true;
}

} // namespace finance
