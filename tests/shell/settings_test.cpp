// The project settings and the user information as sections of
// "OPTIONS.OPT": bytes worked out by hand, the password field in its two
// forms, and the change flags of every setter.

#include "shell/settings.h"

#include "model/passwordhash.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace shell;
using testsupport::Bytes;
using testsupport::Hex;
using testsupport::Join;
using testsupport::Le32;
using testsupport::ShortStringBlock;

namespace {

// Saves the object into a byte array. The inner block ends the writer before bytes is returned.
template <class T>
QByteArray Section(const T& object)
{
    QByteArray bytes;
    {
        platform::BinaryWriter writer(bytes);
        object.SaveToFile(writer);
    }
    return bytes;
}

// A damaged section throws platform::EInOutError out of LoadFromFile, so the tests expect an
// exception there and true for a section that loads.
template <class T>
bool Load(T& object, const QByteArray& section)
{
    platform::BinaryReader reader(section);
    return object.LoadFromFile(reader);
}

// 1000 and 1 as 10-byte extended: mantissa with its integer bit, then the
// exponent biased by 16383 (1000 = 0x3E8 * 2^0 = 1.953125 * 2^9).
const QByteArray kExtended1000 = Bytes({0, 0, 0, 0, 0, 0, 0, 0xFA, 0x08, 0x40});
// Both are little-endian: 0x80 in the top mantissa byte is 1.0, and 0x3FFF is 16383, the exponent
// 0. For 1000 the top byte 0xFA is 250 / 128 = 1.953125, and 0x4008 is 16383 + 9.
const QByteArray kExtended1 = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});

// A settings section with the given password block and factor text length
// and bytes; the other fields as given.
QByteArray PropertySection(const QByteArray& head, const QByteArray& factor, const QByteArray& middle,
                           const QByteArray& password, const QByteArray& tail, const QByteArray& factorText)
{
    // The order of the file: 256 bytes of class name, 5 of head, 10 of factor, 2 of middle, 256 of
    // password, 5 of tail, then the factor text behind its length in four bytes. The password
    // block therefore starts at 256 + 17.
    return Join({ShortStringBlock("TPropertyObject"), head, factor, middle, password, tail, factorText});
}

// Uses kExtended1000, which has to stand above it: globals of one source file are initialised in
// their order.
const QByteArray kDefaultSection = PropertySection(
    // calculator, update tables, writable, decimals, reserved
    Bytes({0, 0, 1, 2, 0}), kExtended1000,
    // insert mode, compress
    Bytes({2, 0}), ShortStringBlock(""),
    // assistant, recent files, status line, undo count, factor output
    Bytes({1, 1, 1, 5, 0}), Le32(1) + "T");

// A test gets a fresh watcher, shared by the objects it creates, so flags set through one object
// are still there when another is checked, unless they are cleared.
class SettingsTest : public ::testing::Test {
protected:
    shell::TWatchIt m_watcher;
};

TEST_F(SettingsTest, DefaultsAndAChangedObjectWriteTheirBytes)
{
    TPropertyObject object(m_watcher);
    EXPECT_EQ(Hex(Section(object)).toStdString(), Hex(kDefaultSection).toStdString());
    // 5 + 10 + 2 + 256 + 5 + 4 + 1 make 283 after the 256 bytes of the class name.
    EXPECT_EQ(kDefaultSection.size(), 256 + 283);

    // The stored fields set here get values other than their defaults, so a field left out or
    // written in another place shows in the bytes.
    object.SetOwnCalculator(true);
    object.SetUpdateTables(true);
    object.SetWritable(false);
    object.SetDecimals(3);
    object.SetOutputFactor(1);
    object.SetInsertMode(kInsertBefore);
    object.SetCompress(true);
    object.SetAssistant(false);
    object.SetRecentFileList(false);
    object.SetStatusLine(false);
    object.SetUndoCount(10);
    object.SetFactorOutput(true);
    object.SetFactorText(QStringLiteral("Mio"));
    // Not stored.
    object.SetOwnNotesEditor(false);
    object.SetSuppressZeroRows(false);
    object.SetExternalEditor(QStringLiteral("/usr/bin/notizen"));
    object.SetNotesExtension(QStringLiteral("odt"));
    const QByteArray changed = PropertySection(Bytes({1, 1, 0, 3, 0}), kExtended1, Bytes({0, 1}),
                                               ShortStringBlock(""), Bytes({0, 0, 0, 10, 1}), Le32(3) + "Mio");
    EXPECT_EQ(Hex(Section(object)).toStdString(), Hex(changed).toStdString());

    // Read back into an object at its defaults: the stored fields come, the
    // ones kept while the program runs stay as they are.
    testsupport::ClearWatchFlags(m_watcher);
    TPropertyObject read(m_watcher);
    QSignalSpy mirrored(&read, &TPropertyObject::mirroredValuesChanged);
    ASSERT_TRUE(Load(read, changed));
    // One signal stands for the whole load, although several mirrored values came with it.
    EXPECT_EQ(mirrored.count(), 1);
    EXPECT_FALSE(read.IsWritable());
    EXPECT_EQ(read.GetDecimals(), 3);
    EXPECT_EQ(read.GetOutputFactor(), 1);
    EXPECT_EQ(read.GetUndoCount(), 10);
    EXPECT_EQ(read.ScaleText(), QStringLiteral("Mio"));
    EXPECT_TRUE(read.IsOwnNotesEditor());
    EXPECT_TRUE(read.IsSuppressZeroRows());
    EXPECT_EQ(read.GetExternalEditor(), QString());
    EXPECT_EQ(Hex(Section(read)).toStdString(), Hex(changed).toStdString());
    EXPECT_EQ(m_watcher.Flags(), 0) << "reading marks nothing";

    // ScaleText gives the factor text while factor output is on and an empty text otherwise.
    read.SetFactorOutput(false);
    EXPECT_EQ(read.ScaleText(), QString());
}

