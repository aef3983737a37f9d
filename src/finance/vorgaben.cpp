/*
 * Holds the fields common to the financing items, turns them into the record and blob of a table
 * row and back, and keeps the item's links in step with its values. Reading and the plain setters
 * only store, whereas StoreBaseValues and ReleaseLinks also move the share kept in the linked
 * asset and the use counts of the allocation targets. The link code takes an old reference away
 * with the old values before it adds the new one, so the former values must still be at hand when
 * it runs.
 */
#include "finance/vorgaben.h"

#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "model/horizon.h"
#include "platform/errors.h"
#include "structure/planmodel.h"

#include <algorithm>
#include <stdexcept>

namespace finance {

namespace {

[[noreturn]] void BadRecord()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

} // namespace

TVorgabenObject::TVorgabenObject(const TVorgabenContext& context)
    : TOptionObject(context.model->Watcher()), m_context(context)
{
    if (!m_context.model)
        throw std::invalid_argument("TVorgabenObject without a model");
    m_startMonth = Model().Time().GetBeginMonth();
    // Exactly one variant is set: slot 3 sets index 3, while a slot outside 0 to 4, such as 7,
    // falls back to index 1.
    const int slot = Model().Vari().GetCurrentSlot();
    m_variants[std::size_t(slot >= 0 && slot < kVariantCount ? slot : 1)] = true;
}

TVorgabenObject::~TVorgabenObject() = default;

std::int32_t TVorgabenObject::GetRecordSize() const
{
    return kBaseRecordSize;
}

// The references to the asset and the allocation targets are copied as plain values; no share and
// no use count moves for the copy. The id is copied too, so both objects carry the same one
// afterwards.
void TVorgabenObject::Assign(const TVorgabenObject& other)
{
    m_startMonth = other.m_startMonth;
    m_amount = other.m_amount;
    m_unit = other.m_unit;
    m_id = other.m_id;
    m_investment = other.m_investment;
    m_name = other.m_name;
    m_umlage = other.m_umlage;
}

Extended TVorgabenObject::Calculate(int, int&, calc::TCalcResults*, int)
{
    return 0;
}

void TVorgabenObject::ShiftPeriods(int, int, int) {}

void TVorgabenObject::MarkValuedPeriods(model::TValuedPeriods&) const {}

void TVorgabenObject::RegisterForCalculation() {}

QString TVorgabenObject::BrokenRule() const
{
    return QString();
}

bool TVorgabenObject::IsInVariant(int slot) const
{
    return slot >= 0 && slot < kVariantCount && m_variants[std::size_t(slot)];
}

// ------------------------------------------------------------ stored form

void TVorgabenObject::ReadRecord(platform::BinaryReader& reader)
{
    // The fields follow each other without markers, so the order and widths here must match
    // WriteRecord exactly; one changed width would shift everything after it.
    m_startMonth = reader.ReadU16();
    m_amount = reader.ReadExtended();
    m_unit = reader.ReadU8();
    m_id = reader.ReadI32();
    m_investment = reader.ReadI32();
    m_name = reader.ReadShortString(kNameBlockSize);
    const QByteArray umlage = reader.ReadBytes(TUmlageInfo::kSize);
    m_umlage = TUmlageInfo::FromBytes(umlage.constData(), umlage.size());
}

void TVorgabenObject::WriteRecord(platform::BinaryWriter& writer) const
{
    writer.WriteU16(std::uint16_t(m_startMonth));
    writer.WriteExtended(m_amount);
    writer.WriteU8(m_unit);
    writer.WriteI32(m_id);
    writer.WriteI32(m_investment);
    writer.WriteShortString(m_name, kNameBlockSize);
    writer.WriteBytes(m_umlage.ToBytes());
}

QByteArray TVorgabenObject::RecordBytes() const
{
    QByteArray bytes;
    // Only reserves room; the length of the result is what WriteRecord really writes.
    bytes.reserve(GetRecordSize());
    platform::BinaryWriter writer(bytes);
    WriteRecord(writer);
    return bytes;
}

QByteArray TVorgabenObject::SaveToBlob() const
{
    const QByteArray record = RecordBytes();
    QByteArray blob;
    platform::BinaryWriter writer(blob);
    // The prefix counts the record without its own four bytes: a base record of 146 bytes gives a
    // blob of 150.
    writer.WriteI32(std::int32_t(record.size()));
    writer.WriteBytes(record);
    return blob;
}

void TVorgabenObject::ReadBlob(const QByteArray& blob, std::int32_t minSize)
{
    if (blob.size() < 4)
        BadRecord();
    platform::BinaryReader sizeReader(blob.left(4));
    const std::int32_t size = sizeReader.ReadI32();
    // With minSize 146, a blob of 150 bytes passes only with a stored size of 146: 145 is too
    // small, and 147 would reach past the end. Negative sizes fail the first test as long as
    // minSize is not negative.
    if (size < minSize || size > blob.size() - 4)
        BadRecord();
    m_recordSize = size;
    m_oldFormat = false;
    // The reader gets only the record's own bytes, so bytes after it in the blob are ignored.
    platform::BinaryReader reader(blob.mid(4, size));
    ReadRecord(reader);
}

// ------------------------------------------------------------ setters

void TVorgabenObject::SetStartMonth(int month)
{
    m_startMonth = std::clamp(month, 0, model::kMaxMonthIndex);
}

void TVorgabenObject::SetAmount(Extended amount)
{
    m_amount = amount;
}

void TVorgabenObject::SetUnit(std::uint8_t unit)
{
    m_unit = unit;
}

void TVorgabenObject::SetInvestment(std::int32_t assetId)
{
    m_investment = assetId;
}

void TVorgabenObject::SetName(const QString& name)
{
    m_name = name.left(kMaxNameLength);
}

void TVorgabenObject::SetVariants(const TVariants& variants)
{
    m_variants = variants;
}

// ------------------------------------------------------------ the edit

TVorgabenValues TVorgabenObject::BaseValues() const
{
    return {m_name, m_amount, m_unit, m_startMonth, m_investment, m_umlage};
}

void TVorgabenObject::StoreBaseValues(const TVorgabenValues& v)
{
    // Kept before the fields are overwritten, because the old share must be taken out with the
    // amount and unit it was put in with.
    const Extended amountBefore = m_amount;
    const std::int32_t investmentBefore = m_investment;
    const std::uint8_t unitBefore = m_unit;
    SetName(v.name);
    SetStartMonth(v.startMonth);
    m_amount = v.amount;
    m_unit = v.unit;
    m_investment = v.investment;
    if (m_investment != investmentBefore) {
        // Either side may be -1: linking an item for the first time skips the removal, and
        // unlinking it skips the addition.
        ChangeAssetShare(investmentBefore, amountBefore, unitBefore, -1);
        ChangeAssetShare(m_investment, m_amount, m_unit, +1);
    } else if (m_investment >= 0
               && (m_amount != amountBefore || (ShareFollowsUnit() && m_unit != unitBefore))) {
        if (m_context.assets) {
            // The same asset stays linked, so both moves work on one loaded copy that is saved
            // once. An amount going from 1000 to 1500 removes the share for 1000 and adds the one
            // for 1500.
            if (std::unique_ptr<TAbuItem> asset = m_context.assets->LoadItem(m_investment)) {
                MoveAssetShare(*asset, amountBefore, unitBefore, -1);
                MoveAssetShare(*asset, m_amount, m_unit, +1);
                m_context.assets->SaveItem(asset.get());
            }
        }
    }
    if (!(v.umlage == m_umlage)) {
        // The release needs the old references, so it comes before the assignment. TakeUmlage gets
        // the member itself, as it may clear a reference that could not be taken.
        ReleaseUmlage(m_umlage);
        m_umlage = v.umlage;
        TakeUmlage(m_umlage);
    }
}

bool TVorgabenObject::Detach()
{
    return ApplyChange([this] { ReleaseLinks(); });
}

void TVorgabenObject::ReleaseLinks()
{
    // The item's own fields keep their references afterwards, so a second call would release the
    // same share and counts again.
    ChangeAssetShare(m_investment, m_amount, m_unit, -1);
    ReleaseUmlage(m_umlage);
}

void TVorgabenObject::MoveAssetShare(TAbuItem&, Extended, std::uint8_t, int) const {}

void TVorgabenObject::ChangeAssetShare(std::int32_t assetId, Extended amount, std::uint8_t unit, int sign) const
{
    if (assetId < 0 || !m_context.assets)
        return;
    // The asset is a loaded copy owned here; the moved share reaches the register only through
    // SaveItem.
    std::unique_ptr<TAbuItem> asset = m_context.assets->LoadItem(assetId);
    if (!asset)
        return;
    MoveAssetShare(*asset, amount, unit, sign);
    m_context.assets->SaveItem(asset.get());
}

void TVorgabenObject::ReleaseUmlage(const TUmlageInfo& umlage) const
{
    // The cost unit in ktNodeId and the target chosen by kind are counted separately, so one
    // allocation can release two references. Kinds 0 and 4 have no counted target.
    if (umlage.ktNodeId >= 0)
        structure::ChangeUmlageTargetUse(Model(), structure::kUmlageCostUnit, umlage.ktNodeId, -1);
    if (umlage.kind >= kVorgabenUmlageCostUnit && umlage.kind <= kVorgabenUmlageGroup)
        structure::ChangeUmlageTargetUse(Model(), umlage.kind, umlage.targetId, -1);
}

void TVorgabenObject::TakeUmlage(TUmlageInfo& umlage) const
{
    // A target whose count cannot be raised is dropped from the allocation, so that a later
    // release does not lower a count never taken. The two references are handled independently:
    // losing one leaves the other in place.
    if (umlage.ktNodeId >= 0
        && !structure::ChangeUmlageTargetUse(Model(), structure::kUmlageCostUnit, umlage.ktNodeId, +1))
        umlage.ktNodeId = -1;
    if (umlage.kind >= kVorgabenUmlageCostUnit && umlage.kind <= kVorgabenUmlageGroup
        && !structure::ChangeUmlageTargetUse(Model(), umlage.kind, umlage.targetId, +1))
        umlage.kind = kVorgabenUmlageNone;
}

} // namespace finance
