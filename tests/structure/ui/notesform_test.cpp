// The notes window over a real model: what "Abbrechen", "Speichern", "Alle
// anzeigen", "Notiz löschen" and "Drucken" leave in the notes, and a
// write-protected project.

#include "structure/ui/notesform.h"

#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/scriptedui.h"
#include "platform/ui/xprint.h"
#include "shell/watchit.h"
#include "structure/nodedata.h"
#include "structure/notes.h"
#include "structure/planmodel.h"
#include "support/testsupport.h"

#include "model/ui/uitest.h"

#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QTextEdit>

using namespace structure;
using uitest::Child;

namespace {

// Cost centres: the root with "Werk" ("Halle" below it) and "Büro".
class NotesFormTest : public ::testing::Test {
protected:
    // Builds the small tree the tests share and clears the flags afterwards, so that a later
    // GetDataChanged tells about notes and not about the added nodes.
    NotesFormTest()
    {
        uitest::UseTestFolders();
        RegisterStruktInfoWindow(m_ui.ui());
        m_werk = KST().AddChildNode(KST().Root(), QStringLiteral("Werk"));
        m_halle = KST().AddChildNode(m_werk, QStringLiteral("Halle"));
        m_buero = KST().AddChildNode(KST().Root(), QStringLiteral("Büro"));
        testsupport::ClearWatchFlags(m_model.Watcher());
    }
    // A test may end with its window still open. Closing the note and running the deferred
    // deletion here frees the window while the model and the scripted UI still exist; members are
    // destroyed only after this body.
    ~NotesFormTest() override
    {
        Notes().CloseNote();
        Settle();
    }

    TStrukt& KST() { return m_model.Strukt(StructureKind::KST); }
    TStruktInfo& Notes() { return m_model.StruktNotes(); }

    // The node dialog's steps: select the node and show its window.
    TfrmStruktInfo& Open(model::TNode* node, StructureKind kind = StructureKind::KST)
    {
        // The selection decides whose note the window shows, so it comes before ShowWindow. The
        // returned reference holds only until the window is closed and Settle has run.
        Notes().SelectNode(kind, node);
        Notes().ShowWindow();
        auto* window = qobject_cast<TfrmStruktInfo*>(Notes().NoteWindow());
        EXPECT_NE(window, nullptr);
        return *window;
    }
    // Stores a note without a window. SetNoteLines only hands over the lines; CloseNote is the
    // step that writes them.
    void Write(model::TNode* node, const QStringList& lines, StructureKind kind = StructureKind::KST)
    {
        Notes().SelectNode(kind, node);
        Notes().SetNoteLines(lines);
        Notes().CloseNote();
    }
    // The stored lines of the node, read as another node dialog would.
    QStringList Stored(model::TNode* node)
    {
        // Reads cost centres only. It changes the selection and closes the note, so tests call it
        // after their own CloseNote or as their last step.
        Notes().SelectNode(StructureKind::KST, node);
        QStringList lines = Notes().NoteLines();
        Notes().CloseNote();
        return lines;
    }
    int RowCount()
    {
        // Counts through a table object of its own, so the result shows what has reached the
        // database and not what the notes object still holds in memory.
        platform::db::Table table(m_model.TvrBase(), Notes().GetTableFileName());
        table.Open();
        return table.RecordCount();
    }
    // Windows closed meanwhile are deleted.
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    static QTextEdit* Field(QWidget& window) { return Child<QTextEdit>(window, "mmoInfo"); }
    static QPushButton* Button(QWidget& window, const char* name) { return Child<QPushButton>(window, name); }
    static void Press(QWidget& window, const char* name) { QTest::mouseClick(Button(window, name), Qt::LeftButton); }

