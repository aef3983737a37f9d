// The stock of raw materials and supplies: stock levels and withdrawals by
// hand, the VALUES blob byte by byte, the table and the project member read
// back, hostile members that change nothing, the postings into the balance
// sheet and the liquidity plan, and an account that draws on an article.

#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "model/archive.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/stock.h"
#include "structuretest.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

using namespace structure;
using namespace structuretest;
using testsupport::Bytes;
using testsupport::Join;
using testsupport::Le32;

namespace {

model::TRealList Series(const V& values)
{
    model::TRealList list(int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        list.SetItem(int(i), values[i]);
    return list;
}

// Opening stock 100, additions 10, 0, -20: levels 110, 110, 90.
TRHB Article()
{
    TRHB article(0); // the additions are set below
    article.SetStartStock(100);
    article.SetAdditions(Series({10, 0, -20}));
    return article;
}

// Each withdrawal from the levels 110, 110, 90; only what a positive level
// holds is taken.
TEST(StockArticleTest, WithdrawalsTakeWhatTheLevelHolds)
{
    const model::TRealList levels = Article().StockLevelsOf();
    EXPECT_EQ(Values(&levels), (V{110, 110, 90}));
    struct Case {
        const char* name;
        int period;
        double amount, rest;
        V levels;
    };
    const Case cases[] = {
        {"50 at index 1", 1, 50, 0, {110, 60, 40}},
        {"200 at index 0", 0, 200, 90, {0, 0, -20}},
        {"100 at the last index", 2, 100, 10, {110, 110, 0}},
        {"nothing", 0, 0, 0, {110, 110, 90}},
        {"a negative amount", 0, -5, -5, {110, 110, 90}},
        {"beyond the levels", 3, 10, 10, {110, 110, 90}},
    };
    for (const Case& c : cases) {
        TRHB article = Article();
        article.BuildStockLevels();
        EXPECT_EQ(double(article.Withdraw(c.period, c.amount)), c.rest) << c.name;
        EXPECT_EQ(Values(article.GetStockLevels()), c.levels) << c.name;
    }

    // A level below 0 gives nothing and lowers nothing further.
    TRHB article = Article();
    article.BuildStockLevels();
    article.Withdraw(0, 200);
    EXPECT_EQ(double(article.Withdraw(2, 30)), 30.0);
    EXPECT_EQ(Values(article.GetStockLevels()), (V{0, 0, -20}));
    // Without levels every amount is left over.
    EXPECT_EQ(double(Article().Withdraw(0, 50)), 50.0);
}

// The blob: count, then the values as 10-byte extended numbers.
TEST(StockArticleTest, TheValuesBlobIsCountAndExtendedValues)
{
    TRHB article(0); // the additions are set below
    article.SetAdditions(Series({10, -20}));
    const QByteArray expected = Join({Le32(2), Bytes({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x02, 0x40}),
                                      Bytes({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x03, 0xC0})});
    EXPECT_EQ(testsupport::Hex(article.AdditionsToBlob()), testsupport::Hex(expected));
    const model::TRealList read = TRHB::AdditionsFromBlob(expected);
    EXPECT_EQ(Values(&read), (V{10, -20}));
    EXPECT_EQ(TRHB::AdditionsFromBlob(Le32(0)).Count(), 0);
}

TEST(StockArticleTest, AHostileBlobIsAReadError)
{
    const QByteArray ten = Bytes({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x02, 0x40});
    const struct {
        const char* name;
        QByteArray blob;
    } cases[] = {
        {"empty", QByteArray()},
        {"short count", Bytes({1, 0, 0})},
        {"negative count", Le32(0xFFFFFFFF)},
        {"count above the longest horizon", Join({Le32(101), QByteArray(1010, '\0')})},
        {"huge count", Le32(0x7FFFFFFF)},
        {"count beyond the bytes", Join({Le32(2), ten})},
        {"infinity", Join({Le32(1), Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})})},
        {"NaN", Join({Le32(1), Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F})})},
        {"unnormal", Join({Le32(1), Bytes({0, 0, 0, 0, 0, 0, 0, 0x20, 0x02, 0x40})})},
        {"beyond the 6-byte range", Join({Le32(1), Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x90, 0x40})})},
    };
    for (const auto& c : cases) {
        try {
            TRHB::AdditionsFromBlob(c.blob);
            ADD_FAILURE() << c.name;
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Message(), platform::ReadErrorText()) << c.name;
        }
    }
}

