/*
 * Keeps the accounts of one plan in one list per kind, each in the pre-order of the accounts tree,
 * together with a counter of how many accounts of each kind are in use. AddAccount, RemoveAccount,
 * ReplaceAccount and ChangeKind alter a list and pass the matching elements to the model's
 * dimensions and result cube; for direct and structure accounts, changes to the counters also
 * reach the check list. Entries refer to tree nodes by pointer in memory and by pre-order index in
 * the file, so the tree has to be filled before the list is loaded. Lookups are by kind and
 * position, and an unknown kind or position yields a neutral value such as -1, 0 or null.
 */
#include "structure/kalist.h"

#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "structure/counters.h"
#include "structure/kainhalt.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/posting.h"

#include <QFile>

#include <algorithm>
#include <vector>
#include <limits>

namespace structure {

namespace {

// PARAM is a dimension of the result cube, while EK and GK name dimensions in the model's two
// separate dimension lists.
const QString kDimParam = QStringLiteral("PARAM");
const QString kDimEK = QStringLiteral("EK");
const QString kDimGK = QStringLiteral("GK");

// The check-list entries the list keeps up to date.
constexpr int kCheckAccounts = 8;
// Items 9 and 10 sit in group 8 and show whether there is an account of that kind: state 0 once
// one is added, 1 when the last one is removed.
constexpr int kCheckDirectAccounts = 9;
constexpr int kCheckStructureAccounts = 10;
// Group 12 with items 13 and 14 carries the state that SetUsedCount derives from used and listed
// accounts.
constexpr int kCheckUsed = 12;
constexpr int kCheckUsedDirect = 13;
constexpr int kCheckUsedStructure = 14;

// The flags the account dialog hands to the entry.
constexpr std::uint8_t kTakenFlags = kKAFlagZD | kKAFlagPriceIndex | kKAFlagStock | kKAFlagProvisions;

// Declared noreturn so that the checks in LoadFromBytes can rely on the code after them running
// with valid data.
[[noreturn]] void BadFile()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

// The new element is owned here and released when the if statement ends. Without a dimension list,
// or when NewElement yields nothing, nothing is added.
void AddDimElement(model::TDimensionList* dimensions, const QString& dimension, std::int32_t id, const QString& name)
{
    if (!dimensions)
        return;
    if (const std::unique_ptr<model::TElement> element = dimensions->NewElement(dimension, id, name))
        dimensions->AddElement(element.get());
}

} // namespace

// The list keeps the address alone, so the model must outlive it. The tree, cubes and dimension
// lists are fetched from the model on each use.
TKAList::TKAList(TPlanModel& model) : m_model(&model) {}

// With a bare tree, sorting, lookup, loading and saving work, while everything that needs the
// model is skipped: cubes, dimensions, node store and check-list signals.
TKAList::TKAList(model::TTree& tree) : m_tree(&tree) {}

// ------------------------------------------------------------ the model's objects

model::TTree* TKAList::AccountTree() const
{
    return m_model ? &m_model->Strukt(StructureKind::KA).Tree() : m_tree;
}

model::TAlea* TKAList::NodeStore() const
{
    return m_model ? &m_model->Strukt(StructureKind::KA).NodeStore() : nullptr;
}

model::TAlea* TKAList::KAZDCube() const
{
    return m_model ? &m_model->Cube(kKAZDCube) : nullptr;
}

model::TAlea* TKAList::GKResuCube() const
{
    return m_model ? &m_model->Cube(kGKResuCube) : nullptr;
}

model::TDimensionList* TKAList::EKDims() const
{
    return m_model ? m_model->EKDims().get() : nullptr;
}

model::TDimensionList* TKAList::GKDims() const
{
    return m_model ? m_model->GKDims().get() : nullptr;
}

// ------------------------------------------------------------ tree positions

void TKAList::ForgetPositions()
{
    // Positions() compares the tree's version number and not its identity. Another tree may carry
    // the same number, so the cache has to be dropped by hand when the tree is exchanged.
    m_positionsValid = false;
    m_positions.clear();
    m_nodes.clear();
}

// Numbers the nodes in pre-order and caches both directions: node to index in m_positions, index
// to node in m_nodes. The two are filled together and must stay in step. The returned reference is
// the cache itself, so a later rebuild changes what the caller sees.
const std::unordered_map<const model::TNode*, int>& TKAList::Positions() const
{
    const model::TTree* tree = AccountTree();
    if (!tree) {
        m_positions.clear();
        m_nodes.clear();
        m_positionsValid = false;
        return m_positions;
    }
    // As long as the structure version is unchanged the numbering still holds, so repeated lookups
    // cost no walk through the tree.
    if (m_positionsValid && m_positionsVersion == tree->GetStructureVersion())
        return m_positions;
    m_positions.clear();
    m_nodes.clear();
    // The tree's own root holds the structure's root as its one top-level
    // node and is no node of the structure.
    std::vector<model::TNode*> stack;
    // Children are pushed last to first, here and below, so that the first child is popped first.
    // A root R with children A and B, where A has a child A1, gives R 0, A 1, A1 2, B 3.
    const model::TNode* top = tree->GetRoot();
    for (int i = top->ChildCount() - 1; i >= 0; --i)
        stack.push_back(top->GetChild(i));
    while (!stack.empty()) {
        model::TNode* node = stack.back();
        stack.pop_back();
        // The index is the size of m_nodes before the node is appended, which makes m_nodes[index]
        // lead back to the same node.
        m_positions.emplace(node, int(m_nodes.size()));
        m_nodes.push_back(node);
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            stack.push_back(node->GetChild(i));
    }
    m_positionsVersion = tree->GetStructureVersion();
    m_positionsValid = true;
    return m_positions;
}

int TKAList::AbsoluteIndex(const model::TNode* node) const
{
    const auto& positions = Positions();
    const auto it = positions.find(node);
    // A node outside the current tree gives -1. SaveToBytes uses this to pick the entries it can
    // write.
    return it != positions.end() ? it->second : -1;
}

model::TNode* TKAList::NodeAtAbsoluteIndex(int index) const
{
    // Called for its effect on the cache: m_nodes may be out of date until the version check has
    // run.
    Positions();
    return index >= 0 && index < int(m_nodes.size()) ? m_nodes[std::size_t(index)] : nullptr;
}

void TKAList::Sort(TEntries& entries) const
{
    const auto& positions = Positions();
    const auto indexOf = [&positions](const TKAEntry& entry) {
        const auto it = positions.find(entry.node);
        // Entries whose node is not in the tree get -1 and so gather at the front; the stable sort
        // keeps their order among themselves.
        return it != positions.end() ? it->second : -1;
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const TKAEntry& a, const TKAEntry& b) { return indexOf(a) < indexOf(b); });
}

