#pragma once
// The three structure trees of a project: cost centres, accounts (cost types
// and revenues) and cost units. A TStrukt holds one tree: its nodes (each
// carries a TNodeData, owned by its node), the tree's node store (the cube of
// the nodes' data objects, one cell per node id) and the tree's counter of
// node ids, and it loads and saves the tree with its side files as one member
// archive of the project. The windows (structure/ui/struktform.h) only show a
// tree; every other component reaches a tree through the TStrukt of its kind
// (KSTStrukt(), KAStrukt(), KTStrukt()), finds nodes by id with FindNodeById
// and fetches their data from NodeStore().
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
// Seams. What the trees call in other parts of the model is reached through
// the hooks below, which start empty and are set once by the start-up wiring:
// - TStruktEnvironment (per tree kind, SetStruktEnvironment): the contents
//   factory (TKSTInhalt, TKAInhalt, TKTInhalt), the account data of the fixed
//   branches of the accounts tree, the global cubes and dimension lists of the
//   model set-up that keep elements of the nodes and travel as side files,
//   and the account list's side file.
// - TStructureCalcHooks (SetStructureCalcHooks): the list of direct-cost
//   distributions, the calculation window, the global parameters, the
//   account list's question for direct accounts, and the distribution of
//   direct costs by the cost-centre root's contents.
// An empty hook is skipped; a tree without a contents factory stores plain
// TAleaObject cells and calculates nothing.
//
// Only the user-interface thread uses the trees.

#include "model/alea.h"
#include "model/dimensions.h"
#include "model/tree.h"
#include "structure/inhalt.h"
#include "structure/nodedata.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace structure {

class TParamList;
class TKTGroupes;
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
    // the archive passed.
    std::function<void(const QString& path)> load;
    // In place of check, for a file that names nodes of the tree by position
    // (the account list): reads it against the tree being loaded, which is
    // not yet the tree's own.
    std::function<void(const QString& path, model::TTree& loadedTree)> checkWithTree;
};

// Side files of the components that exist already.
TSideFile CubeSideFile(model::TAlea* cube);
TSideFile DimensionsSideFile(std::shared_ptr<model::TDimensionList> list);
TSideFile ParamListSideFile(TParamList* list);
TSideFile GroupsSideFile(TKTGroupes* groups);
TSideFile UnitsSideFile(TUnitList* units);

// SEAM (node contents): makes the contents object of a node of the tree
// (cost centres TKSTInhalt, accounts TKAInhalt, cost units TKTInhalt) for
// the node and the tree's node store. Called with node and store nullptr it
// makes contents without a node (TInhalt::Create<T>()), from which the tree
// takes its store's cell class (DataClass) and default (CreateDataObject).
using TContentsFactory = std::function<std::unique_ptr<TInhalt>(model::TNode* node, model::TAlea* store)>;

// SEAM (account data): fills the data object of a fixed branch of the
// accounts tree: the account kind (1 direct, 2 structure, 3 neutral), the
// revenue bit and the account flags.
using TAccountDataInit =
    std::function<void(model::TAleaObject& data, int accountKind, bool revenue, std::uint8_t accountFlags)>;

// SEAM (model set-up): what a tree of a kind works with besides itself. The
// start-up wiring fills it once the model's global objects exist; an empty
// pointer or hook is skipped.
struct TStruktEnvironment {
    TContentsFactory contents;
    TAccountDataInit accountData; // accounts tree only

    // Cost centres.
    model::TAlea* gkResuCube = nullptr;  // dimensions "KST" and "PARAM"; also read by the accounts tree
    model::TAlea* gkCube = nullptr;
    std::shared_ptr<model::TDimensionList> gkDims;
    model::TAlea* kstTabCube = nullptr;
    std::shared_ptr<model::TDimensionList> kstDims;
    TParamList* kstParams = nullptr;     // "KSTPARAM.PRM"

    // Accounts.
    std::shared_ptr<model::TDimensionList> kaDims; // the node store's shared list (dimension "KA")
    TSideFile accountList;                         // "KALIST.LST" of the account list; skipped while it has no save

    // Cost units.
    model::TAlea* ekCube = nullptr;
    std::shared_ptr<model::TDimensionList> ekDims;
    model::TAlea* ktTabCube = nullptr;
    std::shared_ptr<model::TDimensionList> ktDims;
    TParamList* ktParams = nullptr;      // "KTPARAMS.PRM"
    TKTGroupes* ktGroups = nullptr;      // "KTGRP.GRP"
    TUnitList* units = nullptr;          // "UNITS.LST"
};
// A tree takes a copy of its kind's environment when it is made (the model
// set-up runs before the structure windows are made).
void SetStruktEnvironment(StructureKind kind, TStruktEnvironment environment);
const TStruktEnvironment& StruktEnvironment(StructureKind kind);

class TStrukt {
public:
    // Node images.
    static constexpr int kImageClosedFolder = 0;
    static constexpr int kImageOpenFolder = 1;
    static constexpr int kImageLeaf = 2;

