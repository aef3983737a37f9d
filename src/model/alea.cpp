#include "model/alea.h"

#include "model/archive.h"
#include "model/lzss.h"
#include "model/stagedload.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/rowappender.h"
#include "platform/db/sqlnames.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/largepages.h"

#include <QBuffer>
#include <QIODevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <new>
#include <future>
#include <optional>
#include <thread>
#include <utility>


namespace model {

using platform::EInOutError;
namespace db = platform::db;

namespace {

const QString kCellField = QStringLiteral("CELL");

// Appends the overflow's records to the table in their order, the
// coordinate's ids into the index fields and the stream form into the cell
// field. A template, so that the cube's own record store need not be named
// outside the cube.
template <class Overflow>
void AppendOverflow(db::Table& table, const Overflow& overflow, const std::vector<int>& fields, int cellField)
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
qint64 ValueSize(std::uint8_t kind, std::int32_t cellSize)
{
    switch (kind) {
    case kCellByte: return 1;
    case kCellReal: return 6;
    case kCellInteger: return 4;
    default: return cellSize;
    }
}

std::int64_t SumOf(TCoordinateView coordinate)
{
    std::int64_t sum = 0;
    for (std::int32_t id : coordinate)
        sum += id;
    return sum;
}

[[noreturn]] void RaiseBadFile(const QString& path) { throw EInOutError(platform::FileDamagedText(path)); }

[[noreturn]] void RaiseReadError() { throw EInOutError(platform::ReadErrorText()); }

// 32 bits of a mixed hash of the ids; the index uses its low bits. Each id
// is weighed by an odd constant of its position and the products summed, so
// that no step waits for the one before; the sum is then mixed.
std::uint32_t HashOf(TCoordinateView coordinate)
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
std::uint32_t RowHashOf(TCoordinateView coordinate, std::size_t split)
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

constexpr std::size_t kHeaderBytes = 20;

// A cell's entry: header, ids and value bytes, padded to 4 bytes.
std::size_t EntrySize(std::size_t ids, std::size_t bytes) { return (kHeaderBytes + 4 * ids + bytes + 3) & ~std::size_t(3); }

// Entries beyond this keep every cell in a block: an entry too large would
// cost more in free entries than the block's extra read.
constexpr std::size_t kMaxEntry = 512;

// A cell's block in the arena: ids and value bytes, padded to 4 bytes; at
// least one word, which the free list uses.
std::uint32_t BlockSize(std::size_t ids, std::size_t bytes)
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
void RadixSort(std::vector<std::pair<std::uint64_t, Value>>& items, std::uint64_t varying)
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

} // namespace

// ------------------------------------------------------------ THashList::Arena

std::uint32_t THashList::Arena::Allocate(std::uint32_t bytes)
{
    for (auto& [size, first] : m_free) {
        if (size == bytes && first != kNoCell) {
            const std::uint32_t handle = first;
            std::memcpy(&first, At(handle), sizeof(handle));
            return handle;
        }
    }
    if (!m_chunks.empty()) {
        Chunk& chunk = m_chunks.back();
        if (chunk.size - chunk.used >= bytes) {
            const auto handle = std::uint32_t((m_chunks.size() - 1) << kOffsetBits) | std::uint32_t(chunk.used >> 2);
            chunk.used += bytes;
            return handle;
        }
    }
    // The last chunk number is never used: its last handle is kNoCell.
    if (m_chunks.size() + 1 >= kMaxChunks)
        throw std::bad_alloc();
    // Chunks grow with the cube, so that a small cube stays small and a large
    // one wastes at most one chunk's tail.
    constexpr std::size_t kFirstChunk = 1024;
    const std::size_t size = std::max<std::size_t>(bytes, std::clamp(m_total / 2, kFirstChunk, kMaxChunk));
    Chunk chunk;
    chunk.data.reset(new std::byte[size]);
    chunk.size = size;
    chunk.used = bytes;
    m_chunks.push_back(std::move(chunk));
    m_total += size;
    return std::uint32_t((m_chunks.size() - 1) << kOffsetBits);
}

void THashList::Arena::Free(std::uint32_t handle, std::uint32_t bytes)
{
    for (auto& [size, first] : m_free) {
        if (size == bytes) {
            std::memcpy(At(handle), &first, sizeof(first));
            first = handle;
            return;
        }
    }
    const std::uint32_t none = kNoCell;
    std::memcpy(At(handle), &none, sizeof(none));
    m_free.emplace_back(bytes, handle);
}

void THashList::Arena::Clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_free.clear();
    m_total = 0;
}

// ---------------------------------------------------------- THashList::LiveMap

TAleaObject* THashList::LiveMap::Find(Handle handle) const
{
    if (m_size == 0)
        return nullptr;
    const std::size_t mask = m_entries.size() - 1;
    for (std::size_t i = Home(handle); m_entries[i].handle != kNoCell; i = (i + 1) & mask) {
        if (m_entries[i].handle == handle)
            return m_entries[i].object;
    }
    return nullptr;
}

void THashList::LiveMap::Reserve(std::size_t count)
{
    if (count == 0)
        return;
    std::size_t size = std::max<std::size_t>(8, m_entries.size());
    while (count * 2 > size)
        size *= 2;
    if (size == m_entries.size())
        return;
    std::vector<Entry> old(size, Entry{kNoCell, nullptr});
    old.swap(m_entries);
    m_size = 0;
    for (const Entry& entry : old) {
        if (entry.handle != kNoCell)
            Insert(entry.handle, entry.object);
    }
}

void THashList::LiveMap::Insert(Handle handle, TAleaObject* object)
{
    if ((m_size + 1) * 2 > m_entries.size())
        Reserve(std::max<std::size_t>(m_size + 1, m_entries.size()));
    const std::size_t mask = m_entries.size() - 1;
    std::size_t i = Home(handle);
    while (m_entries[i].handle != kNoCell)
        i = (i + 1) & mask;
    m_entries[i] = Entry{handle, object};
    ++m_size;
}

void THashList::LiveMap::Erase(Handle handle)
{
    if (m_size == 0)
        return;
    const std::size_t mask = m_entries.size() - 1;
    std::size_t hole = Home(handle);
    while (m_entries[hole].handle != handle) {
        if (m_entries[hole].handle == kNoCell)
            return;
        hole = (hole + 1) & mask;
    }
    for (std::size_t j = (hole + 1) & mask; m_entries[j].handle != kNoCell; j = (j + 1) & mask) {
        const std::size_t home = Home(m_entries[j].handle);
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!stays) {
            m_entries[hole] = m_entries[j];
            hole = j;
        }
    }
    m_entries[hole] = Entry{kNoCell, nullptr};
    --m_size;
}

std::vector<TAleaObject*> THashList::LiveMap::Objects() const
{
    std::vector<TAleaObject*> objects;
    objects.reserve(m_size);
    for (const Entry& entry : m_entries) {
        if (entry.handle != kNoCell)
            objects.push_back(entry.object);
    }
    return objects;
}

void THashList::LiveMap::Clear()
{
    std::vector<Entry>().swap(m_entries);
    m_size = 0;
}

// ---------------------------------------------------------------- TTableBlock

namespace {
constexpr std::size_t kHeapAlign = 64;
} // namespace

TTableBlock::TTableBlock(std::size_t bytes)
{
    if (platform::IsMappedSize(bytes)) {
        m_mapped = platform::MappedLength(bytes);
        m_data = platform::MapLargePages(m_mapped);
        return;
    }
    m_data = static_cast<std::byte*>(::operator new[](std::max<std::size_t>(bytes, 1), std::align_val_t(kHeapAlign)));
}

