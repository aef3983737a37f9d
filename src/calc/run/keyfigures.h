#pragma once
// Key figures ("Kennzahlen"): formulas of the user over the model's results
// (other key figures, global parameters, cost-centre and cost-unit
// parameters, account results, rows of the standard reports and values of
// single cost units or cost centres), evaluated over the planning periods and
// shown, grouped, in the key-figure table for every calculated variant. The
// project owns one TKZList (KeyFigures) and one TKZGroupeList
// (KeyFigureGroups); the owner joins them with TKZList::SetGroups.
//
// Formula references. In the file a reference is "#" + kind digit + value +
// "#":
//   1 key-figure id            (the key figure's series)
//   2 global-parameter id      (a copy of its series)
//   3 cost-centre parameter id (its values at the root cost centre, summed
//                               over the columns)
//   4 cost-unit parameter id   (the same at the root cost unit)
//   5 account node id          (the account's result at the root of its
//                               tree, negated for revenue accounts)
//   6 an encoded value         (EncodedValueSeries below)
//   0 or anything else         (nothing)
// In memory each reference is "#" + handle + "#" (structure/references.h) of
// the object itself: the key figure, the global parameter, the parameter, the
// node record of the account, or, for kind 6, the list's value object of
// that encoded value (EncodedValueHandle). A reference whose object is gone
// reads as nothing and is saved as "#0#".
//
// Encoded values (kind 6), low and high the signed 16-bit halves:
//   low 0, high 1..97          a row of a standard report (KeyFigureTableRow)
//   low > 0                    parameter id low of the cost unit with node id
//                              high (high > 0) or of the cost centre with node
//                              id -high (high < 0), summed over the columns
//   low < 0, high > 0          the cost-unit cube's values of the cost unit
//                              with node id high; low -1..-10 the cost blocks
//                              "GESAMT" to "V+V-ERLÖSE", -13..-17 the booking
//                              kinds 3..7, -11, -12, -18, -19 kind 0, -20 and
//                              below the account with node id -low
//   low < 0, high < 0          GKResuCube at (node id -high, account id -low),
//                              negated for a revenue account
// Report rows and cube values come from the last calculation run as the
// report registry holds them; reading them starts no run.
//
// Use counts. A key figure counts the references to it in the formulas of
// the other key figures, once per occurrence; a group counts its members.
// Loading recounts both from the formulas and the group ids; the file's
// numbers are written but not believed.
//
// "KZLST.LST" in the working folder and the export files "*.knz",
// little-endian:
//   int32 next key-figure id
//   int32 number of key figures n
//   n records, in list order:
//     int32 id
//     int32 length, characters (Windows-1252): name; a length <= 0 is empty
//     the same for the short name and for the unit
//     int32 usage count
//     int32 group id (-1 none)
//     int32 1022, the size of the formula record
//     1022 bytes: the stream form of the formula record (model/sourcerec.h),
//       its formula in the stored form
//   int32 next group id, int32 number of groups g, g records: int32 id,
//     int32 member count, int32 length, characters: name
// Every count and length is checked against what remains and the record size
// must be 1022; a bad file raises platform::EInOutError with the read-error
// text and leaves both lists as they were.
//
// Only the user-interface thread uses the key figures.

#include "shell/watchit.h"
#include "model/edit.h"
#include "model/handles.h"
#include "model/reallist.h"
#include "model/sourcerec.h"
#include "structure/references.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace structure {
class TPlanModel;
}

namespace calc {

class TCalcTable;
class TKumuFeld;
class TVari;
class TKZGroupeList;
class TKZList;

// One key figure.
class TKZ : public structure::TReferable {
public:
    // Group -1, id -1, position -1, empty texts and formula, no series. Its
    // setters mark watcher.
    explicit TKZ(shell::TWatchIt& watcher, TKZList* owner = nullptr);
    ~TKZ() override;
    TKZ(const TKZ&) = delete;
    TKZ& operator=(const TKZ&) = delete;

