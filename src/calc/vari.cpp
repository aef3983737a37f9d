/*
 * Keeps the variants of a project in a fixed number of slots. The registered cubes and option
 * objects hold one variant at a time, while the others lie as files in one folder per slot, so a
 * switch saves the shown variant before it loads the next. Project saving packs these folders into
 * one archive, and loading checks that archive before it replaces anything. A horizon change or a
 * calculation run walks through the slots and returns to the one it started from. Menu commands
 * take positions among the used variants; IndexToNumber turns them into slots, which folders and
 * the bits of m_calcSet go by.
 */
#include "calc/vari.h"

#include "calc/kumufeld.h"
#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/archive.h"
#include "model/horizon.h"
#include "model/options.h"
#include "model/projectversion.h"
#include "model/reallist.h"
#include "model/stagedload.h"
#include "model/timedynamics.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <bit>
#include <memory>
#include <utility>

namespace calc {

using model::TAlea;
using platform::EInOutError;

namespace {

const QString kTitle = QStringLiteral("TIVARO Control");
// Steps of a switch in the progress window: saving (text and nine cubes) and
// loading (text and two steps for each of nine cubes).
constexpr int kSwitchSteps = 29;

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// Slot 3 gives "3.VAR"; saving and loading both rely on this name to match an archive with its
// slot.
QString SlotArchiveName(int slot) { return QString::number(slot) + QStringLiteral(".VAR"); }

// A cube's resize event lives only while the variant store resizes it.
class ResizeEventGuard {
public:
    ResizeEventGuard(model::TAlea& cube, model::TResizeCellEvent event) : m_cube(cube)
    {
        m_cube.OnResizeCell = std::move(event);
    }
    ~ResizeEventGuard() { m_cube.OnResizeCell = nullptr; }
    ResizeEventGuard(const ResizeEventGuard&) = delete;
    ResizeEventGuard& operator=(const ResizeEventGuard&) = delete;

private:
    model::TAlea& m_cube;
};

// The mask leaves the deviation bits out: two variants with a deviation count as 2, not 3.
int CountSlots(std::uint8_t set) { return std::popcount(unsigned(set & kCalcSetSlots)); }


} // namespace

// ------------------------------------------------------------------ sets

std::uint8_t VariArrayToSet(const TVariArray& flags)
{
    // Bit n stands for slot n: flags for slots 0 and 2 give 1 + 4 = 5.
    std::uint8_t set = 0;
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        if (flags[std::size_t(slot)])
            set |= std::uint8_t(1u << slot);
    }
    return set;
}

TVariArray VariSetToArray(std::uint8_t set)
{
    // Bits beyond the last slot, such as the deviation's, have no flag and are dropped, so a whole
    // calculation set may be passed in.
    TVariArray flags{};
    for (int slot = 0; slot < kVariSlotCount; ++slot)
        flags[std::size_t(slot)] = (set & (1u << slot)) != 0;
    return flags;
}

// ------------------------------------------------------------- VARI.OPT

QByteArray TVariFileData::ToBytes() const
{
    // FromBytes reads the fields in just this order and these widths; a change here needs the same
    // change there.
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    writer.WriteI32(currentSlot);
    writer.WriteI32(columnsPerPeriod);
    writer.WriteU8(calcSet);
    writer.WriteU8(interactive);
    for (const Slot& slot : records) {
        writer.WriteU8(slot.flags);
        writer.WriteLongString(slot.name);
        writer.WriteU8(slot.slotNumber);
    }
    return bytes;
}

TVariFileData TVariFileData::FromBytes(const QByteArray& bytes)
{
    // Throws on the first value the rest of the class could not work with, so ApplyFileData can
    // take over the result without checks of its own.
    platform::BinaryReader reader(bytes);
    TVariFileData data;
    data.currentSlot = reader.ReadI32();
    data.columnsPerPeriod = reader.ReadI32();
    data.calcSet = reader.ReadU8();
    data.interactive = reader.ReadU8();
    for (int i = 0; i < kVariSlotCount; ++i) {
        Slot& slot = data.records[std::size_t(i)];
        slot.flags = reader.ReadU8();
        slot.name = reader.ReadLongString();
        slot.slotNumber = reader.ReadU8();
        // Records are found by their place in the array, so one that is numbered otherwise would
        // belong to another slot.
        if (slot.slotNumber != i)
            throw EInOutError(platform::ReadErrorText());
    }
    const auto used = [&data](int slot) { return (data.records[std::size_t(slot)].flags & TVariObject::kUsed) != 0; };
    if (data.currentSlot < 0 || data.currentSlot >= kVariSlotCount || !used(data.currentSlot))
        throw EInOutError(platform::ReadErrorText());
    // At most every slot and the deviation.
    if (data.columnsPerPeriod < 1 || data.columnsPerPeriod > kVariSlotCount + 1)
        throw EInOutError(platform::ReadErrorText());
    // NextCalcSlot puts its own end mark into bit 7, so a stored set must leave it free.
    if (data.calcSet & 0x80)
        throw EInOutError(platform::ReadErrorText());
    // A run switches to the slot of each set bit, so a bit without a variant behind it is refused.
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        if ((data.calcSet & (1u << slot)) && !used(slot))
            throw EInOutError(platform::ReadErrorText());
    }
    // Every pass of a run needs its own column in each period block.
    if (std::popcount(unsigned(data.calcSet)) > data.columnsPerPeriod)
        throw EInOutError(platform::ReadErrorText());
    return data;
}

