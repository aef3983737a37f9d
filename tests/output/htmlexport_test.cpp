// The HTML export of a project: page file names, the index page byte for
// byte, the titles of extra pages, and a calculated project written whole.

#include "output/htmlexport.h"

#include "calc/exportoptions.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "finance/beitrag.h"
#include "finance/vorgabendb.h"
#include "model/horizon.h"
#include "platform/codepage.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/strukt.h"
#include "support/htmltags.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

using namespace output;

namespace {

// Blanks turn into underscores while hyphens stay, so "Kostenträger - Kosten-Erlöse" gets "_-_" in
// the middle. Umlauts become two ASCII letters and ß becomes "ss", which keeps the names plain
// ASCII.
TEST(HtmlExportNames, PageFileNamesTransliterateUmlautsAndBlanks)
{
    const struct {
        QString title;
        QString file;
    } cases[] = {
        {QStringLiteral("Kostenträger - Kosten-Erlöse"), QStringLiteral("Kostentraeger_-_Kosten-Erloese.html")},
        {QStringLiteral("Kapitalfluß"), QStringLiteral("Kapitalfluss.html")},
        {QStringLiteral("Übersicht Ärger Öl"), QStringLiteral("Uebersicht_Aerger_Oel.html")},
        {QStringLiteral("Planbilanz"), QStringLiteral("Planbilanz.html")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlPageFileName(c.title), c.file) << c.title.toStdString();
    // The visible text takes the other route: the same letters become named entities, while blanks
    // and hyphens pass unchanged.
    EXPECT_EQ(HtmlUmlautEntities(QStringLiteral("Kostenträger - Kosten-Erlöse ÄÖÜßäöü")),
              QStringLiteral("Kostentr&auml;ger - Kosten-Erl&ouml;se &Auml;&Ouml;&Uuml;&szlig;&auml;&ouml;&uuml;"));
}

// HtmlFileTitle works on a file, so each case is first written to disk. The table fixes its rules:
// a title must open and close on one line, it ends at the first blank, and the last title of the
// file decides.
TEST(HtmlExportNames, TitleOfAnExtraFile)
{
    testsupport::TempFolder folder;
    const struct {
        QByteArray text;
        QString title;
    } cases[] = {
        {"<html><head><title>Umsatz</title></head>", QStringLiteral("Umsatz")},
        {"<title>Zwei Worte</title>", QStringLiteral("Zwei")},          // up to the first blank
        {"<title>Geteilter\r\nTitel</title>", QString()},              // spans two lines
        {"<title>Erster</title>\n<title>Zweiter</title>\n", QStringLiteral("Zweiter")},
        {"<title>Erster</title>\n<title>offen\n", QString()},          // a later unclosed title wins
        {"<title>M\xe4rz</title>", QStringLiteral("März")},           // the 8-bit code page
        {"kein Titel", QString()},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The running number gives each case a file of its own, t0.html, t1.html and so on, so no
        // case can read what another one wrote.
        const QString path = QDir(folder.Path()).filePath(QStringLiteral("t%1.html").arg(n++));
        testsupport::WriteAll(path, c.text);
        EXPECT_EQ(HtmlFileTitle(path), c.title) << c.text.toStdString();
    }
    // A file that does not exist gives an empty title, just as a file without a title does.
    // QString compares null and empty as equal, so the two are not told apart here.
    EXPECT_EQ(HtmlFileTitle(QDir(folder.Path()).filePath(QStringLiteral("fehlt.html"))), QString());
}

TEST(HtmlExportIndex, IndexPageByteForByte)
{
    // A one-digit day, hour and minute show the padding: the page has "5." and "9" without a
    // leading zero, but the minute as "07".
    const QDateTime created(QDate(2026, 3, 5), QTime(9, 7));
    const QByteArray bytes = HtmlIndexBytes(
        QStringLiteral("Plan <2027>"), created,
        {{QStringLiteral("Kostentraeger_-_Kosten-Erloese.html"), QStringLiteral("Kostenträger - Kosten-Erlöse")},
         {QStringLiteral("extra.html"), QStringLiteral("<script>")}});
    // The umlaut of the month is the raw byte E4, whereas those of headings and titles are
    // entities. The hex escape ends before "rz" because r is no hex digit; a letter from a to f
    // there would be drawn into the escape. Lines end in CR LF, except the last, which has no line
    // end.
    const QByteArray expected =
        "<html><head><meta charset=\"windows-1252\"><title>Tabellenauswahl</title></head>"
        "<form action=\"index.html\"><body bgcolor=\"#FFFFFF\">\r\n"
        "<font face=\"Arial,Helvetica,Univers,Zurich BT,sans-serif\">\r\n"
        "<p align=\"center\"><font size=\"+2\">Tabellenauswahl f&uuml;r Projekt Plan &lt;2027&gt;</font>\r\n"
        "<br><font size=\"-1\">Erstellt am 5.M\xe4rz.2026&nbsp;9:07</p><p align=\"center\">\r\n"
        "<select name=\"Tabelle\" size=\"1\">\r\n"
        "<option value=\"Kostentraeger_-_Kosten-Erloese.html\">Kostentr&auml;ger - Kosten-Erl&ouml;se</option>\r\n"
        "<option value=\"extra.html\">&lt;script&gt;</option>\r\n"
        "</select>\r\n"
        "<input type=\"button\" name=\"TabOpen\" value=\"Tabelle &ouml;ffnen\" OnClick=\"window.open("
        "this.form.Tabelle.options[this.form.Tabelle.selectedIndex].value,'nwWindow','status=yes,menubar=no,"
        "scrollbars=yes,resizable=yes,toolbar=no,screenX=50,screenY=50')\"></form>"
        "</p></body></html>";
    EXPECT_EQ(bytes, expected);

    // No table and no extra file: an empty selection list.
    const QByteArray empty = HtmlIndexBytes(QStringLiteral("P"), created, {});
    EXPECT_TRUE(empty.contains("<select name=\"Tabelle\" size=\"1\">\r\n</select>\r\n"));
}

// The list offers a file only by a relative address of a file beside the
// page: no name becomes a script, another folder or another attribute.
TEST(HtmlExportIndex, ExtraFileNamesAreRelativeAddresses)
{
    // Each name but the last would do harm if it were written as it stands: a script scheme, a
    // quote that closes the attribute, a foreign host, a # and ? that would cut the address into
    // fragment and query, and a quote with an ampersand.
    const QString names[] = {
        QStringLiteral("javascript:alert(1)"),
        QStringLiteral("x\" onmouseover=\"alert(1).html"),
        QStringLiteral("//fremd.example/seite.html"),
        QStringLiteral("Bericht März #1?.html"),
        QStringLiteral("a'b&c.html"),
        QStringLiteral("Planbilanz.html"),
    };
    std::vector<THtmlIndexEntry> entries;
    for (const QString& name : names)
        entries.push_back({name, QStringLiteral("Titel")});
    // The project name carries a quote and an attribute of its own, so the heading is tried along
    // with the file names. A real parser reads the page, because a text search could miss how a
    // stray quote shifts the attributes.
    const auto tags = testsupport::ParseHtmlTags(HtmlIndexBytes(QStringLiteral("P\" x=\"1"), QDateTime::currentDateTime(), entries));
    if (!tags)
        GTEST_SKIP() << "python3 fehlt";
    QStringList offered;
    for (const testsupport::HtmlTag& tag : *tags) {
        // The list holds the attribute names the index page may use, in lower case as they are
        // compared. An "onmouseover" from the second file name or an "x" from the project name
        // would show up here as an extra attribute.
        for (const auto& [name, value] : tag.attributes) {
            EXPECT_TRUE(QStringList({"charset", "action", "bgcolor", "face", "align", "size", "name", "type", "value", "onclick"})
                            .contains(name))
                << tag.name.toStdString() << " " << name.toStdString() << "=" << value.toStdString();
        }
        if (tag.name == QLatin1String("option"))
            offered << tag.Attribute(QStringLiteral("value"));
    }
    // The loop below indexes names by position, so a differing count has to end the test here. It
    // also relies on the options coming in the order of the entries.
    ASSERT_EQ(offered.size(), int(std::size(names)));
    for (int i = 0; i < offered.size(); ++i) {
        // The pattern has no colon, slash, quote, # or ?, so a match can hold neither a scheme nor
        // a host nor a folder. Such characters have to appear percent-encoded, a colon as %3A for
        // example.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._~%-]+$"));
        EXPECT_TRUE(plain.match(offered[i]).hasMatch()) << offered[i].toStdString();
        // Decoding has to give back the exact file name, or the link would miss its file. The
        // encoded bytes are UTF-8, so ä is expected as %C3%A4 although the page itself is in
        // Windows-1252.
        EXPECT_EQ(QUrl::fromPercentEncoding(offered[i].toLatin1()), names[i]);
    }
    // A name of harmless characters stays readable and is not encoded.
    EXPECT_EQ(offered.last(), QStringLiteral("Planbilanz.html"));
}

// A calculated project of 24 months with one cost centre and one cost unit.
class HtmlProjectExportTest : public ::testing::Test {
protected:
    HtmlProjectExportTest()
    {
        m_project = calc::CreateModelObjects(m_folder.Path(), 24);
        model::TTime& time = m_project->Time();
        // EveryTableGetsItsPageAndTheHorizonStays compares the period type 3 and the count 24
        // after the export, so a change here has to be made there too.
        time.SetPeriodType(3);
        time.SetPeriodCount(24);
        structure::TStrukt& centres = m_project->Strukt(structure::StructureKind::KST);
        structure::TKSTInhalt centre(*m_project, centres.AddChildNode(centres.Root(), QStringLiteral("Werkstatt")));
        centre.SetArt(structure::kKSTMain);
        centre.Commit();
        structure::TStrukt& units = m_project->Strukt(structure::StructureKind::KT);
        structure::TKTInhalt unit(*m_project, units.AddChildNode(units.Root(), QStringLiteral("A")));
        unit.Commit();
        m_project->Vari().SetCalcSet(1);
        m_project->Vari().NormalizeCalcSet();
        // The ASSERT macros return from the function and cannot be used in a constructor. A failed
        // calculation is therefore recorded, and the test body still runs.
        EXPECT_TRUE(m_project->CalcTable().CalculateTable(2));
        // The pages go into an empty folder of their own, apart from the project's folder, so that
        // tests can list and count what the export wrote.
        QDir(m_folder.Path()).mkdir(QStringLiteral("html"));
        m_out = QDir(m_folder.Path()).filePath(QStringLiteral("html"));
    }

    QString Page(const QString& name) const { return QDir(m_out).filePath(name); }

    // The column titles of a page's table head.
    static QStringList HeadCells(const QString& page)
    {
        // Latin-1 maps each byte to one character and cannot fail on any input. That is enough for
        // the years and month numbers compared here.
        const QString text = QString::fromLatin1(testsupport::ReadAll(page));
        const qsizetype from = text.indexOf(QStringLiteral("<tr align=\"center\">"));
        // The piece runs from the first centred row to its closing tag. The page must have such a
        // row with at least one cell, since the corner is removed without a check.
        const QString head = text.mid(from, text.indexOf(QStringLiteral("</tr>"), from) - from);
        QStringList cells;
        // A cell matches if it holds bare text; one with tags inside is passed over and would be
        // missing from the list.
        static const QRegularExpression cell(QStringLiteral("<td[^>]*>([^<]*)</td>"));
        for (auto it = cell.globalMatch(head); it.hasNext();)
            cells << it.next().captured(1);
        cells.removeFirst(); // the corner
        return cells;
    }

    // The folder is declared before the project, so it exists when the project is created in it
    // and is destroyed after the project.
    testsupport::TempFolder m_folder;
    std::unique_ptr<calc::TProject> m_project;
    QString m_out;
};

TEST_F(HtmlProjectExportTest, EveryTableGetsItsPageAndTheHorizonStays)
{
    calc::TExportOptions options;
    // One bit stands for each table entry: shifting 1 by the count and taking 1 away sets all bits
    // below it, as a count of 5 would give 31.
    options.tableMask = (1 << kHtmlTableEntries) - 1;
    options.periodKind = 0; // yearly overview of the monthly project
    const QString extra = QDir(m_folder.Path()).filePath(QStringLiteral("extra.html"));
    // The title has no blank, because HtmlFileTitle would cut it there and the script text would
    // not reach the index whole.
    testsupport::WriteAll(extra, "<title><script>alert(1)</script></title>");

    THtmlProjectExport exporter(*m_project, QStringLiteral("Firma.tvr"));
    exporter.Write(options, Page(QStringLiteral("index.html")), {extra}, QDateTime(QDate(2026, 12, 15), QTime(8, 0)));

    // The yearly overview uses another period type than the project, so the export must leave the
    // project's own horizon as the constructor set it.
    EXPECT_EQ(m_project->Time().GetPeriodType(), 3);
    EXPECT_EQ(m_project->Time().GetPeriodCount(), 24);

    const QByteArray index = testsupport::ReadAll(Page(QStringLiteral("index.html")));
    // The extension of the project file is dropped: "Firma.tvr" is shown as "Firma".
    EXPECT_TRUE(index.contains("Tabellenauswahl f&uuml;r Projekt Firma</font>"));
    EXPECT_TRUE(index.contains("<option value=\"extra.html\">&lt;script&gt;alert(1)&lt;/script&gt;</option>"));
    EXPECT_FALSE(index.contains("<script>"));
    // Every listed page exists under the name its title gives.
    for (const THtmlIndexEntry& entry : exporter.Written()) {
        // The extra file keeps its own name, which does not follow from its title, so the name
        // check below does not apply to it.
        if (entry.fileName == QStringLiteral("extra.html"))
            continue;
        EXPECT_EQ(entry.fileName, HtmlPageFileName(entry.title));
        EXPECT_TRUE(QFile::exists(Page(entry.fileName))) << entry.fileName.toStdString();
        EXPECT_TRUE(index.contains("<option value=\"" + entry.fileName.toLatin1() + "\">"));
    }
    // HeadCells reads this page at the end of the test and needs it to exist, hence the ASSERT.
    ASSERT_TRUE(QFile::exists(Page(QStringLiteral("Betriebsergebnis.html"))));
    // Tables without a source (no assets, no items, no parameters) have no page.
    EXPECT_FALSE(QFile::exists(Page(QStringLiteral("Anlagen.html"))));
    EXPECT_FALSE(index.contains("Anlagen.html"));
    // The yearly overview: two years, one column each (one variant).
    EXPECT_EQ(HeadCells(Page(QStringLiteral("Betriebsergebnis.html"))),
              (QStringList{QStringLiteral("2002"), QStringLiteral("2003")}));
}

// A browser reads a page in the code page its head declares (in the first
// 1024 bytes), else as UTF-8, where an umlaut byte of Windows-1252 is no
// character: every page the export writes, the index page too, declares
// the code page its bytes are in.
TEST_F(HtmlProjectExportTest, EveryPageDeclaresTheCodePageOfItsBytes)
{
    calc::TExportOptions options;
    options.tableMask = (1 << kHtmlTableEntries) - 1;
    THtmlProjectExport exporter(*m_project, QStringLiteral("Firmenplanung Bäckerei.tvr"));
    exporter.Write(options, Page(QStringLiteral("index.html")), {}, QDateTime(QDate(2026, 3, 5), QTime(9, 7)));

    // The pages are taken from the folder and not from Written(), so that the index page is
    // checked as well.
    const QStringList pages = QDir(m_out).entryList({QStringLiteral("*.html")}, QDir::Files);
    // Without a minimum, an export that wrote nothing would pass the loop below.
    ASSERT_GE(pages.size(), 5) << pages.join(QLatin1Char(' ')).toStdString();
    static const QRegularExpression declared(QStringLiteral("<meta charset=\"([^\"]*)\">"));
    for (const QString& name : pages) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = testsupport::ReadAll(Page(name));
        // With one character per byte, the cut at 1024 counts bytes, which is how a browser
        // measures the range it searches.
        const QString head = QString::fromLatin1(bytes.left(1024));
        const QRegularExpressionMatch match = declared.match(head);
        ASSERT_TRUE(match.hasMatch());
        EXPECT_EQ(match.captured(1), QStringLiteral("windows-1252"));
        // The declaration has to come before the title, whose bytes already depend on it. A title
        // missing from the range gives -1 and fails here too.
        EXPECT_LT(match.capturedStart(), head.indexOf(QStringLiteral("<title>")));
        EXPECT_LT(head.indexOf(QStringLiteral("<head>")), match.capturedStart());
    }
    // The bytes are those of the code page declared: an umlaut of a title
    // is its one Windows-1252 byte.
    int withUmlauts = 0;
    for (const THtmlIndexEntry& entry : exporter.Written()) {
        SCOPED_TRACE(entry.fileName.toStdString());
        const QByteArray bytes = testsupport::ReadAll(Page(entry.fileName));
        // Page titles hold raw bytes and no entities: ä has to be the single byte E4, where UTF-8
        // would have written C3 A4.
        EXPECT_TRUE(bytes.contains("<title>" + platform::ToCp1252(entry.title) + "</title>"));
        if (entry.title.contains(QRegularExpression(QStringLiteral("[äöüß]"))))
            ++withUmlauts;
    }
    // Titles of pure ASCII look the same in both encodings, so at least one umlaut is needed for
    // the check above to prove anything.
    EXPECT_GT(withUmlauts, 0);
}

// The cell texts of a page's table rows as Python's HTML parser reads them
// (Debian's python3), one line per row, cells separated by "|".
QStringList ParsedRows(const QString& page)
{
    // Text counts only while a cell is open; what stands between cells is dropped. A closing td
    // without an open cell raises an exception within a row, so such a page ends the script with
    // an error instead of giving wrong rows.
    static const char* const script =
        "import sys, html.parser\n"
        "class P(html.parser.HTMLParser):\n"
        "    def __init__(self):\n"
        "        super().__init__(); self.rows = []; self.cell = None\n"
        "    def handle_starttag(self, tag, attrs):\n"
        "        if tag == 'tr': self.rows.append([])\n"
        "        if tag == 'td': self.cell = ''\n"
        "    def handle_endtag(self, tag):\n"
        "        if tag == 'td' and self.rows: self.rows[-1].append(self.cell.strip()); self.cell = None\n"
        "    def handle_data(self, data):\n"
        "        if self.cell is not None: self.cell += data\n"
        "p = P(); p.feed(open(sys.argv[1], encoding='cp1252').read()); p.close()\n"
        "for r in p.rows: print('|'.join(r))\n";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), page});
    // On failure the error text comes back as the rows. The callers demand a minimum number of
    // rows and print what they got, so the message appears in the test output.
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        return {QStringLiteral("python3: ") + QString::fromLocal8Bit(python.readAllStandardError())};
    // A row without cells prints an empty line and is skipped here, so the indexes in the tests
    // count rows that have content.
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST_F(HtmlProjectExportTest, StatisticsTablesKeepTheirColumnsAndThePagesParse)
{
    finance::TVorgabenDB& db = m_project->TransactionDB();
    db.SetKind(finance::TBeitrag::kKind);
    db.LoadItems();
    std::unique_ptr<finance::TVorgabenObject> item = db.NewItem();
    // The cast is to a reference, so an item of another kind throws std::bad_cast instead of
    // giving a null pointer.
    auto& contribution = dynamic_cast<finance::TBeitrag&>(*item);
    contribution.SetName(QStringLiteral("Anschlussbeitrag"));
    contribution.SetVariants({true, true, false, false, false});
    contribution.SetAmount(10000);
    // April 2002 lies within the 24 months of the project, which begin in January 2002.
    contribution.SetStartMonth(model::TTime::MonthIndex(4, 2002));
    db.Items().push_back(std::move(item));
    db.SaveItems();
    // The constructor calculated before the contribution existed, so the table is calculated again
    // after saving.
    ASSERT_TRUE(m_project->CalcTable().CalculateTable(2));

    calc::TExportOptions options;
    options.tableMask = (1 << 18) | (1 << 14); // "Beiträge", "Betriebsergebnis"
    options.periodKind = 3;
    THtmlProjectExport exporter(*m_project, QStringLiteral("Firma.tvr"));
    exporter.Write(options, Page(QStringLiteral("index.html")), {}, QDateTime::currentDateTime());

    const QStringList statistics = ParsedRows(Page(QStringLiteral("Beitraege.html")));
    ASSERT_GE(statistics.size(), 3) << statistics.join(QLatin1Char('\n')).toStdString();
    // The leading bar means that the corner cell is empty.
    EXPECT_TRUE(statistics[0].startsWith(QStringLiteral("|Betrag"))) << statistics[0].toStdString();
    EXPECT_TRUE(statistics[0].endsWith(QStringLiteral("|Datum"))) << statistics[0].toStdString();
    EXPECT_TRUE(statistics.join(QLatin1Char('\n')).contains(QStringLiteral("Anschlussbeitrag|10.000,00")))
        << statistics.join(QLatin1Char('\n')).toStdString();

    const QStringList result = ParsedRows(Page(QStringLiteral("Betriebsergebnis.html")));
    ASSERT_GE(result.size(), 2) << result.join(QLatin1Char('\n')).toStdString();
    // 24 bars separate 25 cells: the corner and one column for each month.
    EXPECT_EQ(result[0].count(QLatin1Char('|')), 24);
    EXPECT_TRUE(result[1].startsWith(QStringLiteral("BETRIEBSERGEBNIS"))) << result[1].toStdString();
}

TEST_F(HtmlProjectExportTest, ChosenPeriodsAndTablesOnly)
{
    calc::TExportOptions options;
    options.tableMask = 1 << 14; // "Betriebsergebnis"
    options.periodKind = 3;
    // One flag belongs to each of the 24 periods; the first three are marked "exp" and the other
    // 21 "noe", which leaves the columns 1/2002 to 3/2002.
    for (int p = 0; p < 24; ++p)
        options.periodFlags << (p < 3 ? QStringLiteral("exp") : QStringLiteral("noe"));
    THtmlProjectExport exporter(*m_project, QStringLiteral("Firma.tvr"));
    exporter.Write(options, Page(QStringLiteral("index.html")), {}, QDateTime::currentDateTime());
    ASSERT_EQ(exporter.Written().size(), 1u);
    // The folder holds the table's page and the index, while Written() lists the page alone.
    EXPECT_EQ(QDir(m_out).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(HeadCells(Page(QStringLiteral("Betriebsergebnis.html"))),
              (QStringList{QStringLiteral("1/2002"), QStringLiteral("2/2002"), QStringLiteral("3/2002")}));
}

} // namespace
