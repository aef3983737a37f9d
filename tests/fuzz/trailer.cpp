// Reading the comment trailer of arbitrary bytes never leaves the input, the
// file reader agrees with the reader of bytes, and a comment found is
// written back to the same lines.
#include "shell/trailer.h"

#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList lines;
    const bool found = shell::ParseTrailer(input, lines);
    if (!found && !lines.isEmpty())
        std::abort();

    const QString path = folder.filePath(QStringLiteral("p.tvr"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
            std::abort();
    }
    shell::TOpenSave dialogs;
    if (dialogs.ReadTrailer(path, true) != found || dialogs.pendingComment != lines)
        std::abort();
    const qint64 start = shell::TrailerStart(path);
    if (found != (start >= 0) || start > qint64(size))
        std::abort();

    if (found) {
        // Written again behind the same archive, the same lines come back.
        const QByteArray again = input.left(start) + shell::TrailerBytes(lines, start);
        QStringList reread;
        if (!shell::ParseTrailer(again, reread) || reread != lines)
            std::abort();
    }
    return 0;
}
