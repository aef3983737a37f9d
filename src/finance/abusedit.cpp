// The register's edit: what its dialog edits, read from the tables, held to
// the rules of the groups and assets, and written as one change.

#include "finance/abus.h"

#include "calc/vari.h"
#include "finance/abucalc.h"
#include "model/horizon.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"

#include <algorithm>
#include <set>
#include <type_traits>

namespace finance {

// Keeps what the register has loaded (a caller's cost centre) while the
// edit reads or writes cost centres of its own, and gives it back.
class TKeepLoaded {
public:
    // Takes the register's loaded cost centres out by swap, so m_loaded is empty when the edit
    // starts to load its own. The context and whether an item query was open are noted here,
    // because loading may change both.
    explicit TKeepLoaded(TAbus& abus)
        : m_abus(abus), m_context(abus.m_contextKst), m_hadQuery(abus.m_itemQuery != nullptr)
    {
        m_saved.swap(abus.m_loaded);
    }
    ~TKeepLoaded()
    {
        // Must come before the swap: it frees what the edit loaded. Run after the swap, it would
        // free the caller's groups instead.
        m_abus.FreeGroups();
        m_abus.m_loaded.swap(m_saved);
        m_abus.m_contextKst = m_context;
        // A query the caller already had open stays open; one opened while this object lived is
        // closed with it.
        if (!m_hadQuery)
            m_abus.CloseItemQuery();
    }
    // A copy would give the saved state back a second time, so one object stands for one stay.
    TKeepLoaded(const TKeepLoaded&) = delete;
    TKeepLoaded& operator=(const TKeepLoaded&) = delete;

private:
    TAbus& m_abus;
    // Owns the caller's cost centres while this object lives. Pointers to them stay valid, since
    // the swap moves the vector's contents and not the entries.
    std::vector<std::unique_ptr<TAbuKST>> m_saved;
    std::int32_t m_context;
    bool m_hadQuery;
};

namespace {

// Gives a pointer into the range, or nullptr when nothing matches. For a const range the pointer
// is const too. Adding to or erasing from the vector can invalidate it, so it is for immediate
// use.
template <class Range, class Pred>
auto FindIn(Range& range, Pred pred) -> decltype(&*range.begin())
{
    const auto it = std::find_if(range.begin(), range.end(), pred);
    return it == range.end() ? nullptr : &*it;
}

const TRegisterGroup* GroupOf(const TAbusValues& value, std::int32_t id)
{
    return FindIn(value.groups, [id](const TRegisterGroup& g) { return g.id == id; });
}

const TRegisterCostCentre* CostCentreOf(const TAbusValues& value, std::int32_t kst)
{
    return FindIn(value.costCentres, [kst](const TRegisterCostCentre& c) { return c.kst == kst; });
}

// An asset is looked up by group and id together, so the same id under another group does not
// match.
const TRegisterAsset* AssetOf(const TRegisterCostCentre& costCentre, std::int32_t groupId, std::int32_t id)
{
    return FindIn(costCentre.assets,
                  [&](const TRegisterAsset& a) { return a.groupId == groupId && a.id == id; });
}

// A loaded cost centre as the edit holds it; a group the edit holds
// already keeps its edits.
void TakeCostCentre(TAbusValues& value, const TAbuKST& entry)
{
    TRegisterCostCentre costCentre;
    costCentre.kst = entry.GetID();
    costCentre.name = entry.GetName();
    for (int i = 0; i < entry.GroupCount(); ++i) {
        const TAbuGroupe& group = *entry.Group(i);
        costCentre.groups.push_back(group.GetID());
        // Groups are held once for the whole edit, while each cost centre lists just their ids. If
        // cost centres 10 and 20 both load group 7, the second pass adds 7 to the list of 20 but
        // leaves the group value taken with 10 as it is.
        if (!value.Group(group.GetID()))
            value.groups.push_back({group.GetID(), false, false, group.GetUseCount(), group.Values(), 0});
        for (const std::unique_ptr<TAbuItem>& item : group.Items())
            costCentre.assets.push_back(
                {item->GetID(), group.GetID(), false, false, item->Values(), item->GetAbzugskapital()});
    }
    // A group of all cost centres made in this edit is listed here too.
    if (costCentre.kst != kKSTZwischenablage)
        for (const TRegisterGroup& group : value.groups)
            if (group.isNew && group.value.kst == kKSTAll)
                costCentre.groups.push_back(group.id);
    // Added last, after the loops above have filled the lists, because the local is moved from
    // here.
    value.costCentres.push_back(std::move(costCentre));
}

template <class Field>
model::TApplyResult<TAbusField> At(const model::TApplyResult<Field>& broken, TAbusField place)
{
    // The choice has to be made at compile time: the two field types differ, and the assignment of
    // the branch not taken would not compile for the other type.
    if constexpr (std::is_same_v<Field, TAssetField>)
        place.assetField = broken.field;
    else
        place.groupField = broken.field;
    return {broken.message, place};
}

} // namespace

TRegisterAsset* TRegisterCostCentre::Asset(std::int32_t groupId, std::int32_t id)
{
    return FindIn(assets, [&](const TRegisterAsset& a) { return a.groupId == groupId && a.id == id; });
}

TRegisterCostCentre* TAbusValues::CostCentre(std::int32_t kst)
{
    return FindIn(costCentres, [kst](const TRegisterCostCentre& c) { return c.kst == kst; });
}

TRegisterGroup* TAbusValues::Group(std::int32_t id)
{
    return FindIn(groups, [id](const TRegisterGroup& g) { return g.id == id; });
}

bool TAbus::ShowDialog(std::int32_t kst, const QString& caption)
{
    // The request is a local that holds a pointer to this register, so it is valid only until Edit
    // returns.
    TAbusEditRequest request{this, kst, caption};
    return platform::Ui().Edit(kAbusEditorKind, request);
}

std::vector<std::int32_t> TAbus::CostCentresOf(std::int32_t context) const
{
    // A single cost centre stands for itself, without a look at the tree. Only kKSTAll is spread
    // out: first kKSTZwischenablage, then the leaves in tree order, leaving out a leaf without
    // node data.
    if (context != kKSTAll)
        return {context};
    std::vector<std::int32_t> ids{kKSTZwischenablage};
    for (const model::TNode* leaf : LeafCostCentres(m_model))
        if (const structure::TNodeData* data = structure::NodeDataOf(leaf))
            ids.push_back(data->GetId());
    return ids;
}

TAbusValues TAbus::Values(std::int32_t context)
{
    TAbusValues value;
    ReadValues(value, context);
    return value;
}

void TAbus::ReadValues(TAbusValues& value, std::int32_t context)
{
    for (const std::int32_t kst : CostCentresOf(context)) {
        // A cost centre the edit holds already is not read again, so its edits survive and a
        // repeated call adds no duplicates.
        if (value.CostCentre(kst))
            continue;
        // Set up anew for each cost centre, so the groups loaded for one are freed before the next
        // is read.
        TKeepLoaded keep(*this);
        for (const std::unique_ptr<TAbuKST>& entry : LoadGroups(kst, false))
            if (entry->GetID() == kst)
                TakeCostCentre(value, *entry);
    }
}

TAssetGroupValue TAbus::NewGroupValue(std::int32_t kst) const
{
    // The defaults come from a temporary group without an owner; nothing is added to the register
    // until StoreValues runs.
    TAssetGroupValue value = TAbuGroupe(nullptr).Values();
    value.kst = kst;
    value.variants = {};
    // A new group belongs to the current variant alone. With slot 2, only variants[2] is set; a
    // slot outside the array leaves them all unset.
    const int slot = m_model.Vari().GetCurrentSlot();
    if (slot >= 0 && slot < int(value.variants.size()))
        value.variants[std::size_t(slot)] = true;
    return value;
}

TAssetValue TAbus::NewAssetValue(const TAssetGroupValue& group) const
{
    TAssetValue value = TAbuItem(nullptr, nullptr).Values();
    const model::TTime& time = m_model.Time();
    // Dates are month numbers relative to the horizon. With a begin month of 24 and an end month
    // of 83, the asset is invested in 24, commissioned in 36 and has its disposal month at 95.
    value.abgang.month = static_cast<std::uint16_t>(time.GetEndMonth() + 12);
    value.inbetriebnahme = time.GetBeginMonth() + 12;
    value.investdatum = time.GetBeginMonth();
    value.nutzungsdauer = group.nutzungsdauer;
    return value;
}

TAbusValues TAbus::StoredLike(const TAbusValues& value)
{
    TAbusValues stored;
    // Reads the same cost centres in the same order as the edit holds them, so that the two values
    // can be compared as a whole with ==.
    for (const TRegisterCostCentre& costCentre : value.costCentres)
        ReadValues(stored, costCentre.kst);
    return stored;
}

model::TApplyResult<TAbusField> TAbus::Check(const TAbusValues& value)
{
    return CheckAgainst(value, StoredLike(value));
}

model::TApplyResult<TAbusField> TAbus::CheckAgainst(const TAbusValues& value, const TAbusValues& stored) const
{
    // A rule an entry broke already as it was read does not hold up the
    // edit of another one.
    for (const TRegisterGroup& group : value.groups) {
        TAbusField place;
        place.groupId = group.id;
        // Only the place of a message: a group shared by several cost centres is reported under
        // the first one that lists it.
        for (const TRegisterCostCentre& costCentre : value.costCentres)
            if (std::find(costCentre.groups.begin(), costCentre.groups.end(), group.id) != costCentre.groups.end()) {
                place.kst = costCentre.kst;
                break;
            }
        if (group.deleted) {
            // A deleted group is tested for use alone and never against the value rules. One made
            // in this edit can go freely, as it was never stored.
            if (!group.isNew && group.id != kPapierkorbGroupId && group.useCount != 0)
                return {QStringLiteral("Die Gruppe \"%1\" wird noch verwendet und kann nicht gelöscht werden.")
                            .arg(group.value.name),
                        place};
            continue;
        }
        const TRegisterGroup* was = GroupOf(stored, group.id);
        // Without a stored counterpart, as for a new group, the rules are checked in any case.
        if (was && was->value == group.value)
            continue;
        if (const auto broken = TAbuGroupe::Rules(group.value); !broken.Ok())
            return At(broken, place);
    }
    for (const TRegisterCostCentre& costCentre : value.costCentres) {
        const TRegisterCostCentre* storedCentre = CostCentreOf(stored, costCentre.kst);
        for (const TRegisterAsset& asset : costCentre.assets) {
            const TRegisterGroup* group = GroupOf(value, asset.groupId);
            // What is about to be deleted, directly or with its group, need not meet the rules.
            if (asset.deleted || (group && group->deleted))
                continue;
            const TRegisterAsset* was = storedCentre ? AssetOf(*storedCentre, asset.groupId, asset.id) : nullptr;
            if (was && was->value == asset.value)
                continue;
            if (const auto broken = TAbuItem::Rules(asset.value); !broken.Ok())
                return At(broken, TAbusField{costCentre.kst, asset.groupId, asset.id});
        }
    }
    return {};
}

model::TApplyResult<TAbusField> TAbus::Apply(const TAbusValues& value, TAbusIdMap* ids)
{
    // Read once and used twice: for the rules and for the test whether anything differs at all. An
    // edit equal to the tables returns without starting a change.
    const TAbusValues stored = StoredLike(value);
    auto result = CheckAgainst(value, stored);
    if (!result.Ok() || value == stored)
        return result;
    // The ids are collected in a local first, so a refused change leaves the caller's map
    // untouched.
    TAbusIdMap given;
    if (!m_model.Watcher().Change([&] { StoreValues(value, given); }, shell::ChangeKind::Uncommitted)) {
        result.refused = true;
        return result;
    }
    if (ids)
        *ids = std::move(given);
    result.changed = true;
    return result;
}

// Cost centre by cost centre: loaded, given the edit's groups and assets
// through their own setters, and written by SaveChanges. A group listed
// under several cost centres takes its value where it comes first; a later
// cost centre reads it as written.
void TAbus::StoreValues(const TAbusValues& value, TAbusIdMap& ids)
{
    // Held for the whole run, so the caller's groups come back on every way out, an exception
    // included.
    TKeepLoaded keep(*this);
    std::set<std::int32_t> groupsDone;
    for (const TRegisterCostCentre& costCentre : value.costCentres) {
        LoadGroups(costCentre.kst, false);
        TAbuKST* entry = nullptr;
        for (const std::unique_ptr<TAbuKST>& loaded : m_loaded)
            if (loaded->GetID() == costCentre.kst)
                entry = loaded.get();
        if (!entry)
            continue;
        // Groups go before assets: a new asset may lie in a group made in this same edit, whose
        // real id is known only once AddGroup has run.
        for (const std::int32_t id : costCentre.groups) {
            const TRegisterGroup* group = GroupOf(value, id);
            // The insert both asks and marks. For group 7 listed under 10 and 20 it succeeds under
            // 10 and fails under 20, so the value is set once and a new group is added once.
            if (!group || !groupsDone.insert(id).second)
                continue;
            if (group->isNew) {
                if (group->deleted)
                    continue;
                TAbuGroupe* added = AddGroup(costCentre.kst, nullptr);
                ids[id] = added->GetID();
                added->StoreValues(group->value);
                continue;
            }
            TAbuGroupe* live = entry->FindGroup(id);
            if (!live)
                continue;
            if (!(live->Values() == group->value)) {
                // The mode applies to this one StoreValues call and is set back to 0 right after
                // it. Any value other than 2 counts as 0.
                live->SetLifeChangeMode(group->lifeChangeMode == 2 ? 2 : 0);
                live->StoreValues(group->value);
                live->SetLifeChangeMode(0);
            }
            if (group->deleted)
                live->SetDeleted(true);
        }
        for (const TRegisterAsset& asset : costCentre.assets) {
            const TRegisterGroup* group = GroupOf(value, asset.groupId);
            // A deleted group takes its assets to the Papierkorb with it.
            if (group && group->deleted)
                continue;
            std::int32_t groupId = asset.groupId;
            // The edit's placeholder id is replaced by the one AddGroup gave. The map outlives the
            // single cost centre, so a group added under an earlier one is found here too. Without
            // an entry the group was not created, and the asset is passed over.
            if (IsProvisionalId(groupId)) {
                const auto given = ids.find(groupId);
                if (given == ids.end())
                    continue;
                groupId = given->second;
            }
            TAbuGroupe* live = entry->FindGroup(groupId);
            if (!live)
                continue;
            // An asset made and deleted within the same edit leaves no trace; otherwise its new id
            // is recorded before the values go in.
            if (asset.isNew) {
                if (asset.deleted)
                    continue;
                TAbuItem* item = NewAsset(*entry, *live, false);
                ids[asset.id] = item->GetID();
                item->StoreValues(asset.value);
                continue;
            }
            const auto& items = live->Items();
            const auto found = std::find_if(items.begin(), items.end(),
                                            [&](const std::unique_ptr<TAbuItem>& item) { return item->GetID() == asset.id; });
            if (found == items.end())
                continue;
            TAbuItem& item = **found;
            if (asset.deleted) {
                // Deletion wins over edits: changed values of a deleted asset are not stored.
                item.SetDeleted(true);
            } else if (!(item.Values() == asset.value)) {
                item.SetReserved(false);
                item.StoreValues(asset.value);
            }
        }
        // Inside the loop on purpose: the next LoadGroups must find this cost centre's changes
        // written, or a shared group would be read with its old value.
        SaveChanges();
    }
}

} // namespace finance
