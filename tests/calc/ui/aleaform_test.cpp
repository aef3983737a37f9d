// The cube pivot window and the BAB and cost-unit windows built on it:
// fitting, swapping roles by drops, dependent pages, the cells of a
// registry's cube, the close protocol and the file form.

#include "calc/babcube.h"
#include "calc/chartfeed.h"
#include "calc/cubetables.h"
#include "calc/kumufeld.h"
#include "calc/run/registrytest.h"
#include "calc/ui/aleaform.h"
#include "calc/ui/babktcube.h"
#include "output/ui/printpreviewform.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/settings.h"
#include "support/testsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPrinterInfo>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace calc;

namespace {

// Twice: a window that goes takes its MDI frame along.
void DeleteLater()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int OpenCubeWindows()
{
    DeleteLater();
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets())
        count += qobject_cast<TfrmBAB_KT_Cube*>(widget) != nullptr;
    return count;
}

// Drags a pivot source of that key (-1 the grid) over the target and drops
// it there as the window system does: enter, move (where the target decides
// by the cell) and the drop itself. False when the target refuses.
bool DropOn(QWidget* target, const QPoint& at, int key)
{
    const std::unique_ptr<QMimeData> data(AleaDragData(key));
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    if (qobject_cast<TAleaGrid*>(target->parentWidget())) {
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        if (!move.isAccepted())
            return false;
    }
    QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

bool DropOnCell(TAleaGrid* grid, int col, int row, int key)
{
    return DropOn(grid->viewport(), grid->CellRect(col, row).center(), key);
}

QStringList Items(const TAleaBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// ------------------------------------------------ a pivot window of its own

// A root with plain elements "<name> 1", "<name> 2", ...
std::unique_ptr<TDimObject> Dimension(const QString& name, int count, int kind)
{
    auto root = std::make_unique<TDimObject>(-1, name, kind);
    for (int i = 0; i < count; ++i)
        root->Add(100 + i, QStringLiteral("%1 %2").arg(name).arg(i + 1), kind, root.get());
    return root;
}

// Cells show the kinds of the row and column dimension and the selected
// element of every page: enough to see which role each dimension has.
class TestAlea : public TfrmAlea {
public:
    TestAlea()
    {
        SetBuildTable([this](TfrmAlea&, std::unique_ptr<TKumuFeld>& table, bool full, TDimList& dims) {
            ++builds;
            if (const TAleaPanel* watched = !Panels().empty() ? Panels().back() : nullptr)
                seenAtBuild = Items(watched->Box());
            BuildCubeTable(table, full, dims, [&](int r, int c) {
                platform::Extended v = 1000 * (r + 1) + 10 * (c + 1);
                for (int key = 2; const TDimObject* page = FindDimension(key); ++key)
                    v += 100000 * key * (page->selected + 1);
                return std::optional<platform::Extended>(v);
            });
        });
    }
    // A dependent page renames the elements of the last page after its own
    // selection, as the cost-unit window renames the accounts by group.
    void RefreshPages() override
    {
        if (const TDimObject* source = FindDimension(2); source && source->IsDependent()) {
            TDimObject* last = FindDimension(int(Dimensions().size()) - 1);
            for (int i = 0; i < last->CountListed(); ++i)
                last->ListedAt(i)->name = QStringLiteral("%1/%2").arg(i + 1).arg(source->selected + 1);
        }
        TfrmAlea::RefreshPages();
    }
    int builds = 0;
    QStringList seenAtBuild;
};

TEST(AleaFormTest, TwoDimensionsFitWithoutPagesAndGroupTitlesSpanTheirColumns)
{
    TestAlea window;
    TDimList dims;
    dims.push_back(Dimension("Zeile", 3, 0));
    // Columns: a group of three listed elements, then two plain ones.
    auto columns = std::make_unique<TDimObject>(-1, "Spalten", 1);
    TDimObject* group = columns->Add(-2, "Gruppe", 1, columns.get());
    group->SetGroup(true);
    for (int i = 0; i < 3; ++i)
        group->Add(100 + i, QStringLiteral("In %1").arg(i + 1), 1, group);
    columns->Add(110, "Frei 1", 1, columns.get());
    columns->Add(111, "Frei 2", 1, columns.get());
    dims.push_back(std::move(columns));
    window.SetDimensions(std::move(dims));
    window.ShowFitted();

    EXPECT_TRUE(window.Panels().empty());
    TAleaGrid* grid = window.Grid();
    ASSERT_EQ(grid->Feld()->GetColumnCount(), 5);
    ASSERT_EQ(grid->GetGroupTitleCount(), 1);
    EXPECT_EQ(*grid->GetGroupTitle(0), (TTitleObject{1, 3, "Gruppe"}));
    // The whole grid is in view: nothing to scroll.
    EXPECT_GE(grid->viewport()->width(), grid->TotalWidth());
    EXPECT_GE(grid->viewport()->height(), grid->TotalHeight());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
}

TEST(AleaFormTest, DropsSwapRolesAsTheirTargetSays)
{
    TestAlea window;
    TDimList dims;
    dims.push_back(Dimension("Zeile", 2, 0));
    dims.push_back(Dimension("Spalte", 3, 1));
    dims.push_back(Dimension("Seite", 4, 2));
    window.SetDimensions(std::move(dims));
    window.ShowFitted();
    TAleaGrid* grid = window.Grid();
    ASSERT_EQ(window.Panels().size(), 1u);
    TAleaPanel* panel = window.Panels()[0];
    EXPECT_GE(window.width(), panel->geometry().right() + 5);
    auto roles = [&] {
        return QStringList{window.FindDimension(0)->name, window.FindDimension(1)->name,
                           window.FindDimension(2)->name};
    };

    // Refused: a panel over the top-left cell or over itself, the grid's row
    // dimension over the row captions.
    EXPECT_FALSE(DropOnCell(grid, 0, 0, 2));
    EXPECT_FALSE(DropOn(panel, QPoint(20, 20), 2));
    grid->tag = 0;
    EXPECT_FALSE(DropOnCell(grid, 0, grid->FixedRows(), -1));
    EXPECT_EQ(roles(), (QStringList{"Zeile", "Spalte", "Seite"}));

    // The top-left header dragged onto a column header transposes.
    ASSERT_TRUE(DropOnCell(grid, 1, 0, -1));
    EXPECT_EQ(roles(), (QStringList{"Spalte", "Zeile", "Seite"}));
    EXPECT_EQ(grid->Feld()->GetRowCount(), 3);
    EXPECT_EQ(grid->Feld()->GetColumnCount(), 2);

    // The page panel dropped on the row captions: the page runs down the
    // rows, the former rows become the page in the panel's place.
    ASSERT_TRUE(DropOnCell(grid, 0, grid->FixedRows(), 2));
    EXPECT_EQ(roles(), (QStringList{"Seite", "Zeile", "Spalte"}));
    EXPECT_EQ(window.Panels()[0], panel);
    EXPECT_EQ(panel->Label()->text(), "Spalte");
    EXPECT_EQ(Items(panel->Box()), (QStringList{"Spalte 1", "Spalte 2", "Spalte 3"}));
    EXPECT_EQ(grid->Feld()->GetRowCount(), 4);

    // The column header dropped on the panel's caption swaps columns and page.
    grid->tag = 1;
    ASSERT_TRUE(DropOn(panel->Label(), QPoint(5, 5), -1));
    EXPECT_EQ(roles(), (QStringList{"Seite", "Spalte", "Zeile"}));
    EXPECT_EQ(panel->Label()->text(), "Zeile");
    EXPECT_EQ(grid->Feld()->GetColumnCount(), 3);
    EXPECT_EQ(grid->Feld()->GetRowCount(), 4);
}

TEST(AleaFormTest, ADependentPageRefillsEverySelectorBeforeTheTableIsBuilt)
{
    TestAlea window;
    TDimList dims;
    dims.push_back(Dimension("Zeile", 2, 0));
    dims.push_back(Dimension("Spalte", 2, 1));
    dims.push_back(Dimension("Gruppe", 3, 2));
    dims.push_back(Dimension("Wert", 2, 3));
    dims[2]->SetDependent(true);
    window.SetDimensions(std::move(dims));
    window.RefreshAll();
    window.ShowFitted();
    ASSERT_EQ(window.Panels().size(), 2u);
    TAleaBox* dependent = window.Panels()[0]->Box();
    TAleaBox* other = window.Panels()[1]->Box();
    EXPECT_EQ(Items(other), (QStringList{"1/1", "2/1"}));

    // The other selector is refilled for the new group before the build.
    dependent->setFocus();
    QTest::keyClick(dependent, Qt::Key_Down);
    EXPECT_EQ(window.FindDimension(2)->selected, 1);
    EXPECT_EQ(window.seenAtBuild, (QStringList{"1/2", "2/2"}));
    EXPECT_EQ(Items(other), (QStringList{"1/2", "2/2"}));
    EXPECT_EQ(window.Table()->GetValue(1, 1), 1010 + 200000 * 2 + 300000 * 1);

    // An independent page keeps the selectors and only fills the cells.
    const int builds = window.builds;
    QTest::keyClick(other, Qt::Key_Down);
    EXPECT_EQ(window.builds, builds + 1);
    EXPECT_EQ(other->currentIndex(), 1);
    EXPECT_EQ(window.Table()->GetValue(1, 1), 1010 + 200000 * 2 + 300000 * 2);
}

TEST(AleaFormTest, ASelectorsListShowsItsDeepestItemWhole)
{
    // A page whose last element lies ten folders down, as the other costs of
    // a cost unit lie under GESAMT, HERSTELLKOSTEN and SONSTIGE KOSTEN.
    TestAlea window;
    TDimList dims;
    dims.push_back(Dimension("Zeile", 2, 0));
    dims.push_back(Dimension("Spalte", 2, 1));
    auto page = std::make_unique<TDimObject>(-1, "Kostenarten", 2);
    TDimObject* folder = page.get();
    constexpr int kFolders = 10;
    for (int level = 0; level < kFolders; ++level) {
        folder = folder->Add(-2 - level, QStringLiteral("Ebene %1").arg(level + 1), 2, folder);
        folder->SetFolderPicture(true);
    }
    const QString deepest = QStringLiteral("kalkulatorische Abschreibungen [DM]");
    folder->Add(100, deepest, 2, folder);
    dims.push_back(std::move(page));
    window.SetDimensions(std::move(dims));
    window.ShowFitted();
    ASSERT_EQ(window.Panels().size(), 1u);
    TAleaBox* box = window.Panels()[0]->Box();
    ASSERT_EQ(box->count(), kFolders + 1);

    box->showPopup();
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    // Its indent, its picture and its whole text fit into the list.
    const int indent = kFolders * 6;
    const int picture = 16;
    EXPECT_GE(list->viewport()->width(), indent + picture + list->fontMetrics().horizontalAdvance(deepest));
    box->hidePopup();
}

// ------------------------------------------------- windows of the registry

class CubeFactory final : public IReportWindowFactory {
public:
    IReportWindow* NewWindow(TCalcTable& registry, int number) override
    {
        return Place(NewCubeWindow(registry, number));
    }
    IReportWindow* ReadWindow(TCalcTable& registry, int number, platform::BinaryReader& reader) override
    {
        return Place(ReadCubeWindow(registry, number, reader));
    }
    IReportWindow* Place(IReportWindow* window)
    {
        if (area && window)
            area->addSubWindow(dynamic_cast<QWidget*>(window));
        return window;
    }
    QMdiArea* area = nullptr;
};

class CubeWindowTest : public registrytest::RegistryFixture {
protected:
    CubeWindowTest()
    {
        Registry().SetWindowFactory(&m_windows);
        // The pivots here show every row; the test of hiding empty ones
        // turns the switch on.
        m_model.PropertyObject().SetSuppressZeroRows(false);
    }
    ~CubeWindowTest() override
    {
        m_registry.reset();
        DeleteLater();
    }

    // Report 1 calculated, 42 of other costs booked on a cost centre in the
    // first period, and shown.
    TfrmBABCube* ShowBAB()
    {
        Calculated();
        TBABCube* bab = Registry().GetResultField(kReportBAB).BABCube();
        const model::TNode* leaf = KST().Root();
        while (leaf->ChildCount() > 0)
            leaf = leaf->GetChild(0);
        model::TRealList series(3);
        series.SetItem(0, 42);
        bab->Book(leaf, 0, &series, kBookOther, 0, 500);
        Registry().ShowTable(kReportBAB);
        auto* window = dynamic_cast<TfrmBABCube*>(Registry().NewestWindow(kReportBAB));
        EXPECT_EQ(window ? window->Cube() : nullptr, bab);
        return window;
    }

    CubeFactory m_windows;
};

TEST_F(CubeWindowTest, TheBABWindowShowsItsCubesValues)
{
    TfrmBABCube* window = ShowBAB();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    TBAB_KT& cube = *window->Cube();
    TDimList& dims = window->Dimensions();
    ASSERT_GE(dims.size(), 3u);
    const TKumuFeld* table = window->Grid()->Feld();
    ASSERT_TRUE(table);
    auto expectCubeValues = [&] {
        int found = 0;
        for (int r = 0; r < FindDimension(dims, 0)->CountListed(); ++r) {
            for (int c = 0; c < FindDimension(dims, 1)->CountListed(); ++c) {
                const auto value = BABCellValue(cube, dims, r, c);
                const platform::Extended shown = table->GetValue(r + 1, c + 1);
                if (value && *value != 0) {
                    EXPECT_EQ(shown, *value) << r << " " << c;
                    found += *value == 42;
                } else {
                    EXPECT_TRUE(table->GetText(r + 1, c + 1).isEmpty()) << r << " " << c;
                }
            }
        }
        return found;
    };
    // The 42 shows under its account, its folder and the root, at its cost
    // centre and its group.
    EXPECT_GE(expectCubeValues(), 1);
    EXPECT_EQ(window->windowTitle(), window->Caption());
    EXPECT_TRUE(window->Caption().endsWith(" - " + FindDimension(dims, 2)->ListedAt(0)->name));

    // The second period holds nothing.
    TAleaBox* periods = window->Panels()[0]->Box();
    periods->setFocus();
    QTest::keyClick(periods, Qt::Key_Down);
    EXPECT_EQ(expectCubeValues(), 0);
    EXPECT_TRUE(window->Caption().endsWith(" - " + FindDimension(dims, 2)->ListedAt(1)->name));

    // A caption made from the one shown, as the allocation renames the
    // cost-unit window, keeps the page selections once.
    const QString pages = QStringLiteral(" - ") + FindDimension(dims, 2)->ListedAt(1)->name;
    window->SetCaption(QStringLiteral("Neu") + pages);
    EXPECT_EQ(window->Caption(), QStringLiteral("Neu") + pages);
    window->SetCaption(QStringLiteral("Neu"));
    EXPECT_EQ(window->Caption(), QStringLiteral("Neu") + pages);

    // The model has no direct accounts: the toggle cannot be chosen.
    EXPECT_FALSE(window->DirectAction()->isEnabled());
    EXPECT_FALSE(window->DirectAction()->isChecked());
    EXPECT_FALSE(window->ShowDirect());
    // No print preview is registered here: "Drucken" cannot be chosen.
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("mnuPrint"))->isEnabled());
    EXPECT_FALSE(window->Popup()->findChild<QAction*>(QStringLiteral("popPrint"))->isEnabled());
}

