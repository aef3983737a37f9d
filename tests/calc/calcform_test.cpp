#include "calc/calcform.h"

#include "platform/scriptedui.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace calc;
using platform::MbNo;
using platform::MbYes;

namespace {

// A scripted user: a fresh ScriptedUi on which the calculation window is a
// list of the forms shown and the progress window one of the bars shown. The
// program's calculation state is put back when the test ends.
class CalcFormTest : public ::testing::Test {
protected:
    CalcFormTest()
    {
        m_ui->RegisterWindow(QStringLiteral("TCalcForm"), [this](TCalcForm& form) { m_forms.push_back(&form); });
        m_ui->RegisterWindow(QStringLiteral("TBarForm"), [this](TBarForm& bar) { m_bars.push_back(&bar); });
    }
    // A calculation that runs alone: `units` units of work, one step each,
    // the cancel flag tested before every unit. Answers the units done; the
    // closed form stays with the caller.
    static int LongStep(TCalcForm& form, int units)
    {
        form.Start(units);
        int done = 0;
        for (; done < units; ++done) {
            if (IsCancelled(&form))
                break;
            form.ShowStep(QStringLiteral("Einheit %1").arg(done + 1), 1);
        }
        form.Close();
        return done;
    }

    platform::ScriptedUiGuard m_ui;
    std::vector<TCalcForm*> m_forms;
    std::vector<TBarForm*> m_bars;
};

// The user cancels while a long step pumps events: "Nein" lets it go on, "Ja"
// stops it at its next check; the form closes, nothing is left running, and
// the form's cancel flag stays set after it has closed until its next start.
TEST_F(CalcFormTest, CancelDuringALongStepEndsItAtTheNextCheck)
{
    struct Case {
        const char* name;
        std::vector<platform::MsgButton> answers;
        int done;
        bool cancelled;
    };
    const Case cases[] = {
        {"Nein every time", {MbNo, MbNo, MbNo, MbNo, MbNo, MbNo}, 8, false},
        {"Nein after unit 3, Ja after unit 4", {MbNo, MbYes}, 4, true},
        {"Ja after unit 3", {MbYes}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_forms.clear();
        m_ui->messages.clear();
        m_ui->answers.assign(c.answers.begin(), c.answers.end());
        int clickedAt = 0;
        bool watching = false;
        std::vector<bool> runningAtFinish;
        m_ui->onProcessEvents = [&] {
            if (m_forms.size() != 1)
                return;
            TCalcForm* form = m_forms[0];
            if (!watching) {
                watching = true;
                QObject::connect(form, &TCalcForm::finished, form,
                                 [&] { runningAtFinish.push_back(CalculationRunning()); });
            }
            // The user presses the cancel button once the window shows unit
            // 3, and again after every further unit while the run goes on.
            if (form->IsRunning() && !form->Cancelled() && form->Position() >= 3 && form->Position() > clickedAt) {
                clickedAt = form->Position();
                form->AskCancel();
            }
        };
        TCalcForm form;
        const int done = LongStep(form, 8);
        m_ui->onProcessEvents = nullptr;

        EXPECT_EQ(done, c.done);
        EXPECT_EQ(m_forms.size(), 1u);
        EXPECT_EQ(form.Cancelled(), c.cancelled);
        EXPECT_FALSE(CalculationRunning());
        EXPECT_TRUE(m_ui->answers.empty());
        ASSERT_FALSE(m_ui->messages.empty());
        EXPECT_EQ(m_ui->messages[0].title, QStringLiteral("ACHTUNG"));
        EXPECT_EQ(m_ui->messages[0].text, QStringLiteral("Wollen Sie die Berechnung wirklich abbrechen?"));
        EXPECT_EQ(m_ui->messages[0].buttons, MbYes | MbNo);
        EXPECT_EQ(m_ui->messages[0].kind, platform::MsgKind::Confirmation);
        // Closed once, and counted as running until its window had gone.
        EXPECT_EQ(runningAtFinish, std::vector<bool>{true});
        // The flag outlives the run; the next start clears it.
        form.Start(1);
        EXPECT_FALSE(form.Cancelled());
        form.Close();
    }
}

// A second calculation, and whatever would pull the project from under a
// running one, is refused with a message while a command's run or a form runs;
// afterwards both are allowed again without a word.
TEST_F(CalcFormTest, ReEntryIsRefusedWhileACalculationRuns)
{
    std::vector<bool> secondTaken, mayClose;
    {
        TCalcRun run;
        ASSERT_TRUE(run);
        TOwnCalcForm form(new TCalcForm);
        run.SetForm(form.get());
        EXPECT_EQ(CalcProgressForm(), form.get());
        // While the run pumps, a timer or message tries again.
        m_ui->onProcessEvents = [&] {
            if (!secondTaken.empty())
                return;
            TCalcRun second;
            secondTaken.push_back(second.Taken());
            mayClose.push_back(CheckNoCalculation());
        };
        form->Start(10);
        form->StepBy(5);
        m_ui->onProcessEvents = nullptr;
        form.reset();
        run.SetForm(nullptr);
        EXPECT_EQ(CalcProgressForm(), nullptr);
        EXPECT_TRUE(CalculationRunning()); // the command still holds its run
    }
    EXPECT_EQ(secondTaken, std::vector<bool>{false});
    EXPECT_EQ(mayClose, std::vector<bool>{false});
    EXPECT_EQ(m_ui->MessageTexts(), (QStringList{CalcRunningText(), CalcBusyText()}));
    EXPECT_TRUE(CalcRunningText().contains(QStringLiteral("bereits eine Berechnung")));

    // A form that runs alone counts as well, until it closes or goes.
    m_ui->messages.clear();
    EXPECT_FALSE(CalculationRunning());
    for (bool closeIt : {true, false}) {
        auto form = std::make_unique<TCalcForm>();
        form->Start(3);
        form->Start(3); // a second start of the same form counts once
        EXPECT_TRUE(CalculationRunning());
        EXPECT_FALSE(TCalcRun());
        if (closeIt)
            form->Close();
        form.reset();
        EXPECT_FALSE(CalculationRunning());
    }
    EXPECT_EQ(m_ui->messages.size(), 2u);

    m_ui->messages.clear();
    EXPECT_TRUE(CheckNoCalculation());
    TCalcRun again;
    EXPECT_TRUE(again);
    EXPECT_TRUE(m_ui->messages.empty());
}

// CalcProgressForm answers the run's form only while the run holds it and the
// form lives.
TEST_F(CalcFormTest, TheProgressFormOfARunNeverDangles)
{
    {
        TCalcRun run;
        auto form = std::make_unique<TCalcForm>();
        run.SetForm(form.get());
        form.reset();
        EXPECT_EQ(CalcProgressForm(), nullptr);
        TCalcForm second;
        run.SetForm(&second);
        EXPECT_EQ(CalcProgressForm(), &second);
    }
    EXPECT_EQ(CalcProgressForm(), nullptr);
    // A refused run sets nothing.
    TCalcForm form;
    form.Start(1);
    TCalcRun refused;
    refused.SetForm(&form);
    EXPECT_EQ(CalcProgressForm(), nullptr);
}

// What the window is told: Start shows it once per run, SetMax reports
// without pumping, the variant line comes and goes, Start() keeps the
// maximum set before, and a step beyond the maximum holds at the maximum
// without reporting or pumping again.
TEST_F(CalcFormTest, TheWindowIsShownOncePerRunAndToldEveryChange)
{
    TCalcForm form;
    QSignalSpy progress(&form, &TCalcForm::progressChanged);
    QSignalSpy visible(&form, &TCalcForm::variantVisibleChanged);
    form.SetMax(50);
    EXPECT_EQ(m_ui->processEventsCalls, 0);
    EXPECT_EQ(progress.count(), 1);
    form.SetMax(50);
    EXPECT_EQ(progress.count(), 1);
    form.SetMessage(QString());
    form.Start();
    form.Start();
    EXPECT_EQ(m_forms, std::vector<TCalcForm*>{&form});
    EXPECT_EQ(form.Maximum(), 50);

    form.SetVariantName(QStringLiteral("Basis"));
    EXPECT_EQ(form.VariantName(), QStringLiteral("Basis"));
    form.SetVariantVisible(false);
    form.SetVariantVisible(false);
    EXPECT_EQ(visible.count(), 1);
    EXPECT_FALSE(form.VariantVisible());

    form.StepBy(60);
    EXPECT_EQ(form.GetPosition(), 50);
    const int pumps = m_ui->processEventsCalls;
    const qsizetype reports = progress.count();
    form.StepBy(10);
    EXPECT_EQ(m_ui->processEventsCalls, pumps);
    EXPECT_EQ(progress.count(), reports);

    form.Close();
    form.Start(5);
    EXPECT_EQ(m_forms.size(), 2u);
}

// The progress window: shown once, the position always within the bar, the
// text pumps, the maximum does not; without a delay one pump per step, with
// one the step keeps pumping until the delay has passed.
TEST_F(CalcFormTest, TheProgressWindowStepsAndWaits)
{
    TBarForm bar;
    EXPECT_EQ(bar.Maximum(), 100);
    EXPECT_EQ(bar.StepDelay(), 0);
    QSignalSpy caption(&bar, &TBarForm::captionChanged);
    bar.SetCaption(QStringLiteral("TIVARO"));
    EXPECT_EQ(caption.count(), 1);
    bar.Show();
    bar.Show();
    EXPECT_EQ(m_bars, std::vector<TBarForm*>{&bar});

    m_ui->processEventsCalls = 0;
    bar.SetMax(3);
    EXPECT_EQ(m_ui->processEventsCalls, 0);
    bar.SetMessage(QStringLiteral("Erzeuge Informationen..."));
    EXPECT_EQ(m_ui->processEventsCalls, 1);

    struct Case {
        int from, step, position;
    };
    for (const Case c : {Case{0, 1, 1}, Case{1, 5, 3}, Case{3, 0, 3}, Case{3, -7, 0}}) {
        bar.SetPosition(c.from);
        m_ui->processEventsCalls = 0;
        bar.StepBy(c.step);
        EXPECT_EQ(bar.GetPosition(), c.position) << c.from << " + " << c.step;
        EXPECT_EQ(m_ui->processEventsCalls, 1) << c.from << " + " << c.step;
    }

    bar.SetStepDelay(-5);
    EXPECT_EQ(bar.StepDelay(), 0);
    bar.SetStepDelay(10);
    m_ui->processEventsCalls = 0;
    QElapsedTimer clock;
    clock.start();
    bar.StepBy(1);
    EXPECT_GE(clock.elapsed(), 10);
    EXPECT_GT(m_ui->processEventsCalls, 1);
}

// The small steps of a run pump by the clock: the first step at once, then
// none while steps follow each other quickly, and again once the interval has
// passed (the pump may let the user cancel there). Without a form every step
// pumps.
TEST_F(CalcFormTest, SmallStepsPumpByTheClock)
{
    TCalcForm form;
    const TCalcForm* run = &form;
    m_ui->processEventsCalls = 0;
    PumpEvents(run);
    EXPECT_EQ(m_ui->processEventsCalls, 1);
    for (int i = 0; i < 10 * TEventPacer::kCallsPerLook; ++i)
        PumpEvents(run);
    EXPECT_EQ(m_ui->processEventsCalls, 1);

    m_ui->onProcessEvents = [&] { form.Cancel(); };
    QElapsedTimer clock;
    clock.start();
    while (!form.Cancelled() && !clock.hasExpired(10 * TEventPacer::kPumpIntervalMs))
        PumpEvents(run);
    m_ui->onProcessEvents = nullptr;
    EXPECT_TRUE(form.Cancelled());
    EXPECT_EQ(m_ui->processEventsCalls, 2);
    EXPECT_GE(clock.elapsed(), TEventPacer::kPumpIntervalMs);

    PumpEvents(nullptr);
    PumpEvents(nullptr);
    EXPECT_EQ(m_ui->processEventsCalls, 4);
}

} // namespace
