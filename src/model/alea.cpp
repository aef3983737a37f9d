#include "model/alea.h"

#include "model/archive.h"
#include "model/stagedload.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <optional>

namespace model {

using platform::EInOutError;
namespace db = platform::db;

namespace {

const QString kCellField = QStringLiteral("CELL");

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

} // namespace

// ------------------------------------------------------------------ THashList

bool THashList::Key::operator==(const Key& other) const
{
    return size == other.size && (size == 0 || std::memcmp(ids, other.ids, size * sizeof(std::int32_t)) == 0);
}

std::size_t THashList::KeyHash::operator()(const Key& key) const noexcept
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < key.size; ++i) {
        h ^= std::uint32_t(key.ids[i]);
        h *= 0x100000001b3ull;
        h ^= h >> 29;
    }
    return std::size_t(h);
}

THashList::~THashList() { Reset(); }

THashList::THashList(THashList&& other) noexcept
    : m_cube(other.m_cube), m_count(other.m_count), m_capacity(other.m_capacity),
      m_bucketCount(other.m_bucketCount), m_buckets(std::move(other.m_buckets)),
      m_index(std::move(other.m_index))
{
    other.m_buckets.clear();
    other.m_index.clear();
    other.m_count = 0;
}

THashList& THashList::operator=(THashList&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_cube = other.m_cube;
        m_count = other.m_count;
        m_capacity = other.m_capacity;
        m_bucketCount = other.m_bucketCount;
        m_buckets = std::move(other.m_buckets);
        m_index = std::move(other.m_index);
        other.m_buckets.clear();
        other.m_index.clear();
        other.m_count = 0;
    }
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

THashElement* THashList::Find(TCoordinateView coordinate) const
{
    const auto it = m_index.find(Key{coordinate.data(), coordinate.size()});
    return it == m_index.end() ? nullptr : it->second.at->get();
}

bool THashList::Put(std::unique_ptr<THashElement>& cell)
{
    if (!cell || !HasRoom())
        return false;
    const std::int32_t bucket = BucketOf(cell->coordinate);
    if (bucket < 0 || Find(cell->coordinate))
        return false;
    cell->temporary = 0;
    Chain& chain = m_buckets[bucket];
    chain.push_back(std::move(cell));
    const auto at = std::prev(chain.end());
    m_index.emplace(Key{(*at)->coordinate.data(), (*at)->coordinate.size()}, Place{bucket, at});
    ++m_count;
    m_enumerating = false;
    return true;
}

void THashList::Unlink(std::unordered_map<Key, Place, KeyHash>::iterator it)
{
    const Place place = it->second;
    m_index.erase(it);
    const auto bucket = m_buckets.find(place.bucket);
    std::unique_ptr<THashElement> cell = std::move(*place.at);
    bucket->second.erase(place.at);
    if (bucket->second.empty())
        m_buckets.erase(bucket);
    --m_count;
    m_enumerating = false;
    FreeCell(std::move(cell));
}

void THashList::Remove(TCoordinateView coordinate)
{
    const auto it = m_index.find(Key{coordinate.data(), coordinate.size()});
    if (it != m_index.end())
        Unlink(it);
}

THashElement* THashList::First()
{
    m_enumBucket = m_buckets.begin();
    if (m_enumBucket == m_buckets.end()) {
        m_enumerating = false;
        return nullptr;
    }
    m_enumCell = m_enumBucket->second.begin();
    m_enumerating = true;
    return m_enumCell->get();
}

THashElement* THashList::Next()
{
    if (!m_enumerating)
        return nullptr;
    if (++m_enumCell == m_enumBucket->second.end()) {
        if (++m_enumBucket == m_buckets.end()) {
            m_enumerating = false;
            return nullptr;
        }
        m_enumCell = m_enumBucket->second.begin();
    }
    return m_enumCell->get();
}

void THashList::RemoveElementCells(int position, std::int32_t id)
{
    if (position < 0)
        return;
    for (auto it = m_index.begin(); it != m_index.end();) {
        const THashElement& cell = **it->second.at;
        const auto next = std::next(it);
        if (std::size_t(position) < cell.coordinate.size() && cell.coordinate[std::size_t(position)] == id)
            Unlink(it);
        it = next;
    }
}

