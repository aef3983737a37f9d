#pragma once
// The fixed-asset register of the open project: the project (calc::TProject)
// owns it and hands it to the run's steps and the cost centres' asset
// booking. It owns
// four tables in the working folder, on the model's alias TvrBase:
//
//   "ABU.DB"      one row per asset: ID, KST (-9 Zwischenablage), GRPID (-1
//                 Papierkorb), VALUES (the asset record, abuitem.h) and the
//                 column copies of record fields (Name, ohneZahlung,
//                 Sonderposten, Invest, Investdatum, Eigenleistung,
//                 Inbetriebnahme, Nutzungsdauer, VorzeitigerAbgang, Abgang,
//                 Abgangserloes, AfaArt) for queries; the blob is
//                 authoritative.
//   "ABUGRP.DB"   one row per group: ID, KST (-10 all), USERS, VALUES and
//                 the variant columns VARI0..VARI4.
//   "abubau.db"   the assets under construction: id, name, saldo,
//                 vari0..vari4.
//   "abubauvg.db" their transactions: id, item, datum, datum_text, wert,
//                 vorgang ("Zugang", "Umbuchung", "Abgang"), dest_id,
//                 dest_name, source_name, marks.
//
// "ABUS.ABU" (the project member): a packed archive, signature "@A@B@U",
// no password, not compressed, of "ID.NXT" (int32 group counter, int32
// asset counter; it exists only while packing or unpacking) and the table
// files. Table file names in the working folder are found whatever their
// case (FindWorkFile).
//
// Groups and assets are in memory only while a cost centre is loaded
// (LoadGroups .. FreeGroups). During a variant pass of the run the register
// also holds the row counters of the reports 0 and 5, the list of imputed
// costs per group and cost centre (GroupCalcList) and, while one group is
// booked asset by asset, the drill-down asset list (DDList).
//
// Every value goes into the tables through bound parameters; every count
// and string read from "ABUS.ABU" or a record is bounded.
//
// Only the user-interface thread uses the register.

#include "finance/abuitem.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace calc {
class TCalcResults;
class TKumuFeld;
} // namespace calc

namespace platform::db {
class Database;
class Query;
} // namespace platform::db

namespace structure {
class TPlanModel;
}

namespace finance {

class TDDList;
class TGrpCalcList;

inline const QString kAbuArchiveName = QStringLiteral("ABUS.ABU");
inline const QString kAbuSignature = QStringLiteral("@A@B@U");
inline const QString kAbuTable = QStringLiteral("ABU.DB");
inline const QString kAbuGroupTable = QStringLiteral("ABUGRP.DB");
inline const QString kAucTable = QStringLiteral("abubau.db");
inline const QString kAucTransactionTable = QStringLiteral("abubauvg.db");

// ------------------------------------------------------------ the register's edit

// New groups and assets of an edit carry ids from this one downwards until
// the register's Apply gives them ids of their own: a cancelled edit draws
// none of the register's.
inline constexpr std::int32_t kFirstProvisionalId = -1000;
inline bool IsProvisionalId(std::int32_t id) { return id <= kFirstProvisionalId; }

// One asset of a cost centre as the register dialog edits it.
struct TRegisterAsset {
    std::int32_t id = 0;
    std::int32_t groupId = 0;
    bool isNew = false;
    bool deleted = false;
    TAssetValue value;
    // The deduction capital the subsidies and loans give it (shown only).
    Extended abzugskapital = 0;
    bool operator==(const TRegisterAsset& other) const = default;
};

// One group as the register dialog edits it. The use count is what the
// tables say; a group in use is not deleted.
struct TRegisterGroup {
    std::int32_t id = 0;
    bool isNew = false;
    bool deleted = false;
    std::int32_t useCount = 0;
    TAssetGroupValue value;
    // Whose assets follow a new life: 0 those the edit holds (the dialog gave
    // them the life), 2 besides them every stored asset of the group in every
    // cost centre, which the Apply rewrites.
    std::uint8_t lifeChangeMode = 0;
    bool operator==(const TRegisterGroup& other) const
    {
        return id == other.id && isNew == other.isNew && deleted == other.deleted && useCount == other.useCount
               && value == other.value;
    }
};

// One cost centre read into the edit: the groups listed under it, in the
// register's order, and its assets.
struct TRegisterCostCentre {
    std::int32_t kst = 0;
    QString name;
    std::vector<std::int32_t> groups;
    std::vector<TRegisterAsset> assets;
    bool operator==(const TRegisterCostCentre& other) const = default;

