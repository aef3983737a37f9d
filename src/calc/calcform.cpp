/*
 * Holds the progress state of long work, passes changes on as signals and pumps the event queue,
 * so that a cancel click gets handled between steps. Two shared counters, one for running forms
 * and one for taken runs, decide whether a new run or a disturbing command is refused. A form
 * enters its counter in Start and leaves it in Close or on destruction. The bar form touches
 * neither counter, so showing it blocks no calculation.
 */
#include "calc/calcform.h"

#include "platform/uiservices.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace calc {

namespace {

// The program's state of calculations; only the user-interface thread
// touches it, so it needs no lock.
struct TCalcState {
    // Both counters are needed: a form can run without a TCalcRun, and a run is held before its
    // form starts and after it closes. A second TCalcRun is refused, so runs stays at 0 or 1.
    int runningForms = 0;
    int runs = 0;
    TCalcForm* progressForm = nullptr;
};

TCalcState& State()
{
    static TCalcState state;
    return state;
}

} // namespace

// ------------------------------------------------------------ TEventPacer

void TEventPacer::Pump()
{
    if (m_lastPump.isValid()) {
        // After a look at the clock, 63 calls return here and the 64th looks again. A look after
        // 30 ms pumps nothing and costs another 64 calls, so slow callers can wait well beyond 50
        // ms.
        if (++m_calls < kCallsPerLook)
            return;
        m_calls = 0;
        if (!m_lastPump.hasExpired(kPumpIntervalMs))
            return;
    }
    // Restarted before pumping, so that a handler which reaches Pump again meets a fresh interval
    // instead of pumping nested straight away.
    m_lastPump.start();
    platform::Ui().ProcessEvents();
}

void PumpEvents(const TCalcForm* form)
{
    if (form)
        form->PumpEvents();
    else
        platform::Ui().ProcessEvents();
}

// ------------------------------------------------------------ TCalcForm

TCalcForm::TCalcForm(QObject* parent) : QObject(parent) {}

TCalcForm::~TCalcForm()
{
    // Lowers the counter only for a form still running; Close has already cleared the flag, so
    // nothing is subtracted twice.
    SetRunning(false);
    if (State().progressForm == this)
        State().progressForm = nullptr;
}

void TCalcForm::SetRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    State().runningForms += running ? 1 : -1;
}

void TCalcForm::Report()
{
    emit progressChanged(m_position, m_maximum, m_text);
    platform::Ui().ProcessEvents();
}

void TCalcForm::Start(int maximum)
{
    m_maximum = std::max(maximum, 0);
    // The old position survives a start: a form at 40 stays at 40 with a maximum of 100 and drops
    // to 30 with a maximum of 30.
    m_position = std::min(m_position, m_maximum);
    // Read before SetRunning changes it, so that Start on a running form does not open its window
    // again.
    const bool wasRunning = m_running;
    SetRunning(true);
    Cancel(false);
    if (!wasRunning)
        platform::Ui().ShowWindow(QStringLiteral("TCalcForm"), *this);
    emit started();
    Report();
}

void TCalcForm::SetMax(int maximum)
{
    maximum = std::max(maximum, 0);
    if (maximum == m_maximum)
        return;
    m_maximum = maximum;
    m_position = std::min(m_position, m_maximum);
    emit progressChanged(m_position, m_maximum, m_text);
}

void TCalcForm::SetPosition(int position)
{
    // Clamped before the comparison: at 95 of 100 a step of 10 lands on 100, and further forward
    // steps neither emit nor pump.
    position = std::min(position, m_maximum);
    if (position == m_position)
        return;
    m_position = position;
    Report();
}

void TCalcForm::StepBy(int n)
{
    SetPosition(m_position + n);
}

void TCalcForm::SetMessage(const QString& text)
{
    m_text = text;
    Report();
}

void TCalcForm::ShowStep(const QString& text, int advance)
{
    SetMessage(text);
    StepBy(advance);
}

void TCalcForm::SetVariantName(const QString& name)
{
    m_variantName = name;
    emit variantChanged(name);
    platform::Ui().ProcessEvents();
}

void TCalcForm::SetVariantVisible(bool visible)
{
    if (visible == m_variantVisible)
        return;
    m_variantVisible = visible;
    emit variantVisibleChanged(visible);
}

