#include "model/aleaobject.h"

#include "model/alea.h"
#include "platform/errors.h"

#include <cstring>

namespace model {

// ---------------------------------------------------------------- TAleaObject

TAleaObject::~TAleaObject() = default;

int TAleaObject::GetStreamSize() const { return 0; }

std::unique_ptr<TAleaObject> TAleaObject::Create() const { return std::make_unique<TAleaObject>(); }

std::unique_ptr<TAleaObject> TAleaObject::CreateFromBuffer(const QByteArray& buffer) const
{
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

void TAleaObject::SetOwned(bool owned)
{
    if (owned)
        m_flags |= kOwned;
    else
        m_flags &= std::uint8_t(~kOwned);
}

void TAleaObject::FreeIfOwned()
{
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

std::unique_ptr<TAleaObject> TAleaRealList::Create() const { return std::make_unique<TAleaRealList>(); }

// Read in place: a cube reads a cell each time someone holds it.
void TAleaRealList::ReadFromBuffer(const QByteArray& buffer)
{
    TAleaObject::ReadFromBuffer(buffer);
    const qint64 at = TAleaObject::GetStreamSize();
    if (buffer.size() - at < 2)
        throw platform::EInOutError(platform::ReadErrorText());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.constData()) + at;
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
    const auto* list = dynamic_cast<const TAleaRealList*>(other);
    return list && list->m_values.Count() == m_values.Count()
           && (m_values.RawSize() == 0
               || std::memcmp(list->m_values.RawData(), m_values.RawData(), std::size_t(m_values.RawSize())) == 0);
}

QByteArray TAleaRealList::SaveToBuffer() const
{
    QByteArray buffer = TAleaObject::SaveToBuffer();
    buffer.resize(TAleaObject::GetStreamSize());
    buffer.reserve(buffer.size() + 2 + m_values.RawSize());
    const auto count = std::uint16_t(m_values.Count());
    buffer.append(char(count & 0xFF)).append(char(count >> 8));
    buffer.append(reinterpret_cast<const char*>(m_values.RawData()), m_values.RawSize());
    return buffer;
}

void TAleaRealList::AssignValues(const TRealList& values)
{
    if (values.Count() == m_values.Count())
        m_values.Assign(&values);
}

// -------------------------------------------------------------------- TAleaZD

int TAleaZD::GetStreamSize() const { return TAleaObject::GetStreamSize() + m_zd.GetBufferSize(); }

std::unique_ptr<TAleaObject> TAleaZD::Create() const { return std::make_unique<TAleaZD>(); }

void TAleaZD::ReadFromBuffer(const QByteArray& buffer)
{
    TAleaObject::ReadFromBuffer(buffer);
    const qint64 at = TAleaObject::GetStreamSize();
    if (buffer.size() < at)
        throw platform::EInOutError(platform::ReadErrorText());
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
