/*
 * Runs formulas through TInterpreter and compares the resulting series, value by value, with
 * figures worked out by hand or taken from SafeMath. Most tests are tables of cases that go
 * through EvaluateAll for a whole series or First for the value at T = 0. Where a formula refers
 * to other items by number, Owner plays the supplier: it must be attached before the formula is
 * set, because the series are requested at that moment and not during evaluation. Evaluation then
 * works on what was collected.
 */
#include "model/interpreter.h"
#include "model/safemath.h"
#include "platform/errors.h"
#include "platform/eventpump.h"
#include "platform/scriptedui.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <map>
#include <vector>

using namespace model;
using platform::RoundToReal48;

namespace {

std::vector<Extended> Values(const TRealList& s)
{
    std::vector<Extended> out;
    for (int i = 0; i < s.Count(); ++i)
        out.push_back(s.GetItem(i));
    return out;
}

// An owner with a few items; every request hands back a fresh copy.
class Owner {
public:
    // An id that is absent here stands for an unknown item, while an id with an empty vector is a
    // known item without periods; the tests need both.
    std::map<std::int32_t, std::vector<Extended>> items;
    // Ids in the order they were asked for, duplicates and unknown ones included, since the entry
    // is made before the lookup.
    std::vector<std::int32_t> requests;

    // The handler keeps a pointer to this Owner, so the Owner must stay alive and in place as long
    // as the interpreter may still call it.
    void Attach(TInterpreter& interpreter)
    {
        interpreter.OnGetSeries = [this](std::int32_t id) -> std::unique_ptr<TRealList> {
            requests.push_back(id);
            // find leaves the map alone; operator[] would add an empty series and turn an unknown
            // item into a known one.
            const auto it = items.find(id);
            if (it == items.end())
                return nullptr;
            auto s = std::make_unique<TRealList>(static_cast<int>(it->second.size()));
            for (size_t i = 0; i < it->second.size(); ++i)
                s->SetItem(static_cast<int>(i), it->second[i]);
            return s;
        };
    }
};

std::vector<Extended> EvaluateAll(const TSourceRec& source, int count, Owner* owner = nullptr)
{
    TInterpreter interpreter;
    if (owner)
        owner->Attach(interpreter);
    interpreter.SetSource(source);
    return Values(*interpreter.Evaluate(count));
}

// Sets only the formula and so relies on a default TSourceRec giving the plain values, with no
// cap.
std::vector<Extended> EvaluateAll(const char* formula, int count, Owner* owner = nullptr)
{
    TSourceRec source;
    source.formula = QString::fromLatin1(formula);
    return EvaluateAll(source, count, owner);
}

Extended First(const char* formula)
{
    TInterpreter interpreter;
    interpreter.SetFormula(QString::fromLatin1(formula));
    return interpreter.FirstValue();
}

} // namespace

