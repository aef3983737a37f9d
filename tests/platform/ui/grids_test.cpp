/*
 * Drives two grid widgets with synthetic mouse and key events and checks their texts, column
 * widths, selection and signals. The click grid tests press, move and release over cell centres
 * and read the mouse state in between; the item grid tests mainly type into the one editor that
 * serves the value column and compare the cell text with the value stored in the item behind the
 * row. Questions to the user are answered from a scripted list, so an answer has to be queued
 * before the action that asks. Both fixtures build a filled grid anew for each test.
 */
#include "platform/ui/grids.h"

#include "model/horizon.h"
#include "model/numberentry.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using platform::ui::TClickGrid;
using platform::ui::TGridEditor;
using platform::ui::TItemGrid;
using platform::ui::TItemObject;

namespace {

// Sends the event straight to the target and handles it before returning, so a test can look at
// the state between press, move and release. buttons is what is still held down: the left button
// during press and move, none on release.
void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    const QPointF local(pos);
    const QPointF global(target->mapToGlobal(pos));
    QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}
void Press(QWidget* w, QPoint p) { SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton); }
void MoveHeld(QWidget* w, QPoint p) { SendMouse(w, QEvent::MouseMove, p, Qt::LeftButton); }
void Release(QWidget* w, QPoint p) { SendMouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton); }
void Click(QWidget* w, QPoint p)
{
    Press(w, p);
    Release(w, p);
}

// ---------------------------------------------------------------------------
// The click grid

class ClickGridTest : public ::testing::Test {
protected:
    // Makes a grid of 4 columns and 3 rows, headers included. A new grid has 2 by 2 cells, so
    // Menge and Januar name the data column and row it already has, and the others are added. The
    // last flag of AddColumn() and AddRow() asks the user for the name; here it is off.
    void SetUp() override
    {
        m_grid.resize(400, 300);
        // Three data columns and two data rows beside the headers.
        QString text = QStringLiteral("Preis");
        m_grid.SetCellText(1, 0, QStringLiteral("Menge"), true);
        ASSERT_TRUE(m_grid.AddColumn(text, true, false));
        text = QStringLiteral("Rabatt");
        ASSERT_TRUE(m_grid.AddColumn(text, true, false));
        text = QStringLiteral("Februar");
        m_grid.SetCellText(0, 1, QStringLiteral("Januar"), true);
        ASSERT_TRUE(m_grid.AddRow(text, true, false));
        m_grid.show();
    }

    QPoint Centre(int col, int row) const { return m_grid.CellRect(col, row).center(); }
    QWidget* Viewport() { return m_grid.viewport(); }

    // Declared before the grid so that it is there first and goes last.
    platform::ScriptedUiGuard m_ui;
    TClickGrid m_grid;
};

TEST(ClickGridNew, ShowsLeerEverywhereButTheCorner)
{
    TClickGrid grid;
    EXPECT_EQ(grid.ColCount(), 2);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.GetCellText(0, 0), QString());
    for (auto [col, row] : {std::pair{1, 0}, {0, 1}, {1, 1}})
        EXPECT_EQ(grid.GetCellText(col, row), QStringLiteral("leer")) << col << "," << row;
    EXPECT_EQ(grid.GetCellText(5, 5), QString());
    EXPECT_EQ(grid.SelectedCol(), 1);
    EXPECT_EQ(grid.SelectedRow(), 1);
}

TEST_F(ClickGridTest, AddedColumnsAndRowsCarryTheirHeaderAndNewCells)
{
    EXPECT_EQ(m_grid.ColCount(), 4);
    EXPECT_EQ(m_grid.RowCount(), 3);
    EXPECT_EQ(m_grid.GetCellText(2, 0), QStringLiteral("Preis"));
    EXPECT_EQ(m_grid.GetCellText(0, 2), QStringLiteral("Februar"));
    EXPECT_EQ(m_grid.GetCellText(3, 2), QStringLiteral("leer"));
    // Fitted: the widest text in bold plus 10.
    const QFontMetrics bold([&] { QFont f = m_grid.font(); f.setBold(true); return f; }());
    // Rabatt stands above two cells with leer, so the header is the widest text and sets the
    // width.
    EXPECT_EQ(m_grid.ColWidth(3), bold.horizontalAdvance(QStringLiteral("Rabatt")) + 10);
    EXPECT_EQ(m_grid.ColWidth(0), bold.horizontalAdvance(QStringLiteral("Februar")) + 10);
}

