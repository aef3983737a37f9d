#pragma once
// Direct costs and revenues are booked on cost units; an account booking of
// a cost-unit leaf may send its amounts on to one cost centre or, through a
// cost-centre parameter, to all of them. The cost-unit postings record these
// amounts in the list below; after both trees have been calculated the
// distribution walks the cost-centre tree and every leaf takes what is meant
// for it: into its account results, into its ancestors and into the BAB cube.
//
// Amounts of one entry aimed at a cost centre go to it once and the entry is
// consumed; entries aimed at a parameter stay, as every leaf takes its share
// of them. A parameter's share of a leaf is the leaf's value over the sum of
// the leaves' values (not the root's value, which may be a mean).
//
// Each BAB booking is handed the increment of that entry, not the cost
// centre's accumulated series: a cost centre that receives two entries for
// the same account would otherwise book the first one twice.

#include "structure/roles.h"

#include "model/reallist.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace calc {
class TBABCube;
}

namespace structure {

class TPlanModel;

inline constexpr std::uint8_t kDirectToCostCentre = 1;
inline constexpr std::uint8_t kDirectToParameter = 2;

struct TEKEntry {
    std::int32_t accountId = 0;
    std::uint8_t targetKind = 0;
    std::int32_t targetId = 0;
    model::TRealList series;
};

// DirectCostList: at most one entry per (account, target kind, target id).
class TEKList {
public:
    // Adds the series period by period into the entry with the key, or
    // appends a new entry with a copy; nothing without a series.
    void AddSeries(std::int32_t accountId, std::uint8_t targetKind, std::int32_t targetId,
                   const model::TRealList* series);
    // The first entry with the target (and the account unless -1), or nullptr.
    const TEKEntry* Find(std::int32_t accountId, std::uint8_t targetKind, std::int32_t targetId) const;
    // Removes every entry with the key of the given one.
    void RemoveEntries(std::int32_t accountId, std::uint8_t targetKind, std::int32_t targetId);
    // Copies of the entries aimed at the node (kind 1) or parameter (kind 2),
    // in list order; empty when none is.
    std::vector<TEKEntry> EntriesForNode(std::int32_t nodeId) const { return EntriesFor(kDirectToCostCentre, nodeId); }
    std::vector<TEKEntry> EntriesForParam(std::int32_t paramId) const { return EntriesFor(kDirectToParameter, paramId); }
    void Clear() { m_entries.clear(); }
    bool IsEmpty() const { return m_entries.empty(); }
    int Count() const { return int(m_entries.size()); }
    const TEKEntry& At(int index) const { return *m_entries[std::size_t(index)]; }

private:
    std::vector<TEKEntry> EntriesFor(std::uint8_t kind, std::int32_t targetId) const;
    std::vector<std::unique_ptr<TEKEntry>> m_entries;
};

// The model's own list and distribution of direct costs.
class TDirectCosts final : public IDirectCosts {
public:
    explicit TDirectCosts(TPlanModel& model) : m_model(model) {}

    TEKList& List() { return m_list; }
    const TEKList& List() const { return m_list; }

    void Clear() override { m_list.Clear(); }
    // DistributeDirectCosts: every leaf of the contents' subtree takes its
    // entries (nothing in display modes 1 and 2; stops at a cancel).
    void Distribute(TKSTInhalt& contents, calc::TCalcForm* calcForm, calc::TCalcResults* results) override;
    // BookDirectCosts of one leaf cost centre, with the BAB cube or without.
    void BookDirectCosts(TKSTInhalt& leaf, calc::TBABCube* cube);

private:
    void BookEntry(TKSTInhalt& leaf, const TEKEntry& entry, const model::TRealList& amounts, calc::TBABCube* cube);
    // The per-period sum of a cost-centre parameter over the leaves of the
    // cost-centre tree; nullptr when no leaf has a stored series.
    std::unique_ptr<model::TRealList> LeafTotal(std::int32_t paramId) const;

    TPlanModel& m_model;
    TEKList m_list;
};

} // namespace structure