// The factor text's length: 0 or less is an empty text; more than remains
// is a damaged section, which changes nothing. Bytes other than 0 and 1 in
// the flags are carried.
TEST_F(SettingsTest, ReadsTheFactorTextAndCarriesOddBytes)
{
    // The calculator byte is 7 and the reserved one 9, to see whether values other than 0 and 1
    // survive.
    const auto section = [](const QByteArray& factorText) {
        return PropertySection(Bytes({7, 0, 1, 2, 9}), kExtended1000, Bytes({2, 0}), ShortStringBlock(""),
                               Bytes({1, 1, 1, 5, 0}), factorText);
    };
    struct Case {
        const char* name;
        QByteArray factorText;
        bool loads;
        QString text;
    };
    // 0xFFFFFFFB is -5 as a signed length and counts as empty. A length of 2 before "Tsd" takes
    // "Ts" and ignores the rest; 4 exceeds the three bytes left and throws. In the failing cases
    // the expected "T" is the default of the untouched object.
    const Case cases[] = {
        {"length 0", Le32(0), true, QString()},
        {"negative length", Le32(0xFFFFFFFB), true, QString()},
        {"two characters", Le32(2) + "Tsd", true, QStringLiteral("Ts")},
        {"longer than what remains", Le32(4) + "Tsd", false, QStringLiteral("T")},
        {"length cut short", Bytes({1, 0}), false, QStringLiteral("T")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPropertyObject object(m_watcher);
        if (c.loads) {
            ASSERT_TRUE(Load(object, section(c.factorText)));
            EXPECT_TRUE(object.IsOwnCalculator());
        } else {
            EXPECT_THROW(Load(object, section(c.factorText)), platform::EInOutError);
            // The calculator byte stands at the front and the damage at the end, so the object may
            // take over its values only when the whole section has been read.
            EXPECT_FALSE(object.IsOwnCalculator()) << "nothing is half loaded";
        }
        EXPECT_EQ(object.GetFactorText(), c.text);
    }
    TPropertyObject odd(m_watcher);
    const QByteArray oddSection = section(Le32(1) + "T");
    ASSERT_TRUE(Load(odd, oddSection));
    odd.SetOwnCalculator(true); // already true: 7 stays
    EXPECT_EQ(Hex(Section(odd)).toStdString(), Hex(oddSection).toStdString());
    EXPECT_EQ(m_watcher.Flags(), 0);
}

// Settings of the older form hold the password itself: it is compared
// directly until the settings are written, which stores its hash.
TEST_F(SettingsTest, APasswordOfTheOlderFormBecomesItsHashWhenWritten)
{
    const QByteArray old = PropertySection(Bytes({0, 0, 0, 2, 0}), kExtended1000, Bytes({2, 0}),
                                           ShortStringBlock("geheim"), Bytes({1, 1, 1, 5, 0}), Le32(1) + "T");
    TPropertyObject object(m_watcher);
    ASSERT_TRUE(Load(object, old));
    EXPECT_EQ(object.GetStoredPassword(), QStringLiteral("geheim"));
    EXPECT_TRUE(object.HasPassword());
    EXPECT_TRUE(object.CheckPassword(QStringLiteral("geheim")));
    EXPECT_FALSE(object.CheckPassword(QStringLiteral("Geheim")));
    EXPECT_FALSE(object.CheckPassword(QString()));

    const QByteArray written = Section(object);
    // Offset of the password block: the class name and 5 + 10 + 2 bytes of fields. On either side
    // of this block the section must stay as it was.
    const int block = 256 + 17;
    ASSERT_EQ(written.size(), old.size());
    EXPECT_EQ(written.left(block), old.left(block));
    EXPECT_EQ(written.mid(block + 256), old.mid(block + 256));
    // The first byte of the block is the length. The cast keeps it positive where char is signed,
    // for lengths above 127.
    const QByteArray stored = written.mid(block + 1, std::uint8_t(written[block]));
    EXPECT_TRUE(model::IsPasswordHash(QString::fromLatin1(stored)));
    EXPECT_FALSE(stored.contains("geheim"));
    // The bytes behind the hash must be zero, so that nothing of the old content remains in the
    // block.
    EXPECT_EQ(written.mid(block + 1 + stored.size(), 255 - stored.size()), QByteArray(255 - stored.size(), '\0'));
    EXPECT_TRUE(object.CheckPassword(QStringLiteral("geheim")));
    EXPECT_EQ(Section(object), written) << "a hash is written as it is";

    TPropertyObject reread(m_watcher);
    ASSERT_TRUE(Load(reread, written));
    EXPECT_TRUE(reread.CheckPassword(QStringLiteral("geheim")));
    // The hash typed as a password has to fail; the direct comparison of the older form would let
    // it pass.
    EXPECT_FALSE(reread.CheckPassword(QString::fromLatin1(stored)));
    EXPECT_EQ(m_watcher.Flags(), 0);
}

// A hash that declares more iterations than a check may cost is no value we
// wrote: the section is refused as damaged and the object keeps what it had.
TEST_F(SettingsTest, ACostlyPasswordHashIsRefusedAsDamaged)
{
    TPropertyObject object(m_watcher);
    object.SetPassword(QStringLiteral("vorher"));
    const QString before = object.GetStoredPassword();
    // Raises the iteration count from 100000 to 10000000. The dollar signs tie the match to a
    // complete field, and the assertion after it shows whether the replacement took.
    const QString costly = QString(model::HashPassword(QStringLiteral("geheim"))).replace(
        QStringLiteral("$100000$"), QStringLiteral("$10000000$"));
    ASSERT_TRUE(model::IsRefusedPasswordHash(costly));
    const QByteArray section = PropertySection(Bytes({0, 0, 0, 2, 0}), kExtended1000, Bytes({2, 0}),
                                               ShortStringBlock(costly.toLatin1()), Bytes({1, 1, 1, 5, 0}),
                                               Le32(1) + "T");
    try {
        Load(object, section);
        ADD_FAILURE() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(), platform::ReadErrorText());
    }
    EXPECT_EQ(object.GetStoredPassword(), before);
}

