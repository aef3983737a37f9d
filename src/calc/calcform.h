#pragma once
// The progress objects of long work, without their widgets.
//
// TCalcForm is the calculation window "Berechnung läuft..." of a
// calculation: the bar's maximum and position, the text of the current step,
// the variant being calculated and the cancel state of the run. A calculation
// that is handed a TCalcForm reports its steps through it and tests
// Cancelled() between steps; it leaves the form open. One that runs alone
// makes a form of its own through the model (TPlanModel::OpenCalcForm, which
// announces it) and closes it when it ends, also when a step raises. A
// calculation without a form is never cancelled.
//
// The usual order: Start(maximum) (or SetMax, then Start()); per step
// ShowStep(text, 10) (or SetMessage and StepBy); SetVariantName at the start
// of each variant; Cancelled() between steps; Close() at the end.
//
// TBarForm is the plain progress window of work that cannot be cancelled
// (switching the variant, drill-down queries, updating the structures,
// imports and exports): a caption, a text line and a bar, with an optional
// wait after each step so that a short run can still be seen.
//
// Windows. Start shows the calculation window and TBarForm::Show the
// progress window, through the window the user interface registered for the
// type (platform::UiServices::RegisterWindow, kinds "TCalcForm" and
// "TBarForm"); without one nothing is shown and the objects work all the
// same. The window follows the object's signals and goes when the object is
// closed or destroyed. The calculation window answers its cancel button with
// AskCancel().
//
// Pumping. Every change of a text and every change of a position pumps
// pending events (platform::Ui().ProcessEvents), so that the cancel button is
// handled while the calculation is still under way; a TCalcForm position that
// does not change pumps nothing. The small steps of a run (a posted account,
// a cell, a sender) pump through PumpEvents(form) instead, which goes by the
// clock: at most about every kPumpIntervalMs, so that a large model does not
// spend its time handling an empty event queue.
//
// Re-entry. While a calculation pumps events it must not be disturbed: the
// calculation window is application-modal, and on the core side
// CalculationRunning() tells whether one is under way. A command that starts
// a calculation holds a TCalcRun for its length, which is refused with a
// message while another runs:
//     calc::TCalcRun run;
//     if (!run)
//         return false;                 // the user was told
//     ... run.SetForm(form.get()) ... calculate ...
// A command that would close or replace what a running calculation works on
// (closing or opening the project, switching the variant, closing a table
// window whose table the run fills, editing the model from a dialog reached
// by a timer or a message) asks first and does nothing when refused:
//     if (!calc::CheckNoCalculation())
//         return;                      // the user was told
// A window's closeEvent ignores the event in that case.
//
// Everything here lives on the user-interface thread.

#include "platform/errors.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace calc {

// An error of a calculation; its message is German and says what is missing
// or wrong. Raised with an empty message to leave a run that was cancelled.
class ECalcException : public platform::Exception {
public:
    using Exception::Exception;
};

// Pumps events during the small steps of long work, by the clock: the first
// call pumps, later ones once kPumpIntervalMs have passed since the last pump.
// Only every kCallsPerLook-th call reads the clock, so a skipped call costs a
// count.
class TEventPacer {
public:
    static constexpr std::int64_t kPumpIntervalMs = 50;
    static constexpr int kCallsPerLook = 64;

    void Pump();

private:
    int m_calls = 0;
    QElapsedTimer m_lastPump;
};

class TCalcForm : public QObject {
    Q_OBJECT
public:
    // Position 0, maximum 1, no text, not cancelled, not running.
    explicit TCalcForm(QObject* parent = nullptr);
    // A form destroyed while running stops counting as a running calculation;
    // its window goes with it.
    ~TCalcForm() override;

    // The form runs: the maximum (at least 0) is set, the cancel flag is
    // cleared, the window is shown when the form was not
    // running yet, and started and progressChanged are emitted.
    void Start(int maximum);
    // Start with the maximum set before (SetMax).
    void Start() { Start(m_maximum); }
    // Stores the maximum (below 0 as 0); the position stays within it. A
    // change is reported (progressChanged) without pumping.
    void SetMax(int maximum);
    // A value above the maximum is the maximum. Nothing when it equals the
    // position; otherwise it is stored, progressChanged is emitted and pending
    // events are pumped.
    void SetPosition(int position);
    // SetPosition(Position() + n).
    void StepBy(int n);
    // The text of the current step; emits progressChanged and pumps.
    void SetMessage(const QString& text);
    // SetMessage(text), then StepBy(advance).
    void ShowStep(const QString& text, int advance);
    // "Berechne Variante : " + name in the window; emits variantChanged and
    // pumps.
    void SetVariantName(const QString& name);
    // Shows or hides the variant line (the whole-model run hides it before
    // its last step); emits variantVisibleChanged on a change.
    void SetVariantVisible(bool visible);
    // The answer to the window's question: true stops the calculation at its
    // next check, false lets it go on. Emits cancelledChanged on a change of
    // the flag; the flag stays after Close.
    void Cancel(bool cancelled = true);
    // The cancel button's question "Wollen Sie die Berechnung wirklich
    // abbrechen?" (title "ACHTUNG", Yes and No); Cancel(answer is Yes).
    // Answers the new flag.
    bool AskCancel();
    // Closes the form: the bar is full (SetPosition(Maximum())), it stops
    // running and finished is emitted; the window shows the finished form a
    // moment before it goes. Nothing for a form that is not running.
    void Close();

