// What every editable object of a project promises, whatever it holds: its
// edits reach its project's change watcher through the one edit helper. On a
// write-protected project an edit changes nothing and marks nothing; a
// confirmed edit changes the object and marks the change once (one status); a
// dialog that is cancelled changes and marks nothing. Each object keeps its
// own value tests beside its class.

#include "editcontract.h"

#include "balance/bilanz.h"
#include "balance/bilvalues.h"
#include "balance/lageroptions.h"
#include "balance/liquiditaet.h"
#include "calc/baboptions.h"
#include "calc/drilldown.h"
#include "calc/run/keyfigures.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/beitrag.h"
#include "finance/fmbeproperties.h"
#include "finance/foerder.h"
#include "finance/kkkredit.h"
#include "finance/kredit.h"
#include "finance/vorgabendb.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/options.h"
#include "model/preisrate.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/stock.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace {

using calc::TProject;
using editcontract::kPeriods;
using editcontract::TEditProject;
using structure::StructureKind;

// Uses the section the object would be saved with as its state, so a change in any saved field
// shows up without a getter for it.
QByteArray SectionOf(model::TOptionObject& object)
{
    return model::WriteOptionSections({&object});
}

// Brings names to the byte form that every state function returns, so that the tests can compare
// states without knowing the type behind them.
QByteArray Text(const QString& text)
{
    return text.toUtf8();
}

// Seventeen significant digits tell any two different doubles apart, so a small change is not lost
// in the text. The value is narrowed to double first; a difference beyond that precision would not
// show.
QByteArray Number(long double value)
{
    return QByteArray::number(double(value), 'g', 17);
}

// An item of the transaction database of a kind as its list dialog edits
// it: loaded, its value applied with a changed amount, written back.
template <class T>
void EditAmount(finance::TVorgabenObject& item)
{
    // The cast to a reference throws std::bad_cast if the loaded item is of another kind than the
    // caller named, so a mix-up ends the test rather than editing the wrong type.
    auto& typed = dynamic_cast<T&>(item);
    typename T::TValue value = typed.Values();
    // Added to the amount instead of replacing it, so that the result differs whatever amount the
    // project was set up with.
    value.amount += 250;
    // The result is not looked at here: on a protected project the Apply is refused, and the tests
    // judge that by the stored state and the message.
    typed.Apply(value);
}

// Takes the transaction database through one whole dialog session for a kind: choose the kind,
// load, change the first item, save, free. The project must hold at least one item of that kind,
// since front() of an empty list is undefined.
void EditTransaction(TEditProject& e, int kind)
{
    finance::TVorgabenDB& transactions = e.P().TransactionDB();
    // Selects which items the following load, save and free work on, so it has to come before
    // LoadItems.
    transactions.SetKind(kind);
    finance::TVorgabenObject& item = *transactions.LoadItems().front();
    switch (kind) {
    case finance::TFoerder::kKind: EditAmount<finance::TFoerder>(item); break;
    case finance::TBeitrag::kKind: EditAmount<finance::TBeitrag>(item); break;
    case finance::TKredit::kKind: EditAmount<finance::TKredit>(item); break;
    // Any kind not named above lands here, and the cast in EditAmount then requires a TKKKredit.
    default: EditAmount<finance::TKKKredit>(item); break;
    }
    // Saving has to come before FreeItems, which gives up the loaded items; the reference item
    // must not be used after that.
    transactions.SaveItems();
    transactions.FreeItems();
}

// The items of a kind as stored: count and amounts.
QByteArray StoredTransactions(TEditProject& e, int kind)
{
    // Loads the items again instead of looking at those an edit held, so an amount that was
    // changed but not saved does not count. Two items of 500 and 750 give "2 500 750"; after
    // EditAmount on the first, "2 750 750". The count in front makes a deleted item visible too.
    finance::TVorgabenDB& transactions = e.P().TransactionDB();
    transactions.SetKind(kind);
    QByteArray state = Number(transactions.LoadItems().size());
    for (const auto& item : transactions.Items())
        state += ' ' + Number(item->GetAmount());
    transactions.FreeItems();
    return state;
}

