/*
 * Shows a window of ten periods on a horizon of any length, as a grid of captions and numeric
 * fields beside a scroll bar. Periods count from 0 and rows from 1; m_first, the period in row 1,
 * links them and moves only with the scroll bar. Each move redraws the captions and asks the owner
 * for the values, since none are kept here. In the other direction, a field that is left is
 * reported with its column and the period it shows at that moment.
 */
#include "balance/ui/periodrows.h"

#include "model/horizon.h"
#include "model/ui/realedit.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>

namespace balance {

TPeriodRows::TPeriodRows(const model::TTime& horizon, const std::vector<TPeriodColumn>& columns, QWidget* parent)
    : QWidget(parent), m_horizon(horizon), m_count(horizon.GetPeriodCount())
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    auto* periodHead = new QLabel(QStringLiteral("Periode :"), this);
    grid->addWidget(periodHead, 0, 0);
    m_fields.resize(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c)
        grid->addWidget(new QLabel(columns[c].caption, this), 0, int(c) + 1);
    for (int row = 1; row <= kRows; ++row) {
        auto* caption = new QLabel(this);
        caption->setObjectName(QStringLiteral("Year%1Text").arg(row));
        caption->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        caption->setMinimumWidth(110);
        m_captions.push_back(caption);
        grid->addWidget(caption, row, 0);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            auto* field = new model::TRealEdit(this);
            field->setObjectName(columns[c].namePattern.arg(row));
            field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            field->setMinimumWidth(110);
            if (!columns[c].editable) {
                field->setReadOnly(true);
                field->setFocusPolicy(Qt::NoFocus);
                ShowReadOnly(*field);
            }
            // Captures the row, not the period, because the same field stands for another period
            // after each scroll. The period is looked up when the signal arrives, and rows without
            // one stay silent.
            connect(field, &model::TIntEdit::left, this, [this, c, row] {
                const int period = PeriodOfRow(row);
                if (period >= 0)
                    emit fieldLeft(int(c), period);
            });
            connect(field, &model::TRealEdit::calculated, this, [this, c, row] {
                const int period = PeriodOfRow(row);
                if (period >= 0)
                    emit fieldLeft(int(c), period);
            });
            m_fields[c].push_back(field);
            grid->addWidget(field, row, int(c) + 1);
        }
        // Can be settled once: with fewer than ten periods the bar cannot move, and with ten or
        // more each row always has a period.
        const bool used = row <= m_count;
        caption->setEnabled(used);
        // back() is the field just added for this row, so this has to stay inside the row loop.
        for (auto& column : m_fields)
            column.back()->setEnabled(used);
    }
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QStringLiteral("ScrollBar"));
    if (m_count <= kRows) {
        m_scrollBar->setRange(0, 0);
        m_scrollBar->setEnabled(false);
    } else {
        // With 25 periods the range is 0 to 15, and the last position shows periods 15 to 24, so
        // no row runs empty.
        m_scrollBar->setRange(0, m_count - kRows);
        m_scrollBar->setPageStep(kRows);
    }
    grid->addWidget(m_scrollBar, 1, int(columns.size()) + 1, kRows, 1);
    // m_first must be set before Redraw, because the captions and the owner's values are both
    // looked up through it.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int position) {
        if (position == m_first)
            return;
        m_first = position;
        Redraw();
    });
}

// With m_first at 5, row 3 shows period 7. With 4 periods in all, row 5 would give period 4, which
// is past the end, so the answer is -1.
int TPeriodRows::PeriodOfRow(int row) const
{
    const int period = m_first + row - 1;
    return row >= 1 && row <= kRows && period < m_count ? period : -1;
}

// Inverse of PeriodOfRow: with m_first at 5, period 7 is in row 3, while period 4 gives row 0.
int TPeriodRows::RowOfPeriod(int period) const
{
    const int row = period - m_first + 1;
    return row >= 1 && row <= kRows && period < m_count ? row : 0;
}

// Accepts row 0 and column -1 and answers null, so callers can pass on the result of RowOfPeriod
// unchecked and test only the pointer.
model::TRealEdit* TPeriodRows::Field(int column, int row) const
{
    if (column < 0 || column >= int(m_fields.size()) || row < 1 || row > kRows)
        return nullptr;
    return m_fields[std::size_t(column)][std::size_t(row - 1)];
}

void TPeriodRows::SetValue(int column, int period, Extended value)
{
    if (model::TRealEdit* field = Field(column, RowOfPeriod(period)))
        field->SetValue(value);
}

model::TRealEdit* TPeriodRows::ShowPeriod(int column, int period)
{
    if (period < 0 || period >= m_count)
        return nullptr;
    // setValue runs the valueChanged handler before it returns, so m_first is already new when the
    // row is looked up below. With 25 periods, period 20 scrolls to min(20, 15) = 15 and lands in
    // row 6.
    if (RowOfPeriod(period) == 0)
        m_scrollBar->setValue(std::min(period, m_scrollBar->maximum()));
    return Field(column, RowOfPeriod(period));
}

// The owner must connect to redrawRequested before the first call, or the fields stay without
// values.
void TPeriodRows::Redraw()
{
    for (int row = 1; row <= kRows; ++row) {
        const int period = PeriodOfRow(row);
        m_captions[std::size_t(row - 1)]->setText(period >= 0 ? PeriodCaption(m_horizon, period) : QString());
    }
    emit redrawRequested();
}

void TPeriodRows::ShowReadOnly(QWidget& field)
{
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field.setPalette(palette);
}

QString TPeriodRows::PeriodCaption(const model::TTime& horizon, int period)
{
    // Both conditions are needed: shorter periods would repeat the same year, and twelve months
    // from July span two calendar years.
    const bool calendarYears =
        horizon.MonthsPerPeriod() == 12 && model::TTime::MonthOfIndex(horizon.GetBeginMonth()) == 1;
    return horizon.PeriodToText(period, calendarYears);
}

} // namespace balance
