// The parameter tables and cost reports of single nodes: small models whose
// rows are worked out by hand, read back as indented row texts.

#include "calc/calcform.h"
#include "calc/kumufeld.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "shell/settings.h"
#include "structure/cubeitems.h"
#include "structure/directcosts.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/nodereports.h"
#include "structuretest.h"

#include <QStringList>

#include <vector>

using namespace structure;
using namespace structuretest;

namespace {

// The rows of a table in outline order: two blanks per level, the name, then
// "|" and each period cell (a text cell as "''").
QStringList RowList(calc::TKumuFeld& table)
{
    table.ExpandAll();
    QStringList rows;
    for (int row = 1; row <= table.GetRowCount(); ++row) {
        const model::TNode* node = table.GetRowNode(row);
        QString text = QString(2 * node->GetLevel(), QLatin1Char(' ')) + table.GetRowObject(row)->GetName();
        for (int column = 1; column <= table.GetColumnCount(); ++column) {
            const calc::TKumuInhalt* cell = table.GetCell(row, column);
            text += QLatin1Char('|')
                    + (cell->IsText() ? QStringLiteral("''") : QString::number(double(cell->GetValue())));
        }
        rows << text;
    }
    return rows;
}

// One line per row, for readable failures.
std::string Rows(calc::TKumuFeld& table) { return RowList(table).join(QLatin1Char('\n')).toStdString(); }
std::string Lines(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

// The money unit of a new project: its currency table makes "DM" current.
QString Money(const QString& name) { return model::AppendCurrencyUnit(name, QStringLiteral("DM")); }

// The table windows: what was shown, in order.
struct TShownTables : ITableWindows {
    struct TShown {
        int kind;
        QString title;
        std::unique_ptr<calc::TKumuFeld> table;
    };
    bool canShow = true;
    std::vector<TShown> shown;
    bool CanShowTables() const override { return canShow; }
    void ShowTable(int kind, const QString& title, std::unique_ptr<calc::TKumuFeld> table) override
    {
        shown.push_back({kind, title, std::move(table)});
    }
};

// Imputed depreciation 10, 20 and interest 1, 2 for every leaf cost centre.
struct TFixedImputedCosts : IAssetBooking {
    void BookCostCentre(TKSTInhalt&, calc::TCalcResults*, model::TRealList& depreciation,
                        model::TRealList& interest) override
    {
        depreciation.SetItem(0, 10);
        depreciation.SetItem(1, 20);
        interest.SetItem(0, 1);
        interest.SetItem(1, 2);
    }
};

// Two periods, the model's own node reports, a window log and imputed costs.
class NodeReportsTest : public ModelFixture {
protected:
    NodeReportsTest() : m_reports(m_model)
    {
        m_model.Time().SetPeriodCount(2);
        m_model.SetNodeReports(&m_reports);
        m_model.SetTableWindows(&m_windows);
        m_model.SetAssetBooking(&m_assets);
        QObject::connect(&m_model, &TPlanModel::calcFormCreated, [this](calc::TCalcForm* form) {
            ++m_formsMade;
            QObject::connect(form, &calc::TCalcForm::started, [this, form] { m_maximum = form->Maximum(); });
        });
    }
    ~NodeReportsTest() override
    {
        m_model.SetNodeReports(nullptr);
        m_model.SetTableWindows(nullptr);
        m_model.SetAssetBooking(nullptr);
    }

    model::TNode* AddAccount(const QString& branch, const QString& group, const QString& name, const QString& formula)
    {
        TStrukt& ka = KA();
        model::TNode* node = ka.AddChildNode(ChildNamed(ChildNamed(ka.Root(), branch), group), name);
        std::unique_ptr<TInhalt> contents = ka.CreateContents(node);
        auto& account = dynamic_cast<TKAInhalt&>(*contents);
        account.SetFormula(Formula(formula));
        account.Commit();
        m_model.Accounts().TakeFlags(account);
        return node;
    }

    // The node books the account (a used item), optionally sending it on.
    void Book(TCube cube, int kind, model::TNode* node, model::TNode* account, std::uint8_t sendKind = 0,
              std::int32_t target = -1)
    {
        model::TAlea& items = m_model.Cube(cube);
        std::unique_ptr<model::TAleaObject> made = items.GetPrototype()->Create();
        auto& item = dynamic_cast<TKAItem&>(*made);
        TTabInhalt::SetAccountItemUsed(m_model.Accounts(), item, kind, IdOf(account), true);
        item.SetKind(sendKind);
        item.SetTargetId(target);
        items.SetObject({IdOf(node), IdOf(account)}, &item);
    }

    // The contents use their own values in the first column and are stored.
    static void UseValues(TTabInhalt&& contents, std::initializer_list<std::pair<int, V>> cells)
    {
        for (const auto& [row, values] : cells)
            UseOwnValues(contents, row, 0, values);
        contents.Commit();
    }

    TNodeReports m_reports;
    TShownTables m_windows;
    TFixedImputedCosts m_assets;
    TNoAssets m_noAssets;
    int m_formsMade = 0;
    int m_maximum = -1;
};

// A leaf cost centre "Werk" with the structure accounts "Miete" (cost, 100)
// and "Mieteinnahmen" (revenue, 40), and a cost unit "P" whose direct cost
// "Material" (30) goes on to "Werk". Per period:
//   imputed costs 10 + 1 = 11 and 20 + 2 = 22; structure 100 - 40 = 60;
//   direct 30; the heading 11 + 60 + 30 = 101 and 22 + 60 + 30 = 112.
// Revenues show negative, costs positive; the revenue account comes first in
// the account tree.
TEST_F(NodeReportsTest, CostCentreReportShowsImputedDirectAndStructureCostsWithRevenuesNegative)
{
    const QString structure = QStringLiteral("Strukturkosten/-erlöse");
    model::TNode* rent =
        AddAccount(structure, QStringLiteral("Kosten"), QStringLiteral("Miete"), QStringLiteral("100"));
    model::TNode* rentIncome =
        AddAccount(structure, QStringLiteral("Erlöse"), QStringLiteral("Mieteinnahmen"), QStringLiteral("40"));
    model::TNode* material = AddAccount(QStringLiteral("direkte Kosten/Erlöse"), QStringLiteral("Kosten"),
                                        QStringLiteral("Material"), QStringLiteral("30"));
    model::TNode* werk = KST().AddChildNode(KST().Root(), QStringLiteral("Werk"));
    model::TNode* product = KT().AddChildNode(KT().Root(), QStringLiteral("P"));
    Book(kGKCube, kKAStructure, werk, rent);
    Book(kGKCube, kKAStructure, werk, rentIncome);
    Book(kEKCube, kKADirect, product, material, kDirectToCostCentre, IdOf(werk));

    TKSTInhalt contents(m_model, werk);
    contents.ShowTable(3);

    ASSERT_EQ(m_windows.shown.size(), 1u);
    EXPECT_EQ(m_windows.shown[0].kind, 17);
    EXPECT_EQ(m_windows.shown[0].title, QStringLiteral("Kosten/Erlöse von Kostenstelle \"Werk\""));
    EXPECT_EQ(Rows(*m_windows.shown[0].table),
              Lines({
                  Money(QStringLiteral("KST : Werk")) + QStringLiteral("|101|112"),
                  QStringLiteral("  ") + Money(QStringLiteral("Kalkulatorische Kosten")) + QStringLiteral("|11|22"),
                  QStringLiteral("    ") + Money(QStringLiteral("Kalkulatorische Abschreibungen"))
                      + QStringLiteral("|10|20"),
                  QStringLiteral("    ") + Money(QStringLiteral("Kalkulatorische Zinsen")) + QStringLiteral("|1|2"),
                  QStringLiteral("  ") + Money(QStringLiteral("Summe Direkte Kosten/Erlöse"))
                      + QStringLiteral("|30|30"),
                  QStringLiteral("    ") + Money(QStringLiteral("Material")) + QStringLiteral("|30|30"),
                  QStringLiteral("  ") + Money(QStringLiteral("Summe Strukturkosten/-erlöse"))
                      + QStringLiteral("|60|60"),
                  QStringLiteral("    ") + Money(QStringLiteral("Mieteinnahmen")) + QStringLiteral("|-40|-40"),
                  QStringLiteral("    ") + Money(QStringLiteral("Miete")) + QStringLiteral("|100|100"),
              }));
    // The nodes of the cost-centre tree from "Werk" on (1), plus the cost
    // units (2) that record direct costs: (2 - 1 + 1 + 2) x 10.
    EXPECT_EQ(m_maximum, 40);

    // The whole tree, returned: the root's heading carries the same sums and
    // Werk's block follows under it.
    const std::unique_ptr<calc::TKumuFeld> all = BuildKSTCostsField(m_model);
    ASSERT_NE(all, nullptr);
    const QStringList rows = RowList(*all);
    ASSERT_EQ(rows.size(), 18);
    EXPECT_EQ(rows[0], Money(QStringLiteral("KST : Kostenstellen")) + QStringLiteral("|101|112"));
    EXPECT_EQ(rows[9], QStringLiteral("  ") + Money(QStringLiteral("KST : Werk")) + QStringLiteral("|101|112"));
    EXPECT_EQ(m_windows.shown.size(), 1u);
}

// Only the heading would remain of a leaf without values, and a shown cost
// report needs two rows; returned, the empty table comes back.
TEST_F(NodeReportsTest, ALeafCostCentreWithoutValuesShowsNoReport)
{
    m_model.SetAssetBooking(&m_noAssets);
    model::TNode* empty = KST().AddChildNode(KST().Root(), QStringLiteral("Leer"));
    TKSTInhalt contents(m_model, empty);
    contents.ShowTable(3);
    EXPECT_TRUE(m_windows.shown.empty());
    EXPECT_EQ(m_formsMade, 1);

    const std::unique_ptr<calc::TKumuFeld> returned = m_reports.CostReport(contents, 3, false);
    ASSERT_NE(returned, nullptr);
    EXPECT_EQ(returned->GetRowCount(), 0);

    // Without the suppression of zero rows every row stays.
    m_model.PropertyObject().SetSuppressZeroRows(false);
    contents.ShowTable(3);
    ASSERT_EQ(m_windows.shown.size(), 1u);
    EXPECT_EQ(m_windows.shown[0].table->GetRowCount(), 4);
}

// A cost unit report needs direct accounts: without any nothing is
// calculated and no window opens.
TEST_F(NodeReportsTest, ACostUnitReportWithoutDirectAccountsIsNothing)
{
    model::TNode* product = KT().AddChildNode(KT().Root(), QStringLiteral("P"));
    TKTInhalt contents(m_model, product);
    EXPECT_EQ(contents.BuildCostReport(3, false), nullptr);
    contents.ShowTable(4);
    EXPECT_EQ(BuildKTDirectCostsField(m_model), nullptr);
    EXPECT_TRUE(m_windows.shown.empty());
    EXPECT_EQ(m_formsMade, 0);
}

// Root > Gruppe > (A: Material 30, B: nothing), Root > C: Fracht 5,
// Umsatz 50 (revenue). Mode 4 from the root: each node with
// values gets its heading under its parent's; B has none and adds nothing.
TEST_F(NodeReportsTest, CostUnitSubtreeReportNestsTheNodesThatHaveDirectCosts)
{
    const QString direct = QStringLiteral("direkte Kosten/Erlöse");
    model::TNode* material = AddAccount(direct, QStringLiteral("Kosten"), QStringLiteral("Material"),
                                        QStringLiteral("30"));
    model::TNode* sales = AddAccount(direct, QStringLiteral("Erlöse"), QStringLiteral("Umsatz"), QStringLiteral("50"));
    model::TNode* group = KT().AddChildNode(KT().Root(), QStringLiteral("Gruppe"));
    model::TNode* a = KT().AddChildNode(group, QStringLiteral("A"));
    model::TNode* b = KT().AddChildNode(group, QStringLiteral("B"));
    model::TNode* c = KT().AddChildNode(KT().Root(), QStringLiteral("C"));
    Book(kEKCube, kKADirect, a, material);
    Book(kEKCube, kKADirect, c, sales);
    model::TNode* freight = AddAccount(direct, QStringLiteral("Kosten"), QStringLiteral("Fracht"), QStringLiteral("5"));
    Book(kEKCube, kKADirect, c, freight);
    (void)b; // books nothing

    const std::unique_ptr<calc::TKumuFeld> table = BuildKTDirectCostsField(m_model);
    ASSERT_NE(table, nullptr);
    // Direct accounts in tree order: Umsatz (Erlöse), Material, Fracht.
    EXPECT_EQ(Rows(*table), Lines({
                                Money(QStringLiteral("KT : Kostenträger")) + QStringLiteral("|-15|-15"),
                                QStringLiteral("  ") + Money(QStringLiteral("Umsatz")) + QStringLiteral("|-50|-50"),
                                QStringLiteral("  ") + Money(QStringLiteral("Material")) + QStringLiteral("|30|30"),
                                QStringLiteral("  ") + Money(QStringLiteral("Fracht")) + QStringLiteral("|5|5"),
                                QStringLiteral("  ") + Money(QStringLiteral("KT : Gruppe")) + QStringLiteral("|30|30"),
                                QStringLiteral("    ") + Money(QStringLiteral("Material")) + QStringLiteral("|30|30"),
                                QStringLiteral("    ") + Money(QStringLiteral("KT : A")) + QStringLiteral("|30|30"),
                                QStringLiteral("      ") + Money(QStringLiteral("Material")) + QStringLiteral("|30|30"),
                                QStringLiteral("  ") + Money(QStringLiteral("KT : C")) + QStringLiteral("|-45|-45"),
                                QStringLiteral("    ") + Money(QStringLiteral("Umsatz")) + QStringLiteral("|-50|-50"),
                                QStringLiteral("    ") + Money(QStringLiteral("Fracht")) + QStringLiteral("|5|5"),
                            }));

    // Shown for one node: the title names the cost unit; the progress runs
    // over the tree from "Gruppe" on (5 nodes, Gruppe at 1): (5 - 1 + 1) x 10.
    TKTInhalt(m_model, group).ShowTable(3);
    ASSERT_EQ(m_windows.shown.size(), 1u);
    EXPECT_EQ(m_windows.shown[0].title, QStringLiteral("Direkte Kosten/Erlöse von Kostenträger \"Gruppe\""));
    EXPECT_EQ(RowList(*m_windows.shown[0].table).size(), 2);
    EXPECT_EQ(m_maximum, 50);
}

// One column: the heading and one row per parameter with its values, no
// column rows. A parameter kept out of tables is missing on the leaf but
// shown on the branch, which sums the leaves.
TEST_F(NodeReportsTest, ParameterTableHidesOnLeavesWhatIsKeptOutOfTables)
{
    TParam* area = AddParam(m_model.KSTParams(), QStringLiteral("Fläche"));
    area->SetUnitName(QStringLiteral("m²"));
    TParam* secret = AddParam(m_model.KSTParams(), QStringLiteral("Geheim"));
    secret->SetShowInTables(false);
    model::TNode* werk = KST().AddChildNode(KST().Root(), QStringLiteral("Werk"));
    UseValues(TKSTInhalt(m_model, werk), {{0, {100, 120}}, {1, {5, 6}}});

    TKSTInhalt leaf(m_model, werk);
    leaf.ShowTable(1);
    ASSERT_EQ(m_windows.shown.size(), 1u);
    EXPECT_EQ(m_windows.shown[0].kind, 17);
    EXPECT_EQ(m_windows.shown[0].title, QStringLiteral("Parameter für Kostenstelle \"Werk\""));
    EXPECT_EQ(Rows(*m_windows.shown[0].table),
              Lines({QStringLiteral("KST : Werk|''|''"), QStringLiteral("  Fläche [m²]|100|120")}));

    // The root in mode 2: its own rows, then Werk's block under its heading.
    TKSTInhalt root(m_model, KST().Root());
    const std::unique_ptr<calc::TKumuFeld> table = m_reports.BuildParamField(root, 2);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Rows(*table), Lines({
                                QStringLiteral("KST : Kostenstellen|''|''"),
                                QStringLiteral("  Fläche [m²]|100|120"),
                                QStringLiteral("  Geheim|5|6"),
                                QStringLiteral("  KST : Werk|''|''"),
                                QStringLiteral("    Fläche [m²]|100|120"),
                            }));
}

// Two columns on a cost-unit leaf: "Preis" (a specific quantity) 10, 20 and
// 30, 40, "Menge" 1, 1 and 2, 2. Under the heading Preis is the mean of its
// two columns (20, 30) and Menge their sum (3, 3); each column row lists
// what it holds.
TEST_F(NodeReportsTest, ParameterTableWithTwoColumnsAveragesSpecificQuantities)
{
    TKTParamList& params = m_model.KTParams();
    AddParam(params, QStringLiteral("Preis"), 1);
    AddParam(params, QStringLiteral("Menge"));
    params.AddColumn(QStringLiteral("Export"));
    model::TNode* product = KT().AddChildNode(KT().Root(), QStringLiteral("P"));
    {
        TKTInhalt contents(m_model, product);
        UseOwnValues(contents, 0, 0, {10, 20});
        UseOwnValues(contents, 0, 1, {30, 40});
        UseOwnValues(contents, 1, 0, {1, 1});
        UseOwnValues(contents, 1, 1, {2, 2});
        contents.Commit();
    }

    TKTInhalt contents(m_model, product);
    const std::unique_ptr<calc::TKumuFeld> table = m_reports.BuildParamField(contents, 1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Rows(*table), Lines({
                                QStringLiteral("KT : P|''|''"),
                                QStringLiteral("  Preis|20|30"),
                                QStringLiteral("  Menge|3|3"),
                                QStringLiteral("  Standard|''|''"),
                                QStringLiteral("    Preis|10|20"),
                                QStringLiteral("    Menge|1|1"),
                                QStringLiteral("  Export|''|''"),
                                QStringLiteral("    Preis|30|40"),
                                QStringLiteral("    Menge|2|2"),
                            }));
    EXPECT_TRUE(m_windows.shown.empty());
}

// A parameter table without rows is nothing; a cancelled calculation shows
// nothing; a role that cannot show is not calculated for.
TEST_F(NodeReportsTest, EmptyCancelledOrUnshowableTablesAreNothing)
{
    model::TNode* product = KT().AddChildNode(KT().Root(), QStringLiteral("P"));
    TKTInhalt contents(m_model, product);
    EXPECT_EQ(m_reports.BuildParamField(contents, 1), nullptr);

    AddParam(m_model.KTParams(), QStringLiteral("Menge"));
    UseValues(TKTInhalt(m_model, product), {{0, {1, 2}}});
    QMetaObject::Connection cancel =
        QObject::connect(&m_model, &TPlanModel::calcFormCreated, [](calc::TCalcForm* form) {
            QObject::connect(form, &calc::TCalcForm::progressChanged, form, [form] { form->Cancel(true); });
        });
    TKTInhalt(m_model, product).ShowTable(1);
    EXPECT_TRUE(m_windows.shown.empty());
    QObject::disconnect(cancel);

    m_windows.canShow = false;
    EXPECT_FALSE(CanShowTables());
    TKTInhalt(m_model, product).ShowTable(1);
    EXPECT_TRUE(m_windows.shown.empty());
    EXPECT_EQ(m_formsMade, 2);

    m_windows.canShow = true;
    EXPECT_TRUE(CanShowTables());
    ShowKTParamTable(m_model, true);
    ASSERT_EQ(m_windows.shown.size(), 1u);
    EXPECT_EQ(m_windows.shown[0].title, QStringLiteral("Parameter für Kostenträger \"Kostenträger\""));
    EXPECT_EQ(Rows(*m_windows.shown[0].table),
              Lines({QStringLiteral("KT : Kostenträger|''|''"), QStringLiteral("  Menge|1|2")}));

    m_model.SetTableWindows(nullptr);
    EXPECT_FALSE(CanShowTables());
}

} // namespace
