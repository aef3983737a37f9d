#include "calc/chartfeed.h"
#include "calc/exportoptions.h"
#include "calc/printrequest.h"
#include "calc/run/registrytest.h"
#include "calc/ui/kumugrid.h"
#include "calc/ui/reportwindowfactory.h"
#include "calc/ui/seldialogs.h"
#include "calc/ui/tableform.h"
#include "calc/vari.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/settings.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace calc;

namespace {

// Answers the next modal dialog of type D with the given action, then OK.
template <class D> void AnswerDialog(std::function<void(D&)> answer)
{
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        answer(*dialog);
        dialog->accept();
    });
}

void DeleteLater()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every table window that is open, whoever owns it.
std::vector<TTableForm*> OpenTableForms()
{
    std::vector<TTableForm*> forms;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TTableForm*>(widget))
            forms.push_back(form);
    return forms;
}

TTableForm* FindByCaption(const QString& caption, int number = kFreeTableNumber)
{
    for (TTableForm* form : OpenTableForms())
        if (form->Caption() == caption && form->Number() == number)
            return form;
    return nullptr;
}

std::vector<double> ShownRow(const TTableForm& window, int row)
{
    std::vector<double> values;
    const TKumuFeld* table = window.ShownTable();
    for (int c = 1; c <= table->GetColumnCount(); ++c)
        values.push_back(double(table->GetValue(row, c)));
    return values;
}

class TableFormTest : public registrytest::RegistryFixture {
protected:
    TableFormTest()
    {
        Registry().SetWindowFactory(&m_windows);
        // The reports here show their empty rows; the test of hiding them
        // turns the switch on.
        m_model.PropertyObject().SetSuppressZeroRows(false);
    }
    ~TableFormTest() override
    {
        TTableForm::SetDrillDown({});
        // Free windows belong to themselves; the registry lets go of its own.
        m_registry.reset();
        for (TTableForm* form : OpenTableForms())
            delete form;
        DeleteLater();
    }

    // Report windows open in a shown area as in the main window, and showing
    // a report again refreshes its open window.
    void OpenInArea(QMdiArea& area, TReportWindowFactory& inArea)
    {
        area.resize(900, 500);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        Registry().SetWindowFactory(&inArea);
        Registry().SetUpdateExistingTables(true);
    }

    // A report calculated as a run leaves it, its row 1 holding 1, 2, 3, ...
    TTableForm* Show(int number)
    {
        Calculated();
        TKumuFeld* table = Table(number);
        for (int c = 1; c <= table->GetColumnCount(); ++c)
            table->SetValue(1, c, c);
        Registry().ShowTable(number);
        return dynamic_cast<TTableForm*>(Registry().NewestWindow(number));
    }

    // The program's store, as the main window keeps it.
    shell::TContainerList m_containers;
    TReportWindowFactory m_windows{nullptr, &m_containers};
};

} // namespace

