#pragma once
// The progress window of long work that cannot be cancelled: shows a
// TBarForm (calc/calcform.h), its caption, its text line BarText and its bar
// ProgressBar, and goes when the TBarForm is destroyed. It has no buttons and
// cannot be closed by the user; it stays on top, centred on the screen, and is
// application-modal, so that the work's event pumps let no other input in.

#include "calc/calcform.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace calc {

class TBarWindow : public QWidget {
    Q_OBJECT
public:
    // The window of a progress object; it shows itself.
    explicit TBarWindow(TBarForm& bar);
    ~TBarWindow() override;

    TBarForm* Bar() const { return m_bar; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowProgress(int position, int maximum, const QString& text);

    QPointer<TBarForm> m_bar;
    QLabel* m_barText = nullptr;
    QProgressBar* m_progressBar = nullptr;
};

} // namespace calc
