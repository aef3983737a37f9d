#include "calc/reportlayouts.h"

#include "calc/calcform.h"
#include "calc/kumufeld.h"
#include "model/currency.h"
#include "model/tree.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace calc {

namespace {

enum class TMark : std::uint8_t { None, Total, Bold };

// One fixed row: its number, the number of the row it hangs under (0: top
// level), its mark and its caption without the currency unit.
struct TFixedRow {
    int row;
    int under;
    TMark mark;
    const char* caption;
};

// The rows of a table must be listed parent first and children in order:
// only then is the number AddRow gives a row also its position in the
// expanded table. Checked at compile time for every table below.
template <std::size_t N>
constexpr bool InPreOrder(const std::array<TFixedRow, N>& rows)
{
    std::array<int, N + 1> path{}; // the rows from the top level down to the last one
    std::size_t depth = 0;
    for (std::size_t i = 0; i < N; ++i) {
        if (rows[i].row != int(i) + 1)
            return false;
        while (depth > 0 && path[depth - 1] != rows[i].under)
            --depth;
        if (depth == 0 && rows[i].under != 0)
            return false;
        path[depth++] = rows[i].row;
    }
    return true;
}

constexpr std::array<TFixedRow, 2> kAnlagevermoegen{{
    {1, 0, TMark::Total, "GESAMT"},
    {2, 1, TMark::None, "Anlagen im Bau"},
}};
constexpr int kOldAssetsRow = 3;

constexpr std::array<TFixedRow, 10> kBetriebsergebnis{{
    {1, 0, TMark::Total, "BETRIEBSERGEBNIS"},
    {2, 1, TMark::None, "Umsatzerlöse"},
    {3, 2, TMark::None, "Erlöse"},
    {4, 2, TMark::None, "Auflösungen Ertragszuschüsse"},
    {5, 1, TMark::None, "Bestandsveränderungen"},
    {6, 1, TMark::None, "aktivierte Eigenleistungen"},
    {7, 1, TMark::None, "sonstige betriebliche Erträge"},
    {8, 1, TMark::None, "Betriebsaufwand"},
    {9, 1, TMark::None, "Abschreibungen"},
    {10, 1, TMark::None, "sonstige betriebliche Aufwendungen"},
}};

// The inner blanks of the roman numerals line the captions up in the table.
constexpr std::array<TFixedRow, 27> kPlanbilanz{{
    {1, 0, TMark::Total, "AKTIVA"},
    {2, 1, TMark::None, "A. Anlagevermögen"},
    {3, 2, TMark::None, "1. Sachanlagen"},
    {4, 2, TMark::None, "2. Finanzanlagen"},
    {5, 1, TMark::None, "B. Umlaufvermögen"},
    {6, 5, TMark::None, "I.  Vorräte"},
    {7, 6, TMark::None, "1. R, H, und B"},
    {8, 6, TMark::None, "2. Erzeugnisse"},
    {9, 5, TMark::None, "II.  Forderungen"},
    {10, 5, TMark::None, "III. Wertpapiere"},
    {11, 5, TMark::None, "IV.  Guthaben etc."},
    {12, 0, TMark::Total, "PASSIVA"},
    {13, 12, TMark::None, "A. Eigenkapital"},
    {14, 13, TMark::None, "I.   Gezeichnetes Kapital"},
    {15, 13, TMark::None, "II.  Zweckgebundene Rücklage"},
    {16, 13, TMark::None, "III. Allgemeine Rücklage"},
    {17, 13, TMark::None, "IV.  Gewinnrücklagen"},
    {18, 13, TMark::None, "V.   Gewinnvortrag/Verlustvortrag"},
    {19, 13, TMark::None, "VI.  Überschuß/Fehlbetrag"},
    {20, 12, TMark::None, "B. Ertragszuschüsse"},
    {21, 20, TMark::None, "I.   nicht aufgelöste Fördermittel"},
    {22, 20, TMark::None, "II.  nicht aufgelöste Beiträge"},
    {23, 20, TMark::None, "III. Sonderposten Investzuschüsse"},
    {24, 12, TMark::Bold, "C. Rückstellungen"},
    {25, 12, TMark::None, "D. Verbindlichkeiten"},
    {26, 25, TMark::None, "I.   gegenüber Kreditinstituten"},
    {27, 25, TMark::None, "II.  aus Lieferungen und Leistungen"},
}};

constexpr std::array<TFixedRow, 20> kGuV{{
    {1, 0, TMark::Total, "GEWINN/VERLUST"},
    {2, 1, TMark::Total, "Ergebnis d. gew. Geschäftstätigkeit"},
    {3, 2, TMark::Total, "Betriebsergebnis"},
    {4, 3, TMark::None, "Umsatzerlöse"},
    {5, 4, TMark::None, "Erlöse"},
    {6, 4, TMark::None, "Auflösung Ertragszuschüsse"},
    {7, 3, TMark::None, "Bestandsveränderungen"},
    {8, 3, TMark::None, "aktivierte Eigenleistungen"},
    {9, 3, TMark::None, "sonstige betriebliche Erträge"},
    {10, 3, TMark::None, "Betriebsaufwand"},
    {11, 3, TMark::None, "Abschreibungen"},
    {12, 3, TMark::None, "sonstige betriebliche Aufwendungen"},
    {13, 2, TMark::Total, "Finanzergebnis"},
    {14, 13, TMark::None, "Erträge aus Finanzanlagen"},
    {15, 13, TMark::None, "Zinserträge"},
    {16, 13, TMark::None, "Abschreibungen auf Finanzanlagen"},
    {17, 13, TMark::None, "Zinsaufwand"},
    {18, 1, TMark::Total, "außerordentliches Ergebnis"},
    {19, 18, TMark::None, "außerordentliche Erträge"},
    {20, 18, TMark::None, "außerordentliche Aufwendungen"},
}};

constexpr std::array<TFixedRow, 2> kInvestitionsplan{{
    {1, 0, TMark::Total, "GESAMT"},
    {2, 1, TMark::None, "Anlagen im Bau"},
}};

constexpr std::array<TFixedRow, 4> kKostenarten{{
    {1, 0, TMark::Total, "GESAMT"},
    {2, 1, TMark::Total, "SUMME KALKULATORISCHE KOSTEN"},
    {3, 2, TMark::None, "Kalkulatorische Abschreibungen"},
    {4, 2, TMark::None, "Kalkulatorische Zinsen"},
}};
constexpr int kAccountRootUnder = 1;

constexpr std::array<TFixedRow, 15> kKapitalfluss{{
    {1, 0, TMark::Total, "VERÄNDERUNG NETTOGELDVERMÖGEN"},
    {2, 1, TMark::Total, "INNENFINANZIERUNG"},
    {3, 2, TMark::None, "Jahresergebnis"},
    {4, 2, TMark::None, "Abschreibungen"},
    {5, 2, TMark::None, "Auflösung Ertragszuschüsse"},
    {6, 2, TMark::None, "a.o. Erträge/Aufwendungen"},
    {7, 1, TMark::Total, "INVESTITIONEN"},
    {8, 7, TMark::None, "Anlagenzugänge"},
    {9, 7, TMark::None, "Anlagenabgänge"},
    {10, 1, TMark::Total, "AUSSENFINANZIERUNG"},
    {11, 10, TMark::None, "Darlehensaufnahme"},
    {12, 10, TMark::None, "Darlehenstilgung"},
    {13, 10, TMark::None, "a.o. Erträge/Aufwendungen"},
    {14, 10, TMark::None, "Zugang Zweckgeb. Rücklage/Ertragszuschüsse"},
    {15, 10, TMark::None, "Kapitalerhöhung / -herabsetzung"},
}};

constexpr std::array<TFixedRow, 22> kLiquiditaet{{
    {1, 0, TMark::Total, "Zahlungsmittelanfangsbestand"},
    {2, 0, TMark::None, "Kreditaufnahme"},
    {3, 0, TMark::None, "Aufnahme Kontokorrentkredit"},
    {4, 0, TMark::Total, "EINZAHLUNGEN"},
    {5, 4, TMark::None, "Zinsen für Geldanlage"},
    {6, 4, TMark::None, "Fördermittel"},
    {7, 4, TMark::None, "Beiträge"},
    {8, 4, TMark::None, "Umsatzerlöse"},
    {9, 4, TMark::None, "a.o. Erträge"},
    {10, 4, TMark::None, "Forderungseingänge"},
    {11, 4, TMark::None, "sonstige Einzahlungen"},
    {12, 0, TMark::Total, "AUSZAHLUNGEN"},
    {13, 12, TMark::None, "Investitionen"},
    {14, 12, TMark::None, "ausgabenwirksame Kosten"},
    {15, 12, TMark::None, "a.o. Aufwendungen"},
    {16, 12, TMark::None, "Kredittilgungen"},
    {17, 12, TMark::None, "Kreditzinsen"},
    {18, 12, TMark::None, "Verrechnung Kontokorrentkredit"},
    {19, 12, TMark::None, "Zinsen Kontokorrentkredit"},
    {20, 12, TMark::None, "Verbindlichkeiten aus L+L"},
    {21, 12, TMark::None, "sonstige Auszahlungen"},
    {22, 0, TMark::Total, "SALDO"},
}};

// Reports 10 "Beiträge", 11 "Fördermittel" and 12 "Kredite": the items of
// the transaction database follow from row 2.
constexpr std::array<TFixedRow, 1> kItemTotal{{
    {1, 0, TMark::Total, "GESAMT"},
}};

constexpr std::array<TFixedRow, 3> kSchuldendienst{{
    {1, 0, TMark::None, "GESAMT"},
    {2, 1, TMark::None, "Tilgungen"},
    {3, 1, TMark::None, "Zinsen"},
}};

// Reports 14 "Tilgungsplan" and 15 "Zinsplan"; the existing loans follow
// under row 1.
constexpr std::array<TFixedRow, 2> kLoanPlan{{
    {1, 0, TMark::None, "GESAMT"},
    {2, 1, TMark::None, "Kontokorrent"},
}};
constexpr int kLoanRowsUnder = 1;

// The scheduled repayment (11) hangs under the expenses that are no costs
// (10): under "Auflösung Sonderzuschüsse" (9) it would stand before row 10
// in the expanded table, and the steps that book into rows 9 to 11 by number
// would hit the wrong rows.
constexpr std::array<TFixedRow, 11> kAusgabewirksam{{
    {1, 0, TMark::Total, "ausgabewirksames Ergebnis"},
    {2, 1, TMark::None, "Jahresergebnis nach Umlagen"},
    {3, 1, TMark::Total, "+ Aufwendungen, die nicht zu Ausgaben führen"},
    {4, 3, TMark::None, "Abschreibungen auf Sachanlagen"},
    {5, 3, TMark::None, "Abschreibungen auf Finanzanlagen"},
    {6, 1, TMark::Total, "./. Erträge, die nicht zu Einnahmen führen"},
    {7, 6, TMark::None, "Auflösung Beiträge"},
    {8, 6, TMark::None, "Auflösung Fördermittel"},
    {9, 6, TMark::Total, "Auflösung Sonderzuschüsse"},
    {10, 1, TMark::None, "./. Ausgaben, die keine Aufwendungen sind"},
    {11, 10, TMark::None, "planmäßige Darlehenstilgung"},
}};

static_assert(InPreOrder(kAnlagevermoegen) && InPreOrder(kBetriebsergebnis) && InPreOrder(kPlanbilanz)
              && InPreOrder(kGuV) && InPreOrder(kInvestitionsplan) && InPreOrder(kKostenarten)
              && InPreOrder(kKapitalfluss) && InPreOrder(kLiquiditaet) && InPreOrder(kItemTotal)
              && InPreOrder(kSchuldendienst) && InPreOrder(kLoanPlan) && InPreOrder(kAusgabewirksam));

// Appends a row with the currency unit after its caption and answers its
// number. The mark goes straight onto the row object: addressing it by row
// number would have the table renew its row list after every added row.
int AddLayoutRow(TKumuFeld& table, int under, const QString& caption, const QString& unit, TMark mark = TMark::None)
{
    model::TNode* node = table.AddRow(under, model::AppendCurrencyUnit(caption, unit));
    if (!node)
        throw ECalcException(QStringLiteral("Die Zeile \"%1\" kann nicht angelegt werden.").arg(caption));
    auto* row = static_cast<TRowObject*>(node->GetData());
    row->SetFlag(TRowObject::FlagTotal, mark == TMark::Total);
    row->SetFlag(TRowObject::FlagBold, mark == TMark::Bold);
    return node->GetNumber();
}

template <std::size_t N>
void AddFixedRows(TKumuFeld& table, const std::array<TFixedRow, N>& rows, const QString& unit)
{
    for (const TFixedRow& row : rows)
        AddLayoutRow(table, row.under, QString::fromUtf8(row.caption), unit, row.mark);
}

template <std::size_t N>
std::unique_ptr<TKumuFeld> FixedTable(const std::array<TFixedRow, N>& rows, const QString& unit)
{
    auto table = std::make_unique<TKumuFeld>();
    AddFixedRows(*table, rows, unit);
    return table;
}

// Whether the list is a tree in pre-order: the root first and alone at the
// top, every other node under one of the nodes on the way down to the node
// before it. Raises ECalcException naming the tree otherwise.
void CheckTree(const std::vector<TLayoutNode>& tree, const QString& treeName)
{
    std::vector<int> path;
    for (int k = 0; k < int(tree.size()); ++k) {
        const int parent = tree[std::size_t(k)].parent;
        bool fits = false;
        if (k == 0) {
            fits = parent == -1;
        } else {
            while (!path.empty() && path.back() != parent)
                path.pop_back();
            fits = !path.empty();
        }
        if (!fits)
            throw ECalcException(
                QStringLiteral("Die Berichtsstruktur kann nicht aufgebaut werden: der %1 ist fehlerhaft "
                               "(Knoten \"%2\").")
                    .arg(treeName, tree[std::size_t(k)].name));
        path.push_back(k);
    }
}

std::unique_ptr<TKumuFeld> Anlagevermoegen(const ILayoutItems& items)
{
    const QString unit = items.CurrencyUnit();
    auto table = FixedTable(kAnlagevermoegen, unit);
    if (items.HasManualTangibleAssets()) {
        const int oldAssets =
            AddLayoutRow(*table, 1, QString::fromUtf8("Altanlagen aus Anfangsbilanz"), unit);
        for (const QString& group : items.OldAssetGroups())
            AddLayoutRow(*table, oldAssets, group, unit);
    }
    return table;
}

std::unique_ptr<TKumuFeld> Kostenarten(const ILayoutItems& items)
{
    const std::vector<TLayoutNode> accounts = items.AccountTree();
    CheckTree(accounts, QStringLiteral("Kontenbaum"));
    const QString unit = items.CurrencyUnit();
    auto table = FixedTable(kKostenarten, unit);
    // The node at position k becomes row first + k; its parent at position p
    // is row first + p.
    const int first = int(kKostenarten.size()) + 1;
    for (const TLayoutNode& node : accounts)
        AddLayoutRow(*table, node.parent < 0 ? kAccountRootUnder : first + node.parent, node.name, unit);
    return table;
}

std::unique_ptr<TKumuFeld> LoanPlan(const ILayoutItems& items)
{
    const QString unit = items.CurrencyUnit();
    auto table = FixedTable(kLoanPlan, unit);
    if (items.HasBankLiabilities())
        for (const QString& loan : items.ExistingLoans())
            AddLayoutRow(*table, kLoanRowsUnder, loan, unit);
    return table;
}

// The reports whose builder builds report 1's layout before it answers.
bool BuildsBABFirst(int number)
{
    switch (number) {
    case kReportAnlagevermoegen: case kReportBetriebsergebnis: case kReportPlanbilanz: case kReportGuV:
    case kReportKostenarten: case kReportKapitalfluss: case kReportLiquiditaet: case kReportBeitraege:
    case kReportFoerdermittel: case kReportKredite: case kReportAusgabewirksam:
        return true;
    default:
        return false;
    }
}

// The layouts that the BAB builder builds after its own, in this order.
constexpr std::array<int, 10> kBuiltByBAB = {0, 16, 2, 3, 4, 5, 6, 7, 8, 9};

// Runs a builder's work after its mark; a builder that fails takes its mark
// back, so that the report is built again next time instead of standing as
// built without a result.
template <class F>
auto Marked(ILayoutTables& tables, int number, F&& work)
{
    tables.SetLayoutBuilt(number, true);
    try {
        return work();
    } catch (...) {
        tables.SetLayoutBuilt(number, false);
        throw;
    }
}

} // namespace

