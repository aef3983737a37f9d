#include "platform/ui/filedialogs.h"

#include "platform/numberformat.h"
#include "platform/startfolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace platform::ui {

namespace {

// The columns of Qt's file list.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;
// A type text wider than this is cut rather than crowd the names out.
constexpr int kWidestTypeColumn = 260;
constexpr int kWidestSidebar = 220;

// A file of a kind the desktop does not know (the program's own ".tvr")
// is named by its extension, "TVR-Datei", not "unknown".
QString FileTypeText(const QFileSystemModel& files, const QModelIndex& index)
{
    static const QString unknown =
        QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream")).comment();
    const QString type = files.type(index);
    if (type != unknown || files.isDir(index))
        return type;
    const QString suffix = files.fileInfo(index).suffix().toUpper();
    return suffix.isEmpty() ? QStringLiteral("Datei") : suffix + QStringLiteral("-Datei");
}

// Qt's file list writes sizes and dates in the machine's locale; the
// program's are German whatever the machine's. Everything else, sorting
// included, stays the file system model's.
class TGermanFileList final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case kSizeColumn:
            return files->isDir(source) ? QString()
                                        : GermanLocale().formattedDataSize(files->size(source), 1,
                                                                           QLocale::DataSizeTraditionalFormat);
        case kTypeColumn:
            return FileTypeText(*files, source);
        case kDateColumn:
            return FileDateText(files->lastModified(source));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

int TextWidth(const QFontMetrics& metrics, const QStringList& texts)
{
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}

// Qt sizes the columns for short English texts ("mp3Folder"); the German
// headers and texts need more.
void FitColumns(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->model())
        return;
    QHeaderView* header = view->header();
    const QFontMetrics rows(view->font());
    // Room for the cell margins.
    const int cellPad = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 12;
    const QString folderType = QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "Match Windows Explorer");
    const QString fileType = QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg(QStringLiteral("html"));
    const struct {
        int column;
        QStringList samples;
    } columns[] = {
        {kSizeColumn, {GermanLocale().formattedDataSize(qint64(999.9 * 1024 * 1024), 1, QLocale::DataSizeTraditionalFormat)}},
        {kTypeColumn, {folderType, fileType}},
        {kDateColumn, {FileDateText(QDateTime(QDate(2026, 12, 31), QTime(23, 59)))}},
    };
    for (const auto& column : columns)
        header->resizeSection(column.column, std::max(header->sectionSizeHint(column.column),
                                                      TextWidth(rows, column.samples) + cellPad));
    // The types of the folder shown (a document's kind may be a long text).
    if (auto* files = dialog.findChild<QFileSystemModel*>()) {
        QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view, header] {
            const int wanted =
                std::min(static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(kTypeColumn), kWidestTypeColumn);
            if (wanted > header->sectionSize(kTypeColumn))
                header->resizeSection(kTypeColumn, wanted);
        });
    }
    // The dialog is as wide as its list with every column whole.
    int listWidth = 0;
    for (int column = kNameColumn; column <= kDateColumn; ++column)
        listWidth += header->sectionSize(column);
    // The places beside the list show their names whole.
    int sideWidth = 0;
    auto* sidebar = dialog.findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (sidebar && splitter && splitter->count() == 2 && sidebar->isVisibleTo(&dialog)) {
        sideWidth = std::min(sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + 8, kWidestSidebar);
        sideWidth = std::max(sideWidth, splitter->sizes().constFirst());
        splitter->setSizes({sideWidth, listWidth});
    }
    const int wanted = listWidth + sideWidth + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 100;
    if (dialog.width() < wanted)
        dialog.resize(wanted, std::max(dialog.height(), 440));
}

} // namespace

QString FileDateText(const QDateTime& time)
{
    return time.isValid() ? GermanLocale().toString(time, QStringLiteral("dd.MM.yyyy HH:mm")) : QString();
}

void PrepareFileDialog(QFileDialog& dialog, bool save)
{
    // Qt's own dialog, so that its texts are German on every desktop, it can
    // take a panel and tests can drive it.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The callers ask before they overwrite, in their own words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setLocale(GermanLocale());
    // Only the file name's label has a field of its own: the others would
    // show an ampersand instead of underlining a letter.
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Datei&name:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
    dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("&Speichern") : QStringLiteral("Ö&ffnen"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
    dialog.setProxyModel(new TGermanFileList(&dialog));
    FitColumns(dialog);
    QObject::connect(&dialog, &QFileDialog::filesSelected, &dialog, [](const QStringList& files) {
        if (!files.isEmpty())
            NoteChosenFile(files.constFirst());
    });
}

QString StartFileDialogAt(QFileDialog& dialog, const QString& requested, const QString& projectFolder)
{
    const QString start = FileDialogStartPath(requested, projectFolder);
    const QFileInfo info(start);
    if (info.isDir()) {
        dialog.setDirectory(start);
    } else {
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    return start;
}

} // namespace platform::ui
