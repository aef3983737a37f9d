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
