// The six positions of the opening balance: their records in data versions
// 4, 5 and 6 against bytes worked out by hand, the ids and totals, the
// horizon shift, the detail dialogs' round trips on the balance's value and
// the use counts of the apportionment records.

#include "balance/bilanzpos.h"
#include "balance/bilvalues.h"
#include "balance/lageroptions.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "structure/ktgroups.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"
#include "support/balanceseries.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace balance;
using testsupport::Bytes;
using testsupport::FillPosition;
using testsupport::Join;
using testsupport::Le32;

namespace {

// Both sides of a byte comparison go through this conversion, because gtest prints a std::string
// as text and a failed expectation then shows readable hex.
std::string Hex(const QByteArray& bytes)
{
    return testsupport::Hex(bytes).toStdString();
}

// Extended values by hand: eight mantissa bytes (integer bit set), then sign
// and the exponent with bias 16383.
const QByteArray kE0 = QByteArray(10, '\0');
// The bytes run from low to high. For 1 the mantissa is just the integer bit and the exponent
// 0x3FFF equals the bias, so the factor is 2^0. For 2 the exponent is one higher, for 0.5 one
// lower, and -1 sets the top bit of the last byte.
const QByteArray kE1 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});    // 1
const QByteArray kE2 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40});    // 2
// A leading mantissa byte of 0xC0 is 1.5, and the exponent 0x4000 doubles it: 1.5 * 2 = 3.
const QByteArray kE3 = Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40});    // 3
const QByteArray kEHalf = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F}); // 0.5
const QByteArray kEM1 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xBF});   // -1
// The exponent 0x3FFA lies 5 below the bias, so the mantissa holds 0.05 * 32 = 1.6. That repeats
// without end in binary and is rounded up in the lowest byte (0xCD). A value that had passed
// through a double would have different low bytes.
const QByteArray kE005 = Bytes({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFA, 0x3F}); // 0.05
// A new apportionment record: 0 %, node -1, kind 0, target -1.
const QByteArray kNoUmlage = Join({kE0, Bytes({0, 0}), Le32(0xFFFFFFFF), Bytes({0, 0, 0, 0}), Le32(0xFFFFFFFF)});

// A series record: start, count, the values.
QByteArray VL(const QByteArray& start, std::initializer_list<QByteArray> values)
{
    // The count takes four bytes, low byte first, and always equals the number of values passed
    // in. The damaged records below therefore put their false counts together by hand.
    QByteArray out = start + Le32(std::uint32_t(values.size()));
    for (const QByteArray& v : values)
        out += v;
    return out;
}
// An untouched series of the two-period model: 10 bytes start, 4 bytes count and 2 * 10 bytes of
// zeros, 34 bytes in all. Other two-value series are just as long, which the version 5 test relies
// on when it cuts by this size.
const QByteArray kVL0 = VL(kE0, {kE0, kE0});

// The list is as long as the values given, whatever the model's period count. Tests use this to
// put in series that are longer or shorter than the horizon.
model::TRealList Series(std::initializer_list<double> values)
{
    model::TRealList series(int(values.size()));
    int i = 0;
    for (double v : values)
        series.SetItem(i++, v);
    return series;
}

// A null series gives an empty vector, so a line without a series shows up as a failed comparison
// and not as a crash.
std::vector<double> Values(const model::TRealList* series)
{
    std::vector<double> out;
    for (int i = 0; series && i < series->Count(); ++i)
        out.push_back(double(series->GetItem(i)));
    return out;
}

// Writes into a fresh buffer, so the result holds this one record from its first byte. Version 6
// is the default; pass 5 for the older layout.
QByteArray Saved(const TBilanzPos& position, int modelVersion = 6)
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    position.Save(writer, modelVersion);
    return bytes;
}

// Goes through a reader over exactly one record. The check on the remaining bytes catches a loader
// that skips a field at the end, which the values alone might not show.
void Load(TBilanzPos& position, const QByteArray& bytes, int dataVersion)
{
    platform::BinaryReader reader(bytes);
    position.Load(reader, dataVersion);
    EXPECT_EQ(reader.Remaining(), 0) << "record not read to its end";
}

// The positions belong to a model of two periods, so that records stay short.
class BilanzPosTest : public ::testing::Test {
protected:
    // The period count has to be set before a test creates its positions: the expected records
    // contain two values per series even where a test never touches the series.
    BilanzPosTest() : m_model(m_folder.Path()) { m_model.Time().SetPeriodCount(2); }

    // Members are constructed in this order and destroyed in reverse. The model takes the folder's
    // path in its constructor, so the folder must come first and outlive it.
    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
};

