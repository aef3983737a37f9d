/*
 * Provides the formula entry panel: a text field, twelve operator buttons, a check button and a
 * status line. The user sees names in square brackets, while SetFormula and GetFormula convert to
 * and from the stored form with ids through the OnIdToName and OnNameToId hooks. Any edit runs
 * EditChange, which limits the length, withdraws an earlier check and recolours the references.
 * CheckClick checks the text and reports in the status line. The flag m_updating marks the panel's
 * own changes to the field, so that EditChange does not answer them.
 */
#include "model/ui/formulapanel.h"

#include "platform/errors.h"
#include "platform/numberformat.h"
#include "platform/uiservices.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace model {
namespace {

struct OperatorButton {
    const char* caption;
    const char* hint;
    // What goes into the field, which may differ from the caption: "÷" inserts "/", and the
    // functions come with T as their argument.
    const char* inserted;
};

// In tag order 1 to 12.
const OperatorButton kOperators[] = {
    {"+", "Addition", "+"},
    {"-", "Subtraktion", "-"},
    {"÷", "Division", "/"},
    {"*", "Multiplikation", "*"},
    {"(", "Klammerausdruck öffnen", "("},
    {")", "Klammerausdruck schließen", ")"},
    {"x^y", "Potenzfunktion", "^"},
    {"sqrt", "Quadratwurzel", "SQRT(T)"},
    {"exp", "Exponentialfunktion", "EXP(T)"},
    {"log", "dekadischer Logarithmus (zur Basis 10)", "LOG(T)"},
    {"ln", "natürlicher Logarithmus (zur Basis e)", "LN(T)"},
    {"abs", "Betragsfunktion", "ABS(T)"},
};

constexpr int kOperatorWidth = 50;

} // namespace

TParser::TParser(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TParser"));
    m_field = new QTextEdit(this);
    m_field->setObjectName(QStringLiteral("FormulaEdit"));
    m_field->setAcceptRichText(false);
    m_field->setTabChangesFocus(true);
    m_field->setFont(QFont(QStringLiteral("Arial"), 20));
    m_field->setMinimumSize(300, 90);

    m_checkButton = new QToolButton(this);
    m_checkButton->setObjectName(QStringLiteral("btnCheck"));
    m_checkButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_checkButton->setFixedSize(60, 50);
    // Sets the button's first text and icon, so the button must already exist.
    SetChecked(false);

    auto* buttons = new QGridLayout;
    buttons->setHorizontalSpacing(5);
    buttons->setVerticalSpacing(5);
    for (int tag = 1; tag <= 12; ++tag) {
        const OperatorButton& op = kOperators[tag - 1];
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("btnOp%1").arg(tag));
        button->setText(QString::fromUtf8(op.caption));
        button->setToolTip(QString::fromUtf8(op.hint));
        button->setFixedSize(kOperatorWidth, 30);
        button->setFocusPolicy(Qt::NoFocus); // the caret stays in the field
        const QString inserted = QString::fromUtf8(op.inserted);
        connect(button, &QToolButton::clicked, this, [this, inserted] { InsertText(inserted); });
        // Four to a row: tag 5 goes to row 1, column 0, and tag 12 to row 2, column 3.
        buttons->addWidget(button, (tag - 1) / 4, (tag - 1) % 4);
    }
    // The empty column 4 takes the spare width and pushes the check button, which spans all three
    // rows, to the right edge.
    buttons->setColumnStretch(4, 1);
    buttons->addWidget(m_checkButton, 0, 5, 3, 1, Qt::AlignRight | Qt::AlignVCenter);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLine"));
    m_status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_status->setMinimumHeight(25);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(m_field, 1);
    layout->addLayout(buttons);
    layout->addSpacing(5);
    layout->addWidget(m_status);
    setTabOrder(m_field, m_checkButton);

    connect(m_checkButton, &QToolButton::clicked, this, &TParser::CheckClick);
    // Connected only now, because EditChange uses the check button and the status line.
    connect(m_field, &QTextEdit::textChanged, this, &TParser::EditChange);
    m_field->installEventFilter(this);
}

