#pragma once
// The records of the fixed-asset register: one asset (TAbuItem), one asset
// group (TAbuGroupe) and one loaded cost centre with its groups (TAbuKST).
//
// Assets and groups live only while the register has a cost centre loaded
// (TAbus::LoadGroups) or while one asset is read for a single purpose
// (TAbus::LoadItem); the register keeps none of them between operations. A
// group owns its assets. A group for all cost centres may be listed under
// several loaded cost centres: the first TAbuKST that lists it owns it.
//
// Stored form (the VALUES blob of "ABU.DB" and "ABUGRP.DB"): int32 record
// size S, then S bytes, little-endian, names in Windows-1252; see
// TAbuItem::RecordBytes and TAbuGroupe::RecordBytes for the layouts. A
// reader checks every length against the bytes that remain and raises
// platform::EInOutError on a short or inconsistent record.
//
// Month indices are stored as 16-bit words (year * 12 + month - 1); every
// calculation with them is done in int.
//
// Only the user-interface thread uses them.

#include "model/edit.h"
#include "model/reallist.h"
#include "platform/realformats.h"
#include "structure/kstinhalt.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace calc {
class TCalcResults;
}

namespace model {
class TNode;
}

namespace finance {

using platform::Extended;
using structure::TUmlageInfo;

class TAbus;
class TAbuGroupe;

// The pseudo cost centres beside the node ids of the cost-centre tree.
inline constexpr std::int32_t kKSTZwischenablage = -9; // "Zwischenablage"
inline constexpr std::int32_t kKSTAll = -10;           // all cost centres
// The recycle-bin group "Papierkorb" in the Zwischenablage.
inline constexpr std::int32_t kPapierkorbGroupId = -1;
inline const QString kPapierkorbName = QStringLiteral("Papierkorb");
inline const QString kZwischenablageName = QStringLiteral("Zwischenablage");

// Flag bits of an asset. Only kAbuStoredFlags survive a write and a read.
inline constexpr std::uint8_t kAbuNew = 0x01;
inline constexpr std::uint8_t kAbuDeleted = 0x02;
inline constexpr std::uint8_t kAbuChanged = 0x0C; // either bit counts, setters set both
inline constexpr std::uint8_t kAbuReserved = 0x10;
inline constexpr std::uint8_t kAbuOhneZahlung = 0x20;   // taken over without payment
inline constexpr std::uint8_t kAbuSonderposten = 0x40;  // counter-entry: special item
inline constexpr std::uint8_t kAbuStoredFlags = 0x70;
inline constexpr std::uint8_t kAbuNewAsset = 0x0D;      // a new asset: new and changed

// Flag bits of a group.
inline constexpr std::uint8_t kGrpDeleted = 0x01;
inline constexpr std::uint8_t kGrpNew = 0x02;
inline constexpr std::uint8_t kGrpHandled = 0x04; // row already written in this save
inline constexpr std::uint8_t kGrpChanged = 0x18; // either bit counts, setters set both
inline constexpr std::uint8_t kGrpNewGroup = 0x1A;

// Depreciation kinds (AfaArt).
inline constexpr std::uint8_t kAfaKeine = 0;  // "keine"
inline constexpr std::uint8_t kAfaLinear = 1; // "linear"; 2 is calculated like 1

// Apportionment kind of a group beyond those of a cost centre: the cost
// centre's own remainder apportionment is used when the costs are booked.
inline constexpr std::uint8_t kUmlageUeberKostenstelle = 4; // "über Kostenstelle"

// The 16-byte disposal block of an asset.
struct TAbgang {
    bool vorzeitig = false;          // VorzeitigerAbgang: premature disposal planned
    std::uint8_t reserved1 = 0;
    std::uint16_t month = 0;         // Abgang: month of the disposal
    Extended erloes = 0;             // Abgangserloes: sale proceeds
    std::uint8_t reserved2 = 1;
    std::uint8_t reserved3 = 0;
    bool operator==(const TAbgang& other) const = default;
};

// The imputed depreciation (index 0) and the imputed
// interest (index 1) per plan period, filled by the schedules of a group or
// a cost centre. A null member receives nothing.
struct TImputedSeries {
    model::TRealList* afa = nullptr;
    model::TRealList* zins = nullptr;
};

// The fields of an asset that its rules speak about.
enum class TAssetField {
    Name,
    Invest,
    Eigenleistung,
    Investdatum,
    Inbetriebnahme,
    Nutzungsdauer,
    Preissteigerung,
    Abgang,
    Erloes,
    Zahlung,
};

// What the asset dialogs and the import edit of one asset. Months are month
// indices (year * 12 + month - 1), the price increase a fraction per year.
struct TAssetValue {
    QString name;
    bool ohneZahlung = false;
    bool sonderposten = false;
    Extended invest = 0;
    Extended eigenleistung = 0;
    int investdatum = 0;
    int inbetriebnahme = 0;
    std::uint8_t afaArt = kAfaKeine;
    std::int32_t nutzungsdauer = 0;
    Extended preissteigerung = 0;
    TAbgang abgang;
    std::array<std::uint8_t, 25> zahlung{};
    bool operator==(const TAssetValue& other) const = default;
};

// The longest useful life a dialog takes: 100 000 years.
inline constexpr std::int32_t kMaxAssetLife = 1200000;

// The fields of a group that its rules speak about.
enum class TAssetGroupField { Name, Nutzungsdauer, Umlage };

// What the group dialogs edit of one asset group.
struct TAssetGroupValue {
    QString name;
    std::int32_t kst = kKSTAll;
    std::uint8_t afaArt = kAfaLinear;
    std::int32_t nutzungsdauer = 0;
    Extended preissteigerung = 0;
    std::array<bool, 5> variants{};
    TUmlageInfo umlage;
    bool operator==(const TAssetGroupValue& other) const = default;
};

// One fixed asset.
class TAbuItem {
public:
    static constexpr int kPaymentPeriods = 25;
    // The size of the record without the name: S = kRecordBase + L.
    static constexpr int kRecordBase = 153;
    // The size of an older record, which ends after ReservedRate.
    static constexpr int kOldRecordBase = 143;

