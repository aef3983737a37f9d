#include "calc/kumufeld.h"
#include "model/reallist.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace calc;
using model::TNode;
using platform::BinaryReader;
using platform::BinaryWriter;
using testsupport::Bytes;
using testsupport::Le32;
using testsupport::ShortStringBlock;
using testsupport::Hex;

namespace {

QByteArray Save(const TKumuFeld& table)
{
    QByteArray bytes;
    BinaryWriter w(bytes);
    table.SaveToFile(w);
    return bytes;
}

// The 10-byte extended values used below: mantissa little-endian, then the
// sign and exponent (biased by 16383).
const QByteArray kOne = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});
const QByteArray kOneAndHalf = Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F});
const QByteArray kZero = QByteArray(10, '\0');

// A tree node record: flags, sort mode, number, level, caption block, tag,
// has-object byte.
QByteArray NodeRecord(std::uint8_t flags, int number, int level, const char* caption, bool object)
{
    return Bytes({flags, 2}) + Le32(number) + Bytes({level}) + ShortStringBlock(caption) + Le32(0)
        + Bytes({object ? 1 : 0});
}

// Rows A (with sub-row a1) and B over two period columns; A holds 1.5 in
// period 1, B holds the text "x" (turned) in period 2 and is a total row.
std::unique_ptr<TKumuFeld> SmallTable()
{
    auto t = std::make_unique<TKumuFeld>();
    t->AddColumn(0, "P1", false);
    t->AddColumn(0, "P2", false);
    t->AddRow(0, "A");
    t->AddRow(1, "a1");
    t->AddRow(0, "B");
    t->SetValue(1, 1, 1.5L);
    t->SetText(3, 2, "x");
    t->GetCell(3, 2)->SetOrientation(0);
    t->SetTotalRow(3, true);
    return t;
}

// Rows R1, R2, ... of two number cells each.
std::unique_ptr<TKumuFeld> Flat(std::initializer_list<std::pair<Extended, Extended>> rows)
{
    auto t = TKumuFeld::CreateSize(2, 0);
    int row = 0;
    for (const auto& [a, b] : rows) {
        t->AddRow(0, QString("R%1").arg(++row));
        t->SetValue(row, 1, a);
        t->SetValue(row, 2, b);
    }
    return t;
}

QStringList RowNames(const TKumuFeld& t)
{
    QStringList out;
    for (int r = 1; t.GetRowNode(r); ++r)
        out << t.GetText(r, 0);
    return out;
}

} // namespace

