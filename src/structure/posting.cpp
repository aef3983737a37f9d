/*
 * Books the period series of single accounts into a run's result tables, into the two calculation
 * cubes and into the drill-down records. For an account on a leaf, cost centre or cost unit, the
 * facts that steer the posting are read first; one shared routine then books each amount in its
 * own period and its payments in the periods they fall in. The drill-down records come last,
 * because the payments they carry are gathered during that posting. Neutral accounts take their
 * series from a cube cell instead of a leaf, and a separate pass books them into partly different
 * rows.
 */
#include "structure/posting.h"

#include "calc/babcube.h"
#include "calc/calcform.h"
#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "model/aleaobject.h"
#include "model/reallist.h"
#include "model/horizon.h"
#include "model/tree.h"
#include "platform/uiservices.h"
#include "structure/cubeitems.h"
#include "structure/directcosts.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/stock.h"

#include <vector>

namespace structure {

namespace {

using Extended = long double;

// The tables a leaf's posting writes into; a missing one is skipped.
struct TTables {
    calc::TKumuFeld* profit;   // 2 "Betriebsergebnis"
    calc::TKumuFeld* balance;  // 3 "Planbilanz"
    calc::TKumuFeld* guv;      // 4 "Gewinn- und Verlustrechnung"
    calc::TKumuFeld* costs;    // 6 "Kostenarten"
    calc::TKumuFeld* cashflow; // 7 "Kapitalflußrechnung"
    calc::TKumuFeld* liquid;   // 9 "Liquiditätsplan"
    calc::TKumuFeld* spending; // 16 "ausgabewirksames Ergebnis"

    explicit TTables(const calc::TCalcResults* results)
        : profit(calc::FindResultTable(results, calc::kReportBetriebsergebnis)),
          balance(calc::FindResultTable(results, calc::kReportPlanbilanz)),
          guv(calc::FindResultTable(results, calc::kReportGuV)),
          costs(calc::FindResultTable(results, calc::kReportKostenarten)),
          cashflow(calc::FindResultTable(results, calc::kReportKapitalfluss)),
          liquid(calc::FindResultTable(results, calc::kReportLiquiditaet)),
          spending(calc::FindResultTable(results, calc::kReportAusgabewirksam))
    {
    }
};

// Adds the value to each of the rows; nothing without the table.
void AddRows(calc::TKumuFeld* table, std::initializer_list<int> rows, int column, Extended value)
{
    if (!table)
        return;
    for (int row : rows)
        table->AddValue(row, column, value);
}

// Rows are numbered from 1, so the count is also the number of the last row. The table must exist:
// callers test the pointer before they come here.
int LastRow(const calc::TKumuFeld& table) { return table.GetRowCount(); }

// The row and the rows above it in the table's row tree that
// AddToRowAndAbove adds into, in the order it adds: found once per account
// rather than once per period, as the walk back to a parent row is as long
// as the rows between them.
std::vector<int> RowAndAbove(const calc::TKumuFeld& table, int row)
{
    std::vector<int> rows;
    // A row number without a node gives an empty list, and adding to an empty list does nothing.
    model::TNode* node = table.GetRowNode(row);
    if (!node)
        return rows;
    rows.push_back(row);
    // Parents come before their children among the rows.
    int r = row;
    // r is not reset between parents, so the whole climb passes each row at most once. With row 7
    // under row 5 under row 1, r goes 7, 6, 5 and then 4 to 1, and the list becomes 7, 5, 1. This
    // rests on parents standing above their children in the table.
    for (model::TNode* parent = node->GetParent(); parent; parent = parent->GetParent()) {
        while (r > 1 && table.GetRowNode(r) != parent)
            --r;
        // The search stopped at row 1 without meeting the parent, so no row above shows it. The
        // climb ends there and the rows found so far are kept.
        if (table.GetRowNode(r) != parent)
            break;
        rows.push_back(r);
    }
    return rows;
}

// Takes row numbers and looks each one up again on every call. The neutral accounts use it with a
// list from RowAndAbove that they find once per account.
void AddToRows(calc::TKumuFeld& table, const std::vector<int>& rows, int column, Extended value)
{
    for (int row : rows)
        table.AddValue(row, column, value);
}

// Rows of a table that a posting adds into, found once for all the periods
// of a series: finding a row by its number goes through the table's rows,
// and a leaf's posting adds a few dozen values per period.
class TPostingRows {
public:
    // No table and no rows: Add then does nothing. PostTables needs this for a missing liquidity
    // table, whose last row cannot be asked for.
    TPostingRows() = default;
    TPostingRows(const calc::TKumuFeld* table, std::initializer_list<int> rows) : m_table(table)
    {
        Find(rows.begin(), rows.end());
    }
    TPostingRows(const calc::TKumuFeld* table, const std::vector<int>& rows) : m_table(table)
    {
        Find(rows.begin(), rows.end());
    }

