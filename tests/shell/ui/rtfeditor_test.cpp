/*
 * Drives the editor window as a user would, by keys, clicks, menu items, drags and drops, and
 * checks the text, the formats, the status panels and the files that result. Answers, file names
 * and messages go through the scripted UI held by the fixture: a test fills answers and fileNames
 * before the action that needs them and reads messages afterwards. The font and print dialogs are
 * replaced by functions handed to SetREDialogs. Where the window runs modally, the steps are
 * queued on a zero timer before the blocking call, because nothing after that call runs until the
 * window has closed.
 */
#include "shell/ui/rtfeditor.h"

#include "platform/scriptedui.h"
#include "shell/rtfparse.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPrinter>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace shell;
using platform::MbCancel;
using platform::MbNo;
using platform::MbYes;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {

// Swaps in a set of dialogs for its own lifetime. SetREDialogs hands back the set it replaces, and
// the destructor installs that one again, so guards must end in the reverse order of their making.
// A guard local to a test ends before the fixture's and puts back the refusing dialogs, after
// which the fixture's guard puts back what was there before the test.
class DialogsGuard {
public:
    explicit DialogsGuard(TREDialogs dialogs) : m_previous(SetREDialogs(std::move(dialogs))) {}
    ~DialogsGuard() { SetREDialogs(std::move(m_previous)); }

private:
    TREDialogs m_previous;
};

// GoogleTest builds a new fixture for each test, so scripted answers, messages and files never
// carry over from one test to the next.
class RtfEditorTest : public ::testing::Test {
protected:
    // No test may reach a real font or print dialog.
    RtfEditorTest()
        : m_dialogs({[](const QFont&, QWidget*) -> std::optional<QFont> { return std::nullopt; },
                     [](QPrinter&, QWidget*) { return false; }})
    {
    }

    // The first entry takes the place of the program name, as in a real argument list. Tests that
    // open a file from the command line put its path second.
    static QStringList NoArguments() { return {QStringLiteral("TvrEdit")}; }

    // Finds a child by object name and type. ASSERT_NE would not compile here, as it needs a
    // function returning void, so a missing child is recorded with its name and the null pointer
    // still goes back to the caller.
    template <class T>
    static T* Child(QWidget* window, const char* name)
    {
        T* child = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static QAction* Item(QWidget* window, const char* name) { return Child<QAction>(window, name); }
    // Panel 0 shows line and column, panel 1 shows "Geändert" while the text has unsaved changes
    // and is empty otherwise.
    static QString Panel(QWidget* window, int i)
    {
        return window->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->text();
    }
    // Keys as the user types them; keyClicks knows ASCII only.
    static void Type(TREMainForm& form, const QString& text)
    {
        for (const QChar c : text) {
            // In "Grüße" the letters G, r and e go through keyClick, while ü and ß are sent as an
            // unknown key whose event text carries the character. Both ways reach the editor as
            // key events, so they count as typing for undo and for the modified state.
            if (c.unicode() < 0x80)
                QTest::keyClick(form.Editor(), c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, form.Editor(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // Members are destroyed in reverse order: the dialogs are put back first, then the folder
    // goes, and the scripted UI ends last.
    platform::ScriptedUiGuard m_ui;
    testsupport::TempFolder m_folder;
    DialogsGuard m_dialogs;
};

// The same window serves two uses, and the item that ends it and takes the changes is visible and
// enabled when the first constructor argument is true.
TEST_F(RtfEditorTest, ControlsAndTheEmbeddedItem)
{
    TREMainForm plain(false, nullptr, NoArguments());
    EXPECT_EQ(plain.windowTitle(), "Unbenannt");
    EXPECT_EQ(plain.FileName(), "Unbenannt");
    // Looked up as plain QWidget, so this checks the object names but not the classes behind them.
    // The buttons below must be real QToolButtons.
    for (const char* name : {"ToolBar", "FontName", "FontSize", "Ruler", "FirstInd", "LeftInd", "RightInd",
                             "RulerLine", "Editor", "StatusBar", "REMainMenu"})
        EXPECT_NE(plain.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"OpenButton", "SaveButton", "PrintButton", "UndoButton", "CutButton", "CopyButton",
                             "PasteButton", "BoldButton", "ItalicButton", "UnderlineButton", "LeftAlign",
                             "RightAlign", "CenterAlign", "BulletsButton"})
        EXPECT_NE(plain.findChild<QToolButton*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_FALSE(Child<QToolButton>(&plain, "UndoButton")->isEnabled());
    EXPECT_FALSE(Child<QToolButton>(&plain, "CopyButton")->isEnabled()) << "nothing selected";
    QAction* take = Item(&plain, "meiTakeChanges");
    EXPECT_FALSE(take->isVisible());
    EXPECT_FALSE(take->isEnabled());
    EXPECT_EQ(take->text(), QStringLiteral("Beenden und Änderungen übernehmen"));
    EXPECT_EQ(Panel(&plain, 0), "Zeile:   1   Spalte:   1");

    TREMainForm embedded(true, nullptr, NoArguments());
    EXPECT_TRUE(Item(&embedded, "meiTakeChanges")->isVisible());
    EXPECT_TRUE(Item(&embedded, "meiTakeChanges")->isEnabled());
}

// A path as second argument is opened by the standalone editor, but the embedded one must leave it
// alone, since there the argument belongs to the host program.
TEST_F(RtfEditorTest, CommandLineFileOnlyOutsideTheEmbeddedEditor)
{
    const QString notes = m_folder.File(QStringLiteral("plan.rtf"));
    WriteAll(notes, "{\\rtf1 Notizen}");
    TREMainForm editor(false, nullptr, {QStringLiteral("TvrEdit"), notes});
    EXPECT_EQ(editor.Editor()->toPlainText(), "Notizen");
    EXPECT_EQ(editor.FileName(), notes);
    EXPECT_EQ(editor.windowTitle(), "plan.rtf");
    EXPECT_FALSE(editor.Editor()->document()->isModified());

    // Inside Tivaro4 the command line names the project.
    const QString project = m_folder.File(QStringLiteral("plan.tvr"));
    WriteAll(project, "Projekt");
    bool ran = false;
    // The timer can fire only once an event loop runs, which is inside Exec() below, so it has to
    // be queued first. A failed ASSERT leaves just the lambda; the ran flag proves that the steps
    // got as far as the close.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TREMainForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->FileName(), "Unbenannt");
        EXPECT_EQ(form->Editor()->toPlainText(), "Hilfetext");
        ran = true;
        form->close();
    });
    TREMainForm embedded(true, nullptr, {QStringLiteral("Tivaro4"), project});
    // Still empty after construction: the project path was in the arguments but was not loaded.
    // The text arrives through SetRichText instead.
    EXPECT_EQ(embedded.Editor()->toPlainText(), "");
    embedded.SetRichText("{\\rtf1 Hilfetext}");
    EXPECT_EQ(embedded.Exec(), QDialog::Rejected);
    EXPECT_TRUE(ran);
    // Neither opening nor closing the embedded window may have written to the project.
    EXPECT_EQ(ReadAll(project), "Projekt");
}

// EditText runs the window modally and returns the new RTF when the changes are taken, or nullopt
// when the window is left another way.
TEST_F(RtfEditorTest, EmbeddedEditTakesTheChangesBack)
{
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TREMainForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        // Typing goes in at the cursor, so it is moved behind "alt" to get "alt neu".
        form->Editor()->moveCursor(QTextCursor::End);
        Type(*form, QStringLiteral(" neu"));
        Item(form, "meiTakeChanges")->trigger();
    });
    const std::optional<QByteArray> text = TREMainForm::EditText("{\\rtf1 alt}");
    ASSERT_TRUE(text.has_value());
    // The returned bytes must be RTF, but the content is compared through the parser, so the test
    // does not depend on the exact control words written.
    EXPECT_TRUE(IsRtf(*text));
    EXPECT_EQ(ReadRtf(*text).PlainText(), "alt neu");
    EXPECT_TRUE(m_ui->messages.empty()) << "taking the changes asks nothing";

    // Ending with Exit gives nothing back; the question about the changed
    // text is answered No.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TREMainForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Type(*form, QStringLiteral("x"));
        Item(form, "FileExitItem")->trigger();
    });
    // The answer can still be set after the timer was queued, as the lambda runs no earlier than
    // the event loop inside EditText.
    m_ui->answers = {MbNo};
    EXPECT_EQ(TREMainForm::EditText("alt"), std::nullopt);
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("Änderungen in Unbenannt speichern?")});
}

