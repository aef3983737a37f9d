/*
 * Checks how period tables change shape: ConvertPeriodKind joins the columns of finer periods into
 * coarser ones, ReduceVariantColumns drops hidden variant columns, and two helpers deal with
 * visibility and captions. Both table functions return a new table and leave the source's columns
 * alone. The first argument of ConvertPeriodKind is the report number, which decides whether a row
 * is summed or takes one period's value. The frame tells the source's period kind, its number of
 * periods and the starting month.
 */
#include "calc/periodconvert.h"
#include "model/horizon.h"

#include <gtest/gtest.h>

#include <vector>

using namespace calc;

namespace {

constexpr int kJan2002 = 2002 * 12; // month index of January 2002

// A table of top-level rows, one column per entry of a row's values.
std::unique_ptr<TKumuFeld> MakeTable(const std::vector<std::vector<double>>& rows, const QStringList& titles = {})
{
    auto table = std::make_unique<TKumuFeld>();
    // The first row sets the width. The other rows have to be at least as long, or the loop below
    // would read past their end.
    const int columns = rows.empty() ? 0 : int(rows.front().size());
    // There may be fewer titles than columns; the remaining columns get an empty one.
    for (int c = 0; c < columns; ++c)
        table->AddColumn(0, c < titles.size() ? titles[c] : QString(), true);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        table->AddRow(0, QStringLiteral("Zeile %1").arg(r + 1));
        for (int c = 0; c < columns; ++c)
            table->SetValue(int(r) + 1, c + 1, rows[r][std::size_t(c)]);
    }
    return table;
}

// Leaves out column 0, the row title, so index 0 of the result is column 1.
std::vector<double> Row(const TKumuFeld& table, int row)
{
    std::vector<double> values;
    for (int c = 1; c <= table.GetColumnCount(); ++c)
        values.push_back(double(table.GetValue(row, c)));
    return values;
}

QStringList Titles(const TKumuFeld& table)
{
    QStringList titles;
    for (int c = 1; c <= table.GetColumnCount(); ++c)
        titles << table.GetText(0, c);
    return titles;
}

// Iota(4, 11) gives 11, 12, 13, 14. As the values differ, a result can be traced back to the
// periods that went into it.
std::vector<double> Iota(int count, double first = 1)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(first + i);
    return values;
}

} // namespace

TEST(PeriodConvert, MonthsSumIntoQuartersAndYearsWithTheirCaptions)
{
    auto months = MakeTable({Iota(12)});
    // The source columns have empty titles, so the captions below have to come from the frame's
    // start and the new period's length.
    const TPeriodFrame frame{model::kPeriodMonth, 12, kJan2002};

    auto quarters = ConvertPeriodKind(5, *months, model::kPeriodQuarter, frame, {});
    ASSERT_TRUE(quarters);
    // The first two blocks are 1 + 2 + 3 = 6 and 4 + 5 + 6 = 15. The year further down is 78, the
    // sum of 1 to 12.
    EXPECT_EQ(Row(*quarters, 1), (std::vector<double>{6, 15, 24, 33}));
    EXPECT_EQ(Titles(*quarters),
              (QStringList{"1/2002 - 3/2002", "4/2002 - 6/2002", "7/2002 - 9/2002", "10/2002 - 12/2002"}));

    auto year = ConvertPeriodKind(5, *months, model::kPeriodYear, frame, {});
    ASSERT_TRUE(year);
    EXPECT_EQ(Row(*year, 1), (std::vector<double>{78}));
    EXPECT_EQ(Titles(*year), QStringList{"2002"});

    // Quarters converted further give the same year.
    auto fromQuarters = ConvertPeriodKind(5, *quarters, model::kPeriodYear,
                                          {model::kPeriodQuarter, 4, kJan2002}, {});
    ASSERT_TRUE(fromQuarters);
    EXPECT_EQ(Row(*fromQuarters, 1), (std::vector<double>{78}));

    // The source is untouched.
    EXPECT_EQ(months->GetColumnCount(), 12);
    EXPECT_EQ(Row(*months, 1), Iota(12));
}

