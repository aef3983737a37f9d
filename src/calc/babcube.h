#pragma once
// The result cubes of a calculation run: the cost-centre accounting sheet
// cube TBABCube (report 1, "Betriebsabrechnungsbogen (BAB)") and the
// cost-unit cube TKTCube (report 8, "Kostenträger"). Every cost and revenue
// that reaches a cost centre or a cost unit is booked into them, together
// with pre-summed aggregate cells, so that the cube windows, the key figures
// and the liquidity plan read totals without summing.
//
// Both cubes sit on a cell store (model::TAlea) of TCubeItem cells. A
// coordinate holds one element id per dimension (TBABDim, TKTDim). In every
// dimension element 0 means "not split by this dimension", element 1 the
// total over it, and ids of 100 and more name members; TIME elements are
// period indices from 0, VARI elements variant slots 0 to 4, GRP members
// cost-unit group ids (2 and up), KA elements account attributes.
//
// Member ids: a cost centre or cost unit is its node's index in its
// structure tree (pre-order, the tree's root 0) + 100, named with the node's
// text; an account is its position in its kind's account list + 100, named
// with the account's text; other costs and revenues take the id and name the
// caller gives. A member stays keyed by tree index for the life of the cube
// (a cube is made afresh for every run); whoever needs the node id asks the
// structure when it needs it (TBAB_KT::MemberNode).
//
// The cubes belong to the result layer and see the structure only through
// ICubeStructure, which the structure's owner implements.
//
// Working files: the store's overflow table "BAB_" + n + ".DB" or
// "KTUML_" + n + ".DB" in the working folder (ICubeStructure::TvrBase), n the
// first number that no table file in the folder and no living cube uses;
// beside it the store's own members (".DIM", ".SIZ", ".LST"). A cube removes
// them when it goes. The store keeps its overflow in memory (model::
// TAleaSetup::overflowInMemory): the table is written only when something
// asks for the cells as a table, never for the stream.
//
// Cube stream (SaveToStream / CreateFromStream; the result cache embeds it),
// little-endian:
//    0  1  allocated flag (0 or 1)
//    1  4  int32 period count
//    5  1  TIME position (11)
//    6  1  VARI position (12)
//    7  4  int32 size s of the store's archive
//   11  s  the store's archive (".ALE", model/alea.h), copied in blocks of at
//          most 10000 bytes; the overflow in it is the overflow block
//          (".OVF"), each amount a field of its own. Written to a stream
//          made in parts (the result cache), the archive holds the list of
//          the overflow's pieces instead (".OVP"), and the pieces go into
//          files beside the stream (model::TOverflowParts), which the reader
//          opens by name: no archive member need hold a large overflow.
//          Streams of the table form (".DB") are read as well.
// The archive's members carry the table name of the cube that wrote it; the
// reader renames them after its own table. Reading checks every field, the
// archive's members, the loaded dimensions, cell size and default against
// what the cube must hold; a bad stream raises
// platform::EInOutError(platform::ReadErrorText()), yields no cube and leaves
// no file behind.
//
// Only the user-interface thread uses the cubes.

