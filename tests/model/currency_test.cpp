/*
 * Checks a table of currencies and their conversion factors, both as bytes and through its edits.
 * GetFactor(i, j) is the number of units of j that one unit of i is worth, and position 0 acts as
 * the base from which other pairs are derived. Hand-built sections go in through TOptionList,
 * where the table must be registered before LoadFromBytes(), and come out through SaveToFile().
 * The edits report to a shared TWatchIt, so tests clear its flags before the step whose report
 * they check.
 */
#include "model/currency.h"
#include "model/projectversion.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

using namespace model;
using platform::Extended;
using platform::RoundToReal48;
using testsupport::Bytes;
using testsupport::ClearWatchFlags;
using testsupport::Le32;
using testsupport::ShortStringBlock;
using testsupport::Hex;

namespace {

// 10-byte extended reals, worked out by hand: 64-bit mantissa with the leading
// 1, then the exponent biased by 16383.
const QByteArray kExt1 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});
// The bytes are little-endian: the last two give 0x4000 = 16384, and less 16383 that leaves
// exponent 1, so the value is 2.
const QByteArray kExt2 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40});
const QByteArray kExtHalf = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F});
const QByteArray kExt4 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x40});
// 1/3: mantissa 0xAAAAAAAAAAAAAAAB, exponent -2.
const QByteArray kExtThird = Bytes({0xAB, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xFD, 0x3F});
// A quiet NaN and 2^200 (far beyond the 6-byte range).
const QByteArray kExtNaN = Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F});
// The exponent field 0x40C7 is 16583, so the exponent is 200, while 6-byte reals end near 2^127.
const QByteArray kExtHuge = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xC7, 0x40});

// A name as the section holds it.
QByteArray Name(std::initializer_list<int> bytes)
{
    // A name is a 4-byte length followed by its characters, without padding, unlike the fixed-size
    // block that holds the class name.
    return Le32(static_cast<std::int32_t>(bytes.size())) + Bytes(bytes);
}

// "OPTIONS.OPT" with one section.
QByteArray OptFile(const QByteArray& section)
{
    return Le32(1) + Le32(8) + section;
}

// Saves the table and drops the first 256 bytes, the block with the class name. What remains
// starts with the current index, so two payloads compare the whole stored state: current currency,
// names and matrix.
QByteArray Payload(const TCurrencyTab& tab)
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    tab.SaveToFile(writer);
    return bytes.mid(256);
}

// Every factor by the currencies' names, so tables in different orders compare.
std::map<std::pair<QString, QString>, Extended> FactorsByName(const TCurrencyTab& tab)
{
    // The diagonal is skipped because GetFactor(i, i) reads as 0 and says nothing about a rate.
    // The names must differ within a table, as a second currency of the same name would overwrite
    // the entries of the first.
    std::map<std::pair<QString, QString>, Extended> out;
    for (int i = 0; i < tab.Count(); ++i)
        for (int j = 0; j < tab.Count(); ++j)
            if (i != j)
                out[{tab.GetName(i), tab.GetName(j)}] = tab.GetFactor(i, j);
    return out;
}

// Gives each test a new table and a watcher without flags. The member order matters: tab is
// constructed with a reference to m_watcher, so the watcher must stand before it, which also makes
// it outlive the table.
class CurrencyTest : public ::testing::Test {
protected:
    CurrencyTest() { ClearWatchFlags(m_watcher); }
    std::uint8_t Flags() { return m_watcher.Flags(); }

    // Euro base, then "ATS" at 16, "FRF" at 4 and "ITL" at 64 per euro: every
    // factor is a power of 2, so every derived factor is exact.
    static void FillPowersOfTwo(TCurrencyTab& tab)
    {
        // The first currency becomes the base at position 0, and the later factors are units per
        // one unit of that base. From 16 and 4, one ATS is worth 4 / 16 = 0.25 FRF. No currency is
        // current afterwards, and no flag is set.
        tab.AddCurrency(kEuroSign, 1);
        tab.AddCurrency(QStringLiteral("ATS"), 16);
        tab.AddCurrency(QStringLiteral("FRF"), 4);
        tab.AddCurrency(QStringLiteral("ITL"), 64);
    }

