/*
 * Spreads collected direct-cost series over the cost-centre leaves. Distribute descends the tree
 * and calls BookDirectCosts at each leaf, which takes the entries aimed at that node whole and a
 * proportional part of those aimed at a parameter. BookEntry then adds the amounts to the result
 * cube for the leaf and its ancestors, and to the BAB cube when there is one. The entry list is
 * shared state: node entries leave it once booked, parameter entries stay because every leaf still
 * needs its part.
 */
#include "structure/directcosts.h"

#include "calc/babcube.h"
#include "calc/calcform.h"
#include "calc/calcresults.h"
#include "model/aleaobject.h"
#include "model/tree.h"
#include "platform/uiservices.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/planmodel.h"
#include "structure/tabinhalt.h"

#include <algorithm>

namespace structure {

namespace {

// Returns a copy the caller may change freely; nullptr when the cell is absent or holds another
// class.
std::unique_ptr<model::TRealList> Stored(model::TAlea& cube, std::int32_t node, std::int32_t account)
{
    model::TAleaObjectRef stored(cube.GetObject({node, account}, false));
    const auto* list = dynamic_cast<const model::TAleaRealList*>(stored.get());
    return list ? std::make_unique<model::TRealList>(list->Values()) : nullptr;
}

// Adds the series into the cell (node, account), made empty when absent.
void AddInto(model::TAlea& cube, std::int32_t node, std::int32_t account, const model::TRealList& series)
{
    std::unique_ptr<model::TRealList> stored = Stored(cube, node, account);
    if (!stored)
        stored = std::make_unique<model::TRealList>(series.Count());
    stored->Add(&series);
    // A sum that cancels out to zero is passed on as nullptr instead of a series of zeros.
    if (stored->IsZero()) {
        cube.SetObject({node, account}, nullptr);
        return;
    }
    const model::TAleaRealList cell(*stored);
    cube.SetObject({node, account}, &cell);
}

void ProcessEvents() { platform::Ui().ProcessEvents(); }

// Compares the account id literally. The -1 that stands for any account in Find has no such
// meaning for AddSeries and RemoveEntries.
bool SameKey(const TEKEntry& entry, std::int32_t accountId, std::uint8_t kind, std::int32_t targetId)
{
    return entry.accountId == accountId && entry.targetKind == kind && entry.targetId == targetId;
}

} // namespace

// ------------------------------------------------------------ the list

void TEKList::AddSeries(std::int32_t accountId, std::uint8_t targetKind, std::int32_t targetId,
                        const model::TRealList* series)
{
    if (!series)
        return;
    for (const auto& entry : m_entries)
        if (SameKey(*entry, accountId, targetKind, targetId)) {
            // Lengthens the stored series first so that the added one fits: 12 periods plus a
            // series of 24 give 24. A shorter series leaves the count as it is.
            if (entry->series.Count() < series->Count())
                entry->series.SetCount(series->Count());
            entry->series.Add(series);
            return;
        }
    m_entries.push_back(std::make_unique<TEKEntry>(TEKEntry{accountId, targetKind, targetId, *series}));
}

// The first match in order of insertion wins. The pointer belongs to the list: it survives
// AddSeries, since entries are held by unique_ptr, but not the removal of its entry.
const TEKEntry* TEKList::Find(std::int32_t accountId, std::uint8_t targetKind, std::int32_t targetId) const
{
    for (const auto& entry : m_entries)
        if (entry->targetKind == targetKind && entry->targetId == targetId
            && (accountId == -1 || entry->accountId == accountId))
            return entry.get();
    return nullptr;
}

void TEKList::RemoveEntries(std::int32_t accountId, std::uint8_t targetKind, std::int32_t targetId)
{
    std::erase_if(m_entries,
                  [&](const std::unique_ptr<TEKEntry>& entry) { return SameKey(*entry, accountId, targetKind, targetId); });
}

// Hands out copies, so a caller can remove entries from the list while walking the result.
std::vector<TEKEntry> TEKList::EntriesFor(std::uint8_t kind, std::int32_t targetId) const
{
    std::vector<TEKEntry> found;
    for (const auto& entry : m_entries)
        if (entry->targetKind == kind && entry->targetId == targetId)
            found.push_back(*entry);
    return found;
}

// ------------------------------------------------------------ the distribution

void TDirectCosts::Distribute(TKSTInhalt& contents, calc::TCalcForm* calcForm, calc::TCalcResults* results)
{
    model::TNode* node = contents.Node();
    if (!node)
        return;
    if (!node->HasChildren()) {
        BookDirectCosts(contents, calc::FindBABCube(results));
        return;
    }
    // Cancelling is tested before each child; amounts already booked stay in the cubes.
    for (int i = 0; i < node->ChildCount() && !calc::IsCancelled(calcForm); ++i) {
        ProcessEvents();
        TKSTInhalt child(m_model, node->GetChild(i));
        // The parent must be set before descending, because BookEntry climbs this chain to reach
        // the ancestors. The pointer stays valid since contents outlives the recursive call.
        child.SetParent(&contents);
        Distribute(child, calcForm, results);
        ProcessEvents();
    }
}

void TDirectCosts::BookDirectCosts(TKSTInhalt& leaf, calc::TBABCube* cube)
{
    const std::int32_t nodeId = leaf.GetId();

    if (!m_list.IsEmpty())
        for (const TEKEntry& entry : m_list.EntriesForNode(nodeId)) {
            BookEntry(leaf, entry, entry.series, cube);
            // Removed once booked, so a second visit to the node can't book it again. When this
            // empties the list, the parameter pass below is skipped.
            m_list.RemoveEntries(entry.accountId, entry.targetKind, entry.targetId);
        }

    if (m_list.IsEmpty())
        return;
    const TKSTParamList& params = m_model.KSTParams();
    for (int p = 0; p < params.Count(); ++p) {
        const std::int32_t paramId = params.GetParam(p)->GetId();
        // Looked up before the totals because LeafTotal walks the whole tree, which is wasted work
        // for a parameter without entries.
        const std::vector<TEKEntry> entries = m_list.EntriesForParam(paramId);
        if (entries.empty())
            continue;
        const std::unique_ptr<model::TRealList> total = LeafTotal(paramId);
        const std::unique_ptr<model::TRealList> own = leaf.GetParamValues(paramId, -1, true);
        if (!total || !own)
            continue;
        for (const TEKEntry& entry : entries) {
            model::TRealList share(entry.series.Count());
            // Each period is split on its own: with 30 at this leaf, 120 over all leaves and an
            // amount of 1000, the leaf gets 30 / 120 * 1000 = 250. A period whose total is 0 is
            // skipped, which avoids the division by zero.
            for (int i = 0; i < share.Count(); ++i)
                if (total->GetItem(i) != 0)
                    share.SetItem(i, own->GetItem(i) / total->GetItem(i) * entry.series.GetItem(i));
            BookEntry(leaf, entry, share, cube);
        }
    }
}

void TDirectCosts::BookEntry(TKSTInhalt& leaf, const TEKEntry& entry, const model::TRealList& amounts,
                             calc::TBABCube* cube)
{
    TKAList& accounts = m_model.Accounts();
    model::TAlea& resu = m_model.Cube(kGKResuCube);
    // A negative position means the account is not in the direct-cost list; the amounts then still
    // go to the result cube, but not to the BAB cube.
    const int position = accounts.IndexOfAccountId(kKADirect, entry.accountId);
    AddInto(resu, leaf.GetId(), entry.accountId, amounts);
    if (cube && position >= 0) {
        cube->AddAccountElement(leaf.Node(), calc::kAccountDirect, position);
        // The increment: the cube adds what it is given.
        cube->Book(leaf.Node(), 0, &amounts, accounts.IsErloes(kKADirect, position) ? 1 : 0, calc::kAccountDirect,
                   position);
    }
    // AddDirectCostsToAncestors
    if (amounts.IsZero())
        return;
    // Starts above the leaf, which already has its amounts. Each ancestor receives the same
    // series, so an inner node accumulates what is booked to the leaves below it.
    for (TTabInhalt* ancestor = leaf.Parent(); ancestor; ancestor = ancestor->Parent()) {
        AddInto(resu, ancestor->GetId(), entry.accountId, amounts);
        ProcessEvents();
    }
}

// Sums the parameter over the leaves of the entire cost-centre tree, even when Distribute was
// started on a subtree. The result is nullptr when no leaf has values, and the caller then skips
// the parameter.
std::unique_ptr<model::TRealList> TDirectCosts::LeafTotal(std::int32_t paramId) const
{
    std::unique_ptr<model::TRealList> total;
    std::vector<model::TNode*> pending{m_model.Strukt(StructureKind::KST).Root()};
    while (!pending.empty()) {
        model::TNode* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        if (node->HasChildren()) {
            // Pushed last to first, so the first child is popped next and leaves are visited in
            // tree order.
            for (int i = node->ChildCount() - 1; i >= 0; --i)
                pending.push_back(node->GetChild(i));
            continue;
        }
        TKSTInhalt contents(m_model, node);
        // Must read the values just as BookDirectCosts does for the single leaf, or the shares of
        // all leaves would no longer add up to the whole amount.
        std::unique_ptr<model::TRealList> values = contents.GetParamValues(paramId, -1, true);
        if (!values)
            continue;
        if (!total)
            total = std::move(values);
        else
            total->Add(values.get());
    }
    return total;
}

} // namespace structure