// The register as its dialog edits it: the project's asset renamed in the
// register's value of the Zwischenablage.
finance::TAbusValues RenamedAsset(finance::TAbusEditRequest& request, std::int32_t asset)
{
    // Works on a value taken from the register, so nothing is stored until the caller applies it.
    // If the id is not found, the value comes back unchanged and a confirmed edit would fail for
    // lack of a difference.
    finance::TAbusValues value = request.assets->Values(request.kst);
    for (finance::TRegisterCostCentre& costCentre : value.costCentres)
        for (finance::TRegisterAsset& item : costCentre.assets)
            if (item.id == asset)
                item.value.name = QStringLiteral("Drehbank");
    return value;
}

// One editable object: the edit as its editor makes it, and what the edit
// changes. cancel, where the object has a dialog, opens it and has the
// scripted dialog change its copy and cancel.
struct TEditCase {
    // Becomes part of the test's name through CaseName.
    const char* name;
    // Has to change the state when writing is allowed and raise exactly one status, however many
    // calls it makes. It is run on a protected project as well, so it must get through refused
    // steps without crashing.
    std::function<void(TEditProject&, platform::ScriptedUi&)> edit;
    // Read before and after the edit and compared as bytes. It must cover what the edit changes
    // and must not itself mark the project.
    std::function<QByteArray(TEditProject&)> state;
    // Left empty for objects without a dialog; DialogCases picks the cases by it. It checks itself
    // that the dialog call reports false.
    std::function<void(TEditProject&, platform::ScriptedUi&)> cancel = nullptr;
};

// A time dynamics that differs from every default one.
model::TZD OwnCourse()
{
    model::TZD zd(kPeriods);
    // The first item is what the state of "Zeitdynamik eines Kontos" reads back, so the 7 must
    // differ from the first item the account starts with.
    zd.Values().SetItem(0, 7);
    zd.SetCurveType(model::kZDUserDefined);
    return zd;
}