TEST(KumuFeld, FileFormWorkedOutByHand)
{
    auto table = SmallTable();
    const std::int32_t serial = table->GetSerial();

    const QByteArray numberCell = Bytes({1, 0, 0}); // orientation, kind, flag
    const QByteArray rows =
        // row tree: 3 nodes, 2 at the top
        Le32(3) + Le32(2)
        + NodeRecord(0x03, 1, 0, "A", true)
        + Bytes({2, 0}) + kOne + Bytes({0x00}) + Le32(1) + "A" + Le32(2)
        + numberCell + kOneAndHalf + numberCell + kZero
        + Le32(1)
        + NodeRecord(0x03, 2, 1, "a1", true)
        + Bytes({2, 0}) + kOne + Bytes({0x00}) + Le32(2) + "a1" + Le32(2)
        + numberCell + kZero + numberCell + kZero
        + Le32(0)
        + NodeRecord(0x03, 3, 0, "B", true)
        + Bytes({2, 0}) + kOne + Bytes({0x02}) + Le32(1) + "B" + Le32(2)
        + numberCell + kZero + Bytes({0, 1, 0}) + ShortStringBlock("x")
        + Le32(0);
    const QByteArray columns =
        Le32(2) + Le32(2)
        + NodeRecord(0x03, 1, 0, "P1", true) + Bytes({1, 1, 0}) + ShortStringBlock("P1") + Le32(0)
        + NodeRecord(0x03, 2, 0, "P2", true) + Bytes({1, 1, 0}) + ShortStringBlock("P2") + Le32(0);
    // column count, factor, serial, row count
    const QByteArray counts = Bytes({2, 0}) + kOne + Le32(serial) + Bytes({3, 0});
    EXPECT_EQ(Hex(Save(*table)), Hex(rows + counts + columns));

    // Read back from bytes made by hand, with factor 0.25 and serial 4711.
    const QByteArray quarter = Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFD, 0x3F});
    const QByteArray stored = rows + Bytes({2, 0}) + quarter + Le32(4711) + Bytes({3, 0}) + columns;
    BinaryReader r(stored);
    auto back = TKumuFeld::CreateFromFile(r);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(back->GetSerial(), 4711);
    EXPECT_EQ(back->GetFactor(), 0.25L);
    EXPECT_EQ(back->GetColumnCount(), 2);
    EXPECT_EQ(back->GetRowCount(), 3);
    EXPECT_EQ(RowNames(*back), QStringList({"A", "a1", "B"}));
    EXPECT_EQ(back->GetRowNode(2)->GetLevel(), 1);
    EXPECT_EQ(back->GetValue(1, 1), 1.5L); // rows keep their own factor 1.0
    EXPECT_EQ(back->GetText(3, 2), "x");
    EXPECT_FALSE(back->IsHorizontal(3, 2));
    EXPECT_TRUE(back->IsTotalRow(3));
    EXPECT_EQ(back->GetText(0, 2), "P2");
    EXPECT_EQ(Hex(Save(*back)), Hex(stored));

    // A cell of a foreign kind carries nothing more and stays as stored.
    QByteArray foreign = stored;
    const int firstCell = 8 + 268 + 2 + 10 + 1 + 4 + 1 + 4;
    foreign.replace(firstCell, 13, Bytes({1, 7, 0}));
    BinaryReader rf(foreign);
    auto odd = TKumuFeld::CreateFromFile(rf);
    EXPECT_EQ(odd->GetCell(1, 1)->GetKind(), 7);
    EXPECT_EQ(odd->GetValue(1, 1), 0);
    EXPECT_EQ(odd->GetText(1, 1), "");
    EXPECT_EQ(Hex(Save(*odd)), Hex(foreign));
}

TEST(KumuFeld, RoundTripKeepsEverything)
{
    auto table = SmallTable();
    table->SetFactor(0.25L);
    table->SetMarked(2, true);
    table->SetBoldRow(1, true);
    table->SetText(2, 0, QString(300, 'n')); // row names have no length limit
    const QByteArray saved = Save(*table);
    BinaryReader r(saved);
    auto back = TKumuFeld::CreateFromFile(r);
    EXPECT_EQ(back->GetSerial(), table->GetSerial());
    EXPECT_EQ(back->GetFactor(), 0.25L);
    EXPECT_EQ(back->GetValue(1, 1), 0.375L);
    EXPECT_TRUE(back->IsMarked(2));
    EXPECT_TRUE(back->IsBoldRow(1));
    EXPECT_EQ(back->GetText(2, 0).size(), 300);
    EXPECT_EQ(Hex(Save(*back)), Hex(saved));
}

