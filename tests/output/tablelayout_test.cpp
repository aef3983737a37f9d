// The table's layout in strips, measured with a fake measure: every
// character is 1 mm wide, every text 4 mm high.

#include "output/reportobjects.h"

#include <gtest/gtest.h>

using namespace output;

namespace {

// Ignores the font, so the expected widths do not depend on the fonts installed and can be worked
// out from the length of the text.
TTextSize FakeMeasure(const QString& text, const TFontSpec&) { return {Extended(text.size()), 4}; }

TTableCell Cell(const QString& text, std::uint8_t span = 1)
{
    TTableCell cell;
    cell.text = text;
    cell.span = span;
    return cell;
}

// A header row and one row per title, each with the given value texts.
std::unique_ptr<TTablePreview> MakeTable(const QStringList& header, const std::vector<QStringList>& rows)
{
    auto made = std::make_unique<TTablePreview>(QStringLiteral("T"));
    TTablePreview& table = *made;
    table.AddCell(-1, Cell(QString()));
    for (const QString& text : header)
        table.AddCell(1, Cell(text));
    for (const QStringList& row : rows) {
        // Row -1 starts the row with its title, so each list in rows needs at least one entry. The
        // values then go to SourceRows().size(), the one-based number of the row just begun: 2 for
        // the first row under the header.
        table.AddCell(-1, Cell(row.front()));
        for (int i = 1; i < row.size(); ++i)
            table.AddCell(int(table.SourceRows().size()), Cell(row[i]));
    }
    return made;
}

// One text per laid-out cell. With drawnOnly a cell that does not draw its text gives "-", which
// shows which piece of a span carries it.
QStringList Texts(const TTableRow& row, bool drawnOnly = false)
{
    QStringList texts;
    for (const auto& cell : row.cells)
        texts << (drawnOnly && !cell->drawText ? QStringLiteral("-") : cell->displayText);
    return texts;
}

} // namespace

