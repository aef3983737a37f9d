#pragma once
// The cell store: a sparse multidimensional cube. A cell is addressed by a
// coordinate (one element id per dimension of the cube's TDimensionList,
// dimensions.h); only values that differ from the cube's default are kept.
// Up to the capacity they sit in the in-memory cache (THashList); beyond it
// in the overflow table, a table on the alias of the cube's folder (the
// model's TvrBase, handed in with the set-up) with one integer field
// per dimension (named as the dimension) and the blob field "CELL". On disk a
// cube is one packed archive (archive.h) named after the table with ".ALE".
//
// Every read goes through TAlea::GetObject and every write through
// TAlea::SetObject, under the ownership protocol told in aleaobject.h.
//
// Invariants:
// - a coordinate is stored at most once: in the cache or in the table;
// - the table holds records only while the cache is full;
// - a cube keeps its overflow either in the table or in memory
//   (TAleaSetup::overflowInMemory), never in both;
// - cached objects belong to the cache (owned flag clear); objects handed out
//   from the table or cloned from the default are owned by the caller.
//
// Files in the cube's folder, named by the table's base name:
// ".SIZ"  0 int32 cell size; 4 uint8 1 when a default is set, else 0;
//         5 only then: the default's stream form (cell-size bytes; kinds 1 to
//         3: 1, 6, 4 bytes)
// ".LST"  0 int32 cell count N; 4 int32 capacity; 8 int32 bucket count;
//         12 N cell records in bucket order and chain order, each: uint8
//         temporary flag (0), uint8 coordinate count k, k int32 ids, int32
//         cell size (kinds 0 and 4; 0 for kinds 1 to 3), uint8 kind, the
//         value (kind 0: cell-size bytes; 1: 1 byte; 2: 6 bytes; 3: 4 bytes;
//         4: the object's stream form, cell-size bytes)
// ".DB"   the overflow table
// ".OVF"  the overflow block: the overflow kept in memory as one compact,
//         sorted, checked block, in place of the table (only a snapshot's
//         archive, see TArchiveSnapshot, writes it):
//          0  4  "OVFB"
//          4  2  uint16 version, 1
//          6  2  uint16 k: ids of every coordinate (at least 1)
//          8  2  uint16 s: the position whose id runs along a row (below k)
//         10  2  uint16 f: fields of a stream form (1 to 8)
//         12  4  uint32 R rows
//         16  4  uint32 N records (at least R; R is 0 exactly when N is)
//         20  4  uint32 L: bytes of the body
//         24  4  uint32 CRC-32 (IEEE, as zip) of the body
//         28  2f uint16 widths of the fields, their sum the size of every
//                record's stream form
//         the body, column after column:
//           k - 1 columns of R int32: the rows' ids but the one at s, in
//             position order; rows in strictly ascending order of them
//           R uint32: each row's records (at least 1, their sum N)
//           N int32: each record's id at s, row after row, strictly
//             ascending within a row
//           N uint8: each record's fields that are not all zero (bit j:
//             field j)
//           per field j: the values of the records whose bit j is set, w_j
//             bytes each, in record order
//         A block that fails a check, of another version or of a layout
//         the cube does not take (k, s, the stream forms' size) is a bad
//         archive. Read, its records become the overflow kept in memory, in
//         the block's order; the table is built from them only when asked
//         for.
// ".ALE"  a packed archive with an empty signature, an empty second block,
//         no information record and no compression, of the ".DIM" file (only
//         for the cube's own dimension list), ".SIZ", ".LST" and the table's
//         files as far as they exist, or ".OVF" in their place.
//
// Counts and lengths read from these files are checked against what remains;
// a bad archive raises platform::EInOutError and leaves the cube as it was.
//
// Only the user-interface thread uses cubes; there is no locking.

#include "model/aleaobject.h"
#include "model/dimensions.h"
#include "platform/db/table.h"
#include "platform/largepages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

class QIODevice;

