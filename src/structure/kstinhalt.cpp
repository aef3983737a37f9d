/*
 * Keeps a cost centre's packed record in step with the use counts of whatever its apportionment
 * points to, while the centre is edited, copied, deleted and calculated. A dialog value passes
 * Check and is written by StoreValues, whose setters change the TKSTObject in the node's cell and
 * end in one Commit. Besides the cell, the setters touch shared state: attributes on the node
 * record and, through ChangeUmlageTargetUse, counts on cost units, parameters and groups. Code
 * that writes an apportionment without SetUmlage must adjust the count itself, as Assign and
 * Delete do. Calculation is handed largely to services of the model, with the imputed costs stored
 * before the structure accounts are booked.
 */
#include "structure/kstinhalt.h"

#include "calc/booking.h"
#include "calc/kumufeld.h"
#include "model/alea.h"
#include "model/dimensions.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "structure/kainhalt.h"
#include "structure/ktgroups.h"
#include "structure/nodedata.h"
#include "structure/nodepicker.h"
#include "structure/planmodel.h"

#include <algorithm>
#include <cstring>

namespace structure {

// ------------------------------------------------------------ TUmlageInfo

// The record has the layout of a booking target.
QByteArray TUmlageInfo::ToBytes() const
{
    // The aggregate is filled by position, so the order share, cost unit, rest kind, rest target
    // must match the members of TBookingTarget. FromBytes undoes the same mapping.
    return calc::TBookingTarget{percentage, ktNodeId, kind, targetId}.ToBytes();
}

TUmlageInfo TUmlageInfo::FromBytes(const char* data, qint64 available)
{
    const calc::TBookingTarget target = calc::TBookingTarget::FromBytes(data, available);
    return TUmlageInfo{target.share, target.shareCostUnit, target.restKind, target.restTarget};
}

// The position of a text is the stored option, so reordering or inserting texts changes the
// meaning of saved cost centres. The length of the list is also the limit that Check applies:
// kinds 0 and 1 allow options 0 to 2, kind 2 allows 0 to 3.
QStringList UmlageOptionTexts(std::uint8_t kind)
{
    if (kind == kKSTGeneral || kind == kKSTAuxiliary)
        return {QStringLiteral("gleichmäßig auf alle"), QStringLiteral("proportional der direkten Kosten ..."),
                QStringLiteral("nach Kostenstellenparameter")};
    if (kind == kKSTMain)
        return {QStringLiteral("über BAB ..."), QStringLiteral("auf Kostenträger ..."),
                QStringLiteral("nach Kostenträgerparameter ..."), QStringLiteral("auf Kostenträgergruppe ...")};
    return {};
}

// ------------------------------------------------------------ TKSTObject

TKSTObject::TKSTObject()
{
    // A plain TUmlageInfo starts with kind 0, no apportionment, so the rule has to be set here.
    // Rule 0 names no counted target, which lets a new object exist without taking a use.
    m_umlage.kind = kUmlageRule;
    m_umlage.targetId = 0;
}

std::unique_ptr<model::TAleaObject> TKSTObject::Create() const { return std::make_unique<TKSTObject>(); }

void TKSTObject::ReadFromBuffer(const QByteArray& buffer)
{
    // Only a short buffer is refused; bytes beyond the 34 are ignored.
    if (buffer.size() < kStreamSize)
        throw platform::EInOutError(platform::ReadErrorText());
    platform::BinaryReader reader(buffer);
    const std::uint8_t kind = reader.ReadU8();
    const std::int32_t reserved = reader.ReadI32();
    const std::int32_t number = reader.ReadI32();
    // The record is parsed straight from the buffer at offset 9 (1 + 4 + 4 bytes read so far),
    // which does not move the reader. The Skip that follows takes it to offset 33, where the
    // option byte lies.
    const TUmlageInfo umlage = TUmlageInfo::FromBytes(buffer.constData() + 9, buffer.size() - 9);
    reader.Skip(TUmlageInfo::kSize);
    const std::uint8_t option = reader.ReadU8();
    // Members are assigned only after all parts have been read, so an exception while parsing
    // leaves the object as it was.
    m_kind = kind;
    m_reserved = reserved;
    m_number = number;
    m_umlage = umlage;
    m_option = option;
}

void TKSTObject::Assign(const model::TAleaObject* other)
{
    // An object of another class, or null, fails the cast and leaves this one unchanged.
    if (const auto* object = dynamic_cast<const TKSTObject*>(other)) {
        m_kind = object->m_kind;
        m_reserved = object->m_reserved;
        m_number = object->m_number;
        m_umlage = object->m_umlage;
        m_option = object->m_option;
    }
}

bool TKSTObject::Equals(const model::TAleaObject* other) const
{
    const auto* object = dynamic_cast<const TKSTObject*>(other);
    // Comparing the packed forms covers each stored field, including the reserved number and the
    // percentage. A field added to SaveToBuffer is compared without a change here.
    return object && object->SaveToBuffer() == SaveToBuffer();
}

QByteArray TKSTObject::SaveToBuffer() const
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    writer.WriteU8(m_kind);
    writer.WriteI32(m_reserved);
    writer.WriteI32(m_number);
    writer.WriteBytes(m_umlage.ToBytes());
    writer.WriteU8(m_option);
    return bytes;
}