ILayoutItems::~ILayoutItems() = default;
ILayoutTables::~ILayoutTables() = default;

bool IsTableReport(int number)
{
    return number >= 0 && number < kReportCount && number != kReportBAB && number != kReportKostentraeger;
}

std::unique_ptr<TKumuFeld> MakeReportTable(int number, const ILayoutItems& items)
{
    switch (number) {
    case kReportAnlagevermoegen:
        return Anlagevermoegen(items);
    case kReportBetriebsergebnis:
        return FixedTable(kBetriebsergebnis, items.CurrencyUnit());
    case kReportPlanbilanz:
        return FixedTable(kPlanbilanz, items.CurrencyUnit());
    case kReportGuV:
        return FixedTable(kGuV, items.CurrencyUnit());
    case kReportInvestitionsplan:
        return FixedTable(kInvestitionsplan, items.CurrencyUnit());
    case kReportKostenarten:
        return Kostenarten(items);
    case kReportKapitalfluss:
        return FixedTable(kKapitalfluss, items.CurrencyUnit());
    case kReportLiquiditaet:
        return FixedTable(kLiquiditaet, items.CurrencyUnit());
    case kReportBeitraege:
    case kReportFoerdermittel:
    case kReportKredite:
        return FixedTable(kItemTotal, items.CurrencyUnit());
    case kReportSchuldendienst:
        return FixedTable(kSchuldendienst, items.CurrencyUnit());
    case kReportTilgungsplan:
    case kReportZinsplan:
        return LoanPlan(items);
    case kReportAusgabewirksam:
        return FixedTable(kAusgabewirksam, items.CurrencyUnit());
    default:
        return nullptr;
    }
}

