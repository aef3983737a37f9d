// The items of the opening balance as data: their records and the list
// record with the amounts behind the lists, worked out by hand; damaged
// records that change nothing; the change flags of the setters; the horizon
// shift of the series; the use counts that follow the apportionment record
// through BeginEdit, Commit and Release; Assign and Clone.

#include "balance/bilanzoptions.h"

#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "structure/ktgroups.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>
#include <vector>

namespace {

using namespace balance;
using testsupport::Bytes;
using testsupport::Hex;
using testsupport::Join;
using testsupport::Le32;
using V = std::vector<double>;

// 10-byte extended values: eight mantissa bytes with the integer bit, then
// sign and exponent (bias 16383 = 0x3FFF), little-endian.
const QByteArray kExt0(10, '\0');
// Worked through: the last two bytes read little-endian give 0x3FFD = 16381, and 16381 - 16383 =
// -2. The top mantissa byte 0x80 is the integer bit alone, so the value is 1.0 * 2^-2 = 0.25.
const QByteArray kExt025 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFD, 0x3F});
const QByteArray kExt05 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F});
const QByteArray kExt1 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});
const QByteArray kExt2 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40});
const QByteArray kExt10 = Bytes({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x02, 0x40});   // 1.25 * 2^3
const QByteArray kExt20 = Bytes({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x03, 0x40});   // 1.25 * 2^4
const QByteArray kExt50 = Bytes({0, 0, 0, 0, 0, 0, 0, 0xC8, 0x04, 0x40});   // 1.5625 * 2^5
const QByteArray kExt100 = Bytes({0, 0, 0, 0, 0, 0, 0, 0xC8, 0x05, 0x40});  // 1.5625 * 2^6
const QByteArray kExt200 = Bytes({0, 0, 0, 0, 0, 0, 0, 0xC8, 0x06, 0x40});  // 1.5625 * 2^7
const QByteArray kExt300 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x96, 0x07, 0x40});  // 1.171875 * 2^8
const QByteArray kExt1000 = Bytes({0, 0, 0, 0, 0, 0, 0, 0xFA, 0x08, 0x40}); // 1.953125 * 2^9
// All bits set means the highest exponent with a non-zero fraction, which is a NaN. The damage
// cases put it where a plain number belongs.
const QByteArray kExtNaN(10, char(0xFF));

// Apportionment records: half onto cost unit 7, the rest onto group 2; and
// the empty one.
const QByteArray kUmlageHalf =
    Join({kExt05, Bytes({0, 0}), Le32(7), Bytes({3, 0, 0, 0}), Le32(2)});
// A record is 24 bytes long: 10 for the share, 2 zero bytes, then three fields of 4 bytes. The
// offsets in the damage cases below count on that length. 0xFFFFFFFF is -1 as a signed number and
// stands for no target.
const QByteArray kUmlageEmpty =
    Join({kExt0, Bytes({0, 0}), Le32(0xFFFFFFFF), Bytes({0, 0, 0, 0}), Le32(0xFFFFFFFF)});
// The same four values as in kUmlageHalf, for the setters; change both together or the record
// comparisons fail.
const TUmlageInfo kHalf{0.5L, 7, 3, 2};

// The list gets its full count first and is then filled by index, so an empty vector gives a list
// of count 0.
model::TRealList Series(const V& values)
{
    model::TRealList series(int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        series.SetItem(int(i), values[i]);
    return series;
}

// Narrowed to double so that a whole series can be compared with a literal vector. The numbers
// used with it here are small integers, which double holds exactly.
V Values(const model::TRealList& series)
{
    V values;
    for (int i = 0; i < series.Count(); ++i)
        values.push_back(double(series.GetItem(i)));
    return values;
}

// Takes the base class, so one helper serves the four item classes. The bytes hold no amount
// (Betrag); a test that cares about the amount has to compare it separately.
QByteArray Saved(const TBilanzObject& item)
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    item.SaveToStream(writer);
    return bytes;
}

QByteArray Saved(const TBilanzOptions& options)
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    options.SaveToStream(writer);
    return bytes;
}

