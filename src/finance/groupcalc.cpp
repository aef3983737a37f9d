// The distribution of the imputed asset costs onto the cost centre of the
// asset group (BAB) and onto cost units by the group's apportionment, in the
// collected way (TGrpCalcList) and asset by asset (TDDList).

#include "finance/groupcalc.h"

#include "calc/babcube.h"
#include "calc/booking.h"
#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "finance/abus.h"
#include "model/tree.h"
#include "platform/errors.h"
#include "structure/kstinhalt.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"

#include <QStringList>

namespace finance {

namespace {

// Drill-down sources of a cost unit's share, by booking kind.
struct TCostUnitSources {
    // Passed first to the drill-down's AddValues, while source1 goes in as its last argument; the
    // two differ only for imputed interest (104 and 106).
    std::uint8_t source0;
    std::uint8_t source1;
};
// Picks the source pair for one booking kind; a kind other than imputed interest or depreciation
// gets 1 for both, so a new kind needs its own case to be told apart in the drill-down.
TCostUnitSources CostUnitSources(int bookingKind)
{
    switch (bookingKind) {
    case calc::kCalcRecImputedInterest:
        return {104, 106};
    case calc::kCalcRecImputedDepreciation:
        return {103, 103};
    default:
        return {1, 1};
    }
}

} // namespace

// ------------------------------------------------------------ booking

TUmlageInfo ResolveUmlage(TUmlageInfo& umlage, const model::TNode* node)
{
    // Kinds other than kUmlageUeberKostenstelle pass through untouched. The replacement is made
    // once, in the caller's struct, so pass a copy where the original kind is still needed.
    if (umlage.kind == kUmlageUeberKostenstelle) {
        if (node) {
            // The const_cast only satisfies the constructor's parameter type; the contents are
            // held const and just asked for their apportionment.
            const structure::TKSTInhalt contents(structure::CurrentModel(), const_cast<model::TNode*>(node));
            const TUmlageInfo own = contents.GetUmlage();
            umlage.kind = own.kind;
            umlage.targetId = own.targetId;
        } else {
            umlage.kind = 0;
            umlage.targetId = -1;
        }
    }
    return TUmlageInfo{0, -1, 0, -1};
}

// Turns each series into a temporary booking record and books it into the BAB and the cost units
// together. If either table is absent nothing is booked, so the two reports cannot drift apart
// here.
void BookImputedCosts(const model::TRealList* afa, const model::TRealList* zins, std::int32_t kst,
                      const TUmlageInfo& resolved, calc::TCalcResults* results)
{
    calc::TBABCube* bab = calc::FindBABCube(results);
    calc::TKTCube* kt = calc::FindKTCube(results);
    if (!bab || !kt)
        return;
    const calc::TBookingTarget first = resolved.BookingTarget();
    const calc::TBookingTarget none;
    struct TPart {
        const model::TRealList* series;
        std::int32_t kind;
    };
    for (const TPart& part :
         {TPart{afa, calc::kCalcRecImputedDepreciation}, TPart{zins, calc::kCalcRecImputedInterest}}) {
        // A missing series counts like an all-zero one, so a caller may pass nullptr for the part
        // it does not have.
        if (!part.series || part.series->IsZero())
            continue;
        // The record gets the resolved apportionment as first target and an empty second one, so
        // percentage and remainder both have to be in the first.
        std::unique_ptr<calc::TCalcRec> request = calc::NewCalcRec(part.kind, calc::CalcRecText(part.kind), kst,
                                                                   part.series, first, none, calc::kCalcRecCosts);
        calc::BookCalcRec(request.get(), bab, kt);
        calc::FreeCalcRec(request);
    }
}

void TGroupeCalc::Book(calc::TCalcResults* results) const
{
    // Checked before the apportionment is resolved, so that the cost centre is not read when there
    // is nothing to book into.
    if (!calc::FindBABCube(results) || !calc::FindKTCube(results))
        return;
    // Resolving works on a copy: the method is const, and the entry keeps its own kind for as long
    // as it lives.
    TUmlageInfo resolved = umlage;
    ResolveUmlage(resolved, node);
    BookImputedCosts(&afa, &zins, kst, resolved, results);
}

// ------------------------------------------------------------ TGrpCalcList

TGroupeCalc* TGrpCalcList::Find(std::int32_t groupId, std::int32_t kst)
{
    // Group and cost centre together form the key; the same group in two cost centres has two
    // entries with separate sums.
    for (const auto& entry : m_entries)
        if (entry->groupId == groupId && entry->kst == kst)
            return entry.get();
    return nullptr;
}

void TGrpCalcList::Register(std::int32_t groupId, std::int32_t kst, const TUmlageInfo& umlage,
                            const model::TNode* node)
{
    // The first registration of a pair wins. A repeated call keeps the sums gathered so far and
    // ignores the new apportionment and node.
    if (Find(groupId, kst))
        return;
    auto entry = std::make_unique<TGroupeCalc>(m_periodCount);
    entry->groupId = groupId;
    entry->kst = kst;
    entry->umlage = umlage;
    entry->node = node;
    m_entries.push_back(std::move(entry));
}

void TGrpCalcList::AddAfa(std::int32_t groupId, std::int32_t kst, const model::TRealList* series)
{
    // Adds period by period to the sum of the pair. A pair that was not registered takes nothing,
    // so Register has to come before the first AddAfa or AddZins.
    if (TGroupeCalc* entry = Find(groupId, kst))
        entry->afa.Add(series);
}

void TGrpCalcList::AddZins(std::int32_t groupId, std::int32_t kst, const model::TRealList* series)
{
    if (TGroupeCalc* entry = Find(groupId, kst))
        entry->zins.Add(series);
}

void TGrpCalcList::Distribute(calc::TCalcResults* results, calc::TDrillDown& drillDown)
{
    // Without results the drill-down is not flushed either.
    if (!results)
        return;
    for (const auto& entry : m_entries) {
        // The series of a group's assets summed: each asset fitted, their
        // sum may not.
        platform::NamingOverflow([&] { entry->Book(results); }, [&] {
            // Names the place for the message when a sum overflows; an entry may have been
            // registered without a node, hence the general wording.
            return entry->node ? QStringLiteral("den Anlagen der Kostenstelle „%1“").arg(entry->node->GetCaption())
                               : QStringLiteral("den Anlagen einer Kostenstelle");
        });
    }
    // Flushed once after the last entry, so the records of all groups go out together.
    drillDown.Flush();
}

void TAbus::DistributeGroupCalcList(calc::TCalcResults* results)
{
    // The list goes also when a booking fails: the next pass starts afresh.
    const std::unique_ptr<TGrpCalcList> list = std::move(m_groupCalcList);
    // Moving the list out has emptied the member, so a second call without new registrations books
    // nothing.
    if (list)
        list->Distribute(results, Model().DrillDown());
}

// ------------------------------------------------------------ TDDList

TDDObject& TDDList::AddEntry(std::int32_t assetId, const QString& name, bool makeCurrent, const model::TNode* node)
{
    // Each entry is allocated on its own, so the returned reference stays valid when later entries
    // make the vector grow.
    auto entry = std::make_unique<TDDObject>(m_periodCount);
    entry->id = assetId;
    entry->name = name;
    entry->node = node;
    m_entries.push_back(std::move(entry));
    // Without makeCurrent the former current entry stays, which is -1 in a list where none was
    // ever chosen.
    if (makeCurrent)
        m_current = Count() - 1;
    return *m_entries.back();
}

void TDDList::SetCurrent(int index)
{
    // An index outside the list is ignored and the current entry stays as it was.
    if (index >= 0 && index < Count())
        m_current = index;
}

const TDDObject* TDDList::Resolve(int index) const
{
    if (index < 0 || index >= Count())
        index = m_current;
    // The second test is needed because m_current itself is -1 until an entry was made current.
    // With 3 entries and current 1, index -1 gives entry 1, and index 2 gives entry 2.
    if (index < 0 || index >= Count())
        return nullptr;
    return m_entries[std::size_t(index)].get();
}

const model::TRealList* TDDList::GetAfa(int index) const
{
    const TDDObject* entry = Resolve(index);
    // The pointer leads into the entry, which the list owns; it must not outlive the list.
    return entry ? &entry->afa : nullptr;
}

const model::TRealList* TDDList::GetZins(int index) const
{
    const TDDObject* entry = Resolve(index);
    return entry ? &entry->zins : nullptr;
}

std::int32_t TDDList::GetID(int index) const
{
    const TDDObject* entry = Resolve(index);
    return entry ? entry->id : -1;
}

QString TDDList::GetName(int index) const
{
    const TDDObject* entry = Resolve(index);
    return entry ? entry->name : QString();
}

const model::TNode* TDDList::GetNode(int index) const
{
    const TDDObject* entry = Resolve(index);
    return entry ? entry->node : nullptr;
}

void TDDList::AddValues(int index, int periodIndex, Extended afa, Extended zins)
{
    if (index < 0 || index > Count())
        index = m_current;
    if (index < 0 || index >= Count())
        return;
    TDDObject& entry = *m_entries[std::size_t(index)];
    // Values accumulate, so several calls for one period sum up in the entry.
    entry.afa.SetItem(periodIndex, entry.afa.GetItem(periodIndex) + afa);
    entry.zins.SetItem(periodIndex, entry.zins.GetItem(periodIndex) + zins);
}

// ------------------------------------------------------------ TAbuGroupe

void TAbuGroupe::BookDrillDownKT(std::int32_t ktNodeId, const model::TRealList& series, int bookingKind)
{
    // The list exists only in the per-asset way; in the collected way this call records nothing.
    const TDDList* list = m_owner ? m_owner->DDList() : nullptr;
    if (!list)
        return;
    structure::TPlanModel& project = m_owner->Model();
    const model::TNode* costUnit = project.Strukt(structure::StructureKind::KT).FindNodeById(ktNodeId);
    if (!costUnit)
        return;
    // Index -1 stands for the current entry, so the asset being booked must have been made current
    // beforehand; otherwise its share appears under another asset's name.
    const model::TNode* costCentre = list->GetNode(-1);
    const structure::TNodeData* data = costCentre ? structure::NodeDataOf(costCentre) : nullptr;
    const TCostUnitSources sources = CostUnitSources(bookingKind);
    // Names and ids run in the same order: asset, cost unit, cost centre. Without cost centre data
    // the third name is empty or the third id is -1, so the positions keep their meaning.
    project.DrillDown().AddValues(
        sources.source0, &series,
        QStringList{list->GetName(-1), costUnit->GetCaption(), costCentre ? costCentre->GetCaption() : QString()},
        {list->GetID(-1), ktNodeId, data ? data->GetId() : -1}, sources.source1);
}

} // namespace finance
