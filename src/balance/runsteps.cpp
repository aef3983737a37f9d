#include "balance/runsteps.h"

#include "balance/bilanz.h"
#include "balance/bilanzoptions.h"
#include "balance/liquiditaet.h"
#include "calc/reportlayouts.h"
#include "finance/kkkredit.h"
#include "finance/vorgabendb.h"
#include "model/options.h"
#include "structure/planmodel.h"
#include "structure/stock.h"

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
    items.manualTangibleAssets = bilanz && bilanz->GetSachanlagen(1) != 0;
    items.oldAssetGroups = bilanz ? bilanz->Options().AfaNames() : QStringList();
    items.bankLiabilities = bilanz && bilanz->GetVBKKreditinstitute(1) != 0;
    items.existingLoans = bilanz ? bilanz->Options().KreditNames() : QStringList();
}

void SetOpeningBalanceRows(structure::TPlanModel& model, int firstOldAssetRow, int firstLoanRow)
{
    if (TBilanz* bilanz = BilanzOf(model)) {
        bilanz->Options().SetAfaFirstRow(firstOldAssetRow);
        bilanz->Options().SetKreditFirstRow(firstLoanRow);
    }
}

void PostOpeningBalance(structure::TPlanModel& model, calc::TCalcResults* results)
{
    if (TBilanz* bilanz = BilanzOf(model))
        bilanz->Calc(results);
    else
        model.RHBList().PostToResultTables(results);
}

Extended GetGewinnvortrag(structure::TPlanModel& model)
{
    const TBilanz* bilanz = BilanzOf(model);
    return bilanz ? bilanz->GetGewinnvortrag() : 0;
}

Extended GetJahresueberschuss(structure::TPlanModel& model)
{
    const TBilanz* bilanz = BilanzOf(model);
    return bilanz ? bilanz->GetJahresueberschuss() : 0;
}

Extended GetAktivaSum(structure::TPlanModel& model)
{
    const TBilanz* bilanz = BilanzOf(model);
    return bilanz ? bilanz->GetAktivaSum() : 0;
}

Extended GetPassivaSum(structure::TPlanModel& model)
{
    const TBilanz* bilanz = BilanzOf(model);
    return bilanz ? bilanz->GetPassivaSum() : 0;
}

void CalcUVZinsen(structure::TPlanModel& model, calc::TCalcResults* results)
{
    if (TBilanz* bilanz = BilanzOf(model))
        bilanz->CalcUVZinsen(results);
}

void CalculateLiquidity(structure::TPlanModel& model, calc::TCalcResults* results,
                        finance::TVorgabenDB* transactions)
{
    TLiquiditaet* options = model.Options().Find<TLiquiditaet>();
    if (!options)
        return;
    finance::TKKKreditList credits(transactions ? transactions->Context() : finance::TVorgabenContext{&model});
    options->Calc(model, results, credits);
}

} // namespace balance
