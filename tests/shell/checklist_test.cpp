// The check list's entries, the states a parent takes from its children, the
// handler protocol and "CHECK.LST" byte by byte.

#include "shell/checklist.h"

#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "support/testsupport.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using namespace shell;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// Entries by id:
//   1 Planung            4 Abschluss
//     2 Zeitraum           5 Bilanz
//     3 Kosten               6 Aktiva
//                            7 Passiva
class CheckListTest : public ::testing::Test {
protected:
    // The first argument is the parent's id, 0 for the top level. The tests address entries by
    // these numbers, so the ids returned are checked here. As the entries are added in pre-order,
    // id n is also the n-th byte of the file.
    CheckListTest()
    {
        EXPECT_EQ(list.AddEntry(0, QStringLiteral("Planung"), kCheckOpen), 1);
        EXPECT_EQ(list.AddEntry(1, QStringLiteral("Zeitraum"), kCheckOpen), 2);
        EXPECT_EQ(list.AddEntry(1, QStringLiteral("Kosten"), kCheckOpen), 3);
        EXPECT_EQ(list.AddEntry(0, QStringLiteral("Abschluss"), kCheckOpen), 4);
        EXPECT_EQ(list.AddEntry(4, QStringLiteral("Bilanz"), kCheckOpen), 5);
        EXPECT_EQ(list.AddEntry(5, QStringLiteral("Aktiva"), kCheckOpen), 6);
        EXPECT_EQ(list.AddEntry(5, QStringLiteral("Passiva"), kCheckOpen), 7);
    }

    // All states in id order; index 0 holds id 1.
    std::vector<int> States() const
    {
        std::vector<int> states;
        for (int id = 1; id <= list.Count(); ++id)
            states.push_back(list.State(id));
        return states;
    }

    QString File() const { return TCheckList::FileName(m_folder.Path()); }

    testsupport::TempFolder m_folder;
    TCheckList list;
};

TEST_F(CheckListTest, AnEmptyListWritesAndReadsAnEmptyFile)
{
    TCheckList empty;
    EXPECT_EQ(TCheckList::FileName(m_folder.Path()), m_folder.File(QStringLiteral("CHECK.LST")));
    empty.SaveToFile(m_folder.Path());
    EXPECT_TRUE(QFile::exists(File()));
    // One byte per entry and no header, so no entries means a file of length 0, and reading it
    // back is no error.
    EXPECT_EQ(testsupport::ReadAll(File()).size(), 0);
    EXPECT_NO_THROW(empty.LoadFromFile(m_folder.Path()));
}

TEST_F(CheckListTest, TheFileHoldsOneStateBytePerEntryInPreOrder)
{
    // With -1 as the second id the first one names the entry to set; otherwise the second does.
    // Bilanz stays open because Passiva still is.
    list.SetState(6, -1, kCheckDone);
    list.SetState(2, -1, kCheckPartly);
    list.SaveToFile(m_folder.Path());
    // Planung 1 (a child open), Zeitraum 2, Kosten 1, Abschluss 1, Bilanz 1,
    // Aktiva 0, Passiva 1.
    EXPECT_EQ(Hex(testsupport::ReadAll(File())), Hex(Bytes({1, 2, 1, 1, 1, 0, 1})));

    // The first byte says Planung is done although its child Kosten is partly done. The states
    // below show that loading takes the bytes as they stand and does not count parents anew; the
    // eighth byte is ignored.
    testsupport::WriteAll(File(), Bytes({0, 0, 2, 1, 2, 0, 1, 0x55})); // a byte too many
    QSignalSpy changed(&list, &TCheckList::statesChanged);
    list.LoadFromFile(m_folder.Path());
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 2, 1, 2, 0, 1}));
    // One signal for the whole load, not one for each entry.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(CheckListTest, AMissingOrShortFileIsAnInputErrorAndChangesNoState)
{
    const std::vector<int> before = States();
    EXPECT_THROW(list.LoadFromFile(m_folder.Path()), platform::EInOutError);
    // Three bytes for seven entries. Each would turn an open entry into a done one, so a load that
    // stored states before noticing the short file would show up in the comparison.
    testsupport::WriteAll(File(), Bytes({0, 0, 0}));
    EXPECT_THROW(list.LoadFromFile(m_folder.Path()), platform::EInOutError);
    EXPECT_EQ(States(), before);
}

TEST_F(CheckListTest, AParentTakesOpenBeforePartlyBeforeDone)
{
    struct Case {
        int aktiva;
        int passiva;
        int bilanz;
    };
    // The numbers are done 0, open 1 and partly 2, so the order of precedence is neither the
    // smallest nor the largest value: with 2 and 1 below it, the parent becomes 1.
    const Case cases[] = {
        {kCheckDone, kCheckOpen, kCheckOpen},
        {kCheckPartly, kCheckOpen, kCheckOpen},
        {kCheckDone, kCheckPartly, kCheckPartly},
        {kCheckDone, kCheckDone, kCheckDone},
    };
    for (const Case& c : cases) {
        list.SetState(5, 6, c.aktiva);
        list.SetState(5, 7, c.passiva);
        EXPECT_EQ(list.State(5), c.bilanz) << c.aktiva << "/" << c.passiva;
        EXPECT_EQ(list.State(4), c.bilanz) << "the top-level entry follows";
    }
    // Three children 0, 2 and 1.
    list.SetState(1, 2, kCheckDone);
    list.SetState(1, 3, kCheckDone);
    // Joins as the last child of Planung, so the entries behind it move up by one: Abschluss is
    // now 5. Only ids 1 to 3 are used from here on.
    list.AddEntry(1, QStringLiteral("Erlöse"), kCheckPartly); // id 4 now
    list.SetState(1, 2, kCheckOpen);
    EXPECT_EQ(list.State(1), kCheckOpen);
    list.SetState(1, 2, kCheckDone);
    // With Zeitraum done again the children are 0, 0 and 2, so the partly done one decides.
    EXPECT_EQ(list.State(1), kCheckPartly);
}

