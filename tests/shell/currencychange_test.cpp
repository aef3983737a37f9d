/*
 * Checks the conversion of a project from DM to euro: unit names, parameter cells, the cubes of
 * both variants, stock, balance, loans and assets. SetUp stores known amounts in each of these
 * places, chosen mostly as multiples of the rate so that the results are round. Change() then
 * prepares the conversion, switches the current currency and fills the lists of choices, in this
 * order, before a test calls Run. The tests read the stores again and expect each amount divided
 * exactly once, or the old values everywhere when the run is refused or fails midway. The helpers
 * that read back go through the tables where they can, so they see what was really stored.
 */
#include "shell/currencychange.h"

#include "balance/bilanz.h"
#include "balance/liquiditaet.h"
#include "calc/run/project.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/aburuntest.h"
#include "finance/foerder.h"
#include "finance/kredit.h"
#include "finance/vorgabendb.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/scriptedui.h"
#include "structure/stock.h"
#include "calc/vari.h"
#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/timedynamics.h"
#include "platform/errors.h"
#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/paramlist.h"
#include "structure/units.h"
#include "support/balanceseries.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace shell {
namespace {

const QString kEuro = model::kEuroSign;
// DM for one euro. An amount in DM is divided by it, so 195.583 becomes 100.
constexpr long double kRate = 1.95583L;

TEST(CurrencyUnitMapTest, OnlyAWholeSymbolNextToTheSlashMaps)
{
    // An empty mapped text means that the unit is left alone. A blank beside the slash is kept, as
    // in "DM /Stück".
    const struct {
        const char* unit;
        QString mapped;
    } cases[] = {
        {"DM/Stück", kEuro + QStringLiteral("/Stück")},
        {"DM /Stück", kEuro + QStringLiteral(" /Stück")},
        {"Stück/DM", QStringLiteral("Stück/") + kEuro},
        {"Stück/ DM", QStringLiteral("Stück/ ") + kEuro},
        {"DM", kEuro},
        {"TDM", {}},
        {"TDM/Stück", {}},
        {"Stück/TDM", {}},
        {"km", {}},
        {"DMark", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapUnit(QString::fromUtf8(c.unit), QStringLiteral("DM"), kEuro), c.mapped) << c.unit;
}

TEST(CurrencyUnitMapTest, FactorDependsOnWhereTheNewCurrencyStands)
{
    // The factor is a divisor. A price per piece is divided by the rate, while a quantity per
    // currency unit is divided by 1 / rate and so multiplied. The exact comparison works because
    // both sides compute the same expression.
    EXPECT_EQ(ParameterFactor(kEuro + QStringLiteral("/Stück"), kEuro, kRate), kRate);
    EXPECT_EQ(ParameterFactor(QStringLiteral("km"), kEuro, kRate), kRate);
    EXPECT_EQ(ParameterFactor(QStringLiteral("Stück/") + kEuro, kEuro, kRate), 1.0L / kRate);
}

TEST(CurrencyUnitMapTest, CurrencyIsFoundByItsWholeName)
{
    shell::TWatchIt watcher;
    model::TCurrencyTab table(watcher);
    table.SetEuroDefaults();
    // Goes from the name to the index and back, so the test does not depend on the place of DM in
    // the table. An unknown name gives -1.
    EXPECT_EQ(table.GetName(CurrencyIndex(table, QStringLiteral("DM"))), QStringLiteral("DM"));
    // Neither a part of a name nor a name with more around it.
    EXPECT_EQ(CurrencyIndex(table, QStringLiteral("D")), -1);
    EXPECT_EQ(CurrencyIndex(table, QStringLiteral("TDM")), -1);
}

// Holds a project of two periods with known DM amounts in every store the tests look at. Rows and
// ids are not the same thing: cells are addressed by row, parameters and cube cells by id.
class CurrencyChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_project = calc::CreateModelObjects(m_folder.Path(), 2);
        m_project->CurrencyTab().SetEuroDefaults(); // DM current
        m_perStueck = AddParam(m_project->KSTParams(), "Preis", "DM/Stück");
        // The order of adding fixes the rows: in KTParams "Menge" gets row 0, which SetCell fills
        // below, and "Strecke" row 1.
        m_stueckPer = AddParam(m_project->KTParams(), "Menge", "Stück/DM");
        m_km = AddParam(m_project->KTParams(), "Strecke", "km");
        auto global = std::make_unique<structure::TGlobalParam>(m_project->GlobalParams());
        global->SetName(QStringLiteral("Miete"));
        global->SetUnitName(QStringLiteral("DM"));
        global->SetZD(UserZD(100, 200));
        // The parameter is completed before the move, as the list owns it afterwards. Only its id
        // is kept.
        m_global = m_project->GlobalParams().AddParam(std::move(global))->GetId();
        SetCell(m_project->KSTParams(), 0, 100, 200);
        SetCell(m_project->KTParams(), 0, 195.583L, 195.583L);
        // A cube cell in the shown variant "Plan" and one in "Ist".
        model::TAlea& cube = m_project->Cube(structure::kKSTZDCube);
        // The element id 7 is the first coordinate under which StoreCubeCell and CubeValue address
        // the cell.
        cube.AddElement(cube.NewElement(QStringLiteral("KST"), 7, QStringLiteral("Werkstatt")));
        // The cube belongs to the selected variant, so each value is stored after its own switch:
        // 1000 under index 0 and 391.166 under index 1. Index 1 stays selected for the tests.
        m_project->Vari().SelectVariant(0);
        StoreCubeCell(1000);
        m_project->Vari().SelectVariant(1);
        StoreCubeCell(391.166L);
        // Stock 195.583 with 19.5583 per period; receivables 391.166; a loan
        // of 19558.3; a subsidy of 10 % of its investment.
        m_ui->inputs.push_back(QStringLiteral("Mehl"));
        structure::TRHBList& stock = m_project->RHBList();
        EXPECT_TRUE(stock.NewArticle());
        stock.GetArticle(0)->SetStartStock(195.583L);
        model::TRealList additions(2); // one value per period
        additions.Fill(19.5583L);
        stock.GetArticle(0)->SetAdditions(additions);
        // Writes the article to its table, from which StockStart loads it again.
        stock.WriteAll();
        testsupport::ApplyBalance(m_project->Bilanz(), [](balance::TBilanzValues& v) { v.forderungen = 391.166L; });
        m_loan = Store(finance::TKredit::kKind, 19558.3L, {});
        m_subsidy = Store(finance::TFoerder::kKind, 10, [](finance::TVorgabenObject& item) {
            item.SetUnit(finance::TFoerder::kUnitPercent);
        });
        // An asset of 1955.83 in the "Zwischenablage".
        finance::TAbus& assets = m_project->AssetRegister();
        // The entry and the new asset are used only while the groups are loaded, so everything,
        // including reading the id, happens before FreeGroups. Later the tests load the asset
        // afresh by that id.
        finance::TAbuKST& entry = *assets.LoadGroups(finance::kKSTZwischenablage, false).front();
        finance::TAbuItem* asset = assets.NewAsset(entry, *assets.AddGroup(finance::kKSTZwischenablage, nullptr));
        asset->SetInvest(1955.83L);
        asset->SetKreditanteil(195.583L);
        m_asset = asset->GetID();
        assets.SaveChanges();
        assets.FreeGroups();
        // Under construction before the horizon: 391.166 added, 195.583
        // gone; the balance column holds their difference.
        const int before = m_project->Time().GetBeginMonth() - 1;
        const std::int32_t auc = aburuntest::AddAuc(assets, QStringLiteral("Halle"), {true, true, false, false, false});
        aburuntest::AddAucTransaction(assets, auc, before, 391.166, QStringLiteral("Zugang"));
        aburuntest::AddAucTransaction(assets, auc, before, 195.583, QStringLiteral("Abgang"));
        // Sets the balance column directly, without going through the register: 391.166 - 195.583
        // = 195.583.
        Sql(finance::kAucTable, "UPDATE %1 SET saldo = 195.583");
        // The movements behind the balance lines, and differing liquidity
        // options in the two variants.
        testsupport::ApplyBalance(m_project->Bilanz(), [](balance::TBilanzValues& v) {
            v.finanz.value = 195.583L;
            // The reserve covers its release.
            v.allgRuecklage.value = 391.166L;
            // Period 0 and period 1 are both used across these series, so a conversion that
            // handled only the first period would show. The release of 391.166 just equals the
            // reserve.
            v.finanz.zugang.SetItem(0, 19.5583L);
            v.lager.erloes.SetItem(1, 195.583L);
            v.allgRuecklage.aufloesung.SetItem(0, 391.166L);
            v.gezeichnetesKapital.aenderung.SetItem(1, 1955.83L);
        });
        // Set for the variant selected at the moment, index 1. The value for index 0 follows after
        // the switch, and the selection returns to 1.
        m_project->LiquiOptions().SetUebernahmeAnteil(0.25L);
        m_project->Vari().SelectVariant(0);
        m_project->LiquiOptions().SetUebernahmeAnteil(0.5L);
        m_project->Vari().SelectVariant(1);
        // The preparation itself has marked the project as changed. Without this, a test could not
        // tell its own changes from these.
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    // Loads the asset anew instead of using a kept pointer. A missing asset gives -1, which no
    // expected amount equals.
    long double Invest()
    {
        std::unique_ptr<finance::TAbuItem> asset = m_project->AssetRegister().LoadItem(m_asset);
        return asset ? asset->GetInvest() : -1;
    }
    long double LoanPart()
    {
        std::unique_ptr<finance::TAbuItem> asset = m_project->AssetRegister().LoadItem(m_asset);
        return asset ? asset->GetKreditanteil() : -1;
    }
    // A statement on a table of the register; %1 stands for the table.
    std::vector<double> Sql(const QString& table, const char* text)
    {
        finance::TAbus& assets = m_project->AssetRegister();
        platform::db::Query query(assets.Db());
        query.SetSql(QString::fromUtf8(text).arg(platform::db::QuoteIdentifier(assets.FindWorkFile(table))));
        std::vector<double> values;
        // The leading word decides: only a text starting with "SELECT" in capitals returns values.
        // Any other statement is executed and gives an empty list.
        if (!query.Sql().startsWith(QStringLiteral("SELECT"))) {
            query.ExecSql();
            return values;
        }
        // Only the first column of each row is collected.
        for (query.Open(); !query.Eof(); query.Next())
            values.push_back(query.FieldAt(0).AsFloat());
        return values;
    }
    // The balance and the two transaction amounts under construction.
    std::vector<double> Auc()
    {
        // The balance comes first, then the amounts ordered by id, that is, in the order of
        // adding. SetUp thus gives 195.583, 391.166, 195.583.
        std::vector<double> values = Sql(finance::kAucTable, "SELECT saldo FROM %1");
        for (double v : Sql(finance::kAucTransactionTable, "SELECT wert FROM %1 ORDER BY id"))
            values.push_back(v);
        return values;
    }
    // Creates an item of the given kind, lets the caller complete it and saves it. The kind must
    // be set before loading and creating, since both follow the database's current kind. An empty
    // function for set is allowed.
    std::int32_t Store(int kind, long double amount, const std::function<void(finance::TVorgabenObject&)>& set)
    {
        finance::TVorgabenDB& db = m_project->TransactionDB();
        db.SetKind(kind);
        db.LoadItems();
        std::unique_ptr<finance::TVorgabenObject> item = db.NewItem();
        item->SetAmount(amount);
        if (set)
            set(*item);
        // Read before the move, after which item is null.
        const std::int32_t id = item->GetID();
        db.Items().push_back(std::move(item));
        db.SaveItems();
        return id;
    }
    // Loads the items of the kind and returns -1 if none has the id. The items are freed again, so
    // nothing outside may point to them.
    long double Amount(int kind, std::int32_t id)
    {
        finance::TVorgabenDB& db = m_project->TransactionDB();
        db.SetKind(kind);
        long double amount = -1;
        for (auto& item : db.LoadItems())
            if (item->GetID() == id)
                amount = item->GetAmount();
        db.FreeItems();
        return amount;
    }
    // Loads from the table first, so the result is the stored value and not one left in memory.
    long double StockStart()
    {
        m_project->RHBList().LoadFromTable();
        return m_project->RHBList().GetArticle(0)->GetStartStock();
    }
    void TearDown() override
    {
        // The project goes while the temporary folder and the scripted user interface still exist.
        m_project.reset();
    }

    // Over the project's two periods.
    static model::TZD UserZD(long double a, long double b)
    {
        model::TZD zd(2);
        zd.Assign(nullptr);
        zd.Values().SetItem(0, a);
        zd.Values().SetItem(1, b);
        return zd;
    }
    // Returns the id, which stays usable for FindParamById and for the cube, and not the row.
    std::int32_t AddParam(structure::TParamList& list, const char* name, const char* unit)
    {
        structure::TParam* p = list.AddParam(list.NewParam());
        p->SetName(QString::fromUtf8(name));
        p->SetUnitName(QString::fromUtf8(unit));
        return p->GetId();
    }
    void SetCell(structure::TParamList& list, int row, long double a, long double b)
    {
        structure::TTabObject* cell = list.GetCell(row, 0);
        cell->SetCellMode(1);
        cell->SetZD(UserZD(a, b));
    }
    void StoreCubeCell(long double value)
    {
        // The same value in both periods, so CubeValue needs to read only period 0.
        model::TAleaZD cell(UserZD(value, value));
        m_project->Cube(structure::kKSTZDCube).SetObject({7, m_perStueck, 0}, &cell);
    }
    long double CubeValue()
    {
        model::TAleaObject* o = m_project->Cube(structure::kKSTZDCube).GetObject({7, m_perStueck, 0}, false);
        if (!o)
            return -1;
        const long double v = static_cast<model::TAleaZD*>(o)->ZD().GetItem(0);
        // The value is copied out before this call, as the object may be gone afterwards. A
        // missing cell has returned -1 already.
        o->FreeIfOwned();
        return v;
    }
    long double CellValue(structure::TParamList& list, int row, int period)
    {
        return list.GetCell(row, 0)->GetZD().GetItem(period);
    }
    // The change of the project currency DM -> € with every offered choice.
    std::unique_ptr<TCurrencyChange> Change()
    {
        auto change = std::make_unique<TCurrencyChange>(*m_project);
        EXPECT_TRUE(change->Prepare(QStringLiteral("DM"), kEuro));
        // The switch comes before Run. A test for a failed run can therefore check that the
        // current currency is DM again, not just that it was never changed.
        m_project->CurrencyTab().SetCurrent(CurrencyIndex(m_project->CurrencyTab(), kEuro));
        change->FillLists();
        return change;
    }

    // Declared before the project, so that the guard and the folder are destroyed after it.
    platform::ScriptedUiGuard m_ui;
    testsupport::TempFolder m_folder;
    std::unique_ptr<calc::TProject> m_project;
    std::int32_t m_loan = -1, m_subsidy = -1, m_asset = -1;
    std::int32_t m_perStueck = -1, m_stueckPer = -1, m_km = -1, m_global = -1;
};

TEST_F(CurrencyChangeTest, ListsOfferMappedUnitsTicked)
{
    auto change = Change();
    // These are "Menge" and "Strecke". Both are listed, but only the unit with the currency in it
    // is ticked.
    ASSERT_EQ(change->CostUnitParams().Count(), 2);
    EXPECT_TRUE(change->CostUnitParams().ConvertFlag(m_stueckPer));
    EXPECT_EQ(change->CostUnitParams().NewUnit(m_stueckPer), QStringLiteral("Stück/") + kEuro);
    EXPECT_FALSE(change->CostUnitParams().ConvertFlag(m_km));
    EXPECT_EQ(change->CostUnitParams().NewUnit(m_km), QStringLiteral("km"));
    // Run has not been called yet: the mapped unit must be known to the project as soon as the
    // lists are filled.
    EXPECT_GE(m_project->Units().IndexOf(kEuro + QStringLiteral("/Stück")), 0);
}

TEST_F(CurrencyChangeTest, FullRunConvertsParametersAndEveryVariantsCube)
{
    auto change = Change();
    // Change() has touched the project by switching the currency. Clearing the flags and creating
    // the spies afterwards leaves only the signals of Run to be counted.
    testsupport::ClearWatchFlags(m_project->Watcher());
    QSignalSpy status(&m_project->Watcher(), &TWatchIt::statusChanged);
    QSignalSpy recalcs(&m_project->Watcher(), &TWatchIt::recalcRequired);
    EXPECT_TRUE(change->Run(true, nullptr));
    EXPECT_EQ(status.count(), 1) << "the conversion is one change";
    EXPECT_EQ(recalcs.count(), 1);

    structure::TParam* price = m_project->KSTParams().FindParamById(m_perStueck);
    EXPECT_EQ(price->GetUnitName(), kEuro + QStringLiteral("/Stück"));
    EXPECT_TRUE(price->GetMoneyRelated());
    // 100 / 1.95583 and 200 / 1.95583, kept as 6-byte reals.
    EXPECT_NEAR(double(CellValue(m_project->KSTParams(), 0, 0)), 51.129, 1e-3);
    EXPECT_NEAR(double(CellValue(m_project->KSTParams(), 0, 1)), 102.258, 1e-3);
    // Stück/DM: multiplied.
    EXPECT_NEAR(double(CellValue(m_project->KTParams(), 0, 0)), 382.527, 1e-3);
    const structure::TGlobalParam* rent = m_project->GlobalParams().FindParamById(m_global);
    EXPECT_EQ(rent->GetUnitName(), kEuro);
    EXPECT_NEAR(double(rent->GetZD().GetItem(1)), 102.258, 1e-3);
    // 1000 / 1.95583 = 511.29: the cap of the series is converted along with its period values.
    EXPECT_NEAR(double(rent->GetZD().GetCapMax()), 511.29, 1e-2);
    // 391.166 / 1.95583 = 200 in "Plan", 1000 / 1.95583 = 511.29 in "Ist".
    EXPECT_NEAR(double(CubeValue()), 200, 1e-3);
    // The variant that was not selected during the run must be converted as well.
    m_project->Vari().SelectVariant(0);
    EXPECT_NEAR(double(CubeValue()), 511.29, 1e-2);
    EXPECT_TRUE(m_project->Watcher().GetDataChanged());
}

TEST_F(CurrencyChangeTest, FullRunConvertsStockBalanceAndFinancing)
{
    auto change = Change();
    change->Run(true, nullptr);
    // 195.583 / 1.95583 = 100, 19.5583 / 1.95583 = 10 in every period.
    EXPECT_NEAR(double(StockStart()), 100, 1e-6);
    EXPECT_NEAR(double(m_project->RHBList().GetArticle(0)->GetValue(0)), 10, 1e-6);
    EXPECT_NEAR(double(m_project->RHBList().GetArticle(0)->GetValue(1)), 10, 1e-6);
    // Period -1 reads the opening balance: 391.166 / 1.95583 = 200.
    EXPECT_NEAR(double(m_project->Bilanz().GetForderungen(-1)), 200, 1e-6);
    EXPECT_NEAR(double(Amount(finance::TKredit::kKind, m_loan)), 10000, 1e-6);
    EXPECT_NEAR(double(Invest()), 1000, 1e-6);
    // A share of the investment stays a share.
    EXPECT_EQ(Amount(finance::TFoerder::kKind, m_subsidy), 10);
}

TEST_F(CurrencyChangeTest, FullRunConvertsBalanceMovementsAssetsUnderConstructionAndLoanPart)
{
    auto change = Change();
    change->Run(true, nullptr);
    const balance::TBilanz& b = m_project->Bilanz();
    // The opening value once, not again through its movements.
    EXPECT_NEAR(double(b.GetFinanzanlagen()), 100, 1e-6);
    // One movement from each group SetUp filled, in turn: 19.5583 gives 10, 195.583 gives 100,
    // 391.166 gives 200 and 1955.83 gives 1000.
    EXPECT_NEAR(double(b.GetAktiva().AV().GetFinanz().GetZugang(0)), 10, 1e-6);
    EXPECT_NEAR(double(b.GetAktiva().UV().GetLager().GetErloes(1)), 100, 1e-6);
    EXPECT_NEAR(double(b.GetPassiva().EK().GetKR().GetAufloesung(0)), 200, 1e-6);
    EXPECT_NEAR(double(b.GetPassiva().EK().GetGK().GetAenderung(1)), 1000, 1e-6);
    EXPECT_NEAR(double(LoanPart()), 100, 1e-6);
    // 195.583, 391.166, 195.583 under construction become 100, 200, 100, and
    // the tangible assets from data take the converted balance 200 - 100.
    const std::vector<double> auc = Auc();
    // Must stop the test if the size is wrong, as the lines below index the list.
    ASSERT_EQ(auc.size(), 3u);
    EXPECT_NEAR(auc[0], 100, 1e-9);
    EXPECT_NEAR(auc[1], 200, 1e-9);
    EXPECT_NEAR(auc[2], 100, 1e-9);
    EXPECT_NEAR(double(b.GetSachanlagen(0)), 100, 1e-6);
    // The per-variant options hold no money: each variant keeps its own.
    EXPECT_EQ(m_project->LiquiOptions().GetUebernahmeAnteil(), 0.25L);
    m_project->Vari().SelectVariant(0);
    EXPECT_EQ(m_project->LiquiOptions().GetUebernahmeAnteil(), 0.5L);
}

// Every amount of the opening balance that is not computed from the data is
// divided by the rate exactly once: the opening values as they are, the
// values of the series as 6-byte reals. The slots from the data follow the
// converted register and transactions instead.
TEST_F(CurrencyChangeTest, EveryAmountOfTheOpeningBalanceIsDividedOnce)
{
    using Value = balance::TBilanzValues;
    // Pairs of a name for the failure message and a function returning a reference to the amount.
    // Functions reach nested fields and array elements alike, and the same entry serves for
    // setting and for comparing. Index 1 of the slots is the manual value; index 0 comes from the
    // data and is left out here.
    const std::vector<std::pair<const char*, std::function<long double&(Value&)>>> amounts = {
        {"Forderungen", [](Value& v) -> auto& { return v.forderungen; }},
        {"Wertpapiere", [](Value& v) -> auto& { return v.wertpapiere; }},
        {"Lieferungen", [](Value& v) -> auto& { return v.lieferungen; }},
        {"Finanzanlagen", [](Value& v) -> auto& { return v.finanz.value; }},
        {"Erzeugnisse", [](Value& v) -> auto& { return v.lager.value; }},
        {"Guthaben", [](Value& v) -> auto& { return v.guthaben; }},
        {"Gezeichnetes Kapital", [](Value& v) -> auto& { return v.gezeichnetesKapital.value; }},
        {"Allgemeine Rücklage", [](Value& v) -> auto& { return v.allgRuecklage.value; }},
        {"Gewinnrücklagen", [](Value& v) -> auto& { return v.gewinnruecklagen; }},
        {"Gewinnvortrag", [](Value& v) -> auto& { return v.gewinnvortrag; }},
        {"Jahresüberschuss", [](Value& v) -> auto& { return v.jahresueberschuss; }},
        {"Rückstellungen", [](Value& v) -> auto& { return v.rueckstellungen.value; }},
        {"Sachanlagen manuell", [](Value& v) -> auto& { return v.sachanlagen[1]; }},
        {"Zweckgebundene Rücklage manuell", [](Value& v) -> auto& { return v.zweckRuecklage[1]; }},
        {"Beiträge manuell", [](Value& v) -> auto& { return v.beitraege[1]; }},
        {"Fördermittel manuell", [](Value& v) -> auto& { return v.foerdermittel[1]; }},
        {"Sonderposten manuell", [](Value& v) -> auto& { return v.sonderposten[1]; }},
        {"Kreditinstitute manuell", [](Value& v) -> auto& { return v.kreditinstitute[1]; }},
    };
    // The same for the series, each a whole list with one value per period. The access with at()
    // raises an exception if a series is not there, instead of reading past the end.
    const std::vector<std::pair<const char*, std::function<model::TRealList&(Value&)>>> series = {
        {"Forderungseingänge", [](Value& v) -> auto& { return v.forderungenWertpapiere.series.at(0); }},
        {"Wertpapierverkauf", [](Value& v) -> auto& { return v.forderungenWertpapiere.series.at(1); }},
        {"Tilgungen", [](Value& v) -> auto& { return v.tilgungen.series.at(0); }},
        {"Finanzanlagen Zugang", [](Value& v) -> auto& { return v.finanz.zugang; }},
        {"Finanzanlagen Abgang", [](Value& v) -> auto& { return v.finanz.abgang; }},
        {"Finanzanlagen Erlös", [](Value& v) -> auto& { return v.finanz.erloes; }},
        {"Erzeugnisse Zugang", [](Value& v) -> auto& { return v.lager.zugang; }},
        {"Erzeugnisse Abgang", [](Value& v) -> auto& { return v.lager.abgang; }},
        {"Erzeugnisse Erlös", [](Value& v) -> auto& { return v.lager.erloes; }},
        {"Rücklage Zuführung", [](Value& v) -> auto& { return v.allgRuecklage.zufuehrung; }},
        {"Rücklage Auflösung", [](Value& v) -> auto& { return v.allgRuecklage.aufloesung; }},
        {"Kapitaländerung", [](Value& v) -> auto& { return v.gezeichnetesKapital.aenderung; }},
        {"Kapital zweite Reihe", [](Value& v) -> auto& { return v.gkAufloesung; }},
        {"Rückstellungen Auflösung", [](Value& v) -> auto& { return v.rueckstellungen.aufloesung; }},
        {"Rückstellungen Reihe 1", [](Value& v) -> auto& { return v.rueckstellungen.extraValues1; }},
        {"Rückstellungen Reihe 2", [](Value& v) -> auto& { return v.rueckstellungen.extraValues2; }},
    };
    balance::TBilanz& b = m_project->Bilanz();
    // Opening values from 1000.37 on, the series' values from 1.11 on in
    // period 2: every stand covers its releases.
    testsupport::ApplyBalance(b, [&](Value& v) {
        // Each amount gets its own value, 1000.37, 1001.37 and so on, so an amount that was left
        // out or stored in another's place shows up under its name. The 16 series count on
        // likewise from 1.11 to 16.11.
        long double next = 1000.37L;
        for (const auto& amount : amounts)
            amount.second(v) = next++;
        next = 1.11L;
        for (const auto& line : series)
            line.second(v).SetItem(1, next++);
    });
    // A copy, taken before the run changes the balance.
    Value before = b.Values();
    auto change = Change();
    // The comparison below is exact, so it has to use the very rate the conversion uses and not
    // the constant above.
    const long double rate = change->ConversionRate();
    ASSERT_TRUE(change->Run(true, nullptr));
    Value after = b.Values();
    for (const auto& [name, amount] : amounts)
        EXPECT_EQ(amount(after), amount(before) / rate) << name;
    for (const auto& [name, line] : series) {
        // The expected values pass through SetItem of the same list type. They are rounded to the
        // stored format just like the converted ones, which makes an exact comparison possible.
        model::TRealList expected = line(before);
        for (int p = 0; p < expected.Count(); ++p)
            expected.SetItem(p, expected.GetItem(p) / rate);
        EXPECT_TRUE(line(after).Equals(&expected)) << name;
    }
    // The tangible assets from data: the balance under construction, 200 - 100.
    EXPECT_NEAR(double(after.sachanlagen[0]), 100, 1e-6);
}

// A balance that breaks a rule already (as a file may hold it) is not
// converted: the conversion stops with the rule's message and everything
// is put back.
TEST_F(CurrencyChangeTest, ABalanceThatBreaksARuleStopsTheConversion)
{
    balance::TBilanzValues broken = m_project->Bilanz().Values();
    // The release of 150 in period index 0 is more than the 100 there is. The message counts
    // periods from 1 and so names period 1.
    broken.rueckstellungen.value = 100;
    broken.rueckstellungen.aufloesung.SetItem(0, 150);
    m_project->Bilanz().StoreValues(broken);
    auto change = Change();
    try {
        change->Run(true, nullptr);
        ADD_FAILURE() << "converted";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Die Anfangsbilanz kann nicht umgerechnet werden: Die Auflösung in "
                                              "Periode 1 ist größer als der Stand der Rückstellungen."));
    }
    // The balance comes back as it was, with the broken rule still in it. Parameters, stock and
    // loans are checked too, since they must not stay converted when the balance stops the run.
    EXPECT_TRUE(m_project->Bilanz().Values() == broken);
    EXPECT_EQ(CellValue(m_project->KSTParams(), 0, 0), 100);
    EXPECT_NEAR(double(StockStart()), 195.583, 1e-6);
    EXPECT_NEAR(double(Amount(finance::TKredit::kKind, m_loan)), 19558.3, 1e-6);
    EXPECT_EQ(m_project->CurrencyTab().GetName(m_project->CurrencyTab().GetCurrent()), QStringLiteral("DM"));
}

