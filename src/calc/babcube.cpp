#include "calc/babcube.h"

#include "calc/vari.h"
#include "model/archive.h"
#include "model/horizon.h"
#include "model/stagedload.h"
#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/largepages.h"
#include "platform/streamparts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <typeinfo>

namespace calc {

using model::TNode;
using model::TRealList;
using platform::EInOutError;
namespace db = platform::db;

namespace {

const QString kCellField = QStringLiteral("CELL");

// Every cube constructed takes the next number; never reset while the
// program runs.
std::int32_t g_cubeSerial = 0;

std::int32_t NextCubeSerial()
{
    g_cubeSerial = std::int32_t(std::uint32_t(g_cubeSerial) + 1u);
    return g_cubeSerial;
}

// Table names held by living cubes. A store creates its overflow table only
// when its cache runs full, so the table files alone cannot tell two new
// cubes apart.
std::set<QString>& NamesInUse()
{
    static std::set<QString> names;
    return names;
}

QString FreeTableName(const db::Database& base, const QString& prefix)
{
    for (int n = 0;; ++n) {
        const QString name = prefix + QString::number(n);
        if (NamesInUse().count(name) == 0 && !base.TableExists(name + QStringLiteral(".DB")))
            return name;
    }
}

// The members a store packs into its archive (model/alea.h).
const QStringList kStoreMembers = {QStringLiteral(".DIM"), QStringLiteral(".SIZ"), QStringLiteral(".LST"),
                                   QStringLiteral(".DB"), QStringLiteral(".OVF"), QStringLiteral(".OVP")};

[[noreturn]] void RaiseReadError() { throw EInOutError(platform::ReadErrorText()); }

QString AttributeName(int attribute)
{
    switch (attribute) {
    case 1: return QStringLiteral("materialbezogen");
    case 2: return QStringLiteral("fertigungsbezogen");
    default: return QString::number(attribute);
    }
}

const TCubeLayout kBABLayout{
    QStringLiteral("BAB_"),
    {QStringLiteral("KST0"), QStringLiteral("KST1"), QStringLiteral("KST2"), QStringLiteral("KST3"),
     QStringLiteral("DK"), QStringLiteral("DE"), QStringLiteral("SK"), QStringLiteral("SE"), QStringLiteral("SOK"),
     QStringLiteral("SOE"), QStringLiteral("UML"), QStringLiteral("TIME"), QStringLiteral("VARI")},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 0, 0},
    TBABDim::SOK,
};

const TCubeLayout kKTLayout{
    QStringLiteral("KTUML_"),
    {QStringLiteral("KT"), QStringLiteral("GRP"), QStringLiteral("KA"), QStringLiteral("DK"), QStringLiteral("DE"),
     QStringLiteral("SK"), QStringLiteral("SE"), QStringLiteral("VVK"), QStringLiteral("VVE"), QStringLiteral("SOK"),
     QStringLiteral("SOE"), QStringLiteral("TIME"), QStringLiteral("VARI")},
    {2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0},
    TKTDim::SOK,
};

// The partner of an account dimension: costs with revenues. Account
// dimensions come in pairs from DK on, cost side first.
int Partner(int dimension, int firstAccountDimension)
{
    return (dimension - firstAccountDimension) % 2 == 0 ? dimension + 1 : dimension - 1;
}

// A staged store table holds whole cells only: each CELL is a cell's stream
// form.
void CheckStagedTable(const QString& folder, const QString& tableFile)
{
    db::Database check(db::Durability::Scratch);
    check.SetPath(folder);
    // Every cell must be a stream form of an item, as a read takes it:
    // bytes (or a text's bytes) of the item's size at least; no value or a
    // number is none. Asked of the engine in one pass over the rows: read
    // row by row, a result table of a large model took seconds.
    const QString cell = db::QuoteIdentifier(kCellField);
    db::Query bad(check);
    bad.SetSql(QStringLiteral("SELECT 1 FROM ") + db::QuoteIdentifier(tableFile) + QStringLiteral(" WHERE typeof(")
               + cell + QStringLiteral(") NOT IN (:BLOB, :TEXT) OR length(CAST(") + cell
               + QStringLiteral(" AS BLOB)) < :SIZE LIMIT 1"));
    bad.SetParam(QStringLiteral("BLOB"), QStringLiteral("blob"));
    bad.SetParam(QStringLiteral("TEXT"), QStringLiteral("text"));
    bad.SetParam(QStringLiteral("SIZE"), TCubeItem::kStreamSize);
    bad.Open();
    if (!bad.Eof())
        RaiseReadError();
}

} // namespace

void RaiseCubeSerialCounter(std::int32_t serial)
{
    if (serial > g_cubeSerial)
        g_cubeSerial = serial;
}

// ------------------------------------------------------------------ TCubeItem

std::unique_ptr<model::TAleaObject> TCubeItem::Create() const { return std::make_unique<TCubeItem>(); }

void TCubeItem::ReadFromBuffer(const QByteArray& buffer)
{
    TAleaObject::ReadFromBuffer(buffer);
    const qint64 at = TAleaObject::GetStreamSize();
    if (buffer.size() < at + kStreamSize)
        RaiseReadError();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.constData()) + at;
    for (int i = 0; i < kAmountCount; ++i)
        m_amounts[std::size_t(i)] = platform::FromExtendedBytes(bytes + 10 * i);
}

void TCubeItem::Assign(const model::TAleaObject* other)
{
    if (const auto* item = dynamic_cast<const TCubeItem*>(other))
        m_amounts = item->m_amounts;
}

bool TCubeItem::Equals(const model::TAleaObject* other) const
{
    const auto* item = dynamic_cast<const TCubeItem*>(other);
    return item && TAleaObject::Equals(other) && m_amounts == item->m_amounts;
}

QByteArray TCubeItem::SaveToBuffer() const
{
    // The base part has no bytes.
    QByteArray buffer(qsizetype(TAleaObject::GetStreamSize() + kStreamSize), Qt::Uninitialized);
    WriteStreamForm(buffer.data());
    return buffer;
}

bool TCubeItem::SaveToBytes(char* out, std::size_t room, std::size_t& size) const
{
    // No buffer: the store asks for the default's form for every cell it
    // adds. A derived class may write more than this one.
    const auto bytes = std::size_t(TAleaObject::GetStreamSize() + kStreamSize);
    if (typeid(*this) != typeid(TCubeItem) || room < bytes)
        return false;
    WriteStreamForm(out);
    size = bytes;
    return true;
}

void TCubeItem::WriteStreamForm(char* out) const
{
    const auto base = std::size_t(TAleaObject::GetStreamSize());
    std::memset(out, 0, base);
    out += base;
    for (Extended amount : m_amounts) {
        platform::StoreExtendedBytes(reinterpret_cast<std::uint8_t*>(out), amount);
        out += sizeof(platform::ExtendedBytes);
    }
}

model::TAlea::TCellEdit TCubeItem::AddInStreamForm(char* bytes, std::size_t size, Amount amount, Extended value,
                                                    const TCubeItem* zero)
{
    // The amounts follow the base part, as SaveToBuffer writes them.
    static const auto base = std::size_t(TCubeItem().TAleaObject::GetStreamSize());
    if (size != base + std::size_t(kStreamSize))
        return model::TAlea::TCellEdit::Declined;
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes) + base;
    // Reading an amount and writing it back leaves its bytes as they were
    // (the 80-bit form loads and stores unchanged): only the changed amount
    // is rewritten.
    auto* changed = reinterpret_cast<std::uint8_t*>(bytes) + base + 10 * std::size_t(amount);
    const Extended sum = platform::FromExtendedBytes(changed) + value;
    platform::StoreExtendedBytes(changed, sum);
    // As Equals: another TCubeItem with the same amounts.
    if (!zero || sum != zero->m_amounts[std::size_t(amount)])
        return model::TAlea::TCellEdit::Changed;
    for (int i = 0; i < kAmountCount; ++i) {
        if (platform::FromExtendedBytes(at + 10 * i) != zero->m_amounts[std::size_t(i)])
            return model::TAlea::TCellEdit::Changed;
    }
    return model::TAlea::TCellEdit::Default;
}

bool TCubeItem::IsZero() const
{
    return std::all_of(m_amounts.begin(), m_amounts.end(), [](Extended v) { return v == 0; });
}

Extended TCubeItem::GetValue(int kind) const
{
    const Extended a = m_amounts[AmountA], b = m_amounts[AmountB], c = m_amounts[AmountC],
                   d = m_amounts[AmountD], e = m_amounts[AmountE];
    switch (kind) {
    case 0: return a;
    case 1: return a + d;
    case 2: return c;
    case 3: return c + e;
    case 4: return b;
    case 5: return (c + e) - (a + d);
    case 6: return d;
    case 7: return e;
    case 8: return e - d;
    default: return 0;
    }
}

// ------------------------------------------------------------- ICubeStructure

ICubeStructure::~ICubeStructure() = default;

// -------------------------------------------------------------------- TBAB_KT

TBAB_KT::TBAB_KT(const ICubeStructure& structure, const TCubeLayout& layout, TStart start)
    : m_structure(structure), m_serial(NextCubeSerial()), m_periodCount(structure.Time().GetPeriodCount()),
      m_layout(layout)
{
    MakeStore(start);
}

