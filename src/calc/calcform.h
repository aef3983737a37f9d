#pragma once
// The calculation window "Berechnung läuft..." without its widgets: the bar's
// maximum and position, the text of the current step, the variant being
// calculated and the cancel flag of the run (CalcCancelled).
//
// A calculation that is handed a TCalcForm reports its steps through it and
// tests Cancelled() between steps; it leaves the form open. One that runs
// alone makes a form of its own through the model (TPlanModel::OpenCalcForm,
// which announces it so that a window can show it) and closes it when it
// ends, also when a step raises. A calculation without a form is never
// cancelled.
//
// The usual order: Start(maximum); per step ShowStep(text, 10) (or
// SetMessage and StepBy); SetVariantName at the start of each variant;
// Cancelled() between steps; Close() at the end.
//
// The window in the user interface follows the signals and answers its
// cancel button with Cancel(true) or Cancel(false) after its question. Every
// change of the text and every change of the position pumps pending events
// (platform::Ui().ProcessEvents), so that the button is handled while the
// calculation is still under way; a position that does not change pumps
// nothing.

#include "platform/errors.h"

#include <QObject>
#include <QString>

#include <memory>

namespace calc {

// An error of a calculation; its message is German and says what is missing
// or wrong.
class ECalcException : public platform::Exception {
public:
    using Exception::Exception;
};

class TCalcForm : public QObject {
    Q_OBJECT
public:
    // Position 0, maximum 1, no text, not cancelled, not running.
    explicit TCalcForm(QObject* parent = nullptr);
    ~TCalcForm() override;

    // The form runs: the maximum (at least 0) is set, the cancel flag is
    // cleared, and started and progressChanged are emitted.
    void Start(int maximum);
    // Stores the maximum (below 0 as 0); the position stays within it.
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
    // The answer to the window's question: true stops the calculation at its
    // next check, false lets it go on. Emits cancelledChanged on a change.
    void Cancel(bool cancelled = true);
    // Closes the form: the bar is full (SetPosition(Maximum())), it stops
    // running and finished is emitted. Nothing for a form that is not
    // running.
    void Close();

    // CalcCancelled of this run.
    bool Cancelled() const { return m_cancelled; }
    bool IsRunning() const { return m_running; }
    int Position() const { return m_position; }
    int Maximum() const { return m_maximum; }
    const QString& Text() const { return m_text; }
    const QString& VariantName() const { return m_variantName; }

signals:
    void started();
    void progressChanged(int position, int maximum, const QString& text);
    void variantChanged(const QString& name);
    void cancelledChanged(bool cancelled);
    void finished();

private:
    void Report();

    int m_position = 0;
    int m_maximum = 1;
    QString m_text;
    QString m_variantName;
    bool m_cancelled = false;
    bool m_running = false;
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

} // namespace calc
