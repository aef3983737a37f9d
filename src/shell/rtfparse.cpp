/*
 * Turns RTF bytes into an RtfDocument and writes such a document back as RTF. Reader goes over the
 * bytes once, keeps a stack of group states, and sends each character to the destination of the
 * current group; text goes into the document with a handle for its format. RtfDocument holds all
 * text in one string with U+2029 after each paragraph, and beside it the positions where the
 * character or paragraph format changes, as indexes into format tables. ForEachParagraph puts
 * paragraphs and runs together again from these. Writer first collects fonts and colours from
 * RunFormats, since their tables stand before the text, and then walks the paragraphs.
 */
#include "shell/rtfparse.h"

#include "platform/codepage.h"
#include "platform/errors.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

namespace shell {

namespace {

// Limits that keep hostile input from growing the document without bound;
// no real text comes near them.
constexpr int kMaxDepth = 4096;
constexpr int kMaxTabs = 64;
constexpr int kMaxFontName = 255;
constexpr int kMaxTwips = 31680;     // 22 inches, as word processors allow
constexpr int kMaxHalfPoints = 3276; // 1638 points
constexpr int kMaxFonts = 4096;
constexpr int kMaxColors = 4096;
constexpr int kDefaultHalfPoints = 24;
constexpr char16_t kParagraphEnd = 0x2029;

// Where the characters of a group go. Skip and Bullet both drop them, but under Skip every word
// except \bin is ignored too, while Bullet still lets Word see the words that change the
// destination.
enum class Dest { Text, Skip, FontTable, ColorTable, Bullet };

// Everything a group saves and its closing brace restores.
struct GroupState {
    Dest dest = Dest::Text;
    bool star = false; // "\*" seen: the next word opens a destination we may skip
    int font = -1;     // font table index; -1 the default font
    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int color = 0;     // colour table index; 0 automatic
    int background = 0;
    int uc = 1;        // fallback characters after \uN
    RtfParaFormat para;
    RtfTabKind tabKind = RtfTabKind::Left; // kind of the next \tx
};

// Destinations dropped even without a "\*" before them. "listtext" and "pntext" hold the bullet as
// ordinary text for readers without lists; here the bullet is a flag of the paragraph, so their
// text would show it a second time.
bool IsSkippedDestination(std::string_view word)
{
    static constexpr std::string_view kWords[] = {
        "annotation", "atnauthor", "atndate", "atnid", "author", "bkmkend", "bkmkstart",
        "buptim", "colorschememapping", "comment", "creatim", "datastore", "doccomm",
        "fldinst", "filetbl", "footer", "footerf", "footerl", "footerr", "footnote",
        "generator", "header", "headerf", "headerl", "headerr", "info", "latentstyles",
        "listoverridetable", "listtable", "listtext", "nonshppict", "object", "pict",
        "pntext", "printim", "revtbl", "rsidtbl", "shp", "stylesheet", "tc", "themedata",
        "xe"};
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

bool IsUnderlineOn(std::string_view word)
{
    static constexpr std::string_view kWords[] = {
        "ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth",
        "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",
        "ulwave"};
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// A character the text keeps: controls, object marks and paragraph
// separators are no text of a paragraph.
bool IsTextChar(char16_t c)
{
    if (c == u'\t')
        return true;
    // U+2029 must not get through: RtfDocument ends its paragraphs with it and finds them by
    // searching for it, so one inside a text would split the paragraph and shift the formats of
    // those after it. U+2028, the line break within a paragraph, passes.
    return c >= 0x20 && c != 0x7F && c != 0x2029 && c != 0xFFFC;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one document: Finish moves m_document out, so a second Read on the same object would not
// start fresh. The bytes are held by reference and must outlive the Reader.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_in(bytes) {}

    RtfDocument Read()
    {
        // What stands before the first brace is ignored. Input without a brace gives a document of
        // one empty paragraph.
        m_pos = m_in.indexOf('{');
        if (m_pos < 0)
            return Finish();
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            switch (c) {
            case '{':
                OpenGroup();
                break;
            case '}':
                if (!CloseGroup())
                    return Finish();
                break;
            case '\\':
                Control();
                break;
            // A bare line break only lays out the file. After a backslash it is a paragraph end,
            // which Symbol handles.
            case '\r':
            case '\n':
                break;
            default:
                Char(platform::FromCp1252Char(uint8_t(c)).unicode());
                break;
            }
        }
        return Finish();
    }

private:
    void OpenGroup()
    {
        m_skip = 0;
        if (m_depth >= kMaxDepth) {
            // Past the limit groups keep the state of their parent; their
            // changes leak outward, which harms nothing.
            ++m_overflow;
            return;
        }
        ++m_depth;
        // The new group goes on with its parent's state, destination included, so the groups
        // inside a font table still collect fonts. Only the star is cleared, since it belongs to
        // the group it stands in. The first entry of the stack is the state before the outermost
        // group.
        m_stack.push_back(m_state);
        m_state.star = false;
    }

    // False when the outermost group closes: the document ends there.
    bool CloseGroup()
    {
        m_skip = 0;
        // Closing braces first use up the openings that were only counted, so that the later ones
        // match the saved states again: with 4098 open groups the first two closings pop nothing.
        if (m_overflow > 0) {
            --m_overflow;
            return true;
        }
        // Takes a name that had no ";" at its end. It must happen before the state is restored,
        // because the destination seen afterwards is the parent's.
        if (m_state.dest == Dest::FontTable)
            CommitFont();
        // The outermost group ends the document; its state formats the last
        // paragraph.
        if (m_stack.size() <= 1)
            return false;
        m_state = m_stack.back();
        m_stack.pop_back();
        --m_depth;
        return true;
    }

    void Control()
    {
        if (m_pos >= m_in.size())
            return;
        // A letter starts a control word with an optional number; anything else is a symbol of one
        // character.
        const char c = m_in[m_pos];
        if (!IsLetter(c)) {
            ++m_pos;
            Symbol(c);
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() && IsLetter(m_in[m_pos]))
            ++m_pos;
        // Longer words than any real one are read whole but named by their start.
        const std::string_view word(m_in.constData() + start, size_t(std::min<qsizetype>(m_pos - start, 32)));
        bool hasParam = false;
        bool negative = false;
        int64_t value = 0;
        // A "-" is a sign only with a digit behind it. In "\b-x" the word is "b" and "-x" stays
        // text.
        if (m_pos < m_in.size() && m_in[m_pos] == '-' && m_pos + 1 < m_in.size() && IsDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        while (m_pos < m_in.size() && IsDigit(m_in[m_pos])) {
            hasParam = true;
            // The cap keeps a long row of digits from overflowing: at 2^32, ten times the value
            // plus a digit still fits 64 bits. "\fs99999999999" thus becomes INT32_MAX after the
            // clamp below, and TextWord limits it to 3276.
            value = std::min<int64_t>(value * 10 + (m_in[m_pos] - '0'), int64_t(1) << 32);
            ++m_pos;
        }
        // One blank after a word only ends it and is no text; a second one is.
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos;
        if (negative)
            value = -value;
        const int param = int(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
        Word(word, hasParam, param);
    }

    void Symbol(char c)
    {
        // Comes before the test for Skip so that the two digits are used up in any destination;
        // Char then drops the result where it is not wanted.
        if (c == '\'') {
            // Two hex digits: one Windows-1252 byte.
            int byte = -1;
            if (m_pos + 1 < m_in.size()) {
                const int high = HexValue(m_in[m_pos]);
                const int low = HexValue(m_in[m_pos + 1]);
                if (high >= 0 && low >= 0) {
                    // "\'e4" gives 14 * 16 + 4 = 228, "ä" in Windows-1252. Without two hex digits
                    // the position stays behind the quote and the next bytes are read as usual.
                    byte = high * 16 + low;
                    m_pos += 2;
                }
            }
            if (byte >= 0)
                Char(platform::FromCp1252Char(uint8_t(byte)).unicode());
            return;
        }
        // The character after the backslash is already used up, so an escaped brace in a skipped
        // group does not count as the brace of a group.
        if (m_state.dest == Dest::Skip)
            return;
        if (c == '*') {
            m_state.star = true;
            return;
        }
        m_state.star = false;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Char(char16_t(c));
            break;
        case '~':
            Char(0x00A0);
            break;
        case '_':
            Char(0x2011);
            break;
        // Before "\r\n" the backslash takes the "\r" and Read passes over the "\n", so the pair
        // makes one paragraph end.
        case '\r':
        case '\n':
            if (!SkipFallback() && m_state.dest == Dest::Text)
                EndParagraph();
            break;
        default:
            // "\-" (optional hyphen) and the rest show nothing but still
            // count as a fallback character.
            SkipFallback();
            break;
        }
    }

    // Uses up one fallback character of a \uN; true when it was one.
    bool SkipFallback()
    {
        if (m_skip <= 0)
            return false;
        --m_skip;
        return true;
    }

    void Word(std::string_view word, bool hasParam, int param)
    {
        // Must come before the test for Skip: binary data mostly stands in pictures, which are
        // skipped, and a "}" among its bytes would close the group too early. The count is limited
        // to the bytes left, so m_pos does not pass the end.
        if (word == "bin") {
            // Binary data of exactly param bytes: never read as RTF.
            const qsizetype count = hasParam ? std::max(0, param) : 0;
            m_pos += std::min<qsizetype>(count, m_in.size() - m_pos);
            SkipFallback();
            return;
        }
        if (m_state.dest == Dest::Skip)
            return;
        // The star says that a reader may drop the group when it does not know the word. Of the
        // starred words only \pn is used here, so any other skips the group up to its closing
        // brace.
        if (m_state.star) {
            m_state.star = false;
            if (word == "pn")
                StartBullet();
            else
                m_state.dest = Dest::Skip;
            return;
        }
        if (SkipFallback())
            return;
        if (IsSkippedDestination(word)) {
            m_state.dest = Dest::Skip;
            return;
        }
        if (word == "fonttbl") {
            m_state.dest = Dest::FontTable;
            return;
        }
        if (word == "colortbl") {
            m_state.dest = Dest::ColorTable;
            // A later table replaces the earlier one. Text already read keeps its colours, because
            // a format holds the colour itself and not its index.
            m_colors.clear();
            ++m_tablesChanged;
            m_colorGiven = false;
            m_pendingColor = {};
            return;
        }
        if (word == "pn") {
            StartBullet();
            return;
        }
        // The result of a field is what the reader of the text sees, so it is read as text; the
        // instruction, \fldinst, is skipped.
        if (word == "fldrslt") {
            m_state.dest = Dest::Text;
            return;
        }
        if (word == "deff") {
            // Changes what font index -1 stands for, so the cached format handle must not be used
            // again.
            m_defaultFont = param;
            ++m_tablesChanged;
            return;
        }
        if (word == "uc") {
            m_state.uc = std::clamp(param, 0, 16);
            return;
        }
        if (word == "u") {
            // A signed 16-bit value; negative ones name the upper half.
            const int code = param < 0 ? param + 65536 : param;
            if (code >= 0 && code <= 0xFFFF)
                Char(char16_t(code));
            // Set after Char, which would otherwise take the character itself for its own
            // fallback.
            m_skip = m_state.uc;
            return;
        }
        switch (m_state.dest) {
        case Dest::FontTable:
            if (word == "f") {
                // Stores the name collected under the index before, in case no ";" ended it,
                // before the index changes.
                CommitFont();
                m_fontIndex = param;
            }
            return;
        case Dest::ColorTable:
            if (word == "red" || word == "green" || word == "blue") {
                const uint8_t component = uint8_t(std::clamp(param, 0, 255));
                (word == "red" ? m_pendingColor.red : word == "green" ? m_pendingColor.green
                                                                       : m_pendingColor.blue) = component;
                // Tells a black entry, "\red0\green0\blue0;", from an entry without components,
                // which means automatic.
                m_colorGiven = true;
            }
            return;
        case Dest::Bullet:
        case Dest::Skip:
            return;
        case Dest::Text:
            break;
        }
        TextWord(word, hasParam, param);
    }

    void TextWord(std::string_view word, bool hasParam, int param)
    {
        GroupState& s = m_state;
        // "\b" and "\b1" switch on, "\b0" switches off.
        const bool on = !hasParam || param != 0;
        RtfParaFormat& para = s.para;
        // A table row becomes one paragraph with a tab for each cell end: "a\cell b\cell\row"
        // reads as "a", tab, "b", tab.
        if (word == "par" || word == "sect" || word == "page" || word == "row")
            EndParagraph();
        else if (word == "line")
            Char(0x2028);
        else if (word == "tab" || word == "cell" || word == "nestcell")
            Char(u'\t');
        else if (word == "pard") {
            // Clears the alignment, indents, tabs and bullet at once; the character format stays,
            // as \plain is the word for that.
            para = RtfParaFormat{};
            s.tabKind = RtfTabKind::Left;
        } else if (word == "plain") {
            s.font = -1;
            s.halfPoints = kDefaultHalfPoints;
            s.bold = s.italic = s.underline = false;
            s.color = s.background = 0;
        } else if (word == "b")
            s.bold = on;
        else if (word == "i")
            s.italic = on;
        else if (IsUnderlineOn(word))
            s.underline = on;
        else if (word == "ulnone")
            s.underline = false;
        else if (word == "f")
            s.font = param;
        else if (word == "fs")
            s.halfPoints = hasParam ? std::clamp(param, 2, kMaxHalfPoints) : kDefaultHalfPoints;
        else if (word == "cf")
            s.color = param;
        else if (word == "cb" || word == "highlight")
            s.background = param;
        else if (word == "ql")
            para.align = RtfAlign::Left;
        else if (word == "qr")
            para.align = RtfAlign::Right;
        else if (word == "qc")
            para.align = RtfAlign::Center;
        else if (word == "qj" || word == "qd")
            para.align = RtfAlign::Justify;
        else if (word == "fi")
            para.firstIndent = std::clamp(param, -kMaxTwips, kMaxTwips);
        else if (word == "li" || word == "lin")
            para.leftIndent = std::clamp(param, -kMaxTwips, kMaxTwips);
        else if (word == "ri" || word == "rin")
            para.rightIndent = std::clamp(param, -kMaxTwips, kMaxTwips);
        else if (word == "tqr")
            s.tabKind = RtfTabKind::Right;
        else if (word == "tqc")
            s.tabKind = RtfTabKind::Center;
        else if (word == "tqdec")
            s.tabKind = RtfTabKind::Decimal;
        else if (word == "tx" || word == "tb") {
            // "\tqr\tx1440" adds a right tab at 1440. The kind holds for one stop only and goes
            // back to left even when the list is full and the stop is dropped.
            if (para.tabs.size() < kMaxTabs)
                para.tabs.append({std::clamp(param, 0, kMaxTwips), s.tabKind});
            s.tabKind = RtfTabKind::Left;
        } else if (word == "ls")
            para.bullet = true;
        else if (word == "emdash")
            Char(0x2014);
        else if (word == "endash")
            Char(0x2013);
        else if (word == "bullet")
            Char(0x2022);
        else if (word == "lquote")
            Char(0x2018);
        else if (word == "rquote")
            Char(0x2019);
        else if (word == "ldblquote")
            Char(0x201C);
        else if (word == "rdblquote")
            Char(0x201D);
        else if (word == "emspace")
            Char(0x2003);
        else if (word == "enspace")
            Char(0x2002);
    }

    void StartBullet()
    {
        // The list marks the paragraph the {\pn ...} group stands in.
        m_state.dest = Dest::Bullet;
        // The closing brace of the \pn group puts the saved state back, which would lose the flag;
        // it is therefore set in that state as well.
        m_state.para.bullet = true;
        if (!m_stack.empty())
            m_stack.back().para.bullet = true;
    }

    // One character of text (a byte, an escape, a \uN or a symbol).
    void Char(char16_t c)
    {
        if (SkipFallback())
            return;
        // A font name takes no tab and at most kMaxFontName characters; what follows up to the ";"
        // is dropped.
        switch (m_state.dest) {
        case Dest::Text:
            AppendText(c);
            break;
        case Dest::FontTable:
            if (c == u';')
                CommitFont();
            else if (IsTextChar(c) && c != u'\t' && m_fontName.size() < kMaxFontName)
                m_fontName.append(QChar(c));
            break;
        case Dest::ColorTable:
            // In "{\colortbl;\red255\green0\blue0;}" the first ";" adds an automatic entry at
            // index 0 and the second adds red at index 1, which \cf1 then names. Past kMaxColors
            // entries are dropped, but the pending colour is still cleared.
            if (c == u';') {
                if (m_colors.size() < kMaxColors)
                    m_colors.append(m_colorGiven ? std::optional(m_pendingColor) : std::nullopt);
                m_pendingColor = {};
                m_colorGiven = false;
                ++m_tablesChanged;
            }
            break;
        case Dest::Skip:
        case Dest::Bullet:
            break;
        }
        m_state.star = false;
    }

    void CommitFont()
    {
        // Called at ";", at the next \f and at the closing brace, so it often runs with no name
        // collected. For "{\f0 Arial;}" the ";" stores "Arial", and the call at the brace finds an
        // empty name and leaves it.
        const QString name = m_fontName.trimmed();
        m_fontName.clear();
        // The limit stops new indexes only; a font already in the table can still get another
        // name.
        if (!m_fonts.contains(m_fontIndex) && m_fonts.size() >= kMaxFonts)
            return;
        // An empty name fills a missing index but does not overwrite a name that is there.
        if (!name.isEmpty() || !m_fonts.contains(m_fontIndex)) {
            m_fonts.insert(m_fontIndex, name);
            ++m_tablesChanged;
        }
    }

    std::optional<RtfColor> Color(int index) const
    {
        // Index 0 is automatic even if the table gives it a colour, and an index outside the table
        // counts as automatic too.
        if (index <= 0 || index >= m_colors.size())
            return std::nullopt;
        return m_colors.at(index);
    }

    RtfCharFormat CurrentFormat() const
    {
        RtfCharFormat f;
        // An index missing from the table gives an empty font name.
        f.font = m_fonts.value(m_state.font < 0 ? m_defaultFont : m_state.font);
        f.halfPoints = m_state.halfPoints;
        f.bold = m_state.bold;
        f.italic = m_state.italic;
        f.underline = m_state.underline;
        f.color = Color(m_state.color);
        f.background = Color(m_state.background);
        return f;
    }

    // The format a character takes now, as a handle of the document. It is
    // looked up only when a character comes and the state differs from the
    // last one looked up, so format switches without text cost nothing.
    int FormatHandle()
    {
        // The key holds indexes and not the font name or colours, so comparing it is cheap. The
        // table counter belongs to it, because the same index may mean something else after a
        // table has changed.
        const FormatKey key{m_state.font,      m_state.halfPoints, m_state.bold,       m_state.italic,
                            m_state.underline, m_state.color,      m_state.background, m_tablesChanged};
        if (m_handle < 0 || !(key == m_handleKey)) {
            m_handle = m_document.CharFormatHandle(CurrentFormat());
            m_handleKey = key;
        }
        return m_handle;
    }

    void AppendText(char16_t c)
    {
        // Tested before FormatHandle(), so that a dropped character does not put a format into the
        // document's table.
        if (!IsTextChar(c))
            return;
        m_document.AppendText(FormatHandle(), c);
        m_pendingEmpty = false;
    }

    void EndParagraph()
    {
        m_document.EndParagraph(m_state.para);
        m_pendingEmpty = true;
    }

    RtfDocument Finish()
    {
        // "a\par}" is one paragraph and not two: nothing followed the \par, so none is added.
        // "a\par b}" gets its second one here. A document without any text still gets one empty
        // paragraph.
        if (!m_pendingEmpty || m_document.ParagraphCount() == 0)
            m_document.EndParagraph(m_state.para);
        return std::move(m_document);
    }

    struct FormatKey {
        int font = 0;
        int halfPoints = 0;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        int color = 0;
        int background = 0;
        std::uint64_t tables = 0;
        friend bool operator==(const FormatKey&, const FormatKey&) = default;
    };

    const QByteArray& m_in;
    qsizetype m_pos = 0;
    // The state of the group being read; m_stack holds what the closing braces bring back.
    GroupState m_state;
    std::vector<GroupState> m_stack;
    int m_depth = 0;
    int m_overflow = 0;
    int m_skip = 0;

    int m_defaultFont = 0;
    QHash<int, QString> m_fonts;
    int m_fontIndex = 0;
    QString m_fontName;

    QList<std::optional<RtfColor>> m_colors;
    RtfColor m_pendingColor;
    bool m_colorGiven = false;

    // Counts changes of the font and colour tables, which change what a
    // format key stands for.
    std::uint64_t m_tablesChanged = 0;
    int m_handle = -1;
    FormatKey m_handleKey;

    RtfDocument m_document;
    bool m_pendingEmpty = false; // the open paragraph began at a \par and holds nothing yet
};

// ---------------------------------------------------------------- writer

class Writer {
public:
    // \fN is the place of a font in m_fonts, so the list must be complete before the first run is
    // written. The lists and the current format are not cleared here, so each document needs a
    // Writer of its own.
    QByteArray Write(const RtfDocument& document)
    {
        for (const RtfCharFormat& format : document.RunFormats()) {
            if (!m_fonts.contains(format.font))
                m_fonts.append(format.font);
            for (const auto& color : {format.color, format.background})
                if (color && !m_colors.contains(*color))
                    m_colors.append(*color);
        }

        m_out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
        if (!m_fonts.isEmpty()) {
            m_out += "{\\fonttbl";
            for (qsizetype i = 0; i < m_fonts.size(); ++i) {
                m_out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0";
                // Without a blank the name would run into "\fcharset0"; Text writes it before the
                // first plain character.
                m_needSpace = true;
                // A name ends at ';' and holds no tabs or breaks.
                QString name = m_fonts.at(i);
                name.remove(u';').remove(u'\t').remove(QChar(0x2028));
                Text(name);
                m_out += ";}";
            }
            m_out += '}';
        }
        if (!m_colors.isEmpty()) {
            // The ";" at the start makes entry 0 automatic, so the colours are counted from 1.
            m_out += "{\\colortbl;";
            for (const RtfColor& c : m_colors)
                m_out += "\\red" + QByteArray::number(c.red) + "\\green" + QByteArray::number(c.green)
                         + "\\blue" + QByteArray::number(c.blue) + ';';
            m_out += '}';
        }
        m_out += '\n';
        document.ForEachParagraph([this](const RtfParagraph& paragraph) {
            Paragraph(paragraph.format);
            for (const RtfRun& run : paragraph.runs) {
                Format(run.format);
                Text(run.text);
            }
            Word("\\par");
            m_out += '\n';
            // The line break already ended the \par. The \par of the last paragraph makes no extra
            // one on reading, as Finish adds none after it when no text follows.
            m_needSpace = false;
        });
        m_out += '}';
        return m_out;
    }

private:
    void Word(const QByteArray& word)
    {
        // The blank that ends a word is left to Text, which knows what comes next. Before plain
        // text it is needed ("\b x"), while an escape ends the word with its own backslash
        // ("\b\{"), where a blank would be lost work.
        m_out += word;
        m_needSpace = true;
    }
    void Word(const char* word, int value) { Word(word + QByteArray::number(value)); }

    void Paragraph(const RtfParaFormat& p)
    {
        // \pard takes back everything of the paragraph before, so only what differs from the
        // defaults has to follow.
        Word("\\pard");
        switch (p.align) {
        case RtfAlign::Left: break;
        case RtfAlign::Right: Word("\\qr"); break;
        case RtfAlign::Center: Word("\\qc"); break;
        case RtfAlign::Justify: Word("\\qj"); break;
        }
        if (p.firstIndent != 0)
            Word("\\fi", p.firstIndent);
        if (p.leftIndent != 0)
            Word("\\li", p.leftIndent);
        if (p.rightIndent != 0)
            Word("\\ri", p.rightIndent);
        for (const RtfTab& tab : p.tabs) {
            // The kind must stand before its \tx, since it holds for the next stop only; a left
            // tab needs no word.
            switch (tab.kind) {
            case RtfTabKind::Left: break;
            case RtfTabKind::Right: Word("\\tqr"); break;
            case RtfTabKind::Center: Word("\\tqc"); break;
            case RtfTabKind::Decimal: Word("\\tqdec"); break;
            }
            Word("\\tx", tab.position);
        }
        if (p.bullet) {
            // The list as other programs read it; \pntext is the bullet for
            // readers that know no lists.
            m_out += "{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'95}}";
            // The closing brace ended the last word, and a blank here would show up as text.
            m_needSpace = false;
        }
    }

    void Format(const RtfCharFormat& f)
    {
        // Writes only what differs from the format in force. \pard does not touch character
        // formats, so the members are kept from one paragraph to the next and must change together
        // with each word written.
        const int font = int(m_fonts.indexOf(f.font));
        if (font != m_font)
            Word("\\f", m_font = font);
        if (f.halfPoints != m_halfPoints)
            Word("\\fs", m_halfPoints = f.halfPoints);
        if (f.bold != m_bold)
            Word((m_bold = f.bold) ? "\\b" : "\\b0");
        if (f.italic != m_italic)
            Word((m_italic = f.italic) ? "\\i" : "\\i0");
        if (f.underline != m_underline)
            Word((m_underline = f.underline) ? "\\ul" : "\\ulnone");
        // Entry 0 is automatic, so the first colour collected is \cf1 and a run without a colour
        // gets \cf0.
        const int color = f.color ? int(m_colors.indexOf(*f.color)) + 1 : 0;
        if (color != m_color)
            Word("\\cf", m_color = color);
        const int background = f.background ? int(m_colors.indexOf(*f.background)) + 1 : 0;
        if (background != m_background)
            Word("\\highlight", m_background = background);
    }

    void Text(const QString& text)
    {
        for (const QChar qc : text) {
            const char16_t c = qc.unicode();
            if (c == u'\\' || c == u'{' || c == u'}') {
                m_out += '\\';
                m_out += char(c);
                m_needSpace = false;
            } else if (c == u'\t') {
                Word("\\tab");
            } else if (c == 0x2028) {
                Word("\\line");
            } else if (c == 0x00A0) {
                m_out += "\\~";
                // A symbol takes no blank at its end; one written after it would be read as text.
                m_needSpace = false;
            } else if (c == 0x2011) {
                m_out += "\\_";
                m_needSpace = false;
            } else if (!IsTextChar(c)) {
                continue;
            } else if (c < 0x80) {
                if (m_needSpace)
                    m_out += ' ';
                m_out += char(c);
                m_needSpace = false;
            } else if (const char byte = platform::ToCp1252Char(qc); byte != '?') {
                // A "?" from ToCp1252Char can only mean that the code page lacks the character, as
                // a real "?" took the ASCII branch above. "ä", byte 0xe4, is written as "\'e4".
                static const char kHex[] = "0123456789abcdef";
                m_out += "\\'";
                m_out += kHex[uint8_t(byte) >> 4];
                m_out += kHex[uint8_t(byte) & 15];
                m_needSpace = false;
            } else {
                // The number is signed with 16 bits: U+F0B7 is 61623 and is written as 61623 -
                // 65536 = -3913. The "?" is the fallback, and it also ends the number.
                m_out += "\\u" + QByteArray::number(c > 32767 ? int(c) - 65536 : int(c)) + '?';
                m_needSpace = false;
            }
        }
    }

    QStringList m_fonts;
    QList<RtfColor> m_colors;
    QByteArray m_out;
    bool m_needSpace = false;
    // What the reader holds at this point: the defaults until a word changes them.
    int m_font = 0;
    int m_halfPoints = kDefaultHalfPoints;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    int m_color = 0;
    int m_background = 0;
};

} // namespace

QString RtfParagraph::Text() const
{
    QString text;
    for (const RtfRun& run : runs)
        text += run.text;
    return text;
}

QString RtfTooLargeText()
{
    return QStringLiteral("Der Text ist größer als 16 MB und wird nicht gelesen.");
}

RtfDocument::RtfDocument(const QList<RtfParagraph>& paragraphs)
{
    for (const RtfParagraph& paragraph : paragraphs)
        AppendParagraph(paragraph);
}

void RtfDocument::AppendParagraph(const RtfParagraph& paragraph)
{
    for (const RtfRun& run : paragraph.runs)
        AppendText(CharFormatHandle(run.format), run.text);
    EndParagraph(paragraph.format);
}

int RtfDocument::CharFormatHandle(const RtfCharFormat& format)
{
    // Equal formats share one handle, so comparing handles is enough to see whether the format
    // changes. When the table is full, the text goes on in the format of the last run. Handles are
    // kept in 16 bits, which kMaxFormats must respect.
    if (const auto it = m_charFormatIndex.constFind(format); it != m_charFormatIndex.cend())
        return *it;
    if (m_charFormats.size() >= kMaxFormats)
        return m_runFormats.empty() ? 0 : m_runFormats.back();
    m_charFormats.append(format);
    m_charFormatIndex.insert(format, int(m_charFormats.size() - 1));
    return int(m_charFormats.size() - 1);
}

void RtfDocument::AppendText(int handle, char16_t c)
{
    if (!IsTextChar(c))
        return;
    // A run starts at the first character and where the handle changes. Past the limits the
    // character joins the run before it: it loses its format but stays in the text. A paragraph
    // end starts no run, so one run may reach over several paragraphs.
    if (m_runFormats.empty()
        || (m_runFormats.back() != handle && m_paragraphRuns < kMaxParagraphRuns && m_runFormats.size() < kMaxRuns)) {
        m_runStarts.push_back(std::uint32_t(m_text.size()));
        m_runFormats.push_back(std::uint16_t(handle));
        ++m_paragraphRuns;
    }
    m_text.append(QChar(c));
}

void RtfDocument::AppendText(int handle, QStringView text)
{
    for (const QChar c : text)
        AppendText(handle, c.unicode());
}

void RtfDocument::EndParagraph(const RtfParaFormat& format)
{
    // Most paragraphs take the format of the one before.
    const bool same = !m_paraFormats.empty() && m_paraFormatTable.at(m_paraFormats.back()) == format;
    if (!same) {
        int index = -1;
        // Only changes are recorded. With paragraphs 0 and 1 left and 2 centred, m_paraStarts is
        // {0, 2} and m_paraFormats {0, 1}.
        if (const auto it = m_paraFormatIndex.constFind(format); it != m_paraFormatIndex.cend()) {
            index = *it;
        } else if (m_paraFormatTable.size() < kMaxFormats) {
            m_paraFormatTable.append(format);
            index = int(m_paraFormatTable.size() - 1);
            m_paraFormatIndex.insert(format, index);
        }
        // Past the table's limit the paragraph keeps the format before it.
        if (index >= 0 && (m_paraFormats.empty() || m_paraFormats.back() != index)) {
            m_paraStarts.push_back(std::uint32_t(m_paragraphCount));
            m_paraFormats.push_back(std::uint16_t(index));
        }
    }
    m_text.append(QChar(kParagraphEnd));
    ++m_paragraphCount;
    // The limit on runs is counted anew for each paragraph.
    m_paragraphRuns = 0;
}

void RtfDocument::ForEachParagraph(const std::function<void(const RtfParagraph&)>& visit) const
{
    // Position, run and format change only move forward, so the whole walk takes time in
    // proportion to the text and not to paragraphs times runs.
    qsizetype pos = 0;
    std::size_t run = 0;
    std::size_t change = 0;
    int paraFormat = 0;
    for (qsizetype p = 0; p < m_paragraphCount; ++p) {
        while (change < m_paraStarts.size() && m_paraStarts[change] <= std::uint32_t(p))
            paraFormat = m_paraFormats[change++];
        qsizetype end = m_text.indexOf(QChar(kParagraphEnd), pos);
        if (end < 0)
            end = m_text.size();
        RtfParagraph paragraph;
        paragraph.format = m_paraFormatTable.value(paraFormat);
        for (qsizetype at = pos; at < end;) {
            // Cuts the runs at paragraph ends. For a bold "ab", a plain "c", a paragraph end and a
            // plain "d" the runs start at 0 and 2: the first paragraph gets "ab" and "c", and the
            // second, from position 4, gets "d" out of the same run as "c". An empty paragraph
            // gets no runs.
            while (run + 1 < m_runStarts.size() && m_runStarts[run + 1] <= std::uint32_t(at))
                ++run;
            const qsizetype runEnd =
                run + 1 < m_runStarts.size() ? std::min<qsizetype>(end, m_runStarts[run + 1]) : end;
            paragraph.runs.append({m_charFormats.at(m_runFormats[run]), m_text.mid(at, runEnd - at)});
            at = runEnd;
        }
        // The paragraph lives for this call only; a visitor that keeps it must copy it, as
        // Paragraphs() does.
        visit(paragraph);
        pos = end + 1;
    }
}

QList<RtfParagraph> RtfDocument::Paragraphs() const
{
    QList<RtfParagraph> paragraphs;
    paragraphs.reserve(m_paragraphCount);
    ForEachParagraph([&](const RtfParagraph& paragraph) { paragraphs.append(paragraph); });
    return paragraphs;
}

QList<RtfCharFormat> RtfDocument::RunFormats() const
{
    QList<RtfCharFormat> formats;
    // Formats come in the order of their first run, each once. Formats in the table that no run
    // uses are left out, so Writer lists only fonts and colours that occur.
    std::vector<bool> seen(std::size_t(m_charFormats.size()), false);
    for (const std::uint16_t index : m_runFormats) {
        if (seen[index])
            continue;
        seen[index] = true;
        formats.append(m_charFormats.at(index));
    }
    return formats;
}

QString RtfDocument::PlainText() const
{
    QString text = m_text;
    // The mark after the last paragraph goes, so two paragraphs "a" and "b" give "a\nb" without a
    // line break at the end. U+2028 stays as it is.
    if (text.endsWith(QChar(kParagraphEnd)))
        text.chop(1);
    text.replace(QChar(kParagraphEnd), QLatin1Char('\n'));
    return text;
}

bool operator==(const RtfDocument& a, const RtfDocument& b)
{
    // The cheap tests come first. The format tables are not compared directly, because equal
    // documents may number their formats differently.
    return a.m_paragraphCount == b.m_paragraphCount && a.m_text == b.m_text && a.Paragraphs() == b.Paragraphs();
}

size_t qHash(const RtfCharFormat& f, size_t seed)
{
    const auto color = [](const std::optional<RtfColor>& c) {
        // Bit 0 marks a colour that is set, with red from bit 1, green from bit 9 and blue from
        // bit 17. Black gives 1 and no colour 0, so the two differ.
        return c ? 1u + (uint(c->red) << 1) + (uint(c->green) << 9) + (uint(c->blue) << 17) : 0u;
    };
    return qHashMulti(seed, f.font, f.halfPoints, f.bold, f.italic, f.underline, color(f.color),
                      color(f.background));
}

size_t qHash(const RtfParaFormat& f, size_t seed)
{
    // A field added to the format's comparison may be left out here at the cost of more
    // collisions, but a field that the comparison ignores must not be hashed, or equal formats
    // would miss each other in the table.
    size_t h = qHashMulti(seed, int(f.align), f.firstIndent, f.leftIndent, f.rightIndent, f.bullet);
    for (const RtfTab& tab : f.tabs)
        h = qHashMulti(h, tab.position, int(tab.kind));
    return h;
}

bool IsRtf(const QByteArray& bytes)
{
    qsizetype i = 0;
    // Blanks and line breaks before the brace are allowed. ReadRtf does not ask this function: it
    // starts at the first brace of whatever it gets.
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

RtfDocument ReadRtf(const QByteArray& bytes)
{
    // Tested before anything is read. A character or paragraph end takes at least one byte of
    // input, so the limit also bounds the text, whose positions the document keeps in 32 bits.
    if (bytes.size() > kMaxRtfBytes)
        throw platform::EInOutError(RtfTooLargeText());
    return Reader(bytes).Read();
}

QByteArray WriteRtf(const RtfDocument& document)
{
    return Writer().Write(document);
}

} // namespace shell
