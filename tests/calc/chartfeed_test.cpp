// What a result table hands to the chart window: which rows become series,
// which values their points, and the labels.

#include "calc/chartfeed.h"
#include "calc/kumufeld.h"

#include <gtest/gtest.h>

#include <memory>

using namespace calc;

namespace {

// Columns "A" .. and rows named by `rows`; row r holds 10 r + c in column c
// unless it is listed as empty.
std::unique_ptr<TKumuFeld> Table(int columns, const QStringList& rows, const std::vector<int>& emptyRows = {})
{
    auto table = std::make_unique<TKumuFeld>();
    for (int c = 1; c <= columns; ++c)
        table->AddColumn(0, QString(QChar('A' + c - 1)), false);
    for (const QString& name : rows)
        table->AddRow(0, name);
    for (int r = 1; r <= rows.size(); ++r)
        if (std::find(emptyRows.begin(), emptyRows.end(), r) == emptyRows.end())
            for (int c = 1; c <= columns; ++c)
                table->SetValue(r, c, 10 * r + c);
    return table;
}

} // namespace

TEST(ChartFeed, OneSeriesPerNonEmptyRowOrPerMarkedRow)
{
    auto table = Table(3, {QStringLiteral("Umsatz"), QStringLiteral("leer"), QStringLiteral("Kosten")}, {2});
    std::optional<TChartFeed> feed = ChartFeedOf(*table);
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->series.size(), 2u);
    EXPECT_EQ(feed->series[0].title, QStringLiteral("Umsatz"));
    EXPECT_EQ(feed->series[0].values, (std::vector<double>{11, 12, 13}));
    EXPECT_EQ(feed->series[1].title, QStringLiteral("Kosten"));
    EXPECT_EQ(feed->series[1].values, (std::vector<double>{31, 32, 33}));
    EXPECT_EQ(feed->labels, (QStringList{"A", "B", "C"}));
    EXPECT_FALSE(feed->truncated);

    // Marked rows only; a marked empty row still counts for nothing.
    table->SetMarked(3, true);
    table->SetMarked(2, true);
    feed = ChartFeedOf(*table);
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->series.size(), 1u);
    EXPECT_EQ(feed->series[0].title, QStringLiteral("Kosten"));

    // Nothing left: no chart.
    table->SetMarked(3, false);
    EXPECT_FALSE(ChartFeedOf(*table));
    auto empty = Table(2, {QStringLiteral("a"), QStringLiteral("b")}, {1, 2});
    EXPECT_FALSE(ChartFeedOf(*empty));
}

TEST(ChartFeed, GroupTitlesGiveOneSeriesPerCalculationColumnAndRow)
{
    // Two periods of two variants each: columns A B | C D.
    auto table = Table(4, {QStringLiteral("Umsatz"), QStringLiteral("Kosten")});
    std::optional<TChartFeed> feed = ChartFeedOf(*table, 2, {QStringLiteral("2024"), QStringLiteral("2025")});
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->series.size(), 4u);
    EXPECT_EQ(feed->series[0].title, QStringLiteral("Umsatz, A"));
    EXPECT_EQ(feed->series[0].values, (std::vector<double>{11, 13}));
    EXPECT_EQ(feed->series[1].title, QStringLiteral("Kosten, A"));
    EXPECT_EQ(feed->series[1].values, (std::vector<double>{21, 23}));
    EXPECT_EQ(feed->series[2].title, QStringLiteral("Umsatz, B"));
    EXPECT_EQ(feed->series[2].values, (std::vector<double>{12, 14}));
    EXPECT_EQ(feed->series[3].title, QStringLiteral("Kosten, B"));
    EXPECT_EQ(feed->labels, (QStringList{"2024", "2025"}));
}

TEST(ChartFeed, MoreThan255RowsOrPointsAreCutAndSaySo)
{
    QStringList rows;
    for (int r = 0; r < 300; ++r)
        rows << QStringLiteral("Zeile %1").arg(r + 1);
    auto many = Table(2, rows);
    std::optional<TChartFeed> feed = ChartFeedOf(*many);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->series.size(), 255u);
    EXPECT_EQ(feed->series.back().title, QStringLiteral("Zeile 255"));
    EXPECT_TRUE(feed->truncated);

    auto wide = Table(260, {QStringLiteral("Umsatz")});
    feed = ChartFeedOf(*wide);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->series[0].values.size(), 255u);
    EXPECT_EQ(feed->labels.size(), 255);
    EXPECT_TRUE(feed->truncated);
}
