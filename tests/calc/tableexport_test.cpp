#include "calc/exportoptions.h"
#include "calc/kumufeld.h"
#include "calc/tableexport.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "support/htmltags.h"
#include "support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

using namespace calc;
using model::TNode;
using platform::MbNo;
using platform::MbOk;
using platform::MbCancel;
using platform::MbYes;
using platform::ScriptedUiGuard;
using testsupport::Hex;
using testsupport::ReadAll;
using testsupport::TempFolder;
using testsupport::WriteAll;

namespace {

// Columns P1, P2 over rows A (1) with a1 (2) and its child a11 (3), and B (4):
// text cells, so that the lines show no number formatting.
std::unique_ptr<TKumuFeld> TreeTable()
{
    auto t = std::make_unique<TKumuFeld>();
    t->AddColumn(0, "P1", false);
    t->AddColumn(0, "P2", false);
    t->AddRow(0, "A");
    t->AddRow(1, "a1");
    t->AddRow(2, "a11");
    t->AddRow(0, "B");
    const char* texts[4][2] = {{"A1", "A2"}, {"x1", "x2"}, {"y1", "y2"}, {"B1", "B2"}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 2; ++c)
            t->SetText(r + 1, c + 1, texts[r][c]);
    }
    return t;
}

TNode* RowById(TKumuFeld& t, int id)
{
    return t.FindNode(id);
}

void SetMarked(TKumuFeld& t, int id)
{
    dynamic_cast<TRowObject*>(RowById(t, id)->GetData())->SetFlag(TRowObject::FlagMarked, true);
}

const QString kTitleLine = "\tP1\tP2\r\n";
const QString kA = "A\tA1\tA2\r\n", kA1 = "a1\tx1\tx2\r\n", kA11 = "a11\ty1\ty2\r\n", kB = "B\tB1\tB2\r\n";

// The tags of a page outside its script, checked to open and close in
// order. The font tags stay open as the page is laid out.
QString UnbalancedTag(const QString& page)
{
    QString html = page;
    html.remove(QRegularExpression("<script[^>]*>.*</script>", QRegularExpression::DotMatchesEverythingOption));
    QStringList open;
    const QRegularExpression tag("<(/?)([a-zA-Z]+)[^>]*>");
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QString name = m.captured(2).toLower();
        if (name == "font" || name == "input" || name == "meta")
            continue;
        if (m.captured(1).isEmpty()) {
            open << name;
        } else if (open.isEmpty() || open.takeLast() != name) {
            return "</" + name + ">";
        }
    }
    return open.isEmpty() ? QString() : "<" + open.join("><") + ">";
}

// The options with the usual colours: fixed silver, result yellow, red.
TExportOptions Colours()
{
    TExportOptions o;
    o.fixedColor = 0xC0C0C0;
    o.resultColor = 0xFFFF;
    o.negativeColor = 0xFF;
    return o;
}

// The user settings of the program, kept in a folder of the test's own.
class SettingsFolder {
public:
    SettingsFolder()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.Path());
    }
    ~SettingsFolder()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    void SetServer(const QString& server)
    {
        QSettings s(QSettings::UserScope, "Kelvarion", "Tivaro Control");
        s.setValue(kHtmlServerKey, server);
    }

private:
    TempFolder m_folder;
};

} // namespace

TEST(TableExport, ClipboardText)
{
    ScriptedUiGuard ui;
    auto t = TreeTable();

    // An empty clipboard: the title line first; every row not below a
    // collapsed one.
    RowById(*t, 2)->SetExpanded(false);
    EXPECT_EQ(t->CopyToClipboard(true, 2), kTitleLine + kA + kA1 + kB);
    EXPECT_EQ(ui->clipboard, kTitleLine + kA + kA1 + kB);
    EXPECT_TRUE(ui->messages.empty());

    // Data on the clipboard: Yes keeps it and appends without a title line,
    // No starts again with the title line.
    ui->clipboard = "alt\r\n";
    ui->answers = {MbYes};
    EXPECT_EQ(t->CopyToClipboard(true, 2), "alt\r\n" + kA + kA1 + kB);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text,
              "In der Zwischenablage befinden sich bereits Daten.\nSollen diese Daten erhalten bleiben?");
    EXPECT_EQ(ui->messages[0].buttons, MbYes | MbNo);
    ui->answers = {MbNo};
    EXPECT_EQ(t->CopyToClipboard(false, 2), kTitleLine + kA + kA1 + kB);
    EXPECT_EQ(ui->clipboard, "alt\r\n" + kA + kA1 + kB); // without put it stays

    // A mark (a stale window's title) stands first in what the copy adds,
    // after kept data too; the head lines (group titles) go with the title
    // line, never before the kept data.
    ui->clipboard.clear();
    EXPECT_EQ(t->CopyToClipboard(false, 2, "(veraltet) T", "\tJahr\r\n"),
              "(veraltet) T\r\n\tJahr\r\n" + kTitleLine + kA + kA1 + kB);
    ui->clipboard = "alt\r\n";
    ui->answers = {MbYes};
    EXPECT_EQ(t->CopyToClipboard(false, 2, "(veraltet) T", "\tJahr\r\n"), "alt\r\n(veraltet) T\r\n" + kA + kA1 + kB);
}

