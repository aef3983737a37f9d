/*
 * Keeps a report as one ordered list of owned objects and turns that list into a packed report
 * file and back. The methods that edit the list or the page settings raise public flags when they
 * change something, and no method here lowers them again. Saving numbers the objects by their
 * place in the list, writes them as loose members into a temporary folder and packs that folder's
 * files into the target. Loading and appending both go through one reader that builds a separate
 * list, so the report itself is touched only after the last check has passed.
 */
#include "output/printpreview.h"

#include "model/archive.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/leftovers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace output {

using platform::BinaryReader;
using platform::BinaryWriter;
using platform::EInOutError;

namespace {

// NestedName(0) would give this same name; object numbers therefore have to start at 1.
const QString kDirectoryName = QStringLiteral("~~0.SAV");

QString StreamName(int n) { return QStringLiteral("~~~%1.SAV").arg(n); }
QString NestedName(int n) { return QStringLiteral("~~%1.SAV").arg(n); }

// Decides the member layout for both saving and reading: true means a nested archive "~~n.SAV",
// false a bare stream "~~~n.SAV". Changing the answer for a kind makes existing report files with
// that kind unreadable.
bool HasSideFile(std::uint8_t kind)
{
    return kind == KindBitmap || kind == KindMetaFile || kind == KindGrafic || kind == KindText;
}

QString NotAReportText(const QString& fileName)
{
    return QStringLiteral("Die Datei \"%1\" ist keine gültige Berichtsdatei.").arg(QFileInfo(fileName).fileName());
}

// Creating a folder and sweeping up stale ones must use the same prefix, or leftovers would not be
// found again.
const QString kFolderPrefix = QStringLiteral("tvr-report");

// A private folder that goes with the scope; a folder that cannot be made
// ends the command. Every member written into it is named "~~...", which
// tells the folders of killed processes from other programs' ones.
std::unique_ptr<QTemporaryDir> PrivateFolder()
{
    auto dir = platform::MakePrivateTempFolder(kFolderPrefix);
    if (!dir)
        throw EInOutError(QStringLiteral("Es konnte kein temporärer Ordner angelegt werden."));
    return dir;
}

// The folder of a report file read or written, once what killed processes
// left in the temporary folder is gone.
std::unique_ptr<QTemporaryDir> ReportFolder()
{
    // The sweep runs before the new folder exists, so it cannot meet the folder of this command.
    // Nested folders come from PrivateFolder directly and do not repeat it.
    platform::RemoveStaleTempFolders(kFolderPrefix, u"~~");
    return PrivateFolder();
}

// Every file in an unpacked folder must carry one of the expected names.
void CheckMembers(const QString& folder, const QRegularExpression& expected, const QString& fileName)
{
    // Hidden and system entries and subfolders have to be listed explicitly, otherwise an
    // unexpected one would pass unnoticed.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs
                                                     | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!expected.match(name).hasMatch())
            throw EInOutError(NotAReportText(fileName));
    }
}

QByteArray Stream(const TPreviewObject& object)
{
    QByteArray bytes;
    BinaryWriter out(bytes);
    object.WriteToStream(out);
    return bytes;
}

// path is the unpacked member to read; fileName is the report the user chose and serves only for
// the error text.
void ReadStream(TPreviewObject& object, const QString& path, const QString& fileName)
{
    if (!QFileInfo::exists(path))
        throw EInOutError(NotAReportText(fileName));
    BinaryReader in(platform::ReadFileBytes(path));
    object.ReadFromStream(in);
}

} // namespace

TPrintPreview::TPrintPreview()
{
    m_objects.push_back(MakeObject(KindPage));
    m_objects.push_back(MakeObject(KindHeader));
    m_objects.push_back(MakeObject(KindFooter));
}

TPrintPreview::~TPrintPreview() = default;

int TPrintPreview::IndexOfObject(const TPreviewObject* object) const
{
    for (std::size_t i = 0; i < m_objects.size(); ++i) {
        if (m_objects[i].get() == object)
            return int(i);
    }
    return -1;
}

