#include "model/formulaprogram.h"

#include "model/safemath.h"
#include "platform/errors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace model {

// ---------------------------------------------------------------- one step

Extended StepArithmetic(std::uint8_t operation, Extended x, Extended y)
{
    Extended r = 0;
    switch (operation) {
    case kOpAdd: r = SafeMath.Add(x, y); break;
    case kOpSubtract: r = SafeMath.Subtract(x, y); break;
    case kOpMultiply: r = SafeMath.Multiply(x, y); break;
    case kOpDivide: r = SafeMath.Divide(x, y); break;
    case kOpPower: r = SafeMath.Power(x, y); break;
    }
    return platform::RoundToReal48(r);
}

Extended StepLogic(std::uint8_t operation, Extended x, Extended y)
{
    bool holds = false;
    switch (operation) {
    case kOpLess: holds = x < y; break;
    case kOpLessEqual: holds = x <= y; break;
    case kOpGreater: holds = x > y; break;
    case kOpGreaterEqual: holds = x >= y; break;
    case kOpEqual: holds = x == y; break;
    case kOpNotEqual: holds = x != y; break;
    case kOpOder: holds = x == 1 || y == 1; break;
    case kOpUnd: holds = x == 1 && y == 1; break;
    }
    return holds ? 1.0L : 0.0L;
}

Extended StepFunction(std::uint8_t operation, Extended x)
{
    Extended r = 0;
    switch (operation) {
    case kFnSin: r = SafeMath.Sin(x); break;
    case kFnCos: r = SafeMath.Cos(x); break;
    case kFnTan: r = SafeMath.Tan(x); break;
    case kFnCot: r = SafeMath.Cot(x); break;
    case kFnArcSin: r = SafeMath.ArcSin(x); break;
    case kFnArcCos: r = SafeMath.ArcCos(x); break;
    case kFnArcTan: r = SafeMath.ArcTan(x); break;
    case kFnArcCot: r = SafeMath.ArcCot(x); break;
    case kFnSinh: r = SafeMath.Sinh(x); break;
    case kFnCosh: r = SafeMath.Cosh(x); break;
    case kFnTanh: r = SafeMath.Tanh(x); break;
    case kFnCoth: r = SafeMath.Coth(x); break;
    case kFnArSinh: r = SafeMath.ArSinh(x); break;
    case kFnArCosh: r = SafeMath.ArCosh(x); break;
    case kFnArTanh: r = SafeMath.ArTanh(x); break;
    case kFnArCoth: r = SafeMath.ArCoth(x); break;
    case kFnExp: r = SafeMath.Exp(x); break;
    case kFnLog: r = SafeMath.Log10(x); break;
    case kFnLn: r = SafeMath.Ln(x); break;
    case kFnAbs: r = std::fabs(x); break;
    case kFnSqrt:
        if (x < 0)
            throw platform::EInvalidOp(QStringLiteral("Ungültige Gleitkommaoperation"));
        r = std::sqrt(x);
        break;
    }
    return platform::RoundToReal48(r);
}

namespace {

// ---------------------------------------------------------------- rounding

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A double keeps 52 mantissa bits after the leading one, the 6-byte real 39:
// rounding drops the low 13.
constexpr std::uint64_t kDropped = (std::uint64_t(1) << 13) - 1;
constexpr std::uint64_t kHalfStep = std::uint64_t(1) << 12;
// How far, in units of the double's last place, a library result must lie from
// a half step of the 6-byte format to round like the 80-bit routine's result;
// both routines are good to about one unit, so this leaves a wide margin.
constexpr std::uint64_t kLibraryMargin = 16;

// x rounded to the 6-byte real as RoundToReal48 rounds it: a half step away
// from zero (the carry runs through the magnitude bits, the sign stays), 0
// below the range, NaN from 2^127 on and for infinity and NaN. Written
// without branches, so that the loops around it run on vectors. The NaNs met
// here are the processor's and kNaN, whose mantissa is not all ones, so the
// carry cannot run out of them.
inline double Round48(double x)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const double r = std::bit_cast<double>((bits + kHalfStep) & ~kDropped);
    const double magnitude = std::fabs(r);
    const double v = magnitude < 0x1p-128 ? 0.0 : r;
    return magnitude < 0x1p127 ? v : kNaN;
}

