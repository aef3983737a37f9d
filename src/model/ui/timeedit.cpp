/*
 * Steps a month text by keys, turns away characters no month contains, and judges the whole text
 * only on leaving, when focusOutEvent or an outside caller runs LeaveField. m_shownText is what a
 * refused text gives way to; SetMonthText, entering the field with a month in it and an accepted
 * leaving renew it.
 */
#include "model/ui/timeedit.h"

#include "model/horizon.h"
#include "model/ui/fieldhint.h"
#include "platform/uiservices.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace model {

TTimeEdit::TTimeEdit(const TTime& horizon, QWidget* parent) : QLineEdit(parent), m_horizon(&horizon)
{
    // Room for the longest month text: two digits, a slash and four digits, as in 12/2002.
    setMaxLength(7);
}

const TTime& TTimeEdit::Horizon() const
{
    return *m_horizon;
}

void TTimeEdit::SetMonthText(const QString& text)
{
    setText(text);
    m_shownText = text;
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
        // setText instead of SetMonthText leaves m_shownText at the earlier month, so a later
        // refusal goes back to the text before the stepping.
        if (!isReadOnly())
            setText(Horizon().StepMonthText(text(), m_period, steps));
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Control characters such as Backspace, and Ctrl or Alt shortcuts, skip the filter and reach
    // QLineEdit.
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

namespace {

// Focus lost to another window (a message box, a menu) is no leaving of the
// field: the user comes back to it.
bool LeavesField(const QFocusEvent* event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

bool IsMonthText(const QString& text)
{
    // The fallback -1 lies outside the months, so a failed parse is told apart from month 0.
    return text.trimmed().isEmpty() || TTime::ParseMonth(text, -1) >= 0;
}

} // namespace

void TTimeEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (LeavesField(event) && IsMonthText(text()))
        m_shownText = text();
}

void TTimeEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (LeavesField(event))
        LeaveField();
}

bool TTimeEdit::TextAccepted() const
{
    return isReadOnly() || IsMonthText(text());
}

bool TTimeEdit::LeaveField()
{
    if (TextAccepted()) {
        m_shownText = text();
        // Listeners run within this emit and may still refuse the month; true says only that the
        // text was one.
        emit left();
        return true;
    }
    const QString typed = text();
    // SetMonthText stores its text unchecked, so m_shownText may be no month either; the field is
    // then emptied.
    setText(IsMonthText(m_shownText) ? m_shownText : QString());
    platform::ShowError(InvalidMonthText(typed));
    setFocus(Qt::OtherFocusReason);
    return false;
}

} // namespace model