    bool IsCalculated() const { return m_calculated; }
    std::int32_t GetGroup() const { return m_groupId; }
    std::int32_t GetId() const { return m_id; }
    std::int32_t GetPosition() const { return m_position; }
    TKZList* GetOwner() const { return m_owner; }
    const QString& GetName() const { return m_name; }
    const QString& GetShortName() const { return m_shortName; }
    const QString& GetUnit() const { return m_unit; }
    // The formula in its in-memory form.
    const QString& GetFormula() const { return m_source.formula; }
    const model::TSourceRec& GetSource() const { return m_source; }

    // What the dialog "Kennzahl" edits. The rules: a name, and a group that
    // the list's groups hold (or -1 for none). The formula is checked by the
    // dialog's parser, which knows the references. One change of data only.
    struct TValue {
        QString name;
        QString shortName;
        QString unit;
        std::int32_t groupId = -1;
        QString formula; // in-memory form
        bool operator==(const TValue&) const = default;
    };
    enum class TField { Name, Group };
    static constexpr shell::ChangeKind kEditKind = shell::ChangeKind::DataOnly;
    TValue Values() const;
    model::TApplyResult<TField> Check(const TValue& value) const;
    // Stores every field as the setters below do, as one change.
    void StoreValues(const TValue& value);
    auto Apply(const TValue& value) { return model::ApplyEdit(m_watcher, *this, value); }

    // Each stores a differing text and reports a data change; nothing on a
    // protected project.
    void SetName(const QString& text);
    void SetShortName(const QString& text);
    void SetUnit(const QString& text);
    // A differing group: the old group has one member less, the new one one
    // more; a data change is reported.
    void SetGroup(std::int32_t groupId);
    // A differing formula (in-memory form): every other key figure of the
    // list that the old formula names loses one use per occurrence, every one
    // that the new formula names gains one per occurrence; a data change is
    // reported.
    void SetFormula(const QString& formula);

    // name + " [" + unit + "]", or name + " [ - ]" without a unit.
    QString GetDisplayName() const;

    // The editor "Kennzahl" (kEditorKind); true when it closed with OK.
    static inline const QString kEditorKind = QStringLiteral("TfrmKZ");
    bool Edit();

    // The series of the formula over the planning periods, cached until
    // ResetCache; nullptr for no series. The key figure counts as calculated
    // from before its formula is read, so a reference back to it (directly or
    // through others) reads nothing instead of recursing.
    const model::TRealList* Calculate();
    // Calculated cleared, the series freed.
    void ResetCache();

    std::int32_t GetUseCount() const override { return m_useCount; }
    // Stores n, a negative n as 0.
    void SetUseCount(std::int32_t n) override;

    // The row of the key figure in the key-figure table (the first pass adds
    // it under the parent row node, later passes take the next row), with
    // the series at the column of each period of the variants' current pass;
    // then the cache is reset. row is the current row number and moves on by one.
    void BookIntoTable(const TVari& vari, TKumuFeld& table, bool firstPass, int parentNode, int& row);

private:
    friend class TKZList;

    // The group's member counts follow a new group; the uses follow a new
    // formula. Unmarked: the callers' change marks.
    void StoreGroup(std::int32_t groupId);
    void StoreFormula(const QString& formula);

    bool m_calculated = false;
    std::int32_t m_groupId = -1;
    std::int32_t m_id = -1;
    std::int32_t m_position = -1;
    shell::TWatchIt& m_watcher;
    TKZList* m_owner;
    QString m_name;
    std::unique_ptr<model::TRealList> m_series;
    QString m_shortName;
    model::TSourceRec m_source;
    QString m_unit;
    std::int32_t m_useCount = 0;
};

// One group of key figures.
class TKZGroupe {
public:
    explicit TKZGroupe(shell::TWatchIt& watcher) : m_watcher(watcher) {}
    std::int32_t GetId() const { return m_id; }
    const QString& GetName() const { return m_name; }
    std::int32_t GetMemberCount() const { return m_memberCount; }
    // Stores n, a negative n as 0.
    void SetMemberCount(std::int32_t n);
    // Asks for a new name ("Bezeichnung der Kennzahlengruppe :", the current
    // name given); a differing answer is stored with a data change. True when
    // the name changed.
    bool Rename();

private:
    friend class TKZGroupeList;

    shell::TWatchIt& m_watcher;
    std::int32_t m_id = -1;
    QString m_name;
    std::int32_t m_memberCount = 0;
};

class TKZGroupeList {
public:
    static inline const QString kOtherGroupName = QStringLiteral("Sonstige Kennzahlen");