// Cumulating sums the values up, while the difference mode subtracts the previous value, or the
// start value in the first period: T * 10 with start 5 gives 0 - 5 = -5, then 10 each time. The
// cap is applied last, to the result: T * T has the differences 0, 1, 3, 5, 7, which a maximum of
// 4 turns into 0, 1, 3, 4, 4. The rows with an empty or malformed formula show that their zeros
// are not lifted to the minimum of 5.
TEST(TInterpreter, ModesAndCap)
{
    struct Case {
        const char* formula;
        std::uint8_t mode;
        bool clamp;
        Extended minimum, maximum, start;
        int count;
        std::vector<Extended> expected;
    };
    const Case cases[] = {
        {"T + 1", kModeUse, false, 0, 0, 0, 4, {1, 2, 3, 4}},
        {"1", kModeCumulate, false, 0, 0, 0, 4, {1, 2, 3, 4}},
        {"1", kModeCumulate, true, 0, 2, 0, 4, {1, 2, 2, 2}},
        // The running sum behind the cap goes on unclamped: 1, 2, 3, 2, 1.
        {"WENN(T < 3; 1; -1)", kModeCumulate, true, 0, 2, 0, 5, {1, 2, 2, 2, 1}},
        {"T * 10", kModeDifference, false, 0, 0, 5, 4, {-5, 10, 10, 10}},
        {"T * T", kModeDifference, true, 0, 4, 0, 5, {0, 1, 3, 4, 4}},
        {"T - 2", kModeUse, true, -1, 1, 0, 5, {-1, -1, 0, 1, 1}},
        {"", kModeUse, true, 5, 9, 0, 3, {0, 0, 0}},
        {"SIN 1", kModeUse, true, 5, 9, 0, 3, {0, 0, 0}},
        {"T", kModeUse, false, 0, 0, 0, 0, {}},
        {"T", kModeUse, false, 0, 0, 0, -3, {}},
    };
    for (const auto& c : cases) {
        TSourceRec source;
        source.formula = QString::fromLatin1(c.formula);
        source.mode = c.mode;
        source.clamp = c.clamp;
        source.minimum = c.minimum;
        source.maximum = c.maximum;
        source.startValue = c.start;
        // Comparing whole vectors checks the length too, so a count of 0 or -3 has to give an
        // empty series.
        EXPECT_EQ(EvaluateAll(source, c.count), c.expected) << c.formula << " mode " << int(c.mode);
    }
}

