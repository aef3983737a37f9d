#pragma once
// The project comment and the trailer that carries it behind the archive of a
// project file, and the object that runs the project open and save dialogs.
//
// Trailer, appended to the end of the project file (int32 little-endian;
// T = the length of the file before the trailer):
//   T            4      number of lines n
//   T + 4        4 + L  per line: its length L, then L bytes of text
//                       (Windows-1252; nothing for an empty line)
//   end - 16     12     marker "qaywsxedcrfv", no length prefix
//   end - 4      4      T
// A comment of no lines takes 20 bytes. The archive reader checks that its
// members end with the file, so the project loader hands it the bytes before
// the trailer (TrailerStart).
//
// Reading checks every field against the file's size before it reads: T must
// lie before the marker, n and every L must fit into what remains before the
// marker, and the lines must end exactly at the marker. A file without the
// marker, or one that breaks any of these bounds, has no comment.
//
// The dialogs: Execute(kind) opens the dialog the user interface registered
// for "TOpen" or "TSave" (ui/projectfiledlg.h), which receives this object;
// without one it asks platform::Ui() for a plain file name.

#include <QString>
#include <QStringList>

namespace shell {

inline const QByteArray kTrailerMarker = QByteArrayLiteral("qaywsxedcrfv");
inline constexpr int kTrailerTailSize = 16; // marker and T

// The trailer's bytes for the lines (T = fileSize).
QByteArray TrailerBytes(const QStringList& lines, qint64 fileSize);
// The comment of a whole file's bytes; false when there is none (see above).
bool ParseTrailer(const QByteArray& file, QStringList& lines);
// Where the file's trailer starts (the length of the archive before it), -1
// when the file has none. A file that cannot be opened raises
// platform::EInOutError.
qint64 TrailerStart(const QString& path);

class TOpenSave {
public:
    enum Kind { kOpen = 0, kSave = 1 };

    // The dialog's initial and resulting file name (a full path), and the
    // filter in the form "Tivaro-Dateien|*.tvr".
    QString fileName;
    QString filter;
    // The comment of the open project, written as the trailer on save.
    QStringList projectComment;
    // The comment read from a file or edited in a dialog.
    QStringList pendingComment;

    // Runs the dialog of the kind with fileName and filter; on OK stores the
    // chosen file name, makes the pending comment the project comment and
    // empties the pending comment. False when cancelled.
    bool Execute(Kind kind);
    // Reads the file's trailer into the pending comment (emptied first).
    // True when a trailer was found; with takeOver the project comment then
    // becomes the pending comment. A file that cannot be opened raises
    // platform::EInOutError.
    bool ReadTrailer(const QString& path, bool takeOver);
    // Appends the project comment as trailer to the existing file. Raises
    // platform::EInOutError on any failure.
    void WriteTrailer(const QString& path) const;

    // Set by a registered dialog when it ran (else the plain question).
    bool shown = false;

    // "Tivaro-Dateien|*.tvr" as a Qt filter "Tivaro-Dateien (*.tvr)".
    static QString QtFilter(const QString& filter);
};

} // namespace shell
