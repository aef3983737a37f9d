// The recent-file history against a registry of the test's own: what a start
// reads, how Add and SetDepth rewrite the stored list, and the menu captions.

#include "shell/recentfiles.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace shell;

namespace {

// Points QSettings at a temporary folder, so that a test starts with an empty registry and reads
// back from there what TFileHistory stored. Histories are built in the test bodies, after the
// constructor has redirected the paths.
class RecentFilesTest : public ::testing::Test {
protected:
    RecentFilesTest()
    {
        // setPath acts on QSettings objects made later, not on existing ones, so it stands in the
        // constructor. m_folder is a member and therefore already exists here.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_folder.path());
    }

    static QSettings Registry()
    {
        // QSettings cannot be copied; returning the fresh object directly builds it in the
        // caller's place, which a named local would not allow.
        return QSettings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"));
    }
    static QString Key(const QString& name) { return kHistoryRegistryKey + QLatin1Char('/') + name; }
    static void Store(const QString& name, const QVariant& value)
    {
        QSettings registry = Registry();
        registry.setValue(Key(name), value);
    }
    // A missing key gives an invalid QVariant, which is how the tests tell "not stored" from a
    // stored 0.
    static QVariant Stored(const QString& name) { return Registry().value(Key(name)); }
    // The stored list "FileList/0", "FileList/1", ... up to the first gap.
    static QStringList StoredList()
    {
        QStringList list;
        for (int i = 0; Stored(QStringLiteral("FileList/%1").arg(i)).isValid(); ++i)
            list << Stored(QStringLiteral("FileList/%1").arg(i)).toString();
        return list;
    }
    // Writes the indices from 0 upwards and removes nothing, so the tail of a longer list stored
    // before would stay.
    static void StoreList(const QStringList& files)
    {
        for (int i = 0; i < files.size(); ++i)
            Store(QStringLiteral("FileList/%1").arg(i), files[i]);
    }