TTableBlock::TTableBlock(TTableBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_mapped(std::exchange(other.m_mapped, 0))
{
}

TTableBlock& TTableBlock::operator=(TTableBlock&& other) noexcept
{
    if (this != &other) {
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

void TTableBlock::Free() noexcept
{
    if (!m_data)
        return;
    if (m_mapped)
        platform::UnmapLargePages(m_data, m_mapped);
    else
        ::operator delete[](m_data, std::align_val_t(kHeapAlign));
    m_data = nullptr;
    m_mapped = 0;
}

TTableBlock TTableBlock::Grow(std::size_t bytes, std::size_t& offset)
{
    TTableBlock grown;
    const std::size_t length = std::max(platform::MappedLength(bytes), m_mapped);
    grown.m_data = platform::MapLargePages(length);
    grown.m_mapped = length;
    // The old pages go on a large page's boundary, so that their large
    // pages move whole; the few entries of the end then go aside (see
    // THashList::Reserve). A small growth keeps them at the very end.
    offset = length - m_mapped;
    if (offset >= 4 * platform::kLargePage)
        offset &= ~(platform::kLargePage - 1);
    platform::MovePages(m_data, m_mapped, grown.m_data + offset);
    m_data = nullptr;
    m_mapped = 0;
    return grown;
}

std::size_t TTableBlock::RoomFor(std::size_t bytes)
{
    return platform::IsMappedSize(bytes) ? platform::MappedLength(bytes) : bytes;
}

// ------------------------------------------------------------------ THashList

THashList::~THashList() { Reset(); }

THashList::THashList(THashList&& other) noexcept : m_cube(other.m_cube) { *this = std::move(other); }

THashList& THashList::operator=(THashList&& other) noexcept
{
    if (this == &other)
        return *this;
    Reset();
    other.EndEnumeration();
    m_cube = other.m_cube;
    m_prototype = other.m_prototype;
    m_count = std::exchange(other.m_count, 0);
    m_capacity = other.m_capacity;
    m_bucketCount = other.m_bucketCount;
    m_nextOrder = std::exchange(other.m_nextOrder, 0);
    m_entries = std::move(other.m_entries);
    m_tags = std::move(other.m_tags);
    m_entryCount = std::exchange(other.m_entryCount, 0);
    m_entrySize = std::exchange(other.m_entrySize, 0);
    m_inlineIds = std::exchange(other.m_inlineIds, 0);
    m_inlineSize = std::exchange(other.m_inlineSize, 0);
    m_arena = std::move(other.m_arena);
    m_live = std::move(other.m_live);
    m_spare = std::move(other.m_spare);
    m_present = std::move(other.m_present);
    other.m_present.clear();
    m_presentShift = other.m_presentShift;
    m_rowPresent = std::move(other.m_rowPresent);
    other.m_rowPresent.clear();
    m_countsRows = std::exchange(other.m_countsRows, false);
    m_rowPosition = other.m_rowPosition;
    other.m_arena.Clear();
    other.m_live.Clear();
    // The cached instances come along.
    for (TAleaObject* object : m_live.Objects())
        object->m_home = this;
    return *this;
}

void THashList::SetCapacity(std::int32_t n)
{
    if (n == m_capacity)
        return;
    m_capacity = n;
    if (n > 0)
        m_bucketCount = std::int32_t(std::min<std::int64_t>(std::int64_t(m_bucketCount) + n, INT32_MAX));
}

std::int32_t THashList::BucketOf(TCoordinateView coordinate) const
{
    if (m_bucketCount <= 0)
        return -1;
    const std::int64_t sum = SumOf(coordinate);
    if (sum < 0)
        return -1;
    // The sum modulo capacity + 1 (a remainder of 0 when that is 0); the
    // remainder equal to the capacity shares the last bucket.
    const std::int64_t modulus = std::int64_t(m_capacity) + 1;
    const std::int64_t remainder = modulus == 0 ? 0 : sum % modulus;
    return std::int32_t(std::min<std::int64_t>(remainder, m_bucketCount - 1));
}

std::ptrdiff_t THashList::FindSlot(TCoordinateView coordinate, std::uint32_t hash) const
{
    if (m_count == 0 || m_present[hash >> m_presentShift] == 0)
        return -1;
    const std::uint8_t tag = TagOf(hash);
    for (std::size_t i = Home(hash);; i = After(i)) {
        const std::uint8_t at = m_tags[i];
        if (at == 0)
            return -1;
        if (at == tag && Header(Handle(i)).idCount == coordinate.size()
            && (coordinate.empty()
                || std::memcmp(Ids(Handle(i)), coordinate.data(), coordinate.size() * sizeof(std::int32_t)) == 0))
            return std::ptrdiff_t(i);
    }
}

std::uint32_t THashList::Prefetch(TCoordinateView coordinate) const
{
    const std::uint32_t hash = HashOf(coordinate);
    if (m_count != 0) {
        // The tags and the entry the cell sits in as a rule: two reads at a
        // time, not one after the other.
        const std::size_t home = Home(hash);
        __builtin_prefetch(&m_present[hash >> m_presentShift]);
        __builtin_prefetch(&m_tags[home]);
        __builtin_prefetch(Entry(Handle(home)));
        __builtin_prefetch(Entry(Handle(home)) + 64);
    }
    return hash;
}

std::uint32_t THashList::PrefetchTags(TCoordinateView coordinate) const
{
    const std::uint32_t hash = HashOf(coordinate);
    if (m_count != 0) {
        __builtin_prefetch(&m_present[hash >> m_presentShift]);
        __builtin_prefetch(&m_tags[Home(hash)]);
    }
    return hash;
}

void THashList::KeepRowCounts(std::size_t position)
{
    m_rowPosition = position;
    m_countsRows = true;
    m_rowPresent.clear();
    for (std::size_t i = 0; i < m_entryCount; ++i) {
        if (m_tags[i] != 0)
            CountRow(CoordinateOf(Handle(i)), 1);
    }
}

void THashList::CountRow(TCoordinateView coordinate, int change)
{
    if (!m_countsRows)
        return;
    // The counters come with the first cell.
    if (m_rowPresent.empty())
        m_rowPresent.assign(std::size_t(1) << (32 - kRowCountShift), 0);
    // A counter that reached 255 stays: it no longer knows its cells.
    std::uint8_t& count = m_rowPresent[RowHashOf(coordinate, std::min(m_rowPosition, coordinate.size() - 1))
                                       >> kRowCountShift];
    if (count < 255)
        count = std::uint8_t(count + change);
}

void THashList::PrefetchBlock(std::uint32_t hash) const
{
    // Nothing to load for a coordinate the counters rule out.
    if (m_count == 0 || m_present[hash >> m_presentShift] == 0)
        return;
    const std::uint8_t tag = TagOf(hash);
    for (std::size_t i = Home(hash); m_tags[i] != 0; i = After(i)) {
        if (m_tags[i] == tag) {
            const std::byte* entry = Entry(Handle(i));
            __builtin_prefetch(entry);
            __builtin_prefetch(entry + 64);
            return;
        }
    }
}

THashList::Handle THashList::FindCell(TCoordinateView coordinate) const
{
    const std::ptrdiff_t slot = FindSlot(coordinate, HashOf(coordinate));
    return slot < 0 ? kNoCell : Handle(slot);
}

bool THashList::Contains(TCoordinateView coordinate) const { return FindCell(coordinate) != kNoCell; }

// Linear probing without tombstones: the cells after the hole that may sit in
// it move up.
void THashList::EraseSlot(std::size_t index)
{
    std::size_t hole = index;
    for (std::size_t j = After(hole); m_tags[j] != 0; j = After(j)) {
        const std::size_t home = Home(HashOf(CoordinateOf(Handle(j))));
        // The cell at j stays when its home lies cyclically in (hole, j].
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!stays) {
            MoveCell(Handle(j), Handle(hole));
            hole = j;
        }
    }
    m_tags[hole] = 0;
}

void THashList::Reserve(std::size_t cells, std::size_t ids, std::size_t size)
{
    const auto holds = [](std::size_t entries) { return entries - entries / 8; };
    if (cells <= holds(m_entryCount))
        return;
    // Doubling, but no further than a full cache needs: a large cube's
    // table ends near 7/8 used.
    const auto needed = [&](std::size_t n) {
        std::size_t entries = n + n / 7 + 1;
        while (holds(entries) < n)
            ++entries;
        return entries;
    };
    // Once doubling comes near the bound, the bound: a table filled to the
    // capacity is made and copied once less.
    const std::size_t bound = needed(std::max(cells, std::size_t(std::max(m_capacity, 0))));
    std::size_t count = std::max<std::size_t>(16, m_entryCount * 2);
    if (count * 2 > bound)
        count = bound;
    count = std::max(count, needed(cells));
    if (count >= kNoCell)
        throw std::bad_alloc();
    std::size_t entrySize = m_entrySize;
    std::size_t inlineIds = m_inlineIds;
    std::size_t inlineSize = m_inlineSize;
    if (m_count == 0) {
        entrySize = EntrySize(ids, size);
        inlineIds = ids;
        inlineSize = size;
        if (entrySize > kMaxEntry) {
            entrySize = kHeaderBytes + 4;
            inlineIds = SIZE_MAX;
        }
        entrySize = std::max(entrySize, kHeaderBytes + 4);
    }
    const std::size_t oldCount = m_entryCount;
    // With cells in a mapped table, the old entries move to the end of the
    // new block and are placed from there into the same block: a write that
    // would reach old entries not yet placed first puts them aside.
    const bool inPlace = m_count > 0 && m_entries.Mapped();
    // Whole pages are touched anyway: their room holds entries too.
    count = std::min(std::max(count, TTableBlock::RoomFor(count * entrySize) / entrySize), std::size_t(kNoCell) - 1);
    // What can fail is had before the old entries move.
    auto tags = std::make_unique<std::uint8_t[]>(count);
    // The counters grow with the table: eight for each cell it holds, up to
    // four for each cell of the capacity, so that a small cache clears few
    // and a full one has as many as before.
    const std::size_t wanted = std::min(8 * holds(count), 4 * std::size_t(std::max(m_capacity, 1)));
    int bits = 10;
    while (bits < 18 && (std::size_t(1) << bits) < wanted)
        ++bits;
    std::vector<std::uint8_t> present(std::size_t(1) << bits, 0);
    const int presentShift = 32 - bits;
    LiveMap live;
    live.Reserve(m_live.Size());
    std::vector<std::byte> current(entrySize);
    std::size_t run = 0;
    while (run < oldCount && m_tags[run] != 0)
        ++run;
    // The run at the table's start may hold entries that wrapped around
    // from its end; they are placed last, from a copy, so that placing them
    // early does not put the whole table aside.
    const std::vector<std::byte> wrapped(m_entries.get(), m_entries.get() + run * entrySize);
    std::size_t offset = 0;
    TTableBlock block = inPlace ? m_entries.Grow(count * entrySize, offset) : TTableBlock(count * entrySize);
    std::byte* const base = block.get();
    const std::byte* const oldBase = inPlace ? base + offset : m_entries.get();
    // Once a write would reach old entries not yet placed, the rest of the
    // old entries is copied aside first. The new homes are spread wider than
    // the old ones, so that only happens near the end.
    std::vector<std::byte> rest;
    std::size_t restFirst = oldCount;
    // `early`: old entries after this one are still to be placed.
    const auto place = [&](std::size_t i, const std::byte* entry, bool early) {
        std::memcpy(current.data(), entry, entrySize);
        CellHeader header;
        std::memcpy(&header, current.data(), sizeof header);
        const std::int32_t* ids;
        if (header.state & kExternal) {
            std::uint32_t handle;
            std::memcpy(&handle, current.data() + sizeof(CellHeader), sizeof handle);
            ids = reinterpret_cast<const std::int32_t*>(m_arena.At(handle));
        } else {
            ids = reinterpret_cast<const std::int32_t*>(current.data() + sizeof(CellHeader));
        }
        const std::uint32_t hash = HashOf({ids, header.idCount});
        if (std::uint8_t& counter = present[hash >> presentShift]; counter < 255)
            ++counter;
        std::size_t j = std::size_t((std::uint64_t(hash) * count) >> 32);
        while (tags[j] != 0)
            j = j + 1 == count ? 0 : j + 1;
        if (inPlace && early && restFirst == oldCount && (j + 1) * entrySize > offset + (i + 1) * entrySize
            && j * entrySize < offset + oldCount * entrySize) {
            restFirst = i + 1;
            rest.assign(oldBase + restFirst * entrySize, oldBase + oldCount * entrySize);
        }
        std::memcpy(base + j * entrySize, current.data(), entrySize);
        tags[j] = m_tags[i];
        if (header.state & kLive) {
            TAleaObject* object = LiveObject(Handle(i));
            live.Insert(Handle(j), object);
            object->m_cell = Handle(j);
        }
    };
    for (std::size_t i = run; i < oldCount; ++i) {
        if (m_tags[i] == 0)
            continue;
        place(i, i >= restFirst ? rest.data() + (i - restFirst) * entrySize : oldBase + i * entrySize, true);
    }
    for (std::size_t i = 0; i < run; ++i)
        place(i, wrapped.data() + i * entrySize, false);
    m_entries = std::move(block);
    m_tags = std::move(tags);
    m_present = std::move(present);
    m_presentShift = presentShift;
    m_entryCount = count;
    m_entrySize = entrySize;
    m_inlineIds = inlineIds;
    m_inlineSize = inlineSize;
    if (m_live.Size() != 0)
        m_live = std::move(live);
}

void THashList::FreeTable()
{
    m_entries.reset();
    m_tags.reset();
    m_entryCount = 0;
    m_entrySize = 0;
    m_arena.Clear();
    decltype(m_present)().swap(m_present);
    std::fill(m_rowPresent.begin(), m_rowPresent.end(), std::uint8_t(0));
}

std::uint32_t THashList::NextOrder()
{
    if (m_nextOrder == UINT32_MAX) {
        // The counter ran out: renumbered in the same order.
        const std::vector<Handle> order = Ordered();
        for (std::size_t i = 0; i < order.size(); ++i)
            Header(order[i]).order = std::uint32_t(i);
        m_nextOrder = std::uint32_t(order.size());
    }
    return m_nextOrder++;
}

std::vector<THashList::Handle> THashList::Ordered() const
{
    // Keyed by bucket and put counter, and sorted by a radix sort of the
    // key's digits that vary: time in proportion to the cells however many
    // there are.
    std::vector<std::pair<std::uint64_t, Handle>> keyed;
    keyed.reserve(std::size_t(m_count));
    std::uint64_t all = 0;
    std::uint64_t any = ~std::uint64_t(0);
    for (std::size_t i = 0; i < m_entryCount; ++i) {
        if (m_tags[i] == 0)
            continue;
        const CellHeader& header = Header(Handle(i));
        // Orders lie below the counter: the key is unique and small.
        const std::uint64_t key = std::uint64_t(std::uint32_t(header.bucket)) * m_nextOrder + header.order;
        all |= key;
        any &= key;
        keyed.emplace_back(key, Handle(i));
    }
    RadixSort(keyed, all ^ any);
    std::vector<Handle> handles;
    handles.reserve(keyed.size());
    for (const auto& [key, handle] : keyed)
        handles.push_back(handle);
    return handles;
}

bool THashList::PutBytes(TCoordinateView coordinate, std::uint8_t kind, std::int32_t cellSize, const char* data,
                         std::size_t size, std::uint8_t state)
{
    return PutBytes(coordinate, HashOf(coordinate), kind, cellSize, data, size, state);
}

bool THashList::PutBytes(TCoordinateView coordinate, std::uint32_t hash, std::uint8_t kind, std::int32_t cellSize,
                         const char* data, std::size_t size, std::uint8_t state)
{
    static_assert(sizeof(CellHeader) == kHeaderBytes && alignof(CellHeader) <= 4);
    if (!HasRoom() || coordinate.size() > 0xFFFF)
        return false;
    const std::int32_t bucket = BucketOf(coordinate);
    if (bucket < 0 || FindSlot(coordinate, hash) >= 0)
        return false;
    EndEnumeration();
    Reserve(std::size_t(m_count) + 1, coordinate.size(), size);
    const bool inlined = FitsInline(coordinate.size(), size);
    const std::uint32_t block = inlined ? 0 : m_arena.Allocate(BlockSize(coordinate.size(), size));
    const std::uint32_t order = NextOrder();
    std::size_t i = Home(hash);
    while (m_tags[i] != 0)
        i = After(i);
    const auto handle = Handle(i);
    new (Entry(handle)) CellHeader{order, bucket, cellSize, std::uint32_t(size), std::uint16_t(coordinate.size()),
                                   kind, std::uint8_t(inlined ? state : state | kExternal)};
    if (!inlined)
        SetExternalBlock(handle, block);
    if (!coordinate.empty())
        std::memcpy(Payload(handle), coordinate.data(), coordinate.size() * sizeof(std::int32_t));
    if (size)
        std::memcpy(Bytes(handle), data, size);
    m_tags[i] = TagOf(hash);
    if (std::uint8_t& present = m_present[hash >> m_presentShift]; present < 255)
        ++present;
    CountRow(coordinate, 1);
    ++m_count;
    return true;
}

THashList::Handle THashList::ReplaceBytes(Handle handle, const char* data, std::size_t size)
{
    CellHeader& header = Header(handle);
    const std::size_t ids = header.idCount;
    if (!(header.state & kExternal)) {
        if (size == header.size) {
            if (size)
                std::memcpy(Bytes(handle), data, size);
            return handle;
        }
        // Another size: the ids and bytes go to a block.
        const std::uint32_t block = m_arena.Allocate(BlockSize(ids, size));
        std::byte* at = m_arena.At(block);
        std::memcpy(at, Entry(handle) + kHeaderBytes, 4 * ids);
        if (size)
            std::memcpy(at + 4 * ids, data, size);
        SetExternalBlock(handle, block);
        header.size = std::uint32_t(size);
        header.state |= kExternal;
        return handle;
    }
    const std::uint32_t oldBlock = ExternalBlock(handle);
    const std::uint32_t oldSize = BlockSize(ids, header.size);
    if (FitsInline(ids, size)) {
        // Back into the entry.
        std::memmove(Entry(handle) + kHeaderBytes, m_arena.At(oldBlock), 4 * ids);
        header.state &= std::uint8_t(~kExternal);
        header.size = std::uint32_t(size);
        if (size)
            std::memcpy(Bytes(handle), data, size);
        m_arena.Free(oldBlock, oldSize);
        return handle;
    }
    if (oldSize == BlockSize(ids, size)) {
        header.size = std::uint32_t(size);
        if (size)
            std::memcpy(Bytes(handle), data, size);
        return handle;
    }
    const std::uint32_t block = m_arena.Allocate(BlockSize(ids, size));
    std::byte* at = m_arena.At(block);
    std::memcpy(at, m_arena.At(oldBlock), 4 * ids);
    if (size)
        std::memcpy(at + 4 * ids, data, size);
    SetExternalBlock(handle, block);
    header.size = std::uint32_t(size);
    m_arena.Free(oldBlock, oldSize);
    return handle;
}

void THashList::MoveCell(Handle from, Handle to)
{
    std::memcpy(Entry(to), Entry(from), m_entrySize);
    m_tags[to] = m_tags[from];
    if (Header(to).state & kLive) {
        TAleaObject* object = LiveObject(from);
        m_live.Erase(from);
        m_live.Insert(to, object);
        object->m_cell = to;
    }
    if (m_enumerating)
        std::replace(m_enumOrder.begin(), m_enumOrder.end(), from, to);
}

void THashList::Unlink(Handle handle)
{
    const CellHeader& header = Header(handle);
    std::unique_ptr<TAleaObject> object;
    if (header.state & kLive) {
        object.reset(LiveObject(handle));
        m_live.Erase(handle);
        object->m_home = nullptr;
    }
    // A counter that reached 255 stays: it no longer knows its cells.
    if (std::uint8_t& present = m_present[HashOf(CoordinateOf(handle)) >> m_presentShift]; present < 255)
        --present;
    CountRow(CoordinateOf(handle), -1);
    if (header.state & kExternal)
        m_arena.Free(ExternalBlock(handle), BlockSize(header.idCount, header.size));
    EraseSlot(handle);
    if (--m_count == 0)
        FreeTable();
    ReleaseObject(std::move(object));
}

void THashList::Remove(TCoordinateView coordinate)
{
    if (FindCell(coordinate) == kNoCell)
        return;
    EndEnumeration();
    // Found again: ending the enumeration may have moved the block.
    Unlink(FindCell(coordinate));
}

TAleaObject* THashList::LiveObject(Handle handle) const
{
    return m_live.Find(handle);
}

TAleaObject* THashList::Hold(Handle handle)
{
    const CellHeader& header = Header(handle);
    if (header.state & kLive) {
        TAleaObject* object = LiveObject(handle);
        ++object->m_holders;
        return object;
    }
    if (header.kind != kCellObject || !m_prototype)
        return nullptr;
    std::unique_ptr<TAleaObject> object = m_spare ? std::move(m_spare) : m_prototype->Create();
    object->ReadFromBuffer(QByteArray::fromRawData(Bytes(handle), qsizetype(header.size)));
    m_live.Insert(handle, object.get());
    Header(handle).state |= kLive;
    object->m_flags = TAleaObject::kInitialised;
    object->m_holders = 1;
    object->m_home = this;
    object->m_cell = handle;
    return object.release();
}

void THashList::GiveBack(TAleaObject* object)
{
    Handle handle = object->m_cell;
    if (Header(handle).state & kPinned)
        return;
    try {
        if (!object->StreamEquals(Bytes(handle), Header(handle).size)) {
            const QByteArray bytes = object->SaveToBuffer();
            // Changed by a holder without SetObject: the object's stream form
            // becomes the cell's, as far as the prototype reads it back.
            Check(bytes.constData(), std::size_t(bytes.size()));
            handle = ReplaceBytes(handle, bytes.constData(), std::size_t(bytes.size()));
        }
    } catch (...) {
        // Kept in object form, as the cell was before.
        Header(handle).state |= kPinned;
        return;
    }
    CellHeader& header = Header(handle);
    header.state = std::uint8_t((header.state & ~kLive) | kCanonical);
    m_live.Erase(handle);
    object->m_home = nullptr;
    if (m_spare)
        delete object;
    else
        m_spare.reset(object);
}

TAleaObject& THashList::Spare() const
{
    if (!m_spare)
        m_spare = m_prototype->Create();
    return *m_spare;
}

void THashList::Check(const char* data, std::size_t size) const
{
    Spare().ReadFromBuffer(QByteArray::fromRawData(data, qsizetype(size)));
}

QByteArray THashList::ValueOf(Handle handle) const
{
    const CellHeader& header = Header(handle);
    if (header.state & kLive)
        return LiveObject(handle)->SaveToBuffer();
    const QByteArray bytes = QByteArray::fromRawData(Bytes(handle), qsizetype(header.size));
    if ((header.state & kCanonical) || !m_prototype)
        return QByteArray(bytes.constData(), bytes.size());
    TAleaObject& spare = Spare();
    spare.ReadFromBuffer(bytes);
    QByteArray value = spare.SaveToBuffer();
    if (value == bytes)
        Header(handle).state |= kCanonical;
    return value;
}

void THashList::EndEnumeration()
{
    m_enumerating = false;
    std::vector<Handle>().swap(m_enumOrder);
    m_enumPos = 0;
    m_enumElement.value = nullptr;
    if (TAleaObject* held = std::exchange(m_enumHeld, nullptr))
        held->FreeIfOwned();
}

THashElement* THashList::Show(Handle handle)
{
    const CellHeader& header = Header(handle);
    const TCoordinateView coordinate = CoordinateOf(handle);
    m_enumElement.cube = m_cube;
    m_enumElement.temporary = 0;
    m_enumElement.coordinate.assign(coordinate.begin(), coordinate.end());
    m_enumElement.cellSize = header.cellSize;
    m_enumElement.kind = header.kind;
    m_enumElement.raw = header.kind == kCellObject ? QByteArray() : QByteArray(Bytes(handle), qsizetype(header.size));
    m_enumElement.value = Hold(handle);
    return &m_enumElement;
}

THashElement* THashList::First()
{
    EndEnumeration();
    m_enumOrder = Ordered();
    m_enumerating = !m_enumOrder.empty();
    return Next();
}

THashElement* THashList::Next()
{
    if (!m_enumerating)
        return nullptr;
    // Let go of the shown cell first: giving its object back may move it.
    if (TAleaObject* held = std::exchange(m_enumHeld, nullptr))
        held->FreeIfOwned();
    m_enumElement.value = nullptr;
    if (m_enumPos >= m_enumOrder.size()) {
        EndEnumeration();
        return nullptr;
    }
    THashElement* element = Show(m_enumOrder[m_enumPos++]);
    m_enumHeld = element->value;
    return element;
}

void THashList::RemoveElementCells(int position, std::int32_t id)
{
    if (position < 0)
        return;
    // Taken by coordinate: a cell removed moves others into its entry.
    std::vector<TCoordinate> matching;
    for (std::size_t i = 0; i < m_entryCount; ++i) {
        if (m_tags[i] != 0 && std::size_t(position) < Header(Handle(i)).idCount && Ids(Handle(i))[position] == id) {
            const TCoordinateView coordinate = CoordinateOf(Handle(i));
            matching.emplace_back(coordinate.begin(), coordinate.end());
        }
    }
    if (matching.empty())
        return;
    EndEnumeration();
    for (const TCoordinate& coordinate : matching)
        Unlink(FindCell(coordinate));
}

void THashList::ClearAll()
{
    EndEnumeration();
    const std::vector<TAleaObject*> objects = m_live.Objects();
    for (TAleaObject* object : objects)
        object->m_home = nullptr;
    m_live.Clear();
    FreeTable();
    m_count = 0;
    m_nextOrder = 0;
    for (TAleaObject* object : objects)
        ReleaseObject(std::unique_ptr<TAleaObject>(object));
}

void THashList::Reset()
{
    ClearAll();
    m_capacity = 0;
    m_bucketCount = 0;
}

void THashList::ReleaseObject(std::unique_ptr<TAleaObject> object)
{
    if (object && object->m_holders > 0) {
        // A caller still holds it: its FreeIfOwned frees it.
        object->SetOwned(true);
        object.release();
    }
}

bool THashList::AddObject(TCoordinateView coordinate, const QByteArray& buffer, const TAleaObject* classOf)
{
    return AddObject(coordinate, HashOf(coordinate), buffer, classOf);
}

bool THashList::AddObject(TCoordinateView coordinate, std::uint32_t hash, const QByteArray& buffer,
                          const TAleaObject* classOf)
{
    if (m_prototype) {
        // Read as the prototype reads it, which raises for a buffer it cannot
        // use; the cell keeps the buffer.
        TAleaObject& spare = Spare();
        spare.ReadFromBuffer(buffer);
        return PutBytes(coordinate, hash, kCellObject, spare.GetStreamSize(), buffer.constData(),
                        std::size_t(buffer.size()), 0);
    }
    // Without a prototype the cell stays an object of the stored one's class.
    std::unique_ptr<TAleaObject> value = classOf->CreateFromBuffer(buffer);
    if (!PutBytes(coordinate, hash, kCellObject, value->GetStreamSize(), buffer.constData(),
                  std::size_t(buffer.size()), kLive | kPinned))
        return false;
    const Handle handle = FindCell(coordinate);
    m_live.Insert(handle, value.get());
    value->SetOwned(false);
    value->m_home = this;
    value->m_cell = handle;
    value.release();
    return true;
}

bool THashList::StoreObject(TCoordinateView coordinate, std::uint32_t hash, const QByteArray& buffer,
                            const TAleaObject* classOf)
{
    const std::ptrdiff_t slot = FindSlot(coordinate, hash);
    if (slot < 0)
        return HasRoom() && AddObject(coordinate, hash, buffer, classOf);
    Handle handle = Handle(slot);
    if (Header(handle).state & kLive)
        LiveObject(handle)->ReadFromBuffer(buffer); // holders keep the same instance
    else
        Check(buffer.constData(), std::size_t(buffer.size()));
    handle = ReplaceBytes(handle, buffer.constData(), std::size_t(buffer.size()));
    CellHeader& header = Header(handle);
    header.cellSize = std::int32_t(buffer.size());
    header.state &= std::uint8_t(~kCanonical);
    return true;
}

TAleaObject* THashList::HoldObject(TCoordinateView coordinate, std::uint32_t hash)
{
    const std::ptrdiff_t slot = FindSlot(coordinate, hash);
    if (slot < 0)
        return nullptr;
    return Hold(Handle(slot));
}

std::vector<THashList::TakenCell> THashList::Reput(std::int32_t n)
{
    EndEnumeration();
    const std::vector<Handle> order = Ordered();
    SetCapacity(n);
    std::vector<TakenCell> taken;
    std::int32_t kept = 0;
    m_nextOrder = 0;
    for (Handle handle : order) {
        CellHeader& header = Header(handle);
        const std::int32_t bucket = kept < m_capacity ? BucketOf(CoordinateOf(handle)) : -1;
        if (bucket >= 0) {
            header.bucket = bucket;
            header.order = m_nextOrder++;
            ++kept;
            continue;
        }
        TakenCell cell;
        const TCoordinateView coordinate = CoordinateOf(handle);
        cell.coordinate.assign(coordinate.begin(), coordinate.end());
        cell.kind = header.kind;
        if (header.kind == kCellObject) {
            if (header.state & kLive) {
                cell.value.reset(LiveObject(handle));
                cell.value->m_home = nullptr;
                header.state &= std::uint8_t(~kLive);
                m_live.Erase(handle);
            } else if (m_prototype) {
                cell.value = m_prototype->CreateFromBuffer(QByteArray::fromRawData(Bytes(handle), header.size));
            }
        }
        taken.push_back(std::move(cell));
    }
    // Unlinked once every handle is read: a cell removed moves others.
    for (const TakenCell& cell : taken)
        Unlink(FindCell(cell.coordinate));
    return taken;
}

void THashList::ResizeObjects(const std::function<void(const THashElement*, TAleaObject&)>& event,
                              std::int32_t cellSize)
{
    EndEnumeration();
    THashElement element;
    for (Handle handle : Ordered()) {
        TAleaObject* object = Hold(handle);
        if (!object)
            continue;
        TAleaObjectRef release(object);
        const CellHeader& header = Header(handle);
        const TCoordinateView coordinate = CoordinateOf(handle);
        element.cube = m_cube;
        element.coordinate.assign(coordinate.begin(), coordinate.end());
        element.cellSize = header.cellSize;
        element.kind = header.kind;
        element.value = object;
        event(&element, *object);
        if (object->m_home == this)
            Header(object->m_cell).cellSize = cellSize;
    }
}

QByteArray THashList::ToBytes() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteBytes(buffer);
    return bytes;
}

void THashList::WriteBytes(QIODevice& device) const
{
    const std::vector<Handle> order = Ordered();
    // Written in pieces of about this size: a large cache needs no copy of
    // its file form in memory. A small one takes about what its records of
    // the entries' shape need (flag, id count, ids, size, kind, value).
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    constexpr std::size_t kRecordFixed = 7;
    std::vector<char> piece;
    piece.reserve(std::min(kPiece, 12 + order.size() * (kRecordFixed + 4 * m_inlineIds + m_inlineSize)) + 4096);
    auto flush = [&] {
        if (!piece.empty() && device.write(piece.data(), qint64(piece.size())) != qint64(piece.size()))
            throw EInOutError(platform::WriteErrorText());
        piece.clear();
    };
    // Each record grows the piece once and is written into it.
    auto grow = [&piece](std::size_t bytes) {
        const std::size_t at = piece.size();
        piece.resize(at + bytes);
        return piece.data() + at;
    };
    auto put = [](char* out, std::int32_t value) {
        const auto v = std::uint32_t(value);
        out[0] = char(v & 0xFF);
        out[1] = char((v >> 8) & 0xFF);
        out[2] = char((v >> 16) & 0xFF);
        out[3] = char(v >> 24);
        return out + 4;
    };
    put(put(put(grow(12), m_count), m_capacity), m_bucketCount);
    // In bucket order the entries lie scattered over the table: each one is
    // loaded some cells ahead, and an entry's block in the arena once its
    // entry is there, so that the cells' loads overlap instead of each
    // waiting for the one before.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < std::min(kAhead, order.size()); ++i)
        __builtin_prefetch(Entry(order[i]));
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + kAhead < order.size()) {
            const std::byte* entry = Entry(order[i + kAhead]);
            __builtin_prefetch(entry);
            __builtin_prefetch(entry + m_entrySize - 1);
        }
        if (i + kAhead / 2 < order.size() && (Header(order[i + kAhead / 2]).state & kExternal))
            __builtin_prefetch(Payload(order[i + kAhead / 2]));
        const Handle handle = order[i];
        const CellHeader& header = Header(handle);
        // The record carries the size of the bytes that follow, so that a
        // value whose size drifted from the cube's cell size still reads.
        // Bytes stored as their object writes them are taken as they are.
        QByteArray value;
        const char* data = Bytes(handle);
        std::size_t size = header.size;
        if (header.kind == kCellObject && ((header.state & kLive) || (!(header.state & kCanonical) && m_prototype))) {
            value = ValueOf(handle);
            data = value.constData();
            size = std::size_t(value.size());
        }
        const bool sized = header.kind == kCellRaw || header.kind == kCellObject;
        char* out = grow(kRecordFixed + 4 * std::size_t(header.idCount) + size);
        *out++ = 0;
        *out++ = char(std::uint8_t(header.idCount));
        for (std::int32_t id : CoordinateOf(handle))
            out = put(out, id);
        out = put(out, sized ? std::int32_t(size) : 0);
        *out++ = char(header.kind);
        if (size != 0)
            std::memcpy(out, data, size);
        if (piece.size() >= kPiece)
            flush();
    }
    flush();
}

