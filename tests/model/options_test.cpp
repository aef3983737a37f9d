/*
 * Pins down, byte for byte, how option objects travel to and from OPTIONS.OPT and OPTIONS.VAR, and
 * how their setters report a change. Two small option classes supply payloads of fixed and of
 * variable size, and hand-built byte arrays stand in for good and damaged files. In OPTIONS.OPT a
 * count and a table of offsets lead to the sections, so the order of registration decides which
 * section belongs to which object. OPTIONS.VAR holds bare sections that are told apart by their
 * tags. A section that cannot be read puts its object back to its defaults, so the damage tests
 * first store other values.
 */
#include "model/options.h"
#include "model/projectversion.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>

using namespace model;
using testsupport::Bytes;
using testsupport::Le32;
using testsupport::ShortStringBlock;
using testsupport::Hex;

namespace {

// Two tiny option objects. A: int32 value, uint16 code (6 bytes).
// B: a text as int32 length and Windows-1252 bytes.
class TTestA final : public TOptionObject {
public:
    // The body runs after the member initializers, so a new object holds 7 and 3, not 0 and 0. The
    // base constructor could not make this call itself: during its run a virtual call does not yet
    // reach the derived class.
    explicit TTestA(shell::TWatchIt& watcher) : TOptionObject(watcher) { SetDefaults(); }
    QString GetTag() const override { return QStringLiteral("TTestA"); }
    void SetDefaults() override
    {
        value = 7;
        code = 3;
    }
    std::int32_t value = 0;
    std::uint16_t code = 0;

    // Both setters leave the work to Store, which ignores an equal value and a write-protected
    // watcher. Without a kind it reports recalculation and changed data; SetCode passes DataOnly
    // and reports changed data alone.
    void SetValue(std::int32_t v) { Store(value, v); }
    void SetCode(std::uint16_t c) { Store(code, c, shell::ChangeKind::DataOnly); }

protected:
    void WritePayload(platform::BinaryWriter& w) const override
    {
        // Order and widths must mirror ReadPayload: four bytes, then two, lowest byte first. That
        // is why 0x01020304 and 0x0506 appear in kPayloadA as 04 03 02 01 06 05.
        w.WriteI32(value);
        w.WriteU16(code);
    }
    void ReadPayload(platform::BinaryReader& r) override
    {
        value = r.ReadI32();
        code = r.ReadU16();
    }
};

class TTestB final : public TOptionObject {
public:
    explicit TTestB(shell::TWatchIt& watcher) : TOptionObject(watcher) { SetDefaults(); }
    QString GetTag() const override { return QStringLiteral("TTestB"); }
    void SetDefaults() override { name = QStringLiteral("leer"); }
    QString name;

protected:
    void WritePayload(platform::BinaryWriter& w) const override { w.WriteLongString(name); }
    // The length comes from the file itself, so a damaged one can be negative or point past the
    // section. Either must fail this object alone.
    void ReadPayload(platform::BinaryReader& r) override { name = r.ReadLongString(); }
};

// Payloads: A with value 0x01020304 and code 0x0506, B with "Zäh".
const QByteArray kPayloadA = Bytes({0x04, 0x03, 0x02, 0x01, 0x06, 0x05});
// The length counts encoded bytes. In Windows-1252 the ä is the single byte E4, so "Zäh" has
// length 3; in UTF-8 it would take 4.
const QByteArray kPayloadB = Bytes({0x03, 0x00, 0x00, 0x00, 0x5A, 0xE4, 0x68});

// "OPTIONS.OPT" from its sections: count, offsets as laid out, sections.
QByteArray OptFile(const std::vector<QByteArray>& sections)
{
    const auto n = static_cast<std::int32_t>(sections.size());
    QByteArray out = Le32(n);
    // The first section starts right behind the count and the table: 4 + 4 * 2 = 12 for two
    // sections. Each further offset adds the size of the section before it, so an overlong or
    // short section still gives a correct table.
    std::int32_t offset = 4 + 4 * n;
    for (const auto& s : sections) {
        out += Le32(offset);
        offset += static_cast<std::int32_t>(s.size());
    }
    for (const auto& s : sections)
        out += s;
    return out;
}

// Gives each test a fresh folder and a list with A in slot 0 and B in slot 1. Members are
// initialized in the order of their declaration, so watcher must stand before list, and list
// before the references a and b, which are bound to what Register returns.
class OptionListTest : public ::testing::Test {
protected:
    OptionListTest()
        : a(list.Register<TTestA>()), b(list.Register<TTestB>())
    {
        list.SetFolder(folder.Path());
    }

