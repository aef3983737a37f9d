/*
 * Pins down the record kept on a tree node, the contents object that works on such a node, and the
 * references that formulas hold to items. The record packs to a fixed byte form, and its flags,
 * link count and use count together decide what may be done with the node. Contents reach their id
 * through that record, hold a cell and hand their pending change bits to a watcher on Commit.
 * Formulas go from stored references to handles and back, and the use counts of the named items
 * follow each change of formula.
 */
#include "structure/inhalt.h"
#include "structure/nodedata.h"
#include "structure/references.h"

#include "model/aleaobject.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace structure;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// ------------------------------------------------------------ TNodeData

TEST(NodeData, FreshRecordPacksToDefaultFlagsAndZeros)
{
    const TNodeData data;
    // Only the flag byte at offset 2 is non-zero. The 13 bytes are link count (2), flags (1), id
    // (4), attributes (4) and use count (2).
    EXPECT_EQ(Hex(data.SaveToBuffer()), Hex(Bytes({0, 0, 0x5F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(TNodeData::GetStreamSize(), 13);
}

TEST(NodeData, PackedFormWorkedOutByHand)
{
    TNodeData data;
    data.SetLinkCount(0x0102);
    data.SetId(0x0A0B0C0D);
    data.SetAttribute(3, true);  // bit 2
    data.SetAttribute(11, true); // bit 10
    data.SetUseCount(3);         // clears 0x02 and 0x08: 0x5F -> 0x55
    // Each number is stored low byte first: 0x0102 becomes 02 01, and attribute bits 2 and 10 make
    // 0x404, hence 04 04 00 00.
    const QByteArray expected =
        Bytes({0x02, 0x01, 0x55, 0x0D, 0x0C, 0x0B, 0x0A, 0x04, 0x04, 0x00, 0x00, 0x03, 0x00});
    EXPECT_EQ(Hex(data.SaveToBuffer()), Hex(expected));

    // Bytes after the record are ignored, so a record can be read from the front of a longer
    // buffer; one byte too few throws.
    const auto read = TNodeData::CreateFromBuffer(expected + Bytes({0xEE}));
    EXPECT_EQ(read->GetLinkCount(), 0x0102);
    EXPECT_EQ(read->GetFlags(), 0x55);
    EXPECT_EQ(read->GetId(), 0x0A0B0C0D);
    EXPECT_EQ(read->GetAttributes(), 0x404u);
    EXPECT_EQ(read->GetUseCount(), 3);
    EXPECT_THROW(TNodeData::CreateFromBuffer(expected.left(12)), platform::EInOutError);
}

TEST(NodeData, UseCountFollowsTheNotInUseBits)
{
    TNodeData data;
    data.SetUseCount(3);
    EXPECT_FALSE(data.CanDelete());
    EXPECT_FALSE(data.CanSubdivide());
    EXPECT_FALSE(data.CanDrag());
    // Going back to zero sets 0x02 and 0x08 again, so the flags return to the fresh 0x5F.
    data.SetUseCount(0);
    EXPECT_TRUE(data.CanDelete());
    EXPECT_TRUE(data.CanSubdivide());
    EXPECT_EQ(data.GetFlags(), 0x5F);
    data.SetUseCount(3);
    // A negative count is stored as 0 and counts as not in use, so both bits must come back here
    // too.
    data.SetUseCount(-2);
    EXPECT_EQ(data.GetUseCount(), 0);
    EXPECT_EQ(data.GetFlags() & 0x0A, 0x0A);

    // Counted uses through the reference interface.
    data.ChangeUseCount(+1);
    EXPECT_FALSE(data.CanDelete());
    data.ChangeUseCount(-1);
    EXPECT_TRUE(data.CanDelete());
}

TEST(NodeData, PermissionBits)
{
    TNodeData fixed;
    // Deleting needs both the removable permission and the not-in-use bit. Setting the use count
    // to 0 restores the latter but must not bring the permission back.
    fixed.SetRemovable(false);
    fixed.SetUseCount(0);
    EXPECT_TRUE(fixed.GetFlags() & TNodeData::kNotInUse);
    EXPECT_FALSE(fixed.CanDelete());

    TNodeData linked;
    // Links block dragging and subdividing but not deleting, unlike uses, which block all three.
    linked.SetLinkCount(1);
    EXPECT_FALSE(linked.CanDrag());
    EXPECT_FALSE(linked.CanSubdivide());
    EXPECT_TRUE(linked.CanDelete());
    linked.SetLinkCount(-4);
    EXPECT_EQ(linked.GetLinkCount(), 0);

    // The group root of the accounts tree: flags 0x28.
    TNodeData group;
    // From 0x5F these four calls drop 0x57 and add 0x20, leaving 0x28. That is six changed bits,
    // so the setters do not map one to one onto single bits.
    group.SetMovable(false);
    group.SetSubdividable(false);
    group.SetHasContent(false);
    group.SetGroup(true);
    EXPECT_EQ(group.GetFlags(), 0x28);
    EXPECT_TRUE(group.IsGroup());
    EXPECT_FALSE(group.HasContent());
    EXPECT_FALSE(group.CanDrag());
}

TEST(NodeData, Attributes)
{
    TNodeData data;
    // Attribute 0 stands for no requirement: it is present even on a record with no bits set, and
    // setting it changes nothing. Numbers 1 to 32 map to bit n - 1, so 32 is 0x80000000; numbers
    // outside that range are ignored when set and read as absent.
    EXPECT_TRUE(data.HasAttribute(0));
    EXPECT_FALSE(data.HasAttribute(32));
    data.SetAttribute(32, true);
    EXPECT_EQ(data.GetAttributes(), 0x80000000u);
    EXPECT_TRUE(data.HasAttribute(32));
    EXPECT_TRUE(data.HasAttribute(0));
    data.SetAttribute(0, true);
    data.SetAttribute(33, true);
    data.SetAttribute(-1, true);
    EXPECT_EQ(data.GetAttributes(), 0x80000000u);
    EXPECT_FALSE(data.HasAttribute(33));
    data.SetAttribute(32, false);
    EXPECT_EQ(data.GetAttributes(), 0u);
}

TEST(NodeData, IdCounterStartsAtTenAndOnlyGrows)
{
    TNodeIdCounter counter;
    EXPECT_EQ(counter.TakeId(), 10);
    EXPECT_EQ(counter.TakeId(), 11);
    EXPECT_EQ(counter.GetNextId(), 12);
    counter.SetNextId(25); // as a tree's file gives it
    EXPECT_EQ(counter.TakeId(), 25);
    counter.Reset();
    EXPECT_EQ(counter.GetNextId(), 10);
    // The largest 32-bit id cannot be handed out, since there would be no next value to move on
    // to; TakeId throws instead of wrapping.
    counter.SetNextId(std::numeric_limits<std::int32_t>::max());
    EXPECT_THROW(counter.TakeId(), platform::Exception);
}

TEST(NodeData, RidesOnATreeNode)
{
    model::TTree tree;
    auto* data = new TNodeData;
    data->SetId(42);
    model::TNode* node = tree.AddNode(nullptr, QStringLiteral("Kostenstelle"), true, data);
    // The node carries the very object passed in, not a copy. A node without such a record, like
    // the root, and a null node both give null, so callers can test the result alone.
    EXPECT_EQ(NodeDataOf(node), data);
    EXPECT_EQ(NodeDataOf(tree.GetRoot()), nullptr);
    EXPECT_EQ(NodeDataOf(nullptr), nullptr);
    // Clone returns the base type, hence the cast; the copy has its own owner and keeps the id.
    const auto copy = node->GetData()->Clone();
    EXPECT_EQ(dynamic_cast<TNodeData*>(copy.get())->GetId(), 42);
}

// ------------------------------------------------------------ TInhalt

class TTestCell : public model::TAleaRealList {
public:
    TTestCell() : TAleaRealList(0) {}
    // Gives back the same concrete type, so that a cell created from another cell still passes the
    // casts in the tests below.
    std::unique_ptr<model::TAleaObject> Create() const override { return std::make_unique<TTestCell>(); }
};

class TTestInhalt : public TInhalt {
public:
    explicit TTestInhalt(shell::TWatchIt& watcher) : TInhalt(watcher) {}
    TTestInhalt(shell::TWatchIt& watcher, model::TNode* node, model::TAlea* store) : TInhalt(watcher, node, store) {}
    // The id lives in the node's record, not here. Contents without a node or record report 0, and
    // SetId then does nothing.
    std::int32_t GetId() const override { return NodeDataOf(Node()) ? NodeDataOf(Node())->GetId() : 0; }
    void SetId(std::int32_t id) override
    {
        if (TNodeData* data = NodeDataOf(Node()))
            data->SetId(id);
    }
    void Calculate(calc::TCalcForm*, calc::TCalcResults*, int) override {}
    bool Edit() override { return false; }
    void Reset() override {}
    std::unique_ptr<model::TAleaObject> DataClass() const override { return std::make_unique<TTestCell>(); }
};

struct RecalcCounter : shell::TWatchObject {
    int calls = 0;
    void RecalculationRequired() override { ++calls; }
};

TEST(Inhalt, CreateMakesTheCellOfTheDataClass)
{
    shell::TWatchIt watcher;
    // A virtual call from the base constructor would not reach the DataClass override, so the cell
    // is made by the factory once the object is complete.
    const auto contents = TInhalt::Create<TTestInhalt>(watcher);
    ASSERT_NE(contents->Cell(), nullptr);
    EXPECT_NE(dynamic_cast<TTestCell*>(contents->Cell()), nullptr);
    EXPECT_TRUE(contents->Cell()->IsOwned());
    const auto blank = contents->CreateDataObject();
    EXPECT_NE(dynamic_cast<TTestCell*>(blank.get()), nullptr);
    EXPECT_EQ(contents->ChangeBits(), 0);
}

TEST(Inhalt, ForNodeKeepsNodeAndStoreAndFetchesNothing)
{
    model::TTree tree;
    auto* data = new TNodeData;
    data->SetId(17);
    model::TNode* node = tree.AddNode(nullptr, QStringLiteral("Produkt"), true, data);
    model::TAlea store;
    shell::TWatchIt watcher;
    TTestInhalt contents(watcher, node, &store);
    EXPECT_EQ(contents.Node(), node);
    EXPECT_EQ(contents.Store(), &store);
    // Cell only looks at what is held, while GetCell obtains a cell when there is none. The null
    // checks therefore have to come before the GetCell call at the end.
    EXPECT_EQ(contents.Cell(), nullptr);
    EXPECT_EQ(contents.CreateDataObject(), nullptr);
    EXPECT_EQ(contents.GetId(), 17);
    contents.SetId(18);
    EXPECT_EQ(data->GetId(), 18);
    EXPECT_NE(contents.GetCell(), nullptr);
}

TEST(Inhalt, CommitReportsChangeBitsOnceAndClearsThem)
{
    shell::TWatchIt watcher;
    RecalcCounter counter;
    watcher.AddWatchObject(&counter);
    auto contents = TInhalt::Create<TTestInhalt>(watcher);
    EXPECT_FALSE(contents->Commit());
    EXPECT_EQ(counter.calls, 0);
    EXPECT_EQ(watcher.Flags(), 0);

    // Bits 2 to 7 of 0xFE are dropped, which leaves kChangeData. Committing it marks the data as
    // changed without calling the watch objects.
    contents->MarkChanged(0xFE); // only bit 1 counts
    EXPECT_EQ(contents->ChangeBits(), TInhalt::kChangeData);
    contents->Commit();
    EXPECT_EQ(counter.calls, 0);
    EXPECT_TRUE(watcher.GetDataChanged());
    EXPECT_FALSE(watcher.GetNeedsRecalc());

    contents->MarkChanged(TInhalt::kChangeRecalc);
    contents->Commit();
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(contents->ChangeBits(), 0);
    // The previous Commit cleared the bits, so repeating it must not request a second
    // recalculation.
    contents->Commit();
    EXPECT_EQ(counter.calls, 1);
    // The counter is destroyed before the watcher, which would otherwise keep a pointer to a dead
    // object.
    watcher.RemoveWatchObject(&counter);
}

TEST(Inhalt, CellUnderTheCubeProtocol)
{
    // A cell that the contents do not own (a cube's cached instance) is left
    // alone; an owned one is freed with the contents (the sanitizer checks).
    TTestCell cached;
    // Must precede SetCell: the cell sits on the stack, and contents that took it as owned would
    // delete it.
    cached.SetOwned(false);
    shell::TWatchIt watcher;
    {
        TTestInhalt contents(watcher);
        contents.SetCell(&cached);
        EXPECT_EQ(contents.GetCell(), &cached);
        // Replacing the cell is the moment at which the old one would be freed if it were owned.
        contents.SetCell(new TTestCell);
    }
    EXPECT_FALSE(cached.IsOwned());
}

// ------------------------------------------------------------ references

struct TItem : TReferable {
    std::int32_t count = 0;
    std::int32_t GetUseCount() const override { return count; }
    void SetUseCount(std::int32_t n) override { count = n < 0 ? 0 : n; }
};

QString H(const TReferable& item)
{
    return QString::number(item.Handle());
}

TEST(References, StoredFormToHandlesAndBack)
{
    TItem first;
    TItem seventh;
    // The first digit of a stored reference is the kind and the rest is the id: "#10#" is kind 1,
    // id 0, and "#27#" is kind 2, id 7. Null means there is no such item, and the reference loads
    // as "#0#".
    const auto resolve = [&](const TStoredRef& ref) -> TReferable* {
        if (ref.kind == 1 && ref.id == 0)
            return &first;
        if (ref.kind == 2 && ref.id == 7)
            return &seventh;
        return nullptr;
    };
    struct Case {
        QString stored;
        QString loaded;
    };
    const Case cases[] = {
        {"#10#(T)*2", "#" + H(first) + "#(T)*2"},
        {"#10#(T)+#27#(T-1)", "#" + H(first) + "#(T)+#" + H(seventh) + "#(T-1)"},
        {"#19#(T)+1", "#0#(T)+1"},          // no such item
        {"#x1#(T)", "#0#(T)"},              // no kind digit
        {"#1#(T)", "#0#(T)"},               // kind without id
        {"2*(3+T)", "2*(3+T)"},             // no references
        {"#10#(T)+#1", "#" + H(first) + "#(T)+#1"}, // an unpaired mark stays
        {"", ""},
    };
    const auto encode = [&](TReferable* item) -> std::optional<TStoredRef> {
        if (item == &first)
            return TStoredRef{1, 0};
        if (item == &seventh)
            return TStoredRef{2, 7};
        return std::nullopt;
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormulaToHandles(c.stored, resolve), c.loaded) << c.stored.toStdString();
        // A reference that did not resolve has lost its stored text, so it comes back as "#0#" and
        // not as it was. The marks in the search text keep "#1#" from matching inside "#10#".
        const QString expectedBack = QString(c.stored)
                                         .replace(QStringLiteral("#19#"), QStringLiteral("#0#"))
                                         .replace(QStringLiteral("#x1#"), QStringLiteral("#0#"))
                                         .replace(QStringLiteral("#1#"), QStringLiteral("#0#"));
        EXPECT_EQ(FormulaToStored(c.loaded, encode), expectedBack) << c.stored.toStdString();
    }

    // A handle whose item is gone is written as "#0#".
    QString loaded;
    {
        // The handle is taken as text while the item lives; after the block it must be recognised
        // as stale without touching the destroyed object.
        TItem gone;
        loaded = "#" + H(gone) + "#(T)";
    }
    EXPECT_EQ(FormulaToStored(loaded, encode), QStringLiteral("#0#(T)"));
}

TEST(References, UsesMoveWithTheFormula)
{
    TItem a;
    TItem b;
    const QString onlyA = "#" + H(a) + "#(T)*#" + H(a) + "#(T-1)";
    const QString aAndB = "#" + H(a) + "#(T)+#" + H(b) + "#(T)";
    MoveFormulaUses(QString(), onlyA);
    EXPECT_EQ(a.count, 1); // once per item, however often it is named
    // Moving from one formula to the next releases the old uses and adds the new ones: a is in
    // both and stays at 1, b rises from 0 to 1.
    MoveFormulaUses(onlyA, aAndB);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(b.count, 1);
    // "#0#" names no item, so this move only releases.
    MoveFormulaUses(aAndB, QStringLiteral("#0#(T)"));
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(b.count, 0);
}

TEST(References, SelectFromListThroughTheRegisteredDialog)
{
    platform::ScriptedUiGuard guard;
    EXPECT_EQ(SelectFromList(QStringLiteral("Titel"), {}), -1);
    // No dialog registered: cancelled.
    EXPECT_EQ(SelectFromList(QStringLiteral("Titel"), {QStringLiteral("a")}), -1);
    QString caption;
    // The handler plays the user: it picks "b" and returns true to accept. The result is the index
    // in the list, here 1.
    guard->RegisterEditor(kListSearchEditorKind, [&](TListSearchRequest& request) {
        caption = request.caption;
        request.selected = request.items.indexOf(QStringLiteral("b"));
        return true;
    });
    EXPECT_EQ(SelectFromList(QStringLiteral("Titel"), {QStringLiteral("a"), QStringLiteral("b")}), 1);
    EXPECT_EQ(caption, QStringLiteral("Titel"));
    // The dialog accepts, but indexOf finds no "b" and leaves -1, the same result as a cancelled
    // dialog.
    EXPECT_EQ(SelectFromList(QStringLiteral("Titel"), {QStringLiteral("a")}), -1);
}

} // namespace
