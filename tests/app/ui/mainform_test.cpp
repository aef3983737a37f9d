// The main window driven as a user drives it: a fresh project, the planning
// horizon set to 24 months in its dialog, a cost centre, an account and a
// cost unit added through the model, calculated, saved as "a.tvr" with a
// password, closed, opened again with a wrong password (refused) and with
// the right one, and calculated again to the same results. Beside it: a
// save that cannot be written, the structure-cost option, the calculation
// trigger's tags, the tool-bar layout and the about box.

#include "app/mainform.h"

#include "calc/chartfeed.h"
#include "calc/exportoptions.h"
#include "calc/kumufeld.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/ui/kumugrid.h"
#include "calc/ui/reportwindowfactory.h"
#include "calc/ui/tableform.h"
#include "balance/liquiditaet.h"
#include "calc/vari.h"
#include "finance/aburuntest.h"
#include "finance/ui/vorgabendlg.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/reallist.h"
#include "model/timedynamics.h"
#include "model/ui/timeform.h"
#include "model/ui/uitest.h"
#include "platform/scriptedui.h"
#include "shell/postloadchannel.h"
#include "shell/project.h"
#include "shell/recentfiles.h"
#include "shell/settings.h"
#include "app/aboutbox.h"
#include "shell/ui/passworddlg.h"
#include "app/symbolconfig.h"
#include "shell/watchit.h"
#include "shell/workfolder.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"
#include "structure/tabinhalt.h"
#include "structure/ui/inhaltdlg.h"
#include "structure/ui/struktform.h"
#include "platform/ui/owntreeview.h"
#include "model/ui/realedit.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

namespace {

using structuretest::IdOf;
using structuretest::V;

constexpr std::int32_t kDirectCosts = 13; // branch of the default accounts tree

// Acts on the next modal window once it is up and active, as a user's
// clicks find it.
void WhenModal(std::function<void(QWidget&)> act)
{
    uitest::WhenModal([act = std::move(act)](QWidget& dialog) {
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        act(dialog);
    });
}

class MainFormTest : public ::testing::Test {
protected:
    MainFormTest()
    {
        uitest::UseTestFolders();
        // The project's password prompt stays the scripted one; the password
        // command's dialog is driven through its controls.
        model::RegisterTimeForm(platform::Ui());
    }
    ~MainFormTest() override
    {
        m_form.reset();
    }

    // size: the window's size when it is shown, else Qt's own.
    app::TMainForm& Open(QSize size = {})
    {
        app::TMainFormOptions options;
        options.appPath = m_app.Path();
        options.tempRoot = m_temp.Path();
        options.splash = false;
        options.postLoadChannelName = m_postLoadChannel;
        options.isActiveApplication = [this] { return m_active; };
        options.startCalcDone = [this](const QString& name) { m_calcDone << name; };
        options.startProgram = [this](const QString& program, const QStringList& arguments) {
            m_started << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        };
        m_form = std::make_unique<app::TMainForm>(options);
        if (size.isValid())
            m_form->resize(size);
        m_form->show();
        return *m_form;
    }
    calc::TProject& Project() { return m_form->Project(); }

    template <class T>
    T* Get(const char* name)
    {
        return uitest::Child<T>(*m_form, name);
    }
    void Trigger(const char* name) { Get<QAction>(name)->trigger(); }
    void Click(const char* name) { Get<QToolButton>(name)->click(); }

    // The user's answer in the horizon dialog: months, 24 of them.
    void SetHorizonInDialog(int kind, int count)
    {
        WhenModal([kind, count](QWidget& dialog) {
            ASSERT_EQ(dialog.objectName(), QStringLiteral("TimeForm"));
            uitest::Child<QComboBox>(dialog, "PeriodBox")->setCurrentIndex(kind);
            auto* countEdit = uitest::Child<QLineEdit>(dialog, "AnzahlEdit");
            countEdit->setFocus();
            countEdit->selectAll();
            QTest::keyClicks(countEdit, QString::number(count));
            QTest::keyClick(countEdit, Qt::Key_Tab);
            uitest::Child<QPushButton>(dialog, "btnOK")->click();
        });
        Trigger("TimeMenuItem");
    }

    // One cost centre, one cost unit and a direct cost of 100 a period on
    // the cost unit, in the current variant.
    void BuildModel()
    {
        calc::TProject& project = Project();
        structure::TStrukt& kst = project.Strukt(structure::StructureKind::KST);
        model::TNode* centre = kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung"));
        structure::TKSTInhalt centreContents(project, centre);
        centreContents.SetArt(structure::kKSTMain);
        centreContents.Commit();

        structure::TStrukt& kt = project.Strukt(structure::StructureKind::KT);
        model::TNode* unit = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt A"));
        structure::TKTInhalt unitContents(project, unit);
        unitContents.SetGroupeId(2);
        unitContents.Commit();

        structure::TStrukt& ka = project.Strukt(structure::StructureKind::KA);
        model::TNode* account = ka.AddChildNode(ka.FindNodeById(kDirectCosts), QStringLiteral("Material"));
        std::unique_ptr<structure::TInhalt> contents = ka.CreateContents(account);
        auto& accountContents = dynamic_cast<structure::TKAInhalt&>(*contents);
        accountContents.SetAttrib(1);
        accountContents.Commit();
        project.Accounts().TakeFlags(accountContents);

        model::TAlea& items = project.Cube(structure::kEKCube);
        std::unique_ptr<model::TAleaObject> object = items.GetPrototype()->Create();
        auto& item = dynamic_cast<structure::TKAItem&>(*object);
        structure::TTabInhalt::SetAccountItemUsed(project.Accounts(), item, structure::kKADirect, IdOf(account), true);
        for (int slot = 0; slot < calc::kVariSlotCount; ++slot)
            item.ChangeStatus(slot,
                              structure::TItemObject::kUsed | structure::TItemObject::kModeLocal
                                  | structure::TItemObject::kZDMode,
                              true);
        items.SetObject({IdOf(unit), IdOf(account)}, object.get());
        m_unit = IdOf(unit);
        m_material = IdOf(account);
        SetMaterial(100);
    }

    // The material booked on the cost unit, the same amount in every period.
    void SetMaterial(double perPeriod)
    {
        calc::TProject& project = Project();
        // The time courses are the variants' own: "Ist" is calculated, "Plan"
        // is shown.
        const int periods = project.Time().GetPeriodCount();
        for (int position : {1, 0, 1}) {
            project.Vari().SelectVariant(position);
            const model::TAleaZD course(structuretest::TimeCourse(V(std::size_t(periods), perPeriod)));
            project.Cube(structure::kEKZDCube).SetObject({m_unit, m_material}, &course);
        }
        project.Watcher().MarkChanged(shell::ChangeKind::DataAndRecalc);
    }

    // Every value of the cost-type report.
    V Report6()
    {
        V values;
        calc::TKumuFeld* table = Project().CalcTable().Results().Table(6);
        if (!table)
            return values;
        for (int row = 0; row < table->GetRowCount(); ++row)
            for (int column = 1; column < table->GetColumnCount(); ++column)
                values.push_back(double(table->GetValue(row, column)));
        return values;
    }

    // A report window of the open project (oldest first), as a widget.
    QWidget* ReportWindow(int number, int index = 0)
    {
        return dynamic_cast<QWidget*>(Project().CalcTable().Window(number, index));
    }
    static QLabel* Banner(QWidget* window) { return window->findChild<QLabel*>(QStringLiteral("lblStale")); }
    // Whether the window says at a glance that its numbers are old: its
    // title and its banner.
    static void ExpectStale(QWidget* window, bool stale)
    {
        ASSERT_TRUE(window);
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_EQ(window->windowTitle().startsWith(QStringLiteral("(veraltet) ")), stale);
        QLabel* banner = Banner(window);
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->isVisibleTo(window), stale);
        EXPECT_EQ(banner->text(), QStringLiteral("Neuberechnung erforderlich – Werte veraltet"));
    }
    // The sum of every value a table window holds.
    static double Sum(QWidget* window)
    {
        double sum = 0;
        const calc::TKumuFeld* table = dynamic_cast<calc::IReportWindow&>(*window).Table();
        for (int row = 1; table && row < table->GetRowCount(); ++row)
            for (int column = 1; column <= table->GetColumnCount(); ++column)
                sum += double(table->GetValue(row, column));
        return sum;
    }

