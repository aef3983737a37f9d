#include "structure/ui/struktform.h"

#include "shell/ui/owntreeview.h"
#include "structure/planmodel.h"
#include "support/testsupport.h"

#include <QTreeWidgetItem>

#include <gtest/gtest.h>

using namespace structure;

namespace {

// The windows of the trees of a model, which is current while the test runs.
class StruktFormTest : public ::testing::Test {
protected:
    ~StruktFormTest() override { FreeStructureForms(); }

    // The texts of the view's items in pre-order, indented by level.
    static QStringList Items(QTreeWidgetItem* item, int level = 0)
    {
        QStringList lines{QString(level, QLatin1Char(' ')) + item->text(0)};
        for (int i = 0; i < item->childCount(); ++i)
            lines += Items(item->child(i), level + 1);
        return lines;
    }

    testsupport::TempFolder m_folder;
    TPlanModel m_model{m_folder.Path()};
};

TEST_F(StruktFormTest, TheThreeWindowsShowTheirDefaultTrees)
{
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

    auto* view = KAStruktForm->findChild<shell::TOwnTreeView*>("StruktTree");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->ReadOnly());
    ASSERT_EQ(view->topLevelItemCount(), 1);
    EXPECT_EQ(Items(view->topLevelItem(0)),
              (QStringList{"Konten", " direkte Kosten/Erlöse", "  Erlöse", "  Kosten", " Strukturkosten/-erlöse",
                           "  Erlöse", "  Kosten", " neutrale Aufwendungen/Erträge", "  a.o. Erträge",
                           "  a.o. Aufwendungen"}));
    EXPECT_TRUE(view->topLevelItem(0)->child(1)->isExpanded());
    EXPECT_TRUE(view->rootIsDecorated());
    EXPECT_EQ(view->currentItem(), view->topLevelItem(0));

    auto* kstView = KSTStruktForm->StruktTree();
    EXPECT_EQ(Items(kstView->topLevelItem(0)), QStringList{"Kostenstellen"});
    // No root lines until the root has children.
    EXPECT_FALSE(kstView->rootIsDecorated());
    EXPECT_EQ(KSTStruktForm->FindNodeById(10), KSTStruktForm->Strukt().Root());
}

TEST_F(StruktFormTest, TheViewFollowsTheTreeAndTheTreeTheView)
{
    TStruktForm form(nullptr, m_model.Strukt(StructureKind::KA));
    auto* view = form.StruktTree();
    QTreeWidgetItem* branch = view->topLevelItem(0)->child(0);
    model::TNode* node = form.FindNodeById(11);
    ASSERT_EQ(form.NodeOf(branch), node);

    // Collapsing in the view collapses the node, and the image follows.
    const qint64 openImage = branch->icon(0).cacheKey();
    branch->setExpanded(false);
    EXPECT_FALSE(node->GetExpanded());
    EXPECT_NE(branch->icon(0).cacheKey(), openImage);
    branch->setExpanded(true);
    EXPECT_TRUE(node->GetExpanded());
    EXPECT_EQ(branch->icon(0).cacheKey(), openImage);
    branch->setExpanded(false);
    view->setCurrentItem(form.ItemOf(form.FindNodeById(18)));
    EXPECT_EQ(form.CurrentNode(), form.FindNodeById(18));

    // Moving the window moves its placement; save and load bring both back.
    form.show();
    form.setGeometry(10, 20, 300, 150);
    EXPECT_EQ(form.Strukt().Placement(), (TStruktPlacement{10, 20, 310, 170, 0}));
    form.SaveToProject();
    form.BuildDefaultTree();
    EXPECT_TRUE(form.ItemOf(form.FindNodeById(11))->isExpanded());
    EXPECT_EQ(form.geometry(), QRect(200, 220, 250, 200));
    form.LoadFromProject();
    EXPECT_FALSE(form.ItemOf(form.FindNodeById(11))->isExpanded());
    EXPECT_EQ(form.geometry(), QRect(10, 20, 300, 150));
    EXPECT_EQ(form.CurrentNode(), form.Strukt().Root());
    EXPECT_EQ(view->topLevelItemCount(), 1);
    EXPECT_EQ(Items(view->topLevelItem(0)).size(), 10);

    // A second window shows the same tree and follows it as well; a window
    // that goes leaves the tree to the model.
    {
        TStruktForm other(nullptr, form.Strukt());
        form.Strukt().BuildDefaultTree();
        EXPECT_TRUE(other.ItemOf(other.FindNodeById(11))->isExpanded());
        EXPECT_TRUE(form.ItemOf(form.FindNodeById(11))->isExpanded());
    }
    EXPECT_EQ(m_model.Strukt(StructureKind::KA).NodeCount(), 10);
    EXPECT_EQ(form.ItemOf(form.Strukt().Root()), view->topLevelItem(0));
}

} // namespace
