/*
 * Passes asset picking to the editor registered under kAbuPickEditorKind, sets up the allocation
 * page and puts together the name of a linked asset.
 */
#include "finance/ui/umlagepage.h"

#include "finance/abuitem.h"
#include "finance/abus.h"
#include "model/tree.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

namespace finance {

bool PickAsset(TAbuPickRequest& request)
{
    return platform::Ui().Edit(kAbuPickEditorKind, request);
}

bool CanPickAssets()
{
    return platform::Ui().HasEditor(kAbuPickEditorKind);
}

TUmlageControl* MakeUmlagePage(structure::TPlanModel& model, bool withInvestment)
{
    QStringList extraKinds;
    // Added behind the control's four fixed entries, this one gets index and kind 4,
    // TUmlageControl::kFirstExtraKind.
    if (withInvestment)
        extraKinds << QStringLiteral("über Investition");
    return new TUmlageControl(model, TUmlageControl::Arrangement::Page, extraKinds);
}

QString AssetTargetText(structure::TPlanModel& model, TAbus* assets, std::int32_t assetId)
{
    if (!assets || assetId < 0)
        return QString();
    std::unique_ptr<TAbuItem> asset = assets->LoadItem(assetId);
    if (!asset)
        return QString();
    const model::TNode* kst = model.Strukt(structure::StructureKind::KST).FindNodeById(asset->GetKST());
    if (!kst)
        return QString();
    // Both parts are present by now: cost centre "Werk" and asset "Presse" give "Werk\Presse".
    return kst->GetCaption() + QStringLiteral("\\") + asset->GetName();
}

} // namespace finance