TEST_F(TableFormTest, EveryReportOpensInATableWindowShowingItsResult)
{
    m_model.PropertyObject().SetDecimals(3);
    Calculated();
    for (int number = 0; number < kReportCount; ++number) {
        if (number == kReportBAB || number == kReportKostentraeger)
            continue;
        SCOPED_TRACE(number);
        TKumuFeld* result = Table(number);
        ASSERT_TRUE(result);
        ASSERT_GE(result->GetRowCount(), 1);
        result->SetValue(1, 1, 1000.5 + number);
        Registry().ShowTable(number);
        auto* window = dynamic_cast<TTableForm*>(Registry().NewestWindow(number));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->Table(), result);
        EXPECT_EQ(window->Grid()->Feld(), result);
        EXPECT_EQ(window->Caption(), TCalcTable::ReportCaption(number));
        EXPECT_EQ(window->Grid()->Decimals(), 3);
        EXPECT_EQ(window->Grid()->Feld()->GetText(1, 1, window->Grid()->Decimals()),
                  FormatTableNumber(1000.5L + number, 3));
        EXPECT_EQ(window->Grid()->Feld()->GetText(1, 0), result->GetText(1, 0));
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(TableFormTest, DoubleClickOnARowTitleOpensAnotherReportOrTheDrillDown)
{
    TTableForm* balance = Show(kReportPlanbilanz);
    ASSERT_TRUE(balance);
    TKumuGrid* grid = balance->Grid();

    // A number cell does nothing.
    balance->GridRowDblClick(1, grid->GridRowOfTable(3));
    EXPECT_EQ(Registry().WindowCount(kReportAnlagevermoegen), 0);

    balance->GridRowDblClick(0, grid->GridRowOfTable(3));
    EXPECT_EQ(Registry().WindowCount(kReportAnlagevermoegen), 1);
    balance->GridRowDblClick(0, grid->GridRowOfTable(11));
    EXPECT_EQ(Registry().WindowCount(kReportLiquiditaet), 1);

    TTableForm* fundsFlow = Show(kReportKapitalfluss);
    fundsFlow->GridRowDblClick(0, fundsFlow->Grid()->GridRowOfTable(3));
    EXPECT_EQ(Registry().WindowCount(kReportGuV), 1);

    // Any other row of the balance sheet drills down; the window belongs to
    // nobody and leaves nothing on table object 18.
    std::vector<std::tuple<int, int, QString>> asked;
    TTableForm::SetDrillDown([&asked](int report, int row, const QString& text) {
        asked.emplace_back(report, row, text);
        auto table = TKumuFeld::CreateSize(2, 1);
        table->SetText(1, 0, QStringLiteral("GESAMT"));
        return table;
    });
    balance->GridRowDblClick(0, grid->GridRowOfTable(2));
    ASSERT_EQ(asked.size(), 1u);
    // The row's caption as the table has it (with the currency unit).
    const QString text = QStringLiteral("Tabelle : Planbilanz, Zeile : ") + balance->ShownTable()->GetText(2, 0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Tabelle : Planbilanz, Zeile : A. Anlagevermögen")));
    EXPECT_EQ(std::get<0>(asked[0]), kReportPlanbilanz);
    EXPECT_EQ(std::get<1>(asked[0]), 2);
    EXPECT_EQ(std::get<2>(asked[0]).toStdString(), text.toStdString());
    TTableForm* drill = FindByCaption(text);
    ASSERT_TRUE(drill);
    EXPECT_EQ(drill->Number(), kFreeTableNumber);
    EXPECT_EQ(drill->Registry(), nullptr);
    EXPECT_EQ(Registry().WindowCount(kFreeTableNumber), 0);
    drill->close();
    DeleteLater();
    EXPECT_FALSE(FindByCaption(text));

    // Reports without drill-down rows ignore the double click.
    asked.clear();
    TTableForm* loans = Show(kReportKredite);
    loans->GridRowDblClick(0, loans->Grid()->GridRowOfTable(1));
    EXPECT_TRUE(asked.empty());
}

TEST_F(TableFormTest, PeriodKindFromTheMenuShowsSummedCopiesAndTheTableGivenAgain)
{
    m_model.Time().SetPeriodType(model::kPeriodQuarter);
    m_model.Time().SetPeriodCount(7);
    TTableForm* window = Show(kReportBetriebsergebnis);
    ASSERT_TRUE(window);
    TKumuFeld* given = window->Table();
    ASSERT_EQ(given->GetColumnCount(), 7);

    AnswerDialog<TfrmSelPeri>([](TfrmSelPeri& dialog) {
        EXPECT_FALSE(dialog.findChild<QRadioButton*>(QStringLiteral("rboMonth"))->isEnabled());
        EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("rboQuartal"))->isChecked());
        dialog.findChild<QRadioButton*>(QStringLiteral("rboYear"))->setChecked(true);
    });
    window->findChild<QAction*>(QStringLiteral("meiPeri"))->trigger();

    // 7 quarters make one year; the 7th stays out.
    EXPECT_EQ(window->ShownPeriodKind(), model::kPeriodYear);
    EXPECT_EQ(window->Table(), given);
    EXPECT_EQ(window->KeptTable(), given);
    ASSERT_NE(window->ShownTable(), given);
    EXPECT_EQ(ShownRow(*window, 1), (std::vector<double>{10}));
    EXPECT_EQ(given->GetColumnCount(), 7);

    // Back to quarters: the table given is shown again.
    window->ApplyPeriodKind(model::kPeriodQuarter);
    EXPECT_EQ(window->ShownTable(), given);
    EXPECT_EQ(window->KeptTable(), nullptr);

    // Closed while a copy is shown: the registry gets the table given back.
    window->ApplyPeriodKind(model::kPeriodHalfYear);
    ASSERT_NE(window->ShownTable(), given);
    window->Close();
    DeleteLater();
    EXPECT_EQ(Registry().HeldTable(kReportBetriebsergebnis), given);
    EXPECT_EQ(Registry().WindowCount(kReportBetriebsergebnis), 0);
}

