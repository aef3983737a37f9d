#pragma once
// The items of the opening balance that the user types by hand and that run
// on through the planning horizon: old-asset groups ("Altanlagen"),
// contributions received ("Beiträge"), subsidies received ("Fördermittel")
// and existing loans ("Kredite"). Nothing here computes a schedule: every
// per-period series is the user's. What the items compute is where their
// values go: at calculation time each item posts its opening values and its
// per-period values into the standard reports, computes imputed interest on
// its residual, books depreciation, interest and releases onto the
// cost-centre and cost-unit cubes by its apportionment record, and records
// drill-down values.
//
// TBilanzOptions owns four lists in a fixed order: 0 old-asset groups
// (TAfaObject), 1 contributions (TBEObject), 2 subsidies (TFMObject), 3 loans
// (TKreditObject). The opening balance (TBilanz) owns the object and stores
// it at the end of its section of "OPTIONS.OPT".
//
// The subsidy and contribution items here are not the dissolution objects of
// the transaction database (finance::TFMObject, finance::TBEObject in
// fmbecalc.h); they only share the names.
//
// Record of TBilanzOptions (little-endian, extended values 10 bytes):
//   int32 list count (4 when written), then per list: int32 item count n and
//   n item records of the list's class; lists beyond the fourth are not
//   allowed. After the lists the amounts trailer:
//     int32 0x42545247 ("GRTB"), then for every item in list order across
//     the four lists its Betrag (10 bytes).
//   Older writers end after the lists; their items read with Betrag 0. A
//   reader takes the trailer only when the mark follows and the remaining
//   bytes hold one amount per item; otherwise every Betrag stays 0 and the
//   reader stands where the lists ended.
//
// Item record, common head:
//    0   4  name length L, int32; 0 or less: empty name, no characters
//    4   L  name, Windows-1252, no terminator
//  4+L  24  Umlage, the 24-byte apportionment record (kstinhalt.h)
// then per class:
//   TAfaObject     BEAnteil, FMRestwert, FMSumme, Restbuchwert (4 x 10);
//                  series Abschreibungen; series Aufloesungen
//   TFMObject      FMSumme, FMRestwert (2 x 10); series Aufloesungen
//   TBEObject      Restwert 0, Restwert 1 (2 x 10); series Aufloesungen 0;
//                  series Aufloesungen 1
//   TKreditObject  Restschuld (10); series Tilgungen; series Zinsen
// A series is an int32 count c and c extended values, period 0 first.
// Betrag and CommittedUmlage are not part of the record.
// Every count is checked against the bytes that remain before anything is
// made (a series holds at most model::TRealList::kMaxCount values, a name at
// most what remains); a short or damaged record raises platform::EInOutError
// and LoadFromStream leaves the lists as they were.
//
// Use counts: while an item's apportionment record names a cost-unit node,
// parameter or group, that target counts one use. BeginEdit takes the record
// as committed; Commit moves the uses from the committed record to the
// current one; Release gives the committed record's uses back. Without a
// model (byte tests, fuzzing) nothing is counted.
//
// Editing: the dialog "Werte für Anfangsbilanz" edits TBilanzOptions::TValue,
// the four lists as plain item values, and applies it on OK as one change
// (TBilanzOptions::Apply): new items take their uses, the items it replaces
// give theirs back.
//
// Only the user-interface thread uses the items.

#include "model/edit.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "platform/realformats.h"
#include "structure/kstinhalt.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace calc {
class TCalcResults;
}

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace structure {
class TPlanModel;
}

namespace balance {

using platform::Extended;
using structure::TUmlageInfo;

// The empty apportionment record: percentage 0, no node, rest kind 0, no
// target.
inline constexpr TUmlageInfo kEmptyUmlage{0, -1, 0, -1};

// Drill-down kinds of the items' own records (AddDrillDown with the
// for-cost-unit flag false); the booking kinds of calc/booking.h are the
// positive ones.
inline constexpr std::int32_t kDDLoanResidual = -999;         // (61, 54)
inline constexpr std::int32_t kDDSubsidyResidual = -888;      // (61, 53)
inline constexpr std::int32_t kDDContributionResidual = -777; // (61, 52)
inline constexpr std::int32_t kDDRepayment = -666;            // (12, 7)

// The drill-down context of the item being calculated: its source id, the
// kind of what it books right now, and its name.
struct TDDRecord {
    std::int32_t Id = 0;
    std::int32_t Kind = 0;
    QString Name;
};

// The subsidy and contribution options that the calculation reads (the
// project's finance::TFMBEProperties, or these defaults without one).
struct TFMBEOptions {
    int subsidyBalanceOption = 1;       // 0 reserve, not released; 1 grant income, released
    int contributionBalanceOption = 0;  // 0 grant income, released; 1 reserve
    int contributionCostOption = 0;     // 0 released in cost accounting; 1 not
    int subsidyDepreciation = 0;        // 0 subsidised parts are not depreciated
    int subsidyReleaseMode = 1;         // 0 subtracted from the costs; 1 released as revenue
    bool releaseLimited = false;        // "begrenzte Auflösung bis"
    int releaseLimitMonth = 0;          // its month index

