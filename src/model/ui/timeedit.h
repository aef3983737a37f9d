#pragma once
// The month edit of every dialog that asks for a month: a short line for
// "M/YYYY" texts that remembers a period of the planning horizon. Page Up and
// Page Down step a year back and forth, Up and Down one period; the period is
// not limited to the horizon. A read-only edit does not step.
//
// The periods are those of the horizon the edit is given: the project's, or
// the one the horizon dialog edits.
//
// A key that cannot belong to a month is refused with a beep and a hint at
// the field that says so. A text that names no month (13/2002, 0/2002, a
// word) is refused on leaving: its message, the field shows its earlier
// month again and keeps the focus. A month is never rolled over into the
// next year.

#include <QLineEdit>

namespace model {

class TTime;

class TTimeEdit : public QLineEdit {
    Q_OBJECT

public:
    // horizon: the horizon whose periods the edit counts; it must outlive the
    // edit or be replaced first.
    explicit TTimeEdit(const TTime& horizon, QWidget* parent = nullptr);

    void SetHorizon(const TTime& horizon) { m_horizon = &horizon; }

    // Shows the text and remembers the period of its month.
    void SetMonthText(const QString& text);
    QString GetMonthText() const { return text(); }
    int Period() const { return m_period; }
    // Emits left(), as leaving the field does, and answers true. A text that
    // is no month gives the message "... ist kein gültiges Datum.", the field
    // shows the text it had when it was set or entered again, keeps the focus
    // and answers false, without left(). An empty text counts as a month.
    Q_INVOKABLE bool LeaveField();
    // Whether leaving the field now would take its text.
    Q_INVOKABLE bool TextAccepted() const;

signals:
    void beeped();
    // The user left the field.
    void left();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    const TTime& Horizon() const;

    int m_period = 0;
    // What a refused text gives way to.
    QString m_shownText;
    const TTime* m_horizon = nullptr;
};

} // namespace model
