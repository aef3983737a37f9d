/*
 * Passes the run's opening-balance and liquidity steps on to the objects that do the work, so a
 * caller needs just forward declarations of their classes. The layout items look the balance up in
 * the model's options and cope with its absence; the other balance steps take a reference and so
 * require one.
 */
#include "balance/runsteps.h"

#include "balance/bilanz.h"
#include "balance/bilanzoptions.h"
#include "balance/liquiditaet.h"
#include "calc/reportlayouts.h"
#include "finance/kkkredit.h"
#include "finance/vorgabendb.h"
#include "model/options.h"
#include "structure/planmodel.h"

namespace balance {

namespace {

TBilanz* BilanzOf(structure::TPlanModel& model)
{
    return model.Options().Find<TBilanz>();
}

} // namespace

void FillOpeningBalanceItems(structure::TPlanModel& model, calc::TLayoutItemLists& items)
{
    const TBilanz* bilanz = BilanzOf(model);
    // Without an opening balance the flags become false and the name lists empty, whatever items
    // held before.
    items.manualTangibleAssets = bilanz && bilanz->GetSachanlagen(1) != 0;
    items.oldAssetGroups = bilanz ? bilanz->Options().AfaNames() : QStringList();
    items.bankLiabilities = bilanz && bilanz->GetVBKKreditinstitute(1) != 0;
    items.existingLoans = bilanz ? bilanz->Options().KreditNames() : QStringList();
}

void SetOpeningBalanceRows(TBilanz& bilanz, int firstOldAssetRow, int firstLoanRow)
{
    bilanz.Options().SetAfaFirstRow(firstOldAssetRow);
    bilanz.Options().SetKreditFirstRow(firstLoanRow);
}

void PostOpeningBalance(TBilanz& bilanz, calc::TCalcResults* results)
{
    bilanz.Calc(results);
}

Extended OpeningCarry(const TBilanz& bilanz)
{
    // Profit carried forward 100, annual result 50 and sides of 1000 and 900 give 100 + 50 + 1000
    // - 900 = 250.
    return bilanz.GetGewinnvortrag() + bilanz.GetJahresueberschuss() + bilanz.GetAktivaSum()
           - bilanz.GetPassivaSum();
}

void CalcUVZinsen(TBilanz& bilanz, calc::TCalcResults* results)
{
    bilanz.CalcUVZinsen(results);
}

void CalculateLiquidity(TLiquiditaet& options, structure::TPlanModel& model, calc::TCalcResults* results,
                        finance::TVorgabenDB& transactions)
{
    // The list lives for this one call; Calc loads it.
    finance::TKKKreditList credits(transactions.Context());
    options.Calc(model, results, credits);
}

} // namespace balance