// What a spreadsheet program would run as a formula stays text; numbers,
// negative ones too, stay numbers; nothing inside a name splits its cell.
TEST(TableExport, ClipboardTextCellsStayTextNumbersStayNumbers)
{
    ScriptedUiGuard ui;
    auto t = TKumuFeld::CreateSize(2, 2);
    t->SetText(0, 1, "=Titel");
    t->SetText(0, 2, "P2");
    t->GetRowObject(1)->SetName("@Umsatz\t=1+1");
    t->SetValue(1, 1, -1234.56L);
    t->SetText(1, 2, "-1.234,56");
    t->GetRowObject(2)->SetName("Kosten");
    t->SetText(2, 1, "+A1");
    t->SetValue(2, 2, 7);
    EXPECT_EQ(t->CopyToClipboard(false, 2), "\t'=Titel\tP2\r\n"
                                            "'@Umsatz =1+1\t-1.234,56\t'-1.234,56\r\n"
                                            "Kosten\t'+A1\t7,00\r\n");
}

TEST(TableExport, ClipboardTakesMarkedRowsWithTheirExpandedDescendants)
{
    struct Case {
        const char* name;
        std::vector<int> marked;
        std::vector<int> collapsed;
        QString rows;
    };
    const Case cases[] = {
        {"marked parent takes its expanded subtree", {1}, {}, kA + kA1 + kA11},
        {"a collapsed child hides its rows", {1}, {2}, kA + kA1},
        {"a marked row below a collapsed one is still taken", {3, 4}, {1}, kA11 + kB},
        {"a marked row inside a marked subtree comes once", {1, 3}, {}, kA + kA1 + kA11},
        {"unmarked rows are left out", {2}, {}, kA1 + kA11},
    };
    for (const auto& c : cases) {
        ScriptedUiGuard ui;
        auto t = TreeTable();
        for (int id : c.marked)
            SetMarked(*t, id);
        for (int id : c.collapsed)
            RowById(*t, id)->SetExpanded(false);
        EXPECT_EQ(t->CopyToClipboard(false, 2), kTitleLine + c.rows) << c.name;
    }
}

