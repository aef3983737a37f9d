#pragma once
// The three structure trees of a project: cost centres, accounts (cost types
// and revenues) and cost units. A TStrukt holds one tree: its nodes (each
// carries a TNodeData, owned by its node), the tree's node store (the cube of
// the nodes' data objects, one cell per node id) and the tree's counter of
// node ids, and it loads and saves the tree with its side files as one member
// archive of the project. The model (planmodel.h) owns the three trees; the
// windows (structure/ui/struktform.h) only show one. Every other component
// reaches a tree through its model (TPlanModel::Strukt, or KSTStrukt(),
// KAStrukt(), KTStrukt() for the current model), finds nodes by id with
// FindNodeById and fetches their data from NodeStore().
//
// Node ids come from the tree's counter, which starts at 10 and only grows;
// ids of deleted nodes are never reused. Other components store node ids,
// never positions.
//
// Files in the working folder (FileBase "KSTSTRCT", "KASTRCT" or "MGSTRCT"):
//   FileBase.NDX  21 bytes: 0 int32 NextId; 4 left, 8 top, 12 right,
//                 16 bottom (int32 each) of the window; 20 uint8 window state
//                 (0 normal, 1 minimised, 2 maximised)
//   FileBase.DB   the node table, one row per node in pre-order: NODE (text),
//                 EXPANDED (boolean), NR (position from 0, the root 0),
//                 PARENT (NR of the parent, -1 for the root), DATASIZE (13),
//                 DATA (the packed TNodeData)
//   FileBase.TRE  packed archive (no signature, no password, uncompressed) of
//                 .NDX, .DB and .MB; its sources are erased
//   FileBase.STR  packed archive, same options, of .TRE, the kind's side
//                 files in their order, and the node store's archive
//                 ("KST.ALE", "KA.ALE", "KT.ALE"). The project packs it.
//
// Loading reads everything into fresh objects first and checks it (every
// node row, the counts of the index file, every side file, the node store's
// archive); only then is anything replaced. A damaged member raises
// platform::EInOutError with the read-error text and leaves the tree, its
// store and the side objects as they were.
//
// The model. A tree works with its model's objects: the contents of its
// nodes by kind (TKSTInhalt, TKAInhalt, TKTInhalt), the cubes and dimension
// lists that keep elements of its nodes, and the side files of its kind:
//   cost centres  GKCube, GKDims, KSTTabCube, KSTDims, the cost-centre
//                 parameter table
//   accounts      KADims (also the node store's list), the account list
//   cost units    EKCube, EKDims, KTTabCube, KTDims, the cost-unit parameter
//                 table, the cost-unit groups, the units
// When the whole tree was replaced (BuildDefaultTree, ClearTree,
// LoadFromProject) it emits treeReplaced, so that a window shows it anew.
// Views over the nodes (item models) hear of every change node by node
// through the signals of model::TTreeNotifier: each insertion, removal and
// move of a node, each change of what a node shows (caption, expanded flag,
// mark, image), and a reset around a replacement.
//
// Editing (struktedit.cpp). Subdividing, deleting a subtree, pasting a copy
// and moving a node keep the tree, the node store, the dimension lists, the
// cubes and the account list in step, report to the change watcher and emit
// structureChanged. Every one of them does nothing while the project may not
// be changed (Model().Watcher().IsWriteAllowed()). A node goes where the project's insert
// mode puts it among its new siblings (first, sorted by text, or last); the
// children of a pasted or moved subtree keep their order. The accounts tree
// is only subdivided and deleted: its branches are fixed and its list of
// accounts follows the tree order, so nothing is pasted or moved there.
//
// Marks: a leaf of the tree may be marked (clicks in the window). Marks name
// nodes by id, live only while the program runs and are dropped with the
// node or when the tree is replaced.
//
// Only the user-interface thread uses the trees.

#include "model/alea.h"
#include "model/dimensions.h"
#include "model/tree.h"
#include "model/treenotifier.h"
#include "structure/inhalt.h"
#include "structure/nodedata.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace structure {

class TParamList;
class TKTGroupes;
class TPlanModel;
class TUnitList;

enum class StructureKind : std::uint8_t {
    KST = 0, // cost centres
    KA = 1,  // accounts
    KT = 2,  // cost units
};

// Where a tree's window stands: left, top, right, bottom and the state
// (0 normal, 1 minimised, 2 maximised).
struct TStruktPlacement {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::uint8_t state = 0;

    bool operator==(const TStruktPlacement&) const = default;
};

