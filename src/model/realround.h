#pragma once
// Rounding an extended value to the nearest 6-byte real, as the formula
// interpreter does after every node. Gives exactly what
// platform::RoundToReal48 gives (a half step away from zero, below the
// smallest value 0, beyond the largest or not finite EOverflow), but works on
// the bits of the 80-bit format: the evaluation rounds several times per
// period and the general conversion is several times slower.

#include "platform/errors.h"
#include "platform/realformats.h"

#include <cstdint>
#include <cstring>

namespace model {

[[noreturn]] void RaiseReal48Overflow();

inline platform::Extended RoundReal48(platform::Extended value)
{
    std::uint64_t mantissa;
    std::uint16_t signExponent;
    std::memcpy(&mantissa, &value, 8);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
    int exponent = signExponent & 0x7FFF;
    if (exponent == 0x7FFF)
        RaiseReal48Overflow(); // infinity or NaN
    if (exponent == 0 || (mantissa >> 63) == 0)
        return 0; // zero or far below the 6-byte range
    // Keep 40 significant bits (the leading one and 39 stored ones).
    constexpr std::uint64_t kDropped = (std::uint64_t(1) << 24) - 1;
    std::uint64_t rounded = mantissa + (std::uint64_t(1) << 23);
    if (rounded < mantissa) { // carried out of the top bit
        rounded = std::uint64_t(1) << 63;
        ++exponent;
    }
    rounded &= ~kDropped;
    const int real48Exponent = exponent - 16383 + 129;
    if (real48Exponent > 255)
        RaiseReal48Overflow();
    if (real48Exponent < 1)
        return 0;
    platform::Extended out = 0;
    const std::uint16_t outSignExponent =
        static_cast<std::uint16_t>((signExponent & 0x8000) | static_cast<std::uint16_t>(exponent));
    std::memcpy(&out, &rounded, 8);
    std::memcpy(reinterpret_cast<char*>(&out) + 8, &outSignExponent, 2);
    return out;
}

} // namespace model
