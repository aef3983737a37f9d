#pragma once
// What the contents of cost-centre and cost-unit nodes (tabinhalt.h,
// kstinhalt.h, ktinhalt.h) need from the rest of the program, each as one
// small seam that start-up wiring installs. Every seam has a harmless
// default until then: no cubes, no accounts, no trees, no global
// parameters, factor 1, never cancelled, no windows, no bookings, no reports.
//
// Seams and who answers them:
//  - ContentCubes: the thirteen value cubes and the dimension lists of the
//    model set-up.
//  - AccountSource: the account list KAList (the accounts of one kind in list
//    order, their flags, formulas and global time dynamics, and the link
//    counts of their node records).
//  - StructureTrees: the structure windows (a node's record by id, the number
//    of nodes, the tree for the pickers).
//  - GlobalParamValues: the global parameter list (the calculated values of
//    a global parameter named by a formula).
//  - PriceIndex: the project's price index.
//  - CalcRunHooks: the cancel flag and the calculation window.
//  - BookingHooks: the posting of account values into the result tables, the
//    asset register's bookings of a cost centre, and the cost-unit cube.
//  - ReportHooks: the parameter tables and cost reports of a node.
//  - DistributeDirectCostsHook: the distribution of direct costs onto cost
//    centres.
// Installing replaces the previous seam; pointers are not owned and must
// outlive their use (install nullptr or {} before they go).

#include "calc/kumufeld.h"
#include "model/aleaobject.h"
#include "model/handles.h"
#include "model/sourcerec.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace calc {
class TCalcForm;
class TCalcResults;
} // namespace calc

namespace model {
class TAlea;
class TDimensionList;
class TPreisRate;
class TTree;
} // namespace model