// -------------------------------------------------------------- progress

TVariProgress::TVariProgress(const QString& title, int maximum) : m_title(title), m_maximum(maximum)
{
    platform::Ui().SetProgress(0, m_maximum);
    platform::Ui().ProcessEvents();
}

TVariProgress::~TVariProgress()
{
    platform::Ui().SetProgress(0, 0);
}

void TVariProgress::Step()
{
    // Extra steps hold the bar at its maximum, so a caller may step more often than planned.
    if (m_position < m_maximum)
        ++m_position;
    platform::Ui().SetProgress(m_position, m_maximum);
    platform::Ui().ProcessEvents();
}

// ----------------------------------------------------------- calc choice

void TVariCalcChoice::ClickCheck()
{
    int count = 0;
    for (bool on : checked)
        count += on ? 1 : 0;
    // A deviation compares exactly two variants. Going from two checks to one or three also clears
    // its check mark, so it stays off when two are checked again.
    if (count == 2) {
        deviationEnabled = true;
        return;
    }
    deviationChecked = false;
    deviationEnabled = false;
    // An empty choice would leave a run nothing to calculate. The range test keeps the access in
    // bounds when the choice lists no variants.
    if (count == 0 && currentEntry >= 0 && currentEntry < int(checked.size()))
        checked[std::size_t(currentEntry)] = true;
}

void TVariCalcChoice::SetVariantSet(const TVariArray& flags)
{
    // Entries are the used slots in order: with slots 0, 1 and 3 listed, the flag of slot 3 lands
    // in checked[2]. The entry slots index flags directly, so each must be a valid slot number.
    checked.assign(entrySlots.size(), false);
    for (std::size_t i = 0; i < entrySlots.size(); ++i)
        checked[i] = flags[std::size_t(entrySlots[i])];
}

TVariArray TVariCalcChoice::GetVariantSet() const
{
    TVariArray flags{};
    for (std::size_t i = 0; i < entrySlots.size() && i < checked.size(); ++i)
        flags[std::size_t(entrySlots[i])] = checked[i];
    return flags;
}

// ------------------------------------------------------------------ TVari

TVari::TVari(const QString& workDir, shell::TWatchIt& watcher, const model::TTime& time)
    : m_workDir(platform::WithTrailingSeparator(workDir)), m_watcher(watcher), m_time(time)
{
    // Slots 0 and 1 start in use and without kDeletable, so DeleteVariant refuses them; the others
    // start free.
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        TVariObject& object = m_slots[std::size_t(slot)];
        object.SlotNumber = slot;
        object.owner = this;
        object.VariFlags = slot >= 2 ? TVariObject::kDeletable : 0;
        m_fileVersion[std::size_t(slot)] = model::kCurrentFormatVersion;
    }
    m_slots[0].VariName = QStringLiteral("Ist");
    m_slots[0].VariFlags = TVariObject::kUsed | TVariObject::kLoaded;
    m_slots[1].VariName = QStringLiteral("Plan");
    m_slots[1].VariFlags = TVariObject::kUsed;
    MakeSlotFolder(0);
    MakeSlotFolder(1);
}

TVari::~TVari()
{
    // Tables are closed before their folders are removed below. The cubes are only borrowed, so
    // they must still exist here unless UnregisterAll was called.
    for (const Cube& cube : m_cubes) {
        try {
            cube.cube->CloseTable();
        } catch (const std::exception&) {
            // The folder goes with the working folder at shut-down.
        }
    }
    for (int slot = 0; slot < kVariSlotCount; ++slot)
        RemoveSlotFolder(slot);
}

void TVari::RegisterCube(model::TAlea* cube, TVariCubeKind kind)
{
    if (!cube)
        return;
    m_cubes.push_back({cube, kind});
    // SaveVariant passes the cubes no folder, so each one needs the shown variant's path from the
    // moment it is registered.
    if (!Detached())
        cube->SetPath(GetVariantDir());
}

void TVari::RegisterOptionObject(model::TOptionObject* object, AdaptFunc adapt, ProbeFunc probe)
{
    if (object)
        m_options.push_back({object, std::move(adapt), std::move(probe)});
}

void TVari::UnregisterAll()
{
    // Needed before the cubes or option objects are destroyed, as the destructor and each switch
    // still go through these pointers.
    m_cubes.clear();
    m_options.clear();
}

std::vector<model::TOptionObject*> TVari::OptionObjects() const
{
    std::vector<model::TOptionObject*> objects;
    objects.reserve(m_options.size());
    for (const Option& option : m_options)
        objects.push_back(option.object);
    return objects;
}

const TVariObject& TVari::Slot(int slot) const { return m_slots.at(std::size_t(slot)); }

// ------------------------------------------------------------ positions

