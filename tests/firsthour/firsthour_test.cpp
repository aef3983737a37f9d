// A new user's first hour with the real program on a real X server: the
// program's own application, user-interface services, dialogs and main
// window, started on an Xvfb display of its own and driven by keys and
// clicks. A new project gets an eight-quarter horizon, three cost centres,
// two cost units and four accounts, values on each account, a calculation
// and the reports KA, BAB, BE, GuV, BIL and LP; one report is shown in
// business years and exported; the project is saved, closed, opened again
// and recalculated to the same values. After every step no dialog is left
// with its buttons disabled and every window lies inside the visible area.
//
// With TVR_WALK_SHOTS set to a folder, a picture of the screen is written
// there after each step (xwd, xwdtopnm and pnmtopng).

#include "app/mainform.h"
#include "app/programsetup.h"
#include "calc/calcresults.h"
#include "calc/kumufeld.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/horizon.h"
#include "model/ui/calculator.h"
#include "platform/ui/qtui.h"
#include "shell/project.h"
#include "shell/settings.h"
#include "shell/watchit.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/strukt.h"
#include "structure/tabinhalt.h"
#include "platform/ui/owntreeview.h"
#include "structure/ui/struktform.h"
#include "structure/structuretest.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using structuretest::IdOf;
using V = std::vector<double>;

// The X server of this run.
struct XServer {
    int number = 0;
    pid_t server = 0;
};

constexpr std::int32_t kDirectCosts = 13; // branch of the template's accounts tree

QString ShotFolder()
{
    return QString::fromLocal8Bit(qgetenv("TVR_WALK_SHOTS"));
}

// A picture of the whole screen, when pictures are asked for.
void Shot(const QString& name)
{
    const QString folder = ShotFolder();
    if (folder.isEmpty())
        return;
    QApplication::processEvents();
    QTest::qWait(50);
    QDir().mkpath(folder);
    const QString command = QStringLiteral("xwd -root -silent -display '%1' | xwdtopnm 2>/dev/null | pnmtopng > '%2'")
                                .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")),
                                     QDir(folder).filePath(name + QStringLiteral(".png")));
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
}

// Makes the window the active one as a click on it would; without a window
// manager the X server gives the focus only to a window already mapped.
bool Activate(QWidget* window)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        window->activateWindow();
        if (QTest::qWaitForWindowActive(window, 2000))
            return true;
    }
    return false;
}

// Runs act on the next modal window once it is up and active; with a name,
// on the next one of that name (a dialog opened over another one).
void WhenModal(const char* name, std::function<void(QWidget&)> act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, act, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool up = modal && modal->isVisible() && (!name || modal->objectName() == QLatin1String(name));
        if (!up && ++*tries < 400)
            return;
        if (!up)
            modal = nullptr;
        timer->stop();
        timer->deleteLater();
        if (!modal) {
            QWidget* other = QApplication::activeModalWidget();
            ADD_FAILURE() << "Kein Dialog erschienen" << (name ? ": " : "") << (name ? name : "")
                          << (other ? ", offen ist " + other->objectName().toStdString() : std::string());
            return;
        }
        if (!Activate(modal))
            ADD_FAILURE() << modal->objectName().toStdString() << " wird nicht aktiv";
        act(*modal);
    });
    timer->start();
}

void WhenModal(std::function<void(QWidget&)> act)
{
    WhenModal(nullptr, std::move(act));
}

template <class T>
T* Child(QWidget& window, const char* name)
{
    T* child = window.findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name << " in " << window.objectName().toStdString();
    return child;
}

// Types into the field as a user does: focus, select all, keys.
void Type(QLineEdit* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void ClickButton(QWidget& dialog, const char* name)
{
    auto* button = Child<QAbstractButton>(dialog, name);
    ASSERT_NE(button, nullptr);
    // A dialog gets its buttons back once the one over it has gone.
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 3000))
        << dialog.objectName().toStdString() << ": " << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// The name box of the program's input dialog, then Enter.
