/*
 * Implements number fields that filter keys, warn about the range and rewrite or take back their
 * text when left. The base class drives the sequence: keyPressEvent filters and colours,
 * focusOutEvent calls LeaveField, and LeaveField either normalises the text or restores the
 * remembered one. Virtual hooks for reading, rewriting and remembering let the real field reuse
 * that sequence with decimals and a formula. SetValue, entering and leaving refresh the remembered
 * text that a refused entry gives way to. A calculator result also passes through SetValue before
 * its formula is attached.
 */
#include "model/ui/realedit.h"

#include "model/numberentry.h"
#include "model/ui/fieldhint.h"
#include "model/ui/calculator.h"
#include "platform/errors.h"
#include "platform/numberformat.h"
#include "platform/uiservices.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace model {
namespace {

const QColor kNegativeColour(255, 0, 0);
// The marker's colour while the field has the focus (0x8000).
const QColor kMarkerColour(0, 128, 0);
constexpr int kMarkerSize = 5;
constexpr int kMarkerMargin = 10;

// Focus lost to another window (a message box, a menu) is no leaving of the
// field: the user comes back to it.
bool LeavesField(const QFocusEvent* event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

} // namespace

// ---------------------------------------------------------------- TIntEdit

TIntEdit::TIntEdit(QWidget* parent) : TIntEdit(Kind::Integer, parent) {}

TIntEdit::TIntEdit(Kind kind, QWidget* parent)
    : QLineEdit(parent), m_allowed(QStringLiteral("-0123456789")), m_kind(kind), m_decimals(kCurrencyDecimals)
{
}

bool TIntEdit::IsAllowed(QChar c) const
{
    return c == QChar(8) || m_allowed.contains(c);
}

std::int32_t TIntEdit::GetValue()
{
    if (text().isEmpty())
        setText(QStringLiteral("0"));
    if (auto value = ReadIntText(text()))
        return *value;
    return platform::StrToInt(WithoutThousands(text())); // raises the conversion error
}

void TIntEdit::SetValue(std::int32_t value)
{
    setText(ShowInt(value));
    ShowNegative(value < 0);
    RememberShown();
}

void TIntEdit::RememberShown()
{
    QString readable;
    // Only a readable text is remembered, otherwise the text for zero, so a bad entry does not
    // become the one to go back to.
    m_shownText = LeaveText(readable) ? text() : ZeroText();
}

void TIntEdit::RestoreShown()
{
    // Nothing is remembered before the first SetValue or entry, hence the fallback to zero.
    // setText also clears the modified flag, so after Escape has restored a grid cell the next
    // Escape reaches the dialog.
    setText(m_shownText.isEmpty() ? ZeroText() : m_shownText);
    Extended value = 0;
    ShowNegative(ReadTyped(value) && value < 0);
}

void TIntEdit::SetMin(std::int32_t value)
{
    m_min = value;
    if (m_min > m_max)
        std::swap(m_min, m_max);
}

void TIntEdit::SetMax(std::int32_t value)
{
    m_max = value;
    if (m_min > m_max)
        std::swap(m_min, m_max);
}

void TIntEdit::Beep()
{
    QApplication::beep();
    emit beeped();
}

void TIntEdit::ShowNegative(bool negative)
{
    QPalette palette = this->palette();
    // The normal colour comes from the application's palette, because the field's own may still
    // hold the red of an earlier value.
    palette.setColor(QPalette::Text, negative ? kNegativeColour : QApplication::palette(this).color(QPalette::Text));
    setPalette(palette);
}

bool TIntEdit::ReadTyped(Extended& value) const
{
    const std::optional<std::int32_t> v = ReadIntText(text());
    if (v)
        value = *v;
    return v.has_value();
}

bool TIntEdit::LeaveText(QString& text) const
{
    const std::optional<std::int32_t> v = ReadIntText(this->text());
    if (v)
        text = ShowInt(*v);
    return v.has_value();
}

QString TIntEdit::ZeroText() const
{
    return ShowInt(0);
}

void TIntEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_gridCell && isModified() && !isReadOnly()) {
        RestoreShown();
        emit restored();
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Control codes such as Backspace or Enter and Ctrl or Alt shortcuts skip the filter and go on
    // to QLineEdit.
    const bool character = !typed.isEmpty() && typed.at(0).unicode() >= 0x20 && typed.at(0) != QChar(0x7F)
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (character) {
        for (QChar c : typed) {
            if (!IsAllowed(c)) {
                Beep();
                ShowFieldHint(this, InvalidNumberText(TextWith(*this, typed)));
                event->accept();
                return;
            }
        }
    }
    // QLineEdit has to take the key first, so that range and colour are judged on the new text. An
    // unreadable text keeps the colour it had.
    QLineEdit::keyPressEvent(event);
    Extended value = 0;
    const bool read = ReadTyped(value);
    if (character && read && RangeActive() && (value < m_min || value > m_max))
        Beep();
    if (read)
        ShowNegative(value < 0);
}

void TIntEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Coming back from a message box or a menu is no new entry: what the
    // user typed before it is no value to go back to.
    if (LeavesField(event))
        RememberShown();
}

void TIntEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (LeavesField(event) && !isReadOnly())
        LeaveField();
}

bool TIntEdit::TextAccepted() const
{
    // The leaving rule is tried on a scratch string, so asking changes neither the text nor the
    // focus.
    QString shown;
    return isReadOnly() || LeaveText(shown);
}