    platform::ScriptedUiGuard ui;
    shell::TWatchIt m_watcher;
    TCurrencyTab tab{m_watcher};
};

} // namespace

// ---------------------------------------------------------------- stream form

TEST_F(CurrencyTest, WritesTheHandWorkedSection)
{
    tab.AddCurrency(kEuroSign, 1);
    tab.AddCurrency(QStringLiteral("DM"), 2);
    tab.SetCurrent(1);

    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    tab.SaveToFile(writer);

    // The layout is the current index, the counted names, then the counted rows, each with its own
    // value count. Row i, column j holds the factor from i to j. The diagonal is stored as 1
    // although GetFactor() returns 0 for it.
    const QByteArray expected = ShortStringBlock("TCurrencyTab")
        + Le32(1)                                             // current
        + Le32(2) + Name({0x80}) + Name({0x44, 0x4D})         // euro sign, "DM"
        + Le32(2)                                             // rows
        + Le32(2) + kExt1 + kExt2                             // 1 euro = 2 DM
        + Le32(2) + kExtHalf + kExt1;                         // 1 DM = 0.5 euro
    EXPECT_EQ(Hex(bytes), Hex(expected));
}

TEST_F(CurrencyTest, ReadsTheHandWorkedSection)
{
    // Current 2 ("öS"); factors rounded to 6-byte reals when read.
    const QByteArray section = ShortStringBlock("TCurrencyTab") + Le32(2)
        + Le32(3) + Name({0x80}) + Name({0x44, 0x4D}) + Name({0xF6, 0x53})
        + Le32(3)
        + Le32(3) + kExt1 + kExt2 + kExt4
        + Le32(3) + kExtHalf + kExt1 + kExt2
        + Le32(3) + kExtThird + kExtHalf + kExt1;
    // LoadFromBytes() fills the table registered here, so Register() has to come first, and loaded
    // refers to the table that receives the data.
    TOptionList list(m_watcher);
    TCurrencyTab& loaded = list.Register<TCurrencyTab>();
    list.LoadFromBytes(OptFile(section), kCurrentFormatVersion);

    ASSERT_EQ(loaded.Count(), 3);
    // Names are stored as single bytes in the Windows-1252 code page, where 0x80 is the euro sign
    // and 0xF6 is "ö".
    EXPECT_EQ(loaded.GetName(0), kEuroSign);
    EXPECT_EQ(loaded.GetName(1), QStringLiteral("DM"));
    EXPECT_EQ(loaded.GetName(2), QString::fromUtf8("öS"));
    EXPECT_EQ(loaded.GetCurrent(), 2);
    EXPECT_EQ(loaded.Symbol(), QString::fromUtf8("öS"));
    EXPECT_EQ(loaded.GetFactor(0, 2), 4.0L);
    EXPECT_EQ(loaded.GetFactor(1, 0), 0.5L);
    // 1/3 to 40 significant bits: 1010...10 then 1 0101... rounds up to ...AB.
    EXPECT_EQ(loaded.GetFactor(2, 0), std::ldexp(static_cast<Extended>(0xAAAAAAAAABULL), -41));
    // Loading reports no change.
    EXPECT_EQ(Flags(), 0);
}

// A section that is well formed but holds no names and no rows is replaced by the defaults, and
// the stored current index -1 gives way to 1, the DM. A section that cannot be read is treated
// differently: it leaves the table empty.
TEST_F(CurrencyTest, SectionWithoutRowsGetsTheEuroDefaults)
{
    TOptionList list(m_watcher);
    TCurrencyTab& loaded = list.Register<TCurrencyTab>();
    list.LoadFromBytes(OptFile(ShortStringBlock("TCurrencyTab") + Le32(-1) + Le32(0) + Le32(0)), kCurrentFormatVersion);

    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.GetName(0), kEuroSign);
    EXPECT_EQ(loaded.GetName(1), QStringLiteral("DM"));
    EXPECT_EQ(loaded.GetCurrent(), 1);
    EXPECT_EQ(loaded.Symbol(), QStringLiteral("DM"));
    EXPECT_EQ(loaded.GetFactor(0, 1), RoundToReal48(1.95583L));
}