// The list keeps ownership. The pointer survives additions, because the vector moves only its
// unique_ptrs, but it ends with DeleteObject or LoadReport.
TPreviewObject* TPrintPreview::GetObject(int index) const
{
    if (index < 0 || index >= ObjectCount())
        return nullptr;
    return m_objects[std::size_t(index)].get();
}

// A report always holds one of each fixed object; a loaded one replaces the
// list whole, and AddReport never adds them.
TPageObject& TPrintPreview::Page() const
{
    // The cast rests on the kind alone, so MakeObject must return a TPageObject for KindPage.
    for (const auto& object : m_objects) {
        if (object->Kind() == KindPage)
            return static_cast<TPageObject&>(*object);
    }
    throw std::logic_error("report without page object");
}

THeaderFooter& TPrintPreview::Header() const
{
    for (const auto& object : m_objects) {
        if (object->Kind() == KindHeader)
            return static_cast<THeaderFooter&>(*object);
    }
    throw std::logic_error("report without header");
}

THeaderFooter& TPrintPreview::Footer() const
{
    for (const auto& object : m_objects) {
        if (object->Kind() == KindFooter)
            return static_cast<THeaderFooter&>(*object);
    }
    throw std::logic_error("report without footer");
}

TPreviewObject* TPrintPreview::AddObject(std::uint8_t kind, const QString& caption)
{
    // Page, header and footer have kinds above KindGrafic, so this test also keeps a second one of
    // them out of the list.
    if (kind > KindGrafic)
        return nullptr;
    std::unique_ptr<TPreviewObject> object = MakeObject(kind);
    if (kind == KindTable)
        static_cast<TTablePreview&>(*object).title.text = caption;
    m_objects.push_back(std::move(object));
    PageLayoutChanged = true;
    return m_objects.back().get();
}

TImagePreview* TPrintPreview::AddPicture(std::uint8_t kind, const QByteArray& bytes, const QString& extension)
{
    // Both checks come before AddObject, so a refused picture leaves neither an empty object in
    // the list nor a raised flag.
    if (kind != KindBitmap && kind != KindMetaFile && kind != KindGrafic)
        return nullptr;
    if (!TImagePreview::IsPictureExtension(extension))
        return nullptr;
    auto* picture = static_cast<TImagePreview*>(AddObject(kind));
    picture->picture = bytes;
    picture->extension = extension;
    return picture;
}

void TPrintPreview::AddTableCell(TPreviewObject* object, int row, const TTableCell& cell)
{
    // A table that belongs to another report is ignored; the kind test is what makes the cast
    // below valid.
    if (!object || object->Kind() != KindTable || IndexOfObject(object) < 0)
        return;
    static_cast<TTablePreview*>(object)->AddCell(row, cell);
}

bool TPrintPreview::DeleteObject(int index)
{
    TPreviewObject* object = GetObject(index);
    if (!object || object->IsFixed())
        return false;
    // Objects behind the deleted one move down by one index, so indexes held by a caller must be
    // looked up again.
    m_objects.erase(m_objects.begin() + index);
    ObjectDeleted = true;
    return true;
}

bool TPrintPreview::SetPageSettings(const TPageSettings& settings)
{
    if (settings == m_settings)
        return false;
    // Compares with the old settings and therefore has to run before they are overwritten below. A
    // change of margins or printer alone does not count as a new format.
    if (settings.PaperSize != m_settings.PaperSize || settings.Orientation != m_settings.Orientation) {
        PageFormatChanged = true;
        // Tables and texts take the full width of the new page.
        for (const auto& object : m_objects) {
            if (object->Kind() == KindTable)
                static_cast<TTablePreview&>(*object).width = 0;
            else if (object->Kind() == KindText)
                static_cast<TTextPreview&>(*object).width = 0;
        }
    }
    m_settings = settings;
    TPageObject& page = Page();
    page.SetLeftMargin(settings.LeftMargin);
    page.SetRightMargin(settings.RightMargin);
    page.SetSpaceBefore(settings.TopMargin);
    page.SetBottomMargin(settings.BottomMargin);
    page.SetOrientation(settings.Orientation);
    return true;
}