TEST(PeriodConvert, OnlyWholeNewPeriodsAreMade)
{
    struct Case {
        int from;
        int to;
        int periods;
        std::vector<double> expected; // nothing: no table
    };
    // Periods left over at the end are dropped rather than put into a short block: 8 months make
    // two quarters, 1 + 2 + 3 and 4 + 5 + 6, and months 7 and 8 are not used. The result is null
    // when no block is full or the new kind is not coarser.
    const Case cases[] = {
        {model::kPeriodQuarter, model::kPeriodYear, 8, {10, 26}},      // 1+2+3+4, 5+6+7+8
        {model::kPeriodQuarter, model::kPeriodYear, 7, {10}},          // the 7th quarter stays out
        {model::kPeriodHalfYear, model::kPeriodYear, 5, {3, 7}},       // the 5th half-year stays out
        {model::kPeriodMonth, model::kPeriodQuarter, 8, {6, 15}},
        {model::kPeriodQuarter, model::kPeriodHalfYear, 5, {3, 7}},
        {model::kPeriodQuarter, model::kPeriodYear, 3, {}},            // not one whole year
        {model::kPeriodQuarter, model::kPeriodQuarter, 8, {}},         // not coarser
        {model::kPeriodYear, model::kPeriodMonth, 8, {}},              // finer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ", " << c.periods << " periods");
        auto source = MakeTable({Iota(c.periods)});
        auto converted = ConvertPeriodKind(2, *source, c.to, {c.from, c.periods, kJan2002}, {});
        if (c.expected.empty()) {
            EXPECT_FALSE(converted);
            continue;
        }
        ASSERT_TRUE(converted);
        EXPECT_EQ(Row(*converted, 1), c.expected);
        // The row itself must have cells for the new columns only, none left over from the
        // source's width.
        EXPECT_EQ(converted->GetRowObject(1)->CellCount(), int(c.expected.size()));
    }
}

TEST(PeriodConvert, StockRowsTakeTheFirstOrLastPeriodOfTheBlock)
{
    // 8 quarters; each row holds 1..8 shifted by 10 per row.
    const int quarters = 8;
    const TPeriodFrame frame{model::kPeriodQuarter, quarters, kJan2002};
    // Row r starts at 1 + 10 * (r - 1), so row 18 holds 171 to 178. No two rows share a value,
    // which shows up a mixed-up row.
    auto make = [&](int rows) {
        std::vector<std::vector<double>> values;
        for (int r = 0; r < rows; ++r)
            values.push_back(Iota(quarters, 1 + 10 * r));
        return MakeTable(values);
    };
    // A year is four quarters: first to first + 3 add up to 4 * first + 6, and the next four to 4
    // * first + 22. For first = 11 that gives 50 and 66.
    auto sum = [](double first) { return std::vector<double>{4 * first + 6, 4 * first + 22}; };
    auto firstOf = [](double first) { return std::vector<double>{first, first + 4}; };
    auto lastOf = [](double first) { return std::vector<double>{first + 3, first + 7}; };

    // "Liquiditätsplan": the opening balance (row 1) of the first quarter,
    // the closing balance (last row) of the fourth, the flows in between summed.
    auto liquidity = make(4);
    auto years = ConvertPeriodKind(9, *liquidity, model::kPeriodYear, frame, {});
    ASSERT_TRUE(years);
    EXPECT_EQ(Row(*years, 1), firstOf(1));
    EXPECT_EQ(Row(*years, 2), sum(11));
    EXPECT_EQ(Row(*years, 3), sum(21));
    EXPECT_EQ(Row(*years, 4), lastOf(31));
    EXPECT_EQ(Titles(*years), (QStringList{"2002", "2003"}));

    // "Planbilanz": balances at the end, the carried-forward result (row 18)
    // at the start, the period's result (row 19) summed.
    auto balance = make(20);
    years = ConvertPeriodKind(3, *balance, model::kPeriodYear, frame, {});
    ASSERT_TRUE(years);
    EXPECT_EQ(Row(*years, 1), lastOf(1));
    EXPECT_EQ(Row(*years, 17), lastOf(161));
    EXPECT_EQ(Row(*years, 18), firstOf(171));
    EXPECT_EQ(Row(*years, 19), sum(181));
    EXPECT_EQ(Row(*years, 20), lastOf(191));

    // "Anlagevermögen": every row a stock.
    auto assets = make(2);
    years = ConvertPeriodKind(0, *assets, model::kPeriodYear, frame, {});
    ASSERT_TRUE(years);
    EXPECT_EQ(Row(*years, 1), lastOf(1));
    EXPECT_EQ(Row(*years, 2), lastOf(11));

    // Any other report sums every row, the first and last included.
    years = ConvertPeriodKind(2, *liquidity, model::kPeriodYear, frame, {});
    EXPECT_EQ(Row(*years, 1), sum(1));
    EXPECT_EQ(Row(*years, 4), sum(31));
}

