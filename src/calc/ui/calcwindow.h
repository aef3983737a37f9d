#pragma once
// The calculation window "Berechnung läuft...": shows a calculation's
// progress object (TCalcForm, calc/calcform.h) while the calculation runs,
// with its animation and the button "Berechnung abbrechen". The form owns
// nothing of the window; the window follows the form's signals and goes when
// the form is closed (after showing the full bar for a second) or destroyed.
//
// The window is application-modal: while the calculation pumps events, input
// reaches only its cancel button. The cancel button asks the form's question
// (TCalcForm::AskCancel), and Escape presses it; after "Ja" it stays
// disabled and StatusLabel says "Berechnung abgebrochen...". While the window
// is up the pointer is the hourglass, except over the cancel button of a run
// not cancelled. Once the form is closed nothing can be cancelled any more.
//
// RegisterCalcWindows installs this window and the progress window
// (barwindow.h) for the core objects; the start-up of the user interface
// calls it once on its UiServices.

#include "calc/calcform.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace platform {
class UiServices;
}

namespace calc {

class TAnimateImage;

class TCalcWindow : public QWidget {
    Q_OBJECT
public:
    // The window of a running form; it shows itself.
    explicit TCalcWindow(TCalcForm& form);
    ~TCalcWindow() override;

    // Milliseconds the finished window stays up before it goes.
    static constexpr int kCloseDelay = 1000;
    // The frame of a finished calculation and the animation's pace.
    static constexpr int kFinishedFrame = 24;
    static constexpr int kFrameInterval = 200;

    TCalcForm* Form() const { return m_form; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void FormStarted();
    void ShowProgress(int position, int maximum, const QString& text);
    void ShowVariant(const QString& name);
    void ShowCancelled(bool cancelled);
    void CancelButtonClick();
    void CancelButtonMouseMove(const QPoint& position);
    void FormClose();
    void Finish();

    QPointer<TCalcForm> m_form;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_variLabel = nullptr;
    QLabel* m_calcTextLabel = nullptr;
    TAnimateImage* m_animateImage = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;

    int m_position = 0;
    int m_maximum = 1;
    bool m_closeDelayDone = false;
    bool m_cursorSet = false;
    bool m_finishing = false;
};

// The animation strip of the calculation window: 360 x 200 pixels in the 16
// standard colours, 6 columns by 5 rows of 60 x 40 frames; a sheet fills with
// figures (frames 1-23), is totalled and ticked (frame 24, the finished
// calculation) and is wiped for the next round (frames 25-30). The colour of
// the bottom-left pixel is the background.
QPixmap CalcAnimationStrip();

// Registers the calculation window for calc::TCalcForm and the progress
// window for calc::TBarForm.
void RegisterCalcWindows(platform::UiServices& ui);

} // namespace calc
