#pragma once
// The formula entry panel TParser: a text field in which references to other
// items stand as their names in square brackets (coloured red), twelve
// operator buttons, the check button and a status line. It converts between
// the field's text and the stored formula through its owner's two name
// events and checks a formula with the compiler (model/formulatext.h); with
// ShowResult a successful check also shows the formula's value.
//
// The owner sets the events and the formula before showing its dialog and
// reads GetFormula when the dialog is confirmed, after a successful
// CheckFormula where it needs one.

#include "model/formulatext.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QTextEdit;
class QToolButton;

namespace model {

class TParser : public QWidget {
    Q_OBJECT

public:
    explicit TParser(QWidget* parent = nullptr);

    // Shows a stored formula; with OnIdToName every "#" id "#" shows as
    // "[" + name + "]".
    void SetFormula(const QString& formula);
    // The stored form of the field's text (formulatext.h: TextToFormula);
    // fills ReferencedNames.
    QString GetFormula();
    // True and the stored formula, or false and the message; the error
    // position is kept. The compiler's exceptions pass to the caller.
    bool CheckFormula(QString& formulaOrMessage);
    // With ShowResult the value of GetFormula at period index 0 (references
    // read 0); otherwise 0.
    Extended GetValue();
    // Inserts "[" + name + "](T)" at the caret.
    void InsertReference(const QString& name);

    void SetStatusText(const QString& text);
    QString StatusText() const;
    void SetShowResult(bool flag) { m_showResult = flag; }
    bool ShowResult() const { return m_showResult; }
    int GetTextLength() const;
    int ErrorPosition() const { return m_errorPosition; }
    const QStringList& ReferencedNames() const { return m_referencedNames; }
    // True after a successful check until the text changes.
    bool Checked() const { return m_checked; }

    // The check button's handler.
    void CheckClick();

    NameToIdEvent OnNameToId;
    IdToNameEvent OnIdToName;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EditChange();
    void ColourReferences();
    void InsertText(const QString& text);
    void SetChecked(bool checked);

    QTextEdit* m_field = nullptr;
    QToolButton* m_checkButton = nullptr;
    QLabel* m_status = nullptr;
    bool m_showResult = false;
    bool m_checked = false;
    bool m_updating = false;
    int m_errorPosition = 0;
    QStringList m_referencedNames;
};

} // namespace model