// Each position filled with a few values, and its record in version 6.
struct RecordCase {
    // More than a label for the trace: the version 5 test picks the records it has to shorten by
    // this name.
    const char* name;
    // Builds a new filled position on every call. The lambdas hold the model's pointer, so a case
    // must not be used after the fixture's model is gone.
    std::function<std::unique_ptr<TBilanzPos>()> make;
    QByteArray record;
};

// The head is the kind byte and six bytes of id bits, where id n is bit n % 8 of byte n / 8. For
// TAV 0x0F means ids 0 to 3; for TEZ 0xF0, 0x3F and the final 0x10 mean 20 to 29 and 44. The
// ten-byte Value follows. It stays 0 in these records except for TRS, whose opening value it is.
// Keep the order of the cases, since the test of damaged records takes TVBK by its index 5.
std::vector<RecordCase> RecordCases(structure::TPlanModel* model)
{
    return {
        {"TAV",
         [model] {
             auto p = std::make_unique<TAV>(model);
             // Additions and proceeds get values while disposals stay empty, so the zero series
             // between the two in the record fixes the order additions, disposals, proceeds.
             FillPosition(*p, [](TBilanzValues& v) {
                 v.sachanlagen = {1, 2};
                 v.finanz.value = 3;
                 v.finanz.zugang.SetItem(0, 1);
                 v.finanz.erloes.SetItem(1, 2);
             });
             return p;
         },
         Join({Bytes({0x00, 0x0F, 0, 0, 0, 0, 0}), kE0, kE1, kE2, kE3, VL(kE0, {kE1, kE0}), kVL0,
               VL(kE0, {kE0, kE2})})},
        {"TUV",
         [model] {
             auto p = std::make_unique<TUV>(model);
             // Receivables and securities are written as series records whose start is the line's
             // opening value, here 2 and 3. The stock is laid out differently: its 0.5 stands on
             // its own and its three series start at 0.
             FillPosition(*p, [](TBilanzValues& v) {
                 v.guthaben = 1;
                 v.forderungen = 2;
                 v.forderungenWertpapiere.series.at(0).SetItem(0, 1);
                 v.wertpapiere = 3;
                 v.lager.value = 0.5;
                 v.lager.abgang.SetItem(1, 1);
             });
             return p;
         },
         Join({Bytes({0x01, 0xF0, 0x07, 0, 0, 0, 0}), kE0, kE1, VL(kE2, {kE1, kE0}), VL(kE3, {kE0, kE0}), kNoUmlage,
               kEHalf, kVL0, VL(kE0, {kE0, kE1}), kVL0})},
        {"TEK",
         [model] {
             auto p = std::make_unique<TEK>(model);
             // The values are spread so that neighbouring fields differ: in the pair only the
             // second half is set, and the retained profit between 0.5 and -1 stays 0. Two swapped
             // fields would then change the bytes.
             FillPosition(*p, [](TBilanzValues& v) {
                 v.gezeichnetesKapital.value = 1;
                 v.gezeichnetesKapital.aenderung.SetItem(1, -1);
                 v.zweckRuecklage[1] = 2;
                 v.allgRuecklage.value = 3;
                 v.allgRuecklage.zufuehrung.SetItem(0, 1);
                 v.gewinnruecklagen = 0.5;
                 v.jahresueberschuss = -1;
             });
             return p;
         },
         Join({Bytes({0x02, 0x00, 0xF8, 0x0F, 0, 0, 0x0F}), kE0, kE1, VL(kE0, {kE0, kEM1}), kVL0, kE0, kE2, kE3,
               VL(kE0, {kE1, kE0}), kVL0, kEHalf, kE0, kEM1})},
        {"TEZ",
         [model] {
             auto p = std::make_unique<TEZ>(model);
             FillPosition(*p, [](TBilanzValues& v) {
                 v.beitraege[0] = 1;
                 v.foerdermittel[1] = 2;
                 v.sonderpostenInvest = {3, 0.5};
             });
             return p;
         },
         Join({Bytes({0x03, 0, 0, 0xF0, 0x3F, 0, 0x10}), kE0, kE1, kE0, kE0, kE2, kE0, kE0, kE3, kEHalf})},
        {"TRS",
         [model] {
             auto p = std::make_unique<TRS>(model);
             // The 0.05 in the record is not set here; it is what a new position brings along. The
             // release series comes first and the addition series last, with two untouched series
             // between them.
             FillPosition(*p, [](TBilanzValues& v) {
                 v.rueckstellungen.value = 2;
                 v.rueckstellungen.aufloesung.SetItem(0, 1);
                 v.rueckstellungen.zufuehrung.SetItem(1, 3);
             });
             return p;
         },
         Join({Bytes({0x04, 0, 0, 0, 0xC0, 0x07, 0}), kE2, kNoUmlage, kE005, VL(kE0, {kE1, kE0}), kVL0, kVL0,
               VL(kE0, {kE0, kE3})})},
        {"TVBK",
         [model] {
             auto p = std::make_unique<TVBK>(model);
             // The trade payables' 2 is the start of the repayment series' record, so the opening
             // value and the series share one field group.
             FillPosition(*p, [](TBilanzValues& v) {
                 v.kreditinstitute[0] = 1;
                 v.lieferungen = 2;
                 v.tilgungen.series.at(0).SetItem(1, 1);
             });
             return p;
         },
         Join({Bytes({0x05, 0, 0, 0, 0, 0x78, 0}), kE0, kE1, kE0, VL(kE2, {kE0, kE1})})},
    };
}

