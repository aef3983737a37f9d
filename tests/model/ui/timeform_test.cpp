#include "model/ui/timeform.h"

#include "model/horizon.h"
#include "model/ui/realedit.h"
#include "model/ui/timeedit.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"
#include "uitest.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

#include <array>
#include <vector>

using namespace model;
using uitest::Child;

namespace {

class TimeFormTest : public ::testing::Test {
protected:
    TimeFormTest()
    {
        uitest::UseTestFolders();
        RegisterTimeForm(platform::Ui());
        testsupport::ClearWatchFlags(m_time.Watcher());
    }

    // The dialog on the test's horizon, shown and active.
    TTimeForm& Open()
    {
        m_form = std::make_unique<TTimeForm>(m_time);
        uitest::ShowActive(*m_form);
        return *m_form;
    }

    template <class T>
    static T* Get(QWidget& window, const char* name) { return Child<T>(window, name); }

    // Types into a field and leaves it with Tab.
    static void Enter(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    static void ExpectShown(QWidget& form, const QString& begin, const QString& count, const QString& end)
    {
        EXPECT_EQ(Get<TTimeEdit>(form, "BeginEdit")->text(), begin);
        EXPECT_EQ(Get<TIntEdit>(form, "AnzahlEdit")->text(), count);
        EXPECT_EQ(Get<TTimeEdit>(form, "EndEdit")->text(), end);
    }

    platform::ScriptedUiGuard m_ui;
    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher}; // five business years from January 2002
    std::unique_ptr<TTimeForm> m_form;
};

TEST_F(TimeFormTest, ShowsTheHorizonWithThePartsControls)
{
    Open();
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Zeitvorgaben"));
    auto* box = Get<QComboBox>(*m_form, "PeriodBox");
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Wirtschaftsjahr"));
    EXPECT_EQ(box->itemText(3), QStringLiteral("Monat"));
    EXPECT_EQ(box->currentIndex(), 0);
    ExpectShown(*m_form, QStringLiteral("1/2002"), QStringLiteral("5"), QStringLiteral("12/2006"));
    EXPECT_EQ(Get<QPushButton>(*m_form, "btnOK")->text(), QStringLiteral("OK"));
    EXPECT_TRUE(Get<QPushButton>(*m_form, "btnOK")->isEnabled());

    // Tab order: period list, begin, count, end.
    box->setFocus();
    const char* order[] = {"BeginEdit", "AnzahlEdit", "EndEdit"};
    for (const char* name : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(name));
    }
}

// Each field writes into the edited value when it is left; all three fields
// then show the value again. The horizon itself waits for OK.
struct FieldCase {
    const char* name;
    const char* field;
    const char* typed;
    int begin;
    int count;
    const char* shownBegin;
    const char* shownEnd;
};

class TimeFormFields : public TimeFormTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(TimeFormFields, LeavingAFieldWritesTheHorizonAndRefreshes)
{
    const FieldCase& c = GetParam();
    Open();
    Enter(Get<QLineEdit>(*m_form, c.field), QString::fromLatin1(c.typed));
    EXPECT_EQ(m_form->EditedValue(), (TTime::TValue{kPeriodYear, c.count, c.begin}));
    EXPECT_EQ(m_time.Values(), (TTime::TValue{kPeriodYear, 5, 24024}));
    ExpectShown(*m_form, QString::fromLatin1(c.shownBegin), QString::number(c.count), QString::fromLatin1(c.shownEnd));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TimeFormFields,
    ::testing::Values(
        // The begin is rewritten from any separator; the count stays.
        FieldCase{"BeginWithDots", "BeginEdit", "7.2003", 24042, 5, "7/2003", "6/2008"},
        FieldCase{"Count", "AnzahlEdit", "9", 24024, 9, "1/2002", "12/2010"},
        // 30 months are 2.5 years, which round to the even 2.
        FieldCase{"EndHalfRoundsToEven", "EndEdit", "6/2004", 24024, 2, "1/2002", "12/2003"},
        FieldCase{"EndLater", "EndEdit", "12/2009", 24024, 8, "1/2002", "12/2009"}),
    [](const auto& info) { return std::string(info.param.name); });

