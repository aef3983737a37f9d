/*
 * Drives the formula panel through its own widgets and compares what the user sees with what is
 * stored: names in square brackets in the field, ids between # signs in the formula. The fixture
 * installs the two lookup callbacks before any test sets or checks a formula, since references are
 * translated through them. The tests then type, click the check button and read back status text,
 * caret and button caption.
 */
#include "model/ui/formulapanel.h"

#include "uitest.h"

#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

using namespace model;
using uitest::Child;

namespace {

class PanelTest : public ::testing::Test {
protected:
    PanelTest()
    {
        // An unknown name gives -1, an unknown id an empty string; "Nirgends" below relies on the
        // former.
        m_panel.OnNameToId = [](const QString& name) {
            return name == QStringLiteral("GP : Satz") ? 4 : name == QStringLiteral("KT : Miete") ? 17 : -1;
        };
        m_panel.OnIdToName = [](std::int32_t id) {
            return id == 4 ? QStringLiteral("GP : Satz") : id == 17 ? QStringLiteral("KT : Miete") : QString();
        };
        m_field = Child<QTextEdit>(m_panel, "FormulaEdit");
        m_check = Child<QToolButton>(m_panel, "btnCheck");
        uitest::ShowActive(m_panel);
    }

    void Type(const QString& text)
    {
        m_field->setFocus();
        QTest::keyClicks(m_field, text);
    }

    int Caret() const { return m_field->textCursor().position(); }

    TParser m_panel;
    QTextEdit* m_field;
    QToolButton* m_check;
};

TEST_F(PanelTest, ShowsNamesAndStoresIdsWithReferencesInRed)
{
    m_panel.SetFormula(QStringLiteral("#17#(T)+#17#(T-1)*#4#(T)"));
    EXPECT_EQ(m_field->toPlainText(), QStringLiteral("[KT : Miete](T)+[KT : Miete](T-1)*[GP : Satz](T)"));
    EXPECT_EQ(m_panel.GetFormula(), QStringLiteral("#17#(T)+#17#(T-1)*#4#(T)"));
    EXPECT_EQ(m_panel.ReferencedNames(),
              (QStringList{QStringLiteral("KT : Miete"), QStringLiteral("KT : Miete"), QStringLiteral("GP : Satz")}));

    QTextCursor inside(m_field->document());
    // charFormat() describes the character before the cursor, so position 3 reads the "T" in
    // "[KT".
    inside.setPosition(3);
    EXPECT_EQ(inside.charFormat().foreground().color(), QColor(Qt::red));
    inside.setPosition(15); // "+" after "(T)"
    EXPECT_EQ(inside.charFormat().foreground().color(), QColor(Qt::black));
}

TEST_F(PanelTest, CheckFaultsPutTheCaretThereWithTheMessage)
{
    struct Case {
        const char* typed;
        const char* message;
        int caret;
    };
    // The caret is the zero-based index of the faulty character: the second "[" in "1+[GP : [" has
    // index 8. An undefined name is reported at its opening bracket, index 2 in the last case.
    const Case cases[] = {
        {"1+]2", "User-Funktion nicht geöffnet", 2},
        {"1+[GP : [", "User-Funktion bereits geöffnet", 8},
        {"3*[Nirgends](T)", "Undefinierte User-Funktion", 2},
    };
    for (const Case& c : cases) {
        m_field->clear();
        Type(QString::fromUtf8(c.typed));
        // From the end of the text, only the check can bring the caret to the expected index.
        m_field->moveCursor(QTextCursor::End);
        QTest::mouseClick(m_check, Qt::LeftButton);
        EXPECT_EQ(m_panel.StatusText(), QString::fromUtf8(c.message)) << c.typed;
        EXPECT_EQ(Caret(), c.caret) << c.typed;
        EXPECT_TRUE(m_field->hasFocus());
        EXPECT_EQ(m_check->text(), QStringLiteral("Prüfen"));
    }
}

TEST_F(PanelTest, SuccessfulCheckTurnsToOkUntilTheNextKey)
{
    Type(QStringLiteral("[GP : Satz](T)*2"));
    QTest::mouseClick(m_check, Qt::LeftButton);
    EXPECT_EQ(m_check->text(), QStringLiteral("OK"));
    EXPECT_EQ(m_panel.StatusText(), QStringLiteral("keine Fehler gefunden"));
    Type(QStringLiteral("1"));
    EXPECT_EQ(m_check->text(), QStringLiteral("Prüfen"));
    // 11 characters for the bracketed name, 3 for "(T)", 2 for "*2" and the new digit make 17.
    EXPECT_EQ(m_panel.StatusText(), QStringLiteral("Anzahl Zeichen : 17"));
}

TEST_F(PanelTest, ResultAndOperatorButtons)
{
    m_panel.SetShowResult(true);
    Type(QStringLiteral("2^10"));
    QTest::mouseClick(m_check, Qt::LeftButton);
    EXPECT_EQ(m_panel.StatusText(), QStringLiteral("Ergebnis : 1.024,0000"));

    // Every button inserts at the caret what the compiler reads.
    m_panel.SetShowResult(false);
    m_field->clear();
    Type(QStringLiteral("1"));
    // The tags follow the expected text from left to right, 4 standing for both "*". The operand 2
    // is typed between the brackets of tags 5 and 6.
    for (int tag : {1, 8, 3, 9, 4, 10, 2, 11, 4, 12, 7, 5, 6}) {
        QTest::mouseClick(Child<QToolButton>(m_panel, qPrintable(QStringLiteral("btnOp%1").arg(tag))), Qt::LeftButton);
        if (tag == 5)
            Type(QStringLiteral("2"));
    }
    EXPECT_EQ(m_field->toPlainText(), QStringLiteral("1+SQRT(T)/EXP(T)*LOG(T)-LN(T)*ABS(T)^(2)"));
    QTest::mouseClick(m_check, Qt::LeftButton);
    EXPECT_TRUE(m_panel.Checked()) << m_panel.StatusText().toStdString();
}

TEST_F(PanelTest, FieldHoldsAtMostTheRecordsLength)
{
    m_field->setPlainText(QString(999, QLatin1Char('1')));
    // setPlainText() leaves the caret at the start. Of the three digits typed next only one fits:
    // 999 + 1 = 1000.
    m_field->moveCursor(QTextCursor::End);
    Type(QStringLiteral("234"));
    EXPECT_EQ(m_panel.GetTextLength(), 1000);
    EXPECT_EQ(m_panel.StatusText(), QStringLiteral("Anzahl Zeichen : 1000"));
}

} // namespace