    // The model's options; the defaults above (limit month the horizon's
    // first) without them.
    static TFMBEOptions Of(structure::TPlanModel& model);
};

// What one CalcAll hands to every item.
struct TBilanzCalcPass {
    calc::TCalcResults* results = nullptr;
    // Report 0: the row of the first old-asset group; the row before it is
    // "Altanlagen aus Anfangsbilanz". 0: the layout has no such rows.
    int afaFirstRow = 4;
    // Reports 14 and 15: the row of the first existing loan. 0: none.
    int kreditFirstRow = 3;
    TFMBEOptions options;
};

// ------------------------------------------------------------------ items

class TBilanzObject {
public:
    virtual ~TBilanzObject();
    TBilanzObject(const TBilanzObject&) = delete;
    TBilanzObject& operator=(const TBilanzObject&) = delete;

    // Records a series for drill-down (see the .cpp for the source pairs):
    // forCostUnit false with the item's context and one of the kinds above
    // or 3, 4, 5, 7; true as the cost-unit cube's booking callback with the
    // node and the booking kind. Nothing while the model is not collecting.
    virtual void AddDrillDown(bool forCostUnit, std::int32_t nodeId, const model::TRealList& series,
                              std::int32_t kind);
    // The calculation step of the item with its index in its list and its
    // source id; nothing in the base.
    virtual void Calc(const TBilanzCalcPass& pass, int index, std::int32_t sourceId);
    // Gives the committed record's uses back; the owner frees the item.
    virtual void Release();
    // Takes the current apportionment record as the committed one.
    virtual void BeginEdit();
    virtual void SaveToStream(platform::BinaryWriter& writer) const;
    // Moves the uses from the committed to the current record.
    virtual void Commit();
    // The series follow a change of the horizon: shifted by shift periods
    // (a negative shift repeats the value of period oldCount - 1 into the
    // vacated periods, a positive one fills 0), cut or grown to newCount,
    // grown periods repeating period oldCount - 1.
    virtual void ShiftPeriods(int shift, int oldCount, int newCount);
    virtual void MarkValuedPeriods(model::TValuedPeriods& periods) const;

    structure::TPlanModel* Model() const { return m_model; }
    const TDDRecord& DDContext() const { return m_ddContext; }

protected:
    explicit TBilanzObject(structure::TPlanModel* model);

    TDDRecord& Context() { return m_ddContext; }

private:
    structure::TPlanModel* m_model;
    TDDRecord m_ddContext;
};

class TBilanzObjectEx : public TBilanzObject {
public:
    ~TBilanzObjectEx() override;

    const TUmlageInfo& GetCommittedUmlage() const { return m_committedUmlage; }
    const QString& GetName() const { return m_name; }
    const TUmlageInfo& GetUmlage() const { return m_umlage; }
    Extended GetBetrag() const { return m_betrag; }

    // The setters store into an item that is not yet in the project's
    // lists (TBilanzOptions::StoreValues makes the new items with them) or
    // that a test builds; the project's items change through
    // TBilanzOptions::Apply.
    void SetName(const QString& name);
    void SetUmlage(const TUmlageInfo& umlage);
    void SetBetrag(Extended betrag);

    void Release() override;
    void BeginEdit() override;
    // The head: name and apportionment record.
    void SaveToStream(platform::BinaryWriter& writer) const override;
    void Commit() override;
    // Name, Umlage and Betrag; a subclass then its own fields and series
    // when other is of its class.
    virtual void Assign(const TBilanzObjectEx& other);
    // A new item of the same class with this one's values.
    virtual std::unique_ptr<TBilanzObjectEx> Clone() const = 0;

protected:
    explicit TBilanzObjectEx(structure::TPlanModel* model);
    // Reads the head; raises platform::EInOutError.
    TBilanzObjectEx(structure::TPlanModel* model, platform::BinaryReader& reader);

private:
    // The reader puts the amounts of the trailer in without marking.
    friend class TBilanzOptions;