TEST_F(CurrencyTest, BadOrForeignSectionLeavesAnEmptyTable)
{
    const QByteArray head = ShortStringBlock("TCurrencyTab") + Le32(0);
    const QByteArray names = Le32(2) + Name({0x80}) + Name({0x44, 0x4D});
    // Builds a complete 2 x 2 matrix with the given value as the factor from the euro to DM, so a
    // NaN or an oversized factor is the sole thing wrong with the section.
    const auto rowsWith = [](const QByteArray& value) {
        return Le32(2) + Le32(2) + kExt1 + value + Le32(2) + kExtHalf + kExt1;
    };
    struct Case {
        const char* what;
        QByteArray section;
    };
    // Several cases announce more than they contain. With value count 3 and two values, for
    // example, 20 bytes follow where 30 are needed.
    const Case cases[] = {
        {"foreign tag", ShortStringBlock("TFremd") + Le32(0) + names + rowsWith(kExt2)},
        {"currency count far past the section", head + Le32(0x7FFFFFFF)},
        {"negative currency count", head + Le32(-2)},
        {"name longer than the section", head + Le32(1) + Le32(50) + Bytes({0x44, 0x4D})},
        {"row count past the section", head + names + Le32(1000)},
        {"value count past the section", head + names + Le32(1) + Le32(3) + kExt1 + kExt2},
        {"section ends inside a value", head + names + rowsWith(kExt2).left(30)},
        {"NaN factor", head + names + rowsWith(kExtNaN)},
        {"factor beyond the 6-byte range", head + names + rowsWith(kExtHuge)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TOptionList list(m_watcher);
        TCurrencyTab& loaded = list.Register<TCurrencyTab>();
        // The table is filled first so that the checks below mean something: a count of 0 shows
        // that the failed load removed the old entries, and the symbol "DM" can come from nowhere
        // but these defaults.
        loaded.SetEuroDefaults();
        list.LoadFromBytes(OptFile(c.section), kCurrentFormatVersion);
        EXPECT_EQ(loaded.Count(), 0);
        EXPECT_EQ(loaded.GetCurrent(), -1);
        EXPECT_EQ(loaded.GetFactor(0, 1), 0);
        EXPECT_EQ(loaded.Symbol(), QStringLiteral("DM")) << "the symbol stays as it was";
    }
}

TEST_F(CurrencyTest, CurrentIndexOutsideTheTableMeansNone)
{
    // With two currencies the valid indexes are 0 and 1, so 2 is the first one past the end. The
    // table itself is still loaded; the index alone is dropped, and the symbol is then the euro
    // sign.
    for (const std::int32_t current : {2, -5}) {
        SCOPED_TRACE(current);
        const QByteArray section = ShortStringBlock("TCurrencyTab") + Le32(current) + Le32(2) + Name({0x80})
            + Name({0x44, 0x4D}) + Le32(2) + Le32(2) + kExt1 + kExt2 + Le32(2) + kExtHalf + kExt1;
        TOptionList list(m_watcher);
        TCurrencyTab& loaded = list.Register<TCurrencyTab>();
        list.LoadFromBytes(OptFile(section), kCurrentFormatVersion);
        EXPECT_EQ(loaded.Count(), 2);
        EXPECT_EQ(loaded.GetCurrent(), -1);
        EXPECT_EQ(loaded.Symbol(), kEuroSign);
    }
}

TEST_F(CurrencyTest, RaggedMatrixReadsZeroAndKeepsItsShape)
{
    // Three currencies, one short row: the missing factors read as 0, the
    // section writes back as it was, and editing fills in what it needs.
    const QByteArray payload = Le32(0) + Le32(3) + Name({0x80}) + Name({0x44, 0x4D}) + Name({0x58})
        + Le32(1) + Le32(2) + kExt1 + kExt2;
    TOptionList list(m_watcher);
    TCurrencyTab& loaded = list.Register<TCurrencyTab>();
    list.LoadFromBytes(OptFile(ShortStringBlock("TCurrencyTab") + payload), kCurrentFormatVersion);

    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.GetFactor(0, 1), 2.0L);
    EXPECT_EQ(loaded.GetFactor(0, 2), 0);
    EXPECT_EQ(loaded.GetFactor(2, 1), 0);
    // Reading must not pad the matrix: the single row with two values is written back as such, not
    // as three rows of three.
    EXPECT_EQ(Hex(Payload(loaded)), Hex(payload));

    // The rows for the second and third currency do not exist yet and are created by this call.
    // With 2 DM and 4 X per euro, one X is worth 2 / 4 = 0.5 DM.
    loaded.SetFactor(0, 2, 4);
    EXPECT_EQ(loaded.GetFactor(0, 2), 4.0L);
    EXPECT_EQ(loaded.GetFactor(2, 0), 0.25L);
    EXPECT_EQ(loaded.GetFactor(2, 1), 0.5L); // through the base
    loaded.MoveEuroFirst();
    // The euro is already first, so the move changes nothing. Deleting DM at position 1 brings X
    // down from 2 to 1, which is why the factor 4 is then found at (0, 1).
    EXPECT_TRUE(loaded.DeleteCurrency(1));
    EXPECT_EQ(loaded.GetFactor(0, 1), 4.0L);
}

