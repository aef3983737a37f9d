// Reads arbitrary bytes as the stored value of a note on a node, writes the
// lines that were read and reads them again: the second reading must give
// the same lines, and writing them once more the same bytes. Only the
// program's own exceptions may come out.
#include "platform/errors.h"
#include "structure/notes.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray value(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList lines;
    try {
        lines = structure::DecodeNote(value);
    } catch (const platform::Exception&) {
        return 0;
    }
    const QByteArray written = structure::EncodeNote(lines);
    const QStringList again = structure::DecodeNote(written);
    if (again != lines || structure::EncodeNote(again) != written)
        std::abort();
    return 0;
}