// A field whose value breaks a rule of the horizon, or names no month, is
// refused as it is left: the rule's message, every field shows the value as
// before, the focus stays in the field, and neither the edited value nor the
// horizon changes. The count is not bounded to 2 or 100 behind the user's
// back, nor is 13/2002 read as January 2003.
struct RefusedCase {
    const char* name;
    const char* field;
    const char* typed;
    const char* message;
};

class TimeFormRefused : public TimeFormTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TimeFormRefused, LeavingTheFieldRefusesAndKeepsTheHorizon)
{
    const RefusedCase& c = GetParam();
    Open();
    auto* field = Get<QLineEdit>(*m_form, c.field);
    Enter(field, QString::fromLatin1(c.typed));
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(m_form->EditedValue(), (TTime::TValue{kPeriodYear, 5, 24024}));
    ExpectShown(*m_form, QStringLiteral("1/2002"), QStringLiteral("5"), QStringLiteral("12/2006"));

    // OK now applies the value as it was: nothing changes, nothing is marked.
    QTest::mouseClick(Get<QPushButton>(*m_form, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(m_time.Values(), (TTime::TValue{kPeriodYear, 5, 24024}));
    EXPECT_EQ(m_time.Watcher().Flags(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TimeFormRefused,
    ::testing::Values(
        RefusedCase{"CountZero", "AnzahlEdit", "0", "Die Anzahl der Perioden muss zwischen 2 und 100 liegen."},
        RefusedCase{"CountOne", "AnzahlEdit", "1", "Die Anzahl der Perioden muss zwischen 2 und 100 liegen."},
        RefusedCase{"CountAboveHundred", "AnzahlEdit", "101",
                    "Die Anzahl der Perioden muss zwischen 2 und 100 liegen."},
        RefusedCase{"EndBeforeBegin", "EndEdit", "1/2001", "Die Anzahl der Perioden muss zwischen 2 und 100 liegen."},
        RefusedCase{"EndInTheFirstYear", "EndEdit", "12/2002",
                    "Die Anzahl der Perioden muss zwischen 2 und 100 liegen."},
        RefusedCase{"EndMonthThirteen", "EndEdit", "13/2009", "\"13/2009\" ist kein gültiges Datum."},
        RefusedCase{"BeginMonthThirteen", "BeginEdit", "13/2002", "\"13/2002\" ist kein gültiges Datum."},
        RefusedCase{"BeginMonthZero", "BeginEdit", "0/2002", "\"0/2002\" ist kein gültiges Datum."},
        RefusedCase{"BeginNoMonth", "BeginEdit", "20045", "\"20045\" ist kein gültiges Datum."},
        RefusedCase{"BeginTooLate", "BeginEdit", "1/2729", "Das Projektende darf nicht nach 12/2730 liegen."}),
    [](const auto& info) { return std::string(info.param.name); });

// Enter presses OK while the field still holds the count: the rule's message,
// and the dialog stays open on the horizon as it was.
TEST_F(TimeFormTest, EnterOnARefusedCountKeepsTheDialogOpen)
{
    Open();
    auto* count = Get<TIntEdit>(*m_form, "AnzahlEdit");
    count->setFocus();
    count->selectAll();
    QTest::keyClicks(count, QStringLiteral("0"));
    QTest::keyClick(count, Qt::Key_Return);
    EXPECT_EQ(m_ui->MessageTexts(),
              QStringList{QStringLiteral("Die Anzahl der Perioden muss zwischen 2 und 100 liegen.")});
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_EQ(m_form->result(), 0);
    EXPECT_EQ(count->text(), QStringLiteral("5"));
    EXPECT_EQ(m_time.GetPeriodCount(), 5);
    EXPECT_EQ(m_time.Watcher().Flags(), 0);
}

TEST_F(TimeFormTest, AKindKeepsTheCountAndTheMonthKeysCountInTheEditedHorizon)
{
    Open();
    Get<QComboBox>(*m_form, "PeriodBox")->setCurrentIndex(kPeriodQuarter);
    EXPECT_EQ(m_form->EditedValue().kind, kPeriodQuarter);
    EXPECT_EQ(m_form->EditedValue().count, 5);
    EXPECT_EQ(m_time.GetPeriodType(), kPeriodYear);
    ExpectShown(*m_form, QStringLiteral("1/2002"), QStringLiteral("5"), QStringLiteral("3/2003"));

    // The keys step in the dialog's quarters, a year being four of them.
    auto* begin = Get<TTimeEdit>(*m_form, "BeginEdit");
    begin->setFocus();
    QTest::keyClick(begin, Qt::Key_PageDown);
    EXPECT_EQ(begin->text(), QStringLiteral("1/2003"));
    QTest::keyClick(begin, Qt::Key_Up);
    EXPECT_EQ(begin->text(), QStringLiteral("10/2002"));
    QTest::keyClick(begin, Qt::Key_Tab);
    EXPECT_EQ(m_form->EditedValue().begin, 24033);
    ExpectShown(*m_form, QStringLiteral("10/2002"), QStringLiteral("5"), QStringLiteral("12/2003"));
}

TEST(TimeEditTest, StepsByPeriodAndYearRefusesOtherKeysAndNotWhenReadOnly)
{
    shell::TWatchIt watcher;
    model::TTime time(watcher);
    time.SetPeriodType(kPeriodMonth);
    QWidget window;
    auto* edit = new TTimeEdit(time, &window);
    uitest::ShowActive(window);
    edit->setFocus();

    edit->SetMonthText(QStringLiteral("11/2002"));
    QTest::keyClick(edit, Qt::Key_PageDown);
    EXPECT_EQ(edit->text(), QStringLiteral("11/2003"));
    edit->SetMonthText(QStringLiteral("11/2002"));
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), QStringLiteral("12/2002"));
    // Not limited to the horizon: before its begin.
    edit->SetMonthText(QStringLiteral("1/2002"));
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), QStringLiteral("12/2001"));

