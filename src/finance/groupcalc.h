#pragma once
// The distribution of the imputed asset costs (imputed depreciation, booking
// kind 7, and imputed interest, kind 6) onto the cost centre of the asset
// group in the BAB and onto cost units by the group's apportionment.
//
// Two ways, chosen per group by the drill-down option:
//  - collected: one pair of series per (group, cost centre) in the
//    register's GroupCalcList, booked by the run's step "Verteile
//    kalkulatorische Kosten..." after all cost centres;
//  - per asset (drill-down collecting with the option "Erweitert"): one pair
//    per asset in the drill-down asset list (TDDList), booked at the end of
//    the group's calculation with a drill-down record per cost unit reached.
//
// Only the user-interface thread uses them.

#include "finance/abuitem.h"
#include "model/reallist.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace calc {
class TCalcResults;
class TDrillDown;
}

namespace finance {

// One group in one cost centre.
struct TGroupeCalc {
    // Both series zero over periodCount periods (the horizon's).
    explicit TGroupeCalc(int periodCount) : afa(periodCount), zins(periodCount) {}

    std::int32_t groupId = -1;
    std::int32_t kst = 0;
    const model::TNode* node = nullptr;
    TUmlageInfo umlage{0, -1, 0, -1};
    model::TRealList afa;
    model::TRealList zins;

    // TGroupeCalc.Book: needs the reports 1 (BAB) and 8 (cost units).
    void Book(calc::TCalcResults* results) const;
};

// TGroupeCalc.ResolveUmlage: kind 4 ("über Kostenstelle") takes the remainder
// kind and target of the cost centre's own apportionment (kind 0 without a
// node); the percentage part stays. Returns the empty second target.
TUmlageInfo ResolveUmlage(TUmlageInfo& umlage, const model::TNode* node);

// Books one pair of series: depreciation as kind 7 "kalkulatorische
// Abschreibungen", interest as kind 6 "kalkulatorische Zinsen", each only
// when not all zero, with the resolved apportionment as first target.
void BookImputedCosts(const model::TRealList* afa, const model::TRealList* zins, std::int32_t kst,
                      const TUmlageInfo& resolved, calc::TCalcResults* results);

class TGrpCalcList {
public:
    // periodCount: the periods of the horizon, the length of every entry's series.
    explicit TGrpCalcList(int periodCount) : m_periodCount(periodCount) {}

    TGroupeCalc* Find(std::int32_t groupId, std::int32_t kst);
    void Register(std::int32_t groupId, std::int32_t kst, const TUmlageInfo& umlage, const model::TNode* node);
    void AddAfa(std::int32_t groupId, std::int32_t kst, const model::TRealList* series);
    void AddZins(std::int32_t groupId, std::int32_t kst, const model::TRealList* series);
    // Books every entry in order, then flushes the drill-down records.
    void Distribute(calc::TCalcResults* results, calc::TDrillDown& drillDown);
    int Count() const { return static_cast<int>(m_entries.size()); }
    const TGroupeCalc& Entry(int index) const { return *m_entries[std::size_t(index)]; }

private:
    int m_periodCount;
    std::vector<std::unique_ptr<TGroupeCalc>> m_entries;
};

// One asset in the per-asset way.
struct TDDObject {
    // Both series zero over periodCount periods (the horizon's).
    explicit TDDObject(int periodCount) : afa(periodCount), zins(periodCount) {}

    model::TRealList afa;
    model::TRealList zins;
    std::int32_t id = -1;
    QString name;
    const model::TNode* node = nullptr;
};

class TDDList {
public:
    // periodCount: the periods of the horizon, the length of every entry's series.
    explicit TDDList(int periodCount) : m_periodCount(periodCount) {}

    TDDObject& AddEntry(std::int32_t assetId, const QString& name, bool makeCurrent, const model::TNode* node);
    void SetCurrent(int index);
    int Current() const { return m_current; }
    int Count() const { return static_cast<int>(m_entries.size()); }
    // An index outside the list stands for the current entry; outside too:
    // nullptr, -1, the empty name.
    const model::TRealList* GetAfa(int index) const;
    const model::TRealList* GetZins(int index) const;
    std::int32_t GetID(int index) const;
    QString GetName(int index) const;
    const model::TNode* GetNode(int index) const;
    // Adds both values at the period index to the entry (the current one for
    // an index below 0 or above the count).
    void AddValues(int index, int periodIndex, Extended afa, Extended zins);

private:
    const TDDObject* Resolve(int index) const;
    int m_periodCount;
    std::vector<std::unique_ptr<TDDObject>> m_entries;
    int m_current = -1;
};

} // namespace finance
