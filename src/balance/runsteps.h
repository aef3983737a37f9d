#pragma once
// The steps of the whole-model run that belong to the opening balance and
// the liquidity options. The run (calc/run/modelrun.h) calls them in its
// fixed order with the model and the run's results list; each books into the
// tables it finds there by report number (calc::FindResultField) and books
// nothing when the list is missing.
//
// The run hands them the project's opening balance (balance::TBilanz) and
// liquidity options. The layout items find the opening balance in the
// model's option list: a bare structure model has none, and then the balance
// adds no rows to the reports.
//
// Only the user-interface thread runs them.

#include "platform/realformats.h"

namespace calc {
class TCalcResults;
struct TLayoutItemLists;
} // namespace calc

namespace finance {
class TVorgabenDB;
}

namespace structure {
class TPlanModel;
}

namespace balance {

using platform::Extended;

class TBilanz;
class TLiquiditaet;

// What the opening balance gives the report layouts and SetBilanzTableRows:
// whether it holds manual tangible assets (TBilanz.GetSachanlagen (1) != 0)
// and the names of its old-asset groups, whether it holds manual liabilities
// to banks (TBilanz.GetVBKKreditinstitute (1) != 0) and the names of its
// existing loans. The other fields of items stay as they are.
void FillOpeningBalanceItems(structure::TPlanModel& model, calc::TLayoutItemLists& items);

// The rows that the items of the opening balance post into in this pass:
// report 0's row of the first old-asset group and the rows 14 and 15's row
// of the first existing loan, each 0 when the layout made none. Set at the
// start of every variant pass, before the posting.
void SetOpeningBalanceRows(TBilanz& bilanz, int firstOldAssetRow, int firstLoanRow);

// TBilanz.Calc: posts the positions of the opening balance and its options
// into the results, once per variant pass, and with them the opening stock
// and the additions of the stock articles.
void PostOpeningBalance(TBilanz& bilanz, calc::TCalcResults* results);

// The balance carried into the first period of the planned balance sheet:
// the opening balance's profit carried forward and annual result, and the
// difference of its sides.
Extended OpeningCarry(const TBilanz& bilanz);

// TBilanz.CalcUVZinsen: the imputed interest on current assets, after the
// balance carry-forward of each pass.
void CalcUVZinsen(TBilanz& bilanz, calc::TCalcResults* results);

// TLiquiditaet.Calc: the liquidity step at the end of each variant pass
// (fixed-deposit interest, take-over of cost-unit revenues, automatic
// current-account credit), with the current-account credits of the
// transaction database.
void CalculateLiquidity(TLiquiditaet& options, structure::TPlanModel& model, calc::TCalcResults* results,
                        finance::TVorgabenDB& transactions);

} // namespace balance
