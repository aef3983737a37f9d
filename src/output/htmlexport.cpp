// The HTML export of a whole project (htmlexport.h).
#include "output/htmlexport.h"

#include "calc/babcube.h"
#include "calc/cubetables.h"
#include "calc/kumufeld.h"
#include "calc/periodconvert.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "finance/abus.h"
#include "finance/vorgabendb.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/htmltext.h"
#include "shell/settings.h"
#include "structure/nodereports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <memory>

namespace output {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// What an entry of the export writes.
enum class Source { KTParams, KTDirectCosts, KSTCosts, KSTParams, Report, CostUnitCube, AssetStatistics, ItemStatistics };

// The cost-unit cube also uses number, as the index of its result field. The node tables and the
// asset statistics carry a 0 that WriteTable does not read.
struct TEntrySource {
    Source source;
    int number; // report number, or the item kind of the statistics
};

// The position is the entry number: it is also the bit in tableMask and the index into
// HtmlTableTitles, so the order of all three must change together. Two sources serve two entries
// each, KTParams 0 and 23, KTDirectCosts 1 and 22; their different titles lead to different pages.
constexpr std::array<TEntrySource, kHtmlTableEntries> kSources{{
    {Source::KTParams, 0},      {Source::KTDirectCosts, 0}, {Source::Report, 6},  {Source::CostUnitCube, 8},
    {Source::Report, 7},        {Source::Report, 9},        {Source::Report, 10}, {Source::Report, 11},
    {Source::Report, 5},        {Source::Report, 12},       {Source::Report, 14}, {Source::Report, 15},
    {Source::Report, 13},       {Source::Report, 0},        {Source::Report, 2},  {Source::Report, 4},
    {Source::Report, 3},        {Source::AssetStatistics, 0}, {Source::ItemStatistics, 1},
    {Source::ItemStatistics, 0}, {Source::ItemStatistics, 2}, {Source::ItemStatistics, 3},
    {Source::KTDirectCosts, 0}, {Source::KTParams, 0},      {Source::KSTCosts, 0}, {Source::KSTParams, 0},
}};

// Drops the folder and the last suffix only, so "plan.alt.dat" becomes "plan.alt".
QString WithoutExtension(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
}

// Every column of a table exported.
void ExportAllColumns(calc::TExportOptions& options, int columnCount)
{
    options.columns.clear();
    for (int c = 0; c < columnCount; ++c)
        options.columns << QStringLiteral("exp");
}

// A report's columns follow the periods chosen in the dialog: a column is
// exported when its period is. A table whose columns are no whole number of
// period blocks shows all of them.
void ExportChosenPeriods(calc::TExportOptions& options, int columnCount, int periodCount)
{
    // The test for periodCount comes first because the remainder by zero is undefined.
    if (periodCount <= 0 || columnCount % periodCount != 0) {
        ExportAllColumns(options, columnCount);
        return;
    }
    // With 24 columns and 12 periods each period owns 2 neighbouring columns, so column 5 belongs
    // to period 2, counted from 0. An empty table passes the test above with 0 columns; it gets a
    // width of 1 and no flags.
    const int perPeriod = std::max(1, columnCount / periodCount);
    options.columns.clear();
    for (int c = 0; c < columnCount; ++c) {
        const int period = c / perPeriod;
        // A period beyond the end of the flag list counts as chosen, so a short or empty list
        // hides nothing it does not mention.
        const bool chosen = period >= options.periodFlags.size()
                            || options.periodFlags.at(period).contains(QLatin1String("exp"));
        options.columns << (chosen ? QStringLiteral("exp") : QStringLiteral("noe"));
    }
}

void SaveIndex(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure at
    // any of the three steps leaves an existing index as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw platform::EInOutError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

} // namespace

// Built on the first call and kept until the program ends, so references into it stay valid. The
// titles must differ from each other, since each one also yields the name of its page.
const std::array<QString, kHtmlTableEntries>& HtmlTableTitles()
{
    static const std::array<QString, kHtmlTableEntries> titles{
        QStringLiteral("Parameter der Kostenträgerstruktur"),
        QStringLiteral("Direkte Kosten"),
        QStringLiteral("Kostenartenplan"),
        QStringLiteral("Kostenträger"),
        QStringLiteral("Kapitalfluß"),
        QStringLiteral("Liquiditätsplan"),
        QStringLiteral("Beitragsplan"),
        QStringLiteral("Förderplan"),
        QStringLiteral("Investitionsplan"),
        QStringLiteral("Kreditplan"),
        QStringLiteral("Tilgungsplan"),
        QStringLiteral("Zinsplan"),
        QStringLiteral("Schuldendienst"),
        QStringLiteral("Anlagevermögen"),
        QStringLiteral("Betriebsergebnis"),
        QStringLiteral("Gewinn und Verlust"),
        QStringLiteral("Planbilanz"),
        QStringLiteral("Anlagen"),
        QStringLiteral("Beiträge"),
        QStringLiteral("Fördermittel"),
        QStringLiteral("Kredite"),
        QStringLiteral("Kontokorrentkredite"),
        QStringLiteral("Kostenträger - Kosten-Erlöse"),
        QStringLiteral("Kostenträger - Parameter"),
        QStringLiteral("Kostenstellen - Kosten-Erlöse"),
        QStringLiteral("Kostenstellen - Parameter"),
    };
    return titles;
}

// Spells out umlauts and turns blanks into underscores: "Kapitalfluß" becomes "Kapitalfluss.html",
// "Gewinn und Verlust" becomes "Gewinn_und_Verlust.html". Other characters pass unchanged.
QString HtmlPageFileName(const QString& title)
{
    QString name;
    for (const QChar c : title) {
        switch (c.unicode()) {
        case u'ä': name += QLatin1String("ae"); break;
        case u'Ä': name += QLatin1String("Ae"); break;
        case u'ö': name += QLatin1String("oe"); break;
        case u'Ö': name += QLatin1String("Oe"); break;
        case u'ü': name += QLatin1String("ue"); break;
        case u'Ü': name += QLatin1String("Ue"); break;
        case u'ß': name += QLatin1String("ss"); break;
        case u' ': name += QLatin1Char('_'); break;
        default: name += c;
        }
    }
    return name + QStringLiteral(".html");
}

// Must run after the HTML escaping, as HtmlIndexBytes does it: escaping afterwards would also
// escape the ampersands of the entities put in here.
QString HtmlUmlautEntities(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'ä': out += QLatin1String("&auml;"); break;
        case u'Ä': out += QLatin1String("&Auml;"); break;
        case u'ö': out += QLatin1String("&ouml;"); break;
        case u'Ö': out += QLatin1String("&Ouml;"); break;
        case u'ü': out += QLatin1String("&uuml;"); break;
        case u'Ü': out += QLatin1String("&Uuml;"); break;
        case u'ß': out += QLatin1String("&szlig;"); break;
        default: out += c;
        }
    }
    return out;
}

