#pragma once
// The ten period rows of the balance's small period dialogs: per row a
// caption panel ("Year1Text" ... "Year10Text") and one numeric field per
// value column, named by the column's pattern ("Val%1Edit", "edtZu%1", ...),
// beside a vertical scroll bar ("ScrollBar"). With ten periods or fewer the
// scroll bar is disabled and the rows past the last period are disabled;
// otherwise it runs from 0 to count - 10 with a large step of 10.
//
// The owner keeps the values: it shows them with SetValue after each
// Redraw request (the rows scrolled) and hears fieldLeft(column, period)
// when the user leaves an editable field.

#include "platform/realformats.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;
class QScrollBar;

namespace model {
class TRealEdit;
class TTime;
} // namespace model

namespace balance {

using platform::Extended;

struct TPeriodColumn {
    QString caption;    // the column heading ("Stand :")
    QString namePattern; // the fields' object names, %1 the row from 1
    bool editable = true;
};

class TPeriodRows : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRows = 10;

    TPeriodRows(const model::TTime& horizon, const std::vector<TPeriodColumn>& columns, QWidget* parent = nullptr);

    int FirstPeriod() const { return m_first; }
    int PeriodCount() const { return m_count; }
    // The period a row (from 1) shows; -1 for a row past the last period.
    int PeriodOfRow(int row) const;
    // The row (from 1) that shows a period; 0 when it is not shown.
    int RowOfPeriod(int period) const;
    model::TRealEdit* Field(int column, int row) const;
    QScrollBar* ScrollBar() const { return m_scrollBar; }

    // Shows a value in the row of the period, when the period is shown.
    void SetValue(int column, int period, Extended value);
    // Scrolls the period into view when it is not shown, and answers its
    // field in the column (nullptr for a period outside the horizon).
    model::TRealEdit* ShowPeriod(int column, int period);
    // The period captions of the shown rows, then redrawRequested.
    void Redraw();

    // The caption of a period: the plain year for business years beginning
    // in January, else month/year of the period's first month.
    static QString PeriodCaption(const model::TTime& horizon, int period);
    // A field that only shows: the window colour behind its text.
    static void ShowReadOnly(QWidget& field);

signals:
    void redrawRequested();
    void fieldLeft(int column, int period);

private:
    const model::TTime& m_horizon;
    int m_count;
    int m_first = 0;
    std::vector<QLabel*> m_captions;               // by row - 1
    std::vector<std::vector<model::TRealEdit*>> m_fields; // [column][row - 1]
    QScrollBar* m_scrollBar = nullptr;
};

} // namespace balance
