// The cube windows' core: descriptors over a small BAB and cost-unit cube,
// listed elements, the column group titles, the cell-value rules, the table
// for swapped roles and the head of the window file form.

#include "calc/babcube.h"
#include "calc/cubetables.h"
#include "calc/dimobject.h"
#include "calc/kumufeld.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/errors.h"
#include "calc/cubetestmodel.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace calc;
using cubetest::Series;
using cubetest::V;
using testsupport::Bytes;
using testsupport::Le32;

namespace {

class CubeTablesTest : public ::testing::Test {
protected:
    CubeTablesTest()
    {
        s.base = &folder.Base();
        time.SetPeriodCount(3);
    }

    // "Gebäude" (general) passes its flagged rent (120) and rent income (60)
    // on by direct costs of 10, 30 and 20; "Werkstatt" (auxiliary) passes
    // what it received evenly on to "Fertigung" and "Vertrieb".
    void MakeAllocatedBAB()
    {
        bab = std::make_unique<TBABCube>(s);
        for (model::TNode* node : {s.building, s.workshop, s.production, s.sales})
            bab->AddCostCentreElement(node);
        s.options[s.building] = 1;
        auto book = [&](model::TNode* node, int kind, int position, const V& values, int flags) {
            const model::TRealList series = Series(values);
            bab->Book(node, 0, &series, flags, kind, position);
        };
        book(s.building, kAccountStructure, 0, {120, 120, 120}, kBookAllocated);
        book(s.building, kAccountStructure, 0, {50, 50, 50}, 0);
        book(s.building, kAccountStructure, 1, {60, 60, 60}, kBookAllocated);
        book(s.workshop, kAccountDirect, 0, {10, 0, 0}, 0);
        book(s.production, kAccountDirect, 0, {30, 60, 0}, 0);
        book(s.sales, kAccountDirect, 0, {20, 0, 0}, 0);
        bab->Allocate(nullptr);
    }

    static int Listed(const TDimObject& root, std::int32_t id)
    {
        for (int i = 0; i < root.CountListed(); ++i) {
            if (root.ListedAt(i)->id == id)
                return i;
        }
        return -1;
    }
    static Extended Total(const TKumuFeld& table)
    {
        Extended sum = 0;
        for (int r = 1; r <= table.GetRowCount(); ++r)
            for (int c = 1; c <= table.GetColumnCount(); ++c)
                sum += table.GetValue(r, c);
        return sum;
    }

