#pragma once
// The planning variants: five slots, 0 "Ist", 1 "Plan" and 2 to 4 named by
// the user. Every variant has its own time courses, its own results and its
// own copies of some option objects; everything else is shared. TVari keeps
// the slots, the current variant, the set of variants to calculate with the
// deviation mode and the passes of a calculation run, and it moves the
// per-variant data between the slot folders and the project.
//
// Per-variant data lives in the slot folder WorkDir + "VARI_" + slot + "/":
// the archives of the registered cubes (TAlea::SaveToArchive, ".ALE") and
// "OPTIONS.VAR" with the sections of the registered option objects. Only the
// current variant's data is in memory; switching saves the shown variant
// first and then loads the other.
//
// "VARI.OPT" (working folder, little-endian):
//    0  int32  current slot
//    4  int32  columns per period
//    8  uint8  calculation set
//    9  uint8  interactive flag (0 when saved from the menu)
//   10         five slot records, slot 0 first: uint8 flags, int32 name
//              length n, n Windows-1252 characters, uint8 slot number
//
// Slot archive "n.VAR" (in the folder of slot n) and the project member
// "VARIS.VAR" (working folder): packed archives without signature, password
// or compression; the slot archive holds the time-course cubes' ".ALE" files
// and "OPTIONS.VAR", "VARIS.VAR" holds "VARI.OPT" and the slot archive of
// every used and loaded slot. Result cubes are not stored: the next
// calculation makes them.
//
// Set-up protocol (the model set-up, once):
//   auto vari = std::make_unique<calc::TVari>(workDir, time); // makes VARI_0, VARI_1
//   ... cubes are made with their folder at vari->GetVariantDir() ...
//   vari->RegisterCube(&ekzdCube, calc::TVariCubeKind::TimeCourse); // in
//   ...                                                    // handling order
//   vari->RegisterCube(&ekResuCube, calc::TVariCubeKind::Result);
//   vari->RegisterOptionObject(&kalkKost, [&](int s, int o, int n) {
//       kalkKost.AdaptPeriods(s, o, n); });
//   vari->RegisterOptionObject(&liquiOptions);
//   vari->RegisterOptionObject(&fmbeProperties);
// The model owns the object; code below the model gets it from its owner.
// The registered cubes and option objects must outlive the TVari, or be
// unregistered (UnregisterAll) before they go.

#include "shell/watchit.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::db {
class Database;
}

namespace model {
class TAlea;
class TDimensionList;
class TOptionObject;
class TTime;
class TValuedPeriods;
class TZD;
}

namespace calc {

class TKumuFeld;
class TVari;

inline constexpr int kVariSlotCount = 5;
// The slot a new store makes current: "Plan".
inline constexpr int kPlanSlot = 1;
// Results of TVari::NextCalcSlot beyond the variant slots.
inline constexpr int kDeviationPercentSlot = 5;
inline constexpr int kDeviationAmountSlot = 6;
inline constexpr int kRunOverSlot = 7;
// Bits of the calculation set.
inline constexpr std::uint8_t kCalcSetSlots = 0x1F;
inline constexpr std::uint8_t kCalcSetPercent = 0x20;
inline constexpr std::uint8_t kCalcSetAmount = 0x40;
inline constexpr std::uint8_t kCalcSetDeviation = kCalcSetPercent | kCalcSetAmount;

inline const QString kVariFolderPrefix = QStringLiteral("VARI_");
inline const QString kVariOptionsFileName = QStringLiteral("VARI.OPT");
inline const QString kVariArchiveFileName = QStringLiteral("VARIS.VAR");

// A five-flag variant array (one flag per slot 0 to 4) and a variant set byte
// (bit n = slot n).
using TVariArray = std::array<bool, kVariSlotCount>;
std::uint8_t VariArrayToSet(const TVariArray& flags);
TVariArray VariSetToArray(std::uint8_t set);

// One slot.
class TVariObject {
public:
    static constexpr std::uint8_t kDeletable = 0x01;
    static constexpr std::uint8_t kUsed = 0x02;
    // The slot's data has been loaded (or saved) at least once, so its folder
    // holds its archives; only used and loaded slots are packed.
    static constexpr std::uint8_t kLoaded = 0x04;

