// The check of a metafile's record frame never reads outside the input, and
// what it accepts is a frame the reading program can walk: a header first,
// the byte count of the file, every record inside it, the end record last.
#include "output/emfcheck.h"

#include <QByteArray>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!output::CheckEmf(input).isEmpty())
        return 0;
    const auto u32 = [&](std::size_t offset) { return qFromLittleEndian<std::uint32_t>(data + offset); };
    if (size < 88 || u32(0) != 1 || u32(48) != size)
        std::abort();
    std::size_t offset = 0;
    std::uint32_t last = 0;
    std::uint32_t records = 0;
    while (offset < size) {
        if (size - offset < 8)
            std::abort();
        const std::uint32_t recordSize = u32(offset + 4);
        if (recordSize < 8 || recordSize > size - offset)
            std::abort();
        last = u32(offset);
        offset += recordSize;
        ++records;
    }
    if (last != 14 || records != u32(52))
        std::abort();
    return 0;
}
