#pragma once
// The contents of cost-centre and cost-unit nodes (TKSTInhalt, TKTInhalt
// derive from it): the evaluation of a node's parameter cells and bookable
// accounts, and the roll-up of the leaves' results into every ancestor.
//
// Cubes. A contents object works on four cubes chosen by its class (item
// cube, parameter result cube, parameter time-dynamics cube, parameter list)
// and, by its booking kind, on three account cubes (1 cost units: EKCube,
// EKResuCube, EKZDCube; 2 cost centres: GKCube, GKResuCube, GKZDCube).
// Parameter cells are addressed as (node id, parameter id, column id),
// accounts as (node id, account id).
//
// Calculation. Calculate on the root of a tree calculates the whole tree:
// the contents of the nodes from the root down to the node being calculated
// are alive at once and linked child to parent. Each leaf evaluates its cells
// (and with flag 0x01 posts its accounts) and adds its series straight into
// every ancestor; a branch writes its sums (for a category-1 parameter, the
// mean over the leaves that use the cell) to the result cube once its leaves
// are done. Each cell and account is evaluated at most once per node and
// calculation: the calculated marks of the items and the run matrix are the
// memo that formula references use. While the calculation form that was
// passed in is cancelled no further child or account is started; the walk
// unwinds normally. Without a form nothing is cancelled.
//
// Formula references: the interpreter hands ResolveReference the referenced
// object itself (the handle between the "#"). A parameter of the contents'
// own list is read on this node in the column being evaluated; a global
// parameter gives its calculated values; an account gives its series on this
// node (a cost centre reading a direct account gets the account's total on
// the cost-unit root).
//
// Use counts. A used item of a parameter cell counts once in UsedCells of its
// parameter and of its column; an account with a used item on a node counts
// once in the LinkCount of the account's node record. SetCellUsed and
// SetAccountItemUsed move these counts when an item starts or stops being
// used; Delete gives them back. The counts are bookkeeping of the edit that
// moves them: they mark nothing of their own.
//
// Edits. What a setter of node contents changes is an edit of the project:
// it runs inside a change of the watcher (its own, asking the edit
// permission, or the one of the Apply or tree edit it is part of) and
// records its change bits, which Commit marks once. The node dialogs edit
// the parameter cells as a value (TCellValues) that the Apply of the
// node's value stores with the rest.
//
// The model. Contents belong to a model (planmodel.h): the cubes, the
// parameter tables, the account list, the global parameters and the price
// index are the model's. The posting of accounts into the result tables, the
// cost-unit cube and the reports of a node are its roles (roles.h); a step
// that needs a missing role raises calc::ECalcException.

#include "calc/kumufeld.h"
#include "model/aleaobject.h"
#include "model/reallist.h"
#include "structure/cubeitems.h"
#include "structure/inhalt.h"
#include "structure/paramlist.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace structure {

class TKAList;
class TPlanModel;

// Bits of the calculation flags.
inline constexpr int kCalcPostings = 0x01;
inline constexpr int kCalcMakeWindow = 0x04;
inline constexpr int kCalcShowNodes = 0x08;
inline constexpr int kCalcSkipCostUnits = 0x10;
inline constexpr int kCalcSkipCostCentres = 0x20;
inline constexpr int kCalcGlobalsFirst = 0x40;
// The evaluation for a node's parameter table: nothing is posted, even with
// kCalcPostings.
inline constexpr int kCalcParamTable = 0x80;

// The id of the cost-unit root (the first node id of a tree).
inline constexpr std::int32_t kRootNodeId = 10;

class TTabInhalt : public TInhalt {
public:
    // The cubes and the parameter list of a contents class; none may be
    // missing for a calculation, all may be missing for plain contents.
    struct TSetup {
        model::TAlea* itemCube = nullptr;
        TParamList* paramList = nullptr;
        model::TAlea* resuCube = nullptr;
        model::TAlea* zdCube = nullptr;
        std::uint8_t bookingKind = 0;
    };
    using TRunMatrix = std::vector<std::vector<std::unique_ptr<model::TRealList>>>;

    // One parameter cell of the node as its dialog edits it: whether the
    // node has an item for the cell, the item's state in the current variant
    // and the node's own time dynamics. A cell without item reads as a new
    // item would be made.
    struct TCellValue {
        bool exists = false;
        bool used = false;
        bool global = true;     // the table cell's time dynamics
        bool modeLocal = false; // zdMode overrides the table cell's mode
        bool zdMode = false;
        std::optional<model::TZD> zd; // the node's own; none while global

        bool operator==(const TCellValue& other) const;
    };
    // By parameter, then column, in table order.
    using TCellValues = std::vector<std::vector<TCellValue>>;

