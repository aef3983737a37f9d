// A project entered through the main window: loans (one restructured into a
// follow-up loan), a subsidy, a contribution and a current-account credit
// line through the lists and dialogs of "Finanzierung", the opening balance
// through the "&Bilanz" menu and the liquidity options through
// "&Liquiditätsplanung..."; saved, opened again and calculated. The planned
// balance sheet then balances in every period, its cash is the liquidity
// plan's closing cash, its result that of the profit and loss statement,
// and the restructured loan and its follow-up repay and pay
// interest as worked out by hand. Beside it: the statistics box and the
// arranging of minimised windows.
//
// The model: four business years 2002 to 2005, cost centre "Werkstatt",
// cost unit "A". Opening balance: old assets "Altanlagen" with a residual
// book value of 20000, written down 5000 a year; receivables 100000; cash
// 10000; subscribed capital 20000; revenue reserves 5000; provisions 5000,
// 1000 released in 2003; an addition of 2000 to the capital reserve in 2004;
// trade payables 100000, repaid in 2003, which takes the cash below 0 and
// draws on the credit line.
//
// "Umschuldung": instalments, 50000 at 6 %, yearly, 20 % a year (10000),
//   paid out 1/2002, restructured 1/2004 with the due repayment paid and a
//   fee of 400; Zm = 250. 1/2003 pays 3000, repays 10000 (R 40000, Zm 200).
//   1/2004 pays 2400, repays 10000: 30000 remain; the follow-up's 45000
//   differ from them, so the remainder is repaid in 1/2004.
//   Repaid 0, 10000, 40000, 0; paid 0, 3000, 2400, 0.
// "Anschluss" (the follow-up): instalments, 45000 at 4 %, yearly, 50 % a
//   year (22500), paid out 1/2004; Zm = 150. 1/2005 pays 1800, repays 22500.
//   Repaid 0, 0, 0, 22500; paid 0, 0, 0, 1800.

#include "app/mainform.h"
#include "quietoptions.h"

#include "balance/bilanz.h"
#include "balance/bilanzoptions.h"
#include "balance/liquiditaet.h"
#include "balance/ui/bilanzdlg.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "finance/beitrag.h"
#include "finance/foerder.h"
#include "finance/kkkredit.h"
#include "finance/kredit.h"
#include "finance/ui/vorgabendlg.h"
#include "finance/vorgabendb.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/ui/realedit.h"
#include "model/ui/timeform.h"
#include "model/ui/uitest.h"
#include "platform/scriptedui.h"
#include "shell/project.h"
#include "shell/watchit.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"
#include "support/balanceseries.h"
#include "support/financeedit.h"
#include "support/testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using structuretest::IdOf;
using V = std::vector<double>;
using TVariants = finance::TVorgabenObject::TVariants;
constexpr TVariants kAll{true, true, true, true, true};
constexpr int kPeriods = 4;

double Cents(long double v) { return std::round(double(v) * 100) / 100; }

void WhenModal(std::function<void(QWidget&)> act)
{
    uitest::WhenModal([act = std::move(act)](QWidget& dialog) {
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        act(dialog);
    });
}

void Activate(QWidget& dialog)
{
    // A dialog gets its buttons back when it is active again, which a closed
    // inner dialog leaves to the window system; offscreen nobody does it.
    QWidget* window = dialog.window();
    if (window->isActiveWindow())
        return;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}
void Press(QWidget& dialog, const char* button)
{
    Activate(dialog);
    if (auto* pushButton = uitest::Child<QPushButton>(dialog, button))
        pushButton->click();
}

