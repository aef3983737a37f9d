#pragma once
// The cache of a cube (TAlea, alea.h): the cells a cube keeps in memory up
// to its capacity, in the bucket order of its ".LST" file.

#include "model/aleaobject.h"
#include "model/dimensions.h"
#include "platform/largepages.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

class QIODevice;

namespace model {

class TAlea;

// The cell kinds of a cube. Every cube of the system stores objects.
inline constexpr std::uint8_t kCellRaw = 0;
inline constexpr std::uint8_t kCellByte = 1;
inline constexpr std::uint8_t kCellReal = 2;
inline constexpr std::uint8_t kCellInteger = 3;
inline constexpr std::uint8_t kCellObject = 4;

// A cached cell as an enumeration of the cache shows it (THashList::First,
// Next) and as the resize event gets it.
struct THashElement {
    TAlea* cube = nullptr;
    std::uint8_t temporary = 0;
    TCoordinate coordinate;
    std::int32_t cellSize = 0;
    std::uint8_t kind = kCellObject;
    // The cell object (object kind): the cube's cached instance, which the
    // cube keeps in object form while the element is shown.
    TAleaObject* value = nullptr;
    // The value bytes of the other kinds, kept as read.
    QByteArray raw;
};

// The memory of a cache's table: a large one in large pages (see
// platform/largepages.h). Growing a large one hands its pages on to the end
// of the larger block instead of copying them, so that a growing table
// touches fresh memory once per byte rather than once per table it passes
// through.
class TTableBlock {
public:
    TTableBlock() = default;
    // Room for that many bytes, of undefined contents, 64-byte aligned.
    explicit TTableBlock(std::size_t bytes);
    ~TTableBlock() { Free(); }
    TTableBlock(TTableBlock&& other) noexcept;
    TTableBlock& operator=(TTableBlock&& other) noexcept;
    TTableBlock(const TTableBlock&) = delete;
    TTableBlock& operator=(const TTableBlock&) = delete;

    std::byte* get() const { return m_data; }
    void reset() noexcept { Free(); }
    // Whether Grow can keep this block's pages.
    bool Mapped() const { return m_mapped != 0; }
    // A mapped block of room for that many bytes (more than this block's)
    // whose bytes from `offset` on are this block's bytes; this block is
    // left empty. The bytes outside them are fresh.
    TTableBlock Grow(std::size_t bytes, std::size_t& offset);
    // The room a block for that many bytes has.
    static std::size_t RoomFor(std::size_t bytes);

private:
    void Free() noexcept;

    std::byte* m_data = nullptr;
    std::size_t m_mapped = 0; // the mapped length; 0 for a block of the heap
};

// The cache of a cube. Cells are kept in buckets: the bucket of a coordinate
// is the sum of its ids modulo capacity + 1, the remainder equal to the
// capacity sharing the last bucket; cells of a bucket form a chain in the
// order they were put. That order is the order of the ".LST" file.
//
// Memory: a cached cell is one entry of a fixed size in an open-addressing
// table, holding a small header, the coordinate and the value's stream form,
// so that a lookup waits for one read. The entry size is the first cell's;
// a cell of another id count or stream size keeps its coordinate and bytes in
// a block of an arena of large chunks, which its entry points to. A cell
// becomes an object (TAleaObject) only while someone holds it: TAlea::
// GetObject makes the object from the stream form through the cube's
// prototype, and when its last holder lets go (FreeIfOwned), the object's
// stream form goes back into the entry and the object goes. Holders of one
// cell share one instance. Cells of a cube without a prototype, and objects
// whose stream form cannot be read back, stay objects while they are cached.
// An entry keeps the stream form as it was stored or read; the ".LST" form
// holds what an object made from it writes, as when every cached cell was an
// object.
//
// The chain order is kept as a put counter per cell; enumeration and the
// ".LST" form sort by bucket and counter. What is cached where, and in which
// order, follows the bucket rule alone.
class THashList {
public:
    explicit THashList(TAlea* cube = nullptr) : m_cube(cube) {}
    ~THashList();
    THashList(THashList&&) noexcept;
    THashList& operator=(THashList&&) noexcept;
    THashList(const THashList&) = delete;
    THashList& operator=(const THashList&) = delete;

    std::int32_t Count() const { return m_count; }
    std::int32_t Capacity() const { return m_capacity; }
    std::int32_t BucketCount() const { return m_bucketCount; }
    bool HasRoom() const { return m_count < m_capacity; }

