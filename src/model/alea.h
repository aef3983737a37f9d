#pragma once
// The cell store: a sparse multidimensional cube. A cell is addressed by a
// coordinate (one element id per dimension of the cube's TDimensionList,
// dimensions.h); only values that differ from the cube's default are kept.
// Up to the capacity they sit in the in-memory cache (THashList); beyond it
// in the overflow table, a table on the alias TvrBase with one integer field
// per dimension (named as the dimension) and the blob field "CELL". On disk a
// cube is one packed archive (archive.h) named after the table with ".ALE".
//
// Every read goes through TAlea::GetObject and every write through
// TAlea::SetObject, under the ownership protocol told in aleaobject.h.
//
// Invariants:
// - a coordinate is stored at most once: in the cache or in the table;
// - the table holds records only while the cache is full;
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
// ".ALE"  a packed archive with an empty signature, an empty second block,
//         no information record and no compression, of the ".DIM" file (only
//         for the cube's own dimension list), ".SIZ", ".LST" and the table's
//         files as far as they exist.
//
// Counts and lengths read from these files are checked against what remains;
// a bad archive raises platform::EInOutError and leaves the cube as it was.
//
// Only the user-interface thread uses cubes; there is no locking.

#include "model/aleaobject.h"
#include "model/dimensions.h"
#include "platform/db/table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>

namespace model {

class TAlea;

// The cell kinds of a cube. Every cube of the system stores objects.
inline constexpr std::uint8_t kCellRaw = 0;
inline constexpr std::uint8_t kCellByte = 1;
inline constexpr std::uint8_t kCellReal = 2;
inline constexpr std::uint8_t kCellInteger = 3;
inline constexpr std::uint8_t kCellObject = 4;

// One cached cell.
struct THashElement {
    TAlea* cube = nullptr;
    std::uint8_t temporary = 0;
    TCoordinate coordinate;
    std::int32_t cellSize = 0;
    std::uint8_t kind = kCellObject;
    // The cell object (object kind).
    std::unique_ptr<TAleaObject> value;
    // The value bytes of the other kinds, kept as read.
    QByteArray raw;
};

// The cache of a cube. Cells are kept in buckets: the bucket of a coordinate
// is the sum of its ids modulo capacity + 1, the remainder equal to the
// capacity sharing the last bucket; cells of a bucket form a chain in the
// order they were put. That order is the order of the ".LST" file.
//
// Empty buckets take no memory, and a coordinate is found through an index
// instead of walking its chain; what is cached where, and in which order,
// follows the bucket rule alone.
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
    // takes them out first and puts them back.
    void SetCapacity(std::int32_t n);
    // -1 with no buckets and for a coordinate whose ids sum below 0.
    std::int32_t BucketOf(TCoordinateView coordinate) const;
    // The cached cell of the coordinate, or nullptr.
    THashElement* Find(TCoordinateView coordinate) const;
    // Appends the cell to the end of its bucket's chain when the coordinate
    // is absent, the cache has room and the coordinate has a bucket; clears
    // its temporary flag and answers true. Otherwise false, and the cell
    // stays the caller's.
    bool Put(std::unique_ptr<THashElement>& cell);
    // Put without a cell: unlinks and frees the coordinate's cell. Its
    // object, when a caller still holds it, is handed over (see
    // aleaobject.h); otherwise freed with the cell.
    void Remove(TCoordinateView coordinate);
    // Enumeration in bucket order and chain order; nullptr at the end.
    // Changing the cache ends an enumeration.
    THashElement* First();
    THashElement* Next();
    // Frees every cell whose id at the position equals the id.
    void RemoveElementCells(int position, std::int32_t id);
    // Frees every cell; the buckets stay, empty.
    void ClearAll();
    // Frees every cell and drops the buckets (count and capacity 0).
    void Reset();
    // Takes every cell out, in enumeration order; the capacity and the
    // buckets stay.
    std::vector<std::unique_ptr<THashElement>> TakeAll();

