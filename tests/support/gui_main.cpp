// Test main of the ui folders: a QApplication on the offscreen platform.
#include "platform/scriptedui.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::SetUi(std::make_unique<platform::ScriptedUi>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
