/*
 * Checks the grid state around a TKumuFeld table: its binary form, table ownership, group titles,
 * marks, the copying of marked rows and the cell records built for printing. The shared five-row
 * table is either handed to a TKumuGridState with GiveFeld or passed straight to the copy
 * functions. The marks sit in the table while the state keeps their count beside them, so
 * attaching another table has to count again. Row 0 and column 0 hold titles, which is why data
 * cells are numbered from 1.
 */
#include "calc/kumufeld.h"
#include "calc/kumugridstate.h"
#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace calc;
using model::TNode;
using platform::BinaryReader;
using platform::BinaryWriter;
using testsupport::Bytes;
using testsupport::Hex;
using testsupport::Le32;

namespace {

// Two columns "Jan", "Feb" and the rows (ids in brackets):
//   1 Umsatz [1]        100    50     (sub-rows below)
//   2   Inland [2]       60    30
//   3   Ausland [3]      40    "k.A." (text)
//   4 Kosten [4]        -70   -20     (bold)
//   5 Summe [5]          30    30     (total)
std::unique_ptr<TKumuFeld> MakeTable()
{
    auto table = std::make_unique<TKumuFeld>();
    table->AddColumn(0, QStringLiteral("Jan"), true);
    table->AddColumn(0, QStringLiteral("Feb"), true);
    table->AddRow(0, QStringLiteral("Umsatz"));
    // The first argument names the parent row, 0 being the top level. Sub-rows are added directly
    // after their parent, so each row gets its final number at once.
    table->AddRow(1, QStringLiteral("Inland"));
    table->AddRow(1, QStringLiteral("Ausland"));
    table->AddRow(0, QStringLiteral("Kosten"));
    table->AddRow(0, QStringLiteral("Summe"));
    const double values[5][2] = {{100, 50}, {60, 30}, {40, 0}, {-70, -20}, {30, 30}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 2; ++c)
            table->SetValue(r + 1, c + 1, values[r][c]);
    // Comes after the loop and takes the place of the 0 in row 3, column 2. Later tests use this
    // cell to see how text is copied and printed.
    table->SetText(3, 2, QStringLiteral("k.A."));
    table->SetBoldRow(4, true);
    table->SetTotalRow(5, true);
    return table;
}

// Puts one dot per level before each title, so a comparison covers the nesting as well as the
// order. The walk ends at the first row number that has no node.
QStringList RowNames(const TKumuFeld& table)
{
    QStringList names;
    for (int r = 1; table.GetRowNode(r); ++r)
        names << QString(table.GetRowNode(r)->GetLevel(), QLatin1Char('.')) + table.GetText(r, 0);
    return names;
}

// The bytes serve as a fingerprint: comparing them before and after a call shows a change without
// reading each field.
QByteArray SaveState(const TKumuGridState& state)
{
    QByteArray bytes;
    BinaryWriter w(bytes);
    state.SaveToStream(w);
    return bytes;
}

// Gives the table's block on its own, so the expected bytes of a whole state can be joined from
// its fields and this block.
QByteArray SaveTable(const TKumuFeld& table)
{
    QByteArray bytes;
    BinaryWriter w(bytes);
    table.SaveToFile(w);
    return bytes;
}

} // namespace

// ---------------------------------------------------------------------------
// The file form

