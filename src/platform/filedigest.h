#pragma once
// The SHA-256 digest of a whole file, through the system's crypto library:
// a project file is tens of megabytes, and its digest is worked out at every
// save and open that has a result cache; the library uses the processor's
// hashing instructions where there are any.

#include "platform/plainfile.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The 32 digest bytes of the plain file at path (a link is not followed, a
// FIFO not waited on). A file that cannot be opened raises
// EInOutError(FileOpenErrorText(path)); a read error raises
// EInOutError(FileReadErrorText(path)).
QByteArray Sha256OfFile(const QString& path);

// What tells one state of a file from another without reading it whole: its
// size, its times of last change to the nanosecond, which file on the disk
// it is, and the SHA-256 of its first 64 KiB (where a project file keeps its
// blocks and its directory, so that even a disk with coarse times tells two
// saves apart). Another writer can keep the size and set the modification
// time back, but not the change time, which the system sets at every write;
// and a save that replaces the file (any atomic save, this program's too)
// makes a file with a new identity.
struct TFileStamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    TFileId id;
    QByteArray headDigest;
    bool operator==(const TFileStamp&) const = default;
};

// The stamp of the plain file at path (a link is not followed); nothing when
// no plain file is there or it cannot be read.
std::optional<TFileStamp> FileStampOf(const QString& path);
// The stamp of an open file, read through its descriptor without moving its
// position: the stamp of a file about to be renamed into place is the one
// the place then has.
std::optional<TFileStamp> FileStampOf(int fd);

} // namespace platform