    // Values that are neither the defaults nor the file's.
    void Scribble()
    {
        a.value = -1;
        a.code = 99;
        b.name = QStringLiteral("alt");
    }

    testsupport::TempFolder folder;
    shell::TWatchIt watcher;
    TOptionList list{watcher};
    TTestA& a;
    TTestB& b;
};

} // namespace

TEST_F(OptionListTest, WritesTheHandWorkedFile)
{
    a.value = 0x01020304;
    a.code = 0x0506;
    b.name = QString::fromUtf8("Zäh");
    list.SaveToFile();

    // N = 2; A at 12; B at 12 + 256 + 6 = 274 (0x112).
    const QByteArray expected = Bytes({0x02, 0, 0, 0, 0x0C, 0, 0, 0, 0x12, 0x01, 0, 0})
        + ShortStringBlock("TTestA") + kPayloadA + ShortStringBlock("TTestB") + kPayloadB;
    EXPECT_EQ(Hex(testsupport::ReadAll(folder.File("OPTIONS.OPT"))), Hex(expected));
    EXPECT_EQ(list.GetFileName(), folder.File("OPTIONS.OPT"));
}

TEST_F(OptionListTest, ReadsTheHandWorkedFile)
{
    testsupport::WriteAll(folder.File("OPTIONS.OPT"),
                          OptFile({ShortStringBlock("TTestA") + kPayloadA, ShortStringBlock("TTestB") + kPayloadB}));
    Scribble();
    list.LoadFromFile(kCurrentFormatVersion);
    EXPECT_EQ(a.value, 0x01020304);
    EXPECT_EQ(a.code, 0x0506);
    EXPECT_EQ(b.name, QString::fromUtf8("Zäh"));
}

