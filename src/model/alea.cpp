#include "model/alea.h"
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

void TAlea::VisitCells(const std::function<void(const TAleaObject&)>& visit)
{
    if (m_kind != kCellObject)
        return;
    if (m_default)
        visit(*m_default);
    m_cache.VisitObjects(visit);
    // The overflow kept in memory stands in for the table until it is spilt.
    if (!m_overflow.Empty()) {
        m_overflow.ForEach([&](TCoordinateView, const QByteArray& bytes) { visit(*ObjectFromBlob(bytes)); });
    } else if (m_table) {
        OpenUnfiltered();
        const int cellField = m_table->FieldIndex(kCellField);
        for (m_table->First(); !m_table->Eof(); m_table->Next())
            visit(*ObjectFromBlob(m_table->FieldAt(cellField).AsBlob()));
    }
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
