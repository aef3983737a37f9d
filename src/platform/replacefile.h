#pragma once
// A finished file put in the place of another that other programs may write
// at the same time (a project file in a shared folder, opened by two windows
// of this program or by two machines). The check that the target is still
// what this program last saw and the replacement are one step for every
// program that replaces through here: the file in the target's place is
// locked (flock) while both happen, and a replacement onto a name without a
// file never takes one that appeared meanwhile. So of two saves at one
// instant one replaces the file, and the other finds a file it has not seen
// and can ask.

#include "platform/filedigest.h"

#include <QString>

#include <optional>

namespace platform {

enum class TReplaceResult {
    Replaced, // the temporary is in the target's place
    Changed,  // the target is not in the state expected: nothing done
    Failed,   // the target could not be replaced: nothing done
};

struct TReplaceOutcome {
    TReplaceResult result = TReplaceResult::Failed;
    // Changed: the state of the file found in the target's place; expected
    // to be that one, a second call replaces it.
    std::optional<TFileStamp> found;
    // Replaced: the state of the file now in the target's place.
    std::optional<TFileStamp> written;
};

// Renames temporary (a finished file in target's folder, open as
// temporaryFd) over target while target is a plain file in the state
// expected, or there is no file at target (a file that is gone has nothing
// to lose). Without expected, only a target without a file is replaced.
// Anything but a plain file at target (a link, a FIFO, a folder) is never
// replaced: Failed. The temporary stays where it is unless Replaced.
TReplaceOutcome ReplaceIfUnchanged(int temporaryFd, const QString& temporary, const QString& target,
                                   const std::optional<TFileStamp>& expected);

} // namespace platform
