#pragma once
// The stock of raw materials, supplies and consumables ("Roh-, Hilfs- und
// Betriebsstoffe"): a list of articles, each with an opening stock and a
// planned addition per period (a negative addition is a reduction). Accounts
// draw their costs from an article's stock; a calculation builds the stock
// levels, the postings of those accounts withdraw from them, and the list
// posts opening stocks and additions into the planned balance sheet and the
// liquidity plan.
//
// The list belongs to the open project (TPlanModel::RHBList(), RHBList() for
// the current model). Its rows live in the table "LAGER.DB" of the working
// folder, on the alias TvrBase, made empty with the list:
//
//   ID      Integer  the article's id: 1 + the highest id in the table when
//                    the row is appended (the automatic increment); -1 in
//                    memory while the article was never written
//   NAME    String   the name, at most 255 characters
//   START   Float    the opening stock
//   USERS   Integer  the number of accounts that draw on the article
//   STATE   Integer  0 valid; 1 deleted in an open dialog (undone by
//                    cancelling it, purged by its OK)
//   VALUES  Blob     the additions from period 1, little-endian:
//                      0  int32  count n, 0..kMaxAdditions
//                      4  n * 10 the values, 10-byte extended each
//
// "LAGER.LGR" (working folder, the project member): a packed archive without
// signature, password or compression of the table's files. The table stays
// in the working folder when it is packed.
//
// The articles in memory are a working copy: LoadFromTable reads them,
// WriteAll writes them back, and a calculation reads them afresh
// (PrepareCalculation). Use counts are the exception: an account that starts
// or stops drawing on an article changes the count in memory and in the
// table at once (AddUsers), so that no reload loses it.
//
// The stock dialog. EditArticles opens it through platform::UiServices::Edit
// under kRHBEditorKind with a TRHBEditRequest: the dialog edits the list's
// value (TRHBList::TValue, the articles as the list holds them), applies it
// on OK and on "Zuweisen" (which sets the request's assign), and answers true
// for both; a cancelled dialog changes nothing.
//
// Withdrawals take from a positive level only: the available stock of a
// period is its level when above 0, else nothing, so a level below 0 (a
// planned reduction beyond the stock) never raises the later levels.

#include "model/edit.h"
#include "model/horizon.h"
#include "model/reallist.h"

#include <QByteArray>
#include <QString>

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

using platform::Extended;

inline const QString kStockTableName = QStringLiteral("LAGER.DB");
inline const QString kStockBlobName = QStringLiteral("LAGER.MB");
inline const QString kStockArchiveName = QStringLiteral("LAGER.LGR");

// One article.
class TRHB {
public:
    // The most additions a row holds: the longest planning horizon.
    static constexpr int kMaxAdditions = 100;
    static constexpr int kMaxNameLength = 255;

    // A new article: id -1, no name, no users, opening stock 0, additions of
    // periodCount periods (the horizon's), all 0.
    explicit TRHB(int periodCount);

    std::int32_t GetId() const { return m_id; }
    const QString& GetName() const { return m_name; }
    // Cut to kMaxNameLength; a differing name marks the article changed.
    void SetName(const QString& name);
    std::int32_t GetUsers() const { return m_users; }
    // Below 0 stored as 0.
    void SetUsers(std::int32_t users);

    Extended GetStartStock() const { return m_startStock; }
    // A value beyond the range of the stock levels (6-byte reals) raises
    // platform::EOverflow. A differing value marks the article changed.
    void SetStartStock(Extended value);
    const model::TRealList& GetAdditions() const { return m_additions; }
    // A differing series marks the article changed.
    void SetAdditions(const model::TRealList& additions);
    // The addition of the period (from 0), the opening stock for a negative
    // period; 0 beyond the additions.
    Extended GetValue(int period) const;
    // The addition of the period (ignored outside); a differing value marks
    // the article changed.
    void SetValue(int period, Extended value);

    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }

    // The stock level at the end of each period: the additions, the first
    // period increased by the opening stock, summed up running.
    model::TRealList StockLevelsOf() const;
    // Keeps StockLevelsOf for a calculation.
    void BuildStockLevels();
    // The kept levels; nullptr without.
    const model::TRealList* GetStockLevels() const { return m_stockLevels.get(); }
    void FreeStockLevels() { m_stockLevels.reset(); }
    // Takes the amount from the kept levels at the period (from 0) as far as
    // that level is above 0, lowering it and every later level by what is
    // taken; answers what the stock does not cover. Without levels, outside
    // them or for an amount of 0 or less, the whole amount.
    Extended Withdraw(int period, Extended amount);

    // After a change of the horizon: the additions move by shift (the places
    // left free get the old last value for a shift to earlier periods, 0
    // otherwise) and take the new count; when the series grew, every new
    // period gets the old last value. The series' own length counts as the
    // old count.
    void AdaptPeriods(int shift, int oldCount, int newCount);

    // The VALUES blob of the additions, and back. A count outside
    // 0..kMaxAdditions or beyond the bytes, or a value that is no finite
    // number within the range of the additions, raises
    // platform::EInOutError(ReadErrorText()).
    QByteArray AdditionsToBlob() const;
    static model::TRealList AdditionsFromBlob(const QByteArray& blob);