    std::uint8_t VariFlags = 0;
    QString VariName;
    std::int32_t SlotNumber = 0;
    TVari* owner = nullptr;

    bool IsDeletable() const { return (VariFlags & kDeletable) != 0; }
    bool IsUsed() const { return (VariFlags & kUsed) != 0; }
    bool IsLoaded() const { return (VariFlags & kLoaded) != 0; }
};

// The content of "VARI.OPT".
struct TVariFileData {
    struct Slot {
        std::uint8_t flags = 0;
        QString name;
        std::uint8_t slotNumber = 0;
    };
    std::int32_t currentSlot = 1;
    std::int32_t columnsPerPeriod = 1;
    std::uint8_t calcSet = 1;
    std::uint8_t interactive = 0;
    std::array<Slot, kVariSlotCount> records;

    QByteArray ToBytes() const;
    // Reads and checks the file form. Raises platform::EInOutError for a short
    // file, a name longer than what remains, a slot number other than the
    // record's, a current slot outside 0..4 or not used, columns per period
    // outside 1..6, a calculation set naming an unused slot or bit 7, or more
    // calculation columns than columns per period.
    static TVariFileData FromBytes(const QByteArray& bytes);
};

// The kinds of per-variant cubes.
enum class TVariCubeKind {
    TimeCourse, // time dynamics cells (TAleaZD), packed into the project
    Result,     // series cells (TAleaRealList), made by the calculation
};

// The progress of a variant switch ("TIVARO", a text line, a bar): it reports
// through platform::Ui().SetProgress, which shows the progress window, and
// pumps events at every step.
class TVariProgress {
public:
    TVariProgress(const QString& title, int maximum);
    // Closes: SetProgress(0, 0).
    ~TVariProgress();
    TVariProgress(const TVariProgress&) = delete;
    TVariProgress& operator=(const TVariProgress&) = delete;

    void SetText(const QString& text) { m_text = text; }
    // One step: SetProgress(position, maximum), then ProcessEvents.
    void Step();

    const QString& Title() const { return m_title; }
    const QString& Text() const { return m_text; }
    int Position() const { return m_position; }
    int Maximum() const { return m_maximum; }

private:
    QString m_title;
    QString m_text;
    int m_position = 0;
    int m_maximum = 0;
};

// The state of the dialog "Varianten" without its widgets: one entry per used
// slot in slot order. The dialog (registered with platform::UiServices under
// "TVariForm") shows and changes it; TVari makes and applies it.
struct TVariCalcChoice {
    std::vector<int> entrySlots; // the slot of each entry
    QStringList names;
    std::vector<bool> checked;
    int currentEntry = 0;    // the entry of the current variant
    bool deviationEnabled = false; // "&Abweichung berechnen"
    bool deviationChecked = false;
    bool percent = true;           // "Abweichung in &Prozent", else "als &Betrag"

    // After the user checked or unchecked an entry (calculation mode): with
    // exactly two checked the deviation can be chosen, otherwise it is
    // unchecked and disabled; none checked checks the current variant again.
    void ClickCheck();
    // The radio group is enabled exactly while the deviation is checked.
    bool PercentEnabled() const { return deviationChecked; }

    // Item mode ("Varianten auswählen"): the checks from and to a five-flag
    // array; unused slots read as false.
    void SetVariantSet(const TVariArray& flags);
    TVariArray GetVariantSet() const;
};

// What "Variante kopieren" asks (the dialog TfrmCopyVari, registered with
// platform::UiServices under that name, shows and changes it). The entries
// are the used variants except the current one, in slot order; each keeps
// its position among the used variants.
struct TVariCopyRequest {
    // Bytes of the structure options: low byte configuration, high byte
    // bookings; of the transaction options: byte 0 assets, 1 contributions,
    // 2 subsidies, 3 loans.
    static constexpr std::uint16_t kConfiguration = 0x0001;
    static constexpr std::uint16_t kBookings = 0x0100;
    static constexpr std::uint32_t kAssets = 0x00000001;
    static constexpr std::uint32_t kContributions = 0x00000100;
    static constexpr std::uint32_t kSubsidies = 0x00010000;
    static constexpr std::uint32_t kLoans = 0x01000000;