// Follows one text through three saves: the first asks for a name, the second reuses it, and Save
// As with another extension changes the format written.
TEST_F(RtfEditorTest, SaveAsksForANameAndWritesRtf)
{
    TREMainForm editor(false, nullptr, NoArguments());
    Type(editor, QStringLiteral("Grüße"));
    EXPECT_EQ(Panel(&editor, 1), "Geändert");
    EXPECT_TRUE(Child<QToolButton>(&editor, "UndoButton")->isEnabled());

    const QString path = m_folder.File(QStringLiteral("notiz.rtf"));
    m_ui->fileNames = {path};
    Child<QToolButton>(&editor, "SaveButton")->click();
    // The scripted name has been used up, which shows that the file dialog was asked for.
    EXPECT_TRUE(m_ui->fileNames.empty()) << "Save on an unnamed text asks for a name";
    EXPECT_EQ(ReadRtf(ReadAll(path)).PlainText(), "Grüße");
    // RTF writes characters beyond ASCII as a hex escape of their code page value: ü is fc and ß
    // is df. A raw UTF-8 byte sequence in the file would fail here.
    EXPECT_TRUE(ReadAll(path).contains("Gr\\'fc\\'dfe"));
    EXPECT_EQ(editor.FileName(), path);
    EXPECT_EQ(editor.windowTitle(), "notiz.rtf");
    EXPECT_EQ(Panel(&editor, 1), "");

    // Save again writes to the same file without asking.
    Type(editor, QStringLiteral("!"));
    // No file name is scripted for this save, and the new text must still arrive in the file
    // chosen before.
    Item(&editor, "FileSaveItem")->trigger();
    EXPECT_EQ(ReadRtf(ReadAll(path)).PlainText(), "Grüße!");
    EXPECT_TRUE(m_ui->messages.empty());

    // A text file gets the plain text.
    const QString text = m_folder.File(QStringLiteral("notiz.txt"));
    m_ui->fileNames = {text};
    Item(&editor, "FileSaveAsItem")->trigger();
    // With .txt the bytes must be the bare UTF-8 text, without any RTF around it.
    EXPECT_EQ(ReadAll(text), QStringLiteral("Grüße!").toUtf8());
}

