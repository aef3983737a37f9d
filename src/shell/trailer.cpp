/*
 * Builds, checks and reads the comment block at the end of a project file, and runs the open and
 * save questions that carry the comment along. ReadFileTrailer cuts the block out of an open file
 * and leaves the field checks to ParseTrailer; TrailerStart and ReadTrailer both go through it.
 * TOpenSave keeps two comments: a file or dialog fills the pending one, and Execute turns it into
 * the project comment once the user confirms. WriteTrailer appends the project comment, so the
 * archive must already be complete on disk.
 */
#include "shell/trailer.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/uiservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <limits>

namespace shell {

namespace {

void AppendLe32(QByteArray& out, std::int32_t value)
{
    char bytes[4];
    qToLittleEndian<std::int32_t>(value, bytes);
    out.append(bytes, 4);
}

// Does no bounds check: callers make sure that four bytes remain at the offset. The result is
// widened to 64 bits so that later sums and comparisons cannot overflow.
std::int64_t Le32At(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<std::int32_t>(bytes.constData() + at);
}

} // namespace

QByteArray TrailerBytes(const QStringList& lines, qint64 fileSize)
{
    QByteArray out;
    AppendLe32(out, std::int32_t(lines.size()));
    for (const QString& line : lines) {
        // Convert first, then measure: L counts the encoded bytes, not the characters of the
        // QString.
        const QByteArray text = platform::ToCp1252(line);
        AppendLe32(out, std::int32_t(text.size()));
        out += text;
    }
    out += kTrailerMarker;
    // T is a 32-bit field: a file beyond 2 GB cannot carry a comment.
    if (fileSize > std::numeric_limits<std::int32_t>::max())
        throw platform::EInOutError(platform::WriteErrorText());
    AppendLe32(out, std::int32_t(fileSize));
    return out;
}

// Example: 100 archive bytes and the one line "AB" give a 126-byte file. The tail starts at 110, T
// is 100, n is 1, the length field at 104 says 2, and the text ends at 110, exactly at the marker.
bool ParseTrailer(const QByteArray& file, QStringList& lines)
{
    lines.clear();
    const qint64 size = file.size();
    // The smallest trailer: n, the marker and T.
    if (size < 4 + kTrailerTailSize)
        return false;
    const qint64 tail = size - kTrailerTailSize;
    if (file.mid(tail, kTrailerMarker.size()) != kTrailerMarker)
        return false;
    const qint64 start = Le32At(file, size - 4);
    if (start < 0 || start > tail - 4)
        return false;
    qint64 at = start;
    const qint64 count = Le32At(file, at);
    at += 4;
    // Every line takes at least its length field.
    if (count < 0 || count > (tail - at) / 4)
        return false;
    QStringList read;
    read.reserve(qsizetype(count));
    for (qint64 i = 0; i < count; ++i) {
        // The count check above allowed for empty lines; text already read may have used up the
        // room for this length field.
        if (tail - at < 4)
            return false;
        const qint64 length = Le32At(file, at);
        at += 4;
        if (length <= 0) {
            read << QString();
            continue;
        }
        if (length > tail - at)
            return false;
        read << platform::FromCp1252(file.constData() + at, qsizetype(length));
        at += length;
    }
    // A trailer ends exactly at its marker; anything else is no trailer of ours.
    if (at != tail)
        return false;
    // Handed over only after the last check, so a rejected trailer leaves the caller's list empty
    // rather than half filled.
    lines = std::move(read);
    return true;
}

namespace {

// The trailer of an open file: its lines and where it starts; false when the
// file has none. Only the tail and the trailer itself are read.
bool ReadFileTrailer(QFile& file, const QString& path, QStringList& lines, qint64& start)
{
    lines.clear();
    const qint64 size = file.size();
    if (size < 4 + kTrailerTailSize)
        return false;
    if (!file.seek(size - kTrailerTailSize))
        throw platform::EInOutError(platform::FileReadErrorText(path));
    const QByteArray tailBytes = file.read(kTrailerTailSize);
    if (tailBytes.size() != kTrailerTailSize)
        throw platform::EInOutError(platform::FileReadErrorText(path));
    if (tailBytes.left(kTrailerMarker.size()) != kTrailerMarker)
        return false;
    start = Le32At(tailBytes, kTrailerMarker.size());
    // Same bound as in ParseTrailer, needed here before T is used as a seek position: four bytes
    // for n must fit before the tail.
    if (start < 0 || start > size - kTrailerTailSize - 4)
        return false;
    if (!file.seek(start))
        throw platform::EInOutError(platform::FileReadErrorText(path));
    QByteArray trailer = file.read(size - start);
    if (trailer.size() != size - start)
        throw platform::EInOutError(platform::FileReadErrorText(path));
    // The trailer alone starts at 0.
    qToLittleEndian<std::int32_t>(0, trailer.data() + trailer.size() - 4);
    return ParseTrailer(trailer, lines);
}

} // namespace

qint64 TrailerStart(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::EInOutError(platform::FileOpenErrorText(path));
    QStringList lines;
    qint64 start = -1;
    // The start may already be set when a later check rejects the trailer, so the result decides,
    // not the variable.
    return ReadFileTrailer(file, path, lines, start) ? start : -1;
}

bool TOpenSave::ReadTrailer(const QString& path, bool takeOver)
{
    // Emptied before the file is opened, so a failed open leaves no comment of an earlier file
    // behind.
    pendingComment.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::EInOutError(platform::FileOpenErrorText(path));
    qint64 start = -1;
    const bool found = ReadFileTrailer(file, path, pendingComment, start);
    if (found && takeOver)
        projectComment = pendingComment;
    return found;
}

void TOpenSave::WriteTrailer(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw platform::EInOutError(platform::FileOpenErrorText(path));
    // The size before writing serves twice: as T and as the position where the trailer begins.
    const qint64 size = file.size();
    const QByteArray trailer = TrailerBytes(projectComment, size);
    if (!file.seek(size) || file.write(trailer) != trailer.size() || !file.flush())
        throw platform::EInOutError(platform::FileWriteErrorText(path));
}

QString TOpenSave::QtFilter(const QString& filter)
{
    // "Text|pattern|Text|pattern" becomes "Text (pattern);;Text (pattern)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Steps in pairs; a last text without a pattern is dropped, so "A|*.a|B" gives "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    return filters.join(QStringLiteral(";;"));
}

bool TOpenSave::Execute(Kind kind)
{
    // Reset before the call: a registered dialog sets it, and if it is still false afterwards the
    // plain file question follows.
    shown = false;
    const QString kindName = kind == kOpen ? QStringLiteral("TOpen") : QStringLiteral("TSave");
    bool ok = platform::Ui().Edit(kindName, *this);
    if (!shown) {
        // No dialog of ours: the plain file question, without a comment panel.
        platform::FileDialogRequest request;
        request.caption = kind == kOpen ? QStringLiteral("Öffnen") : QStringLiteral("Speichern unter");
        request.directory = fileName;
        request.filter = QtFilter(filter);
        const std::optional<QString> chosen = kind == kOpen ? platform::Ui().OpenFileName(request)
                                                            : platform::Ui().SaveFileName(request);
        ok = chosen.has_value() && !chosen->isEmpty();
        if (ok) {
            fileName = *chosen;
            // The open dialog shows the chosen file's comment; without it the
            // comment is read here, as the dialog would have done.
            pendingComment.clear();
            if (kind == kOpen && QFileInfo(fileName).isFile())
                ReadTrailer(fileName, false);
            else if (kind == kSave)
                pendingComment = projectComment;
        }
    }
    if (!ok)
        return false;
    // Reached only after a confirmed choice; a cancelled dialog leaves the project comment as it
    // was.
    projectComment = pendingComment;
    pendingComment.clear();
    return true;
}

} // namespace shell
