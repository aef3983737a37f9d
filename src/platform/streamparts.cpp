/*
 * Collects a stream as numbered part files with jobs between them and later joins them in order.
 * AddLater closes the current part file, records it as a piece with the job attached and begins
 * the next part. Finish records the last piece and moves the list into a TLaterStream, whose
 * WriteTo copies each file and then runs its job.
 */
#include "platform/streamparts.h"

#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QDir>

namespace platform {

void TLaterStream::WriteTo(QIODevice& target)
{
    BinaryWriter writer(target);
    for (Piece& piece : m_pieces) {
        QFile file(piece.file);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(FileReadErrorText(piece.file));
        CopyFileInto(file, file.size(), writer);
        file.close();
        // Written: its disk space goes now, not with the folder.
        QFile::remove(piece.file);
        if (piece.job) {
            piece.job(writer);
            // What the job holds (a snapshot) goes once it is written.
            piece.job = nullptr;
        }
    }
}

TStreamParts::TStreamParts(const QString& folder) : m_folder(WithTrailingSeparator(folder))
{
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    StartPiece();
}

TStreamParts::~TStreamParts() = default;

QString TStreamParts::NewFolder()
{
    const QString folder = m_folder + QStringLiteral("later_%1").arg(++m_folders);
    if (!QDir().mkpath(folder))
        throw EInOutError(FileWriteErrorText(folder));
    return folder;
}

void TStreamParts::StartPiece()
{
    // The count of finished pieces numbers the file: part_0 before the first job, part_1 after it.
    const QString path = m_folder + QStringLiteral("part_%1").arg(m_later.m_pieces.size());
    m_file = std::make_unique<QFile>(path);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(FileWriteErrorText(path));
}

void TStreamParts::EndPiece()
{
    const QString path = m_file->fileName();
    // The flush comes before the close so that its result can be checked; a piece is recorded only
    // when its bytes were written.
    const bool written = m_file->flush();
    m_file->close();
    m_file.reset();
    if (!written)
        throw EInOutError(FileWriteErrorText(path));
    m_later.m_pieces.push_back({path, {}});
}

void TStreamParts::AddLater(TLaterStream::Job job)
{
    EndPiece();
    m_later.m_pieces.back().job = std::move(job);
    StartPiece();
}

TLaterStream TStreamParts::Finish()
{
    EndPiece();
    QIODevice::close();
    m_shared.clear();
    return std::move(m_later);
}

qint64 TStreamParts::writeData(const char* data, qint64 size)
{
    if (!m_file)
        return -1;
    return m_file->write(data, size);
}

} // namespace platform