    platform::ScriptedUiGuard m_ui;
    const QString m_postLoadChannel =
        QStringLiteral("tvr-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    testsupport::TempFolder m_app;
    testsupport::TempFolder m_temp;
    testsupport::TempFolder m_files;
    std::unique_ptr<app::TMainForm> m_form;
    bool m_active = true;
    std::int32_t m_unit = 0;
    std::int32_t m_material = 0;
    QStringList m_calcDone;
    QStringList m_started;
};

TEST_F(MainFormTest, ProjectRoundTripThroughTheWindow)
{
    app::TMainForm& form = Open();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("TIVARO Control - Unbenannt.tvr"));
    EXPECT_EQ(form.MdiArea()->subWindowList().size(), 3); // the three structure windows

    SetHorizonInDialog(model::kPeriodMonth, 24);
    EXPECT_EQ(Project().Time().GetPeriodType(), model::kPeriodMonth);
    EXPECT_EQ(Project().Time().GetPeriodCount(), 24);
    EXPECT_TRUE(Project().Watcher().GetDataChanged());
    EXPECT_TRUE(Get<QToolButton>("spbSave")->isEnabled());

    BuildModel();
    Click("spbKA");
    const V results = Report6();
    ASSERT_FALSE(results.empty());
    EXPECT_NE(std::find(results.begin(), results.end(), 100.0), results.end());
    EXPECT_FALSE(Project().Watcher().GetNeedsRecalc());
    EXPECT_TRUE(m_calcDone.isEmpty()); // the program was in front
    EXPECT_EQ(form.MdiArea()->subWindowList().size(), 4); // the report opened in its window

    // The password, then "Speichern unter" into a.tvr.
    WhenModal([](QWidget& dialog) {
        ASSERT_EQ(dialog.windowTitle(), QStringLiteral("Kennwort eingeben"));
        uitest::Child<QLineEdit>(dialog, "NewEdit")->setText(QStringLiteral("geheim"));
        uitest::Child<QLineEdit>(dialog, "CheckEdit")->setText(QStringLiteral("geheim"));
        uitest::Child<QPushButton>(dialog, "btnOK")->click();
    });
    Trigger("meiPassword");
    EXPECT_FALSE(form.Files().ProjectPassword().isEmpty());
    const QString path = m_files.File(QStringLiteral("a.tvr"));
    m_ui->fileNames = {m_files.File(QStringLiteral("a"))};
    Click("spbSaveas");
    ASSERT_TRUE(QFileInfo(path).isFile()) << m_ui->MessageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("TIVARO Control - a.tvr"));
    EXPECT_FALSE(Project().Watcher().GetDataChanged());
    EXPECT_FALSE(Get<QToolButton>("spbSave")->isEnabled());
    EXPECT_TRUE(form.close());
    m_form.reset();

    // A new program: the wrong password three times is refused and leaves a
    // fresh project.
    Open();
    m_ui->messages.clear();
    m_ui->fileNames = {path};
    m_ui->passwords = {QStringLiteral("falsch"), QStringLiteral("falsch"), QStringLiteral("falsch")};
    Trigger("FileOpenItem");
    EXPECT_TRUE(m_ui->MessageTexts().join(QLatin1Char('\n')).contains(QStringLiteral("Ungültiges Kennwort")))
        << m_ui->MessageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(m_form->Files().FileName(), QStringLiteral("a.tvr"));
    EXPECT_EQ(Project().Time().GetPeriodCount(), 5);

    m_ui->fileNames = {path};
    m_ui->passwords = {QStringLiteral("geheim")};
    Trigger("FileOpenItem");
    ASSERT_EQ(m_form->Files().FileName(), QStringLiteral("a.tvr"));
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("TIVARO Control - a.tvr"));
    EXPECT_EQ(Project().Time().GetPeriodCount(), 24);
    EXPECT_EQ(Project().Time().GetPeriodType(), model::kPeriodMonth);
    // The three structure windows and the report's window, which came back
    // with the result cache.
    EXPECT_EQ(m_form->MdiArea()->subWindowList().size(), 4);
    Click("spbKA");
    EXPECT_EQ(Report6(), results);
}

// Another program of the user reaches the running window's post-load
// channel: the load under way will end with a save.
TEST_F(MainFormTest, PostLoadRequestsReachTheWindow)
{
    app::TMainForm& form = Open();
    std::atomic<bool> done = false;
    bool answered = false;
    std::thread client([&] {
        answered = shell::SendPostLoadAction(1, m_postLoadChannel);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    client.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(form.Files().PostLoadActionValue(), 2);
}

TEST_F(MainFormTest, ChartWindowsGoWithTheWindowMenuAndWithTheProject)
{
    app::TMainForm& form = Open();
    const int structureWindows = form.MdiArea()->subWindowList().size();
    calc::TChartFeed feed{{{QStringLiteral("Umsatz"), {1, 2}}}, {QStringLiteral("2024"), QStringLiteral("2025")}};
    auto openChart = [&] {
        ASSERT_TRUE(platform::Ui().ShowWindow(QString::fromLatin1(calc::kChartWindowKind), feed));
    };
    openChart();
    openChart();
    EXPECT_EQ(form.GraficList().Count(), 2);
    EXPECT_EQ(form.MdiArea()->subWindowList().size(), structureWindows + 2);
    Trigger("meiMinimizeTables");
    for (QMdiSubWindow* window : form.MdiArea()->subWindowList()) {
        if (window->widget()->inherits("output::TfrmMultiGrafik")) {
            EXPECT_TRUE(window->isMinimized());
        }
    }
    Trigger("meiCloseTables");
    EXPECT_EQ(form.GraficList().Count(), 0);
    EXPECT_EQ(form.MdiArea()->subWindowList().size(), structureWindows);

    // Loading a project closes every chart.
    const QString path = m_files.File(QStringLiteral("b.tvr"));
    m_ui->fileNames = {path};
    Click("spbSaveas");
    ASSERT_TRUE(QFileInfo(path).isFile());
    openChart();
    m_ui->fileNames = {path};
    Trigger("FileOpenItem");
    ASSERT_EQ(form.Files().FileName(), QStringLiteral("b.tvr"));
    EXPECT_EQ(form.GraficList().Count(), 0);
    for (QMdiSubWindow* window : form.MdiArea()->subWindowList())
        EXPECT_FALSE(window->widget()->inherits("output::TfrmMultiGrafik"));
}

TEST_F(MainFormTest, SaveThatCannotBeWrittenLosesNothing)
{
    app::TMainForm& form = Open();
    BuildModel();
    const int centres = Project().Strukt(structure::StructureKind::KST).Root()->ChildCount();
    ASSERT_TRUE(Project().Watcher().GetDataChanged());

    // A folder nobody may write into; where permissions do not hold (the
    // superuser), a folder that is a file in truth.
    const QString folder = m_files.File(QStringLiteral("nur_lesen"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QString target = folder + QStringLiteral("/b");
    {
        QFile probe(folder + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            testsupport::WriteAll(m_files.File(QStringLiteral("datei")), "x");
            target = m_files.File(QStringLiteral("datei/b"));
        }
    }
    m_ui->messages.clear();
    m_ui->fileNames = {target};
    Click("spbSaveas");
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_FALSE(m_ui->messages.empty());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".tvr")));
    EXPECT_TRUE(Project().Watcher().GetDataChanged());
    EXPECT_EQ(Project().Strukt(structure::StructureKind::KST).Root()->ChildCount(), centres);
    EXPECT_TRUE(Get<QToolButton>("spbSave")->isEnabled());

    // Closing asks to save; "Abbrechen" keeps the window.
    m_ui->answers = {platform::MbCancel};
    EXPECT_FALSE(form.close());
}

TEST_F(MainFormTest, FailedSaveAsKeepsTheNameTheTitleAndTheRecentFiles)
{
    app::TMainForm& form = Open();
    const QString saved = m_files.File(QStringLiteral("a.tvr"));
    m_ui->fileNames = {saved};
    Click("spbSaveas");
    ASSERT_TRUE(QFileInfo(saved).isFile());
    BuildModel();
    auto menuTexts = [this] {
        QStringList texts;
        for (const QAction* action : Get<QMenu>("FileMenu")->actions())
            texts << action->text();
        return texts;
    };
    const QStringList history = shell::FileHistory()->Files();
    const QStringList menu = menuTexts();
    ASSERT_EQ(history.first(), saved);

    // A folder that does not exist, and a name a rich-text box would read
    // as markup.
    const QString failed = m_files.File(QStringLiteral("fehlt/Test <b>fett & Co.tvr"));
    m_ui->messages.clear();
    m_ui->fileNames = {failed};
    Trigger("FileSaveAsItem");

    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_TRUE(m_ui->messages[0].text.startsWith(QStringLiteral("Das Projekt \"") + failed
                                                  + QStringLiteral("\" konnte nicht gespeichert werden.")))
        << m_ui->messages[0].text.toStdString();
    EXPECT_EQ(form.Files().FullPath(), saved);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("TIVARO Control - a.tvr"));
    EXPECT_EQ(shell::FileHistory()->Files(), history);
    EXPECT_EQ(menuTexts(), menu);
    EXPECT_TRUE(Project().Watcher().GetDataChanged());

    // Save goes on to the file the project has.
    Trigger("FileSaveItem");
    EXPECT_FALSE(Project().Watcher().GetDataChanged());
    EXPECT_EQ(m_ui->messages.size(), 1u);
}

