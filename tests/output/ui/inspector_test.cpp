// The settings editor of the print preview, used through its controls: its
// entries, typing and picking values, applying them to the report, inserting
// pictures and texts and deleting objects.

#include "output/ui/inspector.h"
#include "calc/kumugridstate.h"
#include "calc/kumufeld.h"
#include "output/ui/printpreviewform.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "support/testsupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace output;

namespace {

// Checks how the inspector turns report objects into editable entries and writes them back.
// FillInspector reads an object into entries, edits change the entries alone, and ApplyInspector,
// or the update button in the window, writes them to the object. The window tests then look at the
// report, the laid-out pages and the messages caught by the scripted user interface. In a report
// the page, header and footer are objects 0, 1 and 2, and added objects follow from 3. The later
// tests walk through the entries of each kind of object without a window.
QStringList TopCaptions(const TInspectorEntries& entries)
{
    QStringList captions;
    // Entries form a tree through their parent; a negative parent marks one at the top level.
    for (const TInspectorInfo& info : entries) {
        if (info.parent < 0)
            captions << info.caption;
    }
    return captions;
}

// A report with one small table, shown in a preview window with its inspector open. The window
// works on the report by reference, so it is declared after it and is destroyed first.
struct Preview {
    platform::ScriptedUiGuard ui;
    testsupport::TempFolder folder;
    TPrintPreview report;
    std::unique_ptr<TfrmPrintPreview> window;
    // Set once the inspector's action has been triggered; the tests use it as long as the window
    // lives.
    TfrmInspector* inspector = nullptr;

