/*
 * Checks TWatchIt, which holds two flags for a project, recalculation needed (1) and data changed
 * (2), and reports them as a status text and a save switch. Changes go in through the setters, the
 * Change calls and MarkChanged; requests to recalculate go out to registered holders first and
 * then as a signal. Write permission cuts across this: without it, Change and ChangeValue refuse,
 * and the data flag stays clear. The warning about refused edits is queued, so tests that look for
 * it must process events first. The last test covers the function that splits the status text into
 * panel texts.
 */
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"

#include <QCoreApplication>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace shell;

namespace {

// Records the order in which holders are told.
class RecordingHolder : public TWatchObject {
public:
    // Keeps a reference to the log, which must outlive the holder. Several holders can share one
    // log, and that is what makes their order visible.
    RecordingHolder(std::vector<int>& log, int id) : m_log(log), m_id(id) {}
    void RecalculationRequired() override { m_log.push_back(m_id); }

private:
    std::vector<int>& m_log;
    int m_id;
};

// Listens to statusChanged from the start: texts collects the status texts, while saveEnabled
// keeps just the latest value. It begins as true, so a false found later must have come from a
// signal.
class WatchItTest : public ::testing::Test {
protected:
    WatchItTest()
    {
        QObject::connect(&watcher, &TWatchIt::statusChanged, [this](const QString& text, bool save) {
            texts.push_back(text);
            saveEnabled = save;
        });
    }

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
        // Clears the status of the first setter, so that exactly the one from the second is
        // counted. Its text must already cover both flags.
        texts.clear();
        watcher.SetDataChanged(c.changed);
        ASSERT_EQ(texts.size(), 1u) << "one synchronous status per setter";
        EXPECT_EQ(texts.back(), QString::fromUtf8(c.text));
        EXPECT_EQ(saveEnabled, c.changed);
        // Recalculation counts 1 and changed data 2, so both together give 3.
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
    // A repeated request is passed on again even though the flag was already set; withdrawing it
    // tells nobody.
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
    // The flag must be set although the holder threw, so the need to recalculate is not lost with
    // the exception.
    EXPECT_TRUE(watcher.GetNeedsRecalc());

    // An edit whose holder fails is applied and stays marked as changed.
    int applied = 0;
    // Without a kind, Change also asks for recalculation, which is what reaches the failing
    // holder. The edit has run by then and is not rolled back.
    EXPECT_THROW(watcher.Change([&] { ++applied; }), platform::EInOutError);
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(watcher.GetDataChanged());
}

TEST_F(WatchItTest, EveryListenerHearsEveryRecalculationRequest)
{
    std::vector<int> log;
    RecordingHolder holder(log, 1);
    watcher.AddWatchObject(&holder);
    QObject::connect(&watcher, &TWatchIt::recalcRequired, [&] { log.push_back(2); });
    QSignalSpy first(&watcher, &TWatchIt::recalcRequired);
    QSignalSpy second(&watcher, &TWatchIt::recalcRequired);
    QSignalSpy status(&watcher, &TWatchIt::statusChanged);

    watcher.SetNeedsRecalc(true);
    watcher.SetNeedsRecalc(true);
    watcher.SetNeedsRecalc(false);
    EXPECT_EQ(first.count(), 2);
    EXPECT_EQ(second.count(), 2);
    // In each round the holder logs 1 before the signal's listener logs 2.
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1, 2})) << "the holders first";
    ASSERT_EQ(status.count(), 3);
    EXPECT_EQ(texts.size(), 3u) << "the fixture's listener hears the same";
    // The second request sends the same text again; the third status, after the flag is cleared,
    // is empty.
    EXPECT_EQ(status.at(1).at(0).toString(), QStringLiteral("#1Neuberechnung erforderlich#1"));
    EXPECT_EQ(status.at(2).at(0).toString(), QString());
}