TEST_F(CurrencyChangeTest, LoanLinkedToAnAssetLeavesItsPartDividedOnce)
{
    // The loan share 195.583 the asset records is this loan's amount.
    const std::int32_t linked = Store(finance::TKredit::kKind, 195.583L, [this](finance::TVorgabenObject& item) {
        // Ties the loan to the asset from SetUp, whose recorded loan share is the same 195.583.
        item.SetInvestment(m_asset);
    });
    auto change = Change();
    change->Run(true, nullptr);
    EXPECT_NEAR(double(Amount(finance::TKredit::kKind, linked)), 100, 1e-6);
    // If the loan and the asset each converted this share, it would be divided twice and end at
    // about 51.13.
    EXPECT_NEAR(double(LoanPart()), 100, 1e-6);
}

// A chain restructured twice: each follow-up and each fee is divided once,
// also the last follow-up behind two restructurings.
TEST_F(CurrencyChangeTest, RestructuredChainConvertsEachFollowUpOnce)
{
    const int month = m_project->Time().GetBeginMonth() + 24;
    // The chain is built from its end: each follow-up is completed before it is moved into the
    // loan ahead of it, because the local pointer is null afterwards.
    const std::int32_t head = Store(finance::TKredit::kKind, 195.583L, [&](finance::TVorgabenObject& item) {
        auto& loan = static_cast<finance::TKredit&>(item);
        auto second = std::make_unique<finance::TKredit>(loan.Context());
        second->SetAmount(1955.83L);
        auto third = std::make_unique<finance::TKredit>(loan.Context());
        third->SetAmount(19558.3L);
        second->SetUmschuldung({month + 12, 19.5583L, true});
        second->SetFollowUp(std::move(third));
        loan.SetUmschuldung({month, 19.5583L, true});
        loan.SetFollowUp(std::move(second));
    });
    auto change = Change();
    change->Run(true, nullptr);
    finance::TVorgabenDB& db = m_project->TransactionDB();
    db.SetKind(finance::TKredit::kKind);
    // Points into the items the database has loaded. It is valid only until FreeItems, which
    // therefore comes last.
    const finance::TKredit* loan = nullptr;
    for (auto& item : db.LoadItems())
        if (item->GetID() == head)
            loan = static_cast<const finance::TKredit*>(item.get());
    // The links are checked one after the other, as each following line goes through the one
    // before.
    ASSERT_NE(loan, nullptr);
    ASSERT_NE(loan->GetNext(), nullptr);
    ASSERT_NE(loan->GetNext()->GetNext(), nullptr);
    EXPECT_NEAR(double(loan->GetAmount()), 100, 1e-6);
    EXPECT_NEAR(double(loan->GetUmschuldung().fee), 10, 1e-6);
    EXPECT_NEAR(double(loan->GetNext()->GetAmount()), 1000, 1e-6);
    EXPECT_NEAR(double(loan->GetNext()->GetUmschuldung().fee), 10, 1e-6);
    // 19558.3 / 1.95583 = 10000. A second division on the way through the chain would leave about
    // 5112.92.
    EXPECT_NEAR(double(loan->GetNext()->GetNext()->GetAmount()), 10000, 1e-6);
    db.FreeItems();
}

