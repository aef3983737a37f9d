// The postings of a leaf's account values into the result tables and cubes
// of a run: row numbers of the standard layouts and amounts by hand.

#include "calc/babcube.h"
#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "structure/cubeitems.h"
#include "structure/directcosts.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/posting.h"
#include "structuretest.h"

#include <algorithm>
#include <map>
#include <tuple>

using namespace structure;
using namespace structuretest;

namespace {

enum class Kind { Cost, Revenue, Provisions };

// Three periods; an asset register without assets; the model's own roles.
class PostingTest : public ModelFixture {
protected:
    PostingTest()
    {
        m_model.Time().SetPeriodCount(3);
        m_model.SetAssetBooking(&m_assets);
        m_model.RegisterOwnRoles();
        // The first pass of a run: its columns are those of the periods.
        m_model.Vari().BeginRun();
        m_model.Vari().NextCalcSlot(-1);
    }

    // A structure account with the constant value, booked on a new leaf cost
    // centre with the payment shares (offset 0 and 1).
    model::TNode* LeafWithAccount(Kind kind, const QString& value, int share0, int share1, int attribute = 0)
    {
        model::TNode* branch = ChildNamed(ChildNamed(KA().Root(), QStringLiteral("Strukturkosten/-erlöse")),
                                          kind == Kind::Revenue ? QStringLiteral("Erlöse") : QStringLiteral("Kosten"));
        model::TNode* account = KA().AddChildNode(branch, QStringLiteral("Konto %1").arg(KA().GetNextId()));
        m_accountNode = account;
        m_account = IdOf(account);
        {
            TKAInhalt contents(m_model, account);
            contents.SetFormula(Formula(value));
            contents.SetBooksProvisions(kind == Kind::Provisions);
            contents.SetAttrib(attribute);
            contents.Commit();
            m_model.Accounts().TakeFlags(contents);
        }
        model::TNode* leaf = KST().AddChildNode(KST().Root(), QStringLiteral("Stelle %1").arg(KST().GetNextId()));
        model::TAlea& cube = m_model.Cube(kGKCube);
        std::unique_ptr<model::TAleaObject> object = cube.GetPrototype()->Create();
        auto& item = dynamic_cast<TKAItem&>(*object);
        item.SetUsed(true);
        TKAItem::TShares shares{};
        shares[0] = std::uint8_t(share0);
        shares[1] = std::uint8_t(share1);
        item.SetPaymentShares(shares);
        cube.SetObject({IdOf(leaf), m_account}, object.get());
        return leaf;
    }

    // Fresh tables 2, 3, 4, 6, 7, 9 and 16 with the run's columns.
    void MakeTables()
    {
        m_tables.clear();
        m_results.Clear();
        calc::TLayoutItemLists items(m_model.CurrencyUnit());
        items.accounts = calc::LayoutNodes(KA().Root());
        for (int number : {2, 3, 4, 6, 7, 9, 16}) {
            std::unique_ptr<calc::TKumuFeld> table = calc::MakeReportTable(number, items);
            m_model.Vari().SetColumnTitles(*table);
            m_results.Add(std::uint8_t(number), table.get());
            m_tables[number] = std::move(table);
        }
    }

    void Post(model::TNode* leaf)
    {
        TKSTInhalt(m_model, leaf).Calculate(nullptr, &m_results, kCalcPostings);
    }

    // The row's values in periods 1 to 3.
    V Row(int report, int row)
    {
        V values;
        for (int p = 1; p <= 3; ++p)
            values.push_back(double(m_tables[report]->GetValue(row, m_model.Vari().GetColumn(p))));
        return values;
    }