TEST_F(MainFormTest, MenusShowNamesFromOutsideAsWritten)
{
    app::TMainForm& form = Open();
    m_ui->inputs = {QStringLiteral("Plan & Ist")};
    Trigger("NewVariMenu");
    // What a menu shows is the caption with its shortcut marks resolved.
    EXPECT_EQ(Get<QAction>("meiVari2")->iconText(), QStringLiteral("Plan & Ist"));

    auto* window = form.MdiArea()->addSubWindow(new QWidget);
    window->setWindowTitle(QStringLiteral("Bericht A & B"));
    window->show();
    QMenu* windows = Get<QMenu>("WindowMenu");
    emit windows->aboutToShow();
    EXPECT_EQ(windows->actions().last()->iconText(),
              QStringLiteral("%1 Bericht A & B").arg(form.MdiArea()->subWindowList().size()));
}

TEST_F(MainFormTest, HtmlPreviewWithoutABrowserSaysWhereThePageIs)
{
    Open();
    m_ui->RegisterEditor(QStringLiteral("THTMLExportDlg"), [](calc::THtmlExportRequest& request) {
        request.preview = true;
        return true;
    });
    const QString page = m_files.File(QStringLiteral("index.html"));
    for (const bool browser : {true, false}) {
        SCOPED_TRACE(browser ? "browser" : "none");
        m_ui->desktopOpens = browser;
        m_ui->messages.clear();
        m_ui->openedDocuments.clear();
        m_ui->fileNames = {page};
        m_ui->answers = {platform::MbOk}; // overwrite the page of the first round
        Trigger("meiHTMLExport");
        ASSERT_TRUE(QFileInfo(page).isFile());
        EXPECT_EQ(m_ui->openedDocuments, QStringList{page});
        const QStringList texts = m_ui->MessageTexts().filter(QStringLiteral("Vorschau"));
        if (browser) {
            EXPECT_TRUE(texts.isEmpty()) << texts.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(texts.size(), 1) << m_ui->MessageTexts().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(texts[0].endsWith(QStringLiteral("\n") + page)) << texts[0].toStdString();
        }
    }
}

TEST_F(MainFormTest, CalculationTriggerAndStructureCostOption)
{
    app::TMainForm& form = Open();
    auto* ktButton = Get<QToolButton>("spbKT");
    auto* withUmlage = Get<QAction>("meiKTWithUmlage");
    auto* umlage = Get<QAction>("meiKTUmlage");
    // A fresh registry allocates the structure costs.
    EXPECT_EQ(ktButton->text(), QStringLiteral("KTu"));
    EXPECT_TRUE(withUmlage->isChecked());
    EXPECT_FALSE(umlage->isEnabled());
    withUmlage->trigger();
    EXPECT_EQ(ktButton->text(), QStringLiteral("KT"));
    EXPECT_EQ(ktButton->toolTip(), QStringLiteral("Kostenträger ohne Strukturkostenumlage berechnen"));
    EXPECT_TRUE(umlage->isEnabled());
    EXPECT_FALSE(Project().CalcTable().GetCalcKTWithUmlage());
    EXPECT_TRUE(Project().Watcher().GetNeedsRecalc());

    for (int tag : {17, 18, 19})
        EXPECT_FALSE(form.CalculateTableByTag(tag)) << tag;
    // In the background a calculation tells calcdone, once per command.
    m_active = false;
    EXPECT_TRUE(form.CalculateTableByTag(6));
    EXPECT_EQ(m_calcDone, QStringList{QStringLiteral("Unbenannt.tvr")});
    EXPECT_FALSE(Project().Watcher().GetNeedsRecalc());
    EXPECT_FALSE(Project().Watcher().GetDataChanged()) << "new results are no new data";
    // 20 recalculates only when a recalculation is required.
    EXPECT_FALSE(form.CalculateTableByTag(20));
    Project().Watcher().SetNeedsRecalc(true);
    EXPECT_TRUE(form.CalculateTableByTag(20));
    EXPECT_EQ(m_calcDone.size(), 1);
}

// Calculating, or showing results read with the project, changes no data:
// closing asks nothing. Results calculated from the file as saved, and the
// windows opened on them, go beside it all the same, so the next open needs
// no calculation and shows the windows again.
TEST_F(MainFormTest, CalculatingOrShowingResultsAsksNoSave)
{
    Open();
    BuildModel();
    const QString path = m_files.File(QStringLiteral("a.tvr"));
    const QString cache = m_files.File(QStringLiteral("a.cal"));
    m_ui->fileNames = {path};
    Click("spbSaveas");
    ASSERT_TRUE(QFileInfo(path).isFile()) << m_ui->MessageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(cache)) << "saved before any calculation";
    const QByteArray saved = testsupport::ReadAll(path);

    Click("spbKA");
    ASSERT_FALSE(Report6().empty());
    EXPECT_FALSE(Project().Watcher().GetNeedsRecalc());
    EXPECT_FALSE(Project().Watcher().GetDataChanged());
    EXPECT_FALSE(Get<QToolButton>("spbSave")->isEnabled());
    m_ui->messages.clear();
    EXPECT_TRUE(m_form->close());
    EXPECT_TRUE(m_ui->messages.empty()) << m_ui->MessageTexts().join(QLatin1Char('\n')).toStdString();
    m_form.reset();
    EXPECT_EQ(testsupport::ReadAll(path), saved);
    ASSERT_TRUE(QFileInfo(cache).isFile());

    // Opened again, the results and the KA window come from beside the
    // file; BAB only shows them, and its window comes back the next time.
    const auto reopen = [this, &path] {
        Open();
        m_ui->fileNames = {path};
        Trigger("FileOpenItem");
        ASSERT_EQ(m_form->Files().FileName(), QStringLiteral("a.tvr"));
        EXPECT_FALSE(Project().Watcher().GetNeedsRecalc());
        EXPECT_NE(ReportWindow(6), nullptr);
    };
    reopen();
    EXPECT_EQ(ReportWindow(1), nullptr);
    Click("spbBAB");
    ASSERT_NE(ReportWindow(1), nullptr);
    EXPECT_FALSE(Project().Watcher().GetDataChanged());
    EXPECT_TRUE(Project().Watcher().ResultsToKeep());
    m_ui->messages.clear();
    EXPECT_TRUE(m_form->close());
    EXPECT_TRUE(m_ui->messages.empty()) << m_ui->MessageTexts().join(QLatin1Char('\n')).toStdString();
    m_form.reset();
    EXPECT_EQ(testsupport::ReadAll(path), saved);
    reopen();
    EXPECT_NE(ReportWindow(1), nullptr);
    // Nothing new shown: closing leaves the cache as it is.
    const QByteArray cached = testsupport::ReadAll(cache);
    EXPECT_FALSE(Project().Watcher().ResultsToKeep());
    EXPECT_TRUE(m_form->close());
    m_form.reset();
    EXPECT_EQ(testsupport::ReadAll(cache), cached);
    EXPECT_EQ(testsupport::ReadAll(path), saved);
}

// The reports of the user's case, the BAB cube window beside them.
const std::pair<const char*, int> kOpenReports[] = {{"spbBE", 2}, {"spbBIL", 3}, {"spbLP", 9}, {"spbBAB", 1}};

