/*
 * Holds the base exception's constructor and the German texts for failed file operations. The text
 * functions only build and return a message; throwing it is up to the caller.
 */
#include "platform/errors.h"

#include <QDir>

namespace platform {

// m_utf8 is made from m_message, as the parameter has been moved from by then; this relies on
// m_message being declared first in the class. Keeping the UTF-8 copy lets what() return a pointer
// that lasts as long as the exception.
Exception::Exception(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toStdString())
{
}

namespace {

QString Named(const char* text, const QString& path)
{
    return QString::fromUtf8(text).arg(QDir::toNativeSeparators(path));
}

} // namespace

QString ReadErrorText()
{
    return QStringLiteral("Lesefehler: Die Datei ist kürzer als erwartet oder beschädigt.");
}

QString WriteErrorText()
{
    return QStringLiteral("Schreibfehler: Die Datei konnte nicht geschrieben werden.");
}

QString FileOpenErrorText(const QString& path) { return Named("Die Datei \"%1\" kann nicht geöffnet werden.", path); }
QString FileReadErrorText(const QString& path) { return Named("Die Datei \"%1\" kann nicht gelesen werden.", path); }
QString FileWriteErrorText(const QString& path) { return Named("Die Datei \"%1\" kann nicht geschrieben werden.", path); }
QString FileEraseErrorText(const QString& path) { return Named("Die Datei \"%1\" kann nicht gelöscht werden.", path); }
QString FileMissingText(const QString& path) { return Named("Die Datei \"%1\" fehlt.", path); }

QString FileDamagedText(const QString& path)
{
    return Named("Die Datei \"%1\" ist beschädigt oder hat ein unbekanntes Format.", path);
}

QString FolderMissingText(const QString& path) { return Named("Der Ordner \"%1\" existiert nicht.", path); }

} // namespace platform
