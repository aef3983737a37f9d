#pragma once
// Byte pieces the structure tests put together by hand: little-endian
// integers, texts with an int32 length, the formula record and a
// user-defined time dynamics in its file form.

#include "support/testsupport.h"

#include <QByteArray>

#include <cstdint>

namespace structuretest {

inline QByteArray I16(int v)
{
    return testsupport::Bytes({v & 0xFF, (v >> 8) & 0xFF});
}

inline QByteArray I32(std::int64_t v)
{
    return testsupport::Bytes(
        {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int((v >> 24) & 0xFF)});
}

inline QByteArray Long(const QByteArray& text)
{
    return I32(text.size()) + text;
}

// A formula record: uint16 length, 1000 text bytes, minimum, maximum (6-byte
// zeros), clamp 0, mode, start value (zeros).
inline QByteArray SourceRec(const QByteArray& text, int mode = 0)
{
    QByteArray bytes = I16(text.size()) + text + QByteArray(1000 - text.size(), '\0');
    bytes += QByteArray(12, '\0') + testsupport::Bytes({0, mode}) + QByteArray(6, '\0');
    return bytes;
}

inline const QByteArray kR0 = QByteArray(6, '\0');
inline const QByteArray kR1000 = testsupport::Bytes({0x8A, 0, 0, 0, 0, 0x7A});
inline const QByteArray kX0 = QByteArray(10, '\0');
inline const QByteArray kX10 = testsupport::Bytes({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x02, 0x40}); // 1.25 * 2^3

// A user-defined time dynamics in its file form: start period 0, cap off,
// type 4, anchors (0, 0) and (1, 0), growth 0, cap 0..1000, the values.
inline QByteArray ZDFile(const QByteArray& value, int count = 5)
{
    QByteArray bytes = testsupport::Bytes({0, 0, 0, 4, 0, 0, 1, 0}) + kR0 + kR0 + kR0 + kR0 + kR1000 + I32(count);
    for (int i = 0; i < count; ++i)
        bytes += value;
    return bytes;
}

} // namespace structuretest
