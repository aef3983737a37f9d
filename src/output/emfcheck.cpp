/*
 * Refuses damaged or oversized enhanced metafiles and turns accepted ones into SVG. The check
 * reads the raw bytes, first the header's fields and then every record in turn, and stops at the
 * first violation; an empty string means accepted, anything else is the German message. The
 * conversion repeats that check, then passes the bytes to a child process through its standard
 * input and collects the SVG from its standard output, all under one deadline. A failure after the
 * start goes through a single exit that kills the process, drops partial output and keeps the
 * reason.
 */
#include "output/emfcheck.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace output {

namespace {

constexpr std::uint32_t kRecordHeader = 1;
constexpr std::uint32_t kRecordEof = 14;
constexpr std::uint32_t kSignature = 0x464D4520; // " EMF"
constexpr qint64 kHeaderFixed = 88;

// The caller must know that offset + 4 lies within the bytes; nothing is checked here. memcpy
// allows any alignment, and the conversion gives the same value on big-endian machines.
std::uint32_t U32(const QByteArray& bytes, qint64 offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.constData() + offset, 4);
    return qFromLittleEndian(value);
}

std::int32_t I32(const QByteArray& bytes, qint64 offset)
{
    return std::int32_t(U32(bytes, offset));
}

// A block of the header given by offset and length must lie inside the
// header record behind its fixed part; an empty block must not point
// anywhere else either, since readers follow the offset regardless.
bool BlockInHeader(qint64 offset, qint64 length, qint64 headerSize)
{
    if (length == 0)
        return offset == 0 || (offset >= kHeaderFixed && offset <= headerSize);
    // Both operands are 64 bits wide, so the sum of two 32-bit fields cannot wrap. With a header
    // of 108 bytes, offset 100 and length 8 pass, length 12 does not.
    return offset >= kHeaderFixed && offset + length <= headerSize;
}

QString Refused(const QString& why)
{
    return QStringLiteral("Die Metadatei ist beschädigt oder zu groß: ") + why;
}

} // namespace

QString CheckEmfSize(qint64 size)
{
    if (size > kMaxEmfBytes)
        return Refused(QStringLiteral("sie ist größer als %1 MB.").arg(kMaxEmfBytes / (1024 * 1024)));
    return {};
}

QString CheckEmf(const QByteArray& emf)
{
    const qint64 size = emf.size();
    if (QString why = CheckEmfSize(size); !why.isEmpty())
        return why;
    // From here on the fixed header fields can be read without further length checks.
    if (size < kHeaderFixed || size % 4 != 0)
        return Refused(QStringLiteral("sie hat keinen vollständigen Kopf."));
    if (U32(emf, 0) != kRecordHeader)
        return Refused(QStringLiteral("der erste Datensatz ist kein Kopf."));
    const qint64 headerSize = U32(emf, 4);
    if (headerSize < kHeaderFixed || headerSize % 4 != 0 || headerSize > size)
        return Refused(QStringLiteral("die Größe des Kopfes passt nicht zur Datei."));
    if (U32(emf, 40) != kSignature)
        return Refused(QStringLiteral("die Kennung \" EMF\" fehlt."));
    const qint64 fileBytes = U32(emf, 48);
    if (fileBytes != size)
        return Refused(QStringLiteral("die Länge im Kopf (%1 Bytes) passt nicht zur Datei (%2 Bytes).")
                           .arg(fileBytes)
                           .arg(size));
    const qint64 records = U32(emf, 52);
    if (records < 2 || records > kMaxEmfRecords)
        return Refused(QStringLiteral("die Zahl der Datensätze (%1) ist unzulässig.").arg(records));
    // The length counts UTF-16 units. It is doubled in 64 bits, because 0x80000000 doubled in 32
    // bits would become 0 and pass as an empty block.
    if (!BlockInHeader(U32(emf, 64), 2 * qint64(U32(emf, 60)), headerSize))
        return Refused(QStringLiteral("die Beschreibung liegt außerhalb des Kopfes."));
    // A shorter header has no pixel-format fields; those offsets would already belong to the next
    // record.
    if (headerSize >= 100 && !BlockInHeader(U32(emf, 92), U32(emf, 88), headerSize))
        return Refused(QStringLiteral("das Pixelformat liegt außerhalb des Kopfes."));
    // Widened before subtracting: from -2000000000 to 2000000000 is 4000000000, more than 32 bits
    // with sign can hold.
    const qint64 frameWidth = qint64(I32(emf, 32)) - I32(emf, 24);
    const qint64 frameHeight = qint64(I32(emf, 36)) - I32(emf, 28);
    if (frameWidth < 0 || frameHeight < 0 || frameWidth > kMaxEmfFrame || frameHeight > kMaxEmfFrame)
        return Refused(QStringLiteral("der Bildrahmen ist unzulässig groß."));

    // The walk starts at 0, so the header counts as the first record.
    qint64 offset = 0;
    qint64 walked = 0;
    std::uint32_t type = 0;
    while (offset < size) {
        // Here type is still that of the previous record.
        if (type == kRecordEof)
            return Refused(QStringLiteral("hinter dem Dateiende folgen weitere Daten."));
        if (size - offset < 8)
            return Refused(QStringLiteral("ein Datensatz ist abgeschnitten."));
        type = U32(emf, offset);
        const qint64 recordSize = U32(emf, offset + 4);
        // The minimum of 8 makes every pass advance, and the upper limit lets the walk end exactly
        // at size.
        if (recordSize < 8 || recordSize % 4 != 0 || recordSize > size - offset)
            return Refused(QStringLiteral("Datensatz %1 hat eine unzulässige Größe (%2 Bytes).")
                               .arg(walked + 1)
                               .arg(recordSize));
        if (walked > 0 && type == kRecordHeader)
            return Refused(QStringLiteral("der Kopf kommt ein zweites Mal vor."));
        if (++walked > records)
            return Refused(QStringLiteral("sie hat mehr Datensätze, als der Kopf angibt."));
        offset += recordSize;
    }
    if (type != kRecordEof)
        return Refused(QStringLiteral("der Datensatz für das Dateiende fehlt."));
    if (walked != records)
        return Refused(QStringLiteral("sie hat weniger Datensätze, als der Kopf angibt."));
    return {};
}