TEST(KumuFeld, DamagedStreamRaisesAndChangesNothing)
{
    const QByteArray good = Save(*SmallTable());
    auto target = Flat({{7, 8}});
    const QByteArray before = Save(*target);

    auto expectRefused = [&](const QByteArray& bytes, const char* what) {
        BinaryReader r(bytes);
        EXPECT_THROW(target->ReadFromFile(r), platform::EInOutError) << what;
        EXPECT_EQ(Hex(Save(*target)), Hex(before)) << what;
        EXPECT_EQ(target->GetValue(1, 2), 8) << what;
    };
    // Cut short anywhere.
    for (int cut : {0, 4, 300, 290, 600, int(good.size()) - 260, int(good.size()) - 1})
        expectRefused(good.left(cut), "cut");
    // The first row's name length and cell count beyond what remains.
    const int nameLength = 8 + 268 + 2 + 10 + 1;
    QByteArray longName = good;
    longName.replace(nameLength, 4, Le32(0x7FFFFFF0));
    expectRefused(longName, "name length");
    QByteArray manyCells = good;
    manyCells.replace(nameLength + 5, 4, Le32(0x10000000));
    expectRefused(manyCells, "cell count");
    // A child count beyond what remains.
    QByteArray manyNodes = good;
    manyNodes.replace(4, 4, Le32(1000000));
    expectRefused(manyNodes, "node count");

    // A negative name length reads as an empty name, as the format says.
    BinaryReader r(good.left(nameLength) + Le32(-5) + good.mid(nameLength + 5));
    auto back = TKumuFeld::CreateFromFile(r);
    EXPECT_EQ(back->GetText(1, 0), "");
    EXPECT_EQ(back->GetValue(1, 1), 1.5L);
}

TEST(KumuFeld, ReadingAnswersZeroAndEmptyOutside)
{
    auto t = SmallTable();
    EXPECT_EQ(t->GetValue(1, 1), 1.5L);
    struct Case { int row, column; };
    for (Case c : {Case{3, 2}, Case{0, 1}, Case{1, 0}, Case{1, 3}, Case{4, 1}, Case{-1, 1}, Case{1, -1}})
        EXPECT_EQ(t->GetValue(c.row, c.column), 0) << c.row << "," << c.column;
    EXPECT_EQ(t->GetText(0, 0), "");
    EXPECT_EQ(t->GetText(0, 1), "P1");
    EXPECT_EQ(t->GetText(0, 3), "");
    EXPECT_EQ(t->GetText(1, 0), "A");
    EXPECT_EQ(t->GetText(1, 3), "");
    EXPECT_EQ(t->GetText(9, 0), "");
    EXPECT_EQ(t->GetCell(1, 0), nullptr);
    EXPECT_TRUE(t->IsHorizontal(0, 1));
    EXPECT_TRUE(t->IsHorizontal(7, 7));
    EXPECT_FALSE(t->IsMarked(0));
    EXPECT_FALSE(t->IsTotalRow(-3));
    EXPECT_EQ(t->GetRowByIndex(0), t->GetRowNode(1));
    EXPECT_EQ(t->GetRowByIndex(3), nullptr);
    EXPECT_EQ(t->GetColumnNode(1)->GetCaption(), "P2");
    EXPECT_EQ(t->GetColumnNode(2), nullptr);

    // Scaled: 1500 shows as 1.5 and with one decimal as "1,5".
    t->SetValue(2, 1, 1500);
    t->SetFactor(0.001L);
    EXPECT_NEAR(double(t->GetValue(2, 1)), 1.5, 1e-15);
    EXPECT_EQ(t->GetText(2, 1, 1), "1,5");
    EXPECT_EQ(t->GetText(2, 2, 2), "0,00");
}

TEST(KumuFeld, NumberText)
{
    struct Case { Extended value; int decimals; const char* text; };
    for (const Case& c : {
             Case{1234567.891L, 2, "1.234.567,89"},
             Case{-1234.5L, 0, "-1.235"},
             Case{0.125L, 2, "0,13"},   // half away from zero, not to even
             Case{-0.125L, 2, "-0,13"},
             Case{2.5L, 0, "3"},
             Case{0.006L, 2, "0,01"},
             Case{0.004L, 2, "0,00"},
             Case{-0.001L, 2, "0,00"}, // no negative zero
             Case{-0.0L, 1, "0,0"},
             Case{9.9999L, 2, "10,00"},
             Case{999999.5L, 0, "1.000.000"},
             Case{123456789012345678.0L, 0, "123.456.789.012.346.000"},
             Case{1e20L, 2, "100.000.000.000.000.000.000,00"},
             Case{0.123456789012345678L, 18, "0,123456789012346000"},
             Case{100, 4, "100,0000"},
         })
        EXPECT_EQ(FormatTableNumber(c.value, c.decimals), c.text) << double(c.value);
}