    TRegisterAsset* Asset(std::int32_t groupId, std::int32_t id);
};

// What the register dialog edits: the cost centres it has shown, each read
// when it was first chosen, and their groups, each once (a group of all cost
// centres is one group wherever it is listed).
struct TAbusValues {
    std::vector<TRegisterCostCentre> costCentres;
    std::vector<TRegisterGroup> groups;
    std::int32_t nextProvisionalId = kFirstProvisionalId;

    // Equal when the same cost centres hold the same groups and assets.
    bool operator==(const TAbusValues& other) const
    {
        return costCentres == other.costCentres && groups == other.groups;
    }
    TRegisterCostCentre* CostCentre(std::int32_t kst);
    TRegisterGroup* Group(std::int32_t id);
    std::int32_t TakeProvisionalId() { return nextProvisionalId--; }
};

// The place of a broken rule: the cost centre, the group and, where the
// rule is an asset's, the asset (kNoAsset else) and its field.
struct TAbusField {
    static constexpr std::int32_t kNoAsset = std::numeric_limits<std::int32_t>::min();
    std::int32_t kst = 0;
    std::int32_t groupId = 0;
    std::int32_t assetId = kNoAsset;
    TAssetField assetField = TAssetField::Name;
    TAssetGroupField groupField = TAssetGroupField::Name;
};

// The ids that an Apply gave to the new groups and assets of the edit, by
// their provisional ids.
using TAbusIdMap = std::map<std::int32_t, std::int32_t>;

// The register dialog is opened through the editor of this kind with a
// request (TAbus::ShowDialog); kst -9 opens it on the Zwischenablage.
inline const QString kAbusEditorKind = QStringLiteral("TfrmAbu");
struct TAbusEditRequest {
    TAbus* assets = nullptr;
    std::int32_t kst = kKSTZwischenablage;
    QString caption;
};

class TAbus {
public:
    // TAbus.Create: the register of the model with empty tables
    // (CreateTables) in the model's working folder.
    explicit TAbus(structure::TPlanModel& model);
    ~TAbus();
    TAbus(const TAbus&) = delete;
    TAbus& operator=(const TAbus&) = delete;

    structure::TPlanModel& Model() const { return m_model; }
    platform::db::Database& Db() const;

    // The path of a file in the working folder: the existing file whose name
    // equals name ignoring case, else the name as given.
    QString FindWorkFile(const QString& name) const;

    // --- tables and archive
    void CreateTables();
    void EnsureAucTables();
    QString GetArchiveFileName() const;
    // Project load: the archive into the working folder, the counters, the
    // conversion of old tables. A bad archive raises the project's read
    // error (platform::EInOutError) and leaves empty tables.
    void LoadFromArchive();
    void SaveToArchive();
    void ConvertDatabase();

    // --- ids
    std::int32_t NextGroupID();
    std::int32_t NextAssetID();
    std::int32_t GetLastAssetID() const { return m_assetCounter - 1; }
    std::int32_t GroupCounter() const { return m_groupCounter; }
    std::int32_t AssetCounter() const { return m_assetCounter; }
    // The dialog gives back the id of a new group it cancelled.
    void GiveBackGroupID(std::int32_t id);