    // Create (kind): a tree of the kind with its file base, working in folder
    // (empty: the folder of the alias TvrBase, which must be set), then
    // BuildDefaultTree.
    explicit TStrukt(StructureKind kind, TStruktEnvironment environment, QString folder = {});
    // With the environment set for the kind.
    explicit TStrukt(StructureKind kind);
    ~TStrukt();
    TStrukt(const TStrukt&) = delete;
    TStrukt& operator=(const TStrukt&) = delete;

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
    void SetPasteSource(model::TNode* node) { m_pasteSource = node; }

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
    // window's part: a new node with a fresh TNodeData and id NextId as the
    // parent's last child; its elements in the node store and the kind's
    // cubes and dimension lists; its contents take the parent's contents
    // (TInhalt::Assign); a new account joins the account list, or takes the
    // place of its parent when that was a leaf account; the change watcher
    // hears of a recalculation and a data change. Answers the node.
    model::TNode* AddChildNode(model::TNode* parent, const QString& name);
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

    // The contents object of a node of this tree through the contents
    // factory; nullptr without a factory.
    std::unique_ptr<TInhalt> CreateContents(model::TNode* node);
    // Cost centres and cost units: the root's contents calculate the whole
    // tree. Nothing for the accounts tree.
    void CalculateTree(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags);
    // Cost centres only: the root's contents distribute the direct costs that
    // cost units booked onto cost centres.
    void DistributeDirectCosts(calc::TCalcForm* calcForm, calc::TCalcResults* results);

    // The image of a node: a node with children an open folder while
    // expanded, else a closed one; a group node a closed folder also without
    // children; any other node the leaf.
    static int NodeImage(const model::TNode* node);

    // Told after the whole tree was replaced (BuildDefaultTree, ClearTree,
    // LoadFromProject), so that a window shows it anew.
    std::function<void()> OnTreeReplaced;

private:
    struct TLoadedTree;

    void MakeNodeStore();
    model::TNode* AddNode(model::TNode* parent, const QString& text, std::unique_ptr<TNodeData> data,
                          bool expanded);
    // The elements of a new node outside the node store.
    void AddNodeElements(std::int32_t id, const QString& text);
    void StoreDefaultData(std::int32_t id, int accountKind, bool revenue, std::uint8_t accountFlags);
    std::vector<TSideFile> SideFiles() const;
    TLoadedTree ReadTree(const QString& stage) const;
    void TreeReplaced();

    StructureKind m_kind;
    TStruktEnvironment m_environment;
    QString m_fileBase;
    QString m_folder;
    TNodeIdCounter m_nextId;
    model::TTree m_tree;
    std::unique_ptr<model::TAlea> m_nodeStore;
    model::TNode* m_currentNode = nullptr;
    model::TNode* m_pasteSource = nullptr;
    TStruktPlacement m_placement;

    // FindNodeById's index, rebuilt when the tree's structure changed or a
    // node's id is not where the index says.
    mutable std::unordered_map<std::int32_t, model::TNode*> m_idIndex;
    mutable std::uint64_t m_indexVersion = ~std::uint64_t(0);
};

// The trees of the program: set by the windows that show them (or by
// whoever makes them); nullptr until then.
TStrukt* Strukt(StructureKind kind);
void SetStrukt(StructureKind kind, TStrukt* tree);

// SEAM (registration): told whenever the program's tree of a kind is set
// (also to nullptr, when the tree goes) and whenever that tree was replaced
// in full (BuildDefaultTree, ClearTree, LoadFromProject), so that objects
// holding the tree or its node store (the account list) follow it. The
// start-up wiring sets it; empty by default.
using TStruktListener = std::function<void(StructureKind kind, TStrukt* tree)>;
void SetStruktListener(TStruktListener listener);
inline TStrukt* KSTStrukt() { return Strukt(StructureKind::KST); }
inline TStrukt* KAStrukt() { return Strukt(StructureKind::KA); }
inline TStrukt* KTStrukt() { return Strukt(StructureKind::KT); }

// The bits of the flags of CalculateStructures.
inline constexpr int kCalcDistributeDirectCosts = 0x01;
inline constexpr int kCalcOwnWindow = 0x04;

// SEAMS of the structure calculation (see CalculateStructures).
struct TStructureCalcHooks {
    // Clears DirectCostList, the direct costs booked onto cost centres.
    std::function<void()> clearDirectCostList;
    // Makes and starts a calculation window with the maximum; closes it.
    std::function<calc::TCalcForm*(int maximum)> startCalcWindow;
    std::function<void(calc::TCalcForm* calcForm)> closeCalcWindow;
    // Whether the global parameters refer to cost-centre / cost-unit
    // parameters.
    std::function<bool()> globalParamsReferToKST;
    std::function<bool()> globalParamsReferToKT;
    // Calculates the global parameters with the window, without result
    // tables and with the flags 0.
    std::function<void(calc::TCalcForm* calcForm)> calculateGlobalParams;
    // Whether the account list holds at least one direct account (kind 1).
    std::function<bool()> hasDirectAccounts;
    // The cost-centre root's contents (a TKSTInhalt) distribute the direct
    // costs.
    std::function<void(TInhalt& root, calc::TCalcForm* calcForm, calc::TCalcResults* results)> distributeDirectCosts;
};
void SetStructureCalcHooks(TStructureCalcHooks hooks);
const TStructureCalcHooks& StructureCalcHooks();

// The structure calculation of the whole-model run and the key figures:
// clears DirectCostList; without a window and with flags bit 0x04 makes its
// own calculation window (maximum: (cost-centre nodes + cost-unit nodes + 1,
// + 2 when the global parameters refer to cost-centre parameters, + 2 when to
// cost-unit parameters) x 10); calculates the global parameters; calculates
// the cost-unit tree, then the cost-centre tree; with flags bit 0x01 and a
// direct account distributes the direct costs; closes its own window (also
// when a step raises).
void CalculateStructures(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags);

} // namespace structure
