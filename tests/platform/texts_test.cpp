#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/numberformat.h"
#include "platform/scriptedui.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace platform;
using testsupport::Bytes;

TEST(CodePage, HighBytesMapBothWays)
{
    const QByteArray bytes = Bytes({0x80, 0x84, 0x9F, 0xE4, 0xDF, 0x81});
    const QString text = FromCp1252(bytes);
    EXPECT_EQ(text, QString::fromUtf8("€„Ÿäß\u0081"));
    EXPECT_EQ(ToCp1252(text), bytes);
    EXPECT_EQ(ToCp1252(QString::fromUtf8("Ω😀")), QByteArray("??"));
}

// A letter followed by a combining mark (as some programs write umlauts) is
// the code page's accented letter; every text the code page holds keeps its
// bytes, each of the 256 characters alone and after a letter.
TEST(CodePage, CombiningMarksAreComposedAndStoredTextsKeepTheirBytes)
{
    const struct {
        const char* what;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"umlauts", QString::fromUtf8("Mu\u0308ller-Pre\u0301sse A\u0308"), QByteArray("M\xfcller-Pr\xe9sse \xc4")},
        {"no composed letter", QString::fromUtf8("q\u0308 \u00e4"), QByteArray("q? \xe4")},
        {"mark alone", QString::fromUtf8("\u0308x"), QByteArray("?x")},
        {"outside the code page too", QString::fromUtf8("a\u0308\u0141"), QByteArray("\xe4?")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToCp1252(c.text), c.bytes) << c.what;

    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(ToCp1252(FromCp1252(all)), all);
    for (int b = 0; b < 256; ++b) {
        const QByteArray pair = QByteArray("a") + char(b);
        EXPECT_EQ(ToCp1252(FromCp1252(pair)), pair) << b;
    }
}

TEST(NumberFormat, GermanWhateverTheMachine)
{
    EXPECT_EQ(FormatNumber(1234.5L, 2), QStringLiteral("1.234,50"));
    EXPECT_EQ(FormatNumber(-1234567.891L, 2), QStringLiteral("-1.234.567,89"));
    EXPECT_EQ(FormatNumber(1234.5L, 0, false), QStringLiteral("1235"));
    EXPECT_EQ(FormatNumber(-0.001L, 2), QStringLiteral("0,00"));
    EXPECT_EQ(ParseNumber(QStringLiteral("1.234,56")).value(), static_cast<Extended>(1234.56));
    EXPECT_EQ(ParseNumber(QStringLiteral(" -3 ")).value(), -3.0L);
    EXPECT_FALSE(ParseNumber(QStringLiteral("1,2,3")).has_value());
    EXPECT_FALSE(ParseNumber(QStringLiteral("")).has_value());
}