// A new horizon: shifted, filled at the end with the old last value, at the
// front with 0.
TEST(StockArticleTest, AdditionsFollowANewHorizon)
{
    const struct {
        const char* name;
        int shift, newCount;
        V additions;
    } cases[] = {
        {"one period earlier", -1, 3, {2, 3, 3}},
        {"one period later", 1, 3, {0, 1, 2}},
        {"longer", 0, 5, {1, 2, 3, 3, 3}},
        {"begins earlier, same end", 1, 4, {0, 1, 2, 3}},
        {"shorter", 0, 2, {1, 2}},
    };
    for (const auto& c : cases) {
        TRHB article(0); // the additions are set below
        article.SetAdditions(Series({1, 2, 3}));
        article.AdaptPeriods(c.shift, 3, c.newCount);
        EXPECT_EQ(Values(&article.GetAdditions()), c.additions) << c.name;
    }
}

// ------------------------------------------------------------ the list of a model

// A free-table window that keeps what it was asked to show.
struct TTableWindowLog : ITableWindows {
    int calls = 0;
    int kind = 0;
    QString title;
    std::unique_ptr<calc::TKumuFeld> table;
    bool CanShowTables() const override { return true; }
    void ShowTable(int windowKind, const QString& windowTitle, std::unique_ptr<calc::TKumuFeld> shown) override
    {
        ++calls;
        kind = windowKind;
        title = windowTitle;
        table = std::move(shown);
    }
};

struct TArticleView {
    std::int32_t id;
    QString name;
    double start;
    std::int32_t users;
    V additions;
    bool operator==(const TArticleView&) const = default;
};

void PrintTo(const TArticleView& a, std::ostream* os)
{
    *os << a.id << ' ' << a.name.toStdString() << " start " << a.start << " users " << a.users << " additions";
    for (double v : a.additions)
        *os << ' ' << v;
}

// Three periods; the list of the model and a scripted user.
class StockTest : public ModelFixture {
protected:
    StockTest()
    {
        m_model.Time().SetPeriodCount(3);
        m_model.SetAssetBooking(&m_assets);
    }
    ~StockTest() override { m_model.SetTableWindows(nullptr); }

    TRHBList& List() { return m_model.RHBList(); }

    std::vector<TArticleView> Articles()
    {
        std::vector<TArticleView> articles;
        for (int i = 0; i < List().Count(); ++i) {
            const TRHB* a = List().GetArticle(i);
            articles.push_back({a->GetId(), a->GetName(), double(a->GetStartStock()), a->GetUsers(),
                                Values(&a->GetAdditions())});
        }
        return articles;
    }

    // New articles named by the user, with opening stock and additions.
    void AddArticle(const QString& name, double start, const V& additions)
    {
        m_ui->inputs.push_back(name);
        ASSERT_TRUE(List().NewArticle());
        TRHB* article = List().GetArticle(List().Count() - 1);
        article->SetStartStock(start);
        article->SetAdditions(Series(additions));
    }

    // Mehl: 100 and 10, 0, -20 (levels 110, 110, 90); Zucker: 0 and 0, 5, 0.
    void TwoArticles()
    {
        AddArticle(QStringLiteral("Mehl"), 100, {10, 0, -20});
        AddArticle(QStringLiteral("Zucker"), 0, {0, 5, 0});
        ASSERT_TRUE(List().ConfirmEdits());
    }

    void ExpectReadError(const char* name)
    {
        try {
            List().LoadFromProject();
            ADD_FAILURE() << name;
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Message(), platform::ReadErrorText()) << name;
        }
    }

    platform::ScriptedUiGuard m_ui;
    TNoAssets m_assets;
};