// ---------------------------------------------------------------- factors

TEST_F(CurrencyTest, EuroDefaults)
{
    // The defaults consist of the euro as base and DM as the current currency. Setting them counts
    // as no change, so the watcher stays without flags.
    tab.SetEuroDefaults();
    ASSERT_EQ(tab.Count(), 2);
    EXPECT_EQ(tab.GetName(0), kEuroSign);
    EXPECT_EQ(tab.GetName(1), QStringLiteral("DM"));
    EXPECT_EQ(tab.GetFactor(0, 1), RoundToReal48(1.95583L));
    EXPECT_EQ(tab.GetFactor(1, 0), RoundToReal48(1 / 1.95583L));
    EXPECT_EQ(tab.GetCurrent(), 1);
    EXPECT_EQ(tab.Symbol(), QStringLiteral("DM"));
    EXPECT_EQ(Flags(), 0);

    // A name that contains an existing one adds nothing.
    const QByteArray before = Payload(tab);
    tab.AddCurrency(QStringLiteral("DM"), 2);
    tab.AddCurrency(QStringLiteral("DMark"), 2);
    tab.AddCurrency(kEuroSign, 3);
    EXPECT_EQ(Hex(Payload(tab)), Hex(before));
}

// A factor between two currencies outside the base is carried over to the base: with 1.95583 DM
// per euro and 2 X per DM, the euro becomes worth 1.95583 * 2 = 3.91166 X, replacing the 5 given
// before. The derived values are compared with a tolerance because they are rounded to 6-byte
// reals.
TEST_F(CurrencyTest, FactorBetweenTwoOthersSetsTheBase)
{
    tab.SetEuroDefaults();
    tab.AddCurrency(QStringLiteral("X"), 5);
    tab.SetFactor(1, 2, 2);

    EXPECT_EQ(tab.GetFactor(1, 2), 2.0L);
    EXPECT_EQ(tab.GetFactor(2, 1), 0.5L);
    EXPECT_NEAR(static_cast<double>(tab.GetFactor(0, 2)), 3.91166, 1e-10);
    EXPECT_NEAR(static_cast<double>(tab.GetFactor(2, 0)), 1 / 3.91166, 1e-12);
    EXPECT_EQ(tab.GetFactor(0, 1), RoundToReal48(1.95583L)); // the base's own factor stays
}

TEST_F(CurrencyTest, FactorFromTheBaseKeepsTheOthersConsistent)
{
    FillPowersOfTwo(tab);
    tab.SetFactor(0, 1, 2); // ATS now 2 per euro
    EXPECT_EQ(tab.GetFactor(1, 0), 0.5L);
    // Every pair follows from the base: F(x, y) = F(0, y) / F(0, x).
    for (int x = 1; x < tab.Count(); ++x) {
        for (int y = 1; y < tab.Count(); ++y) {
            if (x == y)
                continue;
            EXPECT_EQ(tab.GetFactor(x, y), tab.GetFactor(0, y) / tab.GetFactor(0, x)) << x << "," << y;
        }
    }
    // ITL stays at 64 per euro and ATS went from 16 to 2, so one ATS is now worth 64 / 2 = 32 ITL
    // instead of 4.
    EXPECT_EQ(tab.GetFactor(1, 3), 32.0L);
    EXPECT_EQ(tab.GetFactor(3, 1), 1.0L / 32);
}

