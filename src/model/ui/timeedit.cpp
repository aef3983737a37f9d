#include "model/ui/timeedit.h"

#include "model/horizon.h"
#include "model/ui/fieldhint.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace model {

TTimeEdit::TTimeEdit(const TTime& horizon, QWidget* parent) : QLineEdit(parent), m_horizon(&horizon)
{
    setMaxLength(7);
}

const TTime& TTimeEdit::Horizon() const
{
    return *m_horizon;
}

void TTimeEdit::SetMonthText(const QString& text)
{
    setText(text);
    m_period = Horizon().MonthToPeriod(TTime::ParseMonth(text, 0));
}

void TTimeEdit::keyPressEvent(QKeyEvent* event)
{
    int steps = 0;
    switch (event->key()) {
    case Qt::Key_PageUp: steps = -Horizon().PeriodsPerYear(); break;
    case Qt::Key_PageDown: steps = Horizon().PeriodsPerYear(); break;
    case Qt::Key_Up: steps = -1; break;
    case Qt::Key_Down: steps = 1; break;
    default: break;
    }
    if (steps != 0) {
        if (!isReadOnly())
            setText(Horizon().StepMonthText(text(), m_period, steps));
        event->accept();
        return;
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && typed.at(0).unicode() >= 0x20 && typed.at(0) != QChar(0x7F)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        static const QString allowed = QStringLiteral(" -./0123456789");
        for (QChar c : typed) {
            if (!allowed.contains(c)) {
                QApplication::beep();
                emit beeped();
                ShowFieldHint(this, InvalidMonthText(TextWith(*this, typed)));
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TTimeEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        LeaveField();
}

bool TTimeEdit::LeaveField()
{
    // The field's owner puts the month back that a text which is none
    // replaced; the field says why it did.
    const bool month = isReadOnly() || text().trimmed().isEmpty() || TTime::ParseMonth(text(), -1) >= 0;
    if (!month)
        ShowFieldHint(this, InvalidMonthText(text()));
    emit left();
    return month;
}

} // namespace model
