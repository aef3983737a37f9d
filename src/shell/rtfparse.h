#pragma once
// Rich text as the notes and assistant texts keep it: the RTF subset the
// program writes, and what common RTF files hold. The reader turns RTF bytes
// into paragraphs of runs, the writer turns them back; the window maps both
// to and from its text document.
//
// What is read:
//   paragraphs (\par, \pard), line breaks (\line), tabs (\tab, tab stops
//   \tx with \tqr, \tqc, \tqdec), alignment (\ql \qr \qc \qj), indents (\fi \li
//   \ri, twips), bullets (\pn...\pnlvlblt, \ls), the font table and \f, sizes
//   (\fs, half points), \b \i \ul \ulnone, the colour table with \cf and
//   \cb/\highlight, \plain, Windows-1252 escapes \'hh, \uN with the \ucN
//   fallback skipped, the literal symbols \\ \{ \} \~ \_ and the typographic
//   words (\emdash, \lquote, \bullet, ...). The shown result of a field
//   (\fldrslt) is kept.
// What is skipped: every other destination (\* groups, pictures, objects,
// field instructions, headers, footers, style sheet, info, list tables) and
// \binN data, counted exactly so binary bytes never look like text or braces.
// Unknown control words are ignored. Reading never fails; a file that is not
// RTF is the caller's business (IsRtf).

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace shell {

struct RtfColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const RtfColor&, const RtfColor&) = default;
};

struct RtfCharFormat {
    QString font;                       // face name; empty: the reader's default
    int halfPoints = 24;                // \fs: 12 points unless said otherwise
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<RtfColor> color;      // none: automatic (the text colour)
    std::optional<RtfColor> background; // none: no highlight
    friend bool operator==(const RtfCharFormat&, const RtfCharFormat&) = default;
};

// A piece of text in one format. The text holds '\t' for a tab and
// U+2028 (line separator) for a line break within the paragraph.
struct RtfRun {
    RtfCharFormat format;
    QString text;
    friend bool operator==(const RtfRun&, const RtfRun&) = default;
};

enum class RtfAlign { Left, Right, Center, Justify };
enum class RtfTabKind { Left, Right, Center, Decimal };

struct RtfTab {
    int position = 0; // twips from the left margin
    RtfTabKind kind = RtfTabKind::Left;
    friend bool operator==(const RtfTab&, const RtfTab&) = default;
};

struct RtfParaFormat {
    RtfAlign align = RtfAlign::Left;
    int firstIndent = 0; // twips, first line relative to the left indent
    int leftIndent = 0;  // twips
    int rightIndent = 0; // twips
    QList<RtfTab> tabs;
    bool bullet = false;
    friend bool operator==(const RtfParaFormat&, const RtfParaFormat&) = default;
};

struct RtfParagraph {
    RtfParaFormat format;
    QList<RtfRun> runs; // adjacent runs differ in format; none is empty
    friend bool operator==(const RtfParagraph&, const RtfParagraph&) = default;
    QString Text() const;
};

struct RtfDocument {
    QList<RtfParagraph> paragraphs; // at least one after reading
    friend bool operator==(const RtfDocument&, const RtfDocument&) = default;
    QString PlainText() const; // paragraphs joined by '\n'
};

// True when the bytes begin as RTF does ("{\rtf", leading blanks allowed).
bool IsRtf(const QByteArray& bytes);

// Reads RTF. A final paragraph mark ends the last paragraph rather than
// opening an empty one, as rich-edit controls read it.
RtfDocument ReadRtf(const QByteArray& bytes);

// Writes RTF that ReadRtf reads back to the same document: every paragraph
// ends with \par, text outside ASCII is written as \'hh where Windows-1252
// holds it, else as \uN with '?' as fallback.
QByteArray WriteRtf(const RtfDocument& document);

} // namespace shell
