#pragma once
// The report windows as the report registry sees them. A calculated report
// is shown in a window: a table window for the reports with a result table
// (0, 2 to 16), a cube window for the BAB (1) and the cost units (8). The
// windows themselves live in the user interface; the registry reaches them
// only through IReportWindow, and makes and reads them through a factory:
// the report windows that the user interface registers on its services
// (platform::UiServices::RegisterWindow, kind kReportWindowKind, for
// TReportWindowRequest), or one set on the registry
// (TCalcTable::SetWindowFactory). Without either the registry shows
// nothing: a calculated result stays with its report.
//
// Ownership. A window owns what it shows: the registry gives it the result
// and takes it back when the window closes. The registry lists the windows
// of each report but never deletes one; a window ends in one of two ways:
//  - Close: the user or the registry closes it. Before Close returns, and in
//    any case before the window goes, it reports once to
//    TCalcTable::TableWindowClosed(this, number), which takes its result
//    back; the window then goes, at once or later.
//  - FreeByOwner: the registry lets it go without a report (the registry
//    itself goes, or a failed cache load drops what it had read); the window
//    goes with what it shows.
// A window that the user closes reports the same way.

#include <QString>

#include <cstdint>
#include <memory>

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace calc {

class TBAB_KT;
class TCalcTable;
class TKumuFeld;

class IReportWindow {
public:
    virtual ~IReportWindow();

    // --- what it shows
    // Table windows: the result table the registry gave it, also while the
    // window shows a converted or variant-reduced copy of it; nullptr in a
    // cube window and after TakeTable. TakeTable hands that table back (the
    // window shows nothing afterwards); GiveTable shows a table, which the
    // window owns from then on.
    virtual TKumuFeld* Table() const = 0;
    virtual std::unique_ptr<TKumuFeld> TakeTable() = 0;
    virtual void GiveTable(std::unique_ptr<TKumuFeld> table) = 0;
    // Cube windows: the same with the cube (TBABCube in report 1, TKTCube in
    // report 8); nullptr in a table window.
    virtual TBAB_KT* Cube() const = 0;
    virtual std::unique_ptr<TBAB_KT> TakeCube() = 0;
    virtual void GiveCube(std::unique_ptr<TBAB_KT> cube) = 0;
    // The serial number of that table or cube; -1 when it holds none.
    virtual std::int32_t Serial() const = 0;
    // Cube windows rebuild their table from the cube (after the structure
    // costs were allocated onto the cost units); table windows do nothing.
    virtual void Refresh() = 0;
    // The program shows another variant: a window whose result does not hold
    // it says so in its status line (TVari::UncalculatedNote).
    virtual void ShowVariantNote() {}
    // The numbers shown are no longer the project's current results: the
    // window says so at a glance, in its caption (Caption() stays without
    // the mark) and in a banner, until the registry clears it. The registry
    // sets it when a recalculation becomes necessary and whenever a report's
    // windows may have changed (see TCalcTable::IsCurrentWindow).
    virtual void SetStale(bool stale) = 0;
    virtual bool IsStale() const = 0;

    // --- the window
    virtual QString Caption() const = 0;
    virtual void SetCaption(const QString& caption) = 0;
    // Sizes the cells to their texts and shows the window fitted to its grid.
    virtual void ShowFitted() = 0;
    virtual void BringToFront() = 0;
    virtual void Minimize() = 0;
    // See the top of this file.
    virtual void Close() = 0;
    virtual void FreeByOwner() = 0;

    // --- period group titles of a table window (cube windows ignore them)
    virtual void SetGroupTitles(bool on) = 0;
    // A title over the columns first to last (from 1).
    virtual void AddGroupTitle(int first, int last, const QString& caption) = 0;

    // --- the file form in the result cache (table window: that of the table
    // window; cube window: that of the cube window, the cube included).
    // Raises platform::EInOutError when writing fails.
    virtual void SaveToStream(platform::BinaryWriter& writer) = 0;
};

// Makes the windows of the reports. Both answer a window that is not shown
// yet and that has the registry as its registry; the registry lists it and
// shows it when it has given it what to show.
class IReportWindowFactory {
public:
    virtual ~IReportWindowFactory();
    // A new, empty window for the report: a table window (variant columns
    // set up) for 0 and 2 to 16, the BAB cube window for 1, the cost-unit
    // cube window for 8. nullptr when none can be made.
    virtual IReportWindow* NewWindow(TCalcTable& registry, int number) = 0;
    // A window of the report read from its file form (the cube of report 1
    // as TBABCube, of report 8 as TKTCube). Raises
    // platform::EInOutError(platform::ReadErrorText()) for a short or
    // damaged stream; no window is left then.
    virtual IReportWindow* ReadWindow(TCalcTable& registry, int number, platform::BinaryReader& reader) = 0;
};

// The kind under which the user interface registers its report windows.
inline const QString kReportWindowKind = QStringLiteral("TReportWindow");

// What the registry asks of the window registered under kReportWindowKind:
// a new window for the report (NewWindow), or, with a reader, one read from
// its file form (ReadWindow, which raises as it does). The registered window
// answers in window.
struct TReportWindowRequest {
    TCalcTable& registry;
    int number = 0;
    platform::BinaryReader* reader = nullptr;
    IReportWindow* window = nullptr;
};

} // namespace calc
