#pragma once
// What the layers above the structure still hold of a node of a tree, and
// what the node's deletion would take with them: the asset groups and assets
// of a cost centre, the assets under construction that pass into those
// assets and the financing items linked to them. They count no use on the
// node; references that do (TNodeData::SetUseCount: apportionments onto a
// cost unit by asset groups, financing and opening-balance items) already
// keep the node from being deleted.
//
// The layer that knows the uses registers its INodeUses on the model by
// making it with the model as its Qt parent: the model owns it, and its
// owner may delete it earlier. Without one nothing above the structure
// holds a node.
//
// Only the user-interface thread uses it.

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace model {
class TNode;
}

namespace structure {

class TPlanModel;
class TStrukt;
enum class StructureKind : std::uint8_t;

class INodeUses : public QObject {
    Q_OBJECT
public:
    // Registers on the model, which owns it.
    explicit INodeUses(TPlanModel& model);
    ~INodeUses() override;

    // One text per use of the node of the tree (for instance "Anlage
    // >Pumpe<"), empty while nothing uses it.
    virtual QStringList UsesOf(StructureKind kind, std::int32_t nodeId) = 0;
};

// What the registered role names for the node; empty without one.
QStringList NodeUses(const TPlanModel& model, StructureKind kind, std::int32_t nodeId);

// The uses of a subtree of the tree, node first and its descendants in
// pre-order; a descendant's uses name it ("Kostenstelle >Halle<: Anlage
// >Pumpe<"). TStrukt::DeleteSubtree deletes no subtree that has any: the
// assets would be lost with it.
QStringList SubtreeUses(const TStrukt& tree, const model::TNode* node);

// The uses of a leaf that would become a branch (a child added, pasted or
// moved below it): a cost centre books its assets only while it is a leaf,
// so as a branch it would hide them from the register, its statistics, the
// run and the balance. TStrukt adds no child below a leaf that has any.
// Empty for a node that has children already.
QStringList SubdivideUses(const TStrukt& tree, const model::TNode* target);

} // namespace structure
