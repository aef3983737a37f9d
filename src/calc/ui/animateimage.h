#pragma once
// A control that plays an animation from one picture: the picture is a strip
// of Cols x Rows frames of equal size, read row by row, and the control shows
// one frame at a time, the next one at every tick of its timer, wrapping from
// the last frame to the first. The calculation window plays its animation
// with it.
//
// Frames count from 1. Until a picture is set there is one frame and nothing
// is drawn; the control cannot run without a picture. With a picture the
// control takes the size of one frame.

#include <QColor>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace calc {

class TAnimateImage : public QWidget {
    Q_OBJECT
public:
    explicit TAnimateImage(QWidget* parent = nullptr);
    ~TAnimateImage() override;

    // The frame shown. Values of 0 or less and the current one are ignored; a
    // value above the frame count shows frame 1.
    int Active() const { return m_active; }
    void SetActive(int frame);
    // The colour behind the frame (default: the colour of buttons).
    QColor BackColor() const { return m_backColor; }
    void SetBackColor(const QColor& color);
    // Frames per row and rows of frames in the strip (default 1). Values of 0
    // or less and the current one are ignored; otherwise the frame geometry is
    // computed anew and frame 1 is shown.
    int Cols() const { return m_cols; }
    void SetCols(int cols);
    int Rows() const { return m_rows; }
    void SetRows(int rows);
    // Milliseconds between frames (default 1000). Negative values and the
    // current one are ignored; 0 stops the frames from changing while Run
    // stays as it is.
    int Interval() const { return m_interval; }
    void SetInterval(int milliseconds);
    // The strip (a copy is kept); computes the frame geometry and shows
    // frame 1.
    const QPixmap& Picture() const { return m_picture; }
    void SetPicture(const QPixmap& picture);
    // Whether the frames change by the timer (default false); stays false
    // while the picture is empty.
    bool Run() const { return m_run; }
    void SetRun(bool run);
    // Whether the frame's background colour (the colour of its bottom-left
    // pixel) lets the back colour show through (default false).
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);

    int FrameWidth() const { return m_frameWidth; }
    int FrameHeight() const { return m_frameHeight; }
    int FrameCount() const { return m_frameCount; }
    // The frame as drawn: (frame width - 1) x (frame height - 1) pixels from
    // the strip, with the transparent colour masked when Transparent; null
    // while the picture is empty.
    const QPixmap& ShownFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ComputeFrames();
    void ShowFrame(int frame);
    void UpdateTimer();

    int m_active = 1;
    QColor m_backColor;
    int m_cols = 1;
    int m_rows = 1;
    int m_interval = 1000;
    QPixmap m_picture;
    bool m_run = false;
    bool m_transparent = false;

    int m_frameWidth = 0;
    int m_frameHeight = 0;
    int m_frameCount = 1;
    QPixmap m_frame;
    QTimer m_timer;
};

} // namespace calc