TEST_F(CurrencyTest, ZeroAndInvalidFactors)
{
    FillPowersOfTwo(tab);

    // A factor 0 has no inverse; a later factor from that currency must not
    // divide by it.
    tab.SetFactor(0, 1, 0);
    EXPECT_EQ(tab.GetFactor(0, 1), 0);
    EXPECT_EQ(tab.GetFactor(1, 0), 0);
    // The pair itself takes the new factor, but the base cannot follow: 0 ATS per euro times 2
    // would wipe out the FRF rate, so F(0, 2) keeps the 4 it had from FillPowersOfTwo().
    tab.SetFactor(1, 2, 2);
    EXPECT_EQ(tab.GetFactor(1, 2), 2.0L);
    EXPECT_EQ(tab.GetFactor(0, 2), 4.0L);

    // Out of the 6-byte range: raises and changes nothing.
    const QByteArray before = Payload(tab);
    // 1e-40 is tiny, but its inverse 1e40 lies beyond the largest 6-byte real of about 1.7e38, as
    // 1e39 does by itself. Both directions must be known to fit before either is stored, or a
    // refused call would leave half a change.
    EXPECT_THROW(tab.SetFactor(2, 3, 1e-40L), platform::EOverflow);
    EXPECT_THROW(tab.SetFactor(2, 3, 1e39L), platform::EOverflow);
    // Ignored: same currency or an invalid index.
    tab.SetFactor(2, 2, 7);
    // The table has four currencies, so 4 is the first index past the end.
    tab.SetFactor(0, 4, 7);
    tab.SetFactor(-1, 0, 7);
    EXPECT_EQ(Hex(Payload(tab)), Hex(before));

    EXPECT_EQ(tab.GetFactor(2, 2), 0);
    EXPECT_EQ(tab.GetFactor(0, 4), 0);
    EXPECT_EQ(tab.GetFactor(-1, 0), 0);
    EXPECT_EQ(tab.GetName(4), QString());
    EXPECT_EQ(tab.GetName(-1), QString());
}

// The euro moves to position 0 with its row and its column, so no factor
// between two currencies changes.
TEST_F(CurrencyTest, MovingTheEuroFirstKeepsEveryFactor)
{
    // Base "ATS"; "FRF" 2 per ATS; the euro 1/4 per ATS; "ITL" 16 per ATS.
    tab.AddCurrency(QStringLiteral("ATS"), 1);
    tab.AddCurrency(QStringLiteral("FRF"), 2);
    tab.AddCurrency(kEuroSign, 1);
    tab.SetFactor(0, 2, 0.25);
    tab.AddCurrency(QStringLiteral("ITL"), 16);
    // One ATS is 2 FRF or 0.25 euro, so one FRF is 0.25 / 2 = 0.125 euro.
    ASSERT_EQ(tab.GetFactor(1, 2), 0.125L);
    const auto before = FactorsByName(tab);

    struct Case {
        int current;
        int currentAfter;
    };
    // The euro and the currency at position 0 trade places; the others stay where they are. So ATS
    // lands at 2, not at 1 as it would if the rows were shifted. The current index follows its
    // currency: 3 stays 3, 0 becomes 2 and 2 becomes 0.
    for (const Case c : {Case{3, 3}, Case{0, 2}, Case{2, 0}}) {
        SCOPED_TRACE(c.current);
        TCurrencyTab moved(m_watcher);
        moved.AddCurrency(QStringLiteral("ATS"), 1);
        moved.AddCurrency(QStringLiteral("FRF"), 2);
        moved.AddCurrency(kEuroSign, 1);
        moved.SetFactor(0, 2, 0.25);
        moved.AddCurrency(QStringLiteral("ITL"), 16);
        moved.SetCurrent(c.current);
        // SetCurrent() has just set flags. Without clearing them, the check that the move itself
        // reports no change would fail.
        ClearWatchFlags(m_watcher);

        moved.MoveEuroFirst();
        ASSERT_EQ(moved.Count(), 4);
        EXPECT_EQ(moved.GetName(0), kEuroSign);
        EXPECT_EQ(moved.GetName(2), QStringLiteral("ATS"));
        EXPECT_EQ(moved.GetCurrent(), c.currentAfter);
        EXPECT_EQ(FactorsByName(moved), before);
        // 2 FRF and 0.25 euro per ATS make 2 / 0.25 = 8.
        EXPECT_EQ(moved.GetFactor(0, 1), 8.0L); // 8 FRF per euro
        EXPECT_EQ(Flags(), 0);
    }
}

