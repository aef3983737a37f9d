#pragma once
// What a result table hands to the print preview when the user prints it:
// the caption and the maker of its printed cells (header rows first, then
// one row per table row) in the table colours the program is set to. The
// preview is registered as the editor kind "TPrintPreview" for this type;
// the table window does not know it.

#include "calc/kumufeld.h"
#include "calc/kumugridstate.h"

#include <QString>

#include <functional>
#include <vector>

namespace calc {

inline const QString kPrintPreviewKind = QStringLiteral("TPrintPreview");

struct TTablePrintRequest {
    QString caption;
    std::function<std::vector<TPrintRow>(const TTableColors& colors)> cells;
};

} // namespace calc