// 0 for a correctly rounded double result that lies exactly on a half step
// (the exact result may lie on either side, and the 80-bit one shows which),
// else 1; without a comparison, which 64-bit lanes lack on plain SSE2.
inline std::uint64_t OffHalfStep(double x)
{
    const std::uint64_t distance = (std::bit_cast<std::uint64_t>(x) ^ kHalfStep) & kDropped;
    return (distance + kDropped) >> 13;
}

// A library result too near a half step to tell the side.
inline bool NearHalfStep(double x)
{
    const std::uint64_t low = std::bit_cast<std::uint64_t>(x) & kDropped;
    return low - (kHalfStep - kLibraryMargin) <= 2 * kLibraryMargin;
}

// The step-by-step value of one lane; NaN where the step raises an error.
// The usual domain errors are told apart first, so that a lane of a branch
// that WENN does not take costs no exception.
double ExactArithmetic(std::uint8_t operation, double x, double y)
{
    if (std::isnan(x) || std::isnan(y))
        return kNaN;
    try {
        return static_cast<double>(StepArithmetic(operation, x, y));
    } catch (const platform::Exception&) {
        return kNaN;
    }
}

double ExactFunction(std::uint8_t operation, double x)
{
    if (std::isnan(x))
        return kNaN;
    switch (operation) {
    case kFnLog:
        if (x <= 0)
            return kNaN;
        break;
    case kFnSqrt:
        if (x < 0)
            return kNaN;
        break;
    case kFnArcSin:
    case kFnArcCos:
        if (std::fabs(x) > 1)
            return kNaN;
        break;
    default:
        break;
    }
    try {
        return static_cast<double>(StepFunction(operation, x));
    } catch (const platform::Exception&) {
        return kNaN;
    }
}

// ---------------------------------------------------------------- vectors

// The loops over whole columns that need no library routine. They are written
// without branches so that the compiler puts them on vectors, and compiled
// twice: for plain SSE2 and for AVX2, which the processor picks at run time.
// Everything they call is inlined into them, so that it takes their target.
#define TVR_LANE [[gnu::always_inline]] inline

// An operand as the loops read it: a column, or one value for all lanes.
struct ColumnLanes {
    const double* values;
    TVR_LANE double operator[](int i) const { return values[i]; }
};
struct ConstantLanes {
    double value;
    TVR_LANE double operator[](int) const { return value; }
};

struct Plus {
    TVR_LANE double operator()(double p, double q) const { return p + q; }
};
struct Minus {
    TVR_LANE double operator()(double p, double q) const { return p - q; }
};
struct Times {
    TVR_LANE double operator()(double p, double q) const { return p * q; }
};
// p / q, and 0 for q = 0 (a NaN of p stays). Both ways are taken in every
// lane, so no branch is left.
struct Quotient {
    TVR_LANE double operator()(double p, double q) const
    {
        constexpr std::uint64_t kOne = std::bit_cast<std::uint64_t>(1.0);
        const double divisor = std::bit_cast<double>(std::bit_cast<std::uint64_t>(q) | (q == 0 ? kOne : 0));
        const double factor = std::bit_cast<double>(q == 0 ? 0 : kOne);
        return p / divisor * factor;
    }
};

struct Less {
    TVR_LANE bool operator()(double p, double q) const { return p < q; }
};
struct LessEqual {
    TVR_LANE bool operator()(double p, double q) const { return p <= q; }
};
struct Greater {
    TVR_LANE bool operator()(double p, double q) const { return p > q; }
};
struct GreaterEqual {
    TVR_LANE bool operator()(double p, double q) const { return p >= q; }
};
struct Equal {
    TVR_LANE bool operator()(double p, double q) const { return p == q; }
};
struct NotEqual {
    TVR_LANE bool operator()(double p, double q) const { return p != q; }
};
struct Oder {
    TVR_LANE bool operator()(double p, double q) const { return p == 1 || q == 1; }
};
struct Und {
    TVR_LANE bool operator()(double p, double q) const { return p == 1 && q == 1; }
};

