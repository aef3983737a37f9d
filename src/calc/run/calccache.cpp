// The result cache of the report registry: the calculated reports and their
// windows, saved beside the project file and read back when the project
// opens (the layout is told in calctable.h).

#include "calc/run/calctable.h"

#include "calc/babcube.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/run/reportwindows.h"
#include "calc/run/tableobjects.h"
#include "model/archive.h"
#include "model/stagedload.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/filedigest.h"
#include "platform/files.h"
#include "platform/plainfile.h"
#include "platform/replacefile.h"
#include "platform/streamparts.h"
#include "structure/planmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>

#include <future>
#include <system_error>

#include <unistd.h>

namespace calc {

namespace {

const QString kCacheExtension = QStringLiteral("cal");
const QString kInfoName = QStringLiteral("INFO.CAT");
const QString kValuesName = QStringLiteral("VALUES.CAT");
constexpr int kFingerprintSize = 32;
constexpr int kInfoSize = 2 + kFingerprintSize;
// Flag bits a table object may carry in the cache; bit 2 (destroying) never
// travels.
constexpr std::uint8_t kStoredFlags =
    TTableObject::kLayoutBuilt | TTableObject::kCalculated | TTableObject::kReuseNewest;

[[noreturn]] void RaiseReadError()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

// The state of the cache's name before a save: a plain file that is a cache
// (to be replaced or removed), or no file (to be made). Anything else there
// (another project's file, a link, a FIFO, a folder) is not this program's
// to touch: nothing.
std::optional<std::optional<platform::TFileStamp>> CacheBeforeSave(const QString& cache)
{
    switch (platform::EntryKindOf(cache)) {
    case platform::TEntryKind::Missing:
        return std::optional<platform::TFileStamp>();
    case platform::TEntryKind::PlainFile:
        if (TCalcTable::IsCacheFile(cache)) {
            if (std::optional<platform::TFileStamp> stamp = platform::FileStampOf(cache))
                return stamp;
        }
        break;
    case platform::TEntryKind::Other:
        break;
    }
    return std::nullopt;
}

// Removes the cache at its name while it is a plain file that is a cache.
bool RemoveCacheFile(const QString& cache)
{
    platform::TFileId id;
    return platform::EntryKindOf(cache, &id) == platform::TEntryKind::PlainFile && TCalcTable::IsCacheFile(cache)
           && platform::RemovePlainFile(cache, id);
}

// The caller's fingerprint, or the project file's own when none is given.
QByteArray FingerprintOf(const QString& projectFile, const std::function<QByteArray()>& fingerprint)
{
    return fingerprint ? fingerprint() : TCalcTable::CacheFingerprint(projectFile);
}

bool IsCubeReport(int number)
{
    return number == kReportBAB || number == kReportKostentraeger;
}

// What a cache holds for the project, read and checked in full; nothing of
// it has reached the registry yet.
struct TCacheContents {
    std::uint8_t calcKTWithUmlage = 1;
    bool valuesValid = false;
    std::array<TTableState, kTableCount> states;
    // The unpacked members, with the drill-down store's archive.
    std::unique_ptr<model::TStagedLoad> stage;
};

} // namespace

// ------------------------------------------------------------ table objects

void TTableObject::SaveToStream(platform::BinaryWriter& writer) const
{
    writer.WriteU8(std::uint8_t(m_flags & kStoredFlags));
    writer.WriteU8(m_number);
}

void TTableObject::ReadContents(platform::BinaryReader& reader, TTableState& state) const
{
    ReadWindows(reader, state);
}

void TTableObject::SaveWindows(platform::BinaryWriter& writer) const
{
    writer.WriteI32(std::int32_t(m_windows.size()));
    for (IReportWindow* window : m_windows)
        window->SaveToStream(writer);
}

void TTableObject::ReadWindows(platform::BinaryReader& reader, TTableState& state) const
{
    const std::int32_t count = reader.ReadI32();
    // Every window takes at least a byte.
    if (count < 0 || count > reader.Remaining())
        RaiseReadError();
    if (count == 0)
        return;
    // The numbers 17 and 18 have no windows of their own, and windows need
    // the user interface's factory to come back.
    IReportWindowFactory* factory = m_owner.WindowFactory();
    if (m_number >= kReportCount || !factory)
        RaiseReadError();
    for (std::int32_t i = 0; i < count; ++i) {
        IReportWindow* window = factory->ReadWindow(m_owner, m_number, reader);
        if (!window)
            RaiseReadError();
        state.windows.push_back(window);
        // A window must show what its report makes.
        bool fits = false;
        if (m_number == kReportBAB)
            fits = !window->Table() && dynamic_cast<TBABCube*>(window->Cube());
        else if (m_number == kReportKostentraeger)
            fits = !window->Table() && dynamic_cast<TKTCube*>(window->Cube());
        else
            fits = window->Table() && !window->Cube();
        if (!fits)
            RaiseReadError();
    }
}

void TKumuTable::SaveToStream(platform::BinaryWriter& writer) const
{
    TTableObject::SaveToStream(writer);
    writer.WriteU8(m_result ? 1 : 0);
    if (m_result)
        m_result->SaveToFile(writer);
    SaveWindows(writer);
}

void TKumuTable::ReadContents(platform::BinaryReader& reader, TTableState& state) const
{
    const std::uint8_t hasResult = reader.ReadU8();
    if (hasResult > 1 || (hasResult && m_number >= kReportCount))
        RaiseReadError();
    if (hasResult)
        state.table = TKumuFeld::CreateFromFile(reader);
    ReadWindows(reader, state);
}

void TKumuTable::Restore(TTableState& state)
{
    RestoreState(state);
    m_result = std::move(state.table);
}

void TBABObject::SaveToStream(platform::BinaryWriter& writer) const
{
    TTableObject::SaveToStream(writer);
    writer.WriteU8(m_cube ? 1 : 0);
    if (m_cube)
        m_cube->SaveToStream(writer);
    SaveWindows(writer);
}

void TBABObject::ReadContents(platform::BinaryReader& reader, TTableState& state) const
{
    const std::uint8_t hasCube = reader.ReadU8();
    if (hasCube > 1)
        RaiseReadError();
    if (hasCube)
        state.cube = ReadCube(reader);
    ReadWindows(reader, state);
}

std::unique_ptr<TBAB_KT> TBABObject::ReadCube(platform::BinaryReader& reader) const
{
    return TBABCube::CreateFromStream(m_owner.Model().CubeStructure(), reader);
}

std::unique_ptr<TBAB_KT> TKTObject::ReadCube(platform::BinaryReader& reader) const
{
    return TKTCube::CreateFromStream(m_owner.Model().CubeStructure(), reader);
}

void TBABObject::Restore(TTableState& state)
{
    RestoreState(state);
    m_cube = std::move(state.cube);
}

// ------------------------------------------------------------ the registry

QString TCalcTable::ChangeFileExtension(const QString& extension, const QString& path)
{
    // Only the file name's dots count: "a.b/c" has no extension.
    const QString name = QFileInfo(path).fileName();
    const QString folder = path.left(path.size() - name.size());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= 0 ? name.left(dot + 1) : name + QLatin1Char('.');
    return folder + stem + extension;
}

QString TCalcTable::CacheFileOf(const QString& projectFile)
{
    // Only a name whose own extension is "cal" (in any case) comes back as
    // itself; on a disk that ignores case "x.CAL" is "x.cal" too.
    const QString cache = ChangeFileExtension(kCacheExtension, projectFile);
    return cache.compare(projectFile, Qt::CaseInsensitive) == 0 ? QString() : cache;
}

bool TCalcTable::IsCacheFile(const QString& path)
{
    // The head of a cache (model/archive.h): block 1 and block 2 empty
    // (length bytes at 0 and 256), the reserved byte at 512 where an
    // information record would put its mark, the entry count at 513, and
    // the first entry at 517: its length (21 + 8), compressed flag, offset,
    // sizes, the name's length 8 at 534 and the name at 538.
    constexpr int kHeadSize = 546;
    // Only a plain file: a link may lead to another project's cache, and a
    // FIFO would hold the open up for ever.
    const platform::TFileHandle file = platform::OpenPlainFile(path);
    QByteArray head(kHeadSize, Qt::Uninitialized);
    if (path.isEmpty() || !file || ::pread(file.Get(), head.data(), kHeadSize, 0) != kHeadSize)
        return false;
    const auto i32 = [&head](int at) { return qFromLittleEndian<std::int32_t>(head.constData() + at); };
    const std::int32_t count = i32(513);
    return head[0] == 0 && head[256] == 0 && head[512] == 0 && count >= 1 && count <= model::kArchiveMaxEntries
           && i32(517) == 21 + 8 && i32(534) == 8 && head.mid(538) == kInfoName.toLatin1();
}

QByteArray TCalcTable::CacheFingerprint(const QString& projectFile)
{
    return platform::Sha256OfFile(projectFile);
}

bool TCalcTable::HasCacheContents() const
{
    const TDrillDown& drillDown = m_model.DrillDown();
    const QString& folder = drillDown.Folder();
    return !m_model.Watcher().GetNeedsRecalc() || m_calcKTWithUmlage != 1 || folder.isEmpty()
           || drillDown.VariantIds().Count() != 0 || QFileInfo::exists(drillDown.TablePath())
           || QFileInfo::exists(folder + kDrillDownBlobName);
}

QByteArray TCalcTable::CacheInfo(const QByteArray& fingerprint) const
{
    QByteArray info;
    info.append(char(m_calcKTWithUmlage));
    info.append(char(m_model.Watcher().GetNeedsRecalc() ? 1 : 0));
    info.append(fingerprint);
    return info;
}

void TCalcTable::SaveCalcCache(const QString& workFolder, const QString& projectFile,
                               const std::function<QByteArray()>& fingerprint, bool packAside)
{
    // One cache at a time: the one packed aside is in place first.
    FinishCacheWrite();
    const QString cache = CacheFileOf(projectFile);
    // A project named as its cache would be keeps none; nor does one whose
    // cache's name another project or program holds, or anything but a
    // plain file (a link is neither followed nor replaced): that stays.
    if (cache.isEmpty())
        return;
    const std::optional<std::optional<platform::TFileStamp>> before = CacheBeforeSave(cache);
    if (!before)
        return;
    // A cache that would hold no more than an open without one starts with
    // (a recalculation pending, the allocation on, no drill-down records) is
    // not worth fingerprinting a large project file: an older cache goes
    // instead, so that it cannot pass for this save's. One that cannot go is
    // replaced as always.
    if (!HasCacheContents() && (!*before || RemoveCacheFile(cache)))
        return;
    // The members are made in a private folder that goes with everything in
    // it, so no "INFO.CAT" or "VALUES.CAT" stays behind in the working folder.
    auto members =
        std::make_shared<QTemporaryDir>(platform::WithTrailingSeparator(workFolder) + QStringLiteral("CAL_XXXXXX"));
    if (!members->isValid())
        throw platform::EInOutError(platform::FileWriteErrorText(cache));

    // INFO.CAT comes first in the archive but is written last: a fingerprint
    // worked out beside this has had the longest time to get ready.
    const QString info = members->filePath(kInfoName);
    QStringList files{info};

    // The values are put together when the members are packed, on the
    // packing thread when asked: the cubes' archives are made there from
    // snapshots of their stores, and their overflows go into files of their
    // own beside VALUES.CAT, packed as they are (each piece compressed
    // already), so that no member need hold a large overflow whole and
    // nothing of it is compressed whole in memory.
    std::shared_ptr<platform::TLaterStream> later;
    auto sideFiles = std::make_shared<QStringList>();
    const QString values = members->filePath(kValuesName);
    if (!m_model.Watcher().GetNeedsRecalc()) {
        const QString folder = members->filePath(QStringLiteral("parts"));
        if (!QDir().mkpath(folder))
            throw platform::EInOutError(platform::FileWriteErrorText(values));
        platform::TStreamParts parts(folder);
        sideFiles = parts.SideFiles();
        {
            platform::BinaryWriter writer(parts);
            for (const auto& object : m_tables)
                object->SaveToStream(writer);
        }
        later = std::make_shared<platform::TLaterStream>(parts.Finish());
        files << values;
    }

    // The drill-down store packs its archive into the working folder; it is
    // a copy of the store, not needed once it is in the cache, and goes with
    // the other members.
    const QString drillDown = m_model.DrillDown().SaveToCache();
    struct TRemove {
        const QString& path;
        ~TRemove() { QFile::remove(path); }
    } removeDrillDown{drillDown};
    const QString drillDownMember = members->filePath(QFileInfo(drillDown).fileName());
    platform::MoveFileOver(drillDown, drillDownMember);
    files << drillDownMember;

    platform::WriteFileBytes(info, CacheInfo(FingerprintOf(projectFile, fingerprint)), platform::FileSync::None);
    // Only this program reads the cache: the fast encoder will do, and the
    // members may lie beyond 2 GiB. The stream's jobs read the cubes'
    // stores, which wait for them: the stream goes as soon as it is written,
    // whether that worked or not.
    auto pack = [files, cache, values, sideFiles, expected = *before](std::shared_ptr<platform::TLaterStream>& later) {
        QStringList packed = files;
        if (later) {
            {
                const std::shared_ptr<platform::TLaterStream> stream = std::move(later);
                QFile file(values);
                if (!file.open(QIODevice::WriteOnly))
                    throw platform::EInOutError(platform::FileWriteErrorText(values));
                stream->WriteTo(file);
                if (!file.flush())
                    throw platform::EInOutError(platform::FileWriteErrorText(values));
                file.close();
            }
            packed << *sideFiles;
        }
        // Made whole beside the cache's name, and put there only while that
        // name still holds what it held when the save began (the cache
        // before, or nothing): never through a link someone put there since.
        QTemporaryFile temporary;
        if (!platform::OpenHiddenTemporary(temporary, cache, model::ArchiveHead(QString())))
            throw platform::EInOutError(platform::FileWriteErrorText(cache));
        temporary.close();
        if (!model::PackArchive(packed, temporary.fileName(),
                                {.compress = true, .fastCompress = true, .storedAsIs = *sideFiles, .wideOffsets = true}))
            throw platform::EInOutError(platform::FileWriteErrorText(cache));
        const platform::TFileHandle written = platform::OpenPlainFile(temporary.fileName());
        if (!written
            || platform::ReplaceIfUnchanged(written.Get(), temporary.fileName(), cache, expected).result
                   != platform::TReplaceResult::Replaced)
            throw platform::EInOutError(platform::FileWriteErrorText(cache));
        temporary.setAutoRemove(false);
    };
    if (packAside) {
        try {
            // The thread holds the members by a share of its own: when no
            // thread can be had, they stay for the pack below.
            m_cacheWrite = std::async(std::launch::async, [pack, later, members, cache]() mutable {
                // The members go as soon as they are packed.
                struct TDone {
                    std::shared_ptr<QTemporaryDir>& folder;
                    ~TDone() { folder.reset(); }
                } done{members};
                try {
                    pack(later);
                } catch (...) {
                    later.reset();
                    // The project file is saved already: a cache of the
                    // file before it is of no use, and none is left, so
                    // that the project opens asking for a recalculation.
                    RemoveCacheFile(cache);
                    throw;
                }
            });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: packed here.
        }
    }
    pack(later);
}

void TCalcTable::WaitForCacheWrite() const
{
    if (m_cacheWrite.valid())
        m_cacheWrite.wait();
}

bool TCalcTable::WaitForCacheWrite(std::chrono::milliseconds timeout) const
{
    return !m_cacheWrite.valid() || m_cacheWrite.wait_for(timeout) == std::future_status::ready;
}

bool TCalcTable::FinishCacheWrite()
{
    if (!m_cacheWrite.valid())
        return true;
    try {
        m_cacheWrite.get();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// Reads the cache of the project into contents. Answers false for a cache
// that is missing or belongs to another project file; raises for one that
// cannot be read.
bool ReadCacheContents(const std::array<const TTableObject*, kTableCount>& objects,
                       const QString& workFolder, const QString& projectFile,
                       const std::function<QByteArray()>& fingerprint, TCacheContents& contents)
{
    const QString cache = TCalcTable::CacheFileOf(projectFile);
    if (!TCalcTable::IsCacheFile(cache))
        return false;
    contents.stage = std::make_unique<model::TStagedLoad>(workFolder, QStringLiteral("CAL"));
    // The cubes' overflows are read where they lie in the cache, once.
    contents.stage->Unpack(cache, {.shownName = QFileInfo(cache).fileName(), .inPlace = [](const QString& name) {
                                       return name.endsWith(QStringLiteral(".OVF"));
                                   }});

    if (!contents.stage->Has(kInfoName))
        return false;
    const QByteArray info = platform::ReadFileBytes(contents.stage->Path(kInfoName));
    // A cache without a fingerprint cannot show that it is this project's.
    if (info.size() != kInfoSize)
        return false;
    const std::uint8_t calcKT = std::uint8_t(info[0]);
    const std::uint8_t pending = std::uint8_t(info[1]);
    if (calcKT > 1 || pending > 1)
        RaiseReadError();
    if (info.mid(2) != FingerprintOf(projectFile, fingerprint))
        return false;
    contents.calcKTWithUmlage = calcKT;

    if (pending != 0 || !contents.stage->Has(kValuesName))
        return true;
    // The cubes' overflows lie beside VALUES.CAT, in members of their own.
    platform::TStreamWithSides file(
        contents.stage->Path(kValuesName),
        [stage = contents.stage.get()](const QString& name) -> std::unique_ptr<QIODevice> {
            if (!model::IsAcceptedMemberName(name) || !stage->Has(name))
                return nullptr;
            return stage->Open(name);
        });
    if (!file.open(QIODevice::ReadOnly))
        throw platform::EInOutError(platform::FileOpenErrorText(kValuesName));
    platform::BinaryReader reader(file);
    for (int number = 0; number < kTableCount; ++number) {
        TTableState& state = contents.states[std::size_t(number)];
        state.flags = reader.ReadU8();
        if ((state.flags & ~kStoredFlags) != 0 || reader.ReadU8() != number)
            RaiseReadError();
        objects[std::size_t(number)]->ReadContents(reader, state);
        // A report marked as holding a result holds one.
        if ((state.flags & TTableObject::kLayoutBuilt) && !state.table && !state.cube)
            RaiseReadError();
    }
    if (!reader.AtEnd())
        RaiseReadError();
    contents.valuesValid = true;
    return true;
}

} // namespace

void TCalcTable::RestoreTables(std::array<TTableState, kTableCount>&& states)
{
    ResetTables();
    for (int number = 0; number < kTableCount; ++number)
        m_tables[std::size_t(number)]->Restore(states[std::size_t(number)]);

    // The serial numbers read were handed out by the session that saved the
    // cache; tables and cubes made from now on must not repeat them, or a
    // closing window could take an older result for the newest.
    for (int number = 0; number < kTableCount; ++number) {
        const TTableObject& object = *m_tables[std::size_t(number)];
        if (const TKumuFeld* table = object.HeldTable())
            RaiseSerialCounter(table->GetSerial());
        if (const TBAB_KT* cube = object.HeldCube())
            RaiseCubeSerialCounter(cube->GetSerial());
        for (const IReportWindow* window : object.Windows()) {
            if (IsCubeReport(number))
                RaiseCubeSerialCounter(window->Serial());
            else
                RaiseSerialCounter(window->Serial());
        }
    }
    RebuildResultList(false);
    // A window saved beside a newer result of its report comes back marked.
    UpdateStaleMarks();
    for (const auto& object : m_tables)
        for (IReportWindow* window : object->Windows())
            window->ShowFitted();
}

void TCalcTable::LoadCalcCache(const QString& workFolder, const QString& projectFile,
                               const std::function<QByteArray()>& fingerprint)
{
    FinishCacheWrite();
    TCacheContents contents;
    bool found = false;
    try {
        std::array<const TTableObject*, kTableCount> objects{};
        for (int number = 0; number < kTableCount; ++number)
            objects[std::size_t(number)] = m_tables[std::size_t(number)].get();
        found = ReadCacheContents(objects, workFolder, projectFile, fingerprint, contents);
    } catch (const std::exception&) {
        found = false;
    }

    bool loaded = false;
    if (found) {
        bool restored = false;
        try {
            if (contents.valuesValid) {
                restored = true;
                RestoreTables(std::move(contents.states));
            }
            m_calcKTWithUmlage = contents.calcKTWithUmlage;
            TDrillDown& drillDown = m_model.DrillDown();
            if (contents.stage->Has(kDrillDownCacheName)) {
                contents.stage->MoveOver(kDrillDownCacheName, drillDown.CachePath());
                drillDown.LoadFromCache();
            } else {
                drillDown.Clear();
            }
            if (contents.valuesValid)
                m_model.Watcher().SetNeedsRecalc(false);
            loaded = true;
        } catch (const std::exception&) {
            // What was restored goes again: its windows close, its results
            // are dropped.
            if (restored) {
                try {
                    ResetTables();
                } catch (const std::exception&) {
                }
            }
        }
    }

    try {
        if (!loaded) {
            m_calcKTWithUmlage = 1;
            m_model.DrillDown().Clear();
        }
        if (!loaded || !contents.valuesValid) {
            if (!m_model.Watcher().GetNeedsRecalc())
                m_model.Watcher().SetNeedsRecalc(true);
        }
    } catch (const std::exception&) {
        // The project is open; a cache is never a reason to fail its load.
    }
}

} // namespace calc
