// Deleting nodes of the structure windows while the fixed assets and the
// financing still hold them: a cost centre never takes its assets with it.

#include "calc/run/project.h"
#include "finance/aburuntest.h"
#include "finance/abubau.h"
#include "finance/abus.h"
#include "finance/vorgabendb.h"
#include "platform/scriptedui.h"
#include "platform/ui/owntreeview.h"
#include "shell/watchit.h"
#include "structure/nodedata.h"
#include "structure/ui/struktform.h"
#include "support/testsupport.h"
#include "support/financeedit.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using aburuntest::TAsset;
using aburuntest::TGroup;
using structure::StructureKind;

// Runs the structure window on a project in a temporary folder and checks what it refuses. The
// constructor builds the cost centres Werk with its child Halle, and Lager beside them, then ties
// a group, two assets, an asset under construction and a loan to Halle. Tests open the window with
// Form, which has to come before PressDel, send it keys or drops, and compare the messages
// recorded by m_ui. Where a test also calls the structure directly, the model itself has to
// refuse. AssetNames and the watch flags show whether anything changed.
class NodeDeleteTest : public ::testing::Test {
protected:
    NodeDeleteTest()
    {
        structure::TStrukt& kst = m_project->Strukt(StructureKind::KST);
        m_werk = kst.AddChildNode(kst.Root(), QStringLiteral("Werk"));
        m_halle = kst.AddChildNode(m_werk, QStringLiteral("Halle"));
        m_lager = kst.AddChildNode(kst.Root(), QStringLiteral("Lager"));
        // The id of Presse links the later uses: the transfer booking of Neubau and the loan both
        // name this asset, not Halle, and still have to appear among the uses of Halle.
        const std::int32_t presse = aburuntest::AddGroup(Abus(), TGroup(QStringLiteral("Maschinen"), Id(m_halle)),
                                                         {TAsset(QStringLiteral("Presse"), 1000, 24024, 24024, 60)})[0];
        // A group of all cost centres is in every one; only its assets of
        // Halle belong to Halle.
        aburuntest::AddGroup(Abus(), TGroup(QStringLiteral("Fuhrpark"), finance::kKSTAll), {});
        AddAssetInAllGroup(QStringLiteral("Fuhrpark"), Id(m_halle), QStringLiteral("LKW"));
        const std::int32_t neubau = aburuntest::AddAuc(Abus(), QStringLiteral("Neubau"), {true});
        aburuntest::AddAucTransaction(Abus(), neubau, 24024, 500, finance::kAucZugang);
        // Of the 500 booked as an addition, all 500 move on to Presse. This booking is the one
        // link between Neubau and Halle.
        aburuntest::AddAucTransaction(Abus(), neubau, 24030, 500, finance::kAucUmbuchung, presse);
        StoreLoan(QStringLiteral("Bankdarlehen"), [presse](finance::TVorgabenObject& item) {
            item.SetInvestment(presse);
        });
        // The setup goes through the same register and database as a user's changes, so the flags
        // are cleared here. A test can then read zero as "nothing was changed".
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    // The window holds a reference to a structure of the project, so it is closed while the
    // project still exists.
    ~NodeDeleteTest() override { m_form.reset(); }

    finance::TAbus& Abus() { return m_project->AssetRegister(); }
    static std::int32_t Id(const model::TNode* node) { return structure::NodeDataOf(node)->GetId(); }

    // Adds an asset to every group called group that the register loads for the cost centre kst.
    // An unknown name adds nothing and raises no error, so a typing mistake shows only in the
    // later list of assets.
    void AddAssetInAllGroup(const QString& group, std::int32_t kst, const QString& name)
    {
        Abus().OpenItemQuery();
        for (const auto& entry : Abus().LoadGroups(kst, false))
            for (int i = 0; i < entry->GroupCount(); ++i)
                if (entry->Group(i)->GetName() == group)
                    Abus().NewAsset(*entry, *entry->Group(i))->SetName(name);
        // Saving comes before FreeGroups, because the new asset and its name have been set on the
        // loaded objects only.
        Abus().SaveChanges();
        Abus().FreeGroups();
        Abus().CloseItemQuery();
    }

    // Appends a loan to the stored ones. The callback set runs last within the edit, after the
    // name and the amount of 1000, so it can add a link or an allocation and could also override
    // those two.
    void StoreLoan(const QString& name, const std::function<void(finance::TVorgabenObject&)>& set)
    {
        finance::TVorgabenDB& db = m_project->TransactionDB();
        db.SetKind(finance::TKredit::kKind);
        db.LoadItems();
        std::unique_ptr<finance::TVorgabenObject> item = db.NewItem();
        // The cast relies on SetKind above: NewItem creates an object of the kind that is set at
        // that moment.
        testsupport::StoreEdited<finance::TKredit>(static_cast<finance::TKredit&>(*item), [&](finance::TKredit& edited) {
            edited.SetName(name);
            edited.SetAmount(1000);
            set(edited);
        });
        db.Items().push_back(std::move(item));
        db.SaveItems();
    }

    // The names of the assets of every leaf cost centre, as the register
    // lists them.
    QStringList AssetNames()
    {
        QStringList names;
        Abus().OpenItemQuery();
        for (const auto& entry : Abus().LoadGroups(finance::kKSTAll, false))
            for (int i = 0; i < entry->GroupCount(); ++i)
                for (const auto& item : entry->Group(i)->Items())
                    names << item->GetName();
        Abus().FreeGroups();
        Abus().CloseItemQuery();
        // Sorting makes the result independent of the register's order: the refusal message lists
        // Presse before LKW, while this list gives LKW first. Equal names are kept, so an asset
        // added twice would show.
        names.sort();
        return names;
    }

    structure::TStruktForm& Form(StructureKind kind)
    {
        m_form = std::make_unique<structure::TStruktForm>(nullptr, m_project->Strukt(kind));
        m_form->resize(300, 300);
        m_form->show();
        m_form->activateWindow();
        // An inactive window would not get the keyboard focus that the key tests need. ASSERT_TRUE
        // cannot be used here, since it returns without a value and this function returns a
        // reference.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
        return *m_form;
    }
    // Makes node the current one and sends a real Del key to the tree, so the test covers the
    // window's key handling and not just the command behind it.
    void PressDel(model::TNode* node)
    {
        m_form->StruktTree()->setCurrentIndex(m_form->IndexOf(node));
        m_form->StruktTree()->setFocus();
        QTest::keyClick(m_form->StruktTree(), Qt::Key_Delete);
    }

    // The order of these members matters: m_folder has to exist when m_project is created in it,
    // and destruction in reverse order removes the project before its folder and before the
    // scripted answers.
    platform::ScriptedUiGuard m_ui;
    testsupport::TempFolder m_folder;
    std::unique_ptr<calc::TProject> m_project = calc::CreateModelObjects(m_folder.Path());
    model::TNode* m_werk = nullptr;
    model::TNode* m_halle = nullptr;
    model::TNode* m_lager = nullptr;
    std::unique_ptr<structure::TStruktForm> m_form;
};

TEST_F(NodeDeleteTest, ACostCentreThatHoldsAssetsIsNotDeletedAndTheMessageNamesTheUses)
{
    structure::TStruktForm& form = Form(StructureKind::KST);
    const QStringList assets = AssetNames();
    ASSERT_EQ(assets, (QStringList{"LKW", "Presse"}));

    // The waiting Yes makes the check stricter: if the window asked instead of refusing, the node
    // would really be deleted and the checks below would fail.
    m_ui->answers = {platform::MbYes};
    PressDel(m_halle);
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].kind, platform::MsgKind::Error);
    // The group Fuhrpark is missing from the list on purpose. It belongs to all cost centres, so
    // only its asset LKW, booked on Halle, counts as a use.
    EXPECT_EQ(m_ui->messages[0].text, "Der Knoten >Halle< kann nicht gelöscht werden, da er noch verwendet wird:\n"
                                      "Anlagengruppe >Maschinen<\nAnlage >Presse<\nAnlage >LKW<\n"
                                      "Anlage im Bau >Neubau<\nDarlehen >Bankdarlehen<");
    // The parent names its child's uses.
    PressDel(m_werk);
    // Messages accumulate over the whole test, so the second refusal is at index 1 and the
    // question about Lager further down at index 2.
    ASSERT_EQ(m_ui->messages.size(), 2u);
    EXPECT_TRUE(m_ui->messages[1].text.startsWith(
        "Der Knoten >Werk< kann nicht gelöscht werden, da er noch verwendet wird:\n"
        "Kostenstelle >Halle<: Anlagengruppe >Maschinen<\nKostenstelle >Halle<: Anlage >Presse<\n"))
        << m_ui->messages[1].text.toStdString();

    EXPECT_EQ(form.FindNodeById(Id(m_halle)), m_halle);
    EXPECT_EQ(form.FindNodeById(Id(m_werk)), m_werk);
    EXPECT_EQ(AssetNames(), assets);
    // A refused deletion must not mark the project as changed.
    EXPECT_EQ(m_project->Watcher().Flags(), 0);
    // Nobody else deletes it either.
    EXPECT_FALSE(m_project->Strukt(StructureKind::KST).DeleteSubtree(m_halle));
    EXPECT_EQ(AssetNames(), assets);

    // The id is read beforehand because m_lager must not be dereferenced once its node has been
    // deleted.
    const std::int32_t lagerId = Id(m_lager);
    // A cost centre without assets asks and goes as before, though a group
    // of all cost centres is in it too.
    m_ui->answers = {platform::MbYes};
    PressDel(m_lager);
    ASSERT_EQ(m_ui->messages.size(), 3u);
    EXPECT_EQ(m_ui->messages[2].text, "Soll der Knoten >Lager< wirklich gelöscht werden?");
    EXPECT_EQ(form.FindNodeById(lagerId), nullptr);
    EXPECT_NE(m_project->Watcher().Flags(), 0);
}

