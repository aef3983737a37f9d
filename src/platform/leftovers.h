#pragma once
// What killed writes leave behind, and how it is told from other programs'
// files. A file or folder goes only when its name is exactly one this
// program makes, something inside it shows that this program made it, and
// nothing of it is still in use. Whatever fails one of the checks stays,
// however alike its name.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>

class QTemporaryDir;

namespace platform {

// Whether suffix is what a temporary file's or folder's "XXXXXX" becomes
// behind its separator: the separator and six ASCII letters.
bool IsTemporarySuffix(QStringView suffix, QChar separator = QLatin1Char('.'));

// What a hidden temporary beside a target carries between the target's name
// and its random part: "." + name + kHiddenTemporaryMark + "XXXXXX". No user
// names a copy so; a name such as ".plan.tvr.backup" stays the user's.
inline constexpr QStringView kHiddenTemporaryMark = u".tivaro-save-";

// Removes what killed writes of target left beside it: the hidden
// temporaries "." + name + kHiddenTemporaryMark + "XXXXXX" that begin with
// marker (a write puts it there as it opens the file), together with the
// temporaries written beside them (the same + ".XXXXXX"), once none of them
// has changed for a minute. Files that fail any of that stay, and so does
// every other name however alike: a copy of the project is no less the
// user's for beginning as a project file does.
void RemoveStaleTemporaries(const QString& target, const QByteArray& marker);

// A private folder (mode 0700) in the system's temporary folder named
// prefix + "-" + this process's id + "-XXXXXX", gone with the object. Null
// when it cannot be made.
std::unique_ptr<QTemporaryDir> MakePrivateTempFolder(const QString& prefix);

// Removes the folders that MakePrivateTempFolder(prefix) made for processes
// that have ended: the user's own and private to the user, holding nothing
// but plain files whose names begin with memberPrefix, and unchanged for ten
// minutes (so that a process of the same number in another process
// namespace sharing the folder keeps its own). Folders named
// prefix + "-XXXXXX", as earlier versions made them without the process,
// go once they have not changed for a day.
void RemoveStaleTempFolders(const QString& prefix, QStringView memberPrefix);

} // namespace platform
