/*
 * Feeds RTF texts to ReadRtf and compares the text, runs and formats of the RtfDocument that comes
 * back; WriteRtf is checked against exact bytes and by reading its output again. Doc wraps a body
 * in a header with known fonts and colours, and Repeated builds inputs of many megabytes for the
 * tests of memory and run limits. With the address sanitizer on, two allocation hooks add to
 * global atomic counters, which HeapPeakMeter resets and keeps counting for its lifetime. Without
 * the sanitizer the memory test is skipped.
 */
#include "shell/rtfparse.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator interface (its header does not come with g++).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#define TVR_HEAP_HOOKS 1
#else
#define TVR_HEAP_HOOKS 0
#endif

using namespace shell;

namespace {

// Font 0 is Arial and the default, font 1 Times New Roman. The empty entry before the first
// semicolon makes colour 0 the automatic one, so \cf1 is red and \cf2 is 0,128,255.
QByteArray Doc(const QByteArray& body)
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}}"
           "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}"
           + body + "}";
}

QStringList Paragraphs(const RtfDocument& document)
{
    QStringList texts;
    for (const RtfParagraph& p : document.Paragraphs())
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
    // What follows a \par opens a new paragraph only when it brings text or another mark. So
    // "a\par\par" is "a" and an empty paragraph, while "\pard\qc" after the last mark adds none.
    // An empty body still gives one empty paragraph.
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
    // Each of the letters a to h stands after a format change and becomes a run of its own, from
    // index 0 to 7. The closing brace after b brings back the state before the group, which is why
    // c is not bold.
    const RtfDocument document = ReadRtf(Doc(
        "\\f1\\fs20 a{\\b\\i b}\\ul c\\ulnone\\cf1 d\\cf2\\highlight1 e\\cf9\\cb0 f\\plain g\\b1\\b0\\uld h"));
    const QList<RtfRun> runs = document.Paragraphs().at(0).runs;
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
    // \plain goes back to the font of \deff0 and to 24 half points, that is 12 points, and drops
    // the colours.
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
    // x has no \f before it and takes font 2 from \deff2. That name comes together from "Br" and
    // "ot", with the alternative name between them left out. Font 7 is not in the table and gives
    // an empty name.
    const QList<RtfRun> runs = document.Paragraphs().at(0).runs;
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].format.font, "Brot");
    EXPECT_EQ(runs[1].format.font, "Café");
    EXPECT_EQ(runs[2].format.font, "") << "an unknown font is the default";
}

TEST(RtfReaderTest, ParagraphFormats)
{
    // \tqr, \tqc and \tqdec name the kind of the \tx that follows; a plain \tx is a left tab.
    // Paragraph b has no \pard and keeps the format of a, while c to f start anew. The bullet of d
    // comes from the \pn group, that of e from \ls1 alone.
    const QList<RtfParagraph> paragraphs = ReadRtf(Doc(
        "\\pard\\qc\\fi-360\\li720\\ri100\\tx1000\\tqr\\tx2000\\tqc\\tx3000\\tqdec\\tx4000 a\\par "
        "b\\par\\pard\\qr c\\par\\pard\\qj{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}d\\par"
        "\\pard\\ls1 e\\par\\pard f\\par")).Paragraphs();
    ASSERT_EQ(paragraphs.size(), 6);
    const RtfParaFormat& first = paragraphs[0].format;
    EXPECT_EQ(first.align, RtfAlign::Center);
    EXPECT_EQ(first.firstIndent, -360);
    EXPECT_EQ(first.leftIndent, 720);
    EXPECT_EQ(first.rightIndent, 100);
    const QList<RtfTab> tabs = {{1000, RtfTabKind::Left}, {2000, RtfTabKind::Right},
                                {3000, RtfTabKind::Center}, {4000, RtfTabKind::Decimal}};
    EXPECT_EQ(first.tabs, tabs);
    EXPECT_EQ(paragraphs[1].format, first) << "without \\pard the format carries on";
    EXPECT_EQ(paragraphs[2].format.align, RtfAlign::Right);
    EXPECT_TRUE(paragraphs[2].format.tabs.isEmpty());
    EXPECT_EQ(paragraphs[3].format.align, RtfAlign::Justify);
    EXPECT_TRUE(paragraphs[3].format.bullet);
    EXPECT_EQ(paragraphs[3].Text(), "d");
    EXPECT_TRUE(paragraphs[4].format.bullet);
    EXPECT_EQ(paragraphs[5].format, RtfParaFormat{});
}