// ------------------------------------------------------------ use counts

bool ChangeUmlageTargetUse(TPlanModel& model, std::uint8_t kind, std::int32_t targetId, int delta)
{
    // The result tells whether the record may keep its target, not whether a count moved: kinds
    // without a target answer true and touch nothing. Callers that take a use replace the record
    // on false, while callers that give one back ignore the answer.
    switch (kind) {
    case kUmlageNone:
    case kUmlageRule:
        return true;
    case kUmlageCostUnit: {
        TNodeData* node = NodeDataOf(model.Strukt(StructureKind::KT).FindNodeById(targetId));
        if (!node)
            return false;
        node->ChangeUseCount(delta);
        return true;
    }
    case kUmlageKTParam:
    case kUmlageKSTParam: {
        // The casts give both branches of the conditional the common base type, so one lookup
        // serves both parameter lists.
        TParamList& list = kind == kUmlageKTParam ? static_cast<TParamList&>(model.KTParams())
                                                  : static_cast<TParamList&>(model.KSTParams());
        TParam* param = list.FindParamById(targetId);
        if (!param)
            return false;
        param->ChangeUseCount(delta);
        return true;
    }
    case kUmlageKTGroup: {
        TKTGroupe* group = model.KTGroups().FindGroupeById(targetId);
        if (!group)
            return false;
        group->ChangeUseCount(delta);
        return true;
    }
    default:
        return false;
    }
}

namespace {
// Leaves out the cost-centre parameter kind, so TakeUmlageUses and ReleaseUmlageUses neither count
// nor alter such a record's rest.
bool HasRestTarget(std::uint8_t kind)
{
    return kind == kUmlageCostUnit || kind == kUmlageKTParam || kind == kUmlageKTGroup;
}
} // namespace

// The record is a working copy whose two targets are settled independently. With node 40 gone and
// group 7 present, {node 40, kind 3, target 7} comes back as {node -1, kind 3, target 7} and only
// the group is counted. Store the returned record, not the one passed in, or a later release would
// not match what was taken.
TUmlageInfo TakeUmlageUses(TPlanModel& model, TUmlageInfo record)
{
    bool nodeCounted = false;
    try {
        if (record.ktNodeId != -1) {
            nodeCounted = ChangeUmlageTargetUse(model, kUmlageCostUnit, record.ktNodeId, 1);
            if (!nodeCounted)
                record.ktNodeId = -1;
        }
        if (HasRestTarget(record.kind) && !ChangeUmlageTargetUse(model, record.kind, record.targetId, 1))
            record.kind = kUmlageNone;
    } catch (...) {
        // The rest target is counted last, so when something raises only the node's use can be
        // outstanding. The flag prevents giving back a use when counting the node itself raised.
        if (nodeCounted)
            ChangeUmlageTargetUse(model, kUmlageCostUnit, record.ktNodeId, -1);
        throw;
    }
    return record;
}

