// The program's file dialog shows German labels as the user reads them (an
// ampersand only where it underlines the letter of a field's shortcut),
// German dates and sizes in columns that fit, and starts where the user's
// files are.

#include "platform/startfolder.h"
#include "platform/ui/qtui.h"
#include "platform/uiservices.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include <functional>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::ui;

TEST(FileDialog, LabelsShowNoAmpersandWithoutAField)
{
    TQtUi ui;
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "open");
        QStringList shown;
        // SaveFileName() and OpenFileName() block in the dialog's own event loop, so the check is
        // queued beforehand and runs once that loop turns. The reject() at its end closes the
        // dialog and lets the call return without a file.
        QTimer::singleShot(0, [&shown] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                // A label with a field turns "&n" into an underlined n.
                shown << (label->buddy() ? QString(label->text()).remove(QLatin1Char('&')) : label->text());
            }
            dialog->reject();
        });
        const FileDialogRequest request{QStringLiteral("Bericht"), QString(), QStringLiteral("PDF-Dateien (*.pdf)"),
                                        QStringLiteral("pdf")};
        const std::optional<QString> file = save ? ui.SaveFileName(request) : ui.OpenFileName(request);
        EXPECT_FALSE(file);
        EXPECT_TRUE(shown.contains(QStringLiteral("Suchen in:"))) << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Dateiname:"))) << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Dateityp:"))) << shown.join(QLatin1Char('|')).toStdString();
    }
}

namespace {

// The user interface of a program whose open project has its file in
// projectFolder (empty: none).
class TProjectUi final : public TQtUi {
public:
    explicit TProjectUi(QString projectFolder) : m_projectFolder(std::move(projectFolder)) {}

protected:
    QString ProjectFolder() const override { return m_projectFolder; }

private:
    QString m_projectFolder;
};

// Runs a dialog of TQtUi on the request; look sees it once it is up, and
// what it leaves open is cancelled.
std::optional<QString> RunDialog(bool save, const FileDialogRequest& request, const std::function<void(QFileDialog&)>& look,
                                 const QString& projectFolder = QString())
{
    TProjectUi ui(projectFolder);
    // look is captured by reference; it is still there when the timer fires because the dialog
    // call below returns only after the dialog has closed.
    QTimer::singleShot(0, [&look] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        look(*dialog);
        // A look that pressed Save has already closed the dialog, and its result must stay as it
        // is.
        if (dialog->isVisible())
            dialog->reject();
    });
    return save ? ui.SaveFileName(request) : ui.OpenFileName(request);
}

// The tree of the dialog's detail view once it lists the folder.
QTreeView* ListedView(QFileDialog& dialog, int rows)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return nullptr;
    // The file system model fills in from the background, so poll for up to about 5 seconds (500
    // times 10 ms). When the time runs out the view is returned all the same, and the caller's
    // cell checks then report the missing names.
    for (int i = 0; i < 500 && view->model()->rowCount(view->rootIndex()) < rows; ++i)
        QTest::qWait(10);
    // Gives events that follow the last row time to run before cells and column widths are read.
    QTest::qWait(50);
    return view;
}

// Looks the row up by the name shown in column 0. An unknown name yields a text that says so, with
// the name in it, so a failed comparison tells which entry was not listed.
QString Cell(const QTreeView& view, const QString& name, int column)
{
    const QAbstractItemModel& model = *view.model();
    for (int row = 0; row < model.rowCount(view.rootIndex()); ++row) {
        if (model.index(row, 0, view.rootIndex()).data().toString() == name)
            return model.index(row, column, view.rootIndex()).data().toString();
    }
    return QStringLiteral("<%1 fehlt>").arg(name);
}

// Gives each test a temporary folder with two subfolders. The folder last chosen in a dialog is
// remembered outside the dialog objects, so it is forgotten before and after each test; otherwise
// one test's choice could become the next one's start.
class FileDialogFolders : public ::testing::Test {
protected:
    FileDialogFolders()
    {
        QDir(m_root.Path()).mkpath(QStringLiteral("projekt"));
        QDir(m_root.Path()).mkpath(QStringLiteral("anderswo"));
        ForgetChosenFolder();
    }
    ~FileDialogFolders() override { ForgetChosenFolder(); }
    QString Folder(const char* name) const { return m_root.File(QString::fromLatin1(name)); }

    testsupport::TempFolder m_root;
};

} // namespace

