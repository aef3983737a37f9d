#pragma once
// The report registry (TCalcTable): one table object per report number, the
// only way by which a report gets calculated and shown, and the calculation
// results list through which every step finds the table it books into.
//
// Report numbers (table objects 0 to 18):
//    0 "Anlagevermögen"       6 "Kostenarten"           12 "Kredite"
//    1 BAB (cube)             7 "Kapitalflußrechnung"   13 "Schuldendienst"
//    2 "Betriebsergebnis"     8 cost units (cube)       14 "Tilgungsplan"
//    3 "Planbilanz"           9 "Liquiditätsplan"       15 "Zinsplan"
//    4 "Gewinn- und Verlust-  10 "Beiträge"             16 "ausgabewirksames
//       rechnung"             11 "Fördermittel"            Ergebnis"
//    5 "Investitionsplan"
// 17 and 18 are the window numbers of the node tables and the free tables;
// they are never calculated and never hold a result. Reports 0 to 16 get
// their layout from the registry's builder (TReportLayouts over the model's
// items), their calculation from a whole-model run of the project
// (modelrun.h), which calculates all of them at once, and the show step
// ShowReport.
//
// The registry belongs to the open project: the project object makes it with
// the model and it goes with the project. It is a watch object of the change
// watcher (registered from construction to destruction): a required
// recalculation drops every result, while the windows stay open with theirs.
//
// Result cache: the project file's name with the extension "cal", beside the
// project file (CacheFileOf); a project file whose own extension is "cal", in
// any case, would be its own cache and keeps none. A file at the cache's name
// that is no cache (another project's, another program's) is never replaced
// or removed: the project keeps no cache then. The cache is a packed archive
// without signature or password, compressed, of
//   "INFO.CAT"    0  1  CalcKTWithUmlage
//                 1  1  1 = a recalculation was pending when saved
//                 2 32  SHA-256 of the project file the cache was saved
//                       with; a cache that does not match the project file
//                       beside it is foreign and ignored
//   "VALUES.CAT"  only when no recalculation was pending: the 19 table
//                 objects in report-number order, each
//                   uint8 flags; uint8 number (0 to 18 in order)
//                   table reports: uint8 1 when a result table follows, 0
//                     otherwise; the table (kumufeld.h); int32 window count
//                     n; n table windows in their file form, oldest first
//                   cube reports: the same with the cube (babcube.h) and the
//                     cube windows
//                 17 and 18 hold neither a result nor windows.
//   "~~DD.CAT"    the drill-down store (drilldown.h)
//   then, with VALUES.CAT, the cubes' overflows: per cube whose store holds
//   cells beyond its cache, the files of its pieces (model::TOverflowParts),
//   named after the store's table ("<table>_1.OVF", ...), each stored as it
//   is (its pieces are compressed) and read where it lies; the cube in
//   VALUES.CAT lists them. Members may start anywhere below 4 GiB. A cache
//   whose cubes hold their overflow as a block in their archives (as
//   written before the pieces) is read as well.
// The member files are made in a private folder, so nothing is left in the
// working folder; the archive replaces the old cache only when complete.
// A cache is not written when it would hold nothing that an open without
// one lacks (a recalculation pending, CalcKTWithUmlage on, no drill-down
// records): the old cache is deleted then instead.
// Reading unpacks aside and reads everything into fresh state before any of
// it replaces the registry's; a cache that cannot be read, or is foreign,
// changes nothing and leaves the recalculation required.

#include "calc/kumugridstate.h"
#include "calc/calcresults.h"
#include "calc/reportlayouts.h"
#include "platform/realformats.h"
#include "shell/watchit.h"

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>

namespace shell {
class TPropertyObject;
}

namespace structure {
class TPlanModel;
}