// ------------------------------------------------------------ report files

void TPrintPreview::SaveReport(const QString& fileName) const
{
    // The folder lives as long as dir, so dir must stay in scope until the last PackArchive; an
    // exception on the way removes it as well.
    const auto dir = ReportFolder();
    const QString folder = platform::WithTrailingSeparator(dir->path());
    QByteArray directory;
    BinaryWriter index(directory);
    index.WriteI32(std::int32_t(m_objects.size()));
    QStringList members;
    int n = 0;
    for (const auto& object : m_objects) {
        ++n;
        // Numbers follow the current list order and replace those from an earlier load or save.
        // With page, header, footer and one bitmap the members are "~~~1.SAV", "~~~2.SAV",
        // "~~~3.SAV" and "~~4.SAV", and the directory takes 4 + 4 = 8 bytes.
        object->fileNumber = n;
        index.WriteU8(object->Kind());
        platform::WriteFileBytes(folder + StreamName(n), Stream(*object), platform::FileSync::None);
        if (!HasSideFile(object->Kind())) {
            members << folder + StreamName(n);
            continue;
        }
        const QString side = folder + QStringLiteral("~~~%1").arg(n) + object->SideExtension();
        platform::WriteFileBytes(side, object->SideData(), platform::FileSync::None);
        // Stream and side file are erased once packed, leaving just the nested archive. Syncing is
        // skipped because these files are discarded with the folder.
        if (!model::PackArchive({folder + StreamName(n), side}, folder + NestedName(n),
                                {.eraseSources = true, .syncToDisk = false}))
            throw EInOutError(QStringLiteral("Der Bericht konnte nicht gespeichert werden."));
        members << folder + NestedName(n);
    }
    platform::WriteFileBytes(folder + kDirectoryName, directory, platform::FileSync::None);
    members << folder + kDirectoryName;
    // The archive is written beside the target and replaces it only when
    // complete; a failed save leaves the previous report file.
    if (!model::PackArchive(members, fileName, {.compress = true}))
        throw EInOutError(QStringLiteral("Der Bericht konnte nicht gespeichert werden: zu viele Objekte."));
}

