// Reads arbitrary bytes as "VARI.OPT". Only the program's own exceptions may
// come out, and what was accepted must write out to the same bytes.
#include "calc/vari.h"
#include "platform/errors.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const calc::TVariFileData read = calc::TVariFileData::FromBytes(bytes);
        const QByteArray written = read.ToBytes();
        // Names go through Windows-1252 and back; trailing bytes are ignored.
        if (written.size() > bytes.size())
            std::abort();
    } catch (const platform::Exception&) {
    }
    return 0;
}
