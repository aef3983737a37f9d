// The interpreter's results over the planning horizon, fixed as literal values
// taken from the step-by-step tree evaluation: every operation rounded to the
// 6-byte real before the next one, the guarded maths, the errors in the order
// the periods meet them. Whatever way the evaluation takes, these stay.
//
// Each row gives the first values (at most eight) and an FNV-1a digest of the
// whole series' 6-byte block, so long horizons are checked bit for bit too.
// Rows without an error are also run through the flat program alone.
// The operands of items 11 and 12 are pairs where rounding the exact result
// to double precision first lands on a tie of the 6-byte format and then goes
// the other way than the 80-bit result does.
#include "model/formulaprogram.h"
#include "model/interpreter.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

using namespace model;

namespace {

// The table lives in a function-local static, so it is built on the first call and every later
// call gets the same map. Item 8 is present but empty and id 99 is absent altogether; formulas
// that read either one expect 0 from it, as in "#99#(T) + #8#(T) + 1", which gives 1 in each
// period.
const std::map<std::int32_t, std::vector<Extended>>& Items()
{
    // A hexadecimal literal here has a leading digit from 8 to f and up to nine digits after the
    // point, which is at most 40 mantissa bits, so no decimal conversion can disturb the operand.
    // Items 11 and 12 are read pairwise by index, three pairs for each operation. The last three
    // values of item 11 are square root operands and need no partner, so item 12 only fills those
    // places with 1, 2 and 3.
    static const std::map<std::int32_t, std::vector<Extended>> items = {
        {7, {3, 4, 5}},
        {8, {}},
        {9, {1.5L, -2, 1e30L, 0.1L, 7, -0.25L}},
        {11, {0xa.a1a1d69c9p-2L, 0xa.e6c0b5db8p-3L, 0x9.06df5abcfp-2L,     // times
              0xc.2362e7e86p+4L, 0xd.200c96c2dp+3L, 0xa.8cd56cb02p+0L,     // plus
              0xa.644bff1e7p+3L, 0xa.80255c84ap-3L, 0x9.3f0565761p+0L,     // divided by
              0xe.a5f6b29aep+0L, 0xe.046b1eb13p+1L, 0xd.3e70e9b0cp-2L}},   // square root
        {12, {0x8.0b7e139f3p+2L, 0xa.1dbd6e237p+0L, 0xc.0607f60a3p-1L,
              0xc.bfffe82b9p-31L, 0xb.7fffe4054p-33L, 0xd.c3bfff31fp-27L,
              0xb.f5e3ca5b9p+2L, 0xa.acdf6189fp+2L, 0xc.f96f777a8p+0L,
              1, 2, 3}},
    };
    return items;
}

// Builds a fresh list on each call and hands its ownership to the caller, so one evaluation cannot
// change the operands of the next.
std::unique_ptr<TRealList> Series(std::int32_t id)
{
    const auto it = Items().find(id);
    // An unknown id gives nullptr, while an id with no values gives a list of length zero. The two
    // must stay apart, because the rows with #99# and #8# check that both are read as 0.
    if (it == Items().end())
        return nullptr;
    auto s = std::make_unique<TRealList>(static_cast<int>(it->second.size()));
    for (size_t i = 0; i < it->second.size(); ++i)
        s->SetItem(static_cast<int>(i), it->second[i]);
    return s;
}

// Each byte is mixed in by XOR first and multiplied afterwards, which is what makes it FNV-1a and
// not FNV-1; the product wraps modulo 2^64 by the rules of unsigned arithmetic. A series without
// bytes returns the starting value, and this is the digest expected for the row "LOG(0)" with 0
// periods.
std::uint64_t Digest(const TRealList& s)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < s.RawSize(); ++i) {
        h ^= s.RawData()[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// A series shorter than eight values gives an equally short vector, so comparing it with the
// expected head checks the length as well as the values.
std::vector<Extended> Head(const TRealList& s)
{
    std::vector<Extended> out;
    for (int i = 0; i < s.Count() && i < 8; ++i)
        out.push_back(s.GetItem(i));
    return out;
}

// Uses a new interpreter for each call, so nothing is carried from one row to the next. Exceptions
// pass through: Check turns them into a test failure, while the error test sorts them by class.
std::unique_ptr<TRealList> EvaluateSource(const TSourceRec& source, int count)
{
    TInterpreter interpreter;
    interpreter.OnGetSeries = Series;
    interpreter.SetSource(source);
    return interpreter.Evaluate(count);
}

// The head makes a wrong early value readable in the failure message; the digest covers the
// periods behind it but can only say that something differs. Both must come from the same
// evaluation when a row is added.
struct ValueCase {
    const char* formula;
    int count;
    std::vector<Extended> head;
    std::uint64_t digest;
};

// The interpreter's values; nil after an error.
std::unique_ptr<TRealList> Check(const ValueCase& c, const TSourceRec& source)
{
    std::unique_ptr<TRealList> result;
    // A row that is expected to give values must not end the whole test when it raises an error.
    // The failure is recorded with its formula, and the null result tells CheckAll to leave out
    // the second run.
    try {
        result = EvaluateSource(source, c.count);
    } catch (const platform::Exception& e) {
        ADD_FAILURE() << c.formula << ": " << e.what();
        return nullptr;
    }
    // These are EXPECT checks so that count, head and digest are all reported for one row. The
    // ASSERT forms could not be used here, since they return without a value and this function has
    // to return the series.
    EXPECT_EQ(result->Count(), c.count) << c.formula;
    EXPECT_EQ(Head(*result), c.head) << c.formula;
    EXPECT_EQ(Digest(*result), c.digest) << c.formula;
    return result;
}

// The flat program on its own gives the interpreter's values, with no period
// left to the step-by-step way (which would hide a fault of the program).
void CheckProgram(const char* formula, const TRealList& expected)
{
    // The map owns the lists while the callback below hands out bare pointers to them, so it has
    // to live until Run is done. It is filled from the same Items as the interpreter's source,
    // which keeps both ways on identical operands.
    std::map<std::int32_t, std::unique_ptr<TRealList>> series;
    for (const auto& item : Items())
        series[item.first] = Series(item.first);
    TCompiler compiler;
    // The tree is declared before the program and is therefore destroyed after it, so the program
    // can refer to it for its whole life.
    const auto tree = compiler.Compile(QString::fromLatin1(formula));
    // A failed ASSERT leaves only this function; CheckAll goes on with its next row.
    ASSERT_NE(tree, nullptr) << formula;
    TFormulaProgram program(*tree);
    // The results are read while the program object still exists, so the returned pointer is not
    // used beyond the life of its owner. An id outside the map is answered with nullptr, just as
    // Series answers the interpreter.
    const double* values = program.Run(expected.Count(), [&](std::int32_t id) -> const TRealList* {
        const auto it = series.find(id);
        return it == series.end() ? nullptr : it->second.get();
    });
    for (int i = 0; i < expected.Count(); ++i) {
        // NaN stands for a period without a value of the program's own. It is tested first so that
        // the message names this cause; the comparison below would fail too, because NaN equals
        // nothing, but it would look like a wrong number.
        ASSERT_FALSE(std::isnan(values[i])) << formula << " period " << i;
        // The comparison is exact, without a tolerance. A double has 53 mantissa bits and a wider
        // exponent range than the 6-byte real with its 40 bits, so it can hold each expected value
        // without loss.
        ASSERT_EQ(static_cast<Extended>(values[i]), expected.GetItem(i)) << formula << " period " << i;
    }
}

// Sends each formula through the interpreter first and then uses that result as the expectation
// for the flat program. Only the formula is set in the source; mode, limits and start value keep
// their defaults, and CheckProgram knows nothing of them.
void CheckAll(const std::vector<ValueCase>& cases)
{
    for (const auto& c : cases) {
        TSourceRec source;
        source.formula = QString::fromLatin1(c.formula);
        const auto result = Check(c, source);
        // A row that failed in Check has no series to compare with, and a row of 0 periods has
        // nothing for the program to calculate. The latter matters for "LOG(0)" with count 0,
        // which must give an empty series and no error.
        if (result && result->Count() > 0)
            CheckProgram(c.formula, *result);
    }
}

} // namespace

TEST(FormulaResults, ArithmeticFunctionsAndConditions)
{
    // Several rows fix guarded results instead of errors. Division by zero gives 0, so "1 / (T -
    // 5) + 10 / T" is -0.2 at T = 0 and 2 at T = 5. In the same way 0 ^ 0, COTH(0) and LN of a
    // negative number give 0, LN(0) gives -1e38 and EXP(110) gives 1e38. As a condition only the
    // value 1 counts as true: "WENN(T; 5; 6) + WENN(T - 1,5; 1; 0)" starts 6, 5, 6, 6, so neither
    // 2 nor 0.5 takes the first branch.
    CheckAll({
        {"T*2+1", 100, {1, 3, 5, 7, 9, 11, 13, 15}, 0xa3e605a6446c5d6eull},
        {"(T+1)*2,5-T/3+T^2*0,01", 100, {0xap-2L, 0x9.5a740da74p-1L, 0xd.bf258bf26p-1L, 0x9.170a3d70ap+0L, 0xb.53a06d3a1p+0L, 0xd.955555555p+0L, 0xf.dc28f5c29p+0L, 0x9.140da740dp+1L}, 0x0a6127700fe96962ull},
        {"WENN((T>2) ODER (T<1);1;0)", 100, {1, 0, 0, 1, 1, 1, 1, 1}, 0x28cc6c29ca953a5dull},
        {"WENN((T < 10) ODER (T >= 90) ODER (T = 50); T * 2; WENN(T <> 20; 1; 0))", 100, {0, 2, 4, 6, 8, 10, 12, 14}, 0x9ef9f80f4b91e91eull},
        {"SIN(T)*EXP(T/50)+SQRT(T+1)", 100, {1, 0x9.173a5071fp-2L, 0xa.b6bd8720ep-2L, 0x8.997154789p-2L, 0xb.54724b007p-3L, 0xb.1e22a5aeep-3L, 0x9.52a5f60e4p-2L, 0xe.562936e2dp-2L}, 0xe0e6d25d85b873edull},
        {"T * 0,1 - 0,3", 12, {-0x9.99999999ap-5L, -0xc.ccccccccep-6L, -0xc.ccccccccep-7L, 0, 0xc.cccccccccp-7L, 0xc.cccccccccp-6L, 0x9.99999999ap-5L, 0xc.cccccccccp-5L}, 0xd75b9dbeb6c1cb72ull},
        {"T / 3 * 3", 12, {0, 1, 2, 3, 4, 5, 6, 7}, 0x630a7fad766a8a9cull},
        {"1 / (T - 5) + 10 / T", 12, {-0xc.ccccccccdp-6L, 0x9.cp+0L, 0x9.555555555p-1L, 0xb.555555555p-2L, 0xcp-3L, 2, 0xa.aaaaaaaabp-2L, 0xf.6db6db6dbp-3L}, 0x54938656416298f7ull},
        {"-T + 0,5", 4, {0x8p-4L, -0x8p-4L, -0xcp-3L, -0xap-2L}, 0x8c3ac63d0db7cda6ull},
        {"-(T - 3) * -2", 6, {-6, -4, -2, 0, 2, 4}, 0x9a964c6790630546ull},
        {"|T - 3| + ABS(2 - T) * 0,5", 6, {4, 0xap-2L, 1, 0x8p-4L, 2, 0xep-2L}, 0xf343b870b081dae5ull},
        {"(T - 3) ^ 2 + (T - 3) ^ 3", 7, {-18, -4, 0, 0, 2, 12, 36}, 0x8274bb1f1ac05193ull},
        {"(-T) ^ 0,5 + 0 ^ T + T ^ 0", 4, {0, 1, 1, 1}, 0xdd0593f8cbf74f94ull},
        {"T ^ -1", 5, {0, 1, 0x8p-4L, 0xa.aaaaaaaabp-5L, 0x8p-5L}, 0x84748960949496a9ull},
        {"2 ^ T", 130, {1, 2, 4, 8, 16, 32, 64, 128}, 0x95e247448527fd15ull},
        {"0,5 ^ T", 140, {1, 0x8p-4L, 0x8p-5L, 0x8p-6L, 0x8p-7L, 0x8p-8L, 0x8p-9L, 0x8p-10L}, 0x7ca603a309e89377ull},
        {"(T / 7) ^ (T / 1000)", 32767, {0, 0xf.f8098c9dep-4L, 0xf.f5c00ddf6p-4L, 0xf.f59a041d2p-4L, 0xf.f6d76d261p-4L, 0xf.f91d6647p-4L, 0xf.fc369dbb9p-4L, 1}, 0x67f114c0f08c899eull},
        {"T ^ 1,5", 32767, {0, 1, 0xb.504f333fap-2L, 0xa.646e17212p-1L, 8, 0xb.2e2ac13fp+0L, 0xe.b26a8f06ep+0L, 0x9.4297da4c5p+1L}, 0x8e0e2fff29b542bdull},
        {"SIN(T)", 32767, {0, 0xd.76aa47848p-4L, 0xe.8c7b7568ep-4L, 0x9.081c36db7p-6L, -0xc.1bdceeee1p-4L, -0xf.57c0faf05p-4L, -0x8.f0f8c5585p-5L, 0xa.830461368p-4L}, 0x667e17c6d1abbfb8ull},
        {"COS(T / 7)", 32767, {1, 0xf.d6466dec4p-4L, 0xf.59f3569adp-4L, 0xe.8d8f27c2ep-4L, 0xd.7543e7f54p-4L, 0xc.16c77ea34p-4L, 0xa.793deb654p-4L, 0x8.a51407da8p-4L}, 0x7eabb43799fc115full},
        {"EXP(T / 400 - 40)", 32767, {0x9.cbc924cd9p-61L, 0x9.d21022702p-61L, 0x9.d85b25d58p-61L, 0x9.deaa31918p-61L, 0x9.e4fd4839ap-61L, 0x9.eb546c651p-61L, 0x9.f1afa0acbp-61L, 0x9.f80ee7abp-61L}, 0x581ee9a52703f5f1ull},
        {"SQRT(T * 1,1)", 32767, {0, 0x8.63f5e4b53p-3L, 0xb.ddacc6446p-3L, 0xe.88607306p-3L, 0x8.63f5e4b53p-2L, 0x9.617e2caa3p-2L, 0xa.46b4213bfp-2L, 0xb.197c14246p-2L}, 0xf637608afefb6e66ull},
        {"T * 1,7 / 3,3 + 0,123", 32767, {0xf.be76c8b44p-7L, 0xa.35de5cf79p-4L, 0x9.39f6f06c4p-3L, 0xd.58feb25ccp-3L, 0x8.bc033a26ap-2L, 0xa.cb871b1eep-2L, 0xc.db0afc172p-2L, 0xe.ea8edd0f6p-2L}, 0x2a3cb32c6383c668ull},
        {"(T < 3) + (T <= 3) * 2 + (T >= 3) * 4 + (T = 3) * 8 + (T <> 3) * 16", 6, {19, 19, 19, 14, 20, 20}, 0x6fbe649134699cdcull},
        {"((T > 2) UND (T < 5)) + ((T - 1) ODER 0) * 2", 6, {0, 0, 2, 1, 1, 0}, 0x5437194787eab2ffull},
        {"WENN(T; 5; 6) + WENN(T - 1,5; 1; 0)", 4, {6, 5, 6, 6}, 0xa13ced2a83609855ull},
        {"WENN(T < 100; 1; LOG(0))", 5, {1, 1, 1, 1, 1}, 0xadc1dc6389cc2774ull},
        {"WENN(T > 0; LOG(T); 0) + WENN(T > 3; 0; SQRT(3 - T))", 6, {0xd.db3d742c2p-3L, 0xb.504f333fap-3L, 0xa.68826a13fp-3L, 0xf.4493cb27fp-5L, 0x9.a209a84fcp-4L, 0xb.2efb2bd82p-4L}, 0x8e0e3abf88e594e7ull},
        {"ARCSIN(T / 4 - 1) + ARCCOS(T / 4 - 1) * 10", 9, {0xe.ec2d3a087p+1L, 0xb.ab9639654p+1L, 0xa.35ce1a3bcp+1L, 0x8.fdb4fad22p+1L, 0xf.b53d14aa9p+0L, 0xd.6f1033b1p+0L, 0xa.feddf4ddep+0L, 0x8.134db68adp+0L}, 0xa705b4f081d49b34ull},
        {"ARCTAN(T - 4) + ARCCOT(T - 4) * 10", 9, {0xd.d1f61445fp+1L, 0xd.7985208fdp+1L, 0xc.d60dfba7ap+1L, 0xb.6365e22eep+1L, 0xf.b53d14aa9p+0L, 0x8.a3ae64f77p+0L, 0xb.7cbc640c1p-1L, 0x8.eedfd06b6p-1L}, 0xb3f4af54ed29f236ull},
        {"LN(T - 1)", 4, {0, -0x9.6769950b5p+123L, 0, 0xb.17217f7d2p-4L}, 0x8e801ab8431e5f23ull},
        {"LOG(T + 1)", 12, {0, 0x9.a209a84fcp-5L, 0xf.4493cb27fp-5L, 0x9.a209a84fcp-4L, 0xb.2efb2bd82p-4L, 0xc.734eb9bbdp-4L, 0xd.858585bc6p-4L, 0xe.730e7c77ap-4L}, 0xe4f4746aedee809bull},
        {"EXP(T * 22)", 6, {1, 0xd.5ad6dce22p+28L, 0xb.25a0e369cp+60L, 0x9.4ddc12efep+92L, 0xf.882b6e3ep+123L, 0x9.6769950b5p+123L}, 0xb1d3b2d7ed0e2548ull},
        {"EXP(-T * 22)", 6, {1, 0x9.95a45f88cp-35L, 0xb.7ba0ef0bap-67L, 0xd.c1df91d4dp-99L, 0x8.3db8895e1p-130L, 0}, 0x41fb0531021da87aull},
        {"SINH(T * 20) + COSH(T * 20 - 40)", 5, {0xd.11069cbccp+53L, 0xe.758445b47p+25L, 0xd.11069cbccp+53L, 0xb.cede4ee2ap+82L, 0xa.abbcdcc28p+111L}, 0x41d1a4037771b685ull},
        {"TANH(T * 2000 - 6000)", 7, {-1, -1, -1, 0, 1, 1, 1}, 0xc56b9d457fbb4d2dull},
        {"COTH(T - 2)", 5, {-0x8.4c6ba9098p-3L, -0xa.8118a4cdbp-3L, 0, 0xa.8118a4cdbp-3L, 0x8.4c6ba9098p-3L}, 0x60070671d6b9d3d9ull},
        {"ARSINH(T ^ 11 - 10)", 12, {-0xb.fe2e28369p-2L, -0xb.92e2faf0cp-2L, 0x8.501857f91p+0L, 0xc.c71f9933dp+0L, 0xf.f13fff43dp+0L, 0x9.32cfb77dcp+1L, 0xa.338529bf3p+1L, 0xb.0c9077d26p+1L}, 0x615cb1a94564205eull},
        {"ARCOSH(T ^ 11)", 12, {0, 0, 0x8.51591e9ddp+0L, 0xc.c7234c4ecp+0L, 0xf.f1402743ep+0L, 0x9.32cfb9359p+1L, 0xa.338529fa6p+1L, 0xb.0c9077dd3p+1L}, 0x272441f581a5de4bull},
        {"ARTANH(T / 2 - 1)", 5, {-0x9.6769950b5p+123L, -0x8.c9f53d568p-4L, 0, 0x8.c9f53d568p-4L, 0x9.6769950b5p+123L}, 0x6ba66057f612836dull},
        {"ARCOTH(T - 2)", 5, {-0x8.c9f53d568p-4L, 0, 0, 0, 0x8.c9f53d568p-4L}, 0xb9278db683f48fd1ull},
        {"TAN(T) + COT(T + 1)", 6, {0xa.4602e8271p-4L, 0x8.cc49d1398p-3L, -0x9.33465d1acp+0L, 0xb.89ceee98dp-4L, 0xd.cac94905cp-4L, -0xd.a23c861bep-1L}, 0x1462e1ba28d79839ull},
        {"SIN(4611686018427387904 + T * 1000000000000) + COS(9223372036854775808 - T)", 4, {-0xb.3f2b9aaf8p-4L, -0xb.152af183dp-4L, 0x9.9340bae39p-5L, 0x9.231922c9dp-5L}, 0x3419759f45df8ee9ull},
        {"SIN(T * 123456789,123) + COS(T * 98765,4321)", 32767, {1, 0xf.fdda12825p-3L, 0x8.4114618fcp-3L, -0xd.8e20eedp-11L, 0xe.a440ae943p-4L, 0xf.ca76c9872p-3L, 0x8.97551ab63p-3L, -0x9.291dca9p-8L}, 0xf66e6ec0600bb39bull},
        {"(-2) ^ (T - 64)", 130, {0x8p-67L, -0x8p-66L, 0x8p-65L, -0x8p-64L, 0x8p-63L, -0x8p-62L, 0x8p-61L, -0x8p-60L}, 0xfa45b340bbf39556ull},
        {"(T / 10) ^ (T / 3 - 20)", 200, {0, 0xa.109972132p+62L, 0xe.d4e8ca305p+41L, 0x8.03555b112p+30L, 0xc.c813c843cp+21L, 0xa.14517cc7p+15L, 0x9.9d99a07afp+10L, 0x8.85073944ep+6L}, 0x180f4d3f2f21be81ull},
        {"LOG(0)", 0, {}, 0xcbf29ce484222325ull},
        {"10^20 * 10^10 / 10^29 + T", 3, {0x9.fffffffffp+0L, 0xa.fffffffffp+0L, 0xb.fffffffffp+0L}, 0x90fa92676cb51de0ull},
    });
}

// The index of a reference is cut to a whole number and then held inside the series. With item 7 =
// 3, 4, 5, "#7#(T-1) + #7#(T+0,5) * 10" gives 3 + 30 at T = 0, 3 + 40 at T = 1, where 1.5 reads
// index 1, and 5 + 50 from T = 3 on, where the last value is repeated.
TEST(FormulaResults, ReferencesAndRoundingTraps)
{
    // The fourth pair shows the trap for the sum: item 12 adds slightly less than 25.5 units of
    // the last place to item 11. Rounded once, the mantissa ending in e86 becomes e9f. Rounded to
    // double first, the sum lands on exactly half a unit and the tie then goes to the even ea0.
    // The rows "#11#(T) + #12#(T)" and "#11#(T) - -#12#(T)" share one head and digest, since
    // subtracting the negated value must round like the sum.
    CheckAll({
        {"#7#(T-1) + #7#(T+0,5) * 10", 5, {33, 43, 54, 55, 55}, 0x06779766bc95707bull},
        {"#7#(T-0,5) + #7#(T*-1) * 10", 4, {33, 33, 34, 35}, 0xc38d7748b0d11059ull},
        {"#99#(T) + #8#(T) + 1", 3, {1, 1, 1}, 0x697ffcc1853808bcull},
        {"#8#(T - 1) + #99#(-T) + #7#(T - 2)", 3, {3, 3, 3}, 0xe06b3603a85a95cfull},
        {"#7#(T) * 2 + #7#(0)", 4, {9, 11, 13, 13}, 0x533a6b2114800b25ull},
        {"WENN(#7#(T) > 3; #7#(T-1); -#7#(T+1))", 4, {-4, 3, 4, 5}, 0xb0565af1e334be1cull},
        {"WENN((#7#(T) = 4) ODER (T = 5); #9#(T); 0)", 7, {0, -2, 0, 0, 0, -0x8p-5L, 0}, 0x49d5178b8a5c2a20ull},
        {"#7#(#7#(T) - 3) + #9#(T / 2)", 6, {0x9p-1L, 0xbp-1L, 3, 3, 0xc.9f2c9cd04p+96L, 0xc.9f2c9cd04p+96L}, 0x43a21eb26762e865ull},
        {"#11#(T) * #12#(T)", 12, {0xa.b0e7a0ecp+3L, 0xd.c8f77f838p+0L, 0xd.911d2b41bp+0L, 0x9.ac32beb92p-23L, 0x9.6f08f5684p-26L, 0x9.13806ae4fp-23L, 0xf.894ffaf6bp+8L, 0xe.03170b033p+2L}, 0x222b10fe4d04a192ull},
        {"#11#(T) + #12#(T)", 12, {0x8.b5983109p+2L, 0xb.7a9584deep+0L, 0x8.44bbd1b45p+0L, 0xc.2362e7e9fp+4L, 0xd.200c96c38p+3L, 0xa.8cd56e689p+0L, 0x8.2f9ef2262p+4L, 0xb.00e08c6e1p+2L}, 0x1941d7566926e894ull},
        {"#11#(T) - -#12#(T)", 12, {0x8.b5983109p+2L, 0xb.7a9584deep+0L, 0x8.44bbd1b45p+0L, 0xc.2362e7e9fp+4L, 0xd.200c96c38p+3L, 0xa.8cd56e689p+0L, 0x8.2f9ef2262p+4L, 0xb.00e08c6e1p+2L}, 0x1941d7566926e894ull},
        {"#11#(T) / #12#(T)", 12, {0xa.9271dd9c5p-7L, 0x8.9ef6aaca6p-6L, 0xc.032046112p-5L, 0xf.3b7735739p+31L, 0x9.216d04a83p+33L, 0xc.43719810dp+23L, 0xd.e6c6520acp-3L, 0xf.bcf6d579fp-9L}, 0x203660a8c8b3b3edull},
        {"SQRT(#11#(T))", 12, {0xd.0ad53bac7p-3L, 0x9.56b403714p-3L, 0xc.049407951p-3L, 0xd.ef9ca3df8p+0L, 0xa.3f3d145fdp+0L, 0xc.fe0d09c9dp-2L, 0x9.1e28241f3p+0L, 0x9.2a57aac85p-3L}, 0x7cd02fd138a9307bull},
    });
}

// Mode and limits belong to the source and not to the formula, so these rows go through the
// interpreter alone; the flat program compiles only the formula text.
TEST(FormulaResults, ModesAndCapOverTheFormula)
{
    struct ModeCase {
        const char* formula;
        std::uint8_t mode;
        bool clamp;
        Extended minimum, maximum, start;
        int count;
        std::vector<Extended> head;
        std::uint64_t digest;
    };
    // Mode 1 gives running sums: -4, -2.5, -1 become -4, -6.5, -7.5. Mode 2 gives the change from
    // the value before, and the start value stands before period 0, so -4 with start 2.5 gives
    // -6.5 and then 1.5 throughout. The limits come after the mode: "T / 7" with start 0.05 gives
    // -0.05, which is raised to 0. Without clamp, limits of 0 and 0 have no effect.
    const ModeCase cases[] = {
        {"T * 1,5 - 4", 1, false, 0, 0, 0, 8, {-4, -0xdp-1L, -0xfp-1L, -7, -5, -0xcp-3L, 0xep-2L, 10}, 0x347d2e773ac61399ull},
        {"T * 1,5 - 4", 2, false, 0, 0, 2.5L, 8, {-0xdp-1L, 0xcp-3L, 0xcp-3L, 0xcp-3L, 0xcp-3L, 0xcp-3L, 0xcp-3L, 0xcp-3L}, 0x6e1183cf1a398757ull},
        {"T * 1,5 - 4", 0, true, -1, 3, 0, 8, {-1, -1, -1, 0x8p-4L, 2, 3, 3, 3}, 0x03104a4891590d7cull},
        {"1 / 3", 1, false, 0, 0, 0, 8, {0xa.aaaaaaaabp-5L, 0xa.aaaaaaaabp-4L, 1, 0xa.aaaaaaaabp-3L, 0xd.555555556p-3L, 2, 0x9.555555556p-2L, 0xa.aaaaaaaabp-2L}, 0x34923fdc0575a5c5ull},
        {"T / 7", 2, true, 0, 0.1L, 0.05L, 8, {0, 0xc.ccccccccdp-7L, 0xc.ccccccccdp-7L, 0xc.ccccccccdp-7L, 0xc.ccccccccdp-7L, 0xc.ccccccccdp-7L, 0xc.ccccccccdp-7L, 0xc.ccccccccdp-7L}, 0x74d94527a37ebbbbull},
        {"#11#(T) * #12#(T)", 1, true, -1000, 1e38L, 0, 12, {0xa.b0e7a0ecp+3L, 0xc.6a0690dc7p+3L, 0xe.1c2a3644ap+3L, 0xe.1c2a38afbp+3L, 0xe.1c2a38fb3p+3L, 0xe.1c2a3b401p+3L, 0xf.fa314cd0bp+8L, 0x8.191ed47e6p+9L}, 0x44c9c709c478f258ull},
    };
    for (const auto& c : cases) {
        TSourceRec source;
        source.formula = QString::fromLatin1(c.formula);
        source.mode = c.mode;
        source.clamp = c.clamp;
        source.minimum = c.minimum;
        source.maximum = c.maximum;
        source.startValue = c.start;
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " clamp " << c.clamp);
        // The returned series is dropped on purpose; Check has already compared it and reported
        // any difference under the trace above.
        Check({c.formula, c.count, c.head, c.digest}, source);
    }
}

