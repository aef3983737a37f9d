#include "structure/kstinhalt.h"

#include "calc/kumufeld.h"
#include "model/alea.h"
#include "model/dimensions.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "structure/contentseams.h"
#include "structure/ktgroups.h"
#include "structure/nodedata.h"
#include "structure/nodepicker.h"

#include <cstring>

namespace structure {

// ------------------------------------------------------------ TUmlageInfo

QByteArray TUmlageInfo::ToBytes() const
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    const platform::ExtendedBytes value = platform::ToExtendedBytes(percentage);
    writer.WriteBytes(value.data(), qint64(value.size()));
    writer.WriteZeros(2);
    writer.WriteI32(ktNodeId);
    writer.WriteU8(kind);
    writer.WriteZeros(3);
    writer.WriteI32(targetId);
    return bytes;
}

TUmlageInfo TUmlageInfo::FromBytes(const char* data, qint64 available)
{
    if (!data || available < kSize)
        throw platform::EInOutError(platform::ReadErrorText());
    const QByteArray bytes = QByteArray::fromRawData(data, kSize);
    platform::BinaryReader reader(bytes);
    TUmlageInfo record;
    record.percentage = reader.ReadExtended();
    reader.Skip(2);
    record.ktNodeId = reader.ReadI32();
    record.kind = reader.ReadU8();
    reader.Skip(3);
    record.targetId = reader.ReadI32();
    return record;
}

// ------------------------------------------------------------ TKSTObject

TKSTObject::TKSTObject()
{
    m_umlage.kind = kUmlageRule;
    m_umlage.targetId = 0;
}

std::unique_ptr<model::TAleaObject> TKSTObject::Create() const { return std::make_unique<TKSTObject>(); }

void TKSTObject::ReadFromBuffer(const QByteArray& buffer)
{
    if (buffer.size() < kStreamSize)
        throw platform::EInOutError(platform::ReadErrorText());
    platform::BinaryReader reader(buffer);
    const std::uint8_t kind = reader.ReadU8();
    const std::int32_t reserved = reader.ReadI32();
    const std::int32_t number = reader.ReadI32();
    const TUmlageInfo umlage = TUmlageInfo::FromBytes(buffer.constData() + 9, buffer.size() - 9);
    reader.Skip(TUmlageInfo::kSize);
    const std::uint8_t option = reader.ReadU8();
    m_kind = kind;
    m_reserved = reserved;
    m_number = number;
    m_umlage = umlage;
    m_option = option;
}

void TKSTObject::Assign(const model::TAleaObject* other)
{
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

bool ChangeUmlageTargetUse(std::uint8_t kind, std::int32_t targetId, int delta)
{
    switch (kind) {
    case kUmlageNone:
    case kUmlageRule:
        return true;
    case kUmlageCostUnit: {
        const TStructureTrees* trees = StructureTrees();
        TNodeData* node = trees ? trees->FindNodeData(kKindCostUnits, targetId) : nullptr;
        if (!node)
            return false;
        node->ChangeUseCount(delta);
        return true;
    }
    case kUmlageKTParam:
    case kUmlageKSTParam: {
        TParamList* list = kind == kUmlageKTParam ? static_cast<TParamList*>(KTParamList())
                                                  : static_cast<TParamList*>(KSTParamList());
        TParam* param = list ? list->FindParamById(targetId) : nullptr;
        if (!param)
            return false;
        param->ChangeUseCount(delta);
        return true;
    }
    case kUmlageKTGroup: {
        TKTGroupe* group = KTGroups() ? KTGroups()->FindGroupeById(targetId) : nullptr;
        if (!group)
            return false;
        group->ChangeUseCount(delta);
        return true;
    }
    default:
        return false;
    }
}

// ------------------------------------------------------------ TKSTInhalt

TTabInhalt::TSetup TKSTInhalt::CostCentreSetup()
{
    const TContentCubes& cubes = ContentCubes();
    TSetup setup;
    setup.itemCube = cubes.kstTabCube;
    setup.paramList = KSTParamList();
    setup.resuCube = cubes.kstResuCube;
    setup.zdCube = cubes.kstZDCube;
    setup.bookingKind = kAccountStructure;
    return setup;
}

TKSTInhalt::TKSTInhalt() : TTabInhalt(CostCentreSetup())
{
    InstallEvents();
}

TKSTInhalt::TKSTInhalt(model::TNode* node, model::TAlea* store) : TTabInhalt(node, store, CostCentreSetup())
{
    InstallEvents();
}

void TKSTInhalt::InstallEvents()
{
    OnPosting = [this](int position, const model::TRealList& series, calc::TCalcResults* results) {
        if (BookingHooks().kstPosting)
            BookingHooks().kstPosting(*this, position, series, results);
    };
    // After the postings a cost centre does nothing.
}

std::unique_ptr<model::TAleaObject> TKSTInhalt::CreateDataObject() const { return std::make_unique<TKSTObject>(); }

std::unique_ptr<model::TAleaObject> TKSTInhalt::DataClass() const { return std::make_unique<TKSTObject>(); }

std::unique_ptr<TTabInhalt> TKSTInhalt::ContentClass(model::TNode* node) const
{
    return std::make_unique<TKSTInhalt>(node, Store());
}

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
    TKSTObject* object = Object();
    TNodeData* data = NodeDataOf(Node());
    if (data)
        data->SetAttribute(object->GetKind() + 1, false);
    if (kind != object->GetKind()) {
        object->SetKind(kind);
        MarkChanged(kChangeRecalc | kChangeData);
    }
    if (data)
        data->SetAttribute(object->GetKind() + 1, true);
}

