#include "structure/nodedata.h"

#include "platform/binarystream.h"
#include "platform/errors.h"

#include <algorithm>
#include <limits>

namespace structure {

std::unique_ptr<TNodeData> TNodeData::CreateFromBuffer(const QByteArray& buffer)
{
    if (buffer.size() < kStreamSize)
        throw platform::EInOutError(platform::ReadErrorText());
    platform::BinaryReader reader(buffer.left(kStreamSize));
    auto data = std::make_unique<TNodeData>();
    data->m_linkCount = reader.ReadI16();
    data->m_flags = reader.ReadU8();
    data->m_id = reader.ReadI32();
    data->m_attributes = reader.ReadU32();
    data->m_useCount = reader.ReadI16();
    return data;
}

QByteArray TNodeData::SaveToBuffer() const
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    writer.WriteI16(m_linkCount);
    writer.WriteU8(m_flags);
    writer.WriteI32(m_id);
    writer.WriteU32(m_attributes);
    writer.WriteI16(m_useCount);
    return bytes;
}

std::unique_ptr<model::TNodeObject> TNodeData::Clone() const
{
    return std::make_unique<TNodeData>(*this);
}

bool TNodeData::CanDelete() const
{
    return (m_flags & (kRemovable | kNotInUse)) == (kRemovable | kNotInUse);
}

bool TNodeData::CanDrag() const
{
    constexpr std::uint8_t bits = kRemovable | kNotInUse | kMovable;
    return (m_flags & bits) == bits && m_linkCount == 0;
}

bool TNodeData::CanSubdivide() const
{
    constexpr std::uint8_t bits = kSubdividable | kNotInUseChildren;
    return (m_flags & bits) == bits && m_linkCount == 0;
}

bool TNodeData::HasAttribute(int n) const
{
    if (n == 0)
        return true;
    if (n < 1 || n > 32)
        return false;
    const std::uint32_t mask = std::uint32_t(1) << (n - 1);
    return (m_attributes & mask) == mask;
}

void TNodeData::SetAttribute(int n, bool on)
{
    if (n < 1 || n > 32)
        return;
    const std::uint32_t mask = std::uint32_t(1) << (n - 1);
    m_attributes = on ? (m_attributes | mask) : (m_attributes & ~mask);
}

void TNodeData::SetLinkCount(int v)
{
    m_linkCount = static_cast<std::int16_t>(std::clamp(v, 0, int(std::numeric_limits<std::int16_t>::max())));
}

void TNodeData::SetUseCount(std::int32_t v)
{
    // The packed form keeps 16 bits; more references than that cannot occur
    // in a project, and a count that stuck at the top would still forbid the
    // delete.
    m_useCount = static_cast<std::int16_t>(std::clamp(v, 0, int(std::numeric_limits<std::int16_t>::max())));
    SetBits(kNotInUse | kNotInUseChildren, m_useCount == 0);
}

void TNodeData::SetBits(std::uint8_t bits, bool on)
{
    m_flags = on ? std::uint8_t(m_flags | bits) : std::uint8_t(m_flags & ~bits);
}

std::int32_t TNodeIdCounter::TakeId()
{
    if (m_next == std::numeric_limits<std::int32_t>::max())
        throw platform::Exception(QStringLiteral("Es kann kein weiterer Knoten angelegt werden."));
    return m_next++;
}

TNodeData* NodeDataOf(const model::TNode* node)
{
    return node ? dynamic_cast<TNodeData*>(node->GetData()) : nullptr;
}

} // namespace structure