TEST_F(NodeDeleteTest, ALongListOfUsesIsCut)
{
    structure::TStruktForm& form = Form(StructureKind::KST);
    for (int i = 0; i < 20; ++i)
        AddAssetInAllGroup(QStringLiteral("Fuhrpark"), Id(m_lager), QStringLiteral("Wagen %1").arg(i));
    PressDel(m_lager);
    ASSERT_EQ(m_ui->messages.size(), 1u);
    const QStringList lines = m_ui->messages[0].text.split(QLatin1Char('\n'));
    // One heading, 15 uses and one closing line make 17. Of the 20 assets, Wagen 0 to Wagen 14 are
    // named and the other 5 are only counted.
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[1], "Anlage >Wagen 0<");
    EXPECT_EQ(lines[16], "und 5 weitere");
    EXPECT_EQ(form.FindNodeById(Id(m_lager)), m_lager);
}

// A cost centre books its assets only while it is a leaf: no command gives
// one that holds assets a child, which would hide them.
TEST_F(NodeDeleteTest, ALeafCostCentreThatHoldsAssetsGetsNoChild)
{
    structure::TStruktForm& form = Form(StructureKind::KST);
    const QString refusal = "Der Knoten >Halle< kann nicht unterteilt werden, da er noch verwendet wird:\n"
                            "Anlagengruppe >Maschinen<\nAnlage >Presse<\nAnlage >LKW<\n"
                            "Anlage im Bau >Neubau<\nDarlehen >Bankdarlehen<";
    // Like PressDel, but with Ctrl held down. It works on m_form, so the window has to be open.
    const auto key = [&](model::TNode* node, int k) {
        m_form->StruktTree()->setCurrentIndex(m_form->IndexOf(node));
        m_form->StruktTree()->setFocus();
        QTest::keyClick(m_form->StruktTree(), Qt::Key(k), Qt::ControlModifier);
    };
    // An answer is ready for a name prompt. If Ctrl+U got as far as asking for a name, it would
    // receive Band and Halle would gain a child.
    m_ui->inputs = {QStringLiteral("Band")};
    key(m_halle, Qt::Key_U);
    key(m_lager, Qt::Key_C);
    key(m_halle, Qt::Key_V);
    // Dragged with the mouse, moved and copied.
    const QPoint lager = form.StruktTree()->visualRect(form.IndexOf(m_lager)).center();
    // The drop handler is given just the target and a flag, so the dragged node has to come from
    // the window's own state. A click on Lager sets it, and the ASSERT below makes sure of that.
    QTest::mousePress(form.StruktTree()->viewport(), Qt::LeftButton, {}, lager);
    QTest::mouseRelease(form.StruktTree()->viewport(), Qt::LeftButton, {}, lager);
    ASSERT_EQ(form.CurrentNode(), m_lager);
    form.StruktTreeDragDrop(m_halle, false);
    form.StruktTreeDragDrop(m_halle, true);

    // Four attempts are refused: Ctrl+U, Ctrl+V, the move and the copy. Ctrl+C on Lager only reads
    // the node and gives no message.
    EXPECT_EQ(m_ui->messages.size(), 4u);
    for (const auto& message : m_ui->messages)
        EXPECT_EQ(message.text, refusal);
    // The refusal comes before the name is asked for, so the user does not type one in vain.
    EXPECT_TRUE(m_ui->prompts.isEmpty());
    EXPECT_FALSE(m_halle->HasChildren());
    EXPECT_EQ(m_lager->GetParent(), m_project->Strukt(StructureKind::KST).Root());
    EXPECT_EQ(AssetNames(), (QStringList{"LKW", "Presse"}));
    // Nobody else gives it one either; a leaf without assets takes one.
    structure::TStrukt& kst = m_project->Strukt(StructureKind::KST);
    EXPECT_EQ(kst.AddChildNode(m_halle, QStringLiteral("Band")), nullptr);
    EXPECT_EQ(kst.MoveNode(m_lager, m_halle), nullptr);
    EXPECT_EQ(kst.PasteFrom(m_lager, m_halle), nullptr);
    // The counter-check: the same call succeeds on Lager, so the null results above come from the
    // assets of Halle and not from a structure that takes no children at all.
    EXPECT_NE(kst.AddChildNode(m_lager, QStringLiteral("Regal")), nullptr);
}

