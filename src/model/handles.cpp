#include "model/handles.h"

#include "platform/errors.h"

#include <limits>

namespace model {

THandle THandleRegistry::Register(THandleObject* object)
{
    // Two thousand million objects in one run would take far longer than any
    // session; should it happen, refusing is better than reusing a handle.
    if (m_next == std::numeric_limits<THandle>::max())
        throw platform::Exception(QStringLiteral("Zu viele Objekte: es ist kein Verweis mehr frei."));
    const THandle handle = m_next++;
    m_objects.emplace(handle, object);
    return handle;
}

void THandleRegistry::Unregister(THandle handle)
{
    m_objects.erase(handle);
}

THandleObject* THandleRegistry::Resolve(THandle handle) const
{
    const auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : it->second;
}

THandleRegistry& Handles()
{
    static THandleRegistry registry;
    return registry;
}

// The registry is made before the first object, so that it outlives every
// object that may still leave it when freed.
THandleObject::THandleObject()
{
    Handles();
}

THandleObject::THandleObject(const THandleObject&)
{
    Handles();
}

THandleObject::~THandleObject()
{
    if (m_handle != kNoHandle)
        Handles().Unregister(m_handle);
}

} // namespace model