void Type(QWidget& dialog, const char* field, const QString& text)
{
    Activate(dialog);
    auto* edit = uitest::Child<QLineEdit>(dialog, field);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

class BalanceWindowsTest : public ::testing::Test {
protected:
    BalanceWindowsTest()
    {
        uitest::UseTestFolders();
        model::RegisterTimeForm(platform::Ui());
        balance::RegisterBalanceDialogs(platform::Ui());
        finance::RegisterFinanceDialogs(platform::Ui());
    }
    ~BalanceWindowsTest() override { m_form.reset(); }

    app::TMainForm& Open()
    {
        m_form = std::make_unique<app::TMainForm>(apptest::QuietOptions(m_app.Path(), m_temp.Path()));
        m_form->show();
        return *m_form;
    }
    calc::TProject& Project() { return m_form->Project(); }
    void Trigger(const char* name) { uitest::Child<QAction>(*m_form, name)->trigger(); }

    // A new item of the kind, set up as its dialog does, stored in its table.
    template <class T>
    void Store(const QString& name, const std::function<void(T&)>& set)
    {
        testsupport::StoreNewItem<T>(Project().TransactionDB(), name, kAll, set);
    }

    void BuildStructure()
    {
        calc::TProject& project = Project();
        project.KalkKost().SetInterestMethod(model::kInterestMeanValue);
        structure::TStrukt& centres = project.Strukt(structure::StructureKind::KST);
        structure::TKSTInhalt centre(project, centres.AddChildNode(centres.Root(), QStringLiteral("Werkstatt")));
        centre.SetArt(structure::kKSTMain);
        centre.SetUmlageArt(0);
        centre.Commit();
        structure::TStrukt& units = project.Strukt(structure::StructureKind::KT);
        m_a = units.AddChildNode(units.Root(), QStringLiteral("A"));
        structure::TKTInhalt unit(project, m_a);
        unit.SetGroupeId(2);
        unit.Commit();
    }

    // The loan through "Finanzierung" > "Kredite", with its follow-up made in
    // the loan's page "Umschuldung".
    void EnterLoan()
    {
        const auto page = [](QWidget& dialog, const char* name) {
            auto* pages = uitest::Child<QTabWidget>(dialog, "pcoMain");
            pages->setCurrentWidget(uitest::Child<QWidget>(dialog, name));
        };
        const auto terms = [page](QWidget& dialog, const char* height, const char* rate, const char* repayment) {
            uitest::Child<QComboBox>(dialog, "cboKreditArt")->setCurrentIndex(1); // "Raten"
            page(dialog, "tbsDataAwa");
            Type(dialog, "HeightEdit", QString::fromUtf8(height));
            Type(dialog, "ZinsEdit", QString::fromUtf8(rate));
            uitest::Child<QComboBox>(dialog, "cboPeriArt")->setCurrentIndex(0);
            Type(dialog, "edtAnnuTilg", QString::fromUtf8(repayment));
        };
        uitest::WhenModal([page, terms](QWidget& list) {
            WhenModal([page, terms](QWidget& loan) {
                Type(loan, "NameEdit", QStringLiteral("Umschuldung"));
                terms(loan, "50000", "6", "20");
                page(loan, "tbsDateAwa");
                Type(loan, "edtDate", QStringLiteral("1/2002"));
                page(loan, "tbsUmschuld");
                Type(loan, "edtNewDate", QStringLiteral("1/2004"));
                WhenModal([terms](QWidget& next) {
                    Type(next, "NameEdit", QStringLiteral("Anschluss"));
                    auto* automatic = uitest::Child<QCheckBox>(next, "cbAutoHoehe");
                    if (automatic->isChecked())
                        automatic->click();
                    terms(next, "45000", "4", "50");
                    Press(next, "btnOK");
                });
                Press(loan, "btnNewKredit");
                Activate(loan);
                page(loan, "tbsUmschuld");
                auto* restructured = uitest::Child<QCheckBox>(loan, "chkUmSchuld");
                if (!restructured->isChecked())
                    restructured->click();
                Type(loan, "edtGebuehr", QStringLiteral("400"));
                auto* payRepayment = uitest::Child<QCheckBox>(loan, "chkPayTilgung");
                if (!payRepayment->isChecked())
                    payRepayment->click();
                Press(loan, "btnOK");
            });
            Press(list, "btnNew");
            list.close();
        });
        Trigger("meiKredite");
    }

    // The subsidy through "Finanzierung" > "Fördermittel": 24000 received in
    // 7/2002, released at 25 % a year as grant income.
    void EnterSubsidy()
    {
        uitest::WhenModal([](QWidget& list) {
            WhenModal([](QWidget& subsidy) {
                Type(subsidy, "edtName", QStringLiteral("Zuschuss"));
                Type(subsidy, "edtHeight", QStringLiteral("24000"));
                Type(subsidy, "edtDate", QStringLiteral("7/2002"));
                auto* pages = uitest::Child<QTabWidget>(subsidy, "pcoMain");
                auto* options = uitest::Child<QWidget>(subsidy, "tbsOptions");
                pages->setCurrentWidget(options);
                uitest::Child<QRadioButton>(subsidy, "rboUser")->setChecked(true);
                Type(*options, "edtPcnt", QStringLiteral("25"));
                uitest::Child<QComboBox>(subsidy, "cboBilanz")->setCurrentIndex(1);
                Press(subsidy, "btnOK");
            });
            Press(list, "btnNew");
            list.close();
        });
        Trigger("meiFoerdermittel");
    }

    // The contribution through "Finanzierung" > "Beiträge": 10000 falling due
    // in 4/2003, 60 % paid in 2003 and 40 % in 2004, grant income released in
    // the balance sheet at 10 % a year.
    void EnterContribution()
    {
        uitest::WhenModal([](QWidget& list) {
            WhenModal([](QWidget& contribution) {
                Type(contribution, "edtName", QStringLiteral("Anschlussbeitrag"));
                auto* pages = uitest::Child<QTabWidget>(contribution, "pcoMain");
                pages->setCurrentWidget(uitest::Child<QWidget>(contribution, "tbsFest"));
                Type(contribution, "edtHeightFest", QStringLiteral("10000"));
                Type(contribution, "edtDateFest", QStringLiteral("4/2003"));
                Type(contribution, "edtPeriod1", QStringLiteral("60"));
                Type(contribution, "edtPeriod2", QStringLiteral("40"));
                pages->setCurrentWidget(uitest::Child<QWidget>(contribution, "tbsBilanz"));
                uitest::Child<QComboBox>(contribution, "cboBeitragBilanz")->setCurrentIndex(finance::TFoerder::kGrantIncome);
                uitest::Child<QComboBox>(contribution, "cboBilanz")->setCurrentIndex(0);
                Type(contribution, "edtBilanz", QStringLiteral("10"));
                Press(contribution, "btnOK");
            });
            Press(list, "btnNew");
            list.close();
        });
        Trigger("meiBeitraege");
    }

    // The credit line through "Finanzierung" > "Kontokorrentkredite": its list,
    // "Neu" and the credit's dialog; then the update of the opening balance
    // from the data, which the command offers (Yes).
    void EnterCreditLine()
    {
        uitest::WhenModal([](QWidget& list) {
            WhenModal([](QWidget& credit) {
                Type(credit, "NameEdit", QStringLiteral("Kontokorrent"));
                Type(credit, "HeightEdit", QStringLiteral("50000"));
                Type(credit, "ZinsEdit", QStringLiteral("12"));
                uitest::Child<QComboBox>(credit, "cboPeriArt")->setCurrentIndex(2);
                Press(credit, "btnOK");
            });
            Press(list, "btnNew");
            list.close();
        });
        Trigger("meiKKKredite");
    }

    // Types the values of one period series into the period dialog.
    static void TypeSeries(QWidget& dialog, std::initializer_list<const char*> values)
    {
        int row = 1;
        for (const char* value : values)
            Type(dialog, qPrintable(QStringLiteral("Val%1Edit").arg(row++)), QString::fromUtf8(value));
    }

    // The opening balance through "&Bilanz" > "&Anfangsbilanz...".
    void EnterOpeningBalance()
    {
        m_ui->inputs = {QStringLiteral("Altanlagen")};
        WhenModal([](QWidget& dialog) {
            WhenModal([](QWidget& items) {
                uitest::Child<QComboBox>(items, "cboParam")->setCurrentIndex(0);
                Press(items, "btnNewGroupe");
                Type(items, "edtAHK", QStringLiteral("30000"));
                Type(items, "edtRBW", QStringLiteral("20000"));
                WhenModal([](QWidget& series) {
                    TypeSeries(series, {"5000", "5000", "5000", "5000"});
                    Press(series, "btnOK");
                });
                Press(items, "btnAVValues");
                Press(items, "btnOK");
            });
            Press(dialog, "ManualButton");
            Type(dialog, "GuthabenEdit", QStringLiteral("10000"));
            Type(dialog, "KapitalEdit", QStringLiteral("20000"));
            Type(dialog, "GewinnREdit", QStringLiteral("5000"));
            Type(dialog, "RueckEdit", QStringLiteral("5000"));
            WhenModal([](QWidget& provisions) {
                Type(provisions, "AEdit2", QStringLiteral("1000"));
                Press(provisions, "btnOK");
            });
            Press(dialog, "RSButton");
            WhenModal([](QWidget& reserve) {
                Type(reserve, "ZEdit3", QStringLiteral("2000"));
                Press(reserve, "btnOK");
            });
            Press(dialog, "KRButton");
            Type(dialog, "ForderEdit", QStringLiteral("100000"));
            Type(dialog, "VBKLieferEdit", QStringLiteral("100000"));
            WhenModal([](QWidget& repayments) {
                TypeSeries(repayments, {"0", "100000"});
                Press(repayments, "btnOK");
            });
            Press(dialog, "VBKButton");
            EXPECT_EQ(uitest::Child<QLabel>(dialog, "AktivaLabel")->text(), QStringLiteral("130.000,00"));
            EXPECT_EQ(uitest::Child<QLabel>(dialog, "PassivaLabel")->text(), QStringLiteral("130.000,00"));
            Press(dialog, "btnOK");
        });
        Trigger("meiAnfangsbilanz");
    }

    V Row(int report, int row)
    {
        V values;
        calc::TKumuFeld* table = Project().CalcTable().Results().Table(report);
        for (int column = 1; table && row >= 1 && row <= table->GetRowCount() && column <= kPeriods; ++column)
            values.push_back(Cents(table->GetValue(row, column)));
        return values;
    }
    V NamedRow(int report, const QString& name)
    {
        calc::TKumuFeld* table = Project().CalcTable().Results().Table(report);
        for (int row = 1; table && row <= table->GetRowCount(); ++row)
            if (table->GetRowObject(row)->GetName().startsWith(name))
                return Row(report, row);
        return {};
    }
    int LastRow(int report)
    {
        calc::TKumuFeld* table = Project().CalcTable().Results().Table(report);
        return table ? table->GetRowCount() : 0;
    }

    platform::ScriptedUiGuard m_ui;
    testsupport::TempFolder m_app;
    testsupport::TempFolder m_temp;
    testsupport::TempFolder m_files;
    std::unique_ptr<app::TMainForm> m_form;
    model::TNode* m_a = nullptr;
};

TEST_F(BalanceWindowsTest, ProjectEnteredThroughTheWindowsBalancesInEveryPeriod)
{
    Open();
    WhenModal([](QWidget& dialog) {
        uitest::Child<QComboBox>(dialog, "PeriodBox")->setCurrentIndex(model::kPeriodYear);
        auto* count = uitest::Child<QLineEdit>(dialog, "AnzahlEdit");
        count->setFocus();
        count->selectAll();
        QTest::keyClicks(count, QString::number(kPeriods));
        QTest::keyClick(count, Qt::Key_Tab);
        uitest::Child<QPushButton>(dialog, "btnOK")->click();
    });
    Trigger("TimeMenuItem");
    ASSERT_EQ(Project().Time().GetPeriodCount(), kPeriods);
    BuildStructure();
    EnterLoan();
    EnterSubsidy();
    EnterContribution();
    EnterCreditLine();
    EnterOpeningBalance();
    WhenModal([](QWidget& dialog) {
        QTest::mouseClick(uitest::Child<QRadioButton>(dialog, "rbCredit"), Qt::LeftButton);
        Press(dialog, "btnOK");
    });
    Trigger("meiLiqui");
    ASSERT_EQ(Project().LiquiOptions().GetAusgleich(), balance::TLiquiditaet::kAusgleichCredit);

    // Saved, and opened again in a fresh program.
    const QString path = m_files.File(QStringLiteral("bilanz.tvr"));
    m_ui->fileNames = {path};
    uitest::Child<QAction>(*m_form, "FileSaveAsItem")->trigger();
    ASSERT_TRUE(QFileInfo(path).isFile()) << m_ui->MessageTexts().join(QLatin1Char('\n')).toStdString();
    m_form->close();
    m_form.reset();
    Open();
    m_ui->fileNames = {path};
    Trigger("FileOpenItem");
    ASSERT_EQ(m_form->Files().FileName(), QStringLiteral("bilanz.tvr"));
    const balance::TBilanz& opening = Project().Bilanz();
    EXPECT_EQ(opening.GetGuthaben(), 10000);
    EXPECT_EQ(opening.GetSachanlagen(1), 20000);
    ASSERT_EQ(opening.Options().AfaObjects().size(), 1u);

    // The variant the options were entered in is the one calculated.
    Project().Vari().SetCalcSet(std::uint8_t(1u << Project().Vari().GetCurrentSlot()));
    Project().Vari().NormalizeCalcSet();
    Project().CalcTable().RecalculationRequired();
    ASSERT_TRUE(Project().CalcTable().CalculateTable(calc::kReportBAB));

    const V assets = Row(calc::kReportPlanbilanz, 1);
    ASSERT_EQ(assets.size(), std::size_t(kPeriods));
    EXPECT_EQ(assets, Row(calc::kReportPlanbilanz, 12)) << "AKTIVA = PASSIVA";
    EXPECT_EQ(Row(calc::kReportPlanbilanz, 11), Row(calc::kReportLiquiditaet, LastRow(calc::kReportLiquiditaet)))
        << "Guthaben = closing cash";
    EXPECT_EQ(Row(calc::kReportPlanbilanz, 19), Row(calc::kReportGuV, 1)) << "Überschuß = GEWINN/VERLUST";
    // Repaying the trade payables drew on the credit line in 2003.
    EXPECT_GT(Row(calc::kReportLiquiditaet, 3)[1], 0);

    // The subsidy of its dialog was received once.
    EXPECT_EQ(NamedRow(calc::kReportFoerdermittel, QStringLiteral("Zuschuss")), (V{24000, 0, 0, 0}));
    EXPECT_EQ(NamedRow(calc::kReportBeitraege, QStringLiteral("Anschlussbeitrag")), (V{0, 6000, 4000, 0}));
    EXPECT_EQ(NamedRow(calc::kReportTilgungsplan, QStringLiteral("Umschuldung")), (V{0, 10000, 40000, 0}));
    EXPECT_EQ(NamedRow(calc::kReportTilgungsplan, QStringLiteral("Anschluss")), (V{0, 0, 0, 22500}));
    EXPECT_EQ(NamedRow(calc::kReportZinsplan, QStringLiteral("Umschuldung")), (V{0, 3000, 2400, 0}));
    EXPECT_EQ(NamedRow(calc::kReportZinsplan, QStringLiteral("Anschluss")), (V{0, 0, 0, 1800}));
}

// "Statistik" counts the project's entries; "Symbole anordnen" lines the
// minimised windows up along the bottom of the window area.
TEST_F(BalanceWindowsTest, StatisticsCountAndMinimisedWindowsLineUp)
{
    app::TMainForm& form = Open();
    const int before = form.CountProjectEntries(0);
    Store<finance::TFoerder>(QStringLiteral("Zuschuss"), [](finance::TFoerder& subsidy) { subsidy.SetAmount(1); });
    EXPECT_EQ(form.CountProjectEntries(2), before + 3);
    Trigger("meiStatistik");
    ASSERT_FALSE(m_ui->messages.empty());
    EXPECT_TRUE(m_ui->messages.back().text.endsWith(
        QStringLiteral("Anzahl Einträge gesamt : %1").arg(form.CountProjectEntries(0))));

    const QList<QMdiSubWindow*> windows = form.MdiArea()->subWindowList();
    ASSERT_GE(windows.size(), 2);
    for (QMdiSubWindow* window : windows) {
        window->showMinimized();
        window->move(37, 11);
    }
    form.ArrangeIcons();
    const int bottom = form.MdiArea()->viewport()->rect().bottom() + 1;
    EXPECT_EQ(windows[0]->geometry().bottom() + 1, bottom);
    EXPECT_EQ(windows[0]->x(), 0);
    EXPECT_EQ(windows[1]->x(), windows[0]->width());
}

// A line's command of the "&Bilanz" menu applies what its dialog changed at
// once, as one change; a dialog closed without a change or cancelled leaves
// the project unchanged.
TEST_F(BalanceWindowsTest, LineCommandsApplyTheirDialogAtOnce)
{
    Open();
    balance::TBilanz& opening = Project().Bilanz();
    testsupport::ApplyBalance(opening, [](balance::TBilanzValues& v) { v.rueckstellungen.value = 800; });
    testsupport::ClearWatchFlags(Project().Watcher());
    QSignalSpy status(&Project().Watcher(), &shell::TWatchIt::statusChanged);
    WhenModal([](QWidget& dialog) { Press(dialog, "btnOK"); });
    Trigger("meiRueckstellungen");
    EXPECT_EQ(Project().Watcher().Flags(), 0);

    WhenModal([](QWidget& dialog) {
        Type(dialog, "AEdit1", QStringLiteral("300"));
        Press(dialog, "btnCancel");
    });
    Trigger("meiRueckstellungen");
    EXPECT_EQ(opening.GetRSAufloesung(0), 0);
    EXPECT_EQ(Project().Watcher().Flags(), 0);
    EXPECT_EQ(status.count(), 0);

    WhenModal([](QWidget& dialog) {
        Type(dialog, "AEdit1", QStringLiteral("300"));
        Press(dialog, "btnOK");
    });
    Trigger("meiRueckstellungen");
    EXPECT_EQ(opening.GetRSAufloesung(0), 300);
    EXPECT_TRUE(Project().Watcher().GetDataChanged());
    EXPECT_EQ(status.count(), 1);
}

} // namespace
