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
// Unknown control words are ignored. Reading fails only for a text beyond
// kMaxRtfBytes; a file that is not RTF is the caller's business (IsRtf).
// Counts that could grow with the file are capped (nesting, tab stops,
// fonts, colours, distinct formats, runs in a paragraph and in the
// document), so memory grows with the text alone, and so does the cost of
// showing it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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

// Notes and report texts larger than this are refused before they are read.
inline constexpr qsizetype kMaxRtfBytes = 16 * 1024 * 1024;
// The refusal of such a text.
QString RtfTooLargeText(); // Der Text ist größer als 16 MB ...

// A document as paragraphs of runs, kept compact: the text of every
// paragraph in one string, each paragraph ended by U+2029 there, and the
// formats as changes at positions of that text, indexing tables of the
// distinct formats. A file read costs at most about ten bytes per byte of
// RTF, whatever mix of paragraphs and format switches it holds. Paragraphs
// are built whole only when asked for, one at a time.
class RtfDocument {
public:
    RtfDocument() = default;
    explicit RtfDocument(const QList<RtfParagraph>& paragraphs);

    qsizetype ParagraphCount() const { return m_paragraphCount; }
    // Calls visit on each paragraph in order.
    void ForEachParagraph(const std::function<void(const RtfParagraph&)>& visit) const;
    // Every paragraph at once: for short documents.
    QList<RtfParagraph> Paragraphs() const;
    // The distinct character formats of the runs, in the order of their
    // first run.
    QList<RtfCharFormat> RunFormats() const;
    QString PlainText() const; // paragraphs joined by '\n'

    // Building. Text goes to the open paragraph, left out where it is no
    // paragraph text (controls, U+2029, U+FFFC); EndParagraph closes the
    // open paragraph in its format.
    void AppendParagraph(const RtfParagraph& paragraph);
    // The handle of a character format for AppendText. Past kMaxFormats
    // distinct formats (a file's hostile switches; no real text comes near)
    // a new format takes the handle of the format before it.
    int CharFormatHandle(const RtfCharFormat& format);
    // Text in another format than the text before it begins a run, but
    // only kMaxParagraphRuns in a paragraph and kMaxRuns in the document:
    // past them (a file's hostile switches; no real text comes near) the
    // text keeps the format before it, whole, so that showing the document
    // costs no more than a real one.
    void AppendText(int handle, QStringView text);
    void AppendText(int handle, char16_t c);
    void EndParagraph(const RtfParaFormat& format);

    friend bool operator==(const RtfDocument& a, const RtfDocument& b);

    static constexpr int kMaxFormats = 4096;
    static constexpr int kMaxParagraphRuns = 4096;
    static constexpr int kMaxRuns = 256 * 1024;

private:
    QString m_text;
    std::vector<std::uint32_t> m_runStarts;  // where in m_text a format begins
    std::vector<std::uint16_t> m_runFormats; // its index into m_charFormats
    std::vector<std::uint32_t> m_paraStarts; // the paragraph where a format begins
    std::vector<std::uint16_t> m_paraFormats; // its index into m_paraFormatTable
    QList<RtfCharFormat> m_charFormats;
    QHash<RtfCharFormat, int> m_charFormatIndex;
    QList<RtfParaFormat> m_paraFormatTable;
    QHash<RtfParaFormat, int> m_paraFormatIndex;
    qsizetype m_paragraphCount = 0;
    int m_paragraphRuns = 0; // runs begun in the open paragraph
};

size_t qHash(const RtfCharFormat& format, size_t seed = 0);
size_t qHash(const RtfParaFormat& format, size_t seed = 0);

// True when the bytes begin as RTF does ("{\rtf", leading blanks allowed).
bool IsRtf(const QByteArray& bytes);

// Reads RTF. A final paragraph mark ends the last paragraph rather than
// opening an empty one, as rich-edit controls read it. The document has at
// least one paragraph. More than kMaxRtfBytes raise
// platform::EInOutError(RtfTooLargeText()) before anything is read.
RtfDocument ReadRtf(const QByteArray& bytes);

// Writes RTF that ReadRtf reads back to the same document: every paragraph
// ends with \par, text outside ASCII is written as \'hh where Windows-1252
// holds it, else as \uN with '?' as fallback.
QByteArray WriteRtf(const RtfDocument& document);

} // namespace shell
