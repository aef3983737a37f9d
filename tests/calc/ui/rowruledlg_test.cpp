/*
 * Exercises the dialog that computes a table row from a formula over other rows, with its options
 * for mode, cap, total flag and new row. The fixture owns a small table and hands the dialog a
 * plain pointer to it; a test fills the widgets, presses OK or Cancel and reads the table back.
 * Open comes first in each test's use of the dialog, since the helpers look up widgets in the one
 * opened last. Refused input is checked on both sides: the dialog stays open and the table is
 * unchanged.
 */
#include "calc/ui/rowruledlg.h"

#include "calc/kumufeld.h"
#include "model/ui/formulapanel.h"
#include "model/ui/realedit.h"
#include "platform/scriptedui.h"
#include "platform/ui/userwin.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <vector>

using namespace calc;

namespace {

// A free table of three columns:
//   1 "Umsatz [T€]"  1   2   3
//   2 "Kosten"      10  20  30
//   3 "Ergebnis"     0   0   0   (edited)
class RowRuleTest : public ::testing::Test {
protected:
    RowRuleTest()
    {
        QStandardPaths::setTestModeEnabled(true);
        platform::ui::TUserWin::SetAssistantEnabled(false);
        m_table = TKumuFeld::CreateSize(3, 3);
        const char* names[] = {"Umsatz [T€]", "Kosten", "Ergebnis"};
        for (int row = 1; row <= 3; ++row) {
            // Column 0 holds the caption; values start at column 1.
            m_table->SetText(row, 0, QString::fromUtf8(names[row - 1]));
            for (int column = 1; column <= 3; ++column)
                m_table->SetValue(row, column, row == 3 ? 0 : column * (row == 1 ? 1 : 10));
        }
    }
    // The switch is static, so it would stay off for later tests in the same process.
    ~RowRuleTest() override { platform::ui::TUserWin::SetAssistantEnabled(true); }

    // Replaces the previous dialog, so widget pointers and references from an earlier call are
    // dead afterwards. Row and table are set before the dialog is shown.
    TfrmTabCalc& Open(int row = 3)
    {
        m_dialog = std::make_unique<TfrmTabCalc>();
        m_dialog->SetRow(row);
        m_dialog->SetKumuFeld(m_table.get());
        m_dialog->show();
        return *m_dialog;
    }