// Ctrl+S saves, and the menu item shows the keys.
TEST_F(RtfEditorTest, CtrlSSaves)
{
    const QString path = m_folder.File(QStringLiteral("notiz.rtf"));
    WriteAll(path, "{\\rtf1 alt}");
    TREMainForm editor(false, nullptr, {QStringLiteral("TvrEdit"), path});
    editor.show();
    // Qt matches a shortcut against the active window, so the key press below would do nothing in
    // an inactive one. The ASSERT on the next line ends the test if activation fails.
    QApplication::setActiveWindow(&editor);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    EXPECT_EQ(Item(&editor, "FileSaveItem")->shortcut(), QKeySequence(QKeySequence::Save));
    editor.Editor()->setFocus();
    Type(editor, QStringLiteral("neu "));
    QTest::keyClick(editor.Editor(), Qt::Key_S, Qt::ControlModifier);
    // The cursor stands at the start of a freshly loaded file, so the typed "neu " lands in front
    // of "alt".
    EXPECT_EQ(ReadRtf(ReadAll(path)).PlainText(), "neu alt");
    EXPECT_FALSE(editor.Editor()->document()->isModified());
    EXPECT_TRUE(m_ui->messages.empty());
}

// No and Cancel must have the same effect: the file, the name and the modified state all stay as
// they were. Yes alone changes all three.
TEST_F(RtfEditorTest, SaveAsOverwriteQuestion)
{
    const QString path = m_folder.File(QStringLiteral("alt.rtf"));
    const struct {
        platform::MsgButton answer;
        bool overwritten;
    } cases[] = {{MbNo, false}, {MbCancel, false}, {MbYes, true}};
    for (const auto& c : cases) {
        // Written anew in each round, so that a case does not depend on what the one before left
        // in the file.
        WriteAll(path, "alt");
        TREMainForm editor(false, nullptr, NoArguments());
        Type(editor, QStringLiteral("neu"));
        m_ui->fileNames = {path};
        m_ui->answers = {c.answer};
        m_ui->messages.clear();
        EXPECT_EQ(editor.FileSaveAs(), c.overwritten);
        EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("Soll %1 überschrieben werden?").arg(path)});
        // After Yes the file holds the new text, so any content other than "alt" proves the
        // overwrite.
        EXPECT_EQ(ReadAll(path) != "alt", c.overwritten) << c.answer;
        EXPECT_EQ(editor.FileName(), c.overwritten ? path : QStringLiteral("Unbenannt"));
        EXPECT_EQ(editor.Editor()->document()->isModified(), !c.overwritten);
    }
}