TEST_F(CurrencyTest, MovingTheEuroFirstFixesTheDMRate)
{
    // Base "DM", the euro at position 2 at the fixed rate: after the move the
    // D-Mark gets the rate anew, and every pair keeps its factor.
    tab.AddCurrency(QStringLiteral("DM"), 1);
    tab.AddCurrency(QStringLiteral("X"), 3);
    tab.AddCurrency(kEuroSign, 1);
    tab.SetFactor(2, 0, kDMPerEuro);
    tab.AddCurrency(QStringLiteral("Y"), 7);
    const auto before = FactorsByName(tab);

    tab.MoveEuroFirst();
    EXPECT_EQ(tab.GetName(0), kEuroSign);
    EXPECT_EQ(tab.GetName(2), QStringLiteral("DM"));
    // Exact equality holds for this pair because the rate is set anew from the constant instead of
    // being taken from the stored inverse values.
    EXPECT_EQ(tab.GetFactor(0, 2), RoundToReal48(kDMPerEuro));
    const auto after = FactorsByName(tab);
    // The loop below looks up the old pairs and would not notice additional ones, so the sizes are
    // compared first.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [pair, factor] : before) {
        SCOPED_TRACE((pair.first + QStringLiteral("->") + pair.second).toStdString());
        // Setting the rate recalculates other factors, and each result is rounded to 40
        // significant bits, a relative step of about 1e-12. The ratio is therefore allowed to miss
        // 1 by 1e-11.
        EXPECT_NEAR(static_cast<double>(after.at(pair) / factor), 1.0, 1e-11);
    }
}

TEST_F(CurrencyTest, MovingTheEuroFirstWithoutWork)
{
    tab.AddCurrency(QStringLiteral("ATS"), 1);
    tab.AddCurrency(QStringLiteral("FRF"), 2);
    QByteArray before = Payload(tab);
    tab.MoveEuroFirst(); // no euro
    EXPECT_EQ(Hex(Payload(tab)), Hex(before));

    // Uses a table of its own, since the fixture's table has no euro and serves the case above.
    TCurrencyTab standard(m_watcher);
    standard.SetEuroDefaults();
    before = Payload(standard);
    standard.MoveEuroFirst(); // already first
    EXPECT_EQ(Hex(Payload(standard)), Hex(before));
}

// ---------------------------------------------------------------- edits

TEST_F(CurrencyTest, SetCurrent)
{
    FillPowersOfTwo(tab);
    // No currency is current at this point, so an ignored index shows as GetCurrent() staying at
    // -1 and as missing flags.
    for (const int ignored : {-1, 4, -7}) {
        tab.SetCurrent(ignored);
        EXPECT_EQ(tab.GetCurrent(), -1);
    }
    EXPECT_EQ(Flags(), 0);
    EXPECT_EQ(tab.Symbol(), kEuroSign);

    tab.SetCurrent(2);
    EXPECT_EQ(tab.GetCurrent(), 2);
    EXPECT_EQ(tab.Symbol(), QStringLiteral("FRF"));
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);

    ClearWatchFlags(m_watcher);
    // Choosing the current currency again is no change and must not ask for a recalculation.
    tab.SetCurrent(2); // already current
    EXPECT_EQ(Flags(), 0);
}

