/*
 * Shows a short-lived balloon below an input field and builds the texts for it. ShowFieldHint
 * finds or creates the one balloon a field has and shows it from the event loop. The balloon is a
 * child of the field, found again by its object name, and is hidden and reused rather than
 * deleted. While it shows, it filters the events of the whole application, which hideEvent ends
 * again.
 */
#include "model/ui/fieldhint.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace model {
namespace {

const QString kHintName = QStringLiteral("fieldHint");
constexpr int kShownMilliseconds = 6000;

class TFieldHint : public QLabel {
public:
    // The tool tip flag makes it a window of its own, not clipped by the field, while the field
    // still owns and deletes it.
    explicit TFieldHint(QWidget* field) : QLabel(field, Qt::ToolTip | Qt::FramelessWindowHint), m_field(field)
    {
        setObjectName(kHintName);
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setAutoFillBackground(true);
        setFrameShape(QFrame::Box);
        setMargin(3);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
        m_window = field->window();
        if (m_window != field)
            m_window->installEventFilter(this);
    }

    void Show(const QString& text)
    {
        setText(text);
        adjustSize();
        move(m_field->mapToGlobal(QPoint(0, m_field->height() + 2)));
        show();
        raise();
        // Starting a running timer begins the six seconds anew, so a second message gets its full
        // time.
        m_timer.start(kShownMilliseconds);
        // The balloon may cover the field the focus went on to: the first
        // key typed anywhere takes it away.
        qApp->installEventFilter(this);
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        // Every way of hiding comes through here, so the application-wide filter lasts only as
        // long as the balloon shows.
        qApp->removeEventFilter(this);
        QLabel::hideEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            hide();
            break;
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowDeactivate:
            // The balloon has a fixed screen position and would be left behind by its window; the
            // same events of other widgets do not matter.
            if (watched == m_window)
                hide();
            break;
        default:
            break;
        }
        // Nothing is swallowed: the key that closes the balloon still reaches its field.
        return false;
    }

private:
    QWidget* m_field;
    QPointer<QWidget> m_window;
    QTimer m_timer;
};

TFieldHint* HintOf(const QWidget* field)
{
    for (QObject* child : field->children())
        if (child->objectName() == kHintName)
            return static_cast<TFieldHint*>(child);
    return nullptr;
}

} // namespace

void ShowFieldHint(QWidget* field, const QString& text)
{
    // A field that is not visible has no place on the screen to point at.
    if (!field || !field->isVisible())
        return;
    TFieldHint* hint = HintOf(field);
    if (!hint)
        hint = new TFieldHint(field);
    // After the events in flight: the focus moving on to the next field
    // belongs to the same step.
    QPointer<TFieldHint> guard(hint);
    QTimer::singleShot(0, hint, [guard, text] {
        if (guard)
            guard->Show(text);
    });
}

QString InvalidNumberText(const QString& text)
{
    return QStringLiteral("\"%1\" ist kein gültiges Zahlenformat.").arg(text);
}

QString InvalidMonthText(const QString& text)
{
    return QStringLiteral("\"%1\" ist kein gültiges Datum.").arg(text);
}

QString TextWith(const QLineEdit& field, const QString& typed)
{
    // Works on a copy. In "12,5" with "2" selected, typing "x" gives "1x,5"; with the cursor at
    // the end and no selection, "12,5x".
    QString text = field.text();
    if (field.hasSelectedText())
        return text.replace(field.selectionStart(), field.selectedText().size(), typed);
    return text.insert(field.cursorPosition(), typed);
}

QString FieldHintText(const QWidget* field)
{
    const TFieldHint* hint = field ? HintOf(field) : nullptr;
    // A hidden balloon keeps its last text, hence the test for visibility.
    return hint && hint->isVisible() ? hint->text() : QString();
}

} // namespace model