    // When n differs: capacity := n and n empty buckets are added. Cells
    // already cached would sit in buckets of the old rule: TAlea::SetCapacity
    // puts them anew.
    void SetCapacity(std::int32_t n);
    // -1 with no buckets and for a coordinate whose ids sum below 0.
    std::int32_t BucketOf(TCoordinateView coordinate) const;
    bool Contains(TCoordinateView coordinate) const;
    // Unlinks and frees the coordinate's cell. Its object, when a caller
    // still holds it, is handed over (see aleaobject.h).
    void Remove(TCoordinateView coordinate);
    // Enumeration in bucket order and chain order; nullptr at the end. The
    // element stays valid until the next call. Changing the cache ends an
    // enumeration.
    THashElement* First();
    THashElement* Next();
    // Frees every cell whose id at the position equals the id.
    void RemoveElementCells(int position, std::int32_t id);
    // Frees every cell; the buckets stay, empty.
    void ClearAll();
    // Frees every cell and drops the buckets (count and capacity 0).
    void Reset();

    // The ".LST" file form.
    QByteArray ToBytes() const;
    // The same written to the device in pieces, for a large cache; raises
    // EInOutError when the device takes less.
    void WriteBytes(QIODevice& device) const;
    // Reads a ".LST" file form into a new cache for a cube of the kind; kind
    // 4 cells are checked and later made through the prototype, which must
    // outlive the cache. Raises EInOutError for a bad form: a count or
    // length beyond what remains, more cells than the capacity, a record of
    // another kind, a value the prototype cannot read, a coordinate twice.
    static THashList FromBytes(const QByteArray& bytes, TAlea* cube, std::uint8_t kind,
                               const TAleaObject* prototype);

    // Frees a cell's object, or hands it over to the callers that hold it.
    static void ReleaseObject(std::unique_ptr<TAleaObject> object);

private:
    friend class TAlea;
    friend class TAleaObject;

    using Handle = std::uint32_t;
    static constexpr Handle kNoCell = 0xFFFFFFFFu;

    // Cell states.
    static constexpr std::uint8_t kLive = 0x01;      // in object form, in m_live
    static constexpr std::uint8_t kPinned = 0x02;    // the object form stays
    static constexpr std::uint8_t kCanonical = 0x04; // the bytes are what the object writes
    static constexpr std::uint8_t kExternal = 0x08;  // ids and bytes in an arena block

    // The head of a cell's entry; the ids (int32 each) and the value bytes
    // follow in the entry, or in an arena block whose handle follows
    // (kExternal).
    struct CellHeader {
        std::uint32_t order;
        std::int32_t bucket;
        std::int32_t cellSize;
        std::uint32_t size;
        std::uint16_t idCount;
        std::uint8_t kind;
        std::uint8_t state;
    };

    // Blocks in chunks, addressed by a handle of chunk number and offset;
    // freed blocks are reused by blocks of the same size.
    class Arena {
    public:
        std::uint32_t Allocate(std::uint32_t bytes);
        void Free(std::uint32_t handle, std::uint32_t bytes);
        std::byte* At(std::uint32_t handle) const
        {
            return m_chunks[handle >> kOffsetBits].data.get() + (std::size_t(handle & kOffsetMask) << 2);
        }
        void Clear();

    private:
        static constexpr int kOffsetBits = 18;
        static constexpr std::uint32_t kOffsetMask = (1u << kOffsetBits) - 1;
        static constexpr std::size_t kMaxChunk = std::size_t(4) << kOffsetBits; // 1 MiB
        static constexpr std::size_t kMaxChunks = std::size_t(1) << (32 - kOffsetBits);
        struct Chunk {
            std::unique_ptr<std::byte[]> data;
            std::size_t size = 0;
            std::size_t used = 0;
        };
        std::vector<Chunk> m_chunks;
        std::size_t m_total = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> m_free; // block size, first free block
    };

    // The cells in object form: handle -> object, open addressing. Few at a
    // time as a rule, but as many as callers hold.
    class LiveMap {
    public:
        TAleaObject* Find(Handle handle) const;
        void Insert(Handle handle, TAleaObject* object);
        // Room for that many without growing.
        void Reserve(std::size_t count);
        void Erase(Handle handle);
        std::size_t Size() const { return m_size; }
        // The objects, in no particular order.
        std::vector<TAleaObject*> Objects() const;
        void Clear();