TEST_F(TableFormTest, HidingAVariantShowsOneColumnPerPeriodAndNamesItInTheCaption)
{
    m_model.Vari().SetCalcSet(0x03);
    m_model.Vari().SetColumnsPerPeriod(2);
    TTableForm* window = Show(kReportBetriebsergebnis);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->VariantColumns());
    ASSERT_EQ(window->VariantColumns()->size(), 2u);
    EXPECT_TRUE(window->Grid()->HasGroupTitles());
    TKumuFeld* given = window->Table();
    ASSERT_EQ(given->GetColumnCount(), 6); // 3 periods of Ist, Plan

    AnswerDialog<TfrmVariCheck>([](TfrmVariCheck& dialog) {
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("lbxVari"));
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("Plan"));
        list->item(0)->setCheckState(Qt::Unchecked);
    });
    window->findChild<QAction*>(QStringLiteral("meiVari"))->trigger();

    EXPECT_EQ(window->Caption(), QStringLiteral("Betriebsergebnis - Plan"));
    EXPECT_FALSE(window->Grid()->HasGroupTitles());
    EXPECT_EQ(ShownRow(*window, 1), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(window->ShownTable()->GetText(0, 1), m_model.Time().PeriodToText(0, true));
    EXPECT_EQ(window->Table(), given);

    // Hiding both keeps the first.
    window->ApplyVariantVisibility({false, false});
    EXPECT_EQ(window->Caption(), QStringLiteral("Betriebsergebnis - Ist"));
    EXPECT_EQ(ShownRow(*window, 1), (std::vector<double>{1, 3, 5}));

    // Both again: the blocks with their group titles.
    window->ApplyVariantVisibility({true, true});
    EXPECT_EQ(window->Caption(), QStringLiteral("Betriebsergebnis"));
    EXPECT_TRUE(window->Grid()->HasGroupTitles());
    EXPECT_EQ(window->Grid()->GetGroupTitleCount(), 3);
    EXPECT_EQ(ShownRow(*window, 1), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(TableFormTest, PopupAndMenuEnabledStatesFollowTheWindowKind)
{
    TTableForm* report = Show(kReportBetriebsergebnis);
    Calculated();
    IReportWindow* free = Registry().ShowFreeTable(kFreeTableNumber, QStringLiteral("Abfrage"),
                                                   TKumuFeld::CreateSize(1, 1));
    IReportWindow* node = Registry().ShowFreeTable(kNodeTableNumber, QStringLiteral("Knoten"),
                                                   TKumuFeld::CreateSize(1, 1));
    ASSERT_TRUE(report && free && node);

    struct Expect {
        TTableForm* window;
        bool peri;
        bool rows;
        bool mainPeri;
    };
    const Expect cases[] = {
        {report, true, false, true},
        {static_cast<TTableForm*>(free), true, true, false},
        {static_cast<TTableForm*>(node), false, false, false},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.window->Caption().toStdString());
        QMenu* popup = c.window->PreparePopup();
        ASSERT_TRUE(popup);
        const QList<QAction*> items = popup->actions();
        ASSERT_EQ(items.size(), 16);
        EXPECT_EQ(items[0]->text(), c.window->Caption());
        EXPECT_FALSE(items[2]->isEnabled());  // "Drucken": no print preview registered here
        EXPECT_FALSE(items[4]->isEnabled());  // "Grafik": no chart window registered here
        EXPECT_FALSE(items[3]->menu()->actions()[2]->isEnabled()); // "In &HTML Datei"
        EXPECT_TRUE(items[3]->menu()->actions()[0]->isEnabled());
        EXPECT_EQ(items[7]->isEnabled(), c.peri);
        EXPECT_EQ(items[9]->text(), QStringLiteral("Reihenbezeichnungen ändern..."));
        EXPECT_EQ(items[9]->isEnabled(), c.rows);
        EXPECT_FALSE(items[13]->isEnabled()); // the container list is empty
        EXPECT_FALSE(items[15]->isEnabled()); // one variant: no variant list
        EXPECT_EQ(c.window->findChild<QAction*>(QStringLiteral("meiPeri"))->isEnabled(), c.mainPeri);
        EXPECT_EQ(c.window->findChild<QAction*>(QStringLiteral("meiRows"))->isEnabled(), c.rows);
        EXPECT_FALSE(c.window->findChild<QAction*>(QStringLiteral("meiPrint"))->isEnabled());
        EXPECT_FALSE(c.window->findChild<QAction*>(QStringLiteral("meiGrafic"))->isEnabled());
    }

    m_containers.NewContainer(QStringLiteral("Ablage"));
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(report, &activate);
    EXPECT_TRUE(report->PreparePopup()->actions()[13]->isEnabled());
    EXPECT_TRUE(report->findChild<QAction*>(QStringLiteral("meiContain"))->isEnabled());
}

// With a print preview registered, the menu's and the popup's "Drucken"
// both hand it the window's caption and its cells.
TEST_F(TableFormTest, BothPrintCommandsHandTheTableToThePreview)
{
    platform::ScriptedUiGuard ui;
    std::vector<TTablePrintRequest> requests;
    ui->RegisterEditor(kPrintPreviewKind, [&requests](TTablePrintRequest& request) {
        requests.push_back(request);
        return true;
    });
    TTableForm* window = Show(kReportBetriebsergebnis);
    ASSERT_TRUE(window);
    QAction* menu = window->findChild<QAction*>(QStringLiteral("meiPrint"));
    QAction* popup = window->PreparePopup()->actions()[2];
    ASSERT_TRUE(menu->isEnabled());
    ASSERT_TRUE(popup->isEnabled());
    menu->trigger();
    popup->trigger();
    ASSERT_EQ(requests.size(), 2u);
    for (TTablePrintRequest& request : requests) {
        EXPECT_EQ(request.caption, window->Caption());
        int first = 0, last = 0; // out of range: all columns
        const std::vector<TPrintRow> rows = request.cells(TTableColors{}, first, last);
        EXPECT_EQ(last, window->ShownTable()->GetColumnCount());
        // the first row holding 1, 2, 3, ... under its title
        const TKumuFeld* table = window->ShownTable();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TPrintRow& cells) {
            return cells.size() > 1 && cells[0].Text.trimmed() == table->GetText(1, 0).trimmed();
        });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ((*row)[1].Text, table->GetText(1, 1));
        EXPECT_EQ(int(row->size()), 1 + table->GetColumnCount());
    }
}