namespace model {

class TAlea;
struct TArchiveMember;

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

// Where a snapshot's pack writes a cube's overflow kept in memory that is not
// to travel inside the cube's archive, which no member may take past 2 GiB:
// in pieces, each a checked overflow block of at most pieceRecords records,
// compressed by the fast encoder, in files of at most partBytes bytes (a
// piece larger alone fills a file of its own), named stem + "_" + number +
// ".OVF" in folder. The archive then holds the files' list (".OVP") instead
// of the block. Layout of a file, little-endian, per piece:
//   0  4  uint32 the block's size
//   4  4  uint32 the stored size s
//   8  s  the block compressed (lzss.h)
// The list (".OVP"):
//   0  4  "OVFP"
//   4  2  uint16 version (1)
//   6  2  uint16 number of files n
//   8  8  uint64 records in all pieces together
//  16     per file: uint64 its size, uint8 name length, the name (ASCII)
struct TOverflowParts {
    QString folder;
    QString stem;
    qint64 partBytes = qint64(1) << 30;
    std::size_t pieceRecords = std::size_t(1) << 18;
    // The files the pack wrote, in order.
    QStringList written{};
};

// Opens a file of an overflow's parts by its name (TOverflowParts); nullptr
// when there is none.
using TPartOpener = std::function<std::unique_ptr<QIODevice>(const QString& name)>;

// A cube's set-up in one piece, applied in the order of the set-up calls
// (see TAlea). Every member has an initializer, so that a caller names only
// what it sets.
struct TAleaSetup {
    // The alias the overflow table lives on; as SetBase.
    platform::db::Database* base{};
    // Empty keeps "ALEA.DB"; otherwise as SetTableName.
    QString tableName{};
    QString folder{};
    // A list shared with other cubes; null: the cube's own list.
    std::shared_ptr<TDimensionList> dimensions{};
    // Added, in this order, to the list the cube uses.
    QStringList dimensionNames{};
    std::uint8_t cellType = kCellObject;
    // The prototype of object cells.
    std::unique_ptr<TAleaObject> objectClass{};
    // Null: for object cells a fresh objectClass->Create().
    std::unique_ptr<TAleaObject> defaultValue{};
    std::int32_t capacity = 0;
    // The overflow stays in memory until the cube's files are written or its
    // table is asked for (see TAlea::OverflowInMemory).
    bool overflowInMemory = false;
    // The position whose ids run along the rows its users fill (a cube's
    // periods): the overflow kept in memory keeps the other ids of a row
    // once. -1: the last position.
    int rowPosition = -1;
    // The table is known not to exist (its name was just found free): the
    // set-up looks for no table file to open.
    bool newTable = false;
};

class TAlea {
public:
    // Kind 0, no default, an own dimension list, table "ALEA.DB", an empty
    // cache of capacity 0, empty folder, cell size 0, no table, no prototype.
    TAlea();
    // A cube set up in one step: the set-up calls below with the setup's
    // values, and AddDimension for its dimension names after the list.
    explicit TAlea(TAleaSetup setup);
    // Clears the cube (deleting its overflow table's file), then frees the
    // cache, the table object, the default and the prototype.
    ~TAlea();
    TAlea(const TAlea&) = delete;
    TAlea& operator=(const TAlea&) = delete;

    // --- set-up, in this order: SetBase, SetTableName, SetPath,
    // SetDimensionList, SetCellType(4), SetObjectClass, SetDefaultValue,
    // SetCapacity.

    // The alias whose folder holds the cube's folder: the overflow table
    // lives on it. A cube without one raises platform::EDatabaseError when
    // its overflow must reach a table.
    void SetBase(platform::db::Database* base) { m_base = base; }

    // The text from the first "." on is cut and ".DB" appended.
    void SetTableName(const QString& name);
    const QString& GetTableName() const { return m_tableName; }
    QString GetTableBaseName() const;
    // A missing trailing separator is added. When the folder differs it is
    // stored; when the table file exists there, the table object is pointed
    // at it and opened unfiltered.
    void SetPath(const QString& folder);
    const QString& GetFolder() const { return m_folder; }
    // Ignored for nullptr or the current list. The cube uses the given list
    // and registers with it; its own list goes.
    void SetDimensionList(std::shared_ptr<TDimensionList> list);
    TDimensionList& GetDimensionList() const { return *m_dimensions; }
    const std::shared_ptr<TDimensionList>& GetDimensionListPtr() const { return m_dimensions; }
    bool OwnsDimensionList() const { return m_ownDimensions; }
    // Sets the kind; the default becomes none.
    void SetCellType(std::uint8_t kind);
    std::uint8_t GetCellType() const { return m_kind; }
    // Object kind only, and only while no prototype exists: the prototype
    // becomes the given object, the cell size its stream size.
    void SetObjectClass(std::unique_ptr<TAleaObject> prototype);
    template <class T>
    void SetObjectClass() { SetObjectClass(std::make_unique<T>()); }
    const TAleaObject* GetPrototype() const { return m_prototype.get(); }
    // The default becomes this object; the cube keeps it until a loaded
    // default replaces it (a ".SIZ" without one leaves it), or the cube is
    // freed.
    void SetDefaultValue(std::unique_ptr<TAleaObject> value);
    const TAleaObject* GetDefaultValue() const { return m_default.get(); }
    // When n differs from the capacity: capacity := n, n buckets added.
    // Cells already stored keep their place in the cube: cached cells move to
    // their new buckets, cells beyond a smaller capacity go to the table, and
    // a larger capacity takes records from the table into the cache.
    void SetCapacity(std::int32_t n);
    std::int32_t GetCapacity() const { return m_cache.Capacity(); }
    // Object kind: the resize event, when set, converts the default first.
    void SetCellSize(std::int32_t n);
    // The cell size (kinds 1, 2, 3: 1, 6, 4).
    std::int32_t GetCellSize() const;
    TResizeCellEvent OnResizeCell;

    // folder + base name + ".ALE".
    QString GetArchiveName() const;
    // The table file: folder + table name.
    QString GetTableFileName() const;
    const THashList& Cache() const { return m_cache; }
    // Cells held in memory: the cache's and the overflow's kept beside it.
    std::size_t CellsInMemory() const { return std::size_t(m_cache.Count()) + m_overflow.Size(); }

