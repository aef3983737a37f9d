// The opening balance as the project's option object: its lines by id and
// source, its value and Apply, the line commands, the re-derivation of the
// manual slots from the items, its section in "OPTIONS.OPT" of a project,
// and a section of an old data version built by hand.

#include "balance/bilanz.h"

#include "balance/bilanzoptions.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "finance/aburuntest.h"
#include "finance/abus.h"
#include "model/currency.h"
#include "finance/fmbeproperties.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/options.h"
#include "model/projectversion.h"
#include "model/reallist.h"
#include "platform/binarystream.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/stock.h"
#include "support/balanceseries.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <functional>
#include <vector>

namespace {

using balance::TBilanz;
using platform::Extended;

constexpr int kPeriods = 3;

class BilanzTest : public ::testing::Test {
protected:
    BilanzTest()
    {
        m_project = calc::CreateModelObjects(m_folder.Path(), kPeriods);
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    ~BilanzTest() override
    {
        m_project.reset();
    }

    TBilanz& Bilanz() { return m_project->Bilanz(); }

    testsupport::TempFolder m_folder;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<calc::TProject> m_project;
};

// Every line the balance answers, by name; those with a source or a period
// ask for source 0 and 1, the opening value and period 1.
struct TLine {
    const char* name;
    std::function<long double(const TBilanz&)> get;
};
const std::vector<TLine>& Lines()
{
    static const std::vector<TLine> lines = {
        {"Anlagevermoegen", [](const TBilanz& b) { return b.GetAnlagevermoegen(); }},
        {"SachanlagenGesamt", [](const TBilanz& b) { return b.GetSachanlagenGesamt(); }},
        {"Sachanlagen 0", [](const TBilanz& b) { return b.GetSachanlagen(0); }},
        {"Sachanlagen 1", [](const TBilanz& b) { return b.GetSachanlagen(1); }},
        {"Finanzanlagen", [](const TBilanz& b) { return b.GetFinanzanlagen(); }},
        {"Umlaufvermoegen", [](const TBilanz& b) { return b.GetUmlaufvermoegen(); }},
        {"Vorraete", [](const TBilanz& b) { return b.GetVorraete(); }},
        {"RHB", [](const TBilanz& b) { return b.GetRHB(); }},
        {"Erzeugnisse", [](const TBilanz& b) { return b.GetErzeugnisse(); }},
        {"Forderungen -1", [](const TBilanz& b) { return b.GetForderungen(-1); }},
        {"Forderungen 1", [](const TBilanz& b) { return b.GetForderungen(1); }},
        {"Wertpapiere -1", [](const TBilanz& b) { return b.GetWertpapiere(-1); }},
        {"Wertpapiere 1", [](const TBilanz& b) { return b.GetWertpapiere(1); }},
        {"Guthaben", [](const TBilanz& b) { return b.GetGuthaben(); }},
        {"Eigenkapital", [](const TBilanz& b) { return b.GetEigenkapital(); }},
        {"GezeichnetesKapital", [](const TBilanz& b) { return b.GetGezeichnetesKapital(); }},
        {"ZweckRuecklageGesamt", [](const TBilanz& b) { return b.GetZweckgebundeneRuecklageGesamt(); }},
        {"ZweckRuecklage 0", [](const TBilanz& b) { return b.GetZweckgebundeneRuecklage(0); }},
        {"ZweckRuecklage 1", [](const TBilanz& b) { return b.GetZweckgebundeneRuecklage(1); }},
        {"AllgemeineRuecklage", [](const TBilanz& b) { return b.GetAllgemeineRuecklage(); }},
        {"Gewinnruecklagen", [](const TBilanz& b) { return b.GetGewinnruecklagen(); }},
        {"Gewinnvortrag", [](const TBilanz& b) { return b.GetGewinnvortrag(); }},
        {"Jahresueberschuss", [](const TBilanz& b) { return b.GetJahresueberschuss(); }},
        {"Ertragszuschuesse", [](const TBilanz& b) { return b.GetErtragszuschuesse(); }},
        {"BeitraegeGesamt", [](const TBilanz& b) { return b.GetBeitraegeGesamt(); }},
        {"Beitraege 0", [](const TBilanz& b) { return b.GetBeitraege(0); }},
        {"Beitraege 1", [](const TBilanz& b) { return b.GetBeitraege(1); }},
        {"FoerdermittelGesamt", [](const TBilanz& b) { return b.GetFoerdermittelGesamt(); }},
        {"Foerdermittel 0", [](const TBilanz& b) { return b.GetFoerdermittel(0); }},
        {"Foerdermittel 1", [](const TBilanz& b) { return b.GetFoerdermittel(1); }},
        {"Sonderposten 0", [](const TBilanz& b) { return b.GetSonderposten(0); }},
        {"Sonderposten 1", [](const TBilanz& b) { return b.GetSonderposten(1); }},
        {"SonderpostenInvest", [](const TBilanz& b) { return b.GetSonderpostenInvest(); }},
        {"Rueckstellungen", [](const TBilanz& b) { return b.GetRueckstellungen(); }},
        {"RSAufloesung 1", [](const TBilanz& b) { return b.GetRSAufloesung(1); }},
        {"RSExtraValues1 1", [](const TBilanz& b) { return b.GetRSExtraValues1(1); }},
        {"RSExtraValues2 1", [](const TBilanz& b) { return b.GetRSExtraValues2(1); }},
        {"RSZufuehrung 1", [](const TBilanz& b) { return b.GetRSZufuehrung(1); }},
        {"Verbindlichkeiten", [](const TBilanz& b) { return b.GetVerbindlichkeiten(); }},
        {"VBKKreditinstitute 0", [](const TBilanz& b) { return b.GetVBKKreditinstitute(0); }},
        {"VBKKreditinstitute 1", [](const TBilanz& b) { return b.GetVBKKreditinstitute(1); }},
        {"VBKLieferungen -1", [](const TBilanz& b) { return b.GetVBKLieferungen(-1); }},
        {"VBKLieferungen 1", [](const TBilanz& b) { return b.GetVBKLieferungen(1); }},
        {"AktivaSum", [](const TBilanz& b) { return b.GetAktivaSum(); }},
        {"PassivaSum", [](const TBilanz& b) { return b.GetPassivaSum(); }},
    };
    return lines;
}

TEST_F(BilanzTest, ANewProjectsBalanceIsZeroWithTheDefaultReleaseRate)
{
    for (const TLine& line : Lines())
        EXPECT_EQ(double(line.get(Bilanz())), 0) << line.name;
    EXPECT_EQ(Bilanz().GetPassiva().RS().GetAufloesungsRate(), 0.05L);
    EXPECT_EQ(Bilanz().Options().List(0).Count(), 0);
}

// The lines of a value of the whole balance: the one the tests below apply.
void FillEveryLine(balance::TBilanzValues& v)
{
    v.sachanlagen = {10, 20};
    v.finanz.value = 5;
    v.lager.value = 7;
    v.forderungen = 11;
    v.wertpapiere = 13;
    v.guthaben = 17;
    v.gezeichnetesKapital.value = 100;
    v.zweckRuecklage = {1, 2};
    v.allgRuecklage.value = 3;
    v.gewinnruecklagen = 4;
    v.gewinnvortrag = -6;
    v.jahresueberschuss = 8;
    v.beitraege = {30, 31};
    v.foerdermittel = {40, 41};
    v.sonderposten = {50, 51};
    v.rueckstellungen.value = 60;
    v.kreditinstitute = {70, 71};
    v.lieferungen = 80;
    v.tilgungen.series.at(0).SetItem(1, 9);
}

// Every line reads from its own place, and the totals add them up.
TEST_F(BilanzTest, LinesReadTheirPlaceAndTotalsAddThemUp)
{
    TBilanz& b = Bilanz();
    testsupport::ApplyBalance(b, FillEveryLine);

    // Both tangible slots, without the financial assets.
    EXPECT_EQ(b.GetSachanlagenGesamt(), 30);
    EXPECT_EQ(b.GetAnlagevermoegen(), 35);
    EXPECT_EQ(b.GetVorraete(), 7);
    EXPECT_EQ(b.GetUmlaufvermoegen(), 11 + 13 + 17 + 7);
    EXPECT_EQ(b.GetAktivaSum(), 35 + 48);
    EXPECT_EQ(b.GetZweckgebundeneRuecklageGesamt(), 3);
    EXPECT_EQ(b.GetEigenkapital(), 100 + 3 + 3 + 4 - 6 + 8);
    EXPECT_EQ(b.GetBeitraegeGesamt(), 61);
    EXPECT_EQ(b.GetFoerdermittelGesamt(), 81);
    EXPECT_EQ(b.GetErtragszuschuesse(), 61 + 81 + 101);
    EXPECT_EQ(b.GetVerbindlichkeiten(), 70 + 71 + 80);
    EXPECT_EQ(b.GetVBKLieferungen(1), 9);
    EXPECT_EQ(b.GetPassivaSum(), 112 + 243 + 60 + 221);
}

// The balance as one value: every line applied in one project comes back
// in a second project that only applies the value read from the first, and
// the value's totals are the balance's.
TEST_F(BilanzTest, TheValueCarriesEveryLineAndItsTotals)
{
    TBilanz& b = Bilanz();
    testsupport::ApplyBalance(b, [](balance::TBilanzValues& v) {
        long double next = 1;
        const auto pair = [&next] { return std::array<Extended, 2>{next++, next++}; };
        v.sachanlagen = pair();
        v.finanz.value = next++;
        v.lager.value = next++;
        v.forderungen = next++;
        v.forderungenWertpapiere.series.at(0).SetItem(1, next++);
        v.wertpapiere = next++;
        v.forderungenWertpapiere.series.at(1).SetItem(1, next++);
        v.guthaben = next++;
        v.gezeichnetesKapital.value = next++;
        v.gkAufloesung.SetItem(1, next++);
        v.zweckRuecklage = pair();
        v.allgRuecklage.value = next++;
        v.gewinnruecklagen = next++;
        v.gewinnvortrag = -next++;
        v.jahresueberschuss = next++;
        v.beitraege = pair();
        v.foerdermittel = pair();
        v.sonderposten = pair();
        v.kreditinstitute = pair();
        v.rueckstellungen.value = 100;
        v.rueckstellungen.aufloesung.SetItem(1, next++);
        v.rueckstellungen.extraValues1.SetItem(1, next++);
        v.rueckstellungen.extraValues2.SetItem(1, next++);
        v.rueckstellungen.zufuehrung.SetItem(1, next++);
        v.lieferungen = next++;
        v.tilgungen.series.at(0).SetItem(1, next++);
        v.sonderpostenInvest = pair();
    });
    const balance::TBilanzValues value = b.Values();
    EXPECT_EQ(b.GetPassiva().EK().GetGK().GetAufloesung(1), 11);

    const Extended rhb = b.GetRHB();
    EXPECT_EQ(value.Anlagevermoegen(), b.GetAnlagevermoegen());
    EXPECT_EQ(value.Umlaufvermoegen(rhb), b.GetUmlaufvermoegen());
    EXPECT_EQ(value.AktivaSum(rhb), b.GetAktivaSum());
    EXPECT_EQ(value.ZweckRuecklage(), b.GetZweckgebundeneRuecklageGesamt());
    EXPECT_EQ(value.Eigenkapital(), b.GetEigenkapital());
    EXPECT_EQ(value.Ertragszuschuesse(), b.GetErtragszuschuesse());
    EXPECT_EQ(value.SonderpostenInvest(), b.GetSonderpostenInvest());
    EXPECT_EQ(value.Verbindlichkeiten(), b.GetVerbindlichkeiten());
    EXPECT_EQ(value.PassivaSum(), b.GetPassivaSum());

    testsupport::TempFolder otherFolder;
    std::unique_ptr<calc::TProject> other = calc::CreateModelObjects(otherFolder.Path(), kPeriods);
    const TBilanz::TResult result = other->Bilanz().Apply(value);
    ASSERT_TRUE(result.Ok()) << result.message.toStdString();
    EXPECT_TRUE(result.changed);
    for (const TLine& line : Lines())
        EXPECT_EQ(double(line.get(other->Bilanz())), double(line.get(b))) << line.name;
    EXPECT_EQ(other->Bilanz().GetSonderpostenInvest(), b.GetSonderpostenInvest());
    EXPECT_TRUE(other->Bilanz().Values() == value);
}

// Apply checks every line's own rules first: a broken one answers its
// message and the line and period it is about, and nothing is stored or
// marked. A value that keeps them is stored once, with one status.
TEST_F(BilanzTest, ApplyRefusesABrokenRuleOfAnyLineAndStoresTheRestOnce)
{
    TBilanz& b = Bilanz();
    testsupport::ApplyBalance(b, [](balance::TBilanzValues& v) {
        v.rueckstellungen.value = 100;
        v.rueckstellungen.aufloesung.SetItem(0, 50);
        v.lager.value = 10;
    });
    testsupport::ClearWatchFlags(m_project->Watcher());
    const balance::TBilanzValues stored = b.Values();

    struct Case {
        const char* name;
        std::function<void(balance::TBilanzValues&)> change;
        QString message; // empty: every rule holds
        int id;
        int period;
    };
    const Case cases[] = {
        {"provisions typed below their release", [](auto& v) { v.rueckstellungen.value = 40; },
         QStringLiteral("Die Auflösung in Periode 1 ist größer als der Stand der Rückstellungen."),
         balance::kIdRueckstellungen, 0},
        {"a release of the capital reserve above its stand",
         [](auto& v) {
             v.allgRuecklage.value = 5;
             v.allgRuecklage.zufuehrung.SetItem(0, 5);
             v.allgRuecklage.aufloesung.SetItem(1, 10.01L);
         },
         QStringLiteral("Die Auflösung in Periode 2 ist größer als der Stand der Allgemeinen Rücklage."),
         balance::kIdAllgRuecklage, 1},
        {"a disposal of products above the stock", [](auto& v) { v.lager.abgang.SetItem(2, 11); },
         QStringLiteral("Der Abgang in Periode 3 ist größer als der Bestand."), balance::kIdErzeugnisse, 2},
        {"a negative addition of financial assets", [](auto& v) { v.finanz.zugang.SetItem(1, -1); },
         QStringLiteral("Zugänge, Abgänge und Erlöse dürfen nicht negativ sein."), balance::kIdFinanzanlagen, 1},
        {"an apportionment above 100 %", [](auto& v) { v.zinsen.umlage.percentage = 1.5L; },
         QStringLiteral("Der Anteil der Umlage muss zwischen 0 und 100 % liegen."), balance::kIdUV, -1},
        {"a missing series of receivables", [](auto& v) { v.forderungenWertpapiere.series.pop_back(); },
         QStringLiteral("Es fehlt eine Wertreihe."), balance::kIdForderungen, -1},
    };
    QSignalSpy status(&m_project->Watcher(), &shell::TWatchIt::statusChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        balance::TBilanzValues value = stored;
        c.change(value);
        const TBilanz::TResult result = b.Apply(value);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.field.id, c.id);
        EXPECT_EQ(result.field.period, c.period);
        EXPECT_FALSE(result.changed);
        EXPECT_TRUE(b.Values() == stored);
    }
    EXPECT_EQ(m_project->Watcher().Flags(), 0);
    EXPECT_EQ(status.count(), 0);