// One item of each class, and its record by hand.
std::unique_ptr<TAfaObject> Group()
{
    // Built without a plan model, so cost unit 7 and group 2 need not exist anywhere; the record
    // just carries the numbers.
    auto item = std::make_unique<TAfaObject>(nullptr);
    item->SetName(QStringLiteral("Halle"));
    item->SetUmlage(kHalf);
    item->SetBEAnteil(0.25L);
    item->SetFMRestwert(200);
    item->SetFMSumme(300);
    item->SetRestbuchwert(1000);
    item->GetAbschreibungen() = Series({100, 100});
    item->GetAufloesungen() = Series({20});
    // The amount is deliberately absent from kGroupRecord. It shows up only as the first value of
    // kAmounts, behind the lists.
    item->SetBetrag(2);
    return item;
}
// In order: name length and name, apportionment, share 0.25, FMRestwert 200, FMSumme 300,
// Restbuchwert 1000, then the two series with their counts in front. That makes 111 bytes, of
// which the last 14 are the count and the single value of the second series.
const QByteArray kGroupRecord = Join({Le32(5), "Halle", kUmlageHalf, kExt025, kExt200, kExt300, kExt1000, Le32(2),
                                      kExt100, kExt100, Le32(1), kExt20});

std::unique_ptr<TFMObject> Subsidy()
{
    auto item = std::make_unique<TFMObject>(nullptr);
    item->SetName(QStringLiteral("Zuschüsse"));
    item->SetFMSumme(300);
    item->SetFMRestwert(200);
    // A series of count 0 is written as a bare count, which is why the record below ends with
    // Le32(0) and no values. Note also that this class writes FMSumme before FMRestwert, the
    // reverse of the group record.
    item->GetAufloesungen() = model::TRealList(0);
    return item;
}
// "ü" is 0xFC in Windows-1252.
const QByteArray kSubsidyRecord = Join({Le32(9), Bytes({'Z', 'u', 's', 'c', 'h', 0xFC, 's', 's', 'e'}), kUmlageEmpty,
                                        kExt300, kExt200, Le32(0)});

std::unique_ptr<TBEObject> Contribution()
{
    // No name is set, so the record starts with length 0 and no name bytes. Both residual values
    // come next, and only then the two series, index 0 before index 1.
    auto item = std::make_unique<TBEObject>(nullptr);
    item->SetRestwert(0, 100);
    item->SetRestwert(1, 50);
    *item->GetAufloesungen(0) = Series({10});
    *item->GetAufloesungen(1) = model::TRealList(0);
    item->SetBetrag(1);
    return item;
}
const QByteArray kContributionRecord = Join({Le32(0), kUmlageEmpty, kExt100, kExt50, Le32(1), kExt10, Le32(0)});

std::unique_ptr<TKreditObject> Loan()
{
    auto item = std::make_unique<TKreditObject>(nullptr);
    item->SetName(QStringLiteral("Bank"));
    // Remaining debt and amount are both 1000, but they are stored apart: the 1000 in kLoanRecord
    // is the debt, and the amount goes behind the lists.
    item->SetRestschuld(1000);
    item->GetTilgungen() = Series({100});
    item->GetZinsen() = Series({50, 20});
    item->SetBetrag(1000);
    return item;
}
const QByteArray kLoanRecord =
    Join({Le32(4), "Bank", kUmlageEmpty, kExt1000, Le32(1), kExt100, Le32(2), kExt50, kExt20});

// The three items above in lists 0, 1 and 3, and their whole record with the
// amounts 2, 1, 1000 behind the lists.
void Fill(TBilanzOptions& options)
{
    // List 2 is left empty on purpose. It appears in the record as an item count of 0 and
    // contributes no value to the amounts.
    options.List(0).Add(Group());
    options.List(1).Add(Contribution());
    options.List(3).Add(Loan());
}
// The first number is the count of lists, 4. Each list then has its own item count followed
// directly by that many item records, with no length or class mark, so the position of a list
// alone decides which class is read.
const QByteArray kListsRecord = Join({Le32(4), Le32(1), kGroupRecord, Le32(1), kContributionRecord, Le32(0), Le32(1),
                                      kLoanRecord});