TEST(KumuGridFile, BytesAsLaidOutAndReadBack)
{
    TKumuGridState state;
    state.GiveFeld(MakeTable());
    // Has to precede AddGroupTitle, which adds nothing while group titles are off.
    state.SetGroupTitles(true);
    state.AddGroupTitle(1, 2, QStringLiteral("Jahr ä"));
    state.SetMarked(4, true);
    // The arguments are width, then height, but the file stores the height first. Two different
    // numbers make a swap visible.
    state.SetTotalSize(300, 120);
    state.SetPositiveColor(0x112233);

    // A title's text is stored as its length followed by one byte per character: "Jahr ä" counts
    // 6, with ä as the single byte E4. In UTF-8 it would take 7.
    const QByteArray expected = Bytes({0x03})           // group titles shown, drops accepted
                                + Le32(1)                // marked rows
                                + Le32(120) + Le32(300)  // total height, total width
                                + Le32(0xFF) + Le32(0x112233) // negative, positive colour
                                + Bytes({0})             // reserved
                                + Le32(1)                // one group title
                                + Le32(1) + Le32(2) + Le32(6) + QByteArray("Jahr \xE4")
                                + Le32(3)                // columns: 2 + title column
                                + Le32(7)                // rows: 5 + title row + group-title row
                                + Le32(1) + Le32(2)      // fixed columns and rows
                                + SaveTable(*state.Feld());
    const QByteArray bytes = SaveState(state);
    EXPECT_EQ(Hex(bytes), Hex(expected));

    TKumuGridState back;
    BinaryReader r(bytes);
    back.CreateFromStream(r);
    // Reading has to stop exactly behind the last byte, so a block read too short or too long
    // shows up here.
    EXPECT_TRUE(r.AtEnd());
    EXPECT_TRUE(back.OwnsFeld());
    EXPECT_EQ(back.MarkedCount(), 1);
    EXPECT_TRUE(back.IsMarked(4));
    EXPECT_EQ(back.TotalWidth(), 300);
    EXPECT_EQ(back.TotalHeight(), 120);
    EXPECT_EQ(back.NegativeColor(), 0xFF);
    EXPECT_EQ(back.PositiveColor(), 0x112233);
    ASSERT_EQ(back.GetGroupTitleCount(), 1);
    EXPECT_EQ(*back.GetGroupTitle(0), (TTitleObject{1, 2, QStringLiteral("Jahr ä")}));
    EXPECT_EQ(back.RowCount(), 7);
    EXPECT_EQ(back.FixedRows(), 2);
    EXPECT_EQ(RowNames(*back.Feld()), RowNames(*state.Feld()));
    // Saving the copy again compares whatever the form holds, beyond the fields read above.
    EXPECT_EQ(SaveState(back), bytes);
}

TEST(KumuGridFile, NewGridAcceptsDropsWithoutTitles)
{
    TKumuGridState state;
    // Bit 1 stands for shown group titles and bit 2 for accepted drops, so a new grid has 2 and
    // one with titles 3.
    EXPECT_EQ(state.Flags(), 2);
    const QByteArray bytes = SaveState(state);
    // Flags, 5 numbers, reserved, no titles, counts 1 × 1 plus the title row.
    EXPECT_EQ(Hex(bytes.left(1 + 20 + 1 + 4 + 16)),
              Hex(Bytes({2}) + Le32(0) + Le32(0) + Le32(0) + Le32(0xFF) + Le32(0) + Bytes({0}) + Le32(0)
                  + Le32(1) + Le32(1) + Le32(1) + Le32(1)));
    TKumuGridState back;
    BinaryReader r(bytes);
    back.CreateFromStream(r);
    // No table was given before saving, yet reading the form puts an empty one in place rather
    // than leaving null.
    ASSERT_NE(back.Feld(), nullptr);
    EXPECT_EQ(back.Feld()->GetVisibleCount(), 0);
}

