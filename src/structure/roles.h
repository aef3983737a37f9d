#pragma once
// The parts of a calculation that the structure calls but does not do itself,
// each an abstract class that its owner registers on the model by role
// (TPlanModel::SetAssetBooking and so on). The model owns and registers its
// own posting, cost-unit cube and direct costs; a role registered from
// outside is not owned and must stay registered only while it lives.
//
// Two kinds of role:
//  - the dependency points to a higher layer: the asset register's booking
//    of a cost centre (finance), the result-table window of the global
//    parameters (user interface);
//  - a step of the structure or of the result tables that another object
//    does: the posting of account values into the result tables, the
//    cost-unit cube, the list and the distribution of direct costs, the
//    parameter tables and cost reports of a node.
// A calculation that needs a role which is not registered raises
// calc::ECalcException ("Die Berechnung kann nicht ausgeführt werden: ...
// fehlt."); it never skips the step. A calculation that does not need the
// step does not ask for it: without result tables nothing is posted and no
// cost-unit cube is filled, without direct accounts nothing is distributed.
//
// Notifications that change no calculated value (the check list, the use
// counts of stock articles) are Qt signals of the model instead; without a
// listener they go unheard.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace calc {
class TCalcForm;
class TCalcResults;
class TKumuFeld;
struct TTitleObject;
} // namespace calc

namespace model {
class TRealList;
}

namespace structure {

class TKSTInhalt;
class TKTInhalt;
class TTabInhalt;

// The posting routines of the account values of a leaf into the result
// tables of the run (and, for cost units, the recording of direct costs that
// go on to cost centres). Needed for every used account with a series of a
// leaf when result tables are given; a cost unit's account whose item sends
// its amounts on to cost centres needs it also without result tables.
class IAccountPosting {
public:
    virtual ~IAccountPosting();
    virtual void PostCostCentreAccount(TKSTInhalt& contents, int accountPosition, const model::TRealList& series,
                                       calc::TCalcResults* results) = 0;
    virtual void PostCostUnitAccount(TKTInhalt& contents, int accountPosition, const model::TRealList& series,
                                     calc::TCalcResults* results) = 0;
};

// The asset register's booking of a leaf cost centre: on the first pass of
// the run the row named after the cost centre under row 1 of the result
// tables 0 and 5, the next-row counters, and the bookings of the cost
// centre's assets, which fill the imputed depreciation and interest (two
// zero series on entry). Needed by every leaf cost centre that books its
// accounts.
class IAssetBooking {
public:
    virtual ~IAssetBooking();
    virtual void BookCostCentre(TKSTInhalt& contents, calc::TCalcResults* results, model::TRealList& depreciation,
                                model::TRealList& interest) = 0;
};

// The cost-unit cube (report 8) of the result tables. Needed by every leaf
// cost unit that books its accounts with result tables.
class ICostUnitCube {
public:
    virtual ~ICostUnitCube();
    // Whether the result tables hold the cube.
    virtual bool HasCostUnitCube(calc::TCalcResults* results) = 0;
    // AddToKTNodeAndAncestors: the weight into the cube for the node and each
    // of its ancestors under the group.
    virtual void AddToKTNodeAndAncestors(calc::TCalcResults* results, TKTInhalt& contents, std::int32_t groupId,
                                         const model::TRealList& weight) = 0;
};

// DirectCostList and the distribution of direct costs onto cost centres.
class IDirectCosts {
public:
    virtual ~IDirectCosts();
    // Empties DirectCostList (the start of every structure calculation).
    virtual void Clear() = 0;
    // TKSTInhalt.DistributeDirectCosts on the contents (the cost-centre root
    // for the whole tree).
    virtual void Distribute(TKSTInhalt& contents, calc::TCalcForm* calcForm, calc::TCalcResults* results) = 0;
};

// The parameter table and the cost report of a node.
class INodeReports {
public:
    virtual ~INodeReports();
    // TTabInhalt.ShowParamTable (mode 1 or 2).
    virtual void ShowParamTable(TTabInhalt& contents, int mode) = 0;
    // The same parameter table returned instead of shown; nullptr when the
    // calculation was cancelled or the table has no rows.
    virtual std::unique_ptr<calc::TKumuFeld> BuildParamField(TTabInhalt& contents, int mode) = 0;
    // The cost report of a cost centre or a cost unit (mode 3 or 4): shown
    // (show) or returned.
    virtual std::unique_ptr<calc::TKumuFeld> CostReport(TKSTInhalt& contents, int mode, bool show) = 0;
    virtual std::unique_ptr<calc::TKumuFeld> CostReport(TKTInhalt& contents, int mode, bool show) = 0;
};

// The result-table windows of the user interface.
class ITableWindows {
public:
    virtual ~ITableWindows();
    // Whether ShowTable can show a window (the user interface registered its
    // window factory). Commands that show a table are disabled while not.
    virtual bool CanShowTables() const = 0;
    // A result table window of that kind (17: a node table, 18: a free
    // table) with the title.
    virtual void ShowTable(int windowKind, const QString& title, std::unique_ptr<calc::TKumuFeld> table) = 0;
    // The same with captions over blocks of columns (the periods over their
    // variant columns). Windows without such captions show the table alone.
    virtual void ShowTableWithGroupTitles(int windowKind, const QString& title,
                                          std::unique_ptr<calc::TKumuFeld> table,
                                          const std::vector<calc::TTitleObject>& groupTitles);
};

} // namespace structure