namespace {

// Whether a stands before b in the pre-order of their tree: an ancestor
// before its descendants, else the order of the two ancestors that are
// siblings. Walks only the two paths, so adding to a long list stays cheap.
bool PrecedesInTree(const model::TNode* a, const model::TNode* b)
{
    // A node does not stand before itself. The binary search in InsertInTreeOrder needs such a
    // strict order.
    if (a == b || !b)
        return false;
    // A missing node comes before any real one, which matches the -1 that Sort gives it.
    if (!a)
        return true;
    // Both paths run from the node up to the root and are then read backwards, so the comparison
    // starts at the root and stops where the paths part.
    std::vector<const model::TNode*> pathA;
    std::vector<const model::TNode*> pathB;
    for (const model::TNode* node = a; node; node = node->GetParent())
        pathA.push_back(node);
    for (const model::TNode* node = b; node; node = node->GetParent())
        pathB.push_back(node);
    auto itA = pathA.rbegin();
    auto itB = pathB.rbegin();
    const model::TNode* parent = nullptr;
    while (itA != pathA.rend() && itB != pathB.rend() && *itA == *itB) {
        parent = *itA;
        ++itA;
        ++itB;
    }
    if (itA == pathA.rend())
        return true; // a is an ancestor of b
    if (itB == pathB.rend() || !parent)
        return false; // b is an ancestor of a, or they share no tree
    // Here itA and itB point to two different children of the last common parent, and whichever is
    // met first decides. For paths R, A, A1 and R, B the parent is R, and A1 precedes B because A
    // is found before B.
    for (int i = 0; i < parent->ChildCount(); ++i) {
        const model::TNode* child = parent->GetChild(i);
        if (child == *itA)
            return true;
        if (child == *itB)
            return false;
    }
    return false;
}

} // namespace

