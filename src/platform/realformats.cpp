#include "platform/realformats.h"

#include "platform/errors.h"

#include <cmath>
#include <cstring>

namespace platform {
namespace {

constexpr int kBias = 129;
constexpr long double kMantissaScale = 549755813888.0L; // 2^39

} // namespace

Extended Real48Max()
{
    return std::ldexp(2.0L - std::ldexp(1.0L, -39), 126);
}

Extended Real48Min()
{
    return std::ldexp(1.0L, -128);
}

Real48Bytes ToReal48(Extended value)
{
    Real48Bytes out{};
    if (std::isnan(value) || std::isinf(value))
        throw EOverflow(QStringLiteral("Gleitkommaüberlauf"));
    if (value == 0.0L)
        return out;

    const bool negative = std::signbit(value);
    int exp2 = 0;
    const long double frac = std::frexp(std::fabs(value), &exp2); // [0.5, 1)
    // |value| = (2 * frac) * 2^(exp2 - 1), with 2 * frac in [1, 2)
    int exponent = exp2 - 1 + kBias;
    long double mant = std::round((2.0L * frac - 1.0L) * kMantissaScale);
    if (mant >= kMantissaScale) {
        mant = 0.0L;
        ++exponent;
    }
    if (exponent > 255)
        throw EOverflow(QStringLiteral("Gleitkommaüberlauf"));
    if (exponent < 1)
        return out; // below the smallest 6-byte value

    std::uint64_t m = static_cast<std::uint64_t>(mant);
    out[0] = static_cast<std::uint8_t>(exponent);
    for (int i = 1; i <= 5; ++i) {
        out[i] = static_cast<std::uint8_t>(m & 0xFF);
        m >>= 8;
    }
    if (negative)
        out[5] |= 0x80;
    return out;
}

Extended FromReal48(const std::uint8_t* b)
{
    if (b[0] == 0)
        return 0.0L;
    std::uint64_t m = 0;
    for (int i = 5; i >= 1; --i)
        m = (m << 8) | b[i];
    const bool negative = (m >> 39) & 1u;
    m &= (std::uint64_t(1) << 39) - 1;
    const long double v = std::ldexp(1.0L + static_cast<long double>(m) / kMantissaScale, int(b[0]) - kBias);
    return negative ? -v : v;
}

Extended RoundToReal48(Extended value)
{
    return FromReal48(ToReal48(value));
}

ExtendedBytes ToExtendedBytes(Extended value)
{
    ExtendedBytes out{};
    std::memcpy(out.data(), &value, 10);
    return out;
}

Extended FromExtendedBytes(const std::uint8_t* bytes)
{
    long double v = 0.0L;
    std::memcpy(&v, bytes, 10);
    return v;
}

} // namespace platform
