/*
 * Connects the model run with the asset register and the transaction database: the steps check the
 * results list or the pass number and leave the booking to those classes. SetAVTableRows has to
 * set the row counters before TAssetBooking moves them on, one cost centre at a time. Rows of cost
 * centres are created in the first pass only; later passes count onto the same rows.
 */
#include "finance/runsteps.h"

#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/abus.h"
#include "finance/fmbecalc.h"
#include "finance/vorgabendb.h"
#include "model/currency.h"
#include "model/tree.h"
#include "platform/db/table.h"
#include "structure/kstinhalt.h"
#include "structure/planmodel.h"

namespace finance {

namespace {

// The parent of the cost centres' rows in the reports 0 and 5: "GESAMT".
constexpr int kRowGesamt = 1;

bool FirstPass(TAbus& assets) { return assets.Model().Vari().GetPassNumber() == 1; }

} // namespace

TAssetTables::TAssetTables(TAbus& assets)
{
    for (const QString& name : {kAbuTable, kAbuGroupTable, kAucTable, kAucTransactionTable}) {
        auto table = std::make_unique<platform::db::Table>(assets.Db(), assets.FindWorkFile(name));
        // A filter that passes nothing: the handle only holds the file.
        table->SetFilter({{name == kAucTable || name == kAucTransactionTable ? QStringLiteral("id")
                                                                               : QStringLiteral("ID"),
                           platform::db::Value()}});
        table->Open();
        m_tables.push_back(std::move(table));
    }
}

// Defined here because the header only declares platform::db::Table, and destroying the
// unique_ptrs needs the complete type.
TAssetTables::~TAssetTables() = default;

void SetAVTableRows(TAbus& assets, int rowOfReport0, int rowOfReport5)
{
    // Must come before the count is read, or a new run would start below rows that belong to the
    // run before.
    if (FirstPass(assets))
        assets.ForgetAucRows();
    // With layout rows 12 and 20 and 3 rows added so far, the pass starts at 15 and 23; both
    // reports move by the same number.
    const int moved = assets.AucRowCount();
    assets.SetAVTableRows(rowOfReport0 + moved, rowOfReport5 + moved);
    // Without results the list is only dropped.
    assets.DistributeGroupCalcList(nullptr);
    assets.FreeDDList();
}

void SetKreditTableRow(TVorgabenDB& transactions, int row)
{
    transactions.SetKreditTableRow(row);
}

void CalculateAnlagenImBau(TAbus& assets, calc::TCalcResults* results)
{
    assets.CalculateAnlagenImBau(-1, results);
}

void DistributeGroupCalcList(TAbus& assets, calc::TCalcResults* results)
{
    if (assets.GroupCalcList())
        assets.DistributeGroupCalcList(results);
}

void CalculateFMBE(TVorgabenDB& transactions, calc::TCalcResults* results)
{
    if (!results)
        return;
    // The list lives for this call only, and the items have to register before Calculate can
    // dissolve them.
    TFMBECalcList list(transactions.Model(), transactions.Context().assets);
    transactions.RegisterFMBE(list);
    list.Calculate(results);
}

void CalculateTransactions(TVorgabenDB& transactions, TTransactionKind kind, calc::TCalcResults* results)
{
    if (results)
        transactions.Calculate(static_cast<int>(kind), kVorgabenBook, results);
}

void TAssetBooking::BookCostCentre(structure::TKSTInhalt& contents, calc::TCalcResults* results,
                                   model::TRealList& depreciation, model::TRealList& interest)
{
    const model::TNode* node = contents.Node();
    // Adding the row again in a later pass would give the cost centre a second one. A report
    // without a table in the results is passed over.
    if (FirstPass(m_assets) && node) {
        const QString caption = model::AppendCurrencyUnit(node->GetCaption(), m_assets.Model().CurrencyUnit());
        for (int report : {calc::kReportAnlagevermoegen, calc::kReportInvestitionsplan})
            if (calc::TKumuFeld* table = calc::FindResultTable(results, report))
                table->AddRow(kRowGesamt, caption);
    }
    // Done in each pass, to stay in step with the rows of the first, and before Calculate, which
    // books relative to the counters.
    m_assets.NextAVTableRow();
    m_assets.Calculate(-1, contents.GetId(), {&depreciation, &interest}, results, node);
}

} // namespace finance
