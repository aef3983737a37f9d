// The BAB and cost-unit windows over a calculated project: every cost the
// run books into their cubes has its row, the other costs and revenues
// (imputed depreciation and interest, loan interest, a subsidy's release)
// among them, with the values worked out by hand, read from the window's
// own descriptors and grid as the user sees them.
//
// The model: a yearly horizon of three periods, 2002 to 2004; the imputed
// interest as mean value at the default rate of 5 %. Cost centre
// "Fertigung" (main), cost unit "A" (group "Standard").
//   "Presse", 48000 in the group "Maschinen" on "Fertigung", all onto A,
//     bought and commissioned 7/2002, 48 months: 1000 a month, imputed
//     depreciation 6000, 12000, 12000; imputed interest 5 % x 48000 / 2 /
//     12 = 100 a month: 600, 1200, 1200.
//   "Zuschuss", a subsidy of 24000 for "Presse" (so on "Fertigung"), all
//     onto A, received 7/2002, released at 25 % a year: 500 a month, 3000,
//     6000, 6000, a revenue; its interest relief 5 % x 24000 / 2 / 12 = 50 a
//     month lowers the imputed interest by 300, 600, 600.
//   "Darlehen", an annuity loan of 100000 at 6 %, yearly, term 2, paid out
//     1/2002, first repayment 1/2004, its interest onto A: 6000, 6000,
//     3087.38 (the interest of 2004 on the remaining 51456.31). A loan has
//     no cost centre: its interest reaches the cost units only.

#include "calc/babcube.h"
#include "calc/cubetables.h"
#include "calc/dimobject.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/ui/aleaform.h"
#include "calc/ui/babktcube.h"
#include "calc/ui/reportwindowfactory.h"
#include "calc/vari.h"
#include "finance/abus.h"
#include "finance/aburuntest.h"
#include "finance/foerder.h"
#include "finance/kredit.h"
#include "finance/vorgabendb.h"
#include "model/kalkkost.h"
#include "platform/scriptedui.h"
#include "shell/settings.h"
#include "model/ui/uitest.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/paramlist.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"
#include "structure/ui/inhaltdlg.h"
#include "structure/ui/picklists.h"
#include "support/financeedit.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace calc;
using aburuntest::Month;
using structuretest::IdOf;
using V = std::vector<double>;

