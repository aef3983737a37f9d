// The opening balance dialog and its items dialog, opened through
// TBilanz::Edit as the main window opens them, and the liquidity options;
// beside them every balance dialog of a write-protected project.

#include "balance/bilanzoptions.h"
#include "balance/bilanzpos.h"
#include "balance/liquiditaet.h"
#include "balance/ui/bilanzdlg.h"
#include "balance/ui/biloptionsdlg.h"
#include "platform/ui/xprint.h"
#include "structure/ktgroups.h"

#include "support/balanceseries.h"

#include "balancetest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>

namespace {

using balancetest::DialogFixture;
using uitest::Child;

class BilanzDlgTest : public DialogFixture {
protected:
    QString Label(QWidget& dialog, const char* name) { return Child<QLabel>(dialog, name)->text(); }

    // A loan "Altkredit" of the opening balance with its remaining debt.
    void OneLoan(platform::Extended restschuld)
    {
        auto loan = std::make_unique<balance::TKreditObject>(m_project.get());
        loan->SetName(QStringLiteral("Altkredit"));
        loan->SetRestschuld(restschuld);
        Bilanz().Options().List(balance::TBilanzListKind::Kredit).Add(std::move(loan));
        testsupport::ClearWatchFlags(Watcher());
    }
    balance::TBilanzList& Loans() { return Bilanz().Options().List(balance::TBilanzListKind::Kredit); }
};

// Typing updates the totals at once (a negative one in red); OK on sides
// that differ asks, No keeps the dialog open with the focus on the financial
// assets, Yes commits and reports the change.
TEST_F(BilanzDlgTest, TotalsFollowTheTypingAndAnUnbalancedSheetIsConfirmed)
{
    m_ui->answers = {platform::MbNo, platform::MbYes};
    WhenShown([&](QWidget& dialog) {
        EXPECT_TRUE(dialog.windowTitle().startsWith(QStringLiteral("Anfangsbilanz per ")));
        Type(dialog, "GuthabenEdit", QStringLiteral("1000"));
        EXPECT_EQ(Label(dialog, "AktivaLabel"), QStringLiteral("1.000,00"));
        EXPECT_EQ(Label(dialog, "UVLabel"), QStringLiteral("1.000,00"));
        Type(dialog, "JahrEdit", QStringLiteral("-250"));
        EXPECT_EQ(Label(dialog, "EigenLabel"), QStringLiteral("-250,00"));
        EXPECT_TRUE(Child<QLabel>(dialog, "EigenLabel")->styleSheet().contains(QStringLiteral("red")));
        Press(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(dialog, "edtAV_II"));
        Press(dialog, "btnOK");
    });
    EXPECT_TRUE(Bilanz().Edit());
    EXPECT_EQ(m_ui->messages.size(), 2u);
    EXPECT_EQ(Bilanz().GetGuthaben(), 1000);
    EXPECT_EQ(Bilanz().GetJahresueberschuss(), -250);
    EXPECT_TRUE(Watcher().GetDataChanged());
}

// Opening and cancelling changes nothing, not even a value the fields show
// rounded; Cancel reverts what was typed and what the items put into the
// manual slots, while the items themselves stay as the items dialog left
// them.
TEST_F(BilanzDlgTest, CancelLeavesTheProjectAsItWas)
{
    testsupport::ApplyBalance(Bilanz(), [](balance::TBilanzValues& v) { v.guthaben = 1000.004L; });
    OneLoan(3000);
    WhenShown([&](QWidget& dialog) { Press(dialog, "btnCancel"); });
    EXPECT_FALSE(Bilanz().Edit());
    EXPECT_EQ(Bilanz().GetGuthaben(), 1000.004L);
    EXPECT_FALSE(Watcher().GetDataChanged());
    EXPECT_FALSE(Watcher().GetNeedsRecalc());

    WhenShown([&](QWidget& dialog) {
        Type(dialog, "RueckEdit", QStringLiteral("70"));
        WhenShown([](QWidget& items) { Press(items, "btnOK"); });
        Press(dialog, "ManualButton");
        EXPECT_EQ(Label(dialog, "lblVBK"), QStringLiteral("3.000,00"));
        Press(dialog, "btnCancel");
    });
    EXPECT_FALSE(Bilanz().Edit());
    EXPECT_EQ(Bilanz().GetRueckstellungen(), 0);
    EXPECT_EQ(Bilanz().GetVBKKreditinstitute(1), 0);
    EXPECT_EQ(Loans().Count(), 1);
}

// The dialog edits its own value: while it is open the balance stays as it
// was and no position takes an undo copy; "Abbrechen" changes and marks
// nothing; OK applies what was typed once, with one status.
TEST_F(BilanzDlgTest, TypingChangesOnlyTheDialogsValueUntilOk)
{
    QSignalSpy status(&Watcher(), &shell::TWatchIt::statusChanged);
    const auto type = [&](QWidget& dialog) {
        Type(dialog, "GuthabenEdit", QStringLiteral("1000"));
        Type(dialog, "GewinnVEdit", QStringLiteral("1000"));
        EXPECT_EQ(Label(dialog, "AktivaLabel"), QStringLiteral("1.000,00"));
        EXPECT_EQ(Bilanz().GetGuthaben(), 0);
        EXPECT_EQ(status.count(), 0);
    };
    WhenShown([&](QWidget& dialog) {
        type(dialog);
        Press(dialog, "btnCancel");
    });
    EXPECT_FALSE(Bilanz().Edit());
    EXPECT_EQ(Bilanz().GetGuthaben(), 0);
    EXPECT_EQ(Bilanz().GetGewinnvortrag(), 0);
    EXPECT_EQ(Watcher().Flags(), 0);
    EXPECT_EQ(status.count(), 0);

    WhenShown([&](QWidget& dialog) {
        type(dialog);
        Press(dialog, "btnOK");
    });
    EXPECT_TRUE(Bilanz().Edit());
    EXPECT_EQ(Bilanz().GetGuthaben(), 1000);
    EXPECT_EQ(Bilanz().GetGewinnvortrag(), 1000);
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(Watcher().Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
    EXPECT_TRUE(m_ui->messages.empty());
}

// A line's dialog opened from the opening balance shows what the dialog
// holds (the provisions just typed) and changes only the dialog's value;
// Cancel of the opening balance then leaves the line as it was, OK takes
// both.
TEST_F(BilanzDlgTest, ALineDialogChangesOnlyTheDialogsValue)
{
    const auto release = [&](QWidget& dialog) {
        Type(dialog, "RueckEdit", QStringLiteral("1000"));
        WhenShown([&](QWidget& provisions) {
            EXPECT_EQ(Shown(provisions, "ValEdit"), QStringLiteral("1.000,00"));
            Type(provisions, "AEdit1", QStringLiteral("400"));
            Press(provisions, "btnOK");
        });
        Press(dialog, "RSButton");
        EXPECT_EQ(Bilanz().GetRSAufloesung(0), 0);
    };
    WhenShown([&](QWidget& dialog) {
        release(dialog);
        Press(dialog, "btnCancel");
    });
    EXPECT_FALSE(Bilanz().Edit());
    EXPECT_EQ(Bilanz().GetRSAufloesung(0), 0);
    EXPECT_EQ(Bilanz().GetRueckstellungen(), 0);
    EXPECT_EQ(Watcher().Flags(), 0);

    m_ui->answers = {platform::MbYes}; // the sides differ
    WhenShown([&](QWidget& dialog) {
        release(dialog);
        Press(dialog, "btnOK");
    });
    EXPECT_TRUE(Bilanz().Edit());
    EXPECT_EQ(Bilanz().GetRSAufloesung(0), 400);
    EXPECT_EQ(Bilanz().GetRueckstellungen(), 1000);
}

// Provisions typed below their stored release break the provisions' own
// rule: OK shows its message with the field in front and keeps the dialog
// open, the balance unchanged; a covering value passes.
TEST_F(BilanzDlgTest, AnOpeningValueBelowItsReleasesIsRefusedOnOk)
{
    testsupport::ApplyBalance(Bilanz(), [](balance::TBilanzValues& v) {
        v.rueckstellungen.value = 1000;
        v.rueckstellungen.aufloesung.SetItem(0, 400);
        v.guthaben = 1000;
    });
    testsupport::ClearWatchFlags(Watcher());
    m_ui->answers = {platform::MbYes}; // the sides differ
    WhenShown([&](QWidget& dialog) {
        Type(dialog, "RueckEdit", QStringLiteral("300"));
        Press(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_ui->messages.back().text,
                  QStringLiteral("Die Auflösung in Periode 1 ist größer als der Stand der Rückstellungen."));
        EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(dialog, "RueckEdit"));
        EXPECT_EQ(Bilanz().GetRueckstellungen(), 1000);
        EXPECT_EQ(Watcher().Flags(), 0);
        Type(dialog, "RueckEdit", QStringLiteral("400"));
        m_ui->answers = {platform::MbYes};
        Press(dialog, "btnOK");
    });
    EXPECT_TRUE(Bilanz().Edit());
    EXPECT_EQ(Bilanz().GetRueckstellungen(), 400);
}

// Ctrl with "Werte aus Vorgangsdatenbank aktualisieren" only reports: an
// empty project shows zero in all five lines.
TEST_F(BilanzDlgTest, ReconciliationReportsAndChangesNothing)
{
    WhenShown([&](QWidget& dialog) {
        QTest::mouseClick(Child<QPushButton>(dialog, "CalcButton"), Qt::LeftButton, Qt::ControlModifier);
        Press(dialog, "btnOK");
    });
    EXPECT_TRUE(Bilanz().Edit());
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text, QStringLiteral("AHK Gesamt     : 0,00\r./. FM Gesamt  : 0,00\r"
                                                     "./. BE Gesamt  : 0,00\r./. VBK Gesamt : 0,00\r\r"
                                                     "= Differenz    : 0,00"));
    EXPECT_FALSE(Watcher().GetDataChanged());
}