THashList THashList::FromBytes(const QByteArray& bytes, TAlea* cube, std::uint8_t kind,
                               const TAleaObject* prototype)
{
    // The smallest record: flags, count, size, kind and no value.
    constexpr qint64 kMinRecord = 7;
    ListReader reader(bytes);
    const std::int32_t count = reader.ReadI32();
    const std::int32_t capacity = reader.ReadI32();
    const std::int32_t bucketCount = reader.ReadI32();
    if (count < 0 || capacity < 0 || bucketCount < 0 || count > capacity
        || count > reader.Remaining() / kMinRecord)
        RaiseReadError();

    THashList list(cube);
    list.m_prototype = prototype;
    list.m_capacity = capacity;
    list.m_bucketCount = bucketCount;
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < count; ++i) {
        reader.ReadU8(); // the temporary flag; a cached cell has it clear
        const int k = reader.ReadU8();
        if (qint64(k) * 4 > reader.Remaining())
            RaiseReadError();
        ids.resize(std::size_t(k));
        for (int j = 0; j < k; ++j)
            ids[std::size_t(j)] = reader.ReadI32();
        const std::int32_t cellSize = reader.ReadI32();
        const std::uint8_t recordKind = reader.ReadU8();
        if (recordKind != kind || kind > kCellObject || (kind == kCellObject && !prototype))
            RaiseReadError();
        const qint64 size = ValueSize(recordKind, cellSize);
        const char* value = reader.Take(size); // checks size against what remains
        if (kind == kCellObject)
            list.Check(value, std::size_t(size));
        // The first record sets the entry size, for all of them at once.
        if (i == 0)
            list.Reserve(std::size_t(count), ids.size(), std::size_t(size));
        if (!list.PutBytes(ids, recordKind, cellSize, value, std::size_t(size), 0))
            RaiseReadError(); // a coordinate twice or without a bucket
    }
    return list;
}

// ------------------------------------------------------ TAlea::MemoryOverflow

namespace {

// A stream form's header word: the size in the low 15 bits and the mask of
// its words that are not 0 in the high 16 bits (forms of at most 16 words);
// or the long-form flag, with the size in the next word and the mask in the
// words after it.
constexpr std::uint32_t kLongForm = 0x8000u;
constexpr std::size_t kShortWords = 16;

// A stream form as words, the last one padded with zeros: on the stack for
// a short one, where the words up to kShortWords are zeros.
class TStreamWords {
public:
    TStreamWords(const char* bytes, std::size_t size) : m_count((size + 3) / 4)
    {
        std::uint32_t* words = m_local;
        if (m_count > kShortWords) {
            m_large.resize(m_count);
            words = m_large.data();
        } else {
            std::fill(std::begin(m_local), std::end(m_local), 0u);
        }
        if (m_count > 0) {
            words[m_count - 1] = 0;
            std::memcpy(words, bytes, size);
        }
        m_words = words;
    }
    std::size_t Count() const { return m_count; }
    std::uint32_t operator[](std::size_t i) const { return m_words[i]; }

private:
    std::uint32_t m_local[kShortWords];
    std::vector<std::uint32_t> m_large;
    const std::uint32_t* m_words;
    std::size_t m_count;
};

} // namespace

bool TAlea::MemoryOverflow::RowMatches(std::uint32_t row, TCoordinateView coordinate, std::size_t split) const
{
    const Row& r = m_rows[row];
    if (r.count != coordinate.size())
        return false;
    if (coordinate.empty())
        return true;
    const std::int32_t* key = m_rowIds.data() + r.start;
    return std::memcmp(key, coordinate.data(), split * sizeof(std::int32_t)) == 0
           && std::memcmp(key + split, coordinate.data() + split + 1,
                          (coordinate.size() - split - 1) * sizeof(std::int32_t))
                  == 0;
}

std::uint32_t TAlea::MemoryOverflow::LookUpRow(TCoordinateView coordinate, std::size_t split, std::uint32_t& rowHash,
                                               std::uint32_t& memo) const
{
    // Cells of one row come one after the other, as a rule: the row is
    // known without its hash.
    if (memo != kNone && RowMatches(memo, coordinate, split)) {
        rowHash = m_rows[memo].hash;
        return memo;
    }
    rowHash = RowHashOf(coordinate, split);
    const std::uint32_t row = FindRow(coordinate, split, rowHash);
    if (row != kNone)
        memo = row;
    return row;
}

std::uint32_t TAlea::MemoryOverflow::FindRow(TCoordinateView coordinate, std::size_t split, std::uint32_t hash) const
{
    if (m_rowSlots.empty())
        return kNone;
    const std::size_t mask = m_rowSlots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint32_t row = m_rowSlots[i];
        if (row == kNone)
            return kNone;
        if (m_rows[row].hash == hash && RowMatches(row, coordinate, split))
            return row;
    }
}

void TAlea::MemoryOverflow::InsertRowSlot(std::uint32_t row)
{
    const std::size_t mask = m_rowSlots.size() - 1;
    std::size_t i = m_rows[row].hash & mask;
    while (m_rowSlots[i] != kNone)
        i = (i + 1) & mask;
    m_rowSlots[i] = row;
}

void TAlea::MemoryOverflow::MakeRoomForRow(std::size_t idCount)
{
    if (m_rows.size() >= kNone - 1 || m_rowIds.size() + idCount >= kNone)
        throw std::bad_alloc();
    if ((m_rows.size() + 1) * 2 > m_rowSlots.size()) {
        m_rowSlots.assign(std::max<std::size_t>(64, m_rowSlots.size() * 2), kNone);
        for (std::uint32_t row = 0; row < m_rows.size(); ++row)
            InsertRowSlot(row);
    }
}

std::uint32_t TAlea::MemoryOverflow::AddRow(TCoordinateView coordinate, std::size_t split, std::uint32_t hash)
{
    MakeRoomForRow(coordinate.size());
    const auto row = std::uint32_t(m_rows.size());
    m_rows.push_back(Row{std::uint32_t(m_rowIds.size()), hash, std::uint32_t(coordinate.size()), 0, 0, 0});
    if (!coordinate.empty()) {
        m_rowIds.Append(coordinate.data(), split);
        m_rowIds.Append(coordinate.data() + split + 1, coordinate.size() - split - 1);
    }
    InsertRowSlot(row);
    m_lastRow = row;
    ++m_rowGeneration;
    return row;
}

void TAlea::MemoryOverflow::RefreshRow(TRowRef& row, TCoordinateView coordinate) const
{
    if (row.generation == m_rowGeneration)
        return;
    row.row = LookUpRow(coordinate, SplitAt(coordinate.size()), row.hash, m_lastRow);
    row.generation = m_rowGeneration;
}

std::uint32_t TAlea::MemoryOverflow::FindGroup(std::uint32_t row, std::int32_t high) const
{
    const Row& r = m_rows[row];
    if (r.groups == 0)
        return kNone;
    const DirEntry* first = &m_directory[r.dir];
    // A series' periods fill a row's groups without gaps: the high says
    // where its group is, as a rule.
    const std::int64_t at = std::int64_t(high) - first->high;
    if (at >= 0 && at < std::int64_t(r.groups) && first[at].high == high)
        return first[at].group;
    const DirEntry* last = first + r.groups;
    const DirEntry* found =
        std::lower_bound(first, last, high, [](const DirEntry& entry, std::int32_t h) { return entry.high < h; });
    return found != last && found->high == high ? found->group : kNone;
}

std::uint32_t TAlea::MemoryOverflow::AddGroup(std::uint32_t row, std::int32_t high)
{
    if (m_groupCount >= kNone - 1 || m_directoryUsed >= kNone - 2 * std::size_t(m_rows[row].room) - 8)
        throw std::bad_alloc();
    const auto group = std::uint32_t(m_groupCount);
    GrowTo(m_groups, m_groupCount + 1);
    std::fill(std::begin(m_groups[group].records), std::end(m_groups[group].records), kNone);
    ++m_groupCount;

    Row& r = m_rows[row];
    if (r.groups == r.room) {
        const std::uint32_t room = std::max<std::uint32_t>(4, 2 * r.room);
        if (r.room > 0 && r.dir + r.room == m_directoryUsed) {
            // The last directory grows where it is, as a row being filled is.
            GrowTo(m_directory, r.dir + room);
        } else {
            GrowTo(m_directory, m_directoryUsed + room);
            if (r.groups > 0)
                std::memmove(&m_directory[m_directoryUsed], &m_directory[r.dir], r.groups * sizeof(DirEntry));
            r.dir = std::uint32_t(m_directoryUsed);
        }
        r.room = room;
        m_directoryUsed = r.dir + room;
    }
    DirEntry* first = &m_directory[r.dir];
    DirEntry* last = first + r.groups;
    // A row's periods come in order, as a rule: its new group goes last.
    DirEntry* at = last;
    if (r.groups > 0 && last[-1].high > high) {
        at = std::lower_bound(first, last, high,
                              [](const DirEntry& entry, std::int32_t h) { return entry.high < h; });
        std::memmove(at + 1, at, std::size_t(last - at) * sizeof(DirEntry));
    }
    *at = DirEntry{high, group};
    ++r.groups;
    return group;
}

void TAlea::MemoryOverflow::InsertRecord(std::uint32_t record)
{
    const Record& r = RecordAt(record);
    const std::int32_t high = r.column >> kGroupBits;
    std::uint32_t group = FindGroup(r.row, high);
    if (group == kNone)
        group = AddGroup(r.row, high);
    m_groups[group].records[std::uint32_t(r.column) & (kGroupSize - 1)] = record;
}

void TAlea::MemoryOverflow::RemoveRecord(std::uint32_t record)
{
    // The group stays, empty or not, until the index is rebuilt: records
    // that go make the overflow rebuild it once they are many.
    const Record& r = RecordAt(record);
    m_groups[FindGroup(r.row, r.column >> kGroupBits)].records[std::uint32_t(r.column) & (kGroupSize - 1)] = kNone;
}

void TAlea::MemoryOverflow::Reindex()
{
    for (Row& row : m_rows)
        row.dir = row.groups = row.room = 0;
    m_directoryUsed = 0;
    m_groupCount = 0;
    for (std::size_t i = m_head; i < m_recordCount; ++i) {
        if (RecordAt(std::uint32_t(i)).value != kNone)
            InsertRecord(std::uint32_t(i));
    }
}

std::uint32_t TAlea::MemoryOverflow::NextRecord()
{
    if (m_recordCount >= kNone - 1)
        throw std::bad_alloc();
    const std::size_t chunk = m_recordCount >> kRecordBits;
    if (chunk == m_records.size()) {
        // A chunk after the first is taken whole: the overflow is large.
        m_records.emplace_back();
        if (chunk > 0)
            m_records.back().Resize(kRecordChunk);
    }
    GrowTo(m_records[chunk], (m_recordCount & (kRecordChunk - 1)) + 1);
    return std::uint32_t(m_recordCount++);
}

std::uint32_t TAlea::MemoryOverflow::AddRecord(const Record& record)
{
    const std::uint32_t at = NextRecord();
    RecordAt(at) = record;
    return at;
}

std::size_t TAlea::MemoryOverflow::MostWords(std::size_t size)
{
    if (size > 0xFFFFFFF0u)
        throw std::bad_alloc();
    const std::size_t count = (size + 3) / 4;
    const bool isShort = count <= kShortWords;
    const std::size_t maskWords = isShort ? 0 : (count + 31) / 32;
    // Room for every word: the zero words, left out in the one pass over
    // them, give theirs back.
    return (isShort ? 1 : 2 + maskWords) + count;
}

std::uint32_t TAlea::MemoryOverflow::ValueRoom(std::size_t most)
{
    // A value starts where its offset fits beside the chunk number, also
    // after a value larger than a chunk.
    if (m_chunkSize - m_chunkUsed < most || m_chunkUsed >= kChunkWords) {
        // The last chunk number and offset make kNone.
        if (m_chunks.size() + 1 >= (std::size_t(1) << (32 - kChunkBits)))
            throw std::bad_alloc();
        // Chunks grow with the overflow, so that a small one stays small.
        m_chunkSize = std::max(most, std::clamp<std::size_t>(m_words / 2, 1024, kChunkWords));
        m_chunks.emplace_back(TWordAllocator().allocate(m_chunkSize), TChunkDelete{m_chunkSize});
        m_chunkUsed = 0;
    }
    return std::uint32_t((m_chunks.size() - 1) << kChunkBits | m_chunkUsed);
}

std::size_t TAlea::MemoryOverflow::EncodeValue(const char* bytes, std::size_t size, std::uint32_t* value)
{
    const std::size_t count = (size + 3) / 4;
    std::uint32_t* out = value + 1;
    if (count <= kShortWords) {
        // Word by word from the bytes themselves: wide loads from a copy of
        // them on the stack would wait for the copy's narrower stores, once
        // for every cell stored beyond the cache.
        std::uint32_t present = 0;
        const auto put = [&](std::size_t i, std::uint32_t word) {
            *out = word;
            out += word != 0;
            present |= std::uint32_t(word != 0) << i;
        };
        const std::size_t whole = size / 4;
        for (std::size_t i = 0; i < whole; ++i) {
            std::uint32_t word;
            std::memcpy(&word, bytes + 4 * i, sizeof(word));
            put(i, word);
        }
        if (const std::size_t tail = size % 4; tail > 0) {
            std::uint32_t word = 0;
            if constexpr (std::endian::native == std::endian::little) {
                for (std::size_t k = 0; k < tail; ++k)
                    word |= std::uint32_t(static_cast<unsigned char>(bytes[4 * whole + k])) << (8 * k);
            } else {
                std::memcpy(&word, bytes + 4 * whole, tail);
            }
            put(whole, word);
        }
        value[0] = std::uint32_t(size) | present << 16;
    } else {
        const std::size_t maskWords = (count + 31) / 32;
        const TStreamWords in(bytes, size);
        value[0] = kLongForm;
        value[1] = std::uint32_t(size);
        std::uint32_t* mask = value + 2;
        std::fill(mask, mask + maskWords, 0u);
        out = mask + maskWords;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t word = in[i];
            *out = word;
            out += word != 0;
            mask[i / 32] |= std::uint32_t(word != 0) << (i % 32);
        }
    }
    return std::size_t(out - value);
}