    // --- cells
    bool IsValidCoordinate(TCoordinateView coordinate) const;
    // The object at the coordinate, a clone of the default (withDefault), or
    // nullptr; object kind only. See the protocol in aleaobject.h.
    TAleaObject* GetObject(TCoordinateView coordinate, bool withDefault);
    TAleaObject* GetObject(std::initializer_list<std::int32_t> coordinate, bool withDefault)
    {
        return GetObject(TCoordinateView(coordinate.begin(), coordinate.size()), withDefault);
    }
    // Stores a copy of the object, or removes the cell for nullptr or a value
    // equal to the default; object kind only. Invalid coordinates are ignored.
    void SetObject(TCoordinateView coordinate, const TAleaObject* object);
    void SetObject(std::initializer_list<std::int32_t> coordinate, const TAleaObject* object)
    {
        SetObject(TCoordinateView(coordinate.begin(), coordinate.size()), object);
    }
    // --- cells changed in their stream form
    // For a caller that knows its cells' stream form and changes many of
    // them: the cube changes the bytes where it keeps them, without objects,
    // with the same result, byte for byte, as the object route (GetObject,
    // a change, SetObject when the cell is a copy or equals the default).
    //
    // Starts loading what a lookup of the coordinate reads and answers the
    // coordinate's hash for EditCell. A caller going through many cells asks
    // a few cells ahead.
    std::uint32_t PrefetchCell(TCoordinateView coordinate) const;
    // Later, when those loads are done: starts loading the cell itself.
    void PrefetchCellData(std::uint32_t hash) const;
    // What an edit did to the stream form it was given.
    enum class TCellEdit : std::uint8_t {
        Changed,  // changed in place (the size stays)
        Default,  // the cell now equals the default
        Declined, // nothing changed
    };
    // Calls edit(char* bytes, std::size_t size) on the stream form of the
    // cell at the coordinate, or on the default's when no cell is stored,
    // and stores the result as SetObject would: a changed cell keeps its
    // place in the cache or the overflow kept in memory, a new cell is added
    // as SetObject adds one, a cell that equals the default goes. An invalid
    // coordinate changes nothing. Answers false, with nothing changed, when
    // the edit declines or the cell is not kept as bytes: another kind, no
    // prototype or default, a cell that a caller holds in object form, an
    // overflow in the table; the caller then takes the object route. The
    // hash is PrefetchCell's.
    template <class Edit>
    bool EditCell(TCoordinateView coordinate, std::uint32_t hash, Edit&& edit)
    {
        // Typed, and one indirect call per cell, whatever the callable.
        struct Editor final : TCellEditor {
            explicit Editor(Edit& e) : edit(e) {}
            TCellEdit Apply(char* bytes, std::size_t size) override { return edit(bytes, size); }
            Edit& edit;
        } editor(edit);
        return EditCellBytes(coordinate, hash, editor);
    }

    // EditCell on the cells of a run, one after another: the coordinate
    // with ids[k] at the position, edited by edit(k, bytes, size). Answers
    // how many cells it took, in order: fewer than all where EditCell would
    // answer false for the next, which the caller then takes by the object
    // route before it goes on with the rest.
    template <class Edit>
    std::size_t EditCellRun(TCoordinateView coordinate, std::size_t position, std::span<const std::int32_t> ids,
                            Edit&& edit)
    {
        struct Editor final : TCellRunEditor {
            explicit Editor(Edit& e) : edit(e) {}
            TCellEdit Apply(std::size_t k, char* bytes, std::size_t size) override { return edit(k, bytes, size); }
            Edit& edit;
        } editor(edit);
        return EditCellRunBytes(coordinate, position, ids, editor);
    }
    // Starts loading what EditCellRun on the run reads. A caller going
    // through many runs asks a run ahead.
    void PrefetchRun(TCoordinateView coordinate, std::size_t position, std::span<const std::int32_t> ids) const;

    // What ReadCell found.
    enum class TCellRead : std::uint8_t {
        Absent, // no cell is stored there, or the coordinate is invalid
        Read,   // read was given the cell's stream form
        Object, // the cell is not kept as bytes: the caller takes GetObject
    };
    // Calls read(const char* bytes, std::size_t size) with the stream form
    // of the cell at the coordinate, where the cube keeps it as the bytes
    // its object would write: what GetObject(coordinate, false) hands out,
    // without making the object. Answers Object where GetObject must: a
    // cell a caller holds in object form, one in the overflow table.
    template <class Read>
    TCellRead ReadCell(TCoordinateView coordinate, Read&& read)
    {
        struct Reader final : TCellReader {
            explicit Reader(Read& r) : read(r) {}
            void Apply(const char* bytes, std::size_t size) override { read(bytes, size); }
            Read& read;
        } reader(read);
        return ReadCellBytes(coordinate, reader);
    }

    // ReadCell on the cells of a run, one after another: the coordinate
    // with ids[k] at the position, each given to read(k, found, bytes, size)
    // with found Read (its stream form) or Absent (bytes nullptr). Answers
    // how many cells it took, in order: fewer than all where ReadCell would
    // answer Object for the next, which the caller then takes by GetObject
    // before it goes on with the rest.
    template <class Read>
    std::size_t ReadCellRun(TCoordinateView coordinate, std::size_t position, std::span<const std::int32_t> ids,
                            Read&& read)
    {
        struct Reader final : TCellRunReader {
            explicit Reader(Read& r) : read(r) {}
            void Apply(std::size_t k, TCellRead found, const char* bytes, std::size_t size) override
            {
                read(k, found, bytes, size);
            }
            Read& read;
        } reader(read);
        return ReadCellRunBytes(coordinate, position, ids, reader);
    }

