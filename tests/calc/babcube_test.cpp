/*
 * Checks the cubes that sum bookings by cost centre (TBABCube) and by cost unit (TKTCube): which
 * cells a booking fills, which bookings fill none, and how a cube goes into a stream and back.
 * TestStructure answers the cubes' questions about trees, groups and accounts from maps filled in
 * its constructor, so expected ids and amounts can be worked out by hand. The fixture sets the
 * base and three periods before a cube is made. Tests then book series and read single cells or
 * count the stored ones. The stream tests also repack a saved archive with changed members as
 * damaged input.
 */
#include "calc/babcube.h"
#include "calc/drilldown.h"
#include "calc/vari.h"
#include "model/archive.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

using namespace calc;
using model::TNode;
using model::TRealList;
using testsupport::Bytes;
using testsupport::Hex;
using testsupport::Le32;

namespace {

// The structure the cubes see: two small trees, two groups, a few accounts
// and one cost-unit parameter.
//
// Cost centres (tree index, member id):      Cost units:
//   Kostenstellen  0 100 (branch)              Kostenträger 0 100 (branch)
//     Gebäude      1 101 kind 0 (KST0)           Produkte   1 101 (branch, group 2)
//     Werkstatt    2 102 kind 1 (KST1)             A        2 102 group 2
//     Fertigung    3 103 kind 2 (KST2)             B        3 103 group 3
//     Vertrieb     4 104 kind 4 (KST3)           C          4 104 group 3
// Accounts (kind, position, node id): direct 0 "Material" cost attr 1 (20),
// 1 "Umsatz" revenue attr 1 (21), 2 "Löhne" cost attr 2 (22), 3 "Sammel" a
// branch (23); structure 0 "Miete" cost attr 1 (30), 1 "Mieterträge" revenue
// attr 2 (31), 2 "Porto" cost attr 0 (32).
class TestStructure : public ICubeStructure {
    // Bound before the variants and the drill-down store, which are made with it.
    const model::TTime& m_horizon;

public:
    explicit TestStructure(const model::TTime& horizon) : m_horizon(horizon)
    {
        // The root goes in through AddNamedNode and not through AddCostCentre, so it has no entry
        // in ids or kinds: NodeId answers -1 for it.
        TNode* kst = costCentres.AddNamedNode(nullptr, "Kostenstellen");
        building = AddCostCentre(kst, "Gebäude", 0);
        workshop = AddCostCentre(kst, "Werkstatt", 1);
        production = AddCostCentre(kst, "Fertigung", 2);
        sales = AddCostCentre(kst, "Vertrieb", 4);
        costCentreRoot = kst;

        // Both branches go through AddCostUnit too and so have a node id and a group, which the
        // observer test needs for the ancestors of B. Member ids are 100 plus the tree index, so a
        // change to the tree shifts the ids that the tests write out.
        root = AddCostUnit(nullptr, "Kostenträger", 2);
        products = AddCostUnit(root, "Produkte", 2);
        a = AddCostUnit(products, "A", 2);
        b = AddCostUnit(products, "B", 3);
        c = AddCostUnit(root, "C", 3);

        // The key is the account kind and the position. The second flag is false for a branch, the
        // third true for a revenue, and the number after them is the cost attribute.
        accounts[{1, 0}] = {true, true, false, 1, "Material"};
        accounts[{1, 1}] = {true, true, true, 1, "Umsatz"};
        accounts[{1, 2}] = {true, true, false, 2, "Löhne"};
        accounts[{1, 3}] = {true, false, false, 1, "Sammel"};
        accounts[{2, 0}] = {true, true, false, 1, "Miete"};
        accounts[{2, 1}] = {true, true, true, 2, "Mieterträge"};
        accounts[{2, 2}] = {true, true, false, 0, "Porto"};
    }

    const model::TTree& Tree(TCubeTree tree) const override
    {
        return tree == TCubeTree::CostCentres ? costCentres : costUnits;
    }
    std::int32_t NodeId(const TNode& node) const override
    {
        // A node without an entry gives -1, which no node in the map has as its id.
        const auto it = ids.find(&node);
        return it == ids.end() ? -1 : it->second;
    }
    const TNode* FindNodeById(TCubeTree tree, std::int32_t id) const override
    {
        // The map is keyed by node, so an id has to be searched for. The tree is compared as well:
        // 12 is "Fertigung" among the cost centres, but asked for among the cost units it gives
        // null.
        for (const auto& [node, nodeId] : ids) {
            if (nodeId == id && node->GetTree() == &Tree(tree))
                return node;
        }
        return nullptr;
    }
    int CostCentreKind(const TNode& node) const override
    {
        // The root has no entry and falls back to 0, the kind of "Gebäude", so the kind alone does
        // not tell the two apart.
        const auto it = kinds.find(&node);
        return it == kinds.end() ? 0 : it->second;
    }
    std::int32_t CostUnitGroup(const TNode& node) const override
    {
        const auto it = groups.find(&node);
        return it == groups.end() ? 2 : it->second;
    }
    std::vector<std::int32_t> GroupIds() const override { return {2, 3}; }
    QString GroupName(std::int32_t group) const override
    {
        return group == 2 ? "Standard" : group == 3 ? "Export" : QString();
    }
    bool GroupHasDistributionParameter(std::int32_t) const override { return false; }
    TCubeAccount Account(int kind, int position) const override
    {
        // An unknown account comes back as a default TCubeAccount and not as an error. The cases
        // with position 9 and with kind 3 go this way.
        const auto it = accounts.find({kind, position});
        return it == accounts.end() ? TCubeAccount{} : it->second;
    }
    std::optional<std::pair<int, int>> FindAccount(std::int32_t nodeId) const override
    {
        // Turns an account's node id back into kind and position: the position is the distance
        // from the start of the range, so 31 gives {2, 1}, "Mieterträge". The ranges have to be
        // kept in step with the accounts map by hand.
        if (nodeId >= 20 && nodeId <= 23)
            return std::pair{1, nodeId - 20};
        if (nodeId >= 30 && nodeId <= 32)
            return std::pair{2, nodeId - 30};
        // Ids outside both ranges are no accounts, such as the 6 of "kalkulatorische Zinsen".
        return std::nullopt;
    }
    std::unique_ptr<TRealList> CostUnitParamValues(std::int32_t parameter, const TNode& node) const override
    {
        ++paramReads;
        const auto it = params.find({parameter, &node});
        // Null says that the node has no values of this parameter, which differs from a series of
        // zeros. Otherwise the caller owns a copy, and changing it does not reach params.
        return it == params.end() ? nullptr : std::make_unique<TRealList>(it->second);
    }
    // This and the next fixed answers give no cost centre a setting of its own: the same option
    // and apportionment for each, no item for an account and no parameter values.
    int CostCentreOption(const TNode&) const override { return 0; }
    TCubeApportionment CostCentreApportionment(const TNode&) const override { return {5, 0}; }
    std::optional<TCubeApportionment> StructureAccountItem(const TNode&, std::int32_t) const override
    {
        return std::nullopt;
    }
    std::unique_ptr<TRealList> CostCentreParamValues(std::int32_t, const TNode&) const override { return nullptr; }
    // The branches "Kostenträger" and "Produkte" are not in the list, so a sum over it does not
    // count a leaf again through its ancestors.
    std::vector<const TNode*> CostUnitLeaves() const override { return {a, b, c}; }
    const TVari& Variants() const override { return variants; }
    TDrillDown& DrillDown() const override { return drillDown; }

    // Has to stay above variants and drillDown: members are initialised in the order of their
    // declaration, and both take the watcher.
    shell::TWatchIt watcher;
    TVari variants{QString(), watcher, m_horizon};
    // Mutable because DrillDown() is const and still hands out a reference through which the store
    // can be changed.
    mutable TDrillDown drillDown{watcher, m_horizon};

