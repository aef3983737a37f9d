// The loan dialog driven as a user drives it: a loan entered through the
// list dialog is saved in the transaction database and, read back, gives the
// schedule worked out by hand to the cent; the coupled fields follow each
// other; the month rules; follow-up loans; Cancel and a write-protected
// project change nothing.

#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/kredit.h"
#include "finance/ui/kreditdlg.h"
#include "finance/ui/umlagepage.h"
#include "model/tree.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "model/horizon.h"
#include "model/ui/fieldhint.h"
#include "model/ui/realedit.h"
#include "model/ui/timeedit.h"

#include "financeuitest.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>

#include <cmath>
#include <map>
#include <vector>

using namespace finance;
using namespace financeuitest;

namespace {

using V = std::vector<double>;

// Rounds to whole cents, halves away from zero, so results can be compared without a tolerance:
// dividing a whole number of cents by 100 gives the same double as a literal such as 54543.69.
double Cents(Extended v)
{
    return std::round(double(v) * 100) / 100;
}

// Drives the loan dialog and checks both the values it writes and the schedule they lead to.
// NewLoan supplies a ready loan for tests of single rules, while BookPlans runs a calculation pass
// and returns the booked rows. The form keeps its edits in a value of its own, read through
// EditedValues, and the loan changes with OK, so several tests compare the two while the dialog is
// open.
class KreditDlgTest : public FinanceDlgTest {
protected:
    // The database is set to loans for the whole test, so NewItem and the list dialog both work on
    // that kind.
    KreditDlgTest() { Db().SetKind(TKredit::kKind); }

    // Amount and name are set here; the rest stays at the defaults that tests rely on: payout in
    // January 2002, yearly interval, a term of 10 years and 10 percent repayment. The cast holds
    // because the constructor has set the kind.
    std::unique_ptr<TKredit> NewLoan()
    {
        std::unique_ptr<TVorgabenObject> item = Db().NewItem();
        std::unique_ptr<TKredit> loan(static_cast<TKredit*>(item.release()));
        loan->SetName(QStringLiteral("Darlehen"));
        loan->SetAmount(100000);
        // Cleared last, so that setting up the loan does not count as a change made by the dialog.
        testsupport::ClearWatchFlags(Watcher());
        return loan;
    }

