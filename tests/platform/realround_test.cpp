/*
 * Compares RoundToReal48 with a plain second implementation of the same rounding. Both are brought
 * to one form, an optional that is empty when the value does not fit, so overflow is compared like
 * a result. ExpectSame then checks presence, value and sign, first for chosen edge values and then
 * for random ones.
 */
#include "platform/realformats.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

using platform::Extended;

namespace {

// The rounding written from its definition with frexp and round, slow and plain.
std::optional<Extended> Reference(Extended v)
{
    if (std::isnan(v) || std::isinf(v))
        return std::nullopt;
    // Negative zero also takes this path and loses its sign.
    if (v == 0)
        return 0.0L;
    int exp2 = 0;
    const Extended frac = std::frexp(std::fabs(v), &exp2);
    // frexp returns a fraction from 0.5 up to 1, so doubling it takes one off the exponent. For 10
    // it gives 0.625 and 4: the exponent becomes 132 and the fraction 0.25 * 2^39.
    int exponent = exp2 - 1 + 129;
    Extended mant = std::round((2 * frac - 1) * std::ldexp(1.0L, 39));
    // Rounding can reach the next power of two: 2 - 2^-40 gives 2^39 - 0.5, which rounds to 2^39
    // and becomes 1.0 with the exponent one higher. The range checks must follow, since this carry
    // can push a value over the maximum or lift one up to the minimum.
    if (mant >= std::ldexp(1.0L, 39)) {
        mant = 0;
        ++exponent;
    }
    if (exponent > 255)
        return std::nullopt;
    if (exponent < 1)
        return 0.0L;
    const Extended r = std::ldexp(1 + mant / std::ldexp(1.0L, 39), exponent - 129);
    return v < 0 ? -r : r;
}

std::optional<Extended> Fast(Extended v)
{
    try {
        return platform::RoundToReal48(v);
    } catch (const platform::EOverflow&) {
        return std::nullopt;
    }
}

void ExpectSame(Extended v)
{
    const auto want = Reference(v);
    const auto got = Fast(v);
    ASSERT_EQ(want.has_value(), got.has_value()) << static_cast<double>(v);
    if (want) {
        EXPECT_EQ(*got, *want) << static_cast<double>(v);
        // 0.0 and -0.0 compare equal, so the sign needs its own check.
        EXPECT_EQ(std::signbit(*got), std::signbit(*want)) << static_cast<double>(v);
    }
}

} // namespace

TEST(RoundToReal48, MatchesTheDefinitionAtTheEdges)
{
    const Extended halfStep = std::ldexp(1.0L, -40);
    const Extended max = platform::Real48Max();
    const Extended min = platform::Real48Min();
    const std::vector<Extended> edges = {
        0.0L, -0.0L, 1.0L, 0.1L, -0.1L, 1.0L / 3, 1e38L, -1e38L,
        1.0L + halfStep, 1.0L + halfStep * 0.999L, 1.0L + 3 * halfStep, -(1.0L + halfStep),
        2.0L - halfStep, // rounds up into the next binade
        max, -max, max + max * halfStep / 2, max * (1 + halfStep), 2e38L,
        min, min * (1 - halfStep), min * (1 - halfStep / 2), min / 2, min * 0.75L, -min,
        1e-40L, std::numeric_limits<Extended>::denorm_min(), std::numeric_limits<Extended>::min(),
        std::numeric_limits<Extended>::max(), std::numeric_limits<Extended>::infinity(),
        -std::numeric_limits<Extended>::infinity(), std::numeric_limits<Extended>::quiet_NaN(),
    };
    for (Extended v : edges)
        ExpectSame(v);
}

TEST(RoundToReal48, MatchesTheDefinitionOnRandomValues)
{
    std::mt19937_64 random(4711);
    // Reaches past both ends of the format, so overflow and underflow occur as well.
    std::uniform_int_distribution<int> exponent(-140, 140);
    for (int i = 0; i < 200000; ++i) {
        const Extended mantissa = static_cast<Extended>(random()) / std::ldexp(1.0L, 64);
        const Extended v = std::ldexp(0.5L + mantissa / 2, exponent(random));
        ExpectSame(i % 2 ? -v : v);
    }
    // Exactly half a step between two 6-byte values.
    std::uniform_int_distribution<std::uint64_t> stored(0, (std::uint64_t(1) << 39) - 1);
    for (int i = 0; i < 20000; ++i) {
        // The 2^-40 puts the value on a tie, which the random mantissas above would hardly ever
        // hit.
        const Extended v = std::ldexp(1.0L + std::ldexp(static_cast<Extended>(stored(random)), -39)
                                          + std::ldexp(1.0L, -40),
                                      exponent(random));
        ExpectSame(i % 2 ? -v : v);
    }
}
