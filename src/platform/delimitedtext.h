#pragma once
// Text cells of delimited text that a spreadsheet program opens: the CSV and
// tab-separated exports and the tables put on the clipboard. A spreadsheet
// program runs a cell that begins with "=", "+", "-" or "@" (or a tab or a
// carriage return before one) as a formula, whatever its quotes; a text
// from a project (a name, a title) must come back as the same text, never
// as a formula that runs. Numbers the program formats itself are no text
// cells and go as they are, so that "-1.234,56" stays a negative number.

#include <QString>

namespace platform {

// The text as one cell between separators: a text that would begin a
// formula gets a leading apostrophe, which keeps it text, and so does a
// text that begins with an apostrophe before a formula's first character or
// before a second apostrophe ("'=1" goes as "''=1"); with a qualifier
// the text stands between two of them and a qualifier inside is doubled;
// without one, a separator or line break inside, which would split the
// cell, becomes a blank.
QString DelimitedTextCell(const QString& text, const QString& separator, const QString& qualifier = QString());

// The text a cell stood for once its separators and qualifiers are gone:
// a leading apostrophe before a formula's first character or before a
// second apostrophe is the one DelimitedTextCell put there and goes again,
// so that every exported text reads back as itself ("'Zitat" stays).
QString DelimitedTextValue(const QString& cell);

} // namespace platform
