#pragma once
// A page's tags as a real HTML parser reads them: Python's html.parser, run
// as python3. Tests that use it skip where python3 is missing.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace testsupport {

struct HtmlTag {
    QString name;                                      // lower case
    std::vector<std::pair<QString, QString>> attributes; // names lower case, values decoded

    QString Attribute(const QString& attribute) const
    {
        for (const auto& [key, value] : attributes)
            if (key == attribute)
                return value;
        return QString();
    }
};

// Every start tag of the page (Windows-1252 bytes) in order; none when
// python3 cannot be run.
inline std::optional<std::vector<HtmlTag>> ParseHtmlTags(const QByteArray& page)
{
    static const char* const kScript =
        "import sys, json\n"
        "from html.parser import HTMLParser\n"
        "class Tags(HTMLParser):\n"
        "    def __init__(self):\n"
        "        super().__init__(convert_charrefs=True)\n"
        "        self.tags = []\n"
        "    def handle_starttag(self, tag, attrs):\n"
        "        self.tags.append([tag, [[k, '' if v is None else v] for k, v in attrs]])\n"
        "    def handle_startendtag(self, tag, attrs):\n"
        "        self.handle_starttag(tag, attrs)\n"
        "parser = Tags()\n"
        "parser.feed(sys.stdin.buffer.read().decode('cp1252', errors='replace'))\n"
        "parser.close()\n"
        "sys.stdout.write(json.dumps(parser.tags))\n";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kScript)});
    if (!python.waitForStarted())
        return std::nullopt;
    python.write(page);
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return std::nullopt;
    std::vector<HtmlTag> tags;
    for (const QJsonValue& tag : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        HtmlTag parsed{tag[0].toString(), {}};
        for (const QJsonValue& attribute : tag[1].toArray())
            parsed.attributes.emplace_back(attribute[0].toString(), attribute[1].toString());
        tags.push_back(std::move(parsed));
    }
    return tags;
}

} // namespace testsupport
