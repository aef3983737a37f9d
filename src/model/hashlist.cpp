#include "model/hashlist.h"

#include "model/aleacells.h"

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

using namespace cells;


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

void THashList::VisitObjects(const std::function<void(const TAleaObject&)>& visit)
{
    for (Handle handle : Ordered()) {
        TAleaObject* object = Hold(handle);
        if (!object)
            continue;
        TAleaObjectRef release(object);
        visit(*object);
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
} // namespace model