bool TParser::eventFilter(QObject* watched, QEvent* event)
{
    // A formula is one line: Enter belongs to the dialog (its default button).
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Passed on to the window by hand; a panel that is its own window would only send the
            // key to itself. Either way the field never gets it and no line break arises.
            if (window() != this)
                QCoreApplication::sendEvent(window(), event);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TParser::SetFormula(const QString& formula)
{
    // Keeps EditChange quiet, so the colouring has to be called explicitly below.
    m_updating = true;
    m_field->setPlainText(FormulaToText(formula, OnIdToName).left(kMaxFormulaText));
    m_field->moveCursor(QTextCursor::End);
    m_updating = false;
    ColourReferences();
}

QString TParser::GetFormula()
{
    const TFormulaText converted = TextToFormula(m_field->toPlainText(), OnNameToId);
    // Also renews the list of referenced names, so reading the formula is not free of side
    // effects.
    m_referencedNames = converted.names;
    return converted.formula;
}

bool TParser::CheckFormula(QString& formulaOrMessage)
{
    // The one parameter carries the converted formula on success and the message on failure. The
    // error position is stored only on failure.
    const TFormulaText checked = CheckFormulaText(m_field->toPlainText(), OnNameToId);
    m_referencedNames = checked.names;
    if (checked.ok) {
        formulaOrMessage = checked.formula;
        return true;
    }
    m_errorPosition = checked.errorPosition;
    formulaOrMessage = checked.message;
    return false;
}

Extended TParser::GetValue()
{
    // Without result display the formula is not evaluated and the value is 0. Otherwise evaluation
    // may throw, which CheckClick catches.
    return m_showResult ? FormulaFirstValue(GetFormula()) : 0;
}

void TParser::InsertReference(const QString& name)
{
    // The name "Umsatz" becomes "[Umsatz](T)"; the brackets are what ColourReferences looks for.
    InsertText(QLatin1Char('[') + name + QStringLiteral("](T)"));
}

void TParser::InsertText(const QString& text)
{
    // Replaces a selection, if there is one, and counts as an edit, so an earlier check is
    // withdrawn.
    m_field->insertPlainText(text);
    m_field->setFocus();
}

void TParser::SetStatusText(const QString& text)
{
    m_status->setText(text);
}

QString TParser::StatusText() const
{
    return m_status->text();
}

int TParser::GetTextLength() const
{
    return static_cast<int>(m_field->toPlainText().size());
}

void TParser::SetChecked(bool checked)
{
    m_checked = checked;
    m_checkButton->setText(checked ? QStringLiteral("OK") : QStringLiteral("Prüfen"));
    m_checkButton->setIcon(style()->standardIcon(checked ? QStyle::SP_DialogApplyButton
                                                         : QStyle::SP_MessageBoxQuestion));
}

void TParser::CheckClick()
{
    QString result;
    try {
        if (!CheckFormula(result)) {
            SetStatusText(result);
            QTextCursor cursor = m_field->textCursor();
            // Limited to the text length, since a cursor cannot be set beyond the end.
            cursor.setPosition(std::min(m_errorPosition, GetTextLength()));
            m_field->setTextCursor(cursor);
            m_field->setFocus();
            return;
        }
        QString status = kMsgNoErrors;
        if (m_showResult)
            status = kMsgResult + platform::FormatNumber(GetValue(), 4);
        SetChecked(true);
        SetStatusText(status);
    } catch (const platform::Exception& e) {
        // An id that is no whole number, a number beyond the range, a square
        // root of a negative number: the platform's message.
        SetStatusText(e.Message());
        platform::ShowError(e.Message());
    }
}

void TParser::EditChange()
{
    if (m_updating)
        return;
    const QString text = m_field->toPlainText();
    if (text.size() > kMaxFormulaText) {
        // The field holds as much as the record keeps; the surplus goes.
        m_updating = true;
        QTextCursor cursor = m_field->textCursor();
        // setPlainText puts the caret back to the start; it is restored where it was, or at the
        // new end if it stood in the surplus.
        const int caret = std::min(cursor.position(), kMaxFormulaText);
        m_field->setPlainText(text.left(kMaxFormulaText));
        cursor = m_field->textCursor();
        cursor.setPosition(caret);
        m_field->setTextCursor(cursor);
        m_updating = false;
    }
    if (m_checked)
        SetChecked(false);
    // Counted after the cut, so the number shown never exceeds the limit.
    SetStatusText(kMsgCharCount + QString::number(GetTextLength()));
    ColourReferences();
}

void TParser::ColourReferences()
{
    // Applying a format also emits textChanged; without the flag, EditChange would call this
    // method again without end. The flag is cleared at the end, so callers run this as their last
    // step.
    m_updating = true;
    const QString text = m_field->toPlainText();
    QTextCursor cursor(m_field->document());
    QTextCharFormat black;
    black.setForeground(Qt::black);
    // Everything turns black first, otherwise text whose bracket was deleted would stay red.
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(black);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    qsizetype open = text.indexOf(QLatin1Char('['));
    while (open >= 0) {
        const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
        // A bracket not yet closed stays black while the user is still typing the name.
        if (close < 0)
            break;
        cursor.setPosition(static_cast<int>(open));
        // The end of a selection is exclusive, hence + 1 to include the "]". In "[A](T)+[B](T)"
        // positions 0 to 2 turn red, then the search goes on at 3 and finds the next "[" at 7.
        cursor.setPosition(static_cast<int>(close) + 1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(red);
        open = text.indexOf(QLatin1Char('['), close + 1);
    }
    m_updating = false;
}

} // namespace model
