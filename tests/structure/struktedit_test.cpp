// Editing the structure trees: subdividing by the insert mode, deleting
// subtrees with what their nodes hold, copying and pasting subtrees with their
// contents, moving nodes, marks, and the refusals of a protected project.

#include "calc/vari.h"
#include "model/alea.h"
#include "model/dimensions.h"
#include "model/horizon.h"
#include "platform/scriptedui.h"
#include "shell/settings.h"
#include "shell/watchit.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace structure;
using namespace structuretest;
using model::TNode;

namespace {

// The texts of a node's children.
QStringList Children(const TNode* node)
{
    QStringList texts;
    for (int i = 0; i < node->ChildCount(); ++i)
        texts << node->GetChild(i)->GetCaption();
    return texts;
}

// Every node of a tree in pre-order: text, id and level.
QStringList Shape(const TStrukt& tree)
{
    // Walks the tree with an explicit stack instead of recursion. The root starts it, and a node's
    // line is written when the node is popped, so parents come before their children.
    QStringList lines;
    std::vector<const TNode*> pending{tree.Root()};
    while (!pending.empty()) {
        const TNode* node = pending.back();
        pending.pop_back();
        // The indent is one blank per level, so the root has none and its children have one:
        // "Kostenstellen 10", then " Werk 11". Tests compare these lines literally, which makes
        // the blanks part of the expected value.
        lines << QStringLiteral("%1%2 %3").arg(QString(node->GetLevel(), QLatin1Char(' ')), node->GetCaption())
                     .arg(IdOf(node));
        // Children go onto the stack last to first, because the stack hands them back reversed.
        // Pushing them in forward order would list siblings backwards.
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            pending.push_back(node->GetChild(i));
    }
    return lines;
}

// The project may not be changed while the guard lives.
struct TProtected {
    // The destructor sets the permission to true and does not restore an earlier state, so two
    // guards on the same watcher must not be nested: the inner one would lift the protection of
    // the outer.
    explicit TProtected(shell::TWatchIt& watcher) : watcher(watcher) { watcher.SetWriteAllowed(false); }
    ~TProtected() { watcher.SetWriteAllowed(true); }
    shell::TWatchIt& watcher;
};

// Each test begins with two periods and one cost-centre parameter. Several tests name nodes by
// literal id: the cost-centre root has 10 and new nodes count up from 11 in the order they are
// made, so adding a node early in such a test shifts the ids it expects.
class StruktEditTest : public ModelFixture {
protected:
    void SetUp() override
    {
        // Two periods match the two numbers in the value lists the tests pass, such as {3, 4}.
        m_model.Time().SetPeriodCount(2);
        m_param = AddParam(m_model.KSTParams(), QStringLiteral("Fläche"));
    }

    TNode* Add(TStrukt& tree, TNode* parent, const char* text)
    {
        // A refused insertion comes back as a null pointer. EXPECT only records the failure and
        // the test runs on, so a caller that uses the result may then meet the null.
        TNode* node = tree.AddChildNode(parent, QString::fromUtf8(text));
        EXPECT_NE(node, nullptr) << text;
        return node;
    }

    // A cost-centre node uses the parameter's first cell with its own values.
    void UseCell(TNode* node, const V& values)
    {
        // Changes are made on a contents object for the node and written by Commit(). Tests that
        // check the outcome build a fresh contents object, so they read what was stored and not
        // this one's state.
        TKSTInhalt contents(m_model, node);
        UseOwnValues(contents, 0, 0, values);
        contents.Commit();
    }

    // A structure account below "Strukturkosten/-erlöse" > "Kosten".
    TNode* StructureAccount(const char* text)
    {
        // Branch 16 is a fixed one, found by id and not by its caption.
        return Add(KA(), KA().FindNodeById(16), text);
    }

    // The account is booked on the node with a target, counted as the
    // booking dialog counts it: the account's link count and the target's use.
    void Book(TNode* node, TNode* account, std::uint8_t kind, TNodeData* target)
    {
        TGKObject item;
        // This call does the account's side of the counting: after one booking the account's link
        // count and the list's used count for structure accounts are both 1.
        TTabInhalt::SetAccountItemUsed(m_model.Accounts(), item, kKAStructure, IdOf(account), true);
        item.SetKind(kind);
        item.SetTargetId(target->GetId());
        // The item only records the target's id, so the target's use has to be raised separately.
        // Without this the target would look unused and could be deleted although a booking points
        // at it.
        target->ChangeUseCount(1);
        // The booking lies at the crossing of node id and account id, so a second one for the same
        // pair would take the same place. The item is stored last, after its kind and target are
        // filled in.
        m_model.Cube(kGKCube).SetObject({IdOf(node), IdOf(account)}, &item);
    }