// After a change every open report window says that its numbers are old, and
// keeps saying so after a run for another report; the report's own button
// opens a window with the new numbers beside it.
TEST_F(MainFormTest, ReportWindowsSayThatTheirNumbersAreOldUntilShownAgain)
{
    Open();
    BuildModel();
    for (const auto& [button, number] : kOpenReports) {
        Click(button);
        ExpectStale(ReportWindow(number), false);
    }
    const double before = Sum(ReportWindow(2));

    SetMaterial(150);
    for (const auto& [button, number] : kOpenReports) {
        ExpectStale(ReportWindow(number), true);
        EXPECT_TRUE(ReportWindow(number)->windowTitle().contains(calc::TCalcTable::ReportCaption(number)));
    }
    EXPECT_EQ(Project().CalcTable().Window(2, 0)->Caption(), QStringLiteral("Betriebsergebnis"));

    Click("spbKA");
    ASSERT_FALSE(Project().Watcher().GetNeedsRecalc());
    ExpectStale(ReportWindow(6), false);
    for (const auto& [button, number] : kOpenReports) {
        EXPECT_EQ(Project().CalcTable().WindowCount(number), 1) << button;
        ExpectStale(ReportWindow(number), true);
    }

    Click("spbBE");
    ASSERT_EQ(Project().CalcTable().WindowCount(2), 2);
    QWidget* fresh = ReportWindow(2, 1);
    EXPECT_EQ(fresh->windowTitle(), QStringLiteral("Betriebsergebnis [2]"));
    ExpectStale(fresh, false);
    EXPECT_NE(Sum(fresh), before);
    ExpectStale(ReportWindow(2, 0), true);
    EXPECT_EQ(Sum(ReportWindow(2, 0)), before);
}

// "vorhandene Tabellen aktualisieren": the run for one report brings every
// open report window to the new numbers in place.
TEST_F(MainFormTest, WithUpdateTablesEveryOpenReportWindowShowsTheNewNumbers)
{
    Open();
    BuildModel();
    Project().PropertyObject().SetUpdateTables(true);
    for (const auto& [button, number] : kOpenReports)
        Click(button);
    QWidget* result = ReportWindow(2);
    const double before = Sum(result);

    SetMaterial(150);
    ExpectStale(result, true);
    Click("spbKA");
    for (const auto& [button, number] : kOpenReports) {
        EXPECT_EQ(Project().CalcTable().WindowCount(number), 1) << button;
        ExpectStale(ReportWindow(number), false);
    }
    EXPECT_EQ(ReportWindow(2), result);
    EXPECT_EQ(result->windowTitle(), QStringLiteral("Betriebsergebnis"));
    EXPECT_EQ(dynamic_cast<calc::IReportWindow&>(*result).Table(), Project().CalcTable().Results().Table(2));
    EXPECT_NE(Sum(result), before);
}

// A variant renamed through its menu: the open report windows that name it
// in their column titles say that they are old until the report is shown
// again, which names it anew. A window that names it only in its note on the
// uncalculated variant shown takes the new name at once.
TEST_F(MainFormTest, ARenamedVariantMakesTheWindowsNamingItOld)
{
    Open();
    BuildModel();
    calc::TVari& vari = Project().Vari();
    ASSERT_EQ(vari.GetName(vari.GetCurrentIndex()), QStringLiteral("Plan"));
    vari.SetCalcSet(0x03); // "Ist" and "Plan", side by side
    vari.SetColumnsPerPeriod(2);
    const auto titles = [](QWidget* window) {
        QStringList texts;
        const calc::TKumuFeld* table = dynamic_cast<calc::IReportWindow&>(*window).Table();
        for (int column = 1; table && column <= table->GetColumnCount(); ++column)
            texts << table->GetText(0, column);
        return texts;
    };
    Click("spbBE");
    QWidget* window = ReportWindow(2);
    ASSERT_TRUE(titles(window).contains(QStringLiteral("Plan")));
    ExpectStale(window, false);

    m_ui->inputs = {QStringLiteral("Preis14")};
    Trigger("meiRenameVari");
    EXPECT_EQ(vari.GetName(1), QStringLiteral("Preis14"));
    EXPECT_EQ(Get<QComboBox>("VariBox")->itemText(1), QStringLiteral("Preis14"));
    ExpectStale(window, true);
    Click("spbBE");
    QWidget* fresh = ReportWindow(2, 1);
    ASSERT_TRUE(fresh);
    ExpectStale(fresh, false);
    EXPECT_TRUE(titles(fresh).contains(QStringLiteral("Preis14")));
    EXPECT_FALSE(titles(fresh).contains(QStringLiteral("Plan")));

    // Only "Ist" calculated while "Preis14" is shown.
    vari.SetCalcSet(0x01);
    vari.SetColumnsPerPeriod(1);
    Click("spbKA");
    auto* costs = dynamic_cast<calc::TKumuForm*>(ReportWindow(6));
    ASSERT_TRUE(costs);
    ASSERT_TRUE(costs->StatusText().contains(QStringLiteral("\"Preis14\""))) << costs->StatusText().toStdString();
    m_ui->inputs = {QStringLiteral("Preis15")};
    Trigger("meiRenameVari");
    EXPECT_FALSE(Project().Watcher().GetNeedsRecalc());
    ExpectStale(ReportWindow(6), false);
    EXPECT_TRUE(costs->StatusText().startsWith(QStringLiteral("Die angezeigte Variante \"Preis15\" wurde nicht berechnet")))
        << costs->StatusText().toStdString();
}

// Window numbers count the windows that are open, restored ones included:
// none is given twice.
TEST_F(MainFormTest, ReportWindowNumbersAreNeverGivenTwice)
{
    Open();
    BuildModel();
    // The captions of the report's windows, oldest first (without the mark
    // of old numbers).
    auto captions = [this] {
        QStringList list;
        for (int i = 0; i < Project().CalcTable().WindowCount(2); ++i)
            list << Project().CalcTable().Window(2, i)->Caption();
        return list.join(QStringLiteral(" | ")).toStdString();
    };
    Click("spbBE");
    SetMaterial(150);
    Click("spbBE");
    ASSERT_EQ(captions(), "Betriebsergebnis | Betriebsergebnis [2]");
    // The user closes the first one.
    qobject_cast<QMdiSubWindow*>(ReportWindow(2, 0)->parentWidget())->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Project().CalcTable().WindowCount(2), 1);
    SetMaterial(120);
    Click("spbBE");
    EXPECT_EQ(captions(), "Betriebsergebnis [2] | Betriebsergebnis [3]");

    // Rows dropped from the newest window make a table that no report lists;
    // it shows the numbers of the project that was open.
    auto* shown = dynamic_cast<calc::TTableForm*>(ReportWindow(2, 1));
    ASSERT_TRUE(shown);
    shown->NewTable(shown->Grid(), shown->Table()->CloneTable());
    QPointer<calc::TTableForm> dropped;
    for (QMdiSubWindow* window : m_form->MdiArea()->subWindowList()) {
        auto* form = qobject_cast<calc::TTableForm*>(window->widget());
        if (form && form->Caption() == QStringLiteral("Neue Tabelle"))
            dropped = form;
    }
    ASSERT_TRUE(dropped);
    ExpectStale(dropped, false);

    // Saved and opened again, the windows come back as they were.
    const QString path = m_files.File(QStringLiteral("c.tvr"));
    m_ui->fileNames = {path};
    Click("spbSaveas");
    ASSERT_TRUE(QFileInfo(path).isFile());
    m_ui->fileNames = {path};
    Trigger("FileOpenItem");
    ASSERT_EQ(m_form->Files().FileName(), QStringLiteral("c.tvr"));
    EXPECT_EQ(captions(), "Betriebsergebnis [2] | Betriebsergebnis [3]");
    // The older window still says that its numbers are old.
    ExpectStale(ReportWindow(2, 0), true);
    ExpectStale(ReportWindow(2, 1), false);
    ASSERT_TRUE(dropped);
    ExpectStale(dropped, true);
    qobject_cast<QMdiSubWindow*>(ReportWindow(2, 1)->parentWidget())->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetMaterial(130);
    Click("spbBE");
    EXPECT_EQ(captions(), "Betriebsergebnis [2] | Betriebsergebnis [3]");
}

// The report windows of the user's case: Betriebsergebnis, Planbilanz,
// Kostenarten and Liquiditätsplan.
const std::pair<const char*, int> kTableReports[] = {{"spbBE", 2}, {"spbBIL", 3}, {"spbKA", 6}, {"spbLP", 9}};

// Whether the frame is what the user sees at its centre: no other window
// lies over it.
bool InFront(QMdiArea& area, QMdiSubWindow* frame)
{
    QWidget* seen = area.viewport()->childAt(frame->geometry().center());
    return seen && (seen == frame || frame->isAncestorOf(seen));
}

