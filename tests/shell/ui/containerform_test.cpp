// The window "verfügbare Container" and the status-line button, driven by
// their named menu items and controls on a store of the test's own.

#include "shell/ui/containerbutton.h"
#include "shell/ui/containerform.h"

#include "platform/scriptedui.h"
#include "shell/container.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace shell;

namespace {

// Restore only appends the caption to the static list, so a test can read which objects were
// restored, how often and in what order. The list outlives a single test, so a test that reads it
// has to clear it first.
class TMemo : public TContainerObject {
public:
    QString GetTag() const override { return QStringLiteral("TMemo"); }
    void Restore() override { restored << Caption(); }
    static inline QStringList restored;
};

class ContainerFormTest : public ::testing::Test {
protected:
    // The class is registered before any test body runs, so objects of it can be added to m_list
    // from the first line of a test.
    ContainerFormTest() { m_list.RegisterObjectClass(ContainerObjectClass<TMemo>()); }
    ~ContainerFormTest() override
    {
        // The window is attached to m_list, so it has to go before the list is emptied. Leaving it
        // to the member destructors would be too late, because ClearAll runs in this body, before
        // them.
        m_form.reset();
        m_list.ClearAll();
    }

    // Containers put into m_list before this call are there when the window attaches. The wait for
    // activation matters to tests that type into the window, since keyboard focus needs an active
    // window.
    TContainerForm& Open()
    {
        m_form = std::make_unique<TContainerForm>();
        m_form->Attach(&m_list);
        m_form->show();
        QApplication::setActiveWindow(m_form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
        return *m_form;
    }
    // Finds a menu item by its object name and triggers it without opening a menu. A missing item
    // ends only this helper, with a fatal failure, and the calling test goes on. QAction ignores a
    // trigger while the item is disabled.
    void Run(const char* action)
    {
        auto* a = m_form->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    QTreeWidget* Tree() { return m_form->findChild<QTreeWidget*>(QStringLiteral("TreeView")); }
    QListWidget* Objects() { return m_form->findChild<QListWidget*>(QStringLiteral("ListView")); }
    // Reads the names from the list itself, while TreeNames reads them from the view. Comparing
    // both with the same expectation shows that the tree has followed the list.
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < m_list.Count(); ++i)
            names << m_list.GetContainer(i)->Name();
        return names;
    }
    QStringList TreeNames()
    {
        QStringList names;
        for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
            names << Tree()->topLevelItem(i)->text(0);
        return names;
    }
    bool DefChecked() { return m_form->findChild<QAction*>(QStringLiteral("DefMenu"))->isChecked(); }

    // File dialogs take their answers from fileNames, and the messages shown are collected in
    // messages, so a test runs without a user.
    platform::ScriptedUiGuard m_ui;
    QTemporaryDir m_dir;
    TContainerList m_list;
    std::unique_ptr<TContainerForm> m_form;
};

TEST_F(ContainerFormTest, NewRenameDefaultAndDelete)
{
    Open();
    Run("NewMenu");
    ASSERT_EQ(m_list.Count(), 1);
    EXPECT_EQ(m_list.GetContainer(0)->Name(), QStringLiteral("Neuer Container"));
    // The first container made while none was shown becomes the default.
    EXPECT_EQ(m_list.DefaultContainer(), m_list.GetContainer(0));
    EXPECT_TRUE(DefChecked());

    // The node is being edited: the name typed there renames the container.
    auto* editor = Tree()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The editor starts with the old name, so it is selected for the typed text to replace it
    // instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Tabellen"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits the edit from its queue
    EXPECT_EQ(Names(), QStringList{"Tabellen"});

    Run("NewMenu");
    EXPECT_EQ(Names(), (QStringList{"Tabellen", "Neuer Container"}));
    EXPECT_EQ(m_form->ShownIndex(), 1);
    // A default already exists, so the second container is shown without taking over that role,
    // and the menu item loses its check mark.
    EXPECT_EQ(m_list.DefaultContainer(), m_list.GetContainer(0));
    EXPECT_FALSE(DefChecked());

    Run("DefMenu");
    EXPECT_EQ(m_list.DefaultContainer(), m_list.GetContainer(1));
    EXPECT_FALSE(m_list.GetContainer(0)->IsDefault());
    EXPECT_TRUE(DefChecked());
    Tree()->setCurrentItem(Tree()->topLevelItem(0));
    EXPECT_EQ(m_form->ShownIndex(), 0);
    EXPECT_FALSE(DefChecked());

    // Deleting the default leaves none; the last container is shown.
    Tree()->setCurrentItem(Tree()->topLevelItem(1));
    Run("DelMenu");
    EXPECT_EQ(Names(), QStringList{"Tabellen"});
    EXPECT_EQ(TreeNames(), QStringList{"Tabellen"});
    EXPECT_EQ(m_list.DefaultContainer(), nullptr);
    EXPECT_EQ(m_form->ShownIndex(), 0);
    Run("DelMenu");
    EXPECT_TRUE(m_list.IsEmpty());
    EXPECT_EQ(m_form->ShownIndex(), -1);
    Run("DelMenu"); // nothing selected: nothing happens
    EXPECT_TRUE(m_list.IsEmpty());
}

TEST_F(ContainerFormTest, SaveAppendsTheExtensionAndNeedsContainers)
{
    Open();
    // The name is queued although no dialog should ask for it. It is still in the queue
    // afterwards, which proves that saving an empty list stops before the dialog.
    m_ui->fileNames.push_back(m_dir.filePath(QStringLiteral("leer")));
    Run("SaveMenu");
    EXPECT_EQ(m_ui->fileNames.size(), 1u) << "no dialog without containers";
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("leer.con"))));
    // The unused name is removed so that it can't answer one of the dialogs below.
    m_ui->fileNames.clear();

    m_list.NewContainer(QStringLiteral("eins"));
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"tabellen", "tabellen.con"},
        {"alt.con", "alt.con"},
        {"gross.CON", "gross.CON.con"}, // the rule looks for ".con" as written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        m_ui->fileNames.push_back(m_dir.filePath(QLatin1String(c.typed)));
        Run("SaveMenu");
        EXPECT_TRUE(QFile::exists(m_dir.filePath(QLatin1String(c.written))));
    }
    // Reading into a second list checks the content of the file and not just that it exists.
    TContainerList back;
    back.LoadFromFile(m_dir.filePath(QStringLiteral("tabellen.con")));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.GetContainer(0)->Name(), QStringLiteral("eins"));
}

