/*
 * Answers what a view asks about a tree node: icon, check state and id are worked out here by
 * role, and the other roles go to the base model. The constructor fetches the icons once, and each
 * later request picks one by TStrukt::NodeImage, so the array positions must match TStrukt's image
 * constants.
 */
#include "structure/ui/struktmodel.h"

#include "structure/nodedata.h"
#include "structure/strukt.h"

#include <QApplication>
#include <QStyle>

namespace structure {

TStruktModel::TStruktModel(TStrukt& tree, Shows shows, QObject* parent)
    : TTreeItemModel(tree.Tree(), &tree, parent), m_strukt(tree), m_shows(shows)
{
    if (m_shows & Images) {
        QStyle* style = QApplication::style();
        m_images[TStrukt::kImageClosedFolder] = style->standardIcon(QStyle::SP_DirClosedIcon);
        m_images[TStrukt::kImageOpenFolder] = style->standardIcon(QStyle::SP_DirOpenIcon);
        m_images[TStrukt::kImageLeaf] = style->standardIcon(QStyle::SP_FileIcon);
    }
}

TStruktModel::~TStruktModel() = default;

QModelIndex TStruktModel::IndexOfId(std::int32_t id) const
{
    return IndexOf(m_strukt.FindNodeById(id));
}

QVariant TStruktModel::NodeData(const model::TNode& node, int role) const
{
    switch (role) {
    case Qt::DecorationRole:
        if (m_shows & Images)
            return QVariant::fromValue(m_images[TStrukt::NodeImage(&node)]);
        return {};
    case Qt::CheckStateRole:
        // Other nodes get an empty QVariant rather than Qt::Unchecked, since a view draws a box
        // for any valid check state.
        if ((m_shows & Marks) && TStrukt::IsMarkable(&node))
            return m_strukt.IsMarked(&node) ? Qt::Checked : Qt::Unchecked;
        return {};
    case kIdRole: {
        const TNodeData* data = NodeDataOf(&node);
        return data ? data->GetId() : -1;
    }
    default:
        return TTreeItemModel::NodeData(node, role);
    }
}

} // namespace structure