// The table behind both suites. It is built on the first call and kept until the program ends, so
// the returned reference stays valid. The lambdas hold no project: each test passes in its own,
// which keeps the cases independent of their order. A new entry needs an edit and a state that
// shows it; a cancel only if there is a dialog.
const std::vector<TEditCase>& Cases()
{
    static const std::vector<TEditCase> cases = {
        // --- option objects
        {"kalkulatorische Kosten", [](TEditProject& e, auto&) { e.P().KalkKost().SetBasis(1); },
         [](TEditProject& e) { return SectionOf(e.P().KalkKost()); },
         [](TEditProject& e, platform::ScriptedUi& ui) {
             // The scripted editor stands in for the dialog, registered under the object's tag.
             // Its return value is the user's answer: false means cancelled, and Edit passes that
             // on.
             ui.RegisterEditor(e.P().KalkKost().GetTag(), [](model::TOptionObject&) { return false; });
             EXPECT_FALSE(e.P().KalkKost().Edit());
         }},
        {"Währungstabelle",
         [](TEditProject& e, auto&) {
             model::TCurrencyTab& tab = e.P().CurrencyTab();
             // Picks an index that differs from the current one in any case: 0 becomes 1, anything
             // else becomes 0.
             tab.SetCurrent(tab.GetCurrent() == 0 ? 1 : 0);
         },
         [](TEditProject& e) { return SectionOf(e.P().CurrencyTab()); }},
        {"BAB-Einstellungen", [](TEditProject& e, auto&) { e.P().BABSettings().SetBasis(calc::kBABBasisTotal); },
         [](TEditProject& e) { return SectionOf(e.P().BABSettings()); }},
        {"Drill-down",
         [](TEditProject& e, auto&) {
             calc::TDrillDown& drill = e.P().DrillDown();
             // Keeps the mode and flips the collect flag, so the options differ whatever they
             // were.
             drill.SetOptions(drill.GetMode(), !drill.GetCollect());
         },
         [](TEditProject& e) { return SectionOf(e.P().DrillDown()); }},
        {"Liquidität", [](TEditProject& e, auto&) { e.P().LiquiOptions().SetUebernahmeAnteil(0.4L); },
         [](TEditProject& e) { return SectionOf(e.P().LiquiOptions()); }},
        {"Fördermittel und Beiträge",
         [](TEditProject& e, auto&) { e.P().FMBEProperties().SetContributionBalanceRate(0.123L); },
         [](TEditProject& e) { return SectionOf(e.P().FMBEProperties()); }},
        {"Planungszeitraum",
         [](TEditProject& e, platform::ScriptedUi& ui) {
             // The period count can only be changed through the dialog's path here: Edit calls
             // this editor, which applies a copy of the value with 4 instead of 3 periods.
             // Returning Ok() makes a refused Apply end like a cancelled dialog.
             ui.RegisterEditor(e.P().Time().GetTag(), [](model::TTime& time) {
                 model::TTime::TValue value = time.Values();
                 value.count = kPeriods + 1;
                 return time.Apply(value).Ok();
             });
             e.P().Time().Edit();
         },
         [](TEditProject& e) { return SectionOf(e.P().Time()); },
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(e.P().Time().GetTag(), [](model::TTime&) { return false; });
             EXPECT_FALSE(e.P().Time().Edit());
         }},
        {"Preisindex",
         [](TEditProject& e, platform::ScriptedUi& ui) {
             // This editor gets a request instead of the object. It fills in the result, and the
             // price index takes it over only when the editor returns true.
             ui.RegisterEditor(model::kPreisRateEditorKind, [](model::TPreisRateEditRequest& request) {
                 request.result = model::TZD::CreateConstant(2, kPeriods);
                 return true;
             });
             e.P().PriceIndex().Edit();
         },
         [](TEditProject& e) { return Number(e.P().PriceIndex().GetFactor(0)); },
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(model::kPreisRateEditorKind, [](model::TPreisRateEditRequest& request) {
                 // The result is filled in although the dialog is cancelled, so the test shows
                 // that the answer decides and not the presence of a result.
                 request.result = model::TZD::CreateConstant(2, kPeriods);
                 return false;
             });
             EXPECT_FALSE(e.P().PriceIndex().Edit());
         }},
        // --- node contents of the three trees
        {"Konto",
         [](TEditProject& e, auto&) {
             // The contents object is an edit buffer for one node: the setter changes the buffer
             // and Commit hands it to the project. The state function builds a new contents object
             // and therefore sees only what was committed.
             structure::TKAInhalt contents(e.P(), e.account);
             contents.SetName(QStringLiteral("Rohstoffe"));
             contents.Commit();
         },
         [](TEditProject& e) { return Text(structure::TKAInhalt(e.P(), e.account).GetName()); },
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(structure::kKAFormEditorKind, [](structure::TKAInhalt& contents) {
                 // The name is changed in the dialog's contents before cancelling; the state must
                 // still show the old name afterwards.
                 contents.SetName(QStringLiteral("Rohstoffe"));
                 return false;
             });
             EXPECT_FALSE(structure::TKAInhalt(e.P(), e.account).Edit());
         }},
        {"Zeitdynamik eines Kontos",
         [](TEditProject& e, auto&) {
             structure::TKAInhalt contents(e.P(), e.account);
             contents.SetZD(OwnCourse());
             contents.Commit();
         },
         [](TEditProject& e) { return Number(structure::TKAInhalt(e.P(), e.account).GetZD()->GetItem(0)); }},
        {"Kostenstelle",
         [](TEditProject& e, auto&) {
             structure::TKSTInhalt contents(e.P(), e.centre);
             // Any number will do as long as the centre was not set up with it; otherwise before
             // and after would be equal.
             contents.SetNr(42);
             contents.Commit();
         },
         [](TEditProject& e) { return Number(structure::TKSTInhalt(e.P(), e.centre).GetNr()); }},
        {"Kostenträger",
         [](TEditProject& e, auto&) {
             structure::TKTInhalt contents(e.P(), e.unit);
             contents.SetNr(42);
             contents.Commit();
         },
         [](TEditProject& e) { return Number(structure::TKTInhalt(e.P(), e.unit).GetNr()); }},
        // --- tree edits
        {"neuer Knoten",
         [](TEditProject& e, auto&) {
             // Adds the child below the project's own centre. The tree's node count is enough as
             // state, since it rises by one for the new node.
             e.Tree(StructureKind::KST).AddChildNode(e.centre, QStringLiteral("Dreherei"));
         },
         [](TEditProject& e) { return Number(e.Tree(StructureKind::KST).NodeCount()); }},
        {"Teilbaum löschen", [](TEditProject& e, auto&) { e.Tree(StructureKind::KT).DeleteSubtree(e.unit); },
         [](TEditProject& e) { return Number(e.Tree(StructureKind::KT).NodeCount()); }},
        {"Knoten kopieren und einfügen",
         [](TEditProject& e, auto&) {
             structure::TStrukt& units = e.Tree(StructureKind::KT);
             // Copying changes no data and must mark nothing: the copy and the paste together may
             // raise only the one status, and on a protected project only the one message.
             units.CopyNode(e.unit);
             units.PasteNode(units.Root());
         },
         [](TEditProject& e) { return Number(e.Tree(StructureKind::KT).NodeCount()); }},
        // --- lists
        {"Kostenträgergruppen",
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(structure::kKTGroupesEditorKind, [](structure::TKTGroupes& groups) {
                 // The list is edited as a whole: take its value, add to the copy, apply. The live
                 // groups change only with the Apply.
                 structure::TKTGroupes::TValue value = groups.Values();
                 value.Add(QStringLiteral("Handel"));
                 return groups.Apply(value).Ok();
             });
             e.P().KTGroups().EditGroupes();
         },
         [](TEditProject& e) { return Number(e.P().KTGroups().Count()); },
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(structure::kKTGroupesEditorKind, [](structure::TKTGroupes& groups) {
                 structure::TKTGroupes::TValue value = groups.Values();
                 // The addition goes to a local copy that is dropped with the cancelled dialog, so
                 // the count of groups stays as it was.
                 value.Add(QStringLiteral("Handel"));
                 return false;
             });
             EXPECT_FALSE(e.P().KTGroups().EditGroupes());
         }},
        {"globaler Parameter",
         [](TEditProject& e, auto&) { e.P().GlobalParams().GetParam(0)->SetName(QStringLiteral("Pacht")); },
         [](TEditProject& e) { return Text(e.P().GlobalParams().GetParam(0)->GetName()); },
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(structure::kGlobalParamEditorKind, [](structure::TGlobalParamEditRequest& request) {
                 // Changes the request only; the parameter must keep its name because the editor
                 // answers false.
                 request.name = QStringLiteral("Pacht");
                 return false;
             });
             EXPECT_FALSE(e.P().GlobalParams().GetParam(0)->Edit());
         }},
        {"globalen Parameter löschen", [](TEditProject& e, auto&) { e.P().GlobalParams().DeleteParam(0); },
         [](TEditProject& e) { return Number(e.P().GlobalParams().Count()); }},
        {"Kostenträgerparameter",
         [](TEditProject& e, auto&) { e.P().KTParams().GetParam(0)->SetName(QStringLiteral("Stück")); },
         [](TEditProject& e) { return Text(e.P().KTParams().GetParam(0)->GetName()); }},
        {"Lager",
         [](TEditProject& e, platform::ScriptedUi& ui) {
             // The answer to the name prompt is queued before NewArticle asks for it, as the
             // scripted UI has no user to wait for.
             ui.inputs.push_back(QStringLiteral("Holz"));
             structure::TRHBList& stock = e.P().RHBList();
             stock.NewArticle();
             // Ends the edit of the list; creating the article and confirming it must together
             // count as one change.
             stock.ConfirmEdits();
         },
         [](TEditProject& e) { return Number(e.P().RHBList().Count()); }},
        {"Kennzahl", [](TEditProject& e, auto&) { e.P().KeyFigures().NewKeyFigure(); },
         [](TEditProject& e) { return Number(e.P().KeyFigures().Count()); }},
        {"Variante",
         [](TEditProject& e, platform::ScriptedUi& ui) {
             // Queued in advance for the name prompt of NewVariant, as with the stock article.
             ui.inputs.push_back(QStringLiteral("Prognose"));
             e.P().Vari().NewVariant();
         },
         [](TEditProject& e) { return Number(e.P().Vari().GetUsedCount()); }},
        {"Anlagenverzeichnis",
         [](TEditProject& e, auto&) {
             finance::TAbus& assets = e.P().AssetRegister();
             // loaded is a reference to the register's own list, and front() is called only after
             // AddGroup. Before that the list may be empty, a case the state function below allows
             // for. The session ends with SaveChanges and then FreeGroups, after which neither
             // loaded nor group may be used.
             const auto& loaded = assets.LoadGroups(finance::kKSTZwischenablage, false);
             finance::TAbuGroupe* group = assets.AddGroup(finance::kKSTZwischenablage, nullptr);
             assets.NewAsset(*loaded.front(), *group);
             assets.SaveChanges();
             assets.FreeGroups();
         },
         [](TEditProject& e) {
             finance::TAbus& assets = e.P().AssetRegister();
             const auto& loaded = assets.LoadGroups(finance::kKSTZwischenablage, false);
             // The count is taken before FreeGroups, because loaded refers to the groups being
             // freed. No entry for the Zwischenablage counts as 0 groups.
             const QByteArray groups = Number(loaded.empty() ? 0 : loaded.front()->GroupCount());
             assets.FreeGroups();
             return groups;
         }},
        // --- the asset register through its dialog's door
        {"Anlagenregister",
         [](TEditProject& e, platform::ScriptedUi& ui) {
             // The asset's id is captured by value, so the registered editor does not depend on
             // the reference e. The editor renames the asset in a copy of the register's value and
             // applies that copy as a whole.
             ui.RegisterEditor(finance::kAbusEditorKind, [asset = e.asset](finance::TAbusEditRequest& request) {
                 return request.assets->Apply(RenamedAsset(request, asset)).Ok();
             });
             e.P().AssetRegister().ShowDialog();
         },
         [](TEditProject& e) { return Text(e.P().AssetRegister().LoadItem(e.asset)->GetName()); },
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(finance::kAbusEditorKind, [asset = e.asset](finance::TAbusEditRequest& request) {
                 // Builds the renamed value and drops it: without an Apply the register must keep
                 // the old name.
                 RenamedAsset(request, asset);
                 return false;
             });
             EXPECT_FALSE(e.P().AssetRegister().ShowDialog());
         }},
        // --- the opening balance through the main window's line commands:
        // a line's dialog on the balance's value, applied after OK
        {"Anfangsbilanz Finanzanlagen",
         [](TEditProject& e, platform::ScriptedUi& ui) {
             // The editor of a balance line is registered under the name of its options type. It
             // changes only the object it is given; EditPosition writes the line back when the
             // answer is true. The state is the section of the entire balance, so a change to
             // another line would show as well.
             ui.RegisterEditor(QStringLiteral("TAVFinanzOptions"), [](balance::TAVFinanzOptions& o) {
                 o.ZugangExit(0, 1500);
                 return true;
             });
             e.P().Bilanz().EditPosition(balance::kIdFinanzanlagen);
         },
         [](TEditProject& e) { return SectionOf(e.P().Bilanz()); },
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(QStringLiteral("TAVFinanzOptions"), [](balance::TAVFinanzOptions& o) {
                 o.ZugangExit(0, 1500);
                 // The same entry as in the confirmed edit, but with the answer false, so only the
                 // answer can account for the difference.
                 return false;
             });
             EXPECT_FALSE(e.P().Bilanz().EditPosition(balance::kIdFinanzanlagen));
         }},
        {"Anfangsbilanz Forderungen einer Periode",
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(QStringLiteral("TBilValues"), [](balance::TBilValues& values) {
                 values.SetPeriodValue(0, 1, 80);
                 return true;
             });
             e.P().Bilanz().EditPosition(balance::kIdForderungen);
         },
         [](TEditProject& e) { return SectionOf(e.P().Bilanz()); },
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(QStringLiteral("TBilValues"), [](balance::TBilValues& values) {
                 values.SetPeriodValue(0, 1, 80);
                 return false;
             });
             EXPECT_FALSE(e.P().Bilanz().EditPosition(balance::kIdForderungen));
         }},
        {"Anfangsbilanz Rückstellungen",
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(QStringLiteral("TRSOptions"), [](balance::TRSOptions& o) {
                 // Has to differ from the rate the project starts with, or the confirmed edit
                 // would leave the section as it was.
                 o.aufloesungsRate = 0.1L;
                 return true;
             });
             e.P().Bilanz().EditPosition(balance::kIdRueckstellungen);
         },
         [](TEditProject& e) { return SectionOf(e.P().Bilanz()); },
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(QStringLiteral("TRSOptions"), [](balance::TRSOptions& o) {
                 o.aufloesungsRate = 0.1L;
                 return false;
             });
             EXPECT_FALSE(e.P().Bilanz().EditPosition(balance::kIdRueckstellungen));
         }},
        // --- the re-derivation of the manual slots from the items after a
        // balance option of the subsidy defaults changed
        {"Anfangsbilanz aus den Posten",
         [](TEditProject& e, auto&) { e.P().Bilanz().UpdateFMBE(); },
         [](TEditProject& e) { return SectionOf(e.P().Bilanz()); }},
        // --- the opening balance as its dialog edits it: one value, applied
        // on OK; a cancelled dialog has changed only its own copy
        {"Anfangsbilanz",
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(balance::TBilanz::kTag, [](model::TOptionObject& object) {
                 // Option object editors receive the base type, so the balance is reached by a
                 // cast that throws if the tag belonged to another object.
                 auto& opening = dynamic_cast<balance::TBilanz&>(object);
                 balance::TBilanzValues value = opening.Values();
                 value.guthaben = 1500;
                 // Two fields change but go through one Apply, so the test still expects a single
                 // status.
                 value.rueckstellungen.value = 1500;
                 return opening.Apply(value).Ok();
             });
             e.P().Bilanz().Edit();
         },
         [](TEditProject& e) { return SectionOf(e.P().Bilanz()); },
         [](TEditProject& e, platform::ScriptedUi& ui) {
             ui.RegisterEditor(balance::TBilanz::kTag, [](model::TOptionObject& object) {
                 balance::TBilanzValues value = dynamic_cast<balance::TBilanz&>(object).Values();
                 value.guthaben = 1500;
                 return false;
             });
             EXPECT_FALSE(e.P().Bilanz().Edit());
         }},
        // --- the transaction database, each kind
        {"Fördermittel", [](TEditProject& e, auto&) { EditTransaction(e, finance::TFoerder::kKind); },
         [](TEditProject& e) { return StoredTransactions(e, finance::TFoerder::kKind); }},
        {"Beitrag", [](TEditProject& e, auto&) { EditTransaction(e, finance::TBeitrag::kKind); },
         [](TEditProject& e) { return StoredTransactions(e, finance::TBeitrag::kKind); }},
        {"Kredit", [](TEditProject& e, auto&) { EditTransaction(e, finance::TKredit::kKind); },
         [](TEditProject& e) { return StoredTransactions(e, finance::TKredit::kKind); }},
        {"Kontokorrentkredit", [](TEditProject& e, auto&) { EditTransaction(e, finance::TKKKredit::kKind); },
         [](TEditProject& e) { return StoredTransactions(e, finance::TKKKredit::kKind); }},
        {"Vorgabe löschen",
         [](TEditProject& e, auto&) {
             // Deletes the first contribution as the list dialog would. The items are the
             // database's own list, so erasing from it and saving is what removes the item from
             // storage. One item of the kind must exist.
             finance::TVorgabenDB& transactions = e.P().TransactionDB();
             transactions.SetKind(finance::TBeitrag::kKind);
             finance::TVorgabenDB::TItems& items = transactions.LoadItems();
             // Detached while the item still exists; erase destroys it, and the reference from
             // front() is gone after that.
             items.front()->Detach();
             items.erase(items.begin());
             transactions.SaveItems();
             transactions.FreeItems();
         },
         [](TEditProject& e) { return StoredTransactions(e, finance::TBeitrag::kKind); }},
        // --- one asset written back on its own
        {"Anlage",
         [](TEditProject& e, auto&) {
             finance::TAbus& assets = e.P().AssetRegister();
             // The caller owns the loaded item. SaveItem gets a plain pointer to it, and the item
             // is destroyed when the lambda ends; the state loads a new one from the register.
             std::unique_ptr<finance::TAbuItem> item = assets.LoadItem(e.asset);
             item->SetName(QStringLiteral("Drehbank"));
             assets.SaveItem(item.get());
         },
         [](TEditProject& e) { return Text(e.P().AssetRegister().LoadItem(e.asset)->GetName()); }},
    };
    return cases;
}