TEST(TableExport, SpreadsheetBytesWorkedOutByHand)
{
    // Two rows (R2 below the collapsed R1, written all the same) and three
    // columns under two period titles; one cell holds a number, which goes as
    // a number record rounded to the shown decimals.
    auto t = std::make_unique<TKumuFeld>();
    for (const char* title : {"J1", "J2", "J3"})
        t->AddColumn(0, title, false);
    t->AddRow(0, "R1");
    t->AddRow(1, "R2");
    t->SetText(1, 1, "a");
    t->SetText(1, 2, "b");
    t->SetText(1, 3, "\u00e4"); // one Windows-1252 byte
    t->SetText(2, 1, "");
    t->SetValue(2, 2, 5.004L);
    t->SetText(2, 3, "z");
    t->GetRowNode(1)->SetExpanded(false);
    const std::vector<TTitleObject> periods{{1, 2, "P"}, {3, 3, "Q"}};

    const QByteArray expected = QByteArray::fromHex(
        "090808000000100000000000"            // BOF
        "0402" "0900" "0000" "0000" "0000" "0100" "54"     // title "T" at 0,0
        "0402" "0900" "0100" "0100" "0000" "0100" "50"     // period "P" at 1,1
        "0402" "0900" "0100" "0300" "0000" "0100" "51"     // period "Q" at 1,3
        "0402" "0a00" "0200" "0100" "0000" "0200" "4a31"   // J1 at 2,1
        "0402" "0a00" "0200" "0200" "0000" "0200" "4a32"   // J2 at 2,2
        "0402" "0a00" "0200" "0300" "0000" "0200" "4a33"   // J3 at 2,3
        "0402" "0c00" "0300" "0000" "0000" "0400" "20205231"       // "  R1" at 3,0
        "0402" "0900" "0300" "0100" "0000" "0100" "61"             // a
        "0402" "0900" "0300" "0200" "0000" "0100" "62"             // b
        "0402" "0900" "0300" "0300" "0000" "0100" "e4"             // ä
        "0402" "0e00" "0400" "0000" "0000" "0600" "202020205232"   // "    R2" at 4,0
        "0402" "0800" "0400" "0100" "0000" "0000"                  // empty text
        "0302" "0e00" "0400" "0200" "0000" "0000000000001440"      // 5.0 as a double
        "0402" "0900" "0400" "0300" "0000" "0100" "7a"             // z
        "0a000000");                          // EOF
    EXPECT_EQ(Hex(BiffBytes(*t, "T", {1, 2, 3}, 2, periods)), Hex(expected));

    // A period whose first column is not written stands over the first one
    // of its span that is.
    const QByteArray shifted = BiffBytes(*t, "T", {2, 3}, 2, periods);
    EXPECT_TRUE(shifted.contains(QByteArray::fromHex("0402" "0900" "0100" "0200" "0000" "0100" "50")));
    EXPECT_FALSE(shifted.contains(QByteArray::fromHex("0402" "0900" "0100" "0100")));

    // The exported columns only, at their own numbers; the file is named
    // after the given one with "xls".
    ScriptedUiGuard ui;
    TempFolder folder;
    TExportOptions options;
    options.columns = QStringList{"exp", "noe", "exp"};
    t->WriteXLS(options, folder.File("seite.html"), "T", 2);
    const QByteArray written = ReadAll(folder.File("seite.xls"));
    EXPECT_EQ(Hex(written), Hex(BiffBytes(*t, "T", {1, 3}, 2)));
    EXPECT_FALSE(written.contains("J2"));
    EXPECT_TRUE(written.contains("J3"));
}

TEST(TableExport, SpreadsheetExportAsksBeforeOverwriting)
{
    ScriptedUiGuard ui;
    TempFolder folder;
    auto t = TreeTable();
    const QString file = folder.File("t.xls");
    WriteAll(file, "alt");

    ui->fileNames = {file};
    ui->answers = {MbNo};
    t->ExportXLS("T", 2);
    EXPECT_EQ(ui->prompts, QStringList{"Exportdatei erstellen"});
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text,
              "Die ausgew\u00e4hlte Datei existiert bereits.\nSoll die vorhandene Datei \u00fcberschrieben werden?");
    EXPECT_EQ(ReadAll(file), "alt");

    ui->fileNames = {file};
    ui->answers = {MbYes};
    t->ExportXLS("T", 2);
    EXPECT_EQ(Hex(ReadAll(file)), Hex(BiffBytes(*t, "T", {1, 2}, 2)));

    // Cancelling the dialog writes nothing.
    t->ExportXLS("T", 2);
    EXPECT_EQ(ui->messages.size(), 2u);

    // A folder that cannot be written raises the input/output error.
    EXPECT_THROW(t->WriteXLS(TExportOptions(), folder.File("fehlt/t.html"), "T", 2), platform::EInOutError);
}

TEST(TableExport, HtmlColours)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        {0xC0C0C0, "#C0C0C0"}, {0xFF, "#FF0000"}, {0xFF0000, "#0000FF"}, {0x123456, "#563412"}, {0, "#000000"}};
    for (const auto& [color, text] : cases)
        EXPECT_EQ(HtmlColor(color), text) << std::hex << color;
}