TEST(TableLayout, ValueColumnsShareTheWidestWidthTitleKeepsItsOwn)
{
    auto tablePtr = MakeTable({QString(20, 'a'), QString(30, 'b'), QString(25, 'c')},
                                {{QStringLiteral("Zeile"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}});
    TTablePreview& table = *tablePtr;
    // 500 mm leaves room for one strip, as the columns need 7 + 3 * 32 = 103. So row 0 of the
    // layout is the header with all four cells.
    ASSERT_TRUE(table.Layout(FakeMeasure, 500));
    const TTableRow& row = *table.LayoutRows()[0];
    ASSERT_EQ(row.cells.size(), 4u);
    // the measure adds nothing here; the layout adds 2 mm to every column
    EXPECT_DOUBLE_EQ(double(row.cells[0]->width), 5 + 2);
    for (int c = 1; c < 4; ++c)
        EXPECT_DOUBLE_EQ(double(row.cells[std::size_t(c)]->width), 30 + 2) << c;
    // The height gets the same 2 mm as the widths: 4 + 2 = 6. Cell 2 starts after the title column
    // and one value column, at 7 + 32 = 39.
    EXPECT_DOUBLE_EQ(double(table.RowHeight()), 6);
    EXPECT_DOUBLE_EQ(double(row.cells[2]->x), 7 + 32);
}

TEST(TableLayout, ColumnsBeyondTheWidthGoIntoStripsThatRepeatTheTitleColumn)
{
    // title column 8 mm, value columns 10 mm: 8 + 3 * 10 fit into 40 mm
    QStringList header, values{QStringLiteral("Titel-1")};
    for (int c = 1; c <= 7; ++c) {
        header << QStringLiteral("Spalte%1").arg(c);
        values << QString::number(c);
    }
    auto tablePtr = MakeTable(header, {values});
    TTablePreview& table = *tablePtr;
    table.width = 40;
    // Each text here is at most 7 characters long, so a column is 7 + 2 = 9 mm. The title and
    // three values take 36 mm and a fourth value would make 45, so seven value columns are split
    // into 3, 3 and 1.
    ASSERT_TRUE(table.Layout(FakeMeasure, 40));
    const auto& rows = table.LayoutRows();
    // three strips of two rows with a separator between them
    ASSERT_EQ(rows.size(), 2u * 3 + 2);
    // A separator is an empty optional and must be tested before it is dereferenced. With two
    // source rows each strip starts three entries after the last: at 0, 3 and 6.
    EXPECT_FALSE(rows[2].has_value());
    EXPECT_FALSE(rows[5].has_value());
    EXPECT_EQ(Texts(*rows[1]), (QStringList{QStringLiteral("Titel-1"), "1", "2", "3"}));
    EXPECT_EQ(Texts(*rows[4]), (QStringList{QStringLiteral("Titel-1"), "4", "5", "6"}));
    EXPECT_EQ(Texts(*rows[7]), (QStringList{QStringLiteral("Titel-1"), "7"}));
    // row 0 and column 0 on the fixed colour, the last of a strip closed
    EXPECT_EQ(rows[3]->cells[2]->background, table.fixedColor);
    EXPECT_EQ(rows[4]->cells[0]->background, table.fixedColor);
    EXPECT_EQ(rows[4]->cells[1]->background, 0xFFFFFF);
    EXPECT_TRUE(rows[4]->cells[3]->right);
}

TEST(TableLayout, SpanCutByStripEdgeCarriesItsTextInTheStrip)
{
    TTablePreview table(QStringLiteral("T"));
    table.AddCell(-1, Cell(QStringLiteral("x")));
    table.AddCell(1, Cell(QStringLiteral("Quartal"), 4));
    table.AddCell(-1, Cell(QStringLiteral("Zeile")));
    for (int c = 1; c <= 4; ++c)
        table.AddCell(2, Cell(QStringLiteral("%1").arg(c)));
    // 15 mm, of which the title column takes 5 + 2 = 7. The remaining 8 hold two of the four value
    // columns, so the span has to be cut into two strips: 2 * 2 rows and one separator.
    table.width = 5 + 2 + 2 * 4; // title plus two value columns
    ASSERT_TRUE(table.Layout(FakeMeasure, 100));
    const auto& rows = table.LayoutRows();
    ASSERT_EQ(rows.size(), 5u);
    // The layout turns the span into one cell per column, and the last piece within the strip
    // draws the text. Both strips show "Quartal", so neither half is left without a heading.
    EXPECT_EQ(Texts(*rows[0], true), (QStringList{"x", "-", QStringLiteral("Quartal")}));
    EXPECT_EQ(rows[0]->cells[2]->piece, 2);
    EXPECT_FALSE(rows[0]->cells[1]->right) << "pieces of one span have no border between them";
    EXPECT_TRUE(rows[0]->cells[2]->right) << "the strip's edge closes the span";
    EXPECT_EQ(Texts(*rows[3], true), (QStringList{"x", "-", QStringLiteral("Quartal")}));
}

TEST(TableLayout, AStripEndsBeforeAColumnGroupThatWouldBeCut)
{
    // Quarters of three months over nine columns; a strip holds four value
    // columns (title 7 mm, value columns 7 mm, 35 mm wide). Each quarter
    // goes whole onto a strip of its own.
    TTablePreview table(QStringLiteral("T"));
    table.AddCell(-1, Cell(QString()));
    const QStringList quarters{QStringLiteral("1/2026 - 3/2026"), QStringLiteral("4/2026 - 6/2026"),
                               QStringLiteral("7/2026 - 9/2026")};
    for (const QString& quarter : quarters)
        table.AddCell(1, Cell(quarter, 3));
    table.AddCell(-1, Cell(QStringLiteral("Zeile")));
    for (int c = 1; c <= 9; ++c)
        table.AddCell(2, Cell(QString::number(c)));
    // The first quarter ends at 7 + 3 * 7 = 28 mm. One more column would just fit into 35 but
    // would belong to the next quarter, so the strip ends early. A group too wide for any strip,
    // as in the test before, is still cut.
    table.width = 35;
    ASSERT_TRUE(table.Layout(FakeMeasure, 100));
    const auto& rows = table.LayoutRows();
    ASSERT_EQ(rows.size(), 3u * 2 + 2);
    for (int strip = 0; strip < 3; ++strip) {
        SCOPED_TRACE(strip);
        // Two rows and a separator make three entries per strip, so strip 2 has its header at 6
        // and its values at 7. Its first value is 2 * 3 + 1 = 7.
        const TTableRow& header = *rows[std::size_t(strip * 3)];
        const TTableRow& values = *rows[std::size_t(strip * 3 + 1)];
        EXPECT_EQ(Texts(header, true), (QStringList{QString(), "-", "-", quarters[strip]}));
        const int first = strip * 3 + 1;
        EXPECT_EQ(Texts(values), (QStringList{QStringLiteral("Zeile"), QString::number(first),
                                             QString::number(first + 1), QString::number(first + 2)}));
        EXPECT_TRUE(values.cells.back()->right) << "the strip's edge is closed";
    }
}

TEST(TableLayout, MarksColourResultRowsAndNegativeValues)
{
    auto tablePtr = MakeTable({QStringLiteral("Jan")}, {});
    TTablePreview& table = *tablePtr;
    TTableCell title = Cell(QStringLiteral("Summe"));
    title.resultRow = 1;
    // The header is row 1, so this begins row 2 and the value below is appended there. The marks
    // are set on each cell, not on the row.
    table.AddCell(-1, title);
    TTableCell value = Cell(QStringLiteral("-5"));
    value.resultRow = 1;
    value.negative = 1;
    table.AddCell(2, value);
    // In order: the fixed colour, the background of result rows and the font colour of negative
    // values. The value cell carries both marks and must show both effects.
    table.SetColors(0x111111, 0x222222, 0x333333);
    ASSERT_TRUE(table.Layout(FakeMeasure, 100));
    const TTableRow& row = *table.LayoutRows()[1];
    EXPECT_EQ(row.cells[0]->background, 0x111111) << "the title column stays fixed";
    EXPECT_EQ(row.cells[1]->background, 0x222222);
    EXPECT_EQ(row.cells[1]->fontColor, 0x333333);
}

TEST(TableLayout, RefusesWithoutRowsOrWhenTwoColumnsDoNotFit)
{
    TTablePreview empty;
    EXPECT_FALSE(empty.Layout(FakeMeasure, 100));
    // Both columns are 50 + 2 = 52 mm wide. The title and one value need 104, so a band of 100 is
    // refused and one of 110 is enough. A strip without a value column is no valid layout.
    auto widePtr = MakeTable({QString(50, 'w')}, {{QString(50, 't'), QStringLiteral("1")}});
    TTablePreview& wide = *widePtr;
    EXPECT_FALSE(wide.Layout(FakeMeasure, 100));
    wide.width = 0; // the full band
    EXPECT_TRUE(wide.Layout(FakeMeasure, 110));
}

TEST(TableLayout, WidthIsClampedToTheBand)
{
    struct Case {
        // The limit is the band less the indent, and a width of 0 asks for all of it: 0 with
        // indent 10 gives 160, and 165 is cut to the same. A smaller width such as 100 is kept.
        Extended width, indent, expected;
    } cases[] = {{0, 0, 170}, {500, 0, 170}, {100, 0, 100}, {165, 10, 160}, {0, 10, 160}};
    for (const Case& c : cases) {
        TTablePreview table;
        // Set before the width, because SetWidth takes the indent off the band when it works out
        // the limit.
        table.SetLeftMargin(c.indent);
        table.SetWidth(c.width, 170);
        EXPECT_DOUBLE_EQ(double(table.width), double(c.expected)) << double(c.width) << " " << double(c.indent);
    }
}
