// The pickers: the list search through SelectFromList, the tree search with
// its leaf rule, filter, selection and positions, through
// SelectStructureNode over a real tree, and the evaluation scope.

#include "structure/ui/picklists.h"

#include "platform/scriptedui.h"
#include "platform/ui/owntreeview.h"
#include "structure/nodedata.h"
#include "structure/nodepicker.h"
#include "structure/planmodel.h"
#include "structure/references.h"
#include "support/testsupport.h"

#include "model/ui/uitest.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

using namespace structure;
using uitest::Child;

namespace {

void Press(QWidget& dialog, const char* button)
{
    QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
}

// ------------------------------------------------------------ list search

class ListSearchTest : public ::testing::Test {
protected:
    // SelectFromList finds its dialog through the registered pickers, so they are registered
    // before a test can ask for one.
    ListSearchTest()
    {
        uitest::UseTestFolders();
        RegisterPickLists(m_ui.ui());
    }

    // The double click follows a normal click, so the row is already selected when it arrives, as
    // with a real mouse.
    static void ClickRow(QWidget& dialog, int row, bool twice = false)
    {
        auto* list = Child<QListWidget>(dialog, "lboItems");
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // SelectFromList with the dialog driven by act.
    static int Select(std::function<void(QWidget&)> act)
    {
        // Armed before SelectFromList, which blocks until the dialog closes. Its result is the
        // chosen index, or -1 when nothing was chosen.
        uitest::WhenModal([act](QWidget& window) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            act(window);
        });
        return SelectFromList(QStringLiteral("Parameter auswählen"), {"Menge", "Fläche", "Zeit"});
    }

    platform::ScriptedUiGuard m_ui;
};

TEST_F(ListSearchTest, SelectionAndEmptyList)
{
    TfrmListSearch dialog;
    EXPECT_EQ(dialog.GetSelectedIndex(), -1);
    dialog.SetItems({"a", "b"});
    EXPECT_EQ(dialog.GetSelectedText(), QString()) << "nothing selected yet";
    // The dialog has to be on screen before the click, because the row's rectangle comes from the
    // laid-out list.
    uitest::ShowActive(dialog);
    ClickRow(dialog, 1);
    EXPECT_EQ(dialog.GetSelectedIndex(), 1);
    EXPECT_EQ(dialog.GetSelectedText(), QStringLiteral("b"));
    // New items drop the old selection: index 1 must not survive into an empty list.
    dialog.SetItems({});
    EXPECT_EQ(dialog.GetSelectedIndex(), -1);
    EXPECT_EQ(dialog.GetSelectedText(), QString());
}

TEST_F(ListSearchTest, OkCancelAndDoubleClickThroughTheRequest)
{
    EXPECT_EQ(Select([](QWidget& d) {
                  EXPECT_EQ(d.windowTitle(), QStringLiteral("Parameter auswählen"));
                  ClickRow(d, 1);
                  Press(d, "btnOK");
              }),
              1);
    EXPECT_EQ(Select([](QWidget& d) {
                  ClickRow(d, 1);
                  Press(d, "btnCancel");
              }),
              -1);
    // No button is pressed: the double click on the third row both selects and accepts, giving
    // index 2.
    EXPECT_EQ(Select([](QWidget& d) { ClickRow(d, 2, true); }), 2);
    // OK without a choice chooses nothing.
    EXPECT_EQ(Select([](QWidget& d) { Press(d, "btnOK"); }), -1);
}

// ------------------------------------------------------------ tree search

// A
//   B
//     C
//       D
//         E
//   F
//     G
// H
std::vector<TTreePickEntry> Entries()
{
    // The number is the depth: an entry belongs to the nearest earlier entry one level higher, so
    // F at 1 returns to A after E at 4. Positions count in this order from 0, which makes D 3, G 6
    // and H 7.
    return {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}, {"E", 4}, {"F", 1}, {"G", 2}, {"H", 0}};
}

// The dialog's nodes in pre-order.
std::vector<QModelIndex> Nodes(TSearchInTree& dialog)
{
    std::vector<QModelIndex> nodes;
    for (int position = 0;; ++position) {
        const QModelIndex node = dialog.NodeAt(position);
        // NodeAt gives the last node again for a position past the end, and that repeat ends the
        // loop. With the eight entries above, position 7 is H and position 8 is H again, so eight
        // nodes are returned.
        if (!nodes.empty() && node == nodes.back())
            return nodes;
        nodes.push_back(node);
    }
}

