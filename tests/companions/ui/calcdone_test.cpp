/*
 * Checks the window that announces the end of a calculation by building the form inside the test
 * process. The first argument becomes the project line and the application's display name. Two
 * timers drive the rest: one blinks the hint, the other swaps the application icon while another
 * program is active. The tests call the timer handlers directly, so the steps do not depend on
 * real time passing. Closing the form has to stop both timers.
 */
#include "companions/calcdone/endcalc.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using companions::TfrmEndCalc;

namespace {

TEST(EndCalc, ShowsTheFirstArgumentAsPlainTextInWindowAndTaskBar)
{
    struct Case {
        QStringList arguments;
        QString shown;
    };
    // No argument gives an empty line, a second argument is ignored, and markup comes through
    // unchanged.
    const Case cases[] = {
        {{}, QString()},
        {{QStringLiteral("Projekt A.tvr"), QStringLiteral("übrig")}, QStringLiteral("Projekt A.tvr")},
        {{QStringLiteral("<b>fett</b> & \"B\".tvr")}, QStringLiteral("<b>fett</b> & \"B\".tvr")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char('|')).toStdString());
        TfrmEndCalc form(c.arguments);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Ende der Berechnung"));
        EXPECT_EQ(form.lblProject->text(), c.shown);
        EXPECT_EQ(form.lblProject->textFormat(), Qt::PlainText);
        // The display name belongs to the application and outlives the form, so each case shows
        // that a new form replaces the value of the one before.
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), c.shown);
        EXPECT_EQ(form.lblHint->text(), QStringLiteral("TIVARO ist mir der Berechnung fertig!"));
        EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    }
}

// The hint blinks every half second without moving the project line.
TEST(EndCalc, HintBlinksInPlace)
{
    TfrmEndCalc form({QStringLiteral("Projekt.tvr")});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.Timer->isActive());
    EXPECT_EQ(form.Timer->interval(), 500);

    const QRect project = form.lblProject->geometry();
    const QSize window = form.size();
    // Read instead of assumed, because the timer may already have ticked while the test waited for
    // the window.
    const bool shown = form.lblHint->isVisible();
    form.TimerTimer();
    // Hiding a widget makes its layout rearrange itself through posted events. Without handling
    // them, a project line that jumps would go unnoticed.
    QApplication::processEvents();
    EXPECT_NE(form.lblHint->isVisible(), shown);
    EXPECT_EQ(form.lblProject->geometry(), project);
    EXPECT_EQ(form.size(), window);
    form.TimerTimer();
    EXPECT_EQ(form.lblHint->isVisible(), shown);
}

// While another program is active the icon alternates; becoming active
// stops it on the normal icon, whichever was showing.
TEST(EndCalc, IconAlternatesOnlyWhileAnotherProgramIsActive)
{
    TfrmEndCalc form({QStringLiteral("Projekt.tvr")});
    // Icons have no comparison of their own, so their cache keys stand for them.
    const auto appIcon = [] { return QApplication::windowIcon().cacheKey(); };
    ASSERT_NE(form.NormalIcon().cacheKey(), form.AlertIcon().cacheKey());

    form.ApplicationActivated(false);
    EXPECT_TRUE(form.IconTimer->isActive());
    EXPECT_EQ(form.IconTimer->interval(), 500);
    form.IconTimerTimer();
    EXPECT_EQ(appIcon(), form.AlertIcon().cacheKey());
    EXPECT_EQ(form.IconTag(), 1);
    form.IconTimerTimer();
    EXPECT_EQ(appIcon(), form.NormalIcon().cacheKey());
    EXPECT_EQ(form.IconTag(), 0);
    // A third tick brings the alert icon back, so that the activation below has something to undo.
    form.IconTimerTimer();

    form.ApplicationActivated(true);
    EXPECT_FALSE(form.IconTimer->isActive());
    EXPECT_EQ(appIcon(), form.NormalIcon().cacheKey());
    EXPECT_EQ(form.IconTag(), 0);
    EXPECT_TRUE(form.Timer->isActive()) << "the hint blinks whether or not the program is active";
}

TEST(EndCalc, OkClosesTheWindowAndStopsTheTimers)
{
    TfrmEndCalc form({QStringLiteral("Projekt.tvr")});
    form.show();
    // Starts the icon timer; otherwise the last check would hold without the click doing anything.
    form.ApplicationActivated(false);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Timer->isActive());
    EXPECT_FALSE(form.IconTimer->isActive());
}

} // namespace