    testsupport::TempBase folder;
    shell::TWatchIt watcher;
    model::TTime time{watcher};
    cubetest::Structure s{time};
    std::unique_ptr<TBABCube> bab;
};

TEST(DimObjectTest, ListedElementsSkipGroupsButNotTheirMembers)
{
    TDimObject root(-1, "Spalten");
    TDimObject* group = root.Add(-2, "Gruppe", 0, &root);
    group->SetGroup(true);
    for (int i = 0; i < 3; ++i)
        group->Add(100 + i, QString("G%1").arg(i), 0, group);
    TDimObject* folder = root.Add(-3, "Ordner", 0, &root);
    folder->SetFolderPicture(true);
    folder->Add(110, "Kind", 0, folder);

    EXPECT_EQ(root.CountListed(), 5);
    EXPECT_TRUE(root.HasGroups());
    EXPECT_FALSE(folder->HasGroups());
    EXPECT_EQ(root.ListedAt(-1), &root);
    EXPECT_EQ(root.ListedAt(0)->id, 100);
    EXPECT_EQ(root.ListedAt(3)->id, -3);
    EXPECT_EQ(root.ListedAt(4)->id, 110);
    EXPECT_EQ(root.ListedAt(5), nullptr);
    EXPECT_EQ(root.ListedDepth(0), 1); // the group does not count
    EXPECT_EQ(root.ListedDepth(4), 2);
    EXPECT_EQ(root.ListedDepth(-1), 0);

    // A group of 3, then a folder and its child: a title over 1 to 3 only.
    // The folder moves the counter by one, as a plain element does.
    EXPECT_EQ(ColumnGroupHeaders(root), (std::vector<TGroupHeader>{{1, 3, "Gruppe"}}));
    EXPECT_TRUE(ColumnGroupHeaders(*folder).empty());
}

TEST(DimObjectTest, SwappingKeysExchangesRolesOnlyBetweenTwoDimensions)
{
    TDimList dims;
    for (const char* name : {"A", "B", "C"})
        dims.push_back(std::make_unique<TDimObject>(-1, name));
    AssignKeys(dims);
    EXPECT_TRUE(SwapKeys(dims, 0, 2));
    EXPECT_EQ(FindDimension(dims, 0)->name, "C");
    EXPECT_EQ(FindDimension(dims, 2)->name, "A");
    EXPECT_FALSE(SwapKeys(dims, 1, 1));
    EXPECT_FALSE(SwapKeys(dims, 1, 7));
    EXPECT_EQ(FindDimension(dims, 1)->name, "B");
}

TEST(CubeTablesUnitTest, UnitCaptionReplacesAnExistingUnit)
{
    EXPECT_EQ(UnitCaption("Miete", "EUR"), "Miete [EUR]");
    EXPECT_EQ(UnitCaption("Miete [DM]", "EUR"), "Miete [EUR]");
    EXPECT_EQ(UnitCaption("Miete [EUR]", "EUR", true, "Stk"), "Miete [EUR/Stk]");
}

TEST_F(CubeTablesTest, BABDescriptorsFollowTheCube)
{
    MakeAllocatedBAB();
    TDimList dims = BuildBABDimensions(*bab, false, "EUR");
    ASSERT_EQ(dims.size(), 3u); // one variant: no variant dimension
    const TDimObject& accounts = *dims[0];
    std::vector<std::pair<int, QString>> listed;
    for (int i = 0; i < accounts.CountListed(); ++i)
        listed.emplace_back(accounts.ListedAt(i)->id, accounts.ListedAt(i)->name);
    EXPECT_EQ(listed, (std::vector<std::pair<int, QString>>{{-5, "SUMME STRUKTURKOSTEN/-ERLÖSE [EUR]"},
                                                            {-6, "STRUKTURKOSTEN [EUR]"},
                                                            {100, "Miete [EUR]"},
                                                            {-7, "STRUKTURERLÖSE [EUR]"},
                                                            {101, "Mieterträge [EUR]"},
                                                            {-11, "Umlagen [EUR]"},
                                                            {-12, "Umlage Allgemeine Kostenstellen [EUR]"},
                                                            {-13, "Umlage Hilfskostenstellen [EUR]"}}));
    EXPECT_EQ(accounts.ListedDepth(2), 3);
    EXPECT_EQ(dims[1]->name, "Kostenstellen");
    EXPECT_EQ(dims[1]->CountListed(), 4);
    EXPECT_EQ(ColumnGroupHeaders(*dims[1]),
              (std::vector<TGroupHeader>{{1, 1, "Allgemeine Kostenstellen"},
                                         {2, 2, "Hilfskostenstellen"},
                                         {3, 3, "Hauptkostenstellen"},
                                         {4, 4, "V+V-Kostenstellen"}}));
    EXPECT_EQ(dims[2]->CountListed(), 3);
    EXPECT_EQ(dims[2]->key, 2);

    // Direct accounts are offered only with the toggle: DK alone gives the
    // folder without a sum folder.
    dims = BuildBABDimensions(*bab, true, "EUR");
    EXPECT_EQ(dims[0]->ListedAt(0)->id, -3);
    EXPECT_EQ(dims[0]->ListedAt(1)->name, "Material [EUR]");
}

TEST_F(CubeTablesTest, BABCellsShowOwnAmountsReceivedAllocationAndNegativeRevenues)
{
    MakeAllocatedBAB();
    TDimList dims = BuildBABDimensions(*bab, false, "EUR");
    const TDimObject& accounts = *dims[0];
    const int rent = Listed(accounts, 100), income = Listed(accounts, 101), general = Listed(accounts, -12);
    const int building = 0, production = 2;
    auto cell = [&](int r, int c) { return BABCellValue(*bab, dims, r, c); };
    // Period 0 (the page's first element).
    EXPECT_EQ(cell(rent, building), Extended(170));   // its own, flagged or not
    EXPECT_EQ(cell(rent, production), Extended(0));   // only received: not its own
    EXPECT_EQ(cell(income, building), Extended(-60)); // revenue
    EXPECT_EQ(cell(general, production), Extended(30)); // 60 costs - 30 revenues received
    EXPECT_EQ(cell(general, building), std::nullopt);

    // Cost centres as rows, periods as columns, the accounts a page on
    // "Umlage Hilfskostenstellen": general and auxiliary rows stay empty (the
    // general one reads a cell nothing is booked in, the auxiliary one is
    // refused by its marker).
    ASSERT_TRUE(SwapKeys(dims, 0, 1));
    ASSERT_TRUE(SwapKeys(dims, 1, 2));
    FindDimension(dims, 2)->selected = Listed(accounts, -13);
    EXPECT_EQ(cell(0, 0).value_or(0), Extended(0));
    EXPECT_EQ(cell(1, 0), std::nullopt);
    EXPECT_EQ(cell(2, 0), Extended(5)); // half of the workshop's 20 - 10
}

TEST_F(CubeTablesTest, SwappingRowsAndColumnsKeepsTheTotals)
{
    MakeAllocatedBAB();
    TDimList dims = BuildBABDimensions(*bab, false, "EUR");
    std::unique_ptr<TKumuFeld> table;
    auto build = [&](bool full) {
        BuildCubeTable(table, full, dims, [&](int r, int c) { return BABCellValue(*bab, dims, r, c); });
    };
    build(true);
    ASSERT_EQ(table->GetRowCount(), 8);
    ASSERT_EQ(table->GetColumnCount(), 4);
    EXPECT_EQ(table->GetRowNode(1)->GetCaption(), "SUMME STRUKTURKOSTEN/-ERLÖSE [EUR]");
    EXPECT_EQ(table->GetRowNode(3)->GetParent(), table->GetRowNode(2)); // Miete under its folder
    EXPECT_EQ(table->GetValue(3, 1), Extended(170));
    EXPECT_TRUE(table->GetCell(3, 3)->IsEmpty());
    const Extended total = Total(*table);
    EXPECT_NE(total, 0);

    ASSERT_TRUE(SwapKeys(dims, 0, 1));
    build(true);
    ASSERT_EQ(table->GetRowCount(), 4);
    ASSERT_EQ(table->GetColumnCount(), 8);
    EXPECT_EQ(table->GetValue(1, 3), Extended(170));
    EXPECT_EQ(Total(*table), total);

    // A page change keeps the table and its collapsed rows.
    table->GetRowNode(1)->SetExpanded(false);
    FindDimension(dims, 2)->selected = 2; // period 2: only the unflagged 50 stay
    build(false);
    EXPECT_EQ(table->GetRowCount(), 4);
    EXPECT_FALSE(table->GetRowNode(1)->GetExpanded());
}

TEST_F(CubeTablesTest, CostUnitDescriptorsAndPerUnitValuesWithWeightOne)
{
    TKTCube kt(s);
    for (model::TNode* node : {s.top, s.products, s.a, s.b, s.c})
        kt.AddCostUnitElement(node);
    const model::TRealList amounts = Series({10, 20, 30});
    const model::TRealList weight = Series({1, 1, 1});
    kt.Book(s.a, 2, &amounts, 0, kAccountDirect, 0);
    kt.AddToKTNodeAndAncestors(s.a, 2, &weight);

    TDimList dims = BuildKTDimensions(kt, "EUR", false, "-");
    ASSERT_EQ(dims.size(), 4u);
    EXPECT_EQ(dims[0]->CountListed(), 5);
    EXPECT_TRUE(dims[0]->ListedAt(1)->HasFolderPicture()); // "Produkte" has children
    EXPECT_FALSE(dims[0]->ListedAt(2)->HasFolderPicture());
    EXPECT_EQ(dims[2]->ListedAt(0)->name, "GESAMT [EUR]");
    EXPECT_EQ(dims[2]->ListedAt(1)->name, "HERSTELLKOSTEN [EUR]");
    EXPECT_EQ(dims[2]->ListedAt(2)->id, -7);
    EXPECT_EQ(dims[3]->ListedAt(0)->name, "Alle Gruppen"); // groups 2 and 3
    EXPECT_EQ(SelectedGroup(dims), 0);

    const TDimList perUnit = BuildKTDimensions(kt, "EUR", true, "-");
    EXPECT_EQ(perUnit[2]->ListedAt(0)->name, "GESAMT [EUR/-]");
    for (int period = 0; period < 3; ++period) {
        for (int unit : {0, 1, 2}) { // top, "Produkte", "A"
            const auto amount = KTCellValue(kt, dims, unit, period, false);
            EXPECT_EQ(amount, Extended(10 * (period + 1))) << unit;
            EXPECT_EQ(KTCellValue(kt, dims, unit, period, true), amount) << unit;
        }
        EXPECT_EQ(KTCellValue(kt, dims, 4, period, true), Extended(0)); // "C": nothing, no weight
    }
}

TEST(CubeWindowFormTest, HeadHasTheHandWrittenLayout)
{
    TCubeWindowForm form;
    form.unit = "EUR";
    form.dimensionCount = 3;
    form.showDirect = true;
    form.rect = {10, 20, 445, 325}; // left, top, right, bottom: 435 × 305 at (10, 20)
    form.windowState = 2;
    form.caption = "BAB";
    QByteArray bytes;
    {
        platform::BinaryWriter w(bytes);
        WriteCubeWindowForm(w, kBABReport, form);
    }
    const QByteArray expected = Le32(3) + QByteArray("EUR") + Bytes({0}) + Le32(3) + Bytes({1}) + Le32(10) + Le32(20)
                                + Le32(445) + Le32(325) + Bytes({2}) + Le32(3) + QByteArray("BAB");
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    platform::BinaryReader r(bytes);
    const TCubeWindowForm back = ReadCubeWindowForm(r, kBABReport);
    EXPECT_EQ(back.caption, "BAB");
    EXPECT_TRUE(back.showDirect);
    EXPECT_EQ(back.rect, form.rect);

    // Cost units: per-unit byte and the parameter's unit text.
    form.dimensionCount = 5;
    form.perUnit = true;
    form.parameterUnit = "Stk";
    QByteArray kt;
    {
        platform::BinaryWriter w(kt);
        WriteCubeWindowForm(w, kCostUnitReport, form);
    }
    EXPECT_EQ(kt.mid(12, 8).toHex(), (Bytes({1}) + Le32(3) + QByteArray("Stk")).toHex());

    // Damage: cut anywhere, a dimension count the window cannot have, a
    // flag that is no flag, a length past the end.
    QByteArray wrongCount = bytes;
    wrongCount[8] = 7;
    QByteArray wrongFlag = bytes;
    wrongFlag[7] = 2;
    QByteArray longText = bytes;
    longText.replace(bytes.size() - 7, 4, Le32(1000));
    for (const QByteArray& bad : {bytes.left(bytes.size() - 1), wrongCount, wrongFlag, longText}) {
        platform::BinaryReader br(bad);
        EXPECT_THROW(ReadCubeWindowForm(br, kBABReport), platform::EInOutError);
    }
}

} // namespace

