#pragma once
// What the cube windows compute without a window: the dimension descriptors
// of the BAB window (report 1) and the cost-unit window (report 8) over their
// cubes, the value of every table cell for the current roles and page
// selections, the table built from them, and the head of the windows' file
// form (the cube's own stream follows it, babcube.h).
//
// Descriptor ids of 0 and more are cube elements (every member the cube
// holds, IsMemberElement: cost centres, cost units and accounts from 100 on,
// the other costs and revenues under their booking kinds below); the
// negative ids mark the windows' folders and groups, and the cell values
// read the coordinate from them.
//
// Window file form, little-endian, before the cube stream:
//   int32 n, n bytes   the unit text (Windows-1252)
//   1                  freed-by-registry flag
//   int32              dimension count (BAB 3 or 4, cost units 4 or 5)
//   BAB: 1 byte show-direct; cost units: 1 byte per-unit, int32 n and n
//        bytes of the distribution parameter's unit text
//   4 × int32          window rectangle: left, top, right, bottom (right and
//                      bottom just past the window, as the table window keeps it)
//   1                  window state (0 normal, 1 minimised, 2 maximised)
//   int32 n, n bytes   the caption

#include "calc/dimobject.h"
#include "platform/realformats.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace calc {

class TBAB_KT;
class TKumuFeld;

inline constexpr int kBABReport = 1;
inline constexpr int kCostUnitReport = 8;

// The dimension kinds (TDimObject::kind of a root and its descendants).
struct TBABKind {
    enum : int { Accounts = 0, CostCentres = 1, Periods = 2, Variants = 3 };
};
struct TKTKind {
    enum : int { CostUnits = 0, Periods = 1, Accounts = 2, Groups = 3, Variants = 4 };
};

// name cut before an existing " [", then " [" + unit (+ "/" + the parameter's
// unit in per-unit mode) + "]".
QString UnitCaption(const QString& name, const QString& unit, bool perUnit = false,
                    const QString& parameterUnit = QString());

// Whether the cube's dimension at position holds a member: what the windows
// list of it.
bool HasMembers(const TBAB_KT& cube, int position);

// The descriptors of the BAB window, keyed in list order.
TDimList BuildBABDimensions(const TBAB_KT& cube, bool showDirect, const QString& unit);
// The descriptors of the cost-unit window, keyed in list order.
TDimList BuildKTDimensions(const TBAB_KT& cube, const QString& unit, bool perUnit, const QString& parameterUnit);
// Renames the folders and accounts below an account root through UnitCaption.
void RenameAccounts(TDimObject& accounts, const QString& unit, bool perUnit, const QString& parameterUnit);
// The group id chosen in the cost-unit window's group dimension; 0 for "Alle
// Gruppen" or when there is no such dimension.
std::int32_t SelectedGroup(const TDimList& dimensions);

// Cell values for the element r of the row dimension and c of the column
// dimension (listed positions from 0) and the selected element of every
// page dimension. Nothing where the cell stays empty by its rules.
std::optional<platform::Extended> BABCellValue(TBAB_KT& cube, const TDimList& dimensions, int row, int column);
std::optional<platform::Extended> KTCellValue(TBAB_KT& cube, const TDimList& dimensions, int row, int column,
                                              bool perUnit);

using TCellValue = std::function<std::optional<platform::Extended>(int row, int column)>;
// Builds the table for the current roles: full (or without a table) a new
// table whose columns and rows are the listed elements of the column and
// row dimension, nested under their folders; otherwise the values are
// cleared and filled anew with the rows' expanded states kept. A non-zero
// value is stored as a number, anything else leaves the cell empty.
void BuildCubeTable(std::unique_ptr<TKumuFeld>& table, bool full, const TDimList& dimensions,
                    const TCellValue& value);

// A cube window's caption is its base caption, " - " and the chosen element of
// each page dimension (keys 2 up) joined by ", ". For a caption read back
// from the window's file form, which keeps neither roles nor selections:
// sets the roles and page selections the caption names on the dimensions
// and answers the base caption. The present roles are tried first, then
// every other arrangement, those that change fewer roles first; the first
// whose pages name elements of theirs wins. When none does, nothing changes and the base caption is the text
// before the first " - ".
QString RestorePagesFromCaption(TDimList& dimensions, const QString& caption);

// The head of the window file form.
struct TCubeWindowForm {
    QString unit;
    bool freedByRegistry = false;
    std::int32_t dimensionCount = 0;
    bool showDirect = false;       // BAB
    bool perUnit = false;          // cost units
    QString parameterUnit;         // cost units
    std::array<std::int32_t, 4> rect{}; // left, top, right, bottom
    std::uint8_t windowState = 0;
    QString caption;
};
void WriteCubeWindowForm(platform::BinaryWriter& writer, int report, const TCubeWindowForm& form);
// Raises platform::EInOutError(platform::ReadErrorText()) for a short or
// damaged head.
TCubeWindowForm ReadCubeWindowForm(platform::BinaryReader& reader, int report);

} // namespace calc
