#pragma once
// What the cube's three parts share: the cache (hashlist.cpp), the
// overflow (aleaoverflow.cpp) and the cube itself (alea.cpp). Only those
// three include it.

#include "model/alea.h"
#include "platform/db/rowappender.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace model::cells {

using platform::EInOutError;
namespace db = platform::db;

inline const QString kCellField = QStringLiteral("CELL");

// Appends the overflow's records to the table in their order, the
// coordinate's ids into the index fields and the stream form into the cell
// field. A template, so that the cube's own record store need not be named
// outside the cube.
template <class Overflow>
inline void AppendOverflow(db::Table& table, const Overflow& overflow, const std::vector<int>& fields, int cellField)
{
    db::RowAppender rows(table);
    overflow.ForEach([&](TCoordinateView coordinate, const QByteArray& bytes) {
        for (std::size_t i = 0; i < coordinate.size() && i < fields.size(); ++i)
            rows.SetInteger(fields[i], coordinate[i]);
        rows.SetBlob(cellField, bytes);
        rows.Post();
    });
    rows.Finish();
}

// The value bytes of a record of the kind; kinds 0 and 4 take the cell size.
inline qint64 ValueSize(std::uint8_t kind, std::int32_t cellSize)
{
    switch (kind) {
    case kCellByte: return 1;
    case kCellReal: return 6;
    case kCellInteger: return 4;
    default: return cellSize;
    }
}

inline std::int64_t SumOf(TCoordinateView coordinate)
{
    std::int64_t sum = 0;
    for (std::int32_t id : coordinate)
        sum += id;
    return sum;
}

[[noreturn]] inline void RaiseBadFile(const QString& path) { throw EInOutError(platform::FileDamagedText(path)); }

[[noreturn]] inline void RaiseReadError() { throw EInOutError(platform::ReadErrorText()); }

// 32 bits of a mixed hash of the ids; the index uses its low bits. Each id
// is weighed by an odd constant of its position and the products summed, so
// that no step waits for the one before; the sum is then mixed.
inline std::uint32_t HashOf(TCoordinateView coordinate)
{
    static constexpr std::uint64_t kWeights[16] = {
        0x5EFDCAA996A3F815ull, 0xFF7E87D01107F59Bull, 0x34D89C32EBFBFB79ull, 0x207495126153AE2Bull,
        0x4CD2CA68BAB4509Dull, 0x915C41B472711D71ull, 0x60483CC8BADAFF85ull, 0x02255EF37E7F6EA9ull,
        0xB5CB3F85F0658B5Full, 0xC93C9658FC6AC09Dull, 0xC74B0FE43EB41275ull, 0xD8AAB17F90BC088Bull,
        0x64DC3229BFF88A71ull, 0xC2D2A0F21BDB1FEBull, 0xB414334AF6B3D611ull, 0x8FB0BC92ACCA3CC7ull,
    };
    std::uint64_t h = 0x9E3779B97F4A7C15ull * (coordinate.size() + 1);
    for (std::size_t i = 0; i < coordinate.size(); ++i)
        h += std::uint64_t(std::uint32_t(coordinate[i])) * kWeights[i & 15];
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return std::uint32_t(h);
}

// The hash of a row: the ids but the one at split, which runs along it.
inline std::uint32_t RowHashOf(TCoordinateView coordinate, std::size_t split)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ coordinate.size();
    for (std::size_t i = 0; i < coordinate.size(); ++i) {
        if (i == split)
            continue;
        h ^= std::uint32_t(coordinate[i]);
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    return std::uint32_t(h ^ (h >> 32));
}

inline constexpr std::size_t kHeaderBytes = 20;

// A cell's entry: header, ids and value bytes, padded to 4 bytes.
inline std::size_t EntrySize(std::size_t ids, std::size_t bytes) { return (kHeaderBytes + 4 * ids + bytes + 3) & ~std::size_t(3); }

// Entries beyond this keep every cell in a block: an entry too large would
// cost more in free entries than the block's extra read.
inline constexpr std::size_t kMaxEntry = 512;

// A cell's block in the arena: ids and value bytes, padded to 4 bytes; at
// least one word, which the free list uses.
inline std::uint32_t BlockSize(std::size_t ids, std::size_t bytes)
{
    const std::size_t size = std::max<std::size_t>(4, (4 * ids + bytes + 3) & ~std::size_t(3));
    if (size > 0x7FFFFFF0u)
        throw std::bad_alloc();
    return std::uint32_t(size);
}

// The ".LST" form read in place; data cut short raises as BinaryReader does.
class ListReader {
public:
    explicit ListReader(const QByteArray& bytes)
        : m_data(reinterpret_cast<const std::uint8_t*>(bytes.constData())), m_size(bytes.size()) {}
    qint64 Remaining() const { return m_size - m_pos; }
    std::uint8_t ReadU8()
    {
        if (Remaining() < 1)
            RaiseReadError();
        return m_data[m_pos++];
    }
    std::int32_t ReadI32()
    {
        if (Remaining() < 4)
            RaiseReadError();
        const std::uint8_t* at = m_data + m_pos;
        m_pos += 4;
        return std::int32_t(std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16
                            | std::uint32_t(at[3]) << 24);
    }
    const char* Take(qint64 count)
    {
        if (count < 0 || count > Remaining())
            RaiseReadError();
        const auto* at = reinterpret_cast<const char*>(m_data + m_pos);
        m_pos += count;
        return at;
    }

private:
    const std::uint8_t* m_data;
    qint64 m_size;
    qint64 m_pos = 0;
};

// Sorts the pairs by key, least significant digit first, skipping the
// digits in which no key differs (varying: the bits that differ between some
// keys). Keys are unique, so the order is the same as a comparison sort's.
template <class Value>
inline void RadixSort(std::vector<std::pair<std::uint64_t, Value>>& items, std::uint64_t varying)
{
    if (items.size() < 2)
        return;
    if (items.size() < 256) {
        std::sort(items.begin(), items.end());
        return;
    }
    // Digits of 16 bits for many keys; for a few thousand, clearing and
    // summing 65 536 counts a pass would cost more than the keys do.
    const int digitBits = items.size() < 4096 ? 8 : 16;
    const std::size_t digits = std::size_t(1) << digitBits;
    std::vector<std::pair<std::uint64_t, Value>> other(items.size());
    std::vector<std::size_t> counts(digits);
    for (int shift = 0; shift < 64; shift += digitBits) {
        if (((varying >> shift) & (digits - 1)) == 0)
            continue;
        std::fill(counts.begin(), counts.end(), 0);
        for (const auto& item : items)
            ++counts[(item.first >> shift) & (digits - 1)];
        std::size_t sum = 0;
        for (std::size_t& count : counts)
            sum += std::exchange(count, sum);
        for (const auto& item : items)
            other[counts[(item.first >> shift) & (digits - 1)]++] = item;
        items.swap(other);
    }
}


} // namespace model::cells