    QSignalSpy beeps(edit, &TTimeEdit::beeped);
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("3a,.2004x"));
    EXPECT_EQ(edit->text(), QStringLiteral("3.2004"));
    EXPECT_EQ(beeps.count(), 3);

    edit->setReadOnly(true);
    edit->SetMonthText(QStringLiteral("11/2002"));
    QTest::keyClick(edit, Qt::Key_PageDown);
    EXPECT_EQ(edit->text(), QStringLiteral("11/2002"));
}

// TTime::Edit runs the registered dialog: OK applies the edited value as one
// change, with the per-period owners following; Cancel changes nothing.
TEST_F(TimeFormTest, OkAppliesTheValueOnceAndCancelChangesNothing)
{
    TTime& time = m_time;
    std::vector<std::array<int, 3>> followed;
    time.AddPeriodsFollower([&](int shift, int oldCount, int newCount) {
        followed.push_back({shift, oldCount, newCount});
        // Inside the change: nothing is marked yet.
        EXPECT_FALSE(m_time.Watcher().GetDataChanged());
    });
    QSignalSpy status(&m_time.Watcher(), &shell::TWatchIt::statusChanged);
    uitest::WhenModal([this](QWidget& dialog) {
        Get<QComboBox>(dialog, "PeriodBox")->setCurrentIndex(kPeriodHalfYear);
        // Nothing reaches the horizon before OK.
        EXPECT_EQ(m_time.GetPeriodType(), kPeriodYear);
        // Enter presses OK while the end edit still holds its text.
        auto* end = Get<QLineEdit>(dialog, "EndEdit");
        end->setFocus();
        end->selectAll();
        QTest::keyClicks(end, QStringLiteral("6/2005"));
        QTest::keyClick(end, Qt::Key_Return);
    });
    ASSERT_TRUE(time.Edit());
    EXPECT_EQ(time.GetPeriodType(), kPeriodHalfYear);
    EXPECT_EQ(time.GetPeriodCount(), 7);
    EXPECT_TRUE(m_time.Watcher().GetDataChanged());
    EXPECT_TRUE(m_time.Watcher().GetNeedsRecalc());
    EXPECT_EQ(status.count(), 1);
    // The kind changed: nothing moves, the count grows from 5 to 7.
    EXPECT_EQ(followed, (std::vector<std::array<int, 3>>{{0, 5, 7}}));

    testsupport::ClearWatchFlags(m_time.Watcher());
    for (bool viaButton : {false, true}) {
        SCOPED_TRACE(viaButton);
        uitest::WhenModal([viaButton](QWidget& dialog) {
            Enter(Get<QLineEdit>(dialog, "AnzahlEdit"), QStringLiteral("9"));
            Enter(Get<QLineEdit>(dialog, "BeginEdit"), QStringLiteral("3/2004"));
            if (viaButton)
                QTest::mouseClick(Get<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        EXPECT_FALSE(time.Edit());
        EXPECT_EQ(time.GetPeriodType(), kPeriodHalfYear);
        EXPECT_EQ(time.GetPeriodCount(), 7);
        EXPECT_EQ(time.GetBeginMonth(), 24024);
        EXPECT_EQ(followed.size(), 1u);
        EXPECT_EQ(m_time.Watcher().Flags(), 0);
    }

    // OK on the value as read changes and marks nothing.
    uitest::WhenModal([](QWidget& dialog) { QTest::mouseClick(Get<QPushButton>(dialog, "btnOK"), Qt::LeftButton); });
    EXPECT_TRUE(time.Edit());
    EXPECT_EQ(m_time.Watcher().Flags(), 0);
    EXPECT_EQ(followed.size(), 1u);
}

// A kind whose periods would end after December 2730 is refused at the list.
TEST_F(TimeFormTest, AKindThatEndsBeyondTheLastMonthIsRefusedAtTheList)
{
    m_time.Apply({kPeriodMonth, 100, 32767 - 100 - 11});
    testsupport::ClearWatchFlags(m_time.Watcher());
    Open();
    auto* box = Get<QComboBox>(*m_form, "PeriodBox");
    box->setCurrentIndex(kPeriodYear);
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("Das Projektende darf nicht nach 12/2730 liegen.")});
    EXPECT_EQ(box->currentIndex(), kPeriodMonth);
    EXPECT_EQ(m_form->EditedValue().kind, kPeriodMonth);
    EXPECT_EQ(m_time.Watcher().Flags(), 0);
}

TEST_F(TimeFormTest, AnInvalidCountGetsTheMessageAndKeepsTheDialogOpen)
{
    Open();
    auto* count = Get<TIntEdit>(*m_form, "AnzahlEdit");
    count->setFocus();
    count->selectAll();
    QTest::keyClicks(count, QStringLiteral("1-2"));
    QTest::mouseClick(Get<QPushButton>(*m_form, "btnOK"), Qt::LeftButton);
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text, QStringLiteral("\"1-2\" ist kein gültiges Zahlenformat."));
    EXPECT_EQ(m_form->result(), 0);
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_EQ(m_time.GetPeriodCount(), 5);
}

