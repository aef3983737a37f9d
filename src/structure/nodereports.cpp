/*
 * Builds period tables of parameters or costs for a cost-centre or cost-unit node. A report first
 * makes sure it has a node and, if asked to show, a window; then Prepare runs the calculation,
 * whose results the row builders read back from the model. The order matters, because the builders
 * calculate nothing themselves. Empty rows are removed last, and the table is then shown or handed
 * to the caller; a cancelled calculation gives no table. The functions at the end start the same
 * reports from the tree roots.
 */
#include "structure/nodereports.h"

#include "calc/calcform.h"
#include "calc/kumufeld.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "shell/settings.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/planmodel.h"

#include <vector>

namespace structure {

namespace {

// Globals first (0x40), show the nodes (0x08) and 0x02, as every node
// report starts.
constexpr int kReportFlags = 0x4A;

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString NodeText(const model::TNode* node) { return node ? node->GetCaption() : QString(); }

// The rows of a node table are kept as their nodes: values go into rows made
// earlier (a heading collects what its later rows get), and a node stays
// what it is while rows are added behind it.
class TRows {
public:
    explicit TRows(calc::TKumuFeld& table) : m_table(table) {}

    // A new last row under parent (nullptr: the top level). Rows are always
    // added behind every other row, so the numbers stay counted.
    model::TNode* Add(model::TNode* parent, const QString& name)
    {
        return m_table.AddRow(parent ? parent->GetNumber() : 0, name);
    }
    // A heading's period cells hold empty text, not zeros.
    void Blank(model::TNode* row)
    {
        if (calc::TRowObject* object = Object(row))
            for (calc::TKumuInhalt& cell : object->Cells())
                cell.SetText(QString());
    }
    // Adds to what the cells already hold, which is how sum rows collect several series. The
    // shorter of series and row sets the end, and period 0 goes into cell 1.
    void AddValues(model::TNode* row, const model::TRealList& values, platform::Extended factor = 1)
    {
        calc::TRowObject* object = Object(row);
        if (!object)
            return;
        for (int period = 0; period < values.Count() && period < object->CellCount(); ++period)
            object->Cell(period + 1)->AddValue(values.GetItem(period) * factor);
    }
    // Turns a finished sum into a mean, so it must run after the last AddValues on the row. Cells
    // that hold text are passed over and stay blank.
    void Divide(model::TNode* row, int divisor)
    {
        if (calc::TRowObject* object = Object(row))
            for (calc::TKumuInhalt& cell : object->Cells())
                if (cell.IsNumber())
                    cell.SetValue(cell.GetValue() / divisor);
    }

private:
    static calc::TRowObject* Object(model::TNode* row)
    {
        // A missing row and a row with other data both give nullptr, and the methods above then do
        // nothing.
        return row ? dynamic_cast<calc::TRowObject*>(row->GetData()) : nullptr;
    }

    calc::TKumuFeld& m_table;
};

// A new table with one column per planning period.
std::unique_ptr<calc::TKumuFeld> NewPeriodTable(TPlanModel& model)
{
    auto table = std::make_unique<calc::TKumuFeld>();
    const model::TTime& time = model.Time();
    // Columns are added in period order; AddValues relies on this when it puts the value of period
    // n into cell n + 1.
    for (int period = 0; period < time.GetPeriodCount(); ++period)
        table->AddColumn(0, time.PeriodToText(period, true), true);
    return table;
}

// Hands back a copy, because the reference to the cube's object ends with this function. An empty
// coordinate and an object that is not a series both give nullptr.
std::unique_ptr<model::TRealList> StoredSeries(model::TAlea& cube, std::initializer_list<std::int32_t> coordinate)
{
    model::TAleaObjectRef stored(cube.GetObject(coordinate, false));
    const auto* list = dynamic_cast<const model::TAleaRealList*>(stored.get());
    return list ? std::make_unique<model::TRealList>(list->Values()) : nullptr;
}

// A missing series and a zero series are treated alike: neither gets a row.
bool HasValues(const model::TRealList* series) { return series && !series->IsZero(); }

// Whether the node books the account: a used item in the account cube.
bool AccountUsed(model::TAlea& itemCube, std::int32_t nodeId, std::int32_t accountId)
{
    model::TAleaObjectRef stored(itemCube.GetObject({nodeId, accountId}, false));
    const auto* item = dynamic_cast<const TKAItem*>(stored.get());
    return item && item->IsUsed();
}

bool IsCostUnits(const TTabInhalt& contents) { return dynamic_cast<const TKTInhalt*>(&contents) != nullptr; }

// ------------------------------------------------------------ row builders

class TParamRows {
public:
    TParamRows(TPlanModel& model, calc::TKumuFeld& table, bool costUnits, int mode)
        : m_model(model), m_rows(table), m_costUnits(costUnits), m_mode(mode)
    {
    }

