// The option of the cost-centre sheet: its section, its setter's report and
// its typed dialog. (The option-object contract suite covers the rest; a
// project without its section is in the model's tests.)

#include "calc/baboptions.h"

#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testsupport::Bytes;
using testsupport::ShortStringBlock;

// Saves the object through the public SaveToFile, so the tests compare the exact bytes of a
// section. The inner block ends the writer before the array is returned.
QByteArray Section(const calc::TBABOptions& object)
{
    QByteArray bytes;
    {
        platform::BinaryWriter writer(bytes);
        object.SaveToFile(writer);
    }
    return bytes;
}

class BABOptionsTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the flags start empty and show what that test's
    // options reported.
    shell::TWatchIt m_watcher;
};

TEST_F(BABOptionsTest, SectionIsTheTagAndOneByte)
{
    calc::TBABOptions options(m_watcher);
    EXPECT_EQ(options.GetBasis(), calc::kBABBasisCosts);
    EXPECT_EQ(Section(options), ShortStringBlock("TBABOptions") + Bytes({0}));

    // The reader starts at the tag, so LoadFromFile consumes tag and value: byte 2 becomes
    // kBABBasisTotal. Loading leaves the watcher's flags at 0, unlike a change through SetBasis.
    platform::BinaryReader reader(ShortStringBlock("TBABOptions") + Bytes({2}));
    ASSERT_TRUE(options.LoadFromFile(reader));
    EXPECT_EQ(options.GetBasis(), calc::kBABBasisTotal);
    EXPECT_EQ(m_watcher.Flags(), 0);
}

TEST_F(BABOptionsTest, OnlyAnotherBasisReportsRecalculationAndDataChange)
{
    calc::TBABOptions options(m_watcher);
    QSignalSpy changed(&options, &model::TOptionObject::changed);
    // Costs is already the basis of a new object, so this call is no change.
    options.SetBasis(calc::kBABBasisCosts);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(m_watcher.Flags(), 0);

    options.SetBasis(calc::kBABBasisRevenues);
    EXPECT_EQ(options.GetBasis(), calc::kBABBasisRevenues);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), model::kRecalcRequired | model::kDataChanged);
    EXPECT_EQ(m_watcher.Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);

    // 3 and -1 lie just outside the accepted values and throw.
    EXPECT_THROW(options.SetBasis(3), platform::EConvertError);
    EXPECT_THROW(options.SetBasis(-1), platform::EConvertError);
    // Without write permission the setter returns quietly: no exception, the old basis, no second
    // signal.
    m_watcher.SetWriteAllowed(false);
    options.SetBasis(calc::kBABBasisTotal);
    EXPECT_EQ(options.GetBasis(), calc::kBABBasisRevenues);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(BABOptionsTest, EditOpensTheDialogRegisteredForTheOptions)
{
    platform::ScriptedUiGuard ui;
    calc::TBABOptions options(m_watcher);
    // With no editor registered yet, Edit answers false. Afterwards it passes on the editor's own
    // result.
    EXPECT_FALSE(options.Edit());
    ui->RegisterEditor(QStringLiteral("TBABOptions"), [](calc::TBABOptions& edited) {
        edited.SetBasis(calc::kBABBasisTotal);
        return true;
    });
    EXPECT_TRUE(options.Edit());
    EXPECT_EQ(options.GetBasis(), calc::kBABBasisTotal);
}

} // namespace