// Gives each test a project of its own in its own temporary folder, so an edit cannot reach the
// next case. The order of the members matters: the folder must exist before the project is made in
// it, and it is removed after the project is gone. The scripted UI likewise spans the project's
// whole life.
class EditContract : public ::testing::TestWithParam<TEditCase> {
protected:
    EditContract() : m_edit(m_folder.Path()) {}

    shell::TWatchIt& Watcher() { return m_edit.P().Watcher(); }

    testsupport::TempFolder m_folder;
    platform::ScriptedUiGuard m_ui;
    TEditProject m_edit;
};

// Runs the same edit as the confirmed test, but with writing switched off. Set-up is complete by
// then, so what is refused is the edit alone.
TEST_P(EditContract, ProtectedProjectChangesAndMarksNothing)
{
    const TEditCase& c = GetParam();
    const QByteArray before = c.state(m_edit);
    Watcher().SetWriteAllowed(false);
    // Started after the switch to protected, so a status raised by the switch itself is not
    // counted as one of the edit.
    QSignalSpy status(&Watcher(), &shell::TWatchIt::statusChanged);
    c.edit(m_edit, m_ui.ui());
    EXPECT_EQ(c.state(m_edit), before);
    // Relies on the project being handed over with clear flags, since nothing resets them here.
    EXPECT_EQ(Watcher().Flags(), 0);
    EXPECT_EQ(status.count(), 0);
    // The user learns why, once for the action.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{shell::RefusedEditText()});
}

