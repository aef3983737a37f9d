#pragma once
// The model set-up: one TPlanModel owns every object of the open project
// that exists so far, and everything that needs the project gets the model in
// its constructor (node contents, trees, the account list, the global
// parameters). Windows show the model's objects and never own them.
//
// What the constructor makes, in this order, all in the working folder:
//  1. ModelVersion 5 (the project loader sets 6 after every load); the
//     option list with its option objects, in the record order of
//     "OPTIONS.OPT": Time (model::TTime), CurrencyTab, KalkKost,
//     UserInfo (shell::TUserInfo), PropertyObject (shell::TPropertyObject),
//     MoreInfoOptions, BABSettings (calc::TBABOptions), DrillDownData
//     (calc::TDrillDown, its store in the working folder). Three objects of
//     higher layers belong between them, and the project object of the run
//     inserts them (model::TOptionList::Insert) before any "OPTIONS.OPT" is
//     read, each at the place of the object named here:
//       Bilanz (balance)          at IndexOf(KalkKost())
//       LiquiOptions (balance)    at IndexOf(MoreInfo())
//       FMBEProperties (finance)  at IndexOf(BABSettings())
//     which gives the eleven in the order Time, CurrencyTab, Bilanz,
//     KalkKost, UserInfo, PropertyObject, LiquiOptions, MoreInfoOptions,
//     FMBEProperties, BABSettings, DrillDownData;
//  2. the variants (calc::TVari), which make the folders of slots 0 and 1;
//     KalkKost is kept per variant;
//  3. the default currencies of CurrencyTab (the euro and the D-Mark);
//  4. the six dimension lists (EKDims, GKDims, GKResDims, KADims, KTDims,
//     KSTDims) and the thirteen cubes (TCube below): cubes 0 to 3 in the
//     working folder, cubes 4 to 12 in the folder of the current variant
//     slot, registered with the variants, which move them between the slot
//     folders;
//  5. the cost-unit groups, the two parameter tables (each with the element
//     of its column "Standard" in its dimension list) and the price index;
//  6. the account list, the stock list (with its empty table "LAGER.DB"),
//     the global parameters, the unit list and the three trees (accounts,
//     cost centres, cost units) with their default trees;
//  7. the notes on the trees' nodes (TStruktInfo), no node selected.
// Nothing is read from a project: everything starts empty or at its defaults.
// The folders of the cubes' tables (the working folder and the current
// variant slot's) must take new files: when one does not, the constructor
// raises platform::Exception with a German text that names the first table
// of that folder, and no model comes to exist.
//
// The working folder's database alias TvrBase (Durability::Scratch), on
// which the cubes, trees and lists keep their tables, is the model's: it
// points at the model's folder from the start, and every object that keeps a
// table there gets it from the model. Two models never share an alias, so a
// model that is not current reads and writes its own tables.
//
// The current model. One model is the open project: CurrentModel(). The
// first model made becomes current, and a model stops being current when it
// goes; MakeCurrent switches. The global names (KAList(),
// GlobalParams(), UnitList(), KTParamList(), KSTParamList(), KTGroups(),
// Strukt(kind), KSTStrukt(), ...) are one-line doors to the current model.
// The horizon (Time) is the one place the project's period count comes from:
// the model hands it, or the count, to the objects it makes.
//
// The dialog base's assistant
// flag and the registry's "update tables" follow the same signal from their
// layers.
//
// The change watcher (Watcher()) is the model's own, with the project's edit
// permission: every object the model makes that marks changes gets it from
// the model, so a model read beside the open one keeps its own flags and
// permission. Listeners of the open project's changes (the main window)
// connect to the current model's watcher.
//
// Roles (roles.h): the parts of a calculation that the structure does not do
// itself are registered on the model by role; a calculation that needs a
// missing one raises calc::ECalcException.
//
// Signals: calcFormCreated when a calculation that runs alone made its own
// calculation form, so that a window can show it; checkStateChanged for the
// check list (group, item, state: 0 done, 1 open, 2 partly), which the account
// list keeps up to date; stockUseChanged when an account starts or stops
// drawing on a stock article, which the stock list counts.
//
// Only the user-interface thread uses the model.

