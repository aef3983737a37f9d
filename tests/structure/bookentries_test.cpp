/*
 * Checks TBookEntries, the editable list of the accounts that can be booked on one node, for cost
 * units (TKTInhalt) and cost centres (TKSTInhalt) alike. The tests make accounts, sometimes put
 * items straight into a cube, then call Fill, edit the entries and call Write. The results are
 * read back from the cubes and from the counters that Write has to keep in step: uses of a target,
 * links of an account and used accounts of a kind. Scripted editors stand in for the selection
 * dialogs, and the watcher shows whether a change was reported or writing was refused.
 */
#include "structure/bookentries.h"

#include "calc/vari.h"
#include "model/horizon.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/nodepicker.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/structuretest.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace structure;
using namespace structuretest;

// Handles to one account of the accounts tree. The id is the second coordinate of a cube cell,
// after the node id; the record carries the account's link count. The pointers are borrowed, the
// struct frees nothing.
struct TAccount {
  model::TNode *node = nullptr;
  std::int32_t id = 0;
  TNodeData *record = nullptr;
};

// A cost-unit tree "Kostenträger" (10) with the leaves "Stuhl" (11) and
// "Tisch" (12), a cost-centre tree "Kostenstellen" (10) with the leaves
// "Dreherei" (11) and "Lager" (12), and accounts added by the test.
class BookEntriesTest : public ModelFixture {
protected:
  void SetUp() override {
    // Two periods, so a time course in these tests has two values, as in TimeCourse({7, 8}).
    m_model.Time().SetPeriodCount(2);
    m_ktRoot = KT().Root();
    m_ktRoot->SetCaption(QStringLiteral("Kostenträger"));
    m_stuhl = KT().AddChildNode(m_ktRoot, QStringLiteral("Stuhl"));
    m_tisch = KT().AddChildNode(m_ktRoot, QStringLiteral("Tisch"));
    m_kstRoot = KST().Root();
    m_kstRoot->SetCaption(QStringLiteral("Kostenstellen"));
    m_dreherei = KST().AddChildNode(m_kstRoot, QStringLiteral("Dreherei"));
    m_lager = KST().AddChildNode(m_kstRoot, QStringLiteral("Lager"));
    // The tests address cells with the literal id 11, so a different numbering has to stop them
    // here. Both trees use the same ids: 11 is "Stuhl" in kEKCube but "Dreherei" in kGKCube.
    ASSERT_EQ(IdOf(m_stuhl), 11);
    ASSERT_EQ(IdOf(m_lager), 12);
  }

  // The kind picks the upper branch and the third argument the branch below it. That lower branch
  // shows in the entry's text: "K : " for an account under "Kosten", "E : " for one under
  // "Erlöse".
  TAccount AddAccount(int kind, const QString &name,
                      const QString &branch = QStringLiteral("Kosten")) {
    model::TNode *parent = ChildNamed(
        ChildNamed(KA().Root(),
                   QString::fromUtf8(kind == kKADirect
                                         ? "direkte Kosten/Erlöse"
                                         : "Strukturkosten/-erlöse")),
        branch);
    TAccount account;
    account.node = KA().AddChildNode(parent, name);
    account.id = IdOf(account.node);
    account.record = NodeDataOf(account.node);
    return account;
  }

  // The node's item of the account as stored, or nullptr.
  std::unique_ptr<TKAItem> Item(TCube cube, std::int32_t node,
                                std::int32_t account) {
    // The reference is held until the end of the function, so the stored object stays valid while
    // it is cloned.
    model::TAleaObjectRef stored(
        m_model.Cube(cube).GetObject({node, account}, false));
    // The cast of a null pointer gives null, so an empty cell and an object of another type both
    // end as nullptr.
    const auto *item = dynamic_cast<const TKAItem *>(stored.get());
    // The caller gets a copy of its own, which later writes to the cube do not alter. Clone
    // returns an owner of the base type, hence the release and the new owner of the derived type.
    return item ? std::unique_ptr<TKAItem>(
                      static_cast<TKAItem *>(item->Clone().release()))
                : nullptr;
  }