TBAB_KT::~TBAB_KT()
{
    AwaitPacking();
    m_sums.reset();
    // The store deletes its overflow table; its other files are ours.
    m_store.reset();
    RemoveWorkFiles();
    ReleaseTableName();
}

void TBAB_KT::ReleaseTableName()
{
    if (!m_tableName.isEmpty())
        NamesInUse().erase(m_tableName);
    m_tableName.clear();
}

void TBAB_KT::RemoveWorkFiles()
{
    if (m_tableName.isEmpty() || !m_workFiles)
        return;
    const QString stem = m_folder + m_tableName;
    for (const char* extension : {".ALE", ".DIM", ".SIZ", ".LST"})
        QFile::remove(stem + QLatin1String(extension));
    m_workFiles = false;
}

void TBAB_KT::AwaitPacking() const
{
    if (m_packing.valid())
        m_packing.wait();
}

void TBAB_KT::NewStore()
{
    AwaitPacking();
    MakeStore(TStart::Fresh);
}

void TBAB_KT::MakeStore(TStart start)
{
    // The old store goes first: the new one may take its table name. What a
    // combining or summing scope kept was the old store's.
    m_sums.reset();
    m_pendingCells.clear();
    m_combined.clear();
    m_combinedIndex.clear();
    m_store.reset();
    RemoveWorkFiles();
    ReleaseTableName();

    db::Database& base = m_structure.TvrBase();
    m_folder = base.Path();
    m_tableName = FreeTableName(base, m_layout.tablePrefix);
    NamesInUse().insert(m_tableName);
    m_store = std::make_unique<model::TAlea>(model::TAleaSetup{
        .base = &base,
        .tableName = m_tableName + QStringLiteral(".DB"),
        .folder = m_folder,
        .dimensionNames = QStringList(m_layout.dimensions.begin(), m_layout.dimensions.end()),
        .objectClass = std::make_unique<TCubeItem>(),
        .capacity = kCapacity,
        // A run books and rereads its cells many times over: the overflow
        // reaches the table only when the cube is streamed.
        .overflowInMemory = true,
        // A series books a row of periods.
        .rowPosition = m_timePosition,
        // Free, as FreeTableName found.
        .newTable = true,
    });
    // The five amounts, each its own column in the result cache's block.
    m_store->SetValueFields(std::vector<std::uint16_t>(TCubeItem::kAmountCount, TCubeItem::kStreamSize / TCubeItem::kAmountCount));
    m_timePosition = kTimePosition;
    m_variPosition = kVariPosition;
    if (start == TStart::Streamed)
        return;
    for (int position = 0; position < kCubeDimensionCount; ++position) {
        for (int id = 0; id < m_layout.fixedElements[std::size_t(position)]; ++id)
            AddElement(position, id, QString());
    }
    const model::TTime& time = m_structure.Time();
    for (int period = 0; period < m_periodCount; ++period)
        AddElement(kTimePosition, period, time.PeriodToText(period, true));
    m_store->Clear();
}

model::TDimension* TBAB_KT::Dimension(int position) const
{
    return m_store->GetDimensionList().GetDimension(position);
}

bool TBAB_KT::HasElement(int position, std::int32_t id) const
{
    const model::TDimension* dimension = Dimension(position);
    return dimension && dimension->HasElement(id);
}

void TBAB_KT::AddElement(int position, std::int32_t id, const QString& name)
{
    if (model::TDimension* dimension = Dimension(position))
        dimension->AddElement(name, id);
}

TCubeItem TBAB_KT::GetCell(const TCubeCoordinate& coordinate)
{
    FlushCombined();
    m_current = coordinate;
    TCubeItem cell;
    model::TAleaObjectRef object(m_store->GetObject(coordinate, true));
    cell.Assign(object.get());
    return cell;
}

void TBAB_KT::SetCell(const TCubeCoordinate& coordinate, const TCubeItem& cell)
{
    AwaitPacking();
    ForgetCombined(false);
    m_current = coordinate;
    m_store->SetObject(coordinate, &cell);
}

TCubeCoordinate TBAB_KT::BuildCoordinate(std::span<const std::int32_t> entries) const
{
    TCubeCoordinate coordinate{};
    std::copy_n(entries.begin(), std::min<std::size_t>(entries.size(), coordinate.size()), coordinate.begin());
    coordinate[m_variPosition] = m_structure.Variants().GetCurrentSlot();
    return coordinate;
}

std::vector<TCubeItem> TBAB_KT::GetPeriodCells(TCubeCoordinate coordinate)
{
    std::vector<TCubeItem> cells;
    cells.reserve(std::size_t(std::max(m_periodCount, 0)));
    for (int period = 0; period < m_periodCount; ++period) {
        coordinate[m_timePosition] = period;
        cells.push_back(GetCell(coordinate));
    }
    return cells;
}

void TBAB_KT::StorePeriodCells(TCubeCoordinate coordinate, const std::vector<TCubeItem>& cells)
{
    const int count = std::min(m_periodCount, int(cells.size()));
    for (int period = 0; period < count; ++period) {
        coordinate[m_timePosition] = period;
        SetCell(coordinate, cells[std::size_t(period)]);
    }
}

std::unique_ptr<TRealList> TBAB_KT::GetValueSeries(TCubeCoordinate coordinate, int kind)
{
    // The sums of an open summing scope are read beside the store rather
    // than written first: a scope whose work reads between its bookings
    // would otherwise book its cells once per read instead of once.
    std::array<const double*, TCubeItem::kAmountCount> pending{};
    if (KeptSums(coordinate, pending))
        FlushPendingCells();
    else
        FlushCombined();
    const bool anyPending = std::any_of(pending.begin(), pending.end(), [](const double* sum) { return sum; });
    auto series = std::make_unique<TRealList>(m_periodCount);
    bool any = false;
    const auto take = [&](int period, TCubeItem& cell) {
        // As the sums would be booked: each amount's sum added once.
        for (int amount = 0; anyPending && amount < TCubeItem::kAmountCount; ++amount) {
            const double* sum = pending[std::size_t(amount)];
            if (sum && sum[period] != 0)
                cell.Add(TCubeItem::Amount(amount), sum[period]);
        }
        const Extended value = cell.GetValue(kind);
        if (value != 0) {
            series->SetItem(period, value);
            any = true;
        }
    };
    if (int(m_periods.size()) != m_periodCount) {
        m_periods.resize(std::size_t(std::max(m_periodCount, 0)));
        std::iota(m_periods.begin(), m_periods.end(), 0);
    }
    const std::span<const std::int32_t> periods(m_periods);
    std::size_t first = 0;
    while (first < periods.size()) {
        first += m_store->ReadCellRun(
            coordinate, std::size_t(m_timePosition), periods.subspan(first),
            [&](std::size_t k, model::TAlea::TCellRead found, const char* bytes, std::size_t size) {
                if (found == model::TAlea::TCellRead::Absent && !anyPending)
                    return;
                TCubeItem cell;
                if (found == model::TAlea::TCellRead::Read)
                    cell.ReadFromBuffer(QByteArray::fromRawData(bytes, qsizetype(size)));
                take(int(first + k), cell);
            });
        if (first == periods.size())
            break;
        // A cell the store does not keep as bytes.
        coordinate[m_timePosition] = periods[first];
        model::TAleaObjectRef object(m_store->GetObject(coordinate, false));
        // The store makes its cells through its prototype, a TCubeItem.
        if (object) {
            TCubeItem cell = static_cast<const TCubeItem&>(*object);
            take(periods[first], cell);
        } else if (anyPending) {
            TCubeItem cell;
            take(periods[first], cell);
        }
        ++first;
    }
    if (!any || series->IsZero())
        return nullptr;
    return series;
}

TCubeCoordinate TBAB_KT::BookingCoordinate()
{
    const TCubeCoordinate coordinate = BuildCoordinate();
    const int slot = coordinate[m_variPosition];
    if (!HasElement(m_variPosition, slot) && slot >= 0 && slot < kVariSlotCount)
        AddElement(m_variPosition, slot, m_structure.Variants().Slot(slot).VariName);
    return coordinate;
}

namespace {

std::size_t CoordinateHash(const TCubeCoordinate& coordinate)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::int32_t id : coordinate) {
        h ^= std::uint32_t(id);
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    return std::size_t(h ^ (h >> 32));
}

} // namespace

void TBAB_KT::AddToCell(const TCubeCoordinate& coordinate, TCubeItem::Amount amount, Extended value)
{
    AddToCell(coordinate, m_store->PrefetchCell(coordinate), amount, value,
              dynamic_cast<const TCubeItem*>(m_store->GetDefaultValue()));
}

void TBAB_KT::AddToCell(const TCubeCoordinate& coordinate, std::uint32_t hash, TCubeItem::Amount amount,
                        Extended value, const TCubeItem* zero)
{
    std::int32_t entry = kNoCombined;
    if (m_combinedDepth > 0) {
        ReserveCombined(1);
        entry = CombinedCell(coordinate, std::uint32_t(CoordinateHash(coordinate)));
    }
    AddToStore(coordinate, hash, amount, value, zero, entry);
}