// Allocations onto a cost unit count themselves on its node: the window
// offers no deletion, and Del leaves the node and its users alone.
TEST_F(NodeDeleteTest, ACostUnitNamedByAnAllocationStays)
{
    structure::TStrukt& kt = m_project->Strukt(StructureKind::KT);
    model::TNode* byGroup = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt A"));
    model::TNode* byLoan = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt B"));
    // The two allocations name their cost unit in different places: the group in the second value,
    // the loan below in the fourth, after kVorgabenUmlageCostUnit. Both places have to protect the
    // node.
    aburuntest::AddGroup(Abus(), TGroup(QStringLiteral("Anlagen A"), Id(m_lager), {0, Id(byGroup), 0, -1}), {});
    StoreLoan(QStringLiteral("Darlehen B"), [&](finance::TVorgabenObject& item) {
        item.SetUmlage({0, -1, finance::kVorgabenUmlageCostUnit, Id(byLoan)});
    });
    structure::TStruktForm& form = Form(StructureKind::KT);
    for (model::TNode* node : {byGroup, byLoan}) {
        SCOPED_TRACE(node->GetCaption().toStdString());
        // A Yes is waiting again, so a question that should not appear would lead to a deletion
        // and be noticed.
        m_ui->answers = {platform::MbYes};
        PressDel(node);
        // Unlike the cost centres, this window stays silent: neither a refusal nor a question is
        // expected.
        EXPECT_TRUE(m_ui->messages.empty());
        EXPECT_EQ(form.FindNodeById(Id(node)), node);
        EXPECT_FALSE(kt.DeleteSubtree(node));
    }
}

} // namespace