#include "calc/calcform.h"
#include "model/alea.h"
#include "model/dimensions.h"
#include "model/horizon.h"
#include "model/preisrate.h"
#include "shell/watchit.h"
#include "platform/db/database.h"
#include "structure/globalparams.h"
#include "structure/kalist.h"
#include "structure/ktgroups.h"
#include "structure/paramlist.h"
#include "structure/roles.h"
#include "structure/stock.h"
#include "structure/strukt.h"
#include "structure/units.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace calc {
class ICubeStructure;
class TBABOptions;
class TDrillDown;
class TVari;
} // namespace calc

namespace model {
class TCurrencyTab;
class TKalkKost;
class TMoreInfo;
class TOptionList;
class TTime;
} // namespace model

namespace shell {
class TPropertyObject;
class TUserInfo;
} // namespace shell

namespace structure {

class TAccountPosting;
class TCostUnitCube;
class TCubeStructure;
class TDirectCosts;
class TStruktInfo;

// The thirteen cubes, by their index in the model set-up.
enum TCube : int {
    kEKCube = 0,   // "EK.DB": TEKObject at (cost unit, direct account)
    kGKCube,       // "GK.DB": TGKObject at (cost centre, structure account)
    kKTTabCube,    // "KTTAB.DB": TKTItem at (cost unit, parameter, column)
    kKSTTabCube,   // "KSTTAB.DB": TKSTItem at (cost centre, parameter, column)
    kEKZDCube,     // "EKZDS.DB": TAleaZD, coordinates as EKCube
    kGKZDCube,     // "GKZDS.DB": TAleaZD, coordinates as GKCube
    kKAZDCube,     // "KAZDS.DB": TAleaZD at (account)
    kKTZDCube,     // "KTZD.DB": TAleaZD, coordinates as KTTabCube
    kKSTZDCube,    // "KSTZD.DB": TAleaZD, coordinates as KSTTabCube
    kEKResuCube,   // "EKRESU.DB": TAleaRealList, coordinates as EKCube
    kGKResuCube,   // "GKRESU.DB": TAleaRealList at (cost centre, account or 0/1)
    kKTResuCube,   // "KTRESU.DB": TAleaRealList, coordinates as KTTabCube
    kKSTResuCube,  // "KSTRESU.DB": TAleaRealList, coordinates as KSTTabCube
    kCubeCount
};

class TPlanModel : public QObject {
    Q_OBJECT
public:
    using TDims = std::shared_ptr<model::TDimensionList>;

    // Makes every object of the set-up (see above) in the working folder;
    // the model becomes current when no other one is. The horizon starts at
    // its defaults with periodCount periods: every per-period object made
    // here has that length.
    explicit TPlanModel(const QString& workFolder, int periodCount = model::kDefaultPeriodCount);
    // Stops being current when it is.
    ~TPlanModel() override;
    TPlanModel(const TPlanModel&) = delete;
    TPlanModel& operator=(const TPlanModel&) = delete;

    // The working folder, with a trailing separator.
    const QString& WorkFolder() const { return m_workFolder; }
    // The folder of the project's own file, with a trailing separator; empty
    // while the project has none (a new one, the template). The project files
    // keep it; the file dialogs start there.
    const QString& FileFolder() const { return m_fileFolder; }
    void SetFileFolder(const QString& folder) { m_fileFolder = folder; }
    // The alias of the working folder's tables.
    platform::db::Database& TvrBase() { return m_tvrBase; }

    // The format version of the model in memory, which writers of versioned
    // records follow: kSetUpModelVersion after the set-up, 6 after a load.
    static constexpr std::uint8_t kSetUpModelVersion = 5;
    std::uint8_t ModelVersion() const { return m_modelVersion; }
    void SetModelVersion(std::uint8_t version) { m_modelVersion = version; }

    // --- the current model
    void MakeCurrent();
    bool IsCurrent() const;

    // The project's change watcher and edit permission.
    shell::TWatchIt& Watcher() { return m_watcher; }
    const shell::TWatchIt& Watcher() const { return m_watcher; }

