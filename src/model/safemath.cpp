/*
 * Evaluates the operators and functions of formulas on extended values and settles what happens at
 * the edges of their domains. A bad argument gets a substitute such as 0 or kLimit, or raises an
 * error at once, while several functions compute first and let CheckFinite judge the result.
 * Power, Root, ArcCot, Coth and ArCoth build on Divide, Exp and Ln, so a limit changed there
 * changes them too. TCalc has no fields, so calls share no state and may come in any order.
 */
#include "model/safemath.h"

#include "platform/errors.h"

#include <cmath>
#include <numbers>

namespace model {

const TCalc SafeMath{};

namespace {

constexpr Extended kPi = std::numbers::pi_v<long double>;
// ln(1e38): the largest logarithm a guarded power may reach.
const Extended kLnLimit = std::log(TCalc::kLimit);
// Beyond this the processor's sine and cosine take no argument.
const Extended kTrigRange = std::ldexp(1.0L, 63);
constexpr Extended kTanhSaturation = 5678.22249441322L;
const Extended kLn2 = std::log(2.0L);

[[noreturn]] void InvalidOp()
{
    throw platform::EInvalidOp(QStringLiteral("Ungültige Gleitkommaoperation"));
}

[[noreturn]] void ZeroDivide()
{
    throw platform::EZeroDivide(QStringLiteral("Gleitkommadivision durch Null"));
}

[[noreturn]] void Overflow()
{
    throw platform::EOverflow(QStringLiteral("Gleitkommaüberlauf"));
}

// Infinity becomes EOverflow and NaN becomes EInvalidOp; a finite value comes back unchanged, so
// the check can wrap a return expression.
Extended CheckFinite(Extended v)
{
    if (std::isinf(v))
        Overflow();
    if (std::isnan(v))
        InvalidOp();
    return v;
}

} // namespace

Extended TCalc::Divide(Extended x, Extended y) const
{
    return y == 0 ? 0.0L : x / y;
}

Extended TCalc::Mod(Extended x, Extended y) const
{
    // Truncating toward zero gives the remainder the sign of x: Mod(-7, 3) is -7 - 3 * -2 = -1.
    return y == 0 ? 0.0L : x - y * std::trunc(x / y);
}

Extended TCalc::Power(Extended base, Extended exponent) const
{
    if (base > 0) {
        const Extended c = Ln(base);
        const Extended e = std::fabs(exponent);
        // Dividing the limit keeps a huge exponent from overflowing c * e. For base 10, c is about
        // 2.303 and the bound about 38, so exponent 39 gives 0, and so does -39 because e has lost
        // the sign.
        if (c >= 1) {
            if (e > kLnLimit / c)
                return 0;
        } else if (c * e > kLnLimit) {
            return 0;
        }
        return Exp(exponent * c);
    }
    // A NaN base is neither positive nor negative: without this it would
    // recurse on -NaN for ever.
    if (base == 0 || std::isnan(base))
        return 0;
    if (exponent != std::trunc(exponent))
        return 0;
    // Only whole exponents get here. The positive base gives the magnitude and an odd exponent
    // brings the sign back: Power(-2, 3) is -8, Power(-2, 2) is 4.
    const Extended r = Power(-base, exponent);
    return std::fmod(std::trunc(exponent), 2.0L) != 0 ? -r : r;
}

Extended TCalc::Root(Extended x, Extended n) const
{
    return n <= 0 ? 0.0L : Power(x, 1.0L / n);
}

Extended TCalc::IntPower(Extended x, int n) const
{
    // Unsigned, so that the magnitude of the most negative int is exact.
    unsigned int k = n < 0 ? 0u - static_cast<unsigned int>(n) : static_cast<unsigned int>(n);
    Extended result = 1;
    Extended square = x;
    while (k != 0) {
        if (k & 1u)
            result *= square;
        k >>= 1;
        if (k != 0)
            square *= square;
    }
    // Checked before the reciprocal, since 1 / infinity would turn an overflow into 0 for a
    // negative n.
    CheckFinite(result);
    if (n < 0) {
        if (result == 0)
            ZeroDivide();
        result = 1 / result;
    }
    return CheckFinite(result);
}

Extended TCalc::Exp(Extended x) const
{
    // e^88 is about 1.65e38, still within the 6-byte range; larger arguments give kLimit and those
    // below -88 give 0.
    if (std::fabs(x) > 88)
        return x > 0 ? kLimit : 0.0L;
    return std::exp(x);
}

Extended TCalc::Ln(Extended x) const
{
    if (x > 0)
        return std::log(x);
    return x == 0 ? -kLimit : 0.0L;
}

Extended TCalc::Log10(Extended x) const
{
    if (x == 0)
        ZeroDivide();
    if (x < 0)
        InvalidOp();
    return std::log10(x);
}

Extended TCalc::Sin(Extended x) const
{
    return std::fabs(x) >= kTrigRange ? 0.0L : std::sin(x);
}

Extended TCalc::Cos(Extended x) const
{
    return std::fabs(x) >= kTrigRange ? 0.0L : std::cos(x);
}

Extended TCalc::Tan(Extended x) const
{
    return CheckFinite(std::tan(x));
}

Extended TCalc::Cot(Extended x) const
{
    const Extended t = std::tan(x);
    if (t == 0)
        ZeroDivide();
    return CheckFinite(1 / t);
}

Extended TCalc::ArcSin(Extended x) const
{
    if (std::fabs(x) > 1)
        InvalidOp();
    return std::atan2(x, std::sqrt(1 - x * x));
}

Extended TCalc::ArcCos(Extended x) const
{
    if (std::fabs(x) > 1)
        InvalidOp();
    return std::atan2(std::sqrt(1 - x * x), x);
}

Extended TCalc::ArcTan(Extended x) const
{
    return std::atan(x);
}

Extended TCalc::ArcCot(Extended x) const
{
    if (x == 0)
        return kPi / 2;
    if (x > 0)
        return ArcTan(Divide(1, x));
    // Keeps the result between 0 and pi for negative x: ArcCot(-1) is pi - pi / 4.
    return kPi - ArcTan(Divide(1, std::fabs(x)));
}

Extended TCalc::Sinh(Extended x) const
{
    return CheckFinite(std::sinh(x));
}

Extended TCalc::Cosh(Extended x) const
{
    return CheckFinite(std::cosh(x));
}

Extended TCalc::Tanh(Extended x) const
{
    if (x > kTanhSaturation)
        return 1;
    if (x < -kTanhSaturation)
        return -1;
    return std::tanh(x);
}

Extended TCalc::Coth(Extended x) const
{
    if (x == 0)
        return 0;
    // The caps in Exp carry large arguments: Coth(100) is (1e38 + 0) / (1e38 - 0) = 1.
    const Extended ep = Exp(x);
    const Extended em = Exp(-x);
    const Extended d = ep - em;
    // Arguments so small that e^x and e^-x are the same number.
    if (d == 0)
        ZeroDivide();
    return (ep + em) / d;
}

Extended TCalc::ArSinh(Extended x) const
{
    if (x == 0)
        return 0;
    const Extended a = std::fabs(x);
    // For large a the root in ln(a + sqrt(a * a + 1)) is practically a, which leaves ln(2a).
    const Extended r = a > 1e10L ? kLn2 + std::log(a) : std::asinh(a);
    return x < 0 ? -r : r;
}

Extended TCalc::ArCosh(Extended x) const
{
    if (x <= 1)
        return 0;
    if (x > 1e10L)
        return kLn2 + std::log(x);
    // The factored form avoids the cancellation of x * x - 1 near 1.
    return std::log(x + std::sqrt((x - 1) * (x + 1)));
}

Extended TCalc::ArTanh(Extended x) const
{
    if (x == 0)
        return 0;
    const Extended a = std::fabs(x);
    // The limit the other guards use; beyond it a series could not hold the value.
    const Extended r = a >= 1 ? kLimit : 0.5L * std::log((1 + a) / (1 - a));
    return x < 0 ? -r : r;
}

Extended TCalc::ArCoth(Extended x) const
{
    if (std::fabs(x) <= 1)
        return 0;
    return 0.5L * Ln((x + 1) / (x - 1));
}

} // namespace model