    // Its groups and edits mark watcher.
    explicit TKZGroupeList(shell::TWatchIt& watcher);
    ~TKZGroupeList();
    TKZGroupeList(const TKZGroupeList&) = delete;
    TKZGroupeList& operator=(const TKZGroupeList&) = delete;

    int Count() const { return int(m_groups.size()); }
    // nullptr outside the list.
    TKZGroupe* GetItem(int position) const;
    TKZGroupe* FindById(std::int32_t id) const;
    int IndexOfId(std::int32_t id) const;
    std::int32_t GetNextGroupId() const { return m_nextGroupId; }

    // Asks for the name ("Bezeichnung der Kennzahlengruppe :"); on OK the
    // group gets the next group id and is appended with a data change.
    // nullptr when cancelled or on a protected project.
    TKZGroupe* NewGroup();
    // Only a group without members goes, with a data change; answers whether
    // it went.
    bool Delete(int position);
    // Swaps two groups; no data change of its own.
    void Exchange(int a, int b);
    // No groups, next group id 0.
    void Clear();

    // The group part of a key-figure file at the reader's position: read in
    // full and checked, then it replaces the groups. Raises
    // platform::EInOutError and changes nothing for a bad part.
    void LoadFromFile(platform::BinaryReader& reader);
    void SaveToFile(platform::BinaryWriter& writer) const;

    // Books the key figures of the list into the key-figure table: each group
    // with members under a header row of its name, then the key figures of no
    // (existing) group under "Sonstige Kennzahlen" when a group came before,
    // else at the top level. The first pass adds the rows, later passes fill
    // the same rows.
    void BookAll(TKumuFeld& table, bool firstPass, TKZList& keyFigures) const;

private:
    friend class TKZList;
    struct TContents {
        std::int32_t nextGroupId = 0;
        std::vector<std::unique_ptr<TKZGroupe>> groups;
    };
    // The groups read mark watcher when edited.
    static TContents ReadContents(platform::BinaryReader& reader, shell::TWatchIt& watcher);
    void TakeContents(TContents&& contents);

    shell::TWatchIt& m_watcher;
    std::int32_t m_nextGroupId = 0;
    std::vector<std::unique_ptr<TKZGroupe>> m_groups;
};

class TKZList {
public:
    static inline const QString kFileName = QStringLiteral("KZLST.LST");
    static constexpr int kTableWindowKind = 18;
    static inline const QString kDefaultTitle = QStringLiteral("Kennzahlen");

    // An empty list of the model (next id 1); the report registry answers
    // the report rows and the cost-unit cube.
    TKZList(structure::TPlanModel& model, TCalcTable& registry);
    ~TKZList();
    TKZList(const TKZList&) = delete;
    TKZList& operator=(const TKZList&) = delete;

    structure::TPlanModel& Model() const { return m_model; }
    TCalcTable& Registry() const { return m_registry; }
    // The groups the key figures belong to; not owned. Without them group
    // changes move no member counts and loading drops the group part.
    void SetGroups(TKZGroupeList* groups) { m_groups = groups; }
    TKZGroupeList* Groups() const { return m_groups; }

    int Count() const { return int(m_items.size()); }
    // nullptr outside the list.
    TKZ* GetItem(int position) const;
    TKZ* FindById(std::int32_t id) const;
    // The position of the key figure in this list, -1 for anything else.
    int IndexOf(const model::THandleObject* item) const;
    std::int32_t GetNextId() const { return m_nextId; }

    // A new key figure with the next id, appended with a data change;
    // nullptr on a protected project.
    TKZ* NewKeyFigure();
    // The key figure leaves its group, the key figures its formula names lose
    // their uses, it is freed, and a data change is reported. Ignored outside
    // the list and on a protected project.
    void Delete(int position);
    // Swaps two key figures; no data change of its own.
    void Exchange(int a, int b);
    // Every key figure's position := its index.
    void RenewPositions();
    // Frees every key figure; next id 0.
    void Clear();
    // The key figures of the group in list order (none: empty).
    std::vector<TKZ*> GetByGroup(std::int32_t groupId) const;