// A cube window's stale numbers go into a file under the title with its
// mark, as on screen.
TEST_F(CubeWindowTest, StaleNumbersAreExportedUnderTheMarkedTitle)
{
    platform::ScriptedUiGuard ui;
    testsupport::TempFolder folder;
    TfrmBABCube* window = ShowBAB();
    ASSERT_TRUE(window);
    window->SetStaleMark(true);
    const QString file = folder.File(QStringLiteral("bab.xls"));
    ui->fileNames.push_back(file);
    window->findChild<QAction*>(QStringLiteral("mnuExportFile"))->trigger();
    EXPECT_TRUE(testsupport::ReadAll(file).contains("(veraltet) ")) << "the title as the window shows it";
    EXPECT_EQ(window->ShownTitle(), window->windowTitle());
}

// "Drucken" shows the table in the print preview under the caption with
// the page selections, and the preview prints it (into a PDF: no printer).
TEST_F(CubeWindowTest, PrintingShowsTheTableInThePreviewThatPrintsIt)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "a printer is installed: printing would open the print dialog";
    platform::ScriptedUiGuard ui;
    output::RegisterPrintPreview(ui.ui(), nullptr);
    TfrmBABCube* window = ShowBAB();
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->findChild<QAction*>(QStringLiteral("mnuPrint"))->isEnabled());
    QAction* print = window->Popup()->findChild<QAction*>(QStringLiteral("popPrint"));
    ASSERT_TRUE(print->isEnabled());

    testsupport::TempFolder folder;
    const QString pdf = folder.File(QStringLiteral("bab.pdf"));
    ui->fileNames.push_back(pdf);
    QString title;
    int pages = 0;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<output::TfrmPrintPreview*>(widget);
            if (!preview || !preview->isVisible())
                continue;
            title = static_cast<const output::TTablePreview*>(preview->Report().GetObject(3))->title.text;
            pages = preview->PageCount();
            preview->findChild<QAction*>(QStringLiteral("tobPrint"))->trigger();
            preview->close();
        }
    });
    print->trigger();
    EXPECT_EQ(title, window->Caption());
    ASSERT_GE(pages, 1);

    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(text.count(QLatin1Char('\f')), pages);
    EXPECT_TRUE(text.contains(window->Caption())) << text.toStdString();
    // The booked 42 under its account and cost centre.
    const TKumuFeld* table = window->Grid()->Feld();
    bool found = false;
    for (int r = 1; r <= table->GetRowCount() && !found; ++r) {
        for (int c = 1; c <= table->GetColumnCount() && !found; ++c) {
            if (table->GetValue(r, c) != 42)
                continue;
            found = true;
            EXPECT_TRUE(text.contains(table->GetText(r, c))) << table->GetText(r, c).toStdString();
            EXPECT_TRUE(text.contains(table->GetText(r, 0).trimmed()));
            EXPECT_TRUE(text.contains(table->GetText(0, c).trimmed()));
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(CubeWindowTest, TheChartCommandChartsTheNonEmptyRowsShown)
{
    platform::ScriptedUiGuard ui;
    std::vector<TChartFeed> feeds;
    ui->RegisterWindow(QString::fromLatin1(kChartWindowKind), [&feeds](TChartFeed& feed) { feeds.push_back(feed); });
    TfrmBABCube* window = ShowBAB();
    ASSERT_TRUE(window);
    QAction* chart = window->findChild<QAction*>(QStringLiteral("mnuChart"));
    ASSERT_TRUE(chart);
    ASSERT_TRUE(chart->isEnabled());
    chart->trigger();
    ASSERT_EQ(feeds.size(), 1u);

    TKumuFeld* table = window->Grid()->Feld();
    std::vector<int> rows;
    for (int r = 1; r <= table->GetRowCount(); ++r)
        if (!table->IsEmptyRow(r))
            rows.push_back(r);
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(feeds[0].series.size(), rows.size());
    EXPECT_EQ(feeds[0].labels.size(), table->GetColumnCount());
    bool booked = false;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(feeds[0].series[k].title, table->GetText(rows[k], 0));
        for (double v : feeds[0].series[k].values)
            booked = booked || v == 42;
    }
    EXPECT_TRUE(booked);
}

TEST_F(CubeWindowTest, ClosingGivesTheCubeBackOnce)
{
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    m_windows.area = &area;
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        TfrmBABCube* window = ShowBAB();
        ASSERT_TRUE(window);
        const TBAB_KT* cube = window->Cube();
        QPointer<QWidget> alive(window);
        if (way == 0)
            window->Close();                          // the registry closes it
        else if (way == 1)
            area.subWindowList().front()->close();    // the user closes its frame
        else
            window->close();                          // the window itself
        DeleteLater();
        EXPECT_FALSE(alive);
        EXPECT_EQ(Registry().WindowCount(kReportBAB), 0);
        EXPECT_EQ(Registry().HeldCube(kReportBAB), cube);
        EXPECT_TRUE(area.subWindowList().isEmpty());
    }

    // The registry going lets its window go without a report.
    QPointer<QWidget> alive(ShowBAB());
    ASSERT_TRUE(alive);
    m_registry.reset();
    DeleteLater();
    EXPECT_FALSE(alive);
}

