#pragma once
// The flat, editable lists of the register that the asset tools work on:
// the cost centres of the cost-centre tree, the asset groups of "ABUGRP.DB"
// and the assets of "ABU.DB". Each adapter holds a working record, a list of
// items (copies of records) marked new, changed or deleted, and the next
// free id; Save writes the marked items back through the register (TAbus).
//
// The three adapters of one tool belong together (TAssetAdapters): the
// group items refer to cost-centre items, the asset items to both, so they
// are loaded in that order and live together. References between them are
// plain pointers into the owning lists; a reload of a list invalidates the
// references of the lists behind it, which are reloaded too.
//
// Targets of an apportionment are kept by id (cost-unit node, cost-unit
// parameter, cost-unit group, cost centre): an id that no longer names
// anything is dropped when it is written.
//
// Only the user-interface thread uses them.

#include "finance/abuitem.h"
#include "platform/realformats.h"

#include <QDate>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace structure {
class TPlanModel;
}

namespace finance {

using platform::Extended;

class TAbus;
class TAbuGroupe;
class TAbuItem;

// Percentages per payment period, in period order, as an asset's payment
// plan: a later period gets at most what the earlier ones left of 100 %, as
// TAbuItem::SetZahlung cuts it.
std::array<std::uint8_t, 25> CappedPaymentPlan(const std::array<int, 25>& percents);

// ------------------------------------------------------------ cost centres

struct TKostenstellenItem {
    std::int32_t ID = 0;
    QString Name;
};

class TKostenstellenInterface : public TKostenstellenItem {
public:
    explicit TKostenstellenInterface(structure::TPlanModel& model) : m_model(model) {}

    // Empty list, NextID 10.
    void Clear();
    // One item per node of the cost-centre tree in tree order, inner nodes
    // included.
    void Load();
    void SetName(const QString& name) { Name = name; }
    // The last item with the id; nullptr when none.
    TKostenstellenItem* FindById(std::int32_t id) const;
    TKostenstellenItem* GetItem(int index) const { return m_items.at(std::size_t(index)).get(); }
    int Count() const { return int(m_items.size()); }
    // A new item with the working name and ID NextID.
    bool Add();
    // Creates a cost centre named by the working Name below the tree's node
    // 10; the last added item takes the new node's id. False, and nothing is
    // created, when node 10 is missing or may not be subdivided or the
    // project may not be changed.
    bool CreateCostCentre();
    // Whether the cost centre with the id is a leaf of the tree.
    bool IsLeaf(std::int32_t id) const;

private:
    structure::TPlanModel& m_model;
    std::vector<std::unique_ptr<TKostenstellenItem>> m_items;
    std::int32_t m_nextId = 10;
    // The parent of the cost centre created last, and the tree's structure
    // version after it.
    model::TNode* m_parent = nullptr;
    std::uint64_t m_parentVersion = 0;
};

// ------------------------------------------------------------ groups

// UmlageArt codes of the adapters and the dialog's choice list.
inline constexpr std::uint8_t kAdUmlageKeine = 0;         // "keine Umlage"
inline constexpr std::uint8_t kAdUmlageParameter = 1;     // "nach Kostenträgerparameter ..."
inline constexpr std::uint8_t kAdUmlageKostenstelle = 4;  // "über Kostenstelle"
inline constexpr std::uint8_t kAdUmlageKT = 5;            // "auf Kostenträger ..."
inline constexpr std::uint8_t kAdUmlageKTGruppe = 6;      // "auf Kostenträgergruppe ..."

// The allocation fields that groups and assets share.
struct TAdapterUmlage {
    Extended UmlageProzent = 100;   // percent that stays with the percentage cost unit: 100 - p * 100
    std::int32_t RestKT = -1;       // cost-unit node id, -1 none
    std::uint8_t UmlageArt = kAdUmlageKeine;
    std::int32_t UmlageZiel = -1;   // id of the target by kind, -1 none

    // The allocation in the register's terms, and taken from them.
    structure::TUmlageInfo Info() const;
    void SetInfo(const structure::TUmlageInfo& info);
};

struct TAnlageGruppeItem : TAdapterUmlage {
    std::int32_t ID = 0;
    QString Name;
    TKostenstellenItem* Kostenstelle = nullptr;
    Extended Preissteigerung = 0;   // percent per year
    std::int32_t Nutzungsdauer = 120;
    std::uint8_t AfaIndex = 0;      // 0 "linear", 1 "keine"
    std::uint8_t Varianten = 0;     // bit n: variant slot n
    bool Changed = false;
    bool Deleted = false;
    bool New = false;

    void Reset() { *this = TAnlageGruppeItem(); }
    std::int32_t GetKSTID() const { return Kostenstelle ? Kostenstelle->ID : -1; }
    // The item as the register's group value, on top of base.
    TAssetGroupValue GroupValue(TAssetGroupValue base = {}) const;
    // The group's rules (TAbuGroupe::Rules) on the item's value.
    model::TApplyResult<TAssetGroupField> CheckRules() const { return TAbuGroupe::Rules(GroupValue()); }
};

class TAnlageGruppeInterface : public TAnlageGruppeItem {
public:
    TAnlageGruppeInterface(TAbus& abus, TKostenstellenInterface& costCentres) : m_abus(abus), m_kst(costCentres) {}

