/*
 * Runs the structure windows against a real planning model and checks that tree, view, menus and
 * model stay in step. Commands arrive the way a user gives them, as key presses, mouse clicks and
 * menu actions, or as direct calls to the window's handlers, while a scripted user interface
 * supplies the answers and records prompts and messages. The fixtures build on each other: a bare
 * model, then a shown cost-centre window over a small tree, then the same window with bookings, a
 * parameter value and a calculated total. Nodes are looked up by id, so the order in which a
 * fixture adds them matters.
 */
#include "structure/ui/struktform.h"

#include "model/horizon.h"
#include "platform/scriptedui.h"
#include "platform/ui/owntreeview.h"
#include "shell/watchit.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/structuretest.h"
#include "structure/ui/struktmodel.h"
#include "support/testsupport.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace structure;
using namespace structuretest;

namespace {

// The windows of the trees of a model, which is current while the test runs.
class StruktFormTest : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so windows made by
    // CreateStructureForms are gone before m_model, whose trees they refer to. A test that creates
    // none passes through here as well.
    ~StruktFormTest() override { FreeStructureForms(); }

    // The texts of the view's rows in pre-order, indented by level.
    static QStringList Items(const QModelIndex& index, int level = 0)
    {
        // One line per row: the recursion adds a space per level, so a grandchild of the starting
        // row has two. Comparing the whole list checks captions, order and nesting in one go.
        QStringList lines{QString(level, QLatin1Char(' ')) + index.data().toString()};
        for (int i = 0; i < index.model()->rowCount(index); ++i)
            lines += Items(index.model()->index(i, 0, index), level + 1);
        return lines;
    }
    // The tree's root is itself a row, the one at the top of the view, and the branches are its
    // children. Index paths in the tests therefore start from here.
    static QModelIndex Top(const QTreeView* view) { return view->model()->index(0, 0); }

    // Declared before m_model because the model is built with its path; in reverse order of
    // destruction the folder outlives the model.
    testsupport::TempFolder m_folder;
    TPlanModel m_model{m_folder.Path()};
};

TEST_F(StruktFormTest, TheThreeWindowsShowTheirDefaultTrees)
{
    // The call takes no model. The three global windows find their trees through the model that is
    // current, which is why the fixture must hold one before this line.
    CreateStructureForms();
    ASSERT_TRUE(KAStruktForm && KSTStruktForm && KTStruktForm);
    // The windows show the current model's trees.
    EXPECT_EQ(&m_model.Strukt(StructureKind::KST), &KSTStruktForm->Strukt());
    EXPECT_EQ(&m_model.Strukt(StructureKind::KA), &KAStruktForm->Strukt());
    EXPECT_EQ(&m_model.Strukt(StructureKind::KT), &KTStruktForm->Strukt());

    EXPECT_EQ(KSTStruktForm->windowTitle(), "Kostenstellenplan");
    EXPECT_EQ(KAStruktForm->windowTitle(), "Konten (Kosten / Erlöse)");
    EXPECT_EQ(KTStruktForm->windowTitle(), "Kostenträgerstruktur");
    EXPECT_EQ(KAStruktForm->geometry(), QRect(200, 220, 250, 200));

    auto* view = KAStruktForm->findChild<platform::ui::TOwnTreeView*>("StruktTree");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->ReadOnly());
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(Items(Top(view)),
              (QStringList{"Konten", " direkte Kosten/Erlöse", "  Erlöse", "  Kosten", " Strukturkosten/-erlöse",
                           "  Erlöse", "  Kosten", " neutrale Aufwendungen/Erträge", "  a.o. Erträge",
                           "  a.o. Aufwendungen"}));
    // Row 1 under the root is the second branch, the structure costs and revenues. Its being open
    // shows that the default tree is displayed with the nodes' own expanded state.
    EXPECT_TRUE(view->isExpanded(view->model()->index(1, 0, Top(view))));
    EXPECT_TRUE(view->rootIsDecorated());
    EXPECT_EQ(view->currentIndex(), Top(view));

    auto* kstView = KSTStruktForm->StruktTree();
    EXPECT_EQ(Items(Top(kstView)), QStringList{"Kostenstellen"});
    // No root lines until the root has children.
    EXPECT_FALSE(kstView->rootIsDecorated());
    // Ids start at 10 with the root. Nodes added afterwards count on from there, which is where
    // the ids 11, 12 and 13 in the editing tests come from.
    EXPECT_EQ(KSTStruktForm->FindNodeById(10), KSTStruktForm->Strukt().Root());
}