TEST_F(CubeWindowTest, FileFormComesBackThroughReadCubeWindow)
{
    TfrmBABCube* window = ShowBAB();
    ASSERT_TRUE(window);
    window->setGeometry(30, 40, window->width(), window->height());
    const QRect at = window->geometry();
    QByteArray bytes;
    {
        platform::BinaryWriter writer(bytes);
        window->SaveToStream(writer);
    }
    // The rectangle after unit text, flag, dimension count and show-direct:
    // left, top, right, bottom.
    const int unit = int(window->UnitText().toLatin1().size());
    platform::BinaryReader rect(bytes.mid(4 + unit + 1 + 4 + 1, 16));
    EXPECT_EQ(rect.ReadI32(), at.left());
    EXPECT_EQ(rect.ReadI32(), at.top());
    EXPECT_EQ(rect.ReadI32(), at.left() + at.width());
    EXPECT_EQ(rect.ReadI32(), at.top() + at.height());

    platform::BinaryReader reader(bytes);
    auto* read = dynamic_cast<TfrmBABCube*>(ReadCubeWindow(Registry(), kReportBAB, reader));
    ASSERT_TRUE(read);
    EXPECT_EQ(reader.Remaining(), 0);
    EXPECT_EQ(read->Caption(), window->Caption());
    EXPECT_NE(read->Serial(), -1);
    const TKumuFeld* shown = window->Grid()->Feld();
    const TKumuFeld* back = read->Grid()->Feld();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetRowCount(), shown->GetRowCount());
    ASSERT_EQ(back->GetColumnCount(), shown->GetColumnCount());
    for (int r = 0; r <= shown->GetRowCount(); ++r)
        for (int c = 0; c <= shown->GetColumnCount(); ++c)
            EXPECT_EQ(back->GetText(r, c), shown->GetText(r, c)) << r << " " << c;
    QByteArray again;
    {
        platform::BinaryWriter writer(again);
        read->SaveToStream(writer);
    }
    // The window's own part comes back byte for byte (the cube's stream
    // names the cube's own tables).
    platform::BinaryReader head(bytes);
    ReadCubeWindowForm(head, kReportBAB);
    const qsizetype headSize = bytes.size() - head.Remaining();
    EXPECT_EQ(again.left(headSize).toHex(), bytes.left(headSize).toHex());
    // Not the registry's: it goes without a report.
    read->FreeByOwner();

    // A short stream leaves no window behind.
    const int before = OpenCubeWindows();
    for (int cut : {3, 20, int(bytes.size()) - 1}) {
        platform::BinaryReader shortReader(bytes.left(cut));
        EXPECT_THROW(ReadCubeWindow(Registry(), kReportBAB, shortReader), platform::EInOutError) << cut;
        EXPECT_EQ(OpenCubeWindows(), before) << cut;
    }
    EXPECT_EQ(Registry().WindowCount(kReportBAB), 1);
}