    model::TTree costCentres;
    model::TTree costUnits;
    TNode* costCentreRoot;
    TNode *building, *workshop, *production, *sales;
    TNode *root, *products, *a, *b, *c;
    // One map serves both trees, and its size numbers the next node, so an id is unique across
    // cost centres and cost units.
    std::map<const TNode*, std::int32_t> ids;
    std::map<const TNode*, int> kinds;
    std::map<const TNode*, std::int32_t> groups;
    std::map<std::pair<int, int>, TCubeAccount> accounts;
    std::map<std::pair<std::int32_t, const TNode*>, TRealList> params;
    mutable int paramReads = 0;
    // The working folder's alias, which the test's fixture sets.
    platform::db::Database* base = nullptr;
    // Dereferences base, so base must be set before the first call. BabCubeTest sets it in its
    // constructor, which runs before any test body and before KTCubeTest makes its cube.
    platform::db::Database& TvrBase() const override { return *base; }

private:
    TNode* AddCostCentre(TNode* parent, const char* text, int kind)
    {
        TNode* node = costCentres.AddNamedNode(parent, text);
        // The right side is evaluated before ids[node] inserts the key, as C++17 orders an
        // assignment, so counting starts at 10 + 0: "Gebäude" 10, "Werkstatt" 11, "Fertigung" 12,
        // "Vertrieb" 13.
        ids[node] = 10 + int(ids.size());
        kinds[node] = kind;
        return node;
    }
    TNode* AddCostUnit(TNode* parent, const char* text, std::int32_t group)
    {
        TNode* node = costUnits.AddNamedNode(parent, text);
        // Four cost centres are in the map when the first cost unit comes, so the numbers are 54
        // for "Kostenträger", 55 for "Produkte", 56 for A, 57 for B and 58 for C. One more cost
        // centre would move them all up by one, which is why the observer test looks them up in
        // ids.
        ids[node] = 50 + int(ids.size());
        groups[node] = group;
        return node;
    }

    const model::TTime& Time() const override { return m_horizon; }
};

// Makes a series of one value per period. The length of 3 has to match the SetPeriodCount(3) of
// the fixture, and the index is not checked here, so callers pass three values.
TRealList Series(std::initializer_list<double> values)
{
    TRealList list(3);
    int i = 0;
    for (double v : values)
        list.SetItem(i++, v);
    return list;
}

std::vector<double> Values(const TRealList* series)
{
    // No series gives an empty vector, not three zeros, so a comparison with {} tells a null
    // result from a series that holds zeros.
    if (!series)
        return {};
    std::vector<double> out;
    for (int i = 0; i < series->Count(); ++i)
        out.push_back(double(series->GetItem(i)));
    return out;
}

using Entries = std::vector<std::pair<int, std::int32_t>>;

// The dimension's members beyond its fixed elements, "DK:100 DE:101".
std::string Members(TBAB_KT& cube, int from = 0)
{
    // Lists what was added to the dimensions, in the order in which it was added. The loop ends
    // before TIME and VARI, and from skips the leading dimensions that a check is not about.
    QStringList parts;
    for (int position = from; position < TBAB_KT::kTimePosition; ++position) {
        const model::TDimension* dimension = cube.Dimension(position);
        for (int i = 0; i < dimension->GetElementCount(); ++i) {
            const std::int32_t id = dimension->GetElementId(i);
            // The ids 0 and 1 are there from the start and are left out, as is 2 in UML. KA is the
            // exception: it starts with 0 alone, so its 1 is a real attribute, "materialbezogen",
            // and has to show.
            const bool fixed =
                id == 0 || (id == 1 && dimension->Name() != "KA") || (dimension->Name() == "UML" && id == 2);
            if (!fixed)
                parts << dimension->Name() + ":" + QString::number(id);
        }
    }
    return parts.join(' ').toStdString();
}

// Runs f and turns a platform::Exception into its message. Other exception types pass through and
// fail the test, and a run without an error gives a text that differs from the expected message.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return "<no error>";
}

class BabCubeTest : public ::testing::Test {
protected:
    // The structure is already made with time at this point and keeps a reference to it, so the
    // period count set here still reaches it. Both settings have to be in place before a cube is
    // built.
    BabCubeTest()
    {
        s.base = &folder.Base();
        time.SetPeriodCount(3);
    }

    TCubeItem Cell(TBAB_KT& cube, const Entries& entries, int period = 0)
    {
        // Positions that entries does not name keep what BuildCoordinate put there, and a position
        // named twice takes the later id. The period is written last, so an entry for TIME would
        // be overwritten.
        TCubeCoordinate coordinate = cube.BuildCoordinate();
        for (const auto& [position, id] : entries)
            coordinate[std::size_t(position)] = id;
        coordinate[TBAB_KT::kTimePosition] = period;
        return cube.GetCell(coordinate);
    }
    // Counts the cells in the cache alone. That is enough while a cube stays below its capacity of
    // 50000; the test that shrinks the store adds CellsInMemory and TableRecordCount instead.
    int Stored(const TBAB_KT& cube) const { return cube.Store().Cache().Count(); }
    QStringList FolderFiles() const
    {
        // Folders and hidden files are listed too, so a leftover working folder shows up as well
        // as a leftover table or archive.
        return QDir(folder.Path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    testsupport::TempBase folder;
    shell::TWatchIt watcher;
    model::TTime time{watcher};
    TestStructure s{time};
};

// ------------------------------------------------------------------ TCubeItem

TEST_F(BabCubeTest, CubeItemStreamFormIsFiveExtendedAmounts)
{
    TCubeItem item;
    item.Set(TCubeItem::AmountA, 1);
    item.Set(TCubeItem::AmountB, 1.5);
    item.Set(TCubeItem::AmountE, -2);
    // An amount takes ten bytes, low byte first: eight of mantissa, then sign and exponent. For 1
    // these are the top mantissa bit and 0x3FFF; 1.5 sets the next bit too (0xC0); -2 has an
    // exponent one higher and the sign bit, 0xC000.
    const QByteArray one = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});
    const QByteArray oneAndHalf = Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F});
    const QByteArray minusTwo = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0});
    // The amounts follow one another from A to E. C and D were not set and give the 20 zero bytes
    // in the middle: 10 + 10 + 20 + 10 = 50.
    const QByteArray expected = one + oneAndHalf + QByteArray(20, '\0') + minusTwo;
    EXPECT_EQ(item.GetStreamSize(), 50);
    EXPECT_EQ(Hex(item.SaveToBuffer()).toStdString(), Hex(expected).toStdString());

    auto read = item.CreateFromBuffer(expected);
    EXPECT_TRUE(read->Equals(&item));
    EXPECT_FALSE(read->Equals(TCubeItem().Create().get()));
    EXPECT_TRUE(TCubeItem().Equals(TCubeItem().Create().get()));

    TCubeItem kept;
    kept.Set(TCubeItem::AmountC, 7);
    // One byte short of a cell is a read error, and the item keeps its old amounts: the 7 in C is
    // still there afterwards, so nothing is taken over from an incomplete buffer.
    EXPECT_EQ(ErrorOf([&] { kept.ReadFromBuffer(expected.left(49)); }), platform::ReadErrorText());
    EXPECT_EQ(double(kept.Get(TCubeItem::AmountC)), 7.0);
}

TEST_F(BabCubeTest, CubeItemValueKinds)
{
    TCubeItem item;
    item.Set(TCubeItem::AmountA, 10);
    item.Set(TCubeItem::AmountB, 20);
    item.Set(TCubeItem::AmountC, 30);
    item.Set(TCubeItem::AmountD, 1);
    item.Set(TCubeItem::AmountE, 2);
    // With these amounts kind 1 is A + D = 10 + 1, kind 3 is C + E = 30 + 2, and kind 5 is costs
    // less revenues with both allocated amounts, 32 - 11 = 21. Kind 8 is E - D = 1. Kind 4 is B
    // and not C - A, which also makes 20 here. Kinds outside 0 to 8 give 0.
    const std::pair<int, double> cases[] = {{0, 10}, {1, 11}, {2, 30}, {3, 32}, {4, 20},
                                            {5, 21}, {6, 1},  {7, 2},  {8, 1},  {9, 0}, {-1, 0}};
    for (const auto& [kind, value] : cases)
        EXPECT_EQ(double(item.GetValue(kind)), value) << "kind " << kind;
}

// ------------------------------------------------------------------ elements