// Reading is all or nothing: a damaged form throws EInOutError and the state saves to the same
// bytes as before.
TEST(KumuGridFile, DamagedFormsChangeNothing)
{
    TKumuGridState source;
    source.GiveFeld(MakeTable());
    source.SetGroupTitles(true);
    source.AddGroupTitle(1, 2, QStringLiteral("Jahr"));
    const QByteArray good = SaveState(source);

    // Offset 22, behind one flag byte, five numbers of 4 bytes and one reserved byte. The first
    // title starts 4 bytes later with its two column numbers, which puts its text length at 22 + 4
    // + 8 = 34.
    auto titleCountAt = 1 + 20 + 1;
    QByteArray hugeCount = good;
    // The file holds a single title, so a count of 2147483647 cannot be met. The 0xFFFFFFFF below
    // is -1 as a signed number.
    hugeCount.replace(titleCountAt, 4, Le32(0x7FFFFFFF));
    QByteArray negativeCount = good;
    negativeCount.replace(titleCountAt, 4, Le32(0xFFFFFFFF));
    QByteArray hugeText = good;
    hugeText.replace(titleCountAt + 4 + 8, 4, Le32(0x7FFFFFF0));

    // The first three cuts leave 10 bytes (inside the third number), 36 (inside the title's text
    // length) and 50 (after two of the four counts). A title with the text "Jahr" takes 4 + 4 + 4
    // + 4 = 16 bytes.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut in the numbers", good.left(10)},
        {"cut in a title", good.left(titleCountAt + 4 + 10)},
        {"cut in the counts", good.left(titleCountAt + 4 + 16 + 8)},
        {"cut in the table", good.left(good.size() - 3)},
        {"title count beyond the file", hugeCount},
        {"negative title count", negativeCount},
        {"title text beyond the file", hugeText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKumuGridState state;
        state.GiveFeld(MakeTable());
        // Gives the state a count that a failed read could lose, besides the table itself.
        state.SetMarked(2, true);
        const QByteArray before = SaveState(state);
        BinaryReader r(c.bytes);
        EXPECT_THROW(state.CreateFromStream(r), platform::EInOutError);
        EXPECT_EQ(SaveState(state), before);
    }

    // A title with a length below 1 has no text.
    QByteArray noText = good;
    // Length and text, 8 bytes, give way to a length of -1 with nothing behind it. The counts
    // follow at once, so a reader that skipped text bytes would lose its place.
    noText.replace(titleCountAt + 4 + 8, 4 + 4, Le32(0xFFFFFFFF));
    TKumuGridState state;
    BinaryReader r(noText);
    state.CreateFromStream(r);
    ASSERT_EQ(state.GetGroupTitleCount(), 1);
    EXPECT_TRUE(state.GetGroupTitle(0)->Text.isEmpty());
}

// ---------------------------------------------------------------------------
// Table, group titles and marks

TEST(KumuGridState, OwnershipAndCounts)
{
    TKumuGridState state;
    auto table = MakeTable();
    // Kept because table is empty after the move; the address tells later which of the two tables
    // comes back.
    TKumuFeld* raw = table.get();
    EXPECT_EQ(state.GiveFeld(std::move(table)), nullptr);
    EXPECT_EQ(state.Feld(), raw);
    // Both counts include the titles: 2 columns plus the title column, 5 rows plus the title row.
    EXPECT_EQ(state.ColCount(), 3);
    EXPECT_EQ(state.RowCount(), 6);

    // Attaching another table keeps the owned one; TakeFeld hands it back.
    auto other = MakeTable();
    state.SetFeld(other.get());
    // OwnsFeld speaks of the table shown, not of the one still kept: it is false although TakeFeld
    // yields a table right after.
    EXPECT_FALSE(state.OwnsFeld());
    auto taken = state.TakeFeld();
    EXPECT_EQ(taken.get(), raw);
    EXPECT_EQ(state.Feld(), other.get()); // not the owned one, so still shown
    state.SetFeld(nullptr);
    // Without a table only the title row is left to count.
    EXPECT_EQ(state.RowCount(), 1);

    // The group-title row adds a row and a fixed row; off frees the titles.
    state.GiveFeld(std::move(taken));
    state.AddGroupTitle(1, 2, QStringLiteral("ignored while off"));
    EXPECT_EQ(state.GetGroupTitleCount(), 0);
    state.SetGroupTitles(true);
    state.AddGroupTitle(1, 2, QStringLiteral("Jahr"));
    EXPECT_EQ(state.RowCount(), 7);
    EXPECT_EQ(state.FixedRows(), 2);
    TKumuGridState copy;
    copy.CopyGroupTitles(state);
    EXPECT_EQ(copy.GroupTitles(), state.GroupTitles());
    // One entry per column, separated by tabs: an empty one for the title column, then the caption
    // repeated for each of the two columns it spans. The line ends in CR LF.
    EXPECT_EQ(state.GroupTitleLine(), QStringLiteral("\tJahr\tJahr\r\n"));
    state.SetGroupTitles(false);
    EXPECT_EQ(state.GetGroupTitleCount(), 0);
    EXPECT_EQ(state.RowCount(), 6);
    EXPECT_EQ(state.FixedRows(), 1);
    EXPECT_EQ(state.GroupTitleLine(), QString());
}

