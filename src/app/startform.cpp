#include "app/startform.h"

#include "app/aboutbox.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace shell {

TStartForm::TStartForm(QWidget* mainWindow)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("StartForm"));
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
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_timer->stop();
        deleteLater();
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursorSet = true;
}

TStartForm::~TStartForm()
{
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
    if (m_callback) {
        const std::function<void()> callback = std::move(m_callback);
        callback();
    }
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

} // namespace shell