namespace structure {

class TNodeData;
class TTabInhalt;
class TKSTInhalt;
class TKTInhalt;

// Structure kinds.
inline constexpr int kKindCostCentres = 0;
inline constexpr int kKindAccounts = 1;
inline constexpr int kKindCostUnits = 2;

// Account kinds.
inline constexpr int kAccountKey = 0;
inline constexpr int kAccountDirect = 1;
inline constexpr int kAccountStructure = 2;
inline constexpr int kAccountNeutral = 3;

// ---------------------------------------------------------------- cubes
struct TContentCubes {
    model::TAlea* ekCube = nullptr;      // TEKObject at (cost unit, account)
    model::TAlea* gkCube = nullptr;      // TGKObject at (cost centre, account)
    model::TAlea* ktTabCube = nullptr;   // TKTItem at (cost unit, parameter, column)
    model::TAlea* kstTabCube = nullptr;  // TKSTItem at (cost centre, parameter, column)
    model::TAlea* ekZDCube = nullptr;    // TAleaZD, coordinates as EKCube
    model::TAlea* gkZDCube = nullptr;    // TAleaZD, coordinates as GKCube
    model::TAlea* ktZDCube = nullptr;    // TAleaZD, coordinates as KTTabCube
    model::TAlea* kstZDCube = nullptr;   // TAleaZD, coordinates as KSTTabCube
    model::TAlea* ekResuCube = nullptr;  // TAleaRealList at (cost unit, account)
    model::TAlea* gkResuCube = nullptr;  // TAleaRealList at (cost centre, account or 0/1)
    model::TAlea* ktResuCube = nullptr;  // TAleaRealList, coordinates as KTTabCube
    model::TAlea* kstResuCube = nullptr; // TAleaRealList, coordinates as KSTTabCube
    model::TDimensionList* ekDims = nullptr;    // "KT", "EK"
    model::TDimensionList* gkDims = nullptr;    // "KST", "GK"
    model::TDimensionList* gkResDims = nullptr; // "KST", "PARAM"
    model::TDimensionList* ktDims = nullptr;    // "KT", "PARAM", "PROP"
    model::TDimensionList* kstDims = nullptr;   // "KST", "PARAM", "PROP"
};
const TContentCubes& ContentCubes();
void SetContentCubes(const TContentCubes& cubes);

// ---------------------------------------------------------------- accounts
// The accounts of one kind, positions counting from 0 in list order.
class TAccountSource {
public:
    virtual ~TAccountSource();
    virtual int GetCount(int kind) const = 0;
    // -1 outside.
    virtual std::int32_t GetAccountId(int kind, int position) const = 0;
    // The position of the account that a formula names by this object (the
    // handle object of an account's tree node), -1 when it is no account of
    // that kind.
    virtual int IndexOfItem(int kind, const model::THandleObject* item) const = 0;
    // The list entry's time-dynamics flag.
    virtual bool IsZDMode(int kind, int position) const = 0;
    // "&Preissteigerung verwenden".
    virtual bool UsesPriceIndex(int kind, int position) const = 0;
    // The account's formula (references as handles).
    virtual model::TSourceRec GetFormula(int kind, int position) const = 0;
    // The account's own (global) time dynamics, nullptr outside.
    virtual std::unique_ptr<model::TAleaZD> GetGlobalZD(int kind, int position) const = 0;
    // TKAList.ChangeLinkCount: the LinkCount of the account's node record
    // moves by delta (the number of nodes that book the account).
    virtual void ChangeLinkCount(int kind, std::int32_t id, int delta) = 0;
};
TAccountSource* AccountSource();
void SetAccountSource(TAccountSource* source);

// ---------------------------------------------------------------- trees
class TStructureTrees {
public:
    virtual ~TStructureTrees();
    // TStruktForm.FindNodeById on the tree of the kind: the node's record, or
    // nullptr.
    virtual TNodeData* FindNodeData(int structureKind, std::int32_t id) const = 0;
    // The number of nodes of the tree.
    virtual int GetNodeCount(int structureKind) const = 0;
    // The tree itself (for the node pickers), or nullptr.
    virtual const model::TTree* GetTree(int structureKind) const = 0;
};
TStructureTrees* StructureTrees();
void SetStructureTrees(TStructureTrees* trees);

// ---------------------------------------------------------------- global parameters
// A copy of the calculated values of the global parameter that the object
// is, when it is one in GlobalParams; nullptr for any other object.
using TGlobalParamValuesFunc = std::function<std::unique_ptr<model::TRealList>(const model::THandleObject* item)>;
void SetGlobalParamValues(TGlobalParamValuesFunc func);
std::unique_ptr<model::TRealList> GlobalParamValues(const model::THandleObject* item);

// ---------------------------------------------------------------- price index
void SetPriceIndex(const model::TPreisRate* index);
// The factor of a period; 1 without an index.
platform::Extended PriceFactor(int period);

// ---------------------------------------------------------------- calculation run
struct TCalcRunHooks {
    // CalcCancelled.
    std::function<bool()> cancelled;
    // Creates and starts the calculation window with the maximum.
    std::function<calc::TCalcForm*(int maximum)> openWindow;
    // Shows a message in the window and advances its progress.
    std::function<void(calc::TCalcForm* form, const QString& text, int advance)> showStep;
    // Closes and frees a window made by openWindow.
    std::function<void(calc::TCalcForm* form)> closeWindow;
};
void SetCalcRunHooks(TCalcRunHooks hooks);
const TCalcRunHooks& CalcRunHooks();
// The cancel flag; false without a hook.
bool IsCalcCancelled();

// ---------------------------------------------------------------- bookings
// The posting handler of one account of a leaf (series non-empty, item used).
using TPostingHandler = std::function<void(TTabInhalt& contents, int accountPosition, const model::TRealList& series,
                                           calc::TCalcResults* results)>;
struct TBookingHooks {
    TPostingHandler kstPosting; // cost centres (structure accounts)
    TPostingHandler ktPosting;  // cost units (direct accounts)
    // A leaf cost centre's asset schedules: on the first pass of the run the
    // row named after the cost centre under row 1 of tables 0 and 5, the
    // next-row counters, and the asset register's booking, which fills the
    // imputed depreciation and interest (two zero series on entry).
    std::function<void(TKSTInhalt& contents, calc::TCalcResults* results, model::TRealList& depreciation,
                       model::TRealList& interest)>
        kstAssetBooking;
    // Whether the result tables hold the cost-unit cube (report 8).
    std::function<bool(calc::TCalcResults* results)> hasCostUnitCube;
    // AddToKTNodeAndAncestors: the weight into the cost-unit cube for the node
    // and each of its ancestors under the group.
    std::function<void(calc::TCalcResults* results, TKTInhalt& contents, std::int32_t groupId,
                       const model::TRealList& weight)>
        addToKTNodeAndAncestors;
};
void SetBookingHooks(TBookingHooks hooks);
const TBookingHooks& BookingHooks();

// ---------------------------------------------------------------- reports
struct TReportHooks {
    // TTabInhalt.ShowParamTable (mode 1 or 2).
    std::function<void(TTabInhalt& contents, int mode)> showParamTable;
    // The cost report of a cost centre or a cost unit (mode 3 or 4): shown
    // (show) or returned.
    std::function<std::unique_ptr<calc::TKumuFeld>(TKSTInhalt& contents, int mode, bool show)> kstCostReport;
    std::function<std::unique_ptr<calc::TKumuFeld>(TKTInhalt& contents, int mode, bool show)> ktCostReport;
};
void SetReportHooks(TReportHooks hooks);
const TReportHooks& ReportHooks();

// TKSTInhalt.DistributeDirectCosts (calculation window, result tables).
using TDistributeDirectCostsFunc =
    std::function<void(TKSTInhalt& contents, calc::TCalcForm* form, calc::TCalcResults* results)>;
void SetDistributeDirectCostsHook(TDistributeDirectCostsFunc func);
const TDistributeDirectCostsFunc& DistributeDirectCostsHook();

} // namespace structure
