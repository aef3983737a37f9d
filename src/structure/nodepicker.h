#pragma once
// The modal pickers of a cost-centre or cost-unit node (SelectKSTNode,
// SelectKTNode): a tree-search dialog over a copy of the structure tree.
//
// The dialog is registered by the user interface with platform::UiServices::
// RegisterEditor under kTreePickEditorKind; it receives the TTreePickRequest&,
// shows the entries as a tree (window caption "Eintrag
// auswählen"), selects the entry at selected, and on OK sets selected to the
// chosen entry and answers true.

#include <QString>

#include <vector>

namespace model {
class TTree;
}

namespace structure {

inline const QString kTreePickEditorKind = QStringLiteral("TSearchInTree");

struct TTreePickEntry {
    QString text;
    int level = 0; // 0 the tree's top level
};

struct TTreePickRequest {
    QString caption;
    std::vector<TTreePickEntry> entries; // the nodes in pre-order
    int selected = -1;
};

// The picker over a structure tree. With offerNone, noneText is inserted as
// the first entry. The entry at
// startIndex is selected (0 when negative, the last when past the end). On
// OK: the absolute index of the chosen entry, and text becomes the path of
// the node texts from the top down, joined by "\"; on cancel startIndex,
// text unchanged.
int SelectStructureNode(const model::TTree& tree, const QString& caption, const QString& noneText, int startIndex,
                        QString& text, bool offerNone);

// The path of an entry: the texts of its ancestors and its own, joined by "\".
QString TreePickPath(const std::vector<TTreePickEntry>& entries, int index);

} // namespace structure