// Tests the same conditions as TakeUmlageUses, so a record returned from there gives back what it
// took: the -1 and kind 0 written for missing targets are passed over here.
void ReleaseUmlageUses(TPlanModel& model, const TUmlageInfo& record)
{
    if (record.ktNodeId != -1)
        ChangeUmlageTargetUse(model, kUmlageCostUnit, record.ktNodeId, -1);
    if (HasRestTarget(record.kind))
        ChangeUmlageTargetUse(model, record.kind, record.targetId, -1);
}

// ------------------------------------------------------------ TKSTInhalt

TTabInhalt::TSetup TKSTInhalt::CostCentreSetup(TPlanModel& model)
{
    TSetup setup;
    setup.itemCube = &model.Cube(kKSTTabCube);
    setup.paramList = &model.KSTParams();
    setup.resuCube = &model.Cube(kKSTResuCube);
    setup.zdCube = &model.Cube(kKSTZDCube);
    setup.bookingKind = kKAStructure;
    return setup;
}

TKSTInhalt::TKSTInhalt(TPlanModel& model) : TTabInhalt(model, CostCentreSetup(model)) {}

// Without a node there is no cell to hold, so the base class receives no node store.
TKSTInhalt::TKSTInhalt(TPlanModel& model, model::TNode* node)
    : TTabInhalt(model, node, node ? &model.Strukt(StructureKind::KST).NodeStore() : nullptr,
                 CostCentreSetup(model))
{
}

void TKSTInhalt::PostAccount(int accountPosition, const model::TRealList& series, calc::TCalcResults* results)
{
    // A cost centre posts into the result tables only.
    if (!results)
        return;
    Model().AccountPosting().PostCostCentreAccount(*this, accountPosition, series, results);
}

std::unique_ptr<model::TAleaObject> TKSTInhalt::CreateDataObject() const { return std::make_unique<TKSTObject>(); }

std::unique_ptr<model::TAleaObject> TKSTInhalt::DataClass() const { return std::make_unique<TKSTObject>(); }

std::unique_ptr<TTabInhalt> TKSTInhalt::ContentClass(model::TNode* node) const
{
    return std::make_unique<TKSTInhalt>(Model(), node);
}

// Does not return null: a cell that is empty or of another class is replaced by a default cost
// centre. Even const readers such as GetArt can therefore write to the node store, which is why
// constness is cast away.
TKSTObject* TKSTInhalt::Object() const
{
    auto* object = dynamic_cast<TKSTObject*>(const_cast<TKSTInhalt*>(this)->GetCell());
    if (!object) {
        // A node store whose default is of another class: the node starts as
        // a new cost centre.
        auto made = std::make_unique<TKSTObject>();
        object = made.get();
        const_cast<TKSTInhalt*>(this)->SetCell(made.release());
    }
    return object;
}

QString TKSTInhalt::GetName() const { return Node() ? Node()->GetCaption() : QString(); }

void TKSTInhalt::SetArt(std::uint8_t kind)
{
    Watcher().Change(
        [&] {
            TKSTObject* object = Object();
            TNodeData* data = NodeDataOf(Node());
            // The attribute of the old kind is cleared before the kind changes, because afterwards
            // its number could no longer be derived. Going from kind 2 to 4 turns attribute 3 off
            // and 5 on. With an equal kind the attribute is still set again, but nothing is marked
            // as changed.
            if (data)
                data->SetAttribute(object->GetKind() + 1, false);
            if (kind != object->GetKind()) {
                object->SetKind(kind);
                MarkChanged(kChangeRecalc | kChangeData);
            }
            if (data)
                data->SetAttribute(object->GetKind() + 1, true);
        },
        shell::ChangeKind::Uncommitted);
}

void TKSTInhalt::SetNr(std::int32_t number)
{
    // An equal number returns before the watcher is involved, so no change is opened for it.
    if (number == GetNr())
        return;
    Watcher().Change(
        [&] {
            Object()->SetNumber(number);
            MarkChanged(kChangeData);
        },
        shell::ChangeKind::Uncommitted);
}

void TKSTInhalt::SetName(const QString& text)
{
    if (!Node() || text == Node()->GetCaption())
        return;
    Watcher().Change(
        [&] {
            Node()->SetCaption(text);
            MarkChanged(kChangeData);
        },
        shell::ChangeKind::Uncommitted);
}

