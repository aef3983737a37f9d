#pragma once
// The steps of the whole-model run that belong to the opening balance and
// the liquidity options. The run (calc/run/modelrun.h) calls them in its
// fixed order with the model and the run's results list; each books into the
// tables it finds there by report number (calc::FindResultField) and books
// nothing when the list is missing.
//
// The opening balance is the model's option object balance::TBilanz (the
// project inserts it). A bare structure model has none: then the sums answer
// 0, the balance adds no rows to the reports, and of its posting only the
// stock articles reach the results; likewise the liquidity step books nothing
// without the liquidity options.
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
void SetOpeningBalanceRows(structure::TPlanModel& model, int firstOldAssetRow, int firstLoanRow);

// TBilanz.Calc: posts the positions of the opening balance and its options
// into the results, once per variant pass, and with them the opening stock
// and the additions of the stock articles.
void PostOpeningBalance(structure::TPlanModel& model, calc::TCalcResults* results);

// The totals of the opening balance that start the balance carry-forward of
// the planned balance sheet.
Extended GetGewinnvortrag(structure::TPlanModel& model);
Extended GetJahresueberschuss(structure::TPlanModel& model);
Extended GetAktivaSum(structure::TPlanModel& model);
Extended GetPassivaSum(structure::TPlanModel& model);

// TBilanz.CalcUVZinsen: the imputed interest on current assets, after the
// balance carry-forward of each pass.
void CalcUVZinsen(structure::TPlanModel& model, calc::TCalcResults* results);

// TLiquiditaet.Calc: the liquidity step at the end of each variant pass
// (fixed-deposit interest, take-over of cost-unit revenues, automatic
// current-account credit), with the current-account credits of the
// transaction database (none without one).
void CalculateLiquidity(structure::TPlanModel& model, calc::TCalcResults* results,
                        finance::TVorgabenDB* transactions);

} // namespace balance
