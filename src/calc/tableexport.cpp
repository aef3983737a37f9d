// The exports of a result table: clipboard text, spreadsheet file and HTML
// page (tableexport.h has the file forms).
#include "calc/tableexport.h"

#include "calc/kumufeld.h"
#include "platform/browserpreview.h"
#include "platform/codepage.h"
#include "platform/delimitedtext.h"
#include "platform/errors.h"
#include "platform/htmltext.h"
#include "platform/uiservices.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace calc {

using model::TNode;

namespace {

// The same key asks whether the dialog is registered (CanExportHTML) and opens it (ExportHTML), so
// both must go on using this constant.
const QString kHtmlDialogKind = QStringLiteral("THTMLExportDlg");
const QString kFontFace = QStringLiteral("Arial,Helvetica,Univers,Zurich BT,sans-serif");
const QString kCrLf = QStringLiteral("\r\n");
const QString kTab = QStringLiteral("\t");

// Answers nullptr for a null node and for a node whose data is not a row object. Callers test the
// result before they use the row's name, factor, flags or cells.
const TRowObject* RowOf(const TNode* node)
{
    return node ? dynamic_cast<const TRowObject*>(node->GetData()) : nullptr;
}

// The node itself must not be null here, because a node without a row object falls back to the
// node's own caption.
QString RowName(const TNode* node)
{
    const TRowObject* row = RowOf(node);
    return row ? row->GetName() : node->GetCaption();
}

// The text of a cell as the table shows it, for a row given by its node, so
// that collapsed rows can be written as well.
QString CellText(const TKumuFeld& table, const TNode* node, int column, int decimals)
{
    // Data columns count from 1 to GetColumnCount(). Column 0, a column beyond the end, a node
    // without a row object and a missing cell all give an empty text, so callers need no test of
    // their own.
    const TRowObject* row = RowOf(node);
    if (!row || column < 1 || column > table.GetColumnCount())
        return QString();
    const TKumuInhalt* cell = row->AddressedCell(column);
    if (!cell)
        return QString();
    // The cell's value is multiplied by the row's factor before formatting. With a factor of -1 a
    // stored 250 is shown as -250, and CellValue and BiffBytes apply the same factor so that
    // colour and exported number agree with this text.
    if (cell->IsNumber())
        return FormatTableNumber(cell->GetValue() * row->GetFactor(), decimals);
    return cell->GetText();
}

// A cell as the clipboard's table text holds it: a number as the window
// shows it, a text so that a spreadsheet program keeps it text.
QString ClipboardCell(const TKumuFeld& table, const TNode* node, int column, int decimals)
{
    const TRowObject* row = RowOf(node);
    const TKumuInhalt* cell =
        row && column >= 1 && column <= table.GetColumnCount() ? row->AddressedCell(column) : nullptr;
    // Only texts go through the delimiter escaping. A number is passed on exactly as formatted,
    // and a missing cell counts as text and is escaped as an empty one.
    const QString text = CellText(table, node, column, decimals);
    return cell && cell->IsNumber() ? text : platform::DelimitedTextCell(text, kTab);
}

// The value that decides the font colour: the number times the row's
// factor; text cells count as 0.
Extended CellValue(const TKumuFeld& table, const TNode* node, int column)
{
    const TRowObject* row = RowOf(node);
    if (!row || column < 1 || column > table.GetColumnCount())
        return 0;
    const TKumuInhalt* cell = row->AddressedCell(column);
    return cell && cell->IsNumber() ? cell->GetValue() * row->GetFactor() : 0;
}

// Every row node in id order, collapsed ones included.
void ForEachRowNode(const TKumuFeld& table, const std::function<void(const TNode*)>& visit)
{
    // The lambda is held in a std::function because it has to call itself. A parent is visited
    // before its children, and the root is only the starting point and is not visited, so a table
    // without rows calls nothing.
    std::function<void(const TNode*)> walk = [&](const TNode* parent) {
        for (int i = 0; i < parent->ChildCount(); ++i) {
            const TNode* child = parent->GetChild(i);
            visit(child);
            walk(child);
        }
    };
    walk(table.GetRoot());
}

// A row and the descendants reachable through expanded rows.
void ForExpandedSubtree(const TNode* node, const std::function<void(const TNode*)>& visit)
{
    // The node itself is visited even when it is collapsed; only its descendants depend on the
    // expanded state. A collapsed row therefore still appears with its own values.
    visit(node);
    if (!node->GetExpanded())
        return;
    for (int i = 0; i < node->ChildCount(); ++i)
        ForExpandedSubtree(node->GetChild(i), visit);
}

// The rows not below a collapsed row, in id order.
void ForEachVisibleRowNode(const TKumuFeld& table, const std::function<void(const TNode*)>& visit)
{
    // The top rows are visited whatever the expanded state of the root is, since the root itself
    // is not tested.
    const TNode* root = table.GetRoot();
    for (int i = 0; i < root->ChildCount(); ++i)
        ForExpandedSubtree(root->GetChild(i), visit);
}

// Lists 1 to GetColumnCount() in order, the same numbering that ExportedColumns results are used
// with. A table without columns gives an empty list.
std::vector<int> AllColumns(const TKumuFeld& table)
{
    std::vector<int> columns;
    for (int c = 1; c <= table.GetColumnCount(); ++c)
        columns.push_back(c);
    return columns;
}

// Writes the low byte first and drops everything above 16 bits: 0x0203 becomes 03 02. Values over
// 65535 would wrap around, which is why BiffBytes leaves out rows beyond that limit.
void AppendU16(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// A number record: row, column, format 0 and the value as an IEEE double.
void AppendNumber(QByteArray& out, int row, int column, double value)
{
    AppendU16(out, 0x0203);
    // The length counts the bytes after the type and length fields: three 16-bit fields and the
    // 8-byte double, 6 + 8 = 14. It must change together with the fields below.
    AppendU16(out, 14);
    AppendU16(out, row);
    AppendU16(out, column);
    AppendU16(out, 0);
    // The bits are copied into an integer and shifted out lowest byte first, so the file has the
    // same byte order on every processor.
    quint64 bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof value);
    for (int i = 0; i < 8; ++i)
        out.append(char((bits >> (8 * i)) & 0xFF));
}

// A spreadsheet label holds at most 255 characters.
void AppendLabel(QByteArray& out, int row, int column, const QString& text)
{
    // The cut is made after the conversion to Windows-1252, so that the limit counts the bytes
    // that are written and the length fields below agree with them.
    const QByteArray bytes = platform::ToCp1252(text).left(255);
    AppendU16(out, 0x0204);
    // The 8 covers row, column, format and text length, two bytes each. A text of 5 bytes gives a
    // record length of 13.
    AppendU16(out, int(bytes.size()) + 8);
    AppendU16(out, row);
    AppendU16(out, column);
    AppendU16(out, 0);
    AppendU16(out, int(bytes.size()));
    out.append(bytes);
}

// Escapes a text for the page; its first euro sign then becomes "&euro;".
QString Html(const QString& text)
{
    // Escaping must come first. If the entity were put in before it, its ampersand would be
    // escaped as well and the page would show the entity's letters.
    QString out = platform::HtmlEscaped(text);
    const qsizetype euro = out.indexOf(QChar(0x20AC));
    if (euro >= 0)
        out.replace(euro, 1, QStringLiteral("&euro;"));
    return out;
}

// A text inside a single-quoted script string of an event handler.
QString HandlerString(const QString& text) { return platform::HtmlEscaped(platform::ScriptStringEscaped(text)); }

// QSaveFile writes to a temporary file and puts it in place at commit. When opening, writing or
// committing fails, an existing file of that name keeps its content and the caller gets an
// EInOutError with the German text.
void SaveBytes(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw platform::EInOutError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                                        .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    }
}