    TUmlageInfo m_committedUmlage = kEmptyUmlage;
    QString m_name;
    TUmlageInfo m_umlage = kEmptyUmlage;
    Extended m_betrag = 0;
};

// An old-asset group. Betrag: "Anschaffungs- und Herstellkosten".
class TAfaObject final : public TBilanzObjectEx {
public:
    // A new group with empty series of the horizon's length (none without a
    // model).
    explicit TAfaObject(structure::TPlanModel* model);
    TAfaObject(structure::TPlanModel* model, platform::BinaryReader& reader);

    // The contribution-financed share as a fraction; stored, not calculated.
    Extended GetBEAnteil() const { return m_beAnteil; }
    Extended GetFMRestwert() const { return m_fmRestwert; }
    Extended GetFMSumme() const { return m_fmSumme; }
    Extended GetRestbuchwert() const { return m_restbuchwert; }
    model::TRealList& GetAbschreibungen() { return m_abschreibungen; }
    const model::TRealList& GetAbschreibungen() const { return m_abschreibungen; }
    model::TRealList& GetAufloesungen() { return m_aufloesungen; }
    const model::TRealList& GetAufloesungen() const { return m_aufloesungen; }

    void SetBEAnteil(Extended value);
    void SetFMRestwert(Extended value);
    void SetFMSumme(Extended value);
    void SetRestbuchwert(Extended value);

    void Calc(const TBilanzCalcPass& pass, int index, std::int32_t sourceId) override;
    void SaveToStream(platform::BinaryWriter& writer) const override;
    void ShiftPeriods(int shift, int oldCount, int newCount) override;
    void MarkValuedPeriods(model::TValuedPeriods& periods) const override;
    void Assign(const TBilanzObjectEx& other) override;
    std::unique_ptr<TBilanzObjectEx> Clone() const override;

private:
    Extended m_beAnteil = 0;
    Extended m_fmRestwert = 0;
    Extended m_fmSumme = 0;
    Extended m_restbuchwert = 0;
    model::TRealList m_abschreibungen{0};
    model::TRealList m_aufloesungen{0};
};

// A subsidy received. Betrag is not used.
class TFMObject final : public TBilanzObjectEx {
public:
    explicit TFMObject(structure::TPlanModel* model);
    TFMObject(structure::TPlanModel* model, platform::BinaryReader& reader);

    Extended GetFMSumme() const { return m_fmSumme; }       // "Gesamt erhalten"
    Extended GetFMRestwert() const { return m_fmRestwert; } // "davon Restwert"
    model::TRealList& GetAufloesungen() { return m_aufloesungen; }
    const model::TRealList& GetAufloesungen() const { return m_aufloesungen; }

    void SetFMSumme(Extended value);
    void SetFMRestwert(Extended value);

    void Calc(const TBilanzCalcPass& pass, int index, std::int32_t sourceId) override;
    void SaveToStream(platform::BinaryWriter& writer) const override;
    void ShiftPeriods(int shift, int oldCount, int newCount) override;
    void MarkValuedPeriods(model::TValuedPeriods& periods) const override;
    void Assign(const TBilanzObjectEx& other) override;
    std::unique_ptr<TBilanzObjectEx> Clone() const override;

private:
    Extended m_fmSumme = 0;
    Extended m_fmRestwert = 0;
    model::TRealList m_aufloesungen{0};
};

// A contribution received. Betrag: "Gesamt erhalten". Index 0 is the
// balance sheet's ("bilanzieller Restwert"), 1 the cost accounting's
// ("kostenrechnerischer Restwert"); other indexes answer 0 or change nothing.
class TBEObject final : public TBilanzObjectEx {
public:
    explicit TBEObject(structure::TPlanModel* model);
    TBEObject(structure::TPlanModel* model, platform::BinaryReader& reader);

    Extended GetRestwert(int index) const;
    // nullptr outside 0..1.
    model::TRealList* GetAufloesungen(int index);
    const model::TRealList* GetAufloesungen(int index) const;

    void SetRestwert(int index, Extended value);