  // Puts an item into the cube without going through TBookEntries. The used flag is not set and no
  // use of the target is counted here, so tests of the counters make their bookings through the
  // entries instead.
  void StoreItem(TCube cube, std::int32_t node, std::int32_t account,
                 std::uint8_t kind, std::int32_t target) {
    // The cube's prototype decides the item type, so the same helper serves direct and structure
    // accounts.
    std::unique_ptr<model::TAleaObject> object =
        m_model.Cube(cube).GetPrototype()->Create();
    // A cast to a reference throws if the cube holds anything but account items, so a wrong cube
    // argument fails at once.
    auto &item = dynamic_cast<TKAItem &>(*object);
    item.SetKind(kind);
    item.SetTargetId(target);
    m_model.Cube(cube).SetObject({node, account}, &item);
  }

  // Pre-order: the node itself, then each child's subtree in turn. The cost-unit tree gives the
  // root, "Stuhl" and "Tisch".
  static std::vector<const model::TNode *> AllNodes(const model::TNode *node) {
    std::vector<const model::TNode *> nodes{node};
    for (int i = 0; i < node->ChildCount(); ++i)
      for (const model::TNode *below : AllNodes(node->GetChild(i)))
        nodes.push_back(below);
    return nodes;
  }

  // What the link counts and the used-account counter of a kind must be:
  // the accounts' used items over every node of the tree.
  void ExpectCountersEqualARecount(int kind, TCube cube, TStrukt &tree) {
    // Cube and tree must belong together, kEKCube with the cost-unit tree: as node ids repeat
    // between the trees, a wrong pair would read the wrong cells without any error.
    int usedAccounts = 0;
    for (int position = 0; position < m_model.Accounts().GetCount(kind);
         ++position) {
      const std::int32_t account =
          m_model.Accounts().GetAccountId(kind, position);
      int links = 0;
      for (const model::TNode *node : AllNodes(tree.Root()))
        if (const auto item = Item(cube, IdOf(node), account);
            item && item->IsUsed())
          ++links;
      // An item that exists but is not used adds no link. The check is not fatal, so one run names
      // every account whose count is off.
      EXPECT_EQ(NodeDataOf(m_model.Accounts().GetAccountNode(kind, position))
                    ->GetLinkCount(),
                links)
          << "account " << account;
      // Adds one per account, however many nodes use it: links of 2 and 1 make two used accounts,
      // not three.
      usedAccounts += links > 0;
    }
    EXPECT_EQ(m_model.Accounts().GetUsedCount(kind), usedAccounts);
  }

  model::TNode *m_ktRoot = nullptr;
  model::TNode *m_stuhl = nullptr;
  model::TNode *m_tisch = nullptr;
  model::TNode *m_kstRoot = nullptr;
  model::TNode *m_dreherei = nullptr;
  model::TNode *m_lager = nullptr;
};

TEST_F(BookEntriesTest, EntriesFollowTheAccountListAndTheNodesItems) {
  const TAccount material = AddAccount(kKADirect, QStringLiteral("Material"));
  const TAccount umsatz = AddAccount(kKADirect, QStringLiteral("Umsatz"),
                                     QString::fromUtf8("Erlöse"));
  AddAccount(kKAStructure, QStringLiteral("Miete"));
  // Target 5 is not the id of anything this test made. Fill hands on kind and target as stored; a
  // missing target is dealt with when the entry is selected.
  StoreItem(kEKCube, 11, umsatz.id, kBookParam, 5);

  TKTInhalt contents(m_model, m_stuhl);
  TBookEntries entries(contents);
  entries.Fill();
  EXPECT_TRUE(entries.IsCostUnit());
  EXPECT_EQ(entries.AccountsCaption(),
            QString::fromUtf8("bebuchbare direkte Kosten/Erlöse :"));
  ASSERT_EQ(entries.Count(), 2);
  // In the order of the account list.
  const int m = m_model.Accounts().IndexOfAccountId(kKADirect, material.id);
  const int u = m_model.Accounts().IndexOfAccountId(kKADirect, umsatz.id);
  // The two positions are 0 and 1 in one order or the other; the test does not depend on which
  // account the list puts first.
  ASSERT_EQ(m + u, 1);
  EXPECT_EQ(entries.Entry(m).text, QStringLiteral("K : Material"));
  EXPECT_EQ(entries.Entry(m).accountId, material.id);
  EXPECT_EQ(entries.Entry(u).text, QStringLiteral("E : Umsatz"));
  EXPECT_EQ(entries.Entry(u).kind, kBookParam);
  EXPECT_EQ(entries.Entry(u).targetId, 5);
  // A node without an item gets the defaults: everything paid at once.
  EXPECT_EQ(entries.Entry(m).kind, kBookNone);
  EXPECT_EQ(entries.Entry(m).targetId, -1);
  EXPECT_EQ(entries.ShareSum(m), 100);
  EXPECT_EQ(entries.Entry(m).shares[0], 100);

  TKSTInhalt centre(m_model, m_dreherei);
  TBookEntries structureEntries(centre);
  structureEntries.Fill();
  // Only "Miete" is listed here, and it was missing from the cost unit's two entries above: each
  // sort of node sees the accounts of its own kind.
  ASSERT_EQ(structureEntries.Count(), 1);
  // A new item of a cost centre apportions as the cost centre does.
  EXPECT_EQ(structureEntries.Entry(0).kind, kBookAsCostCentre);
  EXPECT_EQ(structureEntries.Choices().size(), 5);
}