    private:
        struct Entry {
            Handle handle;
            TAleaObject* object;
        };
        std::size_t Home(Handle handle) const
        {
            return std::size_t((std::uint64_t(handle) * 0x9E3779B97F4A7C15ull) >> 32) & (m_entries.size() - 1);
        }
        std::vector<Entry> m_entries; // a power of two, at most half used
        std::size_t m_size = 0;
    };

    // A cell taken out of the cache (TAlea::SetCapacity).
    struct TakenCell {
        TCoordinate coordinate;
        std::uint8_t kind = kCellObject;
        std::unique_ptr<TAleaObject> value;
    };

    std::byte* Entry(Handle handle) const { return m_entries.get() + std::size_t(handle) * m_entrySize; }
    CellHeader& Header(Handle handle) const { return *reinterpret_cast<CellHeader*>(Entry(handle)); }
    // The ids, then the value bytes.
    std::byte* Payload(Handle handle) const
    {
        std::byte* entry = Entry(handle);
        if (reinterpret_cast<const CellHeader*>(entry)->state & kExternal) {
            std::uint32_t block;
            std::memcpy(&block, entry + sizeof(CellHeader), sizeof(block));
            return m_arena.At(block);
        }
        return entry + sizeof(CellHeader);
    }
    const std::int32_t* Ids(Handle handle) const { return reinterpret_cast<const std::int32_t*>(Payload(handle)); }
    TCoordinateView CoordinateOf(Handle handle) const { return {Ids(handle), Header(handle).idCount}; }
    char* Bytes(Handle handle) const
    {
        return reinterpret_cast<char*>(Payload(handle) + 4 * std::size_t(Header(handle).idCount));
    }
    // The entry a hash starts at: the hash scaled to the table, so that the
    // entries sit in the order of their hashes, give or take a run, and the
    // table grows by one pass over both tables.
    std::size_t Home(std::uint32_t hash) const { return std::size_t((std::uint64_t(hash) * m_entryCount) >> 32); }
    std::size_t After(std::size_t index) const { return index + 1 == m_entryCount ? 0 : index + 1; }
    // 0 marks a free entry.
    static std::uint8_t TagOf(std::uint32_t hash) { return std::uint8_t(0x80 | (hash & 0x7F)); }
    bool FitsInline(std::size_t ids, std::size_t size) const { return ids == m_inlineIds && size == m_inlineSize; }
    std::uint32_t ExternalBlock(Handle handle) const
    {
        std::uint32_t block;
        std::memcpy(&block, Entry(handle) + sizeof(CellHeader), sizeof(block));
        return block;
    }
    void SetExternalBlock(Handle handle, std::uint32_t block) const
    {
        std::memcpy(Entry(handle) + sizeof(CellHeader), &block, sizeof(block));
    }
    std::ptrdiff_t FindSlot(TCoordinateView coordinate, std::uint32_t hash) const;
    // Starts loading the coordinate's first tag and entry; answers the hash.
    std::uint32_t Prefetch(TCoordinateView coordinate) const;
    // Only the tags, for a caller that asks for the entry later.
    std::uint32_t PrefetchTags(TCoordinateView coordinate) const;
    // Counts the cells by the hash of their row (their ids but the one at
    // the position, as the overflow's rows go), so that a cache asked for
    // a row's cells answers at once that it has none of them.
    void KeepRowCounts(std::size_t position);
    // False when no cell of the row with that hash is cached.
    bool MayHoldRow(std::uint32_t rowHash) const
    {
        return m_count != 0 && (m_rowPresent.empty() || m_rowPresent[rowHash >> kRowCountShift] != 0);
    }
    void CountRow(TCoordinateView coordinate, int change);
    // Once the tags are loaded: starts loading the entry of the first tag
    // that matches the hash.
    void PrefetchBlock(std::uint32_t hash) const;
    Handle FindCell(TCoordinateView coordinate) const;
    void EraseSlot(std::size_t index);
    // Room for that many cells; a new table takes its entry size from a
    // cell of that many ids and bytes.
    void Reserve(std::size_t cells, std::size_t ids, std::size_t size);
    void FreeTable();
    std::uint32_t NextOrder();
    // The handles in bucket order and chain order.
    std::vector<Handle> Ordered() const;
    // Puts a block for a cell absent from the cache; false as Put would.
    bool PutBytes(TCoordinateView coordinate, std::uint8_t kind, std::int32_t cellSize, const char* data,
                  std::size_t size, std::uint8_t state);
    bool PutBytes(TCoordinateView coordinate, std::uint32_t hash, std::uint8_t kind, std::int32_t cellSize,
                  const char* data, std::size_t size, std::uint8_t state);
    // Replaces a cell's value bytes; the cell keeps its entry (the handle
    // answered is the same).
    Handle ReplaceBytes(Handle handle, const char* data, std::size_t size);
    // Moves an entry into a free one.
    void MoveCell(Handle from, Handle to);
    void Unlink(Handle handle);
    TAleaObject* LiveObject(Handle handle) const;
    // The cached instance, one holder more; made from the bytes when needed.
    TAleaObject* Hold(Handle handle);
    // Called by TAleaObject::FreeIfOwned when the last holder is done.
    void GiveBack(TAleaObject* object);
    void EndEnumeration();
    THashElement* Show(Handle handle);
    // The object form's data as the prototype reads it (raises as
    // ReadFromBuffer does); a spare object of the prototype's class.
    TAleaObject& Spare() const;
    void Check(const char* data, std::size_t size) const;
    // The stream form the cell's object writes.
    QByteArray ValueOf(Handle handle) const;