TEST_F(TableFormTest, FileFormIsReadBackAndADamagedOneLeavesNoWindow)
{
    m_model.PropertyObject().SetDecimals(3);
    m_model.Time().SetPeriodType(model::kPeriodQuarter);
    m_model.Time().SetPeriodCount(8);
    TTableForm* window = Show(kReportBetriebsergebnis);
    ASSERT_TRUE(window);
    window->ApplyPeriodKind(model::kPeriodYear);
    const QRect rect = window->Frame()->geometry();

    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    window->SaveToStream(writer);

    // The table window's part, worked out from its layout: the rectangle,
    // normal state, shown year of calculated quarters, 8 periods from
    // January 2002, report 2, the caption, then the kept table.
    QByteArray tail = testsupport::Le32(rect.left()) + testsupport::Le32(rect.top())
                    + testsupport::Le32(rect.left() + rect.width()) + testsupport::Le32(rect.top() + rect.height()) + testsupport::Bytes({0, 0, 2}) + testsupport::Le32(8)
                    + testsupport::Bytes({0xD8, 0x5D}) + testsupport::Bytes({2})
                    + testsupport::Le32(16) + QByteArray("Betriebsergebnis") + testsupport::Bytes({1});
    QByteArray keptBytes;
    platform::BinaryWriter keptWriter(keptBytes);
    window->KeptTable()->SaveToFile(keptWriter);
    ASSERT_EQ(bytes.right(tail.size() + keptBytes.size()).toHex().toStdString(), (tail + keptBytes).toHex().toStdString());

    platform::BinaryReader reader(bytes);
    IReportWindow* read = m_windows.ReadWindow(Registry(), kReportBetriebsergebnis, reader);
    ASSERT_TRUE(read);
    EXPECT_TRUE(reader.AtEnd());
    auto* form = static_cast<TTableForm*>(read);
    EXPECT_EQ(form->Caption(), QStringLiteral("Betriebsergebnis"));
    EXPECT_EQ(form->ShownPeriodKind(), model::kPeriodYear);
    EXPECT_EQ(form->PeriodFrame().calcKind, model::kPeriodQuarter);
    EXPECT_EQ(form->PeriodFrame().periodCount, 8);
    EXPECT_EQ(form->Registry(), &Registry());
    ASSERT_TRUE(form->KeptTable());
    EXPECT_EQ(form->KeptTable()->GetColumnCount(), 8);
    EXPECT_EQ(ShownRow(*form, 1), (std::vector<double>{10, 26}));
    EXPECT_EQ(form->Grid()->TotalWidth(), window->Grid()->TotalWidth()) << "cells measured with other decimals";
    // Back to quarters from the kept table.
    form->ApplyPeriodKind(model::kPeriodQuarter);
    EXPECT_EQ(form->ShownTable()->GetColumnCount(), 8);
    // Not listed by the registry: it goes without a report.
    form->SetRegistry(nullptr);
    delete form;

    // Cut anywhere in the table window's part, or with a wrong byte there:
    // an error, and no window is left behind.
    const qint64 tailAt = bytes.size() - tail.size() - keptBytes.size();
    QByteArray badKind = bytes;
    badKind[int(tailAt) + 18] = 5; // calculated kind 5
    QByteArray badNumber = bytes;
    badNumber[int(tailAt) + 25] = 40; // no such table number
    for (const QByteArray& damaged : {bytes.left(int(tailAt) + 3), bytes.left(int(tailAt) + 30),
                                      bytes.left(bytes.size() - 1), badKind, badNumber}) {
        const std::size_t before = OpenTableForms().size();
        platform::BinaryReader bad(damaged);
        EXPECT_THROW(m_windows.ReadWindow(Registry(), kReportBetriebsergebnis, bad), platform::EInOutError);
        DeleteLater();
        EXPECT_EQ(OpenTableForms().size(), before);
    }
}

TEST_F(TableFormTest, ClosingGivesTheResultBackAndTheRegistryMayLetWindowsGo)
{
    TTableForm* window = Show(kReportGuV);
    ASSERT_TRUE(window);
    TKumuFeld* given = window->Table();
    // The user closes it.
    window->Frame()->close();
    DeleteLater();
    EXPECT_EQ(Registry().WindowCount(kReportGuV), 0);
    EXPECT_EQ(Registry().HeldTable(kReportGuV), given);

    // Shown again from what the registry took back, without a calculation.
    Registry().ShowTable(kReportGuV);
    ASSERT_EQ(Registry().WindowCount(kReportGuV), 1);
    EXPECT_EQ(Registry().NewestWindow(kReportGuV)->Table(), given);

    // The registry going lets every window go without a report.
    m_registry.reset();
    DeleteLater();
    EXPECT_TRUE(OpenTableForms().empty());
}

TEST_F(TableFormTest, ContainerKeepsACopyAndRestoresItAsAFreeTable)
{
    RegisterTableContainer(m_containers, nullptr);
    shell::TContainer* box = m_containers.NewContainer(QStringLiteral("Ablage"));
    m_containers.SetDefaultContainer(box);

    m_model.Vari().SetCalcSet(0x03);
    m_model.Vari().SetColumnsPerPeriod(2);
    TTableForm* window = Show(kReportBetriebsergebnis);
    window->ApplyVariantVisibility({false, true});
    window->ContainMenuClick();
    ASSERT_EQ(box->Count(), 1);

    // Written and read back through the container file.
    const QByteArray file = m_containers.SaveToBytes();
    m_containers.ClearAll();
    platform::BinaryReader reader(file);
    shell::TContainerList::TLoaded loaded = m_containers.ReadContainers(reader);
    ASSERT_EQ(loaded.containers.size(), 1u);
    auto* stored = dynamic_cast<TTableContainer*>(loaded.containers[0]->GetObject(0));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Number(), kReportBetriebsergebnis);
    ASSERT_TRUE(stored->VariantColumns());
    EXPECT_EQ((*stored->VariantColumns())[0].visible, 0);
    EXPECT_EQ(stored->StoredTable()->GetColumnCount(), 6);

    stored->Restore();
    TTableForm* restored = FindByCaption(QStringLiteral("Betriebsergebnis - Plan"));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->Number(), kFreeTableNumber);
    EXPECT_EQ(ShownRow(*restored, 1), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(Registry().WindowCount(kFreeTableNumber), 0);
    loaded.containers.clear();
}

TEST(TableFormChart, GroupTitlesMakeOneSeriesPerCalculationColumn)
{
    platform::ScriptedUiGuard ui;
    std::vector<TChartFeed> feeds;
    ui->RegisterWindow(QString::fromLatin1(kChartWindowKind), [&feeds](TChartFeed& feed) { feeds.push_back(feed); });
    // Two periods of two variants each.
    auto table = std::make_unique<TKumuFeld>();
    for (const char* column : {"Plan", "Ist", "Plan", "Ist"})
        table->AddColumn(0, QString::fromLatin1(column), false);
    table->AddRow(0, QStringLiteral("Umsatz"));
    for (int c = 1; c <= 4; ++c)
        table->SetValue(1, c, 10 * c);
    TTableForm form(kFreeTableNumber, nullptr, TPeriodFrame{});
    form.GiveTable(std::move(table));
    form.SetGroupTitles(true);
    form.AddGroupTitle(1, 2, QStringLiteral("2024"));
    form.AddGroupTitle(3, 4, QStringLiteral("2025"));
    form.findChild<QAction*>(QStringLiteral("meiGrafic"))->trigger();
    ASSERT_EQ(feeds.size(), 1u);
    ASSERT_EQ(feeds[0].series.size(), 2u);
    EXPECT_EQ(feeds[0].series[0].title, QStringLiteral("Umsatz, Plan"));
    EXPECT_EQ(feeds[0].series[0].values, (std::vector<double>{10, 30}));
    EXPECT_EQ(feeds[0].series[1].title, QStringLiteral("Umsatz, Ist"));
    EXPECT_EQ(feeds[0].series[1].values, (std::vector<double>{20, 40}));
    EXPECT_EQ(feeds[0].labels, (QStringList{"2024", "2025"}));
}