// Calls f with the operands in their reading form, so that a loop is compiled
// once for each pairing of column and constant.
template <class F>
TVR_LANE auto WithLanes(const double* a, double ka, const double* b, double kb, F f)
{
    if (a && b)
        return f(ColumnLanes{a}, ColumnLanes{b});
    if (a)
        return f(ColumnLanes{a}, ConstantLanes{kb});
    if (b)
        return f(ConstantLanes{ka}, ColumnLanes{b});
    return f(ConstantLanes{ka}, ConstantLanes{kb});
}

template <class F>
TVR_LANE auto WithLanes(const double* a, double ka, F f)
{
    return a ? f(ColumnLanes{a}) : f(ConstantLanes{ka});
}

// A correctly rounded operation, rounded to 6 bytes; 0 when some lane lies on
// a half step, else 1.
template <class Op>
struct RoundedLoop {
    double* __restrict out;
    int n;
    template <class A, class B>
    TVR_LANE std::uint64_t operator()(A a, B b) const
    {
        const Op op;
        std::uint64_t clear = 1;
        for (int i = 0; i < n; ++i) {
            const double r = op(a[i], b[i]);
            clear &= OffHalfStep(r);
            out[i] = Round48(r);
        }
        return clear;
    }
};

template <class Holds>
struct CompareLoop {
    double* __restrict out;
    int n;
    template <class A, class B>
    TVR_LANE int operator()(A a, B b) const
    {
        const Holds holds;
        for (int i = 0; i < n; ++i) {
            const double p = a[i];
            const double q = b[i];
            const double r = holds(p, q) ? 1.0 : 0.0;
            out[i] = p == p && q == q ? r : kNaN;
        }
        return 0;
    }
};

template <class C>
struct ChooseLoop {
    C c;
    double* __restrict out;
    int n;
    template <class A, class B>
    TVR_LANE int operator()(A a, B b) const
    {
        for (int i = 0; i < n; ++i) {
            const double k = c[i];
            const double r = k == 1 ? a[i] : b[i];
            out[i] = k == k ? r : kNaN;
        }
        return 0;
    }
};

TVR_LANE std::uint64_t ArithmeticLanes(std::uint8_t operation, const double* a, double ka, const double* b, double kb,
                                       double* out, int n)
{
    switch (operation) {
    case kOpAdd: return WithLanes(a, ka, b, kb, RoundedLoop<Plus>{out, n});
    case kOpSubtract: return WithLanes(a, ka, b, kb, RoundedLoop<Minus>{out, n});
    case kOpMultiply: return WithLanes(a, ka, b, kb, RoundedLoop<Times>{out, n});
    case kOpDivide: return WithLanes(a, ka, b, kb, RoundedLoop<Quotient>{out, n});
    }
    return 1;
}

TVR_LANE void LogicLanes(std::uint8_t operation, const double* a, double ka, const double* b, double kb, double* out,
                         int n)
{
    switch (operation) {
    case kOpLess: WithLanes(a, ka, b, kb, CompareLoop<Less>{out, n}); break;
    case kOpLessEqual: WithLanes(a, ka, b, kb, CompareLoop<LessEqual>{out, n}); break;
    case kOpGreater: WithLanes(a, ka, b, kb, CompareLoop<Greater>{out, n}); break;
    case kOpGreaterEqual: WithLanes(a, ka, b, kb, CompareLoop<GreaterEqual>{out, n}); break;
    case kOpEqual: WithLanes(a, ka, b, kb, CompareLoop<Equal>{out, n}); break;
    case kOpNotEqual: WithLanes(a, ka, b, kb, CompareLoop<NotEqual>{out, n}); break;
    case kOpOder: WithLanes(a, ka, b, kb, CompareLoop<Oder>{out, n}); break;
    case kOpUnd: WithLanes(a, ka, b, kb, CompareLoop<Und>{out, n}); break;
    }
}