    // Shown by the dialog.
    QStringList names;
    std::vector<int> entryPositions;
    QString currentName;
    QStringList periodCaptions;

    // The choice: the source position (-1 none), one flag per planning
    // period, the options.
    int sourcePosition = -1;
    std::vector<bool> periods;
    std::uint16_t ktOptions = kConfiguration | kBookings;
    std::uint16_t kstOptions = kConfiguration | kBookings;
    std::uint32_t transactionOptions = kAssets | kContributions | kSubsidies | kLoans;

    // 0 all periods (also without periods), 1 some, 2 none.
    int PeriodMode() const;
    bool IsPeriodChosen(int period) const;
    static bool HasConfiguration(std::uint16_t options) { return (options & 0x00FF) != 0; }
    static bool HasBookings(std::uint16_t options) { return (options & 0xFF00) != 0; }
    bool HasTransaction(std::uint32_t option) const { return (transactionOptions & option) != 0; }
    // The entry of the source position, -1 when none.
    int SourceEntry() const;
};

// A read-only copy of one time-course cube of another variant: the cube's
// archive is copied from the slot folder into a private folder and loaded
// there, so nothing is ever written into the source variant's folder. Object
// cells of time courses with a blank default, capacity 200.
// Calls visit on the time dynamics of every cell of a time-course cube.
void VisitCourses(model::TAlea& cube, const std::function<void(const model::TZD&)>& visit);

class TVariSourceStore {
public:
    // Raises platform::EInOutError when the archive cannot be copied or read;
    // a missing archive gives an empty store.
    // base: the alias of the working folder, which holds the private folder.
    // periodCount: the periods of the project's horizon, the length of the
    // blank default.
    TVariSourceStore(platform::db::Database& base, const QString& slotFolder, const QString& tableName,
                     const std::shared_ptr<model::TDimensionList>& dimensions, int periodCount);
    ~TVariSourceStore();
    TVariSourceStore(const TVariSourceStore&) = delete;
    TVariSourceStore& operator=(const TVariSourceStore&) = delete;

    // The course at the coordinate, or nullptr when the source holds none.
    std::unique_ptr<model::TZD> Course(const std::vector<std::int32_t>& coordinate);
    // Calls visit on every course the source holds.
    void VisitCourses(const std::function<void(const model::TZD&)>& visit);

private:
    QString m_folder;
    std::unique_ptr<model::TAlea> m_cube;
};

class TVari {
public:
    // Called after the horizon changed: adapts an option object's per-period
    // values (shift, old period count, new period count).
    using AdaptFunc = std::function<void(int shift, int oldCount, int newCount)>;
    // Marks the periods whose values the adaptation would carry.
    using ProbeFunc = std::function<void(model::TValuedPeriods& periods)>;

    // Slot 0 "Ist" used and loaded, slot 1 "Plan" used, both not deletable;
    // slots 2 to 4 unused, deletable, unnamed; the folders of the used slots
    // are made. Current slot 1, one column per period, calculation set {0}.
    // An empty working folder makes a store that touches no files (the stand-in
    // before the set-up). Changes mark watcher. time: the horizon of the
    // project the variants belong to, which sizes their result cubes and
    // titles their columns.
    TVari(const QString& workDir, shell::TWatchIt& watcher, const model::TTime& time);
    // Closes the registered cubes' tables and removes the slot folders.
    ~TVari();
    TVari(const TVari&) = delete;
    TVari& operator=(const TVari&) = delete;