// Read back from the result cache, a pivot window comes back as it was
// saved: its caption once, its roles and page selections, its grid.
TEST_F(CubeWindowTest, ARestoredWindowKeepsItsCaptionPagesAndGrid)
{
    TfrmBABCube* window = ShowBAB();
    ASSERT_TRUE(window);
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        if (way == 0) {
            // The second period chosen.
            TAleaBox* periods = window->Panels()[0]->Box();
            periods->setFocus();
            QTest::keyClick(periods, Qt::Key_Down);
        } else {
            // The accounts and the periods swap roles; the second account
            // is chosen on the page.
            window->Grid()->tag = 0;
            window->SwapDimensions(2, -1);
            window->PageChanged(2, 1);
        }
        QByteArray bytes;
        {
            platform::BinaryWriter writer(bytes);
            window->SaveToStream(writer);
        }
        platform::BinaryReader reader(bytes);
        auto* read = dynamic_cast<TfrmBABCube*>(ReadCubeWindow(Registry(), kReportBAB, reader));
        ASSERT_TRUE(read);
        read->ShowFitted();
        EXPECT_EQ(read->Caption(), window->Caption());
        for (int key = 0; key < int(window->Dimensions().size()); ++key) {
            EXPECT_EQ(FindDimension(read->Dimensions(), key)->name, FindDimension(window->Dimensions(), key)->name)
                << key;
            if (key >= 2) {
                EXPECT_EQ(FindDimension(read->Dimensions(), key)->selected,
                          FindDimension(window->Dimensions(), key)->selected)
                    << key;
            }
        }
        const TKumuFeld* shown = window->Grid()->Feld();
        const TKumuFeld* back = read->Grid()->Feld();
        ASSERT_TRUE(back);
        ASSERT_EQ(back->GetRowCount(), shown->GetRowCount());
        ASSERT_EQ(back->GetColumnCount(), shown->GetColumnCount());
        for (int r = 0; r <= shown->GetRowCount(); ++r)
            for (int c = 0; c <= shown->GetColumnCount(); ++c)
                EXPECT_EQ(back->GetText(r, c), shown->GetText(r, c)) << r << " " << c;
        read->FreeByOwner();
    }
}

