/*
 * Cuts the current frame out of the strip, keeps it as a pixmap of its own and paints it over the
 * back colour. Setters for the picture and the grid recompute the frame geometry before they show
 * frame 1, since the cut depends on it. Timer ticks go through SetActive, which wraps at the end.
 * Without a picture, showing a frame also switches Run off.
 */
#include "calc/ui/animateimage.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPalette>

namespace calc {

TAnimateImage::TAnimateImage(QWidget* parent)
    : QWidget(parent), m_backColor(palette().color(QPalette::Button))
{
    m_timer.setInterval(m_interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { SetActive(m_active + 1); });
}

TAnimateImage::~TAnimateImage() = default;

void TAnimateImage::SetActive(int frame)
{
    if (frame <= 0 || frame == m_active)
        return;
    ShowFrame(frame > m_frameCount ? 1 : frame);
}

void TAnimateImage::SetBackColor(const QColor& color)
{
    m_backColor = color;
    update();
}

void TAnimateImage::SetCols(int cols)
{
    if (cols <= 0 || cols == m_cols)
        return;
    m_cols = cols;
    ComputeFrames();
    ShowFrame(1);
}

void TAnimateImage::SetRows(int rows)
{
    if (rows <= 0 || rows == m_rows)
        return;
    m_rows = rows;
    ComputeFrames();
    ShowFrame(1);
}

void TAnimateImage::SetInterval(int milliseconds)
{
    if (milliseconds < 0 || milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    UpdateTimer();
}

void TAnimateImage::SetPicture(const QPixmap& picture)
{
    m_picture = picture.copy();
    ComputeFrames();
    ShowFrame(1);
}

void TAnimateImage::SetRun(bool run)
{
    m_run = run && !m_picture.isNull();
    UpdateTimer();
}

void TAnimateImage::SetTransparent(bool transparent)
{
    m_transparent = transparent;
    // Cuts the frame from the strip again, because the mask sits on the cut copy and the strip
    // itself stays unmasked.
    ShowFrame(m_active);
}

void TAnimateImage::ComputeFrames()
{
    if (m_picture.isNull())
        return;
    m_frameHeight = m_picture.height() / m_rows;
    m_frameWidth = m_picture.width() / m_cols;
    m_frameCount = m_cols * m_rows;
    setFixedSize(m_frameWidth, m_frameHeight);
}

void TAnimateImage::ShowFrame(int frame)
{
    m_active = frame;
    if (m_picture.isNull()) {
        m_frame = QPixmap();
        SetRun(false);
        update();
        return;
    }
    // Example: a 400 x 100 strip with 4 columns and 1 row has frames of 100 x 100; frame 3 gives
    // row 0, column 2 and copies 99 x 99 pixels from (200, 0).
    const int row = (frame - 1) / m_cols;
    const int col = (frame - 1) % m_cols;
    m_frame = m_picture.copy(col * m_frameWidth, row * m_frameHeight, m_frameWidth - 1, m_frameHeight - 1);
    if (m_transparent && !m_frame.isNull()) {
        const QImage image = m_frame.toImage();
        const QColor key = image.pixelColor(0, image.height() - 1);
        m_frame.setMask(m_frame.createMaskFromColor(key, Qt::MaskInColor));
    }
    update();
}

void TAnimateImage::UpdateTimer()
{
    m_timer.setInterval(m_interval);
    // start() restarts a running timer, so a changed interval counts from now.
    if (m_run && m_interval > 0)
        m_timer.start();
    else
        m_timer.stop();
}

void TAnimateImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backColor);
    if (!m_frame.isNull())
        painter.drawPixmap(0, 0, m_frame);
}

} // namespace calc