// The items dialog: a new item needs a name; deleting asks, and after a
// delete Cancel leaves the list while OK marks the project changed even
// with nothing else edited. OK takes the loans' debt into the manual slot.
TEST_F(BilanzDlgTest, ItemsAreAddedAndDeletedOnlyOnOk)
{
    OneLoan(3000);
    m_ui->inputs = {QString(), QStringLiteral("Darlehen B")};
    m_ui->answers = {platform::MbNo, platform::MbYes};
    WhenShown([&](QWidget& dialog) {
        WhenShown([&](QWidget& items) {
            Child<QComboBox>(items, "cboParam")->setCurrentIndex(balance::TfrmBilOptions::kKredit);
            auto* list = Child<QComboBox>(items, "cboKredit");
            Press(items, "btnNewKredit"); // empty name: nothing
            EXPECT_EQ(list->count(), 1);
            Press(items, "btnNewKredit");
            ASSERT_EQ(list->count(), 2);
            Type(items, "edtVBK", QStringLiteral("900"));
            Type(items, "edtStart", QStringLiteral("800"));
            list->setCurrentIndex(0);
            Press(items, "btnDelKredit"); // No: kept
            EXPECT_EQ(list->count(), 2);
            Press(items, "btnDelKredit");
            EXPECT_EQ(list->count(), 1);
            Press(items, "btnCancel");
        });
        Press(dialog, "ManualButton");
        EXPECT_EQ(Loans().Count(), 1);
        EXPECT_FALSE(Watcher().GetDataChanged());

        m_ui->answers = {platform::MbYes};
        WhenShown([&](QWidget& items) {
            Child<QComboBox>(items, "cboParam")->setCurrentIndex(balance::TfrmBilOptions::kKredit);
            Press(items, "btnDelKredit");
            Press(items, "btnOK");
        });
        Press(dialog, "ManualButton");
        EXPECT_EQ(Loans().Count(), 0);
        EXPECT_TRUE(Watcher().GetDataChanged());
        EXPECT_TRUE(Watcher().GetNeedsRecalc());
        Press(dialog, "btnCancel");
    });
    Bilanz().Edit();
}