std::uint32_t TAlea::MemoryOverflow::AddValue(const char* bytes, std::size_t size)
{
    const std::uint32_t at = ValueRoom(MostWords(size));
    const std::size_t words = EncodeValue(bytes, size, At(at));
    m_chunkUsed += words;
    m_words += words;
    return at;
}

std::size_t TAlea::MemoryOverflow::ValueWords(std::uint32_t value) const
{
    const std::uint32_t* words = At(value);
    if (!(words[0] & kLongForm))
        return 1 + std::size_t(std::popcount(words[0] >> 16));
    const std::size_t maskWords = ((std::size_t(words[1]) + 3) / 4 + 31) / 32;
    std::size_t filled = 0;
    for (std::size_t i = 0; i < maskWords; ++i)
        filled += std::size_t(std::popcount(words[2 + i]));
    return 2 + maskWords + filled;
}

std::size_t TAlea::MemoryOverflow::SizeOf(std::uint32_t record) const
{
    const std::uint32_t* words = At(RecordAt(record).value);
    return (words[0] & kLongForm) ? words[1] : (words[0] & 0x7FFFu);
}

void TAlea::MemoryOverflow::Read(std::uint32_t record, char* bytes) const
{
    const std::uint32_t* words = At(RecordAt(record).value);
    const std::size_t size = SizeOf(record);
    if (!(words[0] & kLongForm)) {
        std::uint32_t out[kShortWords] = {};
        const std::uint32_t* in = words + 1;
        for (std::uint32_t mask = words[0] >> 16; mask != 0; mask &= mask - 1)
            out[std::countr_zero(mask)] = *in++;
        if (size > 0)
            std::memcpy(bytes, out, size);
        return;
    }
    const std::size_t count = (size + 3) / 4;
    std::vector<std::uint32_t> out(count, 0u);
    const std::size_t maskWords = (count + 31) / 32;
    const std::uint32_t* in = words + 2 + maskWords;
    for (std::size_t m = 0; m < maskWords; ++m) {
        for (std::uint32_t mask = words[2 + m]; mask != 0; mask &= mask - 1)
            out[m * 32 + std::size_t(std::countr_zero(mask))] = *in++;
    }
    std::memcpy(bytes, out.data(), size);
}

void TAlea::MemoryOverflow::Write(std::uint32_t record, const char* bytes, std::size_t size)
{
    Record& r = RecordAt(record);
    const std::size_t oldWords = ValueWords(r.value);
    const std::size_t count = (size + 3) / 4;
    if (count <= kShortWords && SizeOf(record) == size) {
        // The same words filled: in place.
        const TStreamWords in(bytes, size);
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < count; ++i)
            mask |= std::uint32_t(in[i] != 0) << (16 + i);
        std::uint32_t* value = At(r.value);
        if ((value[0] & 0xFFFF0000u) == mask) {
            std::uint32_t* out = value + 1;
            for (std::uint32_t rest = mask >> 16; rest != 0; rest &= rest - 1)
                *out++ = in[std::size_t(std::countr_zero(rest))];
            return;
        }
    }
    r.value = AddValue(bytes, size);
    m_deadWords += oldWords;
    if (m_deadWords > 4096 && m_deadWords > m_words / 2)
        Rebuild();
}

std::uint32_t TAlea::MemoryOverflow::Locate(TCoordinateView coordinate) const
{
    TRowRef row;
    return LocateInRow(row, coordinate);
}

void TAlea::MemoryOverflow::Prefetch(TCoordinateView coordinate) const
{
    if (m_groupCount == 0)
        return;
    const std::size_t split = SplitAt(coordinate.size());
    // A row that is not there is not looked for again for the next cells
    // of it, until a row is added: nothing of it is there to load.
    const auto sameRow = [&](const TCoordinate& other) {
        return !coordinate.empty() && other.size() == coordinate.size()
               && std::memcmp(other.data(), coordinate.data(), split * sizeof(std::int32_t)) == 0
               && std::memcmp(other.data() + split + 1, coordinate.data() + split + 1,
                              (coordinate.size() - split - 1) * sizeof(std::int32_t))
                      == 0;
    };
    if (m_prefetchMissRows == m_rows.size() && sameRow(m_prefetchMiss))
        return;
    std::uint32_t rowHash;
    const std::uint32_t row = LookUpRow(coordinate, split, rowHash, m_prefetchRow);
    if (row == kNone) {
        m_prefetchMiss.assign(coordinate.begin(), coordinate.end());
        m_prefetchMissRows = m_rows.size();
    } else {
        PrefetchDirectory(row);
    }
}

void TAlea::MemoryOverflow::Rebuild()
{
    MemoryOverflow fresh;
    fresh.m_rowPosition = m_rowPosition;
    // The rows stay as they are, and so do references to them.
    fresh.m_rowGeneration = m_rowGeneration;
    fresh.m_rowIds = std::move(m_rowIds);
    fresh.m_rows = std::move(m_rows);
    fresh.m_rowSlots = std::move(m_rowSlots);
    std::vector<char> bytes;
    for (std::size_t i = m_head; i < m_recordCount; ++i) {
        const Record& r = RecordAt(std::uint32_t(i));
        if (r.value == kNone)
            continue;
        bytes.resize(SizeOf(std::uint32_t(i)));
        Read(std::uint32_t(i), bytes.data());
        fresh.AddRecord(Record{r.row, r.column, fresh.AddValue(bytes.data(), bytes.size())});
    }
    fresh.m_live = fresh.m_recordCount;
    fresh.Reindex();
    *this = std::move(fresh);
}

void TAlea::MemoryOverflow::Kill(std::uint32_t record)
{
    Record& r = RecordAt(record);
    m_deadWords += ValueWords(r.value);
    r.value = kNone;
    --m_live;
    while (m_head < m_recordCount && RecordAt(std::uint32_t(m_head)).value == kNone)
        ++m_head;
    // The dead records go once they outnumber the live ones.
    const std::size_t dead = m_recordCount - m_live;
    if (m_live == 0)
        Clear();
    else if (dead > 4096 && dead > m_live)
        Rebuild();
}

void TAlea::MemoryOverflow::Put(TCoordinateView coordinate, const char* bytes, std::size_t size)
{
    TRowRef row;
    if (const std::uint32_t record = LocateInRow(row, coordinate); record != kNone)
        Write(record, bytes, size);
    else
        AddToRow(row, coordinate, bytes, size);
}

std::uint32_t TAlea::MemoryOverflow::LocateInRow(TRowRef& row, TCoordinateView coordinate) const
{
    if (m_live == 0)
        return kNone;
    RefreshRow(row, coordinate);
    if (row.row == kNone)
        return kNone;
    const std::int32_t column = coordinate.empty() ? 0 : coordinate[SplitAt(coordinate.size())];
    const std::uint32_t group = FindGroup(row.row, column >> kGroupBits);
    return group == kNone ? kNone : m_groups[group].records[std::uint32_t(column) & (kGroupSize - 1)];
}

void TAlea::MemoryOverflow::AddToRow(TRowRef& row, TCoordinateView coordinate, const char* bytes, std::size_t size)
{
    RefreshRow(row, coordinate);
    const std::size_t split = SplitAt(coordinate.size());
    const std::int32_t column = coordinate.empty() ? 0 : coordinate[split];
    const std::int32_t high = column >> kGroupBits;
    std::uint32_t group = kNone;
    if (row.row == kNone) {
        row.row = AddRow(coordinate, split, row.hash);
        row.generation = m_rowGeneration;
    } else {
        group = FindGroup(row.row, high);
    }
    if (group == kNone)
        group = AddGroup(row.row, high);
    const std::uint32_t record = AddRecord(Record{row.row, column, kNone});
    RecordAt(record).value = AddValue(bytes, size);
    m_groups[group].records[std::uint32_t(column) & (kGroupSize - 1)] = record;
    ++m_live;
}

void TAlea::MemoryOverflow::PrefetchDirectory(std::uint32_t row) const
{
    const Row& r = m_rows[row];
    if (r.groups == 0)
        return;
    const auto* first = reinterpret_cast<const char*>(&m_directory[r.dir]);
    const char* last = reinterpret_cast<const char*>(&m_directory[r.dir + r.groups - 1] + 1) - 1;
    for (const char* line = first; line < last; line += 64)
        __builtin_prefetch(line);
    __builtin_prefetch(last);
}

void TAlea::MemoryOverflow::PrefetchRow(TCoordinateView coordinate, std::span<const std::int32_t> columns) const
{
    if (m_groupCount == 0 || columns.empty())
        return;
    std::uint32_t rowHash;
    const std::uint32_t row = LookUpRow(coordinate, SplitAt(coordinate.size()), rowHash, m_prefetchRow);
    if (row != kNone)
        PrefetchDirectory(row);
}

void TAlea::MemoryOverflow::Erase(TCoordinateView coordinate)
{
    const std::uint32_t record = Locate(coordinate);
    if (record == kNone)
        return;
    RemoveRecord(record);
    Kill(record);
}

TCoordinate TAlea::MemoryOverflow::CoordinateOf(const Record& record) const
{
    const Row& row = m_rows[record.row];
    TCoordinate coordinate;
    if (row.count == 0)
        return coordinate;
    const std::size_t split = SplitAt(row.count);
    const std::int32_t* key = m_rowIds.data() + row.start;
    coordinate.reserve(row.count);
    coordinate.assign(key, key + split);
    coordinate.push_back(record.column);
    coordinate.insert(coordinate.end(), key + split, key + row.count - 1);
    return coordinate;
}

bool TAlea::MemoryOverflow::TakeFirst(TCoordinate& coordinate, QByteArray& bytes)
{
    if (m_live == 0)
        return false;
    const auto first = std::uint32_t(m_head);
    const Record& r = RecordAt(first);
    coordinate = CoordinateOf(r);
    bytes.resize(qsizetype(SizeOf(first)));
    Read(first, bytes.data());
    RemoveRecord(first);
    Kill(first);
    return true;
}

void TAlea::MemoryOverflow::ForEach(const std::function<void(TCoordinateView, const QByteArray&)>& f) const
{
    QByteArray bytes;
    TCoordinate coordinate;
    for (std::size_t i = m_head; i < m_recordCount; ++i) {
        const Record& r = RecordAt(std::uint32_t(i));
        if (r.value == kNone)
            continue;
        // One array for all records: a callee that keeps it holds a shared
        // copy, which data() leaves alone by detaching.
        bytes.resize(qsizetype(SizeOf(std::uint32_t(i))));
        Read(std::uint32_t(i), bytes.data());
        // The coordinate in one vector for all records: the row's ids with
        // the column at the row position.
        const Row& row = m_rows[r.row];
        coordinate.clear();
        if (row.count > 0) {
            const std::size_t split = SplitAt(row.count);
            const std::int32_t* key = m_rowIds.data() + row.start;
            coordinate.insert(coordinate.end(), key, key + split);
            coordinate.push_back(r.column);
            coordinate.insert(coordinate.end(), key + split, key + row.count - 1);
        }
        f(coordinate, bytes);
    }
}

TAlea::MemoryOverflow TAlea::MemoryOverflow::CopyRecords() const
{
    MemoryOverflow copy;
    copy.m_rowPosition = m_rowPosition;
    copy.m_rowIds = m_rowIds;
    copy.m_rows = m_rows;
    // The chunks as they are, so that every record's value stays where it
    // points; of the last one only what is used.
    copy.m_chunks.reserve(m_chunks.size());
    for (std::size_t c = 0; c < m_chunks.size(); ++c) {
        const std::size_t words =
            c + 1 == m_chunks.size() ? std::max<std::size_t>(m_chunkUsed, 1) : m_chunks[c].get_deleter().words;
        copy.m_chunks.emplace_back(TWordAllocator().allocate(words), TChunkDelete{words});
        std::memcpy(copy.m_chunks.back().get(), m_chunks[c].get(),
                    std::min(words, c + 1 == m_chunks.size() ? m_chunkUsed : words) * sizeof(std::uint32_t));
    }
    copy.m_chunkSize = m_chunks.empty() ? 0 : copy.m_chunks.back().get_deleter().words;
    copy.m_chunkUsed = m_chunkUsed;
    copy.m_words = m_words;
    copy.m_deadWords = m_deadWords;
    copy.m_records.reserve(m_records.size());
    for (std::size_t c = 0; c < m_records.size(); ++c) {
        const std::size_t count = std::min(kRecordChunk, m_recordCount - c * kRecordChunk);
        copy.m_records.emplace_back();
        copy.m_records.back().Resize(count);
        std::copy_n(m_records[c].begin(), count, copy.m_records.back().begin());
    }
    copy.m_recordCount = m_recordCount;
    // The rows' groups as they are: the block takes each row's records in
    // their order from them.
    if (m_directoryUsed > 0) {
        GrowTo(copy.m_directory, m_directoryUsed);
        std::memcpy(static_cast<void*>(&copy.m_directory[0]), &m_directory[0], m_directoryUsed * sizeof(DirEntry));
    }
    copy.m_directoryUsed = m_directoryUsed;
    if (m_groupCount > 0) {
        GrowTo(copy.m_groups, m_groupCount);
        std::memcpy(static_cast<void*>(&copy.m_groups[0]), &m_groups[0], m_groupCount * sizeof(Group));
    }
    copy.m_groupCount = m_groupCount;
    copy.m_head = m_head;
    copy.m_live = m_live;
    return copy;
}

std::size_t TAlea::MemoryOverflow::RecordBytes() const
{
    std::size_t bytes = m_rows.capacity() * sizeof(Row) + m_rowIds.capacity() * sizeof(std::int32_t);
    for (const auto& chunk : m_records)
        bytes += chunk.size() * sizeof(Record);
    for (const auto& chunk : m_chunks)
        bytes += chunk.get_deleter().words * sizeof(std::uint32_t);
    return bytes;
}

void TAlea::MemoryOverflow::Clear()
{
    decltype(m_chunks)().swap(m_chunks);
    m_chunkSize = 0;
    m_chunkUsed = 0;
    m_words = 0;
    m_deadWords = 0;
    m_rowIds = decltype(m_rowIds)();
    m_rows = decltype(m_rows)();
    decltype(m_rowSlots)().swap(m_rowSlots);
    m_lastRow = kNone;
    m_prefetchRow = kNone;
    ++m_rowGeneration;
    decltype(m_records)().swap(m_records);
    m_recordCount = 0;
    decltype(m_directory)().swap(m_directory);
    m_directoryUsed = 0;
    decltype(m_groups)().swap(m_groups);
    m_groupCount = 0;
    m_head = 0;
    m_live = 0;
}

// ------------------------------------------------------------ overflow block

namespace {

constexpr char kBlockMagic[4] = {'O', 'V', 'F', 'B'};
constexpr std::uint16_t kBlockVersion = 1;
constexpr std::size_t kBlockHeader = 28;
constexpr std::size_t kMaxBlockFields = 8;
// The list of an overflow kept in parts (".OVP"), and the largest block a
// piece may expand to: a piece's records are few.
constexpr char kPartListMagic[4] = {'O', 'V', 'F', 'P'};
constexpr std::uint16_t kPartListVersion = 1;
constexpr std::size_t kPartListHeader = 16;
constexpr std::uint32_t kMaxPieceBytes = std::uint32_t(1) << 30;

// CRC-32 as zip computes it, eight bytes a step: the block is checked in
// full on every open, at the speed it is read.
class TCrc32 {
public:
    void Add(const char* data, std::size_t size)
    {
        const auto& t = Tables();
        std::uint32_t crc = m_crc;
        const auto* p = reinterpret_cast<const unsigned char*>(data);
        for (; size >= 8; size -= 8, p += 8) {
            const std::uint32_t lo = crc ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8
                                            | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
            crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24]
                  ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        }
        for (; size > 0; --size, ++p)
            crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
        m_crc = crc;
    }
    std::uint32_t Value() const { return ~m_crc; }

private:
    using TTables = std::array<std::array<std::uint32_t, 256>, 8>;
    static const TTables& Tables()
    {
        static const TTables tables = [] {
            TTables t{};
            for (std::uint32_t i = 0; i < 256; ++i) {
                std::uint32_t c = i;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[0][i] = c;
            }
            for (std::size_t n = 1; n < 8; ++n)
                for (std::size_t i = 0; i < 256; ++i)
                    t[n][i] = (t[n - 1][i] >> 8) ^ t[0][t[n - 1][i] & 0xFF];
            return t;
        }();
        return tables;
    }
    std::uint32_t m_crc = 0xFFFFFFFFu;
};

template <class T>
void AppendLittle(std::vector<char>& out, T value)
{
    static_assert(std::is_integral_v<T>);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(char(std::uint8_t(std::make_unsigned_t<T>(value) >> (8 * i))));
}

template <class T>
T ReadLittle(const char* at)
{
    std::make_unsigned_t<T> value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= std::make_unsigned_t<T>(static_cast<unsigned char>(at[i])) << (8 * i);
    return T(value);
}

void WriteAll(QIODevice& device, const char* data, std::size_t size)
{
    // In pieces that a qint64 and the device take.
    constexpr std::size_t kPiece = std::size_t(1) << 26;
    for (std::size_t done = 0; done < size;) {
        const std::size_t piece = std::min(kPiece, size - done);
        if (device.write(data + done, qint64(piece)) != qint64(piece))
            throw EInOutError(platform::WriteErrorText());
        done += piece;
    }
}

} // namespace

bool TAlea::MemoryOverflow::BlockRows(std::span<const std::uint16_t> fields, TBlockRows& out) const
{
    // The live records' rows, and whether they make a block at all.
    out.counts.assign(m_rows.size(), 0);
    std::size_t valueSize = 0;
    std::size_t idCount = 0;
    bool first = true;
    for (std::size_t i = m_head; i < m_recordCount; ++i) {
        const Record& r = RecordAt(std::uint32_t(i));
        if (r.value == kNone)
            continue;
        const std::size_t size = SizeOf(std::uint32_t(i));
        const std::size_t count = m_rows[r.row].count;
        if (first) {
            valueSize = size;
            idCount = count;
            first = false;
        } else if (size != valueSize || count != idCount) {
            return false;
        }
        ++out.counts[r.row];
    }
    out.widths.assign(fields.begin(), fields.end());
    if (out.widths.empty() && valueSize > 0)
        out.widths.push_back(std::uint16_t(valueSize));
    std::size_t widthSum = 0;
    for (std::uint16_t w : out.widths)
        widthSum += w;
    if (m_live > 0 && (idCount == 0 || idCount > 0xFFFF || valueSize > 0xFFFF || out.widths.empty()
                       || out.widths.size() > kMaxBlockFields || widthSum != valueSize))
        return false;
    out.valueSize = valueSize;
    out.idCount = idCount;

    // Rows in the order of their ids.
    const std::size_t keyIds = idCount == 0 ? 0 : idCount - 1;
    out.rows.clear();
    for (std::uint32_t row = 0; row < out.counts.size(); ++row) {
        if (out.counts[row] > 0)
            out.rows.push_back(row);
    }
    std::sort(out.rows.begin(), out.rows.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::int32_t* ka = m_rowIds.data() + m_rows[a].start;
        const std::int32_t* kb = m_rowIds.data() + m_rows[b].start;
        return std::lexicographical_compare(ka, ka + keyIds, kb, kb + keyIds);
    });
    return true;
}