TEST_F(BabCubeTest, NewCubesSetUpTheirStores)
{
    // Both cubes live to the end of the test and hold number 0 of their own name series
    // throughout, which the later names depend on.
    TBABCube bab(s);
    TKTCube kt(s);
    EXPECT_EQ(bab.Store().GetTableName(), "BAB_0.DB");
    EXPECT_EQ(kt.Store().GetTableName(), "KTUML_0.DB");
    EXPECT_EQ(bab.Store().GetCapacity(), 50000);
    EXPECT_EQ(bab.GetPeriodCount(), 3);
    EXPECT_GT(kt.GetSerial(), bab.GetSerial());
    EXPECT_FALSE(bab.IsAllocated());

    QStringList names;
    for (int i = 0; i < kCubeDimensionCount; ++i) {
        const model::TDimension* d = kt.Dimension(i);
        QStringList ids;
        for (int e = 0; e < d->GetElementCount(); ++e)
            ids << QString::number(d->GetElementId(e));
        names << d->Name() + "(" + ids.join(',') + ")";
    }
    // The elements a cube has before anything is added: 0 and 1 in the amount dimensions, 0 alone
    // in KA, one element per period in TIME and none in VARI.
    EXPECT_EQ(names.join(' '), "KT(0,1) GRP(0,1) KA(0) DK(0,1) DE(0,1) SK(0,1) SE(0,1) VVK(0,1) VVE(0,1) "
                               "SOK(0,1) SOE(0,1) TIME(0,1,2) VARI()");
    EXPECT_EQ(bab.Dimension(TBABDim::UML)->GetElementCount(), 3);
    EXPECT_EQ(bab.Dimension(TBABDim::TIME)->GetElementNameById(1), time.PeriodToText(1, true));

    // A second living cube takes the next name; an existing table file is
    // passed over; a name comes free with its cube.
    auto second = std::make_unique<TBABCube>(s);
    EXPECT_EQ(second->Store().GetTableName(), "BAB_1.DB");
    testsupport::WriteAll(folder.File("BAB_2.DB"), "x");
    // BAB_0 and BAB_1 belong to living cubes and BAB_2 exists as a file, so 3 is the first free
    // number. The cube is a temporary and gives the name back at the end of the statement.
    EXPECT_EQ(TBABCube(s).Store().GetTableName(), "BAB_3.DB");
    second.reset();
    // The lowest free number is taken and not the next higher one: 1 came free with the reset,
    // while 0 is still held by the first cube.
    EXPECT_EQ(TBABCube(s).Store().GetTableName(), "BAB_1.DB");

    bab.AddVariantElement(1, "Plan");
    // An id that is already there keeps its first name.
    bab.AddVariantElement(1, "anders");
    EXPECT_EQ(bab.Dimension(TBABDim::VARI)->GetElementNameById(1), "Plan");
}

TEST_F(BabCubeTest, CostCentresGoToTheLevelOfTheirKind)
{
    // Kinds 3 and 4 share the last level and kind 5 goes with kind 2. A kind without a level of
    // its own, such as 9, falls to level 0.
    const std::pair<int, int> levels[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 2}, {9, 0}};
    for (const auto& [kind, level] : levels)
        EXPECT_EQ(TBABCube::LevelOfKind(kind), level) << "kind " << kind;

    TBABCube cube(s);
    // The root is offered too, but as a branch it must not become a member, although its kind of 0
    // would put it on KST0.
    for (TNode* node : {s.costCentreRoot, s.building, s.workshop, s.production, s.sales})
        cube.AddCostCentreElement(node);
    EXPECT_EQ(Members(cube), "KST0:101 KST1:102 KST2:103 KST3:104");
    EXPECT_EQ(cube.Dimension(TBABDim::KST2)->GetElementNameById(103), "Fertigung");
}

TEST_F(BabCubeTest, CostUnitsAndTheirGroups)
{
    TKTCube cube(s);
    for (TNode* node : {s.root, s.products, s.a, s.b, s.c})
        cube.AddCostUnitElement(node);
    // A cost unit brings its group along, so GRP holds 2 and 3 without a call of AddGroupElement.
    // Each group is there once, though several cost units share it.
    EXPECT_EQ(Members(cube), "KT:100 KT:101 KT:102 KT:103 KT:104 GRP:2 GRP:3");
    EXPECT_EQ(cube.Dimension(TKTDim::KT)->GetElementNameById(102), "A");
    EXPECT_EQ(cube.Dimension(TKTDim::GRP)->GetElementNameById(3), "Export");
    // Leaves only: the branches of group 2 do not count.
    EXPECT_EQ(cube.GroupLeafCount(2), 1);
    EXPECT_EQ(cube.GroupLeafCount(3), 2);
    EXPECT_EQ(cube.GroupLeafCount(7), 0);
    // The member id leads back to the node through the tree index: 103 is index 3, B. The tree
    // ends at index 4, so 105 has no node and gives null.
    EXPECT_EQ(cube.MemberNode(TCubeTree::CostUnits, 103), s.b);
    EXPECT_EQ(cube.MemberNode(TCubeTree::CostUnits, 105), nullptr);

    // Id 1 is a fixed element of GRP and Members leaves it out, so group 4 alone appears as new.
    cube.AddGroupElement(1, "eins");
    cube.AddGroupElement(4, "Inland");
    EXPECT_EQ(Members(cube, TKTDim::GRP), "GRP:2 GRP:3 GRP:4");
}

TEST_F(BabCubeTest, AccountElements)
{
    struct Case {
        bool costUnits;
        TNode* costCentre;
        int kind;
        int position;
        const char* members;
    };
    // An account's member id is 100 + position, and its cost or revenue flag picks the dimension
    // of the pair. With cost units its attribute goes into KA as well. Structure accounts need the
    // cost centre too: rent goes to SK from "Fertigung" and to VVK from "Vertrieb", and without a
    // cost centre only the attribute is added.
    const Case cases[] = {
        {false, nullptr, 1, 0, "DK:100"},
        {false, nullptr, 1, 1, "DE:101"},
        {false, s.sales, 2, 1, "SE:101"},
        {false, nullptr, 1, 3, ""}, // a branch account
        {false, nullptr, 3, 0, ""}, // neutral accounts have no dimension
        {false, nullptr, 1, 9, ""}, // no such account
        {true, nullptr, 1, 0, "KA:1 DK:100"},
        {true, nullptr, 1, 1, "KA:1 DE:101"},
        {true, s.production, 2, 0, "KA:1 SK:100"},
        {true, s.production, 2, 1, "KA:2 SE:101"},
        {true, s.sales, 2, 0, "KA:1 VVK:100"},
        {true, nullptr, 2, 0, "KA:1"},
        {true, s.production, 2, 2, ""}, // attribute 0 adds nothing at all
    };
    for (const Case& c : cases) {
        // Each case gets a new cube, since members stay once they are added and would show up in
        // the cases after it.
        std::unique_ptr<TBAB_KT> cube;
        if (c.costUnits)
            cube = std::make_unique<TKTCube>(s);
        else
            cube = std::make_unique<TBABCube>(s);
        cube->AddAccountElement(c.costCentre, c.kind, c.position);
        EXPECT_EQ(Members(*cube), c.members) << c.costUnits << " " << c.kind << " " << c.position;
    }
    TKTCube cube(s);
    cube.AddAccountElement(nullptr, 1, 0);
    EXPECT_EQ(cube.Dimension(TKTDim::KA)->GetElementNameById(1), "materialbezogen");
    EXPECT_EQ(cube.Dimension(TKTDim::DK)->GetElementNameById(100), "Material");

    cube.AddOtherElement(6, "kalkulatorische Zinsen", false);
    // Other items use their own number as the member id, without the 100 of the accounts. The last
    // argument picks the side, true for the revenues in SOE.
    cube.AddOtherElement(3, "Auflösung Fördermittel", true);
    cube.AddOtherElement(6, "anders", false);
    EXPECT_EQ(Members(cube, TKTDim::SOK), "SOK:6 SOE:3");
    EXPECT_EQ(cube.Dimension(TKTDim::SOK)->GetElementNameById(6), "kalkulatorische Zinsen");
}

// ------------------------------------------------------------------ BAB

