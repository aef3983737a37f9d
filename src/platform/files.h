#pragma once
// Whole files in one piece: the program's own small files (options, member
// lists, variant records) are read completely before they are parsed and
// written through a temporary file, so a failed save never leaves a
// half-written file behind.

#include <QByteArray>
#include <QString>

class QFile;
class QTemporaryFile;

namespace platform {

class BinaryWriter;

// Reads the whole file. A file that cannot be opened raises
// EInOutError(FileOpenErrorText(path)); a read error raises
// EInOutError(ReadErrorText()).
QByteArray ReadFileBytes(const QString& path);

// Whether a file written whole is on the disk before it replaces the old
// one. The files of a project's working folder are copies that the project
// file packs (and that file is synced); they need not wait for the disk.
enum class FileSync { ToDisk, None };

// Writes the whole file through a temporary file in the same folder, renamed
// over the target only when complete. A failure raises
// EInOutError(WriteErrorText()) and leaves the target as it was.
void WriteFileBytes(const QString& path, const QByteArray& bytes, FileSync sync = FileSync::ToDisk);

// Closes a temporary file written beside target and renames it over target,
// without waiting for the disk. False when the file could not be finished or
// moved; the temporary file then goes when it is destroyed.
bool PlaceTemporaryFile(QTemporaryFile& file, const QString& target);

// Opens file as the temporary in which target is made whole: hidden beside
// it as "." + name + ".tivaro-save-XXXXXX" (kHiddenTemporaryMark in
// leftovers.h), beginning with marker (the first bytes of
// the finished file), which tells it from other programs' files should the
// write be killed. What killed writes of the same target left there goes
// first (RemoveStaleTemporaries). False when the file cannot be opened or
// the marker not written.
bool OpenHiddenTemporary(QTemporaryFile& file, const QString& target, const QByteArray& marker);

// Writes the next size bytes of the open file through writer, a block at a
// time, so a large file never stands in memory whole. A file that ends
// before raises EInOutError(FileReadErrorText(file's name)).
void CopyFileInto(QFile& file, qint64 size, BinaryWriter& writer);

// Puts source in the place of target: an existing target is removed first.
// A failure raises EInOutError(FileWriteErrorText(target)).
void MoveFileOver(const QString& source, const QString& target);

// Folder text with a trailing separator ("/" added unless it ends in "/" or
// "\\"); empty stays empty.
QString WithTrailingSeparator(const QString& folder);

// The path of the file in folder whose name equals name ignoring case (the
// exact name first); empty when there is none. Project members name their
// tables in varying case.
QString FindFileIgnoringCase(const QString& folder, const QString& name);

// The names of a folder's entries as the system gives them, "." and ".."
// left out, in the order it lists them; an empty folder is the current one.
// The folder is read in blocks kept in the object, not through a directory
// stream, which takes a buffer from the heap for each look: tables and
// staged loads look at their folders on every read.
//
//   FolderEntries entries(folder);
//   while (const char* name = entries.Next()) ...
class FolderEntries {
public:
    explicit FolderEntries(const QString& folder);
    ~FolderEntries();
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;

    // False when the folder could not be opened; it then has no entries.
    bool IsOpen() const { return m_fd >= 0; }
    // The next entry's name, valid until the next call; null after the last.
    const char* Next();

private:
    int m_fd = -1;
    long m_got = 0;
    long m_at = 0;
    bool m_done = false;
    alignas(8) char m_block[4096];
};

} // namespace platform
