#include "shell/rtfparse.h"

#include <gtest/gtest.h>

using namespace shell;

namespace {

QByteArray Doc(const QByteArray& body)
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}}"
           "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}"
           + body + "}";
}

QStringList Paragraphs(const RtfDocument& document)
{
    QStringList texts;
    for (const RtfParagraph& p : document.paragraphs)
        texts.append(p.Text());
    return texts;
}

struct TextCase {
    const char* name;
    QByteArray body;
    QString expected;
};

TEST(RtfReaderTest, TextEscapesFallbacksAndSkippedDestinations)
{
    const TextCase cases[] = {
        {"cp1252 escapes", "Gr\\'fc\\'dfe \\'80", QStringLiteral("Grüße €")},
        {"unicode skips one fallback", "\\u8364\\'80 x", QStringLiteral("€ x")},
        {"uc2 skips two", "\\uc2\\u8364ab c", QStringLiteral("€ c")},
        {"uc0 skips none", "\\uc0\\u228 x", QStringLiteral("äx")},
        {"negative unicode", "\\u-1000?", QString(QChar(char16_t(64536)))},
        {"group end stops the skip", "{\\u8364}\\'80", QStringLiteral("€€")},
        {"tab and line", "a\\tab b\\line c", QStringLiteral("a\tb\u2028c")},
        {"literal symbols", "\\{\\}\\\\", QStringLiteral("{}\\")},
        {"special spaces and hyphens", "x\\~y\\_z\\-w", QStringLiteral("x\u00A0y\u2011zw")},
        {"typographic words", "\\emdash\\lquote\\rdblquote", QStringLiteral("\u2014\u2018\u201D")},
        {"unknown word ignored", "a\\foo12 b", QStringLiteral("ab")},
        {"starred destination", "a{\\*\\unknown b{c}}d", QStringLiteral("ad")},
        {"picture", "a{\\pict\\wmetafile8 0102ff}b", QStringLiteral("ab")},
        {"field keeps its result", "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt Link}}", QStringLiteral("Link")},
        {"header and object", "a{\\header h}{\\object{\\*\\objdata 01}{\\result r}}b", QStringLiteral("ab")},
        {"list text is no text", "{\\listtext\\'95\\tab}a", QStringLiteral("a")},
        {"binary inside a skipped group", "a{\\pict\\bin3 }{}}b", QStringLiteral("ab")},
        {"binary in the text", "a\\bin2 xyb", QStringLiteral("ab")},
        {"binary past the end", "a\\bin99 xy", QStringLiteral("a")},
        {"control bytes dropped", QByteArray("a\x01\x7f" "b", 4), QStringLiteral("ab")},
        {"line breaks in the file are no text", "a\r\nb", QStringLiteral("ab")},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(ReadRtf(Doc(c.body)).PlainText(), c.expected) << c.name;
}

TEST(RtfReaderTest, ParagraphMarks)
{
    const struct {
        QByteArray body;
        QStringList expected;
    } cases[] = {
        {"a", {"a"}},
        {"a\\par", {"a"}}, // the final mark ends the paragraph
        {"a\\par\\par", {"a", ""}},
        {"a\\par b", {"a", "b"}},
        {"a\\par\\pard\\qc ", {"a"}},
        {"", {""}},
        {"\\par", {""}},
        {"a\\\nb", {"a", "b"}}, // backslash before a line break
        {"a\\page b\\sect c", {"a", "b", "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Paragraphs(ReadRtf(Doc(c.body))), c.expected) << c.body.constData();
}

TEST(RtfReaderTest, CharacterFormats)
{
    const RtfDocument document = ReadRtf(Doc(
        "\\f1\\fs20 a{\\b\\i b}\\ul c\\ulnone\\cf1 d\\cf2\\highlight1 e\\cf9\\cb0 f\\plain g\\b1\\b0\\uld h"));
    const QList<RtfRun>& runs = document.paragraphs.at(0).runs;
    ASSERT_EQ(runs.size(), 8);
    EXPECT_EQ(runs[0].text, "a");
    EXPECT_EQ(runs[0].format.font, "Times New Roman");
    EXPECT_EQ(runs[0].format.halfPoints, 20);
    EXPECT_FALSE(runs[0].format.bold);
    EXPECT_TRUE(runs[1].format.bold && runs[1].format.italic);
    EXPECT_EQ(runs[1].format.font, "Times New Roman") << "a group keeps what it does not change";
    EXPECT_FALSE(runs[2].format.bold) << "the group's end restores";
    EXPECT_TRUE(runs[2].format.underline);
    EXPECT_EQ(runs[3].format.color, (RtfColor{255, 0, 0}));
    EXPECT_FALSE(runs[3].format.underline);
    EXPECT_EQ(runs[4].format.color, (RtfColor{0, 128, 255}));
    EXPECT_EQ(runs[4].format.background, (RtfColor{255, 0, 0}));
    EXPECT_EQ(runs[5].format.color, std::nullopt) << "an index past the table is automatic";
    EXPECT_EQ(runs[5].format.background, std::nullopt);
    EXPECT_EQ(runs[6].format, (RtfCharFormat{"Arial", 24, false, false, false, {}, {}})) << "\\plain";
    EXPECT_EQ(runs[7].text, "h");
    EXPECT_TRUE(runs[7].format.underline);
    EXPECT_FALSE(runs[7].format.bold);
}

TEST(RtfReaderTest, FontTableForms)
{
    // Entries with and without groups, a default font other than 0, an
    // alternative name that is skipped, escapes in a name.
    const RtfDocument document = ReadRtf(
        "{\\rtf1\\deff2{\\fonttbl\\f0\\fnil A;\\f2\\fnil Br{\\*\\falt Xx}ot;{\\f3 Caf\\'e9;}}"
        "x\\f3 y\\f7 z}");
    const QList<RtfRun>& runs = document.paragraphs.at(0).runs;
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].format.font, "Brot");
    EXPECT_EQ(runs[1].format.font, "Café");
    EXPECT_EQ(runs[2].format.font, "") << "an unknown font is the default";
}

TEST(RtfReaderTest, ParagraphFormats)
{
    const RtfDocument document = ReadRtf(Doc(
        "\\pard\\qc\\fi-360\\li720\\ri100\\tx1000\\tqr\\tx2000\\tqc\\tx3000\\tqdec\\tx4000 a\\par "
        "b\\par\\pard\\qr c\\par\\pard\\qj{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}d\\par"
        "\\pard\\ls1 e\\par\\pard f\\par"));
    ASSERT_EQ(document.paragraphs.size(), 6);
    const RtfParaFormat& first = document.paragraphs[0].format;
    EXPECT_EQ(first.align, RtfAlign::Center);
    EXPECT_EQ(first.firstIndent, -360);
    EXPECT_EQ(first.leftIndent, 720);
    EXPECT_EQ(first.rightIndent, 100);
    const QList<RtfTab> tabs = {{1000, RtfTabKind::Left}, {2000, RtfTabKind::Right},
                                {3000, RtfTabKind::Center}, {4000, RtfTabKind::Decimal}};
    EXPECT_EQ(first.tabs, tabs);
    EXPECT_EQ(document.paragraphs[1].format, first) << "without \\pard the format carries on";
    EXPECT_EQ(document.paragraphs[2].format.align, RtfAlign::Right);
    EXPECT_TRUE(document.paragraphs[2].format.tabs.isEmpty());
    EXPECT_EQ(document.paragraphs[3].format.align, RtfAlign::Justify);
    EXPECT_TRUE(document.paragraphs[3].format.bullet);
    EXPECT_EQ(document.paragraphs[3].Text(), "d");
    EXPECT_TRUE(document.paragraphs[4].format.bullet);
    EXPECT_EQ(document.paragraphs[5].format, RtfParaFormat{});
}

TEST(RtfReaderTest, HostileInputStaysBounded)
{
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"deep nesting", "{\\rtf1 " + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "}", "x"},
        {"unbalanced", "{\\rtf1 a{\\b b", "ab"},
        {"stray close braces after the end", "{\\rtf1 a}}}b", "a"},
        {"escape cut off", "{\\rtf1 a\\'", "a"},
        {"half an escape", "{\\rtf1 a\\'4", "a4"},
        {"unicode cut off", "{\\rtf1 a\\u", "a"},
        {"backslash at the end", "{\\rtf1 a\\", "a"},
        {"nothing but text", "kein RTF", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        const RtfDocument document = ReadRtf(c.bytes);
        EXPECT_EQ(document.PlainText(), c.text) << c.name;
        EXPECT_FALSE(document.paragraphs.isEmpty()) << c.name;
    }

    const RtfDocument huge = ReadRtf(Doc("\\fs99999999999999999999\\fi-99999999999\\li99999999 a"));
    EXPECT_EQ(huge.paragraphs[0].runs[0].format.halfPoints, 3276);
    EXPECT_EQ(huge.paragraphs[0].format.firstIndent, -31680);
    EXPECT_EQ(huge.paragraphs[0].format.leftIndent, 31680);

    QByteArray manyTabs;
    for (int i = 0; i < 1000; ++i)
        manyTabs += "\\tx" + QByteArray::number(i * 10);
    EXPECT_EQ(ReadRtf(Doc(manyTabs + " a")).paragraphs[0].format.tabs.size(), 64);
}

TEST(RtfReaderTest, RecognisesRtf)
{
    EXPECT_TRUE(IsRtf("{\\rtf1 a}"));
    EXPECT_TRUE(IsRtf(" \r\n{\\rtf"));
    EXPECT_FALSE(IsRtf("{\\rt"));
    EXPECT_FALSE(IsRtf("Text {\\rtf1}"));
}

RtfDocument SampleDocument()
{
    RtfCharFormat arial{"Arial", 20, false, false, false, {}, {}};
    RtfCharFormat arialBold = arial;
    arialBold.bold = true;
    RtfCharFormat timesRed{"Times New Roman", 24, false, false, false, RtfColor{255, 0, 0}, {}};
    RtfDocument document;
    RtfParagraph first;
    first.format.align = RtfAlign::Center;
    first.runs = {{arial, "Hallo "}, {arialBold, "Welt"}};
    RtfParagraph second;
    second.format.firstIndent = -360;
    second.format.leftIndent = 720;
    second.format.tabs = {{1000, RtfTabKind::Left}, {2000, RtfTabKind::Right}};
    second.format.bullet = true;
    second.runs = {{timesRed, QStringLiteral("ä\t€ \u03A9{x}\\")}};
    RtfParagraph empty;
    document.paragraphs = {first, second, empty};
    return document;
}

TEST(RtfWriterTest, WritesTheSubsetByHand)
{
    const QByteArray expected =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"
        "{\\f1\\fnil\\fcharset0 Times New Roman;}}{\\colortbl;\\red255\\green0\\blue0;}\n"
        "\\pard\\qc\\fs20 Hallo \\b Welt\\par\n"
        "\\pard\\fi-360\\li720\\tx1000\\tqr\\tx2000{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'95}}"
        "\\f1\\fs24\\b0\\cf1\\'e4\\tab\\'80 \\u937?\\{x\\}\\\\\\par\n"
        "\\pard\\par\n"
        "}";
    EXPECT_EQ(WriteRtf(SampleDocument()), expected);
}

TEST(RtfWriterTest, ReadsBackWhatItWrites)
{
    const RtfDocument document = SampleDocument();
    EXPECT_EQ(ReadRtf(WriteRtf(document)), document);

    // Every format switched on and off again, text that needs its delimiter.
    RtfDocument formats;
    RtfParagraph p;
    RtfCharFormat f{"Arial", 24, false, false, false, {}, {}};
    p.runs.append({f, "1"});
    f.italic = f.underline = true;
    f.background = RtfColor{1, 2, 3};
    p.runs.append({f, " 2"});
    f.italic = f.underline = false;
    f.background.reset();
    f.halfPoints = 7;
    p.runs.append({f, "a\u2028b\u00A0c\u2011\U0001F600"});
    p.format.align = RtfAlign::Justify;
    p.format.rightIndent = 15;
    formats.paragraphs = {p, p};
    EXPECT_EQ(ReadRtf(WriteRtf(formats)), formats);

    RtfDocument nothing;
    nothing.paragraphs.append(RtfParagraph{});
    EXPECT_EQ(ReadRtf(WriteRtf(nothing)), nothing);
}

TEST(RtfWriterTest, FontNamesCannotBreakTheTable)
{
    RtfDocument document;
    RtfParagraph p;
    p.runs.append({RtfCharFormat{"Semi;colon", 24, false, false, false, {}, {}}, "a"});
    document.paragraphs = {p};
    const RtfDocument back = ReadRtf(WriteRtf(document));
    EXPECT_EQ(back.paragraphs[0].runs[0].format.font, "Semicolon");
    EXPECT_EQ(back.PlainText(), "a");
}

} // namespace