// Ids come when the articles are written and stay; a deletion is undone by
// cancelling and purged by confirming, and a purged id does not come back.
TEST_F(StockTest, ArticlesGetTheirIdsInTheTableAndKeepThem)
{
    AddArticle(QStringLiteral("Mehl"), 100, {10, 0, -20});
    EXPECT_EQ(List().GetArticleId(0), -1);
    EXPECT_EQ(m_ui->prompts, QStringList{QStringLiteral("Lager R,H und B: Name des neuen Artikels : ")});
    AddArticle(QStringLiteral("Zucker"), 0, {0, 5, 0});
    testsupport::ClearWatchFlags(Watcher());
    EXPECT_TRUE(List().ConfirmEdits());
    EXPECT_TRUE(Watcher().GetDataChanged());
    EXPECT_TRUE(Watcher().GetNeedsRecalc());
    const std::vector<TArticleView> written{
        {1, QStringLiteral("Mehl"), 100, 0, {10, 0, -20}},
        {2, QStringLiteral("Zucker"), 0, 0, {0, 5, 0}},
    };
    EXPECT_EQ(Articles(), written);
    List().ClearArticles(false);
    List().LoadFromTable();
    EXPECT_EQ(Articles(), written);

    // Renamed and confirmed again: the same ids; unchanged, nothing reported.
    m_ui->inputs.push_back(QStringLiteral("Weizenmehl"));
    ASSERT_TRUE(List().RenameArticle(0));
    testsupport::ClearWatchFlags(Watcher());
    EXPECT_TRUE(List().ConfirmEdits());
    EXPECT_EQ(List().GetArticleId(0), 1);
    EXPECT_EQ(List().GetArticleName(0), QStringLiteral("Weizenmehl"));
    testsupport::ClearWatchFlags(Watcher());
    EXPECT_FALSE(List().ConfirmEdits());
    EXPECT_FALSE(Watcher().GetDataChanged());

    // Deleting asks; cancelling the dialog brings the article back.
    m_ui->answers.push_back(platform::MbNo);
    EXPECT_FALSE(List().DeleteArticle(0));
    ASSERT_TRUE(List().DeleteArticle(0));
    EXPECT_EQ(m_ui->MessageTexts().back(), QStringLiteral("Soll der Artikel >Weizenmehl< wirklich gelöscht werden?,"));
    EXPECT_EQ(List().Count(), 1);
    List().DiscardEdits();
    EXPECT_EQ(List().GetArticleName(0), QStringLiteral("Weizenmehl"));

    // Confirmed, it is gone from the table; the next new article gets 3.
    ASSERT_TRUE(List().DeleteArticle(0));
    AddArticle(QStringLiteral("Hefe"), 1, {0, 0, 0});
    EXPECT_TRUE(List().ConfirmEdits());
    List().DiscardEdits();
    EXPECT_EQ(Articles(), (std::vector<TArticleView>{{2, QStringLiteral("Zucker"), 0, 0, {0, 5, 0}},
                                                      {3, QStringLiteral("Hefe"), 1, 0, {0, 0, 0}}}));
}

// An article with users cannot be deleted; a protected project asks nothing.
TEST_F(StockTest, UsedArticlesAndProtectedProjectsRefuseEdits)
{
    TwoArticles();
    List().AddUsers(0, false, 1);
    const int shown = int(m_ui->messages.size());
    const int asked = int(m_ui->prompts.size());
    EXPECT_FALSE(List().DeleteArticle(0));
    EXPECT_EQ(int(m_ui->messages.size()), shown);

    Watcher().SetWriteAllowed(false);
    m_ui->inputs.push_back(QStringLiteral("Salz"));
    EXPECT_FALSE(List().NewArticle());
    EXPECT_FALSE(List().RenameArticle(1));
    EXPECT_FALSE(List().DeleteArticle(1));
    Watcher().SetWriteAllowed(true);
    EXPECT_EQ(int(m_ui->messages.size()), shown);
    EXPECT_EQ(int(m_ui->prompts.size()), asked);
    EXPECT_EQ(List().Count(), 2);
    m_ui->inputs.clear();

    // An empty name makes no article.
    m_ui->inputs.push_back(QStringLiteral("  "));
    EXPECT_FALSE(List().NewArticle());
    EXPECT_EQ(List().Count(), 2);
}