// What a kind of tree is: window caption, root text, file base, node store
// table, its dimension, its capacity and the window's default placement.
struct TStruktKindInfo {
    QString caption;
    QString rootText;
    QString fileBase;
    QString storeTable;
    QString dimension;
    std::int32_t capacity;
    TStruktPlacement bounds;
};
const TStruktKindInfo& KindInfo(StructureKind kind);

// One side file of a tree: a file that another component writes and reads
// and that travels inside the tree's ".STR" archive.
struct TSideFile {
    // The member name inside the archive (a plain file name).
    QString fileName;
    // Writes the file into the working folder and answers its full path
    // (empty: nothing to pack).
    std::function<QString()> save;
    // Reads the unpacked file at the path (which may be missing) into fresh
    // objects and raises platform::EInOutError when it cannot be loaded;
    // changes nothing.
    std::function<void(const QString& path)> check;
    // Loads the unpacked file at the path; called only after every check of
    // the archive passed. The file may be gone afterwards (moved into place).
    std::function<void(const QString& path)> load;
    // In place of check, for a file that names nodes of the tree by position
    // (the account list): reads it against the tree being loaded, which is
    // not yet the tree's own.
    std::function<void(const QString& path, model::TTree& loadedTree)> checkWithTree;
};

// The side files of a cube's archive, a dimension list and the lists.
TSideFile CubeSideFile(model::TAlea* cube);
TSideFile DimensionsSideFile(std::shared_ptr<model::TDimensionList> list);
TSideFile ParamListSideFile(TParamList* list);
TSideFile GroupsSideFile(TKTGroupes* groups);
TSideFile UnitsSideFile(TUnitList* units);

class TStrukt : public model::TTreeNotifier {
    Q_OBJECT
public:
    // Node images.
    static constexpr int kImageClosedFolder = 0;
    static constexpr int kImageOpenFolder = 1;
    static constexpr int kImageLeaf = 2;

    // Create (kind): the model's tree of the kind with its file base,
    // working in the model's working folder, then BuildDefaultTree. The
    // model makes its three trees; nobody else does.
    TStrukt(TPlanModel& model, StructureKind kind);
    ~TStrukt() override;
    TStrukt(const TStrukt&) = delete;
    TStrukt& operator=(const TStrukt&) = delete;

    TPlanModel& Model() const { return m_model; }
    StructureKind Kind() const { return m_kind; }
    const QString& FileBase() const { return m_fileBase; }
    // The working folder, with a trailing separator.
    const QString& Folder() const { return m_folder; }
    QString Caption() const { return KindInfo(m_kind).caption; }

    // The id the next node gets; TakeId hands it to a new node and grows.
    std::int32_t GetNextId() const { return m_nextId.GetNextId(); }
    std::int32_t TakeId() { return m_nextId.TakeId(); }

    model::TTree& Tree() { return m_tree; }
    const model::TTree& Tree() const { return m_tree; }
    // The tree's root node (the one top-level node).
    model::TNode* Root() const { return m_tree.GetFirst(); }
    int NodeCount() const { return m_tree.GetCount(); }
    model::TAlea& NodeStore() { return *m_nodeStore; }
    const model::TAlea& NodeStore() const { return *m_nodeStore; }

    model::TNode* CurrentNode() const { return m_currentNode; }
    void SetCurrentNode(model::TNode* node) { m_currentNode = node; }
    model::TNode* PasteSource() const { return m_pasteSource; }
    // Emits pasteSourceChanged when the node differs from the current one.
    void SetPasteSource(model::TNode* node);

    const TStruktPlacement& Placement() const { return m_placement; }
    void SetPlacement(const TStruktPlacement& placement) { m_placement = placement; }

    // The default tree of the kind with a new node store; NextId from 10.
    void BuildDefaultTree();
    // Every node but the root goes with its TNodeData; the root gets a fresh
    // TNodeData; PasteSource and CurrentNode are forgotten (CurrentNode
    // becomes the root).
    void ClearTree();
    // The first node in pre-order whose TNodeData has the id, or nullptr.
    model::TNode* FindNodeById(std::int32_t id) const;
    // AddChildNode of the structure window ("Unterteilen..."), without the
    // window's part: a new node with a fresh TNodeData and id NextId among
    // the parent's children where the insert mode puts it; its elements in
    // the node store and the kind's cubes and dimension lists. A new cost
    // centre (attributes 3 and 11) or cost unit starts as a blank one; a new
    // account takes the parent account's settings with an empty formula
    // (TInhalt::Assign) and joins the account list, or takes the place of its
    // parent when that was a leaf account. A parent that had no children is
    // expanded. The change watcher hears of a recalculation and a data
    // change. Answers the node; nullptr while the project may not be changed.
    model::TNode* AddChildNode(model::TNode* parent, const QString& name);