TEST(KumuGridState, MarkingKeepsTheCount)
{
    TKumuGridState state;
    state.GiveFeld(MakeTable());
    // The result tells whether something changed, and the count moves only then. Counting the
    // repeated call and row 99 as well would give 4 instead of 2 below.
    EXPECT_TRUE(state.SetMarked(2, true));
    EXPECT_FALSE(state.SetMarked(2, true)); // same state: nothing
    EXPECT_FALSE(state.SetMarked(99, true)); // no such row
    EXPECT_TRUE(state.SetMarked(4, true));
    EXPECT_EQ(state.MarkedCount(), 2);
    EXPECT_TRUE(state.SetMarked(4, false));
    EXPECT_EQ(state.MarkedCount(), 1);

    // A marked row hidden by collapsing its parent is unmarked too.
    state.Feld()->GetRowNode(1)->SetExpanded(false);
    state.UnmarkAll();
    EXPECT_EQ(state.MarkedCount(), 0);
    // The parent is opened again so that row number 2 means Inland once more.
    state.Feld()->GetRowNode(1)->SetExpanded(true);
    EXPECT_FALSE(state.IsMarked(2));

    // Attaching a table counts its marks.
    auto marked = MakeTable();
    // Set on the table directly, past the state, so the count of 2 has to come from attaching it.
    marked->SetMarked(1, true);
    marked->SetMarked(5, true);
    state.SetFeld(marked.get());
    EXPECT_EQ(state.MarkedCount(), 2);
    // The table is declared after the state and so is destroyed before it; detaching keeps the
    // state from being left with a dangling pointer.
    state.SetFeld(nullptr);
}

TEST(KumuGridState, DeleteMarkedRowsTakesSubRowsAlong)
{
    TKumuGridState state;
    state.GiveFeld(MakeTable());
    EXPECT_FALSE(state.DeleteMarkedRows()); // nothing marked: nothing happens
    state.SetMarked(1, true);                // Umsatz with its two sub-rows
    // Row 3 already goes with row 1, so deleting has to cope with a marked row that vanishes along
    // with its parent. Only row 4 is left, and RowCount gives 2 with the title row.
    state.SetMarked(3, true);                // a sub-row of it as well
    state.SetMarked(5, true);
    EXPECT_TRUE(state.DeleteMarkedRows());
    EXPECT_EQ(RowNames(*state.Feld()), QStringList{QStringLiteral("Kosten")});
    EXPECT_EQ(state.MarkedCount(), 0);
    EXPECT_EQ(state.RowCount(), 2);
}

// ---------------------------------------------------------------------------
// Drops

TEST(KumuGridDrop, OntoTheSourceAppendsCopies)
{
    // Source and target are the same table, so rows appended during the copy must not be copied in
    // turn. The marks are set out of order, yet the copies follow the table's order.
    auto table = MakeTable();
    table->SetMarked(5, true); // total row
    table->SetMarked(1, true); // parent with two visible sub-rows
    table->SetMarked(2, true); // comes along with its parent, not a second time
    table->SetMarked(4, true);
    // The result counts sub-rows too: Umsatz with its two, Kosten and Summe make 5.
    EXPECT_EQ(CopyMarkedRows(*table, *table), 5);
    EXPECT_EQ(RowNames(*table),
              (QStringList{"Umsatz", ".Inland", ".Ausland", "Kosten", "Summe", "Umsatz", ".Inland",
                           ".Ausland", "Kosten", "Summe"}));
    // Cells copied, mark and total bits dropped, bold kept.
    EXPECT_EQ(table->GetValue(6, 1), 100);
    EXPECT_EQ(table->GetText(8, 2), QStringLiteral("k.A."));
    EXPECT_EQ(table->GetValue(9, 1), -70);
    for (int r = 6; r <= 10; ++r)
        EXPECT_FALSE(table->IsMarked(r)) << r;
    EXPECT_FALSE(table->IsTotalRow(10));
    EXPECT_TRUE(table->IsBoldRow(9));
    EXPECT_TRUE(table->IsTotalRow(5));
}

TEST(KumuGridDrop, HiddenSubRowsStayBehind)
{
    auto source = MakeTable();
    source->GetRowNode(1)->SetExpanded(false);
    source->SetMarked(1, true);
    auto target = MakeTable();
    CopyMarkedRows(*source, *target);
    EXPECT_EQ(RowNames(*target).mid(5), QStringList{QStringLiteral("Umsatz")});
    // The copy is not merely collapsed: it has no sub-rows at all, so expanding it would reveal
    // nothing.
    EXPECT_FALSE(target->GetRowNode(6)->HasChildren());
}

