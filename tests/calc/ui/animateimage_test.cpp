#include "calc/ui/animateimage.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using calc::TAnimateImage;

namespace {

const QColor kBack(10, 20, 30);
const QColor kKey(255, 0, 255);

// A strip of 3 x 2 frames of 10 x 8 pixels: frame n is filled with the grey
// n * 40 except its bottom-left pixel, which holds the key colour.
QPixmap Strip()
{
    QImage image(30, 16, QImage::Format_RGB32);
    for (int n = 1; n <= 6; ++n) {
        const int x = ((n - 1) % 3) * 10, y = ((n - 1) / 3) * 8;
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 10; ++dx)
                image.setPixelColor(x + dx, y + dy, QColor(n * 40, n * 40, n * 40));
        image.setPixelColor(x, y + 6, kKey); // bottom-left of the 9 x 7 drawn
    }
    return QPixmap::fromImage(image);
}

QImage Shot(TAnimateImage& image)
{
    return image.grab().toImage();
}

// The animation over a strip of six frames, stopped.
class AnimateImageTest : public ::testing::Test {
protected:
    AnimateImageTest()
    {
        m_image.SetBackColor(kBack);
        m_image.SetCols(3);
        m_image.SetRows(2);
        m_image.SetPicture(Strip());
    }
    TAnimateImage m_image;
};

TEST(AnimateImage, WithoutAPictureItNeitherRunsNorDraws)
{
    TAnimateImage image;
    EXPECT_EQ(image.Active(), 1);
    EXPECT_EQ(image.Cols(), 1);
    EXPECT_EQ(image.Rows(), 1);
    EXPECT_EQ(image.Interval(), 1000);
    EXPECT_FALSE(image.Transparent());
    EXPECT_EQ(image.BackColor(), image.palette().color(QPalette::Button));
    EXPECT_EQ(image.FrameCount(), 1);
    image.SetRun(true);
    EXPECT_FALSE(image.Run());

    // Nothing but the back colour; frames beyond the one there is show it.
    image.SetBackColor(kBack);
    image.resize(12, 9);
    image.SetActive(5);
    EXPECT_EQ(image.Active(), 1);
    const QImage shot = Shot(image);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ASSERT_EQ(shot.pixelColor(x, y), kBack) << x << "," << y;
}

TEST_F(AnimateImageTest, FramesAreCutRowByRowAndDrawnOnePixelShort)
{
    EXPECT_EQ(m_image.FrameWidth(), 10);
    EXPECT_EQ(m_image.FrameHeight(), 8);
    EXPECT_EQ(m_image.FrameCount(), 6);
    EXPECT_EQ(m_image.size(), QSize(10, 8));
    EXPECT_EQ(m_image.ShownFrame().size(), QSize(9, 7));

    struct Case {
        int set, active;
    };
    // 0, below and the current frame are ignored; beyond the count is 1.
    for (const Case c : {Case{5, 5}, Case{0, 5}, Case{-2, 5}, Case{6, 6}, Case{7, 1}, Case{4, 4}}) {
        m_image.SetActive(c.set);
        EXPECT_EQ(m_image.Active(), c.active) << "set " << c.set;
        const QImage shot = Shot(m_image);
        const int grey = c.active * 40;
        EXPECT_EQ(shot.pixelColor(4, 3), QColor(grey, grey, grey)) << "set " << c.set;
        // The last column and row stay the back colour.
        EXPECT_EQ(shot.pixelColor(9, 3), kBack) << "set " << c.set;
        EXPECT_EQ(shot.pixelColor(4, 7), kBack) << "set " << c.set;
    }
}

TEST_F(AnimateImageTest, TheKeyColourLetsTheBackColourThroughWhenTransparent)
{
    EXPECT_EQ(Shot(m_image).pixelColor(0, 6), kKey);
    m_image.SetTransparent(true);
    EXPECT_EQ(Shot(m_image).pixelColor(0, 6), kBack);
    EXPECT_EQ(Shot(m_image).pixelColor(1, 6), QColor(40, 40, 40));
    m_image.SetTransparent(false);
    EXPECT_EQ(Shot(m_image).pixelColor(0, 6), kKey);
}

TEST_F(AnimateImageTest, ChangingTheGridRecutsAndStartsAtFrameOne)
{
    m_image.SetActive(4);
    m_image.SetCols(0);
    m_image.SetCols(3); // the current value: ignored
    EXPECT_EQ(m_image.Active(), 4);
    m_image.SetRows(1);
    EXPECT_EQ(m_image.Active(), 1);
    EXPECT_EQ(m_image.FrameCount(), 3);
    EXPECT_EQ(m_image.size(), QSize(10, 16));
    m_image.SetCols(6);
    EXPECT_EQ(m_image.FrameWidth(), 5);
    EXPECT_EQ(m_image.FrameCount(), 6);
    // A new picture, too.
    m_image.SetActive(3);
    m_image.SetPicture(Strip());
    EXPECT_EQ(m_image.Active(), 1);
    // An empty picture stops the animation.
    m_image.SetRun(true);
    EXPECT_TRUE(m_image.Run());
    m_image.SetPicture(QPixmap());
    EXPECT_FALSE(m_image.Run());
    m_image.SetRun(true);
    EXPECT_FALSE(m_image.Run());
}

TEST_F(AnimateImageTest, TheTimerStepsAndWrapsAndIntervalZeroHoldsIt)
{
    m_image.SetInterval(-1);
    EXPECT_EQ(m_image.Interval(), 1000);
    m_image.SetInterval(5);
    m_image.SetActive(5);
    m_image.SetRun(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_image.Active() == 6; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_image.Active() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_image.Active() == 2; }, 5000));

    // Interval 0 holds the frame while Run stays on; a new interval goes on.
    m_image.SetInterval(0);
    const int held = m_image.Active();
    QTest::qWait(50);
    EXPECT_EQ(m_image.Active(), held);
    EXPECT_TRUE(m_image.Run());
    m_image.SetInterval(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_image.Active() != held; }, 5000));
    m_image.SetRun(false);
}

} // namespace