TEST_F(StruktFormTest, TheViewFollowsTheTreeAndTheTreeTheView)
{
    TStruktForm form(nullptr, m_model.Strukt(StructureKind::KA));
    auto* view = form.StruktTree();
    const QModelIndex branch = view->model()->index(0, 0, Top(view));
    model::TNode* node = form.FindNodeById(11);
    ASSERT_EQ(form.NodeOf(branch), node);

    // Collapsing in the view collapses the node, and the image follows.
    const auto image = [&branch] { return branch.data(Qt::DecorationRole).value<QIcon>().cacheKey(); };
    // Two icons are compared by cache key, since QIcon has no comparison of its own. The key taken
    // while the branch is open must differ after closing and come back after reopening, so the
    // same icon has to be handed out again and not a fresh copy.
    const qint64 openImage = image();
    view->setExpanded(branch, false);
    EXPECT_FALSE(node->GetExpanded());
    EXPECT_NE(image(), openImage);
    view->setExpanded(branch, true);
    EXPECT_TRUE(node->GetExpanded());
    EXPECT_EQ(image(), openImage);
    // The branch is left closed on purpose: it is the state that SaveToProject stores below and
    // that the default tree, which opens it, then overwrites.
    view->setExpanded(branch, false);
    view->setCurrentIndex(form.IndexOf(form.FindNodeById(18)));
    EXPECT_EQ(form.CurrentNode(), form.FindNodeById(18));

    // Moving the window moves its placement; save and load bring both back.
    form.show();
    form.setGeometry(10, 20, 300, 150);
    // A placement holds edges, not a size: left 10, top 20, right 10 + 300 = 310, bottom 20 + 150
    // = 170.
    EXPECT_EQ(form.Strukt().Placement(), (TStruktPlacement{10, 20, 310, 170, 0}));
    form.SaveToProject();
    // Going back to the default tree between save and load makes the two differ in both window
    // position and open branches. Without it the checks after the load would pass even if the load
    // did nothing.
    form.BuildDefaultTree();
    EXPECT_TRUE(view->isExpanded(form.IndexOf(form.FindNodeById(11))));
    EXPECT_EQ(form.geometry(), QRect(200, 220, 250, 200));
    form.LoadFromProject();
    EXPECT_FALSE(view->isExpanded(form.IndexOf(form.FindNodeById(11))));
    EXPECT_EQ(form.geometry(), QRect(10, 20, 300, 150));
    // The current node is not brought back: node 18 was selected before the save, and after the
    // load the root is current.
    EXPECT_EQ(form.CurrentNode(), form.Strukt().Root());
    // One top row and ten lines in all mean that the load replaced the tree and did not append a
    // second one to it.
    EXPECT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(Items(Top(view)).size(), 10);

    // A second window shows the same tree and follows it as well; a window
    // that goes leaves the tree to the model.
    {
        // Built directly on form's tree, so two windows watch one tree. The inner block ends its
        // life while form and the model go on, and the node count after the block shows that the
        // tree was left alone.
        TStruktForm other(nullptr, form.Strukt());
        form.Strukt().BuildDefaultTree();
        EXPECT_TRUE(other.StruktTree()->isExpanded(other.IndexOf(other.FindNodeById(11))));
        EXPECT_TRUE(view->isExpanded(form.IndexOf(form.FindNodeById(11))));
    }
    EXPECT_EQ(m_model.Strukt(StructureKind::KA).NodeCount(), 10);
    EXPECT_EQ(form.IndexOf(form.Strukt().Root()), Top(view));
}

// ------------------------------------------------------------ editing