// Writing and reading are checked separately against the same hand-made bytes. A plain round trip
// would also pass if both directions made the same mistake.
TEST_F(BilanzPosTest, RecordsOfVersionSixMatchTheBytesAndReadBack)
{
    for (const RecordCase& c : RecordCases(&m_model)) {
        SCOPED_TRACE(c.name);
        const auto filled = c.make();
        EXPECT_EQ(Hex(Saved(*filled)), Hex(c.record));

        // The reading position comes from the filled one's Create, so it has the same class but
        // none of the filled values; whatever it shows afterwards was read from the record.
        const auto read = filled->Create();
        Load(*read, c.record, 6);
        EXPECT_EQ(Hex(Saved(*read)), Hex(c.record));
        // Runs over the whole id range, including ids of other positions, so both objects must
        // also agree on what they answer for an id they do not have.
        for (int id = 0; id <= kMaxId; ++id)
            EXPECT_EQ(read->GetValue(id, -1), filled->GetValue(id, -1)) << "id " << id;
    }
}

TEST_F(BilanzPosTest, VersionFiveWriterLeavesOutTheSubscribedCapitalSeriesAndTheInvestmentPair)
{
    for (const RecordCase& c : RecordCases(&m_model)) {
        SCOPED_TRACE(c.name);
        QByteArray expected = c.record;
        // Cuts 68 bytes at offset 27, the change and release series of the subscribed capital. The
        // change series is not all zeros, but its length is that of the zero series.
        if (std::string(c.name) == "TEK")
            expected.remove(7 + 10 + 10, 2 * kVL0.size()); // after head and GK.Value
        // The investment pair stands at the very end, two values of 10 bytes. The head keeps its
        // seven bytes and the bit for id 44 in version 5.
        if (std::string(c.name) == "TEZ")
            expected.chop(20);
        EXPECT_EQ(Hex(Saved(*c.make(), 5)), Hex(expected));
    }
}

TEST_F(BilanzPosTest, OlderEquityRecordsResetTheSeriesTheyLack)
{
    // Version 5: six id bytes, no subscribed-capital series; the capital
    // reserve's series are read.
    const QByteArray v5 = Join({Bytes({0x02, 0x00, 0xF8, 0x0F, 0, 0, 0x0F}), kE0, kE1, kE0, kE2, kE3,
                                VL(kE0, {kE1, kE2}), VL(kE0, {kE0, kE3}), kEHalf, kE0, kEM1});
    // The position is filled with sevens beforehand, in lengths of three and one. The zeros
    // expected after loading therefore prove a reset to the model's two periods and not merely a
    // series left alone.
    TEK v5Position(&m_model);
    FillPosition(v5Position, [](TBilanzValues& v) {
        v.gezeichnetesKapital.aenderung = Series({7, 7, 7});
        v.gkAufloesung = Series({7});
    });
    Load(v5Position, v5, 5);
    EXPECT_EQ(Values(&v5Position.GetGK().Aenderung().Values()), (std::vector<double>{0, 0}));
    EXPECT_EQ(Values(&v5Position.GetGK().Aufloesung().Values()), (std::vector<double>{0, 0}));
    EXPECT_EQ(Values(&v5Position.GetKR().Zufuehrung().Values()), (std::vector<double>{1, 2}));
    EXPECT_EQ(Values(&v5Position.GetKR().Aufloesung().Values()), (std::vector<double>{0, 3}));
    EXPECT_EQ(v5Position.GetValue(kIdAllgRuecklage, -1), 3);
    // 1 + 2 + 3 + 0.5 - 1 = 5.5. These numbers are exact in binary, so the sum can be compared
    // without a tolerance.
    EXPECT_EQ(v5Position.GetSum(), 1 + 2 + 3 + 0.5 - 1);

    // Version 4: five id bytes, neither series; ids 40-47 are gone.
    const QByteArray v4 = Join({Bytes({0x02, 0x00, 0xF8, 0x0F, 0, 0}), kE0, kE1, kE0, kE2, kE3, kEHalf, kE0, kEM1});
    // The head is one byte shorter here, six in all. A loader that still took seven would eat the
    // first byte of Value and shift every field after it.
    TEK v4Position(&m_model);
    FillPosition(v4Position, [](TBilanzValues& v) { v.allgRuecklage.zufuehrung = Series({9, 9, 9}); });
    Load(v4Position, v4, 4);
    EXPECT_EQ(Values(&v4Position.GetKR().Zufuehrung().Values()), (std::vector<double>{0, 0}));
    EXPECT_EQ(v4Position.GetValue(kIdGewinnruecklagen, -1), 0.5);
    // These ids have their bits in the sixth id byte, which version 4 does not store. The ids from
    // 11 on come from the earlier bytes and remain.
    for (int id = 40; id <= 47; ++id)
        EXPECT_FALSE(v4Position.HasId(id)) << id;
    EXPECT_TRUE(v4Position.HasId(kIdEK));
}

