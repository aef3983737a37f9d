// The current-account credit's dialog: every field reaches the credit, OK
// refuses a negative line and a draw above the line, Cancel leaves the
// credit and the change watcher as they were, and a write-protected project
// refuses OK.

#include "finance/kkkredit.h"
#include "finance/ui/kkkreditdlg.h"
#include "model/ui/realedit.h"

#include "financeuitest.h"

#include <QLabel>

using namespace finance;
using financeuitest::FinanceDlgTest;

namespace {

// Drives the current-account credit's dialog against one credit that the fixture creates for each
// test. The constructor names it, gives it a line of 50000 and clears the watcher, so Flags()
// shows only what the dialog reports. Tests that end with OK or Cancel go through EditWith; those
// that inspect the open form build it themselves and close it with reject.
class KKKreditDlgTest : public FinanceDlgTest {
protected:
    // The cast holds because the kind is set just before NewItem creates the item.
    KKKreditDlgTest()
    {
        Db().SetKind(TKKKredit::kKind);
        m_item = Db().NewItem();
        m_credit = static_cast<TKKKredit*>(m_item.get());
        m_credit->SetName(QStringLiteral("Hausbank"));
        m_credit->SetAmount(50000);
        testsupport::ClearWatchFlags(Watcher());
    }

    // Owns the credit; m_credit is the same object seen by its own class and must not outlive this
    // pointer.
    std::unique_ptr<TVorgabenObject> m_item;
    TKKKredit* m_credit = nullptr;
};

TEST_F(KKKreditDlgTest, OkWritesEveryFieldAndMarksTheProject)
{
    EXPECT_TRUE(EditWith(*m_credit, [](QWidget& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Kontokorrentkredit"));
        EXPECT_EQ(Get<QLineEdit>(d, "NameEdit")->text(), QStringLiteral("Hausbank"));
        EXPECT_EQ(Get<QLineEdit>(d, "HeightEdit")->text(), QStringLiteral("50.000,00"));
        Type(d, "NameEdit", QStringLiteral("Kontokorrent Sparkasse"));
        Type(d, "BankEdit", QStringLiteral("Sparkasse"));
        Choose(d, "cboCurrency", 1); // thousands: 50 typed before stays 50.000 shown as 50
        // Typed under thousands, so 250 is stored as 250000. The draw below stays 1000 as typed:
        // the unit applies to the credit line.
        Type(d, "HeightEdit", QStringLiteral("250"));
        Type(d, "ZinsEdit", QStringLiteral("8,5"));
        Choose(d, "cboPeriArt", 2);
        Type(d, "edtBegin", QStringLiteral("1000"));
        ShowPage(d, "tbsUmlage");
        Type(d, "edtPcnt", QStringLiteral("20"));
        Click(d, "btnOK");
    }));
    EXPECT_EQ(m_credit->GetName(), QStringLiteral("Kontokorrent Sparkasse"));
    EXPECT_EQ(m_credit->GetLender(), QStringLiteral("Sparkasse"));
    EXPECT_EQ(m_credit->GetAmount(), 250000);
    EXPECT_EQ(m_credit->GetUnit(), 1);
    // Both sides go through the same cast from long double, so 8.5 percent compares without a
    // tolerance.
    EXPECT_EQ(double(m_credit->GetRate()), double(0.085L));
    EXPECT_EQ(m_credit->GetInterval(), TKKKredit::kQuarterly);
    EXPECT_EQ(m_credit->GetInitialDraw(), 1000);
    EXPECT_EQ(double(m_credit->GetUmlage().percentage), 0.2);
    EXPECT_EQ(Flags(), model::kRecalcRequired | model::kDataChanged);
}

TEST_F(KKKreditDlgTest, CancelAfterEditsRestoresTheCreditAndReportsNothing)
{
    // Comparing the saved bytes covers each stored field at once, edited here or not.
    const QByteArray before = m_credit->SaveToBlob();
    EXPECT_FALSE(EditWith(*m_credit, [](QWidget& d) {
        Type(d, "NameEdit", QStringLiteral("anders"));
        Type(d, "HeightEdit", QStringLiteral("7"));
        Choose(d, "cboPeriArt", 3);
        Type(d, "edtBegin", QStringLiteral("5"));
        Click(d, "btnCancel");
    }));
    EXPECT_EQ(m_credit->SaveToBlob(), before);
    EXPECT_EQ(Flags(), 0);
}

TEST_F(KKKreditDlgTest, OkRefusesANegativeLineAndADrawAboveTheLine)
{
    struct Case {
        const char* name;
        const char* line;
        const char* draw;
        const char* message;
    };
    // The second row uses 101 against 100, just above the line. Its first row keeps the draw at 0
    // but the line below zero, so the message shows that the sign of the line is reported first.
    const Case cases[] = {
        {"negative line", "-100", "0", "Die Kreditlinie darf nicht negativ sein."},
        {"draw above line", "100", "101", "Der zu Projektbeginn bereits aufgenommene Betrag darf die Kreditlinie "
                                          "nicht übersteigen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count below expects exactly one message, so those of the previous case must go.
        m_ui->messages.clear();
        TfrmKontoKorrent dialog(*m_credit);
        uitest::ShowActive(dialog);
        Type(dialog, "HeightEdit", QString::fromUtf8(c.line));
        Type(dialog, "edtBegin", QString::fromUtf8(c.draw));
        Click(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        // An assertion, because front() needs at least one message.
        ASSERT_EQ(m_ui->MessageTexts().size(), 1);
        EXPECT_EQ(m_ui->MessageTexts().front(), QString::fromUtf8(c.message));
        dialog.reject();
    }
    // Both refused entries went through the same credit, so its line and its draw must still be
    // those of the constructor.
    EXPECT_EQ(m_credit->GetAmount(), 50000);
    EXPECT_EQ(m_credit->GetInitialDraw(), 0);
}

TEST_F(KKKreditDlgTest, WriteProtectedProjectShowsTheCreditAndRefusesOk)
{
    Watcher().SetWriteAllowed(false);
    const QByteArray before = m_credit->SaveToBlob();
    TfrmKontoKorrent dialog(*m_credit);
    uitest::ShowActive(dialog);
    EXPECT_EQ(Get<QLineEdit>(dialog, "NameEdit")->text(), QStringLiteral("Hausbank"));
    EXPECT_FALSE(Get<QPushButton>(dialog, "btnOK")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>(dialog, "btnKT")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>(dialog, "btnSearch")->isEnabled());
    Type(dialog, "NameEdit", QStringLiteral("anders"));
    // The click on the disabled button does nothing, and the form has to be closed by reject.
    Click(dialog, "btnOK");
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
    EXPECT_EQ(m_credit->SaveToBlob(), before);
    EXPECT_EQ(Flags(), 0);
}

} // namespace
