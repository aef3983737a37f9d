#pragma once
// Cell objects: the values that a cube (TAlea, alea.h) stores. A cube copies,
// compares, saves and rebuilds its cells without knowing their class, through
// the contract of TAleaObject: a fixed-size stream form, "virtual
// constructors" (Create, CreateFromBuffer) and an owned flag.
//
// Ownership protocol (raw owning pointers on purpose; every caller of
// TAlea::GetObject follows it):
//  1. TAlea::GetObject answers nullptr, the cube's own cached instance
//     (IsOwned() false) or an object made for the caller (IsOwned() true:
//     read from the overflow table or cloned from the default).
//  2. The caller may read the object, or change it and store it with
//     TAlea::SetObject at the same or another coordinate (the cube stores a
//     copy made through the stream form).
//  3. When done, the caller calls FreeIfOwned() on every non-null result,
//     exactly once, and never deletes it otherwise. TAleaObjectRef does so
//     at the end of a scope.
//  4. An object that a caller made itself and passed to TAlea::SetObject
//     stays the caller's.
// A cached instance that the cube drops while a caller still holds it (its
// cell set to the default, the cube cleared, reloaded or freed) is handed
// over: it is marked owned and the last holder's FreeIfOwned frees it. The
// cube counts the hand-outs of its cached instances for this, so a dropped
// instance that nobody holds is freed at once, and several holders of one
// instance never free it twice. A cube keeps its cells as stream forms and
// makes the cached instance only while someone holds it: when the last
// holder is done, what the instance holds goes back into the cube's stream
// form (see THashList in alea.h).
//
// Writing a cell class: derive from TAleaObject (or a descendant) and
// override GetStreamSize, Create, ReadFromBuffer, Assign, Equals and
// SaveToBuffer. The stream form is the parent's stream form followed by the
// class's own data, read and written at the offset Parent::GetStreamSize().
// Create answers a new default object of the class itself (it plays the
// part of the class reference: the cube makes its cells through its
// prototype's Create). ReadFromBuffer replaces the data and keeps the flags,
// which is how a cube rebuilds a cached instance in place; it raises
// platform::EInOutError for a buffer it cannot use and then changes nothing.
// It takes what it needs and keeps no reference to the buffer: a cube hands
// it a view on its own memory. The stream form is the whole data of a cell:
// an object read from another's stream form holds the same data.

#include "model/reallist.h"
#include "model/timedynamics.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace model {

class THashList;

class TAleaObject {
public:
    static constexpr std::uint8_t kOwned = 0x01;
    static constexpr std::uint8_t kInitialised = 0x02;

    // Flags: owned + initialised.
    TAleaObject() = default;
    virtual ~TAleaObject();
    TAleaObject(const TAleaObject&) = delete;
    TAleaObject& operator=(const TAleaObject&) = delete;

    // Bytes of the stream form; 0 for the base.
    virtual int GetStreamSize() const;
    // A new default object of this object's class (owned + initialised); a
    // series takes this object's length.
    virtual std::unique_ptr<TAleaObject> Create() const;
    // A new object of this object's class made from a stream form.
    std::unique_ptr<TAleaObject> CreateFromBuffer(const QByteArray& buffer) const;
    // Replaces the data by the stream form's; the flags stay. The base reads
    // nothing.
    virtual void ReadFromBuffer(const QByteArray& buffer);
    // Copies another object's data; an object of another class is ignored.
    virtual void Assign(const TAleaObject* other);
    // Create, then Assign from this one.
    virtual std::unique_ptr<TAleaObject> Clone() const;
    // True when the other object holds the same data; the base: other exists.
    virtual bool Equals(const TAleaObject* other) const;
    // A new buffer of GetStreamSize() bytes holding the stream form.
    virtual QByteArray SaveToBuffer() const;
    // True when SaveToBuffer would answer exactly these bytes. A cube asks
    // this of every cached instance given back; a class may answer without
    // making the buffer.
    virtual bool StreamEquals(const char* bytes, std::size_t size) const;
    // Writes what SaveToBuffer answers into out and sets size, for a class
    // that can without a buffer and when it fits in room bytes; else false
    // (the base). A cube stores cells this way without making a buffer.
    virtual bool SaveToBytes(char* out, std::size_t room, std::size_t& size) const;