TEST_P(EditContract, ConfirmedEditChangesAndMarksOnce)
{
    const TEditCase& c = GetParam();
    const QByteArray before = c.state(m_edit);
    QSignalSpy status(&Watcher(), &shell::TWatchIt::statusChanged);
    c.edit(m_edit, m_ui.ui());
    // Guards the case itself as well: an edit that writes the value already stored would fail
    // here.
    EXPECT_NE(c.state(m_edit), before);
    EXPECT_TRUE(Watcher().GetDataChanged());
    // Exactly one: none means the edit bypassed the watcher, two or more that its steps were
    // reported separately.
    EXPECT_EQ(status.count(), 1);
}

// A suite of its own, so that it can be given only the cases with a dialog. It shares the set-up
// of EditContract but not its tests.
class EditDialogContract : public EditContract {};

TEST_P(EditDialogContract, CancelledDialogChangesAndMarksNothing)
{
    const TEditCase& c = GetParam();
    const QByteArray before = c.state(m_edit);
    // Calling an empty std::function would throw, so this suite depends on DialogCases to leave
    // out cases without a cancel. Whether the dialog reported false is checked inside the cancel
    // function.
    c.cancel(m_edit, m_ui.ui());
    EXPECT_EQ(c.state(m_edit), before);
    EXPECT_EQ(Watcher().Flags(), 0);
}