// Returns an empty string when the file cannot be opened or holds no usable title. Both tags must
// stand in lower case on the same line, and since the loop runs to the end of the file, the last
// title found wins.
QString HtmlFileTitle(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // A page with a title line longer than this is no page the user made
    // for the list; the rest of the line is not looked at.
    constexpr qint64 kMaxLine = 64 * 1024;
    static const QLatin1String open("<title>");
    static const QLatin1String close("</title>");
    QString title;
    while (!file.atEnd()) {
        QByteArray bytes = file.readLine(kMaxLine);
        // A chunk this long without a line feed is only the start of its line. The inner loop
        // discards the remainder, so that the next pass begins at a real line start; the part
        // already read is still searched.
        if (bytes.size() >= kMaxLine - 1 && !bytes.endsWith('\n')) {
            // Skip the rest of an overlong line.
            while (!file.atEnd() && !file.readLine(kMaxLine).endsWith('\n')) {
            }
        }
        const QString line = platform::FromCp1252(bytes);
        const qsizetype at = line.indexOf(open);
        if (at < 0)
            continue;
        const qsizetype from = at + open.size();
        const qsizetype end = line.indexOf(close, from);
        // An opening tag without its closing tag on the line also discards a title found earlier.
        if (end < 0) {
            title.clear();
            continue;
        }
        QString text = line.mid(from, end - from);
        // Only the first word is kept: "Planung Nord" gives "Planung".
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        if (blank >= 0)
            text.truncate(blank);
        title = text;
    }
    return title;
}