    platform::ScriptedUiGuard m_ui;
    testsupport::TempFolder m_folder;
    // Needs the path of m_folder, which is therefore declared first. In reverse order the model is
    // destroyed before its folder.
    TPlanModel m_model{m_folder.Path()};
    model::TNode* m_werk = nullptr;
    model::TNode* m_halle = nullptr;
    model::TNode* m_buero = nullptr;
};

TEST_F(NotesFormTest, CaptionLinesAndOneWindowPerSelection)
{
    // The empty string in the middle checks that blank lines survive: three lines become
    // "eins\n\ndrei" in the field and three lines again in Lines().
    Write(m_werk, {QStringLiteral("eins"), QString(), QStringLiteral("drei")});
    TfrmStruktInfo& window = Open(m_werk);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Anmerkungen zu Kostenstelle : Werk"));
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(Field(window)->toPlainText(), QStringLiteral("eins\n\ndrei"));
    EXPECT_EQ(window.Lines(), (QStringList{"eins", "", "drei"}));
    Notes().ShowWindow();
    EXPECT_EQ(Notes().NoteWindow(), &window) << "shown again, not made twice";

    // The kind texts of the other trees.
    Notes().CloseNote();
    // Closing only schedules the window's deletion. NoteWindow() is checked after the deferred
    // delete has run.
    Settle();
    EXPECT_EQ(Notes().NoteWindow(), nullptr) << "the node dialog's close takes the window along";
    const TStrukt& ka = m_model.Strukt(StructureKind::KA);
    const TStrukt& kt = m_model.Strukt(StructureKind::KT);
    EXPECT_EQ(Open(ka.Root(), StructureKind::KA).windowTitle(),
              QStringLiteral("Anmerkungen zu Kostenart : ") + ka.Root()->GetCaption());
    Notes().CloseNote();
    EXPECT_EQ(Open(kt.Root(), StructureKind::KT).windowTitle(),
              QStringLiteral("Anmerkungen zu Kostenträger : ") + kt.Root()->GetCaption());
}

TEST_F(NotesFormTest, CancelStoresNothingSaveStoresWhenTheNodeDialogCloses)
{
    {
        TfrmStruktInfo& window = Open(m_werk);
        // The window must be active and shown before simulated keys are sent to its field.
        uitest::ShowActive(window);
        QTest::keyClicks(Field(window), QStringLiteral("getippt"));
        Press(window, "btnCancel");
        Settle();
        EXPECT_EQ(Notes().NoteWindow(), nullptr) << "closing frees the window";
        // This is the step that would store a note, so the row count means something only after
        // it: the typed text was dropped with the window.
        Notes().CloseNote();
        EXPECT_EQ(RowCount(), 0);
        EXPECT_FALSE(m_model.Watcher().GetDataChanged());
    }
    {
        TfrmStruktInfo& window = Open(m_werk);
        uitest::ShowActive(window);
        // The newline at the end counts as the start of a third, empty line, which is why three
        // lines are expected back below.
        Field(window)->setPlainText(QStringLiteral("Zeile 1\nZeile 2\n"));
        Press(window, "btnSave");
        Settle();
        EXPECT_EQ(Notes().NoteWindow(), nullptr);
        EXPECT_EQ(RowCount(), 0) << "written when the node dialog closes";
        // Save has only handed the lines over, and the table is still empty. This call writes them
        // and marks the data as changed.
        Notes().CloseNote();
        EXPECT_EQ(Stored(m_werk), (QStringList{"Zeile 1", "Zeile 2", ""}));
        EXPECT_TRUE(m_model.Watcher().GetDataChanged());
    }
}

TEST_F(NotesFormTest, ShowAllGivesHeadedBlocksInTreeOrder)
{
    // "Halle" is written before "Werk" on purpose. The list shows "Werk" first, so its order comes
    // from the tree and not from the order of writing.
    Write(m_halle, {QStringLiteral("h")});
    // A note of the cost-unit tree, and an empty note: neither is shown.
    Write(m_buero, {});
    TStrukt& kt = m_model.Strukt(StructureKind::KT);
    Write(kt.Root(), {QStringLiteral("fremd")}, StructureKind::KT);
    Write(m_werk, {QStringLiteral("alt")});

    TfrmStruktInfo& window = Open(m_werk);
    uitest::ShowActive(window);
    // Replaces the stored "alt" in the field only. The list must show these two lines, which
    // proves that the field is taken over before the list is made.
    Field(window)->setPlainText(QStringLiteral("w1\nw2"));
    Press(window, "btnShowAll");
    // Each block is a heading, a blank line and the note's lines. Three blank lines separate two
    // blocks, and nothing follows the last one.
    EXPECT_EQ(Field(window)->toPlainText(), QStringLiteral("Anmerkungen zu Kostenstelle : Werk\n"
                                                           "\n"
                                                           "w1\n"
                                                           "w2\n"
                                                           "\n"
                                                           "\n"
                                                           "\n"
                                                           "Anmerkungen zu Kostenstelle : Halle\n"
                                                           "\n"
                                                           "h"));
    // The field now holds the notes of several nodes. Saving it would put the whole list into the
    // note of "Werk".
    EXPECT_FALSE(Button(window, "btnSave")->isEnabled());
    EXPECT_FALSE(Button(window, "btnShowAll")->isEnabled());
    // The field's lines were written at once, before the list was made.
    EXPECT_EQ(Stored(m_werk), (QStringList{"w1", "w2"}));
}

TEST_F(NotesFormTest, DeleteAsksFirst)
{
    Write(m_werk, {QStringLiteral("weg")});
    Write(m_buero, {QStringLiteral("bleibt")});
    TfrmStruktInfo& window = Open(m_werk);
    uitest::ShowActive(window);

    // The first answer refuses, so the field, the window and both rows must stay as they are. The
    // second press is then confirmed.
    m_ui->answers = {platform::MbNo};
    Press(window, "btnDelete");
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text, QStringLiteral("Wollen Sie die Notiz wirklich löschen"));
    EXPECT_EQ(m_ui->messages[0].buttons, platform::MbYes | platform::MbNo);
    EXPECT_EQ(Field(window)->toPlainText(), QStringLiteral("weg"));
    EXPECT_EQ(RowCount(), 2);

