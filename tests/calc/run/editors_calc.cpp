// The editors of the calc area, for the contract every editor keeps.

#include "editcontract.h"

#include "calc/baboptions.h"
#include "calc/drilldown.h"
#include "calc/run/keyfigures.h"
#include "shell/watchit.h"

namespace editcontract {

namespace {

// For a change that alters stored data and also leaves the calculated results out of date, so both
// bits are expected together.
constexpr std::uint8_t kBoth = shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged;
constexpr std::uint8_t kDataOnly = shell::TWatchIt::kDataChanged;

} // namespace

// Each case names a getter for the edited object, an edit that keeps the value's rules, an edit
// that breaks one, and the watcher flags that belong to the good edit. The two edits work on the
// same value type, so they differ only in what they set. The two drill-down cases break the mode
// rule from both sides, with 2 and with -1. The key figure cases take item 0 without a check, so
// the project must hold at least one.
std::vector<TEditorCase> CalcEditors()
{
    return {
        EditorCase(
            "Vorgaben Kostenstellen", [](TEditProject& e) -> auto& { return e.P().BABSettings(); },
            [](calc::TBABOptions::TValue& v) { v.basis = calc::kBABBasisTotal; },
            [](calc::TBABOptions::TValue& v) { v.basis = 3; }, kBoth),
        // Switching the records on needs a new run; the mode alone, with
        // nothing recorded, changes only data.
        EditorCase(
            "Drill-Down einschalten", [](TEditProject& e) -> auto& { return e.P().DrillDown(); },
            [](calc::TDrillDown::TValue& v) {
                v.collect = true;
                v.mode = calc::kDrillDownExtended;
            },
            [](calc::TDrillDown::TValue& v) { v.mode = 2; }, kBoth),
        EditorCase(
            "Drill-Down-Modus ohne Aufzeichnung", [](TEditProject& e) -> auto& { return e.P().DrillDown(); },
            [](calc::TDrillDown::TValue& v) { v.mode = calc::kDrillDownExtended; },
            [](calc::TDrillDown::TValue& v) { v.mode = -1; }, kDataOnly),
        EditorCase(
            "Kennzahl", [](TEditProject& e) -> auto& { return *e.P().KeyFigures().GetItem(0); },
            [](calc::TKZ::TValue& v) {
                // All four texts change in one edit, and still only the data flag is expected: a
                // new formula alone does not ask for a new run. The bad name is made of blanks, so
                // a plain test for an empty string would let it through.
                v.name = QStringLiteral("Eigenkapitalrendite");
                v.shortName = QStringLiteral("EKR");
                v.unit = QStringLiteral("%");
                v.formula = QStringLiteral("1");
            },
            [](calc::TKZ::TValue& v) { v.name = QStringLiteral("  "); }, kDataOnly),
        EditorCase(
            "Kennzahl ohne vorhandene Gruppe", [](TEditProject& e) -> auto& { return *e.P().KeyFigures().GetItem(0); },
            [](calc::TKZ::TValue& v) { v.unit = QStringLiteral("T€"); },
            [](calc::TKZ::TValue& v) { v.groupId = 4711; }, kDataOnly),
    };
}

} // namespace editcontract