TEST(PeriodConvert, VariantColumnsSumPerVariantAndTheDeviationIsWorkedOutAgain)
{
    // Two quarters' blocks of Ist, Plan, deviation; converted to a half-year.
    const QStringList titles{"Ist", "Plan", "Abweichung [%]", "Ist", "Plan", "Abweichung [%]"};
    // The old percentages of the first row add up to 133.3. The 50 expected below shows that they
    // are not summed.
    auto source = MakeTable({
                                {10, 20, 100, 30, 40, 33.3}, // Ist 40, Plan 60: +50 %
                                {0, 5, 0, 0, 7, 0},          // Ist 0: not defined
                                {0, 0, 0, 0, 0, 0},          // nothing at all: 0
                                {8, 4, -50, 2, 1, -50},      // Ist 10, Plan 5: -50 %
                            },
                            titles);
    source->SetText(2, 3, QStringLiteral("n.d."));
    const TPeriodFrame frame{model::kPeriodQuarter, 2, kJan2002};
    // Each period has a block of three columns with the deviation last. The titles given here also
    // name the new columns, in place of a period caption.
    TColumnSet columns{3, {"Ist", "Plan", "Abweichung [%]"}, TDeviationMode::Percent};

    auto half = ConvertPeriodKind(2, *source, model::kPeriodHalfYear, frame, columns);
    ASSERT_TRUE(half);
    EXPECT_EQ(Titles(*half), (QStringList{"Ist", "Plan", "Abweichung [%]"}));
    // Ist is the base of the percentage: (60 - 40) / 40 is 50 %. In row 4, (5 - 10) / 10 is -50 %.
    EXPECT_EQ(Row(*half, 1), (std::vector<double>{40, 60, 50}));
    // Ist 0 against Plan 12 leaves nothing to divide by, so the cell holds a text. Row 3 has 0 on
    // both sides and gets a plain 0.
    EXPECT_EQ(half->GetText(2, 3), QStringLiteral("n.d."));
    EXPECT_EQ(Row(*half, 2)[1], 12);
    EXPECT_EQ(Row(*half, 3), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(Row(*half, 4), (std::vector<double>{10, 5, -50}));

    columns.deviation = TDeviationMode::Amount;
    columns.titles.back() = QStringLiteral("Abweichung");
    auto amount = ConvertPeriodKind(2, *source, model::kPeriodHalfYear, frame, columns);
    ASSERT_TRUE(amount);
    EXPECT_EQ(Row(*amount, 1), (std::vector<double>{40, 60, 20}));
    // A difference needs no base, so the row without a percentage now gets 12 - 0 = 12.
    EXPECT_EQ(Row(*amount, 2), (std::vector<double>{0, 12, 12}));
    EXPECT_EQ(amount->GetText(0, 3), QStringLiteral("Abweichung"));
}

TEST(PeriodConvert, SubRowsAreConvertedAndTheSourceKeepsItsCollapsedRows)
{
    auto source = MakeTable({Iota(4)});
    model::TNode* child = source->AddRow(1, QStringLiteral("Unterzeile"));
    ASSERT_TRUE(child);
    // Opens the parent so that the sub-row can be filled as row 2. It is closed again before the
    // conversion, which has to keep that state in both tables.
    source->ExpandAll();
    source->SetValue(2, 1, 100);
    source->GetRowNode(1)->SetExpanded(false);

    auto half = ConvertPeriodKind(2, *source, model::kPeriodHalfYear, {model::kPeriodQuarter, 4, kJan2002}, {});
    ASSERT_TRUE(half);
    EXPECT_FALSE(source->GetRowNode(1)->GetExpanded());
    EXPECT_FALSE(half->GetRowNode(1)->GetExpanded());
    // The converted sub-row is hidden like its source, so it has to be opened before row 2 can be
    // read.
    half->ExpandAll();
    EXPECT_EQ(Row(*half, 1), (std::vector<double>{3, 7}));
    // Only the first quarter was filled. The other cells count as 0, which gives 100 + 0 and 0 +
    // 0.
    EXPECT_EQ(Row(*half, 2), (std::vector<double>{100, 0}));
    EXPECT_EQ(half->GetText(2, 0), QStringLiteral("Unterzeile"));
}

TEST(VariantColumns, HidingKeepsOnlyTheVisibleCellsOfEachBlock)
{
    // Two business years of Ist, Plan, deviation.
    const TPeriodFrame frame{model::kPeriodYear, 2, kJan2002};
    auto source = MakeTable({{1, 2, 3, 4, 5, 6}});
    // The factor scales what GetValue returns, so a stored 1 reads as 2. It has to reach the new
    // table once, neither lost nor applied twice.
    source->SetFactor(2);

    // Plan hidden: Ist and the deviation remain, under a group title per year.
    std::vector<TVariRecord> records{{"Ist", 1}, {"Plan", 0}, {"Abweichung [%]", 1}};
    TReducedTable reduced = ReduceVariantColumns(*source, records, frame);
    ASSERT_TRUE(reduced.table);
    EXPECT_EQ(Row(*reduced.table, 1), (std::vector<double>{2, 6, 8, 12})); // factor 2 kept
    EXPECT_EQ(Titles(*reduced.table), (QStringList{"Ist", "Abweichung [%]", "Ist", "Abweichung [%]"}));
    EXPECT_TRUE(reduced.groupTitles);
    ASSERT_EQ(reduced.titles.size(), 2u);
    // Group titles count the columns of the reduced table: with two visible per year, 2003 covers
    // 3 to 4, not 4 to 6 as in the source.
    EXPECT_EQ(reduced.titles[1].first, 3);
    EXPECT_EQ(reduced.titles[1].last, 4);
    EXPECT_EQ(reduced.titles[1].caption, QStringLiteral("2003"));

    // Only Plan: one column per year titled with the year, no group titles.
    records = {{"Ist", 0}, {"Plan", 1}, {"Abweichung [%]", 0}};
    reduced = ReduceVariantColumns(*source, records, frame);
    // Plan is stored as 2 and 5, read here with the factor 2.
    EXPECT_EQ(Row(*reduced.table, 1), (std::vector<double>{4, 10}));
    EXPECT_EQ(Titles(*reduced.table), (QStringList{"2002", "2003"}));
    EXPECT_FALSE(reduced.groupTitles);
    EXPECT_TRUE(reduced.titles.empty());
    EXPECT_EQ(reduced.table->GetRowObject(1)->GetColumnCount(), 2);
    // The source keeps every column.
    EXPECT_EQ(source->GetColumnCount(), 6);
}

TEST(VariantColumns, CaptionAndTheLastVisibleVariant)
{
    std::vector<TVariRecord> records{{"Ist", 0}, {"Plan", 0}};
    // With every variant hidden the first one is switched on, so a table never ends up without
    // columns.
    EnsureOneVisible(records);
    EXPECT_EQ(records[0].visible, 1);
    EXPECT_EQ(records[1].visible, 0);
    EXPECT_EQ(VariantCaption(QStringLiteral("Planbilanz"), records), QStringLiteral("Planbilanz - Ist"));

    records[1].visible = 1;
    // Something is visible already, so the records stay as they are. With no variant hidden the
    // caption carries no variant name.
    EnsureOneVisible(records);
    EXPECT_EQ(records[0].visible, 1);
    EXPECT_EQ(VariantCaption(QStringLiteral("Planbilanz"), records), QStringLiteral("Planbilanz"));
}