void AnswerInput(const QString& text)
{
    WhenModal([text](QWidget& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("InputDlg"));
        auto* edit = Child<QLineEdit>(dialog, "edtInput");
        Type(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

// The file name typed into a file dialog, then Enter.
void AnswerFile(const QString& path)
{
    WhenModal([path](QWidget& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        ASSERT_NE(files, nullptr) << dialog.objectName().toStdString();
        // Qt's own part of the dialog speaks German too.
        if (auto* list = files->findChild<QTreeView*>(QStringLiteral("treeView")); list && list->model()) {
            EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Größe"));
        }
        auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        Type(edit, path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

// The values of a report as the last calculation left them.
V ReportValues(calc::TProject& project, int number)
{
    V values;
    calc::TKumuFeld* table = project.CalcTable().Results().Table(number);
    if (!table)
        return values;
    for (int row = 1; row <= table->GetRowCount(); ++row)
        for (int column = 1; column <= table->GetColumnCount(); ++column)
            values.push_back(double(table->GetValue(row, column)));
    return values;
}

// How many ticks of a watcher the same modal window has stayed up: 0 when
// it is new, -1 for none.
class StayingModal {
public:
    int Ticks(QWidget* modal)
    {
        if (!modal || !modal->isVisible()) {
            m_seen = nullptr;
            return -1;
        }
        if (modal != m_seen) {
            m_seen = modal;
            m_ticks = 0;
            return 0;
        }
        return ++m_ticks;
    }
    void Forget() { m_seen = nullptr; }

private:
    QPointer<QWidget> m_seen;
    int m_ticks = 0;
};

// Message boxes nobody waits for are answered with Enter, as a user hurrying
// through would; their texts are kept for the report of a failure.
class MessageAnswerer : public QObject {
public:
    MessageAnswerer()
    {
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
        m_timer.start();
    }
    QStringList texts;
    // A pass that cancels every box itself stops the answers meanwhile.
    void SetActive(bool active) { active ? m_timer.start() : m_timer.stop(); }

private:
    void Look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (m_staying.Ticks(box) < 5)
            return;
        texts << box->text();
        m_staying.Forget();
        Activate(box);
        QTest::keyClick(box, Qt::Key_Return);
    }
    QTimer m_timer;
    StayingModal m_staying;
};

class FirstHour : public ::testing::Test {
protected:
    FirstHour()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.Path());
    }
    ~FirstHour() override
    {
        // A walk that stopped halfway leaves its changes unsaved.
        if (m_form)
            testsupport::ClearWatchFlags(m_form->Project().Watcher());
        Close();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

    // The program as it starts: with the splash window and then, for a new
    // user, the start window and the settings of the new project.
    app::TMainForm& Start(bool firstStart)
    {
        app::TMainFormOptions options;
        options.appPath = QCoreApplication::applicationDirPath(); // the shipped template lies there
        options.tempRoot = m_temp.Path();
        options.splash = firstStart;
        options.startCalcDone = [](const QString&) {};
        options.startProgram = [](const QString&, const QStringList&) {};
        m_form = std::make_unique<app::TMainForm>(options);
        app::WireMainForm(QtUi(), *m_form);
        // Without a window manager nothing maximises: the window takes the
        // screen as a maximised one would.
        m_form->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        m_form->show();
        if (firstStart) {
            // The start window offers a new project; its settings follow.
            bool settingsDone = false;
            WhenModal([&settingsDone](QWidget& start) {
                EXPECT_TRUE(start.windowTitle().startsWith(QStringLiteral("Willkommen zu"))) << start.windowTitle().toStdString();
                Shot(QStringLiteral("00_startfenster"));
                auto* fresh = Child<QRadioButton>(start, "NewRadio");
                QTest::mouseClick(fresh, Qt::LeftButton, {}, QPoint(6, fresh->height() / 2));
                WhenModal([&settingsDone](QWidget& settings) {
                    Shot(QStringLiteral("00_einstellungen"));
                    QTest::mouseClick(Child<QPushButton>(settings, "btnOK"), Qt::LeftButton);
                    settingsDone = true;
                });
                QTest::mouseClick(Child<QPushButton>(start, "btnOK"), Qt::LeftButton);
            });
            EXPECT_TRUE(QTest::qWaitFor([&settingsDone] { return settingsDone && !QApplication::activeModalWidget(); },
                                        20000));
        }
        EXPECT_TRUE(Activate(m_form.get()));
        return *m_form;
    }
    void Close()
    {
        if (!m_form)
            return;
        m_form->close();
        app::UnwireMainForm(QtUi());
        m_form.reset();
        QApplication::processEvents();
    }
    static platform::ui::TQtUi& QtUi() { return static_cast<platform::ui::TQtUi&>(platform::Ui()); }
    calc::TProject& Project() { return m_form->Project(); }
    template <class T>
    T* Get(const char* name)
    {
        return Child<T>(*m_form, name);
    }
    void Click(const char* name)
    {
        auto* button = Get<QToolButton>(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }

    // Every step ends with nothing locked and nothing out of sight.
    void CheckScreen(const char* step)
    {
        SCOPED_TRACE(step);
        SCOPED_TRACE(m_messages.texts.join(QStringLiteral(" | ")).toStdString());
        QApplication::processEvents();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (!dialog || !dialog->isVisible())
                continue;
            for (const char* name : {"btnOK", "btnCancel", "btnHelp", "btnhelp"}) {
                if (auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(name))) {
                    EXPECT_TRUE(button->isEnabled()) << dialog->objectName().toStdString() << ": " << name;
                }
            }
        }
        QMdiArea* area = m_form->MdiArea();
        const QRect visible = area->viewport()->rect();
        for (QMdiSubWindow* window : area->subWindowList()) {
            if (!window->isVisible() || window->isMinimized())
                continue;
            EXPECT_TRUE(visible.contains(window->geometry()))
                << window->windowTitle().toStdString() << " liegt bei (" << window->x() << ", " << window->y() << ") "
                << window->width() << " x " << window->height() << " außerhalb von " << visible.width() << " x "
                << visible.height();
        }
        Shot(QString::fromLatin1(step));
    }

    // A new node below the selected one of a structure window: Ctrl+U and
    // the name in the input box.
    void Subdivide(structure::TStruktForm* window, model::TNode* parent, const QString& name)
    {
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(Activate(m_form.get()));
        for (QMdiSubWindow* sub : m_form->MdiArea()->subWindowList())
            if (sub->widget() == window || sub->isAncestorOf(window))
                m_form->MdiArea()->setActiveSubWindow(sub);
        window->StruktTree()->setCurrentIndex(window->IndexOf(parent));
        window->StruktTree()->setFocus();
        AnswerInput(name);
        if (window->Kind() != structure::StructureKind::KA) {
            QTest::keyClick(window->StruktTree(), Qt::Key_U, Qt::ControlModifier);
        } else {
            // The accounts are subdivided only through the popup menu:
            // a right click on the branch, then its "&Unterteilen...".
            auto* timer = new QTimer(qApp);
            timer->setInterval(20);
            QObject::connect(timer, &QTimer::timeout, timer, [timer] {
                QWidget* popup = QApplication::activePopupWidget();
                if (!popup)
                    return;
                timer->stop();
                timer->deleteLater();
                QTest::keyClick(popup, Qt::Key_U);
            });
            timer->start();
            QTreeView* tree = window->StruktTree();
            const int before = parent->ChildCount();
            QTest::mouseClick(tree->viewport(), Qt::RightButton, {},
                              tree->visualRect(window->IndexOf(parent)).center());
            // The popup works on after the click; the name is asked then.
            EXPECT_TRUE(QTest::qWaitFor([&] { return parent->ChildCount() > before; }, 8000)) << name.toStdString();
        }
        QApplication::processEvents();
    }

    // The contents dialog of a node: a double click on it in its structure
    // window.
    void OpenContents(structure::TStruktForm* window, model::TNode* node)
    {
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(Activate(m_form.get()));
        for (QMdiSubWindow* sub : m_form->MdiArea()->subWindowList())
            if (sub->widget() == window || sub->isAncestorOf(window))
                m_form->MdiArea()->setActiveSubWindow(sub);
        QTreeView* tree = window->StruktTree();
        const QModelIndex item = window->IndexOf(node);
        ASSERT_TRUE(item.isValid());
        tree->scrollTo(item);
        tree->setCurrentIndex(item);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(item).center());
        QApplication::processEvents();
    }

    // The values of an account on a cost unit: its item in the booking cube
    // with a time course of the amount per period, in the variant the
    // program shows.
    void Book(const model::TNode* unit, model::TNode* account, double amount)
    {
        calc::TProject& project = Project();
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
        const int periods = project.Time().GetPeriodCount();
        const model::TAleaZD course(structuretest::TimeCourse(V(std::size_t(periods), amount)));
        project.Cube(structure::kEKZDCube).SetObject({IdOf(unit), IdOf(account)}, &course);
        project.Watcher().MarkChanged(shell::ChangeKind::DataAndRecalc);
    }

    MessageAnswerer m_messages;
    testsupport::TempFolder m_settings;
    testsupport::TempFolder m_temp;
    testsupport::TempFolder m_files;
    std::unique_ptr<app::TMainForm> m_form;
};

TEST_F(FirstHour, NewProjectToReopenedResults)
{
    app::TMainForm& form = Start(true);
    CheckScreen("01_start");
    EXPECT_FALSE(form.windowIcon().isNull());

    // The horizon: eight quarters.
    WhenModal([](QWidget& dialog) {
        ASSERT_EQ(dialog.objectName(), QStringLiteral("TimeForm"));
        auto* kind = Child<QComboBox>(dialog, "PeriodBox");
        kind->setFocus();
        kind->setCurrentIndex(model::kPeriodQuarter);
        Type(Child<QLineEdit>(dialog, "AnzahlEdit"), QStringLiteral("8"));
        QTest::keyClick(Child<QLineEdit>(dialog, "AnzahlEdit"), Qt::Key_Tab);
        Shot(QStringLiteral("02a_zeitdialog"));
        QTest::mouseClick(Child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    Get<QAction>("TimeMenuItem")->trigger();
    ASSERT_EQ(Project().Time().GetPeriodType(), model::kPeriodQuarter);
    ASSERT_EQ(Project().Time().GetPeriodCount(), 8);
    CheckScreen("02_horizont");

    // Three cost centres, two cost units, four accounts: Ctrl+U and a name.
    structure::TStrukt& kst = Project().Strukt(structure::StructureKind::KST);
    for (const char* name : {"Fertigung", "Vertrieb", "Verwaltung"})
        Subdivide(structure::KSTStruktForm, kst.Root(), QString::fromUtf8(name));
    structure::TStrukt& kt = Project().Strukt(structure::StructureKind::KT);
    for (const char* name : {"Produkt A", "Produkt B"})
        Subdivide(structure::KTStruktForm, kt.Root(), QString::fromUtf8(name));
    structure::TStrukt& ka = Project().Strukt(structure::StructureKind::KA);
    model::TNode* direct = ka.FindNodeById(kDirectCosts);
    ASSERT_NE(direct, nullptr);
    const int accountsBefore = direct->ChildCount();
    for (const char* name : {"Material", "Personal", "Fremdleistungen", "Verpackung"})
        Subdivide(structure::KAStruktForm, direct, QString::fromUtf8(name));
    ASSERT_EQ(direct->ChildCount(), accountsBefore + 4);
    CheckScreen("03_strukturen");

    ASSERT_EQ(kst.Root()->ChildCount(), 3);
    ASSERT_EQ(kt.Root()->ChildCount(), 2);
    model::TNode* units[2] = {kt.Root()->GetChild(0), kt.Root()->GetChild(1)};
    const double amounts[4] = {1000, 250.5, 80, 12.25};
    for (int i = 0; i < 4; ++i) {
        model::TNode* account = direct->GetChild(accountsBefore + i);
        std::unique_ptr<structure::TInhalt> contents = ka.CreateContents(account);
        auto& accountContents = dynamic_cast<structure::TKAInhalt&>(*contents);
        accountContents.SetAttrib(1);
        accountContents.Commit();
        Project().Accounts().TakeFlags(accountContents);
        // "Personal" and "Verpackung" go onto "Produkt B" through the model.
        if (i % 2 == 1)
            Book(units[1], account, amounts[i]);
    }

    // The formula of "Material" in its account dialog: the button of the
    // formula, the page of the rule, the formula typed.
    model::TNode* material = direct->GetChild(accountsBefore);
    WhenModal("KAForm", [](QWidget& account) {
        WhenModal("ZDForm", [](QWidget& rule) {
            auto* formula = Child<QTextEdit>(rule, "FormulaEdit");
            ASSERT_NE(formula, nullptr);
            formula->setFocus();
            QTest::keyClicks(formula, QStringLiteral("1000"));
            Shot(QStringLiteral("03a_formel"));
            ClickButton(rule, "btnOK");
        });
        ClickButton(account, "F_T_Btn");
        ClickButton(account, "btnOK");
    });
    OpenContents(structure::KAStruktForm, material);
    {
        std::unique_ptr<structure::TInhalt> contents = ka.CreateContents(material);
        EXPECT_EQ(dynamic_cast<structure::TKAInhalt&>(*contents).GetFormula().formula, QStringLiteral("1000"));
    }

    // The bookings of "Produkt A" in its booking dialog: "Material" by its
    // formula, "Fremdleistungen" by a time course typed period by period.
    const int periods = Project().Time().GetPeriodCount();
    WhenModal("frmKTInhalt", [periods](QWidget& unit) {
        WhenModal("frmBookKA", [periods](QWidget& book) {
            auto* list = Child<QListWidget>(book, "cblKA");
            ASSERT_NE(list, nullptr);
            auto bookAccount = [&](const QString& name, std::function<void(QWidget&)> values) {
                const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchContains);
                ASSERT_EQ(found.size(), 1) << name.toStdString();
                QListWidgetItem* item = found.front();
                list->scrollToItem(item);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
                QTest::keyClick(list, Qt::Key_Space);
                EXPECT_EQ(item->checkState(), Qt::Checked) << name.toStdString();
                WhenModal("ZDForm", std::move(values));
                ClickButton(book, "btnBook");
            };
            bookAccount(QStringLiteral("Material"), [](QWidget& source) {
                ClickButton(source, "RVRadio");
                EXPECT_EQ(Child<QTextEdit>(source, "FormulaEdit")->toPlainText(), QStringLiteral("1000"));
                ClickButton(source, "btnOK");
            });
            bookAccount(QStringLiteral("Fremdleistungen"), [periods](QWidget& course) {
                ClickButton(course, "ZDRadio");
                for (int row = 1; row <= periods; ++row) {
                    auto* edit = course.findChild<QLineEdit*>(QStringLiteral("Year%1Edit").arg(row));
                    ASSERT_NE(edit, nullptr) << row;
                    QTest::mouseClick(edit, Qt::LeftButton);
                    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(edit, QStringLiteral("80"));
                    QTest::keyClick(edit, Qt::Key_Tab);
                }
                Shot(QStringLiteral("03b_zeitverlauf"));
                ClickButton(course, "btnOK");
            });
            Shot(QStringLiteral("03c_buchung"));
            ClickButton(book, "btnOK");
        });
        ClickButton(unit, "bbnBook");
        ClickButton(unit, "btnOK");
    });
    OpenContents(structure::KTStruktForm, units[0]);
    CheckScreen("03d_gebucht");

    // The calculation and the reports; the first one shows what was entered.
    std::map<int, V> before;
    const std::pair<const char*, int> reports[] = {{"spbKA", 6}, {"spbBAB", 1}, {"spbBE", 2},
                                                   {"spbGuV", 4}, {"spbBIL", 3}, {"spbLP", 9}};
    for (const auto& [button, number] : reports) {
        Click(button);
        before[number] = ReportValues(Project(), number);
        CheckScreen((QStringLiteral("04_bericht_") + QString::fromLatin1(button)).toLatin1().constData());
    }
    const V& costTypes = before[6];
    for (double amount : amounts)
        EXPECT_NE(std::find(costTypes.begin(), costTypes.end(), amount), costTypes.end())
            << "KA zeigt den eingegebenen Wert " << amount << " nicht";

    // The cost-type report in business years, then its export.
    QMdiSubWindow* kaWindow = nullptr;
    for (QMdiSubWindow* window : form.MdiArea()->subWindowList())
        if (window->widget() && window->widget()->findChild<QAction*>(QStringLiteral("meiPeri"))
            && window->windowTitle().startsWith(QStringLiteral("Kostenarten")))
            kaWindow = window;
    ASSERT_NE(kaWindow, nullptr);
    form.MdiArea()->setActiveSubWindow(kaWindow);
    WhenModal([](QWidget& dialog) {
        ASSERT_EQ(dialog.objectName(), QStringLiteral("frmSelPeri"));
        auto* year = Child<QRadioButton>(dialog, "rboYear");
        QTest::mouseClick(year, Qt::LeftButton, {}, QPoint(6, year->height() / 2));
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    kaWindow->widget()->findChild<QAction*>(QStringLiteral("meiPeri"))->trigger();
    CheckScreen("05_wirtschaftsjahre");

    const QString exported = m_files.File(QStringLiteral("kostenarten.xls"));
    AnswerFile(exported);
    auto* exportFile = kaWindow->widget()->findChild<QAction*>(QStringLiteral("meiFileExport"));
    ASSERT_NE(exportFile, nullptr);
    exportFile->trigger();
    const QByteArray sheet = testsupport::ReadAll(exported);
    EXPECT_TRUE(sheet.startsWith(QByteArray::fromHex("0908")));
    EXPECT_TRUE(sheet.contains(QByteArray::fromHex("03020e00"))) << "keine Zahl als Zahl exportiert";
    CheckScreen("06_export");

    // Save, close, open again, recalculate.
    const QString project = m_files.File(QStringLiteral("erste_stunde.tvr"));
    AnswerFile(project);
    Click("spbSaveas");
    ASSERT_TRUE(QFileInfo(project).isFile());
    CheckScreen("07_gespeichert");
    Close();

    Start(false);
    AnswerFile(project);
    Get<QAction>("FileOpenItem")->trigger();
    ASSERT_EQ(m_form->Files().FileName(), QStringLiteral("erste_stunde.tvr"));
    CheckScreen("08_wieder_geoeffnet");
    Project().Watcher().SetNeedsRecalc(true);
    for (const auto& [button, number] : reports) {
        Click(button);
        EXPECT_EQ(ReportValues(Project(), number), before[number]) << button;
    }
    CheckScreen("09_neu_berechnet");
}

// ---------------------------------------------------------------- every command once

// What Qt warns of while the pass runs (a warning is a fault the user does
// not see); passed on to the handler before.
class QtWarnings {
public:
    QtWarnings()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&Handle);
    }
    ~QtWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QStringList Take() { return std::exchange(m_seen, {}); }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (s_self && type != QtDebugMsg && type != QtInfoMsg)
            s_self->m_seen << text;
        if (s_self && s_self->m_previous)
            s_self->m_previous(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
    static inline QtWarnings* s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_seen;
};

// Closes whatever a command opens, as a user who changed his mind: a menu
// with Escape, a dialog with its "Abbrechen", else with Escape. A dialog
// that stays open after that is closed by force and reported. The
// calculation's progress window is left to finish.
class Canceller : public QObject {
public:
    Canceller()
    {
        m_timer.setInterval(25);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
        m_timer.start();
    }
    // The windows closed since the last call, by object name or title.
    QStringList TakeClosed() { return std::exchange(m_closed, {}); }
    QStringList TakeStuck() { return std::exchange(m_stuck, {}); }

private:
    static QString NameOf(const QWidget* widget)
    {
        return widget->objectName().isEmpty() ? widget->windowTitle() : widget->objectName();
    }
    void Look()
    {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            m_closed << QStringLiteral("Menü ") + NameOf(popup);
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == QLatin1String("CalcForm"))
            modal = nullptr;
        const int ticks = m_staying.Ticks(modal);
        if (ticks == 2) {
            m_closed << NameOf(modal);
            for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
                if (button->isVisible() && button->isEnabled()
                    && button->text().remove(QLatin1Char('&')) == QLatin1String("Abbrechen")) {
                    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
                    return;
                }
            }
            QTest::keyClick(modal, Qt::Key_Escape);
        } else if (ticks == 40) {
            m_stuck << NameOf(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    }
    QTimer m_timer;
    StayingModal m_staying;
    QStringList m_closed;
    QStringList m_stuck;
};

// The project file with the change counters of its table files zeroed: a
// table file counts each write transaction, also one that writes the same
// rows again, and that count is no data of the project.
QByteArray WithoutTableCounters(QByteArray bytes)
{
    const QByteArray header("SQLite format 3", 16);
    for (qsizetype at = bytes.indexOf(header); at >= 0 && at + 100 <= bytes.size(); at = bytes.indexOf(header, at + 16)) {
        for (int field : {24, 92}) // file change counter, the version it is valid for
            for (int i = 0; i < 4; ++i)
                bytes[at + field + i] = 0;
    }
    return bytes;
}

// One command of the main window: a menu item or a tool button.
struct Command {
    QString name; // object name, else the caption
    QString where; // menu path or tool bar
    // The window menu makes its items anew each time it opens.
    QPointer<QAction> action;
    QToolButton* button = nullptr;
    bool Enabled() const { return action ? action->isEnabled() : button->isEnabled(); }
    bool Visible() const { return action ? action->isVisible() : button->isVisible(); }
};

void CollectMenu(QMenu* menu, const QString& where, std::vector<Command>& commands)
{
    // The window menu lists the open windows only when it opens.
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const QString caption = action->text().remove(QLatin1Char('&'));
        if (QMenu* sub = action->menu()) {
            if (action->isVisible())
                CollectMenu(sub, where + QStringLiteral(" > ") + caption, commands);
            continue;
        }
        commands.push_back({action->objectName().isEmpty() ? caption : action->objectName(), where, action, nullptr});
    }
}

TEST_F(FirstHour, EveryCommandOfTheMainWindowOnceAndCancelled)
{
    app::TMainForm& form = Start(false);
    // A small calculated project: the template with a cost centre, a cost
    // unit and a booked account, its cost-type report shown. Its data count
    // as changed, so that every command that would replace the project asks
    // first and can be cancelled there.
    form.Files().FileNew();
    calc::TProject* project = &Project();
    structure::TStrukt& kst = project->Strukt(structure::StructureKind::KST);
    kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung"));
    structure::TStrukt& kt = project->Strukt(structure::StructureKind::KT);
    model::TNode* unit = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt A"));
    structure::TStrukt& ka = project->Strukt(structure::StructureKind::KA);
    model::TNode* account = ka.AddChildNode(ka.FindNodeById(kDirectCosts), QStringLiteral("Material"));
    {
        std::unique_ptr<structure::TInhalt> contents = ka.CreateContents(account);
        auto& accountContents = dynamic_cast<structure::TKAInhalt&>(*contents);
        accountContents.SetAttrib(1);
        accountContents.Commit();
        project->Accounts().TakeFlags(accountContents);
    }
    Book(unit, account, 100);
    Click("spbKA");
    shell::TWatchIt& watcher = project->Watcher();
    ASSERT_FALSE(watcher.GetNeedsRecalc());
    ASSERT_TRUE(watcher.GetDataChanged());
    CheckScreen("10_befehle_start");

    // The project's bytes: saved under a name of its own, then back to the
    // untitled project with its changes.
    const QString appPath = form.Files().FilePath();
    const QString untitled = form.Files().FileName();
    auto bytesNow = [&] {
        const QString name = QStringLiteral("stand.tvr");
        form.Files().SetIdentity(m_files.Path(), name);
        EXPECT_TRUE(form.Files().SaveProject());
        form.Files().AwaitCacheWrite();
        form.Files().SetIdentity(appPath, untitled);
        watcher.SetDataChanged(true);
        return WithoutTableCounters(testsupport::ReadAll(m_files.File(name)));
    };
    QByteArray before = bytesNow();
    ASSERT_FALSE(before.isEmpty());

    // Every command: the menu bar's items with their sub menus, the tool
    // bars' buttons and the items of their drop-down menus.
    std::vector<Command> commands;
    for (QToolBar* bar : form.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        for (QAction* action : bar->actions()) {
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            if (!button || !action->isVisible())
                continue; // separators, the variant box (chosen as the variant items are)
            commands.push_back({button->objectName(), bar->windowTitle(), nullptr, button});
            if (QMenu* menu = button->menu())
                CollectMenu(menu, bar->windowTitle() + QStringLiteral(" > ") + button->objectName(), commands);
        }
    }
    // The active structure window lends the menu bar its own "Bearbeiten",
    // whose commands are that window's (tested with it): no structure window
    // is active during the pass.
    form.MdiArea()->setActiveSubWindow(nullptr);
    for (QAction* action : form.menuBar()->actions()) {
        if (action->menu() && action->isVisible())
            CollectMenu(action->menu(), action->text().remove(QLatin1Char('&')), commands);
    }
    // The tool bars' own menu (a right click on them).
    auto* symbols = form.findChild<QMenu*>(QStringLiteral("SymbolPopup"));
    ASSERT_NE(symbols, nullptr);
    const QString symbolsMenu = QStringLiteral("Symbolleisten");
    CollectMenu(symbols, symbolsMenu, commands);

    // Commands disabled on purpose in this state, and why.
    const std::map<QString, const char*> disabledFor = {
        {QStringLiteral("spbCut"), "the active structure window lends it its command; none is active"},
        {QStringLiteral("spbCopy"), "the active structure window lends it its command; none is active"},
        {QStringLiteral("spbPaste"), "the active structure window lends it its command; none is active"},
        {QStringLiteral("spbUndo"), "the program has no undo: it stays disabled"},
        {QStringLiteral("btnTvrCheckList"), "the check list's button does nothing"},
        {QStringLiteral("spbDelVari"), "the variants of the template are fixed ones"},
        {QStringLiteral("DelVariMenu"), "the variants of the template are fixed ones"},
        {QStringLiteral("meiKTUmlage"), "the cost-unit table is calculated with the apportionment already"},
    };
    // Commands left out, and why. The rest is chosen and cancelled; that
    // includes those that end the program or replace the project: with the
    // project's data changed, each of them asks first and is cancelled there.
    std::map<QString, const char*> skipped;
    // The system's calculator is a program of its own, which the pass could
    // not close.
    if (!project->PropertyObject().IsOwnCalculator() && !model::FindSystemCalculator().isEmpty()) {
        skipped[QStringLiteral("meiCalculator")] = "starts the desktop's calculator";
        skipped[QStringLiteral("spbCalculator")] = "starts the desktop's calculator";
    }
    QtWarnings warnings;
    m_messages.SetActive(false);
    Canceller canceller;
    QStringList disabled;
    QStringList run;
    QStringList opened;
    bool bytesFresh = false;
    const QStringList arrangements = {QStringLiteral("meiTile"), QStringLiteral("meiCascade"),
                                      QStringLiteral("meiArrange")};
    QElapsedTimer clock;
    clock.start();
    for (const Command& command : commands) {
        const std::string trace = (command.where + QStringLiteral(" > ") + command.name).toStdString();
        SCOPED_TRACE(trace);
        if ((command.button == nullptr && command.action.isNull()) || !command.Visible()
            || skipped.count(command.name))
            continue;
        // A command may leave a structure window active (the window list).
        form.MdiArea()->setActiveSubWindow(nullptr);
        if (!command.Enabled()) {
            disabled << command.name;
            EXPECT_TRUE(disabledFor.count(command.name)) << "disabled without a reason";
            continue;
        }
        const bool toggle = command.action && command.action->isCheckable() && !command.action->actionGroup();
        // Commands that cannot be cancelled are set back: an option chosen
        // again, a variant left for the one before, the structure windows'
        // arrangement, which the project keeps. The project's bytes are
        // compared before them and taken anew after them.
        // The tool bars' menu changes no project.
        const bool setBack = (command.action && command.action->isCheckable() && command.where != symbolsMenu)
                             || arrangements.contains(command.name);
        if (setBack && !bytesFresh) {
            EXPECT_TRUE(bytesNow() == before) << "vor " << trace;
        }
        bytesFresh = setBack;
        const QList<QMdiSubWindow*> windowsBefore = form.MdiArea()->subWindowList();
        const QWidgetList topBefore = QApplication::topLevelWidgets();
        const int variant = project->Vari().GetCurrentIndex();
        const std::uint8_t flags = watcher.Flags();
        watcher.ResetChangeMark();
        run << command.name;
        for (int i = 0; i < (toggle ? 2 : 1); ++i) {
            if (command.action) {
                command.action->trigger();
            } else {
                QToolButton* button = command.button;
                // The button's own part, left of a drop-down arrow.
                QTest::mouseClick(button, Qt::LeftButton, {},
                                  QPoint(std::max(2, (button->width() - 14) / 2), button->height() / 2));
            }
            EXPECT_TRUE(QTest::qWaitFor(
                [] { return !QApplication::activeModalWidget() && !QApplication::activePopupWidget(); }, 5000));
        }
        QTest::qWait(30);
        // The tool bars put at the bottom go back to the top.
        if (command.name == QLatin1String("meiBottom"))
            symbols->findChild<QAction*>(QStringLiteral("meiTop"))->trigger();
        // A variant chosen is left for the one before.
        const bool switched = project->Vari().GetCurrentIndex() != variant;
        if (switched) {
            auto* box = form.findChild<QComboBox*>(QStringLiteral("VariBox"));
            box->setCurrentIndex(variant);
            emit box->activated(variant);
        }
        // The windows it opened go as they came: report windows, the help.
        for (QMdiSubWindow* window : form.MdiArea()->subWindowList())
            if (!windowsBefore.contains(window))
                window->close();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && !topBefore.contains(top) && top->isWindow())
                top->close();
        QApplication::processEvents();
        std::uint8_t changed = watcher.ChangedSinceMark();
        // An option switched on and off again, a variant chosen and left
        // again ask for a calculation, as any such change does; the user's
        // next calculation answers it.
        if ((toggle || switched) && watcher.GetNeedsRecalc()) {
            changed &= ~shell::TWatchIt::kNeedsRecalc;
            Click("spbKA");
            for (QMdiSubWindow* window : form.MdiArea()->subWindowList())
                if (!windowsBefore.contains(window))
                    window->close();
        }

        EXPECT_EQ(&Project(), project) << "project replaced";
        EXPECT_TRUE(form.isVisible()) << "main window closed";
        EXPECT_EQ(watcher.Flags(), flags);
        const bool calculates = (command.action && command.action->data().isValid() && !command.action->isCheckable())
                                || (command.button && command.button->property("tag").isValid())
                                || command.name == QLatin1String("meiKTUmlage");
        // A calculation may mark what it likes on its way (a run request
        // among them), as long as the flags end as they were.
        if (!calculates) {
            EXPECT_EQ(changed, 0);
        }
        EXPECT_EQ(canceller.TakeStuck(), QStringList()) << "closed by force";
        EXPECT_EQ(warnings.Take(), QStringList());
        if (setBack)
            before = bytesNow();
        opened << command.name + QStringLiteral(": ") + canceller.TakeClosed().join(QStringLiteral(", "));
    }
    m_messages.SetActive(true);
    std::printf("Befehle: %lld gewählt, %lld gesperrt (%s), in %lld ms\n", static_cast<long long>(run.size()),
                static_cast<long long>(disabled.size()), qPrintable(disabled.join(QStringLiteral(", "))),
                static_cast<long long>(clock.elapsed()));
    if (!ShotFolder().isEmpty())
        std::printf("Geschlossen: %s\n", qPrintable(opened.join(QStringLiteral("; "))));
    // Each of the commands nobody reached before is among them.
    for (const char* name : {"meiHTMLExport", "meiSpooler", "meiAssetExport", "meiKNZ", "spbKNZ", "meiPreis",
                             "meiKalkKost", "meiCalcVari", "NewVariMenu", "meiCopyVari", "meiRenameVari", "meiVari0",
                             "meiVari1", "spbNewVari", "FileExitItem", "FileNewItem"})
        EXPECT_TRUE(run.contains(QLatin1String(name))) << name;

    // Nothing left open, the project as it was.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top != &form && top->isVisible() && qobject_cast<QDialog*>(top))
            << top->objectName().toStdString() << " blieb offen";
    for (QToolBar* bar : form.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(bar->isVisible()) << bar->objectName().toStdString();
        EXPECT_EQ(form.toolBarArea(bar), Qt::TopToolBarArea) << bar->objectName().toStdString();
    }
    EXPECT_EQ(&Project(), project);
    EXPECT_TRUE(bytesNow() == before) << "Projekt verändert";
    CheckScreen("11_befehle_ende");
}

// Starts Xvfb on a display it finds free itself and waits until it listens.
// Two walks run side by side: a display chosen here by its lock file could
// be taken by the other walk's server that is still starting, and the first
// walk to end would take the other's screen away with its own.
bool StartXServer(XServer& display)
{
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    const std::string fd = std::to_string(ready[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The server goes with the test, however the test ends, and keeps its
    // chatter out of the test's output.
    const pid_t pid = fork();
    if (pid < 0) {
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(ready[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(ready[1]);
    // The server writes its display's number, and a line end, once it
    // accepts connections.
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    while (number.find('\n') == std::string::npos && poll(&wait, 1, 10000) > 0 && read(ready[0], &c, 1) == 1)
        number += c;
    close(ready[0]);
    if (number.empty() || number.back() != '\n') {
        int status = 0;
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
        return false;
    }
    number.pop_back();
    display.number = std::stoi(number);
    display.server = pid;
    qputenv("DISPLAY", QByteArray::fromStdString(":" + number));
    return true;
}

// Gives each walk the watchdog's whole time; the pass over every command
// opens and closes over a hundred windows and may take longer on a machine
// that runs other tests beside it.
class WatchdogRestart : public ::testing::EmptyTestEventListener {
public:
    explicit WatchdogRestart(QTimer& watchdog) : m_watchdog(watchdog) {}
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        m_watchdog.start(QByteArray(test.name()).startsWith("EveryCommand") ? 290000 : 115000);
    }

private:
    QTimer& m_watchdog;
};

} // namespace

int main(int argc, char** argv)
{
    XServer display;
    if (!StartXServer(display)) {
        std::fprintf(stderr, "Xvfb lässt sich nicht starten.\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 1;
    {
        platform::ui::TApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Kelvarion"));
        QCoreApplication::setApplicationName(QStringLiteral("Tivaro Control"));
        platform::SetUi(std::make_unique<app::TProgramUi>());
        app::RegisterProgramDialogs(platform::Ui());
        ::testing::InitGoogleTest(&argc, argv);
        // A walk that waits for a window that never comes ends here instead
        // of holding the test run; each walk has its time.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&display] {
            std::fprintf(stderr, "Der Rundgang steht zu lange still.\n");
            kill(display.server, SIGTERM);
            std::_Exit(1);
        });
        ::testing::UnitTest::GetInstance()->listeners().Append(new WatchdogRestart(watchdog));
        result = RUN_ALL_TESTS();
        platform::SetUi(nullptr);
    }
    kill(display.server, SIGTERM);
    int status = 0;
    waitpid(display.server, &status, 0);
    return result;
}