TEST_F(ClickGridTest, AskingForANewEntryUsesTheAnswerAndCancelAddsNothing)
{
    // The answer replaces the suggested Vorschlag, both as the new header and in the caller's
    // text, which is passed by reference.
    m_ui->inputs.push_back(QStringLiteral("Steuer"));
    QString text = QStringLiteral("Vorschlag");
    EXPECT_TRUE(m_grid.AddColumn(text, true, true));
    EXPECT_EQ(text, QStringLiteral("Steuer"));
    EXPECT_EQ(m_grid.GetCellText(4, 0), QStringLiteral("Steuer"));
    ASSERT_FALSE(m_ui->prompts.isEmpty());
    EXPECT_TRUE(m_ui->prompts.last().contains(QStringLiteral("Bezeichnung des neuen Eintrages :")));

    m_ui->inputs.push_back(std::nullopt);
    EXPECT_FALSE(m_grid.AddRow(text, true, true));
    EXPECT_EQ(m_grid.RowCount(), 3);
}

TEST_F(ClickGridTest, PressAndReleaseOnACellActivatesIt)
{
    QSignalSpy activated(&m_grid, &TClickGrid::OnCellActivate);
    QSignalSpy changed(&m_grid, &TClickGrid::OnSelectionChange);

    Click(Viewport(), Centre(2, 2));
    ASSERT_EQ(activated.count(), 1);
    // Arguments 1 and 2 are the column and the row of the cell.
    EXPECT_EQ(activated.at(0).at(1).toInt(), 2);
    EXPECT_EQ(activated.at(0).at(2).toInt(), 2);
    // Going from 1,1 to 2,2 changes column and row but reports once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m_grid.MouseState(), TClickGrid::msIdle);
    // The grid's own current cell never moves.
    EXPECT_EQ(m_grid.Col(), 1);
    EXPECT_EQ(m_grid.Row(), 1);
}

TEST_F(ClickGridTest, MovingOffThePressedCellCancelsTheActivation)
{
    QSignalSpy activated(&m_grid, &TClickGrid::OnCellActivate);
    Press(Viewport(), Centre(1, 1));
    MoveHeld(Viewport(), Centre(2, 1));
    // The press is remembered while the pointer is away, so this state differs from msIdle; a
    // release in it ends the press without an activation.
    EXPECT_EQ(m_grid.MouseState(), TClickGrid::msCellOff);
    Release(Viewport(), Centre(2, 1));
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(m_grid.MouseState(), TClickGrid::msIdle);

    // Coming back before the release still counts.
    Press(Viewport(), Centre(1, 1));
    MoveHeld(Viewport(), Centre(2, 1));
    MoveHeld(Viewport(), Centre(1, 1));
    EXPECT_EQ(m_grid.MouseState(), TClickGrid::msCellDown);
    Release(Viewport(), Centre(1, 1));
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(ClickGridTest, ActivationWithoutListenerBeeps)
{
    // The spy sits on beeped alone. One on OnCellActivate would itself be a connection, count as a
    // listener and keep the grid quiet.
    QSignalSpy beeped(&m_grid, &TClickGrid::beeped);
    QTest::keyClick(&m_grid, Qt::Key_Space);
    EXPECT_EQ(beeped.count(), 1);
}

TEST_F(ClickGridTest, ArrowKeysMoveTheSelectionInsideTheDataCells)
{
    QSignalSpy activated(&m_grid, &TClickGrid::OnCellActivate);
    QSignalSpy changed(&m_grid, &TClickGrid::OnSelectionChange);
    // Up and Left stop at the first data cell: the headers are never selected.
    QTest::keyClick(&m_grid, Qt::Key_Up);
    QTest::keyClick(&m_grid, Qt::Key_Left);
    EXPECT_EQ(changed.count(), 0);
    // From column 1, two of the five steps reach column 3 and the rest do nothing. With one step
    // down from row 1 to row 2 and a second that is stopped, that makes 3 changes.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&m_grid, Qt::Key_Right);
    QTest::keyClick(&m_grid, Qt::Key_Down);
    QTest::keyClick(&m_grid, Qt::Key_Down);
    EXPECT_EQ(m_grid.SelectedCol(), 3);
    EXPECT_EQ(m_grid.SelectedRow(), 2);
    EXPECT_EQ(changed.count(), 3);
    QTest::keyClick(&m_grid, Qt::Key_Space);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(1).toInt(), 3);
}

