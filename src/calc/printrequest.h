#pragma once
// What a result table hands to the print preview when the user prints it:
// the caption, the printed cells (header rows first, then one row per table
// row) and the table colours. The preview is registered as the editor kind
// "TPrintPreview" for this type; the table window does not know it.

#include "calc/kumufeld.h"
#include "calc/kumugridstate.h"

#include <QString>

#include <vector>

namespace calc {

inline const QString kPrintPreviewKind = QStringLiteral("TPrintPreview");

struct TTablePrintRequest {
    QString caption;
    std::vector<TPrintRow> rows;
    TTableColors colors;
};

} // namespace calc
