#pragma once
// Texts from a project (names, titles, file names) in the HTML pages the
// program writes. Every attribute value the pages write stands in double
// quotes and goes through HtmlEscaped; a text inside a script string (an
// event handler's) goes through ScriptStringEscaped first, then through
// HtmlEscaped as the attribute it stands in; a file name that a page links
// or opens goes through RelativeUrl, so it can only ever name a file beside
// the page.

#include <QString>

namespace platform {

// &, <, >, " and ' as entities: safe as element text and as a quoted
// attribute value.
QString HtmlEscaped(const QString& text);

// The text as the inside of a script string in single or double quotes:
// backslash, both quotes, line ends and other control characters escaped,
// so that the string can neither end early nor break its line.
QString ScriptStringEscaped(const QString& text);

// A file name as a relative address of a file beside the page: every
// character but letters, digits and "-._~" percent-encoded (UTF-8), so that
// no name reads as a scheme ("javascript:"), a folder, a query or a
// fragment.
QString RelativeUrl(const QString& fileName);

// The head element that names the code page of the pages' bytes
// (Windows-1252, platform/codepage.h). Every page the program writes
// carries it in its head, before its title: a browser that is not told
// reads the bytes as UTF-8 and shows umlauts as replacement marks.
inline const QString kHtmlCharsetMeta = QStringLiteral("<meta charset=\"windows-1252\">");

} // namespace platform