    // Removes every cell; the overflow table's file is deleted.
    void Clear();
    // Closes the overflow table when it is open.
    void CloseTable();
    // An overflow exists: the table, or records kept in memory.
    bool HasTable() const { return m_table != nullptr || !m_overflow.Empty(); }
    // The widths of the fields a cell's stream form is made of, for the
    // overflow block of a snapshot; none: one field of the whole form.
    void SetValueFields(std::vector<std::uint16_t> widths) { m_valueFields = std::move(widths); }
    // Records in the overflow table (0 without one).
    int TableRecordCount();
    // With the set-up's overflowInMemory, the cells beyond the capacity are
    // kept in memory, in the order the table would hold them, and reach the
    // table only when the cube's files are written (SaveToArchive) or the
    // table is asked for (TableRecordCount, ResizeCells, DeleteElement). What
    // is cached, what overflows and in which order stay as with the table; a
    // cube that fills and drains its overflow never touches the database.
    // A cube whose table exists (written, or loaded) goes on with the table.
    bool OverflowInMemory() const { return m_overflowInMemory; }
    // Converts every cell to a new cell size; without a resize event the cube
    // is cleared.
    void ResizeCells(std::int32_t newSize);

    // --- dimensions
    void AddDimension(const QString& name);
    // Adds (id, name) to the element's dimension when it belongs to the
    // cube's list and the id is new; the element is freed in every case.
    void AddElement(std::unique_ptr<TElement> element);
    std::unique_ptr<TElement> NewElement(const QString& dimensionName, std::int32_t id, const QString& name);
    // Removes the element (own list only) and every cell on it, cached or in
    // the table; then refills the cache from the table.
    void DeleteElement(const QString& dimensionName, std::int32_t id);

    // --- files
    // Loads the cube from its ".ALE" file; a missing archive leaves the cube
    // empty. A ".SIZ" with a default replaces the current one; without one
    // the configured default stays. A bad archive raises EInOutError and
    // changes nothing.
    void LoadFromArchive(bool eraseArchive);
    // Reads the ".ALE" file as LoadFromArchive does and raises what it would
    // raise, but changes nothing: the check of a file before it replaces
    // what is loaded.
    void CheckArchive();
    // Loads the cube from the members of its ".ALE" file held in memory,
    // named as in the archive, with the checks and effects of LoadFromArchive
    // (errors name the ".ALE" file). Only the table's members are written
    // out, for the table engine to read them; members of other names are
    // ignored, and of members of one name the last counts.
    // An overflow kept in parts (".OVP") is read through parts.
    void LoadFromMembers(const std::vector<TArchiveMember>& members, const TPartOpener& parts = {});
    // Writes the member files and packs them into the ".ALE" file; with the
    // flag the member files are erased. The table is closed afterwards and
    // opens again when it is asked for.
    void SaveToArchive(bool eraseFiles);

    // What SaveToArchive would pack, taken now and packed later, on another
    // thread, while the cube goes on as before (its overflow stays in
    // memory, nothing of it changes). See TArchiveSnapshot below.
    class TArchiveSnapshot;
    // How a snapshot holds the overflow kept in memory.
    enum class TSnapshotOverflow : std::uint8_t {
        Copied, // a copy of its own: the cube may change before the pack
        // The cube's own, read by the pack: the caller keeps the cube's
        // cells as they are, and the cube alive, until the pack is done.
        // Nothing is copied, which a large overflow has no memory for.
        Frozen,
    };
    // Writes the members that are quick to write into folder (an existing
    // folder of the caller's own), copies the table's file there when the
    // cube has one, and holds the overflow kept in memory as told. The
    // table is closed afterwards, as after SaveToArchive. Raises EInOutError
    // when a member cannot be written; the cube stays as it was.
    std::unique_ptr<TArchiveSnapshot> SnapshotArchive(const QString& folder,
                                                      TSnapshotOverflow overflow = TSnapshotOverflow::Copied);

private:
    // The alias of the overflow table; raises platform::EDatabaseError for a
    // cube without one.
    platform::db::Database& Base() const;

    struct TArchiveContents;
    // The archive unpacked into a staging folder and read in full; raises
    // EInOutError for a bad one.
    TArchiveContents ReadArchive(const QString& archive);
    // The members held in memory, the table's staged; read as ReadArchive
    // reads an archive.
    TArchiveContents ReadMembers(const std::vector<TArchiveMember>& members, const TPartOpener& parts);
    // Reads and checks the staged or held members of read; an overflow in
    // parts through parts.
    void ReadContents(TArchiveContents& read, const QString& shownName, const TPartOpener& parts = {});
    // Closes the table for a load; answers the path of its file.
    QString PrepareLoad();
    // Puts what was read in place of what is loaded.
    void TakeContents(TArchiveContents& read, const QString& tableFile);

