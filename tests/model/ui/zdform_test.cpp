/*
 * Tests the TZDForm dialog by typing, clicking and tabbing in a shown window, then comparing its
 * edited curve with the record it was opened on or with expected numbers. The fixture owns a
 * horizon, and Open builds a dialog on it, hands over the curve and shows it. Helpers then find
 * widgets by object name and either leave a field with Tab, which commits it, or stay in it, which
 * leaves the text pending for the next click. Messages are collected by the scripted ui in m_ui,
 * so a test that provokes several has to clear them in between. Periods count from 0, rows and the
 * start period field from 1.
 */
#include "model/ui/zdform.h"

#include "model/horizon.h"
#include "model/numberentry.h"
#include "model/ui/formulapanel.h"
#include "model/ui/realedit.h"
#include "model/ui/timeedit.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"
#include "uitest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include <functional>

using namespace model;
using uitest::Child;

namespace {

// A series of the horizon's length with the given values.
std::unique_ptr<TZD> UserCurve(const TTime& horizon, std::initializer_list<double> values)
{
    // The curve has the horizon's length whatever the number of values given, so the list must not
    // be longer than the period count.
    auto zd = TZD::Create(horizon.GetPeriodCount());
    int i = 0;
    for (double v : values)
        zd->Values().SetItem(i++, v);
    return zd;
}

// Turns the curve's numbers into doubles so that a whole curve compares with a plain list. The
// tests pass small whole numbers, which convert exactly.
std::vector<double> Values(const TZD& zd)
{
    std::vector<double> out;
    for (int i = 0; i < zd.Count(); ++i)
        out.push_back(static_cast<double>(zd.GetItem(i)));
    return out;
}

// Fixture with a yearly horizon starting in January 2002, so period 3 is 1/2005. Tests create
// their records from m_time's period count, so a different count has to be set before the record
// is made.
class ZDFormTest : public ::testing::Test {
protected:
    // Eight periods fit in the ten rows, so with the default no scrolling is involved and row n
    // shows period n - 1.
    explicit ZDFormTest(int periods = 8)
    {
        uitest::UseTestFolders();
        m_time.SetPeriodCount(periods);
    }

    // The dialog on a record, shown and active.
    TZDForm& Open(const TZD* record, const TZD* global = nullptr)
    {
        // A second Open destroys the earlier dialog, so widget pointers fetched from it dangle.
        // Fetch them again after each call.
        m_form = std::make_unique<TZDForm>(m_time);
        m_form->SetCaption(QStringLiteral("Zeitdynamik"));
        // The global curve goes in before the record. With a null record the dialog then starts on
        // the global curve, which GlobalCurveIsTakenOverAndRecognised relies on.
        if (global)
            m_form->SetGlobalZD(global);
        m_form->SetZD(record);
        m_form->SetZDMode(true);
        m_form->SetSourceRec(TSourceRec());
        uitest::ShowActive(*m_form);
        return *m_form;
    }

    // A wrong name fails an expectation but does not stop the test: the result is null, and the
    // caller's next use of it crashes.
    template <class T>
    T* Get(const char* name) { return Child<T>(*m_form, name); }

    // Counts visible rows from 1, not periods. Once the list is scrolled, row r shows period
    // FirstVisible() + r - 1: with one period scrolled away, row 3 shows period 3.
    TRealEdit* Row(int row) { return Get<TRealEdit>(qPrintable(QStringLiteral("Year%1Edit").arg(row))); }