// A mark of four bytes, then one extended value per item in list order: 4 + 3 * 10 = 34 bytes.
// Nothing in it says which item a value belongs to, so the order must match the lists.
const QByteArray kAmounts = Join({Bytes({'G', 'R', 'T', 'B'}), kExt2, kExt1, kExt1000});

// ------------------------------------------------------------ records

TEST(BilanzOptionsRecord, ItemsAsWorkedOutByHand)
{
    // Pairs the two ways to get an item: make builds it through the setters, read through the
    // constructor that takes a reader. Both must lead to the same record.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TBilanzObjectEx>()> make;
        QByteArray record;
        std::function<std::unique_ptr<TBilanzObjectEx>(platform::BinaryReader&)> read;
    };
    const Case cases[] = {
        {"old-asset group", [] { return Group(); }, kGroupRecord,
         [](platform::BinaryReader& r) { return std::make_unique<TAfaObject>(nullptr, r); }},
        {"subsidy", [] { return Subsidy(); }, kSubsidyRecord,
         [](platform::BinaryReader& r) { return std::make_unique<TFMObject>(nullptr, r); }},
        {"contribution", [] { return Contribution(); }, kContributionRecord,
         [](platform::BinaryReader& r) { return std::make_unique<TBEObject>(nullptr, r); }},
        {"loan", [] { return Loan(); }, kLoanRecord,
         [](platform::BinaryReader& r) { return std::make_unique<TKreditObject>(nullptr, r); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = c.make();
        EXPECT_EQ(Hex(Saved(*made)), Hex(c.record));

        // Reads the bytes worked out by hand, not those just saved; otherwise the same mistake in
        // writer and reader would cancel out unnoticed.
        platform::BinaryReader reader(c.record);
        const auto read = c.read(reader);
        // The constructor must consume its record to the last byte. Since items follow each other
        // without separators, one byte too few or too many would shift all that comes after.
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_EQ(Hex(Saved(*read)), Hex(c.record));
        EXPECT_EQ(read->GetName(), made->GetName());
        EXPECT_EQ(read->GetUmlage(), made->GetUmlage());
        // Amount and committed record are no part of it; a read item is unchanged.
        EXPECT_EQ(double(read->GetBetrag()), 0);
        EXPECT_EQ(read->GetCommittedUmlage(), kEmptyUmlage);
    }

    // Reads the values through the getters, because equal bytes alone would not show that index 0
    // and index 1 are kept apart.
    platform::BinaryReader reader(kContributionRecord);
    const TBEObject contribution(nullptr, reader);
    EXPECT_EQ(double(contribution.GetRestwert(1)), 50);
    EXPECT_EQ(V(Values(*contribution.GetAufloesungen(0))), (V{10}));
    // A series of count 0 is empty, and every period of it reads 0.
    EXPECT_EQ(contribution.GetAufloesungen(1)->Count(), 0);
    EXPECT_EQ(double(contribution.GetAufloesungen(1)->GetItem(3)), 0);

    // A name length below 0 is an empty name.
    const QByteArray negativeName = Join({Le32(0xFFFFFFFF), kContributionRecord.mid(4)});
    platform::BinaryReader negative(negativeName);
    EXPECT_EQ(TBEObject(nullptr, negative).GetName(), QString());
}

TEST(BilanzOptionsRecord, AmountsFollowTheLists)
{
    TBilanzOptions options(nullptr);
    Fill(options);
    EXPECT_EQ(Hex(Saved(options)), Hex(kListsRecord + kAmounts));

    TBilanzOptions loaded(nullptr);
    platform::BinaryReader reader(kListsRecord + kAmounts);
    loaded.LoadFromStream(reader);
    EXPECT_TRUE(reader.AtEnd());
    // The sizes are asserted, not just expected, because the lines below index into the lists.
    ASSERT_EQ(loaded.AfaObjects().size(), 1u);
    ASSERT_EQ(loaded.BEObjects().size(), 1u);
    EXPECT_TRUE(loaded.FMObjects().empty());
    ASSERT_EQ(loaded.KreditObjects().size(), 1u);
    EXPECT_EQ(double(loaded.AfaObjects()[0]->GetBetrag()), 2);
    EXPECT_EQ(double(loaded.BEObjects()[0]->GetBetrag()), 1);
    EXPECT_EQ(double(loaded.KreditObjects()[0]->GetBetrag()), 1000);
    EXPECT_EQ(loaded.AfaNames(), QStringList{QStringLiteral("Halle")});
    EXPECT_EQ(loaded.KreditNames(), QStringList{QStringLiteral("Bank")});
    // Saving what was loaded must give the same bytes again, amounts included.
    EXPECT_EQ(Hex(Saved(loaded)), Hex(kListsRecord + kAmounts));
}

// Records of older writers end with the lists: every amount is 0. A mark
// without one amount per item, or other bytes, are not taken, and the reader
// stands where the lists ended.
TEST(BilanzOptionsRecord, WithoutAmountsEveryBetragIsZero)
{
    // tail is what stands behind complete lists. In the third case the length is right and only
    // the mark differs. In the last one the first amount, 2, is a valid number, yet it must not be
    // kept once the second turns out to be a NaN: the amounts are taken all together or not at
    // all.
    struct Case {
        const char* name;
        QByteArray tail;
    };
    const Case cases[] = {
        {"no trailer", QByteArray()},
        {"one amount short", kAmounts.left(kAmounts.size() - 10)},
        {"something else", Join({Le32(0x12345678), kExt2, kExt1, kExt1000})},
        {"amount no number", Join({Bytes({'G', 'R', 'T', 'B'}), kExt2, kExtNaN, kExt1000})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBilanzOptions options(nullptr);
        platform::BinaryReader reader(kListsRecord + c.tail);
        options.LoadFromStream(reader);
        // A tail that is not taken must not be consumed either, so the position goes back to the
        // end of the lists even when the mark matched.
        EXPECT_EQ(reader.Pos(), kListsRecord.size());
        ASSERT_EQ(options.AfaObjects().size(), 1u);
        EXPECT_EQ(double(options.AfaObjects()[0]->GetBetrag()), 0);
        EXPECT_EQ(double(options.BEObjects()[0]->GetBetrag()), 0);
        EXPECT_EQ(double(options.KreditObjects()[0]->GetBetrag()), 0);
        // The items themselves are loaded in full; a rejected tail costs only the amounts.
        EXPECT_EQ(double(options.AfaObjects()[0]->GetRestbuchwert()), 1000);
    }

    // Fewer lists: the others stay empty.
    TBilanzOptions two(nullptr);
    // Filled beforehand, so the load has something to replace. List 0 is emptied by its count of
    // 0, and list 3, which a record of two lists does not mention, must lose its loan as well.
    Fill(two);
    platform::BinaryReader reader(Join({Le32(2), Le32(0), Le32(1), kContributionRecord}));
    two.LoadFromStream(reader);
    EXPECT_TRUE(two.AfaObjects().empty());
    EXPECT_EQ(two.BEObjects().size(), 1u);
    EXPECT_TRUE(two.KreditObjects().empty());
}

TEST(BilanzOptionsRecord, DamageChangesNothing)
{
    // One list with one item: the start of a sound record, so that the cases using it fail inside
    // the item and not before it.
    const QByteArray groupList = Join({Le32(1), Le32(1)});
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Offsets into kGroupRecord: left(20) stops inside the apportionment, which covers bytes 9 to
    // 32. Dropping 14 bytes removes the last series with its count, so that a wrong count can be
    // put in front of kExt20: -1, or 2 with bytes for one value only. Dropping 10 removes just
    // that value. The last case keeps 4 + 5 + 24 + 10 = 43 bytes, puts a NaN in place of
    // FMRestwert and goes on at byte 53.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"five lists", Join({Le32(5), Le32(0), Le32(0), Le32(0), Le32(0), Le32(0)})},
        {"list count below 0", Le32(0xFFFFFFFF)},
        {"item count below 0", Join({Le32(1), Le32(0xFFFFFFFF)})},
        {"more items than bytes", Join({Le32(1), Le32(0x7FFFFFFF), kGroupRecord})},
        {"list ends early", Join({Le32(2), Le32(0)})},
        {"name beyond the record", Join({groupList, Le32(500), kGroupRecord.mid(4)})},
        {"record cut in the head", groupList + kGroupRecord.left(20)},
        {"record cut in a series", groupList + kGroupRecord.left(kGroupRecord.size() - 1)},
        {"series count below 0",
         Join({groupList, kGroupRecord.left(kGroupRecord.size() - 14), Le32(0xFFFFFFFF), kExt20})},
        {"series count beyond the bytes",
         Join({groupList, kGroupRecord.left(kGroupRecord.size() - 14), Le32(2), kExt20})},
        {"series value no number",
         Join({groupList, kGroupRecord.left(kGroupRecord.size() - 10), kExtNaN})},
        {"amount no number", Join({groupList, kGroupRecord.left(4 + 5 + 24 + 10), kExtNaN,
                                   kGroupRecord.mid(4 + 5 + 24 + 20)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBilanzOptions options(nullptr);
        // The options start with content, so a load that clears or replaces lists before it has
        // read everything would be noticed.
        Fill(options);
        platform::BinaryReader reader(c.bytes);
        try {
            options.LoadFromStream(reader);
            ADD_FAILURE() << "loaded";
        } catch (const platform::EInOutError& e) {
            // Whatever the damage, the caller sees one kind of error with one text, so it needs no
            // distinction between cases.
            EXPECT_EQ(e.Message(), platform::ReadErrorText());
        }
        // Compares the lists and the amounts as they were before the failed load. Reading
        // therefore has to finish completely before anything is taken over.
        EXPECT_EQ(Hex(Saved(options)), Hex(kListsRecord + kAmounts));
    }
}

// ------------------------------------------------------------ the edit

// A contribution's residual values have the indexes 0 and 1; another index
// changes nothing and reads 0.
TEST(BilanzOptionsItems, ContributionResidualOutsideItsIndexesIsIgnored)
{
    auto contribution = Contribution();
    contribution->SetRestwert(1, 7);
    contribution->SetRestwert(2, 7);
    EXPECT_EQ(double(contribution->GetRestwert(1)), 7);
    EXPECT_EQ(double(contribution->GetRestwert(2)), 0);
    // The series getter answers an unknown index with a null pointer, not with an empty series, so
    // callers with a variable index must check before they dereference.
    EXPECT_EQ(contribution->GetAufloesungen(2), nullptr);
}

// Clone copies everything the record holds and the amount; Assign from an
// item of another class takes only name, record and amount.
TEST(BilanzOptionsItems, AssignAndClone)
{
    // Held by the common base class, so Clone is called without knowing the concrete class, as a
    // list of mixed items would do.
    const std::unique_ptr<TBilanzObjectEx> originals[] = {Group(), Subsidy(), Contribution(), Loan()};
    for (const auto& original : originals) {
        const auto copy = original->Clone();
        // typeid of a dereferenced pointer gives the dynamic class. A Clone that copied only the
        // base part would fail here.
        EXPECT_EQ(typeid(*copy), typeid(*original));
        EXPECT_EQ(Hex(Saved(*copy)), Hex(Saved(*original)));
        EXPECT_EQ(double(copy->GetBetrag()), double(original->GetBetrag()));
    }

    TKreditObject loan(nullptr);
    loan.SetRestschuld(77);
    // The group is a temporary that dies at the end of this statement, so the checks below also
    // rely on Assign having copied the values.
    loan.Assign(*Group());
    EXPECT_EQ(loan.GetName(), QStringLiteral("Halle"));
    EXPECT_EQ(loan.GetUmlage(), kHalf);
    EXPECT_EQ(double(loan.GetBetrag()), 2);
    // A group has no remaining debt to offer, so the loan keeps its own 77.
    EXPECT_EQ(double(loan.GetRestschuld()), 77);
}

TEST(BilanzOptionsItems, ListsTakeOnlyTheirClass)
{
    TBilanzOptions options(nullptr);
    // Counts the lists, not the items: it is 4 although nothing has been added. Valid list indexes
    // are therefore 0 to 3.
    EXPECT_EQ(options.Count(), 4);
    EXPECT_THROW(options.List(0).Add(Loan()), std::invalid_argument);
    EXPECT_THROW(options.List(4), std::out_of_range);
    options.List(3).Add(Loan());
    // The first item fits list 3 and the second does not. Replace refuses the vector with an
    // exception, and the list still holds one item.
    std::vector<std::unique_ptr<TBilanzObjectEx>> mixed;
    mixed.push_back(Loan());
    mixed.push_back(Group());
    EXPECT_THROW(options.List(3).Replace(std::move(mixed)), std::invalid_argument);
    EXPECT_EQ(options.List(3).Count(), 1);
    // NewItem and Accepts must agree on the class of every list; otherwise a fresh item could not
    // be added to the list it was made for.
    for (int l = 0; l < 4; ++l)
        EXPECT_TRUE(options.List(l).Accepts(*options.NewItem(l)));
    options.Clear();
    EXPECT_EQ(options.List(3).Count(), 0);
}

// A negative shift repeats the last kept value into the vacated periods, a
// positive one fills 0; growing repeats the value of the last old period.
TEST(BilanzOptionsItems, ShiftPeriodsOfEverySeries)
{
    // The shift is applied within the old count first, and the length changes afterwards. Shift 1
    // from 5 to 6 periods: 1 2 3 4 5 becomes 0 1 2 3 4, the 5 drops out, and the new sixth period
    // repeats the 4. Shift -1 from 5 to 7: 2 3 4 5 5, then two more 5s.
    struct Case {
        int shift, oldCount, newCount;
        V expected;
    };
    const Case cases[] = {
        {-2, 5, 5, {3, 4, 5, 5, 5}},
        {2, 5, 5, {0, 0, 1, 2, 3}},
        {0, 5, 7, {1, 2, 3, 4, 5, 5, 5}},
        {0, 5, 3, {1, 2, 3}},
        {-1, 5, 7, {2, 3, 4, 5, 5, 5, 5}},
        {1, 5, 6, {0, 1, 2, 3, 4, 4}},
    };
    const V base{1, 2, 3, 4, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.shift << ", " << c.oldCount << " -> " << c.newCount);
        TBilanzOptions options(nullptr);
        auto group = std::make_unique<TAfaObject>(nullptr);
        group->GetAbschreibungen() = Series(base);
        group->GetAufloesungen() = Series(base);
        auto contribution = std::make_unique<TBEObject>(nullptr);
        *contribution->GetAufloesungen(0) = Series(base);
        *contribution->GetAufloesungen(1) = Series(base);
        auto subsidy = std::make_unique<TFMObject>(nullptr);
        subsidy->GetAufloesungen() = Series(base);
        auto loan = std::make_unique<TKreditObject>(nullptr);
        loan->GetTilgungen() = Series(base);
        loan->GetZinsen() = Series(base);
        // The addresses must be collected before the items are moved into the lists, since the
        // unique_ptrs are null afterwards. They stay valid because moving a unique_ptr leaves the
        // object where it is, and because ShiftPeriods changes the series inside the items without
        // replacing the items.
        const std::vector<const model::TRealList*> series = {
            &group->GetAbschreibungen(), &group->GetAufloesungen(), contribution->GetAufloesungen(0),
            contribution->GetAufloesungen(1), &subsidy->GetAufloesungen(), &loan->GetTilgungen(), &loan->GetZinsen()};
        options.List(0).Add(std::move(group));
        options.List(1).Add(std::move(contribution));
        options.List(2).Add(std::move(subsidy));
        options.List(3).Add(std::move(loan));
        options.ShiftPeriods(c.shift, c.oldCount, c.newCount);
        for (const model::TRealList* s : series)
            EXPECT_EQ(Values(*s), c.expected);
    }
}

// ------------------------------------------------------------ use counts

class BilanzOptionsUseTest : public ::testing::Test {
protected:
    BilanzOptionsUseTest() : m_model(m_folder.Path())
    {
        // Adds two cost units of its own under the root and keeps their ids, because the
        // apportionment record names its targets by id and not by node.
        structure::TStrukt& units = m_model.Strukt(structure::StructureKind::KT);
        m_unit = structure::NodeDataOf(units.AddChildNode(units.Root(), QStringLiteral("Produkt")))->GetId();
        m_other = structure::NodeDataOf(units.AddChildNode(units.Root(), QStringLiteral("Dienst")))->GetId();
    }

    int NodeUses(std::int32_t id) const
    {
        // Looks the node up again on each call, so the current count is read. The id must exist,
        // as the result is not checked for null.
        const model::TNode* node = m_model.Strukt(structure::StructureKind::KT).FindNodeById(id);
        return structure::NodeDataOf(node)->GetUseCount();
    }
    int GroupUses() { return m_model.KTGroups().FindGroupeById(2)->GetUseCount(); }

    // The folder is declared before the model, so it is created first and removed last; the model
    // is built on its path.
    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
    std::int32_t m_unit = -1;
    std::int32_t m_other = -1;
};

// Commit moves the uses from the committed record to the current one;
// Release gives the committed ones back; a target that is gone drops out of
// the record.
TEST_F(BilanzOptionsUseTest, CommitMovesUsesAndReleaseGivesThemBack)
{
    // Taken as a starting point, since the group belongs to the model and may already have uses.
    // The units are new, so their counts are checked as absolute numbers.
    const int groupUses = GroupUses();
    TAfaObject item(&m_model);
    item.BeginEdit();
    // The third value tells what the fourth one points to. With 3 it is a group, here group 2;
    // with 1, as further down, it is a cost unit. Commit books one use for the unit and one for
    // the rest's target.
    item.SetUmlage({0.5L, m_unit, 3, 2});
    item.Commit();
    EXPECT_EQ(NodeUses(m_unit), 1);
    EXPECT_EQ(GroupUses(), groupUses + 1);
    EXPECT_EQ(item.GetCommittedUmlage(), item.GetUmlage());

    // An equal record moves nothing.
    item.BeginEdit();
    item.Commit();
    EXPECT_EQ(NodeUses(m_unit), 1);

    // Traced: the old record gives back one use of m_unit and one of the group, then the new one
    // takes m_other as target and m_unit for the rest. m_unit thus ends at 1 - 1 + 1 = 1.
    item.BeginEdit();
    item.SetUmlage({0.5L, m_other, 1, m_unit});
    item.Commit();
    EXPECT_EQ(NodeUses(m_other), 1);
    EXPECT_EQ(NodeUses(m_unit), 1); // now the rest's target
    EXPECT_EQ(GroupUses(), groupUses);

    // A clone edited in the dialog and deleted there gives its committed uses back.
    auto clone = item.Clone();
    // Cloning itself books no use: both counts stand at 1, and a single Release takes them to 0
    // while the original still exists. Original and clone share one booking, so only one of them
    // may give it back.
    clone->BeginEdit();
    clone->Release();
    EXPECT_EQ(NodeUses(m_other), 0);
    EXPECT_EQ(NodeUses(m_unit), 0);

    TKreditObject gone(&m_model);
    gone.BeginEdit();
    // Neither a unit nor a group has this id. Commit sets the unit to -1 and the kind of the rest
    // to 0, which switches the rest off; its id stays in the record but no longer has a meaning.
    gone.SetUmlage({0.5L, 987654, 3, 987654});
    gone.Commit();
    EXPECT_EQ(gone.GetUmlage(), (TUmlageInfo{0.5L, -1, 0, 987654}));
}

} // namespace

// The items dialog's value: applied, new items take their uses and the items
// they replace give theirs back, so a list applied again unchanged, an item
// moved to another target and an item deleted leave every count right. A
// renamed item marks the data only.
TEST_F(BilanzOptionsUseTest, AppliedValueMovesTheUsesOnce)
{
    // Building the fixture has already changed the model, so the flags are cleared to see only
    // what Apply raises.
    testsupport::ClearWatchFlags(m_model.Watcher());
    TBilanzOptions items(&m_model);
    // The value is detached from the items: edits to it have no effect until Apply is called.
    TBilanzOptions::TValue value = items.Values();
    TBilanzItemValue group = items.NewItemValue(0);
    group.name = QStringLiteral("Maschinen");
    // Kind 0 with id -1 gives the rest no target, so only m_unit is counted.
    group.umlage = {0.5L, m_unit, 0, -1};
    value.lists[0].push_back(group);
    ASSERT_TRUE(items.Apply(value).changed);
    EXPECT_EQ(NodeUses(m_unit), 1);
    EXPECT_EQ(m_model.Watcher().Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);

    // Cleared again, because the recalculation flag from the first Apply would otherwise hide
    // whether the rename raises it.
    testsupport::ClearWatchFlags(m_model.Watcher());
    value = items.Values();
    value.lists[0][0].name = QStringLiteral("Anlagen");
    ASSERT_TRUE(items.Apply(value).changed);
    // The count stays at 1 because the item replaced gives back its use and the new one takes it.
    // Doing only one of the two would give 2 or 0.
    EXPECT_EQ(NodeUses(m_unit), 1);
    EXPECT_EQ(m_model.Watcher().Flags(), shell::TWatchIt::kDataChanged);

    // Goes on with the value from the last Apply without fetching a new one; after a successful
    // Apply it still matches the items.
    value.lists[0][0].umlage = {0.5L, m_other, 0, -1};
    ASSERT_TRUE(items.Apply(value).changed);
    EXPECT_EQ(NodeUses(m_unit), 0);
    EXPECT_EQ(NodeUses(m_other), 1);

    // A deleted item is simply absent from the value, so Apply has to release the uses of items
    // that have no counterpart in it.
    value.lists[0].clear();
    ASSERT_TRUE(items.Apply(value).changed);
    EXPECT_EQ(NodeUses(m_other), 0);
    EXPECT_EQ(items.List(0).Count(), 0);
}

// The rules: a name, no negative amount, a contribution share from 0 to
// 100 %; the answer names list, item and field, and nothing changes.
TEST_F(BilanzOptionsUseTest, ApplyRefusesABrokenRuleAndChangesNothing)
{
    TBilanzOptions items(&m_model);
    TBilanzOptions::TValue good = items.Values();
    // One named item for each list, with the other fields as NewItemValue supplies them. It is the
    // valid base from which the cases depart.
    for (int list = 0; list < TBilanzOptions::kListCount; ++list) {
        TBilanzItemValue item = items.NewItemValue(list);
        item.name = QStringLiteral("Posten");
        good.lists[std::size_t(list)].push_back(item);
    }
    // breakIt spoils a single field, and field is the one the answer must name. The share is a
    // fraction, so 1.01 means 101 %, just past the upper limit; -0.01 lies just below the lower
    // limit for amounts.
    struct Case {
        const char* name;
        int list;
        std::function<void(TBilanzItemValue&)> breakIt;
        TBilanzItemField field;
    } cases[] = {
        {"blank name", 3, [](TBilanzItemValue& v) { v.name = QStringLiteral("  "); }, TBilanzItemField::Name},
        {"negative cost", 0, [](TBilanzItemValue& v) { v.betrag = -1; }, TBilanzItemField::Betrag},
        {"negative subsidy", 2, [](TBilanzItemValue& v) { v.fmRestwert = -0.01L; }, TBilanzItemField::FMRestwert},
        {"negative residual", 1, [](TBilanzItemValue& v) { v.restwert[1] = -3; }, TBilanzItemField::Restwert1},
        {"share above 100 %", 0, [](TBilanzItemValue& v) { v.beAnteil = 1.01L; }, TBilanzItemField::BEAnteil},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that faults do not add up and the reported field is
        // certain.
        TBilanzOptions::TValue broken = good;
        c.breakIt(broken.lists[std::size_t(c.list)][0]);
        const TBilanzOptions::TResult result = items.Apply(broken);
        EXPECT_FALSE(result.message.isEmpty());
        EXPECT_EQ(result.field.list, c.list);
        EXPECT_EQ(result.field.item, 0);
        EXPECT_EQ(result.field.field, c.field);
        // Nothing has been applied successfully yet, so the list must still be empty.
        EXPECT_EQ(items.List(c.list).Count(), 0);
    }
    // Without a model Apply refuses even a valid value, and reports it through its own member and
    // not as a broken rule.
    EXPECT_TRUE(TBilanzOptions(nullptr).Apply(good).refused) << "no project to change";
    // The same base is accepted once nothing is spoiled, so the refusals above came from the one
    // changed field. Reading the values back must then give exactly what was applied.
    EXPECT_TRUE(items.Apply(good).changed);
    EXPECT_TRUE(items.Values() == good);
}