// Damage to one section must neither raise an error nor reach the other object. LoadFromBytes
// returns normally for every case here, and the two objects are judged separately.
TEST_F(OptionListTest, EachSectionFailsOnItsOwn)
{
    const QByteArray goodA = ShortStringBlock("TTestA") + kPayloadA;
    const QByteArray goodB = ShortStringBlock("TTestB") + kPayloadB;
    QByteArray farOffset = OptFile({goodA, goodB});
    // Bytes 0 to 3 are the count, so this replaces the first offset only. The entry for B at byte
    // 8 stays right, and B must still load.
    farOffset.replace(4, 4, Le32(99999));

    struct Case {
        const char* what;
        QByteArray file;
        bool aLoads;
        bool bLoads; // otherwise the object is at its defaults
    };
    // Sections are matched by slot and then checked by tag. With B and A swapped, slot 0 holds
    // "TTestB" and slot 1 "TTestA", so both tags disagree and both objects fall back to their
    // defaults. Surplus bytes after a complete payload do no harm. The tag comparison includes the
    // length byte: 5 in front of the characters "TTestA" is a mismatch.
    const Case cases[] = {
        {"fewer records than objects", OptFile({goodA}), true, false},
        {"foreign first section", OptFile({ShortStringBlock("TFremd") + kPayloadA, goodB}), false, true},
        // A's payload is 2 bytes short: A must not borrow B's bytes, B is still found.
        {"short first section", OptFile({ShortStringBlock("TTestA") + kPayloadA.left(4), goodB}), false, true},
        {"long first section", OptFile({goodA + QByteArray(10, 'x'), goodB}), true, true},
        {"length byte differs, characters agree",
         OptFile({ShortStringBlock("TTestA", 5) + kPayloadA, goodB}), false, true},
        {"objects written in another order", OptFile({goodB, goodA}), false, false},
        {"offset beyond the file", farOffset, false, true},
        {"offset into the table", [&] {
             QByteArray f = OptFile({goodA, goodB});
             // Offset 4 is where the table itself begins. It lies inside the file, so a check
             // against the file size alone would accept it; the bytes found there are no tag block
             // for A.
             f.replace(4, 4, Le32(4));
             return f;
         }(), false, true},
        {"text length past the section",
         OptFile({goodA, ShortStringBlock("TTestB") + Bytes({0x08, 0, 0, 0, 0x5A, 0xE4, 0x68})}), true, false},
        {"negative text length",
         OptFile({goodA, ShortStringBlock("TTestB") + Bytes({0xFF, 0xFF, 0xFF, 0xFF})}), true, false},
        {"tag block cut short", OptFile({goodA, ShortStringBlock("TTestB").left(100)}), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share the same two objects. Without new values in each round, a result left by
        // the case before could pass for a successful load or a reset.
        Scribble();
        list.LoadFromBytes(c.file, kCurrentFormatVersion);
        EXPECT_EQ(a.value, c.aLoads ? 0x01020304 : 7);
        EXPECT_EQ(a.code, c.aLoads ? 0x0506 : 3);
        EXPECT_EQ(b.name, c.bLoads ? QString::fromUtf8("Zäh") : QStringLiteral("leer"));
    }
}

// A bad header is treated differently from a bad section: it raises, and the objects keep even the
// scribbled values instead of going to their defaults. The count and the whole table must
// therefore be checked before the first object is touched.
TEST_F(OptionListTest, UnreadableHeaderRaisesAndChangesNothing)
{
    EXPECT_THROW(list.LoadFromFile(kCurrentFormatVersion), platform::EInOutError) << "missing file";

    const QByteArray cases[] = {
        QByteArray(),
        Bytes({0x02, 0, 0}),
        Bytes({0x03, 0, 0, 0, 0x10, 0, 0, 0, 0x10, 0, 0, 0}), // three offsets announced, two there
        Bytes({0xFF, 0xFF, 0xFF, 0xFF}),                      // negative count
        Bytes({0xFF, 0xFF, 0xFF, 0x7F}),                      // count far past the file
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(Hex(file).toStdString());
        Scribble();
        testsupport::WriteAll(folder.File("OPTIONS.OPT"), file);
        EXPECT_THROW(list.LoadFromFile(kCurrentFormatVersion), platform::EInOutError);
        EXPECT_EQ(a.value, -1);
        EXPECT_EQ(b.name, QStringLiteral("alt"));
    }
}

// A count of 0 is a valid header of four bytes, unlike the empty file above, which raises. No
// object has a section, so both are reset.
TEST_F(OptionListTest, EmptyListFileLeavesEveryObjectAtItsDefaults)
{
    Scribble();
    list.LoadFromBytes(Le32(0), kCurrentFormatVersion);
    EXPECT_EQ(a.value, 7);
    EXPECT_EQ(b.name, QStringLiteral("leer"));
}

// Places a section of 2000 zero bytes between two ordinary ones and checks that the offsets
// account for it and that B is still found behind it.
TEST(OptionList, RoundTripsWithTheReservedSection)
{
    testsupport::TempFolder folder;
    shell::TWatchIt watcher;
    TOptionList list(watcher);
    // The folder is passed with a trailing slash here and without one in the fixture; both forms
    // must work.
    list.SetFolder(folder.Path() + QLatin1Char('/'));
    auto& a = list.Register<TTestA>();
    list.Register<TMoreInfo>();
    auto& b = list.Register<TTestB>();
    a.value = -123456;
    a.code = 65535;
    // The euro sign exists in Windows-1252 but not in Latin-1, so a plain Latin-1 conversion would
    // lose it on the way through the file.
    b.name = QString::fromUtf8("Kalkulatorische Zinsen für € und ü");
    list.SaveToFile();

    const QByteArray file = testsupport::ReadAll(list.GetFileName());
    // Sections at 16, 16 + 262 = 278 and 278 + 256 + 2000 = 2534.
    EXPECT_EQ(Hex(file.left(16)), Hex(Bytes({3, 0, 0, 0, 16, 0, 0, 0, 0x16, 0x01, 0, 0, 0xE6, 0x09, 0, 0})));
    // The tag block fills bytes 278 to 533, so the reserved payload starts at 278 + 256 = 534.
    EXPECT_EQ(Hex(file.mid(278, 256)), Hex(ShortStringBlock("TMoreInfo")));
    EXPECT_EQ(file.mid(534, 2000), QByteArray(2000, '\0'));

    // Back to the defaults before loading, otherwise a load that did nothing would still pass.
    a.SetDefaults();
    b.SetDefaults();
    list.LoadFromFile(kCurrentFormatVersion);
    EXPECT_EQ(a.value, -123456);
    EXPECT_EQ(a.code, 65535);
    EXPECT_EQ(b.name, QString::fromUtf8("Kalkulatorische Zinsen für € und ü"));
}

TEST(OptionList, FailedSaveRaises)
{
    testsupport::TempFolder folder;
    shell::TWatchIt watcher;
    TOptionList list(watcher);
    list.Register<TTestA>();
    // This subfolder is never created, so the file cannot be opened for writing.
    list.SetFolder(folder.File("fehlt"));
    EXPECT_THROW(list.SaveToFile(), platform::EInOutError);
}

// Changed passes on only the two bits it knows. A value of 0x04 sets no watcher flag and sends no
// signal, just like 0; with both bits set there is one signal carrying both, not two.
TEST(OptionObject, ChangedReportsItsTwoBits)
{
    struct Case { int flags; bool recalc; bool changed; };
    const Case cases[] = {
        {0, false, false}, {kRecalcRequired, true, false}, {kDataChanged, false, true},
        {kRecalcRequired | kDataChanged, true, true}, {0x04, false, false},
    };
    shell::TWatchIt watcher;
    TTestA object(watcher);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        watcher.SetNeedsRecalc(false);
        watcher.SetDataChanged(false);
        // The spy is created anew in each round, so its count starts at 0 and covers one call
        // only.
        QSignalSpy announced(&object, &TOptionObject::changed);
        object.Changed(c.flags);
        EXPECT_EQ(watcher.GetNeedsRecalc(), c.recalc);
        EXPECT_EQ(watcher.GetDataChanged(), c.changed);
        const int known = (c.recalc ? kRecalcRequired : 0) | (c.changed ? kDataChanged : 0);
        // This has to be an ASSERT: it leaves the test when no signal came, before at(0) reads
        // from an empty list.
        ASSERT_EQ(announced.count(), known ? 1 : 0);
        if (known) {
            EXPECT_EQ(announced.at(0).at(0).toInt(), known);
        }
    }
    testsupport::ClearWatchFlags(watcher);
}