TEST(KumuFeld, WritingCellsNamesAndTitles)
{
    auto t = SmallTable();
    t->SetValue(3, 2, 4); // text cell becomes a number cell
    EXPECT_EQ(t->GetValue(3, 2), 4);
    t->SetText(1, 1, QString(300, 'y')); // number cell becomes a text cell, cut to 255
    EXPECT_EQ(t->GetText(1, 1), QString(255, 'y'));
    t->AddValue(1, 1, 5); // text cell unchanged
    EXPECT_EQ(t->GetText(1, 1), QString(255, 'y'));
    t->AddValue(3, 2, 0.5L);
    t->AddValue(3, 3, 1); // above the column count
    t->AddValue(0, 1, 1);
    EXPECT_EQ(t->GetValue(3, 2), 4.5L);
    t->SetValue(3, 0, 99); // column 0 ignored
    EXPECT_EQ(t->GetText(3, 0), "B");

    t->SetText(3, 0, "Beta"); // the name changes, the node caption stays
    EXPECT_EQ(t->GetText(3, 0), "Beta");
    EXPECT_EQ(t->GetRowNode(3)->GetCaption(), "B");
    t->SetText(0, 2, "Periode 2");
    EXPECT_EQ(t->GetText(0, 2), "Periode 2");
    t->SetText(0, 5, "none"); // no such column: ignored
    EXPECT_EQ(t->GetColTree()->GetCount(), 2);

    // A row whose own column count is lower answers only up to it.
    t->GetRowObject(2)->SetColumnCount(1);
    t->SetValue(2, 2, 3);
    EXPECT_EQ(t->GetValue(2, 2), 0);
    EXPECT_EQ(t->GetRowObject(2)->Cell(2)->GetValue(), 0);
}

TEST(KumuFeld, AddValuesOfASeries)
{
    auto t = TKumuFeld::CreateSize(6, 1);
    t->SetText(1, 3, "t");
    model::TRealList series(3);
    series.SetItem(0, 1);
    series.SetItem(1, 2);
    series.SetItem(2, 4);
    t->AddValues(1, &series, 2, 1); // columns 1, 3 (text: skipped), 5
    t->AddValues(1, &series, 3, 2); // columns 2, 5, 8 (beyond: skipped)
    EXPECT_EQ(t->GetValue(1, 1), 1);
    EXPECT_EQ(t->GetValue(1, 2), 1);
    EXPECT_EQ(t->GetText(1, 3), "t");
    EXPECT_EQ(t->GetValue(1, 5), 6);
    EXPECT_EQ(t->GetValue(1, 6), 0);

    // More values than the row's column count, an empty series and nil: nothing.
    auto five = TKumuFeld::CreateSize(5, 1);
    model::TRealList six(6);
    six.Fill(1);
    five->AddValues(1, &six, 1, 1);
    model::TRealList none(0);
    five->AddValues(1, &none, 1, 1);
    five->AddValues(1, nullptr, 1, 1);
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(five->GetValue(1, c), 0);
}

TEST(KumuFeld, FactorGoesToEveryRowOnlyWhenItChanges)
{
    auto t = Flat({{1000, 0}, {2000, 0}});
    t->GetRowNode(1)->SetExpanded(false); // no children: nothing hidden
    t->GetRowObject(2)->SetFactor(0.5L);
    t->SetFactor(1.0L); // equal: row 2 keeps its own factor
    EXPECT_EQ(t->GetValue(2, 1), 1000);
    t->SetFactor(0.001L);
    EXPECT_NEAR(double(t->GetValue(2, 1)), 2.0, 1e-15);
    EXPECT_NEAR(double(t->GetValue(1, 1)), 1.0, 1e-15);
    // New rows take the table's factor.
    t->AddRow(0, "R3");
    t->SetValue(3, 1, 3000);
    EXPECT_NEAR(double(t->GetValue(3, 1)), 3.0, 1e-15);
}

