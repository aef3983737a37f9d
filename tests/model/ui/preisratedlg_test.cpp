/*
 * Runs the price index through its modal dialog and checks what reaches the model. Each test hands
 * the fixture's Edit() a function that works the form; Edit() queues it, opens the dialog through
 * TPreisRate::Edit and returns that call's result. Afterwards the tests compare the stored index
 * and the watcher's flags, which show whether the edit was reported as a change. The functions all
 * end by pressing OK or Cancel, because the modal call has to be ended from inside.
 */
#include "model/ui/preisratedlg.h"

#include "model/ui/realedit.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"
#include "uitest.h"

#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using namespace model;
using uitest::Child;

namespace {

class PreisRateDlgTest : public ::testing::Test {
protected:
    PreisRateDlgTest()
    {
        uitest::UseTestFolders();
        RegisterPreisRateDlg(m_ui.ui());
        // Comes last, so that the flags a test reads stem from its own edits and not from the
        // setup.
        testsupport::ClearWatchFlags(m_watcher);
    }

    // TPreisRate::Edit with the dialog driven by act; what the dialog showed
    // is kept.
    bool Edit(std::function<void(TfrmPreis&)> act)
    {
        // Has to be queued before m_rate.Edit(), which blocks while the dialog is open. The form
        // is gone afterwards, so its caption and states are copied into members here.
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
        // Tab leaves the field, so the typed text is taken over before a button is pressed.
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
    // Declared after the watcher and the time it is built from, since members are constructed in
    // this order.
    TPreisRate m_rate{m_watcher, m_time};
    QString m_caption;
    // Starts as true, so that a test expecting false fails if the dialog was never driven.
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
    // The flags are not cleared between the three rounds, so the two that must report nothing come
    // before the one that stores.
    EXPECT_EQ(Flags(), 0);

    EXPECT_TRUE(Edit([](TfrmPreis& form) {
        SetFirstValue(form, QStringLiteral("1,5"));
        Press(form, "btnOK");
    }));
    EXPECT_EQ(m_rate.GetFactor(0), Extended(1.5L));
    // The curve is constant, so the first value also fills the last period.
    EXPECT_EQ(m_rate.GetFactor(m_rate.GetIndex().Count() - 1), Extended(1.5L));
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
}

// The index starts constant at 1 with its second anchor left at 0, and the
// dialog shows 1 as "2. Wert". Linear chosen from there starts from what was
// shown: the index stays at 1 instead of falling by 1 a period into negative
// factors.
TEST_F(PreisRateDlgTest, LinearFromTheConstantIndexStartsFromTheShownValue)
{
    // Both are preconditions: with another curve or a second anchor already at 1 the test would
    // pass without meeting its case.
    ASSERT_EQ(m_rate.GetIndex().GetCurveType(), kZDConstant);
    ASSERT_EQ(m_rate.GetIndex().GetValue2(), 0);
    QString second;
    QString growth;
    EXPECT_TRUE(Edit([&](TfrmPreis& form) {
        QTest::mouseClick(Child<QToolButton>(form, "LinearBtn"), Qt::LeftButton);
        second = Child<TRealEdit>(form, "Val1Edit")->text();
        growth = Child<TRealEdit>(form, "StgEdit")->text();
        Press(form, "btnOK");
    }));
    EXPECT_EQ(second, QStringLiteral("1,00"));
    EXPECT_EQ(growth, QStringLiteral("0,00"));
    const TZD& index = m_rate.GetIndex();
    EXPECT_EQ(index.GetCurveType(), kZDLinear);
    EXPECT_EQ(index.GetValue2(), index.GetValue1());
    // With a single period the loop below would compare nothing.
    ASSERT_GT(index.Count(), 1);
    for (int period = 1; period < index.Count(); ++period)
        EXPECT_GE(index.GetItem(period), index.GetItem(period - 1)) << period;
}

// "1. Wert" typed without leaving the field, then the linear curve: the
// index starts from the typed value, and so does its second anchor.
TEST_F(PreisRateDlgTest, TypedFirstValueCountsWhenLinearIsChosen)
{
    EXPECT_TRUE(Edit([](TfrmPreis& form) {
        // SetFirstValue() would not do here, as its Tab leaves the field before the curve is
        // chosen.
        auto* value = Child<TRealEdit>(form, "Val0Edit");
        value->setFocus();
        value->selectAll();
        QTest::keyClicks(value, QStringLiteral("1,5"));
        QTest::mouseClick(Child<QToolButton>(form, "LinearBtn"), Qt::LeftButton);
        Press(form, "btnOK");
    }));
    const TZD& index = m_rate.GetIndex();
    EXPECT_EQ(index.GetCurveType(), kZDLinear);
    EXPECT_EQ(index.GetValue1(), Extended(1.5L));
    EXPECT_EQ(index.GetValue2(), Extended(1.5L));
    // Equal anchors make the line flat, so the last period has 1.5 as well; an anchor left at 1
    // would show up here.
    EXPECT_EQ(m_rate.GetFactor(index.Count() - 1), Extended(1.5L));
}

TEST_F(PreisRateDlgTest, ProtectedProjectShowsReadOnlyAndKeepsTheIndex)
{
    // Set before the dialog opens, because caption and OK button are read as soon as it is active.
    m_watcher.SetWriteAllowed(false);
    EXPECT_FALSE(Edit([](TfrmPreis& form) {
        SetFirstValue(form, QStringLiteral("2"));
        // Return must not get round the disabled OK button: had it stored the typed 2, the factor
        // below would no longer be 1.
        QTest::keyClick(&form, Qt::Key_Return);
        Press(form, "btnCancel");
    }));
    EXPECT_EQ(m_caption, QStringLiteral("!  -  Preissteigerung  -  !"));
    EXPECT_FALSE(m_okEnabled);
    EXPECT_EQ(m_rate.GetFactor(0), 1);
    EXPECT_EQ(Flags(), 0);
}

} // namespace