    // A new asset with the defaults of the register's horizon: with a group,
    // GRPID and Nutzungsdauer from the group; with a register, the id from
    // TAbus::NextAssetID.
    TAbuItem(TAbus* owner, TAbuGroupe* group);
    // CreateFromBlob: an asset read from a VALUES blob (int32 size, record);
    // no id is drawn, Flags start at 0 but for the stored bits.
    static std::unique_ptr<TAbuItem> CreateFromBlob(TAbus* owner, const QByteArray& blob, TAbuGroupe* group);
    // A copy with the same fields (the calculation's working copy).
    std::unique_ptr<TAbuItem> Clone() const;

    // The edit of what the dialogs and the import change. An asset of a
    // loaded group is written, and the change marked once, by the
    // register's SaveChanges (the dialog's OK); an asset read on its own
    // (TAbus::LoadItem) writes its row within the Apply.
    using TValue = TAssetValue;
    static constexpr shell::ChangeKind kEditKind = shell::ChangeKind::Uncommitted;
    TValue Values() const;
    // The rules of an asset: a name, costs and proceeds that are not
    // negative and that a 6-byte real holds (platform::FitsReal48; the two
    // costs also together), a commissioning and a planned disposal not
    // before the addition, a life of 0 to kMaxAssetLife months, a price
    // increase of 0 to 100 % and payments of 100 % at most.
    static model::TApplyResult<TAssetField> Rules(const TValue& value);
    model::TApplyResult<TAssetField> Check(const TValue& value) const { return Rules(value); }
    void StoreValues(const TValue& value);
    model::TApplyResult<TAssetField> Apply(const TValue& value);