int TVari::GetCurrentIndex() const
{
    // Counts the used slots before the current one: with slots 0, 1 and 3 in use and slot 3 shown,
    // the position is 2.
    int position = 0;
    for (int slot = 0; slot < m_currentSlot; ++slot)
        position += m_slots[std::size_t(slot)].IsUsed() ? 1 : 0;
    return position;
}

// The reverse of GetCurrentIndex. With slots 0, 1 and 3 in use, position 2 is counted down at
// slots 0 and 1, slot 2 is skipped, and slot 3 is the result; a position past the last used slot
// gives -1.
int TVari::IndexToNumber(int position) const
{
    if (position < 0)
        return -1;
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        if (!m_slots[std::size_t(slot)].IsUsed())
            continue;
        if (position == 0)
            return slot;
        --position;
    }
    return -1;
}

int TVari::GetUsedCount() const
{
    int count = 0;
    for (const TVariObject& slot : m_slots)
        count += slot.IsUsed() ? 1 : 0;
    return count;
}

QString TVari::GetName(int position) const
{
    const int slot = IndexToNumber(position);
    return slot < 0 ? QString() : m_slots[std::size_t(slot)].VariName;
}

bool TVari::CanDelete(int position) const
{
    const int slot = IndexToNumber(position);
    return slot >= 0 && m_slots[std::size_t(slot)].IsDeletable();
}

QString TVari::GetSlotDir(int slot) const
{
    // The closing slash is part of the result, since callers append file names directly.
    return m_workDir + kVariFolderPrefix + QString::number(slot) + QLatin1Char('/');
}

// Failures are ignored: a folder that is missing shows when the variant's
// files are written.
void TVari::MakeSlotFolder(int slot) const
{
    if (!Detached())
        QDir().mkpath(GetSlotDir(slot));
}

void TVari::RemoveSlotFolder(int slot) const
{
    if (!Detached())
        QDir(GetSlotDir(slot)).removeRecursively();
}

// ---------------------------------------------------------------- setters

// The choice of the variants to calculate is open on a protected project too,
// so these change without asking.

void TVari::SetColumnsPerPeriod(int n)
{
    if (n != m_columnsPerPeriod)
        m_watcher.ChangeUnasked([&] { m_columnsPerPeriod = n; });
}

void TVari::SetCalcSet(std::uint8_t set)
{
    if (set != m_calcSet)
        m_watcher.ChangeUnasked([&] { m_calcSet = set; });
}

// Brings the set back in line after a variant has gone. Slots 0 and 2 with a deviation take three
// columns; once slot 2 is deleted, its bit falls, the count of 1 drops the deviation, and one
// column remains. m_currentSlot must already name a used slot, because an empty set falls back to
// it.
void TVari::NormalizeCalcSet()
{
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        const std::uint8_t bit = std::uint8_t(1u << slot);
        if ((m_calcSet & bit) && !m_slots[std::size_t(slot)].IsUsed()) {
            m_calcSet &= std::uint8_t(~bit);
            m_watcher.MarkChanged(shell::ChangeKind::RecalcOnly);
        }
    }
    const int count = CountSlots(m_calcSet);
    if (count == 0)
        m_calcSet = std::uint8_t(1u << m_currentSlot);
    if (count != 2)
        m_calcSet &= std::uint8_t(~kCalcSetDeviation);
    // Every calculated variant and the deviation get one column per period;
    // more columns would stay empty in every report.
    const int columns = CountSlots(m_calcSet) + ((m_calcSet & kCalcSetDeviation) ? 1 : 0);
    if (columns != m_columnsPerPeriod) {
        m_columnsPerPeriod = columns;
        m_watcher.MarkChanged(shell::ChangeKind::RecalcOnly);
    }
}

// -------------------------------------------------------------- switching

void TVari::LoadVariant(int slot, TVariProgress* progress)
{
    if (slot < 0 || slot >= kVariSlotCount)
        return;
    // Set before the cubes are touched: if loading fails, the slot shown and the folder of the
    // emptied cubes still agree.
    m_currentSlot = slot;
    TVariObject& object = m_slots[std::size_t(slot)];
    object.VariFlags |= TVariObject::kLoaded;
    if (progress) {
        progress->SetText(QStringLiteral("Lade Variante  >") + object.VariName + QStringLiteral("<  ..."));
        progress->Step();
    }
    if (Detached())
        return;
    const QString folder = GetSlotDir(slot);
    for (std::size_t i = 0; i < m_cubes.size(); ++i) {
        TAlea& cube = *m_cubes[i].cube;
        try {
            cube.SetPath(folder);
            if (progress)
                progress->Step();
            cube.LoadFromArchive(false);
        } catch (...) {
            // A cube that could not be loaded, and those after it, still hold
            // the variant shown before; saved into this slot they would mix
            // two variants. They start empty instead.
            for (std::size_t rest = i; rest < m_cubes.size(); ++rest) {
                // A second failure must neither stop the clearing of the other cubes nor replace
                // the error rethrown below.
                try {
                    m_cubes[rest].cube->SetPath(folder);
                    m_cubes[rest].cube->Clear();
                } catch (const std::exception&) {
                }
            }
            throw;
        }
        if (progress)
            progress->Step();
    }
    if (!m_options.empty()) {
        // Files that came with the project are read in the project's layout.
        model::LoadVariantOptions(folder, OptionObjects(), m_fileVersion[std::size_t(slot)]);
    }
}