    // --- registration (the model set-up)
    // Appends a per-variant cube (handling order = registration order) and
    // points it at the current slot's folder.
    void RegisterCube(model::TAlea* cube, TVariCubeKind kind);
    // Appends a per-variant option object (section order of "OPTIONS.VAR").
    // The adaptation, when given, is applied to the copies of the variants
    // that are not shown when the horizon changes (the shown one is adapted
    // by the horizon command itself); the probe, when given, marks what the
    // adaptation would carry (MarkValuedPeriods).
    void RegisterOptionObject(model::TOptionObject* object, AdaptFunc adapt = {}, ProbeFunc probe = {});
    void UnregisterAll();

    // --- state
    const QString& WorkDir() const { return m_workDir; }
    // The change watcher of the variants' project.
    shell::TWatchIt& Watcher() const { return m_watcher; }
    int GetCurrentSlot() const { return m_currentSlot; }
    int GetPassNumber() const { return m_passNumber; }
    int GetColumnsPerPeriod() const { return m_columnsPerPeriod; }
    std::uint8_t GetCalcSet() const { return m_calcSet; }
    bool GetKeepFiles() const { return m_keepFiles != 0; }
    bool GetInteractive() const { return m_interactive != 0; }
    // The main window sets it around a switch the user chose.
    void SetInteractive(bool interactive) { m_interactive = interactive ? 1 : 0; }
    // The slot record; slot 0 to 4.
    const TVariObject& Slot(int slot) const;

    // --- positions ("position" = place among the used slots in slot order)
    int GetCurrentIndex() const;
    // The slot of a position, or -1.
    int IndexToNumber(int position) const;
    int GetVariantNumber(int position) const { return IndexToNumber(position); }
    int GetUsedCount() const;
    // Empty for an invalid position.
    QString GetName(int position) const;
    // The deletable flag; false for an invalid position.
    bool CanDelete(int position) const;

    // WorkDir + "VARI_" + slot + "/".
    QString GetSlotDir(int slot) const;
    QString GetVariantDir() const { return GetSlotDir(m_currentSlot); }
    QString GetArchiveFileName() const { return m_workDir + kVariArchiveFileName; }

    // Store the value when it differs and then report a recalculation and a
    // data change, also on a protected project: they choose what a calculation
    // shows (the watcher never counts a protected project as changed).
    void SetColumnsPerPeriod(int n);
    void SetCalcSet(std::uint8_t set);

    // --- switching
    // Makes the variant at the position current (saving the shown one first).
    void SelectVariant(int position);
    // Loads the slot's cubes and option objects; the slot becomes current.
    // Does not save the variant shown.
    void LoadVariant(int slot, TVariProgress* progress = nullptr);
    // Saves the current variant's cubes and "OPTIONS.VAR".
    void SaveVariant(TVariProgress* progress = nullptr);
    // Drops unused slots from the calculation set, keeps at least the current
    // variant in it and the deviation only with exactly two variants; the
    // columns per period follow the set.
    void NormalizeCalcSet();

    // --- the variants menu (each checks the edit permission)
    // Asks for the name of a new variant in the first unused slot. True when a
    // variant was made.
    bool NewVariant();
    // Asks for the new name. Renaming a variant of the calculation set
    // requires a recalculation: the results name it.
    bool RenameVariant(int position);
    bool DeleteVariant(int position);

    // --- project files
    // Project open: unpacks "VARIS.VAR" and loads the current variant; the
    // slots' files are read in the layout of version, the project file's
    // format version. A missing or bad file raises platform::EInOutError and
    // changes nothing.
    void LoadFromArchive(std::uint8_t version);
    // Project save: writes "VARI.OPT" and packs "VARIS.VAR".
    void SaveToArchive();
    // After the user changed the planning horizon (the one given to the
    // constructor; its values moved by shift periods, from oldCount to
    // newCount periods): converts the per-variant cubes of every used
    // variant. Nothing when neither count nor begin moved.
    void ShiftPeriods(int shift, int oldCount, int newCount);
    // The periods whose values ShiftPeriods and the adaptations of the option
    // copies would carry, in every used variant: the shown variant's courses
    // in memory, the others' from their files, without switching. The shown
    // variant's options are the horizon command's own to probe.
    void MarkValuedPeriods(model::TValuedPeriods& periods);