bool TIntEdit::LeaveField()
{
    QString shown;
    if (LeaveText(shown)) {
        setText(shown);
        RememberShown();
        emit left();
        return true;
    }
    // Saved first because RestoreShown overwrites the text and the message still has to quote it.
    const QString typed = text();
    RestoreShown();
    emit restored();
    platform::ShowError(m_kind == Kind::Real && RealTextOutOfRange(typed) ? OutOfRangeText(typed)
                                                                          : InvalidNumberText(typed));
    setFocus(Qt::OtherFocusReason);
    return false;
}

// ---------------------------------------------------------------- TRealEdit

TRealEdit::TRealEdit(QWidget* parent) : TIntEdit(Kind::Real, parent)
{
    m_allowed += QLatin1Char(',');
    // Without tracking, move events arrive only while a button is held, and the hand cursor would
    // not appear when hovering over the marker.
    setMouseTracking(true);
    UpdateMargins();
    // A typed value no longer stems from a formula.
    connect(this, &QLineEdit::textEdited, this, [this] { m_formula.clear(); });
}

Extended TRealEdit::GetValue()
{
    if (text().isEmpty())
        setText(ZeroText());
    return ReadRealText(text(), Decimals()).value_or(0);
}

void TRealEdit::SetValue(Extended value)
{
    // The colour follows the rounded value: with two decimals, -0.001 shows as zero and is not
    // red. The formula is cleared before RememberShown so that the remembered state has none
    // either.
    const Extended rounded = RoundToDecimals(value, Decimals());
    setText(ShowReal(rounded, Decimals()));
    ShowNegative(rounded < 0);
    m_formula.clear();
    RememberShown();
}

void TRealEdit::RememberShown()
{
    TIntEdit::RememberShown();
    m_shownFormula = m_formula;
}

void TRealEdit::RestoreShown()
{
    TIntEdit::RestoreShown();
    m_formula = m_shownFormula;
}

QString TRealEdit::GetFormulaText()
{
    return m_formula.isEmpty() ? GeneralText(GetValue()) : m_formula;
}

void TRealEdit::SetEnableParser(bool enabled)
{
    m_parser = enabled;
    UpdateMargins();
    update();
}

bool TRealEdit::ReadTyped(Extended& value) const
{
    const std::optional<Extended> v = ReadRealText(text(), Decimals());
    if (v)
        value = *v;
    return v.has_value();
}

bool TRealEdit::LeaveText(QString& text) const
{
    const std::optional<Extended> v = ReadRealText(this->text(), Decimals());
    if (v)
        text = ShowReal(*v, Decimals());
    return v.has_value();
}

QString TRealEdit::ZeroText() const
{
    return ShowReal(0, Decimals());
}

QRect TRealEdit::MarkerRect() const
{
    // The marker sits opposite the text: at x 2 in a right-aligned field, otherwise at 93 in a
    // field 100 wide, which is 100 less 5 for its size and 2 for the gap.
    const int x = (alignment() & Qt::AlignRight) ? 2 : width() - kMarkerSize - 2;
    return QRect(x, 2, kMarkerSize, kMarkerSize);
}

void TRealEdit::UpdateMargins()
{
    setTextMargins(0, 0, EnableParser() ? kMarkerMargin : 0, 0);
}

void TRealEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!EnableParser())
        return;
    QPainter painter(this);
    // Without the focus the square takes the background colour and so disappears.
    painter.fillRect(MarkerRect(), m_focused ? kMarkerColour : palette().color(QPalette::Base));
}

void TRealEdit::focusInEvent(QFocusEvent* event)
{
    TIntEdit::focusInEvent(event);
    m_focused = true;
    update();
}

void TRealEdit::focusOutEvent(QFocusEvent* event)
{
    // Cleared before the base handler, because that may refuse the text and set the focus back;
    // clearing it afterwards would undo the flag focusInEvent has just set.
    m_focused = false;
    unsetCursor();
    TIntEdit::focusOutEvent(event);
    update();
}

void TRealEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (EnableParser() && m_focused && MarkerRect().contains(event->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    TIntEdit::mouseMoveEvent(event);
}

void TRealEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && EnableParser() && MarkerRect().contains(event->position().toPoint())) {
        event->accept();
        ShowCalculater();
        return;
    }
    TIntEdit::mousePressEvent(event);
}

void TRealEdit::changeEvent(QEvent* event)
{
    TIntEdit::changeEvent(event);
    // EnableParser depends on the read-only state, so the margin and the marker must follow a
    // change of it.
    if (event->type() == QEvent::ReadOnlyChange) {
        UpdateMargins();
        update();
    }
}

void TRealEdit::ShowCalculater()
{
    if (!EnableParser())
        return;
    QString formula = GetFormulaText();
    if (OnShowCalculater && !OnShowCalculater(*this, formula))
        return;
    TCalculater calculater;
    calculater.formula = formula;
    calculater.value = GetValue();
    if (!calculater.Execute(this))
        return;
    // Checked before the field is touched, so a result out of range leaves the text and the
    // formula as they were.
    if (!platform::FitsReal48(calculater.value)) {
        platform::ShowError(OutOfRangeText(GeneralText(calculater.value)));
        return;
    }
    // SetValue clears the formula and remembers that state, so the new formula is set after it and
    // RememberShown runs again to keep value and formula together for a later restore.
    SetValue(calculater.value);
    m_formula = calculater.GetText();
    RememberShown();
    emit calculated();
}

} // namespace model
