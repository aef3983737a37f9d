#pragma once
// The account list of a model (KAList() for the current model): for fast
// access during calculations, one list of
// account entries per account kind (kainhalt.h), each kept in the order of
// the accounts tree, with the attribute and the flags the calculation needs,
// and one used-account counter per kind.
//
// "KALIST.LST" in the working folder, little-endian:
//    0  16       the four used-account counters, kinds 0..3, int32 each
//   16  4        count of kind-0 entries, then 10 bytes per entry
//   then         count and entries of kind 1, of kind 2, of kind 3
// Each 10-byte entry: uint8 attribute, uint8 flags, int32 account node id,
// int32 absolute index of the account's node in the accounts tree.
// Every count is checked against what remains and every index against the
// accounts tree, and every used-account counter must lie in
// 0..kMaxStoredCount (counters.h); a bad file raises platform::EInOutError
// and leaves the list as it was.
//
// Absolute index: the position of a node in pre-order over the accounts tree,
// its root "Konten" (the one top-level node of the model::TTree, below the
// tree's invisible root) being 0. The list reads it on the model's accounts
// tree.
//
// Cube elements follow the lists: kind 0 has "PARAM" (id, name) in
// GKResuCube; kind 1 "EK" in EKDims and "PARAM" in GKResuCube; kind 2 "PARAM"
// in GKResuCube and "GK" in GKDims; kind 3 none.
//
// The model. The list works on its model's accounts tree and account node
// store, its cubes and dimension lists, and reports the state of the check
// list through the model's signal checkStateChanged. A list made over a tree
// of its own (to check a loaded list against a tree being loaded) touches no
// cubes and reports nothing.

#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/dimensions.h"
#include "model/sourcerec.h"
#include "model/tree.h"
#include "structure/references.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace calc {
class TCalcResults;
}

namespace structure {

class TKAInhalt;
class TPlanModel;

// One account of the list.
struct TKAEntry {
    std::uint8_t attribute = 0;
    std::uint8_t flags = 0;
    std::int32_t id = 0;
    model::TNode* node = nullptr;
};

class TKAList {
public:
    static inline const QString kFileName = QStringLiteral("KALIST.LST");
    static constexpr int kEntrySize = 10;

    // The empty list of the model.
    explicit TKAList(TPlanModel& model);
    // An empty list over a tree of its own, without cubes and check list.
    explicit TKAList(model::TTree& tree);
    TKAList(const TKAList&) = delete;
    TKAList& operator=(const TKAList&) = delete;

    // The accounts tree; its nodes carry a TNodeData.
    model::TTree* AccountTree() const;
    // Told when the accounts tree was replaced in full: what the list knew of
    // positions in the old one is forgotten.
    void ForgetPositions();

    // Positions count from 0 within the list of one kind; outside a list the
    // readers answer the neutral values told here.
    int GetCount(int kind) const;
    std::int32_t GetAccountId(int kind, int position) const; // -1
    int IndexOfAccountId(int kind, std::int32_t id) const;   // -1 when absent
    int IndexOfNode(int kind, const model::TNode* node) const;
    // The position of the account that a formula names by this object (the
    // node record of the account's tree node), -1 when it is no listed
    // account of that kind.
    int IndexOfRecord(int kind, const model::THandleObject* item) const;
    int GetAttrib(int kind, int position) const;             // 0
    bool IsErloes(int kind, int position) const;             // false
    bool IsZDMode(int kind, int position) const;
    bool UsesPriceIndex(int kind, int position) const;
    bool UsesStock(int kind, int position) const;
    bool IsRueckstellung(int kind, int position) const;
    QString GetAccountName(int kind, int position) const;   // the node's text; empty
    model::TNode* GetAccountNode(int kind, int position) const; // nullptr
    // From the account's cell in the node store: -1 outside or without one.
    std::int32_t GetStockArticle(int kind, int position) const;
    // From the account's cell; a cleared record outside or without one.
    model::TSourceRec GetFormula(int kind, int position) const;
    // The account's row in the cost-types table: absolute index + 5; -1.
    int GetTableRow(int kind, int position) const;
    // KAZDCube at (account id), or a new default; nullptr outside.
    std::unique_ptr<model::TAleaZD> GetGlobalZD(int kind, int position) const;
    void SetAttrib(int kind, int position, int value);
    // Posts the neutral accounts into the run's result tables, once per
    // pass, through the model's account posting; a list over a tree of its
    // own posts nothing.
    void BookNeutralAccounts(calc::TCalcResults* results);
    // Kind and position, searching the kinds 0, 1, 2, 3 in this order.
    std::optional<std::pair<int, int>> FindAccount(std::int32_t id) const;
    model::TNode* FindNodeById(std::int32_t id) const;
    const TKAEntry* Entry(int kind, int position) const;

