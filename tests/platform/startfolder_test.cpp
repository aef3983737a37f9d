// Where file dialogs start: beside the open project's file, else where the
// user chose a file last, else in the documents folder; a caller's own
// folder is kept unless it is gone or the program's own folder.

#include "platform/startfolder.h"

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class StartFolderTest : public ::testing::Test {
protected:
    StartFolderTest()
    {
        QDir(m_root.Path()).mkpath(QStringLiteral("projekt"));
        QDir(m_root.Path()).mkpath(QStringLiteral("zuletzt"));
        QDir(m_root.Path()).mkpath(QStringLiteral("export"));
        ForgetChosenFolder();
    }
    ~StartFolderTest() override { ForgetChosenFolder(); }
    QString Folder(const char* name) const { return m_root.File(QString::fromLatin1(name)); }

    testsupport::TempFolder m_root;
};

TEST_F(StartFolderTest, ProjectFolderThenLastChosenThenDocuments)
{
    QString project;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(FileDialogStartFolder(project), QDir(documents).exists() ? QDir::cleanPath(documents) : QDir::homePath());

    NoteChosenFile(Folder("zuletzt") + QStringLiteral("/bericht.pdf"));
    EXPECT_EQ(FileDialogStartFolder(project), Folder("zuletzt"));

    project = Folder("projekt") + QLatin1Char('/');
    EXPECT_EQ(FileDialogStartFolder(project), Folder("projekt"));

    // A project folder that went away, or the program's own, gives way.
    project = Folder("weg");
    EXPECT_EQ(FileDialogStartFolder(project), Folder("zuletzt"));
    project = QCoreApplication::applicationDirPath();
    EXPECT_EQ(FileDialogStartFolder(project), Folder("zuletzt"));
}

TEST_F(StartFolderTest, CallersWishIsKeptWhereItsFolderIsTheUsers)
{
    const QString project = Folder("projekt") + QLatin1Char('/');
    const QString program = QCoreApplication::applicationDirPath();
    const struct {
        QString wish;
        QString start;
    } cases[] = {
        {QString(), Folder("projekt")},
        {QStringLiteral("Unbenannt.tvr"), Folder("projekt") + QStringLiteral("/Unbenannt.tvr")},
        {Folder("export"), Folder("export")},
        {Folder("export") + QStringLiteral("/anlagen.csv"), Folder("export") + QStringLiteral("/anlagen.csv")},
        {Folder("weg") + QStringLiteral("/anlagen.csv"), Folder("projekt") + QStringLiteral("/anlagen.csv")},
        {program, Folder("projekt")},
        {program + QStringLiteral("/index.html"), Folder("projekt") + QStringLiteral("/index.html")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileDialogStartPath(c.wish, project), c.start) << c.wish.toStdString();
}

} // namespace