// Runs two paths that cannot be saved to, each in the embedded and the standalone window. The
// project's extension is in capitals here, so a refusal that matched just the lower-case form
// would not pass.
TEST_F(RtfEditorTest, FailedSavesSayWhyAndKeepEverything)
{
    const QString project = m_folder.File(QStringLiteral("plan.TVR"));
    WriteAll(project, "Projekt");
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"project file", project},
        {"missing folder", m_folder.File(QStringLiteral("fehlt/notiz.rtf"))},
    };
    for (const auto& c : cases) {
        for (bool embedded : {true, false}) {
            TREMainForm editor(embedded, nullptr, NoArguments());
            Type(editor, QStringLiteral("Text"));
            m_ui->fileNames = {c.path};
            // The project file exists, so an overwrite question may come up. Yes is scripted to
            // make sure that a failure comes from the save itself and not from a declined
            // question.
            m_ui->answers = {MbYes};
            m_ui->messages.clear();
            EXPECT_FALSE(editor.FileSave()) << c.name;
            ASSERT_FALSE(m_ui->messages.empty()) << c.name;
            // The last message is the one checked, since a question may stand before the error.
            EXPECT_EQ(m_ui->messages.back().kind, platform::MsgKind::Error) << c.name;
            EXPECT_TRUE(m_ui->messages.back().text.contains(QStringLiteral("gespeichert"))) << c.name;
            EXPECT_EQ(editor.FileName(), "Unbenannt") << c.name;
            EXPECT_TRUE(editor.Editor()->document()->isModified()) << c.name;
        }
    }
    EXPECT_EQ(ReadAll(project), "Projekt");
    // The listing must hold the project alone: a partly written file, or one created under a
    // temporary name, would show up as a second entry.
    EXPECT_EQ(QDir(m_folder.Path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.TVR")})
        << "no temporary file is left";
}

// Opening another file protects unsaved text by a question, while New drops it at once. The three
// parts build on each other in one window.
TEST_F(RtfEditorTest, OpenAsksFirstNewDoesNot)
{
    const QString other = m_folder.File(QStringLiteral("anders.rtf"));
    WriteAll(other, "{\\rtf1 {\\b anders}}");
    const QString saved = m_folder.File(QStringLiteral("gesichert.rtf"));

    TREMainForm editor(false, nullptr, NoArguments());
    Type(editor, QStringLiteral("eigen"));

    // Cancel: nothing happens, no open dialog.
    m_ui->answers = {MbCancel};
    m_ui->fileNames = {other};
    Child<QToolButton>(&editor, "OpenButton")->click();
    EXPECT_EQ(editor.Editor()->toPlainText(), "eigen");
    // The scripted name is still there, so the open dialog never came up after Cancel.
    EXPECT_EQ(m_ui->fileNames.size(), 1u);
    EXPECT_EQ(m_ui->MessageTexts(), (QStringList{QStringLiteral("Änderungen in Unbenannt speichern?")}));
    m_ui->messages.clear();

    // Yes: the text is saved under a name first, then the other one opens.
    m_ui->answers = {MbYes};
    // Names are used in order: the first answers the save of the unnamed text, the second the open
    // dialog that follows.
    m_ui->fileNames = {saved, other};
    Item(&editor, "FileOpenItem")->trigger();
    EXPECT_EQ(ReadRtf(ReadAll(saved)).PlainText(), "eigen");
    EXPECT_EQ(editor.Editor()->toPlainText(), "anders");
    EXPECT_EQ(editor.FileName(), other);
    // The loaded text is bold from its first character, where the cursor stands, so the Bold
    // button has to be checked without a click.
    EXPECT_TRUE(Child<QToolButton>(&editor, "BoldButton")->isChecked()) << "the buttons follow the loaded text";
    EXPECT_EQ(m_ui->MessageTexts(), (QStringList{QStringLiteral("Änderungen in Unbenannt speichern?")}));

    // New throws changes away without a question.
    Type(editor, QStringLiteral("weg"));
    m_ui->messages.clear();
    Item(&editor, "FileNewItem")->trigger();
    EXPECT_TRUE(m_ui->messages.empty());
    EXPECT_EQ(editor.Editor()->toPlainText(), "");
    EXPECT_EQ(editor.FileName(), "Unbenannt");
    EXPECT_FALSE(editor.Editor()->document()->isModified());
    // New clears the window but must not touch the file that was open in it.
    EXPECT_EQ(ReadRtf(ReadAll(other)).PlainText(), "anders");
}

// Three ways of failing to load: a missing file, a file over the size limit and an oversized text
// passed in memory. After each there is exactly one message, and the text typed before is still
// there.
TEST_F(RtfEditorTest, LoadFailureChangesNothing)
{
    TREMainForm editor(false, nullptr, NoArguments());
    Type(editor, QStringLiteral("bleibt"));
    EXPECT_FALSE(editor.LoadFile(m_folder.File(QStringLiteral("fehlt.rtf"))));
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].kind, platform::MsgKind::Error);
    EXPECT_EQ(editor.FileName(), "Unbenannt");
    EXPECT_EQ(editor.Editor()->toPlainText(), "bleibt");

    // A file larger than a note may be is refused before a byte of it is read.
    const QString large = m_folder.File(QStringLiteral("gross.rtf"));
    {
        // The inner block closes the file before LoadFile opens it. resize() stretches it to one
        // byte past the limit, so the test hits the boundary without writing all that content
        // itself.
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\\rtf1 ");
        ASSERT_TRUE(file.resize(kMaxRtfBytes + 1));
    }
    m_ui->messages.clear();
    EXPECT_FALSE(editor.LoadFile(large));
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text,
              QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: sie ist größer als 16 MB.").arg(large));
    EXPECT_EQ(editor.FileName(), "Unbenannt");
    EXPECT_EQ(editor.Editor()->toPlainText(), "bleibt");

    // So is a text that large handed over whole; the window keeps its own.
    m_ui->messages.clear();
    // Again one byte over the limit, this time with no file involved, so the message is the
    // general one without a path.
    editor.SetRichText(QByteArray(kMaxRtfBytes + 1, 'x'));
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text, RtfTooLargeText());
    EXPECT_EQ(editor.Editor()->toPlainText(), "bleibt");
}

