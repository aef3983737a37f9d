#pragma once
// The fixture of the financing dialogs' tests: a fresh project (horizon of
// five business years from January 2002), the dialogs registered on the
// scripted user interface, and helpers to type into fields and leave them
// as a user does.

#include "calc/run/project.h"
#include "finance/ui/vorgabendlg.h"
#include "finance/vorgabendb.h"
#include "model/ui/uitest.h"
#include "platform/scriptedui.h"
#include "platform/ui/userwin.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace financeuitest {

inline constexpr int kJan2002 = 24024;
inline constexpr int kJan2003 = 24036;
inline constexpr int kJan2004 = 24048;

class FinanceDlgTest : public ::testing::Test {
protected:
    FinanceDlgTest()
    {
        uitest::UseTestFolders();
        platform::ui::TUserWin::SetAssistantEnabled(false);
        m_project = calc::CreateModelObjects(m_folder.Path());
        finance::RegisterFinanceDialogs(m_ui.ui());
        testsupport::ClearWatchFlags(Watcher());
    }
    ~FinanceDlgTest() override
    {
        m_project.reset();
        platform::ui::TUserWin::SetAssistantEnabled(true);
    }

    calc::TProject& Project() { return *m_project; }
    finance::TVorgabenDB& Db() { return m_project->TransactionDB(); }
    shell::TWatchIt& Watcher() { return m_project->Watcher(); }
    int Flags() { return Watcher().Flags(); }

    template <class T>
    static T* Get(QWidget& window, const char* name)
    {
        return uitest::Child<T>(window, name);
    }

    // A dialog takes clicks only while it is the active window.
    static void Activate(QWidget& dialog)
    {
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
    }

    // Types the text over the field's content and leaves it with Tab.
    static void Type(QWidget& window, const char* name, const QString& text)
    {
        auto* edit = uitest::Child<QLineEdit>(window, name);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    static void Choose(QWidget& window, const char* name, int index)
    {
        auto* box = uitest::Child<QComboBox>(window, name);
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(index);
    }
    static void Click(QWidget& window, const char* name)
    {
        auto* button = uitest::Child<QAbstractButton>(window, name);
        ASSERT_NE(button, nullptr);
        // After a nested dialog closed no window is active.
        if (QApplication::activeWindow() != button->window())
            Activate(*button->window());
        // Radio buttons and check boxes take clicks on their indicator.
        if (qobject_cast<QPushButton*>(button))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    // Shows the tab that holds the widget, so its fields take the focus.
    static void ShowPage(QWidget& window, const char* pageName)
    {
        auto* pages = uitest::Child<QTabWidget>(window, "pcoMain");
        auto* page = uitest::Child<QWidget>(window, pageName);
        ASSERT_TRUE(pages && page);
        pages->setCurrentWidget(page);
    }

    // Runs the item's Edit with act driving its modal dialog; the answer of
    // Edit.
    static bool EditWith(model::TOptionObject& item, std::function<void(QWidget&)> act)
    {
        uitest::WhenModal([act](QWidget& dialog) {
            Activate(dialog);
            act(dialog);
        });
        return item.Edit();
    }

    platform::ScriptedUiGuard m_ui;
    testsupport::TempFolder m_folder;
    std::unique_ptr<calc::TProject> m_project;
};

} // namespace financeuitest