void TKAList::InsertInTreeOrder(TEntries& entries, const TKAEntry& entry) const
{
    // The list is in tree order already: the entry goes in after every entry
    // that stands before it in the tree, without sorting the list anew.
    const auto at = std::upper_bound(entries.begin(), entries.end(), entry.node,
                                     [](const model::TNode* node, const TKAEntry& e) {
                                         return PrecedesInTree(node, e.node);
                                     });
    entries.insert(at, entry);
}

void TKAList::SortByTreePosition()
{
    for (TEntries& entries : m_lists)
        Sort(entries);
}

// ------------------------------------------------------------ readers

const TKAEntry* TKAList::At(int kind, int position) const
{
    // The pointer leads into the list's vector, so it must not be kept across an insert into or
    // erase from that list.
    if (!ValidKind(kind) || position < 0 || position >= int(m_lists[std::size_t(kind)].size()))
        return nullptr;
    return &m_lists[std::size_t(kind)][std::size_t(position)];
}

TKAEntry* TKAList::At(int kind, int position)
{
    // Casting const away is allowed because this overload is called on a list that is itself not
    // const.
    return const_cast<TKAEntry*>(static_cast<const TKAList*>(this)->At(kind, position));
}

const TKAEntry* TKAList::Entry(int kind, int position) const
{
    return At(kind, position);
}

int TKAList::GetCount(int kind) const
{
    return ValidKind(kind) ? int(m_lists[std::size_t(kind)].size()) : 0;
}

std::int32_t TKAList::GetAccountId(int kind, int position) const
{
    const TKAEntry* entry = At(kind, position);
    return entry ? entry->id : -1;
}

int TKAList::IndexOfAccountId(int kind, std::int32_t id) const
{
    // GetCount gives 0 for an unknown kind, so the loop does not run and m_lists is not indexed
    // out of range. The resulting -1 can go straight into At, which answers null.
    for (int i = 0; i < GetCount(kind); ++i)
        if (m_lists[std::size_t(kind)][std::size_t(i)].id == id)
            return i;
    return -1;
}

int TKAList::IndexOfNode(int kind, const model::TNode* node) const
{
    for (int i = 0; i < GetCount(kind); ++i)
        if (m_lists[std::size_t(kind)][std::size_t(i)].node == node)
            return i;
    return -1;
}

int TKAList::IndexOfRecord(int kind, const model::THandleObject* item) const
{
    const auto* data = dynamic_cast<const TNodeData*>(item);
    if (!data)
        return -1;
    const int position = IndexOfAccountId(kind, data->GetId());
    // Ids are unique per tree only: the record must be the account's own.
    return position >= 0 && NodeDataOf(GetAccountNode(kind, position)) == data ? position : -1;
}

int TKAList::GetAttrib(int kind, int position) const
{
    const TKAEntry* entry = At(kind, position);
    return entry ? entry->attribute : 0;
}

bool TKAList::HasFlag(int kind, int position, std::uint8_t bit) const
{
    const TKAEntry* entry = At(kind, position);
    return entry && (entry->flags & bit) != 0;
}

bool TKAList::IsErloes(int kind, int position) const
{
    return HasFlag(kind, position, kKAFlagErloes);
}

bool TKAList::IsZDMode(int kind, int position) const
{
    return HasFlag(kind, position, kKAFlagZD);
}

bool TKAList::UsesPriceIndex(int kind, int position) const
{
    return HasFlag(kind, position, kKAFlagPriceIndex);
}

bool TKAList::UsesStock(int kind, int position) const
{
    return HasFlag(kind, position, kKAFlagStock);
}

bool TKAList::IsRueckstellung(int kind, int position) const
{
    return HasFlag(kind, position, kKAFlagProvisions);
}

void TKAList::BookNeutralAccounts(calc::TCalcResults* results)
{
    if (m_model)
        m_model->OwnAccountPosting().BookNeutralAccounts(results);
}

QString TKAList::GetAccountName(int kind, int position) const
{
    const TKAEntry* entry = At(kind, position);
    return entry && entry->node ? entry->node->GetCaption() : QString();
}

model::TNode* TKAList::GetAccountNode(int kind, int position) const
{
    const TKAEntry* entry = At(kind, position);
    return entry ? entry->node : nullptr;
}