TEST_F(WatchItTest, ChangeAppliesAndMarksOnceOrDoesNothing)
{
    struct Case {
        const char* what;
        bool editable;
        ChangeKind kind;
        bool applied;
        std::uint8_t flags;
        int recalcs;
    };
    // The flags column is the sum of the two bits, so DataAndRecalc gives 3, DataOnly 2 and
    // RecalcOnly 1. A protected project refuses even a change that would only ask for
    // recalculation.
    const Case cases[] = {
        {"protected", false, ChangeKind::DataAndRecalc, false, 0, 0},
        {"protected, recalculation only", false, ChangeKind::RecalcOnly, false, 0, 0},
        {"data and recalculation", true, ChangeKind::DataAndRecalc, true, 3, 1},
        {"data only", true, ChangeKind::DataOnly, true, 2, 0},
        {"recalculation only", true, ChangeKind::RecalcOnly, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        watcher.SetNeedsRecalc(false);
        watcher.SetDataChanged(false);
        watcher.ResetChangeMark();
        watcher.SetWriteAllowed(c.editable);
        // The spies are made after the reset, so the signals of the setters above are not counted.
        QSignalSpy recalcs(&watcher, &TWatchIt::recalcRequired);
        QSignalSpy status(&watcher, &TWatchIt::statusChanged);
        int applied = 0;

        EXPECT_EQ(watcher.Change([&] { ++applied; }, c.kind), c.applied);
        EXPECT_EQ(applied, c.applied ? 1 : 0);
        EXPECT_EQ(watcher.Flags(), c.flags);
        EXPECT_EQ(watcher.ChangedSinceMark(), (c.flags & TWatchIt::kDataChanged) ? 1 : 0);
        EXPECT_EQ(recalcs.count(), c.recalcs);
        EXPECT_EQ(status.count(), c.applied ? 1 : 0) << "one status for both flags";
        if (c.applied) {
            EXPECT_EQ(status.at(0).at(1).toBool(), (c.flags & TWatchIt::kDataChanged) != 0);
        }
    }
}

TEST_F(WatchItTest, ChangeValueStoresAndMarksOnlyARealChange)
{
    std::uint8_t field = 5;
    QSignalSpy status(&watcher, &TWatchIt::statusChanged);
    // Storing the value already there returns false, just as a refusal does, and sends no status.
    EXPECT_FALSE(watcher.ChangeValue(field, 5));
    EXPECT_EQ(watcher.Flags(), 0);

    watcher.SetWriteAllowed(false);
    EXPECT_FALSE(watcher.ChangeValue(field, 6));
    EXPECT_EQ(field, 5);
    EXPECT_EQ(watcher.Flags(), 0);
    EXPECT_EQ(status.count(), 0);

    watcher.SetWriteAllowed(true);
    EXPECT_TRUE(watcher.ChangeValue(field, 6, ChangeKind::DataOnly));
    EXPECT_EQ(field, 6);
    EXPECT_EQ(watcher.Flags(), TWatchIt::kDataChanged);
    EXPECT_EQ(status.count(), 1);
}

// An action that tries three fields of a protected project is told once,
// after it returns to the event loop; the next action is told again. A value
// that changes nothing is no refused edit.
TEST_F(WatchItTest, RefusedEditsWarnOncePerAction)
{
    platform::ScriptedUiGuard ui;
    QSignalSpy refused(&watcher, &TWatchIt::editRefused);
    watcher.SetWriteAllowed(false);
    int field = 5;
    EXPECT_FALSE(watcher.ChangeValue(field, 5));
    // The field stays at 5, so 6, 7 and 8 are three real attempts: three editRefused signals, but
    // a single queued warning.
    for (int value : {6, 7, 8})
        EXPECT_FALSE(watcher.ChangeValue(field, value));
    EXPECT_EQ(refused.count(), 3);
    EXPECT_TRUE(ui->messages.empty()) << "the action is not interrupted";
    QCoreApplication::processEvents();
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].kind, platform::MsgKind::Warning);
    EXPECT_EQ(ui->messages[0].text, QStringLiteral("Das Projekt ist schreibgeschützt. Die Änderung wird nicht übernommen."));

    EXPECT_FALSE(watcher.Change([] {}));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui->messages.size(), 2u);
    EXPECT_EQ(field, 5);
    EXPECT_EQ(watcher.Flags(), 0);

    // A project closed before the queue is served leaves no warning behind.
    {
        // This watcher is gone before events are processed, so its queued warning must go with it
        // and the count stays at 2.
        TWatchIt closed;
        closed.SetWriteAllowed(false);
        closed.Change([] {});
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(ui->messages.size(), 2u);
}