void TAlea::MemoryOverflow::AppendBlock(const TBlockRows& in, std::size_t first, std::size_t last,
                                        std::vector<char>& out) const
{
    const std::size_t idCount = in.idCount;
    const std::size_t valueSize = in.valueSize;
    const std::vector<std::uint16_t>& widths = in.widths;
    const std::size_t split = idCount == 0 ? 0 : SplitAt(idCount);
    const std::size_t keyIds = idCount == 0 ? 0 : idCount - 1;
    const std::span<const std::uint32_t> rows(in.rows.data() + first, last - first);

    // Each row's records by their column, as the row's index holds them: its
    // groups by their high, a group's records by the column's low bits. No
    // order of all records is made, which would take as much memory as a
    // large overflow can spare.
    std::size_t recordCount = 0;
    for (std::uint32_t row : rows)
        recordCount += in.counts[row];
    std::vector<std::uint32_t> ordered;
    ordered.reserve(recordCount);
    for (std::uint32_t row : rows) {
        const Row& r = m_rows[row];
        const std::size_t before = ordered.size();
        for (std::uint32_t g = 0; g < r.groups; ++g) {
            const Group& group = m_groups[m_directory[r.dir + g].group];
            for (std::uint32_t record : group.records) {
                if (record != kNone && RecordAt(record).value != kNone)
                    ordered.push_back(record);
            }
        }
        // The index lost a record or holds one twice: no block of it.
        if (ordered.size() - before != in.counts[row])
            throw EInOutError(platform::WriteErrorText());
    }

    // The block is laid out in out at once: the fixed columns first, then
    // the fields that are not zero, each field's column after the one
    // before. The records are read twice, for their masks and for their
    // fields, rather than held unpacked.
    const std::size_t fieldCount = widths.size();
    if (fieldCount > kMaxBlockFields)
        throw EInOutError(platform::WriteErrorText());
    std::array<std::size_t, kMaxBlockFields> filled{};
    std::array<std::size_t, kMaxBlockFields> fieldOffset{};
    std::vector<char> bytes(valueSize);
    const std::size_t fixed = rows.size() * (keyIds + 1) * 4 + ordered.size() * 5;
    const std::size_t headerAt = out.size();
    const std::size_t bodyAt = headerAt + kBlockHeader + 2 * fieldCount;
    const std::size_t masksAt = bodyAt + fixed - ordered.size();
    out.resize(bodyAt + fixed);
    for (std::size_t n = 0; n < ordered.size(); ++n) {
        Read(ordered[n], bytes.data());
        std::uint8_t mask = 0;
        for (std::size_t j = 0, offset = 0; j < fieldCount; offset += widths[j], ++j) {
            const char* field = bytes.data() + offset;
            if (std::any_of(field, field + widths[j], [](char c) { return c != 0; })) {
                mask = std::uint8_t(mask | (1u << j));
                ++filled[j];
            }
        }
        out[masksAt + n] = char(mask);
    }
    std::size_t bodySize = fixed;
    for (std::size_t j = 0; j < fieldCount; ++j) {
        fieldOffset[j] = bodyAt + bodySize;
        bodySize += filled[j] * widths[j];
    }
    if (bodySize > 0xFFFFFFFFu || ordered.size() > 0xFFFFFFFFu)
        throw EInOutError(platform::WriteErrorText());
    out.resize(bodyAt + bodySize);
    char* const base = out.data();
    const auto put32 = [](char* at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i)
            at[i] = char(std::uint8_t(value >> (8 * i)));
    };
    char* at = base + bodyAt;
    for (std::size_t position = 0; position < keyIds; ++position) {
        for (std::uint32_t row : rows) {
            put32(at, std::uint32_t(m_rowIds[m_rows[row].start + position]));
            at += 4;
        }
    }
    for (std::uint32_t row : rows) {
        put32(at, in.counts[row]);
        at += 4;
    }
    for (std::uint32_t record : ordered) {
        put32(at, std::uint32_t(RecordAt(record).column));
        at += 4;
    }
    for (std::size_t n = 0; n < ordered.size(); ++n) {
        const auto mask = static_cast<unsigned char>(base[masksAt + n]);
        if (mask == 0)
            continue;
        Read(ordered[n], bytes.data());
        for (std::size_t j = 0, offset = 0; j < fieldCount; offset += widths[j], ++j) {
            if ((mask >> j) & 1u) {
                std::copy_n(bytes.data() + offset, widths[j], base + fieldOffset[j]);
                fieldOffset[j] += widths[j];
            }
        }
    }
    TCrc32 crc;
    crc.Add(base + bodyAt, bodySize);

    char* head = base + headerAt;
    std::memcpy(head, kBlockMagic, 4);
    const auto put16 = [](char* at, std::uint16_t value) {
        at[0] = char(std::uint8_t(value));
        at[1] = char(std::uint8_t(value >> 8));
    };
    put16(head + 4, kBlockVersion);
    put16(head + 6, std::uint16_t(idCount));
    put16(head + 8, std::uint16_t(split));
    put16(head + 10, std::uint16_t(fieldCount));
    put32(head + 12, std::uint32_t(rows.size()));
    put32(head + 16, std::uint32_t(ordered.size()));
    put32(head + 20, std::uint32_t(bodySize));
    put32(head + 24, crc.Value());
    for (std::size_t j = 0; j < fieldCount; ++j)
        put16(head + kBlockHeader + 2 * j, widths[j]);
}

bool TAlea::MemoryOverflow::WriteBlock(QIODevice& device, std::span<const std::uint16_t> fields) const
{
    TBlockRows rows;
    if (!BlockRows(fields, rows) || m_live > 0xFFFFFFFFu)
        return false;
    std::vector<char> block;
    try {
        AppendBlock(rows, 0, rows.rows.size(), block);
    } catch (const EInOutError&) {
        return false;
    }
    WriteAll(device, block.data(), block.size());
    return true;
}

QByteArray TAlea::MemoryOverflow::WriteParts(TOverflowParts& parts, std::span<const std::uint16_t> fields) const
{
    TBlockRows rows;
    if (m_live == 0 || !BlockRows(fields, rows))
        return {};
    const std::size_t pieceRecords = std::max<std::size_t>(parts.pieceRecords, 1);
    const QString folder = platform::WithTrailingSeparator(parts.folder);
    std::vector<qint64> sizes;
    std::unique_ptr<QFile> file;
    qint64 fileSize = 0;
    const auto closeFile = [&] {
        if (!file)
            return;
        if (!file->flush())
            throw EInOutError(platform::FileWriteErrorText(file->fileName()));
        file->close();
        sizes.push_back(fileSize);
        file.reset();
    };
    // The pieces: whole rows, as many as a piece takes (a row larger alone
    // is a piece of its own).
    std::vector<std::size_t> starts;
    std::size_t records = 0;
    for (std::size_t first = 0; first < rows.rows.size();) {
        starts.push_back(first);
        std::size_t count = 0;
        do {
            count += rows.counts[rows.rows[first]];
            ++first;
        } while (first < rows.rows.size() && count + rows.counts[rows.rows[first]] <= pieceRecords);
        records += count;
    }
    starts.push_back(rows.rows.size());
    // A few pieces are made at once, each on a thread of its own, and
    // written in order: making one (reading its records, compressing it)
    // takes far longer than writing it. Only these pieces are held.
    // Each place in the window keeps its block's buffer from one piece to
    // the next, so that its memory is fresh only once.
    struct TPiece {
        std::uint32_t plain = 0;
        QByteArray packed;
    };
    const std::size_t pieceCount = starts.size() - 1;
    const std::size_t batch = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
    std::vector<std::vector<char>> blocks(batch);
    const auto make = [&](std::size_t i) {
        std::vector<char>& block = blocks[i % batch];
        block.clear();
        AppendBlock(rows, starts[i], starts[i + 1], block);
        return TPiece{std::uint32_t(block.size()),
                      LzssCompressFast(QByteArrayView(block.data(), qsizetype(block.size())))};
    };
    std::vector<std::future<TPiece>> making;
    for (std::size_t next = 0, written = 0; written < pieceCount; ++written) {
        while (next < pieceCount && making.size() < written + batch) {
            making.push_back(batch > 1 ? std::async(std::launch::async, make, next) : std::async(std::launch::deferred, make, next));
            ++next;
        }
        const TPiece piece = making[written].get();
        const QByteArray& packed = piece.packed;
        std::vector<char> head;
        AppendLittle(head, piece.plain);
        AppendLittle(head, std::uint32_t(packed.size()));
        const qint64 pieceSize = qint64(head.size()) + packed.size();
        if (file && fileSize + pieceSize > parts.partBytes)
            closeFile();
        if (!file) {
            const QString name = parts.stem + QStringLiteral("_%1.OVF").arg(parts.written.size() + 1);
            file = std::make_unique<QFile>(folder + name);
            if (!file->open(QIODevice::WriteOnly))
                throw EInOutError(platform::FileWriteErrorText(file->fileName()));
            parts.written << file->fileName();
            fileSize = 0;
        }
        WriteAll(*file, head.data(), head.size());
        WriteAll(*file, packed.constData(), std::size_t(packed.size()));
        fileSize += pieceSize;
    }
    closeFile();

    std::vector<char> list(kPartListMagic, kPartListMagic + 4);
    AppendLittle(list, kPartListVersion);
    AppendLittle(list, std::uint16_t(sizes.size()));
    AppendLittle(list, std::uint64_t(records));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const QByteArray name = QFileInfo(parts.written[qsizetype(i)]).fileName().toLatin1();
        AppendLittle(list, std::uint64_t(sizes[i]));
        AppendLittle(list, std::uint8_t(name.size()));
        list.insert(list.end(), name.begin(), name.end());
    }
    if (sizes.size() > 0xFFFF)
        throw EInOutError(platform::WriteErrorText());
    return QByteArray(list.data(), qsizetype(list.size()));
}

void TAlea::MemoryOverflow::ParseBlock(const char* data, std::size_t size, std::size_t idCount, std::size_t split,
                                       TParsedBlock& out)
{
    if (size < kBlockHeader || std::memcmp(data, kBlockMagic, 4) != 0
        || ReadLittle<std::uint16_t>(data + 4) != kBlockVersion)
        RaiseReadError();
    const std::size_t k = ReadLittle<std::uint16_t>(data + 6);
    const std::size_t blockSplit = ReadLittle<std::uint16_t>(data + 8);
    const std::size_t fieldCount = ReadLittle<std::uint16_t>(data + 10);
    const std::size_t rowCount = ReadLittle<std::uint32_t>(data + 12);
    const std::size_t recordCount = ReadLittle<std::uint32_t>(data + 16);
    const std::size_t bodySize = ReadLittle<std::uint32_t>(data + 20);
    const std::uint32_t checksum = ReadLittle<std::uint32_t>(data + 24);
    const std::size_t bodyAt = kBlockHeader + 2 * fieldCount;
    if (k != idCount || k == 0 || blockSplit != split || fieldCount == 0 || fieldCount > kMaxBlockFields
        || rowCount > recordCount || (rowCount == 0) != (recordCount == 0) || size < bodyAt
        || size - bodyAt != bodySize)
        RaiseReadError();
    std::vector<std::size_t> widths(fieldCount);
    std::size_t valueSize = 0;
    for (std::size_t j = 0; j < fieldCount; ++j) {
        widths[j] = ReadLittle<std::uint16_t>(data + kBlockHeader + 2 * j);
        valueSize += widths[j];
    }
    const char* body = data + bodyAt;
    TCrc32 crc;
    crc.Add(body, bodySize);
    if (crc.Value() != checksum)
        RaiseReadError();
    // The fixed columns must fit before the values are counted.
    const std::size_t keyIds = k - 1;
    const std::uint64_t fixed = std::uint64_t(rowCount) * (keyIds + 1) * 4 + std::uint64_t(recordCount) * 5;
    if (fixed > bodySize)
        RaiseReadError();
    const char* keys = body;
    const char* counts = keys + rowCount * keyIds * 4;
    const char* columns = counts + rowCount * 4;
    const char* masks = columns + recordCount * 4;
    std::vector<const char*> fieldAt(fieldCount);
    {
        std::uint64_t at = fixed;
        std::vector<std::uint64_t> filled(fieldCount, 0);
        for (std::size_t n = 0; n < recordCount; ++n) {
            const auto mask = static_cast<unsigned char>(masks[n]);
            if (mask >> fieldCount)
                RaiseReadError();
            for (std::size_t j = 0; j < fieldCount; ++j)
                filled[j] += (mask >> j) & 1u;
        }
        for (std::size_t j = 0; j < fieldCount; ++j) {
            fieldAt[j] = body + at;
            at += filled[j] * widths[j];
        }
        if (at != bodySize)
            RaiseReadError();
    }

    // The rows: strictly ascending within the block (no row twice), each
    // with records; their columns strictly ascending.
    out.keyIds = keyIds;
    out.keys.resize(rowCount * keyIds);
    out.hashes.resize(rowCount);
    out.counts.resize(rowCount);
    out.columns.resize(recordCount);
    for (std::size_t row = 0; row < rowCount; ++row) {
        std::int32_t* key = out.keys.data() + row * keyIds;
        for (std::size_t i = 0; i < keyIds; ++i)
            key[i] = ReadLittle<std::int32_t>(keys + (i * rowCount + row) * 4);
        if (row > 0 && !std::lexicographical_compare(key - keyIds, key, key, key + keyIds))
            RaiseReadError();
        // As RowHashOf hashes the row's coordinate: its ids but the column,
        // in their order.
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ k;
        for (std::size_t i = 0; i < keyIds; ++i) {
            h ^= std::uint32_t(key[i]);
            h *= 0xFF51AFD7ED558CCDull;
            h ^= h >> 29;
        }
        out.hashes[row] = std::uint32_t(h ^ (h >> 32));
        out.counts[row] = ReadLittle<std::uint32_t>(counts + row * 4);
    }
    std::size_t n = 0;
    for (std::size_t row = 0; row < rowCount; ++row) {
        const std::size_t records = out.counts[row];
        if (records == 0 || records > recordCount - n)
            RaiseReadError();
        for (std::size_t i = 0; i < records; ++i, ++n) {
            out.columns[n] = ReadLittle<std::int32_t>(columns + n * 4);
            if (i > 0 && out.columns[n] <= out.columns[n - 1])
                RaiseReadError();
        }
    }
    if (n != recordCount)
        RaiseReadError();

    // The stream forms, as AddValue keeps them.
    // The words grow with their use (a form's zero words take none), and
    // are not cut to it: the next piece reuses them.
    const std::size_t most = MostWords(valueSize);
    out.ends.resize(recordCount);
    std::vector<char> bytes(valueSize);
    std::size_t used = 0;
    for (std::size_t r = 0; r < recordCount; ++r) {
        if (out.words.size() - used < most)
            out.words.resize(std::max(used + most, out.words.size() + out.words.size() / 2));
        const auto mask = static_cast<unsigned char>(masks[r]);
        std::size_t offset = 0;
        for (std::size_t j = 0; j < fieldCount; ++j) {
            if ((mask >> j) & 1u) {
                std::memcpy(bytes.data() + offset, fieldAt[j], widths[j]);
                fieldAt[j] += widths[j];
            } else {
                std::memset(bytes.data() + offset, 0, widths[j]);
            }
            offset += widths[j];
        }
        used += EncodeValue(bytes.data(), valueSize, out.words.data() + used);
        out.ends[r] = std::uint32_t(used);
    }
}

std::size_t TAlea::MemoryOverflow::AppendParsed(const TParsedBlock& block, std::size_t idCount,
                                                const std::function<bool(TCoordinateView)>& taken,
                                                TCoordinate& previous)
{
    const std::size_t keyIds = block.keyIds;
    const std::size_t rowCount = block.counts.size();
    const std::size_t recordCount = block.columns.size();
    if (rowCount == 0)
        return 0;
    // After the row before the block: no row twice.
    if (!previous.empty()
        && !std::lexicographical_compare(previous.begin(), previous.end(), block.keys.begin(),
                                         block.keys.begin() + std::ptrdiff_t(keyIds)))
        RaiseReadError();
    if (m_recordCount + recordCount >= kNone - 1 || m_groupCount + recordCount >= kNone - 1)
        throw std::bad_alloc();
    const std::size_t split = SplitAt(idCount);
    TCoordinate coordinate(idCount, 0);
    // The stream forms lie one after the other in a chunk as they do in the
    // block: they are copied in runs, one for each chunk they fill.
    std::uint32_t* runTo = nullptr;
    const std::uint32_t* runFrom = nullptr;
    std::size_t runWords = 0;
    const auto copyRun = [&] {
        if (runWords > 0)
            std::memcpy(runTo, runFrom, runWords * sizeof(std::uint32_t));
        runWords = 0;
    };
    std::size_t n = 0;
    for (std::size_t row = 0; row < rowCount; ++row) {
        const std::int32_t* key = block.keys.data() + row * keyIds;
        const std::size_t records = block.counts[row];
        const std::int32_t* columns = block.columns.data() + n;
        if (taken) {
            std::copy_n(key, split, coordinate.begin());
            std::copy_n(key + split, keyIds - split, coordinate.begin() + std::ptrdiff_t(split) + 1);
            for (std::size_t i = 0; i < records; ++i) {
                coordinate[split] = columns[i];
                if (taken(coordinate))
                    RaiseReadError();
            }
        }
        // The row, found by its hash from now on; its ids are read in order,
        // so no lookup is needed while they are.
        MakeRoomForRow(idCount);
        const auto r = std::uint32_t(m_rows.size());
        // Its groups side by side, and a directory with room for just them.
        std::uint32_t groups = 1;
        for (std::size_t i = 1; i < records; ++i)
            groups += (columns[i] >> kGroupBits) != (columns[i - 1] >> kGroupBits);
        if (m_directoryUsed >= kNone - 2 * std::size_t(groups) - 8)
            throw std::bad_alloc();
        m_rows.push_back(Row{std::uint32_t(m_rowIds.size()), block.hashes[row], std::uint32_t(idCount),
                             std::uint32_t(m_directoryUsed), groups, groups});
        m_rowIds.Append(key, keyIds);
        InsertRowSlot(r);
        GrowTo(m_directory, m_directoryUsed + groups);
        GrowTo(m_groups, m_groupCount + groups);
        DirEntry* directory = &m_directory[m_directoryUsed];
        std::size_t nextGroup = m_groupCount;
        Group* group = nullptr;
        std::int32_t high = 0;
        for (std::size_t i = 0; i < records; ++i, ++n) {
            const std::int32_t column = columns[i];
            if (i == 0 || (column >> kGroupBits) != high) {
                high = column >> kGroupBits;
                group = &m_groups[nextGroup];
                std::fill(std::begin(group->records), std::end(group->records), kNone);
                *directory++ = DirEntry{high, std::uint32_t(nextGroup)};
                ++nextGroup;
            }
            const std::uint32_t record = NextRecord();
            const std::uint32_t first = n == 0 ? 0 : block.ends[n - 1];
            const std::size_t words = block.ends[n] - first;
            const std::size_t chunks = m_chunks.size();
            const std::uint32_t value = ValueRoom(words);
            if (m_chunks.size() != chunks)
                copyRun();
            if (runWords == 0) {
                runTo = At(value);
                runFrom = block.words.data() + first;
            }
            runWords += words;
            m_chunkUsed += words;
            m_words += words;
            RecordAt(record) = Record{r, column, value};
            group->records[std::uint32_t(column) & (kGroupSize - 1)] = record;
        }
        m_directoryUsed += groups;
        m_groupCount += groups;
    }
    copyRun();
    m_lastRow = std::uint32_t(m_rows.size() - 1);
    ++m_rowGeneration;
    m_live += recordCount;
    previous.assign(block.keys.end() - std::ptrdiff_t(keyIds), block.keys.end());
    return recordCount;
}