// Report windows saved with the project come back where they were and in
// front: none behind the structure windows, out of the area or shown in
// another state; a minimised one comes back minimised, inside the area, and
// opens to where it was.
TEST_F(MainFormTest, ReportWindowsComeBackWhereTheyWereInFront)
{
    app::TMainForm& form = Open(QSize(1300, 900));
    QMdiArea& area = *form.MdiArea();
    BuildModel();
    std::map<int, QRect> places;
    const QSize room = area.viewport()->size();
    const QSize size(room.width() / 2 - 20, 300);
    int i = 0;
    for (const auto& [button, number] : kTableReports) {
        Click(button);
        auto* frame = qobject_cast<QMdiSubWindow*>(ReportWindow(number)->parentWidget());
        ASSERT_TRUE(frame) << button;
        // The user puts the four side by side in two rows.
        frame->setGeometry(QRect(QPoint((i % 2) * room.width() / 2 + 5, (i / 2) * 340 + 5), size));
        ++i;
    }
    QCoreApplication::processEvents();
    for (const auto& [button, number] : kTableReports)
        places[number] = ReportWindow(number)->parentWidget()->geometry();
    auto* minimised = qobject_cast<QMdiSubWindow*>(ReportWindow(9)->parentWidget());
    minimised->showMinimized();

    const QString path = m_files.File(QStringLiteral("d.tvr"));
    m_ui->fileNames = {path};
    Click("spbSaveas");
    ASSERT_TRUE(QFileInfo(path).isFile());
    // The program starts again and opens the project.
    EXPECT_TRUE(form.close());
    m_form.reset();
    QMdiArea& again = *Open(QSize(1300, 900)).MdiArea();
    m_ui->fileNames = {path};
    Trigger("FileOpenItem");
    ASSERT_EQ(m_form->Files().FileName(), QStringLiteral("d.tvr"));
    QCoreApplication::processEvents();

    const QRect inside = again.viewport()->rect();
    for (const auto& [number, place] : places)
        ASSERT_TRUE(inside.contains(place)) << "the new window has room for every place";
    for (const auto& [button, number] : kTableReports) {
        SCOPED_TRACE(button);
        ASSERT_EQ(Project().CalcTable().WindowCount(number), 1);
        auto* frame = qobject_cast<QMdiSubWindow*>(ReportWindow(number)->parentWidget());
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_TRUE(inside.contains(frame->geometry())) << frame->geometry().x() << "," << frame->geometry().y();
        if (number == 9) {
            EXPECT_TRUE(frame->isMinimized());
            continue;
        }
        EXPECT_FALSE(frame->isMinimized());
        EXPECT_TRUE(ReportWindow(number)->isVisible());
        EXPECT_EQ(frame->geometry(), places[number]);
        EXPECT_TRUE(InFront(again, frame));
    }
    // The window in front is the area's current one: neither the program
    // becoming the active one again (the first click into it) nor a click
    // into a report raises a structure window over the reports.
    QMdiSubWindow* front = nullptr;
    for (QMdiSubWindow* window : again.subWindowList(QMdiArea::StackingOrder))
        if (window->isVisible() && !window->isMinimized())
            front = window;
    EXPECT_EQ(again.currentSubWindow(), front);
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    m_form->activateWindow();
    QApplication::setActiveWindow(m_form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    QWidget* grid = ReportWindow(2)->findChild<calc::TKumuGrid*>();
    ASSERT_TRUE(grid);
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(5, grid->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(again.activeSubWindow(), ReportWindow(2)->parentWidget());
    for (const auto& [button, number] : kTableReports) {
        auto* frame = qobject_cast<QMdiSubWindow*>(ReportWindow(number)->parentWidget());
        if (!frame->isMinimized()) {
            EXPECT_TRUE(InFront(again, frame)) << button;
        }
    }

    // The minimised one opens where it was.
    auto* frame = qobject_cast<QMdiSubWindow*>(ReportWindow(9)->parentWidget());
    frame->showNormal();
    EXPECT_EQ(frame->geometry(), places[9]);
    EXPECT_TRUE(InFront(again, frame));
}

// "Tabellen und Grafiken verkleinern" lines the minimised windows up in the
// area: each can be seen, none lies on another and no window that stays
// open (the structure windows) lies over them.
TEST_F(MainFormTest, MinimisedTablesAndChartsLieSideBySide)
{
    app::TMainForm& form = Open(QSize(1100, 800));
    // The program is the active one: the area activates (and raises) the
    // window that stays open once the active one is minimised.
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    BuildModel();
    for (const auto& [button, number] : kTableReports)
        Click(button);
    calc::TChartFeed feed{{{QStringLiteral("Umsatz"), {1, 2}}}, {QStringLiteral("2024"), QStringLiteral("2025")}};
    for (int chart = 0; chart < 2; ++chart)
        ASSERT_TRUE(platform::Ui().ShowWindow(QString::fromLatin1(calc::kChartWindowKind), feed));
    Trigger("meiMinimizeTables");
    QCoreApplication::processEvents();

    QList<QMdiSubWindow*> minimised;
    for (QMdiSubWindow* window : form.MdiArea()->subWindowList())
        if (window->isMinimized())
            minimised << window;
    ASSERT_EQ(minimised.size(), 6);
    const QRect inside = form.MdiArea()->viewport()->rect();
    for (int a = 0; a < minimised.size(); ++a) {
        SCOPED_TRACE(minimised[a]->windowTitle().toStdString());
        EXPECT_TRUE(minimised[a]->isVisible());
        EXPECT_TRUE(inside.contains(minimised[a]->geometry()));
        EXPECT_TRUE(InFront(*form.MdiArea(), minimised[a])) << "not under another window";
        for (int b = a + 1; b < minimised.size(); ++b)
            EXPECT_FALSE(minimised[a]->geometry().intersects(minimised[b]->geometry()))
                << minimised[b]->windowTitle().toStdString();
    }

    // One comes back and a structure window is chosen: the area lines the
    // other icons up anew, and they stay in view.
    minimised.takeFirst()->showNormal();
    form.MdiArea()->setActiveSubWindow(form.MdiArea()->subWindowList(QMdiArea::CreationOrder).first());
    QCoreApplication::processEvents();
    for (QMdiSubWindow* window : minimised) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_TRUE(window->isMinimized());
        EXPECT_TRUE(InFront(*form.MdiArea(), window));
    }
}

// A maximised window keeps the whole area: the icons lie behind it, not over
// its bottom (a chart's axis, the BAB's period box), also when the tables
// are minimised while a window is maximised; restored, it leaves the icons
// in front again.
TEST_F(MainFormTest, MaximisedWindowsAreNotCoveredByTheIcons)
{
    app::TMainForm& form = Open(QSize(1100, 800));
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QMdiArea& area = *form.MdiArea();
    QMdiSubWindow* structure = area.subWindowList(QMdiArea::CreationOrder).first();
    BuildModel();
    for (const auto& [button, number] : kTableReports)
        Click(button);
    calc::TChartFeed feed{{{QStringLiteral("Umsatz"), {1, 2}}}, {QStringLiteral("2024"), QStringLiteral("2025")}};
    ASSERT_TRUE(platform::Ui().ShowWindow(QString::fromLatin1(calc::kChartWindowKind), feed));
    QMdiSubWindow* chart = area.subWindowList(QMdiArea::CreationOrder).last();
    const auto icons = [&area] {
        QList<QMdiSubWindow*> minimised;
        for (QMdiSubWindow* window : area.subWindowList())
            if (window->isMinimized())
                minimised << window;
        return minimised;
    };
    // What the user sees where the icons lie, and along the bottom edge.
    const auto expectWhole = [&area, &icons](QMdiSubWindow* maximised) {
        SCOPED_TRACE(maximised->windowTitle().toStdString());
        ASSERT_TRUE(maximised->isMaximized());
        const QRect inside = area.viewport()->rect();
        EXPECT_EQ(maximised->geometry(), inside);
        const QList<QMdiSubWindow*> stack = area.subWindowList(QMdiArea::StackingOrder);
        const QList<QMdiSubWindow*> minimised = icons();
        EXPECT_FALSE(minimised.isEmpty());
        for (QMdiSubWindow* icon : minimised) {
            EXPECT_LT(stack.indexOf(icon), stack.indexOf(maximised)) << icon->windowTitle().toStdString();
            QWidget* seen = area.viewport()->childAt(icon->geometry().center());
            EXPECT_TRUE(seen && (seen == maximised || maximised->isAncestorOf(seen)))
                << icon->windowTitle().toStdString();
        }
        for (int x = 5; x < inside.width(); x += 50) {
            QWidget* seen = area.viewport()->childAt(QPoint(x, inside.bottom() - 3));
            EXPECT_TRUE(seen && (seen == maximised || maximised->isAncestorOf(seen))) << x;
        }
    };
    const auto expectIconsInFront = [&area, &icons] {
        for (QMdiSubWindow* icon : icons())
            EXPECT_TRUE(InFront(area, icon)) << icon->windowTitle().toStdString();
    };

    // The tables go to icons; the user maximises the chart.
    Trigger("meiMinimizeTables");
    QCoreApplication::processEvents();
    area.setActiveSubWindow(chart);
    chart->showMaximized();
    QCoreApplication::processEvents();
    expectWhole(chart);
    chart->showNormal();
    QCoreApplication::processEvents();
    expectIconsInFront();

    // A structure window maximised, then the tables and charts minimised.
    area.setActiveSubWindow(structure);
    structure->showMaximized();
    Trigger("meiMinimizeTables");
    QCoreApplication::processEvents();
    EXPECT_EQ(icons().size(), 5) << "every table and the chart, none maximised instead";
    EXPECT_EQ(area.activeSubWindow(), structure);
    expectWhole(structure);
    structure->showNormal();
    QCoreApplication::processEvents();
    expectIconsInFront();
}

TEST_F(MainFormTest, HorizonShiftReshapesThePeriodStores)
{
    Open();
    // Yearly periods, the first month one year later: the stores move by -1
    // and the new last period repeats the old last value.
    const model::TZD course = structuretest::TimeCourse({1, 2, 3, 4, 5});
    Project().KalkKost().SetInterestRates(&course);
    Project().LiquiOptions().SetFestgeldzinsen(&course);
    // The typed rates of 2002 fall off, and then the kind changes: both are
    // asked first.
    m_ui->answers = {platform::MbYes, platform::MbYes};
    WhenModal([](QWidget& dialog) {
        auto* begin = uitest::Child<QLineEdit>(dialog, "BeginEdit");
        begin->setFocus();
        begin->selectAll();
        QTest::keyClicks(begin, QStringLiteral("1/2003"));
        QTest::keyClick(begin, Qt::Key_Tab);
        uitest::Child<QPushButton>(dialog, "btnOK")->click();
    });
    Trigger("TimeMenuItem");
    EXPECT_EQ(Project().Time().GetBeginMonth(), model::TTime::MonthIndex(1, 2003));
    EXPECT_TRUE(Project().Watcher().GetDataChanged());
    EXPECT_EQ(structuretest::Values(&Project().KalkKost().GetInterestRates().Values()), (V{2, 3, 4, 5, 5}));
    EXPECT_EQ(structuretest::Values(&Project().LiquiOptions().GetFestgeldzinsen().Values()), (V{2, 3, 4, 5, 5}));

    // Only the kind changes: nothing is reshaped, the project still changed.
    testsupport::ClearWatchFlags(Project().Watcher());
    SetHorizonInDialog(model::kPeriodQuarter, 5);
    EXPECT_EQ(Project().Time().GetPeriodType(), model::kPeriodQuarter);
    EXPECT_TRUE(Project().Watcher().GetDataChanged());
    EXPECT_EQ(std::count_if(m_ui->messages.begin(), m_ui->messages.end(),
                            [](const auto& shown) { return shown.title == QStringLiteral("Zeitvorgaben"); }),
              2);

    // Cancel changes nothing.
    testsupport::ClearWatchFlags(Project().Watcher());
    WhenModal([](QWidget& dialog) { uitest::Child<QPushButton>(dialog, "btnCancel")->click(); });
    EXPECT_FALSE(m_form->TimeMenuClick());
    EXPECT_EQ(Project().Time().GetPeriodType(), model::kPeriodQuarter);
    EXPECT_FALSE(Project().Watcher().GetDataChanged());
}

TEST_F(MainFormTest, ToolButtonsShowSymbolsWithTheirTextAsHint)
{
    Open();
    // The file and tool buttons and the variant buttons show a drawn symbol
    // instead of a cut word; the report buttons keep their short names.
    for (const char* bar : {"tobFirst", "tobVari"}) {
        for (QToolButton* button : Get<QToolBar>(bar)->findChildren<QToolButton*>()) {
            if (button->isHidden() || button->objectName().isEmpty() || button->objectName().startsWith("qt_"))
                continue;
            SCOPED_TRACE(button->objectName().toStdString());
            EXPECT_FALSE(button->icon().isNull());
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
            EXPECT_FALSE(button->toolTip().isEmpty());
        }
    }
    EXPECT_EQ(Get<QToolButton>("spbSaveas")->toolTip(), QStringLiteral("Projekt speichern unter"));
}

TEST_F(MainFormTest, ToolBarLayoutFollowsThePopup)
{
    app::TMainForm& form = Open();
    app::TSymbolConfig& config = app::SymbolConfig();
    auto* calcBar = Get<QToolBar>("tobCalc");
    ASSERT_EQ(config.Bands().size(), 3u);
    EXPECT_EQ(config.Bands()[1].toolBar, calcBar);
    EXPECT_TRUE(config.IsBandVisible(1));
    EXPECT_FALSE(config.IsBandVisible(3));
    EXPECT_FALSE(config.IsBandVisible(-1));

    QMenu* popup = form.findChild<QMenu*>(QStringLiteral("SymbolPopup"));
    ASSERT_NE(popup, nullptr);
    emit popup->aboutToShow();
    auto* calcItem = popup->findChild<QAction*>(QStringLiteral("meiBerechnung"));
    ASSERT_NE(calcItem, nullptr);
    EXPECT_TRUE(calcItem->isChecked());
    calcItem->trigger();
    EXPECT_FALSE(config.IsBandVisible(1));
    EXPECT_TRUE(calcBar->isHidden());

    popup->findChild<QAction*>(QStringLiteral("meiBottom"))->trigger();
    EXPECT_EQ(config.Side(), app::TSymbolConfig::kSideBottom);
    EXPECT_EQ(form.toolBarArea(calcBar), Qt::BottomToolBarArea);
    EXPECT_TRUE(calcBar->isHidden()); // a hidden band stays hidden on the other side
    config.SetSide(app::TSymbolConfig::kSideBottom); // twice: nothing
    config.SetSide(7);
    EXPECT_EQ(config.Side(), app::TSymbolConfig::kSideBottom);
    emit popup->aboutToShow();
    EXPECT_TRUE(popup->findChild<QAction*>(QStringLiteral("meiBottom"))->isChecked());
    EXPECT_FALSE(popup->findChild<QAction*>(QStringLiteral("meiTop"))->isChecked());
}

TEST_F(MainFormTest, StatusLineNotesAndAboutBox)
{
    app::TMainForm& form = Open();
    EXPECT_GE(form.StatusPanel(2)->minimumWidth(), 150);
    EXPECT_GE(form.StatusPanel(3)->minimumWidth(), 300);
    Project().Watcher().SetNeedsRecalc(true);
    EXPECT_EQ(form.StatusPanel(2)->text(), QStringLiteral("Neuberechnung erforderlich"));

    // The notes file is named after the project.
    const QString base = form.NotesBase();
    EXPECT_EQ(QFileInfo(base).fileName(), QStringLiteral("Unbenannt"));
    EXPECT_EQ(QFileInfo(base).dir().dirName(), QStringLiteral("DOC"));
    Trigger("meiEditor");
    ASSERT_EQ(m_started.size(), 1);
    EXPECT_TRUE(m_started[0].endsWith(base + QStringLiteral(".rtf")));
    EXPECT_TRUE(QFileInfo(base + QStringLiteral(".rtf")).isFile());

    app::TAboutInfo info;
    info.appPath = QStringLiteral("/opt/tivaro/");
    app::TAboutFormDlg plain(info, false);
    EXPECT_EQ(uitest::Child<QLabel>(plain, "lblIntVersion")->text(), QStringLiteral("Ver."));
    EXPECT_TRUE(uitest::Child<QListWidget>(plain, "ListBox1")->isHidden());
    app::TAboutFormDlg paths(info, true);
    auto* list = uitest::Child<QListWidget>(paths, "ListBox1");
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("AppPath : /opt/tivaro/"));
    EXPECT_TRUE(uitest::Child<QToolButton>(paths, "SpeedButton2")->isHidden());

    // The picture closes with OK, which asks for a recalculation; "OK" does not.
    testsupport::ClearWatchFlags(Project().Watcher());
    WhenModal([](QWidget& box) { uitest::Child<QToolButton>(box, "SpeedButton2")->click(); });
    EXPECT_TRUE(form.AboutMenuClick());
    EXPECT_TRUE(Project().Watcher().GetNeedsRecalc());
    testsupport::ClearWatchFlags(Project().Watcher());
    WhenModal([](QWidget& box) { uitest::Child<QPushButton>(box, "btnOK")->click(); });
    EXPECT_FALSE(form.AboutMenuClick());
    EXPECT_FALSE(Project().Watcher().GetNeedsRecalc());
}

