#pragma once
// Files looked at and opened as what they are. A project folder that others
// may write into (a shared folder) can hold, at the name of a file this
// program derives from the project (its lock, its results, a save's
// temporary), a symbolic link, a FIFO, a folder or a device. Nothing here
// follows a link in the last step of a path, and nothing waits on a FIFO:
// such a name is simply not a plain file.

#include <QByteArray>
#include <QString>

#include <optional>

#include <fcntl.h>

namespace platform {

// Which file a name stands for on its disk: the same for every name it has,
// new for every file made (an atomic save's file is a new one).
struct TFileId {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const TFileId&) const = default;
};

enum class TEntryKind {
    Missing,   // nothing has the name
    PlainFile, // a regular file, not a link
    Other,     // a link (dangling or not), FIFO, folder, device, socket, or
               // a name that cannot be looked at
};
// What has the name, the last step not followed; id receives a plain file's
// identity.
TEntryKind EntryKindOf(const QString& path, TFileId* id = nullptr);

// A file descriptor that closes itself.
class TFileHandle {
public:
    TFileHandle() = default;
    explicit TFileHandle(int fd) : m_fd(fd) {}
    ~TFileHandle();
    TFileHandle(TFileHandle&& other) noexcept;
    TFileHandle& operator=(TFileHandle&& other) noexcept;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // The identity of the open file.
    TFileId Id() const;

private:
    int m_fd = -1;
};

// Opens the plain file at path with access (O_RDONLY or O_RDWR), without
// following a link and without blocking on a FIFO; an empty handle for
// anything that is not a plain file.
TFileHandle OpenPlainFile(const QString& path, int access = O_RDONLY);

// The bytes of the plain file at path when it holds no more than maxSize;
// nothing for anything else. id receives the file's identity.
std::optional<QByteArray> ReadPlainFile(const QString& path, qint64 maxSize, TFileId* id = nullptr);

// Removes the name path while it still stands for the plain file id; false
// (nothing removed) when anything else has it.
bool RemovePlainFile(const QString& path, const TFileId& id);

// Whether a process with the number pid runs on this machine (another
// user's counts too).
bool ProcessRuns(qint64 pid);

// The file a path names, with every link followed, the folder absolute:
// where a save of a project opened through a link belongs, and what its
// lock is named after. A path whose links lead nowhere (a dangling link, a
// loop) or that names nothing stays as it is, made absolute.
QString ResolvedFilePath(const QString& path);

} // namespace platform