void TKSTInhalt::SetUmlage(const TUmlageInfo& record)
{
    const TUmlageInfo old = Object()->GetUmlage();
    // Only kind and target are compared. A record that differs just in percentage or cost-unit
    // node counts as equal and is not stored.
    if (record.kind == old.kind && record.targetId == old.targetId)
        return;
    Watcher().Change(
        [&] {
            TUmlageInfo stored = record;
            // The new target first: one whose count is at its cap raises
            // before anything has changed.
            if (!ChangeUmlageTargetUse(Model(), record.kind, record.targetId, 1)) {
                // The replacement rule has no counted target, so the stored record stays
                // consistent with the counts although no use was taken. For example, group 7 that
                // no longer exists is stored as kind 5, target 0.
                stored.kind = kUmlageRule;
                stored.targetId = 0;
            }
            ChangeUmlageTargetUse(Model(), old.kind, old.targetId, -1);
            Object()->SetUmlage(stored);
            MarkChanged(kChangeRecalc | kChangeData);
        },
        shell::ChangeKind::Uncommitted);
}

void TKSTInhalt::SetUmlageArt(std::uint8_t option)
{
    Watcher().Change(
        [&] {
            TKSTObject* object = Object();
            TNodeData* data = NodeDataOf(Node());
            // Options use attributes from 11 upwards, clear of the attributes 1 to 5 of the valid
            // kinds. Going from option 1 to 3 turns 12 off and 14 on.
            if (data)
                data->SetAttribute(object->GetOption() + 11, false);
            if (option != object->GetOption()) {
                object->SetOption(option);
                MarkChanged(kChangeRecalc | kChangeData);
            }
            if (data)
                data->SetAttribute(object->GetOption() + 11, true);
        },
        shell::ChangeKind::Uncommitted);
}

TKSTInhalt::TValue TKSTInhalt::Values() const
{
    TValue value;
    value.name = GetName();
    value.number = GetNr();
    value.kind = GetArt();
    value.umlageKind = GetUmlage().kind;
    value.umlageTarget = GetUmlage().targetId;
    value.option = GetUmlageArt();
    value.cells = CellValues();
    return value;
}

model::TApplyResult<TKSTField> TKSTInhalt::Check(const TValue& value) const
{
    // The kind is unsigned, so the upper bound alone limits it to 0..4.
    if (value.kind > kKSTSales)
        return {QStringLiteral("Diese Art der Kostenstelle gibt es nicht."), TKSTField::Kind};
    // Kinds 3 and 4 have an empty list; raising the count to 1 leaves option 0 as their one valid
    // entry.
    const qsizetype options = std::max<qsizetype>(UmlageOptionTexts(value.kind).size(), 1);
    // Both values must be the stored ones for the exception to hold. Changing kind 2 with option 3
    // to kind 0 is refused, because that list ends at option 2.
    const bool asStored = value.kind == GetArt() && value.option == GetUmlageArt();
    if (value.option >= options && !asStored)
        return {QStringLiteral("Diese Umlage gibt es nicht."), TKSTField::Option};
    // Only a rule has its target checked here. For the other kinds a target that does not exist
    // passes, and SetUmlage later replaces the record by rule 0.
    switch (value.umlageKind) {
    case kUmlageNone:
    case kUmlageCostUnit:
    case kUmlageKTParam:
    case kUmlageKTGroup:
    case kUmlageKSTParam:
        return {};
    case kUmlageRule:
        if (value.umlageTarget >= 0 && value.umlageTarget <= 2)
            return {};
        break;
    default:
        break;
    }
    return {QStringLiteral("Diese Umlage gibt es nicht."), TKSTField::Umlage};
}

void TKSTInhalt::StoreValues(const TValue& value)
{
    SetName(value.name);
    SetNr(value.number);
    // Starting from the stored record keeps the percentage and its cost-unit node, which the
    // dialog value does not carry.
    TUmlageInfo record = GetUmlage();
    record.kind = value.umlageKind;
    record.targetId = value.umlageTarget;
    SetUmlage(record);
    SetArt(value.kind);
    SetUmlageArt(value.option);
    StoreCellValues(value.cells);
    Commit();
}