namespace {

// Rows "Kostenarten", columns "Kostenstellen", pages "Perioden" and
// "Varianten", as a cube window lays them out.
TDimList SavedLayout()
{
    TDimList dims;
    const auto root = [&](std::int32_t id, const QString& name, const QStringList& elements) {
        auto dim = std::make_unique<TDimObject>(id, name);
        std::int32_t element = 100;
        for (const QString& e : elements)
            dim->Add(element++, e, 0, dim.get());
        dims.push_back(std::move(dim));
    };
    root(-1, QStringLiteral("Kostenarten"), {QStringLiteral("Miete"), QStringLiteral("Löhne, Gehälter")});
    root(-14, QStringLiteral("Kostenstellen"), {QStringLiteral("Verwaltung")});
    root(-100, QStringLiteral("Perioden"), {QStringLiteral("Jan 2027"), QStringLiteral("Feb 2027")});
    root(-200, QStringLiteral("Varianten"), {QStringLiteral("Ist"), QStringLiteral("Plan")});
    AssignKeys(dims);
    return dims;
}

} // namespace

// The saved caption is all a cube window's file form keeps of its pages: the
// selections (and, where the pages say so, the roles) come back from it.
TEST(CubeCaptionTest, PagesComeBackFromTheSavedCaption)
{
    struct Case {
        const char* caption;
        const char* base;
        std::vector<std::int32_t> keys;     // of Kostenarten, -stellen, Perioden, Varianten
        std::vector<std::int32_t> selected; // the same order
    };
    const Case cases[] = {
        {"Betriebsabrechnungsbogen (BAB) - Feb 2027, Plan", "Betriebsabrechnungsbogen (BAB)", {0, 1, 2, 3}, {0, 0, 1, 1}},
        {"Betriebsabrechnungsbogen (BAB) - Jan 2027, Ist", "Betriebsabrechnungsbogen (BAB)", {0, 1, 2, 3}, {0, 0, 0, 0}},
        // Kostenarten was swapped with the first page; its element holds ", ".
        {"BAB - Löhne, Gehälter, Plan", "BAB", {2, 1, 0, 3}, {1, 0, 0, 1}},
        // A base with " - " in it.
        {"Kosten - Plan - Feb 2027, Ist", "Kosten - Plan", {0, 1, 2, 3}, {0, 0, 1, 0}},
        // Pages that name nothing known: nothing changes.
        {"BAB - Mär 2027, Plan", "BAB", {0, 1, 2, 3}, {0, 0, 0, 0}},
        {"BAB", "BAB", {0, 1, 2, 3}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TDimList dims = SavedLayout();
        EXPECT_EQ(RestorePagesFromCaption(dims, QString::fromUtf8(c.caption)), QString::fromUtf8(c.base));
        for (std::size_t i = 0; i < dims.size(); ++i) {
            EXPECT_EQ(dims[i]->key, c.keys[i]) << dims[i]->name.toStdString();
            EXPECT_EQ(dims[i]->selected, c.selected[i]) << dims[i]->name.toStdString();
        }
    }
}