    void Calc(const TBilanzCalcPass& pass, int index, std::int32_t sourceId) override;
    void SaveToStream(platform::BinaryWriter& writer) const override;
    void ShiftPeriods(int shift, int oldCount, int newCount) override;
    void MarkValuedPeriods(model::TValuedPeriods& periods) const override;
    void Assign(const TBilanzObjectEx& other) override;
    std::unique_ptr<TBilanzObjectEx> Clone() const override;

private:
    std::array<Extended, 2> m_restwert{0, 0};
    std::array<model::TRealList, 2> m_aufloesungen{model::TRealList(0), model::TRealList(0)};
};

// An existing loan. Betrag: "Kredithöhe".
class TKreditObject final : public TBilanzObjectEx {
public:
    explicit TKreditObject(structure::TPlanModel* model);
    TKreditObject(structure::TPlanModel* model, platform::BinaryReader& reader);

    Extended GetRestschuld() const { return m_restschuld; } // "davon Restverbindlichkeit"
    model::TRealList& GetTilgungen() { return m_tilgungen; }
    const model::TRealList& GetTilgungen() const { return m_tilgungen; }
    model::TRealList& GetZinsen() { return m_zinsen; }
    const model::TRealList& GetZinsen() const { return m_zinsen; }

    void SetRestschuld(Extended value);

    void Calc(const TBilanzCalcPass& pass, int index, std::int32_t sourceId) override;
    void SaveToStream(platform::BinaryWriter& writer) const override;
    void ShiftPeriods(int shift, int oldCount, int newCount) override;
    void MarkValuedPeriods(model::TValuedPeriods& periods) const override;
    void Assign(const TBilanzObjectEx& other) override;
    std::unique_ptr<TBilanzObjectEx> Clone() const override;

private:
    Extended m_restschuld = 0;
    model::TRealList m_tilgungen{0};
    model::TRealList m_zinsen{0};
};

// ------------------------------------------------------------------ lists

// The kinds of the four lists, in their fixed order.
enum class TBilanzListKind : int { Afa = 0, BE = 1, FM = 2, Kredit = 3 };

// One list: owns its items, all of the list's class.
class TBilanzList {
public:
    explicit TBilanzList(TBilanzListKind kind) : m_kind(kind) {}

    TBilanzListKind Kind() const { return m_kind; }
    int Count() const { return int(m_items.size()); }
    // nullptr outside.
    TBilanzObjectEx* Item(int index) const;
    // Whether the item is of this list's class.
    bool Accepts(const TBilanzObjectEx& item) const;
    // Appends (or inserts before index) an item of the list's class and
    // answers it; another class raises std::invalid_argument.
    TBilanzObjectEx* Add(std::unique_ptr<TBilanzObjectEx> item);
    TBilanzObjectEx* Insert(int index, std::unique_ptr<TBilanzObjectEx> item);
    // Hands the item out of the list; nullptr outside.
    std::unique_ptr<TBilanzObjectEx> Take(int index);
    // Frees every item (no Release).
    void Clear() { m_items.clear(); }
    // Replaces every item (the dialog's OK puts its committed clones in);
    // an item of another class raises std::invalid_argument and changes
    // nothing.
    void Replace(std::vector<std::unique_ptr<TBilanzObjectEx>> items);

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    TBilanzListKind m_kind;
    std::vector<std::unique_ptr<TBilanzObjectEx>> m_items;
};

// One item as the items dialog edits it. Which fields an item uses follows
// its list: Betrag is "Anschaffungs- und Herstellkosten" of an old-asset
// group, "Gesamt erhalten" of a contribution and "Kredithöhe" of a loan;
// series[0] and series[1] are the old-asset group's depreciation and release
// of subsidies, a subsidy's releases (series[1] unused), a contribution's
// balance-sheet and cost-accounting releases, a loan's repayments and
// interest.
struct TBilanzItemValue {
    QString name;
    TUmlageInfo umlage = kEmptyUmlage;
    Extended betrag = 0;
    Extended restbuchwert = 0;             // old-asset group
    Extended fmSumme = 0;                  // old-asset group, subsidy
    Extended fmRestwert = 0;               // old-asset group, subsidy
    Extended beAnteil = 0;                 // old-asset group, a fraction
    std::array<Extended, 2> restwert{0, 0}; // contribution
    Extended restschuld = 0;               // loan
    std::array<model::TRealList, 2> series{model::TRealList(0), model::TRealList(0)};