    // --- loaded cost centres
    void OpenItemQuery();
    void CloseItemQuery();
    // LoadGroups: the groups and assets of the cost centre (-10: the
    // Zwischenablage and every leaf cost centre; -9: the Zwischenablage),
    // all variants or only the current one's.
    const std::vector<std::unique_ptr<TAbuKST>>& LoadGroups(std::int32_t kst, bool thisVariantOnly);
    // LoadCostCentres: what LoadGroups of each cost centre in turn (all
    // variants) would hold, one entry after the other, with each table
    // read once: a save over many cost centres loads them together and
    // writes them with one SaveChanges. An id that LoadGroups would load
    // nothing for adds no entry.
    const std::vector<std::unique_ptr<TAbuKST>>& LoadCostCentres(const std::vector<std::int32_t>& ksts);
    const std::vector<std::unique_ptr<TAbuKST>>& Loaded() const { return m_loaded; }
    std::int32_t ContextKST() const { return m_contextKst; }
    void FreeGroups();
    TAbuGroupe* AddGroup(std::int32_t kst, const TAbuGroupe* tmpl);
    // A new group of the entry's cost centre, listed in that entry only
    // (AddGroup without a template lists it in every loaded entry).
    TAbuGroupe* AddGroupTo(TAbuKST& entry);
    // uniqueName: the new asset's default name gets a number when the group
    // has it already; a caller that names the asset at once does without
    // that search through the group.
    TAbuItem* NewAsset(TAbuKST& entry, TAbuGroupe& group, bool uniqueName = true);
    // Writes the changed groups and assets of every loaded entry, in one
    // transaction (a failure leaves the tables as they were), and marks the
    // project changed once when anything was written. On a protected
    // project it writes nothing; pending changes are refused as the change
    // helper refuses.
    void SaveChanges();

    // --- the register's edit
    // TAbus.ShowDialog: the register dialog on the cost centre kst (through
    // the editor of kAbusEditorKind); true when it closed with OK.
    bool ShowDialog(std::int32_t kst = kKSTZwischenablage, const QString& caption = QString());
    // The cost centres a dialog context shows: -10 the Zwischenablage and
    // every leaf cost centre, another id that one.
    std::vector<std::int32_t> CostCentresOf(std::int32_t context) const;
    // The edit of the cost centres of the context, read from the tables.
    TAbusValues Values(std::int32_t context);
    // Reads the cost centres of the context that value does not hold yet
    // into it; the groups it holds keep their edits.
    void ReadValues(TAbusValues& value, std::int32_t context);
    // A new group's value for the cost centre, and a new asset's in a group
    // (the register's horizon, the group's life).
    TAssetGroupValue NewGroupValue(std::int32_t kst) const;
    TAssetValue NewAssetValue(const TAssetGroupValue& group) const;
    // The rules of every group and asset that differs from what is stored:
    // their own (TAbuGroupe::Rules, TAbuItem::Rules), and that a deleted
    // group is not in use. The first broken one answers its message and
    // place.
    model::TApplyResult<TAbusField> Check(const TAbusValues& value);
    // The edit into the tables: rules checked first (nothing changed on a
    // broken one), nothing done when it equals what is stored, else the
    // edit permission asked once and every cost centre written as one
    // change, marked once. ids receives the ids given to new groups and
    // assets.
    model::TApplyResult<TAbusField> Apply(const TAbusValues& value, TAbusIdMap* ids = nullptr);

    // --- single assets
    std::unique_ptr<TAbuItem> LoadItem(std::int32_t id);
    // Writes one asset's row through the change helper: its id, or -1 for
    // no item and on a protected project (nothing is written then).
    std::int32_t SaveItem(TAbuItem* item);
    // Gives every stored asset of the group, in every cost centre, the
    // group's useful life and apportionment (the assets keep their cost
    // centres), as one change; an asset that has them already is not
    // written, so a second call changes nothing.
    void RewriteGroupAssets(const TAbuGroupe& group);
    void MoveCostCentre(std::int32_t oldKst, std::int32_t newKst);
    void CopyVariant(int sourceSlot, int targetSlot);