std::int32_t TKAList::GetStockArticle(int kind, int position) const
{
    const TKAEntry* entry = At(kind, position);
    model::TAlea* store = NodeStore();
    if (!entry || !store)
        return -1;
    // The article is kept in the node store under the account's id, not in the list entry. A
    // missing object or one of another type gives -1.
    model::TAleaObjectRef cell(store->GetObject({entry->id}, true));
    const auto* account = dynamic_cast<const TKAObject*>(cell.get());
    return account ? account->stockArticle : -1;
}

model::TSourceRec TKAList::GetFormula(int kind, int position) const
{
    const TKAEntry* entry = At(kind, position);
    model::TAlea* store = NodeStore();
    if (!entry || !store)
        return {};
    model::TAleaObjectRef cell(store->GetObject({entry->id}, true));
    const auto* account = dynamic_cast<const TKAObject*>(cell.get());
    // The formula is returned by value, taken while the cell still refers to the object.
    return account ? account->formula : model::TSourceRec{};
}

int TKAList::GetTableRow(int kind, int position) const
{
    const TKAEntry* entry = At(kind, position);
    if (!entry)
        return -1;
    const int index = AbsoluteIndex(entry->node);
    // Rows are the pre-order index shifted by 5, so the structure's root at index 0 is in row 5
    // and the node at index 3 in row 8.
    return index >= 0 ? index + 5 : -1;
}

std::unique_ptr<model::TAleaZD> TKAList::GetGlobalZD(int kind, int position) const
{
    const TKAEntry* entry = At(kind, position);
    if (!entry)
        return nullptr;
    if (model::TAlea* cube = KAZDCube()) {
        model::TAleaObjectRef cell(cube->GetObject({entry->id}, false));
        // The caller gets an object of its own built from the cube's curve. Null comes back just
        // for an account that is not listed; an account without a curve gets a blank one.
        if (const auto* zd = dynamic_cast<const model::TAleaZD*>(cell.get()))
            return std::make_unique<model::TAleaZD>(zd->ZD());
    }
    // A list without a model has no horizon: its blank curve holds no periods.
    return std::make_unique<model::TAleaZD>(m_model ? m_model->Time().GetPeriodCount() : 0);
}

void TKAList::SetAttrib(int kind, int position, int value)
{
    if (TKAEntry* entry = At(kind, position))
        entry->attribute = static_cast<std::uint8_t>(value);
}

std::optional<std::pair<int, int>> TKAList::FindAccount(std::int32_t id) const
{
    // Kinds are searched in ascending order and the first match wins.
    for (int kind = 0; kind < kKAKindCount; ++kind) {
        const int position = IndexOfAccountId(kind, id);
        if (position >= 0)
            return std::make_pair(kind, position);
    }
    return std::nullopt;
}

model::TNode* TKAList::FindNodeById(std::int32_t id) const
{
    const auto found = FindAccount(id);
    return found ? GetAccountNode(found->first, found->second) : nullptr;
}

// ------------------------------------------------------------ counters

std::int32_t TKAList::GetUsedCount(int kind) const
{
    return ValidKind(kind) ? m_used[std::size_t(kind)] : 0;
}

void TKAList::SetCheckState(int group, int item, int state) const
{
    // Without a model there is no one to tell, so the state is dropped.
    if (m_model)
        emit m_model->checkStateChanged(group, item, state);
}

void TKAList::SetUsedCount(int kind, std::int32_t n)
{
    if (!ValidKind(kind))
        return;
    const std::int32_t value = CheckedCount(n);
    m_used[std::size_t(kind)] = value;
    // The check list knows the used direct and the used structure accounts;
    // key and neutral accounts only count.
    if (kind != kKADirect && kind != kKAStructure)
        return;
    // State 1 means none used, 0 all used, 2 some used. With 5 listed accounts, 0 used gives 1, 3
    // give 2 and 5 give 0. Zero is tested first, so an empty list reads as none used and not as
    // all used.
    const int state = value == 0 ? 1 : value == GetCount(kind) ? 0 : 2;
    SetCheckState(kCheckUsed, kind == kKADirect ? kCheckUsedDirect : kCheckUsedStructure, state);
}

void TKAList::RefreshUsedCount(int kind)
{
    // Stores the same counter again to work out the check state anew, which is needed when the
    // number of listed accounts has changed but the number of used ones has not.
    SetUsedCount(kind, GetUsedCount(kind));
}

