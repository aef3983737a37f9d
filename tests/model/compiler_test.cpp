/*
 * Compiles formula texts and checks what comes out: the tree for a good text, the error code and
 * stop position for a bad one, or an exception where the compiler gives no code. Compiled() runs a
 * text through a new TCompiler and passes the tree to Dump(), so one string comparison covers the
 * whole tree. Tests that need the position, the exact value or an exception use TCompiler
 * themselves, and the global CompileError is checked next to the compiler's own Error().
 */
#include "model/compiler.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <string>

using namespace model;

namespace {

// Works recursively and puts each two-operand node in parentheses, so the text shows how the
// operands were grouped. A missing child shows as "nil" instead of being dereferenced.
std::string Dump(const FormulaNode* n)
{
    if (!n)
        return "nil";
    // The node's operation value indexes these tables directly, so their order must follow the
    // operation constants; a constant inserted in the middle needs its text at the same place
    // here.
    static const char* const kLogic[] = {"<", "<=", ">", ">=", "=", "<>", "ODER", "UND"};
    static const char* const kArith[] = {"+", "-", "*", "/", "^"};
    static const char* const kFn[] = {"SIN", "COS", "TAN", "COT", "ARCSIN", "ARCCOS", "ARCTAN", "ARCCOT",
                                      "SINH", "COSH", "TANH", "COTH", "ARSINH", "ARCOSH", "ARTANH",
                                      "ARCOTH", "EXP", "LOG", "LN", "ABS", "SQRT", "WENN"};
    switch (n->kind) {
    case kNodeLogic:
        return "(" + Dump(n->first.get()) + " " + kLogic[n->operation] + " " + Dump(n->second.get()) + ")";
    case kNodeArithmetic:
        return "(" + Dump(n->first.get()) + " " + kArith[n->operation] + " " + Dump(n->second.get()) + ")";
    case kNodeReference:
        return "#" + std::to_string(n->id) + "#(" + Dump(n->first.get()) + ")";
    case kNodeFunction:
        // The condition of WENN hangs on third and the two results on first and second, so third
        // is printed first to match the written order.
        if (n->operation == kFnWenn)
            return "WENN(" + Dump(n->third.get()) + "; " + Dump(n->first.get()) + "; " + Dump(n->second.get()) + ")";
        return std::string(kFn[n->operation]) + "(" + Dump(n->first.get()) + ")";
    case kNodeNumber: {
        char buf[64];
        // Twelve significant digits hide the rounding to 6-byte reals, so 1,2 prints as 1.2. An
        // exact check has to compare value itself.
        std::snprintf(buf, sizeof buf, "%.12Lg", n->value);
        return buf;
    }
    case kNodeNegation:
        // Without parentheses, -2^2 gives (-2 ^ 2), which shows that the minus is bound to the 2
        // before the power; the other grouping would read -(2 ^ 2).
        return "-" + Dump(n->first.get());
    case kNodePeriod:
        return "T";
    }
    return "?";
}

// Turns coded errors into text; an exception from Compile() passes through to the caller.
std::string Compiled(const QString& text)
{
    TCompiler c;
    auto tree = c.Compile(text);
    if (!tree)
        return "error " + std::to_string(c.Error());
    return Dump(tree.get());
}

} // namespace

TEST(TCompiler, BuildsTreesWithPrecedenceAndLeftAssociation)
{
    struct Case { const char* text; const char* tree; };
    // Powers group from the left, so 2^3^2 means (2^3)^2 = 64 and not 2^9 = 512. ODER and UND
    // share one level, read from left to right. Blanks may split an operator or a keyword, as in
    // "< =" and "O D E R". Text left over after a complete expression is ignored, so "1 2" is just
    // 1.
    const Case cases[] = {
        {"1 + 2 * 3", "(1 + (2 * 3))"},
        {"(1 + 2) * 3", "((1 + 2) * 3)"},
        {"8 / 2 / 2", "((8 / 2) / 2)"},
        {"8 \xF7 2 - 1 - 1", "(((8 / 2) - 1) - 1)"},
        {"2^3^2", "((2 ^ 3) ^ 2)"},
        {"-2^2", "(-2 ^ 2)"},
        {"- - T", "--T"},
        {"1 < 2 = 1", "((1 < 2) = 1)"},
        {"1 < = 2", "(1 <= 2)"},
        {"1<>2", "(1 <> 2)"},
        {"1>=2", "(1 >= 2)"},
        {"1 > 2 + 1", "(1 > (2 + 1))"},
        {"1 oder 0 und 1", "((1 ODER 0) UND 1)"},
        {"1 O D E R 0", "(1 ODER 0)"},
        {"(1 < 2) UND (3 > 2)", "((1 < 2) UND (3 > 2))"},
        {"WENN(T > 2; 1; 0)", "WENN((T > 2); 1; 0)"},
        {"wenn ( t=1 ; #4#(t) ; -1)", "WENN((T = 1); #4#(T); -1)"},
        {"#12#(T-1)", "#12#((T - 1))"},
        {"#12# ( 0 )*2", "(#12#(0) * 2)"},
        {"|1 - 3|", "ABS((1 - 3))"},
        {"abs(-1) + sqrt(4) + ln(1) + log(1) + exp(0)", "((((ABS(-1) + SQRT(4)) + LN(1)) + LOG(1)) + EXP(0))"},
        {"ARCOTH(2) * ARTANH(0)", "(ARCOTH(2) * ARTANH(0))"},
        {"1 2", "1"},
        {"1 + 2 )", "(1 + 2)"},
        {"+5", "error 6"},
    };
    // Latin-1 decoding turns the byte F7 into the division sign; read as UTF-8 it would be
    // invalid.
    for (const auto& c : cases)
        EXPECT_EQ(Compiled(QString::fromLatin1(c.text)), c.tree) << c.text;
}