// The stock's rules hold for every value applied, from the dialog or not: a
// refused value changes neither the articles nor their table.
TEST_F(StockTest, StockRulesHoldForEveryValue)
{
    TwoArticles();
    List().AddUsers(0, false, 1); // an account draws on Mehl
    testsupport::ClearWatchFlags(Watcher());
    const TRHBList::TValue stored = List().Values();
    struct Case {
        const char* what;
        std::function<void(TRHBList::TValue&)> change;
    };
    const Case cases[] = {
        {"blank name", [](TRHBList::TValue& v) { v.articles[1].name = QStringLiteral("  "); }},
        {"name too long", [](TRHBList::TValue& v) { v.articles[1].name = QString(256, QLatin1Char('x')); }},
        {"opening stock beyond the levels", [](TRHBList::TValue& v) { v.articles[1].startStock = 1e39L; }},
        {"too many additions",
         [](TRHBList::TValue& v) { v.articles[1].additions.SetCount(TRHB::kMaxAdditions + 1); }},
        {"article in use deleted", [](TRHBList::TValue& v) { v.articles.erase(v.articles.begin()); }},
        {"unknown article", [](TRHBList::TValue& v) { v.articles[1].id = 4711; }},
        {"article twice", [](TRHBList::TValue& v) { v.articles.push_back(v.articles[1]); }},
    };
    for (const Case& c : cases) {
        TRHBList::TValue value = stored;
        c.change(value);
        const auto result = List().Apply(value);
        EXPECT_FALSE(result.message.isEmpty()) << c.what;
        EXPECT_EQ(List().Values(), stored) << c.what;
    }
    EXPECT_EQ(Watcher().Flags(), 0);
    List().LoadFromTable();
    EXPECT_EQ(List().Values(), stored);

    // Zucker has no users: it goes, and a new article gets the next id.
    TRHBList::TValue value = stored;
    value.articles.pop_back();
    value.articles.push_back(List().NewArticleValue(QStringLiteral("Hefe")));
    ASSERT_TRUE(List().Apply(value).Ok());
    EXPECT_EQ(Watcher().Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
    List().LoadFromTable();
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(List().GetArticleName(1), QStringLiteral("Hefe"));
    EXPECT_EQ(List().GetArticleId(1), 3);
}

// Accounts that start or stop drawing on an article count in its row, also
// while the list is not loaded.
TEST_F(StockTest, AccountsCountAsUsersOfTheirArticle)
{
    TwoArticles();
    List().ClearArticles(false);
    model::TNode* branch = ChildNamed(ChildNamed(KA().Root(), QStringLiteral("direkte Kosten/Erlöse")),
                                      QStringLiteral("Kosten"));
    model::TNode* account = KA().AddChildNode(branch, QStringLiteral("Material"));
    TKAInhalt contents(m_model, account);
    contents.SetStockArticle(2);
    List().LoadFromTable();
    EXPECT_EQ(List().GetArticle(1)->GetUsers(), 1);
    EXPECT_EQ(List().GetArticle(0)->GetUsers(), 0);

    contents.SetStockArticle(1);
    EXPECT_EQ(List().GetArticle(0)->GetUsers(), 1);
    EXPECT_EQ(List().GetArticle(1)->GetUsers(), 0);
    List().LoadFromTable();
    EXPECT_EQ(List().GetArticle(0)->GetUsers(), 1);
    EXPECT_EQ(List().GetArticle(1)->GetUsers(), 0);
}

// "LAGER.LGR": a plain archive of "LAGER.DB" alone, which stays; read back
// over a changed list, it restores ids, names and values.
TEST_F(StockTest, TheProjectMemberHoldsTheTableAndReadsBack)
{
    TwoArticles();
    List().SaveToProject();
    const QString archive = List().GetArchiveFileName();
    const QByteArray bytes = testsupport::ReadAll(archive);
    const QByteArray table = testsupport::ReadAll(List().GetTableFileName());
    ASSERT_FALSE(table.isEmpty());
    const QByteArray name("LAGER.DB");
    const int offset = 517 + 21 + int(name.size());
    ASSERT_EQ(bytes.size(), offset + table.size());
    EXPECT_EQ(bytes[0], '\0');   // no signature
    EXPECT_EQ(bytes[256], '\0'); // no password
    EXPECT_EQ(testsupport::Hex(bytes.mid(512, 10)),
              testsupport::Hex(Join({Bytes({0}), Le32(1), Le32(21 + 8), Bytes({0})}))); // one plain member
    EXPECT_EQ(bytes.mid(538, 8), name);
    EXPECT_EQ(bytes.mid(offset), table);

    const std::vector<TArticleView> saved = Articles();
    ASSERT_TRUE(List().DeleteArticle(1));
    AddArticle(QStringLiteral("Salz"), 7, {1, 1, 1});
    List().ConfirmEdits();
    List().LoadFromProject();
    EXPECT_EQ(Articles(), saved);
    EXPECT_FALSE(QFile::exists(archive));
    List().LoadFromTable();
    EXPECT_EQ(Articles(), saved);

    // Without the member the project has no stock.
    List().LoadFromProject();
    EXPECT_EQ(List().Count(), 0);
    List().LoadFromTable();
    EXPECT_EQ(List().Count(), 0);
}

// The calculation takes the articles as the table holds them: after an edit
// not confirmed, even one undone, or a list let go, it reads them again; a
// list just read is taken as it is.
TEST_F(StockTest, TheCalculationTakesTheArticlesOfTheTable)
{
    const std::vector<TArticleView> table{{1, QStringLiteral("Mehl"), 100, 0, {10, 0, -20}},
                                          {2, QStringLiteral("Zucker"), 0, 0, {0, 5, 0}}};
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"just read", [this] { List().LoadFromTable(); }},
        {"project loaded", [this] {
             List().SaveToProject();
             List().LoadFromProject();
         }},
        {"edit not confirmed", [this] { List().GetArticle(0)->SetStartStock(5); }},
        {"value edited and back", [this] {
             List().GetArticle(1)->SetValue(1, 6);
             List().GetArticle(1)->SetValue(1, 5);
         }},
        {"list let go", [this] { List().ClearArticles(false); }},
        {"new article", [this] { AddArticle(QStringLiteral("Hefe"), 1, {0, 0, 0}); }},
    };
    TwoArticles();
    for (const auto& [name, change] : cases) {
        change();
        List().PrepareCalculation();
        EXPECT_EQ(Articles(), table) << name;
        ASSERT_NE(List().GetArticle(0), nullptr) << name;
        EXPECT_EQ(Values(List().GetArticle(0)->GetStockLevels()), (V{110, 110, 90})) << name;
    }
}