    // A negative opening value without a release breaks no rule; the value
    // is stored once, and applied again it is no change.
    balance::TBilanzValues value = stored;
    value.allgRuecklage.value = -5;
    value.guthaben = 70;
    value.lager.abgang.SetItem(0, 10);
    QSignalSpy changed(&b, &model::TOptionObject::changed);
    EXPECT_TRUE(b.Apply(value).changed);
    EXPECT_EQ(b.GetAllgemeineRuecklage(), -5);
    EXPECT_EQ(b.GetAktiva().UV().GetLager().GetAbgang(0), 10);
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m_project->Watcher().Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
    EXPECT_FALSE(b.Apply(value).changed);
    EXPECT_EQ(status.count(), 1);
}

// A source other than 0 and 1 reads 0 of every two-slot line.
TEST_F(BilanzTest, ASourceOtherThanZeroAndOneReadsZero)
{
    TBilanz& b = Bilanz();
    testsupport::ApplyBalance(b, FillEveryLine);
    using Get = std::function<long double(const TBilanz&, int)>;
    const std::pair<const char*, Get> lines[] = {
        {"Sachanlagen", &TBilanz::GetSachanlagen},
        {"ZweckgebundeneRuecklage", &TBilanz::GetZweckgebundeneRuecklage},
        {"Beitraege", &TBilanz::GetBeitraege},
        {"Foerdermittel", &TBilanz::GetFoerdermittel},
        {"Sonderposten", &TBilanz::GetSonderposten},
        {"VBKKreditinstitute", &TBilanz::GetVBKKreditinstitute},
    };
    for (const auto& [name, get] : lines) {
        SCOPED_TRACE(name);
        EXPECT_NE(get(b, 0), 0);
        EXPECT_NE(get(b, 1), 0);
        EXPECT_EQ(get(b, 2), 0);
        EXPECT_EQ(get(b, -1), 0);
    }
}

// A line command of the main window ("&Finanzanlagen...", "&Rückstellungen...")
// opens the line's dialog on the balance's value and applies what comes back
// after OK as one change: one status, one report. "Abbrechen", an OK without
// a change, a broken rule (its message shown) and a protected project (told
// once) leave the balance and the flags as they were.
TEST_F(BilanzTest, ALineCommandAppliesItsDialogOnceOrChangesNothing)
{
    TBilanz& b = Bilanz();
    testsupport::ApplyBalance(b, [](balance::TBilanzValues& v) { v.rueckstellungen.value = 100; });
    std::function<bool(balance::TRSOptions&)> dialog;
    m_ui->RegisterEditor(QStringLiteral("TRSOptions"), [&](balance::TRSOptions& o) { return dialog(o); });
    const auto release = [](long double value, bool ok) {
        return [value, ok](balance::TRSOptions& o) {
            o.aufloesung.SetItem(0, value);
            return ok;
        };
    };
    struct Case {
        const char* name;
        std::function<bool(balance::TRSOptions&)> dialog;
        bool protectedProject;
        QStringList messages;
    };
    const Case refused[] = {
        {"Abbrechen", release(30, false), false, {}},
        {"OK without a change", [](balance::TRSOptions&) { return true; }, false, {}},
        {"a release above the stand", release(150, true), false,
         {QStringLiteral("Die Auflösung in Periode 1 ist größer als der Stand der Rückstellungen.")}},
        {"a protected project", release(30, true), true, {shell::RefusedEditText()}},
    };
    testsupport::ClearWatchFlags(m_project->Watcher());
    const balance::TBilanzValues stored = b.Values();
    QSignalSpy status(&m_project->Watcher(), &shell::TWatchIt::statusChanged);
    QSignalSpy changed(&b, &model::TOptionObject::changed);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        m_ui->messages.clear();
        dialog = c.dialog;
        m_project->Watcher().SetWriteAllowed(!c.protectedProject);
        EXPECT_FALSE(b.EditPosition(balance::kIdRueckstellungen));
        QCoreApplication::processEvents();
        EXPECT_EQ(m_ui->MessageTexts(), c.messages);
        EXPECT_TRUE(b.Values() == stored);
        EXPECT_EQ(m_project->Watcher().Flags(), 0);
        EXPECT_EQ(status.count(), 0);
        EXPECT_EQ(changed.count(), 0);
    }