// The variant every edit goes into ("Plan") was not calculated: the window
// says so. Calculated again with it, the open window shows the new result in
// place, with a column per variant, and no second "[2]" window stands beside
// a stale one.
TEST_F(TableFormTest, ANewResultRefreshesTheOpenWindowAndNamesAVariantLeftUncalculated)
{
    Registry().SetUpdateExistingTables(true);
    ASSERT_EQ(m_model.Vari().GetCurrentSlot(), kPlanSlot);
    m_model.Vari().SetCalcSet(0x01);
    m_model.Vari().NormalizeCalcSet();
    TTableForm* window = Show(kReportKostenarten);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->StatusText(),
              QStringLiteral("Die angezeigte Variante \"Plan\" wurde nicht berechnet (berechnet: Ist). "
                             "Festlegen unter \"Varianten\" - \"zu berechnende Varianten festlegen...\"."));
    EXPECT_FALSE(window->VariantColumns());

    m_model.Vari().SetCalcSet(0x03);
    m_model.Vari().NormalizeCalcSet();
    Watcher().SetNeedsRecalc(true);
    EXPECT_EQ(Show(kReportKostenarten), window);
    EXPECT_EQ(Registry().WindowCount(kReportKostenarten), 1);
    EXPECT_EQ(window->Caption(), QStringLiteral("Kostenarten"));
    EXPECT_TRUE(window->StatusText().isEmpty());
    ASSERT_TRUE(window->VariantColumns());
    EXPECT_EQ(window->VariantColumns()->size(), 2u);
    EXPECT_EQ(window->ShownTable()->GetColumnCount(), 6);
    EXPECT_EQ(ShownRow(*window, 1), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // The variant menu of the refreshed window knows both columns.
    window->ApplyVariantVisibility({false, true});
    EXPECT_EQ(window->Caption(), QStringLiteral("Kostenarten - Plan"));

    // Only "Plan" calculated, then the program shows "Ist".
    m_model.Vari().SetCalcSet(0x02);
    m_model.Vari().NormalizeCalcSet();
    Watcher().SetNeedsRecalc(true);
    EXPECT_EQ(Show(kReportKostenarten), window);
    EXPECT_EQ(window->Caption(), QStringLiteral("Kostenarten"));
    EXPECT_FALSE(window->VariantColumns());
    EXPECT_TRUE(window->StatusText().isEmpty());
    const int gridHeight = window->Grid()->height();
    m_model.Vari().SelectVariant(0);
    Registry().VariantShown();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Grid()->height(), gridHeight) << "the line takes the grid's rows";
    EXPECT_TRUE(window->StatusText().startsWith(
        QStringLiteral("Die angezeigte Variante \"Ist\" wurde nicht berechnet (berechnet: Plan).")))
        << window->StatusText().toStdString();
}

// A window whose numbers a change made old says so in its title and in a
// banner above its grid; shown a new result it loses both. A node table
// keeps the mark: nothing refreshes it. The banner takes its room inside the
// window, which keeps its place and size and so covers no title bar of the
// window below it: a report taller than the area, a node table and a table
// of one row.
TEST_F(TableFormTest, AStaleWindowIsMarkedUntilItShowsANewResultAndKeepsItsSize)
{
    QMdiArea area;
    TReportWindowFactory inArea{&area, &m_containers};
    OpenInArea(area, inArea);
    TTableForm* window = Show(kReportBetriebsergebnis);
    ASSERT_TRUE(window);
    auto* node = dynamic_cast<TTableForm*>(Registry().ShowFreeTable(
        kNodeTableNumber, QStringLiteral("Parameter"), Table(kReportKostenarten)->CloneTable()));
    ASSERT_TRUE(node);
    std::unique_ptr<TKumuFeld> oneRow = TKumuFeld::CreateSize(3, 0);
    oneRow->AddRow(0, QStringLiteral("Zeile"));
    auto* small = dynamic_cast<TTableForm*>(
        Registry().ShowFreeTable(kFreeTableNumber, QStringLiteral("Klein"), std::move(oneRow)));
    ASSERT_TRUE(small);
    small->Frame()->move(500, 300);
    auto* banner = window->findChild<QLabel*>(QStringLiteral("lblStale"));
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isVisibleTo(window));
    QCoreApplication::processEvents();
    struct Seen {
        TTableForm* window;
        QRect frame;
        int gridHeight;
    };
    std::vector<Seen> before;
    for (TTableForm* shown : {window, node, small})
        before.push_back({shown, shown->Frame()->geometry(), shown->Grid()->height()});
    // Frames as they were; the grids smaller by the banner or back to their
    // height.
    const auto expectFrames = [&](bool stale) {
        QCoreApplication::processEvents();
        for (const Seen& seen : before) {
            SCOPED_TRACE(seen.window->Caption().toStdString());
            EXPECT_EQ(seen.window->IsStale(), stale);
            EXPECT_EQ(seen.window->Frame()->geometry(), seen.frame);
            const QLabel* line = seen.window->findChild<QLabel*>(QStringLiteral("lblStale"));
            ASSERT_TRUE(line);
            EXPECT_EQ(line->isVisibleTo(seen.window), stale);
            EXPECT_EQ(seen.window->Grid()->height(), seen.gridHeight - (stale ? line->height() : 0));
        }
    };

    Watcher().SetNeedsRecalc(true);
    expectFrames(true);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("(veraltet) Betriebsergebnis"));
    EXPECT_EQ(window->Caption(), QStringLiteral("Betriebsergebnis"));
    EXPECT_EQ(banner->text(), QStringLiteral("Neuberechnung erforderlich – Werte veraltet"));
    EXPECT_GE(banner->height(), banner->heightForWidth(banner->width())) << "the text is cut";
    EXPECT_EQ(node->windowTitle(), QStringLiteral("(veraltet) Parameter"));

    EXPECT_EQ(Show(kReportBetriebsergebnis), window);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->IsStale());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Betriebsergebnis"));
    EXPECT_TRUE(node->IsStale());
    node->SetStale(false);
    small->SetStale(false);
    expectFrames(false);
}