TEST(TableExport, HtmlTextsAreEscapedAndTheFirstEuroReplaced)
{
    auto t = TreeTable();
    t->SetText(0, 1, "P<1>");
    t->SetText(1, 1, "\u20ac 5 \u20ac");
    t->SetText(1, 0, "A & \"B\"");
    TExportOptions o = Colours();
    o.recipient = "x@y<z>";
    THtmlPageRequest r;
    r.title = "<b>&";
    r.projectName = "Plan \u20ac\u20ac";
    r.server = "https://srv";
    r.columns = {1, 2};
    r.options = &o;
    const QString page = HtmlPageText(*t, r);

    EXPECT_TRUE(page.contains("<title>&lt;b&gt;&amp;</title>"));
    EXPECT_TRUE(page.contains("<p><font size=\"+2\">&lt;b&gt;&amp; von Projekt Plan &euro;\u20ac</font></p>"));
    EXPECT_TRUE(page.contains(">&euro; 5 \u20ac</font>"));
    EXPECT_TRUE(page.contains("&nbsp;&nbsp;A &amp; &quot;B&quot;</td>"));
    EXPECT_TRUE(page.contains("<td bgcolor=\"#C0C0C0\">P&lt;1&gt;</td>"));
    EXPECT_TRUE(page.contains("name=\"recipient\" value=\"x@y&lt;z&gt;\""));
    EXPECT_FALSE(page.contains("<b>"));
    EXPECT_EQ(UnbalancedTag(page), "");

    // The file holds Windows-1252, as its head says: the euro left over is
    // the byte 0x80.
    const QByteArray bytes = HtmlPageBytes(page);
    EXPECT_TRUE(bytes.startsWith("<html>\r\n<head>\r\n<meta charset=\"windows-1252\">\r\n<title>"));
    EXPECT_TRUE(bytes.contains("&euro; 5 \x80</font>"));
    EXPECT_TRUE(bytes.contains("korregierte Daten f\xfc" "r P&lt;1&gt;"));
    EXPECT_EQ(HtmlPageBytes("\u0394?"), "&#916;?");
}

TEST(TableExport, HtmlNegativeNumberInATotalRow)
{
    auto t = TKumuFeld::CreateSize(2, 2);
    t->SetText(0, 1, "J1");
    t->SetText(0, 2, "J2");
    t->SetValue(2, 1, -3);
    t->SetValue(2, 2, 4);
    t->SetTotalRow(2, true);
    t->SetValue(1, 1, -1);
    t->GetRowObject(1)->SetFactor(-1); // shown as 1: black
    TExportOptions o = Colours();
    THtmlPageRequest r;
    r.columns = {1, 2};
    r.options = &o;
    const QString page = HtmlPageText(*t, r);
    EXPECT_TRUE(page.contains("<td align=\"right\" bgcolor=\"#FFFF00\"><font color=\"#FF0000\">-3,00</font></td>"
                              "<td align=\"right\" bgcolor=\"#FFFF00\"><font color=\"#000000\">4,00</font></td>"))
        << qPrintable(page);
    EXPECT_TRUE(page.contains("<td align=\"right\"><font color=\"#000000\">1,00</font></td>"));
}

TEST(TableExport, CorrectionFormNeedsAServerAndTheOptions)
{
    auto t = TreeTable();
    TExportOptions o = Colours();
    THtmlPageRequest r;
    r.columns = {1};
    r.options = &o;

    const QString plain = HtmlPageText(*t, r); // no server
    EXPECT_FALSE(plain.contains("<form"));
    EXPECT_FALSE(plain.contains("korregierte"));
    EXPECT_FALSE(plain.contains("<input type=\"text\""));
    EXPECT_FALSE(plain.contains("senden"));

    r.server = "https://srv";
    o.withoutForm = 1;
    EXPECT_EQ(HtmlPageText(*t, r), plain);

    o.withoutForm = 0;
    r.title = "T";
    r.projectName = "Plan";
    const QString page = HtmlPageText(*t, r);
    EXPECT_TRUE(page.contains("<form action=\"https://srv/cgi-bin/mailmanager.pl\" method=\"post\">"));
    EXPECT_TRUE(page.contains("name=\"subject\" value=\"Project Plan Tabelle T \""));
    EXPECT_TRUE(page.contains("name=\"redirect\" value=\"https://srv/sendok.html\""));
    EXPECT_TRUE(page.contains("<td bgcolor=\"#C0C0C0\">korregierte Daten f\u00fcr P1</td>"));
    EXPECT_TRUE(page.contains("value=\"&Auml;nderungen senden\""));
    EXPECT_EQ(page.count("<input type=\"text\" size=\"10\" value=\"\""), 4);
    EXPECT_EQ(UnbalancedTag(page), "");
}

