/*
 * Implements the content of a cost-unit node: a small data object with group id and number, and
 * the class that edits, posts and weighs the cost unit. A group's use count follows its cost
 * units, so Assign, SetGroupeId and Delete each adjust it along with the node. Edits go through
 * Values, Check and StoreValues, the last of which uses the single setters and then commits. In a
 * calculation, accounts are posted through PostAccount, and AfterPostings books the weight that
 * the group's distribution parameter gives this cost unit.
 */
#include "structure/ktinhalt.h"

#include "calc/kumufeld.h"
#include "model/alea.h"
#include "model/dimensions.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/ktgroups.h"
#include "structure/nodepicker.h"
#include "structure/planmodel.h"

namespace structure {

namespace {

// An id without a group is passed over silently, so a cost unit with a stale group id can still be
// moved or deleted.
void ChangeGroupUse(TPlanModel& model, std::int32_t groupId, int delta)
{
    if (TKTGroupe* group = model.KTGroups().FindGroupeById(groupId))
        group->ChangeUseCount(delta);
}

} // namespace

// ------------------------------------------------------------ TKTObject

std::unique_ptr<model::TAleaObject> TKTObject::Create() const { return std::make_unique<TKTObject>(); }

void TKTObject::ReadFromBuffer(const QByteArray& buffer)
{
    // The length is tested before reading and both numbers are read before either is stored, so a
    // short buffer leaves the object unchanged. Bytes beyond the two numbers are ignored.
    if (buffer.size() < kStreamSize)
        throw platform::EInOutError(platform::ReadErrorText());
    platform::BinaryReader reader(buffer);
    const std::int32_t groupId = reader.ReadI32();
    const std::int32_t number = reader.ReadI32();
    m_groupId = groupId;
    m_number = number;
}

void TKTObject::Assign(const model::TAleaObject* other)
{
    // The cast yields null for a null pointer as well as for another class; in both cases the
    // object keeps its values.
    if (const auto* object = dynamic_cast<const TKTObject*>(other)) {
        m_groupId = object->m_groupId;
        m_number = object->m_number;
    }
}

bool TKTObject::Equals(const model::TAleaObject* other) const
{
    const auto* object = dynamic_cast<const TKTObject*>(other);
    return object && object->m_groupId == m_groupId && object->m_number == m_number;
}

QByteArray TKTObject::SaveToBuffer() const
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    // Group id first, then number: ReadFromBuffer expects the same order.
    writer.WriteI32(m_groupId);
    writer.WriteI32(m_number);
    return bytes;
}

// ------------------------------------------------------------ TKTInhalt

TTabInhalt::TSetup TKTInhalt::CostUnitSetup(TPlanModel& model)
{
    // Runs while the base class is still waiting to be constructed, so it may use only the model
    // passed in and no state of the object.
    TSetup setup;
    setup.itemCube = &model.Cube(kKTTabCube);
    setup.paramList = &model.KTParams();
    setup.resuCube = &model.Cube(kKTResuCube);
    setup.zdCube = &model.Cube(kKTZDCube);
    setup.bookingKind = kKADirect;
    return setup;
}

TKTInhalt::TKTInhalt(TPlanModel& model) : TTabInhalt(model, CostUnitSetup(model)) {}

// Without a node there is no node store either, so code that uses the store has to allow for null.
TKTInhalt::TKTInhalt(TPlanModel& model, model::TNode* node)
    : TTabInhalt(model, node, node ? &model.Strukt(StructureKind::KT).NodeStore() : nullptr, CostUnitSetup(model))
{
}

void TKTInhalt::PostAccount(int accountPosition, const model::TRealList& series, calc::TCalcResults* results)
{
    // Amounts sent on to cost centres are recorded also without result
    // tables; everything else goes into the result tables only.
    const TKAItem* item = RowItem(accountPosition);
    // A position without a row item, or a series of zeros, has nothing to send on.
    const bool forCostCentres =
        item && (item->GetKind() == 1 || item->GetKind() == 2) && !series.IsZero();
    // With result tables each account is posted, even a zero one. Without them only the accounts
    // picked out above go on, so the posting call below can receive null results.
    if (!results && !forCostCentres)
        return;
    Model().AccountPosting().PostCostUnitAccount(*this, accountPosition, series, results);
}

void TKTInhalt::AfterPostings(calc::TCalcResults* results)
{
    // The weight does not depend on the accounts posted before; null results are handled in the
    // callee.
    BookGroupWeight(results);
}

std::unique_ptr<model::TAleaObject> TKTInhalt::CreateDataObject() const { return std::make_unique<TKTObject>(); }

std::unique_ptr<model::TAleaObject> TKTInhalt::DataClass() const { return std::make_unique<TKTObject>(); }

std::unique_ptr<TTabInhalt> TKTInhalt::ContentClass(model::TNode* node) const
{
    return std::make_unique<TKTInhalt>(Model(), node);
}

TKTObject* TKTInhalt::Object() const
{
    // The const is cast away because reading can also write: a missing or foreign cell is replaced
    // below. Callers therefore always get an object and need no null test.
    auto* object = dynamic_cast<TKTObject*>(const_cast<TKTInhalt*>(this)->GetCell());
    if (!object) {
        // A node store whose default is of another class: the node starts as
        // a new cost unit.
        auto made = std::make_unique<TKTObject>();
        object = made.get();
        const_cast<TKTInhalt*>(this)->SetCell(made.release());
    }
    return object;
}