void TAlea::MemoryOverflow::ReadBlock(const QByteArray& block, std::size_t idCount,
                                      const std::function<bool(TCoordinateView)>& taken)
{
    Clear();
    try {
        TParsedBlock parsed;
        ParseBlock(block.constData(), std::size_t(block.size()), idCount, SplitAt(idCount), parsed);
        TCoordinate previous;
        AppendParsed(parsed, idCount, taken, previous);
    } catch (...) {
        Clear();
        throw;
    }
}

void TAlea::MemoryOverflow::ReadParts(const QByteArray& list, const TPartOpener& parts, std::size_t idCount)
{
    Clear();
    try {
        const char* data = list.constData();
        const auto size = std::size_t(list.size());
        if (size < kPartListHeader || std::memcmp(data, kPartListMagic, 4) != 0
            || ReadLittle<std::uint16_t>(data + 4) != kPartListVersion || !parts)
            RaiseReadError();
        const std::size_t fileCount = ReadLittle<std::uint16_t>(data + 6);
        const auto recordCount = ReadLittle<std::uint64_t>(data + 8);
        if (fileCount == 0)
            RaiseReadError();
        std::size_t at = kPartListHeader;
        std::size_t records = 0;
        TCoordinate previous;
        const std::size_t split = SplitAt(idCount);

        // Pieces are expanded and unpacked a few at once, each on a thread
        // of its own, and appended in their order on this one: appending is
        // the part that cannot be shared, and it is the smaller one. Each
        // place in the window keeps its buffers from one piece to the next,
        // so that their memory is fresh only once.
        struct TSlot {
            std::vector<char> packed;
            std::vector<char> expanded;
            TParsedBlock parsed;
        };
        // The first pieces are read here, one after the other: a small
        // overflow has no more, and a thread and its buffers would cost more
        // than they save. The window opens after them.
        constexpr std::size_t kPiecesHere = 2;
        const std::size_t window = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
        std::vector<TSlot> places(window);
        // Declared after the places: should a piece fail, the threads still
        // at work are waited for (as their futures go) before the places go.
        std::vector<std::future<void>> making(window);
        std::size_t started = 0;
        std::size_t appended = 0;
        const auto unpack = [idCount, split](TSlot& slot, std::uint32_t plain) {
            const QByteArrayView block = LzssExpandInto(
                QByteArrayView(slot.packed.data(), qsizetype(slot.packed.size())), plain, slot.expanded);
            if (block.size() != qsizetype(plain))
                RaiseReadError();
            ParseBlock(block.data(), std::size_t(block.size()), idCount, split, slot.parsed);
        };
        const auto appendOldest = [&] {
            std::future<void>& oldest = making[appended % window];
            oldest.get();
            records += AppendParsed(places[appended % window].parsed, idCount, {}, previous);
            ++appended;
        };
        for (std::size_t i = 0; i < fileCount; ++i) {
            if (size - at < 9)
                RaiseReadError();
            const auto fileSize = ReadLittle<std::uint64_t>(data + at);
            const std::size_t nameLength = static_cast<unsigned char>(data[at + 8]);
            at += 9;
            if (nameLength == 0 || size - at < nameLength)
                RaiseReadError();
            const QString name = QString::fromLatin1(data + at, qsizetype(nameLength));
            at += nameLength;
            const std::unique_ptr<QIODevice> file = parts(name);
            if (!file || file->size() != qint64(fileSize))
                RaiseReadError();
            qint64 left = qint64(fileSize);
            while (left > 0) {
                char head[8];
                if (left < 8 || file->read(head, 8) != 8)
                    RaiseReadError();
                const std::uint32_t plain = ReadLittle<std::uint32_t>(head);
                const std::uint32_t stored = ReadLittle<std::uint32_t>(head + 4);
                left -= 8;
                // A stored byte expands to nine at most: a larger block
                // is not this piece's, and gets no room.
                if (stored == 0 || qint64(stored) > left || plain < kBlockHeader || plain > kMaxPieceBytes
                    || plain / 9 > stored)
                    RaiseReadError();
                // The window full: its oldest piece goes in first.
                const bool here = window == 1 || started < kPiecesHere;
                if (started - appended == (here ? 1 : window))
                    appendOldest();
                TSlot& slot = places[started % window];
                slot.packed.resize(stored);
                if (file->read(slot.packed.data(), qint64(stored)) != qint64(stored))
                    RaiseReadError();
                left -= stored;
                std::future<void>& f = making[started % window];
                if (!here) {
                    try {
                        f = std::async(std::launch::async, unpack, std::ref(slot), plain);
                    } catch (const std::system_error&) {
                        // No thread to be had: unpacked here.
                        f = std::async(std::launch::deferred, unpack, std::ref(slot), plain);
                    }
                } else {
                    f = std::async(std::launch::deferred, unpack, std::ref(slot), plain);
                }
                ++started;
            }
        }
        while (appended < started)
            appendOldest();
        if (at != size || records != recordCount)
            RaiseReadError();
    } catch (...) {
        Clear();
        throw;
    }
}

// ---------------------------------------------------------------------- TAlea

TAlea::TAlea() : m_dimensions(std::make_shared<TDimensionList>()), m_cache(this)
{
    m_dimensions->SetShared(false);
    m_dimensions->RegisterCube(this);
    m_cache.KeepRowCounts(m_overflow.RowPosition());
}

TAlea::TAlea(TAleaSetup setup) : TAlea()
{
    SetBase(setup.base);
    if (!setup.tableName.isEmpty())
        SetTableName(setup.tableName);
    if (setup.newTable)
        m_folder = platform::WithTrailingSeparator(setup.folder);
    else
        SetPath(setup.folder);
    SetDimensionList(std::move(setup.dimensions));
    for (const QString& name : setup.dimensionNames)
        AddDimension(name);
    SetCellType(setup.cellType);
    if (!setup.defaultValue && setup.cellType == kCellObject && setup.objectClass)
        setup.defaultValue = setup.objectClass->Create();
    SetObjectClass(std::move(setup.objectClass));
    SetDefaultValue(std::move(setup.defaultValue));
    m_overflowInMemory = setup.overflowInMemory;
    if (setup.rowPosition >= 0)
        m_overflow.SetRowPosition(std::size_t(setup.rowPosition));
    m_cache.KeepRowCounts(m_overflow.RowPosition());
    SetCapacity(setup.capacity);
}

TAlea::~TAlea()
{
    try {
        Clear();
    } catch (const std::exception&) {
        // A table file that cannot be deleted stays behind in the working
        // folder, which goes at shut-down.
    }
    m_cache.Reset();
    m_table.reset();
    m_dimensions->UnregisterCube(this);
}

void TAlea::SetTableName(const QString& name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    m_tableName = (dot < 0 ? name : name.left(dot)) + QStringLiteral(".DB");
}

QString TAlea::GetTableBaseName() const
{
    const qsizetype dot = m_tableName.indexOf(QLatin1Char('.'));
    return dot < 0 ? m_tableName : m_tableName.left(dot);
}

QString TAlea::GetTableFileName() const { return m_folder + m_tableName; }

db::Database& TAlea::Base() const
{
    if (!m_base)
        throw platform::EDatabaseError(QStringLiteral("Die Tabelle \"%1\" hat keinen Datenbankalias.")
                                           .arg(QDir::toNativeSeparators(GetTableFileName())));
    return *m_base;
}

QString TAlea::GetArchiveName() const { return MemberName(QStringLiteral(".ALE")); }

QString TAlea::MemberName(const QString& extension) const { return m_folder + GetTableBaseName() + extension; }

void TAlea::SetPath(const QString& folder)
{
    const QString path = platform::WithTrailingSeparator(folder);
    if (path == m_folder)
        return;
    m_folder = path;
    if (!m_base || !m_base->TableExists(GetTableFileName()))
        return;
    if (m_table)
        m_table->Close();
    m_table = MakeTable();
    OpenUnfiltered();
}

void TAlea::SetDimensionList(std::shared_ptr<TDimensionList> list)
{
    if (!list || list == m_dimensions)
        return;
    // A list the cube no longer uses must not reach it when it deletes an
    // element.
    m_dimensions->UnregisterCube(this);
    m_dimensions = std::move(list);
    m_ownDimensions = false;
    m_dimensions->RegisterCube(this);
}

void TAlea::SetCellType(std::uint8_t kind)
{
    m_kind = kind;
    m_default.reset();
    m_defaultRaw.clear();
}

void TAlea::SetObjectClass(std::unique_ptr<TAleaObject> prototype)
{
    if (m_kind != kCellObject || m_prototype || !prototype)
        return;
    m_prototype = std::move(prototype);
    m_cellSize = m_prototype->GetStreamSize();
    m_cache.SetPrototype(m_prototype.get());
}

void TAlea::SetDefaultValue(std::unique_ptr<TAleaObject> value) { m_default = std::move(value); }

void TAlea::SetCapacity(std::int32_t n)
{
    if (n == m_cache.Capacity())
        return;
    std::vector<THashList::TakenCell> cells = m_cache.Reput(n);
    std::size_t i = 0;
    try {
        for (; i < cells.size(); ++i) {
            THashList::TakenCell& cell = cells[i];
            if (cell.kind != kCellObject || !cell.value)
                continue;
            // Beyond the new capacity: the cell goes to the table like any
            // other; callers that still hold the instance keep it.
            SetObject(cell.coordinate, cell.value.get());
            THashList::ReleaseObject(std::move(cell.value));
        }
    } catch (...) {
        for (; i < cells.size(); ++i)
            THashList::ReleaseObject(std::move(cells[i].value));
        throw;
    }
    RefillFromTable();
}

void TAlea::SetCellSize(std::int32_t n)
{
    if (m_kind == kCellObject && OnResizeCell && m_default)
        OnResizeCell(nullptr, *m_default, m_cellSize, n);
    m_cellSize = n;
}

std::int32_t TAlea::GetCellSize() const
{
    switch (m_kind) {
    case kCellByte: return 1;
    case kCellReal: return 6;
    case kCellInteger: return 4;
    default: return m_cellSize;
    }
}

bool TAlea::IsValidCoordinate(TCoordinateView coordinate) const
{
    return m_dimensions->IsValidCoordinate(coordinate);
}

// Element ids are non-negative; a coordinate whose ids sum below 0 has no
// bucket and is treated like an invalid one.
bool TAlea::Usable(TCoordinateView coordinate) const
{
    return IsValidCoordinate(coordinate) && SumOf(coordinate) >= 0;
}

db::Filter TAlea::BuildFilter(TCoordinateView coordinate) const
{
    db::Filter filter;
    filter.reserve(coordinate.size());
    for (std::size_t i = 0; i < coordinate.size(); ++i)
        filter.push_back({m_dimensions->GetDimension(int(i))->Name(), coordinate[i]});
    return filter;
}

std::vector<db::FieldDef> TAlea::FieldDefs(const TDimensionList& dimensions) const
{
    std::vector<db::FieldDef> defs;
    for (int i = 0; i < dimensions.Count(); ++i)
        defs.push_back({dimensions.GetDimension(i)->Name(), db::FieldKind::Integer});
    defs.push_back({kCellField, db::FieldKind::Blob});
    return defs;
}

std::unique_ptr<db::Table> TAlea::MakeTable() const
{
    auto table = std::make_unique<db::Table>(Base(), GetTableFileName());
    table->SetFieldDefs(FieldDefs(*m_dimensions));
    // Every lookup filters on all dimension fields.
    QStringList index;
    for (int i = 0; i < m_dimensions->Count(); ++i)
        index << m_dimensions->GetDimension(i)->Name();
    if (!index.isEmpty())
        table->SetIndexDefs({index});
    return table;
}

void TAlea::PrepareTable()
{
    if (!m_table) {
        m_cursorValid = false;
        m_table = MakeTable();
    }
    if (!m_table->Active() && !m_table->Exists())
        m_table->CreateTable();
}

void TAlea::OpenUnfiltered()
{
    m_cursorValid = false;
    m_table->ClearFilter();
    if (!m_table->Active())
        m_table->Open();
}

// The cursor of a lookup stays on the coordinate's records until the table
// changes otherwise: the write that follows a read of the same cell (a cell
// read, changed and stored back) needs no second lookup. The cursor's own
// appends, edits and deletes keep it right, and a rolled-back transaction
// reads it again under the same filter.
void TAlea::SeekTable(TCoordinateView coordinate)
{
    if (m_cursorValid && m_table->Active()
        && std::equal(coordinate.begin(), coordinate.end(), m_cursorAt.begin(), m_cursorAt.end()))
        return;
    m_cursorValid = false;
    m_table->SetFilter(BuildFilter(coordinate));
    if (!m_table->Active())
        m_table->Open();
    m_cursorAt.assign(coordinate.begin(), coordinate.end());
    m_cursorValid = true;
}

// Asks for one record: reading every key, as an unfiltered cursor does,
// cost as much as the table is long.
bool TAlea::TableEmpty() const
{
    db::Query first(Base());
    first.SetSql(QStringLiteral("SELECT rowid FROM ") + db::QuoteIdentifier(Base().FilePath(GetTableFileName()))
                 + QStringLiteral(" LIMIT 1"));
    first.Open();
    return first.Eof();
}

void TAlea::DropTable()
{
    if (!m_table)
        return;
    m_cursorValid = false;
    m_table->Close();
    m_table->DeleteTable();
    m_table.reset();
}

void TAlea::CloseTable()
{
    m_cursorValid = false;
    if (m_table && m_table->Active())
        m_table->Close();
}

int TAlea::TableRecordCount()
{
    SpillOverflow();
    if (!m_table)
        return 0;
    OpenUnfiltered();
    return m_table->RecordCount();
}

std::unique_ptr<TAleaObject> TAlea::ObjectFromBlob(const QByteArray& blob) const
{
    if (!m_prototype)
        throw EInOutError(platform::ReadErrorText());
    return m_prototype->CreateFromBuffer(blob);
}

// The table's first records, in the order they were added, as many as the
// cache has room for, each deleted once taken. They are read by a statement
// that stops after them: walking the table with an unfiltered cursor reads
// the keys of every record first, which made each cell removed from a full
// cache cost as much as the table is long.
void TAlea::RefillFromTable()
{
    if (!m_table) {
        RefillFromMemory();
        return;
    }
    if (!m_table->Active())
        OpenUnfiltered();
    const QString table = db::QuoteIdentifier(Base().FilePath(GetTableFileName()));
    const int dimensions = m_dimensions->Count();
    QString fields;
    for (int i = 0; i < dimensions; ++i)
        fields += db::QuoteIdentifier(m_dimensions->GetDimension(i)->Name()) + QStringLiteral(", ");
    TCoordinate coordinate(std::size_t(dimensions), 0);
    // Read in batches, which the query keeps in memory; one record more than
    // there is room for tells whether any remain.
    constexpr int kBatch = 1024;
    bool empty = false;
    bool more = false;
    while (m_cache.HasRoom()) {
        const int wanted = std::min(m_cache.Capacity() - m_cache.Count(), kBatch) + 1;
        db::Query first(Base());
        first.SetSql(QStringLiteral("SELECT ") + fields + db::QuoteIdentifier(kCellField) + QStringLiteral(" FROM ")
                     + table + QStringLiteral(" ORDER BY rowid LIMIT :WANTED"));
        first.SetParam(QStringLiteral("WANTED"), wanted);
        first.Open();
        const int found = first.RecordCount();
        for (first.First(); !first.Eof() && !more; first.Next()) {
            if (!m_cache.HasRoom()) {
                more = true;
                break;
            }
            for (int i = 0; i < dimensions; ++i)
                coordinate[std::size_t(i)] = first.FieldAt(i).AsInteger();
            // A coordinate already cached (a damaged file) keeps the cached
            // value and takes no place.
            if (!m_cache.Contains(coordinate)) {
                if (!m_prototype)
                    throw EInOutError(platform::ReadErrorText());
                m_cache.AddObject(coordinate, first.FieldAt(dimensions).AsBlob(), nullptr);
            }
            // Deleted through the cursor, whose statements are kept; records
            // of the same coordinate further on (a damaged file) go with it.
            SeekTable(coordinate);
            while (!m_table->Eof())
                m_table->Delete();
        }
        if (more)
            break;
        if (found < wanted) {
            empty = true;
            break;
        }
    }
    if (empty || (!more && TableEmpty()))
        DropTable();
}