TEST(OptionObject, SettersGoThroughTheEditHelperAndAnnounceTheChange)
{
    shell::TWatchIt watcher;
    TTestA object(watcher);
    testsupport::ClearWatchFlags(watcher);
    QSignalSpy announced(&object, &TOptionObject::changed);
    std::uint8_t flagsWhenAnnounced = 0;
    // The slot runs inside the emit, so it records the watcher's flags at the moment of the
    // announcement. If the signal went out before the watcher was marked, 0 would be stored here.
    QObject::connect(&object, &TOptionObject::changed, [&] { flagsWhenAnnounced = watcher.Flags(); });

    object.SetValue(7); // the default
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(watcher.Flags(), 0);

    watcher.SetWriteAllowed(false);
    // The refused change must leave no trace: neither value nor signal nor flag. The same call
    // succeeds further down once writing is allowed again, which shows that the lock was the
    // reason.
    object.SetValue(8);
    watcher.SetWriteAllowed(true);
    EXPECT_EQ(object.value, 7) << "a protected project keeps its setting";
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(watcher.Flags(), 0);

    object.SetValue(8);
    EXPECT_EQ(object.value, 8);
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.at(0).at(0).toInt(), kRecalcRequired | kDataChanged);
    EXPECT_EQ(flagsWhenAnnounced, shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged)
        << "the watcher is marked first";

    testsupport::ClearWatchFlags(watcher);
    // The flags had to be cleared first, because the recalculation bit from SetValue would
    // otherwise still be set. The spy keeps counting, so this change is its second entry, at index
    // 1.
    object.SetCode(4);
    EXPECT_EQ(object.code, 4);
    ASSERT_EQ(announced.count(), 2);
    EXPECT_EQ(announced.at(1).at(0).toInt(), kDataChanged);
    EXPECT_EQ(watcher.Flags(), shell::TWatchIt::kDataChanged);
    testsupport::ClearWatchFlags(watcher);
}