TEST_F(ClickGridTest, HeaderClickRenamesWhenNobodyListens)
{
    // No spy on the header signals here, since a connected one would get the click in place of the
    // renaming.
    m_ui->inputs.push_back(QStringLiteral("Nettopreis inklusive Skonto"));
    const int before = m_grid.ColWidth(2);
    Click(Viewport(), Centre(2, 0));
    ASSERT_EQ(m_ui->prompts.size(), 1);
    EXPECT_TRUE(m_ui->prompts.first().contains(QStringLiteral("Neue Bezeichnung der Zelle :")));
    EXPECT_EQ(m_grid.GetCellText(2, 0), QStringLiteral("Nettopreis inklusive Skonto"));
    EXPECT_GT(m_grid.ColWidth(2), before);
    // The header selects its column and keeps the row.
    EXPECT_EQ(m_grid.SelectedCol(), 2);
    EXPECT_EQ(m_grid.SelectedRow(), 1);

    // Cancel keeps the text.
    m_ui->inputs.push_back(std::nullopt);
    Click(Viewport(), Centre(0, 2));
    EXPECT_EQ(m_grid.GetCellText(0, 2), QStringLiteral("Februar"));
    EXPECT_EQ(m_grid.SelectedRow(), 2);
}

TEST_F(ClickGridTest, HeaderClickGoesToTheListenerInsteadOfRenaming)
{
    // The two spies are the listeners here; with them connected no prompt may appear, though
    // renaming is still allowed.
    QSignalSpy columns(&m_grid, &TClickGrid::OnColumnHeaderClick);
    QSignalSpy rows(&m_grid, &TClickGrid::OnRowHeaderClick);
    Click(Viewport(), Centre(3, 0));
    Click(Viewport(), Centre(0, 2));
    ASSERT_EQ(columns.count(), 1);
    EXPECT_EQ(columns.at(0).at(1).toInt(), 3);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.at(0).at(1).toInt(), 2);
    EXPECT_TRUE(m_ui->prompts.isEmpty());

    // Released off the header: nothing.
    Press(Viewport(), Centre(1, 0));
    MoveHeld(Viewport(), Centre(1, 1));
    EXPECT_EQ(m_grid.MouseState(), TClickGrid::msHeaderOff);
    Release(Viewport(), Centre(1, 1));
    EXPECT_EQ(columns.count(), 1);
}

TEST_F(ClickGridTest, WithoutRenamingAHeaderOnlySelects)
{
    // With renaming off the header stays silent even for a connected listener: the click selects
    // column 3 and sends no signal.
    m_grid.SetRenameAllowed(false);
    QSignalSpy columns(&m_grid, &TClickGrid::OnColumnHeaderClick);
    Click(Viewport(), Centre(3, 0));
    EXPECT_EQ(m_grid.SelectedCol(), 3);
    EXPECT_EQ(columns.count(), 0);
    EXPECT_TRUE(m_ui->prompts.isEmpty());
    QString text = QStringLiteral("x");
    EXPECT_FALSE(m_grid.AskCellName(text));
}