TEST_F(BabCubeTest, BabBookingCases)
{
    TBABCube cube(s);
    for (TNode* node : {s.building, s.workshop, s.production})
        cube.AddCostCentreElement(node);
    cube.AddAccountElement(nullptr, 1, 0);
    cube.AddAccountElement(nullptr, 1, 1);
    cube.AddAccountElement(nullptr, 2, 0);
    cube.AddOtherElement(7, "kalkulatorische Abschreibungen", false);

    // The middle period is 0 in all four series, so the number of stored cells also shows that
    // zero periods leave nothing behind.
    const TRealList revenue = Series({100, 0, 50});
    const TRealList material = Series({60, 0, 10});
    const TRealList rent = Series({40, 0, 0});
    const TRealList depreciation = Series({5, 0, 5});
    // This fills four cells per period: account, pair total, cost centre total and level. The
    // material shares the last three and adds only its account cell. The rent has the flagged UML
    // cell in place of the level cell, which is for direct accounts. The other item has neither,
    // so it fills three.
    cube.Book(s.production, 0, &revenue, 0, 1, 1);         // direct revenue "Umsatz"
    cube.Book(s.production, 0, &material, 0, 1, 0);        // direct cost "Material"
    cube.Book(s.building, 0, &rent, kBookAllocated, 2, 0); // structure cost, allocated
    cube.Book(s.sales, 0, &depreciation, kBookOther, 4, 7);

    using D = TBABDim;
    // A holds the revenues and C the costs, and both are checked for every cell, so an amount
    // booked on the wrong side is found.
    struct Expect {
        Entries cell;
        int period;
        double a, c;
    };
    const Expect expected[] = {
        // case 0: the account of the cost centre
        {{{D::KST2, 103}, {D::DE, 101}}, 0, 100, 0},
        {{{D::KST2, 103}, {D::DE, 101}}, 2, 50, 0},
        {{{D::KST2, 103}, {D::DK, 100}}, 0, 0, 60},
        {{{D::KST0, 101}, {D::SK, 100}}, 0, 0, 40},
        {{{D::KST3, 104}, {D::SOK, 7}}, 0, 0, 5},
        // case 1: the pair's total
        {{{D::KST2, 103}, {D::DK, 1}, {D::DE, 1}}, 0, 100, 60},
        {{{D::KST0, 101}, {D::SK, 1}, {D::SE, 1}}, 0, 0, 40},
        {{{D::KST3, 104}, {D::SOK, 1}, {D::SOE, 1}}, 2, 0, 5},
        // case 2: the cost centre's total
        {{{D::KST2, 103}, {D::DK, 1}, {D::DE, 1}, {D::SK, 1}, {D::SE, 1}, {D::SOK, 1}, {D::SOE, 1}}, 0, 100, 60},
        {{{D::KST2, 103}, {D::DK, 1}, {D::DE, 1}, {D::SK, 1}, {D::SE, 1}, {D::SOK, 1}, {D::SOE, 1}}, 2, 50, 10},
        {{{D::KST0, 101}, {D::DK, 1}, {D::DE, 1}, {D::SK, 1}, {D::SE, 1}, {D::SOK, 1}, {D::SOE, 1}}, 0, 0, 40},
        // case 3: only with the allocation flag
        {{{D::KST0, 101}, {D::SK, 100}, {D::UML, 1}}, 0, 0, 40},
        {{{D::KST2, 103}, {D::DK, 100}, {D::UML, 1}}, 0, 0, 0},
        // case 5: the level's direct amounts, direct accounts only
        {{{D::KST2, 1}, {D::DK, 1}, {D::DE, 1}}, 0, 100, 60},
        {{{D::KST2, 1}, {D::DK, 1}, {D::DE, 1}}, 2, 50, 10},
        {{{D::KST0, 1}, {D::DK, 1}, {D::DE, 1}}, 0, 0, 0},
        // zero periods store nothing
        {{{D::KST2, 103}, {D::DE, 101}}, 1, 0, 0},
    };
    for (const Expect& e : expected) {
        const TCubeItem cell = Cell(cube, e.cell, e.period);
        EXPECT_EQ(double(cell.Get(TCubeItem::AmountA)), e.a) << e.cell.front().second << " p" << e.period;
        EXPECT_EQ(double(cell.Get(TCubeItem::AmountC)), e.c) << e.cell.front().second << " p" << e.period;
    }
    // Per booked period: revenue 4 cells, material 1 more, rent 4, other 3;
    // the other item and the revenue reach period 2 too, material as well,
    // the rent not. Nothing else is stored (case 4 books nothing).
    EXPECT_EQ(Stored(cube), 12 + (4 + 1 + 3));
    // The cost centre of the other item was missing: added with its text.
    EXPECT_EQ(cube.Dimension(TBABDim::KST3)->GetElementNameById(104), "Vertrieb");
}

TEST_F(BabCubeTest, BabBookingsThatBookNothing)
{
    TBABCube cube(s);
    const TRealList series = Series({1, 2, 3});
    const TRealList zeros = Series({0, 0, 0});
    // Each of these five calls lacks something different: the cost centre, the series, an amount
    // other than 0, a known account kind, or an account at the position.
    cube.Book(nullptr, 0, &series, 0, 1, 0);
    cube.Book(s.production, 0, nullptr, 0, 1, 0);
    cube.Book(s.production, 0, &zeros, 0, 1, 0);
    cube.Book(s.production, 0, &series, 0, 4, 0); // no account kind for it
    cube.Book(s.production, 0, &series, 0, 1, 9); // no such account
    EXPECT_EQ(Stored(cube), 0);
    // Such a booking is dropped before the missing elements are added: "Fertigung" was not known
    // to this cube and still is not.
    EXPECT_EQ(Members(cube), "");

    // A booking and its reverse leave no cell behind.
    const TRealList back = Series({-1, -2, -3});
    cube.Book(s.production, 0, &series, 0, 1, 2);
    // A direct cost fills four cells per period, and none of the three periods is 0. Booking the
    // opposite amounts brings each cell to 0, and a cell at 0 is removed from the store.
    EXPECT_EQ(Stored(cube), 12);
    EXPECT_EQ(cube.Dimension(TBABDim::DK)->GetElementNameById(102), "Löhne");
    cube.Book(s.production, 0, &back, 0, 1, 2);
    EXPECT_EQ(Stored(cube), 0);
}

// ------------------------------------------------------------------ cost units

class KTCubeTest : public BabCubeTest {
protected:
    // Runs after the constructor of BabCubeTest and after cube is made, so the base and the three
    // periods were set before the cube was built.
    KTCubeTest()
    {
        for (TNode* node : {s.root, s.products, s.a, s.b, s.c})
            cube.AddCostUnitElement(node);
        cube.AddAccountElement(nullptr, 1, 0);
        cube.AddAccountElement(nullptr, 1, 1);
        cube.AddAccountElement(s.production, 2, 0);
        cube.AddOtherElement(6, "kalkulatorische Zinsen", false);
    }

    // The positions from DK to SOE at 1, which is the coordinate of a total. Without VVK and VVE
    // it is the manufacturing total, with them the grand total. The loop needs these dimensions to
    // follow one another without a gap.
    Entries AllOnes(bool withAdministration) const
    {
        Entries entries;
        for (int d = TKTDim::DK; d <= TKTDim::SOE; ++d) {
            if (withAdministration || (d != TKTDim::VVK && d != TKTDim::VVE))
                entries.push_back({d, 1});
        }
        return entries;
    }
    static Entries With(Entries entries, std::initializer_list<std::pair<int, std::int32_t>> more)
    {
        // Entries is passed by value, so the list of the caller stays as it was. Cell assigns in
        // order, so what is appended wins over an earlier entry for the same position.
        entries.insert(entries.end(), more);
        return entries;
    }

    TKTCube cube{s};
};