// Searches afresh on each call, because a QModelIndex should not be kept across changes of the
// model. The first match wins, so texts in a test tree should be unique. A missing text fails the
// test and gives an invalid index.
QModelIndex Find(TSearchInTree& dialog, const QString& text)
{
    for (const QModelIndex& node : Nodes(dialog))
        if (node.data().toString() == text)
            return node;
    ADD_FAILURE() << text.toStdString();
    return {};
}

// Lists open nodes in pre-order. Leaves are left out, since being expanded means nothing for them.
QStringList Expanded(TSearchInTree& dialog)
{
    QStringList open;
    for (const QModelIndex& node : Nodes(dialog))
        if (node.model()->hasChildren(node) && dialog.TreeView()->isExpanded(node))
            open << node.data().toString();
    return open;
}

class SearchInTreeTest : public ::testing::Test {
protected:
    SearchInTreeTest() { uitest::UseTestFolders(); }

    static bool OkEnabled(QWidget& dialog) { return Child<QPushButton>(dialog, "OKBtn")->isEnabled(); }
    static void DoubleClick(TSearchInTree& dialog, const QModelIndex& item)
    {
        platform::ui::TOwnTreeView* view = dialog.TreeView();
        // visualRect() is usable only for an item inside the visible area, so the view is scrolled
        // first. The dialog must be shown and the item's ancestors expanded.
        view->scrollTo(item);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    }
};