    // --- editing (struktedit.cpp)
    // Whether node lies in the subtree below ancestor (ancestor itself not).
    static bool IsBelow(const model::TNode* node, const model::TNode* ancestor);
    // No node of the subtree (node included) is a group node or fails
    // TNodeData::CanDelete: nothing in it is fixed or still used anywhere.
    bool CanDeleteSubtree(const model::TNode* node) const;
    // "Löschen...": every node of the subtree, children before parents, has
    // its contents give back what they hold (TInhalt::Delete: elements,
    // items, use counts, list entries) and loses its mark; a paste source in
    // it is forgotten and a current node in it gives way to the parent; then
    // the subtree goes with its TNodeData. A parent left without children has
    // its contents told (TInhalt::Reset). False, and nothing changes, while
    // the project may not be changed or CanDeleteSubtree fails.
    bool DeleteSubtree(model::TNode* node);
    // "Ausschneiden" and "Kopieren": the node becomes the paste source. Not
    // in the accounts tree, nor while the project may not be changed.
    bool CopyNode(model::TNode* node);
    // Whether PasteFrom(source, target) would paste: editable, not the
    // accounts tree, both nodes of this tree, and the target neither the
    // source nor below it. The target's own flags do not count.
    bool CanPaste(const model::TNode* source, const model::TNode* target) const;
    // "Einfügen": PasteFrom(PasteSource, target), the target being
    // CurrentNode when none is given.
    model::TNode* PasteNode(model::TNode* target = nullptr);
    // A copy of the source's subtree below the target (CopySubtree); a target
    // that had no children is expanded and has its contents told. Answers
    // the copy of source, nullptr when refused (CanPaste).
    model::TNode* PasteFrom(model::TNode* source, model::TNode* target);
    // Copies the subtree of source below newParent, source first and its
    // descendants in pre-order, each with id NextId (so the ids of one copy
    // are consecutive), the source's text and attributes, default flags and
    // counts, collapsed; its elements in the node store, cubes and dimension
    // lists; its contents take over the source's (TInhalt::Assign:
    // parameters with their uses and time dynamics, account bookings, kind,
    // apportionment, group). The top copy goes where the insert mode puts
    // it, the others keep the source's order. No checks, no report; nullptr
    // for the accounts tree.
    model::TNode* CopySubtree(model::TNode* source, model::TNode* newParent);
    // What a leaf of this tree held of its own and would no longer show once
    // a paste or a move gives it its first child (TInhalt::OwnValues); none
    // for a node with children. Pasting and moving take it as it is: the
    // window asks before.
    TInhalt::TOwnValues LeafOwnValues(model::TNode* node);
    // Whether node may be moved below target by dragging: editable, not the
    // accounts tree, node passes TNodeData::CanDrag, target is neither node,
    // its parent nor below it, and target passes TNodeData::CanSubdivide.
    bool CanMoveNode(const model::TNode* node, const model::TNode* target) const;
    // Moves node with its subtree below target, where the insert mode puts
    // it; ids, TNodeData, cells and elements stay, and so do the expanded
    // states. A target that had no children is expanded and told, an old
    // parent left without children and not a group node is told
    // (TInhalt::Reset). The nodes stay the same objects, so CurrentNode,
    // PasteSource and the views' indexes follow them. Answers the moved
    // node, nullptr when refused.
    model::TNode* MoveNode(model::TNode* node, model::TNode* target);

    // Marks of leaves. A markable leaf has no children and is no group node.
    static bool IsMarkable(const model::TNode* node);
    bool IsMarked(const model::TNode* node) const;
    // A click on node: with toggle its mark flips; without, every mark goes
    // and the node is marked when it was not marked before. Nothing for a
    // node that is not markable. Emits marksChanged when a mark changed.
    void ClickMark(model::TNode* node, bool toggle);
    // The ids of the marked leaves.
    const std::unordered_set<std::int32_t>& MarkedIds() const { return m_marks; }
    // The project's insert mode for new nodes (shell::kInsertBefore, ...).
    int InsertMode() const;
    // A node's position in pre-order (the root 0), -1 for nullptr.
    static int Position(const model::TNode* node);

