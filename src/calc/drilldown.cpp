/*
 * Gathers amounts by origin in memory during a calculation run and adds them up in a database
 * table that travels with the result cache. BeginVariant sets the variant for the records that
 * follow, AddValue and AddValues sum into records found by key, and Flush merges these into the
 * table and empties the memory. Each of these steps first asks IsActive, so both the stored
 * setting and the run's mark must be on. SaveToCache and LoadFromCache move the table and the
 * variant list through one archive; a load that fails ends in an empty store.
 */
#include "calc/drilldown.h"

#include "model/archive.h"
#include "model/horizon.h"
#include "model/stagedload.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/uiservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace calc {

namespace db = platform::db;
using platform::EInOutError;

namespace {

// The bytes one value takes in the VALUES blob; ValuesFromBlob checks the blob's length against
// it.
constexpr int kExtendedSize = 10;
// The id and name pairs of a record. Another pair would also need fields in TTableRecord, TKey,
// TableFields, the index of MakeTable and the filter and append branch of Flush.
constexpr int kMaxKeys = 3;

[[noreturn]] void RaiseReadError()
{
    throw EInOutError(platform::ReadErrorText());
}

std::vector<db::FieldDef> TableFields()
{
    using db::FieldKind;
    // MakeTable creates the table from this list and CheckTable opens a cached one with it, so a
    // change here also affects the caches already written.
    return {
        {QStringLiteral("VARI"), FieldKind::Integer},     {QStringLiteral("RUN_ID"), FieldKind::Integer},
        {QStringLiteral("SOURCE_0"), FieldKind::Integer}, {QStringLiteral("SOURCE_1"), FieldKind::Integer},
        {QStringLiteral("ID_1"), FieldKind::Integer},     {QStringLiteral("NAME_1"), FieldKind::String},
        {QStringLiteral("ID_2"), FieldKind::Integer},     {QStringLiteral("NAME_2"), FieldKind::String},
        {QStringLiteral("ID_3"), FieldKind::Integer},     {QStringLiteral("NAME_3"), FieldKind::String},
        {QStringLiteral("PERIODS"), FieldKind::Integer},  {QStringLiteral("VALUES"), FieldKind::Blob},
    };
}

QString CutName(const QString& name)
{
    // CheckTable refuses a table with longer names, so an uncut name would cost the whole store at
    // the next load from the cache.
    return name.left(kDrillDownNameLength);
}

// Whether a handle of the working folder's alias holds the file.
bool HeldBy(const db::Database* alias, const QString& path)
{
    if (!alias || alias->Path().isEmpty())
        return false;
    const db::Database& base = *alias;
    // The path is made absolute and cleaned first, because the prefix test below compares plain
    // text. A file outside the alias's folder counts as not held.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return clean.startsWith(base.Path()) && base.IsOpen(clean);
}

// Reads a staged "DD.DB" through: the fields with their kinds, and every
// row's variant, names and values.
void CheckTable(const QString& folder)
{
    try {
        // Opened through a database object of its own on the staging folder, so the working
        // folder's alias never holds the file under test. It is declared before the table and
        // therefore outlives it.
        db::Database check(db::Durability::Scratch);
        check.SetPath(folder);
        db::Table table(check, kDrillDownTableName);
        table.SetFieldDefs(TableFields());
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            const std::int32_t variant = table.FieldByName(QStringLiteral("VARI")).AsInteger();
            if (variant < 0 || variant > 4)
                RaiseReadError();
            for (const char* name : {"NAME_1", "NAME_2", "NAME_3"})
                if (table.FieldByName(QString::fromLatin1(name)).AsString().size() > kDrillDownNameLength)
                    RaiseReadError();
            // Called for its checks alone: it raises when the blob's length does not fit PERIODS,
            // and the values themselves are dropped.
            TDrillDown::ValuesFromBlob(table.FieldByName(QStringLiteral("VALUES")).AsBlob(),
                                       table.FieldByName(QStringLiteral("PERIODS")).AsInteger());
        }
        table.Close();
    } catch (const platform::EDatabaseError& e) {
        // Callers of the store expect EInOutError, so database errors are passed on in that form
        // with their text kept.
        throw EInOutError(e.Message());
    }
}

} // namespace

// ------------------------------------------------------------ settings