private:
    friend class TRHBList;

    std::int32_t m_id = -1;
    QString m_name;
    std::int32_t m_users = 0;
    Extended m_startStock = 0;
    model::TRealList m_additions;
    bool m_changed = false;
    std::unique_ptr<model::TRealList> m_stockLevels;
};

class TRHBList;

inline const QString kRHBEditorKind = QStringLiteral("TfrmRHB");

// What the stock dialog gets and gives back.
struct TRHBEditRequest {
    TRHBList* list = nullptr;
    // Pick mode: the list starts with " - keiner - " and "Zuweisen" is
    // offered; the entry of currentArticleId is chosen at the start.
    bool pickMode = false;
    std::int32_t currentArticleId = -1;
    // Set by the dialog when it closes with "Zuweisen": the chosen entry of
    // its list (0 is " - keiner - ").
    bool assign = false;
    int chosenEntry = 0;
};

// The fields of the stock's value, for the message of a broken rule.
enum class TRHBField { Name, Start, Additions, Delete, Article };

class TRHBList {
public:
    static constexpr int kTableWindowKind = 18;

    // One article as the stock dialog edits it; id -1 for a new one.
    struct TArticleValue {
        std::int32_t id = -1;
        QString name;
        Extended startStock = 0;
        model::TRealList additions{0};

        bool operator==(const TArticleValue& other) const;
    };
    // What the stock dialog edits: the articles in their order.
    struct TValue {
        std::vector<TArticleValue> articles;

        bool operator==(const TValue& other) const = default;
    };
    // The rule of a broken check and the position of its article in the
    // value (of the stored article for a refused deletion).
    struct TRuleField {
        TRHBField what = TRHBField::Article;
        int position = -1;
    };
    static inline const QString kTableTitle =
        QStringLiteral("Anfangsbestand und Zuführung von Roh-, Hilfs- und Betriebsstoffen in Lager");

    // The empty list of the model; makes the empty table in its working
    // folder (replacing one that is there).
    explicit TRHBList(TPlanModel& model);
    TPlanModel& Model() const { return m_model; }
    ~TRHBList();
    TRHBList(const TRHBList&) = delete;
    TRHBList& operator=(const TRHBList&) = delete;

    // --- articles in memory (positions from 0)
    int Count() const { return int(m_articles.size()); }
    // nullptr outside.
    TRHB* GetArticle(int position) const;
    // -1 outside.
    std::int32_t GetArticleId(int position) const;
    // Empty outside.
    QString GetArticleName(int position) const;
    TRHB* FindArticleById(std::int32_t id) const;
    // -1 when absent.
    int IndexOfId(std::int32_t id) const;
    // The article with that id (byId) or at that position counts delta more
    // users (not below 0), in memory and in its table row; an article only in
    // the table (the list not loaded) is counted there.
    void AddUsers(std::int32_t key, bool byId, int delta);
    // The listener of the model's stockUseChanged: AddUsers by id. A listener
    // must not throw: a table error is shown to the user instead.
    void CountUse(std::int32_t articleId, int delta) noexcept;
    // The sum of TRHB::GetValue over the articles; period -1 gives the total
    // opening stock.
    Extended GetTotalValue(int period) const;
    // Whether the list changed in the current dialog (an article added or
    // deleted, or confirmed with changes).
    bool IsListChanged() const { return m_listChanged; }

    // --- the table
    // Working folder + "LAGER.DB" and + "LAGER.LGR".
    QString GetTableFileName() const;
    QString GetArchiveFileName() const;
    // Frees the articles without writing and reads the table in its order;
    // rows marked deleted are removed from the table instead. A bad row
    // raises platform::EInOutError(ReadErrorText()) and changes nothing;
    // table errors raise platform::EDatabaseError.
    void LoadFromTable();
    // Writes every article into its row (a row is appended for an article
    // that has none), purges the rows marked deleted, and when a row was
    // appended reads the list again, so that new articles get their ids.
    void WriteAll();
    // Optionally WriteAll, then frees the articles.
    void ClearArticles(bool writeFirst);

    // --- project open and save
    // Unpacks "LAGER.LGR" aside, reads its table in full and only then puts
    // it in place of the working table and takes its articles; the archive is
    // erased afterwards. A bad archive or table raises
    // platform::EInOutError(ReadErrorText()) and changes nothing. Without the
    // archive the project has no stock: the table is made empty.
    void LoadFromProject();
    // WriteAll, then packs the table's files into "LAGER.LGR".
    void SaveToProject();