TEST(TInterpreter, ReferencesReadTheOwnersSeries)
{
    Owner owner;
    owner.items[7] = {3, 4, 5};
    owner.items[8] = {};
    struct Case { const char* formula; std::vector<Extended> expected; };
    const Case cases[] = {
        {"#7#(T-1)", {3, 3, 4}},
        {"#7#(T+5)", {5, 5, 5}},
        {"#7#(T+0,5)", {3, 4, 5}},
        {"#7#(T-0,5)", {3, 3, 4}}, // -0.5 is before the first period
        {"#99#(T)", {0, 0, 0}},    // the owner does not know the item
        {"#8#(T)", {0, 0, 0}},     // an empty series
        {"#7#(T) * 2 + #7#(0)", {9, 11, 13}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvaluateAll(c.formula, 3, &owner), c.expected) << c.formula;

    // With no handler set the reference counts as 0, which leaves just the 1 that is added.
    TInterpreter noEvent;
    noEvent.SetFormula(QStringLiteral("#7#(T) + 1"));
    EXPECT_EQ(Values(*noEvent.Evaluate(2)), (std::vector<Extended>{1, 1}));
}

TEST(TInterpreter, CollectsEveryReferenceBeforeEventsArePumped)
{
    platform::ScriptedUiGuard ui;
    Owner owner;
    owner.items[7] = {1};
    owner.items[9] = {2};
    TInterpreter interpreter;
    owner.Attach(interpreter);
    size_t requestsAtPump = 0;
    // Notes how many requests had been made when events were pumped; a pump between two requests
    // would leave a number below 3.
    ui->onProcessEvents = [&] { requestsAtPump = owner.requests.size(); };

    interpreter.SetFormula(QStringLiteral("#7#(T) + #9#(T) * #7#(T)"));
    // Item 7 occurs twice in the formula and is requested twice, in formula order; the two uses do
    // not share one request.
    EXPECT_EQ(owner.requests, (std::vector<std::int32_t>{7, 9, 7}));
    EXPECT_EQ(ui->processEventsCalls, 1);
    EXPECT_EQ(requestsAtPump, 3u);
    ASSERT_EQ(interpreter.References().size(), 3u);
    EXPECT_EQ(interpreter.References()[1].id, 9);
    EXPECT_EQ(interpreter.FirstValue(), 3);

    interpreter.SetFormula(QStringLiteral("T + 1"));
    // A formula without references does not pump, so the count stays at 1, and the earlier
    // references are dropped.
    EXPECT_EQ(ui->processEventsCalls, 1);
    EXPECT_TRUE(interpreter.References().empty());

    // A run sets formulas by the thousand: they pump by the clock, not each.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 1000; ++i)
        interpreter.SetFormula(QStringLiteral("#7#(T) + 1"));
    // The 2 is the pump counted above plus one that may fall due at once in the loop; after that
    // each further pump needs a full interval to pass.
    EXPECT_LE(ui->processEventsCalls, 2 + clock.elapsed() / platform::kPacedPumpIntervalMs);
}

// A condition holds for 1 but not for other non-zero numbers, so WENN(2; 1; 0) takes the last
// branch and 2 ODER 0 is 0. The sign binds tighter than the power, making -2^2 equal to 4, and
// dividing by zero yields 0 instead of raising an error.
TEST(TInterpreter, LogicAndConditions)
{
    struct Case { const char* formula; Extended expected; };
    const Case cases[] = {
        {"WENN(2; 1; 0)", 0},
        {"WENN(1 = 1; 7; 8)", 7},
        {"WENN(T = 0; 7; 1 / 0)", 7},
        {"2 ODER 0", 0},
        {"1 ODER 0", 1},
        {"0 ODER 1", 1},
        {"(1 < 2) UND (3 > 2)", 1},
        {"(1 < 2) UND 2", 0},
        {"1 <= 1", 1},
        {"1 <> 1", 0},
        {"2 >= 3", 0},
        {"-2^2", 4},
        {"10 / 0", 0},
        {"7 - 2 - 1", 4},
        {"2^10", 1024},
        {"|1 - 3|", 2},
        {"TAN(0) + T", 0},
        {"ARTANH(1)", RoundToReal48(1e38L)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(First(c.formula), c.expected) << c.formula;
}

// The argument is 0.5 except for ARCOSH and ARCOTH, which are not defined there and take 2.
TEST(TInterpreter, FunctionsCallTheGuardedMaths)
{
    struct Case { const char* formula; Extended expected; };
    const Case cases[] = {
        {"SIN(0,5)", SafeMath.Sin(0.5L)},     {"COS(0,5)", SafeMath.Cos(0.5L)},
        {"TAN(0,5)", SafeMath.Tan(0.5L)},     {"COT(0,5)", SafeMath.Cot(0.5L)},
        {"ARCSIN(0,5)", SafeMath.ArcSin(0.5L)}, {"ARCCOS(0,5)", SafeMath.ArcCos(0.5L)},
        {"ARCTAN(0,5)", SafeMath.ArcTan(0.5L)}, {"ARCCOT(0,5)", SafeMath.ArcCot(0.5L)},
        {"SINH(0,5)", SafeMath.Sinh(0.5L)},   {"COSH(0,5)", SafeMath.Cosh(0.5L)},
        {"TANH(0,5)", SafeMath.Tanh(0.5L)},   {"COTH(0,5)", SafeMath.Coth(0.5L)},
        {"ARSINH(0,5)", SafeMath.ArSinh(0.5L)}, {"ARCOSH(2)", SafeMath.ArCosh(2)},
        {"ARTANH(0,5)", SafeMath.ArTanh(0.5L)}, {"ARCOTH(2)", SafeMath.ArCoth(2)},
        {"EXP(0,5)", SafeMath.Exp(0.5L)},     {"LOG(0,5)", SafeMath.Log10(0.5L)},
        {"LN(0,5)", SafeMath.Ln(0.5L)},       {"ABS(-0,5)", 0.5L},
        {"SQRT(0,5)", std::sqrt(0.5L)},       {"LN(0)", -1e38L},
    };
    for (const auto& c : cases)
        EXPECT_EQ(First(c.formula), RoundToReal48(c.expected)) << c.formula;
}

// The format has 39 fraction bits, so next to 1 anything below 2^-40, about 9e-13, is lost in
// rounding. The sum must be rounded before the subtraction, or 1e-13 would remain.
TEST(TInterpreter, EveryIntermediateIsASixByteValue)
{
    // 1 + 1e-13 is 1 in the 6-byte format, so the difference is 0.
    EXPECT_EQ(First("(1 + 0,0000000000001) - 1"), 0);
    EXPECT_EQ(First("1 / 3"), RoundToReal48(1.0L / 3));
    EXPECT_EQ(First("1 / 3 * 3"), RoundToReal48(RoundToReal48(1.0L / 3) * 3));
}

TEST(TInterpreter, FloatingPointErrorsEndTheEvaluation)
{
    // The kind picks the expected exception: 0 for an invalid operation, 1 for a division by zero,
    // 2 for an overflow.
    struct Case { const char* formula; int kind; };
    const Case cases[] = {
        {"SQRT(-1)", 0}, {"ARCSIN(2)", 0}, {"LOG(-1)", 0},
        {"LOG(0)", 1},   {"COT(0)", 1},
        {"EXP(100) * 2", 2}, {"SINH(20000)", 2},
    };
    for (const auto& c : cases) {
        TInterpreter interpreter;
        interpreter.SetFormula(QString::fromLatin1(c.formula));
        // A tree shows that the formula was parsed, so the exception below comes from evaluating
        // it.
        ASSERT_NE(interpreter.Tree(), nullptr) << c.formula;
        switch (c.kind) {
        case 0: EXPECT_THROW(interpreter.Evaluate(3), platform::EInvalidOp) << c.formula; break;
        case 1: EXPECT_THROW(interpreter.Evaluate(3), platform::EZeroDivide) << c.formula; break;
        case 2: EXPECT_THROW(interpreter.Evaluate(3), platform::EOverflow) << c.formula; break;
        }
    }
    // The cumulated value passes the 6-byte range when it is stored.
    TSourceRec source;
    source.formula = QStringLiteral("EXP(88)");
    source.mode = kModeCumulate;
    TInterpreter interpreter;
    interpreter.SetSource(source);
    // Two periods are needed: e^88 is about 1.65e38 and still fits below the limit of roughly
    // 1.7e38, but the sum of two, 3.3e38, does not.
    EXPECT_THROW(interpreter.Evaluate(2), platform::EOverflow);
}

TEST(TInterpreter, FirstValueIgnoresModeAndCap)
{
    TSourceRec source;
    source.formula = QStringLiteral("T + 5");
    source.mode = kModeDifference;
    source.startValue = 100;
    source.clamp = true;
    source.minimum = -1000;
    source.maximum = 1;
    TInterpreter interpreter;
    interpreter.SetSource(source);
    EXPECT_EQ(interpreter.FirstValue(), 5);
    // By contrast, the full evaluation applies both: 5 - 100 = -95, then 6 - 5 = 1, which just
    // meets the maximum.
    EXPECT_EQ(Values(*interpreter.Evaluate(2)), (std::vector<Extended>{-95, 1}));
    EXPECT_EQ(TInterpreter().FirstValue(), 0);
}

TEST(TInterpreter, InvalidIdsRaiseAndLeaveNoTree)
{
    TInterpreter interpreter;
    // Starts from a valid formula so that the null tree afterwards proves the failed call
    // discarded the old one.
    interpreter.SetFormula(QStringLiteral("T"));
    ASSERT_NE(interpreter.Tree(), nullptr);
    EXPECT_THROW(interpreter.SetFormula(QStringLiteral("#x#(T)")), platform::EConvertError);
    EXPECT_EQ(interpreter.Tree(), nullptr);
    // The old formula T would give 0, 1 here; without a tree each period is 0.
    EXPECT_EQ(Values(*interpreter.Evaluate(2)), (std::vector<Extended>{0, 0}));
    EXPECT_THROW(interpreter.SetFormula(QStringLiteral("ABC(1)")), platform::EConvertError);
    EXPECT_EQ(interpreter.Tree(), nullptr);
}