namespace calc {

class IReportWindow;
class IReportWindowFactory;
class TBAB_KT;
class TModelLayoutItems;
class TProject;
class TTableObject;
struct TTableState;

inline constexpr int kTableCount = 19;
inline constexpr int kNodeTableNumber = 17;
inline constexpr int kFreeTableNumber = 18;
// The number that asks for a full recalculation before an export.
inline constexpr int kRecalcBeforeExport = 20;

// The output factor of the project settings and its switch. The shown
// numbers of a table are its values divided by the factor when the switch is
// on and the factor above 0.
struct TOutputFactor {
    bool use = false;
    platform::Extended factor = 1;
};

class TCalcTable : public QObject, public shell::TWatchObject, public ILayoutTables {
    Q_OBJECT
public:
    // The registry of the project: the 19 table objects; registers with the
    // change watcher. A report that is not calculated is calculated by a
    // whole-model run of the project (modelrun.h).
    explicit TCalcTable(TProject& project);
    // A registry of a model without a project: it shows and keeps results
    // and reads caches, but calculates nothing (a report that is not
    // calculated stays so).
    explicit TCalcTable(structure::TPlanModel& model);
    // Unregisters; every window goes without a report, every result with it.
    ~TCalcTable() override;
    TCalcTable(const TCalcTable&) = delete;
    TCalcTable& operator=(const TCalcTable&) = delete;

    structure::TPlanModel& Model() const { return m_model; }

    // EnsureCalculated of the report: true when its result is calculated;
    // otherwise its layout is built and a whole-model run calculates every
    // report (CalculateModel). False for a number outside 0 to 16, without a
    // layout and when the run did not end done.
    bool CalculateTable(int number);
    // FindResultField on the calculation results list.
    TResultRef GetResultField(int number) const;
    // The calculation results list (CalcResults).
    TCalcResults& Results() { return m_results; }
    const TCalcResults& Results() const { return m_results; }

    // --- report state (bits 0 and 1 of a table object); numbers outside 0
    // to 18 read false and change nothing.
    bool IsCalculated(int number) const;
    void SetCalculated(int number, bool flag);
    void SetLayoutBuilt(int number, bool flag) override;
    // The table object's flags (tableobjects.h); 0 outside.
    std::uint8_t GetFlags(int number) const;
    // The report's layout (its empty result), when it holds none.
    void BuildLayout(int number) override;
    // Rebuilds the results list in the order of TCalcResults::kResultOrder.
    // fresh (the run): every report answers its own result, its layout built
    // when needed. Otherwise (a loaded cache) a report that has handed its
    // result to a window answers the newest window's table or cube.
    void RebuildResultList(bool fresh);
    // Shows the report's result in a window: a new one, or the newest one
    // when UpdateExistingTables is on; with nothing new to show the newest
    // window comes to the front. Nothing without a window factory.
    void ShowTable(int number);
    // A table of the window numbers 17 (node tables) or 18 (free tables) in
    // a new window from the factory: listed under the number, captioned,
    // given the table (rows expanded) and shown fitted. Such a window keeps
    // its table, which goes with it; neither comes back to the registry nor
    // into the result cache. nullptr, and the table goes, for another number,
    // without a factory or when the factory makes no window.
    // Group titles, when given, stand over the columns they span.
    IReportWindow* ShowFreeTable(int number, const QString& caption, std::unique_ptr<TKumuFeld> table,
                                 const std::vector<TTitleObject>& groupTitles = {});
    // Allocate the structure costs onto the cost units in the run (stored in
    // the result cache).
    bool GetCalcKTWithUmlage() const { return m_calcKTWithUmlage != 0; }
    void SetCalcKTWithUmlage(bool on) { m_calcKTWithUmlage = on ? 1 : 0; }

    // Showing a new result reuses the report's newest window; the project
    // settings set it. Copied into bit 3 of every table object.
    bool GetUpdateExistingTables() const { return m_updateExistingTables != 0; }
    void SetUpdateExistingTables(bool flag);

    // The report's caption (for report 8 without the allocation part);
    // empty for 17, 18 and numbers outside.
    static QString ReportCaption(int number);
    // The caption of the report's next window: the caption, followed by
    // " [n]" when n, one above the highest window number among the report's
    // open windows, is above 1. A window's number is the one in its caption
    // (1 without one), so that restored windows and windows left after others
    // closed count as well and no two open windows carry the same number.
    QString GetWindowCaption(int number, const QString& caption) const;
    // The number in a window caption of the report: n of " [n]" right after
    // the report's caption (for report 8 with its allocation part), 1 without
    // one, 0 for a window not captioned yet.
    static int WindowNumber(int number, const QString& caption);