    TNoAssets m_assets;
    calc::TCalcResults m_results;
    std::map<int, std::unique_ptr<calc::TKumuFeld>> m_tables;
    std::int32_t m_account = 0;
    model::TNode* m_accountNode = nullptr;
};

// A cost account of 1000 a period paid 50 % at once and 50 % a period later:
// payables grow by 1000 and shrink by what is paid; the last period's second
// half falls beyond the horizon.
TEST_F(PostingTest, ACostAccountReachesItsRowsAndIsPaidBySplit)
{
    model::TNode* leaf = LeafWithAccount(Kind::Cost, QStringLiteral("1000"), 50, 50);
    MakeTables();
    Post(leaf);
    const V minus{-1000, -1000, -1000};
    EXPECT_EQ(Row(4, 1), minus);
    EXPECT_EQ(Row(4, 10), minus);
    EXPECT_EQ(Row(4, 4), (V{0, 0, 0}));
    EXPECT_EQ(Row(16, 2), minus);
    EXPECT_EQ(Row(2, 1), minus);
    EXPECT_EQ(Row(2, 8), minus);
    EXPECT_EQ(Row(2, 2), (V{0, 0, 0}));
    EXPECT_EQ(Row(7, 3), minus);
    // Payments: 500, 1000, 1000.
    EXPECT_EQ(Row(3, 27), (V{500, 0, 0}));
    EXPECT_EQ(Row(3, 25), (V{500, 0, 0}));
    EXPECT_EQ(Row(3, 12), (V{500, 0, 0}));
    EXPECT_EQ(Row(3, 11), (V{-500, -1000, -1000}));
    EXPECT_EQ(Row(3, 1), (V{-500, -1000, -1000}));
    EXPECT_EQ(Row(3, 24), (V{0, 0, 0}));
    EXPECT_EQ(Row(9, 12), (V{-500, -1000, -1000}));
    EXPECT_EQ(Row(9, 14), (V{-500, -1000, -1000}));
    EXPECT_EQ(Row(9, 22), (V{-500, -1000, -1000}));

    // Cost types: the account's row and every row above it.
    const int row = m_model.Accounts().GetTableRow(kKAStructure,
                                                   m_model.Accounts().IndexOfAccountId(kKAStructure, m_account));
    const V plus{1000, 1000, 1000};
    EXPECT_EQ(Row(6, row), plus);
    int above = 0;
    for (int r = 1; r < row; ++r)
        if (Row(6, r) == plus)
            ++above;
    // "Kosten", "Strukturkosten/-erlöse", the accounts' root and the
    // table's total row; nothing else.
    EXPECT_EQ(above, 4);
    EXPECT_EQ(Row(6, row + 1), (V{0, 0, 0}));
}

// Revenue and provisions, period by period as the rows say.
TEST_F(PostingTest, RevenueAndProvisionsGoToTheirRows)
{
    model::TNode* revenue = LeafWithAccount(Kind::Revenue, QStringLiteral("200"), 100, 0);
    MakeTables();
    Post(revenue);
    const V plus{200, 200, 200};
    for (int row : {1, 2, 3, 4, 5})
        EXPECT_EQ(Row(4, row), plus) << row;
    EXPECT_EQ(Row(4, 10), (V{0, 0, 0}));
    EXPECT_EQ(Row(2, 3), plus);
    EXPECT_EQ(Row(16, 1), plus);
    EXPECT_EQ(Row(7, 2), plus);
    // Paid at once: the receivables go out as they come in.
    EXPECT_EQ(Row(3, 9), (V{0, 0, 0}));
    EXPECT_EQ(Row(3, 11), plus);
    EXPECT_EQ(Row(3, 1), plus);
    EXPECT_EQ(Row(9, 4), plus);
    EXPECT_EQ(Row(9, 8), plus);
    EXPECT_EQ(Row(9, 22), plus);
    const int row = m_model.Accounts().GetTableRow(kKAStructure,
                                                   m_model.Accounts().IndexOfAccountId(kKAStructure, m_account));
    EXPECT_EQ(Row(6, row), (V{-200, -200, -200}));

    model::TNode* provisions = LeafWithAccount(Kind::Provisions, QStringLiteral("1000"), 100, 0);
    MakeTables();
    Post(provisions);
    EXPECT_EQ(Row(3, 12), (V{1000, 1000, 1000}));
    EXPECT_EQ(Row(3, 24), (V{1000, 1000, 1000}));
    EXPECT_EQ(Row(3, 27), (V{0, 0, 0}));
    EXPECT_EQ(Row(3, 11), (V{0, 0, 0}));
    EXPECT_EQ(Row(9, 22), (V{0, 0, 0}));
    EXPECT_EQ(Row(4, 10), (V{-1000, -1000, -1000}));
}

// Without result tables nothing is posted.
TEST_F(PostingTest, NothingWithoutTablesOrValue)
{
    model::TNode* leaf = LeafWithAccount(Kind::Cost, QStringLiteral("10"), 100, 0);
    MakeTables();
    TKSTInhalt(m_model, leaf).Calculate(nullptr, nullptr, kCalcPostings);
    EXPECT_EQ(Row(4, 1), (V{0, 0, 0}));
    Post(leaf);
    EXPECT_EQ(Row(4, 1), (V{-10, -10, -10}));
}

// The BAB cube: a structure account with attribute 0 is booked with flag 0
// (not among the amounts to allocate), one with attribute 1 also there.
TEST_F(PostingTest, TheBABCubeTakesTheAccountWithItsAllocationFlag)
{
    model::TNode* plain = LeafWithAccount(Kind::Cost, QStringLiteral("10"), 100, 0, 0);
    const std::int32_t plainAccount = m_account;
    model::TNode* material = LeafWithAccount(Kind::Cost, QStringLiteral("20"), 100, 0, 1);
    const std::int32_t materialAccount = m_account;
    MakeTables();
    calc::TBABCube cube(m_model.CubeStructure());
    m_results.Add(1, &cube);
    Post(plain);
    Post(material);

    const TKAList& accounts = m_model.Accounts();
    auto cell = [&](model::TNode* leaf, std::int32_t account, int uml) {
        const std::int32_t entries[] = {0, 0, calc::TBAB_KT::MemberId(*leaf), 0, 0, 0,
                                        accounts.IndexOfAccountId(kKAStructure, account) + 100, 0, 0, 0, uml};
        calc::TCubeCoordinate at = cube.BuildCoordinate(entries);
        at[calc::TBABDim::TIME] = 1;
        return double(cube.GetCell(at).Get(calc::TCubeItem::AmountC));
    };
    EXPECT_EQ(cell(plain, plainAccount, 0), 10.0);
    EXPECT_EQ(cell(plain, plainAccount, 1), 0.0);
    EXPECT_EQ(cell(material, materialAccount, 0), 20.0);
    EXPECT_EQ(cell(material, materialAccount, 1), 20.0);
}

// A cost unit's account aimed at a cost centre is recorded for it, also
// without result tables.
TEST_F(PostingTest, ACostUnitRecordsDirectCostsForCostCentres)
{
    model::TNode* branch = ChildNamed(ChildNamed(KA().Root(), QStringLiteral("direkte Kosten/Erlöse")),
                                      QStringLiteral("Kosten"));
    model::TNode* account = KA().AddChildNode(branch, QStringLiteral("Material"));
    {
        TKAInhalt contents(m_model, account);
        contents.SetFormula(Formula(QStringLiteral("5")));
        contents.Commit();
    }
    model::TNode* unit = KT().AddChildNode(KT().Root(), QStringLiteral("Produkt"));
    model::TAlea& cube = m_model.Cube(kEKCube);
    std::unique_ptr<model::TAleaObject> object = cube.GetPrototype()->Create();
    auto& item = dynamic_cast<TKAItem&>(*object);
    item.SetUsed(true);
    item.SetKind(kDirectToCostCentre);
    item.SetTargetId(4711);
    cube.SetObject({IdOf(unit), IdOf(account)}, object.get());

    TKTInhalt(m_model, unit).Calculate(nullptr, nullptr, kCalcPostings);
    const TEKEntry* entry = m_model.OwnDirectCosts().List().Find(IdOf(account), kDirectToCostCentre, 4711);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Values(&entry->series).size() >= 3, true);
    EXPECT_EQ(double(entry->series.GetItem(0)), 5.0);
    EXPECT_EQ(double(entry->series.GetItem(2)), 5.0);
}

} // namespace