// The spreadsheet file that goes with a page: same folder and name, "xls".
QString SideFileName(const QString& fileName)
{
    const QFileInfo info(fileName);
    // Only the last extension is exchanged: "plan.2.html" gives "plan.2.xls". A name without an
    // extension is kept whole, so "plan" gives "plan.xls".
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return QDir(info.path()).filePath(base + QStringLiteral(".xls"));
}

} // namespace

// Reads the base address for the correction form from the user's settings. An empty answer is
// valid and makes HtmlPageText leave the form out.
QString HtmlFormServer()
{
    QSettings settings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"));
    QString server = settings.value(QLatin1String(kHtmlServerKey)).toString().trimmed();
    // HtmlPageText appends paths that begin with a slash, so slashes at the end are removed here
    // to avoid doubled ones. A value of slashes alone ends up empty and counts as no server.
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server;
}

QString HtmlProjectName(const QString& projectFileName)
{
    QString name = QFileInfo(projectFileName).fileName();
    // The extension is the last four characters, dot included.
    if (name.size() > 4 && name.at(name.size() - 4) == QLatin1Char('.'))
        name.chop(4);
    return name;
}

bool CanExportHTML()
{
    return platform::Ui().HasEditor(kHtmlDialogKind);
}

// Builds the whole spreadsheet in memory: title in row 0, group titles in row 1, column headings
// in row 2, then the table rows, collapsed ones included. Each cell keeps its table column number,
// so a column that is not exported leaves a gap and the others do not move up.
QByteArray BiffBytes(const TKumuFeld& table, const QString& title, const std::vector<int>& columns, int decimals,
                     const std::vector<TTitleObject>& groupTitles)
{
    QByteArray out;
    out.append(QByteArray::fromHex("090808000000100000000000"));
    AppendLabel(out, 0, 0, title);
    // A group title stands over the first written column of its span, as
    // the grid shows it over the columns it spans.
    for (const TTitleObject& group : groupTitles) {
        for (int c : columns) {
            // For a group over columns 2 to 4 and written columns 1, 3 and 4, the title goes over
            // column 3. A group with no written column gets no label.
            if (c >= group.First && c <= group.Last) {
                AppendLabel(out, 1, c, group.Text);
                break;
            }
        }
    }
    for (int c : columns)
        AppendLabel(out, 2, c, table.GetText(0, c));
    // The power of ten for rounding to the shown decimals. The clamp keeps a negative or very
    // large setting from giving an unusable scale.
    const long double scale = std::pow(10.0L, std::clamp(decimals, 0, 15));
    ForEachRowNode(table, [&](const TNode* node) {
        // The offset leaves rows 0 to 2 to the headings: node number 1 lands in row 3.
        const int row = node->GetNumber() + 2;
        // A record holds the row in 16 bits, so node 65533 is the last that fits. A later row
        // would wrap around onto an earlier one; the return leaves out this row only and the walk
        // goes on.
        if (row > 0xFFFF)
            return;
        // Depth is shown by leading blanks, two per level and two more: level 0 gets 2 and level 1
        // gets 4.
        AppendLabel(out, row, 0, QString(2 * node->GetLevel() + 2, QLatin1Char(' ')) + RowName(node));
        const TRowObject* rowObject = RowOf(node);
        for (int c : columns) {
            const TKumuInhalt* cell =
                rowObject && c >= 1 && c <= table.GetColumnCount() ? rowObject->AddressedCell(c) : nullptr;
            // Numbers go as numbers, rounded as the window shows them, so
            // that the spreadsheet can sum them; what is not finite stays
            // the text the window shows.
            if (cell && cell->IsNumber()) {
                const long double value = cell->GetValue() * rowObject->GetFactor();
                // With two decimals the scale is 100: 1234.567 becomes 123456.7, is rounded to
                // 123457 and gives 1234.57.
                const long double shown = std::round(value * scale) / scale;
                // Extended can hold values beyond the range of a double, so the limit is tested
                // before the conversion. Infinity and not-a-number fail the first test and are
                // written as text below.
                if (std::isfinite(shown) && std::fabs(shown) <= std::numeric_limits<double>::max()) {
                    // The comparison also holds for negative zero and replaces it with plain zero:
                    // -0.004 at two decimals rounds to -0, which would otherwise be stored with
                    // its sign.
                    AppendNumber(out, row, c, double(shown) == 0 ? 0.0 : double(shown));
                    continue;
                }
            }
            // Reached by text cells, missing cells and numbers that cannot be stored. A missing
            // cell writes an empty label.
            AppendLabel(out, row, c, CellText(table, node, c, decimals));
        }
    });
    out.append(QByteArray::fromHex("0a000000"));
    return out;
}