TDrillDown::TDrillDown(shell::TWatchIt& watcher, const model::TTime& horizon, db::Database* workBase)
    : TOptionObject(watcher), m_base(workBase), m_horizon(horizon), m_folder(workBase ? workBase->Path() : QString())
{
    // Sets the three settings to their start values. The horizon is kept by reference and the
    // alias by pointer, so both must outlive this object.
    SetDefaults();
}

TDrillDown::~TDrillDown() = default;

bool TDrillDown::Edit()
{
    return platform::Ui().Edit(GetTag(), *this);
}

QString TDrillDown::GetTag() const
{
    return QStringLiteral("TDrillDown");
}

void TDrillDown::SetDefaults()
{
    m_mode = kDrillDownStandard;
    m_collect = 0;
    // The run's mark is reset together with the settings, so restoring the defaults during a run
    // also stops the collecting.
    m_collecting = 0;
}

bool TDrillDown::IsActive(bool running) const
{
    if (!running)
        return m_collect != 0;
    // The run's mark alone is not enough: with collecting switched off in the settings, a run
    // records nothing.
    return m_collect != 0 && m_collecting != 0;
}

model::TApplyResult<TDrillDown::TField> TDrillDown::Check(const TValue& value) const
{
    model::TApplyResult<TField> result;
    if (value.mode != kDrillDownStandard && value.mode != kDrillDownExtended)
        result.message = QStringLiteral("Bitte wählen Sie die Standard- oder die erweiterte Berechnung.");
    result.field = TField::Mode;
    return result;
}

void TDrillDown::StoreValues(const TValue& value)
{
    // Only what the next run records anew needs a recalculation.
    const bool collectOn = value.collect && m_collect == 0;
    // Going from standard to extended while collecting counts, since the stored results lack the
    // cost units' records. Going back from extended to standard marks changed data only.
    const bool extendedWhileCollecting =
        value.mode != m_mode && value.mode == kDrillDownExtended && value.collect;
    // The kind of change is worked out from the old settings, so this has to come before the two
    // assignments below.
    MarkEdit(collectOn || extendedWhileCollecting ? shell::ChangeKind::DataAndRecalc : shell::ChangeKind::DataOnly);
    m_mode = static_cast<std::uint8_t>(value.mode);
    m_collect = value.collect ? 1 : 0;
}

void TDrillDown::SetOptions(int mode, bool collect)
{
    // Starts from the stored values, so a mode outside the two known ones simply leaves the
    // current mode in place.
    TValue value = Values();
    value.collect = collect;
    if (mode == kDrillDownStandard || mode == kDrillDownExtended)
        value.mode = mode;
    Apply(value);
}

void TDrillDown::WritePayload(platform::BinaryWriter& writer) const
{
    writer.WriteU8(m_mode);
    writer.WriteU8(m_collect);
}

void TDrillDown::ReadPayload(platform::BinaryReader& reader)
{
    // Both bytes are read and checked before either is stored, so a bad section leaves the
    // settings as they were.
    const std::uint8_t mode = reader.ReadU8();
    const std::uint8_t collect = reader.ReadU8();
    if (mode > kDrillDownExtended || collect > 1)
        RaiseReadError();
    m_mode = mode;
    m_collect = collect;
}

// ------------------------------------------------------------ file forms

QByteArray TDrillDown::VariantIdsToBytes(const model::TIntList& ids)
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    writer.WriteI32(ids.Count());
    for (std::int32_t id : ids.Items())
        writer.WriteI32(id);
    return bytes;
}

model::TIntList TDrillDown::VariantIdsFromBytes(const QByteArray& bytes)
{
    platform::BinaryReader reader(bytes);
    // The upper limit is taken before the count itself is consumed, so it is one too high; the
    // exact comparison below settles it. Slots 0 and 3 make 12 bytes: the limit is 3, the count 2,
    // and the 8 bytes left match 2 * 4.
    const std::int32_t count = reader.ReadCount(std::int32_t(std::min<qint64>(reader.Remaining() / 4, 0x7FFFFFFF)));
    if (reader.Remaining() != qint64(count) * 4)
        RaiseReadError();
    model::TIntList ids;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t slot = reader.ReadI32();
        // The same range that CheckTable demands of the VARI column.
        if (slot < 0 || slot > 4)
            RaiseReadError();
        ids.Add(slot);
    }
    return ids;
}

QByteArray TDrillDown::ValuesToBlob(const std::vector<Extended>& values)
{
    QByteArray blob;
    platform::BinaryWriter writer(blob);
    for (Extended value : values)
        writer.WriteExtended(value);
    return blob;
}