// A text nobody touched is no change: the window closes without a question.
TEST_F(RtfEditorTest, AnUntouchedTextClosesWithoutAQuestion)
{
    TREMainForm editor(false, nullptr, NoArguments());
    editor.show();
    // Lets queued work from showing the window run first, as such work could also mark the text as
    // modified.
    QApplication::processEvents();
    EXPECT_FALSE(editor.Editor()->document()->isModified());
    EXPECT_EQ(Panel(&editor, 1), "");
    EXPECT_TRUE(editor.close());
    EXPECT_TRUE(m_ui->messages.empty());
}

// A command-line file that is not there is said once the window shows, as
// a file handed over later is; the window stays on "Unbenannt".
TEST_F(RtfEditorTest, AMissingCommandLineFileIsReported)
{
    const QString missing = m_folder.File(QStringLiteral("fehlt.rtf"));
    TREMainForm editor(false, nullptr, {QStringLiteral("TvrEdit"), missing});
    // The constructor already knows the path, but the error must wait until the window has been
    // shown and events are processed.
    EXPECT_TRUE(m_ui->messages.empty()) << "not before the window is there";
    editor.show();
    QApplication::processEvents();
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].kind, platform::MsgKind::Error);
    EXPECT_EQ(m_ui->messages[0].text,
              QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: sie existiert nicht.").arg(missing));
    EXPECT_EQ(editor.FileName(), "Unbenannt");
    EXPECT_EQ(editor.windowTitle(), "Unbenannt");
    // The failed load must not leave an empty file under the missing name.
    EXPECT_FALSE(QFileInfo::exists(missing));

    // Shown again, the window says it no more.
    editor.hide();
    editor.show();
    QApplication::processEvents();
    EXPECT_EQ(m_ui->messages.size(), 1u);
    EXPECT_TRUE(editor.close());
}