void TCalcForm::Cancel(bool cancelled)
{
    if (cancelled == m_cancelled)
        return;
    m_cancelled = cancelled;
    emit cancelledChanged(cancelled);
}

bool TCalcForm::AskCancel()
{
    const platform::MsgButton answer =
        platform::Ui().ShowMessage(platform::MsgKind::Confirmation, QStringLiteral("ACHTUNG"),
                                   QStringLiteral("Wollen Sie die Berechnung wirklich abbrechen?"),
                                   platform::MbYes | platform::MbNo);
    Cancel(answer == platform::MbYes);
    return m_cancelled;
}

void TCalcForm::Close()
{
    if (!m_running)
        return;
    SetPosition(m_maximum);
    // Set directly, because SetRunning would lower the counter at once; slots that finished calls
    // directly still see CalculationRunning() answer true.
    m_running = false;
    emit finished();
    // Counted as a running calculation until its window has gone.
    --State().runningForms;
}

// ------------------------------------------------------------ TBarForm

TBarForm::TBarForm(QObject* parent) : QObject(parent) {}

TBarForm::~TBarForm() = default;

void TBarForm::SetCaption(const QString& caption)
{
    m_caption = caption;
    emit captionChanged(caption);
}

void TBarForm::Show()
{
    if (!m_shown) {
        m_shown = true;
        platform::Ui().ShowWindow(QStringLiteral("TBarForm"), *this);
    }
    platform::Ui().ProcessEvents();
}

void TBarForm::SetPosition(int position)
{
    m_position = std::clamp(position, 0, m_maximum);
    emit progressChanged(m_position, m_maximum, m_text);
    WaitStepDelay();
}

void TBarForm::SetMax(int maximum)
{
    m_maximum = std::max(maximum, 0);
    m_position = std::min(m_position, m_maximum);
    emit progressChanged(m_position, m_maximum, m_text);
}

void TBarForm::SetMessage(const QString& text)
{
    m_text = text;
    emit progressChanged(m_position, m_maximum, m_text);
    platform::Ui().ProcessEvents();
}

void TBarForm::StepBy(int n)
{
    SetPosition(m_position + n);
}

void TBarForm::SetStepDelay(int milliseconds)
{
    m_stepDelay = std::max(milliseconds, 0);
}

void TBarForm::WaitStepDelay()
{
    platform::Ui().ProcessEvents();
    if (m_stepDelay <= 0)
        return;
    // Pumping between short sleeps keeps the window answering without
    // spinning the processor for the whole delay.
    const QDeadlineTimer deadline(m_stepDelay, Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        // A 12 ms delay sleeps about 5, 5 and 2 ms with a pump after each; the lower bound of 1
        // avoids zero-length sleeps just before the deadline.
        QThread::msleep(std::clamp<qint64>(deadline.remainingTime(), 1, 5));
        platform::Ui().ProcessEvents();
    }
}

// ------------------------------------------------------------ runs

bool CalculationRunning()
{
    return State().runningForms > 0 || State().runs > 0;
}

QString CalcRunningText()
{
    return QStringLiteral("Es läuft bereits eine Berechnung.\r\nBitte warten Sie, bis sie beendet ist.");
}

QString CalcBusyText()
{
    return QStringLiteral("Das ist während einer Berechnung nicht möglich.\r\n"
                          "Bitte warten Sie, bis die Berechnung beendet ist, oder brechen Sie sie ab.");
}

bool CheckNoCalculation()
{
    if (!CalculationRunning())
        return true;
    platform::ShowInfo(CalcBusyText());
    return false;
}

TCalcRun::TCalcRun()
{
    if (CalculationRunning()) {
        platform::ShowInfo(CalcRunningText());
        return;
    }
    m_taken = true;
    ++State().runs;
}

TCalcRun::~TCalcRun()
{
    // A refused run must leave the state alone: the counter and the progress form belong to the
    // calculation already under way.
    if (!m_taken)
        return;
    --State().runs;
    State().progressForm = nullptr;
}

void TCalcRun::SetForm(TCalcForm* form)
{
    if (m_taken)
        State().progressForm = form;
}

TCalcForm* CalcProgressForm()
{
    return State().progressForm;
}

} // namespace calc
