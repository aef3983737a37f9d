/*
 * Copies one variant's slot into the current slot, across both trees and the transaction data.
 * CopyVariant turns a list position into a request, checks that the copy may run and wraps it in a
 * single watched change. CopySteps then works in a fixed order: the slot folder when all periods
 * are wanted, the item statuses and courses of each tree through CopyVariantItems, and last the
 * assets and transactions. The changed flag passed down to CopySteps decides whether a failure
 * counts as a change of the project.
 */
#include "calc/run/varicopy.h"

#include "calc/calcform.h"
#include "calc/run/project.h"
#include "finance/abus.h"
#include "finance/vorgabendb.h"
#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/horizon.h"
#include "model/timedynamics.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/cubeitems.h"
#include "structure/kalist.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <memory>
#include <optional>

namespace calc {

namespace {

// CopySteps calls step ten times: one after the folder, two in each of the two tree passes, and
// five from the end of the passes to the loans. Adding or removing a step means changing this
// number too.
constexpr int kCopySteps = 10;
constexpr int kUserDefinedCurve = 4;
// Account kinds of the two trees' bookings.
constexpr int kDirectAccounts = 1;
constexpr int kStructureAccounts = 2;
// Kinds of the transaction database.
constexpr int kSubsidies = 0;
constexpr int kContributions = 1;
constexpr int kLoans = 2;

// Collects node ids with the parent before its children. A node without TNodeData gives no id, yet
// its children are still visited; an empty tree gives an empty list.
void PreOrder(const model::TNode* node, std::vector<std::int32_t>& ids)
{
    if (!node)
        return;
    if (const structure::TNodeData* data = structure::NodeDataOf(node))
        ids.push_back(data->GetId());
    for (const model::TNode* child = node->GetFirstChild(); child; child = node->GetNextChild(child))
        PreOrder(child, ids);
}

// The current variant's course at the coordinate becomes user-defined and
// takes the source's values in the chosen periods; periods where the source
// holds no course get 0.
void CopyCourse(model::TAlea& zdCube, TVariSourceStore& source, const std::vector<std::int32_t>& coordinate,
                const std::vector<bool>& periods)
{
    const model::TCoordinateView view(coordinate.data(), coordinate.size());
    model::TAleaObjectRef cell(zdCube.GetObject(view, true));
    auto* course = dynamic_cast<model::TAleaZD*>(cell.get());
    if (!course)
        return;
    const std::unique_ptr<model::TZD> from = source.Course(coordinate);
    model::TZD& zd = course->ZD();
    zd.SetCurveType(kUserDefinedCurve);
    for (int period = 0; period < zd.Count(); ++period) {
        // Periods not chosen, and those past the end of the flags, are skipped. With flags {true,
        // false} and three periods, just period 0 is written.
        if (std::size_t(period) < periods.size() && periods[std::size_t(period)])
            zd.Values().SetItem(period, from ? from->GetItem(period) : Extended(0));
    }
    zdCube.SetObject(view, course);
}

// The item's status of the target slot from the source slot, stored back;
// then, with a source store, the course of a used local item.
void CopyItem(model::TAlea& itemCube, model::TAlea& zdCube, TVariSourceStore* source,
              const std::vector<std::int32_t>& coordinate, const TVariCopyItems& items)
{
    const model::TCoordinateView view(coordinate.data(), coordinate.size());
    model::TAleaObjectRef cell(itemCube.GetObject(view, false));
    auto* item = dynamic_cast<structure::TItemObject*>(cell.get());
    if (!item)
        return;
    // The status goes first, because the tests further down read the target slot as it stands
    // after this line: whether the source variant used the item and held it locally.
    item->CopyStatus(items.sourceSlot, items.targetSlot);
    itemCube.SetObject(view, item);
    // A global item has no course copied, and without a source store and chosen periods (modes 0
    // and 2) none is copied at all; in mode 0 the folder replacement has already dealt with the
    // courses.
    if (source && items.periods && item->TestStatus(items.targetSlot, structure::TItemObject::kUsed)
        && !item->TestStatus(items.targetSlot, structure::TItemObject::kGlobal))
        CopyCourse(zdCube, *source, coordinate, *items.periods);
}

// The copy's steps into the current slot; changed is set once the current
// variant may differ from what it was.
void CopySteps(TProject& project, const TVariCopyRequest& request, int sourceSlot, int targetSlot, bool& changed)
{
    TVari& vari = project.Vari();
    const int mode = request.PeriodMode();
    const QString sourceFolder = vari.GetSlotDir(sourceSlot);
    TOwnCalcForm form = project.OpenCalcForm(kCopySteps);
    form->SetMessage(QStringLiteral("Kopiere Variante ..."));
    const auto step = [&] { form->StepBy(1); };

    if (mode == 0)
        vari.ReplaceWithSlot(sourceSlot);
    // Set after the folder replacement, so an error thrown by ReplaceWithSlot reaches CopyVariant
    // as no change. Everything after this point counts as a change, also in modes 1 and 2, where
    // no folder is replaced.
    changed = true;
    step();

    // Cost units, then cost centres; in mode 1 each pass reads the
    // source's courses from private copies that go unsaved.
    struct TTreePass {
        structure::StructureKind kind;
        structure::TCube tabCube, zdCube, bookingCube, bookingZDCube;
        const char* paramFile;
        const char* bookingFile;
        std::uint16_t options;
        int accountKind;
    };
    const TTreePass passes[] = {
        {structure::StructureKind::KT, structure::kKTTabCube, structure::kKTZDCube, structure::kEKCube,
         structure::kEKZDCube, "KTZD.DB", "EKZDS.DB", request.ktOptions, kDirectAccounts},
        {structure::StructureKind::KST, structure::kKSTTabCube, structure::kKSTZDCube, structure::kGKCube,
         structure::kGKZDCube, "KSTZD.DB", "GKZDS.DB", request.kstOptions, kStructureAccounts},
    };
    for (const TTreePass& pass : passes) {
        const bool costUnits = pass.kind == structure::StructureKind::KT;
        // Both stores live for one pass; items borrows them as plain pointers, so they must last
        // until CopyVariantItems returns. In modes 0 and 2 they stay null, which tells CopyItem to
        // leave the courses alone.
        std::unique_ptr<TVariSourceStore> paramSource;
        std::unique_ptr<TVariSourceStore> bookingSource;
        if (mode == 1) {
            const int periods = project.Time().GetPeriodCount();
            paramSource = std::make_unique<TVariSourceStore>(project.TvrBase(), sourceFolder,
                                                             QString::fromLatin1(pass.paramFile),
                                                             costUnits ? project.KTDims() : project.KSTDims(),
                                                             periods);
            bookingSource = std::make_unique<TVariSourceStore>(project.TvrBase(), sourceFolder,
                                                               QString::fromLatin1(pass.bookingFile),
                                                               costUnits ? project.EKDims() : project.GKDims(),
                                                               periods);
        }
        step();

        TVariCopyItems items;
        items.sourceSlot = sourceSlot;
        items.targetSlot = targetSlot;
        // Points into the request, which outlives the pass.
        items.periods = mode == 1 ? &request.periods : nullptr;
        items.tree = &project.Strukt(pass.kind);
        items.params = costUnits ? static_cast<structure::TParamList*>(&project.KTParams()) : &project.KSTParams();
        items.paramCube = &project.Cube(pass.tabCube);
        items.options = pass.options;
        items.bookingZDCube = &project.Cube(pass.bookingZDCube);
        items.paramZDCube = &project.Cube(pass.zdCube);
        items.accountKind = pass.accountKind;
        items.bookingCube = &project.Cube(pass.bookingCube);
        items.paramSource = paramSource.get();
        items.bookingSource = bookingSource.get();
        CopyVariantItems(project, items);
        step();
    }
    step();

    // Each part runs only when the request names it, while the step is counted either way so that
    // the progress still reaches ten.
    if (request.HasTransaction(TVariCopyRequest::kAssets))
        project.AssetRegister().CopyVariant(sourceSlot, targetSlot);
    step();
    finance::TVorgabenDB& transactions = project.TransactionDB();
    if (request.HasTransaction(TVariCopyRequest::kContributions))
        transactions.CopyVariant(kContributions, sourceSlot, targetSlot);
    step();
    if (request.HasTransaction(TVariCopyRequest::kSubsidies))
        transactions.CopyVariant(kSubsidies, sourceSlot, targetSlot);
    step();
    if (request.HasTransaction(TVariCopyRequest::kLoans))
        transactions.CopyVariant(kLoans, sourceSlot, targetSlot);
    step();
}

} // namespace

void CopyVariantItems(structure::TPlanModel& model, const TVariCopyItems& items)
{
    // The low byte of options switches the parameter cells, the high byte the bookings; with both
    // off the tree is not walked.
    const bool configuration = TVariCopyRequest::HasConfiguration(items.options);
    const bool bookings = TVariCopyRequest::HasBookings(items.options);
    if ((!configuration && !bookings) || !items.tree)
        return;
    std::vector<std::int32_t> nodes;
    PreOrder(items.tree->Root(), nodes);
    structure::TKAList& accounts = model.Accounts();
    for (const std::int32_t node : nodes) {
        if (configuration && items.params && items.paramCube && items.paramZDCube) {
            for (int row = 0; row < items.params->Count(); ++row) {
                const std::int32_t paramId = items.params->GetParam(row)->GetId();
                for (int column = 0; column < items.params->GetPropertyCount(); ++column) {
                    const std::int32_t columnId = items.params->GetProperty(column)->columnId;
                    // Parameter cells have three coordinates (node, parameter, column), bookings
                    // just two (node, account). A tree of 3 nodes with 4 parameters and 5 columns
                    // makes 60 calls of CopyItem; cells without an item return at once.
                    CopyItem(*items.paramCube, *items.paramZDCube, items.paramSource, {node, paramId, columnId},
                             items);
                }
            }
        }
        if (bookings && items.bookingCube && items.bookingZDCube) {
            for (int position = 0; position < accounts.GetCount(items.accountKind); ++position) {
                const std::int32_t account = accounts.GetAccountId(items.accountKind, position);
                CopyItem(*items.bookingCube, *items.bookingZDCube, items.bookingSource, {node, account}, items);
            }
        }
    }
}

bool CopyVariant(TProject& project, int position)
{
    TVari& vari = project.Vari();
    QStringList captions;
    const model::TTime& time = project.Time();
    for (int period = 0; period < time.GetPeriodCount(); ++period)
        captions << time.PeriodToText(period, true);
    TVariCopyRequest request = vari.MakeCopyRequest(captions);
    if (position == -1) {
        if (request.entryPositions.empty()) {
            platform::ShowInfo(QStringLiteral("Es gibt keine andere Variante, die kopiert werden könnte."));
            return false;
        }
        if (!platform::Ui().Edit(QStringLiteral("TfrmCopyVari"), request))
            return false;
    } else {
        // Without the dialog the request keeps what MakeCopyRequest set and only the source is
        // filled in.
        request.sourcePosition = position;
    }
    return CopyVariant(project, request);
}

bool CopyVariant(TProject& project, const TVariCopyRequest& request)
{
    TVari& vari = project.Vari();
    // The request carries a position in the variant list, while the copy works with slot numbers;
    // a negative slot means that the position names no variant.
    const int sourceSlot = vari.IndexToNumber(request.sourcePosition);
    if (sourceSlot < 0)
        return false;
    const int targetSlot = vari.GetCurrentSlot();
    if (sourceSlot == targetSlot) {
        platform::ShowError(QStringLiteral("Eine Variante kann nicht in sich selbst kopiert werden."));
        return false;
    }
    if (!CheckNoCalculation())
        return false;

    // The copy is one change: asked once, marked once, also when a later
    // step fails after the current variant may differ from what it was.
    std::optional<QString> failure;
    bool copied = false;
    try {
        copied = project.Watcher().Change([&] {
            bool changed = false;
            try {
                CopySteps(project, request, sourceSlot, targetSlot, changed);
            } catch (const platform::Exception& error) {
                // Before the variant changed the copy is no change at all.
                if (!changed)
                    throw;
                // The message is kept and the lambda returns normally, so Change still marks the
                // project as changed; rethrowing would make a half-done copy look like none. The
                // error is shown once Change has finished.
                failure = error.Message();
            }
        });
    } catch (const platform::Exception& error) {
        // Reached when the copy failed before changing anything, or when Change itself threw.
        failure = error.Message();
    }
    if (failure) {
        platform::ShowError(*failure);
        return false;
    }
    // Change's own answer, which is false when it did not let the copy run.
    return copied;
}

} // namespace calc
