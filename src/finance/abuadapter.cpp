#include "finance/abuadapter.h"

#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/datumsfunktionen.h"
#include "model/tree.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "shell/watchit.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <type_traits>

namespace finance {

namespace db = platform::db;

namespace {

// The node of the cost-centre tree below which new cost centres go.
constexpr std::int32_t kNewCostCentreParent = 10;

// The last item with the id; nullptr when none.
template <class Item>
Item* LastWithId(const std::vector<std::unique_ptr<Item>>& items, std::int32_t id)
{
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if ((*it)->ID == id)
            return it->get();
    return nullptr;
}

// Appends a copy of the working record under the next id, which the working
// record takes too.
template <class Item>
void AppendWorking(std::vector<std::unique_ptr<Item>>& items, std::type_identity_t<Item>& working,
                   std::int32_t& nextId)
{
    auto item = std::make_unique<Item>(static_cast<const Item&>(working));
    item->ID = nextId;
    working.ID = nextId;
    nextId = item->ID + 1;
    items.push_back(std::move(item));
}

void PreOrder(const model::TNode* node, std::vector<const model::TNode*>& out)
{
    for (const model::TNode* child = node ? node->GetFirstChild() : nullptr; child;
         child = node->GetNextChild(child)) {
        out.push_back(child);
        PreOrder(child, out);
    }
}

std::uint8_t AdapterKindToUmlage(std::uint8_t art)
{
    switch (art) {
    case kAdUmlageKT:
        return 1;
    case kAdUmlageParameter:
        return 2;
    case kAdUmlageKTGruppe:
        return 3;
    case kAdUmlageKostenstelle:
        return 4;
    default:
        return 0;
    }
}

std::uint8_t UmlageKindToAdapter(std::uint8_t kind)
{
    switch (kind) {
    case 1:
        return kAdUmlageKT;
    case 2:
        return kAdUmlageParameter;
    case 3:
        return kAdUmlageKTGruppe;
    case 4:
        return kAdUmlageKostenstelle;
    default:
        return kAdUmlageKeine;
    }
}

TAbuKST* LoadedEntry(TAbus& abus, std::int32_t kst)
{
    for (const std::unique_ptr<TAbuKST>& entry : abus.Loaded())
        if (entry->GetID() == kst)
            return entry.get();
    return nullptr;
}

// The last item of each id, as FindById answers it, for a load that looks up
// an id per row: a walk through the list per row would make a register of
// many thousand rows in as many cost centres load in quadratic time.
template <class Item>
std::unordered_map<std::int32_t, Item*> LastById(int count, const std::function<Item*(int)>& item)
{
    std::unordered_map<std::int32_t, Item*> byId;
    byId.reserve(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        byId[item(i)->ID] = item(i);
    return byId;
}

template <class Item>
Item* Lookup(const std::unordered_map<std::int32_t, Item*>& byId, std::int32_t id)
{
    const auto found = byId.find(id);
    return found != byId.end() ? found->second : nullptr;
}

// Keeps the register's counter above an id the adapter gave, so that the
// register never hands it out again.
void RaiseAssetCounter(TAbus& abus, std::int32_t id)
{
    while (abus.AssetCounter() <= id)
        abus.NextAssetID();
}

void RaiseGroupCounter(TAbus& abus, std::int32_t id)
{
    while (abus.GroupCounter() <= id)
        abus.NextGroupID();
}

QString TableRef(const TAbus& abus, const QString& table)
{
    return db::QuoteIdentifier(abus.FindWorkFile(table));
}

} // namespace

// ------------------------------------------------------------ cost centres

void TKostenstellenInterface::Clear()
{
    m_items.clear();
    m_nextId = 10;
}

void TKostenstellenInterface::Load()
{
    m_items.clear();
    std::vector<const model::TNode*> nodes;
    PreOrder(m_model.Strukt(structure::StructureKind::KST).Tree().GetRoot(), nodes);
    for (const model::TNode* node : nodes) {
        const structure::TNodeData* data = structure::NodeDataOf(node);
        if (!data)
            continue;
        auto item = std::make_unique<TKostenstellenItem>();
        item->ID = data->GetId();
        item->Name = node->GetCaption();
        if (item->ID >= m_nextId)
            m_nextId = item->ID + 1;
        m_items.push_back(std::move(item));
    }
}

TKostenstellenItem* TKostenstellenInterface::FindById(std::int32_t id) const
{
    return LastWithId(m_items, id);
}

bool TKostenstellenInterface::Add()
{
    AppendWorking(m_items, *this, m_nextId);
    return true;
}

bool TKostenstellenInterface::CreateCostCentre()
{
    structure::TStrukt& tree = m_model.Strukt(structure::StructureKind::KST);
    // An import makes thousands one after the other: the parent found for
    // the last one serves while the tree's structure is as that one left
    // it, since a search by id after each new node walks the whole tree.
    model::TNode* parent = m_parentVersion == tree.Tree().GetStructureVersion() ? m_parent : nullptr;
    const structure::TNodeData* known = structure::NodeDataOf(parent);
    if (!known || known->GetId() != kNewCostCentreParent)
        parent = tree.FindNodeById(kNewCostCentreParent);
    const structure::TNodeData* data = structure::NodeDataOf(parent);
    if (!parent || !data || !data->CanSubdivide() || !m_model.Watcher().IsWriteAllowed())
        return false;
    model::TNode* node = tree.AddChildNode(parent, Name);
    const structure::TNodeData* created = structure::NodeDataOf(node);
    if (!created)
        return false;
    m_parent = parent;
    m_parentVersion = tree.Tree().GetStructureVersion();
    if (!m_items.empty() && m_items.back()->Name == Name)
        m_items.back()->ID = created->GetId();
    ID = created->GetId();
    if (ID >= m_nextId)
        m_nextId = ID + 1;
    return true;
}

bool TKostenstellenInterface::IsLeaf(std::int32_t id) const
{
    const model::TNode* node = m_model.Strukt(structure::StructureKind::KST).FindNodeById(id);
    return node && !node->HasChildren();
}

// ------------------------------------------------------------ groups

void TAnlageGruppeInterface::SetNew(bool flag)
{
    New = flag;
    if (flag)
        Changed = true;
}

void TAnlageGruppeInterface::StoreCurrent()
{
    if (m_current)
        *m_current = static_cast<const TAnlageGruppeItem&>(*this);
}

void TAnlageGruppeInterface::LoadCurrent()
{
    if (m_current)
        Assign(*m_current);
}

TAnlageGruppeItem* TAnlageGruppeInterface::FindById(std::int32_t id)
{
    m_current = LastWithId(m_items, id);
    return m_current;
}

void TAnlageGruppeInterface::SelectById(std::int32_t id)
{
    Reset();
    for (const auto& item : m_items)
        if (item->ID == id) {
            Assign(*item);
            break;
        }
}

std::vector<TAnlageGruppeItem*> TAnlageGruppeInterface::GroupsOfKST(std::int32_t kst)
{
    std::vector<TAnlageGruppeItem*> result;
    for (const auto& item : m_items)
        if (item->GetKSTID() == kst) {
            result.push_back(item.get());
            Assign(*item);
        }
    return result;
}

bool TAnlageGruppeInterface::Exists() const
{
    // The cost centre first: an import asks this for each of thousands of
    // groups, most of them in other cost centres.
    return std::any_of(m_items.begin(), m_items.end(), [this](const auto& item) {
        return item->Kostenstelle == Kostenstelle && item->Name == Name;
    });
}

void TAnlageGruppeInterface::NewTemplate()
{
    Reset();
    const int slot = m_abus.Model().Vari().GetCurrentSlot();
    Varianten = std::uint8_t(1u << slot);
    New = true;
}

bool TAnlageGruppeInterface::Add()
{
    AppendWorking(m_items, *this, m_nextId);
    return true;
}

bool TAnlageGruppeInterface::DeleteWorking()
{
    bool found = false;
    for (auto it = m_items.begin(); it != m_items.end();) {
        if ((*it)->ID != ID) {
            ++it;
            continue;
        }
        found = true;
        if ((*it)->New) {
            if (m_current == it->get())
                m_current = nullptr;
            it = m_items.erase(it);
        } else {
            (*it)->Deleted = true;
            (*it)->Changed = true;
            ++it;
        }
    }
    Reset();
    return found;
}

void TAnlageGruppeInterface::Clear()
{
    m_items.clear();
    m_current = nullptr;
    m_nextId = m_abus.NextGroupID();
}

structure::TUmlageInfo TAdapterUmlage::Info() const
{
    structure::TUmlageInfo info;
    info.percentage = (100 - UmlageProzent) / 100;
    info.ktNodeId = RestKT;
    info.kind = AdapterKindToUmlage(UmlageArt);
    info.targetId = info.kind == 0 ? -1 : UmlageZiel;
    return info;
}

void TAdapterUmlage::SetInfo(const structure::TUmlageInfo& info)
{
    UmlageProzent = 100 - info.percentage * 100;
    RestKT = info.ktNodeId;
    UmlageArt = UmlageKindToAdapter(info.kind);
    UmlageZiel = info.kind == 0 ? -1 : info.targetId;
}

TAssetGroupValue TAnlageGruppeItem::GroupValue(TAssetGroupValue base) const
{
    base.name = Name;
    base.preissteigerung = Preissteigerung / 100;
    base.nutzungsdauer = Nutzungsdauer;
    base.afaArt = std::uint8_t(AfaIndex == 0 ? kAfaLinear : kAfaKeine);
    base.variants = calc::VariSetToArray(Varianten);
    base.umlage = Info();
    return base;
}

void TAnlageGruppeInterface::WriteGroup(TAbuGroupe& group) const
{
    group.SetID(ID);
    group.SetDeleted(Deleted);
    group.SetKST(GetKSTID());
    // What the dialog edits goes through the group's own edit; the dialog
    // has held the item to its rules already.
    group.Apply(GroupValue(group.Values()));
}

void TAnlageGruppeInterface::Load()
{
    m_items.clear();
    m_current = nullptr;
    struct TRow {
        std::int32_t id;
        std::int32_t kst;
        QByteArray blob;
        std::array<bool, 5> variants;
    };
    std::vector<TRow> rows;
    {
        db::Query query(m_abus.Db());
        query.SetSql(QStringLiteral("SELECT * FROM ") + TableRef(m_abus, kAbuGroupTable));
        for (query.Open(); !query.Eof(); query.Next()) {
            TRow row{query.FieldByName(QStringLiteral("ID")).AsInteger(),
                     query.FieldByName(QStringLiteral("KST")).AsInteger(),
                     query.FieldByName(QStringLiteral("VALUES")).AsBlob(),
                     {}};
            for (int slot = 0; slot < 5; ++slot)
                row.variants[std::size_t(slot)] =
                    query.FieldByName(QStringLiteral("VARI%1").arg(slot)).AsBoolean();
            if (row.id >= m_nextId)
                m_nextId = row.id + 1;
            rows.push_back(std::move(row));
        }
    }

    const std::unordered_map<std::int32_t, TKostenstellenItem*> kstById =
        LastById<TKostenstellenItem>(m_kst.Count(), [this](int i) { return m_kst.GetItem(i); });
    bool spread = false;
    for (const TRow& row : rows) {
        Reset();
        const std::unique_ptr<TAbuGroupe> group = TAbuGroupe::CreateFromBlob(&m_abus, row.blob);
        if (group->IsDeleted())
            continue;
        ID = row.id;
        Name = group->GetName();
        Preissteigerung = group->GetPreissteigerung() * 100;
        Nutzungsdauer = group->GetNutzungsdauer();
        AfaIndex = group->GetAfaArt() == kAfaKeine ? 1 : 0;
        Varianten = calc::VariArrayToSet(row.variants);
        New = false;
        SetInfo(group->GetUmlage());

        if (row.kst == kKSTAll) {
            if (m_kst.Count() == 0)
                continue;
            // A group of all cost centres becomes one group per cost centre:
            // the first keeps the id, the others are new groups of theirs.
            Kostenstelle = m_kst.GetItem(0);
            const std::int32_t ownId = ID;
            Add();
            m_items.back()->ID = ownId;
            ID = ownId;
            // A protected project is only read: the group stays one item.
            if (!m_abus.Model().Watcher().IsWriteAllowed())
                continue;
            // The copies are written with one save over all cost centres.
            std::vector<std::int32_t> ksts;
            for (int i = 1; i < m_kst.Count(); ++i)
                ksts.push_back(m_kst.GetItem(i)->ID);
            m_abus.LoadCostCentres(ksts);
            try {
                std::unordered_map<std::int32_t, TAbuKST*> entries;
                for (const std::unique_ptr<TAbuKST>& entry : m_abus.Loaded())
                    entries.emplace(entry->GetID(), entry.get());
                for (int i = 1; i < m_kst.Count(); ++i) {
                    // Each cost centre of the list is a node of the tree
                    // that was just read, so it has its entry.
                    const auto found = entries.find(m_kst.GetItem(i)->ID);
                    if (found == entries.end())
                        continue;
                    Kostenstelle = m_kst.GetItem(i);
                    Add();
                    TAbuGroupe* copy = m_abus.AddGroupTo(*found->second);
                    WriteGroup(*copy);
                    copy->SetKST(Kostenstelle->ID);
                    copy->SetName(QStringLiteral("X*X*X*X"));
                    copy->SetName(Name);
                    RaiseGroupCounter(m_abus, ID);
                }
                m_abus.SaveChanges();
            } catch (...) {
                m_abus.FreeGroups();
                throw;
            }
            m_abus.FreeGroups();
            m_abus.CloseItemQuery();
            spread = true;
            continue;
        }
        TKostenstellenItem* kst = Lookup(kstById, row.kst);
        if (!kst)
            continue;
        Kostenstelle = kst;
        const std::int32_t ownId = ID;
        auto item = std::make_unique<TAnlageGruppeItem>(static_cast<const TAnlageGruppeItem&>(*this));
        item->ID = ownId;
        m_items.push_back(std::move(item));
    }
    Reset();
    if (spread && m_kst.Count() > 0) {
        m_abus.MoveCostCentre(kKSTAll, m_kst.GetItem(0)->ID);
        Save();
    }
}

void TAnlageGruppeInterface::Save()
{
    // The changed items go to the register in batches: a batch loads the
    // cost centres of its items together, applies the items in list order
    // and writes them with one SaveChanges, so that a save reads each table
    // once however many cost centres it touches (an import makes
    // thousands). A batch writes cost centre after cost centre; so that the
    // rows of new groups are appended in the order of their items, a new
    // item of a cost centre that the batch has left behind starts the next.
    std::vector<TAnlageGruppeItem*> changed;
    for (const std::unique_ptr<TAnlageGruppeItem>& item : m_items)
        if (item->Changed)
            changed.push_back(item.get());
    std::vector<TAnlageGruppeItem*> batch;
    std::vector<std::int32_t> ksts;
    std::unordered_map<std::int32_t, std::size_t> rank;
    std::size_t lastNewRank = 0;
    const auto flush = [&] {
        SaveBatch(batch, ksts);
        batch.clear();
        ksts.clear();
        rank.clear();
        lastNewRank = 0;
    };
    for (TAnlageGruppeItem* item : changed) {
        const std::int32_t kst = item->GetKSTID();
        const bool appends = item->New && !item->Deleted;
        if (appends) {
            const auto found = rank.find(kst);
            if (found != rank.end() && found->second < lastNewRank)
                flush();
        }
        const auto [at, added] = rank.emplace(kst, ksts.size());
        if (added)
            ksts.push_back(kst);
        if (appends)
            lastNewRank = at->second;
        batch.push_back(item);
    }
    if (!batch.empty())
        flush();
    Reset();
}

void TAnlageGruppeInterface::SaveBatch(const std::vector<TAnlageGruppeItem*>& items,
                                       const std::vector<std::int32_t>& ksts)
{
    m_abus.LoadCostCentres(ksts);
    std::unordered_map<std::int32_t, TAbuKST*> entries;
    for (const std::unique_ptr<TAbuKST>& entry : m_abus.Loaded())
        entries.emplace(entry->GetID(), entry.get());
    try {
        for (TAnlageGruppeItem* item : items) {
            m_current = item;
            Assign(*item);
            const auto found = entries.find(GetKSTID());
            TAbuKST* entry = found != entries.end() ? found->second : nullptr;
            if (Deleted) {
                if (TAbuGroupe* group = entry ? entry->FindGroup(ID) : nullptr) {
                    WriteGroup(*group);
                    group->SetDeleted(true);
                }
            } else if (New) {
                if (entry) {
                    TAbuGroupe* group = m_abus.AddGroupTo(*entry);
                    WriteGroup(*group);
                    group->SetID(ID);
                    RaiseGroupCounter(m_abus, ID);
                }
            } else if (TAbuGroupe* group = entry ? entry->FindGroup(ID) : nullptr) {
                WriteGroup(*group);
            }
        }
        m_abus.CloseItemQuery();
        m_abus.SaveChanges();
    } catch (...) {
        // Nothing of the batch was written: its items stay marked.
        m_abus.FreeGroups();
        m_current = nullptr;
        throw;
    }
    m_abus.FreeGroups();
    std::unordered_set<const TAnlageGruppeItem*> removed;
    for (TAnlageGruppeItem* item : items) {
        m_current = item;
        if (item->Deleted) {
            removed.insert(item);
            m_current = nullptr;
            continue;
        }
        item->New = false;
        item->Changed = false;
    }
    if (!removed.empty())
        std::erase_if(m_items, [&](const auto& item) { return removed.contains(item.get()); });
}

// ------------------------------------------------------------ assets

std::array<std::uint8_t, 25> CappedPaymentPlan(const std::array<int, 25>& percents)
{
    std::array<std::uint8_t, 25> plan{};
    int total = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const int share = std::clamp(percents[i], 0, 100 - total);
        plan[i] = std::uint8_t(share);
        total += share;
    }
    return plan;
}

void TAnlageItem::Assign(const TAnlageItem& other)
{
    const std::int32_t zeile = Zeile;
    *this = other;
    Zeile = zeile;
}

TAssetValue TAnlageItem::AssetValue(TAssetValue base) const
{
    base.name = Name;
    base.ohneZahlung = ohneZahlung;
    base.invest = Invest;
    base.eigenleistung = Eigenleistung;
    base.investdatum = DateToMonthIndex(Investdatum);
    base.inbetriebnahme = DateToMonthIndex(Inbetriebnahme);
    base.afaArt = std::uint8_t(AfaIndex == 0 ? kAfaLinear : kAfaKeine);
    base.nutzungsdauer = Nutzungsdauer;
    base.preissteigerung = Preissteigerung / 100;
    base.abgang.vorzeitig = VorzeitigerAbgang;
    base.abgang.month = DateToMonthIndex(Abgang);
    base.abgang.erloes = Abgangserloes;
    std::array<int, kPaymentPeriods> percents{};
    for (int i = 0; i < kPaymentPeriods; ++i)
        percents[std::size_t(i)] = int(std::clamp(std::round(double(Zahlungsplan[std::size_t(i)])), -1.0, 1000.0));
    base.zahlung = CappedPaymentPlan(percents);
    return base;
}

model::TApplyResult<TAssetField> TAnlageItem::CheckRules() const
{
    // The plan as entered, not as a write would cut it: a total above 100 %
    // breaks the asset's rule.
    TAssetValue value = AssetValue();
    for (int i = 0; i < kPaymentPeriods; ++i)
        value.zahlung[std::size_t(i)] =
            std::uint8_t(std::clamp(std::round(double(Zahlungsplan[std::size_t(i)])), 0.0, 255.0));
    return TAbuItem::Rules(value);
}

Extended TAnlageItem::GetZahlung(int period) const
{
    return period >= 0 && period < kPaymentPeriods ? Zahlungsplan[std::size_t(period)] : 0;
}

void TAnlageItem::SetZahlung(int period, Extended value)
{
    if (period >= 0 && period < kPaymentPeriods)
        Zahlungsplan[std::size_t(period)] = value;
}

void TAnlageInterface::ResetNew()
{
    Reset();
    Zahlungsplan[0] = 100;
    New = true;
}

void TAnlageInterface::TakeGroupDefaults(const TAnlageGruppeItem& group)
{
    Preissteigerung = group.Preissteigerung;
    Nutzungsdauer = group.Nutzungsdauer;
    AfaIndex = group.AfaIndex;
    UmlageProzent = group.UmlageProzent;
    UmlageArt = group.UmlageArt;
    UmlageZiel = group.UmlageZiel;
    RestKT = group.RestKT;
}

void TAnlageInterface::SetNew(bool flag)
{
    New = flag;
    if (flag)
        Changed = true;
}

void TAnlageInterface::StoreCurrent()
{
    if (m_current)
        *m_current = static_cast<const TAnlageItem&>(*this);
}

void TAnlageInterface::LoadCurrent()
{
    if (m_current)
        static_cast<TAnlageItem&>(*this) = *m_current;
}

TAnlageItem* TAnlageInterface::FindById(std::int32_t id)
{
    // An unknown id leaves the current asset as it was.
    if (TAnlageItem* found = LastWithId(m_items, id))
        m_current = found;
    return m_current;
}

std::vector<TAnlageItem*> TAnlageInterface::AssetsOfKST(std::int32_t kst) const
{
    std::vector<TAnlageItem*> result;
    for (const auto& item : m_items)
        if (item->GetKSTID() == kst)
            result.push_back(item.get());
    return result;
}

bool TAnlageInterface::Add()
{
    AppendWorking(m_items, *this, m_nextId);
    return true;
}

bool TAnlageInterface::DeleteCurrent()
{
    if (!m_current)
        return false;
    auto it = std::find_if(m_items.begin(), m_items.end(), [this](const auto& item) { return item.get() == m_current; });
    if (it == m_items.end())
        return false;
    if (m_current->New) {
        m_items.erase(it);
        m_current = nullptr;
        return true;
    }
    static_cast<TAnlageItem&>(*this) = *m_current;
    m_current->Deleted = true;
    m_current->Changed = true;
    return true;
}

void TAnlageInterface::Clear()
{
    m_items.clear();
    m_current = nullptr;
    m_nextId = m_abus.NextAssetID();
}

void TAnlageInterface::Load()
{
    m_items.clear();
    m_current = nullptr;
    struct TRow {
        std::int32_t id;
        std::int32_t kst;
        std::int32_t grpId;
        QByteArray blob;
    };
    std::vector<TRow> rows;
    std::int32_t highest = -1;
    {
        db::Query query(m_abus.Db());
        query.SetSql(QStringLiteral("SELECT * FROM ") + TableRef(m_abus, kAbuTable));
        for (query.Open(); !query.Eof(); query.Next()) {
            rows.push_back({query.FieldByName(QStringLiteral("ID")).AsInteger(),
                            query.FieldByName(QStringLiteral("KST")).AsInteger(),
                            query.FieldByName(QStringLiteral("GRPID")).AsInteger(),
                            query.FieldByName(QStringLiteral("VALUES")).AsBlob()});
            highest = std::max(highest, rows.back().id);
        }
    }
    // Every row counts for the next id, also deleted ones and those of the
    // Papierkorb, so that a new asset never takes an id that is in use.
    m_nextId = std::max(m_nextId, highest + 1);

    const std::unordered_map<std::int32_t, TKostenstellenItem*> kstById =
        LastById<TKostenstellenItem>(m_kst.Count(), [this](int i) { return m_kst.GetItem(i); });
    const std::unordered_map<std::int32_t, TAnlageGruppeItem*> groupById =
        LastById<TAnlageGruppeItem>(m_groups.Count(), [this](int i) { return m_groups.GetItem(i); });
    // The group list's current item is the group looked up last, as if
    // each row had selected its group.
    std::optional<std::int32_t> lastGroupId;
    int number = 0;
    for (const TRow& row : rows) {
        const std::unique_ptr<TAbuItem> asset = TAbuItem::CreateFromBlob(&m_abus, row.blob, nullptr);
        if (asset->IsDeleted())
            continue;
        Reset();
        ID = row.id;
        Kostenstelle = Lookup(kstById, row.kst);
        Gruppe = Lookup(groupById, row.grpId);
        lastGroupId = row.grpId;
        if (!Kostenstelle || !Gruppe)
            continue;
        if (Gruppe->Kostenstelle != Kostenstelle) {
            // The row's group lives in another cost centre (a group of all
            // cost centres that was spread): its copy of the same name in
            // the row's cost centre takes the asset; without one the asset
            // keeps its group.
            TAnlageGruppeItem* match = nullptr;
            const TAnlageGruppeItem old = *Gruppe;
            for (TAnlageGruppeItem* candidate : m_groups.GroupsOfKST(row.kst))
                if (old.Name.contains(candidate->Name))
                    match = candidate;
            m_groups.Reset();
            if (match) {
                Gruppe = match;
            }
            if (match && m_abus.Model().Watcher().IsWriteAllowed()) {
                db::Query update(m_abus.Db());
                update.SetSql(QStringLiteral("UPDATE ") + TableRef(m_abus, kAbuTable)
                              + QStringLiteral(" SET GRPID = :GRPID WHERE (KST = :KST) AND (GRPID = :OLDGRPID)"));
                update.SetParam(QStringLiteral("GRPID"), match->ID);
                update.SetParam(QStringLiteral("KST"), row.kst);
                update.SetParam(QStringLiteral("OLDGRPID"), old.ID);
                update.ExecSql();
            }
        }
        Name = asset->GetName();
        Nummer = QString::number(number++);
        Invest = asset->GetInvest();
        Investdatum = MonthIndexToDate(std::uint16_t(asset->GetInvestdatum()));
        Inbetriebnahme = MonthIndexToDate(std::uint16_t(asset->GetInbetriebnahme()));
        Nutzungsdauer = asset->GetNutzungsdauer();
        VorzeitigerAbgang = asset->GetAbgang().vorzeitig;
        Abgang = MonthIndexToDate(asset->GetAbgang().month);
        Abgangserloes = asset->GetAbgang().erloes;
        AfaIndex = asset->GetAfaArt() == kAfaKeine ? 1 : 0;
        Eigenleistung = asset->GetEigenleistung();
        for (int i = 0; i < 2; ++i) {
            Beitragsanteil[std::size_t(i)] = asset->GetBeitragsanteil(i);
            Foerderanteil[std::size_t(i)] = asset->GetFoerderanteil(i);
        }
        HatBeitragsanteil = Beitragsanteil[0] > 0 || Beitragsanteil[1] > 0;
        HatFoerderanteil = Foerderanteil[0] > 0 || Foerderanteil[1] > 0;
        Abzugskapital = asset->GetAbzugskapital();
        ohneZahlung = asset->IsOhneZahlung();
        Preissteigerung = asset->GetPreissteigerung() * 100;
        Kreditanteil = asset->GetKreditanteil();
        for (int i = 0; i < kPaymentPeriods; ++i)
            Zahlungsplan[std::size_t(i)] = asset->GetZahlung(i);
        Changed = Deleted = New = false;
        auto item = std::make_unique<TAnlageItem>(static_cast<const TAnlageItem&>(*this));
        m_items.push_back(std::move(item));
    }
    if (lastGroupId)
        m_groups.FindById(*lastGroupId);
    Reset();
}

void TAnlageInterface::WriteAsset(TAbuItem& asset) const
{
    asset.SetID(ID);
    if (Gruppe)
        asset.SetGRPID(Gruppe->ID);
    asset.SetKST(GetKSTID());
    for (int i = 0; i < 2; ++i) {
        asset.SetBeitragsanteil(i, Beitragsanteil[std::size_t(i)]);
        asset.SetFoerderanteil(i, Foerderanteil[std::size_t(i)]);
    }
    asset.SetKreditanteil(Kreditanteil);
    asset.SetDeleted(Deleted);
    asset.SetNew(New);
    // What the dialog and the import edit goes through the asset's own
    // edit; the callers have held the item to its rules already.
    asset.Apply(AssetValue(asset.Values()));
}

void TAnlageInterface::Save()
{
    // The changed assets, cost centre by cost centre in the order of their
    // first changed asset, are written with one SaveChanges: the register's
    // tables are read once for the save, however many cost centres it
    // touches (an import adds thousands of assets to as many cost centres).
    std::vector<std::int32_t> order;
    std::unordered_map<std::int32_t, std::vector<TAnlageItem*>> changed;
    for (const std::unique_ptr<TAnlageItem>& owned : m_items) {
        if (!owned->Changed) {
            if (ImportProgress)
                ImportProgress(*owned);
            continue;
        }
        std::vector<TAnlageItem*>& items = changed[owned->GetKSTID()];
        if (items.empty())
            order.push_back(owned->GetKSTID());
        items.push_back(owned.get());
    }

    if (!order.empty()) {
        m_abus.LoadCostCentres(order);
        try {
            std::unordered_map<std::int32_t, TAbuKST*> entries;
            // The loaded assets by group and id, found without a walk through
            // the group for each.
            std::map<std::pair<const TAbuGroupe*, std::int32_t>, TAbuItem*> loaded;
            for (const std::unique_ptr<TAbuKST>& entry : m_abus.Loaded()) {
                entries.emplace(entry->GetID(), entry.get());
                for (int g = 0; g < entry->GroupCount(); ++g)
                    for (const auto& asset : entry->Group(g)->Items())
                        loaded.emplace(std::pair(entry->Group(g), asset->GetID()), asset.get());
            }
            for (const std::int32_t kst : order) {
                const auto found = entries.find(kst);
                TAbuKST* entry = found != entries.end() ? found->second : nullptr;
                for (TAnlageItem* item : changed[kst]) {
                    if (ImportProgress)
                        ImportProgress(*item);
                    m_current = item;
                    static_cast<TAnlageItem&>(*this) = *item;
                    TAbuGroupe* group = entry && Gruppe ? entry->FindGroup(Gruppe->ID) : nullptr;
                    const auto stored = group ? loaded.find({group, ID}) : loaded.end();
                    TAbuItem* asset = stored != loaded.end() ? stored->second : nullptr;
                    if (Deleted) {
                        if (asset)
                            asset->SetDeleted(true);
                    } else if (New) {
                        if (group) {
                            TAbuItem* added = m_abus.NewAsset(*entry, *group, false);
                            New = false;
                            WriteAsset(*added);
                            added->SetNew(true);
                            added->SetID(ID);
                            RaiseAssetCounter(m_abus, ID);
                        }
                    } else if (asset) {
                        WriteAsset(*asset);
                    }
                }
            }
            m_abus.CloseItemQuery();
            m_abus.SaveChanges();
        } catch (...) {
            // Nothing was written: the items stay marked for the next save.
            m_abus.FreeGroups();
            m_current = nullptr;
            Reset();
            throw;
        }
        m_abus.FreeGroups();
    }
    std::unordered_set<const TAnlageItem*> removed;
    for (const std::int32_t kst : order)
        for (TAnlageItem* item : changed[kst]) {
            if (item->Deleted) {
                removed.insert(item);
                continue;
            }
            item->New = false;
            item->Changed = false;
        }
    m_current = nullptr;
    if (!removed.empty())
        std::erase_if(m_items, [&](const std::unique_ptr<TAnlageItem>& item) { return removed.contains(item.get()); });

    // What lies in the Papierkorb goes for good with the save.
    m_abus.OpenItemQuery();
    m_abus.LoadGroups(kKSTZwischenablage, false);
    bool any = false;
    if (TAbuKST* entry = LoadedEntry(m_abus, kKSTZwischenablage))
        if (TAbuGroupe* bin = entry->FindGroup(kPapierkorbGroupId))
            for (const auto& asset : bin->Items()) {
                asset->SetDeleted(true);
                any = true;
            }
    m_abus.CloseItemQuery();
    if (any)
        m_abus.SaveChanges();
    m_abus.FreeGroups();
    Reset();
}

// ------------------------------------------------------------ together

TAssetAdapters::TAssetAdapters(TAbus& abus, structure::TPlanModel& model)
    : m_abus(abus), m_kst(model), m_groups(abus, m_kst), m_assets(abus, m_kst, m_groups)
{
}

void TAssetAdapters::Load()
{
    m_kst.Load();
    m_groups.Load();
    m_assets.Load();
}

} // namespace finance
