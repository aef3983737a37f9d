#pragma once
// What killed writes leave behind, and how it is told from other programs'
// files. A file goes only when its name is exactly one this
// program makes, something inside it shows that this program made it, and
// nothing of it is still in use. Whatever fails one of the checks stays,
// however alike its name.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace platform {

// Whether suffix is what a temporary file's or folder's "XXXXXX" becomes
// behind its separator: the separator and six ASCII letters.
bool IsTemporarySuffix(QStringView suffix, QChar separator = QLatin1Char('.'));

// Removes what killed writes of target left beside it: the hidden
// temporaries "." + name + ".XXXXXX" that begin with marker (a write puts it
// there as it opens the file), together with the temporaries written beside
// them ("." + name + ".XXXXXX.XXXXXX"), once none of them has changed for a
// minute. Files that fail any of that stay.
void RemoveStaleTemporaries(const QString& target, const QByteArray& marker);

} // namespace platform
