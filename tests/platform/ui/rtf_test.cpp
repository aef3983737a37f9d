/*
 * Loads RTF and plain text into a QTextDocument, writes documents back as RTF and compares the
 * results with exact values. LoadRichText and SaveRichText are first tested apart, one against
 * document properties and the other against expected bytes, and then together in a round trip. The
 * remaining tests cover input that is not RTF and a paragraph with a huge number of format
 * switches. Each document starts from NewDocument, whose default font shows up in the written
 * output.
 */
#include "platform/ui/rtf.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

using namespace platform::ui;
using namespace shell;

namespace {

// A document as the editor has it: Arial 10 unless a format says otherwise.
std::unique_ptr<QTextDocument> NewDocument()
{
    auto document = std::make_unique<QTextDocument>();
    // Text without a font of its own is saved with this one: it is where \f0 Arial and \fs20 come
    // from in the bytes expected below.
    document->setDefaultFont(QFont(QStringLiteral("Arial"), 10));
    return document;
}

// A fragment is a stretch of text with one format. Neither number is checked, so the caller must
// know that the block and the fragment exist.
QTextCharFormat FragmentFormat(const QTextDocument& document, int blockNumber, int fragment)
{
    QTextBlock::iterator it = document.findBlockByNumber(blockNumber).begin();
    for (int i = 0; i < fragment; ++i)
        ++it;
    return it.fragment().charFormat();
}

TEST(RtfDocumentTest, ReadsFormatsIntoTheDocument)
{
    auto document = NewDocument();
    LoadRichText(*document,
                 "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl;\\red0\\green0\\blue255;}"
                 "\\pard\\qc\\fi-300\\li600\\ri150\\tx1500\\tqr\\tx3000 Kopf\\tab{\\b\\f1\\fs32\\cf1 fett}\\par"
                 "\\pard{\\*\\pn\\pnlvlblt}eins\\par{\\*\\pn\\pnlvlblt}zwei\\par\\pard\\qr Ende\\par}");
    // Four \par give four blocks: the one before the closing brace does not open an empty fifth.
    ASSERT_EQ(document->blockCount(), 4);
    EXPECT_EQ(document->toPlainText(), QStringLiteral("Kopf\tfett\neins\nzwei\nEnde"));

    // Lengths come out in pixels at 96 per inch. An inch has 1440 twips, so 15 twips make one
    // pixel and \li600 becomes 40.
    const QTextBlockFormat head = document->begin().blockFormat();
    EXPECT_EQ(head.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(head.leftMargin(), 40.0);   // 600 twips
    EXPECT_DOUBLE_EQ(head.textIndent(), -20.0);  // -300 twips
    EXPECT_DOUBLE_EQ(head.rightMargin(), 10.0);
    ASSERT_EQ(head.tabPositions().size(), 2);
    EXPECT_DOUBLE_EQ(head.tabPositions()[0].position, 100.0);
    // \tqr applies to the \tx that follows it, so the stop at 3000 is right-aligned and the one at
    // 1500 is not.
    EXPECT_EQ(head.tabPositions()[1].type, QTextOption::RightTab);

    const QTextCharFormat plain = FragmentFormat(*document, 0, 0);
    EXPECT_EQ(plain.fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
    EXPECT_DOUBLE_EQ(plain.fontPointSize(), 12.0) << "RTF without \\fs is 12 points";
    // The tab shares the format of "Kopf", so the bold word is fragment 1.
    const QTextCharFormat bold = FragmentFormat(*document, 0, 1);
    EXPECT_EQ(bold.fontWeight(), QFont::Bold);
    EXPECT_EQ(bold.fontFamilies().toStringList(), QStringList{QStringLiteral("Courier New")});
    // \fs counts half points, so \fs32 is 16 points.
    EXPECT_DOUBLE_EQ(bold.fontPointSize(), 16.0);
    // The colour table opens with an empty entry 0, which makes blue number 1.
    EXPECT_EQ(bold.foreground().color(), QColor(0, 0, 255));

    const QTextBlock one = document->findBlockByNumber(1);
    const QTextBlock two = document->findBlockByNumber(2);
    ASSERT_NE(one.textList(), nullptr);
    // Compares the list objects themselves, so two separate lists that look alike would fail.
    EXPECT_EQ(one.textList(), two.textList()) << "neighbouring bullets form one list";
    EXPECT_EQ(one.textList()->format().style(), QTextListFormat::ListDisc);
    // The \pard before this paragraph has no \pn group after it, which ends the list.
    EXPECT_EQ(document->findBlockByNumber(3).textList(), nullptr);
}

TEST(RtfDocumentTest, WritesTheDocumentByHand)
{
    auto document = NewDocument();
    QTextCursor cursor(document.get());
    cursor.insertText(QStringLiteral("Plan "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(255, 0, 0));
    cursor.insertText(QStringLiteral("2025"), bold);
    QTextBlockFormat indented;
    indented.setLeftMargin(48);  // 720 twips
    indented.setTextIndent(-24); // -360 twips
    indented.setAlignment(Qt::AlignRight);
    QTextCharFormat times;
    times.setFontFamilies(QStringList{QStringLiteral("Times New Roman")});
    times.setFontPointSize(14);
    cursor.insertBlock(indented, times);
    cursor.insertText(QStringLiteral("Kosten €"), times);
    // Empty formats are passed so that the new block does not take over the indents, alignment and
    // font of the one before.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(QStringLiteral("Punkt"));
    cursor.createList(QTextListFormat::ListDisc);

    // The comparison is byte for byte, so the order of control words counts too. \pard resets only
    // paragraph settings and character settings run on, which is why the second paragraph has to
    // switch off bold and colour with \b0\cf0, while the third changes just font and size. The
    // euro sign is byte 80 hex in Windows-1252.
    const QByteArray expected =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"
        "{\\f1\\fnil\\fcharset0 Times New Roman;}}{\\colortbl;\\red255\\green0\\blue0;}\n"
        "\\pard\\fs20 Plan \\b\\cf1 2025\\par\n"
        "\\pard\\qr\\fi-360\\li720\\f1\\fs28\\b0\\cf0 Kosten \\'80\\par\n"
        "\\pard{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'95}}\\f0\\fs20 Punkt\\par\n"
        "}";
    EXPECT_EQ(SaveRichText(*document), expected);
}

TEST(RtfDocumentTest, RoundTripKeepsTextAndFormats)
{
    auto document = NewDocument();
    LoadRichText(*document,
                 "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Verdana;}}{\\colortbl;\\red1\\green2\\blue3;}"
                 "\\pard\\qj\\li300\\tqc\\tx2000 a\\tab{\\i\\ul\\highlight1 b}\\line c\\par"
                 "\\pard{\\*\\pn\\pnlvlblt}\\f1\\fs18 d \\u8721?\\par\\pard\\par}");
    // The first save may spell things differently from the input above. What has to hold is that
    // loading and saving its result again changes nothing.
    const QByteArray first = SaveRichText(*document);
    auto again = NewDocument();
    LoadRichText(*again, first);
    EXPECT_EQ(SaveRichText(*again), first);
    EXPECT_EQ(again->toPlainText(), document->toPlainText());
    EXPECT_EQ(again->toPlainText(), QStringLiteral("a\tb\nc\nd \u2211\n"));
    EXPECT_EQ(DocumentToRtf(*again), DocumentToRtf(*document));
}

TEST(RtfDocumentTest, PlainTextFilesLoadAsText)
{
    // The literals are split before "e" because a hex escape would otherwise take that letter as
    // another digit. FC DF is not valid UTF-8, so that case must be read as Windows-1252. Both
    // \r\n and a lone \r count as one line break.
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8", "Gr\xc3\xbc\xc3\x9f" "e\r\nzwei", QStringLiteral("Grüße\nzwei")},
        {"Windows-1252", "Gr\xfc\xdf" "e\rzwei \x80", QStringLiteral("Grüße\nzwei €")},
        {"empty", "", QString()},
    };
    for (const auto& c : cases) {
        auto document = NewDocument();
        // Old content goes in first, so each case, the empty one included, also shows that loading
        // replaces what was there.
        LoadRichText(*document, "{\\rtf1 alt}");
        LoadRichText(*document, c.bytes);
        EXPECT_EQ(document->toPlainText(), c.text) << c.name;
    }
}

// A paragraph of format switches by the hundred thousand is shown in no more pieces
// than the reader keeps for a paragraph, with its text whole.
TEST(RtfDocumentTest, SwitchesByTheMillionMakeBoundedFragments)
{
    QByteArray bytes = "{\\rtf1 ";
    constexpr int kSwitches = 200 * 1000;
    // Each round adds 9 bytes, 4 for the bold half and 5 for the other. The opening has 7 and the
    // brace 1, which makes 1,800,008 in all.
    bytes.reserve(9 * kSwitches + 8);
    for (int i = 0; i < kSwitches; ++i)
        bytes += "\\b x\\b0 y";
    bytes += '}';
    auto document = NewDocument();
    ASSERT_TRUE(LoadRichText(*document, bytes));
    ASSERT_EQ(document->blockCount(), 1);
    const QTextBlock block = document->begin();
    // Each round switches the format twice, so 400,000 one-letter runs come in and no letter may
    // be lost when they are merged.
    EXPECT_EQ(block.text(), QStringLiteral("xy").repeated(kSwitches));
    int fragments = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        ++fragments;
    EXPECT_LE(fragments, RtfDocument::kMaxParagraphRuns);
    // The first two runs still differ, so the limit is not met by dropping the formats of the
    // whole paragraph.
    EXPECT_EQ(FragmentFormat(*document, 0, 0).fontWeight(), QFont::Bold);
    EXPECT_EQ(FragmentFormat(*document, 0, 1).fontWeight(), QFont::Normal);
}

} // namespace