void TVari::SaveVariant(TVariProgress* progress)
{
    TVariObject& object = m_slots[std::size_t(m_currentSlot)];
    if (progress) {
        progress->SetText(QStringLiteral("Sicher Variante  >") + object.VariName + QStringLiteral("<  ..."));
        progress->Step();
    }
    if (Detached())
        return;
    for (const Cube& cube : m_cubes) {
        cube.cube->SaveToArchive(m_keepFiles == 0);
        if (progress)
            progress->Step();
    }
    if (!m_options.empty())
        model::SaveVariantOptions(GetVariantDir(), OptionObjects());
    // The folder now holds the variant's archives in the current layout, so
    // the project keeps them even when the slot was never loaded.
    object.VariFlags |= TVariObject::kLoaded;
    m_fileVersion[std::size_t(m_currentSlot)] = model::kCurrentFormatVersion;
}

void TVari::SwitchTo(int slot)
{
    // Unlike SelectVariant, this leaves the calculation set alone, shows no progress and marks
    // nothing as changed, so a run or a horizon change can use it for passing visits.
    if (slot == m_currentSlot)
        return;
    SaveVariant(nullptr);
    LoadVariant(slot, nullptr);
}

void TVari::SelectVariant(int position)
{
    const int slot = IndexToNumber(position);
    if (slot < 0 || slot == m_currentSlot)
        return;
    std::unique_ptr<TVariProgress> progress;
    if (m_interactive) {
        m_watcher.MarkChanged(shell::ChangeKind::RecalcOnly);
        progress = std::make_unique<TVariProgress>(QStringLiteral("TIVARO"), kSwitchSteps);
    }
    SaveVariant(progress.get());
    // A calculation of only the shown variant follows the selection.
    if (m_calcSet == std::uint8_t(1u << m_currentSlot))
        m_calcSet = 0;
    // The test above still needs the old slot. With slot 0 shown and a set of 1, the set is
    // emptied and becomes 4 when slot 2 is selected; a set of several variants stays as it is.
    m_currentSlot = slot;
    if (m_calcSet == 0)
        m_calcSet = std::uint8_t(1u << m_currentSlot);
    LoadVariant(m_currentSlot, progress.get());
    // With nine cubes the 29 steps are already used up, and Step holds the bar at the end.
    if (progress)
        progress->Step();
    progress.reset();
}

// ------------------------------------------------------------------ menu
// Each command asks nothing on a protected project; its change goes through
// the edit helper all the same.

bool TVari::NewVariant()
{
    if (!m_watcher.MayChange())
        return false;
    int slot = 0;
    while (slot < kVariSlotCount && m_slots[std::size_t(slot)].IsUsed())
        ++slot;
    if (slot == kVariSlotCount)
        return false;
    const std::optional<QString> answer =
        platform::Ui().InputText(kTitle, QStringLiteral("Name der neuen Variante :"), QString());
    if (!answer)
        return false;
    if (answer->isEmpty()) {
        platform::Ui().ShowMessage(platform::MsgKind::Warning, QStringLiteral("ACHTUNG"),
                                   QStringLiteral("Bitte geben Sie eine Bezeichnung ein !"), platform::MbOk);
        return false;
    }
    return m_watcher.Change(
        [&] {
            TVariObject& object = m_slots[std::size_t(slot)];
            object.VariName = *answer;
            // Not loaded means that the folder holds no archives yet, so SaveToArchive skips the
            // slot until a switch to it sets the flag. The shown variant does not change.
            object.VariFlags = std::uint8_t((object.VariFlags | TVariObject::kUsed) & ~TVariObject::kLoaded);
            m_fileVersion[std::size_t(slot)] = model::kCurrentFormatVersion;
            MakeSlotFolder(slot);
        },
        shell::ChangeKind::DataOnly);
}

bool TVari::RenameVariant(int position)
{
    if (!m_watcher.MayChange())
        return false;
    const int slot = IndexToNumber(position);
    if (slot < 0)
        return false;
    TVariObject& object = m_slots[std::size_t(slot)];
    const std::optional<QString> answer =
        platform::Ui().InputText(kTitle, QStringLiteral("Neuer Name der Variante :"), object.VariName);
    if (!answer)
        return false;
    // The results of a calculated variant carry its name in their column
    // titles, cubes and window captions: they are old once it has another,
    // and their windows say so until a calculation names it anew.
    const bool calculated = (m_calcSet & (1u << slot)) != 0;
    m_watcher.ChangeValue(object.VariName, *answer,
                          calculated ? shell::ChangeKind::DataAndRecalc : shell::ChangeKind::DataOnly);
    return true;
}

