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
// the field that says so.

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
    // Emits left(), as leaving the field does. A text that is no month is
    // said to be none at the field, without a box (its owner puts the month
    // back); answers false for it. An empty text counts as a month.
    bool LeaveField();

signals:
    void beeped();
    // The user left the field.
    void left();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    const TTime& Horizon() const;

    int m_period = 0;
    const TTime* m_horizon = nullptr;
};

} // namespace model
