#pragma once
// Chart pictures go into report files as enhanced metafiles. TEmfRecorder is
// a paint device that records what a QPainter draws on it as EMF records
// (through Debian's libuemf): every shape, line and text is written as
// filled polygons in the pen's or the brush's colour, images as device-
// independent bitmaps. One logical unit is one pixel at 96 per inch.

#include <QByteArray>
#include <QPaintDevice>
#include <QSize>

#include <memory>

class QPicture;

namespace output {

class TEmfEngine;

class TEmfRecorder : public QPaintDevice {
public:
    explicit TEmfRecorder(QSize size);
    ~TEmfRecorder() override;

    QPaintEngine* paintEngine() const override;
    // The finished metafile once the painter has ended; empty before or
    // when it could not be written.
    QByteArray Bytes() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    std::unique_ptr<TEmfEngine> m_engine;
};

// A picture as an enhanced metafile; empty for an empty picture.
QByteArray PictureToEmf(const QPicture& picture);

} // namespace output