TVR_LANE void SelectLanes(const double* c, double kc, const double* a, double ka, const double* b, double kb,
                          double* out, int n)
{
    if (c)
        WithLanes(a, ka, b, kb, ChooseLoop<ColumnLanes>{ColumnLanes{c}, out, n});
    else
        WithLanes(a, ka, b, kb, ChooseLoop<ConstantLanes>{ConstantLanes{kc}, out, n});
}

TVR_LANE void NegateLanes(const double* a, double ka, double* __restrict out, int n)
{
    if (a)
        for (int i = 0; i < n; ++i)
            out[i] = -a[i];
    else
        for (int i = 0; i < n; ++i)
            out[i] = -ka;
}

// The words of the values, and the number of NaNs among them.
TVR_LANE std::uint64_t WordLanes(const double* values, std::uint64_t* __restrict words, int n)
{
    std::uint64_t nan = 0;
    for (int i = 0; i < n; ++i) {
        const auto bits = std::bit_cast<std::uint64_t>(values[i]);
        const std::uint64_t exponent = (bits >> 52) & 0x7FF;
        const std::uint64_t mantissa = (bits >> 13) & ((std::uint64_t(1) << 39) - 1);
        const std::uint64_t word = (exponent - 1023 + 129) | (mantissa << 8) | ((bits >> 63) << 47);
        nan += (exponent + 1) >> 11;                            // 1 for the exponent of NaN
        const std::uint64_t nonZero = (exponent + 0x7FF) >> 11; // 0 for the exponent of 0
        words[i] = word & (0 - nonZero);
    }
    return nan;
}

#undef TVR_LANE

// The loops, once for each target.
struct VectorLoops {
    std::uint64_t (*arithmetic)(std::uint8_t, const double*, double, const double*, double, double*, int);
    void (*logic)(std::uint8_t, const double*, double, const double*, double, double*, int);
    void (*select)(const double*, double, const double*, double, const double*, double, double*, int);
    void (*negate)(const double*, double, double*, int);
    std::uint64_t (*words)(const double*, std::uint64_t*, int);
};

namespace plain {
std::uint64_t Arithmetic(std::uint8_t op, const double* a, double ka, const double* b, double kb, double* out, int n)
{
    return ArithmeticLanes(op, a, ka, b, kb, out, n);
}
void Logic(std::uint8_t op, const double* a, double ka, const double* b, double kb, double* out, int n)
{
    LogicLanes(op, a, ka, b, kb, out, n);
}
void Select(const double* c, double kc, const double* a, double ka, const double* b, double kb, double* out, int n)
{
    SelectLanes(c, kc, a, ka, b, kb, out, n);
}
void Negate(const double* a, double ka, double* out, int n)
{
    NegateLanes(a, ka, out, n);
}
std::uint64_t Words(const double* values, std::uint64_t* words, int n)
{
    return WordLanes(values, words, n);
}
} // namespace plain

namespace avx2 {
[[gnu::target("avx2")]] std::uint64_t Arithmetic(std::uint8_t op, const double* a, double ka, const double* b,
                                                 double kb, double* out, int n)
{
    return ArithmeticLanes(op, a, ka, b, kb, out, n);
}
[[gnu::target("avx2")]] void Logic(std::uint8_t op, const double* a, double ka, const double* b, double kb,
                                   double* out, int n)
{
    LogicLanes(op, a, ka, b, kb, out, n);
}
[[gnu::target("avx2")]] void Select(const double* c, double kc, const double* a, double ka, const double* b,
                                    double kb, double* out, int n)
{
    SelectLanes(c, kc, a, ka, b, kb, out, n);
}
[[gnu::target("avx2")]] void Negate(const double* a, double ka, double* out, int n)
{
    NegateLanes(a, ka, out, n);
}
[[gnu::target("avx2")]] std::uint64_t Words(const double* values, std::uint64_t* words, int n)
{
    return WordLanes(values, words, n);
}
} // namespace avx2

