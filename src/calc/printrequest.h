#pragma once
// What a result table hands to the print preview when the user prints it:
// the caption and the maker of its printed cells (header rows first, then
// one row per table row) in the table colours the program is set to, for
// the columns first to last (from 1); the maker corrects a range outside
// the table to all columns. It answers no rows once the table is gone. The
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
    std::function<std::vector<TPrintRow>(const TTableColors& colors, int& first, int& last)> cells;
};

} // namespace calc
