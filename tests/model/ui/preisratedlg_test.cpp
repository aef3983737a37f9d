#include "model/ui/preisratedlg.h"

#include "model/ui/realedit.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"
#include "uitest.h"

#include <QPushButton>
#include <QTabWidget>

using namespace model;
using uitest::Child;

namespace {

class PreisRateDlgTest : public ::testing::Test {
protected:
    PreisRateDlgTest()
    {
        uitest::UseTestFolders();
        RegisterPreisRateDlg(m_ui.ui());
        testsupport::ClearWatchFlags(m_watcher);
    }

    // TPreisRate::Edit with the dialog driven by act; what the dialog showed
    // is kept.
    bool Edit(std::function<void(TfrmPreis&)> act)
    {
        uitest::WhenModal([this, act](QWidget& window) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            auto* form = qobject_cast<TfrmPreis*>(&window);
            ASSERT_NE(form, nullptr);
            m_caption = form->windowTitle();
            m_formulaPage = Child<QTabWidget>(*form, "pcoMain")->isTabVisible(1);
            m_okEnabled = Child<QPushButton>(*form, "btnOK")->isEnabled();
            act(*form);
        });
        return m_rate.Edit();
    }

    static void SetFirstValue(TfrmPreis& form, const QString& text)
    {
        auto* value = Child<TRealEdit>(form, "Val0Edit");
        value->setFocus();
        value->selectAll();
        QTest::keyClicks(value, text);
        QTest::keyClick(value, Qt::Key_Tab);
    }
    static void Press(TfrmPreis& form, const char* button)
    {
        QTest::mouseClick(Child<QPushButton>(form, button), Qt::LeftButton);
    }

    int Flags() { return m_watcher.Flags(); }

    platform::ScriptedUiGuard m_ui;
    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher};
    TPreisRate m_rate{m_watcher, m_time};
    QString m_caption;
    bool m_formulaPage = true;
    bool m_okEnabled = false;
};

TEST_F(PreisRateDlgTest, ConfirmedChangeIsStoredOthersAreNot)
{
    // OK without a change reports nothing.
    EXPECT_TRUE(Edit([](TfrmPreis& form) { Press(form, "btnOK"); }));
    EXPECT_EQ(m_caption, QStringLiteral("Preissteigerung"));
    EXPECT_FALSE(m_formulaPage);
    EXPECT_EQ(Flags(), 0);

    // Cancelled after a change: nothing stored.
    EXPECT_FALSE(Edit([](TfrmPreis& form) {
        SetFirstValue(form, QStringLiteral("1,5"));
        Press(form, "btnCancel");
    }));
    EXPECT_EQ(m_rate.GetFactor(0), 1);
    EXPECT_EQ(Flags(), 0);

    EXPECT_TRUE(Edit([](TfrmPreis& form) {
        SetFirstValue(form, QStringLiteral("1,5"));
        Press(form, "btnOK");
    }));
    EXPECT_EQ(m_rate.GetFactor(0), Extended(1.5L));
    EXPECT_EQ(m_rate.GetFactor(m_rate.GetIndex().Count() - 1), Extended(1.5L));
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
}

TEST_F(PreisRateDlgTest, ProtectedProjectShowsReadOnlyAndKeepsTheIndex)
{
    m_watcher.SetWriteAllowed(false);
    EXPECT_FALSE(Edit([](TfrmPreis& form) {
        SetFirstValue(form, QStringLiteral("2"));
        QTest::keyClick(&form, Qt::Key_Return);
        Press(form, "btnCancel");
    }));
    EXPECT_EQ(m_caption, QStringLiteral("!  -  Preissteigerung  -  !"));
    EXPECT_FALSE(m_okEnabled);
    EXPECT_EQ(m_rate.GetFactor(0), 1);
    EXPECT_EQ(Flags(), 0);
}

} // namespace
