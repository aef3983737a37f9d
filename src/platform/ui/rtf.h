#pragma once
// Rich text between RTF bytes and a QTextDocument: the reader and writer of
// shell/rtfparse.h, mapped onto the document's block and character formats.
//
// Units: the document measures in pixels at 96 per inch, RTF in twips
// (1440 per inch), so 15 twips make a pixel. Face names and sizes a format
// leaves unset are the document's default font.

#include "shell/rtfparse.h"

#include <QByteArray>

class QTextDocument;

namespace platform::ui {

// Replaces the document's content.
void RtfToDocument(const shell::RtfDocument& rtf, QTextDocument& document);
shell::RtfDocument DocumentToRtf(const QTextDocument& document);

// Loads RTF, or plain text when the bytes are no RTF (UTF-8 when they are
// valid UTF-8, else Windows-1252). More than kMaxRtfBytes are refused with
// RtfTooLargeText() shown, before anything is read: false, and the document
// stays as it was.
bool LoadRichText(QTextDocument& document, const QByteArray& bytes);
QByteArray SaveRichText(const QTextDocument& document);

} // namespace platform::ui
