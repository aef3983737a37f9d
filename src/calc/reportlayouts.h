#pragma once
// The layouts of the standard reports 0 to 16: the empty result of each
// report with its fixed rows, made before the calculation books into it. The
// row numbers are the contract between a report and the steps that book into
// it: rows are added parent first, children in order, so that the number a
// row gets from TKumuFeld::AddRow is also its position in the expanded table,
// and the steps address rows by those numbers. Every caption carries the
// money unit of the items (model::AppendCurrencyUnit with
// ILayoutItems::CurrencyUnit), also the captions taken from names of model
// items. Columns are not made here: the registry gives a new
// table its column titles (TVari::SetColumnTitles).
//
//   report  result       rows
//    0      table        1 "GESAMT"; 2 "Anlagen im Bau"; with manual tangible
//                        assets in the opening balance 3 "Altanlagen aus
//                        Anfangsbilanz" and 4... one per old-asset group
//    1      BAB cube     every leaf of the cost-centre tree, in index order
//    2-4,7,9,16          fixed rows only
//    5      table        1 "GESAMT", 2 "Anlagen im Bau"
//    6      table        rows 1-4, then the account tree from row 5 on: the
//                        node at pre-order position k is row 5 + k
//    8      cost-unit    every node of the cost-unit tree, in index order
//           cube
//   10-12   table        1 "GESAMT"
//   13      table        1 "GESAMT", 2 "Tilgungen", 3 "Zinsen"
//   14, 15  table        1 "GESAMT", 2 "Kontokorrent"; with liabilities to
//                        banks in the opening balance 3... one per existing
//                        loan
// In report 16 the row "planmäßige Darlehenstilgung" (11) hangs under row 10
// "./. Ausgaben, die keine Aufwendungen sind": under row 9 it would come
// before row 10 in the expanded table and the two numbers would part.
//
// The builder chain (TReportLayouts): each builder marks its own report's
// layout as built first, then makes its result. The BAB builder (1) then
// builds the layouts of 0, 16 and 2 to 9; the cost-unit builder (8) builds 1;
// the builders of 0, 2, 3, 4, 6, 7, 9, 10, 11, 12 and 16 build 1 before they
// answer. The registry builds a report only while it is not marked, so the
// chain ends, and building any of 0 to 4, 6 to 12 or 16 builds 0 to 9 and
// 16. Reports 5, 13, 14 and 15 build only themselves.
//
// The model's items reach the layouts through ILayoutItems, which a higher
// layer fills from the trees, the opening balance and its options. Items of
// parts that a project does without come as empty lists; the fixed rows are
// always there.

#include "model/currency.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace model {
class TNode;
}

namespace calc {

class TKumuFeld;
class TBABCube;
class TKTCube;

// The report numbers 0 to 16.
enum TReportNumber : int {
    kReportAnlagevermoegen = 0,
    kReportBAB = 1,
    kReportBetriebsergebnis = 2,
    kReportPlanbilanz = 3,
    kReportGuV = 4,
    kReportInvestitionsplan = 5,
    kReportKostenarten = 6,
    kReportKapitalfluss = 7,
    kReportKostentraeger = 8,
    kReportLiquiditaet = 9,
    kReportBeitraege = 10,
    kReportFoerdermittel = 11,
    kReportKredite = 12,
    kReportSchuldendienst = 13,
    kReportTilgungsplan = 14,
    kReportZinsplan = 15,
    kReportAusgabewirksam = 16,
};
inline constexpr int kReportCount = 17;

// Whether the report's result is a TKumuFeld (every report 0 to 16 but the
// cubes 1 and 8).
bool IsTableReport(int number);

// A node of a structure tree, in a list of the whole tree in pre-order (the
// root first). Its position in the list is its index in the tree.
struct TLayoutNode {
    std::int32_t id = 0;  // the node id
    int parent = -1;      // the parent's position in the list; -1 for the root
    QString name;         // the node's text
    std::int32_t kind = 0;  // cost centres: the cost-centre kind; else 0
    std::int32_t group = 0; // cost units: the cost-unit group id; else 0
    // The node itself when the list was read from a structure tree: the
    // cubes take their members by node (TBABCube::AddCostCentreElement,
    // TKTCube::AddCostUnitElement). nullptr in lists made otherwise.
    const model::TNode* treeNode = nullptr;
};

// The list of a structure tree: root and its subtree in pre-order, each
// with its caption as name, its parent's position and treeNode; fill (when
// given) adds what only the structure knows (id, kind, group). Empty for a
// missing root.
std::vector<TLayoutNode> LayoutNodes(const model::TNode* root,
                                     const std::function<void(const model::TNode&, TLayoutNode&)>& fill = {});

// A node handed to the cube side: its index in the tree and its entry.
struct TCubeMember {
    int index = 0;
    const TLayoutNode* node = nullptr;
};

// What the layouts take from the model. Each list is asked for only by the
// builder that needs it, once per build.
class ILayoutItems {
public:
    virtual ~ILayoutItems();
    // The opening balance has manual tangible assets (TBilanz.GetSachanlagen
    // (1) != 0): report 0 gets the old-asset rows.
    virtual bool HasManualTangibleAssets() const = 0;
    // The names of the old-asset groups of the balance options
    // (TBilanz.GetAfaObjects), in list order.
    virtual QStringList OldAssetGroups() const = 0;
    // The opening balance has manual liabilities to banks
    // (TBilanz.GetVBKKreditinstitute (1) != 0): reports 14 and 15 get the rows
    // of the existing loans.
    virtual bool HasBankLiabilities() const = 0;
    // The names of the existing loans of the balance options
    // (TBilanz.GetKreditObjects), in list order.
    virtual QStringList ExistingLoans() const = 0;
    // The three structure trees, each in pre-order, root first; empty for a
    // tree without nodes.
    virtual std::vector<TLayoutNode> AccountTree() const = 0;
    virtual std::vector<TLayoutNode> CostCentreTree() const = 0;
    virtual std::vector<TLayoutNode> CostUnitTree() const = 0;
    // The money unit of the captions: the settings' scale text and the
    // project currency's symbol.
    virtual QString CurrencyUnit() const = 0;
};

// The items as plain lists, filled by whoever has them all at hand (and by
// tests and benchmarks).
struct TLayoutItemLists final : ILayoutItems {
    TLayoutItemLists() = default;
    explicit TLayoutItemLists(QString unit) : currencyUnit(std::move(unit)) {}

