// The results-layer part of copying a variant into the current one: the
// request of the dialog, the read-only copies of another variant's time
// courses, and the replacement of the current slot's folder.

#include "calc/vari.h"

#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/timedynamics.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace calc {

using platform::EInOutError;

// ---------------------------------------------------------------- request

int TVariCopyRequest::PeriodMode() const
{
    // Tested in this order so that an empty list, whose count is also 0, gives 0 and not 2. With
    // 12 periods, 12 chosen give 0, 5 give 1 and none gives 2.
    const auto chosen = std::count(periods.begin(), periods.end(), true);
    if (periods.empty() || chosen == std::ptrdiff_t(periods.size()))
        return 0;
    return chosen == 0 ? 2 : 1;
}

// The period is an index from 0. Anything outside the list reads as not chosen, so with an empty
// list the answer is false for every period although PeriodMode gives 0.
bool TVariCopyRequest::IsPeriodChosen(int period) const
{
    return period >= 0 && std::size_t(period) < periods.size() && periods[std::size_t(period)];
}

int TVariCopyRequest::SourceEntry() const
{
    // Turns a position among the used variants into an index into names. With entryPositions {0,
    // 2}, source position 2 gives entry 1; -1 is never entered as a position and so gives -1.
    const auto it = std::find(entryPositions.begin(), entryPositions.end(), sourcePosition);
    return it == entryPositions.end() ? -1 : int(it - entryPositions.begin());
}

TVariCopyRequest TVari::MakeCopyRequest(const QStringList& periodCaptions) const
{
    TVariCopyRequest request;
    request.currentName = m_slots[std::size_t(m_currentSlot)].VariName;
    // Counts used slots, the numbering IndexToNumber expects. With slots 0, 1 and 3 used and slot
    // 1 current, the entries get positions 0 and 2.
    int position = 0;
    for (const TVariObject& slot : m_slots) {
        if (!slot.IsUsed())
            continue;
        if (slot.SlotNumber != m_currentSlot) {
            request.names << slot.VariName;
            request.entryPositions.push_back(position);
        }
        // Advances for the current variant too, although it gets no entry; otherwise the positions
        // after it would be one too low.
        ++position;
    }
    request.sourcePosition = request.entryPositions.empty() ? -1 : request.entryPositions.front();
    request.periodCaptions = periodCaptions;
    request.periods.assign(std::size_t(periodCaptions.size()), true);
    return request;
}

// ----------------------------------------------------------- source store

