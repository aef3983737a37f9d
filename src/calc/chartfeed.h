#pragma once
// What a result window hands to the chart window: the series (one per charted
// row, or per row and calculation column), their values and the point labels.
// The chart window (output/ui/chartwindow.h) registers itself on the user
// interface's services for kChartWindowKind and feeds its chart from it:
//
//     if (std::optional<TChartFeed> feed = ChartFeedOf(table, span, groupTitles))
//         platform::Ui().ShowWindow(kChartWindowKind, *feed);
//
// The chart numbers its series and points with bytes: a feed holds at most
// kMaxChartItems of each, and says so in `truncated`.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace calc {

class TKumuFeld;

inline constexpr char kChartWindowKind[] = "TfrmMultiGrafik";
inline constexpr int kMaxChartItems = 255;

struct TChartFeedSeries {
    QString title;
    std::vector<double> values;
};

struct TChartFeed {
    std::vector<TChartFeedSeries> series;
    QStringList labels;       // one per point
    bool truncated = false;   // rows or points beyond kMaxChartItems were left out
};

// The chart of a table: the marked rows, or every row when none is marked,
// without the empty ones; nullopt when no row is left. Without group titles
// (span <= 1) one series per row with one point per column, labelled with the
// column titles. With group titles of span g columns each: one series per
// calculation column q = 1..g and row, titled "row, title of column q", with
// one point per group taking the columns q, q + g, ...; the group titles are
// the labels.
std::optional<TChartFeed> ChartFeedOf(TKumuFeld& table, int span = 1, const QStringList& groupTitles = {});

// The German message shown when a feed had to be cut to kMaxChartItems.
QString ChartTruncatedText();

} // namespace calc
