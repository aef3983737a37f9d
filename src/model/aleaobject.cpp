/*
 * Gives cells a byte form that a cube can store, compare and rebuild without knowing their class.
 * The base contributes no bytes; a derived class puts its own data behind its parent's, and size,
 * reading and saving all start from the same offset, the parent's stream size. CreateFromBuffer
 * and Clone are built from the virtual Create followed by ReadFromBuffer or Assign, so they serve
 * derived classes unchanged. FreeIfOwned ends a loan: the object stays for other holders, goes
 * back to its cache or is deleted.
 */
#include "model/aleaobject.h"

#include "model/alea.h"
#include "platform/errors.h"

#include <cstring>
#include <typeinfo>

namespace model {

// ---------------------------------------------------------------- TAleaObject

TAleaObject::~TAleaObject() = default;

int TAleaObject::GetStreamSize() const { return 0; }

std::unique_ptr<TAleaObject> TAleaObject::Create() const { return std::make_unique<TAleaObject>(); }

std::unique_ptr<TAleaObject> TAleaObject::CreateFromBuffer(const QByteArray& buffer) const
{
    // A raise from ReadFromBuffer passes to the caller, and the unique_ptr frees the object made
    // here.
    std::unique_ptr<TAleaObject> object = Create();
    object->ReadFromBuffer(buffer);
    return object;
}

void TAleaObject::ReadFromBuffer(const QByteArray&) {}

void TAleaObject::Assign(const TAleaObject*) {}

std::unique_ptr<TAleaObject> TAleaObject::Clone() const
{
    std::unique_ptr<TAleaObject> copy = Create();
    copy->Assign(this);
    return copy;
}

bool TAleaObject::Equals(const TAleaObject* other) const { return other != nullptr; }

QByteArray TAleaObject::SaveToBuffer() const { return QByteArray(GetStreamSize(), '\0'); }

bool TAleaObject::StreamEquals(const char* bytes, std::size_t size) const
{
    const QByteArray own = SaveToBuffer();
    // The size is compared first, so memcmp stays inside both buffers, and bytes may be null when
    // size is 0.
    return std::size_t(own.size()) == size && (size == 0 || std::memcmp(own.constData(), bytes, size) == 0);
}

bool TAleaObject::SaveToBytes(char*, std::size_t, std::size_t&) const { return false; }

void TAleaObject::SetOwned(bool owned)
{
    if (owned)
        m_flags |= kOwned;
    else
        m_flags &= std::uint8_t(~kOwned);
}

void TAleaObject::FreeIfOwned()
{
    // With three holders the first two calls lower the count to 2 and 1 and return; the third
    // brings it to 0 and goes on. An object that was not handed out has the count 0 and goes on at
    // once.
    if (m_holders > 0 && --m_holders > 0)
        return;
    if (m_home) {
        m_home->GiveBack(this);
        return;
    }
    if (IsOwned())
        delete this;
}

// -------------------------------------------------------------- TAleaRealList

int TAleaRealList::GetStreamSize() const
{
    return TAleaObject::GetStreamSize() + 2 + TRealList::kValueSize * m_values.Count();
}

std::unique_ptr<TAleaObject> TAleaRealList::Create() const { return std::make_unique<TAleaRealList>(m_values.Count()); }

// Read in place: a cube reads a cell each time someone holds it.
void TAleaRealList::ReadFromBuffer(const QByteArray& buffer)
{
    TAleaObject::ReadFromBuffer(buffer);
    const qint64 at = TAleaObject::GetStreamSize();
    if (buffer.size() - at < 2)
        throw platform::EInOutError(platform::ReadErrorText());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.constData()) + at;
    // Low byte first: the bytes 2C 01 give 300.
    const auto count = std::uint16_t(bytes[0] | bytes[1] << 8);
    // SetRaw checks the count against the bytes and changes nothing when
    // they are too few.
    m_values.SetRaw(bytes + 2, buffer.size() - at - 2, count);
}

void TAleaRealList::Assign(const TAleaObject* other)
{
    if (const auto* list = dynamic_cast<const TAleaRealList*>(other))
        m_values.Assign(&list->m_values);
}