// The records as the table would have taken them one by one: appended in
// their order, in one transaction, through one statement; the table's index
// is built once after them.
void TAlea::SpillOverflow()
{
    if (m_overflow.Empty())
        return;
    PrepareTable();
    OpenUnfiltered();
    const int dimensions = m_dimensions->Count();
    const int cellField = m_table->FieldIndex(kCellField);
    std::vector<int> fields;
    for (int i = 0; i < dimensions; ++i)
        fields.push_back(m_table->FieldIndex(m_dimensions->GetDimension(i)->Name()));
    // The table is new: when writing fails it goes again, and the records
    // stay in memory.
    try {
        std::optional<db::Transaction> transaction;
        if (!Base().InTransaction())
            transaction.emplace(Base());
        AppendOverflow(*m_table, m_overflow, fields, cellField);
        if (transaction)
            transaction->Commit();
    } catch (...) {
        try {
            DropTable();
        } catch (const std::exception&) {
            m_table.reset();
        }
        throw;
    }
    m_overflow.Clear();
    // The unfiltered cursor took the rows as they went in.
    m_cursorValid = false;
}

void TAlea::RefillFromMemory()
{
    TCoordinate coordinate;
    QByteArray bytes;
    while (m_cache.HasRoom() && !m_overflow.Empty()) {
        if (!m_prototype)
            throw EInOutError(platform::ReadErrorText());
        m_overflow.TakeFirst(coordinate, bytes);
        m_cache.AddObject(coordinate, bytes, nullptr);
    }
}

TAleaObject* TAlea::GetObject(TCoordinateView coordinate, bool withDefault)
{
    if (m_kind != kCellObject)
        return nullptr;
    // The index is loaded while the coordinate is checked.
    const std::uint32_t hash = m_cache.Prefetch(coordinate);
    if (Usable(coordinate)) {
        // A cell is in the cache or in the overflow, not in both: the
        // overflow, where most cells of a large cube are, answers first.
        if (const std::uint32_t record = OverflowRecord(coordinate); record != MemoryOverflow::kNone) {
            // The object reads the bytes and keeps none of them: a small
            // stream form is unpacked on the stack.
            TCellBytes bytes(m_overflow, record);
            std::unique_ptr<TAleaObject> object
                = ObjectFromBlob(QByteArray::fromRawData(bytes.Data(), qsizetype(bytes.Size())));
            object->SetOwned(true);
            return object.release();
        }
        if (TAleaObject* cached = m_cache.HoldObject(coordinate, hash))
            return cached;
        // While the cache has room nothing is in the table.
        if (!m_cache.HasRoom() && m_table) {
            SeekTable(coordinate);
            if (!m_table->Eof()) {
                std::unique_ptr<TAleaObject> object = ObjectFromBlob(m_table->FieldByName(kCellField).AsBlob());
                object->SetOwned(true);
                return object.release();
            }
        }
    }
    if (withDefault && m_default) {
        std::unique_ptr<TAleaObject> clone = m_default->Clone();
        clone->SetOwned(true);
        return clone.release();
    }
    return nullptr;
}

void TAlea::SetObject(TCoordinateView coordinate, const TAleaObject* object)
{
    if (m_kind != kCellObject)
        return;
    const std::uint32_t hash = m_cache.Prefetch(coordinate);
    if (!Usable(coordinate))
        return;
    const bool differs = object && (!m_default || !object->Equals(m_default.get()));
    // A cell of the overflow kept in memory is changed there: the cache,
    // which is full then, does not have it.
    const std::uint32_t record = m_cache.HasRoom() ? MemoryOverflow::kNone : OverflowRecord(coordinate);

    if (differs) {
        // A small stream form is written on the stack: the cache copies it.
        char local[256];
        std::size_t size = 0;
        if (object->SaveToBytes(local, sizeof(local), size)) {
            if (record != MemoryOverflow::kNone) {
                m_overflow.Write(record, local, size);
                return;
            }
            if (!m_cache.StoreObject(coordinate, hash, QByteArray::fromRawData(local, qsizetype(size)), object))
                StoreBeyondCache(coordinate, local, size);
            return;
        }
        const QByteArray buffer = object->SaveToBuffer();
        if (record != MemoryOverflow::kNone) {
            m_overflow.Write(record, buffer.constData(), std::size_t(buffer.size()));
            return;
        }
        if (!m_cache.StoreObject(coordinate, hash, buffer, object))
            StoreBeyondCache(coordinate, buffer.constData(), std::size_t(buffer.size()));
        return;
    }

    if (record != MemoryOverflow::kNone) {
        m_overflow.Erase(coordinate);
        return;
    }
    if (m_cache.Contains(coordinate)) {
        m_cache.Remove(coordinate);
        // The freed place takes a record from the table.
        RefillFromTable();
        return;
    }
    if (m_table) {
        SeekTable(coordinate);
        bool deleted = false;
        while (!m_table->Eof()) {
            m_table->Delete();
            deleted = true;
        }
        // A table that lost its last record goes. One that lost none is as
        // it was: a run that clears many cells the table never held asks
        // the engine nothing more than the lookup.
        if (deleted && TableEmpty())
            DropTable();
    } else {
        m_overflow.Erase(coordinate);
    }
}

void TAlea::StoreBeyondCache(TCoordinateView coordinate, const char* bytes, std::size_t size)
{
    if (m_overflowInMemory && !m_table) {
        m_overflow.Put(coordinate, bytes, size);
        return;
    }
    const QByteArray buffer(bytes, qsizetype(size));
    PrepareTable();
    SeekTable(coordinate);
    if (m_table->Eof()) {
        m_table->Append();
        for (std::size_t i = 0; i < coordinate.size(); ++i)
            m_table->FieldByName(m_dimensions->GetDimension(int(i))->Name()).SetInteger(coordinate[i]);
    } else {
        m_table->Edit();
    }
    m_table->FieldByName(kCellField).SetBlob(buffer);
    m_table->Post();
}

std::uint32_t TAlea::PrefetchCell(TCoordinateView coordinate) const
{
    const std::uint32_t hash = m_cache.PrefetchTags(coordinate);
    m_overflow.Prefetch(coordinate);
    return hash;
}

void TAlea::PrefetchCellData(std::uint32_t hash) const
{
    // Where the overflow holds most cells, a cell is seldom cached: the
    // cache's entry is not worth the walk over its tags.
    if (m_overflow.Size() / 8 < std::size_t(m_cache.Count()))
        m_cache.PrefetchBlock(hash);
}

// Each case as the object route goes: GetObject hands out the cached
// instance, a copy of the overflow's record or of the default; the caller
// changes it; SetObject stores the copy, or removes a cell that equals the
// default; a cached instance going back writes its stream form into the
// block (THashList::GiveBack).
bool TAlea::EditCellBytes(TCoordinateView coordinate, std::uint32_t hash, TCellEditor& edit)
{
    if (m_kind != kCellObject || !m_prototype || !m_default)
        return false;
    // GetObject hands out a copy of the default, which SetObject ignores.
    if (!Usable(coordinate))
        return true;
    return EditUsableCell(coordinate, hash, edit, nullptr);
}

TAlea::TRunCheck TAlea::CheckRun(TCoordinateView coordinate, std::size_t position) const
{
    TRunCheck check;
    check.others = position < coordinate.size() && coordinate.size() == std::size_t(m_dimensions->Count());
    for (std::size_t i = 0; check.others && i < coordinate.size(); ++i) {
        if (i == position) {
            check.running = m_dimensions->GetDimension(int(i));
            continue;
        }
        check.others = m_dimensions->GetDimension(int(i))->HasElement(coordinate[i]);
        check.othersSum += coordinate[i];
    }
    return check;
}

std::size_t TAlea::ReadCellRunBytes(TCoordinateView coordinate, std::size_t position,
                                    std::span<const std::int32_t> ids, TCellRunReader& read)
{
    if (m_kind != kCellObject) {
        for (std::size_t k = 0; k < ids.size(); ++k)
            read.Apply(k, TCellRead::Absent, nullptr, 0);
        return ids.size();
    }
    // Its own: read may edit cells of the cube.
    TCoordinate cell(coordinate.begin(), coordinate.end());
    const TRunCheck check = CheckRun(cell, position);
    // Along the overflow's rows the row is looked up once for the run, and
    // the cache is asked only for a row it may hold.
    const bool alongRows = check.others && AlongOverflowRows(position, cell.size());
    if (alongRows && !ids.empty()) {
        cell[position] = ids[0];
        m_overflow.PrefetchRow(cell, ids);
    }
    struct OneCell final : TCellReader {
        void Apply(const char* bytes, std::size_t size) override { read->Apply(k, TCellRead::Read, bytes, size); }
        TCellRunReader* read = nullptr;
        std::size_t k = 0;
    } one;
    one.read = &read;
    MemoryOverflow::TRowRef row;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (!check.Usable(ids[k])) {
            read.Apply(k, TCellRead::Absent, nullptr, 0);
            continue;
        }
        cell[position] = ids[k];
        one.k = k;
        if (alongRows) {
            if (const std::uint32_t record = m_overflow.LocateInRow(row, cell); record != MemoryOverflow::kNone) {
                if (!m_prototype)
                    return k;
                const TCellBytes bytes(m_overflow, record);
                read.Apply(k, TCellRead::Read, bytes.Data(), bytes.Size());
                continue;
            }
            if (!m_cache.MayHoldRow(m_overflow.HashOfRow(row, cell))) {
                read.Apply(k, TCellRead::Absent, nullptr, 0);
                continue;
            }
        }
        switch (ReadCellBytes(cell, one)) {
        case TCellRead::Read: break;
        case TCellRead::Absent: read.Apply(k, TCellRead::Absent, nullptr, 0); break;
        case TCellRead::Object: return k;
        }
    }
    return ids.size();
}

bool TAlea::AlongOverflowRows(std::size_t position, std::size_t count) const
{
    return m_overflowInMemory && !m_table && position < count && position == m_overflow.SplitAt(count);
}

void TAlea::PrefetchRun(TCoordinateView coordinate, std::size_t position, std::span<const std::int32_t> ids) const
{
    if (ids.empty() || position >= coordinate.size())
        return;
    TCoordinate& cell = m_prefetchCoordinate;
    cell.assign(coordinate.begin(), coordinate.end());
    cell[position] = ids[0];
    const bool alongRows = AlongOverflowRows(position, cell.size());
    if (alongRows) {
        m_overflow.PrefetchRow(cell, ids);
        // EditCellRun asks a full cache only for a row it may hold.
        if (!m_cache.HasRoom() && !m_cache.MayHoldRow(RowHashOf(cell, position)))
            return;
    }
    for (const std::int32_t id : ids) {
        cell[position] = id;
        if (alongRows)
            m_cache.PrefetchTags(cell);
        else
            PrefetchCell(cell);
    }
}

std::size_t TAlea::EditCellRunBytes(TCoordinateView coordinate, std::size_t position,
                                    std::span<const std::int32_t> ids, TCellRunEditor& edit)
{
    if (m_kind != kCellObject || !m_prototype || !m_default)
        return 0;
    TCoordinate& cell = m_runCoordinate;
    cell.assign(coordinate.begin(), coordinate.end());
    const TRunCheck check = CheckRun(cell, position);
    // The default's stream form, which every new cell starts from.
    const TCellBytes defaultForm(*m_default);

    struct OneCell final : TCellEditor {
        OneCell(TCellRunEditor& e) : edit(e) {}
        TCellEdit Apply(char* bytes, std::size_t size) override { return edit.Apply(k, bytes, size); }
        TCellRunEditor& edit;
        std::size_t k = 0;
    } one(edit);
    // Along the overflow's rows the row is looked up once for the run, and a
    // full cache is asked only for a row it may hold: the cells go as
    // EditUsableCell takes them, without its lookups.
    const bool alongRows = check.others && AlongOverflowRows(position, cell.size());
    MemoryOverflow::TRowRef row;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const std::int32_t id = ids[k];
        // An invalid coordinate changes nothing.
        if (!check.Usable(id))
            continue;
        cell[position] = id;
        one.k = k;
        if (alongRows && !m_table) {
            if (const std::uint32_t record = m_overflow.LocateInRow(row, cell); record != MemoryOverflow::kNone) {
                if (!EditOverflowRecord(cell, record, one))
                    return k;
                continue;
            }
            if (!m_cache.HasRoom() && !m_cache.MayHoldRow(m_overflow.HashOfRow(row, cell))) {
                TCellBytes form(defaultForm);
                switch (one.Apply(form.Data(), form.Size())) {
                case TCellEdit::Changed: m_overflow.AddToRow(row, cell, form.Data(), form.Size()); continue;
                case TCellEdit::Default: continue; // nothing was stored there
                case TCellEdit::Declined: return k;
                }
            }
        }
        if (!EditUsableCell(cell, HashOf(cell), one, &defaultForm))
            return k;
    }
    return ids.size();
}

bool TAlea::EditUsableCell(TCoordinateView coordinate, std::uint32_t hash, TCellEditor& edit,
                           const TCellBytes* defaultForm)
{
    // A cell is in the cache or in the overflow, not in both: in a large
    // cube most are in the overflow, which answers faster than a full cache
    // answers that it has none.
    if (const std::uint32_t record = OverflowRecord(coordinate); record != MemoryOverflow::kNone)
        return EditOverflowRecord(coordinate, record, edit);
    const std::ptrdiff_t slot = m_cache.FindSlot(coordinate, hash);
    if (slot >= 0) {
        const auto handle = THashList::Handle(slot);
        THashList::CellHeader& header = m_cache.Header(handle);
        if (header.kind != kCellObject || (header.state & (THashList::kLive | THashList::kPinned)) != 0)
            return false;
        switch (edit.Apply(m_cache.Bytes(handle), header.size)) {
        case TCellEdit::Changed:
            header.state |= THashList::kCanonical;
            return true;
        case TCellEdit::Default:
            m_cache.Remove(coordinate);
            RefillFromTable();
            return true;
        case TCellEdit::Declined:
            break;
        }
        return false;
    }
    // While the cache has room, SetObject puts even a cell from the overflow
    // into the cache: left to the object route, as are cells of the table.
    if (m_table || (!m_overflowInMemory && !m_cache.HasRoom()))
        return false;
    // A new cell: the default's stream form, changed.
    TCellBytes form = defaultForm ? TCellBytes(*defaultForm) : TCellBytes(*m_default);
    char* bytes = form.Data();
    const std::size_t size = form.Size();
    switch (edit.Apply(bytes, size)) {
    case TCellEdit::Changed:
        // Not cached (the cache said so above): as StoreObject adds a cell.
        if (!m_cache.HasRoom()
            || !m_cache.AddObject(coordinate, hash, QByteArray::fromRawData(bytes, qsizetype(size)), m_default.get()))
            StoreBeyondCache(coordinate, bytes, size);
        return true;
    case TCellEdit::Default: return true; // nothing was stored there
    case TCellEdit::Declined: break;
    }
    return false;
}

TAlea::TCellBytes::TCellBytes(const MemoryOverflow& overflow, std::uint32_t record) : m_size(overflow.SizeOf(record))
{
    if (m_size > sizeof m_local) {
        m_large.resize(m_size);
        m_bytes = m_large.data();
    }
    overflow.Read(record, m_bytes);
}

TAlea::TCellBytes::TCellBytes(const TAleaObject& object)
{
    if (!object.SaveToBytes(m_local, sizeof m_local, m_size)) {
        const QByteArray buffer = object.SaveToBuffer();
        m_large.assign(buffer.begin(), buffer.end());
        m_bytes = m_large.data();
        m_size = m_large.size();
    }
}

TAlea::TCellBytes::TCellBytes(const TCellBytes& other) : m_large(other.m_large), m_size(other.m_size)
{
    if (other.m_bytes == other.m_local)
        std::memcpy(m_local, other.m_local, m_size);
    else
        m_bytes = m_large.data();
}

// Each case as GetObject(coordinate, false) goes: a record of the overflow
// kept in memory is read as it is; a cached cell whose bytes are what its
// object writes is the object GetObject would lend, unchanged when given
// back; everything else takes GetObject.
TAlea::TCellRead TAlea::ReadCellBytes(TCoordinateView coordinate, TCellReader& read)
{
    if (m_kind != kCellObject)
        return TCellRead::Absent;
    const std::uint32_t hash = m_cache.Prefetch(coordinate);
    if (!Usable(coordinate))
        return TCellRead::Absent;
    if (const std::uint32_t record = OverflowRecord(coordinate); record != MemoryOverflow::kNone) {
        if (!m_prototype)
            return TCellRead::Object;
        const TCellBytes bytes(m_overflow, record);
        read.Apply(bytes.Data(), bytes.Size());
        return TCellRead::Read;
    }
    const std::ptrdiff_t slot = m_cache.FindSlot(coordinate, hash);
    if (slot >= 0) {
        const auto handle = THashList::Handle(slot);
        const THashList::CellHeader& header = m_cache.Header(handle);
        if (header.kind != kCellObject || !m_prototype || (header.state & (THashList::kLive | THashList::kPinned)) != 0
            || (header.state & THashList::kCanonical) == 0)
            return TCellRead::Object;
        read.Apply(m_cache.Bytes(handle), header.size);
        return TCellRead::Read;
    }
    if (!m_cache.HasRoom() && m_table)
        return TCellRead::Object;
    return TCellRead::Absent;
}

std::uint32_t TAlea::OverflowRecord(TCoordinateView coordinate) const
{
    return m_table || m_overflow.Empty() ? MemoryOverflow::kNone : m_overflow.Locate(coordinate);
}

bool TAlea::EditOverflowRecord(TCoordinateView coordinate, std::uint32_t record, TCellEditor& edit)
{
    if (m_cache.HasRoom())
        return false;
    // The overflow keeps the stream form packed: the edit works on a copy,
    // which goes back when it changed.
    TCellBytes bytes(m_overflow, record);
    switch (edit.Apply(bytes.Data(), bytes.Size())) {
    case TCellEdit::Changed: m_overflow.Write(record, bytes.Data(), bytes.Size()); return true;
    case TCellEdit::Default: m_overflow.Erase(coordinate); return true;
    case TCellEdit::Declined: break;
    }
    return false;
}

void TAlea::Clear()
{
    m_cache.ClearAll();
    m_overflow.Clear();
    DropTable();
}

void TAlea::ResizeCells(std::int32_t newSize)
{
    if (m_kind != kCellObject)
        return;
    const std::int32_t oldSize = m_cellSize;
    if (!OnResizeCell) {
        Clear();
        m_cellSize = newSize;
        return;
    }
    if (m_default)
        OnResizeCell(nullptr, *m_default, oldSize, newSize);
    SpillOverflow();
    m_cache.ResizeObjects(
        [&](const THashElement* cell, TAleaObject& object) { OnResizeCell(cell, object, oldSize, newSize); },
        newSize);
    if (m_table) {
        OpenUnfiltered();
        const int cellField = m_table->FieldIndex(kCellField);
        for (m_table->First(); !m_table->Eof(); m_table->Next()) {
            std::unique_ptr<TAleaObject> object = ObjectFromBlob(m_table->FieldAt(cellField).AsBlob());
            OnResizeCell(nullptr, *object, oldSize, newSize);
            m_table->Edit();
            m_table->FieldAt(cellField).SetBlob(object->SaveToBuffer());
            m_table->Post();
        }
    }
    m_cellSize = newSize;
}

