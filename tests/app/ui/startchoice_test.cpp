// The start-up choice: what is stored under "Select By Start", when the
// welcome dialog comes, and the dialog's captions and buttons.

#include "app/startchoice.h"

#include "platform/scriptedui.h"
#include "shell/recentfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace app;
using namespace shell;
using namespace platform::ui;

namespace {

// Drives TStartIt and its dialog TStartItForm against a settings store in a temporary folder.
// Start builds a new TStartIt each time, so what one start hands to the next is only the value
// stored below this key. A test plays the user through a function that gets the form and returns
// the dialog's result, while scripted answers stand in for the message box behind OK. The later
// tests work on the form directly, and the last one runs the real modal dialog.
const QString kKey = QStringLiteral("Software/Kelvarion/Tivaro/Control");

// Each test gets a new folder and starts with the settings key present but without a "Select By
// Start" value, which is the state of a first start.
class StartChoiceTest : public ::testing::Test {
protected:
    StartChoiceTest()
    {
        // setPath holds for the whole process and reaches only QSettings objects created
        // afterwards, so it has to come before the first Store.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_folder.path());
        TUserWin::SetAssistantEnabled(false);
        // The key exists once the recent-file history wrote its depth.
        Store(QStringLiteral("HistoryDepth"), 4);
    }

    // QSettings cannot be copied; returning it by value works because the object is built directly
    // in the caller. Every call opens the store anew, so a read sees what earlier objects wrote.
    static QSettings Registry()
    {
        return QSettings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"));
    }
    static void Store(const QString& name, const QVariant& value)
    {
        QSettings registry = Registry();
        registry.setValue(kKey + QLatin1Char('/') + name, value);
    }
    // Gives an invalid QVariant when nothing is stored. toInt() would turn that into 0, so a test
    // for absence has to ask isValid().
    static QVariant Stored() { return Registry().value(kKey + QStringLiteral("/Select By Start")); }

    // A start as the main window makes it; the dialog, when it comes, is
    // handled by `user` and counted.
    int Start(const std::function<int(TStartItForm&)>& user, int offered = kOfferAll)
    {
        // The runner takes the place of the modal dialog and captures `user` and `dialogs` by
        // reference, which holds because Execute runs before this function returns.
        TStartIt start;
        start.SetLastFile(QStringLiteral("/p/plan.tvr"));
        start.SetProductWord(QStringLiteral("Tivaro"));
        start.SetSuffix(QStringLiteral("Control"));
        start.SetRegistryKey(kKey);
        start.SetOfferedChoices(offered);
        start.SetDialogRunner([&](TStartItForm& form) {
            ++dialogs;
            return user(form);
        });
        return start.Execute();
    }

    // Finds a widget by its object name. The check is an EXPECT because a gtest ASSERT cannot be
    // used in a function that returns a value.
    template <class W>
    static W* Get(TStartItForm& form, const char* name)
    {
        W* w = form.findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Leads to kStartNew whenever a dialog comes, so any other answer from Start(Cancel) must have
    // come from the stored value.
    static int Cancel(TStartItForm&) { return QDialog::Rejected; }

    QTemporaryDir m_folder;
    platform::ScriptedUiGuard m_ui;
    int dialogs = 0;
};

TEST_F(StartChoiceTest, AFirstStartAsksWritesThreeAndAsksAgainUntilTheBoxIsChecked)
{
    EXPECT_EQ(Start(Cancel), kStartNew) << "a cancelled dialog makes a new project";
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Stored().toInt(), kStartAsk);