TEST_F(SettingsTest, ANewPasswordIsStoredAsItsHash)
{
    TPropertyObject object(m_watcher);
    EXPECT_TRUE(object.CheckPassword(QString())) << "no password: an empty input matches";
    QSignalSpy changed(&object, &model::TOptionObject::changed);
    object.SetPassword(QString());
    EXPECT_EQ(changed.count(), 0);

    const QString longPassword(300, QLatin1Char('x'));
    // SetPassword uses the first 255 characters, while CheckPassword takes its input whole: of the
    // 300 x, the cut text matches and the full one does not.
    object.SetPassword(longPassword);
    EXPECT_TRUE(model::IsPasswordHash(object.GetStoredPassword()));
    EXPECT_TRUE(object.CheckPassword(longPassword.left(255)));
    EXPECT_FALSE(object.CheckPassword(longPassword));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), model::kDataChanged);

    // An empty password is kept as none, not as the hash of an empty text, so HasPassword turns
    // false and an empty input matches again.
    object.SetPassword(QString());
    EXPECT_FALSE(object.HasPassword());
    EXPECT_TRUE(object.CheckPassword(QString()));
    EXPECT_EQ(changed.count(), 2);
}

// Every setter: the flags it reports, whether it announces a mirrored value
// (before the watcher hears of the change), and nothing for the same value.
TEST_F(SettingsTest, EachSetterReportsItsFlags)
{
    constexpr int kData = model::kDataChanged;
    constexpr int kBoth = model::kRecalcRequired | model::kDataChanged;
    struct Case {
        const char* name;
        std::function<void(TPropertyObject&)> set;
        int flags;
        bool mirrored;
    };
    // The values differ from the defaults, such as 0 for the 2 decimals or 0 for the 5 undo steps,
    // since a setter given the present value reports nothing.
    const Case cases[] = {
        {"calculator", [](TPropertyObject& o) { o.SetOwnCalculator(true); }, kData, false},
        {"own notes editor", [](TPropertyObject& o) { o.SetOwnNotesEditor(false); }, kData, false},
        {"update tables", [](TPropertyObject& o) { o.SetUpdateTables(true); }, kData, true},
        {"writable", [](TPropertyObject& o) { o.SetWritable(false); }, kData, false},
        {"suppress zero rows", [](TPropertyObject& o) { o.SetSuppressZeroRows(false); }, kBoth, true},
        {"decimals", [](TPropertyObject& o) { o.SetDecimals(0); }, kBoth, true},
        {"external editor", [](TPropertyObject& o) { o.SetExternalEditor(QStringLiteral("ed")); }, kData, false},
        {"notes extension", [](TPropertyObject& o) { o.SetNotesExtension(QStringLiteral("txt")); }, kData, false},
        {"output factor", [](TPropertyObject& o) { o.SetOutputFactor(1e6L); }, kBoth, false},
        {"factor text", [](TPropertyObject& o) { o.SetFactorText(QStringLiteral("M")); }, kBoth, true},
        {"insert mode", [](TPropertyObject& o) { o.SetInsertMode(kInsertSorted); }, kData, false},
        {"compress", [](TPropertyObject& o) { o.SetCompress(true); }, kData, false},
        {"assistant", [](TPropertyObject& o) { o.SetAssistant(false); }, kData, true},
        {"recent files", [](TPropertyObject& o) { o.SetRecentFileList(false); }, kData, false},
        {"status line", [](TPropertyObject& o) { o.SetStatusLine(false); }, kData, false},
        {"undo count", [](TPropertyObject& o) { o.SetUndoCount(0); }, kData, false},
        {"factor output", [](TPropertyObject& o) { o.SetFactorOutput(true); }, kBoth, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ClearWatchFlags(m_watcher);
        // A new object puts the fields back to their defaults for each case, but the watcher is
        // shared, so its flags are cleared first.
        TPropertyObject object(m_watcher);
        QSignalSpy changed(&object, &model::TOptionObject::changed);
        int mirrored = 0;
        // 0xFF stays if the signal does not come. The handler notes the flags at the moment of the
        // signal: 0 shows that the watcher had not been told yet, while after the call it holds
        // the flags of the case.
        std::uint8_t flagsWhenMirrored = 0xFF;
        QObject::connect(&object, &TPropertyObject::mirroredValuesChanged, [&] {
            ++mirrored;
            flagsWhenMirrored = m_watcher.Flags();
        });
        c.set(object);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toInt(), c.flags);
        EXPECT_EQ(m_watcher.Flags(), c.flags);
        EXPECT_EQ(mirrored, c.mirrored ? 1 : 0);
        if (c.mirrored) {
            EXPECT_EQ(flagsWhenMirrored, 0);
        }
        c.set(object);
        EXPECT_EQ(changed.count(), 1) << "the same value again";
        EXPECT_EQ(mirrored, c.mirrored ? 1 : 0);
    }
}

