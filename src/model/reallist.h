#pragma once
// Per-period value series and integer lists, the leaf types of the whole
// model, and a few small routines that live beside them.
//
// A series keeps its values as one contiguous block of 6-byte reals so that
// owners can move it into and out of cube cells and records in one move.

#include "platform/realformats.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace model {

using platform::Extended;

class TRealList {
public:
    static constexpr int kValueSize = 6;
    static constexpr int kMaxCount = 32767;

    // CreateSized: length zero values (a negative length gives an empty series).
    // A series of a project's periods takes the period count of its horizon.
    explicit TRealList(int length);
    static std::unique_ptr<TRealList> CreateSized(int length) { return std::make_unique<TRealList>(length); }

    TRealList(const TRealList&) = default;
    TRealList& operator=(const TRealList&) = default;
    TRealList(TRealList&&) noexcept = default;
    TRealList& operator=(TRealList&&) noexcept = default;

    std::int16_t Count() const { return m_count; }

    // 0 outside 0..Count()-1.
    Extended GetItem(int index) const;
    // GetItem(0), ..., GetItem(count - 1): for values read many times over.
    std::vector<Extended> Values(int count) const;
    // Rounds to 6 bytes; raises EOverflow beyond the range. Ignored outside.
    void SetItem(int index, Extended value);
    // Keeps the first min(n, Count()) values; new periods are 0.
    void SetCount(int n);
    void Append(Extended value);
    void Delete(int index);
    // self[i] += other[i] for each own period; nil changes nothing.
    void Add(const TRealList* other);
    // Copies count and values; nil changes nothing.
    void Assign(const TRealList* other);
    std::unique_ptr<TRealList> Clone() const { return std::make_unique<TRealList>(*this); }
    void Clear();
    void Fill(Extended value);
    // False for nil; compares values, not bytes (every zero equals every zero).
    bool Equals(const TRealList* other) const;
    bool IsZero() const;
    void Scale(Extended factor);
    // Moves the values n periods later (n > 0) or earlier (n < 0); the
    // periods left free get fill.
    void Shift(int n, Extended fill);

    // The raw block: Count() * 6 bytes, period 0 first.
    const std::uint8_t* RawData() const { return m_data.data(); }
    int RawSize() const { return static_cast<int>(m_data.size()); }
    QByteArray RawBlock() const;
    // Takes count values from a raw block of available bytes (as read from a
    // file). A count below 0, above kMaxCount or beyond the available bytes
    // raises EInOutError and leaves the series unchanged.
    void SetRaw(const void* bytes, qint64 available, std::int32_t count);

private:
    std::uint8_t* At(int index) { return m_data.data() + index * kValueSize; }
    const std::uint8_t* At(int index) const { return m_data.data() + index * kValueSize; }
    bool Inside(int index) const { return index >= 0 && index < m_count; }

    std::vector<std::uint8_t> m_data;
    std::int16_t m_count = 0;
};

// A list of 32-bit integers (item ids, selections).
class TIntList {
public:
    // Create: n zero entries.
    explicit TIntList(std::uint16_t n = 0) : m_items(n, 0) {}

    std::int32_t Count() const { return static_cast<std::int32_t>(m_items.size()); }
    // 0 outside.
    std::int32_t GetItem(int index) const;
    // Ignored outside.
    void SetItem(int index, std::int32_t value);
    void Add(std::int32_t value) { m_items.push_back(value); }
    void Clear() { m_items.clear(); }
    void Fill(std::int32_t value);

    const std::vector<std::int32_t>& Items() const { return m_items; }

private:
    std::vector<std::int32_t> m_items;
};

// The larger of value and minimum, then the smaller of that and maximum; when
// minimum exceeds maximum the maximum wins.
Extended ClampReal(Extended value, Extended minimum, Extended maximum);
inline std::int32_t MinInt(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

// Colour (red in the low byte) of entry 0..19 of the default palette; 0 otherwise.
std::int32_t DefaultPaletteColor(int index);

// Copies source to target in blocks of 10000 bytes; nothing happens when the
// source is missing. The target is replaced only when the copy is complete;
// a failed read or write raises EInOutError and leaves the target as it was.
void CopyFileBlocks(const QString& source, const QString& target);

// The name part of the file that path denotes, spelled as the file system
// stores it (a differently cased path finds the stored name too). Empty when
// nothing is found.
QString GetStoredFileName(const QString& path);

} // namespace model