    // --- for TAlea
    void SetPrototype(const TAleaObject* prototype) { m_prototype = prototype; }
    // Stores a cell made from a stream form; the cell size as old cubes kept
    // it (the stream size of the object read from it). Without a prototype
    // the cell is an object of the class of `classOf`. False as Put would.
    bool AddObject(TCoordinateView coordinate, const QByteArray& buffer, const TAleaObject* classOf);
    bool AddObject(TCoordinateView coordinate, std::uint32_t hash, const QByteArray& buffer,
                   const TAleaObject* classOf);
    // A cached cell is rebuilt from the stream form (holders keep the
    // instance); otherwise, while the cache has room, a cell is added as
    // AddObject does. False when the cell is not cached.
    bool StoreObject(TCoordinateView coordinate, std::uint32_t hash, const QByteArray& buffer,
                     const TAleaObject* classOf);
    TAleaObject* HoldObject(TCoordinateView coordinate, std::uint32_t hash);
    // Capacity := n (as SetCapacity) and every cell put anew in enumeration
    // order; the cells beyond the capacity are taken out and answered.
    std::vector<TakenCell> Reput(std::int32_t n);
    // Calls the event on every cached object, in enumeration order, and sets
    // its cell size.
    void ResizeObjects(const std::function<void(const THashElement*, TAleaObject&)>& event, std::int32_t cellSize);
    // Calls visit on every cached object, in enumeration order; no cell and
    // no enumeration changes.
    void VisitObjects(const std::function<void(const TAleaObject&)>& visit);

    TAlea* m_cube;
    const TAleaObject* m_prototype = nullptr;
    std::int32_t m_count = 0;
    std::int32_t m_capacity = 0;
    std::int32_t m_bucketCount = 0;
    std::uint32_t m_nextOrder = 0;
    // The entries and their tags (0: free; else the hash's low bits), at
    // most 7/8 used, no more than the capacity needs.
    TTableBlock m_entries;
    std::unique_ptr<std::uint8_t[]> m_tags;
    std::size_t m_entryCount = 0;
    std::size_t m_entrySize = 0;
    std::size_t m_inlineIds = 0;
    std::size_t m_inlineSize = 0;
    Arena m_arena;
    // Cells by the high bits of their hash (at most 255: then for good), so
    // that a lookup of a coordinate that is not cached ends early as a rule.
    // Counted anew whenever the table grows; their number grows with it.
    std::vector<std::uint8_t> m_present;
    int m_presentShift = 32;
    // Cells by the high bits of their row's hash (at most 255: then for
    // good); empty while rows are not counted, and while a list that counts
    // them holds no cell yet: most cubes of a load or a calculation stay
    // small or empty, and the counters take 64 KiB.
    static constexpr int kRowCountShift = 16;
    std::vector<std::uint8_t> m_rowPresent;
    bool m_countsRows = false;
    std::size_t m_rowPosition = 0;
    LiveMap m_live;
    mutable std::unique_ptr<TAleaObject> m_spare;
    // Enumeration.
    std::vector<Handle> m_enumOrder;
    std::size_t m_enumPos = 0;
    bool m_enumerating = false;
    THashElement m_enumElement;
    TAleaObject* m_enumHeld = nullptr;
};

// The resize event: converts one cell to a new cell size. oldCell is the
// cached cell being converted, nullptr for the default and table records.
using TResizeCellEvent =
    std::function<void(const THashElement* oldCell, TAleaObject& cell, int oldSize, int newSize)>;

} // namespace model