    void Assign(const TAnlageGruppeItem& other) { static_cast<TAnlageGruppeItem&>(*this) = other; }
    void SetNew(bool flag);
    void StoreCurrent();
    void LoadCurrent();
    TAnlageGruppeItem* GetCurrent() const { return m_current; }
    TAnlageGruppeItem* FindById(std::int32_t id);
    void SelectById(std::int32_t id);
    TAnlageGruppeItem* GetItem(int index) const { return m_items.at(std::size_t(index)).get(); }
    int Count() const { return int(m_items.size()); }
    // The items of the cost centre in list order (not owned); the working
    // record ends as a copy of the last one.
    std::vector<TAnlageGruppeItem*> GroupsOfKST(std::int32_t kst);
    // An item has the working Name and Kostenstelle.
    bool Exists() const;
    // Reset, the current variant only, New, no cost centre.
    void NewTemplate();
    bool Add();
    bool DeleteWorking();
    void Clear();
    void Load();
    void Save();
    void WriteGroup(TAbuGroupe& group) const;
    std::int32_t NextID() const { return m_nextId; }

private:
    // Writes the items (changed, in list order) of the cost centres ksts
    // with one SaveChanges; a failure writes none and leaves them marked.
    void SaveBatch(const std::vector<TAnlageGruppeItem*>& items, const std::vector<std::int32_t>& ksts);

    TAbus& m_abus;
    TKostenstellenInterface& m_kst;
    std::vector<std::unique_ptr<TAnlageGruppeItem>> m_items;
    TAnlageGruppeItem* m_current = nullptr;
    std::int32_t m_nextId = 0;
};

// ------------------------------------------------------------ assets

struct TAnlageItem : TAdapterUmlage {
    static constexpr int kPaymentPeriods = 25;

    TAnlageItem() { UmlageProzent = 0; Zahlungsplan[0] = 100; }

    std::int32_t Zeile = 0;
    std::int32_t ID = 0;
    QString Name;
    QString Nummer;
    TAnlageGruppeItem* Gruppe = nullptr;
    TKostenstellenItem* Kostenstelle = nullptr;
    bool ohneZahlung = false;
    Extended Invest = 0;
    Extended Eigenleistung = 0;
    QDate Investdatum = FirstOfMonth(QDate::currentDate());
    QDate Inbetriebnahme = FirstOfMonth(QDate::currentDate());
    std::uint8_t AfaIndex = 0;
    std::int32_t Nutzungsdauer = 6;
    Extended Preissteigerung = 0;
    bool VorzeitigerAbgang = false;
    QDate Abgang;
    Extended Abgangserloes = 0;
    std::array<Extended, kPaymentPeriods> Zahlungsplan{};
    bool HatFoerderanteil = false;
    std::array<Extended, 2> Foerderanteil{};
    bool HatBeitragsanteil = false;
    std::array<Extended, 2> Beitragsanteil{};
    Extended Abzugskapital = 0;
    Extended Kreditanteil = 0;
    bool Changed = false;
    bool Deleted = false;
    bool New = false;

    void Reset() { *this = TAnlageItem(); }
    // The item as the register's asset value: base with the fields the
    // item holds (payments in order, capped at 100 % in total).
    TAssetValue AssetValue(TAssetValue base = {}) const;
    // The asset's rules (TAbuItem::Rules) on the item's value, its payments
    // as entered: the message and field of the first rule broken.
    model::TApplyResult<TAssetField> CheckRules() const;
    // Every field but Zeile.
    void Assign(const TAnlageItem& other);
    QString GetGroupName() const { return Gruppe ? Gruppe->Name : QString(); }
    QString GetKSTName() const { return Kostenstelle ? Kostenstelle->Name : QString(); }
    std::int32_t GetKSTID() const { return Kostenstelle ? Kostenstelle->ID : -1; }
    Extended GetZahlung(int period) const;
    void SetZahlung(int period, Extended value);

    static QDate FirstOfMonth(const QDate& date) { return QDate(date.year(), date.month(), 1); }
};

class TAnlageInterface : public TAnlageItem {
public:
    TAnlageInterface(TAbus& abus, TKostenstellenInterface& costCentres, TAnlageGruppeInterface& groups)
        : m_abus(abus), m_kst(costCentres), m_groups(groups)
    {
    }

    // Reset, first payment 100 %, New.
    void ResetNew();
    void TakeGroupDefaults(const TAnlageGruppeItem& group);
    void SetNew(bool flag);
    void StoreCurrent();
    void LoadCurrent();
    TAnlageItem* GetCurrent() const { return m_current; }
    void SetCurrent(TAnlageItem* item) { m_current = item; }
    TAnlageItem* FindById(std::int32_t id);
    TAnlageItem* GetItem(int index) const { return m_items.at(std::size_t(index)).get(); }
    int Count() const { return int(m_items.size()); }
    std::vector<TAnlageItem*> AssetsOfKST(std::int32_t kst) const;
    // A new item, copy of the working record, with ID NextID.
    bool Add();
    bool DeleteCurrent();
    void Clear();
    void Load();
    void Save();
    void WriteAsset(TAbuItem& asset) const;
    std::int32_t NextID() const { return m_nextId; }

    // While set, Save calls it once per list item (the import's progress).
    std::function<void(const TAnlageItem&)> ImportProgress;

private:
    TAbus& m_abus;
    TKostenstellenInterface& m_kst;
    TAnlageGruppeInterface& m_groups;
    std::vector<std::unique_ptr<TAnlageItem>> m_items;
    TAnlageItem* m_current = nullptr;
    std::int32_t m_nextId = 0;
};

// The three adapters of one tool, loaded in their order.
class TAssetAdapters {
public:
    TAssetAdapters(TAbus& abus, structure::TPlanModel& model);

    void Load();

    TKostenstellenInterface& KST() { return m_kst; }
    TAnlageGruppeInterface& Groups() { return m_groups; }
    TAnlageInterface& Assets() { return m_assets; }
    TAbus& Register() { return m_abus; }

private:
    TAbus& m_abus;
    TKostenstellenInterface m_kst;
    TAnlageGruppeInterface m_groups;
    TAnlageInterface m_assets;
};

} // namespace finance
