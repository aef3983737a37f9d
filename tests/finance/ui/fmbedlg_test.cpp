// The subsidy and contribution defaults dialog: it opens on the object's
// values, its controls enable each other as the options depend on each
// other, OK stores only what differs, and Cancel and write protection change
// nothing.

#include "finance/fmbeproperties.h"
#include "finance/ui/fmbedlg.h"
#include "model/horizon.h"

#include "financeuitest.h"

#include <QCheckBox>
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
