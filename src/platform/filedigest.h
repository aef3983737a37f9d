#pragma once
// The SHA-256 digest of a whole file, through the system's crypto library:
// a project file is tens of megabytes, and its digest is worked out at every
// save and open that has a result cache; the library uses the processor's
// hashing instructions where there are any.

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The 32 digest bytes. A file that cannot be opened raises
// EInOutError(FileOpenErrorText(path)); a read error raises
// EInOutError(FileReadErrorText(path)).
QByteArray Sha256OfFile(const QString& path);

// What tells one state of a file from another without reading it whole: its
// size, its time of last change to the nanosecond, and the SHA-256 of its
// first 64 KiB (where a project file keeps its blocks and its directory, so
// that even a disk with coarse times tells two saves apart).
struct TFileStamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    QByteArray headDigest;
    bool operator==(const TFileStamp&) const = default;
};

// The stamp of the file at path; nothing when it is not there or cannot be
// read.
std::optional<TFileStamp> FileStampOf(const QString& path);
// The stamp of an open file, read through its descriptor without moving its
// position: the stamp of a file about to be renamed into place is the one
// the place then has.
std::optional<TFileStamp> FileStampOf(int fd);

} // namespace platform