    // --- windows
    // The factory of the report windows: the one set here, else the report
    // windows the user interface registered on its services (kind
    // kReportWindowKind, reportwindows.h), else none. Not owned: a factory
    // set here must be unset (nullptr) before it goes.
    void SetWindowFactory(IReportWindowFactory* factory) { m_windowFactory = factory; }
    IReportWindowFactory* WindowFactory() const;
    // The windows of a report, oldest first; none outside 0 to 18.
    int WindowCount(int number) const;
    IReportWindow* Window(int number, int index) const;
    IReportWindow* NewestWindow(int number) const;
    // The window that shows the cube, or nullptr.
    IReportWindow* WindowShowing(const TBAB_KT* cube) const;
    // The result a report holds and no window shows yet, nullptr when none
    // (no layout is built).
    TKumuFeld* HeldTable(int number) const;
    TBAB_KT* HeldCube(int number) const;
    // Closes every window and drops every result; before a project loads.
    void ResetTables();
    // Closes every report window; each report keeps its newest result.
    void CloseAllWindows();
    // After the program switched the variant it shows: every report window
    // says whether its result holds that variant.
    void VariantShown();
    void MinimizeAllWindows();
    // Whether a window of the report shows the report's current result: the
    // report is calculated and holds no newer result than the window's,
    // neither itself nor in another window. False for numbers outside 0 to
    // 16: the node and free tables are never refreshed, and their windows
    // stay marked once a recalculation became necessary.
    bool IsCurrentWindow(int number, const IReportWindow& window) const;
    // Every report window calls it when it closes (not when the registry
    // lets it go): the report takes back the window's result when it is the
    // newest, so that showing the report again needs no calculation.
    void TableWindowClosed(IReportWindow* window, int number);

    // The change watcher's call: every report is reset (its windows stay
    // open with their results, marked stale).
    void RecalculationRequired() override;

    // Where the show step takes the output factor of the project settings;
    // without a source the factor is 1.
    void SetOutputFactorSource(std::function<TOutputFactor()> source) { m_outputFactor = std::move(source); }
    // Follows the project settings while both live: their output factor and
    // factor output switch become the source above, and their "update
    // tables" is mirrored into UpdateExistingTables now and after each change.
    void FollowSettings(shell::TPropertyObject& settings);

    // --- result cache (see the top of this file)
    // Writes the cache of the project file, which is saved already. Raises
    // platform::EInOutError when it cannot be written; an old cache then
    // stays as it was. fingerprint, when given, answers the project file's
    // fingerprint (see CacheFingerprint), which a caller may have worked out
    // beside other work; it is asked once, after everything else of the
    // cache is made, and what it raises is raised.
    //
    // With packAside the members are made as always, but for the cubes'
    // stores, of which snapshots are taken; then, on a thread of their own
    // while the caller goes on, the stores' archives are made from the
    // snapshots and the members packed and compressed. The snapshots read
    // the stores' overflows themselves, which no copy is made of: a run,
    // and whatever else would change or free a cube, waits until they are
    // packed (TBAB_KT::AwaitPacking). What
    // that raises FinishCacheWrite answers with false, and the old cache,
    // which belongs to the file before this save, is deleted. The archive
    // replaces the old cache only once complete, so an end mid-way leaves
    // the old cache or none. The next save or load of a cache,
    // FinishCacheWrite and the registry's end wait for it.
    void SaveCalcCache(const QString& workFolder, const QString& projectFile,
                       const std::function<QByteArray()>& fingerprint = {}, bool packAside = false);
    // Waits for a cache packed aside; false when it could not be written.
    bool FinishCacheWrite();
    // Waits at most timeout for a cache packed aside; true when none is being
    // packed any more (FinishCacheWrite then answers at once).
    bool WaitForCacheWrite(std::chrono::milliseconds timeout) const;
    // Waits as long as it takes; FinishCacheWrite still answers how it went.
    void WaitForCacheWrite() const;
    // Reads the cache of the project file after the project has loaded.
    // Never raises: a missing, unreadable or foreign cache leaves every report
    // empty, CalcKTWithUmlage on and the recalculation required. fingerprint
    // as for SaveCalcCache; it is asked only when a cache is there.
    void LoadCalcCache(const QString& workFolder, const QString& projectFile,
                       const std::function<QByteArray()>& fingerprint = {});
    // Whether a cache saved now would give an open anything that it lacks
    // without one; SaveCalcCache writes none otherwise.
    bool HasCacheContents() const;
    // What binds a cache to its project file: the SHA-256 of the file's
    // bytes. Raises platform::EInOutError when the file cannot be read.
    static QByteArray CacheFingerprint(const QString& projectFile);
    // The result cache of the project file: ChangeFileExtension("cal", ...);
    // empty when the project file is named so itself ("x.cal", "x.CAL",
    // "x.tvr.cal"), which keeps no cache aside.
    static QString CacheFileOf(const QString& projectFile);
    // Whether the file begins as SaveCalcCache writes a cache: an archive
    // with both blocks empty, no information record, and "INFO.CAT" as its
    // first member. Anything else at the cache's name is not ours to
    // replace.
    static bool IsCacheFile(const QString& path);
    // The path with the extension of its file name replaced by extension
    // (the name's characters after its last "." go; a name without a "." gets
    // one); folders in the path keep their dots.
    static QString ChangeFileExtension(const QString& extension, const QString& path);