// Puts the page together as one string from head to foot for both writers; the request decides on
// form, colours, rows and side file link. The result is still Unicode and has to go through
// HtmlPageBytes, because the page declares Windows-1252.
QString HtmlPageText(const TKumuFeld& table, const THtmlPageRequest& request)
{
    // Stands in when the request brings no options. It is static so that the reference below stays
    // valid without copying the caller's options.
    static const TExportOptions kNoOptions;
    const TExportOptions& options = request.options ? *request.options : kNoOptions;
    const bool interactive = request.writer == HtmlWriter::Interactive;
    // This one flag governs the form tag, the extra column of input boxes and the submit button.
    // They have to appear together, since the script reads document.forms[0].
    const bool form = !request.server.isEmpty() && options.withoutForm == 0;
    const QString fixed = HtmlColor(options.fixedColor);
    const QString result = HtmlColor(options.resultColor);
    const QString negative = HtmlColor(options.negativeColor);
    // Title and project name are escaped once here and then inserted in several places. Escaping
    // them again at one of those places would show the entities as text.
    const QString title = Html(request.title);
    const QString project = Html(request.projectName);

    QString page;
    // Head with the script that moves Enter on to the next input box.
    // The page's bytes are Windows-1252 (HtmlPageBytes), and it says so.
    page += QStringLiteral("<html>\r\n<head>\r\n") + platform::kHtmlCharsetMeta + kCrLf;
    page += QStringLiteral("<title>") + title + QStringLiteral("</title>\r\n");
    page += QStringLiteral("<style type=\"text/css\">\r\n"
                           "td {font-size: 11px;font-family: Arial,Helvetica,Univers,\"Zurich BT\",sans-serif;}\r\n"
                           "</style>\r\n");
    // The loop stops one before the last element, so elements[i + 1] exists whenever it is used.
    // Returning false keeps Enter from submitting the form; after the last input box the focus
    // reaches the submit button.
    page += QStringLiteral("<script type=\"text/javascript\" language=\"JavaScript1.2\">\r\n"
                           "function nextfield(event,name)\r\n"
                           "{\r\n"
                           "  var code = (navigator.appName == 'Netscape') ? event.which : event.keyCode;\r\n"
                           "  if (code != 13) return true;\r\n"
                           "  var elements = document.forms[0].elements;\r\n"
                           "  for (var i = 0; elements.length > i + 1; i++) {\r\n"
                           "    if (elements[i].name == name) { elements[i + 1].focus(); return false; }\r\n"
                           "  }\r\n"
                           "  return true;\r\n"
                           "}\r\n"
                           "</script>\r\n"
                           "</head>\r\n"
                           "<body bgcolor=\"#FFFFFF\">\r\n");
    // Heading.
    page += QStringLiteral("<font face=\"") + kFontFace + QStringLiteral("\">") + kCrLf;
    page += QStringLiteral("<p><font size=\"+2\">") + title + QStringLiteral(" von Projekt ") + project
            + QStringLiteral("</font></p>") + kCrLf;
    if (form) {
        const QString server = Html(request.server);
        page += QStringLiteral("<form action=\"") + server + QStringLiteral("/cgi-bin/mailmanager.pl\" method=\"post\">")
                + kCrLf;
        page += QStringLiteral("<input type=\"hidden\" name=\"recipient\" value=\"") + Html(options.recipient)
                + QStringLiteral("\">") + kCrLf;
        page += QStringLiteral("<input type=\"hidden\" name=\"subject\" value=\"Project ") + project
                + QStringLiteral(" Tabelle ") + title + QStringLiteral(" \">") + kCrLf;
        page += QStringLiteral("<input type=\"hidden\" name=\"redirect\" value=\"") + server
                + QStringLiteral("/sendok.html\">") + kCrLf;
    }
    // Table head.
    if (!interactive)
        page += QStringLiteral("<p>") + kCrLf;
    page += QStringLiteral("<table border=\"2\" cellpadding=\"2\"><tr align=\"center\"><font face=\"") + kFontFace
            + (interactive ? QStringLiteral("\">") : QStringLiteral("\" size=\"-1\">")) + kCrLf;
    const QString fixedCell = QStringLiteral("<td bgcolor=\"") + fixed + QStringLiteral("\">");
    page += fixedCell + QStringLiteral("&nbsp;</td>");
    // With the form each chosen column takes two cells, the value and the box for a corrected
    // value. writeRow must write its cells in the same pattern, or the headings no longer stand
    // over their columns.
    for (int c : request.columns) {
        const QString columnTitle = Html(table.GetText(0, c));
        page += fixedCell + columnTitle + QStringLiteral("</td>");
        if (form)
            page += fixedCell + QStringLiteral("korregierte Daten f\u00fcr ") + columnTitle + QStringLiteral("</td>");
    }
    page += QStringLiteral("</tr>") + kCrLf;
    // Rows.
    const QString indent = interactive ? QStringLiteral("&nbsp;") : QStringLiteral("&nbsp;&nbsp;");
    const QString emptyCell =
        interactive && request.visibleRowsOnly ? QStringLiteral("&nbsp;") : QStringLiteral("&nbsp");
    // Writes one table row and is handed to either tree walk below, so visible and complete pages
    // share the same row layout. It appends to the page through its reference capture.
    auto writeRow = [&](const TNode* node) {
        const QString name = RowName(node);
        const TRowObject* row = RowOf(node);
        const bool total = row && row->HasFlag(TRowObject::FlagTotal);
        page += QStringLiteral("<tr>") + fixedCell;
        // The indent is repeated once more than the level, so top rows are set in as well. It is
        // markup already and is therefore put before the escaped name and not escaped with it.
        page += name.isEmpty() ? QStringLiteral("&nbsp;") : indent.repeated(node->GetLevel() + 1) + Html(name);
        page += QStringLiteral("</td>");
        const QString background = total ? QStringLiteral(" bgcolor=\"") + result + QLatin1Char('"') : QString();
        for (int c : request.columns) {
            // The colour follows the sign of value times factor, not the formatted text. Text
            // cells and missing cells count as 0 and stay black.
            const QString fontColor = CellValue(table, node, c) < 0 ? negative : QStringLiteral("#000000");
            const QString text = CellText(table, node, c, request.decimals);
            page += QStringLiteral("<td align=\"right\"") + background + QStringLiteral("><font color=\"") + fontColor
                    + QStringLiteral("\">") + (text.isEmpty() ? emptyCell : Html(text)) + QStringLiteral("</font></td>");
            if (form) {
                // The name joins column heading and row name, for example "2024 <-> Umsatz", with
                // "Box" in front for the interactive writer. The box's name attribute and the
                // nextfield argument must come from this same string, because the script finds the
                // box by comparing them.
                const QString boxName = (interactive ? QStringLiteral("Box") : QString()) + table.GetText(0, c)
                                        + QStringLiteral(" <-> ") + name;
                page += QStringLiteral("<td") + background + QStringLiteral("><font color=\"") + fontColor
                        + QStringLiteral("\"><input type=\"text\" size=\"10\" value=\"\" name=\"")
                        + platform::HtmlEscaped(boxName) + QStringLiteral("\" onKeyPress=\"return nextfield(event,'")
                        + HandlerString(boxName) + QStringLiteral("')\"></font></td>");
            }
        }
        page += QStringLiteral("</tr>") + kCrLf;
    };
    if (request.visibleRowsOnly)
        ForEachVisibleRowNode(table, writeRow);
    else
        ForEachRowNode(table, writeRow);
    // Foot.
    page += (interactive ? QStringLiteral("</table>") : QStringLiteral("</table></p>")) + kCrLf;
    if (form) {
        page += QStringLiteral("<p align=\"center\"><input type=\"submit\" value=\"&Auml;nderungen senden\"></p>")
                + kCrLf + QStringLiteral("</form>") + kCrLf;
    }
    // The link holds the bare file name as a relative address, so page and spreadsheet can be
    // moved together. HtmlPageText only writes the button; the callers must create the file.
    if (!request.sideFileName.isEmpty()) {
        page += QStringLiteral("<p align=\"center\"><input type=\"button\" value=\"Als Exceldatei laden\" "
                               "onClick=\"window.location.href='")
                + HandlerString(platform::RelativeUrl(request.sideFileName)) + QStringLiteral("'\"></p>") + kCrLf;
    }
    page += QStringLiteral("<p align=\"center\"><input type=\"button\" value=\"Fenster schlie&szlig;en\" "
                           "onClick=\"window.close()\">")
            + (interactive ? QStringLiteral("&nbsp;") : QString())
            + QStringLiteral("<input type=\"button\" value=\"Tabelle drucken\" onClick=\"window.print()\"></p>")
            + kCrLf;
    page += QStringLiteral("</body>\r\n</html>\r\n");
    return page;
}

