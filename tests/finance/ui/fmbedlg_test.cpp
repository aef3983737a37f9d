// The subsidy and contribution defaults dialog: it opens on the object's
// values, its controls enable each other as the options depend on each
// other, OK stores only what differs, and Cancel and write protection change
// nothing.

#include "finance/fmbeproperties.h"
#include "finance/ui/fmbedlg.h"
#include "model/horizon.h"

#include "financeuitest.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

using namespace finance;
using namespace financeuitest;

namespace {

class FMBEDlgTest : public FinanceDlgTest {
protected:
    TFMBEProperties& Props() { return Project().FMBEProperties(); }
};

TEST_F(FMBEDlgTest, ControlsEnableAsTheOptionsDependOnEachOther)
{
    TfrmFMBE dialog(Props());
    uitest::ShowActive(dialog);
    auto enabled = [&](const char* name) { return Get<QWidget>(dialog, name)->isEnabled(); };
    // Defaults: not depreciated, released in profit, no limit.
    EXPECT_TRUE(Get<QCheckBox>(dialog, "chkAfa")->isChecked());
    EXPECT_TRUE(Get<QRadioButton>(dialog, "rboAufloes")->isChecked());
    EXPECT_TRUE(enabled("cboAufloes"));
    EXPECT_FALSE(enabled("edtDate"));
    Click(dialog, "chkRange");
    EXPECT_TRUE(enabled("edtDate"));
    Click(dialog, "rboSub");
    EXPECT_FALSE(enabled("cboAufloes"));
    EXPECT_FALSE(enabled("chkRange"));
    EXPECT_FALSE(enabled("edtDate"));
    Click(dialog, "chkAfa");
    EXPECT_FALSE(enabled("rboSub"));
    EXPECT_FALSE(enabled("rboAufloes"));
    ShowPage(dialog, "tbsBE");
    EXPECT_TRUE(enabled("edtBilRate"));
    Click(dialog, "rgrBeitragBilanz1");
    EXPECT_FALSE(enabled("edtBilRate"));
    dialog.reject();
}

TEST_F(FMBEDlgTest, OkStoresTheOptionsAndOkWithoutChangesReportsNothing)
{
    EXPECT_TRUE(EditWith(Props(), [](QWidget& d) { Click(d, "btnOK"); }));
    EXPECT_EQ(Flags(), 0);

    EXPECT_TRUE(EditWith(Props(), [](QWidget& d) {
        Choose(d, "cboAufloes", 2);
        Click(d, "chkRange");
        Type(d, "edtDate", QStringLiteral("6/2004"));
        Click(d, "rgrBilanz0");
        ShowPage(d, "tbsBE");
        Click(d, "rgrBeitragCalc1");
        Type(d, "edtBilRate", QStringLiteral("4"));
        Click(d, "btnOK");
    }));
    EXPECT_EQ(Props().GetReleaseStart(), TFMBEProperties::kReleaseInNextPeriod);
    EXPECT_TRUE(Props().GetReleaseLimited());
    EXPECT_EQ(Props().GetReleaseLimitMonth(), kJan2004 + 5);
    EXPECT_EQ(Props().GetSubsidyBalanceOption(), 0);
    EXPECT_EQ(Props().GetContributionCostOption(), 1);
    EXPECT_EQ(double(Props().GetContributionBalanceRate()), 0.04);
    EXPECT_EQ(Props().GetSubsidyDepreciation(), TFMBEProperties::kSubsidyNotDepreciated);
    EXPECT_EQ(Flags(), model::kRecalcRequired | model::kDataChanged);
}

// "begrenzte Auflösung bis" takes a month: an impossible one (13/2002 is no
// January 2003) is refused with its message, leaving the field or pressing
// Enter alike, and the month stored stays. So does the rate when the typed one
// is beyond what a 6-byte real holds.
TEST_F(FMBEDlgTest, AnImpossibleMonthOrAnAmountOutOfRangeIsRefused)
{
    TFMBEValues before = Props().Values();
    before.releaseLimited = 1;
    before.releaseLimitMonth = std::uint16_t(kJan2003 + 5);
    ASSERT_TRUE(Props().Apply(before).Ok());
    testsupport::ClearWatchFlags(Watcher());

    TfrmFMBE dialog(Props());
    uitest::ShowActive(dialog);
    for (const char* typed : {"13/2002", "0/2002"}) {
        SCOPED_TRACE(typed);
        m_ui->messages.clear();
        Type(dialog, "edtDate", QString::fromLatin1(typed));
        EXPECT_EQ(m_ui->MessageTexts(),
                  QStringList{QStringLiteral("\"%1\" ist kein gültiges Datum.").arg(QLatin1String(typed))});
        EXPECT_EQ(Get<QLineEdit>(dialog, "edtDate")->text(), QStringLiteral("6/2003"));
        EXPECT_TRUE(Get<QLineEdit>(dialog, "edtDate")->hasFocus());
    }
    // Enter while the field still holds the text: refused, the dialog stays.
    m_ui->messages.clear();
    auto* date = Get<QLineEdit>(dialog, "edtDate");
    date->selectAll();
    QTest::keyClicks(date, QStringLiteral("13/2002"));
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("\"13/2002\" ist kein gültiges Datum.")});
    EXPECT_TRUE(dialog.isVisible());

    ShowPage(dialog, "tbsBE");
    m_ui->messages.clear();
    auto* rate = Get<QLineEdit>(dialog, "edtBilRate");
    rate->setFocus();
    rate->selectAll();
    const QString huge = QStringLiteral("1") + QString(40, QLatin1Char('0'));
    QTest::keyClicks(rate, huge);
    QTest::keyClick(rate, Qt::Key_Return);
    EXPECT_EQ(m_ui->MessageTexts(),
              QStringList{QStringLiteral("\"%1\" liegt außerhalb des Zahlenbereichs (höchstens ±1,7E+38).").arg(huge)});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(rate->text(), QStringLiteral("5,00"));

    Click(dialog, "btnOK");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Props().Values(), before);
    EXPECT_EQ(Flags(), 0);
}

TEST_F(FMBEDlgTest, CancelAndWriteProtectionChangeNothing)
{
    EXPECT_FALSE(EditWith(Props(), [](QWidget& d) {
        Click(d, "chkAfa");
        Click(d, "rgrBilanz0");
        Click(d, "btnCancel");
    }));
    EXPECT_EQ(Props().GetSubsidyDepreciation(), TFMBEProperties::kSubsidyNotDepreciated);
    EXPECT_EQ(Props().GetSubsidyBalanceOption(), 1);

    Watcher().SetWriteAllowed(false);
    EXPECT_FALSE(EditWith(Props(), [](QWidget& d) {
        EXPECT_FALSE(Get<QPushButton>(d, "btnOK")->isEnabled());
        Click(d, "chkAfa");
        Click(d, "btnOK");
        Click(d, "btnCancel");
    }));
    EXPECT_EQ(Props().GetSubsidyDepreciation(), TFMBEProperties::kSubsidyNotDepreciated);
    EXPECT_EQ(Flags(), 0);
}

} // namespace
