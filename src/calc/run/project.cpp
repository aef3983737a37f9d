/*
 * Builds the open project on top of the structure layer's plan model and takes it down again. The
 * constructor sets up option objects, asset register, transaction database, report registry, key
 * figures and windows so that each part finds the parts it is handed already built. A changed
 * planning horizon then reaches the owners of per-period values through one follower, and the
 * destructor dismantles the parts users first.
 */
#include "calc/run/project.h"

#include "balance/bilanz.h"
#include "balance/liquiditaet.h"
#include "calc/baboptions.h"
#include "calc/run/calctable.h"
#include "calc/run/keyfigures.h"
#include "calc/run/tablewindows.h"
#include "calc/vari.h"
#include "finance/abus.h"
#include "finance/fmbeproperties.h"
#include "finance/nodeuses.h"
#include "finance/runsteps.h"
#include "finance/vorgabendb.h"
#include "model/kalkkost.h"
#include "model/options.h"
#include "model/preisrate.h"
#include "platform/errors.h"
#include "structure/globalparams.h"
#include "structure/nodereports.h"
#include "structure/paramlist.h"

namespace calc {

TProject::TProject(const QString& workFolder, int periodCount) : structure::TPlanModel(workFolder, periodCount)
{
    model::TOptionList& options = Options();
    // Each position is looked up afresh, because every insertion moves the later objects. MoreInfo
    // starts at 5, stands at 6 once Bilanz has taken place 2, and so LiquiOptions lands at 6;
    // BABSettings has moved from 6 to 8 by then, which becomes the place of FMBEProperties.
    m_bilanz = &options.Insert<balance::TBilanz>(options.IndexOf(KalkKost()), *this);
    m_liquiOptions = &options.Insert<balance::TLiquiditaet>(options.IndexOf(MoreInfo()), Time());
    m_fmbeProperties = &options.Insert<finance::TFMBEProperties>(options.IndexOf(BABSettings()), Time());
    // After KalkKost, in the section order of "OPTIONS.VAR".
    Vari().RegisterOptionObject(
        m_liquiOptions,
        [this](int shift, int oldCount, int newCount) { m_liquiOptions->AdaptPeriods(shift, oldCount, newCount); },
        [this](model::TValuedPeriods& periods) { m_liquiOptions->MarkValuedPeriods(periods); });
    Vari().RegisterOptionObject(m_fmbeProperties);
    // The callback holds a plain pointer to Bilanz, so the destructor empties it before the option
    // objects go.
    m_fmbeProperties->SetBalanceUpdate([bilanz = m_bilanz] { bilanz->UpdateFMBE(); });

    m_assetRegister = std::make_unique<finance::TAbus>(*this);
    m_assetBooking = std::make_unique<finance::TAssetBooking>(*m_assetRegister);
    SetAssetBooking(m_assetBooking.get());
    m_transactionDB = std::make_unique<finance::TVorgabenDB>(*this, m_assetRegister.get());
    // The model owns it.
    new finance::TAssetNodeUses(*m_assetRegister, m_transactionDB.get());

    // Comes after the option objects and the transaction database, which the follower's callbacks
    // reach through their accessors.
    FollowThePlanningHorizon();

    m_calcTable = std::make_unique<TCalcTable>(*this);
    m_calcTable->FollowSettings(PropertyObject());

    m_keyFigures = std::make_unique<TKZList>(*this, *m_calcTable);
    m_keyFigures->SetDirectory(WorkFolder());
    m_keyFigureGroups = std::make_unique<TKZGroupeList>(Watcher());
    // The key figures are joined to groups they don't own; the destructor therefore drops the key
    // figures first.
    m_keyFigures->SetGroups(m_keyFigureGroups.get());

    m_nodeReports = std::make_unique<structure::TNodeReports>(*this);
    SetNodeReports(m_nodeReports.get());
    m_tableWindows = std::make_unique<TTableWindows>(*m_calcTable);
    SetTableWindows(m_tableWindows.get());
    // The signal brings only the form; the register and the database, which lie above the
    // structure layer, are added here.
    connect(this, &structure::TPlanModel::openingBalanceUpdateWanted, this,
            [this](const QObject* form) { Bilanz().UpdateFromData(form, AssetRegister(), TransactionDB()); });
}

void TProject::FollowThePlanningHorizon()
{
    // Every owner of per-period values moves with a changed horizon, within
    // the horizon's own change; the probe names the same owners, so that the
    // question before the change sees what the change would move.
    Time().AddPeriodsFollower(
        [this](int shift, int oldCount, int newCount) {
            GlobalParams().AdaptPeriods(shift, oldCount, newCount);
            KTParams().AdaptPeriods(shift, oldCount, newCount);
            KSTParams().AdaptPeriods(shift, oldCount, newCount);
            // Both sides, the stock list and the opening balance's items.
            Bilanz().ShiftPeriods(shift, oldCount, newCount);
            TransactionDB().ShiftPeriods(shift, oldCount, newCount);
            KalkKost().AdaptPeriods(shift, oldCount, newCount);
            LiquiOptions().AdaptPeriods(shift, oldCount, newCount);
            PriceIndex().AdaptPeriods(shift, oldCount, newCount);
            Vari().ShiftPeriods(shift, oldCount, newCount);
        },
        [this](model::TValuedPeriods& periods) {
            // The same nine owners as in the move above. An owner added to one list belongs in the
            // other too, or the question before the change would pass over values that the change
            // moves.
            GlobalParams().MarkValuedPeriods(periods);
            KTParams().MarkValuedPeriods(periods);
            KSTParams().MarkValuedPeriods(periods);
            Bilanz().MarkValuedPeriods(periods);
            TransactionDB().MarkValuedPeriods(periods);
            KalkKost().MarkValuedPeriods(periods);
            LiquiOptions().MarkValuedPeriods(periods);
            PriceIndex().MarkValuedPeriods(periods);
            Vari().MarkValuedPeriods(periods);
        });
}

// The resets are written out because steps must happen between them: roles are unregistered before
// their objects go, and the node uses are deleted before the database. The base class, with the
// model itself, is destroyed only after this body.
TProject::~TProject()
{
    SetTableWindows(nullptr);
    m_tableWindows.reset();
    SetNodeReports(nullptr);
    m_nodeReports.reset();
    // The key figures read the registry; the registry's results and windows
    // go while the model they show is still whole.
    m_keyFigures.reset();
    m_keyFigureGroups.reset();
    m_calcTable.reset();
    m_fmbeProperties->SetBalanceUpdate({});
    // The uses of nodes read the register and the database: they go first.
    qDeleteAll(findChildren<structure::INodeUses*>(QString(), Qt::FindDirectChildrenOnly));
    m_transactionDB.reset();
    SetAssetBooking(nullptr);
    m_assetBooking.reset();
    m_assetRegister.reset();
}

std::unique_ptr<TProject> CreateModelObjects(const QString& workFolder, int periodCount)
{
    return std::make_unique<TProject>(workFolder, periodCount);
}

TProject& CurrentProject()
{
    auto* project = dynamic_cast<TProject*>(&structure::CurrentModel());
    // The pointer form of the cast gives null for a model that is not a TProject, so the user gets
    // the German message instead of a std::bad_cast.
    if (!project)
        throw platform::Exception(QStringLiteral("Es ist kein Projekt geöffnet."));
    return *project;
}

// Raises as CurrentProject does; the reference is good only as long as that project lives.
TCalcTable& CalcTable() { return CurrentProject().CalcTable(); }

} // namespace calc