    // The VALUES blob: int32 S = GetRecordSize(), then the record.
    QByteArray RecordBytes() const;
    int GetRecordSize() const;

    // Fields.
    const TAbgang& GetAbgang() const { return m_abgang; }
    std::uint8_t GetAfaArt() const { return m_afaArt; }
    Extended GetEigenleistung() const { return m_eigenleistung; }
    Extended GetBeitragsanteil(int i) const;
    Extended GetFoerderanteil(int i) const;
    std::uint8_t GetFlags() const { return m_flags; }
    std::int32_t GetGRPID() const { return m_grpId; }
    const QString& GetGroupName() const { return m_groupName; }
    int GetInbetriebnahme() const { return m_inbetriebnahme; }
    std::int32_t GetID() const { return m_id; }
    int GetInvestdatum() const { return m_investdatum; }
    Extended GetInvest() const { return m_invest; }
    Extended GetKreditanteil() const { return m_kreditanteil; }
    std::int32_t GetKST() const { return m_kst; }
    const QString& GetKSTName() const { return m_kstName; }
    const QString& GetName() const { return m_name; }
    const TUmlageInfo& GetUmlage() const { return m_umlage; }
    // Percentage of Invest paid in plan period 0..24 from the period of
    // Investdatum; 0 outside.
    int GetZahlung(int period) const;
    int GetZahlungTotal() const;
    Extended GetPreissteigerung() const { return m_preissteigerung; }
    std::int32_t GetNutzungsdauer() const { return m_nutzungsdauer; }
    Extended GetReservedRate() const { return m_reservedRate; }
    TAbus* GetOwner() const { return m_owner; }
    TAbuGroupe* GetGroup() const { return m_group; }

    bool IsNew() const { return m_flags & kAbuNew; }
    bool IsDeleted() const { return m_flags & kAbuDeleted; }
    bool IsChanged() const { return m_flags & kAbuChanged; }
    bool IsReserved() const { return m_flags & kAbuReserved; }
    bool IsOhneZahlung() const { return m_flags & kAbuOhneZahlung; }
    bool IsSonderposten() const { return m_flags & kAbuSonderposten; }

    // GetAbzugskapital: Foerderanteil[0] + |Foerderanteil[1]| * Invest (when
    // the share is not 0) + Kreditanteil.
    Extended GetAbzugskapital() const;

    // Setters that store only a different value and then mark the asset
    // changed.
    void SetAbgang(const TAbgang& abgang);
    void SetEigenleistung(Extended value);
    void SetInbetriebnahme(int month);
    void SetInvestdatum(int month);
    void SetInvest(Extended value);
    void SetKST(std::int32_t kst);
    void SetName(const QString& name);
    void SetPreissteigerung(Extended value);
    void SetNutzungsdauer(std::int32_t months);
    void SetOhneZahlung(bool on);
    void SetSonderposten(bool on);
    void SetReserved(bool on);
    // SetZahlung: ignored outside 0..24; percent clamped to 0..255 for its
    // byte; a total above 100 lowers this entry by the excess; marks changed
    // when the entry's final value differs.
    void SetZahlung(int period, int percent);
    void SetNew(bool on);
    void SetDeleted(bool on);

    // Setters without change mark.
    void SetAfaArt(std::uint8_t kind) { m_afaArt = kind; }
    void SetGruppe(TAbuGroupe* group);
    void SetBeitragsanteil(int i, Extended value);
    void SetFoerderanteil(int i, Extended value);
    void SetKreditanteil(Extended value) { m_kreditanteil = value; }
    void SetID(std::int32_t id) { m_id = id; }
    void SetGRPID(std::int32_t id) { m_grpId = id; }
    void SetKSTValue(std::int32_t kst) { m_kst = kst; }
    void SetUmlage(const TUmlageInfo& umlage) { m_umlage = umlage; }
    void SetPreissteigerungValue(Extended value) { m_preissteigerung = value; }
    void SetGroupName(const QString& name) { m_groupName = name; }
    void SetKSTName(const QString& name) { m_kstName = name; }
    void SetOwner(TAbus* owner) { m_owner = owner; }
    void SetFlags(std::uint8_t flags) { m_flags = flags; }
    void ClearChanged() { m_flags &= static_cast<std::uint8_t>(~kAbuChanged); }