TEST_F(ClickGridTest, DeletingKeepsTheSelectionInsideTheGrid)
{
    // Selects the last cell, so each of the two deletions takes away the selected column or row
    // and the selection has to move back by one, from 3 to 2 and from 2 to 1.
    m_grid.SelectCellAt(3, 2);
    m_grid.DeleteColumn(3);
    EXPECT_EQ(m_grid.ColCount(), 3);
    EXPECT_EQ(m_grid.SelectedCol(), 2);
    m_grid.DeleteRow(2);
    EXPECT_EQ(m_grid.SelectedRow(), 1);
    EXPECT_EQ(m_grid.GetCellText(0, 1), QStringLiteral("Januar"));

    // Outside the grid, the header column and the last data column stay.
    for (int col : {-1, 0, 7})
        m_grid.DeleteColumn(col);
    EXPECT_EQ(m_grid.ColCount(), 3);
    // Menge goes and Preis moves up from column 2 to 1. That leaves the header and one data
    // column, so the second call must not change the count of 2.
    m_grid.DeleteColumn(1);
    EXPECT_EQ(m_grid.GetCellText(1, 0), QStringLiteral("Preis"));
    m_grid.DeleteColumn(1);
    EXPECT_EQ(m_grid.ColCount(), 2);
    EXPECT_EQ(m_grid.SelectedCol(), 1);
}

TEST_F(ClickGridTest, ClearStartsAfresh)
{
    m_grid.SelectCellAt(3, 2);
    m_grid.Clear();
    EXPECT_EQ(m_grid.ColCount(), 2);
    EXPECT_EQ(m_grid.RowCount(), 2);
    EXPECT_EQ(m_grid.SelectedCol(), 1);
    EXPECT_EQ(m_grid.SelectedRow(), 1);
    EXPECT_EQ(m_grid.GetCellText(1, 0), QStringLiteral("leer"));
    EXPECT_EQ(m_grid.GetCellText(0, 0), QString());
}

// ---------------------------------------------------------------------------
// The item grid

enum Rows { kDate, kSection, kReal, kInt, kYes, kChoice, kText };

// Builds one row per entry of Rows, in that order, so the enum values serve as row numbers and the
// items must be added in the same order. The window owns the grid and deletes it; the time and
// watcher objects are declared before the window and therefore outlive it.
class ItemGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(360, 260);
        m_grid = new TItemGrid(m_time, &m_window);
        m_grid->setGeometry(0, 0, 360, 260);
        m_grid->AddItem(TItemObject::ikDate, QStringLiteral("Anschaffung"),
                        model::TTime::MonthIndex(3, 2004));
        m_grid->AddItem(TItemObject::ikSection, QStringLiteral("Werte"), QString());
        m_grid->AddItem(TItemObject::ikReal, QStringLiteral("Kosten"), 1234.5);
        m_grid->AddItem(TItemObject::ikInteger, QStringLiteral("Nutzungsdauer"), 8);
        m_grid->AddItem(TItemObject::ikYesNo, QStringLiteral("Sofort"), true);
        m_grid->AddItem(TItemObject::ikChoice, QStringLiteral("Anteilig"), QStringLiteral("Ja"));
        m_grid->AddItem(TItemObject::ikText, QStringLiteral("Bemerkung"), QStringLiteral("neu"));
        m_window.show();
        m_window.activateWindow();
        QApplication::setActiveWindow(&m_window);
        // Keyboard focus needs an active window. Without it the editor's keys and focus changes
        // would not behave as they do for a user, so the test stops here.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_grid->setFocus();
    }

    TGridEditor* Editor() { return m_grid->Editor(); }
    void Enter(int row) { ASSERT_TRUE(m_grid->SetCurrentCell(1, row)); }
    // Replaces the editor's text by typing, as a user does over the selection.
    void Type(const QString& text)
    {
        Editor()->setFocus();
        Editor()->selectAll();
        QTest::keyClicks(Editor(), text);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(Editor(), key, mods);
    }

    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher};
    platform::ScriptedUiGuard m_ui;
    QWidget m_window;
    TItemGrid* m_grid = nullptr;
};