    // Working folder + FileBase + ".STR".
    QString GetArchiveFileName() const;
    // Replaces the tree, NextId, placement, side objects and node store from
    // the ".STR" archive, which is erased afterwards. Raises
    // platform::EInOutError and changes nothing for a missing or damaged
    // archive.
    void LoadFromProject();
    // Writes the ".STR" archive (see above). Raises platform::EInOutError on
    // a failure; a previous archive then stays.
    void SaveToProject();

    // The contents object of a node of this tree (cost centres TKSTInhalt,
    // accounts TKAInhalt, cost units TKTInhalt).
    std::unique_ptr<TInhalt> CreateContents(model::TNode* node);
    // Cost centres and cost units: the root's contents calculate the whole
    // tree. Nothing for the accounts tree.
    void CalculateTree(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags);
    // Cost centres only: the root's contents distribute the direct costs that
    // cost units booked onto cost centres (the model's direct costs).
    void DistributeDirectCosts(calc::TCalcForm* calcForm, calc::TCalcResults* results);

    // Sets the node's expanded flag and tells the views when it changed.
    void SetNodeExpanded(model::TNode* node, bool expanded);
    // Tells the views that what the node shows changed (a contents editor
    // renamed it).
    void NotifyNodeChanged(model::TNode* node);

    // The image of a node: a node with children an open folder while
    // expanded, else a closed one; a group node a closed folder also without
    // children; any other node the leaf.
    static int NodeImage(const model::TNode* node);

signals:
    // The whole tree was replaced (BuildDefaultTree, ClearTree,
    // LoadFromProject).
    void treeReplaced();
    // Nodes were added, deleted or moved (the editing commands).
    void structureChanged();
    // The paste source changed (copied, forgotten).
    void pasteSourceChanged();
    // Marks of leaves changed.
    void marksChanged();

private:
    struct TLoadedTree;

    void MakeNodeStore();
    // BuildDefaultTree without its report.
    void BuildDefaultNodes();
    model::TNode* AddNode(model::TNode* parent, const QString& text, std::unique_ptr<TNodeData> data,
                          bool expanded);
    // A collapsed node as the parent's child where the insert mode puts it;
    // the tree takes data.
    model::TNode* InsertNode(model::TNode* parent, const QString& text, TNodeData* data);
    // Every node is added here: the views hear of it with the node's
    // expanded flag already set.
    model::TNode* AddTreeNode(model::TNode* parent, const QString& text, bool owns, TNodeData* data,
                              bool expanded);
    void RemoveTreeNode(model::TNode* node);
    // Emits nodeChanged unless a reset is running.
    void Changed(model::TNode* node);
    class TResetScope;
    // Whether node is a node of this tree (the hidden root of the general
    // tree is none).
    bool Holds(const model::TNode* node) const;
    // The contents of a node that just got its first child or lost its last.
    void ResetContents(model::TNode* node);
    void ForgetMarks();
    // The elements of a new node outside the node store.
    void AddNodeElements(std::int32_t id, const QString& text);
    void StoreDefaultData(std::int32_t id, int accountKind, bool revenue, std::uint8_t accountFlags);
    std::vector<TSideFile> SideFiles() const;
    TSideFile AccountListSideFile() const;
    TLoadedTree ReadTree(const QString& stage) const;
    void TreeReplaced();

    TPlanModel& m_model;
    StructureKind m_kind;
    QString m_fileBase;
    QString m_folder;
    TNodeIdCounter m_nextId;
    model::TTree m_tree;
    std::unique_ptr<model::TAlea> m_nodeStore;
    model::TNode* m_currentNode = nullptr;
    model::TNode* m_pasteSource = nullptr;
    TStruktPlacement m_placement;
    std::unordered_set<std::int32_t> m_marks;
    // While the tree is replaced the views wait for the reset's end.
    bool m_resetting = false;

    // FindNodeById's index, rebuilt when the tree's structure changed or a
    // node's id is not where the index says.
    mutable std::unordered_map<std::int32_t, model::TNode*> m_idIndex;
    mutable std::uint64_t m_indexVersion = ~std::uint64_t(0);
};

// The trees of the current model (planmodel.h).
TStrukt& Strukt(StructureKind kind);
inline TStrukt& KSTStrukt() { return Strukt(StructureKind::KST); }
inline TStrukt& KAStrukt() { return Strukt(StructureKind::KA); }
inline TStrukt& KTStrukt() { return Strukt(StructureKind::KT); }

// The bits of the flags of CalculateStructures (planmodel.h).
inline constexpr int kCalcDistributeDirectCosts = 0x01;
inline constexpr int kCalcOwnWindow = 0x04;

} // namespace structure
