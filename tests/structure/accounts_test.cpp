/*
 * Checks the accounts of a plan model at three levels: the packed record of one account, the list
 * that sorts accounts by kind and has its own file, and the contents object through which one
 * account is edited. AddAccount puts a node into the tree, where its branch decides its kind and
 * its list; Contents then opens a separate editing copy, whose name, number and formula reach the
 * node store with Commit. Byte layouts are built by hand, so expected ids and tree indices depend
 * on the order in which a test adds its accounts.
 */
#include "structure/kainhalt.h"
#include "structure/kalist.h"

#include "model/alea.h"
#include "model/handles.h"
#include "model/horizon.h"
#include "platform/db/database.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/counters.h"
#include "structure/globalparams.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/structurebytes.h"
#include "structure/structuretest.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace structure;
using namespace structuretest;
using testsupport::Bytes;
using testsupport::Hex;
using structuretest::I16;
using structuretest::I32;
using structuretest::SourceRec;

namespace {

// ------------------------------------------------------------ bytes by hand

// The packed account record.
QByteArray Account(int flags, std::int64_t reserved, int kind, int attribute, int number, const QByteArray& name,
                   const QByteArray& shares, std::int64_t article, const QByteArray& formula)
{
    // The name takes a fixed 51 bytes: one length byte and up to 50 characters, padded with zeros.
    // A longer name would make the block grow and shift every field behind it.
    QByteArray nameBlock(51, '\0');
    nameBlock[0] = char(name.size());
    nameBlock.replace(1, name.size(), name);
    QByteArray shareBlock(25, '\0');
    shareBlock.replace(0, shares.size(), shares);
    // Offsets in the finished record: flags 0, reserved 1, kind 5, attribute 6, number 7, name 9,
    // shares 60, article 85, formula 89. Tests that cut pieces out of a stored cell rely on 60 and
    // 89.
    return Bytes({flags}) + I32(reserved) + Bytes({kind, attribute}) + I16(number) + nameBlock + shareBlock
           + I32(article) + SourceRec(formula);
}

QByteArray Entry(int attribute, int flags, int id, int index)
{
    // An entry takes 10 bytes. The index is the node's position in the whole tree, counted from
    // the root as 0, not its position in the list.
    return Bytes({attribute, flags}) + I32(id) + I32(index);
}

// ------------------------------------------------------------ fixture

// A model with its accounts tree as the set-up makes it; accounts are added
// as the structure window adds them. The check list and the stock use counts
// are written down as the model announces them.
class AccountsTest : public ModelFixture {
protected:
    AccountsTest()
        : store(KA().NodeStore()),
          zdCube(m_model.Cube(kKAZDCube)),
          resuCube(m_model.Cube(kGKResuCube)),
          kaDims(m_model.KADims()),
          ekDims(m_model.EKDims()),
          gkDims(m_model.GKDims()),
          kt(m_model.KTParams()),
          kst(m_model.KSTParams()),
          globals(m_model.GlobalParams())
    {
        m_model.Time().SetPeriodCount(5);
        // m_context as receiver ties both connections to the fixture. Being a member, it is
        // destroyed before the model in the base class, so signals sent while the model is torn
        // down no longer reach the maps.
        QObject::connect(&m_model, &TPlanModel::checkStateChanged, &m_context,
                         [this](int group, int item, int state) { checks[{group, item}] = state; });
        QObject::connect(&m_model, &TPlanModel::stockUseChanged, &m_context,
                         [this](int article, int delta) { stockUses[article] += delta; });
        // The set-up numbers its ten fixed nodes 10 to 19 in tree order, root first, so their tree
        // indices are 0 to 9 until accounts are added. An account added below an early branch
        // pushes up the index of every node after it.
        root = KA().FindNodeById(10);
        direkt = KA().FindNodeById(11);
        direktErloese = KA().FindNodeById(12);
        direktKosten = KA().FindNodeById(13);
        struktur = KA().FindNodeById(14);
        strukturErloese = KA().FindNodeById(15);
        strukturKosten = KA().FindNodeById(16);
        neutral = KA().FindNodeById(17);
        aoErtraege = KA().FindNodeById(18);
        aoAufwand = KA().FindNodeById(19);
    }

    // "Unterteilen...": a new account below parent.
    model::TNode* AddAccount(model::TNode* parent, const QString& name)
    {
        // Only counts along with the ids the model hands out itself, so that a test can put the
        // coming id into a caption; it does not decide the id.
        ++nextId;
        return KA().AddChildNode(parent, name);
    }

    // Each call builds a new object from what is stored. A second Contents for the same node
    // therefore does not see the uncommitted name or number of the first.
    std::unique_ptr<TKAInhalt> Contents(model::TNode* node) { return std::make_unique<TKAInhalt>(m_model, node); }