void TKSTInhalt::DistributeDirectCosts(calc::TCalcForm* calcForm, calc::TCalcResults* results)
{
    Model().DirectCosts().Distribute(*this, calcForm, results);
}

void TKSTInhalt::Calculate(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags)
{
    CalculateNode(calcForm, results, flags, QStringLiteral("Kostenstelle"), [&] {
        // The test sits inside the callback, so CalculateNode does its own work whatever the flag
        // says.
        if (!(flags & kCalcPostings))
            return;
        const TKAList& accounts = Model().Accounts();
        model::TAlea& cube = Model().Cube(kGKResuCube);
        const std::int32_t id = GetId();
        // The cube is addressed by cost centre first, then account. Storing a null object takes
        // away the earlier result, so direct postings do not add to those of a previous run.
        for (int position = 0; position < accounts.GetCount(kKADirect); ++position)
            cube.SetObject({id, accounts.GetAccountId(kKADirect, position)}, nullptr);
    });
}

void TKSTInhalt::CalculateBookings(calc::TCalcResults* results)
{
    const int periods = PeriodCount();
    model::TRealList depreciation(periods);
    model::TRealList interest(periods);
    // The two series are passed to the asset booking to be filled and only then stored, so this
    // call has to come before the StoreSeries calls.
    Model().AssetBooking().BookCostCentre(*this, results, depreciation, interest);
    const std::int32_t id = GetId();
    StoreSeries(AccountResultCube(), {id, ImputedDepreciationId}, &depreciation);
    StoreSeries(AccountResultCube(), {id, ImputedInterestId}, &interest);
    // AddImputedCostsToAncestors: the same walk as an account's.
    AddAccountToAncestors(ImputedDepreciationId, &depreciation);
    AddAccountToAncestors(ImputedInterestId, &interest);
    TTabInhalt::CalculateBookings(results);
}

std::unique_ptr<calc::TKumuFeld> TKSTInhalt::BuildCostReport(int mode, bool show)
{
    return Model().NodeReports().CostReport(*this, mode, show);
}

void TKSTInhalt::Assign(TInhalt* source)
{
    Watcher().Change(
        [&] {
            // A successful takeover leaves a record that names a target without having counted it,
            // so the use is taken here. SetUmlage would not do: it would find kind and target
            // already equal and return without counting. When the takeover fails no use is taken,
            // but Commit still runs.
            if (TakeOver(source)) {
                TUmlageInfo umlage = Object()->GetUmlage();
                if (!ChangeUmlageTargetUse(Model(), umlage.kind, umlage.targetId, 1)) {
                    umlage.kind = kUmlageRule;
                    umlage.targetId = 0;
                    Object()->SetUmlage(umlage);
                }
            }
            Commit();
        },
        shell::ChangeKind::Uncommitted);
}

void TKSTInhalt::Delete()
{
    // The apportionment is copied and its use given back before the base class deletes, while the
    // node's cell can still be read. Calling Object() after that could create a fresh default
    // record instead.
    const TUmlageInfo umlage = Object()->GetUmlage();
    ChangeUmlageTargetUse(Model(), umlage.kind, umlage.targetId, -1);
    TTabInhalt::Delete();
}

void TKSTInhalt::RemoveNodeElements()
{
    // Id and dimension name are fetched once before the first deletion, since the same element is
    // removed from the node store and from three dimension lists. The store is tested because
    // contents without a node have none.
    const std::int32_t id = GetId();
    const QString dimension = DimensionName();
    if (Store())
        Store()->DeleteElement(dimension, id);
    for (const TPlanModel::TDims& list : {Model().GKDims(), Model().KSTDims(), Model().GKResDims()})
        list->DeleteElement(dimension, id);
}

bool TKSTInhalt::Edit() { return platform::Ui().Edit(kEditorKind, *this); }

int SelectKSTNode(TPlanModel& model, int startIndex, QString& text, bool offerNone)
{
    return SelectStructureNode(model.Strukt(StructureKind::KST).Tree(), QStringLiteral("Kostenstelle auswählen"),
                               QStringLiteral(" - Keine - "), startIndex, text, offerNone);
}

} // namespace structure
