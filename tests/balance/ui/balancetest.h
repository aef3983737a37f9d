#pragma once
// The fixture of the balance's dialog tests: a project made by
// CreateModelObjects with every balance dialog registered on a scripted
// user interface, and the driving of modal dialogs through their controls.

#include "balance/bilanz.h"
#include "balance/ui/bilanzdlg.h"
#include "calc/run/project.h"
#include "model/ui/realedit.h"
#include "model/ui/uitest.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace balancetest {

class DialogFixture : public ::testing::Test {
protected:
    explicit DialogFixture(int periods = 3)
    {
        uitest::UseTestFolders();
        m_project = calc::CreateModelObjects(m_folder.Path(), periods);
        balance::RegisterBalanceDialogs(m_ui.ui());
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    ~DialogFixture() override { m_project.reset(); }

    balance::TBilanz& Bilanz() { return m_project->Bilanz(); }
    shell::TWatchIt& Watcher() { return m_project->Watcher(); }

    // Runs act on the next modal dialog once it is up and active.
    static void WhenShown(std::function<void(QWidget&)> act)
    {
        uitest::WhenModal([act = std::move(act)](QWidget& dialog) {
            dialog.activateWindow();
            QApplication::setActiveWindow(&dialog);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            act(dialog);
        });
    }
    static void Activate(QWidget& dialog)
    {
        // A dialog gets its buttons back when it is active again, which a closed
        // inner dialog leaves to the window system; offscreen nobody does it.
        QWidget* window = dialog.window();
        if (window->isActiveWindow())
            return;
        window->activateWindow();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }
    static void Press(QWidget& dialog, const char* button)
    {
        Activate(dialog);
        if (auto* pushButton = uitest::Child<QPushButton>(dialog, button))
            pushButton->click();
    }
    // Types the text into the field as a user does and leaves it with Tab.
    static void Type(QWidget& dialog, const char* field, const QString& text)
    {
        Activate(dialog);
        auto* edit = uitest::Child<model::TRealEdit>(dialog, field);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    static QString Shown(QWidget& dialog, const char* field)
    {
        auto* edit = uitest::Child<QLineEdit>(dialog, field);
        return edit ? edit->text() : QString();
    }

    testsupport::TempFolder m_folder;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<calc::TProject> m_project;
};

} // namespace balancetest