// The error of the first period that fails, and within a period the first
// operand's before the second's; a branch WENN does not take raises nothing.
TEST(FormulaResults, FirstErrorInPeriodOrder)
{
    // kNone is the state before anything is caught, so a row that raises no error at all fails the
    // comparison instead of passing unnoticed.
    enum Kind { kNone, kOverflow, kZeroDivide, kInvalidOp, kOther };
    struct ErrorCase {
        const char* formula;
        int count;
        std::uint8_t mode;
        Kind kind;
        const char* text;
    };
    // In the third row LOG(0) stands first in the text but fails only at T = 2, while SQRT(-1)
    // fails at T = 1 and therefore wins. In the fourth row both fail at T = 0, and the left
    // operand decides. With mode 1 the summing joins the same order: EXP(88) is about 1.65e38, so
    // the second sum overflows at T = 1, before LOG(0) is reached at T = 3, but LOG(0) at T = 1
    // comes before that addition.
    const ErrorCase cases[] = {
        {"SQRT(T - 3)", 5, 0, kInvalidOp, "Ungültige Gleitkommaoperation"},
        {"WENN(T > 2; LOG(T - 4); 0)", 6, 0, kInvalidOp, "Ungültige Gleitkommaoperation"},
        {"WENN(T = 2; LOG(0); 0) + WENN(T = 1; SQRT(-1); 0)", 4, 0, kInvalidOp, "Ungültige Gleitkommaoperation"},
        {"LOG(T - T) + SQRT(-1)", 2, 0, kZeroDivide, "Gleitkommadivision durch Null"},
        {"WENN(T > 3; LOG(T); LOG(0))", 5, 0, kZeroDivide, "Gleitkommadivision durch Null"},
        {"EXP(T * 30) * 10^10", 5, 0, kOverflow, "Gleitkommaüberlauf"},
        {"10^20 * 10^20 + T", 2, 0, kOverflow, "Gleitkommaüberlauf"},
        {"SINH(T * 1000)", 3, 0, kOverflow, "Gleitkommaüberlauf"},
        {"SINH(T * 20000)", 3, 0, kOverflow, "Gleitkommaüberlauf"},
        {"COT(T)", 3, 0, kZeroDivide, "Gleitkommadivision durch Null"},
        {"ARCSIN(T)", 3, 0, kInvalidOp, "Ungültige Gleitkommaoperation"},
        {"#7#(T) / (T - T) + LOG(T - 2)", 4, 0, kInvalidOp, "Ungültige Gleitkommaoperation"},
        {"WENN(T = 3; LOG(0); EXP(88))", 5, 1, kOverflow, "Gleitkommaüberlauf"},
        {"WENN(T = 1; LOG(0); EXP(88))", 5, 1, kZeroDivide, "Gleitkommadivision durch Null"},
        {"T", 32768, 0, kOther, "Eine Wertereihe kann höchstens 32767 Werte halten."},
    };
    for (const auto& c : cases) {
        TSourceRec source;
        source.formula = QString::fromLatin1(c.formula);
        source.mode = c.mode;
        Kind kind = kNone;
        QString text;
        // Handlers are tried from top to bottom, so the general Exception has to stay last;
        // further up it would take the specific errors and every kind would read kOther.
        try {
            EvaluateSource(source, c.count);
        } catch (const platform::EOverflow& e) {
            kind = kOverflow;
            text = e.Message();
        } catch (const platform::EZeroDivide& e) {
            kind = kZeroDivide;
            text = e.Message();
        } catch (const platform::EInvalidOp& e) {
            kind = kInvalidOp;
            text = e.Message();
        } catch (const platform::Exception& e) {
            kind = kOther;
            text = e.Message();
        }
        EXPECT_EQ(kind, c.kind) << c.formula;
        // The expected texts contain umlauts and are decoded as UTF-8, whereas the formulas are
        // plain ASCII and can go through Latin-1.
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.formula;
    }
}