    m_project->Watcher().SetWriteAllowed(true);
    m_ui->messages.clear();
    dialog = release(30, true);
    EXPECT_TRUE(b.EditPosition(balance::kIdRSExtra1)) << "any line of the provisions opens their dialog";
    EXPECT_EQ(b.GetRSAufloesung(0), 30);
    EXPECT_EQ(status.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), model::kRecalcRequired | model::kDataChanged);
    EXPECT_TRUE(m_ui->messages.empty());
    // A line without a dialog opens none.
    EXPECT_FALSE(b.EditPosition(balance::kIdGuthaben));
}

// The dialog finds the stock articles read; they are let go afterwards.
// Without a dialog Edit answers false and changes nothing.
TEST_F(BilanzTest, EditShowsTheStock)
{
    structure::TRHBList& stock = m_project->RHBList();
    m_ui->inputs.push_back(QStringLiteral("Stahl"));
    ASSERT_TRUE(stock.NewArticle());
    stock.GetArticle(0)->SetStartStock(250);
    stock.WriteAll();
    stock.ClearArticles(false);

    TBilanz& b = Bilanz();
    testsupport::ApplyBalance(b, [](balance::TBilanzValues& v) { v.guthaben = 10; });
    QSignalSpy changed(&b, &model::TOptionObject::changed);
    EXPECT_FALSE(b.Edit());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(stock.Count(), 0);

    bool seen = false;
    m_ui->RegisterEditor(TBilanz::kTag, [&](model::TOptionObject& object) {
        auto& balance = dynamic_cast<TBilanz&>(object);
        seen = balance.GetRHB() == 250 && balance.GetAktivaSum() == 270;
        testsupport::ApplyBalance(balance, [](balance::TBilanzValues& v) { v.guthaben = 30; });
        return true;
    });
    testsupport::ApplyBalance(b, [](balance::TBilanzValues& v) { v.guthaben = 20; });
    EXPECT_TRUE(b.Edit());
    EXPECT_TRUE(seen);
    EXPECT_EQ(b.GetGuthaben(), 30);
    EXPECT_EQ(stock.Count(), 0);
}

