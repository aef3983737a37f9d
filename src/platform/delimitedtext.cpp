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

// An apostrophe that the reader would take for the one DelimitedTextCell
// puts before a formula: one before a formula's first character or before
// another apostrophe.
bool BeginsGuarded(const QString& text)
{
    return text.size() > 1 && text.front() == QLatin1Char('\'')
           && (BeginsFormula(text.mid(1, 1)) || text[1] == QLatin1Char('\''));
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
    // A text that begins as if guarded already gets one too, so that the
    // reader takes off exactly the apostrophe put here.
    if (BeginsFormula(cell) || BeginsGuarded(cell))
        cell.prepend(QLatin1Char('\''));
    if (!qualifier.isEmpty())
        cell.replace(qualifier, qualifier + qualifier);
    return qualifier + cell + qualifier;
}

QString DelimitedTextValue(const QString& cell)
{
    if (BeginsGuarded(cell))
        return cell.mid(1);
    return cell;
}

} // namespace platform