TEST_F(KTCubeTest, OneDirectCostOnALeafBooksItsCells)
{
    const TRealList material = Series({50, 0, 0});
    cube.Book(s.a, 2, &material, 0, 1, 0);

    using D = TKTDim;
    std::vector<Entries> cells;
    // The leaf and its ancestors, under group 2 and under GRP 0: the account
    // (0), its pair (1), the manufacturing total (4) and the grand total (6).
    for (std::int32_t node : {102, 101, 100}) {
        for (std::int32_t group : {2, 0}) {
            const Entries at = {{D::KT, node}, {D::GRP, group}};
            cells.push_back(With(at, {{D::DK, 100}}));
            cells.push_back(With(With(at, {}), {{D::DK, 1}, {D::DE, 1}}));
            Entries manufacturing = With(at, {});
            for (const auto& e : AllOnes(false))
                manufacturing.push_back(e);
            cells.push_back(manufacturing);
            Entries all = With(at, {});
            for (const auto& e : AllOnes(true))
                all.push_back(e);
            cells.push_back(all);
        }
    }
    // The leaf only: its direct amounts by attribute (2), all cost units' by
    // attribute (3) and without (8), all cost units' manufacturing total (5),
    // the leaf's own cell (9) and the group's (10), each GRP 0 cell once.
    cells.push_back({{D::KT, 102}, {D::KA, 1}, {D::DK, 1}, {D::DE, 1}});
    cells.push_back({{D::KT, 1}, {D::KA, 1}, {D::DK, 1}, {D::DE, 1}});
    cells.push_back({{D::KT, 1}, {D::DK, 1}, {D::DE, 1}});
    cells.push_back(With({{D::KT, 1}}, {}));
    for (const auto& e : AllOnes(false))
        cells.back().push_back(e);
    cells.push_back({{D::KT, 102}, {D::GRP, 2}});
    cells.push_back({{D::KT, 102}});
    cells.push_back({{D::GRP, 2}});
    cells.push_back({});
    // Three nodes under two groups with four cells each make 24, and the cells of the leaf alone
    // add eight.
    ASSERT_EQ(cells.size(), 32u);
    for (const Entries& cell : cells) {
        QString at;
        for (const auto& [p, id] : cell)
            at += QString(" %1=%2").arg(p).arg(id);
        EXPECT_EQ(double(Cell(cube, cell).Get(TCubeItem::AmountC)), 50.0) << at.toStdString();
    }
    // The amount is in period 0 alone, so the 32 cells listed are all there are; a booking into
    // any other cell would raise the count.
    EXPECT_EQ(Stored(cube), 32);
}

TEST_F(KTCubeTest, AggregateCellsSumOverCostUnitsAndGroups)
{
    const TRealList material = Series({50, 50, 50});
    const TRealList revenue = Series({80, 80, 80});
    const TRealList rent = Series({30, 30, 30});
    const TRealList interest = Series({20, 20, 20});
    // Three leaves get the amounts: A in group 2 costs of 50, B in group 3 revenues of 80, C in
    // group 3 costs of 30 + 20. All cost units together therefore have 80 in A and 100 in C, while
    // "Produkte", which holds A and B but not the leaf C, has 80 and 50 of direct amounts.
    cube.Book(s.a, 2, &material, 0, 1, 0);
    cube.Book(s.b, 3, &revenue, 0, 1, 1);
    cube.Book(s.c, 3, &rent, 0, 2, 0);
    cube.Book(s.c, 3, &interest, kBookOther, 4, 6);

    using D = TKTDim;
    struct Expect {
        Entries cell;
        double a, c;
    };
    const Expect expected[] = {
        // all cost units: direct amounts (8) and by attribute (3)
        {{{D::KT, 1}, {D::DK, 1}, {D::DE, 1}}, 80, 50},
        {{{D::KT, 1}, {D::KA, 1}, {D::DK, 1}, {D::DE, 1}}, 80, 50},
        // all cost units' manufacturing total (5)
        {With({{D::KT, 1}}, {{D::DK, 1}, {D::DE, 1}, {D::SK, 1}, {D::SE, 1}, {D::SOK, 1}, {D::SOE, 1}}), 80, 100},
        // the root per group and over the groups
        {With({{D::KT, 100}, {D::GRP, 0}}, {{D::DK, 1}, {D::DE, 1}, {D::SK, 1}, {D::SE, 1}, {D::VVK, 1},
                                              {D::VVE, 1}, {D::SOK, 1}, {D::SOE, 1}}),
         80, 100},
        {{{D::KT, 100}, {D::GRP, 2}, {D::DK, 1}, {D::DE, 1}}, 0, 50},
        {{{D::KT, 100}, {D::GRP, 3}, {D::DK, 1}, {D::DE, 1}}, 80, 0},
        {{{D::KT, 100}, {D::GRP, 3}, {D::SK, 1}, {D::SE, 1}}, 0, 30},
        {{{D::KT, 101}, {D::GRP, 0}, {D::DK, 1}, {D::DE, 1}}, 80, 50},
        {{{D::KT, 104}, {D::GRP, 3}, {D::SK, 100}}, 0, 30},
        {{{D::KT, 104}, {D::GRP, 0}, {D::SOK, 6}}, 0, 20},
        // the groups' cells (10) and the leaves' (9)
        {{{D::GRP, 3}}, 80, 50},
        {{{D::GRP, 2}}, 0, 50},
        {{}, 80, 100},
        {{{D::KT, 104}, {D::GRP, 3}}, 0, 50},
        // structure and other amounts have no attribute cell (2)
        {{{D::KT, 104}, {D::KA, 1}, {D::DK, 1}, {D::DE, 1}}, 0, 0},
    };
    for (const Expect& e : expected) {
        const TCubeItem cell = Cell(cube, e.cell, 2);
        // The difference of the pointers is the index of the row and names the failing case.
        EXPECT_EQ(double(cell.Get(TCubeItem::AmountA)), e.a) << &e - expected;
        EXPECT_EQ(double(cell.Get(TCubeItem::AmountC)), e.c) << &e - expected;
    }

    // Value kind 5 on a total answers costs minus revenues including the
    // allocated amounts.
    TCubeCoordinate total = cube.BuildCoordinate();
    total[D::KT] = 1;
    for (int d : {D::DK, D::DE, D::SK, D::SE, D::SOK, D::SOE})
        total[std::size_t(d)] = 1;
    TCubeItem cell = cube.GetCell(total);
    // Only the first period gets allocated amounts. Kind 5 then gives (100 + 25) - (80 + 5) = 40
    // there and 100 - 80 = 20 in the other two, and kind 1 gives 80 + 5 = 85.
    cell.Set(TCubeItem::AmountD, 5);
    cell.Set(TCubeItem::AmountE, 25);
    cube.SetCell(total, cell);
    // The cube remembers the coordinate it was last given.
    EXPECT_EQ(cube.GetCoordinate(), total);
    EXPECT_EQ(Values(cube.GetValueSeries(total, 5).get()), (std::vector<double>{40, 20, 20}));
    EXPECT_EQ(Values(cube.GetValueSeries(total, 1).get()), (std::vector<double>{85, 80, 80}));
    // Kind 4 reads B, which no booking here fills. A series that is 0 in every period comes back
    // as null, as it does below for kind 8 at a cell without allocated amounts.
    EXPECT_EQ(cube.GetValueSeries(total, 4), nullptr);
    EXPECT_EQ(cube.GetValueSeries(cube.BuildCoordinate(), 8), nullptr);

    const std::vector<TCubeItem> periods = cube.GetPeriodCells(total);
    ASSERT_EQ(periods.size(), 3u);
    EXPECT_EQ(double(periods[0].GetValue(8)), 20.0);
    std::vector<TCubeItem> zeros(3);
    // Storing cells that are all 0 takes the stored ones away, so that afterwards even the
    // revenues of this total give no series.
    cube.StorePeriodCells(total, zeros);
    EXPECT_EQ(cube.GetValueSeries(total, 0), nullptr);
}

TEST_F(KTCubeTest, BookingsThatBookNothing)
{
    const TRealList series = Series({1, 2, 3});
    const TRealList zeros = Series({0, 0, 0});
    cube.Book(s.products, 2, &series, 0, 1, 0); // a group row without bit 2
    // Groups 0 and 1 are fixed elements of GRP and not groups of cost units, so a booking under
    // them is dropped and not added to a sum.
    cube.Book(s.a, 1, &series, 0, 1, 0);
    cube.Book(s.a, 0, &series, 0, 1, 0);
    cube.Book(s.a, 2, &zeros, 0, 1, 0);
    cube.Book(s.a, 2, nullptr, 0, 1, 0);
    cube.Book(nullptr, 2, &series, 0, 1, 0);
    cube.Book(s.a, 2, &series, 0, 1, 9);
    cube.Book(s.a, 1, &series, kBookGroup, 1, 0); // group 1 defers nothing
    cube.AddToKTNodeAndAncestors(s.a, 1, &series);
    cube.AddToKTNodeAndAncestors(s.a, 2, &zeros);
    EXPECT_EQ(Stored(cube), 0);
    // The flagged booking for group 1 must not wait in the list either, where the stored cells
    // would not show it.
    EXPECT_TRUE(cube.GroupBookings().Empty());
}