TEST_F(BookEntriesTest, SharesAreCappedSoThatTheTotalStaysAtHundred) {
  const TAccount material = AddAccount(kKADirect, QStringLiteral("Material"));
  TKTInhalt contents(m_model, m_stuhl);
  TBookEntries entries(contents);
  entries.Fill();

  // The entry starts with 100 in share 0; lowering that to 60 leaves 40 to give away.
  EXPECT_EQ(entries.SetShare(0, 0, 60), 60);
  EXPECT_TRUE(entries.Entry(0).changed);
  // 70 is asked for, but share 0 holds 60, so 100 - 60 = 40 is set and returned.
  EXPECT_EQ(entries.SetShare(0, 1, 70), 40);
  EXPECT_EQ(entries.ShareSum(0), 100);
  EXPECT_EQ(entries.SetShare(0, 24, 5), 0); // nothing left
  // A negative share counts as 0, which frees the 40 that share 1 held; the next call asks for 250
  // and gets just these 40.
  EXPECT_EQ(entries.SetShare(0, 1, -3), 0);
  EXPECT_EQ(entries.SetShare(0, 2, 250), 40);
  EXPECT_EQ(entries.ShareSum(0), 100);

  ASSERT_TRUE(entries.Write());
  const auto item = Item(kEKCube, 11, material.id);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->GetPaymentShare(0), 60);
  EXPECT_EQ(item->GetPaymentShare(1), 0);
  EXPECT_EQ(item->GetPaymentShare(2), 40);
}

TEST_F(BookEntriesTest,
       CostUnitAccountAimedAtADeletedCostCentreFallsBackToNone) {
  const TAccount material = AddAccount(kKADirect, QStringLiteral("Material"));
  // The cost-centre tree ends at id 12, so 99 stands for a cost centre that is gone.
  StoreItem(kEKCube, 11, material.id, kBookNode, 99);
  TKTInhalt contents(m_model, m_stuhl);
  TBookEntries entries(contents);
  entries.Fill();

  // Selecting the entry is what repairs it. The repair marks the entry as changed, and so Write
  // stores it although the user edited nothing.
  EXPECT_EQ(entries.SelectEntry(0), QString());
  EXPECT_EQ(entries.Entry(0).kind, kBookNone);
  EXPECT_EQ(entries.Entry(0).targetId, -1);
  EXPECT_TRUE(entries.Entry(0).changed);
  ASSERT_TRUE(entries.Write());
  const auto item = Item(kEKCube, 11, material.id);
  EXPECT_EQ(item->GetKind(), kBookNone);
  EXPECT_EQ(item->GetTargetId(), -1);
  EXPECT_TRUE(Watcher().GetDataChanged());
  EXPECT_TRUE(Watcher().GetNeedsRecalc());
}