#include "platform/largepages.h"
#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/reallist.h"
#include "platform/realformats.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace model {
class TNode;
class TTime;
class TTree;
} // namespace model

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace calc {

class TCalcForm;

using platform::Extended;
class TDrillDown;
class TVari;

// ------------------------------------------------------------------ cells

// One cube cell: five amounts.
//   A revenues booked directly
//   B the cost unit's group weight (AddToKTNodeAndAncestors; no booking
//     writes it)
//   C costs booked directly
//   D revenues received through the BAB allocation
//   E costs received through the BAB allocation
// Stream form after the TAleaObject part (which has none): A, B, C, D, E as
// five 10-byte extended values, 50 bytes.
class TCubeItem : public model::TAleaObject {
public:
    enum Amount : int { AmountA = 0, AmountB, AmountC, AmountD, AmountE };
    static constexpr int kAmountCount = 5;
    static constexpr int kStreamSize = kAmountCount * 10;

    // All five 0.
    TCubeItem() = default;
    // Cells also travel by value (GetCell, GetPeriodCells): a copy takes the
    // amounts; its flags are those of a new object.
    TCubeItem(const TCubeItem& other) : model::TAleaObject(), m_amounts(other.m_amounts) {}
    TCubeItem& operator=(const TCubeItem& other)
    {
        m_amounts = other.m_amounts;
        return *this;
    }

    int GetStreamSize() const override { return kStreamSize; }
    std::unique_ptr<model::TAleaObject> Create() const override;
    // Raises platform::EInOutError for a buffer shorter than 50 bytes.
    void ReadFromBuffer(const QByteArray& buffer) override;
    // Copies the five amounts of another TCubeItem; anything else is ignored.
    void Assign(const model::TAleaObject* other) override;
    // Another TCubeItem with the same five amounts.
    bool Equals(const model::TAleaObject* other) const override;
    QByteArray SaveToBuffer() const override;
    bool SaveToBytes(char* out, std::size_t room, std::size_t& size) const override;

    Extended Get(Amount amount) const { return m_amounts[std::size_t(amount)]; }
    void Set(Amount amount, Extended value) { m_amounts[std::size_t(amount)] = value; }
    void Add(Amount amount, Extended value) { m_amounts[std::size_t(amount)] += value; }
    bool IsZero() const;

    // By value kind: 0 A; 1 A + D; 2 C; 3 C + E; 4 B; 5 (C + E) - (A + D);
    // 6 D; 7 E; 8 E - D; any other 0.
    Extended GetValue(int kind) const;

    // Adds the value to an amount of a cell in its stream form, in place:
    // the bytes ReadFromBuffer, Add and SaveToBuffer leave. zero is the
    // store's default as a TCubeItem (nullptr when it is none); Default when
    // the cell then equals it. Declined for a form of another size.
    static model::TAlea::TCellEdit AddInStreamForm(char* bytes, std::size_t size, Amount amount, Extended value,
                                                   const TCubeItem* zero);

private:
    // SaveToBuffer's bytes, GetStreamSize() of them.
    void WriteStreamForm(char* out) const;

    std::array<Extended, kAmountCount> m_amounts{};
};

// ---------------------------------------------------------- coordinates

inline constexpr int kCubeDimensionCount = 13;
using TCubeCoordinate = std::array<std::int32_t, kCubeDimensionCount>;

// Element conventions.
inline constexpr std::int32_t kNotSplit = 0;
inline constexpr std::int32_t kTotal = 1;
inline constexpr std::int32_t kFirstMember = 100;
// Every element but "not split" and the total is a member: cost centres,
// cost units and accounts from kFirstMember on, the other costs and revenues
// under their booking kinds (3 to 7) below it.
inline constexpr bool IsMemberElement(std::int32_t id) { return id != kNotSplit && id != kTotal; }
// UML: amounts that take part in the allocation.
inline constexpr std::int32_t kUmlAllocated = 1;

// Positions of the BAB cube's dimensions.
struct TBABDim {
    enum : int { KST0 = 0, KST1, KST2, KST3, DK, DE, SK, SE, SOK, SOE, UML, TIME, VARI };
};
// Positions of the cost-unit cube's dimensions.
struct TKTDim {
    enum : int { KT = 0, GRP, KA, DK, DE, SK, SE, VVK, VVE, SOK, SOE, TIME, VARI };
};

// Booking flags (TBAB_KT::Book).
inline constexpr int kBookRevenue = 0x01;   // with kBookOther: a revenue
inline constexpr int kBookOther = 0x02;     // SOK/SOE; the account is the element id
inline constexpr int kBookGroup = 0x04;     // cost-unit cube: deferred group booking
inline constexpr int kBookAllocated = 0x08; // BAB cube: takes part in the allocation

// Account kinds as the account list numbers them.
inline constexpr int kAccountDirect = 1;
inline constexpr int kAccountStructure = 2;
inline constexpr int kAccountOther = 4;

// ------------------------------------------------------------ structure

enum class TCubeTree { CostCentres, CostUnits };

// An account of the account list, as the cubes see it.
struct TCubeAccount {
    bool exists = false;
    // The account's node has no children.
    bool leaf = true;
    bool revenue = false;
    // 0 none, 1 "materialbezogen", 2 "fertigungsbezogen".
    int attribute = 0;
    // The account node's text.
    QString name;
    // The account node's id, -1 for none.
    std::int32_t id = -1;
};

// How a cost centre, or its item of a structure account, passes its amounts
// on: the apportionment record's kind of the rest and its target (see
// structure/kstinhalt.h for the codes).
struct TCubeApportionment {
    int kind = 0;
    std::int32_t target = 0;
    bool operator==(const TCubeApportionment&) const = default;
};

// What the cubes read of the structure: the trees of cost centres and cost
// units (their model::TTree, whose node numbers give the tree index: index =
// number - 1), the data of their nodes, the account list, the cost-unit
// groups and the cost-unit parameters. The structure's owner implements it
// over its model; a cube keeps a reference, so the object must outlive every
// cube made with it. Nodes handed to a cube belong to the tree of the kind
// the operation names.
class ICubeStructure {
public:
    virtual ~ICubeStructure();

    // The alias of the working folder: the cubes keep their stores there.
    virtual platform::db::Database& TvrBase() const = 0;
    // The horizon of the project: the cubes' periods and their captions.
    virtual const model::TTime& Time() const = 0;
    virtual const model::TTree& Tree(TCubeTree tree) const = 0;
    // The node id (the node record's) of a node of either tree, -1 for none.
    virtual std::int32_t NodeId(const model::TNode& node) const = 0;
    virtual const model::TNode* FindNodeById(TCubeTree tree, std::int32_t id) const = 0;
    // The kind of a cost centre: 0 general, 1 auxiliary, 2 main,
    // 3 administration, 4 sales.
    virtual int CostCentreKind(const model::TNode& node) const = 0;
    // The group id of a cost unit.
    virtual std::int32_t CostUnitGroup(const model::TNode& node) const = 0;

    // The cost-unit groups in list order, and a group's name (empty when
    // unknown).
    virtual std::vector<std::int32_t> GroupIds() const = 0;
    virtual QString GroupName(std::int32_t group) const = 0;
    // Whether the group has a distribution parameter (false when unknown).
    virtual bool GroupHasDistributionParameter(std::int32_t group) const = 0;

    // The account at the position of its kind's list (exists false outside).
    virtual TCubeAccount Account(int kind, int position) const = 0;
    // Kind and position of the account with that node id, searching the
    // kinds 0 to 3; nothing for an id that is no account.
    virtual std::optional<std::pair<int, int>> FindAccount(std::int32_t nodeId) const = 0;

    // The per-period values of a cost-unit parameter at a cost unit (its
    // contents' values, summed over the columns); nullptr when the node has
    // none.
    virtual std::unique_ptr<model::TRealList> CostUnitParamValues(std::int32_t parameterId,
                                                                  const model::TNode& node) const = 0;

    // What the allocation reads (calc/allocation.cpp).
    // A cost centre's apportionment option: 0 evenly, 1 by direct costs,
    // 2 by a cost-centre parameter.
    virtual int CostCentreOption(const model::TNode& costCentre) const = 0;
    // A cost centre's own apportionment record.
    virtual TCubeApportionment CostCentreApportionment(const model::TNode& costCentre) const = 0;
    // The cost centre's item of the structure account with that node id;
    // nothing when the cost centre holds no item of the account.
    virtual std::optional<TCubeApportionment> StructureAccountItem(const model::TNode& costCentre,
                                                                   std::int32_t accountId) const = 0;
    // The per-period values of a cost-centre parameter at a cost centre (at
    // the tree's top node the value rolled up over the tree), summed over
    // the columns; nullptr when the node has none.
    virtual std::unique_ptr<model::TRealList> CostCentreParamValues(std::int32_t parameterId,
                                                                    const model::TNode& node) const = 0;
    // The leaves of the cost-unit tree, in tree order.
    virtual std::vector<const model::TNode*> CostUnitLeaves() const = 0;

    // The variants (the slot being calculated) and the drill-down store of
    // the project the cubes are calculated for.
    virtual const TVari& Variants() const = 0;
    virtual TDrillDown& DrillDown() const = 0;
};

// --------------------------------------------------------------- cubes

class TKTCube;

// Called by TKTCube::Book for the booked node and each ancestor (and by the
// cost-unit allocation): (cube, node id, series, account element).
using TBookingObserver =
    std::function<void(TKTCube& cube, std::int32_t nodeId, const model::TRealList& series, std::int32_t element)>;

// What tells the two cubes apart in their store: the table prefix, the
// dimension names in position order and the fixed elements of each dimension
// (ids 0 .. n - 1; TIME gets the periods instead, VARI the variants).
struct TCubeLayout {
    QString tablePrefix;
    std::array<QString, kCubeDimensionCount> dimensions;
    std::array<std::uint8_t, kCubeDimensionCount> fixedElements;
    // The position of SOK; SOE follows it.
    int otherCosts;
};

// A series read once for several bookings of it (TBAB_KT::AddSeries): its
// non-zero values below a period count, with their periods, in order. A
// double holds a 6-byte real exactly, and sums of them are added in
// doubles: the x87 loads and stores of 80-bit values cost several times
// as much, and a double sum of shares stays far within a cent.
class TSeriesBooking {
public:
    TSeriesBooking() = default;
    TSeriesBooking(const model::TRealList& series, int periodCount);
    struct Entry {
        int period;
        double value;
    };
    const std::vector<Entry>& Entries() const { return m_entries; }
    bool Empty() const { return m_entries.empty(); }
    // A series computed period by period: the value as a 6-byte real keeps
    // it, as a TRealList would hold it (periods in order). Clear keeps the
    // memory for the next series.
    void AddRounded(int period, Extended value);
    void Clear() { m_entries.clear(); }
    // The series as a list of that many periods.
    model::TRealList ToList(int periodCount) const;

private:
    std::vector<Entry> m_entries;
};

// The base of both cubes.
class TBAB_KT {
public:
    static constexpr std::uint8_t kTimePosition = 11;
    static constexpr std::uint8_t kVariPosition = 12;
    static constexpr std::int32_t kCapacity = 50000;

    virtual ~TBAB_KT();
    TBAB_KT(const TBAB_KT&) = delete;
    TBAB_KT& operator=(const TBAB_KT&) = delete;

    const ICubeStructure& Structure() const { return m_structure; }
    std::int32_t GetSerial() const { return m_serial; }
    int GetPeriodCount() const { return m_periodCount; }
    std::uint8_t GetTimePosition() const { return m_timePosition; }
    std::uint8_t GetVariPosition() const { return m_variPosition; }
    bool IsAllocated() const { return m_allocated != 0; }
    // The run clears it before it calculates a variant.
    void SetAllocated(bool allocated) { m_allocated = allocated ? 1 : 0; }
    // The cube window that shows the cube, or none.
    QObject* GetWindow() const { return m_window; }
    void SetWindow(QObject* window) { m_window = window; }
    TBookingObserver OnBooking;

    // Bookings kept by a combining scope are written first; the scope then
    // starts afresh, as the caller may change cells.
    model::TAlea& Store()
    {
        AwaitPacking();
        ForgetCombined(false);
        return *m_store;
    }
    const model::TAlea& Store() const
    {
        FlushCombined();
        return *m_store;
    }
    // The dimension at a position, nullptr outside.
    model::TDimension* Dimension(int position) const;
    bool HasElement(int position, std::int32_t id) const;
    // Adds (id, name) to the dimension at the position when the id is new.
    void AddElement(int position, std::int32_t id, const QString& name);

    // --- cells
    // The cell stored at the coordinate, or zeros; the coordinate becomes the
    // current one.
    TCubeItem GetCell(const TCubeCoordinate& coordinate);
    // Stores the cell (all zeros removes it); the coordinate becomes the
    // current one.
    void SetCell(const TCubeCoordinate& coordinate, const TCubeItem& cell);
    void SetCoordinate(const TCubeCoordinate& coordinate) { m_current = coordinate; }
    const TCubeCoordinate& GetCoordinate() const { return m_current; }
    // Zeros with the given entries first (at most 13) and VARI the variant
    // slot being calculated (the structure's Variants()).
    TCubeCoordinate BuildCoordinate(std::span<const std::int32_t> entries = {}) const;
    // One cell per period: the coordinate with TIME 0 .. periods - 1.
    std::vector<TCubeItem> GetPeriodCells(TCubeCoordinate coordinate);
    // Stores each period's cell back.
    void StorePeriodCells(TCubeCoordinate coordinate, const std::vector<TCubeItem>& cells);
    // GetValue(kind) of every period's cell; nullptr when all are 0.
    std::unique_ptr<model::TRealList> GetValueSeries(TCubeCoordinate coordinate, int kind);
    // Adds every non-zero period value of the series into the amount of the
    // cells at the coordinate (TIME per period).
    void AddSeries(TCubeCoordinate coordinate, TCubeItem::Amount amount, const model::TRealList& series);
    // The same for a series read for the cube's period count.
    void AddSeries(TCubeCoordinate coordinate, TCubeItem::Amount amount, const TSeriesBooking& series);

    // While a scope is open, AddSeries keeps what it adds to a cell it has
    // already booked in the scope beside the store, and writes the cell once
    // when the scope closes or a read or write of the cube's cells comes
    // first. Each cell gets the same additions in the same order, and is
    // added to and dropped from the store at the booking that adds or drops
    // it without the scope, so the store ends up byte for byte as it would.
    // For loops that book the same cells over and over (the allocation's
    // shares into the nodes above the leaves). Scopes may nest.
    class TCombinedBookings {
    public:
        explicit TCombinedBookings(TBAB_KT& cube);
        ~TCombinedBookings();
        TCombinedBookings(const TCombinedBookings&) = delete;
        TCombinedBookings& operator=(const TCombinedBookings&) = delete;

    private:
        TBAB_KT& m_cube;
    };

    // While a scope is open, AddSeries sums what it adds per cell and
    // period beside the store, and the store takes each cell's sums once:
    // when the scope closes, when the sums fill their buffer, or when a read
    // or write of the cube's cells comes first; GetValueSeries reads the
    // sums beside the store instead. Each cell ends with the sum
    // of its additions, added in another order (so in the last digits it
    // may differ from bookings one by one); a cell whose sum is 0 throughout
    // is not booked. For work that books many shares into the same cells
    // (the allocation: every leaf's share into every node above it and into
    // the totals): one store lookup per cell and period instead of one per
    // share. Scopes may nest.
    class TSummedBookings {
    public:
        explicit TSummedBookings(TBAB_KT& cube);
        // Books the sums; raises what booking them raises, unless an
        // exception leaves the scope already.
        ~TSummedBookings() noexcept(false);
        TSummedBookings(const TSummedBookings&) = delete;
        TSummedBookings& operator=(const TSummedBookings&) = delete;

    private:
        TBAB_KT& m_cube;
        int m_exceptions;
    };

    // --- elements
    // BAB: for a leaf account of kind 1 or 2 its element in DK/DE or SK/SE.
    // Cost units: see TKTCube.
    virtual void AddAccountElement(const model::TNode* costCentre, int kind, int position) = 0;
    // Adds the element to SOE (revenue) or SOK when missing.
    void AddOtherElement(std::int32_t id, const QString& name, bool revenue);
    // Adds the variant slot with its name to VARI when missing.
    void AddVariantElement(int slot, const QString& name);

    // --- calculation
    // Books a series (see the cubes); nothing for a missing or all-zero
    // series.
    virtual void Book(const model::TNode* node, std::int32_t group, const model::TRealList* series, int flags,
                      int accountKind, std::int32_t account) = 0;
    // Cost-unit cube only; nothing in the BAB cube.
    virtual void DistributeByParameter(std::int32_t parameter, std::int32_t account, const model::TRealList* series,
                                       int flags, int accountKind);
    // The allocation, once per variant (allocated flag). It stops before the
    // next sender or leaf once the calculation reporting to progress is
    // cancelled; without progress it runs to its end.
    virtual void Allocate(TBAB_KT* other, const TCalcForm* progress = nullptr) = 0;

    // The node of a cost-centre or cost-unit member (id = tree index + 100)
    // in the tree, nullptr when it is gone.
    const model::TNode* MemberNode(TCubeTree tree, std::int32_t id) const;
    // A node's member id: tree index + 100.
    static std::int32_t MemberId(const model::TNode& node);

    // --- stream
    // Packs a snapshot of the store and writes the cube stream (see above);
    // the store stays as it was (its overflow in memory). Raises
    // platform::EInOutError on a failure. Written to a
    // platform::TStreamParts, the store's archive is left to the stream's
    // later part: the snapshot is taken now, its overflow block written and
    // packed when the stream is put together. That snapshot reads the
    // store's overflow itself, not a copy: until it is packed, whatever
    // would change the store or free the cube waits (AwaitPacking); the
    // caller's run waits as well.
    void SaveToStream(platform::BinaryWriter& writer);
    // Waits until a snapshot that a stream made in parts holds of the store
    // is packed (or dropped).
    void AwaitPacking() const;

    // Frees the store and makes a new one: the first free table name, the
    // dimensions with their fixed elements, TIME 0 .. periods - 1 with the
    // period captions, no VARI element; an old table of that name goes.
    void NewStore();

protected:
    // A cube made to take a stream's store whole leaves its dimensions
    // without elements: the stream's own dimensions replace them.
    enum class TStart { Fresh, Streamed };

    // Create: no window, not allocated, the next serial number, the period
    // count of the structure's horizon, then NewStore (Streamed: without the
    // elements).
    TBAB_KT(const ICubeStructure& structure, const TCubeLayout& layout, TStart start = TStart::Fresh);

    // The passes of the allocation, run once per variant; false when they
    // were cancelled. The base leaves the cells as booked.
    virtual bool RunAllocationPasses(TBAB_KT* other, const TCalcForm* progress);

    // The cube stream up to its store: the head's fields and the store's
    // archive members by extension (".DIM", ".SIZ", ".LST", ".DB").
    struct TStreamContents {
        std::uint8_t allocated = 0;
        std::int32_t periodCount = 0;
        std::uint8_t timePosition = 0;
        std::uint8_t variPosition = 0;
        std::map<QString, QByteArray> members;
        // Opens the files of an overflow kept in parts (the side files of
        // the reader's platform::TStreamWithSides).
        model::TPartOpener parts;
    };
    // Reads and checks what the stream shows without a store, so that a
    // stream refused here costs no cube. Raises platform::EInOutError with
    // platform::ReadErrorText().
    static TStreamContents ReadStreamContents(platform::BinaryReader& reader);
    // Loads the read stream into this cube, made with TStart::Streamed.
    void LoadStream(TStreamContents& stream);

    // BuildCoordinate for a booking: the variant's element is added to VARI
    // when missing, named after the variant.
    TCubeCoordinate BookingCoordinate();
    void AddToCell(const TCubeCoordinate& coordinate, TCubeItem::Amount amount, Extended value);
    // With the coordinate's hash (model::TAlea::PrefetchCell) and the
    // store's default as a TCubeItem.
    void AddToCell(const TCubeCoordinate& coordinate, std::uint32_t hash, TCubeItem::Amount amount, Extended value,
                   const TCubeItem* zero);
    // What a booking names: for kBookOther the element itself in SOK/SOE
    // (position otherPosition and the next), else the account at that
    // position of kind 1 or 2 in DK/DE or SK/SE (directPosition,
    // structurePosition and the next), its id raised by kFirstMember. Nothing
    // for another kind or an account that does not exist.
    struct TBookedElement {
        bool revenue = false;
        int dimension = 0;
        std::int32_t element = 0;
        QString name;
        int attribute = 0;
    };
    std::optional<TBookedElement> BookedElement(int flags, int accountKind, std::int32_t account,
                                                int directPosition, int structurePosition,
                                                int otherPosition) const;
    // Is the node a leaf of its tree (no children)?
    static bool IsLeaf(const model::TNode& node);
    // The node's text.
    static QString NodeText(const model::TNode& node);

    const ICubeStructure& m_structure;

private:
    void ReleaseTableName();
    void RemoveWorkFiles();
    void MakeStore(TStart start);

    // A cell booked in an open TCombinedBookings scope: its stream form as
    // the store holds it once the kept additions are written.
    struct TCombinedCell {
        enum State : std::uint8_t {
            Unknown, // booked through the store every time (object route, invalid)
            Stored,  // in the store; bytes is its form
            Absent,  // dropped, or never stored: the next booking adds it
        };
        TCubeCoordinate coordinate;
        State state = Unknown;
        bool pending = false; // bytes differ from the store's
        std::uint8_t size = 0;
        std::array<char, 62> bytes{};
    };
    static constexpr std::int32_t kNoCombined = -1;
    static constexpr std::size_t kCombinedCells = 1 << 19;
    // Room for that many more entries, so that neither the entries nor the
    // index move while they are added.
    void ReserveCombined(std::size_t cells);
    // The cell's entry, added as Unknown when it is new; ReserveCombined
    // made room for it.
    std::int32_t CombinedCell(const TCubeCoordinate& coordinate, std::uint32_t hash);
    // Books through the store; the entry (or kNoCombined) learns the result.
    void AddToStore(const TCubeCoordinate& coordinate, std::uint32_t hash, TCubeItem::Amount amount, Extended value,
                    const TCubeItem* zero, std::int32_t entry);
    // Writes the kept additions into the store; the entries stay, as only
    // those bookings change the cells while a scope is open. Const: the
    // cube's cells stay what they are.
    void FlushCombined() const;
    // Writes the kept additions of a combining scope only.
    void FlushPendingCells() const;
    // Flushes and forgets every entry; with release, their memory too.
    void ForgetCombined(bool release);
    // Books the sums of an open TSummedBookings scope into the store.
    void FlushSummed() const;
    // Books values[k] on the coordinate in period periods[k], k = 0, 1, ...
    // in turn, as AddToStore would one after another outside a combining
    // scope.
    void AddRun(const TCubeCoordinate& coordinate, TCubeItem::Amount amount, std::span<const std::int32_t> periods,
                std::span<const double> values, const TCubeItem* zero);
    // While a summing scope keeps sums (and is not booking them): true, with
    // the sums of the cell's amounts, one per period each (nullptr where
    // none was booked).
    bool KeptSums(const TCubeCoordinate& coordinate,
                  std::array<const double*, TCubeItem::kAmountCount>& sums) const;

    struct TBookingSums;
    int m_summedDepth = 0;
    // The sums kept while a summing scope is open (none otherwise).
    mutable std::unique_ptr<TBookingSums> m_sums;

    int m_combinedDepth = 0;
    // Both large while a scope runs: in large pages, as filling them is
    // mostly page faults otherwise.
    mutable std::vector<TCombinedCell, platform::TLargePageAllocator<TCombinedCell>> m_combined;
    // Open addressing over m_combined, a power of two.
    struct TCombinedSlot {
        std::uint32_t hash = 0;
        std::int32_t entry = kNoCombined;
    };
    std::vector<TCombinedSlot, platform::TLargePageAllocator<TCombinedSlot>> m_combinedIndex;
    mutable std::vector<std::int32_t> m_pendingCells;
    // AddSeries's bookings for the store, kept for their memory.
    std::vector<std::pair<int, std::int32_t>> m_toStore;
    // The periods 0, 1, ..., for GetValueSeries' runs.
    std::vector<std::int32_t> m_periods;

    QPointer<QObject> m_window;
    std::uint8_t m_allocated = 0;
    std::int32_t m_serial = 0;
    std::int32_t m_periodCount = 0;
    std::uint8_t m_timePosition = kTimePosition;
    std::uint8_t m_variPosition = kVariPosition;
    const TCubeLayout& m_layout;
    // The working folder the store was made in.
    QString m_folder;
    QString m_tableName;
    // The store may have written its member files (".ALE", ".DIM", ".SIZ",
    // ".LST") into the folder since they were last removed.
    bool m_workFiles = false;
    TCubeCoordinate m_current{};
    std::unique_ptr<model::TAlea> m_store;
    // Ready once the last snapshot a stream made in parts took of the store
    // is packed or dropped.
    std::shared_future<void> m_packing;
};

// The cost-centre accounting sheet cube. Dimensions, table "BAB_" n ".DB":
//   KST0 general cost centres, KST1 auxiliary, KST2 main (and kind 5),
//   KST3 administration and sales; DK, DE direct cost and revenue accounts;
//   SK, SE structure cost and revenue accounts; SOK, SOE other costs and
//   revenues; UML 0 all amounts, 1 amounts that take part in the allocation
//   (fixed 0, 1, 2); TIME; VARI.
class TBABCube final : public TBAB_KT {
public:
    explicit TBABCube(const ICubeStructure& structure);
    // A new cube read from the cube stream (see the top of this file); an
    // overflow kept in parts is read through the side files of the reader's
    // device (platform::TStreamWithSides).
    static std::unique_ptr<TBABCube> CreateFromStream(const ICubeStructure& structure,
                                                      platform::BinaryReader& reader);

    // The KST dimension of a cost-centre kind: 1 KST1, 2 and 5 KST2, 3 and
    // 4 KST3, any other KST0.
    static int LevelOfKind(int kind);

    // For a leaf cost centre: its element in the KST dimension of its kind.
    void AddCostCentreElement(const model::TNode* node);
    // The account at the position of kind 1 or 2, when it is a leaf: DK or SK,
    // DE or SE for a revenue account. The cost centre plays no part.
    void AddAccountElement(const model::TNode* costCentre, int kind, int position) override;
    // Books a series on a cost centre. Flags: kBookOther (SOK, SOE with
    // kBookRevenue; the account is the element id), kBookAllocated. Without
    // kBookOther the account is the position in the list of kind 1 (DK) or 2
    // (SK), DE/SE for a revenue account; other kinds book nothing. Every
    // period's value is added to A (revenue) or C (cost) of these cells
    // (level = the cost centre's KST dimension, everything else 0):
    //   0 level = cost centre, account dimension = element
    //   1 level = cost centre, account dimension and partner = 1
    //   2 level = cost centre, DK to SOE all 1
    //   3 with kBookAllocated: case 0 with UML = 1
    //   5 direct accounts: level = 1, DK = DE = 1
    // A missing cost-centre or account element is added first. The group is
    // not used.
    void Book(const model::TNode* node, std::int32_t group, const model::TRealList* series, int flags,
              int accountKind, std::int32_t account) override;
    // Sets the allocated flag and runs the passes once, then hands over to
    // the other cube.
    void Allocate(TBAB_KT* other, const TCalcForm* progress = nullptr) override;

private:
    TBABCube(const ICubeStructure& structure, TStart start);

    // The passes over the cost centres (calc/allocation.cpp).
    bool RunAllocationPasses(TBAB_KT* other, const TCalcForm* progress) override;
};

// A group booking deferred by TKTCube::Book (kBookGroup) for the cost-unit
// allocation.
struct TGroupeObject {
    std::int32_t group = 0;
    int accountKind = 0;
    std::int32_t element = 0;
    QString elementName;
    // kBookRevenue for a revenue, kBookOther for an other item.
    int flags = 0;
    // The sending cost-centre node, or none.
    const model::TNode* node = nullptr;
    // The booked values, copied in with the booking.
    model::TRealList series{0};
    // The variant slot being calculated when it was booked: an allocation
    // takes only its own variant's bookings.
    int variant = 0;
};

// The cube's deferred group bookings, in booking order.
class TGroupeList {
public:
    void Add(TGroupeObject booking) { m_items.push_back(std::move(booking)); }
    // Drops the bookings made while another variant slot was calculated.
    void KeepVariant(int slot);
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    bool Empty() const { return m_items.empty(); }
    const TGroupeObject& operator[](int index) const { return m_items[std::size_t(index)]; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<TGroupeObject> m_items;
};

// A counted group key: a cost-unit group and the number of its leaves.
struct TGroupeNode {
    std::int32_t group = 0;
    int leaves = 0;
};

// The counted group keys, by group id.
class TGroupeNodes {
public:
    // One more leaf of the group.
    void Count(std::int32_t group);
    // 0 for an unknown group.
    int LeafCount(std::int32_t group) const;
    void Clear() { m_nodes.clear(); }

private:
    // Ordered by group id.
    std::vector<TGroupeNode> m_nodes;
};

// The cost-unit cube. Dimensions, table "KTUML_" n ".DB":
//   KT cost-unit nodes (every node); GRP cost-unit groups (0 the sum over
//   all); KA account attribute of direct accounts (fixed 0 only); DK, DE;
//   SK, SE; VVK, VVE administration and sales accounts; SOK, SOE; TIME;
//   VARI.
class TKTCube final : public TBAB_KT {
public:
    explicit TKTCube(const ICubeStructure& structure);
    static std::unique_ptr<TKTCube> CreateFromStream(const ICubeStructure& structure,
                                                     platform::BinaryReader& reader);

    // The node's element in KT and its group (above 1, with the group's
    // name) in GRP; a leaf counts one more leaf of its group.
    void AddCostUnitElement(const model::TNode* node);
    // A group above 1 into GRP when missing.
    void AddGroupElement(std::int32_t group, const QString& name);
    // The account at the position of kind 1 or 2, when it is a leaf and its
    // attribute is not 0: the attribute into KA, then kind 1 into DK/DE;
    // kind 2 into SK/SE, or VVK/VVE when the cost centre is an administration
    // or sales cost centre; kind 2 without a cost centre only into KA.
    void AddAccountElement(const model::TNode* costCentre, int kind, int position) override;
    // Books a series on a cost-unit leaf under its group. Nothing unless the
    // node is a leaf or kBookGroup is set, the group is above 1 and the
    // series is non-zero. kBookGroup defers the booking (GroupBookings).
    // Otherwise, for the node and then each ancestor up to the tree's root:
    // OnBooking is told (node id, series, element), and every period's value
    // is added to A (revenue) or C (cost) of these cells (KT = the node,
    // GRP = the group, everything else 0):
    //   0 account dimension = element
    //   1 account dimension and partner = 1
    //   2 GRP = 0, KA = attribute, DK = DE = 1     leaf, direct account
    //   3 KT = 1, GRP = 0, KA = attribute, DK = DE = 1   leaf, direct
    //   4 DK to SOE 1, VVK = VVE = 0
    //   5 KT = 1, GRP = 0, DK to SOE 1, VVK = VVE = 0    leaf
    //   6 DK to SOE all 1
    //   8 KT = 1, GRP = 0, DK = DE = 1              leaf, direct account
    //   9 KT = node, GRP = group                    leaf
    //  10 KT = 0, GRP = group                       leaf
    // Each cell with GRP = the group is booked again with GRP = 0, so that
    // GRP 0 holds the sum over the groups; cells that carry GRP = 0 already
    // are booked once. Missing elements are added first.
    void Book(const model::TNode* node, std::int32_t group, const model::TRealList* series, int flags,
              int accountKind, std::int32_t account) override;
    // Distributes the series over the leaf members of KT in proportion to a
    // cost-unit parameter: per period the share of a leaf is its value /
    // the sum of the leaves' values × series (0 where that sum is 0); a
    // non-zero share is booked on the leaf with its group. Nothing when no
    // leaf has values of the parameter.
    void DistributeByParameter(std::int32_t parameter, std::int32_t account, const model::TRealList* series,
                               int flags, int accountKind) override;
    // For a group above 1 and a non-zero series: the series into B of the
    // cells (KT = node, GRP = group) and (KT = node, GRP = 0) of the node and
    // of every ancestor.
    void AddToKTNodeAndAncestors(const model::TNode* node, std::int32_t group, const model::TRealList* series);
    // The per-period series of a cost unit (nullptr: the first KT member,
    // the tree's root), summed over the groups of the group list:
    //   1, -1  DK to SOE all 1, net (value kind 5)
    //   -2     DK to SOE 1, VVK = VVE = 0, net
    //   -3/-4  DK = DE = 1, costs / revenues
    //   -5/-6  SK = SE = 1     -7/-8  SOK = SOE = 1     -9/-10  VVK = VVE = 1
    //   other  the direct or structure account with that node id (its
    //          element in DK/DE or SK/SE), else the first of SOK, SOE, VVK,
    //          VVE holding that id; net. A structure account or other item
    //          also reads its element in VVK (cost) or VVE (revenue).
    // Revenue kinds are negated. filtered: each group's series keeps only the
    // periods in which B of (KT = node, GRP = group) is non-zero. nullptr when
    // nothing is non-zero.
    std::unique_ptr<model::TRealList> GetNodeValues(const model::TNode* node, int kind, bool filtered);

    // Sets the allocated flag; with the BAB cube, has it run its passes
    // first, then runs the passes onto the cost units, which take only the
    // deferred bookings of the variant being calculated. The observer, the
    // deferred bookings and the counted leaves go at the end.
    void Allocate(TBAB_KT* other, const TCalcForm* progress = nullptr) override;

    // The deferred group bookings, in booking order.
    const TGroupeList& GroupBookings() const { return m_groupBookings; }
    // Leaves of a group counted by AddCostUnitElement (or the recount); 0
    // for an unknown group.
    int GroupLeafCount(std::int32_t group) const;
    // Counts the leaves per group afresh from the cost-unit tree. The
    // allocation frees the counts when it ends, so every allocation recounts
    // before it uses them.
    void RecountGroupLeaves();
    // Frees the deferred bookings and the counted leaves.
    void ClearGroupBookings();

private:
    TKTCube(const ICubeStructure& structure, TStart start);

    // The passes onto the cost units (calc/allocation.cpp).
    bool RunAllocationPasses(TBAB_KT* other, const TCalcForm* progress) override;

    TGroupeList m_groupBookings;
    TGroupeNodes m_groupLeaves;
};

// The cube counter raised to at least serial, so that the next cube made
// takes a higher number than one a window read back from a file shows.
void RaiseCubeSerialCounter(std::int32_t serial);

} // namespace calc