void TBAB_KT::AddToStore(const TCubeCoordinate& coordinate, std::uint32_t hash, TCubeItem::Amount amount,
                         Extended value, const TCubeItem* zero, std::int32_t entry)
{
    TCombinedCell* kept = entry == kNoCombined ? nullptr : &m_combined[std::size_t(entry)];
    // Where the store keeps the cell as bytes, they are changed there; kept
    // additions go in first.
    if (m_store->EditCell(coordinate, hash, [&](char* bytes, std::size_t size) {
            if (kept && kept->state == TCombinedCell::Stored && kept->size == size)
                std::memcpy(bytes, kept->bytes.data(), size);
            const model::TAlea::TCellEdit edit = TCubeItem::AddInStreamForm(bytes, size, amount, value, zero);
            if (kept) {
                kept->pending = false;
                kept->state = TCombinedCell::Unknown;
                if (edit != model::TAlea::TCellEdit::Declined && size <= kept->bytes.size()) {
                    std::memcpy(kept->bytes.data(), bytes, size);
                    kept->size = std::uint8_t(size);
                    kept->state = edit == model::TAlea::TCellEdit::Changed ? TCombinedCell::Stored
                                                                            : TCombinedCell::Absent;
                }
            }
            return edit;
        }))
        return;
    model::TAleaObjectRef object(m_store->GetObject(coordinate, true));
    if (!object)
        return;
    auto& cell = static_cast<TCubeItem&>(*object);
    if (kept) {
        if (kept->pending)
            cell.ReadFromBuffer(QByteArray(kept->bytes.data(), kept->size));
        kept->pending = false;
        kept->state = TCombinedCell::Unknown;
    }
    cell.Add(amount, value);
    // A cached cell has changed in place; storing it again would only write
    // it through its stream form into itself. The store hears of a copy (a
    // cell from its table, or the default) and of a cell that now equals
    // the default, which it drops.
    const model::TAleaObject* defaultValue = m_store->GetDefaultValue();
    if (object->IsOwned() || !defaultValue || cell.Equals(defaultValue))
        m_store->SetObject(coordinate, &cell);
}

// ------------------------------------------------------ combined bookings

TBAB_KT::TCombinedBookings::TCombinedBookings(TBAB_KT& cube) : m_cube(cube) { ++m_cube.m_combinedDepth; }

TBAB_KT::TCombinedBookings::~TCombinedBookings()
{
    if (--m_cube.m_combinedDepth == 0)
        m_cube.ForgetCombined(true);
}

void TBAB_KT::ReserveCombined(std::size_t cells)
{
    const std::size_t needed = m_combined.size() + cells;
    if (m_combined.capacity() < needed)
        m_combined.reserve(std::max(needed, 2 * m_combined.capacity()));
    if (2 * needed <= m_combinedIndex.size())
        return;
    std::size_t size = std::max<std::size_t>(1024, 2 * m_combinedIndex.size());
    while (2 * needed > size)
        size *= 2;
    decltype(m_combinedIndex) index(size);
    const std::size_t mask = index.size() - 1;
    for (const TCombinedSlot& slot : m_combinedIndex) {
        if (slot.entry == kNoCombined)
            continue;
        std::size_t at = slot.hash & mask;
        while (index[at].entry != kNoCombined)
            at = (at + 1) & mask;
        index[at] = slot;
    }
    m_combinedIndex.swap(index);
}

std::int32_t TBAB_KT::CombinedCell(const TCubeCoordinate& coordinate, std::uint32_t hash)
{
    const std::size_t mask = m_combinedIndex.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        TCombinedSlot& slot = m_combinedIndex[at];
        if (slot.entry == kNoCombined) {
            slot = {hash, std::int32_t(m_combined.size())};
            m_combined.push_back({.coordinate = coordinate});
            return slot.entry;
        }
        if (slot.hash == hash && m_combined[std::size_t(slot.entry)].coordinate == coordinate)
            return slot.entry;
    }
}

void TBAB_KT::FlushCombined() const
{
    FlushSummed();
    FlushPendingCells();
}

void TBAB_KT::FlushPendingCells() const
{
    if (m_pendingCells.empty())
        return;
    // The kept form is the cell's after its last booking, which changed it
    // (a booking that leaves the default went to the store).
    for (std::int32_t entry : m_pendingCells) {
        TCombinedCell& cell = m_combined[std::size_t(entry)];
        if (!cell.pending)
            continue;
        cell.pending = false;
        if (m_store->EditCell(cell.coordinate, m_store->PrefetchCell(cell.coordinate),
                              [&cell](char* bytes, std::size_t size) {
                                  if (size != cell.size)
                                      return model::TAlea::TCellEdit::Declined;
                                  std::memcpy(bytes, cell.bytes.data(), size);
                                  return model::TAlea::TCellEdit::Changed;
                              }))
            continue;
        cell.state = TCombinedCell::Unknown;
        model::TAleaObjectRef object(m_store->GetObject(cell.coordinate, true));
        if (!object)
            continue;
        object->ReadFromBuffer(QByteArray(cell.bytes.data(), cell.size));
        if (object->IsOwned() || !m_store->GetDefaultValue())
            m_store->SetObject(cell.coordinate, object.get());
    }
    m_pendingCells.clear();
}

void TBAB_KT::ForgetCombined(bool release)
{
    FlushCombined();
    if (release) {
        decltype(m_combined)().swap(m_combined);
        decltype(m_combinedIndex)().swap(m_combinedIndex);
        return;
    }
    // A well-filled index keeps its size: growing it anew would place every
    // entry again, and each time in fresh memory.
    if (8 * m_combined.size() >= m_combinedIndex.size())
        std::fill(m_combinedIndex.begin(), m_combinedIndex.end(), TCombinedSlot{});
    else
        m_combinedIndex.clear();
    m_combined.clear();
}

TSeriesBooking::TSeriesBooking(const TRealList& series, int periodCount)
{
    const int count = std::min<int>(periodCount, series.Count());
    for (int period = 0; period < count; ++period) {
        const auto value = double(series.GetItem(period));
        if (value != 0)
            m_entries.push_back({period, value});
    }
}

void TSeriesBooking::AddRounded(int period, Extended value)
{
    const auto rounded = double(platform::RoundToReal48(value));
    if (rounded != 0)
        m_entries.push_back({period, rounded});
}

TRealList TSeriesBooking::ToList(int periodCount) const
{
    TRealList list(periodCount);
    for (const Entry& entry : m_entries)
        list.SetItem(entry.period, entry.value);
    return list;
}

void TBAB_KT::AddSeries(TCubeCoordinate coordinate, TCubeItem::Amount amount, const TRealList& series)
{
    AddSeries(coordinate, amount, TSeriesBooking(series, m_periodCount));
}

// ------------------------------------------------------- summed bookings

// The sums of a TSummedBookings scope: per cell (coordinate with TIME 0, and
// amount) one value per period; and each period's cell in the order of its
// first booking, so that the store meets new cells in the order it would
// have met them one booking at a time (what it caches and what overflows,
// and in which order, stay the same).
struct TBAB_KT::TBookingSums {
    // Values kept before the store takes them, so that a long scope books
    // in rounds and its memory stays bounded: at least 64 Mi values (some
    // 13 bytes each), and in a larger store one value per kCellsPerValue of
    // its cells. Each round books the cells its bookings share once more,
    // which costs as much as booking them anew: the cost-unit allocation of
    // a large model (500 cost centres, 300 cost units, 100 periods) shares
    // some 70 million values into the same cells pool after pool, and books
    // them in one round. Its memory is not held beside the store's: a flush
    // gives it back as the store takes the values (a stored cell takes
    // about 35 bytes).
    static constexpr std::size_t kMinValues = std::size_t(1) << 26;
    static constexpr std::size_t kCellsPerValue = 4;
    // The values are kept in blocks of that many keys' values, so that
    // growing neither copies them nor holds them twice, and so that a flush
    // gives back each block once its values are taken: the store grows
    // while the sums shrink. A block of a hundred periods is mapped: what
    // it gives back goes back to the system (or to the blocks kept for the
    // next ones), not to a heap that would hold it.
    static constexpr std::size_t kBlockKeys = 4096;

    struct TKey {
        TCubeCoordinate coordinate;
        TCubeItem::Amount amount;
        bool operator==(const TKey&) const = default;
    };
    struct THash {
        std::size_t operator()(const TKey& key) const
        {
            return CoordinateHash(key.coordinate) ^ (std::size_t(key.amount) * 0x9E3779B97F4A7C15ull);
        }
    };

    explicit TBookingSums(int periods) : periods(std::size_t(std::max(periods, 0))) {}