    // The overflow kept in memory: records in the order they were added (the
    // table's row order), a changed record keeping its place, found through
    // an open-addressing index.
    //
    // Memory: cells that differ only at the row position (a cube's periods)
    // form a row, whose other ids are kept once; a record holds its row's
    // number, its id at the row position and where its stream form lies. A
    // stream form is kept without its zero words: a header word with its
    // size and a mask of the 4-byte words that are not 0, then those words.
    // The index: each row keeps a directory of its groups, a group holding
    // the records of eight neighbouring ids of the row. A row is found once
    // for a run of its cells, its groups without a hash; groups, records and
    // stream forms are added in order, so that a row booked cell after cell
    // reads memory it has just read.
    class MemoryOverflow {
    public:
        // The position whose ids run along a row; a coordinate with fewer
        // ids takes its last one.
        void SetRowPosition(std::size_t position) { m_rowPosition = position; }
        bool Empty() const { return m_live == 0; }
        std::size_t Size() const { return m_live; }
        // The record of the coordinate, or kNone.
        std::uint32_t Locate(TCoordinateView coordinate) const;
        // The record's stream form.
        std::size_t SizeOf(std::uint32_t record) const;
        void Read(std::uint32_t record, char* bytes) const;
        // Replaces the record's stream form; the record keeps its place.
        void Write(std::uint32_t record, const char* bytes, std::size_t size);
        // Replaces the record's bytes, or adds a record at the end.
        void Put(TCoordinateView coordinate, const char* bytes, std::size_t size);
        void Erase(TCoordinateView coordinate);
        // Takes the first record out; false when there is none.
        bool TakeFirst(TCoordinate& coordinate, QByteArray& bytes);
        // Calls f(coordinate, bytes) for every record, in order.
        void ForEach(const std::function<void(TCoordinateView, const QByteArray&)>& f) const;
        // The records, their stream forms and their rows' groups, without
        // the rest of the index: a copy that ForEach, WriteBlock, WriteParts,
        // Size and Empty serve, and nothing else.
        MemoryOverflow CopyRecords() const;
        // The bytes the records, rows and stream forms take.
        std::size_t RecordBytes() const;
        void Clear();
        // Starts loading the index where the coordinate's cell would be.
        void Prefetch(TCoordinateView coordinate) const;
        // Writes the live records as an overflow block (".OVF"), their stream
        // forms cut into fields of these widths (none: one field of the
        // whole form). False, with nothing written, when they do not make
        // one: coordinates of differing id counts, stream forms of another
        // size. Raises EInOutError when the device takes less.
        bool WriteBlock(QIODevice& device, std::span<const std::uint16_t> fields) const;
        // Reads an overflow block into this overflow, which is empty, for
        // coordinates of idCount ids. Raises EInOutError for a bad block and
        // for a record whose coordinate taken(coordinate) answers true for
        // (a cell stored elsewhere already); the overflow is then empty.
        void ReadBlock(const QByteArray& block, std::size_t idCount,
                       const std::function<bool(TCoordinateView)>& taken);
        // Writes the live records as pieces into files (see TOverflowParts),
        // reading nothing but the records and their index: no copy of them
        // is made, only one piece at a time. Answers the list (".OVP") and
        // fills parts.written; an empty list, with nothing written, where
        // WriteBlock would answer false. Raises EInOutError when a file
        // cannot be written.
        QByteArray WriteParts(TOverflowParts& parts, std::span<const std::uint16_t> fields) const;
        // Reads the pieces of the list (".OVP") through parts into this
        // overflow, which is empty, as ReadBlock reads a block; a few pieces
        // are unpacked at once on threads of their own and taken in their
        // order, each held only until it is taken. Raises EInOutError for a
        // bad list, file or piece; the overflow is then empty.
        void ReadParts(const QByteArray& list, const TPartOpener& parts, std::size_t idCount);

        static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

        // The cells of one row, one after the other: the row is looked up
        // once. A reference goes stale when rows are added or cleared, and
        // is then looked up again.
        std::size_t RowPosition() const { return m_rowPosition; }
        // Where a coordinate splits into its row and its column.
        std::size_t SplitAt(std::size_t count) const { return std::min(m_rowPosition, count - 1); }
        struct TRowRef {
            std::uint32_t row = kNone; // kNone: the row has no record
            std::uint32_t hash = 0;
            std::uint64_t generation = ~std::uint64_t(0);
        };
        // Locate, for a coordinate of the row.
        std::uint32_t LocateInRow(TRowRef& row, TCoordinateView coordinate) const;
        // Put, for a coordinate of the row that has no record.
        void AddToRow(TRowRef& row, TCoordinateView coordinate, const char* bytes, std::size_t size);
        // The row's hash, as a cache counts its rows (THashList::KeepRowCounts).
        std::uint32_t HashOfRow(TRowRef& row, TCoordinateView coordinate) const
        {
            RefreshRow(row, coordinate);
            return row.hash;
        }
        // Starts loading the index where the row's cells at the columns
        // would be.
        void PrefetchRow(TCoordinateView coordinate, std::span<const std::int32_t> columns) const;

