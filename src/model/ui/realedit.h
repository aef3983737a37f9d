#pragma once
// The numeric edit fields of the input dialogs: TIntEdit for whole numbers
// and TRealEdit for real numbers. Both refuse keys that cannot belong to a
// number (with a beep and a hint at the field naming the text refused), beep while the typed value lies outside an active
// range (the text stays as typed), colour negative values red and rewrite
// their text with thousands separators when the user leaves them. Reading and
// showing follow model/numberentry.h, so what a field shows is what it
// answers.
//
// A text refused on leaving (no number, or a number beyond what the project
// file's 6-byte reals hold) gives its message and the field shows again what
// it showed before the user typed: the value set last, or the one it had
// when the user entered it. So a refused entry never becomes a value.
//
// A TRealEdit with the formula entry enabled shows a small marker in its top
// corner: green while the field has the focus. A left click on it opens the
// calculator (calculator.h) on the field's formula or value; its confirmed
// result becomes the field's value and its formula is kept with it.

#include "platform/realformats.h"

#include <QLineEdit>
#include <QString>

#include <cstdint>
#include <functional>

namespace model {

using platform::Extended;

class TIntEdit : public QLineEdit {
    Q_OBJECT

public:
    enum class Kind { Integer = 1, Real = 2 };

    explicit TIntEdit(QWidget* parent = nullptr);

    // The text as a whole number. An empty text first becomes "0" in the
    // field; a text that is no whole number raises EConvertError.
    std::int32_t GetValue();
    // Shows the value with thousands separators; red when negative.
    void SetValue(std::int32_t value);

    // Setting one bound beyond the other swaps them; the range is active
    // while the bounds differ.
    std::int32_t Min() const { return m_min; }
    std::int32_t Max() const { return m_max; }
    void SetMin(std::int32_t value);
    void SetMax(std::int32_t value);
    bool RangeActive() const { return m_min != m_max; }

    Kind GetKind() const { return m_kind; }
    int Decimals() const { return m_decimals; }
    // The rule of leaving the field: the text is rewritten with separators
    // and left() emitted; a text that is no number, or one out of the 6-byte
    // reals' range, shows the field's earlier text again (restored()), gives
    // the message and keeps the focus (false).
    Q_INVOKABLE bool LeaveField();
    // Whether leaving the field now would take its text (always on a
    // read-only field). A dialog asks it before Enter presses its OK.
    Q_INVOKABLE bool TextAccepted() const;

    // True when the character may be typed into the field.
    bool IsAllowed(QChar c) const;

    // A field that stands as a cell of a grid of values. Escape while the
    // user has typed into it ends that edit only: the field shows again what
    // it showed before (restored()) and the dialog stays open. Escape with
    // nothing typed goes on to the dialog, which cancels.
    void SetGridCell(bool on) { m_gridCell = on; }

signals:
    // Each refusal and each range warning, together with the system's beep.
    void beeped();
    // The user left the field and its text was rewritten as a number (an
    // invalid text gives the message instead and keeps the focus).
    void left();
    // A refused or abandoned text was replaced by the field's earlier one; an
    // owner that took the typed digits along as they came takes that value
    // back.
    void restored();

protected:
    TIntEdit(Kind kind, QWidget* parent);

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // What a refused text gives way to: the shown text (and in a real field
    // its formula), taken when a value is set, the field is entered or left.
    virtual void RememberShown();
    virtual void RestoreShown();

    // The value of the text as typed, for the range and the colour; false
    // when the text is no number.
    virtual bool ReadTyped(Extended& value) const;
    // The text of the leaving rule: the value with separators, or false.
    virtual bool LeaveText(QString& text) const;
    // The text a field shows for 0.
    virtual QString ZeroText() const;

    void Beep();
    void ShowNegative(bool negative);

    QString m_allowed;

private:
    QString m_shownText;
    Kind m_kind;
    int m_decimals;
    std::int32_t m_min = 0;
    std::int32_t m_max = 0;
    bool m_gridCell = false;
};

class TRealEdit : public TIntEdit {
    Q_OBJECT

public:
    // Asked before the calculator opens, with the field and its formula text
    // (which the event may change); false keeps it closed.
    using ShowCalculaterEvent = std::function<bool(TRealEdit& sender, QString& formulaText)>;

    explicit TRealEdit(QWidget* parent = nullptr);

    // The text as a value rounded to the field's decimals; 0 when the text is
    // no number. An empty text first becomes 0 with the decimals in the field.
    Extended GetValue();
    // Shows the value rounded, with separators and the field's decimals; red
    // when negative. The value no longer stems from a formula.
    void SetValue(Extended value);

    // The formula that produced the value, or the value in general format.
    QString GetFormulaText();
    void SetFormulaText(const QString& formula) { m_formula = formula; }

    // True only while set and the field is not read-only.
    bool EnableParser() const { return m_parser && !isReadOnly(); }
    void SetEnableParser(bool enabled);

    ShowCalculaterEvent OnShowCalculater;

signals:
    // The calculator's result became the field's value.
    void calculated();

public:

    // The marker's square in widget coordinates.
    QRect MarkerRect() const;
    // What a click on the marker does: asks OnShowCalculater, runs the
    // calculator and takes over its confirmed result.
    void ShowCalculater();

protected:
    bool ReadTyped(Extended& value) const override;
    bool LeaveText(QString& text) const override;
    QString ZeroText() const override;
    void RememberShown() override;
    void RestoreShown() override;

    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateMargins();

    bool m_parser = true;
    bool m_focused = false;
    QString m_formula;
    QString m_shownFormula;
};

} // namespace model