QByteArray HtmlIndexBytes(const QString& projectName, const QDateTime& created,
                          const std::vector<THtmlIndexEntry>& entries)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QDate day = created.date();
    const QString date = QString::number(day.day()) + QLatin1Char('.') + german.monthName(day.month())
                         + QLatin1Char('.') + QString::number(day.year());
    // The minute is padded to two digits but the hour is not, so five past nine reads 9:05.
    const QString time = QString::number(created.time().hour()) + QLatin1Char(':')
                         + QStringLiteral("%1").arg(created.time().minute(), 2, 10, QLatin1Char('0'));
    QString page;
    page += QStringLiteral("<html><head>") + platform::kHtmlCharsetMeta
            + QStringLiteral("<title>Tabellenauswahl</title></head>");
    page += QStringLiteral("<form action=\"index.html\"><body bgcolor=\"#FFFFFF\">") + kCrLf
            + QStringLiteral("<font face=\"Arial,Helvetica,Univers,Zurich BT,sans-serif\">") + kCrLf
            + QStringLiteral("<p align=\"center\"><font size=\"+2\">Tabellenauswahl f&uuml;r Projekt ")
            + HtmlUmlautEntities(platform::HtmlEscaped(projectName)) + QStringLiteral("</font>") + kCrLf
            + QStringLiteral("<br><font size=\"-1\">Erstellt am ") + date
            + QStringLiteral("&nbsp;") + time + QStringLiteral("</p>") + QStringLiteral("<p align=\"center\">")
            + kCrLf;
    page += QStringLiteral("<select name=\"Tabelle\" size=\"1\">") + kCrLf;
    for (const THtmlIndexEntry& entry : entries) {
        // The file name is made a URL first and then escaped for the attribute; the title is plain
        // text and needs escaping and entities only.
        page += QStringLiteral("<option value=\"") + platform::HtmlEscaped(platform::RelativeUrl(entry.fileName))
                + QStringLiteral("\">")
                + HtmlUmlautEntities(platform::HtmlEscaped(entry.title)) + QStringLiteral("</option>") + kCrLf;
    }
    // The button opens the value of the selected option. The window has a fixed name, so a second
    // choice loads into the same window instead of opening another.
    page += QStringLiteral("</select>") + kCrLf
            + QStringLiteral("<input type=\"button\" name=\"TabOpen\" value=\"Tabelle &ouml;ffnen\" "
                             "OnClick=\"window.open(this.form.Tabelle.options[this.form.Tabelle.selectedIndex]"
                             ".value,'nwWindow','status=yes,menubar=no,scrollbars=yes,resizable=yes,toolbar=no,"
                             "screenX=50,screenY=50')\"></form>");
    page += QStringLiteral("</p></body></html>");
    // The month name goes into the page without entities, so the umlaut of März relies on this
    // conversion and on the character set declared in the head.
    return platform::ToCp1252(page);
}

THtmlProjectExport::THtmlProjectExport(calc::TProject& project, QString projectFileName)
    : m_project(project), m_projectFileName(std::move(projectFileName))
{
}

// Writes the chosen tables first, then lists the extra files, and saves the index last, because
// only then is the list of pages complete. If a table throws, no index is written, while pages
// finished before it remain on disk.
void THtmlProjectExport::Write(const calc::TExportOptions& options, const QString& indexPath,
                               const QStringList& extraFiles, const QDateTime& created)
{
    m_written.clear();
    // Building the node tables calculates the trees; the horizon must come
    // out of the export as it went in.
    model::TTime& horizon = m_project.Time();
    const int kind = horizon.GetPeriodType();
    const int count = horizon.GetPeriodCount();
    const int begin = horizon.GetBeginMonth();
    const QString folder = QFileInfo(indexPath).absolutePath();
    // Sets the three values only if one of them has changed, so an untouched horizon is not set
    // again. Type and start month go back before the count.
    auto restore = [&] {
        if (horizon.GetPeriodType() != kind || horizon.GetPeriodCount() != count
            || horizon.GetBeginMonth() != begin) {
            horizon.SetPeriodType(kind);
            horizon.SetBeginMonth(begin);
            horizon.SetPeriodCount(count);
        }
    };
    try {
        for (int entry = 0; entry < kHtmlTableEntries; ++entry) {
            // Bit n of the mask selects entry n; the 26 entries fit into an int.
            if (options.tableMask & (1 << entry))
                WriteTable(entry, options, folder);
        }
    } catch (...) {
        // The horizon is put back before the exception goes on, so the caller finds it unchanged
        // in this case too.
        restore();
        throw;
    }
    restore();
    // Extra files are neither copied nor changed. They are listed by bare name, so a link reaches
    // its file only if that lies in the folder of the index.
    for (const QString& path : extraFiles)
        m_written.push_back({QFileInfo(path).fileName(), HtmlFileTitle(path)});
    SaveIndex(indexPath, HtmlIndexBytes(WithoutExtension(m_projectFileName), created, m_written));
}

