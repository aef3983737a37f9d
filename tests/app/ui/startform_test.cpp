// The splash window: when its time is up it is off the screen and the main
// window is enabled before the start-up callback runs, and the callback runs
// from the event queue, not from inside the splash's destruction (a modal
// dialog opened there ran under a half-destroyed splash that stayed mapped).

#include "app/startform.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

TEST(StartFormTest, CallbackRunsAfterTheSplashIsGoneAndTheMainWindowEnabled)
{
    QWidget mainWindow;
    mainWindow.setEnabled(false);
    QPointer<app::TStartForm> splash = new app::TStartForm(&mainWindow);
    splash->ShowSplash();
    splash->SetDelay(0);
    bool called = false;
    bool splashVisible = true;
    bool mainEnabled = false;
    splash->SetCallback([&] {
        called = true;
        splashVisible = splash && splash->isVisible();
        mainEnabled = mainWindow.isEnabled();
    });
    splash->Start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return called && !splash; }, 2000));
    EXPECT_FALSE(splashVisible);
    EXPECT_TRUE(mainEnabled);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(StartFormTest, DestroyedEarlyGivesBackThePointerWithoutTheCallback)
{
    QWidget mainWindow;
    mainWindow.setEnabled(false);
    auto* splash = new app::TStartForm(&mainWindow);
    bool called = false;
    splash->SetCallback([&] { called = true; });
    delete splash;
    QApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
