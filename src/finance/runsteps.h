#pragma once
// The steps of the whole-model run that belong to the fixed assets, the
// assets under construction, subsidies, contributions, loans and
// current-account credits. The run (calc/run/modelrun.h) calls them in its
// fixed order, once per variant pass, with the model and the run's results
// list; each books into the tables and cubes it finds there by report number
// (calc::FindResultField) and books nothing when the list is missing.
//
// The asset steps work on the project's asset register (TAbus), the steps of
// loans, subsidies and contributions on its transaction database
// (TVorgabenDB); the run hands them both.
//
// Only the user-interface thread runs them.

#include "platform/realformats.h"
#include "structure/roles.h"

#include <memory>
#include <vector>

namespace calc {
class TCalcResults;
}

namespace platform::db {
class Table;
}

namespace structure {
class TKSTInhalt;
class TPlanModel;
}

namespace finance {

using platform::Extended;

class TAbus;
class TVorgabenDB;

// The item kinds of the transaction database.
enum class TTransactionKind : int {
    Subsidies = 0,            // "Fördermittel"
    Contributions = 1,        // "Beiträge"
    Loans = 2,                // "Kredite"
    CurrentAccountCredits = 3 // "Kontokorrentkredite"
};

// The register's tables, held open for the whole run: its steps ask them
// many short queries (per cost centre its groups, per group its assets),
// which then find their files' connections and prepared statements ready
// instead of opening the files anew. The run makes it inside its error
// handling: a table that cannot be opened ends the run failed, like any
// other error.
class TAssetTables {
public:
    explicit TAssetTables(TAbus& assets);
    ~TAssetTables();
    TAssetTables(const TAssetTables&) = delete;
    TAssetTables& operator=(const TAssetTables&) = delete;

private:
    std::vector<std::unique_ptr<platform::db::Table>> m_tables;
};

// SetAVTableRows, at the start of every variant pass: the last used rows of
// the reports 0 "Anlagevermögen" and 5 "Investitionsplan" by the layout,
// below which the asset calculation appends its rows. The first pass of a
// run starts there; a later pass starts behind the rows that the assets
// under construction have added under row 2 in the passes before, which
// moved the cost-centre and asset rows on. Imputed costs that a cancelled
// pass left undistributed are dropped.
void SetAVTableRows(TAbus& assets, int rowOfReport0, int rowOfReport5);
// SetKreditTableRow: the last used row of the loan reports, below which the
// loans append theirs.
void SetKreditTableRow(TVorgabenDB& transactions, int row);

// TAbus.CalculateAnlagenImBau with period -1: the additions, transfers and
// disposals of the current variant's assets under construction.
void CalculateAnlagenImBau(TAbus& assets, calc::TCalcResults* results);

// GroupCalcList: when the asset bookings of the pass registered imputed
// depreciation and interest of asset groups, books them (booking kinds 7 and
// 6) into the cubes and tables and drops the list. Nothing registered,
// nothing booked.
void DistributeGroupCalcList(TAbus& assets, calc::TCalcResults* results);

// TransactionDB.RegisterFMBE, then FMBECalcList: the current variant's
// subsidies and contributions register with a new list (fmbecalc.h), which
// dissolves them into the results (booking kinds 3, 4, 6 and 7) and goes.
// Without results nothing happens.
void CalculateFMBE(TVorgabenDB& transactions, calc::TCalcResults* results);

// TransactionDB.Calculate (kind, -1): the current variant's items of the
// kind book their rows and values into the results. Loans make their payout
// rows in report 12 once per run: the database keeps them for the run.
void CalculateTransactions(TVorgabenDB& transactions, TTransactionKind kind, calc::TCalcResults* results);

// The asset register's booking of a leaf cost centre during the structure
// calculation: the project registers it on the model. In the first pass of
// a run the cost centre gets its row (named after it) under row 1 of the
// reports 0 and 5; in every pass the row counters advance onto that row and
// the register books the cost centre's assets below it (TAbus.Calculate
// with period -1), which fills the imputed depreciation and interest.
// Without assets both stay zero.
class TAssetBooking final : public structure::IAssetBooking {
public:
    // The register must outlive the booking.
    explicit TAssetBooking(TAbus& assets) : m_assets(assets) {}

    void BookCostCentre(structure::TKSTInhalt& contents, calc::TCalcResults* results,
                        model::TRealList& depreciation, model::TRealList& interest) override;

private:
    TAbus& m_assets;
};

} // namespace finance