TEST_F(CurrencyChangeTest, RateZeroIsRefusedBeforeAnythingChanges)
{
    model::TCurrencyTab& table = m_project->CurrencyTab();
    table.AddCurrency(QStringLiteral("XY"), 0);
    // Sets the rate between the two currencies to zero as well, so no usable divisor exists for
    // this pair.
    table.SetFactor(CurrencyIndex(table, QStringLiteral("XY")), CurrencyIndex(table, QStringLiteral("DM")), 0);
    TCurrencyChange change(*m_project);
    EXPECT_FALSE(change.Prepare(QStringLiteral("DM"), QStringLiteral("XY")));
    EXPECT_FALSE(change.Problem().isEmpty());
    // Run must refuse by itself after a failed Prepare and not rely on the caller to look at the
    // result.
    EXPECT_THROW(change.Run(true, nullptr), platform::Exception);
    EXPECT_EQ(CellValue(m_project->KSTParams(), 0, 0), 100);
    EXPECT_EQ(table.GetName(table.GetCurrent()), QStringLiteral("DM"));
}

TEST_F(CurrencyChangeTest, FailingPhaseLeavesEverythingAsBefore)
{
    // Stops the run at one phase after another, so that a different amount of work has to be put
    // back each time. A name that is never reported would fail the test, because then nothing
    // throws.
    for (const char* failing : {"Globale Parameter", "Lager", "Kontokorrentkredite", "Anlagen im Bau", "Anfangsbilanz"}) {
        // Prepares anew from DM in every round. This works only if the round before has restored
        // the currency and all amounts, so the rounds check one another.
        auto change = Change();
        change->onPhase = [failing](const QString& phase) {
            if (phase == QString::fromUtf8(failing))
                throw platform::EInOutError(QStringLiteral("Test"));
        };
        EXPECT_THROW(change->Run(true, nullptr), platform::EInOutError) << failing;
        EXPECT_EQ(CellValue(m_project->KSTParams(), 0, 0), 100) << failing;
        EXPECT_EQ(m_project->KSTParams().FindParamById(m_perStueck)->GetUnitName(), QStringLiteral("DM/Stück"));
        EXPECT_NEAR(double(CubeValue()), 391.166, 1e-3) << failing;
        EXPECT_NEAR(double(StockStart()), 195.583, 1e-6) << failing;
        EXPECT_NEAR(double(m_project->Bilanz().GetForderungen(-1)), 391.166, 1e-6) << failing;
        EXPECT_NEAR(double(Amount(finance::TKredit::kKind, m_loan)), 19558.3, 1e-6) << failing;
        EXPECT_NEAR(double(Invest()), 1955.83, 1e-6) << failing;
        EXPECT_NEAR(double(LoanPart()), 195.583, 1e-6) << failing;
        // Compared exactly: the old amounts must come back themselves, not as a result of
        // multiplying by the rate again.
        EXPECT_EQ(Auc(), (std::vector<double>{195.583, 391.166, 195.583})) << failing;
        EXPECT_NEAR(double(m_project->Bilanz().GetAktiva().AV().GetFinanz().GetZugang(0)), 19.5583, 1e-6) << failing;
        EXPECT_NEAR(double(m_project->Bilanz().GetPassiva().EK().GetGK().GetAenderung(1)), 1955.83, 1e-6) << failing;
        EXPECT_EQ(m_project->CurrencyTab().GetName(m_project->CurrencyTab().GetCurrent()), QStringLiteral("DM"));
        // Looks at the other variant's cube too, then selects index 1 again, as the checks of the
        // next round expect it.
        m_project->Vari().SelectVariant(0);
        EXPECT_NEAR(double(CubeValue()), 1000, 1e-3) << failing;
        m_project->Vari().SelectVariant(1);
    }
}