TEST(TCompiler, NumbersTakeEitherSeparatorWithBlanksOnlyBeforeIt)
{
    // The fractional digits follow the separator directly; a blank after it
    // is a misplaced list comma, not part of the number. position: where
    // reading stopped, -1 for a text that compiles.
    struct Case { const char* text; const char* tree; int position; };
    // The position counts the characters read, including the refused one. In "2, 5" the blank at
    // index 2 is refused, which gives 3; "2," simply ends, and the position is its length, 2.
    const Case cases[] = {
        {"2,5", "2.5", -1},
        {"2.5", "2.5", -1},
        {"2 .5", "2.5", -1},
        {"2 ,5", "2.5", -1},
        {"2   ,5 + 1", "(2.5 + 1)", -1},
        {"2,", "error 3", 2},
        {"2.", "error 3", 2},
        {"2 .", "error 3", 3},
        {"2,x", "error 3", 3},
        {"2, 5", "error 3", 3},
        {"2 , 5", "error 3", 4},
        {"2,  5", "error 3", 3},
        {"2, 15 3", "error 3", 3},
        {"1 + 2 , 5", "error 3", 8},
        {"SIN(1, 2)", "error 3", 7},
        {"SIN(1,2)", "SIN(1.2)", -1}, // without the blank it is one number
    };
    for (const auto& c : cases) {
        TCompiler compiler;
        auto tree = compiler.Compile(QString::fromLatin1(c.text));
        EXPECT_EQ(tree ? Dump(tree.get()) : "error " + std::to_string(compiler.Error()), c.tree) << c.text;
        if (c.position >= 0) {
            EXPECT_EQ(compiler.ErrorPosition(), c.position) << c.text;
        }
    }

    // Stored as 6-byte values.
    TCompiler c;
    auto tree = c.Compile(QStringLiteral("0,1"));
    ASSERT_TRUE(tree);
    // 0.1 has no finite binary form, so the expected value must go through the same rounding; a
    // plain 0.1L would not compare equal.
    EXPECT_EQ(tree->value, platform::RoundToReal48(0.1L));

    // 200 zeros, the comma and the 5 make 202 characters and still fit; the next text has 200 + 1
    // + 60 = 261.
    EXPECT_EQ(Compiled(QString(200, QLatin1Char('0')) + QStringLiteral(",5")), "0.5");
    // A number text beyond 255 characters.
    EXPECT_EQ(Compiled(QString(200, QLatin1Char('0')) + QStringLiteral(",") + QString(60, QLatin1Char('0'))),
              "error 3");
}

