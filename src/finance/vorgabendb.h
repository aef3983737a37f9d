#pragma once
// The transaction database: the financing items of the open project, one
// table per kind in the working folder, on the model's alias TvrBase. The
// project (calc::TProject) owns it and hands it to the run's steps.
//
//   kind  class       table          list title              statistics title
//   0     TFoerder    "FOERDER.DB"   " Fördermittel"         "Fördermittel"
//   1     TBeitrag    "BEITRAG.DB"   " Beiträge"             "Beiträge"
//   2     TKredit     "KREDIT.DB"    " Kredite"              "Kredite"
//   3     TKKKredit   "KKKREDIT.DB"  " Kontokorrentkredite"  "Kontokorrentkredite"
//
// Every table has the columns ID (integer), INVID (integer: the linked
// asset, -1 none), VALUES (blob: the item's SaveToBlob, vorgaben.h) and
// VARI0..VARI4 (boolean: the item's variant set); no indexes. Rows are
// written in the order of the list they come from; items are loaded in id
// order.
//
// "VDB.VDB" (the project member): a packed archive, signature "@V@D@B", no
// password, not compressed, of "ID.NXT" (16 bytes: the four int32 next ids
// in kind order, subsidies first; it exists only while packing or
// unpacking), "BEITRAG.DB", "FOERDER.DB", "KREDIT.DB" and "KKKREDIT.DB" (the
// ".MB" members that the list names never exist and are skipped). Loading
// unpacks into a private folder and reads every row of every table there
// before anything of the working folder is replaced; a bad archive raises
// the project's read error and leaves empty tables. A project without the
// member has no items: its tables are empty and its ids start at 0.
//
// Ids: each kind counts its own from 0; an id is used once it was handed
// out, also by an item that was never saved. A next id that lies at or
// below an id of its table (a hand-made archive) is lifted above it.
//
// Items are in memory only between LoadItems and SaveItems or FreeItems
// (the list belongs to the database); no items are kept between
// operations. During a run the database also holds the loans' report rows
// (TKreditRows), which live as long as it does, so that a loan's payout row
// in report 12 is made once per run and found again in later passes.
//
// Only the user-interface thread uses the database.

#include "finance/kredit.h"
#include "finance/vorgaben.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace calc {
class TCalcResults;
class TKumuFeld;
} // namespace calc

namespace platform::db {
class Database;
}

namespace structure {
class TPlanModel;
}

namespace finance {

class TAbus;
class TFMBERegistry;

inline const QString kVdbArchiveName = QStringLiteral("VDB.VDB");
inline const QString kVdbSignature = QStringLiteral("@V@D@B");

class TVorgabenDB {
public:
    static constexpr int kKindCount = 4;
    // The window kind of a free table (the statistics).
    static constexpr int kFreeTableKind = 18;
    using TItems = std::vector<std::unique_ptr<TVorgabenObject>>;

    // TVorgabenDB.Create: the database of the model with empty tables in
    // its working folder. The asset register (nullptr: none) is what the
    // items' investment links reach; it must outlive the database.
    TVorgabenDB(structure::TPlanModel& model, TAbus* assets);
    ~TVorgabenDB();
    TVorgabenDB(const TVorgabenDB&) = delete;
    TVorgabenDB& operator=(const TVorgabenDB&) = delete;

    structure::TPlanModel& Model() const { return *m_context.model; }
    platform::db::Database& Db() const;
    // What every item of the database works with.
    const TVorgabenContext& Context() const { return m_context; }

    // The names of a kind (0..3); an invalid kind raises platform::Exception.
    static QString TableName(int kind);
    static QString ListTitle(int kind);
    static QString StatisticsTitle(int kind);