    bool Full(std::size_t storedCells) const
    {
        return keys.size() * periods >= std::max(kMinValues, storedCells / kCellsPerValue);
    }
    // The key's values, one per period.
    double* ValuesOf(std::size_t key) const { return blocks[key / kBlockKeys].get() + key % kBlockKeys * periods; }
    using TValueAllocator = platform::TLargePageAllocator<double>;
    struct TBlockDelete {
        std::size_t values;
        void operator()(double* block) const noexcept { TValueAllocator().deallocate(block, values); }
    };
    using TBlock = std::unique_ptr<double[], TBlockDelete>;
    // Room for the values of key k.
    void MakeBlockRoom(std::size_t k)
    {
        const std::size_t block = k / kBlockKeys;
        if (block == blocks.size()) {
            blocks.emplace_back(nullptr, TBlockDelete{0});
            blockEnds.push_back(0);
        }
        if (!blocks[block]) {
            const std::size_t values = kBlockKeys * periods;
            blocks[block] = TBlock(TValueAllocator().allocate(values), TBlockDelete{values});
        }
    }
    // Gives back the blocks, from the first not given back on, whose values
    // all lie before place taken in order; answers where to go on.
    std::size_t ReleaseBlocks(std::size_t from, std::size_t taken)
    {
        for (; from < blocks.size() && blockEnds[from] <= taken; ++from)
            blocks[from].reset();
        return from;
    }
    // By key index × periods + period.
    double& Value(std::size_t at) const { return ValuesOf(at / periods)[at % periods]; }
    // The key's index in keys, added when it is new.
    std::size_t IndexOf(const TKey& key)
    {
        if ((keys.size() + 1) * 2 > places.size()) {
            places.assign(std::max<std::size_t>(1024, places.size() * 2), 0);
            for (std::size_t k = 0; k < keys.size(); ++k)
                Place(hashes[k], k);
        }
        const std::size_t hash = THash()(key);
        const std::size_t mask = places.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint64_t place = places[i];
            if (place == 0) {
                // The room first: a key is only placed once it has its values.
                MakeBlockRoom(keys.size());
                places[i] = PlaceOf(hash, keys.size());
                keys.push_back(key);
                hashes.push_back(hash);
                std::fill_n(ValuesOf(keys.size() - 1), periods, double(0));
                booked.resize(keys.size() * periods, false);
                unbooked.push_back(std::uint32_t(periods));
                return keys.size() - 1;
            }
            if (Matches(place, hash, key))
                return KeyAt(place);
        }
    }
    // The sums of the cell's amount, one per period; nullptr when none was
    // booked.
    const double* Find(TCubeCoordinate coordinate, TCubeItem::Amount amount) const
    {
        if (places.empty())
            return nullptr;
        coordinate[TBAB_KT::kTimePosition] = 0;
        const TKey key{coordinate, amount};
        const std::size_t hash = THash()(key);
        const std::size_t mask = places.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint64_t place = places[i];
            if (place == 0)
                return nullptr;
            if (Matches(place, hash, key))
                return ValuesOf(KeyAt(place));
        }
    }
    // A place holds the key's index + 1 and the high half of its hash, so
    // that a probe compares hashes without reading the key's: the keys of a
    // large allocation are far more than the caches hold.
    static std::uint64_t PlaceOf(std::size_t hash, std::size_t k)
    {
        return (std::uint64_t(hash) & 0xFFFFFFFF00000000ull) | std::uint64_t(k + 1);
    }
    static std::size_t KeyAt(std::uint64_t place) { return std::size_t(place & 0xFFFFFFFFu) - 1; }
    bool Matches(std::uint64_t place, std::size_t hash, const TKey& key) const
    {
        return (place >> 32) == (std::uint64_t(hash) >> 32) && keys[KeyAt(place)] == key;
    }
    void Place(std::size_t hash, std::size_t k)
    {
        const std::size_t mask = places.size() - 1;
        std::size_t i = hash & mask;
        while (places[i] != 0)
            i = (i + 1) & mask;
        places[i] = PlaceOf(hash, k);
    }
    void Add(TCubeCoordinate coordinate, TCubeItem::Amount amount, const TSeriesBooking& series)
    {
        coordinate[TBAB_KT::kTimePosition] = 0;
        const std::size_t key = IndexOf(TKey{coordinate, amount});
        const std::size_t first = key * periods;
        double* values = ValuesOf(key);
        // Once every period of the cell is booked, only the sums change.
        if (unbooked[key] == 0) {
            for (const TSeriesBooking::Entry& entry : series.Entries()) {
                if (std::size_t(entry.period) < periods)
                    values[entry.period] += entry.value;
            }
            return;
        }
        for (const TSeriesBooking::Entry& entry : series.Entries()) {
            if (std::size_t(entry.period) >= periods)
                continue;
            const std::size_t i = first + std::size_t(entry.period);
            if (!booked[i]) {
                booked[i] = true;
                --unbooked[key];
                order.push_back(std::uint32_t(i));
                blockEnds[key / kBlockKeys] = order.size();
            }
            values[entry.period] += entry.value;
        }
    }
    void Clear()
    {
        keys.clear();
        hashes.clear();
        std::fill(places.begin(), places.end(), std::uint64_t(0));
        booked.clear();
        unbooked.clear();
        order.clear();
        std::fill(blockEnds.begin(), blockEnds.end(), 0);
    }

    const std::size_t periods;
    // Open addressing over keys (PlaceOf), 0 where free; a power of two, at
    // most half used.
    std::vector<std::uint64_t> places;
    std::vector<TKey> keys;
    std::vector<std::size_t> hashes; // by key
    // The values of kBlockKeys keys each; given back in a flush, taken
    // again when keys come.
    std::vector<TBlock> blocks;
    // By block: one past the last place in order of its values.
    std::vector<std::size_t> blockEnds;
    // By key index × periods + period.
    std::vector<bool> booked;
    // By key: its periods not yet booked.
    std::vector<std::uint32_t> unbooked;
    // Indexes (key index × periods + period) in the order of their first
    // booking. A round's order grows to millions: in a mapped array it grows
    // with its pages instead of being copied at each doubling, the old and
    // the new array held at once.
    class TOrder {
    public:
        void push_back(std::uint32_t index)
        {
            if (m_count == m_indexes.size())
                m_indexes.Grow(std::max<std::size_t>(1024, m_count + m_count / 2));
            m_indexes[m_count++] = index;
        }
        std::size_t size() const { return m_count; }
        std::uint32_t operator[](std::size_t i) const { return m_indexes[i]; }
        void clear() { m_count = 0; }

    private:
        platform::TResizableArray<std::uint32_t> m_indexes;
        std::size_t m_count = 0;
    };
    TOrder order;
    // While the sums go to the store.
    bool flushing = false;
    // The runs FlushSummed books, kept for their memory.
    struct TRun {
        std::size_t key = 0;
        TCubeCoordinate coordinate{};
        std::vector<std::int32_t> periods;
        std::vector<double> values;
    };
    std::array<TRun, 2> runs;
};

TBAB_KT::TSummedBookings::TSummedBookings(TBAB_KT& cube)
    : m_cube(cube), m_exceptions(std::uncaught_exceptions())
{
    if (m_cube.m_summedDepth++ == 0)
        m_cube.m_sums = std::make_unique<TBookingSums>(m_cube.m_periodCount);
}

TBAB_KT::TSummedBookings::~TSummedBookings() noexcept(false)
{
    if (--m_cube.m_summedDepth > 0)
        return;
    struct TRelease {
        TBAB_KT& cube;
        ~TRelease() { cube.m_sums.reset(); }
    } release{m_cube};
    if (std::uncaught_exceptions() == m_exceptions) {
        m_cube.FlushSummed();
        return;
    }
    // Left by an exception (a cancelled run): the cube still gets what was
    // booked before it, as far as the store takes it; the exception in
    // flight is the one that counts.
    try {
        m_cube.FlushSummed();
    } catch (...) {
    }
}

bool TBAB_KT::KeptSums(const TCubeCoordinate& coordinate,
                       std::array<const double*, TCubeItem::kAmountCount>& sums) const
{
    sums.fill(nullptr);
    if (!m_sums || m_sums->flushing)
        return false;
    for (int amount = 0; amount < TCubeItem::kAmountCount; ++amount)
        sums[std::size_t(amount)] = m_sums->Find(coordinate, TCubeItem::Amount(amount));
    return true;
}

void TBAB_KT::FlushSummed() const
{
    if (!m_sums || m_sums->keys.empty() || m_sums->flushing)
        return;
    TBookingSums& sums = *m_sums;
    sums.flushing = true;
    struct TDone {
        TBookingSums& sums;
        ~TDone()
        {
            sums.flushing = false;
            sums.Clear();
        }
    } done{sums};
    // Const as the cube's cells stay what they are: the sums are theirs.
    auto& self = const_cast<TBAB_KT&>(*this);
    const auto* zero = dynamic_cast<const TCubeItem*>(m_store->GetDefaultValue());
    const std::size_t count = sums.order.size();
    const auto coordinateOf = [&](std::size_t i) {
        const std::uint32_t at = sums.order[i];
        TCubeCoordinate coordinate = sums.keys[at / sums.periods].coordinate;
        coordinate[m_timePosition] = std::int32_t(at % sums.periods);
        return coordinate;
    };
    if (m_combinedDepth == 0) {
        // A key's periods come one after the other, as its series were
        // booked: each such run goes to the store at once. The cells of the
        // next run start loading while one run is booked.
        const auto collect = [&](std::size_t& i, TBookingSums::TRun& run) {
            run.periods.clear();
            run.values.clear();
            if (i >= count)
                return false;
            run.key = sums.order[i] / sums.periods;
            run.coordinate = sums.keys[run.key].coordinate;
            // The run's indexes lie in [first, first + periods): no division
            // per period.
            const std::size_t first = run.key * sums.periods;
            const double* values = sums.ValuesOf(run.key);
            for (; i < count && sums.order[i] - first < sums.periods; ++i) {
                const std::size_t period = sums.order[i] - first;
                if (values[period] == 0)
                    continue;
                run.periods.push_back(std::int32_t(period));
                run.values.push_back(values[period]);
            }
            m_store->PrefetchRun(run.coordinate, std::size_t(m_timePosition), run.periods);
            return true;
        };
        std::size_t i = 0;
        std::size_t released = 0;
        int current = 0;
        bool more = collect(i, sums.runs[0]);
        while (more) {
            const TBookingSums::TRun& run = sums.runs[current];
            more = collect(i, sums.runs[1 - current]);
            // The runs hold copies of what they book.
            released = sums.ReleaseBlocks(released, i);
            self.AddRun(run.coordinate, sums.keys[run.key].amount, run.periods, run.values, zero);
            current = 1 - current;
        }
        return;
    }
    // The cells lie far apart in the store: each lookup starts a few cells
    // ahead, the index first and the cell when the index is there.
    constexpr std::size_t kAhead = 12;
    std::array<std::uint32_t, 2 * kAhead> hashes;
    const auto start = [&](std::size_t i) { hashes[i % (2 * kAhead)] = m_store->PrefetchCell(coordinateOf(i)); };
    for (std::size_t i = 0; i < std::min(count, 2 * kAhead); ++i)
        start(i);
    for (std::size_t i = 0; i < std::min(count, kAhead); ++i)
        m_store->PrefetchCellData(hashes[i]);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t hash = hashes[i % (2 * kAhead)];
        if (i + 2 * kAhead < count)
            start(i + 2 * kAhead);
        if (i + kAhead < count)
            m_store->PrefetchCellData(hashes[(i + kAhead) % (2 * kAhead)]);
        const std::uint32_t at = sums.order[i];
        const double value = sums.Value(at);
        if (value != 0)
            self.AddToCell(coordinateOf(i), hash, sums.keys[at / sums.periods].amount, value, zero);
    }
}

