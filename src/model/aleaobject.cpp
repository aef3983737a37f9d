#include "model/aleaobject.h"

#include "platform/binarystream.h"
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
    if (IsOwned())
        delete this;
}

// -------------------------------------------------------------- TAleaRealList

int TAleaRealList::GetStreamSize() const
{
    return TAleaObject::GetStreamSize() + 2 + TRealList::kValueSize * m_values.Count();
}

std::unique_ptr<TAleaObject> TAleaRealList::Create() const { return std::make_unique<TAleaRealList>(); }

void TAleaRealList::ReadFromBuffer(const QByteArray& buffer)
{
    TAleaObject::ReadFromBuffer(buffer);
    const qint64 at = TAleaObject::GetStreamSize();
    platform::BinaryReader reader(buffer);
    reader.Skip(at);
    const std::uint16_t count = reader.ReadU16();
    TRealList values(0);
    values.SetRaw(buffer.constData() + reader.Pos(), reader.Remaining(), count);
    m_values = std::move(values);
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
           && std::memcmp(list->m_values.RawData(), m_values.RawData(), std::size_t(m_values.RawSize())) == 0;
}

QByteArray TAleaRealList::SaveToBuffer() const
{
    QByteArray buffer = TAleaObject::SaveToBuffer();
    buffer.resize(TAleaObject::GetStreamSize());
    platform::BinaryWriter writer(buffer);
    writer.WriteU16(std::uint16_t(m_values.Count()));
    writer.WriteBytes(m_values.RawData(), m_values.RawSize());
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
