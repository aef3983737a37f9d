// The check list's window and button: the tree it shows, the ids a double
// click reports, opening by the button, hiding on close and the zoom band's
// steps.

#include "shell/ui/checklistwin.h"

#include "platform/scriptedui.h"
#include "shell/checklist.h"

#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

using namespace shell;

namespace {

// 1 Planung (2 Zeitraum, 3 Kosten), 4 Abschluss (5 Bilanz (6 Aktiva)), 7 Notizen
class CheckListWinTest : public ::testing::Test {
protected:
    CheckListWinTest()
    {
        list.AddEntry(0, QStringLiteral("Planung"));
        list.AddEntry(1, QStringLiteral("Zeitraum"), kCheckDone);
        list.AddEntry(1, QStringLiteral("Kosten"), kCheckPartly);
        list.AddEntry(0, QStringLiteral("Abschluss"));
        list.AddEntry(4, QStringLiteral("Bilanz"));
        list.AddEntry(5, QStringLiteral("Aktiva"));
        list.AddEntry(0, QStringLiteral("Notizen"));
        RegisterCheckListWindow(m_ui.ui());
        list.SetEntryHandler([this](int first, int second, int) {
            ids = {first, second};
            return kCheckUnchanged;
        });
    }
    ~CheckListWinTest() override { delete TCheckForm::FormOf(list); }

    QTreeView* Tree(TCheckForm& form) { return form.findChild<QTreeView*>(QStringLiteral("TreeView")); }
    // The row at the path of rows from the top.
    static QModelIndex Row(QTreeView* tree, std::initializer_list<int> path)
    {
        QModelIndex at;
        for (int row : path)
            at = tree->model()->index(row, 0, at);
        return at;
    }

    platform::ScriptedUiGuard m_ui;
    TCheckList list;
    QPair<int, int> ids{0, 0};
};

TEST_F(CheckListWinTest, TheWindowShowsTheEntriesUnderTheirParents)
{
    TCheckForm form;
    form.Attach(list);
    QTreeView* tree = Tree(form);
    ASSERT_EQ(tree->model()->rowCount(), 3);
    EXPECT_EQ(Row(tree, {1}).data().toString(), QStringLiteral("Abschluss"));
    EXPECT_EQ(Row(tree, {1, 0, 0}).data().toString(), QStringLiteral("Aktiva"));
    EXPECT_TRUE(tree->isExpanded(Row(tree, {1, 0})));
    EXPECT_EQ(tree->currentIndex(), Row(tree, {0}));
    EXPECT_TRUE(list.IsWindowAttached());
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(form.NodeId(form.NodeAt(i)), i + 1);

    // A new entry shows at once, expanded under its parent, and its state
    // picture follows the list; the current row stays.
    const QModelIndex current = tree->currentIndex();
    list.AddEntry(7, QStringLiteral("Anhang"));
    EXPECT_EQ(Row(tree, {2, 0}).data().toString(), QStringLiteral("Anhang"));
    EXPECT_TRUE(tree->isExpanded(Row(tree, {2})));
    const QImage open = Row(tree, {2, 0}).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    list.SetState(8, -1, kCheckDone);
    EXPECT_NE(Row(tree, {2, 0}).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage(), open);
    EXPECT_EQ(tree->currentIndex(), current);
}

// The window shows the list itself, so a list that goes first leaves it
// empty, also when it goes with the window's children.
TEST(CheckListWindow, AListThatGoesFirstLeavesTheWindowEmpty)
{
    TCheckForm form;
    {
        TCheckList list;
        list.AddEntry(0, QStringLiteral("A"));
        form.Attach(list);
        ASSERT_EQ(form.findChild<QTreeView*>(QStringLiteral("TreeView"))->model()->rowCount(), 1);
    }
    EXPECT_EQ(form.findChild<QTreeView*>(QStringLiteral("TreeView"))->model(), nullptr);
    EXPECT_FALSE(form.NodeAt(0).isValid());
    EXPECT_EQ(form.List(), nullptr);

    auto* owner = new TCheckForm;
    auto* child = new TCheckList(owner);
    child->AddEntry(0, QStringLiteral("B"));
    owner->Attach(*child);
    delete owner;
}

TEST_F(CheckListWinTest, ADoubleClickReportsTheEntrysIds)
{
    TCheckForm form;
    form.Attach(list);
    struct Case {
        int node;   // absolute index
        int first;
        int second;
    };
    const Case cases[] = {
        {1, 1, 2},  // a leaf below a top-level entry: parent and leaf
        {5, 5, 6},  // a leaf deeper down: its parent and itself
        {4, 5, -1}, // a parent below the top: itself
        {0, 1, -1}, // a top-level parent
        {6, 7, -1}, // a top-level leaf
    };
    for (const Case& c : cases) {
        Tree(form)->setCurrentIndex(form.NodeAt(c.node));
        form.TreeViewDblClick();
        EXPECT_EQ(ids, qMakePair(c.first, c.second)) << "node " << c.node;
    }
}

TEST_F(CheckListWinTest, ReleasingInsideTheButtonOpensTheWindowReleasingOutsideDoesNot)
{
    QWidget host;
    auto* button = new TCheckListButton(list, &host);
    host.show();
    EXPECT_EQ(TCheckListButton::ButtonOf(list), button);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(TCheckForm::FormOf(list), nullptr);

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    TCheckForm* form = TCheckForm::FormOf(list);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->parentWidget(), &host) << "the window goes with the main window";
    delete form;
}

TEST_F(CheckListWinTest, ClosingOnlyHidesAndTheNextShowCountsTheStatesAnew)
{
    list.ShowList();
    TCheckForm* form = TCheckForm::FormOf(list);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Checkliste"));
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(TCheckForm::FormOf(list), form);

    list.Entry(4)->SetTag(kCheckDone); // stale
    list.ShowList();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(list.State(4), kCheckOpen);
    EXPECT_EQ(TCheckForm::FormOf(list), form);
}

TEST_F(CheckListWinTest, TheZoomBandMovesInFiftyTruncatedSteps)
{
    const QRect start(0, 100, 20, 10);  // right edge 20
    const QRect target(75, 25, 100, 300); // right edge 175
    const QList<QRect> steps = TCheckForm::ZoomSteps(start, target);
    ASSERT_EQ(steps.size(), 50);
    // left step 1.5, right step 3.1, top step -1.5
    EXPECT_EQ(steps[0], QRect(1, 99, 22, 10));
    EXPECT_EQ(steps[2], QRect(4, 96, 29 - 4, 10));
    EXPECT_EQ(steps[49], QRect(75, 25, 100, 10));
}

TEST_F(CheckListWinTest, TheHeaderAndTheTreeKeepOneWidth)
{
    TCheckForm form;
    form.Attach(list);
    form.show();
    auto* header = form.findChild<QHeaderView*>(QStringLiteral("HeaderControl"));
    auto* splitter = form.findChild<QSplitter*>(QStringLiteral("Splitter"));
    EXPECT_EQ(header->sectionSize(0), Tree(form)->width() + 1);
    header->resizeSection(0, 201);
    EXPECT_EQ(splitter->sizes().value(0), 200);
}

TEST(CheckListButtonTest, TheZoomRectIsTheButtonsCentreLine)
{
    TCheckList list;
    QWidget host;
    auto* button = new TCheckListButton(list, &host);
    button->move(30, 40);
    host.show();
    const QPoint origin = host.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(button->GetZoomRect(), QRect(origin + QPoint(32, 45), QSize(16, 10)));
    EXPECT_EQ(button->size(), QSize(20, 20));
}

} // namespace