    // The loan's rows of the repayment plan (14) and the interest plan (15)
    // in the first pass of a run, to the cent.
    std::map<int, V> BookPlans(TKredit& loan)
    {
        calc::TVari& vari = Project().Vari();
        // The pass of the current variant, the one the new loan belongs to.
        vari.SetCalcSet(std::uint8_t(1 << vari.GetCurrentSlot()));
        // Owns the tables, while results gets bare pointers to them. Being declared first, the map
        // is destroyed after results.
        std::map<int, std::unique_ptr<calc::TKumuFeld>> tables;
        calc::TCalcResults results;
        for (int number : {3, 4, 7, 9, 12, 13, 14, 15, 16}) {
            tables[number] = calc::MakeReportTable(number, calc::TLayoutItemLists(Project().CurrencyUnit()));
            vari.SetColumnTitles(*tables[number]);
            results.Add(std::uint8_t(number), tables[number].get());
        }
        // The order matters: the run is opened and moved to its first pass before the loan
        // calculates, and closed before the tables are read.
        vari.BeginRun();
        vari.NextCalcSlot(-1);
        // The loan starts at the first row for loans. Where it was booked is asked back with
        // GetOwnRow below, so reading does not depend on the row counter.
        int row = Db().LoanRows().GetKreditTableRow();
        loan.Calculate(kVorgabenBook, row, &results, 0);
        vari.EndRun();
        std::map<int, V> plans;
        // Columns start at 1 and stand for years here: column 1 is 2002 and column 5 is 2006. In
        // the returned vectors they lie at index 0 to 4.
        for (int report : {14, 15})
            for (int p = 1; p <= 5; ++p)
                plans[report].push_back(Cents(tables[report]->GetValue(loan.GetOwnRow(), p)));
        return plans;
    }
};

// Annuity loan of 100000 at 6 %, yearly, term 2, paid out January 2002,
// first repayment January 2004:
//   a = 100000 (0.06 + 0.06 / (1.06^2 - 1)) = 54543.69
//   one month's interest 100000 * 0.06 / 12 = 500; 2003 pays 6000
//   Jan 2004: pays 6000, repays a - 6000 = 48543.69; R = 51456.31,
//     interest 2004 12 * 257.281553 = 3087.38
//   Jan 2005: pays 3087.38 and repays the remaining 51456.31.
TEST_F(KreditDlgTest, LoanEnteredThroughTheListGivesTheScheduleByHand)
{
    m_ui->answers.clear();
    // The handler must be registered before the dialog opens, since ShowListDialog blocks until
    // the list is closed and nothing after it could drive the window.
    uitest::WhenModal([](QWidget& list) {
        Activate(list);
        EXPECT_EQ(list.windowTitle(), QStringLiteral("Liste Kredite"));
        // The same holds one level down: the click on btnNew returns after the loan dialog has
        // closed, so its handler is set up before it.
        uitest::WhenModal([](QWidget& d) {
            Activate(d);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Kredit"));
            Type(d, "NameEdit", QStringLiteral("Darlehen"));
            Type(d, "BankEdit", QStringLiteral("Volksbank"));
            ShowPage(d, "tbsDataAwa");
            Type(d, "HeightEdit", QStringLiteral("100000"));
            Type(d, "ZinsEdit", QStringLiteral("6"));
            Type(d, "edtRunTime", QStringLiteral("2"));
            // The annuity follows from amount, rate and term as soon as they are typed, before OK.
            EXPECT_EQ(Get<QLineEdit>(d, "edtAnnuTilg")->text(), QStringLiteral("54.543,69"));
            ShowPage(d, "tbsDateAwa");
            EXPECT_EQ(Get<QLineEdit>(d, "edtDate")->text(), QStringLiteral("1/2002"));
            // Two years after the payout, so one interest payment falls in 2003 without any
            // repayment; this is the case worked out above.
            Type(d, "edtTilgBegin", QStringLiteral("1/2004"));
            Click(d, "btnOK");
        });
        Click(list, "btnNew");
        // Reached after the inner dialog has ended, so the list must already show the new loan.
        auto* rows = Get<QTreeWidget>(list, "lvwList");
        EXPECT_EQ(rows->topLevelItemCount(), 1);
        EXPECT_EQ(rows->topLevelItem(0)->text(0), QStringLiteral("Darlehen"));
        EXPECT_EQ(rows->topLevelItem(0)->text(1), QStringLiteral("100.000,00"));
        EXPECT_EQ(rows->topLevelItem(0)->text(2), QStringLiteral("1/2002"));
        Click(list, "btnClose");
    });
    EXPECT_TRUE(ShowListDialog(Db(), TKredit::kKind));
    EXPECT_EQ(Flags(), model::kRecalcRequired | model::kDataChanged);

    // Reads the loan back from the database, so what follows tests the stored record and not an
    // object left over from the dialog. The reference taken below is used only until FreeItems.
    TVorgabenDB::TItems& items = Db().LoadItems();
    ASSERT_EQ(items.size(), 1u);
    auto& loan = static_cast<TKredit&>(*items.front());
    EXPECT_EQ(loan.GetLender(), QStringLiteral("Volksbank"));
    EXPECT_EQ(Cents(loan.GetAnnuity()), 54543.69);
    int row = 0;
    // At the end of 2003 the debt still includes the year's interest, due in January: 100000 + 12
    // * 500 = 106000. No results are passed, so this call asks for the balance alone.
    EXPECT_EQ(Cents(loan.Calculate(kJan2004 - 1, row, nullptr, 0)), 106000);
    // After the January payment the balance is the rest plus one month's interest: 51456.31 +
    // 257.28 = 51713.59.
    EXPECT_EQ(Cents(loan.Calculate(kJan2004, row, nullptr, 0)), 51713.59);
    const std::map<int, V> plans = BookPlans(loan);
    // The two repayments add up to the 100000 paid out, so nothing is left for 2006.
    EXPECT_EQ(plans.at(14), (V{0, 0, 48543.69, 51456.31, 0}));
    EXPECT_EQ(plans.at(15), (V{0, 6000, 6000, 3087.38, 0}));
    Db().FreeItems();
}

// One field serves two loan types: it holds the annuity in money for type 0 and the yearly
// repayment in percent for type 1. Caption, unit and content must change together, or a number
// would be read in the wrong sense.
TEST_F(KreditDlgTest, LoanTypeSwitchesTheAnnuityFieldToTheRepaymentRateAndBack)
{
    auto loan = NewLoan();
    TKreditForm dialog(*loan);
    uitest::ShowActive(dialog);
    auto* label = Get<QLabel>(dialog, "lblAnnuTilg");
    auto* unit = Get<QLabel>(dialog, "lblAnnuTilgUnit");
    EXPECT_EQ(label->text(), QStringLiteral("&Annuität pro Periode :"));
    Choose(dialog, "cboKreditArt", 1);
    EXPECT_EQ(label->text(), QStringLiteral("&Tilgung :"));
    EXPECT_EQ(unit->text(), QStringLiteral("% p.a"));
    // The default of 10 percent belongs to the default term of 10 years, as the term is the
    // inverse of the rate.
    EXPECT_EQ(Get<QLineEdit>(dialog, "edtAnnuTilg")->text(), QStringLiteral("10,00"));
    ShowPage(dialog, "tbsDataAwa");
    // 25 percent a year repays the loan in 1 / 0.25 = 4 years, which the term field shows without
    // being typed.
    Type(dialog, "edtAnnuTilg", QStringLiteral("25"));
    // The term follows in the dialog's value; the loan waits for OK.
    EXPECT_EQ(dialog.EditedValues().repaymentRate, Extended(0.25L));
    EXPECT_EQ(Get<QLineEdit>(dialog, "edtRunTime")->text(), QStringLiteral("4,00"));
    // The loan still has its 10 percent although the dialog's value is at 25.
    EXPECT_EQ(loan->GetRepaymentRate(), Extended(0.1L));
    Choose(dialog, "cboKreditArt", 0);
    EXPECT_EQ(label->text(), QStringLiteral("&Annuität pro Periode :"));
    EXPECT_NE(unit->text(), QStringLiteral("% p.a"));
    dialog.reject();
}

// Three months are kept in order: the payout lies before the first interest, and the first
// repayment is not before the first interest. One form is taken through a valid entry, refusals on
// either side, an unreadable text and a later payout, each step starting from the state the last
// one left.
TEST_F(KreditDlgTest, MonthEntriesKeepPayoutBeforeFirstInterestNotAfterFirstRepayment)
{
    auto loan = NewLoan();
    TKreditForm dialog(*loan);
    uitest::ShowActive(dialog);
    // A reference to the dialog's live value, so each check after an entry sees the current
    // months.
    const TKreditValues& v = dialog.EditedValues();
    ShowPage(dialog, "tbsDateAwa");
    // Defaults: payout + one yearly interval.
    EXPECT_EQ(Get<QLineEdit>(dialog, "edtZinsBegin")->text(), QStringLiteral("1/2003"));
    // Moving the first interest from 1/2003 to 6/2003 overtakes the first repayment, which is
    // pulled along to the same month and not reported as an error.
    Type(dialog, "edtZinsBegin", QStringLiteral("6/2003"));
    EXPECT_EQ(v.firstInterest, kJan2003 + 5);
    // The first repayment followed the later first interest.
    EXPECT_EQ(v.firstRepayment, kJan2003 + 5);
    // March lies before the first interest in June, so the entry is refused and the field returns
    // to 6/2003.
    Type(dialog, "edtTilgBegin", QStringLiteral("3/2003"));
    EXPECT_EQ(v.firstRepayment, kJan2003 + 5);
    EXPECT_EQ(Get<QLineEdit>(dialog, "edtTilgBegin")->text(), QStringLiteral("6/2003"));
    // The field says why it went back, without a box.
    QApplication::processEvents();
    // Pending events are processed first, so that a hint queued by the field is in place when its
    // text is read.
    EXPECT_EQ(model::FieldHintText(Get<QLineEdit>(dialog, "edtTilgBegin")),
              QStringLiteral("Der Tilgungsbeginn darf nicht vor der ersten Zinszahlung liegen."));
    // January 2002 is the month of the payout itself: equal is already too early, as the first
    // interest has to come strictly later.
    Type(dialog, "edtZinsBegin", QStringLiteral("1/2002"));
    EXPECT_EQ(v.firstInterest, kJan2003 + 5);
    QApplication::processEvents();
    EXPECT_EQ(model::FieldHintText(Get<QLineEdit>(dialog, "edtZinsBegin")),
              QStringLiteral("Die erste Zinszahlung muss nach dem Auszahlungsdatum liegen."));
    // Both refusals so far were explained at the field, so no message box may have been raised.
    EXPECT_TRUE(m_ui->messages.empty());
    // Text that is no month leaves the value as it was.
    Type(dialog, "edtTilgBegin", QStringLiteral("kein Monat"));
    EXPECT_EQ(v.firstRepayment, kJan2003 + 5);
    // A payout after the stored first interest resets it to the default.
    Type(dialog, "edtDate", QStringLiteral("7/2003"));
    // July 2003 lies after the stored first interest of June 2003, so that month falls back to
    // payout plus one yearly interval, July 2004, and the first repayment moves with it.
    EXPECT_EQ(v.startMonth, kJan2003 + 6);
    EXPECT_EQ(v.firstInterest, v.DefaultFirstMonth());
    EXPECT_EQ(v.firstInterest, kJan2004 + 6);
    EXPECT_EQ(v.firstRepayment, kJan2004 + 6);
    // OK stores the first interest as the default that follows the payout.
    Click(dialog, "btnOK");
    EXPECT_EQ(loan->GetStartMonth(), kJan2003 + 6);
    // -1 stores "follows the payout" and not the month itself, whereas the first repayment is
    // stored as a month of its own.
    EXPECT_EQ(loan->GetStoredFirstInterest(), -1);
    EXPECT_EQ(loan->GetRepaymentBegin(), kJan2004 + 6);
}

// A negative or zero term would leave the loan unrepaid: the field refuses
// it at once, says why, and the loan keeps its term and repayment.
TEST_F(KreditDlgTest, TermThatIsNotPositiveIsRefusedAtTheField)
{
    auto loan = NewLoan();
    TKreditForm dialog(*loan);
    uitest::ShowActive(dialog);
    ShowPage(dialog, "tbsDataAwa");
    // Taken from the loan beforehand, because the annuity depends on the term and a refused term
    // must leave it exactly as it was.
    const Extended annuity = loan->GetAnnuity();
    // One value below the limit and the limit itself, since a term of 0 is refused as well.
    for (const char* typed : {"-5", "0"}) {
        SCOPED_TRACE(typed);
        Type(dialog, "edtRunTime", QString::fromLatin1(typed));
        // The coupled values are checked together: a term of 10 goes with a rate of 0.1, and a
        // refused entry must move neither.
        EXPECT_EQ(dialog.EditedValues().term, 10);
        EXPECT_EQ(dialog.EditedValues().repaymentRate, Extended(0.1L));
        EXPECT_EQ(dialog.EditedValues().annuity, annuity);
        EXPECT_EQ(Get<QLineEdit>(dialog, "edtRunTime")->text(), QStringLiteral("10,00"));
        QApplication::processEvents();
        EXPECT_EQ(model::FieldHintText(Get<QLineEdit>(dialog, "edtRunTime")),
                  QStringLiteral("Die Laufzeit der Tilgung muss größer als 0 sein."));
    }
    EXPECT_TRUE(m_ui->messages.empty());
    dialog.reject();
}

// OK hands the values to the loan: a loan without a name is refused with the
// message, the dialog stays open with the name field in front, and the
// corrected entry is taken.
TEST_F(KreditDlgTest, OkRefusesALoanWithoutNameAndStaysOpen)
{
    auto loan = NewLoan();
    EXPECT_TRUE(EditWith(*loan, [this](QWidget& d) {
        // Leaves the page with the name, so the checks after OK prove that the dialog turns back
        // to it by itself.
        ShowPage(d, "tbsDataAwa");
        auto* name = Get<QLineEdit>(d, "NameEdit");
        name->clear();
        Click(d, "btnOK");
        EXPECT_TRUE(d.isVisible());
        // An assertion, because the next line reads the first message.
        ASSERT_EQ(m_ui->messages.size(), 1u);
        EXPECT_EQ(m_ui->messages[0].text, QStringLiteral("Bitte geben Sie eine Kreditbezeichnung ein."));
        EXPECT_EQ(Get<QTabWidget>(d, "pcoMain")->currentWidget(), Get<QWidget>(d, "tbsGeneral"));
        EXPECT_EQ(QApplication::focusWidget(), name);
        Type(d, "NameEdit", QStringLiteral("Darlehen 2"));
        // The second OK goes through, which is why EditWith returns true despite the refusal
        // before.
        Click(d, "btnOK");
    }));
    EXPECT_EQ(loan->GetName(), QStringLiteral("Darlehen 2"));
    EXPECT_EQ(Flags(), model::kRecalcRequired | model::kDataChanged);
}

// A loan stored with a negative term opens; OK asks for the correction on
// the page of the term and takes the corrected loan.
TEST_F(KreditDlgTest, LoanFromAFileThatBreaksARuleOpensAndAsksForTheCorrection)
{
    auto stored = NewLoan();
    // The setter takes the negative term without objecting, which gives a way to build a record
    // the dialog would never accept.
    stored->SetTerm(-5);
    // The loan under test is a new object read from the saved bytes, as it would come from a file.
    auto loan = TKredit::CreateFromBlob(stored->Context(), stored->SaveToBlob());
    EXPECT_TRUE(EditWith(*loan, [this](QWidget& d) {
        Click(d, "btnOK");
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(m_ui->messages.size(), 1u);
        EXPECT_EQ(m_ui->messages[0].text, QStringLiteral("Die Laufzeit der Tilgung muss größer als 0 sein."));
        // No page was chosen in this handler, so it is the refusal that brought the page of the
        // term to the front.
        EXPECT_EQ(Get<QTabWidget>(d, "pcoMain")->currentWidget(), Get<QWidget>(d, "tbsDataAwa"));
        EXPECT_EQ(QApplication::focusWidget(), Get<QWidget>(d, "edtRunTime"));
        Type(d, "edtRunTime", QStringLiteral("8"));
        Click(d, "btnOK");
    }));
    EXPECT_EQ(loan->GetTerm(), 8);
    // The corrected term of 8 carries the repayment rate along: 1 / 8 = 0.125.
    EXPECT_EQ(loan->GetRepaymentRate(), Extended(0.125L));
}

// A follow-up is edited in its own dialog inside the head's; what it
// confirms reaches the loan with the head's OK, and a cancel of the head
// keeps the loan as it was, follow-up and all.
TEST_F(KreditDlgTest, FollowUpLoansAreEditedInsideAndTakenWithTheHeadsOk)
{
    auto loan = NewLoan();
    // The record is kept to show later that a cancelled head changes nothing, even though the
    // follow-up inside was confirmed.
    const QByteArray before = loan->RecordBytes();
    // Shared by both passes, so cancel and OK are tried on the same edits. It leaves the head
    // open, and the caller decides how it ends.
    auto editFollowUp = [](QWidget& d) {
        Type(d, "NameEdit", QStringLiteral("vergessen"));
        ShowPage(d, "tbsUmschuld");
        // The date of the restructuring becomes the follow-up's payout month, which its own dialog
        // shows but does not let the user change.
        Type(d, "edtNewDate", QStringLiteral("1/2004"));
        uitest::WhenModal([](QWidget& next) {
            Activate(next);
            EXPECT_EQ(next.windowTitle(), QStringLiteral("1. Umschuldung Kredit"));
            auto* pages = Get<QTabWidget>(next, "pcoMain");
            // The allocation is not offered for a follow-up: its tab is hidden.
            EXPECT_FALSE(pages->isTabVisible(pages->indexOf(Get<QWidget>(next, "tbsUmlage"))));
            EXPECT_TRUE(Get<QLineEdit>(next, "edtDate")->isReadOnly());
            EXPECT_EQ(Get<QLineEdit>(next, "edtDate")->text(), QStringLiteral("1/2004"));
            EXPECT_FALSE(Get<QLineEdit>(next, "DisagioEdit")->isEnabled());
            EXPECT_TRUE(Get<QCheckBox>(next, "cbAutoHoehe")->isChecked());
            ShowPage(next, "tbsDataAwa");
            Type(next, "ZinsEdit", QStringLiteral("4"));
            // A follow-up of the follow-up, dropped again.
            ShowPage(next, "tbsUmschuld");
            // Registered before btnNewKredit is clicked, like the handler around it. The number in
            // the title counts the loans in the chain after the head.
            uitest::WhenModal([](QWidget& third) {
                Activate(third);
                EXPECT_EQ(third.windowTitle(), QStringLiteral("2. Umschuldung Kredit"));
                Click(third, "btnCancel");
            });
            Click(next, "btnNewKredit");
            // The third dialog is already cancelled here, so this OK confirms a follow-up without
            // one of its own.
            Click(next, "btnOK");
        });
        Click(d, "btnNewKredit");
    };
    EXPECT_FALSE(EditWith(*loan, [&](QWidget& d) {
        editFollowUp(d);
        Click(d, "btnCancel");
    }));
    EXPECT_EQ(loan->RecordBytes(), before);
    // The follow-up was confirmed in its own dialog, yet the head's Cancel discards it.
    EXPECT_EQ(loan->GetNext(), nullptr);
    EXPECT_EQ(Flags(), 0);

    EXPECT_TRUE(EditWith(*loan, [&](QWidget& d) {
        editFollowUp(d);
        // The helper left "vergessen" in the name field; typing the old name again shows that the
        // last entry before OK counts.
        Type(d, "NameEdit", QStringLiteral("Darlehen"));
        Click(d, "btnOK");
    }));
    EXPECT_EQ(loan->GetName(), QStringLiteral("Darlehen"));
    ASSERT_NE(loan->GetNext(), nullptr);
    EXPECT_EQ(loan->GetNext()->GetStartMonth(), kJan2004);
    EXPECT_EQ(loan->GetNext()->GetAnnualRate(), Extended(0.04L));
    // The follow-up cancelled in the third dialog must leave no empty loan behind in the chain.
    EXPECT_EQ(loan->GetNext()->GetNext(), nullptr);
    EXPECT_EQ(Flags(), model::kRecalcRequired | model::kDataChanged);
}

// The loan gets its follow-up in code and not through a dialog, so the month typed on the
// restructuring page must reach a follow-up that was already there.
TEST_F(KreditDlgTest, OkStoresTheRestructuringAndTheFollowUpTakesItsMonth)
{
    auto loan = NewLoan();
    loan->SetFollowUp(std::make_unique<TKredit>(loan->Context()));
    EXPECT_TRUE(EditWith(*loan, [](QWidget& d) {
        ShowPage(d, "tbsUmschuld");
        Click(d, "chkUmSchuld");
        Type(d, "edtNewDate", QStringLiteral("7/2004"));
        Type(d, "edtGebuehr", QStringLiteral("1500"));
        // Paying the repayment includes paying the interest: the interest box is locked, and after
        // OK both getters return true although only this box was clicked.
        Click(d, "chkPayTilgung");
        EXPECT_FALSE(Get<QCheckBox>(d, "chkPayZinsen")->isEnabled());
        Click(d, "btnOK");
    }));
    EXPECT_TRUE(loan->GetUmschuldung().restructured);
    EXPECT_EQ(loan->GetUmschuldung().month, kJan2004 + 6);
    EXPECT_EQ(loan->GetUmschuldung().fee, 1500);
    EXPECT_TRUE(loan->GetPayRepayment());
    EXPECT_TRUE(loan->GetPayInterest());
    // The follow-up starts in the month of the restructuring, 7/2004, without having been opened.
    EXPECT_EQ(loan->GetNext()->GetStartMonth(), kJan2004 + 6);
    EXPECT_TRUE(loan->HasRestructuring());
    EXPECT_EQ(Flags(), model::kRecalcRequired | model::kDataChanged);
}

// The interest "über Investition": the asset picked with "···" becomes the
// allocation's target and the loan's investment, and OK gives the asset the
// loan's amount as its loan part; another kind chosen afterwards drops both.
TEST_F(KreditDlgTest, InterestThroughTheInvestmentLinksThePickedAsset)
{
    structure::TStrukt& centres = Project().Strukt(structure::StructureKind::KST);
    const std::int32_t kst =
        structure::NodeDataOf(centres.AddChildNode(centres.Root(), QStringLiteral("Fertigung")))->GetId();
    TAbus& assets = Project().AssetRegister();
    const auto& loaded = assets.LoadGroups(kst, false);
    // Checked first because front() is called on the list next.
    ASSERT_EQ(loaded.size(), 1u);
    TAbuItem* asset = assets.NewAsset(*loaded.front(), *assets.AddGroup(kst, nullptr));
    asset->SetName(QStringLiteral("Halle"));
    // Kept for the handler and for loading the asset again; the pointer is not used once the
    // groups have been freed.
    const std::int32_t assetId = asset->GetID();
    assets.SaveChanges();
    assets.FreeGroups();
    // Answers the asset dialog with the asset made above; returning true counts as a confirmed
    // pick.
    m_ui->RegisterEditor(kAbuPickEditorKind, [assetId](TAbuPickRequest& request) {
        EXPECT_EQ(request.caption, QStringLiteral("Anlagedaten"));
        request.assetId = assetId;
        return true;
    });

    auto loan = NewLoan();
    EXPECT_TRUE(EditWith(*loan, [](QWidget& d) {
        ShowPage(d, "tbsUmlage");
        // Index 4 is the allocation through the investment. It is set before the search, so that
        // the button asks for an asset.
        Choose(d, "cboUmlage", 4);
        Click(d, "btnSearch");
        EXPECT_EQ(Get<QLabel>(d, "lblUmlage")->text(), QStringLiteral("Fertigung\\Halle"));
        Click(d, "btnOK");
    }));
    EXPECT_EQ(loan->GetInvestment(), assetId);
    EXPECT_EQ(loan->GetUmlage().kind, kVorgabenUmlageInvestment);
    EXPECT_EQ(loan->GetUmlage().targetId, assetId);
    // The loan part is an amount of money and equals the loan's 100000.
    EXPECT_EQ(assets.LoadItem(assetId)->GetKreditanteil(), 100000);

    EXPECT_TRUE(EditWith(*loan, [](QWidget& d) {
        ShowPage(d, "tbsUmlage");
        // Index 0 is no allocation. The loan must then let go of the asset on both sides: its own
        // link goes back to -1 and the asset's loan part to 0.
        Choose(d, "cboUmlage", 0);
        EXPECT_TRUE(Get<QLabel>(d, "lblUmlage")->text().isEmpty());
        Click(d, "btnOK");
    }));
    EXPECT_EQ(loan->GetInvestment(), -1);
    EXPECT_EQ(loan->GetUmlage().kind, kVorgabenUmlageNone);
    EXPECT_EQ(assets.LoadItem(assetId)->GetKreditanteil(), 0);
}

TEST_F(KreditDlgTest, CancelRestoresEveryFieldAndReportsNothing)
{
    auto loan = NewLoan();
    const QByteArray before = loan->RecordBytes();
    EXPECT_FALSE(EditWith(*loan, [](QWidget& d) {
        Type(d, "NameEdit", QStringLiteral("anders"));
        Choose(d, "cboKreditArt", 1);
        // Manual mode is what makes the page tbsDataUser available, so the click has to come
        // before ShowPage.
        Click(d, "rboUserCalc");
        ShowPage(d, "tbsDataUser");
        Type(d, "edtHeightUser", QStringLiteral("5"));
        ShowPage(d, "tbsUmlage");
        Type(d, "edtPcnt", QStringLiteral("50"));
        Click(d, "btnCancel");
    }));
    // The edits covered the type, the mode, the manual amount and the allocation; comparing the
    // whole record catches a leftover of any of them.
    EXPECT_EQ(loan->RecordBytes(), before);
    EXPECT_EQ(Flags(), 0);
}

TEST_F(KreditDlgTest, ManualModeShowsOnlyTheManualPage)
{
    auto loan = NewLoan();
    TKreditForm dialog(*loan);
    uitest::ShowActive(dialog);
    auto* pages = Get<QTabWidget>(dialog, "pcoMain");
    // Looks at the tab and not at the page in front, so a page counts as visible when the user
    // could turn to it.
    auto visible = [&](const char* name) { return pages->isTabVisible(pages->indexOf(Get<QWidget>(dialog, name))); };
    EXPECT_TRUE(visible("tbsDataAwa"));
    EXPECT_FALSE(visible("tbsDataUser"));
    Click(dialog, "rboUserCalc");
    // The mode is already in the dialog's value before OK, and the tabs follow it at once.
    EXPECT_EQ(dialog.EditedValues().manual, TKredit::kManual);
    EXPECT_FALSE(visible("tbsDataAwa"));
    EXPECT_FALSE(visible("tbsDateAwa"));
    EXPECT_TRUE(visible("tbsDataUser"));
    dialog.reject();
}

TEST_F(KreditDlgTest, WriteProtectedProjectRefusesOkAndTheChangeButtons)
{
    auto loan = NewLoan();
    // Switched on after the loan exists, so the protection meets only the dialog.
    Watcher().SetWriteAllowed(false);
    const QByteArray before = loan->RecordBytes();
    EXPECT_FALSE(EditWith(*loan, [](QWidget& d) {
        EXPECT_FALSE(Get<QPushButton>(d, "btnOK")->isEnabled());
        EXPECT_FALSE(Get<QPushButton>(d, "btnNewKredit")->isEnabled());
        EXPECT_FALSE(Get<QPushButton>(d, "btnTilgZins")->isEnabled());
        EXPECT_FALSE(Get<QPushButton>(d, "btnSearch")->isEnabled());
        Type(d, "NameEdit", QStringLiteral("anders"));
        // The disabled button ignores the click and the dialog stays open, so Cancel is what ends
        // it and makes EditWith return false.
        Click(d, "btnOK");
        Click(d, "btnCancel");
    }));
    EXPECT_EQ(loan->RecordBytes(), before);
    EXPECT_EQ(loan->GetNext(), nullptr);
    EXPECT_EQ(Flags(), 0);
}

} // namespace