    std::uint8_t Flags() const { return m_flags; }
    bool IsOwned() const { return (m_flags & kOwned) != 0; }
    void SetOwned(bool owned);
    // Frees the object when it is owned; see the protocol above.
    void FreeIfOwned();

private:
    friend class TAlea;
    friend class THashList;
    std::uint8_t m_flags = kOwned | kInitialised;
    // Outstanding hand-outs of a cached instance (kept by the cube).
    int m_holders = 0;
    // While the object is a cube's cached instance: the cache and the cell
    // that take it back when the last holder is done.
    THashList* m_home = nullptr;
    std::uint32_t m_cell = 0;
};

// Calls FreeIfOwned at the end of a scope:
//   TAleaObjectRef cell(cube.GetObject({kt, ek}, true));
struct TAleaObjectRelease {
    void operator()(TAleaObject* object) const noexcept { object->FreeIfOwned(); }
};
using TAleaObjectRef = std::unique_ptr<TAleaObject, TAleaObjectRelease>;

// A cell of one value per planning period. Stream form after the parent's:
//   0  uint16  value count n
//   2  6 n     the values as 6-byte reals, period 1 first
class TAleaRealList : public TAleaObject {
public:
    // length zero values.
    explicit TAleaRealList(int length) : m_values(length) {}
    explicit TAleaRealList(const TRealList& values) : m_values(values) {}

    int GetStreamSize() const override;
    std::unique_ptr<TAleaObject> Create() const override;
    void ReadFromBuffer(const QByteArray& buffer) override;
    void Assign(const TAleaObject* other) override;
    // Same count and bytewise equal 6-byte values.
    bool Equals(const TAleaObject* other) const override;
    QByteArray SaveToBuffer() const override;
    bool StreamEquals(const char* bytes, std::size_t size) const override;
    bool SaveToBytes(char* out, std::size_t room, std::size_t& size) const override;

    // 0 outside the series.
    Extended GetItem(int period) const { return m_values.GetItem(period); }
    // Ignored outside the series.
    void SetItem(int period, Extended value) { m_values.SetItem(period, value); }
    bool IsZero() const { return m_values.IsZero(); }
    // Copies the series only when it has the same count.
    void AssignValues(const TRealList& values);
    void Fill(Extended value) { m_values.Fill(value); }
    const TRealList& Values() const { return m_values; }
    TRealList& Values() { return m_values; }

private:
    TRealList m_values;
};

// A cell holding a time dynamics. Stream form after the parent's: the buffer
// form of TZD (timedynamics.h).
class TAleaZD : public TAleaObject {
public:
    // A TZD with the defaults of TZD(periodCount).
    explicit TAleaZD(int periodCount) : m_zd(periodCount) {}
    explicit TAleaZD(const TZD& zd) : m_zd(zd) {}

    int GetStreamSize() const override;
    std::unique_ptr<TAleaObject> Create() const override;
    void ReadFromBuffer(const QByteArray& buffer) override;
    void Assign(const TAleaObject* other) override;
    bool Equals(const TAleaObject* other) const override;
    QByteArray SaveToBuffer() const override;

    // The TZD's own series (not a copy).
    TRealList& GetValues() { return m_zd.Values(); }
    const TZD& ZD() const { return m_zd; }
    TZD& ZD() { return m_zd; }
    // A new copy, owned by the caller.
    std::unique_ptr<TZD> CloneZD() const { return m_zd.Clone(); }
    void AdaptToHorizon(int shift, int oldCount, int newCount) { m_zd.AdaptToHorizon(shift, oldCount, newCount); }

private:
    TZD m_zd;
};

} // namespace model
