#pragma once
// The HTML export of a whole project: the chosen report, statistics and
// parameter tables each as a page of its own, and an index page whose
// drop-down list opens them. The pages are written by the result tables
// themselves (TKumuFeld::WriteHTML); this unit chooses and fetches the
// tables, names the page files and writes the index page.
//
// Index page: Windows-1252 bytes, declared in its head
// (platform::kHtmlCharsetMeta), CR LF line ends, the fixed texts as they
// stand; every text that comes from outside (the project's name, the titles
// of extra files) is escaped before its umlauts become entities, and every
// file name the list offers is a relative address of a file beside the page
// (platform::RelativeUrl), which "Tabelle öffnen" can open and nothing else.

#include "calc/exportoptions.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace calc {
class TProject;
}

namespace output {

inline constexpr int kHtmlTableEntries = 26;

// The titles of the export (page titles and file names), by table entry.
const std::array<QString, kHtmlTableEntries>& HtmlTableTitles();

// The title with its umlauts transliterated ("ä" -> "ae", "ß" -> "ss", ...),
// every blank an underscore, and ".html" appended.
QString HtmlPageFileName(const QString& title);

// The umlauts of a text as HTML entities ("ä" -> "&auml;"), nothing else
// changed.
QString HtmlUmlautEntities(const QString& text);

// The title of an HTML file as the index page lists it: the text after
// "<title>" up to the first blank or "</title>", found only where "</title>"
// stands on the same line; the last such line wins. Empty for a file that
// cannot be read.
QString HtmlFileTitle(const QString& path);

// One option of the index page's list.
struct THtmlIndexEntry {
    QString fileName; // the page's file name, no folder
    QString title;    // as the user reads it, umlauts and all
};

// The bytes of the index page.
QByteArray HtmlIndexBytes(const QString& projectName, const QDateTime& created,
                          const std::vector<THtmlIndexEntry>& entries);

// The export of one project. The caller asks the settings (the export
// dialog), makes the results current and then calls Write.
class THtmlProjectExport {
public:
    // projectFileName: the project's file name (its extension is dropped
    // for the texts).
    THtmlProjectExport(calc::TProject& project, QString projectFileName);

    // Writes the page of every chosen table that has a source, then the index
    // page at indexPath, which lists them and then the extra files. The
    // pages lie beside the index page. The planning horizon is the same
    // afterwards. A file that cannot be written raises EInOutError.
    void Write(const calc::TExportOptions& options, const QString& indexPath, const QStringList& extraFiles,
               const QDateTime& created);

    // The entries Write listed, in the order of the index page.
    const std::vector<THtmlIndexEntry>& Written() const { return m_written; }

private:
    void WriteTable(int entry, const calc::TExportOptions& options, const QString& folder);

    calc::TProject& m_project;
    QString m_projectFileName;
    std::vector<THtmlIndexEntry> m_written;
};

} // namespace output
