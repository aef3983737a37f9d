#include "balance/runsteps.h"

#include "calc/reportlayouts.h"
#include "structure/planmodel.h"
#include "structure/stock.h"

namespace balance {

void FillOpeningBalanceItems(structure::TPlanModel&, calc::TLayoutItemLists& items)
{
    items.manualTangibleAssets = false;
    items.oldAssetGroups.clear();
    items.bankLiabilities = false;
    items.existingLoans.clear();
}

void PostOpeningBalance(structure::TPlanModel& model, calc::TCalcResults* results)
{
    model.RHBList().PostToResultTables(results);
}

Extended GetGewinnvortrag(structure::TPlanModel&) { return 0; }

Extended GetJahresueberschuss(structure::TPlanModel&) { return 0; }

Extended GetAktivaSum(structure::TPlanModel&) { return 0; }

Extended GetPassivaSum(structure::TPlanModel&) { return 0; }

void CalcUVZinsen(structure::TPlanModel&, calc::TCalcResults*) {}

void CalculateLiquidity(structure::TPlanModel&, calc::TCalcResults*) {}

} // namespace balance