// GoogleTest accepts only letters, digits and underscores in a test name and wants names to be
// unique. Other bytes become underscores, and the index in front separates names that end up
// alike. "Währungstabelle" at index 1 becomes "1_W__hrungstabelle", as the umlaut takes two bytes
// in UTF-8.
std::string CaseName(const ::testing::TestParamInfo<TEditCase>& info)
{
    std::string name;
    for (const char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return std::to_string(info.index) + "_" + name;
}

// Copies the cases that have a cancel function, in table order. The indices in the test names
// therefore count this shorter list: "Planungszeitraum" is case 6 in the full suite but 1 here.
std::vector<TEditCase> DialogCases()
{
    std::vector<TEditCase> withDialog;
    for (const TEditCase& c : Cases())
        if (c.cancel)
            withDialog.push_back(c);
    return withDialog;
}

INSTANTIATE_TEST_SUITE_P(EveryEditableObject, EditContract, ::testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(EveryObjectWithADialog, EditDialogContract, ::testing::ValuesIn(DialogCases()), CaseName);

} // namespace

// --- the sweep over every editor's value: read, applied as read, applied
// changed, refused on a protected project, refused by a broken rule

namespace {

using editcontract::TEditorCase;
using editcontract::TEditVariant;

// Joins the lists of the areas into one. The position in the joined list becomes the number in the
// test name, so adding an editor to an early area shifts the numbers of those after it.
std::vector<TEditorCase> Editors()
{
    std::vector<TEditorCase> all;
    // An area missing from this list is left out without any failure, so a new one has to be
    // entered here.
    for (auto area : {editcontract::ModelEditors, editcontract::StructureEditors, editcontract::FinanceEditors,
                      editcontract::BalanceEditors, editcontract::CalcEditors, editcontract::AssetEditors}) {
        std::vector<TEditorCase> cases = area();
        all.insert(all.end(), cases.begin(), cases.end());
    }
    return all;
}

// Runs an editor case from the area lists against a fresh project. A case does its own reading,
// applying and reading back and returns an outcome; the tests compare that with what the watcher
// and the scripted UI saw.
class EditorValue : public ::testing::TestWithParam<TEditorCase> {
protected:
    EditorValue() : m_edit(m_folder.Path()) {}

    shell::TWatchIt& Watcher() { return m_edit.P().Watcher(); }

    testsupport::TempFolder m_folder;
    platform::ScriptedUiGuard m_ui;
    TEditProject m_edit;
};

// Confirming a dialog without touching anything must succeed and still leave the project unmarked.
// It also shows that a value survives the trip out of the object and back in unaltered.
TEST_P(EditorValue, AppliedAsReadMarksNothing)
{
    QSignalSpy status(&Watcher(), &shell::TWatchIt::statusChanged);
    const auto outcome = GetParam().run(m_edit, TEditVariant::AsRead);
    EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
    EXPECT_FALSE(outcome.changed);
    EXPECT_TRUE(outcome.storedAsBefore);
    EXPECT_EQ(Watcher().Flags(), 0);
    EXPECT_EQ(status.count(), 0);
}

TEST_P(EditorValue, AppliedChangedStoresAndMarksOnce)
{
    QSignalSpy status(&Watcher(), &shell::TWatchIt::statusChanged);
    const auto outcome = GetParam().run(m_edit, TEditVariant::Changed);
    EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
    EXPECT_TRUE(outcome.changed);
    EXPECT_FALSE(outcome.storedAsBefore);
    // The stored value must equal the applied one exactly, so a changed value that the object
    // would round or adjust on storing does not suit this test.
    EXPECT_TRUE(outcome.storedAsApplied);
    // Compared as a whole, so an editor that marks a recalculation it did not declare fails as
    // much as one that forgets it.
    EXPECT_EQ(Watcher().Flags(), GetParam().flags);
    EXPECT_EQ(status.count(), 1);
}

// Reading must still work on a protected project, since the case takes the object's value before
// it tries to apply a changed one.
TEST_P(EditorValue, ProtectedProjectRefusesOnceAndKeepsTheValue)
{
    Watcher().SetWriteAllowed(false);
    const auto outcome = GetParam().run(m_edit, TEditVariant::Changed);
    EXPECT_FALSE(outcome.ok);
    // Tells a refusal by the write protection apart from one by a rule, where ok is false as well
    // but refused is not set.
    EXPECT_TRUE(outcome.refused);
    EXPECT_TRUE(outcome.storedAsBefore);
    EXPECT_EQ(Watcher().Flags(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{shell::RefusedEditText()});
}

TEST_P(EditorValue, BrokenRuleIsRefusedWithItsMessage)
{
    // For an object without rules the case has no value to break and would apply the one it read,
    // which succeeds; the expectations below would then fail for no reason.
    if (!GetParam().hasRules)
        GTEST_SKIP() << "no value of this object breaks a rule";
    const auto outcome = GetParam().run(m_edit, TEditVariant::RuleBroken);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.refused);
    // Here the reason comes back in the outcome, for the editor to show, whereas the refusal by
    // protection is announced through the UI.
    EXPECT_FALSE(outcome.message.isEmpty());
    EXPECT_TRUE(outcome.storedAsBefore);
    EXPECT_EQ(Watcher().Flags(), 0);
}

// Follows the same scheme as CaseName, which cannot be used here because its parameter is tied to
// the other case type.
std::string EditorName(const ::testing::TestParamInfo<TEditorCase>& info)
{
    std::string name;
    for (const char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return std::to_string(info.index) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(EveryEditor, EditorValue, ::testing::ValuesIn(Editors()), EditorName);

} // namespace
