/*
 * Mirrors a progress object in a small top-level window that has no owner. The constructor takes
 * over the current state, connects to the object's signals and shows the window; ShowProgress then
 * handles each update. The end of the progress object hides the window and schedules its deletion.
 */
#include "calc/ui/barwindow.h"

#include "calc/calcform.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace calc {

TBarWindow::TBarWindow(TBarForm& bar)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_bar(&bar)
{
    setObjectName(QStringLiteral("BarForm"));
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(bar.Caption());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(6);
    m_barText = new QLabel(this);
    m_barText->setObjectName(QStringLiteral("BarText"));
    m_barText->setAlignment(Qt::AlignCenter);
    // The window keeps its size whatever the text: long texts are cut.
    m_barText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_barText->setMinimumHeight(m_barText->fontMetrics().height());
    layout->addWidget(m_barText);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setTextVisible(false);
    layout->addWidget(m_progressBar);
    setMinimumSize(228, 56);
    resize(minimumSizeHint().expandedTo(QSize(228, 56)));

    // Signals sent before the connections below exist are not seen, so the current state is
    // fetched once by hand.
    ShowProgress(bar.GetPosition(), bar.Maximum(), bar.Text());
    connect(&bar, &TBarForm::captionChanged, this, &QWidget::setWindowTitle);
    connect(&bar, &TBarForm::progressChanged, this, &TBarWindow::ShowProgress);
    // m_bar is cleared first because closeEvent refuses to close while it is set.
    connect(&bar, &QObject::destroyed, this, [this] {
        m_bar = nullptr;
        hide();
        deleteLater();
    });

    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    show();
}

TBarWindow::~TBarWindow() = default;

void TBarWindow::ShowProgress(int position, int maximum, const QString& text)
{
    // A range of 0 to 0 would turn the bar into a busy indicator. With maximum 0 it therefore
    // shows 0 of 1, an empty bar.
    m_progressBar->setRange(0, std::max(maximum, 1));
    m_progressBar->setValue(maximum > 0 ? position : 0);
    m_barText->setText(text);
}

void TBarWindow::closeEvent(QCloseEvent* event)
{
    // The work closes its window by destroying its TBarForm.
    if (m_bar)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

} // namespace calc