    private:
        struct Record {
            std::uint32_t row;
            std::int32_t column;
            std::uint32_t value; // the stream form's first word; kNone once the record is gone
        };
        struct Row {
            std::uint32_t start; // the first id in m_rowIds
            std::uint32_t hash;
            std::uint32_t count; // ids of the whole coordinate
            // The row's groups: m_directory[dir, dir + groups), by high;
            // room for that many there.
            std::uint32_t dir;
            std::uint32_t groups;
            std::uint32_t room;
        };
        void RefreshRow(TRowRef& row, TCoordinateView coordinate) const;
        // The block of WriteBlock: the live records' rows in the order of
        // their ids, and per row its count of live records.
        struct TBlockRows {
            std::vector<std::uint32_t> rows;
            std::vector<std::uint32_t> counts; // by row number
            std::size_t valueSize = 0;
            std::size_t idCount = 0;
            std::vector<std::uint16_t> widths;
        };
        bool BlockRows(std::span<const std::uint16_t> fields, TBlockRows& out) const;
        // Appends the block of rows[first, last) of out to bytes.
        void AppendBlock(const TBlockRows& out, std::size_t first, std::size_t last, std::vector<char>& bytes) const;
        // A block checked and unpacked into the forms the overflow keeps,
        // row after row, ready to be appended. ParseBlock touches nothing of
        // the overflow, so that the pieces of a large one are unpacked on
        // other threads while the overflow takes the pieces before them.
        struct TParsedBlock {
            std::size_t keyIds = 0;
            std::vector<std::int32_t> keys;      // each row's ids but its column, row after row
            std::vector<std::uint32_t> hashes;   // each row's
            std::vector<std::uint32_t> counts;   // each row's records
            std::vector<std::int32_t> columns;   // each record's, ascending within its row
            std::vector<std::uint32_t> words;    // the records' stream forms, one after the other
            std::vector<std::uint32_t> ends;     // where each record's stream form ends in words
        };
        // Raises EInOutError for a bad block.
        static void ParseBlock(const char* data, std::size_t size, std::size_t idCount, std::size_t split,
                               TParsedBlock& out);
        // Adds the parsed records behind those there are; its rows must
        // follow the last row read (previous, its key ids). Answers the
        // records added.
        std::size_t AppendParsed(const TParsedBlock& block, std::size_t idCount,
                                 const std::function<bool(TCoordinateView)>& taken, TCoordinate& previous);
        std::uint32_t FindRow(TCoordinateView coordinate, std::size_t split, std::uint32_t hash) const;
        // FindRow, trying the memo first (which a found row becomes); the
        // row's hash in rowHash.
        std::uint32_t LookUpRow(TCoordinateView coordinate, std::size_t split, std::uint32_t& rowHash,
                                std::uint32_t& memo) const;
        std::uint32_t AddRow(TCoordinateView coordinate, std::size_t split, std::uint32_t hash);
        bool RowMatches(std::uint32_t row, TCoordinateView coordinate, std::size_t split) const;
        void InsertRowSlot(std::uint32_t row);
        // Room for one more row of idCount ids, its hash slots grown when
        // they are half full; std::bad_alloc past the index's limits.
        void MakeRoomForRow(std::size_t idCount);
        // The records of kGroupSize neighbouring columns of a row (column >>
        // kGroupBits, their high, the same); kNone where none.
        static constexpr int kGroupBits = 3;
        static constexpr std::uint32_t kGroupSize = 1u << kGroupBits;
        struct Group {
            std::uint32_t records[kGroupSize];
        };
        struct DirEntry {
            std::int32_t high;
            std::uint32_t group;
        };
        // The group of the row's high, or kNone.
        std::uint32_t FindGroup(std::uint32_t row, std::int32_t high) const;
        // A new, empty group for the row's high, which has none.
        std::uint32_t AddGroup(std::uint32_t row, std::int32_t high);
        // Puts the record into its row's group.
        void InsertRecord(std::uint32_t record);
        // Starts loading the row's directory.
        void PrefetchDirectory(std::uint32_t row) const;
        void RemoveRecord(std::uint32_t record);
        // Indexes the live records anew.
        void Reindex();
        // Drops the dead records and stream forms (the order stays) and
        // indexes the live ones anew.
        void Rebuild();
        void Kill(std::uint32_t record);
        TCoordinate CoordinateOf(const Record& record) const;

        // Stream forms: words in chunks, addressed by chunk number ×
        // kChunkWords + offset; the overflow grows without moving them. A
        // full chunk is one large page: a large overflow fills its stream
        // forms with one page fault per 2 MiB, not one per 4 KiB.
        static constexpr int kChunkBits = 19;
        static constexpr std::size_t kChunkWords = std::size_t(1) << kChunkBits;
        std::uint32_t* At(std::uint32_t word) const
        {
            return m_chunks[word >> kChunkBits].get() + (word & (kChunkWords - 1));
        }
        std::uint32_t AddValue(const char* bytes, std::size_t size);
        // The most words a stream form of that size takes, and the form
        // itself written to out; answers the words written.
        static std::size_t MostWords(std::size_t size);
        static std::size_t EncodeValue(const char* bytes, std::size_t size, std::uint32_t* out);
        // Room for a stream form of most words at the end of the last chunk;
        // answers where it goes.
        std::uint32_t ValueRoom(std::size_t most);
        // The words a stream form takes.
        std::size_t ValueWords(std::uint32_t value) const;

        using TWordAllocator = platform::TLargePageAllocator<std::uint32_t>;
        struct TChunkDelete {
            std::size_t words;
            void operator()(std::uint32_t* chunk) const noexcept { TWordAllocator().deallocate(chunk, words); }
        };
        std::vector<std::unique_ptr<std::uint32_t[], TChunkDelete>> m_chunks;
        std::size_t m_chunkSize = 0; // words of the last chunk
        std::size_t m_chunkUsed = 0; // of them used
        std::size_t m_words = 0;     // words in stream forms
        std::size_t m_deadWords = 0;