// Shown in the main window's area, a pivot window opens inside it and shows
// all of its grid where the area has the room.
TEST_F(CubeWindowTest, APivotWindowOpensInsideTheAreaShowingItsWholeGrid)
{
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    m_windows.area = &area;
    for (int number : {kReportBAB, kReportKostentraeger}) {
        SCOPED_TRACE(number);
        Calculated();
        Registry().ShowTable(number);
        auto* window = dynamic_cast<TfrmBAB_KT_Cube*>(Registry().NewestWindow(number));
        ASSERT_TRUE(window);
        QCoreApplication::processEvents();
        auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        ASSERT_TRUE(frame);
        EXPECT_TRUE(area.viewport()->rect().contains(frame->geometry()));
        EXPECT_GE(window->Grid()->viewport()->height(), window->Grid()->TotalHeight() - 1) << "rows cut off";
        EXPECT_GE(window->Grid()->viewport()->width(), window->Grid()->TotalWidth() - 1) << "columns cut off";
    }
}

// The stale banner takes its room inside the window: the frame keeps its
// place and size, so it covers no title bar of the window below it, and the
// grid gets the room back when the banner goes.
TEST_F(CubeWindowTest, TheStaleBannerKeepsTheWindowsFrame)
{
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    m_windows.area = &area;
    TfrmBABCube* window = ShowBAB();
    ASSERT_TRUE(window);
    QCoreApplication::processEvents();
    QWidget* frame = window->parentWidget();
    ASSERT_TRUE(qobject_cast<QMdiSubWindow*>(frame));
    const QRect at = frame->geometry();
    const int gridHeight = window->Grid()->height();
    auto* banner = window->findChild<QLabel*>(QStringLiteral("lblStale"));
    ASSERT_TRUE(banner);

    for (bool stale : {true, false}) {
        SCOPED_TRACE(stale);
        window->SetStale(stale);
        QCoreApplication::processEvents();
        EXPECT_EQ(banner->isVisibleTo(window), stale);
        EXPECT_EQ(frame->geometry(), at);
        EXPECT_EQ(window->Grid()->height(), gridHeight - (stale ? banner->height() : 0));
    }
}

} // namespace