    m_ui->answers = {platform::MbYes};
    Press(window, "btnDelete");
    Settle();
    EXPECT_EQ(Notes().NoteWindow(), nullptr);
    // Unlike saving, deleting takes effect at once, before CloseNote. The CloseNote that follows
    // must not write the note back.
    EXPECT_EQ(RowCount(), 1);
    Notes().CloseNote();
    EXPECT_TRUE(Stored(m_werk).isEmpty());
    EXPECT_EQ(Stored(m_buero), QStringList{QStringLiteral("bleibt")});
}

TEST_F(NotesFormTest, WriteProtectedProjectOnlyShows)
{
    Write(m_werk, {QStringLiteral("alt")});
    Write(m_halle, {QStringLiteral("h")});
    // The notes have to be written while writing is still allowed. Clearing the flags comes after
    // that, so the check for changed data covers only the protected part.
    testsupport::ClearWatchFlags(m_model.Watcher());
    m_model.Watcher().SetWriteAllowed(false);
    TfrmStruktInfo& window = Open(m_werk);
    uitest::ShowActive(window);
    EXPECT_TRUE(Field(window)->isReadOnly());
    EXPECT_FALSE(Button(window, "btnSave")->isEnabled());
    EXPECT_FALSE(Button(window, "btnDelete")->isEnabled());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("!  -  Anmerkungen zu Kostenstelle : Werk  -  !"));

    // The list of all notes still comes; nothing is written on the way.
    Field(window)->setPlainText(QStringLiteral("neu"));
    Press(window, "btnShowAll");
    EXPECT_TRUE(Field(window)->toPlainText().endsWith(QStringLiteral("Halle\n\nh")));
    Notes().CloseNote();
    EXPECT_FALSE(m_model.Watcher().GetDataChanged());
    EXPECT_EQ(Stored(m_werk), QStringList{QStringLiteral("alt")});
}

TEST_F(NotesFormTest, PrintsTheFieldOrSaysThereIsNoPrinter)
{
    testsupport::TempFolder out;
    const QString pdf = out.File(QStringLiteral("notiz.pdf"));
    // Stands in for an installed printer: it reports one printer and sends the output to a PDF
    // file, so the test can check the result by the file's size.
    platform::ui::PrinterBackend toPdf;
    toPdf.CountPrinters = [] { return 1; };
    toPdf.SelectPrinter = [pdf](QPrinter& printer, int) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    // The backend is shared by the whole process. The former one is kept and put back at the end,
    // or later tests would print through this one.
    const platform::ui::PrinterBackend previous = platform::ui::SetPrinterBackend(toPdf);

    Write(m_werk, {QStringLiteral("auf Papier")});
    TfrmStruktInfo& window = Open(m_werk);
    uitest::ShowActive(window);
    Press(window, "btnPrint");
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_TRUE(m_ui->messages.empty());

    // A count of zero must lead to the message and not to a print attempt. The same window is used
    // again, since printing leaves it open.
    platform::ui::PrinterBackend none;
    none.CountPrinters = [] { return 0; };
    none.SelectPrinter = [](QPrinter&, int) {};
    platform::ui::SetPrinterBackend(none);
    Press(window, "btnPrint");
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("Es ist kein Drucker installiert.")});
    platform::ui::SetPrinterBackend(previous);
}

} // namespace
