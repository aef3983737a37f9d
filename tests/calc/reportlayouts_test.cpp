/*
 * Checks the row layouts of the calculation reports, the order in which the reports build one
 * another, and the list through which finished results are looked up. Expected rows are literals,
 * and both they and a built table are turned into the same text lines, so one string comparison
 * covers number, parent, mark and caption. Rows that depend on the model come from item lists,
 * filled by hand or taken from a tree, and go on after the fixed ones. The build order runs
 * against a fake registry whose marks stop the reports from calling each other without end. The
 * lookup tests use empty tables and compare addresses only.
 */
#include "calc/calcform.h"
#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "model/currency.h"
#include "model/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

using namespace calc;

namespace {

// The captions below carry this unit: scale text "T", symbol "EUR".
const QString kUnit = QStringLiteral(" [TEUR]");

// One expected row: number, the row it hangs under (0: top level), mark
// ('t' total, 'b' bold, ' ' none) and caption without the unit.
struct Row {
    // Must equal the row's place in the table counted from 1, since the reading side looks rows up
    // by place and prints the node's own number.
    int row;
    int under;
    char mark;
    const char* caption;
};
using Layout = std::vector<Row>;

// The rows a table holds, one line per row as "row < under mark caption",
// read through the row numbers that the steps book by.
QStringList Lines(const TKumuFeld& table)
{
    // The loop asks for every number from 1 to the count, so a gap in the numbering shows up as a
    // line of its own instead of a null access.
    QStringList lines;
    for (int r = 1; r <= table.GetCount(); ++r) {
        const model::TNode* node = table.GetRowNode(r);
        if (!node) {
            lines << QStringLiteral("row %1 missing").arg(r);
            continue;
        }
        // Total is asked first, so a row that is both total and bold reads as 't'.
        const char mark = table.IsTotalRow(r) ? 't' : table.IsBoldRow(r) ? 'b' : ' ';
        // Top-level rows are expected under 0, so this relies on a top-level node having a parent
        // object whose number is 0.
        lines << QStringLiteral("%1 < %2 %3 %4")
                     .arg(node->GetNumber())
                     .arg(node->GetParent()->GetNumber())
                     .arg(QChar(mark))
                     .arg(table.GetText(r, 0));
        // A caption is held twice, in the node and in column 0 of the table. When the two differ,
        // an extra line makes the comparison fail and names the row.
        if (node->GetCaption() != table.GetText(r, 0))
            lines << QStringLiteral("row %1 node caption differs: %2").arg(r).arg(node->GetCaption());
    }
    return lines;
}

// The format string has to stay identical to the one in the overload for tables. A change to only
// one of them makes every layout comparison fail.
QStringList Lines(const Layout& layout)
{
    QStringList lines;
    for (const Row& row : layout)
        lines << QStringLiteral("%1 < %2 %3 %4")
                     .arg(row.row)
                     .arg(row.under)
                     .arg(QChar(row.mark))
                     .arg(QString::fromUtf8(row.caption) + kUnit);
    return lines;
}

// The first list is taken by value, so appending leaves the shared constants as they are.
Layout Concat(Layout a, const Layout& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The captions carry the unit of a project in "EUR" with the scale text "T".
class ReportLayoutTest : public ::testing::Test {
protected:
    void ExpectLayout(int report, const TLayoutItemLists& items, const Layout& expected)
    {
        SCOPED_TRACE(QStringLiteral("report %1").arg(report).toStdString());
        // Works on a copy because the unit is overwritten whatever the caller set. "TEUR" here and
        // the bracketed text in kUnit must agree.
        TLayoutItemLists inEuroThousands = items;
        inEuroThousands.currencyUnit = QStringLiteral("TEUR");
        const auto table = MakeReportTable(report, inEuroThousands);
        // A failed ASSERT leaves only this helper. The calling test goes on with its next case,
        // and the trace above tells which report it was.
        ASSERT_TRUE(table);
        EXPECT_EQ(Lines(*table).join('\n').toStdString(), Lines(expected).join('\n').toStdString());
        // The lines were read up to GetCount; this holds the other counter, GetRowCount, to the
        // same number of rows.
        EXPECT_EQ(table->GetRowCount(), expected.size());
        EXPECT_EQ(table->GetColumnCount(), 0) << "the variants make the columns";
    }
};

// ------------------------------------------------------------ fixed rows

const Layout kReport0 = {{1, 0, 't', "GESAMT"}, {2, 1, ' ', "Anlagen im Bau"}};

// Report 4 repeats these ten rows as its rows 3 to 12, so a row r here is r + 2 there: the
// depreciation in row 9 stands in row 11 of that report.
const Layout kReport2 = {
    {1, 0, 't', "BETRIEBSERGEBNIS"},
    {2, 1, ' ', "Umsatzerlöse"},
    {3, 2, ' ', "Erlöse"},
    {4, 2, ' ', "Auflösungen Ertragszuschüsse"},
    {5, 1, ' ', "Bestandsveränderungen"},
    {6, 1, ' ', "aktivierte Eigenleistungen"},
    {7, 1, ' ', "sonstige betriebliche Erträge"},
    {8, 1, ' ', "Betriebsaufwand"},
    {9, 1, ' ', "Abschreibungen"},
    {10, 1, ' ', "sonstige betriebliche Aufwendungen"},
};

// Two separate trees in one table, the second starting at row 12. Row 24 is the only bold row in
// these layouts and so the one that exercises the 'b' mark. The runs of spaces after the Roman
// numerals belong to the expected text.
const Layout kReport3 = {
    {1, 0, 't', "AKTIVA"},
    {2, 1, ' ', "A. Anlagevermögen"},
    {3, 2, ' ', "1. Sachanlagen"},
    {4, 2, ' ', "2. Finanzanlagen"},
    {5, 1, ' ', "B. Umlaufvermögen"},
    {6, 5, ' ', "I.  Vorräte"},
    {7, 6, ' ', "1. R, H, und B"},
    {8, 6, ' ', "2. Erzeugnisse"},
    {9, 5, ' ', "II.  Forderungen"},
    {10, 5, ' ', "III. Wertpapiere"},
    {11, 5, ' ', "IV.  Guthaben etc."},
    {12, 0, 't', "PASSIVA"},
    {13, 12, ' ', "A. Eigenkapital"},
    {14, 13, ' ', "I.   Gezeichnetes Kapital"},
    {15, 13, ' ', "II.  Zweckgebundene Rücklage"},
    {16, 13, ' ', "III. Allgemeine Rücklage"},
    {17, 13, ' ', "IV.  Gewinnrücklagen"},
    {18, 13, ' ', "V.   Gewinnvortrag/Verlustvortrag"},
    {19, 13, ' ', "VI.  Überschuß/Fehlbetrag"},
    {20, 12, ' ', "B. Ertragszuschüsse"},
    {21, 20, ' ', "I.   nicht aufgelöste Fördermittel"},
    {22, 20, ' ', "II.  nicht aufgelöste Beiträge"},
    {23, 20, ' ', "III. Sonderposten Investzuschüsse"},
    {24, 12, 'b', "C. Rückstellungen"},
    {25, 12, ' ', "D. Verbindlichkeiten"},
    {26, 25, ' ', "I.   gegenüber Kreditinstituten"},
    {27, 25, ' ', "II.  aus Lieferungen und Leistungen"},
};

const Layout kReport4 = {
    {1, 0, 't', "GEWINN/VERLUST"},
    {2, 1, 't', "Ergebnis d. gew. Geschäftstätigkeit"},
    {3, 2, 't', "Betriebsergebnis"},
    {4, 3, ' ', "Umsatzerlöse"},
    {5, 4, ' ', "Erlöse"},
    {6, 4, ' ', "Auflösung Ertragszuschüsse"},
    {7, 3, ' ', "Bestandsveränderungen"},
    {8, 3, ' ', "aktivierte Eigenleistungen"},
    {9, 3, ' ', "sonstige betriebliche Erträge"},
    {10, 3, ' ', "Betriebsaufwand"},
    {11, 3, ' ', "Abschreibungen"},
    {12, 3, ' ', "sonstige betriebliche Aufwendungen"},
    {13, 2, 't', "Finanzergebnis"},
    {14, 13, ' ', "Erträge aus Finanzanlagen"},
    {15, 13, ' ', "Zinserträge"},
    {16, 13, ' ', "Abschreibungen auf Finanzanlagen"},
    {17, 13, ' ', "Zinsaufwand"},
    {18, 1, 't', "außerordentliches Ergebnis"},
    {19, 18, ' ', "außerordentliche Erträge"},
    {20, 18, ' ', "außerordentliche Aufwendungen"},
};

// Equal to the rows of report 0 but kept apart, because the old assets lengthen report 0 and must
// leave this one alone.
const Layout kReport5 = {{1, 0, 't', "GESAMT"}, {2, 1, ' ', "Anlagen im Bau"}};

// The account tree continues here: its root becomes row 5 and hangs under row 1, not under the
// total in row 2.
const Layout kReport6 = {
    {1, 0, 't', "GESAMT"},
    {2, 1, 't', "SUMME KALKULATORISCHE KOSTEN"},
    {3, 2, ' ', "Kalkulatorische Abschreibungen"},
    {4, 2, ' ', "Kalkulatorische Zinsen"},
};

// One caption occurs twice, in rows 6 and 13, so a caption alone doesn't identify a row; number
// and parent do.
const Layout kReport7 = {
    {1, 0, 't', "VERÄNDERUNG NETTOGELDVERMÖGEN"},
    {2, 1, 't', "INNENFINANZIERUNG"},
    {3, 2, ' ', "Jahresergebnis"},
    {4, 2, ' ', "Abschreibungen"},
    {5, 2, ' ', "Auflösung Ertragszuschüsse"},
    {6, 2, ' ', "a.o. Erträge/Aufwendungen"},
    {7, 1, 't', "INVESTITIONEN"},
    {8, 7, ' ', "Anlagenzugänge"},
    {9, 7, ' ', "Anlagenabgänge"},
    {10, 1, 't', "AUSSENFINANZIERUNG"},
    {11, 10, ' ', "Darlehensaufnahme"},
    {12, 10, ' ', "Darlehenstilgung"},
    {13, 10, ' ', "a.o. Erträge/Aufwendungen"},
    {14, 10, ' ', "Zugang Zweckgeb. Rücklage/Ertragszuschüsse"},
    {15, 10, ' ', "Kapitalerhöhung / -herabsetzung"},
};

// Six rows are top level, and the two plain ones, 2 and 3, are not part of the total in row 4. The
// balance stands last.
const Layout kReport9 = {
    {1, 0, 't', "Zahlungsmittelanfangsbestand"},
    {2, 0, ' ', "Kreditaufnahme"},
    {3, 0, ' ', "Aufnahme Kontokorrentkredit"},
    {4, 0, 't', "EINZAHLUNGEN"},
    {5, 4, ' ', "Zinsen für Geldanlage"},
    {6, 4, ' ', "Fördermittel"},
    {7, 4, ' ', "Beiträge"},
    {8, 4, ' ', "Umsatzerlöse"},
    {9, 4, ' ', "a.o. Erträge"},
    {10, 4, ' ', "Forderungseingänge"},
    {11, 4, ' ', "sonstige Einzahlungen"},
    {12, 0, 't', "AUSZAHLUNGEN"},
    {13, 12, ' ', "Investitionen"},
    {14, 12, ' ', "ausgabenwirksame Kosten"},
    {15, 12, ' ', "a.o. Aufwendungen"},
    {16, 12, ' ', "Kredittilgungen"},
    {17, 12, ' ', "Kreditzinsen"},
    {18, 12, ' ', "Verrechnung Kontokorrentkredit"},
    {19, 12, ' ', "Zinsen Kontokorrentkredit"},
    {20, 12, ' ', "Verbindlichkeiten aus L+L"},
    {21, 12, ' ', "sonstige Auszahlungen"},
    {22, 0, 't', "SALDO"},
};

// Shared by reports 10, 11 and 12, which differ in number but start with the same single row.
const Layout kItemReport = {{1, 0, 't', "GESAMT"}};

const Layout kReport13 = {{1, 0, ' ', "GESAMT"}, {2, 1, ' ', "Tilgungen"}, {3, 1, ' ', "Zinsen"}};

// Shared by reports 14 and 15. Existing loans follow from row 3 on and hang under row 1, beside
// "Kontokorrent" and not below it. Row 1 carries no total mark here.
const Layout kLoanPlan = {{1, 0, ' ', "GESAMT"}, {2, 1, ' ', "Kontokorrent"}};

// Row 11 under row 10, so that its number is also its place in the table.
const Layout kReport16 = {
    {1, 0, 't', "ausgabewirksames Ergebnis"},
    {2, 1, ' ', "Jahresergebnis nach Umlagen"},
    {3, 1, 't', "+ Aufwendungen, die nicht zu Ausgaben führen"},
    {4, 3, ' ', "Abschreibungen auf Sachanlagen"},
    {5, 3, ' ', "Abschreibungen auf Finanzanlagen"},
    {6, 1, 't', "./. Erträge, die nicht zu Einnahmen führen"},
    {7, 6, ' ', "Auflösung Beiträge"},
    {8, 6, ' ', "Auflösung Fördermittel"},
    {9, 6, 't', "Auflösung Sonderzuschüsse"},
    {10, 1, ' ', "./. Ausgaben, die keine Aufwendungen sind"},
    {11, 10, ' ', "planmäßige Darlehenstilgung"},
};

TEST_F(ReportLayoutTest, EveryTableReportHasExactlyItsFixedRowsWithoutItems)
{
    // Covers each number from 0 to 16 except 1 and 8, which are the cubes and have no table.
    const std::map<int, const Layout*> layouts = {
        {0, &kReport0},     {2, &kReport2},     {3, &kReport3},     {4, &kReport4},   {5, &kReport5},
        {6, &kReport6},     {7, &kReport7},     {9, &kReport9},     {10, &kItemReport}, {11, &kItemReport},
        {12, &kItemReport}, {13, &kReport13},   {14, &kLoanPlan},   {15, &kLoanPlan}, {16, &kReport16},
    };
    const TLayoutItemLists none;
    for (const auto& [report, layout] : layouts)
        ExpectLayout(report, none, *layout);
    // These two counts hold the expected lists themselves, so a row removed from both the literal
    // and the builder still fails.
    EXPECT_EQ(kReport3.size(), 27u);
    EXPECT_EQ(kReport9.size(), 22u);
}

TEST_F(ReportLayoutTest, CubesAndNumbersBeyondTheReportsHaveNoTable)
{
    const TLayoutItemLists none;
    // 1 and 8 are valid reports held as cubes; the others lie outside 0 to 16. Both groups must
    // answer with an empty pointer, not with an exception.
    for (const int number : {-1, 1, 8, 17, 18, 20}) {
        EXPECT_FALSE(MakeReportTable(number, none)) << number;
        EXPECT_FALSE(IsTableReport(number)) << number;
    }
}

TEST_F(ReportLayoutTest, CaptionsCarryTheCurrencyUnitOfTheItems)
{
    TLayoutItemLists items; // a project in euro without a scale text
    // Without this flag the loan would be left out and row 3 would not exist. The table is made
    // directly because ExpectLayout would replace the unit under test.
    items.bankLiabilities = true;
    items.existingLoans = {QStringLiteral("Altdarlehen")};
    const auto table = MakeReportTable(kReportZinsplan, items);
    EXPECT_EQ(table->GetText(1, 0), QString::fromUtf8("GESAMT [€]"));
    EXPECT_EQ(table->GetText(3, 0), QString::fromUtf8("Altdarlehen [€]"));
}

// ------------------------------------------------- rows from model items

struct OldAssetCase {
    const char* name;
    // Decides alone whether old assets appear at all; the groups count only when it is set.
    bool manual;
    QStringList groups;
    Layout added;  // after rows 1 and 2
    int assetRow0; // the counter of report 0
};

TEST_F(ReportLayoutTest, OldAssetRowsAndTheAssetCounters)
{
    const QStringList two = {QStringLiteral("Gebäude"), QStringLiteral("Maschinen")};
    const std::vector<OldAssetCase> cases = {
        {"no manual assets", false, {}, {}, 2},
        {"groups without manual assets are left out", false, two, {}, 2},
        {"manual assets without groups", true, {}, {{3, 1, ' ', "Altanlagen aus Anfangsbilanz"}}, 3},
        {"two groups under row 3",
         true,
         two,
         {{3, 1, ' ', "Altanlagen aus Anfangsbilanz"}, {4, 3, ' ', "Gebäude"}, {5, 3, ' ', "Maschinen"}},
         5},
    };
    for (const OldAssetCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLayoutItemLists items;
        items.manualTangibleAssets = c.manual;
        items.oldAssetGroups = c.groups;
        ExpectLayout(kReportAnlagevermoegen, items, Concat(kReport0, c.added));
        // Report 5 never takes the old assets.
        ExpectLayout(kReportInvestitionsplan, items, kReport5);
        // Only the item lists go in, no table, so the counters must follow the same conditions as
        // the table builder. With two groups the last row is 2 fixed + 1 heading + 2 groups = 5,
        // and a counter that is off would point later rows at the wrong number.
        const TBilanzTableRows rows = BilanzTableRows(items);
        EXPECT_EQ(rows.assetRow0, c.assetRow0);
        EXPECT_EQ(rows.assetRow5, 2);
    }
}

TEST_F(ReportLayoutTest, ExistingLoanRowsAndTheLoanCounter)
{
    const QStringList loans = {QStringLiteral("Darlehen A"), QStringLiteral("Darlehen B")};
    struct Case {
        const char* name;
        bool bank;
        QStringList loans;
        Layout added;
        // Number of the last row in the loan reports: two loans after the two fixed rows give 4,
        // and any case without added rows stays at 2.
        int loanRow;
    };
    const std::vector<Case> cases = {
        {"no liabilities to banks", false, {}, {}, 2},
        {"loans without liabilities to banks are left out", false, loans, {}, 2},
        {"liabilities without loans", true, {}, {}, 2},
        {"two loans under row 1", true, loans, {{3, 1, ' ', "Darlehen A"}, {4, 1, ' ', "Darlehen B"}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLayoutItemLists items;
        items.bankLiabilities = c.bank;
        items.existingLoans = c.loans;
        ExpectLayout(kReportTilgungsplan, items, Concat(kLoanPlan, c.added));
        ExpectLayout(kReportZinsplan, items, Concat(kLoanPlan, c.added));
        ExpectLayout(kReportKredite, items, kItemReport); // the planned loans come later
        EXPECT_EQ(BilanzTableRows(items).loanRow, c.loanRow);
    }
}

// A tree list: (name, parent position) in pre-order; ids from 10.
std::vector<TLayoutNode> Tree(std::initializer_list<std::pair<const char*, int>> nodes)
{
    std::vector<TLayoutNode> tree;
    for (const auto& [name, parent] : nodes)
        tree.push_back(TLayoutNode{std::int32_t(10 + tree.size()), parent, QString::fromUtf8(name)});
    return tree;
}

TEST_F(ReportLayoutTest, TheAccountTreeFollowsRowFourInPreOrder)
{
    struct Case {
        const char* name;
        std::vector<TLayoutNode> accounts;
        Layout added;
    };
    // An account at position p becomes row 5 + p, and a parent at position q becomes row 5 + q.
    // "Löhne" at position 3 with parent 2 is therefore row 8 under row 7, while the root goes
    // under row 1.
    const std::vector<Case> cases = {
        {"empty tree", {}, {}},
        {"root and two children",
         Tree({{"Konten", -1}, {"Material", 0}, {"Personal", 0}}),
         {{5, 1, ' ', "Konten"}, {6, 5, ' ', "Material"}, {7, 5, ' ', "Personal"}}},
        {"a deeper branch before its sibling",
         Tree({{"Konten", -1}, {"Kosten", 0}, {"Personal", 1}, {"Löhne", 2}, {"Sachkosten", 1}, {"Erlöse", 0}}),
         {{5, 1, ' ', "Konten"},
          {6, 5, ' ', "Kosten"},
          {7, 6, ' ', "Personal"},
          {8, 7, ' ', "Löhne"},
          {9, 6, ' ', "Sachkosten"},
          {10, 5, ' ', "Erlöse"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLayoutItemLists items;
        items.accounts = c.accounts;
        ExpectLayout(kReportKostenarten, items, Concat(kReport6, c.added));
    }
}

TEST_F(ReportLayoutTest, ATreeIsListedInPreOrderFromItsRoot)
{
    // A structure tree keeps one root; a second top-level node is no part of it.
    model::TTree tree;
    model::TNode* root = tree.AddNamedNode(nullptr, QStringLiteral("Konten"));
    model::TNode* kosten = tree.AddNamedNode(root, QStringLiteral("Kosten"));
    tree.AddNamedNode(kosten, QStringLiteral("Löhne"));
    model::TNode* erloese = tree.AddNamedNode(root, QStringLiteral("Erlöse"));
    tree.AddNamedNode(nullptr, QStringLiteral("fremd"));

    TLayoutItemLists items;
    // The callback may set the id, but the parent position is worked out from the tree. If the 99
    // survived, it would lie outside the list of four and the table builder would refuse it.
    items.accounts = LayoutNodes(root, [](const model::TNode& node, TLayoutNode& entry) {
        entry.id = 100 + node.GetNumber();
        entry.parent = 99; // the tree's shape wins
    });
    ASSERT_EQ(items.accounts.size(), 4u);
    // Each entry keeps a pointer to the tree's own node, so the tree has to outlive the list.
    EXPECT_EQ(items.accounts[3].treeNode, erloese);
    EXPECT_EQ(items.accounts[3].id, 100 + erloese->GetNumber());
    ExpectLayout(kReportKostenarten, items,
                 Concat(kReport6, {{5, 1, ' ', "Konten"},
                                   {6, 5, ' ', "Kosten"},
                                   {7, 6, ' ', "Löhne"},
                                   {8, 5, ' ', "Erlöse"}}));

    // The cube side gets the tree's own nodes.
    const auto leaves = CostCentreLeaves(items.accounts);
    // "Kosten" has a child and drops out, which leaves "Löhne" and "Erlöse" in list order. The
    // size is asserted because both entries are read next.
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0].node->treeNode, kosten->GetChild(0));
    EXPECT_EQ(leaves[1].node->treeNode, erloese);

    EXPECT_TRUE(LayoutNodes(nullptr).empty());
}

TEST_F(ReportLayoutTest, AnAccountListThatIsNoPreOrderTreeIsRefused)
{
    // In a valid list the parent of each later node is the node just before it or one of that
    // node's ancestors. In the last case the open branch is A, D when C arrives, so position 1 can
    // no longer take a child even though it exists and lies earlier.
    const std::vector<std::pair<const char*, std::vector<TLayoutNode>>> cases = {
        {"first node not a root", Tree({{"A", 0}})},
        {"second root", Tree({{"A", -1}, {"B", -1}})},
        {"parent after the node", Tree({{"A", -1}, {"B", 2}, {"C", 0}})},
        {"parent outside the list", Tree({{"A", -1}, {"B", 7}})},
        // C belongs under B, but B's branch closed when D came.
        {"child after its parent's branch closed", Tree({{"A", -1}, {"B", 0}, {"D", 0}, {"C", 1}})},
    };
    for (const auto& [name, accounts] : cases) {
        SCOPED_TRACE(name);
        TLayoutItemLists items;
        items.accounts = accounts;
        EXPECT_THROW(MakeReportTable(kReportKostenarten, items), ECalcException);
    }
}

// ------------------------------------------------------------ the chain

// The registry's side as the builders see it: a report is built only while
// it is not marked; tables are kept per report, the cube calls recorded.
struct FakeRegistry : ILayoutTables {
    // Declared ahead of the builders because members are constructed in this order and the
    // builders take it in their constructor. Tests fill the lists afterwards, and the builders see
    // those changes.
    TLayoutItemLists items;
    TReportLayouts layouts{*this, items};
    std::array<bool, kReportCount> marked{};
    // Grows with each mark set and keeps its entries when a mark is taken back, so it records
    // attempts while the array holds the present state.
    std::vector<int> markOrder;
    std::map<int, std::unique_ptr<TKumuFeld>> tables;
    int babCubes = 0;
    int ktCubes = 0;
    std::vector<int> babMembers;
    std::vector<int> ktMembers;

    void SetLayoutBuilt(int number, bool flag) override
    {
        marked[std::size_t(number)] = flag;
        if (flag)
            markOrder.push_back(number);
    }
    void BuildLayout(int number) override
    {
        // Ends the recursion: report 0 asks for 1 and report 1 asks for 0. This works only because
        // a builder sets its own mark before it calls the others.
        if (marked[std::size_t(number)])
            return;
        if (number == kReportBAB)
            layouts.BuildBABCube();
        else if (number == kReportKostentraeger)
            layouts.BuildKTCube();
        else
            tables[number] = layouts.BuildTable(number);
    }
    // The cube classes are not needed to see which members they get.
    TBABCube* NewBABCube(const std::vector<TCubeMember>& leaves) override
    {
        ++babCubes;
        // The index is the member's position in the item list, not its id, and that is what the
        // cube tests compare.
        for (const TCubeMember& m : leaves)
            babMembers.push_back(m.index);
        return nullptr;
    }
    TKTCube* NewKTCube(const std::vector<TCubeMember>& nodes) override
    {
        ++ktCubes;
        for (const TCubeMember& m : nodes)
            ktMembers.push_back(m.index);
        return nullptr;
    }
    std::vector<int> Marked() const
    {
        std::vector<int> out;
        for (int n = 0; n < kReportCount; ++n)
            if (marked[std::size_t(n)])
                out.push_back(n);
        return out;
    }
};

TEST_F(ReportLayoutTest, BuildingOneReportBuildsItsChainOnce)
{
    // Kept in ascending order, as std::includes below needs both ranges sorted.
    const std::vector<int> chain = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16};
    struct Case {
        int start;
        std::vector<int> markOrder;
    };
    // Each start marks itself first and then whatever the chain has not reached yet. Starting at
    // 8, the rest runs 1, 0, 16, 2 to 7 and then 9, because 8 is already marked. Reports 5, 13, 14
    // and 15 stand alone. Report 5 is still part of the chain, whereas 10 and 12 lead into it
    // without being reached from it.
    const std::vector<Case> cases = {
        {0, {0, 1, 16, 2, 3, 4, 5, 6, 7, 8, 9}},
        {1, {1, 0, 16, 2, 3, 4, 5, 6, 7, 8, 9}},
        {2, {2, 1, 0, 16, 3, 4, 5, 6, 7, 8, 9}},
        {5, {5}},
        {8, {8, 1, 0, 16, 2, 3, 4, 5, 6, 7, 9}},
        {10, {10, 1, 0, 16, 2, 3, 4, 5, 6, 7, 8, 9}},
        {12, {12, 1, 0, 16, 2, 3, 4, 5, 6, 7, 8, 9}},
        {13, {13}},
        {14, {14}},
        {15, {15}},
        {16, {16, 1, 0, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        FakeRegistry registry;
        registry.BuildLayout(c.start);
        EXPECT_EQ(registry.markOrder, c.markOrder);
        const bool chained = c.markOrder.size() > 1;
        EXPECT_EQ(registry.babCubes, chained ? 1 : 0);
        EXPECT_EQ(registry.ktCubes, chained ? 1 : 0);
        // Each marked once, and the chain among them.
        std::vector<int> once = registry.markOrder;
        // Sorting keeps duplicates, while Marked lists a number once, so a report marked twice
        // makes the two lists differ in length.
        std::sort(once.begin(), once.end());
        EXPECT_EQ(once, registry.Marked());
        if (chained) {
            EXPECT_TRUE(std::includes(once.begin(), once.end(), chain.begin(), chain.end()));
        }
        for (const int n : registry.Marked()) {
            if (IsTableReport(n)) {
                // Asking the map for a number it lacks inserts an empty pointer, so a table that
                // was never built fails here without a crash.
                EXPECT_TRUE(registry.tables[n]) << "no table for report " << n;
            }
        }
    }
}

TEST_F(ReportLayoutTest, TheCubesGetTheLeavesOrEveryNodeInIndexOrder)
{
    FakeRegistry registry;
    // Index 0 the root; 1 a group with the leaves 2 and 3; 4 a leaf.
    registry.items.costCentres = Tree({{"Betrieb", -1}, {"Fertigung", 0}, {"Dreherei", 1}, {"Fräserei", 1},
                                       {"Verwaltung", 0}});
    registry.items.costUnits = Tree({{"Produkte", -1}, {"Pumpe", 0}, {"Ventil", 0}});
    // Only report 8 is asked for, yet the cost-centre cube gets its members too, because the chain
    // builds report 1.
    registry.BuildLayout(kReportKostentraeger);
    // The first cube takes leaves only, so the root 0 and the group 1 are absent. The second takes
    // every node, the root included.
    EXPECT_EQ(registry.babMembers, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(registry.ktMembers, (std::vector<int>{0, 1, 2}));

    const auto rootOnly = Tree({{"Betrieb", -1}});
    ASSERT_EQ(CostCentreLeaves(rootOnly).size(), 1u);
    // A root without children counts as a leaf. The member points into the list it was made from,
    // so that list must stay alive and must not reallocate while members are in use.
    EXPECT_EQ(CostCentreLeaves(rootOnly)[0].node, &rootOnly[0]);
    EXPECT_TRUE(CostCentreLeaves({}).empty());
}

TEST_F(ReportLayoutTest, AFailingBuilderTakesItsMarkBack)
{
    // Report 2 chains into 1, which chains into 6: the bad account tree stops
    // 6, 1 and 2, and each can be built again once the tree is right.
    FakeRegistry registry;
    registry.items.accounts = Tree({{"A", -1}, {"B", -1}});
    EXPECT_THROW(registry.BuildLayout(kReportBetriebsergebnis), ECalcException);
    // The exception passes through all three nested builders, and each has to reset its mark on
    // the way out. A mark left behind would make BuildLayout return early the next time and the
    // report would never appear.
    for (const int n : {1, 2, 6})
        EXPECT_FALSE(registry.marked[std::size_t(n)]) << n;

    registry.items.accounts = Tree({{"A", -1}, {"B", 0}});
    registry.BuildLayout(kReportBetriebsergebnis);
    EXPECT_TRUE(registry.marked[kReportKostenarten]);
    // Four fixed rows plus the two accounts.
    EXPECT_EQ(registry.tables[kReportKostenarten]->GetRowCount(), 6);

    // A bad cost-centre tree makes no cube.
    FakeRegistry cubes;
    // The only node names a parent at position 1, so the list doesn't begin with a root. The check
    // has to come before the cube is requested, which is why the count stays 0.
    cubes.items.costCentres = Tree({{"A", 1}});
    EXPECT_THROW(cubes.BuildLayout(kReportBAB), ECalcException);
    EXPECT_EQ(cubes.babCubes, 0);
    EXPECT_FALSE(cubes.marked[kReportBAB]);
}

TEST_F(ReportLayoutTest, TheTableBuilderIgnoresTheCubesAndOtherNumbers)
{
    FakeRegistry registry;
    for (const int n : {1, 8, 17, 18})
        EXPECT_FALSE(registry.layouts.BuildTable(n)) << n;
    // A refused number must leave no mark behind and must not start the chain either.
    EXPECT_TRUE(registry.markOrder.empty());
}

// ------------------------------------------------------- the results list

// One table per report number, to tell the results apart.
struct Tables {
    // The results hold plain pointers into this array, so it has to live as long as the list that
    // refers to it.
    std::array<TKumuFeld, kReportCount> table;
    TResultRef Of(int number) { return &table[std::size_t(number)]; }
};

TEST(CalcResultsTest, FindResultFieldAnswersTheFirstEntryOfTheNumber)
{
    Tables t;
    TCalcResults list;
    // Every number gets a table here, even the cube reports 1 and 8, so one kind of lookup can be
    // checked for all of them.
    list.Rebuild([&](int n) { return t.Of(n); });
    std::vector<int> order;
    for (const TResultEntry& e : list.Entries())
        order.push_back(e.number);
    // Seventeen entries, each number from 0 to 16 once, but not in numeric order: 16 comes second.
    // A lookup therefore has to compare numbers and can't use them as positions.
    EXPECT_EQ(order, (std::vector<int>{0, 16, 1, 2, 10, 3, 11, 4, 5, 6, 7, 12, 8, 9, 14, 13, 15}));
    for (int n = 0; n < kReportCount; ++n) {
        EXPECT_EQ(FindResultField(&list, n).Table(), &t.table[std::size_t(n)]) << n;
        EXPECT_EQ(FindResultTable(&list, n), &t.table[std::size_t(n)]) << n;
    }

    struct Case {
        const char* name;
        const TCalcResults* list;
        int number;
    };
    // 259 would turn into 3 if the number were cut to a byte, and report 3 has a table, so the
    // lookup would wrongly succeed. A null list must be accepted as well.
    for (const Case& c : std::vector<Case>{{"no list", nullptr, 0},
                                           {"window number 17", &list, 17},
                                           {"window number 18", &list, 18},
                                           {"recalculation number 20", &list, 20},
                                           {"negative", &list, -1},
                                           {"beyond a byte", &list, 256 + 3}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(FindResultField(c.list, c.number).IsNull());
        EXPECT_EQ(FindResultTable(c.list, c.number), nullptr);
        EXPECT_EQ(FindBABCube(c.list, c.number), nullptr);
        EXPECT_EQ(FindKTCube(c.list, c.number), nullptr);
    }

    // A later entry of the same number is never reached, also when the first
    // one holds nothing.
    TKumuFeld later;
    TCalcResults dup;
    dup.Add(4, &t.table[4]);
    dup.Add(4, &later);
    // An empty first entry still decides the answer for its number, so Find must stop at the
    // number and not go on to the first entry that holds something.
    dup.Add(5, nullptr);
    dup.Add(5, &later);
    EXPECT_EQ(dup.Table(4), &t.table[4]);
    EXPECT_TRUE(dup.Find(5).IsNull());
    EXPECT_EQ(dup.Count(), 4);
}

TEST(CalcResultsTest, TypedLookupsAnswerOnlyTheirKind)
{
    Tables t;
    TCalcResults list;
    // The entry holds a table although report 1 is normally a cube. The kind is taken from what
    // was stored, not from the number, so both cube lookups answer null.
    list.Add(1, t.Of(1));
    EXPECT_EQ(list.Table(1), &t.table[1]);
    EXPECT_EQ(list.BABCube(1), nullptr);
    EXPECT_EQ(list.KTCube(1), nullptr);
    // A null pointer of a definite kind must count as empty too, just like a plain nullptr.
    EXPECT_TRUE(TResultRef(static_cast<TBABCube*>(nullptr)).IsNull());
    EXPECT_TRUE(TResultRef(static_cast<TKumuFeld*>(nullptr)).IsNull());
}

TEST(CalcResultsTest, ARebuildThatFailsKeepsTheOldList)
{
    Tables t;
    TCalcResults list;
    list.Add(3, t.Of(3));
    EXPECT_THROW(list.Rebuild([&](int n) -> TResultRef {
        // In the entry order checked above, 9 is the fourteenth of seventeen, so a rebuild in that
        // order already has thirteen new entries when this throws. None of them may reach the list
        // before the last call has succeeded.
        if (n == 9)
            throw ECalcException(QStringLiteral("x"));
        return t.Of(n);
    }),
                 ECalcException);
    // One entry, not zero or fourteen: the old content was neither cleared beforehand nor added
    // to.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Table(3), &t.table[3]);
    list.Clear();
    EXPECT_TRUE(list.Find(3).IsNull());
}

} // namespace