TEST(TCompiler, TangentNamesAndThePeriodVariable)
{
    struct Case { const char* text; const char* tree; };
    const Case cases[] = {
        {"TAN(1)", "TAN(1)"},
        {"tanh (1)", "TANH(1)"},
        {"T+1", "(T + 1)"},
        {"T*2", "(T * 2)"},
        {"t - TAN(0)", "(T - TAN(0))"},
        {"TAN", "T"},      // without its argument list the word is T and the rest is ignored
        {"TAN 1", "T"},
        {"TANX(1)", "T"},
        {"TEST(1)", "T"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Compiled(QString::fromLatin1(c.text)), c.tree) << c.text;
}

TEST(TCompiler, ErrorCodesAndPositions)
{
    struct Case { const char* text; int code; int position; };
    // The eleventh letter of "abcdefghijk" is refused with code 1, whereas a short unknown word
    // such as ABC(1) leaves Compile() as EConvertError.
    const Case cases[] = {
        {"SIN(1", 5, 5},
        {"SIN 1", 6, 5},
        {"|1 - 3)", 4, 7},
        {"WENN(T > 2, 1, 0)", 3, 12},      // "2, " is no number: the commas fail before the ";"
        {"WENN(T > 2, 1; 5; 0)", 3, 12},
        {"WENN(T > 2 , 1 , 0)", 3, 13},
        {"WENN(T > 2;1,0)", 100, 15},       // "1,0" is the number 1.0
        {"WENN(1; 2)", 100, 10},
        {"1 ODR 2", 101, 5},
        {"1 U", 101, 3},
        {"#12#", 6, 4},
        {"#12#(T", 5, 6},
        {"", 2, 0},
        {"1 +", 2, 3},
        {"SIN()", 7, 5},
        {"1 + ()", 7, 6},
        {"abcdefghijk(1)", 1, 11},
        {"(1", 5, 2},
        {"2 * (3", 5, 6},
    };
    for (const auto& c : cases) {
        TCompiler compiler;
        // 77 is none of the expected codes, so a value left over from the previous case cannot
        // pass for this one's result.
        CompileError = 77;
        EXPECT_EQ(compiler.Compile(QString::fromLatin1(c.text)), nullptr) << c.text;
        EXPECT_EQ(compiler.Error(), c.code) << c.text;
        EXPECT_EQ(CompileError, c.code) << c.text;
        EXPECT_EQ(compiler.ErrorPosition(), c.position) << c.text;
    }
    // Success resets the code: CompileError still holds 5 from the last case above.
    TCompiler ok;
    EXPECT_NE(ok.Compile(QStringLiteral("1")), nullptr);
    EXPECT_EQ(ok.Error(), 0);
    EXPECT_EQ(CompileError, 0);
}

TEST(TCompiler, NulEndsTheFormula)
{
    EXPECT_EQ(Compiled(QStringLiteral("1+2") + QChar(0) + QStringLiteral("+3")), "(1 + 2)");
    // The 3 behind the NUL is not seen, so the plus lacks its operand just as at the real end of a
    // text.
    EXPECT_EQ(Compiled(QStringLiteral("1+") + QChar(0) + QStringLiteral("3")), "error 2");
}

TEST(TCompiler, ErrorTexts)
{
    EXPECT_EQ(FormulaErrorText(0), QString());
    EXPECT_EQ(FormulaErrorText(1), QStringLiteral("unbekannte Funktion"));
    EXPECT_EQ(FormulaErrorText(2), QStringLiteral("unerwartetes Ende der Funktion"));
    EXPECT_EQ(FormulaErrorText(3), QStringLiteral("unkorrekter Zahlenausdruck"));
    EXPECT_EQ(FormulaErrorText(4), QStringLiteral("\"|\" erwartet"));
    EXPECT_EQ(FormulaErrorText(5), QStringLiteral("\")\" erwartet"));
    EXPECT_EQ(FormulaErrorText(6), QStringLiteral("\"(\" erwartet"));
    EXPECT_EQ(FormulaErrorText(7), QStringLiteral("Funktionsargument fehlt"));
    EXPECT_EQ(FormulaErrorText(100), QString());
    EXPECT_EQ(FormulaErrorText(101), QString());
    TCompiler c;
    c.Compile(QStringLiteral("SIN 1"));
    // Called without an argument, the function gives the text for the latest compile, here code 6.
    EXPECT_EQ(FormulaErrorText(), QStringLiteral("\"(\" erwartet"));
}

TEST(TCompiler, PlatformErrorsLeaveCompile)
{
    TCompiler c;
    EXPECT_THROW(c.Compile(QStringLiteral("ABC(1)")), platform::EConvertError);
    EXPECT_THROW(c.Compile(QStringLiteral("#1x#(T)")), platform::EConvertError);
    // A 1 with 40 zeros is 1e40, beyond the largest 6-byte real of about 1.7e38.
    EXPECT_THROW(c.Compile(QStringLiteral("1") + QString(40, QLatin1Char('0'))), platform::EOverflow);
    EXPECT_EQ(Compiled(QStringLiteral("$1F(T)")), "#31#(T)"); // the platform's hexadecimal ids

    // Nesting that no stored formula reaches is refused before it can exhaust the stack.
    EXPECT_THROW(c.Compile(QString(5000, QLatin1Char('(')) + QStringLiteral("1")), platform::EOverflow);
    // Depth needs no brackets: sums group from the left, so each "+1" puts the tree so far under a
    // new node.
    QString chain = QStringLiteral("1");
    for (int i = 0; i < 5000; ++i)
        chain += QStringLiteral("+1");
    EXPECT_THROW(c.Compile(chain), platform::EOverflow);

    // The longest formulas a source record holds still compile.
    EXPECT_NE(c.Compile(QString(499, QLatin1Char('(')) + QStringLiteral("1") + QString(499, QLatin1Char(')'))),
              nullptr);
    // The first 999 characters are "1" and 499 times "+1", so the cut leaves a complete formula.
    EXPECT_NE(c.Compile(chain.left(999)), nullptr);
    EXPECT_NE(c.Compile(QString(999, QLatin1Char('-')) + QStringLiteral("1")), nullptr);
}