std::vector<Extended> TDrillDown::ValuesFromBlob(const QByteArray& blob, std::int32_t periods)
{
    // The range of periods is checked first, so the multiplication stays small and the vector
    // below never gets a negative size. For 12 periods the blob must have exactly 120 bytes.
    if (periods < 0 || periods > model::kMaxPeriodCount || blob.size() != qint64(periods) * kExtendedSize)
        RaiseReadError();
    platform::BinaryReader reader(blob);
    std::vector<Extended> values(std::size_t(periods), 0);
    for (Extended& value : values)
        value = reader.ReadExtended();
    return values;
}

// ------------------------------------------------------------ the store

bool TDrillDown::HasTable() const
{
    return !m_folder.isEmpty() && QFileInfo(TablePath()).isFile();
}

void TDrillDown::RequireFolder() const
{
    if (m_folder.isEmpty())
        throw EInOutError(QStringLiteral("Für die Drill-Down-Informationen ist kein Arbeitsordner festgelegt."));
}

db::Database& TDrillDown::TvrBase() const
{
    RequireFolder();
    // The folder is filled only from a given alias, so a non-empty folder proves that the pointer
    // is not null.
    return *m_base;
}

void TDrillDown::CloseTable()
{
    if (m_table && m_table->Active())
        m_table->Close();
}

void TDrillDown::RemoveFile(const QString& path) const
{
    if (!QFileInfo::exists(path))
        return;
    // A file still open on the alias is refused before any attempt to delete it, so callers must
    // let go of the table first. A file that does not exist counts as removed.
    if (HeldBy(m_base, path) || !QFile::remove(path))
        throw EInOutError(platform::FileEraseErrorText(path));
}

void TDrillDown::Clear()
{
    // Memory is emptied before the files are touched, so it is empty even when a deletion raises.
    m_variantIds.Clear();
    m_records.clear();
    m_recordIndex.clear();
    // The table object has to go before the loop, because RemoveFile refuses a file that the alias
    // still holds open.
    m_table.reset();
    if (m_folder.isEmpty())
        return;
    for (const QString& name : {kDrillDownTableName, kDrillDownBlobName, kDrillDownInfoName, kDrillDownCacheName})
        RemoveFile(m_folder + name);
}

void TDrillDown::MakeTable(bool anew)
{
    RequireFolder();
    try {
        auto table = std::make_unique<db::Table>(*m_base, TablePath());
        table->SetFieldDefs(TableFields());
        // Every row is looked up by its key when a step flushes.
        table->SetIndexDefs({{QStringLiteral("VARI"), QStringLiteral("SOURCE_0"), QStringLiteral("SOURCE_1"),
                              QStringLiteral("ID_1"), QStringLiteral("ID_2"), QStringLiteral("ID_3")}});
        if (anew || !table->Exists())
            table->CreateTable();
        // Stored only after everything above has succeeded, so a failure leaves m_table as it was.
        m_table = std::move(table);
    } catch (const platform::EDatabaseError& e) {
        throw EInOutError(e.Message());
    }
}

void TDrillDown::BeginVariant(int slot)
{
    if (!IsActive(true))
        return;
    // Only the first variant finds no table object and starts the file anew; later variants of the
    // run add to the same file. Clear drops the object, so the next run starts afresh.
    if (!m_table)
        MakeTable(true);
    m_variantIds.Add(slot);
}

TTableRecord* TDrillDown::FindOrAdd(std::uint8_t source0, const QStringList& names,
                                    const std::vector<std::int32_t>& ids, std::uint8_t source1)
{
    // Without a variant there is no key to book under, so the amount is dropped and the callers
    // get nullptr.
    if (!IsActive(true) || m_variantIds.Count() == 0)
        return nullptr;
    TTableRecord key;
    // The variant begun last is the current one.
    key.variant = m_variantIds.GetItem(m_variantIds.Count() - 1);
    key.source0 = source0;
    key.source1 = source1;
    std::int32_t* keyIds[kMaxKeys] = {&key.id1, &key.id2, &key.id3};
    QString* keyNames[kMaxKeys] = {&key.name1, &key.name2, &key.name3};
    for (int i = 0; i < kMaxKeys; ++i) {
        if (std::size_t(i) < ids.size())
            *keyIds[i] = ids[std::size_t(i)];
        if (i < names.size())
            *keyNames[i] = CutName(names[i]);
    }
    // Names are not part of the key: a later amount with the same ids but another name goes into
    // the existing record and its name is ignored.
    const TKey index{key.variant, key.source0, key.source1, key.id1, key.id2, key.id3};
    const auto found = m_recordIndex.find(index);
    if (found != m_recordIndex.end())
        return &m_records[found->second];
    key.values = model::TRealList(m_horizon.GetPeriodCount());
    // The size before the push is the position the new record will get. The index holds positions,
    // not addresses, because the vector may move its records when it grows; for the same reason
    // the returned pointer is good only until the next record is added.
    m_recordIndex.emplace(index, m_records.size());
    m_records.push_back(std::move(key));
    return &m_records.back();
}

