// The editors of the asset register, for the contract every editor keeps:
// an asset read on its own, a group of a loaded cost centre, which the
// register's save writes as the asset dialog's OK does, the register's value
// as its dialog edits it, and a transaction of an asset under construction.

#include "editcontract.h"

#include "finance/abubau.h"
#include "finance/abus.h"
#include "shell/watchit.h"

#include <stdexcept>

namespace editcontract {

namespace {

constexpr std::uint8_t kBothFlags = shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged;

// The project's one group in the Zwischenablage, freshly loaded.
finance::TAbuGroupe& LoadedGroup(TEditProject& e)
{
    finance::TAbus& assets = e.P().AssetRegister();
    assets.FreeGroups();
    const auto& loaded = assets.LoadGroups(finance::kKSTZwischenablage, false);
    for (int i = 0; i < loaded.front()->GroupCount(); ++i)
        if (loaded.front()->Group(i)->GetID() != finance::kPapierkorbGroupId)
            return *loaded.front()->Group(i);
    throw std::logic_error("the project has no asset group");
}

// The stored addition of the project's asset under construction, read anew.
std::unique_ptr<finance::TAucEntry> StoredAddition(TEditProject& e)
{
    finance::TAbus& assets = e.P().AssetRegister();
    const finance::TAucTables tables(assets);
    return std::make_unique<finance::TAucEntry>(assets, tables.Transactions(tables.Items().at(0).id).at(0));
}

// The register's value of the Zwischenablage, as its dialog applies it: the
// project's asset renamed and dearer, or commissioned before its addition.
TEditorCase RegisterCase()
{
    auto run = [](TEditProject& e, TEditVariant variant) {
        finance::TAbus& assets = e.P().AssetRegister();
        const finance::TAbusValues before = assets.Values(finance::kKSTZwischenablage);
        finance::TAbusValues value = before;
        for (finance::TRegisterCostCentre& costCentre : value.costCentres)
            for (finance::TRegisterAsset& asset : costCentre.assets) {
                if (asset.id != e.asset)
                    continue;
                if (variant == TEditVariant::Changed) {
                    asset.value.name = QStringLiteral("Drehbank");
                    asset.value.invest += 500;
                } else if (variant == TEditVariant::RuleBroken) {
                    asset.value.inbetriebnahme = asset.value.investdatum - 1;
                }
            }
        const auto result = assets.Apply(value);
        const finance::TAbusValues stored = assets.Values(finance::kKSTZwischenablage);
        TEditorOutcome outcome;
        outcome.ok = result.Ok();
        outcome.refused = result.refused;
        outcome.changed = result.changed;
        outcome.message = result.message;
        outcome.storedAsBefore = stored == before;
        outcome.storedAsApplied = stored == value;
        return outcome;
    };
    return TEditorCase{"Anlagenregister", run, kBothFlags};
}

} // namespace

std::vector<TEditorCase> AssetEditors()
{
    return {
        EditorCase(
            "Anlage", [](TEditProject& e) { return e.P().AssetRegister().LoadItem(e.asset); },
            [](finance::TAssetValue& v) {
                v.invest += 1000;
                v.name = QStringLiteral("Fräsmaschine");
            },
            [](finance::TAssetValue& v) { v.inbetriebnahme = v.investdatum - 1; }, kBothFlags),
        EditorCase(
            "Anlagengruppe", [](TEditProject& e) -> finance::TAbuGroupe& { return LoadedGroup(e); },
            [](finance::TAssetGroupValue& v) { v.nutzungsdauer += 12; },
            [](finance::TAssetGroupValue& v) { v.nutzungsdauer = 0; }, kBothFlags,
            [](TEditProject& e) {
                e.P().AssetRegister().SaveChanges();
                e.P().AssetRegister().FreeGroups();
            }),
        EditorCase(
            "Vorgang Anlage im Bau", StoredAddition,
            [](finance::TAucTransactionValue& v) {
                v.wert += 250;
                v.marks = QStringLiteral("Rohbau");
            },
            [](finance::TAucTransactionValue& v) { v.vorgang = finance::kAucUmbuchung; }, kBothFlags),
        RegisterCase(),
    };
}

} // namespace editcontract