TEST(KumuFeld, StructureOperations)
{
    auto sized = TKumuFeld::CreateSize(3, 2);
    EXPECT_EQ(sized->GetColumnCount(), 3);
    EXPECT_EQ(sized->GetRowCount(), 2);
    EXPECT_EQ(sized->GetRowObject(2)->CellCount(), 3);
    EXPECT_EQ(sized->GetColTree()->GetCount(), 3);

    // A fourth column extending every row, also a collapsed group's sub-row.
    sized->AddRow(1, "sub");
    sized->GetRowNode(1)->SetExpanded(false);
    sized->RowsChanged();
    EXPECT_NE(sized->AddColumn(0, "D", true), nullptr);
    EXPECT_EQ(sized->GetColumnCount(), 4);
    EXPECT_EQ(sized->GetRowNode(2)->GetCaption(), ""); // the sub-row is hidden
    EXPECT_EQ(static_cast<TRowObject*>(sized->FindNode(2)->GetData())->CellCount(), 4);
    EXPECT_EQ(static_cast<TRowObject*>(sized->FindNode(2)->GetData())->GetColumnCount(), 4);
    sized->SetValue(1, 4, 2);
    EXPECT_EQ(sized->GetValue(1, 4), 2);
    // A column without extension: rows keep their cells, the count grows.
    sized->AddColumn(4, "D1", false);
    EXPECT_EQ(sized->GetColumnCount(), 5);
    EXPECT_EQ(sized->GetRowObject(1)->CellCount(), 4);
    EXPECT_EQ(sized->GetColTree()->FindNode(5)->GetLevel(), 1);
    EXPECT_EQ(sized->AddColumn(6, "bad", true), nullptr);
    EXPECT_EQ(sized->AddColumn(-1, "bad", true), nullptr);

    // Rows: parents by node id; new children after their siblings.
    auto t = std::make_unique<TKumuFeld>();
    t->AddColumn(0, "P", false);
    t->AddRow(0, "A");
    t->AddRow(0, "B");
    t->AddRow(1, "A1");
    t->AddRow(1, "A2");
    EXPECT_EQ(t->AddRow(6, "bad"), nullptr);
    EXPECT_EQ(RowNames(*t), QStringList({"A", "A1", "A2", "B"}));
    EXPECT_EQ(t->GetRowCount(), 4);
    EXPECT_EQ(t->GetRowObject(2)->CellCount(), 1);

    // Collapsing a group hides its sub-rows from the numbering.
    t->GetRowNode(1)->SetExpanded(false);
    t->RowsChanged();
    EXPECT_EQ(RowNames(*t), QStringList({"A", "B"}));
    t->SetValue(2, 1, 9);
    EXPECT_EQ(t->GetText(2, 0), "B");
    EXPECT_EQ(t->GetValue(2, 1), 9);
    t->GetRowNode(1)->SetExpanded(true);
    t->RowsChanged();

    t->DeleteRow(1); // A with its sub-rows
    EXPECT_EQ(RowNames(*t), QStringList({"B"}));
    EXPECT_EQ(t->GetRowCount(), 1);
    t->DeleteRow(0);
    t->DeleteRow(2);
    EXPECT_EQ(t->GetRowCount(), 1);
}