TEST(RtfReaderTest, HostileInputStaysBounded)
{
    // The nesting could exhaust the stack of a reader that called itself for each brace. An escape
    // that breaks off is dropped, but a digit it already had remains as text: "\'4" gives "4".
    // Text after the brace that closes the document is not read.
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
        EXPECT_GE(document.ParagraphCount(), 1) << c.name;
    }

    // The first number does not fit 64 bits and the second does not fit 32, so parsing has to stop
    // at a limit and not wrap around. The indents end at 31680 twips, which is 22 inches, on
    // either side of 0.
    const RtfParagraph huge = ReadRtf(Doc("\\fs99999999999999999999\\fi-99999999999\\li99999999 a")).Paragraphs()[0];
    EXPECT_EQ(huge.runs[0].format.halfPoints, 3276);
    EXPECT_EQ(huge.format.firstIndent, -31680);
    EXPECT_EQ(huge.format.leftIndent, 31680);

    QByteArray manyTabs;
    for (int i = 0; i < 1000; ++i)
        manyTabs += "\\tx" + QByteArray::number(i * 10);
    EXPECT_EQ(ReadRtf(Doc(manyTabs + " a")).Paragraphs()[0].format.tabs.size(), 64);
}

#if TVR_HEAP_HOOKS
// The heap's growth while one measurement runs, from the sanitizer's
// allocation hooks: the sanitizer owns malloc, so Qt's containers count too.
// The hooks stay installed for the process and count only while a meter lives.
std::atomic<bool> g_counting{false};
// Signed, because freeing a block from before the meter started subtracts bytes that were not
// added, and the value can fall below 0.
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

// Runs inside malloc, on whatever thread allocates, so it works with atomics alone; an allocation
// here would call the hook again.
void OnMalloc(const volatile void*, size_t size)
{
    if (!g_counting.load(std::memory_order_relaxed))
        return;
    const std::int64_t live = g_live.fetch_add(std::int64_t(size)) + std::int64_t(size);
    std::int64_t peak = g_peak.load();
    // Raises the peak without a lock. When another thread changed it first, the failed exchange
    // loads the new value into peak and the comparison runs again: with live 120 and a peak that
    // just went from 100 to 130, the loop ends without writing.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
}

void OnFree(const volatile void* pointer)
{
    // The size has to be asked for here, while the block still counts as allocated.
    if (g_counting.load(std::memory_order_relaxed))
        g_live.fetch_sub(std::int64_t(__sanitizer_get_allocated_size(pointer)));
}

// The counters are global, so one meter may live at a time: a second would set them to 0, and its
// end would stop the counting for both.
class HeapPeakMeter {
public:
    HeapPeakMeter()
    {
        // A static local is initialised once for the process; installing the hooks again for each
        // meter could count an allocation several times.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        EXPECT_TRUE(installed);
        g_live = 0;
        g_peak = 0;
        g_counting = true;
    }
    ~HeapPeakMeter() { g_counting = false; }
    std::int64_t PeakGrowth() const { return g_peak.load(); }
};
#endif

// Puts copies of piece between "{\rtf1 " and "}" until bytes is reached. The do loop adds one copy
// even for bytes 0. The size is 8 plus a multiple of the piece, which the test of the run limits
// counts on.
QByteArray Repeated(const QByteArray& piece, qsizetype bytes)
{
    QByteArray out;
    out.reserve(bytes + piece.size() + 8);
    out += "{\\rtf1 ";
    do
        out += piece;
    while (out.size() < bytes);
    return out + '}';
}