void TKSTInhalt::SetNr(std::int32_t number)
{
    TKSTObject* object = Object();
    if (number != object->GetNumber()) {
        object->SetNumber(number);
        MarkChanged(kChangeData);
    }
}

void TKSTInhalt::SetName(const QString& text)
{
    if (Node() && text != Node()->GetCaption()) {
        Node()->SetCaption(text);
        MarkChanged(kChangeData);
    }
}

void TKSTInhalt::SetUmlage(const TUmlageInfo& record)
{
    TKSTObject* object = Object();
    const TUmlageInfo old = object->GetUmlage();
    if (record.kind == old.kind && record.targetId == old.targetId)
        return;
    TUmlageInfo stored = record;
    // The new target first: one whose count is at its cap raises before
    // anything has changed.
    if (!ChangeUmlageTargetUse(record.kind, record.targetId, 1)) {
        stored.kind = kUmlageRule;
        stored.targetId = 0;
    }
    ChangeUmlageTargetUse(old.kind, old.targetId, -1);
    object->SetUmlage(stored);
    MarkChanged(kChangeRecalc | kChangeData);
}

void TKSTInhalt::SetUmlageArt(std::uint8_t option)
{
    TKSTObject* object = Object();
    TNodeData* data = NodeDataOf(Node());
    if (data)
        data->SetAttribute(object->GetOption() + 11, false);
    if (option != object->GetOption()) {
        object->SetOption(option);
        MarkChanged(kChangeRecalc | kChangeData);
    }
    if (data)
        data->SetAttribute(object->GetOption() + 11, true);
}

void TKSTInhalt::DistributeDirectCosts(calc::TCalcForm* calcForm, calc::TCalcResults* results)
{
    if (DistributeDirectCostsHook())
        DistributeDirectCostsHook()(*this, calcForm, results);
}

void TKSTInhalt::Calculate(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags)
{
    CalculateNode(calcForm, results, flags, QStringLiteral("Kostenstelle"), [&] {
        if (!(flags & kCalcPostings))
            return;
        const TAccountSource* accounts = AccountSource();
        model::TAlea* cube = ContentCubes().gkResuCube;
        if (!accounts || !cube)
            return;
        const std::int32_t id = GetId();
        for (int position = 0; position < accounts->GetCount(kAccountDirect); ++position)
            cube->SetObject({id, accounts->GetAccountId(kAccountDirect, position)}, nullptr);
    });
}

void TKSTInhalt::CalculateBookings(calc::TCalcResults* results)
{
    if (ContentDisplayMode == 1 || ContentDisplayMode == 2)
        return;
    const int periods = PeriodCount();
    model::TRealList depreciation(periods);
    model::TRealList interest(periods);
    if (BookingHooks().kstAssetBooking)
        BookingHooks().kstAssetBooking(*this, results, depreciation, interest);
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
    return ReportHooks().kstCostReport ? ReportHooks().kstCostReport(*this, mode, show) : nullptr;
}

void TKSTInhalt::Delete()
{
    const TUmlageInfo umlage = Object()->GetUmlage();
    ChangeUmlageTargetUse(umlage.kind, umlage.targetId, -1);
    TTabInhalt::Delete();
}

void TKSTInhalt::RemoveNodeElements()
{
    const std::int32_t id = GetId();
    const QString dimension = DimensionName();
    if (Store())
        Store()->DeleteElement(dimension, id);
    const TContentCubes& cubes = ContentCubes();
    for (model::TDimensionList* list : {cubes.gkDims, cubes.kstDims, cubes.gkResDims})
        if (list)
            list->DeleteElement(dimension, id);
}

bool TKSTInhalt::Edit() { return platform::Ui().Edit(kEditorKind, *this); }

int SelectKSTNode(int startIndex, QString& text, bool offerNone)
{
    return SelectStructureNode(kKindCostCentres, QStringLiteral("Kostenstelle auswählen"),
                               QStringLiteral(" - Keine - "), startIndex, text, offerNone);
}

} // namespace structure