TEST_F(BookEntriesTest, ExistingTargetsAndTargetlessKindsStayAsTheyAre) {
  const TAccount miete = AddAccount(kKAStructure, QStringLiteral("Miete"));
  const TAccount strom = AddAccount(kKAStructure, QStringLiteral("Strom"));
  // Entry 0 is "Miete" and entry 1 "Strom", in the order they were added.
  StoreItem(kGKCube, 11, miete.id, kBookNode, IdOf(m_tisch));
  StoreItem(kGKCube, 11, strom.id, kBookNone, -1);
  TKSTInhalt contents(m_model, m_dreherei);
  TBookEntries entries(contents);
  entries.Fill();

  EXPECT_EQ(entries.SelectEntry(0), QStringLiteral("Tisch"));
  // An empty label alone does not mean a lost target: this kind has none, so the entry must not be
  // marked as changed.
  EXPECT_EQ(entries.SelectEntry(1), QString());
  // A stored kind wins over the default: a new item of a cost centre would start as
  // kBookAsCostCentre.
  EXPECT_EQ(entries.Entry(1).kind, kBookNone);
  EXPECT_FALSE(entries.Entry(0).changed);
  EXPECT_FALSE(entries.Entry(1).changed);
  // Nothing changed: nothing is written and nothing reported.
  testsupport::ClearWatchFlags(Watcher());
  // Having nothing to write counts as success.
  ASSERT_TRUE(entries.Write());
  EXPECT_FALSE(Watcher().GetDataChanged());
}

TEST_F(BookEntriesTest, CostCentreAccountMovesItsUseFromTheCostUnitToTheGroup) {
  const TAccount miete = AddAccount(kKAStructure, QStringLiteral("Miete"));
  // The group may already have uses, so later checks compare with this starting value and not with
  // fixed numbers.
  TKTGroupe *standard = m_model.KTGroups().FindGroupeById(2);
  const int groupUses = standard->GetUseCount();
  platform::ScriptedUiGuard ui;
  int nodeAnswer = -1;
  int listAnswer = -1;
  QString listCaption;
  // The answers are captured by reference: assigning nodeAnswer or listAnswer changes what the
  // next dialog returns, and -1 cancels it.
  ui->RegisterEditor(kTreePickEditorKind, [&](TTreePickRequest &request) {
    request.selected = nodeAnswer;
    return nodeAnswer >= 0;
  });
  ui->RegisterEditor(kListSearchEditorKind, [&](TListSearchRequest &request) {
    listCaption = request.caption;
    request.selected = listAnswer;
    return listAnswer >= 0;
  });

  {
    // Each block opens the node afresh, so it starts from what the block before it wrote to the
    // cube.
    TKSTInhalt contents(m_model, m_dreherei);
    TBookEntries entries(contents);
    entries.Fill();
    entries.SelectEntry(0);
    // Changing the choice only yields the label for a target not yet picked. The entry keeps its
    // kind until PickTarget succeeds, so a cancelled dialog has nothing to undo.
    EXPECT_EQ(entries.ChangeChoice(0, kBookNode),
              QStringLiteral("nicht zugewiesen"));
    EXPECT_EQ(entries.Entry(0).kind, kBookAsCostCentre);
    // Cancelled: nothing changes.
    EXPECT_FALSE(entries.PickTarget(0, kBookNode));
    EXPECT_EQ(entries.Entry(0).kind, kBookAsCostCentre);
    // Entry 0 is " - Keiner - ", then the tree in pre-order: "Tisch" is 3.
    nodeAnswer = 3;
    const auto picked = entries.PickTarget(0, kBookNode);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->label, QStringLiteral("Tisch"));
    EXPECT_EQ(picked->choice, kBookNode);
    EXPECT_EQ(entries.Entry(0).targetId, IdOf(m_tisch));
    EXPECT_TRUE(entries.SetUsed(0, true));
    ASSERT_TRUE(entries.Write());
  }
  EXPECT_EQ(NodeDataOf(m_tisch)->GetUseCount(), 1);
  EXPECT_TRUE(NodeDataOf(m_dreherei)->HasAttribute(31));

  {
    TKSTInhalt contents(m_model, m_dreherei);
    TBookEntries entries(contents);
    entries.Fill();
    EXPECT_EQ(entries.SelectEntry(0), QStringLiteral("Tisch"));
    // The entry still points to "Tisch", but a cost unit is no group, so the label starts as
    // unassigned again.
    EXPECT_EQ(entries.ChangeChoice(0, kBookGroup),
              QStringLiteral("nicht zugewiesen"));
    listAnswer = 0;
    const auto picked = entries.PickTarget(0, kBookGroup);
    ASSERT_TRUE(picked);
    EXPECT_EQ(listCaption, QString::fromUtf8("Kostenträgergruppe auswählen"));
    EXPECT_EQ(picked->label, QStringLiteral("Standard"));
    ASSERT_TRUE(entries.Write());
  }
  // The use moves in one Write: the old target falls from 1 to 0 and the group rises by one.
  // Counting only the new target would leave "Tisch" marked as in use.
  EXPECT_EQ(NodeDataOf(m_tisch)->GetUseCount(), 0);
  EXPECT_EQ(standard->GetUseCount(), groupUses + 1);
  EXPECT_EQ(Item(kGKCube, 11, miete.id)->GetKind(), kBookGroup);
  EXPECT_TRUE(NodeDataOf(m_dreherei)->HasAttribute(31));

  {
    // The none entry of the picker: as the cost centre, no use left and
    // no apportionment of the node's own.
    TKSTInhalt contents(m_model, m_dreherei);
    TBookEntries entries(contents);
    entries.Fill();
    nodeAnswer = 0;
    const auto picked = entries.PickTarget(0, kBookNode);
    ASSERT_TRUE(picked);
    // The choice returned can differ from the one asked for, so a caller must take over
    // picked->choice: kBookNode went in, and the none entry turned it into the cost centre's
    // default.
    EXPECT_EQ(picked->choice, kBookAsCostCentre);
    EXPECT_EQ(picked->label, QString());
    ASSERT_TRUE(entries.Write());
  }
  EXPECT_EQ(standard->GetUseCount(), groupUses);
  EXPECT_EQ(Item(kGKCube, 11, miete.id)->GetTargetId(), -1);
  EXPECT_FALSE(NodeDataOf(m_dreherei)->HasAttribute(31));
}

