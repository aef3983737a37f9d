#include "model/numberentry.h"

#include <gtest/gtest.h>

using namespace model;

namespace {

struct RoundCase {
    const char* name;
    double value;
    int decimals;
    double expected;
};

// Half away from zero, decided on the digits a user sees, not on the binary
// value: 1,005 and 2,675 lie a trifle below their halves in binary.
TEST(NumberEntry, RoundsHalfAwayFromZero)
{
    const RoundCase cases[] = {
        {"positive half", 0.125, 2, 0.13},
        {"negative half", -0.125, 2, -0.13},
        {"binary below half", 1.005, 2, 1.01},
        {"binary below half 2", 2.675, 2, 2.68},
        {"below half", 1.004999, 2, 1.0},
        {"carry", 9.995, 2, 10.0},
        {"to zero", 0.004, 2, 0.0},
        {"half to first unit", 0.005, 2, 0.01},
        {"far below", 0.0000001, 2, 0.0},
        {"whole", 1234.5, 0, 1235.0},
        {"negative whole", -1234.5, 0, -1235.0},
        {"large", 12345678.125, 2, 12345678.13},
        {"no digits beyond", 1.5, 4, 1.5},
        {"zero", 0.0, 2, 0.0},
    };
    for (const RoundCase& c : cases)
        EXPECT_EQ(static_cast<double>(RoundToDecimals(c.value, c.decimals)), c.expected) << c.name;
}

// Shown, read back and rounded again, a value stays what it was: the rule
// that lets a field be left without counting as an edit.
TEST(NumberEntry, ShownValueReadsBackUnchanged)
{
    for (double v : {1.005, -2.675, 1234.5, 0.1 + 0.2, 1e9 / 7, -0.004, 99999999.995}) {
        const Extended shown = *ReadRealText(ShowReal(v, 2), 2);
        EXPECT_EQ(shown, RoundToDecimals(v, 2)) << v;
        EXPECT_EQ(RoundToDecimals(shown, 2), shown) << v;
        EXPECT_EQ(ShowReal(shown, 2), ShowReal(v, 2)) << v;
    }
}

TEST(NumberEntry, ReadsAndShowsGermanTexts)
{
    EXPECT_EQ(ShowReal(1234.5, 2), QStringLiteral("1.234,50"));
    EXPECT_EQ(ShowReal(-0.001, 2), QStringLiteral("0,00"));
    EXPECT_EQ(ShowInt(-1234567), QStringLiteral("-1.234.567"));
    EXPECT_EQ(GeneralText(1234.5), QStringLiteral("1234,5"));

    EXPECT_EQ(ReadRealText(QStringLiteral("1.234,5"), 2), Extended(1234.5));
    EXPECT_EQ(ReadRealText(QString(), 2), Extended(0));
    EXPECT_EQ(ReadRealText(QStringLiteral("1,2,3"), 2), std::nullopt);
    EXPECT_EQ(ReadRealText(QStringLiteral("-"), 2), std::nullopt);

    EXPECT_EQ(ReadIntText(QStringLiteral("1.234")), 1234);
    EXPECT_EQ(ReadIntText(QString()), 0);
    EXPECT_EQ(ReadIntText(QStringLiteral("-0")), 0);
    EXPECT_EQ(ReadIntText(QStringLiteral("12-3")), std::nullopt);
    EXPECT_EQ(ReadIntText(QStringLiteral("2147483648")), std::nullopt);
}

// A field drops the thousands separators of its text before reading it; a
// "." that no grouping puts there is no separator, and the text is refused
// (the field says so and shows its earlier value) instead of read without it.
TEST(NumberEntry, OnlyThousandsSeparatorsAreDropped)
{
    const struct {
        const char* text;
        std::optional<Extended> real;
        std::optional<std::int32_t> whole;
    } cases[] = {
        {"1.234,5", Extended(1234.5), std::nullopt},
        {"-1.234.567", -1234567.0L, -1234567},
        {"1.234", 1234.0L, 1234},
        {"1.5", std::nullopt, std::nullopt},
        {"1234.56", std::nullopt, std::nullopt},
        {"12.50", std::nullopt, std::nullopt},
        {"0.001", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {"1.7e38", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(ReadRealText(text, 2), c.real) << c.text;
        EXPECT_EQ(ReadIntText(text), c.whole) << c.text;
        EXPECT_FALSE(RealTextOutOfRange(text)) << c.text;
    }
}

} // namespace