void TDrillDown::AddValue(std::uint8_t source0, Extended value, int period, const QStringList& names,
                          const std::vector<std::int32_t>& ids, std::uint8_t source1)
{
    if (TTableRecord* record = FindOrAdd(source0, names, ids, source1))
        record->values.SetItem(period, record->values.GetItem(period) + value);
}

void TDrillDown::AddValues(std::uint8_t source0, const model::TRealList* values, const QStringList& names,
                           const std::vector<std::int32_t>& ids, std::uint8_t source1)
{
    // The series is added into the record's own list, so several calls with the same key within a
    // step end up in one row.
    if (TTableRecord* record = FindOrAdd(source0, names, ids, source1))
        record->values.Add(values);
}

void TDrillDown::Flush()
{
    // The list is emptied whatever happens: a record must never be written
    // twice, nor reach the next step.
    struct TEmptyList {
        TDrillDown& self;
        ~TEmptyList()
        {
            self.m_records.clear();
            self.m_recordIndex.clear();
        }
    } emptyList{*this};
    if (!IsActive(true) || m_records.empty())
        return;
    // A table taken from the cache is added to, not replaced.
    if (!m_table)
        MakeTable(false);

    // A failure drops what this flush wrote: the pending row first, then
    // the transaction, and only then the handle (closing a file inside a
    // transaction would commit its part).
    db::Table& table = *m_table;
    // Stays empty when the alias is already in a transaction; this flush then joins it and leaves
    // the commit to whoever began it.
    std::optional<db::Transaction> transaction;
    // Errors during this tidying are swallowed, so the caller gets the error that made the flush
    // fail and not a later one.
    const auto dropAndClose = [&] {
        try {
            if (table.GetState() == db::Table::State::Edit || table.GetState() == db::Table::State::Insert)
                table.Cancel();
            transaction.reset();
            table.Close();
        } catch (const platform::Exception&) {
        }
    };
    try {
        db::Database& base = *m_base;
        if (!base.InTransaction())
            transaction.emplace(base);
        if (!table.Active())
            table.Open();
        const std::int32_t periods = m_horizon.GetPeriodCount();
        for (const TTableRecord& record : m_records) {
            // The filter leaves at most the row of this key, so being at the end after First means
            // that the row does not exist yet.
            table.SetFilter({{QStringLiteral("VARI"), record.variant},
                             {QStringLiteral("SOURCE_0"), int(record.source0)},
                             {QStringLiteral("SOURCE_1"), int(record.source1)},
                             {QStringLiteral("ID_1"), record.id1},
                             {QStringLiteral("ID_2"), record.id2},
                             {QStringLiteral("ID_3"), record.id3}});
            table.First();
            // Starts at zero for the current horizon, so a new row and periods missing from an old
            // one need no case of their own.
            std::vector<Extended> buffer(std::size_t(periods), 0);
            if (!table.Eof()) {
                table.Edit();
                const QByteArray stored = table.FieldByName(QStringLiteral("VALUES")).AsBlob();
                if (!stored.isEmpty()) {
                    const std::vector<Extended> old =
                        ValuesFromBlob(stored, table.FieldByName(QStringLiteral("PERIODS")).AsInteger());
                    // A stored row may have been written for another number of periods. With 12
                    // stored and 10 now, the first 10 are kept; with 10 stored and 12 now, the
                    // last two start from 0.
                    std::copy_n(old.begin(), std::min(old.size(), buffer.size()), buffer.begin());
                }
            } else {
                table.Append();
                table.FieldByName(QStringLiteral("VARI")).SetInteger(record.variant);
                table.FieldByName(QStringLiteral("RUN_ID")).SetInteger(0);
                table.FieldByName(QStringLiteral("SOURCE_0")).SetInteger(record.source0);
                table.FieldByName(QStringLiteral("SOURCE_1")).SetInteger(record.source1);
                table.FieldByName(QStringLiteral("ID_1")).SetInteger(record.id1);
                table.FieldByName(QStringLiteral("NAME_1")).SetString(record.name1);
                table.FieldByName(QStringLiteral("ID_2")).SetInteger(record.id2);
                table.FieldByName(QStringLiteral("NAME_2")).SetString(record.name2);
                table.FieldByName(QStringLiteral("ID_3")).SetInteger(record.id3);
                table.FieldByName(QStringLiteral("NAME_3")).SetString(record.name3);
            }
            // Adds this step's amounts to what earlier steps left: 100 stored and 50 gathered for
            // a period make 150.
            for (std::size_t i = 0; i < buffer.size(); ++i)
                buffer[i] += record.values.GetItem(int(i));
            // The count always says what the blob holds.
            table.FieldByName(QStringLiteral("PERIODS")).SetInteger(periods);
            table.FieldByName(QStringLiteral("VALUES")).SetBlob(ValuesToBlob(buffer));
            table.Post();
            // Window messages are handled between rows while the loop still walks m_records, so
            // nothing they trigger may add to or clear the records.
            platform::Ui().ProcessEvents();
        }
        table.Close();
        if (transaction)
            transaction->Commit();
    } catch (const platform::EDatabaseError& e) {
        dropAndClose();
        throw EInOutError(e.Message());
    } catch (...) {
        dropAndClose();
        throw;
    }
}