    // --- what the layout builders ask of the registry
    TBABCube* NewBABCube(const std::vector<TCubeMember>& leaves) override;
    TKTCube* NewKTCube(const std::vector<TCubeMember>& nodes) override;

    // --- what the registry asks of a run (modelrun.h); false without a
    // project
    // CalculateModel: a whole-model run; true when it ended done. With
    // UpdateExistingTables every report that has a window shows its new result
    // in its newest window afterwards, not only the report asked for.
    bool CalculateModel();
    // The cost-unit report calculated (CalculateTable), then, when its cube
    // is not allocated yet, the run's CalculateKTWithUmlage; false when
    // there was nothing to allocate or the allocation failed.
    bool CalculateKTWithUmlage();

    // --- what the report objects ask of the registry
    // The layout builder of a table report (0, 2 to 7, 9 to 16): its empty
    // result; nullptr for other numbers.
    std::unique_ptr<TKumuFeld> BuildReportTable(int number);
    // The layout builder of the cube reports 1 and 8, which hands its cube
    // over through NewBABCube or NewKTCube; nothing for other numbers.
    void BuildReportCube(int number);
    // The show step of the reports 0 to 16: caption and display factor of the
    // window that now shows the result.
    void ShowReport(int number, IReportWindow& window);

private:
    TTableObject* Object(int number) const;
    // The display factor of a shown table: 1 / the output factor.
    platform::Extended DisplayFactor() const;
    // Entries of the results list whose result no report and no window holds
    // any more answer nothing.
    void ForgetFreedResults();
    // Every window of the reports 0 to 16 marked stale exactly when it is not
    // current (IsCurrentWindow).
    void UpdateStaleMarks();

    // The result cache (calccache.cpp).
    QByteArray CacheInfo(const QByteArray& fingerprint) const;
    void RestoreTables(std::array<TTableState, kTableCount>&& states);

    structure::TPlanModel& m_model;
    // The project the runs calculate; nullptr for a bare model.
    TProject* m_project = nullptr;
    TCalcResults m_results;
    std::uint8_t m_calcKTWithUmlage = 1;
    std::uint8_t m_updateExistingTables = 0;
    IReportWindowFactory* m_windowFactory = nullptr;
    // Asks the user interface's registered report windows.
    std::unique_ptr<IReportWindowFactory> m_registeredWindows;
    std::function<TOutputFactor()> m_outputFactor;
    std::unique_ptr<TModelLayoutItems> m_layoutItems;
    std::unique_ptr<TReportLayouts> m_layouts;
    std::array<std::unique_ptr<TTableObject>, kTableCount> m_tables;
    // The cache being packed aside (SaveCalcCache).
    std::future<void> m_cacheWrite;
};

} // namespace calc
