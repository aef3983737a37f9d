#pragma once
// What a holder of a tree tells the views over it, node by node: a view
// that keeps indexes on nodes hears of a change before it happens and once
// it is done, as Qt's item models need it. Rows are positions among a
// parent's children (TNode::GetIndex); a parent of nullptr is the tree's
// hidden root. Every "about to" signal is followed by its closing one.

#include <QObject>

namespace model {

class TNode;

class TTreeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Children first..last of parent are about to come / have come.
    void nodesAboutToBeInserted(model::TNode* parent, int first, int last);
    void nodesInserted(model::TNode* parent, int first, int last);
    // Children first..last of parent (with their subtrees) are about to go /
    // have gone.
    void nodesAboutToBeRemoved(model::TNode* parent, int first, int last);
    void nodesRemoved(model::TNode* parent, int first, int last);
    // node with its subtree is about to hang / hangs below newParent at
    // newRow, counted among newParent's children before the move.
    void nodeAboutToBeMoved(model::TNode* node, model::TNode* newParent, int newRow);
    void nodeMoved(model::TNode* node);
    // What a view shows of the node changed: caption, expanded flag, mark,
    // image.
    void nodeChanged(model::TNode* node);
    // Every node is about to be replaced / was replaced.
    void treeAboutToBeReset();
    void treeReset();
};

} // namespace model