TEST_F(KTCubeTest, MissingElementsAreAddedFirstAndTheObserverHearsEveryNode)
{
    TKTCube bare(s);
    std::vector<std::pair<std::int32_t, std::int32_t>> heard;
    // The observer is called while Book runs, once for each node and not once more for GRP 0. The
    // captured list and cube therefore have to outlive the booking.
    bare.OnBooking = [&](TKTCube& cube, std::int32_t nodeId, const TRealList& series, std::int32_t element) {
        EXPECT_EQ(&cube, &bare);
        EXPECT_EQ(double(series.GetItem(0)), 4.0);
        heard.push_back({nodeId, element});
    };
    const TRealList wages = Series({4, 0, 0});
    bare.Book(s.b, 3, &wages, 0, 1, 2);
    // The climb goes from the leaf up to the root, and nodes are named by their node id and not by
    // their member id. The element is the member id of the account, 100 + 2 for "Löhne".
    EXPECT_EQ(heard, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                         {s.ids[s.b], 102}, {s.ids[s.products], 102}, {s.ids[s.root], 102}}));
    // The cost units stand in the order of the climb, 103, 101, 100, since each is added when it
    // is first reached.
    EXPECT_EQ(Members(bare), "KT:103 KT:101 KT:100 GRP:3 KA:2 DK:102");
    EXPECT_EQ(bare.Dimension(TKTDim::DK)->GetElementNameById(102), "Löhne");
    EXPECT_EQ(bare.Dimension(TKTDim::KA)->GetElementNameById(2), "fertigungsbezogen");
    EXPECT_EQ(bare.Dimension(TKTDim::KT)->GetElementNameById(101), "Produkte");
    EXPECT_EQ(double(Cell(bare, {{TKTDim::KT, 1}, {TKTDim::KA, 2}, {TKTDim::DK, 1}, {TKTDim::DE, 1}})
                         .Get(TCubeItem::AmountC)),
              4.0);
}

TEST_F(KTCubeTest, GroupBookingsAreDeferredUntilTheAllocation)
{
    const TRealList interest = Series({9, 0, 9});
    const TRealList income = Series({3, 3, 3});
    // With kBookGroup the node is the cost centre the amount comes from, and the group is the
    // receiver. The entry keeps the node, and null is accepted, as the next call shows, though a
    // plain booking without a node is dropped.
    cube.Book(s.production, 3, &interest, kBookOther | kBookGroup, 4, 6);
    cube.Book(nullptr, 2, &income, kBookGroup, 2, 1); // structure revenue "Mieterträge"
    EXPECT_EQ(Stored(cube), 0);
    ASSERT_EQ(cube.GroupBookings().Count(), 2);
    const TGroupeObject& first = cube.GroupBookings()[0];
    EXPECT_EQ(first.group, 3);
    EXPECT_EQ(first.accountKind, 4);
    // Another item keeps its own number here, while the account of the second booking appears as
    // 100 + 1 = 101.
    EXPECT_EQ(first.element, 6);
    EXPECT_EQ(first.elementName, "kalkulatorische Zinsen");
    // The group flag is gone from the entry. What remains is the sort of booking, and for the
    // account of the second one kBookRevenue, taken from the account itself.
    EXPECT_EQ(first.flags, kBookOther);
    EXPECT_EQ(first.node, s.production);
    EXPECT_EQ(Values(&first.series), (std::vector<double>{9, 0, 9}));
    const TGroupeObject& second = cube.GroupBookings()[1];
    EXPECT_EQ(second.element, 101);
    EXPECT_EQ(second.elementName, "Mieterträge");
    EXPECT_EQ(second.flags, kBookRevenue);

    // The allocation runs once per variant and frees the deferred bookings,
    // the counted leaves and the observer.
    TBABCube bab(s);
    // An observer is set just so that the check after the allocation can see it removed.
    cube.OnBooking = [](TKTCube&, std::int32_t, const TRealList&, std::int32_t) {};
    cube.Allocate(&bab);
    EXPECT_TRUE(cube.IsAllocated());
    EXPECT_TRUE(bab.IsAllocated());
    EXPECT_TRUE(cube.GroupBookings().Empty());
    EXPECT_EQ(cube.GroupLeafCount(3), 0);
    EXPECT_FALSE(cube.OnBooking);
    // An entry deferred after the first run stays in the list: the cube already counts as
    // allocated, so the second Allocate does not touch it.
    cube.Book(s.production, 3, &interest, kBookOther | kBookGroup, 4, 6);
    cube.Allocate(&bab);
    EXPECT_EQ(cube.GroupBookings().Count(), 1);
}

TEST_F(KTCubeTest, GroupWeightGoesIntoBOfTheNodeAndItsAncestors)
{
    const TRealList weight = Series({1, 2, 0});
    cube.AddToKTNodeAndAncestors(s.a, 2, &weight);
    for (std::int32_t node : {102, 101, 100}) {
        for (std::int32_t group : {2, 0}) {
            EXPECT_EQ(double(Cell(cube, {{TKTDim::KT, node}, {TKTDim::GRP, group}}, 1).Get(TCubeItem::AmountB)),
                      2.0);
        }
    }
    // Three nodes under two groups make six cells, in the two periods that have a weight. Period 2
    // has none and stores nothing.
    EXPECT_EQ(Stored(cube), 12);
}

TEST_F(KTCubeTest, DistributionDividesByTheSumOfTheLeaves)
{
    // The branches show means of their leaves; the shares must still add up
    // to the series.
    s.params.insert_or_assign({7, s.a}, Series({1, 0, 1}));
    s.params.insert_or_assign({7, s.b}, Series({3, 0, 0}));
    s.params.insert_or_assign({7, s.products}, Series({2, 0, 0.5}));
    s.params.insert_or_assign({7, s.root}, Series({2, 0, 0.5}));
    const TRealList interest = Series({100, 100, 100});
    // In period 0 the leaves add up to 1 + 3 = 4, so A gets 100 * 1 / 4 = 25 and B 75. Dividing by
    // the mean of 2 at the root would hand out 50 and 150, twice the series. In period 2 only A
    // has a value and takes all 100.
    cube.DistributeByParameter(7, 6, &interest, kBookOther, 4);

    auto other = [&](std::int32_t node, std::int32_t group, int period) {
        return double(Cell(cube, {{TKTDim::KT, node}, {TKTDim::GRP, group}, {TKTDim::SOK, 6}}, period)
                          .Get(TCubeItem::AmountC));
    };
    EXPECT_EQ(other(102, 2, 0), 25.0);
    EXPECT_EQ(other(103, 3, 0), 75.0);
    EXPECT_EQ(other(102, 2, 2), 100.0);
    EXPECT_EQ(other(103, 3, 2), 0.0);
    EXPECT_EQ(other(104, 3, 0), 0.0); // C has no values of the parameter
    // Over all cost units: the series where the leaves have a base, nothing
    // in period 1 where their sum is 0.
    EXPECT_EQ(other(100, 0, 0), 100.0);
    EXPECT_EQ(other(100, 0, 1), 0.0);
    EXPECT_EQ(other(100, 0, 2), 100.0);

    const int stored = Stored(cube);
    // Without values on any cost unit there is no base to divide by, and nothing is booked, not
    // even evenly.
    cube.DistributeByParameter(8, 6, &interest, kBookOther, 4); // no values anywhere
    EXPECT_EQ(Stored(cube), stored);
}