bool TVari::DeleteVariant(int position)
{
    if (!m_watcher.MayChange())
        return false;
    const int slot = IndexToNumber(position);
    if (slot < 0 || !m_slots[std::size_t(slot)].IsDeletable())
        return false;
    TVariObject& object = m_slots[std::size_t(slot)];
    if (!platform::Confirm(QStringLiteral("Soll die Variante  >") + object.VariName
                           + QStringLiteral("<  wirklich gelöscht werden?")))
        return false;
    return m_watcher.Change(
        [&] {
            // LoadVariant(0) below replaces the cubes' contents even when slot 0 is shown already,
            // hence the save.
            if (slot != m_currentSlot) {
                // The variant shown stays as edited.
                SaveVariant(nullptr);
            } else {
                // Its data goes: no table of it may stay open in its folder.
                for (const Cube& cube : m_cubes)
                    cube.cube->Clear();
            }
            m_currentSlot = 0;
            LoadVariant(0, nullptr);
            // Slot 0 is loaded by now, so the cubes no longer use the folder that goes, and
            // NormalizeCalcSet finds the freed slot unused and a valid current slot.
            object.VariFlags = std::uint8_t(object.VariFlags & ~(TVariObject::kUsed | TVariObject::kLoaded));
            m_fileVersion[std::size_t(slot)] = model::kCurrentFormatVersion;
            RemoveSlotFolder(slot);
            NormalizeCalcSet();
        },
        shell::ChangeKind::DataOnly);
}

// --------------------------------------------------------- project files

TVariFileData TVari::GetFileData() const
{
    TVariFileData data;
    data.currentSlot = m_currentSlot;
    data.columnsPerPeriod = m_columnsPerPeriod;
    data.calcSet = m_calcSet;
    data.interactive = m_interactive;
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        const TVariObject& object = m_slots[std::size_t(slot)];
        auto& record = data.records[std::size_t(slot)];
        record.flags = object.VariFlags;
        record.name = object.VariName;
        record.slotNumber = std::uint8_t(object.SlotNumber);
    }
    return data;
}

void TVari::SaveToArchive()
{
    if (Detached())
        return;
    // SaveVariant reads this flag. It is reset on failure too, or later switches would save as if
    // the project were being stored.
    m_keepFiles = 1;
    try {
        SaveVariant(nullptr);
    } catch (...) {
        m_keepFiles = 0;
        throw;
    }
    m_keepFiles = 0;

    const QString optionsFile = m_workDir + kVariOptionsFileName;
    // Written after SaveVariant, which sets kLoaded for the shown slot: LoadFromArchive unpacks
    // only slots whose stored flags say used and loaded.
    platform::WriteFileBytes(optionsFile, GetFileData().ToBytes(), platform::FileSync::None);

    QStringList members{optionsFile};
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        const TVariObject& object = m_slots[std::size_t(slot)];
        if (!object.IsUsed() || !object.IsLoaded())
            continue;
        const QString folder = GetSlotDir(slot);
        QStringList files;
        for (const Cube& cube : m_cubes) {
            if (cube.kind == TVariCubeKind::TimeCourse)
                files << folder + FileNameOf(cube.cube->GetArchiveName());
        }
        files << model::VariantOptionsFileName(folder);
        // A cube need not have left an archive in this folder, so only files that exist are handed
        // to the packer.
        files.removeIf([](const QString& file) { return !QFileInfo(file).isFile(); });
        const QString archive = folder + SlotArchiveName(slot);
        QFile::remove(archive);
        // A variant that never held anything has nothing to pack.
        if (!files.isEmpty() && model::PackArchive(files, archive, {.syncToDisk = false}))
            members << archive;
    }
    // Only this call asks to erase the sources: the options file and the slot archives are mere
    // parts of the project archive, while the files in the slot folders are still needed by later
    // switches.
    model::PackArchive(members, GetArchiveFileName(), {.eraseSources = true, .syncToDisk = false});
}