void THashList::ClearAll()
{
    for (auto& cell : TakeAll())
        FreeCell(std::move(cell));
}

void THashList::Reset()
{
    ClearAll();
    m_capacity = 0;
    m_bucketCount = 0;
}

std::vector<std::unique_ptr<THashElement>> THashList::TakeAll()
{
    std::vector<std::unique_ptr<THashElement>> cells;
    cells.reserve(std::size_t(m_count));
    for (auto& [bucket, chain] : m_buckets) {
        for (auto& cell : chain)
            cells.push_back(std::move(cell));
    }
    m_index.clear();
    m_buckets.clear();
    m_count = 0;
    m_enumerating = false;
    return cells;
}

void THashList::ReleaseObject(std::unique_ptr<TAleaObject> object)
{
    if (object && object->m_holders > 0) {
        // A caller still holds it: its FreeIfOwned frees it.
        object->SetOwned(true);
        object.release();
    }
}

void THashList::FreeCell(std::unique_ptr<THashElement> cell)
{
    if (cell)
        ReleaseObject(std::move(cell->value));
}

QByteArray THashList::ToBytes() const
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    writer.WriteI32(m_count);
    writer.WriteI32(m_capacity);
    writer.WriteI32(m_bucketCount);
    for (const auto& [bucket, chain] : m_buckets) {
        for (const auto& cell : chain) {
            writer.WriteU8(0);
            writer.WriteU8(std::uint8_t(cell->coordinate.size()));
            for (std::int32_t id : cell->coordinate)
                writer.WriteI32(id);
            // The record carries the size of the bytes that follow, so that a
            // value whose size drifted from the cube's cell size still reads.
            QByteArray value;
            if (cell->kind == kCellObject)
                value = cell->value ? cell->value->SaveToBuffer() : QByteArray();
            else
                value = cell->raw;
            const bool sized = cell->kind == kCellRaw || cell->kind == kCellObject;
            writer.WriteI32(sized ? std::int32_t(value.size()) : 0);
            writer.WriteU8(cell->kind);
            writer.WriteBytes(value);
        }
    }
    return bytes;
}

THashList THashList::FromBytes(const QByteArray& bytes, TAlea* cube, std::uint8_t kind,
                               const TAleaObject* prototype)
{
    // The smallest record: flags, count, size, kind and no value.
    constexpr qint64 kMinRecord = 7;
    platform::BinaryReader reader(bytes);
    const std::int32_t count = reader.ReadI32();
    const std::int32_t capacity = reader.ReadI32();
    const std::int32_t bucketCount = reader.ReadI32();
    if (count < 0 || capacity < 0 || bucketCount < 0 || count > capacity
        || count > reader.Remaining() / kMinRecord)
        throw EInOutError(platform::ReadErrorText());

    THashList list(cube);
    list.m_capacity = capacity;
    list.m_bucketCount = bucketCount;
    for (std::int32_t i = 0; i < count; ++i) {
        auto cell = std::make_unique<THashElement>();
        cell->cube = cube;
        cell->temporary = reader.ReadU8();
        const int k = reader.ReadU8();
        if (qint64(k) * 4 > reader.Remaining())
            throw EInOutError(platform::ReadErrorText());
        cell->coordinate.resize(std::size_t(k));
        for (int j = 0; j < k; ++j)
            cell->coordinate[std::size_t(j)] = reader.ReadI32();
        const std::int32_t cellSize = reader.ReadI32();
        cell->kind = reader.ReadU8();
        if (cell->kind != kind || kind > kCellObject || (kind == kCellObject && !prototype))
            throw EInOutError(platform::ReadErrorText());
        const qint64 size = ValueSize(cell->kind, cellSize);
        const QByteArray value = reader.ReadBytes(size); // checks size against what remains
        cell->cellSize = cellSize;
        if (kind == kCellObject) {
            cell->value = prototype->CreateFromBuffer(value);
            cell->value->SetOwned(false);
        } else {
            cell->raw = value;
        }
        if (!list.Put(cell))
            throw EInOutError(platform::ReadErrorText()); // a coordinate twice or without a bucket
    }
    return list;
}

// ---------------------------------------------------------------------- TAlea

TAlea::TAlea() : m_dimensions(std::make_shared<TDimensionList>()), m_cache(this)
{
    m_dimensions->SetShared(false);
    m_dimensions->RegisterCube(this);
}