TEST_F(ItemGridTest, ShowsEachKindInItsText)
{
    struct Case {
        int row;
        QString shown;
    };
    for (const Case& c : {Case{kDate, "3/2004"}, Case{kReal, "1.234,50"}, Case{kInt, "8"},
                          Case{kYes, "Ja"}, Case{kChoice, "Ja"}, Case{kText, "neu"}}) {
        EXPECT_EQ(m_grid->Cell(1, c.row), c.shown) << c.row;
        EXPECT_EQ(m_grid->Cell(0, c.row), m_grid->Item(c.row)->Caption());
    }
    // A section shows no cell texts.
    EXPECT_EQ(m_grid->Cell(0, kSection), QString());
    EXPECT_EQ(m_grid->Cell(1, kSection), QString());
    EXPECT_EQ(m_grid->RowCount(), 7);
    EXPECT_EQ(m_grid->GetCount(), 7);

    TItemGrid fresh(m_time);
    fresh.AddItem(TItemObject::ikReal, QStringLiteral("Betrag"), 0.0);
    EXPECT_EQ(fresh.Cell(1, 0), QStringLiteral("0,00"));
    EXPECT_EQ(fresh.RowCount(), 1);
}

TEST_F(ItemGridTest, OutsideTheListGettersAnswerZeroAndSettersDoNothing)
{
    m_grid->SetFloat(99, 5);
    m_grid->SetCaption(-1, QStringLiteral("x"));
    // The valid rows are 0 to 6, so 7 is the first one past the end.
    m_grid->SetItemKind(7, TItemObject::ikText);
    EXPECT_EQ(m_grid->GetFloat(99), 0);
    EXPECT_EQ(m_grid->GetInteger(-1), 0);
    EXPECT_EQ(m_grid->GetDate(7), 0);

    m_grid->SetInteger(kInt, 12);
    m_grid->SetCaption(kInt, QStringLiteral("Jahre"));
    EXPECT_EQ(m_grid->Cell(1, kInt), QStringLiteral("12"));
    EXPECT_EQ(m_grid->Cell(0, kInt), QStringLiteral("Jahre"));
}

TEST_F(ItemGridTest, TypedMonthIsStoredAndUnreadableTextKeepsIt)
{
    Enter(kDate);
    Type(QStringLiteral("12/2005"));
    Key(Qt::Key_Down);
    EXPECT_EQ(m_grid->GetDate(kDate), model::TTime::MonthIndex(12, 2005));

    Enter(kDate);
    // The slash is a character the date row accepts, but alone it names no month, so the old value
    // has to survive.
    Type(QStringLiteral("/"));
    Key(Qt::Key_Down);
    EXPECT_EQ(m_grid->GetDate(kDate), model::TTime::MonthIndex(12, 2005));
    // Leaving writes the stored month back over the unreadable text.
    EXPECT_EQ(m_grid->Cell(1, kDate), QStringLiteral("12/2005"));
}

TEST_F(ItemGridTest, RefusedCharactersBeepAndChangeNothing)
{
    struct Case {
        int row;
        QString typed;
    };
    // The rows share one editor, so a single spy made before the loop enters its rows counts the
    // beeps of all of them.
    QSignalSpy beeped(Editor(), &TGridEditor::beeped);
    for (const Case& c : {Case{kDate, "a"}, Case{kDate, ","}, Case{kReal, "."}, Case{kReal, "-"},
                          Case{kInt, ","}, Case{kInt, "x"}}) {
        Enter(c.row);
        const QString before = Editor()->text();
        const int beeps = beeped.count();
        QTest::keyClicks(Editor(), c.typed);
        EXPECT_EQ(beeped.count(), beeps + 1) << c.row << " " << c.typed.toStdString();
        EXPECT_EQ(Editor()->text(), before);
    }
    // A text row takes every character.
    Enter(kText);
    // End moves the caret behind neu; entering the row selects the text, and typing at once would
    // replace it.
    QTest::keyClick(Editor(), Qt::Key_End);
    QTest::keyClicks(Editor(), QStringLiteral("-,.a"));
    EXPECT_EQ(m_grid->GetText(kText), QStringLiteral("neu-,.a"));
    EXPECT_EQ(beeped.count(), 6);
}