    // Adds one node's block: heading, one row per parameter, then one sub-block per column if
    // there are several. Each value goes in twice, into the parameter's row under the heading and
    // into the column's own row.
    void Add(model::TNode* node, model::TNode* parentRow)
    {
        // Fresh contents: what the calculation left in the cubes, not what an
        // open dialog holds.
        std::unique_ptr<TTabInhalt> contents;
        if (m_costUnits)
            contents = std::make_unique<TKTInhalt>(m_model, node);
        else
            contents = std::make_unique<TKSTInhalt>(m_model, node);
        const QString prefix = m_costUnits ? QStringLiteral("KT : ") : QStringLiteral("KST : ");
        model::TNode* heading = m_rows.Add(parentRow, prefix + NodeText(node));
        m_rows.Blank(heading);

        const TParamList* list = contents->ParamList();
        const int params = list ? list->Count() : 0;
        const int columns = list ? list->GetPropertyCount() : 0;
        std::vector<model::TNode*> paramRows;
        // These rows are made for all parameters before any value is known, so that they stand
        // ahead of the column blocks and can collect from each column in turn. Their index in
        // paramRows is the parameter's row in the list.
        for (int row = 0; row < params; ++row)
            paramRows.push_back(m_rows.Add(heading, ParamName(*list->GetParam(row))));

        // A leaf shows only what it uses and what is meant for tables; a
        // branch shows its sums whatever its leaves hide.
        const bool leaf = !node->HasChildren();
        std::vector<int> columnsWithValues(std::size_t(params), 0);
        for (int column = 0; column < columns; ++column) {
            model::TNode* columnRow = nullptr;
            // With a single column the parameter rows already show everything, so no column level
            // is added and columnRow stays nullptr.
            if (columns > 1) {
                columnRow = m_rows.Add(heading, list->GetProperty(column)->columnName);
                m_rows.Blank(columnRow);
            }
            for (int row = 0; row < params; ++row) {
                const TParam& param = *list->GetParam(row);
                if (leaf) {
                    const TTabItem* item = contents->GetItem(row, column);
                    // A skipped item also leaves columnsWithValues alone, so it does not lower the
                    // mean formed below.
                    if (!param.GetShowInTables() || !item || !item->IsUsed())
                        continue;
                }
                const std::unique_ptr<model::TRealList> values = contents->GetParamValues(row, column, false);
                if (!HasValues(values.get()))
                    continue;
                m_rows.AddValues(paramRows[std::size_t(row)], *values);
                // Counts columns, not periods, and one divisor serves the whole row. Two columns
                // with the series 4, 0 and 8, 6 add up to 12, 6 and a count of 2, so the row ends
                // as 6, 3.
                ++columnsWithValues[std::size_t(row)];
                if (columnRow)
                    m_rows.AddValues(m_rows.Add(columnRow, ParamName(param)), *values);
            }
        }
        // A specific quantity does not add up over the columns: the heading's
        // row shows the mean of the columns that had values.
        if (columns > 1)
            for (int row = 0; row < params; ++row)
                if (list->GetParam(row)->GetCategory() == 1 && columnsWithValues[std::size_t(row)] > 1)
                    m_rows.Divide(paramRows[std::size_t(row)], columnsWithValues[std::size_t(row)]);

        // Mode 2 goes down through the subtree, each child's heading under its parent's; in other
        // modes the node stands alone. The children's values are not added to this heading.
        if (m_mode == 2)
            for (int i = 0; i < node->ChildCount(); ++i)
                Add(node->GetChild(i), heading);
    }

private:
    static QString ParamName(const TParam& param)
    {
        if (param.GetUnitName().isEmpty())
            return param.GetName();
        return param.GetName() + QStringLiteral(" [") + param.GetUnitName() + QLatin1Char(']');
    }

    TPlanModel& m_model;
    TRows m_rows;
    bool m_costUnits;
    int m_mode;
};

// Writes the cost rows of a node and, in mode 4, of the nodes below it. Each node's figures come
// from the series stored under its own id, so a parent's heading is never summed from its
// children's rows, which would count a cost twice wherever the stored series already include it.
class TCostRows {
public:
    TCostRows(TPlanModel& model, calc::TKumuFeld& table, int mode)
        : m_model(model), m_accounts(model.Accounts()), m_unit(model.CurrencyUnit()), m_rows(table), m_mode(mode)
    {
    }

