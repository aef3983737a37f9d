#include "finance/runsteps.h"

namespace finance {

// No asset register and no transaction database hold items yet: nothing to
// count, register or book.

void SetAVTableRows(structure::TPlanModel&, int, int) {}

void SetKreditTableRow(structure::TPlanModel&, int) {}

void CalculateAnlagenImBau(structure::TPlanModel&, calc::TCalcResults*) {}

void DistributeGroupCalcList(structure::TPlanModel&, calc::TCalcResults*) {}

void CalculateFMBE(structure::TPlanModel&, calc::TCalcResults*) {}

void CalculateTransactions(structure::TPlanModel&, TTransactionKind, calc::TCalcResults*) {}

void TAssetBooking::BookCostCentre(structure::TKSTInhalt&, calc::TCalcResults*, model::TRealList&,
                                   model::TRealList&)
{
}

} // namespace finance
