/*
 * Drives the cost-centre options dialog with simulated mouse and key input and checks what reaches
 * the option object behind it. The fixture owns a watcher and an option tied to it; each test
 * stores a basis, lets the dialog act, then compares the option's basis and, in the first two
 * tests, the watcher's flags. Two tests show the dialog without a nested event loop, while the
 * last goes through the option's own Edit and answers from a timer.
 */
#include "calc/ui/baboptionsdlg.h"

#include "calc/baboptions.h"
#include "platform/scriptedui.h"
#include "platform/ui/userwin.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace calc;

namespace {

class BABOptionsDlgTest : public ::testing::Test {
protected:
    BABOptionsDlgTest()
    {
        // Sends QStandardPaths to its test locations, so a run does not touch the user's own
        // settings.
        QStandardPaths::setTestModeEnabled(true);
        // A static switch that outlives the fixture, which is why the destructor turns it on
        // again.
        platform::ui::TUserWin::SetAssistantEnabled(false);
    }
    ~BABOptionsDlgTest() override
    {
        platform::ui::TUserWin::SetAssistantEnabled(true);
    }

    static QRadioButton* Item(TfrmBABOptions& dialog, int basis)
    {
        // The basis number is part of the object name: basis 1 looks for "rgoBAB1". Without such a
        // button the result is null, and callers use it unchecked.
        return dialog.findChild<QRadioButton*>(QStringLiteral("rgoBAB%1").arg(basis));
    }
    // On the radio's circle: its text may be narrower than the layout made it.
    static void Choose(TfrmBABOptions& dialog, int basis)
    {
        QRadioButton* item = Item(dialog, basis);
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
    }
    static QPushButton* Button(TfrmBABOptions& dialog, const char* name)
    {
        return dialog.findChild<QPushButton*>(QLatin1String(name));
    }

    platform::ScriptedUiGuard m_ui;
    shell::TWatchIt m_watcher;
    // Takes the watcher by reference, so it must stay declared after it.
    TBABOptions m_options{m_watcher};
};

// OK hands the chosen item to the option: the stored one reports nothing,
// another one a recalculation and a data change; Cancel keeps the stored one.
TEST_F(BABOptionsDlgTest, OkSetsTheChosenBasisAndCancelKeepsIt)
{
    struct Case {
        int stored;
        int chosen;
        bool ok;
        int basis;
        std::uint8_t flags;
    };
    const Case cases[] = {
        {kBABBasisCosts, kBABBasisCosts, true, kBABBasisCosts, 0},
        {kBABBasisCosts, kBABBasisTotal, true, kBABBasisTotal, 3},
        {kBABBasisRevenues, kBABBasisCosts, true, kBABBasisCosts, 3},
        {kBABBasisRevenues, kBABBasisTotal, false, kBABBasisRevenues, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " -> " << c.chosen << (c.ok ? " OK" : " Abbrechen"));
        m_options.SetBasis(c.stored);
        // Storing the start value can itself raise flags: row two leaves the total, so row three's
        // change to revenues would otherwise be counted.
        testsupport::ClearWatchFlags(m_watcher);
        TfrmBABOptions dialog(m_options);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vorgaben Kostenstellen"));
        EXPECT_TRUE(Item(dialog, c.stored)->isChecked());
        EXPECT_EQ(dialog.findChild<QGroupBox*>(QStringLiteral("rgoBAB"))->title(),
                  QStringLiteral(" proportional der direkten Kosten bedeutet "));
        Choose(dialog, c.chosen);
        QTest::mouseClick(Button(dialog, c.ok ? "btnOK" : "btnCancel"), Qt::LeftButton);
        // The click is delivered synchronously, so the result can be read at once.
        EXPECT_EQ(dialog.result(), c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(m_options.GetBasis(), c.basis);
        EXPECT_EQ(m_watcher.Flags(), c.flags);
    }
}

TEST_F(BABOptionsDlgTest, AReadOnlyProjectShowsTheBasisButCannotChangeIt)
{
    // Stored and cleared before writing is barred, so the closing checks see only what the dialog
    // did.
    m_options.SetBasis(kBABBasisRevenues);
    testsupport::ClearWatchFlags(m_watcher);
    m_watcher.SetWriteAllowed(false);
    TfrmBABOptions dialog(m_options);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("!  -  Vorgaben Kostenstellen  -  !"));
    EXPECT_TRUE(Item(dialog, kBABBasisRevenues)->isChecked());
    EXPECT_FALSE(Button(dialog, "btnOK")->isEnabled());
    Choose(dialog, kBABBasisTotal);
    // Return goes to the dialog itself, trying to accept the new choice from the keyboard.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(m_options.GetBasis(), kBABBasisRevenues);
    EXPECT_EQ(m_watcher.Flags(), 0);
}

// The option's Edit opens the registered dialog, which answers OK.
TEST_F(BABOptionsDlgTest, EditOpensTheRegisteredDialog)
{
    RegisterBABOptionsDlg(m_ui.ui());
    bool seen = false;
    // Queued before Edit blocks; it fires once the modal loop runs.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmBABOptions*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        Choose(*dialog, kBABBasisRevenues);
        QTest::mouseClick(Button(*dialog, "btnOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(m_options.Edit());
    // A failed assertion in the lambda leaves only the lambda, so this confirms the dialog was
    // really found.
    EXPECT_TRUE(seen);
    EXPECT_EQ(m_options.GetBasis(), kBABBasisRevenues);
}

} // namespace