// A stock table made by hand, row by row; kept in a folder of its own.
struct TRow {
    std::int32_t id;
    QString name;
    double start;
    std::int32_t state;
    QByteArray values;
};

QString MakeTable(const QString& folder, const std::vector<TRow>& rows)
{
    QDir().mkpath(folder);
    platform::db::Database base(platform::db::Durability::Scratch);
    base.SetPath(folder);
    platform::db::Table t(base, kStockTableName);
    using platform::db::FieldKind;
    t.SetFieldDefs({{QStringLiteral("ID"), FieldKind::Integer},
                    {QStringLiteral("NAME"), FieldKind::String},
                    {QStringLiteral("START"), FieldKind::Float},
                    {QStringLiteral("USERS"), FieldKind::Integer},
                    {QStringLiteral("STATE"), FieldKind::Integer},
                    {QStringLiteral("VALUES"), FieldKind::Blob}});
    t.CreateTable();
    t.Open();
    for (const TRow& row : rows) {
        t.Append();
        t.FieldByName(QStringLiteral("ID")).SetInteger(row.id);
        t.FieldByName(QStringLiteral("NAME")).SetString(row.name);
        t.FieldByName(QStringLiteral("START")).SetFloat(row.start);
        t.FieldByName(QStringLiteral("USERS")).SetInteger(0);
        t.FieldByName(QStringLiteral("STATE")).SetInteger(row.state);
        t.FieldByName(QStringLiteral("VALUES")).SetBlob(row.values);
        t.Post();
    }
    t.Close();
    return base.FilePath(kStockTableName);
}

