/*
 * Builds a plain drawing font and an angle from a font and its orientation, and paints text with
 * them. GetExtHandle rebuilds the cached handle when the source font differs; orientation is no
 * part of that comparison, so SetOrientation and Assign drop the handle themselves. A returned
 * reference therefore lasts only until the next such change.
 */
#include "platform/ui/extfont.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointF>

namespace platform::ui {

void TExtFontHandle::TextOut(QPainter& painter, const QPointF& point, const QString& text) const
{
    painter.save();
    painter.setFont(Font);
    painter.translate(point);
    // Qt turns clockwise for positive angles, so 900 becomes -90 degrees.
    painter.rotate(-Escapement / 10.0);
    // drawText places the baseline; moving down by the ascent puts the text's top at the point.
    painter.drawText(QPointF(0, painter.fontMetrics().ascent()), text);
    painter.restore();
}

TExtFont::TExtFont() = default;

TExtFont::TExtFont(const QFont& font)
    : QFont(font)
{
}

TExtFont::~TExtFont() = default;

void TExtFont::Assign(const QFont& font)
{
    QFont::operator=(font);
    m_orientation = kHorizontal;
    m_handle.reset();
}

void TExtFont::SetOrientation(uint8_t orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    m_handle.reset();
}

TFontPitch TExtFont::PitchOf(const QFont& font)
{
    // fixedPitch() is also false when never set; only the mask tells the two apart.
    if (!(font.resolveMask() & QFont::FixedPitchResolved))
        return fpDefault;
    return font.fixedPitch() ? fpFixed : fpVariable;
}

const TExtFontHandle& TExtFont::GetExtHandle()
{
    const QFont& self = *this;
    if (m_handle && m_handle->Source == self)
        return *m_handle;

    auto handle = std::make_unique<TExtFontHandle>();
    handle->Source = self;
    handle->Escapement = IsVertical() ? 900 : 0;
    handle->Pitch = PitchOf(self);

    QFont font;
    // "Default" stands for the system's default font.
    font.setFamily(family() == QLatin1String("Default") ? QApplication::font().family() : family());
    // pixelSize() is -1 for a font sized in points.
    if (pixelSize() > 0)
        font.setPixelSize(pixelSize());
    else if (pointSizeF() > 0)
        font.setPointSizeF(pointSizeF());
    // Weights collapse to two: DemiBold (600) becomes Bold, Medium (500) Normal.
    font.setWeight(bold() ? QFont::Bold : QFont::Normal);
    font.setItalic(italic());
    font.setUnderline(underline());
    font.setStrikeOut(strikeOut());
    if (handle->Pitch == fpFixed) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::TypeWriter);
    } else if (handle->Pitch == fpVariable) {
        font.setFixedPitch(false);
    }
    handle->Font = font;
    m_handle = std::move(handle);
    return *m_handle;
}

} // namespace platform::ui