// Mode 2 and a take-over of 40 % reach the options through the setters;
// Cancel writes nothing.
TEST_F(BilanzDlgTest, LiquidityOptionsAreWrittenOnOk)
{
    balance::TLiquiditaet& options = m_project->LiquiOptions();
    WhenShown([&](QWidget& dialog) {
        EXPECT_FALSE(Child<model::TRealEdit>(dialog, "edtTakePcnt")->isEnabled());
        QTest::mouseClick(Child<QRadioButton>(dialog, "rbCredit"), Qt::LeftButton);
        Child<QCheckBox>(dialog, "chkTake")->setChecked(true);
        Type(dialog, "edtTakePcnt", QStringLiteral("40"));
        Press(dialog, "btnCancel");
    });
    EXPECT_FALSE(options.Edit());
    EXPECT_EQ(options.GetAusgleich(), 0);

    WhenShown([&](QWidget& dialog) {
        QTest::mouseClick(Child<QRadioButton>(dialog, "rbCredit"), Qt::LeftButton);
        Child<QCheckBox>(dialog, "chkTake")->setChecked(true);
        Type(dialog, "edtTakePcnt", QStringLiteral("40"));
        Press(dialog, "btnOK");
    });
    EXPECT_TRUE(options.Edit());
    EXPECT_EQ(options.GetAusgleich(), balance::TLiquiditaet::kAusgleichCredit);
    EXPECT_TRUE(options.GetUebernahme());
    EXPECT_EQ(options.GetUebernahmeAnteil(), 0.4L);
}

