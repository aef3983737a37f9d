/*
 * Hands a file to the desktop through the Ui service and turns a refusal into a warning that names
 * its path.
 */
#include "platform/browserpreview.h"

#include "platform/uiservices.h"

#include <QDir>

namespace platform {

bool ShowInBrowser(const QString& file)
{
    if (Ui().OpenDocument(file))
        return true;
    Ui().ShowMessage(MsgKind::Warning, QStringLiteral("Vorschau"),
                     QStringLiteral("Die Vorschau konnte nicht geöffnet werden: Auf diesem Rechner ist kein "
                                    "Internet-Browser eingerichtet.\n\nDie Datei wurde geschrieben:\n")
                         + QDir::toNativeSeparators(file),
                     MbOk);
    // The user has already seen the warning when false comes back.
    return false;
}

} // namespace platform
