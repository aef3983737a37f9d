#include "model/formulatext.h"

#include <gtest/gtest.h>

#include <map>

using namespace model;

namespace {

// Two items, as an owner offers them.
const std::map<QString, std::int32_t> kItems = {{QStringLiteral("KT : Miete"), 17}, {QStringLiteral("GP : Satz"), 4}};

std::int32_t NameToId(const QString& name)
{
    const auto it = kItems.find(name);
    return it == kItems.end() ? -1 : it->second;
}

QString IdToName(std::int32_t id)
{
    for (const auto& [name, itemId] : kItems)
        if (itemId == id)
            return name;
    return QString();
}

TEST(FormulaText, RoundTripKeepsIdsAndNamesTwice)
{
    const QString stored = QStringLiteral("#17#(T)*2+#17#(T-1)/#4#(T)");
    const QString text = FormulaToText(stored, IdToName);
    EXPECT_EQ(text, QStringLiteral("[KT : Miete](T)*2+[KT : Miete](T-1)/[GP : Satz](T)"));
    const TFormulaText back = TextToFormula(text, NameToId);
    EXPECT_EQ(back.formula, stored);
    EXPECT_EQ(back.names, (QStringList{QStringLiteral("KT : Miete"), QStringLiteral("KT : Miete"),
                                      QStringLiteral("GP : Satz")}));
    EXPECT_TRUE(CheckFormulaText(text, NameToId).ok);

    // Without the events the texts stay and names stand for id 0.
    EXPECT_EQ(FormulaToText(stored, {}), stored);
    EXPECT_EQ(TextToFormula(QStringLiteral("[a](T)+1"), {}).formula, QStringLiteral("#0#(T)+1"));
}

// Bracket faults end the conversion; an unknown name is never stored as
// "#-1#" but stays bracketed, which no compilation accepts.
TEST(FormulaText, ConversionFaults)
{
    EXPECT_EQ(TextToFormula(QStringLiteral("1+]2"), NameToId).formula, QStringLiteral("1+"));
    EXPECT_EQ(TextToFormula(QStringLiteral("1+[KT : [x]"), NameToId).formula, QStringLiteral("1+"));
    EXPECT_EQ(TextToFormula(QStringLiteral("[nix](T)+1"), NameToId).formula, QStringLiteral("[nix](T)+1"));
    EXPECT_EQ(TextToFormula(QStringLiteral("2*[GP : Sa"), NameToId).formula, QStringLiteral("2*[GP : Sa"));
    EXPECT_FALSE(CheckFormulaText(TextToFormula(QStringLiteral("[nix](T)"), NameToId).formula, NameToId).ok);
}

struct CheckCase {
    const char* text;
    const char* message;
    int position;
};

TEST(FormulaText, CheckReportsMessageAndPositionInText)
{
    const CheckCase cases[] = {
        {"1+]", "User-Funktion nicht geöffnet", 2},
        {"[KT : [", "User-Funktion bereits geöffnet", 6},
        {"2*[nix](T)", "Undefinierte User-Funktion", 2},
        // The compiler stops at the end; the reference before it counts with
        // its bracketed length, not with its "#17#".
        {"[KT : Miete](T)*(2", "\")\" erwartet", 18},
        {"WENN(T > 2; 1 0)", "\";\" erwartet", 15},
        {"1 ODR 2", "ODER bzw. UND erwartet", 5},
    };
    for (const CheckCase& c : cases) {
        const TFormulaText result = CheckFormulaText(QString::fromUtf8(c.text), NameToId);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.message, QString::fromUtf8(c.message)) << c.text;
        EXPECT_EQ(result.errorPosition, c.position) << c.text;
    }
}

// The whole converted text is kept up to the record's 1000 characters, and a
// check refuses more rather than store a cut formula.
TEST(FormulaText, KeepsLongFormulasWholeUpToTheRecord)
{
    QString text = QStringLiteral("1");
    while (text.size() < 990)
        text += QStringLiteral("+[GP : Satz](T)");
    const TFormulaText converted = TextToFormula(text, NameToId);
    EXPECT_GT(converted.formula.size(), 255);
    EXPECT_LE(converted.formula.size(), kMaxFormulaText);
    EXPECT_TRUE(CheckFormulaText(text, NameToId).ok);

    QString longer = QStringLiteral("1") + QString(1000, QLatin1Char('0'));
    const TFormulaText refused = CheckFormulaText(longer, NameToId);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, QStringLiteral("Die Formel ist zu lang: höchstens 1000 Zeichen."));
}

TEST(FormulaText, FirstValueReadsReferencesAsZero)
{
    EXPECT_EQ(FormulaFirstValue(QStringLiteral("2^10")), Extended(1024));
    EXPECT_EQ(FormulaFirstValue(QStringLiteral("#17#(T)+3")), Extended(3));
    EXPECT_EQ(FormulaFirstValue(QStringLiteral("2+")), Extended(0));
}

} // namespace