void TAlea::AddDimension(const QString& name) { m_dimensions->AddDimension(name); }

void TAlea::AddElement(std::unique_ptr<TElement> element)
{
    if (element)
        m_dimensions->AddElement(element.get());
}

std::unique_ptr<TElement> TAlea::NewElement(const QString& dimensionName, std::int32_t id, const QString& name)
{
    return m_dimensions->NewElement(dimensionName, id, name);
}

void TAlea::DeleteElement(const QString& dimensionName, std::int32_t id)
{
    TDimension* dimension = m_dimensions->FindDimension(dimensionName);
    if (!dimension)
        return;
    const int position = m_dimensions->IndexOf(dimension);
    if (m_ownDimensions)
        dimension->RemoveElement(id);
    SpillOverflow();
    m_cache.RemoveElementCells(position, id);
    if (!m_table)
        return;
    CloseTable();
    db::Query query(Base());
    query.SetSql(QStringLiteral("DELETE FROM ") + db::QuoteIdentifier(Base().FilePath(GetTableFileName()))
                 + QStringLiteral(" WHERE (") + db::QuoteIdentifier(dimensionName) + QStringLiteral(" = :DIM)"));
    query.SetParam(QStringLiteral("DIM"), id);
    query.ExecSql();
    // Lookups consult the table only while the cache is full: the places
    // freed in the cache take the table's remaining records.
    RefillFromTable();
}

// ---------------------------------------------------------------------- files

QByteArray TAlea::SizeFileBytes() const
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    if (m_kind == kCellObject) {
        const QByteArray value = m_default ? m_default->SaveToBuffer() : QByteArray();
        // The reader takes cell-size bytes for the default: a default whose
        // size drifted from the cell size is written with its own size.
        writer.WriteI32(m_default ? std::int32_t(value.size()) : m_cellSize);
        writer.WriteU8(m_default ? 1 : 0);
        writer.WriteBytes(value);
    } else {
        const bool hasDefault = !m_defaultRaw.isEmpty();
        writer.WriteI32(m_cellSize);
        writer.WriteU8(hasDefault ? 1 : 0);
        writer.WriteBytes(m_defaultRaw);
    }
    return bytes;
}

void TAlea::SaveToArchive(bool eraseFiles)
{
    SpillOverflow();
    QStringList files;
    if (m_ownDimensions) {
        m_dimensions->SaveToFile();
        files << m_dimensions->GetFileName();
    }
    platform::WriteFileBytes(MemberName(QStringLiteral(".SIZ")), SizeFileBytes(), platform::FileSync::None);
    files << MemberName(QStringLiteral(".SIZ"));
    {
        const QString list = MemberName(QStringLiteral(".LST"));
        QTemporaryFile file(list + QStringLiteral(".XXXXXX"));
        if (!file.open())
            throw EInOutError(platform::WriteErrorText());
        m_cache.WriteBytes(file);
        if (!platform::PlaceTemporaryFile(file, list))
            throw EInOutError(platform::WriteErrorText());
    }
    files << MemberName(QStringLiteral(".LST"));
    if (m_table) {
        m_table->Close();
        const QFileInfo table(Base().FilePath(GetTableFileName()));
        const QString stem = table.path() + QLatin1Char('/') + table.completeBaseName();
        files << table.filePath() << stem + QStringLiteral(".MB") << stem + QStringLiteral(".PX");
    }
    // The table stays closed: whatever asks for it next opens it, under its
    // own filter, instead of every save reading the keys of all its rows.
    PackArchive(files, GetArchiveName(), {.eraseSources = eraseFiles, .syncToDisk = false});
}

std::unique_ptr<TAlea::TArchiveSnapshot> TAlea::SnapshotArchive(const QString& folder, TSnapshotOverflow overflow)
{
    std::unique_ptr<TArchiveSnapshot> snapshot(new TArchiveSnapshot);
    snapshot->m_folder = platform::WithTrailingSeparator(folder);
    // Each member under the name SaveToArchive gives it, in the snapshot's
    // folder.
    const auto member = [&](const QString& path) { return snapshot->m_folder + QFileInfo(path).fileName(); };
    if (m_ownDimensions) {
        snapshot->m_files << member(m_dimensions->GetFileName());
        platform::WriteFileBytes(snapshot->m_files.back(), m_dimensions->ToBytes(), platform::FileSync::None);
    }
    snapshot->m_files << member(MemberName(QStringLiteral(".SIZ")));
    platform::WriteFileBytes(snapshot->m_files.back(), SizeFileBytes(), platform::FileSync::None);
    {
        snapshot->m_files << member(MemberName(QStringLiteral(".LST")));
        QFile file(snapshot->m_files.back());
        if (!file.open(QIODevice::WriteOnly))
            throw EInOutError(platform::WriteErrorText());
        m_cache.WriteBytes(file);
        if (!file.flush())
            throw EInOutError(platform::WriteErrorText());
    }
    if (m_table || !m_overflow.Empty()) {
        const QString source = Base().FilePath(GetTableFileName());
        snapshot->m_tableFile = QFileInfo(source).fileName();
        snapshot->m_files << member(source);
        if (m_table) {
            CloseTable();
            // A table made but not yet created has no file; the snapshot's
            // is then made as the cube's would be.
            if (QFileInfo(source).isFile() && !QFile::copy(source, snapshot->m_files.back()))
                throw EInOutError(platform::WriteErrorText());
        }
        snapshot->m_fields = FieldDefs(*m_dimensions);
        for (int i = 0; i < m_dimensions->Count(); ++i)
            snapshot->m_index << m_dimensions->GetDimension(i)->Name();
        snapshot->m_valueFields = m_valueFields;
        if (overflow == TSnapshotOverflow::Frozen)
            snapshot->m_frozen = &m_overflow;
        else
            snapshot->m_overflow = m_overflow.CopyRecords();
    }
    return snapshot;
}

void TAlea::TArchiveSnapshot::Pack(const QString& archive, TOverflowParts* parts)
{
    // The records in memory go as one block, or as pieces in files of
    // their own: no table is built for them, and the reader takes them
    // straight back into memory.
    const MemoryOverflow& overflow = m_frozen ? *m_frozen : m_overflow;
    bool pending = !overflow.Empty();
    const QString stem = m_folder + QFileInfo(m_tableFile).completeBaseName();
    if (pending && parts) {
        const QByteArray list = overflow.WriteParts(*parts, m_valueFields);
        if (!list.isEmpty()) {
            platform::WriteFileBytes(stem + QStringLiteral(".OVP"), list, platform::FileSync::None);
            m_files << stem + QStringLiteral(".OVP");
            pending = false;
        }
    } else if (pending) {
        const QString block = stem + QStringLiteral(".OVF");
        QFile file(block);
        if (!file.open(QIODevice::WriteOnly))
            throw EInOutError(platform::FileWriteErrorText(block));
        if (overflow.WriteBlock(file, m_valueFields)) {
            if (!file.flush())
                throw EInOutError(platform::FileWriteErrorText(block));
            file.close();
            m_files << block;
            pending = false;
        } else {
            file.close();
            file.remove();
        }
    }
    if (!pending) {
        m_overflow.Clear();
        m_frozen = nullptr;
    }
    // Without records in memory the table's file is packed as copied.
    if (pending) {
        // A database of the snapshot's own: the cube's belongs to the thread
        // that uses the cube.
        db::Database base(db::Durability::Scratch);
        base.SetPath(m_folder);
        db::Table table(base, m_tableFile);
        table.SetFieldDefs(m_fields);
        if (!m_index.isEmpty())
            table.SetIndexDefs({m_index});
        if (!table.Exists())
            table.CreateTable();
        table.Open();
        const int cellField = table.FieldIndex(kCellField);
        std::vector<int> fields;
        for (const QString& name : m_index)
            fields.push_back(table.FieldIndex(name));
        {
            db::Transaction transaction(base);
            AppendOverflow(table, overflow, fields, cellField);
            transaction.Commit();
        }
        table.Close();
        m_overflow.Clear();
        m_frozen = nullptr;
    }
    // The members are the snapshot's own: their disk space goes with them.
    if (!PackArchive(m_files, archive, {.eraseSources = true, .syncToDisk = false}))
        throw EInOutError(platform::WriteErrorText());
}

// The page cache of a table file that is read once to check it, in KiB.
constexpr int kCheckPageCacheKiB = 1024;

struct TAlea::TArchiveContents {
    std::unique_ptr<TStagedLoad> stage;
    // Members held in memory by name; the others are read from the stage.
    std::map<QString, QByteArray> held;
    QString base;
    std::optional<std::int32_t> cellSize;
    bool storedDefault = false;
    std::unique_ptr<TAleaObject> defaultValue;
    QByteArray defaultRaw;
    std::optional<TDimensionList::Contents> dimensions;
    THashList cache;
    bool hasTable = false;
    // The overflow block's records (".OVF").
    MemoryOverflow overflow;

    bool Staged(const QString& member) const { return stage && stage->Has(member); }
    bool Has(const QString& member) const { return held.count(member) != 0 || Staged(member); }
    QByteArray Bytes(const QString& member) const
    {
        const auto found = held.find(member);
        if (found != held.end())
            return found->second;
        // A member neither held nor staged fails as a missing file does.
        if (!stage)
            throw EInOutError(platform::FileOpenErrorText(member));
        return platform::ReadFileBytes(stage->Path(member));
    }
};

TAlea::TArchiveContents TAlea::ReadArchive(const QString& archive)
{
    // Unpacked beside the cube's files first and read in full: a bad archive
    // changes nothing, and members other than the cube's own never reach the
    // folder.
    TArchiveContents read;
    read.stage = std::make_unique<TStagedLoad>(m_folder, QStringLiteral("ALE"));
    read.stage->Unpack(archive);
    ReadContents(read, archive);
    return read;
}

TAlea::TArchiveContents TAlea::ReadMembers(const std::vector<TArchiveMember>& members, const TPartOpener& parts)
{
    // Only the table engine needs a file, staged as an archive's would be;
    // the rest is read where it is.
    TArchiveContents read;
    const QString base = GetTableBaseName();
    std::map<QString, const QByteArray*> last;
    for (const TArchiveMember& member : members)
        last[member.name] = &member.bytes;
    for (const auto& [name, bytes] : last) {
        if (name == base + QStringLiteral(".DB") || name == base + QStringLiteral(".MB")
            || name == base + QStringLiteral(".PX")) {
            if (!read.stage)
                read.stage = std::make_unique<TStagedLoad>(m_folder, QStringLiteral("ALE"));
            platform::WriteFileBytes(read.stage->Path(name), *bytes, platform::FileSync::None);
        } else if (name == base + QStringLiteral(".SIZ") || name == base + QStringLiteral(".DIM")
                 || name == base + QStringLiteral(".LST") || name == base + QStringLiteral(".OVF")
                 || name == base + QStringLiteral(".OVP")) {
            read.held.emplace(name, *bytes);
        }
    }
    ReadContents(read, GetArchiveName(), parts);
    return read;
}

void TAlea::ReadContents(TArchiveContents& read, const QString& shownName, const TPartOpener& parts)
{
    const QString base = GetTableBaseName();
    read.base = base;

    // ".SIZ": cell size and default.
    if (read.Has(base + QStringLiteral(".SIZ"))) {
        platform::BinaryReader reader(read.Bytes(base + QStringLiteral(".SIZ")));
        read.cellSize = reader.ReadI32();
        if (*read.cellSize < 0)
            RaiseBadFile(shownName);
        if (reader.ReadU8() == 1) {
            read.storedDefault = true;
            const QByteArray value = reader.ReadBytes(ValueSize(m_kind, *read.cellSize));
            if (m_kind == kCellObject) {
                if (!m_prototype)
                    RaiseBadFile(shownName);
                read.defaultValue = m_prototype->CreateFromBuffer(value);
            } else {
                read.defaultRaw = value;
            }
        }
    }

    // ".DIM" of an own list.
    if (m_ownDimensions) {
        read.dimensions = TDimensionList::Parse(read.Bytes(base + QStringLiteral(".DIM")));
        // The list stays the cube's own whatever the file's flag says: a
        // shared one would be saved under the shared list's name, outside
        // the cube's archive.
        read.dimensions->shared = 0;
    }

    // ".LST": the cache; a missing one is a failure.
    read.cache = THashList::FromBytes(read.Bytes(base + QStringLiteral(".LST")), this, m_kind, m_prototype.get());

    // ".OVF": the overflow block, for coordinates of every dimension, none
    // of them cached; a cube has either the block or the table.
    // ".OVP": the list of the block's pieces in files of their own, read
    // through parts; a cube has one of the two.
    const bool block = read.Has(base + QStringLiteral(".OVF"));
    const bool inParts = read.Has(base + QStringLiteral(".OVP"));
    if (block || inParts) {
        if (read.Staged(base + QStringLiteral(".DB")) || (block && inParts))
            RaiseBadFile(shownName);
        const std::size_t idCount =
            read.dimensions ? read.dimensions->dimensions.size() : std::size_t(m_dimensions->Count());
        read.overflow.SetRowPosition(m_overflow.RowPosition());
        try {
            if (block)
                read.overflow.ReadBlock(read.Bytes(base + QStringLiteral(".OVF")), idCount, {});
            else
                read.overflow.ReadParts(read.Bytes(base + QStringLiteral(".OVP")), parts, idCount);
        } catch (const EInOutError&) {
            RaiseBadFile(shownName);
        }
        // No cached cell in the block: the cache's few cells are looked up
        // in the block, not each of the block's many in the cache.
        bool twice = false;
        for (const THashElement* cell = read.cache.First(); cell && !twice; cell = read.cache.Next())
            twice = read.overflow.Locate(cell->coordinate) != MemoryOverflow::kNone;
        if (twice) {
            read.overflow.Clear();
            RaiseBadFile(shownName);
        }
    }

    // ".DB": the table must hold the fields of the dimensions, and its rows
    // must read. Each page is read once here, so the check keeps few of
    // them: a large table would otherwise fill fresh memory for nothing.
    read.hasTable = read.Staged(base + QStringLiteral(".DB"));
    if (read.hasTable) {
        try {
            TDimensionList names;
            if (read.dimensions) {
                for (const auto& dimension : read.dimensions->dimensions)
                    names.AddDimension(dimension->Name());
            } else {
                for (int i = 0; i < m_dimensions->Count(); ++i)
                    names.AddDimension(m_dimensions->GetDimension(i)->Name());
            }
            db::Database check(db::Durability::Scratch);
            check.SetPageCacheKiB(kCheckPageCacheKiB);
            check.SetPath(read.stage->Folder());
            db::Table table(check, GetTableBaseName() + QStringLiteral(".DB"));
            table.SetFieldDefs(FieldDefs(names));
            table.Open();
        } catch (const platform::EDatabaseError& e) {
            throw EInOutError(e.Message());
        }
    }
}

void TAlea::CheckArchive()
{
    const QString archive = GetArchiveName();
    if (QFileInfo(archive).isFile())
        ReadArchive(archive);
}

QString TAlea::PrepareLoad()
{
    CloseTable();
    // Without an alias no handle can hold the table.
    const QString tableFile = m_base ? m_base->FilePath(GetTableFileName()) : GetTableFileName();
    if (m_base)
        m_base->CheckClosed(tableFile);
    return tableFile;
}

void TAlea::LoadFromArchive(bool eraseArchive)
{
    const QString archive = GetArchiveName();
    if (!QFileInfo(archive).isFile()) {
        Clear();
        return;
    }
    const QString tableFile = PrepareLoad();
    TArchiveContents read = ReadArchive(archive);
    TakeContents(read, tableFile);
    if (eraseArchive && !QFile::remove(archive))
        throw EInOutError(platform::FileEraseErrorText(archive));
    // An overflow beside a cache with room would never be consulted.
    if (HasTable() && m_cache.HasRoom())
        RefillFromTable();
}

void TAlea::LoadFromMembers(const std::vector<TArchiveMember>& members, const TPartOpener& parts)
{
    const QString tableFile = PrepareLoad();
    TArchiveContents read = ReadMembers(members, parts);
    TakeContents(read, tableFile);
    // An overflow beside a cache with room would never be consulted.
    if (HasTable() && m_cache.HasRoom())
        RefillFromTable();
}

void TAlea::TakeContents(TArchiveContents& read, const QString& tableFile)
{
    const QString& base = read.base;

    // Everything read: the old table goes, the members take their places.
    m_overflow.Clear();
    if (m_table) {
        m_table->DeleteTable();
        m_table.reset();
    } else if (QFileInfo(tableFile).isFile() && !QFile::remove(tableFile)) {
        throw EInOutError(platform::FileEraseErrorText(tableFile));
    }
    // Only the table's files are used where they lie. What ".DIM", ".SIZ"
    // and ".LST" hold was read into the cube, and a save writes them anew
    // before it packs them.
    const QFileInfo tableInfo(tableFile);
    const QString tableStem = tableInfo.path() + QLatin1Char('/') + tableInfo.completeBaseName();
    const std::pair<const char*, QString> members[] = {
        {".DB", tableFile},
        {".MB", tableStem + QStringLiteral(".MB")},
        {".PX", tableStem + QStringLiteral(".PX")},
    };
    for (const auto& [extension, target] : members) {
        const auto held = read.held.find(base + QLatin1String(extension));
        if (held != read.held.end())
            platform::WriteFileBytes(target, held->second, platform::FileSync::None);
        else if (read.stage)
            read.stage->MoveOver(base + QLatin1String(extension), target);
    }

    if (read.cellSize) {
        m_cellSize = *read.cellSize;
        // A ".SIZ" without a default says nothing about it: the default the
        // owner set up stays, and only a stored one replaces it.
        if (read.storedDefault) {
            m_default = std::move(read.defaultValue);
            m_defaultRaw = read.defaultRaw;
        }
    }
    if (read.dimensions)
        m_dimensions->Take(std::move(*read.dimensions));
    m_cache = std::move(read.cache);
    m_cache.KeepRowCounts(m_overflow.RowPosition());
    if (read.hasTable) {
        m_table = MakeTable();
        OpenUnfiltered();
    }
    if (!read.overflow.Empty()) {
        m_overflow = std::move(read.overflow);
        // A cube that keeps its overflow in the table takes the records
        // there now.
        if (!m_overflowInMemory)
            SpillOverflow();
    }
}

} // namespace model