namespace {

constexpr int kPeriods = 3;
constexpr int kPlan = 1;
constexpr std::int32_t kStandard = 2;

double Cents(long double v) { return std::round(double(v) * 100) / 100; }

// A descriptor's name without the unit the windows append.
QString Plain(const QString& name)
{
    const qsizetype at = name.indexOf(QStringLiteral(" ["));
    return at < 0 ? name : name.left(at);
}

class CubeWindowsTest : public ::testing::Test {
protected:
    CubeWindowsTest()
    {
        m_project = CreateModelObjects(m_folder.Path(), kPeriods);
        m_project->KalkKost().SetInterestMethod(model::kInterestMeanValue);
        structure::TStrukt& centres = m_project->Strukt(structure::StructureKind::KST);
        m_fertigung = centres.AddChildNode(centres.Root(), QStringLiteral("Fertigung"));
        structure::TKSTInhalt centre(*m_project, m_fertigung);
        centre.SetArt(structure::kKSTMain);
        centre.SetUmlageArt(0);
        centre.Commit();
        structure::TStrukt& units = m_project->Strukt(structure::StructureKind::KT);
        m_a = units.AddChildNode(units.Root(), QStringLiteral("A"));
        structure::TKTInhalt unit(*m_project, m_a);
        unit.SetGroupeId(kStandard);
        unit.Commit();
        m_project->Vari().SetCalcSet(std::uint8_t(1u << kPlan));
        m_project->Vari().NormalizeCalcSet();
        Registry().SetCalcKTWithUmlage(false);
        // Every row shows, also one that is empty in the chosen period.
        m_project->PropertyObject().SetSuppressZeroRows(false);
        Registry().SetWindowFactory(&m_factory);
    }
    ~CubeWindowsTest() override
    {
        Registry().SetWindowFactory(nullptr);
        m_project.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TCalcTable& Registry() { return m_project->CalcTable(); }
    structure::TUmlageInfo OntoA() const { return {0, -1, finance::kVorgabenUmlageCostUnit, IdOf(m_a)}; }

    template <class T>
    void Store(const QString& name, const std::function<void(T&)>& set)
    {
        testsupport::StoreNewItem<T>(m_project->TransactionDB(), name, {true, true, false, false, false}, set);
    }

    void AddHandModel()
    {
        const std::vector<std::int32_t> assets = aburuntest::AddGroup(
            m_project->AssetRegister(),
            {QStringLiteral("Maschinen"), IdOf(m_fertigung), {0, -1, calc::kRestCostUnit, IdOf(m_a)}},
            {{QStringLiteral("Presse"), 48000, Month(7, 2002), Month(7, 2002), 48}});
        Store<finance::TFoerder>(QStringLiteral("Zuschuss"), [&](finance::TFoerder& subsidy) {
            subsidy.SetAmount(24000);
            subsidy.SetStartMonth(Month(7, 2002));
            subsidy.SetInvestment(assets[0]);
            subsidy.SetReleaseBasis(finance::TFoerder::kAtRate);
            subsidy.SetReleaseRate(0.25L);
            subsidy.SetBalanceTreatment(finance::TFoerder::kGrantIncome);
            subsidy.SetUmlage(OntoA());
        });
        Store<finance::TKredit>(QStringLiteral("Darlehen"), [&](finance::TKredit& loan) {
            loan.SetStartMonth(Month(1, 2002));
            loan.SetLoanType(finance::TKredit::kAnnuity);
            loan.SetInterval(0);
            loan.SetAnnualRate(0.06L);
            loan.SetAmount(100000);
            loan.SetTerm(2);
            loan.SetRepaymentBegin(Month(1, 2004));
            loan.SetUmlage(OntoA());
        });
    }

    template <class W>
    W* Show(int report)
    {
        Registry().RecalculationRequired();
        EXPECT_TRUE(Registry().CalculateTable(report));
        Registry().ShowTable(report);
        return dynamic_cast<W*>(Registry().NewestWindow(report));
    }

    // The listed names of a window's dimension, without units.
    static QStringList Names(const TDimObject& root)
    {
        QStringList names;
        for (int i = 0; i < root.CountListed(); ++i)
            names << Plain(root.ListedAt(i)->name);
        return names;
    }

    // Chooses the page element of that name in the window's box as the user
    // does, with the keys.
    static void Choose(TfrmAlea& window, const QString& dimension, const QString& element)
    {
        for (TAleaPanel* panel : window.Panels()) {
            TAleaBox* box = panel->Box();
            if (!box->Root() || box->Root()->name != dimension)
                continue;
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Home);
            for (int i = 0; i < box->count() && Plain(box->currentText()) != element; ++i)
                QTest::keyClick(box, Qt::Key_Down);
            ASSERT_EQ(Plain(box->currentText()), element) << dimension.toStdString();
            return;
        }
        FAIL() << "no page " << dimension.toStdString();
    }

    // What the grid shows in the row and column of those names, page by page
    // of the dimension given.
    static V Shown(TfrmAlea& window, const QString& row, const QString& column, const QString& pages)
    {
        V values;
        const QStringList rows = Names(*window.FindDimension(0));
        const QStringList columns = Names(*window.FindDimension(1));
        const int r = int(rows.indexOf(row)) + 1;
        const int c = int(columns.indexOf(column)) + 1;
        EXPECT_GT(r, 0) << row.toStdString() << " in " << rows.join(", ").toStdString();
        EXPECT_GT(c, 0) << column.toStdString() << " in " << columns.join(", ").toStdString();
        if (r == 0 || c == 0)
            return values;
        for (int p = 0; p < kPeriods; ++p) {
            const TDimObject* periods = nullptr;
            for (int key = 2; key < int(window.Dimensions().size()); ++key)
                if (window.FindDimension(key)->name == pages)
                    periods = window.FindDimension(key);
            if (!periods)
                break;
            Choose(window, pages, periods->ListedAt(p)->name);
            const TKumuFeld* table = window.ShownTable();
            values.push_back(table ? Cents(table->GetValue(r, c)) : 0);
        }
        return values;
    }