    bool InCostCentreLists(std::int32_t id)
    {
        // A cost centre has to be known to all three lists. The check joins them with "and", so a
        // copy entered in only one or two of them fails.
        return m_model.GKDims()->HasElement(QStringLiteral("KST"), id)
               && m_model.KSTDims()->HasElement(QStringLiteral("KST"), id)
               && KST().NodeStore().GetDimensionList().HasElement(QStringLiteral("KST"), id);
    }

    // Set anew by SetUp for each test. Its count of used cells is what the tests watch: each node
    // that uses the cell adds one.
    TParam* m_param = nullptr;
};

// ------------------------------------------------------------ subdividing

// Subdividing a leaf hands what was set up on it to the new child, with the
// uses that go with it.
TEST_F(StruktEditTest, ASubdividedLeafHandsItsContentsToTheNewChild)
{
    TNode* werk = Add(KST(), KST().Root(), "Werk");
    UseCell(werk, {3, 4});
    ASSERT_EQ(m_param->GetUsedCells(), 1);
    TNode* halle = Add(KST(), werk, "Halle");
    // The parent keeps its own cell while the child receives one too, so the count goes from 1 to
    // 2 instead of staying at 1.
    EXPECT_EQ(m_param->GetUsedCells(), 2);
    TKSTInhalt child(m_model, halle);
    const TTabItem* item = child.GetItem(0, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsUsed());
    // The child is the next node made after its parent, so it gets the next id: 12 after 11.
    EXPECT_EQ(IdOf(halle), IdOf(werk) + 1);
}

TEST_F(StruktEditTest, NewNodesGoWhereTheInsertModePutsThem)
{
    struct Case {
        int mode;
        QStringList order;
    };
    // The children are made in the order b, a, c. With kInsertBefore each lands in front: b, then
    // a b, then c a b. Sorting gives a b c, and appending keeps the order of making.
    const Case cases[] = {
        {shell::kInsertBefore, {"c", "a", "b"}},
        {shell::kInsertSorted, {"a", "b", "c"}},
        {shell::kInsertAppend, {"b", "a", "c"}},
    };
    // Every round makes a parent of its own, so children of an earlier mode can't disturb the
    // order. Within a round b, a and c get the parent's id plus 1, 2 and 3, which is why c is
    // expected at plus 3 in all three modes.
    for (const Case& c : cases) {
        m_model.PropertyObject().SetInsertMode(c.mode);
        TNode* parent = Add(KT(), KT().Root(), "Sparte");
        for (const char* text : {"b", "a", "c"})
            Add(KT(), parent, text);
        EXPECT_EQ(Children(parent), c.order) << "mode " << c.mode;
        // Ids follow the order of making, whatever the place.
        EXPECT_EQ(IdOf(ChildNamed(parent, "c")), IdOf(parent) + 3) << "mode " << c.mode;
    }
}

TEST_F(StruktEditTest, TheAccountListFollowsTheTreeOrderOfNewAccounts)
{
    // In this mode a lands before b although it is made later, so the order of making and the
    // order in the tree differ. A list that merely appended new accounts would fail below.
    m_model.PropertyObject().SetInsertMode(shell::kInsertBefore);
    TNode* b = StructureAccount("b");
    TNode* a = StructureAccount("a");
    // "Kosten" of the structure accounts comes after "Erlöse" in the tree.
    TNode* revenue = Add(KA(), KA().FindNodeById(15), "Umsatz");
    const TKAList& list = m_model.Accounts();
    ASSERT_EQ(list.GetCount(kKAStructure), 3);
    EXPECT_EQ(list.GetAccountId(kKAStructure, 0), IdOf(revenue));
    EXPECT_EQ(list.GetAccountId(kKAStructure, 1), IdOf(a));
    EXPECT_EQ(list.GetAccountId(kKAStructure, 2), IdOf(b));

    // A leaf account that gets a child hands it its place.
    TNode* a1 = Add(KA(), a, "a1");
    // The list holds leaf accounts only. When a turns into a branch it drops out and a1 takes over
    // index 1, so the count stays at 3 and b keeps index 2.
    EXPECT_EQ(list.GetAccountId(kKAStructure, 1), IdOf(a1));
    EXPECT_EQ(list.GetCount(kKAStructure), 3);
}

// ------------------------------------------------------------ deleting

TEST_F(StruktEditTest, AUsedNodeIsDeletedNeitherWithNorBelowItsAncestors)
{
    TNode* werk = Add(KST(), KST().Root(), "Werk");
    TNode* halle = Add(KST(), werk, "Halle");
    TNode* band = Add(KST(), halle, "Band");
    TNode* lager = Add(KST(), werk, "Lager");
    // The count is set directly, standing for some reference to the node. Only this deepest node
    // is used; the refusals for Halle, Werk and the root must come from looking through the whole
    // subtree.
    NodeDataOf(band)->SetUseCount(1);

    const QStringList before = Shape(KST());
    // The loop really calls DeleteSubtree, so the tree has to survive each round for the next
    // pointers to be valid. The shape check afterwards also rules out a partial deletion that ends
    // in a refusal.
    for (TNode* node : {band, halle, werk, KST().Root()}) {
        EXPECT_FALSE(KST().CanDeleteSubtree(node)) << node->GetCaption().toStdString();
        EXPECT_FALSE(KST().DeleteSubtree(node)) << node->GetCaption().toStdString();
    }
    EXPECT_EQ(Shape(KST()), before);
    // Lager is a sibling outside the used path, so the use of Band doesn't hold it back.
    EXPECT_TRUE(KST().CanDeleteSubtree(lager));

    // Fixed branches of the accounts tree are never deleted, a plain account is.
    EXPECT_FALSE(KA().CanDeleteSubtree(KA().FindNodeById(16)));
    EXPECT_TRUE(KA().CanDeleteSubtree(StructureAccount("Miete")));

    NodeDataOf(band)->SetUseCount(0);
    EXPECT_TRUE(KST().CanDeleteSubtree(werk));
    // The root is refused even now that nothing below it is used, so its protection is a rule of
    // its own.
    EXPECT_FALSE(KST().CanDeleteSubtree(KST().Root()));
}

TEST_F(StruktEditTest, DeletingTheLastChildTurnsTheParentBackIntoALeaf)
{
    TNode* werk = Add(KST(), KST().Root(), "Werk");
    TNode* halle = Add(KST(), werk, "Halle");
    ASSERT_EQ(TStrukt::NodeImage(werk), TStrukt::kImageOpenFolder);
    // Building the tree above may raise the flags itself. Clearing them first, and creating the
    // signal spy only now, ties the checks below to the deletion alone.
    testsupport::ClearWatchFlags(Watcher());
    QSignalSpy changed(&KST(), &TStrukt::structureChanged);

    ASSERT_TRUE(KST().DeleteSubtree(halle));
    EXPECT_FALSE(werk->HasChildren());
    EXPECT_EQ(TStrukt::NodeImage(werk), TStrukt::kImageLeaf);
    // Id 12 is Halle, the second node made. It is looked up by number because the deleted node may
    // no longer be asked for its id.
    EXPECT_EQ(KST().FindNodeById(12), nullptr);
    EXPECT_TRUE(Watcher().GetNeedsRecalc());
    EXPECT_TRUE(Watcher().GetDataChanged());
    EXPECT_EQ(changed.count(), 1);

    // An account that lost its last child is an account of the list again.
    TNode* miete = StructureAccount("Miete");
    TNode* buero = Add(KA(), miete, "Büro");
    const TKAList& list = m_model.Accounts();
    // While it has a child, Miete is a branch and so is missing from the list; -1 is the answer
    // for an account that isn't there.
    EXPECT_EQ(list.IndexOfAccountId(kKAStructure, IdOf(miete)), -1);
    ASSERT_TRUE(KA().DeleteSubtree(buero));
    EXPECT_EQ(list.GetCount(kKAStructure), 1);
    EXPECT_EQ(list.IndexOfAccountId(kKAStructure, IdOf(miete)), 0);
    EXPECT_FALSE(m_model.KADims()->HasElement(QStringLiteral("KA"), 21));
}

TEST_F(StruktEditTest, DeletingABranchGivesBackWhatEveryNodeOfItHolds)
{
    // Werk, A and B get the ids 11, 12 and 13, which the loop at the end of the test relies on.
    TNode* werk = Add(KST(), KST().Root(), "Werk");
    TNode* a = Add(KST(), werk, "A");
    TNode* b = Add(KST(), werk, "B");
    TNode* product = Add(KT(), KT().Root(), "Produkt");
    TNode* miete = StructureAccount("Miete");
    // The branch and a leaf use the parameter; the branch has a cost-unit
    // group as apportionment target; the other leaf books an account onto a
    // cost unit.
    UseCell(werk, {1, 1});
    // Werk already has its children when its cell is set, so nothing is handed down to them. Its
    // own cell and A's make the two used cells asserted below.
    UseCell(a, {2, 2});
    {
        TKSTInhalt contents(m_model, werk);
        TUmlageInfo record;
        record.kind = kUmlageKTGroup;
        record.targetId = TKTGroupe::kStandardId;
        contents.SetUmlage(record);
        contents.Commit();
    }
    Book(b, miete, kUmlageCostUnit, NodeDataOf(product));
    TKTGroupe* standard = m_model.KTGroups().FindGroupeById(TKTGroupe::kStandardId);
    // The group's uses are compared with this starting count instead of a fixed number, so uses
    // from elsewhere don't matter. It is taken after Werk's record is committed and therefore
    // includes it.
    const std::int32_t groupUses = standard->GetUseCount();
    // These asserts prove that every count was really raised. Without them the zeros after the
    // deletion could also mean that nothing had been set up.
    ASSERT_EQ(m_param->GetUsedCells(), 2);
    ASSERT_EQ(NodeDataOf(miete)->GetLinkCount(), 1);
    ASSERT_EQ(NodeDataOf(product)->GetUseCount(), 1);
    ASSERT_EQ(m_model.Accounts().GetUsedCount(kKAStructure), 1);

    ASSERT_TRUE(KST().DeleteSubtree(werk));
    EXPECT_EQ(m_param->GetUsedCells(), 0);
    // Uses are counted for the parameter's row and for the property's column as well; both have to
    // come back to 0.
    EXPECT_EQ(m_model.KSTParams().GetProperty(0)->usedCells, 0);
    EXPECT_EQ(NodeDataOf(miete)->GetLinkCount(), 0);
    EXPECT_EQ(m_model.Accounts().GetUsedCount(kKAStructure), 0);
    EXPECT_EQ(NodeDataOf(product)->GetUseCount(), 0);
    EXPECT_EQ(standard->GetUseCount(), groupUses - 1);
    for (std::int32_t id : {11, 12, 13}) {
        EXPECT_FALSE(m_model.GKDims()->HasElement(QStringLiteral("KST"), id)) << id;
        EXPECT_FALSE(m_model.KSTDims()->HasElement(QStringLiteral("KST"), id)) << id;
        EXPECT_FALSE(KST().NodeStore().GetDimensionList().HasElement(QStringLiteral("KST"), id)) << id;
        EXPECT_EQ(KST().FindNodeById(id), nullptr) << id;
    }
    // The root counts as a node, so 1 means that only the root is left.
    EXPECT_EQ(KST().NodeCount(), 1);
    // The freed product may go now.
    EXPECT_TRUE(KT().DeleteSubtree(product));
}

// ------------------------------------------------------------ copy and paste

TEST_F(StruktEditTest, PastingASubtreeCopiesItsNodesWithTheirContents)
{
    TNode* source = Add(KST(), KST().Root(), "Werk");
    TNode* a = Add(KST(), source, "A");
    Add(KST(), source, "B");
    TNode* target = Add(KST(), KST().Root(), "Filiale");
    TNode* product = Add(KT(), KT().Root(), "Produkt");
    TNode* miete = StructureAccount("Miete");
    // The leaf carries a cell and a booking, while the branch carries kind, number and
    // apportionment. The copy is thus checked on both levels of the subtree.
    UseCell(a, {3, 4});
    Book(a, miete, kUmlageCostUnit, NodeDataOf(product));
    {
        TKSTInhalt contents(m_model, source);
        contents.SetArt(kKSTAuxiliary);
        contents.SetNr(7);
        contents.SetUmlageArt(1);
        TUmlageInfo record;
        record.kind = kUmlageKTGroup;
        record.targetId = TKTGroupe::kStandardId;
        contents.SetUmlage(record);
        contents.Commit();
    }
    TKTGroupe* standard = m_model.KTGroups().FindGroupeById(TKTGroupe::kStandardId);
    const std::int32_t groupUses = standard->GetUseCount();
    const QStringList sourceShape = Shape(KST());

    // CopyNode only remembers the source; the new nodes are made by PasteNode. The next id is
    // therefore read between the two, and it is the one the copied Werk receives.
    ASSERT_TRUE(KST().CopyNode(source));
    const std::int32_t first = KST().GetNextId();
    testsupport::ClearWatchFlags(Watcher());
    TNode* copy = KST().PasteNode(target);
    ASSERT_NE(copy, nullptr);

    // Three consecutive ids in pre-order; the source stays where it is.
    const QStringList copyShape{QStringLiteral("  Werk %1").arg(first), QStringLiteral("   A %1").arg(first + 1),
                                QStringLiteral("   B %1").arg(first + 2)};
    // The copy can be expected simply at the end of the old lines because Filiale is the root's
    // last child, and its subtree closes the pre-order.
    EXPECT_EQ(Shape(KST()), sourceShape + copyShape);
    EXPECT_EQ(KST().GetNextId(), first + 3);
    // The source stays remembered after a paste, so the same subtree can be pasted again.
    EXPECT_EQ(KST().PasteSource(), source);
    EXPECT_TRUE(target->GetExpanded());
    EXPECT_TRUE(Watcher().GetNeedsRecalc() && Watcher().GetDataChanged());
    for (std::int32_t id = first; id < first + 3; ++id)
        EXPECT_TRUE(InCostCentreLists(id)) << id;

    // Kind, number, apportionment and their attributes travel with the copy,
    // and so do the target's uses.
    TKSTInhalt copied(m_model, copy);
    EXPECT_EQ(copied.GetArt(), kKSTAuxiliary);
    EXPECT_EQ(copied.GetNr(), 7);
    EXPECT_EQ(copied.GetUmlageArt(), 1);
    EXPECT_EQ(copied.GetUmlage().kind, kUmlageKTGroup);
    EXPECT_EQ(NodeDataOf(copy)->GetAttributes(), NodeDataOf(source)->GetAttributes());
    // One more than before: the copy's apportionment points at the same group, and each record
    // that does so counts as a use.
    EXPECT_EQ(standard->GetUseCount(), groupUses + 1);

    // The leaf's parameter cell with its own values, and its booking.
    TNode* copiedA = ChildNamed(copy, "A");
    // Each count below rises from 1 to 2, once for A and once for its copy. A paste that copied
    // the records without counting them would leave the targets open to deletion too early.
    EXPECT_EQ(m_param->GetUsedCells(), 2);
    EXPECT_EQ(NodeDataOf(miete)->GetLinkCount(), 2);
    EXPECT_EQ(NodeDataOf(product)->GetUseCount(), 2);
    {
        TKSTInhalt contents(m_model, copiedA);
        ASSERT_NE(contents.GetItem(0, 0), nullptr);
        EXPECT_TRUE(contents.GetItem(0, 0)->IsUsed());
        std::unique_ptr<model::TAleaZD> zd = contents.GetCellZD(0, 0);
        EXPECT_EQ(Values(&zd->ZD().Values()), (V{3, 4}));
    }

    // Deleting the copy gives every use back.
    ASSERT_TRUE(KST().DeleteSubtree(copy));
    EXPECT_EQ(m_param->GetUsedCells(), 1);
    EXPECT_EQ(NodeDataOf(miete)->GetLinkCount(), 1);
    EXPECT_EQ(NodeDataOf(product)->GetUseCount(), 1);
    EXPECT_EQ(standard->GetUseCount(), groupUses);
}

TEST_F(StruktEditTest, ACostUnitCopyKeepsItsGroup)
{
    TNode* product = Add(KT(), KT().Root(), "Produkt");
    TNode* target = Add(KT(), KT().Root(), "Sparte");
    QString name = QStringLiteral("Serie");
    {
        platform::ScriptedUiGuard ui;
        // The scripted user interface answers the request for the new group's name from this
        // queue. The guard's block ends once the group is made.
        ui->inputs.push_back(name);
        ASSERT_TRUE(m_model.KTGroups().NewGroupe(name));
    }
    TKTGroupe* group = m_model.KTGroups().GetGroupe(1);
    {
        TKTInhalt contents(m_model, product);
        contents.SetGroupeId(group->GetId());
        contents.SetNr(42);
        contents.Commit();
    }
    // PasteFrom takes the source as an argument, so no CopyNode is needed first.
    TNode* copy = KT().PasteFrom(product, target);
    ASSERT_NE(copy, nullptr);
    TKTInhalt copied(m_model, copy);
    EXPECT_EQ(copied.GetGroupeId(), group->GetId());
    EXPECT_EQ(copied.GetNr(), 42);
    // The product and its copy each count as a use of the group.
    EXPECT_EQ(group->GetUseCount(), 2);
    // A cost unit's id has to be known to two lists, the cost units' own and the one of the EK
    // cube's dimensions.
    EXPECT_TRUE(m_model.KTDims()->HasElement(QStringLiteral("KT"), IdOf(copy)));
    EXPECT_TRUE(m_model.EKDims()->HasElement(QStringLiteral("KT"), IdOf(copy)));
}

TEST_F(StruktEditTest, PastingOntoTheSourceOrBelowItDoesNothing)
{
    TNode* source = Add(KST(), KST().Root(), "Werk");
    TNode* child = Add(KST(), source, "A");
    TNode* grandchild = Add(KST(), child, "A1");
    ASSERT_TRUE(KST().CopyNode(source));
    const QStringList before = Shape(KST());
    // The next id must not change either: a refused paste draws no ids, so none are lost and no
    // gaps appear.
    const std::int32_t next = KST().GetNextId();
    // The targets are the source, its child and its grandchild, so the check has to follow the
    // ancestors all the way up and not just look at the direct parent.
    for (TNode* target : {source, child, grandchild}) {
        EXPECT_FALSE(KST().CanPaste(source, target));
        EXPECT_EQ(KST().PasteNode(target), nullptr) << target->GetCaption().toStdString();
    }
    EXPECT_EQ(Shape(KST()), before);
    EXPECT_EQ(KST().GetNextId(), next);

    // Pasting onto an ancestor puts the copy beside the source.
    ASSERT_NE(KST().PasteNode(KST().Root()), nullptr);
    EXPECT_EQ(Children(KST().Root()), (QStringList{"Werk", "Werk"}));
}

TEST_F(StruktEditTest, AfterAProjectIsLoadedNothingIsPasted)
{
    TNode* source = Add(KST(), KST().Root(), "Werk");
    ASSERT_TRUE(KST().CopyNode(source));
    QSignalSpy pasteChanged(&KST(), &TStrukt::pasteSourceChanged);
    // The tree is loaded from its own saved state, so the same two nodes come back. What is lost
    // is only the remembered source, and with it the paste.
    KST().SaveToProject();
    KST().LoadFromProject();
    EXPECT_EQ(KST().PasteSource(), nullptr);
    EXPECT_EQ(KST().PasteNode(KST().Root()), nullptr);
    EXPECT_EQ(KST().NodeCount(), 2);
}

// A leaf's own values are what a paste or a move onto it stops counting: a
// parameter cell or a booking used in a variant of the project, the current
// one or another. A slot no variant uses any more keeps its bits, which
// count for nothing.
TEST_F(StruktEditTest, ALeafTellsWhetherItHoldsValuesOfItsOwn)
{
    const calc::TVari& variants = m_model.Vari();
    const int current = variants.GetCurrentSlot();
    // The cases rest on this layout: slot 0 is used but not the current one, slot 3 is not used.
    // If the sample project's variants change, the test stops here instead of checking the wrong
    // thing.
    ASSERT_TRUE(variants.Slot(0).IsUsed() && current != 0 && !variants.Slot(3).IsUsed());
    TNode* miete = StructureAccount("Miete");
    TNode* material = Add(KA(), KA().FindNodeById(13), "Material"); // a direct cost account
    // An item of the account cube with the used bit in one slot.
    const auto book = [&](TCube cube, TNode* node, TNode* account, int slot, bool used = true) {
        // The item comes from the cube's own prototype, so this helper serves the cost-centre and
        // the cost-unit cube alike. The cast to a reference throws if the prototype is no
        // TItemObject.
        std::unique_ptr<model::TAleaObject> item = m_model.Cube(cube).GetPrototype()->Create();
        dynamic_cast<TItemObject&>(*item).ChangeStatus(slot, TItemObject::kUsed, used);
        m_model.Cube(cube).SetObject({IdOf(node), IdOf(account)}, item.get());
    };
    // Writes the parameter item straight into the cube with the used bit in a chosen slot; UseCell
    // has no argument for a slot. The key is node id, parameter id and the id of the first
    // property's column.
    const auto paramOfVariant = [&](TNode* node, int slot) {
        TKSTItem item;
        item.ChangeStatus(slot, TItemObject::kUsed, true);
        const std::int32_t column = m_model.KSTParams().GetProperty(0)->columnId;
        m_model.Cube(kKSTTabCube).SetObject({IdOf(node), m_param->GetId(), column}, &item);
    };

    // One row sets up a fresh leaf and says which of the two answers it expects. The lambdas hold
    // the locals above by reference, so the table must not outlive this test's body.
    struct Case {
        const char* name;
        StructureKind kind;
        std::function<void(TNode*)> setUp;
        bool bookings;
        bool parameters;
    };
    // The slot decides the answer: a booking in slot 0 counts although another variant is current,
    // and the same bit in slot 3 doesn't. With the used bit cleared an item exists in the cube but
    // also counts for nothing, so presence alone isn't enough.
    const Case cases[] = {
        {"blank", StructureKind::KST, [](TNode*) {}, false, false},
        {"booking", StructureKind::KST, [&](TNode* n) { book(kGKCube, n, miete, current); }, true, false},
        {"parameter", StructureKind::KST, [&](TNode* n) { UseCell(n, {3, 4}); }, false, true},
        {"both", StructureKind::KST,
         [&](TNode* n) {
             UseCell(n, {3, 4});
             book(kGKCube, n, miete, current);
         },
         true, true},
        {"booking of another variant", StructureKind::KST, [&](TNode* n) { book(kGKCube, n, miete, 0); }, true,
         false},
        {"parameter of another variant", StructureKind::KST, [&](TNode* n) { paramOfVariant(n, 0); }, false, true},
        {"bits of an unused slot", StructureKind::KST,
         [&](TNode* n) {
             book(kGKCube, n, miete, 3);
             paramOfVariant(n, 3);
         },
         false, false},
        {"an item no longer used", StructureKind::KST, [&](TNode* n) { book(kGKCube, n, miete, current, false); },
         false, false},
        {"cost unit with a booking", StructureKind::KT, [&](TNode* n) { book(kEKCube, n, material, current); },
         true, false},
    };
    for (const Case& c : cases) {
        // The tree is chosen by kind because the last case needs a cost unit, whose bookings lie
        // in another cube.
        TStrukt& tree = m_model.Strukt(c.kind);
        TNode* leaf = Add(tree, tree.Root(), c.name);
        c.setUp(leaf);
        const TInhalt::TOwnValues own = tree.LeafOwnValues(leaf);
        EXPECT_EQ(own.bookings, c.bookings) << c.name;
        EXPECT_EQ(own.parameters, c.parameters) << c.name;
        EXPECT_EQ(own.Any(), c.bookings || c.parameters) << c.name;
    }

    // A branch is no leaf: what it holds of its own counts no longer.
    TNode* werk = Add(KST(), KST().Root(), "Werk");
    UseCell(werk, {3, 4});
    book(kGKCube, werk, miete, current);
    // Asked while Werk is still a leaf, this shows that the later "no" comes from the new child
    // and not from a failed set-up.
    ASSERT_TRUE(KST().LeafOwnValues(werk).Any());
    Add(KST(), werk, "Halle");
    EXPECT_FALSE(KST().LeafOwnValues(werk).Any());
}

// ------------------------------------------------------------ moving

TEST_F(StruktEditTest, MovingANodeKeepsItsIdsAndRecords)
{
    TNode* werk = Add(KST(), KST().Root(), "Werk");
    TNode* halle = Add(KST(), werk, "Halle");
    Add(KST(), halle, "Band");
    TNode* filiale = Add(KST(), KST().Root(), "Filiale");
    UseCell(halle, {5, 5});
    // The pointer is kept to show that the node data is carried along as the same object, and not
    // copied into a new one.
    TNodeData* record = NodeDataOf(halle);
    KST().SetCurrentNode(halle);

    // From here on the test works with the returned node and no longer with halle, since lookup by
    // id and the current node are expected to lead to the returned one.
    TNode* moved = KST().MoveNode(halle, filiale);
    ASSERT_NE(moved, nullptr);
    // Halle and Band keep 12 and 13 although they now stand behind Filiale with 14, so ids in the
    // tree need not rise in pre-order.
    EXPECT_EQ(Shape(KST()), (QStringList{"Kostenstellen 10", " Werk 11", " Filiale 14", "  Halle 12",
                                         "   Band 13"}));
    EXPECT_EQ(NodeDataOf(moved), record);
    EXPECT_EQ(KST().FindNodeById(12), moved);
    EXPECT_EQ(KST().CurrentNode(), moved);
    EXPECT_TRUE(filiale->GetExpanded());
    EXPECT_EQ(TStrukt::NodeImage(werk), TStrukt::kImageLeaf);
    // The ids 10 to 14 are taken and the move draws none, unlike a paste, which would have used
    // two.
    EXPECT_EQ(KST().GetNextId(), 15);
    // Still one use: a move neither copies the cell nor releases it.
    EXPECT_EQ(m_param->GetUsedCells(), 1);
    TKSTInhalt contents(m_model, moved);
    EXPECT_EQ(Values(&contents.GetCellZD(0, 0)->ZD().Values()), (V{5, 5}));
}

TEST_F(StruktEditTest, AMoveIsRefusedWhereTheTreeWouldBreak)
{
    TNode* werk = Add(KST(), KST().Root(), "Werk");
    TNode* halle = Add(KST(), werk, "Halle");
    TNode* band = Add(KST(), halle, "Band");
    TNode* used = Add(KST(), KST().Root(), "Verwendet");
    // Uses and links are separate counts. Each is set on a node of its own so that the cases show
    // either one alone blocks a move.
    NodeDataOf(used)->SetUseCount(1);
    TNode* linked = Add(KST(), KST().Root(), "Verknüpft");
    NodeDataOf(linked)->SetLinkCount(1);
    struct Case {
        const char* what;
        TNode* node;
        TNode* target;
    };
    // Werk onto Band would cut the branch off from the root and close it into a ring. A used node
    // is refused in both roles, as the target and as the node being moved.
    const Case cases[] = {
        {"onto itself", halle, halle},
        {"onto its parent", halle, werk},
        {"below itself", werk, band},
        {"onto a used node", halle, used},
        {"a used node", used, werk},
        {"a node with links", linked, werk},
        {"the root", KST().Root(), werk},
    };
    const QStringList before = Shape(KST());
    for (const Case& c : cases) {
        EXPECT_FALSE(KST().CanMoveNode(c.node, c.target)) << c.what;
        // MoveNode is called even after CanMoveNode has said no, because it has to refuse by
        // itself and not rely on callers asking first.
        EXPECT_EQ(KST().MoveNode(c.node, c.target), nullptr) << c.what;
    }
    EXPECT_EQ(Shape(KST()), before);

    // Nothing in the accounts tree is moved, copied or pasted.
    TNode* miete = StructureAccount("Miete");
    TNode* strom = StructureAccount("Strom");
    EXPECT_FALSE(KA().CanMoveNode(miete, strom));
    EXPECT_FALSE(KA().CopyNode(miete));
    EXPECT_FALSE(KA().CanPaste(miete, strom));
    EXPECT_EQ(KA().PasteFrom(miete, strom), nullptr);
}

// ------------------------------------------------------------ marks

TEST_F(StruktEditTest, AClickMarksOneLeafAndCtrlTogglesOne)
{
    TNode* werk = Add(KST(), KST().Root(), "Werk");
    TNode* a = Add(KST(), werk, "A");
    TNode* b = Add(KST(), werk, "B");
    // The nodes are looked up afresh by id on every call: 11 is Werk, 12 is A and 13 is B. The
    // texts always come in this order, whatever the order of the clicks.
    const auto marked = [this] {
        QStringList texts;
        for (TNode* node : {KST().FindNodeById(11), KST().FindNodeById(12), KST().FindNodeById(13)})
            if (KST().IsMarked(node))
                texts << node->GetCaption();
        return texts;
    };
    // The second argument tells whether Ctrl is held. A plain click on an unmarked leaf marks it,
    // and a Ctrl click changes that leaf alone and leaves the other marks.
    KST().ClickMark(a, false);
    EXPECT_EQ(marked(), QStringList{"A"});
    KST().ClickMark(b, true);
    EXPECT_EQ(marked(), (QStringList{"A", "B"}));
    KST().ClickMark(b, false); // marked already: every mark goes
    EXPECT_EQ(marked(), QStringList{});
    KST().ClickMark(b, false);
    KST().ClickMark(b, true);
    EXPECT_EQ(marked(), QStringList{});
    KST().ClickMark(werk, false); // a branch carries no mark
    EXPECT_EQ(marked(), QStringList{});

    KST().ClickMark(a, false);
    // Marks are kept as ids, so deleting a marked node has to drop its id as well; otherwise the
    // set would name a node that no longer exists.
    ASSERT_TRUE(KST().DeleteSubtree(a));
    EXPECT_TRUE(KST().MarkedIds().empty());
}

// ------------------------------------------------------------ protection

TEST_F(StruktEditTest, AProtectedProjectKeepsItsTrees)
{
    TNode* werk = Add(KST(), KST().Root(), "Werk");
    TNode* halle = Add(KST(), werk, "Halle");
    TNode* filiale = Add(KST(), KST().Root(), "Filiale");
    TNode* miete = StructureAccount("Miete");
    // The copy is made before the protection starts. The paste below then has a source, and its
    // refusal can't be put down to an empty one.
    ASSERT_TRUE(KST().CopyNode(halle));
    const QStringList kst = Shape(KST());
    const QStringList ka = Shape(KA());
    const std::int32_t next = KST().GetNextId();
    testsupport::ClearWatchFlags(Watcher());

    // The guard comes after all the set-up, which would be refused under it, and lasts to the end
    // of the test, so the checks below also run on the protected project.
    TProtected guard(Watcher());
    EXPECT_EQ(KST().AddChildNode(werk, QStringLiteral("Neu")), nullptr);
    EXPECT_EQ(KA().AddChildNode(miete, QStringLiteral("Neu")), nullptr);
    EXPECT_FALSE(KST().DeleteSubtree(halle));
    EXPECT_FALSE(KA().DeleteSubtree(miete));
    EXPECT_FALSE(KST().CopyNode(werk));
    EXPECT_EQ(KST().PasteNode(filiale), nullptr);
    EXPECT_EQ(KST().MoveNode(halle, filiale), nullptr);
    EXPECT_EQ(Shape(KST()), kst);
    EXPECT_EQ(Shape(KA()), ka);
    EXPECT_EQ(KST().GetNextId(), next);
    // CopyNode(werk) was refused above, so it must not have replaced the source remembered
    // earlier.
    EXPECT_EQ(KST().PasteSource(), halle);
    EXPECT_FALSE(Watcher().GetNeedsRecalc());
}

} // namespace
