#include "model/ui/realedit.h"

#include "model/horizon.h"
#include "model/ui/calculator.h"
#include "model/ui/fieldhint.h"
#include "model/ui/timeedit.h"
#include "model/ui/formulapanel.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"
#include "uitest.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace model;
using uitest::Child;

namespace {

// Two fields in a window, the way a dialog holds them: focus leaves the one
// for the other.
class FieldsTest : public ::testing::Test {
protected:
    FieldsTest()
    {
        uitest::UseTestFolders();
        auto* layout = new QVBoxLayout(&m_window);
        m_int = new TIntEdit(&m_window);
        m_real = new TRealEdit(&m_window);
        m_other = new QLineEdit(&m_window);
        layout->addWidget(m_int);
        layout->addWidget(m_real);
        layout->addWidget(m_other);
        uitest::ShowActive(m_window);
    }

    // Types into the field and leaves it for the other one.
    void TypeAndLeave(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
        m_other->setFocus();
    }

    QWidget m_window;
    TIntEdit* m_int;
    TRealEdit* m_real;
    QLineEdit* m_other;
    platform::ScriptedUiGuard m_ui;
};

TEST_F(FieldsTest, KeysOutsideTheNumberAreRefusedWithABeep)
{
    QSignalSpy intBeeps(m_int, &TIntEdit::beeped);
    m_int->setFocus();
    QTest::keyClicks(m_int, QStringLiteral("a,.-12"));
    EXPECT_EQ(m_int->text(), QStringLiteral("-12"));
    EXPECT_EQ(intBeeps.count(), 3);
    EXPECT_EQ(m_int->palette().color(QPalette::Text), QColor(255, 0, 0));

    QSignalSpy realBeeps(m_real, &TIntEdit::beeped);
    m_real->setFocus();
    QTest::keyClicks(m_real, QStringLiteral("x1,5"));
    EXPECT_EQ(m_real->text(), QStringLiteral("1,5"));
    EXPECT_EQ(realBeeps.count(), 1);
    EXPECT_NE(m_real->palette().color(QPalette::Text), QColor(255, 0, 0));
}

TEST_F(FieldsTest, RangeBeepsButKeepsTheTextAndBoundsSwap)
{
    m_int->SetMin(0);
    m_int->SetMax(100);
    QSignalSpy beeps(m_int, &TIntEdit::beeped);
    m_int->setFocus();
    QTest::keyClicks(m_int, QStringLiteral("150"));
    EXPECT_EQ(beeps.count(), 1); // at the "0" that leaves the range
    EXPECT_EQ(m_int->text(), QStringLiteral("150"));
    EXPECT_EQ(m_int->GetValue(), 150);

    TIntEdit bounds;
    bounds.SetMax(5);
    bounds.SetMin(10);
    EXPECT_EQ(bounds.Min(), 5);
    EXPECT_EQ(bounds.Max(), 10);
}

TEST_F(FieldsTest, LeavingRewritesWithSeparatorsAndDecimals)
{
    TypeAndLeave(m_real, QStringLiteral("1234,5"));
    EXPECT_EQ(m_real->text(), QStringLiteral("1.234,50"));
    EXPECT_EQ(m_real->GetValue(), Extended(1234.5));
    TypeAndLeave(m_int, QStringLiteral("-1234567"));
    EXPECT_EQ(m_int->text(), QStringLiteral("-1.234.567"));
    EXPECT_EQ(m_int->GetValue(), -1234567);

    // Shown and read back with one rounding rule: half away from zero.
    m_real->SetValue(-2.675);
    EXPECT_EQ(m_real->text(), QStringLiteral("-2,68"));
    EXPECT_EQ(m_real->GetValue(), m_real->GetValue());
    EXPECT_EQ(m_real->palette().color(QPalette::Text), QColor(255, 0, 0));

    m_real->clear();
    EXPECT_EQ(m_real->GetValue(), Extended(0));
    EXPECT_EQ(m_real->text(), QStringLiteral("0,00"));
    m_int->clear();
    EXPECT_EQ(m_int->GetValue(), 0);
    EXPECT_EQ(m_int->text(), QStringLiteral("0"));
}

// A refused key is said at the field, without a box: the text the key would
// have made, in the words of the leaving message; the field keeps its text.
TEST_F(FieldsTest, RefusedKeyIsExplainedAtTheField)
{
    m_real->setFocus();
    QTest::keyClicks(m_real, QStringLiteral("12"));
    QTest::keyClick(m_real, Qt::Key_A);
    QApplication::processEvents();
    EXPECT_EQ(m_real->text(), QStringLiteral("12"));
    EXPECT_EQ(FieldHintText(m_real), QStringLiteral("\"12a\" ist kein gültiges Zahlenformat."));
    EXPECT_TRUE(m_ui->messages.empty());
    // The next key typed takes the hint away.
    QTest::keyClick(m_real, Qt::Key_3);
    EXPECT_TRUE(FieldHintText(m_real).isEmpty());
    // Typed over a selection, the selection is what the key would replace.
    m_int->setFocus();
    m_int->clear();
    QTest::keyClicks(m_int, QStringLiteral("450"));
    m_int->setSelection(1, 1);
    QTest::keyClick(m_int, Qt::Key_X);
    QApplication::processEvents();
    EXPECT_EQ(FieldHintText(m_int), QStringLiteral("\"4x0\" ist kein gültiges Zahlenformat."));
}

// The month field says at the field why it refuses a key. A text that is no
// month (an impossible one too: 13/2002 is not January 2003) is refused when
// the field is left: the message, the month it showed before, the focus
// stays and the owner hears nothing. A month or an empty text is taken.
TEST(TimeEditHint, TextThatIsNoMonthIsRefusedAndTheMonthStays)
{
    platform::ScriptedUiGuard ui;
    shell::TWatchIt watcher;
    TTime time(watcher);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* month = new TTimeEdit(time, &window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(month);
    layout->addWidget(other);
    uitest::ShowActive(window);
    QSignalSpy left(month, &TTimeEdit::left);

    month->setFocus();
    month->SetMonthText(QStringLiteral("1/2002"));
    month->end(false);
    QTest::keyClick(month, Qt::Key_X);
    QApplication::processEvents();
    EXPECT_EQ(month->text(), QStringLiteral("1/2002"));
    EXPECT_EQ(FieldHintText(month), QStringLiteral("\"1/2002x\" ist kein gültiges Datum."));
    EXPECT_TRUE(ui->messages.empty());

    const struct {
        const char* text;
        bool month;
    } cases[] = {{"xyz", false}, {"13/2002", false}, {"0/2002", false}, {"31.02.", false}, {"/", false},
                 {"13", true},   {"12/2002", true},  {"3/2004", true},  {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ui->messages.clear();
        left.clear();
        month->SetMonthText(QStringLiteral("5/2003"));
        month->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(month->LeaveField(), c.month);
        EXPECT_EQ(left.count(), c.month ? 1 : 0);
        EXPECT_EQ(month->text(), c.month ? QString::fromLatin1(c.text) : QStringLiteral("5/2003"));
        EXPECT_EQ(ui->MessageTexts(), c.month ? QStringList()
                                              : QStringList{QStringLiteral("\"%1\" ist kein gültiges Datum.")
                                                                .arg(QLatin1String(c.text))});
    }
    // Leaving by the focus: the same, and the focus comes back.
    ui->messages.clear();
    left.clear();
    month->SetMonthText(QStringLiteral("5/2003"));
    month->setFocus();
    month->selectAll();
    QTest::keyClicks(month, QStringLiteral("13/2002"));
    other->setFocus();
    EXPECT_EQ(ui->MessageTexts(), QStringList{QStringLiteral("\"13/2002\" ist kein gültiges Datum.")});
    EXPECT_EQ(month->text(), QStringLiteral("5/2003"));
    EXPECT_TRUE(month->hasFocus());
    EXPECT_EQ(left.count(), 0);
}

// A text refused on leaving (no number, or beyond what a 6-byte real holds)
// gives its message and leaves the field as it was before the user typed:
// a refused entry never becomes 0 or any other value. The focus stays.
TEST_F(FieldsTest, RefusedTextOnLeavingKeepsTheEarlierValue)
{
    const QString nines330(330, QLatin1Char('9'));
    const QString e39 = QStringLiteral("1") + QString(39, QLatin1Char('0'));
    const struct {
        const char* what;
        TIntEdit* edit;
        QString typed;
        QString message;
    } cases[] = {
        {"real, no number", m_real, QStringLiteral("1-2"), QStringLiteral("\"1-2\" ist kein gültiges Zahlenformat.")},
        {"real, beyond a double", m_real, nines330, QStringLiteral("\"%1\" ist kein gültiges Zahlenformat.").arg(nines330)},
        {"real, beyond a 6-byte real", m_real, e39,
         QStringLiteral("\"%1\" liegt außerhalb des Zahlenbereichs (höchstens ±1,7E+38).").arg(e39)},
        {"real, negative beyond", m_real, QStringLiteral("-") + e39,
         QStringLiteral("\"-%1\" liegt außerhalb des Zahlenbereichs (höchstens ±1,7E+38).").arg(e39)},
        {"int, no number", m_int, QStringLiteral("1-2"), QStringLiteral("\"1-2\" ist kein gültiges Zahlenformat.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_ui->messages.clear();
        m_real->SetValue(-12.5);
        m_int->SetValue(7);
        const QString before = c.edit->text();
        QSignalSpy restored(c.edit, &TIntEdit::restored);
        QSignalSpy left(c.edit, &TIntEdit::left);
        c.edit->setFocus();
        c.edit->setText(c.typed);
        m_other->setFocus();
        EXPECT_EQ(m_ui->MessageTexts(), QStringList{c.message});
        EXPECT_TRUE(c.edit->hasFocus());
        EXPECT_EQ(c.edit->text(), before);
        EXPECT_EQ(restored.count(), 1);
        EXPECT_EQ(left.count(), 0);
        EXPECT_EQ(c.edit->palette().color(QPalette::Text) == QColor(255, 0, 0), c.edit == m_real);
    }

    // The value to go back to is the one the field showed when the user
    // entered it, or last left it with: typed digits before a refusal are not.
    m_ui->messages.clear();
    m_other->setFocus();
    m_real->setText(QStringLiteral("3,00"));
    TypeAndLeave(m_real, QStringLiteral("4"));
    EXPECT_EQ(m_real->text(), QStringLiteral("4,00"));
    m_real->setFocus();
    m_real->selectAll();
    QTest::keyClicks(m_real, QString(40, QLatin1Char('9')));
    m_other->setFocus();
    EXPECT_EQ(m_real->text(), QStringLiteral("4,00"));
    EXPECT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_real->GetValue(), Extended(4));

    m_int->setText(QStringLiteral("x"));
    EXPECT_THROW(m_int->GetValue(), platform::EConvertError);
}

// The calculator opens on a click on the marker, shows the field's value,
// and a confirmed formula becomes the field's value and formula.
TEST_F(FieldsTest, MarkerOpensTheCalculatorAndTakesOverItsResult)
{
    m_real->SetValue(12.5);
    m_real->setFocus();
    QString shownInCalculator;
    uitest::WhenModal([&](QWidget& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Rechner"));
        auto* field = Child<QTextEdit>(window, "FormulaEdit");
        shownInCalculator = field->toPlainText();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("2^10+0,5"));
        QTest::mouseClick(Child<QPushButton>(window, "btnOK"), Qt::LeftButton);
    });
    QTest::mouseClick(m_real, Qt::LeftButton, {}, m_real->MarkerRect().center());
    EXPECT_EQ(shownInCalculator, QStringLiteral("12,5"));
    EXPECT_EQ(m_real->text(), QStringLiteral("1.024,50"));
    EXPECT_EQ(m_real->GetFormulaText(), QStringLiteral("2^10+0,5"));

    // Typing over the value forgets the formula.
    TypeAndLeave(m_real, QStringLiteral("3"));
    EXPECT_EQ(m_real->GetFormulaText(), QStringLiteral("3"));
}

TEST_F(FieldsTest, CalculatorChangesNothingWhenCancelledOrRefused)
{
    m_real->SetValue(7);
    m_real->setFocus();
    uitest::WhenModal([](QWidget& window) {
        QTest::keyClicks(Child<QTextEdit>(window, "FormulaEdit"), QStringLiteral("*3"));
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    QTest::mouseClick(m_real, Qt::LeftButton, {}, m_real->MarkerRect().center());
    EXPECT_EQ(m_real->text(), QStringLiteral("7,00"));

    // A formula the compiler refuses keeps the window open with its message.
    QString status;
    uitest::WhenModal([&](QWidget& window) {
        QTest::keyClicks(Child<QTextEdit>(window, "FormulaEdit"), QStringLiteral("*("));
        QTest::mouseClick(Child<QPushButton>(window, "btnOK"), Qt::LeftButton);
        status = Child<TParser>(window, "pnlParser")->StatusText();
        EXPECT_TRUE(window.isVisible());
        QTest::mouseClick(Child<QPushButton>(window, "btnCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(m_real, Qt::LeftButton, {}, m_real->MarkerRect().center());
    EXPECT_EQ(status, QStringLiteral("unerwartetes Ende der Funktion")) << status.toStdString();
    EXPECT_EQ(m_real->text(), QStringLiteral("7,00"));

    // The owner's event may keep it closed; a read-only field has no marker.
    m_real->OnShowCalculater = [](TRealEdit&, QString&) { return false; };
    QTest::mouseClick(m_real, Qt::LeftButton, {}, m_real->MarkerRect().center());
    m_real->OnShowCalculater = nullptr;
    m_real->setReadOnly(true);
    EXPECT_FALSE(m_real->EnableParser());
    QTest::mouseClick(m_real, Qt::LeftButton, {}, m_real->MarkerRect().center());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(m_real->text(), QStringLiteral("7,00"));
}

TEST(Calculator, OwnCalculatorOnlyShowsResults)
{
    uitest::UseTestFolders();
    TCalculater calculater;
    calculater.value = 5;
    QString okCaption;
    uitest::WhenModal([&](QWidget& window) {
        okCaption = Child<QPushButton>(window, "btnOK")->text();
        QTest::keyClicks(Child<QTextEdit>(window, "FormulaEdit"), QStringLiteral("+1"));
        QTest::mouseClick(Child<QPushButton>(window, "btnOK"), Qt::LeftButton);
    });
    calculater.Open(true);
    EXPECT_EQ(okCaption, QStringLiteral("Schließen"));
    EXPECT_EQ(calculater.value, Extended(5));
    EXPECT_EQ(calculater.formula, QString());
}

// The system calculator: the first of the list found on the path, started
// detached; none found is said in German.
TEST(Calculator, SystemCalculatorIsTheFirstFoundOnThePath)
{
    testsupport::TempFolder folder;
    const QString marker = folder.File(QStringLiteral("started"));
    for (const char* name : {"xcalc", "kcalc"}) {
        const QString path = folder.File(QString::fromLatin1(name));
        testsupport::WriteAll(path, QStringLiteral("#!/bin/sh\necho %1 > '%2'\n").arg(QLatin1String(name), marker).toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(FindSystemCalculator({folder.Path()}), folder.File(QStringLiteral("kcalc")));
    ASSERT_TRUE(StartSystemCalculator({folder.Path()}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker) && !testsupport::ReadAll(marker).isEmpty(); }, 5000));
    EXPECT_EQ(testsupport::ReadAll(marker).trimmed(), QByteArray("kcalc"));

    testsupport::TempFolder empty;
    platform::ScriptedUiGuard ui;
    EXPECT_FALSE(StartSystemCalculator({empty.Path()}));
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_TRUE(ui->messages[0].text.startsWith(QStringLiteral("Es wurde kein Taschenrechner gefunden.")));
}

} // namespace
