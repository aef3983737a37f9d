// The recent-file entries of the menus: what stays, what comes, and which
// file an entry opens.

#include "app/recentmenu.h"

#include "shell/recentfiles.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace app;
using namespace shell;

namespace {

// Checks how UpdateFileHistoryMenu rebuilds the recent-file entries at the end of a file menu and
// in a separate popup, both from one TFileHistory. The fixture gives the file menu seven fixed
// actions, so the separator sits at index 7 and the entries start at index 8. A test prepares the
// history, calls Update and then reads or triggers the actions. A triggered entry appends its path
// to `opened`, which shows what file it stands for.
class RecentMenuTest : public ::testing::Test {
protected:
    RecentMenuTest()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_folder.path());
        // The "-" goes in as an ordinary action with that text, not as a separator, and counts
        // among the seven that Update passes on.
        for (const char* command : {"&Neu", "Ö&ffnen...", "&Speichern", "Speichern &unter...", "-", "&Drucken", "&Beenden"})
            fileMenu.addAction(QString::fromUtf8(command));
    }

    void Update(const QString& path = QString())
    {
        UpdateFileHistoryMenu(history, path, &fileMenu, 7, &lastFilePop,
                              [this](const QString& file) { opened << file; });
    }

    QTemporaryDir m_folder;
    TFileHistory history;
    QMenu fileMenu;
    QMenu lastFilePop;
    QStringList opened;
};

TEST_F(RecentMenuTest, DepthZeroShowsNoEntryButTheSeparator)
{
    history.SetDepth(0);
    Update(QStringLiteral("/p/a.tvr"));
    Update(); // rebuilding does not pile up separators
    ASSERT_EQ(fileMenu.actions().size(), 8);
    EXPECT_TRUE(fileMenu.actions().last()->isSeparator());
    EXPECT_TRUE(lastFilePop.actions().isEmpty());
    EXPECT_EQ(fileMenu.actions()[6]->text(), QStringLiteral("&Beenden"));
}

TEST_F(RecentMenuTest, EveryShownEntryOpensItsFileAlsoFromTenOn)
{
    // Thirteen paths meet a depth of 12. They are added from 13 down to 1, so the newest, 1,
    // leads, 13 falls out, and entry i (from 0) holds projekt i + 1.
    history.SetDepth(12);
    for (int i = 13; i >= 1; --i)
        history.Add(QStringLiteral("/p/projekt %1.tvr").arg(i));
    Update();
    const QList<QAction*> actions = fileMenu.actions();
    ASSERT_EQ(actions.size(), 7 + 1 + 12);
    ASSERT_EQ(lastFilePop.actions().size(), 12);
    EXPECT_EQ(actions[7 + 1 + 9]->text(), QStringLiteral("&10  /p/projekt 10.tvr"));
    for (int i : {0, 9, 10, 11}) {
        actions[7 + 1 + i]->trigger();
        lastFilePop.actions()[i]->trigger();
    }
    EXPECT_EQ(opened, (QStringList{"/p/projekt 1.tvr", "/p/projekt 1.tvr", "/p/projekt 10.tvr",
                                   "/p/projekt 10.tvr", "/p/projekt 11.tvr", "/p/projekt 11.tvr",
                                   "/p/projekt 12.tvr", "/p/projekt 12.tvr"}));

    // A path given is added first and the menus follow it.
    Update(QStringLiteral("/p/neu.tvr"));
    // Still twelve entries: the new path pushes out the oldest one.
    EXPECT_EQ(fileMenu.actions().size(), 7 + 1 + 12);
    EXPECT_EQ(lastFilePop.actions().first()->text(), QStringLiteral("&1  /p/neu.tvr"));
}

TEST_F(RecentMenuTest, AnAmpersandInAPathShowsAsItselfAndOpensThatFile)
{
    const QString path = QStringLiteral("/p/Test <script> & Co.tvr");
    Update(path);
    for (QMenu* menu : {&fileMenu, &lastFilePop}) {
        QAction* entry = menu->actions().last();
        // What the menu shows: the caption with its shortcut marks resolved.
        EXPECT_EQ(entry->iconText(), QStringLiteral("1  ") + path);
        // The mark before the 1 has to be the only shortcut; a single ampersand left in the path
        // would count as a mark and vanish from iconText.
        EXPECT_EQ(QKeySequence::mnemonic(entry->text()), QKeySequence(QStringLiteral("Alt+1")));
        entry->trigger();
    }
    EXPECT_EQ(opened, (QStringList{path, path}));
}

} // namespace
