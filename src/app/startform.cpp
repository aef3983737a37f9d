/*
 * Shows the splash and hands over to the main window when its time is up. ShowSplash puts it on
 * the screen and Start sets the timer going; the timeout leads to Finish, which hides the window,
 * calls Release, queues the callback and deletes the form. The form must therefore be created with
 * new.
 */
#include "app/startform.h"

#include "app/aboutbox.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

TStartForm::TStartForm(QWidget* mainWindow)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("StartForm"));
    // Closing the window just hides it; the object goes through deleteLater in Finish.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(588, 152);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("StartImage"));
    m_image->setPixmap(TivaroLogo(588, 152, true));
    layout->addWidget(m_image);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("StartTimer"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(kDelay);
    connect(m_timer, &QTimer::timeout, this, &TStartForm::Finish);
    // Qt keeps override cursors on a stack, so this one needs exactly one restore; m_cursorSet
    // remembers that it is still due.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursorSet = true;
}

TStartForm::~TStartForm()
{
    Release();
}

void TStartForm::Release()
{
    // Release runs from Finish and again from the destructor. Clearing the flag keeps the second
    // run from taking another caller's cursor off the stack.
    if (m_cursorSet) {
        m_cursorSet = false;
        QApplication::restoreOverrideCursor();
    }
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
}

void TStartForm::Finish()
{
    m_timer->stop();
    hide();
    Release();
    // The callback opens the start-up dialogs, which run their own event
    // loops: it runs from the main window's queue once the splash is off the
    // screen, never from inside the splash's destruction.
    if (m_callback && m_mainWindow)
        QTimer::singleShot(0, m_mainWindow, std::move(m_callback));
    // A moved-from std::function has no defined content, so it is emptied explicitly.
    m_callback = nullptr;
    deleteLater();
}

void TStartForm::ShowSplash()
{
    show();
    raise();
    repaint();
}

void TStartForm::Start()
{
    m_timer->start();
}

void TStartForm::SetDelay(int milliseconds)
{
    m_timer->setInterval(milliseconds);
}

} // namespace app