// A table read from a file keeps what the rules refuse for new values (a
// currency without a name, a negative factor): it still opens, and its other
// edits go through; a negative factor typed anew is refused.
TEST_F(CurrencyTest, TheRulesHoldForNewValuesAndKeepWhatAFileHolds)
{
    // The top bit of the last byte is the sign: 0xC000 is 0x8000 plus the exponent field 0x4000 of
    // the value 2. In the same way 0xBFFE below is -0.5.
    const QByteArray negative2 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0});
    const QByteArray negativeHalf = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0xBF});
    const QByteArray section = ShortStringBlock("TCurrencyTab") + Le32(0) + Le32(2) + Name({0x80}) + Le32(0)
        + Le32(2) + Le32(2) + kExt1 + negative2 + Le32(2) + negativeHalf + kExt1;
    TOptionList list(m_watcher);
    TCurrencyTab& loaded = list.Register<TCurrencyTab>();
    list.LoadFromBytes(OptFile(section), kCurrentFormatVersion);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.GetFactor(0, 1), -2.0L);

    // Selects the currency whose name is empty, which goes through although the table breaks two
    // rules for new values.
    loaded.SetCurrent(1);
    EXPECT_EQ(loaded.GetCurrent(), 1);
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);

    ClearWatchFlags(m_watcher);
    // Values() fills a separate table that is edited freely; loaded does not change until Apply()
    // accepts it. A refused Apply() returns the message together with the field it concerns and
    // leaves both the stored factors and the flags alone.
    TCurrencyTable table = loaded.Values();
    table.SetFactor(0, 1, -4);
    auto result = loaded.Apply(table);
    EXPECT_EQ(result.message, QString::fromUtf8("Der Umrechnungsfaktor muss größer als 0 sein."));
    EXPECT_EQ(result.field, TCurrencyTab::TField::Factor);
    // Starts again from the stored values, as the working table still holds the refused -4.
    table = loaded.Values();
    // A blank counts as no name here, while the empty name that came from the section is left
    // alone.
    table.AppendWithUnitFactors(QStringLiteral(" "));
    result = loaded.Apply(table);
    EXPECT_EQ(result.message, QString::fromUtf8("Jede Währung braucht eine Bezeichnung."));
    table.current = 3;
    EXPECT_EQ(loaded.Check(table).field, TCurrencyTab::TField::Currency);
    EXPECT_EQ(loaded.GetFactor(0, 1), -2.0L);
    EXPECT_EQ(loaded.Count(), 2);
    EXPECT_EQ(Flags(), 0);
}

TEST_F(CurrencyTest, NewCurrency)
{
    // Each prompt takes the next scripted input: nullopt stands for a cancelled dialog, an empty
    // string for confirming without text. Both return -1 and add nothing; a successful call
    // returns the index of the new currency.
    ui->inputs = {std::nullopt, QString(), QStringLiteral("Schweizer Franken CHF 2000")};
    EXPECT_EQ(tab.NewCurrency(), -1); // cancelled
    EXPECT_EQ(tab.NewCurrency(), -1); // empty
    EXPECT_EQ(tab.Count(), 0);
    EXPECT_EQ(Flags(), 0);
    EXPECT_EQ(ui->prompts.value(0), QString::fromUtf8("WÄHRUNG: Bezeichnung der neuen Währung eingeben : "));

    // The first currency becomes current; the symbol holds 20 characters.
    EXPECT_EQ(tab.NewCurrency(), 0);
    EXPECT_EQ(tab.GetCurrent(), 0);
    EXPECT_EQ(tab.Symbol(), QStringLiteral("Schweizer Franken CH"));
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);

    // A later one: factor 1 to and from every other, the current stays.
    tab.AddCurrency(QStringLiteral("DM"), 2);
    ui->inputs = {QStringLiteral("DM")}; // no check for a known name here
    EXPECT_EQ(tab.NewCurrency(), 2);
    EXPECT_EQ(tab.GetCurrent(), 0);
    // The unit factors are set pair by pair and not derived through the base: DM remains at 2 per
    // base unit while the new currency is at 1 to both.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(tab.GetFactor(k, 2), 1.0L);
        EXPECT_EQ(tab.GetFactor(2, k), 1.0L);
    }
    EXPECT_EQ(tab.GetFactor(0, 1), 2.0L);
}