TEST_F(WatchItTest, FailedEditMarksNothing)
{
    // The edit throws before anything is marked, unlike a failing holder, which is told after the
    // edit was applied.
    EXPECT_THROW(watcher.Change([] { throw platform::EInOutError(QStringLiteral("Datenträger voll")); }),
                 platform::EInOutError);
    EXPECT_EQ(watcher.Flags(), 0);
    EXPECT_TRUE(texts.empty());
}

TEST_F(WatchItTest, AChangeMadeWithoutAskingIsMarkedAsTheWatcherAllows)
{
    watcher.SetWriteAllowed(false);
    // Both marks are asked for, but without write permission just the recalculation flag is set.
    // The single status therefore switches saving off.
    watcher.MarkChanged(ChangeKind::DataAndRecalc);
    EXPECT_EQ(watcher.Flags(), TWatchIt::kNeedsRecalc) << "a protected project never counts as changed";
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FALSE(saveEnabled);
}

// The choice of what to view is open on a protected project: applied and
// marked once without a question, and still never counted as a change there.
TEST_F(WatchItTest, AnUnaskedChangeAppliesAndMarksOnce)
{
    platform::ScriptedUiGuard ui;
    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "editable" : "protected");
        watcher.SetNeedsRecalc(false);
        watcher.SetDataChanged(false);
        watcher.SetWriteAllowed(editable);
        QSignalSpy recalcs(&watcher, &TWatchIt::recalcRequired);
        QSignalSpy status(&watcher, &TWatchIt::statusChanged);
        QSignalSpy refused(&watcher, &TWatchIt::editRefused);
        int applied = 0;
        // The inner mark covers data alone, so the recalculation flag must come from ChangeUnasked
        // itself. Together they give 3 on an editable project and 1 on a protected one, with a
        // single status after both.
        watcher.ChangeUnasked([&] {
            ++applied;
            watcher.MarkChanged(ChangeKind::DataOnly);
        });
        EXPECT_EQ(applied, 1);
        EXPECT_EQ(watcher.Flags(), editable ? 3 : TWatchIt::kNeedsRecalc);
        EXPECT_EQ(recalcs.count(), 1);
        EXPECT_EQ(status.count(), 1) << "the inner mark goes with the change";
        EXPECT_EQ(refused.count(), 0);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui->messages.empty());
}