    // Types into a field and leaves it with Tab.
    void Enter(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        // Selecting the old text first makes the typed keys replace it instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    // Types into a field and stays in it.
    void Type(QLineEdit* edit, const QString& text)
    {
        // Unlike Enter, nothing leaves the field here, so the text is still uncommitted when the
        // test presses the next button.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // The rows' popup menu on a row, and a click on one of its entries. The
    // window system follows a right press with the context menu event.
    void ChooseFromRowMenu(int row, const char* action)
    {
        const QPoint at(5, Row(row)->height() / 2);
        QTest::mousePress(Row(row), Qt::RightButton, {}, at);
        // QTest's press alone does not produce the context menu event, so it is built by hand with
        // both the local and the global position.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, Row(row)->mapToGlobal(at));
        QApplication::sendEvent(Row(row), &request);
        QTest::mouseRelease(Row(row), Qt::RightButton, {}, at);
        auto* menu = Get<QMenu>("RowMenu");
        // A failed ASSERT returns from this helper alone; the calling test goes on with its next
        // statement.
        ASSERT_TRUE(menu->isVisible());
        auto* entry = menu->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(entry, nullptr) << action;
        // The click lands on the middle of the entry as drawn, so the menu handles it as a user's
        // click, closing included, rather than having the action triggered directly.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    }

    // A step curve from 100 in the first period to 400 in the fourth; its
    // values start in the second period, so the first row keeps its own.
    std::unique_ptr<TZD> StepCurve()
    {
        auto zd = TZD::Create(m_time.GetPeriodCount());
        zd->SetValue1(100);
        // Period 3 is the fourth one, shown as 1/2005 in the dialog.
        zd->SetPeriod2(3);
        zd->SetValue2(400);
        zd->SetStartPeriod(1);
        zd->SetCurveType(kZDStep);
        return zd;
    }

    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher};
    platform::ScriptedUiGuard m_ui;
    // Declared last and so destroyed first: the dialog goes while the horizon it was built on
    // still exists.
    std::unique_ptr<TZDForm> m_form;
};

// Stepping through every field without typing changes nothing, also for
// values whose halves lie just below in binary.
TEST_F(ZDFormTest, LeavingFieldsWithoutTypingIsNoEdit)
{
    // The fields show two decimals, so 1.005 appears as 1,00 or 1,01. Writing the shown text back
    // would change the record in either case, and the Equals below would fail.
    auto record = UserCurve(m_time, {1.005, 2.675, -0.125, 1234.565, 0.1, 7, 8, 9});
    TZDForm& form = Open(record.get());
    Row(1)->setFocus();
    // The key goes to whichever widget has the focus by then, so the walk follows the dialog's own
    // tab order from the first row on.
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::mouseClick(Get<QPushButton>("btnOK"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(record->Equals(form.EditedZD()));
    EXPECT_FALSE(form.UsesGlobalZD());
}

TEST_F(ZDFormTest, RefusedAnchorRestoresBothMonths)
{
    auto record = TZD::Create(m_time.GetPeriodCount());
    record->SetValue1(100);
    record->SetPeriod2(3);
    record->SetValue2(400);
    record->SetCurveType(kZDLinear);
    Open(record.get());
    auto* t0 = Get<TTimeEdit>("t0Edit");
    auto* t1 = Get<TTimeEdit>("t1Edit");
    EXPECT_EQ(t1->text(), QStringLiteral("1/2005"));
    // 1/2005 is period 3, the same as the second anchor. The first has to lie before the second,
    // so equal months are refused too and the field returns to 1/2002.
    Enter(t0, QStringLiteral("1/2005"));
    EXPECT_EQ(t0->text(), QStringLiteral("1/2002"));
    EXPECT_EQ(t1->text(), QStringLiteral("1/2005"));
    EXPECT_TRUE(t0->hasFocus());
    EXPECT_TRUE(record->Equals(m_form->EditedZD()));

    // Period 1 lies before period 3, so the same field now accepts its month.
    Enter(t0, QStringLiteral("1/2003"));
    EXPECT_EQ(m_form->EditedZD()->GetPeriod1(), 1);
}

TEST_F(ZDFormTest, GrowthSetsTheSecondValue)
{
    auto record = TZD::Create(m_time.GetPeriodCount());
    record->SetValue1(200);
    record->SetCurveType(kZDLinear);
    Open(record.get());
    // The percentage is applied to the first value: 200 plus 10 % gives 220, which goes into the
    // second anchor and its field.
    Enter(Get<TRealEdit>("StgEdit"), QStringLiteral("10"));
    EXPECT_EQ(m_form->EditedZD()->GetValue2(), Extended(220));
    EXPECT_EQ(Get<TRealEdit>("Val1Edit")->text(), QStringLiteral("220,00"));
}

// A constant curve shows no change between its anchors: 0 %, not -100 % in
// red, whether it came from a file with the second anchor left at 0 or from
// a linear curve.
TEST_F(ZDFormTest, ConstantCurveShowsNoGrowth)
{
    // Looked up on each use, because the second Open below replaces the dialog and its fields.
    auto growth = [this] { return Get<TRealEdit>("StgEdit"); };
    const QColor plain = QApplication::palette().color(QPalette::Text);
    auto filed = TZD::Create(m_time.GetPeriodCount());
    filed->SetCurveType(kZDConstant);
    filed->SetValue1(200);
    // Secures the premise: from 200 to a stored 0 a plain calculation would give -100 %.
    ASSERT_EQ(filed->GetValue2(), 0);
    Open(filed.get());
    EXPECT_EQ(growth()->text(), QStringLiteral("0,00"));
    EXPECT_EQ(growth()->palette().color(QPalette::Text), plain);
    EXPECT_EQ(Get<TRealEdit>("Val1Edit")->text(), QStringLiteral("200,00"));

    auto record = TZD::Create(m_time.GetPeriodCount());
    record->SetValue1(200);
    record->SetValue2(300);
    record->SetCurveType(kZDLinear);
    Open(record.get());
    // 200 to 300 is a growth of 50 %, so the 0,00 expected later really comes from the switch to
    // the constant curve.
    ASSERT_EQ(growth()->text(), QStringLiteral("50,00"));
    Get<QToolButton>("ConstBtn")->click();
    Enter(Get<TRealEdit>("Val0Edit"), QStringLiteral("5"));
    EXPECT_EQ(growth()->text(), QStringLiteral("0,00"));
    EXPECT_EQ(growth()->palette().color(QPalette::Text), plain);
    EXPECT_EQ(Get<TRealEdit>("Val1Edit")->text(), QStringLiteral("5,00"));
    // The new first value reaches all eight periods, and the field of the second anchor follows
    // it.
    EXPECT_EQ(Values(*m_form->EditedZD()), std::vector<double>(8, 5));
}

TEST_F(ZDFormTest, RowValuesSwitchToUserDefinedFromTheStartPeriodOn)
{
    auto record = TZD::Create(m_time.GetPeriodCount());
    record->SetValue1(10);
    record->SetCurveType(kZDConstant);
    // Start period 2 is the third row. Row 1 lies before it and can be edited without touching the
    // curve's kind; row 4 is period 3, inside the computed part, so typing there makes the curve
    // user-defined.
    record->SetStartPeriod(2);
    Open(record.get());
    Enter(Row(1), QStringLiteral("5"));
    EXPECT_EQ(m_form->EditedZD()->GetCurveType(), kZDConstant);
    EXPECT_EQ(m_form->EditedZD()->GetItem(0), Extended(5));
    EXPECT_TRUE(Get<QToolButton>("ConstBtn")->isChecked());

    Enter(Row(4), QStringLiteral("6"));
    EXPECT_EQ(m_form->EditedZD()->GetCurveType(), kZDUserDefined);
    EXPECT_TRUE(Get<QToolButton>("UserBtn")->isChecked());
    // A user-defined curve has no use for the anchor value, so its field is locked.
    EXPECT_FALSE(Get<TRealEdit>("Val0Edit")->isEnabled());

    // With the cap on a typed value is limited and shown so.
    Get<QCheckBox>("MinMaxCheck")->click();
    // The dialog's cap ends at 1000 here, so 5000 is stored as 1000 and the field is rewritten to
    // match the stored value.
    Enter(Row(5), QStringLiteral("5000"));
    EXPECT_EQ(m_form->EditedZD()->GetItem(4), Extended(1000));
    EXPECT_EQ(Row(5)->text(), QStringLiteral("1.000,00"));
}

TEST_F(ZDFormTest, RowActionsCopyAndTakeOver)
{
    auto record = UserCurve(m_time, {1, 2, 3, 4, 5, 6, 7, 8});
    Open(record.get());
    // Takes a row number, while AnchorPeriod reports a period, with -1 for no action under way.
    // The click on row 4 closes the block at periods 2 to 3, and its values 3, 4 repeat to the end
    // of the curve.
    m_form->StartCopyRange(3); // period 2
    EXPECT_TRUE(m_form->RowHighlighted(3));
    QTest::mouseClick(Row(4), Qt::LeftButton);
    EXPECT_EQ(Values(*m_form->EditedZD()), (std::vector<double>{1, 2, 3, 4, 3, 4, 3, 4}));
    EXPECT_EQ(m_form->AnchorPeriod(), -1);
    EXPECT_FALSE(m_form->RowHighlighted(3));

    auto second = UserCurve(m_time, {1, 2, 3, 4, 5, 6, 7, 8});
    Open(second.get());
    // Row 6 holds the value 6 in period 5. Clicking row 3, period 2, fills the periods 2 to 5 with
    // it; the ones outside stay.
    m_form->StartTakeOver(6); // period 5
    QTest::mouseClick(Row(3), Qt::LeftButton);
    EXPECT_EQ(Values(*m_form->EditedZD()), (std::vector<double>{1, 2, 6, 6, 6, 6, 7, 8}));

    // Backwards copy: block 1..3 repeats before period 1.
    auto third = UserCurve(m_time, {1, 2, 3, 4, 5, 6, 7, 8});
    Open(third.get());
    // The anchor is period 3 and the click falls on period 1, so the block holds 2, 3, 4.
    // Continued backwards, period 0 gets the block's last value, 4.
    m_form->StartCopyRange(4);
    QTest::mouseClick(Row(2), Qt::LeftButton);
    EXPECT_EQ(Values(*m_form->EditedZD()), (std::vector<double>{4, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(m_form->EditedZD()->GetCurveType(), kZDUserDefined);

    // Cancelled: nothing changes.
    auto fourth = UserCurve(m_time, {1, 2, 3, 4, 5, 6, 7, 8});
    Open(fourth.get());
    m_form->StartTakeOver(1);
    m_form->CancelRangeAction();
    // With the action cancelled this is an ordinary click into a row and must not fill anything.
    QTest::mouseClick(Row(5), Qt::LeftButton);
    EXPECT_TRUE(fourth->Equals(m_form->EditedZD()));
}

TEST_F(ZDFormTest, GlobalCurveIsTakenOverAndRecognised)
{
    auto global = TZD::CreateConstant(50, m_time.GetPeriodCount());
    Open(nullptr, global.get());
    EXPECT_TRUE(Get<QToolButton>("GlobeBtn")->isVisible());
    // No record was given, so the dialog shows the global curve from the start.
    EXPECT_TRUE(m_form->UsesGlobalZD());
    Enter(Row(2), QStringLiteral("49"));
    EXPECT_FALSE(m_form->UsesGlobalZD());
    // Back to the global values, but the curve is user-defined now.
    Enter(Row(2), QStringLiteral("50"));
    // Equal values are not enough: the kind of curve has to match as well.
    EXPECT_FALSE(m_form->UsesGlobalZD());
    Get<QToolButton>("ConstBtn")->click();
    // True again without the globe being pressed, so the answer comes from comparing the curves
    // and not from remembering a choice.
    EXPECT_TRUE(m_form->UsesGlobalZD());
    Enter(Row(2), QStringLiteral("1"));
    Get<QToolButton>("GlobeBtn")->click();
    EXPECT_TRUE(m_form->UsesGlobalZD());
    EXPECT_TRUE(global->Equals(m_form->EditedZD()));
}

TEST_F(ZDFormTest, CapRangeIsSwappedInBothEdits)
{
    Open(nullptr);
    // 2000 lies above the maximum of 1000. The two limits are exchanged instead of the entry being
    // refused, leaving 1000 to 2000.
    Enter(Get<TRealEdit>("MinEdit"), QStringLiteral("2000"));
    EXPECT_EQ(Get<TRealEdit>("MinEdit")->text(), QStringLiteral("1.000,00"));
    EXPECT_EQ(Get<TRealEdit>("MaxEdit")->text(), QStringLiteral("2.000,00"));
    EXPECT_EQ(m_form->EditedZD()->GetCapMin(), Extended(1000));
    EXPECT_EQ(m_form->EditedZD()->GetCapMax(), Extended(2000));
}

// Invalid input gets its message and the dialog stays open.
TEST_F(ZDFormTest, InvalidInputKeepsTheDialogOpen)
{
    auto record = UserCurve(m_time, {1, 2, 3, 4, 5, 6, 7, 8});
    Open(record.get());
    auto* val0 = Get<TRealEdit>("Val0Edit");
    Get<QToolButton>("LinearBtn")->click();
    // Copied after the click on the linear button, since that click itself changes the curve. The
    // refused input is measured against this state.
    const auto linear = m_form->EditedZD()->Clone();
    val0->setFocus();
    val0->setText(QStringLiteral("1-"));
    QTest::keyClick(val0, Qt::Key_Return);
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("\"1-\" ist kein gültiges Zahlenformat.")});
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_TRUE(linear->Equals(m_form->EditedZD()));

    // A formula the compiler refuses: its message on the formula page.
    auto* field = Get<QTextEdit>("FormulaEdit");
    // The closing bracket is missing. OK brings the formula page, index 1, to the front and the
    // parser reports what it expected in its status text.
    field->setPlainText(QStringLiteral("2*(3"));
    QTest::mouseClick(Get<QPushButton>("btnOK"), Qt::LeftButton);
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_EQ(Get<QTabWidget>("pcoMain")->currentIndex(), 1);
    EXPECT_EQ(Get<TParser>("RV_Parser")->StatusText(), QStringLiteral("\")\" erwartet"));
}

TEST_F(ZDFormTest, FormulaPageNamesParametersAndReturnsTheRule)
{
    auto record = TZD::Create(m_time.GetPeriodCount());
    Open(record.get());
    // Each entry's last number is the one the stored formula uses: #17# is shown as [KT : Miete],
    // the entry's prefix and name joined.
    m_form->SetParamList({{1, QStringLiteral("GP : "), QStringLiteral("Satz"), 4},
                          {1, QStringLiteral("KT : "), QStringLiteral("Miete"), 17}});
    TSourceRec rule;
    rule.formula = QStringLiteral("#17#(T)*2");
    rule.mode = kModeDifference;
    rule.startValue = 12.5;
    m_form->SetSourceRec(rule);
    m_form->SetZDMode(false);
    auto* field = Get<QTextEdit>("FormulaEdit");
    EXPECT_EQ(field->toPlainText(), QStringLiteral("[KT : Miete](T)*2"));
    EXPECT_TRUE(Get<TRealEdit>("CalcStartDiffEdit")->isEnabled());

    field->setFocus();
    // The plus sign and the inserted parameter have to follow the existing text. The button adds
    // the first entry as [GP : Satz](T), which is stored as #4#(T).
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Plus);
    QTest::mouseClick(Get<QPushButton>("ParamButton"), Qt::LeftButton);
    Get<QRadioButton>("CalcKumuRadio")->click();
    EXPECT_FALSE(Get<TRealEdit>("CalcStartDiffEdit")->isEnabled());
    QTest::mouseClick(Get<QPushButton>("btnOK"), Qt::LeftButton);
    ASSERT_EQ(m_form->result(), QDialog::Accepted);
    EXPECT_FALSE(m_form->IsZDMode());
    const TSourceRec back = m_form->GetSourceRec();
    EXPECT_EQ(back.formula, QStringLiteral("#17#(T)*2+#4#(T)"));
    EXPECT_EQ(back.mode, kModeCumulate);
    // Cumulating disables the start value's field but does not clear it: 12.5 comes back with the
    // rule.
    EXPECT_EQ(back.startValue, Extended(12.5));

    // The dialog is already closed by OK. Enabled states can still be checked then, visibility
    // could not.
    m_form->SetRuleEnabled(false);
    EXPECT_FALSE(Get<TParser>("RV_Parser")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>("ParamButton")->isEnabled());
}

TEST_F(ZDFormTest, PagesAndReadOnlyProject)
{
    Open(nullptr);
    m_form->SetPages(1);
    // Hiding the formula page also removes the radio button that chooses between curve and rule,
    // and the mode stays on the curve.
    EXPECT_FALSE(Get<QTabWidget>("pcoMain")->isTabVisible(1));
    EXPECT_FALSE(Get<QRadioButton>("ZDRadio")->isVisible());
    EXPECT_TRUE(m_form->IsZDMode());

    // This dialog is not the fixture's, so its widgets are looked up with Child instead of Get. It
    // is not shown; title and enabled state do not need that.
    TZDForm readOnly(m_time);
    readOnly.SetCaption(QStringLiteral("Zeitdynamik"));
    readOnly.SetWriteAllowed(false);
    EXPECT_FALSE(Child<QPushButton>(readOnly, "btnOK")->isEnabled());
    EXPECT_EQ(readOnly.windowTitle(), QStringLiteral("!  -  Zeitdynamik  -  !"));
}

// A curve button takes no focus, so the field typed into still has it when
// the curve changes: its value counts first, as leaving it would take it.
TEST_F(ZDFormTest, TypedValueCountsWhenAnotherCurveIsChosen)
{
    struct Case {
        const char* field;
        const char* text;
        // Reads back the one property the field writes. Periods are converted to Extended too, so
        // months and amounts share one comparison.
        std::function<Extended(const TZD&)> read;
        Extended expected;
    };
    // Expected values start from StepCurve: 50 % on 100 gives 150 over the whole span of three
    // periods, not per period. 1/2006 is period 4, and start period 3 as typed is period 2. The
    // first row lies before the start period, so its 7 survives the change to linear.
    const Case cases[] = {
        {"Val0Edit", "150", [](const TZD& zd) { return zd.GetValue1(); }, 150},
        {"Val1Edit", "300", [](const TZD& zd) { return zd.GetValue2(); }, 300},
        {"StgEdit", "50", [](const TZD& zd) { return zd.GetValue2(); }, 150},
        {"t1Edit", "1/2006", [](const TZD& zd) { return Extended(zd.GetPeriod2()); }, 4},
        {"MaxEdit", "5000", [](const TZD& zd) { return zd.GetCapMax(); }, 5000},
        {"CalcPeriodEdit", "3", [](const TZD& zd) { return Extended(zd.GetStartPeriod()); }, 2},
        {"Year1Edit", "7", [](const TZD& zd) { return zd.GetItem(0); }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // A fresh record for each case keeps one field's change out of the next case.
        auto record = StepCurve();
        Open(record.get());
        Type(Get<QLineEdit>(c.field), QString::fromLatin1(c.text));
        QTest::mouseClick(Get<QToolButton>("LinearBtn"), Qt::LeftButton);
        EXPECT_EQ(m_form->EditedZD()->GetCurveType(), kZDLinear);
        EXPECT_TRUE(Get<QToolButton>("LinearBtn")->isChecked());
        EXPECT_EQ(c.read(*m_form->EditedZD()), c.expected);
        EXPECT_TRUE(m_ui->messages.empty());
    }
}

// A text the field refuses, or a value the curve cannot hold, stops a curve
// button as it stops OK: the message, the curve and the value as they were,
// the focus in the field. A first month not before the second is put back
// without a word, as leaving the field by Tab does.
TEST_F(ZDFormTest, RefusedTypingKeepsTheCurveAndTheDialog)
{
    const QString nines(40, QLatin1Char('9'));
    // It fits the field, but the step curve through it grows beyond the
    // 6-byte reals.
    const QString huge = QStringLiteral("1") + QString(38, QLatin1Char('0'));
    // Proves the premise of the huge case: the curve itself refuses this value, so the message
    // there comes from the curve and not from reading the field.
    ASSERT_THROW(StepCurve()->SetValue2(1e38L), platform::EOverflow);
    struct Case {
        const char* field;
        QString text;
        QStringList messages;
    };
    // 1/2006 is period 4, behind the second anchor at period 3. It is the case without a message;
    // the others name the field's or the curve's reason.
    const Case cases[] = {
        {"Val0Edit", QStringLiteral("1-2"), {QStringLiteral("\"1-2\" ist kein gültiges Zahlenformat.")}},
        {"Val1Edit", nines, {OutOfRangeText(nines)}},
        {"Val1Edit", huge, {QStringLiteral("Gleitkommaüberlauf")}},
        {"t1Edit", QStringLiteral("13/2004"), {QStringLiteral("\"13/2004\" ist kein gültiges Datum.")}},
        {"t0Edit", QStringLiteral("1/2006"), {}},
        {"Year2Edit", QStringLiteral("--"), {QStringLiteral("\"--\" ist kein gültiges Zahlenformat.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto record = StepCurve();
        Open(record.get());
        auto* field = Get<QLineEdit>(c.field);
        // Noted before typing, since a refusal has to bring back exactly this text.
        const QString shown = field->text();
        Type(field, c.text);
        QTest::mouseClick(Get<QToolButton>("LinearBtn"), Qt::LeftButton);
        EXPECT_EQ(m_ui->MessageTexts(), c.messages);
        EXPECT_TRUE(record->Equals(m_form->EditedZD()));
        // The clicked button must not stay pressed: the step button still marks the curve in
        // force.
        EXPECT_TRUE(Get<QToolButton>("TreppenBtn")->isChecked());
        EXPECT_FALSE(Get<QToolButton>("LinearBtn")->isChecked());
        EXPECT_EQ(field->text(), shown);
        EXPECT_TRUE(field->hasFocus());

        // The same input again, now through Return and OK. The list is emptied so that the second
        // message is counted alone, and the text is typed anew because the refusal restored the
        // old one.
        m_ui->messages.clear();
        Type(field, c.text);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(m_ui->MessageTexts(), c.messages);
        EXPECT_TRUE(m_form->isVisible());
        EXPECT_NE(m_form->result(), QDialog::Accepted);
        EXPECT_TRUE(record->Equals(m_form->EditedZD()));
        m_ui->messages.clear();
    }
}

// The scroll bar and the rows' menu show other values in the rows; the
// globe replaces the record. Each takes the typed value first or stops with
// the field's message.
TEST_F(ZDFormTest, ScrollBarRowMenuAndGlobeTakeTheTypedValueFirst)
{
    // Twelve periods exceed the ten rows by two, which gives the scroll bar something to do. Set
    // before the curves are made, as they take their length from it.
    m_time.SetPeriodCount(12);
    auto global = TZD::CreateConstant(50, m_time.GetPeriodCount());
    auto record = UserCurve(m_time, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Open(record.get(), global.get());
    auto* bar = Get<QScrollBar>("VertScrollBar");
    // Four pixels above the lower end the click hits the bar's arrow, which moves the list by one
    // period.
    auto scrollDown = [bar] { QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4)); };

    Type(Row(2), QStringLiteral("77"));
    scrollDown();
    EXPECT_EQ(m_form->FirstVisible(), 1);
    // Row 2 was period 1 when the text was typed. The value must land there although the list
    // moves on the same click, after which row 1 shows that period.
    EXPECT_EQ(m_form->EditedZD()->GetItem(1), Extended(77));
    EXPECT_EQ(Row(1)->text(), QStringLiteral("77,00"));

    Type(Row(1), QStringLiteral("1-2"));
    scrollDown();
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("\"1-2\" ist kein gültiges Zahlenformat.")});
    EXPECT_EQ(m_form->FirstVisible(), 1);
    // The bar's own position has to agree with the rows: a refused scroll leaves both at 1.
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(Row(1)->text(), QStringLiteral("77,00"));
    m_ui->messages.clear();

    // "Abbruch" shows the rows again from the record: the typed value first.
    Type(Row(3), QStringLiteral("44"));
    ChooseFromRowMenu(3, "miCancel");
    // With the list one period down, row 3 is period 3.
    EXPECT_EQ(m_form->EditedZD()->GetItem(3), Extended(44));

    const auto before = m_form->EditedZD()->Clone();
    Type(Row(3), QStringLiteral("1-2"));
    ChooseFromRowMenu(3, "miTakeOver");
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("\"1-2\" ist kein gültiges Zahlenformat.")});
    // The refused text stops the action before it begins, so no anchor is left waiting for a
    // second click.
    EXPECT_EQ(m_form->AnchorPeriod(), -1);
    EXPECT_TRUE(before->Equals(m_form->EditedZD()));
    EXPECT_TRUE(Row(3)->hasFocus());
    m_ui->messages.clear();

    Type(Row(3), QStringLiteral("1-2"));
    QTest::mouseClick(Get<QToolButton>("GlobeBtn"), Qt::LeftButton);
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("\"1-2\" ist kein gültiges Zahlenformat.")});
    EXPECT_FALSE(m_form->UsesGlobalZD());
    // The globe button must not look chosen when the record was not replaced.
    EXPECT_FALSE(Get<QToolButton>("GlobeBtn")->isChecked());
    EXPECT_TRUE(before->Equals(m_form->EditedZD()));
}

// The parameter is the horizon's period count, passed on to the fixture before the test body runs.
class ZDFormRows : public ZDFormTest, public ::testing::WithParamInterface<int> {
protected:
    ZDFormRows() : ZDFormTest(GetParam()) {}
};

TEST_P(ZDFormRows, ScrollBarAndRowsFollowThePeriodCount)
{
    auto record = TZD::Create(m_time.GetPeriodCount());
    for (int i = 0; i < record->Count(); ++i)
        record->Values().SetItem(i, i + 1);
    Open(record.get());
    auto* bar = Get<QScrollBar>("VertScrollBar");
    const int count = GetParam();
    EXPECT_EQ(bar->isEnabled(), count > 10);
    // Twelve periods leave two positions below the top; with five the difference is negative and
    // is held at 0.
    EXPECT_EQ(bar->maximum(), std::max(0, count - 10));
    EXPECT_EQ(Get<QLabel>("Year6Text")->isVisible(), count >= 6);
    EXPECT_EQ(Row(10)->isVisible(), count >= 10);
    if (count > 10) {
        // Scrolled by two, row 1 shows period 2 with the value 3, and row 10 shows period 11, the
        // last of twelve.
        bar->setValue(2);
        EXPECT_EQ(Row(1)->text(), QStringLiteral("3,00"));
        EXPECT_EQ(Get<QLabel>("Year10Text")->text(), m_time.PeriodToText(11, true));
    }
}

// One count below the ten rows, where surplus rows are hidden, and one above, where the list
// scrolls.
INSTANTIATE_TEST_SUITE_P(Counts, ZDFormRows, ::testing::Values(5, 12));

} // namespace