namespace {

// Every page panel lies whole inside the window's bottom panel, none over
// another, and its caption has the height of its font.
void ExpectPanelsInside(const TfrmAlea& window)
{
    const QRect inside = window.BottomPanel()->rect();
    const QRect bottom(window.BottomPanel()->mapTo(&window, QPoint(0, 0)), inside.size());
    EXPECT_TRUE(window.rect().contains(bottom)) << bottom.x() << ", " << bottom.y() << " " << bottom.width() << " x "
                                                << bottom.height() << " in " << window.width() << " x "
                                                << window.height();
    std::vector<QRect> seen;
    for (const TAleaPanel* panel : window.Panels()) {
        const QRect rect = panel->geometry();
        EXPECT_TRUE(inside.contains(rect)) << panel->objectName().toStdString() << " at " << rect.x() << ", "
                                           << rect.y() << " outside " << inside.width() << " x " << inside.height();
        for (const QRect& other : seen)
            EXPECT_FALSE(other.intersects(rect)) << panel->objectName().toStdString();
        seen.push_back(rect);
        EXPECT_GE(panel->Label()->height(), panel->Label()->fontMetrics().height());
        EXPECT_TRUE(panel->rect().contains(panel->Box()->geometry()));
    }
}

} // namespace

// The page panels flow onto further lines where the window is too narrow
// for one line; the window never gets narrower than one panel.
TEST_F(CubeWindowTest, PagePanelsStayInsideTheWindowAtAnyWidth)
{
    QMdiArea area;
    area.resize(1000, 700);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    m_windows.area = &area;
    Calculated();
    Registry().ShowTable(kReportKostentraeger);
    auto* window = dynamic_cast<TfrmBAB_KT_Cube*>(Registry().NewestWindow(kReportKostentraeger));
    ASSERT_TRUE(window);
    ASSERT_GE(window->Panels().size(), 2u);
    QCoreApplication::processEvents();
    auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    ASSERT_TRUE(frame);
    {
        SCOPED_TRACE("default size");
        ExpectPanelsInside(*window);
        EXPECT_EQ(window->Panels().front()->y(), window->Panels().back()->y()) << "one line where there is room";
    }
    for (const int width : {400, 100}) {
        SCOPED_TRACE(width);
        frame->resize(width, frame->height());
        QTest::qWait(100);
        ExpectPanelsInside(*window);
        EXPECT_GT(window->Panels().back()->y(), window->Panels().front()->y()) << "no second line";
        EXPECT_TRUE(area.viewport()->rect().contains(frame->geometry()));
    }
    EXPECT_GE(window->width(), window->Panels().front()->width());
    // Wide again, the panels go back onto one line.
    frame->resize(900, frame->height());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ExpectPanelsInside(*window);
    EXPECT_EQ(window->Panels().front()->y(), window->Panels().back()->y());
}