TEST_F(SettingsTest, ValuesOutOfRangeRaiseAndChangeNothing)
{
    TPropertyObject object(m_watcher);
    QSignalSpy changed(&object, &model::TOptionObject::changed);
    // The limits are 0 to 4 decimals, insert modes up to 2, up to 10 undo steps, and an output
    // factor other than 0. 5, 3 and 11 are the first values past their upper ends.
    EXPECT_THROW(object.SetDecimals(5), platform::EConvertError);
    EXPECT_THROW(object.SetDecimals(-1), platform::EConvertError);
    EXPECT_THROW(object.SetInsertMode(3), platform::EConvertError);
    EXPECT_THROW(object.SetUndoCount(11), platform::EConvertError);
    EXPECT_THROW(object.SetOutputFactor(0), platform::EConvertError);
    try {
        object.SetDecimals(9);
    } catch (const platform::EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Die Anzahl der Dezimalstellen muss zwischen 0 und 4 liegen."));
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(Section(object), kDefaultSection);
}

// The settings dialog stays usable on a protected project: it is where the
// protection is lifted. The watcher still never counts the project changed.
TEST_F(SettingsTest, SettersApplyOnAProtectedProject)
{
    TPropertyObject object(m_watcher);
    object.SetWritable(false);
    // SetWritable has just marked the watcher, so its flags are cleared before the part that is
    // checked.
    testsupport::ClearWatchFlags(m_watcher);
    m_watcher.SetWriteAllowed(false);
    QSignalSpy changed(&object, &model::TOptionObject::changed);
    object.SetWritable(true);
    object.SetDecimals(4);
    EXPECT_TRUE(object.IsWritable());
    EXPECT_EQ(object.GetDecimals(), 4);
    // Both setters report their change. SetDecimals carries the recalculation flag, which the
    // watcher takes; the data flag of both is held back while writing is not allowed.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(m_watcher.GetDataChanged());
    EXPECT_TRUE(m_watcher.GetNeedsRecalc());
}

TEST_F(SettingsTest, EditOpensTheTypedSettingsDialog)
{
    // The editor registered under the class name stands in for the dialog. Without one Edit gives
    // false; with one it passes the object itself and returns the editor's result.
    platform::ScriptedUiGuard ui;
    TPropertyObject object(m_watcher);
    EXPECT_FALSE(object.Edit()) << "no dialog registered";
    ui->RegisterEditor(QStringLiteral("TPropertyObject"), [](TPropertyObject& edited) {
        edited.SetDecimals(0);
        return true;
    });
    EXPECT_TRUE(object.Edit());
    EXPECT_EQ(object.GetDecimals(), 0);
}

// ------------------------------------------------------------ TUserInfo

TEST_F(SettingsTest, UserInfoReadsLinesCutTo255AndWritesThem)
{
    const QByteArray tag = ShortStringBlock("TUserInfo");
    TUserInfo info(m_watcher);
    EXPECT_EQ(Hex(Section(info)).toStdString(), Hex(tag + Le32(0) + Le32(0)).toStdString());

    const QByteArray longLine(300, 'a');
    // Four lines, each with a length before its bytes, then the logo. 0xFFFFFFFF is -1 and gives
    // an empty line. The line of 300 is cut to 255, but its 300 bytes have to be read past,
    // otherwise the length of the logo would be taken from the middle of it.
    const QByteArray section = Join({tag, Le32(4), Le32(11), "Muster GmbH", Le32(0), Le32(0xFFFFFFFF),
                                     Le32(300), longLine, Le32(8), "logo.bmp"});
    ASSERT_TRUE(Load(info, section));
    EXPECT_EQ(info.GetLines(), (QStringList{QStringLiteral("Muster GmbH"), QString(), QString(),
                                            QString::fromLatin1(longLine.left(255))}));
    EXPECT_EQ(info.GetLogoFile(), QStringLiteral("logo.bmp"));
    // Written back, the length -1 has become 0 and 300 has become 255.
    const QByteArray written = Join({tag, Le32(4), Le32(11), "Muster GmbH", Le32(0), Le32(0), Le32(255),
                                     longLine.left(255), Le32(8), "logo.bmp"});
    EXPECT_EQ(Hex(Section(info)).toStdString(), Hex(written).toStdString());

    // Counts and lengths beyond what remains: a damaged section changes
    // nothing.
    for (const QByteArray& bad : {Join({tag, Le32(3), Le32(0), Le32(0)}),
                                  Join({tag, Le32(1), Le32(40), "kurz", Le32(0)}),
                                  Join({tag, Le32(0), Le32(9), "logo"}), Join({tag, Le32(0)})}) {
        // In turn: a third line is announced but missing, a line claims 40 bytes with 8 left, the
        // logo claims 9 with 4 left, and the length of the logo is missing. The trace leaves out
        // the 256 bytes of the class name, which are the same in each.
        SCOPED_TRACE(Hex(bad.mid(256)).toStdString());
        EXPECT_THROW(Load(info, bad), platform::EInOutError);
        EXPECT_EQ(info.GetLines().size(), 4);
        EXPECT_EQ(info.GetLogoFile(), QStringLiteral("logo.bmp"));
    }
}

TEST_F(SettingsTest, UserInfoReportsANewLogoAsADataChange)
{
    TUserInfo info(m_watcher);
    QSignalSpy changed(&info, &model::TOptionObject::changed);
    info.SetLogoFile(QString());
    EXPECT_EQ(changed.count(), 0);
    info.SetLogoFile(QStringLiteral("logo.bmp"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), model::kDataChanged);
    EXPECT_EQ(m_watcher.Flags(), shell::TWatchIt::kDataChanged);

    m_watcher.SetWriteAllowed(false);
    // Unlike the setters of TPropertyObject tried above, this one refuses while writing is not
    // allowed.
    info.SetLogoFile(QStringLiteral("anders.bmp"));
    EXPECT_EQ(info.GetLogoFile(), QStringLiteral("logo.bmp")) << "a protected project keeps its logo";
}

} // namespace