// QWidget::close() returns false when the close event is ignored, which is how Cancel keeps the
// window. No lets it close and drops the text.
TEST_F(RtfEditorTest, ClosingAsksAndCancelKeepsTheWindow)
{
    TREMainForm editor(false, nullptr, NoArguments());
    editor.show();
    Type(editor, QStringLiteral("ungesichert"));
    m_ui->answers = {MbCancel};
    EXPECT_FALSE(editor.close());
    EXPECT_TRUE(editor.isVisible());
    m_ui->answers = {MbNo};
    EXPECT_TRUE(editor.close());
}

TEST_F(RtfEditorTest, FormattingWithAndWithoutSelection)
{
    TREMainForm editor(false, nullptr, NoArguments());
    editor.show();
    QTextEdit* text = editor.Editor();

    // Nothing selected: Bold changes what is typed next.
    Type(editor, QStringLiteral("ab"));
    Child<QToolButton>(&editor, "BoldButton")->click();
    Type(editor, QStringLiteral("cd"));
    QTextCursor cursor(text->document());
    // charFormat() describes the character before the position. Position 1 gives "a", typed before
    // the Bold click, and position 4 gives "d", typed after it.
    cursor.setPosition(1);
    EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
    cursor.setPosition(4);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);

    // The buttons follow the selection.
    cursor.setPosition(0);
    // Anchor 0 and position 2 select "ab", the part that is not bold. The window gets its own copy
    // of this cursor, so moving the local one later leaves the selection as it is.
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    EXPECT_FALSE(Child<QToolButton>(&editor, "BoldButton")->isChecked());
    EXPECT_TRUE(Child<QToolButton>(&editor, "CopyButton")->isEnabled());
    EXPECT_TRUE(Child<QToolButton>(&editor, "CutButton")->isEnabled());

    // A selection gets italic, underline, a size and a face name.
    Child<QToolButton>(&editor, "ItalicButton")->click();
    Child<QToolButton>(&editor, "UnderlineButton")->click();
    auto* size = Child<QSpinBox>(&editor, "FontSize");
    size->setValue(18);
    cursor.setPosition(1);
    EXPECT_TRUE(cursor.charFormat().fontItalic());
    EXPECT_TRUE(cursor.charFormat().fontUnderline());
    EXPECT_DOUBLE_EQ(cursor.charFormat().fontPointSize(), 18.0);
    // Position 3 looks at "c", which lies just outside the selection of "ab".
    cursor.setPosition(3);
    EXPECT_FALSE(cursor.charFormat().fontItalic()) << "only the selection";

    // Paragraph commands: alignment by tag and bullets, both shown again.
    Child<QToolButton>(&editor, "CenterAlign")->click();
    // The mask keeps the horizontal bits, so a vertical alignment flag cannot disturb the
    // comparison.
    EXPECT_EQ(text->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    Child<QToolButton>(&editor, "RightAlign")->click();
    EXPECT_TRUE(text->document()->begin().blockFormat().alignment() & Qt::AlignRight);
    Child<QToolButton>(&editor, "BulletsButton")->click();
    EXPECT_NE(text->document()->begin().textList(), nullptr);
    // Moving the cursor to the end drops the selection and makes the buttons show the paragraph's
    // state afresh.
    text->moveCursor(QTextCursor::End);
    EXPECT_TRUE(Child<QToolButton>(&editor, "RightAlign")->isChecked());
    EXPECT_TRUE(Child<QToolButton>(&editor, "BulletsButton")->isChecked());
    Child<QToolButton>(&editor, "BulletsButton")->click();
    EXPECT_EQ(text->document()->begin().textList(), nullptr);

    // Undo through the button.
    Child<QToolButton>(&editor, "UndoButton")->click();
    // The second click on the bullets removed the list, and one undo step must bring it back. The
    // saved text below relies on this, as it expects a bullet.
    EXPECT_NE(text->document()->begin().textList(), nullptr);

    // What the window saves carries the formats.
    const QList<RtfParagraph> saved = ReadRtf(editor.RichText()).Paragraphs();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].format.align, RtfAlign::Right);
    EXPECT_TRUE(saved[0].format.bullet);
    // RTF counts font sizes in half points, so the 18 points set above become 36. The first run is
    // "ab"; the last is the bold "cd".
    EXPECT_EQ(saved[0].runs.at(0).format.halfPoints, 36);
    EXPECT_TRUE(saved[0].runs.back().format.bold);
}

