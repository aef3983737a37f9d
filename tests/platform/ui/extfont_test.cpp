/*
 * Checks a font class that pairs a QFont with an orientation and builds a drawing handle from both
 * when GetExtHandle() asks for it. The tests set a font up, fetch the handle and read its
 * escapement, pitch and Qt font. Changes to orientation or font in between show when the handle is
 * kept and when it is built anew. The last test paints through the handle into an image and
 * measures the dark pixels.
 */
#include "platform/ui/extfont.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using platform::ui::TExtFont;

namespace {

TEST(ExtFontTest, StartsHorizontalWithoutHandle)
{
    TExtFont font;
    EXPECT_EQ(font.Orientation(), 1);
    EXPECT_FALSE(font.IsVertical());
    EXPECT_FALSE(font.HasHandle());
}

TEST(ExtFontTest, HandleTakesOverTheFontsStyle)
{
    QFont source(QStringLiteral("DejaVu Sans"));
    source.setPixelSize(17);
    source.setWeight(QFont::DemiBold);  // any bold weight counts as bold
    source.setItalic(true);
    source.setStrikeOut(true);
    TExtFont font(source);
    font.SetOrientation(0);

    const platform::ui::TExtFontHandle& handle = font.GetExtHandle();
    EXPECT_EQ(handle.Escapement, 900);
    EXPECT_EQ(handle.Font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(handle.Font.pixelSize(), 17);
    // DemiBold is 600 in Qt, yet the handle carries 700; the plain font further down gets 400.
    EXPECT_EQ(handle.Font.weight(), 700);
    EXPECT_TRUE(handle.Font.italic());
    EXPECT_FALSE(handle.Font.underline());
    EXPECT_TRUE(handle.Font.strikeOut());

    TExtFont plain(QFont(QStringLiteral("DejaVu Sans"), 9));
    const platform::ui::TExtFontHandle& flat = plain.GetExtHandle();
    EXPECT_EQ(flat.Escapement, 0);
    EXPECT_EQ(flat.Font.weight(), 400);
    EXPECT_EQ(flat.Font.pointSize(), 9);
}

TEST(ExtFontTest, DefaultNameAndPitch)
{
    QFont unset(QStringLiteral("Default"));
    TExtFont named(unset);
    EXPECT_EQ(named.GetExtHandle().Font.family(), QApplication::font().family());
    EXPECT_EQ(named.GetExtHandle().Pitch, platform::ui::fpDefault);

    QFont fixed(QStringLiteral("DejaVu Sans Mono"));
    fixed.setFixedPitch(true);
    TExtFont fixedFont(fixed);
    EXPECT_EQ(fixedFont.GetExtHandle().Pitch, platform::ui::fpFixed);
    EXPECT_TRUE(fixedFont.GetExtHandle().Font.fixedPitch());

    QFont variable(QStringLiteral("DejaVu Sans"));
    // An explicit false is not the same as a pitch never set: it yields fpVariable, while the
    // untouched font above yields fpDefault.
    variable.setFixedPitch(false);
    TExtFont variableFont(variable);
    EXPECT_EQ(variableFont.GetExtHandle().Pitch, platform::ui::fpVariable);
}

TEST(ExtFontTest, HandleIsCachedUntilOrientationOrFontChanges)
{
    TExtFont font(QFont(QStringLiteral("DejaVu Sans"), 10));
    const platform::ui::TExtFontHandle* first = &font.GetExtHandle();
    EXPECT_EQ(&font.GetExtHandle(), first);

    font.SetOrientation(1);  // the value it has
    EXPECT_TRUE(font.HasHandle());

    font.SetOrientation(2);
    EXPECT_FALSE(font.HasHandle());
    EXPECT_EQ(font.GetExtHandle().Escapement, 900) << "any value but 1 is vertical";

    // setBold() does not go through SetOrientation() or Assign(), so GetExtHandle() itself has to
    // notice that the font no longer matches the handle.
    font.setBold(true);  // changed behind the handle's back
    EXPECT_EQ(font.GetExtHandle().Font.weight(), 700);

    font.Assign(QFont(QStringLiteral("DejaVu Serif"), 12));
    EXPECT_EQ(font.Orientation(), 1);
    EXPECT_FALSE(font.HasHandle());
    EXPECT_EQ(font.GetExtHandle().Escapement, 0);
}

TEST(ExtFontTest, VerticalTextRunsUpwardsFromItsPoint)
{
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    TExtFont font(QFont(QStringLiteral("DejaVu Sans"), 12));
    font.SetOrientation(0);
    const QString text = QStringLiteral("Umsatzerlöse");
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.setPen(Qt::black);
        font.GetExtHandle().TextOut(painter, QPointF(50, 150), text);
    }
    // A null rectangle united with another gives the other, so the first dark pixel starts the
    // bounds and a blank image leaves them null.
    QRect inked;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                inked |= QRect(x, y, 1, 1);
    ASSERT_FALSE(inked.isNull());
    EXPECT_GT(inked.height(), 2 * inked.width()) << "turned by 90 degrees";
    EXPECT_GE(inked.left(), 50);
    EXPECT_LE(inked.bottom(), 150);
    // Measured against the image, so that the 12 points turn into pixels at the resolution they
    // were painted with.
    const QFontMetrics metrics(font.GetExtHandle().Font, &image);
    EXPECT_LE(inked.right(), 50 + metrics.height());
    EXPECT_GE(inked.top(), 150 - metrics.horizontalAdvance(text) - 1);
}

} // namespace