namespace {

// A neutral expense of 1000 in period 2 paid 50/50 gives the same two
// payments as a cost account (payables +1000, -500, -500 period by
// period); its rows are those of extraordinary items.
TEST_F(PostingTest, ANeutralExpenseIsPostedFromItsTimeCourse)
{
    model::TNode* neutral = nullptr;
    for (int i = 0; i < KA().Root()->ChildCount() && !neutral; ++i)
        if (KA().Root()->GetChild(i)->GetCaption().startsWith(QStringLiteral("neutral")))
            neutral = ChildNamed(KA().Root()->GetChild(i), QStringLiteral("a.o. Aufwendungen"));
    ASSERT_NE(neutral, nullptr);
    model::TNode* account = KA().AddChildNode(neutral, QStringLiteral("Spende"));
    {
        TKAInhalt contents(m_model, account);
        TPaymentSplit split{};
        split[0] = 50;
        split[1] = 50;
        contents.SetPaymentSplit(split);
        contents.Commit();
    }
    const model::TAleaZD course(TimeCourse({0, 1000, 0}));
    m_model.Cube(kKAZDCube).SetObject({IdOf(account)}, &course);
    MakeTables();
    m_model.OwnAccountPosting().BookNeutralAccounts(&m_results);
    EXPECT_EQ(Row(3, 27), (V{0, 500, -500}));
    EXPECT_EQ(Row(3, 11), (V{0, -500, -500}));
    EXPECT_EQ(Row(9, 15), (V{0, -500, -500}));
    EXPECT_EQ(Row(9, 22), (V{0, -500, -500}));
    EXPECT_EQ(Row(4, 18), (V{0, -1000, 0}));
    EXPECT_EQ(Row(4, 20), (V{0, -1000, 0}));
    EXPECT_EQ(Row(4, 19), (V{0, 0, 0}));
    EXPECT_EQ(Row(7, 6), (V{0, 1000, 0}));
    EXPECT_EQ(Row(7, 13), (V{0, -1000, 0}));

    // Without the cost-types table nothing is posted.
    m_results.Clear();
    m_results.Add(3, m_tables[3].get());
    m_model.OwnAccountPosting().BookNeutralAccounts(&m_results);
    EXPECT_EQ(Row(3, 27), (V{0, 500, -500}));
}

} // namespace