// The string returned by GetTag is the key for the editor. Without a registered editor Edit
// returns false; with one it returns true when the editor does, and the editor receives the object
// itself, not a copy.
TEST(OptionObject, EditOpensTheEditorRegisteredUnderItsTag)
{
    shell::TWatchIt watcher;
    platform::ScriptedUiGuard guard;
    TTestA object(watcher);
    EXPECT_FALSE(object.Edit());

    TOptionObject* seen = nullptr;
    guard->RegisterEditor(QStringLiteral("TTestA"), [&](TOptionObject& edited) {
        seen = &edited;
        return true;
    });
    EXPECT_TRUE(object.Edit());
    EXPECT_EQ(seen, &object);
}

// ------------------------------------------------------------ OPTIONS.VAR

TEST(VariantOptions, WritesSectionsWithoutOffsets)
{
    // There is no count and no table here: A takes 256 + 6 = 262 bytes, and the tag block of B
    // follows directly at 262.
    shell::TWatchIt watcher;
    testsupport::TempFolder folder;
    TTestA a(watcher);
    TTestB b(watcher);
    a.value = 0x01020304;
    a.code = 0x0506;
    b.name = QString::fromUtf8("Zäh");
    SaveVariantOptions(folder.Path(), {&a, &b});
    EXPECT_EQ(Hex(testsupport::ReadAll(folder.File("OPTIONS.VAR"))),
              Hex(ShortStringBlock("TTestA") + kPayloadA + ShortStringBlock("TTestB") + kPayloadB));

    a.SetDefaults();
    b.SetDefaults();
    EXPECT_TRUE(LoadVariantOptions(folder.Path(), {&a, &b}, kCurrentFormatVersion));
    EXPECT_EQ(a.value, 0x01020304);
    EXPECT_EQ(b.name, QString::fromUtf8("Zäh"));
}

// A missing OPTIONS.VAR is no error, in contrast to OPTIONS.OPT, which raises. The call returns
// false and the value stays 42 instead of going back to 7.
TEST(VariantOptions, MissingFileLeavesTheObjectsAsTheyAre)
{
    shell::TWatchIt watcher;
    testsupport::TempFolder folder;
    TTestA a(watcher);
    a.value = 42;
    EXPECT_FALSE(LoadVariantOptions(folder.Path(), {&a}, kCurrentFormatVersion));
    EXPECT_EQ(a.value, 42);
}

// With no offsets, the end of a damaged section can only be told from the next tag. A payload two
// bytes short must not make A read into B, and ten surplus bytes must not hide B.
TEST(VariantOptions, EachSectionIsFoundByTheTagsThatFollow)
{
    shell::TWatchIt watcher;
    const QByteArray goodA = ShortStringBlock("TTestA") + kPayloadA;
    const QByteArray goodB = ShortStringBlock("TTestB") + kPayloadB;
    struct Case {
        const char* what;
        QByteArray file;
        bool aLoads;
        bool bLoads;
    };
    // An empty file resets both objects, unlike a missing one. With the sections swapped, B loads
    // from the front of the file, but A goes to its defaults although its section follows; in
    // OPTIONS.OPT the same swap loses both.
    const Case cases[] = {
        {"both", goodA + goodB, true, true},
        {"second section missing", goodA, true, false},
        {"empty file", QByteArray(), false, false},
        {"foreign first section", ShortStringBlock("TFremd") + kPayloadA + goodB, false, true},
        {"short first section", ShortStringBlock("TTestA") + kPayloadA.left(4) + goodB, false, true},
        {"long first section", goodA + QByteArray(10, 'x') + goodB, true, true},
        {"another order", goodB + goodA, false, true},
        {"second tag block cut short", goodA + ShortStringBlock("TTestB").left(40), true, false},
        {"text length past the end", goodA + ShortStringBlock("TTestB") + Bytes({0x09, 0, 0, 0, 0x41}), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New objects start at their defaults, so they get other values before the read. Only then
        // does a 7 or "leer" prove that the object was reset.
        TTestA a(watcher);
        TTestB b(watcher);
        a.value = -1;
        b.name = QStringLiteral("alt");
        ReadOptionSections(c.file, {&a, &b}, kCurrentFormatVersion);
        EXPECT_EQ(a.value, c.aLoads ? 0x01020304 : 7);
        EXPECT_EQ(b.name, c.bLoads ? QString::fromUtf8("Zäh") : QStringLiteral("leer"));
    }
}
