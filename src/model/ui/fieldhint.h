#pragma once
// Says at a field, without a modal box, why it refused or reset what was
// typed: a small balloon just below the field. It goes after a few seconds,
// at the next key pressed anywhere, and when the field's window hides or
// moves. A tool tip would not do: the mouse release of the very click that
// left the field takes a tool tip away at once.

#include <QString>

class QLineEdit;
class QWidget;

namespace model {

void ShowFieldHint(QWidget* field, const QString& text);
// The text of the balloon showing at the field; empty while none shows.
QString FieldHintText(const QWidget* field);
// The words for a text that is no number, and for one that is no month.
QString InvalidNumberText(const QString& text);
QString InvalidMonthText(const QString& text);

// The field's text as it would read with typed in place of the selection, or
// inserted at the cursor: what a refused key would have made of it.
QString TextWith(const QLineEdit& field, const QString& typed);

} // namespace model