TEST(TableExport, TheTwoHtmlWritersDiffer)
{
    auto t = TreeTable();
    t->SetText(4, 1, ""); // an empty value cell
    RowById(*t, 2)->SetExpanded(false);
    TExportOptions o = Colours();
    THtmlPageRequest r;
    r.server = "https://srv";
    r.columns = {1};
    r.options = &o;
    r.writer = HtmlWriter::Batch;
    const QString batch = HtmlPageText(*t, r);
    r.writer = HtmlWriter::Interactive;
    const QString interactive = HtmlPageText(*t, r);
    r.visibleRowsOnly = true;
    const QString visible = HtmlPageText(*t, r);

    const QString font = "<font face=\"Arial,Helvetica,Univers,Zurich BT,sans-serif\"";
    const QString start = "<table border=\"2\" cellpadding=\"2\"><tr align=\"center\">" + font;
    EXPECT_TRUE(interactive.contains(start + ">\r\n"));
    EXPECT_TRUE(batch.contains("<p>\r\n" + start + " size=\"-1\">\r\n"));
    EXPECT_TRUE(interactive.contains("\">&nbsp;&nbsp;&nbsp;a11</td>"));
    EXPECT_TRUE(batch.contains("\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;a11</td>"));
    EXPECT_TRUE(interactive.contains("name=\"BoxP1 &lt;-&gt; a11\" onKeyPress=\"return nextfield(event,'BoxP1 &lt;-&gt; a11')\""));
    EXPECT_TRUE(batch.contains("name=\"P1 &lt;-&gt; a11\" onKeyPress=\"return nextfield(event,'P1 &lt;-&gt; a11')\""));
    EXPECT_TRUE(interactive.contains("</table>\r\n"));
    EXPECT_FALSE(interactive.contains("</table></p>"));
    EXPECT_TRUE(batch.contains("</table></p>\r\n"));
    EXPECT_TRUE(interactive.contains("onClick=\"window.close()\">&nbsp;<input"));
    EXPECT_TRUE(batch.contains("onClick=\"window.close()\"><input"));
    EXPECT_TRUE(batch.contains("value=\"Tabelle drucken\" onClick=\"window.print()\""));

    // Empty cells: "&nbsp" without semicolon, in the visible-rows variant with.
    EXPECT_TRUE(batch.contains(">&nbsp</font>"));
    EXPECT_TRUE(interactive.contains(">&nbsp</font>"));
    EXPECT_TRUE(visible.contains(">&nbsp;</font>"));
    EXPECT_FALSE(visible.contains(">&nbsp</font>"));
    // Collapsed rows: in every variant but the visible one.
    EXPECT_TRUE(batch.contains("a11</td>"));
    EXPECT_TRUE(interactive.contains("a11</td>"));
    EXPECT_FALSE(visible.contains("a11"));
    EXPECT_TRUE(visible.contains("a1</td>"));
    for (const QString* page : {&batch, &interactive, &visible})
        EXPECT_EQ(UnbalancedTag(*page), "");

    // An empty row name is "&nbsp;" alone.
    dynamic_cast<TRowObject*>(RowById(*t, 4)->GetData())->SetName("");
    r.visibleRowsOnly = false;
    EXPECT_TRUE(HtmlPageText(*t, r).contains("<tr><td bgcolor=\"#C0C0C0\">&nbsp;</td><td align"));
}

// The text of a single-quoted script string that starts at from: the
// characters up to the first unescaped quote, decoded; "end" receives where
// that quote stands (-1 for none).
static QString ScriptString(const QString& code, qsizetype from, qsizetype& end)
{
    QString text;
    for (qsizetype i = from; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'\'') {
            end = i;
            return text;
        }
        if (c != u'\\' || i + 1 >= code.size()) {
            text += c;
            continue;
        }
        const QChar e = code[++i];
        if (e == u'n')
            text += u'\n';
        else if (e == u'r')
            text += u'\r';
        else if (e == u'u' && i + 4 < code.size()) {
            text += QChar(char16_t(code.mid(i + 1, 4).toUShort(nullptr, 16)));
            i += 4;
        } else
            text += e;
    }
    end = -1;
    return text;
}