    // --- tables and archive
    // Empty tables (replacing existing ones), kind 2, next ids 0, no list.
    void CreateTables();
    QString GetArchiveFileName() const;
    // Project open (see above). Raises platform::EInOutError for a bad
    // archive, which leaves empty tables and ids 0. Items that break one of
    // their kind's rules (an older program or a hand-made file) load with
    // their values as stored; one warning names them all, with the rule.
    void LoadFromArchive();
    // The items the last load found breaking a rule: "Kredite „Name“: rule".
    const QStringList& RuleBreaches() const { return m_ruleBreaches; }
    // Project save: "ID.NXT" and the tables into "VDB.VDB"; file errors
    // raise platform::EInOutError and leave a previous archive as it was.
    void SaveToArchive();

    // --- ids
    std::int32_t NextID(int kind) const;

    // --- the items of one kind
    void SetKind(int kind);
    int GetKind() const { return m_kind; }
    // A new item of the current kind with the kind's next id (not in the
    // list; the caller appends it to Items() to keep it).
    std::unique_ptr<TVorgabenObject> NewItem();
    // A new item of the kind (no id); the factory of the loaded rows.
    std::unique_ptr<TVorgabenObject> CreateItem(int kind) const;
    // An item of the kind read from a VALUES blob; a bad blob raises
    // platform::EInOutError.
    std::unique_ptr<TVorgabenObject> CreateFromBlob(int kind, const QByteArray& blob) const;
    // Frees a loaded list and loads the current kind's items in id order:
    // all, or only those of the current variant. A row that cannot be read
    // raises platform::EInOutError, and no list is loaded then.
    TItems& LoadItems(bool currentVariantOnly = false);
    bool HasItems() const { return m_items.has_value(); }
    // The loaded list; raises platform::Exception when none is loaded.
    TItems& Items();
    // Rewrites the current kind's table from the loaded list in one
    // transaction, then frees the list; nothing without a list. It marks
    // nothing: the edits that changed the list marked it. When the writing
    // fails or the project is protected (the change helper refuses), the
    // table keeps its rows and the list stays loaded.
    void SaveItems();
    void FreeItems() { m_items.reset(); }

    // --- calculations
    // The sum of the kind's items' Calculate (all variants loaded; each
    // item skips itself outside the current variant). Period -1 books into
    // results; rows are counted from 1 for subsidies and contributions and
    // from the loan row for loans.
    Extended Calculate(int kind, int period, calc::TCalcResults* results, int mode = 0);
    // The current variant's subsidies, then its contributions, handed to
    // the dissolution's registry.
    void RegisterFMBE(TFMBERegistry& registry);
    // Loan rows of a run (SetKreditTableRow: 2 + the opening balance's
    // loans).
    TKreditRows& LoanRows() { return m_loanRows; }
    void SetKreditTableRow(int row) { m_loanRows.SetKreditTableRow(row); }

    // --- variants, statistics, horizon
    // Every row of the kind takes the source slot's membership into the
    // target slot (slots 0..4; others raise platform::Exception).
    void CopyVariant(int kind, int sourceSlot, int targetSlot);
    // The statistics table of a kind: every item of every variant under
    // "GESAMT" with amount and start month; nullptr without items.
    std::unique_ptr<calc::TKumuFeld> GetStatisticsTable(int kind);
    // Shows it in a free table window ("Statistik " + the title); false
    // without items.
    bool ShowStatistics(int kind);
    // Every loan adapts its period series to the new horizon; the loans are
    // saved.
    void ShiftPeriods(int shift, int oldCount, int newCount);
    // The periods whose values ShiftPeriods would carry, read from the table
    // without taking the items in.
    void MarkValuedPeriods(model::TValuedPeriods& periods) const;

private:
    void ReportRuleBreaches(const QStringList& breaches);

    structure::TPlanModel& m_model;
    TKreditRows m_loanRows;
    TVorgabenContext m_context;
    int m_kind = TKredit::kKind;
    std::array<std::int32_t, kKindCount> m_nextIds{};
    std::optional<TItems> m_items;
    QStringList m_ruleBreaches;
};

} // namespace finance
