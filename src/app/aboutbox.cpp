/*
 * Draws the program's logo from scaled shapes and text, and builds the about box around it. The
 * constructor makes both the picture button and the path list, then leaves just one of them
 * visible, so one layout serves both forms of the box. The dialog result carries the user's
 * choice: the picture accepts, the OK button rejects. A caller can ask for the held keys first and
 * pass the answer as showPaths.
 */
#include "app/aboutbox.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {

// All measures derive from width and height in whole numbers. The wide form puts the text in the
// left half and the bars in the right; the other form stacks the text above the bars. A QPixmap
// needs a running QGuiApplication.
QPixmap TivaroLogo(int width, int height, bool wide)
{
    QPixmap pixmap(width, height);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x10, 0x3a, 0x6e));
    sky.setColorAt(1, QColor(0x4f, 0x8f, 0xc9));
    // A new pixmap has undefined content, so the gradient has to cover all of it before anything
    // else is drawn.
    p.fillRect(pixmap.rect(), sky);
    // A bar chart rising to the right: the plan.
    const int bars = 6;
    const int base = height - height / 8;
    const int left = wide ? width / 2 + 10 : width / 8;
    // At 196 by 184 in the narrow form, base is 161, left 24, span 147 and step 24, which gives
    // bars 18 pixels wide.
    const int span = wide ? width / 2 - 30 : width - width / 4;
    const int step = span / bars;
    for (int i = 0; i < bars; ++i) {
        // Multiplying before dividing keeps the steps even in integer arithmetic. With height 184
        // the bars grow from 92 * 2 / 7 = 26 to 92 * 7 / 7 = 92, so the last one reaches exactly
        // half the height.
        const int h = (height / 2) * (i + 2) / (bars + 1);
        QColor c = QColor::fromHsv(30 + i * 8, 160, 250);
        p.fillRect(QRect(left + i * step + 2, base - h, step - 6, h), c);
    }
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(left - 2, base, left + span, base);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(wide ? height / 4 : height / 7);
    p.setFont(font);
    const QRect textRect = wide ? QRect(16, 0, width / 2, height * 2 / 3) : QRect(0, height / 12, width, height / 5);
    p.drawText(textRect, (wide ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter, QStringLiteral("TIVARO"));
    font.setBold(false);
    font.setPixelSize(wide ? height / 8 : height / 12);
    p.setFont(font);
    const QRect subRect = wide ? QRect(18, height / 2, width / 2, height / 4)
                               : QRect(0, height / 12 + height / 5, width, height / 8);
    p.drawText(subRect, (wide ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter, QStringLiteral("Control"));
    // Painting must end before the pixmap is handed out, because the painter would otherwise still
    // be active on it at the return.
    p.end();
    return pixmap;
}

TAboutFormDlg::TAboutFormDlg(const TAboutInfo& info, bool showPaths, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutFormDlg"));
    setWindowTitle(QStringLiteral("Über Tivaro"));
    // The existing flags are kept; only the stay-on-top hint is added and the help button taken
    // away.
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(342, 432);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    m_versionLabel = new QLabel(QStringLiteral("TIVARO® Control 4.8"), this);
    m_versionLabel->setObjectName(QStringLiteral("VersionLabel"));
    QFont bold = m_versionLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    m_versionLabel->setFont(bold);
    m_versionLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_versionLabel);
    layout->addSpacing(12);

    // The picture lies under a flat button of its size; a click on it closes
    // the box with OK.
    m_pictureButton = new QToolButton(this);
    m_pictureButton->setObjectName(QStringLiteral("SpeedButton2"));
    m_pictureButton->setAutoRaise(true);
    m_pictureButton->setFixedSize(200, 188);
    // Two pixels smaller than the button on each side, and the same size as the logo drawn below,
    // so the icon is not scaled.
    m_pictureButton->setIconSize(QSize(196, 184));
    const QPixmap logo = TivaroLogo(196, 184, false);
    m_pictureButton->setIcon(QIcon(logo));
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image2"));
    m_image->setPixmap(logo);
    m_image->hide(); // the button shows the picture
    connect(m_pictureButton, &QToolButton::clicked, this, &QDialog::accept);
    layout->addWidget(m_pictureButton, 0, Qt::AlignHCenter);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBox1"));
    // Same height as the picture button, so swapping one for the other leaves the vertical layout
    // unchanged.
    m_list->setFixedHeight(188);
    m_list->addItems({QStringLiteral("AppPath : ") + info.appPath, QStringLiteral("PrjPath : ") + info.prjPath,
                      QStringLiteral("FilePath : ") + info.filePath, QStringLiteral("HTMLPath : ") + info.htmlPath,
                      QStringLiteral("ExportPath : ") + info.exportPath,
                      QStringLiteral("FileName : ") + info.fileName});
    layout->addWidget(m_list);
    // A hidden widget takes no room in the layout. With the paths shown, the picture cannot be
    // clicked, so that form offers no click that accepts.
    m_list->setVisible(showPaths);
    m_pictureButton->setVisible(!showPaths);

    layout->addStretch();
    // An empty intVersion leaves just "Ver." on the label.
    m_intVersionLabel = new QLabel(QStringLiteral("Ver.") + info.intVersion, this);
    m_intVersionLabel->setObjectName(QStringLiteral("lblIntVersion"));
    QFont small = m_intVersionLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_intVersionLabel->setFont(small);
    m_intVersionLabel->setStyleSheet(QStringLiteral("color: grey"));
    m_intVersionLabel->setAlignment(Qt::AlignRight);
    layout->addWidget(m_intVersionLabel);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    // Enter therefore triggers this button and ends the box with Cancel, not with the picture's
    // OK.
    ok->setDefault(true);
    // "OK" only closes the box: the recalculation belongs to the picture.
    connect(ok, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

TAboutFormDlg::~TAboutFormDlg() = default;

bool TAboutFormDlg::PathKeysHeld()
{
    // Asks the window system for the keys down at this moment; keyboardModifiers() would give the
    // state as of the last event received. Further modifiers held along with these two do not
    // matter.
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    return held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
}

} // namespace app
