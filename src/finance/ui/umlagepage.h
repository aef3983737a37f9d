#pragma once
// The asset that a financing item is linked to, and the allocation page of
// the financing dialogs (the allocation control, umlagecontrol.h).
//
// The kinds of the items: 0 "keine Umlage", 1 "auf Kostenträger ...", 2
// "nach Kostenträgerparameter ...", 3 "auf Kostenträgergruppe ..." and, for
// subsidies and loans, 4 "über Investition" (the asset the item is linked
// to; the dialog decides what it means: the subsidy links an asset with its
// own button, the loan picks one from the page).
//
// Assets are picked in the asset register's dialog in pick mode, which the
// user interface registers under kAbuPickEditorKind; without it the page
// offers no asset search.

#include "finance/ui/umlagecontrol.h"
#include "finance/vorgaben.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace structure {
class TPlanModel;
}

namespace finance {

class TAbus;

// The asset dialog in pick mode on the register: preset with assetId (-1
// none) and shown with the caption; on OK assetId is the chosen asset, -1
// for none.
inline const QString kAbuPickEditorKind = QStringLiteral("TAbusPick");
struct TAbuPickRequest {
    TAbus* assets = nullptr;
    std::int32_t assetId = -1;
    QString caption;
};
// Opens the pick dialog; false when it was cancelled or is not registered.
bool PickAsset(TAbuPickRequest& request);
bool CanPickAssets();

// The allocation page of a financing dialog, with "über Investition" when
// withInvestment.
TUmlageControl* MakeUmlagePage(structure::TPlanModel& model, bool withInvestment);

// "Kostenstelle\Anlage" of an asset whose cost centre exists; empty when the
// asset or its cost centre is gone.
QString AssetTargetText(structure::TPlanModel& model, TAbus* assets, std::int32_t assetId);

} // namespace finance