// Moves an account's link count by delta and adjusts the used counter just when the account goes
// from unused to used or back. From 0 with +2 the counter rises by one; from 2 to 5 it stays.
void TKAList::ChangeLinkCount(int kind, std::int32_t id, int delta)
{
    const TKAEntry* entry = At(kind, IndexOfAccountId(kind, id));
    TNodeData* data = entry ? NodeDataOf(entry->node) : nullptr;
    if (!data)
        return;
    const int old = data->GetLinkCount();
    const std::int64_t sum = std::int64_t(old) + delta;
    // The sum is formed in 64 bits so that it cannot overflow before it is limited to 0 to 32767.
    // A count of 3 with delta -5 gives -2, is stored as 0 and lowers the used counter by one.
    const int now = int(std::clamp<std::int64_t>(sum, 0, std::numeric_limits<std::int16_t>::max()));
    std::int32_t used = GetUsedCount(kind);
    // Worked out before anything changes: a counter at its cap raises and
    // leaves link count and counter as they were.
    if (old == 0 && delta > 0)
        used = MovedCount(used, +1);
    // A count that reaches 0 from above stops the account's use, also when
    // the delta would have taken it below 0.
    else if (old > 0 && now == 0)
        used = MovedCount(used, -1);
    data->SetLinkCount(now);
    SetUsedCount(kind, used);
}

// ------------------------------------------------------------ changes

void TKAList::AddElements(int kind, std::int32_t id, const QString& name) const
{
    // Key accounts get a PARAM element, direct accounts EK and PARAM, structure accounts PARAM and
    // GK, and neutral accounts none. RemoveElements has to follow the same table, or elements
    // would be left behind.
    model::TAlea* resu = GKResuCube();
    const auto addParam = [&] {
        if (resu)
            resu->AddElement(resu->NewElement(kDimParam, id, name));
    };
    switch (kind) {
    case kKAKey:
        addParam();
        break;
    case kKADirect:
        AddDimElement(EKDims(), kDimEK, id, name);
        addParam();
        break;
    case kKAStructure:
        addParam();
        AddDimElement(GKDims(), kDimGK, id, name);
        break;
    default:
        break;
    }
}

void TKAList::RemoveElements(int kind, std::int32_t id) const
{
    model::TAlea* resu = GKResuCube();
    const auto removeParam = [&] {
        if (resu)
            resu->DeleteElement(kDimParam, id);
    };
    // Mirrors the cases of AddElements; a new kind of element has to be entered in both.
    switch (kind) {
    case kKAKey:
        removeParam();
        break;
    case kKADirect:
        if (model::TDimensionList* dims = EKDims())
            dims->DeleteElement(kDimEK, id);
        removeParam();
        break;
    case kKAStructure:
        removeParam();
        if (model::TDimensionList* dims = GKDims())
            dims->DeleteElement(kDimGK, id);
        break;
    default:
        break;
    }
}

void TKAList::AddAccount(const TKAInhalt& account)
{
    const int kind = account.GetKAArt();
    if (!ValidKind(kind))
        return;
    TEntries& entries = m_lists[std::size_t(kind)];
    // An account is listed once.
    if (IndexOfAccountId(kind, account.GetId()) >= 0)
        return;
    TKAEntry entry;
    entry.attribute = static_cast<std::uint8_t>(account.GetAttrib());
    // Neutral accounts start with the ZD flag whatever the account says. Of the account's own
    // flags just Erloes is taken here; the others arrive through TakeFlags.
    entry.flags = static_cast<std::uint8_t>((kind == kKANeutral ? kKAFlagZD : 0)
                                            | (account.IsErloes() ? kKAFlagErloes : 0));
    entry.id = account.GetId();
    entry.node = account.Node();
    InsertInTreeOrder(entries, entry);
    AddElements(kind, entry.id, account.GetName());
    if (kind == kKADirect || kind == kKAStructure) {
        // The list has grown, so the share of used accounts changes: 3 used of 3 is state 0, but
        // after a fourth account is added it is state 2.
        RefreshUsedCount(kind);
        SetCheckState(kCheckAccounts, kind == kKADirect ? kCheckDirectAccounts : kCheckStructureAccounts, 0);
    }
}

