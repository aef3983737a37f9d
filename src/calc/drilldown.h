#pragma once
// Drill-down records: while the whole-model run books values into the
// reports, its steps record where each amount came from (which asset, loan,
// subsidy, account, cost centre or cost unit gave how much to which kind of
// value, per period and variant). The option object TDrillDown (the model's
// DrillDown()) gathers the records of one calculation step in
// memory, writes them into the table "DD.DB" of the working folder at the
// end of the step (Flush), and packs the table with the result cache. The
// report windows query the table.
//
// A run:
//   drillDown.SetCollecting(true);  drillDown.Clear();   // "DD.DB" from nothing
//   per variant:  drillDown.BeginVariant(slot);
//     per step:   drillDown.AddValues(...); ...  drillDown.Flush();
//   drillDown.SetCollecting(false);
// With collect off every one of these does nothing and no "DD.DB" exists.
//
// Section of "OPTIONS.OPT" after the tag block "TDrillDown":
//    0  1  mode: 0 standard, 1 extended (the cost units' steps record only
//          in mode 1)
//    1  1  collect: 1 = the run records drill-down information
// Defaults: mode 0, collect 0 (and not collecting).
//
// Table "DD.DB" (working folder, on the model's alias TvrBase), fields in order:
//   VARI integer (variant slot), RUN_ID integer (always 0), SOURCE_0
//   integer, SOURCE_1 integer, ID_1 integer, NAME_1 string, ID_2 integer,
//   NAME_2 string, ID_3 integer, NAME_3 string, PERIODS integer (the number
//   of periods when the row was written), VALUES blob (PERIODS 10-byte
//   extended values, period 1 first). One row per distinct (variant,
//   source 0, source 1, id 1, id 2, id 3), the fields of an index that only
//   makes the lookups of Flush fast. Names are cut to 255 characters.
//
// "~~DD.INF": int32 n, then n int32 variant slots (0 to 4), nothing after.
// "~~DD.CAT": a packed archive with empty signature and password blocks,
// uncompressed, of "~~DD.INF", "DD.DB" and "DD.MB", those that exist (no
// "DD.MB" ever does here; its name is kept for the file's member list).
// Both lie in the working folder while the result cache is written or read.
//
// The store's files are the table, "DD.MB", "~~DD.INF" and "~~DD.CAT".
// Clear removes them all, so nothing of an earlier run or project can
// travel into the next cache. A cache is read aside and checked in full
// (the variant list, the table's fields and every row's values) before it
// replaces anything; a bad or incomplete one ends in Clear.

#include "model/horizon.h"
#include "model/options.h"
#include "model/reallist.h"
#include "platform/realformats.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace platform::db {
class Database;
class Table;
} // namespace platform::db

namespace calc {

using platform::Extended;

inline constexpr std::uint8_t kDrillDownStandard = 0; // "&Standard (ohne Informationen für Kostenträger)"
inline constexpr std::uint8_t kDrillDownExtended = 1; // "&Erweitert (mit Informationen für Kostenträger)"

inline const QString kDrillDownTableName = QStringLiteral("DD.DB");
inline const QString kDrillDownBlobName = QStringLiteral("DD.MB");
inline const QString kDrillDownInfoName = QStringLiteral("~~DD.INF");
inline const QString kDrillDownCacheName = QStringLiteral("~~DD.CAT");
inline constexpr int kDrillDownNameLength = 255;

// One gathered record. Records are the same record when variant, both
// sources and the three ids are equal; the names come from the first.
struct TTableRecord {
    std::int32_t variant = 0;
    std::uint8_t source0 = 0;
    std::uint8_t source1 = 0;
    std::int32_t id1 = 0;
    QString name1;
    std::int32_t id2 = 0;
    QString name2;
    std::int32_t id3 = 0;
    QString name3;
    model::TRealList values{0}; // one value per period of the horizon, sized when the record is made
};

class TDrillDown final : public model::TOptionObject {
public:
    // The store keeps its files in the folder of the working folder's alias
    // (the model's TvrBase) and its table on it. A store without one touches
    // no files: Clear empties only the memory, and BeginVariant, Flush and
    // SaveToCache raise platform::EInOutError while they would need one.
    // horizon: the horizon of the project the store gathers for; a record
    // holds one value per period of it.
    TDrillDown(shell::TWatchIt& watcher, const model::TTime& horizon, platform::db::Database* workBase = nullptr);
    ~TDrillDown() override;

    QString GetTag() const override;
    void SetDefaults() override;
    const model::TTime& Horizon() const { return m_horizon; }
    // The dialog "Optionen für Drill-Down", registered under the tag.
    bool Edit() override;

    // The working folder of the store's files, with a trailing separator.
    const QString& Folder() const { return m_folder; }
    // The alias its table lives on; the drill-down queries run on it.
    // Raises platform::EInOutError for a store without one.
    platform::db::Database& TvrBase() const;
    QString TablePath() const { return m_folder + kDrillDownTableName; }
    QString CachePath() const { return m_folder + kDrillDownCacheName; }