// A finished calculation leaves nothing to drop and changes no data: the
// project asks no save for it. Its results are to be kept beside the file
// only when the project is what the file holds and may be changed.
TEST_F(WatchItTest, AFinishedCalculationChangesNoData)
{
    struct Case {
        const char* what;
        bool editable;
        std::function<void()> since; // after the file was read or saved
        bool keep;
    };
    const Case cases[] = {
        {"as read", true, [] {}, true},
        {"protected", false, [] {}, false},
        {"a variant switched", true, [this] { watcher.MarkChanged(ChangeKind::RecalcOnly); }, false},
        {"data changed", true, [this] { watcher.MarkChanged(ChangeKind::DataOnly); }, false},
        {"an edit marked by its commit only", true, [this] { watcher.Change([] {}, ChangeKind::Uncommitted); },
         true},
    };
    // The order of the steps matters. SetFiled marks the state as equal to the file, then the case
    // makes its change while writing is still allowed, and permission is set to the case's value
    // last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        watcher.SetWriteAllowed(true);
        watcher.SetNeedsRecalc(true);
        watcher.SetFiled();
        c.since();
        // Noted before permission is withdrawn, as a protected project must not report changed
        // data afterwards.
        const bool dataChanged = watcher.GetDataChanged();
        watcher.SetNeedsRecalc(true);
        watcher.SetWriteAllowed(c.editable);
        watcher.ResetChangeMark();
        QSignalSpy recalcs(&watcher, &TWatchIt::recalcRequired);
        QSignalSpy status(&watcher, &TWatchIt::statusChanged);
        watcher.CalculationFinished();
        EXPECT_FALSE(watcher.GetNeedsRecalc());
        EXPECT_EQ(watcher.GetDataChanged(), dataChanged && c.editable);
        EXPECT_EQ(watcher.ChangedSinceMark(), 0);
        EXPECT_EQ(recalcs.count(), 0);
        ASSERT_EQ(status.count(), 1);
        EXPECT_EQ(status.at(0).at(1).toBool(), dataChanged && c.editable);
        // Results are kept for an unchanged, editable project. The Uncommitted kind does not count
        // against that, so its case still expects true.
        EXPECT_EQ(watcher.ResultsToKeep(), c.keep);
    }

    // Kept results end with the next request, mark or read; and once kept.
    for (const std::function<void()>& end :
         std::initializer_list<std::function<void()>>{[this] { watcher.SetNeedsRecalc(true); },
                                                      [this] { watcher.MarkChanged(ChangeKind::RecalcOnly); },
                                                      [this] { watcher.SetFiled(); },
                                                      [this] { watcher.ResultsKept(); }}) {
        watcher.SetWriteAllowed(true);
        watcher.SetFiled();
        watcher.CalculationFinished();
        ASSERT_TRUE(watcher.ResultsToKeep());
        end();
        EXPECT_FALSE(watcher.ResultsToKeep());
    }

    // A window shown on results there already goes with them; on results
    // that are void, or after a change, nothing is kept. The flags stay.
    watcher.SetNeedsRecalc(false);
    watcher.SetFiled();
    watcher.ResultsShown();
    EXPECT_TRUE(watcher.ResultsToKeep());
    EXPECT_EQ(watcher.Flags(), 0);
    watcher.SetNeedsRecalc(true);
    watcher.ResultsShown();
    EXPECT_FALSE(watcher.ResultsToKeep());
    watcher.SetNeedsRecalc(false);
    watcher.MarkChanged(ChangeKind::DataOnly);
    watcher.ResultsShown();
    EXPECT_FALSE(watcher.ResultsToKeep());
    EXPECT_EQ(watcher.Flags(), TWatchIt::kDataChanged);
}

TEST_F(WatchItTest, ProtectedProjectNeverCountsAsChanged)
{
    // Set while writing is still allowed, so the flag is on when protection comes.
    watcher.SetDataChanged(true);
    watcher.SetWriteAllowed(false);
    EXPECT_FALSE(watcher.IsWriteAllowed());
    watcher.ResetChangeMark();

    // Asking for "changed" on a protected project turns the flag off instead, and the mark does
    // not record it as a change.
    watcher.SetDataChanged(true);
    EXPECT_FALSE(watcher.GetDataChanged()) << "a request to mark it changed clears the flag";
    EXPECT_FALSE(saveEnabled);
    EXPECT_EQ(watcher.ChangedSinceMark(), 0);
    EXPECT_EQ(texts.back(), QString());

    watcher.SetWriteAllowed(true);
    EXPECT_TRUE(watcher.IsWriteAllowed());
}

// The mark remembers that data was changed at some point since the last reset, even if the flag
// has been cleared again. A recalculation request does not touch it.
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

// A project read beside the open one has its own permission and flags.
TEST(WatchIt, EachProjectsWatcherKeepsItsOwnPermissionAndFlags)
{
    TWatchIt open, other;
    EXPECT_TRUE(open.IsWriteAllowed()) << "a new watcher allows edits";
    open.SetWriteAllowed(false);
    EXPECT_TRUE(other.IsWriteAllowed());

    int applied = 0;
    EXPECT_FALSE(open.Change([&] { ++applied; }));
    EXPECT_TRUE(other.Change([&] { ++applied; }));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(open.Flags(), 0);
    EXPECT_EQ(other.Flags(), TWatchIt::kNeedsRecalc | TWatchIt::kDataChanged);
}

// Text between a pair of #1 goes to the recalculation panel and text between a pair of #2 to the
// changed panel. A missing pair gives an empty text, and an unclosed one, as in "#1offen", runs to
// the end.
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