    template <class T>
    T* Get(const char* name)
    {
        T* child = m_dialog->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Replaces whatever the field holds and leaves the cursor behind the text.
    void TypeFormula(const QString& text)
    {
        auto* field = Get<QTextEdit>("FormulaEdit");
        field->setFocus();
        field->clear();
        // Typed as a whole: the test keyboard knows no "€".
        field->insertPlainText(text);
    }

    void Ok() { QTest::mouseClick(Get<QPushButton>("btnOK"), Qt::LeftButton); }

    // The tests compare with ==, which works because their numbers, such as 0.5 and 2.5, are exact
    // in binary.
    std::vector<double> Values(int row) const
    {
        std::vector<double> out;
        for (int column = 1; column <= m_table->GetColumnCount(); ++column)
            out.push_back(double(m_table->GetValue(row, column)));
        return out;
    }

    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<TKumuFeld> m_table;
    // Declared after the table and so destroyed before it, as it works on the table's plain
    // pointer.
    std::unique_ptr<TfrmTabCalc> m_dialog;
};

TEST_F(RowRuleTest, RowsAreOperandsByTheirCaptionWithoutBrackets)
{
    m_table->SetTotalRow(3, true);
    // Becomes row 4 and gives the table two rows with the same caption.
    m_table->AddRow(0, QStringLiteral("Kosten"));
    TfrmTabCalc& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Bearbeitung von Zeile Ergebnis"));
    EXPECT_TRUE(Get<QCheckBox>("chkResultRow")->isChecked());

    auto* box = Get<QComboBox>("ParamBox");
    // One entry per row, the edited row 3 included.
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Umsatz T€"));
    EXPECT_TRUE(box->isEnabled());
    // Ids are row numbers. The brackets are dropped from the name because a formula uses them to
    // enclose an operand, so the caption as it stands in the table is not found.
    EXPECT_EQ(dialog.NameToId(QStringLiteral("Umsatz T€")), 1);
    EXPECT_EQ(dialog.NameToId(QStringLiteral("Umsatz [T€]")), -1);
    EXPECT_EQ(dialog.NameToId(QStringLiteral("Kosten")), 2) << "the first of two equal names";
    EXPECT_EQ(dialog.IdToName(4), QStringLiteral("Kosten"));
    // An id behind the last row gives an empty name.
    EXPECT_EQ(dialog.IdToName(5), QString());

    // "<<     übernehmen" puts the chosen row into the formula, and OK
    // computes with it.
    Get<QTextEdit>("FormulaEdit")->setFocus();
    box->setCurrentIndex(0);
    QTest::mouseClick(Get<QPushButton>("ParamButton"), Qt::LeftButton);
    EXPECT_EQ(Get<QTextEdit>("FormulaEdit")->toPlainText(), QStringLiteral("[Umsatz T€](T)"));
    // Typed behind the inserted operand, which makes "[Umsatz T€](T)+[Kosten](T)".
    QTest::keyClicks(Get<QTextEdit>("FormulaEdit"), QStringLiteral("+[Kosten](T)"));
    Ok();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Column by column 1 + 10, 2 + 20 and 3 + 30; "Kosten" is row 2 here, not the row 4 of the
    // same name.
    EXPECT_EQ(Values(3), (std::vector<double>{11, 22, 33}));
    EXPECT_TRUE(m_table->IsTotalRow(3));
}

TEST_F(RowRuleTest, WithoutRowsTheParameterListStaysDisabled)
{
    // Swapped before Open, since the dialog gets its pointer there.
    m_table = std::make_unique<TKumuFeld>();
    Open(0);
    EXPECT_FALSE(Get<QComboBox>("ParamBox")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>("ParamButton")->isEnabled());
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Bearbeitung von Zeile "));
}

// The mode, the cap and the start value apply per column as in the model.
TEST_F(RowRuleTest, ModesAndCapApplyPerColumn)
{
    // Numbers are kept as text because they go into the edit fields as a user would type them,
    // with a decimal comma.
    struct Case {
        const char* radio;
        bool clamp;
        const char* minimum;
        const char* maximum;
        const char* start;
        std::vector<double> expected;
    };
    // The formula yields 1, 2, 3. Cumulated: 1, 1 + 2 = 3, 3 + 3 = 6. As differences with start
    // value 0.5: 1 - 0.5 = 0.5, 2 - 1 = 1, 3 - 2 = 1. Capped to 1.5 .. 2.5: 1 is raised to 1.5, 2
    // stays, 3 is lowered to 2.5.
    const Case cases[] = {
        {"CalcUseRadio", false, "0", "0", "0", {1, 2, 3}},
        {"CalcKumuRadio", false, "0", "0", "0", {1, 3, 6}},
        {"CalcDiffRadio", false, "0", "0", "0,5", {0.5, 1, 1}},
        {"CalcUseRadio", true, "1,5", "2,5", "0", {1.5, 2, 2.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.radio) + (c.clamp ? " mit Kappung" : ""));
        // All cases write to row 3 of the same table. The formula reads row 1 only, so an earlier
        // result does not carry over.
        Open();
        TypeFormula(QStringLiteral("[Umsatz T€](T)"));
        Get<QRadioButton>(c.radio)->click();
        // The start value matters for differences only; in the other modes its field is locked.
        EXPECT_EQ(Get<model::TRealEdit>("CalcStartDiffEdit")->isEnabled(), QLatin1String(c.radio) == "CalcDiffRadio");
        Get<QCheckBox>("CalcRangeCheck")->setChecked(c.clamp);
        // Set in every case, even with the cap off. Limits of 0 and 0 would then turn each value
        // into 0 if they were applied by mistake.
        Get<model::TRealEdit>("CalcMinEdit")->setText(QString::fromUtf8(c.minimum));
        Get<model::TRealEdit>("CalcMaxEdit")->setText(QString::fromUtf8(c.maximum));
        Get<model::TRealEdit>("CalcStartDiffEdit")->setText(QString::fromUtf8(c.start));
        Ok();
        EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
        EXPECT_EQ(Values(3), c.expected);
    }
}

TEST_F(RowRuleTest, AnEmptyFormulaOnlySetsTheTotalFlag)
{
    // A value other than 0 makes it visible if the empty formula were computed and written to the
    // row.
    m_table->SetValue(3, 2, 7);
    Open();
    Get<QCheckBox>("chkResultRow")->setChecked(true);
    Ok();
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(m_table->IsTotalRow(3));
    EXPECT_EQ(Values(3), (std::vector<double>{0, 7, 0}));
    EXPECT_EQ(m_table->GetRowCount(), 3);
}

TEST_F(RowRuleTest, ANewRowTakesTheResultAndTheEditedRowStays)
{
    Open();
    TypeFormula(QStringLiteral("[Kosten](T)*2"));
    auto* newRow = Get<QLineEdit>("edtNewRow");
    EXPECT_FALSE(newRow->isEnabled());
    Get<QCheckBox>("chkNewRow")->setChecked(true);
    EXPECT_TRUE(newRow->isEnabled());
    newRow->setText(QStringLiteral("Doppelte Kosten"));
    // With a new row requested the flag belongs to that row; the edited row 3 keeps its own flag
    // and values.
    Get<QCheckBox>("chkResultRow")->setChecked(true);
    Ok();
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    ASSERT_EQ(m_table->GetRowCount(), 4);
    EXPECT_EQ(m_table->GetText(4, 0), QStringLiteral("Doppelte Kosten"));
    // Twice the row "Kosten": 10, 20, 30 become 20, 40, 60.
    EXPECT_EQ(Values(4), (std::vector<double>{20, 40, 60}));
    EXPECT_TRUE(m_table->IsTotalRow(4));
    EXPECT_EQ(Values(3), (std::vector<double>{0, 0, 0}));
    EXPECT_FALSE(m_table->IsTotalRow(3));
}

// A rule that fails keeps the dialog open on its page, says why and leaves
// the table as it was: no values, no flag and no new row.
TEST_F(RowRuleTest, AFailingRuleChangesNothing)
{
    struct Case {
        const char* formula;
        const char* why;
    };
    // The three fail at different stages. The last one compiles and its row exists, but column 1
    // asks for the root of 10 - 25 = -15; columns 2 and 3 would give valid roots, so a partly
    // written row would show.
    const Case cases[] = {
        {"[Umsatz T€](T) +", "does not compile"},
        {"[Miete](T)", "names no row"},
        {"SQRT([Kosten](T) - 25)", "fails when evaluated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Open();
        TypeFormula(QString::fromUtf8(c.formula));
        Get<QCheckBox>("chkNewRow")->setChecked(true);
        Get<QLineEdit>("edtNewRow")->setText(QStringLiteral("Neu"));
        Get<QCheckBox>("chkResultRow")->setChecked(true);
        auto* pages = Get<QTabWidget>("PageControl");
        // Starts on another page, so that finding "RVSheet" current afterwards proves the dialog
        // switched to it.
        pages->setCurrentWidget(Get<QWidget>("OptionSheet"));
        Ok();
        EXPECT_TRUE(m_dialog->isVisible());
        // 0 is the value before any answer and also that of Rejected, so the visibility check is
        // needed beside it.
        EXPECT_EQ(m_dialog->result(), 0);
        EXPECT_EQ(pages->currentWidget(), Get<QWidget>("RVSheet"));
        EXPECT_FALSE(Get<model::TParser>("TabParser")->StatusText().isEmpty());
        // The table is shared by the cases, so a row or flag left by one would fail the next as
        // well.
        EXPECT_EQ(m_table->GetRowCount(), 3);
        EXPECT_FALSE(m_table->IsTotalRow(3));
        EXPECT_EQ(Values(3), (std::vector<double>{0, 0, 0}));
    }
}

TEST_F(RowRuleTest, CancelAndAReadOnlyProjectChangeNothing)
{
    Open();
    TypeFormula(QStringLiteral("[Kosten](T)"));
    Get<QCheckBox>("chkResultRow")->setChecked(true);
    QTest::mouseClick(Get<QPushButton>("btnCancel"), Qt::LeftButton);
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    EXPECT_EQ(Values(3), (std::vector<double>{0, 0, 0}));
    EXPECT_FALSE(m_table->IsTotalRow(3));

    // The dialog follows the open project's permission.
    testsupport::TempFolder work;
    // Never handed to the dialog, which finds the open project by itself. In the tests before, no
    // project is open and OK works.
    structure::TPlanModel project(work.Path());
    // Has to come before Open: title and OK button are checked right after the dialog is shown.
    project.Watcher().SetWriteAllowed(false);
    Open();
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("!  -  Bearbeitung von Zeile Ergebnis  -  !"));
    EXPECT_FALSE(Get<QPushButton>("btnOK")->isEnabled());
}

} // namespace