    // The schedules (depreciation, imputed costs, bookings of one asset).
    // month -1 books into the results and returns the final book value;
    // -999 returns Invest when Investdatum lies before the horizon, else 0;
    // another month returns the value at that month. full 1 books
    // investment, payments and disposal proceeds, 0 a transfer slice. node
    // is the cost-centre tree node (its caption names the cost centre in
    // drill-down records); group and costCentre receive the imputed costs.
    Extended CalcBookings(int month, const model::TNode* node, int full, TImputedSeries group,
                          TImputedSeries costCentre, calc::TCalcResults* results);
    Extended CalcAfaSchedule(int month, const model::TNode* node, int full, TImputedSeries group,
                             TImputedSeries costCentre, calc::TCalcResults* results);
    // The asset with full 1, then, with transfers, one slice per transfer
    // from an asset under construction ("abubauvg.db", dest_id = ID, by
    // datum); the sum of the results. Resets this object to a plain slice
    // when it has transfers: call it on a working copy.
    Extended CalcWithTransfers(int month, const model::TNode* node, bool withTransfers, TImputedSeries group,
                               TImputedSeries costCentre, calc::TCalcResults* results);

private:
    friend class TAbuRecordReader;
    // The imputed interest per month of the 12 months after month (uses the
    // running interest residual of the schedule).
    Extended CalcInterestBase(int month) const;
    // The record differs from its row: the register's save writes it (and
    // marks the project changed through the watcher then).
    void MarkUnsaved() { m_flags |= kAbuChanged; }
    void ReadRecord(const char* data, qint64 size);

    TAbgang m_abgang;
    std::uint8_t m_afaArt = kAfaKeine;
    Extended m_eigenleistung = 0;
    std::array<Extended, 2> m_beitragsanteil{};
    std::uint8_t m_flags = kAbuNewAsset;
    std::array<Extended, 2> m_foerderanteil{};
    std::int32_t m_grpId = 0;
    QString m_groupName;
    std::uint16_t m_inbetriebnahme = 0;
    std::int32_t m_id = 0;
    std::uint16_t m_investdatum = 0;
    Extended m_invest = 0;
    Extended m_kreditanteil = 0;
    std::int32_t m_kst = 0;
    QString m_kstName;
    QString m_name = QStringLiteral("Neue Investition");
    TUmlageInfo m_umlage{0, -1, 0, -1};
    std::array<std::uint8_t, kPaymentPeriods> m_zahlungsplan{};
    Extended m_preissteigerung = 0.03L;
    std::int32_t m_nutzungsdauer = 12;
    Extended m_reservedRate = 0.05L;
    TAbus* m_owner = nullptr;
    TAbuGroupe* m_group = nullptr;

    // Running state of one schedule: the interest residual Z and its monthly
    // reduction z.
    Extended m_zinsRest = 0;
    Extended m_zinsRestRate = 0;
};

// One asset group.
class TAbuGroupe {
public:
    // The size of the record without the name: S = kRecordBase + L.
    static constexpr int kRecordBase = 71;

    // A new group with the defaults; the id from TAbus::NextGroupID, 0
    // without a register.
    explicit TAbuGroupe(TAbus* owner);
    ~TAbuGroupe();
    // CreateFromBlob: a group read from a VALUES blob; no id is drawn.
    static std::unique_ptr<TAbuGroupe> CreateFromBlob(TAbus* owner, const QByteArray& blob);

