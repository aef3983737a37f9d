#pragma once
// Helpers of the model's ui tests: a shown, active host window and the
// answering of modal windows.

#include <QApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace uitest {

// The dialogs look up their help topics in the per-user data folder; the
// tests keep to Qt's test folders.
inline void UseTestFolders()
{
    QStandardPaths::setTestModeEnabled(true);
}

// Shows the window and waits until it is the active one, so that focus moves
// as a user's clicks move it.
inline void ShowActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Runs act on the next modal window once it is up. Asked for while a modal
// window is up, it waits for one over that window: the wait may fire while
// the outer window still holds the stage (a click that first waits for its
// window to become active lets the timer run).
inline void WhenModal(std::function<void(QWidget&)> act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    const QPointer<QWidget> outer = QApplication::activeModalWidget();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, tries, outer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && outer && modal == outer.data())
            modal = nullptr;
        if (!modal && ++*tries < 300)
            return;
        timer->stop();
        timer->deleteLater();
        if (modal)
            act(*modal);
    });
    timer->start();
}

template <class T>
T* Child(QWidget& window, const char* name)
{
    T* child = window.findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

} // namespace uitest