void TKAList::RemoveAccount(const TKAInhalt& account)
{
    const int kind = account.GetKAArt();
    const int position = IndexOfAccountId(kind, account.GetId());
    if (position < 0)
        return;
    TEntries& entries = m_lists[std::size_t(kind)];
    // A copy, because erasing moves the later entries and a reference would then name another
    // account or none.
    const TKAEntry entry = entries[std::size_t(position)];
    entries.erase(entries.begin() + position);
    RemoveElements(kind, entry.id);
    if (kind == kKADirect || kind == kKAStructure) {
        // The link count is read from the node's data, so the node must still exist when this is
        // called. The entry's own node steps in when the account carries none.
        const TNodeData* data = NodeDataOf(account.Node() ? account.Node() : entry.node);
        // An account with links was counted as used and has to leave the counter too. The entry is
        // already erased, so the state is judged against the shorter list: removing a used account
        // from 3 listed and 2 used leaves 1 of 2, state 2.
        if (data && data->GetLinkCount() > 0)
            SetUsedCount(kind, GetUsedCount(kind) - 1);
        if (entries.empty())
            SetCheckState(kCheckAccounts, kind == kKADirect ? kCheckDirectAccounts : kCheckStructureAccounts, 1);
    }
}

void TKAList::ReplaceAccount(const TKAInhalt& oldAccount, const TKAInhalt& newAccount)
{
    const int kind = oldAccount.GetKAArt();
    TKAEntry* entry = At(kind, IndexOfAccountId(kind, oldAccount.GetId()));
    if (!entry)
        return;
    // The new account is the old one's only child: it stands where the old
    // one stood among the listed accounts, and the list stays in order.
    entry->id = newAccount.GetId();
    // Id and node are overwritten in place, so the new account takes over the old one's position,
    // attribute and flags.
    entry->node = newAccount.Node();
    AddElements(newAccount.GetKAArt(), newAccount.GetId(), newAccount.GetName());
    if (kind == kKADirect || kind == kKAStructure)
        RefreshUsedCount(kind);
}

void TKAList::ChangeKind(const TKAInhalt& account, int oldKind, int newKind)
{
    if (oldKind == newKind || !ValidKind(oldKind) || !ValidKind(newKind))
        return;
    const int position = IndexOfAccountId(oldKind, account.GetId());
    if (position < 0)
        return;
    TEntries& from = m_lists[std::size_t(oldKind)];
    // Copied before the erase; attribute, flags and node move unchanged to the list of the new
    // kind.
    const TKAEntry entry = from[std::size_t(position)];
    from.erase(from.begin() + position);
    RemoveElements(oldKind, entry.id);
    // The position is searched afresh, since the place in the old list says nothing about the
    // place among the accounts of the new kind.
    InsertInTreeOrder(m_lists[std::size_t(newKind)], entry);
    AddElements(newKind, entry.id, account.GetName());
}

void TKAList::TakeFlags(const TKAInhalt& account)
{
    const int kind = account.GetKAArt();
    if (kind < kKADirect || kind > kKANeutral)
        return;
    // Replaces just the bits in kTakenFlags and keeps the rest, so an Erloes flag set by
    // AddAccount survives whatever the account's flags hold.
    if (TKAEntry* entry = At(kind, IndexOfAccountId(kind, account.GetId())))
        entry->flags = static_cast<std::uint8_t>((entry->flags & ~kTakenFlags) | (account.GetFlags() & kTakenFlags));
}

TReferenceList TKAList::GetReferenceList(int kind, TReferenceList list, bool byId, std::int32_t excludedId,
                                         const model::TNode* excludedNode) const
{
    // Appends the accounts of one kind to the list the caller passed in. With exclude set, one
    // account is left out, matched by id or by node depending on byId.
    const auto append = [&](int listKind, const QString& prefix, bool exclude) {
        for (const TKAEntry& entry : m_lists[std::size_t(listKind)]) {
            if (exclude && (byId ? entry.id == excludedId : entry.node == excludedNode))
                continue;
            const TNodeData* data = NodeDataOf(entry.node);
            // Captions are cut to 255 characters. An entry without node data still appears, with
            // kNoHandle in place of a handle.
            list.push_back(TReferenceEntry{1, prefix, entry.node ? entry.node->GetCaption().left(255) : QString(),
                                           data ? data->Handle() : model::kNoHandle});
        }
    };
    const QString es = QStringLiteral("ES : ");
    const QString dk = QStringLiteral("DK : ");
    const QString sk = QStringLiteral("SK : ");
    switch (kind) {
    case kKAKey:
        append(kKAKey, es, true);
        append(kKADirect, dk, true);
        break;
    case kKADirect:
        append(kKADirect, dk, true);
        break;
    case kKAStructure:
        // Direct accounts are listed in full for a structure account; the exclusion applies to the
        // structure accounts alone.
        append(kKADirect, dk, false);
        append(kKAStructure, sk, true);
        break;
    case kKANeutral:
        append(kKADirect, dk, true);
        append(kKAStructure, sk, true);
        break;
    default:
        break;
    }
    return list;
}