// The manual slots from the items, with both balance options of the
// subsidy and contribution defaults. Items: an old-asset group (subsidies
// 100, residual 60), a subsidy (50, residual 20), a contribution (amount
// 30, balance-sheet residual 25). The slots start at Foerdermittel 7 / 8,
// Beitraege 3 / 4, earmarked reserve 9 / 1.
TEST_F(BilanzTest, UpdateFMBEDerivesTheManualSlotsFromTheItems)
{
    TBilanz& b = Bilanz();
    balance::TBilanzOptions& items = b.Options();
    auto group = std::make_unique<balance::TAfaObject>(m_project.get());
    group->SetFMSumme(100);
    group->SetFMRestwert(60);
    items.List(balance::TBilanzListKind::Afa).Add(std::move(group));
    auto subsidy = std::make_unique<balance::TFMObject>(m_project.get());
    subsidy->SetFMSumme(50);
    subsidy->SetFMRestwert(20);
    items.List(balance::TBilanzListKind::FM).Add(std::move(subsidy));
    auto contribution = std::make_unique<balance::TBEObject>(m_project.get());
    contribution->SetBetrag(30);
    contribution->SetRestwert(0, 25);
    items.List(balance::TBilanzListKind::BE).Add(std::move(contribution));

    struct Case {
        const char* name;
        std::uint8_t subsidyOption, contributionOption;
        double foerdermittel0, foerdermittel1, beitraege0, beitraege1, reserve0, reserve1;
    };
    const Case cases[] = {
        // Subsidies as reserve: their sums 150; contributions as reserve: + 30.
        {"S 0, B 1", 0, 1, 0, 0, 0, 0, 0, 180},
        // Subsidies as grant income: their residuals 80; contributions as
        // grant income: the balance-sheet residual 25.
        {"S 1, B 0", 1, 0, 7, 80, 3, 25, 0, 0},
    };
    finance::TFMBEProperties& properties = m_project->FMBEProperties();
    const auto startSlots = [&] {
        testsupport::ApplyBalance(b, [](balance::TBilanzValues& v) {
            v.foerdermittel = {7, 8};
            v.beitraege = {3, 4};
            v.zweckRuecklage = {9, 1};
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        properties.SetSubsidyBalanceOption(c.subsidyOption);
        properties.SetContributionBalanceOption(c.contributionOption);
        startSlots();
        QSignalSpy changed(&b, &model::TOptionObject::changed);
        b.UpdateFMBE();
        EXPECT_EQ(double(b.GetFoerdermittel(0)), c.foerdermittel0);
        EXPECT_EQ(double(b.GetFoerdermittel(1)), c.foerdermittel1);
        EXPECT_EQ(double(b.GetBeitraege(0)), c.beitraege0);
        EXPECT_EQ(double(b.GetBeitraege(1)), c.beitraege1);
        EXPECT_EQ(double(b.GetZweckgebundeneRuecklage(0)), c.reserve0);
        EXPECT_EQ(double(b.GetZweckgebundeneRuecklage(1)), c.reserve1);
        // One change, with one report.
        EXPECT_EQ(changed.count(), 1);
    }

    // A protected project keeps its slots; the user is told once.
    startSlots();
    testsupport::ClearWatchFlags(m_project->Watcher());
    const balance::TBilanzValues stored = b.Values();
    m_project->Watcher().SetWriteAllowed(false);
    b.UpdateFMBE();
    QCoreApplication::processEvents();
    EXPECT_TRUE(b.Values() == stored);
    EXPECT_EQ(m_project->Watcher().Flags(), 0);
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{shell::RefusedEditText()});
    m_project->Watcher().SetWriteAllowed(true);

    // A change of a balance option of the project's defaults runs it.
    startSlots();
    properties.SetSubsidyBalanceOption(0);
    EXPECT_EQ(double(b.GetFoerdermittel(1)), 0);
    EXPECT_EQ(double(b.GetZweckgebundeneRuecklage(1)), 150);
}

// The balance is the third section of "OPTIONS.OPT". Saved by one project
// and loaded by a new one, every line, the series, the items with their
// amounts and the section after it come back.
TEST_F(BilanzTest, TheSectionComesBackInANewProject)
{
    m_project->SetModelVersion(6);
    TBilanz& b = Bilanz();
    testsupport::ApplyBalance(b, [](balance::TBilanzValues& v) {
        FillEveryLine(v);
        v.sachanlagen[0] = 10.5L;
        v.forderungenWertpapiere.series.at(0).SetItem(1, 3);
        v.forderungenWertpapiere.series.at(1).SetItem(1, 4);
        v.sonderpostenInvest[0] = 52;
        v.rueckstellungen.aufloesung.SetItem(1, 61);
        v.rueckstellungen.extraValues1.SetItem(1, 62);
        v.rueckstellungen.extraValues2.SetItem(1, 63);
        v.rueckstellungen.zufuehrung.SetItem(1, 64);
    });
    auto loan = std::make_unique<balance::TKreditObject>(m_project.get());
    loan->SetName(QStringLiteral("Hausbank"));
    loan->SetBetrag(1000);
    loan->SetRestschuld(800);
    b.Options().List(balance::TBilanzListKind::Kredit).Add(std::move(loan));
    m_project->KalkKost().SetBasis(7);
    const QByteArray file = m_project->Options().SaveToBytes();
    std::vector<long double> written;
    for (const TLine& line : Lines())
        written.push_back(line.get(b));

    // One project is open at a time: the new one takes the place of the old.
    m_project.reset();
    testsupport::TempFolder otherFolder;
    m_project = calc::CreateModelObjects(otherFolder.Path());
    m_project->Options().LoadFromBytes(file, model::kCurrentFormatVersion);
    const TBilanz& read = Bilanz();
    for (std::size_t i = 0; i < Lines().size(); ++i)
        EXPECT_EQ(Lines()[i].get(read), written[i]) << Lines()[i].name;
    EXPECT_EQ(read.GetSonderpostenInvest(), 52);
    EXPECT_EQ(read.GetVBKLieferungen(1), 9);
    const std::vector<balance::TKreditObject*> loans = read.Options().KreditObjects();
    ASSERT_EQ(loans.size(), 1u);
    EXPECT_EQ(loans[0]->GetName(), QStringLiteral("Hausbank"));
    EXPECT_EQ(loans[0]->GetBetrag(), 1000);
    EXPECT_EQ(loans[0]->GetRestschuld(), 800);
    EXPECT_EQ(m_project->KalkKost().GetBasis(), 7);
    m_project.reset();
}

// A section of data version 4, worked out by hand: five-byte id sets, no
// series of the subscribed capital or the capital reserve, three pairs of
// the revenue grants, no items. Values: Guthaben 100, subscribed capital 1,
// manual earmarked reserve 2, contributions from data 1, the provisions'
// release rate 1.
TEST_F(BilanzTest, ASectionOfDataVersionFourLoads)
{
    const auto hex = [](const char* text) { return QByteArray::fromHex(text); };
    const QByteArray zero10(10, '\0');
    const QByteArray one = hex("0000000000000080FF3F");
    const QByteArray two = hex("00000000000000800040");
    const QByteArray hundred = hex("00000000000000C80540");
    const QByteArray series = zero10 + testsupport::Le32(0); // Start 0, no values
    const QByteArray umlage = zero10 + hex("0000 FFFFFFFF 00 000000 FFFFFFFF");
    const QByteArray section = testsupport::Join({
        testsupport::ShortStringBlock("TBilanz"),
        // TAV: kind, ids 0-3, Value, Sachanlagen pair, TAVFinanz
        hex("00 0F00000000"), zero10, zero10, zero10, zero10, series, series, series,
        // TUV: kind, ids 4-10, Value, Guthaben, Forderungen, Wertpapiere,
        // Umlage, TUVLager
        hex("01 F007000000"), zero10, hundred, series, series, umlage, zero10, series, series, series,
        // TEK: kind, ids 11-19, Value, GK.Value, reserve pair, KR.Value,
        // three values
        hex("02 00F80F0000"), zero10, one, zero10, two, zero10, zero10, zero10, zero10,
        // TEZ: kind, ids 20-29, Value, three pairs
        hex("03 0000F03F00"), zero10, one, zero10, zero10, zero10, zero10, zero10,
        // TRS: kind, ids 30-34, Value, Umlage, AufloesungsRate, four series
        hex("04 000000C007"), zero10, umlage, one, series, series, series, series,
        // TVBK: kind, ids 35-38, Value, Kreditinstitute pair, Lieferungen
        hex("05 0000000078"), zero10, zero10, zero10, series,
        // the items: four empty lists
        testsupport::Le32(4), testsupport::Le32(0), testsupport::Le32(0), testsupport::Le32(0),
        testsupport::Le32(0),
    });

    TBilanz& b = Bilanz();
    testsupport::ApplyBalance(b, [](balance::TBilanzValues& v) { v.rueckstellungen.aufloesungsRate = 0.5L; });
    platform::BinaryReader reader(section);
    reader.SetVersion(4);
    ASSERT_TRUE(b.LoadFromFile(reader));
    EXPECT_EQ(reader.Remaining(), 0);
    EXPECT_EQ(b.GetGuthaben(), 100);
    EXPECT_EQ(b.GetGezeichnetesKapital(), 1);
    EXPECT_EQ(b.GetZweckgebundeneRuecklage(1), 2);
    EXPECT_EQ(b.GetBeitraege(0), 1);
    EXPECT_EQ(b.GetPassiva().RS().GetAufloesungsRate(), 1);
    EXPECT_EQ(b.GetAktivaSum(), 100);
    EXPECT_EQ(b.GetPassivaSum(), 4);
    // The special item for investment grants belongs to the revenue grants
    // also in older data; the equity ids 40 to 43 are gone.
    EXPECT_TRUE(b.GetPassiva().EZ().HasId(balance::kIdSonderpostenInvest));
    EXPECT_FALSE(b.GetPassiva().EK().HasId(40));

    // A section that ends early leaves the balance to the option list's
    // defaults; nothing of it is taken.
    model::TOptionList list(m_project->Watcher());
    auto& cut = list.Register<TBilanz>(*m_project);
    testsupport::ApplyBalance(cut, [](balance::TBilanzValues& v) { v.guthaben = 5; });
    const QByteArray file = testsupport::Join({testsupport::Le32(1), testsupport::Le32(8), section.left(600)});
    list.LoadFromBytes(file, model::kCurrentFormatVersion);
    EXPECT_EQ(cut.GetGuthaben(), 0);
    EXPECT_EQ(cut.GetGezeichnetesKapital(), 0);
}

// In the run the old-asset groups follow "Altanlagen aus Anfangsbilanz" in
// report 0 in every variant pass, also when an asset under construction
// took a row under "Anlagen im Bau" in the pass before. One group, residual
// book value 1000, depreciation 100 a period; report 0 carries its running
// total: 900, 800, 700 in both variants.
TEST_F(BilanzTest, TheRunFindsTheOldAssetRowsBehindTheAssetsUnderConstruction)
{
    TBilanz& b = Bilanz();
    testsupport::ApplyBalance(b, [](balance::TBilanzValues& v) { v.sachanlagen[1] = 1000; });
    auto group = std::make_unique<balance::TAfaObject>(m_project.get());
    group->SetName(QStringLiteral("Altbestand"));
    group->SetRestbuchwert(1000);
    for (int p = 0; p < kPeriods; ++p)
        group->GetAbschreibungen().SetItem(p, 100);
    b.Options().List(balance::TBilanzListKind::Afa).Add(std::move(group));
    finance::TAbus& assets = m_project->AssetRegister();
    const std::int32_t hall = aburuntest::AddAuc(assets, QStringLiteral("Halle"), {true, true, true, true, true});
    aburuntest::AddAucTransaction(assets, hall, m_project->Time().GetBeginMonth(), 50, QStringLiteral("Zugang"));
    m_project->Vari().SetCalcSet(0x03);
    m_project->Vari().NormalizeCalcSet();

    calc::TCalcTable& registry = m_project->CalcTable();
    ASSERT_TRUE(registry.CalculateTable(calc::kReportAnlagevermoegen));
    calc::TKumuFeld* table = registry.Results().Table(calc::kReportAnlagevermoegen);
    ASSERT_NE(table, nullptr);
    QStringList names;
    for (int row = 1; row <= table->GetRowCount(); ++row)
        names << table->GetRowObject(row)->GetName();
    const auto unit = [this](const char* name) {
        return model::AppendCurrencyUnit(QString::fromUtf8(name), m_project->CurrencyUnit());
    };
    ASSERT_EQ(names, (QStringList{unit("GESAMT"), unit("Anlagen im Bau"), unit("Halle"),
                                  unit("Altanlagen aus Anfangsbilanz"), unit("Altbestand")}));
    const auto row = [&](int number) {
        std::vector<double> values;
        for (int column = 1; column <= table->GetColumnCount(); ++column)
            values.push_back(double(table->GetValue(number, column)));
        return values;
    };
    EXPECT_EQ(row(5), (std::vector<double>{900, 900, 800, 800, 700, 700}));
    EXPECT_EQ(row(4), row(5));
    EXPECT_EQ(row(3), (std::vector<double>{50, 50, 50, 50, 50, 50}));
}

} // namespace