TEST_F(BookEntriesTest, CostUnitTargetsAreCostCentresAndTheirParameters) {
  const TAccount material = AddAccount(kKADirect, QStringLiteral("Material"));
  TParam *flaeche = AddParam(m_model.KSTParams(), QString::fromUtf8("Fläche"));
  platform::ScriptedUiGuard ui;
  QString listCaption;
  ui->RegisterEditor(kTreePickEditorKind, [&](TTreePickRequest &request) {
    EXPECT_EQ(request.caption, QString::fromUtf8("Kostenstelle auswählen"));
    request.selected = 3; // " - Keine - ", Kostenstellen, Dreherei, Lager
    return true;
  });
  ui->RegisterEditor(kListSearchEditorKind, [&](TListSearchRequest &request) {
    listCaption = request.caption;
    request.selected = 0;
    return true;
  });

  TKTInhalt contents(m_model, m_stuhl);
  TBookEntries entries(contents);
  entries.Fill();
  EXPECT_EQ(entries.ChangeChoice(0, kBookNode),
            QStringLiteral("nicht zugewiesen"));
  // A cost unit's entry keeps kBookNone while no target is picked, where a cost centre's keeps
  // kBookAsCostCentre.
  EXPECT_EQ(entries.Entry(0).kind, kBookNone);
  ASSERT_TRUE(entries.PickTarget(0, kBookNode));
  ASSERT_TRUE(entries.Write());
  EXPECT_EQ(NodeDataOf(m_lager)->GetUseCount(), 1);
  // Attribute 31 belongs to cost centres only.
  EXPECT_FALSE(NodeDataOf(m_stuhl)->HasAttribute(31));

  // The same entries object goes on after Write. The second Write must therefore compare with what
  // the first one stored, or the use of "Lager" would never be given back.
  const auto picked = entries.PickTarget(0, kBookParam);
  ASSERT_TRUE(picked);
  EXPECT_EQ(listCaption, QString::fromUtf8("Kostenstellenparameter auswählen"));
  EXPECT_EQ(picked->label, QString::fromUtf8("Fläche"));
  ASSERT_TRUE(entries.Write());
  EXPECT_EQ(NodeDataOf(m_lager)->GetUseCount(), 0);
  EXPECT_EQ(flaeche->GetUseCount(), 1);
  EXPECT_EQ(Item(kEKCube, 11, material.id)->GetTargetId(), flaeche->GetId());
}