TEST_F(KTCubeTest, NodeValuesByKind)
{
    const TRealList material = Series({50, 50, 50});
    const TRealList revenue = Series({80, 80, 80});
    const TRealList rent = Series({30, 30, 30});
    const TRealList interest = Series({20, 20, 20});
    cube.Book(s.a, 2, &material, 0, 1, 0);
    cube.Book(s.b, 3, &revenue, 0, 1, 1);
    cube.Book(s.c, 3, &rent, 0, 2, 0);
    cube.Book(s.c, 3, &interest, kBookOther, 4, 6);
    // What the sales cost centres passed on to C: rent under VVK.
    cube.AddElement(TKTDim::VVK, 100, "Miete");
    // The amounts are set straight into the account cell and its pair total, so the other totals
    // do not know of them: kind 1 for C stays at 50 and does not become 57.
    for (const Entries& at : {Entries{{TKTDim::VVK, 100}}, Entries{{TKTDim::VVK, 1}, {TKTDim::VVE, 1}}}) {
        for (int period = 0; period < 3; ++period) {
            TCubeCoordinate c = cube.BuildCoordinate();
            c[TKTDim::KT] = 104;
            c[TKTDim::GRP] = 3;
            for (const auto& [p, id] : at)
                c[std::size_t(p)] = id;
            c[TKTDim::TIME] = period;
            TCubeItem cell;
            cell.Set(TCubeItem::AmountC, 7);
            cube.SetCell(c, cell);
        }
    }

    struct Case {
        TNode* node;
        int kind;
        double value; // every period; 0: no series
    };
    // Costs count as positive and revenues as negative. Null stands for the root: 50 - 80 + 50 =
    // 20. A kind may also be the node id of an account: 30 is "Miete", and for C it joins the 30
    // under SK with the 7 under VVK.
    const Case cases[] = {
        {s.c, 1, 50},  {s.c, -1, 50}, {s.c, -2, 50}, {s.c, -3, 0},  {s.c, -5, 30},  {s.c, -7, 20},
        {s.c, -8, 0},  {s.c, -9, 7},  {s.c, 30, 37}, {s.c, 6, 20},  {s.c, 0, 0},    {s.c, 31, 0},
        {s.b, -4, -80}, {s.b, -3, 0}, {s.b, 1, -80}, {s.b, 21, -80}, {s.b, 20, 0},   {s.a, 20, 50},
        {s.products, -3, 50}, {s.products, -4, -80}, {nullptr, 1, 20}, {nullptr, 99, 0},
    };
    for (const Case& c : cases) {
        const auto values = cube.GetNodeValues(c.node, c.kind, false);
        const std::vector<double> expected = c.value == 0 ? std::vector<double>{}
                                                          : std::vector<double>{c.value, c.value, c.value};
        EXPECT_EQ(Values(values.get()), expected) << (c.node ? c.node->GetCaption().toStdString() : "root") << " "
                                                  << c.kind;
    }

    // Filtered: only the periods in which the group has a weight at the node.
    const TRealList weight = Series({1, 0, 1});
    // The weight climbs to the root under group 3, so the root too has a base for that group in
    // periods 0 and 2. There B and C give -80 + 50 = -30.
    cube.AddToKTNodeAndAncestors(s.c, 3, &weight);
    EXPECT_EQ(Values(cube.GetNodeValues(s.c, 1, true).get()), (std::vector<double>{50, 0, 50}));
    // At the root group 2 (A's costs) has no weight at all: B and C remain.
    EXPECT_EQ(Values(cube.GetNodeValues(nullptr, 1, true).get()), (std::vector<double>{-30, 0, -30}));
    // Only C was given a weight. Group 2 has none at A, so no period passes the filter and the
    // result is null, not zeros.
    EXPECT_EQ(cube.GetNodeValues(s.a, 1, true), nullptr);
}

// ------------------------------------------------------------------ stream

class CubeStreamTest : public BabCubeTest {
protected:
    QByteArray Save(TBAB_KT& cube)
    {
        QByteArray bytes;
        platform::BinaryWriter writer(bytes);
        cube.SaveToStream(writer);
        return bytes;
    }

    // A BAB cube with a few bookings, allocated.
    std::unique_ptr<TBABCube> Booked()
    {
        auto cube = std::make_unique<TBABCube>(s);
        cube->AddCostCentreElement(s.production);
        cube->AddAccountElement(nullptr, 1, 0);
        cube->AddVariantElement(1, "Plan");
        const TRealList material = Series({60, 0, 10});
        cube->Book(s.production, 0, &material, kBookAllocated, 1, 0);
        // Sets the flag without running an allocation, so the cells stay exactly those of the one
        // booking while the stream still carries an allocated cube.
        cube->SetAllocated(true);
        return cube;
    }

    // The material Booked() books, at its cell and at the totals.
    void ExpectBookedMaterial(TBABCube& cube)
    {
        // The flagged cell and the level total are written by different steps of a booking;
        // reading both shows that single cells and totals survive.
        for (const Entries& at : {Entries{{TBABDim::KST2, 103}, {TBABDim::DK, 100}, {TBABDim::UML, 1}},
                                  Entries{{TBABDim::KST2, 1}, {TBABDim::DK, 1}, {TBABDim::DE, 1}}}) {
            TCubeCoordinate c = cube.BuildCoordinate();
            for (const auto& [p, id] : at)
                c[std::size_t(p)] = id;
            EXPECT_EQ(Values(cube.GetValueSeries(c, 2).get()), (std::vector<double>{60, 0, 10}));
        }
    }

    // A stream whose archive members went through edit (folder, base name)
    // first.
    QByteArray EditedStream(const std::function<void(const QString&, const QString&)>& edit)
    {
        auto cube = Booked();
        const QString base = cube->Store().GetTableBaseName();
        const QByteArray stream = Save(*cube);
        const QString work = folder.File("edit");
        QDir().mkpath(work);
        // The archive starts at byte 11, after the flag (1), the period count (4), the two
        // positions (2) and the size (4).
        testsupport::WriteAll(work + "/in.ALE", stream.mid(11));
        EXPECT_EQ(model::UnpackArchive(work + "/in.ALE", work), model::UnpackResult::Ok);
        // The packed copy has to go before the folder is listed below, or it would be packed into
        // the new archive as a member.
        QFile::remove(work + "/in.ALE");
        edit(work, base);
        QStringList files;
        for (const QString& name : QDir(work).entryList(QDir::Files))
            files << work + "/" + name;
        EXPECT_TRUE(model::PackArchive(files, work + "/out.ALE"));
        const QByteArray archive = testsupport::ReadAll(work + "/out.ALE");
        // The working folder lies in the test's own folder and would otherwise appear in the
        // listings that look for leftover files.
        QDir(work).removeRecursively();
        // The size is written anew for the changed archive. With the old one the stream could fail
        // on its header and the edited member would not be reached.
        return stream.left(7) + Le32(std::uint32_t(archive.size())) + archive;
    }

    // A stream whose store has a table of the given cells (none: no value),
    // every other field 0.
    QByteArray TableWithCells(const std::vector<std::optional<QByteArray>>& cells)
    {
        return EditedStream([&](const QString& dir, const QString& base) {
            // The database is local to the edit step and the table is closed at its end, so the
            // file is complete before EditedStream lists and packs it.
            platform::db::Database db(platform::db::Durability::Scratch);
            db.SetPath(dir);
            platform::db::Table table(db, base + ".DB");
            std::vector<platform::db::FieldDef> fields;
            for (const char* name :
                 {"KST0", "KST1", "KST2", "KST3", "DK", "DE", "SK", "SE", "SOK", "SOE", "UML", "TIME", "VARI"})
                fields.push_back({name, platform::db::FieldKind::Integer});
            fields.push_back({"CELL", platform::db::FieldKind::Blob});
            table.SetFieldDefs(fields);
            table.CreateTable();
            table.Open();
            for (std::size_t i = 0; i < cells.size(); ++i) {
                table.Append();
                // The row number sets the rows apart by their first coordinate, so a bad cell in
                // the second row is not hidden as a repeat of the first.
                table.FieldByName("KST0").SetInteger(int(i));
                // Without a value the field is left unset, which is not the same as an empty or a
                // short blob.
                if (cells[i])
                    table.FieldByName("CELL").SetBlob(*cells[i]);
                table.Post();
            }
            table.Close();
        });
    }
};

TEST_F(CubeStreamTest, HeaderBytes)
{
    auto cube = Booked();
    const QByteArray bytes = Save(*cube);
    ASSERT_GT(bytes.size(), 11 + 512);
    // allocated 1, three periods, TIME at 11, VARI at 12, then the archive's
    // size and the archive, whose two 256-byte blocks are empty.
    EXPECT_EQ(Hex(bytes.left(11)), Hex(Bytes({1}) + Le32(3) + Bytes({11, 12}) + Le32(bytes.size() - 11)));
    EXPECT_EQ(bytes[11], '\0');
    EXPECT_EQ(bytes[11 + 256], '\0');
    // Streaming leaves no archive behind.
    EXPECT_FALSE(QFile::exists(cube->Store().GetArchiveName()));
}

