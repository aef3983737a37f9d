/*
 * Doubles each "&" in a copy: "R&D" becomes "R&&D".
 */
#include "platform/mnemonics.h"

namespace platform {

QString EscapeMnemonics(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace platform