TEST(KumuFeld, RowNumbersFollowChangesMadeThroughTheBareTree)
{
    // Nobody calls RowsChanged here: every change goes through TTree or TNode
    // and each lookup in between fills the table's row cache.
    auto t = std::make_unique<TKumuFeld>();
    t->AddColumn(0, "P", false);
    t->AddRow(0, "A");
    t->AddRow(1, "a1");
    t->AddRow(1, "a2");
    t->AddRow(0, "B");
    ASSERT_EQ(RowNames(*t), QStringList({"A", "a1", "a2", "B"}));
    TNode* a = t->GetRowNode(1);
    TNode* b = t->GetRowNode(4);

    a->SetExpanded(false);
    EXPECT_EQ(RowNames(*t), QStringList({"A", "B"}));
    t->SetValue(2, 1, 7); // books into B, not into the hidden a1
    EXPECT_EQ(static_cast<TRowObject*>(b->GetData())->Cell(1)->GetValue(), 7);

    model::TTree& tree = *t;
    tree.AddNode(b, "b1", true, new TRowObject(1, 1.0L, "b1"));
    EXPECT_EQ(RowNames(*t), QStringList({"A", "B", "b1"}));
    tree.ExpandAll();
    EXPECT_EQ(RowNames(*t), QStringList({"A", "a1", "a2", "B", "b1"}));
    b->SetFlags(b->GetFlags() & ~TNode::FlagExpanded);
    EXPECT_EQ(RowNames(*t), QStringList({"A", "a1", "a2", "B"}));

    // One row gone and another added before the next lookup: the node count
    // is what it was, the rows are not.
    t->GetRowNode(2)->Delete();
    tree.AddNode(nullptr, "C", true, new TRowObject(1, 1.0L, "C"));
    EXPECT_EQ(RowNames(*t), QStringList({"A", "a2", "B", "C"}));
    t->SetValue(4, 1, 3);
    EXPECT_EQ(t->GetValue(4, 1), 3);
    EXPECT_EQ(t->GetText(4, 0), "C");

    // A whole other row tree swapped in through the base class.
    auto other = TKumuFeld::CreateSize(1, 0);
    other->AddRow(0, "X");
    tree.Exchange(other.get());
    EXPECT_EQ(RowNames(*t), QStringList({"X"}));
    EXPECT_EQ(RowNames(*other), QStringList({"A", "a2", "B", "C"}));

    // RowsChanged still only forces a rebuild.
    t->RowsChanged();
    EXPECT_EQ(RowNames(*t), QStringList({"X"}));
}

TEST(KumuFeld, ClearingAndRemovingColumns)
{
    auto t = TKumuFeld::CreateSize(7, 2);
    for (int c = 1; c <= 7; ++c) {
        t->SetValue(1, c, c);
        t->SetValue(2, c, 10 * c);
    }
    t->GetCell(1, 3)->SetOrientation(0);
    // Positions 2, 5 and 8 (beyond the end) in the numbering before removal.
    t->DeleteColumnsEvery(2, 3);
    auto values = [&](int row) {
        QList<int> out;
        for (const TKumuInhalt& c : t->GetRowObject(row)->Cells())
            out << int(c.GetValue());
        return out;
    };
    EXPECT_EQ(values(1), QList<int>({1, 3, 4, 6, 7}));
    EXPECT_EQ(values(2), QList<int>({10, 30, 40, 60, 70}));
    EXPECT_EQ(t->GetColumnCount(), 7);
    EXPECT_EQ(t->GetRowObject(1)->GetColumnCount(), 7);
    t->DeleteColumnsEvery(4, 1); // everything from 4 on
    EXPECT_EQ(values(1), QList<int>({1, 3, 4}));
    t->DeleteColumnsEvery(2, 0); // a step below 1: only position 2
    EXPECT_EQ(values(1), QList<int>({1, 4}));

    t->SetText(2, 1, "t");
    t->SetMarked(1, true);
    t->SetTotalRow(1, true);
    t->SetBoldRow(1, true);
    t->ClearValues();
    EXPECT_TRUE(t->GetRowObject(2)->Cell(1)->IsNumber());
    EXPECT_EQ(values(1), QList<int>({0, 0}));
    EXPECT_FALSE(t->IsMarked(1));
    EXPECT_FALSE(t->IsTotalRow(1));
    EXPECT_TRUE(t->IsBoldRow(1));

    t->SetMarked(2, true);
    t->UnmarkAll();
    EXPECT_FALSE(t->IsMarked(2));

    t->ClearColumns(false);
    EXPECT_EQ(t->GetColumnCount(), 0);
    EXPECT_EQ(t->GetColTree()->GetCount(), 0);
    EXPECT_EQ(t->GetRowObject(1)->CellCount(), 2);
    t->ClearColumns(true);
    EXPECT_EQ(t->GetRowObject(1)->CellCount(), 0);
    EXPECT_EQ(t->GetRowObject(1)->GetColumnCount(), 7);
}