    bool operator==(const TBilanzItemValue& other) const;
};

// The fields of an item that a rule is about.
enum class TBilanzItemField { Name, Betrag, Restbuchwert, FMSumme, FMRestwert, BEAnteil, Restwert0, Restwert1,
                              Restschuld };

// Where a broken rule is: the list, the item in it and its field.
struct TBilanzItemAt {
    int list = -1;
    int item = -1;
    TBilanzItemField field = TBilanzItemField::Name;
};

class TBilanzOptions {
public:
    static constexpr int kListCount = 4;

    // What the items dialog edits: the four lists in list order.
    struct TValue {
        std::array<std::vector<TBilanzItemValue>, kListCount> lists;
        bool operator==(const TValue&) const = default;
    };
    using TResult = model::TApplyResult<TBilanzItemAt>;

    static constexpr shell::ChangeKind kEditKind = shell::ChangeKind::DataAndRecalc;

    // The items as stored, and the value of a new item of a list (no name,
    // its series over the horizon); a list index outside 0..3 raises
    // std::out_of_range.
    TValue Values() const;
    TBilanzItemValue NewItemValue(int listIndex) const;
    // Every item has a name; no amount is negative; the contribution-financed
    // share of an old-asset group lies from 0 to 100 %.
    TResult Check(const TValue& value) const;
    // Replaces the items by new ones made from the value: the new items take
    // their apportionment uses, then the old ones give theirs back.
    void StoreValues(const TValue& value);
    // Checks, and stores a differing value as one change of the model's
    // watcher: a data change only when nothing but names differ, else also
    // a recalculation. A protected project keeps everything. Without a model
    // there is no project to change: a value that keeps the rules is refused.
    TResult Apply(const TValue& value);

    static constexpr std::int32_t kBetragMark = 0x42545247; // "GRTB"
    static constexpr std::int32_t kFirstSourceId = -10;

    // Four empty lists. model may be nullptr (no use counts, no Calc).
    explicit TBilanzOptions(structure::TPlanModel* model);
    ~TBilanzOptions();
    TBilanzOptions(const TBilanzOptions&) = delete;
    TBilanzOptions& operator=(const TBilanzOptions&) = delete;

    structure::TPlanModel* Model() const { return m_model; }

    int Count() const { return kListCount; }
    // 0 old-asset groups, 1 contributions, 2 subsidies, 3 loans; index
    // outside 0..3 raises std::out_of_range.
    TBilanzList& List(int index);
    const TBilanzList& List(int index) const;
    TBilanzList& List(TBilanzListKind kind) { return List(int(kind)); }

    // Typed views of the four lists, in list order.
    std::vector<TAfaObject*> AfaObjects() const;
    std::vector<TBEObject*> BEObjects() const;
    std::vector<TFMObject*> FMObjects() const;
    std::vector<TKreditObject*> KreditObjects() const;
    // The names of the old-asset groups and of the loans (report layouts).
    QStringList AfaNames() const;
    QStringList KreditNames() const;

    // A new item of list index's class for this model (not added).
    std::unique_ptr<TBilanzObjectEx> NewItem(int listIndex) const;

    // Frees every item; the lists stay.
    void Clear();

    // Report 0's row of the first old-asset group ("Altanlagen aus
    // Anfangsbilanz" is the row before it); 0 when the layout has none.
    // Default 4.
    void SetAfaFirstRow(int row) { m_afaFirstRow = row; }
    int GetAfaFirstRow() const { return m_afaFirstRow; }
    // Reports 14 and 15: the row of the first loan; 0 when the layout has
    // none. Default 3.
    void SetKreditFirstRow(int row) { m_kreditFirstRow = row; }
    int GetKreditFirstRow() const { return m_kreditFirstRow; }

    // Every item's Calc in list order with its index and a source id that
    // starts at -10 and falls by one per item across the four lists. Needs
    // a model; without one nothing happens.
    void CalcAll(calc::TCalcResults* results);
    // Every item's ShiftPeriods.
    void ShiftPeriods(int shift, int oldCount, int newCount);
    void MarkValuedPeriods(model::TValuedPeriods& periods) const;

    // The record above. A failed read raises platform::EInOutError and
    // leaves the lists as they were.
    void LoadFromStream(platform::BinaryReader& reader);
    void SaveToStream(platform::BinaryWriter& writer) const;

private:
    structure::TPlanModel* m_model;
    std::array<TBilanzList, kListCount> m_lists;
    int m_afaFirstRow = 4;
    int m_kreditFirstRow = 3;
};

} // namespace balance