TEST_F(RtfEditorTest, FontDialogAppliesToTheSelection)
{
    QFont seen;
    // Stands in for the font dialog: it notes the font offered and returns a fixed choice. The
    // print function can be null because this test does not print.
    DialogsGuard dialogs({[&](const QFont& initial, QWidget*) -> std::optional<QFont> {
                              seen = initial;
                              QFont chosen(QStringLiteral("Courier New"), 20);
                              chosen.setBold(true);
                              return chosen;
                          },
                          nullptr});
    TREMainForm editor(false, nullptr, NoArguments());
    // \fs28 means 28 half points, so the dialog must be offered 14 points. The chosen 20 points
    // come back as 40 in the saved run.
    editor.SetRichText("{\\rtf1{\\fonttbl{\\f0 Verdana;}}\\fs28 Text}");
    editor.Editor()->selectAll();
    Item(&editor, "EditFontItem")->trigger();
    EXPECT_EQ(seen.family(), "Verdana");
    EXPECT_DOUBLE_EQ(seen.pointSizeF(), 14.0);
    const RtfRun run = ReadRtf(editor.RichText()).Paragraphs().at(0).runs.at(0);
    EXPECT_EQ(run.format.font, "Courier New");
    EXPECT_EQ(run.format.halfPoints, 40);
    EXPECT_TRUE(run.format.bold);
}

TEST_F(RtfEditorTest, PrintsWithTheFileNameAsTitle)
{
    const QString pdf = m_folder.File(QStringLiteral("druck.pdf"));
    QString title;
    // The title is read inside the dialog function, so the window must have set it before asking.
    // Sending the output to a PDF file lets the test print without a printer.
    DialogsGuard dialogs({nullptr, [&](QPrinter& printer, QWidget*) {
                              title = printer.docName();
                              printer.setOutputFormat(QPrinter::PdfFormat);
                              printer.setOutputFileName(pdf);
                              return true;
                          }});
    TREMainForm editor(false, nullptr, NoArguments());
    Type(editor, QStringLiteral("Druck"));
    Child<QToolButton>(&editor, "PrintButton")->click();
    EXPECT_EQ(title, "Unbenannt");
    EXPECT_TRUE(ReadAll(pdf).startsWith("%PDF"));
}