    // Returning Accepted without calling OkClick skips the question about future starts, so this
    // start needs no scripted answer.
    const int answer = Start([](TStartItForm& form) {
        Get<QRadioButton>(form, "OldRadio")->setChecked(true);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(answer, kStartExisting);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(Stored().toInt(), kStartAsk) << "without the box the dialog keeps coming";

    // The answer must be queued before the start, since OkClick asks its question at once when the
    // box is checked.
    m_ui->answers = {platform::MbYes};
    Start([](TStartItForm& form) {
        Get<QRadioButton>(form, "NewRadio")->setChecked(true);
        Get<QCheckBox>(form, "ShowCheck")->setChecked(true);
        form.OkClick();
        return form.result();
    });
    // One message in all: the two earlier dialogs asked nothing. The product word appears in
    // capitals in the text.
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text,
              QStringLiteral("TIVARO öffnet künftig bei jedem Start ein neues Projekt.\r\nSie können dies jederzeit "
                             "im Menu Einstellungen -> Register Allgemein ändern.\r\nMöchten Sie das ?"));
    EXPECT_EQ(Stored().toInt(), kStartNew);
    EXPECT_EQ(Start(Cancel), kStartNew);
    // The count is the real proof here, because a cancelled dialog would have answered kStartNew
    // as well.
    EXPECT_EQ(dialogs, 3) << "the stored answer comes without the dialog";
}

TEST_F(StartChoiceTest, NoToTheQuestionKeepsAsking)
{
    m_ui->answers = {platform::MbNo};
    const int answer = Start([](TStartItForm& form) {
        Get<QCheckBox>(form, "ShowCheck")->setChecked(true);
        form.OkClick();
        // No takes back the check mark's effect but not the OK: the preselected last project is
        // still opened this time.
        EXPECT_FALSE(form.DontShowAgain());
        return form.result();
    });
    EXPECT_EQ(answer, kStartLast);
    EXPECT_EQ(Stored().toInt(), kStartAsk);
}

TEST_F(StartChoiceTest, AStoredLastOpensTheLastProjectUnlessItCannotBeOffered)
{
    // The same stored value serves both starts; only the offered choices differ.
    Store(QStringLiteral("Select By Start"), kStartLast);
    EXPECT_EQ(Start(Cancel), kStartLast);
    EXPECT_EQ(dialogs, 0);

    // The last file is gone: the dialog comes, "last" disabled, "existing" checked.
    const int answer = Start(
        [](TStartItForm& form) {
            EXPECT_FALSE(Get<QRadioButton>(form, "LastRadio")->isEnabled());
            EXPECT_TRUE(Get<QRadioButton>(form, "OldRadio")->isChecked());
            return int(QDialog::Accepted);
        },
        kOfferExisting | kOfferNew);
    // The function clicked nothing, so this answer comes from the choice the form had checked by
    // itself.
    EXPECT_EQ(answer, kStartExisting);
    EXPECT_EQ(dialogs, 1);
}

TEST_F(StartChoiceTest, AnUnreadableValueAsksAndAMissingKeyIsNeverMade)
{
    Store(QStringLiteral("Select By Start"), QStringLiteral("viel"));
    EXPECT_EQ(Start(Cancel), kStartNew);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Stored().toInt(), kStartAsk);