    testsupport::TempFolder m_folder;
    platform::ScriptedUiGuard m_ui;
    QMdiArea m_area;
    TReportWindowFactory m_factory{&m_area};
    std::unique_ptr<TProject> m_project;
    model::TNode* m_fertigung = nullptr;
    model::TNode* m_a = nullptr;
};

// The BAB lists the other costs and revenues that the run books on the cost
// centre, with their texts, under their folders, and shows their amounts
// (a revenue negative) on "Fertigung".
TEST_F(CubeWindowsTest, TheBABShowsTheOtherCostsAndRevenuesBookedOnACostCentre)
{
    AddHandModel();
    TfrmBABCube* window = Show<TfrmBABCube>(kReportBAB);
    ASSERT_TRUE(window);
    EXPECT_EQ(Names(*window->FindDimension(0)),
              (QStringList{"SUMME SONSTIGE KOSTEN/ERLÖSE", "SONSTIGE KOSTEN", "kalkulatorische Abschreibungen",
                           "kalkulatorische Zinsen", "SONSTIGE ERLÖSE", "Auflösung Fördermittel", "Umlagen",
                           "Umlage Allgemeine Kostenstellen", "Umlage Hilfskostenstellen"}));
    const QString perioden = QStringLiteral("Perioden");
    EXPECT_EQ(Shown(*window, "kalkulatorische Abschreibungen", "Fertigung", perioden), (V{6000, 12000, 12000}));
    EXPECT_EQ(Shown(*window, "kalkulatorische Zinsen", "Fertigung", perioden), (V{300, 600, 600}));
    EXPECT_EQ(Shown(*window, "SONSTIGE KOSTEN", "Fertigung", perioden), (V{6300, 12600, 12600}));
    EXPECT_EQ(Shown(*window, "Auflösung Fördermittel", "Fertigung", perioden), (V{-3000, -6000, -6000}));
    EXPECT_EQ(Shown(*window, "SONSTIGE ERLÖSE", "Fertigung", perioden), (V{-3000, -6000, -6000}));
    EXPECT_EQ(Shown(*window, "SUMME SONSTIGE KOSTEN/ERLÖSE", "Fertigung", perioden), (V{3300, 6600, 6600}));
}

// The cost-unit window lists the same kinds under "HERSTELLKOSTEN", with the
// loan's interest, which has no cost centre, and shows what A received.
TEST_F(CubeWindowsTest, TheCostUnitWindowShowsTheOtherCostsAndRevenuesOfACostUnit)
{
    AddHandModel();
    TfrmKTCube* window = Show<TfrmKTCube>(kReportKostentraeger);
    ASSERT_TRUE(window);
    const TDimObject* accounts = nullptr;
    for (const auto& root : window->Dimensions())
        if (root->kind == TKTKind::Accounts)
            accounts = root.get();
    ASSERT_TRUE(accounts);
    EXPECT_EQ(Names(*accounts),
              (QStringList{"GESAMT", "HERSTELLKOSTEN", "SUMME SONSTIGE KOSTEN/ERLÖSE", "SONSTIGE KOSTEN",
                           "kalkulatorische Abschreibungen", "kalkulatorische Zinsen", "Zinsen Fremdkapital",
                           "SONSTIGE ERLÖSE", "Auflösung Fördermittel"}));

    // Cost units down, periods across; the account is the page.
    const QString kostenarten = QStringLiteral("Kostenarten");
    auto shown = [&](const QString& account) {
        Choose(*window, kostenarten, account);
        const QStringList units = Names(*window->FindDimension(0));
        const int r = int(units.indexOf(QStringLiteral("A"))) + 1;
        V values;
        for (int c = 1; r > 0 && c <= kPeriods; ++c)
            values.push_back(Cents(window->ShownTable()->GetValue(r, c)));
        return values;
    };
    EXPECT_EQ(shown("kalkulatorische Abschreibungen"), (V{6000, 12000, 12000}));
    EXPECT_EQ(shown("kalkulatorische Zinsen"), (V{300, 600, 600}));
    EXPECT_EQ(shown("Zinsen Fremdkapital"), (V{6000, 6000, 3087.38}));
    EXPECT_EQ(shown("SONSTIGE KOSTEN"), (V{12300, 18600, 15687.38}));
    EXPECT_EQ(shown("Auflösung Fördermittel"), (V{-3000, -6000, -6000}));
    EXPECT_EQ(shown("HERSTELLKOSTEN"), (V{9300, 12600, 9687.38}));
    EXPECT_EQ(shown("GESAMT"), (V{9300, 12600, 9687.38}));
}

// ------------------------------------------------------------ onto a group

// A main cost centre whose structure costs go onto a cost-unit group, set in
// its dialog as the user does it: "Vertrieb" (a "Hauptkostenstelle") books
// "Gehälter", 22500 a year, and passes them on "auf Kostenträgergruppe ..."
// to "Gruppe M", whose distribution parameter "Maschinenstunden" is 100 on A
// and 300 on B. Saved and loaded, the run gives A a quarter, 5625 a year,
// and B the rest, 16875.
TEST_F(CubeWindowsTest, AMainCostCentreOntoACostUnitGroupIsSharedByItsDistributionParameter)
{
    using namespace structure;
    TPlanModel& model = *m_project;
    std::unique_ptr<TParam> made = model.KTParams().NewParam();
    made->SetName(QStringLiteral("Maschinenstunden"));
    TParam* hours = model.KTParams().AddParam(std::move(made));
    QString groupName;
    m_ui->inputs.push_back(QStringLiteral("Gruppe M"));
    ASSERT_TRUE(model.KTGroups().NewGroupe(groupName));
    TKTGroupe* group = model.KTGroups().GetGroupe(model.KTGroups().Count() - 1);
    group->SetParam(hours);
    TStrukt& units = model.Strukt(StructureKind::KT);
    model::TNode* b = units.AddChildNode(units.Root(), QStringLiteral("B"));
    for (auto [unit, value] : {std::pair{m_a, 100.0}, std::pair{b, 300.0}}) {
        TKTInhalt contents(model, unit);
        contents.SetGroupeId(group->GetId());
        structuretest::UseOwnValues(contents, 0, 0, V(kPeriods, value));
        contents.Commit();
    }

    TStrukt& centres = model.Strukt(StructureKind::KST);
    model::TNode* sales = centres.AddChildNode(centres.Root(), QStringLiteral("Vertrieb"));
    TStrukt& accounts = model.Strukt(StructureKind::KA);
    model::TNode* salaries = accounts.AddChildNode(accounts.FindNodeById(16), QString::fromUtf8("Gehälter"));
    {
        std::unique_ptr<TInhalt> contents = accounts.CreateContents(salaries);
        auto& account = dynamic_cast<TKAInhalt&>(*contents);
        account.SetAttrib(1); // takes part in the allocation
        account.Commit();
        model.Accounts().TakeFlags(account);
    }
    // Booked on "Vertrieb" with its own course, passed on as the cost
    // centre says ("wie Kostenstelle").
    std::unique_ptr<model::TAleaObject> object = model.Cube(kGKCube).GetPrototype()->Create();
    auto& item = dynamic_cast<TKAItem&>(*object);
    TTabInhalt::SetAccountItemUsed(model.Accounts(), item, kKAStructure, IdOf(salaries), true);
    item.SetKind(4);
    for (int slot = 0; slot < kVariSlotCount; ++slot)
        item.ChangeStatus(slot, TItemObject::kUsed | TItemObject::kModeLocal | TItemObject::kZDMode, true);
    model.Cube(kGKCube).SetObject({IdOf(sales), IdOf(salaries)}, object.get());
    const model::TAleaZD course(structuretest::TimeCourse(V(kPeriods, 22500)));
    model.Cube(kGKZDCube).SetObject({IdOf(sales), IdOf(salaries)}, &course);

    // The dialog: the option list, "···" and the pick list, OK.
    uitest::UseTestFolders();
    RegisterPickLists(m_ui.ui());
    auto openDialog = [&] {
        auto contents = std::make_unique<TKSTInhalt>(model, sales);
        auto dialog = std::make_unique<TfrmKSTInhalt>(nullptr, *contents, false);
        uitest::ShowActive(*dialog);
        return std::pair{std::move(contents), std::move(dialog)};
    };
    {
        auto [contents, dialog] = openDialog();
        auto* options = uitest::Child<QComboBox>(*dialog, "cboUmlage");
        ASSERT_EQ(options->count(), 4);
        options->setFocus();
        QTest::keyClick(options, Qt::Key_End);
        ASSERT_EQ(options->currentText(), QStringLiteral("auf Kostenträgergruppe ..."));
        uitest::WhenModal([](QWidget& list) {
            EXPECT_EQ(list.windowTitle(), QStringLiteral("Kostenträgergruppe auswählen"));
            auto* rows = uitest::Child<QListWidget>(list, "lboItems");
            const QList<QListWidgetItem*> found = rows->findItems(QStringLiteral("Gruppe M"), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(found[0]).center());
            QTest::mouseClick(uitest::Child<QPushButton>(list, "btnOK"), Qt::LeftButton);
        });
        QTest::mouseClick(uitest::Child<QPushButton>(*dialog, "btnUmlage"), Qt::LeftButton);
        uitest::ShowActive(*dialog);
        EXPECT_EQ(uitest::Child<QLabel>(*dialog, "lblParam")->text(), QStringLiteral("Gruppe M"));
        QTest::mouseClick(uitest::Child<QPushButton>(*dialog, "btnOK"), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_TRUE(m_ui->MessageTexts().isEmpty()) << m_ui->MessageTexts().join(" | ").toStdString();
    }
    const TKSTInhalt stored(model, sales);
    EXPECT_EQ(stored.GetUmlageArt(), 3);
    EXPECT_EQ(stored.GetUmlage().kind, kUmlageKTGroup);
    EXPECT_EQ(stored.GetUmlage().targetId, group->GetId());

    // Saved and loaded, the dialog shows the choice again.
    for (StructureKind kind : {StructureKind::KT, StructureKind::KST})
        model.Strukt(kind).SaveToProject();
    const std::int32_t salesId = IdOf(sales);
    for (StructureKind kind : {StructureKind::KT, StructureKind::KST})
        model.Strukt(kind).LoadFromProject();
    sales = centres.FindNodeById(salesId);
    ASSERT_TRUE(sales);
    {
        auto [contents, dialog] = openDialog();
        EXPECT_EQ(uitest::Child<QComboBox>(*dialog, "cboUmlage")->currentText(),
                  QStringLiteral("auf Kostenträgergruppe ..."));
        EXPECT_EQ(uitest::Child<QLabel>(*dialog, "lblParam")->text(), QStringLiteral("Gruppe M"));
        dialog->reject();
    }

    Registry().SetCalcKTWithUmlage(true);
    TfrmKTCube* window = Show<TfrmKTCube>(kReportKostentraeger);
    ASSERT_TRUE(window);
    Choose(*window, QStringLiteral("Kostenarten"), QString::fromUtf8("Gehälter"));
    const QStringList rows = Names(*window->FindDimension(0));
    auto shown = [&](const QString& unit) {
        const int r = int(rows.indexOf(unit)) + 1;
        EXPECT_GT(r, 0) << unit.toStdString() << " in " << rows.join(", ").toStdString();
        V values;
        for (int c = 1; r > 0 && c <= kPeriods; ++c)
            values.push_back(Cents(window->ShownTable()->GetValue(r, c)));
        return values;
    };
    EXPECT_EQ(shown(QStringLiteral("A")), V(kPeriods, 5625));
    EXPECT_EQ(shown(QStringLiteral("B")), V(kPeriods, 16875));
}

} // namespace