namespace {

// A direct account with attribute 1 goes into the cost-unit cube under the
// cost unit's group; one with attribute 0 is posted to the tables only.
TEST_F(PostingTest, OnlyAccountsWithAnAttributeReachTheCostUnitCube)
{
    model::TNode* branch = ChildNamed(ChildNamed(KA().Root(), QStringLiteral("direkte Kosten/Erlöse")),
                                      QStringLiteral("Kosten"));
    model::TNode* unit = KT().AddChildNode(KT().Root(), QStringLiteral("Produkt"));
    std::vector<std::int32_t> ids;
    for (int attribute : {1, 0}) {
        model::TNode* account = KA().AddChildNode(branch, QStringLiteral("Konto %1").arg(attribute));
        TKAInhalt contents(m_model, account);
        contents.SetFormula(Formula(QStringLiteral("7")));
        contents.SetAttrib(attribute);
        contents.Commit();
        ids.push_back(IdOf(account));
        model::TAlea& items = m_model.Cube(kEKCube);
        std::unique_ptr<model::TAleaObject> object = items.GetPrototype()->Create();
        dynamic_cast<TKAItem&>(*object).SetUsed(true);
        items.SetObject({IdOf(unit), IdOf(account)}, object.get());
    }
    MakeTables();
    calc::TKTCube cube(m_model.CubeStructure());
    m_results.Add(8, &cube);
    TKTInhalt(m_model, unit).Calculate(nullptr, &m_results, kCalcPostings);

    // Both accounts reach the tables.
    EXPECT_EQ(Row(4, 10), (V{-14, -14, -14}));
    const TKAList& accounts = m_model.Accounts();
    auto cell = [&](std::int32_t account) {
        const std::int32_t entries[] = {calc::TBAB_KT::MemberId(*unit), 2, 0,
                                        accounts.IndexOfAccountId(kKADirect, account) + 100};
        calc::TCubeCoordinate at = cube.BuildCoordinate(entries);
        at[calc::TKTDim::TIME] = 2;
        return double(cube.GetCell(at).Get(calc::TCubeItem::AmountC));
    };
    EXPECT_TRUE(cube.HasElement(calc::TKTDim::GRP, 2));
    EXPECT_EQ(cell(ids[0]), 7.0);
    EXPECT_EQ(cell(ids[1]), 0.0);
}

} // namespace

namespace {

// One row of "DD.DB": sources, ids, names and the values of periods 1 to 3.
struct TRecord {
    int source0, source1, id1, id2, id3;
    QString name1, name2;
    V values;
    bool operator==(const TRecord&) const = default;
};

void PrintTo(const TRecord& r, std::ostream* os)
{
    *os << r.source0 << '/' << r.source1 << " ids " << r.id1 << ',' << r.id2 << ',' << r.id3 << " names "
        << r.name1.toStdString() << ',' << r.name2.toStdString() << " values";
    for (double v : r.values)
        *os << ' ' << v;
}

// The postings with drill-down collecting: the store of the model, started
// as a run starts it, written by the postings themselves.
class PostingDrillDownTest : public PostingTest {
protected:
    calc::TDrillDown& Store() { return m_model.DrillDown(); }