TEST(KumuGridDrop, NewTableCopiesColumnsAndMarkedRows)
{
    auto source = MakeTable();
    EXPECT_EQ(NewTableFromMarked(*source), nullptr); // nothing marked: no table

    // Takes column 2, right behind its parent, so the new table has to carry over nested columns
    // too.
    source->AddColumn(1, QStringLiteral("Woche 1"), true); // under "Jan"
    source->SetMarked(3, true);
    source->SetMarked(4, true);
    auto table = NewTableFromMarked(*source);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetColumnCount(), 3);
    EXPECT_EQ(table->GetColTree()->GetCount(), 3);
    EXPECT_EQ(table->GetText(0, 2), QStringLiteral("Woche 1"));
    // Ausland has no dot here: its parent is not marked and stays behind, so the sub-row moves up
    // to the top level.
    EXPECT_EQ(RowNames(*table), (QStringList{"Ausland", "Kosten"}));
    EXPECT_EQ(table->GetValue(2, 2), -20);
    EXPECT_EQ(RowNames(*source).size(), 5); // the source keeps its rows
}

// ---------------------------------------------------------------------------
// Printed cells

namespace {

QStringList Texts(const TPrintRow& row)
{
    QStringList texts;
    for (const TCellRecord& cell : row)
        texts << cell.Text;
    return texts;
}

// Shows which rows are printed and how far they are indented. Calling front() needs at least one
// cell per row, which the title column provides.
QStringList FirstColumn(const std::vector<TPrintRow>& rows)
{
    QStringList texts;
    for (const TPrintRow& row : rows)
        texts << row.front().Text;
    return texts;
}

} // namespace

TEST(KumuGridPrint, CellRecordsOfTitlesAndValues)
{
    TKumuGridState state;
    state.GiveFeld(MakeTable());
    state.SetPositiveColor(0x123456);
    // Prints columns 1 to 2 with one decimal. With group titles off there is a single title row,
    // so rows[r][c] has the same indices as row r and column c of the table.
    const auto rows = state.BuildPrintCells(1, 2, TTableColors{0xC0C0C0, 0xFFFF, 0xFF}, 1);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(Texts(rows[0]), (QStringList{"", "Jan", "Feb"}));
    EXPECT_EQ(rows[0][1].CellKind, TCellRecord::ColumnTitle);
    EXPECT_EQ(rows[0][1].Background, 0xC0C0C0);
    EXPECT_EQ(rows[0][1].Bold, 1);
    // The indent of a sub-row is part of its text, four spaces for the one level used here.
    EXPECT_EQ(FirstColumn(rows),
              (QStringList{"", "Umsatz", "    Inland", "    Ausland", "Kosten", "Summe"}));

    const TCellRecord& parentTitle = rows[1][0];
    EXPECT_EQ(parentTitle.CellKind, TCellRecord::RowTitle);
    EXPECT_EQ(parentTitle.Background, 0xC0C0C0);
    EXPECT_EQ(parentTitle.Bold, 1); // has sub-rows
    EXPECT_EQ(rows[2][0].Bold, 0);

    const TCellRecord& positive = rows[2][1];
    EXPECT_EQ(positive.CellKind, TCellRecord::Value);
    EXPECT_EQ(positive.Background, 0xFFFFFF);
    EXPECT_EQ(positive.TextColor, 0x123456);
    EXPECT_EQ(positive.Negative, 0);
    // The one decimal asked for is shown even for a whole number, behind a decimal comma.
    EXPECT_EQ(positive.Text, QStringLiteral("60,0"));
    const TCellRecord& text = rows[3][2];
    EXPECT_EQ(text.Text, QStringLiteral("k.A."));
    // Text has no sign, so it stays black instead of taking the positive colour set above.
    EXPECT_EQ(text.TextColor, 0);
    const TCellRecord& negative = rows[4][1];
    EXPECT_EQ(negative.TextColor, 0xFF);
    EXPECT_EQ(negative.Negative, 1);
    const TCellRecord& total = rows[5][2];
    // A value in the total row has the second table colour behind it instead of the plain white.
    EXPECT_EQ(total.Background, 0xFFFF);
    EXPECT_EQ(total.TotalRow, 1);
    EXPECT_EQ(rows[5][0].Bold, 1);
}