    // Removes the whole group, including the HistoryDepth written by the constructor, so the key
    // no longer exists.
    Registry().remove(kKey);
    Start(Cancel);
    EXPECT_FALSE(Stored().isValid());
    // An empty store shows that nothing was written under another name either.
    EXPECT_TRUE(Registry().allKeys().isEmpty());
}

TEST_F(StartChoiceTest, TheDialogShowsTheProductAndTheLastFile)
{
    struct Case {
        const char* lastFile;
        const char* caption;
        const char* hint;
    };
    // The tip always holds the whole path; the caption drops whole folders
    // from the left until it is shorter than 29 characters.
    const Case cases[] = {
        {"/p/kurz.tvr", "Projekt /p/kurz.tvr öffnen", "/p/kurz.tvr"},
        {"/p/&co/ab.tvr", "Projekt /p/&&co/ab.tvr öffnen", "/p/&co/ab.tvr"},
        // 29 characters are too many already: "/home" goes.
        {"/home/anna/planung/&co/ab.tvr", "Projekt .../anna/planung/&&co/ab.tvr öffnen",
         "/home/anna/planung/&co/ab.tvr"},
        // 40 characters: "/controlling" would make 38, so it goes too.
        {"/home/controlling/planung/2024/werk1.tvr", "Projekt .../planung/2024/werk1.tvr öffnen",
         "/home/controlling/planung/2024/werk1.tvr"},
        // A file name longer than the caption keeps it whole all the same.
        {"/home/anna/ein_sehr_langer_projektname_2024.tvr", "Projekt .../ein_sehr_langer_projektname_2024.tvr öffnen",
         "/home/anna/ein_sehr_langer_projektname_2024.tvr"},
    };
    // The lengths include the three dots: "/controlling/planung/2024/werk1.tvr" has 35 characters
    // and makes 38 with them, while dropping "/controlling" leaves 23 + 3 = 26, which fits. The
    // long file name stays at 37 + 3 = 40 because no folder is left to drop.
    for (const Case& c : cases) {
        TStartItForm form;
        form.Prepare(QStringLiteral("Tivaro"), QStringLiteral("Control"), QString::fromUtf8(c.lastFile), kOfferAll);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Willkommen zu Tivaro Control"));
        EXPECT_EQ(Get<QRadioButton>(form, "OldRadio")->text(), QStringLiteral("&Vorhandenes Tivaro - Projekt öffnen"));
        EXPECT_EQ(Get<QRadioButton>(form, "NewRadio")->text(), QStringLiteral("&Neues Tivaro - Projekt erstellen"));
        auto* last = Get<QRadioButton>(form, "LastRadio");
        // A button reads a single ampersand as a shortcut mark, so the caption doubles it; the
        // tool tip below carries the path as it is.
        EXPECT_EQ(last->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(last->toolTip(), QString::fromUtf8(c.hint));
        EXPECT_TRUE(last->isChecked());
    }
    // Backs the length given for that path in the table above.
    EXPECT_EQ(QString::fromUtf8("/home/controlling/planung/2024/werk1.tvr").size(), 40);

    TStartItForm onlyNew;
    onlyNew.Prepare(QStringLiteral("Tivaro"), QStringLiteral("Control"), QString(), kOfferNew);
    EXPECT_TRUE(Get<QRadioButton>(onlyNew, "NewRadio")->isChecked());
    EXPECT_FALSE(Get<QRadioButton>(onlyNew, "OldRadio")->isEnabled());
    // No last file: the choice keeps its own words, no gap in "Projekt  öffnen".
    EXPECT_EQ(Get<QRadioButton>(onlyNew, "LastRadio")->text(),
              QStringLiteral("&Zuletzt bearbeitetes Tivaro - Projekt öffnen"));
}

TEST_F(StartChoiceTest, AClickOnLastOrADoubleClickOnAnyChoiceIsOk)
{
    {
        TStartItForm form;
        form.Prepare(QStringLiteral("Tivaro"), QStringLiteral("Control"), QStringLiteral("/p/a.tvr"), kOfferAll);
        // The last project is preselected, so the check is moved away first; otherwise
        // CheckedChoice could not show that the click selected it. setChecked emits no clicked
        // signal and so does not count as a click.
        Get<QRadioButton>(form, "OldRadio")->setChecked(true);
        QTest::mouseClick(Get<QRadioButton>(form, "LastRadio"), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.CheckedChoice(), kStartLast);
    }
    {
        TStartItForm form;
        form.Prepare(QStringLiteral("Tivaro"), QStringLiteral("Control"), QStringLiteral("/p/a.tvr"), kOfferAll);
        form.show();
        // With everything offered this choice is not the preselected one, so the result shows that
        // the double click both selects and accepts.
        QTest::mouseDClick(Get<QRadioButton>(form, "NewRadio"), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.CheckedChoice(), kStartNew);
    }
}

TEST_F(StartChoiceTest, TheRealDialogAnswersThroughItsButtons)
{
    // Has to be queued before Execute, which blocks in the dialog's own event loop; the timer
    // fires inside that loop, when the form is the active modal widget.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TStartItForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Get<QRadioButton>(*form, "OldRadio")->setChecked(true);
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    // No dialog runner is set, so Execute opens the real dialog.
    TStartIt start;
    start.SetProductWord(QStringLiteral("Tivaro"));
    EXPECT_EQ(start.Execute(), kStartExisting);
}

} // namespace