// Characters that Windows-1252 lacks become numeric references, which browsers resolve in texts
// and attribute values alike. This works only on finished page text, since the ampersands added
// here must not be escaped again.
QByteArray HtmlPageBytes(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    // Going through UCS-4 joins surrogate pairs into one code point, so U+1F600 gives the single
    // reference "&#128512;" and not two halves.
    for (const char32_t code : text.toUcs4()) {
        const char byte = code < 0x10000 ? platform::ToCp1252Char(QChar(char16_t(code))) : '?';
        // The conversion's question mark stands for a character it cannot represent, unless the
        // source character is a question mark itself; that one is written as it is.
        if (byte == '?' && code != U'?')
            out += "&#" + QByteArray::number(quint32(code)) + ';';
        else
            out += byte;
    }
    return out;
}

// Gives the rows as tab-separated lines: the marked rows with their expanded subtrees, or all
// visible rows when nothing is marked. The clipboard is read and the user may be asked even when
// put is false; put decides only whether the result is stored there.
QString TKumuFeld::CopyToClipboard(bool put, int decimals, const QString& mark, const QString& headLines) const
{
    const int columns = GetColumnCount();
    QString lines;
    auto writeLine = [&](const TNode* node) {
        lines += platform::DelimitedTextCell(RowName(node), kTab);
        for (int c = 1; c <= columns; ++c)
            lines += kTab + ClipboardCell(*this, node, c, decimals);
        lines += kCrLf;
    };
    bool anyMarked = false;
    // This first pass looks at every row, collapsed ones included, because one mark anywhere
    // switches from visible rows to marked rows. A marked row under a collapsed parent is
    // therefore copied too.
    ForEachRowNode(*this, [&](const TNode* node) {
        const TRowObject* row = RowOf(node);
        anyMarked = anyMarked || (row && row->HasFlag(TRowObject::FlagMarked));
    });
    if (anyMarked) {
        // A marked row takes its expanded subtree along; the walk goes on
        // after it, so a marked row below it is not written twice.
        std::function<void(const TNode*)> walk = [&](const TNode* parent) {
            for (int i = 0; i < parent->ChildCount(); ++i) {
                const TNode* child = parent->GetChild(i);
                const TRowObject* row = RowOf(child);
                if (row && row->HasFlag(TRowObject::FlagMarked))
                    ForExpandedSubtree(child, writeLine);
                else
                    walk(child);
            }
        };
        walk(GetRoot());
    } else {
        ForEachVisibleRowNode(*this, writeLine);
    }

    const QString markLine = mark.isEmpty() ? QString() : platform::DelimitedTextCell(mark, kTab) + kCrLf;
    platform::UiServices& ui = platform::Ui();
    // The old content has to be read before SetClipboardText replaces it.
    const QString old = ui.ClipboardText();
    QString text;
    if (!old.isEmpty()
        && platform::Confirm(QStringLiteral("In der Zwischenablage befinden sich bereits Daten.\n"
                                            "Sollen diese Daten erhalten bleiben?"))) {
        // When the old data is kept, only the mark line and the rows are added. The head lines and
        // column headings are left out, so that further tables continue below the first heading.
        text = old + markLine + lines;
    } else {
        text = markLine + headLines;
        // Each heading is preceded by a tab, which leaves the first field empty above the row
        // names and puts the headings over their values.
        for (int c = 1; c <= columns; ++c)
            text += kTab + platform::DelimitedTextCell(GetText(0, c), kTab);
        text += kCrLf + lines;
    }
    if (put)
        ui.SetClipboardText(text);
    return text;
}

