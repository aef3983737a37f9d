/*
 * Splices a name into a message text.
 */
#include "model/texts.h"

namespace model {

QString ReplaceHashMark(const QString& text, const QString& word)
{
    const qsizetype at = text.indexOf(QLatin1Char('#'));
    if (at < 0)
        return text;
    QString result = text;
    // Replaces by position, so a "#" inside word stays.
    return result.replace(at, 1, word);
}

} // namespace model
