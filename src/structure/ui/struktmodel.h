#pragma once
// The item model over a structure tree (TStrukt): one row per node with its
// caption, and as asked its node image (TStrukt::NodeImage) and the mark of
// a markable leaf as its check state. It follows the tree's edits node by
// node (model::TTreeItemModel), so every view over it keeps its expanded
// rows, current row and selection. Marks come from clicks on the node
// (TStrukt::ClickMark), never from the check box, so the check state is
// shown, not user-checkable.
//
// Use: `TStruktModel model(KSTStrukt(), TStruktModel::Images)`, set it on a
// QTreeView, and find nodes with NodeOf / IndexOf / IndexOfId; the node id
// also comes as data(kIdRole).

#include "model/ui/treemodel.h"

#include <QIcon>

#include <cstdint>

namespace structure {

class TStrukt;

class TStruktModel : public model::TTreeItemModel {
    Q_OBJECT
public:
    enum Show { Captions = 0x0, Images = 0x1, Marks = 0x2 };
    Q_DECLARE_FLAGS(Shows, Show)
    // The node's id (TNodeData::GetId), -1 for a node without data.
    static constexpr int kIdRole = Qt::UserRole;

    TStruktModel(TStrukt& tree, Shows shows, QObject* parent = nullptr);
    ~TStruktModel() override;

    TStrukt& Strukt() const { return m_strukt; }
    // The index of the node with the id; invalid when there is none.
    QModelIndex IndexOfId(std::int32_t id) const;

protected:
    QVariant NodeData(const model::TNode& node, int role) const override;

private:
    TStrukt& m_strukt;
    Shows m_shows;
    QIcon m_images[3];
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TStruktModel::Shows)

} // namespace structure