// Names from a project cannot add attributes or scripts to a page: a real
// HTML parser finds only the attributes the page writes, every input named
// as its column and row are, its key handler's string holding that name
// whole, and the spreadsheet file's address naming a file beside the page.
TEST(TableExport, HostileNamesStayInsideTheirAttributes)
{
    auto t = TreeTable();
    const QString rows[] = {"x onmouseover=alert(1)", "a\" onclick=\"b", "c'); alert('d", "e\\' + alert(1) + '",
                            "<script>alert(1)</script>", "f&quot;g\u2028"};
    for (const QString& row : rows)
        t->AddRow(0, row);
    t->SetText(0, 1, "P1' onfocus='f");
    TExportOptions o = Colours();
    THtmlPageRequest r;
    r.server = "https://srv";
    r.columns = {1, 2};
    r.options = &o;
    r.sideFileName = "javascript:alert(1).xls";
    const QStringList allowed = {"charset", "type", "language", "bgcolor", "face", "size", "color", "align", "action", "method",
                                 "name", "value", "border", "cellpadding", "onkeypress", "onclick"};
    for (const HtmlWriter writer : {HtmlWriter::Interactive, HtmlWriter::Batch}) {
        r.writer = writer;
        const auto tags = testsupport::ParseHtmlTags(HtmlPageBytes(HtmlPageText(*t, r)));
        if (!tags)
            GTEST_SKIP() << "python3 fehlt";
        const QString box = writer == HtmlWriter::Interactive ? "Box" : "";
        QStringList expected;
        for (const QString& row : QStringList{"A", "a1", "a11", "B"} + QStringList(std::begin(rows), std::end(rows))) {
            expected << box + "P1' onfocus='f <-> " + row;
            expected << box + "P2 <-> " + row;
        }
        QStringList inputs;
        QString sideFile;
        for (const testsupport::HtmlTag& tag : *tags) {
            for (const auto& [name, value] : tag.attributes)
                EXPECT_TRUE(allowed.contains(name)) << tag.name.toStdString() << " " << name.toStdString() << "=" << value.toStdString();
            const QString handler = tag.Attribute("onkeypress");
            if (tag.name == "input" && tag.Attribute("type") == "text") {
                inputs << tag.Attribute("name");
                const QString start = "return nextfield(event,'";
                ASSERT_TRUE(handler.startsWith(start)) << handler.toStdString();
                qsizetype end = 0;
                EXPECT_EQ(ScriptString(handler, start.size(), end), inputs.last());
                EXPECT_EQ(handler.mid(end), "')") << handler.toStdString();
            }
            if (tag.Attribute("value") == "Als Exceldatei laden")
                sideFile = tag.Attribute("onclick");
        }
        EXPECT_EQ(inputs, expected);
        const QString start = "window.location.href='";
        ASSERT_TRUE(sideFile.startsWith(start)) << sideFile.toStdString();
        qsizetype end = 0;
        const QString address = ScriptString(sideFile, start.size(), end);
        EXPECT_EQ(sideFile.mid(end), "'");
        EXPECT_FALSE(address.contains(':') || address.contains('/')) << address.toStdString();
        EXPECT_EQ(QUrl::fromPercentEncoding(address.toLatin1()), r.sideFileName);
    }
}

TEST(TableExport, WriteHtmlReadsTheServerSettingAndWritesTheSideFile)
{
    ScriptedUiGuard ui;
    SettingsFolder settings;
    TempFolder folder;
    auto t = TreeTable();
    TExportOptions o = Colours();
    o.columns = QStringList{"exp", "noe"};
    const QString file = folder.File("bericht.html");

    t->WriteHTML(o, file, "Bilanz", 2, "/daten/Plan 2003.tvr");
    QByteArray page = ReadAll(file);
    EXPECT_TRUE(page.contains("Bilanz von Projekt Plan 2003</font>"));
    EXPECT_FALSE(page.contains("<form"));
    EXPECT_FALSE(page.contains("P2"));
    EXPECT_FALSE(QFile::exists(folder.File("bericht.xls")));

    settings.SetServer("https://srv.example/");
    o.sideFile = 1;
    t->WriteHTML(o, file, "Bilanz", 2, "/daten/Plan 2003.tvr");
    page = ReadAll(file);
    EXPECT_TRUE(page.contains("action=\"https://srv.example/cgi-bin/mailmanager.pl\""));
    EXPECT_TRUE(page.contains("value=\"Als Exceldatei laden\" onClick=\"window.location.href='bericht.xls'\""));
    EXPECT_EQ(Hex(ReadAll(folder.File("bericht.xls"))), Hex(BiffBytes(*t, "Bilanz", {1}, 2)));
}