TEST_F(FileDialogFolders, DialogsStartBesideTheProjectNeverInTheProgramFolder)
{
    // The project folder is passed with a trailing slash, yet the dialog has to report it without
    // one.
    const QString project = Folder("projekt") + QLatin1Char('/');
    // No wish starts in the project's folder with an empty name. A wish inside the program's
    // folder keeps its file name, index.html, but moves to the project's folder, and the wish in
    // anderswo is taken whole.
    const struct {
        QString wish;
        QString folder;
        QString name;
    } cases[] = {
        {QString(), Folder("projekt"), QString()},
        {QCoreApplication::applicationDirPath() + QStringLiteral("/index.html"), Folder("projekt"),
         QStringLiteral("index.html")},
        {Folder("anderswo") + QStringLiteral("/anlagen.csv"), Folder("anderswo"), QStringLiteral("anlagen.csv")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wish.toStdString());
        RunDialog(
            true, {QStringLiteral("Speichern unter"), c.wish, QString(), QString()},
            [&c](QFileDialog& dialog) {
                EXPECT_EQ(dialog.directory().absolutePath(), c.folder);
                EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), c.name);
            },
            project);
    }
}

TEST_F(FileDialogFolders, AFileChosenMakesItsFolderTheNextStart)
{
    const QString chosen = Folder("anderswo") + QStringLiteral("/bericht.pdf");
    const std::optional<QString> file =
        RunDialog(true, {QStringLiteral("Speichern unter"), QString(), QString(), QString()}, [&](QFileDialog& dialog) {
            // The user types the whole path and presses "Speichern".
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(chosen);
            // The click accepts the dialog, so RunDialog() finds it closed and does not cancel it.
            dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save)->click();
        });
    ASSERT_EQ(file, chosen);
    EXPECT_EQ(FileDialogStartFolder(QString()), Folder("anderswo"));
    // No project folder is passed and the request names no path, which leaves the remembered
    // folder as the start.
    RunDialog(false, {QStringLiteral("Öffnen"), QString(), QString(), QString()}, [this](QFileDialog& dialog) {
        EXPECT_EQ(dialog.directory().absolutePath(), Folder("anderswo"));
    });
}

TEST_F(FileDialogFolders, TheListShowsGermanDatesAndSizesInColumnsThatFit)
{
    QTranslator german;
    // The German Qt texts may not be installed; the check for Verzeichnis depends on them and is
    // then left out.
    const bool translated = LoadGermanQtTexts(german) && QCoreApplication::installTranslator(&german);
    QDir(Folder("projekt")).mkdir(QStringLiteral("Unterordner"));
    {
        QFile file(Folder("projekt") + QStringLiteral("/plan.tvr"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 6 letters and 1530 zero bytes make 1536 bytes, which is 1.5 times 1024 and shows as 1,5
        // kB.
        file.write(QByteArray("TIVARO") + QByteArray(1530, '\0'));
        // Bytes still in the buffer would be written on closing and set a new modification time
        // over the one given next.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 17), QTime(9, 5)), QFileDevice::FileModificationTime));
    }
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "open");
        RunDialog(save, {QStringLiteral("Datei"), QString(), QString(), QString()}, [&](QFileDialog& dialog) {
            QTreeView* view = ListedView(dialog, 2);
            ASSERT_TRUE(view);
            EXPECT_EQ(Cell(*view, QStringLiteral("plan.tvr"), 3), QStringLiteral("17.12.2026 09:05"));
            EXPECT_EQ(Cell(*view, QStringLiteral("plan.tvr"), 1), QStringLiteral("1,5 kB"));
            // A kind the desktop does not know goes by its extension.
            EXPECT_EQ(Cell(*view, QStringLiteral("plan.tvr"), 2), QStringLiteral("TVR-Datei"));
            if (translated)
                EXPECT_EQ(Cell(*view, QStringLiteral("Unterordner"), 2), QStringLiteral("Verzeichnis"));
            // Every header and text whole, the list without a sideways
            // scroll bar at the dialog's first size.
            const QHeaderView* header = view->header();
            // Columns 1 to 3 are size, kind and date, as the cells read above show; the name in
            // column 0 is not held to its full width.
            for (int column = 1; column <= 3; ++column) {
                EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
                // QTreeView makes sizeHintForColumn() protected, while it is public in
                // QAbstractItemView, hence the cast.
                EXPECT_GE(header->sectionSize(column), static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column))
                    << column;
            }
            EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
        }, Folder("projekt"));
    }
    // Installed for the whole application, so it is taken out again before later tests run.
    QCoreApplication::removeTranslator(&german);
}