    // Without a node: an empty item matrix (TInhalt::Create<T> makes the cell).
    TTabInhalt(TPlanModel& model, const TSetup& setup);
    // For one node and its tree's node store: the node's data object is a
    // copy of the one stored at (node id), or of the store's default; the
    // item matrix holds copies of the node's items in the item cube.
    TTabInhalt(TPlanModel& model, model::TNode* node, model::TAlea* store, const TSetup& setup);
    ~TTabInhalt() override;

    TPlanModel& Model() const { return m_model; }

    // --- TInhalt
    std::int32_t GetId() const override;
    void SetId(std::int32_t id) override { SetNodeID(id); }
    void Calculate(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags) override;
    // Takes over what the contents of another node of the same class hold
    // (TakeOver), then commits.
    void Assign(TInhalt* source) override;
    // Gives back the uses the node holds (UsedCells of used cells, LinkCount
    // of accounts with a used item, the target of every account item),
    // removes the node's elements (RemoveNodeElements) and runs the base.
    void Delete() override;
    // Element of the node into the node store and the item cube, the data
    // object into the node store, the items and their time dynamics into
    // their cubes; Commit calls it.
    void StoreEdits() override;
    bool Edit() override { return false; }
    void Reset() override {}
    // A used parameter cell or account of the node in a variant of the
    // project; what a deleted variant left in its slot does not count.
    TOwnValues OwnValues() const override;

    // --- operations of table contents
    // Contents of the same class for a child node and the same store.
    virtual std::unique_ptr<TTabInhalt> ContentClass(model::TNode* node) const;
    // Evaluates and posts the accounts of a leaf.
    virtual void CalculateBookings(calc::TCalcResults* results);
    // The posting event: one used account of the leaf with its series. The
    // base posts nothing.
    virtual void PostAccount(int accountPosition, const model::TRealList& series, calc::TCalcResults* results);
    // After the postings of a leaf. The base does nothing.
    virtual void AfterPostings(calc::TCalcResults* results);
    // A new series of one parameter cell (rows 0..P-1, columns 0..C-1) or
    // account row (rows P..P+A-1, column -1), or nullptr.
    virtual std::unique_ptr<model::TRealList> GetCellValues(int row, int column);
    // The interpreter's OnGetSeries: a new series for the referenced object,
    // or nullptr.
    virtual std::unique_ptr<model::TRealList> ResolveReference(const model::THandleObject* item);
    // The cost report of the node; the base has none.
    virtual std::unique_ptr<calc::TKumuFeld> BuildCostReport(int mode, bool show);
    // The parameter table of the node (the model's node reports).
    virtual void ShowParamTable(int mode);

    // The id in the node record of the contents' tree node; contents without
    // a node record keep it themselves.
    void SetNodeID(std::int32_t id);

    // Sets the booking kind (1 direct accounts, 2 structure accounts) and the
    // three account cubes that go with it.
    void SetBookingKind(std::uint8_t kind);
    std::uint8_t GetBookingKind() const { return m_bookingKind; }

    // The stored result series of one parameter (by position, or by id with
    // byId) in one column (by position) at this node; column -1 sums the
    // columns that have a stored series. nullptr when the parameter or column
    // does not exist or no series is stored.
    std::unique_ptr<model::TRealList> GetParamValues(int param, int column, bool byId) const;
    // A new time dynamics of a cell: a copy of the table cell's when the
    // node's item uses the global one, else the node's own, else a default
    // one; nullptr outside the table.
    std::unique_ptr<model::TAleaZD> GetCellZD(int row, int column) const;
    // The node report of the display mode: the parameter table of the node
    // without (1) or with (2) its subtree, the cost report without (3) or
    // with (4) it.
    void ShowTable(int mode);

    // The node's item of a cell, or nullptr.
    TTabItem* GetItem(int row, int column) const;
    // Marks the cell's item used or not (making the item when missing); a
    // change moves UsedCells of the parameter and of the column by one and
    // records recalculation required and data changed.
    void SetCellUsed(int row, int column, bool used);
    // The node's parameter cells: the own time dynamics of a used cell that
    // does not use the global one is the item's as edited, else the one in
    // the time-dynamics cube.
    TCellValues CellValues() const;
    TCellValue CellValueAt(int row, int column) const;
    // Takes every cell that differs from the node's (the use first, so that
    // the counts move with it) and records recalculation required and data
    // changed; Commit writes the items and their time dynamics. Cells
    // outside the table are ignored.
    void StoreCellValues(const TCellValues& cells);
    // Marks an account item used or not; a change moves the LinkCount of the
    // account's node record in the account list by one.
    static void SetAccountItemUsed(TKAList& accounts, TKAItem& item, int kind, std::int32_t accountId, bool used);