TEST_F(ItemGridTest, RealIsStoredAsShownSoLeavingChangesNothing)
{
    Enter(kReal);
    Type(QStringLiteral("1234,567"));
    // 1234,567 is rounded to two decimals before it is stored, and the expected value goes through
    // the same kind of rounding so that both can be compared exactly.
    EXPECT_EQ(m_grid->GetFloat(kReal), model::RoundToDecimals(1234.57L, 2));
    Key(Qt::Key_Down);
    EXPECT_EQ(m_grid->Cell(1, kReal), QStringLiteral("1.234,57"));

    // A value set from outside is stored as it is shown; entering the row,
    // moving the caret and leaving it keeps the value bit for bit.
    m_grid->SetFloat(kReal, 1.005L);
    const long double stored = m_grid->GetFloat(kReal);
    EXPECT_EQ(m_grid->Cell(1, kReal), QStringLiteral("1,01"));
    Enter(kReal);
    Key(Qt::Key_Right);
    Key(Qt::Key_Left);
    Key(Qt::Key_Up);
    EXPECT_EQ(m_grid->GetFloat(kReal), stored);

    // An emptied field is no number: the value stays.
    Enter(kReal);
    // The text is still selected from entering the row, so one Backspace empties it.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Editor()->text(), QString());
    EXPECT_EQ(m_grid->GetFloat(kReal), stored);
}

TEST_F(ItemGridTest, CtrlKeysStepTheDateByPeriods)
{
    // Twenty quarters from January 2002; the period is taken when the row is entered.
    m_time.SetPeriodType(model::kPeriodQuarter);
    m_time.SetPeriodCount(20);
    m_grid->SetDate(kDate, model::TTime::MonthIndex(4, 2004));
    // Goes to another row first, so that entering the date row is a real change and picks up the
    // quarters set above.
    Enter(kReal);
    Enter(kDate);
    const int start = m_grid->GetDate(kDate);
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(m_grid->GetDate(kDate), start + 12); // four quarters
    // One quarter more, 12 plus 3 months; the two keys after it take back 3 and 12.
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(m_grid->GetDate(kDate), start + 15);
    Key(Qt::Key_Up, Qt::ControlModifier);
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(m_grid->GetDate(kDate), start);
    EXPECT_EQ(m_grid->Row(), kDate);
    // The step starts from the typed month.
    Type(QStringLiteral("1/2005"));
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(m_grid->GetDate(kDate), model::TTime::MonthIndex(4, 2005));
    EXPECT_EQ(Editor()->text(), QStringLiteral("4/2005"));
    // A month inside a quarter steps to the first month of the new quarter.
    Type(QStringLiteral("5/2005"));
    // May lies in the quarter from April to June; four quarters on, that quarter begins in April
    // 2006, so the result is 4/2006 and not 5/2006.
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(m_grid->GetDate(kDate), model::TTime::MonthIndex(4, 2006));
}

TEST_F(ItemGridTest, SectionRowsAreSkippedBothWays)
{
    QSignalSpy entered(m_grid, &TItemGrid::OnRowEnter);
    QSignalSpy left(m_grid, &TItemGrid::OnRowLeave);
    Enter(kDate);
    // Entering the first row may already have sent signals; only those of the move below are to be
    // counted.
    entered.clear();
    left.clear();
    Key(Qt::Key_Down);
    EXPECT_EQ(m_grid->Row(), kReal);
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(entered.at(0).at(2).toInt(), kReal);
    EXPECT_EQ(left.at(0).at(2).toInt(), kDate);
    Key(Qt::Key_Up);
    EXPECT_EQ(m_grid->Row(), kDate);
    EXPECT_EQ(m_grid->LastRow(), kDate);
    // A section cannot be entered directly either.
    EXPECT_FALSE(m_grid->SetCurrentCell(1, kSection) && m_grid->Row() == kSection);
    EXPECT_NE(m_grid->Row(), kSection);
    // Nor can the caption column.
    EXPECT_FALSE(m_grid->SetCurrentCell(0, kInt));
}

