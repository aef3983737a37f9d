// The settings editor of the print preview, used through its controls: its
// entries, typing and picking values, applying them to the report, inserting
// pictures and texts and deleting objects.

#include "output/ui/inspector.h"
#include "calc/kumugridstate.h"
#include "calc/kumufeld.h"
#include "output/ui/printpreviewform.h"
#include "platform/scriptedui.h"
#include "support/testsupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace output;

namespace {

QStringList TopCaptions(const TInspectorEntries& entries)
{
    QStringList captions;
    for (const TInspectorInfo& info : entries) {
        if (info.parent < 0)
            captions << info.caption;
    }
    return captions;
}

struct Preview {
    platform::ScriptedUiGuard ui;
    testsupport::TempFolder folder;
    TPrintPreview report;
    std::unique_ptr<TfrmPrintPreview> window;
    TfrmInspector* inspector = nullptr;

    Preview()
    {
        auto* table = static_cast<TTablePreview*>(report.AddObject(KindTable, QStringLiteral("Umsatz")));
        for (const char* text : {"", "Jan", "Feb"})
            report.AddTableCell(table, table->SourceRows().empty() || !*text ? -1 : 1, Cell(text));
        report.AddTableCell(table, -1, Cell("Inland"));
        report.AddTableCell(table, 2, Cell("10,00"));
        report.SetPageSettings(DefaultPageSettings());
        window = std::make_unique<TfrmPrintPreview>(report, nullptr);
        window->findChild<QAction*>(QStringLiteral("tobInspector"))->trigger();
        inspector = window->Inspector();
    }
    static TTableCell Cell(const char* text)
    {
        TTableCell cell;
        cell.text = QString::fromUtf8(text);
        return cell;
    }
    void Apply() { inspector->findChild<QPushButton*>(QStringLiteral("btnUpdate"))->click(); }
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
    EXPECT_EQ(TopCaptions(FillInspector(table)),
              (QStringList{"Abstand Links [mm]", "Abstand vorher [mm]", "Anzeigen", "Breite [mm]", "Farben",
                           "Schriftart", "Seitenumbruch nach letzter Zeile", "Seitenumbruch vorher", "Titel"}));
    TPageObject page;
    EXPECT_EQ(TopCaptions(FillInspector(page)), (QStringList{"Seitenabstände", "Seitenausrichtung"}));
    TPrintPreview report;
    report.SetPageSettings(DefaultPageSettings());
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
    EXPECT_EQ(p.inspector->Entry(2)->value, QStringLiteral("20,00"));
    EXPECT_TRUE(p.inspector->SetValue(2, QStringLiteral("45,5")));
    // a double click on the orientation steps to the next choice
    QTreeWidgetItem* orientation = p.Item(QStringLiteral("Seitenausrichtung"));
    ASSERT_NE(orientation, nullptr);
    emit orientation->treeWidget()->itemDoubleClicked(orientation, 1);
    EXPECT_EQ(p.inspector->Entry(5)->value, QStringLiteral("Querformat"));
    EXPECT_EQ(p.report.Page().Orientation(), 0) << "nothing is applied before the button";

