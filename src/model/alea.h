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
#include "model/hashlist.h"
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
    // Object kind: calls visit on the default and on every stored cell, in
    // the cache, the overflow or the table; changes no cell.
    void VisitCells(const std::function<void(const TAleaObject&)>& visit);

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

    // The alias of the overflow table; raises platform::EDatabaseError for a
    // cube without one.
    platform::db::Database& Base() const;

private:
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
    // Its code is in aleaoverflow.cpp.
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