    // The handle that stands in a formula for an encoded value (kind 6).
    model::THandle EncodedValueHandle(std::int32_t value);
    // The encoded value behind such a handle; nothing for any other handle.
    std::optional<std::int32_t> EncodedValueOf(model::THandle handle) const;
    // The operand entries of the key figures but the excluded one: type 1,
    // "KNZ : ", the name and the handle, appended to list.
    structure::TReferenceList AddReferenceEntries(const TKZ* excluded, structure::TReferenceList list = {}) const;

    // --- files
    // The folder of "KZLST.LST"; a separator is appended when missing.
    void SetDirectory(const QString& folder);
    const QString& Directory() const { return m_folder; }
    // Folder + "KZLST.LST".
    QString GetFileName() const;
    // Reads the file (empty name: GetFileName()) in place of the key figures
    // and the groups. A missing or bad file raises platform::EInOutError and
    // changes nothing.
    void LoadFromFile(const QString& fileName = QString());
    // Writes the file (empty name: GetFileName()) anew through a temporary
    // file; a failure raises platform::EInOutError.
    void SaveToFile(const QString& fileName = QString()) const;
    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray& bytes);

    // The list dialog "Kennzahlen" (kEditorKind). True when it closed with
    // "Schließen" or the calculate button; then every key figure's position
    // is renewed from its index.
    static inline const QString kEditorKind = QStringLiteral("TfrmKZList");
    bool Edit();

    // --- the key-figure table
    // Calculates the results when due (report 1 of the registry) and shows
    // the table through the model's table windows (kind 18), titled with the
    // title or "Kennzahlen"; nothing is shown without rows. A failed
    // calculation leaves the recalculation required and shows nothing. A
    // missing table-window role raises calc::ECalcException first.
    void ShowTable(const QString& title);
    // The table over the variants of the calculation set: one column per
    // period and calculation column, one row per key figure under its group,
    // deviation columns when the set asks for them. recalculateStructures:
    // the structures are calculated again for every variant.
    std::unique_ptr<TKumuFeld> BuildTable(bool recalculateStructures);

private:
    friend class TKZ;
    using TValueObjects = std::map<std::int32_t, std::unique_ptr<structure::TReferable>>;

    // The key figures (of this list) that the formula names, once per
    // occurrence, without self.
    std::vector<TKZ*> KeyFigureOccurrences(const QString& formula, const TKZ* self) const;
    void MoveUses(const QString& oldFormula, const QString& newFormula, const TKZ* self);
    void Recount();
    // The stored form of an in-memory formula.
    QString ToStored(const QString& formula) const;
    // Evaluates the key figure and, before it, the key figures it names that
    // are not calculated yet, on a stack of its own.
    const model::TRealList* Evaluate(TKZ& start);
    void Compute(TKZ& keyFigure);
    void ResetCaches();

    structure::TPlanModel& m_model;
    TCalcTable& m_registry;
    TKZGroupeList* m_groups = nullptr;
    std::int32_t m_nextId = 1;
    std::vector<std::unique_ptr<TKZ>> m_items;
    TValueObjects m_values;
    QString m_folder;
};

// The report number and row of a table code (low half 0 of a kind-6 value):
// 1-14 "Kapitalflußrechnung", 15-36 "Liquiditätsplan", 37-56 "Gewinn- und
// Verlustrechnung", 57-83 "Planbilanz", 84-87 "Kostenarten", 88 "Beiträge",
// 89 "Fördermittel", 90 "Investitionsplan", 91 "Kredite", 92-94
// "Schuldendienst", 95 "Tilgungsplan", 96 "Zinsplan", 97 "Anlagevermögen".
// Report -1 for any other code.
struct TKeyFigureTableRow {
    int report = -1;
    int row = 0;
};
TKeyFigureTableRow KeyFigureTableRow(int code);

// The series event of a key-figure formula: a new series for the object
// behind the handle (see the top of this file), owned by the caller; nullptr
// for nothing. Lets pending window events be handled before it returns.
std::unique_ptr<model::TRealList> KeyFigureSeries(TKZList& keyFigures, model::THandle reference);
// The series of an encoded value (kind 6); nullptr for nothing.
std::unique_ptr<model::TRealList> EncodedValueSeries(TKZList& keyFigures, std::int32_t value);

} // namespace calc