    // --- option objects and variants
    model::TOptionList& Options() { return *m_options; }
    model::TTime& Time() { return *m_time; }
    const model::TTime& Time() const { return *m_time; }
    model::TCurrencyTab& CurrencyTab() { return *m_currencyTab; }
    // The money unit of captions: the settings' scale text and the project
    // currency's symbol ("TDM"), for model::AppendCurrencyUnit.
    QString CurrencyUnit() const;
    model::TKalkKost& KalkKost() { return *m_kalkKost; }
    model::TMoreInfo& MoreInfo() { return *m_moreInfo; }
    calc::TDrillDown& DrillDown() { return *m_drillDown; }
    shell::TUserInfo& UserInfo() { return *m_userInfo; }
    shell::TPropertyObject& PropertyObject() { return *m_propertyObject; }
    calc::TBABOptions& BABSettings() { return *m_babSettings; }
    calc::TVari& Vari() { return *m_vari; }

    // --- dimension lists and cubes
    const TDims& EKDims() const { return m_ekDims; }       // "KT", "EK"
    const TDims& GKDims() const { return m_gkDims; }       // "KST", "GK"
    const TDims& GKResDims() const { return m_gkResDims; } // "KST", "PARAM"
    const TDims& KADims() const { return m_kaDims; }       // "KA"
    const TDims& KTDims() const { return m_ktDims; }       // "KT", "PARAM", "PROP"
    const TDims& KSTDims() const { return m_kstDims; }     // "KST", "PARAM", "PROP"
    model::TAlea& Cube(TCube cube) const { return *m_cubes[std::size_t(cube)]; }

    // --- lists
    TKTGroupes& KTGroups() { return *m_ktGroups; }
    TKTParamList& KTParams() { return *m_ktParams; }
    TKSTParamList& KSTParams() { return *m_kstParams; }
    model::TPreisRate& PriceIndex() { return *m_priceIndex; }
    TKAList& Accounts() { return *m_accounts; }
    TGlobalParamList& GlobalParams() { return *m_globalParams; }
    TUnitList& Units() { return *m_units; }
    TRHBList& RHBList() { return *m_rhbList; }

    // --- trees
    TStrukt& Strukt(StructureKind kind) const { return *m_trees[std::size_t(kind)]; }
    // The notes on the trees' nodes (notes.h).
    TStruktInfo& StruktNotes() const { return *m_notes; }

    // --- roles (roles.h); nullptr unregisters. Not owned: a role must stay
    // registered only while it lives.
    void SetAccountPosting(IAccountPosting* role) { m_posting = role; }
    void SetAssetBooking(IAssetBooking* role) { m_assetBooking = role; }
    void SetCostUnitCube(ICostUnitCube* role) { m_costUnitCube = role; }
    void SetDirectCosts(IDirectCosts* role) { m_directCosts = role; }
    void SetNodeReports(INodeReports* role) { m_nodeReports = role; }
    void SetTableWindows(ITableWindows* role) { m_tableWindows = role; }
    // The model's own posting, cost-unit cube and direct costs: made and
    // registered with the model; a role registered later replaces them, and
    // RegisterOwnRoles puts them back.
    TAccountPosting& OwnAccountPosting() { return *m_ownPosting; }
    TCostUnitCube& OwnCostUnitCube() { return *m_ownCostUnitCube; }
    TDirectCosts& OwnDirectCosts() { return *m_ownDirectCosts; }
    void RegisterOwnRoles();
    // What the result cubes of a run read of this model.
    const calc::ICubeStructure& CubeStructure() const;
    // The registered roles, nullptr when missing.
    IDirectCosts* DirectCostsOrNull() const { return m_directCosts; }
    ITableWindows* TableWindowsOrNull() const { return m_tableWindows; }
    // The registered roles; a missing one raises calc::ECalcException.
    IAccountPosting& AccountPosting() const;
    IAssetBooking& AssetBooking() const;
    ICostUnitCube& CostUnitCube() const;
    IDirectCosts& DirectCosts() const;
    INodeReports& NodeReports() const;
    ITableWindows& TableWindows() const;