TEST_F(ItemGridTest, EscapeRestoresTheTextOfTheRowsStart)
{
    Enter(kInt);
    Type(QStringLiteral("25"));
    // Typing reaches the item at once, so Escape has to take back the stored value as well as the
    // text.
    EXPECT_EQ(m_grid->GetInteger(kInt), 25);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Editor()->text(), QStringLiteral("8"));
    EXPECT_EQ(m_grid->GetInteger(kInt), 8);
}

TEST_F(ItemGridTest, CaretKeysOnlyEndTheSelection)
{
    struct Case {
        Qt::Key key;
        int caret;
    };
    Enter(kText);
    m_grid->SetCell(1, kText, QStringLiteral("abcdef"));
    for (const Case& c : {Case{Qt::Key_End, 6}, Case{Qt::Key_Home, 0}, Case{Qt::Key_Left, 1},
                          Case{Qt::Key_Right, 5}}) {
        // The selection covers positions 2 to 4. Left ends at 1 and Right at 5, one step beyond
        // its edges and not on them; Home and End go to the ends of the text.
        Editor()->setSelection(2, 2); // "cd"
        Key(c.key);
        EXPECT_FALSE(Editor()->hasSelectedText()) << c.key;
        EXPECT_EQ(Editor()->cursorPosition(), c.caret) << c.key;
        EXPECT_EQ(Editor()->text(), QStringLiteral("abcdef"));
    }
    // With Shift the selection grows as usual.
    Editor()->setSelection(2, 2);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(Editor()->hasSelectedText());
}

TEST_F(ItemGridTest, PickListChoosesAnEntryAndTypingDoesNothing)
{
    Enter(kYes);
    // The button may not have been made yet or may be hidden; either is right for a row without a
    // list.
    EXPECT_EQ(Editor()->PickButton() == nullptr || !Editor()->PickButton()->isVisible(), true);
    Enter(kChoice);
    ASSERT_NE(Editor()->PickButton(), nullptr);
    EXPECT_TRUE(Editor()->PickButton()->isVisible());
    // The editor leaves room for the button.
    EXPECT_EQ(Editor()->width(), m_grid->ColWidth(1) - 16 - 2);

    QTest::keyClicks(Editor(), QStringLiteral("xy"));
    EXPECT_EQ(Editor()->text(), QStringLiteral("Ja"));

    QTest::mouseClick(Editor()->PickButton(), Qt::LeftButton);
    auto* list = Editor()->PickList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->currentRow(), 0);
    const QRect nein = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, nein.center());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(Editor()->text(), QStringLiteral("Nein"));
    // The item keeps the index of the entry, 1 for Nein, next to its text.
    EXPECT_EQ(m_grid->Item(kChoice)->Integer(), 1);
    EXPECT_EQ(m_grid->GetText(kChoice), QStringLiteral("Nein"));

    // Moving to another row hides the button.
    Enter(kText);
    EXPECT_FALSE(Editor()->PickButton()->isVisible());
}

TEST_F(ItemGridTest, CaptionPressEntersTheValueAndDoubleClickFiresOnCaptionsOnly)
{
    QSignalSpy dbl(m_grid, &TItemGrid::OnDblClick);
    QWidget* vp = m_grid->viewport();
    // A press on a caption makes the value beside it current, so column 1 and not 0 is reported.
    Click(vp, m_grid->CellRect(0, kInt).center());
    EXPECT_EQ(m_grid->Row(), kInt);
    EXPECT_EQ(m_grid->Col(), 1);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, m_grid->CellRect(0, kText).center());
    EXPECT_EQ(dbl.count(), 1);
    // The value column belongs to the editor; a double-click there is no
    // double-click of the grid.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, QPoint(m_grid->ColWidth(0) + 40, m_grid->CellRect(0, kInt).center().y()));
    EXPECT_EQ(dbl.count(), 1);
}