    Preview()
    {
        auto* table = static_cast<TTablePreview*>(report.AddObject(KindTable, QStringLiteral("Umsatz")));
        // The empty text comes first, finds no rows and is added with -1; "Jan" and "Feb" follow
        // with 1. Below, "Inland" is added with -1 again and its value with 2.
        for (const char* text : {"", "Jan", "Feb"})
            report.AddTableCell(table, table->SourceRows().empty() || !*text ? -1 : 1, Cell(text));
        report.AddTableCell(table, -1, Cell("Inland"));
        report.AddTableCell(table, 2, Cell("10,00"));
        report.SetPageSettings(DefaultPageSettings());
        window = std::make_unique<TfrmPrintPreview>(report, nullptr);
        // The action has to run before Inspector() is asked, as it opens the inspector.
        window->findChild<QAction*>(QStringLiteral("tobInspector"))->trigger();
        inspector = window->Inspector();
    }
    static TTableCell Cell(const char* text)
    {
        TTableCell cell;
        cell.text = QString::fromUtf8(text);
        return cell;
    }
    // Presses the update button, the step that carries the edited entries into the report.
    void Apply() { inspector->findChild<QPushButton*>(QStringLiteral("btnUpdate"))->click(); }
    // Searches below the headings too, since many entries are nested. The first match wins when a
    // caption occurs more than once, and an unknown caption gives null.
    QTreeWidgetItem* Item(const QString& caption)
    {
        const auto found = inspector->findChild<QTreeWidget*>(QStringLiteral("sgrNames"))
                               ->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
};

} // namespace

TEST(Inspector, EntriesAreSortedByCaptionNotById)
{
    TTablePreview table;
    // The page, table and picture are filled directly here, which shows that reading entries needs
    // no window.
    EXPECT_EQ(TopCaptions(FillInspector(table)),
              (QStringList{"Abstand Links [mm]", "Abstand vorher [mm]", "Anzeigen", "Breite [mm]", "Farben",
                           "Schriftart", "Seitenumbruch nach letzter Zeile", "Seitenumbruch vorher", "Titel"}));
    TPageObject page;
    EXPECT_EQ(TopCaptions(FillInspector(page)), (QStringList{"Seitenabstände", "Seitenausrichtung"}));
    TPrintPreview report;
    report.SetPageSettings(DefaultPageSettings());
    // The result tells whether anything was written, so entries applied just as they were read
    // must give false.
    EXPECT_FALSE(ApplyInspector(report.Page(), FillInspector(report.Page()), report))
        << "unchanged values change nothing";
    TImagePreview picture(KindBitmap, QStringLiteral("Bitmap"));
    EXPECT_FALSE(ApplyInspector(picture, FillInspector(picture), report));
}

TEST(Inspector, TypedMarginsAndOrientationReflowThePages)
{
    Preview p;
    p.inspector->SelectObject(0); // the page object
    EXPECT_FALSE(p.inspector->SetValue(2, QStringLiteral("1x"))) << "letters are refused";
    // The refused text leaves the entry at its former value.
    EXPECT_EQ(p.inspector->Entry(2)->value, QStringLiteral("20,00"));
    // The decimal comma is read, so "45,5" arrives as 45.5 after applying.
    EXPECT_TRUE(p.inspector->SetValue(2, QStringLiteral("45,5")));
    // a double click on the orientation steps to the next choice
    QTreeWidgetItem* orientation = p.Item(QStringLiteral("Seitenausrichtung"));
    ASSERT_NE(orientation, nullptr);
    // The signal is sent directly, so the test doesn't depend on where the row is drawn.
    emit orientation->treeWidget()->itemDoubleClicked(orientation, 1);
    EXPECT_EQ(p.inspector->Entry(5)->value, QStringLiteral("Querformat"));
    EXPECT_EQ(p.report.Page().Orientation(), 0) << "nothing is applied before the button";

    p.Apply();
    EXPECT_DOUBLE_EQ(double(p.report.Page().TopMargin()), 45.5);
    // The margin has to reach the report's page settings as well as the page object.
    EXPECT_DOUBLE_EQ(double(p.report.PageSettings().TopMargin), 45.5);
    EXPECT_EQ(p.report.Page().Orientation(), 1);
    // Landscape paper is wider than high, which shows that the window took the new format.
    EXPECT_GT(p.window->PaperMm().width(), p.window->PaperMm().height()) << "the preview was laid out again";
}

TEST(Inspector, DiscardTakesTheObjectsValuesBack)
{
    Preview p;
    p.inspector->SelectObject(3); // the table
    QTreeWidgetItem* shown = p.Item(QStringLiteral("Anzeigen"));
    // The double click steps from "Ja" to "Nein" in the entry; the object stays visible, as the
    // last check confirms.
    emit shown->treeWidget()->itemDoubleClicked(shown, 1);
    EXPECT_EQ(p.inspector->Entry(3)->value, QStringLiteral("Nein"));
    // Discarding reads the entries from the object again, so the value returns without anything
    // having been applied.
    p.inspector->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    EXPECT_EQ(p.inspector->Entry(3)->value, QStringLiteral("Ja"));
    EXPECT_TRUE(p.report.GetObject(3)->Visible());
}

TEST(Inspector, HeaderTextAndStartNumberReachThePages)
{
    Preview p;
    p.inspector->SelectObject(1); // the header
    ASSERT_TRUE(p.inspector->SetValue(37, QStringLiteral("Ja")));
    // The text is put into the entry directly, without passing through SetValue.
    p.inspector->Entry(39)->value = QStringLiteral("Planung 2027");
    // Switching to the footer keeps the header's unapplied edits: the single Apply below writes
    // both objects.
    p.inspector->SelectObject(2); // the footer
    ASSERT_TRUE(p.inspector->SetValue(18, QStringLiteral("5")));
    // The refusal leaves the 5 set before in place, which is why the page shows "Seite 5".
    EXPECT_FALSE(p.inspector->SetValue(18, QStringLiteral("5,5"))) << "an integer takes digits only";
    p.Apply();
    EXPECT_EQ(p.report.Header().text.text, QStringLiteral("Planung 2027"));
    QStringList texts;
    for (const TDrawItem& item : p.window->Pages()[0].items)
        texts << item.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("Planung 2027")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Seite 5")));
}

// An entry that holds a text no number field reads is refused when applied,
// however it came there; the locale alone took "0.123" as 123.
TEST(Inspector, BadNumberIsReportedAndKeepsTheOldValue)
{
    // Each text gets its own Preview, so the message count starts at zero in each round.
    for (const char* text : {"breit", "0.123", "1234.56"}) {
        SCOPED_TRACE(text);
        Preview p;
        auto& table = static_cast<TTablePreview&>(*p.report.GetObject(3));
        // The width is copied before applying, since the table itself would show a wrongly written
        // value.
        const Extended width = table.width;
        p.inspector->SelectObject(3);
        // Writing to the entry goes round the check in SetValue, so the bad text is met when the
        // entries are applied.
        p.inspector->Entry(4)->value = QString::fromUtf8(text); // as a pasted text would leave it
        p.Apply();
        ASSERT_EQ(p.ui->messages.size(), 1u);
        EXPECT_EQ(p.ui->messages[0].text, QStringLiteral("'%1' ist kein gültiger Gleitkommawert.").arg(text));
        EXPECT_EQ(double(table.width), double(width));
    }
}

namespace {

// Types into an entry's value cell as a user does: a click on the cell, F2,
// the text over the old one, Enter.
void TypeIntoCell(QTreeWidgetItem* item, const QString& text)
{
    QTreeWidget* tree = item->treeWidget();
    // A row outside the visible part can't be hit by a click, so it is scrolled into view before
    // its position is computed.
    tree->scrollToItem(item);
    // Column 1 holds the values. The horizontal centre comes from the header's section and the
    // vertical one from the row's rectangle, both in viewport coordinates.
    const QPoint cell(tree->header()->sectionViewportPosition(1) + tree->header()->sectionSize(1) / 2,
                      tree->visualItemRect(item).center().y());
    // Item views take their mouse input on the viewport, so the click goes there and not to the
    // tree itself.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell);
    QTest::keyClick(tree, Qt::Key_F2);
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    // This assertion leaves the helper alone; the calling test goes on with its own checks.
    ASSERT_NE(editor, nullptr) << "no editor on the cell";
    // The old text is selected and deleted first, so that an empty text really leaves the editor
    // empty.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits after the key
    QCoreApplication::processEvents(); // and a refused number is said after that
}

} // namespace

// Number entries read what the program's number fields read: "." only as
// the thousands separator, never as the decimal point; whole-number entries
// take "1.000" as the other whole-number fields do. A text they do not read
// is refused with the number fields' message, once the editor has closed;
// the cell shows the old value again and applying leaves the property as it
// was.
TEST(Inspector, TypedNumbersReadAsTheNumberFieldsReadThem)
{
    struct Case {
        const char* caption;
        const char* text;
        std::optional<double> read; // nothing: refused
    };
    // "1.234,5" reads as 1234.5 because the point separates a group of three digits. "0.123" is
    // refused although three digits follow its point, and "1.5" because one digit is no group.
    const Case cases[] = {
        {"Breite [mm]", "0.123", std::nullopt},  {"Breite [mm]", "0,123", 0.123},
        {"Breite [mm]", "1.234,5", 1234.5},      {"Breite [mm]", "-2,5", -2.5},
        {"Breite [mm]", "abc", std::nullopt},    {"Breite [mm]", "", std::nullopt},
        {"Beginnen mit", "1.000", 1000},         {"Beginnen mit", "1.5", std::nullopt},
        {"Beginnen mit", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " \"" + c.text + "\"");
        // A fresh window for each case keeps messages and values of one case out of the next.
        Preview p;
        // The header's logo width and its page numbers' first number.
        p.report.Header().logoOptions.width = 20;
        p.report.Header().pageNumber.startNumber = 3;
        // The two fields were changed behind the inspector's back, so it has to read the report
        // again before the entries show 20 and 3.
        p.inspector->Reload();
        p.inspector->SelectObject(1);
        // Entries under a closed heading have no place on the screen and couldn't be clicked.
        p.inspector->findChild<QTreeWidget*>(QStringLiteral("sgrNames"))->expandAll();
        const bool width = QString::fromUtf8(c.caption) == QLatin1String("Breite [mm]");
        // Returns either field as a double, so one comparison serves both captions. It reads the
        // report each time it is called, not a stored value.
        auto property = [&p, width] {
            return width ? double(p.report.Header().logoOptions.width)
                         : double(p.report.Header().pageNumber.startNumber);
        };
        // The property and the shown text are kept before typing, as both are needed to check a
        // refusal.
        const double old = property();
        const QString oldText = p.Item(QString::fromUtf8(c.caption))->text(1);
        TypeIntoCell(p.Item(QString::fromUtf8(c.caption)), QString::fromUtf8(c.text));
        if (c.read) {
            EXPECT_TRUE(p.ui->messages.empty());
        } else {
            // The item is looked up again rather than kept from before the typing.
            EXPECT_EQ(p.Item(QString::fromUtf8(c.caption))->text(1), oldText) << "the old value shows again";
            ASSERT_EQ(p.ui->messages.size(), 1u);
            EXPECT_EQ(p.ui->messages[0].kind, platform::MsgKind::Error);
            EXPECT_EQ(p.ui->messages[0].text,
                      QStringLiteral("'%1' ist kein gültiger %2.")
                          .arg(QString::fromUtf8(c.text), width ? QStringLiteral("Gleitkommawert")
                                                                : QStringLiteral("Integerwert")));
        }
        p.Apply();
        // A refused text expects the old number, a readable one its own value: "1.000" gives 1000
        // and "1.5" leaves 3.
        EXPECT_EQ(property(), c.read.value_or(old));
        // The refused text was not kept in the entry, so applying adds no second message. A text
        // written straight into the entry is reported at this point instead.
        EXPECT_EQ(p.ui->messages.size(), c.read ? 0u : 1u) << "applying finds nothing more to refuse";
    }
}

TEST(Inspector, InsertsPicturesAndTextsAndDeletesMarkedObjects)
{
    Preview p;
    const QString png = p.folder.File(QStringLiteral("logo.png"));
    QImage image(30, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(png));
    const QString icon = p.folder.File(QStringLiteral("kein.ico"));
    // The file has a picture's ending but plain text as content, so it can be chosen but not
    // loaded.
    testsupport::WriteAll(icon, "no picture at all");
    const QString text = p.folder.File(QStringLiteral("notiz.txt"));
    testsupport::WriteAll(text, "Erste Zeile\nZweite Zeile");

    p.ui->fileNames.push_back(icon);
    p.inspector->findChild<QPushButton*>(QStringLiteral("btnNewPicture"))->click();
    // The four are the page, header, footer and table, so the next object added gets index 4.
    EXPECT_EQ(p.report.ObjectCount(), 4) << "an unreadable picture adds nothing";
    ASSERT_EQ(p.ui->messages.size(), 1u);

    p.ui->fileNames.push_back(png);
    p.inspector->findChild<QPushButton*>(QStringLiteral("btnNewPicture"))->click();
    ASSERT_EQ(p.report.ObjectCount(), 5);
    EXPECT_EQ(p.report.GetObject(4)->Kind(), KindBitmap);
    // The picture has to appear among the first page's drawing items right after insertion,
    // without pressing the update button.
    bool drawn = false;
    for (const TDrawItem& item : p.window->Pages()[0].items)
        drawn |= item.kind == TDrawItem::Image;
    EXPECT_TRUE(drawn);

    p.ui->fileNames.push_back(text);
    p.inspector->findChild<QPushButton*>(QStringLiteral("btnNewText"))->click();
    ASSERT_EQ(p.report.ObjectCount(), 6);
    // The caption is taken from the first line of the loaded file.
    EXPECT_EQ(p.report.GetObject(5)->GetCaption(), QStringLiteral("Text : Erste Zeile"));

    // An empty answer stands for a cancelled file choice. The program then asks whether to insert
    // an empty text, and the queued No declines.
    p.ui->fileNames.push_back(std::nullopt);
    p.ui->answers.push_back(platform::MbNo);
    p.inspector->findChild<QPushButton*>(QStringLiteral("btnNewText"))->click();
    EXPECT_EQ(p.report.ObjectCount(), 6) << "no empty text without Yes";

    auto* list = p.inspector->findChild<QListWidget*>(QStringLiteral("lbxDelete"));
    ASSERT_EQ(list->count(), 6);
    // Both the page object and the picture are ticked, but the count falls by one alone, from 6 to
    // 5.
    list->item(0)->setCheckState(Qt::Checked); // the page object stays
    list->item(4)->setCheckState(Qt::Checked);
    // The object to be deleted is also the one on display, so the inspector has to move to
    // another, here the page object.
    p.inspector->SelectObject(4);
    p.Apply();
    ASSERT_EQ(p.report.ObjectCount(), 5);
    // The text moves up from index 5 to 4 once the picture before it is gone.
    EXPECT_EQ(p.report.GetObject(4)->Kind(), KindText);
    EXPECT_EQ(p.inspector->ObjectIndex(), 0) << "the deleted object was shown";
    EXPECT_EQ(p.inspector->findChild<QComboBox*>(QStringLiteral("cboObject"))->count(), 5);
}

TEST(Inspector, PickListTakesTheChosenValue)
{
    Preview p;
    p.inspector->SelectObject(3);
    QTreeWidgetItem* shown = p.Item(QStringLiteral("Anzeigen"));
    // A single click opens the list of choices, while a double click steps to the next one.
    emit shown->treeWidget()->itemClicked(shown, 1);
    auto* list = p.inspector->findChild<QComboBox*>(QStringLiteral("cboPick"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 2);
    // The popup is closed and the choice reported by signal, so no popup window has to be handled.
    // Index 1 is "Nein", the second of the two choices.
    list->hidePopup();
    emit list->activated(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(p.inspector->Entry(3)->value, QStringLiteral("Nein"));
}

TEST(Inspector, ColumnRangeOfATableWindowIsPrintedAndCorrected)
{
    platform::ScriptedUiGuard ui;
    // A table window of six months: the maker answers the range's columns.
    auto cells = [](const calc::TTableColors&, int& first, int& last) {
        if (first > last || first < 1 || last > 6) {
            first = 1;
            last = 6;
        }
        // Row 0 holds the titles and row 1 the values, and both begin with a cell for the row's
        // name. A row therefore has last - first + 2 cells.
        std::vector<calc::TPrintRow> rows(2);
        rows[0].push_back(calc::TCellRecord{});
        rows[1].push_back(calc::TCellRecord{});
        rows[1][0].Text = QStringLiteral("Umsatz");
        for (int c = first; c <= last; ++c) {
            calc::TCellRecord title;
            title.Text = QStringLiteral("M%1").arg(c);
            rows[0].push_back(title);
            calc::TCellRecord value;
            value.Text = QString::number(c);
            rows[1].push_back(value);
        }
        return rows;
    };
    TPrintPreview report;
    TTablePreview* table = AddResultTable(report, QStringLiteral("Plan"), cells, calc::TTableColors{});
    report.SetPageSettings(DefaultPageSettings());
    EXPECT_EQ(table->lastColumn, 6) << "all columns at first";
    TfrmPrintPreview window(report, nullptr);
    window.tobInspectorClick();
    TfrmInspector& inspector = *window.Inspector();
    inspector.SelectObject(3);
    // The range is edited through entries 31 and 32, its first and last column. The assertion
    // stops the test if the entry is absent.
    ASSERT_NE(inspector.Entry(31), nullptr);
    ASSERT_TRUE(inspector.SetValue(31, QStringLiteral("2")));
    ASSERT_TRUE(inspector.SetValue(32, QStringLiteral("4")));
    inspector.btnUpdateClick();
    // Columns 2 to 4 are three cells plus the one for the row's name, so cell 1 is "M2".
    ASSERT_EQ(table->SourceRows()[0].cells.size(), 4u);
    EXPECT_EQ(table->SourceRows()[0].cells[1]->text, QStringLiteral("M2"));

    inspector.SelectObject(3);
    // The range is now 2 to 9. As 9 exceeds 6, the maker replaces both ends, so the first column
    // falls back to 1 too.
    ASSERT_TRUE(inspector.SetValue(32, QStringLiteral("9")));
    inspector.btnUpdateClick();
    EXPECT_EQ(table->firstColumn, 1);
    EXPECT_EQ(table->lastColumn, 6);
    // Selecting the object again fills the entries from the table, which now holds the corrected
    // range.
    inspector.SelectObject(3);
    EXPECT_EQ(inspector.Entry(31)->value, QStringLiteral("1")) << "the entries show the corrected pair";
    // Six columns and the name cell make 7.
    EXPECT_EQ(table->SourceRows()[1].cells.size(), 7u);
}

TEST(Inspector, TextEditedInTheEditorIsTakenOnlyWhenApplied)
{
    Preview p;
    p.report.AddObject(KindText);
    // The text object was added directly to the report, so the inspector has to be told to read
    // the object list again.
    p.inspector->Reload();
    p.inspector->SelectObject(4);
    // Captured by reference, so the one registered editor cancels on the first call and confirms
    // on the second.
    bool confirm = false;
    p.ui->RegisterEditor(kRichTextEditorKind, [&confirm](TRichTextRequest& request) {
        // The new text is filled in even when the editor is cancelled, so the first check shows
        // that the result decides and not the content.
        request.rtf = QByteArray("{\\rtf1\\ansi Neuer Text\\par}");
        return confirm;
    });
    EXPECT_FALSE(p.inspector->EditProperty(4)) << "cancelled";
    EXPECT_TRUE(p.inspector->Entry(4)->data.isEmpty());
    confirm = true;
    ASSERT_TRUE(p.inspector->EditProperty(4));
    EXPECT_EQ(p.report.GetObject(4)->GetCaption(), QStringLiteral("Text : ohne Titel")) << "not applied yet";
    p.Apply();
    EXPECT_EQ(p.report.GetObject(4)->GetCaption(), QStringLiteral("Text : Neuer Text"));
    // The edited text leaves the entry once applied, so a further press of the button doesn't find
    // it pending again.
    EXPECT_TRUE(p.inspector->Entry(4)->data.isEmpty());
}

namespace {

// A report with one object of every kind the inspector describes, each
// holding values other than the defaults where a default would hide a slip.
struct EveryKind {
    testsupport::TempFolder folder;
    TPrintPreview report;
    QString png;
    QString txt;

    EveryKind()
    {
        // Objects 0 to 2 exist already; the table, text, bitmap and metafile become 3 to 6.
        report.SetPageSettings(DefaultPageSettings());
        auto* table = static_cast<TTablePreview*>(report.AddObject(KindTable, QStringLiteral("Umsatz")));
        table->tableFont.style = StyleBold | StyleStrikeOut; // a style the entries do not show stays
        table->title.font.color = 0x0000FF;
        // Accepts the column range as it is given.
        table->refill = [](TTablePreview&, int&, int&) { return true; };
        table->width = 100; // 0 would stand for the band's width and take it on the first write
        // Set for the same reason as the table's width.
        static_cast<TTextPreview*>(report.AddObject(KindText))->width = 100;
        report.AddObject(KindBitmap);
        report.AddObject(KindMetaFile);
        report.Header().text.text = QStringLiteral("Kopf");
        report.Footer().pageNumber.startNumber = 3;
        // Both files are written here because Changed puts their paths into the loading entries,
        // and ApplyInspector reads them.
        png = folder.File(QStringLiteral("bild.png"));
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(png);
        txt = folder.File(QStringLiteral("text.txt"));
        testsupport::WriteAll(txt, "Geladen\nZweite");
    }
};

// Entries show numbers with a decimal comma, so they are converted with a fixed German locale and
// not with the machine's.
const QLocale& GermanLocale()
{
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

// Another value for an entry, as the user would type, pick or choose it;
// nothing for headings and the font dialog, which write nothing themselves.
std::optional<TInspectorInfo> Changed(TInspectorInfo info, const EveryKind& k)
{
    // The kind decides what another value looks like: 2 is a decimal number, 3 a whole number, 4 a
    // choice, 6 free text and 1 an entry with a dialog or file behind it.
    switch (info.kind) {
    case 2: { // down where a width could not grow, up from 0
        const double old = GermanLocale().toDouble(info.value);
        // Two decimals match the way the entry itself writes numbers, so the texts can be compared
        // later: "100,00" becomes "98,50" and "0,00" becomes "1,50".
        info.value = GermanLocale().toString(old > 10 ? old - 1.5 : old + 1.5, 'f', 2);
        return info;
    }
    case 3:
        info.value = QString::number(info.value.toInt() + 1);
        return info;
    case 4:
        // With fewer than two choices there is no other value to take, and the modulo below needs
        // a list that isn't empty.
        if (info.choices.size() < 2)
            return std::nullopt;
        // Steps to the next choice and wraps round at the end. A value missing from the list has
        // index -1 and so leads to the first choice.
        info.value = info.choices[(info.choices.indexOf(info.value) + 1) % info.choices.size()];
        return info;
    case 6:
        info.value += QStringLiteral(" neu");
        return info;
    // These entries share one kind, so the caption tells them apart.
    case 1:
        // Colours are kept in data as a decimal number in text form, here "65280".
        if (info.caption.startsWith(QLatin1String("Farbe")))
            info.data = QString::number(0x00FF00);
        else if (info.caption == QLatin1String("Bild laden"))
            info.value = k.png;
        else if (info.caption == QLatin1String("Text laden"))
            info.value = k.txt;
        else if (info.caption == QLatin1String("Text bearbeiten"))
            info.data = QStringLiteral("{\\rtf1\\ansi Bearbeitet\\par}");
        else
            return std::nullopt;
        return info;
    default:
        return std::nullopt;
    }
}

// Where an entry that shows no value of its own (a file to load, a colour of
// a table) leaves its mark.
QString Landed(const TPreviewObject& object, const TInspectorInfo& info)
{
    if (info.caption == QLatin1String("Text laden") || info.caption == QLatin1String("Text bearbeiten"))
        return object.GetCaption();
    if (info.caption == QLatin1String("Bild laden")) {
        // Header and footer keep the logo's own data, compared by size, while a picture object is
        // compared by a hash of its picture.
        if (object.IsFixed())
            return QString::number(static_cast<const THeaderFooter&>(object).logo.size());
        return QString::number(qHash(static_cast<const TImagePreview&>(object).picture));
    }
    // What remains is taken to be a colour of a table, so the caller must pass no other entries;
    // the cast doesn't check it.
    const auto& table = static_cast<const TTablePreview&>(object);
    if (info.caption == QLatin1String("Farbe der festen Zellen"))
        return QString::number(table.fixedColor);
    if (info.caption == QLatin1String("Farbe von negativen Werten"))
        return QString::number(table.negativeColor);
    return QString::number(table.resultColor);
}

} // namespace

// Every entry of every kind of object: written back as read it changes
// nothing; written with another value, the object holds that value.
TEST(Inspector, EveryEntryWritesBackWhatItReads)
{
    platform::ScriptedUiGuard ui;
    EveryKind k;
    int checked = 0;
    // The page last: another orientation gives tables and texts the band's
    // width anew.
    for (int i = k.report.ObjectCount() - 1; i >= 0; --i) {
        TPreviewObject& object = *k.report.GetObject(i);
        SCOPED_TRACE(object.GetCaption().toStdString());
        // Applying unread edits would show here, for instance a number that loses digits between
        // text and field.
        EXPECT_FALSE(ApplyInspector(object, FillInspector(object), k.report)) << "written back as read";
        for (const TInspectorInfo& read : FillInspector(object)) {
            // The entries are read afresh for each change, since earlier rounds have altered the
            // object. Reusing the first reading would write old values back along with the new
            // one.
            TInspectorEntries entries = FillInspector(object);
            // The id identifies an entry in both readings; its position isn't relied on.
            const auto at = std::find_if(entries.begin(), entries.end(),
                                         [&read](const TInspectorInfo& info) { return info.id == read.id; });
            const std::optional<TInspectorInfo> changed = Changed(*at, k);
            if (!changed)
                continue;
            SCOPED_TRACE(read.caption.toStdString());
            *at = *changed;
            // Entries of kind 1 without data, such as a file to load, show nothing to compare, so
            // their effect is looked up in the object.
            const bool shown = read.kind != 1 || !read.data.isEmpty(); // the entry shows the field
            // Landed is called for such entries alone, as its casts hold for no others, and before
            // the change is applied.
            const QString before = shown ? QString() : Landed(object, read);
            EXPECT_TRUE(ApplyInspector(object, entries, k.report));
            k.report.PageFormatChanged = false; // as the inspector's button leaves it
            const TInspectorEntries after = FillInspector(object);
            const auto again = std::find_if(after.begin(), after.end(),
                                            [&read](const TInspectorInfo& info) { return info.id == read.id; });
            if (shown) {
                EXPECT_EQ(again->value, changed->value);
                EXPECT_EQ(again->data, changed->data);
            } else {
                EXPECT_NE(Landed(object, read), before);
            }
            // Loading a file must not leave its path pending, or this second writing would count
            // as a change again.
            EXPECT_FALSE(ApplyInspector(object, after, k.report)) << "the new value written back as read";
            ++checked;
        }
    }
    // Guards against the loop passing because Changed skipped nearly everything.
    EXPECT_GT(checked, 100);
    EXPECT_TRUE(ui->messages.empty());
}

TEST(Inspector, MistypedNumberLeavesTheWholeObjectAsItWas)
{
    TPrintPreview report;
    report.SetPageSettings(DefaultPageSettings());
    report.PageFormatChanged = false; // as the inspector's button leaves it
    TPreviewObject& table = *report.AddObject(KindTable);
    TInspectorEntries entries = FillInspector(table);
    // "Abstand Links [mm]" sorts before "Breite [mm]", so writing entry by entry would have set
    // the margin to 12 before the empty number was met.
    for (TInspectorInfo& info : entries) {
        if (info.caption == QLatin1String("Abstand Links [mm]"))
            info.value = QStringLiteral("12,00");
        if (info.caption == QLatin1String("Breite [mm]"))
            info.value = QString(); // emptied, as typing can leave it
    }
    // Called directly, ApplyInspector passes the error on; with the button the same kind of error
    // ends as a message.
    EXPECT_THROW(ApplyInspector(table, entries, report), platform::EConvertError);
    EXPECT_EQ(double(table.LeftMargin()), 0.0) << "nothing written before the bad number";
}