// A cost-centre window over Kostenstellen > Werk > Halle, Kostenstellen >
// Lager, with Lager used by something else; and the accounts window. The
// windows are shown and active, so that their shortcuts work.
class StruktEditFormTest : public StruktFormTest {
protected:
    StruktEditFormTest()
    {
        testsupport::ClearWatchFlags(m_model.Watcher());
        TStrukt& kst = m_model.Strukt(StructureKind::KST);
        // The order fixes the ids: Werk gets 11, Halle 12 and Lager 13. Several tests look nodes
        // up by these numbers, so a node added in between would shift them.
        m_werk = kst.AddChildNode(kst.Root(), QStringLiteral("Werk"));
        m_halle = kst.AddChildNode(m_werk, QStringLiteral("Halle"));
        m_lager = kst.AddChildNode(kst.Root(), QStringLiteral("Lager"));
        // A use count above zero stands for a reference from elsewhere. It blocks deleting,
        // cutting and moving Lager, and blocks new children unless Ctrl is held.
        NodeDataOf(m_lager)->SetUseCount(1);
        m_form = std::make_unique<TStruktForm>(nullptr, kst);
        // The window needs a real size and must be shown before a test clicks: Center takes its
        // point from the view's layout, and a row outside the visible area would not be hit.
        m_form->resize(300, 300);
        m_form->show();
        m_form->activateWindow();
        // Qt delivers shortcuts to the active window, and activation is up to the window system,
        // so the fixture waits for it here and not in each test.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }

    QAction* Action(const char* name) const
    {
        auto* action = m_form->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    QPoint Center(model::TNode* node) const
    {
        return m_form->StruktTree()->visualRect(m_form->IndexOf(node)).center();
    }
    void Select(model::TNode* node) { m_form->StruktTree()->setCurrentIndex(m_form->IndexOf(node)); }
    bool Expanded(model::TNode* node) const { return m_form->StruktTree()->isExpanded(m_form->IndexOf(node)); }
    // An invalid value also converts to 0, which equals Qt::Unchecked. A branch, which has no
    // check state, therefore looks like an unmarked leaf here; to tell them apart, test the data
    // with isValid().
    int Mark(model::TNode* node) const { return m_form->IndexOf(node).data(Qt::CheckStateRole).toInt(); }
    void RightClick(model::TNode* node)
    {
        QTest::mouseClick(m_form->StruktTree()->viewport(), Qt::RightButton, {}, Center(node));
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        // The tree takes the focus first, so the key reaches it as typed input would and can also
        // fire the shortcuts of the window's actions.
        m_form->StruktTree()->setFocus();
        QTest::keyClick(m_form->StruktTree(), Qt::Key(key), modifiers);
    }
    // The enabled entries of a menu, by object name.
    static QStringList Enabled(const QMenu* menu)
    {
        QStringList names;
        // Names are listed in menu order and separators are skipped, so an expected list fixes
        // both which entries are enabled and their sequence, without depending on the German
        // texts.
        for (const QAction* action : menu->actions())
            if (!action->isSeparator() && action->isEnabled())
                names << action->objectName();
        return names;
    }

    platform::ScriptedUiGuard m_ui;
    model::TNode* m_werk = nullptr;
    model::TNode* m_halle = nullptr;
    model::TNode* m_lager = nullptr;
    // Declared last and so destroyed first: the window goes while the scripted user interface, and
    // the model in the base class, still exist.
    std::unique_ptr<TStruktForm> m_form;
};

TEST_F(StruktEditFormTest, PopupAndWorkMenuFollowTheNode)
{
    QMenu* popup = m_form->StruktPopup();
    QMenu* work = m_form->WorkMenu();
    ASSERT_EQ(popup->objectName(), "StruktPopup");
    EXPECT_EQ(work->title(), "&Bearbeiten");
    EXPECT_EQ(Action("DelMenu")->text(), "Löschen...");
    EXPECT_EQ(Action("meiDelete")->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(Action("meiInsert")->shortcut(), QKeySequence(QStringLiteral("Ctrl+U")));

    struct Case {
        model::TNode* node;
        QStringList popup;
        QStringList work;
    };
    // The rows differ in what blocks an entry. Werk is an open branch, so it offers collapsing.
    // Lager is a leaf in use and keeps just its title, its contents and copying. The root can take
    // children but cannot be cut or deleted.
    const Case cases[] = {
        // A branch: everything but expanding.
        {m_werk,
         {"TitelMenu", "InhaltMenu", "InsMenu", "CollapseMenu", "DelMenu"},
         {"meiCut", "meiCopy", "meiDelete", "meiInhalt", "meiInsert", "meiCollapse"}},
        // A node used elsewhere: neither deleted, cut nor subdivided.
        {m_lager, {"TitelMenu", "InhaltMenu"}, {"meiCopy", "meiInhalt"}},
        // The root is never deleted.
        {m_form->Strukt().Root(),
         {"TitelMenu", "InhaltMenu", "InsMenu", "CollapseMenu"},
         {"meiCopy", "meiInhalt", "meiInsert", "meiCollapse"}},
    };
    for (const Case& c : cases) {
        model::TNode* node = c.node;
        const std::string name = node->GetCaption().toStdString();
        // The popup is set up by the right click, which also makes the node current; the work menu
        // is checked afterwards through an ordinary selection. Closing the popup in between
        // matters, as an open popup would grab the following input.
        RightClick(node);
        EXPECT_TRUE(popup->isVisible()) << name;
        EXPECT_EQ(Action("TitelMenu")->text(), node->GetCaption());
        EXPECT_EQ(Enabled(popup), c.popup) << name;
        EXPECT_EQ(m_form->CurrentNode(), node);
        popup->close();
        Select(node);
        EXPECT_EQ(Enabled(work), c.work) << name;
    }

    // A used leaf makes its ancestors undeletable as well.
    NodeDataOf(m_halle)->SetUseCount(1);
    // Werk itself has no use count. Its deletion is refused because Halle below it has one, so the
    // check has to look through the whole subtree.
    RightClick(m_werk);
    EXPECT_FALSE(Action("DelMenu")->isEnabled());
    popup->close();
    NodeDataOf(m_halle)->SetUseCount(0);

    // Copying enables pasting, and the tool buttons hear of it.
    QSignalSpy tools(m_form.get(), &TStruktForm::editStateChanged);
    Select(m_halle);
    EXPECT_FALSE(Action("meiPaste")->isEnabled());
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(m_form->PasteSource(), m_halle);
    EXPECT_TRUE(Action("meiPaste")->isEnabled());
    // The signal carries the same four values in the same order as EditState(), as the next check
    // shows. FormDeactivate reports all four as false, so the tool buttons go off when the window
    // loses its place.
    EXPECT_EQ(m_form->EditState(), (TStruktForm::TEditState{false, true, true, true}));
    ASSERT_FALSE(tools.isEmpty());
    EXPECT_EQ(tools.last(), (QList<QVariant>{false, true, true, true}));
    m_form->FormDeactivate();
    EXPECT_EQ(tools.last(), (QList<QVariant>{false, false, false, false}));
}

TEST_F(StruktEditFormTest, CtrlUAsksForTheNameOfTheNewNode)
{
    Select(m_halle);
    // One entry is consumed per prompt, in order: nullopt is a cancelled prompt, the empty string
    // is OK without text, and "Band" is a real name. Cancelling shows no message, so after the
    // second key press there is exactly one.
    m_ui->inputs = {std::nullopt, QString(), QStringLiteral("Band")};
    Key(Qt::Key_U, Qt::ControlModifier); // cancelled
    EXPECT_FALSE(m_halle->HasChildren());
    EXPECT_EQ(m_ui->prompts, QStringList{"TIVARO Control: Name des neuen Knotens :"});
    Key(Qt::Key_U, Qt::ControlModifier); // empty
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text, "Bitte geben Sie eine Bezeichnung ein !");
    EXPECT_EQ(m_ui->messages[0].buttons, platform::MbCancel);
    EXPECT_FALSE(m_halle->HasChildren());
    Key(Qt::Key_U, Qt::ControlModifier);
    ASSERT_EQ(m_halle->ChildCount(), 1);
    model::TNode* band = m_halle->GetChild(0);
    EXPECT_EQ(band->GetCaption(), "Band");
    // The view shows it; the selection stays.
    ASSERT_TRUE(m_form->IndexOf(band).isValid());
    EXPECT_TRUE(Expanded(m_halle));
    // Adding a child opens its parent but does not move the selection to the new node, so a
    // further Ctrl+U would add a sibling of Band and not a child.
    EXPECT_EQ(m_form->StruktTree()->currentIndex(), m_form->IndexOf(m_halle));
    EXPECT_TRUE(m_model.Watcher().GetDataChanged());

    // A used node is subdivided only with Ctrl.
    m_form->Strukt().SetCurrentNode(m_lager);
    // A single input serves both calls. The refused call must not ask for a name, or nothing would
    // be left for the one with Ctrl.
    m_ui->inputs = {QStringLiteral("Regal")};
    m_form->InsMenuClick(false);
    EXPECT_FALSE(m_lager->HasChildren());
    m_form->InsMenuClick(true);
    EXPECT_EQ(m_lager->ChildCount(), 1);
}

// The window shows the tree's edits row by row: what the view holds of other
// nodes (open and closed nodes, current row, indexes) survives an edit, as
// it would not through a refill.
TEST_F(StruktEditFormTest, EditsThroughTheTreeShowWithoutARefill)
{
    TStrukt& kst = m_form->Strukt();
    QTreeView* view = m_form->StruktTree();
    // The spy separates the two ways the view can be updated: row by row leaves the count at 0,
    // while a replaced tree raises it to 1, as ClearTree does at the end.
    QSignalSpy resets(m_form->Items(), &QAbstractItemModel::modelReset);
    model::TNode* buero = kst.AddChildNode(kst.Root(), QStringLiteral("Büro"));
    model::TNode* akten = kst.AddChildNode(buero, QStringLiteral("Akten"));
    ASSERT_TRUE(akten && Expanded(buero));
    view->collapse(m_form->IndexOf(buero));
    EXPECT_FALSE(buero->GetExpanded());
    Select(m_halle);
    // A persistent index is carried along by row insertions, moves and removals but becomes
    // invalid on a model reset. That it still equals Halle's index after the edits proves the rows
    // were announced properly.
    const QPersistentModelIndex halle(m_form->IndexOf(m_halle));

    model::TNode* band = kst.AddChildNode(m_werk, QStringLiteral("Band"));
    ASSERT_TRUE(m_form->IndexOf(band).isValid());
    ASSERT_TRUE(kst.CopyNode(akten));
    ASSERT_NE(kst.PasteNode(m_werk), nullptr);
    ASSERT_NE(kst.MoveNode(band, kst.Root()), nullptr);
    // Halle is made current again before Band is deleted, so the check on the current row tests
    // that removing another node leaves the selection alone.
    kst.SetCurrentNode(m_halle);
    ASSERT_TRUE(kst.DeleteSubtree(band));

    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(QModelIndex(halle), m_form->IndexOf(m_halle));
    EXPECT_EQ(view->currentIndex(), m_form->IndexOf(m_halle));
    EXPECT_TRUE(Expanded(m_werk));
    EXPECT_FALSE(Expanded(buero));
    // Band was added to Werk, moved to the root and deleted, so it leaves no trace. Werk keeps
    // Halle and gains the pasted copy of Akten, while the original stays under Büro.
    EXPECT_EQ(Items(Top(view)), (QStringList{"Kostenstellen", " Werk", "  Halle", "  Akten", " Lager", " Büro",
                                             "  Akten"}));
    // A tree that is replaced is shown anew.
    kst.ClearTree();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(Items(Top(view)), QStringList{"Kostenstellen"});
    EXPECT_EQ(view->currentIndex(), Top(view));
}

TEST_F(StruktEditFormTest, DelAsksBeforeItDeletesASubtree)
{
    Select(m_werk);
    m_ui->answers = {platform::MbNo};
    Key(Qt::Key_Delete);
    ASSERT_EQ(m_ui->messages.size(), 1u);
    // The text depends on the subtree: a branch gets the wording that mentions its subnodes, a
    // leaf like Halle the shorter one. The expected string contains a carriage return between the
    // two parts.
    EXPECT_EQ(m_ui->messages[0].text,
              "Soll der Knoten >Werk< einschließlich\rseiner Unterknoten wirklich gelöscht werden?");
    EXPECT_EQ(m_ui->messages[0].buttons, platform::MbYes | platform::MbNo);
    EXPECT_EQ(m_form->FindNodeById(11), m_werk);

    Select(m_halle);
    m_ui->answers = {platform::MbYes};
    Key(Qt::Key_Delete);
    EXPECT_EQ(m_ui->messages.back().text, "Soll der Knoten >Halle< wirklich gelöscht werden?");
    EXPECT_EQ(m_form->FindNodeById(12), nullptr);
    EXPECT_EQ(m_form->Items()->rowCount(m_form->IndexOf(m_werk)), 0);
    // After a deletion the parent becomes current, in the tree as well as in the view. The pointer
    // m_halle must not be used from here on.
    EXPECT_EQ(m_form->CurrentNode(), m_werk);
    EXPECT_EQ(m_form->StruktTree()->currentIndex(), m_form->IndexOf(m_werk));

    // A used node asks nothing and stays.
    Select(m_lager);
    // The message count is remembered and compared, so the test does not depend on how many
    // questions came before.
    const std::size_t shown = m_ui->messages.size();
    Key(Qt::Key_Delete);
    EXPECT_EQ(m_ui->messages.size(), shown);
    EXPECT_EQ(m_form->FindNodeById(13), m_lager);
}

// The marks run through three states: a plain click on Halle gives {Halle}, Ctrl and a click on
// Lager gives {Halle, Lager}, and a plain click on the already marked Lager clears both. The last
// click still makes Lager current.
TEST_F(StruktEditFormTest, LeftClicksMarkLeaves)
{
    QTest::mouseClick(m_form->StruktTree()->viewport(), Qt::LeftButton, {}, Center(m_halle));
    EXPECT_EQ(Mark(m_halle), Qt::Checked);
    EXPECT_EQ(Mark(m_lager), Qt::Unchecked);
    EXPECT_FALSE(m_form->IndexOf(m_werk).data(Qt::CheckStateRole).isValid());
    QTest::mouseClick(m_form->StruktTree()->viewport(), Qt::LeftButton, Qt::ControlModifier, Center(m_lager));
    EXPECT_TRUE(m_form->Strukt().IsMarked(m_halle) && m_form->Strukt().IsMarked(m_lager));
    QTest::mouseClick(m_form->StruktTree()->viewport(), Qt::LeftButton, {}, Center(m_lager));
    EXPECT_TRUE(m_form->Strukt().MarkedIds().empty());
    EXPECT_EQ(Mark(m_halle), Qt::Unchecked);
    EXPECT_EQ(m_form->CurrentNode(), m_lager);
}

TEST_F(StruktEditFormTest, DoubleClickOpensTheContentsEditor)
{
    std::vector<std::int32_t> edited;
    m_ui->RegisterEditor(TKSTInhalt::kEditorKind, [&edited](TKSTInhalt& contents) {
        edited.push_back(contents.GetId());
        contents.SetName(QStringLiteral("Halle 2"));
        contents.Commit();
        return true;
    });
    QTest::mouseClick(m_form->StruktTree()->viewport(), Qt::LeftButton, {}, Center(m_halle));
    QTest::mouseDClick(m_form->StruktTree()->viewport(), Qt::LeftButton, {}, Center(m_halle));
    EXPECT_EQ(edited, std::vector<std::int32_t>{12});
    EXPECT_EQ(m_form->IndexOf(m_halle).data().toString(), "Halle 2");

    // A fixed account branch that may be subdivided takes a new account.
    TStruktForm accounts(nullptr, m_model.Strukt(StructureKind::KA));
    model::TNode* costs = accounts.FindNodeById(16);
    accounts.StruktTree()->setCurrentIndex(accounts.IndexOf(costs));
    m_ui->inputs = {QStringLiteral("Miete")};
    // On this fixed branch the contents command asks for a name and creates an account, where on
    // Halle it opened the editor. The node and the account appear together, hence the two counts.
    accounts.findChild<QAction*>("meiInhalt")->trigger();
    ASSERT_EQ(costs->ChildCount(), 1);
    EXPECT_EQ(m_model.Accounts().GetCount(kKAStructure), 1);
}

// The drag handlers receive just the target and whether Ctrl is held; the node being dragged is
// the tree's current one. Each call therefore depends on what was made current before it.
TEST_F(StruktEditFormTest, DraggingMovesAndCtrlCopies)
{
    // The mouse press makes the dragged node current.
    QTest::mousePress(m_form->StruktTree()->viewport(), Qt::LeftButton, {}, Center(m_halle));
    QTest::mouseRelease(m_form->StruktTree()->viewport(), Qt::LeftButton, {}, Center(m_halle));
    ASSERT_EQ(m_form->CurrentNode(), m_halle);
    model::TNode* root = m_form->Strukt().Root();
    EXPECT_FALSE(m_form->StruktTreeDragOver(m_halle, false));
    EXPECT_FALSE(m_form->StruktTreeDragOver(m_werk, false)); // its parent
    EXPECT_FALSE(m_form->StruktTreeDragOver(m_lager, false)); // used
    EXPECT_FALSE(m_form->StruktTreeDragOver(nullptr, true));  // empty space
    // The root is Halle's grandparent, so a move there changes the tree, unlike a drop on Werk,
    // where Halle already is.
    EXPECT_TRUE(m_form->StruktTreeDragOver(root, false));
    EXPECT_TRUE(m_form->StruktTreeDragOver(m_halle, true)); // a copy accepts while dragging

    m_form->StruktTreeDragDrop(root, false);
    EXPECT_EQ(root->ChildCount(), 3);
    EXPECT_FALSE(m_werk->HasChildren());
    // A move keeps the id, so the node is still found as 12, now under the root. A copy takes a
    // new one, which is why NextId rises by one below.
    model::TNode* moved = m_form->FindNodeById(12);
    EXPECT_EQ(moved->GetParent(), root);
    ASSERT_TRUE(m_form->IndexOf(moved).isValid());
    EXPECT_EQ(m_form->IndexOf(moved).parent(), m_form->IndexOf(root));

    // With Ctrl the drop is a copy; dropping on itself does nothing.
    const std::int32_t next = m_form->NextId();
    m_form->StruktTreeDragDrop(moved, true);
    // An unchanged next id shows that no node was created, not even one that was discarded again.
    EXPECT_EQ(m_form->NextId(), next);
    m_form->StruktTreeDragDrop(m_werk, true);
    ASSERT_EQ(m_werk->ChildCount(), 1);
    EXPECT_EQ(m_werk->GetChild(0)->GetCaption(), "Halle");
    EXPECT_EQ(m_form->NextId(), next + 1);
    // Copying by drag leaves the paste source empty, so a following paste cannot repeat it by
    // surprise.
    EXPECT_EQ(m_form->PasteSource(), nullptr);

    // A drop from elsewhere is refused.
    QMimeData mime;
    // The event is built by hand with empty data and goes to the viewport, where item views
    // receive their drops. It stands for a drag that did not start in this tree.
    QDropEvent drop(QPointF(Center(m_werk)), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(m_form->StruktTree()->viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(m_werk->ChildCount(), 1);
}

TEST_F(StruktEditFormTest, TheAccountsTreeIsEditedOnlyThroughThePopup)
{
    TStruktForm accounts(nullptr, m_model.Strukt(StructureKind::KA));
    TStrukt& ka = accounts.Strukt();
    model::TNode* miete = ka.AddChildNode(ka.FindNodeById(16), QStringLiteral("Miete"));
    accounts.StruktTree()->setCurrentIndex(accounts.IndexOf(miete));
    const auto enabled = [&accounts](const char* name) { return accounts.findChild<QAction*>(name)->isEnabled(); };
    EXPECT_FALSE(enabled("meiCut"));
    EXPECT_FALSE(enabled("meiCopy"));
    EXPECT_FALSE(enabled("meiPaste"));
    EXPECT_FALSE(enabled("meiDelete"));
    EXPECT_TRUE(enabled("meiInsert"));
    // Called directly, past the disabled menu entry: the command itself has to refuse as well, and
    // the empty paste source shows that it does.
    accounts.Copy();
    EXPECT_EQ(accounts.PasteSource(), nullptr);
    EXPECT_FALSE(accounts.StruktTreeDragOver(ka.FindNodeById(16), false));
    EXPECT_FALSE(accounts.StruktTreeDragOver(ka.FindNodeById(16), true));

    accounts.resize(300, 300);
    accounts.show();
    QTest::mouseClick(accounts.StruktTree()->viewport(), Qt::RightButton, {},
                      accounts.StruktTree()->visualRect(accounts.IndexOf(miete)).center());
    EXPECT_TRUE(enabled("DelMenu"));
    accounts.StruktPopup()->close();
    // The id is read before deleting, because miete points to nothing valid afterwards. Deleting
    // the node also removes its account, so the count returns to 0.
    const std::int32_t id = NodeDataOf(miete)->GetId();
    m_ui->answers = {platform::MbYes};
    accounts.DelMenuClick();
    EXPECT_EQ(ka.FindNodeById(id), nullptr);
    EXPECT_EQ(m_model.Accounts().GetCount(kKAStructure), 0);

    // A fixed branch is never deleted.
    QTest::mouseClick(accounts.StruktTree()->viewport(), Qt::RightButton, {},
                      accounts.StruktTree()->visualRect(accounts.IndexOf(ka.FindNodeById(16))).center());
    EXPECT_FALSE(enabled("DelMenu"));
    accounts.StruktPopup()->close();
}

TEST_F(StruktEditFormTest, AProtectedProjectChangesNoTree)
{
    Select(m_halle);
    // Copied while writing is still allowed, so that the later Paste has a source and is refused
    // for the protection alone.
    m_form->Copy();
    m_model.Watcher().SetWriteAllowed(false);
    Select(m_werk);
    EXPECT_EQ(Enabled(m_form->WorkMenu()), (QStringList{"meiCopy", "meiInhalt", "meiCollapse"}));
    RightClick(m_werk);
    EXPECT_EQ(Enabled(m_form->StruktPopup()), (QStringList{"TitelMenu", "InhaltMenu", "CollapseMenu"}));
    m_form->StruktPopup()->close();

    const int nodes = m_form->Strukt().NodeCount();
    // An input is ready in case a command asks for one. Without it, a prompt that slipped through
    // could look like a cancelled one; the empty prompt list then confirms that nothing was asked.
    m_ui->inputs = {QStringLiteral("Neu")};
    m_form->InsMenuClick(true);
    Key(Qt::Key_U, Qt::ControlModifier);
    Key(Qt::Key_Delete);
    m_form->DelMenuClick();
    m_form->Paste();
    // Halle must be current for the drag calls that follow. Moving it to the root and copying it
    // onto Lager are both tried, and its parent is checked at the end along with the node count.
    m_form->Strukt().SetCurrentNode(m_halle);
    EXPECT_FALSE(m_form->StruktTreeDragOver(m_form->Strukt().Root(), false));
    m_form->StruktTreeDragDrop(m_form->Strukt().Root(), false);
    m_form->StruktTreeDragDrop(m_lager, true);
    EXPECT_EQ(m_form->Strukt().NodeCount(), nodes);
    EXPECT_TRUE(m_ui->prompts.isEmpty());
    EXPECT_TRUE(m_ui->messages.empty());
    EXPECT_EQ(m_halle->GetParent(), m_werk);
}

TEST_F(StruktEditFormTest, AfterALoadPastingIsOff)
{
    Select(m_halle);
    m_form->Copy();
    EXPECT_TRUE(Action("meiPaste")->isEnabled());
    m_form->SaveToProject();
    m_form->LoadFromProject();
    // The node is looked up by id again, as a pointer taken before the load cannot be relied on.
    // Werk would accept a child, so pasting is off because the load dropped the copied node.
    Select(m_form->FindNodeById(11));
    EXPECT_FALSE(Action("meiPaste")->isEnabled());
    EXPECT_FALSE(m_form->EditState().paste);
}

// ------------------------------------------------------------ a leaf with values of its own

// The commands that give a node a child of another node of the tree.
enum class Command { Paste, Move, Copy };

// Besides Werk > Halle and Lager: Werk > Montage, which books Raummiete (500
// a period) and has a parameter cell of its own, Lager with the same
// booking, and Vertrieb, a blank cost centre at the top that is pasted or
// dragged. Montage is marked; the tree is calculated and the project counts
// as unchanged.
class LeafValuesFormTest : public StruktEditFormTest {
protected:
    LeafValuesFormTest()
    {
        m_model.SetAssetBooking(&m_assets);
        TStrukt& kst = m_form->Strukt();
        m_montage = kst.AddChildNode(m_werk, QStringLiteral("Montage"));
        m_vertrieb = kst.AddChildNode(kst.Root(), QStringLiteral("Vertrieb"));
        auto param = m_model.KSTParams().NewParam();
        param->SetName(QStringLiteral("Fläche"));
        // Ownership of the parameter moves into the model's list; m_flaeche is a plain pointer
        // kept for reading its cell count.
        m_flaeche = m_model.KSTParams().AddParam(std::move(param));
        TStrukt& ka = m_model.Strukt(StructureKind::KA);
        m_raummiete = ka.AddChildNode(ka.FindNodeById(16), QStringLiteral("Raummiete")); // a structure cost
        {
            TKAInhalt account(m_model, m_raummiete);
            account.SetFormula(Formula(QStringLiteral("500")));
            account.Commit();
        }
        // Two bookings of 500 each make the starting total of 1000. When Montage loses its own,
        // Lager's 500 remain, which is the figure the tests look for.
        Book(m_montage);
        Book(m_lager);
        GiveOwnParameterValue(m_montage);
        kst.ClickMark(m_montage, false);
        // Calculating comes before clearing the flags, so each test starts with a finished result
        // and with "changed 0, recalc 0".
        Calculate();
        testsupport::ClearWatchFlags(m_model.Watcher());
    }

    // Booked as the booking dialog books it: the account's link count rises.
    void Book(model::TNode* node)
    {
        std::unique_ptr<model::TAleaObject> item = m_model.Cube(kGKCube).GetPrototype()->Create();
        // The link count and the cube cell belong together: the first makes the account count as
        // used, the second holds the booking under cost centre id and account id. The reference
        // cast throws if the cube's prototype is no TKAItem.
        TTabInhalt::SetAccountItemUsed(m_model.Accounts(), dynamic_cast<TKAItem&>(*item), kKAStructure,
                                       IdOf(m_raummiete), true);
        m_model.Cube(kGKCube).SetObject({IdOf(node), IdOf(m_raummiete)}, item.get());
    }
    void GiveOwnParameterValue(model::TNode* node)
    {
        TKSTInhalt contents(m_model, node);
        // One value per period, all 120, so the vector must match the model's period count.
        UseOwnValues(contents, 0, 0, V(std::size_t(m_model.Time().GetPeriodCount()), 120.0));
        contents.Commit();
    }
    void Calculate() { m_form->CalculateTree(nullptr, nullptr, kCalcPostings); }
    // Raummiete on the root in the first period, calculated afresh.
    double Total()
    {
        Calculate();
        const V total = Stored(m_model.Cube(kGKResuCube), {IdOf(m_form->Strukt().Root()), IdOf(m_raummiete)});
        return total.empty() ? 0 : total.front();
    }

    // The command as the user gives it: Vertrieb copied with Ctrl+C and
    // pasted with Ctrl+V onto the selected target, or dropped onto it (the
    // press that starts the drag makes the dragged node current).
    void Run(Command command, model::TNode* target)
    {
        if (command == Command::Paste) {
            Select(m_vertrieb);
            Key(Qt::Key_C, Qt::ControlModifier);
            Select(target);
            Key(Qt::Key_V, Qt::ControlModifier);
            return;
        }
        // A drop works on the current node, so setting Vertrieb replaces the mouse press. Copy and
        // Move differ just in the Ctrl argument.
        m_form->Strukt().SetCurrentNode(m_vertrieb);
        m_form->StruktTreeDragDrop(target, command == Command::Copy);
    }

    // What a refused command must leave as it was: both trees, the ids, the
    // marks, what Montage holds, the counts of its uses, the change marks
    // (read before the total is calculated afresh) and the total.
    QStringList State()
    {
        QStringList lines;
        for (StructureKind kind : {StructureKind::KST, StructureKind::KA}) {
            TStrukt& tree = m_model.Strukt(kind);
            // A walk with an explicit stack: children are pushed from last to first, so the first
            // is taken next and the lines come out in pre-order.
            std::vector<const model::TNode*> pending{tree.Root()};
            while (!pending.empty()) {
                const model::TNode* node = pending.back();
                pending.pop_back();
                lines << QStringLiteral("%1%2 %3").arg(QString(node->GetLevel(), QLatin1Char(' ')), node->GetCaption())
                             .arg(IdOf(node));
                for (int i = node->ChildCount() - 1; i >= 0; --i)
                    pending.push_back(node->GetChild(i));
            }
            lines << QStringLiteral("next %1").arg(tree.GetNextId());
        }
        // Sorted so that two states with the same marks give equal lists, whatever order the ids
        // are kept in.
        std::vector<std::int32_t> marks(m_form->Strukt().MarkedIds().begin(), m_form->Strukt().MarkedIds().end());
        std::sort(marks.begin(), marks.end());
        for (const std::int32_t id : marks)
            lines << QStringLiteral("marked %1").arg(id);
        const TInhalt::TOwnValues own = m_form->Strukt().LeafOwnValues(m_montage);
        lines << QStringLiteral("own %1 %2").arg(own.bookings).arg(own.parameters);
        lines << QStringLiteral("used cells %1, links %2")
                     .arg(m_flaeche->GetUsedCells())
                     .arg(NodeDataOf(m_raummiete)->GetLinkCount());
        lines << QStringLiteral("changed %1, recalc %2")
                     .arg(m_model.Watcher().GetDataChanged())
                     .arg(m_model.Watcher().GetNeedsRecalc());
        lines << QStringLiteral("total %1").arg(Total());
        return lines;
    }

    TNoAssets m_assets;
    model::TNode* m_montage = nullptr;
    model::TNode* m_vertrieb = nullptr;
    model::TNode* m_raummiete = nullptr;
    TParam* m_flaeche = nullptr;
};

// A paste, a move drop and a copy drop onto Montage.
class LeafValuesCommandTest : public LeafValuesFormTest, public ::testing::WithParamInterface<Command> {};

TEST_P(LeafValuesCommandTest, AsksBeforeALeafWithValuesBecomesABranch)
{
    const Command command = GetParam();
    const QStringList before = State();
    // 500 from Montage and 500 from Lager. These four checks make sure the starting state really
    // holds what a refusal could damage; otherwise comparing it with itself would prove little.
    ASSERT_EQ(before.filter(QStringLiteral("total")), QStringList{"total 1000"});
    ASSERT_TRUE(before.contains(QStringLiteral("own 1 1")));
    ASSERT_TRUE(before.contains(QStringLiteral("changed 0, recalc 0")));
    ASSERT_TRUE(before.contains(QStringLiteral("marked %1").arg(IdOf(m_montage))));

    // "Nein", the default: nothing changes.
    m_ui->answers = {platform::MbNo};
    Run(command, m_montage);
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text,
              "Der Knoten >Montage< hat eigene Buchungen und Parameterwerte. Wenn er Unterknoten erhält, gehen "
              "sie verloren. Möchten Sie fortfahren?");
    EXPECT_EQ(m_ui->messages[0].buttons, platform::MbYes | platform::MbNo | platform::MbDefaultNo);
    // The prepared answer has been used up, so the question was really put and "Nein" did not come
    // from a default.
    EXPECT_TRUE(m_ui->answers.empty());
    EXPECT_EQ(State(), before);

    // "Ja": what the command always did. Montage becomes a branch whose
    // values are its child's, so Raummiete falls by its 500; its mark goes.
    m_ui->answers = {platform::MbYes};
    Run(command, m_montage);
    EXPECT_EQ(m_ui->messages.size(), 2u);
    ASSERT_EQ(m_montage->ChildCount(), 1);
    EXPECT_EQ(m_montage->GetChild(0)->GetCaption(), "Vertrieb");
    // A move hangs the very node Vertrieb under Montage and takes it from the root. Paste and copy
    // create another node with the same caption and leave the original at the top.
    EXPECT_EQ(m_montage->GetChild(0) == m_vertrieb, command == Command::Move);
    EXPECT_EQ(m_vertrieb->GetParent() == m_form->Strukt().Root(), command != Command::Move);
    EXPECT_TRUE(m_form->IndexOf(m_montage->GetChild(0)).isValid());
    EXPECT_FALSE(m_form->Strukt().IsMarked(m_montage));
    EXPECT_TRUE(m_model.Watcher().GetDataChanged() && m_model.Watcher().GetNeedsRecalc());
    EXPECT_EQ(Total(), 500);
}

INSTANTIATE_TEST_SUITE_P(PasteMoveAndCopy, LeafValuesCommandTest,
                         ::testing::Values(Command::Paste, Command::Move, Command::Copy),
                         [](const ::testing::TestParamInfo<Command>& info) {
                             switch (info.param) {
                             case Command::Paste: return std::string("Paste");
                             case Command::Move: return std::string("MoveDrop");
                             case Command::Copy: return std::string("CopyDrop");
                             }
                             // Reached by no enumerator listed above; it gives the function a
                             // return value on every path.
                             return std::string();
                         });

// The question says what the leaf holds; a leaf with nothing of its own, and
// a branch, are asked nothing.
TEST_F(LeafValuesFormTest, OnlyALeafWithValuesIsAskedForAndTheQuestionSaysWhat)
{
    const QString ending = QStringLiteral(". Wenn er Unterknoten erhält, gehen sie verloren. Möchten Sie fortfahren?");
    model::TNode* nurMiete = m_form->Strukt().AddChildNode(m_werk, QStringLiteral("Nur Miete"));
    Book(nurMiete);
    model::TNode* nurFlaeche = m_form->Strukt().AddChildNode(m_werk, QStringLiteral("Nur Fläche"));
    GiveOwnParameterValue(nurFlaeche);
    struct Case {
        model::TNode* target;
        Command command;
        QString question; // empty: none
    };
    // The order is possible because paste and copy leave Vertrieb in place, so it can be used in
    // each round. The move, which takes it away from the top, is tried after the loop.
    const Case cases[] = {
        {nurMiete, Command::Paste, QStringLiteral("Der Knoten >Nur Miete< hat eigene Buchungen") + ending},
        {nurFlaeche, Command::Copy, QStringLiteral("Der Knoten >Nur Fläche< hat eigene Parameterwerte") + ending},
        {m_halle, Command::Paste, QString()},
        {m_werk, Command::Copy, QString()},
        {m_form->Strukt().Root(), Command::Paste, QString()},
    };
    for (const Case& c : cases) {
        const std::string name = c.target->GetCaption().toStdString();
        m_ui->messages.clear();
        // The answer is set anew in each round. Where no question is expected it stays unused, and
        // should one appear, it would be refused and the child count would fall short.
        m_ui->answers = {platform::MbNo};
        const int children = c.target->ChildCount();
        Run(c.command, c.target);
        if (c.question.isEmpty()) {
            EXPECT_TRUE(m_ui->messages.empty()) << name;
            EXPECT_EQ(c.target->ChildCount(), children + 1) << name;
        } else {
            ASSERT_EQ(m_ui->messages.size(), 1u) << name;
            EXPECT_EQ(m_ui->messages[0].text, c.question);
            EXPECT_EQ(c.target->ChildCount(), children) << name;
        }
    }

    // A move onto a blank leaf asks nothing either.
    model::TNode* leer = m_form->Strukt().AddChildNode(m_werk, QStringLiteral("Leer"));
    m_ui->messages.clear();
    Run(Command::Move, leer);
    EXPECT_TRUE(m_ui->messages.empty());
    EXPECT_EQ(m_vertrieb->GetParent(), leer);
}

} // namespace
