#pragma once
// The splash window (TStartForm): borderless, 588 x 152 pixels in the centre
// of the screen, one picture. While it shows, the pointer is the hourglass.
// Start() enables its timer; when the timer fires the window hides, restores
// the pointer, enables the main window, queues the callback (the main
// window's start-up open) and goes.

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace app {

class TStartForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDelay = 5000;

    // mainWindow: enabled when the splash goes.
    explicit TStartForm(QWidget* mainWindow);
    ~TStartForm() override;

    // Shows the window and paints its picture at once.
    void ShowSplash();
    // Enables the timer.
    void Start();
    void SetCallback(std::function<void()> callback) { m_callback = std::move(callback); }
    // The timer's interval; kDelay unless set.
    void SetDelay(int milliseconds);

    QTimer* StartTimer() const { return m_timer; }

private:
    void Finish();
    // Gives back the pointer and the main window; once only.
    void Release();

    QPointer<QWidget> m_mainWindow;
    QLabel* m_image = nullptr;
    QTimer* m_timer = nullptr;
    std::function<void()> m_callback;
    bool m_cursorSet = false;
};

} // namespace app
