// While the user's input is held (a project's load or save pumping events),
// clicks, keys and menu shortcuts are dropped, not kept for later; a dialog
// opened meanwhile (the password prompt) takes input as usual; holds nest,
// and the input comes back when the last one ends.

#include "platform/ui/qtui.h"
#include "platform/uiservices.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::ui;

namespace {

struct Window {
    QMainWindow main;
    QLineEdit* edit = new QLineEdit;
    QPushButton* button = new QPushButton(QStringLiteral("Los"));
    QAction* save = nullptr;
    int clicks = 0;
    int saves = 0;

    Window()
    {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        layout->addWidget(edit);
        layout->addWidget(button);
        main.setCentralWidget(central);
        save = main.menuBar()->addMenu(QStringLiteral("&Datei"))->addAction(QStringLiteral("&Speichern"));
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        QObject::connect(save, &QAction::triggered, [this] { ++saves; });
        main.show();
        main.activateWindow();
        edit->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
    }

    // Types, clicks and presses the shortcut as the user would.
    void Use()
    {
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(&main, Qt::Key_S, Qt::ControlModifier);
        QApplication::processEvents();
    }
};

} // namespace

TEST(UserInputHold, DropsInputUntilTheLastHoldEndsAndKeepsNothingForLater)
{
    TQtUi ui;
    Window window;
    window.Use();
    ASSERT_EQ(window.edit->text(), QStringLiteral("ab"));
    ASSERT_EQ(window.clicks, 1);
    ASSERT_EQ(window.saves, 1) << "the shortcut reaches its command without a hold";

    ui.HoldUserInput(true);
    ui.HoldUserInput(true);
    window.Use();
    ui.HoldUserInput(false);
    window.Use();
    EXPECT_EQ(window.edit->text(), QStringLiteral("ab"));
    EXPECT_EQ(window.clicks, 1);
    EXPECT_EQ(window.saves, 1);

    // The last hold ends: only what comes now arrives.
    ui.HoldUserInput(false);
    QApplication::processEvents();
    EXPECT_EQ(window.edit->text(), QStringLiteral("ab"));
    window.Use();
    EXPECT_EQ(window.edit->text(), QStringLiteral("abab"));
    EXPECT_EQ(window.clicks, 2);
    EXPECT_EQ(window.saves, 2);

    // An end without a hold does not hold the next one open.
    ui.HoldUserInput(false);
    ui.HoldUserInput(true);
    ui.HoldUserInput(false);
    window.Use();
    EXPECT_EQ(window.clicks, 3);
}

TEST(UserInputHold, ADialogOpenedMeanwhileTakesInput)
{
    TQtUi ui;
    Window window;
    ui.HoldUserInput(true);
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        QTest::keyClicks(field, QStringLiteral("geheim"));
        QTest::keyClick(field, Qt::Key_Return);
        // A dialog the keys did not reach is closed, so that the test fails
        // instead of waiting for ever.
        if (QApplication::activeModalWidget() == dialog)
            qobject_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_EQ(ui.AskPassword(QStringLiteral("Kennwort"), QStringLiteral("Kennwort:")), QStringLiteral("geheim"));
    // The main window stays held meanwhile.
    window.Use();
    EXPECT_TRUE(window.edit->text().isEmpty());
    EXPECT_EQ(window.clicks, 0);
    EXPECT_EQ(window.saves, 0);
    ui.HoldUserInput(false);
}