    void StartCollecting(std::uint8_t mode = calc::kDrillDownStandard)
    {
        Store().SetOptions(mode, true);
        Store().SetCollecting(true);
        Store().Clear();
        Store().BeginVariant(0);
    }

    // The rows of the store's table in key order; none without a table.
    std::vector<TRecord> Records()
    {
        std::map<std::tuple<int, int, int, int, int>, TRecord> sorted;
        if (!Store().HasTable())
            return {};
        platform::db::Table t(m_model.TvrBase(), calc::kDrillDownTableName);
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            const auto integer = [&](const char* name) { return t.FieldByName(QString::fromLatin1(name)).AsInteger(); };
            const auto text = [&](const char* name) { return t.FieldByName(QString::fromLatin1(name)).AsString(); };
            TRecord r{integer("SOURCE_0"), integer("SOURCE_1"), integer("ID_1"), integer("ID_2"), integer("ID_3"),
                      text("NAME_1"), text("NAME_2"), {}};
            for (platform::Extended v :
                 calc::TDrillDown::ValuesFromBlob(t.FieldByName(QStringLiteral("VALUES")).AsBlob(), integer("PERIODS")))
                r.values.push_back(double(v));
            sorted[{r.source0, r.source1, r.id1, r.id2, r.id3}] = r;
        }
        t.Close();
        std::vector<TRecord> records;
        for (auto& [key, r] : sorted)
            records.push_back(r);
        return records;
    }
};

// A cost centre's cost account of 1000 a period paid 50/50: payments 500,
// 1000, 1000 (the last half beyond the horizon), negative as costs; a
// revenue of 200 paid at once is positive in both records.
TEST_F(PostingDrillDownTest, ACostCentreRecordsPaymentsAndAmountsOfItsAccount)
{
    struct Case {
        Kind kind;
        const char* value;
        int share0, share1;
        int source1;
        V payments, amounts;
    };
    const Case cases[] = {
        {Kind::Cost, "1000", 50, 50, 4, {-500, -1000, -1000}, {-1000, -1000, -1000}},
        {Kind::Revenue, "200", 100, 0, 3, {200, 200, 200}, {200, 200, 200}},
    };
    for (const Case& c : cases) {
        model::TNode* leaf = LeafWithAccount(c.kind, QString::fromLatin1(c.value), c.share0, c.share1);
        MakeTables();
        StartCollecting();
        Post(leaf);
        const QString account = m_accountNode->GetCaption();
        const std::vector<TRecord> expected{
            {6, c.source1, m_account, IdOf(leaf), 0, account, leaf->GetCaption(), c.amounts},
            {7, c.source1, m_account, IdOf(leaf), 0, account, leaf->GetCaption(), c.payments},
        };
        EXPECT_EQ(Records(), expected) << c.value;
        // The records were written: none is left to travel into the next step.
        EXPECT_TRUE(Store().Records().empty());
    }
}

// Without the run collecting nothing is recorded, also with collect switched
// on in the options.
TEST_F(PostingDrillDownTest, NothingIsRecordedWithoutCollecting)
{
    model::TNode* leaf = LeafWithAccount(Kind::Cost, QStringLiteral("10"), 100, 0);
    MakeTables();
    Post(leaf);
    m_model.Accounts().BookNeutralAccounts(&m_results);
    EXPECT_FALSE(Store().HasTable());
    EXPECT_TRUE(Store().Records().empty());

    Store().SetOptions(calc::kDrillDownStandard, true);
    Store().SetCollecting(false);
    Post(leaf);
    EXPECT_FALSE(Store().HasTable());
    EXPECT_TRUE(Store().Records().empty());
    EXPECT_EQ(Row(4, 1), (V{-20, -20, -20}));
}