void TBAB_KT::AddRun(const TCubeCoordinate& coordinate, TCubeItem::Amount amount,
                     std::span<const std::int32_t> periods, std::span<const double> values, const TCubeItem* zero)
{
    std::size_t k = 0;
    while (k < periods.size()) {
        k += m_store->EditCellRun(coordinate, m_timePosition, periods.subspan(k),
                                  [&, first = k](std::size_t j, char* bytes, std::size_t size) {
                                      return TCubeItem::AddInStreamForm(bytes, size, amount, values[first + j], zero);
                                  });
        if (k == periods.size())
            break;
        // A cell the store does not keep as bytes: the object route.
        TCubeCoordinate cell = coordinate;
        cell[m_timePosition] = periods[k];
        AddToStore(cell, m_store->PrefetchCell(cell), amount, values[k], zero, kNoCombined);
        ++k;
    }
}

void TBAB_KT::AddSeries(TCubeCoordinate coordinate, TCubeItem::Amount amount, const TSeriesBooking& series)
{
    if (m_sums && !m_sums->flushing) {
        m_sums->Add(coordinate, amount, series);
        if (m_sums->Full(m_store->CellsInMemory()))
            FlushSummed();
        return;
    }
    const std::vector<TSeriesBooking::Entry>& entries = series.Entries();
    const auto* zero = dynamic_cast<const TCubeItem*>(m_store->GetDefaultValue());
    // The bookings that go to the store: by their index in entries, with the
    // combined entry of their cell. In a combining scope a cell stored with
    // a known form takes the addition here, unless it then equals the
    // default and the store drops it. The cells of a series differ, so
    // which goes first does not matter.
    std::vector<std::pair<int, std::int32_t>>& toStore = m_toStore;
    toStore.clear();
    if (m_combinedDepth > 0) {
        // Written and forgotten now and then, so that the cells kept stay
        // near at hand.
        if (m_combined.size() >= kCombinedCells)
            ForgetCombined(false);
        const int n = int(entries.size());
        // Neither the index nor the entries move while the series is booked,
        // so each booking's index slot and entry can be loaded a few
        // bookings ahead.
        ReserveCombined(std::size_t(n));
        const std::size_t mask = m_combinedIndex.size() - 1;
        constexpr int kAhead = 6;
        std::array<std::uint32_t, 2 * kAhead> hashes;
        TCubeCoordinate ahead = coordinate;
        const auto startSlot = [&](int i) {
            ahead[m_timePosition] = entries[std::size_t(i)].period;
            const auto hash = std::uint32_t(CoordinateHash(ahead));
            hashes[std::size_t(i % (2 * kAhead))] = hash;
            __builtin_prefetch(&m_combinedIndex[hash & mask]);
        };
        const auto startEntry = [&](int i) {
            const TCombinedSlot& slot = m_combinedIndex[hashes[std::size_t(i % (2 * kAhead))] & mask];
            if (slot.entry != kNoCombined)
                __builtin_prefetch(&m_combined[std::size_t(slot.entry)]);
        };
        for (int i = 0; i < std::min(n, 2 * kAhead); ++i)
            startSlot(i);
        for (int i = 0; i < std::min(n, kAhead); ++i)
            startEntry(i);
        for (int i = 0; i < n; ++i) {
            const std::uint32_t hash = hashes[std::size_t(i % (2 * kAhead))];
            if (i + 2 * kAhead < n)
                startSlot(i + 2 * kAhead);
            if (i + kAhead < n)
                startEntry(i + kAhead);
            coordinate[m_timePosition] = entries[std::size_t(i)].period;
            const std::int32_t entry = CombinedCell(coordinate, hash);
            TCombinedCell& cell = m_combined[std::size_t(entry)];
            if (cell.state == TCombinedCell::Stored) {
                std::array<char, 62> bytes = cell.bytes;
                if (TCubeItem::AddInStreamForm(bytes.data(), cell.size, amount, entries[std::size_t(i)].value, zero)
                    == model::TAlea::TCellEdit::Changed) {
                    cell.bytes = bytes;
                    if (!cell.pending) {
                        cell.pending = true;
                        m_pendingCells.push_back(entry);
                    }
                    continue;
                }
            }
            toStore.push_back({i, entry});
        }
    } else {
        for (int i = 0; i < int(entries.size()); ++i)
            toStore.push_back({i, kNoCombined});
    }
    const int count = int(toStore.size());
    // The cells of a series lie far apart in the store: each cell's lookup
    // starts a few cells ahead of its booking, the index first and the cell
    // when the index is there. The bookings keep their order.
    constexpr int kAhead = 4;
    std::array<std::uint32_t, 2 * kAhead> hashes;
    TCubeCoordinate ahead = coordinate;
    const auto start = [&](int i) {
        ahead[m_timePosition] = entries[std::size_t(toStore[std::size_t(i)].first)].period;
        hashes[std::size_t(i % (2 * kAhead))] = m_store->PrefetchCell(ahead);
    };
    for (int i = 0; i < std::min(count, 2 * kAhead); ++i)
        start(i);
    for (int i = 0; i < std::min(count, kAhead); ++i)
        m_store->PrefetchCellData(hashes[std::size_t(i)]);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t hash = hashes[std::size_t(i % (2 * kAhead))];
        if (i + 2 * kAhead < count)
            start(i + 2 * kAhead);
        if (i + kAhead < count)
            m_store->PrefetchCellData(hashes[std::size_t((i + kAhead) % (2 * kAhead))]);
        const TSeriesBooking::Entry& booking = entries[std::size_t(toStore[std::size_t(i)].first)];
        coordinate[m_timePosition] = booking.period;
        AddToStore(coordinate, hash, amount, booking.value, zero, toStore[std::size_t(i)].second);
    }
}

void TBAB_KT::AddOtherElement(std::int32_t id, const QString& name, bool revenue)
{
    const int position = m_layout.otherCosts + (revenue ? 1 : 0);
    if (!HasElement(position, id))
        AddElement(position, id, name);
}

void TBAB_KT::AddVariantElement(int slot, const QString& name)
{
    if (!HasElement(m_variPosition, slot))
        AddElement(m_variPosition, slot, name);
}

void TBAB_KT::DistributeByParameter(std::int32_t, std::int32_t, const TRealList*, int, int) {}

bool TBAB_KT::RunAllocationPasses(TBAB_KT*, const TCalcForm*) { return true; }

const TNode* TBAB_KT::MemberNode(TCubeTree tree, std::int32_t id) const
{
    if (id < kFirstMember)
        return nullptr;
    // The tree numbers its hidden root 0: tree index + 1.
    return m_structure.Tree(tree).FindNode(id - kFirstMember + 1);
}

std::int32_t TBAB_KT::MemberId(const TNode& node) { return node.GetNumber() - 1 + kFirstMember; }

bool TBAB_KT::IsLeaf(const TNode& node) { return !node.HasChildren(); }

QString TBAB_KT::NodeText(const TNode& node) { return node.GetCaption(); }

// --- stream

namespace {

// The archive's size, then its bytes.
void WriteArchive(platform::BinaryWriter& writer, const QString& archive)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(platform::FileReadErrorText(archive));
    const qint64 size = file.size();
    if (size > std::numeric_limits<std::int32_t>::max())
        throw EInOutError(platform::WriteErrorText());
    writer.WriteI32(std::int32_t(size));
    platform::CopyFileInto(file, size, writer);
}

// A store's archive made later from its snapshot, once for every place of
// the stream that holds it. The snapshot reads the store's own overflow: the
// cube waits for packed before anything changes its store, which is told
// once the snapshot is packed or, failing that, when this goes.
struct TArchiveLater final : platform::TSharedPart {
    std::unique_ptr<model::TAlea::TArchiveSnapshot> snapshot;
    QString archive;
    std::promise<void> packed;
};

} // namespace

