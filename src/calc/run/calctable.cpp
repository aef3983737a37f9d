/*
 * Keeps one table object per report number and moves each result between its owners: building a
 * layout makes an empty result, a whole-model run fills it, showing moves it into a window, and
 * closing that window hands it back when nothing newer exists. Serial numbers decide which result
 * is the newest. The results list holds only references to what reports and windows own, so the
 * paths that show, close and reset end with ForgetFreedResults, which empties entries whose result
 * has gone. The flags of a table object outlive the move: a report can be calculated while only
 * its window has the numbers.
 */
#include "calc/run/calctable.h"

#include "calc/babcube.h"
#include "calc/kumufeld.h"
#include "calc/run/layoutitems.h"
#include "calc/run/modelrun.h"
#include "calc/run/project.h"
#include "calc/run/reportwindows.h"
#include "calc/run/tableobjects.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/settings.h"
#include "structure/planmodel.h"

#include <QPointer>

#include <algorithm>
#include <set>

namespace calc {

IReportWindow::~IReportWindow() = default;
IReportWindowFactory::~IReportWindowFactory() = default;

namespace {

// The captions of the reports 0 to 16; report 8 gets the allocation part
// when it is shown.
const std::array<const char*, kReportCount> kReportCaptions = {
    "Anlagevermögen",
    "Betriebsabrechnungsbogen (BAB)",
    "Betriebsergebnis",
    "Planbilanz",
    "Gewinn- und Verlustrechnung",
    "Investitionsplan",
    "Kostenarten",
    "Kapitalflußrechnung",
    "Kostenträger",
    "Liquiditätsplan",
    "Beiträge",
    "Fördermittel",
    "Kredite",
    "Schuldendienst",
    "Tilgungsplan",
    "Zinsplan",
    "ausgabewirksames Ergebnis",
};

// The address of a result, whatever its kind; nullptr for nothing.
const void* AddressOf(const TResultRef& result)
{
    if (const TKumuFeld* table = result.Table())
        return table;
    // Both cube kinds are turned into TBAB_KT pointers before they become plain addresses, because
    // HeldCube and a window's Cube hand out that type. The address of a derived object may differ
    // from that of its base, and ForgetFreedResults would then take a living cube for a freed one.
    if (const TBABCube* cube = result.BABCube())
        return static_cast<const TBAB_KT*>(cube);
    if (const TKTCube* cube = result.KTCube())
        return static_cast<const TBAB_KT*>(cube);
    return nullptr;
}

} // namespace

// ------------------------------------------------------------ TTableState

TTableState::~TTableState()
{
    // Windows still listed here were taken over by no table object. RestoreState empties the list
    // when it takes them, so nothing is freed twice.
    for (IReportWindow* window : windows)
        window->FreeByOwner();
}

// ------------------------------------------------------------ TTableObject

TTableObject::TTableObject(TCalcTable& owner, int number) : m_owner(owner), m_number(std::uint8_t(number)) {}

// The derived classes call ReleaseWindows in their own destructors as well, so that the windows go
// while the derived part still lives. The call here then finds an empty list.
TTableObject::~TTableObject()
{
    ReleaseWindows();
}

void TTableObject::ReleaseWindows()
{
    // The flag comes first: a window that reports its closing while it is being freed is ignored
    // by WindowClosed. The list is swapped out before the loop, so nothing can change the vector
    // that is being walked.
    m_flags |= kDestroying;
    std::vector<IReportWindow*> windows;
    windows.swap(m_windows);
    for (IReportWindow* window : windows)
        window->FreeByOwner();
}

void TTableObject::SetFlag(std::uint8_t flag, bool on)
{
    m_flags = on ? std::uint8_t(m_flags | flag) : std::uint8_t(m_flags & ~flag);
}

// The windows close before the reset, because a closing window may hand its result back to the
// report. In the other order that result would survive the clearing.
void TTableObject::Clear()
{
    CloseWindows();
    Reset();
}

void TTableObject::WindowClosed(IReportWindow* window)
{
    if (!HasFlag(kDestroying))
        Unlist(window);
}

// Only the layout and calculated bits go. The reuse bit mirrors a setting, not a result, and has
// to outlast every recalculation.
void TTableObject::Reset()
{
    SetFlag(kLayoutBuilt | kCalculated, false);
}

void TTableObject::CloseWindows()
{
    // The list is read afresh in each round, since Close normally takes the window out of it
    // through WindowClosed. An iterator held across the call would become invalid.
    while (!m_windows.empty()) {
        IReportWindow* window = m_windows.front();
        window->Close();
        // A window reports before it goes. One still listed has not reported
        // yet and is taken out here, with its result, as if it had.
        if (std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end()) {
            // WindowClosed may be overridden and takes the result back where the report keeps one.
            // The Unlist after it does nothing when the window is already out, but guarantees that
            // the list shrinks in each round and the loop ends.
            WindowClosed(window);
            Unlist(window);
        }
    }
}

bool TTableObject::Unlist(IReportWindow* window)
{
    const auto it = std::find(m_windows.begin(), m_windows.end(), window);
    if (it == m_windows.end())
        return false;
    m_windows.erase(it);
    return true;
}

// New windows are appended, so the last one is the newest and the one to reuse. The caller learns
// through reused whether the window may still hold an older result, which it must take out first.
// A factory that makes no window leaves the list unchanged.
IReportWindow* TTableObject::WindowForShow(bool& reused)
{
    reused = HasFlag(kReuseNewest) && !m_windows.empty();
    if (reused)
        return m_windows.back();
    IReportWindowFactory* factory = m_owner.WindowFactory();
    if (!factory)
        return nullptr;
    IReportWindow* window = factory->NewWindow(m_owner, m_number);
    if (window)
        m_windows.push_back(window);
    return window;
}

void TTableObject::RestoreState(TTableState& state)
{
    // Only the layout and calculated bits are taken from the state. The reuse bit stays as this
    // object has it, because it follows the current setting and not the one in force when the
    // state was made.
    m_flags = std::uint8_t((state.flags & (kLayoutBuilt | kCalculated)) | (m_flags & kReuseNewest));
    // The former list is overwritten without closing its windows, so it has to be empty before
    // this call. Clearing the source afterwards keeps the destructor of TTableState from freeing
    // the windows just taken over.
    m_windows = std::move(state.windows);
    state.windows.clear();
}

// ------------------------------------------------------------ TKumuTable

TKumuTable::~TKumuTable()
{
    ReleaseWindows();
}

// The result held and the windows' results count alike. A report with neither answers -1.
std::int32_t TKumuTable::NewestSerial() const
{
    std::int32_t serial = m_result ? m_result->GetSerial() : -1;
    for (const IReportWindow* window : m_windows)
        serial = std::max(serial, window->Serial());
    return serial;
}

// After Show has moved the result into a window, this builds a new empty one instead of answering
// the table on display.
TKumuFeld* TKumuTable::GetResult()
{
    if (!m_result)
        BuildLayout();
    return m_result.get();
}

void TKumuTable::BuildLayout()
{
    // With bit 0 the result is there: the run makes every layout at its
    // start, and the steps fill them before each report's calculation. The
    // builders also set bit 0 themselves before they build further reports,
    // so a report on its way is not built twice.
    if (HasFlag(kLayoutBuilt))
        return;
    m_result.reset();
    if (m_number < kReportCount) {
        std::unique_ptr<TKumuFeld> table = m_owner.BuildReportTable(m_number);
        try {
            if (table)
                m_owner.Model().Vari().SetColumnTitles(*table);
        } catch (...) {
            // A builder may already have set bit 0 when it fails. Left set without a result, it
            // would make each later BuildLayout return at once and the report could not be built
            // again.
            SetFlag(kLayoutBuilt, false);
            throw;
        }
        m_result = std::move(table);
    }
    // The bit is set from the outcome, whatever the builder did to it meanwhile. Numbers from
    // kReportCount upwards get no table and end with the bit off.
    SetFlag(kLayoutBuilt, m_result != nullptr);
}

void TKumuTable::WindowClosed(IReportWindow* window)
{
    // The window leaves the list before NewestSerial is asked, so that its own serial does not
    // count. With windows 4 and 7 open, closing 7 compares 4 < 7 and the report keeps the table;
    // closing 4 compares 7 < 4 and the table goes.
    if (HasFlag(kDestroying) || !Unlist(window))
        return;
    std::unique_ptr<TKumuFeld> table = window->TakeTable();
    if (!table)
        return;
    // The newest result stays with the report, without bit 0: showing the
    // report again shows it.
    if (NewestSerial() < table->GetSerial()) {
        table->UnmarkAll();
        m_result = std::move(table);
    }
}

void TKumuTable::Reset()
{
    m_result.reset();
    TTableObject::Reset();
}

// Moves the held result into a window and leaves the report without one. The calculated bit stays,
// so a second call finds no result and only brings the newest window to the front.
void TKumuTable::Show()
{
    if (m_number >= kReportCount)
        return;
    if (!m_result) {
        // Nothing new to show.
        if (IReportWindow* newest = NewestWindow())
            newest->BringToFront();
        return;
    }
    bool reused = false;
    IReportWindow* window = WindowForShow(reused);
    if (!window)
        return;
    // Holds the table that a reused window showed until the new one is in place, then frees it
    // before the show step. For a new window it stays empty.
    std::unique_ptr<TKumuFeld> keptAside;
    if (reused) {
        keptAside = window->TakeTable();
        // Titles of the earlier table are switched off here, because the block below switches them
        // on again only when a period has more than one column.
        window->SetGroupTitles(false);
    }
    m_result->ExpandAll();
    // From here on m_result is empty, so anything that needs the table beforehand, such as
    // expanding its rows, has to come earlier.
    window->GiveTable(std::move(m_result));

    const int c = m_owner.Model().Vari().GetColumnsPerPeriod();
    if (c > 1) {
        const model::TTime& time = m_owner.Model().Time();
        window->SetGroupTitles(true);
        // Periods count from 1 here and from 0 in PeriodToText. With 3 columns per period, period
        // 2 spans the columns (2 - 1) * 3 + 1 = 4 to 2 * 3 = 6 and takes the text of index 1.
        for (int p = 1; p <= time.GetPeriodCount(); ++p)
            window->AddGroupTitle((p - 1) * c + 1, p * c, time.PeriodToText(p - 1, true));
    }
    // The layout went with the table. With the bit still set, BuildLayout would return at once and
    // the next run would have no table to fill.
    SetFlag(kLayoutBuilt, false);
    keptAside.reset();
    m_owner.ShowReport(m_number, *window);
}

// ------------------------------------------------------------ TBABObject

TBABObject::~TBABObject()
{
    ReleaseWindows();
}

std::int32_t TBABObject::NewestSerial() const
{
    std::int32_t serial = m_cube ? m_cube->GetSerial() : -1;
    for (const IReportWindow* window : m_windows)
        serial = std::max(serial, window->Serial());
    return serial;
}

TBAB_KT* TBABObject::GetCube()
{
    if (!m_cube)
        BuildLayout();
    return m_cube.get();
}

TBABCube* TBABObject::GetBABCube()
{
    return dynamic_cast<TBABCube*>(GetCube());
}

void TBABObject::SetCube(std::unique_ptr<TBAB_KT> cube)
{
    m_cube = std::move(cube);
}

void TBABObject::BuildLayout()
{
    if (HasFlag(kLayoutBuilt))
        return;
    m_cube.reset();
    // The builder hands its cube over through the registry (NewBABCube,
    // NewKTCube), which puts it here.
    m_owner.BuildReportCube(m_number);
    // The cube arrives through SetCube during the call above, so the bit depends on whether one
    // came, not on an answer of the builder.
    SetFlag(kLayoutBuilt, m_cube != nullptr);
}

void TBABObject::WindowClosed(IReportWindow* window)
{
    if (HasFlag(kDestroying) || !Unlist(window))
        return;
    // As with the tables, the window is off the list before the serials are compared. A cube that
    // is not the newest is freed when this method returns.
    std::unique_ptr<TBAB_KT> cube = window->TakeCube();
    if (cube && NewestSerial() < cube->GetSerial())
        m_cube = std::move(cube);
}

void TBABObject::Reset()
{
    m_cube.reset();
    TTableObject::Reset();
}

// Runs as the table report's Show does, but a cube needs neither expanded rows nor group titles
// from here. The replaced cube is likewise kept until the window has its new one.
void TBABObject::Show()
{
    if (!m_cube) {
        if (IReportWindow* newest = NewestWindow())
            newest->BringToFront();
        return;
    }
    bool reused = false;
    IReportWindow* window = WindowForShow(reused);
    if (!window)
        return;
    std::unique_ptr<TBAB_KT> keptAside;
    if (reused)
        keptAside = window->TakeCube();
    window->GiveCube(std::move(m_cube));
    SetFlag(kLayoutBuilt, false);
    keptAside.reset();
    m_owner.ShowReport(m_number, *window);
}

// Answers nullptr both when there is no cube and when the cube held is of another type.
TKTCube* TKTObject::GetKTCube()
{
    return dynamic_cast<TKTCube*>(GetCube());
}

// ------------------------------------------------------------ node and free tables

namespace {

// The window numbers 17 and 18: every table handed over gets a new window of
// its own, which keeps it. Nothing comes back to the registry when such a
// window closes, and they stay out of the result cache, where these numbers
// hold neither a result nor windows.
class TWindowTables final : public TKumuTable {
public:
    using TKumuTable::TKumuTable;
    // Releases the windows while this class is still whole, as the other table objects do.
    ~TWindowTables() override { ReleaseWindows(); }

