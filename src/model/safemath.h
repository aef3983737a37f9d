#pragma once
// The guarded arithmetic and functions of the formula language. The guards
// keep results within what a 6-byte series can hold (about ±1e38) and turn
// undefined results into 0; outside the guards the floating-point errors are
// raised explicitly (EInvalidOp, EZeroDivide, EOverflow), never by traps.

#include "platform/realformats.h"

namespace model {

using platform::Extended;

class TCalc {
public:
    static constexpr Extended kLimit = 1e38L;

    Extended Add(Extended x, Extended y) const { return x + y; }
    Extended Subtract(Extended x, Extended y) const { return x - y; }
    Extended Multiply(Extended x, Extended y) const { return x * y; }
    Extended Divide(Extended x, Extended y) const;
    Extended Mod(Extended x, Extended y) const;
    Extended Power(Extended base, Extended exponent) const;
    Extended Root(Extended x, Extended n) const;
    Extended IntPower(Extended x, int n) const;

    Extended Exp(Extended x) const;
    Extended Ln(Extended x) const;
    Extended Log10(Extended x) const;
    Extended Sin(Extended x) const;
    Extended Cos(Extended x) const;
    Extended Tan(Extended x) const;
    Extended Cot(Extended x) const;
    Extended ArcSin(Extended x) const;
    Extended ArcCos(Extended x) const;
    Extended ArcTan(Extended x) const;
    Extended ArcCot(Extended x) const;
    Extended Sinh(Extended x) const;
    Extended Cosh(Extended x) const;
    Extended Tanh(Extended x) const;
    Extended Coth(Extended x) const;
    Extended ArSinh(Extended x) const;
    Extended ArCosh(Extended x) const;
    Extended ArTanh(Extended x) const;
    Extended ArCoth(Extended x) const;
};

// The one instance, alive for the whole program run.
extern const TCalc SafeMath;

} // namespace model