const VectorLoops& Vectors()
{
    static const VectorLoops loops =
        __builtin_cpu_supports("avx2")
            ? VectorLoops{avx2::Arithmetic, avx2::Logic, avx2::Select, avx2::Negate, avx2::Words}
            : VectorLoops{plain::Arithmetic, plain::Logic, plain::Select, plain::Negate, plain::Words};
    return loops;
}

// ---------------------------------------------------------------- library routines

// A library routine over a column: fast gives the value and marks the lanes it
// cannot vouch for, which are worked out again the step-by-step way.
template <class Fast, class Exact, class... L>
void Checked(double* out, int n, Fast fast, Exact exact, L... lanes)
{
    bool unsure = false;
    for (int i = 0; i < n; ++i) {
        bool u = false;
        out[i] = fast(u, lanes[i]...);
        unsure |= u;
    }
    if (!unsure)
        return;
    for (int i = 0; i < n; ++i) {
        bool u = false;
        fast(u, lanes[i]...);
        if (u)
            out[i] = exact(lanes[i]...);
    }
}

// A library result with a margin: rounded, or marked when near a half step.
inline double Library(bool& unsure, double r)
{
    unsure = NearHalfStep(r);
    return Round48(r);
}

// x^y on the 6-byte values. SafeMath.Power takes exp(y * ln x) in 80 bits
// behind guards that give 0 where the result would leave about 1e38; between
// 2^-125 and 2^125 no guard applies and that result lies within a small part
// of the double's last place of x^y, so any double x^y good to a few units
// stands in for it: the library's pow, or products for the small whole
// exponents (at most two roundings).
template <class Pow>
double FastPower(bool& unsure, double x, double y, Pow pow)
{
    if (x != x || y != y)
        return kNaN;
    if (x == 0)
        return 0;
    double base = x;
    bool negative = false;
    if (x < 0) {
        if (y != std::trunc(y))
            return 0;
        base = -x;
        negative = std::fmod(y, 2.0) != 0;
    }
    const double r = pow(base, y);
    if (!(r >= 0x1p-125 && r <= 0x1p125)) {
        unsure = true;
        return 0;
    }
    const double rounded = Library(unsure, r);
    return negative ? -rounded : rounded;
}

template <class A, class B>
void PowerLanes(A a, B b, double* out, int n)
{
    auto exact = [](double p, double q) { return ExactArithmetic(kOpPower, p, q); };
    auto with = [&](auto pow) {
        Checked(out, n, [pow](bool& u, double p, double q) { return FastPower(u, p, q, pow); }, exact, a, b);
    };
    double exponent = 0;
    if constexpr (std::is_same_v<B, ConstantLanes>)
        exponent = b.value;
    if (exponent == 2)
        with([](double p, double) { return p * p; });
    else if (exponent == 3)
        with([](double p, double) { return p * p * p; });
    else
        with([](double p, double q) { return std::pow(p, q); });
}

void Arithmetic(std::uint8_t operation, const double* a, double ka, const double* b, double kb, double* out, int n)
{
    if (operation == kOpPower) {
        WithLanes(a, ka, b, kb, [out, n](auto x, auto y) {
            PowerLanes(x, y, out, n);
            return 0;
        });
        return;
    }
    if (Vectors().arithmetic(operation, a, ka, b, kb, out, n))
        return;
    // Some lane lies on a half step: those are worked out step by step.
    WithLanes(a, ka, b, kb, [operation, out, n](auto x, auto y) {
        for (int i = 0; i < n; ++i) {
            const double p = x[i];
            const double q = y[i];
            double r = 0;
            switch (operation) {
            case kOpAdd: r = Plus()(p, q); break;
            case kOpSubtract: r = Minus()(p, q); break;
            case kOpMultiply: r = Times()(p, q); break;
            case kOpDivide: r = Quotient()(p, q); break;
            }
            if (!OffHalfStep(r))
                out[i] = ExactArithmetic(operation, p, q);
        }
        return 0;
    });
}

