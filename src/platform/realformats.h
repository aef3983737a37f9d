#pragma once
// The two real formats of the program's files: the 6-byte real of every
// per-period series and many fixed records, and the 10-byte extended real of
// amounts and rates. Extended is the x87 80-bit format, held as long double.

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace platform {

using Extended = long double;
static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10,
              "Extended needs the 80-bit x87 long double");

using Real48Bytes = std::array<std::uint8_t, 6>;
using ExtendedBytes = std::array<std::uint8_t, 10>;

// Largest magnitude a 6-byte real holds: (2 - 2^-39) * 2^126, about 1.7e38.
Extended Real48Max();
// Smallest non-zero magnitude: 2^-128, about 2.9e-39.
Extended Real48Min();
// Whether a value can be stored as a 6-byte real: finite and, once rounded,
// not beyond the largest magnitude, so that ToReal48 takes it without
// EOverflow. Values too small for the format fit: they are stored as 0.
bool FitsReal48(Extended value);
// The value as it is when it fits (FitsReal48), else EOverflow: an amount
// read past the rules that would otherwise run through a calculation.
Extended RequireReal48Range(Extended value);

// Rounds to the nearest 6-byte value, a half step away from zero. A magnitude
// below the smallest value gives 0; above the largest, an infinity or a NaN
// raises EOverflow.
Real48Bytes ToReal48(Extended value);
// Exact. An exponent byte of 0 is the value 0 whatever the other bytes hold.
Extended FromReal48(const std::uint8_t* bytes);
inline Extended FromReal48(const Real48Bytes& bytes) { return FromReal48(bytes.data()); }

// The value as it is after a round trip through the 6-byte format. Works on the
// bits of the 80-bit value: the formula interpreter rounds after every step.
Extended RoundToReal48(Extended value);

// The ten bytes of the x87 form, as they lie in memory. Inline: the result
// cubes and tables convert every amount they touch. The x87 unit loads and
// stores the ten bytes where they lie: a copy through a long double on the
// stack makes the load wait until the stores before it are written out.
inline Extended FromExtendedBytes(const std::uint8_t* bytes)
{
#if defined(__x86_64__) && defined(__GNUC__)
    Extended v;
    asm("fldt %1" : "=t"(v) : "m"(*reinterpret_cast<const std::uint8_t(*)[10]>(bytes)));
    return v;
#else
    long double v = 0.0L;
    std::memcpy(&v, bytes, 10);
    return v;
#endif
}

inline void StoreExtendedBytes(std::uint8_t* to, Extended value)
{
#if defined(__x86_64__) && defined(__GNUC__)
    asm("fstpt %0" : "=m"(*reinterpret_cast<std::uint8_t(*)[10]>(to)) : "t"(value) : "st");
#else
    std::memcpy(to, &value, 10);
#endif
}

inline ExtendedBytes ToExtendedBytes(Extended value)
{
    ExtendedBytes out;
    StoreExtendedBytes(out.data(), value);
    return out;
}

} // namespace platform