TEST(KumuFeld, EmptinessAndZeroRowSuppression)
{
    auto t = TKumuFeld::CreateSize(2, 0);
    t->AddRow(0, "G");       // 1: group, empty own cells
    t->AddRow(1, "g1");      // 2: empty
    t->AddRow(1, "g2");      // 3: -0 and an empty text
    t->AddRow(0, "H");       // 4: group with a value of its own
    t->AddRow(4, "h1");      // 5: empty
    t->AddRow(0, "K");       // 6: 1e-300 is not empty
    t->AddRow(0, "L");       // 7: a text
    t->SetValue(3, 1, -0.0L);
    t->SetText(3, 2, "");
    t->SetValue(4, 2, 5);
    t->SetValue(6, 1, 1e-300L);
    t->SetText(7, 1, "n");

    t->SetMarked(2, true);
    t->SetMarked(6, true);
    EXPECT_EQ(t->CountEmptyRows(false), 1);
    EXPECT_TRUE(t->IsEmptyRow(2));
    EXPECT_FALSE(t->IsEmptyRow(6));
    EXPECT_EQ(t->CountEmptyRows(true), 4);
    EXPECT_TRUE(t->IsEmptyRow(3));

    t->RemoveEmptyRows(false);
    EXPECT_EQ(t->GetRowCount(), 7);
    EXPECT_EQ(t->GetCount(), 7);

    t->RemoveEmptyRows(true);
    EXPECT_EQ(RowNames(*t), QStringList({"H", "K", "L"}));
    EXPECT_EQ(t->GetRowCount(), 3);
    EXPECT_FALSE(t->GetRowNode(1)->HasChildren());
    EXPECT_EQ(t->GetRowNode(3)->GetNumber(), 3);

    t->SetText(3, 1, "");
    t->RemoveEmptyRows(true);
    EXPECT_EQ(RowNames(*t), QStringList({"H", "K"}));
}

TEST(KumuFeld, TransposeSwapsRowsAndColumns)
{
    auto t = std::make_unique<TKumuFeld>();
    t->AddColumn(0, "P1", false);
    t->AddColumn(0, "P2", false);
    t->AddColumn(0, "P3", false);
    t->AddRow(0, "A");
    t->AddRow(0, "B");
    for (int c = 1; c <= 3; ++c) {
        t->SetValue(1, c, c);
        t->SetValue(2, c, 10 * c);
    }
    t->SetText(2, 2, "mid");

    t->Transpose();
    EXPECT_EQ(t->GetColumnCount(), 2);
    EXPECT_EQ(t->GetRowCount(), 3);
    EXPECT_EQ(RowNames(*t), QStringList({"P1", "P2", "P3"}));
    EXPECT_EQ(t->GetText(0, 1), "A");
    EXPECT_EQ(t->GetText(0, 2), "B");
    EXPECT_EQ(t->GetValue(3, 1), 3);
    EXPECT_EQ(t->GetValue(3, 2), 30);
    EXPECT_EQ(t->GetText(2, 2), "mid");
    EXPECT_EQ(t->GetRowObject(1)->CellCount(), 2);
    EXPECT_EQ(t->GetColumnNode(0)->GetData(), nullptr); // titles are the captions

    // Twice: every cell back in place; the titles now carry no title objects.
    t->Transpose();
    EXPECT_EQ(RowNames(*t), QStringList({"A", "B"}));
    EXPECT_EQ(t->GetText(0, 3), "P3");
    EXPECT_TRUE(t->IsHorizontal(0, 3));
    for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(t->GetValue(1, c), c);
    EXPECT_EQ(t->GetText(2, 2), "mid");
    EXPECT_EQ(t->GetValue(2, 3), 30);

    // A table with columns but no rows still gives row objects to every row.
    auto empty = TKumuFeld::CreateSize(2, 0);
    empty->Transpose();
    ASSERT_NE(empty->GetRowObject(2), nullptr);
    EXPECT_EQ(empty->GetRowObject(2)->CellCount(), 0);
    BinaryReader r(Save(*empty));
    EXPECT_EQ(TKumuFeld::CreateFromFile(r)->GetCount(), 2);
}