    QByteArray RecordBytes() const;
    int GetRecordSize() const;

    // The edit of what the group dialogs change; the register's
    // SaveChanges writes the group and marks the change once. A new life
    // reaches the assets as LifeChangeMode, set before the Apply, says: 1
    // the loaded assets of the group take it, 2 besides them every stored
    // asset of the group in every cost centre, which writes the loaded cost
    // centre and rewrites those assets within the Apply.
    using TValue = TAssetGroupValue;
    static constexpr shell::ChangeKind kEditKind = shell::ChangeKind::Uncommitted;
    TValue Values() const;
    // The rules of a group: a name and a useful life of 1 to kMaxAssetLife
    // months, without which its assets would have nothing to spread their
    // cost over, and a share on the cost unit of 0 to 100 %.
    static model::TApplyResult<TAssetGroupField> Rules(const TValue& value);
    model::TApplyResult<TAssetGroupField> Check(const TValue& value) const { return Rules(value); }
    void StoreValues(const TValue& value);
    model::TApplyResult<TAssetGroupField> Apply(const TValue& value);

    std::uint8_t GetAfaArt() const { return m_afaArt; }
    Extended GetBeitragsanteil() const { return m_beitragsanteil; }
    std::uint8_t GetLifeChangeMode() const { return m_lifeChangeMode; }
    std::uint8_t GetFlags() const { return m_flags; }
    std::int32_t GetID() const { return m_id; }
    std::int32_t GetKST() const { return m_kst; }
    const QString& GetName() const { return m_name; }
    const TUmlageInfo& GetUmlage() const { return m_umlage; }
    Extended GetPreissteigerung() const { return m_preissteigerung; }
    std::int32_t GetUseCount() const { return m_useCount; }
    std::int32_t GetNutzungsdauer() const { return m_nutzungsdauer; }
    const std::array<bool, 5>& GetVariants() const { return m_variants; }
    bool IsInVariant(int slot) const;
    Extended GetReservedRate() const { return m_reservedRate; }
    TAbus* GetOwner() const { return m_owner; }

    bool IsDeleted() const { return m_flags & kGrpDeleted; }
    bool IsNew() const { return m_flags & kGrpNew; }
    bool IsHandled() const { return m_flags & kGrpHandled; }
    bool IsChanged() const { return m_flags & kGrpChanged; }

    // Setters that mark changed when the value differs.
    void SetAfaArt(std::uint8_t kind);
    void SetBeitragsanteil(Extended value);
    void SetKST(std::int32_t kst);
    void SetName(const QString& name);
    void SetPreissteigerung(Extended value);
    void SetNutzungsdauer(std::int32_t months);
    void SetVariants(const std::array<bool, 5>& variants);
    // SetUmlage: moves the use counts from the old targets to the new ones
    // (percentage node, and by kind the cost-unit node, parameter or group);
    // a new target that no longer exists is dropped (node -1, kind 0). Marks
    // changed when anything differs.
    void SetUmlage(const TUmlageInfo& umlage);
    // ReleaseUmlage: the decrement half, when the group's row is deleted.
    void ReleaseUmlage();
    // Without change mark.
    void SetID(std::int32_t id) { m_id = id; }
    void SetUseCount(std::int32_t count) { m_useCount = count < 0 ? 0 : count; }
    void SetLifeChangeMode(std::uint8_t mode) { m_lifeChangeMode = mode; }
    void SetUmlageValue(const TUmlageInfo& umlage) { m_umlage = umlage; }
    void SetVariantsValue(const std::array<bool, 5>& variants) { m_variants = variants; }
    void SetOwner(TAbus* owner) { m_owner = owner; }
    void SetFlags(std::uint8_t flags) { m_flags = flags; }
    // SetDeleted marks changed when it sets the flag.
    void SetDeleted(bool on);
    void SetNew(bool on);
    // SetStored: the row was written in this save (kGrpHandled).
    void SetStored(bool on);
    void ClearChanged() { m_flags &= static_cast<std::uint8_t>(~kGrpChanged); }
    // Assign: AfaArt, Flags, KST, Name, Umlage, Preissteigerung,
    // Nutzungsdauer, the variants and ReservedRate; the id only when the
    // other group has a register. Beitragsanteil and UseCount stay.
    void Assign(const TAbuGroupe& other);