TEST_F(BookEntriesTest, UsedFlagMovesTheAccountCountersAsARecountFindsThem) {
  AddAccount(kKADirect, QStringLiteral("Material"));
  AddAccount(kKADirect, QStringLiteral("Löhne"));
  // Every edit opens the node afresh. The shares switch between 90 and 100 so that the value
  // really differs and the entry is written again. A failed ASSERT leaves only this lambda, not
  // the test.
  const auto edit = [&](model::TNode *node, const std::map<int, bool> &used,
                        bool alsoShares) {
    TKTInhalt contents(m_model, node);
    TBookEntries entries(contents);
    entries.Fill();
    for (const auto &[position, on] : used) {
      ASSERT_TRUE(entries.SetUsed(position, on));
      // A used entry written again for another reason counts once.
      if (alsoShares)
        entries.SetShare(position, 0,
                         entries.Entry(position).shares[0] == 100 ? 90 : 100);
    }
    ASSERT_TRUE(entries.Write());
  };

  // The steps build on each other; usedAccounts is the count expected after the step, not its
  // difference.
  struct Step {
    const char *what;
    model::TNode *node;
    std::map<int, bool> used;
    bool alsoShares;
    int usedAccounts;
  };
  const Step steps[] = {
      {"first account on Stuhl", m_stuhl, {{0, true}}, false, 1},
      {"the same again, with other shares", m_stuhl, {{0, true}}, true, 1},
      {"both accounts on Tisch", m_tisch, {{0, true}, {1, true}}, false, 2},
      {"the first off on Stuhl", m_stuhl, {{0, false}}, true, 2},
      {"the first off on Tisch", m_tisch, {{0, false}}, false, 1},
      {"the second off on Tisch", m_tisch, {{1, false}}, false, 0},
  };
  // After the third step the first account is on both nodes and the second on "Tisch". Taking the
  // first off "Stuhl" keeps the count at 2, because "Tisch" still uses it; only the fifth step
  // brings it to 1.
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    edit(step.node, step.used, step.alsoShares);
    EXPECT_EQ(m_model.Accounts().GetUsedCount(kKADirect), step.usedAccounts);
    ExpectCountersEqualARecount(kKADirect, kEKCube, KT());
  }
}

TEST_F(BookEntriesTest, WithoutWritePermissionNothingChanges) {
  const TAccount material = AddAccount(kKADirect, QStringLiteral("Material"));
  TKTInhalt contents(m_model, m_stuhl);
  TBookEntries entries(contents);
  entries.Fill();
  // Leaves a pending change made while writing was still allowed, so that Write below has
  // something to refuse.
  entries.SetShare(0, 0, 50);
  testsupport::ClearWatchFlags(Watcher());
  Watcher().SetWriteAllowed(false);

  // The refusal comes before the entry is touched: its flag stays off, and neither an item nor a
  // link appears.
  EXPECT_FALSE(entries.SetUsed(0, true));
  EXPECT_FALSE(entries.Entry(0).used);
  EXPECT_FALSE(entries.Write());
  EXPECT_EQ(Item(kEKCube, 11, material.id), nullptr);
  EXPECT_EQ(material.record->GetLinkCount(), 0);
  EXPECT_FALSE(Watcher().GetDataChanged());
}