// Beyond 2^63 the guarded sine and cosine give 0.
constexpr double kTrigRange = 0x1p63;

void Function(std::uint8_t operation, const double* a, double ka, double* out, int n)
{
    static const double kExpLimit = static_cast<double>(platform::RoundToReal48(TCalc::kLimit));
    WithLanes(a, ka, [operation, out, n](auto x) {
        auto exact = [operation](double p) { return ExactFunction(operation, p); };
        switch (operation) {
        case kFnSin:
            Checked(out, n, [](bool& u, double p) { return std::fabs(p) >= kTrigRange ? 0.0 : Library(u, std::sin(p)); },
                    exact, x);
            break;
        case kFnCos:
            Checked(out, n, [](bool& u, double p) { return std::fabs(p) >= kTrigRange ? 0.0 : Library(u, std::cos(p)); },
                    exact, x);
            break;
        case kFnExp:
            Checked(out, n,
                    [](bool& u, double p) {
                        if (std::fabs(p) > 88)
                            return p > 0 ? kExpLimit : 0.0;
                        return Library(u, std::exp(p));
                    },
                    exact, x);
            break;
        case kFnSqrt:
            Checked(out, n,
                    [](bool& u, double p) {
                        if (p < 0)
                            return kNaN;
                        const double r = std::sqrt(p);
                        u = !OffHalfStep(r);
                        return Round48(r);
                    },
                    exact, x);
            break;
        case kFnAbs:
            // Already a 6-byte value; fabs turns -0 into the 0 that rounding gives.
            for (int i = 0; i < n; ++i)
                out[i] = std::fabs(x[i]);
            break;
        default:
            for (int i = 0; i < n; ++i)
                out[i] = exact(x[i]);
            break;
        }
    });
}

// The 6-byte real at b as a double (exact: 40 significant bits).
double DecodeReal48(const std::uint8_t* b)
{
    // In two loads that need no store first: a 6-byte copy into a word on the
    // stack would make the processor wait for it.
    std::uint32_t low;
    std::uint16_t high;
    std::memcpy(&low, b, sizeof low);
    std::memcpy(&high, b + sizeof low, sizeof high);
    const std::uint64_t word = low | (std::uint64_t(high) << 32);
    const std::uint64_t exponent = word & 0xFF;
    const std::uint64_t mantissa = (word >> 8) & ((std::uint64_t(1) << 39) - 1);
    const std::uint64_t sign = (word >> 47) & 1;
    const std::uint64_t bits = (sign << 63) | ((exponent - 129 + 1023) << 52) | (mantissa << 13);
    return exponent == 0 ? 0.0 : std::bit_cast<double>(bits);
}

// A series read at the period arguments p: before the first period the
// first value, after the last the last one, in between the period the
// argument truncates to; no series, or an empty one, reads as 0.
template <class P>
void Read(P p, const std::vector<double>& values, double* __restrict out, int n)
{
    const int count = static_cast<int>(values.size());
    if (count == 0) {
        for (int i = 0; i < n; ++i)
            out[i] = p[i] == p[i] ? 0.0 : kNaN;
        return;
    }
    const double last = count - 1;
    for (int i = 0; i < n; ++i) {
        const double at = p[i];
        const double low = at > 0 ? at : 0.0; // 0 for NaN too, whose lane then gets NaN
        const double v = values[static_cast<size_t>(low < last ? low : last)];
        out[i] = at == at ? v : kNaN;
    }
}

} // namespace

bool ToReal48Words(const double* values, int n, std::uint64_t* words)
{
    return Vectors().words(values, words, n) == 0;
}

// ---------------------------------------------------------------- building

TFormulaProgram::TFormulaProgram(const FormulaNode& tree)
{
    m_result = Build(tree);
    m_columnBusy.clear();
}

int TFormulaProgram::TakeColumn()
{
    const auto free = std::find(m_columnBusy.begin(), m_columnBusy.end(), false);
    if (free != m_columnBusy.end()) {
        *free = true;
        return static_cast<int>(free - m_columnBusy.begin());
    }
    m_columnBusy.push_back(true);
    m_columnCount = static_cast<int>(m_columnBusy.size());
    return m_columnCount - 1;
}