// A neutral expense of 1000 in period 2, posted through the account list:
// one record of its amounts, negative, under its id and name only.
TEST_F(PostingDrillDownTest, ANeutralAccountRecordsItsSignedAmounts)
{
    model::TNode* neutral = nullptr;
    for (int i = 0; i < KA().Root()->ChildCount() && !neutral; ++i)
        if (KA().Root()->GetChild(i)->GetCaption().startsWith(QStringLiteral("neutral")))
            neutral = KA().Root()->GetChild(i);
    ASSERT_NE(neutral, nullptr);
    const model::TAleaZD expense(TimeCourse({0, 1000, 0}));
    const model::TAleaZD income(TimeCourse({30, 0, 40}));
    std::vector<std::int32_t> ids;
    for (auto [branch, name, course] : {std::tuple{"a.o. Aufwendungen", "Spende", &expense},
                                        std::tuple{"a.o. Erträge", "Zinsen", &income}}) {
        model::TNode* account = KA().AddChildNode(ChildNamed(neutral, QString::fromUtf8(branch)),
                                                  QString::fromLatin1(name));
        TKAInhalt contents(m_model, account);
        TPaymentSplit split{};
        split[0] = 100;
        contents.SetPaymentSplit(split);
        contents.Commit();
        m_model.Cube(kKAZDCube).SetObject({IdOf(account)}, course);
        ids.push_back(IdOf(account));
    }
    MakeTables();
    StartCollecting();
    m_model.Accounts().BookNeutralAccounts(&m_results);
    EXPECT_EQ(Records(), (std::vector<TRecord>{
                             {3, 3, ids[1], 0, 0, QStringLiteral("Zinsen"), QString(), {30, 0, 40}},
                             {3, 4, ids[0], 0, 0, QStringLiteral("Spende"), QString(), {0, -1000, 0}},
                         }));
    // The tables got the postings as well.
    EXPECT_EQ(Row(4, 20), (V{0, -1000, 0}));
    EXPECT_EQ(Row(4, 19), (V{30, 0, 40}));
}

// A cost unit's direct cost of 7 with attribute 1, paid at once (the item's
// default split): payments, amounts and the cost-types row negative; in the
// extended mode the cube's detail for the leaf, its group and the top node
// carries the series as it is.
TEST_F(PostingDrillDownTest, ACostUnitRecordsItsAccountRowAndInExtendedModeTheCubeDetail)
{
    model::TNode* branch = ChildNamed(ChildNamed(KA().Root(), QStringLiteral("direkte Kosten/Erlöse")),
                                      QStringLiteral("Kosten"));
    model::TNode* group = KT().AddChildNode(KT().Root(), QStringLiteral("Gruppe"));
    model::TNode* unit = KT().AddChildNode(group, QStringLiteral("Produkt"));
    model::TNode* account = KA().AddChildNode(branch, QStringLiteral("Material"));
    {
        TKAInhalt contents(m_model, account);
        contents.SetFormula(Formula(QStringLiteral("7")));
        contents.SetAttrib(1);
        contents.Commit();
    }
    model::TAlea& items = m_model.Cube(kEKCube);
    std::unique_ptr<model::TAleaObject> object = items.GetPrototype()->Create();
    dynamic_cast<TKAItem&>(*object).SetUsed(true);
    items.SetObject({IdOf(unit), IdOf(account)}, object.get());
    const int position = m_model.Accounts().IndexOfAccountId(kKADirect, IdOf(account));
    const int row = m_model.Accounts().GetTableRow(kKADirect, position);
    ASSERT_GT(row, 0);

    for (std::uint8_t mode : {calc::kDrillDownStandard, calc::kDrillDownExtended}) {
        MakeTables();
        calc::TKTCube cube(m_model.CubeStructure());
        m_results.Add(8, &cube);
        StartCollecting(mode);
        TKTInhalt(m_model, unit).Calculate(nullptr, &m_results, kCalcPostings);
        const QString name = QStringLiteral("Material");
        const QString text = QStringLiteral("Produkt");
        std::vector<TRecord> expected{
            {4, 4, IdOf(account), IdOf(unit), 0, name, text, {-7, -7, -7}},
            {5, 4, IdOf(account), IdOf(unit), 0, name, text, {-7, -7, -7}},
            {100, 100, row, IdOf(unit), IdOf(account), name, text, {-7, -7, -7}},
        };
        if (mode == calc::kDrillDownExtended) {
            expected.push_back({101, 102, IdOf(account), IdOf(unit), 0, name, text, {7, 7, 7}});
            expected.push_back({101, 102, IdOf(account), IdOf(group), 0, name, QStringLiteral("Gruppe"), {7, 7, 7}});
            expected.push_back(
                {101, 102, IdOf(account), IdOf(KT().Root()), 0, name, KT().Root()->GetCaption(), {7, 7, 7}});
        }
        std::sort(expected.begin(), expected.end(), [](const TRecord& a, const TRecord& b) {
            return std::tie(a.source0, a.source1, a.id1, a.id2, a.id3) < std::tie(b.source0, b.source1, b.id1, b.id2, b.id3);
        });
        EXPECT_EQ(Records(), expected) << int(mode);
    }
}

} // namespace