        // Grows a mapped array to room for count values, by a quarter: it
        // grows with its pages, without a copy, and what it holds beyond its
        // use is memory the run holds for nothing.
        template <class T>
        static void GrowTo(platform::TResizableArray<T>& array, std::size_t count)
        {
            if (count > array.size())
                array.Grow(std::max<std::size_t>({count, array.size() + array.size() / 4, 64}));
        }
        // Values appended to a mapped array, so that the rows grow without
        // being copied at each doubling. A copy takes only the values used.
        template <class T>
        class TGrowingArray {
        public:
            TGrowingArray() = default;
            TGrowingArray(const TGrowingArray& other) { Append(other.data(), other.m_count); }
            TGrowingArray& operator=(const TGrowingArray& other)
            {
                TGrowingArray copy(other);
                std::swap(*this, copy);
                return *this;
            }
            TGrowingArray(TGrowingArray&& other) noexcept
                : m_array(std::move(other.m_array)), m_count(std::exchange(other.m_count, 0))
            {
            }
            TGrowingArray& operator=(TGrowingArray&& other) noexcept
            {
                m_array = std::move(other.m_array);
                m_count = std::exchange(other.m_count, 0);
                return *this;
            }
            std::size_t size() const { return m_count; }
            // The values there is room for.
            std::size_t capacity() const { return m_array.size(); }
            T* data() { return m_array.begin(); }
            const T* data() const { return m_array.begin(); }
            T& operator[](std::size_t i) { return m_array[i]; }
            const T& operator[](std::size_t i) const { return m_array[i]; }
            T* begin() { return data(); }
            T* end() { return data() + m_count; }
            void push_back(const T& value)
            {
                GrowTo(m_array, m_count + 1);
                m_array[m_count++] = value;
            }
            void Append(const T* values, std::size_t count)
            {
                if (count == 0)
                    return;
                GrowTo(m_array, m_count + count);
                std::memcpy(static_cast<void*>(data() + m_count), values, count * sizeof(T));
                m_count += count;
            }

        private:
            platform::TResizableArray<T> m_array;
            std::size_t m_count = 0;
        };

        std::size_t m_rowPosition = std::size_t(-1);
        TGrowingArray<std::int32_t> m_rowIds;
        TGrowingArray<Row> m_rows;
        std::vector<std::uint32_t> m_rowSlots; // row numbers, a power of two, at most half used
        // Counts the additions and clearings of rows, for TRowRef.
        std::uint64_t m_rowGeneration = 0;
        // The rows last looked up and last prefetched.
        mutable std::uint32_t m_lastRow = kNone;
        mutable std::uint32_t m_prefetchRow = kNone;
        // The cell Prefetch last found no row for, and the rows there were.
        mutable TCoordinate m_prefetchMiss;
        mutable std::size_t m_prefetchMissRows = 0;

        // Records in chunks of kRecordChunk, so that growing copies none. A
        // full chunk is three large pages: a large overflow fills its
        // records with one page fault per 2 MiB. The first chunk grows with
        // its records, so that a small overflow stays small.
        static constexpr int kRecordBits = 19;
        static constexpr std::size_t kRecordChunk = std::size_t(1) << kRecordBits;
        Record& RecordAt(std::uint32_t record) { return m_records[record >> kRecordBits][record & (kRecordChunk - 1)]; }
        const Record& RecordAt(std::uint32_t record) const
        {
            return m_records[record >> kRecordBits][record & (kRecordChunk - 1)];
        }
        // Room for the next record; its number.
        std::uint32_t NextRecord();
        std::uint32_t AddRecord(const Record& record);
        std::vector<platform::TResizableArray<Record>> m_records;
        std::size_t m_recordCount = 0;
        // Grown in place, as they are referred to by number. A row's
        // directory that outgrows its room moves to the end, unless it is
        // there; the room it leaves stays unused until the index is rebuilt.
        platform::TResizableArray<DirEntry> m_directory;
        std::size_t m_directoryUsed = 0;
        platform::TResizableArray<Group> m_groups;
        std::size_t m_groupCount = 0;
        std::size_t m_head = 0; // no live record before it
        std::size_t m_live = 0;
    };

    bool Usable(TCoordinateView coordinate) const;
    // A cell's stream form, on the stack when it is small: a record of the
    // overflow kept in memory unpacked, or what an object writes. A copy
    // has bytes of its own.
    class TCellBytes {
    public:
        TCellBytes(const MemoryOverflow& overflow, std::uint32_t record);
        explicit TCellBytes(const TAleaObject& object);
        TCellBytes(const TCellBytes& other);
        TCellBytes& operator=(const TCellBytes&) = delete;
        char* Data() { return m_bytes; }
        const char* Data() const { return m_bytes; }
        std::size_t Size() const { return m_size; }

    private:
        char m_local[256];
        std::vector<char> m_large;
        char* m_bytes = m_local;
        std::size_t m_size = 0;
    };
    // What EditCell applies to a cell's stored bytes.
    class TCellEditor {
    public:
        virtual TCellEdit Apply(char* bytes, std::size_t size) = 0;

    protected:
        ~TCellEditor() = default;
    };
    bool EditCellBytes(TCoordinateView coordinate, std::uint32_t hash, TCellEditor& edit);
    class TCellRunEditor {
    public:
        virtual TCellEdit Apply(std::size_t k, char* bytes, std::size_t size) = 0;

    protected:
        ~TCellRunEditor() = default;
    };
    std::size_t EditCellRunBytes(TCoordinateView coordinate, std::size_t position, std::span<const std::int32_t> ids,
                                 TCellRunEditor& edit);
    // The overflow is kept in memory and its rows run along the position.
    bool AlongOverflowRows(std::size_t position, std::size_t count) const;
    // EditCellBytes past its checks of the store and the coordinate; a new
    // cell starts from a copy of defaultForm (the default's stream form)
    // where one is given.
    bool EditUsableCell(TCoordinateView coordinate, std::uint32_t hash, TCellEditor& edit,
                        const TCellBytes* defaultForm);
    // What ReadCell gives a cell's stream form.
    class TCellReader {
    public:
        virtual void Apply(const char* bytes, std::size_t size) = 0;

