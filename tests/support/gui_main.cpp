// Test main of the ui folders: a QApplication on the offscreen platform.
#include "platform/scriptedui.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Dialogs write their help and assistant tables into the per-user data
    // folder: tests keep them out of the real one.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    platform::SetUi(std::make_unique<platform::ScriptedUi>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
