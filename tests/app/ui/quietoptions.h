#pragma once
// The main window's options for tests that drive it offscreen: no splash, the
// program counts as active, and it starts no other program.

#include "app/mainform.h"

#include <QString>
#include <QStringList>

namespace apptest {

inline app::TMainFormOptions QuietOptions(const QString& appPath, const QString& tempRoot)
{
    app::TMainFormOptions options;
    options.appPath = appPath;
    options.tempRoot = tempRoot;
    options.splash = false;
    options.isActiveApplication = [] { return true; };
    options.startCalcDone = [](const QString&) {};
    options.startProgram = [](const QString&, const QStringList&) {};
    return options;
}

} // namespace apptest