    bool manualTangibleAssets = false;
    QStringList oldAssetGroups;
    bool bankLiabilities = false;
    QStringList existingLoans;
    std::vector<TLayoutNode> accounts;
    std::vector<TLayoutNode> costCentres;
    std::vector<TLayoutNode> costUnits;
    QString currencyUnit = model::kEuroSign; // a project's without a scale text

    bool HasManualTangibleAssets() const override { return manualTangibleAssets; }
    QStringList OldAssetGroups() const override { return oldAssetGroups; }
    bool HasBankLiabilities() const override { return bankLiabilities; }
    QStringList ExistingLoans() const override { return existingLoans; }
    std::vector<TLayoutNode> AccountTree() const override { return accounts; }
    std::vector<TLayoutNode> CostCentreTree() const override { return costCentres; }
    std::vector<TLayoutNode> CostUnitTree() const override { return costUnits; }
    QString CurrencyUnit() const override { return currencyUnit; }
};

// What the builders need of the report registry: the built marks, the
// building of other reports' layouts and the report objects of the cubes,
// which know their cube classes.
class ILayoutTables {
public:
    virtual ~ILayoutTables();
    // TCalcTable.SetLayoutBuilt: bit 0 of the report's table object.
    virtual void SetLayoutBuilt(int number, bool flag) = 0;
    // TCalcTable.BuildLayout: slot 8 of the report's table object, which
    // calls the report's builder only while the report is not marked.
    virtual void BuildLayout(int number) = 0;
    // Report 1: a new BAB cube (TBABCube.Create) with
    // TBABCube.AddCostCentreElement for each leaf in the order given, kept by
    // report 1's table object from now on (which frees the cube it held);
    // answers the cube. The builder answers the same cube, which the table
    // object therefore takes back as its result without freeing it.
    virtual TBABCube* NewBABCube(const std::vector<TCubeMember>& leaves) = 0;
    // Report 8: the same with a new TKTCube and TKTCube.AddCostUnitElement for
    // each node in the order given.
    virtual TKTCube* NewKTCube(const std::vector<TCubeMember>& nodes) = 0;
};

// The empty table of one report with its rows, without the chain: nullptr
// for the cubes 1 and 8 and for numbers outside 0 to 16. Raises
// ECalcException for an account tree that is not a pre-order list with one
// root (report 6); nothing is made then.
std::unique_ptr<TKumuFeld> MakeReportTable(int number, const ILayoutItems& items);

// The leaves of a tree in index order and every node of it, as the cubes of
// reports 1 and 8 take them. The members point into the list.
std::vector<TCubeMember> CostCentreLeaves(const std::vector<TLayoutNode>& tree);
std::vector<TCubeMember> CostUnitNodes(const std::vector<TLayoutNode>& tree);

// The layout builders of the registry (its OnBuildLayout callbacks), with
// the chain. The registry calls the one for its report while the report is
// not marked as built.
class TReportLayouts {
public:
    // Both must outlive the builders.
    TReportLayouts(ILayoutTables& tables, const ILayoutItems& items);

    // The builder of a table report (IsTableReport): marks the report, makes
    // its table, builds report 1 where the chain says so, answers the table.
    // nullptr for any other number, which is not marked.
    std::unique_ptr<TKumuFeld> BuildTable(int number);
    // The builder of report 1: marks it, makes the BAB cube (kept by report
    // 1's table object), builds 0, 16, 2, 3, 4, 5, 6, 7, 8, 9; answers the
    // cube.
    TBABCube* BuildBABCube();
    // The builder of report 8: marks it, makes the cost-unit cube (kept by
    // report 8's table object), builds 1; answers the cube.
    TKTCube* BuildKTCube();

private:
    ILayoutTables& m_tables;
    const ILayoutItems& m_items;
};

// SetBilanzTableRows: the next-row counters set at the start of every variant
// pass, each the number of the last row already used. The run hands the two
// asset counters to the asset register (SetAVTableRows) and the loan counter
// to the transaction database (SetKreditTableRow).
struct TBilanzTableRows {
    int assetRow0 = 2; // report 0: 3 + old-asset groups with manual tangible assets, else 2
    int assetRow5 = 2; // report 5: always 2
    int loanRow = 2;   // reports 14 and 15: 2 + existing loans with bank liabilities, else 2

    bool operator==(const TBilanzTableRows&) const = default;
};
TBilanzTableRows BilanzTableRows(const ILayoutItems& items);

} // namespace calc