// Stale numbers printed or exported say so as the window does: the preview
// and the file get the title with its mark; current numbers go out under the
// plain caption.
TEST_F(TableFormTest, StaleNumbersArePrintedAndExportedUnderTheMarkedTitle)
{
    QMdiArea area;
    TReportWindowFactory inArea{&area, &m_containers};
    OpenInArea(area, inArea);
    platform::ScriptedUiGuard ui;
    std::vector<QString> printed;
    ui->RegisterEditor(kPrintPreviewKind, [&printed](TTablePrintRequest& request) {
        printed.push_back(request.caption);
        return true;
    });
    testsupport::TempFolder folder;
    const QString file = folder.File(QStringLiteral("tabelle.xls"));
    TTableForm* window = Show(kReportBetriebsergebnis);
    ASSERT_TRUE(window);
    Watcher().SetNeedsRecalc(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->IsStale());

    ui->RegisterEditor(QStringLiteral("THTMLExportDlg"), [](THtmlExportRequest& request) {
        request.preview = false;
        return true;
    });
    const QString page = folder.File(QStringLiteral("tabelle.html"));
    // The popup's "Export" → "In &HTML Datei".
    const auto exportHtml = [&] {
        QMenu* popup = window->PreparePopup();
        ASSERT_TRUE(popup);
        popup->actions().at(3)->menu()->actions().at(2)->trigger();
    };

    window->findChild<QAction*>(QStringLiteral("meiPrint"))->trigger();
    ui->fileNames.push_back(file);
    window->findChild<QAction*>(QStringLiteral("meiFileExport"))->trigger();
    window->findChild<QAction*>(QStringLiteral("meiClipExport"))->trigger();
    ui->fileNames.push_back(page);
    exportHtml();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], QStringLiteral("(veraltet) Betriebsergebnis"));
    EXPECT_TRUE(testsupport::ReadAll(file).contains("(veraltet) Betriebsergebnis"));
    EXPECT_TRUE(ui->clipboard.startsWith(QStringLiteral("(veraltet) Betriebsergebnis\r\n"))) << ui->clipboard.toStdString();
    EXPECT_TRUE(testsupport::ReadAll(page).contains("<title>(veraltet) Betriebsergebnis</title>"));
    // Copied beside data the user keeps, the stale rows still say so.
    ui->clipboard = QStringLiteral("alt\r\n");
    ui->answers = {platform::MbYes};
    window->findChild<QAction*>(QStringLiteral("meiClipExport"))->trigger();
    EXPECT_TRUE(ui->clipboard.startsWith(QStringLiteral("alt\r\n(veraltet) Betriebsergebnis\r\n")))
        << ui->clipboard.toStdString();

    EXPECT_EQ(Show(kReportBetriebsergebnis), window);
    QCoreApplication::processEvents();
    ASSERT_FALSE(window->IsStale());
    window->findChild<QAction*>(QStringLiteral("meiPrint"))->trigger();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[1], QStringLiteral("Betriebsergebnis"));
    ui->clipboard.clear();
    window->findChild<QAction*>(QStringLiteral("meiClipExport"))->trigger();
    EXPECT_FALSE(ui->clipboard.contains(QStringLiteral("veraltet")));
    ui->fileNames.push_back(page);
    ui->answers = {platform::MbOk}; // overwrite the page
    exportHtml();
    EXPECT_TRUE(testsupport::ReadAll(page).contains("<title>Betriebsergebnis</title>"));
}