    protected:
        ~TCellReader() = default;
    };
    TCellRead ReadCellBytes(TCoordinateView coordinate, TCellReader& read);
    class TCellRunReader {
    public:
        virtual void Apply(std::size_t k, TCellRead found, const char* bytes, std::size_t size) = 0;

    protected:
        ~TCellRunReader() = default;
    };
    std::size_t ReadCellRunBytes(TCoordinateView coordinate, std::size_t position, std::span<const std::int32_t> ids,
                                 TCellRunReader& read);
    // The checks of a run's coordinate that EditCellRun and ReadCellRun make
    // once: the ids but the one that runs, and their sum.
    struct TRunCheck {
        bool others = false;
        const TDimension* running = nullptr;
        std::int64_t othersSum = 0;
        // As Usable, for the coordinate with the id at the position.
        bool Usable(std::int32_t id) const { return others && running->HasElement(id) && othersSum + id >= 0; }
    };
    TRunCheck CheckRun(TCoordinateView coordinate, std::size_t position) const;
    // The coordinate's record in the overflow kept in memory, or
    // MemoryOverflow::kNone.
    std::uint32_t OverflowRecord(TCoordinateView coordinate) const;
    // EditCellBytes on a record of the overflow kept in memory.
    bool EditOverflowRecord(TCoordinateView coordinate, std::uint32_t record, TCellEditor& edit);
    // Stores a cell's stream form that the cache did not take: in the
    // overflow kept in memory, or in the table.
    void StoreBeyondCache(TCoordinateView coordinate, const char* bytes, std::size_t size);
    // Writes the records kept in memory into the table, in their order.
    void SpillOverflow();
    // Moves the first records kept in memory into the cache while it has
    // room.
    void RefillFromMemory();
    platform::db::Filter BuildFilter(TCoordinateView coordinate) const;
    std::vector<platform::db::FieldDef> FieldDefs(const TDimensionList& dimensions) const;
    std::unique_ptr<platform::db::Table> MakeTable() const;
    void PrepareTable();
    void OpenUnfiltered();
    // Filters the table on the coordinate and opens it.
    void SeekTable(TCoordinateView coordinate);
    bool TableEmpty() const;
    // Closes the table, deletes its file and drops the object.
    void DropTable();
    // Moves table records into the cache while it has room; drops an empty
    // table.
    void RefillFromTable();
    std::unique_ptr<TAleaObject> ObjectFromBlob(const QByteArray& blob) const;
    QByteArray SizeFileBytes() const;
    QString MemberName(const QString& extension) const;

    std::unique_ptr<platform::db::Table> m_table;
    // The coordinate the table's cursor is filtered on, while nothing else
    // changed the table.
    TCoordinate m_cursorAt;
    bool m_cursorValid = false;
    // EditCellRun's and PrefetchRun's cells, kept for their memory.
    TCoordinate m_runCoordinate;
    mutable TCoordinate m_prefetchCoordinate;
    std::uint8_t m_kind = kCellRaw;
    std::unique_ptr<TAleaObject> m_default;
    QByteArray m_defaultRaw; // the default of the other kinds, as read
    std::shared_ptr<TDimensionList> m_dimensions;
    bool m_ownDimensions = true;
    QString m_tableName = QStringLiteral("ALEA.DB");
    THashList m_cache;
    QString m_folder;
    platform::db::Database* m_base = nullptr;
    std::int32_t m_cellSize = 0;
    std::unique_ptr<TAleaObject> m_prototype;
    bool m_overflowInMemory = false;
    MemoryOverflow m_overflow;
    std::vector<std::uint16_t> m_valueFields;
};

// A cube's archive as it was when the snapshot was taken: the members written
// then, the table's file copied then, and a copy of the overflow kept in
// memory, which is compact (at most the bytes the overflow itself takes
// without its index), or the cube's own overflow, frozen. Pack touches only
// these and the snapshot's folder, so it may run on any thread while the
// cube goes on; with a frozen overflow, while the cube's cells stay as they
// are (other threads may read them).
class TAlea::TArchiveSnapshot {
public:
    // Writes the overflow's records as the overflow block (".OVF"), or,
    // where they make none, appends them to the table's file (made when
    // there is none) in their order, as SpillOverflow would; then packs the
    // members into archive as SaveToArchive packs them, erasing them. The
    // copy of the overflow is freed once written. Raises
    // platform::EDatabaseError or EInOutError; archive is then as it was.
    // With parts, the records in memory go into its files instead (see
    // TOverflowParts), and the archive holds their list.
    void Pack(const QString& archive, TOverflowParts* parts = nullptr);
    // The memory the snapshot holds now, in bytes.
    std::size_t Bytes() const { return m_overflow.RecordBytes(); }

private:
    friend class TAlea;
    TArchiveSnapshot() = default;

    QString m_folder;
    QStringList m_files; // in the archive's order
    QString m_tableFile; // in m_folder; empty without a table
    std::vector<platform::db::FieldDef> m_fields;
    QStringList m_index;
    std::vector<std::uint16_t> m_valueFields;
    MemoryOverflow m_overflow;
    // The cube's own overflow, frozen (TSnapshotOverflow::Frozen); else
    // m_overflow.
    const MemoryOverflow* m_frozen = nullptr;
};

} // namespace model