// A write-protected project: every dialog of the balance shows its data
// with OK disabled, and the items dialog also its change buttons.
TEST_F(BilanzDlgTest, WriteProtectedProjectRefusesEveryChange)
{
    Watcher().SetWriteAllowed(false);
    const auto okDisabled = [](QWidget& dialog) {
        EXPECT_FALSE(uitest::Child<QPushButton>(dialog, "btnOK")->isEnabled()) << qPrintable(dialog.objectName());
        Press(dialog, "btnCancel");
    };
    for (int id : {balance::kIdFinanzanlagen, balance::kIdUV, balance::kIdErzeugnisse, balance::kIdForderungen,
                   balance::kIdGezeichnetesKapital, balance::kIdAllgRuecklage, balance::kIdRueckstellungen,
                   balance::kIdKreditinstituteManual}) {
        SCOPED_TRACE(id);
        WhenShown(okDisabled);
        EXPECT_FALSE(Bilanz().EditPosition(id));
    }
    WhenShown(okDisabled);
    EXPECT_FALSE(m_project->LiquiOptions().Edit());
    WhenShown([&](QWidget& dialog) {
        EXPECT_FALSE(Child<QPushButton>(dialog, "btnOK")->isEnabled());
        WhenShown([&](QWidget& items) {
            for (const char* name : {"btnOK", "btnNewGroupe", "btnDelGroupe", "btnChangeGroupe", "btnNewFM",
                                     "btnDelFM", "btnChangeFM", "btnNewBE", "btnDelBE", "btnChangeBE",
                                     "btnNewKredit", "btnDelKredit", "btnChangeKredit"})
                EXPECT_FALSE(Child<QPushButton>(items, name)->isEnabled()) << name;
            Press(items, "btnCancel");
        });
        Press(dialog, "ManualButton");
        Press(dialog, "btnCancel");
    });
    EXPECT_FALSE(Bilanz().Edit());
    EXPECT_FALSE(Watcher().GetDataChanged());
}

// "Drucken" prints the sheet on one landscape page of the default printer
// and changes nothing.
TEST_F(BilanzDlgTest, PrintMakesOnePageAndChangesNothing)
{
    const QString pdf = m_folder.File(QStringLiteral("bilanz.pdf"));
    platform::ui::PrinterBackend previous = platform::ui::SetPrinterBackend(
        {[] { return 1; }, [pdf](QPrinter& printer, int) {
             printer.setOutputFormat(QPrinter::PdfFormat);
             printer.setOutputFileName(pdf);
         }});
    testsupport::ApplyBalance(Bilanz(), [](balance::TBilanzValues& v) { v.guthaben = 1000; });
    testsupport::ClearWatchFlags(Watcher());
    // The main window names the open project through its window file path.
    QWidget mainWindow;
    mainWindow.setWindowFilePath(m_folder.File(QStringLiteral("Firma 2027.tvr")));
    WhenShown([&](QWidget& dialog) {
        auto* form = dynamic_cast<balance::TfrmBilanz*>(&dialog);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->PrintTitle(),
                  QStringLiteral("Firma 2027.tvr : ") + dialog.windowTitle() + QStringLiteral(" in ") +
                      m_project->CurrencyUnit());
        Press(dialog, "btnPrint");
        Press(dialog, "btnCancel");
    });
    Bilanz().Edit();
    platform::ui::SetPrinterBackend(std::move(previous));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString bytes = QString::fromLatin1(file.readAll());
    EXPECT_EQ(bytes.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))), 1);
    EXPECT_FALSE(Watcher().GetDataChanged());
    EXPECT_EQ(Bilanz().GetGuthaben(), 1000);
}

// The imputed interest on current assets: choosing "keine Umlage" after a
// group clears kind and target, and OK gives the group's use back.
TEST_F(BilanzDlgTest, InterestApportionmentDropsItsGroupOnOk)
{
    structure::TKTGroupe* group = m_project->KTGroups().GetGroupe(0);
    ASSERT_NE(group, nullptr);
    const balance::TUV& currentAssets = Bilanz().GetAktiva().UV();
    testsupport::ApplyBalance(Bilanz(),
                              [&](balance::TBilanzValues& v) { v.zinsen.umlage = {0, -1, 3, group->GetId()}; });
    const std::int32_t uses = group->GetUseCount();
    WhenShown([&](QWidget& dialog) {
        EXPECT_EQ(Child<QLabel>(dialog, "lblUmlage")->text(), group->GetName());
        Child<QComboBox>(dialog, "cboUmlage")->setCurrentIndex(0);
        EXPECT_TRUE(Child<QLabel>(dialog, "lblUmlage")->text().isEmpty());
        Type(dialog, "edtPcnt", QStringLiteral("30"));
        Press(dialog, "btnOK");
    });
    ASSERT_TRUE(Bilanz().EditPosition(balance::kIdUV));
    EXPECT_EQ(currentAssets.GetUmlage().kind, 0);
    EXPECT_EQ(currentAssets.GetUmlage().targetId, -1);
    EXPECT_EQ(currentAssets.GetUmlage().percentage, 0.3L);
    EXPECT_EQ(group->GetUseCount(), uses - 1);
}

