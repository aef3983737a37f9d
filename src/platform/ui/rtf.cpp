/*
 * Converts rich text both ways between the shell layer's RTF structures and Qt's text document.
 * Loading runs from LoadRichText through the shell reader to RtfToDocument, which turns each
 * paragraph and its runs into a block with formatted text; saving runs back through DocumentToRtf
 * to the shell writer. The small helpers come in To and From pairs, so a property added to one
 * needs its counterpart in the other. Bullets are the exception: they are list membership in Qt,
 * so the two document functions handle them instead of the block format helpers.
 */
#include "platform/ui/rtf.h"

#include "platform/codepage.h"
#include "platform/uiservices.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

constexpr double kTwipsPerPixel = 15.0;
// The decimal tab of a German text aligns on the comma.
constexpr QChar kDecimalDelimiter = u',';

// Rounds to the nearest twip, halves away from zero, and caps at 31680 either way: 10.5 pixels
// give 157.5 and so 158, while anything beyond 2112 pixels stays at 31680. Negative values pass,
// as a hanging first line needs them.
int Twips(double pixels)
{
    return int(std::clamp(std::lround(pixels * kTwipsPerPixel), -31680L, 31680L));
}

QColor ToQColor(const shell::RtfColor& c) { return QColor(c.red, c.green, c.blue); }

// Alpha is dropped: a half-transparent red comes out as plain red.
shell::RtfColor FromQColor(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return {uint8_t(rgb.red()), uint8_t(rgb.green()), uint8_t(rgb.blue())};
}

QTextCharFormat ToCharFormat(const shell::RtfCharFormat& f)
{
    QTextCharFormat format;
    if (!f.font.isEmpty())
        format.setFontFamilies(QStringList{f.font});
    // Sizes count in half points, so 21 becomes 10.5 pt, and FromCharFormat doubles it back to 21.
    format.setFontPointSize(f.halfPoints / 2.0);
    format.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(f.italic);
    format.setFontUnderline(f.underline);
    if (f.color)
        format.setForeground(ToQColor(*f.color));
    if (f.background)
        format.setBackground(ToQColor(*f.background));
    return format;
}

QTextBlockFormat ToBlockFormat(const shell::RtfParaFormat& p)
{
    QTextBlockFormat format;
    switch (p.align) {
    case shell::RtfAlign::Left: format.setAlignment(Qt::AlignLeft); break;
    case shell::RtfAlign::Right: format.setAlignment(Qt::AlignRight); break;
    case shell::RtfAlign::Center: format.setAlignment(Qt::AlignHCenter); break;
    case shell::RtfAlign::Justify: format.setAlignment(Qt::AlignJustify); break;
    }
    format.setLeftMargin(p.leftIndent / kTwipsPerPixel);
    format.setTextIndent(p.firstIndent / kTwipsPerPixel);
    format.setRightMargin(p.rightIndent / kTwipsPerPixel);
    QList<QTextOption::Tab> tabs;
    for (const shell::RtfTab& tab : p.tabs) {
        const double at = tab.position / kTwipsPerPixel;
        switch (tab.kind) {
        case shell::RtfTabKind::Left: tabs.append(QTextOption::Tab(at, QTextOption::LeftTab)); break;
        case shell::RtfTabKind::Right: tabs.append(QTextOption::Tab(at, QTextOption::RightTab)); break;
        case shell::RtfTabKind::Center: tabs.append(QTextOption::Tab(at, QTextOption::CenterTab)); break;
        // The delimiter is fixed to the comma here, but on the way back a tab with any delimiter
        // counts as decimal.
        case shell::RtfTabKind::Decimal:
            tabs.append(QTextOption::Tab(at, QTextOption::DelimiterTab, kDecimalDelimiter));
            break;
        }
    }
    format.setTabPositions(tabs);
    return format;
}

shell::RtfCharFormat FromCharFormat(const QTextCharFormat& format, const QFont& defaultFont)
{
    shell::RtfCharFormat f;
    const QStringList families = format.fontFamilies().toStringList();
    f.font = families.isEmpty() ? defaultFont.family() : families.first();
    double points = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize()
                                                                   : defaultFont.pointSizeF();
    // A default font sized in pixels reports -1 points; 12 stands in for it.
    if (points <= 0)
        points = 12;
    f.halfPoints = int(std::clamp(std::lround(points * 2), 2L, 3276L));
    // Everything heavier than Medium counts as bold, so a DemiBold text comes back as Bold after
    // saving and loading.
    f.bold = format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() > QFont::Medium
                                                         : defaultFont.bold();
    f.italic = format.hasProperty(QTextFormat::FontItalic) ? format.fontItalic() : defaultFont.italic();
    f.underline = format.fontUnderline();
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        f.color = FromQColor(format.foreground().color());
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        f.background = FromQColor(format.background().color());
    return f;
}