TEST_F(BilanzPosTest, OlderGrantRecordsGetTheInvestmentGrantIdBack)
{
    const QByteArray v4 = Join({Bytes({0x03, 0, 0, 0xF0, 0x3F, 0}), kE0, kE1, kE0, kE0, kE2, kE3, kE0});
    TEZ position(&m_model);
    // The 5 must disappear: the record has no investment pair, so loading has to set it to 0 and
    // not keep what the position held before.
    FillPosition(position, [](TBilanzValues& v) { v.sonderpostenInvest[0] = 5; });
    Load(position, v4, 4);
    EXPECT_TRUE(position.HasId(kIdSonderpostenInvest));
    EXPECT_EQ(position.GetValue(kIdSonderpostenInvest, -1), 0);
    EXPECT_EQ(position.GetValue(kIdSonderposten, -1), 3);
    // The old 5 must not linger in the total either; contributions 1, subsidies 2 and special
    // items 3 make 6.
    EXPECT_EQ(position.GetSum(), 1 + 2 + 3);
    for (int id : {40, 41, 42, 43, 45, 46, 47})
        EXPECT_FALSE(position.HasId(id)) << id;
    // Written back it is a version 6 record with the id mended.
    EXPECT_EQ(Hex(Saved(position).left(7)), Hex(Bytes({0x03, 0, 0, 0xF0, 0x3F, 0, 0x10})));
}