void TKTInhalt::SetGroupeId(std::int32_t id)
{
    TKTObject* object = Object();
    // Leaving early for the same id avoids a needless change and recalculation.
    if (id == object->GetGroupId())
        return;
    // Both counts, the id and the marks move within one change of the watcher, so they are seen as
    // one step.
    Watcher().Change(
        [&] {
            // The new group first: one whose count is at its cap raises
            // before anything has changed.
            ChangeGroupUse(Model(), id, 1);
            ChangeGroupUse(Model(), object->GetGroupId(), -1);
            object->SetGroupId(id);
            // The group determines the weight from GroupWeight and where it is booked, so results
            // must be recalculated. SetNr marks only the data.
            MarkChanged(kChangeRecalc | kChangeData);
        },
        shell::ChangeKind::Uncommitted);
}

void TKTInhalt::SetNr(std::int32_t number)
{
    if (number == GetNr())
        return;
    Watcher().Change(
        [&] {
            Object()->SetNumber(number);
            MarkChanged(kChangeData);
        },
        shell::ChangeKind::Uncommitted);
}

TKTInhalt::TValue TKTInhalt::Values() const
{
    TValue value;
    value.name = Node() ? Node()->GetCaption() : QString();
    value.number = GetNr();
    value.groupId = GetGroupeId();
    value.cells = CellValues();
    return value;
}

model::TApplyResult<TKTField> TKTInhalt::Check(const TValue& value) const
{
    // Only a new choice must exist. A cost unit that holds id 7 after group 7 has gone can still
    // have its name or cells edited, but moving it to a missing group 8 is refused.
    if (value.groupId != GetGroupeId() && Model().KTGroups().IndexOfId(value.groupId) < 0)
        return {QStringLiteral("Diese Kostenträgergruppe gibt es nicht."), TKTField::Group};
    return {};
}

void TKTInhalt::StoreValues(const TValue& value)
{
    // A cost unit's name heads its result rows: they are calculated anew.
    if (Node() && value.name != Node()->GetCaption()) {
        Node()->SetCaption(value.name);
        MarkChanged(kChangeRecalc | kChangeData);
    }
    // SetNr and SetGroupeId return early for equal values, so an unchanged part adds no marks; the
    // group's use counts move inside SetGroupeId.
    SetNr(value.number);
    SetGroupeId(value.groupId);
    StoreCellValues(value.cells);
    Commit();
}

void TKTInhalt::Assign(TInhalt* source)
{
    // A new node, blank or a copy of another: from here on it belongs to its
    // group.
    Watcher().Change(
        [&] {
            // Must precede the count: only afterwards does Object() hold the group taken over from
            // the source. A copy of a cost unit in group 3 raises that group from 4 uses to 5. No
            // former group loses a use, so calling this for a node already counted would count it
            // twice.
            TakeOver(source);
            ChangeGroupUse(Model(), Object()->GetGroupId(), 1);
            Commit();
        },
        shell::ChangeKind::Uncommitted);
}

void TKTInhalt::Calculate(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags)
{
    CalculateNode(calcForm, results, flags, QStringLiteral("Kostenträger"), {});
}

model::TRealList TKTInhalt::GroupWeight() const
{
    model::TRealList weight(PeriodCount());
    const TKTGroupe* group = Model().KTGroups().FindGroupeById(GetGroupeId());
    const TParam* param = group ? group->GetParam() : nullptr;
    // The parameter has to be a row of this cost unit's own table; one that is not found there is
    // treated like none.
    const int row = param && ParamList() ? ParamList()->IndexOf(param) : -1;
    if (!param || row < 0) {
        // Weight 1 in each period puts the cost units of such a group on an equal footing: three
        // of them weigh 3 together, one each.
        weight.Fill(1);
        return weight;
    }
    // With two property columns the weight is RunEntry(row, 0) plus RunEntry(row, 1). A table
    // without columns adds nothing and does not fall back to 1.
    for (int column = 0; column < ParamList()->GetPropertyCount(); ++column)
        weight.Add(RunEntry(row, column));
    return weight;
}

void TKTInhalt::BookGroupWeight(calc::TCalcResults* results)
{
    if (!results)
        return;
    ICostUnitCube& cube = Model().CostUnitCube();
    // GroupWeight is worked out only if these results have a cube to take it.
    if (!cube.HasCostUnitCube(results))
        return;
    cube.AddToKTNodeAndAncestors(results, *this, GetGroupeId(), GroupWeight());
}

std::unique_ptr<calc::TKumuFeld> TKTInhalt::BuildCostReport(int mode, bool show)
{
    return Model().NodeReports().CostReport(*this, mode, show);
}

void TKTInhalt::Delete()
{
    // Comes before the base class deletes the node, while the group id can still be read from its
    // cell. Once the count reaches 0, the group itself may be deleted, unless it is "Standard".
    ChangeGroupUse(Model(), Object()->GetGroupId(), -1);
    TTabInhalt::Delete();
}

void TKTInhalt::RemoveNodeElements()
{
    // Id and dimension name are fetched up front, so the removals below do not depend on what
    // earlier ones have already taken away.
    const std::int32_t id = GetId();
    const QString dimension = DimensionName();
    // The store is null for content created without a node.
    if (Store())
        Store()->DeleteElement(dimension, id);
    // The element is removed from both dimension sets, EKDims and KTDims, under the same name and
    // id.
    for (const TPlanModel::TDims& list : {Model().EKDims(), Model().KTDims()})
        list->DeleteElement(dimension, id);
}

bool TKTInhalt::Edit() { return platform::Ui().Edit(kEditorKind, *this); }

int SelectKTNode(TPlanModel& model, int startIndex, QString& text, bool offerNone)
{
    // The picker works on the cost-unit tree; text is passed on by reference, so the caller's
    // string can be changed by it.
    return SelectStructureNode(model.Strukt(StructureKind::KT).Tree(), QStringLiteral("Kostenträger auswählen"),
                               QStringLiteral(" - Keiner - "), startIndex, text, offerNone);
}

} // namespace structure
