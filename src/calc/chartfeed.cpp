/*
 * Turns a result table into chart data in two passes: it first settles which rows take part, then
 * reads their cells into series and collects the point labels. The span picks between one series
 * per row and one per row and calculation column. Both paths go through the same addSeries step,
 * which enforces the size limit and records in the feed when something was left out.
 */
#include "calc/chartfeed.h"

#include "calc/kumufeld.h"

#include <algorithm>

namespace calc {

std::optional<TChartFeed> ChartFeedOf(TKumuFeld& table, int span, const QStringList& groupTitles)
{
    const int rowCount = table.GetRowCount();
    bool anyMarked = false;
    // Stops at the first marked row, since only the existence of a mark matters here.
    for (int row = 1; row <= rowCount && !anyMarked; ++row)
        anyMarked = table.IsMarked(row);
    // Refreshes the empty flags of the rows taken.
    table.CountEmptyRows(!anyMarked);

    std::vector<int> rows;
    for (int row = 1; row <= rowCount; ++row)
        if ((!anyMarked || table.IsMarked(row)) && !table.IsEmptyRow(row))
            rows.push_back(row);
    if (rows.empty())
        return std::nullopt;

    TChartFeed feed;
    const int columns = table.GetColumnCount();
    const int g = std::max(1, span);
    auto addSeries = [&](int row, const QString& title, int first) {
        if (int(feed.series.size()) >= kMaxChartItems) {
            feed.truncated = true;
            return;
        }
        TChartFeedSeries series;
        series.title = title;
        // With span 3 and first 2 this reads columns 2, 5, 8 and so on.
        for (int column = first; column <= columns; column += g) {
            if (int(series.values.size()) >= kMaxChartItems) {
                feed.truncated = true;
                break;
            }
            series.values.push_back(double(table.GetValue(row, column)));
        }
        feed.series.push_back(std::move(series));
    };

    if (g > 1) {
        // The calculation column is the outer loop, so with 200 rows and span 2 the first 200
        // series belong to q = 1, only 55 of q = 2 fit, and truncated is set.
        for (int q = 1; q <= g; ++q)
            for (int row : rows)
                addSeries(row, table.GetText(row, 0) + QStringLiteral(", ") + table.GetText(0, q), q);
        for (const QString& title : groupTitles)
            feed.labels.push_back(title);
    } else {
        for (int row : rows)
            addSeries(row, table.GetText(row, 0), 1);
        for (int column = 1; column <= columns; ++column)
            feed.labels.push_back(table.GetText(0, column));
    }
    if (feed.labels.size() > kMaxChartItems) {
        feed.labels = feed.labels.mid(0, kMaxChartItems);
        feed.truncated = true;
    }
    return feed;
}

QString ChartTruncatedText()
{
    return QStringLiteral("Eine Grafik zeigt höchstens 255 Datenreihen mit je 255 Punkten. "
                          "Die übrigen Zeilen und Spalten werden nicht dargestellt.");
}

} // namespace calc
