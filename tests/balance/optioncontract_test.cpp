// What every option object stored in "OPTIONS.OPT" promises, whatever its
// payload: the tag block, a round trip, a foreign section that changes
// nothing, loading that marks nothing, and a damaged section that gives the
// object its defaults without shifting the section after it. Each object keeps
// its own byte tests beside its class.

#include "balance/liquiditaet.h"
#include "model/projectversion.h"
#include "calc/baboptions.h"
#include "calc/drilldown.h"
#include "finance/fmbeproperties.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/options.h"
#include "platform/binarystream.h"
#include "platform/codepage.h"
#include "shell/settings.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace {

using testsupport::ClearWatchFlags;
using testsupport::Hex;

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

template <class T>
class OptionObjectContract : public ::testing::Test {
protected:
    // An object of a project with this horizon.
    std::unique_ptr<T> Make()
    {
        if constexpr (std::is_constructible_v<T, shell::TWatchIt&, const model::TTime&>)
            return std::make_unique<T>(watcher, horizon);
        else
            return std::make_unique<T>(watcher);
    }
    T& RegisterIn(model::TOptionList& list)
    {
        if constexpr (std::is_constructible_v<T, shell::TWatchIt&, const model::TTime&>)
            return list.template Register<T>(horizon);
        else
            return list.template Register<T>();
    }

    shell::TWatchIt watcher;
    model::TTime horizon{watcher};
};

using OptionObjects = ::testing::Types<model::TTime, model::TCurrencyTab, model::TKalkKost, model::TMoreInfo,
                                       finance::TFMBEProperties, balance::TLiquiditaet, calc::TDrillDown,
                                       calc::TBABOptions, shell::TPropertyObject, shell::TUserInfo>;
TYPED_TEST_SUITE(OptionObjectContract, OptionObjects);

TYPED_TEST(OptionObjectContract, SectionStartsWithItsTagBlock)
{
    const std::unique_ptr<TypeParam> objectObject = this->Make();
    TypeParam& object = *objectObject;
    const QByteArray tag = platform::ToCp1252(object.GetTag());
    ASSERT_FALSE(tag.isEmpty());
    ASSERT_LE(tag.size(), 255);
    const QByteArray section = Section(object);
    ASSERT_GE(section.size(), model::kOptionTagBlockSize);
    EXPECT_EQ(std::uint8_t(section[0]), tag.size());
    EXPECT_EQ(section.mid(1, tag.size()), tag);
    EXPECT_EQ(section.mid(1 + tag.size(), model::kOptionTagBlockSize - 1 - tag.size()),
              QByteArray(model::kOptionTagBlockSize - 1 - tag.size(), '\0'));
}

TYPED_TEST(OptionObjectContract, RoundTripLoadsWithoutMarkingAChange)
{
    // What an object wrote after loading reads back to the same bytes (a new
    // object may complete itself when read: an empty currency table gets the
    // euro).
    const std::unique_ptr<TypeParam> firstObject = this->Make();
    TypeParam& first = *firstObject;
    const QByteArray fresh = Section(first);
    platform::BinaryReader freshReader(fresh);
    freshReader.SetVersion(model::kCurrentFormatVersion);
    ASSERT_TRUE(first.LoadFromFile(freshReader));
    const QByteArray section = Section(first);
    ClearWatchFlags(this->watcher);

    const std::unique_ptr<TypeParam> readObject = this->Make();
    TypeParam& read = *readObject;
    QSignalSpy changed(&read, &model::TOptionObject::changed);
    platform::BinaryReader reader(section);
    reader.SetVersion(model::kCurrentFormatVersion);
    EXPECT_TRUE(read.LoadFromFile(reader));
    EXPECT_EQ(reader.Remaining(), 0);
    EXPECT_EQ(Hex(Section(read)).toStdString(), Hex(section).toStdString());
    EXPECT_EQ(this->watcher.Flags(), 0);
    EXPECT_EQ(changed.count(), 0);
}

TYPED_TEST(OptionObjectContract, ForeignSectionChangesNothing)
{
    const std::unique_ptr<TypeParam> objectObject = this->Make();
    TypeParam& object = *objectObject;
    const QByteArray before = Section(object);
    const model::TMoreInfo moreInfo(this->watcher);
    const QByteArray other =
        object.GetTag() == moreInfo.GetTag() ? Section(model::TKalkKost(this->watcher, this->horizon)) : Section(moreInfo);

    platform::BinaryReader reader(other);
    EXPECT_FALSE(object.LoadFromFile(reader));
    EXPECT_EQ(reader.Remaining(), other.size() - model::kOptionTagBlockSize);
    EXPECT_EQ(Hex(Section(object)).toStdString(), Hex(before).toStdString());
    EXPECT_EQ(this->watcher.Flags(), 0);
}

// In the list, a section cut short gives that object its defaults; one cut
// short or too long never shifts the section after it.
TYPED_TEST(OptionObjectContract, DamagedSectionGivesDefaultsAndShiftsNothing)
{
    model::TOptionList written(this->watcher);
    this->RegisterIn(written);
    written.Register<model::TKalkKost>(this->horizon).SetBasis(7);
    const QByteArray file = written.SaveToBytes();
    const QByteArray defaults = Section(*this->Make());

    // Offsets: count, two offsets, then the sections.
    const int first = 4 + 2 * 4;
    const int second = first + int(defaults.size());
    const auto withFirstPayload = [&](const QByteArray& payload) {
        const QByteArray section = defaults.left(model::kOptionTagBlockSize) + payload;
        const int shift = int(section.size() - defaults.size());
        return testsupport::Le32(2) + testsupport::Le32(first) + testsupport::Le32(second + shift) + section
               + file.mid(second);
    };
    const QByteArray payload = defaults.mid(model::kOptionTagBlockSize);

    struct Case {
        const char* name;
        QByteArray file;
        bool givesDefaults;
    };
    const Case cases[] = {
        {"no payload", withFirstPayload(QByteArray()), true},
        {"one byte", withFirstPayload(payload.left(1)), true},
        {"three bytes too many", withFirstPayload(payload + QByteArray(3, '\x7f')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::TOptionList read(this->watcher);
        auto& object = this->RegisterIn(read);
        auto& after = read.Register<model::TKalkKost>(this->horizon);
        read.LoadFromBytes(c.file, model::kCurrentFormatVersion);
        if (c.givesDefaults && payload.size() > 1) {
            EXPECT_EQ(Hex(Section(object)).toStdString(), Hex(defaults).toStdString());
        }
        EXPECT_EQ(after.GetBasis(), 7);
    }
}

} // namespace