    p.Apply();
    EXPECT_DOUBLE_EQ(double(p.report.Page().TopMargin()), 45.5);
    EXPECT_DOUBLE_EQ(double(p.report.PageSettings().TopMargin), 45.5);
    EXPECT_EQ(p.report.Page().Orientation(), 1);
    EXPECT_GT(p.window->PaperMm().width(), p.window->PaperMm().height()) << "the preview was laid out again";
}

TEST(Inspector, DiscardTakesTheObjectsValuesBack)
{
    Preview p;
    p.inspector->SelectObject(3); // the table
    QTreeWidgetItem* shown = p.Item(QStringLiteral("Anzeigen"));
    emit shown->treeWidget()->itemDoubleClicked(shown, 1);
    EXPECT_EQ(p.inspector->Entry(3)->value, QStringLiteral("Nein"));
    p.inspector->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    EXPECT_EQ(p.inspector->Entry(3)->value, QStringLiteral("Ja"));
    EXPECT_TRUE(p.report.GetObject(3)->Visible());
}

TEST(Inspector, HeaderTextAndStartNumberReachThePages)
{
    Preview p;
    p.inspector->SelectObject(1); // the header
    ASSERT_TRUE(p.inspector->SetValue(37, QStringLiteral("Ja")));
    p.inspector->Entry(39)->value = QStringLiteral("Planung 2027");
    p.inspector->SelectObject(2); // the footer
    ASSERT_TRUE(p.inspector->SetValue(18, QStringLiteral("5")));
    EXPECT_FALSE(p.inspector->SetValue(18, QStringLiteral("5,5"))) << "an integer takes digits only";
    p.Apply();
    EXPECT_EQ(p.report.Header().text.text, QStringLiteral("Planung 2027"));
    QStringList texts;
    for (const TDrawItem& item : p.window->Pages()[0].items)
        texts << item.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("Planung 2027")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Seite 5")));
}

TEST(Inspector, BadNumberIsReportedAndKeepsTheOldValue)
{
    Preview p;
    p.inspector->SelectObject(3);
    p.inspector->Entry(4)->value = QStringLiteral("breit"); // as a pasted text would leave it
    p.Apply();
    ASSERT_EQ(p.ui->messages.size(), 1u);
    EXPECT_EQ(p.ui->messages[0].text, QStringLiteral("'breit' ist kein gültiger Gleitkommawert."));
}

TEST(Inspector, InsertsPicturesAndTextsAndDeletesMarkedObjects)
{
    Preview p;
    const QString png = p.folder.File(QStringLiteral("logo.png"));
    QImage image(30, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(png));
    const QString icon = p.folder.File(QStringLiteral("kein.ico"));
    testsupport::WriteAll(icon, "no picture at all");
    const QString text = p.folder.File(QStringLiteral("notiz.txt"));
    testsupport::WriteAll(text, "Erste Zeile\nZweite Zeile");

    p.ui->fileNames.push_back(icon);
    p.inspector->findChild<QPushButton*>(QStringLiteral("btnNewPicture"))->click();
    EXPECT_EQ(p.report.ObjectCount(), 4) << "an unreadable picture adds nothing";
    ASSERT_EQ(p.ui->messages.size(), 1u);

    p.ui->fileNames.push_back(png);
    p.inspector->findChild<QPushButton*>(QStringLiteral("btnNewPicture"))->click();
    ASSERT_EQ(p.report.ObjectCount(), 5);
    EXPECT_EQ(p.report.GetObject(4)->Kind(), KindBitmap);
    bool drawn = false;
    for (const TDrawItem& item : p.window->Pages()[0].items)
        drawn |= item.kind == TDrawItem::Image;
    EXPECT_TRUE(drawn);

    p.ui->fileNames.push_back(text);
    p.inspector->findChild<QPushButton*>(QStringLiteral("btnNewText"))->click();
    ASSERT_EQ(p.report.ObjectCount(), 6);
    EXPECT_EQ(p.report.GetObject(5)->GetCaption(), QStringLiteral("Text : Erste Zeile"));

    p.ui->fileNames.push_back(std::nullopt);
    p.ui->answers.push_back(platform::MbNo);
    p.inspector->findChild<QPushButton*>(QStringLiteral("btnNewText"))->click();
    EXPECT_EQ(p.report.ObjectCount(), 6) << "no empty text without Yes";

    auto* list = p.inspector->findChild<QListWidget*>(QStringLiteral("lbxDelete"));
    ASSERT_EQ(list->count(), 6);
    list->item(0)->setCheckState(Qt::Checked); // the page object stays
    list->item(4)->setCheckState(Qt::Checked);
    p.inspector->SelectObject(4);
    p.Apply();
    ASSERT_EQ(p.report.ObjectCount(), 5);
    EXPECT_EQ(p.report.GetObject(4)->Kind(), KindText);
    EXPECT_EQ(p.inspector->ObjectIndex(), 0) << "the deleted object was shown";
    EXPECT_EQ(p.inspector->findChild<QComboBox*>(QStringLiteral("cboObject"))->count(), 5);
}

TEST(Inspector, PickListTakesTheChosenValue)
{
    Preview p;
    p.inspector->SelectObject(3);
    QTreeWidgetItem* shown = p.Item(QStringLiteral("Anzeigen"));
    emit shown->treeWidget()->itemClicked(shown, 1);
    auto* list = p.inspector->findChild<QComboBox*>(QStringLiteral("cboPick"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 2);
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
    ASSERT_NE(inspector.Entry(31), nullptr);
    ASSERT_TRUE(inspector.SetValue(31, QStringLiteral("2")));
    ASSERT_TRUE(inspector.SetValue(32, QStringLiteral("4")));
    inspector.btnUpdateClick();
    ASSERT_EQ(table->SourceRows()[0].cells.size(), 4u);
    EXPECT_EQ(table->SourceRows()[0].cells[1]->text, QStringLiteral("M2"));

    inspector.SelectObject(3);
    ASSERT_TRUE(inspector.SetValue(32, QStringLiteral("9")));
    inspector.btnUpdateClick();
    EXPECT_EQ(table->firstColumn, 1);
    EXPECT_EQ(table->lastColumn, 6);
    inspector.SelectObject(3);
    EXPECT_EQ(inspector.Entry(31)->value, QStringLiteral("1")) << "the entries show the corrected pair";
    EXPECT_EQ(table->SourceRows()[1].cells.size(), 7u);
}

TEST(Inspector, TextEditedInTheEditorIsTakenOnlyWhenApplied)
{
    Preview p;
    p.report.AddObject(KindText);
    p.inspector->Reload();
    p.inspector->SelectObject(4);
    bool confirm = false;
    p.ui->RegisterEditor(kRichTextEditorKind, [&confirm](TRichTextRequest& request) {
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
    EXPECT_TRUE(p.inspector->Entry(4)->data.isEmpty());
}
