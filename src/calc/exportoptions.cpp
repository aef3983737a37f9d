/*
 * Answers which table columns an HTML export includes, turning list positions counted from 0 into
 * column numbers from 1, and turns colour values into HTML colour text.
 */
#include "calc/exportoptions.h"

namespace calc {

bool TExportOptions::IsColumnExported(int index) const
{
    return index >= 0 && index < columns.size() && columns.at(index).contains(QLatin1String("exp"));
}

std::vector<int> TExportOptions::ExportedColumns(int columnCount) const
{
    std::vector<int> out;
    for (int i = 0; i < columnCount; ++i) {
        if (IsColumnExported(i))
            out.push_back(i + 1);
    }
    return out;
}

QString HtmlColor(std::int32_t color)
{
    // The low byte is written first, so 0x0000FF comes out as #FF0000.
    const auto value = std::uint32_t(color);
    return QStringLiteral("#%1%2%3")
        .arg(value & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((value >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((value >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace calc