void TVari::LoadFromArchive(std::uint8_t version)
{
    if (Detached())
        return;
    const QString archive = GetArchiveFileName();

    // Everything is unpacked aside and checked before anything changes.
    model::TStagedLoad stage(m_workDir, QStringLiteral("VARIS"));
    stage.Unpack(archive);
    if (!stage.Has(kVariOptionsFileName))
        throw EInOutError(platform::FileMissingText(m_workDir + kVariOptionsFileName));
    const TVariFileData data = TVariFileData::FromBytes(platform::ReadFileBytes(stage.Path(kVariOptionsFileName)));

    // The members a slot archive may bring: the time-course archives and the
    // option sections.
    QStringList slotMembers;
    for (const Cube& cube : m_cubes) {
        if (cube.kind == TVariCubeKind::TimeCourse)
            slotMembers << FileNameOf(cube.cube->GetArchiveName());
    }
    slotMembers << model::kVariantOptionsFileName;

    std::array<bool, kVariSlotCount> withArchive{};
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        const auto& record = data.records[std::size_t(slot)];
        const bool usedAndLoaded = (record.flags & TVariObject::kUsed) && (record.flags & TVariObject::kLoaded);
        // A missing slot archive is no error: SaveToArchive writes none for a variant without
        // files, and the slot then starts with an empty folder.
        if (!usedAndLoaded || !stage.Has(SlotArchiveName(slot)))
            continue;
        // Each slot unpacks into its own subfolder, since the archives of all slots use the same
        // member names.
        stage.Unpack(stage.Path(SlotArchiveName(slot)),
                     {.subfolder = QString::number(slot), .shownName = m_workDir + SlotArchiveName(slot)});
        withArchive[std::size_t(slot)] = true;
    }

    // Checked: the old variants go, the project's take their places.
    for (const Cube& cube : m_cubes)
        cube.cube->Clear();
    // Comes before the loop, which has to ask IsUsed about the new variants, not the old ones.
    ApplyFileData(data);
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        RemoveSlotFolder(slot);
        // The moved files keep the project's layout; LoadVariant reads the options by this version
        // until SaveVariant writes the slot anew.
        m_fileVersion[std::size_t(slot)] = version;
        if (!m_slots[std::size_t(slot)].IsUsed())
            continue;
        MakeSlotFolder(slot);
        if (!withArchive[std::size_t(slot)])
            continue;
        const QString source = QString::number(slot) + QLatin1Char('/');
        // Only the listed names are moved, so anything else a slot archive contains does not reach
        // the variant's folder.
        for (const QString& name : slotMembers)
            stage.MoveOver(source + name, GetSlotDir(slot) + name);
    }
    // The result cubes start empty, sized for the present horizon.
    for (const Cube& cube : m_cubes) {
        if (cube.kind == TVariCubeKind::Result)
            SizeResultCube(*cube.cube, m_time.GetPeriodCount());
    }
    QFile::remove(archive);
    // Comes last, because it reads from the folders just filled and takes the slot that the
    // project file named.
    LoadVariant(m_currentSlot, nullptr);
}

void TVari::ApplyFileData(const TVariFileData& data)
{
    m_currentSlot = data.currentSlot;
    m_columnsPerPeriod = data.columnsPerPeriod;
    m_calcSet = data.calcSet;
    // A flag of the switch that was running when the project was saved.
    m_interactive = 0;
    m_passNumber = 0;
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        TVariObject& object = m_slots[std::size_t(slot)];
        const auto& record = data.records[std::size_t(slot)];
        object.VariFlags = record.flags;
        object.VariName = record.name;
        object.SlotNumber = record.slotNumber;
    }
}

// ------------------------------------------------------------ the horizon

std::int32_t TVari::CellSize(TVariCubeKind kind, int count)
{
    // SizeResultCube and ConvertCubes both take their sizes from here, so the cell size and the
    // number of values inside a cell change together.
    const std::int32_t values = model::TRealList::kValueSize * count;
    if (kind == TVariCubeKind::TimeCourse)
        return model::TZD::kBufferHeaderSize + values;
    return 2 + values;
}

void TVari::SizeResultCube(model::TAlea& cube, int count)
{
    cube.Clear();
    ResizeEventGuard event(cube, [count](const model::THashElement*, model::TAleaObject& cell, int, int) {
        if (auto* list = dynamic_cast<model::TAleaRealList*>(&cell))
            list->Values().SetCount(count);
    });
    cube.SetCellSize(CellSize(TVariCubeKind::Result, count));
}

// unconverted: the cubes hold the variant as it was before the change (the
// variant shown when the change came, not yet switched away from). Otherwise
// a cube holds such data only when it was loaded from its archive; a cube
// without an archive is empty and already has the converted default of the
// variant converted before it.
void TVari::ConvertCubes(int shift, int oldCount, int newCount, bool unconverted)
{
    for (const Cube& cube : m_cubes) {
        model::TAlea& alea = *cube.cube;
        if (cube.kind == TVariCubeKind::Result) {
            SizeResultCube(alea, newCount);
            continue;
        }
        const bool old = unconverted || QFileInfo(alea.GetArchiveName()).isFile();
        if (!old) {
            alea.Clear();
            alea.SetCellSize(CellSize(cube.kind, newCount));
            continue;
        }
        // The cells are still laid out for oldCount, so the cube must know that size before
        // ResizeCells takes it to the new one. The handler has each time-course cell adapt its own
        // values on the way.
        alea.SetCellSize(CellSize(cube.kind, oldCount));
        ResizeEventGuard event(alea, [shift, oldCount, newCount](const model::THashElement*,
                                                                 model::TAleaObject& cell, int, int) {
            if (auto* zd = dynamic_cast<model::TAleaZD*>(&cell))
                zd->AdaptToHorizon(shift, oldCount, newCount);
        });
        alea.ResizeCells(CellSize(cube.kind, newCount));
    }
}

