#include "editcontract.h"

#include "balance/bilanz.h"
#include "balance/bilanzoptions.h"
#include "calc/run/keyfigures.h"
#include "finance/abubau.h"
#include "finance/abus.h"
#include "finance/vorgabendb.h"
#include "model/horizon.h"
#include "structure/globalparams.h"
#include "structure/paramlist.h"
#include "structure/stock.h"
#include "support/testsupport.h"

namespace editcontract {

TEditProject::TEditProject(const QString& folder)
{
    project = calc::CreateModelObjects(folder, kPeriods);
    structure::TStrukt& centres = project->Strukt(StructureKind::KST);
    centre = centres.AddChildNode(centres.Root(), QStringLiteral("Werkstatt"));
    structure::TStrukt& units = project->Strukt(StructureKind::KT);
    unit = units.AddChildNode(units.Root(), QStringLiteral("Produkt"));
    structure::TStrukt& accounts = project->Strukt(StructureKind::KA);
    account = accounts.AddChildNode(accounts.FindNodeById(13), QStringLiteral("Material"));
    structure::TGlobalParamList& globals = project->GlobalParams();
    globals.AddParam(std::make_unique<structure::TGlobalParam>(globals))
        ->SetName(QStringLiteral("Miete"));
    structure::TKTParamList& params = project->KTParams();
    params.AddParam(params.NewParam())->SetName(QStringLiteral("Menge"));
    // One item of each kind in the transaction database, and one asset.
    finance::TVorgabenDB& transactions = project->TransactionDB();
    for (int kind = 0; kind < finance::TVorgabenDB::kKindCount; ++kind) {
        transactions.SetKind(kind);
        transactions.LoadItems().push_back(transactions.NewItem());
        transactions.SaveItems();
    }
    finance::TAbus& assets = project->AssetRegister();
    const auto& loaded = assets.LoadGroups(finance::kKSTZwischenablage, false);
    finance::TAbuGroupe* group = assets.AddGroup(finance::kKSTZwischenablage, nullptr);
    asset = assets.NewAsset(*loaded.front(), *group)->GetID();
    assets.SaveChanges();
    assets.FreeGroups();
    // One asset under construction with an addition.
    finance::TAucTables construction(assets);
    finance::TAucTransaction addition;
    addition.item = construction.AddItem(QStringLiteral("Halle im Bau"));
    addition.datum = project->Time().GetBeginMonth();
    addition.datumText = model::TTime::MonthText(addition.datum);
    addition.wert = 1000;
    construction.AddTransaction(addition);
    // --- balance: one loan and one subsidy received among the items of the
    // opening balance; the subsidy's residual is not yet in the manual slot
    // that the items give (TBilanz::UpdateFMBE).
    auto loan = std::make_unique<balance::TKreditObject>(project.get());
    loan->SetName(QStringLiteral("Altkredit"));
    loan->SetBetrag(3000);
    loan->SetRestschuld(1200);
    project->Bilanz().Options().List(balance::TBilanzListKind::Kredit).Add(std::move(loan));
    auto subsidy = std::make_unique<balance::TFMObject>(project.get());
    subsidy->SetName(QStringLiteral("Zuschuss"));
    subsidy->SetFMSumme(400);
    subsidy->SetFMRestwert(250);
    project->Bilanz().Options().List(balance::TBilanzListKind::FM).Add(std::move(subsidy));
    // --- finance: each financing item keeps its kind's rules (it has a name).
    for (int kind = 0; kind < finance::TVorgabenDB::kKindCount; ++kind) {
        transactions.SetKind(kind);
        transactions.LoadItems().front()->SetName(QStringLiteral("Posten"));
        transactions.SaveItems();
    }
    // --- option objects and key figures: one named key figure.
    project->KeyFigures().NewKeyFigure()->SetName(QStringLiteral("Umsatzrendite"));
    // --- structure: one stock article, written to the stock table.
    structure::TRHBList& stock = project->RHBList();
    structure::TRHBList::TValue articles;
    articles.articles.push_back(stock.NewArticleValue(QStringLiteral("Mehl")));
    stock.Apply(articles);
    testsupport::ClearWatchFlags(project->Watcher());
}

} // namespace editcontract
