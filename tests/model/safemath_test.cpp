/*
 * Checks the guarded arithmetic of SafeMath, above all at the edges of each function's domain.
 * Some bad arguments give a replacement value, such as 0 or the limit 1e38, while others raise a
 * floating-point error, and which of the two applies differs from function to function. Ordinary
 * values are compared with the standard library or known constants within a small tolerance,
 * replacement values mostly exactly.
 */
#include "model/safemath.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace model;
using platform::Extended;

namespace {
constexpr Extended kPi = std::numbers::pi_v<long double>;
constexpr Extended kTol = 1e-15L;
} // namespace

TEST(SafeMath, ArithmeticGuards)
{
    // Division and remainder by zero give 0 instead of raising. The remainder takes the sign of
    // the dividend, so -7 mod 3 is -1, not 2.
    EXPECT_EQ(SafeMath.Divide(5, 0), 0);
    EXPECT_EQ(SafeMath.Divide(-6, 4), -1.5);
    EXPECT_EQ(SafeMath.Mod(7, 0), 0);
    EXPECT_EQ(SafeMath.Mod(7, 3), 1);
    EXPECT_EQ(SafeMath.Mod(-7, 3), -1);
    EXPECT_EQ(SafeMath.Mod(7.5L, 2), 1.5);
    // Guards act inside one operation only.
    EXPECT_EQ(SafeMath.Multiply(1e38L, 10), 1e39L);
}

TEST(SafeMath, Power)
{
    struct Case { Extended base, exponent, expected; };
    // Two kinds of overflow end differently. 10 ^ 40 is caught beforehand and gives 0, but 0.5 ^
    // -200 has a negative logarithm, gets past that check and is capped at 1e38. A negative base
    // works only with a whole exponent, and 0 ^ 0 is 0 here, not 1.
    const Case cases[] = {
        {2, 10, 1024},
        {-2, 3, -8},
        {-2, 2, 4},
        {-2, 0.5L, 0},
        {0, 0, 0},
        {0, 3, 0},
        {10, 40, 0},       // ln 10 >= 1 and 40 > ln(1e38) / ln 10
        {10, 38, 1e38L},
        {0.5L, -200, 1e38L}, // through the Exp guard
        {0.5L, 200, 0},
        {2.718281828459045L, 100, 0}, // c < 1 and c * 100 > ln(1e38)
        {1, 1e30L, 1},
    };
    // Results are compared as a ratio to the expected value, since an absolute tolerance means
    // nothing near 1e38. For an expected 0 the divisor is 1, which avoids dividing by zero.
    for (const auto& c : cases)
        EXPECT_NEAR(static_cast<double>(SafeMath.Power(c.base, c.exponent) / (c.expected == 0 ? 1 : c.expected)),
                    c.expected == 0 ? 0.0 : 1.0, 1e-15)
            << static_cast<double>(c.base) << " ^ " << static_cast<double>(c.exponent);
}

TEST(SafeMath, PowerOfNaNIsZero)
{
    // A NaN is neither less than, equal to nor greater than any number, so guards made of such
    // comparisons do not catch it by themselves. Both signs must give 0.
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    EXPECT_EQ(SafeMath.Power(nan, 2), 0);
    EXPECT_EQ(SafeMath.Power(-nan, 3), 0);
}

TEST(SafeMath, RootsAndIntPower)
{
    EXPECT_NEAR(static_cast<double>(SafeMath.Root(27, 3)), 3.0, 1e-15);
    EXPECT_EQ(SafeMath.Root(27, 0), 0);
    EXPECT_EQ(SafeMath.Root(27, -2), 0);
    EXPECT_EQ(SafeMath.Root(-8, 3), 0); // 1/3 is not whole

    EXPECT_EQ(SafeMath.IntPower(3, 5), 243);
    EXPECT_EQ(SafeMath.IntPower(-2, 3), -8);
    EXPECT_EQ(SafeMath.IntPower(7, 0), 1);
    EXPECT_EQ(SafeMath.IntPower(2, -3), 0.125);
    // 1e600 is far beyond the 1e38 limit and beyond a double, but fits the extended type. Only
    // leaving that type's range, as with 1e30000, raises.
    EXPECT_EQ(SafeMath.IntPower(1e300L, 2), 1e600L); // unguarded
    EXPECT_THROW(SafeMath.IntPower(0, -1), platform::EZeroDivide);
    EXPECT_THROW(SafeMath.IntPower(1e300L, 100), platform::EOverflow);
}

TEST(SafeMath, ExpAndLogarithms)
{
    // The cap sets in between 88 and 88.5. Exp(88) is still the true value, about 1.65e38 and thus
    // above the 1e38 that larger arguments yield.
    EXPECT_NEAR(static_cast<double>(SafeMath.Exp(88) / std::exp(88.0L)), 1.0, kTol);
    EXPECT_EQ(SafeMath.Exp(88.5L), 1e38L);
    EXPECT_EQ(SafeMath.Exp(-100), 0);
    EXPECT_EQ(SafeMath.Ln(0), -1e38L);
    EXPECT_EQ(SafeMath.Ln(-1), 0);
    EXPECT_NEAR(static_cast<double>(SafeMath.Ln(std::exp(2.0L))), 2.0, kTol);
    EXPECT_NEAR(static_cast<double>(SafeMath.Log10(1000)), 3.0, kTol);
    // Unlike Ln, which returns -1e38 for 0 and 0 for negative input, Log10 raises for both.
    EXPECT_THROW(SafeMath.Log10(0), platform::EZeroDivide);
    EXPECT_THROW(SafeMath.Log10(-1), platform::EInvalidOp);
}