void TVari::ShiftPeriods(int shift, int oldCount, int newCount)
{
    if (oldCount == newCount && shift == 0)
        return;
    const int startSlot = m_currentSlot;
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        if (!m_slots[std::size_t(slot)].IsUsed())
            continue;
        // Taken before SwitchTo changes m_currentSlot. With slot 0 shown at the start, slot 0 is
        // not switched to, so its cubes count as unconverted even without an archive file; slot 1
        // is loaded, and its files decide.
        const bool switched = slot != m_currentSlot;
        SwitchTo(slot);
        ConvertCubes(shift, oldCount, newCount, !switched);
        // The shown variant's options were adapted by the horizon command;
        // the other variants' copies follow here, when they were read from
        // their own file (otherwise they are the adapted ones kept from the
        // variant before).
        if (slot != startSlot && QFileInfo(model::VariantOptionsFileName(GetSlotDir(slot))).isFile()) {
            // The start slot is left out above, because its options were saved already adapted and
            // would be shifted twice.
            for (const Option& option : m_options) {
                if (option.adapt)
                    option.adapt(shift, oldCount, newCount);
            }
        }
    }
    // This switch also saves the variant converted last; when the start slot was the last one, its
    // converted data simply stays in the cubes.
    SwitchTo(startSlot);
}

void TVari::MarkValuedPeriods(model::TValuedPeriods& periods)
{
    // Covers all used variants without switching: the shown one is read from the cubes, which may
    // hold unsaved edits, the others from their files.
    const auto markCourse = [&periods](const model::TZD& zd) { zd.MarkValuedPeriods(periods); };
    for (const Cube& cube : m_cubes) {
        if (cube.kind == TVariCubeKind::TimeCourse)
            VisitCourses(*cube.cube, markCourse);
    }
    if (Detached())
        return;
    const std::vector<model::TOptionObject*> objects = OptionObjects();
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        if (slot == m_currentSlot || !m_slots[std::size_t(slot)].IsUsed())
            continue;
        const QString folder = GetSlotDir(slot);
        for (const Cube& cube : m_cubes) {
            if (cube.kind != TVariCubeKind::TimeCourse)
                continue;
            // Reads the other variant's time courses through a store of its own, so the cube keeps
            // the shown variant.
            TVariSourceStore source(cube.cube->Base(), folder, cube.cube->GetTableName(),
                                    cube.cube->GetDimensionListPtr(), m_time.GetPeriodCount());
            source.VisitCourses(markCourse);
        }
        if (!QFileInfo(model::VariantOptionsFileName(folder)).isFile())
            continue;
        // The variant's option copies are read into the option objects as a
        // switch reads them, and the shown variant's are put back, also when
        // the file cannot be read.
        const QByteArray shown = model::WriteOptionSections(objects);
        try {
            // The variant's file may still have the project's older layout, while the bytes in
            // shown were written a moment ago and are read back in the current one.
            model::LoadVariantOptions(folder, objects, m_fileVersion[std::size_t(slot)]);
            for (const Option& option : m_options) {
                if (option.probe)
                    option.probe(periods);
            }
        } catch (...) {
            model::ReadOptionSections(shown, objects, model::kCurrentFormatVersion);
            throw;
        }
        model::ReadOptionSections(shown, objects, model::kCurrentFormatVersion);
    }
}

// ---------------------------------------------------------------- dialog

bool TVari::EditCalcVariants()
{
    return platform::Ui().Edit(QStringLiteral("TVariForm"), *this);
}

TVariCalcChoice TVari::GetCalcChoice() const
{
    TVariCalcChoice choice;
    int count = 0;
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        const TVariObject& object = m_slots[std::size_t(slot)];
        if (!object.IsUsed())
            continue;
        // The size before the push is this slot's entry index: with slots 0, 1 and 3 in use and
        // slot 3 current, currentEntry becomes 2.
        if (slot == m_currentSlot)
            choice.currentEntry = int(choice.entrySlots.size());
        const bool on = (m_calcSet & (1u << slot)) != 0;
        choice.entrySlots.push_back(slot);
        choice.names << object.VariName;
        choice.checked.push_back(on);
        count += on ? 1 : 0;
    }
    // Offers the current variant when no used slot is in the set; m_calcSet itself is not touched
    // here.
    if (count == 0 && !choice.checked.empty()) {
        choice.checked[std::size_t(choice.currentEntry)] = true;
        count = 1;
    }
    if (count == 2) {
        choice.deviationEnabled = true;
        choice.deviationChecked = (m_calcSet & kCalcSetDeviation) != 0;
    }
    choice.percent = (m_calcSet & kCalcSetPercent) != 0;
    return choice;
}

void TVari::ApplyCalcChoice(const TVariCalcChoice& choice)
{
    std::uint8_t set = 0;
    int count = 0;
    for (std::size_t i = 0; i < choice.entrySlots.size() && i < choice.checked.size(); ++i) {
        const int slot = choice.entrySlots[i];
        if (!choice.checked[i] || slot < 0 || slot >= kVariSlotCount)
            continue;
        set |= std::uint8_t(1u << slot);
        ++count;
    }
    const bool deviation = choice.deviationEnabled && choice.deviationChecked;
    if (deviation)
        set |= choice.percent ? kCalcSetPercent : kCalcSetAmount;
    // Slots 0 and 2 with a deviation give the bits 1 + 4 and one deviation bit, and 2 + 1 = 3
    // columns per period.
    const int columns = count + (deviation ? 1 : 0);
    if (set == m_calcSet && columns == m_columnsPerPeriod)
        return;
    // One choice, one change; unasked, as the setters above.
    m_watcher.ChangeUnasked([&] {
        m_calcSet = set;
        m_columnsPerPeriod = columns;
    });
}