void TBAB_KT::SaveToStream(platform::BinaryWriter& writer)
{
    ForgetCombined(false);
    auto* parts = dynamic_cast<platform::TStreamParts*>(&writer.Device());
    writer.WriteU8(m_allocated);
    writer.WriteI32(m_periodCount);
    writer.WriteU8(m_timePosition);
    writer.WriteU8(m_variPosition);
    if (parts) {
        // The store's table is built and packed when the stream is put
        // together, from what the store holds now; the store itself goes on
        // untouched. The store's table file names it: no two living cubes
        // hold the same table name.
        std::shared_ptr<platform::TSharedPart>& shared = parts->Shared(m_store->GetTableFileName());
        auto later = std::dynamic_pointer_cast<TArchiveLater>(shared);
        if (!later) {
            later = std::make_shared<TArchiveLater>();
            const QString folder = parts->NewFolder();
            later->snapshot = m_store->SnapshotArchive(folder, model::TAlea::TSnapshotOverflow::Frozen);
            later->archive = folder + QStringLiteral("/store.ALE");
            shared = later;
            m_packing = later->packed.get_future().share();
        }
        // The overflow goes beside the stream, named after the store's table
        // as no other living cube's is.
        parts->AddLater([later, side = parts->SideFiles(), folder = QFileInfo(later->archive).path(),
                         stem = m_store->GetTableBaseName()](platform::BinaryWriter& out) {
            if (later->snapshot) {
                model::TOverflowParts overflow{.folder = folder, .stem = stem};
                later->snapshot->Pack(later->archive, &overflow);
                later->snapshot.reset();
                later->packed.set_value();
                *side << overflow.written;
            }
            WriteArchive(out, later->archive);
        });
        return;
    }
    // The store's archive as the packing aside makes it, in a folder that
    // goes with it: the overflow stays in memory, written as its block.
    const QTemporaryDir folder(platform::WithTrailingSeparator(m_folder) + QStringLiteral("CUBE_XXXXXX"));
    if (!folder.isValid())
        throw EInOutError(platform::WriteErrorText());
    const QString archive = folder.filePath(QStringLiteral("store.ALE"));
    // Packed at once: the store's overflow is read where it is.
    m_store->SnapshotArchive(folder.path(), model::TAlea::TSnapshotOverflow::Frozen)->Pack(archive);
    WriteArchive(writer, archive);
}

TBAB_KT::TStreamContents TBAB_KT::ReadStreamContents(platform::BinaryReader& reader)
{
    try {
        TStreamContents stream;
        // A stream from a file with side files finds its overflow's pieces
        // there.
        if (const auto* sides = dynamic_cast<const platform::TStreamWithSides*>(&reader.Device()))
            stream.parts = sides->SideFiles();
        stream.allocated = reader.ReadU8();
        stream.periodCount = reader.ReadI32();
        stream.timePosition = reader.ReadU8();
        stream.variPosition = reader.ReadU8();
        const std::int32_t size = reader.ReadI32();
        if (stream.allocated > 1 || stream.periodCount < model::kMinPeriodCount
            || stream.periodCount > model::kMaxPeriodCount || stream.timePosition != kTimePosition
            || stream.variPosition != kVariPosition || size < 0 || size > reader.Remaining())
            RaiseReadError();

        // The archive's members carry the writer's table name: they are
        // read from the stream, checked, renamed after this cube's table and
        // handed to the store, which checks the rest as it loads.
        std::vector<model::TArchiveMember> read;
        if (model::ReadArchiveMembers(reader.ReadBytes(size), read) != model::UnpackResult::Ok)
            RaiseReadError();
        // Of members of the same name the last counts, as when unpacked.
        std::map<QString, QByteArray> byName;
        for (model::TArchiveMember& member : read)
            byName[member.name] = std::move(member.bytes);
        QString oldBase;
        std::map<QString, QByteArray>& byExtension = stream.members;
        for (auto& [name, bytes] : byName) {
            const qsizetype dot = name.indexOf(QLatin1Char('.'));
            const QString base = dot < 0 ? name : name.left(dot);
            const QString extension = dot < 0 ? QString() : name.mid(dot);
            if (base.isEmpty() || !kStoreMembers.contains(extension) || (!oldBase.isEmpty() && base != oldBase)
                || !byExtension.emplace(extension, std::move(bytes)).second)
                RaiseReadError();
            oldBase = base;
        }
        for (const char* required : {".DIM", ".SIZ", ".LST"}) {
            if (byExtension.count(QLatin1String(required)) == 0)
                RaiseReadError();
        }
        return stream;
    } catch (const platform::Exception&) {
        RaiseReadError();
    }
}

void TBAB_KT::LoadStream(TStreamContents& stream)
{
    try {
        std::map<QString, QByteArray>& byExtension = stream.members;
        const QString newBase = m_store->GetTableBaseName();
        const auto table = byExtension.find(QStringLiteral(".DB"));
        if (table != byExtension.end()) {
            model::TStagedLoad stage(m_folder, QStringLiteral("CUBE"));
            platform::WriteFileBytes(stage.Path(newBase + table->first), table->second, platform::FileSync::None);
            CheckStagedTable(stage.Folder(), newBase + table->first);
        }
        std::vector<model::TArchiveMember> members;
        for (auto& [extension, bytes] : byExtension)
            members.push_back({newBase + extension, std::move(bytes)});
        m_workFiles = true;
        m_store->LoadFromMembers(members, stream.parts);

        const model::TDimensionList& dimensions = m_store->GetDimensionList();
        if (dimensions.Count() != kCubeDimensionCount)
            RaiseReadError();
        for (int position = 0; position < kCubeDimensionCount; ++position) {
            if (dimensions.GetDimension(position)->Name() != m_layout.dimensions[std::size_t(position)])
                RaiseReadError();
        }
        const TCubeItem zero;
        if (m_store->GetCellSize() != TCubeItem::kStreamSize || !zero.Equals(m_store->GetDefaultValue()))
            RaiseReadError();

        m_allocated = stream.allocated;
        m_periodCount = stream.periodCount;
        m_timePosition = stream.timePosition;
        m_variPosition = stream.variPosition;
    } catch (const platform::Exception&) {
        RaiseReadError();
    }
}

// ------------------------------------------------------------------- TBABCube

TBABCube::TBABCube(const ICubeStructure& structure) : TBAB_KT(structure, kBABLayout) {}

TBABCube::TBABCube(const ICubeStructure& structure, TStart start) : TBAB_KT(structure, kBABLayout, start) {}

std::unique_ptr<TBABCube> TBABCube::CreateFromStream(const ICubeStructure& structure, platform::BinaryReader& reader)
{
    TStreamContents stream = ReadStreamContents(reader);
    auto cube = std::unique_ptr<TBABCube>(new TBABCube(structure, TStart::Streamed));
    cube->LoadStream(stream);
    return cube;
}

int TBABCube::LevelOfKind(int kind)
{
    switch (kind) {
    case 1: return TBABDim::KST1;
    case 2:
    case 5: return TBABDim::KST2;
    case 3:
    case 4: return TBABDim::KST3;
    default: return TBABDim::KST0;
    }
}

void TBABCube::AddCostCentreElement(const TNode* node)
{
    if (!node || !IsLeaf(*node))
        return;
    const int level = LevelOfKind(m_structure.CostCentreKind(*node));
    if (!HasElement(level, MemberId(*node)))
        AddElement(level, MemberId(*node), NodeText(*node));
}

void TBABCube::AddAccountElement(const TNode*, int kind, int position)
{
    if (kind != kAccountDirect && kind != kAccountStructure)
        return;
    const TCubeAccount account = m_structure.Account(kind, position);
    if (!account.exists || !account.leaf)
        return;
    const int dimension = (kind == kAccountDirect ? TBABDim::DK : TBABDim::SK) + (account.revenue ? 1 : 0);
    if (!HasElement(dimension, position + kFirstMember))
        AddElement(dimension, position + kFirstMember, account.name);
}

std::optional<TBAB_KT::TBookedElement> TBAB_KT::BookedElement(int flags, int accountKind, std::int32_t account,
                                                              int directPosition, int structurePosition,
                                                              int otherPosition) const
{
    TBookedElement booked;
    if (flags & kBookOther) {
        booked.revenue = (flags & kBookRevenue) != 0;
        booked.dimension = otherPosition + (booked.revenue ? 1 : 0);
        booked.element = account;
        // A new element is named by its number; an existing one keeps its name.
        booked.name = HasElement(booked.dimension, account)
                          ? Dimension(booked.dimension)->GetElementNameById(account)
                          : QString::number(account);
        return booked;
    }
    if (accountKind != kAccountDirect && accountKind != kAccountStructure)
        return std::nullopt;
    const TCubeAccount entry = m_structure.Account(accountKind, account);
    if (!entry.exists)
        return std::nullopt;
    booked.revenue = entry.revenue;
    booked.dimension = (accountKind == kAccountDirect ? directPosition : structurePosition) + (booked.revenue ? 1 : 0);
    booked.element = account + kFirstMember;
    booked.name = entry.name;
    booked.attribute = entry.attribute;
    return booked;
}