TEST(SafeMath, Trigonometry)
{
    EXPECT_NEAR(static_cast<double>(SafeMath.Sin(kPi / 2)), 1.0, kTol);
    EXPECT_NEAR(static_cast<double>(SafeMath.Cos(kPi)), -1.0, kTol);
    // Arguments this large give 0 instead of a sine or cosine.
    EXPECT_EQ(SafeMath.Sin(std::ldexp(1.0L, 63)), 0);
    EXPECT_EQ(SafeMath.Cos(-std::ldexp(1.0L, 64)), 0);
    EXPECT_NEAR(static_cast<double>(SafeMath.Tan(kPi / 4)), 1.0, kTol);
    EXPECT_NEAR(static_cast<double>(SafeMath.Cot(kPi / 4)), 1.0, kTol);
    EXPECT_THROW(SafeMath.Cot(0), platform::EZeroDivide);

    EXPECT_NEAR(static_cast<double>(SafeMath.ArcSin(1)), static_cast<double>(kPi / 2), kTol);
    EXPECT_NEAR(static_cast<double>(SafeMath.ArcCos(-1)), static_cast<double>(kPi), kTol);
    EXPECT_NEAR(static_cast<double>(SafeMath.ArcSin(0.5L)), static_cast<double>(kPi / 6), kTol);
    EXPECT_THROW(SafeMath.ArcSin(1.0001L), platform::EInvalidOp);
    EXPECT_THROW(SafeMath.ArcCos(-1.5L), platform::EInvalidOp);

    EXPECT_EQ(SafeMath.ArcCot(0), kPi / 2);
    EXPECT_NEAR(static_cast<double>(SafeMath.ArcCot(1)), static_cast<double>(kPi / 4), kTol);
    // ArcCot runs from 0 to pi, so the result for -1 is 3/4 pi and not -pi/4.
    EXPECT_NEAR(static_cast<double>(SafeMath.ArcCot(-1)), static_cast<double>(3 * kPi / 4), kTol);
}

TEST(SafeMath, Hyperbolics)
{
    EXPECT_NEAR(static_cast<double>(SafeMath.Sinh(1)), std::sinh(1.0), 1e-15);
    EXPECT_NEAR(static_cast<double>(SafeMath.Cosh(1)), std::cosh(1.0), 1e-15);
    // These raise where Exp would cap: e^20000 exceeds even the extended range. Tanh instead
    // settles at 1 or -1 for large arguments.
    EXPECT_THROW(SafeMath.Sinh(20000), platform::EOverflow);
    EXPECT_THROW(SafeMath.Cosh(-20000), platform::EOverflow);
    EXPECT_EQ(SafeMath.Tanh(6000), 1);
    EXPECT_EQ(SafeMath.Tanh(-6000), -1);
    EXPECT_NEAR(static_cast<double>(SafeMath.Tanh(0.5L)), std::tanh(0.5), 1e-15);
    EXPECT_EQ(SafeMath.Coth(0), 0);
    EXPECT_NEAR(static_cast<double>(SafeMath.Coth(1)), 1 / std::tanh(1.0), 1e-15);
    EXPECT_EQ(SafeMath.Coth(100), 1); // guarded Exp: (1e38 + 0) / (1e38 - 0)

    EXPECT_EQ(SafeMath.ArSinh(0), 0);
    EXPECT_NEAR(static_cast<double>(SafeMath.ArSinh(-2)), std::asinh(-2.0), 1e-15);
    // For a large negative argument x + sqrt(x * x + 1) would cancel to 0, so the result has to
    // come from the odd symmetry, as -(ln 2 + ln 1e20).
    EXPECT_NEAR(static_cast<double>(SafeMath.ArSinh(-1e20L)), -(std::log(2.0) + std::log(1e20)), 1e-13);
    EXPECT_EQ(SafeMath.ArCosh(0.5L), 0);
    EXPECT_EQ(SafeMath.ArCosh(1), 0);
    EXPECT_NEAR(static_cast<double>(SafeMath.ArCosh(2)), std::acosh(2.0), 1e-15);
    EXPECT_NEAR(static_cast<double>(SafeMath.ArCosh(1e12L)), std::log(2.0) + std::log(1e12), 1e-13);
    EXPECT_EQ(SafeMath.ArTanh(0), 0);
    EXPECT_NEAR(static_cast<double>(SafeMath.ArTanh(-0.5L)), std::atanh(-0.5), 1e-15);
    // At and beyond +-1 the guarded limit, which a series can still hold.
    EXPECT_EQ(SafeMath.ArTanh(1), 1e38L);
    EXPECT_EQ(SafeMath.ArTanh(-3), -1e38L);
    // ArCoth is defined only outside -1 to 1, and within that range it gives 0. Outside, it equals
    // ArTanh of the reciprocal, so 2 is checked against atanh(0.5).
    EXPECT_EQ(SafeMath.ArCoth(1), 0);
    EXPECT_EQ(SafeMath.ArCoth(-0.5L), 0);
    EXPECT_NEAR(static_cast<double>(SafeMath.ArCoth(2)), std::atanh(0.5), 1e-15);
}