// A damaged member changes neither the articles nor the working table; a
// row marked deleted is left out and goes from the table.
TEST_F(StockTest, AHostileMemberChangesNothing)
{
    TwoArticles();
    const std::vector<TArticleView> current = Articles();
    const QString archive = List().GetArchiveFileName();
    const QByteArray good = Join({Le32(1), Bytes({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x02, 0x40})});
    const QString other = m_folder.File(QStringLiteral("other"));
    const auto packed = [&](const std::vector<TRow>& rows) {
        QDir(other).removeRecursively();
        return model::PackArchive({MakeTable(other, rows)}, archive);
    };
    const auto packedFile = [&](const QString& fileName, const QByteArray& content) {
        QDir(other).removeRecursively();
        QDir().mkpath(other);
        testsupport::WriteAll(other + QLatin1Char('/') + fileName, content);
        return model::PackArchive({other + QLatin1Char('/') + fileName}, archive);
    };
    const double infinity = std::numeric_limits<double>::infinity();

    const struct {
        const char* name;
        std::function<bool()> make;
    } cases[] = {
        {"not an archive", [&] { testsupport::WriteAll(archive, QByteArray(600, 'x')); return true; }},
        {"no table in it", [&] { return packedFile(QStringLiteral("OTHER.DB"), QByteArray("x")); }},
        {"a table that is no table", [&] { return packedFile(kStockTableName, QByteArray(2048, 'x')); }},
        {"a blob too long", [&] { return packed({{1, "A", 0, 0, Join({Le32(1000), QByteArray(10000, '\0')})}}); }},
        {"two rows with one id", [&] { return packed({{4, "A", 0, 0, good}, {4, "B", 0, 0, good}}); }},
        {"an id below 1", [&] { return packed({{0, "A", 0, 0, good}}); }},
        {"a name too long", [&] { return packed({{1, QString(256, QLatin1Char('n')), 0, 0, good}}); }},
        {"an infinite opening stock", [&] { return packed({{1, "A", infinity, 0, good}}); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.make()) << c.name;
        ExpectReadError(c.name);
        EXPECT_EQ(Articles(), current) << c.name;
        List().LoadFromTable();
        EXPECT_EQ(Articles(), current) << c.name;
    }

    ASSERT_TRUE(packed({{5, "Alt", 0, 1, good}, {6, "Neu", 2, 0, good}}));
    List().LoadFromProject();
    EXPECT_EQ(Articles(), (std::vector<TArticleView>{{6, QStringLiteral("Neu"), 2, 0, {10}}}));
    {
        platform::db::Table table(m_model.TvrBase(), List().GetTableFileName());
        table.Open();
        EXPECT_EQ(table.RecordCount(), 1) << "the deleted row is gone from the working table";
    }
    List().DiscardEdits();
    EXPECT_EQ(List().Count(), 1);
}

// Opening stocks and additions in the second pass of a run with two columns
// per period: only its columns receive them.
TEST_F(StockTest, OpeningStocksAndAdditionsReachBalanceAndLiquidity)
{
    TwoArticles();
    EXPECT_EQ(double(List().GetTotalValue(-1)), 100.0);
    EXPECT_EQ(double(List().GetTotalValue(1)), 5.0);

    calc::TVari& vari = m_model.Vari();
    vari.SetCalcSet(0x03);
    vari.SetColumnsPerPeriod(2);
    std::map<int, std::unique_ptr<calc::TKumuFeld>> tables;
    calc::TCalcResults results;
    for (int number : {3, 9}) {
        tables[number] = calc::MakeReportTable(number, calc::TLayoutItemLists(m_model.CurrencyUnit()));
        vari.SetColumnTitles(*tables[number]);
        results.Add(std::uint8_t(number), tables[number].get());
    }
    ASSERT_EQ(tables[3]->GetColumnCount(), 6);
    vari.BeginRun();
    vari.NextCalcSlot(-1);
    ASSERT_EQ(vari.NextCalcSlot(0), 1);
    ASSERT_EQ(vari.GetColumn(1), 2);
    List().PostToResultTables(&results);
    vari.EndRun();

    const struct {
        int report, row;
        V periods;
    } rows[] = {
        {3, 1, {100, 0, 0}},   {3, 5, {100, 0, 0}},    {3, 6, {110, 5, -20}}, {3, 7, {110, 5, -20}},
        {3, 11, {-10, -5, 20}}, {9, 12, {-10, -5, 0}}, {9, 21, {-10, -5, 0}}, {9, 4, {0, 0, 20}},
        {9, 11, {0, 0, 20}},   {9, 22, {-10, -5, 20}},
    };
    for (const auto& r : rows) {
        V second, first;
        for (int p = 1; p <= 3; ++p) {
            second.push_back(double(tables[r.report]->GetValue(r.row, 2 * p)));
            first.push_back(double(tables[r.report]->GetValue(r.row, 2 * p - 1)));
        }
        EXPECT_EQ(second, r.periods) << r.report << '/' << r.row;
        EXPECT_EQ(first, (V{0, 0, 0})) << r.report << '/' << r.row;
    }
}

// The stock table: "GESAMT" and a row per article with its levels; empty
// rows go, and with fewer than two rows left nothing is shown.
TEST_F(StockTest, TheStockTableShowsLevelsPerArticle)
{
    TTableWindowLog windows;
    m_model.SetTableWindows(&windows);
    List().ShowTable();
    EXPECT_EQ(windows.calls, 0);

    AddArticle(QStringLiteral("Leer"), 0, {0, 0, 0});
    List().ShowTable();
    EXPECT_EQ(windows.calls, 0);

    AddArticle(QStringLiteral("Mehl"), 100, {10, 0, -20});
    AddArticle(QStringLiteral("Zucker"), 0, {0, 5, 0});
    List().ShowTable();
    ASSERT_EQ(windows.calls, 1);
    EXPECT_EQ(windows.kind, 18);
    EXPECT_EQ(windows.title,
              QStringLiteral("Anfangsbestand und Zuführung von Roh-, Hilfs- und Betriebsstoffen in Lager"));
    const calc::TKumuFeld& table = *windows.table;
    ASSERT_EQ(table.GetRowCount(), 3);
    ASSERT_EQ(table.GetColumnCount(), 3);
    const struct {
        QString name;
        V values;
    } expected[] = {
        {model::AppendCurrencyUnit(QStringLiteral("GESAMT"), m_model.CurrencyUnit()), {110, 115, 95}},
        {model::AppendCurrencyUnit(QStringLiteral("Mehl"), m_model.CurrencyUnit()), {110, 110, 90}},
        {model::AppendCurrencyUnit(QStringLiteral("Zucker"), m_model.CurrencyUnit()), {0, 5, 5}},
    };
    for (int row = 1; row <= 3; ++row) {
        const auto& e = expected[row - 1];
        EXPECT_EQ(table.GetRowObject(row)->GetName(), e.name);
        EXPECT_EQ((V{double(table.GetValue(row, 1)), double(table.GetValue(row, 2)), double(table.GetValue(row, 3))}),
                  e.values)
            << row;
    }
}

// ------------------------------------------------------------ an account that draws on stock

// A structure cost account of 1000 a period, paid at once, on a cost centre,
// drawing on an article or booking into provisions.
class StockPostingTest : public StockTest {
protected:
    StockPostingTest()
    {
        m_model.RegisterOwnRoles();
        m_model.Vari().BeginRun();
        m_model.Vari().NextCalcSlot(-1);
    }

    model::TNode* LeafDrawingOn(std::int32_t article, bool provisions)
    {
        model::TNode* branch = ChildNamed(ChildNamed(KA().Root(), QStringLiteral("Strukturkosten/-erlöse")),
                                          QStringLiteral("Kosten"));
        model::TNode* account = KA().AddChildNode(branch, QStringLiteral("Material"));
        {
            TKAInhalt contents(m_model, account);
            contents.SetFormula(Formula(QStringLiteral("1000")));
            contents.SetUsesStock(true);
            contents.SetStockArticle(article);
            contents.SetBooksProvisions(provisions);
            contents.Commit();
            m_model.Accounts().TakeFlags(contents);
        }
        model::TNode* leaf = KST().AddChildNode(KST().Root(), QStringLiteral("Lager"));
        model::TAlea& cube = m_model.Cube(kGKCube);
        std::unique_ptr<model::TAleaObject> object = cube.GetPrototype()->Create();
        dynamic_cast<TKAItem&>(*object).SetUsed(true);
        cube.SetObject({IdOf(leaf), IdOf(account)}, object.get());
        return leaf;
    }

    void Post(model::TNode* leaf)
    {
        for (int number : {3, 4, 9}) {
            m_tables[number] = calc::MakeReportTable(number, calc::TLayoutItemLists(m_model.CurrencyUnit()));
            m_model.Vari().SetColumnTitles(*m_tables[number]);
            m_results.Add(std::uint8_t(number), m_tables[number].get());
        }
        TKSTInhalt(m_model, leaf).Calculate(nullptr, &m_results, kCalcPostings);
    }

    V Row(int report, int row)
    {
        V values;
        for (int p = 1; p <= 3; ++p)
            values.push_back(double(m_tables[report]->GetValue(row, m_model.Vari().GetColumn(p))));
        return values;
    }

    calc::TCalcResults m_results;
    std::map<int, std::unique_ptr<calc::TKumuFeld>> m_tables;
};

// Mehl holds 600, then 600 + 300: the first period takes 600 off the stock
// and owes 400, the second takes the 300 added, the third owes everything.
TEST_F(StockPostingTest, TheStockPartIsTakenOffTheStockRows)
{
    AddArticle(QStringLiteral("Mehl"), 600, {0, 300, 0});
    List().ConfirmEdits();
    model::TNode* leaf = LeafDrawingOn(List().GetArticleId(0), false);
    List().PrepareCalculation();
    EXPECT_EQ(List().GetArticle(0)->GetUsers(), 1);
    Post(leaf);

    EXPECT_EQ(Values(List().GetArticle(0)->GetStockLevels()), (V{0, 0, 0}));
    EXPECT_EQ(Row(4, 10), (V{-1000, -1000, -1000})); // the costs are whole
    EXPECT_EQ(Row(3, 7), (V{-600, -300, 0}));
    EXPECT_EQ(Row(3, 6), (V{-600, -300, 0}));
    EXPECT_EQ(Row(3, 5), (V{-1000, -1000, -1000}));
    EXPECT_EQ(Row(3, 1), (V{-1000, -1000, -1000}));
    EXPECT_EQ(Row(3, 11), (V{-400, -700, -1000}));
    EXPECT_EQ(Row(3, 27), (V{0, 0, 0})); // owed and paid at once
    EXPECT_EQ(Row(3, 24), (V{0, 0, 0}));
    EXPECT_EQ(Row(9, 22), (V{-400, -700, -1000}));
}

// An article that is gone: the account's provisions flag counts again.
TEST_F(StockPostingTest, WithoutItsArticleTheAccountBooksAsBefore)
{
    model::TNode* leaf = LeafDrawingOn(77, true);
    List().PrepareCalculation();
    Post(leaf);
    EXPECT_EQ(Row(3, 24), (V{1000, 1000, 1000}));
    EXPECT_EQ(Row(3, 7), (V{0, 0, 0}));
    EXPECT_EQ(Row(9, 22), (V{0, 0, 0}));
}

} // namespace
