// The postings of one leaf cost centre that books a list of n structure
// accounts, each with a value in every one of 100 periods and a payment
// split over two periods, into the result tables of a run (reports 2, 3, 4,
// 6, 7, 9 and 16).
//   BM_PostLeaf/<n>

#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "model/sourcerec.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kstinhalt.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/roles.h"
#include "structure/strukt.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

using namespace structure;

namespace {

// Its empty body ignores both value lists and the results, so asset bookings requested through
// this interface add no rows or values of their own to the measurement.
struct TNoAssets : IAssetBooking {
    void BookCostCentre(TKSTInhalt&, calc::TCalcResults*, model::TRealList&, model::TRealList&) override {}
};

// The folder is declared first because the plan model takes its path while being constructed.
struct Fixture {
    QTemporaryDir folder;
    TPlanModel planModel{folder.path()};
    TNoAssets assets;
    model::TNode* leaf = nullptr;
    calc::TCalcResults results;
    // Owns the tables under their report number; results is handed only raw pointers to them, so
    // an entry must stay here as long as results is in use.
    std::map<int, std::unique_ptr<calc::TKumuFeld>> tables;

    explicit Fixture(int accounts)
    {
        planModel.Time().SetPeriodCount(100);
        planModel.SetAssetBooking(&assets);
        planModel.RegisterOwnRoles();
        planModel.Vari().BeginRun();
        planModel.Vari().NextCalcSlot(-1);
        TStrukt& ka = planModel.Strukt(StructureKind::KA);
        TStrukt& kst = planModel.Strukt(StructureKind::KST);
        model::TNode* branch = nullptr;
        // Both captions are compared because "Kosten" alone is ambiguous: the direct costs have a
        // child of that name too. Without a match branch stays null.
        for (int i = 0; i < ka.Root()->ChildCount(); ++i)
            if (ka.Root()->GetChild(i)->GetCaption() == QStringLiteral("Strukturkosten/-erlöse"))
                for (int j = 0; j < ka.Root()->GetChild(i)->ChildCount(); ++j)
                    if (ka.Root()->GetChild(i)->GetChild(j)->GetCaption() == QStringLiteral("Kosten"))
                        branch = ka.Root()->GetChild(i)->GetChild(j);
        leaf = kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung"));
        const std::int32_t leafId = NodeDataOf(leaf)->GetId();
        model::TAlea& items = planModel.Cube(kGKCube);
        TKAItem::TShares shares{};
        // The other shares stay zero from the value initialisation, so 60 and 40 make up the whole
        // payment.
        shares[0] = 60;
        shares[1] = 40;
        for (int i = 0; i < accounts; ++i) {
            model::TNode* account = ka.AddChildNode(branch, QStringLiteral("Konto %1").arg(i));
            TKAInhalt contents(planModel, account);
            model::TSourceRec formula;
            // A constant that differs per account and is never zero: the first account gets "1",
            // the 2000th "2000".
            formula.formula = QString::number(i + 1);
            contents.SetFormula(formula);
            contents.Commit();
            std::unique_ptr<model::TAleaObject> object = items.GetPrototype()->Create();
            auto& item = dynamic_cast<TKAItem&>(*object);
            item.SetUsed(true);
            item.SetPaymentShares(shares);
            // The key is cost centre first, then account. The local pointer still owns the object
            // and destroys it at the end of this pass.
            items.SetObject({leafId, NodeDataOf(account)->GetId()}, object.get());
        }
        calc::TLayoutItemLists layout;
        // Taken after the loop, so that the accounts just added are among the nodes.
        layout.accounts = calc::LayoutNodes(ka.Root());
        for (int number : {2, 3, 4, 6, 7, 9, 16}) {
            std::unique_ptr<calc::TKumuFeld> table = calc::MakeReportTable(number, layout);
            planModel.Vari().SetColumnTitles(*table);
            // The raw pointer has to be taken before the move below empties table; the move leaves
            // the table itself at the same address.
            results.Add(std::uint8_t(number), table.get());
            tables[number] = std::move(table);
        }
    }
};

void BM_PostLeaf(benchmark::State& state)
{
    // Built ahead of the loop and thus untimed; all iterations post into the same tables.
    Fixture fixture(int(state.range(0)));
    for (auto _ : state)
        TKSTInhalt(fixture.planModel, fixture.leaf).Calculate(nullptr, &fixture.results, kCalcPostings);
    state.counters["accounts"] = double(state.range(0));
}
// The fixed count of three keeps the library from choosing its own number of iterations.
BENCHMARK(BM_PostLeaf)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