// Drags two ruler markers with the mouse and checks both the paragraph format, in pixels, and the
// new marker positions. The points follow from 96 pixels per inch: 40 × 72 / 96 = 30.
TEST_F(RtfEditorTest, RulerMarkersSetTheIndents)
{
    TREMainForm editor(false, nullptr, NoArguments());
    editor.resize(600, 400);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    Type(editor, QStringLiteral("Absatz"));
    auto* first = Child<QLabel>(&editor, "FirstInd");
    auto* left = Child<QLabel>(&editor, "LeftInd");
    // With no indent the left markers stand at x = 2, so a marker's position is the indent plus 2.
    EXPECT_EQ(first->x(), 2);
    EXPECT_EQ(left->x(), 2);

    // The first-line marker dragged 40 pixels right: 30 points; the other
    // lines stay where they were.
    const QPoint centre(first->width() / 2, first->height() / 2);
    QTest::mousePress(first, Qt::LeftButton, {}, centre);
    // Built by hand so that the event carries the held left button: no button changed during the
    // move, but the left one is still down.
    QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(40, 0)), first->mapToGlobal(QPointF(centre + QPoint(40, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(first, &move);
    QTest::mouseRelease(first, Qt::LeftButton, {}, centre + QPoint(40, 0));
    QTextBlockFormat format = editor.Editor()->document()->begin().blockFormat();
    // The first line starts at left margin plus text indent. Here that is 0 + 40, so the marker
    // moves to 42 while the other lines keep their margin of 0.
    EXPECT_DOUBLE_EQ(format.leftMargin() + format.textIndent(), 40.0);
    EXPECT_DOUBLE_EQ(format.leftMargin(), 0.0);
    EXPECT_EQ(first->x(), 42);
    EXPECT_EQ(left->x(), 2);

    // The right marker 20 pixels left: 15 points of right indent.
    auto* right = Child<QLabel>(&editor, "RightInd");
    const int rightAt = right->x();
    QTest::mousePress(right, Qt::LeftButton, {}, centre);
    // A right indent grows as its marker moves left, so the shift of -20 gives a margin of +20.
    QMouseEvent moveRight(QEvent::MouseMove, QPointF(centre - QPoint(20, 0)),
                          right->mapToGlobal(QPointF(centre - QPoint(20, 0))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(right, &moveRight);
    QTest::mouseRelease(right, Qt::LeftButton, {}, centre - QPoint(20, 0));
    format = editor.Editor()->document()->begin().blockFormat();
    EXPECT_DOUBLE_EQ(format.rightMargin(), 20.0);
    EXPECT_EQ(right->x(), rightAt - 20);
}

TEST_F(RtfEditorTest, DroppedFileAsksFirstThenLoads)
{
    const QString dropped = m_folder.File(QStringLiteral("fallen.rtf"));
    WriteAll(dropped, "{\\rtf1 gefallen}");
    TREMainForm editor(false, nullptr, NoArguments());
    editor.show();
    Type(editor, QStringLiteral("eigen"));

    // Plays a drag from a file manager. The events go to the viewport, which is the part of a text
    // edit that receives mouse and drop events, and the enter event must be accepted before the
    // drop follows.
    auto drop = [&] {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dropped)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(editor.Editor()->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(editor.Editor()->viewport(), &event);
    };
    m_ui->answers = {MbCancel};
    drop();
    EXPECT_EQ(editor.Editor()->toPlainText(), "eigen");
    m_ui->answers = {MbNo};
    drop();
    EXPECT_EQ(editor.Editor()->toPlainText(), "gefallen");
    EXPECT_EQ(editor.FileName(), dropped);
    // One question for each drop, the cancelled one included.
    EXPECT_EQ(m_ui->messages.size(), 2u);
}

TEST_F(RtfEditorTest, StatusShowsLineAndColumnAndPasteFollowsTheClipboard)
{
    TREMainForm editor(false, nullptr, NoArguments());
    editor.show();
    Type(editor, QStringLiteral("eins"));
    QTest::keyClick(editor.Editor(), Qt::Key_Return);
    Type(editor, QStringLiteral("zw"));
    // Line and column count from 1: after the two characters "zw" on the second line, the cursor
    // is in column 3.
    EXPECT_EQ(Panel(&editor, 0), "Zeile:   2   Spalte:   3");

    // The clipboard is shared with whatever ran before, so it is emptied first to start from a
    // known state.
    QApplication::clipboard()->clear();
    EXPECT_FALSE(Child<QToolButton>(&editor, "PasteButton")->isEnabled());
    QApplication::clipboard()->setText(QStringLiteral("Ablage"));
    EXPECT_TRUE(Child<QToolButton>(&editor, "PasteButton")->isEnabled());
    Item(&editor, "EditPasteItem")->trigger();
    EXPECT_EQ(editor.Editor()->toPlainText(), "eins\nzwAblage");
}

} // namespace