// The spooler's and the container's buttons on the status line show whole,
// inside their panels' frames.
TEST_F(MainFormTest, StatusLineButtonsShowWholeInTheirPanels)
{
    app::TMainForm& form = Open();
    QApplication::processEvents();
    for (const char* name : {"btnSpooler", "TabContainer"}) {
        SCOPED_TRACE(name);
        auto* button = Get<QToolButton>(name);
        auto* panel = qobject_cast<QLabel*>(button->parentWidget());
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->contentsRect().contains(button->geometry()))
            << button->geometry().height() << " in " << panel->contentsRect().height();
        const QRect onLine(panel->mapTo(form.statusBar(), QPoint()), panel->size());
        EXPECT_TRUE(form.statusBar()->rect().contains(onLine));
    }
}

// The model of BuildModel, made with the mouse and keyboard alone: the trees
// through their windows' commands, the booking of the cost unit through its
// dialog in both variants. It calculates to the same cost-type report as the
// model made through the model's own functions.
TEST_F(MainFormTest, ModelBuiltThroughTheWindowsEqualsTheOneBuiltInCode)
{
    Open();
    structure::RegisterInhaltDialogs(platform::Ui(), m_form->ParamAccess());
    calc::TProject& project = Project();
    // Selects the node in its window and runs an entry of the window's
    // "&Bearbeiten" menu, the name of a new node answered in the input box.
    auto run = [](structure::TStruktForm* window, model::TNode* node, const char* item, const QString& answer) {
        window->StruktTree()->setCurrentIndex(window->IndexOf(node));
        auto* action = uitest::Child<QAction>(*window->WorkMenu(), item);
        ASSERT_TRUE(action->isEnabled()) << item;
        static_cast<platform::ScriptedUi&>(platform::Ui()).inputs = {answer};
        action->trigger();
    };
    structure::TStrukt& kst = project.Strukt(structure::StructureKind::KST);
    structure::TStrukt& kt = project.Strukt(structure::StructureKind::KT);
    structure::TStrukt& ka = project.Strukt(structure::StructureKind::KA);
    run(structure::KSTStruktForm, kst.Root(), "meiInsert", QStringLiteral("Fertigung"));
    run(structure::KTStruktForm, kt.Root(), "meiInsert", QStringLiteral("Produkt A"));
    // "Inhalt..." on the fixed branch of the direct costs adds an account.
    run(structure::KAStruktForm, ka.FindNodeById(kDirectCosts), "meiInhalt", QStringLiteral("Material"));
    ASSERT_EQ(kst.NodeCount(), 2);
    ASSERT_EQ(kt.NodeCount(), 2);
    model::TNode* unit = kt.Root()->GetChild(0);
    EXPECT_EQ(unit->GetCaption(), QStringLiteral("Produkt A"));

    // The cost unit's dialog, its booking dialog and the account's time
    // dynamics: a constant 100 a period.
    auto book = [&] {
        WhenModal([](QWidget& dialog) {
            ASSERT_EQ(dialog.windowTitle(), QString::fromUtf8("Kostenträger definieren"));
            WhenModal([](QWidget& booking) {
                uitest::Child<QListWidget>(booking, "cblKA")->item(0)->setCheckState(Qt::Checked);
                WhenModal([](QWidget& zd) {
                    QTest::mouseClick(uitest::Child<QRadioButton>(zd, "ZDRadio"), Qt::LeftButton);
                    uitest::Child<QToolButton>(zd, "ConstBtn")->click();
                    auto* value = uitest::Child<model::TRealEdit>(zd, "Val0Edit");
                    value->setFocus();
                    value->selectAll();
                    QTest::keyClicks(value, QStringLiteral("100"));
                    value->LeaveField();
                    uitest::Child<QPushButton>(zd, "btnOK")->click();
                });
                uitest::Child<QPushButton>(booking, "btnBook")->click();
                uitest::ShowActive(booking);
                uitest::Child<QPushButton>(booking, "btnOK")->click();
            });
            uitest::Child<QPushButton>(dialog, "bbnBook")->click();
            uitest::ShowActive(dialog);
            uitest::Child<QPushButton>(dialog, "btnOK")->click();
        });
        run(structure::KTStruktForm, unit, "meiInhalt", QString());
    };
    // The time courses are the variants' own, as in BuildModel.
    for (int position : {0, 1}) {
        auto* box = Get<QComboBox>("VariBox");
        while (box->currentIndex() != position)
            QTest::keyClick(box, box->currentIndex() < position ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(project.Vari().GetCurrentSlot(), position); // "Ist" is slot 0, "Plan" slot 1
        book();
    }
    EXPECT_TRUE(Project().Watcher().GetDataChanged());
    Click("spbKA");
    const V throughWindows = Report6();
    ASSERT_FALSE(throughWindows.empty());
    EXPECT_NE(std::find(throughWindows.begin(), throughWindows.end(), 100.0), throughWindows.end());

    m_ui->answers = {platform::MbNo};
    EXPECT_TRUE(m_form->close());
    m_form.reset();
    Open();
    BuildModel();
    Click("spbKA");
    EXPECT_EQ(Report6(), throughWindows);
}

// The three structure windows open with every title bar in view, side by
// side where the area has room for them and cascaded where not, also when a
// new project makes them anew, and stay so when the area then grows lower
// as the tool bars take their places: the caption's middle and its start
// lie under no window above.
TEST_F(MainFormTest, StructureWindowsOpenWithEveryTitleBarInView)
{
    auto expectTitlesInView = [this] {
        QApplication::processEvents();
        // The tool bars' second row takes its height from the area.
        m_form->resize(m_form->width(), m_form->height() - 40);
        QApplication::processEvents();
        QMdiArea* area = m_form->MdiArea();
        const QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
        ASSERT_EQ(stack.size(), 3);
        for (qsizetype i = 0; i < stack.size(); ++i) {
            QMdiSubWindow* window = stack[i];
            SCOPED_TRACE(window->windowTitle().toStdString());
            const int height = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
            const QRect bar(window->pos(), QSize(window->width(), height));
            EXPECT_TRUE(area->viewport()->rect().contains(bar));
            for (qsizetype j = i + 1; j < stack.size(); ++j)
                for (const QPoint& point : {bar.center(), QPoint(bar.left() + 2 * height, bar.center().y())})
                    EXPECT_FALSE(stack[j]->geometry().contains(point))
                        << "unter " << stack[j]->windowTitle().toStdString();
        }
    };
    for (const QSize& size : {QSize(1600, 1000), QSize(1066, 665), QSize(640, 480), QSize(420, 320)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        Open(size);
        expectTitlesInView();
        Trigger("FileNewItem");
        expectTitlesInView();
        m_form.reset();
    }
}

// The progress strip of a load or a save takes the status line's place at
// its height: the area keeps its size, so the structure windows are not cut
// shorter for the time of the save and left so after it.
TEST_F(MainFormTest, ProgressStripLeavesTheAreaAndItsWindowsAsTheyWere)
{
    Open();
    QTest::qWait(50);
    QMdiArea* area = m_form->MdiArea();
    const auto frames = [area] {
        QList<QRect> rects;
        for (QMdiSubWindow* window : area->subWindowList())
            rects << window->geometry();
        return rects;
    };
    const QSize room = area->viewport()->size();
    const QList<QRect> before = frames();
    ASSERT_EQ(before.size(), 3);
    emit m_form->Files().progressStarted(QStringLiteral("Speicher Datei ..."), 10);
    QApplication::processEvents();
    EXPECT_TRUE(Get<QWidget>("BarPanel")->isVisible());
    EXPECT_EQ(area->viewport()->size(), room);
    emit m_form->Files().progressFinished();
    QApplication::processEvents();
    EXPECT_EQ(area->viewport()->size(), room);
    EXPECT_EQ(frames(), before);
}

// While a structure window is active its "&Bearbeiten" stands in the menu
// bar and the edit buttons follow it; write protection takes them away.
TEST_F(MainFormTest, ActiveStructureWindowLendsItsEditMenuAndButtons)
{
    Open();
    calc::TProject& project = Project();
    structure::TStrukt& kst = project.Strukt(structure::StructureKind::KST);
    model::TNode* centre = kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung"));
    auto* window = qobject_cast<QMdiSubWindow*>(structure::KSTStruktForm->parentWidget());
    ASSERT_NE(window, nullptr);
    m_form->MdiArea()->setActiveSubWindow(window);
    structure::KSTStruktForm->StruktTree()->setCurrentIndex(structure::KSTStruktForm->IndexOf(centre));
    EXPECT_TRUE(m_form->menuBar()->actions().contains(structure::KSTStruktForm->WorkMenu()->menuAction()));
    EXPECT_TRUE(Get<QToolButton>("spbCopy")->isEnabled());
    EXPECT_FALSE(Get<QToolButton>("spbPaste")->isEnabled());
    EXPECT_FALSE(Get<QToolButton>("spbUndo")->isEnabled());
    Click("spbCopy");
    EXPECT_TRUE(Get<QToolButton>("spbPaste")->isEnabled());
    structure::KSTStruktForm->StruktTree()->setCurrentIndex(structure::KSTStruktForm->IndexOf(kst.Root()));
    Click("spbPaste");
    EXPECT_EQ(kst.NodeCount(), 3);

    // The accounts window lends no cut, copy or paste.
    auto* accounts = qobject_cast<QMdiSubWindow*>(structure::KAStruktForm->parentWidget());
    m_form->MdiArea()->setActiveSubWindow(accounts);
    EXPECT_FALSE(m_form->menuBar()->actions().contains(structure::KSTStruktForm->WorkMenu()->menuAction()));
    EXPECT_TRUE(m_form->menuBar()->actions().contains(structure::KAStruktForm->WorkMenu()->menuAction()));
    EXPECT_FALSE(Get<QToolButton>("spbCopy")->isEnabled());
    EXPECT_FALSE(Get<QToolButton>("spbPaste")->isEnabled());

    // Write-protected: nothing pastes.
    m_form->MdiArea()->setActiveSubWindow(window);
    Project().Watcher().SetWriteAllowed(false);
    structure::KSTStruktForm->UpdateEditMenu();
    EXPECT_FALSE(Get<QToolButton>("spbPaste")->isEnabled());
    structure::KSTStruktForm->Paste();
    EXPECT_EQ(kst.NodeCount(), 3);
}

// The financing commands: the statistics of a kind without items say so,
// the drop-down buttons take over the entry chosen last, a credit entered
// through the list of "Finanzierung" offers to update the opening balance
// and then has its statistics table, and "Fördermittel und Beiträge..."
// opens the defaults.
TEST_F(MainFormTest, FinanceCommandsOpenTheListsTheStatisticsAndTheDefaults)
{
    Open();
    finance::RegisterFinanceDialogs(platform::Ui());
    Trigger("meiKKKrediteStat");
    ASSERT_FALSE(m_ui->messages.empty());
    EXPECT_EQ(m_ui->messages.back().text, QStringLiteral("Keine Kontokorrentkredite vorhanden."));

    auto* stat = Get<QToolButton>("btnStat");
    EXPECT_TRUE(stat->isEnabled());
    Get<QAction>("pmiStatKredite")->trigger();
    EXPECT_EQ(m_ui->messages.back().text, QStringLiteral("Keine Vorgänge zu Krediten vorhanden."));
    EXPECT_EQ(stat->text(), QStringLiteral("Statistik Kredite"));

    // A credit through the list opened by the drop-down button's entry.
    m_ui->answers = {platform::MbNo}; // no update of the opening balance
    WhenModal([](QWidget& list) {
        EXPECT_EQ(list.windowTitle(), QStringLiteral("Liste Kontokorrentkredite"));
        WhenModal([](QWidget& credit) {
            auto* name = uitest::Child<QLineEdit>(credit, "NameEdit");
            name->setFocus();
            QTest::keyClicks(name, QStringLiteral("Hausbank"));
            QTest::keyClick(name, Qt::Key_Tab);
            uitest::Child<QPushButton>(credit, "btnOK")->click();
        });
        uitest::Child<QPushButton>(list, "btnNew")->click();
        list.activateWindow();
        QApplication::setActiveWindow(&list);
        uitest::Child<QPushButton>(list, "btnClose")->click();
    });
    Get<QAction>("pmiKKKredite")->trigger();
    EXPECT_EQ(Get<QToolButton>("btnVDB")->text(), QStringLiteral("Kontokorrentkredite"));
    EXPECT_TRUE(m_ui->answers.empty()); // the opening balance was offered

    const int windows = int(m_form->MdiArea()->subWindowList().size());
    const std::size_t messages = m_ui->messages.size();
    Trigger("meiKKKrediteStat");
    EXPECT_EQ(m_ui->messages.size(), messages);
    EXPECT_EQ(int(m_form->MdiArea()->subWindowList().size()), windows + 1);

    WhenModal([](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vorgaben Fördermittel und Beiträge"));
        uitest::Child<QPushButton>(dialog, "btnCancel")->click();
    });
    Trigger("meiFMBE");
}

// The asset entries of the drop-down buttons run the commands of the menu
// "Anlagen": the register's dialog, the assets under construction and the
// two statistics, each of which says so when it has nothing to show.
TEST_F(MainFormTest, TheDropDownAssetEntriesOpenTheAssetWindowsAndStatistics)
{
    Open();
    finance::RegisterFinanceDialogs(platform::Ui());
    Get<QAction>("pmiStatAnlagen")->trigger();
    ASSERT_FALSE(m_ui->messages.empty());
    EXPECT_EQ(m_ui->messages.back().text, QStringLiteral("Keine Vorgänge zum Anlagevermögen vorhanden."));
    EXPECT_EQ(Get<QToolButton>("btnStat")->text(), QStringLiteral("Statistik Anlagevermögen gesamt"));

    // One paid asset: the statistics of all assets show it, those of assets
    // taken over without payment still have none.
    structure::TStrukt& kst = Project().Strukt(structure::StructureKind::KST);
    model::TNode* centre = kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung"));
    aburuntest::AddGroup(Project().AssetRegister(), aburuntest::TGroup(QStringLiteral("G"), IdOf(centre)),
                         {aburuntest::TAsset(QStringLiteral("A"), 1200, aburuntest::Month(1, 2002),
                                             aburuntest::Month(1, 2002), 12)});
    const int windows = int(m_form->MdiArea()->subWindowList().size());
    const std::size_t messages = m_ui->messages.size();
    Get<QAction>("pmiStatAnlagen")->trigger();
    EXPECT_EQ(m_ui->messages.size(), messages);
    EXPECT_EQ(int(m_form->MdiArea()->subWindowList().size()), windows + 1);
    Get<QAction>("pmiStatOhneZahlung")->trigger();
    ASSERT_EQ(m_ui->messages.size(), messages + 1);
    EXPECT_EQ(m_ui->messages.back().text, QStringLiteral("Keine Vorgänge zum Anlagevermögen vorhanden."));
    EXPECT_EQ(Get<QToolButton>("btnStat")->text(), QStringLiteral("Statistik unentgeltlich übern. Anlagen"));

    for (const auto& [entry, title] : {std::pair{"pmiAnlagen", "Anlagedaten"}, std::pair{"pmiAnlagenImBau", "Anlagen im Bau"}}) {
        QString seen;
        WhenModal([&seen](QWidget& window) {
            seen = window.windowTitle();
            window.close();
        });
        Get<QAction>(entry)->trigger();
        EXPECT_EQ(seen, QString::fromUtf8(title)) << entry;
        EXPECT_EQ(Get<QToolButton>("btnVDB")->text(), Get<QAction>(entry)->text()) << entry;
    }
}

TEST(MainFormVersion, IntVersionTakesThreeParts)
{
    const QString saved = QCoreApplication::applicationVersion();
    struct Case {
        const char* version;
        const char* text;
    };
    for (const Case& c : {Case{"4.8.1.0", "4.08.01"}, Case{"", ""}, Case{"4", "4"}, Case{"10.12.3.7", "10.12.03"}}) {
        QCoreApplication::setApplicationVersion(QString::fromLatin1(c.version));
        EXPECT_EQ(app::TMainForm::GetIntVersion(), QString::fromLatin1(c.text)) << c.version;
    }
    QCoreApplication::setApplicationVersion(saved);
}

} // namespace