void TFormulaProgram::Release(const Operand& operand)
{
    if (operand.kind == Operand::kColumn)
        m_columnBusy[static_cast<size_t>(operand.column)] = false;
}

// The target is a fresh column: a kernel reads its operands again for the
// lanes it works out step by step.
TFormulaProgram::Operand TFormulaProgram::Emit(Instruction instruction)
{
    instruction.target = TakeColumn();
    Release(instruction.a);
    Release(instruction.b);
    Release(instruction.c);
    m_code.push_back(instruction);
    Operand result;
    result.kind = Operand::kColumn;
    result.column = instruction.target;
    return result;
}

// The operand of node that is built next, after `built` of them; nil when all
// are there. The operands are built in the order the step-by-step evaluation
// takes them, WENN's condition first; a WENN with a constant condition builds
// only the branch it takes.
const FormulaNode* TFormulaProgram::NextOperand(const FormulaNode& node, int built, const Operand* parts)
{
    switch (node.kind) {
    case kNodeNumber:
    case kNodePeriod:
        return nullptr;
    case kNodeArithmetic:
    case kNodeLogic:
        return built == 0 ? node.first.get() : built == 1 ? node.second.get() : nullptr;
    case kNodeFunction:
        if (node.operation == kFnWenn) {
            const bool fixed = built > 0 && parts[0].kind == Operand::kConstant;
            if (built == 0)
                return node.third.get();
            if (built == 1)
                return fixed && parts[0].value != 1 ? node.second.get() : node.first.get();
            return built == 2 && !fixed ? node.second.get() : nullptr;
        }
        return built == 0 ? node.first.get() : nullptr;
    default: // negation, reference
        return built == 0 ? node.first.get() : nullptr;
    }
}

// Without recursion: a formula may nest as deep as the compiler allows.
TFormulaProgram::Operand TFormulaProgram::Build(const FormulaNode& root)
{
    struct Frame {
        const FormulaNode* node;
        int built = 0;
        Operand parts[3];
    };
    std::vector<Frame> stack;
    stack.reserve(32);
    m_code.reserve(32);
    stack.push_back(Frame{&root, 0, {}});
    Operand result;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (const FormulaNode* next = NextOperand(*top.node, top.built, top.parts)) {
            stack.push_back(Frame{next, 0, {}});
            continue;
        }
        result = Combine(*top.node, top.parts);
        stack.pop_back();
        if (!stack.empty()) {
            Frame& parent = stack.back();
            parent.parts[parent.built++] = result;
        }
    }
    return result;
}