void THtmlProjectExport::WriteTable(int entry, const calc::TExportOptions& settings, const QString& folder)
{
    const TEntrySource source = kSources[std::size_t(entry)];
    calc::TCalcTable& registry = m_project.CalcTable();
    // Holds a table built for this call, while a report's table belongs to the registry and is
    // only pointed to. Everything below works through the plain pointer, whichever of the two it
    // is.
    std::unique_ptr<calc::TKumuFeld> own;
    calc::TKumuFeld* table = nullptr;
    bool isReport = false;
    switch (source.source) {
    case Source::KTParams: own = structure::BuildKTParamField(m_project); break;
    case Source::KTDirectCosts: own = structure::BuildKTDirectCostsField(m_project); break;
    case Source::KSTCosts: own = structure::BuildKSTCostsField(m_project); break;
    case Source::KSTParams: own = structure::BuildKSTParamField(m_project); break;
    case Source::AssetStatistics: own = m_project.AssetRegister().GetStatisticsTable(); break;
    case Source::ItemStatistics: own = m_project.TransactionDB().GetStatisticsTable(source.number); break;
    case Source::Report:
        table = registry.GetResultField(source.number).Table();
        isReport = true;
        break;
    case Source::CostUnitCube:
        // A project without this cube leaves the table null, and the entry is skipped below.
        if (calc::TKTCube* cube = registry.GetResultField(source.number).KTCube()) {
            // The cube as a new cost-unit window shows it: cost units down,
            // periods across, the first element of every page dimension.
            calc::TDimList dims = calc::BuildKTDimensions(*cube, m_project.CurrencyTab().Symbol(), false, QString());
            calc::BuildCubeTable(own, true, dims,
                                 [&](int r, int c) { return calc::KTCellValue(*cube, dims, r, c, false); });
            // The cube's columns are periods as well, so it takes the report path with period
            // choice and conversion, although its table is built here.
            isReport = true;
        }
        break;
    }
    if (own)
        table = own.get();
    // An entry without a table gets neither a page nor a line in the index.
    if (!table)
        return;

    const QString& title = HtmlTableTitles()[std::size_t(entry)];
    // A copy for each table, since the column flags are filled in to match this table's width and
    // must not carry over to the next.
    calc::TExportOptions options = settings;
    const model::TTime& horizon = m_project.Time();
    const int decimals = m_project.PropertyObject().GetDecimals();
    const QString path = QDir(folder).filePath(HtmlPageFileName(title));
    m_written.push_back({HtmlPageFileName(title), title});

    // Tables of parameters, costs and statistics have no period choice: all columns are exported
    // and the period kind is left alone.
    if (!isReport) {
        ExportAllColumns(options, table->GetColumnCount());
        table->WriteHTML(options, path, title, decimals, m_projectFileName);
        return;
    }
    // Declared outside the block below because table may point into it until the page is written.
    std::unique_ptr<calc::TKumuFeld> converted;
    int periods = horizon.GetPeriodCount();
    if (options.periodKind != horizon.GetPeriodType()) {
        const calc::TPeriodFrame frame{horizon.GetPeriodType(), horizon.GetPeriodCount(), horizon.GetBeginMonth()};
        const calc::TColumnSet columns = calc::ColumnSetOf(m_project.Vari());
        // The result can be null; the page then shows the table in the project's own periods, and
        // periods keeps the horizon's count.
        converted = calc::ConvertPeriodKind(source.number, *table, options.periodKind, frame, columns);
        if (converted) {
            // The factor is read from the source table, so this must come before table is
            // redirected to the converted one.
            converted->SetFactor(table->GetFactor());
            // The number of periods now follows from the new width: 12 columns at 3 per period
            // make 4 periods. The lower limit of 1 prevents a division by zero.
            periods = converted->GetColumnCount() / std::max(1, columns.columnsPerPeriod);
            table = converted.get();
        }
    }
    // Runs after the conversion, so that the flags match the width and the periods of the table
    // actually written.
    ExportChosenPeriods(options, table->GetColumnCount(), periods);
    table->WriteHTML(options, path, title, decimals, m_projectFileName);
}

} // namespace output