// Exports all columns to a file the user chooses. Cancelling the file dialog or declining to
// overwrite ends the export without a message, while a write failure leaves as the EInOutError of
// SaveBytes.
void TKumuFeld::ExportXLS(const QString& title, int decimals, const std::vector<TTitleObject>& groupTitles) const
{
    platform::FileDialogRequest request;
    request.caption = QStringLiteral("Exportdatei erstellen");
    request.filter = QStringLiteral("XLS-Datei (*.xls)");
    request.defaultSuffix = QStringLiteral("xls");
    const std::optional<QString> fileName = platform::Ui().SaveFileName(request);
    if (!fileName || fileName->isEmpty())
        return;
    if (QFileInfo::exists(*fileName)
        && !platform::Confirm(QStringLiteral("Die ausgew\u00e4hlte Datei existiert bereits.\n"
                                             "Soll die vorhandene Datei \u00fcberschrieben werden?")))
        return;
    SaveBytes(*fileName, BiffBytes(*this, title, AllColumns(*this), decimals, groupTitles));
}

// Takes the name of the page, not of the spreadsheet, and derives the latter through SideFileName,
// the same function that names the link in the page. An existing file is replaced without a
// question.
void TKumuFeld::WriteXLS(const TExportOptions& options, const QString& fileName, const QString& title,
                         int decimals) const
{
    SaveBytes(SideFileName(fileName), BiffBytes(*this, title, options.ExportedColumns(GetColumnCount()), decimals));
}