void TKAList::Clear()
{
    for (TEntries& entries : m_lists)
        entries.clear();
    // The counters describe the lists and go back to 0 with them. Dimension elements and
    // check-list states are not touched here.
    m_used.fill(0);
}

// ------------------------------------------------------------ file

QString TKAList::GetFileName() const
{
    return platform::WithTrailingSeparator(m_folder) + kFileName;
}

void TKAList::LoadFromFile()
{
    // The accounts tree must already hold its nodes, since the file names them by index. A failure
    // is passed on to the caller as an exception.
    LoadFromBytes(platform::ReadFileBytes(GetFileName()));
}

void TKAList::SaveToFile() const
{
    platform::WriteFileBytes(GetFileName(), SaveToBytes(), platform::FileSync::None);
}

QByteArray TKAList::SaveToBytes() const
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    // The layout is four counters, then for each kind a count and its entries. With 4-byte
    // integers an empty list takes 16 + 4 * 4 = 32 bytes.
    for (std::int32_t used : m_used)
        writer.WriteI32(used);
    for (const TEntries& entries : m_lists) {
        // An entry whose node has left the tree could never be read back;
        // it is not written, so the project stays loadable.
        std::vector<std::pair<const TKAEntry*, int>> written;
        for (const TKAEntry& entry : entries) {
            const int index = AbsoluteIndex(entry.node);
            if (index >= 0)
                written.emplace_back(&entry, index);
        }
        // The count covers the entries really written. Counting the skipped ones would make the
        // reader take the following bytes for entries.
        writer.WriteI32(std::int32_t(written.size()));
        for (const auto& [entry, index] : written) {
            // An entry takes 1 + 1 + 4 + 4 = 10 bytes. LoadFromBytes reads the fields in this same
            // order, so both must change together, along with kEntrySize.
            writer.WriteU8(entry->attribute);
            writer.WriteU8(entry->flags);
            writer.WriteI32(entry->id);
            writer.WriteI32(index);
        }
    }
    return bytes;
}

void TKAList::LoadFromBytes(const QByteArray& bytes)
{
    platform::BinaryReader reader(bytes);
    // Everything is read into local variables first, so a file that is rejected halfway leaves the
    // current lists and counters as they were.
    std::array<std::int32_t, 4> used{};
    for (std::int32_t& counter : used) {
        // The counters are moved one by one later on; one above the cap would
        // run them out of range. A negative one reads as 0, as it always did.
        const std::int32_t stored = reader.ReadI32();
        if (stored > kMaxStoredCount)
            BadFile();
        counter = std::max(stored, 0);
    }
    std::array<TEntries, 4> lists;
    for (TEntries& entries : lists) {
        const std::int32_t count = reader.ReadI32();
        // Compares the count with the bytes left before reserving memory, multiplying in 64 bits
        // to avoid overflow. A count of 1000 with 50 bytes left is rejected here.
        if (count < 0 || static_cast<qint64>(count) * kEntrySize > reader.Remaining())
            BadFile();
        entries.reserve(std::size_t(count));
        for (std::int32_t i = 0; i < count; ++i) {
            TKAEntry entry;
            entry.attribute = reader.ReadU8();
            entry.flags = reader.ReadU8();
            entry.id = reader.ReadI32();
            // The index is resolved against the tree as it is now, so it names the right node just
            // when the tree has the same order as at saving.
            entry.node = NodeAtAbsoluteIndex(reader.ReadI32());
            // An entry must name a node of the accounts tree.
            if (!entry.node)
                BadFile();
            entries.push_back(entry);
        }
    }
    // The order in the file is not relied on: InsertInTreeOrder searches by halves and would
    // misplace later accounts in an unsorted list.
    for (TEntries& entries : lists)
        Sort(entries);
    // Reached after all checks have passed; lists and counters are replaced together.
    m_lists = std::move(lists);
    m_used = used;
}

} // namespace structure