    void AddCostCentre(model::TNode* node, model::TNode* parentRow)
    {
        // The id -1 stands for a node without a record. The id counter starts at 10 and only
        // grows, so it does not hand out this value.
        const std::int32_t id = NodeDataOf(node) ? NodeDataOf(node)->GetId() : -1;
        model::TAlea& results = m_model.Cube(kGKResuCube);
        model::TNode* heading =
            m_rows.Add(parentRow, model::AppendCurrencyUnit(QStringLiteral("KST : ") + NodeText(node), m_unit));

        model::TNode* imputed =
            m_rows.Add(heading, model::AppendCurrencyUnit(QStringLiteral("Kalkulatorische Kosten"), m_unit));
        // Both rows are made whether or not a series is stored, unlike the account blocks below,
        // which add a row only for an account with values.
        const std::pair<const char*, std::int32_t> imputedRows[] = {
            {"Kalkulatorische Abschreibungen", ImputedDepreciationId},
            {"Kalkulatorische Zinsen", ImputedInterestId},
        };
        for (const auto& [name, accountId] : imputedRows) {
            model::TNode* row = m_rows.Add(imputed, model::AppendCurrencyUnit(QString::fromUtf8(name), m_unit));
            if (const std::unique_ptr<model::TRealList> series = StoredSeries(results, {id, accountId})) {
                // The series is added at three levels: its own row, the imputed sum and the node's
                // heading. The heading thus becomes the total of imputed, direct and structure
                // accounts.
                m_rows.AddValues(row, *series);
                m_rows.AddValues(imputed, *series);
                m_rows.AddValues(heading, *series);
            }
        }

        // The direct costs that were distributed onto the node; whether the
        // node books them plays no part.
        AddAccountBlock(heading, kKADirect, QStringLiteral("Summe Direkte Kosten/Erlöse"), results, id, nullptr);
        // A leaf is limited to the structure accounts it books itself, so it hands on the item
        // cube. A branch hands on nullptr and shows whatever series is stored for it.
        const bool leaf = !node->HasChildren();
        AddAccountBlock(heading, kKAStructure, QStringLiteral("Summe Strukturkosten/-erlöse"), results, id,
                        leaf ? &m_model.Cube(kGKCube) : nullptr);

        if (m_mode == 4)
            for (int i = 0; i < node->ChildCount(); ++i)
                AddCostCentre(node->GetChild(i), heading);
    }

    // Shows a cost unit's direct accounts straight under its heading, without a sum row. A leaf
    // shows only accounts it books; a branch skips that test.
    void AddCostUnit(model::TNode* node, model::TNode* parentRow)
    {
        const std::int32_t id = NodeDataOf(node) ? NodeDataOf(node)->GetId() : -1;
        model::TAlea& results = m_model.Cube(kEKResuCube);
        model::TAlea* items = node->HasChildren() ? nullptr : &m_model.Cube(kEKCube);
        model::TNode* heading = nullptr;
        for (int position = 0; position < m_accounts.GetCount(kKADirect); ++position) {
            const std::int32_t accountId = m_accounts.GetAccountId(kKADirect, position);
            if (items && !AccountUsed(*items, id, accountId))
                continue;
            const std::unique_ptr<model::TRealList> series = StoredSeries(results, {id, accountId});
            if (!HasValues(series.get()))
                continue;
            // The heading waits for the first account with values, so a cost unit without costs
            // leaves no row behind.
            if (!heading)
                heading =
                    m_rows.Add(parentRow, model::AppendCurrencyUnit(QStringLiteral("KT : ") + NodeText(node), m_unit));
            // Revenues are turned negative, so the heading shows net cost: a cost of 100 and a
            // revenue of 130 leave -30.
            const platform::Extended sign = m_accounts.IsErloes(kKADirect, position) ? -1 : 1;
            model::TNode* row =
                m_rows.Add(heading, model::AppendCurrencyUnit(m_accounts.GetAccountName(kKADirect, position), m_unit));
            m_rows.AddValues(row, *series, sign);
            m_rows.AddValues(heading, *series, sign);
        }
        // Where this node got no heading, its children hang under the row it was given itself, so
        // they move up to the nearest ancestor that has one, or to the top level.
        if (m_mode == 4)
            for (int i = 0; i < node->ChildCount(); ++i)
                AddCostUnit(node->GetChild(i), heading ? heading : parentRow);
    }

private:
    // The accounts of the kind with a series at the node, under a sum row made
    // at the first of them; with items, only the accounts the node books.
    // Revenues count negative.
    void AddAccountBlock(model::TNode* heading, int kind, const QString& sumName, model::TAlea& results,
                         std::int32_t id, model::TAlea* items)
    {
        // Stays nullptr until an account passes both tests, so a kind without values adds no sum
        // row. The heading gets each series directly, not from the sum row, and with the same
        // sign, so both agree.
        model::TNode* sum = nullptr;
        for (int position = 0; position < m_accounts.GetCount(kind); ++position) {
            const std::int32_t accountId = m_accounts.GetAccountId(kind, position);
            if (items && !AccountUsed(*items, id, accountId))
                continue;
            const std::unique_ptr<model::TRealList> series = StoredSeries(results, {id, accountId});
            if (!HasValues(series.get()))
                continue;
            if (!sum)
                sum = m_rows.Add(heading, model::AppendCurrencyUnit(sumName, m_unit));
            const platform::Extended sign = m_accounts.IsErloes(kind, position) ? -1 : 1;
            model::TNode* row =
                m_rows.Add(sum, model::AppendCurrencyUnit(m_accounts.GetAccountName(kind, position), m_unit));
            m_rows.AddValues(row, *series, sign);
            m_rows.AddValues(sum, *series, sign);
            m_rows.AddValues(heading, *series, sign);
        }
    }