// With "Nullzeilen unterdrücken" the pivot shows its table without the empty
// rows; the table it computes keeps them, rows opened or closed on screen
// stay so over a page change, and the export takes what is shown.
TEST_F(CubeWindowTest, ThePivotHidesEmptyRowsWhileTheSettingIsOn)
{
    m_model.PropertyObject().SetSuppressZeroRows(true);
    TfrmBABCube* window = ShowBAB();
    ASSERT_TRUE(window);
    const TKumuFeld* table = window->TfrmAlea::Table();
    const TKumuFeld* shown = window->ShownTable();
    ASSERT_TRUE(table);
    ASSERT_NE(shown, table);
    ASSERT_GE(shown->GetRowCount(), 2);
    EXPECT_LT(shown->GetRowCount(), table->GetRowCount());
    // Every row shown is a row of the table with the same cells, and shows
    // a value itself or holds rows that do.
    int withValue = 0;
    for (int row = 1; row <= shown->GetRowCount(); ++row) {
        SCOPED_TRACE(row);
        const model::TNode* source = table->FindNode(shown->SourceRowId(row));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->GetCaption(), shown->GetRowNode(row)->GetCaption());
        bool any = false;
        for (int c = 1; c <= shown->GetColumnCount(); ++c)
            any = any || shown->GetValue(row, c) != 0;
        withValue += any;
        EXPECT_TRUE(any || shown->GetRowNode(row)->HasChildren());
    }
    EXPECT_GE(withValue, 1);

    // A group closed on screen stays closed when another period is picked.
    int group = 0;
    for (int row = 1; row <= shown->GetRowCount() && !group; ++row)
        if (shown->GetRowNode(row)->HasChildren())
            group = row;
    ASSERT_GT(group, 0);
    const int groupId = shown->SourceRowId(group);
    ASSERT_TRUE(window->Grid()->ToggleRow(group));
    TAleaBox* periods = window->Panels()[0]->Box();
    periods->setFocus();
    QTest::keyClick(periods, Qt::Key_Down);
    QTest::keyClick(periods, Qt::Key_Up);
    shown = window->ShownTable();
    ASSERT_NE(shown, window->TfrmAlea::Table());
    bool closed = false;
    for (int row = 1; row <= shown->GetRowCount(); ++row)
        if (shown->SourceRowId(row) == groupId)
            closed = !shown->GetRowNode(row)->GetExpanded();
    EXPECT_TRUE(closed);

    // Off, the next computation shows every row.
    m_model.PropertyObject().SetSuppressZeroRows(false);
    QTest::keyClick(periods, Qt::Key_Down);
    EXPECT_EQ(window->ShownTable(), window->TfrmAlea::Table());
}
