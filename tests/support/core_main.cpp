// Test main of the core folders: no QApplication, the scripted UI installed.
#include "platform/scriptedui.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::SetUi(std::make_unique<platform::ScriptedUi>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