    QTemporaryDir m_folder;
};

TEST_F(RecentFilesTest, AStartReadsTheListOrTheLastFileAndWritesAMissingDepth)
{
    {
        TFileHistory history; // nothing stored at all
        EXPECT_EQ(history.Count(), 0);
        EXPECT_EQ(history.First(), QString());
        EXPECT_EQ(history.Depth(), 4);
        EXPECT_EQ(Stored(QStringLiteral("HistoryDepth")).toInt(), 4);
    }
    Store(QStringLiteral("LastFile"), QStringLiteral("/p/alt.tvr"));
    {
        TFileHistory history; // no "FileList": the last file alone
        EXPECT_EQ(history.Files(), QStringList{QStringLiteral("/p/alt.tvr")});
    }
    StoreList({QStringLiteral("/p/a.tvr"), QStringLiteral("/p/b.tvr")});
    // Index 2 stays missing, so reading takes 0 and 1 and stops before 3.
    Store(QStringLiteral("FileList/3"), QStringLiteral("/p/behind-gap.tvr"));
    TFileHistory history; // the list wins over "LastFile"; a gap ends it
    EXPECT_EQ(history.Files(), (QStringList{QStringLiteral("/p/a.tvr"), QStringLiteral("/p/b.tvr")}));
}

TEST_F(RecentFilesTest, AStartTrimsTheStoredListToTheDepthButKeepsItInMemory)
{
    Store(QStringLiteral("HistoryDepth"), 2);
    StoreList({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});
    TFileHistory history;
    // With a depth of 2 and three stored files, /c stays in memory while the menu and the registry
    // end at /b.
    EXPECT_EQ(history.Count(), 3);
    EXPECT_EQ(history.MenuEntries(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
    EXPECT_EQ(StoredList(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
}

TEST_F(RecentFilesTest, AddPutsThePathOnTopAndMirrorsTheList)
{
    StoreList({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"), QStringLiteral("/d")});
    TFileHistory history;
    QSignalSpy changed(&history, &TFileHistory::changed);

    history.Add(QStringLiteral("/c")); // from position 3 to the top
    const QStringList moved{QStringLiteral("/c"), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/d")};
    EXPECT_EQ(history.Files(), moved);
    EXPECT_EQ(StoredList(), moved);
    EXPECT_EQ(Stored(QStringLiteral("LastFile")).toString(), QStringLiteral("/c"));

    history.Add(QStringLiteral("/c")); // already on top: nothing
    EXPECT_EQ(changed.count(), 1);

    // A new file while the list is full: list and registry grow beyond the
    // depth; the menus still show four.
    history.Add(QStringLiteral("/e"));
    const QStringList grown{QStringLiteral("/e"), QStringLiteral("/c"), QStringLiteral("/a"), QStringLiteral("/b"),
                            QStringLiteral("/d")};
    EXPECT_EQ(history.Files(), grown);
    EXPECT_EQ(StoredList(), grown);
    EXPECT_EQ(history.MenuEntries().size(), 4);

    // Moving an entry up rewrites the stored list only up to the depth.
    history.Add(QStringLiteral("/d"));
    // Before this Add the registry holds the indices 0 to 4. /d moves from index 4 to 0 and four
    // entries are stored, so the old index 4 has to be removed as well: StoredList would otherwise
    // still find it.
    EXPECT_EQ(StoredList(), (QStringList{QStringLiteral("/d"), QStringLiteral("/e"), QStringLiteral("/c"),
                                         QStringLiteral("/a")}));
    EXPECT_EQ(history.Count(), 5);

    history.Add(QString());
    EXPECT_EQ(history.Count(), 5);
}

TEST_F(RecentFilesTest, PathsThatDifferOnlyInCaseAreTwoEntries)
{
    TFileHistory history;
    history.Add(QStringLiteral("/p/Plan.tvr"));
    history.Add(QStringLiteral("/p/plan.tvr"));
    EXPECT_EQ(history.Files(), (QStringList{QStringLiteral("/p/plan.tvr"), QStringLiteral("/p/Plan.tvr")}));
}

TEST_F(RecentFilesTest, ANewDepthHoldsAcrossStartsAndTrimsTheStoredList)
{
    {
        TFileHistory history;
        for (const char* file : {"/a", "/b", "/c"})
            history.Add(QString::fromLatin1(file));
        // The Adds leave /c, /b, /a. Depth 1 shows and stores /c alone; depth 0 empties the menus
        // while the three files stay in memory.
        history.SetDepth(1);
        EXPECT_EQ(history.MenuEntries(), QStringList{QStringLiteral("/c")});
        EXPECT_EQ(StoredList(), QStringList{QStringLiteral("/c")});
        history.SetDepth(0);
        EXPECT_TRUE(history.MenuEntries().isEmpty());
        EXPECT_EQ(history.Count(), 3);
    }
    // A stored depth of 0 must not be taken for a missing one, which would give 4. The end of the
    // list comes from the first missing index, so no count is stored beside it.
    TFileHistory next;
    EXPECT_EQ(next.Depth(), 0);
    EXPECT_FALSE(Stored(QStringLiteral("FileCount")).isValid());
}

TEST_F(RecentFilesTest, MenuCaptionsGiveTheirPathBack)
{
    struct Case {
        const char* caption;
        const char* path;
    };
    // A caption is "&", the number, two blanks and the path with its "&" doubled; later blanks
    // belong to the path. The last three lack a blank, the "&" or the number and give an empty
    // path.
    const Case cases[] = {
        {"&1  /p/a.tvr", "/p/a.tvr"},
        {"&12  /p/mit  zwei Blanks.tvr", "/p/mit  zwei Blanks.tvr"},
        {"&2  /p/Test <script> && Co&&&&.tvr", "/p/Test <script> & Co&&.tvr"},
        {"&3 /p/a.tvr", ""},
        {"3  /p/a.tvr", ""},
        {"&  /p/a.tvr", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFileHistory::PathFromCaption(QString::fromUtf8(c.caption)), QString::fromUtf8(c.path))
            << c.caption;
    // The position counts from 0 and the caption from 1, so 9 becomes "&10".
    EXPECT_EQ(TFileHistory::MenuCaption(9, QStringLiteral("/x.tvr")), QStringLiteral("&10  /x.tvr"));
    // A menu shows "&&" as "&" and underlines no letter for it.
    EXPECT_EQ(TFileHistory::MenuCaption(1, QStringLiteral("/p/Test <script> & Co&&.tvr")),
              QStringLiteral("&2  /p/Test <script> && Co&&&&.tvr"));
}

TEST_F(RecentFilesTest, TheInstalledHistoryTakesWhatProjectsAdd)
{
    AddToFileHistory(QStringLiteral("/nowhere.tvr")); // none installed: ignored
    TFileHistory history;
    SetFileHistory(&history);
    AddToFileHistory(QStringLiteral("/p/a.tvr"));
    EXPECT_EQ(history.First(), QStringLiteral("/p/a.tvr"));
    // The history is a local object and is taken out before it dies, so that a later
    // AddToFileHistory does not reach a destroyed one.
    SetFileHistory(nullptr);
}

} // namespace
