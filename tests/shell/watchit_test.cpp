#include "platform/errors.h"
#include "shell/watchit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace shell;

namespace {

// Records the order in which holders are told.
class RecordingHolder : public TWatchObject {
public:
    RecordingHolder(std::vector<int>& log, int id) : m_log(log), m_id(id) {}
    void RecalculationRequired() override { m_log.push_back(m_id); }

private:
    std::vector<int>& m_log;
    int m_id;
};

class WatchItTest : public ::testing::Test {
protected:
    WatchItTest()
    {
        watcher.SetStatusHandler([this](const QString& text, bool save) {
            texts.push_back(text);
            saveEnabled = save;
        });
    }
    ~WatchItTest() override { SetProjectEditable(true); }

    TWatchIt watcher;
    std::vector<QString> texts;
    bool saveEnabled = true;
};

} // namespace

TEST_F(WatchItTest, FlagsGiveTheStatusTextAndTheSaveButton)
{
    EXPECT_EQ(watcher.Flags(), 0);
    struct Case { bool recalc; bool changed; const char* text; };
    const Case cases[] = {
        {false, false, ""},
        {true, false, "#1Neuberechnung erforderlich#1"},
        {false, true, "#2Daten geändert#2"},
        {true, true, "#1Neuberechnung erforderlich#1#2Daten geändert#2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        watcher.SetNeedsRecalc(c.recalc);
        texts.clear();
        watcher.SetDataChanged(c.changed);
        ASSERT_EQ(texts.size(), 1u) << "one synchronous status per setter";
        EXPECT_EQ(texts.back(), QString::fromUtf8(c.text));
        EXPECT_EQ(saveEnabled, c.changed);
        EXPECT_EQ(watcher.Flags(), (c.recalc ? 1 : 0) | (c.changed ? 2 : 0));
    }
}

TEST_F(WatchItTest, EveryRecalculationRequestTellsTheHoldersInOrder)
{
    std::vector<int> log;
    RecordingHolder first(log, 1), second(log, 2);
    watcher.AddWatchObject(&first);
    watcher.AddWatchObject(&second);

    watcher.SetNeedsRecalc(true);
    watcher.SetNeedsRecalc(true);
    watcher.SetNeedsRecalc(false);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_FALSE(watcher.GetNeedsRecalc());
}

TEST_F(WatchItTest, HolderFailurePassesToTheCaller)
{
    struct Failing : TWatchObject {
        void RecalculationRequired() override { throw platform::EInOutError(QStringLiteral("kaputt")); }
    } failing;
    watcher.AddWatchObject(&failing);
    EXPECT_THROW(watcher.SetNeedsRecalc(true), platform::EInOutError);
    EXPECT_TRUE(watcher.GetNeedsRecalc());
}

TEST_F(WatchItTest, ProtectedProjectNeverCountsAsChanged)
{
    watcher.SetDataChanged(true);
    SetProjectEditable(false);
    EXPECT_FALSE(IsWriteAllowed());
    watcher.ResetChangeMark();

    watcher.SetDataChanged(true);
    EXPECT_FALSE(watcher.GetDataChanged()) << "a request to mark it changed clears the flag";
    EXPECT_FALSE(saveEnabled);
    EXPECT_EQ(watcher.ChangedSinceMark(), 0);
    EXPECT_EQ(texts.back(), QString());

    SetProjectEditable(true);
    EXPECT_TRUE(IsWriteAllowed(123));
}

TEST_F(WatchItTest, ChangeMarkTellsWhetherAnEditorChangedData)
{
    watcher.ResetChangeMark();
    watcher.SetNeedsRecalc(true);
    watcher.SetDataChanged(false);
    EXPECT_EQ(watcher.ChangedSinceMark(), 0) << "an editor closed without changes";

    watcher.SetDataChanged(true);
    watcher.SetDataChanged(false);
    EXPECT_EQ(watcher.ChangedSinceMark(), 1) << "only ResetChangeMark clears it";
    watcher.ResetChangeMark();
    EXPECT_EQ(watcher.ChangedSinceMark(), 0);
}

TEST(WatchIt, OneWatcherForTheProgram)
{
    EXPECT_EQ(&WatchIt(), &WatchIt());
}

TEST(StatusText, PanelsComeFromTheMarkerPairs)
{
    struct Case { const char* text; const char* panel2; const char* panel3; };
    const Case cases[] = {
        {"#1Neuberechnung erforderlich#1#2Daten geändert#2", "Neuberechnung erforderlich", "Daten geändert"},
        {"#2Daten geändert#2", "", "Daten geändert"},
        {"#1Neuberechnung erforderlich#1", "Neuberechnung erforderlich", ""},
        {"", "", ""},
        {"#1offen", "offen", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const StatusPanelTexts panels = SplitStatusText(QString::fromUtf8(c.text));
        EXPECT_EQ(panels.recalc, QString::fromUtf8(c.panel2));
        EXPECT_EQ(panels.changed, QString::fromUtf8(c.panel3));
    }
}