    // --- calculation (run)
    // TAbus.Calculate: month -1 books the cost centre's assets (leaf cost
    // centre kst, its node) and fills costCentre; another month sums the
    // values of all leaf cost centres' assets at that month (-999: the
    // acquisition cost of what was added before the horizon).
    Extended Calculate(int month, std::int32_t kst, TImputedSeries costCentre, calc::TCalcResults* results,
                       const model::TNode* node);
    // TAbus.CalculateAnlagenImBau: month -1 books the assets under
    // construction of the current variant; another month (-999: the first
    // month of the horizon) answers their balance before that month.
    Extended CalculateAnlagenImBau(int month, calc::TCalcResults* results);

    // The row counters of the reports 0 "Anlagevermögen" and 5
    // "Investitionsplan" in a variant pass.
    void SetAVTableRows(int rowOfReport0, int rowOfReport5);
    void NextAVTableRow();
    int AVTableRow0() const { return m_avRow0; }
    int AVTableRow5() const { return m_avRow5; }
    // The rows that the assets under construction hold under row 2 "Anlagen
    // im Bau" of the reports 0 and 5 in this run: one per item, added in the
    // first pass that books the item, so that every later pass books into
    // the same rows. Rows added under row 2 move every cost-centre and asset
    // row behind them, so a later pass starts its counters that many rows
    // further on (the run's SetAVTableRows step adds AucRowCount).
    int AucRowCount() const { return static_cast<int>(m_aucRowItems.size()); }
    // The first pass of a run starts without such rows.
    void ForgetAucRows() { m_aucRowItems.clear(); }
    // Whether the asset may receive transfers from assets under
    // construction: while Calculate runs, only the assets that the
    // transactions name; at any other time every asset.
    bool ReceivesTransfers(std::int32_t assetId) const;

    // GroupCalcList: nullptr outside a pass and before the first group.
    TGrpCalcList* GroupCalcList() const { return m_groupCalcList.get(); }
    TGrpCalcList& EnsureGroupCalcList();
    // Books the list (Distribute) and drops it.
    void DistributeGroupCalcList(calc::TCalcResults* results);
    // The drill-down asset list: only while a group is booked asset by asset.
    TDDList* DDList() const { return m_ddList.get(); }
    TDDList& CreateDDList();
    void FreeDDList();

    // --- statistics
    bool ShowStatistics();
    bool ShowStatisticsOhneZahlung();
    std::unique_ptr<calc::TKumuFeld> GetStatisticsTable();

    // An asset whose record held an amount that is no number (read as 0):
    // the user hears of it once per asset while the register is open.
    void ReportRepairedAsset(const QString& name);

private:
    friend class TKeepLoaded;
    // The value's cost centres as stored, in its order.
    TAbusValues StoredLike(const TAbusValues& value);
    model::TApplyResult<TAbusField> CheckAgainst(const TAbusValues& value, const TAbusValues& stored) const;
    void StoreValues(const TAbusValues& value, TAbusIdMap& ids);
    void LoadCostCentre(std::int32_t kst, const model::TNode* node, bool thisVariantOnly);
    std::unique_ptr<TAbuGroupe> GroupFromRow(platform::db::Query& rows);
    std::unique_ptr<TAbuItem> ItemFromRow(platform::db::Query& rows, std::int32_t kst, TAbuGroupe& group);

    structure::TPlanModel& m_model;
    std::vector<std::unique_ptr<TAbuKST>> m_loaded;
    std::int32_t m_contextKst = 0;
    std::int32_t m_groupCounter = 0;
    std::int32_t m_assetCounter = 0;
    std::unique_ptr<platform::db::Query> m_itemQuery;
    QStringList m_repairedAssets;
    int m_avRow0 = 0;
    int m_avRow5 = 0;
    // The item ids of the rows under "Anlagen im Bau", in row order.
    std::vector<std::int32_t> m_aucRowItems;
    // While Calculate runs: the receivers of transfers, sorted.
    bool m_transferTargetsKnown = false;
    std::vector<std::int32_t> m_transferTargets;
    std::unique_ptr<TGrpCalcList> m_groupCalcList;
    std::unique_ptr<TDDList> m_ddList;
};

} // namespace finance