// Report windows in the main window's area: each opens inside the visible
// part, as tall as its rows need up to the area's height; maximised it fills
// the area and stays so when its grid changes; its bottom edge resizes it;
// one pushed past an edge comes back in.
TEST_F(TableFormTest, ReportWindowsOpenInsideTheAreaAndResizeAsTheUserAsks)
{
    QMdiArea area;
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(700, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    TReportWindowFactory inArea{&area, &m_containers};
    Registry().SetWindowFactory(&inArea);
    const QRect visible = area.viewport()->rect();

    std::vector<QMdiSubWindow*> frames;
    for (int number : {kReportBetriebsergebnis, kReportGuV, kReportPlanbilanz, kReportKostenarten}) {
        SCOPED_TRACE(number);
        TTableForm* window = Show(number);
        ASSERT_TRUE(window);
        auto* frame = qobject_cast<QMdiSubWindow*>(window->Frame());
        ASSERT_TRUE(frame);
        frames.push_back(frame);
        EXPECT_TRUE(visible.contains(frame->geometry())) << "outside the area";
        ASSERT_GT(window->Grid()->TotalHeight(), visible.height());
        EXPECT_GT(frame->height(), visible.height() - 2 * window->Grid()->RowHeight(1) - 4)
            << "a few rows where the area has room for more";
    }

    // The last one shown: the others show results older than the newest
    // and carry the stale banner.
    QMdiSubWindow* frame = frames.back();
    auto* window = qobject_cast<TTableForm*>(frame->widget());
    ASSERT_FALSE(window->IsStale());
    const int rowHeight = window->Grid()->RowHeight(1);

    // A status line takes no rows from the grid.
    const int gridHeight = window->Grid()->height();
    window->SetStatusText(QStringLiteral("Hinweis"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Grid()->height(), gridHeight);
    window->SetStatusText(QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Grid()->height(), gridHeight);
    const int before = frame->height();
    frame->resize(frame->width(), before - 3 * rowHeight);
    EXPECT_LE(frame->height(), before - 2 * rowHeight) << "the bottom edge snaps back";

    frame->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->geometry(), visible);
    // A report shown while a window is maximised fills the area as well.
    {
        TTableForm* another = Show(kReportGuV);
        ASSERT_TRUE(another);
        QCoreApplication::processEvents();
        EXPECT_TRUE(another->Frame()->isMaximized());
        EXPECT_EQ(another->Frame()->geometry(), visible);
        another->Close();
        DeleteLater();
        frame->showMaximized();
        QCoreApplication::processEvents();
    }
    window->Grid()->AutoSizeCells();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->geometry(), visible) << "a maximised window sized to its grid";
    EXPECT_GE(window->height(), visible.height() - 40);
    frame->showNormal();

    QMdiSubWindow* last = frames.back();
    last->move(visible.width() - 20, visible.height() - 10);
    KeepInArea(last);
    EXPECT_TRUE(visible.contains(last->geometry()));
    Registry().SetWindowFactory(&m_windows);
}

namespace {

// Whether the grid shows every row and column: nothing to scroll to, no
// scroll bar taking room, its last cell inside the viewport.
::testing::AssertionResult ShowsWholeGrid(const TKumuGrid& grid)
{
    const QRect last = grid.CellRect(grid.ColCount() - 1, grid.RowCount() - 1);
    const bool bars = grid.horizontalScrollBar()->isVisibleTo(&grid) || grid.verticalScrollBar()->isVisibleTo(&grid);
    if (!bars && grid.horizontalScrollBar()->maximum() == 0 && grid.verticalScrollBar()->maximum() == 0
        && !last.isEmpty() && grid.viewport()->rect().contains(last))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "viewport " << grid.viewport()->width() << " x "
                                         << grid.viewport()->height() << " for a grid of " << grid.TotalWidth()
                                         << " x " << grid.TotalHeight() << (bars ? ", with scroll bars" : "");
}

} // namespace

// Report windows saved with the results come back where they were and in
// their state, fitted to their tables whatever size was stored: one the
// user made smaller, one saved fitted, one minimised. Their cells measure
// what they did.
TEST_F(TableFormTest, WindowsReadBackWithTheResultsShowTheirWholeTables)
{
    QMdiArea area;
    area.resize(1300, 950);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    TReportWindowFactory inArea{&area, &m_containers};
    Registry().SetWindowFactory(&inArea);
    testsupport::TempFolder folder;
    const QString projectFile = folder.File(QStringLiteral("Plan.tvr"));
    testsupport::WriteAll(projectFile, "Projektdatei");
    Calculated();
    Watcher().SetNeedsRecalc(false);

    struct Case {
        int number;
        QPoint at;
        QSize shrunk; // made smaller by the user; empty: as it opened
        bool minimised;
    };
    std::map<int, QSize> totals;
    const Case cases[] = {
        {kReportLiquiditaet, {10, 20}, {}, false},
        {kReportPlanbilanz, {480, 30}, {300, 200}, false},
        {kReportKostenarten, {700, 300}, {}, true},
    };
    for (const Case& c : cases) {
        Registry().ShowTable(c.number);
        auto* window = dynamic_cast<TTableForm*>(Registry().NewestWindow(c.number));
        ASSERT_TRUE(window);
        QCoreApplication::processEvents();
        ASSERT_TRUE(ShowsWholeGrid(*window->Grid())) << c.number << ": the table does not fit the area";
        totals[c.number] = QSize(window->Grid()->TotalWidth(), window->Grid()->TotalHeight());
        QWidget* frame = window->Frame();
        frame->move(c.at);
        if (!c.shrunk.isEmpty())
            frame->resize(c.shrunk);
        if (c.minimised)
            frame->showMinimized();
    }
    QCoreApplication::processEvents();
    Registry().SaveCalcCache(m_model.WorkFolder(), projectFile);
    Registry().LoadCalcCache(m_model.WorkFolder(), projectFile);
    QCoreApplication::processEvents();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_EQ(Registry().WindowCount(c.number), 1);
        auto* window = dynamic_cast<TTableForm*>(Registry().NewestWindow(c.number));
        ASSERT_TRUE(window);
        QWidget* frame = window->Frame();
        ASSERT_NE(frame, window) << "not in the area";
        EXPECT_EQ(frame->isMinimized(), c.minimised);
        if (c.minimised) {
            frame->showNormal();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(frame->pos(), c.at);
        EXPECT_EQ(QSize(window->Grid()->TotalWidth(), window->Grid()->TotalHeight()), totals[c.number]);
        EXPECT_TRUE(ShowsWholeGrid(*window->Grid()));
    }
    Registry().SetWindowFactory(&m_windows);
}