TEST_F(SearchInTreeTest, DeepSelectionExpandsExactlyTheAncestors)
{
    TSearchInTree dialog;
    dialog.SetEntries(Entries());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Eintrag auswählen"));
    EXPECT_FALSE(OkEnabled(dialog)) << "nothing chosen at start";
    EXPECT_TRUE(Expanded(dialog).isEmpty());

    // The path to D is opened, but not D itself, although it has the child E, and not the
    // neighbouring branch F.
    dialog.SelectNode(Find(dialog, "D"));
    EXPECT_EQ(Expanded(dialog), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(dialog.TreeView()->currentIndex(), Find(dialog, "D"));
    EXPECT_EQ(dialog.GetSelectedPosition(), 3);
    EXPECT_EQ(TSearchInTree::NodePath(dialog.GetSelectedNode()), QStringLiteral("A\\B\\C\\D"));
    // An invalid index is ignored instead of clearing the choice, so D stays current.
    dialog.SelectNode(QModelIndex());
    EXPECT_EQ(dialog.TreeView()->currentIndex(), Find(dialog, "D"));
}

TEST_F(SearchInTreeTest, LeavesOnly)
{
    TSearchInTree dialog(true);
    dialog.SetEntries(Entries());
    uitest::ShowActive(dialog);
    dialog.TreeView()->expandAll();

    // F has the child G, so it is no valid choice here: the selected node is reported as invalid
    // and the position as -1.
    dialog.SelectNode(Find(dialog, "F"));
    EXPECT_FALSE(OkEnabled(dialog));
    EXPECT_FALSE(dialog.GetSelectedNode().isValid());
    EXPECT_EQ(dialog.GetSelectedPosition(), -1);
    // QTreeView by default folds an expanded branch on a double click, so staying open is
    // behaviour the dialog has to provide itself.
    DoubleClick(dialog, Find(dialog, "F"));
    EXPECT_TRUE(dialog.isVisible()) << "a double click on a branch chooses nothing";
    EXPECT_TRUE(dialog.TreeView()->isExpanded(Find(dialog, "F"))) << "nor folds it";

    dialog.SelectNode(Find(dialog, "G"));
    EXPECT_TRUE(OkEnabled(dialog));
    EXPECT_EQ(dialog.GetSelectedNode(), Find(dialog, "G"));
    DoubleClick(dialog, Find(dialog, "G"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetSelectedPosition(), 6);
}

TEST_F(SearchInTreeTest, OkRules)
{
    const struct {
        const char* name;
        bool leavesOnly;
        // The filter compares texts: "F" > "D" passes and "A" > "D" does not. F is a branch and is
        // still accepted with leavesOnly set, so a filter replaces the leaf rule and does not add
        // to it.
        bool filtered; // only texts after "D" may be chosen
        const char* node;
        bool ok;
    } cases[] = {
        {"branch, any node", false, false, "B", true},
        {"leaf, any node", false, false, "E", true},
        {"branch, leaves only", true, false, "B", false},
        {"leaf, leaves only", true, false, "E", true},
        {"the filter decides over leaves only", true, true, "F", true},
        {"the filter refuses a leaf", false, true, "A", false},
    };
    for (const auto& c : cases) {
        TSearchInTree dialog(c.leavesOnly);
        // The filter is set before the entries, so it already applies when they are filled in.
        if (c.filtered)
            dialog.SetNodeFilter([](const QModelIndex& node) { return node.data().toString() > QStringLiteral("D"); });
        dialog.SetEntries(Entries());
        dialog.SelectNode(Find(dialog, c.node));
        EXPECT_EQ(OkEnabled(dialog), c.ok) << c.name;
    }
}

TEST_F(SearchInTreeTest, PositionsAreClampedAndTheNoneEntryComesFirst)
{
    TSearchInTree dialog;
    dialog.SetEntries(Entries());
    // The additional first entry shifts the others by one: D moves from position 3 to 4 and H from
    // 7 to 8. Positions below 0 end at the none entry, and those above 8 at H.
    dialog.AddNoneEntry();
    const struct {
        int position;
        const char* text;
    } cases[] = {{-3, " - Keine - "}, {0, " - Keine - "}, {4, "D"}, {8, "H"}, {99, "H"}};
    for (const auto& c : cases) {
        dialog.SelectPosition(c.position);
        ASSERT_TRUE(dialog.GetSelectedNode().isValid()) << c.position;
        EXPECT_EQ(dialog.GetSelectedNode().data().toString(), QString::fromUtf8(c.text)) << c.position;
    }
    // The none entry stands for no node, so its id is -1.
    EXPECT_EQ(TSearchInTree::NodeId(Find(dialog, " - Keine - ")), -1);
}

// The pickers of the node dialogs over a real tree.
class TreePickTest : public SearchInTreeTest {
protected:
    TreePickTest() { RegisterPickLists(m_ui.ui()); }

    TStrukt& KST() { return m_model.Strukt(StructureKind::KST); }
    // Two children under the root: "Werk" with "Halle", then "Büro".
    void Build()
    {
        model::TNode* werk = KST().AddChildNode(KST().Root(), QStringLiteral("Werk"));
        KST().AddChildNode(werk, QStringLiteral("Halle"));
        KST().AddChildNode(KST().Root(), QStringLiteral("Büro"));
    }
    // text goes in and out: it is replaced by the path of the chosen entry on OK and left alone on
    // Cancel. start is the position selected when the dialog opens.
    int Pick(int start, QString& text, std::function<void(QWidget&)> act)
    {
        uitest::WhenModal([act](QWidget& window) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            act(window);
        });
        return SelectStructureNode(KST().Tree(), QStringLiteral("Kostenstelle auswählen"),
                                   QStringLiteral(" - Keine - "), start, text, true);
    }

    platform::ScriptedUiGuard m_ui;
    // Declared before m_model, which takes its path when it is built. The reverse order of
    // destruction keeps the folder until the model is gone.
    testsupport::TempFolder m_folder;
    TPlanModel m_model{m_folder.Path()};
};

TEST_F(TreePickTest, SetTreeShowsTextsIdsAndImages)
{
    Build();
    TSearchInTree dialog;
    dialog.SetTree(KST().Tree());
    QStringList texts;
    for (const QModelIndex& node : Nodes(dialog))
        texts << node.data().toString();
    const QString root = KST().Root()->GetCaption();
    EXPECT_EQ(texts, (QStringList{root, "Werk", "Halle", "Büro"}));
    const QModelIndex halle = Find(dialog, "Halle");
    const model::TNode* node = KST().Root()->GetChild(0)->GetChild(0);
    EXPECT_EQ(TSearchInTree::NodeId(halle), NodeDataOf(node)->GetId());
    // Icons cannot be compared directly, so they are drawn at 16 pixels and compared as images.
    // The node is looked up on each call, so the image reflects its current state.
    const auto image = [&](const char* text) { return dialog.NodeImage(Find(dialog, text)).pixmap(16).toImage(); };
    EXPECT_FALSE(image("Halle").isNull());
    EXPECT_EQ(image("Halle"), image("Büro")) << "both leaves";
    EXPECT_NE(image("Halle"), image("Werk")) << "a folder";
    // Taken before expanding, to be compared with the picture of the same node once it is open.
    const QImage closed = image("Werk");
    dialog.TreeView()->expand(Find(dialog, "Werk"));
    EXPECT_NE(image("Werk"), closed) << "an open folder";
    // The none entry comes only with a request's entries.
    EXPECT_FALSE(dialog.AddNoneEntry().isValid());
}

TEST_F(TreePickTest, OkGivesPositionAndPathCancelKeepsBoth)
{
    Build();
    QString text = QStringLiteral("vorher");
    // Entry 2 is "Werk" after " - Keine - " and the root.
    EXPECT_EQ(Pick(2, text,
                   [](QWidget& d) {
                       auto& dialog = static_cast<TSearchInTree&>(d);
                       EXPECT_EQ(d.windowTitle(), QStringLiteral("Kostenstelle auswählen"));
                       EXPECT_EQ(dialog.GetSelectedNode().data().toString(), QStringLiteral("Werk"));
                       // The two open nodes are the root and "Werk", the only ones with children;
                       // the none entry has none.
                       EXPECT_EQ(Expanded(dialog).size(), 2) << "Execute expands all";
                       dialog.SelectNode(Find(dialog, "Halle"));
                       Press(d, "OKBtn");
                   }),
              3);
    EXPECT_EQ(text, KST().Root()->GetCaption() + QStringLiteral("\\Werk\\Halle"));

    EXPECT_EQ(Pick(2, text,
                   [](QWidget& d) {
                       // "Büro" is selected, but Cancel gives back the start position 2 and leaves
                       // the path from the previous pick in text.
                       static_cast<TSearchInTree&>(d).SelectNode(Find(static_cast<TSearchInTree&>(d), "Büro"));
                       Press(d, "CancelBtn");
                   }),
              2);
    EXPECT_EQ(text, KST().Root()->GetCaption() + QStringLiteral("\\Werk\\Halle"));

    // A start of -4 is clamped to 0, the none entry, and OK then returns it without another
    // choice. The text is the entry's own, with no path in front.
    EXPECT_EQ(Pick(-4, text, [](QWidget& d) { Press(d, "OKBtn"); }), 0);
    EXPECT_EQ(text, QStringLiteral(" - Keine - "));
}

// ------------------------------------------------------------ evaluation scope

TEST(EvaluationScopeTest, ChosenEntryOrCancel)
{
    uitest::UseTestFolders();
    platform::ScriptedUiGuard ui;
    const auto ask = [](std::function<void(QWidget&)> act) {
        uitest::WhenModal([act](QWidget& window) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            act(window);
        });
        return AskEvaluationScope(nullptr);
    };
    EXPECT_EQ(ask([](QWidget& d) {
                  EXPECT_EQ(d.windowTitle(), QStringLiteral("Auswertungsoptionen"));
                  auto* group = Child<QGroupBox>(d, "rgrData");
                  EXPECT_EQ(group->title(), QStringLiteral(" Darstellung der Daten ... "));
                  // The first entry is checked beforehand, so OK without a click gives 0.
                  EXPECT_TRUE(Child<QRadioButton>(d, "rgrData0")->isChecked());
                  Press(d, "btnOK");
              }),
              0);
    EXPECT_EQ(ask([](QWidget& d) {
                  QTest::mouseClick(Child<QRadioButton>(d, "rgrData1"), Qt::LeftButton);
                  Press(d, "btnOK");
              }),
              1);
    // The second entry is clicked before cancelling, so -1 proves that the choice is dropped and
    // not returned as 1.
    EXPECT_EQ(ask([](QWidget& d) {
                  QTest::mouseClick(Child<QRadioButton>(d, "rgrData1"), Qt::LeftButton);
                  Press(d, "btnCancel");
              }),
              -1);
}

} // namespace