TEST_F(TimeFormTest, AReadOnlyProjectShowsTheValuesAndWritesNothing)
{
    m_time.Watcher().SetWriteAllowed(false);
    TTime& time = m_time;
    bool checked = false;
    uitest::WhenModal([&](QWidget& dialog) {
        checked = true;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("!  -  Zeitvorgaben  -  !"));
        EXPECT_FALSE(Get<QPushButton>(dialog, "btnOK")->isEnabled());
        EXPECT_FALSE(Get<QComboBox>(dialog, "PeriodBox")->isEnabled());
        ExpectShown(dialog, QStringLiteral("1/2002"), QStringLiteral("5"), QStringLiteral("12/2006"));
        Enter(Get<QLineEdit>(dialog, "EndEdit"), QStringLiteral("12/2010"));
        Enter(Get<QLineEdit>(dialog, "AnzahlEdit"), QStringLiteral("9"));
        EXPECT_EQ(Get<QLineEdit>(dialog, "EndEdit")->text(), QStringLiteral("12/2006"));
        QTest::keyClick(Get<QLineEdit>(dialog, "AnzahlEdit"), Qt::Key_Return);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(time.Edit());
    EXPECT_TRUE(checked);
    EXPECT_EQ(time.GetPeriodCount(), 5);
    EXPECT_EQ(time.GetBeginMonth(), 24024);
    EXPECT_FALSE(m_time.Watcher().GetDataChanged());
}

} // namespace