// The operand of a node whose operands are built: a constant where the step
// folds, else the column of a new instruction. A step on constants folds when
// it comes out without an error; one that raises stays, to raise in the
// periods that reach it.
TFormulaProgram::Operand TFormulaProgram::Combine(const FormulaNode& node, const Operand* parts)
{
    auto constant = [](Extended value) {
        Operand o;
        o.kind = Operand::kConstant;
        o.value = static_cast<double>(value);
        return o;
    };
    auto fold = [&](auto step, Operand* result) {
        try {
            *result = constant(step());
            return true;
        } catch (const platform::Exception&) {
            return false;
        }
    };
    const Operand& a = parts[0];
    const Operand& b = parts[1];
    Operand folded;

    switch (node.kind) {
    case kNodeNumber:
        return constant(node.value);
    case kNodePeriod: {
        Operand o;
        o.kind = Operand::kPeriod;
        return o;
    }
    case kNodeNegation: {
        if (a.kind == Operand::kConstant)
            return constant(-static_cast<Extended>(a.value));
        Instruction ins = Make(kNegate);
        ins.a = a;
        return Emit(ins);
    }
    case kNodeArithmetic:
    case kNodeLogic: {
        const bool logic = node.kind == kNodeLogic;
        if (a.kind == Operand::kConstant && b.kind == Operand::kConstant) {
            const Extended x = a.value;
            const Extended y = b.value;
            if (fold([&] { return logic ? StepLogic(node.operation, x, y) : StepArithmetic(node.operation, x, y); },
                     &folded))
                return folded;
        }
        Instruction ins = Make(logic ? kLogic : kArithmetic, node.operation);
        ins.a = a;
        ins.b = b;
        return Emit(ins);
    }
    case kNodeReference: {
        Instruction ins = Make(kReference);
        ins.a = a;
        const auto known = std::find(m_ids.begin(), m_ids.end(), node.id);
        ins.series = static_cast<int>(known - m_ids.begin());
        if (known == m_ids.end())
            m_ids.push_back(node.id);
        return Emit(ins);
    }
    case kNodeFunction: {
        if (node.operation == kFnWenn) {
            if (a.kind == Operand::kConstant)
                return b; // the branch the constant condition takes
            Instruction ins = Make(kSelect);
            ins.c = parts[0];
            ins.a = parts[1];
            ins.b = parts[2];
            return Emit(ins);
        }
        if (a.kind == Operand::kConstant) {
            const Extended x = a.value;
            if (fold([&] { return StepFunction(node.operation, x); }, &folded))
                return folded;
        }
        Instruction ins = Make(kFunction, node.operation);
        ins.a = a;
        return Emit(ins);
    }
    }
    return constant(0);
}

// ---------------------------------------------------------------- running

const double* TFormulaProgram::Column(const Operand& operand) const
{
    switch (operand.kind) {
    case Operand::kColumn: return m_columns.data() + static_cast<size_t>(operand.column) * static_cast<size_t>(m_n);
    case Operand::kPeriod: return m_period.data();
    case Operand::kConstant: return nullptr;
    }
    return nullptr;
}

void TFormulaProgram::DecodeSeries(int index, const TRealList* series)
{
    std::vector<double>& values = m_series[static_cast<size_t>(index)];
    const int count = series ? series->Count() : 0;
    values.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values[static_cast<size_t>(i)] = DecodeReal48(series->RawData() + i * TRealList::kValueSize);
}

const double* TFormulaProgram::Run(int n, const SeriesLookup& series)
{
    if (n != m_n) {
        m_n = n;
        m_columns.assign(static_cast<size_t>(m_columnCount) * static_cast<size_t>(n), 0.0);
        m_period.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            m_period[static_cast<size_t>(i)] = i;
    }
    m_series.resize(m_ids.size());
    for (size_t s = 0; s < m_ids.size(); ++s)
        DecodeSeries(static_cast<int>(s), series ? series(m_ids[s]) : nullptr);

    for (const Instruction& ins : m_code)
        Execute(ins, n);

    if (m_result.kind == Operand::kConstant) {
        m_constant.assign(static_cast<size_t>(n), m_result.value);
        return m_constant.data();
    }
    return Column(m_result);
}

void TFormulaProgram::Execute(const Instruction& ins, int n)
{
    double* out = m_columns.data() + static_cast<size_t>(ins.target) * static_cast<size_t>(n);
    const double* a = Column(ins.a);
    const double* b = Column(ins.b);
    switch (ins.code) {
    case kArithmetic:
        Arithmetic(ins.operation, a, ins.a.value, b, ins.b.value, out, n);
        break;
    case kLogic:
        Vectors().logic(ins.operation, a, ins.a.value, b, ins.b.value, out, n);
        break;
    case kFunction:
        Function(ins.operation, a, ins.a.value, out, n);
        break;
    case kNegate:
        Vectors().negate(a, ins.a.value, out, n);
        break;
    case kSelect:
        Vectors().select(Column(ins.c), ins.c.value, a, ins.a.value, b, ins.b.value, out, n);
        break;
    case kReference: {
        const std::vector<double>& values = m_series[static_cast<size_t>(ins.series)];
        WithLanes(a, ins.a.value, [&values, out, n](auto p) { Read(p, values, out, n); });
        break;
    }
    }
}

} // namespace model