// The items are edited as one value: OK applies it once (one status), and a
// broken rule keeps the dialog open at the item's field with the message,
// changing nothing.
TEST_F(BilanzDlgTest, ItemsApplyOnceAndRefuseANegativeAmount)
{
    OneLoan(3000);
    WhenShown([&](QWidget& dialog) {
        WhenShown([&](QWidget& items) {
            Child<QComboBox>(items, "cboParam")->setCurrentIndex(balance::TfrmBilOptions::kKredit);
            Type(items, "edtVBK", QStringLiteral("-5"));
            Press(items, "btnOK");
            EXPECT_TRUE(items.isVisible());
            ASSERT_EQ(m_ui->messages.size(), 1u);
            EXPECT_EQ(m_ui->messages[0].text, QStringLiteral("\"Altkredit\": Ein Betrag darf nicht negativ sein."));
            EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(items, "edtVBK"));
            EXPECT_EQ(Loans().Item(0)->GetBetrag(), 0);
            EXPECT_FALSE(Watcher().GetDataChanged());

            QSignalSpy status(&Watcher(), &shell::TWatchIt::statusChanged);
            Type(items, "edtVBK", QStringLiteral("5000"));
            Type(items, "edtStart", QStringLiteral("2500"));
            Press(items, "btnOK");
            EXPECT_EQ(status.count(), 1);
        });
        Press(dialog, "ManualButton");
        Press(dialog, "btnCancel");
    });
    Bilanz().Edit();
    ASSERT_EQ(Loans().Count(), 1);
    EXPECT_EQ(Loans().Item(0)->GetBetrag(), 5000);
    EXPECT_EQ(dynamic_cast<balance::TKreditObject*>(Loans().Item(0))->GetRestschuld(), 2500);
    EXPECT_TRUE(Watcher().GetNeedsRecalc());
}

// The liquidity options are one value: three changed fields mark once, and
// a take-over share above 100 % is refused with the field in front.
TEST_F(BilanzDlgTest, LiquidityOptionsApplyOnceAndKeepTheShareInRange)
{
    balance::TLiquiditaet& options = m_project->LiquiOptions();
    WhenShown([&](QWidget& dialog) {
        QTest::mouseClick(Child<QRadioButton>(dialog, "rbCredit"), Qt::LeftButton);
        Child<QCheckBox>(dialog, "chkTake")->setChecked(true);
        Type(dialog, "edtTakePcnt", QStringLiteral("150"));
        Press(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_ui->MessageTexts(),
                  QStringList{QStringLiteral("Der Anteil der übernommenen Werte muss zwischen 0 und 100 % liegen.")});
        EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(dialog, "edtTakePcnt"));
        EXPECT_EQ(options.GetAusgleich(), 0);
        Type(dialog, "edtTakePcnt", QStringLiteral("40"));
        Press(dialog, "btnOK");
    });
    QSignalSpy status(&Watcher(), &shell::TWatchIt::statusChanged);
    EXPECT_TRUE(options.Edit());
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(options.GetAusgleich(), balance::TLiquiditaet::kAusgleichCredit);
    EXPECT_EQ(options.GetUebernahmeAnteil(), 0.4L);
}

// On a write-protected project the opening balance's fields only show what
// is typed: nothing is asked, warned or written.
TEST_F(BilanzDlgTest, TypingIntoAProtectedBalanceAsksNothing)
{
    Watcher().SetWriteAllowed(false);
    WhenShown([&](QWidget& dialog) {
        Type(dialog, "GuthabenEdit", QStringLiteral("1000"));
        QCoreApplication::processEvents();
        Press(dialog, "btnCancel");
    });
    EXPECT_FALSE(Bilanz().Edit());
    EXPECT_TRUE(m_ui->messages.empty());
    EXPECT_EQ(Bilanz().GetGuthaben(), 0);
}

} // namespace