    std::int32_t GetUsedCount(int kind) const;
    // Counter := n (at least 0); for kind 1 the check-list entry (12, 13),
    // for kind 2 (12, 14) gets 1 when it is 0, 0 when it equals the number of
    // accounts of the kind, else 2. Above kMaxStoredCount raises
    // platform::EOverflow and changes nothing.
    void SetUsedCount(int kind, std::int32_t n);
    // The LinkCount of the account's node record moves by delta (at least 0);
    // the counter of the kind rises when it leaves 0 and falls when it
    // reaches 0. A counter at kMaxStoredCount raises platform::EOverflow and
    // changes nothing.
    void ChangeLinkCount(int kind, std::int32_t id, int delta);

    // The account joins the list of its kind with the kind's cube elements.
    void AddAccount(const TKAInhalt& account);
    // The account leaves the list of its kind with the kind's cube elements.
    void RemoveAccount(const TKAInhalt& account);
    // The entry of the old account takes the new account's id and node (an
    // account leaf got its first child, which takes its place).
    void ReplaceAccount(const TKAInhalt& oldAccount, const TKAInhalt& newAccount);
    // The account moved to a branch of another kind.
    void ChangeKind(const TKAInhalt& account, int oldKind, int newKind);
    // The entry takes the flags 0x01, 0x04, 0x08 and 0x10 from the account
    // (the account dialog's OK, for kinds 1 to 3).
    void TakeFlags(const TKAInhalt& account);

    // The operands that a formula of an account of that kind may use,
    // appended to list: entry type 1, prefix, account name, the handle of the
    // account's node record. The excluded account is compared by id when
    // byId is set, else by node.
    TReferenceList GetReferenceList(int kind, TReferenceList list, bool byId, std::int32_t excludedId,
                                    const model::TNode* excludedNode) const;

    // The counters 0 and the four lists empty.
    void Clear();
    // Every list in tree order.
    void SortByTreePosition();

    void SetFolder(const QString& folder) { m_folder = folder; }
    const QString& Folder() const { return m_folder; }
    QString GetFileName() const;
    // A missing or bad file raises platform::EInOutError and changes nothing.
    void LoadFromFile();
    // Writes the file anew through a temporary file; a failure raises
    // platform::EInOutError.
    void SaveToFile() const;
    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray& bytes);

    // The absolute index of a node of the accounts tree, -1 for any other.
    int AbsoluteIndex(const model::TNode* node) const;
    // The node at an absolute index, nullptr outside.
    model::TNode* NodeAtAbsoluteIndex(int index) const;

private:
    using TEntries = std::vector<TKAEntry>;
    bool ValidKind(int kind) const { return kind >= 0 && kind < int(m_lists.size()); }
    const TKAEntry* At(int kind, int position) const;
    TKAEntry* At(int kind, int position);
    bool HasFlag(int kind, int position, std::uint8_t bit) const;
    void AddElements(int kind, std::int32_t id, const QString& name) const;
    void RemoveElements(int kind, std::int32_t id) const;
    void RefreshUsedCount(int kind);
    void SetCheckState(int group, int item, int state) const;
    // The model's objects the list works on; nullptr without a model.
    model::TAlea* NodeStore() const;
    model::TAlea* KAZDCube() const;
    model::TAlea* GKResuCube() const;
    model::TDimensionList* EKDims() const;
    model::TDimensionList* GKDims() const;
    const std::unordered_map<const model::TNode*, int>& Positions() const;
    void Sort(TEntries& entries) const;
    // Puts the entry into a list that is in tree order, keeping the order.
    void InsertInTreeOrder(TEntries& entries, const TKAEntry& entry) const;

    std::array<TEntries, 4> m_lists;
    std::array<std::int32_t, 4> m_used{};
    TPlanModel* m_model = nullptr;
    model::TTree* m_tree = nullptr; // without a model
    QString m_folder;

    // Absolute indexes, valid while the tree's structure version is unchanged.
    mutable std::unordered_map<const model::TNode*, int> m_positions;
    mutable std::vector<model::TNode*> m_nodes;
    mutable std::uint64_t m_positionsVersion = 0;
    mutable bool m_positionsValid = false;
};

// The account list of the current model (planmodel.h).
TKAList& KAList();

} // namespace structure