std::vector<TLayoutNode> LayoutNodes(const model::TNode* root,
                                     const std::function<void(const model::TNode&, TLayoutNode&)>& fill)
{
    std::vector<TLayoutNode> list;
    if (!root)
        return list;
    // Each entry: a node still to list and its parent's position.
    std::vector<std::pair<const model::TNode*, int>> pending = {{root, -1}};
    while (!pending.empty()) {
        const auto [node, parent] = pending.back();
        pending.pop_back();
        TLayoutNode entry;
        entry.name = node->GetCaption();
        if (fill)
            fill(*node, entry);
        // The shape of the list is the tree's, whatever fill did.
        entry.parent = parent;
        entry.treeNode = node;
        const int position = int(list.size());
        list.push_back(std::move(entry));
        for (int c = node->ChildCount() - 1; c >= 0; --c)
            pending.emplace_back(node->GetChild(c), position);
    }
    return list;
}

std::vector<TCubeMember> CostCentreLeaves(const std::vector<TLayoutNode>& tree)
{
    std::vector<bool> hasChildren(tree.size(), false);
    for (const TLayoutNode& node : tree)
        if (node.parent >= 0 && std::size_t(node.parent) < tree.size())
            hasChildren[std::size_t(node.parent)] = true;
    std::vector<TCubeMember> leaves;
    for (std::size_t k = 0; k < tree.size(); ++k)
        if (!hasChildren[k])
            leaves.push_back(TCubeMember{int(k), &tree[k]});
    return leaves;
}