bool TAleaRealList::Equals(const TAleaObject* other) const
{
    // A null other makes the cast answer null too, so the result is false.
    const auto* list = dynamic_cast<const TAleaRealList*>(other);
    return list && list->m_values.Count() == m_values.Count()
           && (m_values.RawSize() == 0
               || std::memcmp(list->m_values.RawData(), m_values.RawData(), std::size_t(m_values.RawSize())) == 0);
}

QByteArray TAleaRealList::SaveToBuffer() const
{
    QByteArray buffer = TAleaObject::SaveToBuffer();
    // The base sizes its buffer with the virtual GetStreamSize, so here it answers zeros for the
    // whole list, 20 bytes for three values. Cutting it to the parent's size, 0, leaves the count
    // at the offset where ReadFromBuffer looks for it.
    buffer.resize(TAleaObject::GetStreamSize());
    buffer.reserve(buffer.size() + 2 + m_values.RawSize());
    const auto count = std::uint16_t(m_values.Count());
    buffer.append(char(count & 0xFF)).append(char(count >> 8));
    buffer.append(reinterpret_cast<const char*>(m_values.RawData()), m_values.RawSize());
    return buffer;
}

// The count and the raw block as SaveToBuffer writes them. A derived class
// may write more: it is compared through its buffer.
bool TAleaRealList::StreamEquals(const char* bytes, std::size_t size) const
{
    if (typeid(*this) != typeid(TAleaRealList) || TAleaObject::GetStreamSize() != 0)
        return TAleaObject::StreamEquals(bytes, size);
    const auto raw = std::size_t(m_values.RawSize());
    if (size != 2 + raw)
        return false;
    const auto count = std::uint16_t(m_values.Count());
    return bytes[0] == char(count & 0xFF) && bytes[1] == char(count >> 8)
           && (raw == 0 || std::memcmp(bytes + 2, m_values.RawData(), raw) == 0);
}

bool TAleaRealList::SaveToBytes(char* out, std::size_t room, std::size_t& size) const
{
    if (typeid(*this) != typeid(TAleaRealList) || TAleaObject::GetStreamSize() != 0)
        return false;
    const auto raw = std::size_t(m_values.RawSize());
    // size is set only on success; after false the caller has neither bytes nor a length to use.
    if (room < 2 + raw)
        return false;
    const auto count = std::uint16_t(m_values.Count());
    out[0] = char(count & 0xFF);
    out[1] = char(count >> 8);
    if (raw)
        std::memcpy(out + 2, m_values.RawData(), raw);
    size = 2 + raw;
    return true;
}

void TAleaRealList::AssignValues(const TRealList& values)
{
    // A series of another length would change the cell's stream size, so it is passed over without
    // a sign.
    if (values.Count() == m_values.Count())
        m_values.Assign(&values);
}

// -------------------------------------------------------------------- TAleaZD

int TAleaZD::GetStreamSize() const { return TAleaObject::GetStreamSize() + m_zd.GetBufferSize(); }

std::unique_ptr<TAleaObject> TAleaZD::Create() const { return std::make_unique<TAleaZD>(m_zd.Count()); }

void TAleaZD::ReadFromBuffer(const QByteArray& buffer)
{
    TAleaObject::ReadFromBuffer(buffer);
    const qint64 at = TAleaObject::GetStreamSize();
    if (buffer.size() < at)
        throw platform::EInOutError(platform::ReadErrorText());
    // Built apart first: if the bytes cannot be used, the raise comes before m_zd is touched.
    std::unique_ptr<TZD> zd = TZD::CreateFromBuffer(buffer.constData() + at, buffer.size() - at);
    m_zd = std::move(*zd);
}

void TAleaZD::Assign(const TAleaObject* other)
{
    if (const auto* cell = dynamic_cast<const TAleaZD*>(other))
        m_zd = cell->m_zd;
}

bool TAleaZD::Equals(const TAleaObject* other) const
{
    const auto* cell = dynamic_cast<const TAleaZD*>(other);
    return cell && m_zd.Equals(&cell->m_zd);
}

QByteArray TAleaZD::SaveToBuffer() const
{
    QByteArray buffer = TAleaObject::SaveToBuffer();
    buffer.resize(TAleaObject::GetStreamSize());
    buffer += m_zd.SaveToBuffer();
    return buffer;
}

} // namespace model