    // The assets of the loaded cost centre, owned.
    const std::vector<std::unique_ptr<TAbuItem>>& Items() const { return m_items; }
    TAbuItem& AddItem(std::unique_ptr<TAbuItem> item);
    int ItemCount() const { return static_cast<int>(m_items.size()); }
    TAbuItem* Item(int index) const;
    // Removes and returns an asset (nullptr when not the group's).
    std::unique_ptr<TAbuItem> TakeItem(TAbuItem* item);

    // TAbuGroupe.Calculate: the assets of the group in the cost centre kst,
    // under the rows rowTable0 and rowTable5 of the reports 0 and 5 (month
    // -1), or the sum of their values at the month.
    Extended Calculate(int month, int rowTable0, TImputedSeries costCentre, calc::TCalcResults* results,
                       const model::TNode* node, std::int32_t kst, int rowTable5);
    // BookDrillDownKT: the cost-unit booking callback while the group's
    // assets are booked asset by asset (drill-down records per cost unit).
    void BookDrillDownKT(std::int32_t ktNodeId, const model::TRealList& series, int bookingKind);

private:
    // The record differs from its row, as with an asset.
    void MarkUnsaved() { m_flags |= kGrpChanged; }
    void ReadRecord(const char* data, qint64 size);

    std::uint8_t m_afaArt = kAfaLinear;
    Extended m_beitragsanteil = 0;
    std::uint8_t m_lifeChangeMode = 0;
    std::uint8_t m_flags = kGrpNewGroup;
    std::int32_t m_id = 0;
    std::int32_t m_kst = kKSTAll;
    QString m_name = QStringLiteral("Neue Anlagegruppe");
    TUmlageInfo m_umlage{0, -1, 0, -1};
    Extended m_preissteigerung = 0.03L;
    std::int32_t m_useCount = 0;
    std::int32_t m_nutzungsdauer = 120;
    std::array<bool, 5> m_variants{};
    Extended m_reservedRate = 0.05L;
    TAbus* m_owner = nullptr;
    std::vector<std::unique_ptr<TAbuItem>> m_items;
};

// One loaded cost centre: its id, its name ("Zwischenablage" for -9, empty
// for -10) and its groups. A group listed under several entries is owned by
// the entry that loaded it first (owned flag per group).
class TAbuKST {
public:
    TAbuKST(std::int32_t id, QString name, const model::TNode* node = nullptr);
    ~TAbuKST();

    std::int32_t GetID() const { return m_id; }
    const QString& GetName() const { return m_name; }
    const model::TNode* GetNode() const { return m_node; }
    int GroupCount() const { return static_cast<int>(m_groups.size()); }
    TAbuGroupe* Group(int index) const;
    // Adds an owned group.
    TAbuGroupe& AddGroup(std::unique_ptr<TAbuGroupe> group);
    // Lists a group owned by another entry.
    void AddSharedGroup(TAbuGroupe* group);
    TAbuGroupe* FindGroup(std::int32_t groupId) const;

    // TAbuKST.Calculate: the sum of TAbuGroupe.Calculate over the groups.
    Extended Calculate(int month, const model::TNode* node, TImputedSeries costCentre, calc::TCalcResults* results);

private:
    std::int32_t m_id;
    QString m_name;
    const model::TNode* m_node;
    std::vector<TAbuGroupe*> m_groups;
    std::vector<std::unique_ptr<TAbuGroupe>> m_owned;
};

} // namespace finance