TEST_F(CurrencyChangeTest, ProtectedProjectConvertsNothing)
{
    auto change = Change();
    // Done before writing is forbidden, so that the flags read below can stem only from the
    // refused run.
    testsupport::ClearWatchFlags(m_project->Watcher());
    m_project->Watcher().SetWriteAllowed(false);
    EXPECT_FALSE(change->Run(true, nullptr));
    // Lets a message that is shown through the event loop arrive before the messages are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text, RefusedEditText());
    // A refused run must not mark the project as changed.
    EXPECT_EQ(m_project->Watcher().Flags(), 0);
    EXPECT_EQ(CellValue(m_project->KSTParams(), 0, 0), 100);
    EXPECT_EQ(m_project->KSTParams().FindParamById(m_perStueck)->GetUnitName(), QStringLiteral("DM/Stück"));
    EXPECT_NEAR(double(StockStart()), 195.583, 1e-6);
}

TEST_F(CurrencyChangeTest, ParametersOnlyRunTouchesOnlyChosenParameters)
{
    auto change = Change();
    // Takes the tick from "Preis" and gives it back its old unit. The parameters in the other list
    // keep their offered conversion.
    change->CostCentreParams().Item(0).convert = 0;
    change->CostCentreParams().Item(0).newUnit = QStringLiteral("DM/Stück");
    // False limits the run to the parameters, so stock, balance, loans and assets keep their DM
    // amounts.
    change->Run(false, nullptr);
    EXPECT_EQ(CellValue(m_project->KSTParams(), 0, 0), 100);
    EXPECT_EQ(m_project->KSTParams().FindParamById(m_perStueck)->GetUnitName(), QStringLiteral("DM/Stück"));
    // The cube cell belongs to "Preis" and therefore stays as it is along with it.
    EXPECT_NEAR(double(CubeValue()), 391.166, 1e-3);
    // "Menge" is still ticked. Its unit has the currency below the slash, so 195.583 * 1.95583 =
    // 382.527.
    EXPECT_NEAR(double(CellValue(m_project->KTParams(), 0, 0)), 382.527, 1e-3);
    EXPECT_NEAR(double(StockStart()), 195.583, 1e-6);
    EXPECT_NEAR(double(m_project->Bilanz().GetForderungen(-1)), 391.166, 1e-6);
    EXPECT_NEAR(double(Amount(finance::TKredit::kKind, m_loan)), 19558.3, 1e-6);
    EXPECT_NEAR(double(m_project->Bilanz().GetAktiva().AV().GetFinanz().GetZugang(0)), 19.5583, 1e-6);
    EXPECT_EQ(Auc(), (std::vector<double>{195.583, 391.166, 195.583}));
}

} // namespace
} // namespace shell