TEST_F(BilanzPosTest, DamagedRecordsRaiseAndChangeNothing)
{
    // Taken by index, so this depends on TVBK staying the sixth entry of the case list.
    const QByteArray good = RecordCases(&m_model)[5].record; // TVBK
    // Head, Value, the pair and the trade payables' opening value.
    const QByteArray beforeCount = good.left(7 + 10 + 20 + 10);
    // The intact record has 47 bytes up to the count, then the count 2 and two values. The cases
    // lose the last byte, claim three values where two follow, claim -1 when the count is read as
    // signed, or claim the largest signed count with a single value behind it.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"short", good.left(good.size() - 1)},
        {"count beyond the bytes", Join({beforeCount, Le32(3), kE0, kE0})},
        {"negative count", Join({beforeCount, Le32(0xFFFFFFFF)})},
        {"huge count", Join({beforeCount, Le32(0x7FFFFFFF), kE0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVBK position(&m_model);
        // The 9 is in the second half of the pair, where the record has 0. If loading stored the
        // fields one by one before it failed, the 9 would be overwritten.
        FillPosition(position, [](TBilanzValues& v) { v.kreditinstitute[1] = 9; });
        platform::BinaryReader reader(c.bytes);
        EXPECT_THROW(position.Load(reader, 6), platform::EInOutError);
        EXPECT_EQ(position.GetValue(kIdKreditinstituteManual, -1), 9);
        // The intact start of the trade payables is 2 and is read before the bad count, so a 0
        // here shows that it was not kept.
        EXPECT_EQ(position.GetValue(kIdLieferungen, -1), 0);
    }
}

TEST_F(BilanzPosTest, IdsTotalsAndLinesWithoutAPosition)
{
    TAktiva aktiva(&m_model);
    TPassiva passiva(&m_model);
    // Every id belongs to the position named by the table, and to no other.
    const std::vector<std::pair<int, int>> owner = {
        {0, kKindAV}, {3, kKindAV}, {4, kKindUV}, {10, kKindUV}, {11, kKindEK}, {19, kKindEK}, {40, kKindEK},
        {43, kKindEK}, {20, kKindEZ}, {29, kKindEZ}, {44, kKindEZ}, {30, kKindRS}, {34, kKindRS}, {35, kKindVBK},
        {38, kKindVBK}};
    for (auto [id, kind] : owner) {
        // Both sides are asked, assets first. An id held by two positions would show up as the
        // wrong kind if the asset side answered for a liability.
        const TBilanzPos* found = aktiva.FindById(id) ? aktiva.FindById(id) : passiva.FindById(id);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(found->Kind(), kind) << id;
    }
    // Covers the gap at 39, the unused bits of the last id byte (45 to 47), the first id behind
    // the six bytes (48), and values far outside on both ends.
    for (int id : {39, 45, 46, 47, 48, 100, -1}) {
        EXPECT_EQ(aktiva.FindById(id), nullptr) << id;
        EXPECT_EQ(passiva.FindById(id), nullptr) << id;
    }
    EXPECT_FALSE(passiva.EK().HasId(48));

    // Each line of a value gets its own number, in the order of the ids 1,
    // 2, 3, 7, 8, 9, 10 and 12, 14 to 19, 22, 23, 25, 26, 28, 29, 30, 36 to
    // 38; the totals add them up. The value has no place for a total, the
    // read-only raw materials or a line without a value.
    TBilanzValues v;
    // The value is first read from the positions, so that its series and apportionment records are
    // those of a new balance. The assignments below then replace the opening values alone before
    // everything is stored back.
    for (TAktiva_Passiva* side : {static_cast<TAktiva_Passiva*>(&aktiva), static_cast<TAktiva_Passiva*>(&passiva)})
        for (int i = 0; i < side->Count(); ++i)
            side->Position(i)->ReadInto(v);
    v.sachanlagen = {1, 2};
    v.finanz.value = 3;
    v.lager.value = 4;
    v.forderungen = 5;
    v.wertpapiere = 6;
    v.guthaben = 7;
    v.gezeichnetesKapital.value = 8;
    v.zweckRuecklage = {9, 10};
    v.allgRuecklage.value = 11;
    v.gewinnruecklagen = 12;
    v.gewinnvortrag = 13;
    v.jahresueberschuss = 14;
    v.beitraege = {15, 16};
    v.foerdermittel = {17, 18};
    v.sonderposten = {19, 20};
    v.rueckstellungen.value = 21;
    v.kreditinstitute = {22, 23};
    v.lieferungen = 24;
    // Far larger than the other numbers, so that a total which wrongly includes or omits the
    // investment grants stands out: 105 for the other grants, 405 with them.
    v.sonderpostenInvest = {100, 200};
    for (TAktiva_Passiva* side : {static_cast<TAktiva_Passiva*>(&aktiva), static_cast<TAktiva_Passiva*>(&passiva)})
        for (int i = 0; i < side->Count(); ++i)
            side->Position(i)->StoreFrom(v);
    struct Total {
        int id;
        double value;
    } totals[] = {{0, 1 + 2 + 3}, {4, 5 + 7 + 6 + 4}, {5, 4}, {6, 0}, {11, 8 + 9 + 10 + 11 + 12 + 13 + 14},
                  {13, 9 + 10}, {20, 15 + 16 + 17 + 18 + 19 + 20 + 300}, {21, 15 + 16}, {24, 17 + 18},
                  {27, 19 + 20}, {44, 300}, {35, 22 + 23 + 24}, {39, 0}, {40, 0}, {43, 0}};
    // The two sides are added, so the side that does not have the id must answer 0. Otherwise a
    // total would be off although its own side is right.
    for (const Total& t : totals)
        EXPECT_EQ(aktiva.GetValue(t.id, -1) + passiva.GetValue(t.id, -1), t.value) << "id " << t.id;
    EXPECT_EQ(aktiva.GetSum(), 6 + 22);
    // Equity 8 to 14 gives 77, grants 105 + 300 = 405, provisions 21, and liabilities 22 + 23 + 24
    // = 69.
    EXPECT_EQ(passiva.GetSum(), 77 + 405 + 21 + 69);
}

TEST_F(BilanzPosTest, PerPeriodLinesReadTheirOpeningValueAndSeries)
{
    TUV uv(&m_model);
    FillPosition(uv, [](TBilanzValues& v) {
        v.forderungen = 100;
        v.forderungenWertpapiere.series.at(0).SetItem(0, 40);
        v.forderungenWertpapiere.series.at(0).SetItem(2, 99); // past the series: ignored
    });
    EXPECT_EQ(uv.GetValue(kIdForderungen, -1), 100);
    // Periods count from 0, while -1 asks for the opening value. Period 2 lies behind the
    // two-period horizon and gives 0.
    EXPECT_EQ(uv.GetValue(kIdForderungen, 0), 40);
    EXPECT_EQ(uv.GetValue(kIdForderungen, 1), 0);
    EXPECT_EQ(uv.GetValue(kIdForderungen, 2), 0);
    EXPECT_EQ(Values(uv.GetValueList(kIdForderungen)), (std::vector<double>{40, 0}));
    // Null covers two situations: cash belongs to this position but has no series, and the trade
    // payables on the next line belong to another position.
    EXPECT_EQ(uv.GetValueList(kIdGuthaben), nullptr);
    EXPECT_EQ(uv.GetValueList(kIdLieferungen), nullptr);
}

TEST_F(BilanzPosTest, ShiftingTheHorizonRealignsTheSeries)
{
    // A negative shift drops values at the front and repeats the last one at the end. A positive
    // shift puts zeros in front within the old length, which pushes 9 and 10 out; the growth from
    // 10 to 12 then repeats the 8 that is now last. A shift of 0 cuts off or repeats the last
    // value.
    struct Case {
        const char* name;
        int shift, oldCount, newCount;
        std::vector<double> expected;
    } cases[] = {
        {"two earlier", -2, 10, 10, {3, 4, 5, 6, 7, 8, 9, 10, 10, 10}},
        {"two later, longer", 2, 10, 12, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8}},
        {"shorter", 0, 10, 4, {1, 2, 3, 4}},
        {"longer", 0, 10, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}},
    };
    // Ten values although the model has two periods: the shift has to work from the counts it is
    // given and not from the model's horizon.
    const model::TRealList oneToTen = Series({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAktiva aktiva(&m_model);
        TPassiva passiva(&m_model);
        FillPosition(aktiva.UV(), [&](TBilanzValues& v) {
            v.forderungenWertpapiere.series.at(1) = oneToTen;
            v.wertpapiere = 7;
            v.lager.zugang = oneToTen;
        });
        FillPosition(passiva.VBK(), [&](TBilanzValues& v) { v.tilgungen.series.at(0) = oneToTen; });
        FillPosition(passiva.EK(), [&](TBilanzValues& v) { v.allgRuecklage.zufuehrung = oneToTen; });
        // Old and new count are both passed in, because the order of shifting and resizing decides
        // which value is repeated at the end.
        aktiva.ShiftPeriods(c.shift, c.oldCount, c.newCount);
        passiva.ShiftPeriods(c.shift, c.oldCount, c.newCount);
        EXPECT_EQ(Values(aktiva.UV().GetValueList(kIdWertpapiere)), c.expected);
        EXPECT_EQ(Values(&aktiva.UV().GetLager().Zugang().Values()), c.expected);
        EXPECT_EQ(Values(passiva.VBK().GetValueList(kIdLieferungen)), c.expected);
        // The opening value belongs to no period, so a shift must leave it alone even though its
        // record shares the series' start.
        EXPECT_EQ(aktiva.UV().GetValue(kIdWertpapiere, -1), 7);
        // The equity series stay as they were.
        EXPECT_EQ(Values(&passiva.EK().GetKR().Zufuehrung().Values()), Values(&oneToTen));
    }
}

// The detail dialogs on the lines' parts of the balance's value, answered by
// editors registered as the user interface does.
class BilanzPosEditTest : public BilanzPosTest {
protected:
    // The value of a balance of fresh positions after change.
    TBilanzValues Value(const std::function<void(TBilanzValues&)>& change = {})
    {
        TAktiva aktiva(&m_model);
        TPassiva passiva(&m_model);
        TBilanzValues v;
        for (TAktiva_Passiva* side : {static_cast<TAktiva_Passiva*>(&aktiva), static_cast<TAktiva_Passiva*>(&passiva)})
            for (int i = 0; i < side->Count(); ++i)
                side->Position(i)->ReadInto(v);
        // The default argument is an empty std::function, and calling it would throw
        // std::bad_function_call.
        if (change)
            change(v);
        return v;
    }
    // The editing works on the value and the model's time axis; no position takes part, so the
    // tests look at the value itself afterwards.
    bool EditLine(int id, TBilanzValues& v) { return EditLineValue(id, v, m_model.Time()); }

    platform::ScriptedUiGuard m_ui;
};

TEST_F(BilanzPosEditTest, MovementDialogCopiesBackOnlyWhatChanged)
{
    TBilanzValues v = Value([](TBilanzValues& v) { v.lager.zugang.SetItem(0, 5); });
    const TBilanzValues before = v;
    EXPECT_FALSE(EditLine(kIdErzeugnisse, v)) << "no dialog registered";
    EXPECT_TRUE(v == before);

    // The editor holds both variables by reference. Registered once, it can thus play an unchanged
    // OK, a cancel and a real change, as the test resets them between calls.
    bool ok = true;
    std::function<void(TUVLagerOptions&)> act;
    m_ui->RegisterEditor(QStringLiteral("TUVLagerOptions"), [&](TUVLagerOptions& o) {
        if (act)
            act(o);
        return ok;
    });

    // OK without changes: false, and nothing changed.
    EXPECT_FALSE(EditLine(kIdErzeugnisse, v));
    EXPECT_TRUE(v == before);

    // Cancel after changes: nothing is taken over.
    act = [](TUVLagerOptions& o) { o.ZugangExit(0, 9); };
    ok = false;
    EXPECT_FALSE(EditLine(kIdErzeugnisse, v));
    EXPECT_TRUE(v == before);

    // Only the proceeds changed: only they come back.
    act = [](TUVLagerOptions& o) {
        // The dialog must open with the 5 from the value. A 9 would mean that the cancelled entry
        // from the step before had survived.
        EXPECT_EQ(o.GetZugang().GetItem(0), 5);
        o.ErloesExit(1, 3);
    };
    ok = true;
    EXPECT_TRUE(EditLine(kIdErzeugnisse, v));
    EXPECT_EQ(v.lager.erloes.GetItem(1), 3);
    EXPECT_EQ(v.lager.zugang.GetItem(0), 5);
    EXPECT_TRUE(v.finanz == before.finanz);

    // The financial assets use their own dialog.
    EXPECT_FALSE(EditLine(kIdFinanzanlagen, v));
    m_ui->RegisterEditor(QStringLiteral("TAVFinanzOptions"), [](TAVFinanzOptions& o) {
        o.ZugangExit(0, 4);
        return true;
    });
    EXPECT_TRUE(EditLine(kIdFinanzanlagen, v));
    EXPECT_EQ(v.finanz.zugang.GetItem(0), 4);
    // Tangible assets have no detail dialog, so the call reports no change although editors are
    // registered by now.
    EXPECT_FALSE(EditLine(kIdSachanlagenData, v));
}

TEST_F(BilanzPosEditTest, PeriodValueDialogsStoreTheSeriesBack)
{
    std::vector<QString> captions;
    m_ui->RegisterEditor(QStringLiteral("TBilValues"), [&](TBilValues& values) {
        for (int i = 0; i < values.Count(); ++i) {
            captions.push_back(values.GetCaption(i));
            EXPECT_EQ(values.GetKind(i), 0);
        }
        // Writes to the last series the dialog offers. For the current assets that is the
        // securities' series, index 1; for the liabilities it is their single repayment series.
        values.SetPeriodValue(values.Count() - 1, 1, 6);
        return true;
    });
    TBilanzValues v = Value([](TBilanzValues& v) { v.forderungen = 50; });
    EXPECT_TRUE(EditLine(kIdForderungen, v));
    EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("Forderungseingänge"), QStringLiteral("Wertpapierverkauf")}));
    EXPECT_EQ(v.forderungenWertpapiere.series.at(1).GetItem(1), 6);
    EXPECT_EQ(v.forderungen, 50);

    // The editor appends on every call, so without clearing, the captions of the first dialog
    // would still be in the list.
    captions.clear();
    EXPECT_TRUE(EditLine(kIdKreditinstituteData, v)); // whatever the id
    EXPECT_EQ(captions, std::vector<QString>{QStringLiteral("Tilgungen")});
    EXPECT_EQ(v.tilgungen.series.at(0).GetItem(1), 6);
    EXPECT_FALSE(EditLine(kIdLieferungen, v)) << "the same value again is no change";
}