// ---------------------------------------------------------- calculation

void TVari::BeginRun()
{
    m_passNumber = 0;
    // EndRun goes back to this slot, so the two calls belong around the loop over NextCalcSlot.
    m_savedSlot = m_currentSlot;
}

int TVari::NextCalcSlot(int previous)
{
    // Returns the lowest set bit above previous; bit 7 marks the end of the set. With a set of 5
    // (slots 0 and 2), previous -1 gives 0; after 0 the mask 1 leaves 0x84, which gives 2; after 2
    // the mask 7 leaves 0x80, which gives 7. A negative previous or kRunOverSlot starts with the
    // whole set.
    unsigned set = unsigned(m_calcSet) | 0x80u;
    if (previous != kRunOverSlot)
        set = previous < 0 ? set : (previous >= 7 ? 0u : set & ~((2u << previous) - 1u));
    const int result = set == 0 ? kRunOverSlot : std::countr_zero(set);
    // Counted on each call, so the first calculated slot is pass 1, the number GetColumn adds.
    ++m_passNumber;
    // A deviation bit is a pass too but has no variant of its own, so the cubes stay on the last
    // one calculated.
    if (result < kVariSlotCount && result != m_currentSlot)
        SwitchTo(result);
    return result;
}

int TVari::GetColumn(int period) const
{
    // Periods and passes both count from 1, and the passes of one period lie side by side: with 3
    // columns per period, period 2 and pass 1 give (2 - 1) * 3 + 1 = 4.
    return (period - 1) * m_columnsPerPeriod + m_passNumber;
}

void TVari::EndRun()
{
    m_passNumber = 0;
    // SwitchTo saves the variant calculated last before it brings back the one shown at BeginRun.
    if (m_currentSlot != m_savedSlot)
        SwitchTo(m_savedSlot);
}

QString TVari::GetSlotCaption(int slot) const
{
    // Bits from kVariSlotCount up to 6 are the two kinds of deviation, so they pass the range
    // test. A bit that is not in the set has no column and thus no caption.
    if (slot < 0 || slot > 6 || !(m_calcSet & (1u << slot)))
        return QString();
    if (slot < kVariSlotCount)
        return m_slots[std::size_t(slot)].VariName;
    return slot == kDeviationPercentSlot ? QStringLiteral("Abweichung [%]") : QStringLiteral("Abweichung");
}

void TVari::SetColumnTitles(TKumuFeld& table) const
{
    const model::TTime& time = m_time;
    const int periods = time.GetPeriodCount();
    if (m_columnsPerPeriod == 1) {
        for (int period = 0; period < periods; ++period)
            table.AddColumn(0, time.PeriodToText(period, true), true);
        return;
    }
    const int first = table.GetColumnCount();
    // All columns are added before any text is set, because the loop below fills them variant by
    // variant, not from left to right.
    for (int i = 0; i < m_columnsPerPeriod * periods; ++i)
        table.AddColumn(0, QString(), true);
    int k = 0;
    for (int bit = 0; bit < 7; ++bit) {
        if (!(m_calcSet & (1u << bit)))
            continue;
        // Bits are taken in the same rising order as the passes of NextCalcSlot, so k equals the
        // pass number and each caption lands on its pass's column. With first 1, 3 columns per
        // period, period index 1 and k 2, that is 1 + 3 + 2 = 6.
        if (++k > m_columnsPerPeriod)
            break;
        const QString caption = GetSlotCaption(bit);
        for (int period = 0; period < periods; ++period)
            table.SetText(0, first + period * m_columnsPerPeriod + k, caption);
    }
}

QStringList TVari::GetColumnNames() const
{
    QStringList names;
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        if (m_slots[std::size_t(slot)].IsUsed() && (m_calcSet & (1u << slot)))
            names << m_slots[std::size_t(slot)].VariName;
    }
    if (m_calcSet & kCalcSetDeviation)
        names << ((m_calcSet & kCalcSetPercent) ? QStringLiteral("Abweichung [%]") : QStringLiteral("Abweichung"));
    return names;
}

QString TVari::GetSetNames(const TVariArray& flags) const
{
    QStringList names;
    for (int slot = 0; slot < kVariSlotCount; ++slot) {
        if (m_slots[std::size_t(slot)].IsUsed() && flags[std::size_t(slot)])
            names << m_slots[std::size_t(slot)].VariName;
    }
    return names.isEmpty() ? QStringLiteral("- keine -") : names.join(QStringLiteral(" | "));
}

QString TVari::UncalculatedNote(std::uint8_t calcSet) const
{
    if (calcSet & (1u << m_currentSlot))
        return QString();
    // Both texts go into one arg call, which fills them in a single pass; with two calls in a row,
    // a "%2" inside a variant name would be taken for a place holder.
    return QStringLiteral("Die angezeigte Variante \"%1\" wurde nicht berechnet (berechnet: %2). "
                          "Festlegen unter \"Varianten\" - \"zu berechnende Varianten festlegen...\".")
        .arg(m_slots[std::size_t(m_currentSlot)].VariName, GetSetNames(VariSetToArray(calcSet)));
}

} // namespace calc