// A "." reads only where German grouping puts it: between groups of three
// digits in the integer part. Anywhere else it is refused, never dropped:
// "1234.56" read without its point would be a hundred times the amount.
TEST(NumberFormat, APointIsReadOnlyAsAThousandsSeparator)
{
    const struct {
        const char* text;
        std::optional<Extended> value;
    } cases[] = {
        {"1.234,56", Extended(1234.56)},
        {"1234,56", Extended(1234.56)},
        {"1.234.567", 1234567.0L},
        {"1.000.000,00", 1000000.0L},
        {"-1.234", -1234.0L},
        {"+1.234", 1234.0L},
        {" 1.234 ", 1234.0L},
        {"999.999,5", 999999.5L},
        {"1,7e38", Extended(1.7e38)},
        {"1234.56", std::nullopt},
        {"1.5", std::nullopt},
        {"12.50", std::nullopt},
        {"12.34", std::nullopt},
        {"-1.5", std::nullopt},
        {"1.2345", std::nullopt},
        {"1.23.456", std::nullopt},
        {"1.234.56", std::nullopt},
        {"1..234", std::nullopt},
        {"1.234,56.7", std::nullopt},
        {"1,234.5", std::nullopt},
        {".5", std::nullopt},
        {"1.", std::nullopt},
        {".", std::nullopt},
        // A group of three after a lone 0 is a decimal fraction to whoever
        // wrote it, not thousands: grouping never writes a leading 0.
        {"0.001", std::nullopt},
        {"0.123", std::nullopt},
        {"01.234", std::nullopt},
        // Numbers with an exponent are never grouped: "1.234e3" means 1234
        // to its writer, not 1234000.
        {"1.7e38", std::nullopt},
        {"1.234e3", std::nullopt},
        {"1.234,5e3", std::nullopt},
        {"1,2,3", std::nullopt},
        {"", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseNumber(QString::fromLatin1(c.text)), c.value) << '"' << c.text << '"';
}

TEST(NumberFormat, IntegerConversionLikeThePlatform)
{
    struct Case { const char* text; bool ok; std::int32_t value; };
    const Case cases[] = {
        {"12", true, 12}, {"-7", true, -7}, {"+5", true, 5}, {"  42", true, 42},
        {"$1F", true, 31}, {"$FFFFFFFF", true, -1}, {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"", false, 0}, {"12 ", false, 0}, {"ABC", false, 0},
        {"1.5", false, 0}, {"-", false, 0}, {"$", false, 0},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromLatin1(c.text);
        if (c.ok) {
            EXPECT_EQ(StrToInt(t), c.value) << c.text;
        } else {
            EXPECT_THROW(StrToInt(t), EConvertError) << c.text;
            EXPECT_EQ(StrToIntDef(t, -99), -99) << c.text;
        }
        // The decimal-only form takes the same texts, except every "$" form.
        const bool hex = t.contains(QLatin1Char('$'));
        EXPECT_EQ(ParseDecimalInt(t), c.ok && !hex ? std::optional<std::int32_t>(c.value) : std::nullopt) << c.text;
    }
    try {
        StrToInt(QStringLiteral("ABC"));
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'ABC' ist kein gültiger Integerwert"));
    }
}

TEST(ScriptedUi, AnswersFromItsQueueAndRecords)
{
    ScriptedUiGuard guard;
    guard->answers.push_back(MbNo);
    EXPECT_FALSE(Confirm(QStringLiteral("Löschen?")));
    EXPECT_TRUE(Confirm(QStringLiteral("Nochmal?"))); // empty queue: the default button
    ShowError(QStringLiteral("kaputt"));
    ASSERT_EQ(guard->messages.size(), 3u);
    EXPECT_EQ(guard->messages[0].title, QStringLiteral("ACHTUNG"));
    EXPECT_EQ(guard->messages[2].kind, MsgKind::Error);
    EXPECT_FALSE(Ui().InputText(QStringLiteral("t"), QStringLiteral("p"), {}).has_value());
}

// A dialog is registered for the type of object it edits; asking for it with
// an object of another type opens nothing instead of misreading the object.
TEST(ScriptedUi, EditorsAreRegisteredPerType)
{
    struct Request {
        int value = 0;
    };
    struct Other {
        QString text;
    };
    ScriptedUiGuard guard;
    Request request;
    Other other;
    EXPECT_FALSE(guard->Edit(QStringLiteral("TForm"), request)); // nothing registered

    int calls = 0;
    guard->RegisterEditor(QStringLiteral("TForm"), [&](Request& edited) {
        ++calls;
        edited.value = 7;
        return true;
    });
    EXPECT_TRUE(guard->Edit(QStringLiteral("TForm"), request));
    EXPECT_EQ(request.value, 7);
    EXPECT_FALSE(guard->Edit(QStringLiteral("TForm"), other));
    EXPECT_EQ(calls, 1);

    // Registering the kind again replaces the dialog and its type.
    guard->RegisterEditor(QStringLiteral("TForm"), [&](Other& edited) {
        edited.text = QStringLiteral("neu");
        return false;
    });
    EXPECT_FALSE(guard->Edit(QStringLiteral("TForm"), other));
    EXPECT_EQ(other.text, QStringLiteral("neu"));
    EXPECT_FALSE(guard->Edit(QStringLiteral("TForm"), request));
    EXPECT_EQ(calls, 1);
}