TEST(TableExport, InteractiveHtmlExportGoesThroughItsDialog)
{
    ScriptedUiGuard ui;
    SettingsFolder settings;
    TempFolder folder;
    auto t = TreeTable();
    RowById(*t, 2)->SetExpanded(false);
    const QString file = folder.File("t.html");

    // Without the dialog there is no export.
    EXPECT_FALSE(CanExportHTML());
    ui->fileNames = {file};
    t->ExportHTML("T", 2, QString());
    EXPECT_TRUE(ui->prompts.isEmpty());
    EXPECT_FALSE(QFile::exists(file));

    QStringList titlesSeen;
    ui->RegisterEditor("THTMLExportDlg", [&](THtmlExportRequest& request) {
        titlesSeen = request.columnTitles;
        EXPECT_EQ(request.columnChecked, std::vector<bool>({true, true}));
        EXPECT_EQ(request.pageMask, 9);
        request.columnChecked[0] = false;
        request.options = Colours();
        request.options.sideFile = 1;
        request.dontExportCollapsedRows = true;
        request.preview = true;
        return true;
    });
    EXPECT_TRUE(CanExportHTML());

    // An existing file: Cancel stops, OK overwrites.
    WriteAll(file, "alt");
    ui->fileNames = {file};
    ui->answers = {MbCancel};
    t->ExportHTML("T", 2, QString());
    EXPECT_EQ(ui->prompts, QStringList{"HTML Exportdatei erstellen"});
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text,
              "Die ausgew\u00e4hlte Datei existiert bereits.\nSollen die Daten \u00fcberschrieben werden ?");
    EXPECT_EQ(ui->messages[0].buttons, MbOk | MbCancel);
    EXPECT_EQ(ReadAll(file), "alt");
    EXPECT_TRUE(ui->openedDocuments.isEmpty());

    ui->fileNames = {file};
    ui->answers = {MbOk};
    t->ExportHTML("T", 2, QString());
    EXPECT_EQ(titlesSeen, QStringList({"P1", "P2"}));
    const QByteArray page = ReadAll(file);
    EXPECT_TRUE(page.contains(">P2</td>"));
    EXPECT_FALSE(page.contains(">P1</td>"));
    EXPECT_FALSE(page.contains("a11")); // below the collapsed a1
    EXPECT_EQ(ui->openedDocuments, QStringList{file});
    EXPECT_EQ(Hex(ReadAll(folder.File("t.xls"))), Hex(BiffBytes(*t, "T", {2}, 2)));
}

// The spreadsheet file as a reader of the system's packages sees it; skipped
// where that reader is not installed.
TEST(TableExport, SpreadsheetReaderOpensTheFile)
{
    // The package installs for the system's Python, which need not be the
    // first one on the path.
    QString python;
    for (const QString candidate : {"/usr/bin/python3", "python3"}) {
        if (python.isEmpty() && QProcess::execute(candidate, {"-c", "import xlrd"}) == 0)
            python = candidate;
    }
    if (python.isEmpty())
        GTEST_SKIP() << "python3-xlrd fehlt";
    TempFolder folder;
    auto t = TreeTable();
    t->SetText(4, 2, "Gr\u00f6\u00dfe");
    t->SetValue(1, 1, 654000);
    t->SetValue(1, 2, -1234.567L); // shown as -1.234,57
    WriteAll(folder.File("t.xls"), BiffBytes(*t, "Titel", {1, 2}, 2, {{1, 2, "2025"}}));

    const char* script =
        "import sys, xlrd\n"
        "book = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252')\n"
        "sheet = book.sheet_by_index(0)\n"
        "for r in range(sheet.nrows):\n"
        "    cells = [repr(sheet.cell_value(r, c)) if sheet.cell_type(r, c) == xlrd.XL_CELL_NUMBER\n"
        "             else str(sheet.cell_value(r, c)) for c in range(sheet.ncols)]\n"
        "    sys.stdout.buffer.write(('|'.join(cells) + '\\n').encode('utf-8'))\n";
    QProcess reader;
    reader.start(python, {"-c", script, folder.File("t.xls")});
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().constData();
    const QStringList lines = QString::fromUtf8(reader.readAllStandardOutput()).split('\n');
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], "Titel||");
    EXPECT_EQ(lines[1], "|2025|");
    EXPECT_EQ(lines[2], "|P1|P2");
    EXPECT_EQ(lines[3], "  A|654000.0|-1234.57");
    EXPECT_EQ(lines[5], "      a11|y1|y2");
    EXPECT_EQ(lines[6], "  B|B1|Gr\u00f6\u00dfe");
}