TEST_F(BilanzPosEditTest, EquityAndProvisionDialogs)
{
    TBilanzValues v = Value([](TBilanzValues& v) {
        v.allgRuecklage.value = 50;
        v.rueckstellungen.value = 80;
    });
    // Releases exactly the opening reserve of 50, which uses up the reserve without exceeding it.
    m_ui->RegisterEditor(QStringLiteral("TEKKapitalRuecklagenOptions"), [](TEKKapitalRuecklagenOptions& o) {
        o.aufloesung.SetItem(1, 50);
        return true;
    });
    // Answers OK without touching anything, so the subscribed capital has to report no change.
    m_ui->RegisterEditor(QStringLiteral("TEKGKOptions"), [](TEKGKOptions&) { return true; });
    EXPECT_FALSE(EditLine(kIdGezeichnetesKapital, v));
    EXPECT_TRUE(EditLine(kIdAllgRuecklage, v));
    EXPECT_EQ(v.allgRuecklage.aufloesung.GetItem(1), 50);
    EXPECT_FALSE(EditLine(kIdGewinnvortrag, v));

    m_ui->RegisterEditor(QStringLiteral("TRSOptions"), [](TRSOptions& o) {
        // The dialog also gets the position's opening value, not just the series. The rate set
        // next is compared later with the same long double literal, so the comparison can be
        // exact.
        EXPECT_EQ(o.value, 80);
        o.aufloesungsRate = 0.1L;
        o.zufuehrung.SetItem(0, 4);
        return true;
    });
    EXPECT_TRUE(EditLine(kIdRSExtra1, v));
    EXPECT_EQ(v.rueckstellungen.aufloesungsRate, 0.1L);
    EXPECT_EQ(v.rueckstellungen.zufuehrung.GetItem(0), 4);
}

