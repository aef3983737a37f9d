#include "calc/ui/calcwindow.h"

#include "calc/calcform.h"
#include "calc/ui/animateimage.h"
#include "calc/ui/barwindow.h"
#include "platform/scriptedui.h"
#include "structure/planmodel.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace calc;

namespace {

// The windows as the program has them: registered on a scripted UI whose
// pumps handle the pending events; every window is gone when a test ends.
class CalcWindowTest : public ::testing::Test {
protected:
    CalcWindowTest()
    {
        RegisterCalcWindows(m_ui.ui());
        m_ui->onProcessEvents = [] { QCoreApplication::processEvents(); };
    }
    ~CalcWindowTest() override
    {
        Flush();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    // Windows that went are deleted.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    template <class W>
    static W* Window()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<W*>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }

    template <class T>
    static T* Child(QWidget* window, const char* name)
    {
        T* child = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    static QString Text(QWidget* window, const char* name) { return Child<QLabel>(window, name)->text(); }

    static Qt::CursorShape Cursor()
    {
        return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
    }

    platform::ScriptedUiGuard m_ui;
};

// The window follows its form in the usual order of a calculation: it comes
// with Start, modal, with the hourglass and the animation running; it shows
// the steps and the variant; at the maximum the animation stops on the
// finished frame; Close keeps the full window up for a second, then it goes
// and the pointer is the normal one again.
TEST_F(CalcWindowTest, TheWindowFollowsItsFormAndStaysUpASecondAfterClose)
{
    QPushButton elsewhere(QStringLiteral("Anderes Fenster"));
    elsewhere.show();
    QSignalSpy elsewhereClicked(&elsewhere, &QPushButton::clicked);

    TOwnCalcForm form(new TCalcForm);
    form->SetMax(30);
    form->SetMessage(QString());
    EXPECT_EQ(Window<TCalcWindow>(), nullptr);
    form->Start();
    TCalcWindow* window = Window<TCalcWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Form(), form.get());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), window);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_GE(window->width(), 367);
    EXPECT_GE(window->height(), 231);
    EXPECT_EQ(Cursor(), Qt::WaitCursor);
    // Input for the rest of the program does not get through.
    QTest::mouseClick(elsewhere.windowHandle(), Qt::LeftButton, {}, elsewhere.rect().center());
    EXPECT_EQ(elsewhereClicked.count(), 0);

    EXPECT_EQ(Text(window, "StatusLabel"), QStringLiteral("Berechnung läuft..."));
    EXPECT_TRUE(Child<QLabel>(window, "StatusLabel")->font().bold());
    EXPECT_TRUE(Child<QLabel>(window, "StatusLabel")->font().italic());
    EXPECT_EQ(Child<QLabel>(window, "StatusLabel")->font().pixelSize(), 19);
    EXPECT_EQ(Text(window, "VariLabel"), QStringLiteral("Berechne Variante : "));
    EXPECT_EQ(Text(window, "Umlagelabel"), QString());
    EXPECT_EQ(Text(window, "KstLabel"), QString());
    auto* button = Child<QPushButton>(window, "CancelButton");
    EXPECT_EQ(button->text(), QStringLiteral("Berechnung abbrechen"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->icon().isNull());
    ASSERT_NE(window->findChild<QWidget*>(QStringLiteral("Panel1")), nullptr);
    auto* bar = Child<QProgressBar>(window, "ProgressBar");
    auto* animation = Child<TAnimateImage>(window, "AnimateImage");
    EXPECT_EQ(animation->FrameCount(), 30);
    EXPECT_EQ(animation->size(), QSize(60, 40));
    EXPECT_TRUE(animation->Run());
    EXPECT_EQ(animation->Interval(), 200);

    form->ShowStep(QStringLiteral("Berechne Tabellen ..."), 10);
    form->SetVariantName(QStringLiteral("Plan 2003"));
    EXPECT_EQ(Text(window, "CalcTextLabel"), QStringLiteral("Berechne Tabellen ..."));
    EXPECT_EQ(Text(window, "VariLabel"), QStringLiteral("Berechne Variante : Plan 2003"));
    EXPECT_EQ(bar->maximum(), 30);
    EXPECT_EQ(bar->value(), 10);
    form->SetVariantVisible(false);
    EXPECT_FALSE(Child<QLabel>(window, "VariLabel")->isVisible());

    form->ShowStep(QStringLiteral("Erzeuge Tabellen ..."), 25);
    EXPECT_EQ(bar->value(), 30);
    EXPECT_EQ(animation->Interval(), 0);
    EXPECT_EQ(animation->Active(), TCalcWindow::kFinishedFrame);

    // Half-way through the second after Close the full window is still up.
    bool upWhileClosing = false;
    QTimer::singleShot(TCalcWindow::kCloseDelay / 2, [&] {
        upWhileClosing = window->isVisible() && bar->value() == 30 &&
                         animation->Active() == TCalcWindow::kFinishedFrame && Cursor() == Qt::WaitCursor;
    });
    form.reset();
    EXPECT_TRUE(upWhileClosing);
    EXPECT_EQ(Window<TCalcWindow>(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(CalculationRunning());
}

// The user presses the cancel button during a long step: the question comes
// through the UI services; "Nein" lets the step run to its end, "Ja" stops it
// at its next check, disables the button and says so. Either way the form
// closes and nothing is left: no window, no modal state, no hourglass, no
// running calculation.
TEST_F(CalcWindowTest, CancelDuringALongStepEndsItCleanly)
{
    struct Case {
        const char* name;
        platform::MsgButton answer;
        int done;
    };
    for (const Case c : {Case{"Nein", platform::MbNo, 8}, Case{"Ja", platform::MbYes, 3}}) {
        SCOPED_TRACE(c.name);
        m_ui->messages.clear();
        m_ui->answers = {c.answer};
        bool clicked = false;
        QString status;
        bool buttonEnabled = true;
        int frameDuringRun = 0;
        m_ui->onProcessEvents = [&] {
            QCoreApplication::processEvents();
            TCalcWindow* window = Window<TCalcWindow>();
            if (clicked || !window || window->Form()->Position() != 3)
                return;
            clicked = true;
            auto* button = window->findChild<QPushButton*>(QStringLiteral("CancelButton"));
            QTest::mouseClick(button, Qt::LeftButton);
            status = window->findChild<QLabel*>(QStringLiteral("StatusLabel"))->text();
            buttonEnabled = button->isEnabled();
            frameDuringRun = window->findChild<TAnimateImage*>(QStringLiteral("AnimateImage"))->Interval();
        };

        // A calculation that runs alone, with a unit of work per step.
        int done = 0;
        bool cancelled = false;
        {
            TOwnCalcForm form(new TCalcForm);
            form->Start(8);
            for (; done < 8 && !IsCancelled(form.get()); ++done)
                form->ShowStep(QStringLiteral("Einheit %1").arg(done + 1), 1);
            cancelled = form->Cancelled();
        }
        m_ui->onProcessEvents = [] { QCoreApplication::processEvents(); };

        EXPECT_TRUE(clicked);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("Wollen Sie die Berechnung wirklich abbrechen?")});
        EXPECT_EQ(m_ui->messages.at(0).title, QStringLiteral("ACHTUNG"));
        const bool yes = c.answer == platform::MbYes;
        EXPECT_EQ(cancelled, yes);
        EXPECT_EQ(buttonEnabled, !yes);
        EXPECT_EQ(status, yes ? QStringLiteral("Berechnung abgebrochen...") : QStringLiteral("Berechnung läuft..."));
        EXPECT_EQ(frameDuringRun, TCalcWindow::kFrameInterval); // the animation goes on after the question
        Flush();
        EXPECT_EQ(Window<TCalcWindow>(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(CalculationRunning());
    }
}

// Over the cancel button the pointer is the arrow, elsewhere the hourglass;
// Escape presses the cancel button; once cancelled the hourglass everywhere
// and nothing more to ask. A form that goes without Close takes its window
// with it at once.
TEST_F(CalcWindowTest, ThePointerTheEscapeKeyAndAFormThatGoesUnclosed)
{
    auto form = std::make_unique<TCalcForm>();
    form->Start(10);
    TCalcWindow* window = Window<TCalcWindow>();
    ASSERT_NE(window, nullptr);
    auto* button = Child<QPushButton>(window, "CancelButton");
    const auto move = [&](QPoint at) {
        QMouseEvent event(QEvent::MouseMove, at, button->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(button, &event);
    };
    move(button->rect().center());
    EXPECT_EQ(Cursor(), Qt::ArrowCursor);
    move(QPoint(-5, -5));
    EXPECT_EQ(Cursor(), Qt::WaitCursor);
    move(button->rect().center());

    m_ui->answers = {platform::MbNo};
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(m_ui->messages.size(), 1u);
    EXPECT_FALSE(form->Cancelled());
    EXPECT_TRUE(button->isEnabled());
    m_ui->answers = {platform::MbYes};
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_EQ(m_ui->messages.size(), 2u);
    EXPECT_TRUE(form->Cancelled());
    EXPECT_EQ(Cursor(), Qt::WaitCursor);
    move(button->rect().center());
    EXPECT_EQ(Cursor(), Qt::WaitCursor);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(Text(window, "StatusLabel"), QStringLiteral("Berechnung abgebrochen..."));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(m_ui->messages.size(), 2u);

    // The user cannot close it; the form can.
    window->close();
    EXPECT_TRUE(window->isVisible());
    form.reset();
    EXPECT_EQ(Window<TCalcWindow>(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A calculation that runs alone makes its form through the model; the form is
// shown in the window while the calculation runs, and the window goes with
// it.
TEST_F(CalcWindowTest, AStructureCalculationOfItsOwnShowsTheWindow)
{
    testsupport::TempFolder folder;
    structure::TPlanModel model{folder.Path()};
    std::vector<int> seen;
    m_ui->onProcessEvents = [&] {
        QCoreApplication::processEvents();
        if (TCalcWindow* window = Window<TCalcWindow>())
            seen.push_back(window->findChild<QProgressBar*>(QStringLiteral("ProgressBar"))->value());
    };
    structure::CalculateStructures(model, nullptr, nullptr, structure::kCalcOwnWindow);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    Flush();
    EXPECT_EQ(Window<TCalcWindow>(), nullptr);
    EXPECT_FALSE(CalculationRunning());
}

// The progress window shows its bar's caption, text and position, has no
// buttons, cannot be closed by the user and goes with its bar.
TEST_F(CalcWindowTest, TheProgressWindowShowsItsBarAndGoesWithIt)
{
    auto bar = std::make_unique<TBarForm>();
    bar->SetCaption(QStringLiteral("TIVARO"));
    bar->SetMax(4);
    bar->SetMessage(QStringLiteral("Erzeuge Informationen..."));
    bar->Show();
    TBarWindow* window = Window<TBarWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("TIVARO"));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_GE(window->width(), 228);
    EXPECT_GE(window->height(), 56);
    auto* text = Child<QLabel>(window, "BarText");
    auto* progress = Child<QProgressBar>(window, "ProgressBar");
    EXPECT_EQ(text->text(), QStringLiteral("Erzeuge Informationen..."));
    EXPECT_TRUE(text->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(progress->maximum(), 4);
    EXPECT_EQ(progress->value(), 0);

    bar->StepBy(3);
    bar->SetCaption(QStringLiteral("Bitte warten..."));
    EXPECT_EQ(progress->value(), 3);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Bitte warten..."));
    // A long text does not widen the window.
    const int width = window->width();
    bar->SetMessage(QString(200, QLatin1Char('x')));
    EXPECT_EQ(window->width(), width);

    window->close();
    EXPECT_TRUE(window->isVisible());
    bar.reset();
    EXPECT_EQ(Window<TBarWindow>(), nullptr);
}

} // namespace
