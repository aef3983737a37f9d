#pragma once
// calcdone's window: tells the user, busy in another program, that Tivaro4
// has finished calculating a project. It stays on top, blinks a red hint,
// and while another program is active its task-bar icon alternates with an
// alert icon. Kept in a header so that the tests drive the real window.

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace companions {

// The program's icons, drawn: a calculator-like sheet, and the same in the
// alert colours.
inline QIcon EndCalcIcon(bool alert)
{
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = alert ? QColor(204, 0, 0) : QColor(32, 84, 160);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(size * 3 / 4);
        painter.setFont(font);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, alert ? QStringLiteral("!") : QStringLiteral("="));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

class TfrmEndCalc : public QWidget {
public:
    // `arguments` are the command-line arguments after the program's name;
    // the first is the project's file name, the others are ignored.
    explicit TfrmEndCalc(const QStringList& arguments, QWidget* parent = nullptr)
        : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                              | Qt::WindowCloseButtonHint)
    {
        setObjectName(QStringLiteral("frmEndCalc"));
        setWindowTitle(QStringLiteral("Ende der Berechnung"));

        pnlMain = new QFrame(this);
        pnlMain->setObjectName(QStringLiteral("pnlMain"));
        pnlMain->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pnlMain->setMinimumSize(247, 67);

        QFont bold = font();
        bold.setBold(true);
        lblProject = new QLabel(pnlMain);
        lblProject->setObjectName(QStringLiteral("lblProject"));
        lblProject->setAlignment(Qt::AlignCenter);
        lblProject->setTextFormat(Qt::PlainText);
        lblProject->setFont(bold);
        lblProject->setMinimumWidth(243);
        lblHint = new QLabel(QStringLiteral("TIVARO ist mir der Berechnung fertig!"), pnlMain);
        lblHint->setObjectName(QStringLiteral("lblHint"));
        lblHint->setAlignment(Qt::AlignCenter);
        lblHint->setFont(bold);
        QPalette red = lblHint->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        lblHint->setPalette(red);
        // Blinking must not move the project line.
        QSizePolicy keep = lblHint->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        lblHint->setSizePolicy(keep);

        auto* panel = new QVBoxLayout(pnlMain);
        panel->setContentsMargins(2, 8, 2, 8);
        panel->addWidget(lblProject);
        panel->addWidget(lblHint);

        Button1 = new QPushButton(QStringLiteral("OK"), this);
        Button1->setObjectName(QStringLiteral("Button1"));
        Button1->setMinimumSize(100, 25);
        Button1->setDefault(true);
        Button1->setAutoDefault(true);
        connect(Button1, &QPushButton::clicked, this, &QWidget::close);

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 4, 4, 4);
        column->addWidget(pnlMain);
        column->addWidget(Button1, 0, Qt::AlignHCenter);
        // A single border: the window keeps the size its contents need.
        column->setSizeConstraint(QLayout::SetFixedSize);

        Timer = new QTimer(this);
        Timer->setObjectName(QStringLiteral("Timer"));
        Timer->setInterval(500);
        connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
        IconTimer = new QTimer(this);
        IconTimer->setObjectName(QStringLiteral("IconTimer"));
        IconTimer->setInterval(500);
        connect(IconTimer, &QTimer::timeout, this, [this] { IconTimerTimer(); });

        // FormCreate
        const QString text = arguments.isEmpty() ? QString() : arguments.first();
        lblProject->setText(text);
        // The task bar shows the project.
        QGuiApplication::setApplicationDisplayName(text);
        Timer->start();
        m_normalIcon = QApplication::windowIcon().isNull() ? EndCalcIcon(false) : QApplication::windowIcon();
        m_alertIcon = EndCalcIcon(true);
        QApplication::setWindowIcon(m_normalIcon);
        setWindowIcon(m_normalIcon);

        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { ApplicationActivated(state == Qt::ApplicationActive); });
    }

    // The program became active or inactive: while inactive the icon
    // alternates; becoming active stops it on the normal icon.
    void ApplicationActivated(bool active)
    {
        if (!active) {
            IconTimer->start();
            return;
        }
        IconTimer->stop();
        SetIcon(m_normalIcon, 0);
    }

    void TimerTimer() { lblHint->setVisible(lblHint->isHidden()); }

    void IconTimerTimer()
    {
        if (m_iconTag == 0)
            SetIcon(m_alertIcon, 1);
        else
            SetIcon(m_normalIcon, 0);
    }

    // Which icon shows: 0 normal, 1 alert.
    int IconTag() const { return m_iconTag; }
    const QIcon& NormalIcon() const { return m_normalIcon; }
    const QIcon& AlertIcon() const { return m_alertIcon; }

    QFrame* pnlMain = nullptr;
    QLabel* lblProject = nullptr;
    QLabel* lblHint = nullptr;
    QPushButton* Button1 = nullptr;
    QTimer* Timer = nullptr;
    QTimer* IconTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (m_placed)
            return;
        m_placed = true;
        if (QScreen* shown = screen())
            move(shown->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }

    void closeEvent(QCloseEvent* event) override
    {
        Timer->stop();
        IconTimer->stop();
        QWidget::closeEvent(event);
    }

private:
    void SetIcon(const QIcon& icon, int tag)
    {
        QApplication::setWindowIcon(icon);
        setWindowIcon(icon);
        m_iconTag = tag;
    }

    QIcon m_normalIcon;
    QIcon m_alertIcon;
    int m_iconTag = 0;
    bool m_placed = false;
};

} // namespace companions