namespace {

// Double-clicks the row title of a table row in the window's grid, as the
// user does.
void DoubleClickRowTitle(TTableForm& window, int row)
{
    TKumuGrid* grid = window.Grid();
    grid->MakeVisible(0, grid->GridRowOfTable(row));
    const QRect cell = grid->CellRect(0, grid->GridRowOfTable(row));
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.center().y()));
}

// The row names the window shows, in order.
QStringList ShownNames(const TTableForm& window)
{
    QStringList names;
    const TKumuFeld* table = window.ShownTable();
    for (int row = 1; row <= table->GetRowCount(); ++row)
        names << table->GetText(row, 0).section(QStringLiteral(" ["), 0, 0);
    return names;
}

} // namespace

// "Nullzeilen unterdrücken": a report's window shows its rows without the
// empty ones, a group going with its empty sub-rows and staying for its own
// values; double clicks below hidden rows still reach the row they show;
// switched off, the next result shows every row.
TEST_F(TableFormTest, ZeroRowsAreHiddenWhileTheSettingIsOnAndDrillDownKeepsItsRows)
{
    m_model.PropertyObject().SetSuppressZeroRows(true);
    std::vector<int> drilled;
    TTableForm::SetDrillDown([&drilled](int report, int row, const QString&) {
        EXPECT_EQ(report, kReportPlanbilanz);
        drilled.push_back(row);
        auto table = TKumuFeld::CreateSize(1, 1);
        table->SetValue(1, 1, 1);
        return table;
    });
    m_model.Time().SetPeriodType(model::kPeriodMonth);
    m_model.Time().SetPeriodCount(3);
    Calculated();
    TKumuFeld* given = Table(kReportPlanbilanz);
    given->ExpandAll();
    // Ids of the balance layout: 1 AKTIVA, 3 Sachanlagen under 2, 11 Guthaben
    // under 5, 12 PASSIVA, 14 under 13, 25 with empty sub-rows 26 and 27;
    // 20 with its sub-rows 21 to 23 stays empty.
    for (const int id : {1, 3, 11, 12, 14, 25})
        given->SetValue(id, 3, 100 + id);
    given->SetText(11, 1, QString()); // an empty text is empty too
    Registry().ShowTable(kReportPlanbilanz);
    auto* window = dynamic_cast<TTableForm*>(Registry().NewestWindow(kReportPlanbilanz));
    ASSERT_TRUE(window);
    QApplication::processEvents();

    EXPECT_EQ(window->Table(), given);
    EXPECT_EQ(given->GetRowCount(), 27) << "the result keeps its rows";
    const QStringList shown = ShownNames(*window);
    EXPECT_EQ(shown, (QStringList{"AKTIVA", "A. Anlagevermögen", "1. Sachanlagen", "B. Umlaufvermögen",
                                  "IV.  Guthaben etc.", "PASSIVA", "A. Eigenkapital", "I.   Gezeichnetes Kapital",
                                  "D. Verbindlichkeiten"}))
        << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(ShownRow(*window, 9), (std::vector<double>{0, 0, 125}));
    // The grid has a line for each row shown, and so has the export.
    EXPECT_EQ(window->Grid()->RowCount(), window->Grid()->GridRowOfTable(9) + 1);
    EXPECT_EQ(window->Grid()->CopyToClipboard(false).count(QStringLiteral("\r\n")), 10);

    // Shown rows 3 and 5 are ids 3 and 11, which open the assets and the
    // liquidity; shown rows 8 and 9 are ids 14 and 25, which drill down.
    DoubleClickRowTitle(*window, 3);
    EXPECT_EQ(Registry().WindowCount(kReportAnlagevermoegen), 1);
    DoubleClickRowTitle(*window, 5);
    EXPECT_EQ(Registry().WindowCount(kReportLiquiditaet), 1);
    DoubleClickRowTitle(*window, 9);
    DoubleClickRowTitle(*window, 8);
    EXPECT_EQ(drilled, (std::vector<int>{25, 14}));

    // A copy in quarters (a balance takes the last month) hides the same
    // rows and keeps the ids.
    window->ApplyPeriodKind(model::kPeriodQuarter);
    EXPECT_EQ(ShownNames(*window), shown);
    EXPECT_EQ(ShownRow(*window, 9), (std::vector<double>{125}));
    DoubleClickRowTitle(*window, 9);
    EXPECT_EQ(drilled.back(), 25);

    // Saved and read back, the window still drills into its rows.
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    window->SaveToStream(writer);
    platform::BinaryReader reader(bytes);
    auto* read = static_cast<TTableForm*>(m_windows.ReadWindow(Registry(), kReportPlanbilanz, reader));
    ASSERT_TRUE(read);
    read->show();
    EXPECT_EQ(ShownNames(*read), shown);
    DoubleClickRowTitle(*read, 9);
    EXPECT_EQ(drilled.back(), 25);
    read->SetRegistry(nullptr);
    delete read;

    // Switched off: the recalculated report shows every row in the same window.
    m_model.PropertyObject().SetSuppressZeroRows(false);
    Registry().SetUpdateExistingTables(true);
    Watcher().SetNeedsRecalc(true);
    Calculated();
    TKumuFeld* again = Table(kReportPlanbilanz);
    Registry().ShowTable(kReportPlanbilanz);
    EXPECT_EQ(Registry().NewestWindow(kReportPlanbilanz), window);
    EXPECT_EQ(window->ShownTable(), again);
    EXPECT_EQ(window->ShownTable()->GetRowCount(), 27);
    DoubleClickRowTitle(*window, 25);
    EXPECT_EQ(drilled.back(), 25);
}
