/*
 * Drives the drill-down options dialog with mouse and keyboard and checks what reaches the
 * TDrillDown behind it. Changes in the dialog stay there until OK hands over mode and collection
 * together; Cancel and a write-protected project leave the options alone. The watcher shared by
 * options and test shows through its flags whether a change was announced. Two tests build the
 * dialog directly, the last one reaches it through Edit.
 */
#include "calc/ui/drilldownoptdlg.h"

#include "calc/drilldown.h"
#include "model/horizon.h"
#include "platform/scriptedui.h"
#include "platform/ui/userwin.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace calc;

namespace {

class DrillDownOptDlgTest : public ::testing::Test {
protected:
    DrillDownOptDlgTest()
    {
        // Test mode sends Qt's standard paths to separate test folders, away from the user's own
        // settings.
        QStandardPaths::setTestModeEnabled(true);
        platform::ui::TUserWin::SetAssistantEnabled(false);
    }
    ~DrillDownOptDlgTest() override
    {
        // The switch is static and outlives the fixture, so it is turned on again for tests that
        // run later in the same process.
        platform::ui::TUserWin::SetAssistantEnabled(true);
    }

    static void Choose(TfrmDrillDown& dialog, int mode)
    {
        // The mode's number is part of the button's object name. The click goes near the left
        // edge, at x = 8 and half the height, because a radio button reacts only on its indicator
        // and text, and the middle of a wide widget can miss both.
        auto* item = dialog.findChild<QRadioButton*>(QStringLiteral("rgrDD%1").arg(mode));
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
    }
    static QCheckBox* Collect(TfrmDrillDown& dialog)
    {
        return dialog.findChild<QCheckBox*>(QStringLiteral("chkCalcDD"));
    }
    static QPushButton* Button(TfrmDrillDown& dialog, const char* name)
    {
        return dialog.findChild<QPushButton*>(QLatin1String(name));
    }

    platform::ScriptedUiGuard m_ui;
    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher};
    TDrillDown m_options{m_watcher, m_time};
};

// Switching collection on asks for a recalculation; OK takes the mode too,
// Cancel neither.
TEST_F(DrillDownOptDlgTest, OkHandsModeAndCollectionToTheOptionsCancelKeepsThem)
{
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Abbrechen");
        m_options.SetOptions(kDrillDownStandard, false);
        // Cleared after SetOptions, so that the flags compared at the end come from the dialog
        // alone.
        testsupport::ClearWatchFlags(m_watcher);
        TfrmDrillDown dialog(m_options);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Optionen für Drill-Down"));
        EXPECT_FALSE(Collect(dialog)->isChecked());
        QTest::mouseClick(Collect(dialog), Qt::LeftButton, {}, QPoint(8, Collect(dialog)->height() / 2));
        Choose(dialog, kDrillDownExtended);
        QTest::mouseClick(Button(dialog, ok ? "btnOK" : "btnCancel"), Qt::LeftButton);
        EXPECT_EQ(m_options.GetCollect(), ok);
        EXPECT_EQ(m_options.GetMode(), ok ? kDrillDownExtended : kDrillDownStandard);
        EXPECT_EQ(m_watcher.Flags(), ok ? 3 : 0);
    }
}

TEST_F(DrillDownOptDlgTest, AProtectedProjectKeepsTheOptions)
{
    // Write access is withdrawn before the dialog is built, so its OK button is disabled from the
    // start.
    m_watcher.SetWriteAllowed(false);
    TfrmDrillDown dialog(m_options);
    dialog.show();
    EXPECT_FALSE(Button(dialog, "btnOK")->isEnabled());
    QTest::mouseClick(Collect(dialog), Qt::LeftButton, {}, QPoint(8, Collect(dialog)->height() / 2));
    // Return normally triggers a dialog's default button; here it must not get round the disabled
    // OK.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_FALSE(m_options.GetCollect());
    EXPECT_EQ(m_watcher.Flags(), 0);
}

TEST_F(DrillDownOptDlgTest, EditOpensTheRegisteredDialog)
{
    RegisterDrillDownOptionsDlg(m_ui.ui());
    // Edit blocks until the modal dialog closes, so the clicks are queued beforehand and run
    // inside the dialog's event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmDrillDown*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(Collect(*dialog), Qt::LeftButton, {}, QPoint(8, Collect(*dialog)->height() / 2));
        QTest::mouseClick(Button(*dialog, "btnOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(m_options.Edit());
    EXPECT_TRUE(m_options.GetCollect());
}

} // namespace