    QObject m_context;
    model::TAlea& store;
    model::TAlea& zdCube;
    model::TAlea& resuCube;
    std::shared_ptr<model::TDimensionList> kaDims, ekDims, gkDims;
    TKTParamList& kt;
    TKSTParamList& kst;
    TGlobalParamList& globals;
    std::map<std::pair<int, int>, int> checks;
    std::map<std::int32_t, int> stockUses;
    model::TNode *root, *direkt, *direktErloese, *direktKosten, *struktur, *strukturErloese, *strukturKosten,
        *neutral, *aoErtraege, *aoAufwand;
    int nextId = 20;
};

// The packed form, in a model whose lists the references name.
class KAObjectTest : public ModelFixture {};

// ------------------------------------------------------------ packed form

TEST_F(KAObjectTest, NewAccountPackedForm)
{
    // The defaults of a new account, field by field: flags 0, reserved -1, kind 0, attribute 1,
    // number 0, empty name, 100 (0x64) as the first payment share, stock article -1, and an empty
    // formula. Together 9 + 51 + 25 + 4 + 2 + 1020 = 1111 bytes.
    const QByteArray expected = Bytes({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00}) + QByteArray(51, '\0')
                                + Bytes({0x64}) + QByteArray(24, '\0') + Bytes({0xFF, 0xFF, 0xFF, 0xFF})
                                + I16(0) + QByteArray(1020, '\0');
    ASSERT_EQ(expected.size(), 1111);
    TKAObject account;
    EXPECT_EQ(account.GetStreamSize(), 1111);
    EXPECT_EQ(Hex(account.SaveToBuffer()), Hex(expected));
}

TEST_F(KAObjectTest, FieldsReadAndWrittenBack)
{
    TKTParamList& kt = m_model.KTParams();
    // Ids start at 0, so thirteen parameters are needed before one with id 12 exists.
    for (int i = 0; i <= 12; ++i)
        kt.AddParam(kt.NewParam());
    // In the stored formula "#212#" is a reference: the first digit gives the kind, 2 for a
    // cost-unit parameter, and the rest is the id, 12. In memory a handle stands in its place, so
    // reading and saving both translate.
    const QByteArray stored = Account(0x16, 0x12345678, 2, 2, -2, "Miete", Bytes({60, 30, 10}), 7, "#212#(T)*2");
    TKAObject account(&m_model);
    account.ReadFromBuffer(stored);
    EXPECT_EQ(account.flags, 0x16);
    EXPECT_EQ(account.reserved, 0x12345678);
    EXPECT_EQ(account.kind, 2);
    EXPECT_EQ(account.attribute, 2);
    EXPECT_EQ(account.number, -2);
    EXPECT_EQ(account.name, QStringLiteral("Miete"));
    EXPECT_EQ(account.payment[1], 30);
    EXPECT_EQ(account.payment[3], 0);
    EXPECT_EQ(account.stockArticle, 7);
    // The reference names the cost-unit parameter with id 12 by its handle.
    EXPECT_EQ(account.formula.formula, Ref(kt.FindParamById(12)) + QStringLiteral("(T)*2"));
    EXPECT_EQ(Hex(account.SaveToBuffer()), Hex(stored));

    // Once that parameter is gone the reference is dropped.
    ASSERT_TRUE(kt.DeleteParam(12));
    // Saving looks the handle up again. It no longer leads to a parameter, so "#0#" is written,
    // while the rest of the formula and all other fields keep their bytes.
    EXPECT_EQ(Hex(account.SaveToBuffer()),
              Hex(Account(0x16, 0x12345678, 2, 2, -2, "Miete", Bytes({60, 30, 10}), 7, "#0#(T)*2")));
    // A stored "#0#" (kind 0) reads as a reference to nothing.
    TKAObject dropped(&m_model);
    // Parameter 12 is gone by now, so "#212#" ends up the same as the stored "#0#": both name
    // nothing, and the formula's other text stays.
    dropped.ReadFromBuffer(Account(0, -1, 1, 1, 0, "", Bytes({100}), -1, "#0#+#212#"));
    EXPECT_EQ(dropped.formula.formula, QStringLiteral("#0#+#0#"));

    // A short buffer changes nothing.
    EXPECT_THROW(account.ReadFromBuffer(stored.left(1110)), platform::EInOutError);
    // The buffer was one byte short of 1111. The length has to be checked before the first field
    // is assigned, or the object would be left half read.
    EXPECT_EQ(account.name, QStringLiteral("Miete"));

    // An object without a model names nothing.
    TKAObject detached;
    detached.ReadFromBuffer(stored);
    EXPECT_EQ(detached.formula.formula, QStringLiteral("#0#(T)*2"));
}

TEST_F(KAObjectTest, CopyAndEquality)
{
    TKAObject a;
    a.flags = kKAFlagPriceIndex;
    a.kind = 1;
    a.attribute = 0;
    a.number = 4711;
    a.name = QStringLiteral("Material");
    a.payment = {50, 50};
    a.stockArticle = 3;
    a.formula.formula = QStringLiteral("T*2");
    TKAObject b;
    b.Assign(&a);
    EXPECT_EQ(b.flags, a.flags);
    EXPECT_EQ(b.kind, 1);
    EXPECT_EQ(b.attribute, 0);
    EXPECT_EQ(b.payment, a.payment);
    EXPECT_EQ(b.stockArticle, 3);
    EXPECT_EQ(b.formula.formula, QStringLiteral("T*2"));
    // Number and name stay.
    EXPECT_EQ(b.number, 0);
    EXPECT_TRUE(b.name.isEmpty());
    EXPECT_FALSE(b.Equals(&a));
    // Equals does compare number and name, although Assign leaves them out, so a freshly assigned
    // copy is equal only once both are set by hand.
    b.number = a.number;
    b.name = a.name;
    EXPECT_TRUE(b.Equals(&a));
    // The payment split is not compared.
    b.payment = {100};
    EXPECT_TRUE(b.Equals(&a));
    // Unlike the payment split, the stock article does count for equality.
    b.stockArticle = -1;
    EXPECT_FALSE(b.Equals(&a));
}

// ------------------------------------------------------------ kinds and list

TEST_F(AccountsTest, KindsFollowTheBranch)
{
    struct Case {
        model::TNode* branch;
        int kind;
        bool erloes;
        bool zd;
        std::uint8_t entryFlags;
    };
    // The entry flags combine two bits: 0x01 for an account in ZD mode and 0x02 for a revenue
    // account. An extraordinary income account below aoErtraege is both, hence 0x03; a direct cost
    // account is neither, hence 0x00.
    const std::vector<Case> cases = {
        {direktErloese, kKADirect, true, false, 0x02},
        {direktKosten, kKADirect, false, false, 0x00},
        {strukturErloese, kKAStructure, true, false, 0x02},
        {strukturKosten, kKAStructure, false, false, 0x00},
        {aoErtraege, kKANeutral, true, true, 0x03},
        {aoAufwand, kKANeutral, false, true, 0x01},
    };
    for (const Case& c : cases) {
        model::TNode* branch = c.branch;
        SCOPED_TRACE(branch->GetCaption().toStdString());
        // The caption is put together before AddAccount raises nextId, so the number in it is the
        // id the new node is about to get: 20 for the first case, 21 for the second.
        model::TNode* node = AddAccount(branch, QStringLiteral("Konto %1").arg(nextId));
        auto account = Contents(node);
        EXPECT_EQ(account->GetKAArt(), c.kind);
        EXPECT_EQ(account->IsErloes(), c.erloes);
        EXPECT_EQ(account->IsZDMode(), c.zd);
        EXPECT_EQ(account->GetName(), node->GetCaption());
        const int position = KAList().IndexOfNode(c.kind, node);
        ASSERT_GE(position, 0);
        EXPECT_EQ(KAList().GetAccountId(c.kind, position), IdOf(node));
        EXPECT_EQ(KAList().Entry(c.kind, position)->flags, c.entryFlags);
        EXPECT_EQ(KAList().GetAttrib(c.kind, position), 1);
        EXPECT_EQ(KAList().GetAccountName(c.kind, position), node->GetCaption());
    }
    // The elements that follow the kinds.
    const auto direct = KAList().GetAccountId(kKADirect, 0);
    // Position 0 is the revenue account in each kind, because the revenue branch comes before the
    // cost branch in the tree.
    const auto structure = KAList().GetAccountId(kKAStructure, 0);
    const auto neutralId = KAList().GetAccountId(kKANeutral, 0);
    // Direct accounts have elements in EK and PARAM, structure accounts in GK and PARAM. Neutral
    // accounts get none in PARAM.
    EXPECT_TRUE(ekDims->HasElement(QStringLiteral("EK"), direct));
    EXPECT_TRUE(resuCube.GetDimensionList().HasElement(QStringLiteral("PARAM"), direct));
    EXPECT_FALSE(gkDims->HasElement(QStringLiteral("GK"), direct));
    EXPECT_TRUE(gkDims->HasElement(QStringLiteral("GK"), structure));
    EXPECT_TRUE(resuCube.GetDimensionList().HasElement(QStringLiteral("PARAM"), structure));
    EXPECT_FALSE(ekDims->HasElement(QStringLiteral("EK"), structure));
    EXPECT_FALSE(resuCube.GetDimensionList().HasElement(QStringLiteral("PARAM"), neutralId));
    // Adding direct and structure accounts marks their check-list entries.
    EXPECT_EQ(checks[std::make_pair(8, 9)], 0);
    EXPECT_EQ(checks[std::make_pair(8, 10)], 0);
    // State 1 means that no account of the kind is in use: two direct accounts exist here, but
    // nothing has linked them yet.
    EXPECT_EQ(checks[std::make_pair(12, 13)], 1);
}

TEST_F(AccountsTest, SubdividedAccountHandsItsPlaceToTheChild)
{
    model::TNode* material = AddAccount(direktKosten, QStringLiteral("Material"));
    model::TNode* lohn = AddAccount(direktKosten, QStringLiteral("Lohn"));
    auto account = Contents(material);
    account->SetUsesPriceIndex(true);
    account->SetAttrib(2);
    account->SetFormula(Formula(QStringLiteral("T*3")));
    // The commit has to come before the account is subdivided. The child takes its settings from
    // the stored parent and knows nothing of the edits still waiting in this contents object.
    account->Commit();
    EXPECT_EQ(KAList().GetAttrib(kKADirect, 0), 2);

    model::TNode* holz = AddAccount(material, QStringLiteral("Holz"));
    auto child = Contents(holz);
    // The child copies the settings, but not the formula.
    EXPECT_EQ(child->GetKAArt(), kKADirect);
    EXPECT_TRUE(child->UsesPriceIndex());
    EXPECT_EQ(child->GetAttrib(), 2);
    EXPECT_TRUE(child->GetFormula().formula.isEmpty());
    // It takes the place of its parent, in tree order.
    ASSERT_EQ(KAList().GetCount(kKADirect), 2);
    EXPECT_EQ(KAList().GetAccountNode(kKADirect, 0), holz);
    EXPECT_EQ(KAList().GetAccountNode(kKADirect, 1), lohn);
    EXPECT_EQ(KAList().IndexOfAccountId(kKADirect, IdOf(material)), -1);
    EXPECT_TRUE(ekDims->HasElement(QStringLiteral("EK"), IdOf(holz)));

    // Reset: a fixed branch changes nothing; a leaf joins, a node with
    // children leaves the list.
    Contents(direktKosten)->Reset();
    EXPECT_EQ(KAList().GetCount(kKADirect), 2);
    // Material has a child now, so Reset would take it off the list; it left when Holz was added,
    // and the count stays at 2.
    Contents(material)->Reset();
    EXPECT_EQ(KAList().GetCount(kKADirect), 2);
    EXPECT_EQ(KAList().IndexOfNode(kKADirect, material), -1);
    // Lohn is a leaf and listed already. Reset must not enter it a second time.
    Contents(lohn)->Reset();
    EXPECT_EQ(KAList().GetCount(kKADirect), 2);
}

TEST_F(AccountsTest, MovingADirectAccountIntoTheStructureBranch)
{
    // Gives the structure list an account that was there first. Fracht is moved in later but has
    // tree index 4, as it still hangs below the direct costs, while Miete has 8, so appending at
    // the end would give the wrong order.
    AddAccount(strukturKosten, QStringLiteral("Miete"));
    model::TNode* node = AddAccount(direktKosten, QStringLiteral("Fracht"));
    const std::int32_t id = IdOf(node);
    auto account = Contents(node);
    EXPECT_TRUE(ekDims->HasElement(QStringLiteral("EK"), id));

    KAList().ChangeKind(*account, kKADirect, kKAStructure);
    EXPECT_FALSE(ekDims->HasElement(QStringLiteral("EK"), id));
    EXPECT_TRUE(gkDims->HasElement(QStringLiteral("GK"), id));
    // Both kinds keep an element in PARAM, so this one must outlast the change; only EK is
    // exchanged for GK.
    EXPECT_TRUE(resuCube.GetDimensionList().HasElement(QStringLiteral("PARAM"), id));
    EXPECT_EQ(KAList().GetCount(kKADirect), 0);
    // Sorted in tree order: the direct branch comes before the structure one.
    ASSERT_EQ(KAList().GetCount(kKAStructure), 2);
    EXPECT_EQ(KAList().GetAccountId(kKAStructure, 0), id);
    EXPECT_EQ(KAList().FindAccount(id), std::make_optional(std::make_pair(kKAStructure, 0)));
    // Equal kinds change nothing.
    KAList().ChangeKind(*account, kKAStructure, kKAStructure);
    EXPECT_EQ(KAList().GetCount(kKAStructure), 2);
}

TEST_F(AccountsTest, LinkCountsAndUsedCounters)
{
    model::TNode* a = AddAccount(direktKosten, QStringLiteral("A"));
    model::TNode* b = AddAccount(direktKosten, QStringLiteral("B"));
    const std::int32_t idA = IdOf(a);
    const std::int32_t idB = IdOf(b);
    struct Step {
        std::int32_t id;
        int delta;
        int linkCount;
        int used;
        int checkState;
    };
    // The steps build on each other. The used counter counts accounts with at least one link, not
    // links: a second link on A leaves it at 1, and it moves only when a link count leaves 0 or
    // returns to it. A link count never goes below 0, so the surplus -1 on A has no effect on B's
    // share of the counter.
    const std::vector<Step> steps = {
        {idA, +1, 1, 1, 2}, // one of two used: partly
        {idA, +1, 2, 1, 2},
        {idB, +2, 2, 2, 0}, // all used
        {idA, -2, 0, 1, 2},
        {idA, -1, 0, 1, 2}, // already 0: nothing moves
        {idB, -1, 1, 1, 2},
        {idB, -1, 0, 0, 1}, // none used
    };
    for (const Step& s : steps) {
        KAList().ChangeLinkCount(kKADirect, s.id, s.delta);
        EXPECT_EQ(NodeDataOf(s.id == idA ? a : b)->GetLinkCount(), s.linkCount);
        EXPECT_EQ(KAList().GetUsedCount(kKADirect), s.used);
        EXPECT_EQ(checks[std::make_pair(12, 13)], s.checkState);
    }
    // Removing a linked account lowers the counter; the empty list marks the
    // check list.
    KAList().ChangeLinkCount(kKADirect, idA, +1);
    // A was linked again just before, so the counter stands at 1. Removal has to give that share
    // back, or the counter would stay above the number of accounts left.
    KAList().RemoveAccount(*Contents(a));
    EXPECT_EQ(KAList().GetUsedCount(kKADirect), 0);
    KAList().RemoveAccount(*Contents(b));
    EXPECT_EQ(checks[std::make_pair(8, 9)], 1);
    EXPECT_FALSE(ekDims->HasElement(QStringLiteral("EK"), idA));
}

TEST_F(AccountsTest, ReferenceListsByKind)
{
    model::TNode* d1 = AddAccount(direktErloese, QStringLiteral("D1"));
    model::TNode* d2 = AddAccount(direktKosten, QStringLiteral("D2"));
    model::TNode* s1 = AddAccount(strukturKosten, QStringLiteral("S1"));
    model::TNode* s2 = AddAccount(strukturKosten, QStringLiteral("S2"));
    // Joins prefix and text, so that a single comparison covers kind, order and name of the
    // entries.
    const auto labels = [](const TReferenceList& list) {
        QStringList texts;
        for (const TReferenceEntry& entry : list)
            texts << entry.prefix + entry.text;
        return texts;
    };
    // A structure account: every direct account, every structure account but
    // itself.
    const TReferenceList forS1 = KAList().GetReferenceList(kKAStructure, {}, true, IdOf(s1), nullptr);
    EXPECT_EQ(labels(forS1), (QStringList{"DK : D1", "DK : D2", "SK : S2"}));
    EXPECT_EQ(forS1[0].entryType, 1);
    EXPECT_EQ(forS1[0].reference, NodeDataOf(d1)->Handle());
    // The flag is false here and the node d2 is passed instead of an id. For a structure account
    // this leaves nothing out: D2 is offered as well, since direct accounts are open to every
    // structure account.
    EXPECT_EQ(labels(KAList().GetReferenceList(kKAStructure, {}, false, 0, d2)),
              (QStringList{"DK : D1", "DK : D2", "SK : S1", "SK : S2"}));
    // For a direct account the same node does matter: D2 is missing from its own list, and
    // structure accounts are not offered at all.
    EXPECT_EQ(labels(KAList().GetReferenceList(kKADirect, {}, false, 0, d2)), (QStringList{"DK : D1"}));
    EXPECT_EQ(labels(KAList().GetReferenceList(kKANeutral, {}, true, IdOf(s2), nullptr)),
              (QStringList{"DK : D1", "DK : D2", "SK : S1"}));
    // Appended to what the list held.
    TReferenceList start{TReferenceEntry{1, QStringLiteral("GP : "), QStringLiteral("Zins"), 0}};
    // Key accounts may refer to direct accounts only. The id -1 belongs to no account, so none is
    // left out although the flag is set.
    EXPECT_EQ(labels(KAList().GetReferenceList(kKAKey, start, true, -1, nullptr)),
              (QStringList{"GP : Zins", "DK : D1", "DK : D2"}));
}

TEST_F(AccountsTest, ReadersOutsideTheListsAreNeutral)
{
    AddAccount(direktKosten, QStringLiteral("A"));
    // One direct account exists, so position 1 is just past the end. The pairs test position and
    // kind on both sides of their ranges: kinds run from 0 to 3, so 4 and -1 name no list.
    for (const auto& [kind, position] : std::vector<std::pair<int, int>>{{1, 1}, {1, -1}, {4, 0}, {-1, 0}}) {
        EXPECT_EQ(KAList().GetAccountId(kind, position), -1);
        EXPECT_EQ(KAList().GetAttrib(kind, position), 0);
        EXPECT_FALSE(KAList().IsErloes(kind, position));
        EXPECT_TRUE(KAList().GetAccountName(kind, position).isEmpty());
        EXPECT_EQ(KAList().GetAccountNode(kind, position), nullptr);
        EXPECT_EQ(KAList().GetStockArticle(kind, position), -1);
        EXPECT_TRUE(KAList().GetFormula(kind, position).formula.isEmpty());
        EXPECT_EQ(KAList().GetTableRow(kind, position), -1);
        // A null pointer here differs from the answer for an existing account without time
        // dynamics of its own, which gets a new default object.
        EXPECT_EQ(KAList().GetGlobalZD(kind, position), nullptr);
    }
    EXPECT_EQ(KAList().FindNodeById(99), nullptr);
    EXPECT_EQ(KAList().GetCount(7), 0);
}

TEST_F(AccountsTest, ReadersTakeTheCellsAndTheTreePosition)
{
    model::TNode* a = AddAccount(direktKosten, QStringLiteral("A"));
    auto account = Contents(a);
    account->SetStockArticle(4);
    account->SetFormula(Formula(QStringLiteral("T+1")));
    account->Commit();
    // Konten 0, direkte 1, Erlöse 2, Kosten 3, A 4: row 9.
    EXPECT_EQ(KAList().GetTableRow(kKADirect, 0), 9);
    EXPECT_EQ(KAList().GetStockArticle(kKADirect, 0), 4);
    EXPECT_EQ(KAList().GetFormula(kKADirect, 0).formula, QStringLiteral("T+1"));
    // Without its own time dynamics: a new default one; with one: a copy.
    EXPECT_EQ(KAList().GetGlobalZD(kKADirect, 0)->ZD().GetCurveType(), model::kZDUserDefined);
    model::TAleaZD zd(m_model.Time().GetPeriodCount());
    zd.ZD().SetCurveType(model::kZDConstant);
    zd.ZD().SetValue1(7);
    zdCube.SetObject({IdOf(a)}, &zd);
    // Item 3 was never set by itself: on a constant curve it follows from value 1, which is 7.
    EXPECT_EQ(KAList().GetGlobalZD(kKADirect, 0)->ZD().GetItem(3), 7);
}

// ------------------------------------------------------------ the file

TEST_F(AccountsTest, ListFileWrittenAsLaidOut)
{
    model::TNode* d = AddAccount(direktKosten, QStringLiteral("D"));    // id 20, index 4
    model::TNode* s = AddAccount(strukturErloese, QStringLiteral("S")); // id 21, index 7
    model::TNode* n = AddAccount(aoErtraege, QStringLiteral("N"));      // id 22, index 11
    // The contents object is gone after this line and nothing was committed, yet the file below
    // carries attribute 2. SetAttrib writes to the list entry at once, while name and number wait
    // for Commit.
    Contents(s)->SetAttrib(2);
    // The first link makes this account a used one, which is the 1 in the third of the four
    // counters.
    KAList().ChangeLinkCount(kKAStructure, IdOf(s), 1);
    ASSERT_EQ(KAList().AbsoluteIndex(d), 4);
    ASSERT_EQ(KAList().AbsoluteIndex(s), 7);
    ASSERT_EQ(KAList().AbsoluteIndex(n), 11);
    // Four counters of 4 bytes come first, one for each kind from 0 to 3. Then each kind follows
    // with its number of entries and the entries themselves; a kind without accounts still writes
    // its 0.
    const QByteArray expected = I32(0) + I32(0) + I32(1) + I32(0) // counters
                                + I32(0)                            // kind 0
                                + I32(1) + Entry(1, 0x00, 20, 4)    // kind 1
                                + I32(1) + Entry(2, 0x02, 21, 7)    // kind 2
                                + I32(1) + Entry(1, 0x03, 22, 11);  // kind 3
    EXPECT_EQ(Hex(KAList().SaveToBytes()), Hex(expected));

    testsupport::TempFolder files;
    KAList().SetFolder(files.Path());
    KAList().SaveToFile();
    EXPECT_EQ(Hex(testsupport::ReadAll(files.File(QStringLiteral("KALIST.LST")))), Hex(expected));
    // Emptying the list first makes sure that what is compared afterwards really came from the
    // file. The tree is left alone, so the stored indices still lead to the same nodes.
    KAList().Clear();
    KAList().LoadFromFile();
    EXPECT_EQ(Hex(KAList().SaveToBytes()), Hex(expected));
    EXPECT_EQ(KAList().GetAccountNode(kKANeutral, 0), n);
    // The temporary folder ends with this test body, while the list lives on in the fixture, so
    // the list must let go of the path first.
    KAList().SetFolder(QString());
}

TEST_F(AccountsTest, ListFileEntriesComeBackInTreeOrder)
{
    model::TNode* first = AddAccount(direktKosten, QStringLiteral("Erstes"));  // index 4
    model::TNode* second = AddAccount(direktKosten, QStringLiteral("Zweites")); // index 5
    // The entry with index 5 stands before the one with index 4, and loading has to sort them. The
    // counter 2 is taken over as stored, although neither account has a link; it is not worked out
    // anew from the nodes.
    const QByteArray reversed = I32(0) + I32(2) + I32(0) + I32(0) + I32(0) + I32(2) + Entry(1, 0, 21, 5)
                                + Entry(1, 0, 20, 4) + I32(0) + I32(0);
    KAList().LoadFromBytes(reversed);
    EXPECT_EQ(KAList().GetAccountNode(kKADirect, 0), first);
    EXPECT_EQ(KAList().GetAccountNode(kKADirect, 1), second);
    EXPECT_EQ(KAList().GetUsedCount(kKADirect), 2);
}

TEST_F(AccountsTest, BadListFilesLoadNothing)
{
    AddAccount(direktKosten, QStringLiteral("A"));
    const QByteArray before = KAList().SaveToBytes();
    // Each case breaks the layout at another place. In the third, two key entries claim 20 of the
    // 22 bytes left, and the remaining 2 cannot hold the next list's 4-byte count. The tree has 11
    // nodes here, so valid indices are 0 to 10, and 40 and -1 both miss it. The last case stops
    // after the counts of kinds 0 to 2.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"counters only", QByteArray(16, '\0')},
        {"count beyond the bytes", QByteArray(16, '\0') + I32(2) + Entry(1, 0, 20, 4) + I32(0) + I32(0) + I32(0)},
        {"negative count", QByteArray(16, '\0') + I32(-1)},
        {"index outside the tree", QByteArray(16, '\0') + I32(0) + I32(1) + Entry(1, 0, 20, 40) + I32(0) + I32(0)},
        {"negative index", QByteArray(16, '\0') + I32(0) + I32(1) + Entry(1, 0, 20, -1) + I32(0) + I32(0)},
        {"last list missing", QByteArray(16, '\0') + I32(0) + I32(0) + I32(0)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(KAList().LoadFromBytes(bytes), platform::EInOutError);
        // A failed load must leave the former list whole, so entries read before the bad place may
        // not show up in it.
        EXPECT_EQ(Hex(KAList().SaveToBytes()), Hex(before));
    }
}

TEST_F(AccountsTest, UsedCountersAreBoundedWhenReadAndMoved)
{
    model::TNode* a = AddAccount(direktKosten, QStringLiteral("A")); // id 20, index 4
    // 42 bytes: the four counters, no key account, one direct account, no
    // structure or neutral account.
    const auto file = [](std::int64_t direct) {
        return I32(0) + I32(direct) + I32(0) + I32(0) + I32(0) + I32(1) + Entry(1, 0, 20, 4) + I32(0) + I32(0);
    };
    ASSERT_EQ(file(0).size(), 42);
    const QByteArray before = KAList().SaveToBytes();
    // The cap itself is allowed, as shown further down; one above it is the smallest counter that
    // must be refused.
    for (const std::int64_t counter : {std::int64_t(std::numeric_limits<std::int32_t>::max()),
                                       std::int64_t(kMaxStoredCount) + 1}) {
        SCOPED_TRACE(counter);
        EXPECT_THROW(KAList().LoadFromBytes(file(counter)), platform::EInOutError);
        EXPECT_EQ(Hex(KAList().SaveToBytes()), Hex(before));
    }
    // A negative counter reads as 0, as the setter stores it.
    for (const std::int64_t counter : {std::int64_t(-1), std::int64_t(std::numeric_limits<std::int32_t>::min())}) {
        SCOPED_TRACE(counter);
        KAList().LoadFromBytes(file(counter));
        EXPECT_EQ(KAList().GetUsedCount(kKADirect), 0);
    }

    // At the cap the file loads, and the next account put to use cannot push
    // the counter past it: the link count stays as it was.
    KAList().LoadFromBytes(file(kMaxStoredCount));
    EXPECT_EQ(KAList().GetUsedCount(kKADirect), kMaxStoredCount);
    // Linking A would make it a used account and lift the counter over the cap. The check has to
    // come before the link count is written, otherwise A would hold a link that the counter does
    // not know.
    EXPECT_THROW(KAList().ChangeLinkCount(kKADirect, IdOf(a), 1), platform::EOverflow);
    EXPECT_EQ(NodeDataOf(a)->GetLinkCount(), 0);
    EXPECT_EQ(KAList().GetUsedCount(kKADirect), kMaxStoredCount);
    EXPECT_THROW(KAList().SetUsedCount(kKADirect, kMaxStoredCount + 1), platform::EOverflow);
    EXPECT_EQ(Hex(KAList().SaveToBytes()), Hex(file(kMaxStoredCount)));

    // A delta of the far end of the int range neither overflows nor passes
    // the 16 bits of the link count.
    KAList().LoadFromBytes(file(0));
    KAList().ChangeLinkCount(kKADirect, IdOf(a), std::numeric_limits<int>::max());
    // The huge delta is cut to the largest 16-bit value, 32767. However large the delta, the
    // account becomes used once, so the counter rises by 1.
    EXPECT_EQ(NodeDataOf(a)->GetLinkCount(), std::numeric_limits<std::int16_t>::max());
    EXPECT_EQ(KAList().GetUsedCount(kKADirect), 1);
    // 32767 plus the smallest int is far below 0, so the link count stops at 0 and the account
    // gives up its place in the counter.
    KAList().ChangeLinkCount(kKADirect, IdOf(a), std::numeric_limits<int>::min());
    EXPECT_EQ(NodeDataOf(a)->GetLinkCount(), 0);
    EXPECT_EQ(KAList().GetUsedCount(kKADirect), 0);
}

// ------------------------------------------------------------ contents

TEST_F(AccountsTest, EditsReachTheStoreOnlyThroughCommit)
{
    model::TNode* node = AddAccount(direktKosten, QStringLiteral("Material"));
    const auto stored = [&] {
        // Reads the cell straight from the node store, past any contents object, so it shows only
        // what was committed. A missing cell or one of another type gives an empty name and -1,
        // which matches none of the expected pairs.
        model::TAleaObjectRef cell(store.GetObject({IdOf(node)}, false));
        const auto* account = dynamic_cast<const TKAObject*>(cell.get());
        return account ? std::make_pair(account->name, int(account->number)) : std::make_pair(QString(), -1);
    };
    const auto original = std::make_pair(QStringLiteral("Material"), 0);
    ASSERT_EQ(stored(), original);
    // Clears what adding the account may have raised, so that the zeros below speak for the edits
    // alone.
    testsupport::ClearWatchFlags(Watcher());

    // Changed but not committed: the contents see their edits, the store and
    // the change watcher do not, and freeing the contents drops them.
    {
        auto account = Contents(node);
        account->SetName(QStringLiteral("Rohstoffe"));
        account->SetNr(4711);
        account->SetUsesPriceIndex(true);
        EXPECT_EQ(account->GetName(), QStringLiteral("Rohstoffe"));
        EXPECT_EQ(account->GetNr(), 4711);
        EXPECT_EQ(stored(), original);
        // A second contents object for the same node still finds the old name while the first
        // holds the new one.
        EXPECT_EQ(Contents(node)->GetName(), QStringLiteral("Material"));
        EXPECT_FALSE(Contents(node)->UsesPriceIndex());
        EXPECT_EQ(Watcher().Flags(), 0);
    }
    EXPECT_EQ(stored(), original);
    EXPECT_EQ(Watcher().Flags(), 0);

    // A cancelled dialog of a direct account is freed without Commit.
    platform::ScriptedUiGuard ui;
    // The registered function plays the dialog: it changes the contents and returns false for
    // Cancel, which Edit hands on. The changed name and number must then be lost with the
    // temporary object.
    ui->RegisterEditor(kKAFormEditorKind, [](TKAInhalt& account) {
        account.SetName(QStringLiteral("Verworfen"));
        account.SetNr(99);
        return false;
    });
    EXPECT_FALSE(Contents(node)->Edit());
    EXPECT_EQ(stored(), original);
    EXPECT_EQ(Watcher().Flags(), 0);

    // Commit writes the copy and reports; later edits wait for the next one.
    auto account = Contents(node);
    account->SetName(QStringLiteral("Rohstoffe"));
    account->SetNr(4711);
    // The false is no sign of failure: the next line finds the new name and number in the store.
    // Callers must not take the result for success or error.
    EXPECT_FALSE(account->Commit());
    EXPECT_EQ(stored(), std::make_pair(QStringLiteral("Rohstoffe"), 4711));
    EXPECT_EQ(Watcher().Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
    // Commit also clears the change bits, so the next one reports only what was changed after it.
    EXPECT_EQ(account->ChangeBits(), 0);
    account->SetNr(1);
    EXPECT_EQ(stored(), std::make_pair(QStringLiteral("Rohstoffe"), 4711));
}

TEST_F(AccountsTest, SettersMarkOnlyChanges)
{
    model::TNode* node = AddAccount(aoAufwand, QStringLiteral("Spende"));
    auto account = Contents(node);
    EXPECT_EQ(account->ChangeBits(), 0);
    // These five calls set what a new account below aoAufwand has already: number 0, its caption
    // as name, ZD mode from its branch, 100 as first payment share and no stock article. Setting
    // an equal value must leave no mark, or opening and closing a dialog would count as a change.
    account->SetNr(0);
    account->SetName(QStringLiteral("Spende"));
    account->SetZDMode(true);
    account->SetPaymentSplit(TPaymentSplit{100});
    account->SetStockArticle(-1);
    EXPECT_EQ(account->ChangeBits(), 0);
    account->SetNr(12);
    EXPECT_EQ(account->ChangeBits(), TInhalt::kChangeData);

    // Payment shares: k outside 0..24 is 0.
    TPaymentSplit split{};
    // Uses the first and the last of the 25 shares, the two ends where a wrong bound would show.
    split[0] = 50;
    split[24] = 50;
    account->SetPaymentSplit(split);
    EXPECT_EQ(account->ChangeBits(), TInhalt::kChangeData | TInhalt::kChangeRecalc);
    EXPECT_EQ(account->GetPaymentShare(24), 50);
    EXPECT_EQ(account->GetPaymentShare(25), 0);
    EXPECT_EQ(account->GetPaymentShare(-1), 0);
    account->SetName(QString(60, QLatin1Char('x')));
    // 60 characters are cut to 50, the most that fits beside the length byte in the 51-byte name
    // block.
    EXPECT_EQ(account->GetName().size(), 50);
    account->Commit();
    EXPECT_TRUE(Watcher().GetNeedsRecalc());

    // The split is stored with the account.
    QByteArray cell = model::TAleaObjectRef(store.GetObject({IdOf(node)}, false))->SaveToBuffer();
    // The shares lie at offset 60, after 9 bytes of leading fields and the 51-byte name. 23 zeros
    // stand between share 0 and share 24.
    EXPECT_EQ(Hex(cell.mid(60, 25)), Hex(Bytes({50}) + QByteArray(23, '\0') + Bytes({50})));
    EXPECT_EQ(Contents(node)->GetPaymentShare(24), 50);
}

TEST_F(AccountsTest, DialogTakesTheFlagsIntoTheList)
{
    model::TNode* node = AddAccount(direktKosten, QStringLiteral("Fremdleistung"));
    platform::ScriptedUiGuard ui;
    // An accepted dialog works on a set of values: it fetches them all, changes some and applies
    // them together. Whether Edit returns true depends on the result of Apply.
    ui->RegisterEditor(kKAFormEditorKind, [](TKAInhalt& account) {
        TKAInhalt::TValue value = account.Values();
        value.priceIndex = true;
        value.provisions = true;
        return account.Apply(value).Ok();
    });
    // Edit commits by itself when the dialog is accepted. The contents object used here is a
    // temporary, yet the list and a newly made object both show the flags afterwards.
    EXPECT_TRUE(Contents(node)->Edit());
    EXPECT_TRUE(KAList().UsesPriceIndex(kKADirect, 0));
    EXPECT_TRUE(KAList().IsRueckstellung(kKADirect, 0));
    EXPECT_FALSE(KAList().UsesStock(kKADirect, 0));
    EXPECT_TRUE(Contents(node)->BooksProvisions());

    // A cancelled dialog changes nothing, of a neutral account neither.
    model::TNode* spende = AddAccount(aoAufwand, QStringLiteral("Spende"));
    // Replaces the accepting editor. It marks a change without making one, so the watcher would
    // report it if Edit committed after a cancelled dialog.
    ui->RegisterEditor(kKAFormEditorKind, [](TKAInhalt& edited) {
        edited.MarkChanged(TInhalt::kChangeData);
        return false;
    });
    Watcher().SetDataChanged(false);
    EXPECT_FALSE(Contents(node)->Edit());
    EXPECT_FALSE(Watcher().GetDataChanged());
    EXPECT_FALSE(Contents(spende)->Edit());
    EXPECT_FALSE(Watcher().GetDataChanged());

    // A branch node is renamed.
    Watcher().SetDataChanged(false);
    // With a child below it, Gruppe is no longer an account but a branch node, and Edit asks for a
    // name instead of opening the account editor. The editor registered last always cancels, so
    // the true result can only come from the scripted input.
    model::TNode* parent = AddAccount(direktKosten, QStringLiteral("Gruppe"));
    AddAccount(parent, QStringLiteral("Unterkonto"));
    ui->inputs.push_back(QStringLiteral("Sammelkonto"));
    EXPECT_TRUE(Contents(parent)->Edit());
    EXPECT_EQ(parent->GetCaption(), QStringLiteral("Sammelkonto"));
    EXPECT_EQ(ui->prompts, (QStringList{"TIVARO Control: Name des Knotens :"}));
    EXPECT_TRUE(Watcher().GetDataChanged());
}

TEST_F(AccountsTest, UseCountsFollowFormulaAndStockArticle)
{
    TParam* menge = kt.AddParam(kt.NewParam());
    TParam* flaeche = kst.AddParam(kst.NewParam());
    auto zinsParam = std::make_unique<TGlobalParam>(globals);
    // The list takes over ownership of the parameter; the plain pointer it returns is only for
    // reading the use count and building the reference.
    TGlobalParam* zins = globals.AddParam(std::move(zinsParam));
    model::TNode* material = AddAccount(direktKosten, QStringLiteral("Material"));
    model::TNode* fracht = AddAccount(direktKosten, QStringLiteral("Fracht"));

    auto account = Contents(fracht);
    const QString formula = Ref(NodeDataOf(material)) + QStringLiteral("(T)*") + Ref(zins) + QStringLiteral("(T)+")
                            + Ref(menge) + QStringLiteral("(T)+") + Ref(flaeche) + QStringLiteral("(T)");
    account->SetFormula(Formula(formula));
    account->SetStockArticle(8);
    account->Commit();
    EXPECT_EQ(NodeDataOf(material)->GetUseCount(), 1);
    EXPECT_EQ(zins->GetUseCount(), 1);
    EXPECT_EQ(menge->GetUseCount(), 1);
    EXPECT_EQ(flaeche->GetUseCount(), 1);
    EXPECT_EQ(stockUses[8], 1);

    // Stored and read back through the node store, the handles stay and
    // nothing is counted again.
    auto reread = Contents(fracht);
    EXPECT_EQ(reread->GetFormula().formula, formula);
    const QByteArray cell = model::TAleaObjectRef(store.GetObject({IdOf(fracht)}, false))->SaveToBuffer();
    // Every handle is stored as a kind digit and an id: Material is account 20 and gives "#120#",
    // the global parameter with id 0 "#40#", the cost-unit parameter "#20#" and the cost-centre
    // parameter "#30#". The text has 32 characters, which with the 2 length bytes makes the 34
    // bytes from offset 89 on.
    EXPECT_EQ(cell.mid(89, 34), I16(32) + QByteArray("#120#(T)*#40#(T)+#20#(T)+#30#(T)"));
    EXPECT_EQ(NodeDataOf(material)->GetUseCount(), 1);

    // A copy does not refer to anything its source refers to, but uses the
    // same stock article.
    model::TNode* copy = AddAccount(fracht, QStringLiteral("Fracht Inland"));
    EXPECT_TRUE(Contents(copy)->GetFormula().formula.isEmpty());
    EXPECT_EQ(Contents(copy)->GetStockArticle(), 8);
    // Fracht has a child now but still holds its article, so parent and copy count one use each.
    EXPECT_EQ(stockUses[8], 2);
    EXPECT_EQ(zins->GetUseCount(), 1);

    // Another article: the old one loses, the new one gains.
    reread->SetStockArticle(9);
    // Both counts have moved although nothing was committed: SetStockArticle announces the
    // exchange at once. The remaining use of article 8 is the one held by the copy.
    EXPECT_EQ(stockUses[8], 1);
    EXPECT_EQ(stockUses[9], 1);

    // Deleting the account releases all it referred to and its elements.
    zdCube.SetObject({IdOf(fracht)}, std::make_unique<model::TAleaZD>(m_model.Time().GetPeriodCount()).get());
    reread->Delete();
    EXPECT_EQ(NodeDataOf(material)->GetUseCount(), 0);
    EXPECT_EQ(zins->GetUseCount(), 0);
    EXPECT_EQ(menge->GetUseCount(), 0);
    EXPECT_EQ(flaeche->GetUseCount(), 0);
    // The use released is that of article 9, set last and never committed, not that of article 8,
    // which was stored.
    EXPECT_EQ(stockUses[9], 0);
    EXPECT_EQ(KAList().FindNodeById(IdOf(fracht)), nullptr);
    EXPECT_FALSE(kaDims->HasElement(QStringLiteral("KA"), IdOf(fracht)));
    // The time dynamics stored for Fracht just before must go with the account's element, or the
    // cube would keep a cell for an id that no longer exists.
    EXPECT_EQ(zdCube.Cache().Count(), 0);
}

} // namespace
