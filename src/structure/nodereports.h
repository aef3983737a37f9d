#pragma once
// The parameter tables and cost reports of one node (TNodeReports, the
// model's INodeReports role), the table builders of the tree roots, and the
// question whether result tables can be shown at all.
//
// Each report first calculates what the node's values depend on, without
// result tables, under a calculation form of its own (the model's
// OpenCalcForm) or the one given:
//  - flags 0x4A (globals first 0x40, show the nodes 0x08, and 0x02); the progress
//    maximum is the nodes of the node's tree from the node on
//    (node count - absolute index + 1); when the global parameters refer to
//    cost-unit parameters it grows by 2, otherwise flag 0x10 skips them in
//    the globals' calculation; the same for cost-centre parameters with 0x20
//    (the cost-centre report adds neither flag when the globals refer to no
//    node parameters at all).
//    The cost-centre report adds the cost-unit nodes when direct accounts
//    exist. The form runs with ten times the maximum;
//  - the global parameters are calculated with the form and the flags;
//  - the parameter table calculates the node's subtree, the cost-unit report
//    the same with account postings (0x01); the cost-centre report empties
//    DirectCostList, calculates the global parameters again, and with direct
//    accounts calculates the cost-unit tree (which records the direct costs)
//    and the whole cost-centre tree without form and flags (the parameter
//    totals of its root), then the node's subtree with postings, then
//    distributes the direct costs without result tables.
// A cancelled calculation builds nothing. Otherwise a table with one column
// per planning period (captions TTime::PeriodToText) is filled from the top
// level by the row builder of the report; rows that are all zero or empty go
// when the model's settings suppress zero rows.
//
// Rows (names exact, the currency unit is " [" scale prefix symbol "]"):
//  parameter table: "KT : "/"KST : " + node text; a row per parameter of the
//    list ("name [unit]"); with more than one column a row per column, under
//    it the parameters with values in that column. On a leaf a parameter
//    hidden in tables or an unused cell adds nothing. The parameter's row
//    under the heading sums its columns; a category-1 parameter with values
//    in several columns has that sum divided by their number. Mode 2 adds
//    the children under the heading.
//  cost-centre report: "KST : " + text + unit; under it
//    "Kalkulatorische Kosten" with "Kalkulatorische Abschreibungen" and
//    "Kalkulatorische Zinsen" (GKResuCube (node, 0) and (node, 1)); the
//    direct accounts with a non-zero series under
//    "Summe Direkte Kosten/Erlöse"; the structure accounts whose item is used
//    (on a branch: all) with a non-zero series under
//    "Summe Strukturkosten/-erlöse". Revenues are negated; every value goes
//    into its row, its sum row and the heading. Mode 4 adds the children
//    under the heading.
//  cost-unit report: per direct account whose item is used (on a branch:
//    all) with a non-zero series (EKResuCube), under a heading "KT : " + text
//    + unit made at the first one; revenues negated; mode 4 adds the children
//    under the heading, or under the node's own parent row when it has none.
// Titles: "Parameter für Kostenträger|Kostenstelle \"text\"",
// "Kosten/Erlöse von Kostenstelle \"text\"",
// "Direkte Kosten/Erlöse von Kostenträger \"text\"". A parameter table
// without rows, and a shown cost report with fewer than 2 rows, is dropped.
// Shown tables go to the model's table windows (kind 17); showing without
// that role raises calc::ECalcException, and while the role cannot show
// nothing is calculated or built. The parameter table's evaluation posts
// nothing (kCalcParamTable).

#include "structure/roles.h"

#include <memory>

namespace calc {
class TCalcForm;
class TKumuFeld;
} // namespace calc

namespace structure {

class TKSTInhalt;
class TKTInhalt;
class TPlanModel;
class TTabInhalt;

// The table-window kind of node tables.
inline constexpr int kNodeTableWindowKind = 17;

// Whether the current model can show result tables: a table-windows role is
// registered on it and that role can show (its window factory exists).
// False without a current model. Buttons and commands that show a table are
// enabled only while this holds.
bool CanShowTables();

class TNodeReports : public INodeReports {
public:
    explicit TNodeReports(TPlanModel& model);
    ~TNodeReports() override;

    // --- INodeReports
    void ShowParamTable(TTabInhalt& contents, int mode) override;
    std::unique_ptr<calc::TKumuFeld> BuildParamField(TTabInhalt& contents, int mode) override;
    std::unique_ptr<calc::TKumuFeld> CostReport(TKSTInhalt& contents, int mode, bool show) override;
    std::unique_ptr<calc::TKumuFeld> CostReport(TKTInhalt& contents, int mode, bool show) override;

    // The same with the calculation reporting to a form that is already
    // running (left open); nullptr makes one of the model's for the length
    // of the calculation.
    std::unique_ptr<calc::TKumuFeld> ParamTable(TTabInhalt& contents, int mode, bool show, calc::TCalcForm* form);
    std::unique_ptr<calc::TKumuFeld> CostCentreReport(TKSTInhalt& contents, int mode, bool show,
                                                      calc::TCalcForm* form);
    // Nothing, and nothing calculated, while there is no direct account.
    std::unique_ptr<calc::TKumuFeld> CostUnitReport(TKTInhalt& contents, int mode, bool show,
                                                    calc::TCalcForm* form);

private:
    TPlanModel& m_model;
};

// The tables of the tree roots (the HTML export and the main window's
// commands). Each needs the model's node-reports role, and showing needs its
// table windows.
// Cost report of the cost-centre root with its subtree, returned.
std::unique_ptr<calc::TKumuFeld> BuildKSTCostsField(TPlanModel& model);
// Calculates the cost-centre tree (no flags) and returns the parameter table
// of its root with its subtree.
std::unique_ptr<calc::TKumuFeld> BuildKSTParamField(TPlanModel& model);
// Shows the cost report of the cost-unit root alone.
void ShowKTDirectCosts(TPlanModel& model);
// With show, shows the parameter table of the cost-unit root alone; without,
// only calculates the cost-unit tree (no flags).
void ShowKTParamTable(TPlanModel& model, bool show);
// Cost report of the cost-unit root with its subtree, returned.
std::unique_ptr<calc::TKumuFeld> BuildKTDirectCostsField(TPlanModel& model);
// Calculates the cost-unit tree and returns the parameter table of its root
// with its subtree.
std::unique_ptr<calc::TKumuFeld> BuildKTParamField(TPlanModel& model);

} // namespace structure