QString EmfReaderPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tvremf");
}

TEmfConversion ConvertEmf(const QByteArray& emf, int timeoutMs, const QString& program)
{
    TEmfConversion result;
    if (QString why = CheckEmf(emf); !why.isEmpty()) {
        result.error = why;
        return result;
    }
    const QString reader = program.isEmpty() ? EmfReaderPath() : program;
    if (!QFileInfo(reader).isExecutable()) {
        result.error = QStringLiteral("Das Programm zum Lesen von Metadateien \"%1\" fehlt.").arg(reader);
        return result;
    }

    // Starting, writing and reading share this one time budget.
    const QDeadlineTimer deadline(timeoutMs);
    QProcess process;
    process.setProgram(reader);
    // The error output is not read here, so it is discarded instead of being buffered.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadWrite);
    const auto failed = [&](const QString& why) {
        process.kill();
        process.waitForFinished(1000);
        result.svg.clear();
        result.error = why;
        return result;
    };
    const QString tooLong = QStringLiteral("Das Lesen der Metadatei dauert zu lange; sie wird nicht gezeigt.");
    if (!process.waitForStarted(int(qMax<qint64>(deadline.remainingTime(), 1))))
        return failed(QStringLiteral("Das Programm zum Lesen von Metadateien startet nicht."));
    process.write(emf);
    while (process.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !process.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
            if (deadline.hasExpired())
                return failed(tooLong);
            // A reader that ended before taking all input is judged below by its exit code and
            // output.
            if (process.state() != QProcess::Running)
                break;
        }
    }
    // Signals the end of the input to the reader.
    process.closeWriteChannel();
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired())
            return failed(tooLong);
        // Waiting at most 100 ms at a time lets the loop recheck the deadline, and draining the
        // output each time keeps the reader from blocking on a full pipe.
        process.waitForReadyRead(int(qMin<qint64>(qMax<qint64>(deadline.remainingTime(), 1), 100)));
        result.svg += process.readAllStandardOutput();
        if (result.svg.size() > kMaxEmfSvgBytes)
            return failed(QStringLiteral("Die Metadatei ergibt ein zu großes Bild; sie wird nicht gezeigt."));
    }
    // Collects what arrived between the last read and the end of the process.
    result.svg += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || result.svg.isEmpty()
        || result.svg.size() > kMaxEmfSvgBytes)
        return failed(QStringLiteral("Die Metadatei kann nicht gelesen werden."));
    return result;
}

} // namespace output