std::vector<std::unique_ptr<TPreviewObject>> TPrintPreview::ReadReportFile(const QString& fileName) const
{
    const auto dir = ReportFolder();
    const QString folder = platform::WithTrailingSeparator(dir->path());
    if (!QFileInfo(fileName).isFile())
        throw EInOutError(QStringLiteral("Die Berichtsdatei \"%1\" wurde nicht gefunden.").arg(fileName));
    if (model::UnpackArchive(fileName, dir->path(), {.syncToDisk = false}) != model::UnpackResult::Ok)
        throw EInOutError(NotAReportText(fileName));
    // Numbers run from 1 to 999 without leading zeros: "~~7.SAV" and "~~~120.SAV" pass, "~~~0.SAV"
    // and "~~1000.SAV" make the whole file invalid.
    static const QRegularExpression outer(QStringLiteral("^(~~0\\.SAV|~~~?[1-9][0-9]{0,2}\\.SAV)$"));
    CheckMembers(dir->path(), outer, fileName);

    std::vector<std::unique_ptr<TPreviewObject>> objects;
    try {
        BinaryReader index(platform::ReadFileBytes(folder + kDirectoryName));
        const std::int32_t count = index.ReadCount(model::kArchiveMaxEntries);
        // Each round consumes one kind byte, also for an unknown kind: if the third is unknown,
        // the fourth object still reads "~~~4.SAV" or "~~4.SAV".
        for (int n = 1; n <= count; ++n) {
            const std::uint8_t kind = index.ReadU8();
            std::unique_ptr<TPreviewObject> object = MakeObject(kind);
            if (!object)
                continue; // unknown kinds are skipped; the numbering counts them
            object->fileNumber = n;
            if (!HasSideFile(kind)) {
                ReadStream(*object, folder + StreamName(n), fileName);
            } else {
                // Each nested archive goes into a fresh folder of its own, so
                // that a member it lacks is never taken from another one.
                const auto inner = PrivateFolder();
                const QString innerFolder = platform::WithTrailingSeparator(inner->path());
                if (model::UnpackArchive(folder + NestedName(n), inner->path(), {.syncToDisk = false})
                    != model::UnpackResult::Ok)
                    throw EInOutError(NotAReportText(fileName));
                // Built anew for each object because the number is part of it: for n = 5
                // "~~~5.PNG" passes and "~~~6.PNG" does not.
                const QRegularExpression expected(
                    QStringLiteral("^~~~%1\\.(SAV|BMP|EMF|WMF|SVG|PNG|JPG|RTF)$").arg(n));
                CheckMembers(inner->path(), expected, fileName);
                // The stream is read first, so that the object is filled before it is asked for
                // its side extension. A missing side file is no error; the object then stays
                // without side data.
                ReadStream(*object, innerFolder + StreamName(n), fileName);
                const QString side = innerFolder + QStringLiteral("~~~%1").arg(n) + object->SideExtension();
                if (QFileInfo::exists(side))
                    object->SetSideData(platform::ReadFileBytes(side));
            }
            object->ClearChanged();
            objects.push_back(std::move(object));
        }
    } catch (const EInOutError&) {
        throw EInOutError(NotAReportText(fileName));
    }
    // Duplicates of a fixed object are refused, since Page, Header and Footer would find only the
    // first. A missing one is accepted here and left to the caller.
    int pages = 0, headers = 0, footers = 0;
    for (const auto& object : objects) {
        pages += object->Kind() == KindPage;
        headers += object->Kind() == KindHeader;
        footers += object->Kind() == KindFooter;
    }
    if (pages > 1 || headers > 1 || footers > 1)
        throw EInOutError(NotAReportText(fileName));
    return objects;
}

void TPrintPreview::LoadReport(const QString& fileName)
{
    std::vector<std::unique_ptr<TPreviewObject>> objects = ReadReportFile(fileName);
    // A file without one of the fixed objects gets a fresh one, so that
    // every report keeps its page, header and footer.
    auto has = [&objects](std::uint8_t kind) {
        for (const auto& object : objects) {
            if (object->Kind() == kind)
                return true;
        }
        return false;
    };
    // Inserting at the front in reverse order gives page, header, footer: a file with one table
    // grows to footer, table, then header, footer, table, then page, header, footer, table.
    for (std::uint8_t kind : {KindFooter, KindHeader, KindPage}) {
        if (!has(kind))
            objects.insert(objects.begin(), MakeObject(kind));
    }
    // Page() searches m_objects, so the new list must be in place before the settings are taken
    // from it. Paper size and printer index keep their previous values.
    m_objects = std::move(objects);
    const TPageObject& page = Page();
    m_settings.LeftMargin = page.LeftMargin();
    m_settings.TopMargin = page.TopMargin();
    m_settings.RightMargin = page.RightMargin();
    m_settings.BottomMargin = page.BottomMargin();
    m_settings.Orientation = page.Orientation();
    PageLayoutChanged = true;
}

void TPrintPreview::AddReport(const QString& fileName)
{
    std::vector<std::unique_ptr<TPreviewObject>> objects = ReadReportFile(fileName);
    for (auto& object : objects) {
        // Fixed objects stay behind in the local list and are destroyed with it. The appended ones
        // keep their order and carry the file numbers of their source until the next save
        // renumbers them.
        if (!object->IsFixed())
            m_objects.push_back(std::move(object));
    }
    PageLayoutChanged = true;
}

} // namespace output
