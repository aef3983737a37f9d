#pragma once
// Handles: how formulas and other stored references name the objects they
// refer to while a project is loaded. A formula in memory writes the handle
// of each referenced object in decimal between two "#"; the owner of the
// formula turns the stored kind digit and id into the handle on load and
// back on save.
//
// Every object that can be referred to derives from THandleObject: it gets a
// fresh handle the first time its handle is asked for and gives it up when
// it is freed. Most objects are never named by a reference (the nodes of a
// large tree), so they never enter the registry and cost nothing there. The one
// registry (Handles()) resolves a handle to its object, and a handle whose
// object is gone to nothing. Handles are never issued twice while the
// program runs, and 0 is never issued: a reference whose object is gone can
// be written as "#0#" and stays unresolved.
//
// Only the user-interface thread uses handles; there is no locking.

#include <cstdint>
#include <unordered_map>

namespace model {

using THandle = std::int32_t;

// The handle that never resolves.
inline constexpr THandle kNoHandle = 0;

class THandleObject;

class THandleRegistry {
public:
    THandleRegistry() = default;
    THandleRegistry(const THandleRegistry&) = delete;
    THandleRegistry& operator=(const THandleRegistry&) = delete;

    // A new handle for the object.
    THandle Register(THandleObject* object);
    // The handle resolves to nothing from now on.
    void Unregister(THandle handle);
    // The object, or nullptr for kNoHandle and for a handle whose object is gone.
    THandleObject* Resolve(THandle handle) const;
    // Resolve, then the object as T (nullptr when it is no T).
    template <class T>
    T* ResolveAs(THandle handle) const
    {
        return dynamic_cast<T*>(Resolve(handle));
    }
    // Objects registered now.
    int Count() const { return static_cast<int>(m_objects.size()); }

private:
    THandle m_next = 1;
    std::unordered_map<THandle, THandleObject*> m_objects;
};

// The one registry of the program.
THandleRegistry& Handles();

// Base of the objects that references name by handle. A copy is a new object
// with a handle of its own; assignment keeps each object's handle.
class THandleObject {
public:
    THandleObject();
    THandleObject(const THandleObject&);
    THandleObject& operator=(const THandleObject&) { return *this; }
    virtual ~THandleObject();

    // Registers the object on the first call; the same handle from then on.
    THandle Handle() const
    {
        if (m_handle == kNoHandle)
            m_handle = Handles().Register(const_cast<THandleObject*>(this));
        return m_handle;
    }

private:
    mutable THandle m_handle = kNoHandle;
};

} // namespace model