TEST_F(ContainerFormTest, OpenShowsTheFileAndADamagedFileChangesNothing)
{
    // The file holds "gespeichert" and the list is then refilled with "vorher", so the names alone
    // tell whether a load has taken effect.
    m_list.NewContainer(QStringLiteral("gespeichert"));
    const QString good = m_dir.filePath(QStringLiteral("g.con"));
    m_list.SaveToFile(good);
    m_list.ClearAll();
    m_list.NewContainer(QStringLiteral("vorher"));
    Open();

    QByteArray bytes;
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    // Without its last two bytes the file ends too early. Loading it must report one error and
    // leave both the list and the tree at "vorher".
    bytes.chop(2);
    const QString bad = m_dir.filePath(QStringLiteral("b.con"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    m_ui->fileNames.push_back(bad);
    Run("LoadMenu");
    EXPECT_EQ(Names(), QStringList{"vorher"});
    EXPECT_EQ(TreeNames(), QStringList{"vorher"});
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].kind, platform::MsgKind::Error);

    m_ui->fileNames.push_back(good);
    Run("LoadMenu");
    EXPECT_EQ(TreeNames(), QStringList{"gespeichert"});

    // LoadMenu replaced the containers, whereas AddMenu appends to them. The same file therefore
    // gives the name twice, and equal names are allowed.
    m_ui->fileNames.push_back(good);
    Run("AddMenu");
    EXPECT_EQ(TreeNames(), (QStringList{"gespeichert", "gespeichert"}));
}

TEST_F(ContainerFormTest, ObjectsAreListedDeletedAndRestored)
{
    TContainer* c = m_list.NewContainer(QStringLiteral("eins"));
    // The default has to be set first, because the AddObject calls below pass nullptr for the
    // container and their objects land in c.
    m_list.SetDefaultContainer(c);
    QObject a;
    QObject b;
    m_list.AddObject(nullptr, ContainerObjectClass<TMemo>(), QStringLiteral("A"), &a);
    m_list.AddObject(nullptr, ContainerObjectClass<TMemo>(), QStringLiteral("B"), &b);
    // Adding the same class, caption and source again creates no second object. The first one now
    // stands in two places, so the container lists A, B, A while the reference count of A is 2.
    TContainerObject* shared = m_list.AddObject(nullptr, ContainerObjectClass<TMemo>(), QStringLiteral("A"), &a);
    ASSERT_EQ(shared->RefCount(), 2);
    Open();
    ASSERT_EQ(Objects()->count(), 3);
    EXPECT_EQ(Objects()->item(1)->text(), QStringLiteral("B"));
    EXPECT_EQ(Objects()->currentRow(), 0);

    // Captions left by an earlier test would otherwise be compared too.
    TMemo::restored.clear();
    Objects()->setCurrentRow(1);
    Run("RestoreItemMenu");
    EXPECT_EQ(TMemo::restored, QStringList{"B"});
    // Restoring the container goes through its places and not its distinct objects, so the shared
    // A is restored twice: B from the single restore is followed by A, B, A.
    Run("RestoreMenu");
    EXPECT_EQ(TMemo::restored, (QStringList{"B", "A", "B", "A"}));

    // Deleting one place of the shared object only lowers its count.
    Objects()->setCurrentRow(0);
    Run("DelItemMenu");
    EXPECT_EQ(c->Count(), 2);
    // The pointer can still be read here because the second place keeps the object alive. The
    // places went from 3 to 2 and the count from 2 to 1.
    EXPECT_EQ(shared->RefCount(), 1);
    EXPECT_EQ(Objects()->count(), 2);
    EXPECT_EQ(Objects()->currentRow(), 0);
}

TEST_F(ContainerFormTest, ButtonShowsTheStateAndOpensTheWindow)
{
    TContainerButton button(m_list);
    EXPECT_EQ(button.objectName(), QStringLiteral("TabContainer"));
    EXPECT_EQ(button.size(), QSize(20, 19));
    EXPECT_FALSE(button.ShowsFilledGlyph());
    m_list.NewContainer(QStringLiteral("eins"));
    // The glyph is read only after UpdateGlyph, here and after ClearAll, so the test fixes its
    // state for a filled and for an empty list.
    m_list.UpdateGlyph();
    EXPECT_TRUE(button.ShowsFilledGlyph());
    m_list.ClearAll();
    m_list.UpdateGlyph();
    EXPECT_FALSE(button.ShowsFilledGlyph());

    button.show();
    QString seen;
    // The click below returns only when the modal window has closed, so the timer must already be
    // running. It fires inside the window's own event loop, every 5 ms, until it finds the window,
    // notes its title and closes it.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen = modal->windowTitle();
            modal->close();
            closer.stop();
        }
    });
    closer.start();
    QTest::mouseClick(&button, Qt::LeftButton);
    // Stops the timer also when no modal window ever appeared; seen is then still empty and the
    // check below fails.
    closer.stop();
    EXPECT_EQ(seen, QStringLiteral("verfügbare Container"));
}

} // namespace