    // Adds the value to the column's cell of each row, as TKumuFeld::AddValue.
    void Add(int column, Extended value) const
    {
        // Without a table the row list is empty, so the null m_table is not touched here. A row
        // that has no cell in the column is passed over.
        for (calc::TRowObject* row : m_rows)
            if (calc::TKumuInhalt* cell = m_table->GetCell(*row, column))
                cell->AddValue(value);
    }

private:
    template <class It>
    void Find(It first, It last)
    {
        if (!m_table)
            return;
        // Numbers of 0 or less and numbers without a row object are dropped silently, so the list
        // may be shorter than the one given.
        for (; first != last; ++first)
            if (calc::TRowObject* row = *first > 0 ? m_table->GetRowObject(*first) : nullptr)
                m_rows.push_back(row);
    }

    const calc::TKumuFeld* m_table = nullptr;
    // Plain pointers into the table: its rows must stay as they are while this object is in use.
    // PostTables therefore builds these objects anew for each account.
    std::vector<calc::TRowObject*> m_rows;
};

// What the posting must know of an account, read once before the loop over the periods. The
// defaults describe a plain cost account that has no row in the cost table, draws on no stock and
// builds no provisions.
struct TAccountFacts {
    bool revenue = false;
    bool provisions = false;
    int tableRow = -1;
    // The stock list and the position of the article the costs draw on; -1
    // when they draw on none.
    TRHBList* stock = nullptr;
    int stockArticle = -1;
};

// Steps 4.1 to 4.8 of a leaf's posting, for the series of one account. The
// payments are also gathered per period into payments (when given), revenue
// positive and costs negative, for the drill-down records. periods: the
// horizon's period count. form: the run's calculation form, which paces the
// event pumps.
void PostTables(const calc::TVari& vari, const TTables& t, const TAccountFacts& account, const TKAItem& item,
                const model::TRealList& series, model::TRealList* payments, int periods,
                const calc::TCalcForm* form)
{
    const bool revenue = account.revenue;
    // Revenue and costs share the upper rows of the profit and loss statement and part below them:
    // revenue goes on to rows 4 and 5, costs to row 10.
    const TPostingRows guv = revenue ? TPostingRows(t.guv, {1, 2, 3, 4, 5}) : TPostingRows(t.guv, {1, 2, 3, 10});
    const TPostingRows spending(t.spending, {1, 2});
    const TPostingRows profit = revenue ? TPostingRows(t.profit, {1, 2, 3}) : TPostingRows(t.profit, {1, 8});
    const TPostingRows cashflow(t.cashflow, {1, 2, 3});
    // RowAndAbove takes the table by reference, so it may run only when the table exists and the
    // account has a row in it. Otherwise the empty list makes every later Add on costs do nothing.
    const TPostingRows costs(t.costs, t.costs && account.tableRow > 0 ? RowAndAbove(*t.costs, account.tableRow)
                                                                      : std::vector<int>());
    // Taken off "AKTIVA", "B. Umlaufvermögen", "I.  Vorräte" and "1. R, H,
    // und B", or added to "PASSIVA" and "C. Rückstellungen".
    const TPostingRows fromStock(t.balance, {1, 5, 6, 7});
    const TPostingRows toProvisions(t.balance, {12, 24});
    const TPostingRows owed(t.balance, {12, 25, 27});
    const TPostingRows receivable(t.balance, {1, 5, 9});
    // The payments of a period's amount over the following periods.
    const TPostingRows received(t.balance, {9});
    // Money received moves from row 9 to row 11, both within the totals of rows 1 and 5, which
    // therefore stay as they are. Money paid out shortens both sides of the balance sheet: it
    // leaves rows 1, 5 and 11 and the debt in rows 12, 25 and 27.
    const TPostingRows banked(t.balance, {11});
    const TPostingRows paidOut(t.balance, {1, 5, 11, 12, 25, 27});
    const TPostingRows liquid = !t.liquid ? TPostingRows()
                                : revenue ? TPostingRows(t.liquid, {4, 8, LastRow(*t.liquid)})
                                          : TPostingRows(t.liquid, {12, 14, LastRow(*t.liquid)});
    // Periods count from 1, the values of the series from 0. The shorter of horizon and series
    // ends the loop.
    for (int p = 1; p <= periods && p <= series.Count(); ++p) {
        Extended v = series.GetItem(p - 1);
        if (v == 0)
            continue;
        const int c = vari.GetColumn(p);
        // The result tables take the full amount, before stock or provisions split it below. Costs
        // lower a result, so they go in negated; the cost table alone has the opposite sign, with
        // costs positive and revenue negative.
        guv.Add(c, revenue ? v : -v);
        spending.Add(c, revenue ? v : -v);
        profit.Add(c, revenue ? v : -v);
        cashflow.Add(c, revenue ? v : -v);
        costs.Add(c, revenue ? -v : v);
        // The part s that the stock covers or that goes into provisions; the
        // rest v is owed to suppliers.
        Extended s = 0;
        if (!revenue && account.stockArticle >= 0) {
            // Withdraw returns what the stock does not cover. If it returns 30 for costs of 100, s
            // is 70 and comes off the stock rows, while v becomes 30 and is the only part owed and
            // paid for. The article's position was found by FactsOf, so the stock list must not be
            // reordered in between.
            const Extended rest = account.stock->Withdraw(account.stockArticle, false, v, p - 1);
            s = v - rest;
            v = rest;
        } else if (!revenue && account.provisions) {
            // Provisions take the whole amount. With v at 0 the payment loop below is skipped, so
            // no money flows for them.
            s = v;
            v = 0;
        }
        if (revenue) {
            receivable.Add(c, v);
        } else {
            // s is non-zero only for costs, and the article tells its two uses apart: stock
            // shrinks on the asset side, provisions grow on the liabilities side.
            if (s != 0 && account.stockArticle >= 0)
                fromStock.Add(c, -s);
            else if (s != 0)
                toProvisions.Add(c, s);
            if (v != 0)
                owed.Add(c, v);
        }
        // The shares are percentages, k = 0 being the period of the amount itself. With v = 200
        // and shares of 60 and 40 in the last period, 120 is paid there and the remaining 80 falls
        // beyond the horizon: it is not booked and stays open as receivable or debt.
        if (v != 0)
            for (int k = 0; k < TKAItem::kShareCount && p + k <= periods; ++k) {
                const int q = item.GetPaymentShare(k);
                if (q == 0)
                    continue;
                const Extended paid = Extended(q) * v / 100;
                const int pc = vari.GetColumn(p + k);
                // Added to what is already there, because several amounts can be paid in one
                // period: the second share of period 1 and the first share of period 2 both fall
                // in period 2.
                if (payments && p + k <= payments->Count())
                    payments->SetItem(p + k - 1, payments->GetItem(p + k - 1) + (revenue ? paid : -paid));
                if (revenue) {
                    received.Add(pc, -paid);
                    banked.Add(pc, paid);
                    liquid.Add(pc, paid);
                } else {
                    paidOut.Add(pc, -paid);
                    liquid.Add(pc, -paid);
                }
            }
        calc::PumpEvents(form);
    }
}

// Revenue as it is, costs negated: the sign the drill-down records carry.
model::TRealList Signed(const model::TRealList& series, bool revenue)
{
    model::TRealList values(series.Count());
    for (int i = 0; i < series.Count(); ++i)
        values.SetItem(i, revenue ? series.GetItem(i) : -series.GetItem(i));
    return values;
}

// Gives 0 for a missing node and for a node without data, so a record can still be written.
std::int32_t NodeIdOf(const model::TNode* node)
{
    const TNodeData* data = node ? NodeDataOf(node) : nullptr;
    return data ? data->GetId() : 0;
}

// The payment and amount records of a leaf's account (step 5); the sources
// tell cost centres (7, 6) from cost units (5, 4).
void AddLeafRecords(calc::TDrillDown& drillDown, std::uint8_t paymentSource, std::uint8_t amountSource,
                    const TKAList& accounts, int kind, int position, const model::TNode* leaf, bool revenue,
                    const model::TRealList& series, const model::TRealList& payments)
{
    // The same 3 for revenue and 4 for costs marks the records of the neutral accounts.
    const std::uint8_t source1 = revenue ? 3 : 4;
    const QStringList names{accounts.GetAccountName(kind, position), leaf->GetCaption()};
    const std::vector<std::int32_t> ids{accounts.GetAccountId(kind, position), NodeIdOf(leaf)};
    // The payments already got their sign in PostTables; only the series still has to go through
    // Signed. Names and ids run in the same order, account first and leaf second.
    drillDown.AddValues(paymentSource, &payments, names, ids, source1);
    const model::TRealList amounts = Signed(series, revenue);
    drillDown.AddValues(amountSource, &amounts, names, ids, source1);
}

TAccountFacts FactsOf(const TKAList& accounts, TRHBList& stock, int kind, int position)
{
    TAccountFacts facts;
    facts.revenue = accounts.IsErloes(kind, position);
    // Costs draw on stock only while the article exists; otherwise they may
    // go into provisions.
    if (!facts.revenue && accounts.UsesStock(kind, position)) {
        facts.stock = &stock;
        facts.stockArticle = stock.IndexOfId(accounts.GetStockArticle(kind, position));
    }
    // Needs stockArticle from the step above: stock comes before provisions, so an account marked
    // for both builds provisions only when its article was not found.
    facts.provisions = !facts.revenue && facts.stockArticle < 0 && accounts.IsRueckstellung(kind, position);
    facts.tableRow = accounts.GetTableRow(kind, position);
    return facts;
}

} // namespace

// Finds the rows again on each call. A loop over periods is better served by one RowAndAbove and
// then AddToRows.
void AddToRowAndAbove(calc::TKumuFeld& table, int row, int column, long double value)
{
    AddToRows(table, RowAndAbove(table, row), column, value);
}

void TAccountPosting::PostCostCentreAccount(TKSTInhalt& contents, int accountPosition, const model::TRealList& series,
                                            calc::TCalcResults* results)
{
    const TKAItem* item = contents.RowItem(accountPosition);
    // Without result tables there is nothing to do for a cost centre; a cost unit differs, as its
    // direct costs are collected even then.
    if (!results || series.IsZero() || !item || !item->IsUsed())
        return;
    const TKAList& accounts = m_model.Accounts();
    const int kind = contents.GetBookingKind();
    if (calc::TBABCube* cube = calc::FindBABCube(results)) {
        // Each account that gets here is booked into this cube, and attribute 1 or 2 only sets the
        // flag. In the cost-unit cube the same attributes decide whether the account is booked at
        // all.
        const int attribute = accounts.GetAttrib(kind, accountPosition);
        cube->AddAccountElement(contents.Node(), kind, accountPosition);
        cube->Book(contents.Node(), 0, &series, attribute == 1 || attribute == 2 ? calc::kBookAllocated : 0, kind,
                   accountPosition);
    }
    const TAccountFacts facts = FactsOf(accounts, m_model.RHBList(), kind, accountPosition);
    calc::TDrillDown& drillDown = m_model.DrillDown();
    const bool recording = drillDown.IsActive(true);
    const int periods = m_model.Time().GetPeriodCount();
    // Must span the horizon when recording, as PostTables drops payments that lie beyond the
    // list's count. When not recording, the list stays empty and a null pointer is passed instead.
    model::TRealList payments(recording ? periods : 0);
    PostTables(m_model.Vari(), TTables(results), facts, *item, series, recording ? &payments : nullptr, periods,
               contents.CalcForm());
    if (!recording)
        return;
    AddLeafRecords(drillDown, 7, 6, accounts, kind, accountPosition, contents.Node(), facts.revenue, series, payments);
    drillDown.Flush();
}

void TAccountPosting::PostCostUnitAccount(TKTInhalt& contents, int accountPosition, const model::TRealList& series,
                                          calc::TCalcResults* results)
{
    const TKAItem* item = contents.RowItem(accountPosition);
    if (!item || !item->IsUsed() || series.IsZero())
        return;
    const TKAList& accounts = m_model.Accounts();
    const int kind = contents.GetBookingKind();
    // Collected before the test for result tables, so that the direct costs of a run without
    // tables are still there to be distributed. The account is stored by its id, not by its
    // position in the list.
    if (item->GetKind() == kDirectToCostCentre || item->GetKind() == kDirectToParameter)
        m_directCosts.List().AddSeries(accounts.GetAccountId(kind, accountPosition), item->GetKind(),
                                       item->GetTargetId(), &series);
    if (!results)
        return;
    const int attribute = accounts.GetAttrib(kind, accountPosition);
    const TAccountFacts facts = FactsOf(accounts, m_model.RHBList(), kind, accountPosition);
    calc::TDrillDown& drillDown = m_model.DrillDown();
    const bool recording = drillDown.IsActive(true);
    const std::int32_t accountId = accounts.GetAccountId(kind, accountPosition);
    const QString accountName = accounts.GetAccountName(kind, accountPosition);
    if (calc::TKTCube* cube = calc::FindKTCube(results); cube && (attribute == 1 || attribute == 2)) {
        const std::int32_t group = contents.GetGroupeId();
        // The group may no longer be found; its element then gets an empty name and the booking
        // still goes under the group's id.
        const TKTGroupe* groupe = m_model.KTGroups().FindGroupeById(group);
        cube->AddGroupElement(group, groupe ? groupe->GetName() : QString());
        // Element and booking must name the account alike: both use the kind kAccountDirect and
        // the account's position.
        cube->AddAccountElement(nullptr, calc::kAccountDirect, accountPosition);
        cube->Book(contents.Node(), group, &series, 0, calc::kAccountDirect, accountPosition);
        // The cube's detail for the leaf and each node above it up to the top
        // cost-unit node, as the cube adds them (the tree's hidden root is none).
        if (recording && drillDown.GetMode() == calc::kDrillDownExtended)
            for (const model::TNode* node = contents.Node(); node && node->GetParent(); node = node->GetParent())
                drillDown.AddValues(101, &series, {accountName, node->GetCaption()}, {accountId, NodeIdOf(node)},
                                    facts.revenue ? 101 : 102);
    }
    const int periods = m_model.Time().GetPeriodCount();
    model::TRealList payments(recording ? periods : 0);
    PostTables(m_model.Vari(), TTables(results), facts, *item, series, recording ? &payments : nullptr, periods,
               contents.CalcForm());
    if (!recording)
        return;
    AddLeafRecords(drillDown, 5, 4, accounts, kind, accountPosition, contents.Node(), facts.revenue, series, payments);
    // Passing false negates the values whatever the account is, so revenue comes out negative
    // here, with the same sign as in the cost table. The ids begin with the account's row in that
    // table, which has no counterpart among the names.
    model::TRealList negated = Signed(series, false);
    drillDown.AddValues(100, &negated, {accountName, contents.Node()->GetCaption()},
                        {facts.tableRow, NodeIdOf(contents.Node()), accountId}, 100);
    drillDown.Flush();
}

void TAccountPosting::BookNeutralAccounts(calc::TCalcResults* results)
{
    const TKAList& accounts = m_model.Accounts();
    const TTables t(results);
    // The cost table is a condition for the whole pass: without it the neutral accounts reach none
    // of the other tables either.
    if (!results || accounts.GetCount(kKANeutral) == 0 || !t.costs)
        return;
    model::TAlea& courses = m_model.Cube(kKAZDCube);
    const int periods = m_model.Time().GetPeriodCount();
    const calc::TVari& vari = m_model.Vari();
    calc::TDrillDown& drillDown = m_model.DrillDown();
    const bool recording = drillDown.IsActive(true);
    for (int position = 0; position < accounts.GetCount(kKANeutral); ++position) {
        platform::Ui().ProcessEvents();
        // The cube has one coordinate, the account's id. An account whose cell holds no series
        // object is passed over and gets no drill-down record.
        model::TAleaObjectRef cell(courses.GetObject({accounts.GetAccountId(kKANeutral, position)}, false));
        const auto* course = dynamic_cast<const model::TAleaZD*>(cell.get());
        if (!course)
            continue;
        const model::TRealList& series = course->ZD().Values();
        const bool revenue = accounts.IsErloes(kKANeutral, position);
        const bool provisions = accounts.IsRueckstellung(kKANeutral, position);
        const int tableRow = accounts.GetTableRow(kKANeutral, position);
        // Found once per account, before the periods, since the walk up the table is the slow
        // part.
        const std::vector<int> costRows = tableRow > 0 ? RowAndAbove(*t.costs, tableRow) : std::vector<int>();
        // Needed for the payment shares, which a neutral account has on its own node and not on a
        // leaf's item.
        TKAInhalt account(m_model, accounts.GetAccountNode(kKANeutral, position));
        for (int p = 1; p <= periods && p <= series.Count(); ++p) {
            const Extended v = series.GetItem(p - 1);
            if (v == 0)
                continue;
            const int c = vari.GetColumn(p);
            // The full amount goes to one place in the balance sheet; neutral accounts do not draw
            // on stock.
            if (provisions)
                AddRows(t.balance, {12, 24}, c, v);
            else if (revenue)
                AddRows(t.balance, {1, 5, 9}, c, v);
            else
                AddRows(t.balance, {12, 25, 27}, c, v);
            // One sign serves all result tables. A cost of 50 gives -50 in the profit and loss
            // rows 1, 18 and 20, but +50 in row 6 of the cash flow table and in the rows of the
            // cost table.
            const Extended sign = revenue ? 1 : -1;
            AddRows(t.guv, {1, 18}, c, sign * v);
            AddRows(t.guv, {revenue ? 19 : 20}, c, sign * v);
            AddRows(t.spending, {1, 2}, c, sign * v);
            AddRows(t.cashflow, {1, 3, 10, 13}, c, sign * v);
            AddRows(t.cashflow, {6}, c, -sign * v);
            AddToRows(*t.costs, costRows, c, -sign * v);
            // Provisions cause no payment, so the period is finished here.
            if (provisions)
                continue;
            // Same rule as for a leaf's account: percentages from the amount's own period onwards,
            // and shares beyond the horizon are left unbooked. Only the liquidity rows differ, 9
            // and 15 in place of 8 and 14.
            for (int k = 0; k < kKAPaymentShares && p + k <= periods; ++k) {
                const int q = account.GetPaymentShare(k);
                if (q == 0)
                    continue;
                const Extended paid = Extended(q) * v / 100;
                const int pc = vari.GetColumn(p + k);
                if (revenue) {
                    AddRows(t.balance, {9}, pc, -paid);
                    AddRows(t.balance, {11}, pc, paid);
                    if (t.liquid)
                        AddRows(t.liquid, {4, 9, LastRow(*t.liquid)}, pc, paid);
                } else {
                    AddRows(t.balance, {1, 5, 11, 12, 25, 27}, pc, -paid);
                    if (t.liquid)
                        AddRows(t.liquid, {12, 15, LastRow(*t.liquid)}, pc, -paid);
                }
            }
        }
        if (recording) {
            model::TRealList amounts = Signed(series, revenue);
            // The series may have another length than the horizon; the record gets one value per
            // period.
            amounts.SetCount(periods);
            drillDown.AddValues(3, &amounts, {accounts.GetAccountName(kKANeutral, position)},
                                {accounts.GetAccountId(kKANeutral, position)}, revenue ? 3 : 4);
        }
    }
    // Written out once after the last account, whereas the postings of a leaf flush after each
    // account.
    if (recording)
        drillDown.Flush();
}

// ------------------------------------------------------------ cost-unit cube

bool TCostUnitCube::HasCostUnitCube(calc::TCalcResults* results) { return calc::FindKTCube(results) != nullptr; }

// Does nothing when the run has no cost-unit cube, so a caller need not ask HasCostUnitCube first.
void TCostUnitCube::AddToKTNodeAndAncestors(calc::TCalcResults* results, TKTInhalt& contents, std::int32_t groupId,
                                            const model::TRealList& weight)
{
    if (calc::TKTCube* cube = calc::FindKTCube(results))
        cube->AddToKTNodeAndAncestors(contents.Node(), groupId, &weight);
}

} // namespace structure