    // --- copying another variant into the current one (varicopy.cpp; the
    // structure part is the run layer's CopyVariant)
    // The request for the dialog: every used variant but the current one,
    // the first selected, every option on, every period chosen.
    TVariCopyRequest MakeCopyRequest(const QStringList& periodCaptions) const;
    // Mode 0: the current slot's folder becomes a copy of the source slot's
    // folder and the current variant is loaded from it. The shown variant is
    // saved first, the source's files are copied into a fresh folder, and
    // only a complete copy replaces the current folder; a failed copy raises
    // platform::EInOutError and leaves the current variant as it was.
    void ReplaceWithSlot(int sourceSlot);

    // The dialog "Varianten" (editor "TVariForm", receives this TVari*). True
    // on OK.
    bool EditCalcVariants();
    // The dialog's state in calculation mode and its OK.
    TVariCalcChoice GetCalcChoice() const;
    void ApplyCalcChoice(const TVariCalcChoice& choice);

    // --- calculation passes
    void BeginRun();
    // The next slot of the calculation set after previous (7 to start): a
    // variant slot (loaded when not current), 5 or 6 for the deviation, 7
    // when the run is over.
    int NextCalcSlot(int previous);
    // (period - 1) * columns per period + pass number; period from 1.
    int GetColumn(int period) const;
    void EndRun();
    QString GetSlotCaption(int slot) const;
    // Adds the columns of a result table with their titles.
    void SetColumnTitles(TKumuFeld& table) const;
    QStringList GetColumnNames() const;
    // The names of the used slots whose flag is set, joined by " | ", or
    // "- keine -".
    QString GetSetNames(const TVariArray& flags) const;
    // What a result window says in its status line when the variant the
    // program shows (the one every edit goes into) is not in calcSet, the
    // calculation set its result was calculated with; empty when it is.
    QString UncalculatedNote(std::uint8_t calcSet) const;

    // The content of "VARI.OPT" for the present state.
    TVariFileData GetFileData() const;

private:
    struct Cube {
        model::TAlea* cube;
        TVariCubeKind kind;
    };
    struct Option {
        model::TOptionObject* object;
        AdaptFunc adapt;
        ProbeFunc probe;
    };

    bool Detached() const { return m_workDir.isEmpty(); }
    void MakeSlotFolder(int slot) const;
    void RemoveSlotFolder(int slot) const;
    std::vector<model::TOptionObject*> OptionObjects() const;
    void SwitchTo(int slot);
    void ApplyFileData(const TVariFileData& data);
    void ConvertCubes(int shift, int oldCount, int newCount, bool unconverted);
    // The cell size of a cube of the kind for a horizon of count periods.
    static std::int32_t CellSize(TVariCubeKind kind, int count);
    static void SizeResultCube(model::TAlea& cube, int count);

    std::int32_t m_currentSlot = kPlanSlot;
    std::int32_t m_passNumber = 0;
    std::int32_t m_columnsPerPeriod = 1;
    std::uint8_t m_calcSet = 0x01;
    std::uint8_t m_keepFiles = 0;
    std::array<TVariObject, kVariSlotCount> m_slots;
    QString m_workDir;
    shell::TWatchIt& m_watcher;
    const model::TTime& m_time;
    std::int32_t m_savedSlot = 0;
    std::uint8_t m_interactive = 0;
    // The format version of each slot's files: the project's for files that
    // came with it, the current one once the program wrote them.
    std::array<std::uint8_t, kVariSlotCount> m_fileVersion{};

    std::vector<Cube> m_cubes;
    std::vector<Option> m_options;
};

} // namespace calc