TEST_F(CheckListTest, RecalcOfOneEntryLeavesOtherBranchesAlone)
{
    // Stale parent states in both branches; only the touched branch is counted anew.
    list.Entry(1)->SetTag(kCheckDone);
    // SetTag writes the state alone, without the recount that SetState brings, and so can leave a
    // parent that contradicts its children.
    list.Entry(4)->SetTag(kCheckDone);
    // Counts anew from entry 6 upwards, through 5 to 4. Entry 1 is not on that path and keeps its
    // wrong state until null asks for the whole tree.
    list.RecalcStates(list.Entry(6));
    EXPECT_EQ(list.State(4), kCheckOpen);
    EXPECT_EQ(list.State(1), kCheckDone);
    list.RecalcStates(nullptr);
    EXPECT_EQ(list.State(1), kCheckOpen);
}

TEST_F(CheckListTest, IdsThatNameNoEntryChangeNothing)
{
    const std::vector<int> before = States();
    // With a handler in place, a false from RunEntry can only be due to the id.
    list.SetEntryHandler([](int, int, int) { return kCheckDone; });
    // 8 is one past the last entry. -1 is left out because as a second id it means that there is
    // none.
    for (int id : {0, 8, -5}) {
        list.SetState(id, -1, kCheckDone);
        list.SetState(1, id, kCheckDone);
        EXPECT_FALSE(list.RunEntry(id, -1)) << id;
    }
    EXPECT_EQ(States(), before);
    // An unknown parent adds nothing and gives -1 instead of an id.
    EXPECT_EQ(list.AddEntry(99, QStringLiteral("x")), -1);
}

TEST_F(CheckListTest, RunEntryStoresTheHandlersAnswerUnlessItIsFourOrTheSame)
{
    EXPECT_FALSE(list.RunEntry(1, 2)) << "no handler";

    struct Call {
        int first;
        int second;
        int state;
    };
    std::vector<Call> calls;
    // The handler captures this by reference, so later assignments change what it answers.
    int answer = kCheckUnchanged;
    list.SetEntryHandler([&](int first, int second, int state) {
        calls.push_back({first, second, state});
        return answer;
    });

    // The handler gets both ids and the present state of the entry they name, here Aktiva. Its
    // answer leaves that state alone, yet the run counts as done and gives true.
    EXPECT_TRUE(list.RunEntry(5, 6));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 5);
    EXPECT_EQ(calls[0].second, 6);
    EXPECT_EQ(calls[0].state, kCheckOpen);
    EXPECT_EQ(list.State(6), kCheckOpen);

    list.Entry(5)->SetTag(kCheckDone); // stale; a stored answer would count it anew
    answer = kCheckOpen;                 // the same as the entry's
    EXPECT_TRUE(list.RunEntry(5, 6));
    // The stale state is still there, so an answer equal to the stored one caused no recount.
    EXPECT_EQ(list.State(5), kCheckDone);

    answer = kCheckDone;
    // Counts entry 5 anew, which clears the stale state, and leaves Aktiva as the only open child.
    // Storing "done" for it below then carries up through 5 to 4.
    list.SetState(5, 7, kCheckDone);
    EXPECT_TRUE(list.RunEntry(5, 6));
    EXPECT_EQ(list.State(6), kCheckDone);
    EXPECT_EQ(list.State(4), kCheckDone);
}

TEST_F(CheckListTest, ShowListAsksForTheWindowOrBringsTheAttachedOneForward)
{
    platform::ScriptedUiGuard ui;
    bool opened = false;
    // Stands in for the real window and checks by address that it is given this very list.
    ui->RegisterWindow(QStringLiteral("TCheckForm"), [&](TCheckList& shown) { opened = &shown == &list; });
    QSignalSpy show(&list, &TCheckList::showRequested);
    list.ShowList();
    EXPECT_TRUE(opened);
    EXPECT_EQ(show.count(), 0);

    opened = false;
    // Wrong on purpose, since all entries below it are open; ShowList has to put it right.
    list.Entry(4)->SetTag(kCheckDone);
    // From now on a window is there already, so ShowList sends the signal instead of opening a
    // second one.
    list.SetWindowAttached(true);
    list.ShowList();
    EXPECT_FALSE(opened);
    EXPECT_EQ(show.count(), 1);
    EXPECT_EQ(list.State(4), kCheckOpen) << "states are counted anew before the window comes";
}

} // namespace