// What reading keeps grows with the text alone: about ten bytes per byte of
// RTF at most, for paragraphs, format switches and formats by the thousand.
TEST(RtfReaderTest, ReadingStaysWithinTenBytesPerByte)
{
#if !TVR_HEAP_HOOKS
    GTEST_SKIP() << "the heap is measured through the sanitizer's hooks";
#else
    constexpr qsizetype k12MB = 12 * 1024 * 1024;
    QByteArray manyFormats = "{\\colortbl;";
    for (int i = 0; i < 300; ++i)
        manyFormats += "\\red" + QByteArray::number(i % 256) + "\\green0\\blue" + QByteArray::number(i / 256) + ';';
    manyFormats += '}';
    // The foreground changes with each step and the background every 300 steps, so the
    // combinations repeat after 300 * 300 = 90000. The sizes go from 2 to 3001 and stay below the
    // limit of 3276.
    for (int i = 0; manyFormats.size() < 4 * 1024 * 1024; ++i)
        manyFormats += "\\cf" + QByteArray::number(i % 300) + "\\cb" + QByteArray::number(i / 300 % 300) + "\\fs"
                       + QByteArray::number(2 + i % 3000) + '!';
    // The paragraph counts are lower bounds that show the input was really split: "x\par " has 6
    // bytes, and its bound divides by 7.
    const struct {
        const char* name;
        QByteArray bytes;
        qsizetype paragraphs;
    } cases[] = {
        {"paragraphs of one letter", Repeated("x\\par ", k12MB), k12MB / 7},
        {"paragraphs of nothing", Repeated("\\\n", k12MB), k12MB / 3},
        {"two million format switches", Repeated("\\b x\\b0 y", 9 * 1000 * 1000), 1},
        {"runs of one letter in groups", Repeated("{\\b!}!", k12MB), 1},
        {"formats by the thousand", Repeated(manyFormats, 0), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t growth = 0;
        qsizetype paragraphs = 0;
        {
            // The input exists before the meter starts, so the growth is that of ReadRtf, its
            // temporary memory included.
            HeapPeakMeter meter;
            const RtfDocument document = ReadRtf(c.bytes);
            growth = meter.PeakGrowth();
            paragraphs = document.ParagraphCount();
        }
        EXPECT_GE(paragraphs, c.paragraphs);
        EXPECT_LE(growth, 10 * c.bytes.size()) << double(growth) / double(c.bytes.size()) << " bytes per byte";
    }
#endif
}

// Format switches by the million, in one paragraph or spread over many:
// the runs stay bounded, so that showing the text costs what a real one
// does, and the text stays whole.
TEST(RtfReaderTest, RunsStayBoundedAndTheTextWhole)
{
    constexpr qsizetype k14MB = 14 * 1024 * 1024;
    const QByteArray switches = "\\b x\\b0 y";
    const struct {
        const char* name;
        QByteArray piece;
        QString text;
    } cases[] = {
        {"one paragraph", switches, QStringLiteral("xy")},
        {"paragraphs of 20000 runs", switches.repeated(10000) + "\\par ", QStringLiteral("xy").repeated(10000) + '\n'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = Repeated(c.piece, k14MB);
        const RtfDocument document = ReadRtf(bytes);
        // Without the 8 bytes of the frame a whole number of pieces is left. The first piece has 9
        // bytes, so 14 MB hold about 1.6 million of them and twice as many format switches.
        QString expected = c.text.repeated((bytes.size() - 8) / c.piece.size());
        if (expected.endsWith('\n'))
            expected.chop(1);
        EXPECT_EQ(document.PlainText(), expected);
        qsizetype runs = 0, mostInAParagraph = 0, paragraphs = 0;
        document.ForEachParagraph([&](const RtfParagraph& paragraph) {
            if (paragraphs++ == 0) {
                // ASSERT_GE returns from the lambda, not from the test; it guards the index
                // accesses below.
                ASSERT_GE(paragraph.runs.size(), 2);
                EXPECT_TRUE(paragraph.runs[0].format.bold);
                EXPECT_EQ(paragraph.runs[0].text, QStringLiteral("x"));
                EXPECT_FALSE(paragraph.runs[1].format.bold);
            }
            runs += paragraph.runs.size();
            mostInAParagraph = std::max(mostInAParagraph, paragraph.runs.size());
        });
        EXPECT_LE(mostInAParagraph, RtfDocument::kMaxParagraphRuns);
        // A run that goes on in the next paragraph counts in both.
        EXPECT_LE(runs, RtfDocument::kMaxRuns + paragraphs);
    }
}

TEST(RtfReaderTest, TextsBeyondTheLimitAreRefusedUnread)
{
    QByteArray bytes = "{\\rtf1 ";
    // Keeps the 7 bytes of the prefix and fills up with x to one byte over the limit. Cut back to
    // exactly the limit, the text is read, and the prefix accounts for the 7 characters it is
    // shorter.
    bytes.resize(kMaxRtfBytes + 1, 'x');
    try {
        ReadRtf(bytes);
        ADD_FAILURE() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Der Text ist größer als 16 MB und wird nicht gelesen."));
    }
    bytes.resize(kMaxRtfBytes);
    EXPECT_EQ(ReadRtf(bytes).PlainText().size(), kMaxRtfBytes - 7);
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
    return RtfDocument({first, second, empty});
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
    RtfParagraph p;
    RtfCharFormat f{"Arial", 24, false, false, false, {}, {}};
    // A digit right after a control word would be read as part of its number, and " 2" begins with
    // a blank that must survive beside the delimiter.
    p.runs.append({f, "1"});
    f.italic = f.underline = true;
    f.background = RtfColor{1, 2, 3};
    p.runs.append({f, " 2"});
    f.italic = f.underline = false;
    f.background.reset();
    f.halfPoints = 7;
    // U+1F600 lies beyond 16 bits and is two UTF-16 units in the string, so both halves have to
    // come back in order.
    p.runs.append({f, "a\u2028b\u00A0c\u2011\U0001F600"});
    p.format.align = RtfAlign::Justify;
    p.format.rightIndent = 15;
    const RtfDocument formats({p, p});
    EXPECT_EQ(ReadRtf(WriteRtf(formats)), formats);

    const RtfDocument nothing({RtfParagraph{}});
    EXPECT_EQ(ReadRtf(WriteRtf(nothing)), nothing);
}

TEST(RtfWriterTest, FontNamesCannotBreakTheTable)
{
    RtfParagraph p;
    // A semicolon ends an entry in the font table, so the writer leaves it out of the name.
    p.runs.append({RtfCharFormat{"Semi;colon", 24, false, false, false, {}, {}}, "a"});
    const RtfDocument back = ReadRtf(WriteRtf(RtfDocument({p})));
    EXPECT_EQ(back.Paragraphs()[0].runs[0].format.font, "Semicolon");
    EXPECT_EQ(back.PlainText(), "a");
}

} // namespace