    // CalcCancelled: whether the user cancelled the calculation.
    bool Cancelled() const { return m_cancelled; }
    bool IsRunning() const { return m_running; }
    int Position() const { return m_position; }
    int GetPosition() const { return m_position; }
    int Maximum() const { return m_maximum; }
    const QString& Text() const { return m_text; }
    const QString& VariantName() const { return m_variantName; }
    bool VariantVisible() const { return m_variantVisible; }
    // Pumps events by the clock (TEventPacer) for a small step of the run.
    // A pump may let the user cancel, so it is part of the form's work and
    // allowed through a const form.
    void PumpEvents() const { m_pacer.Pump(); }

signals:
    void started();
    void progressChanged(int position, int maximum, const QString& text);
    void variantChanged(const QString& name);
    void variantVisibleChanged(bool visible);
    void cancelledChanged(bool cancelled);
    void finished();

private:
    void Report();
    void SetRunning(bool running);

    int m_position = 0;
    int m_maximum = 1;
    QString m_text;
    QString m_variantName;
    bool m_variantVisible = true;
    bool m_cancelled = false;
    bool m_running = false;
    mutable TEventPacer m_pacer;
};

// A form made for one calculation that runs alone: it is closed when it goes,
// also when a step of the calculation raises.
struct TCloseCalcForm {
    void operator()(TCalcForm* form) const
    {
        form->Close();
        delete form;
    }
};
using TOwnCalcForm = std::unique_ptr<TCalcForm, TCloseCalcForm>;

// Whether the calculation reporting to the form was cancelled; never without
// a form.
inline bool IsCancelled(const TCalcForm* form)
{
    return form && form->Cancelled();
}

// Pumps events for a small step of a run: by the clock through the run's
// form, on every call without one.
void PumpEvents(const TCalcForm* form);

// The progress window of long work that cannot be cancelled. The owner makes
// it, sets the caption (the short title "TIVARO" or what the work says),
// shows it before or after setting the text and the maximum, steps it and
// destroys it at the end; the window goes with it.
class TBarForm : public QObject {
    Q_OBJECT
public:
    // Position 0, maximum 100, no text, step delay 0, not shown.
    explicit TBarForm(QObject* parent = nullptr);
    ~TBarForm() override;

    // The window's caption; emits captionChanged.
    void SetCaption(const QString& caption);
    // Shows the window (once) and pumps pending events.
    void Show();
    // The bar's position, always within 0 and the maximum.
    int GetPosition() const { return m_position; }
    // Sets the bar's position (kept within 0 and the maximum), emits
    // progressChanged, then WaitStepDelay.
    void SetPosition(int position);
    // Sets the bar's maximum (below 0 as 0); emits progressChanged, does not
    // pump.
    void SetMax(int maximum);
    // The text line; emits progressChanged and pumps.
    void SetMessage(const QString& text);
    // SetPosition(GetPosition() + n).
    void StepBy(int n);
    // Milliseconds to wait after each position change, 0 (the default) for
    // none; below 0 counts as 0.
    void SetStepDelay(int milliseconds);
    // Pumps pending events; with a step delay keeps pumping until the delay
    // has passed, so that the window stays responsive while it waits.
    void WaitStepDelay();

    const QString& Caption() const { return m_caption; }
    int Maximum() const { return m_maximum; }
    const QString& Text() const { return m_text; }
    int StepDelay() const { return m_stepDelay; }
    bool IsShown() const { return m_shown; }

signals:
    void captionChanged(const QString& caption);
    void progressChanged(int position, int maximum, const QString& text);

private:
    QString m_caption;
    QString m_text;
    int m_position = 0;
    int m_maximum = 100;
    int m_stepDelay = 0;
    bool m_shown = false;
};

// Whether a calculation is under way: a TCalcForm between Start and Close, or
// a TCalcRun that was taken.
bool CalculationRunning();

// The text that refuses a second calculation.
QString CalcRunningText();
// The text that refuses what would disturb a running calculation.
QString CalcBusyText();

// True when no calculation is under way; otherwise tells the user that this
// is not possible now (CalcBusyText) and answers false.
bool CheckNoCalculation();

// One calculation started by a command, held for its length. It is taken only
// when no calculation is under way; otherwise the user is told
// (CalcRunningText) and the command does nothing. Not copyable.
class TCalcRun {
public:
    TCalcRun();
    ~TCalcRun();
    TCalcRun(const TCalcRun&) = delete;
    TCalcRun& operator=(const TCalcRun&) = delete;

    bool Taken() const { return m_taken; }
    explicit operator bool() const { return m_taken; }

    // The run's calculation window; CalcProgressForm() answers it while this
    // run holds it. Set nullptr right after closing the form.
    void SetForm(TCalcForm* form);

private:
    bool m_taken = false;
};

// CalcProgressForm: the calculation window of the run that holds one
// (TCalcRun::SetForm), nullptr when none does.
TCalcForm* CalcProgressForm();

} // namespace calc