TVariSourceStore::TVariSourceStore(platform::db::Database& base, const QString& slotFolder, const QString& tableName,
                                   const std::shared_ptr<model::TDimensionList>& dimensions, int periodCount)
{
    // Beside the slot folders, in the private working folder.
    QDir work(slotFolder);
    work.cdUp();
    // The X's are replaced by a unique ending, so stores that exist at the same time get separate
    // folders.
    QTemporaryDir folder(work.absolutePath() + QStringLiteral("/VARIKOPIE_XXXXXX"));
    if (!folder.isValid())
        throw EInOutError(QStringLiteral("Der Zwischenordner für das Kopieren der Variante konnte nicht angelegt werden."));
    // The QTemporaryDir is local and would delete the folder when the constructor returns, while
    // the cube still works in it. From here on the catch block or the destructor removes it.
    folder.setAutoRemove(false);
    m_folder = folder.path() + QLatin1Char('/');

    try {
        model::TAleaSetup setup;
        setup.base = &base;
        setup.tableName = tableName;
        setup.folder = m_folder;
        setup.dimensions = dimensions;
        setup.cellType = model::kCellObject;
        setup.objectClass = std::make_unique<model::TAleaZD>(periodCount);
        setup.defaultValue = std::make_unique<model::TAleaZD>(periodCount);
        setup.capacity = 200;
        m_cube = std::make_unique<model::TAlea>(std::move(setup));

        // The cube's archive name lies in the private folder. Only its file part is looked up in
        // the slot folder, so the copy lands exactly where the cube reads it.
        const QString archive = m_cube->GetArchiveName();
        const QString source = QDir(slotFolder).filePath(QFileInfo(archive).fileName());
        if (QFileInfo::exists(source)) {
            if (!QFile::copy(source, archive))
                throw EInOutError(QStringLiteral("Die Datei \"") + QDir::toNativeSeparators(source)
                                  + QStringLiteral("\" konnte nicht gelesen werden."));
            m_cube->LoadFromArchive(false);
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the folder is removed here. The
        // cube goes first because its files lie in that folder.
        m_cube.reset();
        QDir(m_folder).removeRecursively();
        throw;
    }
}

TVariSourceStore::~TVariSourceStore()
{
    m_cube.reset();
    QDir(m_folder).removeRecursively();
}

std::unique_ptr<model::TZD> TVariSourceStore::Course(const std::vector<std::int32_t>& coordinate)
{
    // A cell that is missing or not a TAleaZD fails the cast and gives nullptr. Otherwise the
    // caller owns the returned clone.
    model::TAleaObjectRef cell(m_cube->GetObject(model::TCoordinateView(coordinate.data(), coordinate.size()), false));
    const auto* zd = dynamic_cast<const model::TAleaZD*>(cell.get());
    return zd ? zd->CloneZD() : nullptr;
}

void VisitCourses(model::TAlea& cube, const std::function<void(const model::TZD&)>& visit)
{
    cube.VisitCells([&visit](const model::TAleaObject& cell) {
        // Cells of another object class are passed over without a call.
        if (const auto* zd = dynamic_cast<const model::TAleaZD*>(&cell))
            visit(zd->ZD());
    });
}

void TVariSourceStore::VisitCourses(const std::function<void(const model::TZD&)>& visit)
{
    // The qualification is needed: inside the class the unqualified name finds only this
    // one-parameter member, which hides the free function.
    calc::VisitCourses(*m_cube, visit);
}

// ------------------------------------------------------ folder replacement

namespace {

QString WithoutSlash(QString path)
{
    // GetSlotDir ends in a slash. Without stripping it, appending ".neu" would name an entry
    // inside "VARI_1/" instead of the sibling folder "VARI_1.neu".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

void TVari::ReplaceWithSlot(int sourceSlot)
{
    // An invalid slot, the current slot itself or a store without a working folder is ignored
    // without an error.
    if (sourceSlot < 0 || sourceSlot >= kVariSlotCount || sourceSlot == m_currentSlot || Detached())
        return;
    // Puts the edits in memory on disk first, since a failed copy brings the variant back by
    // loading this folder.
    SaveVariant(nullptr);
    // No table may stay open in a folder that is moved away.
    for (const Cube& cube : m_cubes)
        cube.cube->CloseTable();

    const QString target = WithoutSlash(GetSlotDir(m_currentSlot));
    const QString fresh = target + QStringLiteral(".neu");
    const QString old = target + QStringLiteral(".alt");
    // Always ends by throwing, so the code after a call to it relies on the step having succeeded.
    const auto fail = [&](const QString& text) {
        QDir(fresh).removeRecursively();
        // Saving wrote the cubes' overflow into the archives and erased the
        // tables: the variant comes back from its intact folder.
        LoadVariant(m_currentSlot, nullptr);
        throw EInOutError(text + QStringLiteral("\r\nDie aktuelle Variante bleibt unverändert."));
    };
    // Remains of an interrupted run would get in the way: QFile::copy does not overwrite an
    // existing file, and a rename onto an existing folder fails.
    QDir(fresh).removeRecursively();
    QDir(old).removeRecursively();
    if (!QDir().mkpath(fresh))
        fail(QStringLiteral("Der Ordner \"") + QDir::toNativeSeparators(fresh)
             + QStringLiteral("\" konnte nicht angelegt werden."));
    // The source's own slot archive is no file of the copy.
    const QString ownArchive = QString::number(sourceSlot) + QStringLiteral(".VAR");
    const QDir source(GetSlotDir(sourceSlot));
    for (const QFileInfo& info : source.entryInfoList(QDir::Files | QDir::Hidden)) {
        // For source slot 2 this skips "2.VAR"; the other files directly in the folder, hidden
        // ones included, are copied.
        if (info.fileName() == ownArchive)
            continue;
        if (!QFile::copy(info.absoluteFilePath(), fresh + QLatin1Char('/') + info.fileName()))
            fail(QStringLiteral("Die Datei \"") + QDir::toNativeSeparators(info.absoluteFilePath())
                 + QStringLiteral("\" konnte nicht kopiert werden."));
    }
    // The complete copy takes the folder's place; the old folder goes last.
    if (QFileInfo::exists(target) && !QDir().rename(target, old))
        fail(QStringLiteral("Der Ordner \"") + QDir::toNativeSeparators(target)
             + QStringLiteral("\" konnte nicht ersetzt werden."));
    // At this moment the slot has no folder under its own name. If the rename fails, the old
    // folder must be moved back before fail, which loads the variant from it.
    if (!QDir().rename(fresh, target)) {
        QDir().rename(old, target);
        fail(QStringLiteral("Der Ordner \"") + QDir::toNativeSeparators(target)
             + QStringLiteral("\" konnte nicht ersetzt werden."));
    }
    QDir(old).removeRecursively();
    // The copied files keep the format of the source slot, so its version must be taken over
    // before LoadVariant reads them.
    m_fileVersion[std::size_t(m_currentSlot)] = m_fileVersion[std::size_t(sourceSlot)];
    LoadVariant(m_currentSlot, nullptr);
}

} // namespace calc