    // --- the value of the articles in memory
    TValue Values() const;
    // Every article has a name (at most 255 characters), an opening stock
    // within the range of the stock levels and at most kMaxAdditions
    // additions; an article is one of the list's or a new one, each once; an
    // article that accounts draw on stays.
    model::TApplyResult<TRuleField> Check(const TValue& value) const;
    // The articles take their values, new ones are appended, the rows of the
    // ones left out are deleted, and everything is written (new articles get
    // their ids).
    void StoreValues(const TValue& value);
    model::TApplyResult<TRuleField> Apply(const TValue& value);
    // An article's value with the name and the additions of the horizon.
    TArticleValue NewArticleValue(const QString& name) const;

    // Asks for a name; nullopt when cancelled or empty (said to the user).
    std::optional<QString> AskName(const QString& prompt, const QString& initial) const;

    // --- editing (each refused while the project may not be changed)
    // Asks for the name of a new article and appends it (not yet written).
    bool NewArticle();
    // Asks for the article's new name.
    bool RenameArticle(int position);
    // Refused for an article with users; asks for confirmation; the article
    // leaves the list and its row is marked deleted.
    bool DeleteArticle(int position);
    // Makes the steps above permanent: when an article or the list changed,
    // clears the marks and writes everything as one change of the change
    // watcher (recalculation and data). Answers whether anything changed. On
    // a protected project writes and marks nothing (false).
    bool ConfirmEdits();
    // Drops the steps above: rows marked deleted come back and the list is
    // read again.
    void DiscardEdits();
    // The stock dialog on the articles in memory. plain: the main window's
    // command; otherwise pick mode, starting on the article currentArticleId.
    // Answers -2 when cancelled; after OK 1 in plain mode, -2 in pick mode;
    // after "Zuweisen" the chosen article's position, -1 for " - keiner - ".
    // The dialog applies what it changed on OK and "Zuweisen".
    int EditArticles(bool plain, std::int32_t currentArticleId);
    // The main window's command: reads the articles, runs the dialog in plain
    // mode and frees the articles again without writing (the dialog's OK
    // wrote them).
    int EditPlain();
    // Whether the dialog open now is in pick mode.
    bool IsPickMode() const { return m_pickMode; }

    // --- calculation
    // Reads the list from the table and builds every article's stock levels.
    void PrepareCalculation();
    // TRHB::Withdraw on the article with that id (byId) or at that position;
    // without the article, the whole amount.
    Extended Withdraw(std::int32_t key, bool byId, Extended amount, int period);
    // The opening stocks and additions into the planned balance sheet
    // (report 3) and the liquidity plan (report 9), each missing one skipped,
    // in the columns of the current pass.
    void PostToResultTables(const calc::TCalcResults* results) const;
    // After a change of the horizon: reads the list, adapts every article's
    // additions, writes them back and frees them.
    void AdaptPeriods(int shift, int oldCount, int newCount);
    // The periods whose additions AdaptPeriods would carry, read from the
    // table as AdaptPeriods reads them.
    void MarkValuedPeriods(model::TValuedPeriods& periods) const;

    // --- the stock table
    // The table of the stock levels: one column per period, "GESAMT" and a
    // row per article, captions with the currency unit; empty rows removed
    // as the settings say. Nullptr without articles.
    std::unique_ptr<calc::TKumuFeld> BuildTable() const;
    // The same of the articles of a value.
    std::unique_ptr<calc::TKumuFeld> BuildTable(const TValue& value) const;
    // Shows BuildTable in a free table window (ITableWindows, kind 18) when
    // at least two rows remain.
    void ShowTable() const;
    // The same of the articles of a value (the stock dialog's articles).
    void ShowTable(const TValue& value) const;

private:
    using TArticles = std::vector<std::unique_ptr<TRHB>>;

    // Every valid row of the table file on the alias, checked. Rows marked
    // deleted that were met are removed from the file before it closes.
    static TArticles ReadArticles(platform::db::Database& base, const QString& tableFile);
    void CreateTable();
    // Removes the rows marked deleted.
    void PurgeDeleted();
    static void PurgeDeletedRows(platform::db::Database& base, const QString& tableFile);
    TRHB* Find(std::int32_t key, bool byId) const;
    void SetState(std::optional<std::int32_t> id, int state);
    static std::unique_ptr<calc::TKumuFeld> BuildTable(TPlanModel& model, const TArticles& articles);
    static void ShowTable(TPlanModel& model, std::unique_ptr<calc::TKumuFeld> table);

    TPlanModel& m_model;
    QString m_folder;
    TArticles m_articles;
    // The articles are the valid rows of the table as last read, in its
    // order, and nothing was written or changed since but what an article
    // marks as changed: a calculation need not read the table again.
    bool m_asInTable = false;
    bool m_listChanged = false;
    bool m_pickMode = false;
};

// The stock list of the current model.
TRHBList& RHBList();

} // namespace structure