// Asks for options, file name and, if needed, permission to overwrite before anything is written,
// so each cancellation leaves the disk unchanged. Then come page, side file and preview in that
// order; an exception from one step keeps the later ones from running.
void TKumuFeld::ExportHTML(const QString& title, int decimals, const QString& projectFileName) const
{
    THtmlExportRequest dialog;
    for (int c = 1; c <= GetColumnCount(); ++c)
        dialog.columnTitles << GetText(0, c);
    // One check per column title, all set at first, so that confirming the dialog unchanged
    // exports the complete table.
    dialog.columnChecked.assign(dialog.columnTitles.size(), true);
    platform::UiServices& ui = platform::Ui();
    if (!ui.Edit(kHtmlDialogKind, dialog))
        return;

    // Works on a copy whose column list is built anew from the check boxes, one entry per table
    // column. This must be done before ExportedColumns is asked below.
    TExportOptions options = dialog.options;
    options.columns.clear();
    for (int i = 0; i < GetColumnCount(); ++i) {
        // The size test covers a list that the dialog gave back shorter than the table; columns
        // without an entry count as unchecked.
        const bool checked = i < int(dialog.columnChecked.size()) && dialog.columnChecked[i];
        options.columns << (checked ? QStringLiteral("exp") : QStringLiteral("noe"));
    }

    platform::FileDialogRequest save;
    save.caption = QStringLiteral("HTML Exportdatei erstellen");
    save.filter = QStringLiteral("HTML-Datei (*.html)");
    save.defaultSuffix = QStringLiteral("html");
    const std::optional<QString> fileName = ui.SaveFileName(save);
    if (!fileName || fileName->isEmpty())
        return;
    if (QFileInfo::exists(*fileName)
        && ui.ShowMessage(platform::MsgKind::Confirmation, QStringLiteral("ACHTUNG"),
                          QStringLiteral("Die ausgew\u00e4hlte Datei existiert bereits.\n"
                                         "Sollen die Daten \u00fcberschrieben werden ?"),
                          platform::MbOk | platform::MbCancel)
               != platform::MbOk)
        return;

    THtmlPageRequest page;
    page.writer = HtmlWriter::Interactive;
    page.title = title;
    page.projectName = HtmlProjectName(projectFileName);
    page.decimals = decimals;
    page.server = HtmlFormServer();
    page.visibleRowsOnly = dialog.dontExportCollapsedRows;
    page.columns = options.ExportedColumns(GetColumnCount());
    // The request holds only a pointer, so the local options must live until HtmlPageText has
    // returned.
    page.options = &options;
    if (options.sideFile)
        page.sideFileName = QFileInfo(SideFileName(*fileName)).fileName();
    SaveBytes(*fileName, HtmlPageBytes(HtmlPageText(*this, page)));
    // The side file is there before the browser shows the page that links it.
    if (options.sideFile)
        WriteXLS(options, *fileName, title, decimals);
    if (dialog.preview)
        platform::ShowInBrowser(*fileName);
}

// The counterpart of ExportHTML without any dialog: options and file name come from the caller, an
// existing file is replaced without a question and no browser is opened.
void TKumuFeld::WriteHTML(const TExportOptions& options, const QString& fileName, const QString& title, int decimals,
                          const QString& projectFileName) const
{
    THtmlPageRequest page;
    page.writer = HtmlWriter::Batch;
    page.title = title;
    page.projectName = HtmlProjectName(projectFileName);
    page.decimals = decimals;
    page.server = HtmlFormServer();
    page.columns = options.ExportedColumns(GetColumnCount());
    page.options = &options;
    // The link is set under the same condition as the WriteXLS call below, and both take the name
    // from SideFileName. Changing one alone would leave a button that leads nowhere or a file that
    // nothing links to.
    if (options.sideFile)
        page.sideFileName = QFileInfo(SideFileName(fileName)).fileName();
    SaveBytes(fileName, HtmlPageBytes(HtmlPageText(*this, page)));
    if (options.sideFile)
        WriteXLS(options, fileName, title, decimals);
}

} // namespace calc
