#include "platform/realformats.h"

#include "platform/errors.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

constexpr int kBias = 129;
// The 6-byte form's mantissa bytes are copied as the machine's integers.
static_assert(std::endian::native == std::endian::little);

} // namespace

Extended Real48Max()
{
    return std::ldexp(2.0L - std::ldexp(1.0L, -39), 126);
}

Extended Real48Min()
{
    return std::ldexp(1.0L, -128);
}

bool FitsReal48(Extended value)
{
    // Half a step above the largest value rounds up, out of the format.
    static const Extended kFirstTooLarge = std::ldexp(2.0L - std::ldexp(1.0L, -40), 126);
    return std::isfinite(value) && std::fabs(value) < kFirstTooLarge;
}

namespace {

[[noreturn]] void RaiseOverflow()
{
    throw EOverflow(QStringLiteral("Gleitkommaüberlauf"));
}

} // namespace

Extended RequireReal48Range(Extended value)
{
    if (!FitsReal48(value))
        RaiseOverflow();
    return value;
}

namespace {

struct Rounded {
    bool zero = true;
    bool negative = false;
    int exponent = 0;        // 6-byte exponent, 1..255
    std::uint64_t mant = 0;  // 64-bit mantissa with its leading one, low 24 bits clear
};

// Rounds to 40 significant bits (the leading one and the 39 stored ones), a
// half step away from zero, on the bits of the x87 format.
Rounded RoundBits(Extended value)
{
    std::uint64_t mantissa;
    std::uint16_t signExponent;
    std::memcpy(&mantissa, &value, 8);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
    int exponent = signExponent & 0x7FFF;
    if (exponent == 0x7FFF)
        RaiseOverflow(); // infinity or NaN
    Rounded r;
    r.negative = (signExponent & 0x8000) != 0;
    if (exponent == 0 || (mantissa >> 63) == 0)
        return r; // zero, or far below the 6-byte range
    constexpr std::uint64_t kDropped = (std::uint64_t(1) << 24) - 1;
    std::uint64_t rounded = mantissa + (std::uint64_t(1) << 23);
    if (rounded < mantissa) { // carried out of the top bit
        rounded = std::uint64_t(1) << 63;
        ++exponent;
    }
    const int e = exponent - 16383 + kBias;
    if (e > 255)
        RaiseOverflow();
    if (e < 1)
        return r;
    r.zero = false;
    r.exponent = e;
    r.mant = rounded & ~kDropped;
    return r;
}

Extended Compose(bool negative, int real48Exponent, std::uint64_t mant)
{
    // Every 6-byte value is a double (40 significant bits, exponents from
    // 2^-128 to 2^126): built as one and widened, which is exact. The x87
    // unit then loads eight bytes just stored, instead of waiting for a ten-
    // byte form pieced together on the stack; every series read goes here.
    const std::uint64_t bits = std::uint64_t(negative) << 63
                               | std::uint64_t(real48Exponent - kBias + 1023) << 52
                               | ((mant >> 11) & ((std::uint64_t(1) << 52) - 1));
    return Extended(std::bit_cast<double>(bits));
}

} // namespace

Real48Bytes ToReal48(Extended value)
{
    Real48Bytes out{};
    const Rounded r = RoundBits(value);
    if (r.zero)
        return out;
    // The 39 stored bits and the sign in bytes 1 to 5, least significant
    // first, as the machine keeps an integer.
    std::uint64_t m = (r.mant >> 24) & ((std::uint64_t(1) << 39) - 1);
    if (r.negative)
        m |= std::uint64_t(1) << 39;
    // The six bytes put together in one integer and copied once: bytes
    // written one piece after another would be read back as one, waiting
    // for the pieces.
    const std::uint64_t all = std::uint64_t(r.exponent) | m << 8;
    std::memcpy(out.data(), &all, out.size());
    return out;
}

Extended FromReal48(const std::uint8_t* b)
{
    if (b[0] == 0)
        return 0.0L;
    // Read in two loads: five bytes copied into an integer on the stack are
    // stored in two pieces that its load then waits for.
    std::uint32_t low = 0;
    std::memcpy(&low, b + 1, 4);
    std::uint64_t m = low | std::uint64_t(b[5]) << 32;
    const bool negative = (m >> 39) & 1u;
    m &= (std::uint64_t(1) << 39) - 1;
    return Compose(negative, b[0], (std::uint64_t(1) << 63) | (m << 24));
}

Extended RoundToReal48(Extended value)
{
    const Rounded r = RoundBits(value);
    if (r.zero)
        return 0.0L;
    return Compose(r.negative, r.exponent, r.mant);
}

} // namespace platform
