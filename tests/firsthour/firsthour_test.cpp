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
#include "platform/ui/qtui.h"
#include "shell/project.h"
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
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>

#include <fcntl.h>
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

private:
    void Look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            m_seen = nullptr;
            return;
        }
        if (box != m_seen) {
            m_seen = box;
            m_ticks = 0;
            return;
        }
        if (++m_ticks < 5)
            return;
        texts << box->text();
        m_seen = nullptr;
        Activate(box);
        QTest::keyClick(box, Qt::Key_Return);
    }
    QTimer m_timer;
    QMessageBox* m_seen = nullptr;
    int m_ticks = 0;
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
    shell::TMainForm& Start(bool firstStart)
    {
        shell::TMainFormOptions options;
        options.appPath = QCoreApplication::applicationDirPath(); // the shipped template lies there
        options.tempRoot = m_temp.Path();
        options.splash = firstStart;
        options.startCalcDone = [](const QString&) {};
        options.startProgram = [](const QString&, const QStringList&) {};
        m_form = std::make_unique<shell::TMainForm>(options);
        shell::WireMainForm(QtUi(), *m_form);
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
        shell::UnwireMainForm(QtUi());
        m_form.reset();
        QApplication::processEvents();
    }
    static platform::TQtUi& QtUi() { return static_cast<platform::TQtUi&>(platform::Ui()); }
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
        window->StruktTree()->setCurrentItem(window->ItemOf(parent));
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
            QTreeWidget* tree = window->StruktTree();
            const int before = parent->ChildCount();
            QTest::mouseClick(tree->viewport(), Qt::RightButton, {},
                              tree->visualItemRect(window->ItemOf(parent)).center());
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
        QTreeWidget* tree = window->StruktTree();
        QTreeWidgetItem* item = window->ItemOf(node);
        ASSERT_NE(item, nullptr);
        tree->scrollToItem(item);
        tree->setCurrentItem(item);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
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
    std::unique_ptr<shell::TMainForm> m_form;
};

TEST_F(FirstHour, NewProjectToReopenedResults)
{
    shell::TMainForm& form = Start(true);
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

// Starts Xvfb on the first free display of 61 to 63 and waits for it.
bool StartXServer(XServer& display)
{
    for (int number = 61; number <= 63; ++number) {
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        const std::string name = ":" + std::to_string(number);
        std::vector<std::string> args = {"Xvfb", name, "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The server goes with the test, however the test ends, and keeps
        // its chatter out of the test's output.
        const pid_t pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
            QThread::msleep(50);
        int status = 0;
        if (QFile::exists(socket) && waitpid(pid, &status, WNOHANG) == 0) {
            display.number = number;
            display.server = pid;
            qputenv("DISPLAY", QByteArray::fromStdString(name));
            return true;
        }
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    XServer display;
    if (!StartXServer(display)) {
        std::fprintf(stderr, "Xvfb lässt sich auf keiner der Anzeigen :61 bis :63 starten.\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 1;
    {
        platform::TApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Kelvarion"));
        QCoreApplication::setApplicationName(QStringLiteral("Tivaro Control"));
        platform::SetUi(std::make_unique<platform::TQtUi>());
        shell::RegisterProgramDialogs(platform::Ui());
        ::testing::InitGoogleTest(&argc, argv);
        // A walk that waits for a window that never comes ends here instead
        // of holding the test run.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&display] {
            std::fprintf(stderr, "Der Rundgang steht seit 150 Sekunden still.\n");
            kill(display.server, SIGTERM);
            std::_Exit(1);
        });
        watchdog.start(150000);
        result = RUN_ALL_TESTS();
        platform::SetUi(nullptr);
    }
    kill(display.server, SIGTERM);
    int status = 0;
    waitpid(display.server, &status, 0);
    return result;
}
