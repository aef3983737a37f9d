#pragma once
// The SHA-256 digest of a whole file, through the system's crypto library:
// a project file is tens of megabytes, and its digest is worked out at every
// save and open that has a result cache; the library uses the processor's
// hashing instructions where there are any.

#include <QByteArray>
#include <QString>

namespace platform {

// The 32 digest bytes. A file that cannot be opened raises
// EInOutError(FileOpenErrorText(path)); a read error raises
// EInOutError(FileReadErrorText(path)).
QByteArray Sha256OfFile(const QString& path);

} // namespace platform
