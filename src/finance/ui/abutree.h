#pragma once
// The register dialog's tree: the cost centres its edit shows, their groups
// and their assets, as a model::TTree that the one tree item model shows
// (TRegisterTreeModel). A node's level says what it is (TRegisterTree::Level)
// and its tag carries the id of its cost centre, group or asset; the dialog
// finds what a node stands for in its edit by those ids.
//
// The tree tells its model of every change (model::TTreeNotifier), so the
// view keeps its expanded rows and current row over an added asset, a
// removed one and a new caption.
//
// Only the user-interface thread uses it.

#include "model/treenotifier.h"
#include "model/tree.h"
#include "model/ui/treemodel.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace finance {

struct TAbusValues;

class TRegisterTree : public model::TTreeNotifier {
    Q_OBJECT
public:
    // The top nodes have level 0 (the hidden root is 255).
    enum Level { kCostCentre = 0, kGroup = 1, kAsset = 2 };

    explicit TRegisterTree(QObject* parent = nullptr) : model::TTreeNotifier(parent) {}

    const model::TTree& Tree() const { return m_tree; }
    // The cost centres of value in the order given, each with its groups and
    // their assets that are not deleted; the Zwischenablage shows only its
    // Papierkorb.
    void Fill(const TAbusValues& value, const std::vector<std::int32_t>& costCentres);
    model::TNode* AddAsset(model::TNode* group, std::int32_t id, const QString& name);
    void Remove(model::TNode* node);
    void Rename(model::TNode* node, const QString& caption);
    // The first node of the level with the id, below under (the whole tree
    // for nullptr).
    model::TNode* Find(int level, std::int32_t id, const model::TNode* under = nullptr) const;

private:
    model::TTree m_tree;
};

// The item model over a register tree; an asset's caption typed in the view
// goes to rename, which answers whether it was taken.
class TRegisterTreeModel : public model::TTreeItemModel {
    Q_OBJECT
public:
    using TRename = std::function<bool(const model::TNode&, const QString&)>;

    TRegisterTreeModel(TRegisterTree& tree, TRename rename, QObject* parent = nullptr);

protected:
    Qt::ItemFlags NodeFlags(const model::TNode& node) const override;
    bool CanRename(const model::TNode& node) const override;
    bool RenameNode(model::TNode& node, const QString& caption) override;

private:
    TRegisterTree& m_registerTree;
    TRename m_rename;
};

} // namespace finance
