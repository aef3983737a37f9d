/*
 * Packs the node record into 13 bytes and back, derives from its flag bits what the user may do
 * with the node, and hands out node ids. The permission tests read the flags and the link count,
 * not the use count; SetUseCount keeps the two in-use bits in step, so whoever counts references
 * must go through it.
 */
#include "structure/nodedata.h"

#include "platform/errors.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace structure {

namespace {

// Little-endian fields of the packed form, read and written in place: a
// tree's table holds one record per node, so no stream object per record.
template <class T>
T ReadLE(const char* at)
{
    std::make_unsigned_t<T> v = 0;
    // The value is put together unsigned and gets its sign back only in the final cast: the bytes
    // FE FF become 0xFFFE and, as int16, -2.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v = decltype(v)(v | (decltype(v)(static_cast<std::uint8_t>(at[i])) << (8 * i)));
    return static_cast<T>(v);
}

template <class T>
void WriteLE(char* at, T value)
{
    auto v = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        at[i] = static_cast<char>(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

std::unique_ptr<TNodeData> TNodeData::CreateFromBuffer(const QByteArray& buffer)
{
    if (buffer.size() < kStreamSize)
        throw platform::EInOutError(platform::ReadErrorText());
    const char* at = buffer.constData();
    auto data = std::make_unique<TNodeData>();
    data->m_linkCount = ReadLE<std::int16_t>(at + 0);
    data->m_flags = ReadLE<std::uint8_t>(at + 2);
    data->m_id = ReadLE<std::int32_t>(at + 3);
    data->m_attributes = ReadLE<std::uint32_t>(at + 7);
    // Stored directly, not through SetUseCount, so the in-use bits stay as byte 2 held them.
    data->m_useCount = ReadLE<std::int16_t>(at + 11);
    return data;
}

QByteArray TNodeData::SaveToBuffer() const
{
    QByteArray bytes(kStreamSize, Qt::Uninitialized);
    char* at = bytes.data();
    WriteLE(at + 0, m_linkCount);
    WriteLE(at + 2, m_flags);
    WriteLE(at + 3, m_id);
    WriteLE(at + 7, m_attributes);
    WriteLE(at + 11, m_useCount);
    return bytes;
}

std::unique_ptr<model::TNodeObject> TNodeData::Clone() const
{
    return std::make_unique<TNodeData>(*this);
}

bool TNodeData::CanDelete() const
{
    // Both bits must be set, not just one: from 0x5F a use count of 1 leaves 0x55, where 0x01
    // alone remains and the answer is false.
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
    // The range check above keeps the shift between 0 and 31, where it is defined for 32 bits.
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
    // Works on the clamped count, so -3 is stored as 0 and sets both bits.
    SetBits(kNotInUse | kNotInUseChildren, m_useCount == 0);
}

void TNodeData::SetBits(std::uint8_t bits, bool on)
{
    m_flags = on ? std::uint8_t(m_flags | bits) : std::uint8_t(m_flags & ~bits);
}

std::int32_t TNodeIdCounter::TakeId()
{
    // Tested before the increment, which would otherwise overflow; the largest int32 is therefore
    // never handed out.
    if (m_next == std::numeric_limits<std::int32_t>::max())
        throw platform::Exception(QStringLiteral("Es kann kein weiterer Knoten angelegt werden."));
    return m_next++;
}

TNodeData* NodeDataOf(const model::TNode* node)
{
    // The cast also gives nullptr for data of another type.
    return node ? dynamic_cast<TNodeData*>(node->GetData()) : nullptr;
}

} // namespace structure