// The rules of the detail lines take a disposal up to the stock the
// dialog shows (in 6-byte reals) and refuse a cent more, naming the period.
TEST_F(BilanzPosEditTest, LineRulesAcceptWhatTheStockHoldsAndRefuseMore)
{
    // The stock after the first period is 100.1 + 0.35 = 100.45, rounded to a 6-byte real. Taking
    // the disposal from that displayed figure means it can differ minutely from the exact sum, so
    // the rule has to tolerate the rounding and yet refuse 0.01 more.
    TUVLagerOptions stock(m_model.Time());
    stock.SetValue(100.1L);
    stock.ZugangExit(0, 0.35L);
    // Read after the addition was entered, because the stock depends on it.
    stock.AbgangExit(1, stock.GetStand().GetItem(0));
    TMovementsValue movements{stock.GetValue(), stock.GetZugang(), stock.GetAbgang(), stock.GetErloes()};
    EXPECT_TRUE(TMovements::Check(movements).Ok());
    EXPECT_TRUE(stock.Check().Ok());
    movements.abgang.SetItem(1, movements.abgang.GetItem(1) + 0.01L);
    const TLineResult tooMuch = TMovements::Check(movements);
    // The message counts periods from 1 for the reader, while the field number is the index 1 of
    // the same period.
    EXPECT_EQ(tooMuch.message, QStringLiteral("Der Abgang in Periode 2 ist größer als der Bestand."));
    EXPECT_EQ(tooMuch.field, 1);

    TRSOptions provisions = Value([](TBilanzValues& v) { v.rueckstellungen.value = 80; }).rueckstellungen;
    // The first period releases the whole 80, so even 0.01 in the second is too much: the check
    // follows the running balance and does not compare single releases with the opening value.
    provisions.aufloesung.SetItem(0, 80);
    EXPECT_TRUE(TRS::Check(provisions).Ok());
    provisions.aufloesung.SetItem(1, 0.01L);
    EXPECT_EQ(TRS::Check(provisions).field, 1);
}