void TBABCube::Book(const TNode* node, std::int32_t, const TRealList* series, int flags, int accountKind,
                    std::int32_t account)
{
    if (!node || !series || series->IsZero())
        return;
    const bool other = (flags & kBookOther) != 0;
    const auto booked = BookedElement(flags, accountKind, account, TBABDim::DK, TBABDim::SK, TBABDim::SOK);
    if (!booked)
        return;
    const bool revenue = booked->revenue;
    const int dimension = booked->dimension;
    const std::int32_t element = booked->element;
    const QString& elementName = booked->name;
    const int level = LevelOfKind(m_structure.CostCentreKind(*node));
    const std::int32_t costCentre = MemberId(*node);
    if (!HasElement(level, costCentre))
        AddElement(level, costCentre, NodeText(*node));
    if (!HasElement(dimension, element))
        AddElement(dimension, element, elementName);
    const TCubeItem::Amount amount = revenue ? TCubeItem::AmountA : TCubeItem::AmountC;
    const TSeriesBooking booking(*series, GetPeriodCount());

    const TCubeCoordinate zero = BookingCoordinate();
    TCubeCoordinate c = zero;
    // 0: the account of the cost centre.
    c[level] = costCentre;
    c[dimension] = element;
    AddSeries(c, amount, booking);
    // 3: the same among the amounts to allocate.
    if (flags & kBookAllocated) {
        c[TBABDim::UML] = kUmlAllocated;
        AddSeries(c, amount, booking);
    }
    // 1: the account pair's total of the cost centre.
    c = zero;
    c[level] = costCentre;
    c[dimension] = kTotal;
    c[Partner(dimension, TBABDim::DK)] = kTotal;
    AddSeries(c, amount, booking);
    // 2: the cost centre's total.
    c = zero;
    c[level] = costCentre;
    for (int d = TBABDim::DK; d <= TBABDim::SOE; ++d)
        c[d] = kTotal;
    AddSeries(c, amount, booking);
    // 5: the direct amounts of the whole level.
    if (!other && accountKind == kAccountDirect) {
        c = zero;
        c[level] = kTotal;
        c[TBABDim::DK] = kTotal;
        c[TBABDim::DE] = kTotal;
        AddSeries(c, amount, booking);
    }
}

void TBABCube::Allocate(TBAB_KT* other, const TCalcForm* progress)
{
    if (!IsAllocated()) {
        SetAllocated(true);
        if (!RunAllocationPasses(other, progress))
            return;
    }
    if (other)
        other->Allocate(this, progress);
}

// -------------------------------------------------------------------- TKTCube

TKTCube::TKTCube(const ICubeStructure& structure) : TBAB_KT(structure, kKTLayout) {}

TKTCube::TKTCube(const ICubeStructure& structure, TStart start) : TBAB_KT(structure, kKTLayout, start) {}

std::unique_ptr<TKTCube> TKTCube::CreateFromStream(const ICubeStructure& structure, platform::BinaryReader& reader)
{
    TStreamContents stream = ReadStreamContents(reader);
    auto cube = std::unique_ptr<TKTCube>(new TKTCube(structure, TStart::Streamed));
    cube->LoadStream(stream);
    return cube;
}

void TKTCube::AddCostUnitElement(const TNode* node)
{
    if (!node)
        return;
    if (!HasElement(TKTDim::KT, MemberId(*node)))
        AddElement(TKTDim::KT, MemberId(*node), NodeText(*node));
    const std::int32_t group = m_structure.CostUnitGroup(*node);
    AddGroupElement(group, m_structure.GroupName(group));
    if (IsLeaf(*node))
        m_groupLeaves.Count(group);
}

void TKTCube::AddGroupElement(std::int32_t group, const QString& name)
{
    if (group > 1 && !HasElement(TKTDim::GRP, group))
        AddElement(TKTDim::GRP, group, name);
}

void TKTCube::AddAccountElement(const TNode* costCentre, int kind, int position)
{
    if (kind != kAccountDirect && kind != kAccountStructure)
        return;
    const TCubeAccount account = m_structure.Account(kind, position);
    if (!account.exists || !account.leaf || account.attribute == 0)
        return;
    if (!HasElement(TKTDim::KA, account.attribute))
        AddElement(TKTDim::KA, account.attribute, AttributeName(account.attribute));
    int dimension = 0;
    if (kind == kAccountDirect) {
        dimension = TKTDim::DK;
    } else if (costCentre) {
        const int costCentreKind = m_structure.CostCentreKind(*costCentre);
        dimension = costCentreKind == 3 || costCentreKind == 4 ? TKTDim::VVK : TKTDim::SK;
    } else {
        return;
    }
    dimension += account.revenue ? 1 : 0;
    if (!HasElement(dimension, position + kFirstMember))
        AddElement(dimension, position + kFirstMember, account.name);
}

void TKTCube::Book(const TNode* node, std::int32_t group, const TRealList* series, int flags, int accountKind,
                   std::int32_t account)
{
    const bool groupBooking = (flags & kBookGroup) != 0;
    if (!series || series->IsZero() || group <= 1)
        return;
    if (!groupBooking && (!node || !IsLeaf(*node)))
        return;

    const bool other = (flags & kBookOther) != 0;
    const auto booked = BookedElement(flags, accountKind, account, TKTDim::DK, TKTDim::SK, TKTDim::SOK);
    if (!booked)
        return;
    const bool revenue = booked->revenue;
    const bool direct = !other && accountKind == kAccountDirect;
    const int attribute = booked->attribute;
    const int dimension = booked->dimension;
    const std::int32_t element = booked->element;
    const QString& elementName = booked->name;

    if (groupBooking) {
        TGroupeObject booking;
        booking.group = group;
        booking.accountKind = accountKind;
        booking.element = element;
        booking.elementName = elementName;
        booking.flags = (flags & ~kBookGroup & ~kBookRevenue) | (revenue ? kBookRevenue : 0);
        booking.node = node;
        booking.series = *series;
        booking.variant = m_structure.Variants().GetCurrentSlot();
        m_groupBookings.Add(std::move(booking));
        return;
    }

    if (!HasElement(dimension, element))
        AddElement(dimension, element, elementName);
    AddGroupElement(group, m_structure.GroupName(group));
    if (direct && !HasElement(TKTDim::KA, attribute))
        AddElement(TKTDim::KA, attribute, AttributeName(attribute));
    const TCubeItem::Amount amount = revenue ? TCubeItem::AmountA : TCubeItem::AmountC;
    const TSeriesBooking booking(*series, GetPeriodCount());
    const TCubeCoordinate zero = BookingCoordinate();

    // A cell booked under the group and again under GRP 0, the sum over the
    // groups.
    auto bookTwice = [&](TCubeCoordinate c) {
        c[TKTDim::GRP] = group;
        AddSeries(c, amount, booking);
        c[TKTDim::GRP] = kNotSplit;
        AddSeries(c, amount, booking);
    };

    for (const TNode* current = node; current && current->GetParent(); current = current->GetParent()) {
        const bool leaf = current == node;
        const std::int32_t costUnit = MemberId(*current);
        if (!HasElement(TKTDim::KT, costUnit))
            AddElement(TKTDim::KT, costUnit, NodeText(*current));
        if (OnBooking)
            OnBooking(*this, m_structure.NodeId(*current), *series, element);

        TCubeCoordinate c = zero;
        c[TKTDim::KT] = costUnit;
        // 0: the account.
        c[dimension] = element;
        bookTwice(c);
        // 1: the account pair's total.
        c[dimension] = kTotal;
        c[Partner(dimension, TKTDim::DK)] = kTotal;
        bookTwice(c);
        // 4: the manufacturing total (without administration and sales), and
        // 6: the grand total.
        c = zero;
        c[TKTDim::KT] = costUnit;
        for (int d = TKTDim::DK; d <= TKTDim::SOE; ++d)
            c[d] = kTotal;
        bookTwice(c);
        c[TKTDim::VVK] = kNotSplit;
        c[TKTDim::VVE] = kNotSplit;
        bookTwice(c);
        if (!leaf)
            continue;

        if (direct && !other) {
            // 2: the leaf's direct amounts by attribute; 3: all cost units'.
            c = zero;
            c[TKTDim::KT] = costUnit;
            c[TKTDim::KA] = attribute;
            c[TKTDim::DK] = kTotal;
            c[TKTDim::DE] = kTotal;
            AddSeries(c, amount, booking);
            c[TKTDim::KT] = kTotal;
            AddSeries(c, amount, booking);
            // 8: the direct amounts of all cost units.
            c[TKTDim::KA] = kNotSplit;
            AddSeries(c, amount, booking);
        }
        // 5: the manufacturing total of all cost units.
        c = zero;
        c[TKTDim::KT] = kTotal;
        for (int d = TKTDim::DK; d <= TKTDim::SOE; ++d)
            c[d] = kTotal;
        c[TKTDim::VVK] = kNotSplit;
        c[TKTDim::VVE] = kNotSplit;
        AddSeries(c, amount, booking);
        // 9: the leaf's own cell; 10: the group's cell.
        c = zero;
        c[TKTDim::KT] = costUnit;
        bookTwice(c);
        c[TKTDim::KT] = kNotSplit;
        bookTwice(c);
    }
}