TEST(KumuFeld, CloneCopiesWithNewSerialAndFactorOne)
{
    auto t = SmallTable();
    t->SetFactor(0.5L);
    t->SetMarked(1, true);
    auto copy = t->CloneTable();
    EXPECT_GT(copy->GetSerial(), t->GetSerial());
    EXPECT_EQ(copy->GetFactor(), 1.0L);
    EXPECT_EQ(copy->GetValue(1, 1), 1.5L);
    EXPECT_TRUE(copy->IsMarked(1));
    EXPECT_TRUE(copy->IsTotalRow(3));
    EXPECT_EQ(copy->GetText(3, 2), "x");
    EXPECT_TRUE(copy->IsHorizontal(3, 2)); // cell copies are horizontal
    EXPECT_EQ(copy->GetText(0, 1), "P1");
    EXPECT_EQ(copy->GetColumnCount(), 2);
    EXPECT_EQ(copy->GetRowCount(), 3);
    copy->SetValue(1, 1, 9);
    EXPECT_EQ(t->GetValue(1, 1), 0.75L);
    EXPECT_GT(std::make_unique<TKumuFeld>()->GetSerial(), copy->GetSerial());
}

TEST(KumuFeld, CellCopiesStandApartAndKeepTheFullExtendedValue)
{
    const Extended fine = 1.0L + std::ldexp(1.0L, -62); // lost in a double
    TKumuInhalt number;
    number.SetValue(fine);
    number.AddValue(-0.25L);
    EXPECT_EQ(number.GetValue(), 0.75L + std::ldexp(1.0L, -62));
    TKumuInhalt text(QStringLiteral("Titel"));
    text.SetOrientation(0);

    TKumuInhalt copied(text);
    TKumuInhalt assigned;
    assigned = number;
    copied.SetText(QStringLiteral("anders"));
    assigned.AddValue(1);
    EXPECT_EQ(text.GetText(), "Titel");
    EXPECT_EQ(copied.GetText(), "anders");
    EXPECT_EQ(copied.GetOrientation(), 0);
    EXPECT_EQ(number.GetValue(), 0.75L + std::ldexp(1.0L, -62));
    EXPECT_EQ(assigned.GetValue(), 1.75L + std::ldexp(1.0L, -62));

    // Kinds change both ways; an empty text is an empty cell.
    copied.SetValue(-0.0L);
    EXPECT_TRUE(copied.IsNumber());
    EXPECT_TRUE(copied.IsEmpty());
    EXPECT_EQ(copied.GetText(), "");
    assigned.SetText(QString());
    EXPECT_TRUE(assigned.IsText());
    EXPECT_TRUE(assigned.IsEmpty());
    EXPECT_EQ(assigned.GetValue(), 0.0L);
    assigned = text;
    EXPECT_EQ(assigned.GetText(), "Titel");
}

TEST(KumuFeld, TableColorsByDefault)
{
    const TTableColors colors;
    EXPECT_EQ(colors.fixed, 0xC0C0C0);
    EXPECT_EQ(colors.result, 0xFFFF);
    EXPECT_EQ(colors.negative, 0xFF);
}