// The apportionment of the imputed interest holds a use of its target; the
// standard cost-unit group (id 2) starts with one use.
class BilanzPosUmlageTest : public ::testing::Test {
protected:
    BilanzPosUmlageTest() : m_model(m_folder.Path()) { testsupport::ClearWatchFlags(m_model.Watcher()); }
    // Asks the model anew on each call, so the tests see the group's current count and not a copy.
    int GroupUses() { return m_model.KTGroups().FindGroupeById(2)->GetUseCount(); }

    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
    platform::ScriptedUiGuard m_ui;
};

TEST_F(BilanzPosUmlageTest, CurrentAssetsApportionmentMovesItsUsesWithTheStoredRecord)
{
    TUV uv(&m_model);
    // The later counts only mean something from this starting point, so the test stops here if it
    // is different.
    ASSERT_EQ(GroupUses(), 1);
    const structure::TUmlageInfo toGroup{0, -1, structure::kUmlageKTGroup, 2};
    FillPosition(uv, [&](TBilanzValues& v) { v.zinsen.umlage = toGroup; });
    EXPECT_EQ(uv.GetUmlage(), toGroup);
    // The one use from the start plus the one now held by the stored record.
    EXPECT_EQ(GroupUses(), 2);
    FillPosition(uv, [](TBilanzValues& v) { v.zinsen.umlage = {0, -1, structure::kUmlageNone, -1}; });
    EXPECT_EQ(uv.GetUmlage().kind, structure::kUmlageNone);
    EXPECT_EQ(GroupUses(), 1);

    // A target that does not exist is not stored.
    FillPosition(uv, [](TBilanzValues& v) { v.zinsen.umlage = {0.5L, 12345, structure::kUmlageKTGroup, 999}; });
    EXPECT_EQ(uv.GetUmlage().ktNodeId, -1);
    EXPECT_EQ(uv.GetUmlage().kind, structure::kUmlageNone);
    EXPECT_EQ(uv.GetUmlage().percentage, 0.5L);
    EXPECT_EQ(GroupUses(), 1);
}

TEST_F(BilanzPosUmlageTest, ProvisionsMoveTheirUsesWithTheStoredRecord)
{
    // The provisions keep the apportionment in their own part of the value, so the counting is
    // checked for them separately from the current assets.
    TRS rs(&m_model);
    FillPosition(rs, [](TBilanzValues& v) { v.rueckstellungen.umlage = {0, -1, structure::kUmlageKTGroup, 2}; });
    EXPECT_EQ(rs.GetUmlage().kind, structure::kUmlageKTGroup);
    EXPECT_EQ(GroupUses(), 2);
    // The same record again moves nothing.
    FillPosition(rs, [](TBilanzValues&) {});
    EXPECT_EQ(GroupUses(), 2);
    FillPosition(rs, [](TBilanzValues& v) { v.rueckstellungen.umlage = {0, -1, structure::kUmlageNone, -1}; });
    EXPECT_EQ(GroupUses(), 1);
}

} // namespace
