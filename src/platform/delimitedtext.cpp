#include "platform/delimitedtext.h"

namespace platform {

namespace {

bool BeginsFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

} // namespace

QString DelimitedTextCell(const QString& text, const QString& separator, const QString& qualifier)
{
    QString cell = text;
    if (qualifier.isEmpty()) {
        if (!separator.isEmpty())
            cell.replace(separator, QStringLiteral(" "));
        cell.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    // The apostrophe goes before the qualifiers are doubled: it may be one.
    if (BeginsFormula(cell))
        cell.prepend(QLatin1Char('\''));
    if (!qualifier.isEmpty())
        cell.replace(qualifier, qualifier + qualifier);
    return qualifier + cell + qualifier;
}

QString DelimitedTextValue(const QString& cell)
{
    if (cell.size() > 1 && cell.front() == QLatin1Char('\'') && BeginsFormula(cell.mid(1, 1)))
        return cell.mid(1);
    return cell;
}

} // namespace platform