QString TDrillDown::SaveToCache()
{
    RequireFolder();
    // The file has to be closed before it is packed; if the alias still holds it after this, the
    // check below raises.
    CloseTable();
    const QString table = TablePath();
    if (QFileInfo::exists(table) && HeldBy(m_base, table))
        throw EInOutError(platform::FileReadErrorText(table));

    const QString info = m_folder + kDrillDownInfoName;
    platform::WriteFileBytes(info, VariantIdsToBytes(m_variantIds), platform::FileSync::None);
    // Erases the variant list's file on every way out, also when packing fails. It refers to the
    // path above, which is declared earlier and so outlives it.
    struct TEraseInfo {
        const QString& path;
        ~TEraseInfo() { QFile::remove(path); }
    } eraseInfo{info};
    const QString cache = CachePath();
    if (!model::PackArchive({info, table, m_folder + kDrillDownBlobName}, cache, {.syncToDisk = false}))
        throw EInOutError(platform::FileWriteErrorText(cache));
    return cache;
}

void TDrillDown::LoadFromCache()
{
    try {
        const QString cache = CachePath();
        // A missing archive also empties the store, so a table left from before does not pass for
        // the loaded results.
        if (m_folder.isEmpty() || !QFileInfo(cache).isFile()) {
            Clear();
            return;
        }
        // Lets go of the old table, which RemoveFile could not delete below while it is open.
        // Flush later makes a new object on the loaded file without replacing it.
        m_table.reset();
        model::TStagedLoad stage(m_folder, QStringLiteral("DD"));
        // Only the table is read from a file; the list of variants is read
        // from memory and the blob file is not kept.
        stage.Unpack(cache, {.shownName = kDrillDownCacheName, .held = {kDrillDownInfoName, kDrillDownBlobName}});
        if (!stage.Has(kDrillDownInfoName))
            throw EInOutError(platform::FileMissingText(kDrillDownInfoName));
        model::TIntList ids = VariantIdsFromBytes(stage.Bytes(kDrillDownInfoName));
        // An archive without a table is accepted, since SaveToCache writes one when no table
        // exists. The old table is removed all the same.
        const bool hasTable = stage.Has(kDrillDownTableName);
        if (hasTable)
            CheckTable(stage.Folder());

        // Everything read: the cache's table takes the place of the old one.
        for (const QString& name : {kDrillDownTableName, kDrillDownBlobName, kDrillDownInfoName})
            RemoveFile(m_folder + name);
        if (hasTable)
            stage.MoveOver(kDrillDownTableName, TablePath());
        RemoveFile(cache);
        // The list is taken over only after all file steps have succeeded, so it never describes a
        // table that did not arrive.
        m_variantIds = std::move(ids);
        m_records.clear();
        m_recordIndex.clear();
    } catch (const platform::Exception&) {
        // Removes the archive too, so a bad one is not tried again at the next load.
        Clear();
    }
}

} // namespace calc