    // Always asks for a new window and ignores the reuse bit, so an earlier node or free table is
    // never replaced. Without a window the table is freed on return, since it was passed by value.
    IReportWindow* Open(const QString& caption, std::unique_ptr<TKumuFeld> table,
                        const std::vector<TTitleObject>& groupTitles)
    {
        IReportWindowFactory* factory = m_owner.WindowFactory();
        IReportWindow* window = factory ? factory->NewWindow(m_owner, m_number) : nullptr;
        if (!window)
            return nullptr;
        m_windows.push_back(window);
        table->ExpandAll();
        window->SetCaption(caption);
        window->GiveTable(std::move(table));
        if (!groupTitles.empty()) {
            window->SetGroupTitles(true);
            for (const TTitleObject& group : groupTitles)
                window->AddGroupTitle(group.First, group.Last, group.Text);
        }
        window->ShowFitted();
        return window;
    }

    // Takes no table out of the window, unlike the base class, so the table goes with its window.
    void WindowClosed(IReportWindow* window) override
    {
        if (!HasFlag(kDestroying))
            Unlist(window);
    }
    // Writes "no result" and a window count of 0 even while windows are open. The entry keeps the
    // shape of the other table reports, so a reader needs no special case for these numbers.
    void SaveToStream(platform::BinaryWriter& writer) const override
    {
        TTableObject::SaveToStream(writer);
        writer.WriteU8(0);
        writer.WriteI32(0);
    }
};

// The report windows that the user interface registered on its services.
class TRegisteredReportWindows final : public IReportWindowFactory {
public:
    IReportWindow* NewWindow(TCalcTable& registry, int number) override
    {
        TReportWindowRequest request{registry, number};
        platform::Ui().ShowWindow(kReportWindowKind, request);
        // The window shown for the request enters itself there. When none does, the caller gets
        // nullptr and treats it as having no window.
        return request.window;
    }
    IReportWindow* ReadWindow(TCalcTable& registry, int number, platform::BinaryReader& reader) override
    {
        TReportWindowRequest request{registry, number, &reader};
        // Here a missing window is an error: its data lies in the stream, and reading on without
        // it would take those bytes for the next item.
        if (!platform::Ui().ShowWindow(kReportWindowKind, request) || !request.window)
            throw platform::EInOutError(platform::ReadErrorText());
        return request.window;
    }
};

} // namespace

// ------------------------------------------------------------ TCalcTable

TCalcTable::TCalcTable(TProject& project) : TCalcTable(static_cast<structure::TPlanModel&>(project))
{
    // The delegated constructor has finished by now, with m_project still nullptr. That pointer
    // alone separates a registry that can calculate from one that only shows.
    m_project = &project;
}

TCalcTable::TCalcTable(structure::TPlanModel& model)
    : m_model(model)
    , m_registeredWindows(std::make_unique<TRegisteredReportWindows>())
    , m_layoutItems(std::make_unique<TModelLayoutItems>(model))
    , m_layouts(std::make_unique<TReportLayouts>(*this, *m_layoutItems))
{
    // The two cube reports are picked out first. NewBABCube and NewKTCube cast these objects
    // without a check, so the types chosen here and the casts there have to change together.
    for (int number = 0; number < kTableCount; ++number) {
        std::unique_ptr<TTableObject> object;
        if (number == kReportBAB)
            object = std::make_unique<TBABObject>(*this, number);
        else if (number == kReportKostentraeger)
            object = std::make_unique<TKTObject>(*this, number);
        else if (number >= kReportCount)
            object = std::make_unique<TWindowTables>(*this, number);
        else
            object = std::make_unique<TKumuTable>(*this, number);
        m_tables[std::size_t(number)] = std::move(object);
    }
    // Registered last, because RecalculationRequired walks all table objects without testing for
    // nullptr.
    m_model.Watcher().AddWatchObject(this);
}

TCalcTable::~TCalcTable()
{
    // A cache packed aside may still be reading the cubes, so it is waited for before anything is
    // freed. Next the watcher lets go, so that no reset reaches half-destroyed tables, and the
    // list is cleared before the results it refers to.
    FinishCacheWrite();
    m_model.Watcher().RemoveWatchObject(this);
    m_results.Clear();
    // Done in the destructor's body while the other members still live. The pointer is already
    // empty while its object is being destroyed, so a window that calls TableWindowClosed at that
    // moment finds no object and changes nothing.
    for (auto& object : m_tables)
        object.reset();
}

IReportWindowFactory* TCalcTable::WindowFactory() const
{
    if (m_windowFactory)
        return m_windowFactory;
    if (platform::Ui().HasWindow(kReportWindowKind))
        return m_registeredWindows.get();
    return nullptr;
}

TTableObject* TCalcTable::Object(int number) const
{
    if (number < 0 || number >= kTableCount)
        return nullptr;
    return m_tables[std::size_t(number)].get();
}

bool TCalcTable::CalculateTable(int number)
{
    TTableObject* object = Object(number);
    if (!object)
        return false;
    // A calculated report counts even when its result has moved to a window, so asking again
    // starts no run.
    if (object->HasFlag(TTableObject::kCalculated))
        return true;
    object->BuildLayout();
    if (!object->HasFlag(TTableObject::kLayoutBuilt) || !m_project)
        return false;
    // The run may end done without having marked this report, so its own bit is checked as well.
    return CalculateModel() && IsCalculated(number);
}

bool TCalcTable::CalculateModel()
{
    if (!m_project)
        return false;
    TModelRun run(*m_project);
    const bool done = run.Calculate() == TRunOutcome::Done;
    if (done && m_updateExistingTables) {
        // Every open report shows the new numbers, not only the one the user
        // asked for: none is left with numbers the project no longer has.
        for (int number = 0; number < kReportCount; ++number) {
            TTableObject& object = *m_tables[std::size_t(number)];
            // HoldsResult matters here: without a new result, Show would merely bring the window
            // to the front and disturb the order of the user's windows.
            if (!object.Windows().empty() && object.HoldsResult() && object.HasFlag(TTableObject::kCalculated))
                object.Show();
        }
        ForgetFreedResults();
    }
    // Done after a run that failed or was cancelled as well, since the calculated bits may have
    // changed on the way.
    UpdateStaleMarks();
    return done;
}

bool TCalcTable::CalculateKTWithUmlage()
{
    if (!CalculateTable(kReportKostentraeger))
        return false;
    const TKTCube* kt = m_results.KTCube(kReportKostentraeger);
    // An allocated cube is refused, so that the structure costs are not put onto the cost units a
    // second time.
    if (!kt || kt->IsAllocated() || !m_project)
        return false;
    TModelRun run(*m_project);
    // A cancel stops the allocation of the variants still to come; what was
    // allocated is shown all the same.
    return run.CalculateKTWithUmlage() != TRunOutcome::Failed;
}

std::unique_ptr<TKumuFeld> TCalcTable::BuildReportTable(int number)
{
    if (number < 0 || number >= kReportCount || number == kReportBAB || number == kReportKostentraeger)
        return nullptr;
    return m_layouts->BuildTable(number);
}

void TCalcTable::BuildReportCube(int number)
{
    if (number == kReportBAB)
        m_layouts->BuildBABCube();
    else if (number == kReportKostentraeger)
        m_layouts->BuildKTCube();
}

TResultRef TCalcTable::GetResultField(int number) const
{
    return m_results.Find(number);
}

bool TCalcTable::IsCalculated(int number) const
{
    const TTableObject* object = Object(number);
    return object && object->HasFlag(TTableObject::kCalculated);
}

void TCalcTable::SetCalculated(int number, bool flag)
{
    if (TTableObject* object = Object(number))
        object->SetFlag(TTableObject::kCalculated, flag);
}

void TCalcTable::SetLayoutBuilt(int number, bool flag)
{
    if (TTableObject* object = Object(number))
        object->SetFlag(TTableObject::kLayoutBuilt, flag);
}

std::uint8_t TCalcTable::GetFlags(int number) const
{
    const TTableObject* object = Object(number);
    return object ? object->GetFlags() : 0;
}

void TCalcTable::BuildLayout(int number)
{
    if (TTableObject* object = Object(number))
        object->BuildLayout();
}

void TCalcTable::RebuildResultList(bool fresh)
{
    m_results.Rebuild([&](int number) -> TResultRef {
        TTableObject& object = *m_tables[std::size_t(number)];
        IReportWindow* newest = object.NewestWindow();
        // A window's result answers only for a loaded cache. A run must get a table of its own, or
        // it would book into the numbers that a window is showing.
        const bool fromWindow = !fresh && !object.HoldsResult() && newest;
        if (number == kReportBAB)
            return fromWindow ? TResultRef(dynamic_cast<TBABCube*>(newest->Cube())) : object.GetBABCube();
        if (number == kReportKostentraeger)
            return fromWindow ? TResultRef(dynamic_cast<TKTCube*>(newest->Cube())) : object.GetKTCube();
        return fromWindow ? TResultRef(newest->Table()) : object.GetResult();
    });
}

void TCalcTable::ShowTable(int number)
{
    if (TTableObject* object = Object(number)) {
        object->Show();
        // Showing in a reused window frees the result it had before, which the list may still
        // name.
        ForgetFreedResults();
        UpdateStaleMarks();
    }
}

IReportWindow* TCalcTable::ShowFreeTable(int number, const QString& caption, std::unique_ptr<TKumuFeld> table,
                                         const std::vector<TTitleObject>& groupTitles)
{
    // The cast also refuses the report numbers 0 to 16, whose objects are of other classes, and
    // passes on the nullptr for numbers outside the range.
    auto* object = dynamic_cast<TWindowTables*>(Object(number));
    if (!object || !table)
        return nullptr;
    return object->Open(caption, std::move(table), groupTitles);
}

void TCalcTable::VariantShown()
{
    for (int number = 0; number < kTableCount; ++number)
        for (int i = 0; i < WindowCount(number); ++i)
            Window(number, i)->ShowVariantNote();
}

void TCalcTable::SetUpdateExistingTables(bool flag)
{
    const std::uint8_t value = flag ? 1 : 0;
    if (value == m_updateExistingTables)
        return;
    // The value is kept here for CalculateModel and copied into each table object for
    // WindowForShow, so both have to change together.
    m_updateExistingTables = value;
    for (auto& object : m_tables)
        object->SetFlag(TTableObject::kReuseNewest, flag);
}

QString TCalcTable::ReportCaption(int number)
{
    if (number < 0 || number >= kReportCount)
        return {};
    return QString::fromUtf8(kReportCaptions[std::size_t(number)]);
}

namespace {

QString WithWindowNumber(const QString& caption, int windowNumber)
{
    // The first window carries no number: 1 leaves "Planbilanz" as it is, 2 makes "Planbilanz
    // [2]".
    return windowNumber > 1 ? caption + QStringLiteral(" [%1]").arg(windowNumber) : caption;
}

} // namespace

QString TCalcTable::GetWindowCaption(int number, const QString& caption) const
{
    // Gaps are not filled: with "Planbilanz" and "Planbilanz [3]" open, the next is "Planbilanz
    // [4]". A new window is already listed when it gets its caption, but without one it counts as
    // 0.
    int highest = 0;
    if (const TTableObject* object = Object(number))
        for (const IReportWindow* window : object->Windows())
            highest = std::max(highest, WindowNumber(number, window->Caption()));
    return WithWindowNumber(caption, highest + 1);
}

int TCalcTable::WindowNumber(int number, const QString& caption)
{
    if (caption.trimmed().isEmpty())
        return 0;
    const QString report = ReportCaption(number);
    // The longest caption a window of the report starts with.
    QString start = report;
    if (number == kReportKostentraeger) {
        // The allocation part belongs to the start, otherwise the number would not follow
        // directly. In "Kostenträger inkl. Strukturkostenumlage [2]" the bare report name is
        // followed by " i", and the window would count as 1 instead of 2.
        for (const QString& part : {QStringLiteral(" inkl. Strukturkostenumlage"),
                                   QStringLiteral(" ohne Strukturkostenumlage")})
            if (caption.startsWith(report + part))
                start = report + part;
    }
    if (!caption.startsWith(start) || caption.mid(start.size(), 2) != QStringLiteral(" ["))
        return 1;
    // In "Planbilanz [12]" the start is 10 characters long, the bracket closes at index 14, and
    // the 14 - 10 - 2 = 2 characters from index 12 give "12".
    const qsizetype close = caption.indexOf(QLatin1Char(']'), start.size() + 2);
    const QString digits = close < 0 ? QString() : caption.mid(start.size() + 2, close - start.size() - 2);
    // At most six digits keep the number well inside an int. Only 0 to 9 pass, so signs and digits
    // of other scripts make the window count as 1, and the max below raises "[0]" to 1.
    if (digits.isEmpty() || digits.size() > 6
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 1;
    return std::max(1, digits.toInt());
}

int TCalcTable::WindowCount(int number) const
{
    const TTableObject* object = Object(number);
    return object ? int(object->Windows().size()) : 0;
}

IReportWindow* TCalcTable::Window(int number, int index) const
{
    const TTableObject* object = Object(number);
    if (!object || index < 0 || index >= int(object->Windows().size()))
        return nullptr;
    return object->Windows()[std::size_t(index)];
}

IReportWindow* TCalcTable::NewestWindow(int number) const
{
    const TTableObject* object = Object(number);
    return object ? object->NewestWindow() : nullptr;
}

IReportWindow* TCalcTable::WindowShowing(const TBAB_KT* cube) const
{
    if (!cube)
        return nullptr;
    for (const auto& object : m_tables)
        for (IReportWindow* window : object->Windows())
            if (window->Cube() == cube)
                return window;
    return nullptr;
}

TKumuFeld* TCalcTable::HeldTable(int number) const
{
    const TTableObject* object = Object(number);
    return object ? object->HeldTable() : nullptr;
}

TBAB_KT* TCalcTable::HeldCube(int number) const
{
    const TTableObject* object = Object(number);
    return object ? object->HeldCube() : nullptr;
}

void TCalcTable::ResetTables()
{
    for (auto& object : m_tables)
        object->Clear();
    // One pass after the loop is enough, because the list is not read while the objects are being
    // cleared.
    ForgetFreedResults();
}

void TCalcTable::CloseAllWindows()
{
    for (auto& object : m_tables)
        object->CloseWindows();
    ForgetFreedResults();
}

void TCalcTable::MinimizeAllWindows()
{
    for (auto& object : m_tables)
        for (IReportWindow* window : object->Windows())
            window->Minimize();
}

bool TCalcTable::IsCurrentWindow(int number, const IReportWindow& window) const
{
    if (number < 0 || number >= kReportCount)
        return false;
    const TTableObject& object = *m_tables[std::size_t(number)];
    // The newest serial includes this window's own, so the newest window meets it with equality.
    // Of two windows with the serials 4 and 7 only the second is current, and neither is once the
    // report holds a result with serial 8.
    return object.HasFlag(TTableObject::kCalculated) && window.Serial() >= object.NewestSerial();
}

void TCalcTable::UpdateStaleMarks()
{
    for (int number = 0; number < kReportCount; ++number)
        for (IReportWindow* window : m_tables[std::size_t(number)]->Windows())
            window->SetStale(!IsCurrentWindow(number, *window));
}

void TCalcTable::TableWindowClosed(IReportWindow* window, int number)
{
    if (TTableObject* object = Object(number)) {
        object->WindowClosed(window);
        // The report may have declined the window's result, which is then freed, so its entry has
        // to go.
        ForgetFreedResults();
    }
}

void TCalcTable::RecalculationRequired()
{
    // Drops what the reports hold themselves; results in windows stay alive, and
    // ForgetFreedResults leaves their entries in the list.
    for (auto& object : m_tables)
        object->Reset();
    ForgetFreedResults();
    // The windows keep their numbers, which are the project's no longer.
    for (auto& object : m_tables)
        for (IReportWindow* window : object->Windows())
            window->SetStale(true);
}

void TCalcTable::ShowReport(int number, IReportWindow& window)
{
    QString caption = ReportCaption(number);
    if (number == kReportKostentraeger) {
        const TBAB_KT* cube = window.Cube();
        caption += cube && cube->IsAllocated() ? QStringLiteral(" inkl. Strukturkostenumlage")
                                               : QStringLiteral(" ohne Strukturkostenumlage");
    }
    // A window shown again keeps its number.
    const int own = WindowNumber(number, window.Caption());
    // Keeping the number still lets the text change: a reused "Kostenträger ohne
    // Strukturkostenumlage [2]" becomes "Kostenträger inkl. Strukturkostenumlage [2]" after an
    // allocation. A window without a caption has number 0 and gets the next free one.
    window.SetCaption(own > 0 ? WithWindowNumber(caption, own) : GetWindowCaption(number, caption));
    // A window with a cube has no table here, so the factor is set for table reports only.
    if (TKumuFeld* table = window.Table())
        table->SetFactor(DisplayFactor());
    // Marked as its numbers are before it is fitted: a banner that went
    // afterwards would leave its room in the window.
    window.SetStale(!IsCurrentWindow(number, window));
    window.ShowFitted();
}

void TCalcTable::FollowSettings(shell::TPropertyObject& settings)
{
    // The settings may go before the registry does. The guarded pointer then turns empty, and the
    // output source answers its default, which means a factor of 1.
    QPointer<shell::TPropertyObject> watched(&settings);
    SetOutputFactorSource([watched]() -> TOutputFactor {
        if (!watched)
            return {};
        return {watched->IsFactorOutput(), watched->GetOutputFactor()};
    });
    SetUpdateExistingTables(settings.IsUpdateTables());
    connect(&settings, &shell::TPropertyObject::mirroredValuesChanged, this,
            [this, watched] {
                if (watched)
                    SetUpdateExistingTables(watched->IsUpdateTables());
            });
}

platform::Extended TCalcTable::DisplayFactor() const
{
    const TOutputFactor output = m_outputFactor ? m_outputFactor() : TOutputFactor{};
    // A factor of 1000 gives 0.001, so a value of 250000 appears as 250. Zero and negative factors
    // count as switched off, which also rules out a division by zero.
    if (output.use && output.factor > 0)
        return 1 / output.factor;
    return 1;
}

void TCalcTable::ForgetFreedResults()
{
    if (m_results.Count() == 0)
        return;
    // The results that still live: those the reports hold and those their
    // windows show. An entry naming anything else would point at a freed
    // result, and a step or a key figure would read it.
    std::set<const void*> alive;
    for (const auto& object : m_tables) {
        alive.insert(object->HeldTable());
        alive.insert(object->HeldCube());
        for (const IReportWindow* window : object->Windows()) {
            alive.insert(window->Table());
            alive.insert(window->Cube());
        }
    }
    // A copy, because the list is emptied and refilled from it. Each entry returns under its
    // number and in its old order; one whose result has gone stays in the list but answers
    // nothing.
    const std::vector<TResultEntry> entries = m_results.Entries();
    m_results.Clear();
    for (const TResultEntry& entry : entries)
        m_results.Add(entry.number, alive.count(AddressOf(entry.result)) ? entry.result : TResultRef());
}

// The cube passes to the report through SetCube, which frees any earlier one. The pointer answered
// is not owned and holds only while the report or a window keeps the cube. Members without a tree
// node are skipped.
TBABCube* TCalcTable::NewBABCube(const std::vector<TCubeMember>& leaves)
{
    auto cube = std::make_unique<TBABCube>(m_model.CubeStructure());
    for (const TCubeMember& leaf : leaves)
        if (leaf.node && leaf.node->treeNode)
            cube->AddCostCentreElement(leaf.node->treeNode);
    TBABCube* answer = cube.get();
    static_cast<TBABObject&>(*m_tables[kReportBAB]).SetCube(std::move(cube));
    return answer;
}

TKTCube* TCalcTable::NewKTCube(const std::vector<TCubeMember>& nodes)
{
    auto cube = std::make_unique<TKTCube>(m_model.CubeStructure());
    for (const TCubeMember& node : nodes)
        if (node.node && node.node->treeNode)
            cube->AddCostUnitElement(node.node->treeNode);
    TKTCube* answer = cube.get();
    // The cost-unit report's object shares SetCube with the BAB report, so TBABObject::BuildLayout
    // finds the cube in the same place for both.
    static_cast<TBABObject&>(*m_tables[kReportKostentraeger]).SetCube(std::move(cube));
    return answer;
}

} // namespace calc