    TParamList* ParamList() const { return m_setup.paramList; }
    const TSetup& Setup() const { return m_setup; }
    model::TAlea* AccountItemCube() const { return m_accItemCube; }
    model::TAlea* AccountResultCube() const { return m_accResuCube; }
    model::TAlea* AccountZDCube() const { return m_accZDCube; }
    // The number of bookable accounts (the account list, booking kind).
    int AccountCount() const;
    std::int32_t AccountId(int position) const;

    // --- state of a calculation
    TTabInhalt* Parent() const { return m_parent; }
    void SetParent(TTabInhalt* parent) { m_parent = parent; }
    bool AncestorTouched() const { return m_ancestorTouched; }
    int CurrentColumn() const { return m_currentColumn; }
    // The run-matrix entry of a cell, nullptr outside a calculation.
    const model::TRealList* RunEntry(int row, int column) const;
    // The leaf's item of an account while it posts, or nullptr.
    TKAItem* RowItem(int position) const;
    // The form the calculation under way reports to, nullptr outside one or
    // without a form.
    calc::TCalcForm* CalcForm() const { return m_calcForm; }

protected:
    // The copy of a node (pasting a subtree): when source is contents of the
    // same class on another node, these contents take a copy of its data
    // object, of its parameter items with their own time dynamics and of its
    // account items with theirs, and take the uses that go with them
    // (UsedCells, LinkCount, the account items' targets). Nothing is
    // committed. False when there was nothing to take over.
    bool TakeOver(TInhalt* source);
    // The node's dimension name in its node store ("KT", "KST"); empty for
    // the base.
    virtual QString DimensionName() const { return {}; }
    // Removes the node's elements from the node store and the dimension
    // lists (and thereby all cells of the node). The base does nothing.
    virtual void RemoveNodeElements() {}
    // Adds the leaf's series into every ancestor's stored series of the
    // account; an ancestor not yet touched in this run drops its old value.
    void AddAccountToAncestors(std::int32_t accountId, const model::TRealList* series);
    // Stores the series at the coordinate; nullptr (or none) removes it.
    static void StoreSeries(model::TAlea* cube, std::initializer_list<std::int32_t> coordinate,
                            const model::TRealList* series);
    // A copy of the stored series, or nullptr.
    static std::unique_ptr<model::TRealList> StoredSeries(model::TAlea* cube,
                                                          std::initializer_list<std::int32_t> coordinate);
    // The period count of the model's horizon.
    int PeriodCount() const;
    // ProcessEvents of the user interface.
    static void ProcessEvents();
    // The calculation of a cost-centre or cost-unit node: a calculation form
    // of its own when none is given (root, flag 0x04; maximum: cost-centre
    // nodes + cost-unit nodes + 10), the message "Berechne " + what + " > " +
    // node text + " < ..." with a step of 10 (flag 0x08), then beforeRollUp
    // and the roll-up; a form made here is closed afterwards, also when a
    // step raises.
    void CalculateNode(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags, const QString& what,
                       const std::function<void()>& beforeRollUp);

private:
    void FetchCell();
    void BuildItemMatrix();
    // The item of a cell, made from the item cube's prototype when missing.
    TTabItem* MakeItem(int row, int column);
    void MoveCellUse(int row, int column, bool used);
    int ParamCount() const;
    int ColumnCount() const;
    std::int32_t ColumnId(int column) const;
    bool ValidCell(int row, int column) const;
    std::unique_ptr<model::TRealList> EvaluateFormula(const model::TSourceRec& source);
    std::unique_ptr<model::TRealList> ParamCellValues(int row, int column);
    std::unique_ptr<model::TRealList> AccountRowValues(int position);
    void GatherRowItems();

    TPlanModel& m_model;
    TSetup m_setup;
    std::uint8_t m_bookingKind = 0;
    model::TAlea* m_accItemCube = nullptr;
    model::TAlea* m_accResuCube = nullptr;
    model::TAlea* m_accZDCube = nullptr;
    std::int32_t m_id = 0; // without a node

    TParamList::TNodeItems m_items;
    bool m_ancestorTouched = false;
    int m_currentColumn = -1;

    bool m_running = false;
    TRunMatrix m_run;
    std::vector<std::vector<int>> m_leafCounters;
    TTabInhalt* m_parent = nullptr;
    calc::TCalcForm* m_calcForm = nullptr;
    std::vector<std::unique_ptr<TKAItem>> m_rowItems;
    // Accounts of the posting leaf whose evaluation has begun but not ended:
    // a reference back to one of them reads nothing, not last run's value.
    std::vector<bool> m_accountPending;
};

} // namespace structure
