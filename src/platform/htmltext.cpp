/*
 * Escapes text for three places in a page: HTML, a script string and a relative link. Each
 * function builds a new string and leaves its input alone.
 */
#include "platform/htmltext.h"

#include <QUrl>

namespace platform {

QString HtmlEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Each character is looked at once, so the ampersand of an entity just written is not escaped
    // again: "a<b" becomes "a&lt;b".
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString ScriptStringEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\'': out += QLatin1String("\\'"); break;
        case u'"': out += QLatin1String("\\\""); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        default:
            // Other control characters, and the two line ends a script
            // reads as such inside a string.
            if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029)
                out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString RelativeUrl(const QString& fileName)
{
    // The encoded form is pure ASCII, so Latin-1 loses nothing: "a b" gives "a%20b".
    return QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

} // namespace platform