TEST_F(ItemGridTest, DraggingTheDividerSetsTheCaptionWidth)
{
    QWidget* vp = m_grid->viewport();
    const int edge = m_grid->ColWidth(0);
    const int y = m_grid->CellRect(0, kInt).center().y();
    // One pixel past the caption column is on the divider. The drag keeps that offset: from edge +
    // 1 to edge + 41 is 40 pixels, and the width grows by 40.
    Press(vp, QPoint(edge + 1, y));
    MoveHeld(vp, QPoint(edge + 41, y));
    Release(vp, QPoint(edge + 41, y));
    EXPECT_EQ(m_grid->ColWidth(0), edge + 40);
    // The value column still fills the rest.
    EXPECT_EQ(m_grid->ColWidth(0) + m_grid->GridLineWidth() + m_grid->ColWidth(1), vp->width());
}

TEST_F(ItemGridTest, UpdateRowsFollowsTheItemsOrOnlyCutsRows)
{
    // A smaller number cuts the grid to its first rows and leaves the items alone, so the cut rows
    // can come back later.
    m_grid->UpdateRows(3);
    EXPECT_EQ(m_grid->RowCount(), 3);
    // The present count, a larger one and a negative one other than -1 change nothing.
    for (int ignored : {3, 9, -2})
        m_grid->UpdateRows(ignored);
    EXPECT_EQ(m_grid->RowCount(), 3);
    // Changes the item behind a row that is cut off at this point; -1 then brings back all 7 rows
    // and writes their cells from the items.
    m_grid->Item(kInt)->SetInteger(42);
    m_grid->UpdateRows(-1);
    EXPECT_EQ(m_grid->RowCount(), 7);
    EXPECT_EQ(m_grid->Cell(1, kInt), QStringLiteral("42"));
    EXPECT_EQ(m_grid->Cell(0, kText), QStringLiteral("Bemerkung"));
}

TEST(ItemObject, ParsesEditedTextByKind)
{
    struct Case {
        std::uint8_t kind;
        QVariant initial;
        QString typed;
        QString shown;
    };
    // Text that cannot be read keeps the value, as x keeps 5 and two commas keep 2,00, but a
    // yes/no item turns jein into Nein. JA counts in capitals too. Thousands points are skipped
    // when reading, so 1.000.000,125 is one million and an eighth and shows as 1.000.000,13. Month
    // and year may be parted by a space instead of a slash, and text keeps its outer blanks.
    const Case cases[] = {
        {TItemObject::ikYesNo, true, "JA", "Ja"},
        {TItemObject::ikYesNo, true, "jein", "Nein"},
        {TItemObject::ikInteger, 5, "x", "5"},
        {TItemObject::ikInteger, 5, "17", "17"},
        {TItemObject::ikReal, 2.0, "1.000.000,125", "1.000.000,13"},
        {TItemObject::ikReal, 2.0, ",,", "2,00"},
        {TItemObject::ikDate, model::TTime::MonthIndex(1, 2003), "7 2004", "7/2004"},
        {TItemObject::ikDate, model::TTime::MonthIndex(1, 2003), "abc", "1/2003"},
        {TItemObject::ikText, "a", " b ", " b "},
    };
    for (const Case& c : cases) {
        TItemObject item(c.kind, QStringLiteral("x"));
        item.SetValue(c.initial);
        item.SetText(c.typed);
        EXPECT_EQ(item.GetText(), c.shown) << int(c.kind) << " " << c.typed.toStdString();
    }
    TItemObject item(TItemObject::ikDate, QString());
    // SetKind() returns the kind the item had before the call.
    EXPECT_EQ(item.SetKind(TItemObject::ikText), TItemObject::ikDate);
}

} // namespace
