/*
 * Calculates, stores and edits the contents of one tree node: a matrix of parameter items by
 * column and, for two booking kinds, a list of account items. An object made on a node copies its
 * cell and parameter items out of the cubes; edits change these copies together with shared use
 * counts, and StoreEdits writes them back. Calculate makes a short-lived object for each child,
 * and leaves add their series to all their ancestors along m_parent, so a branch finds its sums
 * ready after its children. Formulas come back through ResolveReference, which evaluates a cell or
 * account on demand, with calculated flags ending circular references.
 */
#include "structure/tabinhalt.h"

#include "calc/calcform.h"
#include "calc/kumufeld.h"
#include "calc/vari.h"
#include "model/alea.h"
#include "model/horizon.h"
#include "model/interpreter.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "structure/counters.h"
#include "structure/kainhalt.h"
#include "structure/kstinhalt.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace structure {

namespace {

// To the nearest whole number, halves to the even neighbour.
platform::Extended RoundHalfEven(platform::Extended value)
{
    // floor keeps the fraction in 0 to 1 for negative values too. 2.5 has lower 2, which is even,
    // and gives 2; 3.5 gives 4; -2.5 has lower -3, which is odd, and gives -2.
    const platform::Extended lower = std::floor(value);
    const platform::Extended fraction = value - lower;
    if (fraction > 0.5L)
        return lower + 1;
    if (fraction < 0.5L)
        return lower;
    return std::fmod(lower, 2.0L) == 0 ? lower : lower + 1;
}

// Puts a value back when the scope ends, also when an error passes.
template <class T>
class TRestore {
public:
    // The value is copied on construction, so passing the target as its own value saves what it
    // holds now.
    TRestore(T& target, T value) : m_target(target), m_value(value) {}
    ~TRestore() { m_target = m_value; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& m_target;
    T m_value;
};

} // namespace

// ------------------------------------------------------------ construction

TTabInhalt::TTabInhalt(TPlanModel& model, const TSetup& setup)
    : TInhalt(model.Watcher()), m_model(model), m_setup(setup)
{
    // Without a node nothing is fetched: the item matrix stays empty, and GetId answers with m_id.
    SetBookingKind(setup.bookingKind);
}

TTabInhalt::TTabInhalt(TPlanModel& model, model::TNode* node, model::TAlea* store, const TSetup& setup)
    : TInhalt(model.Watcher(), node, store), m_model(model), m_setup(setup)
{
    SetBookingKind(setup.bookingKind);
    // Both steps address the cubes by GetId, so the base class must have the node by now.
    FetchCell();
    BuildItemMatrix();
}

TTabInhalt::~TTabInhalt() = default;

void TTabInhalt::FetchCell()
{
    if (!Store())
        return;
    // A copy, so that edits reach the store only through Commit.
    model::TAleaObjectRef stored(Store()->GetObject({GetId()}, true));
    // A store without an object for this id leaves the cell as it was.
    if (stored)
        SetCell(stored->Clone().release());
}

// Gives one row for each parameter and one slot for each column. An empty slot means that the cube
// holds no item there. Items are clones, so edits stay in this object until StoreEdits.
void TTabInhalt::BuildItemMatrix()
{
    m_items.clear();
    const int params = ParamCount();
    const int columns = ColumnCount();
    m_items.resize(std::size_t(params));
    const std::int32_t id = GetId();
    for (int row = 0; row < params; ++row) {
        m_items[std::size_t(row)].resize(std::size_t(columns));
        // Skips the reading but not the sizing above, so that the matrix keeps its shape without
        // an item cube.
        if (!m_setup.itemCube)
            continue;
        const std::int32_t paramId = m_setup.paramList->GetParam(row)->GetId();
        for (int column = 0; column < columns; ++column) {
            model::TAleaObjectRef item(m_setup.itemCube->GetObject({id, paramId, ColumnId(column)}, false));
            if (item)
                m_items[std::size_t(row)][std::size_t(column)] = item->Clone();
        }
    }
}

// The cubes for items, results and time dynamics change together. For another kind all three are
// null, which the account code takes as having no accounts.
void TTabInhalt::SetBookingKind(std::uint8_t kind)
{
    m_bookingKind = kind;
    if (kind == kKADirect) {
        m_accItemCube = &m_model.Cube(kEKCube);
        m_accResuCube = &m_model.Cube(kEKResuCube);
        m_accZDCube = &m_model.Cube(kEKZDCube);
    } else if (kind == kKAStructure) {
        m_accItemCube = &m_model.Cube(kGKCube);
        m_accResuCube = &m_model.Cube(kGKResuCube);
        m_accZDCube = &m_model.Cube(kGKZDCube);
    } else {
        m_accItemCube = m_accResuCube = m_accZDCube = nullptr;
    }
}

// The node's data decides the id; m_id serves an object without one. SetNodeID writes to the same
// place that is read here.
std::int32_t TTabInhalt::GetId() const
{
    const TNodeData* data = NodeDataOf(Node());
    return data ? data->GetId() : m_id;
}

void TTabInhalt::SetNodeID(std::int32_t id)
{
    if (TNodeData* data = NodeDataOf(Node()))
        data->SetId(id);
    else
        m_id = id;
}

std::unique_ptr<TTabInhalt> TTabInhalt::ContentClass(model::TNode* node) const
{
    // The child shares the setup and so the parameter list. Its rows and columns match those of
    // its parent, which lets Calculate add series cell by cell.
    return std::make_unique<TTabInhalt>(m_model, node, Store(), m_setup);
}

// ------------------------------------------------------------ helpers

int TTabInhalt::ParamCount() const { return m_setup.paramList ? m_setup.paramList->Count() : 0; }

int TTabInhalt::ColumnCount() const { return m_setup.paramList ? m_setup.paramList->GetPropertyCount() : 0; }

std::int32_t TTabInhalt::ColumnId(int column) const
{
    const TProperty* property = m_setup.paramList ? m_setup.paramList->GetProperty(column) : nullptr;
    // -1 when there is no list or the list has no such column.
    return property ? property->columnId : -1;
}

// Tests the matrix and the parameter list, since the list may have changed size after the matrix
// was built. The row is tested first, because the column test indexes with it.
bool TTabInhalt::ValidCell(int row, int column) const
{
    return row >= 0 && std::size_t(row) < m_items.size() && column >= 0
           && std::size_t(column) < m_items[std::size_t(row)].size() && row < ParamCount()
           && column < ColumnCount();
}

TTabItem* TTabInhalt::GetItem(int row, int column) const
{
    if (!ValidCell(row, column))
        return nullptr;
    // Null stands for an empty slot as well as for an object of another type.
    return dynamic_cast<TTabItem*>(m_items[std::size_t(row)][std::size_t(column)].get());
}

int TTabInhalt::AccountCount() const
{
    if (m_bookingKind != kKADirect && m_bookingKind != kKAStructure)
        return 0;
    // A negative count from the list is taken as none, since callers use the result as a size.
    return std::max(0, m_model.Accounts().GetCount(m_bookingKind));
}

std::int32_t TTabInhalt::AccountId(int position) const
{
    return m_model.Accounts().GetAccountId(m_bookingKind, position);
}

// Null outside the matrix, which includes the time after a run, when m_run is empty.
const model::TRealList* TTabInhalt::RunEntry(int row, int column) const
{
    if (row < 0 || std::size_t(row) >= m_run.size() || column < 0
        || std::size_t(column) >= m_run[std::size_t(row)].size())
        return nullptr;
    return m_run[std::size_t(row)][std::size_t(column)].get();
}

TKAItem* TTabInhalt::RowItem(int position) const
{
    // CalculateBookings drops the row items at its end, so a later call finds none and gets null.
    if (position < 0 || std::size_t(position) >= m_rowItems.size())
        return nullptr;
    return m_rowItems[std::size_t(position)].get();
}

int TTabInhalt::PeriodCount() const { return m_model.Time().GetPeriodCount(); }

void TTabInhalt::ProcessEvents() { platform::Ui().ProcessEvents(); }

void TTabInhalt::StoreSeries(model::TAlea* cube, std::initializer_list<std::int32_t> coordinate,
                             const model::TRealList* series)
{
    // Callers pass the cubes of the setup or booking kind untested; a null one is skipped. An
    // all-zero series is removed like a missing one, so StoredSeries later gives null for it and
    // not zeros.
    if (!cube)
        return;
    // Empty cells leave no records.
    if (!series || series->IsZero()) {
        cube->SetObject(coordinate, nullptr);
        return;
    }
    const model::TAleaRealList cell(*series);
    cube->SetObject(coordinate, &cell);
}

std::unique_ptr<model::TRealList> TTabInhalt::StoredSeries(model::TAlea* cube,
                                                           std::initializer_list<std::int32_t> coordinate)
{
    if (!cube)
        return nullptr;
    model::TAleaObjectRef stored(cube->GetObject(coordinate, false));
    const auto* list = dynamic_cast<const model::TAleaRealList*>(stored.get());
    // A copy the caller owns and may change, as AddAccountToAncestors does when it adds to it.
    return list ? std::make_unique<model::TRealList>(list->Values()) : nullptr;
}

// ------------------------------------------------------------ roll-up

void TTabInhalt::Calculate(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags)
{
    // The top of a run starts with the flag off. AddAccountToAncestors reads it to tell the first
    // leaf from later ones.
    if (!m_parent)
        m_ancestorTouched = false;
    m_calcForm = calcForm;
    const int params = ParamCount();
    const int columns = ColumnCount();
    model::TNode* node = Node();
    const bool hasChildren = node && node->HasChildren();

    if (!m_running) {
        m_running = true;
        m_run.clear();
        m_run.resize(std::size_t(params));
        for (auto& row : m_run)
            row.resize(std::size_t(columns));
        // A flag left from an earlier evaluation would send ParamCellValues to the run matrix,
        // which has just been emptied.
        for (auto& row : m_items)
            for (auto& item : row)
                if (auto* tabItem = dynamic_cast<TTabItem*>(item.get()))
                    tabItem->SetCalculated(false);
        // A leaf keeps no counters, which is why the counting below tests the sizes first.
        m_leafCounters.clear();
        if (hasChildren)
            m_leafCounters.assign(std::size_t(params), std::vector<int>(std::size_t(columns), 0));
    }
    // The run matrix and the counters live only while this runs.
    struct TRunEnd {
        // Done in a destructor so that it also happens when a formula raises an error.
        TTabInhalt* self;
        ~TRunEnd()
        {
            self->m_running = false;
            self->m_calcForm = nullptr;
            self->m_run.clear();
            self->m_leafCounters.clear();
        }
    } runEnd{this};

    if (hasChildren) {
        // One child at a time is made, run and destroyed before the next. So the objects of one
        // path from the top to the current leaf exist at once, not those of the whole tree.
        for (int i = 0; i < node->ChildCount(); ++i) {
            if (calc::IsCancelled(calcForm))
                break;
            ProcessEvents();
            // Asked again because the events just processed may have brought the cancellation.
            if (calc::IsCancelled(calcForm))
                break;
            std::unique_ptr<TTabInhalt> child = ContentClass(node->GetChild(i));
            // This link is what lets a leaf several levels down reach the run matrix and counters
            // of each node above it.
            child->SetParent(this);
            child->Calculate(calcForm, results, flags);
            child->SetParent(nullptr);
            child.reset();
            ProcessEvents();
        }
    } else {
        // A formula may have evaluated a later cell already. ResolveReference then left the result
        // in m_run, and GetCellValues returns a copy of it instead of calculating again.
        for (int row = 0; row < params; ++row)
            for (int column = 0; column < columns; ++column)
                m_run[std::size_t(row)][std::size_t(column)] = GetCellValues(row, column);
        if (flags & kCalcPostings) {
            // Accounts come after the cells, whose results their formulas may read.
            // kCalcParamTable leaves out the bookings but not AfterPostings.
            if (!calc::IsCancelled(calcForm) && !(flags & kCalcParamTable))
                CalculateBookings(results);
            if (!calc::IsCancelled(calcForm))
                AfterPostings(results);
        }
    }

    const std::int32_t id = GetId();
    for (int row = 0; row < params; ++row) {
        const TParam* param = m_setup.paramList->GetParam(row);
        // Category 1 is averaged over leaves in a branch; other categories stay sums.
        const bool specific = param->GetCategory() == 1;
        for (int column = 0; column < columns; ++column) {
            calc::PumpEvents(calcForm);
            model::TRealList* series = m_run[std::size_t(row)][std::size_t(column)].get();
            if (hasChildren) {
                // A branch shows the mean over the leaves that use the cell.
                const int leaves = m_leafCounters[std::size_t(row)][std::size_t(column)];
                // Leaves with 10, 20 and 0 in a period, all using the cell, give a sum of 30 and a
                // count of 3, so the branch stores 10. Without a counted leaf there is no
                // division.
                if (specific && series && !series->IsZero() && leaves > 0)
                    for (int period = 0; period < series->Count(); ++period)
                        series->SetItem(period, series->GetItem(period) / leaves);
            } else if (m_parent) {
                const TTabItem* item = GetItem(row, column);
                // Counts a used cell even when its series is zero, so that zeros pull the mean
                // down.
                const bool counted = specific && item && item->IsUsed();
                const bool adds = series && !series->IsZero();
                // Leaves alone add, and straight to each ancestor. If branches passed their sums
                // on as well, a value would be counted again at each level.
                for (TTabInhalt* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
                    if (counted && std::size_t(row) < ancestor->m_leafCounters.size()
                        && std::size_t(column) < ancestor->m_leafCounters[std::size_t(row)].size())
                        ++ancestor->m_leafCounters[std::size_t(row)][std::size_t(column)];
                    if (adds && std::size_t(row) < ancestor->m_run.size()
                        && std::size_t(column) < ancestor->m_run[std::size_t(row)].size()) {
                        auto& entry = ancestor->m_run[std::size_t(row)][std::size_t(column)];
                        // The first contributing leaf makes the entry, so a cell no leaf fills
                        // stays null and leaves no record.
                        if (!entry)
                            entry = std::make_unique<model::TRealList>(series->Count());
                        entry->Add(series);
                    }
                }
            }
            // Branches and leaves store alike. A null series clears what an earlier run left in
            // the cell.
            StoreSeries(m_setup.resuCube, {id, param->GetId(), ColumnId(column)}, series);
        }
    }
}

void TTabInhalt::CalculateNode(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags,
                               const QString& what, const std::function<void()>& beforeRollUp)
{
    calc::TCalcForm* form = calcForm;
    // Declared outside the condition because the form has to stay open through the roll-up below.
    calc::TOwnCalcForm own; // closed also when a step raises
    // Opened when no form was passed, this object has no parent and the flags ask for one. Nodes
    // further down get the same form through Calculate.
    if (!form && !m_parent && (flags & kCalcMakeWindow)) {
        const int nodes =
            m_model.Strukt(StructureKind::KST).NodeCount() + m_model.Strukt(StructureKind::KT).NodeCount();
        own = m_model.OpenCalcForm(nodes + 10);
        form = own.get();
    }
    if (form && (flags & kCalcShowNodes)) {
        const QString text = Node() ? Node()->GetCaption() : QString();
        form->ShowStep(QStringLiteral("Berechne ") + what + QStringLiteral(" > ") + text + QStringLiteral(" < ..."),
                       10);
    }
    // Each node of the tree comes here: an overflow names the innermost.
    platform::NamingOverflow(
        [&] {
            // Runs inside the guard, so that an overflow in the preparation is named like one in
            // the roll-up.
            if (beforeRollUp)
                beforeRollUp();
            // The qualified name picks the roll-up of this class even if a derived class overrides
            // Calculate, which would otherwise be entered again.
            TTabInhalt::Calculate(form, results, flags);
        },
        [&] { return what + QStringLiteral(" „%1“").arg(Node() ? Node()->GetCaption() : QString()); });
}

// ------------------------------------------------------------ cells

std::unique_ptr<model::TRealList> TTabInhalt::GetCellValues(int row, int column)
{
    const int params = ParamCount();
    // Rows below params are parameters, the rest accounts: with 12 parameters, row 14 is the
    // account at position 2. Column -1 is let through for accounts, which have no column; on a
    // parameter row GetItem turns it down.
    if (row < 0 || row >= params + AccountCount() || column < -1 || column >= ColumnCount())
        return nullptr;
    if (row < params)
        return ParamCellValues(row, column);
    return AccountRowValues(row - params);
}

std::unique_ptr<model::TRealList> TTabInhalt::ParamCellValues(int row, int column)
{
    // Set before the formula runs, so that its references to other parameters read the same
    // column.
    m_currentColumn = column;
    TTabItem* item = GetItem(row, column);
    if (!item || !item->IsUsed())
        return nullptr;
    // While a cell is still being evaluated, its run entry is empty. A formula that leads back to
    // itself therefore gets null here, which ends the recursion.
    if (item->IsCalculated()) {
        const model::TRealList* entry = RunEntry(row, column);
        return entry ? entry->Clone() : nullptr;
    }
    // Must be set before the evaluation, or a circular reference would never stop.
    item->SetCalculated(true);

    const TParam* param = m_setup.paramList->GetParam(row);
    // The cell of the shared table gives the formula and the usual mode. An item with a local mode
    // overrides the mode, not the formula.
    const TTabObject* cell = m_setup.paramList->PeekCell(row, column);
    // A table cell that was never made is a new, empty one: time dynamics.
    const bool zdMode = item->IsModeLocal() ? item->IsZDMode() : (!cell || cell->GetCellMode() == 1);
    std::unique_ptr<model::TRealList> values;
    if (zdMode) {
        values = std::make_unique<model::TRealList>(PeriodCount());
        if (const std::unique_ptr<model::TAleaZD> zd = GetCellZD(row, column))
            for (int period = 0; period < values->Count(); ++period)
                values->SetItem(period, zd->ZD().GetItem(period));
    } else {
        // Without a table cell an empty source is evaluated.
        values = EvaluateFormula(cell ? cell->GetFormula() : model::TSourceRec{});
    }
    // Applies to time dynamics and formula results alike, period by period.
    if (param->GetRound())
        for (int period = 0; period < values->Count(); ++period)
            values->SetItem(period, RoundHalfEven(values->GetItem(period)));
    return values;
}

std::unique_ptr<model::TRealList> TTabInhalt::AccountRowValues(int position)
{
    m_currentColumn = -1;
    TKAItem* item = RowItem(position);
    const TKAList& accounts = m_model.Accounts();
    if (!item || !item->IsUsed())
        return nullptr;
    const std::int32_t id = GetId();
    const std::int32_t accountId = AccountId(position);
    // A finished account is read back from the result cube. One still pending refers to itself
    // through its formula: null ends the recursion and keeps out the value an earlier run left in
    // the cube.
    if (item->IsCalculated()) {
        if (m_accountPending[std::size_t(position)])
            return nullptr;
        return StoredSeries(m_accResuCube, {id, accountId});
    }
    item->SetCalculated(true);
    m_accountPending[std::size_t(position)] = true;
    // Takes the account off the pending list also when the formula raises.
    struct TPendingEnd {
        std::vector<bool>& pending;
        std::size_t at;
        ~TPendingEnd()
        {
            if (at < pending.size())
                pending[at] = false;
        }
    } pendingEnd{m_accountPending, std::size_t(position)};

    const int periods = PeriodCount();
    // As with parameters, a local mode of the item comes before the mode of the account list.
    const bool zdMode = item->IsModeLocal() ? item->IsZDMode() : accounts.IsZDMode(m_bookingKind, position);
    if (zdMode) {
        auto values = std::make_unique<model::TRealList>(periods);
        std::unique_ptr<model::TAleaZD> zd;
        // A global item uses the time dynamics of the account list, another one its own record in
        // the cube, if there is one.
        if (item->IsGlobal()) {
            zd = accounts.GetGlobalZD(m_bookingKind, position);
        } else if (m_accZDCube) {
            model::TAleaObjectRef stored(m_accZDCube->GetObject({id, accountId}, false));
            if (const auto* own = dynamic_cast<const model::TAleaZD*>(stored.get()))
                zd = std::make_unique<model::TAleaZD>(own->ZD());
        }
        if (zd)
            for (int period = 0; period < periods; ++period)
                values->SetItem(period, zd->ZD().GetItem(period));
        return values;
    }

    const model::TSourceRec formula = accounts.GetFormula(m_bookingKind, position);
    // Parameter references read the current column, so the formula runs once for each column with
    // a used parameter and the results are added. With columns 0 and 2 in use it runs twice.
    std::vector<int> usedColumns;
    for (int column = 0; column < ColumnCount(); ++column)
        for (int row = 0; row < ParamCount(); ++row)
            if (const TTabItem* cellItem = GetItem(row, column); cellItem && cellItem->IsUsed()) {
                usedColumns.push_back(column);
                // One used row is enough; going on would enter the column again and count it
                // twice.
                break;
            }
    // Column -1 makes parameter references give null, while global parameters and other accounts
    // still resolve.
    if (usedColumns.empty()) {
        m_currentColumn = -1;
        return EvaluateFormula(formula);
    }
    auto sum = std::make_unique<model::TRealList>(periods);
    for (int column : usedColumns) {
        m_currentColumn = column;
        const std::unique_ptr<model::TRealList> values = EvaluateFormula(formula);
        sum->Add(values.get());
    }
    return sum;
}

std::unique_ptr<model::TRealList> TTabInhalt::EvaluateFormula(const model::TSourceRec& source)
{
    model::TInterpreter interpreter;
    // The interpreter knows references as handles. Each is turned into its object and then into a
    // series for this node, which may start a further evaluation.
    interpreter.OnGetSeries = [this](std::int32_t handle) {
        return ResolveReference(model::Handles().Resolve(handle));
    };
    interpreter.SetSource(source);
    return interpreter.Evaluate(PeriodCount());
}

std::unique_ptr<model::TRealList> TTabInhalt::ResolveReference(const model::THandleObject* item)
{
    if (!item)
        return nullptr;
    // A global parameter gives its calculated values.
    const TGlobalParamList& globals = m_model.GlobalParams();
    // Tried first, since global values do not depend on the node or the column. A copy goes out
    // because the caller owns the result.
    if (const TGlobalParam* global = globals.GetParam(globals.IndexOf(item))) {
        const model::TRealList* values = global->GetValues();
        return values ? values->Clone() : nullptr;
    }
    // A nested evaluation moves the current column; the formula that asked
    // reads its later references in its own column.
    const TRestore<int> restoreColumn(m_currentColumn, m_currentColumn);

    const int column = m_currentColumn;
    const auto* referable = dynamic_cast<const TReferable*>(item);
    // -1 when the object is no parameter of this list; it is then looked up among the accounts.
    const int position = m_setup.paramList && referable ? m_setup.paramList->IndexOf(referable) : -1;
    if (position >= 0) {
        // An account formula that runs without a column has no cell to read from.
        if (column < 0)
            return nullptr;
        const TTabItem* cellItem = GetItem(position, column);
        if (!cellItem || !cellItem->IsUsed())
            return nullptr;
        std::unique_ptr<model::TRealList> values = GetCellValues(position, column);
        if (!values)
            return nullptr;
        // The item now counts as calculated, so a later request looks here for the values. Without
        // the copy it would find null.
        if (std::size_t(position) < m_run.size() && std::size_t(column) < m_run[std::size_t(position)].size())
            m_run[std::size_t(position)][std::size_t(column)] = values->Clone();
        return values;
    }

    const TKAList& accounts = m_model.Accounts();
    const int account = accounts.IndexOfRecord(m_bookingKind, item);
    if (account < 0) {
        // A cost centre reads a direct account as its total on the cost-unit root.
        if (m_bookingKind == kKAStructure) {
            // Nothing is evaluated here: the value is what the result cube holds at the root node,
            // so it is as current as the last calculation stored there.
            const int direct = accounts.IndexOfRecord(kKADirect, item);
            if (direct >= 0)
                return StoredSeries(&m_model.Cube(kEKResuCube),
                                    {kRootNodeId, accounts.GetAccountId(kKADirect, direct)});
        }
        return nullptr;
    }
    const TKAItem* rowItem = RowItem(account);
    if (!rowItem || !rowItem->IsUsed())
        return nullptr;
    // Read before the evaluation, which sets the flag. The result is stored on first use; later
    // requests already read it from that cube.
    const bool calculated = rowItem->IsCalculated();
    std::unique_ptr<model::TRealList> values = GetCellValues(ParamCount() + account, -1);
    if (!calculated && values)
        StoreSeries(m_accResuCube, {GetId(), AccountId(account)}, values.get());
    return values;
}

// ------------------------------------------------------------ postings

void TTabInhalt::GatherRowItems()
{
    // Both lists get one entry for each account, so a position indexes either. A position without
    // a stored item stays null and counts as unused.
    const int count = AccountCount();
    m_rowItems.clear();
    m_rowItems.resize(std::size_t(count));
    m_accountPending.assign(std::size_t(count), false);
    if (!m_accItemCube)
        return;
    const std::int32_t id = GetId();
    for (int position = 0; position < count; ++position) {
        model::TAleaObjectRef stored(m_accItemCube->GetObject({id, AccountId(position)}, false));
        if (!stored)
            continue;
        std::unique_ptr<model::TAleaObject> copy = stored->Clone();
        if (auto* item = dynamic_cast<TKAItem*>(copy.get())) {
            // Ownership passes from copy to the list. An object of another type stays with copy
            // and is destroyed there.
            copy.release();
            // The stored flag may come from an earlier run and would make the account look
            // finished before it was evaluated.
            item->SetCalculated(false);
            m_rowItems[std::size_t(position)].reset(item);
        }
    }
}

void TTabInhalt::CalculateBookings(calc::TCalcResults* results)
{
    GatherRowItems();
    // The row items belong to this pass and are dropped also when an error leaves it.
    struct TRowItemsEnd {
        TTabInhalt* self;
        ~TRowItemsEnd()
        {
            self->m_rowItems.clear();
            self->m_accountPending.clear();
        }
    } rowItemsEnd{this};

    const TKAList& accounts = m_model.Accounts();
    const model::TPreisRate& priceIndex = m_model.PriceIndex();
    const std::int32_t id = GetId();
    const int params = ParamCount();
    for (int position = 0; position < int(m_rowItems.size()); ++position) {
        // After a cancellation the remaining accounts are passed over and keep their stored
        // results.
        if (calc::IsCancelled(m_calcForm))
            continue;
        calc::PumpEvents(m_calcForm);
        const std::int32_t accountId = AccountId(position);
        std::unique_ptr<model::TRealList> series = GetCellValues(params + position, -1);
        // Each period has its own factor: 200 with a factor of 1.1 becomes 220. Posting, storing
        // and adding to the ancestors below all use the adjusted series.
        if (series && accounts.UsesPriceIndex(m_bookingKind, position))
            for (int period = 0; period < series->Count(); ++period)
                series->SetItem(period, series->GetItem(period) * priceIndex.GetFactor(period));
        const TKAItem* item = RowItem(position);
        if (series && item && item->IsUsed())
            PostAccount(position, *series, results);
        // A null series clears the cell, so an account no longer in use leaves no old result.
        StoreSeries(m_accResuCube, {id, accountId}, series.get());
        AddAccountToAncestors(accountId, series.get());
    }
    // Set after the whole account list, not within it: until then each account must still replace
    // the ancestors' old value.
    for (TTabInhalt* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent)
        ancestor->m_ancestorTouched = true;
}

// Does nothing here; the series it is given is already price-adjusted but not yet stored.
void TTabInhalt::PostAccount(int, const model::TRealList&, calc::TCalcResults*) {}

void TTabInhalt::AfterPostings(calc::TCalcResults*) {}

// With 500 left from an earlier run and leaves bringing 30 and 20, the first leaf finds the flag
// off and stores 30 without reading. The second reads 30 and stores 50.
void TTabInhalt::AddAccountToAncestors(std::int32_t accountId, const model::TRealList* series)
{
    const bool adds = series && !series->IsZero();
    for (TTabInhalt* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        // What this run stored at the ancestor stays as it is: leaves book
        // every account of the list, most of them without a series, and
        // reading and writing back the same cell costs a lookup each.
        if (ancestor->m_ancestorTouched && !adds) {
            calc::PumpEvents(m_calcForm);
            continue;
        }
        const std::int32_t ancestorId = ancestor->GetId();
        // The first leaf of a run replaces what an earlier run left.
        std::unique_ptr<model::TRealList> stored;
        if (ancestor->m_ancestorTouched)
            stored = StoredSeries(m_accResuCube, {ancestorId, accountId});
        if (adds) {
            if (!stored)
                stored = std::make_unique<model::TRealList>(series->Count());
            stored->Add(series);
        }
        // For the first leaf without a series this stores null, which removes the old total.
        StoreSeries(m_accResuCube, {ancestorId, accountId}, stored.get());
        calc::PumpEvents(m_calcForm);
    }
}

// ------------------------------------------------------------ reading

std::unique_ptr<model::TRealList> TTabInhalt::GetParamValues(int param, int column, bool byId) const
{
    if (!m_setup.paramList)
        return nullptr;
    // The same argument is an id or a position in the list, depending on byId.
    const TParam* found = byId ? m_setup.paramList->FindParamById(param) : m_setup.paramList->GetParam(param);
    if (!found)
        return nullptr;
    const std::int32_t id = GetId();
    // Column -1 asks for the sum over all columns. Columns without a stored series are passed
    // over, and if none has one the result is null, not zeros.
    if (column == -1) {
        std::unique_ptr<model::TRealList> sum;
        for (int c = 0; c < ColumnCount(); ++c) {
            std::unique_ptr<model::TRealList> values =
                StoredSeries(m_setup.resuCube, {id, found->GetId(), ColumnId(c)});
            if (!values)
                continue;
            if (!sum)
                sum = std::move(values);
            else
                sum->Add(values.get());
        }
        return sum;
    }
    if (column < 0 || column >= ColumnCount())
        return nullptr;
    return StoredSeries(m_setup.resuCube, {id, found->GetId(), ColumnId(column)});
}

std::unique_ptr<model::TAleaZD> TTabInhalt::GetCellZD(int row, int column) const
{
    // An out-of-range cell is the one case that gives null. Otherwise a global item answers from
    // the parameter table, another from its own record, and a new object of the model's period
    // count stands in when neither exists.
    if (row < 0 || row >= ParamCount() || column < 0 || column >= ColumnCount())
        return nullptr;
    const TTabItem* item = GetItem(row, column);
    if (item && item->IsGlobal()) {
        const TTabObject* cell = m_setup.paramList->PeekCell(row, column);
        return cell ? std::make_unique<model::TAleaZD>(cell->GetZD()) : std::make_unique<model::TAleaZD>(PeriodCount());
    }
    if (m_setup.zdCube) {
        model::TAleaObjectRef stored(m_setup.zdCube->GetObject(
            {GetId(), m_setup.paramList->GetParam(row)->GetId(), ColumnId(column)}, false));
        if (const auto* own = dynamic_cast<const model::TAleaZD*>(stored.get()))
            return std::make_unique<model::TAleaZD>(own->ZD());
    }
    return std::make_unique<model::TAleaZD>(PeriodCount());
}

void TTabInhalt::ShowTable(int mode)
{
    // Modes 1 and 2 show the parameter table, 3 and 4 the cost report; other values do nothing.
    if (mode == 1 || mode == 2)
        ShowParamTable(mode);
    else if (mode == 3 || mode == 4)
        BuildCostReport(mode, true);
}

std::unique_ptr<calc::TKumuFeld> TTabInhalt::BuildCostReport(int, bool) { return nullptr; }

void TTabInhalt::ShowParamTable(int mode)
{
    m_model.NodeReports().ShowParamTable(*this, mode);
}

// ------------------------------------------------------------ use counts

TTabItem* TTabInhalt::MakeItem(int row, int column)
{
    // Indexes without a test, so callers must have checked row and column, as MoveCellUse and
    // StoreCellValues do.
    auto& slot = m_items[std::size_t(row)][std::size_t(column)];
    if (!slot) {
        // The cube's prototype decides the item type, so that the cube gets back what it stores. A
        // missing prototype or one of a foreign type gives a plain TTabItem.
        const model::TAleaObject* prototype = m_setup.itemCube ? m_setup.itemCube->GetPrototype() : nullptr;
        std::unique_ptr<model::TAleaObject> made = prototype ? prototype->Create() : nullptr;
        if (!dynamic_cast<TTabItem*>(made.get()))
            made = std::make_unique<TTabItem>(&m_model.Vari());
        slot = std::move(made);
    }
    return dynamic_cast<TTabItem*>(slot.get());
}

// Keeps the used-cell counts of parameter and column in step with the item's flag. Both move by
// one, and only when the flag really changes, so repeated calls count once.
void TTabInhalt::MoveCellUse(int row, int column, bool used)
{
    if (!ValidCell(row, column))
        return;
    // Returns before MakeItem, which would otherwise make an item merely to leave it unused.
    if (!used && !GetItem(row, column))
        return;
    TTabItem* item = MakeItem(row, column);
    if (!item || item->IsUsed() == used)
        return;
    const int delta = used ? 1 : -1;
    TParam* param = m_setup.paramList->GetParam(row);
    TProperty* property = m_setup.paramList->GetProperty(column);
    // Both counts first: one at its cap raises before anything has changed.
    const std::int32_t paramCells = MovedCount(param->GetUsedCells(), delta);
    const std::int32_t columnCells = MovedCount(property->usedCells, delta);
    item->SetUsed(used);
    param->SetUsedCells(paramCells);
    property->usedCells = columnCells;
    MarkChanged(kChangeRecalc | kChangeData);
}

void TTabInhalt::SetCellUsed(int row, int column, bool used)
{
    const TTabItem* item = GetItem(row, column);
    // A missing item counts as unused. The test stands outside Change so that a call without
    // effect does not register one.
    if (!ValidCell(row, column) || (item ? item->IsUsed() : false) == used)
        return;
    // Uncommitted, because item and counts move now while the cubes are written by the commit.
    Watcher().Change([&] { MoveCellUse(row, column, used); }, shell::ChangeKind::Uncommitted);
}

bool TTabInhalt::TCellValue::operator==(const TCellValue& other) const
{
    // An unused cell holds nothing of its own: the commit resets it and the
    // item store drops it, so whether it still has an item tells nothing.
    if (!used && !other.used)
        return true;
    if (exists != other.exists || used != other.used || global != other.global || modeLocal != other.modeLocal
        || zdMode != other.zdMode || zd.has_value() != other.zd.has_value())
        return false;
    // Both sides have a value or neither has, as the comparison above made sure, so the
    // dereference is valid.
    return !zd || zd->Equals(&*other.zd);
}

TTabInhalt::TCellValue TTabInhalt::CellValueAt(int row, int column) const
{
    TCellValue cell;
    const TTabItem* item = ValidCell(row, column) ? GetItem(row, column) : nullptr;
    if (!item)
        return cell;
    cell.exists = true;
    cell.used = item->IsUsed();
    cell.global = item->IsGlobal();
    cell.modeLocal = item->IsModeLocal();
    cell.zdMode = item->IsZDMode();
    // An unused cell has no time dynamics of its own, and a global one uses the table's, so zd
    // stays empty.
    if (!cell.used || cell.global)
        return cell;
    // After an edit the item decides, even when it has no time dynamics; the cube still holds the
    // old record until the commit.
    if (item->GetFlags() & TTabItem::kEdited) {
        if (item->GetZD())
            cell.zd = *item->GetZD();
    } else if (m_setup.zdCube) {
        model::TAleaObjectRef stored(
            m_setup.zdCube->GetObject({GetId(), m_setup.paramList->GetParam(row)->GetId(), ColumnId(column)}, false));
        if (const auto* own = dynamic_cast<const model::TAleaZD*>(stored.get()))
            cell.zd = own->ZD();
    }
    return cell;
}

// A snapshot indexed by row and column, in the form StoreCellValues takes to put the cells back.
TTabInhalt::TCellValues TTabInhalt::CellValues() const
{
    TCellValues cells(static_cast<std::size_t>(ParamCount()));
    for (int row = 0; row < ParamCount(); ++row)
        for (int column = 0; column < ColumnCount(); ++column)
            cells[std::size_t(row)].push_back(CellValueAt(row, column));
    return cells;
}

void TTabInhalt::StoreCellValues(const TCellValues& cells)
{
    Watcher().Change(
        [&] {
            // Bounded by the snapshot and the present table, whose sizes may differ when
            // parameters or columns were added or removed in between.
            for (int row = 0; row < int(cells.size()) && row < ParamCount(); ++row) {
                const auto& wantedRow = cells[std::size_t(row)];
                for (int column = 0; column < int(wantedRow.size()) && column < ColumnCount(); ++column) {
                    const TCellValue& wanted = wantedRow[std::size_t(column)];
                    // Equal cells are passed over, so they are neither flagged as edited nor
                    // reported as changed.
                    if (wanted == CellValueAt(row, column))
                        continue;
                    // Goes first because it also moves the use counts; setting the flag directly
                    // on the item would leave them wrong.
                    MoveCellUse(row, column, wanted.used);
                    // A wanted item is made even if unused. If none is wanted, one that is there
                    // is still set to the wanted values.
                    TTabItem* item = wanted.exists ? MakeItem(row, column) : GetItem(row, column);
                    if (!item)
                        continue;
                    item->SetGlobal(wanted.global);
                    item->SetModeLocal(wanted.modeLocal);
                    item->SetZDMode(wanted.zdMode);
                    item->SetZD(wanted.zd ? std::make_unique<model::TZD>(*wanted.zd) : nullptr);
                    // Commit writes the own time dynamics, or takes it out
                    // of the cube when there is none.
                    item->SetFlags(item->GetFlags() | TTabItem::kEdited);
                    MarkChanged(kChangeRecalc | kChangeData);
                }
            }
        },
        shell::ChangeKind::Uncommitted);
}

// Changes the item it is given and the link count. Writing the item back to its cube is left to
// the caller.
void TTabInhalt::SetAccountItemUsed(TKAList& accounts, TKAItem& item, int kind, std::int32_t accountId, bool used)
{
    if (item.IsUsed() == used)
        return;
    // The link count first: a used-account counter at its cap raises before
    // the item has changed.
    accounts.ChangeLinkCount(kind, accountId, used ? 1 : -1);
    item.SetUsed(used);
}

// ------------------------------------------------------------ commit and delete

namespace {

// The target of a node's account item gains (delta 1) or loses (-1) a use.
// Cost units (booking kind 1) send amounts to a cost-centre node (kind 1) or
// by a cost-centre parameter (2); cost centres (booking kind 2) to a
// cost-unit node (1), by a cost-unit parameter (2) or to a cost-unit group
// (3), as their own apportionment record does. A target that is gone has no
// use to give or take.
void ChangeAccountTargetUse(TPlanModel& model, std::uint8_t bookingKind, const TKAItem& item, int delta)
{
    // A negative id means that the item names no target, so there is no count to move.
    const std::int32_t target = item.GetTargetId();
    if (target < 0)
        return;
    if (bookingKind == kKAStructure) {
        // Kinds outside this range have no counted target. Inside it, the item's kind is passed on
        // unchanged, while the other booking kind has to be translated below.
        if (item.GetKind() >= kUmlageCostUnit && item.GetKind() <= kUmlageKTGroup)
            ChangeUmlageTargetUse(model, item.GetKind(), target, delta);
    } else if (bookingKind == kKADirect) {
        if (item.GetKind() == 1) {
            if (TNodeData* node = NodeDataOf(model.Strukt(StructureKind::KST).FindNodeById(target)))
                node->ChangeUseCount(delta);
        } else if (item.GetKind() == 2) {
            ChangeUmlageTargetUse(model, kUmlageKSTParam, target, delta);
        }
    }
}

} // namespace

void TTabInhalt::Assign(TInhalt* source)
{
    // One change encloses taking over and committing, so the copied account records and the
    // parameter items are reported together.
    Watcher().Change(
        [&] {
            TakeOver(source);
            Commit();
        },
        shell::ChangeKind::Uncommitted);
}

bool TTabInhalt::TakeOver(TInhalt* source)
{
    auto* other = dynamic_cast<TTabInhalt*>(source);
    // Refuses null, itself, a different exact type and an object with the same id. With equal ids
    // the records would be copied onto themselves and their uses counted twice.
    if (!other || other == this || typeid(*other) != typeid(*this) || other->GetId() == GetId())
        return false;
    const std::int32_t from = other->GetId();
    const std::int32_t to = GetId();

    if (model::TAleaObject* cell = GetCell())
        cell->Assign(other->GetCell());

    // Parameter items: a used one counts in UsedCells of its parameter and
    // column; its own time dynamics lies in the time-dynamics cube.
    for (int row = 0; row < ParamCount() && row < int(other->m_items.size()); ++row) {
        const std::int32_t paramId = m_setup.paramList->GetParam(row)->GetId();
        const auto& sourceRow = other->m_items[std::size_t(row)];
        for (int column = 0; column < ColumnCount() && column < int(sourceRow.size()); ++column) {
            const auto* item = dynamic_cast<const TTabItem*>(sourceRow[std::size_t(column)].get());
            if (!item)
                continue;
            // Gives back the use of the item that is replaced; the copy is counted anew below.
            // Replacing a used cell by a used one takes a count of 5 to 4 and back to 5.
            MoveCellUse(row, column, false);
            std::unique_ptr<model::TAleaObject> copy = item->Create();
            copy->Assign(item);
            auto* copied = dynamic_cast<TTabItem*>(copy.get());
            if (!copied)
                continue;
            // Time dynamics the source holds in the item itself, not yet in the cube, come along
            // as a separate copy.
            if (item->GetZD())
                copied->SetZD(std::make_unique<model::TZD>(*item->GetZD()));
            if (copied->IsUsed()) {
                TParam* param = m_setup.paramList->GetParam(row);
                TProperty* property = m_setup.paramList->GetProperty(column);
                // Both new counts are worked out before either is stored, so one that raises
                // leaves the two in step.
                const std::int32_t paramCells = MovedCount(param->GetUsedCells(), 1);
                const std::int32_t columnCells = MovedCount(property->usedCells, 1);
                param->SetUsedCells(paramCells);
                property->usedCells = columnCells;
                // With none in the item, the source's record may lie in the cube under its own id
                // and is copied to this node's id.
                if (m_setup.zdCube && !copied->GetZD()) {
                    const std::int32_t columnId = ColumnId(column);
                    model::TAleaObjectRef zd(m_setup.zdCube->GetObject({from, paramId, columnId}, false));
                    if (zd)
                        m_setup.zdCube->SetObject({to, paramId, columnId}, zd.get());
                }
            }
            m_items[std::size_t(row)][std::size_t(column)] = std::move(copy);
        }
    }

    // Account items: a used one counts in the account's LinkCount, any one
    // with a target counts a use of that target.
    if (m_accItemCube) {
        TKAList& accounts = m_model.Accounts();
        for (int position = 0; position < AccountCount(); ++position) {
            const std::int32_t accountId = AccountId(position);
            model::TAleaObjectRef stored(m_accItemCube->GetObject({from, accountId}, false));
            const auto* item = dynamic_cast<const TKAItem*>(stored.get());
            if (!item)
                continue;
            // Account items go straight to the cube under the new id, while parameter items wait
            // in m_items for StoreEdits.
            std::unique_ptr<model::TAleaObject> copy = item->Create();
            copy->Assign(item);
            if (item->IsUsed())
                accounts.ChangeLinkCount(m_bookingKind, accountId, 1);
            ChangeAccountTargetUse(m_model, m_bookingKind, *item, 1);
            m_accItemCube->SetObject({to, accountId}, copy.get());
            if (m_accZDCube) {
                model::TAleaObjectRef zd(m_accZDCube->GetObject({from, accountId}, false));
                if (zd)
                    m_accZDCube->SetObject({to, accountId}, zd.get());
            }
        }
    }
    MarkChanged(kChangeRecalc | kChangeData);
    return true;
}

TInhalt::TOwnValues TTabInhalt::OwnValues() const
{
    const calc::TVari& variants = m_model.Vari();
    // Looks at the status in each variant slot that is in use, not just at the current variant, so
    // values of another variant count too.
    const auto usedInAVariant = [&variants](const TItemObject* item) {
        for (int slot = 0; item && slot < calc::kVariSlotCount; ++slot)
            if (variants.Slot(slot).IsUsed() && item->TestStatus(slot, TItemObject::kUsed))
                return true;
        return false;
    };
    TOwnValues values;
    for (const auto& row : m_items)
        for (const auto& item : row)
            values.parameters = values.parameters || usedInAVariant(dynamic_cast<const TItemObject*>(item.get()));
    if (m_accItemCube) {
        const std::int32_t id = GetId();
        // Stops at the first hit, as one used booking settles the answer and each further position
        // costs a cube read.
        for (int position = 0; position < AccountCount() && !values.bookings; ++position) {
            model::TAleaObjectRef stored(m_accItemCube->GetObject({id, AccountId(position)}, false));
            values.bookings = usedInAVariant(dynamic_cast<const TItemObject*>(stored.get()));
        }
    }
    return values;
}

void TTabInhalt::StoreEdits()
{
    const std::int32_t id = GetId();
    const QString dimension = DimensionName();
    const QString text = Node() ? Node()->GetCaption() : QString();
    // The id must be an element of the dimension before a cell can be set under it. A node that is
    // not yet known to the store or the item cube is added first.
    if (Store()) {
        if (!dimension.isEmpty() && !Store()->GetDimensionList().HasElement(dimension, id))
            Store()->AddElement(Store()->NewElement(dimension, id, text));
        Store()->SetObject({id}, GetCell());
    }
    model::TAlea* itemCube = m_setup.itemCube;
    if (itemCube && !dimension.isEmpty() && !itemCube->GetDimensionList().HasElement(dimension, id))
        itemCube->AddElement(itemCube->NewElement(dimension, id, text));

    for (int row = 0; row < int(m_items.size()) && row < ParamCount(); ++row) {
        const std::int32_t paramId = m_setup.paramList->GetParam(row)->GetId();
        for (int column = 0; column < int(m_items[std::size_t(row)].size()) && column < ColumnCount(); ++column) {
            auto& slot = m_items[std::size_t(row)][std::size_t(column)];
            auto* item = dynamic_cast<TTabItem*>(slot.get());
            if (!item)
                continue;
            const std::int32_t columnId = ColumnId(column);
            const bool used = item->IsUsed();
            // A used item has three cases: its own time dynamics is written, an edit that took it
            // away removes the record, and an item without either leaves the cube as it is.
            if (used) {
                if (item->GetZD()) {
                    const model::TAleaZD zd(*item->GetZD());
                    if (m_setup.zdCube)
                        m_setup.zdCube->SetObject({id, paramId, columnId}, &zd);
                } else if ((item->GetFlags() & TTabItem::kEdited) && m_setup.zdCube) {
                    m_setup.zdCube->SetObject({id, paramId, columnId}, nullptr);
                }
            } else {
                // An unused item is put back to the global state and loses its record, so that
                // using the cell again does not bring old values back.
                item->SetModeLocal(false);
                item->SetGlobal(true);
                if (m_setup.zdCube)
                    m_setup.zdCube->SetObject({id, paramId, columnId}, nullptr);
            }
            if (itemCube)
                itemCube->SetObject({id, paramId, columnId}, item);
            // Emptied after the cube has been given the item, since the pointer passed above
            // belongs to this slot.
            if (!used)
                slot.reset();
        }
    }
}

// Gives back the uses that the node's items hold in parameters, columns, accounts and targets,
// then removes its elements. The counts outlive the node, so leaving this out would keep them too
// high.
void TTabInhalt::Delete()
{
    for (int row = 0; row < int(m_items.size()) && row < ParamCount(); ++row)
        for (int column = 0; column < int(m_items[std::size_t(row)].size()) && column < ColumnCount(); ++column) {
            auto& slot = m_items[std::size_t(row)][std::size_t(column)];
            const auto* item = dynamic_cast<const TTabItem*>(slot.get());
            // Counts are lowered while the item still exists; the reset below would lose the flag.
            if (item && item->IsUsed()) {
                TParam* param = m_setup.paramList->GetParam(row);
                param->SetUsedCells(MovedCount(param->GetUsedCells(), -1));
                TProperty* property = m_setup.paramList->GetProperty(column);
                property->usedCells = MovedCount(property->usedCells, -1);
            }
            slot.reset();
        }

    // Read before the node's elements go, which takes its items with them.
    if (m_accItemCube) {
        TKAList& accounts = m_model.Accounts();
        const std::int32_t id = GetId();
        for (int position = 0; position < AccountCount(); ++position) {
            const std::int32_t accountId = AccountId(position);
            model::TAleaObjectRef stored(m_accItemCube->GetObject({id, accountId}, false));
            const auto* item = dynamic_cast<const TKAItem*>(stored.get());
            if (!item)
                continue;
            // Mirrors TakeOver: a used item gives back its link to the account, and one with a
            // target gives back that use whether or not it is used itself.
            if (item->IsUsed())
                accounts.ChangeLinkCount(m_bookingKind, accountId, -1);
            ChangeAccountTargetUse(m_model, m_bookingKind, *item, -1);
        }
    }
    // Comes after the account loop, which still reads the records, and before the base class
    // finishes the deletion.
    RemoveNodeElements();
    TInhalt::Delete();
}

} // namespace structure