TEST_F(CubeStreamTest, RoundTripKeepsCellsAndTakesANewNameAndSerial)
{
    auto cube = Booked();
    const QByteArray bytes = Save(*cube);
    platform::BinaryReader reader(bytes);
    auto read = TBABCube::CreateFromStream(s, reader);
    // The reader must stand right behind the archive, so that whatever follows a cube in a longer
    // stream can be read next.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_TRUE(read->IsAllocated());
    EXPECT_EQ(read->GetPeriodCount(), 3);
    EXPECT_EQ(read->GetTimePosition(), 11);
    EXPECT_EQ(read->GetVariPosition(), 12);
    EXPECT_GT(read->GetSerial(), cube->GetSerial());
    // The saved cube is still alive and holds its name, so the one read must take another for its
    // own files.
    EXPECT_NE(read->Store().GetTableName(), cube->Store().GetTableName());
    EXPECT_EQ(Stored(*read), Stored(*cube));
    EXPECT_EQ(read->Dimension(TBABDim::KST2)->GetElementNameById(103), "Fertigung");
    EXPECT_EQ(read->Dimension(TBABDim::VARI)->GetElementNameById(1), "Plan");
    ExpectBookedMaterial(*read);
    // The copy books on.
    const TRealList more = Series({1, 0, 0});
    read->Book(s.production, 0, &more, 0, 1, 0);
    // The new amount is added to the loaded one, 60 + 1, and does not replace it.
    EXPECT_EQ(double(Cell(*read, {{TBABDim::KST2, 103}, {TBABDim::DK, 100}}).Get(TCubeItem::AmountC)), 61.0);

    // The cost-unit cube the same way.
    TKTCube kt(s);
    kt.AddCostUnitElement(s.a);
    const TRealList material = Series({5, 5, 5});
    kt.Book(s.a, 2, &material, 0, 1, 0);
    const QByteArray ktBytes = Save(kt);
    platform::BinaryReader ktReader(ktBytes);
    auto ktRead = TKTCube::CreateFromStream(s, ktReader);
    EXPECT_FALSE(ktRead->IsAllocated());
    EXPECT_EQ(Values(ktRead->GetNodeValues(s.root, -3, false).get()), (std::vector<double>{5, 5, 5}));
    EXPECT_EQ(ktRead->Store().GetTableBaseName(), "KTUML_1");
}

// Cells beyond the store's cache travel as the overflow block and come back
// into memory; a store that keeps them in its table writes the table, which
// reads back as well (the form of the caches of earlier saves).
TEST_F(CubeStreamTest, CellsBeyondTheCacheComeBackFromTheBlockOrFromTheTable)
{
    for (bool table : {false, true}) {
        SCOPED_TRACE(table ? "table" : "block");
        auto cube = Booked();
        cube->Store().SetCapacity(1);
        if (table) {
            // This call is the one difference between the two runs before saving: asking for the
            // record count brings the cells beyond the capacity into the table. The block run must
            // not make it, so the sums below ask for the count only in the table run.
            ASSERT_GT(cube->Store().TableRecordCount(), 0);
        }
        const std::size_t cells = cube->Store().CellsInMemory() + (table ? cube->Store().TableRecordCount() : 0);
        ASSERT_GT(cells, 2u);
        const QByteArray bytes = Save(*cube);
        EXPECT_EQ(bytes.contains("OVFB"), !table);
        EXPECT_EQ(bytes.contains("SQLite format"), table);
        platform::BinaryReader reader(bytes);
        auto read = TBABCube::CreateFromStream(s, reader);
        ASSERT_NE(read, nullptr);
        // The block run creates no table file on loading, since its cells return to memory; the
        // table run unpacks one.
        EXPECT_EQ(QFileInfo::exists(read->Store().GetTableFileName()), table);
        EXPECT_EQ(read->Store().CellsInMemory() + (table ? read->Store().TableRecordCount() : 0), cells);
        ExpectBookedMaterial(*read);
    }
}

TEST_F(CubeStreamTest, DamagedStreamsYieldNoCubeAndLeaveNoFile)
{
    auto cube = Booked();
    const QByteArray good = Save(*cube);
    TKTCube kt(s);
    const QByteArray costUnits = Save(kt);
    // Overwrites bytes in place, so the length and everything else in the stream stay valid. The
    // offsets are 0 for the flag, 1 for the periods, 5 and 6 for TIME and VARI, 7 for the size and
    // 11 for the archive.
    auto withHeader = [&](int at, const QByteArray& bytes) {
        QByteArray out = good;
        out.replace(at, bytes.size(), bytes);
        return out;
    };

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    std::vector<Case> cases = {
        {"empty", QByteArray()},
        {"allocated flag only", good.left(1)},
        {"header cut in the size", good.left(9)},
        {"allocated 2", withHeader(0, Bytes({2}))},
        {"no periods", withHeader(1, Le32(0))},
        {"101 periods", withHeader(1, Le32(101))},
        {"TIME elsewhere", withHeader(5, Bytes({10}))},
        {"VARI elsewhere", withHeader(6, Bytes({13}))},
        {"negative size", withHeader(7, Le32(0xFFFFFFFF))},
        {"archive cut short", good.left(good.size() - 1)},
        {"archive with a signature", withHeader(11, Bytes({1, 'X'}))},
        {"cost-unit cube read as BAB", costUnits},
        {"an extra member", EditedStream([](const QString& dir, const QString& base) {
             testsupport::WriteAll(dir + "/" + base + ".TXT", "x");
         })},
        {"no cell list", EditedStream([](const QString& dir, const QString& base) {
             QFile::remove(dir + "/" + base + ".LST");
         })},
        {"members of two names", EditedStream([](const QString& dir, const QString& base) {
             QFile::rename(dir + "/" + base + ".LST", dir + "/OTHER.LST");
         })},
        {"a default that is not zero", EditedStream([](const QString& dir, const QString& base) {
             // The member starts with the cell size of 50, then a byte of 1 and a whole default
             // cell whose first amount is 1 and whose other four are 0.
             testsupport::WriteAll(dir + "/" + base + ".SIZ",
                                   Le32(50) + Bytes({1}) + Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})
                                       + QByteArray(40, '\0'));
         })},
        {"cells of 40 bytes", EditedStream([](const QString& dir, const QString& base) {
             testsupport::WriteAll(dir + "/" + base + ".SIZ", Le32(40) + Bytes({0}));
         })},
        {"a table with a short cell", TableWithCells({QByteArray(50, '\0'), QByteArray(10, '\0')})},
        {"a table with a cell of no value", TableWithCells({QByteArray(50, '\0'), std::nullopt})},
    };
    // Taken after all the streams are built, so it holds only what the living cubes keep in the
    // folder.
    const QStringList before = FolderFiles();
    for (const Case& c : cases) {
        platform::BinaryReader reader(c.bytes);
        std::unique_ptr<TBABCube> read;
        // Each kind of damage gives the same read error, and the assignment is not reached, so
        // read stays null. The listing afterwards shows that members unpacked before the error are
        // removed again.
        EXPECT_EQ(ErrorOf([&] { read = TBABCube::CreateFromStream(s, reader); }), platform::ReadErrorText())
            << c.what;
        EXPECT_EQ(read, nullptr) << c.what;
        EXPECT_EQ(FolderFiles(), before) << c.what;
    }
    // The cube that was saved is untouched, and a good stream still reads.
    EXPECT_EQ(double(Cell(*cube, {{TBABDim::KST2, 103}, {TBABDim::DK, 100}}).Get(TCubeItem::AmountC)), 60.0);
    platform::BinaryReader reader(good);
    EXPECT_NE(TBABCube::CreateFromStream(s, reader), nullptr);
}

TEST_F(CubeStreamTest, CubesRemoveTheirFilesWhenTheyGo)
{
    {
        auto cube = Booked();
        const QByteArray bytes = Save(*cube);
        platform::BinaryReader reader(bytes);
        auto read = TBABCube::CreateFromStream(s, reader);
        // A load keeps the members in memory; a save of the store writes
        // its files beside the archive.
        read->Store().SaveToArchive(false);
        EXPECT_FALSE(FolderFiles().isEmpty());
    }
    // Both cubes are gone at the end of the block, and the folder must be empty, including the
    // files that SaveToArchive wrote.
    EXPECT_EQ(FolderFiles(), QStringList());
}

} // namespace