    TPlanModel& m_model;
    const TKAList& m_accounts;
    const QString m_unit; // the money unit of the captions
    TRows m_rows;
    int m_mode;
};

// ------------------------------------------------------------ preparation

enum class TReportKind { Params, CostCentreCosts, CostUnitCosts };

// The calculation before a table: see the top of nodereports.h. True when it
// ran to its end, false when it was cancelled.
bool Prepare(TPlanModel& model, TTabInhalt& contents, TReportKind kind, calc::TCalcForm* givenForm)
{
    // The type of the contents decides which tree the progress maximum is counted on.
    const bool costUnits = IsCostUnits(contents);
    TStrukt& tree = model.Strukt(costUnits ? StructureKind::KT : StructureKind::KST);
    TStrukt& costUnitTree = model.Strukt(StructureKind::KT);
    TGlobalParamList& globals = model.GlobalParams();
    const bool direct = model.Accounts().GetCount(kKADirect) > 0;

    int flags = kReportFlags;
    // An estimate for the progress display: with 20 nodes and the node at position 5 it starts at
    // 16. The branches below add to it for further work.
    int maximum = tree.NodeCount() - TStrukt::Position(contents.Node()) + 1;
    const bool ktRefs = globals.GetKTRefs() > 0;
    const bool kstRefs = globals.GetKSTRefs() > 0;
    // Parameter and cost-unit reports switch off each kind of node that the global parameters do
    // not refer to. A cost-centre report does so only if at least one kind is referred to; with
    // neither, both flags stay clear.
    if (kind != TReportKind::CostCentreCosts || ktRefs || kstRefs) {
        if (ktRefs)
            maximum += 2;
        else
            flags |= kCalcFlagNoCostUnits;
        if (kstRefs)
            maximum += 2;
        else
            flags |= kCalcFlagNoCostCentres;
    }
    // The cost-centre report calculates the whole cost-unit tree when there are direct accounts,
    // so its nodes count as well.
    if (kind == TReportKind::CostCentreCosts && direct)
        maximum += costUnitTree.NodeCount();

    calc::TOwnCalcForm own; // closed also when a step raises
    calc::TCalcForm* form = givenForm;
    // A form passed in is used as it is, without regard to the maximum worked out above. One
    // opened here belongs to own, which is declared outside the branch so that the form lasts
    // until the function returns.
    if (!form) {
        own = model.OpenCalcForm(maximum * 10);
        form = own.get();
    }

    if (flags & kCalcGlobalsFirst)
        globals.Calculate(form, nullptr, flags);
    switch (kind) {
    case TReportKind::Params:
        contents.Calculate(form, nullptr, flags | kCalcParamTable);
        break;
    case TReportKind::CostUnitCosts:
        contents.Calculate(form, nullptr, flags | kCalcPostings);
        break;
    case TReportKind::CostCentreCosts: {
        // Emptied before the cost units run, so that the distribution at the end does not meet
        // amounts left by an earlier calculation.
        if (IDirectCosts* directCosts = model.DirectCostsOrNull())
            directCosts->Clear();
        globals.Calculate(form, nullptr, flags);
        // Set only after the global parameters have run, so the postings flag reaches the cost
        // units and the node but not the globals.
        flags |= kCalcPostings;
        if (direct) {
            // The cost units record what they send on to cost centres; the
            // whole cost-centre tree gives its root the parameter totals that
            // a distribution by parameter reads.
            costUnitTree.CalculateTree(form, nullptr, flags);
            // Runs without the form, which is why the maximum does not count it, and without the
            // postings flag: only the parameter totals are wanted here.
            model.Strukt(StructureKind::KST).CalculateTree(nullptr, nullptr, 0);
        }
        contents.Calculate(form, nullptr, flags);
        // Comes last, because it needs the cost units' records and the parameter totals from the
        // steps before. The cast holds because only CostCentreReport passes this kind, and its
        // contents are a TKSTInhalt.
        static_cast<TKSTInhalt&>(contents).DistributeDirectCosts(form, nullptr);
        break;
    }
    }
    // Asked once, after the last step; on false the callers return before they read any results.
    return !calc::IsCancelled(form);
}

// Gives nullptr both when the table has too few rows and when it was shown, so a caller that shows
// cannot tell the two apart. A shown table is handed over to the window.
std::unique_ptr<calc::TKumuFeld> ShowOrReturn(TPlanModel& model, std::unique_ptr<calc::TKumuFeld> table, bool show,
                                              const QString& title, int minimumRows)
{
    if (!table || table->GetRowCount() < minimumRows)
        return nullptr;
    if (!show)
        return table;
    model.TableWindows().ShowTable(kNodeTableWindowKind, title, std::move(table));
    return nullptr;
}

// Showing needs a window that can show; asked before anything is calculated.
bool CanShow(TPlanModel& model, bool show)
{
    return !show || model.TableWindows().CanShowTables();
}

} // namespace

// ------------------------------------------------------------ CanShowTables

bool CanShowTables()
{
    // Comes first so that CurrentModel is asked only when there is one.
    if (!HasCurrentModel())
        return false;
    const ITableWindows* windows = CurrentModel().TableWindowsOrNull();
    return windows && windows->CanShowTables();
}

// ------------------------------------------------------------ TNodeReports

TNodeReports::TNodeReports(TPlanModel& model) : m_model(model) {}

TNodeReports::~TNodeReports() = default;

// The result can be dropped, because with show set ParamTable returns nullptr on each of its
// paths.
void TNodeReports::ShowParamTable(TTabInhalt& contents, int mode) { ParamTable(contents, mode, true, nullptr); }

// Passing no form makes Prepare open its own, as the other public entries here do too.
std::unique_ptr<calc::TKumuFeld> TNodeReports::BuildParamField(TTabInhalt& contents, int mode)
{
    return ParamTable(contents, mode, false, nullptr);
}

std::unique_ptr<calc::TKumuFeld> TNodeReports::CostReport(TKSTInhalt& contents, int mode, bool show)
{
    return CostCentreReport(contents, mode, show, nullptr);
}

std::unique_ptr<calc::TKumuFeld> TNodeReports::CostReport(TKTInhalt& contents, int mode, bool show)
{
    return CostUnitReport(contents, mode, show, nullptr);
}

std::unique_ptr<calc::TKumuFeld> TNodeReports::ParamTable(TTabInhalt& contents, int mode, bool show,
                                                          calc::TCalcForm* form)
{
    // The node is tested before Prepare, which needs its position in the tree.
    if (!contents.Node() || !CanShow(m_model, show))
        return nullptr;
    if (!Prepare(m_model, contents, TReportKind::Params, form))
        return nullptr;
    const bool costUnits = IsCostUnits(contents);
    auto table = NewPeriodTable(m_model);
    TParamRows(m_model, *table, costUnits, mode).Add(contents.Node(), nullptr);
    // Must precede the row count in ShowOrReturn, so that a table left without rows counts as
    // empty.
    table->RemoveEmptyRows(m_model.PropertyObject().IsSuppressZeroRows());
    const QString title = QStringLiteral("Parameter für ")
                          + (costUnits ? QStringLiteral("Kostenträger") : QStringLiteral("Kostenstelle"))
                          + QLatin1Char(' ') + Quoted(NodeText(contents.Node()));
    // At least one row is required even when the table is returned, so a node without parameter
    // values gives nullptr, not an empty table.
    return ShowOrReturn(m_model, std::move(table), show, title, 1);
}

std::unique_ptr<calc::TKumuFeld> TNodeReports::CostCentreReport(TKSTInhalt& contents, int mode, bool show,
                                                                calc::TCalcForm* form)
{
    if (!contents.Node() || !CanShow(m_model, show))
        return nullptr;
    if (!Prepare(m_model, contents, TReportKind::CostCentreCosts, form))
        return nullptr;
    auto table = NewPeriodTable(m_model);
    TCostRows(m_model, *table, mode).AddCostCentre(contents.Node(), nullptr);
    table->RemoveEmptyRows(m_model.PropertyObject().IsSuppressZeroRows());
    const QString title =
        QStringLiteral("Kosten/Erlöse von Kostenstelle ") + Quoted(NodeText(contents.Node()));
    // To be shown, a table needs a row besides the node's heading. When returned, 0 is enough, so
    // the caller gets even an empty table and nullptr only if the report did not run.
    return ShowOrReturn(m_model, std::move(table), show, title, show ? 2 : 0);
}

std::unique_ptr<calc::TKumuFeld> TNodeReports::CostUnitReport(TKTInhalt& contents, int mode, bool show,
                                                              calc::TCalcForm* form)
{
    // Without direct accounts a cost unit has no costs to show.
    if (!contents.Node() || m_model.Accounts().GetCount(kKADirect) <= 0 || !CanShow(m_model, show))
        return nullptr;
    if (!Prepare(m_model, contents, TReportKind::CostUnitCosts, form))
        return nullptr;
    auto table = NewPeriodTable(m_model);
    TCostRows(m_model, *table, mode).AddCostUnit(contents.Node(), nullptr);
    table->RemoveEmptyRows(m_model.PropertyObject().IsSuppressZeroRows());
    const QString title =
        QStringLiteral("Direkte Kosten/Erlöse von Kostenträger ") + Quoted(NodeText(contents.Node()));
    return ShowOrReturn(m_model, std::move(table), show, title, show ? 2 : 0);
}

// ------------------------------------------------------------ the tree roots

std::unique_ptr<calc::TKumuFeld> BuildKSTCostsField(TPlanModel& model)
{
    // These contents serve this one call only. Mode 4 brings in all cost centres below the root.
    TKSTInhalt root(model, model.Strukt(StructureKind::KST).Root());
    return model.NodeReports().CostReport(root, 4, false);
}

std::unique_ptr<calc::TKumuFeld> BuildKSTParamField(TPlanModel& model)
{
    TStrukt& tree = model.Strukt(StructureKind::KST);
    // Calculates every cost centre before the report starts, so that the rows mode 2 adds for the
    // nodes below the root find current values.
    tree.CalculateTree(nullptr, nullptr, 0);
    TKSTInhalt root(model, tree.Root());
    return model.NodeReports().BuildParamField(root, 2);
}

void ShowKTDirectCosts(TPlanModel& model)
{
    TKTInhalt root(model, model.Strukt(StructureKind::KT).Root());
    // Mode 3 stops at the root, so the window shows the totals of the whole tree without a block
    // per cost unit.
    model.NodeReports().CostReport(root, 3, true);
}

void ShowKTParamTable(TPlanModel& model, bool show)
{
    TStrukt& tree = model.Strukt(StructureKind::KT);
    // Without show the call only brings the cost units' calculated values up to date and builds no
    // table. With it, the calculation is left to the report, and mode 1 limits the table to the
    // root.
    if (!show) {
        tree.CalculateTree(nullptr, nullptr, 0);
        return;
    }
    TKTInhalt root(model, tree.Root());
    model.NodeReports().ShowParamTable(root, 1);
}

std::unique_ptr<calc::TKumuFeld> BuildKTDirectCostsField(TPlanModel& model)
{
    TKTInhalt root(model, model.Strukt(StructureKind::KT).Root());
    // Gives nullptr when the model has no direct accounts or the calculation is cancelled, so
    // callers must test the result.
    return model.NodeReports().CostReport(root, 4, false);
}

std::unique_ptr<calc::TKumuFeld> BuildKTParamField(TPlanModel& model)
{
    TStrukt& tree = model.Strukt(StructureKind::KT);
    // As with the cost centres, the whole tree is calculated first, because mode 2 also reads the
    // nodes below the root.
    tree.CalculateTree(nullptr, nullptr, 0);
    TKTInhalt root(model, tree.Root());
    return model.NodeReports().BuildParamField(root, 2);
}

} // namespace structure
