#pragma once
// The program's own files hold texts as Windows-1252 bytes; in memory texts are
// QString. Lengths and limits in records count these bytes.

#include <QByteArray>
#include <QString>

namespace platform {

// Bytes to text. Every byte maps to one character (the five unassigned bytes
// 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the control characters of the same code).
QString FromCp1252(const QByteArray& bytes);
QString FromCp1252(const char* data, qsizetype size);

// Text to bytes, composed first (Unicode NFC): a letter followed by a
// combining mark becomes the code page's accented letter. A character the
// code page cannot hold becomes '?'.
QByteArray ToCp1252(const QString& text);

// The byte of one character, or '?' when the code page has none.
char ToCp1252Char(QChar c);
QChar FromCp1252Char(unsigned char b);

} // namespace platform
