/*
 * Flattens a structure tree into captions with levels, lets a registered dialog choose one entry,
 * and returns its index and caption path. The root itself is not listed; its children form level
 * 0.
 */
#include "structure/nodepicker.h"

#include "model/tree.h"
#include "platform/uiservices.h"

#include <algorithm>

namespace structure {

namespace {

void CopyNodes(const model::TNode* parent, int level, std::vector<TTreePickEntry>& entries)
{
    for (int i = 0; i < parent->ChildCount(); ++i) {
        const model::TNode* node = parent->GetChild(i);
        entries.push_back({node->GetCaption(), level});
        CopyNodes(node, level + 1, entries);
    }
}

} // namespace

QString TreePickPath(const std::vector<TTreePickEntry>& entries, int index)
{
    if (index < 0 || std::size_t(index) >= entries.size())
        return {};
    QStringList parts{entries[std::size_t(index)].text};
    int level = entries[std::size_t(index)].level;
    // In pre-order the nearest earlier entry with a smaller level is the parent. With levels 0, 1,
    // 2, 1 and index 3, entries 2 and 1 are passed over and entry 0 is taken.
    for (int i = index - 1; i >= 0 && level > 0; --i)
        if (entries[std::size_t(i)].level < level) {
            parts.prepend(entries[std::size_t(i)].text);
            level = entries[std::size_t(i)].level;
        }
    return parts.join(QLatin1Char('\\'));
}

int SelectStructureNode(const model::TTree& tree, const QString& caption, const QString& noneText, int startIndex,
                        QString& text, bool offerNone)
{
    TTreePickRequest request;
    request.caption = caption;
    if (offerNone)
        request.entries.push_back({noneText, 0});
    if (tree.GetRoot())
        CopyNodes(tree.GetRoot(), 0, request.entries);
    if (request.entries.empty())
        return startIndex;
    request.selected = std::clamp(startIndex, 0, int(request.entries.size()) - 1);
    if (!platform::Ui().Edit(kTreePickEditorKind, request))
        return startIndex;
    // The dialog writes selected, so its range is checked again before it is used as an index.
    if (request.selected < 0 || std::size_t(request.selected) >= request.entries.size())
        return startIndex;
    text = TreePickPath(request.entries, request.selected);
    return request.selected;
}

} // namespace structure