shell::RtfParaFormat FromBlockFormat(const QTextBlockFormat& format)
{
    shell::RtfParaFormat p;
    const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
    if (align & Qt::AlignJustify)
        p.align = shell::RtfAlign::Justify;
    else if (align & Qt::AlignHCenter)
        p.align = shell::RtfAlign::Center;
    else if (align & (Qt::AlignRight | Qt::AlignTrailing))
        p.align = shell::RtfAlign::Right;
    p.leftIndent = Twips(format.leftMargin());
    p.firstIndent = Twips(format.textIndent());
    p.rightIndent = Twips(format.rightMargin());
    for (const QTextOption::Tab& tab : format.tabPositions()) {
        shell::RtfTabKind kind = shell::RtfTabKind::Left;
        switch (tab.type) {
        case QTextOption::LeftTab: break;
        case QTextOption::RightTab: kind = shell::RtfTabKind::Right; break;
        case QTextOption::CenterTab: kind = shell::RtfTabKind::Center; break;
        case QTextOption::DelimiterTab: kind = shell::RtfTabKind::Decimal; break;
        }
        // Twips already holds the upper bound; the clamp here mainly lifts a negative tab position
        // to 0.
        p.tabs.append({std::clamp(Twips(tab.position), 0, 31680), kind});
    }
    return p;
}

} // namespace

void RtfToDocument(const shell::RtfDocument& rtf, QTextDocument& document)
{
    document.clear();
    QTextCursor cursor(&document);
    QTextList* list = nullptr;
    bool first = true;
    rtf.ForEachParagraph([&](const shell::RtfParagraph& paragraph) {
        const QTextBlockFormat block = ToBlockFormat(paragraph.format);
        const QTextCharFormat blockChars =
            paragraph.runs.isEmpty() ? QTextCharFormat() : ToCharFormat(paragraph.runs.first().format);
        // A cleared document still holds one empty block. The first paragraph takes it over;
        // inserting a block for it too would leave a blank line at the top.
        if (first) {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(blockChars);
            first = false;
        } else {
            cursor.insertBlock(block, blockChars);
        }
        // Neighbouring bullet paragraphs share one list and a plain one ends it: with bullets A
        // and B, plain C and bullet D, A and B form one list and D starts another. The block
        // format carries no list, so each block has to be added explicitly.
        if (!paragraph.format.bullet)
            list = nullptr;
        else if (list)
            list->add(cursor.block());
        else
            list = cursor.createList(QTextListFormat::ListDisc);
        for (const shell::RtfRun& run : paragraph.runs)
            cursor.insertText(run.text, ToCharFormat(run.format));
    });
}

shell::RtfDocument DocumentToRtf(const QTextDocument& document)
{
    shell::RtfDocument rtf;
    const QFont defaultFont = document.defaultFont();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        shell::RtfParagraph paragraph;
        paragraph.format = FromBlockFormat(block.blockFormat());
        // Membership in any list counts, so numbered items are saved as bullets too.
        paragraph.format.bullet = block.textList() != nullptr;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QString text = fragment.text();
            // This character marks an embedded object such as an image, which the runs cannot
            // carry. A fragment of nothing else is skipped.
            text.remove(QChar::ObjectReplacementCharacter);
            if (text.isEmpty())
                continue;
            shell::RtfCharFormat format = FromCharFormat(fragment.charFormat(), defaultFont);
            // Qt also splits fragments on properties that RtfCharFormat does not receive, such as
            // strike-out. Such neighbours compare equal here and join into one run.
            if (!paragraph.runs.isEmpty() && paragraph.runs.back().format == format)
                paragraph.runs.back().text += text;
            else
                paragraph.runs.append({std::move(format), std::move(text)});
        }
        rtf.AppendParagraph(paragraph);
    }
    return rtf;
}

bool LoadRichText(QTextDocument& document, const QByteArray& bytes)
{
    // The limit holds for plain text as well, since it is tested before the kind of content;
    // exactly kMaxRtfBytes still loads.
    if (bytes.size() > shell::kMaxRtfBytes) {
        platform::ShowError(shell::RtfTooLargeText());
        return false;
    }
    if (shell::IsRtf(bytes)) {
        RtfToDocument(shell::ReadRtf(bytes), document);
        return true;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // The error state is known only after decoding. "für" stored as 66 FC 72 is invalid UTF-8, so
    // the original bytes are decoded again as Windows-1252.
    if (utf8.hasError())
        text = platform::FromCp1252(bytes);
    // The pairs must go first, or each CR LF would become two line ends. "a\r\nb\rc" ends up as
    // three paragraphs.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    document.clear();
    document.setPlainText(text);
    return true;
}

// The result is RTF even when the document was loaded from plain text.
QByteArray SaveRichText(const QTextDocument& document)
{
    return shell::WriteRtf(DocumentToRtf(document));
}

} // namespace platform::ui