    // --- settings
    std::uint8_t GetMode() const { return m_mode; }
    bool GetCollect() const { return m_collect != 0; }
    // running false: whether collecting is switched on; running true: also
    // whether the run is collecting now.
    bool IsActive(bool running) const;
    // What the dialog "Optionen für Drill-Down" edits; the mode is 0 or 1.
    struct TValue {
        int mode = kDrillDownStandard;
        bool collect = false;
        bool operator==(const TValue&) const = default;
    };
    enum class TField { Mode };
    TValue Values() const { return {m_mode, m_collect != 0}; }
    model::TApplyResult<TField> Check(const TValue& value) const;
    // Switching collect on marks a required recalculation and changed data,
    // off changed data; a new mode marks changed data, and a required
    // recalculation when it is 1 while collect is on. One mark for both.
    static constexpr shell::ChangeKind kEditKind = shell::ChangeKind::Uncommitted;
    void StoreValues(const TValue& value);
    auto Apply(const TValue& value) { return ApplyValues(*this, value); }
    // Apply with both; a mode outside 0..1 keeps the stored one.
    void SetOptions(int mode, bool collect);

    // The run's mark; never stored.
    void SetCollecting(bool collecting) { m_collecting = collecting ? 1 : 0; }
    bool IsCollecting() const { return m_collecting != 0; }

    // --- the store
    // Empties the variant list and the gathered records, closes the table
    // and deletes "DD.DB", "DD.MB", "~~DD.INF" and "~~DD.CAT" from the
    // working folder. A file that cannot be deleted raises
    // platform::EInOutError.
    void Clear();
    // While active (running): the first variant of a run makes "DD.DB" anew
    // (an existing table is replaced); the slot is appended to the variant
    // list and is the variant the following records belong to.
    void BeginVariant(int slot);
    // While active (running) and a variant has begun: adds the value to the
    // period (from 0; outside the horizon nothing is added) of the record
    // with the key (the current variant, the sources, the first three ids;
    // missing ids are 0, missing names empty), made with zero values of the
    // horizon's period count when it is new.
    void AddValue(std::uint8_t source0, Extended value, int period, const QStringList& names,
                  const std::vector<std::int32_t>& ids, std::uint8_t source1);
    // The same with a series added period by period; nullptr adds nothing
    // (but makes the record).
    void AddValues(std::uint8_t source0, const model::TRealList* values, const QStringList& names,
                   const std::vector<std::int32_t>& ids, std::uint8_t source1);
    // Writes the gathered records into "DD.DB", adding a record's values to
    // the row of its key when one exists, in one transaction, and empties
    // the list (also when not active or when writing fails; a failed write
    // leaves the table as it was and raises platform::EInOutError).
    void Flush();

    // Packs the store into "~~DD.CAT" in the working folder and answers its
    // path; the table stays. File errors raise platform::EInOutError.
    QString SaveToCache();
    // Takes the store from "~~DD.CAT" of the working folder and erases the
    // archive. A missing archive, one without "~~DD.INF", and any error end
    // in Clear: no drill-down information, no message.
    void LoadFromCache();

    // --- read-outs
    const model::TIntList& VariantIds() const { return m_variantIds; }
    const std::vector<TTableRecord>& Records() const { return m_records; }
    bool HasTable() const;

    // --- file forms
    static QByteArray VariantIdsToBytes(const model::TIntList& ids);
    // Raises platform::EInOutError(ReadErrorText()) for a count that the
    // bytes do not hold, bytes left over, or a slot outside 0 to 4.
    static model::TIntList VariantIdsFromBytes(const QByteArray& bytes);
    // The VALUES blob: periods 10-byte extended values.
    static QByteArray ValuesToBlob(const std::vector<Extended>& values);
    // Raises platform::EInOutError(ReadErrorText()) unless the blob holds
    // exactly periods values (periods 0 to the horizon's maximum).
    static std::vector<Extended> ValuesFromBlob(const QByteArray& blob, std::int32_t periods);

protected:
    void WritePayload(platform::BinaryWriter& writer) const override;
    void ReadPayload(platform::BinaryReader& reader) override;

private:
    using TKey = std::tuple<std::int32_t, std::uint8_t, std::uint8_t, std::int32_t, std::int32_t, std::int32_t>;

    TTableRecord* FindOrAdd(std::uint8_t source0, const QStringList& names, const std::vector<std::int32_t>& ids,
                            std::uint8_t source1);
    // The table object on "DD.DB"; anew (or without a file) the file is
    // made anew, an existing one replaced.
    void MakeTable(bool anew);
    void RequireFolder() const;
    void CloseTable();
    void RemoveFile(const QString& path) const;

    platform::db::Database* m_base = nullptr;
    const model::TTime& m_horizon;
    QString m_folder;
    std::uint8_t m_mode = kDrillDownStandard;
    std::uint8_t m_collect = 0;
    std::uint8_t m_collecting = 0;
    std::vector<TTableRecord> m_records;
    std::map<TKey, std::size_t> m_recordIndex;
    // The table of the run's records, from its first variant until Clear.
    std::unique_ptr<platform::db::Table> m_table;
    model::TIntList m_variantIds;
};

} // namespace calc