TEST_F(CurrencyTest, DeleteCurrency)
{
    FillPowersOfTwo(tab); // euro, ATS, FRF, ITL
    tab.SetCurrent(2);
    ClearWatchFlags(m_watcher);

    // The current currency cannot be deleted, so a valid selection never loses its entry this way.
    EXPECT_FALSE(tab.DeleteCurrency(2)) << "the current currency";
    EXPECT_FALSE(tab.DeleteCurrency(4));
    EXPECT_FALSE(tab.DeleteCurrency(-1));
    EXPECT_EQ(tab.Count(), 4);
    EXPECT_EQ(Flags(), 0);

    const auto before = FactorsByName(tab);
    EXPECT_TRUE(tab.DeleteCurrency(0));
    EXPECT_EQ(tab.Count(), 3);
    // Deleting position 0 moves FRF from 2 to 1, and the current index moves along so that it
    // still means FRF. Even the base may go, as the factors among the remaining currencies are
    // stored and need no recalculation.
    EXPECT_EQ(tab.GetCurrent(), 1);
    EXPECT_EQ(tab.GetName(1), QStringLiteral("FRF"));
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
    for (const auto& [pair, factor] : FactorsByName(tab))
        EXPECT_EQ(factor, before.at(pair));
    // Row and column are gone: every row holds one value per currency.
    const QByteArray payload = Payload(tab);
    // Current index 4, name count 4, three names of 4 + 3 bytes, row count 4 and three rows of 4 +
    // 3 * 10 bytes make 4 + 4 + 21 + 4 + 102 = 135.
    EXPECT_EQ(payload.size(), 4 + 4 + (4 + 3) * 3 + 4 + 3 * (4 + 3 * 10));

    // Without a current currency the last one can go too.
    TCurrencyTab one(m_watcher);
    // AddCurrency() makes nothing current, so the rule that protects the current currency does not
    // apply.
    one.AddCurrency(QStringLiteral("X"), 1);
    EXPECT_TRUE(one.DeleteCurrency(0));
    EXPECT_EQ(one.Count(), 0);
    EXPECT_EQ(one.GetCurrent(), -1);
}

// The write permission is held by the watcher, and the edits of the table ask for it.
// SetCurrent(), NewCurrency() and DeleteCurrency() would all succeed with these arguments
// otherwise, so the unchanged payload shows that each of them was refused.
TEST_F(CurrencyTest, AProtectedProjectKeepsItsTable)
{
    FillPowersOfTwo(tab);
    const QByteArray before = Payload(tab);
    ui->inputs = {QStringLiteral("CHF")};
    m_watcher.SetWriteAllowed(false);
    tab.SetCurrent(2);
    EXPECT_EQ(tab.NewCurrency(), -1);
    EXPECT_FALSE(tab.DeleteCurrency(1));
    m_watcher.SetWriteAllowed(true);

    EXPECT_EQ(Hex(Payload(tab)), Hex(before));
    EXPECT_EQ(tab.Symbol(), kEuroSign);
    EXPECT_EQ(Flags(), 0);
    EXPECT_TRUE(ui->prompts.isEmpty()) << "no name is asked that could not be added";
}

// ---------------------------------------------------------------- display texts

TEST_F(CurrencyTest, CaptionHelpers)
{
    EXPECT_EQ(AppendCurrencyUnit(QStringLiteral("GESAMT"), QStringLiteral("DM")), QStringLiteral("GESAMT [DM]"));
    EXPECT_EQ(AppendCurrencyUnit(QStringLiteral("GESAMT"), QStringLiteral("TDM")), QStringLiteral("GESAMT [TDM]"));

    // The name has 24 characters; the symbol keeps the first 20.
    tab.AddCurrency(QStringLiteral("123456789012345678901234"), 1);
    tab.SetCurrent(0);
    EXPECT_EQ(tab.Symbol(), QStringLiteral("12345678901234567890"));
}

TEST_F(CurrencyTest, ChooserItemsAndFactors)
{
    EXPECT_EQ(CurrencyBoxItems(true, QStringLiteral("DM")), (QStringList{"%", "DM", "TDM", "MDM"}));
    EXPECT_EQ(CurrencyBoxItems(false, QStringLiteral("DM")), (QStringList{"DM", "TDM", "MDM"}));

    struct Case {
        bool withPcnt;
        int index;
        Extended factor;
    };
    // With the percent entry in front, the other entries move up by one, so TDM is index 2 instead
    // of 1. Index -1 and an index past the end give the neutral factor 1, so a chooser without a
    // selection leaves amounts as they are.
    const Case cases[] = {
        {true, 0, 1}, {true, 1, 1}, {true, 2, 1000}, {true, 3, 1000000}, {true, -1, 1}, {true, 4, 1},
        {false, 0, 1}, {false, 1, 1000}, {false, 2, 1000000}, {false, -1, 1}, {false, 3, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CurrencyBoxFactor(c.withPcnt, c.index), c.factor) << c.withPcnt << " " << c.index;
}