    // A calculation form of its own for a calculation that runs alone: made,
    // announced (calcFormCreated) and started with the maximum; closed when
    // the owner lets it go.
    calc::TOwnCalcForm OpenCalcForm(int maximum);

signals:
    void calcFormCreated(calc::TCalcForm* form);
    void checkStateChanged(int group, int item, int state);
    void stockUseChanged(int articleId, int delta);
    // The bookings of a node changed data: the opening balance, which lies
    // above the structure, is recomputed from the data by whoever owns it.
    // form: the window that asks, the owner of the question.
    void openingBalanceUpdateWanted(const QObject* form);

private:
    void MakeCubes(const QString& variantFolder);
    // Raises, naming the first table of the folder, when a cube's folder
    // cannot take new files.
    void RequireWritableCubeFolders() const;

    QString m_workFolder;
    QString m_fileFolder;
    // Before every object with a table on it: it goes after them.
    platform::db::Database m_tvrBase{platform::db::Durability::Scratch};
    // Before every object below: they mark it, up to their last moment.
    shell::TWatchIt m_watcher;

    std::unique_ptr<model::TOptionList> m_options;
    model::TTime* m_time = nullptr;
    model::TCurrencyTab* m_currencyTab = nullptr;
    model::TKalkKost* m_kalkKost = nullptr;
    model::TMoreInfo* m_moreInfo = nullptr;
    calc::TDrillDown* m_drillDown = nullptr;
    shell::TUserInfo* m_userInfo = nullptr;
    shell::TPropertyObject* m_propertyObject = nullptr;
    calc::TBABOptions* m_babSettings = nullptr;
    std::uint8_t m_modelVersion = kSetUpModelVersion;

    TDims m_ekDims, m_gkDims, m_gkResDims, m_kaDims, m_ktDims, m_kstDims;
    std::array<std::unique_ptr<model::TAlea>, kCubeCount> m_cubes;
    // After the cubes: it closes their tables and removes the slot folders
    // when it goes, so it goes before them.
    std::unique_ptr<calc::TVari> m_vari;

    std::unique_ptr<TKTGroupes> m_ktGroups;
    std::unique_ptr<TKTParamList> m_ktParams;
    std::unique_ptr<TKSTParamList> m_kstParams;
    std::unique_ptr<model::TPreisRate> m_priceIndex;
    std::unique_ptr<TUnitList> m_units;
    std::unique_ptr<TGlobalParamList> m_globalParams;
    std::unique_ptr<TKAList> m_accounts;
    std::unique_ptr<TRHBList> m_rhbList;
    // Last: their nodes are named by the lists above, and they go first.
    std::array<std::unique_ptr<TStrukt>, 3> m_trees;
    // They name nodes of the trees: they go before them.
    std::unique_ptr<TStruktInfo> m_notes;

    std::unique_ptr<TDirectCosts> m_ownDirectCosts;
    std::unique_ptr<TAccountPosting> m_ownPosting;
    std::unique_ptr<TCostUnitCube> m_ownCostUnitCube;
    std::unique_ptr<TCubeStructure> m_cubeStructure;

    IAccountPosting* m_posting = nullptr;
    IAssetBooking* m_assetBooking = nullptr;
    ICostUnitCube* m_costUnitCube = nullptr;
    IDirectCosts* m_directCosts = nullptr;
    INodeReports* m_nodeReports = nullptr;
    ITableWindows* m_tableWindows = nullptr;
};

// The open project; raises platform::Exception when no model exists.
TPlanModel& CurrentModel();
// Whether a model is current.
bool HasCurrentModel();
// The open project's file folder (TPlanModel::FileFolder), where the file
// dialogs start; empty while no model is open or it has no file of its own.
QString CurrentFileFolder();

// The current model's objects, each a door like KAList().
shell::TPropertyObject& PropertyObject();
shell::TUserInfo& UserInfo();
calc::TBABOptions& BABSettings();
// The current model's working folder, with a trailing separator.
const QString& PrjPath();

// The structure calculation of the whole-model run and the key figures:
// empties DirectCostList; without a form and with flags bit 0x04 makes its
// own calculation form (maximum: (cost-centre nodes + cost-unit nodes + 1,
// + 2 when the global parameters refer to cost-centre parameters, + 2 when to
// cost-unit parameters) x 10); calculates the global parameters (with the
// form, without result tables, flags 0); calculates the cost-unit tree, then
// the cost-centre tree; with flags bit 0x01 and at least one direct account
// distributes the direct costs; closes its own form (also when a step
// raises).
void CalculateStructures(TPlanModel& model, calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags);

} // namespace structure