TAlea::TAlea(TAleaSetup setup) : TAlea()
{
    if (!setup.tableName.isEmpty())
        SetTableName(setup.tableName);
    SetPath(setup.folder);
    SetDimensionList(std::move(setup.dimensions));
    for (const QString& name : setup.dimensionNames)
        AddDimension(name);
    SetCellType(setup.cellType);
    if (!setup.defaultValue && setup.cellType == kCellObject && setup.objectClass)
        setup.defaultValue = setup.objectClass->Create();
    SetObjectClass(std::move(setup.objectClass));
    SetDefaultValue(std::move(setup.defaultValue));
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

QString TAlea::GetArchiveName() const { return MemberName(QStringLiteral(".ALE")); }

QString TAlea::MemberName(const QString& extension) const { return m_folder + GetTableBaseName() + extension; }

void TAlea::SetPath(const QString& folder)
{
    const QString path = platform::WithTrailingSeparator(folder);
    if (path == m_folder)
        return;
    m_folder = path;
    if (!db::TvrBase().TableExists(GetTableFileName()))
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
}

void TAlea::SetDefaultValue(std::unique_ptr<TAleaObject> value) { m_default = std::move(value); }

void TAlea::SetCapacity(std::int32_t n)
{
    if (n == m_cache.Capacity())
        return;
    std::vector<std::unique_ptr<THashElement>> cells = m_cache.TakeAll();
    m_cache.SetCapacity(n);
    for (auto& cell : cells) {
        if (m_cache.Put(cell) || cell->kind != kCellObject || !cell->value)
            continue;
        // Beyond the new capacity: the cell goes to the table like any other;
        // callers that still hold the instance keep it.
        std::unique_ptr<TAleaObject> value = std::move(cell->value);
        SetObject(cell->coordinate, value.get());
        THashList::ReleaseObject(std::move(value));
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
    auto table = std::make_unique<db::Table>(db::TvrBase(), GetTableFileName());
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
    if (!m_table)
        m_table = MakeTable();
    if (!m_table->Active() && !m_table->Exists())
        m_table->CreateTable();
}

void TAlea::OpenUnfiltered()
{
    m_table->ClearFilter();
    if (!m_table->Active())
        m_table->Open();
}

void TAlea::DropTable()
{
    if (!m_table)
        return;
    m_table->Close();
    m_table->DeleteTable();
    m_table.reset();
}

void TAlea::CloseTable()
{
    if (m_table && m_table->Active())
        m_table->Close();
}

int TAlea::TableRecordCount()
{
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

std::unique_ptr<THashElement> TAlea::NewCell(TCoordinateView coordinate, std::unique_ptr<TAleaObject> value)
{
    auto cell = std::make_unique<THashElement>();
    cell->cube = this;
    cell->coordinate.assign(coordinate.begin(), coordinate.end());
    cell->kind = m_kind;
    cell->cellSize = value->GetStreamSize();
    value->SetOwned(false);
    cell->value = std::move(value);
    return cell;
}

void TAlea::RefillFromTable()
{
    if (!m_table)
        return;
    OpenUnfiltered();
    const int dimensions = m_dimensions->Count();
    std::vector<int> fields(std::size_t(dimensions), 0);
    for (int i = 0; i < dimensions; ++i)
        fields[std::size_t(i)] = m_table->FieldIndex(m_dimensions->GetDimension(i)->Name());
    const int cellField = m_table->FieldIndex(kCellField);
    m_table->First();
    while (!m_table->Eof() && m_cache.HasRoom()) {
        TCoordinate coordinate(std::size_t(dimensions), 0);
        for (int i = 0; i < dimensions; ++i)
            coordinate[std::size_t(i)] = m_table->FieldAt(fields[std::size_t(i)]).AsInteger();
        // A coordinate already cached (a damaged file) keeps the cached value.
        if (!m_cache.Find(coordinate)) {
            auto cell = NewCell(coordinate, ObjectFromBlob(m_table->FieldAt(cellField).AsBlob()));
            m_cache.Put(cell);
        }
        m_table->Delete();
    }
    if (m_table->RecordCount() == 0)
        DropTable();
}

TAleaObject* TAlea::GetObject(TCoordinateView coordinate, bool withDefault)
{
    if (m_kind != kCellObject)
        return nullptr;
    if (Usable(coordinate)) {
        if (THashElement* cell = m_cache.Find(coordinate)) {
            ++cell->value->m_holders;
            return cell->value.get();
        }
        // While the cache has room nothing is in the table.
        if (!m_cache.HasRoom() && m_table) {
            m_table->SetFilter(BuildFilter(coordinate));
            if (!m_table->Active())
                m_table->Open();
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
    if (m_kind != kCellObject || !Usable(coordinate))
        return;
    const bool differs = object && (!m_default || !object->Equals(m_default.get()));
    THashElement* cell = m_cache.Find(coordinate);

    if (differs) {
        const QByteArray buffer = object->SaveToBuffer();
        if (cell) {
            // Rebuilt in place: holders keep the same instance.
            cell->value->ReadFromBuffer(buffer);
            cell->cellSize = std::int32_t(buffer.size());
            return;
        }
        if (m_cache.HasRoom()) {
            std::unique_ptr<TAleaObject> value =
                m_prototype ? m_prototype->CreateFromBuffer(buffer) : object->CreateFromBuffer(buffer);
            auto newCell = NewCell(coordinate, std::move(value));
            if (m_cache.Put(newCell))
                return;
        }
        PrepareTable();
        m_table->SetFilter(BuildFilter(coordinate));
        if (!m_table->Active())
            m_table->Open();
        if (m_table->Eof()) {
            m_table->Append();
            for (std::size_t i = 0; i < coordinate.size(); ++i)
                m_table->FieldByName(m_dimensions->GetDimension(int(i))->Name()).SetInteger(coordinate[i]);
        } else {
            m_table->Edit();
        }
        m_table->FieldByName(kCellField).SetBlob(buffer);
        m_table->Post();
        return;
    }

    if (cell) {
        m_cache.Remove(coordinate);
        // The freed place takes a record from the table.
        RefillFromTable();
        return;
    }
    if (m_table) {
        m_table->SetFilter(BuildFilter(coordinate));
        if (!m_table->Active())
            m_table->Open();
        while (!m_table->Eof())
            m_table->Delete();
        OpenUnfiltered();
        if (m_table->RecordCount() == 0)
            DropTable();
    }
}

void TAlea::Clear()
{
    m_cache.ClearAll();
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
    for (THashElement* cell = m_cache.First(); cell; cell = m_cache.Next()) {
        OnResizeCell(cell, *cell->value, oldSize, newSize);
        cell->cellSize = newSize;
    }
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
    m_cache.RemoveElementCells(position, id);
    if (!m_table)
        return;
    m_table->Close();
    db::Query query(db::TvrBase());
    query.SetSql(QStringLiteral("DELETE FROM ") + db::QuoteIdentifier(db::TvrBase().FilePath(GetTableFileName()))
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
    QStringList files;
    if (m_ownDimensions) {
        m_dimensions->SaveToFile();
        files << m_dimensions->GetFileName();
    }
    platform::WriteFileBytes(MemberName(QStringLiteral(".SIZ")), SizeFileBytes());
    files << MemberName(QStringLiteral(".SIZ"));
    platform::WriteFileBytes(MemberName(QStringLiteral(".LST")), m_cache.ToBytes());
    files << MemberName(QStringLiteral(".LST"));
    if (m_table) {
        m_table->Close();
        const QFileInfo table(db::TvrBase().FilePath(GetTableFileName()));
        const QString stem = table.path() + QLatin1Char('/') + table.completeBaseName();
        files << table.filePath() << stem + QStringLiteral(".MB") << stem + QStringLiteral(".PX");
    }
    PackArchive(files, GetArchiveName(), {.eraseSources = eraseFiles});
    if (!eraseFiles && m_table)
        OpenUnfiltered();
}

void TAlea::LoadFromArchive(bool eraseArchive)
{
    const QString archive = GetArchiveName();
    if (!QFileInfo(archive).isFile()) {
        Clear();
        return;
    }
    CloseTable();
    const QString tableFile = db::TvrBase().FilePath(GetTableFileName());
    db::TvrBase().CheckClosed(tableFile);

    // Unpacked beside the cube's files first and read in full: a bad archive
    // changes nothing, and members other than the cube's own never reach the
    // folder.
    TStagedLoad stage(m_folder, QStringLiteral("ALE"));
    stage.Unpack(archive);
    const QString base = GetTableBaseName();

    // ".SIZ": cell size and default.
    std::optional<std::int32_t> cellSize;
    bool storedDefault = false;
    std::unique_ptr<TAleaObject> defaultValue;
    QByteArray defaultRaw;
    if (stage.Has(base + QStringLiteral(".SIZ"))) {
        platform::BinaryReader reader(platform::ReadFileBytes(stage.Path(base + QStringLiteral(".SIZ"))));
        cellSize = reader.ReadI32();
        if (*cellSize < 0)
            RaiseBadFile(archive);
        if (reader.ReadU8() == 1) {
            storedDefault = true;
            const QByteArray value = reader.ReadBytes(ValueSize(m_kind, *cellSize));
            if (m_kind == kCellObject) {
                if (!m_prototype)
                    RaiseBadFile(archive);
                defaultValue = m_prototype->CreateFromBuffer(value);
            } else {
                defaultRaw = value;
            }
        }
    }

    // ".DIM" of an own list.
    std::optional<TDimensionList::Contents> dimensions;
    if (m_ownDimensions)
        dimensions = TDimensionList::Parse(platform::ReadFileBytes(stage.Path(base + QStringLiteral(".DIM"))));

    // ".LST": the cache; a missing one is a failure.
    THashList cache = THashList::FromBytes(platform::ReadFileBytes(stage.Path(base + QStringLiteral(".LST"))), this,
                                           m_kind, m_prototype.get());

    // ".DB": the table must hold the fields of the dimensions.
    const bool hasTable = stage.Has(base + QStringLiteral(".DB"));
    if (hasTable) {
        try {
            TDimensionList names;
            if (dimensions) {
                for (const auto& dimension : dimensions->dimensions)
                    names.AddDimension(dimension->Name());
            } else {
                for (int i = 0; i < m_dimensions->Count(); ++i)
                    names.AddDimension(m_dimensions->GetDimension(i)->Name());
            }
            db::Database check(db::Durability::Scratch);
            check.SetPath(stage.Folder());
            db::Table table(check, GetTableBaseName() + QStringLiteral(".DB"));
            table.SetFieldDefs(FieldDefs(names));
            table.Open();
        } catch (const platform::EDatabaseError& e) {
            throw EInOutError(e.Message());
        }
    }

    // Everything read: the old table goes, the members take their places.
    if (m_table) {
        m_table->DeleteTable();
        m_table.reset();
    } else if (QFileInfo(tableFile).isFile() && !QFile::remove(tableFile)) {
        throw EInOutError(platform::FileEraseErrorText(tableFile));
    }
    const QFileInfo tableInfo(tableFile);
    const QString tableStem = tableInfo.path() + QLatin1Char('/') + tableInfo.completeBaseName();
    const std::pair<const char*, QString> members[] = {
        {".DIM", m_ownDimensions ? MemberName(QStringLiteral(".DIM")) : QString()},
        {".SIZ", MemberName(QStringLiteral(".SIZ"))},
        {".LST", MemberName(QStringLiteral(".LST"))},
        {".DB", tableFile},
        {".MB", tableStem + QStringLiteral(".MB")},
        {".PX", tableStem + QStringLiteral(".PX")},
    };
    for (const auto& [extension, target] : members) {
        if (!target.isEmpty())
            stage.MoveOver(base + QLatin1String(extension), target);
    }

    if (cellSize) {
        m_cellSize = *cellSize;
        // A ".SIZ" without a default says nothing about it: the default the
        // owner set up stays, and only a stored one replaces it.
        if (storedDefault) {
            m_default = std::move(defaultValue);
            m_defaultRaw = defaultRaw;
        }
    }
    if (dimensions)
        m_dimensions->Take(std::move(*dimensions));
    m_cache = std::move(cache);
    if (hasTable) {
        m_table = MakeTable();
        OpenUnfiltered();
    }
    if (eraseArchive && !QFile::remove(archive))
        throw EInOutError(platform::FileEraseErrorText(archive));
    // A table beside a cache with room would never be consulted.
    if (m_table && m_cache.HasRoom())
        RefillFromTable();
}

} // namespace model