    // The ".LST" file form.
    QByteArray ToBytes() const;
    // Reads a ".LST" file form into a new cache for a cube of the kind; kind
    // 4 cells are made through the prototype. Raises EInOutError for a bad
    // form: a count or length beyond what remains, more cells than the
    // capacity, a record of another kind, a coordinate twice.
    static THashList FromBytes(const QByteArray& bytes, TAlea* cube, std::uint8_t kind,
                               const TAleaObject* prototype);

    // Frees a cell's object, or hands it over to the callers that hold it.
    static void ReleaseObject(std::unique_ptr<TAleaObject> object);

private:
    struct Key {
        const std::int32_t* ids;
        std::size_t size;
        bool operator==(const Key& other) const;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    using Chain = std::list<std::unique_ptr<THashElement>>;
    struct Place {
        std::int32_t bucket;
        Chain::iterator at;
    };

    void Unlink(std::unordered_map<Key, Place, KeyHash>::iterator it);
    static void FreeCell(std::unique_ptr<THashElement> cell);

    TAlea* m_cube;
    std::int32_t m_count = 0;
    std::int32_t m_capacity = 0;
    std::int32_t m_bucketCount = 0;
    std::map<std::int32_t, Chain> m_buckets; // only buckets that hold cells
    std::unordered_map<Key, Place, KeyHash> m_index;
    std::map<std::int32_t, Chain>::iterator m_enumBucket;
    Chain::iterator m_enumCell;
    bool m_enumerating = false;
};

// The resize event: converts one cell to a new cell size. oldCell is the
// cached cell being converted, nullptr for the default and table records.
using TResizeCellEvent =
    std::function<void(const THashElement* oldCell, TAleaObject& cell, int oldSize, int newSize)>;

// A cube's set-up in one piece, applied in the order of the set-up calls
// (see TAlea). Every member has an initializer, so that a caller names only
// what it sets.
struct TAleaSetup {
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

    // --- set-up, in this order: SetTableName, SetPath, SetDimensionList,
    // SetCellType(4), SetObjectClass, SetDefaultValue, SetCapacity.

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
    // Removes every cell; the overflow table's file is deleted.
    void Clear();
    // Closes the overflow table when it is open.
    void CloseTable();
    bool HasTable() const { return m_table != nullptr; }
    // Records in the overflow table (0 without one).
    int TableRecordCount();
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
    // Writes the member files and packs them into the ".ALE" file; with the
    // flag the member files are erased (the table then stays closed).
    void SaveToArchive(bool eraseFiles);

private:
    bool Usable(TCoordinateView coordinate) const;
    platform::db::Filter BuildFilter(TCoordinateView coordinate) const;
    std::vector<platform::db::FieldDef> FieldDefs(const TDimensionList& dimensions) const;
    std::unique_ptr<platform::db::Table> MakeTable() const;
    void PrepareTable();
    void OpenUnfiltered();
    // Closes the table, deletes its file and drops the object.
    void DropTable();
    // Moves table records into the cache while it has room; drops an empty
    // table.
    void RefillFromTable();
    std::unique_ptr<TAleaObject> ObjectFromBlob(const QByteArray& blob) const;
    std::unique_ptr<THashElement> NewCell(TCoordinateView coordinate, std::unique_ptr<TAleaObject> value);
    QByteArray SizeFileBytes() const;
    QString MemberName(const QString& extension) const;

    std::unique_ptr<platform::db::Table> m_table;
    std::uint8_t m_kind = kCellRaw;
    std::unique_ptr<TAleaObject> m_default;
    QByteArray m_defaultRaw; // the default of the other kinds, as read
    std::shared_ptr<TDimensionList> m_dimensions;
    bool m_ownDimensions = true;
    QString m_tableName = QStringLiteral("ALEA.DB");
    THashList m_cache;
    QString m_folder;
    std::int32_t m_cellSize = 0;
    std::unique_ptr<TAleaObject> m_prototype;
};

} // namespace model
