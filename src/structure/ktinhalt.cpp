#include "structure/ktinhalt.h"

#include "calc/kumufeld.h"
#include "model/alea.h"
#include "model/dimensions.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "structure/contentseams.h"
#include "structure/ktgroups.h"
#include "structure/nodepicker.h"

namespace structure {

namespace {

void ChangeGroupUse(std::int32_t groupId, int delta)
{
    if (TKTGroupe* group = KTGroups() ? KTGroups()->FindGroupeById(groupId) : nullptr)
        group->ChangeUseCount(delta);
}

} // namespace

// ------------------------------------------------------------ TKTObject

std::unique_ptr<model::TAleaObject> TKTObject::Create() const { return std::make_unique<TKTObject>(); }

void TKTObject::ReadFromBuffer(const QByteArray& buffer)
{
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
    writer.WriteI32(m_groupId);
    writer.WriteI32(m_number);
    return bytes;
}

// ------------------------------------------------------------ TKTInhalt

TTabInhalt::TSetup TKTInhalt::CostUnitSetup()
{
    const TContentCubes& cubes = ContentCubes();
    TSetup setup;
    setup.itemCube = cubes.ktTabCube;
    setup.paramList = KTParamList();
    setup.resuCube = cubes.ktResuCube;
    setup.zdCube = cubes.ktZDCube;
    setup.bookingKind = kAccountDirect;
    return setup;
}

TKTInhalt::TKTInhalt() : TTabInhalt(CostUnitSetup())
{
    InstallEvents();
}

TKTInhalt::TKTInhalt(model::TNode* node, model::TAlea* store) : TTabInhalt(node, store, CostUnitSetup())
{
    InstallEvents();
}

void TKTInhalt::InstallEvents()
{
    OnPosting = [this](int position, const model::TRealList& series, calc::TCalcResults* results) {
        if (BookingHooks().ktPosting)
            BookingHooks().ktPosting(*this, position, series, results);
    };
    OnAfterPostings = [this](calc::TCalcResults* results) { BookGroupWeight(results); };
}

std::unique_ptr<model::TAleaObject> TKTInhalt::CreateDataObject() const { return std::make_unique<TKTObject>(); }

std::unique_ptr<model::TAleaObject> TKTInhalt::DataClass() const { return std::make_unique<TKTObject>(); }

std::unique_ptr<TTabInhalt> TKTInhalt::ContentClass(model::TNode* node) const
{
    return std::make_unique<TKTInhalt>(node, Store());
}

TKTObject* TKTInhalt::Object() const
{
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
    if (id == object->GetGroupId())
        return;
    // The new group first: one whose count is at its cap raises before
    // anything has changed.
    ChangeGroupUse(id, 1);
    ChangeGroupUse(object->GetGroupId(), -1);
    object->SetGroupId(id);
    MarkChanged(kChangeRecalc | kChangeData);
}

void TKTInhalt::SetNr(std::int32_t number)
{
    TKTObject* object = Object();
    if (number != object->GetNumber()) {
        object->SetNumber(number);
        MarkChanged(kChangeData);
    }
}

void TKTInhalt::Assign(TInhalt* source)
{
    // A new node: from here on it belongs to its group.
    ChangeGroupUse(Object()->GetGroupId(), 1);
    TTabInhalt::Assign(source);
}

void TKTInhalt::Calculate(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags)
{
    CalculateNode(calcForm, results, flags, QStringLiteral("Kostenträger"), {});
}

model::TRealList TKTInhalt::GroupWeight() const
{
    model::TRealList weight(PeriodCount());
    const TKTGroupe* group = KTGroups() ? KTGroups()->FindGroupeById(GetGroupeId()) : nullptr;
    const TParam* param = group ? group->GetParam() : nullptr;
    const int row = param && ParamList() ? ParamList()->IndexOf(param) : -1;
    if (!param || row < 0) {
        weight.Fill(1);
        return weight;
    }
    for (int column = 0; column < ParamList()->GetPropertyCount(); ++column)
        weight.Add(RunEntry(row, column));
    return weight;
}

void TKTInhalt::BookGroupWeight(calc::TCalcResults* results)
{
    const TBookingHooks& hooks = BookingHooks();
    if (!results || !hooks.hasCostUnitCube || !hooks.hasCostUnitCube(results))
        return;
    const model::TRealList weight = GroupWeight();
    if (hooks.addToKTNodeAndAncestors)
        hooks.addToKTNodeAndAncestors(results, *this, GetGroupeId(), weight);
}

std::unique_ptr<calc::TKumuFeld> TKTInhalt::BuildCostReport(int mode, bool show)
{
    return ReportHooks().ktCostReport ? ReportHooks().ktCostReport(*this, mode, show) : nullptr;
}

void TKTInhalt::Delete()
{
    ChangeGroupUse(Object()->GetGroupId(), -1);
    TTabInhalt::Delete();
}

void TKTInhalt::RemoveNodeElements()
{
    const std::int32_t id = GetId();
    const QString dimension = DimensionName();
    if (Store())
        Store()->DeleteElement(dimension, id);
    const TContentCubes& cubes = ContentCubes();
    for (model::TDimensionList* list : {cubes.ekDims, cubes.ktDims})
        if (list)
            list->DeleteElement(dimension, id);
}

bool TKTInhalt::Edit() { return platform::Ui().Edit(kEditorKind, *this); }

int SelectKTNode(int startIndex, QString& text, bool offerNone)
{
    return SelectStructureNode(kKindCostUnits, QStringLiteral("Kostenträger auswählen"),
                               QStringLiteral(" - Keiner - "), startIndex, text, offerNone);
}

} // namespace structure
