#pragma once
// The rotatable font: a font that can also draw its text turned by 90 degrees
// (the vertical column captions of the result grids).
//
// The rotated form is built once and cached as a handle; Qt fonts carry no
// angle, so the handle holds the font to draw with and the angle, and draws
// text the way a rotated device font does.

#include <QFont>
#include <QString>

#include <cstdint>
#include <memory>

class QPainter;
class QPointF;

namespace platform::ui {

enum TFontPitch { fpDefault, fpVariable, fpFixed };

// The logical font built from a TExtFont.
struct TExtFontHandle {
    QFont Font;          // name, height, weight (700 bold, else 400), italic, underline, strike-out, pitch
    int Escapement = 0;  // tenths of a degree, counter-clockwise: 0 or 900
    TFontPitch Pitch = fpDefault;
    QFont Source;        // the font it was built from

    // Draws text with its reference point at the top-left corner of the
    // unturned text; turned by 900 the text runs upwards from the point, its
    // glyph tops to the left.
    void TextOut(QPainter& painter, const QPointF& point, const QString& text) const;
};

class TExtFont : public QFont {
public:
    static constexpr uint8_t kHorizontal = 1;

    TExtFont();
    explicit TExtFont(const QFont& font);
    TExtFont(const TExtFont&) = delete;
    TExtFont& operator=(const TExtFont&) = delete;
    ~TExtFont();

    // Copies the font, makes the orientation horizontal and drops the handle.
    void Assign(const QFont& font);
    TExtFont& operator=(const QFont& font) { Assign(font); return *this; }

    // 1 horizontal, any other value vertical.
    uint8_t Orientation() const { return m_orientation; }
    void SetOrientation(uint8_t orientation);
    bool IsVertical() const { return m_orientation != kHorizontal; }

    // The cached handle, built first when there is none. A font changed since
    // the handle was built gets a fresh one, so a stale font is never drawn.
    const TExtFontHandle& GetExtHandle();
    bool HasHandle() const { return m_handle != nullptr; }

    // The pitch as a font states it: unset, variable or fixed.
    static TFontPitch PitchOf(const QFont& font);

private:
    uint8_t m_orientation = kHorizontal;
    std::unique_ptr<TExtFontHandle> m_handle;
};

} // namespace platform::ui
