#pragma once
// The steps of the whole-model run that belong to the fixed assets, the
// assets under construction, subsidies, contributions, loans and
// current-account credits. The run (calc/run/calcmodel.cpp) calls them in its
// fixed order, once per variant pass, with the model and the run's results
// list; each books into the tables and cubes it finds there by report number
// (calc::FindResultField) and books nothing when the list is missing.
//
// The asset register and the transaction database hold no items yet: every
// step below books nothing, so the reports of a run show only what the
// structure, the stock and the opening balance give them. The counters and
// lists that the steps hand on to each other keep their places here, so that
// the run's order stays what it will be once the items exist.
//
// Only the user-interface thread runs them.

#include "platform/realformats.h"
#include "structure/roles.h"

namespace calc {
class TCalcResults;
}

namespace structure {
class TKSTInhalt;
class TPlanModel;
}

namespace finance {

using platform::Extended;

// The item kinds of the transaction database.
enum class TTransactionKind : int {
    Subsidies = 0,            // "Fördermittel"
    Contributions = 1,        // "Beiträge"
    Loans = 2,                // "Kredite"
    CurrentAccountCredits = 3 // "Kontokorrentkredite"
};

// SetAVTableRows: the last used rows of the reports 0 "Anlagevermögen" and 5
// "Investitionsplan", below which the asset calculation appends its rows.
void SetAVTableRows(structure::TPlanModel& model, int rowOfReport0, int rowOfReport5);
// SetKreditTableRow: the last used row of the loan reports, below which the
// loans append theirs.
void SetKreditTableRow(structure::TPlanModel& model, int row);

// TAbus.CalculateAnlagenImBau with period -1: the additions, transfers and
// disposals of the current variant's assets under construction.
void CalculateAnlagenImBau(structure::TPlanModel& model, calc::TCalcResults* results);

// GroupCalcList: when the asset bookings of the pass registered imputed
// depreciation and interest of asset groups, books them (booking kinds 7 and
// 6) into the cubes and tables and drops the list. Nothing registered,
// nothing booked.
void DistributeGroupCalcList(structure::TPlanModel& model, calc::TCalcResults* results);

// TransactionDB.RegisterFMBE, then FMBECalcList: the current variant's
// subsidies and contributions and their dissolution (booking kinds 3, 4, 6
// and 7); the list is dropped afterwards.
void CalculateFMBE(structure::TPlanModel& model, calc::TCalcResults* results);

// TransactionDB.Calculate (kind, -1): the current variant's items of the
// kind book their rows and values into the results.
void CalculateTransactions(structure::TPlanModel& model, TTransactionKind kind, calc::TCalcResults* results);

// The asset register's booking of a leaf cost centre during the structure
// calculation (TAbus.Calculate with period -1): the project registers it on
// the model. Without assets the imputed depreciation and interest stay zero.
class TAssetBooking final : public structure::IAssetBooking {
public:
    void BookCostCentre(structure::TKSTInhalt& contents, calc::TCalcResults* results,
                        model::TRealList& depreciation, model::TRealList& interest) override;
};

} // namespace finance