TEST(KumuGridPrint, OnlyMarkedVisibleRowsWhenAnyAreMarked)
{
    struct Case {
        const char* name;
        std::vector<int> marked;
        bool collapse;
        QStringList expected;
    } cases[] = {
        {"none marked: all visible", {}, true, {"", "Umsatz", "Kosten", "Summe"}},
        {"marked only", {1, 4}, false, {"", "Umsatz", "Kosten"}},
        // A sub-row prints only when visible and marked itself.
        {"marked sub-row", {3}, false, {"", "    Ausland"}},
        {"marked sub-row hidden", {3, 5}, true, {"", "Summe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKumuGridState state;
        state.GiveFeld(MakeTable());
        // Marks are set before the collapse, while 3 and 5 still mean Ausland and Summe.
        for (int row : c.marked)
            state.SetMarked(row, true);
        if (c.collapse)
            state.Feld()->GetRowNode(1)->SetExpanded(false);
        EXPECT_EQ(FirstColumn(state.BuildPrintCells(1, 2, TTableColors(), kDefaultDecimals)), c.expected);
    }
}

TEST(KumuGridPrint, GroupTitlesAndColumnRange)
{
    auto table = MakeTable();
    table->AddColumn(0, QStringLiteral("Mär"), true);
    table->AddColumn(0, QStringLiteral("Apr"), true);
    TKumuGridState state;
    state.GiveFeld(std::move(table));
    state.SetGroupTitles(true);
    state.AddGroupTitle(1, 2, QStringLiteral("Q1a"));
    state.AddGroupTitle(4, 4, QStringLiteral("Q2"));

    auto rows = state.BuildPrintCells(1, 4, TTableColors(), kDefaultDecimals);
    // Five columns give four records, because Q1a covers two of them. An index in this row is
    // therefore not a column number: rows[0][3] belongs to column 4.
    EXPECT_EQ(Texts(rows[0]), (QStringList{"", "Q1a", "", "Q2"}));
    EXPECT_EQ(rows[0][0].Borders[3], 0);
    EXPECT_EQ(rows[0][1].ColSpan, 2);
    EXPECT_EQ(rows[0][2].ColSpan, 1); // column 3 lies under no title
    EXPECT_EQ(rows[1][0].Borders[2], 0);
    EXPECT_EQ(Texts(rows[1]), (QStringList{"", "Jan", "Feb", "Mär", "Apr"}));

    // A range inside the columns cuts the titles; a bad range prints all.
    rows = state.BuildPrintCells(2, 3, TTableColors(), kDefaultDecimals);
    EXPECT_EQ(Texts(rows[0]), (QStringList{"", "Q1a", ""}));
    // Starting at column 2 leaves one column of Q1a, so its span drops from 2 to 1. Q2 at column 4
    // falls outside.
    EXPECT_EQ(rows[0][1].ColSpan, 1);
    EXPECT_EQ(Texts(rows[1]), (QStringList{"", "Feb", "Mär"}));
    // The ranges are reversed, start below 1 and end past column 4. Each falls back to all four
    // columns, which makes 5 cells with the title column.
    for (auto range : {std::pair{3, 2}, std::pair{0, 2}, std::pair{1, 5}}) {
        rows = state.BuildPrintCells(range.first, range.second, TTableColors(), kDefaultDecimals);
        EXPECT_EQ(rows[1].size(), 5u) << range.first << ".." << range.second;
    }
}

TEST(KumuGridPrint, RoundedAwayNegativesAreNotRed)
{
    // The sign is judged after rounding to the given decimals: with two, -0.004 becomes zero and
    // -0.006 becomes -0.01. With none, even -0.4 is zero.
    EXPECT_FALSE(IsShownNegative(-0.004L, 2));
    EXPECT_TRUE(IsShownNegative(-0.006L, 2));
    EXPECT_FALSE(IsShownNegative(0, 2));
    EXPECT_FALSE(IsShownNegative(-0.4L, 0));
    EXPECT_TRUE(IsShownNegative(-0.006L, 4));
}