std::vector<TCubeMember> CostUnitNodes(const std::vector<TLayoutNode>& tree)
{
    std::vector<TCubeMember> nodes;
    nodes.reserve(tree.size());
    for (std::size_t k = 0; k < tree.size(); ++k)
        nodes.push_back(TCubeMember{int(k), &tree[k]});
    return nodes;
}

TReportLayouts::TReportLayouts(ILayoutTables& tables, const ILayoutItems& items)
    : m_tables(tables)
    , m_items(items)
{
}

std::unique_ptr<TKumuFeld> TReportLayouts::BuildTable(int number)
{
    if (!IsTableReport(number))
        return nullptr;
    return Marked(m_tables, number, [&] {
        auto table = MakeReportTable(number, m_items);
        if (BuildsBABFirst(number))
            m_tables.BuildLayout(kReportBAB);
        return table;
    });
}

TBABCube* TReportLayouts::BuildBABCube()
{
    return Marked(m_tables, kReportBAB, [&] {
        const std::vector<TLayoutNode> tree = m_items.CostCentreTree();
        CheckTree(tree, QStringLiteral("Kostenstellenbaum"));
        TBABCube* cube = m_tables.NewBABCube(CostCentreLeaves(tree));
        for (const int number : kBuiltByBAB)
            m_tables.BuildLayout(number);
        return cube;
    });
}

TKTCube* TReportLayouts::BuildKTCube()
{
    return Marked(m_tables, kReportKostentraeger, [&] {
        const std::vector<TLayoutNode> tree = m_items.CostUnitTree();
        CheckTree(tree, QStringLiteral("Kostenträgerbaum"));
        TKTCube* cube = m_tables.NewKTCube(CostUnitNodes(tree));
        m_tables.BuildLayout(kReportBAB);
        return cube;
    });
}

TBilanzTableRows BilanzTableRows(const ILayoutItems& items)
{
    TBilanzTableRows rows;
    if (items.HasManualTangibleAssets())
        rows.assetRow0 = kOldAssetsRow + int(items.OldAssetGroups().size());
    if (items.HasBankLiabilities())
        rows.loanRow = int(kLoanPlan.size()) + int(items.ExistingLoans().size());
    return rows;
}

} // namespace calc