void TKTCube::DistributeByParameter(std::int32_t parameter, std::int32_t account, const TRealList* series, int flags,
                                    int accountKind)
{
    if (!series || series->IsZero())
        return;
    // The base is the sum of the leaves' own values: a parameter's value at a
    // branch may be a mean, and shares must add up to the series.
    // Each list read once: the shares take every leaf's values again.
    const int periods = GetPeriodCount();
    struct Leaf {
        const TNode* node;
        std::vector<Extended> values;
    };
    std::vector<Leaf> leaves;
    std::vector<Extended> total(std::size_t(std::max(periods, 0)), 0);
    const model::TDimension* costUnits = Dimension(TKTDim::KT);
    for (int i = 0; costUnits && i < costUnits->GetElementCount(); ++i) {
        const TNode* node = MemberNode(TCubeTree::CostUnits, costUnits->GetElementId(i));
        if (!node || !IsLeaf(*node))
            continue;
        const std::unique_ptr<TRealList> values = m_structure.CostUnitParamValues(parameter, *node);
        if (!values)
            continue;
        Leaf& leaf = leaves.emplace_back(Leaf{node, values->Values(periods)});
        for (int period = 0; period < periods; ++period)
            total[std::size_t(period)] += leaf.values[std::size_t(period)];
    }
    const std::vector<Extended> pool = series->Values(periods);
    for (const Leaf& leaf : leaves) {
        TRealList share(periods);
        for (int period = 0; period < periods; ++period) {
            const Extended base = total[std::size_t(period)];
            if (base != 0)
                share.SetItem(period, leaf.values[std::size_t(period)] / base * pool[std::size_t(period)]);
        }
        if (!share.IsZero())
            Book(leaf.node, m_structure.CostUnitGroup(*leaf.node), &share, flags, accountKind, account);
    }
}

void TKTCube::AddToKTNodeAndAncestors(const TNode* node, std::int32_t group, const TRealList* series)
{
    if (!node || group <= 1 || !series || series->IsZero())
        return;
    AddGroupElement(group, m_structure.GroupName(group));
    const TSeriesBooking booking(*series, GetPeriodCount());
    const TCubeCoordinate zero = BookingCoordinate();
    for (const TNode* current = node; current && current->GetParent(); current = current->GetParent()) {
        const std::int32_t costUnit = MemberId(*current);
        if (!HasElement(TKTDim::KT, costUnit))
            AddElement(TKTDim::KT, costUnit, NodeText(*current));
        TCubeCoordinate c = zero;
        c[TKTDim::KT] = costUnit;
        c[TKTDim::GRP] = group;
        AddSeries(c, TCubeItem::AmountB, booking);
        c[TKTDim::GRP] = kNotSplit;
        AddSeries(c, TCubeItem::AmountB, booking);
    }
}

std::unique_ptr<TRealList> TKTCube::GetNodeValues(const TNode* node, int kind, bool filtered)
{
    std::int32_t costUnit = -1;
    if (node) {
        costUnit = MemberId(*node);
    } else if (const model::TDimension* costUnits = Dimension(TKTDim::KT)) {
        for (int i = 0; i < costUnits->GetElementCount() && costUnit < 0; ++i) {
            if (costUnits->GetElementId(i) >= kFirstMember)
                costUnit = costUnits->GetElementId(i);
        }
    }
    if (costUnit < 0)
        return nullptr;

    // The cells read per group: coordinate entries set to 1 or an element.
    struct Read {
        std::vector<std::pair<int, std::int32_t>> entries;
    };
    std::vector<Read> reads;
    int valueKind = 5;
    bool negate = false;
    auto pair = [](int costs, int revenues) {
        return Read{{{costs, kTotal}, {revenues, kTotal}}};
    };
    switch (kind) {
    case 1:
    case -1:
    case -2: {
        Read all;
        for (int d = TKTDim::DK; d <= TKTDim::SOE; ++d) {
            if (kind != -2 || (d != TKTDim::VVK && d != TKTDim::VVE))
                all.entries.push_back({d, kTotal});
        }
        reads.push_back(all);
        break;
    }
    case -3: case -4: reads.push_back(pair(TKTDim::DK, TKTDim::DE)); break;
    case -5: case -6: reads.push_back(pair(TKTDim::SK, TKTDim::SE)); break;
    case -7: case -8: reads.push_back(pair(TKTDim::SOK, TKTDim::SOE)); break;
    case -9: case -10: reads.push_back(pair(TKTDim::VVK, TKTDim::VVE)); break;
    default: {
        int dimension = -1;
        std::int32_t element = kind;
        const auto found = m_structure.FindAccount(kind);
        if (found && (found->first == kAccountDirect || found->first == kAccountStructure)) {
            const TCubeAccount account = m_structure.Account(found->first, found->second);
            dimension = (found->first == kAccountDirect ? TKTDim::DK : TKTDim::SK) + (account.revenue ? 1 : 0);
            element = found->second + kFirstMember;
        } else if (element > kTotal) {
            // Elements 0 and 1 are no items: they are the dimensions' own.
            for (int d : {TKTDim::SOK, TKTDim::SOE, TKTDim::VVK, TKTDim::VVE}) {
                if (HasElement(d, element)) {
                    dimension = d;
                    break;
                }
            }
        }
        if (dimension < 0)
            return nullptr;
        reads.push_back(Read{{{dimension, element}}});
        // Administration and sales cost centres pass structure and other
        // amounts on under the same element; direct accounts never get there.
        if (dimension != TKTDim::DK && dimension != TKTDim::DE && dimension != TKTDim::VVK
            && dimension != TKTDim::VVE) {
            const bool revenueSide = dimension == TKTDim::SE || dimension == TKTDim::SOE;
            const int administration = revenueSide ? TKTDim::VVE : TKTDim::VVK;
            if (HasElement(administration, element))
                reads.push_back(Read{{{administration, element}}});
        }
        break;
    }
    }
    if (kind <= -3 && kind >= -10) {
        negate = kind % 2 == 0;
        valueKind = negate ? 1 : 3;
    }

    const int periods = GetPeriodCount();
    std::vector<Extended> sum(std::size_t(std::max(periods, 0)), 0);
    const TCubeCoordinate zero = BuildCoordinate();
    for (std::int32_t group : m_structure.GroupIds()) {
        if (!HasElement(TKTDim::GRP, group))
            continue;
        std::vector<Extended> values(sum.size(), 0);
        for (const Read& read : reads) {
            TCubeCoordinate c = zero;
            c[TKTDim::KT] = costUnit;
            c[TKTDim::GRP] = group;
            for (const auto& [position, id] : read.entries)
                c[position] = id;
            for (int period = 0; period < periods; ++period) {
                c[GetTimePosition()] = period;
                model::TAleaObjectRef object(Store().GetObject(c, false));
                if (object)
                    values[std::size_t(period)] += static_cast<const TCubeItem&>(*object).GetValue(valueKind);
            }
        }
        if (filtered) {
            TCubeCoordinate weight = zero;
            weight[TKTDim::KT] = costUnit;
            weight[TKTDim::GRP] = group;
            for (int period = 0; period < periods; ++period) {
                weight[GetTimePosition()] = period;
                model::TAleaObjectRef object(Store().GetObject(weight, false));
                if (!object || static_cast<const TCubeItem&>(*object).Get(TCubeItem::AmountB) == 0)
                    values[std::size_t(period)] = 0;
            }
        }
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += values[i];
    }
    auto result = std::make_unique<TRealList>(periods);
    for (int period = 0; period < periods; ++period)
        result->SetItem(period, negate ? -sum[std::size_t(period)] : sum[std::size_t(period)]);
    if (result->IsZero())
        return nullptr;
    return result;
}

void TKTCube::Allocate(TBAB_KT* other, const TCalcForm* progress)
{
    if (IsAllocated())
        return;
    SetAllocated(true);
    if (other) {
        other->Allocate(this, progress);
        RunAllocationPasses(other, progress);
    }
    OnBooking = nullptr;
    ClearGroupBookings();
}

int TKTCube::GroupLeafCount(std::int32_t group) const
{
    return m_groupLeaves.LeafCount(group);
}

void TKTCube::RecountGroupLeaves()
{
    m_groupLeaves.Clear();
    for (const TNode* leaf : m_structure.CostUnitLeaves())
        m_groupLeaves.Count(m_structure.CostUnitGroup(*leaf));
}

void TKTCube::ClearGroupBookings()
{
    m_groupBookings.Clear();
    m_groupLeaves.Clear();
}

void TGroupeList::KeepVariant(int slot)
{
    std::erase_if(m_items, [slot](const TGroupeObject& booking) { return booking.variant != slot; });
}

void TGroupeNodes::Count(std::int32_t group)
{
    const auto it = std::lower_bound(m_nodes.begin(), m_nodes.end(), group,
                                     [](const TGroupeNode& node, std::int32_t id) { return node.group < id; });
    if (it != m_nodes.end() && it->group == group)
        ++it->leaves;
    else
        m_nodes.insert(it, TGroupeNode{group, 1});
}

int TGroupeNodes::LeafCount(std::int32_t group) const
{
    const auto it = std::lower_bound(m_nodes.begin(), m_nodes.end(), group,
                                     [](const TGroupeNode& node, std::int32_t id) { return node.group < id; });
    return it != m_nodes.end() && it->group == group ? it->leaves : 0;
}

} // namespace calc