TEST_F(BookEntriesTest, TimeDynamicsOfTheNodeOrTheAccount) {
  const TAccount material = AddAccount(kKADirect, QStringLiteral("Material"));
  {
    TKAInhalt account(m_model, material.node);
    account.SetAttrib(0);
    account.Commit();
  }
  TKTInhalt contents(m_model, m_stuhl);
  TBookEntries entries(contents);
  entries.Fill();

  TBookEntries::TZDRequest request = entries.ZDRequest(0);
  EXPECT_TRUE(
      request.caption.startsWith(QStringLiteral("Stuhl -- K : Material")));
  EXPECT_EQ(request.info, QStringLiteral("Konto ohne KT-Rechnung"));
  EXPECT_FALSE(request.onlyZDPage);
  ASSERT_TRUE(request.zd);
  // Offering the account among its own operands would let its formula refer to itself.
  for (const TReferenceEntry &operand : request.operands)
    EXPECT_NE(operand.text, QStringLiteral("Material"))
        << "the account itself is no operand";

  // An own curve in time-dynamics mode: stored at (node, account).
  const model::TZD own = TimeCourse({7, 8});
  entries.ApplyZD(0, false, &own, true);
  EXPECT_TRUE(entries.Entry(0).changed);
  ASSERT_TRUE(entries.Write());
  {
    model::TAleaObjectRef stored(
        m_model.Cube(kEKZDCube).GetObject({11, material.id}, false));
    const auto *zd = dynamic_cast<const model::TAleaZD *>(stored.get());
    ASSERT_TRUE(zd);
    EXPECT_TRUE(zd->ZD().Equals(&own));
  }
  // The own curve makes the item no longer global, and the mode passed with it is held on the item
  // itself, hence local.
  auto item = Item(kEKCube, 11, material.id);
  EXPECT_TRUE(item->IsModeLocal());
  EXPECT_TRUE(item->IsZDMode());
  EXPECT_FALSE(item->IsGlobal());

  // Back to the account's curve and the account's mode: the node's own
  // curve goes and the item no longer overrides the mode.
  TBookEntries again(contents);
  // The new list reads the curve back from the cube, so the comparison below covers loading as
  // well as storing.
  again.Fill();
  ASSERT_TRUE(again.ZDRequest(0).zd);
  EXPECT_TRUE(again.ZDRequest(0).zd->Equals(&own));
  again.ApplyZD(0, true, nullptr, false);
  ASSERT_TRUE(again.Write());
  // The cell itself has to be gone.
  EXPECT_EQ(model::TAleaObjectRef(
                m_model.Cube(kEKZDCube).GetObject({11, material.id}, false)),
            nullptr);
  item = Item(kEKCube, 11, material.id);
  EXPECT_TRUE(item->IsGlobal());
  EXPECT_FALSE(item->IsModeLocal());
  EXPECT_EQ(again.ZDRequest(0).zd, nullptr);
}

TEST_F(BookEntriesTest, InformationLineOfTheTimeDynamics) {
  struct Case {
    int kind;
    int attribute;
    bool stock;
    bool provisions;
    const char *info;
    bool onlyZDPage;
  };
  const Case cases[] = {
      {kKADirect, 1, false, false, "Materialbezogenes Konto", false},
      {kKADirect, 2, true, false,
       "Fertigungsbezogenes Konto; Rückgriff auf Lagerbestand RHB", false},
      {kKAStructure, 0, false, true,
       "Konto ohne BAB-Rechnung; in Rückstellung gebucht", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.info);
    // The accounts of earlier cases stay in the model, so the next free id goes into the name to
    // keep it unique.
    const TAccount account =
        AddAccount(c.kind, QStringLiteral("Konto %1").arg(KA().GetNextId()));
    TKAInhalt accountContents(m_model, account.node);
    accountContents.SetAttrib(c.attribute);
    accountContents.SetUsesStock(c.stock);
    accountContents.SetBooksProvisions(c.provisions);
    accountContents.Commit();
    // The account list is given the flags in a step of its own, after Commit and before Fill
    // builds the entries from that list.
    m_model.Accounts().TakeFlags(accountContents);

    // Declared outside the branches so that it lives as long as the entries that work on it.
    std::unique_ptr<TTabInhalt> contents;
    if (c.kind == kKADirect)
      contents = std::make_unique<TKTInhalt>(m_model, m_stuhl);
    else
      contents = std::make_unique<TKSTInhalt>(m_model, m_dreherei);
    TBookEntries entries(*contents);
    entries.Fill();
    // The second direct account comes after the one from the first case, so the newest is at the
    // end; the assertion below makes sure of it.
    const int last = entries.Count() - 1;
    ASSERT_EQ(entries.Entry(last).accountId, account.id);
    const TBookEntries::TZDRequest request = entries.ZDRequest(last);
    // The booking flags add their text after "; ". Attribute 0 reads "ohne BAB-Rechnung" for a
    // structure account, but "ohne KT-Rechnung" for the direct account in the test before.
    EXPECT_EQ(request.info, QString::fromUtf8(c.info));
    EXPECT_EQ(request.onlyZDPage, c.onlyZDPage);
  }
}

} // namespace
